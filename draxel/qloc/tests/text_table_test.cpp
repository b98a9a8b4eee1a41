/*
 * Tests both halves of the message text code: reading texts and keys out of a DLL's bytes, and
 * looking up and formatting texts from an installed table. The DLL tests build a small PE image in
 * memory, often damage it at a known offset, write it to a temporary directory and read it back
 * into a table. The other tests fill a table by hand and install it by pointer as process-wide
 * state, so later changes to it are seen by the next lookup and it has to be uninstalled before it
 * is destroyed.
 */
#include "draxel/qloc/text_table.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "testing/pe_writer.h"
#include "testing/testing.h"

namespace {

using kv3test::PeDll;
using kv3test::PeLayout;
using kv3test::PeMessage;

// A library with two languages (the second replacing some texts of the first),
// blocks with gaps, 8-bit and UTF-16 texts, and three keys.
PeDll sample_dll() {
    PeDll dll;
    // The third value is 0 for 8-bit texts and 1 for UTF-16. Consecutive ids share a block, so
    // this language has two, 1 to 3 and 100 to 103, and the tests that poke at fixed offsets
    // depend on that and on "Start" being the first text.
    dll.languages.push_back({
        {1, "Start", 0},
        {2, "Quit\r\n", 0},
        {3, "Loaded %1!d! of %2!d!", 0},
        {100, "Later block", 0},
        {101, kv3test::utf16le(u"Caf\u00e9 \u20ac5\r\n"), 1},
        {102, std::string("Cut\0hidden", 10), 0},
        {103, kv3test::utf16le(u"Wide") + std::string("\0\0", 2) + kv3test::utf16le(u"gone"), 1},
    });
    dll.languages.push_back({
        {2, "Leave", 0},
        {7, "Only in the second", 0},
    });
    // No text has id 55, so this key shows that keys are read without being checked against the
    // texts.
    dll.keys = {{"MENU_START", 1}, {"MENU_QUIT", 2}, {"NO_TEXT", 55}};
    return dll;
}

class MessageDll : public ::testing::Test {
protected:
    // Each call writes the same file anew. Given a seed name, it also saves the bytes as an input
    // for fuzz_text_table.
    bool read(const std::string& bytes, qloc::TextTable& table, const char* seed = nullptr) {
        const auto path = dir_ / "Korv3Msg.dll";
        kv3test::write_file(path, bytes);
        if (seed) kv3test::save_seed("fuzz_text_table", seed, bytes);
        return qloc::read_message_dll(path.string().c_str(), table);
    }
    kv3test::TempDir dir_;
};

TEST_F(MessageDll, ReadsTextsOfEveryLanguageAndTheKeys) {
    qloc::TextTable table;
    ASSERT_TRUE(read(kv3test::build_message_dll(sample_dll()).bytes, table, "sample.dll"));
    // Both kinds of text end at their first zero, so "hidden" and "gone" are not read.
    const std::map<std::int32_t, std::string> texts = {
        {1, "Start"},
        {2, "Leave"},  // the later language wins
        {3, "Loaded %1!d! of %2!d!"},
        {7, "Only in the second"},
        {100, "Later block"},
        {101, "Caf\xe9 ?5"},  // one byte a character, above 255 as "?", line end removed
        {102, "Cut"},
        {103, "Wide"},
    };
    EXPECT_EQ(table.texts, texts);
    const std::map<std::string, std::int32_t, std::less<>> ids = {
        {"MENU_START", 1}, {"MENU_QUIT", 2}, {"NO_TEXT", 55}};
    EXPECT_EQ(table.ids, ids);
}

TEST_F(MessageDll, KeyCodeWithoutACallIsWalkedInPlace) {
    PeDll dll = sample_dll();
    // Builds the key code without its helper call; the reader must still find the same three keys.
    dll.call_helper = false;
    qloc::TextTable table;
    ASSERT_TRUE(read(kv3test::build_message_dll(dll).bytes, table, "no-call.dll"));
    EXPECT_EQ(table.ids.size(), 3u);
    EXPECT_EQ(table.ids.at("MENU_QUIT"), 2);
}

TEST_F(MessageDll, WithoutTheKeyExportAllTextsAndNoKeys) {
    PeDll dll = sample_dll();
    dll.export_getid = false;
    qloc::TextTable table;
    ASSERT_TRUE(read(kv3test::build_message_dll(dll).bytes, table, "no-export.dll"));
    // Seven ids from the first language and id 7 from the second; id 2 is in both and counts once.
    // The read succeeds because texts were found, keys or not.
    EXPECT_EQ(table.texts.size(), 8u);
    EXPECT_TRUE(table.ids.empty());
}

TEST_F(MessageDll, NoTextsIsFailureWithTheTableEmptied) {
    PeDll dll;
    dll.keys = {{"K", 1}};
    qloc::TextTable table;
    // An old text shows that this failure empties the texts, whereas a bad header leaves them
    // alone. A caller cannot tell the two apart by the false result.
    table.texts[9] = "old";
    EXPECT_FALSE(read(kv3test::build_message_dll(dll).bytes, table));
    EXPECT_TRUE(table.texts.empty());
    EXPECT_EQ(table.ids.size(), 1u);  // the keys are still read
}

TEST_F(MessageDll, BadHeadersFailAndLeaveTheTableUntouched) {
    const PeLayout good = kv3test::build_message_dll(sample_dll());
    const std::uint32_t pe = good.pe_offset;
    struct Case {
        const char* name;
        std::string bytes;
    };
    // Works on a copy, so that each case has just one damaged field.
    auto poke32 = [&](std::size_t at, std::uint32_t v) {
        std::string b = good.bytes;
        kv3test::poke_u32(b, at, v);
        return b;
    };
    auto poke16 = [&](std::size_t at, std::uint32_t v) {
        std::string b = good.bytes;
        kv3test::poke_u16(b, at, v);
        return b;
    };
    // Some cases stop one byte short of a limit: 63 bytes for the 64-byte DOS header, 23 bytes
    // left where the PE signature and file header need 24, and 79 bytes of section table where the
    // second 40-byte entry ends at 80.
    const std::vector<Case> cases = {
        {"empty", ""},
        {"63 bytes", good.bytes.substr(0, 63)},
        {"no MZ", poke16(0, 0x5A4E)},
        {"PE header past the end", poke32(0x3C, static_cast<std::uint32_t>(good.bytes.size() - 23))},
        {"PE header offset huge", poke32(0x3C, 0xFFFFFFF0u)},
        {"no PE signature", poke32(pe, 0x00004550u | 0x01000000u)},
        {"64-bit optional header", poke16(pe + 24, 0x20B)},
        {"section table past the end", poke16(pe + 6, 0xFFFF)},
        {"section table moved past the end", poke16(pe + 20, 0xFFF0)},
        {"cut inside the section table", good.bytes.substr(0, good.section_table_offset + 79)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qloc::TextTable table;
        // One old text and one old key let the sizes below show both that nothing was added and
        // that nothing was cleared.
        table.texts[9] = "old";
        table.ids["OLD"] = 9;
        EXPECT_FALSE(read(c.bytes, table));
        EXPECT_EQ(table.texts.size(), 1u);
        EXPECT_EQ(table.ids.size(), 1u);
    }
    qloc::TextTable table;
    EXPECT_FALSE(qloc::read_message_dll((dir_ / "missing.dll").string().c_str(), table));
    EXPECT_FALSE(qloc::read_message_dll(nullptr, table));
}

TEST_F(MessageDll, EveryCutOfTheFileIsReadSafely) {
    const std::string bytes = kv3test::build_message_dll(sample_dll()).bytes;
    qloc::TextTable whole;
    ASSERT_TRUE(read(bytes, whole));
    // Tries every third length, starting with the empty file.
    for (std::size_t size = 0; size < bytes.size(); size += 3) {
        qloc::TextTable table;
        // The result is ignored, since a cut file may still give some texts; what matters is what
        // lands in the table.
        read(bytes.substr(0, size), table);
        // A cut file never yields ids or keys the whole file does not hold.
        for (const auto& [id, text] : table.texts) {
            // Only ids are compared: a cut that loses the second language would leave "Quit" under
            // id 2, where the whole file gives "Leave".
            EXPECT_TRUE(whole.texts.count(id)) << size;
        }
        for (const auto& [key, id] : table.ids) {
            // at() throws for a key the whole file lacks, which fails the test as well.
            EXPECT_EQ(whole.ids.at(key), id) << size;
        }
    }
}

TEST_F(MessageDll, BrokenLaterPartsKeepWhatWasRead) {
    const PeLayout good = kv3test::build_message_dll(sample_dll());
    const std::uint32_t first_language = good.block_offsets[0];
    // The first language's blocks: {1..3}, {100..103}; its entries start after 2 block headers.
    const std::uint32_t first_entry = first_language + 4 + 2 * 12;
    struct Case {
        const char* name;
        std::size_t at;
        std::uint32_t value;
        // True writes value as 32 bits, false as 16, to match the size of the field at that
        // offset.
        bool wide;
        std::vector<std::int32_t> ids;  // the texts then read
        std::size_t keys;
        bool at_least = false;  // garbage read as blocks may add texts
    };
    // Section table entries are 40 bytes long; the raw data size stands 16 bytes into each.
    const std::uint32_t section2 = good.section_table_offset + 40;
    // The entry of "Start" takes 12 bytes: 4 of header, 6 of text with its zero, and 2 of padding.
    // So first_entry + 12 is the length of id 2's entry. Spoiling it ends the block after id 1: id
    // 3 is lost, but id 2 still comes from the second language. With the huge id range, the first
    // block goes on past id 3 and reads the second block's four entries as ids 4 to 7, and id 7 is
    // then replaced by the second language.
    const std::vector<Case> cases = {
        {"entry length below 4 ends its block", first_entry + 12, 3, false, {1, 2, 7, 100, 101, 102, 103}, 3},
        {"entry past the end ends its block",
         first_entry + 12,
         0xFFFC,
         false,
         {1, 2, 7, 100, 101, 102, 103},
         3},
        {"huge block count", first_language, 0xFFFFFFFFu, true, {1, 2, 3, 7, 100, 101, 102, 103}, 3, true},
        // The first block runs on into the second block's entries.
        {"huge id range",
         first_language + 4 + 4,
         0xFFFFFFFFu,
         true,
         {1, 2, 3, 4, 5, 6, 7, 100, 101, 102, 103},
         3},
        {"key table over 1 MiB",
         good.helper_offset + 19,
         0xF0000000u,
         true,
         {1, 2, 3, 7, 100, 101, 102, 103},
         0},
        {"key table end before start",
         good.helper_offset + 19,
         0x10000000u,
         true,
         {1, 2, 3, 7, 100, 101, 102, 103},
         0},
        {"key address that maps nowhere",
         good.key_table_offset,
         0x0FFFFFFFu,
         true,
         {1, 2, 3, 7, 100, 101, 102, 103},
         2},
        {"data section cut before the resources", section2 + 16, 0x10, true, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = good.bytes;
        if (c.wide)
            kv3test::poke_u32(bytes, c.at, c.value);
        else
            kv3test::poke_u16(bytes, c.at, c.value);
        qloc::TextTable table;
        // The read succeeds exactly when some text is expected; lost keys alone do not make it
        // fail.
        EXPECT_EQ(read(bytes, table), !c.ids.empty());
        std::vector<std::int32_t> ids;
        // The map gives its ids in ascending order, so the lists in the cases have to be sorted
        // too.
        for (const auto& [id, text] : table.texts) ids.push_back(id);
        if (c.at_least) {
            for (std::int32_t id : c.ids) EXPECT_TRUE(table.texts.count(id)) << id;
            EXPECT_EQ(table.texts.at(2), "Leave");
        } else {
            EXPECT_EQ(ids, c.ids);
        }
        EXPECT_EQ(table.ids.size(), c.keys);
    }
}

TEST_F(MessageDll, BlocksSharingTheirEntriesAreEachWalked) {
    // Every block of the first language claims every id from 0 and starts at the
    // same entry: each walks the entries until one cannot be an entry.
    PeDll dll = sample_dll();
    // Steps of 2 leave gaps between the ids, so each of the 200 texts gets a block of its own.
    for (int i = 0; i < 200; ++i)
        dll.languages[0].push_back({static_cast<std::uint32_t>(1000 + 2 * i), "x", 0});
    PeLayout layout = kv3test::build_message_dll(dll);
    const std::uint32_t blocks = layout.block_offsets[0];
    // Takes only the low byte of the count, which is enough for the 2 + 200 = 202 blocks here but
    // would not be for more than 255.
    const std::uint32_t count = static_cast<std::uint8_t>(layout.bytes[blocks]);
    for (std::uint32_t b = 0; b < count; ++b) {
        kv3test::poke_u32(layout.bytes, blocks + 4 + 12 * b, 0);
        kv3test::poke_u32(layout.bytes, blocks + 4 + 12 * b + 4, 0xFFFFFFFFu);
        // The entries start right after the 4-byte count and the 12-byte block headers, so this
        // offset sends each block to the entry of "Start".
        kv3test::poke_u32(layout.bytes, blocks + 4 + 12 * b + 8, 4 + 12 * count);
    }
    qloc::TextTable table;
    EXPECT_TRUE(read(layout.bytes, table, "repeated.dll"));
    EXPECT_EQ(table.texts.at(0), "Start");
    EXPECT_EQ(table.texts.at(1), "Quit");
    EXPECT_EQ(table.texts.at(2), "Leave");  // the second language still wins
    EXPECT_EQ(table.texts.at(206), "x");
    // The first language has 7 + 200 = 207 entries, numbered 0 to 206. The second language
    // replaces ids 2 and 7 and adds none.
    EXPECT_EQ(table.texts.size(), 207u);
}

// ---- The installed table, the callbacks and the formatters.

class InstalledTable : public ::testing::Test {
protected:
    void SetUp() override {
        table_.texts = {
            {1, "Start"},
            {3, "Loaded %1!d! of %2!d!"},
            {10, "%1 and %2, not %3; 100%% sure; %0"},
            {11, "%1-%1-%1!x!"},
            {12, "a%1!s!b%1c"},
            {13, "%1!ab!"},
            {14, "%1,%2,%3,%4,%5"},
            {15, "[%1!d]"},
            {16, "%1!"},
            {17, "no places"},
        };
        table_.ids = {{"MENU_START", 1}, {"NO_TEXT", 55}};
        // The table is used in place, not copied, which is why set() can change a text without
        // installing again.
        qloc::install_table(&table_);
    }
    // Runs before table_ is destroyed, so the callbacks are not left with a pointer to it.
    void TearDown() override { qloc::install_table(nullptr); }

    void set(std::int32_t id, std::string text) { table_.texts[id] = std::move(text); }

    qloc::TextTable table_;
};

TEST(TextCallbacks, EmptyUntilInstalledAndClearedByNone) {
    // The installed table is shared by the whole process, so the test sets its own starting point.
    qloc::install_table(nullptr);
    EXPECT_EQ(qloc::callbacks().key_to_id, nullptr);
    EXPECT_EQ(qloc::callbacks().id_to_text, nullptr);
    const char* key = "MENU_START";
    EXPECT_EQ(qloc::key_to_id(key), 0);
    // Compares addresses, not text: without a table the caller gets back the very pointer it
    // passed in.
    EXPECT_EQ(qloc::translate(key), key);
    EXPECT_EQ(qloc::translate(nullptr), nullptr);
    std::string out = "stale";
    qloc::format_text(out, 1, "x");
    EXPECT_EQ(out, "");

    qloc::TextTable table;
    table.texts[1] = "Start";
    table.ids["MENU_START"] = 1;
    qloc::install_table(&table);
    EXPECT_NE(qloc::callbacks().key_to_id, nullptr);
    EXPECT_STREQ(qloc::translate(key), "Start");
    // Has to happen before the local table goes out of scope.
    qloc::install_table(nullptr);
    EXPECT_EQ(qloc::callbacks().id_to_text, nullptr);
    EXPECT_EQ(qloc::translate(key), key);
}

TEST_F(InstalledTable, TranslateAndKeyToId) {
    EXPECT_EQ(qloc::key_to_id("MENU_START"), 1);
    EXPECT_EQ(qloc::key_to_id("menu_start"), 0);  // byte for byte
    EXPECT_EQ(qloc::key_to_id(nullptr), 0);
    EXPECT_STREQ(qloc::translate("MENU_START"), "Start");
    const char* unknown = "UNKNOWN";
    EXPECT_EQ(qloc::translate(unknown), unknown);    // no id: the key itself
    EXPECT_EQ(qloc::translate("NO_TEXT"), nullptr);  // an id without a text: null
    EXPECT_EQ(qloc::callbacks().id_to_text(99), nullptr);
}

TEST_F(InstalledTable, RingOf16BuffersAndTextsCutTo511) {
    const char* first = qloc::callbacks().id_to_text(1);
    std::vector<const char*> seen{first};
    for (int i = 0; i < 15; ++i) seen.push_back(qloc::callbacks().id_to_text(17));
    for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_NE(seen[i], first);
    EXPECT_STREQ(first, "Start");  // still valid after 15 more fetches
    // The first fetch and the 15 in the loop use up the ring, so this one overwrites the first
    // buffer. A caller that needs a text for longer than 15 further fetches has to copy it.
    const char* seventeenth = qloc::callbacks().id_to_text(17);
    EXPECT_EQ(seventeenth, first);
    EXPECT_STREQ(first, "no places");

    set(20, std::string(600, 'x'));
    // Together with its closing zero, a text of 511 characters fills 512 bytes; the next case
    // shows that exactly 511 is not cut.
    EXPECT_EQ(std::string(qloc::callbacks().id_to_text(20)), std::string(511, 'x'));
    set(20, std::string(511, 'y'));
    EXPECT_EQ(std::string(qloc::callbacks().id_to_text(20)), std::string(511, 'y'));
}

TEST_F(InstalledTable, FormatTextReplacesTheFirstPercentOne) {
    struct Case {
        std::int32_t id;
        const char* argument;
        const char* expected;
    };
    // The five-character form is "%1", "!", one character and "!", and it is replaced whole. A
    // null argument counts as empty text, which leaves two spaces in "Loaded  of".
    const Case cases[] = {
        {11, "A", "A-%1-%1!x!"},  // only the first
        {12, "A", "aAb%1c"},      // with its five-character form
        {13, "A", "A!ab!"},       // "!ab!" is not a five-character form
        {3, nullptr, "Loaded  of %2!d!"},
        {17, "A", "no places"},
        {99, "A", ""},
    };
    for (const Case& c : cases) {
        std::string out = "stale";
        qloc::format_text(out, c.id, c.argument);
        EXPECT_EQ(out, c.expected) << c.id;
    }
}

TEST_F(InstalledTable, TextFillsOnlyTheGivenArguments) {
    struct Case {
        std::int32_t id;
        std::vector<const char*> arguments;
        const char* expected;
    };
    // Unlike format_text(), this fills each occurrence of a number, as "A-A-A" shows. A null
    // argument gives empty text, while a number beyond the arguments given leaves its placeholder
    // standing, so an empty list changes nothing.
    const std::vector<Case> cases = {
        {10, {"A", "B"}, "A and B, not %3; 100%% sure; %0"},
        {10, {"A", nullptr}, "A and , not %3; 100%% sure; %0"},
        {10, {}, "%1 and %2, not %3; 100%% sure; %0"},
        {11, {"A"}, "A-A-A"},
        {3, {"7", "9"}, "Loaded 7 of 9"},
        {15, {"A"}, "[A!d]"},  // no second "!": only the digit goes
        {16, {"A"}, "A!"},
        {99, {"A"}, ""},
    };
    for (const Case& c : cases) {
        std::string out = "stale";
        qloc::text(out, c.id, c.arguments);
        EXPECT_EQ(out, c.expected) << c.id;
    }
}

TEST_F(InstalledTable, FormatTextVFormatsTheValuesGiven) {
    std::string out;
    qloc::format_text_v(out, 3, 3, 5);
    EXPECT_EQ(out, "Loaded 3 of 5");

    struct Case {
        const char* text;
        std::vector<qloc::TextArg> values;
        const char* expected;
    };
    const std::string owned = "own";
    // Numbers are cut to the size the format names: 70000 as "hd" is 70000 - 65536 = 4464, and -1
    // as "lu" is the 32-bit 4294967295. A plain "%1" takes text, and takes a number only if its
    // first occurrence gave a format. In "%1!%2!d!" the part "%1!%2!" goes as one placeholder,
    // which leaves "a" followed by "d!".
    const std::vector<Case> cases = {
        {"%1!-5d!|%2!08X!|%3!x!|%4!lu!", {3, 255, -1, -1}, "3    |000000FF|ffffffff|4294967295"},
        {"%1!+.3i!|%2!#x!|%3!hd!", {7, 26, 70000}, "+007|0x1a|4464"},
        {"%1 %2!s! %3!ls!", {"a", nullptr, owned}, "a  own"},
        {"%1!d! then %1 then %1!s!", {4}, "4 then 4 then 4"},     // the first occurrence's format
        {"[%1!99d!]", {1}, "[                               ]"},  // into 32 bytes: 31 characters
        {"%2!d! %1!s!", {"x", 2}, "2 x"},
        {"%1%2", {"a", "b"}, "ab"},
        // Placeholders that do not match the values given stay as they stand.
        {"%1!d! %2!d! %3", {3}, "3 %2!d! %3"},
        {"%1!d!", {"text"}, "%1!d!"},
        {"%1!s! %2 %3!c!", {1, 2, 3}, "%1!s! %2 %3!c!"},
        {"%1!n! %2!*d! %3!100d! %4!lld! %5!I64d! %6!d%s!",
         {1, 2, 3, 4, 5, 6},
         "%1!n! %2!*d! %3!100d! %4!lld! %5!I64d! %6!d%s!"},
        {"%1!%2!d!", {"a", 2}, "ad!"},
        {"%1!d", {1}, "%1!d"},
        {"%1!d", {"t"}, "t!d"},
        {"%9 %0 %%1", {}, "%9 %0 %%1"},
    };
    for (const Case& c : cases) {
        set(30, c.text);
        out = "stale";
        // Passes the values as a span, since their number differs from case to case.
        qloc::format_text_v(out, 30, std::span<const qloc::TextArg>(c.values));
        EXPECT_EQ(out, c.expected) << c.text;
    }
    qloc::format_text_v(out, 99, 1);
    EXPECT_EQ(out, "");
}

TEST_F(InstalledTable, FillPlaceholdersWithUpToFourNumbers) {
    std::string out;
    const std::array<std::int32_t, 2> two{7, -2};
    // Numbers 3 and 4 were not given and become empty, while %5 is beyond the four that are
    // handled.
    qloc::fill_placeholders(out, 14, two);
    EXPECT_EQ(out, "7,-2,,,%5");
    // The fifth number is ignored and %5 stays. 2147483647 is the largest 32-bit signed value and
    // has to come out whole.
    const std::array<std::int32_t, 5> five{1, 2, 3, 2147483647, 5};
    qloc::fill_placeholders(out, 14, five);
    EXPECT_EQ(out, "1,2,3,2147483647,%5");
}

}  // namespace
