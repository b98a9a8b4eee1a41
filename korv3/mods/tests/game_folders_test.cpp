// Removing folders the game made: only with their marker, links removed as
// links, and the reason sentences.

#include <filesystem>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

#include "korv3/mods/game_folders.h"
#include "korv3/mods/tests/mod_add_fixtures.h"
#include "testing/testing.h"

namespace {

namespace fs = std::filesystem;

// The link sits a level down inside the marked folder, so the removal meets it on its way through
// the tree and must delete the link without entering it. The stale text shows that a success
// empties the reason.
TEST(GameFolders, MarkedFolderAndLinks) {
    kv3test::TempDir tmp;
    modadd::make_tree(tmp / "outside", {{"keep.txt", "k"}});
    modadd::make_tree(tmp / "made", {{"kv3-mod-staging.txt", "m"}, {"a/b.txt", "b"}});
    fs::create_directory_symlink(tmp / "outside", tmp / "made" / "a" / "out");
    std::string why = "stale";
    EXPECT_TRUE(korv3::remove_marked_folder((tmp / "made").string(), "kv3-mod-staging.txt", &why));
    EXPECT_EQ(why, "");
    EXPECT_FALSE(fs::exists(tmp / "made"));
    EXPECT_TRUE(fs::exists(tmp / "outside" / "keep.txt"));
}

TEST(GameFolders, RemovingALinkToAFolderLeavesTheFolderWhole) {
    kv3test::TempDir tmp;
    modadd::make_tree(tmp / "outside", {{"keep.txt", "k"}, {"deep/more.txt", "m"}});
    fs::create_directory_symlink(tmp / "outside", tmp / "link");
    std::string why;
    EXPECT_TRUE(korv3::remove_tree(tmp / "link", &why)) << why;
    // symlink_status looks at the link itself. A plain exists follows it, and would also say false
    // for a link left behind with its target deleted.
    EXPECT_FALSE(fs::exists(fs::symlink_status(tmp / "link")));
    EXPECT_TRUE(fs::exists(tmp / "outside" / "keep.txt"));
    EXPECT_TRUE(fs::exists(tmp / "outside" / "deep" / "more.txt"));
}

// The marker must be a plain file: in f it is a folder and in g a link to a real file, and both
// count as no marker. h has a proper one but is named through a link, which is refused all the
// same.
TEST(GameFolders, MarkedFolderRefusals) {
    kv3test::TempDir tmp;
    const std::string f = (tmp / "f").string();
    modadd::make_tree(tmp / "f", {modadd::folder("kv3-mod-staging.txt")});
    modadd::make_tree(tmp / "g", {{"real.txt", "r"}, modadd::link("kv3-mod-staging.txt", "real.txt")});
    modadd::make_tree(tmp / "h", {{"kv3-mod-staging.txt", "m"}});
    fs::create_directory_symlink(tmp / "h", tmp / "link");
    struct Case {
        std::string folder;
        const char* marker;
        std::string why;
    };
    const Case cases[] = {
        {f, nullptr, "no folder or marker named"},
        {"", "kv3-mod-staging.txt", "no folder or marker named"},
        {f, "a/b", "no folder or marker named"},
        {f, "kv3-mod-staging.txt", f + " has no kv3-mod-staging.txt: not made by the game, so not removed"},
        {(tmp / "g").string(), "kv3-mod-staging.txt",
         (tmp / "g").string() + " has no kv3-mod-staging.txt: not made by the game, so not removed"},
        {(tmp / "link").string(), "kv3-mod-staging.txt", (tmp / "link").string() + " is a link: not removed"},
        {(tmp / "none").string(), "kv3-mod-staging.txt", (tmp / "none").string() + " is not there"},
    };
    for (const Case& c : cases) {
        std::string why;
        EXPECT_FALSE(korv3::remove_marked_folder(c.folder, c.marker, &why));
        EXPECT_EQ(why, c.why);
    }
    // The folder behind the refused link still has its marker, so nothing was removed through the
    // link.
    EXPECT_TRUE(fs::exists(tmp / "h" / "kv3-mod-staging.txt"));
}

// In a campaign a subfolder the game does not know stops the removal: saves does so in c2, while
// PILOTS, Configs and the loose any.txt in c1 do not. A mod may hold any folder, as m1 does.
TEST(GameFolders, GameFolder) {
    kv3test::TempDir tmp;
    const std::string root = tmp.path().string();
    modadd::make_tree(
        tmp / "campaigns" / "c1",
        {{"kv3-campaign.txt", "m"}, {"PILOTS/p", "p"}, modadd::folder("Configs"), {"any.txt", "x"}});
    modadd::make_tree(tmp / "campaigns" / "c2", {{"kv3-campaign.txt", "m"}, modadd::folder("saves")});
    modadd::make_tree(tmp / "mods" / "m1", {{"kv3-mod-added.txt", "m"}, modadd::folder("anything")});
    struct Case {
        const char* kind;
        std::string name;
        const char* marker;
        std::string why;
    };
    // Each case spoils one thing. The kind must be spelled exactly, so "Campaigns" and "campaign"
    // both fail, and a name must be a single path part, with a backslash refused like a slash.
    const Case cases[] = {
        {"Campaigns", "c1", "kv3-campaign.txt", "not a folder of the game's"},
        {"campaign", "c1", "kv3-campaign.txt", "not a folder of the game's"},
        {"mods", "..", "kv3-mod-added.txt", "\"..\" is not a folder's name"},
        {"mods", "a/b", "kv3-mod-added.txt", "\"a/b\" is not a folder's name"},
        {"mods", "a\\b", "kv3-mod-added.txt", "\"a\\b\" is not a folder's name"},
        {"mods", "", "kv3-mod-added.txt", "\"\" is not a folder's name"},
        {"mods", "m1", "a/b", "no marker named"},
        {"campaigns", "c2", "kv3-campaign.txt",
         root + "/campaigns/c2 holds a folder the game did not put there (saves): not removed"},
    };
    for (const Case& c : cases) {
        std::string why;
        EXPECT_FALSE(korv3::remove_game_folder(root, c.kind, c.name, c.marker, &why));
        EXPECT_EQ(why, c.why);
    }
    // The same c1 and m1 that were refused above now go, so it was the arguments and not the
    // folders that were at fault. The reason may be left out.
    EXPECT_TRUE(korv3::remove_game_folder(root, "campaigns", "c1", "kv3-campaign.txt"));
    EXPECT_TRUE(korv3::remove_game_folder(root, "mods", "m1", "kv3-mod-added.txt"));
    EXPECT_FALSE(fs::exists(tmp / "campaigns" / "c1"));
    EXPECT_FALSE(fs::exists(tmp / "mods" / "m1"));

    // A mods folder that is itself a link.
    modadd::make_tree(tmp / "elsewhere" / "m2", {{"kv3-mod-added.txt", "m"}});
    // A second root is needed because the first already has a real mods folder. m2 is a real
    // folder with its marker, yet it is refused because the folder above it is a link.
    kv3test::TempDir other;
    fs::create_directory_symlink(tmp / "elsewhere", other / "mods");
    std::string why;
    EXPECT_FALSE(korv3::remove_game_folder(other.path().string(), "mods", "m2", "kv3-mod-added.txt", &why));
    EXPECT_EQ(why, other.path().string() + "/mods/m2 is a link: not removed");
    EXPECT_TRUE(fs::exists(tmp / "elsewhere" / "m2" / "kv3-mod-added.txt"));
}

TEST(GameFolders, UndeletableFileIsNamed) {
    // Permission bits do not stop the superuser, so the removal would succeed and the test would
    // fail.
    if (::geteuid() == 0) GTEST_SKIP() << "the superuser deletes from read-only folders";
    kv3test::TempDir tmp;
    modadd::make_tree(tmp / "made", {{"kv3-mod-staging.txt", "m"}, {"locked/x.txt", "x"}});
    // Read and execute let the folder be listed and entered, but deleting a file needs write
    // permission on the folder that holds it. The reason must therefore name x.txt and not the
    // folder asked for.
    fs::permissions(tmp / "made" / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    std::string why;
    EXPECT_FALSE(korv3::remove_marked_folder((tmp / "made").string(), "kv3-mod-staging.txt", &why));
    EXPECT_EQ(why, "could not remove " + (tmp / "made" / "locked" / "x.txt").string());
    // Gives the write permission back, without which x.txt could not be deleted when the temporary
    // folder is cleared.
    fs::permissions(tmp / "made" / "locked", fs::perms::owner_all);
}

// The tests look at the path itself and not at what it leads to: a link to nothing is still a
// link, and a link to a plain file is not a plain file.
TEST(GameFolders, LinkTests) {
    kv3test::TempDir tmp;
    kv3test::write_file(tmp / "f", "x");
    fs::create_symlink(tmp / "f", tmp / "l");
    fs::create_symlink(tmp / "gone", tmp / "dangling");
    EXPECT_FALSE(korv3::is_link((tmp / "missing").string()));
    EXPECT_FALSE(korv3::is_link((tmp / "f").string()));
    EXPECT_TRUE(korv3::is_link((tmp / "l").string()));
    EXPECT_TRUE(korv3::is_link(tmp / "dangling"));
    EXPECT_TRUE(korv3::is_plain_file(tmp / "f"));
    EXPECT_FALSE(korv3::is_plain_file(tmp / "l"));
    for (const char* bad : {"", ".", "..", "a/b", "a\\b"}) EXPECT_FALSE(korv3::is_plain_name(bad)) << bad;
    // The length of 3 is needed: without it the view would end at the zero byte and test the plain
    // name "a".
    EXPECT_FALSE(korv3::is_plain_name(std::string_view("a\0b", 3)));
    // Only "." and ".." as whole names are refused, not every name that starts with dots.
    EXPECT_TRUE(korv3::is_plain_name("..a"));
}

}  // namespace
