// Any bytes as one file of a mod in one of the JSON forms or content archives
// the mod check reads (the first byte picks the form; zips are taken as the
// bytes are): the check ends, reports at most one error, and leaves the
// reader, the texture loading state, the model table, the effect animation
// table and the mounts as they were.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "draxel/qeffect/anim.h"
#include "draxel/qimage/texture_archive.h"
#include "draxel/qmodel/model.h"
#include "draxel/qpaths/mounts.h"
#include "draxel/qreader/entries.h"
#include "fuzz/fuzz_input.h"
#include "korv3/mods/check/mod_check.h"

namespace {

const char* const kForms[] = {
    "qbd/c1/draxel.zip",       "qbd/c1/draxel/metadata.json", "qbd/c1/anim/metadata.json", "qbd/c1/anim.zip",
    "qbd/mechlib/model.json",  "qbd/mechlib/materials.json",  "qbd/mechlib.zip",           "qbd/motion/walk.json",
    "qbd/motion.zip",          "qbd/aiv.qrd.json",            "qbd/readerfix.zip",         "qbd/interp.qbd",
    "qbd/motion.qbd",          "qbd/soundsH.qbd",             "qbd/c1/anim.qbd"};

struct Engine {
    std::uint8_t archive_mode;
    const void* primary;
    std::size_t archives;
    std::uint8_t textures_active;
    std::size_t palettes;
    std::size_t model_slots;
    std::int32_t models_used;
    std::size_t anim_defs;
    std::string anim_file;
    std::vector<std::string> mounts;
    bool confined;

    static Engine now() {
        const qrdr::ReaderState& reader = qrdr::reader_state();
        const qimg::TextureLoadState& textures = qimg::texture_load_state();
        return {reader.archive_mode,
                reader.primary,
                reader.archives.size(),
                textures.active,
                textures.palettes.size(),
                qmod::model_table().slots.size(),
                qmod::model_table().used,
                qeff::anim_table().defs.size(),
                qeff::anim_table().file_name,
                korv3::mount_list().folders,
                korv3::mount_list().confined};
    }
    bool operator==(const Engine&) const = default;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string base = [] {
        const std::string dir = kv3fuzz::input_path("fuzz_mod_check_forms") + ".d";
        for (const char* form : kForms) {
            const std::filesystem::path file = std::filesystem::path(dir) / (std::string(form) + ".mod") / form;
            std::filesystem::create_directories(file.parent_path());
        }
        return dir;
    }();
    if (size == 0) return 0;
    const char* form = kForms[data[0] % (sizeof kForms / sizeof kForms[0])];
    const std::string folder = base + "/" + form + ".mod";
    if (!kv3fuzz::write_input(folder + "/" + form, data + 1, size - 1)) return 0;
    const Engine before = Engine::now();
    std::int32_t errors = 0;
    korv3::ModFindings findings;
    const std::vector<std::string> lines = korv3::mod_check(folder, "", &errors, &findings);
    if (!(Engine::now() == before)) __builtin_trap();
    if (errors < 0 || errors > 1 || lines.empty()) __builtin_trap();
    return 0;
}
