#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "tolvek/files/join_path.h"

namespace {

TEST(JoinPath, Table) {
    struct Case {
        std::string_view folder, path, joined;
    };
    const Case cases[] = {
        {"", "a/b.txt", "a/b.txt"},
        {"", "", ""},
        {"/games/k3", "qbd/reader.qbd", "/games/k3/qbd/reader.qbd"},
        {"/games/k3/", "qbd/reader.qbd", "/games/k3/qbd/reader.qbd"},
        {"/", "etc", "/etc"},
        {"dir", "", "dir/"},
        {"dir//", "x", "dir//x"},       // only the folder's last byte is looked at
        {"C:\\k3", "x", "C:\\k3/x"},    // backslashes are not separators here
        {"dir", "/abs", "dir//abs"},    // the path is never taken as absolute
        {"dir", "..\\x", "dir/..\\x"},  // and never checked or folded
        {"d\xc3\xa9", "\xe2\x82\xac", "d\xc3\xa9/\xe2\x82\xac"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tolvek::join_path(c.folder, c.path), c.joined) << c.folder << " + " << c.path;
    }
}

TEST(JoinPath, EmbeddedNulKeptAsBytes) {
    using namespace std::string_view_literals;
    EXPECT_EQ(tolvek::join_path("a\0b"sv, "c"sv), "a\0b/c"sv);
}

TEST(WithoutEndSeparators, Table) {
    struct Case {
        std::string_view path, bare;
    };
    const Case cases[] = {
        {"", ""},
        {"/", "/"},  // a root keeps its own
        {"//", "/"},
        {"\\", "\\"},
        {"/games/k3/", "/games/k3"},
        {"/games/k3", "/games/k3"},
        {"k3\\//", "k3"},     // either separator, however many
        {"a/./b/", "a/./b"},  // nothing else folded
        {"d\xc3\xa9/", "d\xc3\xa9"},
#ifdef _WIN32
        {"C:\\", "C:\\"},  // the drive's root: "C:" alone would be its current folder
        {"C:\\\\/", "C:\\"},
        {"C:\\Games\\", "C:\\Games"},
        {"C:", "C:"},
#else
        {"C:\\", "C:"},  // no drives here: a name like any other
#endif
    };
    for (const Case& c : cases) EXPECT_EQ(tolvek::without_end_separators(c.path), c.bare) << c.path;
}

}  // namespace
