// Feeds arbitrary bytes to the source scanner as a downloaded file: the
// archive walk, nested archives, CUE sheets and disc images inside them.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "tolvek/sources/scan_source.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& path = kv3fuzz::input_path("fuzz_scan_source.zip");
    if (!kv3fuzz::write_input(path, data, size)) return 0;
    auto identify = [](const std::vector<std::uint8_t>& bytes) {
        tolvek::Identity id;
        if (bytes.size() >= 2 && bytes[0] == 'i' && bytes[1] == 'd') id = {"kv3", "1.0", 10, ""};
        else id.note = "not ours";
        return id;
    };
    tolvek::SourceRules rules;
    rules.rules.push_back({tolvek::SourceRule::installed, "qbd/reader.qbd", 1 << 20, identify});
    rules.rules.push_back({tolvek::SourceRule::disc, "data1.hdr", 1 << 20, identify});
    rules.names.push_back("korv3.exe");
    const tolvek::Found found = tolvek::scan_source(path, rules, {});
    if (found.audio_files.size() != found.audio_tracks.size() ||
        found.audio_files.size() != found.audio_offsets.size())
        __builtin_trap();
    return 0;
}
