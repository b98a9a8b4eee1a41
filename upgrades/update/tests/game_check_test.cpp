/*
 * Follows a release check from tag to verdict: reading versions out of tags, matching tags and
 * asset names to a game, and judging release lists written here as JSON instead of fetched. It
 * also covers the install record's writer and reader and the rounding of sizes. The run's games
 * are shared by the whole process and fixed at first use, so the tests count on the six built-in
 * games, and the one that needs more adopts a catalog in a child process.
 */
#include "upgrades/update/game_check.h"

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/testing.h"
#include "upgrades/update/tests/catalog_fixture.h"

namespace {

using namespace upgrades::update;

// One release of a list, with assets named as given, each at a made-up address
// (an empty address when the name begins "!").
std::string release(const std::string& tag, const std::vector<std::string>& names,
                    const std::string& flags = "") {
    std::string assets;
    for (const std::string& n : names) {
        if (!assets.empty()) assets += ",";
        const bool no_url = !n.empty() && n[0] == '!';
        const std::string name = no_url ? n.substr(1) : n;
        assets += R"({"name":")" + name + R"(","browser_download_url":")" +
                  (no_url ? "" : "https://h/" + name) + R"(","size":3})";
    }
    // flags goes in as raw JSON between two members, so it has to bring its own leading comma, as
    // in ,"draft":true.
    return R"({"tag_name":")" + tag + "\"" + flags + R"(,"assets":[)" + assets + "]}";
}

// An answer holds the body, an error text and whether it comes from the preferred home; here the
// error is empty, as for a server that replied. The text starts as "[", so a size above 1 means
// that a release is already in it and a comma is due.
Answer answered(const std::vector<std::string>& releases, bool preferred = false) {
    std::string text = "[";
    for (const std::string& r : releases) text += (text.size() > 1 ? "," : "") + r;
    return {text + "]", "", preferred};
}

// What stands before the version is cut only when a digit follows the v: vr-v1.2.3 gives 1.2.3,
// while x-vb and a-v come back whole. A prefix must also have something before its hyphen, so -v1
// stays as it is.
TEST(TagVersionText, Table) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"v1.2.3", "1.2.3"},
        {"vr-v1.2.3", "1.2.3"},
        {"kv1r-v2.0.0", "2.0.0"},
        {"v", "v"},
        {"v1", "1"},
        {"x-vb", "x-vb"},
        {"1.2.3", "1.2.3"},
        {"ab", "ab"},
        {"", ""},
        {"-v1", "-v1"},
        {"ab-v1.0.0", "1.0.0"},
        {"a-v", "a-v"},
    };
    for (const auto& [tag, version] : cases) EXPECT_EQ(tag_version_text(tag), version) << tag;
    // Versions compare number by number, with the prefix ignored. Compared as text, 1.10.0 would
    // sort before 1.9.0.
    EXPECT_GT(compare_tags("v1.10.0", "vr-v1.9.0"), 0);
    EXPECT_EQ(compare_tags("v1.2.0", "1.2.0"), 0);
}

