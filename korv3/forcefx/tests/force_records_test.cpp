/*
 * Checks ifr_read_records and ifr_write_records against files built by hand. Small writers put
 * together headers, effects and deliberately wrong lengths as byte strings, so the codec isn't
 * tested only against itself. An effect is a length in four little-endian bytes, a name, a
 * category, five flag bytes and then key and value pairs, with the strings ended by a zero. The
 * tests go from exact bytes through round trips to damaged input and a file cut at each position.
 * Many of the inputs are also handed to save_seed.
 */
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "korv3/forcefx/force_records.h"
#include "testing/testing.h"

namespace {

using namespace std::string_literals;
using korv3::IfrEffect;
using Flags = std::array<std::uint8_t, 5>;
using Params = std::vector<std::pair<std::string, std::string>>;

constexpr Flags kPeriodicFlags = {0x00, 0x2e, 0x00, 0x00, 0x00};

// Shifts instead of copying memory, so the result is little-endian on any host: 0x13f becomes 3f
// 01 00 00.
std::string le32(std::uint32_t v) {
    std::string s;
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xffu));
    return s;
}

// Test-only writers, independent of the codec: a header with any count, and an
// effect with its own length or any length put in front of its body.
std::string header(std::uint32_t count) {
    return "ifpr"s + le32(count);
}
// The length counts its own four bytes: a body of 9 bytes gets length 13.
std::string effect(const std::string& body) {
    return le32(static_cast<std::uint32_t>(4 + body.size())) + body;
}
// The length is written as given, which lets a case claim fewer or more bytes than really follow.
std::string effect_len(std::uint32_t length, const std::string& body) {
    return le32(length) + body;
}

std::vector<std::uint8_t> to_bytes(const std::string& s) {
    return std::vector<std::uint8_t>(s.begin(), s.end());
}

bool read(const std::string& s, std::vector<IfrEffect>& out) {
    // These bytes live only until the return, so what the reader leaves in out can't point into
    // them.
    const auto b = to_bytes(s);
    return korv3::ifr_read_records(std::span<const std::uint8_t>(b), out);
}

std::string hex(const std::string& s) {
    static const char* digits = "0123456789abcdef";
    std::string h;
    // The unsigned type matters: as a signed char, 0xe9 would be negative and c >> 4 would index
    // before the digits.
    for (unsigned char c : s) {
        h += digits[c >> 4];
        h += digits[c & 15];
        h += ' ';
    }
    return h;
}

// A readable form of effects for failure messages.
std::string show(const std::vector<IfrEffect>& effects) {
    std::string s;
    for (const IfrEffect& e : effects) {
        s += "{" + e.name + "|" + e.category + "|" + hex(std::string(e.flags.begin(), e.flags.end()));
        for (const auto& [k, v] : e.parameters) s += k + "=" + v + ";";
        s += "}";
    }
    return s;
}

const IfrEffect kRumble{"Rumble", "Periodic", kPeriodicFlags, {{"Magnitude", "10000"}, {"Period", "250"}}};

// ---- The byte layout: effects and the exact file they make, byte for byte.

struct LayoutCase {
    const char* name;
    std::vector<IfrEffect> effects;
    std::string file;
};

