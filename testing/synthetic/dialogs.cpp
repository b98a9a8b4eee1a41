// The synthetic game's dialog pieces and the dialogs of their own files: the
// message box (dlgMessage.qrd), the pause menu (dlgPause.qrd), the salvage
// screen (dlgSalvage.qrd) and the debriefing (dlgWin.qrd); and the option
// screens' settings and the graphics and sound section, which start_files.cpp
// puts into dlgOptions.qrd. Invented layouts on the 640 x 480 screen.

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "testing/synthetic/dialog_items.h"

namespace kv3test::synthetic {

using namespace kv3test::qrd;

Item DialogItems::label(std::string_view words, int x, int y, std::string_view font) {
    return list({text(words), whole(x), whole(y), text("font"), list({text(font)})});
}

void DialogItems::picture(const std::string& name, int width, int height, Colour c, std::string_view words) {
    for (const LibraryTexture& p : pictures_)
        if (p.name == name) return;
    pictures_.push_back({name, button_picture(width, height, c.r, c.g, c.b, words)});
}

void DialogItems::round(const std::string& name, int width, int height, int cx, int cy, int r, Colour c) {
    for (const LibraryTexture& p : pictures_)
        if (p.name == name) return;
    pictures_.push_back({name, round_picture(width, height, cx, cy, r, c.r, c.g, c.b)});
}

void DialogItems::pointer(const std::string& name) {
    for (const LibraryTexture& p : pictures_)
        if (p.name == name) return;
    pictures_.push_back({name, menu_pointer_picture()});
}

void DialogItems::backdrop(const std::string& name, int width, int height, Colour c) {
    for (const LibraryTexture& p : pictures_)
        if (p.name == name) return;
    pictures_.push_back({name, plain_picture(width, height, c.r, c.g, c.b)});
}

std::vector<Item> DialogItems::button(const std::string& key, int x, int y, int width, int height, Colour c,
                                      std::string_view words) {
    const std::string name = next_picture(width, height, c, words);
    return {text(key), list({text("POSITION"), at(x, y), text("BITMAP"), list({text(name)})})};
}

std::string DialogItems::next_picture(int width, int height, Colour c, std::string_view words) {
    // Picture names stay short: the library keeps a few characters of each.
    // (Built by appending: GCC 12 warns falsely (-Wrestrict) on "s" + a string.)
    std::string name = "s";
    name += std::to_string(pictures_.size());
    picture(name, width, height, c, words);
    return name;
}

std::vector<Item> DialogItems::pressed(const std::string& name, int width, int height, Colour c,
                                     std::string_view words) {
    const auto lighter = [](int v) { return v + (255 - v) / 2; };
    std::string lit = name;
    lit += "l";
    picture(lit, width, height, {lighter(c.r), lighter(c.g), lighter(c.b)}, words);
    return {text("ACTIVATE"), list({text("BITMAP"), text(lit)})};
}

std::vector<Item> DialogItems::help_button(const std::string& key, int x, int y, int width, int height, Colour c,
                                           std::string_view words) {
    const std::string name = next_picture(width, height, c, words);
    std::vector<Item> look = {text("POSITION"), at(x, y), text("BITMAP"), list({text(name)})};
    append(look, pressed(name, width, height, c, words));
    return {text(key), list(std::move(look))};
}

std::vector<Item> DialogItems::labelled(const std::string& key, int x, int y, const std::string& picture_name,
                                        std::string_view words, int label_x, int label_y,
                                        std::string_view font) {
    return {text(key), list({text("POSITION"), at(x, y), text("BITMAP"), list({text(picture_name)}),
                             text("LABEL"), list({label(words, label_x, label_y, font)})})};
}

namespace {

Item arrow(int x, int y, const char* picture) {
    return list({text("POSITION"), DialogItems::at(x, y), text("BITMAP"), list({text(picture)}),
                 text("ROLLOVER"), list({text("BITMAP"), list({text(std::string(picture) + "_r")})})});
}

}  // namespace

std::vector<Item> DialogItems::toggle(const std::string& key, int x, int y, std::string_view name, int name_x,
                                      int name_y, const std::vector<Item>& extra, int span) {
    std::vector<Item> entry = {
        text("POSITION"), at(x, y), text("LABEL"),
        list({label("", 11, 5, "ia_small_green"), label(name, name_x, name_y, "ia_dark_grey")}),
        // No looks of its own, said before the arrows' (else it shows the left arrow's at its place).
        text("BITMAP"), list({}), text("ROLLOVER"), list({}), text("DISABLE"), list({})};
    if (span > 0) {
        // The cycle places its arrows where they are on the screen.
        entry.insert(entry.end(), {text("TOGGLE_LEFT"), arrow(x - 2, y + 4, "arrowleft"), text("TOGGLE_RIGHT"),
                                   arrow(x - 2 + span, y + 4, "arrowright")});
    }
    entry.insert(entry.end(), extra.begin(), extra.end());
    return {text(key), list(entry)};
}

std::vector<Item> DialogItems::slider(const std::string& key, int x, int y, std::string_view name) {
    return {text(key), list({text("POSITION"), at(x, y), text("BITMAP"), list({text("sliderunfilled")}),
                             text("FILLBITMAP"), list({text("sliderfilled")}), text("LABEL"),
                             list({label(name, -185, 1, "ia_dark_grey")})})};
}

std::vector<Item> DialogItems::rows(const std::string& key, int x, int y, int width, int count,
                                    std::string_view title, bool arrows) {
    std::string name = "r";
    name += std::to_string(width);
    name += "x";
    name += std::to_string(count);
    const int height = 18 * count + 12;
    picture(name, width, height, {24, 30, 40});
    std::vector<Item> entry = {text("POSITION"),    at(x, y),           text("BITMAP"),      list({text(name)}),
                               text("NORMAL_FONT"), text("main_green"), text("STATIC_FONT"), text("ia_dark_grey"),
                               text("SELECTED_FONT"), text("main_red"), text("SPACING"),     at(0, 18),
                               text("OFFSET"),      at(6, 6),           text("SIZE"),        whole(count),
                               text("LABEL"),       list({label(title, 0, -18, "main_red")})};
    // The scroll arrows just right of the rows' picture, at its top and bottom.
    // The list's own rollover and disabled looks are named empty first, as
    // the reader's added lists name them, so that the arrows' are not read
    // as the list's.
    if (arrows) {
        entry.insert(entry.end(), {text("ROLLOVER"), list({}), text("DISABLE"), list({})});
        const auto arrow = [&](const char* arrow_key, int at_y, const std::string& stem) {
            entry.push_back(text(arrow_key));
            entry.push_back(list({text("POSITION"), at(width + 4, at_y), text("BITMAP"), list({text(stem + "normal")}),
                                  text("ROLLOVER"), list({text("BITMAP"), list({text(stem + "rollover")})}),
                                  text("DISABLE"), list({text("BITMAP"), list({text(stem + "d")})})}));
        };
        arrow("UP", 0, "arrowupmp_");
        arrow("DOWN", height - 12, "arrowdnmp_");
    }
    return {text(key), list(std::move(entry))};
}

std::vector<Item> DialogItems::title(const std::string& key, int x, int y, std::string_view shown) {
    return {text(key),
            list({text("POSITION"), at(x, y), text("LABEL"), list({label(shown, 0, 0, "main_red")})})};
}

std::vector<Item> DialogItems::image(const std::string& key, const std::string& picture_name, int x, int y) {
    return {text(key), list({text("POSITION"), at(x, y), text("BITMAP"), text(picture_name)})};
}

std::vector<Item> DialogItems::words(const std::string& key, int x, int y, std::string_view shown,
                                     std::string_view font) {
    return {text(key),
            list({text("POSITION"), at(x, y), text("TEXT"), text(shown), text("FONT"), text(font)})};
}

void add_shared_pictures(DialogItems& items) {
    // The round buttons and their labels' lines. The small one's disc lies
    // left of its label (at 47, 35) and below the two text lines a screen may
    // put at its top left (the MODS screen's help), as the buttons the reader
    // adds have them.
    items.round("circlebtn_small", 48, 58, 24, 40, 16, {220, 180, 40});
    items.picture("circlebtn_tiny", 20, 20, {220, 180, 40});
    items.picture("main_line5", 120, 2, {90, 90, 90});
    // The setting arrows, each with its lit picture.
    items.picture("arrowleft", 12, 12, {200, 200, 200}, "<");
    items.picture("arrowleft_r", 12, 12, {250, 250, 120}, "<");
    items.picture("arrowright", 12, 12, {200, 200, 200}, ">");
    items.picture("arrowright_r", 12, 12, {250, 250, 120}, ">");
    for (const char* stem : {"arrowupmp_", "arrowdnmp_"}) {
        const std::string s = stem;
        const char* mark = s == "arrowupmp_" ? "+" : "-";
        items.picture(s + "normal", 12, 12, {200, 200, 200}, mark);
        items.picture(s + "rollover", 12, 12, {250, 250, 120}, mark);
        items.picture(s + "d", 12, 12, {80, 80, 80}, mark);
    }
    items.picture("sliderunfilled", 150, 12, {60, 60, 80});
    items.picture("sliderfilled", 150, 12, {60, 200, 90});
    items.picture("textbox70", 70, 20, {30, 30, 40});
    items.picture("pilot_tab", 76, 17, {120, 60, 40});
    items.picture("pilot_tab_h", 76, 17, {200, 110, 60});
    // Lines and backgrounds: a dark screen and a few grey strokes.
    items.picture("pilot_lines", 190, 2, {90, 90, 90});
    items.picture("credit_lines", 120, 2, {90, 90, 90});
    items.picture("pilot_bg_lines", 600, 2, {70, 70, 70});
    items.backdrop("common_background", 640, 480, {10, 12, 20});
    items.backdrop("pilot_background", 640, 480, {10, 12, 20});
    items.backdrop("syn_back", 640, 480, {10, 12, 20});
    items.picture("syn_lines", 600, 2, {90, 90, 90});
    items.pointer("cursor_circle_orange");
}

void add_lit_copies(std::vector<LibraryTexture>& pictures) {
    // The backdrops (640 wide) and the long rules (600) light nothing.
    constexpr int kNarrowerThan = 600;
    const std::size_t count = pictures.size();
    for (std::size_t i = 0; i < count; ++i) {
        const std::string& image = pictures[i].image;
        if (image.size() < 16) continue;
        const int width = static_cast<unsigned char>(image[4]) | (static_cast<unsigned char>(image[5]) << 8);
        if (width >= kNarrowerThan) continue;
        std::string name = pictures[i].name;
        name += kLitSuffix;
        const bool made = std::any_of(pictures.begin(), pictures.end(),
                                      [&](const LibraryTexture& p) { return p.name == name; });
        if (!made) pictures.push_back({name, lit_picture(pictures[i].image)});
    }
}

namespace {

// Whether the key is anywhere in the item's lists.
bool holds_key(const Item& item, std::string_view key) {
    if (item.kind == Item::Kind::kText) return item.bytes == key;
    if (item.kind != Item::Kind::kList) return false;
    return std::any_of(item.items.begin(), item.items.end(), [&](const Item& i) { return holds_key(i, key); });
}

// The picture a button entry shows of its own: its top-level BITMAP's name.
std::string own_picture(const Item& entry) {
    for (std::size_t k = 0; k + 1 < entry.items.size(); k += 2) {
        const Item& key = entry.items[k];
        if (key.kind != Item::Kind::kText || key.bytes != "BITMAP") continue;
        const Item& value = entry.items[k + 1];
        if (value.kind == Item::Kind::kText) return value.bytes;
        if (value.kind == Item::Kind::kList && !value.items.empty() && value.items[0].kind == Item::Kind::kText)
            return value.items[0].bytes;
        return {};
    }
    return {};
}

// A plain button: a picture of its own and no look or control inside it
// that a rollover would change (a cycle's arrows, a list's rows, a check
// box, a slider, the controls a block holds).
void light_plain_buttons(Item& buttons) {
    for (std::size_t k = 1; k < buttons.items.size(); k += 2) {
        Item& entry = buttons.items[k];
        if (entry.kind != Item::Kind::kList) continue;
        const std::string picture = own_picture(entry);
        if (picture.empty()) continue;
        bool plain = true;
        for (const char* look : {"ROLLOVER", "CHECKED", "NORMAL_FONT", "FILLBITMAP", "TOGGLE_LEFT"})
            plain = plain && !holds_key(entry, look);
        for (const Item& i : entry.items)
            plain = plain && !(i.kind == Item::Kind::kList && holds_key(i, "POSITION"));
        if (!plain) continue;
        std::string lit = picture;
        lit += kLitSuffix;
        entry.items.push_back(text("ROLLOVER"));
        entry.items.push_back(list({text("BITMAP"), list({text(lit)})}));
    }
}

}  // namespace

Item dialog_file(std::vector<Item> sections) {
    for (std::size_t i = 1; i < sections.size(); i += 2) {
        Item& section = sections[i];
        if (section.kind != Item::Kind::kList) continue;
        for (std::size_t k = 0; k + 1 < section.items.size(); k += 2) {
            const Item& key = section.items[k];
            if (key.kind == Item::Kind::kText && key.bytes == "BUTTONS" &&
                section.items[k + 1].kind == Item::Kind::kList)
                light_plain_buttons(section.items[k + 1]);
        }
        bool named = false;
        bool dialog = false;
        for (std::size_t k = 0; k < section.items.size(); k += 2) {
            const Item& key = section.items[k];
            if (key.kind != Item::Kind::kText) continue;
            named = named || key.bytes == "CURSOR";
            dialog = dialog || key.bytes == "BUTTONS" || key.bytes == "PRIMITIVES";
        }
        if (named || !dialog) continue;
        section.items.push_back(text("CURSOR"));
        section.items.push_back(list({text("BITMAP"), list({text("cursor_circle_orange")}), text("CENTER"),
                                      list({whole(1)}), text("CAPTURE"), list({whole(1)})}));
    }
    return list(std::move(sections));
}

void add_game_option_settings(DialogItems& items, std::vector<Item>& buttons, std::vector<Item>& primitives) {
    append(primitives, items.image("BACKGROUND", "syn_back", 0, 0));
    append(primitives, items.image("LINES", "syn_lines", 20, 40));
    // The lower rule under ACCEPT and BACK and under the RUMBLE row the reader
    // adds at 415.
    append(primitives, items.image("LINES1", "syn_lines", 20, 450));
    // Right of the ways to the other pages, clear of the round UPGRADES button
    // the reader adds at (400, 160) and of the mouse rows it adds below.
    static constexpr std::pair<const char*, const char*> kSettings[] = {
        {"DIFFICULTY", "DIFFICULTY"},
        {"CAMERA", "CAMERA"},
        {"INVINCIBLE", "INVINCIBLE"},
        {"INFINITE_AMMO", "INFINITE AMMO"},
        {"HEAT_MGMT", "HEAT"},
        {"TORSO_AUTO_RTN", "TORSO RETURN"},
        {"THROTTLE_CONST", "THROTTLE HOLD"},
        {"KV2JJETS", "JUMP JETS"},
        {"CMD_INVERT_MOUSE_Y", "INVERT MOUSE"}};
    static constexpr int kRows[9] = {40, 62, 84, 106, 128, 200, 222, 244, 266};
    for (int i = 0; i < 9; ++i)
        append(buttons, items.toggle(kSettings[i].first, 470, kRows[i], kSettings[i].second));
}

void add_upgrade_settings(DialogItems& items, std::vector<Item>& buttons, std::vector<Item>& primitives) {
    append(primitives, items.image("BACKGROUND", "syn_back", 0, 0));
    append(primitives, items.image("LINES", "syn_lines", 20, 40));
    append(primitives, items.image("LINES1", "syn_lines", 20, 410));
    // The seven switches in one column, as the reader's own upgrades dialog has
    // them, clear of the note under them (64, 290); the list at their right.
    static constexpr std::pair<const char*, const char*> kSwitches[] = {
        {"WATER", "WATER MOVEMENT"},      {"MFB_REGROUP", "MFB REGROUP"}, {"IMPROVED_AI", "IMPROVED AI"},
        {"ARTEMIS", "ARTEMIS"},           {"SMALL_FIXES", "SMALL FIXES"}, {"WIDE_MENUS", "WIDE MENUS"},
        {"PRECISE_MOUSE", "PRECISE MOUSE"}};
    static constexpr int kRows[7] = {64, 94, 124, 154, 184, 214, 244};
    for (int i = 0; i < 7; ++i) {
        append(primitives, items.image("BOX" + std::to_string(i + 1), "textbox70", 229, kRows[i]));
        append(buttons, items.toggle(kSwitches[i].first, 232, kRows[i], kSwitches[i].second));
    }
    append(buttons, items.rows("SMALL_LIST", 336, 64, 284, 18, "SMALL FIXES", true));
}

Item gfx_audio_section(DialogItems& items) {
    std::vector<Item> primitives;
    append(primitives, items.image("BACKGROUND", "syn_back", 0, 0));
    append(primitives, items.image("LINES", "syn_lines", 20, 40));
    append(primitives, items.image("LINES1", "syn_lines", 20, 410));
    std::vector<Item> buttons;
    append(buttons, items.button("ACCEPT", 40, 420, 120, 30, {40, 220, 60}, "ACCEPT"));
    append(buttons, items.button("BACK", 200, 420, 120, 30, {230, 50, 40}, "BACK"));
    static constexpr std::pair<const char*, const char*> kSettings[] = {
        {"VIDEO_DEVICE", "VIDEO DEVICE"},   {"RESOLUTION", "RESOLUTION"},
        {"TEXTURES", "TEXTURES"},           {"SHADOWS", "SHADOWS"},
        {"SELF_SHADOWS", "SELF SHADOWS"},   {"LIGHTING", "LIGHTING"},
        {"OBJECT_DETAIL", "OBJECT DETAIL"}, {"SPECIAL_EFFECTS", "EFFECTS"},
        {"SOUND_QUALITY", "SOUND QUALITY"}};
    // The arrows stand 130 apart: the video device's values name the
    // renderer's driver ("SDL GPU (direct3d12)" needs some 105 of the 117
    // between them), which ran under the right arrow at the others' 84.
    for (int i = 0; i < 9; ++i)
        append(buttons, items.toggle(kSettings[i].first, 260, 60 + 28 * i, kSettings[i].second, -180, 5, {}, 130));
    append(buttons, items.slider("MUSICSLIDER", 260, 330, "MUSIC"));
    append(buttons, items.slider("SFXSLIDER", 260, 360, "EFFECTS VOLUME"));
    return list({text("PRIMITIVES"), list(primitives), text("BUTTONS"), list(buttons)});
}

void write_own_dialogs(GameBuild& game, std::vector<LibraryTexture>& pictures) {
    DialogItems items(pictures);
    // The message box: a panel with its title and message, and every button a
    // box of any style shows, the two of each style side by side under the
    // message. The message wraps in 500 x 200 above the buttons: room for the
    // longest text a box holds (511 characters), as a first start's notes need.
    items.picture("msg_panel", 540, 300, {24, 28, 44});
    std::vector<Item> box_buttons;
    static constexpr std::pair<const char*, const char*> kBoxButtons[] = {
        {"MB_OK", "OK"},       {"MB_CANCEL", "CANCEL"}, {"MB_YES", "YES"},       {"MB_NO", "NO"},
        {"MB_ABORT", "ABORT"}, {"MB_RETRY", "RETRY"},   {"MB_IGNORE", "IGNORE"}, {"MB_USERBTN", "MORE"}};
    for (int i = 0; i < 8; ++i)
        append(box_buttons,
               items.button(kBoxButtons[i].first, i % 2 == 0 ? 190 : 330, 365, 120, 30,
                            i % 2 == 0 ? Colour{40, 200, 80} : Colour{200, 60, 50}, kBoxButtons[i].second));
    std::vector<Item> box_texts;
    append(box_texts, DialogItems::words("TITLE", 70, 125, "", "main_red"));
    append(box_texts, {text("MESSAGE"),
                       list({text("POSITION"), DialogItems::at(70, 155), text("TEXT"), text(""),
                             text("FONT"), text("main_green"), text("WORDWRAP"), DialogItems::at(500, 200)})});
    game.entry(
        "qbd/reader.qbd", "dlgMessage.qrd",
        encode(
            dialog_file({text("MESSAGEBOX"),
                  list({text("BACKGROUND_IMAGES"), list({list({text("msg_panel"), whole(50), whole(110)})}),
                        text("PRIMITIVES"), list(box_texts), text("BUTTONS"), list(box_buttons)})})));

    // The pause menu: its title and a column of four buttons; the reader adds
    // the mission editor's switch after OPTIONS.
    std::vector<Item> pause_buttons;
    append(pause_buttons, items.button("RESUME", 220, 120, 200, 36, {40, 220, 60}, "RESUME"));
    append(pause_buttons, items.button("OPTIONS", 220, 170, 200, 36, {40, 220, 230}, "OPTIONS"));
    append(pause_buttons, items.button("REPLAY", 220, 220, 200, 36, {230, 220, 40}, "REPLAY"));
    append(pause_buttons, items.button("QUIT", 220, 270, 200, 36, {150, 150, 150}, "QUIT"));
    std::vector<Item> pause_texts;
    // The title runs across the screen: a picture of its words.
    items.picture("syn_paused", 120, 24, {120, 30, 30}, "PAUSED");
    append(pause_texts, items.image("PAUSETEXT", "syn_paused", 260, 64));
    game.entry("qbd/reader.qbd", "dlgPause.qrd",
               encode(dialog_file({text("PAUSEDIALOG"), list({text("PRIMITIVES"), list(pause_texts), text("BUTTONS"),
                                                       list(pause_buttons)})})));

    // The salvage screen: the mission's salvage on the left, the player's
    // store on the right, the title and ACCEPT; under the lists the cards
    // laid out from ICON_PILOT's place (60, 240): the lance's four in a row
    // at 170, the mechs held in two columns of three from 270.
    std::vector<Item> salvage_buttons;
    append(salvage_buttons,
           items.labelled("SALVAGE_TEXT", 20, 20, "syn_title", "S A L V A G E", 4, 4, "main_red"));
    items.picture("syn_title", 200, 24, {20, 24, 36});
    append(salvage_buttons, items.rows("MISSION_SALVAGE", 20, 80, 280, 4, "MISSION SALVAGE"));
    append(salvage_buttons, items.rows("PLAYER_SALVAGE", 340, 80, 280, 4, "YOUR STORE"));
    items.picture("syn_pilot", 56, 40, {40, 60, 90});
    // A card without a mech shows the chassis picture of no name in grey.
    items.picture("icon_(null)_grey", 44, 44, {70, 70, 70});
    append(salvage_buttons, {text("ICON_PILOT"),
                             list({text("POSITION"), DialogItems::at(60, 240), text("BITMAP"),
                                   list({text("syn_pilot")}), text("LABEL"),
                                   list({DialogItems::label("", 0, 42, "lab_small_white")})})});
    append(salvage_buttons, items.help_button("ICON_ACCEPT", 500, 420, 120, 36, {40, 220, 60}, "ACCEPT"));
    std::vector<Item> salvage_primitives;
    append(salvage_primitives, items.image("BACKGROUND", "syn_back", 0, 0));
    game.entry("qbd/reader.qbd", "dlgSalvage.qrd",
               encode(dialog_file({text("SALVAGEDIALOG"), list({text("PRIMITIVES"), list(salvage_primitives),
                                                         text("BUTTONS"), list(salvage_buttons)})})));

    // The debriefing: the lance's four cards down the left, the scores
    // between them and the salvage list on the right, the rank's picture and
    // the three ways on along the foot.
    std::vector<Item> win_buttons;
    append(win_buttons, items.help_button("ICON_CONTINUE", 500, 430, 120, 36, {40, 220, 60}, "CONTINUE"));
    append(win_buttons, items.help_button("ICON_REPLAY", 360, 430, 120, 36, {230, 220, 40}, "REPLAY"));
    append(win_buttons, items.help_button("ICON_ABORT", 20, 430, 120, 36, {230, 50, 40}, "ABORT"));
    // A card: the pilot's name (label 0) over its damage diagram, its three
    // numbers (labels 5 to 7) at the right; labels 1 to 4 stay empty. The
    // name stands a row above the total, over the white line the card draws
    // from x 100 to the total at its top + 6: on the total's row the line ran
    // through any name longer than six letters. The diagram's letters stand
    // under the chassis's icon (44 x 36).
    // The card's own picture is the chassis icon's size: the card shows the
    // chassis's icon in its place, over the card's backdrop (the screen as it
    // was when the dialog was read, black), so a larger picture left a black
    // frame round the icon.
    items.picture("syn_card", 44, 36, {40, 60, 90});
    for (int i = 0; i < 4; ++i) {
        std::vector<Item> card_labels = {DialogItems::label("", 50, -10, "lab_small_white")};
        for (int k = 1; k < 5; ++k) card_labels.push_back(DialogItems::label("", 6, 4, "lab_small_white"));
        card_labels.push_back(DialogItems::label("", 130, 4, "lab_small_white"));
        card_labels.push_back(DialogItems::label("", 130, 24, "lab_small_green"));
        card_labels.push_back(DialogItems::label("", 130, 44, "lab_small_red"));
        append(win_buttons,
               {text("ICON_PLAYER" + std::to_string(i)),
                list({text("POSITION"), DialogItems::at(20, 60 + 90 * i), text("BITMAP"), list({text("syn_card")}),
                      text("LABEL"), list(card_labels), text("HTAL"),
                      list({text("pos"), DialogItems::at(8, 50), text("height"), whole(26), text("width"),
                            whole(8), text("space"), whole(6)})})});
    }
    // The title: the title, the mission line and the play time (labels 1 to 3).
    append(win_buttons, {text("WIN_TITLE"),
                         list({text("POSITION"), DialogItems::at(225, 6), text("LABEL"),
                               list({DialogItems::label("", 0, 0, "main_red"), DialogItems::label("", 0, 0, "main_red"),
                                     DialogItems::label("", 0, 18, "main_green"),
                                     DialogItems::label("", 0, 36, "main_green")})})});
    append(win_buttons, items.rows("SALVAGE_LIST", 440, 80, 180, 8, "SALVAGE"));
    // The rank's insignia (the pictures icon_rank<N>_green), its name under it.
    std::vector<Item> rank = {text("POSITION"), DialogItems::at(440, 300), text("BITMAP"),
                              list({text("icon_rank0_green")}), text("LABEL"),
                              list({DialogItems::label("", 0, 54, "main_green")})};
    append(rank, items.pressed("syn_rank", 100, 50, {150, 120, 40}, "RANK"));
    append(win_buttons, {text("ICON_RANK"), list(std::move(rank))});
    std::vector<Item> win_primitives;
    append(win_primitives, items.image("WIN_BACKGROUND", "syn_back", 0, 0));
    game.entry("qbd/reader.qbd", "dlgWin.qrd",
               encode(dialog_file({text("WINMENU"), list({text("PRIMITIVES"), list(win_primitives), text("BUTTONS"),
                                                   list(win_buttons)})})));
    if (!game.options.texts) return;
    game.text(3528, "Quit");
    game.text(3553, "Leave the game?");
    // The debriefing's words: its number line, headings, the word for no
    // points, CONTINUE's helps, the titles, the diagram's group labels and
    // the ranks.
    game.text(375, "Operation %1!d!, Mission %2!d!");
    game.text(361, "Pilots");
    game.text(368, "Mission score");
    game.text(369, "Campaign total");
    game.text(387, "none");
    game.text(372, "On to the next mission");
    // Its title, won or failed, and CONTINUE's help when the score does not count.
    game.text(385, "Mission complete");
    game.text(384, "Mission failed");
    game.text(371, "Continue");
    // An Instant Action debriefing: its title, its number line (the battle's
    // number and the scenario) and ABORT's help.
    game.text(374, "Battle over");
    game.text(3520, "Battle %1!d!: %2");
    game.text(3519, "Back to the Instant Action screen");
    // The rows of the lance's bonus points.
    game.text(4011, "Bonus points");
    game.text(4012, "Kill bonus");
    game.text(4013, "Damage bonus");
    static constexpr const char* kGroups[4] = {"H", "T", "A", "L"};
    for (int i = 0; i < 4; ++i) game.text(3899 + i, kGroups[i]);
    static constexpr const char* kRanks[5] = {"Cadet", "Sergeant", "Lieutenant", "Captain", "Major"};
    for (int i = 0; i < 5; ++i) game.text(472 + i, kRanks[i]);
}

}  // namespace kv3test::synthetic
