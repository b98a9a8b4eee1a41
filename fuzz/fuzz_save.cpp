// Feeds arbitrary bytes to the save archive loader: loads them as a saved game
// with and without the header test, for sections that touch every byte they
// are handed, and round-trips the entries through a temporary file as the old
// loaders read them.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "draxel/qsave/save_archive.h"
#include "fuzz/fuzz_input.h"

namespace {

std::uint32_t g_sink = 0;

void touch(qsave::Section& section, const char* item, const void* data, std::uint32_t length, void*) {
    if (!item || !data) std::abort();  // always an item text and a buffer
    // The item never holds a blank and never runs past the stored name.
    std::size_t item_length = std::strlen(item);
    if (item_length > 80 || std::strchr(item, ' ') || std::strchr(item, '\t')) std::abort();
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::uint32_t k = 0; k < length; ++k) g_sink = g_sink * 31 + bytes[k];
    if (std::strcmp(section.name, "Weapons") == 0 && length <= 4096) {
        std::FILE* f = qsave::data_to_temp_file(data, length);
        if (f) {
            unsigned char back[4096];
            if (std::fread(back, 1, sizeof back, f) != length || std::memcmp(back, data, length) != 0)
                std::abort();
        }
        qsave::close_temp_files();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& path = kv3fuzz::input_path("fuzz_save");
    if (!kv3fuzz::write_input(path, data, size)) std::abort();

    qsave::init();
    for (const char* name : {"Mods", "AnimActivation", "RunningAnim", "Anim", "Weapons", ""})
        qsave::register_section(name, nullptr, touch, 0, nullptr);
    qsave::load(path.c_str(), -1);
    qsave::load(path.c_str(), 1);
    qsave::shutdown();
    volatile std::uint32_t keep = g_sink;
    (void)keep;
    return 0;
}
