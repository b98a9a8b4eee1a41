// Feeds arbitrary bytes to the 1.2 patch's source reader as one file given by
// the player: read as a ZIP, a self-extracting program or an installer header
// by its first bytes. Invented rows stand for the known files, so candidates
// are matched and tested; nothing is ever written, as no row can match.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_input.h"
#include "korv3/gamedata/data_version.h"
#include "korv3/setup/patch_source.h"

namespace {

const korv3::KnownFile kRows[] = {
    {"qbd/reader.qbd", 4, 1, 8, 2, "00", nullptr},
    {"Korv3Msg.dll", 0, 0, 16, 3, "00", nullptr},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool table = (korv3::set_known_game_files(kRows, 2), true);
    (void)table;
    const std::string& path = kv3fuzz::input_path("fuzz_patch_source");
    if (!kv3fuzz::write_input(path, data, size)) return 0;
    const korv3::PatchFiles r = korv3::gather_patch12_files(path, path + ".dest");
    if (r.ok || r.notes.empty() || r.message.empty()) __builtin_trap();
    return 0;
}
