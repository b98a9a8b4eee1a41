/*
 * Checks how an update's file is found in texts that come from elsewhere. read_update_releases
 * turns a JSON list into releases with their assets, release_files picks a file name pattern from
 * a game catalog by install kind, and release_file_name puts a release's tag into such a pattern.
 * The tests call each on its own with fixed texts. The reader reports failure through its result
 * and an error text, whereas release_files answers unusable input with an empty pattern.
 */
#include "tolvek/updater/releases.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/testing.h"

namespace {

using tolvek::sdl::read_update_releases;
using tolvek::sdl::release_file_name;
using tolvek::sdl::release_files;
using tolvek::sdl::UpdateAsset;
using tolvek::sdl::UpdateRelease;

// One unusable entry must not cost the rest of the list. Entries that are no object or have no
// non-empty text as tag are dropped, and other members of the wrong type fall back to false, zero
// or empty.
TEST(UpdateReleases, ReadingTable) {
    // A size that is text, negative, a fraction or written with an exponent becomes 0 and its
    // asset is kept, but an asset without a name or an address is dropped. "h.zip" names itself
    // twice and the first name counts; its size is the largest unsigned 64-bit number, which must
    // not pass through a double or a signed type.
    const std::string text = R"([
      {"tag_name": "v1.2.0", "body": "notes **bold**", "html_url": "https://h.example/r/1", "draft": "true",
       "prerelease": true, "assets": [
         {"name": "a.zip", "browser_download_url": "https://h.example/a.zip", "size": 1234},
         {"name": "b.zip", "browser_download_url": "https://h.example/b.zip", "size": "12"},
         {"name": "c.zip", "browser_download_url": "https://h.example/c.zip", "size": -1},
         {"name": "d.zip", "browser_download_url": "https://h.example/d.zip", "size": 1.5},
         {"name": "e.zip", "browser_download_url": "https://h.example/e.zip", "size": 1e3},
         {"name": "", "browser_download_url": "https://h.example/f.zip"},
         {"name": "g.zip"},
         {"name": "h.zip", "name": "second", "browser_download_url": "https://h.example/h.zip",
          "size": 18446744073709551615}]},
      {"tag_name": 7, "body": "dropped"},
      {"body": "no tag"},
      {"tag_name": ""},
      "v9.9.9",
      {"tag_name": "v1.3.0", "draft": true, "assets": {"name": "x"}, "tag_name": "v0"}
    ])";
    std::vector<UpdateRelease> r;
    // Holds old text so that the next checks show a successful read clearing it.
    std::string error = "old";
    ASSERT_TRUE(read_update_releases(text, r, error));
    EXPECT_EQ(error, "");
    // Six entries go in and two come out; the number 7, the missing tag, the empty tag and the
    // bare string are dropped.
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].tag, "v1.2.0");
    EXPECT_EQ(r[0].notes, "notes **bold**");
    EXPECT_EQ(r[0].page, "https://h.example/r/1");
    EXPECT_FALSE(r[0].draft);  // the string "true" is no draft
    EXPECT_TRUE(r[0].prerelease);
    EXPECT_EQ(r[0].assets,
              (std::vector<UpdateAsset>{{"a.zip", "https://h.example/a.zip", 1234},
                                        {"b.zip", "https://h.example/b.zip", 0},
                                        {"c.zip", "https://h.example/c.zip", 0},
                                        {"d.zip", "https://h.example/d.zip", 0},
                                        {"e.zip", "https://h.example/e.zip", 0},
                                        {"h.zip", "https://h.example/h.zip", 18446744073709551615u}}));
    // The entry ends with a second "tag_name" of "v0", so this also shows that the first of two
    // equal keys counts.
    EXPECT_EQ(r[1].tag, "v1.3.0");
    EXPECT_TRUE(r[1].draft);
    // "assets" is an object here and not a list, which leaves the release without files but does
    // not drop it.
    EXPECT_TRUE(r[1].assets.empty());
    kv3test::save_seed("fuzz_update_lists", "releases", text);
}

// Only a text that is not one whole JSON value, or whose outer value is not a list, fails. "[] []"
// belongs to the first kind: the value is complete, but more follows it.
TEST(UpdateReleases, Failures) {
    const struct {
        const char* text;
        bool ok;
        const char* error;
    } cases[] = {
        {"[]", true, ""},
        {" [ ] \n", true, ""},
        {"", false, "the releases list is not JSON"},
        {"[] []", false, "the releases list is not JSON"},
        {"[", false, "the releases list is not JSON"},
        {"{}", false, "the releases list is not a list"},
        {"\"v1.0.0\"", false, "the releases list is not a list"},
    };
    for (const auto& c : cases) {
        // Starts with one release in it, so each row also shows that old results are cleared, on
        // failure as well as on success.
        std::vector<UpdateRelease> r(1);
        std::string error = "old";
        EXPECT_EQ(read_update_releases(c.text, r, error), c.ok) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
        EXPECT_TRUE(r.empty()) << c.text;
    }
}

