// Feeds arbitrary bytes to the CUE sheet reader, and to the disc image reader
// through the sheet (whose data track names a file that may not exist).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "tolvek/disc/cue_sheet.h"
#include "tolvek/disc/disc_image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = kv3fuzz::input_path("fuzz_cue_sheet") + ".cue";
    if (!kv3fuzz::write_input(path, data, size)) return 0;
    std::vector<tolvek::CueTrack> tracks;
    std::string error;
    if (tolvek::read_cue_sheet(path, &tracks, &error)) {
        for (const tolvek::CueTrack& t : tracks) {
            if (t.index1 < 0 || t.file.empty()) __builtin_trap();
            // Whatever the sheet names, the file is looked for beside it.
            const std::string file = tolvek::cue_track_path(path, t.file);
            if (file.find("/../") != std::string::npos) __builtin_trap();
        }
    } else if (error.empty()) {
        __builtin_trap();
    }
    {
        tolvek::DiscImage disc;
        disc.open(path, &error);
    }
    std::remove(path.c_str());
    return 0;
}
