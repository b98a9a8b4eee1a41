#pragma once
// The old engine's 16-bit 2D frames shown through the 3D renderer: each frame
// is converted to RGBA into one texture of the renderer and drawn as a single
// screen-sized quad, either as the whole frame (`present`, which ends the
// frame) or as a keyed layer over the 3D scene (`overlay`).

#include <cstdint>
#include <vector>

#include "platform/render3d.h"
#include "platform/screen2d.h"
#include "platform/uninit_allocator.h"

namespace sdlfe {

// The colour of every 16-bit pixel value of one format (5-6-5 when `is565`,
// else 5-5-5 with bit 15 ignored): 65,536 entries whose bytes in memory are
// red, green, blue and alpha (always 255). Built once on first use, kept until
// the process ends.
const std::uint32_t* colour_table(bool is565);

// A colour of the table made translucent by `alpha` with its red, green and
// blue premultiplied: each becomes (c x alpha + 127) / 255.
std::uint32_t premultiply_colour(std::uint32_t colour, std::uint8_t alpha);

class SdlScreen2D : public platform::Screen2D {
public:
    // `renderer` is the session's renderer (or its recorder); not owned, may be null.
    explicit SdlScreen2D(platform::Render3D* renderer);
    SdlScreen2D(const SdlScreen2D&) = delete;
    SdlScreen2D& operator=(const SdlScreen2D&) = delete;
    // The frame texture belongs to the renderer and is left to it.
    ~SdlScreen2D() override = default;

    void present(const std::uint16_t* pixels, std::int32_t width, std::int32_t height, std::int32_t pitch,
                 bool is565) override;
    void overlay(const std::uint16_t* pixels, std::int32_t width, std::int32_t height, std::int32_t pitch,
                 bool is565, std::uint16_t key, const std::uint8_t* alpha_map,
                 const std::uint16_t* reference) override;

    // Converts one frame (rows `pitch` bytes apart) into the staging bytes and
    // puts them into the frame texture, making it when there is none of this
    // size. With the key on, pixels equal to `key` become transparent black;
    // with an alpha map (one byte a pixel, rows pitch / 2 bytes apart) and its
    // reference (laid out as the pixels), pixels equal to their reference are
    // made translucent by their map byte, colours premultiplied.
    void upload(const std::uint16_t* pixels, std::int32_t width, std::int32_t height, std::int32_t pitch,
                bool is565, bool key_on, std::uint16_t key, const std::uint8_t* alpha_map,
                const std::uint16_t* reference);

    std::int32_t frames_presented() const { return frames_presented_; }
    std::int32_t frame_texture() const { return frame_texture_; }
    std::int32_t texture_width() const { return texture_width_; }
    std::int32_t texture_height() const { return texture_height_; }
    const std::vector<std::uint8_t>& staging() const { return staging_; }

private:
    // The screen-sized quad over the frame texture, inside its own scene with
    // the viewport set to the frame's size.
    void draw_quad(std::int32_t width, std::int32_t height, bool blend);
    // Whether the frame differs from the one the frame texture holds
    // already; the rows that differ (every row when the texture holds no
    // frame converted alike) are marked in row_changed_ and kept as the last
    // frame asked for.
    bool mark_changed_rows(const std::uint16_t* pixels, std::int32_t width, std::int32_t height,
                           std::int32_t pitch, bool is565, bool key_on, std::uint16_t key,
                           const std::uint8_t* alpha_map, const std::uint16_t* reference);

    std::int32_t frames_presented_ = 0;
    platform::Render3D* renderer_ = nullptr;
    std::int32_t frame_texture_ = -1;
    std::int32_t texture_width_ = 0;
    std::int32_t texture_height_ = 0;
    std::vector<std::uint8_t> staging_;
    // A byte a row: 1 where the frame being converted differs from the last.
    std::vector<std::uint8_t> row_changed_;
    // The last frame put into the frame texture, as upload was given it.
    struct LastFrame {
        // The frame's pixels, its map and its reference, each a plane of
        // rows without the pitch's padding. Left unwritten by a resize: a
        // row is written before it is read, and a map row all 0 (and its
        // reference row) is never written, so a frame without a map takes
        // no memory for the two planes.
        std::vector<std::uint8_t, platform::UninitAllocator<std::uint8_t>> pixels;
        std::vector<std::uint8_t, platform::UninitAllocator<std::uint8_t>> maps;
        std::vector<std::uint8_t, platform::UninitAllocator<std::uint8_t>> references;
        bool held = false;  // the frame texture holds it
        bool is565 = false;
        bool key_on = false;
        std::uint16_t key = 0;
        // A byte a row: 1 where the kept map row has a byte set; a row of 0
        // has nothing kept in the map and reference planes.
        std::vector<std::uint8_t> map_set;
    } last_;
};

}  // namespace sdlfe
