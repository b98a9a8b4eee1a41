/*
 * Keeps one fading shade value per mech record and hands it to the renderer around each draw.
 * shade_select puts a light source into a single static state and resets the records;
 * ShadeRecord::update then moves them frame by frame, and shade_for_draw and shade_end bracket one
 * object's draw by swapping the source's level for the object's value and back. shade_record_init
 * gives a record its turn in the round robin, so it has to run before that record's update. The
 * scene is reached through the installed hook object.
 */
#include "korv3/hud/shade.h"

#include <algorithm>
#include <climits>

namespace korv3 {

namespace {

#define KV3_HOOK_TABLE "korv3/hud/shade_hooks.def"
#include "draxel/qgame/hook_table.inc"
// The build stops here when an entry is added to or taken from the hook list without adjusting
// this count.
static_assert(kOperationCount == 23);

// Constant initialisation lets the slot point at the default object before any dynamic initialiser
// runs.
constinit ShadeHooks g_default_shade;
constinit qgame::HookSlot<ShadeHooks> g_shade{&g_default_shade};

ShadeState& state() {
    static ShadeState s{0, false, false, static_cast<std::uint32_t>(INT_MAX), 0, 0, false};
    return s;
}

// The current source's level, 1.0 without a source.
float source_level() {
    const ShadeState& s = state();
    return s.source != 0 ? shade_hooks().shade_level(s.source) : 1.0f;
}

void reset_every_record() {
    ShadeHooks& h = shade_hooks();
    const std::int32_t count = h.entity_count();
    for (std::int32_t i = 0; i < count; ++i) {
        if (ShadeRecord* record = h.entity_shade_record(i); record != nullptr) record->reset();
    }
}

// The source is 0 once this returns, so the reset_every_record that follows in the callers finds
// source_level at 1.0 and sets the records fully lit.
void switch_off() {
    ShadeState& s = state();
    s.active = false;
    shade_hooks().set_shading(false);
    s.last_frame = static_cast<std::uint32_t>(INT_MAX);
    s.source = 0;
}

}  // namespace

ShadeHooks& shade_hooks() {
    return *g_shade.get();
}

void set_shade_hooks(ShadeHooks* hooks) {
    g_shade.install(hooks);
}

// The list is expanded once more to generate the default bodies. KV3_HOOK_OWN expands to nothing
// here, so entries of that kind need a handwritten body below.
KV3_HOOK_DEFAULTS_BEGIN

#define KV3_HOOK(R, NAME, LABEL, PARAMS, ARGS) KV3_HOOK_DEFINE(ShadeHooks, R, NAME, LABEL, PARAMS, ARGS)
#define KV3_HOOK_OWN(R, NAME, LABEL, PARAMS)
#include "korv3/hud/shade_hooks.def"
#undef KV3_HOOK
#undef KV3_HOOK_OWN

void ShadeHooks::light_direction(std::uint32_t source, float* out) {
    // Zeroed before the report, so the caller reads a defined vector even when nothing implements
    // the hook.
    out[0] = out[1] = out[2] = 0.0f;
    ::qgame::Report<void>{this, kLabel_light_direction}(source);
}

void ShadeHooks::node_position(std::uint32_t node, float* out) {
    out[0] = out[1] = out[2] = 0.0f;
    ::qgame::Report<void>{this, kLabel_node_position}(node);
}

std::int32_t ShadeHooks::segment_test(const float* from, const float* to, std::uint8_t* hit) {
    if (hit != nullptr) *hit = 0;
    return ::qgame::Report<std::int32_t>{this, kLabel_segment_test}(from[0], from[1], from[2], to[0], to[1],
                                                                    to[2]);
}

PartShade* ShadeHooks::part_record(ShadeRecord*, std::int32_t index, std::uint32_t* node) {
    if (node != nullptr) *node = 0;
    return ::qgame::Report<PartShade*>{this, kLabel_part_record}(index);
}

KV3_HOOK_DEFAULTS_END

ShadeState& shade_state() {
    return state();
}

void shade_state_reset() {
    state() = ShadeState{0, false, false, static_cast<std::uint32_t>(INT_MAX), 0, 0, false};
}

void shade_record_init(ShadeRecord* record, std::uint32_t object, std::uint32_t second) {
    record->object = object;
    record->second = second;
    record->changed = 0;
    record->target = record->shown = source_level();
    // Takes the old count as the index: the first record gets 0, the second 1, which keeps each
    // index below the count at which the cursor wraps.
    record->index = state().records++;
}

void shade_apply(PartShade* part, std::uint32_t node) {
    part->factor[0] = part->factor[1] = source_level();
    if (node != 0) shade_hooks().mark_shaded(node, false);
}

void ShadeRecord::update(float frame_time) {
    ShadeState& s = state();
    if (s.source == 0) return;
    ShadeHooks& h = shade_hooks();
    const std::uint32_t frame = h.frame_number();
    // The first record updated in a new frame moves the cursor; the others see the same frame
    // number and leave it. With three records it runs 0, 1, 2, 0.
    if (frame != s.last_frame) {
        s.last_frame = frame;
        if (++s.cursor >= s.records) s.cursor = 0;
    }
    if (s.cursor == index) {
        float from[3];
        h.node_position(h.position_node(object), from);
        const std::uint32_t node = h.main_node(object);
        target = 1.0f;
        if (node != 0) {
            float d[3];
            h.light_direction(s.source, d);
            // The direction is subtracted, so the end point lies 150 units against it: from z = 10
            // with d = (0, 0, -1) the line ends at z = 160.
            const float to[3] = {from[0] - 150.0f * d[0], from[1] - 150.0f * d[1], from[2] - 150.0f * d[2]};
            // The node must be active again on leaving this block, so no early return may come
            // between the two set_node_active calls.
            h.set_node_active(node, false);  // the mech must not block itself
            h.set_test_option(true);
            h.set_test_mask(0x40000);
            std::uint8_t hit = 0;
            const std::int32_t r = h.segment_test(from, to, &hit);
            h.set_test_option(false);
            h.set_node_active(node, true);
            target = hit != 0 && r == 0 ? 0.0f : 1.0f;
        }
        // Compared before this frame's fade step and only on the record's own turn; in other
        // frames the last answer stands.
        changed = h.shade_level(s.source) != shown ? 1 : 0;
    }
    // The clamps end the fade exactly on the target: 0.9 with a step of 0.25 towards 1.0 gives
    // 1.0, not 1.15.
    if (shown < target) {
        shown = std::min(shown + frame_time, target);
    } else if (shown > target) {
        shown = std::max(shown - frame_time, target);
    }
    h.mark_shaded(h.main_node(object), changed != 0);
}

void ShadeRecord::reset() {
    ShadeHooks& h = shade_hooks();
    target = shown = source_level();
    if (const std::uint32_t node = h.main_node(object); node != 0) h.mark_shaded(node, false);
    if (second == 0) return;
    const std::int32_t parts = h.part_count(this);
    for (std::int32_t i = 0; i < parts; ++i) {
        std::uint32_t node = 0;
        PartShade* part = h.part_record(this, i, &node);
        if (part == nullptr) continue;
        part->factor[0] = part->factor[1] = target;
        if (node != 0) h.mark_shaded(node, false);
    }
}

void shade_select(std::int32_t a, std::int32_t b, std::int32_t c) {
    ShadeState& s = state();
    // With the switch off the hook is not asked, and 0 leads to the same path as finding no
    // source.
    const std::uint32_t source = s.shading_switch ? shade_hooks().current_shade(a, b, c) : 0u;
    if (source != 0) {
        s.source = source;
        s.active = true;
        shade_hooks().set_shading(true);
        s.last_frame = 0;
    } else {
        switch_off();
    }
    // Must follow the choice of source, because each reset reads the level of the current one.
    reset_every_record();
}

void shade_off() {
    switch_off();
    reset_every_record();
}

void shade_enable(bool on) {
    ShadeState& s = state();
    s.shading_switch = on;
    // The switch is stored by now, so a later shade_select obeys it even when this returns early.
    // The negated test also returns for a NaN level.
    if (!(shade_hooks().sun_level() > 0.0f)) return;
    shade_select(0, 0, 0);
    s.found_source = s.source != 0;
}

void shade_for_draw(std::uint32_t object) {
    ShadeHooks& h = shade_hooks();
    const ShadeState& s = state();
    if (ShadeRecord* mech = h.mech_shade_record(object); mech != nullptr) {
        // The level has to be read before set_render_shade replaces it, since shade_end gives this
        // saved value back.
        mech->level_before_draw = source_level();
        h.set_render_shade(s.source, mech->shown);
    } else if (PartShade* part = h.part_shade_record(object); part != nullptr) {
        part->value = source_level();
        h.set_render_shade(s.source, part->factor[1]);
    }
    h.set_render_state_a(0);
    h.set_render_state_b(1);
}

// The object's record in the order shade_for_draw took it; the part's first value and the mech's
// level_before_draw hold the level it replaced.
void shade_end(std::uint32_t object) {
    ShadeHooks& h = shade_hooks();
    const ShadeState& s = state();
    if (s.source != 0) {
        if (ShadeRecord* mech = h.mech_shade_record(object); mech != nullptr)
            h.set_render_shade(s.source, mech->level_before_draw);
        else if (PartShade* part = h.part_shade_record(object); part != nullptr)
            h.set_render_shade(s.source, part->value);
    }
    h.set_render_state_a(1);
    h.set_render_state_b(0);
}

PartShade* part_shade_new() {
    auto* part = new PartShade;
    shade_apply(part, 0);
    return part;
}

void part_shade_free(PartShade* part) {
    delete part;
}

void part_shade_release(PartShade* part, std::uint32_t node) {
    // shade_apply writes through the pointer, so null has to leave before it.
    if (part == nullptr) return;
    shade_apply(part, node);
    part_shade_free(part);
}

}  // namespace korv3
