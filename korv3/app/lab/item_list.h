#pragma once
// The mech lab's item lists: one row per item with its name and a number, a
// bar under the selected row, and arrows that scroll by one item. The rows
// fill a fixed area: "SIZE" height divided by "HEIGHT" rows, each 13 pixels
// plus the row gap below the previous one, as many as fit.
//
// Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "draxel/qin/input_state.h"
#include "draxel/qtwod/image.h"
#include "draxel/qtwod/primitives.h"
#include "draxel/qtwod/text.h"
#include "korv3/app/file_list.h"
#include "korv3/app/menu_screens.h"
#include "korv3/app/scroll_list.h"
#include "korv3/hud/hud_panels.h"

namespace korv3 {

class LabItemList;

struct LabItem {
    std::string text;
    bool has_text = false;
    std::uint32_t id = 0;
    std::int32_t value = 0;
    std::int32_t font = 0;
    // The two columns left of the value (empty: not shown), the font they
    // take and the font the value column takes over the item's (0: none).
    std::string columns[2];
    std::int32_t column_font = 0;
    std::int32_t value_font = 0;
};

class LabItemRow : public qtwod::Text {
public:
    LabItemRow(LabItemList* owning, std::int32_t row_font);
    void move_to(std::int32_t x, std::int32_t y) override;
    // Draws the row's parts (its bar first) while it shows an item that has a text.
    void tick(float dt) override;
    void click() override;
    std::int32_t hit_test(std::int32_t x, std::int32_t y) override;
    // Shows item n: its name and its value as "%02d"; an item with a text
    // stands on a 172 x 13 dark grey bar. The item's columns are shown when it
    // has them.
    void show_item(std::int32_t n, const LabItem& item);
    // Shows "a/b" right-aligned in the value column, with the leader line
    // from the name to it, and no bar.
    void show_pair(std::int32_t a, std::int32_t b);

    LabItemList* list = nullptr;
    std::int32_t item_index = -1;
    // The row's background, as wide as the row up to its value column.
    HudPanel bar;
    qtwod::Text value_text;
    // The two columns left of the value that the lab's lists fill.
    qtwod::Text second_text;
    qtwod::Text third_text;
    qtwod::Line2D leader;
    std::int32_t bar_height = 0;

private:
    void place_leader();
};

class LabListArrow : public ShellButton {
public:
    LabListArrow(GameEngine* facade, LabItemList* owning, std::int32_t direction)
        : ShellButton(facade, -1), list(owning), step(direction) {}
    void click() override;

    LabItemList* list = nullptr;
    std::int32_t step = 0;
};

class LabItemList : public ScrollList<LabItemList, LabListArrow> {
public:
    // The row height a list without a usable "HEIGHT" has.
    static constexpr std::int32_t kDefaultRowHeight = 12;
    static constexpr std::int32_t kMaxRows = 256;
    // The height of a row's bar; rows stand this plus the row gap apart.
    static constexpr std::int32_t kRowBar = 13;
    // The longest item name a row takes.
    static constexpr std::size_t kMaxItemName = 255;
    // The game text that names ammunition after its weapon.
    static constexpr std::int32_t kAmmunitionText = 3929;

    LabItemList(GameEngine* facade, std::int32_t command_id);
    ~LabItemList() override;

    void move_to(std::int32_t x, std::int32_t y) override;
    bool read_layout(const qrdr::Node* entry, qtwod::Dialog* dialog) override;
    // Makes "SIZE" height / "HEIGHT" rows.
    void after_bind() override;
    std::uint32_t show(float time) override;
    // The arrows under a held button click after `repeat_delay`, then every
    // `repeat_interval`; with the fixes switch the wheel clicks them.
    void tick(float dt) override;
    void enter() override;
    // Also forgets the rolled-over row.
    void leave() override;
    // Rollover tracking with the pointer's place.
    void drag(std::int32_t x, std::int32_t y) override;
    // Whether item n takes the rollover, and whether it shows the rollover picture.
    virtual bool can_roll_over(std::int32_t n);
    virtual bool shows_rollover_image(std::int32_t n);
    // A row under the pointer is selected (and, while the list is enabled,
    // reported as command 1); else, unless repeating, an arrow under the
    // pointer is clicked.
    void click() override;
    // Inside the list's bounds while shown, or on either arrow.
    std::int32_t hit_test(std::int32_t x, std::int32_t y) override;

    virtual std::int32_t add_text(const char* text, std::int32_t value);
    // Appends the lab item `id` under its name (cut to 255 characters;
    // ammunition under game text 3929 with the name) with `value`, -1 taking
    // the item's count; answers its index.
    virtual std::int32_t add_config_item(std::uint32_t id, std::int32_t value);
    virtual void scroll(std::int32_t delta);
    virtual void select(std::int32_t n);
    virtual void layout_rows();
    // Lays the list out again: with a configuration id set, its items (those
    // the item filter accepts) under their names and counts first.
    virtual void refill();
    // Plays the rollover (0) or the select (1) sound and keeps its playing id.
    void play_sound(std::int32_t which, float volume);
    // The value of item n, 0 outside the items.
    std::int32_t row_count(std::int32_t n) const;
    void clear();
    std::int32_t item_count() const { return static_cast<std::int32_t>(items.size()); }

    std::int32_t first_shown = 0;
    std::int32_t end_shown = 0;
    std::int32_t selected_item = -1;
    std::vector<LabItem> items;
    std::vector<std::unique_ptr<LabItemRow>> rows;
    std::unique_ptr<LabItemRow> selected_row;
    std::int32_t row_height = kDefaultRowHeight;
    std::int32_t area_size[2] = {0, 0};
    qtwod::Rect bounds_rect{};
    LabItemRow* rolled_row = nullptr;
    // The configuration whose items `refill` lists (0 none), and which of them
    // it lists (all without a filter).
    std::uint32_t config_id = 0;
    std::function<bool(GameEngine&, std::uint32_t)> item_filter;

private:
    // The shown row under the pointer (the rows first, then the selected-row object), or null.
    LabItemRow* row_at_pointer();
};

// The lab's loadout list: a file list whose rows never take the hover, the
// rollover sound or the highlight.
class LabLoadoutList : public FileList {
public:
    using FileList::FileList;
    bool can_hover(std::int32_t index) override;
    bool can_select(std::int32_t index) override;
};

}  // namespace korv3
