/*
 * Checks what the data fixes insert into parsed reader trees and into the message text table. A
 * tree test parses a small reader text, runs one edit on the tree in place, then follows paths
 * into the result and compares key order, texts and positions. Paths are resolved with the fixes'
 * own component lookup, so a test names a place as a fix row would. The refusal tests parse the
 * same text twice and compare the edited tree with the untouched one. The place messages are
 * shared state outside the table, so a message test sets them before it adds texts.
 */
#include "korv3/datafix/added_elements.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "draxel/qloc/text_table.h"
#include "draxel/qreader/entry_edits.h"
#include "draxel/qreader/lookup.h"

namespace {

// A reader tree parsed from reader text, freed at the end of the test.
struct Tree {
    qrdr::Node node{};
    explicit Tree(const std::string& text) {
        node.type = qrdr::kNone;
        // A constructor cannot use the ASSERT macros, because they return a value. A text that
        // fails to parse is therefore reported here with its content, and the test body still runs
        // on whatever tree is left.
        EXPECT_TRUE(korv3::parse_fix_value(text.c_str(), &node)) << text;
    }
    // The destructor frees the children, so a copy would hold the same child pointers and free
    // them a second time.
    Tree(const Tree&) = delete;
    Tree& operator=(const Tree&) = delete;
    ~Tree() { qrdr::free_children(&node); }
};

// Follows a path of components with the edit rules; null when one is missing.
const qrdr::Node* at_path(const qrdr::Node* list, const std::string& path) {
    std::size_t from = 0;
    while (list != nullptr) {
        const std::size_t slash = path.find('/', from);
        const std::string component =
            path.substr(from, slash == std::string::npos ? std::string::npos : slash - from);
        // Index 0 can mean "not found" because item 0 of a list holds its length. For a key the
        // index is that of the value after it, so "MAINMENU/BUTTONS" ends at the list of buttons
        // and not at its name. "@0" selects the first item by position, "@1" the second.
        const std::int32_t at = korv3::find_fix_component(list, component, nullptr);
        if (at == 0) return nullptr;
        list = &list->value.list[at];
        // A path without a further slash ends here. Otherwise the node just reached becomes the
        // list in which the next component is looked up.
        if (slash == std::string::npos) return list;
        from = slash + 1;
    }
    return nullptr;
}

std::string text_at(const qrdr::Node* list, const std::string& path) {
    const qrdr::Node* n = at_path(list, path);
    if (n == nullptr || n->type != qrdr::kText || n->value.text == nullptr) return "<none>";
    return n->value.text;
}

// A missing path, a node that is not a list and an empty list all give an empty vector. Comparing
// with a filled vector therefore also proves that the path exists.
std::vector<std::int32_t> ints_at(const qrdr::Node* list, const std::string& path) {
    std::vector<std::int32_t> out;
    const qrdr::Node* n = at_path(list, path);
    if (n == nullptr || n->type != qrdr::kList) return out;
    // The length in item 0 counts item 0 itself, so a list of two items has length 3 and its items
    // stand at 1 and 2.
    for (std::int32_t i = 1; i < n->value.list[0].value.i; ++i) {
        // An item that is not a whole number keeps its place as -99999, so the items after it
        // still line up: (900.5 10) reads as {-99999, 10}.
        out.push_back(n->value.list[i].type == qrdr::kWhole ? n->value.list[i].value.i : -99999);
    }
    return out;
}

// The keys (text items in key places) of a key-value list, in order.
std::vector<std::string> keys_of(const qrdr::Node* list) {
    std::vector<std::string> out;
    if (list == nullptr || list->type != qrdr::kList) return out;
    // Steps over key and value together. The test on i + 1 leaves out a last item that has no
    // value after it.
    for (std::int32_t i = 1; i + 1 < list->value.list[0].value.i; i += 2) {
        const qrdr::Node& k = list->value.list[i];
        out.push_back(k.type == qrdr::kText ? k.value.text : "<not a key>");
    }
    return out;
}

// The reader texts here have double opening brackets: the outer list holds the key-value list as
// its first item, and paths start in that inner list. The tree must be a list with at least one
// item, as nothing is checked here.
const qrdr::Node* inner(const Tree& t) {
    return &t.node.value.list[1];
}

using Keys = std::vector<std::string>;

// A cut-down dialog entry with the neighbours that the new elements are placed next to. The
// numbers are only fillers that give each key a value. PILOTDIALOG has an empty button list, and
// START and ABOUT surround QUIT so that an insertion at the wrong place changes the key order.
const char* const kDialog =
    "((\"MAINMENU\" (\"BUTTONS\" (\"START\" (1) \"QUIT\" (\"POSITION\" (1 2)) \"ABOUT\" (3)))"
    " \"PILOTDIALOG\" (\"BUTTONS\" ())"
    " \"ACTIONDIALOG\" (\"BUTTONS\" (\"CANCEL\" (4) \"GO\" (5)))"
    " \"MULTIPLAYER_DIALOG\" (\"BUTTONS\" (\"CANCEL_BUTTON\" (6)))"
    " \"CREDITS\" (7)))";

TEST(AddedElements, DialogGetsModsButtonsAndDialogsInPlace) {
    Tree t(kDialog);
    ASSERT_TRUE(korv3::insert_new_elements("qbd/reader.qbd", "dialog.qrd", &t.node));
    const qrdr::Node* d = inner(t);
    EXPECT_EQ(keys_of(d), (Keys{"MAINMENU", "PILOTDIALOG", "MODSDIALOG", "IAMODSDIALOG", "ACTIONDIALOG",
                                "MULTIPLAYER_DIALOG", "CREDITS"}));
    // The order matters as much as the presence: MODS must stand directly behind QUIT, and not at
    // the end behind ABOUT.
    EXPECT_EQ(keys_of(at_path(d, "MAINMENU/BUTTONS")), (Keys{"START", "QUIT", "MODS", "ABOUT"}));
    EXPECT_EQ(keys_of(at_path(d, "ACTIONDIALOG/BUTTONS")), (Keys{"CANCEL", "IAMODS", "GO"}));
    EXPECT_EQ(keys_of(at_path(d, "MULTIPLAYER_DIALOG/BUTTONS")), (Keys{"CANCEL_BUTTON", "MPMODS"}));

    EXPECT_EQ(ints_at(d, "MAINMENU/BUTTONS/MODS/POSITION"), (std::vector<std::int32_t>{92, 395}));
    EXPECT_EQ(text_at(d, "MAINMENU/BUTTONS/MODS/LABEL/@0"), "M O D S");
    EXPECT_EQ(text_at(d, "MAINMENU/BUTTONS/MODS/AUXBITMAP/@0"), "main_line5");
    EXPECT_EQ(text_at(d, "ACTIONDIALOG/BUTTONS/IAMODS/BITMAP/@0"), "pilot_tab");
    EXPECT_EQ(ints_at(d, "ACTIONDIALOG/BUTTONS/IAMODS/POSITION"), (std::vector<std::int32_t>{420, 172}));
    // Names and positions can be mixed in one path: "font" is found by its key inside the LABEL
    // list, and "@0" then takes the first item of the font list.
    EXPECT_EQ(text_at(d, "ACTIONDIALOG/BUTTONS/IAMODS/ROLLOVER/LABEL/font/@0"), "ia_small_green");
    EXPECT_EQ(text_at(d, "MULTIPLAYER_DIALOG/BUTTONS/MPMODS/ACTIVATE/LABEL/@0"), "MODS");

    EXPECT_EQ(
        keys_of(at_path(d, "MODSDIALOG/BUTTONS")),
        (Keys{"CAMPAIGNLIST", "MODLIST", "ENTER", "BACK", "MOVEUP", "MOVEDOWN", "MISSIONS", "ADDMOD",
              "INFOMOD", "DELETEMOD", "DELETECOPY", "DELETEREST", "RESETROW", "EXPORTMOD", "MODSFOLDER"}));
    EXPECT_EQ(keys_of(at_path(d, "MODSDIALOG/PRIMITIVES")), (Keys{"BACKGROUND", "LINES", "LINES2"}));
    EXPECT_EQ(text_at(d, "MODSDIALOG/CURSOR/BITMAP/@0"), "cursor_circle_orange");
    EXPECT_EQ(text_at(d, "MODSDIALOG/IMAGE_PATH/@0"),
              "..\\data\\common\\images\\dialogs\\pilotreg;..\\data\\common\\images\\dialogs\\shared");
    EXPECT_EQ(text_at(d, "MODSDIALOG/BUTTONS/CAMPAIGNLIST/LABEL/@0"), "C A M P A I G N S");
    // The x of -2 also shows that a negative number in the inserted text is parsed as a whole
    // number.
    EXPECT_EQ(ints_at(d, "MODSDIALOG/BUTTONS/CAMPAIGNLIST/DOWN/POSITION"),
              (std::vector<std::int32_t>{-2, 195}));
    EXPECT_EQ(text_at(d, "MODSDIALOG/BUTTONS/ENTER/LABEL/@0"), "P L A Y");
    EXPECT_EQ(text_at(d, "MODSDIALOG/BUTTONS/RESETROW/LABEL/@0"), "RESET");
    EXPECT_EQ(keys_of(at_path(d, "IAMODSDIALOG/BUTTONS")),
              (Keys{"MODLIST", "ACCEPT", "BACK", "TOGGLE", "MOVEUP", "MOVEDOWN", "ALLOFF"}));
    EXPECT_EQ(ints_at(d, "IAMODSDIALOG/BUTTONS/ALLOFF/POSITION"), (std::vector<std::int32_t>{80, 55}));
    EXPECT_EQ(text_at(d, "IAMODSDIALOG/BUTTONS/ACCEPT/LABEL/@0"), "MSG_ACCEPT");
}

// A control's picture, rollover and disabled looks are looked up depth first:
// a control with none of its own must say so before its arrows, or it takes
// an arrow's picture (a list, and with it a 12 x 12 hit area instead of its
// rows; a toggle, shown as a second arrow at its own place).
void expect_no_looks_of_its_own(const qrdr::Node* control, const char* arrow, const char* arrow_picture) {
    // An ASSERT in a helper leaves only the helper. The caller goes on with its next path, and its
    // SCOPED_TRACE tells which path failed.
    ASSERT_NE(control, nullptr);
    for (const char* key : {"BITMAP", "ROLLOVER", "DISABLE"}) {
        // The search goes down into nested lists, so a missing key is not simply "not found": it
        // can be answered by an entry that belongs to an arrow inside the control.
        const qrdr::Node* found = qrdr::find_value(control, key);
        ASSERT_NE(found, nullptr) << key;
        EXPECT_EQ(found->type, qrdr::kList) << key;
        // The entry must be there to end the search, and must hold no BITMAP, so that the control
        // gets no picture out of it.
        EXPECT_EQ(qrdr::find_value(found, "BITMAP"), nullptr) << key;
    }
    // The arrow itself must keep its picture. The entries that hold nothing are meant to silence
    // the control, not the arrows inside it.
    EXPECT_EQ(text_at(control, std::string(arrow) + "/BITMAP/@0"), arrow_picture);
}

TEST(AddedElements, TheModsListsTakeNoPictureFromTheirArrows) {
    Tree t(kDialog);
    ASSERT_TRUE(korv3::insert_new_elements("qbd/reader.qbd", "dialog.qrd", &t.node));
    for (const char* path : {"MODSDIALOG/BUTTONS/CAMPAIGNLIST", "MODSDIALOG/BUTTONS/MODLIST",
                             "IAMODSDIALOG/BUTTONS/MODLIST"}) {
        SCOPED_TRACE(path);
        expect_no_looks_of_its_own(at_path(inner(t), path), "UP", "arrowupmp_normal");
    }
}

TEST(AddedElements, MissingAnchorSkipsOnlyItsRow) {
    // No QUIT button: no MODS, but the other four elements still arrive.
    std::string text = kDialog;
    // The 6 characters are QUIT with both its quotes. The replacement has the same length, so the
    // rest of the text, and with it the other anchors, stays as it is.
    text.replace(text.find("\"QUIT\""), 6, "\"EXIT\"");
    Tree t(text);
    // One skipped row does not turn the result into false, since other rows were inserted.
    ASSERT_TRUE(korv3::insert_new_elements("qbd/reader.qbd", "dialog.qrd", &t.node));
    const qrdr::Node* d = inner(t);
    EXPECT_EQ(keys_of(at_path(d, "MAINMENU/BUTTONS")), (Keys{"START", "EXIT", "ABOUT"}));
    EXPECT_EQ(keys_of(d), (Keys{"MAINMENU", "PILOTDIALOG", "MODSDIALOG", "IAMODSDIALOG", "ACTIONDIALOG",
                                "MULTIPLAYER_DIALOG", "CREDITS"}));
    EXPECT_NE(at_path(d, "ACTIONDIALOG/BUTTONS/IAMODS"), nullptr);
    EXPECT_NE(at_path(d, "MULTIPLAYER_DIALOG/BUTTONS/MPMODS"), nullptr);
}

TEST(AddedElements, PauseButtonsFollowOptionsInOrder) {
    // QUIT behind OPTIONS makes the place visible: both new buttons must come between the two, and
    // EDITMISSION must come before PLAYMISSION although both follow the same button.
    Tree t("((\"PAUSEDIALOG\" (\"BUTTONS\" (\"RESUME\" (1) \"OPTIONS\" (2) \"QUIT\" (3)))))");
    ASSERT_TRUE(korv3::insert_new_elements("qbd/reader.qbd", "dlgpause.qrd", &t.node));
    const qrdr::Node* b = at_path(inner(t), "PAUSEDIALOG/BUTTONS");
    EXPECT_EQ(keys_of(b), (Keys{"RESUME", "OPTIONS", "EDITMISSION", "PLAYMISSION", "QUIT"}));
    EXPECT_EQ(text_at(b, "EDITMISSION/LABEL/@0"), "E D I T   M I S S I O N");
    EXPECT_EQ(text_at(b, "PLAYMISSION/LABEL/@0"), "P L A Y   M I S S I O N");
    EXPECT_EQ(ints_at(b, "PLAYMISSION/POSITION"), (std::vector<std::int32_t>{24, 352}));
    EXPECT_EQ(text_at(b, "EDITMISSION/ROLLOVER/SOUND/@0"), "menu_rollover");
    const qrdr::Node* volume = at_path(b, "EDITMISSION/ACTIVATE/SOUND/@1");
    ASSERT_NE(volume, nullptr);
    // The type is checked along with the value because a whole 1 would be stored in value.i, while
    // a decimal is read from value.f.
    EXPECT_EQ(volume->type, qrdr::kDecimal);
    EXPECT_EQ(volume->value.f, 1.0f);
}

// Builds an options entry around the given value of CONTROLS_CFG. The argument must be exactly one
// reader value, because a missing or additional one would shift the pairs of keys and values
// behind it.
std::string options_text(const char* controls_cfg) {
    return std::string(
               "((\"GAME_OPTION_DIALOG\" (\"PRIMITIVES\" (\"LINES\" (1) \"LINES1\" (2))"
               " \"BUTTONS\" (\"CMD_INVERT_MOUSE_Y\" (3) \"CONTROLS_CFG\" ") +
           controls_cfg + " \"ACCEPT\" (4))) \"GFX_AUDIO_OPTIONDIALOG\" (5)))";
}

TEST(AddedElements, OptionsDialogGetsItsElements) {
    Tree t(options_text("(\"LABEL\" (\"CONTROLS\" 22 8 \"font\" (\"ia_small_green\")))"));
    ASSERT_TRUE(korv3::insert_new_elements("qbd/reader.qbd", "dlgoptions.qrd", &t.node));
    const qrdr::Node* d = inner(t);
    EXPECT_EQ(keys_of(d), (Keys{"GAME_OPTION_DIALOG", "GFX_AUDIO_OPTIONDIALOG", "UPGRADES_DIALOG"}));
    EXPECT_EQ(keys_of(at_path(d, "GAME_OPTION_DIALOG/PRIMITIVES")),
              (Keys{"LINES", "LINES1", "RAW_MOUSE_BOX", "RUMBLE_BOX"}));
    // The new buttons go to two places in this list: three between CMD_INVERT_MOUSE_Y and
    // CONTROLS_CFG, and UPGRADES between CONTROLS_CFG and ACCEPT.
    EXPECT_EQ(keys_of(at_path(d, "GAME_OPTION_DIALOG/BUTTONS")),
              (Keys{"CMD_INVERT_MOUSE_Y", "MOUSE_SENSITIVITY", "RAW_MOUSE", "RUMBLE", "CONTROLS_CFG",
                    "UPGRADES", "ACCEPT"}));
    const qrdr::Node* b = at_path(d, "GAME_OPTION_DIALOG/BUTTONS");
    EXPECT_EQ(text_at(b, "MOUSE_SENSITIVITY/FILLBITMAP/@0"), "sliderfilled");
    EXPECT_EQ(ints_at(b, "RUMBLE/POSITION"), (std::vector<std::int32_t>{245, 415}));
    // The LABEL of a toggle is a list of labels, so the path needs two positions: "@1" takes the
    // second label and "@0" its text.
    EXPECT_EQ(text_at(b, "RAW_MOUSE/LABEL/@1/@0"), "R A W   M O U S E");
    // A cycle's arrows stand where the screen has them: beside the toggle, not in the top left corner.
    EXPECT_EQ(ints_at(b, "RAW_MOUSE/TOGGLE_LEFT/POSITION"), (std::vector<std::int32_t>{243, 393}));
    EXPECT_EQ(ints_at(b, "RAW_MOUSE/TOGGLE_RIGHT/POSITION"), (std::vector<std::int32_t>{327, 393}));
    EXPECT_EQ(ints_at(b, "RUMBLE/TOGGLE_RIGHT/POSITION"), (std::vector<std::int32_t>{327, 419}));
    EXPECT_EQ(ints_at(b, "UPGRADES/MAXRADIUS"), (std::vector<std::int32_t>{100}));
    EXPECT_EQ(ints_at(d, "GAME_OPTION_DIALOG/PRIMITIVES/RUMBLE_BOX/POSITION"),
              (std::vector<std::int32_t>{242, 415}));

    const qrdr::Node* u = at_path(d, "UPGRADES_DIALOG/BUTTONS");
    EXPECT_EQ(keys_of(u), (Keys{"ACCEPT", "BACK", "WATER", "MFB_REGROUP", "IMPROVED_AI", "ARTEMIS",
                                "SMALL_FIXES", "WIDE_MENUS", "PRECISE_MOUSE", "SMALL_LIST"}));
    EXPECT_EQ(text_at(u, "WATER/LABEL/@2/@0"), "U P G R A D E S");
    EXPECT_EQ(ints_at(u, "PRECISE_MOUSE/POSITION"), (std::vector<std::int32_t>{232, 244}));
    // Arrow positions are written as screen coordinates, not as offsets from the toggle.
    // PRECISE_MOUSE stands at 232, 244 and its left arrow at 230, 248, so moving a toggle means
    // changing its arrows as well.
    EXPECT_EQ(ints_at(u, "PRECISE_MOUSE/TOGGLE_LEFT/POSITION"), (std::vector<std::int32_t>{230, 248}));
    EXPECT_EQ(ints_at(u, "ARTEMIS/LABEL/@1/@1"), (std::vector<std::int32_t>{}));  // a number, not a list
    EXPECT_EQ(ints_at(u, "SMALL_LIST/DOWN/POSITION"), (std::vector<std::int32_t>{-2, 200}));
    EXPECT_EQ(
        keys_of(at_path(d, "UPGRADES_DIALOG/PRIMITIVES")),
        (Keys{"BACKGROUND", "LINES", "LINES1", "BOX1", "BOX2", "BOX3", "BOX4", "BOX5", "BOX6", "BOX7"}));
    // PRECISE_MOUSE is the seventh button after BACK, and BOX7 is its frame: both have y 244, and
    // the box starts 3 further left, at 229 against 232. RUMBLE and RUMBLE_BOX above have the same
    // distance, 245 against 242.
    EXPECT_EQ(ints_at(d, "UPGRADES_DIALOG/PRIMITIVES/BOX7/POSITION"), (std::vector<std::int32_t>{229, 244}));
}

TEST(AddedElements, TheTogglesTakeNoPictureFromTheirArrows) {
    Tree t(options_text("(\"LABEL\" (\"CONTROLS\" 22 8 \"font\" (\"ia_small_green\")))"));
    ASSERT_TRUE(korv3::insert_new_elements("qbd/reader.qbd", "dlgoptions.qrd", &t.node));
    // Two toggles from each dialog are tried, as the game options and the upgrades dialog are
    // inserted separately.
    for (const char* path : {"GAME_OPTION_DIALOG/BUTTONS/RAW_MOUSE", "GAME_OPTION_DIALOG/BUTTONS/RUMBLE",
                             "UPGRADES_DIALOG/BUTTONS/WATER", "UPGRADES_DIALOG/BUTTONS/PRECISE_MOUSE"}) {
        SCOPED_TRACE(path);
        expect_no_looks_of_its_own(at_path(inner(t), path), "TOGGLE_LEFT", "arrowleft");
    }
}

TEST(AddedElements, SmallGreenFontFollowsTheOptionsDialog) {
    struct Case {
        const char* controls_cfg;
        const char* expected;
    };
    // The small green font name is taken from the first item of the font list in the label of
    // CONTROLS_CFG. Without a font list, or with a number in place of the name, the default
    // ia_small_green stays. Were the result scanned again in the second case, ia_small_green_2
    // would grow into ia_small_green_2_2.
    const Case cases[] = {
        {"(\"LABEL\" (\"CONTROLS\" 22 8 \"font\" (\"my_green\")))", "my_green"},
        // A name that holds the default is inserted once and not scanned again.
        {"(\"LABEL\" (\"CONTROLS\" 22 8 \"font\" (\"ia_small_green_2\")))", "ia_small_green_2"},
        {"(\"LABEL\" (\"CONTROLS\" 22 8))", "ia_small_green"},
        {"(\"LABEL\" (\"CONTROLS\" 22 8 \"font\" (7)))", "ia_small_green"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.controls_cfg);
        Tree t(options_text(c.controls_cfg));
        ASSERT_TRUE(korv3::insert_new_elements("qbd/reader.qbd", "dlgoptions.qrd", &t.node));
        const qrdr::Node* d = inner(t);
        // The three paths cover a plain button, a toggle in the same dialog and a toggle in the
        // new dialog, because the name has to be replaced in each inserted text.
        EXPECT_EQ(text_at(d, "GAME_OPTION_DIALOG/BUTTONS/UPGRADES/LABEL/font/@0"), c.expected);
        EXPECT_EQ(text_at(d, "GAME_OPTION_DIALOG/BUTTONS/RAW_MOUSE/LABEL/@0/font/@0"), c.expected);
        EXPECT_EQ(text_at(d, "UPGRADES_DIALOG/BUTTONS/WATER/LABEL/@0/font/@0"), c.expected);
        // Other fonts are left alone.
        EXPECT_EQ(text_at(d, "GAME_OPTION_DIALOG/BUTTONS/RAW_MOUSE/LABEL/@1/font/@0"), "ia_dark_grey");
    }
}

TEST(AddedElements, OtherDataIsLeftUntouched) {
    struct Case {
        const char* archive;
        const char* entry;
        const char* text;
    };
    // The first three cases hold content that would fit, so only the name can refuse them: another
    // folder, another entry, and a capital D, as names are compared exactly. The others have the
    // right names but no place to insert at: unknown keys, a pause dialog without OPTIONS, a bare
    // text and an empty list.
    const Case cases[] = {
        {"qbd/c1/reader.qbd", "dialog.qrd", kDialog},
        {"qbd/reader.qbd", "hud.qrd", kDialog},
        {"qbd/reader.qbd", "Dialog.qrd", kDialog},
        {"qbd/reader.qbd", "dialog.qrd", "((\"OTHER\" (1)))"},
        {"qbd/reader.qbd", "dlgpause.qrd", "((\"PAUSEDIALOG\" (\"BUTTONS\" (\"RESUME\" (1)))))"},
        {"qbd/reader.qbd", "dialog.qrd", "\"MAINMENU\""},
        {"qbd/reader.qbd", "dialog.qrd", "()"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.archive) + " " + c.entry + " " + c.text);
        Tree t(c.text);
        Tree before(c.text);
        EXPECT_FALSE(korv3::insert_new_elements(c.archive, c.entry, &t.node));
        // The return value alone would not show an edit that was begun and then given up, so the
        // whole tree is compared as well.
        EXPECT_TRUE(qrdr::node_equals(t.node, before.node));
    }
    EXPECT_FALSE(korv3::insert_new_elements("qbd/reader.qbd", "dialog.qrd", nullptr));
    Tree t(kDialog);
    EXPECT_FALSE(korv3::insert_new_elements(nullptr, "dialog.qrd", &t.node));
    EXPECT_FALSE(korv3::insert_new_elements("qbd/reader.qbd", nullptr, &t.node));
}

