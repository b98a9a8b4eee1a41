// Reads any bytes as the record of copies left behind and as the file of
// folders already told about; also as a known-files table. Every pair read
// has a left-behind folder without TAB, CR or LF; every told folder is a
// non-empty line.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sdlfe/startup/game_folder/left_behind.h"
#include "tolvek/manifest/files_record.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const auto& [from, to] : sdlfe::parse_left_behind(text)) {
        if (from.empty() || from.find_first_of("\t\n") != std::string::npos) __builtin_trap();
        if (to.find('\n') != std::string::npos) __builtin_trap();
    }
    for (const std::string& line : sdlfe::parse_said(text))
        if (line.empty() || line.find('\n') != std::string::npos) __builtin_trap();
    std::vector<std::pair<std::string, std::string>> known;
    std::string error;
    if (!tolvek::read_files_record(text, known, error) && (!known.empty() || error.rfind("line ", 0) != 0))
        __builtin_trap();
    return 0;
}
