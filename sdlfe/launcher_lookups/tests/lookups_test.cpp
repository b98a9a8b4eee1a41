// The test screens a shot sets up and the list UPDATE ALL installs, on a
// window-less launcher whose other steps are recorded.

#include "sdlfe/launcher_lookups/lookups.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "sdlfe/launcher_actions/tests/actions_fixture.h"

namespace sdlfe::actions_test {
namespace {

class LookupsTest : public ActionsTest {
protected:
    void SetUp() override {
        ActionsTest::SetUp();
        use_launcher_lookups();
    }
    void set_state(std::int32_t g, std::int32_t kind, std::int32_t state, const char* tag) {
        l->install_kind[static_cast<std::size_t>(g)] = kind;
        l->update_state[static_cast<std::size_t>(g)].state = state;
        l->update_state[static_cast<std::size_t>(g)].release.tag = tag;
    }
};

// UPDATE ALL queues the installed games with a newer release, in catalog
// order; a copy beside the program, a game not installed and one already at
// its newest are left out.
TEST_F(LookupsTest, UpdateAllQueuesTheInstalledGamesWithANewerRelease) {
    set_state(0, 1, 3, "v1.12.0");  // beside the program
    set_state(1, 2, 3, "vr-v9.0.0");
    set_state(2, 0, 3, "v2.0.0");  // not installed
    set_state(3, 3, 4, "v1.0.0");  // newest
    set_state(4, 3, 3, "gw-v1.1.0");
    EXPECT_EQ(games_with_updates(*l), (std::vector<std::int32_t>{1, 4}));
    l->latest_verdict = std::make_shared<upgrades::update::Verdict>();
    launcher_steps().activate(*l, 79);
    EXPECT_EQ(l->install_queue, (std::vector<std::int32_t>{1, 4}));
    EXPECT_EQ(calls, Lines{"next_queued_install"});
}

TEST_F(LookupsTest, EachTestScreenIsSetUpAsThePlayersStepsWouldLeaveIt) {
    struct Case {
        const char* id;
        std::int32_t screen;
        std::int32_t game;  // the game page's catalog game, or -1
        bool uninstall;
        std::int32_t question;
        int current_game;
    };
    const Case cases[] = {
        {"main", screen_main, -1, false, 0, 0},         {"unknown", screen_main, -1, false, 0, 0},
        {"game:vr", screen_game, 1, false, 0, 0},       {"game:gls:uninstall", screen_game, 4, true, 0, 0},
        {"game:nothing", screen_main, -1, false, 0, 0}, {"game:", screen_main, -1, false, 0, 0},
        {"nomusic", screen_confirm, -1, false, 8, 1},   {"vrnotes", screen_notes, -1, false, 0, 1},
        {"vrdisc", screen_notes, -1, false, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        l = std::make_unique<Launcher>(opts);
        l->opts.shot_screen = c.id;
        l->message = "left from before";
        launcher_steps().shot_screen(*l);
        EXPECT_EQ(l->screen, c.screen);
        EXPECT_EQ(l->game, c.game);
        EXPECT_EQ(l->uninstall_asked, c.uninstall);
        EXPECT_EQ(l->question_kind, c.question);
        EXPECT_EQ(l->current_game, c.current_game);
        if (c.screen == screen_game) {
            EXPECT_TRUE(l->message.empty());
        }
        if (std::string(c.id) == "vrdisc") {
            EXPECT_EQ(l->message.rfind("No disc in a drive. ", 0), 0u) << l->message;
        }
    }
}

// The place question for Korvash 3 names a release even before the games
// lookup has one; a tag the lookup found is kept.
TEST_F(LookupsTest, ThePlaceScreenAsksWhereKorvashThreeGoes) {
    for (const char* tag : {"", "v1.12.0"}) {
        SCOPED_TRACE(tag);
        l = std::make_unique<Launcher>(opts);
        l->update_state[0].release.tag = tag;
        l->opts.shot_screen = "place";
        launcher_steps().shot_screen(*l);
        EXPECT_EQ(l->update_state[0].release.tag, *tag ? tag : "v1.3.1");
        EXPECT_EQ(l->question_kind, 7);
        EXPECT_EQ(l->place_game, 0);
        EXPECT_EQ(l->screen, screen_confirm);
    }
}

}  // namespace
}  // namespace sdlfe::actions_test
