// The screen check over small draw lists: one list for each kind of finding,
// and a clean screen that has none.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/draw_check.h"

namespace {

const std::string kScreen = R"({"kind":"screen","width":640,"height":480,"frame":60})"
                            "\n";

// A text line: words at (x, y), its picture w x h, needing nw x nh, of a control.
std::string text(const std::string& words, int x, int y, int w, int h, int nw, int nh,
                 const std::string& control, const std::string& extra = "") {
    return "{\"kind\":\"text\",\"text\":\"" + words + "\",\"font\":\"Arial\",\"size\":12,\"rect\":[" +
           std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(x + w) + "," + std::to_string(y + h) +
           "],\"box\":null,\"need\":[" + std::to_string(nw) + "," + std::to_string(nh) + "],\"control\":\"" +
           control + "\",\"dialog\":\"menus.qrd:OPTIONS\"" + extra + "}\n";
}

// A picture; a control's (a button's) when it names one.
std::string picture(const std::string& name, int l, int t, int r, int b, const std::string& control) {
    return "{\"kind\":\"picture\",\"name\":\"" + name + "\",\"rect\":[" + std::to_string(l) + "," +
           std::to_string(t) + "," + std::to_string(r) + "," + std::to_string(b) + "],\"button\":" +
           (control.empty() ? "false" : "true") + ",\"control\":\"" + control +
           "\",\"dialog\":\"menus.qrd:OPTIONS\"}\n";
}

// A segment of a line from (x0, y0) to (x1, y1), of a control.
std::string line(int x0, int y0, int x1, int y1, const std::string& control) {
    return "{\"kind\":\"line\",\"from\":[" + std::to_string(x0) + "," + std::to_string(y0) + "],\"to\":[" +
           std::to_string(x1) + "," + std::to_string(y1) + "],\"control\":\"" + control +
           "\",\"dialog\":\"dlgWin.qrd:WINMENU\"}\n";
}

// A control's picture whose shown pixels fill only `ink` (l, t, r, b).
std::string inked(const std::string& name, int l, int t, int r, int b, const std::string& control,
                  const int (&ink)[4]) {
    std::string line = picture(name, l, t, r, b, control);
    line.insert(line.size() - 2, ",\"ink\":[" + std::to_string(ink[0]) + "," + std::to_string(ink[1]) + "," +
                                     std::to_string(ink[2]) + "," + std::to_string(ink[3]) + "]");
    return line;
}

// A text of the launcher's view as it lists one: its letters' picture at
// `rect`, the frame it must stay inside as its clip.
std::string placed(const std::string& words, const int (&rect)[4], const int (&frame)[4],
                   const std::string& control, const std::string& extra = "") {
    const auto r = [](const int (&v)[4]) {
        return "[" + std::to_string(v[0]) + "," + std::to_string(v[1]) + "," + std::to_string(v[2]) + "," +
               std::to_string(v[3]) + "]";
    };
    return "{\"kind\":\"text\",\"text\":\"" + words +
           "\",\"font\":\"launcher body\",\"size\":13,\"rect\":" + r(rect) +
           ",\"box\":null,\"clip\":" + r(frame) + ",\"need\":[" + std::to_string(rect[2] - rect[0]) + "," +
           std::to_string(rect[3] - rect[1]) + "],\"control\":\"" + control +
           "\",\"dialog\":\"launcher:main\"" + extra + "}\n";
}

// The clean screen: a background, two buttons with their labels on them, a
// boxed help text whose words fit and a background text.
const std::string kClean =
    kScreen + picture("menu_bg", 0, 0, 640, 480, "") + picture("button", 420, 50, 620, 86, "ACCEPT") +
    text("ACCEPT", 480, 60, 60, 16, 60, 16, "ACCEPT") + picture("button", 420, 100, 620, 136, "BACK") +
    text("BACK", 490, 110, 40, 16, 40, 16, "BACK") +
    text("Pick what you like.", 20, 400, 300, 40, 150, 16, "HELP") +
    text("OPTIONS", 20, 20, 90, 20, 90, 20, "") +
    // A primitive's picture under a label is no control.
    R"({"kind":"picture","name":"lines","rect":[440,70,620,72],"button":false,)"
    R"("control":"LINES"})"
    "\n" +
    // Two lines of a paragraph a pixel closer than their cells.
    text("Pick a mod's .zip, its installer", 20, 326, 230, 14, 230, 14, "") +
    text("folder. Don't run the installer.", 20, 339, 220, 14, 220, 14, "") +
    // A list's row made after its binding names no control.
    text("Throttle up", 430, 100, 58, 15, 58, 15, "") +
    // A list's row on the list's large panel.
    picture("panel", 10, 80, 210, 300, "PANEL_LEFT") + text("Brul", 26, 96, 22, 15, 22, 15, "CHASSIS_LIST") +
    // A help line over a round button's clear top.
    inked("circlebtn_small", 384, 279, 432, 337, "ENTER", {392, 303, 424, 335}) +
    text("Don't run the installer: IMPORT reads it.", 384, 279, 200, 14, 200, 14, "") +
    // A launcher line whose cell stands two pixels under its frame.
    placed("Not installed", {96, 171, 170, 187}, {96, 171, 480, 185}, "panel line") +
    // A text the view fitted without shortening it.
    placed("Ready", {96, 190, 130, 204}, {96, 190, 480, 204}, "status", R"(,"whole":"Ready")") +
    // The setup menu's corner hint in the bar left of a letterboxed
    // screen: the window's, not past the screen.
    placed("SETUP", {-120, 440, -80, 458}, {-140, 436, 50, 462}, "corner title",
           R"(,"area":[-160,0,800,480])") +
    // The corner hint laid over a lower left button (and its label) for its seconds.
    picture("button", 20, 430, 140, 460, "CANCEL_BUTTON") +
    text("CANCEL", 50, 440, 50, 14, 50, 14, "CANCEL_BUTTON") +
    placed("Shift + Alt + F1", {57, 440, 131, 454}, {10, 436, 138, 472}, "corner keys", R"(,"overlay":true)") +
    // A value between its own arrows, and a card's name over the line that
    // leads from it to its number, a heading's rule along its foot and a
    // slanting line that passes the end of a text.
    picture("arrowleft", 256, 200, 268, 212, "VIDEO_DEVICE") + text("Software", 270, 199, 60, 14, 60, 14, "VIDEO_DEVICE") +
    picture("arrowright", 340, 200, 352, 212, "VIDEO_DEVICE") +
    text("Briefing", 70, 50, 37, 13, 37, 13, "ICON_PLAYER0") + line(100, 70, 145, 70, "ICON_PLAYER0") +
    text("Mission score", 225, 68, 80, 15, 80, 15, "") + line(224, 84, 414, 84, "") +
    line(300, 230, 340, 260, "");

struct Case {
    const char* name;
    std::string list;
    const char* kind;     // the one finding expected
    const char* control;  // the control it names
};

std::vector<Case> cases() {
    return {
        {"format marker %1", kScreen + text("Battles: %1", 20, 20, 80, 16, 80, 16, "BATTLES"),
         "format marker", "BATTLES"},
        {"format marker %d", kScreen + text("Won: %d", 20, 20, 80, 16, 80, 16, "WON"), "format marker",
         "WON"},
        {"format marker !d!", kScreen + text("Lost: %1!d!", 20, 20, 80, 16, 80, 16, "LOST"), "format marker",
         "LOST"},
        {"format marker %s", kScreen + text("Pilot %s", 20, 20, 80, 16, 80, 16, "NAME"), "format marker",
         "NAME"},
        {"cut by its box", kScreen + text("Search or host a game.", 20, 20, 100, 16, 100, 32, "HELP"), "cut",
         "HELP"},
        {"cut in width", kScreen + text("(30 rounds)", 20, 20, 40, 16, 70, 16, "LOADOUT"), "cut", "LOADOUT"},
        {"texts over each other",
         kScreen + text("Controls file: default", 20, 20, 150, 16, 150, 16, "FILE") +
             text("CAMERA", 100, 24, 60, 16, 60, 16, "CAMERA_LABEL"),
         "overlap", "FILE"},
        {"text past the right edge", kScreen + text("SMALL FIXES", 600, 20, 90, 16, 90, 16, "FIXES"),
         "outside", "FIXES"},
        {"text past the bottom", kScreen + text("port 4000", 20, 470, 60, 16, 60, 16, "PORT"), "outside",
         "PORT"},
        {"a toggle's arrow far from its row",
         kScreen + text("R U M B L E", 65, 420, 56, 14, 56, 14, "RUMBLE") +
             picture("arrowright", 82, 4, 94, 16, "RUMBLE"),
         "outside", "RUMBLE"},
        {"control outside the screen", kScreen + picture("arrow", -20, -10, 0, 6, "RAW_MOUSE"), "outside",
         "RAW_MOUSE"},
        {"control's text over another control",
         kScreen + picture("button", 420, 50, 620, 86, "ACCEPT") +
             text("RUMBLE", 300, 60, 150, 16, 150, 16, "RUMBLE"),
         "over control", "RUMBLE"},
        {"control's text on another button",
         kScreen + picture("button", 40, 420, 160, 450, "ACCEPT") +
             text("R U M B L E", 65, 420, 56, 14, 56, 14, "RUMBLE"),
         "over control", "RUMBLE"},
        {"a dialog's text across a button",
         kScreen + picture("button", 384, 279, 444, 339, "ENTER") +
             text("folder. Don't run the installer: IMPORT reads it.", 384, 279, 220, 14, 220, 14, ""),
         "over control", ""},
        {"a dialog's text across a round button's shown pixels",
         kScreen + inked("circlebtn_small", 384, 279, 432, 337, "ENTER", {392, 303, 424, 335}) +
             text("folder. Don't run the installer: IMPORT reads it.", 384, 300, 220, 14, 220, 14, ""),
         "over control", ""},
        {"list row across its panel's edge",
         kScreen + picture("panel", 430, 80, 630, 410, "PANEL_RIGHT") +
             text(" 1 Swivvet Rack (ADVANCED) (30 rounds)", 446, 314, 190, 15, 190, 15, "LOADOUT_LIST"),
         "over control", "LOADOUT_LIST"},
        {"launcher line past its panel's text frame",
         kScreen + placed("The first game of the series,...t to run from your own copy", {96, 267, 488, 283},
                          {96, 267, 480, 281}, "panel line"),
         "cut", "panel line"},
        {"launcher status line shortened in its middle",
         kScreen +
             placed(
                 "The Korvash 1 found on this ...t was not linked.", {20, 450, 340, 466}, {20, 450, 340, 466},
                 "status",
                 R"(,"whole":"The Korvash 1 found on this computer answers for another game: it was not linked.")"),
         "shortened", "status"},
        {"an overlay note cut by its own box",
         kScreen + placed("Shift + Alt + F1", {57, 455, 131, 469}, {10, 452, 100, 472}, "corner keys",
                          R"(,"overlay":true)"),
         "cut", "corner keys"},
        {"a view's text past its letterboxed window",
         kScreen + placed("SETUP", {-180, 440, -140, 458}, {-180, 436, 50, 462}, "corner title",
                          R"(,"area":[-160,0,800,480])"),
         "outside", "corner title"},
        {"launcher note's lines below its frame",
         kScreen + placed("may not play right; a mod that patches the old Korv3.exe", {192, 77, 559, 94},
                          {192, 60, 662, 77}, "note"),
         "cut", "note"},
        {"a value under its own control's arrow",
         kScreen + picture("arrowleft", 256, 63, 268, 75, "VIDEO_DEVICE") +
             text("SDL GPU (vulkan)", 270, 62, 85, 14, 85, 14, "VIDEO_DEVICE") +
             picture("arrowright", 340, 63, 352, 75, "VIDEO_DEVICE"),
         "over picture", "VIDEO_DEVICE"},
        {"a label running past its own button's face",
         kScreen + picture("button", 420, 50, 520, 86, "CONTINUE") +
             text("CONTINUE", 440, 60, 100, 16, 100, 16, "CONTINUE"),
         "over picture", "CONTINUE"},
        {"a line through a pilot's name",
         kScreen + text("Briefing", 70, 64, 37, 13, 37, 13, "ICON_PLAYER0") + line(100, 70, 145, 70, "ICON_PLAYER0"),
         "crossed", "ICON_PLAYER0"},
        {"a slanting line through a text",
         kScreen + text("Campaign total", 225, 240, 90, 15, 90, 15, "TOTAL") + line(200, 230, 330, 262, ""),
         "crossed", "TOTAL"},
        {"a line of a polyline down through a text",
         kScreen + text("RANK 0", 450, 300, 80, 20, 80, 20, "RANK") + line(490, 280, 490, 330, "RANK"),
         "crossed", "RANK"},
        {"text id the library lacks",
         kScreen + text("", 20, 20, 0, 0, 0, 0, "CAPTION", ",\"id\":3518,\"id_missing\":true"),
         "missing text", "CAPTION"},
        {"picture not found",
         kScreen + R"({"kind":"picture","name":"map_c1","found":false})"
                   "\n",
         "missing picture", ""},
    };
}

TEST(DrawCheck, CleanScreenHasNoFinding) {
    kv3test::DrawList list;
    std::string error;
    ASSERT_TRUE(kv3test::read_draw_list(kClean, list, error)) << error;
    EXPECT_EQ(list.texts.size(), 17u);
    EXPECT_EQ(list.pictures.size(), 9u);
    EXPECT_EQ(list.lines.size(), 3u);
    for (const kv3test::DrawFinding& f : kv3test::check_draw_list(list)) ADD_FAILURE() << kv3test::finding_line(f);
}

TEST(DrawCheck, EachKindOfFaultIsFoundWithItsControl) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        kv3test::DrawList list;
        std::string error;
        ASSERT_TRUE(kv3test::read_draw_list(c.list, list, error)) << error;
        const std::vector<kv3test::DrawFinding> found = kv3test::check_draw_list(list);
        ASSERT_EQ(found.size(), 1u) << (found.empty() ? std::string("none") : kv3test::finding_line(found[1]));
        EXPECT_EQ(found[0].kind, c.kind) << kv3test::finding_line(found[0]);
        EXPECT_EQ(found[0].control, c.control);
        EXPECT_NE(kv3test::finding_line(found[0]).find(std::string(c.control).empty() ? "-" : c.control),
                  std::string::npos);
    }
}