// The whole prefix must match, in the same case, and three numbers must follow: vr-v1.2 is one
// short, and a kv1r tag is not a kv1 tag although it begins with the same letters.
TEST(GameTags, PrefixAndThreeNumbers) {
    const struct {
        Game game;
        const char* tag;
        bool is;
    } cases[] = {
        {vr, "vr-v1.2.3", true},     {vr, "vr-v1.2", false},      {vr, "v1.2.3", false},
        {kv3, "v1.2.3", true},       {kv3, "vr-v1.2.3", false},   {kv3, "V1.2.3", false},
        {kv1r, "kv1r-v0.1.0", true}, {kv1, "kv1r-v0.1.0", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_game_tag(c.game, c.tag), c.is) << c.tag;
    // {tag} is replaced by the full tag, prefix included, which is why vr appears twice in this
    // name.
    EXPECT_EQ(game_asset_name(vr, "vr-v1.2.3", mac), "VR-Vevazur-vr-v1.2.3-mac.dmg");
    EXPECT_EQ(game_asset_name(kv3, "v1.12.0", windows), "KV3-alone-v1.12.0-win64.zip");
}

// The rows go from worst to best: no answers, a server that failed with or without a reason, a
// body that is not a list, lists with nothing usable, and then real releases. A draft, an asset
// without an address and another game's tag each count as no release, not as a failed check.
TEST(JudgeGame, Verdicts) {
    const std::string kv3_zip = "KV3-alone-v1.2.0-win64.zip";
    // An empty installed tag means the game is not installed, which changes the wording from "is
    // out" to "can be installed". An empty expected tag means that no release was picked. In the
    // last row 1.10.0 must win over 1.9.0 by number.
    const struct {
        const char* installed;
        std::vector<Answer> answers;
        GameCheck::Kind kind;
        std::string text;
        std::string tag;
    } cases[] = {
        {"", {}, GameCheck::check_failed, "Could not check for Korvash 3.", ""},
        {"",
         {{"", "the server did not answer in time", false}},
         GameCheck::check_failed,
         "Could not reach the releases of Korvash 3: the server did not answer in time.",
         ""},
        {"", {{"", "", false}}, GameCheck::check_failed, "Could not reach the releases of Korvash 3.", ""},
        {"",
         {{"{}", "", false}},
         GameCheck::check_failed,
         "The releases list for Korvash 3 could not be read (not a list of releases).",
         ""},
        {"",
         {answered({release("v1.2.0", {kv3_zip}, R"(,"draft":true)")})},
         GameCheck::no_release,
         "No release of Korvash 3 for this computer yet.",
         ""},
        {"",
         {answered({release("v1.2.0", {"!" + kv3_zip})})},
         GameCheck::no_release,
         "No release of Korvash 3 for this computer yet.",
         ""},
        {"",
         {answered({release("vr-v1.2.0", {"kv3vr-vr-v1.2.0-win64.zip"})})},
         GameCheck::no_release,
         "No release of Korvash 3 for this computer yet.",
         ""},
        {"",
         {answered({release("v1.2.0", {kv3_zip})})},
         GameCheck::release_out,
         "Korvash 3 1.2.0 can be installed.",
         "v1.2.0"},
        {"v1.2.0",
         {answered({release("v1.2.0", {kv3_zip})})},
         GameCheck::newest_installed,
         "Korvash 3 1.2.0 is the newest.",
         "v1.2.0"},
        {"v1.1.0",
         {answered({release("v1.2.0", {kv3_zip})})},
         GameCheck::release_out,
         "Korvash 3 1.2.0 is out (installed: 1.1.0).",
         "v1.2.0"},
        {"v1.1.0",
         {answered({release("v1.9.0", {"KV3-alone-v1.9.0-win64.zip"}),
                    release("v1.10.0", {"KV3-alone-v1.10.0-win64.zip"})})},
         GameCheck::release_out,
         "Korvash 3 1.10.0 is out (installed: 1.1.0).",
         "v1.10.0"},
    };
    for (const auto& c : cases) {
        const GameCheck check = judge_game(kv3, c.installed, c.answers, windows);
        EXPECT_EQ(check.kind, c.kind) << c.text;
        EXPECT_EQ(check.text, c.text);
        EXPECT_EQ(check.release.tag, c.tag) << c.text;
        // The platform asked for is kept in the result whatever the verdict, failed checks
        // included.
        EXPECT_EQ(check.platform, windows);
    }
}

// Both homes list v1.2.0, and the preferred one answers second. Their asset counts differ, 2 and
// 1, so the sizes below tell which copy became the release and which became the mirror.
TEST(JudgeGame, ThePreferredHomesCopyIsPickedWithTheOthersAsMirrors) {
    const std::string zip = "KV3-alone-v1.2.0-win64.zip";
    const std::vector<Answer> answers = {answered({release("v1.2.0", {zip, "other"})}),
                                         answered({release("v1.2.0", {zip})}, true)};
    const GameCheck check = judge_game(kv3, "", answers, windows);
    ASSERT_EQ(check.kind, GameCheck::release_out);
    EXPECT_EQ(check.release.assets.size(), 1u);
    ASSERT_EQ(check.release.mirrors.size(), 1u);
    EXPECT_EQ(check.release.mirrors[0].size(), 2u);
    ASSERT_TRUE(check.asset());
    EXPECT_EQ(check.asset()->name, zip);
}

// Games past the six fixed ones come only from an adopted catalog, which is
// fixed once per process: this case runs in a child process of its own.
TEST(JudgeGame, AGameAtIndexSevenFindsItsOwnAsset) {
    // adopt_catalog returns false once the run's games exist, so nothing in this block may ask for
    // a game before it. xa and xb follow the six fixed games at indexes 6 and 7. Failed
    // expectations reach the parent only through the exit code, hence the explicit exit with 1 or
    // 0.
    EXPECT_EXIT(
        {
            using namespace catalog_fixture;
            std::vector<Fields> games;
            for (const char* key : {"xa", "xb"}) games.push_back(game(key, 7, "kv3"));
            CheckedCatalog outside;
            std::vector<std::string> problems;
            std::string error;
            EXPECT_TRUE(check_catalog_names(catalog(games, 2, {}), "1.5.2", outside, problems, error))
                << error;
            EXPECT_TRUE(adopt_catalog(merge_catalogs(builtin_games_catalog(), outside)));
            ASSERT_EQ(catalog_game(7).key, std::string("xb"));
            const GameCheck check =
                judge_game(7, "", {answered({release("xb-v2.0.0", {"W-xb-v2.0.0.zip"})})}, windows);
            EXPECT_EQ(check.kind, GameCheck::release_out);
            EXPECT_EQ(check.text, "xb name 2.0.0 can be installed.");
            EXPECT_EQ(check.game, 7);
            ASSERT_TRUE(check.asset());
            EXPECT_EQ(check.asset()->name, "W-xb-v2.0.0.zip");
            std::exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(LauncherInstallRecord, TextAndReaderAgree) {
    // Written and read back, so both sides must agree on the keys. The exact text is compared as
    // well, which fixes the order of the lines; the reader has to skip the leading # line.
    const InstallRecord record{"kv3", "v1.12.0", "KV3-alone-v1.12.0-win64.zip", std::string(64, 'a'),
                               "github"};
    const std::string text = install_record_text(record);
    EXPECT_EQ(
        text,
        "# Installed by the Korvash 3 Vevazur launcher. This folder is the launcher's: UPDATE replaces it.\n"
        "game=kv3\ntag=v1.12.0\nfile=KV3-alone-v1.12.0-win64.zip\nsha256=" +
            std::string(64, 'a') + "\nfrom=github\n");
    kv3test::save_seed("fuzz_launcher_records", "install_record", text);
    InstallRecord back;
    EXPECT_TRUE(read_install_record(text, back));
    EXPECT_EQ(back.game, record.game);
    EXPECT_EQ(back.tag, record.tag);
    EXPECT_EQ(back.file, record.file);
    EXPECT_EQ(back.sha256, record.sha256);
    EXPECT_EQ(back.from, record.from);
}

// A line is split at its first equals sign, so game=a=b gives a=b. Keys are case-sensitive and
// must start the line, and blanks in values are kept. The result is true only when game ends up
// non-empty: a later empty game= line undoes an earlier one, while a missing tag is accepted.
TEST(LauncherInstallRecord, ReaderRules) {
    const struct {
        const char* text;
        bool ok;
        const char* game;
        const char* tag;
    } cases[] = {
        {"game=kv3\ntag=v1\ntag=v2\n", true, "kv3", "v2"},  // the last line of a key wins
        {"game=kv3\r\ntag=\r\ntag=v3\r\n", true, "kv3", "v3"},
        {"tag=v1\nfile=x\n", false, "", "v1"},
        {"#game=kv3\n game=kv3\nGAME=kv3\n", false, "", ""},
        {"game=a=b\nnoequals\n\n", true, "a=b", ""},
        {"game=kv3\ntag= v1 \n", true, "kv3", " v1 "},
        {"game=kv3\ngame=\n", false, "", ""},
        {"", false, "", ""},
    };
    for (const auto& c : cases) {
        // Filled with old values to show that the reader clears the record first, even for a text
        // it refuses. No row has a from line, so that field must come back empty.
        InstallRecord r{"old", "old", "old", "old", "old"};
        EXPECT_EQ(read_install_record(c.text, r), c.ok) << c.text;
        EXPECT_EQ(r.game, c.game) << c.text;
        EXPECT_EQ(r.tag, c.tag) << c.text;
        EXPECT_EQ(r.from, "");
        // c is a reference into the array, so the difference of the addresses is the row's index
        // and gives each seed its own name.
        kv3test::save_seed("fuzz_launcher_records", "reader_" + std::to_string(&c - cases), c.text);
    }
}

// Half a megabyte is 524288 bytes: exactly that much rounds up to 1 MB, and one byte less is
// "under 1 MB". The largest 64-bit value must come out as 2^44 MB; adding the half before dividing
// would wrap around and give a tiny size.
TEST(SizeText, HalvesRoundUp) {
    const std::vector<std::pair<std::uint64_t, std::string>> cases = {
        {0, "under 1 MB"}, {524287, "under 1 MB"}, {524288, "1 MB"},
        {1572864, "2 MB"}, {1572863, "1 MB"},      {~std::uint64_t{0}, "17592186044416 MB"},
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(size_text(bytes), text) << bytes;
}

// With the six built-in games, 6 is the first index out of range; the number in brackets is the
// count. The list of answers is empty, so the abort has to come before the answers are judged, or
// a failed check would be returned.
TEST(JudgeGameDeathTest, AGameOutsideTheRunAborts) {
    EXPECT_DEATH(judge_game(6, "", {}, windows), "games catalog: no game 6 this run \\(6\\)");
}

}  // namespace
