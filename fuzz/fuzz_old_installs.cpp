// Feeds arbitrary bytes to the readers of an earlier install's record and of
// the told-folders list: every record entry has a 64-digit lower-case sum and
// a name, every skipped line at most 80 bytes before its reason, and no listed
// folder is empty or holds a line feed.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tolvek/gamefolder/old_installs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<std::pair<std::string, std::string>> entries;
    std::vector<std::string> skipped;
    tolvek::read_install_record(text, entries, skipped);
    const std::string_view reason = ": not a record line";
    for (const auto& [sum, name] : entries) {
        if (sum.size() != 64 || name.empty() || name.find('\n') != std::string::npos) __builtin_trap();
        for (char c : sum)
            if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) __builtin_trap();
    }
    for (const std::string& line : skipped)
        if (line.size() > 80 + reason.size() || line.size() < reason.size() ||
            line.compare(line.size() - reason.size(), reason.size(), reason) != 0)
            __builtin_trap();
    for (const std::string& folder : tolvek::read_old_installs_list(text))
        if (folder.empty() || folder.find('\n') != std::string::npos) __builtin_trap();
    return 0;
}