TEST(DrawCheck, PercentFollowedByASpaceIsNoMarker) {
    kv3test::DrawList list;
    std::string error;
    ASSERT_TRUE(kv3test::read_draw_list(kScreen + text("Volume 50% loud!", 20, 20, 120, 16, 120, 16, "VOL"), list,
                                        error));
    EXPECT_TRUE(kv3test::check_draw_list(list).empty());
}

TEST(DrawCheck, ListsThatAreNoDrawListsAreRefused) {
    kv3test::DrawList list;
    std::string error;
    EXPECT_FALSE(kv3test::read_draw_list("", list, error));
    EXPECT_EQ(error, "no screen line");
    EXPECT_FALSE(kv3test::read_draw_list(kScreen + "not json\n", list, error));
    EXPECT_NE(error.find("line 2"), std::string::npos) << error;
    EXPECT_FALSE(kv3test::read_draw_list(kScreen + R"({"kind":"text","text":"x"})" "\n", list, error));
    EXPECT_NE(error.find("without its rect"), std::string::npos) << error;
    EXPECT_FALSE(kv3test::read_draw_list(kScreen + R"({"kind":"line","from":[1,2]})" "\n", list, error));
    EXPECT_NE(error.find("without its two ends"), std::string::npos) << error;
}

}  // namespace
