// RESET and DELETE over a small write folder: which removal each choice
// gets, with its exact question or refusal, and what carrying it out leaves
// on disk (only marked folders go, never through a link).

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "korv3/mods/campaigns/campaigns.h"
#include "korv3/mods/lists/mods_removal.h"
#include "testing/mod_tree.h"
#include "testing/testing.h"

namespace {

namespace fs = std::filesystem;

// A write folder rebuilt for each test, with mods and campaigns that differ in marker, kind and
// base. dir is declared first because the members after it are built from its path, and members
// are initialised in order of declaration.
struct RemovalFixture : ::testing::Test {
    kv3test::TempDir dir;
    kv3test::ModTree tree{dir / "w"};
    fs::path root = dir / "w";
    std::string w = root.string();

    void SetUp() override {
        // kv3-mod-added.txt or kv3-editor.txt marks a mod as one that may be deleted; hand and
        // handtour have neither. onbase names basemod as its base, which blocks basemod's deletion
        // although it is marked.
        tree.mod_txt("added", {"name=Added"})
            .file("added", "kv3-mod-added.txt", "Added by the game\n")
            .mod_txt("edited", {"name=Edited"})
            .file("edited", "kv3-editor.txt", "x\n")
            .mod_txt("hand", {"name=Hand"})
            .mod_txt("tour", {"name=Tour", "kind=campaign"})
            .file("tour", "kv3-mod-added.txt", "x\n")
            .mod_txt("mycopy", {"name=My Copy", "kind=campaign", "base=kv3"})
            .file("mycopy", "kv3-editor.txt", "x\n")
            .mod_txt("handtour", {"name=Hand Tour", "kind=campaign"})
            .mod_txt("basemod", {"name=Base Mod"})
            .file("basemod", "kv3-mod-added.txt", "x\n")
            .mod_txt("onbase", {"name=On Base", "kind=campaign", "base=basemod"})
            .file("onbase", "kv3-mod-added.txt", "x\n");
        // mycopy has a marked mod and a marked campaign folder, left only the campaign folder.
        // tour's campaign folder, written below, gets ticks but no marker, which is why deleting
        // tour spares it.
        marked_campaign("mycopy");
        kv3test::write_file(root / "campaigns" / "mycopy" / "pilots" / "Ann.kv3", "p");
        marked_campaign("left");
        marked_campaign("kv3");
        kv3test::write_file(root / "campaigns" / "kv3" / "mods.txt", "mod=added\n");
        kv3test::write_file(root / "campaigns" / "tour" / "mods.txt", "mod=added\nmod=hand\n");
    }
    void marked_campaign(const std::string& key) {
        // The text has no quoted title, so the leftover campaign is shown by its key, as in "what
        // is left of left".
        kv3test::write_file(root / "campaigns" / key / "kv3-campaign.txt", "Made by the game\n");
    }
};

TEST_F(RemovalFixture, EachChoiceGetsItsKindAndQuestion) {
    const struct {
        bool mod;
        const char* name;
        const char* playing;
        // 0 refuses, 1 removes a campaign's mod and its campaign folder, 2 a plain mod, 3 a
        // campaign's mod while its campaign folder stays, 4 is for a campaign folder without a
        // mod, and 5 resets the game's own campaign.
        std::int32_t kind;
        const char* words;  // the question, or the refusal for kind 0
    } cases[] = {
        {false, "kv3", "", 5,
         "Reset Korvash 3 to the original? Its ticked mods are cleared. It has no pilots or saved games "
         "here. Your "
         "pilots in the main game are not changed."},
        {false, "mycopy", "", 1, "Delete My Copy? Its 1 pilot and 0 saved games go with it."},
        {false, "tour", "", 3, "Delete Tour? Its pilots and saved games are kept: import it again to go on."},
        {false, "left", "", 4, "Delete what is left of left? It has no pilots or saved games."},
        {false, "handtour", "", 0,
         "Hand Tour was not added by the game: remove its folder from the mods folder yourself."},
        {false, "tour", "tour", 0, "Tour is being played: leave it first."},
        {false, "ia", "", 0, "Instant Action's mods are turned off on its own screen (ALL OFF)."},
        {false, "mp", "", 0, "Multiplayer's mods are turned off on its own screen (ALL OFF)."},
        {false, "nothing", "", 0, "Choose a campaign."},
        {true, "added", "", 2, "Delete Added? It is ticked for: Korvash 3, Tour."},
        {true, "edited", "", 2, "Delete Edited? It is not ticked for any campaign."},
        {true, "hand", "", 0,
         "Hand was not added by the game: remove its folder from the mods folder yourself."},
        {true, "basemod", "", 0,
         "Base Mod cannot be deleted: On Base is built on it. Delete that one first."},
        {true, "nothing", "", 0, "Choose a mod."},
    };
    for (const auto& c : cases) {
        const korv3::RemovalPlan plan =
            c.mod ? korv3::plan_mod_removal(w, c.name) : korv3::plan_campaign_removal(w, c.name, c.playing);
        EXPECT_EQ(plan.kind, c.kind) << c.name;
        // One column serves both texts: a refusing plan is checked by its refusal, any other by
        // its question.
        EXPECT_EQ(plan.kind == 0 ? plan.refusal : plan.question, c.words) << c.name;
        EXPECT_EQ(plan.verb, c.kind == 0 ? "" : c.kind == 5 ? "RESET" : "DELETE") << c.name;
    }
    // by_hand is set for the refusals that tell the player to remove the folder himself.
    EXPECT_TRUE(korv3::plan_mod_removal(w, "hand").by_hand);
    EXPECT_TRUE(korv3::plan_campaign_removal(w, "handtour", "").by_hand);
}

// The linked mod does carry the marker, but in the folder the link leads to; reached through a
// link it is refused like an unmarked one.
TEST_F(RemovalFixture, ALinkedOrUnmarkedModIsNeverRemoved) {
    kv3test::TempDir elsewhere;
    kv3test::write_file(elsewhere / "real" / "mod.txt", "name=Linked\n");
    kv3test::write_file(elsewhere / "real" / "kv3-mod-added.txt", "x\n");
    std::error_code ec;
    fs::create_directory_symlink(elsewhere / "real", root / "mods" / "linked", ec);
    // Making a link can fail for lack of rights or of file system support, and then there is
    // nothing to test.
    if (ec) GTEST_SKIP() << "no symbolic links here";
    const korv3::RemovalPlan linked = korv3::plan_mod_removal(w, "linked");
    EXPECT_EQ(linked.kind, 0);
    // Only the part from " was" on is compared, so the test does not depend on how the linked mod
    // is named.
    EXPECT_EQ(linked.refusal.substr(linked.refusal.find(" was")),
              " was not added by the game: remove its folder from the mods folder yourself.");
    // Carrying out a refused plan, or a forged one, removes nothing.
    std::string reason;
    EXPECT_FALSE(korv3::carry_out_removal(w, linked, reason));
    // A plan filled in by hand that claims the marker for hand, which has none. Carrying out must
    // go by what is on disk, or a stale or wrong plan would delete the player's own folder.
    korv3::RemovalPlan forged;
    forged.kind = 2;
    forged.mod = "hand";
    forged.marker = "kv3-mod-added.txt";
    EXPECT_FALSE(korv3::carry_out_removal(w, forged, reason));
    EXPECT_TRUE(fs::exists(root / "mods" / "hand" / "mod.txt"));
    EXPECT_TRUE(fs::exists(elsewhere / "real" / "mod.txt"));
}

TEST_F(RemovalFixture, CarryingOutRemovesWhatThePlanNames) {
    std::string reason;
    // Kind 1: mod and campaign folder both go, and with the latter the pilot Ann.
    ASSERT_TRUE(korv3::carry_out_removal(w, korv3::plan_campaign_removal(w, "mycopy", ""), reason)) << reason;
    EXPECT_FALSE(fs::exists(root / "mods" / "mycopy"));
    EXPECT_FALSE(fs::exists(root / "campaigns" / "mycopy"));
    // Kind 3: only the mod goes. The campaign folder stays, so that importing the mod again finds
    // its pilots and ticks.
    ASSERT_TRUE(korv3::carry_out_removal(w, korv3::plan_campaign_removal(w, "tour", ""), reason)) << reason;
    EXPECT_FALSE(fs::exists(root / "mods" / "tour"));
    EXPECT_TRUE(fs::exists(root / "campaigns" / "tour" / "mods.txt"));
    // Being ticked for a campaign is mentioned in the question but does not block the deletion.
    ASSERT_TRUE(korv3::carry_out_removal(w, korv3::plan_mod_removal(w, "added"), reason)) << reason;
    EXPECT_FALSE(fs::exists(root / "mods" / "added"));
    // The campaigns that ticked it keep their ticks.
    EXPECT_EQ(korv3::read_campaign_mods(w, "kv3"), std::vector<std::string>{"added"});
}

TEST_F(RemovalFixture, ResetMakesTheGamesCampaignFolderAgainOrAnew) {
    std::string reason;
    const korv3::RemovalPlan reset = korv3::plan_campaign_removal(w, "kv3", "");
    // The reset empties the ticks, here "added", and leaves a campaign folder with its marker in
    // place.
    ASSERT_TRUE(korv3::carry_out_removal(w, reset, reason)) << reason;
    EXPECT_TRUE(korv3::read_campaign_mods(w, "kv3").empty());
    EXPECT_TRUE(fs::exists(root / "campaigns" / "kv3" / "kv3-campaign.txt"));
    // The same plan must also work when the folder has vanished since it was made; it is then
    // created anew.
    fs::remove_all(root / "campaigns" / "kv3");
    ASSERT_TRUE(korv3::carry_out_removal(w, reset, reason)) << reason;
    EXPECT_TRUE(fs::exists(root / "campaigns" / "kv3" / "kv3-campaign.txt"));
    // A reset aimed at another campaign is refused with a reason, so a wrong key cannot clear
    // tour's folder.
    korv3::RemovalPlan wrong = reset;
    wrong.campaign = "tour";
    EXPECT_FALSE(korv3::carry_out_removal(w, wrong, reason));
    EXPECT_EQ(reason, "only the game's own campaign is reset");
}

// A.KV3 and B.kv3 make two pilots, as case is ignored. ".kv3" has no name before the ending and
// notes.txt another ending, so neither counts; g.kv3 under games is the one saved game.
TEST_F(RemovalFixture, PilotsAndGamesAreCountedAsPlainKv3FilesOnly) {
    const fs::path pilots = root / "campaigns" / "tour" / "pilots";
    kv3test::write_file(pilots / "A.KV3", "p");
    kv3test::write_file(pilots / "B.kv3", "p");
    kv3test::write_file(pilots / ".kv3", "p");
    kv3test::write_file(pilots / "notes.txt", "p");
    kv3test::write_file(pilots / "games" / "g.kv3", "g");
    EXPECT_EQ(korv3::pilots_and_games_words(w, "tour", false), "Its 2 pilots and 1 saved game go with it.");
    // With the last argument true the sentence ends in "here", which the reset question uses to
    // set these pilots apart from those of the main game.
    EXPECT_EQ(korv3::pilots_and_games_words(w, "kv3", true), "It has no pilots or saved games here.");
}

}  // namespace
