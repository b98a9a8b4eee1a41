// The menu screens' contents as the real kv3 draws them: each screen's rows,
// lists and buttons, judged from its shot. The places, colours and words come
// from the synthetic dialogs and texts (testing/synthetic/dialogs.cpp,
// start_files.cpp), never from the program's own shots.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "sdlfe/kv3/tests/shot_test.h"
#include "testing/mod_tree.h"
#include "testing/picture.h"
#include "testing/synthetic_game.h"
#include "testing/testing.h"

namespace {

namespace fs = std::filesystem;
using namespace kv3shots;

class Kv3Screens : public ShotTest {};

struct Words {
    const char* what;
    Area where;
    const char* font;
};

struct ScreenCase {
    const char* name;
    int frame;
    std::vector<std::string> args;
    std::vector<Button> buttons;
    std::vector<Words> words;
};

void judge(const ScreenCase& c, const Kv3Screens::Run& r) {
    EXPECT_EQ(r.code, 0) << r.log;
    ASSERT_EQ(r.read, "") << r.log;
    for (const Button& b : c.buttons) EXPECT_EQ(button_fault(r.picture, b), "");
    for (const Words& w : c.words)
        EXPECT_TRUE(kv3test::holds_text(r.picture, w.where, font(w.font)))
            << "no " << w.what << " in " << w.font;
}

// A won campaign mission's debriefing: the title control's mission line and
// play time, the score rows with their headings and numbers, the player's
// card with its name and its damage diagram, the rank's name, and the three
// buttons along the foot (dlgWin.qrd of the synthetic game).
TEST_F(Kv3Screens, TheDebriefingShowsItsRowsCardRankAndButtons) {
    KV3_NEED_DISPLAY();
    const ScreenCase c{
        "debriefing",
        420,
        {"--frame-ms", "33", "--shot-any", "--briefing", "c1m1", "--click-at", "565,438@200", "--win", "60"},
        {{"CONTINUE", {500, 430, 120, 36}, {40, 220, 60}},
         {"REPLAY", {360, 430, 120, 36}, {230, 220, 40}},
         {"ABORT", {20, 430, 120, 36}, {230, 50, 40}}},
        {// WIN_TITLE at 225, 6: the mission line at +18, the play time at +36.
         {"mission line", {225, 22, 180, 16}, "main_green"},
         {"play time", {225, 40, 180, 16}, "main_green"},
         // The summary: "Mission score" at 225, 70; the objectives' heading at
         // 225, 100 and their rows at 240 from 116 (the won mission's primary
         // objective met: green, 2500 at 414 right-aligned; the secondary one
         // unmet under its heading at 132: red, "none"); the campaign total at
         // 225, 240; the pilots from 297.
         {"mission score heading", {225, 70, 120, 14}, "lab_large_white"},
         {"objectives heading", {225, 100, 120, 14}, "lab_small_white"},
         {"met objective row", {240, 116, 120, 12}, "lab_small_green"},
         {"its points", {360, 116, 54, 12}, "lab_small_green"},
         {"unmet objective row", {240, 148, 120, 12}, "lab_small_red"},
         {"no points", {360, 148, 54, 12}, "lab_small_red"},
         {"campaign total heading", {225, 240, 120, 14}, "lab_large_white"},
         {"pilots heading", {240, 287, 100, 12}, "lab_small_white"},
         // Card 0 at 20, 60: the name at +50, -10 (a row above its total,
         // clear of the line that leads to it); the diagram's labels above
         // its bars at +8, +50; the rank's name under its picture at 440, 354.
         {"pilot's name", {70, 48, 28, 14}, "lab_small_white"},
         {"diagram labels", {28, 96, 100, 12}, "hud_htal"},
         {"rank", {440, 352, 100, 16}, "main_green"}}};
    const Run r = shoot(c.name, c.frame, c.args);
    judge(c, r);
    EXPECT_NE(r.log.find("kv3: --win: 1 primary objectives met"), std::string::npos) << r.log;
    // The diagram's bars: full front bars are pure green (0, 255, 0).
    EXPECT_GE(kv3test::pixels_near(kv3test::crop(r.picture, {28, 100, 120, 32}), {0, 255, 0}, 20), 200u);
    // The card's picture is the player's chassis's in green (the synthetic
    // icon_brul_green, 44 x 36 at the card's place): the mech's dark figure
    // over the green and its name in the pictures' light yellow under it.
    const Picture card = kv3test::crop(r.picture, {21, 61, 42, 34});
    EXPECT_GE(kv3test::pixels_near(card, {16, 16, 16}, 12), 150u) << "no mech in the card's picture";
    EXPECT_GE(kv3test::pixels_near(card, {255, 255, 160}, 30), 30u) << "no chassis name in the card's picture";
}

// A joiner's chat line in the host's lobby: the header of game text 3908
// with the joiner's name and the line itself, in CHAT_REC_LIST's font
// inside the list (284, 60; 92 x 180) of the synthetic lobby.
TEST_F(Kv3Screens, TheHostsLobbyShowsTheJoinersChatLine) {
    KV3_NEED_DISPLAY();
    const std::vector<std::string> menus = {"--frame-ms", "33", "--shot-any", "--net-bind", "127.0.0.1"};
    const auto with = [&](std::vector<std::string> more) {
        more.insert(more.begin(), menus.begin(), menus.end());
        return more;
    };
    (void)game();
    Run host;
    std::thread hosting([&] {
        host = shoot("host", 300,
                     with({"--host", "--net-port", "0", "--net-name", "Hosta", "--frames", "330",
                           "--click-at", "480,185@20"}));
    });
    struct Joined {
        std::thread& t;
        ~Joined() {
            if (t.joinable()) t.join();
        }
    } joined{hosting};
    const fs::path host_log = dir / "host" / "w" / "kv3.log";
    const std::string hosting_on = "kv3: network: hosting on port ";
    std::string port;
    kv3test::wait_until([&] {
        const std::string text = fs::exists(host_log) ? kv3test::read_file(host_log) : std::string();
        const std::size_t at = text.find(hosting_on);
        if (at == std::string::npos || text.find('\n', at) == std::string::npos) return false;
        std::size_t end = at + hosting_on.size();
        while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
        port = text.substr(at + hosting_on.size(), end - at - hosting_on.size());
        return true;
    });
    ASSERT_FALSE(port.empty());
    const Run joiner = shoot("joiner", 150,
                             with({"--join", "127.0.0.1:" + port, "--net-name", "Jory", "--frames", "200",
                                   "--click-at", "480,135@20", "--net-say", "hello there@100"}));
    hosting.join();
    EXPECT_EQ(joiner.code, 0) << joiner.log;
    ASSERT_NE(host.log.find("kv3: network: player 2 (Jory) says \"hello there\""), std::string::npos)
        << host.log;
    const ScreenCase c{"host's lobby", 300, {}, {}, {{"chat lines", {286, 76, 76, 26}, "ia_small_green"}}};
    judge(c, host);
}

// The flying viewer draws the world with its textures: the synthetic
// world's sky and ground pictures are noisy, so each shows many colours where
// an untextured plane shows one or two.
TEST_F(Kv3Screens, TheFlyingViewerDrawsTheWorldTextured) {
    KV3_NEED_DISPLAY();
    const Run r = shoot("fly", 30, {"--fly", "c1m1", "--frame-ms", "33"});
    EXPECT_EQ(r.code, 0) << r.log;
    ASSERT_EQ(r.read, "") << r.log;
    const Area sky{0, 0, 640, 200};
    const Area ground{0, 330, 300, 150};
    EXPECT_GE(kv3test::colour_count(kv3test::crop(r.picture, sky)), 20u);
    EXPECT_GE(kv3test::colour_count(kv3test::crop(r.picture, ground)), 20u);
}

// MODS: a click 20 pixels left of the mods list (MODLIST at 384, 39, its
// first line from 45), on the tick boxes' column but off the list's rows,
// ticks the mod on that line.
TEST_F(Kv3Screens, AClickLeftOfTheModsListTicksTheModOnItsLine) {
    KV3_NEED_DISPLAY();
    kv3test::ModTree(dir / "mods" / "w").mod_txt("a", {"name=a"}).mod_txt("b", {"name=b"});
    const Run r = shoot("mods", 30,
                        {"--frame-ms", "33", "--shot-any", "--open-mods", "--mods-entry", "kv3", "--click-at",
                         "364,52@20"});
    EXPECT_EQ(r.code, 0) << r.log;
    EXPECT_NE(r.log.find("kv3: mods: ticks for kv3: a\n"), std::string::npos) << r.log;
}

// MODS: a click on a mod's line (MODLIST at 384, 39, lines from 410, 41) chooses
// the mod, so the removal tab at 28, 353 (76 x 17) becomes DELETE MOD, whose
// words stay inside the tab's frame. Without the click the game's own campaign
// is chosen and the tab is RESET, whose short word leaves the tab's right half
// bare.
TEST_F(Kv3Screens, AClickOnAModsLineChoosesItAndDeleteModFitsItsTab) {
    KV3_NEED_DISPLAY();
    for (const char* name : {"chosen", "campaign"})
        kv3test::ModTree(dir / name / "w")
            .mod_txt("recolour", {"name=Recolour", "version=1.0"})
            .file("recolour", "kv3-mod-added.txt", "");
    const Rgb red = font("main_red_small");
    const Area tab_right_half{76, 355, 24, 13};
    const Area past_the_tab{102, 351, 5, 21};
    for (const bool click : {true, false}) {
        SCOPED_TRACE(click ? "a click on the mod's line" : "no click");
        std::vector<std::string> args = {"--frame-ms", "33", "--shot-any", "--open-mods", "--mods-entry", "kv3"};
        if (click) args.insert(args.end(), {"--click-at", "470,52@20"});
        const Run r = shoot(click ? "chosen" : "campaign", 30, args);
        EXPECT_EQ(r.code, 0) << r.log;
        ASSERT_EQ(r.read, "") << r.log;
        EXPECT_EQ(button_fault(r.picture, {"removal tab", {28, 353, 76, 17}, {120, 60, 40}}), "");
        EXPECT_EQ(kv3test::holds_text(r.picture, tab_right_half, red), click);
        EXPECT_EQ(kv3test::pixels_near(kv3test::crop(r.picture, past_the_tab), red, 40), 0u);
    }
}

// The salvage screen as the campaign chain opens it at the second briefing,
// after the first mission's kill (dlgSalvage.qrd of the synthetic game): the
// title's words, both lists' titles, headings and rows, ACCEPT, and the ten
// cards laid out from ICON_PILOT's place (60, 240): the lance's four at
// (60 + 60 i, 170), the first the player's mech with its name under it, the
// others empty; the six mech cards, all empty (no mech is held), at
// (60 + 120 b, 270 + 80 i).
TEST_F(Kv3Screens, TheSalvageScreenShowsItsListsAndItsTenCards) {
    KV3_NEED_DISPLAY();
    const Run r = shoot("salvage", 100000, {"--campaign-chain", "kills:2", "--frame-ms", "33"});
    EXPECT_EQ(r.code, 0) << r.log;
    fs::path shot;
    for (const auto& e : fs::directory_iterator(dir / "salvage" / "w"))
        if (e.path().filename().string().ends_with("_salvage.bmp")) shot = e.path();
    ASSERT_FALSE(shot.empty()) << r.log;
    kv3test::Picture p;
    ASSERT_EQ(kv3test::read_bmp_file(shot, p), "");
    EXPECT_FALSE(kv3test::blank(p));
    const ScreenCase c{"salvage",
                       0,
                       {},
                       {{"ACCEPT", {500, 420, 120, 36}, {40, 220, 60}},
                        {"the player's mech", {60, 170, 44, 36}, {40, 200, 40}},
                        {"lance card 2", {120, 170, 44, 44}, {70, 70, 70}},
                        {"lance card 3", {180, 170, 44, 44}, {70, 70, 70}},
                        {"lance card 4", {240, 170, 44, 44}, {70, 70, 70}},
                        {"mech card 1", {60, 270, 44, 44}, {70, 70, 70}},
                        {"mech card 2", {180, 270, 44, 44}, {70, 70, 70}},
                        {"mech card 3", {60, 350, 44, 44}, {70, 70, 70}},
                        {"mech card 4", {180, 350, 44, 44}, {70, 70, 70}},
                        {"mech card 5", {60, 430, 44, 44}, {70, 70, 70}},
                        {"mech card 6", {180, 430, 44, 44}, {70, 70, 70}}},
                       {{"title", {24, 24, 120, 16}, "main_red"},
                        {"mission salvage's title", {20, 62, 150, 16}, "main_red"},
                        {"your store's title", {340, 62, 150, 16}, "main_red"},
                        {"mission salvage's heading", {26, 104, 100, 14}, "ia_dark_grey"},
                        {"mission salvage's rows", {26, 122, 200, 32}, "main_green"},
                        {"your store's heading", {346, 104, 100, 14}, "ia_dark_grey"},
                        {"your store's rows", {346, 122, 200, 32}, "main_green"},
                        {"the player's mech's name", {60, 208, 44, 14}, "lab_small_white"}}};
    judge(c, Run{r.code, r.log, p, ""});
}

// The team screen in skin mode, opened from the host's lobby (the own row of
// the players' list chosen, then PICK SKIN): over the lobby's captured
// picture, the skin cycle (180, 100) names the first skin, its preview
// "popup_box1" stands at 330, 100, and OK takes START's place at 480, 430.
TEST_F(Kv3Screens, TheTeamScreenShowsItsSkinAndPreviewOverTheLobby) {
    KV3_NEED_DISPLAY();
    const Run r = shoot("team", 200,
                        {"--frame-ms", "33", "--shot-any", "--net-bind", "127.0.0.1", "--host", "--net-port", "0",
                         "--net-name", "Hosta", "--frames", "210", "--click-at", "480,185@20", "--click-at",
                         "60,72@100", "--click-at", "210,305@130"});
    EXPECT_NE(r.log.find("kv3: multiplayer page 3\n"), std::string::npos) << r.log;
    const ScreenCase c{"team",
                       200,
                       {},
                       {{"OK", {480, 430, 120, 30}, {60, 120, 200}},
                        {"CANCEL", {20, 430, 120, 30}, {60, 120, 200}},
                        {"skin cycle", {180, 100, 120, 30}, {60, 120, 200}},
                        {"skin preview", {330, 100, 64, 64}, {65, 180, 90}}},
                       {{"OK's word", {486, 436, 40, 18}, "main_green"},
                        {"the skin's name", {186, 106, 60, 18}, "main_green"},
                        // The lobby under it: the kills setting and the own row.
                        {"the lobby's kills", {426, 86, 80, 18}, "main_green"},
                        {"the lobby's players", {26, 64, 150, 18}, "main_red"}}};
    judge(c, r);
    // OK where the lobby's START was: no word runs past OK's two letters.
    EXPECT_FALSE(kv3test::holds_text(r.picture, {520, 436, 60, 18}, font("main_green")));
}

// The pause screen over a mission, the graphics and sound page, and the
// pilot screen: their buttons, their words, and no main-menu button drawn
// through the pilot screen (the menu's buttons' words are light yellow, at
// 420, 50 and 420, 150 where the pilot screen has none).
TEST_F(Kv3Screens, ThePauseTheGraphicsPageAndThePilotScreenShowTheirControls) {
    KV3_NEED_DISPLAY();
    const std::vector<ScreenCase> cases = {
        // dlgPause.qrd: RESUME, OPTIONS, QUIT (200 x 36 at 220 from 120, 50
        // apart); the title's picture (120 x 24) centred over them at 200, 64.
        {"pause",
         60,
         {"--mission", "c1m1", "--fixed-clock", "--frame-ms", "33", "--tap", "1@30:32"},
         {{"RESUME", {220, 120, 200, 36}, {40, 220, 60}},
          {"OPTIONS", {220, 170, 200, 36}, {40, 220, 230}},
          {"QUIT", {220, 270, 200, 36}, {150, 150, 150}},
          {"PAUSED", {200, 64, 120, 24}, {120, 30, 30}}},
         {}},
        // The graphics and sound page: ACCEPT and BACK, each setting's name
        // in ia_dark_grey at 80 and its value in ia_small_green at 271.
        {"graphics and sound",
         75,
         {"--frame-ms", "33", "--shot-any", "--click-at", "520,268@30", "--click-at", "120,175@45"},
         {{"ACCEPT", {40, 420, 120, 30}, {40, 220, 60}}, {"BACK", {200, 420, 120, 30}, {230, 50, 40}}},
         {{"setting names", {75, 60, 100, 250}, "ia_dark_grey"},
          {"setting values", {268, 60, 70, 250}, "ia_small_green"}}},
    };
    for (const ScreenCase& c : cases) {
        SCOPED_TRACE(c.name);
        judge(c, shoot(c.name, c.frame, c.args));
    }
    const Run pilot = shoot("pilot", 60, {"--frame-ms", "33", "--shot-any", "--click-at", "520,68@20"});
    EXPECT_EQ(pilot.code, 0) << pilot.log;
    ASSERT_EQ(pilot.read, "") << pilot.log;
    EXPECT_EQ(kv3test::pixels_near(kv3test::crop(pilot.picture, {420, 40, 200, 150}), {255, 255, 160}, 24), 0u);
}

// The mech lab from c1m2's briefing (its MECHLAB under LAUNCH's left, 245,
// 420; 110 x 36) with the pilot's mech chosen: the lab's lists name the
// chassis, its configurations and its loadout (the synthetic lab's CHASSIS_LIST
// at 20, 90, CONFIG_LIST at 20, 240, LOADOUT_LIST at 428, 290, rows 18 apart
// from +6, +6), and the mech (the synthetic brul's hull, 150, 128, 84) turns in
// the view at 210, 52 (220 x 236): a frame eight frames earlier differs there
// and nowhere in the left panel.
TEST_F(Kv3Screens, TheLabNamesThePilotsMechAndTurnsItsChassis) {
    KV3_NEED_DISPLAY();
    const Run r = shoot("lab", 240,
                        {"--window", "640x480", "--frame-ms", "33", "--shot-any", "--briefing", "c1m2", "--lab-mech",
                         "3", "--click-at", "300,435@200", "--shot-series", "9"});
    EXPECT_EQ(r.code, 0) << r.log;
    ASSERT_EQ(r.read, "") << r.log;
    EXPECT_NE(r.log.find("kv3: the mech lab is open with 1 mechs"), std::string::npos) << r.log;
    const ScreenCase c{"lab",
                       240,
                       {},
                       {},
                       {{"the chosen chassis", {20, 90, 150, 22}, "main_red"},
                        {"the other configuration", {20, 258, 190, 22}, "main_green"},
                        {"the loadout's rows", {428, 290, 196, 60}, "main_green"}}};
    judge(c, r);
    const Area view{210, 52, 220, 236};
    EXPECT_GE(kv3test::pixels_near(kv3test::crop(r.picture, view), {150, 128, 84}, 40), 300u) << "no hull";
    Picture earlier;
    ASSERT_EQ(kv3test::read_bmp_file(dir / "lab" / "shot_232.bmp", earlier), "");
    EXPECT_GT(kv3test::share_off(kv3test::crop(earlier, view), kv3test::crop(r.picture, view)), 0.005)
        << "the mech stands still";
    const Area left{10, 80, 200, 330};
    EXPECT_LE(kv3test::share_off(kv3test::crop(earlier, left), kv3test::crop(r.picture, left)), 0.001);
}

// The lab's criticals page (ICON_CRITICALS at 170, 8) and the unassigned
// list's buttons under it (kinds at 440 + 48 k, 206; sorts at 226; 44 x 16):
// SELECT_AMMO after the weapons, SORT_MASS after SORT_QTY and SELECT_ARMOR
// after that each redraw the list's rows (440, 90; 190 x 108), each seen in
// the frame before the next click.
TEST_F(Kv3Screens, TheLabsItemButtonsChangeTheUnassignedList) {
    KV3_NEED_DISPLAY();
    const Run r = shoot("lab_buttons", 250,
                        {"--window", "640x480", "--frame-ms", "33", "--shot-any", "--briefing", "c1m2", "--lab-mech",
                         "3", "--click-at", "300,435@200", "--click-at", "188,26@220", "--click-at", "510,214@225",
                         "--click-at", "462,214@230", "--click-at", "510,234@235", "--click-at", "558,234@240",
                         "--click-at", "606,214@245", "--shot-series", "28"});
    EXPECT_EQ(r.code, 0) << r.log;
    ASSERT_EQ(r.read, "") << r.log;
    const Area list{440, 90, 190, 108};
    auto frame = [this](int n) {
        Picture p;
        EXPECT_EQ(kv3test::read_bmp_file(dir / "lab_buttons" / ("shot_" + std::to_string(n) + ".bmp"), p), "") << n;
        return p;
    };
    const Picture weapons = frame(224), ammunition = frame(229), by_count = frame(239), by_mass = frame(244);
    EXPECT_TRUE(kv3test::holds_text(weapons, list, font("main_green"))) << "no weapon rows";
    struct Step {
        const char* button;
        const Picture& before;
        const Picture& after;
    };
    const Step steps[] = {{"SELECT_AMMO", weapons, ammunition},
                          {"SORT_MASS", by_count, by_mass},
                          {"SELECT_ARMOR", by_mass, r.picture}};
    for (const Step& s : steps)
        EXPECT_GT(kv3test::share_off(kv3test::crop(s.before, list), kv3test::crop(s.after, list)), 0.01) << s.button;
}

// The lab from c1m2's briefing on its criticals page (ICON_CRITICALS at 170,
// 8) lists the store's items (440, 90; 190 x 108). On the chassis page
// (ICON_CHASSIS at 20, 8) the configuration list's second row (at 20, 240,
// rows 18 apart from +6) replaces the pilot's configuration: its items go
// back to the store, which the list then shows. DONE (ICON_ACCEPT at 320, 8)
// returns to the briefing, and its MECHLAB (245, 420) opens the lab again:
// the store list is the one the replacement left, not the one before it.
TEST_F(Kv3Screens, AConfigurationReplacedInTheLabStaysInTheStoreAfterIt) {
    KV3_NEED_DISPLAY();
    const Run r = shoot("lab_again", 300,
                        {"--window", "640x480", "--frame-ms", "33", "--shot-any", "--briefing", "c1m2", "--lab-mech",
                         "3", "--click-at", "300,435@200", "--click-at", "188,26@215", "--click-at", "38,26@225",
                         "--click-at", "60,273@230", "--click-at", "188,26@240", "--click-at", "338,26@250",
                         "--click-at", "300,435@270", "--click-at", "188,26@285", "--shot-series", "80"});
    EXPECT_EQ(r.code, 0) << r.log;
    ASSERT_EQ(r.read, "") << r.log;
    const std::size_t first = r.log.find("kv3: the mech lab is open with 1 mechs");
    ASSERT_NE(first, std::string::npos) << r.log;
    EXPECT_NE(r.log.find("kv3: the mech lab is open with 1 mechs", first + 1), std::string::npos)
        << "the lab did not open again\n"
        << r.log;
    auto frame = [this](int n) {
        Picture p;
        EXPECT_EQ(kv3test::read_bmp_file(dir / "lab_again" / ("shot_" + std::to_string(n) + ".bmp"), p), "") << n;
        return p;
    };
    const Area list{440, 90, 190, 108};
    const Picture before = frame(222), replaced = frame(247), again = frame(292);
    EXPECT_TRUE(kv3test::holds_text(again, list, font("main_green"))) << "no store rows";
    EXPECT_GT(kv3test::share_off(kv3test::crop(before, list), kv3test::crop(replaced, list)), 0.01)
        << "the replacement changed nothing in the store list";
    EXPECT_LE(kv3test::share_off(kv3test::crop(replaced, list), kv3test::crop(again, list)), 0.001)
        << "the store list in the lab again is not the one the replacement left";
}

// The in-game editor over a campaign's mission opened for editing: its menu's
// rows in the mech_string face from 5, 95, 12 apart ("PICK A COMMAND" and
// seven commands), the row under the pointer (EDIT VEHICLES, the third, at
// y 119) in green, and a click on it opens the Mech AI window, a Dear ImGui
// window first placed at 260, 40 of the window with its dark style's blue
// title bar (41, 74, 122).
TEST_F(Kv3Screens, TheEditorDrawsItsMenuRowsAndTheMechAiWindow) {
    KV3_NEED_DISPLAY();
    const std::vector<std::string> edit = {"--window", "640x480",  "--entry", "kv3",      "--entry-edit",
                                           "c1",       "1",        "--fixed-clock", "--frame-ms", "33",
                                           "--shot-any"};
    std::vector<std::string> pointed = edit;
    for (const char* a : {"--mouse-at", "30,124@150"}) pointed.push_back(a);
    const Run menu = shoot("editor", 160, pointed);
    EXPECT_EQ(menu.code, 0) << menu.log;
    ASSERT_EQ(menu.read, "") << menu.log;
    const Rgb rows = font("mech_string");
    EXPECT_TRUE(kv3test::holds_text(menu.picture, {5, 95, 120, 12}, rows)) << "no title row";
    EXPECT_TRUE(kv3test::holds_text(menu.picture, {5, 107, 120, 12}, rows)) << "no EDIT AI NETS";
    EXPECT_TRUE(kv3test::holds_text(menu.picture, {5, 179, 120, 12}, rows)) << "no EXIT GAME EDIT";
    EXPECT_TRUE(kv3test::holds_text(menu.picture, {5, 119, 120, 12}, {0, 255, 0}, 20)) << "no pointed row";
    const Area title_bar{260, 40, 160, 10};
    EXPECT_LT(kv3test::pixels_near(kv3test::crop(menu.picture, title_bar), {41, 74, 122}, 12), 50u);

    std::vector<std::string> clicked = edit;
    for (const char* a : {"--mouse-at", "30,124@150c", "--mouse-at", "600,450@160"}) clicked.push_back(a);
    const Run window = shoot("mech_ai", 190, clicked);
    EXPECT_EQ(window.code, 0) << window.log;
    ASSERT_EQ(window.read, "") << window.log;
    EXPECT_GE(kv3test::pixels_near(kv3test::crop(window.picture, title_bar), {41, 74, 122}, 12), 500u)
        << "no Mech AI window";
    EXPECT_NE(window.log.find("kv3: the editor's dialogs drawn over the game (1 lists)"), std::string::npos)
        << window.log;
}

// On the desktop's 640 x 512 screen (mode 16 on a 1280 x 1024 display, the
// window twice the canvas) the editor's free camera draws its reticle, the
// green cross of ret_off, centred on the pointer it follows, as the menu's
// rows are hit: with the pointer at 300, 300 of the canvas (600, 600 of the
// window, away from the menu) the cross's arms are centred there, not on the
// 640 x 480 screen's place for it (281, which put it a row of the menu above
// the pointer).
TEST_F(Kv3Screens, TheEditorsReticleIsCentredOnThePointerOnATallerScreen) {
    KV3_NEED_DISPLAY();
    (void)game();
    fs::create_directories(dir / "tall_editor" / "w");
    kv3test::write_file(dir / "tall_editor" / "w" / "settings.reg",
                        "Windows Registry Editor Version 5.00\n\n"
                        "[HKEY_CURRENT_USER\\SOFTWARE\\kv3\\Korvash Test\\1.0]\n"
                        "\"InGameVMode\"=dword:00000010\n\"ScreenWidth\"=dword:00000500\n"
                        "\"ScreenHeight\"=dword:00000400\n");
    const Run r = shoot("tall_editor", 160,
                        {"--window", "1280x1024", "--entry", "kv3", "--entry-edit", "c1", "1",
                         "--fixed-clock", "--frame-ms", "33", "--shot-any", "--mouse-at", "600,600@150"});
    EXPECT_EQ(r.code, 0) << r.log;
    ASSERT_EQ(r.read, "") << r.log;
    ASSERT_NE(r.log.find("canvas 640 x 512"), std::string::npos) << r.log;
    // The cross's pixels round the pointer, in canvas units.
    const Area around{260, 250, 80, 100};
    const Picture part = kv3test::crop(r.picture, around, 640, 512);
    const auto bright = [](const Rgb& p) { return p.r < 90 && p.g > 200 && p.b < 90; };
    double sum_x = 0.0, sum_y = 0.0;
    std::size_t n = 0;
    for (std::int32_t y = 0; y < part.height; ++y)
        for (std::int32_t x = 0; x < part.width; ++x)
            if (bright(part.at(x, y))) {
                sum_x += x;
                sum_y += y;
                ++n;
            }
    ASSERT_GE(n, 40u) << "no reticle near the pointer";
    const double sx = static_cast<double>(part.width) / around.width;
    const double sy = static_cast<double>(part.height) / around.height;
    EXPECT_NEAR(around.x + sum_x / n / sx, 300.0, 2.5);
    EXPECT_NEAR(around.y + sum_y / n / sy, 300.0, 2.5);
}

}  // namespace
