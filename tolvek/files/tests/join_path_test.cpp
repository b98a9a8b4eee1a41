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

}  // namespace
