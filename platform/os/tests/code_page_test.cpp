#include "platform/os/code_page.h"

#include <clocale>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

namespace {

TEST(CodePage, CharsetNames) {
    const std::pair<const char*, int> cases[] = {
        {"UTF-8", 65001},     {"utf8", 65001},       {"ANSI_X3.4-1968", 20127}, {"ISO-8859-1", 28591},
        {"ISO-8859-15", 28605}, {"CP1252", 1252},    {"windows-1251", 1251},    {"KOI8-R", 0},
        {"", 0},              {"ISO-8859-", 0},
    };
    for (const auto& [name, page] : cases) EXPECT_EQ(platform::code_page_of_charset(name), page) << name;
}

TEST(CodePage, FollowsTheEnvironmentWithoutChangingTheProgramsLocale) {
    const std::string before = std::setlocale(LC_ALL, nullptr);
    ::setenv("LC_ALL", "C.UTF-8", 1);
    EXPECT_EQ(platform::ansi_code_page(), 65001);
    ::setenv("LC_ALL", "C", 1);
    EXPECT_EQ(platform::ansi_code_page(), 20127);
    ::unsetenv("LC_ALL");
    EXPECT_EQ(std::setlocale(LC_ALL, nullptr), before);
}

}  // namespace
