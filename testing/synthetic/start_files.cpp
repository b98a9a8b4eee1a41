// The synthetic game's start: the detail settings in the reader's archive, the
// message library with the texts the start and the menus show, and the main
// menu's dialog, button pictures and fonts.

#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "testing/mod_tree.h"
#include "testing/pe_writer.h"
#include "testing/qbd_writer.h"
#include "testing/qrd_writer.h"
#include "testing/synthetic/dialog_items.h"
#include "testing/synthetic/mechs.h"
#include "testing/synthetic/campaigns.h"
#include "testing/synthetic/tree.h"
#include "testing/synthetic_game.h"

namespace kv3test::synthetic {

namespace {

// The option screens' dialogs ("dlgOptions.qrd"): the game options with their
// ways to the upgrades and the controls, the upgrades, and the controls screen
// with its two popups. Every button has a picture of its own colour, so that a
// scripted click finds it and a shot shows where it lies; the controls screen's
// five columns are lists of five rows.
void write_options_dialogs(GameBuild& game, std::vector<LibraryTexture>& pictures) {
    using namespace kv3test::qrd;
    struct Button {
        const char* name;
        int x, y, width, height;
        int r, g, b;
        const char* words;
    };
    const auto buttons_of = [&pictures](const std::string& section, std::initializer_list<Button> rows) {
        std::vector<Item> out;
        int n = 0;
        for (const Button& row : rows) {
            // Picture names stay short: the library keeps a few characters of each.
            const std::string picture = "o" + section + std::to_string(n++);
            out.push_back(text(row.name));
            out.push_back(list({text("POSITION"), list({whole(row.x), whole(row.y)}), text("BITMAP"),
                                list({text(picture)})}));
            pictures.push_back({picture, button_picture(row.width, row.height, row.r, row.g, row.b, row.words)});
        }
        return out;
    };
    // A column is a list of five rows over a dim picture, by which it is clicked.
    const auto column = [&pictures](const char* name, int x, int width) {
        const std::string picture = "oc_col" + std::to_string(x);
        pictures.push_back({picture, button_picture(width, 84, 16, 16, 24)});
        return std::vector<Item>{text(name),
                                 list({text("POSITION"), list({whole(x), whole(110)}), text("BITMAP"),
                                       list({text(picture)}), text("LIST_FONT"), text("ia_small_green"),
                                       text("SELECTED_FONT"), text("main_green"), text("SPACING"), whole(16),
                                       text("LISTSIZE"), list({whole(5), whole(2)})})};
    };
    const auto text_at = [](const char* name, int x, int y) {
        return std::vector<Item>{text(name), list({text("POSITION"), list({whole(x), whole(y)}), text("FONT"),
                                                   text("main_green")})};
    };
    // ACCEPT and BACK right of the mouse rows the reader adds at the foot (from x 65 to 339).
    std::vector<Item> game_options = buttons_of(
        "g", {{"ACCEPT", 360, 420, 120, 30, 40, 220, 60, "ACCEPT"}, {"BACK", 500, 420, 120, 30, 230, 50, 40, "BACK"},
                 {"CONTROLS_CFG", 40, 60, 160, 30, 40, 90, 230, "CONTROLS"},
                 {"UPGRADES", 40, 110, 160, 30, 230, 220, 40, "UPGRADES"},
                 {"GFX_AUDIO_OPTIONS", 40, 160, 160, 30, 40, 220, 230, "GRAPHICS"}});
    std::vector<Item> upgrades =
        buttons_of("u", {{"ACCEPT", 360, 420, 120, 30, 40, 220, 60, "ACCEPT"}, {"BACK", 500, 420, 120, 30, 230, 50, 40, "BACK"}});
    std::vector<Item> controls = buttons_of(
        "c", {{"ACCEPT", 40, 420, 120, 30, 40, 220, 60, "ACCEPT"}, {"CANCEL", 180, 420, 120, 30, 230, 50, 40, "CANCEL"},
                     {"CMD_RESET_TO_MOUSE_BTN", 320, 420, 120, 30, 240, 130, 20, "MOUSE"},
                     {"CMD_RESET_TO_JSTICK_BTN", 460, 420, 120, 30, 150, 150, 150, "JOYSTICK"},
                     {"CMD_EXPORT_BTN", 40, 370, 120, 30, 40, 90, 230, "EXPORT"},
                     {"CMD_IMPORT_BTN", 180, 370, 120, 30, 40, 220, 230, "IMPORT"},
                     {"CMD_ASSIGN_AXIS_BTN", 320, 370, 120, 30, 230, 220, 40, "AXIS"},
                     {"CMD_PREV_CMD_BTN", 600, 120, 24, 24, 200, 200, 200, "-"},
                     {"CMD_NEXT_CMD_BTN", 600, 190, 24, 24, 200, 200, 200, "+"}});
    // The command groups' cycle shows the group's name in its label.
    pictures.push_back({"oc_group", button_picture(200, 30, 120, 60, 40)});
    controls.push_back(text("CMD_SET_BTN"));
    controls.push_back(list({text("POSITION"), list({whole(40), whole(60)}), text("BITMAP"), list({text("oc_group")}),
                             text("LABEL"), list({DialogItems::label("", 10, 7, "main_green")})}));
    int x = 40;
    for (const char* name : {"CMD_COMMAND_BTN", "CMD_KEYA_BTN", "CMD_KEYB_BTN", "CMD_JOY_BTN", "CMD_MOUSE_BTN"}) {
        const int width = name == std::string("CMD_COMMAND_BTN") ? 170 : 85;
        for (Item& i : column(name, x, width)) controls.push_back(std::move(i));
        x += width + 10;
    }
    // The controls screen is laid over the game options: its own background hides them.
    std::vector<Item> controls_texts;
    for (auto& i : text_at("CURRENT_FILENAME", 260, 66)) controls_texts.push_back(std::move(i));
    for (auto& i : text_at("CMD_DESCRIPTION", 40, 300)) controls_texts.push_back(std::move(i));
    // The columns' titles over them, the option line and the screen's lines.
    {
        static constexpr std::pair<const char*, int> kTitles[6] = {{"COMMAND", 40},  {"KEY", 220},  {"KEY 2", 315},
                                                                   {"JOYSTICK", 410}, {"MOUSE", 505}, {"CONTROLS", 260}};
        for (int i = 0; i < 6; ++i)
            append(controls_texts, DialogItems::words("TITLE_TEXT" + std::to_string(i + 1), kTitles[i].second,
                                                      i == 5 ? 20 : 94, kTitles[i].first, i == 5 ? "main_red" : "ia_dark_grey"));
        append(controls_texts, DialogItems::words("OPTIONTEXT", 40, 340, "", "ia_dark_grey"));
        controls_texts.push_back(text("LINES"));
        controls_texts.push_back(list({text("POSITION"), list({whole(20), whole(40)}), text("BITMAP"), text("syn_lines")}));
    }
    std::vector<Item> axis_popup = buttons_of(
        "a", {{"MB_OK", 200, 300, 100, 30, 40, 220, 60, "OK"}, {"MB_CANCEL", 340, 300, 100, 30, 230, 50, 40, "CANCEL"}});
    DialogItems popup_items(pictures);
    append(axis_popup, popup_items.toggle("CMD_AXIS_CYCLE_BTN", 330, 180, "AXIS"));
    append(axis_popup, popup_items.toggle("AXIS_VALUE", 330, 210, "VALUE"));
    pictures.push_back({"oa_box", button_picture(20, 20, 90, 90, 90)});
    pictures.push_back({"oa_box_on", button_picture(20, 20, 60, 220, 60, "+")});
    axis_popup.push_back(text("INVERT_CHECKBOX"));
    axis_popup.push_back(list({text("POSITION"), list({whole(330), whole(240)}), text("BITMAP"), list({text("oa_box")}),
                               text("CHECKED"), list({text("BITMAP"), text("oa_box_on")}), text("LABEL"),
                               list({DialogItems::label("INVERT", -120, 3, "ia_dark_grey")})}));
    std::vector<Item> axis_texts;
    append(axis_texts, DialogItems::words("INSTRUCTIONS", 150, 140, "Move the axis to assign it.", "main_green"));
    std::vector<Item> load_save = buttons_of(
        "l", {{"MB_OK", 200, 300, 100, 30, 40, 220, 60, "OK"}, {"MB_CANCEL", 340, 300, 100, 30, 230, 50, 40, "CANCEL"}});
    pictures.push_back({"ol_bar", button_picture(240, 22, 40, 40, 60)});
    load_save.push_back(text("EDITBAR"));
    load_save.push_back(list({text("POSITION"), list({whole(200), whole(130)}), text("BITMAP"), list({text("ol_bar")}),
                              text("FONT"), text("main_green"), text("LABEL"),
                              list({DialogItems::label("", 8, 4, "main_green")})}));
    // The files' list under the name bar, its title clear of the bar.
    append(load_save, popup_items.rows("FILELIST", 200, 180, 240, 5, "FILES"));
    std::vector<Item> load_save_texts;
    load_save_texts.push_back(text("LOAD_BOX"));
    load_save_texts.push_back(list({text("POSITION"), list({whole(50), whole(100)}), text("BITMAP"), text("msg_panel")}));
    DialogItems items(pictures);
    std::vector<Item> game_option_primitives;
    add_game_option_settings(items, game_options, game_option_primitives);
    std::vector<Item> upgrade_primitives;
    add_upgrade_settings(items, upgrades, upgrade_primitives);
    // The graphics and sound section after the upgrades, so that the upgrades
    // section the reader adds after it comes second and this one is read.
    game.entry("qbd/reader.qbd", "dlgOptions.qrd",
               encode(dialog_file({text("GAME_OPTION_DIALOG"),
                            list({text("PRIMITIVES"), list(game_option_primitives), text("BUTTONS"), list(game_options)}),
                            text("UPGRADES_DIALOG"),
                            list({text("PRIMITIVES"), list(upgrade_primitives), text("BUTTONS"), list(upgrades)}),
                            text("GFX_AUDIO_OPTIONDIALOG"), gfx_audio_section(items), text("CTL_CFG_DIALOG"),
                            list({text("BACKGROUND_IMAGES"), list({list({text("syn_back"), whole(0), whole(0)})}),
                                  text("BUTTONS"), list(controls), text("PRIMITIVES"), list(controls_texts)}),
                            text("ASSIGN_AXIS_POPUP"),
                            list({text("PRIMITIVES"), list(axis_texts), text("BUTTONS"), list(axis_popup)}),
                            text("LOAD_SAVE_POPUP"),
                            list({text("PRIMITIVES"), list(load_save_texts), text("BUTTONS"), list(load_save)})})));
    if (!game.options.texts) return;
    // The controls screen's texts: the file line, the preset file, the
    // movement group with four of its commands, and the key question.
    for (const auto& [id, words] : std::initializer_list<std::pair<std::int32_t, const char*>>{
             {4014, "Controls file"},
             {4032, "default"},
             {1796, "Movement"},
             {2048, "Throttle up"},
             {2051, "Throttle down"},
             {2049, "Turn left"},
             {2050, "Turn right"},
             {4020, "Unsaved controls"},
             {4021, "The controls have changed since they were last saved. Save them to a file now?"},
             {3879, "Key taken"},
             {3880, "%1 belongs to %2. Give it to %3?"}})
        game.text(id, words);
}

// The mech lab's dialog (dlgMechLabII.qrd, section LABMENU) and its pictures:
// the page icons along the top, each with a lit picture and a glow; four mech
// icons at the top right over the chassis pictures icon_<key>_green, _grey and
// _red of both mechs; the two side panels with their narrow ("single") and
// wide ("double") pictures; the chassis and configuration lists on the left,
// the item lists on the right and the message line at the foot.
void write_lab(GameBuild& game, std::vector<LibraryTexture>& pictures) {
    using namespace kv3test::qrd;
    auto at = [](int x, int y) { return list({whole(x), whole(y)}); };
    pictures.push_back({"lab_panel", button_picture(200, 330, 40, 40, 40)});
    pictures.push_back({"lab_panel_single", button_picture(204, 330, 30, 50, 30)});
    pictures.push_back({"lab_panel_double", button_picture(204, 330, 30, 30, 70)});
    pictures.push_back({"lab_icon_glow", button_picture(44, 44, 250, 250, 120)});
    pictures.push_back({"lab_pilot_glow", button_picture(52, 44, 250, 160, 60)});
    pictures.push_back({"lab_mech_empty", button_picture(44, 36, 60, 60, 60, "EMPTY")});
    pictures.push_back({"lab_bar", button_picture(190, 16, 90, 30, 30)});
    // The lists' selection bar, inside the lists' frames.
    pictures.push_back({"lab_select", button_picture(184, 16, 90, 30, 30)});
    for (const SyntheticKey& mech : {kPlayerMech, kEnemyMech}) {
        const std::string base = std::string("icon_") + mech.key + "_";
        pictures.push_back({base + "green", chassis_picture(44, 36, 40, 200, 40, mech.key)});
        pictures.push_back({base + "grey", chassis_picture(44, 36, 110, 110, 110, mech.key)});
        pictures.push_back({base + "red", chassis_picture(44, 36, 220, 40, 40, mech.key)});
    }
    std::vector<Item> buttons;
    static constexpr const char* kPages[7] = {"ICON_CHASSIS",   "ICON_WEAPONS",     "ICON_EQUIPMENT",
                                              "ICON_CRITICALS", "ICON_WEAPONGROUP", "ICON_MISSIONDATA",
                                              "ICON_ACCEPT"};
    static constexpr const char* kPageWords[7] = {"MECH", "WEAP", "EQUIP", "CRIT", "GROUP", "DATA", "DONE"};
    for (int i = 0; i < 7; ++i) {
        const std::string picture = std::string("lab_page") + std::to_string(i);
        pictures.push_back({picture, button_picture(36, 36, 40 + 30 * i, 120, 200 - 25 * i, kPageWords[i])});
        pictures.push_back({picture + "_lit", button_picture(36, 36, 120, 120, 150, kPageWords[i])});
        buttons.push_back(text(kPages[i]));
        buttons.push_back(list({text("POSITION"), at(20 + 50 * i, 8), text("BITMAP"), list({text(picture)}),
                                text("ACTIVATE"), list({text("BITMAP"), text(picture + "_lit")}),
                                text("GLOW_OFFSET"), at(-4, -4)}));
    }
    for (int i = 0; i < 4; ++i) {
        buttons.push_back(text("ICON_MECH" + std::to_string(i + 1)));
        buttons.push_back(list({text("POSITION"), at(400 + 58 * i, 8), text("BITMAP"),
                                list({text("lab_mech_empty")}), text("GLOW_OFFSET"), at(-4, -4)}));
    }
    // The page's title and the mech's name over the centre panel, above the
    // mech: the lab draws its mech after the screen, over (210, 52)-(430, 288),
    // so the centre panel's own controls stand under that square.
    buttons.push_back(text("CURRENT_CHASSIS"));
    buttons.push_back(
        list({text("POSITION"), at(220, 52), text("LABEL"),
              list({list({text("-"), whole(0), whole(0)}), list({text("-"), whole(0), whole(14)})})}));
    // The chassis and configuration lists take clicks within their picture.
    pictures.push_back({"lab_choices", button_picture(190, 6 * 18 + 12, 16, 20, 40)});
    auto choice_list = [&](int x, int y) {
        return list({text("POSITION"), at(x, y), text("BITMAP"), list({text("lab_choices")}), text("SIZE"),
                     whole(6), text("NORMAL_FONT"), text("main_green"), text("SELECTED_FONT"), text("main_red"),
                     text("SPACING"), at(0, 18), text("OFFSET"), at(6, 6), text("BAR"),
                     list({text("BITMAP"), text("lab_select"), text("OFFSET"), at(-3, -1)})});
    };
    // A list without a picture says so before its bar's (a lookup walks into
    // the bar and would take the bar's picture as the list's own, drawn at
    // the list's corner).
    auto row_list = [&](int x, int y, int rows, const char* font = "main_green") {
        return list({text("POSITION"), at(x, y), text("BITMAP"), list({}), text("SIZE"), whole(rows),
                     text("NORMAL_FONT"), text(font), text("SELECTED_FONT"), text("main_red"), text("SPACING"),
                     at(0, 18), text("OFFSET"), at(6, 6), text("BAR"),
                     list({text("BITMAP"), text("lab_select"), text("OFFSET"), at(-3, -1)})});
    };
    buttons.push_back(text("CHASSIS_LIST"));
    buttons.push_back(choice_list(20, 90));
    buttons.push_back(text("CONFIG_LIST"));
    buttons.push_back(choice_list(20, 240));
    // The pages' other controls: the body parts at the foot of the middle
    // panel, in two rows of four under the mech data, the item lists on the
    // right, the chassis sorts over the chassis list, the configuration's
    // name bar, the skins and the data blocks.
    DialogItems items(pictures);
    static constexpr std::pair<const char*, const char*> kParts[8] = {
        {"PART_HEAD", "HEAD"}, {"PART_TORSO", "TORSO"}, {"PART_LTORSO", "L TORSO"}, {"PART_RTORSO", "R TORSO"},
        {"PART_LLEG", "L LEG"}, {"PART_RLEG", "R LEG"},  {"PART_LARM", "L ARM"},     {"PART_RARM", "R ARM"}};
    for (int i = 0; i < 8; ++i)
        append(buttons, items.button(kParts[i].first, 224 + 49 * (i % 4), 364 + 22 * (i / 4), 44, 20, {60, 90, 60},
                                     kParts[i].second));
    append(buttons, items.button("SORT_CHASSISNAME", 20, 66, 70, 18, {80, 80, 120}, "NAME"));
    append(buttons, items.button("SORT_CHASSISMASS", 100, 66, 70, 18, {80, 80, 120}, "MASS"));
    buttons.push_back(text("CONFIG_EDIT"));
    buttons.push_back(list({text("POSITION"), at(20, 240), text("BITMAP"), list({text("lab_bar")}), text("FONT"),
                            text("main_green")}));
    for (const char* key : {"ENGINE_TABLE", "WEAPONS_UNGROUPED"}) {
        buttons.push_back(text(key));
        buttons.push_back(row_list(440, 90, 6));
    }
    // The loadout summary under the chassis data, on the same page, in the
    // small font, so that its longest line ends inside the right panel.
    buttons.push_back(text("LOADOUT_LIST"));
    buttons.push_back(row_list(428, 290, 6, "ia_small_green"));
    // The unassigned list, with its kind and sort buttons below it and its
    // space titles above it.
    // The item lists take their area's width and height and their rows' height.
    // A lookup walks into the children of a list that lacks the key, so the
    // list has a LABEL of its own (one empty text) ahead of its titles': else
    // it would take their FREE, ENDO and FERRO as its own labels, drawn over
    // its first row.
    std::vector<Item> unassigned = {text("POSITION"), at(440, 90), text("SIZE"), at(190, 108), text("HEIGHT"),
                                    whole(18), text("LABEL"),
                                    list({DialogItems::label("", 0, 0, "lab_small_white")}), text("NORMAL_FONT"),
                                    text("main_green"), text("SELECTED_FONT"), text("main_red"), text("SPACING"),
                                    at(0, 18), text("OFFSET"), at(6, 6), text("BAR"),
                                    list({text("BITMAP"), text("lab_bar"), text("OFFSET"), at(-3, -1)})};
    static constexpr std::pair<const char*, const char*> kListButtons[8] = {
        {"SELECT_WEAPON", "WPN"}, {"SELECT_AMMO", "AMMO"}, {"SELECT_EQUIP", "EQUIP"}, {"SELECT_ARMOR", "ARMOR"},
        {"SORT_ITEM", "ITEM"},    {"SORT_QTY", "QTY"},     {"SORT_MASS", "MASS"},     {"SORT_CRIT", "CRIT"}};
    for (int i = 0; i < 8; ++i)
        append(unassigned, items.button(kListButtons[i].first, 440 + 48 * (i % 4), i < 4 ? 206 : 226, 44, 16,
                                        i < 4 ? Colour{90, 60, 140} : Colour{140, 90, 40}, kListButtons[i].second));
    unassigned.push_back(text("ALIST_TITLES"));
    unassigned.push_back(list({text("POSITION"), at(440, 60), text("LABEL"),
                               list({DialogItems::label("FREE", 0, 0, "lab_small_white"),
                                     DialogItems::label("ENDO", 0, 9, "lab_small_white"),
                                     DialogItems::label("FERRO", 0, 18, "lab_small_white")})}));
    buttons.push_back(text("UNASSIGNED_LIST"));
    buttons.push_back(list(unassigned));
    buttons.push_back(text("WEAPONS_GROUPED"));
    buttons.push_back(row_list(440, 250, 6));
    buttons.push_back(text("ASSIGNED_LIST"));
    buttons.push_back(list({text("POSITION"), at(440, 250), text("SIZE"), at(190, 144), text("HEIGHT"), whole(18),
                            text("NORMAL_FONT"), text("main_green"), text("SELECTED_FONT"), text("main_red"),
                            text("SPACING"), at(0, 18), text("OFFSET"), at(6, 6)}));
    append(buttons, items.toggle("SKIN_LIST", 300, 380, "SKIN", -70));
    // The armour block of armour mode, in the right panel under the item
    // list's buttons, where the assigned list, hidden then, stands otherwise:
    // the lab sets its eleven toggles in two columns from the block's place
    // plus (112, 145) and (172, 145), 15 apart, so the block's place lies up
    // and to the left of them. A lookup walks into the children of a control
    // that lacks the key, so the block has a picture of its own (one dark
    // point, under the mech), not its remove button's.
    items.backdrop("lab_armor_mark", 1, 1, {20, 20, 20});
    std::vector<Item> armour = {text("POSITION"), at(330, 117), text("BITMAP"), list({text("lab_armor_mark")}),
                                text("LABEL"), list({DialogItems::label("ARMOR", 112, 131, "main_red")})};
    append(armour, items.button("ARMOR_REMOVE", 442, 384, 84, 20, {200, 60, 50}, "REMOVE"));
    append(armour, items.button("ARMOR_DISTRIBUTE", 536, 384, 84, 20, {60, 200, 80}, "SPREAD"));
    // Each toggle narrow enough for its column: its points between its arrows.
    const auto arrow = [&](int x, int y, const std::string& picture) {
        return list({text("POSITION"), at(x, y), text("BITMAP"), list({text(picture)}), text("ROLLOVER"),
                     list({text("BITMAP"), list({text(picture + "_r")})})});
    };
    armour.push_back(text("ARMOR_TOGGLE"));
    armour.push_back(list({text("POSITION"), at(0, 0), text("LABEL"),
                           list({DialogItems::label("", 11, 3, "ia_small_green")}), text("TOGGLE_LEFT"),
                           arrow(-2, 2, "arrowleft"), text("TOGGLE_RIGHT"), arrow(40, 2, "arrowright")}));
    buttons.push_back(text("ARMOR_TITLES"));
    buttons.push_back(list(armour));
    buttons.push_back(text("MECH_DATA"));
    buttons.push_back(list({text("POSITION"), at(232, 292), text("LABEL"),
                            list({DialogItems::label("MECH", 0, 0, "lab_small_white")})}));
    buttons.push_back(text("CHASSIS_DATA"));
    buttons.push_back(list({text("POSITION"), at(440, 120), text("LABEL"),
                            list({DialogItems::label("CHASSIS", 0, 0, "lab_small_white")})}));
    const Item primitives =
        list({text("TEMP_BACKGROUND"), list({text("BITMAP"), text("syn_back"), text("POSITION"), at(0, 0)}),
              text("PANEL_CENTER"),
              list({text("BITMAP"), text("lab_panel"), text("POSITION"), at(220, 80), text("single"),
                    text("lab_panel_single"), text("double"), text("lab_panel_double")}),
              text("PANEL_LEFT"),
              list({text("BITMAP"), text("lab_panel"), text("POSITION"), at(10, 80), text("single"),
                    text("lab_panel_single"), text("double"), text("lab_panel_double")}),
              text("PANEL_RIGHT"),
              list({text("BITMAP"), text("lab_panel"), text("POSITION"), at(430, 80), text("single"),
                    text("lab_panel_single"), text("double"), text("lab_panel_double")}),
              text("MESSAGE_AREA"), list({text("FONT"), text("main_green"), text("POSITION"), at(20, 440)}),
              text("ICON_GLOW"), list({text("BITMAP"), text("lab_icon_glow")}), text("PILOT_GLOW"),
              list({text("BITMAP"), text("lab_pilot_glow")})});
    game.entry("qbd/reader.qbd", "dlgMechLabII.qrd",
               encode(dialog_file({text("LABMENU"),
                            list({text("PRIMITIVES"), primitives, text("BUTTONS"), list(buttons)})})));
    if (!game.options.texts) return;
    game.text(396, "Chassis");
    game.text(3532, "Welcome to the mech lab.");
    game.text(3931, "%1!d! free");
    game.text(588, "%1!d! endo");
    game.text(589, "%1!d! ferro");
}

}  // namespace

void write_start_files(GameBuild& game) {
    using namespace kv3test::qrd;
    // The detail settings the video starts with: the 640 x 480 mode.
    game.entry("qbd/reader.qbd", "detail.qrd",
               encode(list({text("VMode"), list({text("DEFAULT"), whole(5)})})));
    // The numbers behind the three game intensities, those the game has built in.
    game.entry("qbd/reader.qbd", "intensity.qrd",
               encode(list({text("low"), list({decimal(0.5f), decimal(1.2f), decimal(0.7f), whole(1), whole(1)}),
                            text("medium"), list({decimal(1.0f), decimal(1.0f), decimal(1.0f), whole(0), whole(0)}),
                            text("high"), list({decimal(1.2f), decimal(0.6f), decimal(1.3f), whole(0), whole(0)})})));
    if (game.large()) {
        // Bulk for the benchmarks: 768 tables of 8191 seeded whole numbers
        // (64 KiB each, 48 MiB in all) in the reader's archive, each a list
        // the reader reads like any other entry.
        Rng rng(game.options.seed ^ 0x5eedu);
        for (int t = 0; t < 768; ++t) {
            // A list (type 4) of 8191 + 1 counted items, each a whole number (type 1).
            std::string table(8 + 8 * 8191, '\0');
            const auto put = [&table](std::size_t at, std::uint32_t v) {
                for (int b = 0; b < 4; ++b)
                    table[at + static_cast<std::size_t>(b)] = static_cast<char>(v >> (8 * b));
            };
            put(0, 4);
            put(4, 8192);
            for (std::size_t i = 0; i < 8191; ++i) {
                put(8 + 8 * i, 1);
                put(12 + 8 * i, rng.next());
            }
            char name[32];
            std::snprintf(name, sizeof name, "table_%04d.qrd", t);
            game.entry("qbd/reader.qbd", name, std::move(table));
        }
    }
    if (!game.options.texts) return;
    game.text(7, "Korvash Test");
    game.text(333, "The detail settings are missing.");
    game.text(491, "Start error");
    game.text(492, "The video could not be opened.");
}

namespace {

// The credits: three groups of lines scrolling through the rectangle
// 170..470 by 60..420, three seconds a group; a heading and two names each,
// the headings' words from named message texts, the names their keys shown
// as they are.
void write_credits(GameBuild& game, std::vector<LibraryTexture>& pictures) {
    using namespace kv3test::qrd;
    static constexpr const char* kGroups[3][3] = {{"IDS_CREDITS_DESIGN", "Ann Arbor", "Bo Berg"},
                                                  {"IDS_CREDITS_ART", "Cy Cole", "Di Dahl"},
                                                  {"IDS_CREDITS_SOUND", "Ed Eng", "Flo Fay"}};
    static constexpr const char* kHeadings[3] = {"Design", "Art", "Sound"};
    std::vector<Item> groups;
    for (int g = 0; g < 3; ++g) {
        if (game.options.texts) game.named_text(kGroups[g][0], 9100 + static_cast<std::uint32_t>(g), kHeadings[g]);
        std::vector<Item> lines;
        lines.push_back(list({list({text(kGroups[g][0])}), text("font"), text("main_red")}));
        for (int n = 1; n < 3; ++n) {
            lines.push_back(list({list({text(kGroups[g][n])}), text("offset"), list({whole(20), whole(6 + 16 * n)}),
                                  text("font"), text("main_green")}));
        }
        groups.push_back(list(lines));
    }
    pictures.push_back({"credits_cancel", button_picture(120, 30, 200, 60, 60, "CANCEL")});
    pictures.push_back({"credits_lines", button_picture(120, 2, 90, 90, 90)});
    const Item buttons = list({text("CANCEL"),
                               list({text("POSITION"), list({whole(20), whole(430)}), text("BITMAP"),
                                     list({text("credits_cancel")})}),
                               text("CREDITS_SCREEN"),
                               list({text("POSITION"), list({whole(170), whole(60)}), text("RECT"),
                                     list({list({whole(0), whole(0)}), list({whole(300), whole(360)})}),
                                     text("SCROLL_RATE"), decimal(3.0f), text("SCROLLING_TEXT"), list(groups)})});
    const Item primitives =
        list({text("CREDIT_TEXT"),
              list({text("TEXT"), text("IDS_CREDITS_TITLE"), text("font"), text("main_red"), text("POSITION"),
                    list({whole(20), whole(20)})}),
              text("CREDIT_LINES"),
              list({text("BITMAP"), text("credits_lines"), text("POSITION"), list({whole(20), whole(44)})})});
    if (game.options.texts) game.named_text("IDS_CREDITS_TITLE", 9103, "Credits");
    game.entry("qbd/reader.qbd", "dlgCredits.qrd",
               encode(dialog_file({text("CREDITSDIALOG"),
                            list({text("BUTTONS"), buttons, text("PRIMITIVES"), primitives})})));
}

}  // namespace

void write_menu(GameBuild& game) {
    using namespace kv3test::qrd;
    // The seven buttons right of the screen's centre, each its own colour.
    static constexpr const char* kNames[7] = {"INSTANTACTION", "NEWCAMPAIGN", "MULTIPLAYER", "TRAINING",
                                              "OPTIONS",       "CREDITS",     "QUIT"};
    static constexpr int kColours[7][3] = {{40, 220, 60},  {40, 90, 230},  {230, 50, 40},  {230, 220, 40},
                                           {40, 220, 230}, {240, 130, 20}, {150, 150, 150}};
    static constexpr const char* kWords[7] = {"INSTANT ACTION", "NEW CAMPAIGN", "MULTIPLAYER", "TRAINING",
                                              "OPTIONS",        "CREDITS",      "QUIT"};
    std::vector<Item> buttons;
    std::vector<LibraryTexture> pictures;
    DialogItems items(pictures);
    add_shared_pictures(items);
    write_own_dialogs(game, pictures);
    write_menu_texts(game);
    for (int i = 0; i < 7; ++i) {
        const std::string picture = "mm_" + std::to_string(i);
        // NEW CAMPAIGN stands apart at the top left, where a briefing start's
        // first scripted click (70, 60) lands, as on the old game's menu.
        const bool campaign = i == 1;
        buttons.push_back(text(kNames[i]));
        buttons.push_back(list({text("POSITION"), list({whole(campaign ? 20 : 420), whole(campaign ? 50 : 50 + 50 * i)}),
                                text("BITMAP"), list({text(picture)})}));
        pictures.push_back(
            {picture, button_picture(200, 36, kColours[i][0], kColours[i][1], kColours[i][2], kWords[i])});
    }
    // The menu's scrolling background, and the place of the game's name
    // strip, which runs across the screen: without a picture here, so that
    // the menu's picture does not depend on how long it was shown.
    std::vector<Item> menu_primitives = items.image("BACKGROUND", "syn_back", 0, 0);
    menu_primitives.push_back(text("KORV3TEXT"));
    menu_primitives.push_back(list({text("POSITION"), list({whole(20), whole(455)})}));
    write_credits(game, pictures);
    // The pilot screen (the reader's fixes add the MODS screen's layout after
    // its section): its list of pilots, where a briefing start's second
    // click (150, 135) picks the second row (the game's own pilot Ranna comes
    // first, the briefing's pilot after it), and ACCEPT under its third (470, 320).
    pictures.push_back({"pilot_accept", button_picture(200, 36, 60, 200, 120, "ACCEPT")});
    pictures.push_back({"pilot_cancel", button_picture(200, 36, 200, 60, 60, "CANCEL")});
    pictures.push_back({"pilot_list", button_picture(220, 160, 30, 40, 50)});
    const std::vector<Item> pilot_buttons = {
        text("ACCEPT"),    list({text("POSITION"), list({whole(420), whole(300)}), text("BITMAP"),
                                 list({text("pilot_accept")})}),
        text("CANCEL"),    list({text("POSITION"), list({whole(420), whole(350)}), text("BITMAP"),
                                 list({text("pilot_cancel")})}),
        text("PILOTLIST"), list({text("POSITION"), list({whole(120), whole(99)}), text("BITMAP"),
                                 list({text("pilot_list")}), text("NORMAL_FONT"), text("main_green"),
                                 text("SELECTED_FONT"), text("main_red"), text("SPACING"),
                                 list({whole(0), whole(18)}), text("OFFSET"), list({whole(10), whole(8)}),
                                 text("SIZE"), whole(8)})};
    std::vector<Item> pilot_more = pilot_buttons;
    // Its other controls: the new pilot's and the renamed pilot's name bars
    // above the list, the pilot's games below it, DELETE and RENAME over
    // ACCEPT, and the campaign's scenario lines at the foot.
    pictures.push_back({"pilot_bar", button_picture(220, 22, 40, 40, 60)});
    for (const char* bar : {"EDITBAR", "RENAMEBAR"}) {
        pilot_more.push_back(text(bar));
        // The name as it is typed: the bar's label, empty at first.
        pilot_more.push_back(list({text("POSITION"), list({whole(120), whole(70)}), text("BITMAP"),
                                   list({text("pilot_bar")}), text("FONT"), text("main_green"), text("LABEL"),
                                   list({DialogItems::label("", 8, 4, "main_green")})}));
    }
    append(pilot_more, items.rows("GAMELIST", 120, 290, 220, 4, "GAMES"));
    append(pilot_more, items.button("DELETE", 420, 200, 200, 36, {230, 50, 40}, "DELETE"));
    append(pilot_more, items.button("RENAME", 420, 250, 200, 36, {40, 90, 230}, "RENAME"));
    // The training rows at the foot, their names at 140 clear of the setup
    // hint: the lesson stepped by its arrows, then its long description and
    // its mark, which follow the lesson and have no arrows.
    append(pilot_more, items.toggle("SCENARIO_LIST", 230, 400, "SCENARIO", -90));
    append(pilot_more, items.toggle("SCENARIO_DESC", 230, 420, "ABOUT", -90, 5, {}, 0));
    append(pilot_more, items.toggle("SCENARIO_COMPLETE", 230, 440, "DONE", -90, 5, {}, 0));
    std::vector<Item> pilot_primitives;
    append(pilot_primitives, items.image("BACKGROUND", "syn_back", 0, 0));
    append(pilot_primitives, items.image("LINES", "syn_lines", 20, 40));
    append(pilot_primitives, items.image("LINES2", "syn_lines", 20, 395));
    // The briefing's six buttons (their places are the briefing file's, with
    // the mission): MECHLAB under the mech lab test's click (300, 435).
    static constexpr const char* kBriefingButtons[6] = {"ABORT", "LAUNCH", "MECHLAB", "REPLAY", "SALVAGE", "LOADING"};
    for (int i = 0; i < 6; ++i)
        pictures.push_back({std::string("brief_") + kBriefingButtons[i],
                            button_picture(110, 36, 70 + 30 * i, 160, 210 - 30 * i, kBriefingButtons[i])});
    pictures.push_back({"brief_rlist", button_picture(240, 160, 24, 30, 40)});
    pictures.push_back({"brief_rok", button_picture(100, 30, 40, 220, 60, "OK")});
    // The debriefing's rank pictures, one a rank.
    for (int rank = 0; rank <= 10; ++rank)
        pictures.push_back({"icon_rank" + std::to_string(rank) + "_green",
                            button_picture(100, 50, 150, 120, 40, "RANK " + std::to_string(rank))});
    write_lab(game, pictures);
    // The Instant Action screen: CANCEL and ACCEPT (the reader's fixes add
    // its MODS tab after CANCEL, at 420, 172, and the Instant Action mods
    // screen's section after the MODS screen's).
    pictures.push_back({"action_accept", button_picture(120, 36, 60, 200, 120, "ACCEPT")});
    // The mods screens' round ACCEPT (PLAY) and BACK buttons, so that they can be clicked.
    pictures.push_back({"action_cancel", button_picture(120, 36, 200, 60, 60, "CANCEL")});
    const std::vector<Item> action_buttons = {text("CANCEL"),
                                              list({text("POSITION"), list({whole(40), whole(420)}),
                                                    text("BITMAP"), list({text("action_cancel")})}),
                                              text("ACCEPT"),
                                              list({text("POSITION"), list({whole(480), whole(420)}),
                                                    text("BITMAP"), list({text("action_accept")})})};
    // Its lists: the world, the scenario and its description at the top
    // left (the description steps with the scenario and has no arrows), the
    // allies' five rows and the enemies' six with their loadouts under their
    // titles, and the enemy waves; each row steps by its OFFSET.
    std::vector<Item> action_more = action_buttons;
    append(action_more, items.toggle("DATABASE_LIST", 140, 60, "WORLD", -100));
    append(action_more, items.toggle("SCENARIO_LIST", 140, 90, "SCENARIO", -100));
    append(action_more, items.toggle("SCENARIO_DESC", 140, 120, "ABOUT", -100, 5, {}, 0));
    append(action_more, DialogItems::title("ALLY_TITLE", 40, 225, "ALLIES"));
    append(action_more, DialogItems::title("ENEMY_TITLE", 250, 225, "ENEMIES"));
    append(action_more, items.toggle("ALLY_LIST", 60, 250, "", 0, 0, {text("OFFSET"), DialogItems::at(0, 24)}));
    append(action_more, items.toggle("ENEMY_LIST", 270, 250, "", 0, 0, {text("OFFSET"), DialogItems::at(0, 24)}));
    append(action_more,
           items.toggle("ENEMY_CONFIG_LIST", 380, 250, "", 0, 0, {text("OFFSET"), DialogItems::at(0, 24)}));
    append(action_more, items.toggle("ENEMY_WAVE", 330, 400, "WAVES", -80));
    std::vector<Item> action_primitives;
    append(action_primitives, items.image("BACKGROUND", "syn_back", 0, 0));
    append(action_primitives, items.image("LINES", "syn_lines", 20, 40));
    append(action_primitives, items.image("LINES1", "syn_lines", 20, 215));
    append(action_primitives, items.image("LINES2", "syn_lines", 20, 395));
    append(action_primitives, items.image("LINES3", "syn_lines", 20, 470));
    // The multiplayer screens: the connect screen, the lobby and the team
    // screen, each control with a picture of its own so that a scripted click
    // can hit it (the reader's fixes add the connect screen's MODS tab after
    // its CANCEL_BUTTON).
    const auto at = [](int x, int y) { return list({whole(x), whole(y)}); };
    pictures.push_back({"mp_button", button_picture(120, 30, 60, 120, 200)});
    pictures.push_back({"mp_box", button_picture(20, 20, 90, 90, 90)});
    pictures.push_back({"mp_box_on", button_picture(20, 20, 60, 220, 60)});
    pictures.push_back({"mp_list", button_picture(260, 150, 30, 40, 50)});
    pictures.push_back({"mp_scores", button_picture(220, 84, 30, 40, 50)});
    pictures.push_back({"mp_bar", button_picture(160, 18, 40, 40, 60)});
    pictures.push_back({"mp_chat", button_picture(92, 180, 30, 40, 50)});
    pictures.push_back({"mp_lines", button_picture(600, 2, 90, 90, 90)});
    pictures.push_back({"syn_skin", button_picture(64, 64, 120, 120, 60, "SKIN")});
    // The team screen's skin previews, "popup_box" and the skin's number (0: none).
    for (int skin = 0; skin <= 8; ++skin)
        pictures.push_back({"popup_box" + std::to_string(skin),
                            button_picture(64, 64, 40 + 25 * skin, 200 - 20 * skin, 90, std::to_string(skin))});
    // A control's words: its key without the kind at its end, in words; the
    // lobby's two kick buttons say whose player they kick: KICK_PLAYER the
    // member chosen in the teams' list, KICK_PLAYER2 the player chosen in the
    // players' list (its key's "2" is no word of the screen's).
    const auto words_of = [](std::string key) {
        if (key == "KICK_PLAYER_BUTTON") return std::string("KICK MEMBER");
        if (key == "KICK_PLAYER2_BUTTON") return std::string("KICK PLAYER");
        for (const char* kind : {"_BUTTON", "_CHECKBOX", "_LIST"}) {
            const std::size_t at_kind = key.rfind(kind);
            if (at_kind != std::string::npos && at_kind + std::string(kind).size() == key.size()) key.erase(at_kind);
        }
        for (char& c : key)
            if (c == '_') c = ' ';
        return key;
    };
    // Disabled (START until every player is ready, LOCK OPTIONS once locked,
    // JOIN without a listed game, the team buttons without a team) a button
    // shows a grey picture with its words in dark grey, instead of none: it
    // reads as the button it is, and as one that cannot be pressed now.
    pictures.push_back({"mp_button_lit", button_picture(120, 30, 90, 160, 230)});
    pictures.push_back({"mp_button_off", button_picture(120, 30, 60, 60, 70)});
    const auto disabled_look = [&](const std::string& key) {
        return std::vector<Item>{text("DISABLE"),
                                 list({text("BITMAP"), text("mp_button_off"), text("LABEL"),
                                       list({DialogItems::label(words_of(key), 6, 8, "ia_dark_grey")})})};
    };
    const auto mp_button = [&](const char* key, int x, int y) {
        std::vector<Item> entry = {text("POSITION"), at(x, y), text("BITMAP"), list({text("mp_button")}), text("LABEL"),
                                   list({DialogItems::label(words_of(key), 6, 8, "main_green")})};
        for (Item& i : disabled_look(key)) entry.push_back(std::move(i));
        return std::vector<Item>{text(key), list(entry)};
    };
    // The lobby's help buttons blink between their picture and their pressed
    // one while the pointer rests on them: without a pressed picture they
    // showed none every other blink, and took a click on their words alone.
    const auto mp_help_button = [&](const char* key, int x, int y) {
        std::vector<Item> entry = {text("POSITION"), at(x, y), text("BITMAP"), list({text("mp_button")}),
                                   text("ACTIVATE"), list({text("BITMAP"), text("mp_button_lit")}), text("LABEL"),
                                   list({DialogItems::label(words_of(key), 6, 8, "main_green")})};
        for (Item& i : disabled_look(key)) entry.push_back(std::move(i));
        return std::vector<Item>{text(key), list(entry)};
    };
    // The connect screen's two help lines: boxes as wide as the column left of
    // the address bar (x 180) allows, their words fitted to them.
    pictures.push_back({"mp_info", button_picture(150, 30, 40, 70, 110)});
    const auto mp_info = [&](const char* key, int x, int y) {
        return std::vector<Item>{text(key), list({text("POSITION"), at(x, y), text("BITMAP"), list({text("mp_info")}),
                                                  text("LABEL"), list({DialogItems::label("", 6, 8, "main_green")})})};
    };
    // A lobby setting: the button with its two arrows at its sides, which step its list.
    const auto mp_cycle = [&](const char* key, int x, int y) {
        const auto arrow = [&](int ax, const char* picture) {
            return list({text("POSITION"), at(ax, y + 9), text("BITMAP"), list({text(picture)}),
                         text("ROLLOVER"),
                         list({text("BITMAP"), list({text(std::string(picture) + "_r")})})});
        };
        // Its own rollover look said before the arrows' (else it shows the
        // left arrow's at its place).
        return std::vector<Item>{
            text(key),
            list({text("POSITION"), at(x, y), text("BITMAP"), list({text("mp_button")}), text("ROLLOVER"),
                  list({text("BITMAP"), list({text("mp_button")})}), text("LABEL"),
                  list({DialogItems::label(words_of(key), 6, 8, "main_green")}), text("TOGGLE_LEFT"),
                  arrow(x - 14, "arrowleft"), text("TOGGLE_RIGHT"), arrow(x + 122, "arrowright")})};
    };
    // A box's name right of it, or above or below it where boxes stand in a
    // row; the multiplayer screens' boxes end their names at the offset.
    const auto mp_box = [&](const char* key, int x, int y, int label_x = 24, int label_y = 3) {
        return std::vector<Item>{text(key), list({text("POSITION"), at(x, y), text("BITMAP"), list({text("mp_box")}),
                                                  text("CHECKED"), list({text("BITMAP"), text("mp_box_on")}),
                                                  text("LABEL"),
                                                  list({DialogItems::label(words_of(key), label_x, label_y,
                                                                           "ia_small_green")})})};
    };
    // A list titled over it (the lobby's two lists in one place show one title).
    const auto mp_list = [&](const char* key, int x, int y, int rows, bool titled = true,
                             const char* picture = "mp_list") {
        std::vector<Item> entry = {text("POSITION"), at(x, y),          text("BITMAP"),        list({text(picture)}),
                                   text("NORMAL_FONT"), text("main_green"), text("SELECTED_FONT"), text("main_red"),
                                   text("SPACING"),  at(0, 18),         text("OFFSET"),        at(6, 6),
                                   text("SIZE"),     whole(rows)};
        if (titled) {
            entry.push_back(text("LABEL"));
            entry.push_back(list({DialogItems::label(words_of(key), 0, -16, "main_red")}));
        }
        return std::vector<Item>{text(key), list(entry)};
    };
    // An edit bar shows its text in its first label: without one a typed
    // name or address stayed unseen.
    const auto mp_bar = [&](const char* key, int x, int y) {
        return std::vector<Item>{text(key), list({text("POSITION"), at(x, y), text("BITMAP"), list({text("mp_bar")}),
                                                  text("FONT"), text("main_green"), text("LABEL"),
                                                  list({DialogItems::label("", 6, 1, "main_green")})})};
    };
    const auto join = [](std::vector<std::vector<Item>> parts) {
        std::vector<Item> all;
        for (auto& part : parts) all.insert(all.end(), part.begin(), part.end());
        return all;
    };
    const Item mp_lines = list({text("LINES1"), list({text("BITMAP"), text("mp_lines"), text("POSITION"), at(20, 40)}),
                                text("LINES2"), list({text("BITMAP"), text("mp_lines"), text("POSITION"), at(20, 410)})});
    // The connect screen: the session list's first row under (250, 72),
    // FIND under (480, 85), JOIN under (480, 135), HOST under (480, 185),
    // the buttons right of the list.
    const std::vector<Item> connect_buttons = join(
        {mp_button("CANCEL_BUTTON", 20, 430), mp_list("SESSION_LIST", 180, 60, 8), mp_button("FIND_GAME_BUTTON", 450, 70),
         mp_button("JOIN_BUTTON", 450, 120), mp_button("HOST_BUTTON", 450, 170), mp_button("ANSWER_BUTTON", 450, 220),
         mp_button("DIAL_BUTTON", 450, 260), mp_box("CONNECT_CHECKBOX", 20, 60), mp_box("TEAM_CHECKBOX", 20, 100, 58),
         mp_box("CALL_BUTTON", 20, 140), mp_button("CONNECTION_LIST", 20, 180), mp_bar("PLAYER_NAME", 180, 230),
         mp_button("MAX_PLAYERS_LIST", 20, 220), mp_bar("NEW_SESSION_NAME", 180, 260),
         mp_bar("CONNECT_INFO_EDIT", 180, 290), mp_info("INFO_TEXT1", 20, 300), mp_info("INFO_TEXT2", 20, 340)});
    // The lobby: LOCK under (480, 385), READY under (490, 340), START under
    // (540, 445), CANCEL under (80, 445); the kill limit's arrows under
    // (412, 95) (back: 1 kill) and (548, 95), the time limit's at y 135.
    const std::vector<Item> lobby_buttons = join(
        {mp_help_button("CANCEL_BUTTON", 20, 430), mp_help_button("START_BUTTON", 480, 430),
         mp_help_button("MECHLAB_BUTTON", 250, 430), mp_help_button("LOCK_OPTIONS_BUTTON", 420, 370), mp_button("DATABASE_LIST", 420, 40),
         mp_cycle("KILLS_LIST", 420, 80), mp_cycle("TIME_LIST", 420, 120), mp_cycle("WEIGHT_LIST", 420, 160),
         mp_box("REGEN_CHECKBOX", 420, 206, -4, -14), mp_box("MOBILE_CHECKBOX", 450, 206, -6, 22),
         mp_box("STOCK_CHECKBOX", 480, 206, -4, -14), mp_box("AMMO_CHECKBOX", 510, 206, -4, 22),
         mp_box("SELECT_CHECKBOX", 540, 206, -4, -14), mp_box("READY_CHECKBOX", 480, 330, -4),
         mp_button("JOIN_TEAM_BUTTON", 20, 250), mp_button("REMOVE_TEAM_BUTTON", 150, 250),
         mp_button("KICK_PLAYER_BUTTON", 280, 250), mp_button("NEW_TEAM_BUTTON", 20, 290),
         mp_button("PICK_SKIN_BUTTON", 150, 290), mp_button("KICK_PLAYER2_BUTTON", 280, 290),
         mp_list("TP_LIST", 20, 60, 8, false), mp_list("PLAYERS_LIST", 20, 60, 8), mp_list("SCORES_LIST", 190, 340, 4, true, "mp_scores"),
         mp_button("PLAYER_NAME", 20, 10), mp_button("SESSION_NAME", 200, 10), mp_bar("CHAT_ENTER_EDIT", 20, 400),
         mp_box("CHAT_TEAM_CHECKBOX", 190, 400),
         // The chat log between the players' list and the settings: 14
         // small rows, its scroll arrows at its right edge.
         {text("CHAT_REC_LIST"),
          list({text("POSITION"), at(284, 60), text("BITMAP"), list({text("mp_chat")}), text("NORMAL_FONT"),
                text("ia_small_green"), text("SELECTED_FONT"), text("ia_small_green"), text("SPACING"), at(0, 12),
                text("OFFSET"), at(4, 4), text("SIZE"), whole(14), text("LABEL"),
                list({DialogItems::label("CHAT", 0, -16, "main_red")})})},
         {text("CHAT_UP"), list({text("POSITION"), at(364, 62), text("BITMAP"), list({text("arrowupmp_normal")})})},
         {text("CHAT_DOWN"),
          list({text("POSITION"), at(364, 224), text("BITMAP"), list({text("arrowdnmp_normal")})})}});
    // The screens' backgrounds before their lines.
    const auto with_background = [&items](const Item& lines) {
        std::vector<Item> all = items.image("BACKGROUND", "syn_back", 0, 0);
        all.insert(all.end(), lines.items.begin(), lines.items.end());
        return list(all);
    };
    const Item lobby_lines = list({text("LINES1"), list({text("BITMAP"), text("mp_lines"), text("POSITION"), at(20, 40)})});
    // The team screen: its name bar, skin cycle, join box and buttons.
    const std::vector<Item> team_buttons =
        join({mp_button("CANCEL_BUTTON", 20, 430), mp_button("OK_BUTTON", 480, 430), mp_bar("NEW_TEAM_NAME_EDIT", 180, 60),
              mp_button("SKIN_LIST", 180, 100), mp_box("JOIN_TEAM_CHECKBOX", 20, 100)});
    if (game.options.texts) {
        // The multiplayer screens' texts, invented: the session rows, the hosted
        // session's name, the help lines, the buttons and the boxes.
        static constexpr std::pair<std::uint32_t, const char*> kMpTexts[] = {
            {666, "%s <%d/%d>"},
            {667, "%s's battle"},
            {673, "Search or host a game."},
            {674, "Or type an address."},
            {675, "Address"},
            {676, "Check the connection to begin."},
            {677, "No connection."},
            {678, "FIND"},
            {679, "DIAL"},
            {680, "Multiplayer"},
            {681, "A player of that name is in the game."},
            {682, "Name the game first."},
            {683, "STOP"},
            {483, "Lock"},
            {708, "Lock the rules for everyone?"},
            {4029, "Without a kill or time limit the game never ends. Lock?"},
            {4064, "They lack the chosen world: %s"},
            {705, "You cannot kick yourself."},
            {707, "You were removed from the game."},
            {4025, "%s<started"},
            {4026, "%s<locked"},
            {4061, "The host's game is older."},
            {4062, "The host's game is newer."}};
        for (const auto& [id, words] : kMpTexts) game.text(id, words);
    }
    game.entry(
        "qbd/reader.qbd", "dialog.qrd",
        encode(dialog_file({text("MAINMENU"), list({text("PRIMITIVES"), list(menu_primitives), text("BUTTONS"), list(buttons)}),
                     text("MULTIPLAYER_DIALOG"),
                     list({text("PRIMITIVES"), with_background(mp_lines), text("BUTTONS"), list(connect_buttons)}),
                     text("MULTIPLAYER_HOST_DIALOG"),
                     list({text("PRIMITIVES"), with_background(lobby_lines), text("BUTTONS"), list(lobby_buttons)}),
                     text("MULTIPLAYER_NEW_TEAM_DIALOG"),
                     list({text("PRIMITIVES"), list(items.image("SKIN_TEXTURES", "syn_skin", 330, 100)), text("BUTTONS"),
                           list(team_buttons)}),
                     text("PILOTDIALOG"),
                     list({text("IMAGE_PATH"), list({text("..\\data\\common\\images\\dialogs\\pilotreg")}),
                           text("PRIMITIVES"), list(pilot_primitives), text("BUTTONS"), list(pilot_more)}),
                     text("ACTIONDIALOG"),
                     list({text("IMAGE_PATH"), list({text("..\\data\\common\\images\\dialogs\\pilotreg")}),
                           text("PRIMITIVES"), list(action_primitives), text("BUTTONS"), list(action_more)})})));
    write_options_dialogs(game, pictures);
    std::vector<Item> fonts;
    for (const SyntheticFont& f : synthetic_fonts()) {
        fonts.push_back(text(f.name));
        std::vector<Item> font = {text("face"),  text("Arial"), text("height"), whole(f.height), text("color"),
                                  list({whole(f.red), whole(f.green), whole(f.blue)})};
        if (f.right) {
            font.push_back(text("align"));
            font.push_back(text("right"));
        }
        fonts.push_back(list(font));
    }
    game.entry("qbd/reader.qbd", "fonts.qrd", encode(list({text("WINDOWS_FONTS"), list(fonts)})));
    write_hud(game, pictures);
    write_map_pictures(game, pictures);
    add_lit_copies(pictures);
    game.tree.file("qbd/rimage.qbd", build_texture_library(pictures));
}

void finish_game(GameBuild& game) {
    // Each archive as build_qbd lays it out (the entries back to back, then
    // their records and the footer), written piece by piece: the large game's
    // reader data is not copied into one string first.
    for (const auto& [archive, entries] : game.archives) {
        std::vector<std::string_view> pieces;
        std::string index;
        std::uint32_t offset = 0;
        for (const auto& [name, bytes] : entries) {
            pieces.push_back(bytes);
            put_qbd_record(index, static_cast<std::int32_t>(offset), static_cast<std::uint32_t>(bytes.size()),
                           name);
            offset += static_cast<std::uint32_t>(bytes.size());
        }
        put_qbd_footer(index, 1, static_cast<std::int32_t>(entries.size()));
        pieces.push_back(index);
        game.tree.file(archive, pieces);
    }
    if (!game.texts.empty()) game.tree.file("Korv3Msg.dll", message_library(game.texts, game.names));
}

std::string message_library(const std::map<std::uint32_t, std::string>& texts,
                            const std::map<std::string, std::uint32_t>& names) {
    PeDll dll;
    std::vector<PeMessage> messages;
    for (const auto& [id, value] : texts) messages.push_back({id, value});
    dll.languages = {messages};
    for (const auto& [name, id] : names) dll.keys.push_back({name, static_cast<std::int32_t>(id)});
    return build_message_dll(dll).bytes;
}

}  // namespace kv3test::synthetic

