#pragma once
// The render recorder: a Render3D that passes every call on to another one and
// writes the calls of a chosen range of frames to a file, together with the
// textures and settings alive when the range begins, so that a few frames of
// the game can be replayed or examined outside it. The program only writes
// recordings; it never reads one.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/render3d.h"

namespace platform {

// The render recording's file format: the magic, then records back to back,
// each a one-byte opcode and its payload. Every number is little-endian and
// nothing is aligned.
struct RenderRecording {
    static constexpr char kMagic[8] = {'K', 'V', 'R', '3', 'D', 'R', 'E', '1'};

    enum class Op : std::uint8_t {
        create_texture = 1,          // i32 id, i32 width, i32 height, u8 kind, width x height x 4 RGBA bytes
        create_texture_no_mips = 2,  // the same; the kind is always 1
        release_texture = 3,         // i32 id
        update_texture = 4,          // i32 id, i32 width, i32 height, width x height x 4 RGBA bytes
        set_viewport = 5,            // i32 x, i32 y, i32 width, i32 height
        clear = 6,                   // u8 flags, u8 red, u8 green, u8 blue
        clear_depth_rect = 7,        // i32 left, i32 top, i32 right, i32 bottom
        begin_scene = 8,
        end_scene = 9,
        draw = 10,           // u8 primitive, u32 count n, the state, n x 32-byte Render3DVertex
        set_fog_color = 11,  // u8 red, u8 green, u8 blue
        set_lod_bias = 12,   // f32 bias
        end_frame = 13,
        hold_frame = 14,
        restore_frame = 15,
        release_held_frame = 16,
        flush_scene = 17,
    };

    // A draw's state: i32 texture, then address_u, address_v, blend,
    // multiply, depth_write, depth_always, alpha_modulate, fog, mode,
    // wireframe, white_diffuse, uv_set, screen_space and one zero byte.
    static constexpr std::size_t kStateSize = 18;
};

class RecordingRender3D final : public Render3D {
public:
    // Opens `path` for writing (replacing any file of that name) and writes
    // the magic; when `first_frame` is 0 or less the opening state follows at
    // once. Frames first_frame .. end_frame - 1 are recorded. The inner
    // renderer is not owned and must outlive the recorder.
    RecordingRender3D(Render3D& inner, std::string path, std::int32_t first_frame, std::int32_t end_frame);
    // Closes the file when it is still open; the inner renderer stays.
    ~RecordingRender3D() override;
    RecordingRender3D(const RecordingRender3D&) = delete;
    RecordingRender3D& operator=(const RecordingRender3D&) = delete;

    const char* driver_name() override;
    std::int32_t create_texture(std::int32_t width, std::int32_t height, const std::uint8_t* pixels,
                                std::uint8_t kind) override;
    void release_texture(std::int32_t id) override;
    std::int32_t create_texture_no_mips(std::int32_t width, std::int32_t height,
                                        const std::uint8_t* pixels) override;
    void set_lod_bias(float bias) override;
    void update_texture(std::int32_t id, std::int32_t width, std::int32_t height,
                        const std::uint8_t* pixels) override;
    void set_viewport(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) override;
    bool get_viewport(std::int32_t& x, std::int32_t& y, std::int32_t& width, std::int32_t& height) override;
    void clear(std::uint32_t flags, std::uint32_t red, std::uint32_t green, std::uint32_t blue) override;
    void clear_depth_rect(std::int32_t left, std::int32_t top, std::int32_t right,
                          std::int32_t bottom) override;
    void begin_scene() override;
    void end_scene() override;
    void draw(std::uint8_t primitive, const Render3DVertex* vertices, std::int32_t count,
              const Render3DState& state) override;
    void draw_uv_sets(std::uint8_t primitive, const std::uint32_t* words, std::int32_t pairs,
                      std::int32_t count, const Render3DState& state) override;
    void set_fog_color(std::uint32_t red, std::uint32_t green, std::uint32_t blue) override;
    void flush_scene() override;
    void end_frame() override;
    bool read_frame(std::vector<std::uint32_t>& pixels, std::uint32_t& width, std::uint32_t& height) override;
    bool hold_frame() override;
    bool restore_frame() override;
    void release_held_frame() override;

    // Frames ended so far.
    std::int32_t frame() const { return frame_; }
    // The file is open (it closes at the end frame or when it could not be made).
    bool recording_open() const { return file_ != nullptr; }

private:
    // The CPU copy of a live texture, from which the opening state is written.
    struct TextureCopy {
        std::int32_t width = 0;
        std::int32_t height = 0;
        std::uint8_t kind = 0;
        std::uint8_t no_mips = 0;
        std::vector<std::uint8_t> pixels;
    };

    bool in_window() const;
    void keep_copy(std::int32_t id, std::int32_t width, std::int32_t height, const std::uint8_t* pixels,
                   std::uint8_t kind, std::uint8_t no_mips);
    void write_opening_state();
    void write_texture(RenderRecording::Op op, std::int32_t id, std::int32_t width, std::int32_t height,
                       bool with_kind, std::uint8_t kind, const std::uint8_t* pixels);
    void write_simple(RenderRecording::Op op);
    void write_bytes(const void* data, std::size_t size);
    void close_file();

    Render3D& inner_;
    std::string path_;
    std::FILE* file_ = nullptr;
    std::int32_t first_frame_;
    std::int32_t end_frame_;
    std::int32_t frame_ = 0;
    bool started_ = false;
    std::map<std::int32_t, TextureCopy> textures_;
    std::int32_t viewport_[4] = {0, 0, 640, 480};
    std::uint8_t fog_[3] = {0, 0, 0};
    float lod_bias_ = 0.0f;
    std::vector<Render3DVertex> converted_;  // draw_uv_sets' scratch
};

// Reads the recording setting's value "path:first:end": the path is
// everything before the second-to-last colon (so it may hold a drive colon),
// the frames are the optionally signed decimals after the last two colons, each
// up to the first other character (0 when there is none). False, with the
// outputs untouched, when the value has fewer than two colons.
bool parse_record_spec(std::string_view value, std::string& path, std::int32_t& first, std::int32_t& end);

}  // namespace platform
