#pragma once
// The mech lab's screen: the player picks a mech, its chassis and a
// configuration, places and removes items, changes the engine and the
// internal structure, and saves, renames and deletes the configurations kept
// for the chassis. Everything it edits lives outside it (the game's mech
// records, configurations, the item store, the chassis lists) and is reached
// through the facade by handles. Refusals are told in the message line.
//
// Main thread only.

#include <array>
#include <cstdarg>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "draxel/qtwod/image.h"
#include "draxel/qtwod/text.h"
#include "korv3/app/file_list.h"
#include "korv3/app/lab/item_list.h"
#include "korv3/app/lab/tables.h"
#include "korv3/app/lab/weapon_list.h"
#include "korv3/app/lab/widgets.h"
#include "korv3/app/lance_card.h"
#include "korv3/app/menu_screens.h"

namespace korv3 {

class LabState;

// The message line: a font text that plays the sound its "SOUND" key names
// whenever it shows a line.
class LabMessage : public qtwod::FontText {
public:
    bool read_primitive(const qrdr::Node* node, const qtwod::Dialog* dialog) override;
    void vprintf(const char* format, va_list values) override __attribute__((format(printf, 2, 0)));
    std::uint32_t sound = 0;
    float volume = 1.0f;
};

// A body-location button: reports command 18 with its location.
class LabPart : public ShellButton {
public:
    LabPart(GameEngine* facade, std::int32_t part_location)
        : ShellButton(facade, 18), location(part_location) {}
    void click() override;
    std::int32_t location;
};

class LabScreen;

// A kind button of the unassigned list (commands 23 to 26): a check button
// that tells the screen when it is clicked; its words show only while it is
// not checked.
class LabSelect : public qtwod::CheckButton {
public:
    explicit LabSelect(std::int32_t command_id) : command(command_id) {}
    void click() override;
    std::int32_t set_checked(std::int32_t value) override;
    const std::int32_t command;
};

// A panel of the lab: an image that also reads the pictures "single" and
// "double" from its entry and shows one or the other by page.
class LabPanel : public qtwod::Image {
public:
    LabPanel() = default;
    // Lets go of the picture it shows, then releases both pictures and the
    // entry's own picture.
    ~LabPanel() override;
    bool read_primitive(const qrdr::Node* node, const qtwod::Dialog* dialog) override;
    // Shows the "double" picture, or the "single" one; nothing without it.
    void show_double(bool wide);

