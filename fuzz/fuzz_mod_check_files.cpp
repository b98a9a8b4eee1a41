// Any bytes as one file of a mod, of each kind the mod check reads with the
// game's readers (the first byte picks the kind): the check ends, reports at
// most one error, and leaves the reader, the texture loading state, the model
// table and the mounts as they were.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "draxel/qimage/texture_archive.h"
#include "draxel/qmodel/model.h"
#include "draxel/qpaths/mounts.h"
#include "draxel/qreader/entries.h"
#include "fuzz/fuzz_input.h"
#include "korv3/mods/check/mod_check.h"

namespace {

const char* const kKinds[] = {
    "rimage.qbd",      "rtexture2.qbd",       "qbd/c1/draxel.qbd",      "qbd/foo.qbd",
    "qbd/mechlib.qbd", "qbd/c1/readerm1.qbd", "qbd/reader.qbd.entries", "qbd/x.qrd"};

struct Engine {
    std::uint8_t archive_mode;
    const void* primary;
    std::size_t archives;
    std::uint8_t textures_active;
    std::int32_t pixel_mode;
    std::size_t palettes;
    std::string prefix;
    std::size_t model_slots;
    std::int32_t models_used;
    bool confined;

    static Engine now() {
        const qrdr::ReaderState& reader = qrdr::reader_state();
        const qimg::TextureLoadState& textures = qimg::texture_load_state();
        return {reader.archive_mode,      reader.primary,
                reader.archives.size(),   textures.active,
                textures.pixel_mode,      textures.palettes.size(),
                textures.prefix,          qmod::model_table().slots.size(),
                qmod::model_table().used, korv3::mount_list().confined};
    }
    bool operator==(const Engine&) const = default;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string base = [] {
        const std::string dir = kv3fuzz::input_path("fuzz_mod_check_files") + ".d";
        for (const char* kind : kKinds) std::filesystem::create_directories(dir + "/" + kind + ".mod/qbd/c1");
        return dir;
    }();
    if (size == 0) return 0;
    const char* kind = kKinds[data[0] % (sizeof kKinds / sizeof kKinds[0])];
    const std::string folder = base + "/" + kind + ".mod";
    if (!kv3fuzz::write_input(folder + "/" + kind, data + 1, size - 1)) return 0;
    const Engine before = Engine::now();
    std::int32_t errors = 0;
    korv3::ModFindings findings;
    const std::vector<std::string> lines = korv3::mod_check(folder, "", &errors, &findings);
    if (!(Engine::now() == before)) __builtin_trap();
    if (errors < 0 || errors > 1 || lines.empty()) __builtin_trap();
    if (findings.files != findings.added + findings.replacing) __builtin_trap();
    return 0;
}