// "{tag}" takes the tag as it is and "{version}" only its number: "release-v3.1.x" gives "3.1",
// without the text before it or the dot and letter after it. Both are replaced wherever they
// stand, but only in small letters.
TEST(UpdateReleases, FileNames) {
    const struct {
        const char* pattern;
        const char* tag;
        const char* name;
    } cases[] = {
        {"Korv3-{tag}-win64.zip", "v1.12.0", "Korv3-v1.12.0-win64.zip"},
        {"Korv3-{version}-win64.zip", "v1.12.0", "Korv3-1.12.0-win64.zip"},
        {"{tag}-{tag}", "v2.0.1", "v2.0.1-v2.0.1"},
        {"plain.zip", "v2.0.1", "plain.zip"},
        {"{TAG}-{Version}", "v2.0.1", "{TAG}-{Version}"},
        {"k-{version}", "release-v3.1.x", "k-3.1"},
    };
    for (const auto& c : cases) EXPECT_EQ(release_file_name(c.pattern, c.tag), c.name) << c.pattern;
}

// Kept at namespace scope because the table stores patterns as const char*: a string built inside
// the row would be gone before the loop reads it. Its length is 155 + 5 = 160.
const std::string kLongest = std::string(155, 'a') + "{tag}";

// Puts the given members into the first of two "kv3" games. No row expects the pattern of the
// second one, so a first game without a usable pattern must give an empty result and not lead on
// to its double.
std::string game_catalog(const std::string& game_members) {
    return "{\"games\": [{\"key\": \"vr\", \"files\": {\"windows\": \"vr-{tag}.zip\"}}, {\"key\": \"kv3\", " +
           game_members + "}, {\"key\": \"kv3\", \"files\": {\"windows\": \"second-{tag}.zip\"}}]}";
}

// Kind 4 reads "windows", 2 and 3 share "windows_setup", 5 reads "linux" and 6 "mac"; 0, 1 and 7
// have no pattern. The game key is compared with regard to case.
TEST(UpdateReleases, CatalogPatternsByInstallKind) {
    const std::string both = game_catalog(
        "\"files\": {\"windows\": \"K-{tag}-win64.zip\", \"windows_setup\": \"K-Setup-{tag}.exe\", "
        "\"linux\": \"K-{version}.AppImage\", \"mac\": \"K-{tag}.dmg\"}");
    // A pattern needs "{tag}" or "{version}", and a blank, a slash or ".." rules it out. The
    // longest accepted has 160 characters: 155 letters and "{tag}" pass, 156 make 161 and fail.
    // "assets" is asked when "files" holds no non-empty text for the platform, but "plain.zip" is
    // such a text, so its refusal is final.
    const struct {
        std::string catalog;
        std::string game;
        std::int32_t kind;
        const char* pattern;
    } cases[] = {
        {both, "kv3", 4, "K-{tag}-win64.zip"},
        {both, "kv3", 2, "K-Setup-{tag}.exe"},
        {both, "kv3", 3, "K-Setup-{tag}.exe"},
        {both, "kv3", 5, "K-{version}.AppImage"},
        {both, "kv3", 6, "K-{tag}.dmg"},
        {both, "kv3", 1, ""},
        {both, "kv3", 0, ""},
        {both, "kv3", 7, ""},
        {both, "", 4, ""},
        {both, "KV3", 4, ""},
        {both, "vr", 4, "vr-{tag}.zip"},
        {both + " x", "kv3", 4, ""},
        {"[]", "kv3", 4, ""},
        {"{\"games\": {}}", "kv3", 4, ""},
        // "assets" only when "files" gives nothing; a bad "files" name is not replaced.
        {game_catalog("\"files\": {\"linux\": \"x-{tag}\"}, \"assets\": {\"windows\": \"A-{tag}.zip\"}"),
         "kv3", 4, "A-{tag}.zip"},
        {game_catalog("\"files\": {\"windows\": \"\"}, \"assets\": {\"windows\": \"A-{tag}.zip\"}"), "kv3", 4,
         "A-{tag}.zip"},
        {game_catalog("\"files\": {\"windows\": 5}, \"assets\": {\"windows\": \"A-{tag}.zip\"}"), "kv3", 4,
         "A-{tag}.zip"},
        {game_catalog("\"files\": \"F\", \"assets\": {\"windows\": \"A-{tag}.zip\"}"), "kv3", 4,
         "A-{tag}.zip"},
        {game_catalog("\"files\": {\"windows\": \"plain.zip\"}, \"assets\": {\"windows\": \"A-{tag}.zip\"}"),
         "kv3", 4, ""},
        // The acceptance rules.
        {game_catalog("\"files\": {\"windows\": \"{tag}\"}"), "kv3", 4, "{tag}"},
        {game_catalog("\"files\": {\"windows\": \"{ta}\"}"), "kv3", 4, ""},
        {game_catalog("\"files\": {\"windows\": \"{version}\"}"), "kv3", 4, "{version}"},
        {game_catalog("\"files\": {\"windows\": \"{versio}\"}"), "kv3", 4, ""},
        {game_catalog("\"files\": {\"windows\": \"" + std::string(156, 'a') + "{tag}\"}"), "kv3", 4, ""},
        {game_catalog("\"files\": {\"windows\": \"" + std::string(155, 'a') + "{tag}\"}"), "kv3", 4,
         kLongest.c_str()},
        {game_catalog("\"files\": {\"windows\": \"a {tag}\"}"), "kv3", 4, ""},
        {game_catalog("\"files\": {\"windows\": \"a/{tag}\"}"), "kv3", 4, ""},
        {game_catalog("\"files\": {\"windows\": \"a..{tag}\"}"), "kv3", 4, ""},
        {game_catalog("\"files\": {\"windows\": \"a+b_c-{tag}.zip\"}"), "kv3", 4, "a+b_c-{tag}.zip"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(release_files(c.catalog, c.game, c.kind), c.pattern) << c.catalog << " " << c.kind;
    }
}

}  // namespace