    qimg::Image* single = nullptr;
    qimg::Image* double_wide = nullptr;

private:
    // The entry's BITMAP, kept once another picture is shown in its place.
    qimg::Image* own = nullptr;
};

// The lab's file lists whose chosen row the screen acts on: the chassis list
// and the configuration list. `highlight` only marks a row.
class LabChoiceList : public FileList {
public:
    LabChoiceList(GameEngine* facade, LabScreen* owning, bool configurations)
        : FileList(facade, -1), lab(owning), configs(configurations) {}
    void select(std::int32_t index) override;
    // The configuration list also reads its four buttons from its own entry.
    bool read_layout(const qrdr::Node* entry, qtwod::Dialog* dialog) override;
    void highlight(std::int32_t index) { FileList::select(index); }
    // The chassis list marks each visible row with its chassis's tonnage.
    void refresh_rows() override;
    // A row showing a chassis item gets (once) a tonnage text 175 pixels right
    // of the row, in the font, showing the chassis's maximum mass as "%.1f";
    // other rows hide theirs.
    void mark_row(FileRow& row, std::int32_t font);
    LabScreen* lab;
    const bool configs;
    // The chassis rows' fonts, and the selected row's.
    static constexpr const char* kRowFont = "lab_large_greenR";
    static constexpr const char* kSelectedRowFont = "lab_large_redR";
    static constexpr std::int32_t kTonnageColumn = 175;
    // The tonnage text of each row object, made on first use.
    std::vector<std::pair<const FileRow*, std::unique_ptr<qtwod::Text>>> tonnages;
};

// The two item lists of the criticals page: a row of the unassigned list is
// placed, an item row of the assigned list given back, a header of the
// assigned list makes its location current.
class LabPlacingList : public LabItemList {
public:
    LabPlacingList(GameEngine* facade, LabScreen* owning, bool assigned_list);
    void select(std::int32_t n) override;
    // The item list's keys and the fonts the lab's rows take: "GREY_FONT"
    // (rows that cannot be placed), "LARGE_FONT" (location headers),
    // "STATIC_FONT" (fixed parts, and items that cannot be given back),
    // "MASS_FONT" and "COUNT_FONT" (the mass and count columns).
    bool read_layout(const qrdr::Node* entry, qtwod::Dialog* dialog) override;
    // The assigned list's arrows step from location to location.
    void scroll(std::int32_t delta) override;
    // The unassigned list shows and hides its kind and sort buttons and its
    // titles with itself.
    std::uint32_t show(float time) override;
    void hide() override;
    // The unassigned list's kind (1 weapons, 2 ammunition, 3 equipment) and
    // armour mode: the kind button that stands for them is the checked one.
    // Equipment takes the list's "SHORT_SIZE" (the engine table stands below
    // it), weapons and ammunition its "SIZE"; the down arrow follows the
    // list's lower edge.
    void set_filter(std::int32_t kind, bool armour_mode);
    // The titles: the configuration's free spaces, then its Endo-Steel and
    // ferro-fibrous spaces when it has them.
    void show_titles(std::int32_t free_spaces, std::int32_t endo_spaces, std::int32_t ferro_spaces);
    LabScreen* lab;
    const bool assigned;
    // SELECT_WEAPON, SELECT_AMMO, SELECT_EQUIP, SELECT_ARMOR (commands 25, 23, 24, 26).
    std::array<std::unique_ptr<LabSelect>, 4> kind_buttons;
    // SORT_ITEM, SORT_QTY, SORT_MASS, SORT_CRIT (commands 27 to 30).
    std::array<std::unique_ptr<ShellButton>, 4> sort_buttons;
    qtwod::Control titles;
    std::int32_t grey_font = 0;
    std::int32_t large_font = 0;
    std::int32_t static_font = 0;
    std::int32_t mass_font = 0;
    std::int32_t count_font = 0;
    // "SIZE" and "SHORT_SIZE" (SIZE's own when the list has none), and the
    // down arrow's place below the list's lower edge.
    std::int32_t normal_size[2] = {0, 0};
    std::int32_t short_size[2] = {0, 0};
    std::int32_t down_arrow_offset = 0;
};

// The armour block: a button that takes half a ton of armour off, one that
// spreads the armour points over the body, and a cycle for each of the
// eleven armour places whose arrows move single points.
class LabArmorRemove : public ShellButton {
public:
    LabArmorRemove(GameEngine* facade, LabScreen* owning) : ShellButton(facade, -1), lab(owning) {}
    void click() override;
    LabScreen* lab;
};

class LabArmorDistribute : public ShellButton {
public:
    LabArmorDistribute(GameEngine* facade, LabScreen* owning) : ShellButton(facade, -1), lab(owning) {}
    void click() override;
    LabScreen* lab;
};

class LabArmorToggle : public CycleButton {
public:
    LabArmorToggle(GameEngine* facade, LabScreen* owning, std::int32_t armour_place)
        : CycleButton(facade, -1), lab(owning), place(armour_place) {}
    void step(std::int32_t delta) override;
    // Shows the place's points as its only item.
    void update(const MechConfig& config);
    LabScreen* lab;
    const std::int32_t place;
};

class LabArmorTitles : public qtwod::Control {
public:
    static constexpr std::int32_t kPlaces = 11;
    LabArmorTitles(GameEngine* facade, LabScreen* owning);
    bool takes_focus() const override { return false; }
    bool read_layout(const qrdr::Node* entry, qtwod::Dialog* dialog) override;
    std::uint32_t show(float alpha) override;
    void hide() override;
    // Fills the toggles and the buttons for the configuration; nothing for null.
    void update(const MechConfig* config);

    LabScreen* lab;
    LabArmorRemove remove;
    LabArmorDistribute distribute;
    std::array<std::unique_ptr<LabArmorToggle>, kPlaces> toggles;
};

class LabScreen : public MenuScreen, public LabScreenCalls, public LabWidgetOwner {
public:
    static constexpr std::int32_t kPages = 7;
    static constexpr std::int32_t kMechs = 4;
    static constexpr std::int32_t kOpenText = 3532;
    static constexpr std::int32_t kReplaceUserText = 3531;
    static constexpr std::int32_t kStockNameText = 4018;
    static constexpr std::int32_t kQuestionTitle = 311;
    static constexpr std::int32_t kDropChangesText = 493;
    static constexpr std::int32_t kCannotSupplyText = 574;
    static constexpr std::int32_t kChangedTitleText = 3533;
    static constexpr std::int32_t kNoConfigText = 585;

