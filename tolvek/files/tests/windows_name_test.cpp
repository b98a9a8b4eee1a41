/*
 * Checks the rules for names that Windows can store, applied to whole paths, to single parts and
 * to free text. check_windows_name refuses a bad name and hands out a tidied one, whereas
 * safe_file_name does not refuse but changes the text until it can serve as a file name. All cases
 * are text only, so they give the same answers on every system.
 */
#include "tolvek/files/windows_name.h"

#include <string>
#include <utility>

#include <gtest/gtest.h>

namespace {

TEST(WindowsName, Table) {
    struct Case {
        std::string name;
        bool ok;
        std::string out;  // on success
    };
    // "./." succeeds with an empty result, so success does not promise a usable name. The length
    // limit is 1024 bytes. The literal "a\x1f" "b" is in two pieces because a hex escape takes in
    // all hex digits that follow, and 'b' is one.
    const Case cases[] = {
        {"Game\\qbd\\a.qbd", true, "Game/qbd/a.qbd"},
        {"a//b/./c", true, "a/b/c"},
        {"./.", true, ""},
        {"a/", true, "a"},
        {"", false, ""},
        {"/a", false, ""},
        {"\\a", false, ""},
        {"a/../b", false, ""},
        {"..", false, ""},
        {"a/b:c", false, ""},
        {"C:/x", false, ""},
        {"a<b", false, ""},
        {"a>b", false, ""},
        {"a\"b", false, ""},
        {"a|b", false, ""},
        {"a?b", false, ""},
        {"a*b", false, ""},
        {std::string("a\x1f" "b"), false, ""},
        {"dir /x", false, ""},
        {"dir./x", false, ""},
        {"CON", false, ""},
        {"x/aux.txt", false, ""},
        {"Com1.dat", false, ""},
        {"lpt9", false, ""},
        {"com0", true, "com0"},
        {"lpt10", true, "lpt10"},
        {"console", true, "console"},
        {"nul_x.txt", true, "nul_x.txt"},
        {".hidden", true, ".hidden"},
        {"caf\xc3\xa9.txt", true, "caf\xc3\xa9.txt"},
        {std::string(1024, 'a'), true, std::string(1024, 'a')},
        {std::string(1025, 'a'), false, ""},
    };
    for (const Case& c : cases) {
        // Shows that a refused name leaves the caller's text as it was.
        std::string out = "untouched";
        EXPECT_EQ(tolvek::check_windows_name(c.name, &out), c.ok) << c.name;
        EXPECT_EQ(out, c.ok ? c.out : "untouched") << c.name;
        EXPECT_EQ(tolvek::check_windows_name(c.name, nullptr), c.ok) << c.name;
    }
}

TEST(WindowsName, AtMostThirtyTwoParts) {
    std::string name = "a";
    // Starts at 1 because the name already has one part, so the loop ends with 32.
    for (int i = 1; i < 32; ++i) name += "/a";
    EXPECT_TRUE(tolvek::check_windows_name(name, nullptr));
    EXPECT_TRUE(tolvek::check_windows_name(name + "//./", nullptr));  // dropped parts do not count
    EXPECT_FALSE(tolvek::check_windows_name(name + "/a", nullptr));
}

TEST(WindowsName, LowercaseOnlyAscii) {
    EXPECT_EQ(tolvek::lowercase("QBD/Reader.QBD"), "qbd/reader.qbd");
    // Bytes outside ASCII are left as they are: the capital letter stored as C3 89 keeps its case,
    // while the 'T' after it is lowered.
    EXPECT_EQ(tolvek::lowercase("\xc3\x89T\xc3\xa9"), "\xc3\x89t\xc3\xa9");
}

TEST(WindowsName, PartRule) {
    // The device name is what stands before the first dot, so "con.txt.old" is refused although
    // its last ending is harmless.
    const std::pair<const char*, bool> cases[] = {
        {"COM1.txt", false}, {"aux", false},      {"Nul.dat", false}, {"con.txt.old", false},
        {"name.", false},    {"name ", false},    {"", false},        {"com10", true},
        {"lpt0", true},      {"auxiliary", true}, {".hidden", true},  {"a b", true},
    };
    for (const auto& [part, ok] : cases) EXPECT_EQ(tolvek::windows_name_part_ok(part), ok) << part;
}

TEST(WindowsName, LeavesFolder) {
    // True is the refusing answer, and empty text gets it too. A ".." part counts even where the
    // path would end up inside, as in "a/../b", but "..." and "a..b" are ordinary parts here.
    const std::pair<const char*, bool> cases[] = {
        {"", true},     {"a/../b", true}, {"..\\x", true},  {"x:/y", true},
        {"/etc", true}, {"..", true},     {"a/..", true},   {"a..b/c", false},
        {".", false},   {"plain", false}, {"a/b/c", false}, {"...", false},
    };
    for (const auto& [path, leaves] : cases) EXPECT_EQ(tolvek::path_leaves_folder(path), leaves) << path;
}

TEST(WindowsName, SafeFileName) {
    // Replacement goes byte by byte, so the two-byte letter in the fifth row becomes "__". In the
    // last row 65 characters are cut to 64, which end in a dot, and the "_" added after the cut
    // makes 65 again, so a result can be longer than the cut. Text with nothing left after
    // trimming becomes "mod".
    const std::pair<std::string, std::string> cases[] = {
        {"", "mod"},
        {"...", "mod"},
        {" . ", "mod"},
        {"My Mod: Part 2!", "My Mod_ Part 2_"},
        {"con", "con_"},
        {"..Lead and trail.. ", "Lead and trail"},
        {"caf\xc3\xa9", "caf__"},
        {std::string(70, 'x'), std::string(64, 'x')},
        // A cut that leaves a trailing dot is mended with "_".
        {std::string(63, 'x') + ".y", std::string(63, 'x') + "._"},
    };
    for (const auto& [text, name] : cases) EXPECT_EQ(tolvek::safe_file_name(text), name) << text;
}

}  // namespace
