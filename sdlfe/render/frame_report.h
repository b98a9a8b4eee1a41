#pragma once
// The arithmetic of the end of the frame, kept apart from the GPU so it can be
// checked on its own: the slow-frame report, the GPU count line and its
// schedule, where the scene lands in the window's image, the overlay's quad,
// the screenshot's composition and the readback's pixel order.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/render3d.h"
#include "sdlfe/render/window_frame.h"

namespace sdlfe {

// Averages the time between shown frames over blocks of 300, in ticks of the
// performance counter, and says when the game runs slower than 40 a second.
struct SlowFrames {
    static constexpr std::int32_t kBlock = 300;
    static constexpr std::int32_t kMaxReports = 5;

    std::uint64_t last = 0;  // 0 = no frame shown yet
    std::uint64_t frame_sum = 0;
    std::uint64_t wait_sum = 0;
    std::int32_t frames = 0;
    std::int32_t reports = 0;

    // One shown frame: `before_wait` is the counter before waiting for the
    // window's image, `now` the counter after it. Gives the line to print
    // (ending in a line break) or an empty text.
    std::string feed(std::uint64_t before_wait, std::uint64_t now, std::uint64_t frequency);
};

// KV3_GPU_COUNT's value: a whole number, 0 when absent or not a number.
std::int64_t parse_gpu_count(const char* value);

// With `every` >= 1 takes the frame number t from `frame_counter` (which then
// advances) and answers whether t is a multiple of `every`; with `every` < 1
// answers false and leaves the counter alone.
bool gpu_count_due(std::int64_t every, std::uint64_t& frame_counter, std::uint64_t& frame);

struct GpuCounts {
    std::uint64_t frame = 0;
    std::size_t textures_alive = 0;
    std::size_t textures_made = 0;
    std::uint64_t texture_bytes = 0;
    std::size_t pipelines = 0;
    std::size_t samplers = 0;
    std::uint64_t scenes = 0;
    std::uint64_t passes = 0;  // the render passes the scenes were drawn in
    std::uint64_t uploads = 0;
    std::uint64_t upload_bytes = 0;
    std::uint64_t readbacks = 0;
    std::uint64_t holds = 0;
    std::uint64_t vertex_buffer_bytes = 0;
    std::uint64_t staging_bytes = 0;
    std::uint64_t vertex_transfer_bytes = 0;
    std::uint64_t upload_batches = 0;
    std::string open_files;  // empty = "unknown"
};
std::string gpu_count_line(const GpuCounts& counts);

// The part of a swapchain image of width x height that the scene is blitted
// to. `clear` says the image is larger than that part and the rest must be
// cleared to opaque black first.
struct BlitDestination {
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool clear = false;
};
BlitDestination blit_destination(const WindowFrame* frame, std::uint32_t width, std::uint32_t height);

// The alpha bytes of two RGBA pixels read from memory as one 64-bit word.
inline constexpr std::uint64_t kAlphasOfTwoPixels =
    std::endian::native == std::endian::little ? 0xFF000000FF000000u : 0x000000FF000000FFu;

// A rectangle of the overlay's picture, in its pixels.
struct OverlayBox {
    std::int32_t x = 0, y = 0, width = 0, height = 0;
    bool operator==(const OverlayBox&) const = default;
};

// The smallest rectangle holding every pixel of the R8G8B8A8 picture whose
// alpha is not 0; empty (0 x 0) when it has none. Rows lie `pitch` bytes apart.
OverlayBox overlay_box(const std::uint8_t* pixels, std::int32_t width, std::int32_t height,
                       std::int32_t pitch);

// The six vertices of the quad showing `box` of a picture_width x
// picture_height picture stretched over a width x height image, where the
// whole picture would cover the whole image.
void overlay_vertices(float width, float height, const OverlayBox& box, std::int32_t picture_width,
                      std::int32_t picture_height, platform::Render3DVertex out[6]);

// Swaps bytes 0 and 2 of every pixel: a target stored red first reads back as
// 0xAARRGGBB like one stored blue first.
void swap_red_blue(std::uint32_t* pixels, std::size_t count);
// The same from `from` into `to` (count pixels of 4 bytes each; the two may
// be one): RGBA pixels become BGRA ones and back.
void swap_red_blue_copy(const std::uint8_t* from, std::uint8_t* to, std::size_t count);

// `count` RGBA pixels of an overlay blended over the RGBA pixels under them
// as the scenes' GPU blends a layer (its colour by its alpha, what lies under
// by the rest; alpha added over), each product rounded as the software GPU
// rounds it, into `out` in the target's byte order (blue first or red first).
void blend_overlay_row(const std::uint8_t* over, const std::uint8_t* under, std::uint8_t* out,
                       std::size_t count, bool blue_first);

// An image of 0xAARRGGBB pixels, rows top to bottom.
struct FrameImage {
    std::vector<std::uint32_t> pixels;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// The overlay picture as the owner gave it: RGBA bytes with straight alpha.
struct OverlayPicture {
    const std::uint8_t* pixels = nullptr;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t pitch = 0;  // bytes a row
};

// Turns a frame read back from the scene target into the screenshot: opaque,
// placed in a window-sized black image at the scene area when the target was
// letterboxed, then with the overlay blended in when it is of the image's size.
FrameImage compose_screenshot(FrameImage frame, std::int32_t window_width, std::int32_t window_height,
                              const SceneArea& area, const OverlayPicture& overlay);

// The count of failed readbacks of the process: only the first three are told.
class ReadbackFailures {
public:
    static constexpr int kPrinted = 3;
    // Counts one failure; gives its line (ending in a line break), or an
    // empty text once three were told.
    std::string note(const char* stage, const char* error, const std::string& open_files);
    int count() const { return count_; }

private:
    int count_ = 0;
};

}  // namespace sdlfe
