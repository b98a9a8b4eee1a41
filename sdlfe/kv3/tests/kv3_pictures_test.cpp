// What the real kv3 draws, judged from its pictures: each screen family's
// shot is not blank, shows its dialog's controls where the synthetic dialog
// puts them and its words in their fonts' colours; the test drivers' shots
// are the presented frame (frame 1 of a mission too, and a mission entered
// through the menus shows its world); scripted keys carry the modifiers held.
// The places and colours come from the synthetic dialogs
// (testing/synthetic/start_files.cpp), never from the program's own shots.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "sdlfe/kv3/tests/shot_test.h"
#include "testing/picture.h"
#include "testing/synthetic_game.h"
#include "testing/testing.h"

namespace {

namespace fs = std::filesystem;
using namespace kv3shots;

class Kv3Pictures : public ShotTest {};

// One case of each screen family: the way there, the controls its dialog
// places and the words it writes in a font's colour.
struct ScreenCase {
    const char* name;
    int frame;
    std::vector<std::string> args;
    std::vector<Button> buttons;
    struct Words {
        Area where;
        const char* font;
    };
    std::vector<Words> words;
};

TEST_F(Kv3Pictures, EveryScreenFamilysShotShowsItsDialogsControlsAndWords) {
    KV3_NEED_DISPLAY();
    const std::vector<std::string> paced = {"--frame-ms", "33", "--shot-any"};
    const auto with = [&](std::vector<std::string> more) {
        std::vector<std::string> all = paced;
        all.insert(all.end(), more.begin(), more.end());
        return all;
    };
    const std::vector<ScreenCase> cases = {
        {"main menu", 60, with({}), main_menu_buttons(), {{kMainMenuVersionLine, "debug_font"}}},
        {"game options", 60, with({"--click-at", "520,268@30"}),
         {{"ACCEPT", {360, 420, 120, 30}, {40, 220, 60}},
          {"BACK", {500, 420, 120, 30}, {230, 50, 40}},
          {"CONTROLS_CFG", {40, 60, 160, 30}, {40, 90, 230}},
          {"GFX_AUDIO_OPTIONS", {40, 160, 160, 30}, {40, 220, 230}}},
         {}},
        // The credits: CANCEL at 20, 430; the title in main_red at 20, 20; the
        // scrolling names in main_green inside the scroll's RECT (170, 60 to 470, 420).
        {"credits", 90, with({"--click-at", "520,318@20"}),
         {{"CANCEL", {20, 430, 120, 30}, {200, 60, 60}}},
         {{{170, 60, 300, 360}, "main_green"}, {{170, 60, 300, 360}, "main_red"}}},
        // The pilot screen: ACCEPT at 420, 300, CANCEL at 420, 350; the
        // chosen pilot's name in the list at 120, 99 (220 x 160), in its
        // SELECTED_FONT main_red.
        {"pilot screen", 60, with({"--click-at", "520,68@20"}),
         {{"ACCEPT", {420, 300, 200, 36}, {60, 200, 120}}, {"CANCEL", {420, 350, 200, 36}, {200, 60, 60}}},
         {{{120, 99, 220, 160}, "main_red"}}},
        // Instant Action: CANCEL at 40, 420 and ACCEPT at 480, 420 (120 x 36).
        {"instant action", 90, with({"--click-at", "520,68@20", "--click-at", "520,318@50"}),
         {{"CANCEL", {40, 420, 120, 36}, {200, 60, 60}}, {"ACCEPT", {480, 420, 120, 36}, {60, 200, 120}}},
         {}},
    };
    for (const ScreenCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Run r = shoot(c.name, c.frame, c.args);
        EXPECT_EQ(r.code, 0) << r.log;
        ASSERT_EQ(r.read, "") << r.log;
        EXPECT_FALSE(kv3test::blank(r.picture)) << "one colour on "
                                                << kv3test::top_colour_share(r.picture) * 100 << " %";
        for (const Button& b : c.buttons) EXPECT_EQ(button_fault(r.picture, b), "");
        for (const auto& w : c.words)
            EXPECT_TRUE(kv3test::holds_text(r.picture, w.where, font(w.font))) << "no words in " << w.font;
    }
}

// The shot of a mission's first frame is written (it was asked for at the
// frame before, which is never counted) and shows the cockpit over the world:
// a blue sky above, a green ground below.
TEST_F(Kv3Pictures, AMissionsFirstFrameIsShotWithTheWorld) {
    KV3_NEED_DISPLAY();
    const Run r = shoot("first", 1, {"--mission", "c1m1", "--fixed-clock", "--frame-ms", "33"});
    EXPECT_EQ(r.code, 0) << r.log;
    EXPECT_NE(r.log.find("(frame 1)\n"), std::string::npos) << r.log;
    ASSERT_EQ(r.read, "") << r.log;
    EXPECT_FALSE(kv3test::blank(r.picture));
    const Rgb sky = mean(kv3test::crop(r.picture, {0, 0, 640, 80}));
    const Rgb ground = mean(kv3test::crop(r.picture, {0, 400, 640, 80}));
    EXPECT_GT(sky.b, sky.r + 20) << "the sky is not blue";
    EXPECT_GT(ground.g, ground.r + 10) << "the ground is not green";
}

// The free look (its key L, 38) zooms the cockpit view and its end puts the
// plain view back: the same frame of the same mission, shot without the key,
// after one press and after a second, is the same picture first and last,
// while the zoomed one differs in a large share (the tower in front fills
// more of it). The zoom once did nothing: the cockpit had no zoom value and
// the free look left the cockpit camera at once.
TEST_F(Kv3Pictures, FreeLookZoomsTheCockpitViewAndItsEndPutsItBack) {
    KV3_NEED_DISPLAY();
    const std::vector<std::string> mission = {"--mission", "c1m1", "--fixed-clock", "--frame-ms", "33",
                                              "--seed",    "5"};
    const auto with = [&](std::vector<std::string> more) {
        std::vector<std::string> args = mission;
        args.insert(args.end(), more.begin(), more.end());
        return args;
    };
    const Run plain = shoot("plain", 120, mission);
    const Run zoomed = shoot("zoomed", 120, with({"--tap-ingame", "38@61"}));
    const Run back = shoot("back", 120, with({"--tap-ingame", "38@61", "--tap-ingame", "38@91"}));
    for (const Run* r : {&plain, &zoomed, &back}) {
        EXPECT_EQ(r->code, 0) << r->log;
        ASSERT_EQ(r->read, "") << r->log;
        EXPECT_FALSE(kv3test::blank(r->picture));
    }
    // The tower's soft texture changes little from pixel to pixel: a change
    // of a sixteenth of a channel counts.
    constexpr int kBy = 16;
    EXPECT_LT(kv3test::share_off(plain.picture, back.picture, kBy), 0.01);
    EXPECT_GT(kv3test::share_off(plain.picture, zoomed.picture, kBy), 0.20);
}

// A mech whose chassis model the mech library lacks cannot be set up: the
// mission's AI mech (the synthetic game's "vexa") comes up as the mech data's
// box over the first frame, titled by text 480 with text 3884 naming the
// chassis. The box is the synthetic dialogs': its panel at 50, 110 (540 x
// 300), the title in main_red at 70, 125, the message in main_green at 70,
// 155 and OK at 190, 365.
TEST_F(Kv3Pictures, AMechWithoutItsChassisModelShowsTheMechBoxWithItsName) {
    KV3_NEED_DISPLAY();
    kv3test::GameFolderOptions options;
    options.missing_chassis_model = "vexa";
    // The box waits for its OK, which a click at frame 20 gives; the mission then goes on without the mech.
    const Run r = shoot("missing", 2,
                        {"--mission", "c1m1", "--fixed-clock", "--frame-ms", "33", "--frames", "40", "--shot-any",
                         "--click-at", "250,380@20"},
                        game_folder("missing", options));
    ASSERT_EQ(r.read, "") << r.log;
    EXPECT_NE(r.log.find("kv3: message box answered "), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("kv3: closed, result 0"), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("kv3: message box: [Warning] The model of the mech vexa is missing.\n"),
              std::string::npos)
        << r.log;
    EXPECT_FALSE(kv3test::blank(r.picture));
    EXPECT_TRUE(kv3test::holds_text(r.picture, {65, 120, 300, 28}, font("main_red"))) << "no title";
    EXPECT_TRUE(kv3test::holds_text(r.picture, {65, 150, 310, 40}, font("main_green"))) << "no message";
    EXPECT_EQ(button_fault(r.picture, {"MB_OK", {190, 365, 120, 30}, {40, 200, 80}}), "");
}

// The controls screen's ACCEPT after a changed binding asks with its title
// and text; its OK opens the save box, whose name bar (200, 130, 240 x 22)
// shows the current file's name "default" in main_green, with the FILES
// title of the list (main_red, 18 above the list at 200, 180) clear of it.
// Typed after the name is cleared, "mine" is the file the box saves.
TEST_F(Kv3Pictures, TheControlsSaveBoxShowsTheFileNameAndSavesUnderTheTypedOne) {
    KV3_NEED_DISPLAY();
    // OPTIONS, CONTROLS, the first row's KEY column, B, ACCEPT, the box's OK.
    const std::vector<std::string> to_the_box = {"--frame-ms",    "33",         "--click-at", "520,268@40",
                                                 "--click-at",    "120,75@80",  "--click-at", "250,118@110",
                                                 "--tap",         "48@120",     "--click-at", "100,435@150",
                                                 "--click-at",    "250,380@190"};
    std::vector<std::string> shown = to_the_box;
    shown.push_back("--shot-any");
    const Run box = shoot("box", 230, shown);
    EXPECT_EQ(box.code, 0) << box.log;
    ASSERT_EQ(box.read, "") << box.log;
    EXPECT_NE(box.log.find("kv3: message box: [Unsaved controls] The controls have changed since they were last "
                           "saved. Save them to a file now?\n"),
              std::string::npos)
        << box.log;
    EXPECT_NE(box.log.find("kv3: state Load Save Popup State (frame "), std::string::npos) << box.log;
    EXPECT_TRUE(kv3test::holds_text(box.picture, {204, 132, 120, 18}, font("main_green"))) << "an empty name bar";
    EXPECT_FALSE(kv3test::holds_text(box.picture, {200, 130, 240, 22}, font("main_red"))) << "FILES over the bar";
    EXPECT_TRUE(kv3test::holds_text(box.picture, {200, 160, 100, 18}, font("main_red"))) << "no FILES title";

    // The name bar clicked, its seven letters taken back, "mine" typed, OK.
    std::vector<std::string> saved = to_the_box;
    for (const char* a : {"--click-at", "320,141@225", "--frames", "330", "--click-at", "250,315@300"})
        saved.push_back(a);
    int frame = 240;
    for (int k : {14, 14, 14, 14, 14, 14, 14, 50, 23, 49, 18}) {
        saved.push_back("--tap");
        saved.push_back(std::to_string(k) + "@" + std::to_string(frame));
        frame += 4;
    }
    const Run save = shoot("save", 320, saved);
    EXPECT_EQ(save.code, 0) << save.log;
    const fs::path keys = dir / "save" / "w" / "keys";
    EXPECT_FALSE(fs::exists(keys / "minedefault.qrd"));
    EXPECT_FALSE(fs::exists(keys / "defaultmine.qrd"));
    ASSERT_TRUE(fs::exists(keys / "mine.qrd")) << save.log;
    EXPECT_NE(kv3test::read_file(keys / "mine.qrd").find("(CMD_THROTTLE_UP\tkeya(0x30))"), std::string::npos)
        << "the B bound to the first row is saved";
}

// Escape on the main menu's first frame (the Main state comes at frame 22)
// asks the quit question over the drawn menu: NEW CAMPAIGN (200 x 36 at 20,
// 50, blue) shows beside the box, which the menu's first frame had left
// over an empty screen.
TEST_F(Kv3Pictures, TheQuitQuestionOfTheMenusFirstFrameStandsOverTheMenu) {
    KV3_NEED_DISPLAY();
    const Run r = shoot("quit", 30, {"--frame-ms", "33", "--shot-any", "--tap", "1@22"});
    ASSERT_EQ(r.read, "") << r.log;
    EXPECT_NE(r.log.find("kv3: message box: [Quit] Leave the game?\n"), std::string::npos) << r.log;
    EXPECT_EQ(button_fault(r.picture, {"NEWCAMPAIGN", {20, 50, 200, 36}, {40, 90, 230}}), "");
}

// A button looks lit under the pointer and where the keys' focus is: the
// synthetic buttons' rollover pictures are their own with a bright yellow
// (255, 255, 0) outline three pixels wide in place of the white frame. The
// main menu's buttons (200 x 36 at x 420 from y 50, 50 apart, NEW CAMPAIGN
// at 20, 50) take the focus in the order INSTANT ACTION, NEW CAMPAIGN,
// MULTIPLAYER, TRAINING, OPTIONS: five Tabs light OPTIONS, and Return then
// opens the options. The shots come after the lit button's ripple.
TEST_F(Kv3Pictures, AButtonUnderThePointerOrTheFocusShowsItsRolloverLook) {
    KV3_NEED_DISPLAY();
    const auto with = [](std::vector<std::string> more) {
        std::vector<std::string> all = {"--frame-ms", "33", "--shot-any"};
        all.insert(all.end(), more.begin(), more.end());
        return all;
    };
    const std::vector<std::string> five_tabs = {"--tap", "15@40", "--tap", "15@44", "--tap", "15@48",
                                                "--tap", "15@52", "--tap", "15@56"};
    const auto with_tabs = [&](std::vector<std::string> more) {
        std::vector<std::string> all = with(five_tabs);
        all.insert(all.end(), more.begin(), more.end());
        return all;
    };
    // The top rim's inner rows along the button, clear of its corners (its
    // first row is the white frame of an unlit button).
    const auto lit = [](const Picture& p, std::int32_t x, std::int32_t y) {
        const Rgb rim = mean(kv3test::crop(p, {x + 10, y + 1, 180, 2}));
        return rim.r > 220 && rim.g > 220 && rim.b < 60;
    };
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* lit;  // the buttons lit, by their first letters
    };
    const Case cases[] = {
        {"plain", with({}), ""},
        {"hovered", with({"--hover-at", "520,268@40"}), "O"},
        {"tabbed", with_tabs({}), "O"},
        // The pointer on TRAINING while the focus is on OPTIONS: both lit.
        {"both", with_tabs({"--hover-at", "520,218@60"}), "TO"},
    };
    const struct {
        char letter;
        std::int32_t x, y;
    } buttons[] = {{'I', 420, 50}, {'N', 20, 50}, {'M', 420, 150}, {'T', 420, 200}, {'O', 420, 250}, {'Q', 420, 350}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Run r = shoot(c.name, 90, c.args);
        ASSERT_EQ(r.read, "") << r.log;
        std::string seen;
        for (const auto& b : buttons)
            if (lit(r.picture, b.x, b.y)) seen += b.letter;
        EXPECT_EQ(seen, c.lit);
        // The lit outline leaves the button its own colour inside.
        EXPECT_EQ(button_fault(r.picture, {"OPTIONS", {420, 250, 200, 36}, {40, 220, 230}}), "");
    }
    // Return presses the button the focus is on; without a focus the main
    // menu has no button of its own for it.
    const Run pressed = shoot("pressed", 110, with_tabs({"--tap", "28@70"}));
    EXPECT_NE(pressed.log.find("kv3: state Game Options State"), std::string::npos) << pressed.log;
    const Run unfocused = shoot("unfocused", 110, with({"--tap", "28@70"}));
    EXPECT_EQ(unfocused.log.find("kv3: state Game Options State"), std::string::npos) << unfocused.log;
}

