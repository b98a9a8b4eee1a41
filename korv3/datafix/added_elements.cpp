/*
 * Adds buttons, lists and whole dialogs to parsed reader entries, derives three larger HUD layouts
 * from the 1024x768 one, and fills in message texts. The added elements are composed as reader
 * text by small string helpers and gathered once into a table of fix rows; insert_new_elements
 * applies the rows that match an entry straight to the caller's tree. Table order matters, because
 * some rows are anchored on an element that an earlier row inserts. The message part stands apart:
 * set_place_messages has to come before add_1_2_messages for its rows to be included.
 */
#include "korv3/datafix/added_elements.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "draxel/qloc/text_table.h"
#include "draxel/qreader/entry_edits.h"

namespace korv3 {
namespace {

// ---- The definitions of the added elements, in reader text.

std::string q(std::string_view text) {
    // Nothing is escaped, so the text must not contain a double quote.
    return "\"" + std::string(text) + "\"";
}

std::string pos(int x, int y) {
    return "(" + std::to_string(x) + " " + std::to_string(y) + ")";
}

// label("MODS", 22, 8, "ia_small_green") gives ("MODS" 22 8 "font" ("ia_small_green")). The font
// name sits in a list of its own, the same shape options_small_font walks into.
std::string label(std::string_view text, int x, int y, std::string_view font) {
    return "(" + q(text) + " " + std::to_string(x) + " " + std::to_string(y) + " \"font\" (" + q(font) + "))";
}

// With volume the list gets a second value: "SOUND" ("menu_select" 1.0) instead of "SOUND"
// ("menu_select").
std::string sound(std::string_view name, bool volume) {
    return "\"SOUND\" (" + q(name) + (volume ? " 1.0)" : ")");
}

std::string circle_button(int x, int y, std::string_view text) {
    return "(\"POSITION\" " + pos(x, y) + " \"BITMAP\" (\"circlebtn_small\") \"LABEL\" " +
           label(text, 47, 35, "main_red") + " \"ROLLOVER\" (" + sound("menu_rollover", true) +
           ") \"ACTIVATE\" (" + sound("menu_select", true) + "))";
}

// The rollover picture's name is the normal one plus "_r", so "arrowleft" also needs a picture
// "arrowleft_r".
std::string arrow(std::string_view key, int x, int y, std::string_view bitmap) {
    return q(key) + " (\"POSITION\" " + pos(x, y) + " \"BITMAP\" (" + q(bitmap) +
           ") \"ROLLOVER\" (\"BITMAP\" (" + q(std::string(bitmap) + "_r") + ") " +
           sound("arrow_rollover", false) + ") \"ACTIVATE\" (" + sound("box_rollover", false) + "))";
}

// The value label comes first, so the screen fills it with the setting.
// Differs from the old game: its arrows stood at (-2 4) and (82 4), but a cycle reads its arrows' places
// as the screen's (as every dialog's own toggles give them), which put them in the top left corner; they
// are the toggle's place moved by those offsets.
std::string toggle(int x, int y, std::string_view name, int name_x, std::string_view title = {}) {
    std::string labels =
        "(" + label("", 11, 5, "ia_small_green") + " " + label(name, name_x, 5, "ia_dark_grey");
    // Left out when empty, so an untitled toggle has just the value label and the name.
    if (!title.empty()) labels += " " + label(title, -162, -40, "main_red");
    labels += ")";
    // No picture, rollover or disabled look of its own, said before the arrows, whose looks a depth-first
    // search would find instead (a stray arrow at the toggle's place).
    return "(\"POSITION\" " + pos(x, y) + " \"LABEL\" " + labels + " \"ACTIVATE\" (" +
           sound("menu_select", false) + ") \"BITMAP\" () \"ROLLOVER\" () \"DISABLE\" () " + arrow("TOGGLE_LEFT", x - 2, y + 4, "arrowleft") + " " +
           arrow("TOGGLE_RIGHT", x + 82, y + 4, "arrowright") + ")";
}

// The label is written out again for rollover and disabled because those looks differ in font,
// while text and offset have to stay the same or the caption would jump.
std::string tab(int x, int y, std::string_view text) {
    return "(\"POSITION\" " + pos(x, y) + " \"BITMAP\" (\"pilot_tab\") \"LABEL\" " +
           label(text, 9, 3, "main_red_small") + " \"ROLLOVER\" (\"BITMAP\" (\"pilot_tab_h\") \"LABEL\" " +
           label(text, 9, 3, "ia_small_green") + " " + sound("box_rollover", false) +
           ") \"DISABLE\" (\"LABEL\" " + label(text, 9, 3, "ia_small_grey") + ") \"ACTIVATE\" (" +
           sound("menu_select", true) + "))";
}

// Three picture names come from the stem: "arrowupmp_" gives arrowupmp_normal, arrowupmp_rollover
// and arrowupmp_d. Unlike toggle, this writes the place as a bare (-2 y) and does not add the
// list's own place.
std::string list_arrow(std::string_view key, int y, std::string_view stem) {
    const std::string s(stem);
    return q(key) + " (\"POSITION\" " + pos(-2, y) + " \"BITMAP\" (" + q(s + "normal") +
           ") \"ROLLOVER\" (\"BITMAP\" (" + q(s + "rollover") + ") " + sound("arrow_rollover", false) +
           ") \"ACTIVATE\" (" + sound("box_rollover", false) + ") \"DISABLE\" (\"BITMAP\" (" + q(s + "d") +
           ")))";
}

// down_y is where the down arrow stands, so it has to suit the height of the list: 195 for the mod
// lists, 200 for the small fixes. The empty BITMAP, ROLLOVER and DISABLE come before UP and DOWN
// for the same depth-first search reason as in toggle.
std::string list(int x, int y, std::string_view title, std::string_view normal_font,
                 std::string_view selected_font, int down_y) {
    return "(\"POSITION\" " + pos(x, y) + " \"NORMAL_FONT\" (" + q(normal_font) + ") \"SELECTED_FONT\" (" +
           q(selected_font) + ") \"SPACING\" (0 14) \"OFFSET\" (26 2) \"SIZE\" (14) \"LABEL\" " +
           label(title, 0, -18, "main_red") + " \"ACTIVATE\" (" + sound("menu_select", false) +
           ") \"BITMAP\" () \"ROLLOVER\" () \"DISABLE\" () " +
           list_arrow("UP", -2, "arrowupmp_") + " " + list_arrow("DOWN", down_y, "arrowdnmp_") + ")";
}

std::string primitive(std::string_view key, std::string_view bitmap, int x, int y) {
    return q(key) + " (\"POSITION\" " + pos(x, y) + " \"BITMAP\" (" + q(bitmap) + "))";
}

// primitives and buttons are runs of key and value pairs joined by spaces; the enclosing brackets
// are added here, so callers must not bring their own.
std::string dialog(std::string_view image_path, const std::string& primitives, const std::string& buttons) {
    return "(\"IMAGE_PATH\" (" + q(image_path) + ") \"PRIMITIVES\" (" + primitives + ") \"BUTTONS\" (" +
           buttons + ") \"CURSOR\" (\"BITMAP\" (\"cursor_circle_orange\") \"CENTER\" (1) \"CAPTURE\" (1)))";
}

const char* const kOptionsImages =
    "..\\data\\common\\images\\dialogs\\options;..\\data\\common\\images\\dialogs\\credits;"
    "..\\data\\common\\images\\dialogs\\shared";
const char* const kPilotImages =
    "..\\data\\common\\images\\dialogs\\pilotreg;..\\data\\common\\images\\dialogs\\shared";

std::string upgrades_dialog() {
    // Shared by the boxes and the toggles, which keeps each toggle at x 232 inside its box at x
    // 229. Moving a row here moves both.
    static constexpr int kRows[7] = {64, 94, 124, 154, 184, 214, 244};
    std::string primitives = primitive("BACKGROUND", "common_background", 0, 0) + " " +
                             primitive("LINES", "pilot_lines", 443, 326) + " " +
                             primitive("LINES1", "credit_lines", -97, 18);
    for (int i = 0; i < 7; ++i) {
        primitives += " " + primitive("BOX" + std::to_string(i + 1), "textbox70", 229, kRows[i]);
    }
    // The order is the order on screen, from y 64 downwards. The first column holds the element
    // keys, the second the visible names.
    static constexpr const char* kToggles[7][2] = {
        {"WATER", "W A T E R   M O V E M E N T"},      {"MFB_REGROUP", "M F B   R E G R O U P"},
        {"IMPROVED_AI", "I M P R O V E D   A I"},      {"ARTEMIS", "A R T E M I S   T R A C K I N G"},
        {"SMALL_FIXES", "S M A L L   F I X E S"},      {"WIDE_MENUS", "W I D E   M E N U S"},
        {"PRECISE_MOUSE", "P R E C I S E   M O U S E"}};
    std::string buttons = "\"ACCEPT\" " + circle_button(384, 279, "MSG_ACCEPT_BTN") + " \"BACK\" " +
                          circle_button(452, 366, "MSG_BACK_BTN");
    for (int i = 0; i < 7; ++i) {
        // Only the first toggle carries the title, which thus stands above the whole column.
        buttons += " " + q(kToggles[i][0]) + " " +
                   toggle(232, kRows[i], kToggles[i][1], -167, i == 0 ? "U P G R A D E S" : "");
    }
    // Both fonts are the same, so a selected line looks like the others.
    buttons +=
        " \"SMALL_LIST\" " + list(336, 52, "S M A L L   F I X E S", "ia_dark_grey", "ia_dark_grey", 200);
    return dialog(kOptionsImages, primitives, buttons);
}

std::string pilot_primitives() {
    return primitive("BACKGROUND", "pilot_background", 0, 0) + " " +
           primitive("LINES", "pilot_lines", 443, 326) + " " + primitive("LINES2", "pilot_bg_lines", 0, 0);
}

std::string mods_list(int x, int y, std::string_view title) {
    return list(x, y, title, "main_darkgreen", "main_green", 195);
}

std::string mods_dialog() {
    struct Tab {
        const char* key;
        int x, y;
        const char* text;
    };
    // Several tabs share a place: DELETEMOD, DELETECOPY, DELETEREST and RESETROW at (28 353),
    // MISSIONS and EXPORTMOD at (28 336), ADDMOD and MODSFOLDER at (108 336). They would overlap
    // if shown together, so whoever shows the dialog has to pick one for each place.
    static constexpr Tab kTabs[] = {{"MOVEUP", 384, 246, "UP"},
                                    {"MOVEDOWN", 464, 246, "DOWN"},
                                    {"MISSIONS", 28, 336, "MISSIONS"},
                                    {"ADDMOD", 108, 336, "IMPORT"},
                                    {"INFOMOD", 188, 336, "INFO"},
                                    {"DELETEMOD", 28, 353, "DELETE MOD"},
                                    {"DELETECOPY", 28, 353, "DELETE COPY"},
                                    {"DELETEREST", 28, 353, "DELETE"},
                                    {"RESETROW", 28, 353, "RESET"},
                                    {"EXPORTMOD", 28, 336, "EXPORT"},
                                    {"MODSFOLDER", 108, 336, "OPEN FOLDER"}};
    std::string buttons = "\"CAMPAIGNLIST\" " + mods_list(30, 119, "C A M P A I G N S") + " \"MODLIST\" " +
                          mods_list(384, 39, "M O D S") + " \"ENTER\" " + circle_button(384, 279, "P L A Y") +
                          " \"BACK\" " + circle_button(452, 366, "MSG_BACK_BTN");
    for (const Tab& t : kTabs) buttons += " " + q(t.key) + " " + tab(t.x, t.y, t.text);
    return dialog(kPilotImages, pilot_primitives(), buttons);
}

// Uses the keys MODLIST, MOVEUP, MOVEDOWN and BACK as mods_dialog does, but MOVEUP and MOVEDOWN
// stand one tab width further right, since TOGGLE takes the first place.
std::string ia_mods_dialog() {
    std::string buttons = "\"MODLIST\" " + mods_list(384, 39, "M O D S") + " \"ACCEPT\" " +
                          circle_button(384, 279, "MSG_ACCEPT") + " \"BACK\" " +
                          circle_button(452, 366, "MSG_BACK_BTN") + " \"TOGGLE\" " + tab(384, 246, "ON/OFF") +
                          " \"MOVEUP\" " + tab(464, 246, "UP") + " \"MOVEDOWN\" " + tab(544, 246, "DOWN") +
                          " \"ALLOFF\" " + tab(80, 55, "ALL OFF");
    return dialog(kPilotImages, pilot_primitives(), buttons);
}

// The rows hold raw pointers into the strings of keys and definitions, so the three vectors belong
// together. Changing or copying the strings and dropping the originals would leave the rows
// dangling.
struct AddedRows {
    std::vector<std::string> keys;
    std::vector<std::string> definitions;
    std::vector<FixRow> rows;
};

// Built on the first call and kept until the program ends, so the pointers in the rows stay good
// for later callers.
const AddedRows& added_rows() {
    static const AddedRows table = [] {
        struct Source {
            const char* entry;
            const char* anchor;
            const char* key;
            std::string definition;
        };
        const std::string tiny_mods_label = label("MODS", 22, 8, "ia_small_green");
        // An anchor is the path of an element already in the entry. EDITMISSION must come before
        // PLAYMISSION, MOUSE_SENSITIVITY before RAW_MOUSE before RUMBLE, RAW_MOUSE_BOX before
        // RUMBLE_BOX, and MODSDIALOG before IAMODSDIALOG, because the later one names the earlier
        // as its anchor. A new row belongs after the row that creates its anchor.
        const std::vector<Source> sources = {
            {"dlgpause.qrd", "PAUSEDIALOG/BUTTONS/OPTIONS", "EDITMISSION",
             circle_button(24, 352, "E D I T   M I S S I O N")},
            {"dlgpause.qrd", "PAUSEDIALOG/BUTTONS/EDITMISSION", "PLAYMISSION",
             circle_button(24, 352, "P L A Y   M I S S I O N")},
            {"dlgoptions.qrd", "GAME_OPTION_DIALOG/BUTTONS/CMD_INVERT_MOUSE_Y", "MOUSE_SENSITIVITY",
             "(\"POSITION\" " + pos(250, 363) +
                 " \"BITMAP\" (\"sliderunfilled\") \"FILLBITMAP\" (\"sliderfilled\") " + "\"LABEL\" " +
                 label("M O U S E   S E N S I T I V I T Y", -185, 1, "ia_dark_grey") + " \"ACTIVATE\" (" +
                 sound("menu_select", true) + "))"},
            {"dlgoptions.qrd", "GAME_OPTION_DIALOG/PRIMITIVES/LINES1", "RAW_MOUSE_BOX",
             "(\"POSITION\" " + pos(242, 389) + " \"BITMAP\" (\"textbox70\"))"},
            {"dlgoptions.qrd", "GAME_OPTION_DIALOG/PRIMITIVES/RAW_MOUSE_BOX", "RUMBLE_BOX",
             "(\"POSITION\" " + pos(242, 415) + " \"BITMAP\" (\"textbox70\"))"},
            {"dlgoptions.qrd", "GAME_OPTION_DIALOG/BUTTONS/MOUSE_SENSITIVITY", "RAW_MOUSE",
             toggle(245, 389, "R A W   M O U S E", -180)},
            {"dlgoptions.qrd", "GAME_OPTION_DIALOG/BUTTONS/RAW_MOUSE", "RUMBLE",
             toggle(245, 415, "R U M B L E", -180)},
            {"dlgoptions.qrd", "GAME_OPTION_DIALOG/BUTTONS/CONTROLS_CFG", "UPGRADES",
             "(\"POSITION\" " + pos(400, 160) + " \"BITMAP\" (\"circlebtn_tiny\") \"LABEL\" " +
                 label("U P G R A D E S", 22, 8, "ia_small_green") + " \"RADIUS\" (10) \"MAXRADIUS\" (100) " +
                 "\"ROLLOVER\" (" + sound("menu_rollover", false) + ") \"ACTIVATE\" (" +
                 sound("menu_select", false) + "))"},
            {"dlgoptions.qrd", "GFX_AUDIO_OPTIONDIALOG", "UPGRADES_DIALOG", upgrades_dialog()},
            {"dialog.qrd", "MAINMENU/BUTTONS/QUIT", "MODS",
             "(\"POSITION\" " + pos(92, 395) + " \"BITMAP\" (\"circlebtn_small\") \"LABEL\" " +
                 label("M O D S", 47, 35, "main_red") +
                 " \"AUXBITMAP\" (\"main_line5\" 59 47) \"ROLLOVER\" (" + sound("menu_rollover", true) +
                 ") \"ACTIVATE\" (" + sound("menu_select", true) + "))"},
            {"dialog.qrd", "PILOTDIALOG", "MODSDIALOG", mods_dialog()},
            {"dialog.qrd", "ACTIONDIALOG/BUTTONS/CANCEL", "IAMODS", tab(420, 172, "MODS")},
            {"dialog.qrd", "MULTIPLAYER_DIALOG/BUTTONS/CANCEL_BUTTON", "MPMODS",
             "(\"POSITION\" " + pos(522, 228) + " \"BITMAP\" (\"circlebtn_tiny\") \"LABEL\" " +
                 tiny_mods_label + " \"ROLLOVER\" (\"BITMAP\" (\"circlebtn_tiny\") \"LABEL\" " +
                 tiny_mods_label + ") \"ACTIVATE\" (\"BITMAP\" (\"circlebtn_tiny\") \"LABEL\" " +
                 tiny_mods_label + "))"},
            {"dialog.qrd", "MODSDIALOG", "IAMODSDIALOG", ia_mods_dialog()},
        };
        AddedRows t;
        t.keys.reserve(sources.size());
        t.definitions.reserve(sources.size());
        for (const Source& s : sources) {
            // The key is quoted too, since it is handed over as reader text like the definition.
            t.keys.push_back(q(s.key));
            t.definitions.push_back(s.definition);
        }
        // Pointers are taken in a second pass, once both vectors are complete. Short strings keep
        // their characters inside the string object, so a vector growing in between would move
        // them away from under c_str().
        for (std::size_t i = 0; i < sources.size(); ++i) {
            t.rows.push_back(FixRow{"qbd/reader.qbd", sources[i].entry, kFixInsert, sources[i].anchor,
                                    t.keys[i].c_str(), t.definitions[i].c_str()});
        }
        // At worst this moves the table, and a moved vector keeps its buffer, so the strings stay
        // at the addresses the rows point to.
        return t;
    }();
    return table;
}

// Steps through wrapping lists to the one with the real content. Element 0 of a list holds its
// count, itself included, so a count of 2 means a single value; if that value is a list, it is
// entered. (("A" 1)) leads to the list with "A" and 1, whose count is 3. The result points into
// the caller's tree, so edits through it land there.
qrdr::Node* innermost_list(qrdr::Node* node) {
    while (node->type == qrdr::kList && node->value.list != nullptr && node->value.list[0].value.i == 2 &&
           node->value.list[1].type == qrdr::kList) {
        node = &node->value.list[1];
    }
    return node;
}

// The font the options dialog gives its small green labels; a data set that
// renamed it gets the added labels in its own font.
const char* options_small_font(const qrdr::Node* list) {
    static constexpr std::string_view kPath = "GAME_OPTION_DIALOG/BUTTONS/CONTROLS_CFG/LABEL/font/@0";
    const qrdr::Node* current = list;
    std::string_view rest = kPath;
    while (true) {
        const std::size_t slash = rest.find('/');
        const std::string_view component = rest.substr(0, slash);
        const std::int32_t at = find_fix_component(current, component, nullptr);
        // 0 can serve as "not found" because element 0 is the count and never a value.
        if (at == 0) return nullptr;
        current = &current->value.list[at];
        // No slash left means the last component has just been taken; substr had given the whole
        // rest.
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
    }
    if (current->type != qrdr::kText || current->value.text == nullptr || current->value.text[0] == '\0') {
        return nullptr;
    }
    return current->value.text;
}

// Replaces the default font name wherever it occurs in the definition. It is a plain text search,
// so no caption or picture may contain that name.
std::string with_font(std::string_view definition, std::string_view font) {
    static constexpr std::string_view kDefault = "ia_small_green";
    std::string out;
    std::size_t from = 0;
    while (true) {
        const std::size_t at = definition.find(kDefault, from);
        if (at == std::string_view::npos) break;
        out.append(definition.substr(from, at - from));
        out.append(font);
        // The search goes on behind the match in the source, not in the output. A font such as
        // "ia_small_green2", which contains the default name, is therefore put in once and not
        // matched again.
        from = at + kDefault.size();
    }
    out.append(definition.substr(from));
    return out;
}

// ---- HUD display modes.

struct HudMode {
    const char* name;
    std::int32_t width, height;
};
constexpr HudMode kHudModes[] = {
    {"V1152x864", 1152, 864}, {"V1280x1024", 1280, 1024}, {"V1600x1200", 1600, 1200}};

// Half the growth keeps a centred panel centred; full growth keeps a panel's distance from the
// right edge.
enum class Move { none, half, full };
struct PanelMove {
    const char* panel;
    const char* field;
    Move horizontal;
    bool vertical;
};
// Names fields that hold an x and y pair. The flag says whether y takes the full growth in height;
// TARGET moves only down, MFD both ways. A field a data set lacks is passed over, so the table may
// name more than a layout has.
constexpr PanelMove kPanelMoves[] = {
    {"MFD", "position", Move::full, true},      {"TARGET", "position", Move::none, true},
    {"WEAPONS", "position", Move::full, false}, {"EQUIPMENT", "position", Move::full, false},
    {"COMPASS", "tape", Move::half, false},     {"COMPASS", "frame", Move::half, false},
    {"TIMER", "position", Move::full, false},   {"GAUGES", "speed_frame", Move::full, false},
    {"GAUGES", "fuel_frame", Move::full, false}};

void shift_whole(qrdr::Node& item, std::int32_t by) {
    // Differs from the old game: it added to the raw 32 bits whatever the item held; a decimal
    // coordinate would turn into garbage, so only whole numbers move.
    if (item.type != qrdr::kWhole) return;
    // Added as unsigned numbers so that an extreme coordinate wraps around instead of overflowing
    // a signed type, which would be undefined.
    item.value.i =
        static_cast<std::int32_t>(static_cast<std::uint32_t>(item.value.i) + static_cast<std::uint32_t>(by));
}

// ---- Message texts.

constexpr MessageRow kMessagesBefore[] = {
    {1307, "MSG_KEY_ALT", "Alt"},
    {1308, "MSG_KEY_SHIFT", "Shift"},
    {1537, "MSG_JBTN_1", "Button 1"},
    {1545, "MSG_JBTN_9", "Button 9"},
    {1546, "MSG_JBTN_10", "Button 10"},
    {4032, "MSG_DEFAULT_CTL_CONFIG", "DefaultCtlConfig"},
    {4033, "MSG_MAX_JJETS", "The %1 has room for no more than %2!d! jump jets"},
    {4034, "MSG_TXT_ROUNDS", "rounds"},
    {4035, "MSG_DELIVERY_SOURCE1", "Delivery Source 1"},
    {4036, "MSG_DELIVERY_SOURCE2", "Delivery Source 2"},
    {4037, "MSG_DELIVERY_SOURCE3", "Delivery Source 3"},
    {4038, "MSG_DELIVERY_SOURCE4", "Delivery Source 4"},
};

// The first rows continue after the ids 4039 to 4057, which are left to the place messages. The
// last four have no identifier: they replace a text by number and leave the table of names alone.
constexpr MessageRow kMessagesAfter[] = {
    {4058, "MSG_1152x864", "1152 x 864"},
    {4059, "MSG_1280x1024", "1280 x 1024"},
    {4060, "MSG_1600x1200", "1600 x 1200"},
    {4061, "MSG_VERSION_NEW",
     "The host is running an older Korvash 3. The host needs the 1.2 patch to join you."},
    {4062, "MSG_VERSION_OLD", "This game needs a newer Korvash 3. Install the 1.2 patch to join it."},
    {4063, "MSG_MPDB_UNAVAILABLE", "UNAVAILABLE"},
    {4064, "MSG_MP_NODATABASE",
     "These players do not have the chosen world:\r\n\r\n%1\r\n\r\nPick another world, or remove them from "
     "the "
     "game."},
    {486, nullptr, "This team name is already taken.\r\n\r\nPick another one."},
    {2201, nullptr, " Send message to team"},
    {2202, nullptr, " Send message to all"},
    {3940, nullptr, "%1 Team"},
};

// One slot for the whole program, empty until set_place_messages fills it. It is a view and does
// not own the rows.
std::span<const MessageRow>& place_messages() {
    static std::span<const MessageRow> rows;
    return rows;
}

void put_messages(qloc::TextTable& table, std::span<const MessageRow> rows) {
    for (const MessageRow& row : rows) {
        // Overwrites a text already stored under the id; a row without text stores an empty string
        // rather than passing null on.
        table.texts[row.id] = row.text != nullptr ? row.text : "";
        if (row.identifier != nullptr) table.ids[row.identifier] = row.id;
    }
}

}  // namespace

// Returns true when at least one row changed the tree. Archive and entry must match a row exactly,
// case included; otherwise the tree is left alone.
bool insert_new_elements(const char* archive, const char* entry, qrdr::Node* node) {
    if (archive == nullptr || entry == nullptr || node == nullptr || node->type != qrdr::kList) return false;
    bool any = false;
    for (const FixRow& row : added_rows().rows) {
        if (std::strcmp(row.archive, archive) != 0 || std::strcmp(row.entry, entry) != 0) continue;
        // A row that does not apply changes nothing (its checks come before
        // its edit), so each row is applied to the entry itself, not to a copy.
        qrdr::Node* target = innermost_list(node);
        // Declared outside the if because applied.new_value may point into it until apply_fix_row
        // has run.
        std::string definition;
        FixRow applied = row;
        if (const char* font = options_small_font(target)) {
            // The font's text lives in the tree about to be edited, so it is copied into the
            // definition before the edit.
            definition = with_font(row.new_value, font);
            applied.new_value = definition.c_str();
        }
        if (apply_fix_row(target, applied)) any = true;
    }
    return any;
}

// Extends the layout list inside node and returns true only if the modes were added. A list that
// already has V1152x864 is refused, so a second call cannot add them twice.
bool add_hud_modes(qrdr::Node* node) {
    if (node == nullptr || node->type != qrdr::kList || node->value.list == nullptr ||
        node->value.list[0].value.i < 2) {
        return false;
    }
    qrdr::Node* layout = &node->value.list[1];
    // base points into the layout's own list, so that list is not touched until all the copies
    // have been made.
    const qrdr::Node* base = qrdr::node_find(layout, "V1024x768");
    // A key written last is followed only by the list's closing element, which is no value.
    if (base == nullptr || base->type == qrdr::kNone || qrdr::node_find(layout, "V1152x864") != nullptr) {
        return false;
    }

    std::vector<qrdr::Node> added;
    // Two items for each mode, its name and its layout.
    added.reserve(2 * std::size(kHudModes));
    for (const HudMode& mode : kHudModes) {
        qrdr::Node copy = qrdr::copy_node(*base);
        // Growth is measured from 1024x768: V1280x1024 gives 256 both ways, V1600x1200 gives 576
        // and 432.
        const std::int32_t grow_x = mode.width - 1024;
        const std::int32_t grow_y = mode.height - 768;
        for (const PanelMove& move : kPanelMoves) {
            qrdr::Node* field = qrdr::find_path(&copy, {move.panel, move.field});
            // A count below 3 means fewer than two values after the count element, so there would
            // be no x and y to move.
            if (field == nullptr || field->type != qrdr::kList || field->value.list == nullptr ||
                field->value.list[0].value.i < 3) {
                continue;
            }
            // For V1152x864 the width grows by 128: WEAPONS moves right by 128, COMPASS by 64,
            // TARGET not at all.
            const std::int32_t dx = move.horizontal == Move::full   ? grow_x
                                    : move.horizontal == Move::half ? grow_x / 2
                                                                    : 0;
            shift_whole(field->value.list[1], dx);
            shift_whole(field->value.list[2], move.vertical ? grow_y : 0);
        }
        // Name and layout are pushed side by side, since a key and its value are neighbouring
        // items of the list.
        added.push_back(qrdr::make_text_node(mode.name));
        added.push_back(copy);
    }
    // The count includes element 0, so it is also the index just behind the last value, and
    // inserting there appends.
    const std::int32_t end = layout->value.list[0].value.i;
    if (!qrdr::node_insert_items(layout, end, added)) {
        // After a failed insert the copies still belong to this function and have to be freed
        // here. After a successful one they are part of the tree and must not be.
        for (qrdr::Node& n : added) qrdr::free_children(&n);
        return false;
    }
    return true;
}

// Keeps only the view, so the rows must stay alive for as long as add_1_2_messages may be called.
// A second call replaces the earlier rows.
void set_place_messages(std::span<const MessageRow> rows) {
    place_messages() = rows;
}

// The three groups go in one after another, so where an id occurs twice the later group wins:
// kMessagesAfter over the place rows, and those over kMessagesBefore.
void add_1_2_messages(qloc::TextTable& table) {
    put_messages(table, kMessagesBefore);
    const std::span<const MessageRow> places = place_messages();
    // Not treated as a failure: the other two groups are still added, and putting in an empty span
    // does nothing.
    if (places.empty()) {
        std::printf(
            "kv3: the 1.2 texts of message ids 4039 to 4057 are missing from this build; "
            "those ids keep the message library's texts\n");
        // Flushed at once so the notice is not left in the buffer if the program ends abruptly
        // later.
        std::fflush(stdout);
    }
    put_messages(table, places);
    put_messages(table, kMessagesAfter);
    // Done last, so that no row put in above can bring id 4 or this name back.
    table.texts.erase(4);
    table.ids.erase(std::string("MSG_GAME_NAME_VER"));
}

}  // namespace korv3
