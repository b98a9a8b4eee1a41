/*
 * Tests the conversion between UTF-8 and the Windows-1252 code page in both directions, with
 * tables of single cases and a round trip over all 256 bytes. Going to the code page can fail, and
 * the tables fix what is left in the output then; the way back has a character for every byte.
 */
#include "draxel/qutil/cp1252.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct ToCp1252Case {
    const char* name;
    // A std::string rather than a C string, because some rows hold a zero byte in the middle of
    // the data.
    std::string utf8;
    bool ok;
    std::string out;  // also what is left in the output after a refusal
};

TEST(Utf8ToCp1252, Table) {
    // The decoder is deliberately described as lenient. For "\xC3\x29" the low six bits of the
    // second byte are used unchecked: 3 * 64 + 41 = 233, which is E9. Over-long forms work the
    // same way, so C1 81 gives 64 + 1, an A. A refusal keeps what was converted before the bad
    // character.
    const ToCp1252Case cases[] = {
        {"ascii", "Bob.kv3", true, "Bob.kv3"},
        {"e acute", "\xC3\xA9", true, "\xE9"},
        {"euro", "\xE2\x82\xAC", true, "\x80"},
        {"undefined byte 81 as C1 control", "\xC2\x81", true, "\x81"},
        {"undefined bytes 8D 8F 90 9D", "\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D", true, "\x8D\x8F\x90\x9D"},
        {"U+0080 has no byte", "\xC2\x80", false, ""},
        {"U+009F has no byte (9F is Y diaeresis)", "x\xC2\x9F", false, "x"},
        {"Y diaeresis", "\xC5\xB8", true, "\x9F"},
        {"trade mark and single quotes", "\xE2\x84\xA2\xE2\x80\x98\xE2\x80\x99", true, "\x99\x91\x92"},
        {"nbsp and y diaeresis", "\xC2\xA0\xC3\xBF", true, "\xA0\xFF"},
        {"over-long A", "\xC1\x81", true, "A"},
        {"over-long zero", std::string("\xC0\x80", 2), true, std::string(1, '\0')},
        {"three-byte over-long e acute", "\xE0\x83\xA9", true, "\xE9"},
        {"continuation bits not checked", "\xC3\x29", true, "\xE9"},
        {"four-byte sequence", "ok\xF0\x9F\x98\x80", false, "ok"},
        {"lone lead byte at the end", "ab\xC3", false, "ab"},
        {"three-byte cut after one", "a\xE2\x82", false, "a"},
        {"three-byte cut at once", "a\xE2", false, "a"},
        {"stray continuation byte", "a\xA9z", false, "a"},
        {"lead byte F8", "\xF8\x80\x80\x80\x80", false, ""},
        {"character outside the code page", "a\xE4\xB8\x80", false, "a"},
        {"greek alpha", "\xCE\xB1", false, ""},
        {"empty", "", true, ""},
    };
    for (const auto& c : cases) {
        // Old content must be replaced even when the input is empty or refused at its first
        // character.
        std::string out = "stale";
        EXPECT_EQ(korv3::utf8_to_cp1252(c.utf8, out), c.ok) << c.name;
        EXPECT_EQ(out, c.out) << c.name;
    }
}

TEST(Cp1252ToUtf8, Table) {
    // The five bytes that the code page leaves undefined become the control characters of the same
    // number, which is what makes the reverse trip possible.
    const struct {
        std::string cp1252;
        std::string utf8;
    } cases[] = {
        {"plain", "plain"},
        {"\x80", "\xE2\x82\xAC"},
        {"\x81\x8D\x8F\x90\x9D", "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},
        {"\x83", "\xC6\x92"},
        {"\x9F", "\xC5\xB8"},
        {"\xA0", "\xC2\xA0"},
        {"\xE9t\xE9", "\xC3\xA9t\xC3\xA9"},
        {"\xFF", "\xC3\xBF"},
        {std::string(1, '\0'), std::string(1, '\0')},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(korv3::cp1252_to_utf8(c.cp1252), c.utf8);
}

// Every byte survives the way to UTF-8 and back, so game texts and relative
// paths read back exactly as the old game wrote them.
TEST(Cp1252, EveryByteRoundTrips) {
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    const std::string utf8 = korv3::cp1252_to_utf8(all);
    std::string back;
    // Stops here on a refusal, since back would then hold only the part before the refused
    // character.
    ASSERT_TRUE(korv3::utf8_to_cp1252(utf8, back));
    EXPECT_EQ(back, all);
    // 0x80-0x9F: 15 characters below U+0800 (the five undefined bytes among
    // them) and 17 above; 0xA0-0xFF take two bytes each.
    EXPECT_EQ(utf8.size(), 128u + 15 * 2 + 17 * 3 + 96 * 2);
}

}  // namespace
