// A mod's campaign played as a campaign game: the switch of the pilots
// folder, the games' titles, operations, next missions, briefings and movies,
// and a whole run through three missions whose saves record the campaign and
// whose loads compare it once.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "draxel/qsave/save_archive.h"
#include "korv3/mods/campaigns/campaigns.h"
#include "korv3/mods/mod_campaign.h"
#include "korv3/mods/mount/mounted_mods.h"
#include "korv3/mods/mount/saved_mods.h"
#include "korv3/pilot/mod_campaign_game.h"
#include "korv3/pilot/tests/pilot_fixture.h"
#include "testing/mod_tree.h"

namespace {

namespace fs = std::filesystem;
using korv3::CampaignFile;
using korv3::CampaignGame;
using korv3::CampaignMission;
using korv3::ModCampaignGame;

// Saves and loads through the save registry, recording each call.
class SavingHooks : public kv3test::RecordingHooks {
public:
    // Recorded before the work, so a save that fails is still in the list. The qualified call goes
    // straight to PilotHooks and past RecordingHooks, so that a real file is written.
    bool save_game(const char* path, std::int32_t value) override {
        kv3test::g_calls.push_back({"save", path, value});
        return korv3::PilotHooks::save_game(path, value);
    }
    bool load_game(const char* path, std::int32_t value) override {
        kv3test::g_calls.push_back({"load", path, value});
        return korv3::PilotHooks::load_game(path, value);
    }
};

// The default of -1 means that the mission sets no field bases and the count held stays. 0 is a
// real count and must not be taken for unset.
CampaignMission mission(const char* world, int number, const char* heading, int bases = -1) {
    CampaignMission m;
    m.world = world;
    m.number = number;
    m.heading = heading;
    m.bases = bases;
    return m;
}

// Sets up a campaign in memory and asks its games. play() starts the campaign, after which
// new_campaign_game makes ModCampaignGame objects for it; game_at() then picks one by its position
// in the mission list, counted from 1, with the operation always 1. What is being played is global
// state, so play() has to come first, and a second play() replaces the campaign for games made
// later.
class ModCampaignGameTest : public kv3test::PilotTest {
protected:
    void TearDown() override {
        // The campaign being played, the mounted list, the identities, the save record and the
        // save registry are global and would carry over into the next test. The
        // forget_pilot_screens callback has to go too, because one test stores a lambda that
        // refers to its own local variable.
        korv3::leave_mod_campaign();
        korv3::mod_campaigns().clear();
        korv3::campaign_identity() = {};
        korv3::loaded_campaign_identity() = {};
        korv3::loaded_mods_record() = {};
        korv3::save_mods_pending() = false;
        korv3::forget_pilot_screens() = nullptr;
        qsave::shutdown();
        kv3test::PilotTest::TearDown();
    }