    LabScreen(GameEngine* facade, std::int32_t screen_handle, std::int32_t mechs);
    ~LabScreen() override;
    // Both keys leave the lab as its accept icon does, the lab's one way out.
    qtwod::Control* escape_button() override { return page_icons[kPages - 1].get(); }
    qtwod::Control* return_button() override { return page_icons[kPages - 1].get(); }

    void on_command(std::int32_t command, std::uint32_t a, std::uint32_t b) override;
    LabScreenCalls* lab_calls() override { return this; }

    // LabScreenCalls
    void show_message(const char* text) override;
    std::int32_t selected_location() override { return location; }
    void refresh_current() override { refresh(0); }
    void open_page(std::int32_t page) override;
    void place_item(std::int32_t row) override;
    void remove_item(std::int32_t row) override;

    // LabWidgetOwner
    MechConfig* current_config() override;
    void show_message(const std::string& text) override { show_message(text.c_str()); }
    void show_skin(std::int32_t index) override;
    void finish_edit(LabEditBar& bar, bool cancelled) override;

    // Refreshes every widget for the configuration (0: the current mech's).
    void refresh(std::uint32_t config);
    void show_page(std::int32_t page, bool shown);
    void show_mech(std::int32_t mech);
    // The lab state gave the current mech another chassis.
    void chassis_changed(std::int32_t chassis);
    // start 1 begins naming the configuration list's selected row; 0 finishes.
    bool edit_name(bool start, bool renaming);
    void choose_config(std::uint32_t mech, std::uint32_t store);
    void engine_toggle(std::int32_t command);
    // Picks the chassis of the chassis list's row; asks first when the
    // configuration has unsaved changes.
    void select_chassis_row(std::int32_t row);
    void select_config_row(std::int32_t row);
    // The lists' refills.
    void fill_chassis_list();
    void fill_config_list();
    void fill_item_lists();
    // The assigned list's row chosen: a header makes its location current.
    void select_location(std::int32_t location);
    void fill_loadout();
    // Shows the two title texts in the title block.
    void show_titles();

    // The lab state's record.
    LabState* lab_state() const;
    std::uint32_t current_mech_record() const;
    std::uint32_t current_config_handle() const;
    std::uint32_t store_id() const;
    bool choose_only() const;

    std::int32_t mech_count = 0;
    std::int32_t page = -1;
    std::int32_t chassis_sort = 0;
    std::int32_t item_kind = 1;
    bool armour_mode = false;
    std::int32_t item_sort = 0;
    // The assigned list's selected location (-1 none).
    std::int32_t location = -1;
    bool dialog_loaded = false;

    qtwod::Image background;
    // Centre, left, right.
    std::array<LabPanel, 3> panels;
    LabMessage message_line;
    std::string message;
    std::string title[2];
    // The title block: its first text the page's title, its second the mech's configuration.
    ShellButton title_block;
    qtwod::Image icon_glow;
    std::array<std::unique_ptr<HelpButton>, kPages> page_icons;
    qtwod::Image pilot_glow;
    std::array<std::unique_ptr<MechButton>, kMechs> mech_icons;
    std::array<std::unique_ptr<LabPart>, 8> parts;
    LabChoiceList chassis_list;
    LabChoiceList config_list;
    std::array<std::unique_ptr<ShellButton>, 4> config_buttons;
    LabEditBar edit_bar;
    LabEngineTable engine_table;
    // The engine table's four toggles (commands 19 to 22).
    std::array<std::unique_ptr<ShellButton>, 4>& engine_toggles;
    LabEndoCycle endo;
    LabSkinList skins;
    std::unique_ptr<FacadeWeaponGroups> weapon_groups;
    LabWeaponList ungrouped;
    LabWeaponList grouped;
    std::array<std::unique_ptr<ShellButton>, 2> chassis_sorts;
    LabPlacingList unassigned;
    LabPlacingList assigned;
    LabLoadoutList loadout;
    std::unique_ptr<LabArmorTitles> armour;
    std::unique_ptr<LabMechData> mech_data;
    std::unique_ptr<LabChassisData> chassis_data;
    // Whether each row of the unassigned list may be placed now.
    std::vector<bool> placeable;

private:
    void save_copy();
    void delete_config();
    std::uint32_t chassis_list_handle() const;
};

// The lab screen at the old address, or null.
LabScreen* lab_screen_of(GameEngine& engine, std::uint32_t address);

// Registers the lab screen's maker with the facade.
void register_lab_screen(GameEngine& engine);

}  // namespace korv3
