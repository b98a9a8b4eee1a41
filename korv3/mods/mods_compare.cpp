/*
 * Packs a side's mod hashes into 32-bit words and reads them back, and turns two sides' names and
 * hashes into player-facing sentences. Both compare functions pass the host's side first to
 * mods_differences, so "missing" means the player lacks it, then join up to three sentences. Their
 * text is empty when nothing differs, but also when a side's names and hashes do not pair up.
 */
#include "korv3/mods/mods_compare.h"

#include <algorithm>

namespace korv3 {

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
    // The index is checked first because the subtraction is unsigned and would wrap for an index
    // past the end.
    if (index >= words.size() || words.size() - index < 2 || words[index] != kModsKeyTag) return false;
    const std::size_t n = std::min<std::size_t>(words[index + 1], kModsKeyMost);
    for (std::size_t i = 0; i < n; ++i) {
        // Pair i sits after the tag and count, low word first: with index 0, pair 1 has its low
        // word at 4 and its high word at 5. Testing the high word covers both, so a half pair at
        // the end is dropped.
        const std::size_t high = index + 3 + 2 * i;
        if (high >= words.size()) break;
        hashes.push_back(static_cast<std::uint64_t>(words[high]) << 32 | words[high - 1]);
    }
    return true;
}

ModsDifference mods_differences(const ModsSide& first, const ModsSide& second) {
    ModsDifference d;
    if (first.names.size() != first.hashes.size() || second.names.size() != second.hashes.size()) return d;
    for (std::size_t i = 0; i < first.names.size(); ++i) {
        // Names match by exact bytes, and a name repeated in the second side is judged by its
        // first hash. Results keep the order of the lists given.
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

std::string short_name_list(const std::vector<std::string>& names) {
    std::string out;
    // Five names a to e give "a, b, c and 2 more".
    for (std::size_t i = 0; i < names.size() && i < 3; ++i) out += (i == 0 ? "" : ", ") + names[i];
    if (names.size() > 3) out += " and " + std::to_string(names.size() - 3) + " more";
    return out;
}

void append_sentence(std::string& text, std::string_view sentence) {
    if (!text.empty()) text += ' ';
    text += sentence;
}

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
