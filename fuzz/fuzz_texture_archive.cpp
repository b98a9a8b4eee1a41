// Feeds arbitrary bytes to the texture archive reader: opens them as an
// archive, reads every named texture (in both pixel modes, with the fixes
// switch on and off), asks for names the table may lack, and reads a bare
// image from the start with and without a limit. Every byte of every image
// returned is touched so that a buffer smaller than its sizes shows.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "draxel/qimage/texture_archive.h"
#include "draxel/switches/switches.h"
#include "fuzz/fuzz_input.h"

namespace {

// Keeps one run short whatever the table claims.
constexpr std::size_t kMaxLookups = 64;

std::uint32_t touch(const qimg::Image* image) {
    if (!image) return 0;
    if (image->width < 0 || image->height < 0) std::abort();
    const std::size_t area = static_cast<std::size_t>(image->width) * static_cast<std::size_t>(image->height);
    const bool wide = (image->flags & qimg::kImage16Bit) != 0;
    const std::size_t pixel_bytes = wide && image->palette_entries == 0 ? 2 * area : area;
    std::uint32_t sum = 0;
    if (!image->pixels) std::abort();
    for (std::size_t i = 0; i < pixel_bytes; ++i) sum += image->pixels[i];
    if (image->alpha)
        for (std::size_t i = 0; i < area; ++i) sum += image->alpha[i];
    if (image->palette) {
        // A palette the image does not own is one of the archives' 256-colour
        // palettes, whatever count the image's header gave for its own (a table
        // entry that names a palette puts that one in place of the image's).
        const std::size_t palette_bytes = !(image->flags & qimg::kImageOwnsPalette)
                                              ? 512
                                              : std::size_t{image->palette_entries} * (wide ? 2 : 1);
        for (std::size_t i = 0; i < palette_bytes; ++i) sum += image->palette[i];
    }
    return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& path = kv3fuzz::input_path("fuzz_texture_archive");
    if (!kv3fuzz::write_input(path, data, size)) std::abort();

    const std::uint8_t mode_byte = size > 0 ? data[0] : 0;
    qimg::TextureLoadState& state = qimg::texture_load_state();
    state.reset();
    state.pixel_mode = (mode_byte & 1) ? 5 : 6;
    korv3::switches().fixes = (mode_byte & 2) ? 0 : 1;

    volatile std::uint32_t sink = 0;
    qimg::TextureArchive* archive = qimg::add_texture_archive("fuzz", 0, false);
    archive->name = path;
    archive->needs_resolving = false;
    if (archive->open()) {
        const std::size_t count = std::min(archive->table.size(), kMaxLookups);
        for (std::size_t i = 0; i < count; ++i) {
            const std::string name = archive->table[i].name;
            qimg::Image* image = archive->read_texture(name.c_str());
            sink = sink + touch(image);
            qimg::free_image(image);
            sink = sink + static_cast<std::uint32_t>(qimg::texture_defects().size());
        }
        archive->close();
    }
    for (const char* name : {"", "absent", "TEX"}) {
        qimg::Image* image = qimg::find_image(0, name);
        sink = sink + touch(image) + (qimg::texture_exists(name) ? 1u : 0u);
        qimg::free_image(image);
    }
    qimg::drop_archives(0);

    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        for (long limit : {-1L, static_cast<long>(size / 2)}) {
            if (std::fseek(f, 0, SEEK_SET) != 0) break;
            qimg::Image* image = qimg::read_image(f, limit);
            sink = sink + touch(image);
            qimg::free_image(image);
        }
        std::fclose(f);
    }
    state.reset();
    korv3::switches().fixes = 1;
    (void)sink;
    return 0;
}
