/*
 * Checks how a charset name becomes a code page number, and how the program's code page follows
 * LC_ALL. The second test changes the environment of the whole process, so a guard object restores
 * it when the test ends.
 */
#include "platform/os/code_page.h"

#include <clocale>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

namespace {

TEST(CodePage, CharsetNames) {
    // ISO-8859-n is page 28590 + n, so 15 gives 28605; a name without a known page, or cut before
    // its number, gives 0.
    const std::pair<const char*, int> cases[] = {
        {"UTF-8", 65001},     {"utf8", 65001},       {"ANSI_X3.4-1968", 20127}, {"ISO-8859-1", 28591},
        {"ISO-8859-15", 28605}, {"CP1252", 1252},    {"windows-1251", 1251},    {"KOI8-R", 0},
        {"", 0},              {"ISO-8859-", 0},
    };
    for (const auto& [name, page] : cases) EXPECT_EQ(platform::code_page_of_charset(name), page) << name;
}

// Sets LC_ALL for one test and puts the old value back.
class LcAll {
public:
    LcAll() {
        const char* v = std::getenv("LC_ALL");
        // Unset and set to empty are different states, so a flag keeps them apart.
        had_ = v != nullptr;
        // Copied, because a later setenv may invalidate the pointer getenv gave.
        if (had_) old_ = v;
    }
    ~LcAll() {
        if (had_) {
            ::setenv("LC_ALL", old_.c_str(), 1);
        } else {
            ::unsetenv("LC_ALL");
        }
    }
    void set(const char* value) { ::setenv("LC_ALL", value, 1); }

private:
    bool had_ = false;
    std::string old_;
};

TEST(CodePage, FollowsTheEnvironmentWithoutChangingTheProgramsLocale) {
    LcAll env;
    // A null locale only asks for the current one; the string is copied since later setlocale
    // calls may overwrite it.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    env.set("C.UTF-8");
    EXPECT_EQ(platform::ansi_code_page(), 65001);
    env.set("C");
    EXPECT_EQ(platform::ansi_code_page(), 20127);
    // A locale the system does not have reads as the plain C character set.
    env.set("xx_YY.NOPE");
    EXPECT_EQ(platform::ansi_code_page(), 20127);
    EXPECT_EQ(std::setlocale(LC_ALL, nullptr), before);
}

}  // namespace