// The synthetic pointer's orange disc: pixels of it in a part of a shot.
std::size_t pointer_pixels(const Picture& part) {
    std::size_t n = 0;
    for (std::int32_t y = 0; y < part.height; ++y)
        for (std::int32_t x = 0; x < part.width; ++x) {
            const Rgb c = part.at(x, y);
            n += c.r > 200 && c.g > 110 && c.g < 190 && c.b < 90 ? 1u : 0u;
        }
    return n;
}

// A box opened over a screen shows one pointer, the box's: the controls
// screen's question after ACCEPT (clicked at 100, 435) with the pointer moved
// on to 400, 250 over the box's panel shows no pointer left at ACCEPT, where
// the screen's picture under the box had kept the one drawn there.
TEST_F(Kv3Pictures, ABoxOverAScreenShowsOnePointerTheBoxs) {
    KV3_NEED_DISPLAY();
    // OPTIONS, CONTROLS, the first row's KEY column, B, ACCEPT; then the pointer moves.
    const Run r = shoot("one_pointer", 185,
                        {"--frame-ms", "33", "--shot-any", "--click-at", "520,268@40", "--click-at", "120,75@80",
                         "--click-at", "250,118@110", "--tap", "48@120", "--click-at", "100,435@150", "--hover-at",
                         "400,250@175"});
    ASSERT_EQ(r.read, "") << r.log;
    EXPECT_NE(r.log.find("kv3: message box: [Unsaved controls] "), std::string::npos) << r.log;
    EXPECT_GE(pointer_pixels(kv3test::crop(r.picture, {390, 240, 20, 20})), 40u) << "no pointer where it is";
    EXPECT_EQ(pointer_pixels(kv3test::crop(r.picture, {88, 423, 24, 24})), 0u)
        << "a second pointer where it was when the box opened";
}

