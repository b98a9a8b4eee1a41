// The menus test hook over a fake game: its frames, the scripted taps and
// clicks as SDL events, the soak of a multiplayer game entered through the
// menus and --win.

#include "sdlfe/session/menus_soak.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "sdlfe/session/session.h"
#include "sdlfe/startup/args.h"

namespace {

struct Pushed {
    std::int32_t frame;
    std::uint32_t type;
    int code;  // the scan code of a key, the button of a click
    bool operator==(const Pushed&) const = default;
};

class MenusSoak : public ::testing::Test {
protected:
    void SetUp() override {
        world.in_mission = [this] { return in_mission; };
        world.left_mission = [this] { return !in_mission; };
        world.game_kind = [this] { return kind; };
        world.mission_clock = [this] { return clock; };
        world.count_down_from = [this](float s) { clock = s; };
        world.staged_kill = [this] {
            ++kills;
            return true;
        };
        world.keep_ahead = [](float) {};
        world.status_line = [] { return std::string("me 1"); };
        world.working_set_kib = [] { return std::size_t{0}; };
        world.wall_ms = [] { return std::uint64_t{0}; };
        world.canvas_width = [] { return 640; };
        world.place_pointer = [this](std::int32_t x, std::int32_t y) { pointer.push_back({counters.frames, x, y}); };
        world.push_event = [this](const SDL_Event& e) {
            const int code = e.type == SDL_EVENT_KEY_DOWN || e.type == SDL_EVENT_KEY_UP ? static_cast<int>(e.key.scancode)
                                                                                        : static_cast<int>(e.button.button);
            pushed.push_back({counters.frames, e.type, code});
        };
        world.players_in = [this] { return counters.frames >= 50 ? 2 : counters.frames >= 30 ? 1 : 0; };
        world.sessions_listed = [] { return 0; };
        world.lobby_entries = [this] { return counters.frames >= 60 ? 2 : counters.frames >= 10 ? 1 : 0; };
        world.set_inactive = [this] { blurred.push_back(counters.frames); };
        world.focus_back_after = [this](std::uint32_t ms) { focus_back.push_back(ms); };
        world.install_walk = [this] { ++walk_installs; };
        world.end_mission_won = [this] { won.push_back(counters.frames); };
        world.end_mission_lost = [] {};
    }
    // Frames of the hook; `mission_from` and `mission_to` bound the frames in the mission.
    std::string frames(int count, int mission_from = 1 << 30, int mission_to = 1 << 30) {
        auto hook = sdlfe::menus_soak_hook(args, counters, clicks, world, state);
        testing::internal::CaptureStdout();
        for (int i = 0; i < count; ++i) {
            const int next = counters.frames + 1;
            in_mission = next >= mission_from && next < mission_to;
            hook(0);
        }
        return testing::internal::GetCapturedStdout();
    }

