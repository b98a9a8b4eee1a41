#pragma once
// The cockpit's lists: the weapon groups with each weapon's recharge, damage
// light, ammunition and fire marker; the equipment below them (or to their
// left when both would pass 16 lines); and the objectives or scores panel
// that sits above the message panel. Each is rebuilt, never edited line by
// line. Calls into the game go through the HUD hooks.
//
// Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "draxel/qtwod/console.h"
#include "draxel/qtwod/edit.h"
#include "draxel/qtwod/widgets.h"
#include "korv3/hud/hud_hooks.h"
#include "korv3/hud/hud_panels.h"

namespace korv3 {

class Hud;

// The equipment kinds the list shows, in order.
inline constexpr std::int32_t kEquipmentKinds[8] = {0, 12, 3, 8, 14, 6, 7, 4};
inline constexpr std::int32_t kListLines = 16;

class HudWeaponLine : public qtwod::Slider {
public:
    HudWeaponLine();
    ~HudWeaponLine() override;
    using qtwod::Slider::refresh;
    // True while the weapon still recharges.
    bool refresh(qimg::Image* marker);
    void tick(float dt) override;
    // The texts' fonts from the stored ready and destroyed flags.
    void choose_fonts();
    void all_fonts(std::int32_t font);

    HudText fill_label;
    HudText name_text;
    HudText ammo_text;
    qtwod::Image light;
    qtwod::Image marker;
    std::int32_t shown_ammo = -1;
    std::uint8_t ready = 1;
    std::uint8_t destroyed = 0;
    std::uint8_t relayout = 0;
    std::int32_t light_index = 0;
    Weapon* weapon = nullptr;
    // The list's fonts (red, green, yellow, grey) and lights (green, yellow, red).
    std::int32_t fonts[4] = {};
    qimg::Image* lights[3] = {};
};

class HudWeapons : public qtwod::Object2D {
public:
    HudWeapons();
    HudWeapons(const HudWeapons&) = delete;
    HudWeapons& operator=(const HudWeapons&) = delete;
    ~HudWeapons() override;

    void move_to(std::int32_t x, std::int32_t y) override;
    void tick(float dt) override;
    std::uint32_t show(float time) override;
    void hide() override;
    void layout(Hud* hud);
    // Forgets the groups and the weapons the lines show, as the record that
    // owns them is about to be rebuilt: nothing of them is read until the
    // next layout binds the panel to the rebuilt record's.
    void let_go();
    void groups_changed();
    void rebuild();
    void update_markers();

    Hud* owner = nullptr;
    WeaponGroups* groups = nullptr;
    qtwod::PolyLine bracket;
    qimg::Image* select_picture = nullptr;
    qimg::Image* chain_picture = nullptr;
    std::unique_ptr<HudWeaponLine> lines[kListLines];
    HudPanel background;
    std::uint8_t markers_dirty = 0;
    Weapon* next_weapon = nullptr;
    std::int32_t width = 110;
    qimg::Image* lights[3] = {};
    std::int32_t fonts[4] = {};
};

class HudEquipLine : public qtwod::Text {
public:
    HudEquipLine();
    void set(VehicleRecord* vehicle, std::int32_t kind);
    void tick(float dt) override;

    HudText count_text;
    qtwod::Image light;
    std::int32_t kind = -1;
    std::int32_t light_index = 0;  // 0 red, 1 yellow, 2 green
    // The list's fonts (red, green, yellow, grey) and lights (red, yellow, green).
    std::int32_t fonts[4] = {};
    qimg::Image* lights[3] = {};
};

class HudEquipment : public qtwod::Object2D {
public:
    HudEquipment();
    HudEquipment(const HudEquipment&) = delete;
    HudEquipment& operator=(const HudEquipment&) = delete;
    ~HudEquipment() override;

    void place(std::int32_t x, std::int32_t y, std::int32_t gap);
    void layout(Hud* hud);
    void refresh();
    void tick(float dt) override;

    Hud* owner = nullptr;
    std::unique_ptr<HudEquipLine> lines[kListLines];
    HudPanel background;
    std::uint8_t fits = 1;
    std::int32_t width = 110;
    bool placed = false;
    qimg::Image* lights[3] = {};
    std::int32_t fonts[4] = {};
};

class HudObjectives : public qtwod::TextBox {
public:
    static constexpr std::int32_t kLines = 25;
    HudObjectives();
    ~HudObjectives() override;

    void move_to(std::int32_t x, std::int32_t y) override;
    void tick(float dt) override;
    std::uint32_t show(float time) override;
    void hide() override;
    // One line into the left column, an empty one into the status column.
    void print_line(const std::string& text);
    void virirod();
    void follow_message_panel();
    std::string describe(std::uint32_t handle, const char* description);
    bool hidden() const { return (flags & qtwod::kHidden) != 0; }
    // The non-empty texts of the left column's lines.
    std::vector<std::string> texts();

    HudPanel background;
    qtwod::TextBox status;
    std::int32_t title_font = 0;
    std::int32_t complete_font = 0;
    std::int32_t incomplete_font = 0;
    std::int32_t score_font = 0;
    std::int32_t line_count = 0;
};

}  // namespace korv3
