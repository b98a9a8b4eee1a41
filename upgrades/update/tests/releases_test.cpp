/*
 * Pins down how the text of a releases list becomes Release records, and how version texts,
 * release tags and package names are interpreted. read_releases replaces the caller's list on
 * success and empties it on failure, with the reason in the error text. The version cases compare
 * short texts through plain function calls, while the asset cases fill a Release by hand and ask
 * it for a platform's package. Texts from the reading cases are also kept as seeds under
 * fuzz_releases.
 */
#include "upgrades/update/releases.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/testing.h"

namespace {

using namespace upgrades::update;

struct BadList {
    const char* name;
    std::string text;
    std::string error;
};

TEST(ReadReleases, FailuresNameTheReasonAndTheByte) {
    // Offsets count from 0. In "[] x" the list takes bytes 0 and 1 and the blank byte 2, so the
    // stray x is at 3. The cut text is 16 bytes long, so its open string is reported at 16, the
    // end of the text.
    const std::vector<BadList> cases = {
        {"object", "{}", "not a list of releases"},
        {"error_object", R"({"message":"Not Found"})", "not a list of releases"},
        {"text_after", "[] x", "text after the value at byte 3"},
        {"second_value", "[][]", "text after the value at byte 2"},
        {"not_json", "<html>", "not JSON at byte 0"},
        {"empty", "", "ends early at byte 0"},
        {"cut", R"([{"tag_name":"v1)", "a string not closed at byte 16"},
    };
    for (const BadList& c : cases) {
        // Starts with one element so that the empty check below proves a failed read clears what
        // the caller passed in.
        std::vector<Release> releases(1);
        std::string error;
        EXPECT_FALSE(read_releases(c.text, releases, error)) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
        EXPECT_TRUE(releases.empty()) << c.name;
        kv3test::save_seed("fuzz_releases", std::string("bad-") + c.name, c.text);
    }
}

TEST(ReadReleases, FieldsOfTheWrongKindCountAsAbsent) {
    // Four of the six list entries lack a usable tag (null, 5, an empty text, a bare string) or
    // are no object, and are dropped, which leaves two. Of a repeated key the first value wins, so
    // v9.9.9 is ignored. Among the assets only the bare 7 is dropped; a missing name or a size
    // given as text leaves that field empty or 0. Size 12.9 is cut to 12, and 2^64 is held at
    // UINT64_MAX.
    const std::string text = R"([
      {"tag_name": "v1.2.0", "body": "notes", "draft": "yes", "prerelease": true,
       "tag_name": "v9.9.9",
       "assets": [
         {"name": "a.exe", "browser_download_url": "https://x/a.exe", "size": 12.9},
         {"browser_download_url": "https://x/b"},
         {"name": "c", "size": "12"},
         7,
         {"name": "d", "size": 18446744073709551616}
       ]},
      {"tag_name": null},
      {"tag_name": 5},
      {"tag_name": ""},
      "v1.0.0",
      {"tag_name": "v1.1.0"}
    ] )";
    kv3test::save_seed("fuzz_releases", "fields", text);
    std::vector<Release> releases;
    std::string error;
    ASSERT_TRUE(read_releases(text, releases, error)) << error;
    ASSERT_EQ(releases.size(), 2u);
    const Release& r = releases[0];
    EXPECT_EQ(r.tag, "v1.2.0");
    EXPECT_EQ(r.notes, "notes");
    EXPECT_FALSE(r.draft);
    EXPECT_TRUE(r.prerelease);
    ASSERT_EQ(r.assets.size(), 4u);
    EXPECT_EQ(r.assets[0].name, "a.exe");
    EXPECT_EQ(r.assets[0].url, "https://x/a.exe");
    EXPECT_EQ(r.assets[0].size, 12u);
    EXPECT_EQ(r.assets[1].name, "");
    EXPECT_EQ(r.assets[1].url, "https://x/b");
    EXPECT_EQ(r.assets[2].size, 0u);
    EXPECT_EQ(r.assets[3].size, UINT64_MAX);
    EXPECT_TRUE(r.mirrors.empty());
    EXPECT_EQ(releases[1].tag, "v1.1.0");
    EXPECT_TRUE(releases[1].assets.empty());

    // The list still holds two releases here, so a valid empty list must replace them and not
    // append.
    EXPECT_TRUE(read_releases(" [ ] ", releases, error));
    EXPECT_TRUE(releases.empty());
}