// QUIT clicked as the main menu comes (the Main state at frame 22; the
// click's press at 20, its release at 22) asks over the drawn menu: NEW
// CAMPAIGN beside the box, and no colour key (magenta, 255, 0, 255) round it,
// where the box had stood over the frame before the menu's.
TEST_F(Kv3Pictures, TheQuitBoxOfAClickOnTheMenusFirstFrameStandsOverTheMenu) {
    KV3_NEED_DISPLAY();
    const Run r = shoot("quit_click", 26, {"--frame-ms", "33", "--shot-any", "--click-at", "520,368@20"});
    ASSERT_EQ(r.read, "") << r.log;
    EXPECT_NE(r.log.find("kv3: message box: [Quit] Leave the game?\n"), std::string::npos) << r.log;
    EXPECT_EQ(button_fault(r.picture, {"NEWCAMPAIGN", {20, 50, 200, 36}, {40, 90, 230}}), "");
    std::size_t keyed = 0;
    for (std::int32_t y = 0; y < r.picture.height; ++y)
        for (std::int32_t x = 0; x < r.picture.width; ++x) {
            const Rgb c = r.picture.at(x, y);
            keyed += c.r >= 248 && c.g <= 4 && c.b >= 248 ? 1u : 0u;
        }
    EXPECT_EQ(keyed, 0u) << "the colour key shows";
}

// The Instant Action briefing shows its mission as the campaign's does: the
// map (world c1's map picture over the top left), the scenario's name and
// description and the mission's task in words beside ABORT, MECHLAB and
// LAUNCH, where it had been a black screen with its buttons alone. The way
// there: INSTANT ACTION, the pilot Ranna (150, 135), ACCEPT, then the
// Instant Action screen's ACCEPT (540, 438).
TEST_F(Kv3Pictures, TheInstantActionBriefingShowsItsMapAndItsWords) {
    KV3_NEED_DISPLAY();
    const Run r = shoot("ia_briefing", 190,
                        {"--frame-ms", "33", "--shot-any", "--click-at", "520,68@20", "--click-at", "150,135@35",
                         "--click-at", "470,320@50", "--click-at", "540,438@100"});
    ASSERT_EQ(r.read, "") << r.log;
    EXPECT_NE(r.log.find("kv3: state Load State"), std::string::npos) << r.log;
    const auto lit = [&r](const kv3test::Area& a, int above) {
        const Picture part = kv3test::crop(r.picture, a);
        std::size_t n = 0;
        for (std::int32_t y = 0; y < part.height; ++y)
            for (std::int32_t x = 0; x < part.width; ++x) {
                const Rgb c = part.at(x, y);
                n += c.r + c.g + c.b > above ? 1u : 0u;
            }
        return n;
    };
    EXPECT_GT(lit({20, 100, 220, 150}, 40), 220u * 150u * 9 / 10) << "no map";
    EXPECT_GT(lit({38, 30, 40, 12}, 400), 20u) << "no scenario name";
    EXPECT_GT(lit({38, 50, 300, 12}, 400), 100u) << "no description";
    EXPECT_GT(lit({438, 280, 150, 14}, 400), 100u) << "no task";
}

// The pointer shows over a button of its own colour: over CREDITS (the main
// menu's orange button, 200 x 36 at 420, 300) the synthetic pointer's dark
// rim rings its orange disc, where an orange pointer in a white frame had
// melted into the button's ramp.
TEST_F(Kv3Pictures, ThePointerShowsOverAButtonOfItsOwnColour) {
    KV3_NEED_DISPLAY();
    const Run r = shoot("pointer", 60, {"--frame-ms", "33", "--shot-any", "--hover-at", "470,318@50"});
    ASSERT_EQ(r.read, "") << r.log;
    // No pixel of the button is that dark: its ramp runs from half its colour up.
    const auto dark = [](const Picture& part) {
        std::size_t n = 0;
        for (std::int32_t y = 0; y < part.height; ++y)
            for (std::int32_t x = 0; x < part.width; ++x) {
                const Rgb c = part.at(x, y);
                n += c.r < 60 && c.g < 60 && c.b < 80 ? 1u : 0u;
            }
        return n;
    };
    EXPECT_GE(dark(kv3test::crop(r.picture, {460, 308, 21, 21})), 30u)
        << "no dark rim round the pointer over the orange button";
    const std::size_t elsewhere = dark(kv3test::crop(r.picture, {560, 310, 40, 16}));
    EXPECT_EQ(elsewhere, 0u) << "the button itself has dark pixels: the rim is not told from it";
}

// A disabled button looks disabled, an enabled one live: in the lobby of a
// host alone nobody is ready, so START (120 x 30 at 480, 430) shows the
// synthetic lobby's grey picture (60, 60, 70) with its words in dark grey,
// while CANCEL (at 20, 430) keeps its blue picture and green words; on the
// connect screen JOIN (at 450, 120) is grey until a listed game is chosen.
TEST_F(Kv3Pictures, ADisabledButtonShowsItsDisabledLookAndAnEnabledOneItsOwn) {
    KV3_NEED_DISPLAY();
    // MULTIPLAYER, the pilot screen's ACCEPT, then (for the lobby) HOST.
    const std::vector<std::string> to_connect = {"--frame-ms", "33", "--shot-any", "--click-at", "520,168@40",
                                                 "--click-at", "520,318@70"};
    std::vector<std::string> to_lobby = to_connect;
    to_lobby.insert(to_lobby.end(), {"--click-at", "480,185@110"});
    const Run lobby = shoot("lobby", 200, to_lobby);
    ASSERT_EQ(lobby.read, "") << lobby.log;
    const Rgb grey{64, 64, 75};
    EXPECT_EQ(button_fault(lobby.picture, {"START", {480, 430, 120, 30}, grey}), "");
    EXPECT_TRUE(kv3test::holds_text(lobby.picture, {482, 434, 80, 22}, font("ia_dark_grey"))) << "START's words";
    EXPECT_FALSE(kv3test::holds_text(lobby.picture, {482, 434, 80, 22}, font("main_green"))) << "START looks live";
    EXPECT_NE(button_fault(lobby.picture, {"CANCEL", {20, 430, 120, 30}, grey}), "") << "CANCEL looks disabled";
    EXPECT_TRUE(kv3test::holds_text(lobby.picture, {22, 434, 80, 22}, font("main_green"))) << "CANCEL's words";

    const Run connect = shoot("connect", 100, to_connect);
    ASSERT_EQ(connect.read, "") << connect.log;
    EXPECT_EQ(button_fault(connect.picture, {"JOIN", {450, 120, 120, 30}, grey}), "");
    EXPECT_NE(button_fault(connect.picture, {"HOST", {450, 170, 120, 30}, grey}), "") << "HOST looks disabled";
}

// The connect screen's address bar (160 x 18 at 180, 290), which its help
// line asks to type into ("Or type an address."), shows what is typed while
// the pointer rests on it: "1.2" in main_green from 186, where the bar is
// empty without the keys.
TEST_F(Kv3Pictures, TheConnectScreensAddressBarShowsTheTypedAddress) {
    KV3_NEED_DISPLAY();
    const std::vector<std::string> to_connect = {"--frame-ms", "33",         "--shot-any", "--click-at",
                                                 "520,168@40", "--click-at", "520,318@70", "--hover-at",
                                                 "300,300@90"};
    std::vector<std::string> typed = to_connect;
    typed.insert(typed.end(), {"--tap", "2@100", "--tap", "52@104", "--tap", "3@108"});
    const Run empty = shoot("empty", 130, to_connect);
    const Run with = shoot("typed", 130, typed);
    ASSERT_EQ(empty.read, "") << empty.log;
    ASSERT_EQ(with.read, "") << with.log;
    // Right of the caret of an empty bar (at 186) and left of the one after
    // the three characters (past 202): the words alone.
    const Area words{189, 291, 13, 16};
    EXPECT_FALSE(kv3test::holds_text(empty.picture, words, font("main_green")));
    EXPECT_TRUE(kv3test::holds_text(with.picture, words, font("main_green"))) << "the typed address is not shown";
}

