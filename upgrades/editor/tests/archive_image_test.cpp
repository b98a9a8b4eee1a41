// Archive images rebuilt with one entry put in: replaced in place whatever the
// letter case, appended when asked, packed from offset 0, and refused when the
// image's table does not read.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/qbd_writer.h"
#include "upgrades/editor/archive_image.h"

namespace {

using kv3test::build_qbd;
using kv3test::QbdOptions;

std::vector<std::uint8_t> bytes(const std::string& s) {
    return std::vector<std::uint8_t>(s.begin(), s.end());
}
std::string text(const std::vector<std::uint8_t>& v) {
    return std::string(v.begin(), v.end());
}

std::string put(const std::string& image, const std::string& name, const std::string& data, bool add) {
    return text(korv3::archive_set_entry(bytes(image), name, bytes(data), add));
}

TEST(ArchiveSetEntry, ReplacesTheFirstMatchKeepingItsNameAndPlace) {
    const std::string image = build_qbd({{"a.qrd", "AA"}, {"hud.qrd", "old"}, {"HUD.QRD", "second"}});
    EXPECT_EQ(put(image, "Hud.Qrd", "brand new", false),
              build_qbd({{"a.qrd", "AA"}, {"hud.qrd", "brand new"}, {"HUD.QRD", "second"}}));
}

TEST(ArchiveSetEntry, AppendsAMissingNameOnlyWhenAsked) {
    const std::string image = build_qbd({{"a.qrd", "AA"}});
    EXPECT_EQ(put(image, "b.qrd", "B", true), build_qbd({{"a.qrd", "AA"}, {"b.qrd", "B"}}));
    EXPECT_EQ(put(image, "b.qrd", "B", false), "");
    EXPECT_EQ(put(build_qbd({}), "first.qrd", "1", true), build_qbd({{"first.qrd", "1"}}));
}

// A name field holds 64 bytes with no zero, as the archive writer and the
// readers take it: a new record keeps them all, and a longer name stands for
// the record whose field holds its first 64 bytes.
TEST(ArchiveSetEntry, NamesKeepTheWholeSixtyFourByteField) {
    const std::string n64 = std::string(60, 'n') + ".qrd";
    const std::string image = build_qbd({{"a.qrd", "AA"}});
    const std::string with64 = build_qbd({{"a.qrd", "AA"}, {n64, "L"}});
    const struct {
        const char* what;
        std::string image;
        std::string name;
        bool add;
        std::string expected;
    } cases[] = {
        {"a 64-byte name added", image, n64, true, with64},
        {"a 70-byte name added", image, n64 + "xxxxxx", true, with64},
        {"a 64-byte name replaced", with64, n64, false, build_qbd({{"a.qrd", "AA"}, {n64, "new"}})},
        {"a longer name replaces it", with64, n64 + "tail", true, build_qbd({{"a.qrd", "AA"}, {n64, "new"}})},
        {"one byte less is another name", with64, n64.substr(0, 63), false, ""},
    };
    for (const auto& c : cases) {
        const std::string data = c.expected == with64 ? "L" : "new";
        EXPECT_EQ(put(c.image, c.name, data, c.add), c.expected) << c.what;
    }
}

TEST(ArchiveSetEntry, PacksTheDataAndKeepsTheRestOfEachRecord) {
    // Bytes before the first entry and reserved bytes that are not zero.
    const std::string image = build_qbd({{"a.qrd", "AA"}, {"b.qrd", "BBB"}},
                                        QbdOptions{}.with_prefix("junk").with_reserved_fill('r'));
    EXPECT_EQ(put(image, "a.qrd", "new", false),
              build_qbd({{"a.qrd", "new"}, {"b.qrd", "BBB"}}, QbdOptions{}.with_reserved_fill('r')));
}

TEST(ArchiveSetEntry, RefusesAnImageWhoseTableDoesNotRead) {
    const std::vector<kv3test::QbdRow> rows = {{"a.qrd", "AAAA"}, {"b.qrd", "BB"}};
    struct Case {
        const char* what;
        std::string image;
    };
    const Case cases[] = {
        {"short", "1234567"},
        {"version", build_qbd(rows, QbdOptions{}.with_version(2))},
        {"count", build_qbd(rows, QbdOptions{}.with_count(3))},
        {"offset", build_qbd(rows, QbdOptions{}.with_record(1, 7, std::nullopt))},
        {"size", build_qbd(rows, QbdOptions{}.with_record(0, std::nullopt, 7))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(put(c.image, "a.qrd", "x", true), "");
    }
    // An entry that ends exactly where the index begins is fine.
    EXPECT_EQ(put(build_qbd(rows, QbdOptions{}.with_record(0, 0, 6)), "b.qrd", "x", false),
              build_qbd({{"a.qrd", "AAAABB"}, {"b.qrd", "x"}}));
}

}  // namespace