    // Plays `campaign` (as a mounted campaign file of the mod "m" named "c").
    void play(std::vector<CampaignMission> missions, std::string movie_start = {}) {
        CampaignFile c;
        c.mod = "m";
        c.key_name = "c";
        c.name = "Tour";
        c.movie_start = std::move(movie_start);
        c.missions = std::move(missions);
        std::string reason;
        // A failure here ends play() but not the test that called it, because the fatal assertion
        // only returns from this function.
        ASSERT_TRUE(c.start_playing(reason)) << reason;
    }
    std::unique_ptr<CampaignGame> game_at(std::int32_t position) {
        return korv3::new_campaign_game(nullptr, 1, position);
    }
};

TEST_F(ModCampaignGameTest, TitlesCountDirectlyPrecedingMissionsOfTheSameHeading) {
    play({mission("c1", 1, ""), mission("c1", 2, ""), mission("c1", 3, "Alpha"), mission("c1", 4, "Alpha"),
          mission("c1", 5, "Beta"), mission("c1", 6, "Alpha")});
    // The sixth mission is headed Alpha again but follows Beta, so its count starts over at 1
    // instead of going on to 3. Missions without a heading get the plain title.
    const char* const want[] = {"Mission 1",        "Mission 2",       "Alpha, Mission 1",
                                "Alpha, Mission 2", "Beta, Mission 1", "Alpha, Mission 1"};
    for (int p = 1; p <= 6; ++p) {
        auto g = game_at(p);
        EXPECT_EQ(g->display_name(), want[p - 1]) << p;
        // Checked before text(12) is asked, so it is not that call which fills the field.
        EXPECT_EQ(g->game_text, want[p - 1]);
        EXPECT_EQ(g->text(12), want[p - 1]);
    }
    // Past the campaign's missions: the plain title with the position.
    EXPECT_EQ(game_at(7)->display_name(), "Mission 7");
}

TEST_F(ModCampaignGameTest, OperationsFollowTheWorldsAndStartsOperationComparesNeighbours) {
    play({mission("c1", 3, "A"), mission("C1", 4, "A"), mission("c2", 1, "A"), mission("moon", 2, "A"),
          mission("c3", 9, "A")});
    struct Row {
        int operation;
        bool starts;
        int number;
    };
    // The operation comes from the world: c1, c2 and c3 give 1, 2 and 3, and moon gives 4. World
    // names compare without case, so C1 after c1 starts nothing new. The headings are all the same
    // and play no part. The last column is the number from the mission's own entry, not its
    // position: position 1 has number 3.
    const Row want[] = {{1, true, 3}, {1, false, 4}, {2, true, 1}, {4, true, 2}, {3, true, 9}};
    for (int p = 1; p <= 5; ++p) {
        auto g = game_at(p);
        auto* m = dynamic_cast<ModCampaignGame*>(g.get());
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->operation_number(), want[p - 1].operation) << p;
        EXPECT_EQ(m->starts_operation(), want[p - 1].starts) << p;
        EXPECT_EQ(m->mission_number(), want[p - 1].number) << p;
        EXPECT_EQ(m->is_last_mission(), p == 5);
    }
    // The temporary game lives until the end of the full expression, so the pointer taken from it
    // is still good for the call.
    EXPECT_EQ(dynamic_cast<ModCampaignGame*>(game_at(1).get())->world(), 0);
    EXPECT_EQ(dynamic_cast<ModCampaignGame*>(game_at(4).get())->world(), -1);  // no mod adds the world moon
}

TEST_F(ModCampaignGameTest, NoMissionAnswers) {
    play({mission("c1", 1, "A")});
    // With one mission in the campaign, these lie just before it, just after it and below zero.
    for (int p : {0, 2, -3}) {
        auto g = game_at(p);
        auto* m = dynamic_cast<ModCampaignGame*>(g.get());
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->operation_number(), 0);
        EXPECT_EQ(m->mission_number(), 0);
        EXPECT_EQ(m->world(), -1);
        EXPECT_FALSE(m->briefing_name());
        EXPECT_FALSE(m->movie_name());
        // A position without a mission counts as starting an operation, and it does not resume
        // from a save either.
        EXPECT_TRUE(m->starts_operation());
        EXPECT_FALSE(m->load_saved_game());
        std::int32_t o = 0, n = 0, b = 7;
        EXPECT_TRUE(m->next_mission(o, n, b));
        // The bases come back as they went in, so the caller's count survives the end of the
        // campaign.
        EXPECT_EQ(b, 7);
    }
}

TEST_F(ModCampaignGameTest, NextMissionAndItsFieldBases) {
    play({mission("c1", 1, "A", 2), mission("c1", 2, "A"), mission("c1", 3, "A", 0)});
    struct Row {
        int position;
        bool over;
        int mission;
        int bases;
    };
    // The field bases held are 5 before each call.
    const Row rows[] = {{1, false, 2, 5}, {2, false, 3, 0}, {3, true, 4, 5}};
    for (const Row& r : rows) {
        auto g = game_at(r.position);
        g->field_bases = 5;
        // 9 and 0 are not the game's own position, so the results have to come from the game and
        // not from what was passed in.
        std::int32_t o = 9, m = 0, b = 5;
        EXPECT_EQ(g->next_mission(o, m, b), r.over) << r.position;
        EXPECT_EQ(o, 1);
        EXPECT_EQ(m, r.mission);
        EXPECT_EQ(b, r.bases) << r.position;
    }
}

TEST_F(ModCampaignGameTest, TheFirstMissionsBasesAndTheStartMovie) {
    play({mission("c1", 1, "A", 0), mission("c1", 2, "A")}, "intro");
    auto first = game_at(1);
    EXPECT_EQ(first->field_bases, 0);
    // Both counts need the campaign's value: a commit goes back to the one recorded at the start,
    // which would otherwise undo the 0.
    EXPECT_EQ(first->field_bases_at_start, 0);
    EXPECT_EQ(first->start_movie(), "intro");
    EXPECT_FALSE(game_at(2)->start_movie());
    play({mission("c1", 1, "A"), mission("c1", 2, "A")});
    EXPECT_EQ(game_at(1)->field_bases, 3);  // the count every new campaign game starts with
    EXPECT_FALSE(game_at(1)->start_movie());
}