TEST(Versions, NumbersOfAText) {
    // Anything before the first digit is skipped, so the minus in "-5" is no sign. A letter right
    // after digits drops that number and ends the list, as "1.2a.3" gives just 1, while a dash
    // keeps it. Numbers too large for 32 bits stop at 2147483647.
    const std::vector<std::pair<std::string, std::vector<std::int32_t>>> cases = {
        {"v1.2.3-test", {1, 2, 3}},
        {"1.2a.3", {1}},
        {"10..4", {10}},
        {"release 7.1", {7, 1}},
        {"v99999999999.1", {2147483647, 1}},
        {"version", {}},
        {"", {}},
        {"v1.", {1}},
        {"-5", {5}},
    };
    for (const auto& [text, numbers] : cases) EXPECT_EQ(version_numbers(text), numbers) << text;
}

TEST(Versions, Order) {
    struct Case {
        const char* a;
        const char* b;
        int order;
    };
    // Missing trailing numbers count as 0, so "v1.2" equals "1.2.0". A text without numbers sorts
    // below even "0", and two such texts are equal.
    const Case cases[] = {
        {"v1.11.0", "1.11", 0}, {"1.11.1", "1.11", 1},  {"", "0", -1},          {"abc", "", 0},
        {"v1.2", "1.2.0", 0},   {"1.10", "1.9", 1},     {"1.9", "1.10", -1},    {"1", "x", 1},
        {"2", "1.99.99", 1},    {"v1.2.3-rc", "1.2.3", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(version_order(c.a, c.b), c.order) << c.a << " vs " << c.b;
}

TEST(Versions, ReleaseTagsAndTheLeadingV) {
    // A tag needs a lower-case v and exactly three groups of digits with nothing after them;
    // leading zeros are accepted.
    const std::pair<const char*, bool> tags[] = {
        {"v1.11.0", true},  {"v01.2.3", true},  {"v1.11", false},        {"v1.2.3.4", false},
        {"1.11.0", false},  {"v1.11.0-beta", false}, {"v1.11.0.", false}, {"v1..2.3", false},
        {".1.2.3", false},  {"v.1.2.3", false}, {"v1.2.", false},        {"V1.2.3", false},
    };
    for (const auto& [tag, ok] : tags) EXPECT_EQ(is_release_tag(tag), ok) << tag;

    // The v goes only when a digit follows it, so "v" and "version" stay whole.
    const std::pair<const char*, const char*> strips[] = {
        {"v", "v"}, {"version", "version"}, {"v2", "2"}, {"v1.11.0", "1.11.0"}, {"1.2", "1.2"}, {"", ""},
    };
    for (const auto& [text, out] : strips) EXPECT_EQ(strip_v(text), out) << text;
}

TEST(Assets, ThePackageOfEachPlatform) {
    Release r;
    // The first Setup entry has no URL and must be passed over for the later one of the same name.
    r.assets = {
        {"KV3-Vevazur-Setup-1.2.0.exe", "", 1},
        {"KV3-Vevazur-1.2.0-win64.zip", "https://h/zip", 2},
        {"KV3-Vevazur-Setup-1.2.0.exe", "https://h/setup", 3},
        {"", "https://h/nameless", 4},
        {"KV3-Vevazur-mac.dmg", "https://h/dmg", 5},
        {"KV3-Vevazur-1.2.0-x86_64.AppImage", "https://h/appimage", 6},
        {"kv3-vevazur-1.2.0-x86_64.appimage", "https://h/lower", 7},
    };
    ASSERT_TRUE(r.asset_for(windows));
    EXPECT_EQ(r.asset_for(windows)->url, "https://h/setup");
    // The end "-mac.dmg" may share its dash with the beginning.
    ASSERT_TRUE(r.asset_for(mac));
    EXPECT_EQ(r.asset_for(mac)->url, "https://h/dmg");
    ASSERT_TRUE(r.asset_for(linux));
    EXPECT_EQ(r.asset_for(linux)->url, "https://h/appimage");
    // A platform value outside the known ones falls back to the Linux package, as does
    // platform_name(-1) below.
    EXPECT_EQ(r.asset_for(7)->url, "https://h/appimage");

    Release zip_only;
    zip_only.assets = {{"KV3-Vevazur-1.2.0-win64.zip", "https://h/zip", 1}};
    EXPECT_FALSE(zip_only.asset_for(windows));

    EXPECT_STREQ(platform_name(windows), "the Windows Setup");
    EXPECT_STREQ(platform_name(mac), "the Mac app (.dmg)");
    EXPECT_STREQ(platform_name(linux), "the Linux AppImage");
    EXPECT_STREQ(platform_name(-1), "the Linux AppImage");
}

}  // namespace
