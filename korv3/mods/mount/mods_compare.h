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
// The longest name a description carries.
inline constexpr std::size_t kLobbyNameMost = 64;
// The tags "MODS" and "UPGR" as little-endian words.
inline constexpr std::uint32_t kLobbyModsTag = 0x53444f4du;
inline constexpr std::uint32_t kLobbyUpgradesTag = 0x52475055u;

// Appends the tag, the count (at most 16) and each hash as two words, low first.
void pack_mods_key(std::vector<std::uint32_t>& words, const std::vector<std::uint64_t>& hashes);
// Reads the block that starts at `index`; false, with `hashes` empty, when the
// tag or the count is not there. A count above 16 reads as 16; pairs the
// words do not hold are left out.
bool unpack_mods_key(const std::vector<std::uint32_t>& words, std::size_t index,
                     std::vector<std::uint64_t>& hashes);

// The mods blocks that end a lobby description: "MODS", the effective mods
// hash (low word, high word), the number of names (at most 16) and each name
// (cut to 64 bytes) as its length and its bytes four to a word, zero-padded;
// then "UPGR" and the upgrade switches; then the MOD1 block of `hashes`.
void write_lobby_mods(std::vector<std::uint32_t>& words, std::uint64_t mods_hash,
                      const std::vector<std::string>& names, std::uint32_t upgrades,
                      const std::vector<std::uint64_t>& hashes);
// The lobby's player data block before its mods blocks: version 1, the skin
// number, the state, the number of world entries and the entries, then zero
// words up to five words. The mods blocks follow at word max(5, n + 4).
void write_player_block_head(std::vector<std::uint32_t>& words, std::uint32_t skin, std::uint32_t state,
                             const std::vector<std::uint32_t>& world_entries);
// Where a player data block's "MODS" block stands: word max(5, n + 4) for n
// world entries; the block's size (nowhere) for a block without its four
// head words or of another version than 1.
std::size_t lobby_mods_index(const std::vector<std::uint32_t>& words);
// A received description's bytes as little-endian words, a trailing partial
// word filled with zero bytes; fewer than 8 bytes read as no words.
std::vector<std::uint32_t> lobby_words(const std::uint8_t* data, std::size_t size);
// What a received player data block says of the other side's mods: the
// effective mods hash and names of its "MODS" block (read at the place the
// world entries leave for it, never searched for) (at most 16; control characters and
// 127 read as "?") and the hashes of its MOD1 block, which stay empty when the
// description lacks the blocks. `found` is false without a "MODS" block.
struct LobbyMods {
    bool found = false;
    std::uint64_t mods_hash = 0;
    ModsSide side;
    // Whether the "UPGR" block stands behind the names, and its switches.
    bool has_upgrades = false;
    std::uint32_t upgrades = 0;
};
LobbyMods read_lobby_mods(const std::vector<std::uint32_t>& words);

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