TEST_F(ModCampaignGameTest, BriefingDashIsNoneAndMoviesAreNamed) {
    CampaignMission a = mission("c1", 1, "A");
    a.briefing = "brief_a";
    CampaignMission b = mission("c1", 2, "A");
    b.movie = "intro";  // the campaign file reads a "-" briefing as none
    play({a, b});
    auto g2 = game_at(2);
    auto* second = dynamic_cast<ModCampaignGame*>(g2.get());
    ASSERT_NE(second, nullptr);
    // The second mission has no briefing, so the answer is no value at all instead of an empty
    // name.
    EXPECT_FALSE(second->briefing_name());
    EXPECT_EQ(second->movie_name(), "intro");
    EXPECT_EQ(dynamic_cast<ModCampaignGame*>(game_at(1).get())->briefing_name(), "brief_a");
}

TEST_F(ModCampaignGameTest, EnteringTheSameCampaignKeepsThePilotAnotherDoesNot) {
    play({mission("c1", 1, "A")});
    korv3::current_pilot() = korv3::pilot_create("Ann");
    ASSERT_NE(korv3::current_pilot(), nullptr);
    int forgotten = 0;
    // Counts how often the screens are told to let go of the pilot. It is set after the first
    // play(), so only the second one is counted.
    korv3::forget_pilot_screens() = [&forgotten] { ++forgotten; };
    play({mission("c1", 1, "A")});
    ASSERT_NE(korv3::current_pilot(), nullptr);
    EXPECT_EQ(korv3::current_pilot()->name(), "Ann");
    // The pilot survives entering the same campaign again, but the screens are still told to
    // forget it.
    EXPECT_EQ(forgotten, 1);

    // Built by hand because play() always uses the key m~c. A different key means a different
    // pilots folder, so the current pilot no longer belongs and is dropped.
    CampaignFile other;
    other.mod = "m";
    other.key_name = "d";
    other.missions = {mission("c1", 1, "A")};
    std::string reason;
    ASSERT_TRUE(other.start_playing(reason));
    EXPECT_EQ(korv3::current_pilot(), nullptr);
    EXPECT_EQ(korv3::pilots_folder(), "campaigns\\m~d\\pilots");
}

TEST_F(ModCampaignGameTest, AGameMadeBeforeTheCampaignStaysPlain) {
    // The kind is settled when the game is made: starting a campaign later does not change an
    // existing game, and leaving one makes new games plain again.
    std::unique_ptr<CampaignGame> before = korv3::new_campaign_game(nullptr, 2, 3);
    EXPECT_EQ(dynamic_cast<ModCampaignGame*>(before.get()), nullptr);
    play({mission("c1", 1, "A")});
    EXPECT_EQ(dynamic_cast<ModCampaignGame*>(before.get()), nullptr);
    EXPECT_EQ(before->operation_number(), 2);
    korv3::leave_mod_campaign();
    EXPECT_EQ(korv3::playing_mod_campaign(), nullptr);
    EXPECT_EQ(korv3::pilots_folder(), "pilots");
    EXPECT_EQ(dynamic_cast<ModCampaignGame*>(korv3::new_campaign_game(nullptr, 1, 1).get()), nullptr);
}

TEST_F(ModCampaignGameTest, AFolderTheGameDidNotMakeRefusesTheCampaign) {
    // The folder exists and holds a stranger's file. The refusal gives a reason and changes
    // nothing else: no campaign is being played and the pilots folder stays the usual one.
    kv3test::write_file(dir_ / "campaigns" / "m~c" / "stray.txt", "not ours");
    CampaignFile c;
    c.mod = "m";
    c.key_name = "c";
    c.missions = {mission("c1", 1, "A")};
    std::string reason;
    EXPECT_FALSE(c.start_playing(reason));
    EXPECT_FALSE(reason.empty());
    EXPECT_EQ(korv3::playing_mod_campaign(), nullptr);
    EXPECT_EQ(korv3::pilots_folder(), "pilots");
}

