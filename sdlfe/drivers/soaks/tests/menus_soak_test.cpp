// The menus test hook over a fake game: its frames, the scripted taps and
// clicks as SDL events, the soak of a multiplayer game entered through the
// menus and --win.

#include "sdlfe/drivers/soaks/menus_soak.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "korv3/mechconfig/config_item.h"
#include "korv3/mechconfig/mech_config.h"
#include "korv3/pilot/game.h"
#include "korv3/pilot/pilot_file.h"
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

// A held button whose mission leaves the top for a state over it (the
// opening fade) is let go when the mission is back and pressed again two
// frames later; a hold that ends in that gap, a tap of a key and a hold not
// yet begun are left alone.
TEST_F(MenusSoak, AHeldButtonIsPressedAgainWhenTheMissionIsBackOnTop) {
    struct Case {
        const char* name;
        std::vector<sdlfe::ScriptedTap> taps;
        std::vector<Pushed> expected;
    };
    const Case cases[] = {
        {"held over the fade",
         {{3, 40, -1, 1}},
         {{23, SDL_EVENT_MOUSE_BUTTON_DOWN, SDL_BUTTON_LEFT},
          {30, SDL_EVENT_MOUSE_BUTTON_UP, SDL_BUTTON_LEFT},
          {32, SDL_EVENT_MOUSE_BUTTON_DOWN, SDL_BUTTON_LEFT},
          {60, SDL_EVENT_MOUSE_BUTTON_UP, SDL_BUTTON_LEFT}}},
        {"let go in the fade",
         {{3, 8, -1, 1}},
         {{23, SDL_EVENT_MOUSE_BUTTON_DOWN, SDL_BUTTON_LEFT},
          {28, SDL_EVENT_MOUSE_BUTTON_UP, SDL_BUTTON_LEFT}}},
        {"a key held over it",
         {{3, 40, 30, 1}},
         {{23, SDL_EVENT_KEY_DOWN, SDL_SCANCODE_A}, {60, SDL_EVENT_KEY_UP, SDL_SCANCODE_A}}},
        {"pressed after it",
         {{15, 20, -1, 1}},
         {{35, SDL_EVENT_MOUSE_BUTTON_DOWN, SDL_BUTTON_LEFT},
          {40, SDL_EVENT_MOUSE_BUTTON_UP, SDL_BUTTON_LEFT}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        counters = {};
        state = {};
        pushed.clear();
        args.taps = c.taps;
        // The mission from frame 20, a fade over it from 25 to 29.
        world.left_mission = [this] { return counters.frames < 20; };
        auto hook = sdlfe::menus_soak_hook(args, counters, clicks, world, state);
        for (int frame = 1; frame <= 70; ++frame) {
            in_mission = (frame >= 20 && frame < 25) || frame >= 30;
            hook(0);
        }
        EXPECT_EQ(pushed, c.expected);
    }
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

// Clicks that wait for the lobby: its READY box can be checked from frame 40
// (and not after it was checked at 45), its START pressed from frame 70; a
// second spell of either does not click again. The mission comes in at frame
// 80, which --frames-ingame and --shot-frame-ingame count from.
TEST_F(MenusSoak, ClicksWaitingForTheLobbyComeAfterItAndTheRunCountsFromTheGame) {
    world.lobby_can_ready = [this] { return (counters.frames >= 40 && counters.frames < 45) || counters.frames >= 90; };
    world.lobby_can_start = [this] { return counters.frames >= 70 && counters.frames < 75; };
    sdlfe::ScriptedClick ready;
    ready.frame = 3;
    ready.lobby = sdlfe::kLobbyCanReady;
    sdlfe::ScriptedClick start = ready;
    start.frame = 10;
    start.lobby = sdlfe::kLobbyCanStart;
    clicks = {ready, start};
    args.frames_ingame = 30;
    args.shot_frame_ingame = 20;
    args.shot_file = "x.bmp";
    EXPECT_EQ(sdlfe::session::shot_frame_of(args, counters), -1);
    frames(130, 80, 200);
    std::vector<std::int32_t> presses;
    for (const Pushed& p : pushed)
        if (p.type == SDL_EVENT_MOUSE_BUTTON_DOWN) presses.push_back(p.frame);
    EXPECT_EQ(presses, (std::vector<std::int32_t>{43, 80}));
    EXPECT_EQ(counters.game_in_frame, 80);
    EXPECT_EQ(sdlfe::session::shot_frame_of(args, counters), 100);
    // Without the in-game form the shot keeps its own frame.
    args.shot_frame_ingame = 0;
    args.shot_frame = 30;
    EXPECT_EQ(sdlfe::session::shot_frame_of(args, counters), 30);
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

namespace {

std::unique_ptr<korv3::ConfigItem> item(std::int32_t kind, std::int32_t type, std::int32_t count) {
    auto i = korv3::make_item(kind);
    i->set_type(type);
    i->count = count;
    return i;
}

}  // namespace

// The campaign state report: the store's and the salvage's items merged by
// kind and type (kind first, then type), the slot's mech and configuration,
// the lancemates and the field bases.
TEST(StateReport, ACampaignGameReadsItsStoresMechAndLance) {
    EXPECT_EQ(sdlfe::state_report_line(nullptr), "no campaign");
    korv3::PilotFile pilot("Report");
    korv3::Game* own = pilot.current;
    pilot.current = nullptr;
    EXPECT_EQ(sdlfe::state_report_line(&pilot), "no campaign");
    korv3::CampaignGame game(&pilot, 2, 3);
    game.store.items.push_back(item(3, 5, 20));
    game.store.items.push_back(item(0, 12, 4));
    game.salvage.items.push_back(item(3, 5, 10));
    game.player.mech = 1;
    game.player.config = std::make_unique<korv3::MechConfig>(1, "N");
    for (int i = 0; i < 9; ++i) game.player.config->items.push_back(item(3, 5, 1));
    game.set_lance_slot(0, std::make_unique<korv3::MechSlot>(2));
    game.set_lance_slot(1, std::make_unique<korv3::MechSlot>(4));
    game.lance_size = 2;
    game.field_bases = 1;
    pilot.current = &game;
    EXPECT_EQ(sdlfe::state_report_line(&pilot),
              "Op 2 Mission 3, 2 kinds held: 0/12x4 3/5x30; mech 1 (N, 9 items); lancemates 2; field bases 1");
    game.player.config.reset();
    EXPECT_NE(sdlfe::state_report_line(&pilot).find("; mech 1 (-, 0 items);"), std::string::npos);
    pilot.current = own;
}

// With --verbose: one report a place (the debriefing, then the briefing),
// written when the place is first reached, and the launched mech at the 30th
// mission frame. --lab-mech chooses the lab's mech the first time the lab is up.
TEST_F(MenusSoak, VerboseReportsEachPlaceOnceAndTheLaunchedMechAtItsThirtiethFrame) {
    args.verbose = true;
    args.lab_mech = 2;
    kind = 1;
    std::int32_t place = sdlfe::kNoReport;
    world.report_place = [&place, this] {
        return counters.frames >= 70 ? sdlfe::kAtTheBriefing : counters.frames >= 60 ? sdlfe::kAtTheWin : place;
    };
    world.state_report = [] { return std::string("Op 1 Mission 2"); };
    world.anim_log_count = [] { return 7; };
    world.launched_mech = [] {
        korv3::PlayerMechSummary m;
        m.weapons = 4;
        m.heat_sinks = 10;
        m.engine = 200;
        m.speed = 15.5f;
        m.centre_torso_armour = 30;
        return std::optional<korv3::PlayerMechSummary>(m);
    };
    std::vector<std::int32_t> chosen;
    world.choose_lab_mech = [&chosen, this](std::int32_t mech) {
        if (counters.frames < 80) return false;
        chosen.push_back(mech);
        return true;
    };
    const std::string out = frames(90, 10, 50);
    EXPECT_EQ(out,
              "kv3: launched mech: 4 weapons, 10 sinks, engine 200, 15.50 m/s, centre torso armour 30\n"
              "kv3: saved at the win: Op 1 Mission 2\n"
              "kv3: at the briefing: Op 1 Mission 2; anim log 7\n");
    EXPECT_EQ(chosen, (std::vector<std::int32_t>{2}));
}

// --mouse-at moves the pointer by an SDL motion from the last move's place;
// one with its click mark presses two frames later and lets go on the third.
TEST_F(MenusSoak, MouseMovesArePushedAsMotionsAndTheirClicksFollow) {
    args.mouse_moves = {{5, 100, 50, 0}, {9, 130, 40, 1}};
    std::vector<std::array<float, 4>> motions;
    world.push_event = [this, &motions](const SDL_Event& e) {
        if (e.type == SDL_EVENT_MOUSE_MOTION) {
            motions.push_back({e.motion.x, e.motion.y, e.motion.xrel, e.motion.yrel});
        } else {
            pushed.push_back({counters.frames, e.type, static_cast<int>(e.button.button)});
        }
    };
    frames(20);
    EXPECT_EQ(motions, (std::vector<std::array<float, 4>>{{100, 50, 100, 50}, {130, 40, 30, -10}}));
    const std::vector<Pushed> expected = {{11, SDL_EVENT_MOUSE_BUTTON_DOWN, SDL_BUTTON_LEFT},
                                          {12, SDL_EVENT_MOUSE_BUTTON_UP, SDL_BUTTON_LEFT}};
    EXPECT_EQ(pushed, expected);
}

// The soak box every 30 frames of the game (with --net-soak, an empty box
// says nothing) and the fire probe every frame the weapons can be read.
TEST_F(MenusSoak, TheSoakBoxComesEverySecondAndTheFireProbeEveryReadableFrame) {
    args.net_soak = true;
    args.fire_probe = true;
    world.hud_box_text = [this] {
        return counters.frames == 70 ? std::string() : std::string("ENEMY | LOCK");
    };
    world.fire_probe = [this](std::int32_t* trigger, float* reload) {
        if (counters.frames == 13) return false;
        *trigger = 2;
        *reload = 100.25f;
        return true;
    };
    world.ticks_ms = [this] { return static_cast<std::uint64_t>(counters.frames) * 33u; };
    world.mouse_buttons = [] { return 1u; };
    // In the game from frame 10 to frame 99.
    const std::string out = frames(110, 10, 100);
    std::vector<std::string> boxes;
    std::vector<std::string> probes;
    for (std::size_t at = 0, end = 0; (end = out.find('\n', at)) != std::string::npos; at = end + 1) {
        const std::string line = out.substr(at, end - at);
        if (line.starts_with("kv3: soak menus box: ")) boxes.push_back(line);
        if (line.starts_with("kv3: fire probe ")) probes.push_back(line);
    }
    // Frames 10, 40 and 100 are 0, 30 and 90 frames in, but 100 is out of the game; 70's box is empty.
    EXPECT_EQ(boxes, (std::vector<std::string>{"kv3: soak menus box: ENEMY | LOCK",
                                               "kv3: soak menus box: ENEMY | LOCK"}))
        << out;
    // Frames 10 to 99 less the unreadable 13.
    ASSERT_EQ(probes.size(), 89u) << out;
    EXPECT_EQ(probes.front(), "kv3: fire probe frame 10 ms 330 buttons 1 trigger 2 reload 100.250");
    EXPECT_EQ(probes[3], "kv3: fire probe frame 14 ms 462 buttons 1 trigger 2 reload 100.250");
    // Without --net-soak no box; without --fire-probe no probe.
    args = {};
    state = {};
    counters = {};
    const std::string quiet = frames(110, 10, 100);
    EXPECT_EQ(quiet.find("kv3: soak menus box"), std::string::npos) << quiet;
    EXPECT_EQ(quiet.find("kv3: fire probe"), std::string::npos) << quiet;
}

// --shot a.bmp --shot-frame 30 --shot-series 3 in a start into the menus:
// a_28.bmp and a_29.bmp are asked of the renderer on frames 27 and 28.
TEST_F(MenusSoak, AShotSeriesAsksTheRendererForTheFramesBeforeTheShot) {
    args.shot_file = "out/a.bmp";
    args.shot_frame = 30;
    args.shot_series = 3;
    std::vector<std::pair<std::int32_t, std::string>> asked;
    world.next_picture = [this, &asked](const char* path) { asked.emplace_back(counters.frames, path); };
    (void)frames(40);
    EXPECT_EQ(asked, (std::vector<std::pair<std::int32_t, std::string>>{{27, "out/a_28.bmp"},
                                                                        {28, "out/a_29.bmp"}}));
    // Without a series nothing is asked.
    args.shot_series = 0;
    asked.clear();
    counters = {};
    state = {};
    (void)frames(40);
    EXPECT_TRUE(asked.empty());
}