    sdlfe::Args args;
    sdlfe::session::PassCounters counters;
    std::vector<sdlfe::ScriptedClick> clicks;
    sdlfe::MenusWorld world;
    sdlfe::MenusSoakState state;
    bool in_mission = false;
    std::int32_t kind = 3;
    float clock = 0.0f;
    int kills = 0;
    std::vector<Pushed> pushed;
    std::vector<std::array<std::int32_t, 3>> pointer;
    std::vector<std::int32_t> won;
    std::vector<std::int32_t> blurred;
    std::vector<std::uint32_t> focus_back;
    int walk_installs = 0;
};

TEST_F(MenusSoak, TapsPressAtTheirFirstFrameAndLetGoAtTheirLast) {
    // Key 30 is the old key code of A; the in-game tap of the mouse button
    // counts from the start of the multiplayer mission (frame 20).
    args.taps = {{10, 12, 30, 0}, {3, 5, -1, 1}};
    frames(30, 20, 100);
    EXPECT_EQ(counters.frames, 30);
    EXPECT_TRUE(counters.observed);
    const std::vector<Pushed> expected = {{10, SDL_EVENT_KEY_DOWN, SDL_SCANCODE_A},
                                          {12, SDL_EVENT_KEY_UP, SDL_SCANCODE_A},
                                          {23, SDL_EVENT_MOUSE_BUTTON_DOWN, SDL_BUTTON_LEFT},
                                          {25, SDL_EVENT_MOUSE_BUTTON_UP, SDL_BUTTON_LEFT}};
    EXPECT_EQ(pushed, expected);
}

TEST_F(MenusSoak, ClicksForTheMissionCountFromItsStartAndNeverWithoutIt) {
    sdlfe::ScriptedClick menu_click;
    menu_click.frame = 4;
    menu_click.x = 100;
    menu_click.y = 50;
    sdlfe::ScriptedClick in_game = menu_click;
    in_game.in_game = 1;
    in_game.frame = 5;
    clicks = {menu_click, in_game};
    frames(40, 20, 100);
    const std::vector<Pushed> expected = {{4, SDL_EVENT_MOUSE_BUTTON_DOWN, SDL_BUTTON_LEFT},
                                          {6, SDL_EVENT_MOUSE_BUTTON_UP, SDL_BUTTON_LEFT},
                                          {25, SDL_EVENT_MOUSE_BUTTON_DOWN, SDL_BUTTON_LEFT},
                                          {27, SDL_EVENT_MOUSE_BUTTON_UP, SDL_BUTTON_LEFT}};
    EXPECT_EQ(pushed, expected);
    // Without a multiplayer mission the in-game click never happens.
    pushed.clear();
    state = {};
    kind = 1;
    counters = {};
    frames(40, 20, 100);
    EXPECT_EQ(pushed.size(), 2u);
}

// Clicks that wait for players, for a return to the lobby or for sessions:
// two players are first in at frame 50, the lobby is entered the second time
// at frame 60; 9 players and a session never come.
TEST_F(MenusSoak, ClicksWaitingForPlayersOrTheReturnComeAfterThem) {
    const auto click = [](std::int32_t frame, std::int32_t players, std::int32_t back, std::int32_t sessions) {
        sdlfe::ScriptedClick c;
        c.frame = frame;
        c.players = players;
        c.return_to_menus = back;
        c.sessions = sessions;
        return c;
    };
    clicks = {click(5, 2, 0, 0), click(3, 0, 1, 0), click(1, 9, 0, 0), click(1, 0, 0, 1)};
    kind = 1;
    frames(100);
    std::vector<std::int32_t> presses;
    for (const Pushed& p : pushed)
        if (p.type == SDL_EVENT_MOUSE_BUTTON_DOWN) presses.push_back(p.frame);
    EXPECT_EQ(presses, (std::vector<std::int32_t>{55, 63}));
}

TEST_F(MenusSoak, TheSoakLinesComeOnlyWithNetSoakButItsActionsAlways) {
    for (const bool soak : {false, true}) {
        SCOPED_TRACE(soak);
        args = {};
        args.net_soak = soak;
        args.net_seconds = 90;
        args.net_kill_at = 1;
        state = {};
        counters = {};
        kills = 0;
        clock = 0.0f;
        const std::string out = frames(100, 10, 70);
        // The countdown and the staged kill (30 frames in), whether or not the lines are written.
        EXPECT_EQ(clock, 90.0f);
        EXPECT_EQ(kills, 1);
        EXPECT_EQ(out.find("kv3: soak menus game in\n") != std::string::npos, soak) << out;
        // The staged kill says it was made either way.
        EXPECT_NE(out.find("kv3: soak menus staged kill\n"), std::string::npos) << out;
        EXPECT_EQ(out.find("kv3: soak menus game over, rss 0\n") != std::string::npos, soak) << out;
        // Clock lines every 15 frames of the 60 in the mission.
        std::size_t lines = 0;
        for (std::size_t at = out.find("kv3: soak menus clock "); at != std::string::npos;
             at = out.find("kv3: soak menus clock ", at + 1))
            ++lines;
        EXPECT_EQ(lines, soak ? 4u : 0u) << out;
    }
}

// --net-walk 1,2 walks from 30 to 60 frames into the game; --blur-ingame 40:250
// takes the focus 40 frames in and gives it back 250 ms later; neither needs --net-soak.
TEST_F(MenusSoak, TheWalkAndTheFocusLossFollowTheGamesStart) {
    args.net_walk = {1, 2};
    args.blur_ingame = {40, 250};
    auto hook = sdlfe::menus_soak_hook(args, counters, clicks, world, state);
    std::vector<std::int32_t> walking;
    testing::internal::CaptureStdout();
    for (int frame = 1; frame <= 100; ++frame) {
        in_mission = frame >= 10;
        hook(0);
        if (sdlfe::menus_walking()) walking.push_back(frame);
    }
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(walking.size(), 30u);
    EXPECT_EQ(walking.front(), 40);
    EXPECT_EQ(walking.back(), 69);
    EXPECT_EQ(walk_installs, 1);
    EXPECT_EQ(blurred, std::vector<std::int32_t>{50});
    EXPECT_EQ(focus_back, std::vector<std::uint32_t>{250});
    EXPECT_EQ(out, "kv3: blur at wall 0\n");
    // The walk provider holds the throttle up only while walking.
    sdlfe::menus_walking() = true;
    EXPECT_EQ(sdlfe::walk_provider(24) & 1u, 1u);
    EXPECT_EQ(sdlfe::walk_provider(25) & 1u, 0u);
    sdlfe::remove_walk_provider();
    EXPECT_EQ(sdlfe::walk_provider(24) & 1u, 0u);
}

TEST_F(MenusSoak, WinEndsOnlyTheFirstMission) {
    args.win = 30;
    kind = 1;
    frames(100, 10, 50);
    EXPECT_EQ(won, std::vector<std::int32_t>{39});
    // A second mission of the same process is not ended by it.
    frames(100, 110, 180);
    EXPECT_EQ(won.size(), 1u);
}

}  // namespace
