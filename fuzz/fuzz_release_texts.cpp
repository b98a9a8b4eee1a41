// The texts that come with a release: SHA256SUMS lookups and the notes' lines.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "tolvek/updater/release_texts.h"

// Runs both readers over the same bytes and traps unless each digest is empty or 64 characters
// long and no notes line holds a line feed; the looked-up names include an empty one and one with
// a leading asterisk.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tolvek;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (std::string_view name : {"kv3.zip", "", "*kv3.zip"}) {
        const std::string digest = sha256sums_lookup(text, name);
        if (!digest.empty() && digest.size() != 64) __builtin_trap();
    }
    for (const std::string& line : release_notes_lines(text)) {
        if (line.find('\n') != std::string::npos) __builtin_trap();
    }
    return 0;
}
