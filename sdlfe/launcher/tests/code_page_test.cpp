/*
 * Checks how text in a legacy code page becomes UTF-8, with the process code page and the
 * registry's "ACP" text supplied by the test. Each case puts a Seams object in place, calls the
 * conversion and lets the destructor reset the seams before the next case. Both conversion and
 * query also depend on KV3_OLD_WINDOWS, so the tests that use them unset it first. Expected texts
 * are spelled as raw bytes, so the encoding of this source plays no part.
 */
#include "sdlfe/startup/code_page.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "testing/testing.h"

namespace {

// Puts the process code page and the registry's "ACP" text in place for one test.
class Seams {
public:
    Seams(int process_page, std::optional<std::string> acp) {
        sdlfe::set_code_page_seams({[process_page] { return process_page; }, [acp] { return acp; }});
    }
    ~Seams() { sdlfe::set_code_page_seams({}); }
    // A copy's destructor would reset the shared seams while the first object still counts on
    // them.
    Seams(const Seams&) = delete;
    Seams& operator=(const Seams&) = delete;
};

struct Case {
    const char* name;
    int process_page;
    std::optional<std::string> acp;
    std::string in;
    std::string want;
};

TEST(LegacyCodePage, TextsAreMadeUtf8OnlyWhenTheyAreNot) {
    // The lone byte E9 is not valid UTF-8, so it is read in page 1252 as U+00E9 and comes out as
    // C3 A9, while C3 A9 given as input is valid already and stays.
    const Case cases[] = {
        {"ascii", 65001, "1252", "/games/kv3", "/games/kv3"},
        {"utf-8 stays", 65001, "1252", "caf\xC3\xA9", "caf\xC3\xA9"},
        {"1252", 65001, "1252", "\xE9", "\xC3\xA9"},
        {"1252 undefined byte is C1", 65001, "1252", "\x81", "\xC2\x81"},
        {"shift-jis", 65001, "932", "\x93\xFA\x96\x7B", "\xE6\x97\xA5\xE6\x9C\xAC"},
        {"cyrillic", 65001, "1251", "\xC4\xE0", "\xD0\x94\xD0\xB0"},
        {"acp missing", 65001, std::nullopt, "\xE9", "\xC3\xA9"},
        {"acp empty", 65001, "", "\xE9", "\xC3\xA9"},
        {"acp not a number", 65001, "abc", "\xE9", "\xC3\xA9"},
        {"acp zero", 65001, "0", "\xE9", "\xC3\xA9"},
        {"cut multi-byte is not utf-8", 65001, "1252", "\xC3", "\xC3\x83"},
        {"empty", 65001, "1252", "", ""},
        {"process not utf-8", 1252, "1252", "\xE9", "\xE9"},
        // Differs from the old game: a conversion that fails gives the text back, not an empty one.
        {"unconvertible stays", 65001, "932", "\x81", "\x81"},
        {"unknown code page stays", 65001, "99999", "\xE9", "\xE9"},
    };
    kv3test::ScopedEnv unset("KV3_OLD_WINDOWS", nullptr);
    for (const Case& c : cases) {
        Seams seams(c.process_page, c.acp);
        EXPECT_EQ(sdlfe::from_legacy_code_page(c.in), c.want) << c.name;
    }
}

TEST(LegacyCodePage, Utf8InUseFollowsTheProcessAndTheOldWindowsSwitch) {
    kv3test::ScopedEnv unset("KV3_OLD_WINDOWS", nullptr);
    const std::pair<int, bool> pages[] = {{65001, true}, {20127, true}, {1252, false}, {932, false}};
    for (const auto& [page, want] : pages) {
        Seams seams(page, "1252");
        EXPECT_EQ(sdlfe::utf8_code_page_in_use(), want) << page;
    }
    // Made after the loop, because each Seams in the loop resets the shared state when it ends.
    Seams seams(65001, "1252");
    // The variable's presence decides, not its text: even "" and "0" switch UTF-8 off.
    for (const char* value : {"1", "", "0"}) {
        kv3test::ScopedEnv old("KV3_OLD_WINDOWS", value);
        EXPECT_FALSE(sdlfe::utf8_code_page_in_use()) << value;
        EXPECT_EQ(sdlfe::from_legacy_code_page("\xE9"), "\xE9") << value;
    }
}

TEST(LegacyCodePage, TheTwoConversions) {
    EXPECT_EQ(sdlfe::code_page_to_wide(1252, "\xE9"), u"\u00E9");
    EXPECT_EQ(sdlfe::code_page_to_wide(1252, ""), u"");
    EXPECT_EQ(sdlfe::code_page_to_wide(932, "\x81"), u"");
    EXPECT_EQ(sdlfe::wide_to_utf8(u"\u65E5"), "\xE6\x97\xA5");
    EXPECT_EQ(sdlfe::wide_to_utf8(std::u16string(1, char16_t{0xD800})), "");
    EXPECT_EQ(sdlfe::wide_to_utf8(u""), "");
}

}  // namespace
