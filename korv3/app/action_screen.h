#pragma once
// The Instant Action screen: the player sets up one battle (a world, a
// scenario, the own mech, up to three allies and the ally switch, and up to
// six enemies with their configurations, or in the waves scenario the wave to
// start from). ACCEPT writes the choices into the pilot's Instant Action game,
// remembers them for the next visit, saves the pilot and hands over to the
// mission load. Its IAMODS entry leads to the Instant Action mods screen.
//
// Main thread only.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "draxel/qtwod/text.h"
#include "korv3/app/menu_screens.h"

namespace korv3 {

class ActionScreen;
class MechConfig;

// A cycle drawn in its active font while it offers a choice and in its
// inactive font while it is fixed or shows its none item.
class ActionCycle : public CycleButton {
public:
    using CycleButton::CycleButton;
    // LABEL's "font" gives both fonts; "inactive_font", when there, the inactive one.
    bool read_layout(const qrdr::Node* entry, qtwod::Dialog* dialog) override;
    void use_font(bool active);
    // Enables or disables the cycle and its arrows, in the matching font.
    void set_enabled(bool on);

    std::int32_t active_font = 0;
    std::int32_t inactive_font = 0;
};

// One of a family of cycles bound to one layout key: list i stands at list
// 0's place plus i times the step (OFFSET's two numbers).
class LineupCycle : public ActionCycle {
public:
    using ActionCycle::ActionCycle;
    bool read_layout(const qrdr::Node* entry, qtwod::Dialog* dialog) override;

    std::int32_t step_x = 0;
    std::int32_t step_y = 0;
};

class AllyList : public LineupCycle {
public:
    using LineupCycle::LineupCycle;
    void select(std::int32_t index) override;
};

// An enemy slot's configurations; an item's value indexes `configs`
// (borrowed from the chassis' configuration list).
class ConfigCycle : public LineupCycle {
public:
    using LineupCycle::LineupCycle;
    std::vector<const MechConfig*> configs;
};

class EnemyList : public LineupCycle {
public:
    using LineupCycle::LineupCycle;
    void select(std::int32_t index) override;

    ConfigCycle* config_list = nullptr;
    ActionScreen* screen_ = nullptr;
};

class ScenarioList : public ActionCycle {
public:
    using ActionCycle::ActionCycle;
    void step(std::int32_t delta) override;
    ActionScreen* screen_ = nullptr;
};

class WaveList : public LineupCycle {
public:
    using LineupCycle::LineupCycle;
    void step(std::int32_t delta) override;
    void fill(std::int32_t highest);
    ActionScreen* screen_ = nullptr;
};

// The IAMODS entry: a button with the mods summary line and two hover lines.
class ActionModsEntry : public ShellButton {
public:
    using ShellButton::ShellButton;
    // Follows the pointer at (x, y): when it comes onto the shown entry, the
    // hover lines take `text` fitted into `width` x `height` of line 2; when
    // it leaves, they go blank. True when it came or left; `shown` then holds
    // the lines (blank on leaving).
    bool follow_pointer(std::int32_t x, std::int32_t y, std::string_view text, std::int32_t width,
                        std::int32_t height, std::pair<std::string, std::string>& shown);
    qtwod::Text line1;
    qtwod::Text line2;
    qtwod::Text line3;
    bool hovered = false;
};

// The fixed scenario rows (row 0 is never offered).
struct ActionScenario {
    std::int32_t mission;
    std::int32_t mode;
    std::int32_t title_text;
    std::int32_t description_text;
};
inline constexpr ActionScenario kActionScenarios[6] = {{0, -1, 639, 639},  {1, 0, 642, 643},
                                                       {1, 1, 3503, 3504}, {1, 2, 644, 645},
                                                       {2, 3, 646, 647},   {3, 4, 648, 649}};

// The scenario row ACCEPT plays in `world`: `row` when the world's AI path of
// the row's mission is found, else stepping down while neither that path nor
// the mission's archive is found, to row 1 at the lowest. `found` answers for a
// game path.
std::int32_t action_scenario_row(const std::string& world, std::int32_t row,
                                 const std::function<bool(const std::string&)>& found);

// A mech's name on the screen's lists: the mod mech's title from index 20,
// "notmech" for 19 and other untitled indices above 18, else the stock name's
// game text (empty when missing).
std::string action_mech_name(GameEngine* engine, std::int32_t index);

class ActionScreen : public MenuScreen {
public:
    enum Command : std::int32_t { kCancel = 3, kAccept = 4, kMods = 5 };

    ActionScreen(GameEngine* facade, std::int32_t screen_handle);
    ~ActionScreen() override;

    void update_screen(double dt) override;
    void on_command(std::int32_t command, std::uint32_t a, std::uint32_t b) override;
    bool fill_action_lists() override {
        fill();
        return true;
    }
    void fill();
    void accept();
    void show_wave_lineup(std::int32_t wave);
    void show_free_lineup();
    // Words 0..4 from the ally lists; then 5..16 from the enemy and
    // configuration lists, or in the waves scenario word 19 from the wave list.
    void save_lineup();
    std::int32_t scenario_value() const;
    // The text of a game text id, with %s (or %d) filled by `argument` when given.
    std::string text(std::int32_t id, const std::string* argument = nullptr) const;

    ActionCycle world_list;
    ScenarioList scenario_list;
    ActionCycle scenario_description;
    ShellButton ally_title;
    std::array<std::unique_ptr<AllyList>, 5> ally_lists;
    ActionCycle enemy_title;
    std::array<std::unique_ptr<EnemyList>, 6> enemy_lists;
    std::array<std::unique_ptr<ConfigCycle>, 6> config_lists;
    WaveList wave_list;
    bool free_lineup = true;
    std::int32_t current_wave = 0;
    std::int32_t slot_being_filled = 0;
    SlideButton cancel_button;
    SlideButton accept_button;
    std::array<qtwod::Image, 4> line_images;
    std::unique_ptr<ActionModsEntry> mods_entry;
    std::int32_t pictures_width = -1;
    bool bound = false;
};

// The Instant Action game's wave count capped at 19 (0 without a game).
std::int32_t action_wave_count();

void register_action_screen(GameEngine& engine);

}  // namespace korv3