// A mission entered through the menus (the briefing's LAUNCH at 510, 420,
// 110 x 36) is shot as the window shows it, once its fade is over: the world
// under the HUD, not the 2D screen alone on black.
TEST_F(Kv3Pictures, AMissionEnteredThroughTheMenusIsShotWithItsWorld) {
    KV3_NEED_DISPLAY();
    const Run r =
        shoot("menus", 300, {"--frame-ms", "33", "--shot-any", "--briefing", "c1m1", "--click-at", "565,438@200"});
    EXPECT_EQ(r.code, 0) << r.log;
    EXPECT_NE(r.log.find("kv3: state Core State (frame "), std::string::npos) << r.log;
    ASSERT_EQ(r.read, "") << r.log;
    const Rgb sky = mean(kv3test::crop(r.picture, {0, 0, 640, 80}));
    const Rgb ground = mean(kv3test::crop(r.picture, {0, 400, 640, 80}));
    EXPECT_GT(sky.b, 60) << "the sky is dark";
    EXPECT_GT(sky.b, sky.r + 20) << "the sky is not blue";
    EXPECT_GT(ground.g, ground.r + 10) << "the ground is not green";
    // The HUD over it: the radar's green circle round (55, 55), radius 50.
    EXPECT_GE(kv3test::pixels_near(kv3test::crop(r.picture, {0, 0, 110, 110}), {0, 255, 0}, 60), 40u)
        << "no radar";
}

// The pixels of a part of a picture that pass a test.
template <class Pred>
std::size_t count_where(const Picture& p, Pred pred) {
    std::size_t n = 0;
    for (std::int32_t y = 0; y < p.height; ++y)
        for (std::int32_t x = 0; x < p.width; ++x) n += pred(p.at(x, y)) ? 1u : 0u;
    return n;
}

// The arrow toward the navigation point stands at the screen's edge only
// while the point is off screen: the first mission starts facing its first
// point across the open ground, the waynet's marker (the synthetic world's
// red post at the point) in the view, and no arrow is drawn; turned right
// until the post is behind the player's left, the arrow is drawn. The arrow
// is the synthetic HUD's yellow picture.
TEST_F(Kv3Pictures, TheNavArrowShowsOnlyWhileTheNavPointIsOffScreen) {
    KV3_NEED_DISPLAY();
    const std::vector<std::string> mission = {"--mission", "c1m1", "--fixed-clock", "--frame-ms", "33"};
    const Run start = shoot("start", 30, mission);
    std::vector<std::string> turning = mission;
    turning.insert(turning.end(), {"--tap", "205@31:121"});
    const Run turned = shoot("turned", 122, turning);
    ASSERT_EQ(start.read, "") << start.log;
    ASSERT_EQ(turned.read, "") << turned.log;
    const auto arrow = [](const Rgb& c) { return c.r > 230 && c.g > 200 && c.b < 60; };
    const auto post = [](const Rgb& c) { return c.r > 150 && c.g < 90 && c.b < 90; };
    // The screen's four edge strips, and the view between the HUD's panels
    // (640 x 480).
    const std::vector<Area> strips = {{0, 0, 640, 14}, {0, 466, 640, 14}, {0, 0, 14, 480}, {626, 0, 14, 480}};
    const Area view{120, 120, 400, 240};
    const auto arrow_pixels = [&](const Picture& p) {
        std::size_t n = 0;
        for (const Area& strip : strips) n += count_where(kv3test::crop(p, strip), arrow);
        return n;
    };
    EXPECT_GT(count_where(kv3test::crop(start.picture, view), post), 300u) << "no marker ahead at the start";
    EXPECT_EQ(arrow_pixels(start.picture), 0u) << "an arrow with the point in view";
    EXPECT_GT(arrow_pixels(turned.picture), 20u) << "no arrow toward the point behind";
    EXPECT_EQ(count_where(kv3test::crop(turned.picture, view), post), 0u) << "the marker in view once turned away";
}

// The fight's test drivers put the player where they say. --mech-ahead M
// holds the player M m from the AI's vexa and turned onto it: every HUD line
// after the first frame shows the radar's mark of the vexa M m off (to a
// metre) and straight ahead, though the vexa walks and circles, and the
// view's middle, where the reticle stands, is on the vexa's blue-grey hull
// (from the taller brul a level view passed over its head). 80 m and 150 m
// ahead, 6.6 s in (held there, by the turret and the tank, the player's mech
// does not last long). The reticle on a mech within its weapons' reach shows
// its "over" picture, the amber cross, not the green one of nothing to hit:
// on most of the last five frames (the driver puts the player anew on every
// frame, so the aim ray of some frames passes over the vexa's shoulders).
TEST_F(Kv3Pictures, TheMechAheadDriverHoldsTheMechInTheViewsMiddle) {
    KV3_NEED_DISPLAY();
    const auto hull = [](const Rgb& c) {
        return c.r >= 40 && c.r <= 110 && c.g >= 55 && c.g <= 130 && c.b >= 80 && c.b <= 150 && c.b > c.r + 15;
    };
    const auto near = [](const Rgb& p, const Rgb& k) {
        return std::abs(p.r - k.r) <= 25 && std::abs(p.g - k.g) <= 25 && std::abs(p.b - k.b) <= 25;
    };
    const auto amber = [&near](const Rgb& p) { return near(p, {255, 226, 4}); };
    const auto green = [&near](const Rgb& p) { return near(p, {40, 255, 40}); };
    // The cross's four arms, their outer halves.
    const Area arms[] = {{306, 238, 6, 5}, {329, 238, 6, 5}, {318, 226, 5, 6}, {318, 249, 5, 6}};
    for (const int metres : {80, 150}) {
        SCOPED_TRACE(metres);
        const std::string m = std::to_string(metres);
        const Run r = shoot("ahead" + m, 200,
                            {"--mission", "c1m1", "--fixed-clock", "--frame-ms", "33", "--mech-ahead", m,
                             "--fight-report", "30", "--shot-series", "5"});
        EXPECT_EQ(r.code, 0) << r.log;
        ASSERT_EQ(r.read, "") << r.log;
        EXPECT_NE(r.log.find("kv3: the player " + m + " m from vexa_01 (it was "), std::string::npos) << r.log;
        int lines = 0;
        for (std::size_t at = r.log.find("kv3: hud at "); at != std::string::npos;
             at = r.log.find("kv3: hud at ", at + 1)) {
            float clock = 0.0f, x = 0.0f, z = 0.0f, d = 0.0f;
            const std::size_t mark = r.log.find("(mech at x ", at);
            if (std::sscanf(r.log.c_str() + at, "kv3: hud at %f s", &clock) != 1 || clock < 1.0f ||
                mark == std::string::npos || mark > r.log.find('\n', at))
                continue;
            ASSERT_EQ(std::sscanf(r.log.c_str() + mark, "(mech at x %f z %f, %f m)", &x, &z, &d), 3) << r.log;
            ++lines;
            EXPECT_NEAR(d, static_cast<float>(metres), 1.0f) << r.log;
            EXPECT_LT(z, 0.0f) << r.log;
            EXPECT_LT(std::fabs(x), 0.03f * d) << r.log;
        }
        EXPECT_GE(lines, 1) << r.log;
        EXPECT_GE(count_where(kv3test::crop(r.picture, {314, 234, 12, 12}), hull), 150u)
            << "the view's middle is not on the vexa";
        int over_frames = 0;
        for (int frame = 196; frame <= 200; ++frame) {
            Picture p;
            if (frame == 200) {
                p = r.picture;
            } else {
                ASSERT_EQ(kv3test::read_bmp_file(dir / ("ahead" + m) / ("shot_" + std::to_string(frame) + ".bmp"), p),
                          "")
                    << frame;
            }
            std::size_t over = 0, off = 0;
            for (const Area& arm : arms) {
                over += count_where(kv3test::crop(p, arm), amber);
                off += count_where(kv3test::crop(p, arm), green);
            }
            EXPECT_LE(off, 2u) << "frame " << frame << ": the reticle on the vexa shows the picture of nothing to hit";
            if (over >= 30u) ++over_frames;
        }
        EXPECT_GE(over_frames, 3) << "the reticle on the vexa does not show its over picture";
    }
}

