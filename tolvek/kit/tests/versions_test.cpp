/*
 * Checks the version functions with tables of texts and expected results, then the code page
 * warning. The tables show the division of work: parse_version cuts a version out of a tag without
 * judging it, while split_version and compare_versions refuse whatever is not strict dotted
 * digits. The last test changes LC_ALL outside Windows and puts it back, since the environment
 * belongs to the whole process.
 */
#include "tolvek/kit/versions.h"

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(KitVersions, ParseVersion) {
    // "version 2" gives nothing because its last "v" is the first letter and "ersion 2" does not
    // start with a digit. "v1..2" keeps its double dot, which split_version refuses later.
    const std::pair<const char*, const char*> cases[] = {
        {"V1.11.0", "1.11.0"}, {"release V2.0.", "2.0"}, {"1.2rc1", "1.2"}, {"version 2", ""},
        {"1.2v", ""},          {"", ""},                  {"v1..2", "1..2"}, {"kv1r-v1.0.3", "1.0.3"},
        {"...", ""},           {"vr-v2.1-beta", "2.1"},
    };
    for (const auto& [text, version] : cases) EXPECT_EQ(tolvek::parse_version(text), version) << text;
}

TEST(KitVersions, SplitVersion) {
    struct Case {
        const char* text;
        bool ok;
        std::vector<std::uint64_t> numbers;
    };
    const Case cases[] = {
        {"1.11.0", true, {1, 11, 0}}, {"0", true, {0}},       {"999999999", true, {999999999}},
        {"1234567890", false, {}},    {"1..2", false, {}},    {".1", false, {}},
        {"1.", false, {}},            {"", false, {}},        {"v1", false, {}},
        {"+1", false, {}},            {"1 .2", false, {}},    {"01.2", true, {1, 2}},
    };
    for (const Case& c : cases) {
        std::vector<std::uint64_t> numbers;
        EXPECT_EQ(tolvek::split_version(c.text, numbers), c.ok) << c.text;
        // On failure the vector is not compared, because the pieces before the bad one are already
        // in it: "1..2" leaves {1}.
        if (c.ok) {
            EXPECT_EQ(numbers, c.numbers) << c.text;
        }
    }
}

TEST(KitVersions, CompareVersions) {
    struct Case {
        const char* a;
        const char* b;
        int order;
    };
    const Case cases[] = {
        {"1.2", "1.2.0", 0},  {"1.9", "1.10", -1},         {"2", "1.99.99", 1}, {"01.2", "1.2", 0},
        {"1.2.1", "1.2", 1},  {"1234567890", "1", -2},     {"1", "1234567890", -2}, {"V1.2", "1.2", -2},
        {"1..2", "1", -2},    {".1", "1", -2},             {"1.", "1", -2},     {"0", "0.0.0", 0},
        {"", "1", -2},
    };
    for (const Case& c : cases) EXPECT_EQ(tolvek::compare_versions(c.a, c.b), c.order) << c.a << " vs " << c.b;
    // The table expects -2 for "V1.2" as it stands; after parse_version the same tag compares as
    // equal.
    EXPECT_EQ(tolvek::compare_versions(tolvek::parse_version("V1.2"), tolvek::parse_version("1.2")), 0);
}

TEST(KitVersions, CodePageWarning) {
    EXPECT_EQ(tolvek::code_page_warning(65001), "");
    EXPECT_EQ(tolvek::code_page_warning(1252),
              "Windows is not using UTF-8 for this program (code page 1252; Windows 10 version 1903 or later reads "
              "the program's own setting): a folder or file name outside that code page, such as the user's own "
              "name, will not work");
#ifdef _WIN32
    // Windows takes the program's code page from its manifest (UTF-8), which
    // the test programs carry as the programs do; the environment's locale
    // has no say there.
    EXPECT_EQ(tolvek::check_code_page(), "");
#else
    const char* old = std::getenv("LC_ALL");
    // Copied before the first setenv, which may make the pointer from getenv invalid. Afterwards
    // old only tells whether the variable was set.
    const std::string saved = old ? old : "";
    ::setenv("LC_ALL", "C.UTF-8", 1);
    EXPECT_EQ(tolvek::check_code_page(), "");
    ::setenv("LC_ALL", "C", 1);
    EXPECT_NE(tolvek::check_code_page().find("(code page 20127;"), std::string::npos);
    // A variable that was not set is removed again, since an empty LC_ALL is not the same as none.
    if (old) {
        ::setenv("LC_ALL", saved.c_str(), 1);
    } else {
        ::unsetenv("LC_ALL");
    }
#endif
}

}  // namespace
