/*
 * Turns a player's mod list into 32-bit words and back, and words the difference between two lists
 * as sentences. write_player_block_head lays the start of the block and write_lobby_mods appends
 * to it; on the way back, lobby_words rebuilds the words from bytes and read_lobby_mods finds the
 * mod part through lobby_mods_index. Writer and reader share the tags, the caps and the word
 * order, so a change to one side must be matched in the other. The comparison at the end works on
 * names and hashes paired by index.
 */
#include "korv3/mods/mount/mods_compare.h"

#include <algorithm>

namespace korv3 {

// Appends the tag, the count, then each hash with its low word first: 0x1122334455667788 goes out
// as 0x55667788, 0x11223344.
void pack_mods_key(std::vector<std::uint32_t>& words, const std::vector<std::uint64_t>& hashes) {
    const std::size_t n = std::min(hashes.size(), kModsKeyMost);
    words.push_back(kModsKeyTag);
    words.push_back(static_cast<std::uint32_t>(n));
    for (std::size_t i = 0; i < n; ++i) {
        words.push_back(static_cast<std::uint32_t>(hashes[i]));
        words.push_back(static_cast<std::uint32_t>(hashes[i] >> 32));
    }
}

bool unpack_mods_key(const std::vector<std::uint32_t>& words, std::size_t index,
                     std::vector<std::uint64_t>& hashes) {
    hashes.clear();
    // The index is tested before the subtraction, which is unsigned and would wrap for an index
    // past the end.
    if (index >= words.size() || words.size() - index < 2 || words[index] != kModsKeyTag) return false;
    const std::size_t n = std::min<std::size_t>(words[index + 1], kModsKeyMost);
    for (std::size_t i = 0; i < n; ++i) {
        // The high word's place decides whether a pair is whole. With index 0, a count of 3 and
        // five words in all, the first pair ends at word 3 and the second would end at word 5, so
        // one hash is kept and the answer is still true.
        const std::size_t high = index + 3 + 2 * i;
        if (high >= words.size()) break;
        hashes.push_back(static_cast<std::uint64_t>(words[high]) << 32 | words[high - 1]);
    }
    return true;
}

void write_lobby_mods(std::vector<std::uint32_t>& words, std::uint64_t mods_hash,
                      const std::vector<std::string>& names, std::uint32_t upgrades,
                      const std::vector<std::uint64_t>& hashes) {
    words.push_back(kLobbyModsTag);
    words.push_back(static_cast<std::uint32_t>(mods_hash));
    words.push_back(static_cast<std::uint32_t>(mods_hash >> 32));
    const std::size_t n = std::min(names.size(), kModsKeyMost);
    words.push_back(static_cast<std::uint32_t>(n));
    for (std::size_t i = 0; i < n; ++i) {
        const std::string name = names[i].substr(0, kLobbyNameMost);
        words.push_back(static_cast<std::uint32_t>(name.size()));
        // Four bytes to a word, the first in the lowest bits; a five-byte name takes its length
        // word and two more, the last padded with zeros.
        for (std::size_t at = 0; at < name.size(); at += 4) {
            std::uint32_t word = 0;
            for (std::size_t b = 0; b < 4 && at + b < name.size(); ++b)
                word |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(name[at + b])) << (8 * b);
            words.push_back(word);
        }
    }
    words.push_back(kLobbyUpgradesTag);
    words.push_back(upgrades);
    // The hashes are cut at the same cap as the names above, so the two lists stay paired by
    // index.
    pack_mods_key(words, hashes);
}

std::vector<std::uint32_t> lobby_words(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint32_t> words;
    if (data == nullptr || size < 8) return words;
    // Rounds up, so 9 bytes give three words, the last holding one byte and zeros. Building words
    // by shifts gives the same values on any byte order.
    words.resize((size + 3) / 4, 0);
    for (std::size_t i = 0; i < size; ++i)
        words[i / 4] |= static_cast<std::uint32_t>(data[i]) << (8 * (i % 4));
    return words;
}

void write_player_block_head(std::vector<std::uint32_t>& words, std::uint32_t skin, std::uint32_t state,
                             const std::vector<std::uint32_t>& world_entries) {
    // Assignment drops whatever the vector held, so the head has to be written before anything is
    // appended.
    words = {1, skin, state, static_cast<std::uint32_t>(world_entries.size())};
    words.insert(words.end(), world_entries.begin(), world_entries.end());
    if (words.size() < 5) words.resize(5, 0);
}

std::size_t lobby_mods_index(const std::vector<std::uint32_t>& words) {
    if (words.size() < 4 || words[0] != 1) return words.size();
    // Differs from the old game: the block is read where the writer put it, at max(5, n + 4) for
    // every entry count n, where the old readers looked at word 68 from 64 entries on.
    const std::uint64_t at = std::max<std::uint64_t>(5, static_cast<std::uint64_t>(words[3]) + 4);
    // The sum is taken in 64 bits because a count near the 32-bit limit would wrap to a small
    // index. The size of the vector stands for "no block".
    return at < words.size() ? static_cast<std::size_t>(at) : words.size();
}