// --vehicle-ahead 60 puts the mission's armed vehicle, the fight's tank, 60 m
// ahead of the player on its first frame, and --vehicle-hold keeps the player
// where it stood, facing the tank, as the tank drives its round: the HUD
// lines show the player's place unchanged and its facing turned after the
// tank, and 6.6 s in the tank (its grey hull and red turret) stands in the
// lower middle of the view.
TEST_F(Kv3Pictures, TheVehicleAheadDriverPutsTheTankBeforeThePlayer) {
    KV3_NEED_DISPLAY();
    const Run r = shoot("vehicle", 200,
                        {"--mission", "c1m1", "--fixed-clock", "--frame-ms", "33", "--vehicle-ahead", "60",
                         "--vehicle-hold", "--fight-report", "30"});
    EXPECT_EQ(r.code, 0) << r.log;
    ASSERT_EQ(r.read, "") << r.log;
    EXPECT_NE(r.log.find("kv3: tank_01 placed 60 m ahead (1 weapons)\n"), std::string::npos) << r.log;
    std::vector<std::array<float, 4>> places;
    for (std::size_t at = r.log.find("; the player at x "); at != std::string::npos;
         at = r.log.find("; the player at x ", at + 1)) {
        std::array<float, 4> p{};
        ASSERT_EQ(std::sscanf(r.log.c_str() + at, "; the player at x %f z %f facing x %f z %f", &p[0], &p[1],
                              &p[2], &p[3]),
                  4)
            << r.log;
        places.push_back(p);
    }
    ASSERT_GE(places.size(), 2u) << r.log;
    EXPECT_FLOAT_EQ(places.back()[0], places.front()[0]) << r.log;
    EXPECT_FLOAT_EQ(places.back()[1], places.front()[1]) << r.log;
    EXPECT_GT(std::fabs(places.back()[2] - places[0][2]) + std::fabs(places.back()[3] - places[0][3]), 0.01f)
        << "the player did not turn after the tank";
    const auto turret = [](const Rgb& c) { return c.r > 150 && c.g < 90 && c.b < 90; };
    const auto stone = [](const Rgb& c) {
        return c.r > 90 && c.r < 200 && std::abs(c.r - c.g) < 16 && std::abs(c.g - c.b) < 16;
    };
    const Picture below = kv3test::crop(r.picture, {280, 270, 80, 50});
    EXPECT_GE(count_where(below, turret), 200u) << "no tank turret before the player";
    EXPECT_GE(count_where(below, stone), 400u) << "no tank hull before the player";
}

// Swinging round with Left held leaves nothing of the earlier frames: the
// view is cleared each frame, so the sky the nav point's post stood in front
// of at frame 60 holds only sky at frame 120, and the radar shows its one
// enemy blip.
TEST_F(Kv3Pictures, TurningLeavesNoEarlierFrameBehind) {
    KV3_NEED_DISPLAY();
    const std::vector<std::string> mission = {"--mission", "c1m1", "--fixed-clock", "--frame-ms", "33"};
    const Run before = shoot("ahead", 60, mission);
    std::vector<std::string> turning = mission;
    turning.insert(turning.end(), {"--tap", "203@61:119"});
    const Run after = shoot("turned", 120, turning);
    ASSERT_EQ(before.read, "") << before.log;
    ASSERT_EQ(after.read, "") << after.log;
    // The sky between the radar and the weapon panels, above the horizon.
    const Area sky{130, 70, 380, 110};
    // The post is red, the tower's texture greys and browns; the sky is blue
    // and the HUD green.
    const auto not_sky = [](const Rgb& c) {
        const bool grey = c.b <= c.r + 10 && std::abs(c.r - c.g) < 40 && std::abs(c.g - c.b) < 50;
        return grey || (c.r > 150 && c.g < 90 && c.b < 90);
    };
    // The post stands in it at frame 60 (the check sees it there) ...
    EXPECT_GT(count_where(kv3test::crop(before.picture, {300, 130, 50, 50}), not_sky), 200u);
    // ... and the turned view has none of it left.
    EXPECT_EQ(count_where(kv3test::crop(after.picture, sky), not_sky), 0u);
    // One red blip in the radar, not a trail of them.
    const auto red = [](const Rgb& c) { return c.r > 200 && c.g < 60 && c.b < 60; };
    const Picture radar = kv3test::crop(after.picture, {0, 0, 110, 110});
    const std::size_t blip = count_where(radar, red);
    EXPECT_GT(blip, 0u);
    EXPECT_LE(blip, static_cast<std::size_t>(radar.width * radar.height / 300)) << blip << " red pixels";
}

// The MFD (530, 370, 75 x 100 of the HUD) shows its mode's picture: at first
// the 3D view of the player's own mech (its red trim), after one damage
// toggle (D) the damage view with every part at full
// health in the blue pictures, after a second the nav list's bright green
// bars. The box once stayed black in every mode.
TEST_F(Kv3Pictures, TheMfdShowsItsModesPicture) {
    KV3_NEED_DISPLAY();
    // The mech's red trim: the base's brown wall, which shows round the nav
    // list's bars, is not as red.
    const auto mech = [](const Rgb& p) { return p.r > 90 && p.r > p.g + 40 && p.r > p.b + 45; };
    const auto blue = [](const Rgb& p) { return p.b > 200 && p.r < 60 && p.g < 60; };
    const auto bars = [](const Rgb& p) { return p.g > 200 && p.r < 80 && p.b < 80; };
    struct Case {
        const char* name;
        std::vector<std::string> taps;
        std::function<bool(const Rgb&)> shown;
    };
    const Case cases[] = {
        {"view", {}, mech},
        {"damage", {"--tap", "32@40"}, blue},
        {"nav", {"--tap", "32@30", "--tap", "32@40"}, bars},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {"--mission", "c1m1", "--fixed-clock", "--frame-ms", "33"};
        args.insert(args.end(), c.taps.begin(), c.taps.end());
        const Run r = shoot(std::string("mfd_") + c.name, 60, args);
        EXPECT_EQ(r.code, 0) << r.log;
        ASSERT_EQ(r.read, "") << r.log;
        const Picture box = kv3test::crop(r.picture, {530, 370, 75, 100});
        EXPECT_GE(count_where(box, c.shown), 200u) << "the MFD does not show its mode's picture";
        for (const Case& other : cases) {
            if (&other == &c) continue;
            EXPECT_LT(count_where(box, other.shown), 50u) << "the MFD shows the picture of mode " << other.name;
        }
    }
}

// The MFD's damage view is the player's own mech: at full health every part
// shows its blue picture; once the AI's fire has hit the standing player
// (the seed fixes its aim), the hit parts show the other health colours and
// the box differs from the early frame. The view once had no vehicle and
// stayed blue through any damage, and read each part's structure scale (100
// over its points) for its health.
TEST_F(Kv3Pictures, TheMfdsDamageViewShowsThePlayersHits) {
    KV3_NEED_DISPLAY();
    const auto blue = [](const Rgb& p) { return p.b > 200 && p.r < 60 && p.g < 60; };
    const auto other = [](const Rgb& p) {
        return !(p.b > 200 && p.r < 60 && p.g < 60) && std::max({p.r, p.g, p.b}) > 150;
    };
    const std::vector<std::string> args = {"--mission", "c1m1",  "--fixed-clock", "--frame-ms",
                                           "33",        "--seed", "7",            "--tap",
                                           "32@40"};
    const Run early = shoot("damage_early", 100, args);
    ASSERT_EQ(early.read, "") << early.log;
    const Run hit = shoot("damage_hit", 770, args);
    ASSERT_EQ(hit.read, "") << hit.log;
    const Picture before = kv3test::crop(early.picture, {530, 370, 75, 100});
    const Picture after = kv3test::crop(hit.picture, {530, 370, 75, 100});
    EXPECT_GE(count_where(before, blue), 1500u);
    EXPECT_EQ(count_where(before, other), 0u);
    EXPECT_GE(count_where(after, other), 200u);
    EXPECT_LE(count_where(after, blue) + 300u, count_where(before, blue));
}

