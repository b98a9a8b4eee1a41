// The MOD1 block's words and the sentences that compare one side's mods with
// another's.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "korv3/mods/mount/mods_compare.h"
#include "testing/testing.h"

namespace {

using Words = std::vector<std::uint32_t>;
using Hashes = std::vector<std::uint64_t>;

// Writes the low byte of each word first by shifting, whatever the byte order of the machine:
// 0x31444f4d gives 4D 4F 44 31.
std::string bytes_of(const Words& words) {
    std::string bytes;
    for (const std::uint32_t w : words)
        for (int b = 0; b < 4; ++b) bytes.push_back(static_cast<char>(w >> (8 * b)));
    return bytes;
}

// The fuzz target's input: the index of the MOD1 block as one byte, then the words' bytes.
void save_key_seed(const std::string& name, std::size_t index, const Words& words) {
    // The index has to fit in one byte, or the cast would cut it and the seed would point at
    // another word.
    kv3test::save_seed("fuzz_unpack_mods_key", name, std::string(1, static_cast<char>(index)) + bytes_of(words));
}

TEST(ModsKey, PackWritesTheTagTheCountAndLowHalvesFirst) {
    // The word already there shows that packing appends and leaves what stands in front alone.
    // Each hash goes in as two words, low half first.
    Words words = {7};
    korv3::pack_mods_key(words, {0x1122334455667788ull});
    // "MOD1" as the little-endian bytes 'M' 'O' 'D' '1'.
    EXPECT_EQ(words, (Words{7, 0x31444f4du, 1, 0x55667788u, 0x11223344u}));
    // Without mods the block is still written, as the tag and a count of 0, so a reader can tell
    // "no mods" from "no block".
    Words empty;
    korv3::pack_mods_key(empty, {});
    EXPECT_EQ(empty, (Words{0x31444f4du, 0}));
    Hashes twenty;
    // Both halves of each hash come from i (low half i, high half i times 256), so a swapped or
    // lost half would change the result.
    for (std::uint64_t i = 0; i < 20; ++i) twenty.push_back(i << 40 | i);
    Words many;
    korv3::pack_mods_key(many, twenty);
    // The block holds at most 16 hashes: a tag, a count and 32 halves make 34 words. Of the twenty
    // given, the first sixteen are kept and the count says 16, not 20.
    EXPECT_EQ(many.size(), 2u + 2 * 16);
    EXPECT_EQ(many[1], 16u);
    Hashes back;
    ASSERT_TRUE(korv3::unpack_mods_key(many, 0, back));
    EXPECT_EQ(back, Hashes(twenty.begin(), twenty.begin() + 16));
}

TEST(ModsKey, UnpackEdges) {
    const std::uint32_t tag = korv3::kModsKeyTag;
    struct Case {
        const char* what;
        Words words;
        std::size_t index;
        bool found;
        Hashes hashes;
    };
    // A tag needs a count word behind it to be found. The count is a claim, not a promise: with 3
    // announced and the words 1, 2, 3 present, one whole pair gives 0x200000001 and the odd word
    // is dropped. A huge count is cut to 16 and then to the pairs that are there.
    const std::vector<Case> cases = {
        {"no tag at the index", {1, tag, 0}, 0, false, {}},
        {"the tag at the last word", {9, tag}, 1, false, {}},
        {"an index past the end", {tag, 0}, 5, false, {}},
        {"a tag with no hashes", {9, tag, 0}, 1, true, {}},
        {"fewer pairs than announced", {tag, 3, 1, 2, 3}, 0, true, {0x200000001ull}},
        {"a count above 16 reads as 16", {tag, 0xffffffffu, 5, 0}, 0, true, {5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        save_key_seed(c.what, c.index, c.words);
        // The old content shows that the output is replaced, also when nothing is found.
        Hashes hashes = {42};
        EXPECT_EQ(korv3::unpack_mods_key(c.words, c.index, hashes), c.found);
        EXPECT_EQ(hashes, c.hashes);
    }
}

// A is on both sides with the hashes 1 and 3, so it differs; B and C each stand on one side. The
// sentences come in a fixed order, missing, differing, extra, and equal sides give an empty text.
TEST(ModsCompare, TheSentencesOfBothSides) {
    const korv3::ModsSide host = {{"A", "B"}, {1, 2}};
    const korv3::ModsSide player = {{"A", "C"}, {3, 4}};
    EXPECT_EQ(korv3::compare_mods_to_host(host, player),
              "You do not have: B. Your copy of A differs from the host's. The host does not use: C.");
    EXPECT_EQ(korv3::compare_host_mods("P", host, player),
              "P does not have: B. P's copy of A differs from yours. P also uses: C.");
    EXPECT_EQ(korv3::compare_mods_to_host(host, host), "");
}

TEST(ModsCompare, ShortListsAndMismatchedSides) {
    // A list names three mods at most and counts the rest, so five missing ones read as "A, B, C
    // and 2 more".
    const korv3::ModsSide five = {{"A", "B", "C", "D", "E"}, {1, 2, 3, 4, 5}};
    EXPECT_EQ(korv3::compare_mods_to_host(five, {}), "You do not have: A, B, C and 2 more.");
    EXPECT_EQ(korv3::short_name_list({"A", "B", "C"}), "A, B, C");
    EXPECT_EQ(korv3::short_name_list({"A"}), "A");
    EXPECT_EQ(korv3::short_name_list({}), "");
    // Names without their hashes: no sentence on either side.
    const korv3::ModsSide lacking = {{"A", "X"}, {1}};
    EXPECT_EQ(korv3::compare_mods_to_host(five, lacking), "");
    EXPECT_EQ(korv3::compare_host_mods("P", five, lacking), "");
    // Names compare exactly: another letter case is another mod.
    const korv3::ModsDifference d = korv3::mods_differences({{"Mod"}, {1}}, {{"mod"}, {1}});
    EXPECT_EQ(d.missing, std::vector<std::string>{"Mod"});
    EXPECT_EQ(d.extra, std::vector<std::string>{"mod"});
    EXPECT_TRUE(d.differing.empty());
    // The space goes between sentences, so the first one gets none in front.
    std::string text;
    korv3::append_sentence(text, "One.");
    korv3::append_sentence(text, "Two.");
    EXPECT_EQ(text, "One. Two.");
}

TEST(LobbyMods, TheBlocksReadBackFromTheDescriptionsBytes) {
    // Six characters over the limit for a name, which is cut to 64 when read back. The tab in the
    // second name comes back as "?".
    const std::string long_name(70, 'L');
    Words words;
    korv3::write_player_block_head(words, 1, 0, {});  // the block's head before the mods
    korv3::write_lobby_mods(words, 0x0102030405060708ull, {"Ab", "Tab\there", long_name}, 5, {7, 8, 9});
    // The first words, byte for byte: the tag, the hash low then high, the count,
    // then "Ab" as its length and one zero-padded word.
    EXPECT_EQ(Words(words.begin() + 5, words.begin() + 11),
              (Words{0x53444f4du, 0x05060708u, 0x01020304u, 3, 2, 0x00006241u}));
    const std::string bytes = bytes_of(words);
    const auto tag = std::find(words.begin(), words.end(), korv3::kModsKeyTag);
    ASSERT_NE(tag, words.end());
    save_key_seed("lobby", static_cast<std::size_t>(tag - words.begin()), words);
    // The words go through bytes and back, since a description travels as bytes; this covers
    // lobby_words together with the reader.
    const korv3::LobbyMods got = korv3::read_lobby_mods(
        korv3::lobby_words(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    EXPECT_TRUE(got.found);
    EXPECT_EQ(got.mods_hash, 0x0102030405060708ull);
    EXPECT_EQ(got.side.names, (std::vector<std::string>{"Ab", "Tab?here", std::string(64, 'L')}));
    EXPECT_EQ(got.side.hashes, (Hashes{7, 8, 9}));
}

TEST(LobbyMods, ADescriptionWithoutTheBlocksGivesNoHashes) {
    Words words;
    korv3::write_player_block_head(words, 1, 0, {});
    korv3::write_lobby_mods(words, 1, {"A"}, 0, {2});
    Words damaged = words;
    damaged[damaged.size() - 4] = 0;  // the UPGR tag
    Words no_mod1(words.begin(), words.end() - 4);
    // In both variants the mods block itself is whole, so it is found with its names, and just the
    // hashes are gone.
    for (const Words& w : {damaged, no_mod1}) {
        const korv3::LobbyMods got = korv3::read_lobby_mods(w);
        EXPECT_TRUE(got.found);
        EXPECT_EQ(got.side.names, std::vector<std::string>{"A"});
        EXPECT_TRUE(got.side.hashes.empty());
        // Names outnumber hashes: no sentence.
        EXPECT_EQ(korv3::compare_mods_to_host({{"B"}, {3}}, got.side), "");
    }
    EXPECT_FALSE(korv3::read_lobby_mods({1, 2, 3}).found);
    // Seven bytes give no words at all, although they hold a whole one. Nine bytes give three: the
    // lone last byte 3 is filled up with zeros to the word 3.
    const std::uint8_t seven[7] = {'M', 'O', 'D', 'S', 0, 0, 0};
    EXPECT_TRUE(korv3::lobby_words(seven, 7).empty());
    const std::uint8_t nine[9] = {1, 0, 0, 0, 2, 0, 0, 0, 3};
    EXPECT_EQ(korv3::lobby_words(nine, 9), (Words{1, 2, 3}));
}

// The block is written and read by one rule for every number of world
// entries, also where an entry equals the "MODS" tag.
TEST(LobbyMods, TheModsBlockStandsAfterTheWorldEntriesForEveryCount) {
    // The head takes four words and then one for each entry, with one word kept even when there is
    // no entry. So the mods block stands at 4 + max(entries, 1): at 5 for none or one, at 6 for
    // two, at 69 for 65.
    struct Row {
        std::size_t entries;
        bool first_is_tag;
        std::size_t at;
    };
    const Row rows[] = {{0, false, 5},  {1, false, 5},  {2, false, 6},  {63, false, 67},
                        {64, false, 68}, {65, false, 69}, {2, true, 6},   {1, true, 5}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.entries);
        Words entries;
        for (std::size_t i = 0; i < row.entries; ++i) entries.push_back(static_cast<std::uint32_t>(3 * 256 + i));
        // The entry at index 4 now looks like the start of a mods block. A reader that searched
        // for the tag would stop there; the right answer, 5 or 6, comes from the count of entries.
        if (row.first_is_tag) entries[0] = korv3::kLobbyModsTag;
        Words words;
        korv3::write_player_block_head(words, 2, 3, entries);
        ASSERT_EQ(words.size(), row.at);
        korv3::write_lobby_mods(words, 0xAB, {"Mine"}, 1, {0xCD});
        EXPECT_EQ(korv3::lobby_mods_index(words), row.at);
        const korv3::LobbyMods got = korv3::read_lobby_mods(words);
        EXPECT_TRUE(got.found);
        EXPECT_EQ(got.mods_hash, 0xABU);
        EXPECT_EQ(got.side.names, std::vector<std::string>{"Mine"});
        EXPECT_EQ(got.side.hashes, Hashes{0xCD});
    }
    // A block of another version, or one whose count runs past its end, has no mods block.
    Words words;
    korv3::write_player_block_head(words, 1, 0, {});
    korv3::write_lobby_mods(words, 1, {}, 0, {});
    Words other = words;
    // Word 0 is the version and word 3 the count of entries. Adding the four head words to
    // 0xFFFFFFFF in 32 bits would wrap to 3, an index inside the block, so the count has to be
    // held against the block's size without wrapping.
    other[0] = 2;
    EXPECT_FALSE(korv3::read_lobby_mods(other).found);
    Words long_count = words;
    long_count[3] = 0xFFFFFFFFu;
    EXPECT_FALSE(korv3::read_lobby_mods(long_count).found);
}

}  // namespace