// ---- HUD display modes.

const char* const kHud =
    "((\"V640x480\" (\"MFD\" (\"position\" (1 1)))"
    " \"V1024x768\" (\"MFD\" (\"position\" (500 300) \"size\" (200 100)) \"TARGET\" (\"position\" (10 700))"
    " \"WEAPONS\" (\"position\" (900 10)) \"EQUIPMENT\" (\"position\" (900 100))"
    " \"COMPASS\" (\"tape\" (245 19) \"frame\" (240 15)) \"TIMER\" (\"position\" (950 5))"
    " \"GAUGES\" (\"speed_frame\" (10 20) \"fuel_frame\" (30 40)))) \"OTHER\" (1))";

TEST(HudModes, ThreeModesDerivedFrom1024) {
    Tree t(kHud);
    ASSERT_TRUE(korv3::add_hud_modes(&t.node));
    const qrdr::Node* layout = inner(t);
    // The new layouts stand behind V1024x768 in rising order of size, and the smaller layout
    // before it is kept.
    EXPECT_EQ(keys_of(layout), (Keys{"V640x480", "V1024x768", "V1152x864", "V1280x1024", "V1600x1200"}));
    using V = std::vector<std::int32_t>;
    // The 1024 x 768 layout itself stays as it was.
    EXPECT_EQ(ints_at(layout, "V1024x768/MFD/position"), (V{500, 300}));
    struct Row {
        const char* path;
        V v1152, v1280, v1600;
    };
    // A new mode is a copy of the 1024 x 768 layout with its panels moved by the growth of the
    // screen, which is 128, 96 for 1152 x 864, 256, 256 for 1280 x 1024 and 576, 432 for 1600 x
    // 1200. MFD moves both ways, 500 + 128 = 628 and 300 + 96 = 396. TARGET moves only down, 700 +
    // 96 = 796, and WEAPONS, EQUIPMENT, TIMER and GAUGES only to the right. COMPASS stays centred
    // with half the growth, 245 + 64 = 309. Sizes do not change.
    const Row rows[] = {
        {"MFD/position", {628, 396}, {756, 556}, {1076, 732}},
        {"MFD/size", {200, 100}, {200, 100}, {200, 100}},
        {"TARGET/position", {10, 796}, {10, 956}, {10, 1132}},
        {"WEAPONS/position", {1028, 10}, {1156, 10}, {1476, 10}},
        {"EQUIPMENT/position", {1028, 100}, {1156, 100}, {1476, 100}},
        {"COMPASS/tape", {309, 19}, {373, 19}, {533, 19}},
        {"COMPASS/frame", {304, 15}, {368, 15}, {528, 15}},
        {"TIMER/position", {1078, 5}, {1206, 5}, {1526, 5}},
        {"GAUGES/speed_frame", {138, 20}, {266, 20}, {586, 20}},
        {"GAUGES/fuel_frame", {158, 40}, {286, 40}, {606, 40}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.path);
        EXPECT_EQ(ints_at(layout, std::string("V1152x864/") + r.path), r.v1152);
        EXPECT_EQ(ints_at(layout, std::string("V1280x1024/") + r.path), r.v1280);
        EXPECT_EQ(ints_at(layout, std::string("V1600x1200/") + r.path), r.v1600);
    }
    // The items after the layout list are not touched.
    ASSERT_EQ(t.node.value.list[0].value.i, 4);
    // The length of 4 stands for item 0 and three items: the layout list, the OTHER key and its
    // value.
    EXPECT_STREQ(t.node.value.list[2].value.text, "OTHER");
}

