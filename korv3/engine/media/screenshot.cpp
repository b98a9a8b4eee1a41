#include "korv3/engine/media/screenshot.h"

#include <cstring>
#include <filesystem>
#include <system_error>

#include "draxel/qimage/texture_archive.h"
#include "draxel/qpaths/mounts.h"
#include "draxel/qutil/compat.h"
#include "draxel/qvideo/surface16.h"
#include "platform/os/regular_file.h"
#include "platform/os/utf8_path.h"

namespace korv3 {

#ifdef KV3_TEST_DOORS
bool screenshot_door = false;
#endif

namespace {

void put16(std::uint8_t* at, std::uint32_t value) {
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

void put32(std::uint8_t* at, std::uint32_t value) {
    put16(at, value & 0xFFFF);
    put16(at + 2, value >> 16);
}

// A shift left for a non-negative count, right for a negative one.
std::uint32_t shifted(std::uint32_t value, std::int32_t left) {
    if (left >= 32 || left <= -32) return 0;
    return left >= 0 ? value << left : value >> -left;
}

}  // namespace

std::size_t bmp_row_bytes(std::int32_t width) {
    return (static_cast<std::size_t>(width) * 3 + 3) & ~static_cast<std::size_t>(3);
}

void convert_bmp(BmpImage& image, std::int32_t width, std::int32_t height,
                 std::span<const std::uint16_t> pixels) {
    image.width = width;
    image.height = height;
    const std::size_t row = bmp_row_bytes(width);
    const std::size_t data = row * static_cast<std::size_t>(height);
    std::uint8_t* h = image.header;
    put32(h + 14, 40);
    put32(h + 18, static_cast<std::uint32_t>(width));
    put32(h + 22, static_cast<std::uint32_t>(height));
    put16(h + 26, 1);
    put16(h + 28, 24);
    put32(h + 30, 0);
    put32(h + 34, static_cast<std::uint32_t>(data));
    put32(h + 38, 2);
    put32(h + 42, 2);
    put32(h + 46, 0);
    put32(h + 50, 0);

    const auto rb = static_cast<std::int32_t>(image.red_bits);
    const auto gb = static_cast<std::int32_t>(image.green_bits);
    const auto bb = static_cast<std::int32_t>(image.blue_bits);
    image.pixels.assign(data, 0);
    for (std::int32_t y = 0; y < height; ++y) {
        // Rows go bottom-up: the top source row is the last in the file.
        std::uint8_t* out = image.pixels.data() + static_cast<std::size_t>(height - 1 - y) * row;
        for (std::int32_t x = 0; x < width; ++x) {
            const std::uint32_t p = pixels[static_cast<std::size_t>(y) * width + x];
            out[3 * x] = static_cast<std::uint8_t>(shifted(p & image.blue_mask, 8 - bb));
            out[3 * x + 1] = static_cast<std::uint8_t>(shifted(p & image.green_mask, 8 - bb - gb));
            out[3 * x + 2] = static_cast<std::uint8_t>(shifted(p & image.red_mask, 8 - rb - gb - bb));
        }
    }
}

bool capture_bmp(BmpImage& image, const std::function<qimg::Image*(std::int32_t)>& get_surface,
                 const std::function<void(qimg::Image*)>& free_surface) {
    const qvid::PixelFormat& format = qvid::pixel_format_record();
    image.red_bits = static_cast<std::uint32_t>(format.red_bits);
    image.green_bits = static_cast<std::uint32_t>(format.green_bits);
    image.blue_bits = static_cast<std::uint32_t>(format.blue_bits);
    const qvid::ChannelMasks& masks = qvid::pixel_format();
    image.red_mask = static_cast<std::uint32_t>(masks.red);
    image.green_mask = static_cast<std::uint32_t>(masks.green);
    image.blue_mask = static_cast<std::uint32_t>(masks.blue);
    qimg::Image* surface = get_surface ? get_surface(2) : nullptr;
    if (surface == nullptr) return false;
    const std::int32_t width = surface->width > 0 ? surface->width : 0;
    const std::int32_t height = surface->height > 0 ? surface->height : 0;
    const auto* pixels = reinterpret_cast<const std::uint16_t*>(surface->pixels);
    const std::size_t count = static_cast<std::size_t>(width) * height;
    convert_bmp(image, pixels != nullptr ? width : 0, pixels != nullptr ? height : 0,
                std::span<const std::uint16_t>(pixels, pixels != nullptr ? count : 0));
    if (free_surface) {
        free_surface(surface);
    } else {
        qimg::free_image(surface);
    }
    return true;
}

bool write_bmp24(BmpImage& image, const char* name) {
    if (name == nullptr) return false;
    const std::string path = write_path(name);
    if (path.empty()) return false;
    std::uint8_t* h = image.header;
    h[0] = 'B';
    h[1] = 'M';
    put32(h + 2, static_cast<std::uint32_t>(54 + image.pixels.size()));
    put32(h + 6, 0);
    put32(h + 10, 54);
    // A folder that cannot be made shows as the write's failure.
    std::error_code ec;
    std::filesystem::create_directories(platform::u8path(path).parent_path(), ec);
    // Differs from the old game: the picture was written in place, so a failed
    // write left a file cut short and whatever held the name (a link, a fifo, a
    // device) was written through; it is written whole under a temporary name
    // and renamed in, and never in place of something that is no regular file.
    return platform::replace_file_with(platform::u8path(path), ".part", [&image](std::FILE* file) {
        bool written = std::fwrite(image.header, 1, 54, file) == 54;
        if (written && !image.pixels.empty())
            written = std::fwrite(image.pixels.data(), 1, image.pixels.size(), file) == image.pixels.size();
        return written;
    });
}

std::string take_screenshot(const ScreenshotOps& ops) {
    BmpImage image;
    std::string answer;
    if (capture_bmp(image, ops.get_surface, ops.free_surface)) {
        if (ops.use_numbered_name && ops.use_numbered_name()) {
            char name[2048] = "kv3_XXXXXX";
            const std::uint32_t seed = ops.seed ? ops.seed() : 0;
            // Differs from the old game: the name is tested with its ".bmp", so an
            // earlier screenshot of the same number is not written over.
            const auto taken = [&ops](const char* candidate) {
                return ops.name_exists && ops.name_exists((std::string(candidate) + ".bmp").c_str());
            };
            if (compat::mktemp_fill(name, seed, taken) != nullptr) {
                std::strcat(name, ".bmp");
                answer = name;
                if (!write_bmp24(image, name)) {
                    // Differs from the old game: a failed write answers no name and says so.
                    std::printf("kv3: the screenshot %s could not be written\n", name);
                    answer.clear();
                }
            }
        } else {
            if (ops.prepare && ops.prepare() && ops.step) ops.step();
            if (ops.show_cursor) ops.show_cursor(1);
            const char* name = ops.file_name ? ops.file_name() : nullptr;
            if (name != nullptr) {
                answer = name;
                if (!write_bmp24(image, name)) {
                    // Differs from the old game: a failed write answers no name and says so.
                    std::printf("kv3: the screenshot %s could not be written\n", name);
                    answer.clear();
                }
            }
            if (ops.show_cursor) ops.show_cursor(0);
        }
    }
    if (ops.done) ops.done();
    return answer;
}

void print_marker(const float* point) {
    static std::int32_t count = 0;
    std::printf("\nMarker # %d\n", count++);
    if (point != nullptr)
        std::printf("Position: %g %g %g\n", static_cast<double>(point[0]), static_cast<double>(point[1]),
                    static_cast<double>(point[2]));
}

void* next_follow_target(std::span<void* const> list, void* current,
                         const std::function<bool(void*)>& accept) {
    // The developer overlay's lines are cleared here once the overlay exists.
    const auto takes = [&accept](void* entry) { return entry != nullptr && (!accept || accept(entry)); };
    std::size_t first = list.size();
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (takes(list[i])) {
            first = i;
            break;
        }
    }
    if (first == list.size() || current == nullptr) return nullptr;
    std::size_t at = list.size();
    for (std::size_t i = first; i < list.size(); ++i) {
        if (list[i] == current) {
            at = i;
            break;
        }
    }
    if (at == list.size()) return list[first];
    void* next = list[first];
    for (std::size_t i = at + 1; i < list.size(); ++i) {
        if (takes(list[i])) {
            next = list[i];
            break;
        }
    }
    return next == current ? nullptr : next;
}

}  // namespace korv3
