// Any bytes as a mod's kv3-mod-left-out.txt: every record read has its file and
// what is wrong, and no field holds a tab or a line end.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "korv3/mods/check/mod_check.h"

namespace {

bool clean(const std::string& field) {
    return field.find_first_of("\t\n") == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string folder = [] {
        const std::string dir = kv3fuzz::input_path("fuzz_left_out_file") + ".d";
        std::filesystem::create_directories(dir);
        return dir;
    }();
    if (!kv3fuzz::write_input(folder + "/kv3-mod-left-out.txt", data, size)) return 0;
    const std::vector<korv3::ModWarning> records = korv3::read_left_out_file(folder);
    if (records.size() > 10000) __builtin_trap();
    for (const korv3::ModWarning& w : records) {
        if (w.file.empty() || w.defect.what.empty()) __builtin_trap();
        if (!clean(w.file) || !clean(w.defect.what) || !clean(w.defect.handling) ||
            !clean(w.defect.old_game) || !clean(w.defect.fix) || !clean(w.defect.note))
            __builtin_trap();
    }
    return 0;
}
