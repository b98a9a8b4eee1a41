#pragma once
// Comparing one side's mods with another's in a network game: the MOD1 block
// of a lobby description (one effective hash per mod) and the sentences that
// tell a player, or the host about a player, which mods are missing, differ
// or are extra.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korv3 {

// One side's mods: the i-th hash belongs to the i-th name.
struct ModsSide {
    std::vector<std::string> names;
    std::vector<std::uint64_t> hashes;
};

struct ModsDifference {
    std::vector<std::string> missing;    // names of the first side that the second lacks
    std::vector<std::string> differing;  // names on both sides whose hashes differ
    std::vector<std::string> extra;      // names of the second side that the first lacks
};

// The block's tag, the bytes "MOD1" read as a little-endian word.
inline constexpr std::uint32_t kModsKeyTag = 0x31444f4du;
// The most hashes a block carries.
inline constexpr std::size_t kModsKeyMost = 16;

// Appends the tag, the count (at most 16) and each hash as two words, low first.
void pack_mods_key(std::vector<std::uint32_t>& words, const std::vector<std::uint64_t>& hashes);
// Reads the block that starts at `index`; false, with `hashes` empty, when the
// tag or the count is not there. A count above 16 reads as 16; pairs the
// words do not hold are left out.
bool unpack_mods_key(const std::vector<std::uint32_t>& words, std::size_t index,
                     std::vector<std::uint64_t>& hashes);

// Three empty lists when either side has not as many hashes as names.
ModsDifference mods_differences(const ModsSide& first, const ModsSide& second);
// The player's sentence, from the host's side and the player's own.
std::string compare_mods_to_host(const ModsSide& host, const ModsSide& own);
// The host's sentence about the player `player`.
std::string compare_host_mods(std::string_view player, const ModsSide& own, const ModsSide& theirs);
// The first three names joined with ", ", then " and N more".
std::string short_name_list(const std::vector<std::string>& names);
// Appends the sentence, one blank after any text already there.
void append_sentence(std::string& text, std::string_view sentence);

}  // namespace korv3
