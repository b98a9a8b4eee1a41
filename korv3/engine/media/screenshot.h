#pragma once
// Screenshots of the 2D screen as uncompressed 24-bit BMP files, the marker
// dump on standard output, and the choice of the next mech the camera follows.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace qimg {
struct Image;
}

namespace korv3 {

// One screenshot: the BMP headers and the converted pixels.
struct BmpImage {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint8_t header[54] = {};
    std::uint32_t red_mask = 0xF800;
    std::uint32_t green_mask = 0x07E0;
    std::uint32_t blue_mask = 0x001F;
    std::uint32_t red_bits = 0;
    std::uint32_t green_bits = 0;
    std::uint32_t blue_bits = 0;
    // Three bytes a pixel (blue, green, red), rows bottom-up, each padded to four bytes.
    std::vector<std::uint8_t> pixels;
};

// What a screenshot asks of its caller; every entry may be empty.
struct ScreenshotOps {
    // Called with 2: a copy of the screen as a 16-bit surface, or null.
    std::function<qimg::Image*(std::int32_t)> get_surface;
    // Frees that surface (empty: the image library's free).
    std::function<void(qimg::Image*)> free_surface;
    std::function<bool()> use_numbered_name;
    std::function<bool()> prepare;
    std::function<void()> step;
    std::function<void(std::int32_t)> show_cursor;
    std::function<const char*()> file_name;
    std::function<bool(const char*)> name_exists;
    std::function<std::uint32_t()> seed;
    std::function<void()> done;
};

// The padded length of one row of a 24-bit picture `width` pixels wide.
std::size_t bmp_row_bytes(std::int32_t width);
// Converts a 16-bit surface (rows of `width` pixels, no gap) with the masks
// and widths of the current 2D pixel format.
void convert_bmp(BmpImage& image, std::int32_t width, std::int32_t height,
                 std::span<const std::uint16_t> pixels);
// The screen through `get_surface`, converted; false without one.
bool capture_bmp(BmpImage& image, const std::function<qimg::Image*(std::int32_t)>& get_surface,
                 const std::function<void(qimg::Image*)>& free_surface);
// Writes the file under `name` in the user's folder by the one replacement of
// files (under `name` + ".part", then renamed in); false, with the old file
// whole and nothing left beside it, when it cannot, and when the name holds
// something that is no regular file.
bool write_bmp24(BmpImage& image, const char* name);
// The name of the file written, or an empty text.
std::string take_screenshot(const ScreenshotOps& ops);

#ifdef KV3_TEST_DOORS
// Test builds only: while set, the screenshot command writes its file outside a
// multiplayer game too.
extern bool screenshot_door;
#endif

// "\nMarker # %d\n" then "Position: %g %g %g\n"; the count starts at 0 for the run.
void print_marker(const float* point);

// The entry after `current` in `list` that `accept` takes, wrapping to the
// first accepted one; null when there is no other.
void* next_follow_target(std::span<void* const> list, void* current,
                         const std::function<bool(void*)>& accept);

}  // namespace korv3