TEST(HudModes, PanelWithoutFieldIsSkipped) {
    std::string text = kHud;
    text.replace(text.find("\"TARGET\" (\"position\""), 20, "\"TARGET\" (\"pos\"");
    // A decimal coordinate and a one-item position are not moved either.
    text.replace(text.find("(900 10)"), 8, "(900.5 10)");
    text.replace(text.find("(950 5)"), 7, "(950)");
    Tree t(text);
    ASSERT_TRUE(korv3::add_hud_modes(&t.node));
    const qrdr::Node* layout = inner(t);
    using V = std::vector<std::int32_t>;
    // The renamed field is still copied into the new mode, but keeps its 1024 x 768 values.
    EXPECT_EQ(ints_at(layout, "V1280x1024/TARGET/pos"), (V{10, 700}));
    EXPECT_EQ(ints_at(layout, "V1280x1024/WEAPONS/position"), (V{-99999, 10}));
    const qrdr::Node* x = at_path(layout, "V1280x1024/WEAPONS/position/@0");
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->value.f, 900.5f);
    // With a normal pair the x would have become 950 + 256 = 1206. A position needs two whole
    // numbers to be moved, so this one is only copied.
    EXPECT_EQ(ints_at(layout, "V1280x1024/TIMER/position"), (V{950}));
    // The panels around the skipped ones must still move, which shows that a skip does not end the
    // work on the mode.
    EXPECT_EQ(ints_at(layout, "V1280x1024/MFD/position"), (V{756, 556}));
    EXPECT_EQ(ints_at(layout, "V1280x1024/GAUGES/fuel_frame"), (V{286, 40}));
}

