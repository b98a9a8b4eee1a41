#pragma once
// The cockpit display of one vehicle: a 2D layer that owns the vehicle's
// cockpit panels, places them from the HUD layout ("hud.qrd") for the
// display mode, refreshes their values once per frame through the HUD hooks
// and draws the translucent panel backgrounds in an overlay pass.
//
// Only six panels are children of the layer (compass, gauges, target, MFD,
// weapons, equipment); the radar, reticle, objectives and timer are ticked
// by update itself.
//
// Main thread only.

#include <cstdint>

#include "draxel/qtwod/object2d.h"
#include "draxel/qtwod/text.h"
#include "korv3/hud/hud_hooks.h"
#include "korv3/hud/hud_lists.h"
#include "korv3/hud/hud_panels.h"
#include "korv3/hud/hud_parts.h"

namespace qrdr {
struct Node;
}

namespace korv3 {

class HudTimer : public qtwod::FontText {
public:
    using qtwod::FontText::FontText;
};

class Hud;


class Hud : public qtwod::Layer {
public:
    explicit Hud(VehicleRecord* vehicle = nullptr);
    Hud(const Hud&) = delete;
    Hud& operator=(const Hud&) = delete;
    ~Hud() override;

    void update(float dt) override;
    void set_active(std::int32_t flag) override;

    void refresh(float dt);
    void draw_overlays(float dt);
    void reticle_step(float dt);
    void clear_interference();
    // The interference channels (0 radar, 1 MFD, 2 target display, 3 the
    // lists; 4 all of them, 5 one at random). Each returns the channel acted on.
    std::int32_t interference_add(float amount, std::int32_t channel, float hold);
    std::int32_t interference_raise(float amount, std::int32_t channel, float hold);
    std::int32_t interference_add_to(float amount, std::int32_t channel, float hold, float cap);
    // Sensor damage, the static and the fall back, once a frame.
    void interference_step(float dt);
    // Sets the layer inactive and hides the reticle; whether it was active.
    bool hide_hud();
    void show_hud(std::int32_t flag);
    // The layout section's place of `key` in `section`, re-anchored.
    HudAnchor anchor_for(const char* section) const;

    VehicleRecord* vehicle = nullptr;
    // The HUD's damage value: when 0 or more it stands in for the lowest of the
    // vehicle's sensor parts' damage values that the damage flash reads (the
    // run driver's --hurt sets it); below 0 the parts themselves are read.
    float damage_value = -1.0f;
    // The heat arrow's trend of the last frame that took time: a frame of no
    // time (the real clock's first, or two frames in one tick) keeps it.
    float heat_trend = 0.0f;
    HudRadar radar{60.0f};
    HudCompass compass;
    HudReticle reticle{"ret_on", "ret_off"};
    HudGauges gauges;
    HudMfd mfd{530, 370, 75, 100, 0};
    HudTarget target{10, 370, 75, 100};
    HudWeapons weapons;
    HudObjectives objectives;
    HudTimer timer{"00:00:00.00", 580, 15};
    HudEquipment equipment;
    // One interference record: the level it falls back to, the level, and
    // the seconds it holds before falling.
    struct Interference {
        float floor = 0.0f;
        float level = 0.0f;
        float hold = 0.0f;
    };
    // By record: 0 target display, 1 MFD, 2 lists, 3 radar.
    Interference interference[4];
    qrdr::Node* layout_tree = nullptr;
    const qrdr::Node* layout_section = nullptr;
    std::int32_t anchor_width = 0;
    std::int32_t anchor_height = 0;
    std::uint8_t weapons_changed = 0;
};

// Reads the layout; a null vehicle keeps the one already bound.
void hud_layout_read(Hud& hud, VehicleRecord* vehicle);
// The layout section name of a display-mode index; null for none.
const char* hud_section_name(std::int32_t index, bool stretch);
// Re-anchors one position by the anchor table; whether the pair is in it.
bool hud_anchor(const char* section, const char* key, std::int32_t width, std::int32_t height,
                std::int32_t* position);
// The timer text of a clock in seconds.
void hud_timer_text(float seconds, char* out, std::size_t size);
// The coolant gauge's shown value, one for the whole program.
float& hud_coolant_shown();

}  // namespace korv3
