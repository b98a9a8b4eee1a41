#include <gtest/gtest.h>

#include "tolvek/staging/leave_out.h"

namespace {

using tolvek::LeaveOut;

const std::string kDigest = "ab12000000000000000000000000000000000000000000000000000000000000";

TEST(LeaveOut, Table) {
    struct Case {
        std::vector<LeaveOut> list;
        std::string name;
        std::string digest;  // what the digest function gives; "-" for no function
        bool out;
        int calls;
    };
    const std::string upper = "AB12000000000000000000000000000000000000000000000000000000000000";
    const std::string other = "ff" + kDigest.substr(2);
    const Case cases[] = {
        {{{"Thumbs.db", ""}}, "THUMBS.DB", kDigest, true, 0},
        {{{"thumbs.db", ""}}, "thumbs.db.bak", kDigest, false, 0},
        {{{"thumbs.db", ""}}, "my-thumbs.db", kDigest, false, 0},
        {{{"dir/a.txt", ""}}, "a.txt", kDigest, false, 0},
        {{{"", ""}}, "", kDigest, false, 0},
        {{}, "a", kDigest, false, 0},
        {{{"a", other}, {"a", kDigest}}, "a", kDigest, true, 1},
        {{{"a", other}, {"a", other}}, "a", kDigest, false, 1},
        {{{"a", upper}}, "A", kDigest, true, 1},
        {{{"a", kDigest}}, "a", "-", false, 0},
        {{{"a", kDigest}, {"a", ""}}, "a", "", true, 1},
        {{{"a", kDigest}, {"a", kDigest}}, "a", "", false, 2},
        // Only A to Z fold: a capital accented letter is another name.
        {{{"\xc3\x89t\xc3\xa9", ""}}, "\xc3\xa9t\xc3\xa9", kDigest, false, 0},
    };
    for (const Case& c : cases) {
        int calls = 0;
        std::function<std::string()> digest;
        if (c.digest != "-") digest = [&] {
            ++calls;
            return c.digest;
        };
        EXPECT_EQ(tolvek::left_out(c.list, c.name, digest), c.out) << c.name;
        EXPECT_EQ(calls, c.calls) << c.name;
    }
}

}  // namespace