namespace kv3test {

const std::vector<SyntheticFont>& synthetic_fonts() {
    // The version line's font, a face the system has or a stand-in for it.
    // The MODS screen's fonts beside it, so that its lists and lines show.
    // The HUD's and the in-game editor's menu face (mech_string). The mech
    // lab's: the chassis rows' tonnages and the names under the mech icons.
    // The debriefing's scores (the names left, the numbers right-aligned) and
    // the Instant Action and briefing screens' others. The damage diagrams'
    // group labels (hud_htal). The HUD message panel's lines and its bright
    // lines (hud_messages, hud_messages_bright). The HUD objectives list's
    // title, met and open lines and its network scores (rtobjective_*, rt_mp_scores).
    // The HUD weapons list's names and ammunition, ready, firing, recharging
    // and destroyed (wepstring_*), small enough for its lines 10 apart.
    static const std::vector<SyntheticFont> fonts = {
        {"debug_font", -12, 255, 255, 0},        {"main_red", -12, 220, 40, 40},
        {"main_green", -12, 60, 230, 60},        {"main_darkgreen", -12, 30, 130, 30},
        {"ia_dark_grey", -11, 150, 150, 150},    {"main_red_small", -10, 220, 40, 40},
        {"ia_small_green", -10, 60, 230, 60},    {"ia_small_grey", -10, 120, 120, 120},
        {"lab_large_greenR", -12, 60, 230, 60, true}, {"lab_large_redR", -12, 230, 60, 60, true},
        {"lab_small_white", -10, 240, 240, 240}, {"mech_string", -12, 230, 230, 230},
        {"lab_small_green", -10, 60, 230, 60},   {"lab_small_red", -10, 230, 60, 60},
        {"lab_large_white", -12, 240, 240, 240}, {"ia_small_red", -10, 220, 40, 40},
        {"brief_grey", -11, 150, 150, 150},      {"lab_small_greenR", -10, 60, 230, 60, true},
        {"lab_small_redR", -10, 230, 60, 60, true}, {"lab_small_whiteR", -10, 240, 240, 240, true},
        {"lab_large_whiteR", -12, 240, 240, 240, true}, {"hud_htal", -9, 200, 200, 120},
        {"hud_messages", -11, 150, 240, 150},    {"hud_messages_bright", -11, 250, 250, 170},
        {"rtobjective_title", -12, 240, 240, 200}, {"rtobjective_complete", -11, 60, 230, 60},
        {"rtobjective_incomplete", -11, 230, 200, 60}, {"rt_mp_scores", -11, 230, 230, 230},
        {"wepstring_red", -8, 230, 60, 60},     {"wepstring_green", -8, 60, 230, 60},
        {"wepstring_yellow", -8, 230, 210, 60}, {"wepstring_grey", -8, 140, 140, 140}};
    return fonts;
}

const SyntheticFont* synthetic_font(std::string_view name) {
    for (const SyntheticFont& f : synthetic_fonts())
        if (name == f.name) return &f;
    return nullptr;
}

}  // namespace kv3test