// The fight in pictures, the player kept 80 m from the AI's mech and facing
// it, the torso pitched down onto it: once the player's beams come on (group
// 1 held from frame 86, as the AI's first volley comes), consecutive frames
// of the series differ along the way from the foot of the view up to the
// mech, in every band of it, while the frames before the beam do not; and
// the MFD's damage view, all its parts in the full-health blue on frame 5,
// shows the hit parts in other colours by then.
TEST_F(Kv3Pictures, TheFightsSeriesShowsTheBeamBetweenTheMechsAndTheHitsInTheDamageView) {
    KV3_NEED_DISPLAY();
    // The damage view (D) from the first frame.
    const std::vector<std::string> fight = {"--mission", "c1m1",  "--fixed-clock", "--frame-ms", "33",
                                            "--seed",    "7",     "--mech-ahead",  "80",         "--tap",
                                            "32@1",      "--tap", "13@10:12"};
    const Run early = shoot("fight_early", 5, fight);
    std::vector<std::string> firing = fight;
    firing.insert(firing.end(), {"--shot-series", "5", "--fire", "86", "--fire-group", "1"});
    const Run late = shoot("fight_series", 90, firing);
    ASSERT_EQ(early.read, "") << early.log;
    ASSERT_EQ(late.read, "") << late.log;
    EXPECT_NE(late.log.find("kv3: firing group 1: 2 weapons"), std::string::npos) << late.log;
    // Frames 86 to 89 of the series, then the shot of frame 90.
    std::vector<Picture> series;
    for (int frame = 86; frame <= 89; ++frame) {
        Picture p;
        ASSERT_EQ(
            kv3test::read_bmp_file(dir / "fight_series" / ("shot_" + std::to_string(frame) + ".bmp"), p), "")
            << frame;
        series.push_back(std::move(p));
    }
    series.push_back(late.picture);
    // The lower view between the HUD's gauges at the left and the MFD at the
    // right, in bands of 40 from under the mech down to the view's foot.
    const auto changed = [](const Picture& a, const Picture& b, const Area& area) {
        return kv3test::share_off(kv3test::crop(a, area), kv3test::crop(b, area), 48);
    };
    const Area between{60, 240, 460, 240};
    // Before the beam: the mechs' own moves change next to nothing.
    EXPECT_LT(changed(series[0], series[1], between), 0.001);
    // The beam came on: the last frame differs from the first down the whole way.
    EXPECT_GT(changed(series[0], series[4], between), 0.02);
    for (int y = 240; y < 480; y += 40) {
        SCOPED_TRACE(y);
        EXPECT_GT(changed(series[0], series[4], {60, y, 460, 40}), 0.002)
            << "the beam does not cross this band";
    }
    // The MFD's damage view: every part blue on frame 5; hit parts in other colours by frame 90.
    const auto blue = [](const Rgb& p) { return p.b > 200 && p.r < 60 && p.g < 60; };
    const auto other = [&blue](const Rgb& p) { return !blue(p) && std::max({p.r, p.g, p.b}) > 150; };
    const Area mfd{530, 370, 75, 100};
    const Picture before = kv3test::crop(early.picture, mfd);
    const Picture after = kv3test::crop(late.picture, mfd);
    EXPECT_GE(count_where(before, blue), 1500u);
    EXPECT_EQ(count_where(before, other), 0u);
    EXPECT_GE(count_where(after, other), 200u);
    EXPECT_LE(count_where(after, blue) + 200u, count_where(before, blue));
}

// Both ends of the fight reached from the main menu by clicks (the campaign,
// the pilot, the briefing of c1m1, LAUNCH at 565, 438): won, the player's
// beams (group 1 held from the 30th mission frame, the AI's mech kept 80 m
// ahead and the view on it) destroy the AI's mech, a fight of half a minute
// or more, and the mission is ended with its key (Ctrl+Q) some 70 s in,
// before the turret and the tank destroy the player held where it stands
// (its mech destroyed after the win, the mission is lost); lost, the
// standing player, turned from the open ground toward the base (its back to
// the AI's way in), is left to the AI's fire, which destroys it some 155 s
// in. (Seeds 5 and 1: a fight's course hangs on the
// seed, as the fight tests tell.) The debriefing's pictures: the title in
// main_red, the longer "Mission complete" (text 385) for the win, "Mission failed" (384) for the loss; the
// salvage list's white frame and REPLAY's yellow only after the win.
TEST_F(Kv3Pictures, TheFightFromTheMenusEndsInTheDebriefingOfItsEnd) {
    KV3_NEED_DISPLAY();
    (void)game();
    const std::vector<std::string> way = {"--frame-ms", "33", "--shot-any", "--briefing", "c1m1",
                                          "--click-at", "565,438@200"};
    std::vector<std::string> won_args = way;
    won_args.insert(won_args.end(), {"--seed", "5", "--mech-ahead", "80", "--fire", "30", "--fire-group", "1",
                                     "--tap", "29@2400:2406", "--tap", "16@2402:2404"});
    struct End {
        const char* name;
        int frame;
        std::vector<std::string> args;
        Run run;
    };
    std::vector<std::string> lost_args = way;
    lost_args.insert(lost_args.end(), {"--seed", "1", "--tap", "203@280:380"});
    End ends[] = {{"won", 2700, won_args, {}}, {"lost", 5030, lost_args, {}}};
    {
        std::vector<std::thread> runs;
        for (End& end : ends)
            runs.emplace_back([this, &end] { end.run = shoot(end.name, end.frame, end.args); });
        for (std::thread& t : runs) t.join();
    }
    const auto red = [](const Rgb& p) { return p.r > 150 && p.g < 90 && p.b < 90; };
    const auto white = [](const Rgb& c) { return c.r > 200 && c.g > 200 && c.b > 200; };
    const auto yellow = [](const Rgb& c) { return c.r > 150 && c.g > 150 && c.b < 110; };
    const Area title{220, 5, 200, 18}, salvage{435, 75, 190, 165}, replay{357, 427, 125, 40};
    // The right-most column of the title's red words.
    const auto title_end = [&](const Picture& p) {
        const Picture part = kv3test::crop(p, title);
        std::int32_t last = -1;
        for (std::int32_t y = 0; y < part.height; ++y)
            for (std::int32_t x = 0; x < part.width; ++x)
                if (red(part.at(x, y))) last = std::max(last, x);
        return last;
    };
    for (const End& end : ends) {
        SCOPED_TRACE(end.name);
        const std::string& log = end.run.log;
        EXPECT_EQ(end.run.code, 0) << log;
        ASSERT_EQ(end.run.read, "") << log;
        // The debriefing came before the shot and stayed up.
        const std::size_t win = log.find("kv3: state Win State (frame ");
        ASSERT_NE(win, std::string::npos) << log;
        EXPECT_EQ(log.find("kv3: state ", win + 1), std::string::npos) << log;
        EXPECT_NE(log.find("kv3: state Core State (frame "), std::string::npos) << log;
        EXPECT_TRUE(kv3test::holds_text(end.run.picture, title, font("main_red"))) << "no title";
    }
    const std::string& won = ends[0].run.log;
    const std::size_t fired = won.find("kv3: firing group 1: ");
    const std::size_t met = won.find("kv3: message: Objective met: Destroy the target vehicle");
    ASSERT_NE(fired, std::string::npos) << won;
    ASSERT_NE(met, std::string::npos) << won;
    EXPECT_LT(fired, met) << won;
    EXPECT_EQ(ends[1].run.log.find("Objective met"), std::string::npos) << ends[1].run.log;
    const Picture& w = ends[0].run.picture;
    const Picture& l = ends[1].run.picture;
    EXPECT_GT(title_end(w), title_end(l) + 4) << "the won title is not the longer text";
    EXPECT_GE(count_where(kv3test::crop(w, salvage), white), 600u) << "no salvage list after the win";
    EXPECT_LT(count_where(kv3test::crop(l, salvage), white), 20u) << "a salvage list after the loss";
    EXPECT_GE(count_where(kv3test::crop(w, replay), yellow), 2000u) << "no REPLAY after the win";
    EXPECT_LT(count_where(kv3test::crop(l, replay), yellow), 20u) << "REPLAY after the loss";
}

