#pragma once
// The shade helpers: mechs that stand in the shadow of the world darken.
// While shading is on, one mech record a frame (round robin) tests whether the
// line from the mech towards the light source is blocked, and every record's
// shown value fades towards lit (1.0) or shaded (0.0) at one unit a second.
// Everything of the world goes through korv3::ShadeHooks.
//
// Main thread only.

#include <cstdint>

#include "draxel/qgame/hook_form.h"

namespace korv3 {

struct ShadeRecord;

// A part's shade: a 32-bit value, then two shade factors.
struct PartShade {
    float value = 0.0f;
    float factor[2] = {0.0f, 0.0f};
};

class ShadeHooks : public qgame::Unported {
public:
    constexpr ShadeHooks() = default;

#define KV3_HOOK KV3_HOOK_DECLARE
#define KV3_HOOK_OWN KV3_HOOK_OWN_DECLARE
#include "korv3/hud/shade_hooks.def"
#undef KV3_HOOK
#undef KV3_HOOK_OWN

protected:
    ShadeHooks(const ShadeHooks&) = default;
    ShadeHooks& operator=(const ShadeHooks&) = default;
};

ShadeHooks& shade_hooks();
// Installs the implementation (not owned); null puts the default object back.
void set_shade_hooks(ShadeHooks* hooks);

// A mech's shade record.
struct ShadeRecord {
    std::uint32_t object = 0;
    std::uint32_t second = 0;  // 0: the mech has no parts to reset
    std::uint8_t changed = 0;  // the shown value differs from the source's level
    float target = 0.0f;       // 0 or 1
    float shown = 0.0f;
    std::int32_t index = 0;  // its turn in the round robin
    // The source's level when the renderer began drawing the mech, given back at its end.
    float level_before_draw = 1.0f;

    // Once per frame while shading is on.
    void update(float frame_time);
    // Target and shown value back to the source's level; nodes unmarked.
    void reset();
};

void shade_record_init(ShadeRecord* record, std::uint32_t object, std::uint32_t second);
void shade_apply(PartShade* part, std::uint32_t node);
// A part's shade is made here at the source's level (as shade_apply with no
// node) and freed only through part_shade_free (null is ignored).
PartShade* part_shade_new();
void part_shade_free(PartShade* part);
// A part's shade at the end of its part's life: shade_apply with the node
// (0: none), then freed as part_shade_free frees.
void part_shade_release(PartShade* part, std::uint32_t node);
void shade_select(std::int32_t a, std::int32_t b, std::int32_t c);
void shade_off();
void shade_enable(bool on);
// The renderer's callback for one object.
void shade_for_draw(std::uint32_t object);
// Its partner after the object is drawn: with a current source, the level
// that shade_for_draw replaced by the object's shade goes back to the source;
// the two render states get 1 and 0.
void shade_end(std::uint32_t object);

// The module state, for the game's checks and tests.
struct ShadeState {
    std::uint32_t source = 0;
    bool active = false;
    bool shading_switch = false;
    std::uint32_t last_frame = 0;
    std::int32_t cursor = 0;
    std::int32_t records = 0;
    bool found_source = false;
};
ShadeState& shade_state();
// A fresh state (program start).
void shade_state_reset();

}  // namespace korv3