// The s suffix keeps embedded zeros, which a plain literal would lose on conversion to
// std::string. Literals are split where a digit follows a zero, since "Period\0250" would be read
// as the octal escape \025 and a 0. The empty effect has length 4 + 1 + 1 + 5 = 11, or 0x0b.
std::vector<LayoutCase> layout_cases() {
    return {
        {"no_effects", {}, "ifpr"s + "\x00\x00\x00\x00"s},
        {"empty_effect",
         {IfrEffect{}},
         "ifpr"s + "\x01\x00\x00\x00"s + "\x0b\x00\x00\x00"s + "\x00"s + "\x00"s + "\x00\x00\x00\x00\x00"s},
        {"periodic",
         {kRumble},
         "ifpr"s + "\x01\x00\x00\x00"s + "\x34\x00\x00\x00"s + "Rumble\0"s + "Periodic\0"s +
             "\x00\x2e\x00\x00\x00"s + "Magnitude\0"s + "10000\0"s + "Period\0"s + "250\0"s},
        {"two_effects_empty_pair_and_high_bytes",
         {IfrEffect{"\xe9t\xe9"s, "Constant", {1, 2, 3, 4, 0xff}, {{"", ""}}},
          IfrEffect{"B", "", {}, {{"k", ""}, {"", "v"}}}},
         "ifpr"s + "\x02\x00\x00\x00"s +
             // 4 + 4 + 9 + 5 + 2 = 24
             "\x18\x00\x00\x00"s + "\xe9t\xe9\0"s + "Constant\0"s + "\x01\x02\x03\x04\xff"s + "\0\0"s +
             // 4 + 2 + 1 + 5 + 3 + 3 = 18
             "\x12\x00\x00\x00"s + "B\0"s + "\0"s + "\0\0\0\0\0"s + "k\0\0"s + "\0v\0"s},
    };
}

TEST(IfrLayout, WritesTheExactBytes) {
    for (const LayoutCase& c : layout_cases()) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint8_t> written = korv3::ifr_write_records(c.effects);
        EXPECT_EQ(hex(kv3test::bytes(written)), hex(c.file));
        kv3test::save_seed("fuzz_force_records", std::string("layout_") + c.name, c.file);
    }
}

TEST(IfrLayout, ReadsTheExactBytes) {
    for (const LayoutCase& c : layout_cases()) {
        SCOPED_TRACE(c.name);
        std::vector<IfrEffect> got;
        // The reader's result tells whether at least one effect was read, so even the well-formed
        // file with no effects gives false.
        EXPECT_EQ(read(c.file, got), !c.effects.empty());
        EXPECT_EQ(show(got), show(c.effects));
        EXPECT_EQ(got, c.effects);
    }
}

TEST(IfrLayout, LengthOver255UsesTheHigherBytes) {
    const IfrEffect e{std::string(300, 'n'), "Periodic", kPeriodicFlags, {}};
    const std::string file = kv3test::bytes(korv3::ifr_write_records({e}));
    // 4 + 301 + 9 + 5 = 319 = 0x013f
    ASSERT_GE(file.size(), 12u);
    // The length field sits right after the eight header bytes. The size is asserted first because
    // substr throws when its start lies past the end.
    EXPECT_EQ(hex(file.substr(8, 4)), hex("\x3f\x01\x00\x00"s));
    EXPECT_EQ(file.size(), 8u + 319u);
}

// ---- Round trip: written effects read back the same and write the same bytes.

TEST(IfrRoundTrip, WriteReadCompare) {
    std::string every_byte;
    // Starts at 1 because a zero byte would end the string in the file.
    for (int c = 1; c < 256; ++c) every_byte.push_back(static_cast<char>(c));
    Params many;
    for (int i = 0; i < 40; ++i) many.emplace_back("Key" + std::to_string(i), std::to_string(i * 37 - 500));

    // The long name in the last set pushes the length into a third byte: 4 + 70001 + 9 + 5 + 5 +
    // 1001 = 71025, or 0x11571.
    const std::vector<std::vector<IfrEffect>> sets = {
        {kRumble},
        {IfrEffect{}},
        {IfrEffect{every_byte, every_byte, {0xff, 0, 0x80, 0x7f, 1}, {{every_byte, every_byte}}}},
        {kRumble, IfrEffect{"Spring", "Condition", {9, 8, 7, 6, 5}, many}, IfrEffect{"", "", {}, {{"", ""}}}},
        {IfrEffect{std::string(70000, 'x'), "Periodic", kPeriodicFlags, {{"Gain", std::string(1000, '9')}}}},
    };
    int n = 0;
    for (const auto& effects : sets) {
        // The increment happens here, so the set traced as 0 is saved as round_1.
        SCOPED_TRACE(n++);
        const std::vector<std::uint8_t> first = korv3::ifr_write_records(effects);
        std::vector<IfrEffect> got;
        ASSERT_TRUE(korv3::ifr_read_records(first, got));
        EXPECT_EQ(got, effects);
        EXPECT_EQ(korv3::ifr_write_records(got), first);
        if (first.size() < 4096)
            kv3test::save_seed("fuzz_force_records", "round_" + std::to_string(n), kv3test::bytes(first));
    }
}