// The in-game screen modes: the settings' InGameVMode 16 (the desktop's size,
// 1280 x 1024 here) gives a display 640 wide, not 600, and mode 11
// (1280 x 720) the wide 853 x 480; in both the reticle is at the picture's
// centre, the HUD's right-hand panels are inside the picture and the MFD's
// view of the player's mech stays inside the MFD. The player is turned left
// off the start's view onto empty ground: the nav point's post ahead at the
// start, and the tank and the emplacement to the right, are as red as a mech.
TEST_F(Kv3Pictures, TheInGameModesKeepTheReticleCentredAndTheHudWhole) {
    KV3_NEED_DISPLAY();
    struct Case {
        const char* name;
        const char* values;
        const char* canvas;
    };
    const Case cases[] = {
        {"desktop",
         "\"InGameVMode\"=dword:00000010\n\"ScreenWidth\"=dword:00000500\n\"ScreenHeight\"=dword:00000400\n",
         "frame 1280 x 1024, canvas 640 x 512"},
        {"wide", "\"InGameVMode\"=dword:0000000b\n", "frame 1280 x 720, canvas 853 x 480"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::create_directories(dir / c.name / "w");
        kv3test::write_file(dir / c.name / "w" / "settings.reg",
                            std::string("Windows Registry Editor Version 5.00\n\n"
                                        "[HKEY_CURRENT_USER\\SOFTWARE\\kv3\\Korvash Test\\1.0]\n") +
                                c.values);
        const Run r =
            shoot(c.name, 60, {"--mission", "c1m1", "--fixed-clock", "--frame-ms", "33", "--tap", "203@2:40"});
        EXPECT_EQ(r.code, 0) << r.log;
        EXPECT_NE(r.log.find(c.canvas), std::string::npos) << r.log;
        ASSERT_EQ(r.read, "") << r.log;
        // The reticle's cross round the centre, in one of its pictures'
        // colours (white with nothing under it; green over a wall it aims at).
        const auto cross = [](const Rgb& p) {
            const Rgb colours[] = {{40, 255, 40}, {255, 0, 0}, {255, 226, 4}, {255, 255, 255}};
            for (const Rgb& k : colours)
                if (std::abs(p.r - k.r) <= 25 && std::abs(p.g - k.g) <= 25 && std::abs(p.b - k.b) <= 25) return true;
            return false;
        };
        EXPECT_GE(count_where(kv3test::crop(r.picture, {300, 220, 40, 40}), cross), 20u)
            << "no reticle at the centre";
        // The MFD's green frame at the bottom right and the weapon panel at the top right.
        const auto green = [](const Rgb& p) { return p.g > 120 && p.r < 80 && p.b < 80; };
        EXPECT_GE(count_where(kv3test::crop(r.picture, {300, 330, 340, 150}), green), 20u) << "no MFD";
        // The MFD's view shows the player's mech (its hull and trim are far
        // redder than blue; the base's rock is not) inside the MFD, and no
        // such picture sits round the reticle. The mech's red trim: the
        // base's brown wall is not as red.
        const auto mech = [](const Rgb& p) { return p.r > 90 && p.r > p.g + 40 && p.r > p.b + 45; };
        EXPECT_GE(count_where(kv3test::crop(r.picture, {300, 330, 340, 150}), mech), 200u)
            << "the MFD does not show the player's mech";
        EXPECT_EQ(count_where(kv3test::crop(r.picture, {200, 120, 240, 200}), mech), 0u)
            << "a mech's picture is drawn outside the MFD";
    }
}

// Every mode lays the whole HUD out for its own screen from the HUD file's
// block for it: 640 x 480 and 1024 x 768 take their own blocks, the wide
// 853 x 480 (mode 11) and the desktop's 640 x 512 (mode 16 on a 1280 x 1024
// display) take the 640 x 480 block moved out to the canvas's edges. The
// places are the synthetic hud.qrd's: the weapons list and the speed gauge
// with the right edge, the heat meter with the left, the MFD in the bottom
// right corner, the gauges at the screen's middle height in the larger
// blocks. Each piece is seen inside the picture at its place, and a piece
// that moves is no longer at its 640 x 480 place.
TEST_F(Kv3Pictures, EveryModeLaysTheHudOutForItsCanvas) {
    KV3_NEED_DISPLAY();
    struct Mode {
        const char* name;
        const char* values;
        std::int32_t width, height;
        bool own_block;  // a block of its own size (else the 640 x 480 one, moved)
    };
    const Mode modes[] = {
        {"m640", "", 640, 480, true},
        {"m1024", "\"InGameVMode\"=dword:00000007\n", 1024, 768, true},
        {"wide", "\"InGameVMode\"=dword:0000000b\n", 853, 480, false},
        {"desktop",
         "\"InGameVMode\"=dword:00000010\n\"ScreenWidth\"=dword:00000500\n\"ScreenHeight\"=dword:00000400\n",
         640, 512, false},
    };
    const auto red_words = [](const Rgb& p) { return p.r > 150 && p.g < 110 && p.b < 110; };
    const auto hud_green = [](const Rgb& p) { return p.r < 45 && p.g > 120 && p.b < 80; };
    struct Piece {
        const char* name;
        Area at640;                  // its place in the 640 x 480 block
        bool right, bottom, middle;  // moves with the right edge, the bottom, to the middle height
        bool (*seen)(const Rgb&);
        std::size_t least;
    };
    const Piece pieces[] = {
        {"weapons list", {530, 30, 110, 40}, true, false, false, +red_words, 40},
        {"speed gauge", {575, 256, 44, 72}, true, false, true, +hud_green, 60},
        {"heat meter", {16, 163, 12, 100}, false, false, true, +hud_green, 60},
        {"MFD", {530, 390, 100, 80}, true, true, false, +hud_green, 100},
    };
    std::vector<Run> runs(std::size(modes));
    {
        std::vector<std::thread> threads;
        for (std::size_t i = 0; i < std::size(modes); ++i) {
            threads.emplace_back([this, &modes, &runs, i] {
                const Mode& m = modes[i];
                fs::create_directories(dir / m.name / "w");
                if (*m.values != '\0')
                    kv3test::write_file(
                        dir / m.name / "w" / "settings.reg",
                        std::string("Windows Registry Editor Version 5.00\n\n"
                                    "[HKEY_CURRENT_USER\\SOFTWARE\\kv3\\Korvash Test\\1.0]\n") +
                            m.values);
                runs[i] =
                    shoot(m.name, 60,
                          {"--mission", "c1m1", "--fixed-clock", "--frame-ms", "33", "--tap", "203@2:40"});
            });
        }
        for (std::thread& t : threads) t.join();
    }
    for (std::size_t i = 0; i < std::size(modes); ++i) {
        const Mode& m = modes[i];
        const Run& r = runs[i];
        SCOPED_TRACE(m.name);
        EXPECT_EQ(r.code, 0) << r.log;
        ASSERT_EQ(r.read, "") << r.log;
        const std::string canvas = "canvas " + std::to_string(m.width) + " x " + std::to_string(m.height);
        ASSERT_NE(r.log.find(canvas), std::string::npos) << r.log;
        for (const Piece& piece : pieces) {
            SCOPED_TRACE(piece.name);
            Area at = piece.at640;
            if (piece.right) at.x += m.width - 640;
            if (piece.bottom) at.y += m.height - 480;
            if (piece.middle && m.own_block) at.y += (m.height - 480) / 2;
            ASSERT_GE(at.x, 0);
            ASSERT_GE(at.y, 0);
            ASSERT_LE(at.x + at.width, m.width) << "outside the canvas";
            ASSERT_LE(at.y + at.height, m.height) << "outside the canvas";
            const Picture there = kv3test::crop(r.picture, at, m.width, m.height);
            EXPECT_GE(count_where(there, piece.seen), piece.least) << "not at " << at.x << ", " << at.y;
            const Area old = piece.at640;
            const bool apart = at.x >= old.x + old.width || old.x >= at.x + at.width ||
                               at.y >= old.y + old.height || old.y >= at.y + at.height;
            if (apart) {
                EXPECT_LT(count_where(kv3test::crop(r.picture, old, m.width, m.height), piece.seen), 10u)
                    << "still at its 640 x 480 place";
            }
        }
    }
}

// The pause menu over the mission shows the mission's picture without its
// reticle: the menu's pointer is the one mark in the middle of the screen.
// Before Escape (tapped on frame 120) and again after RESUME (clicked at
// 320, 137 on frame 330) the reticle's arms are there round the centre.
TEST_F(Kv3Pictures, ThePauseMenuShowsTheMissionWithoutItsReticle) {
    KV3_NEED_DISPLAY();
    (void)game();
    struct Shot {
        const char* name;
        int frame;
        bool reticle;
        Run run;
    };
    Shot shots[] = {{"before", 60, true, {}}, {"paused", 250, false, {}}, {"resumed", 460, true, {}}};
    {
        std::vector<std::thread> threads;
        for (Shot& shot : shots)
            threads.emplace_back([this, &shot] {
                shot.run = shoot(shot.name, shot.frame,
                                 {"--mission", "c1m1", "--fixed-clock", "--frame-ms", "33", "--tap",
                                  "1@120:121", "--click-at", "320,137@330"});
            });
        for (std::thread& t : threads) t.join();
    }
    // The reticle's pictures' colours (as the modes' test gives them).
    const auto cross = [](const Rgb& p) {
        const Rgb colours[] = {{40, 255, 40}, {255, 0, 0}, {255, 226, 4}, {255, 255, 255}};
        for (const Rgb& k : colours)
            if (std::abs(p.r - k.r) <= 25 && std::abs(p.g - k.g) <= 25 && std::abs(p.b - k.b) <= 25)
                return true;
        return false;
    };
    // The arms' outer halves: the menu's pointer covers the centre.
    const Area arms[] = {{306, 238, 6, 5}, {329, 238, 6, 5}, {318, 226, 5, 6}, {318, 249, 5, 6}};
    for (const Shot& shot : shots) {
        SCOPED_TRACE(shot.name);
        EXPECT_EQ(shot.run.code, 0) << shot.run.log;
        ASSERT_EQ(shot.run.read, "") << shot.run.log;
        // The pause came before the last two shots, and the mission again before the last.
        const std::size_t pause = shot.run.log.find("kv3: state Pause State");
        if (!shot.reticle) {
            EXPECT_NE(pause, std::string::npos) << shot.run.log;
        }
        if (std::string(shot.name) == "resumed") {
            ASSERT_NE(pause, std::string::npos) << shot.run.log;
            EXPECT_NE(shot.run.log.find("kv3: state Core State", pause), std::string::npos) << shot.run.log;
        }
        std::size_t seen = 0;
        for (const Area& arm : arms) seen += count_where(kv3test::crop(shot.run.picture, arm), cross);
        if (shot.reticle) {
            EXPECT_GE(seen, 30u) << "no reticle";
        } else {
            EXPECT_LE(seen, 2u) << "the reticle shows through the pause menu";
        }
    }
}

// One run of the launcher, with no install known (a home of its own at
// `place`), of 20 frames in a window of `window` ("WxH"), its frame shot at
// `bmp`; `software` has SDL draw the window with its software renderer. Its
// output goes to place/out.txt; the run's exit code.
int launcher_frame_shot(const fs::path& run_in, const fs::path& place, const fs::path& bmp,
                        const std::string& window, bool software) {
    const std::string cmd =
        "cd " + shell_quote(run_in.string()) + " && env KV3_POINTER_HANDS_OFF=1 SDL_AUDIO_DRIVER=dummy" +
        (software ? " SDL_RENDER_DRIVER=software" : "") +
        " KV3_LAUNCHER_NOVSYNC=1 KV3_LAUNCHER_FRAMES=20 ASAN_OPTIONS=detect_leaks=0 "
        "KV3_LAUNCHER_FRAME_SHOT=" +
        shell_quote(bmp.string()) + " HOME=" + shell_quote(place.string()) + " " + shell_quote(KV3_BINARY) +
        " --write-dir " + shell_quote((place / "w").string()) + " --window " + window +
        " --nosound </dev/null >" + shell_quote((place / "out.txt").string()) + " 2>&1";
    return kv3test::run(cmd);
}

// The launcher's picture at the end of its window loop is of its layout's
// 854 x 480 whatever the window, and shows the find screen's words; a path that
// is a folder gets no picture and the run ends as usual.
TEST_F(Kv3Pictures, TheLaunchersFrameShotIsOfItsLayoutWhateverTheWindow) {
    KV3_NEED_DISPLAY();
    for (const bool to_folder : {false, true}) {
        SCOPED_TRACE(to_folder ? "to a folder" : "to a file");
        const fs::path place = dir / (to_folder ? "launcher_folder" : "launcher");
        fs::create_directories(place / "w");
        const fs::path bmp = to_folder ? place / "w" : place / "f.bmp";
        EXPECT_EQ(launcher_frame_shot(dir.path(), place, bmp, "1708x960", true), 0)
            << kv3test::read_file(place / "out.txt");
        if (to_folder) {
            EXPECT_TRUE(fs::is_directory(bmp));
            EXPECT_FALSE(fs::exists(bmp.string() + ".part"));
            continue;
        }
        Picture shot;
        ASSERT_EQ(kv3test::read_bmp_file(bmp, shot), "") << kv3test::read_file(place / "out.txt");
        EXPECT_EQ(shot.width, 854);
        EXPECT_EQ(shot.height, 480);
        EXPECT_FALSE(kv3test::blank(shot));
        // Words in the top half (the find screen's heading and its sentence).
        EXPECT_GT(kv3test::colour_count(kv3test::crop(shot, {0, 0, 640, 240})), 8u);
    }
}

// The window's renderer (SDL's default: here its OpenGL one, premultiplied
// alpha, each fill a tinted white pixel) and SDL's software renderer (straight
// alpha, plain fills) draw the find screen alike: the panels, buttons and
// bars stand in the same places with the same colours, pixel for pixel but
// where the words' edges round apart.
TEST_F(Kv3Pictures, TheLaunchersWindowDrawsTheFindScreenAsTheSoftwareRendererDoes) {
    KV3_NEED_DISPLAY();
    Picture shots[2];
    for (int k = 0; k < 2; ++k) {
        const bool software = k == 1;
        SCOPED_TRACE(software ? "software" : "default renderer");
        const fs::path place = dir / (software ? "soft" : "default");
        fs::create_directories(place / "w");
        const fs::path bmp = place / "f.bmp";
        ASSERT_EQ(launcher_frame_shot(dir.path(), place, bmp, "854x480", software), 0)
            << kv3test::read_file(place / "out.txt");
        ASSERT_EQ(kv3test::read_bmp_file(bmp, shots[k]), "") << kv3test::read_file(place / "out.txt");
        ASSERT_EQ(shots[k].width, 854);
        ASSERT_EQ(shots[k].height, 480);
    }
    // Far more colours than the background's: the panels and the words are there.
    EXPECT_GT(kv3test::colour_count(shots[0]), 8u);
    std::size_t apart = 0;
    for (std::int32_t y = 0; y < 480; ++y)
        for (std::int32_t x = 0; x < 854; ++x) {
            const kv3test::Rgb a = shots[0].at(x, y), b = shots[1].at(x, y);
            if (std::abs(a.r - b.r) > 3 || std::abs(a.g - b.g) > 3 || std::abs(a.b - b.b) > 3) ++apart;
        }
    EXPECT_LT(apart, shots[0].pixels() / 100) << apart << " pixels apart";
}

// --hurt sets the HUD's damage value: below four tenths the sensor damage
// brings the static over the HUD's displays (the radar at the top left among
// them); at nine tenths nothing changes from a run without it.
TEST_F(Kv3Pictures, AHurtBelowFourTenthsBringsTheStaticOverTheHud) {
    KV3_NEED_DISPLAY();
    const std::vector<std::string> mission = {"--mission", "c1m1", "--fixed-clock", "--frame-ms", "33"};
    const auto with = [&](const char* hurt) {
        std::vector<std::string> args = mission;
        if (hurt != nullptr) args.insert(args.end(), {"--hurt", hurt});
        return args;
    };
    const Run plain = shoot("unhurt", 40, with(nullptr));
    const Run low = shoot("hurt_low", 40, with("0.2@10"));
    const Run high = shoot("hurt_high", 40, with("0.9@10"));
    for (const Run* r : {&plain, &low, &high}) {
        EXPECT_EQ(r->code, 0) << r->log;
        ASSERT_EQ(r->read, "") << r->log;
    }
    EXPECT_NE(low.log.find("kv3: hurt 0.20: the HUD's damage value set"), std::string::npos) << low.log;
    const Area radar{0, 0, 120, 120};
    EXPECT_GT(kv3test::share_off(kv3test::crop(low.picture, radar), kv3test::crop(plain.picture, radar), 8), 0.002)
        << "no static over the radar";
    EXPECT_EQ(kv3test::share_off(high.picture, plain.picture, 8), 0.0) << "nine tenths changed the picture";
}

// Shift and Alt held by scripted taps while F1 is tapped reach the game as
// Shift+Alt+F1: the setup menu opens over the main menu. Without the F1 the
// main menu stays as it was.
TEST_F(Kv3Pictures, ScriptedShiftAltF1OpensTheSetupMenu) {
    KV3_NEED_DISPLAY();
    const std::vector<std::string> held = {"--frame-ms", "33", "--shot-any", "--tap", "42@20:30", "--tap", "56@20:30"};
    const Run plain = shoot("held", 50, held);
    std::vector<std::string> tapped = held;
    tapped.insert(tapped.end(), {"--tap", "59@24:26"});
    const Run menu = shoot("tapped", 50, tapped);
    EXPECT_EQ(menu.code, 0) << menu.log;
    EXPECT_NE(menu.log.find("kv3: menu: open ("), std::string::npos) << menu.log;
    EXPECT_EQ(plain.log.find("kv3: menu: open ("), std::string::npos) << plain.log;
    ASSERT_EQ(plain.read, "");
    ASSERT_EQ(menu.read, "");
    // The menu covers the middle of the screen.
    EXPECT_GT(kv3test::share_off(kv3test::crop(plain.picture, {160, 120, 320, 240}),
                                 kv3test::crop(menu.picture, {160, 120, 320, 240})),
              0.1);
}

}  // namespace
