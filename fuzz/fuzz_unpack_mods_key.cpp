// Any words as a lobby description: the MOD1 block read from any index holds
// at most 16 hashes, and packing what was read reads back the same; the mods
// blocks read from the same bytes hold at most 16 names of at most 64 bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "korv3/mods/mount/mods_compare.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::size_t index = data[0];
    std::vector<std::uint32_t> words((size - 1 + 3) / 4, 0);
    if (size > 1) std::memcpy(words.data(), data + 1, size - 1);
    std::vector<std::uint64_t> hashes = {1, 2, 3};
    const bool found = korv3::unpack_mods_key(words, index, hashes);
    if (hashes.size() > korv3::kModsKeyMost || (!found && !hashes.empty())) __builtin_trap();
    std::vector<std::uint32_t> packed;
    korv3::pack_mods_key(packed, hashes);
    std::vector<std::uint64_t> back;
    if (!korv3::unpack_mods_key(packed, 0, back) || back != hashes) __builtin_trap();
    const korv3::LobbyMods lobby = korv3::read_lobby_mods(korv3::lobby_words(data + 1, size - 1));
    if (lobby.side.names.size() > korv3::kModsKeyMost || lobby.side.hashes.size() > korv3::kModsKeyMost)
        __builtin_trap();
    for (const std::string& name : lobby.side.names)
        if (name.size() > korv3::kLobbyNameMost) __builtin_trap();
    return 0;
}