// ---- Damaged, foreign and truncated files.

struct ReadCase {
    const char* name;
    std::string file;
    bool ok;
    std::vector<IfrEffect> effects;
};

std::vector<ReadCase> read_cases() {
    const std::string good = effect("Rumble\0"s + "Periodic\0"s + "\x00\x2e\x00\x00\x00"s + "Magnitude\0"s +
                                    "10000\0"s + "Period\0"s + "250\0"s);
    // Thirteen bytes in all. Placed after a damaged effect it shows whether reading went on, and
    // placed after a complete one it shows where reading resumed.
    const std::string small = effect("S\0C\0"s + "\x01\x02\x03\x04\x05"s);
    const IfrEffect small_e{"S", "C", {1, 2, 3, 4, 5}, {}};
    const std::string base = "n\0c\0"s + "\x0a\x0b\x0c\x0d\x0e"s;
    const Flags base_flags = {0x0a, 0x0b, 0x0c, 0x0d, 0x0e};
    // The header's count neither limits nor extends the reading. A length below 8 or past the end
    // of the file stops it, and what came before is kept. Inside an effect the fields are bounded
    // by its length: missing flag bytes read as 0, a key without its zero is dropped, but a value
    // without one is kept. In length_one_past_end 12 bytes are present and the length says 13.
    return {
        {"empty", "", false, {}},
        {"seven_bytes", "ifpr\x01\x00\x00"s, false, {}},
        {"header_only", header(1), false, {}},
        {"header_and_three_bytes", header(1) + "\x20\x00\x00"s, false, {}},
        {"foreign_magic", "IFPR"s + le32(1) + good, false, {}},
        {"magic_off_by_one_byte", "ifps"s + le32(1) + good, false, {}},
        {"one_effect", header(1) + good, true, {kRumble}},
        {"count_zero_disagrees", header(0) + good + small, true, {kRumble, small_e}},
        {"count_large_disagrees", header(99) + good, true, {kRumble}},
        {"count_max", header(0xffffffffu) + small, true, {small_e}},
        {"length_7_stops", header(3) + good + effect_len(7, "abc"s) + small, true, {kRumble}},
        {"length_7_first", header(1) + effect_len(7, "abcdefgh") + small, false, {}},
        {"length_0_stops", header(2) + small + le32(0) + small, true, {small_e}},
        {"length_past_end_stops", header(2) + small + effect_len(100, "abcdefgh"), true, {small_e}},
        {"length_one_past_end",
         header(2) + small + effect_len(13, "S\0C\0"s + "\x01\x02\x03\x04"s),
         true,
         {small_e}},
        {"length_max_stops", header(2) + small + effect_len(0xffffffffu, "abcdefgh"), true, {small_e}},
        {"trailing_three_bytes_ignored", header(1) + small + "\x09\x00\x00"s, true, {small_e}},
        {"length_8_all_zero", header(1) + effect("\0\0\0\0"s), true, {IfrEffect{}}},
        {"name_without_zero", header(1) + effect("abcdefg"), true, {IfrEffect{"abcdefg", "", {}, {}}}},
        {"name_bounded_by_its_effect",
         header(2) + effect("abcd") + small,
         true,
         {IfrEffect{"abcd", "", {}, {}}, small_e}},
        {"category_without_zero", header(1) + effect("n\0Peri"s), true, {IfrEffect{"n", "Peri", {}, {}}}},
        {"flags_cut_after_two",
         header(1) + effect("n\0c\0"s + "\x0a\x0b"s),
         true,
         {IfrEffect{"n", "c", {0x0a, 0x0b, 0, 0, 0}, {}}}},
        {"no_parameters", header(1) + effect(base), true, {IfrEffect{"n", "c", base_flags, {}}}},
        {"key_without_zero_dropped",
         header(1) + effect(base + "k1\0v1\0k2"s),
         true,
         {IfrEffect{"n", "c", base_flags, {{"k1", "v1"}}}}},
        {"value_without_zero_taken_whole",
         header(1) + effect(base + "k1\0v1\0k2\0val"s),
         true,
         {IfrEffect{"n", "c", base_flags, {{"k1", "v1"}, {"k2", "val"}}}}},
        {"key_at_effect_end_gets_empty_value",
         header(1) + effect(base + "k1\0"s),
         true,
         {IfrEffect{"n", "c", base_flags, {{"k1", ""}}}}},
        {"empty_key_and_value",
         header(1) + effect(base + "\0\0"s),
         true,
         {IfrEffect{"n", "c", base_flags, {{"", ""}}}}},
        {"parameters_bounded_by_their_effect",
         header(2) + effect(base + "k\0v"s) + small,
         true,
         {IfrEffect{"n", "c", base_flags, {{"k", "v"}}}, small_e}},
    };
}