LobbyMods read_lobby_mods(const std::vector<std::uint32_t>& words) {
    LobbyMods out;
    // Differs from the old game: the "MODS" block is found by walking the world entries, so that a
    // world entry (or any earlier word) that happens to equal the tag is not taken for it.
    std::size_t at = lobby_mods_index(words);
    if (at >= words.size() || words[at] != kLobbyModsTag || words.size() - at < 4) return out;
    // Set before the names are read: a block that ends early still counts as found and keeps the
    // names read so far.
    out.found = true;
    out.mods_hash = static_cast<std::uint64_t>(words[at + 2]) << 32 | words[at + 1];
    const std::size_t n = std::min<std::size_t>(words[at + 3], kModsKeyMost);
    at += 4;
    for (std::size_t i = 0; i < n; ++i) {
        if (at >= words.size()) return out;
        const std::size_t length = std::min<std::size_t>(words[at], kLobbyNameMost);
        const std::size_t name_words = (length + 3) / 4;
        ++at;
        // The index is at most the size here, so the subtraction cannot wrap.
        if (words.size() - at < name_words) return out;
        std::string name;
        for (std::size_t b = 0; b < length; ++b) {
            const char c = static_cast<char>(words[at + b / 4] >> (8 * (b % 4)));
            // Control characters become '?'. The unsigned cast matters where char is signed: a
            // byte such as 0xE9 would otherwise be negative and be replaced too.
            name.push_back(static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? '?' : c);
        }
        out.side.names.push_back(std::move(name));
        at += name_words;
    }
    if (words.size() - at < 2 || words[at] != kLobbyUpgradesTag) return out;
    out.has_upgrades = true;
    out.upgrades = words[at + 1];
    unpack_mods_key(words, at + 2, out.side.hashes);
    return out;
}

// Missing means in the first side only, extra in the second only, differing the same name with
// another hash. Names match exactly, and the order of the mods plays no part.
ModsDifference mods_differences(const ModsSide& first, const ModsSide& second) {
    ModsDifference d;
    // Unequal counts leave no sure pairing of names with hashes, so the result is empty, which
    // callers see just as they see two equal sides.
    if (first.names.size() != first.hashes.size() || second.names.size() != second.hashes.size()) return d;
    for (std::size_t i = 0; i < first.names.size(); ++i) {
        const auto at = std::find(second.names.begin(), second.names.end(), first.names[i]);
        if (at == second.names.end())
            d.missing.push_back(first.names[i]);
        else if (second.hashes[static_cast<std::size_t>(at - second.names.begin())] != first.hashes[i])
            d.differing.push_back(first.names[i]);
    }
    for (const std::string& name : second.names)
        if (std::find(first.names.begin(), first.names.end(), name) == first.names.end())
            d.extra.push_back(name);
    return d;
}

// Five names a to e give "a, b, c and 2 more"; no names give empty text.
std::string short_name_list(const std::vector<std::string>& names) {
    std::string out;
    for (std::size_t i = 0; i < names.size() && i < 3; ++i) out += (i == 0 ? "" : ", ") + names[i];
    if (names.size() > 3) out += " and " + std::to_string(names.size() - 3) + " more";
    return out;
}

void append_sentence(std::string& text, std::string_view sentence) {
    if (!text.empty()) text += ' ';
    text += sentence;
}

// The host goes first, so missing reads as what this player lacks. Empty text means no difference
// was found.
std::string compare_mods_to_host(const ModsSide& host, const ModsSide& own) {
    const ModsDifference d = mods_differences(host, own);
    std::string text;
    if (!d.missing.empty()) append_sentence(text, "You do not have: " + short_name_list(d.missing) + ".");
    if (!d.differing.empty())
        append_sentence(text, "Your copy of " + short_name_list(d.differing) + " differs from the host's.");
    if (!d.extra.empty()) append_sentence(text, "The host does not use: " + short_name_list(d.extra) + ".");
    return text;
}

std::string compare_host_mods(std::string_view player, const ModsSide& own, const ModsSide& theirs) {
    // Here the own side goes first, so missing is what the other player lacks and extra what only
    // that player has.
    const ModsDifference d = mods_differences(own, theirs);
    const std::string p(player);
    std::string text;
    if (!d.missing.empty()) append_sentence(text, p + " does not have: " + short_name_list(d.missing) + ".");
    if (!d.differing.empty())
        append_sentence(text, p + "'s copy of " + short_name_list(d.differing) + " differs from yours.");
    if (!d.extra.empty()) append_sentence(text, p + " also uses: " + short_name_list(d.extra) + ".");
    return text;
}

}  // namespace korv3