TEST_F(ModCampaignGameTest, TheMainMenusEntryPlaysAMountedCampaignOrSaysWhyNot) {
    CampaignFile c;
    c.mod = "m";
    c.key_name = "c";
    c.missions = {mission("c1", 1, "A")};
    korv3::mod_campaigns() = {c};
    testing::internal::CaptureStdout();
    // An empty answer means that the campaign was started; otherwise the answer is the reason. Mod
    // and key must match exactly, case included, unlike the world names of the missions.
    EXPECT_EQ(korv3::play_mod_campaign_entry("m", "C"),
              "its campaign is not among the mounted mods'");  // exact comparison
    EXPECT_EQ(korv3::play_mod_campaign_entry("M", "c"), "its campaign is not among the mounted mods'");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "the main menu logs the reason with its entry";
    EXPECT_EQ(korv3::playing_mod_campaign(), nullptr);
    EXPECT_EQ(korv3::play_mod_campaign_entry("m", "c"), "");
    ASSERT_NE(korv3::playing_mod_campaign(), nullptr);
    EXPECT_EQ(korv3::playing_mod_campaign()->key(), "m~c");
}

// What a save's "Mods" section holds, item by item.
std::vector<std::pair<std::string, std::string>> g_items;
// Has the signature the save registry expects of a section's load function. The length is used
// because the data is not promised to end in a zero, and the comparison later is byte for byte.
void capture(qsave::Section&, const char* item, const void* data, std::uint32_t length, void*) {
    g_items.emplace_back(item, std::string(static_cast<const char*>(data), length));
}

