// Feeds arbitrary bytes to the game's marking-file readers: the reader
// archive's trailer words and fingerprint, and the installer header's listing.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "korv3/source/source_rules.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> bytes(data, data + size);
    const tolvek::Identity reader = korv3::source::identify_reader(bytes);
    if (reader.key.empty() != (reader.weight == 0)) __builtin_trap();
    const korv3::source::InstallerVersion installer = korv3::source::installer_version(bytes);
    if (installer.game == korv3::source::none && installer.note.empty()) __builtin_trap();
    return 0;
}