TEST(IfrRead, DamagedAndForeignFiles) {
    for (const ReadCase& c : read_cases()) {
        SCOPED_TRACE(c.name);
        std::vector<IfrEffect> got;
        EXPECT_EQ(read(c.file, got), c.ok);
        EXPECT_EQ(show(got), show(c.effects));
        EXPECT_EQ(got, c.effects);
        kv3test::save_seed("fuzz_force_records", std::string("read_") + c.name, c.file);
    }
}

TEST(IfrRead, EmptiesTheOutSequenceFirst) {
    for (const std::string& file :
         {""s, "ifpr"s + le32(1), header(1) + effect("S\0C\0"s + "\x01\x02\x03\x04\x05"s)}) {
        // Starts with stale effects, so a reader that appends, or that gives up early without
        // clearing, is caught. The three files cover no header, a header alone and one good
        // effect.
        std::vector<IfrEffect> got = {kRumble, kRumble};
        read(file, got);
        EXPECT_LE(got.size(), 1u) << hex(file);
        for (const IfrEffect& e : got) EXPECT_NE(e, kRumble);
    }
}

// Every cut of a good file keeps exactly the effects that end inside it.
TEST(IfrRead, EveryTruncation) {
    const std::vector<IfrEffect> effects = {kRumble,
                                            IfrEffect{"Spring", "Condition", {1, 2, 3, 4, 5}, {{"a", "1"}}},
                                            IfrEffect{"Last", "Periodic", kPeriodicFlags, {}}};
    const std::string file = kv3test::bytes(korv3::ifr_write_records(effects));
    std::vector<std::size_t> ends;
    std::size_t pos = 8;
    for (const IfrEffect& e : effects) {
        // A file of one effect is the 8 header bytes plus that effect, so subtracting 8 leaves its
        // length. Lengths 52, 30 and 23 give ends at 60, 90 and 113.
        pos += kv3test::bytes(korv3::ifr_write_records({e})).size() - 8;
        ends.push_back(pos);
    }
    // With wrong ends the cuts below would be judged wrongly, so the test stops here.
    ASSERT_EQ(ends.back(), file.size());
    // The bound includes the full size, so the uncut file is tested too.
    for (std::size_t cut = 0; cut <= file.size(); ++cut) {
        SCOPED_TRACE(cut);
        std::vector<IfrEffect> expected;
        for (std::size_t i = 0; i < effects.size(); ++i) {
            // A cut of 89 keeps one effect, a cut of 90 keeps two.
            if (ends[i] <= cut) expected.push_back(effects[i]);
        }
        std::vector<IfrEffect> got;
        EXPECT_EQ(read(file.substr(0, cut), got), !expected.empty());
        EXPECT_EQ(got, expected);
    }
}

}  // namespace