TEST_F(ModCampaignGameTest, ThreeMissionsOfAModsCampaignFromStartToSaveAndLoad) {
    SavingHooks saving;
    // This test reads its saves back, so the hooks have to write real files through the registry.
    korv3::set_pilot_hooks(&saving);
    const std::string w = dir_.path().string();
    kv3test::ModTree tree(dir_.path());
    // An op line gives the heading for the missions after it, and its bases reach the first of
    // them. The dash in the second mission's entry fills the briefing's place, so that mov2 is
    // read as the movie.
    tree.mod_txt("mymod", {"name=My Mod", "campaign=three.txt"})
        .file("mymod", "qbd/c1/reader.qbd", "R")
        .campaign("mymod", "three.txt",
                  {"name=Three", "movie_start=intro", "op=Alpha bases=2", "mission=c1 1 brief1",
                   "mission=c1 2 - mov2 bases=1", "op=Beta", "mission=moon 3 brief3"})
        .mod_txt("other", {"name=Other"})
        .file("other", "qbd/c2/reader.qbd", "O");
    CampaignFile loaded;
    ASSERT_TRUE(korv3::load_mod_campaign((dir_ / "mods" / "mymod").string(), "mymod", "three.txt", loaded))
        << loaded.error;
    korv3::mod_campaigns() = {loaded};
    const std::optional<korv3::CampaignEntry> entry =
        korv3::find_campaign(korv3::list_campaigns(w), "mymod~three");
    ASSERT_TRUE(entry);
    // The identity has to be recorded before anything is saved, because the save's Mods section is
    // written from it.
    korv3::record_campaign_identity(w, *entry);
    qsave::init();
    korv3::register_mods_section();

    std::string reason;
    ASSERT_TRUE(korv3::mod_campaigns().front().start_playing(reason)) << reason;
    EXPECT_EQ(korv3::pilots_folder(), "campaigns\\mymod~three\\pilots");
    EXPECT_EQ(korv3::playing_mod_campaign()->key(), "mymod~three");
    EXPECT_TRUE(fs::is_regular_file(dir_ / "campaigns" / "mymod~three" / "kv3-campaign.txt"));

    korv3::PilotFile* ann = korv3::pilot_create("Ann");
    ASSERT_NE(ann, nullptr);
    // pilot_create already makes the first campaign game, and it is a mod's game because the
    // campaign was started before the pilot was created.
    CampaignGame* game = ann->campaign_games.front().get();
    ASSERT_NE(dynamic_cast<ModCampaignGame*>(game), nullptr);
    EXPECT_EQ(game->field_bases, 2);
    EXPECT_EQ(game->start_movie(), "intro");

    struct Step {
        const char* title;
        int operation;
        bool starts;
        const char* briefing;
        const char* movie;
    };
    const Step steps[] = {{"Alpha, Mission 1", 1, true, "brief1", ""},
                          {"Alpha, Mission 2", 1, false, "", "mov2"},
                          {"Beta, Mission 1", 4, true, "brief3", ""}};
    // Owns the games that next_game makes, while `game` just points at the current one. They must
    // outlive the loop: their save paths and loads are used below.
    std::vector<std::unique_ptr<CampaignGame>> made;
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        auto* m = dynamic_cast<ModCampaignGame*>(game);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->display_name(), steps[i].title);
        EXPECT_EQ(m->operation_number(), steps[i].operation);
        EXPECT_EQ(m->starts_operation(), steps[i].starts);
        EXPECT_EQ(m->briefing_name().value_or(""), steps[i].briefing);
        EXPECT_EQ(m->movie_name().value_or(""), steps[i].movie);
        EXPECT_EQ(m->is_last_mission(), i == 2);
        // Moves on to the next mission and writes its save. On the last one there is no next game,
        // so two games are made for three missions.
        CampaignGame::Next next = game->next_game(true, true);
        if (i == 2) {
            EXPECT_EQ(next.game, nullptr);
            break;
        }
        ASSERT_NE(next.game, nullptr);
        made.push_back(std::move(next.made));
        game = made.back().get();
        EXPECT_EQ(game->operation, 1);
        EXPECT_EQ(game->mission, i + 2);
        // The second mission's own bases; none on the third: the count held then.
        EXPECT_EQ(game->field_bases, 1);
    }
    // Written on arrival at the third mission, before it is played: operation 01 and position 03.
    const fs::path save = dir_ / "campaigns" / "mymod~three" / "pilots" / "games" / "Ann0103.kv3";
    ASSERT_TRUE(fs::is_regular_file(save));
    EXPECT_EQ(made[1]->save_path(), "campaigns\\mymod~three\\pilots//games//Ann0103.kv3");

    // The save's "Mods" section holds the campaign record, byte for byte.
    const std::uint64_t mounted = korv3::mods_hash(w, {"mymod"});
    ASSERT_NE(mounted, 0u);
    // Sixteen hex digits and the closing zero.
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(mounted));
    const std::string want =
        "# The MODS campaign this game was saved in (docs/modding.md)\n"
        "entry mymod~three\n"
        "name Three\n"
        "ticks 0000000000000000\n"
        "mounted " +
        std::string(hex) + "\n";
    // The registry is started afresh so that the capturing function can take the place of the
    // usual Mods handler and see the raw bytes.
    qsave::shutdown();
    qsave::init();
    g_items.clear();
    qsave::register_section("Mods", nullptr, capture, 1, nullptr);
    ASSERT_TRUE(qsave::load(made[1]->save_path().c_str(), 2));
    ASSERT_EQ(g_items.size(), 1u);
    EXPECT_EQ(g_items[0].first, "entry");
    EXPECT_EQ(g_items[0].second, want);

    // Loading it back: the first mission load compares and finds nothing, later ones say nothing.
    qsave::shutdown();
    qsave::init();
    korv3::register_mods_section();
    // Goes to the default hooks directly, so this load is not recorded in `g_calls`.
    ASSERT_TRUE(korv3::default_pilot_hooks()->load_game(made[1]->save_path().c_str(), 2));
    EXPECT_EQ(korv3::loaded_campaign_identity().entry, "mymod~three");
    // Writing the loaded identity out again must give the same bytes, so nothing is lost in
    // reading it.
    EXPECT_EQ(korv3::save_campaign_record(korv3::loaded_campaign_identity()), want);
    EXPECT_EQ(korv3::compare_save_mods(), "");
    EXPECT_FALSE(korv3::save_mods_pending());
    EXPECT_EQ(korv3::compare_save_mods(), "");

    // The second mission resumes from its own save (it starts no operation).
    made[0]->fresh = 0;
    kv3test::g_calls.clear();
    EXPECT_TRUE(made[0]->load_saved_game());
    ASSERT_EQ(kv3test::g_calls.size(), 1u);
    EXPECT_EQ(kv3test::g_calls[0].path, "campaigns\\mymod~three\\pilots//games//Ann0102.kv3");

    // Another mod ticked for the campaign since: the load tells it once.
    kv3test::write_file(dir_ / "campaigns" / "mymod~three" / "mods.txt", "mod=other\n");
    // The current identity is refreshed after the list of ticked mods changed. Without this the
    // comparison would still see the old one and find no difference.
    korv3::record_campaign_identity(w, *entry);
    ASSERT_TRUE(korv3::default_pilot_hooks()->load_game(made[1]->save_path().c_str(), 2));
    testing::internal::CaptureStdout();
    // The mod is named by its title, Other, and not by its folder. This call uses up the pending
    // comparison, so the next one answers with an empty string and prints nothing.
    EXPECT_EQ(korv3::compare_save_mods(),
              "This campaign's mods changed since the save: then none; now Other");
    EXPECT_EQ(korv3::compare_save_mods(), "");
    EXPECT_EQ(
        testing::internal::GetCapturedStdout(),
        "kv3: This campaign's mods changed since the save: then none; now Other (the mission's animations "
        "may not match the save)\n");
}

}  // namespace