TEST(HudModes, LeftAloneWhenNotApplicable) {
    std::string has_1152 = kHud;
    has_1152.replace(has_1152.find("\"V640x480\""), 10, "\"V1152x864\"");
    std::string no_1024 = kHud;
    no_1024.replace(no_1024.find("\"V1024x768\""), 11, "\"V1024x769\"");
    // One mode that already exists stops all three from being added, and without the 1024 x 768
    // layout there is nothing to copy. The remaining cases are an empty list, a number where the
    // layout list should be, a mode key without a value and a text instead of a list.
    const std::string cases[] = {has_1152, no_1024, "()", "(7)", "((\"V1024x768\"))", "\"V1024x768\""};
    for (const std::string& c : cases) {
        SCOPED_TRACE(c);
        Tree t(c);
        Tree before(c);
        EXPECT_FALSE(korv3::add_hud_modes(&t.node));
        EXPECT_TRUE(qrdr::node_equals(t.node, before.node));
    }
    EXPECT_FALSE(korv3::add_hud_modes(nullptr));
}

// ---- Message texts.

TEST(Messages, TextsAddedReplacedAndRemoved) {
    qloc::TextTable table;
    // The table starts with one example of each change: text 4 is removed together with its
    // identifier, text 1307 is replaced, MSG_KEY_ALT moves from 99 to 1307, and 100 must survive.
    table.texts[4] = "Korvash 3 v1.0";
    table.texts[1307] = "old";
    table.texts[100] = "kept";
    table.ids["MSG_GAME_NAME_VER"] = 4;
    table.ids["MSG_KEY_ALT"] = 99;
    table.ids["MSG_KEPT"] = 100;
    korv3::set_place_messages({});
    testing::internal::CaptureStdout();
    korv3::add_1_2_messages(table);
    const std::string out = testing::internal::GetCapturedStdout();
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // output begins with the prefix.
    EXPECT_EQ(out.rfind("kv3: ", 0), 0u) << out;
    EXPECT_NE(out.find("4039 to 4057"), std::string::npos) << out;

    EXPECT_EQ(table.texts.count(4), 0u);
    EXPECT_EQ(table.ids.count("MSG_GAME_NAME_VER"), 0u);
    EXPECT_EQ(table.texts.at(100), "kept");
    EXPECT_EQ(table.ids.at("MSG_KEPT"), 100);
    // 23 ids plus the kept one: the 19 place texts were not given.
    EXPECT_EQ(table.texts.size(), 24u);
    // MSG_KEPT is one of the 20 identifiers, which leaves 19 for the 23 added texts. Four texts
    // therefore come without an identifier, and three of these are the rows below with a null one.
    EXPECT_EQ(table.ids.size(), 20u);
    struct Row {
        std::int32_t id;
        const char* identifier;
        const char* text;
    };
    const Row rows[] = {
        {1307, "MSG_KEY_ALT", "Alt"},
        {1546, "MSG_JBTN_10", "Button 10"},
        {4033, "MSG_MAX_JJETS", "The %1 has room for no more than %2!d! jump jets"},
        {4038, "MSG_DELIVERY_SOURCE4", "Delivery Source 4"},
        {4060, "MSG_1600x1200", "1600 x 1200"},
        {4064, "MSG_MP_NODATABASE",
         "These players do not have the chosen world:\r\n\r\n%1\r\n\r\nPick another world, or remove them "
         "from "
         "the game."},
        {486, nullptr, "This team name is already taken.\r\n\r\nPick another one."},
        {2201, nullptr, " Send message to team"},
        {3940, nullptr, "%1 Team"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.id);
        EXPECT_EQ(table.texts.at(r.id), r.text);
        if (r.identifier != nullptr) {
            EXPECT_EQ(table.ids.at(r.identifier), r.id);
        }
    }
}

TEST(Messages, PlaceTextsComeFromTheInstalledRows) {
    static const korv3::MessageRow kPlaces[] = {{4039, "MSG_PLACE_A", "Place A"},
                                                {4057, "MSG_PLACE_Z", "Place Z"}};
    korv3::set_place_messages(kPlaces);
    qloc::TextTable table;
    testing::internal::CaptureStdout();
    korv3::add_1_2_messages(table);
    // The notice depends on whether any rows are installed: two of the 19 place texts are enough
    // to keep it quiet.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // The rows are taken out before the checks, because at() throws on a missing key and would
    // leave them installed for later tests.
    korv3::set_place_messages({});
    EXPECT_EQ(table.texts.at(4039), "Place A");
    EXPECT_EQ(table.ids.at("MSG_PLACE_Z"), 4057);
    // 23 fixed texts and the two places make 25.
    EXPECT_EQ(table.texts.size(), 25u);
}

}  // namespace
