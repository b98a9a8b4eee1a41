/*
 * Draws a scene through a camera by walking its node tree. draw_camera draws from one given node,
 * while draw_camera_tiled draws a world's cells ring by ring and then the world's own children;
 * both begin a pass, make the camera current, gather shadows and hand nodes to visit_node, which
 * picks a visit by class and recurses. The visits share the camera state, the clip mask stack and
 * the matrix stack, and each must undo what it pushed before it returns. The shadow visits walk
 * the same tree without view tests. drawing_reset installs the draw function and empties the
 * stacks, so it belongs before the first pass.
 */
#include "draxel/qmodel/camera_draw.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "draxel/qclass/camera.h"
#include "draxel/qclass/camera_callbacks.h"
#include "draxel/qclass/light_sound.h"
#include "draxel/qclass/list.h"
#include "draxel/qclass/node.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/small_nodes.h"
#include "draxel/qclass/update.h"
#include "draxel/qclass/world.h"
#include "draxel/qerror/qerr.h"
#include "draxel/qmath/matrix_stack.h"
#include "draxel/qmath/rotation.h"
#include "draxel/qmath/viewport.h"
#include "draxel/qmodel/frame_lights.h"
#include "draxel/qmodel/model.h"
#include "draxel/qmodel/node_draw.h"
#include "draxel/qmodel/shadow.h"
#include "draxel/qmodel/view.h"
#include "draxel/qvideo/fog.h"

namespace qmod {

namespace {

using qcls::Node;

// Set in a node's flags once the node has passed its tests in a view or shadow visit; nothing in
// the walk clears it.
constexpr std::uint32_t kDrawnMark = 0x80000000u;
// The fade switches of a lod are floats, and a value above this counts as on.
constexpr float kSwitchOn = 0.01f;
constexpr float kOneLevel = 0.003921569f;  // 1/255

NodeDrawHook g_hook;
qcls::Node* g_view_camera = nullptr;
// While this is null, the drawing flags come from the plain number and not from a named setting.
SettingLookup g_setting_lookup = nullptr;

// The walk's guards of one pass.
struct PassGuard {
    // One flag serves all the stacks, so in a pass just the first stack to fill up is named.
    bool full_said = false;
    bool budget_said = false;
    std::int64_t visits_left = 0;
};
PassGuard g_pass;

// current_camera() gives the walk's shared state, not a camera node; the data of the camera being
// drawn is its `current` field.
qcls::CameraState& state() {
    return *qcls::current_camera();
}

// Has to run before the first visit_node of a pass: the guard starts with a budget of 0, under
// which visit_node turns nodes away. With 1000 nodes in use the budget is 16 * 1000 + 4096 = 20096
// visits.
void begin_pass() {
    g_pass = PassGuard{};
    // Differs from the old game: a pass visits at most this many nodes, so
    // that a tree whose nodes are shared many times over (a damaged world can
    // make one) costs no more than a few visits of each node it holds.
    g_pass.visits_left = 16 * static_cast<std::int64_t>(qcls::node_used()) + 4096;
}

// Differs from the old game: the walk's stacks (levels of detail, alpha, fog,
// clip masks) had no guard; a node that would push past one is neither drawn
// nor descended into, and that is said once a pass.
bool room(std::int32_t top, std::int32_t capacity, const char* what) {
    // `top` is the last slot in use and a push writes the one after it. With a capacity of 4, a
    // top of 2 may still push into slot 3, and a top of 3 is refused.
    if (top + 1 < capacity) return true;
    if (!g_pass.full_said) {
        g_pass.full_said = true;
        std::printf("kv3: the draw walk's %s stack is full; a node deeper than it holds is not drawn\n",
                    what);
    }
    return false;
}

// Does not check for space; callers ask room() first.
void push_mask(std::int32_t mask) {
    g_hook.masks[++g_hook.top] = mask;
}

void pop_mask() {
    --g_hook.top;
}

std::int32_t top_mask() {
    return g_hook.masks[g_hook.top];
}

void set_top_mask(std::int32_t mask) {
    g_hook.masks[g_hook.top] = mask;
}

// The sphere test of the walk; false when a plane rejects the node.
bool sphere_passes(Node* node, std::int32_t* mask) {
    std::int32_t m = *mask;
    if ((node->flags & qcls::kLandmark) != 0) m &= ~kClipFar;
    if (sphere_in_camera(node->sphere, &m, node->sphere[3]) != 0) return false;
    *mask = m;
    return true;
}

// Refreshes the node's bounds; sets the recompute flag, noting when this
// node set it.
void refresh(Node* node, bool* set_recompute) {
    node_refresh_bounds(node);
    if ((node->flags & qcls::kTreeValid) != 0) node->update_flags &= ~qcls::kMovedSinceDrawn;
    if (state().recompute == 0) {
        state().recompute = 1;
        *set_recompute = true;
    }
}

bool needs_refresh(const Node* node) {
    return (node->update_flags & qcls::kMovedSinceDrawn) != 0 || (node->flags & qcls::kTreeValid) == 0 ||
           state().recompute != 0;
}

// The morph values come from the enclosing lod visit and are written into the model before the
// draw hook runs. A model shared by several nodes thus carries the values of the latest visit.
void draw_model(Node* node, std::int32_t mask) {
    qcls::CameraState& s = state();
    if (node->model == nullptr) return;
    if (s.morph_switch != 0) {
        node->model->flags |= 0x08;
        node->model->morph_factor = s.morph_value;
    }
    if (g_hook.draw != nullptr) g_hook.draw(node, mask);
}

// The mask is pushed so that each child reads it as its starting mask and can narrow its own copy
// without touching its siblings'. The number of children is passed on as the sibling count, by
// which a child decides whether a test of its own is worth doing.
void visit_children(Node* node, std::int32_t mask) {
    push_mask(mask);
    for (std::int32_t i = 0; i < node->child_count && node->children != nullptr; ++i) {
        visit_node(node->children[i], node->child_count);
    }
    pop_mask();
}

// Puts back the alpha of the enclosing node, or full opacity when the stack is empty, which a top
// of -1 stands for.
void alpha_pop() {
    qcls::CameraState& s = state();
    --s.alpha_top;
    set_node_alpha(s.alpha_top >= 0 ? s.alpha[s.alpha_top] : 1.0f);
}

// An inner alpha replaces the outer one and is not multiplied with it: 0.5 inside 0.8 draws at
// 0.5.
void alpha_push(float alpha) {
    qcls::CameraState& s = state();
    s.alpha[++s.alpha_top] = alpha;
    set_node_alpha(alpha);
}

// Restores the enclosing fog from its stack entry, which is why the entry keeps the colour as well
// as the amount. With an empty stack the fog is turned off.
void fog_pop() {
    qcls::CameraState& s = state();
    --s.fog_top;
    if (s.fog_top >= 0) {
        set_node_fog(s.fog[s.fog_top].colour, s.fog[s.fog_top].amount);
    } else {
        set_node_fog(nullptr, 0.0f);
    }
}

// The shadow-caster and override handling shared by object3d and lod.
struct Scoped {
    bool shadow_saved = false;
    std::int32_t shadow = 0;
    bool overwrite_set = false;
};

Scoped enter_caster_override(Node* node) {
    Scoped sc;
    qcls::CameraState& s = state();
    // A node selected as a shadow caster is drawn, with everything below it, while the shadow
    // switch is 0. The old value is kept and not assumed to be 1, as casters can be nested.
    if (node_casts_shadow(node)) {
        sc.shadow_saved = true;
        sc.shadow = view_params().shadow_switch;
        view_set_shadow_switch(0);
    }
    // The outermost override node alone turns overwriting on. A nested one finds it in force,
    // leaves overwrite_set false and so does not turn it off while the outer node is still
    // drawing.
    if ((node->flags & qcls::kOverride) != 0 && s.overwrite_in_force == 0) {
        s.overwrite_in_force = 1;
        view_set_overwrite(1);
        sc.overwrite_set = true;
    }
    return sc;
}

void leave_caster_override(const Scoped& sc) {
    if (sc.shadow_saved) view_set_shadow_switch(sc.shadow);
    if (sc.overwrite_set) {
        state().overwrite_in_force = 0;
        view_set_overwrite(0);
    }
}

// Culls the node, pushes its matrix, alpha and fog, draws its model and children, and then pops it
// all. Up to the matrix push the function may leave early through done(); after that it has to run
// to the end, or the stacks stay out of step.
void visit_object3d(Node* node, std::int32_t siblings) {
    qcls::CameraState& s = state();
    auto* o = qcls::object3d_data(node);
    std::int32_t mask = top_mask();
    bool set_recompute = false;
    const bool tree_valid = (node->flags & qcls::kTreeValid) != 0;
    // A valid tree skips the test when the node is an only child, whose parent's result stands, or
    // when no clip plane is left to test and ring culling does not apply.
    const bool test =
        !tree_valid || (siblings >= 2 && (mask != 0 || (s.ring_cull != 0 && s.current_ring > 0)));
    auto done = [&] {
        if (set_recompute) s.recompute = 0;
    };
    if (test) {
        if (needs_refresh(node)) {
            // Without a bounding box there is no sphere to bring up to date. Nothing has been
            // raised or pushed yet, so a plain return is enough.
            if ((node->flags & qcls::kBboxNode) == 0) return;
            refresh(node, &set_recompute);
        }
        if (!sphere_passes(node, &mask)) return done();
    }
    const bool wants_alpha = (o->flags & qcls::kObjAlphaUsed) != 0;
    const bool wants_fog = (o->flags & qcls::kObjFogOverride) != 0;
    // Space on all the stacks is checked before anything is pushed, so a refusal has nothing to
    // unwind. A node without children needs no mask slot.
    if ((node->child_count > 0 && !room(g_hook.top, kClipMaskSlots, "clip mask")) ||
        (wants_alpha && !room(s.alpha_top, qcls::kAlphaStack, "alpha")) ||
        (wants_fog && !room(s.fog_top, qcls::kFogStack, "fog"))) {
        return done();
    }
    const bool transform = (o->flags & qcls::kObjNoTransform) == 0;
    if (transform) {
        // The cached matrix itself is the new top of the stack, so multiplying `local` into it
        // leaves the finished product there for later visits, which push it as it is. Recompute is
        // raised because the nodes below have moved along with this one.
        if (!tree_valid || (o->flags & qcls::kObjCacheStale) != 0) {
            qmath::matrix_push_copy(&o->cached);
            qmath::matrix_multiply(&o->local, 0);
            o->flags &= ~qcls::kObjCacheStale;
            if (s.recompute == 0) {
                s.recompute = 1;
                set_recompute = true;
            }
        } else {
            qmath::matrix_push(&o->cached);
        }
    }
    const Scoped sc = enter_caster_override(node);
    if (wants_alpha) alpha_push(o->alpha);
    if (wants_fog) {
        // Pushed by hand in place of a helper like alpha_push; fog_pop below is its counterpart
        // and reads the entry underneath.
        qcls::FogEntry& e = s.fog[++s.fog_top];
        std::memcpy(e.colour, o->fog_point, sizeof e.colour);
        e.amount = o->fog_amount;
        set_node_fog(o->fog_point, o->fog_amount);
    }
    bool drawn = true;
    // In the outer rings a node is also dropped when camera_before_node turns it down, unless its
    // model holds lights or overwriting is in force. The matrix, alpha and fog are already pushed
    // here, so a dropped node still runs through the pops and does not return.
    if (siblings != 1 && s.ring_cull != 0 && s.current_ring > 0 && s.overwrite_in_force == 0) {
        drawn = (node->model != nullptr && node->model->light_count > 0) ||
                camera_before_node(node->sphere, node->sphere[3]) != 0;
    }
    if (drawn) {
        node->flags |= kDrawnMark;
        draw_model(node, mask);
        if (node->child_count > 0) visit_children(node, mask);
    }
    leave_caster_override(sc);
    if (wants_alpha) alpha_pop();
    if (wants_fog) fog_pop();
    if (transform) qmath::matrix_pop();
    done();
}

// Draws the children of a level of detail when the camera's distance lies in its range, faded or
// scaled near the edges. The distance d and the near and far bounds are squares, while h and the
// fade widths are plain distances. The node's own model is not drawn here.
void visit_lod(Node* node, std::int32_t siblings) {
    qcls::CameraState& s = state();
    auto* l = static_cast<qcls::LodData*>(node->class_data);
    std::int32_t mask = top_mask();
    bool set_recompute = false;
    auto done = [&] {
        if (set_recompute) s.recompute = 0;
    };
    float d;
    // Without a distance of its own, the node uses the one last stored at this depth, which comes
    // from an enclosing lod or from an earlier one at the same depth.
    if (l->own_distance == 0) {
        d = s.lod[s.lod_depth].distance;
    } else {
        if (needs_refresh(node)) refresh(node, &set_recompute);
        qcls::LodEntry& e = s.lod[s.lod_depth];
        std::memcpy(e.centre, node->sphere, sizeof e.centre);
        const qcls::CameraData* c = s.current;
        d = 0.0f;
        if (c != nullptr) {
            for (int k = 0; k < 3; ++k) {
                const float v = c->world_position[k] - e.centre[k];
                d += v * v;
            }
            // The factor applies to the square: with a factor of 4, a camera 100 units away gives
            // d = 40000 and counts as 200 away.
            d *= c->lod_factor;
        }
        e.distance = d;
    }
    // The range includes its near bound and excludes its far one, so of two levels that share a
    // bound exactly one is drawn. The negated form also turns away a NaN.
    if (!(l->near_bound <= d && d < l->far_bound)) return done();
    // Capped at fade_end, so the fade fractions below do not run past their end. With a fade width
    // of 0, h cannot exceed fade_end, and the division by the width is not reached.
    const float h = std::min(l->fade_end, qmath::fast_sqrt(d));
    float factors[3] = {1.0f, 1.0f, 1.0f};
    bool scaled = false;
    for (int k = 0; k < 3; ++k) {
        if (!(l->scale_fade_switch[k] > kSwitchOn)) continue;
        scaled = true;
        const float w = l->scale_fade_width[k];
        // The scale goes linearly from 1 at the start of the fade to scale_fade_end at fade_end.
        // With fade_end 100, width 20, end scale 0.5 and h = 90, it is 1 - (0.5 - 1) * (80 - 90) /
        // 20 = 0.75.
        if (h > l->fade_end - w)
            factors[k] = 1.0f - (l->scale_fade_end[k] - 1.0f) * ((l->fade_end - w) - h) / w;
    }
    // A uniform scale takes the first axis's factor for all three.
    if (l->factor != 0) factors[1] = factors[2] = factors[0];
    float alpha = 1.0f;
    // Falls to 0 at fade_end: with fade_end 100, a width of 20 and h = 95, alpha is 5 / 20 = 0.25.
    if (l->alpha_fade_switch > kSwitchOn && h > l->fade_end - l->alpha_fade_width) {
        alpha = (l->fade_end - h) / l->alpha_fade_width;
    }
    // Fades in from the near edge. A near bound of 2500 gives v = 50, so with a width of 10 and h
    // = 53 alpha is 0.3. Raising h to at least v keeps the result from going negative, and the
    // smaller of the near and far fades wins.
    if (l->near_fade_switch > kSwitchOn) {
        const float v = qmath::fast_sqrt(l->near_bound);
        const float hm = std::max(v, h);
        if (l->near_fade_width + v > hm) alpha = std::min(alpha, (hm - v) / l->near_fade_width);
    }
    const bool wants_alpha = alpha < 1.0f;
    // The view test comes after the range test, so levels that are not in range cost no sphere
    // test.
    if (mask != 0 && siblings >= 2) {
        if ((node->update_flags & qcls::kMovedSinceDrawn) != 0 || s.recompute != 0)
            refresh(node, &set_recompute);
        if (!sphere_passes(node, &mask)) return done();
    }
    // As in visit_object3d, space is checked for everything before the first push. The lod and
    // alpha slots are needed just when there are children to visit.
    if (!room(g_hook.top, kClipMaskSlots, "clip mask") ||
        (node->child_count > 0 && (!room(s.lod_depth, qcls::kLodStack, "level-of-detail") ||
                                   (wants_alpha && !room(s.alpha_top, qcls::kAlphaStack, "alpha"))))) {
        return done();
    }
    node->flags |= kDrawnMark;
    push_mask(mask);
    if (l->fog_fade_switch != 0) {
        s.morph_switch = 1;
        const float start = l->far_bound - l->fog_fade_width;
        // Unlike the fades above, this works on squares. With a far bound of 10000, a width of
        // 2000 and d = 9000, the start is 8000 and the morph value 0.5. draw_model copies it into
        // the models drawn below this node.
        s.morph_value = d > start ? (d - start) / l->fog_fade_width : 0.0f;
    }
    if (node->child_count > 0) {
        // The children get a copy of this entry one level down. A nested lod that measures its own
        // distance overwrites the copy and leaves this level's entry alone.
        s.lod[s.lod_depth + 1] = s.lod[s.lod_depth];
        ++s.lod_depth;
        // Storage for the scaled matrix while it is on the stack. It lives in this block, so the
        // pop has to come before the block ends.
        qmath::Matrix43 storage;
        if (scaled) {
            qmath::matrix_push_copy(&storage);
            qmath::matrix_scale(factors[0], factors[1], factors[2]);
        }
        if (wants_alpha) alpha_push(alpha);
        const Scoped sc = enter_caster_override(node);
        for (std::int32_t i = 0; i < node->child_count && node->children != nullptr; ++i) {
            visit_node(node->children[i], node->child_count);
        }
        leave_caster_override(sc);
        if (wants_alpha) alpha_pop();
        if (scaled) qmath::matrix_pop();
        --s.lod_depth;
    }
    s.morph_switch = 0;
    pop_mask();
    done();
}

// The sequence and switch visits: the children chosen, under one mask push.
template <typename Choose>
void visit_chooser(Node* node, std::int32_t siblings, Choose choose) {
    qcls::CameraState& s = state();
    std::int32_t mask = top_mask();
    bool set_recompute = false;
    if (mask != 0 && siblings >= 2) {
        if ((node->update_flags & qcls::kMovedSinceDrawn) != 0 || s.recompute != 0)
            refresh(node, &set_recompute);
        if (!sphere_passes(node, &mask)) {
            if (set_recompute) s.recompute = 0;
            return;
        }
    }
    if (room(g_hook.top, kClipMaskSlots, "clip mask")) {
        node->flags |= kDrawnMark;
        push_mask(mask);
        choose();
        pop_mask();
    }
    if (set_recompute) s.recompute = 0;
}

// A sequence that is not running draws nothing, not even its current entry. The index and the
// entry's node are checked here because this data is used as it stands in the scene.
void visit_sequence(Node* node, std::int32_t siblings) {
    auto* q = static_cast<qcls::SequenceData*>(node->class_data);
    if (q->running == 0) return;
    visit_chooser(node, siblings, [&] {
        if (q->entries != nullptr && q->current >= 0 && q->current < q->count &&
            q->entries[q->current].node) {
            visit_node(q->entries[q->current].node, node->child_count);
        }
    });
}

void visit_switch(Node* node, std::int32_t siblings) {
    auto* w = static_cast<qcls::SwitchData*>(node->class_data);
    visit_chooser(node, siblings, [&] {
        if (w->masks == nullptr || w->current_row < 0 || w->current_row >= w->row_count) return;
        const std::uint32_t bits = static_cast<std::uint32_t>(w->masks[w->current_row]);
        for (std::int32_t i = 0; i < node->child_count && node->children != nullptr; ++i) {
            // Bit i of the current row decides child i. A row of 5 shows children 0 and 2, and
            // since the bit number wraps at 32, children 32 and 34 as well.
            if ((bits >> (i % 32)) & 1u) visit_node(node->children[i], node->child_count);
        }
    });
}

// The opening of a visit of a node that may move: a node whose tree is not
// valid, or one among siblings under a live clip mask, is refreshed and
// tested against the view; one with children needs room for their mask.
// False when the node is passed over (the recompute it set is undone).
bool enter_visible(Node* node, std::int32_t siblings, std::int32_t* mask, bool* set_recompute) {
    const bool tree_valid = (node->flags & qcls::kTreeValid) != 0;
    bool visible = true;
    // The test may narrow `mask`, and the caller passes the narrowed one on to the children. Ring
    // culling plays no part here, unlike in visit_object3d.
    if (!tree_valid || (siblings >= 2 && *mask != 0)) {
        if (needs_refresh(node)) refresh(node, set_recompute);
        visible = sphere_passes(node, mask);
    }
    if (visible && node->child_count > 0 && !room(g_hook.top, kClipMaskSlots, "clip mask")) visible = false;
    if (!visible) {
        if (*set_recompute) state().recompute = 0;
        return false;
    }
    node->flags |= kDrawnMark;
    return true;
}

void visit_animate(Node* node, std::int32_t siblings) {
    qcls::CameraState& s = state();
    auto* a = static_cast<qcls::AnimateData*>(node->class_data);
    std::int32_t mask = top_mask();
    bool set_recompute = false;
    if (!enter_visible(node, siblings, &mask, &set_recompute)) return;
    // Just a playing animation has a matrix to apply; otherwise the model and the children are
    // drawn under the parent's. The product is built in world_matrix, which is the top of the
    // stack until the pop. Recompute is raised because the nodes below move with the animation.
    const bool playing = (a->flags & qcls::kAnimPlaying) != 0;
    if (playing) {
        qmath::matrix_push_copy(&a->world_matrix);
        qmath::matrix_multiply(&a->matrix, 0);
        if (s.recompute == 0) {
            s.recompute = 1;
            set_recompute = true;
        }
    }
    draw_model(node, mask);
    if (node->child_count > 0) visit_children(node, mask);
    if (playing) qmath::matrix_pop();
    if (set_recompute) s.recompute = 0;
}

void report_unknown(const Node* node) {
    // One byte longer than the name field, so that a name filling the whole field still ends in a
    // zero.
    char name[qcls::kNameSize + 1];
    std::memcpy(name, node->name, qcls::kNameSize);
    name[qcls::kNameSize] = '\0';
    std::fprintf(stderr, "Unrecognized node rendering type: %s\n", name);
}

qcls::CameraCallbacks& callbacks() {
    return qcls::camera_callbacks();
}

void call_begin() {
    if (callbacks().scene_begin != nullptr) callbacks().scene_begin();
}

void call_after_draw() {
    if (callbacks().flush_sorted_polys != nullptr) callbacks().flush_sorted_polys();
}

// The overlay and the remaining polygons are flushed before the scene is closed. Each callback is
// optional.
void call_finish_and_end() {
    qcls::CameraCallbacks& cb = callbacks();
    if (cb.flush_overlay != nullptr) cb.flush_overlay();
    if (cb.flush_polygons != nullptr) cb.flush_polygons();
    if (cb.scene_end != nullptr) cb.scene_end();
}

// Steps 1 to 4 of both passes: the camera current, its view computed, its
// followers moved and its world's lights collected and placed.
qcls::Node* make_current(qcls::Node* camera, qcls::CameraData* c) {
    qcls::CameraState& s = state();
    s.current = c;
    qcls::Node* world = c->world;
    // A camera linked to a node of another class draws no world.
    if (world != nullptr && (world->class_type != qcls::kClassWorld || world->class_data == nullptr))
        world = nullptr;
    world_lights_begin(world, (c->flags & qcls::kCameraUnlit) != 0 ? 1 : 0);
    qcls::camera_compute_view(camera, nullptr);
    camera_place_followers();
    view_set_camera(camera);
    world_lights_place(world);
    if (callbacks().world_sounds != nullptr) callbacks().world_sounds(callbacks().user, world);
    return world;
}

// Gathers and then rotates through the optional callbacks; with the shadow switch off neither
// runs.
void shadows_gather() {
    if (view_params().shadow_switch == 0) return;
    const CameraDrawCallbacks& d = camera_draw_callbacks();
    if (d.gather != nullptr) d.gather(d.hook_data);
    if (d.rotate != nullptr) d.rotate(d.hook_data);
}

// Reports the outline of each marked region of the camera's window, and does so just when at least
// two cameras exist. The window data is read as raw bytes: up to four records of 52 bytes start at
// byte 16 and end at 16 + 4 * 52 = 224, where the word with the count begins. The top bit of that
// word is a switch and not part of the count.
void window_outlines(qcls::Node* camera) {
    if (qcls::list_count(qcls::kListCamera) < 2) return;
    qcls::Node* window = qcls::camera_data(camera)->window;
    if (window == nullptr || window->class_type != qcls::kClassWindow || window->class_data == nullptr)
        return;
    const auto* bytes = static_cast<const std::uint8_t*>(window->class_data);
    std::uint32_t word;
    std::memcpy(&word, bytes + 224, 4);
    const std::uint32_t count = word & 0x7FFFFFFFu;
    if ((word & 0x80000000u) == 0 || count == 0 || callbacks().window_outline == nullptr) return;
    for (std::uint32_t i = 0; i < count && i < 4; ++i) {
        const std::uint8_t* rec = bytes + 16 + 52 * i;
        std::uint32_t own;
        // The word after the four corner points marks the region as in use by its top bit.
        std::memcpy(&own, rec + 48, 4);
        if ((own & 0x80000000u) == 0) continue;
        std::int32_t rect[4] = {0, 0, 0, 0};
        // The rectangle is the smallest one around the four corners, as left, top, right, bottom.
        // The first corner seeds all four sides, so the zeros above do not count as a corner. The
        // conversion to integers cuts towards zero.
        for (int p = 0; p < 4; ++p) {
            float xy[2];
            std::memcpy(xy, rec + 12 * p, sizeof xy);
            const auto x = static_cast<std::int32_t>(xy[0]);
            const auto y = static_cast<std::int32_t>(xy[1]);
            if (p == 0 || x < rect[0]) rect[0] = x;
            if (p == 0 || y < rect[1]) rect[1] = y;
            if (p == 0 || x > rect[2]) rect[2] = x;
            if (p == 0 || y > rect[3]) rect[3] = y;
        }
        callbacks().window_outline(callbacks().user, rect);
    }
}

// Undoes the choice of lights made for the last cell, so that nodes drawn after the rings are lit
// by all the world's lights. An entry whose node and data do not belong together is passed over.
void set_in_cell_all(qcls::WorldData* w) {
    for (std::int32_t i = 0; i < w->light_count && w->lights != nullptr && w->light_data != nullptr; ++i) {
        const qcls::Node* ln = w->lights[i];
        if (ln != nullptr && ln->class_type == qcls::kClassLight && ln->class_data == w->light_data[i]) {
            w->light_data[i]->flags |= kLightInCell;
        }
    }
}

// Draws the instances placed in a cell, each faded by its distance from the camera. Matrix,
// position and zone are written into the instance's node just before the visit, so one node can
// stand at many places in turn; they are left as the last instance set them.
void draw_placed(qcls::Cell* cell, const qcls::CameraData* c) {
    for (std::int32_t i = 0; i < cell->placed_count && cell->placed != nullptr; ++i) {
        qcls::PlacedInstance& p = cell->placed[i];
        if (p.node == nullptr) continue;
        const float* at = p.matrix.m[3];
        float t = 0.0f;
        for (int k = 0; k < 3; ++k) {
            const float v = c->world_position[k] - at[k];
            t += v * v;
        }
        float alpha = 1.0f;
        // Both bounds are squares. Up to near_squared the instance is opaque, and beyond it alpha
        // is fade * (far_squared - t): with bounds 100 and 200, a fade of 0.01 and t = 150, alpha
        // is 0.5.
        if (t > p.near_squared) {
            if (!(p.far_squared > t)) continue;
            alpha = p.fade * (p.far_squared - t);
            if (!(alpha > 0.0f)) continue;
        }
        const bool pushed = alpha < 1.0f;
        if (pushed && !room(state().alpha_top, qcls::kAlphaStack, "alpha")) continue;
        if (pushed) alpha_push(alpha);
        // Just the centre of the sphere is moved; the radius in the fourth value stays.
        std::memcpy(p.node->sphere, at, 3 * sizeof(float));
        if (p.node->class_type == qcls::kClassObject3d && p.node->class_data != nullptr) {
            auto* o = qcls::object3d_data(p.node);
            o->flags &= ~qcls::kObjNoTransform;
            // The cached matrix is written along with the local one, because visit_object3d pushes
            // the cached one unchanged when it is not marked stale.
            o->local = p.matrix;
            o->cached = p.matrix;
        }
        p.node->zone_id = p.zone_id;
        visit_node(p.node, cell->placed_count);
        if (pushed) alpha_pop();
    }
}

}  // namespace

NodeDrawHook& node_draw_hook() {
    return g_hook;
}

// Points at the entry that is on top now. After a push or pop it no longer refers to the top.
std::int32_t* clip_mask_top() {
    return &g_hook.masks[g_hook.top];
}

// Takes the clip box, the screen rectangle and the viewport from the camera and its window. A
// camera without data is still recorded as the current one, but the bounds keep their earlier
// values.
void view_set_camera(qcls::Node* camera) {
    ViewParams& v = view_params();
    g_view_camera = camera;
    v.camera = camera;
    qcls::CameraData* c = qcls::camera_data(camera);
    if (c == nullptr) return;
    set_planes_camera(qcls::camera_planes(c));
    v.clip.min[2] = c->clip_near;
    v.clip.max[2] = c->clip_far;
    std::int32_t x = 0, y = 0, w = kDefaultWindowWidth, h = kDefaultWindowHeight;
    qcls::Node* window = c->window;
    const bool usable = window != nullptr && window->class_type == qcls::kClassWindow && window->class_data;
    // Origin and size fall back separately: without a usable window, or when a query fails, the
    // origin is (0, 0) and the size the default. Both values of a pair are reset, so one that was
    // half filled in is not used.
    if (!usable || qcls::window_get_origin(window, &x, &y) != 0) x = y = 0;
    if (!usable || qcls::window_get_resolution(window, &w, &h) != 0) {
        w = kDefaultWindowWidth;
        h = kDefaultWindowHeight;
    }
    const auto fx = static_cast<float>(x), fy = static_cast<float>(y);
    const auto fw = static_cast<float>(w), fh = static_cast<float>(h);
    // For a window at x = 10 that is 640 wide, the accelerated bounds are 10 to 650.001. Otherwise
    // they are 9.501 to 651.499, with the far edge at 650.499.
    if (qvid::fog_state().accelerated != 0) {
        v.clip.min[0] = fx;
        v.clip.min[1] = fy;
        v.clip.max[0] = v.clip.far_edge[0] = fx + fw + 0.001f;
        v.clip.max[1] = v.clip.far_edge[1] = fy + fh + 0.001f;
    } else {
        v.clip.min[0] = fx - 0.499f;
        v.clip.min[1] = fy - 0.499f;
        v.clip.max[0] = fx + fw + 1.499f;
        v.clip.max[1] = fy + fh + 1.499f;
        v.clip.far_edge[0] = fx + fw + 0.499f;
        v.clip.far_edge[1] = fy + fh + 0.499f;
    }
    v.screen[0] = fx;
    v.screen[1] = fy;
    v.screen[2] = fx + fw - 0.001f;
    v.screen[3] = fy + fh - 0.001f;
    // set_viewport reads the same accelerated flag as the branch above, so clip box and depth
    // scale agree as long as the flag does not change between them.
    qmath::set_viewport(fx, fy, fw / 2.0f, fh / 2.0f, c->cot_h, c->cot_v, c->clip_near, c->clip_far);
    qmath::set_view_angles(c->effective_fov[0], c->effective_fov[1]);
}

qcls::Node* view_current_camera() {
    return g_view_camera;
}

// Rebuilds the list of lights for the frame from the active light nodes. The slots are packed, so
// a slot number is not an index into `nodes`. `directed` is the slot of the last directed light,
// or -1. A count of 0 empties the list, and the arrays are then not read.
void lights_begin(qcls::Node** nodes, LightData** data, std::int32_t count) {
    FrameLights& f = frame_lights();
    f.nodes = nodes;
    f.data = data;
    f.count = count;
    f.active = 0;
    f.directed = -1;
    for (std::int32_t i = 0; i < count; ++i) {
        qcls::Node* node = nodes[i];
        if (node == nullptr || (node->flags & qcls::kActive) == 0) continue;
        // Only a light node's own record is read as a light.
        if (node->class_type != qcls::kClassLight || data[i] == nullptr || data[i] != node->class_data)
            continue;
        // The lights past the limit are left out, and the message comes once a call because the
        // loop ends.
        if (f.active == kMaxLights) {
            qerr::report(512, "qModel\\gmod_light", 283, "Not enough MAX_LIGHTS: 128; requesting more.");
            break;
        }
        LightSlot& slot = f.slots[f.active];
        slot.light = data[i];
        slot.node = node;
        if (data[i] != nullptr && (data[i]->flags & kLightDirected) != 0) f.directed = f.active;
        ++f.active;
    }
    f.any = f.active > 0 ? 1 : 0;
}

int world_lights_begin(qcls::Node* world, std::int32_t unlit) {
    qcls::WorldData* w = world != nullptr ? static_cast<qcls::WorldData*>(world->class_data) : nullptr;
    // An unlit camera or a missing world still begins an empty list, so the lights of the previous
    // pass do not stay in force.
    if (w == nullptr || unlit != 0) {
        lights_begin(nullptr, nullptr, 0);
        return 0;
    }
    lights_begin(w->lights, w->light_data, w->light_count);
    return 0;
}

// Places each light node of the world, active or not.
int world_lights_place(qcls::Node* world) {
    auto* w = world != nullptr ? static_cast<qcls::WorldData*>(world->class_data) : nullptr;
    if (w == nullptr || w->lights == nullptr) return 0;
    for (std::int32_t i = 0; i < w->light_count; ++i) {
        qcls::Node* light = w->lights[i];
        if (light != nullptr && light->class_type == qcls::kClassLight) qcls::light_place(light);
    }
    return 0;
}

// Derives the node's bounding sphere from the eight corners of its box, by way of the box aligned
// to the axes around them. When there are no corners to be had, the old sphere stays as it was.
void node_refresh_bounds(qcls::Node* node) {
    float corners[24];
    if (qcls::node_bbox_corners(node, corners) != 0) return;
    float lo[3], hi[3];
    // The first corner seeds both limits, so the loop starts at the second.
    for (int k = 0; k < 3; ++k) lo[k] = hi[k] = corners[k];
    for (int i = 1; i < 8; ++i) {
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], corners[3 * i + k]);
            hi[k] = std::max(hi[k], corners[3 * i + k]);
        }
    }
    qcls::box_sphere(lo, hi, node->sphere, &node->sphere[3]);
}

bool node_casts_shadow(const qcls::Node* node) {
    const ShadowList& l = shadow_list();
    for (std::int32_t i = 0; i < l.selection_count && l.selection != nullptr; ++i) {
        if (l.selection[i] != nullptr && l.selection[i]->caster == node) return true;
    }
    return false;
}

// Object3d and lod nodes are the ones that cast shadows. The other known classes end the walk, so
// nothing below them casts one either.
void shadow_visit(qcls::Node* node) {
    if (node == nullptr) return;
    switch (node->class_type) {
        case qcls::kClassObject3d:
            if (node->class_data != nullptr) shadow_visit_object3d(node);
            return;
        case qcls::kClassLod:
            if (node->class_data != nullptr) shadow_visit_lod(node);
            return;
        case qcls::kClassCamera:
        case qcls::kClassSequence:
        case qcls::kClassAnimate:
        case qcls::kClassLight:
        case qcls::kClassSound:
        case qcls::kClassSwitch:
            return;
        default:
            report_unknown(node);
            return;
    }
}

namespace {

void shadow_model(qcls::Node* node) {
    if (node->model == nullptr) return;
    if (state().morph_switch != 0) {
        node->model->flags |= 0x08;
        node->model->morph_factor = state().morph_value;
    }
    // When the images would not be seen, the drawing alone is skipped; the walk goes on marking
    // nodes and bringing matrices up to date.
    if (!shadow_images_unseen()) shadow_rasterize_model(node);
}

void shadow_children(qcls::Node* node) {
    for (std::int32_t i = 0; i < node->child_count && node->children != nullptr; ++i)
        shadow_visit(node->children[i]);
}

}  // namespace

// No sphere test is made, since something outside the view can still throw its shadow into it.
// Matrices are handled as in visit_object3d, and a stale cached matrix brought up to date here is
// no longer marked stale for the view pass.
void shadow_visit_object3d(qcls::Node* node) {
    if ((node->flags & qcls::kActive) == 0) return;
    node->flags &= ~qcls::kUnk25;
    auto* o = qcls::object3d_data(node);
    if ((o->flags & qcls::kObjNoTransform) != 0) {
        node->flags |= kDrawnMark;
        shadow_model(node);
        shadow_children(node);
        return;
    }
    if ((node->flags & qcls::kTreeValid) == 0 || (o->flags & qcls::kObjCacheStale) != 0) {
        qmath::matrix_push_copy(&o->cached);
        qmath::matrix_multiply(&o->local, 0);
        o->flags &= ~qcls::kObjCacheStale;
    } else {
        qmath::matrix_push(&o->cached);
    }
    node->flags |= kDrawnMark;
    shadow_model(node);
    shadow_children(node);
    qmath::matrix_pop();
}

void shadow_visit_lod(qcls::Node* node) {
    if ((node->flags & qcls::kActive) == 0) return;
    const auto* l = static_cast<const qcls::LodData*>(node->class_data);
    // Just the nearest level, the one whose range starts at 0, casts a shadow, whatever level the
    // view shows.
    if (l->near_bound > 0.0f) return;
    node->flags |= kDrawnMark;
    shadow_model(node);
    shadow_children(node);
}

// Serves cameras, lights and sounds, whose place is given by angles and a position and not by a
// stored matrix. The matrix is built again at each visit in a local slot, so it must be popped
// before the function returns. Null angles mean no rotation.
void visit_transform_node(qcls::Node* node, std::int32_t siblings, float* rotation, float* translation) {
    qcls::CameraState& s = state();
    std::int32_t mask = top_mask();
    bool set_recompute = false;
    if (!enter_visible(node, siblings, &mask, &set_recompute)) return;
    qmath::Matrix43 slot;
    qmath::matrix_push_copy(&slot);
    static const float kOnes[3] = {1.0f, 1.0f, 1.0f};
    static const float kZero[3] = {0.0f, 0.0f, 0.0f};
    qmath::matrix_from_euler(rotation != nullptr ? rotation : kZero, translation, kOnes);
    if (s.recompute == 0) {
        s.recompute = 1;
        set_recompute = true;
    }
    draw_model(node, mask);
    if (node->child_count > 0) visit_children(node, mask);
    qmath::matrix_pop();
    if (set_recompute) s.recompute = 0;
}

// The one way into the walk for every node. A null node or one in a zone that is not visible
// returns before it uses up any of the pass's budget and before the callbacks run.
void visit_node(qcls::Node* node, std::int32_t siblings) {
    if (node == nullptr) return;
    if (!zone_visible(node->zone_id)) return;
    if (g_pass.visits_left-- <= 0) {
        if (!g_pass.budget_said) {
            g_pass.budget_said = true;
            std::printf(
                "kv3: a camera pass met more nodes than the scene holds many times over; the rest is "
                "not drawn\n");
        }
        return;
    }
    qcls::CameraState& s = state();
    // Runs before the active flag and the class data are read, so the callback can still switch
    // the node on or off for this visit.
    if ((node->update_flags & qcls::kPreVisit) != 0 && s.pre_visit != nullptr) s.pre_visit(node);
    const bool has_data = node->class_data != nullptr;
    const bool active = (node->flags & qcls::kActive) != 0;
    switch (node->class_type) {
        case qcls::kClassCamera:
        case qcls::kClassLight:
        case qcls::kClassSound:
        case qcls::kClassObject3d:
        case qcls::kClassLod:
        case qcls::kClassSequence:
        case qcls::kClassAnimate:
        case qcls::kClassSwitch:
            // A known node that is inactive or has no data is passed over quietly, but still
            // reaches the post-visit callback below.
            if (!active || !has_data) break;
            node->flags &= ~qcls::kUnk25;
            switch (node->class_type) {
                case qcls::kClassCamera: {
                    auto* c = qcls::camera_data(node);
                    visit_transform_node(node, siblings, c->rotation, c->translation);
                    break;
                }
                case qcls::kClassLight: {
                    auto* l = qcls::light_data(node);
                    visit_transform_node(node, siblings, l->orientation, l->position);
                    break;
                }
                case qcls::kClassSound:
                    visit_transform_node(node, siblings, nullptr, qcls::sound_data(node)->position);
                    break;
                case qcls::kClassObject3d:
                    visit_object3d(node, siblings);
                    break;
                case qcls::kClassLod:
                    visit_lod(node, siblings);
                    break;
                case qcls::kClassSequence:
                    visit_sequence(node, siblings);
                    break;
                case qcls::kClassAnimate:
                    visit_animate(node, siblings);
                    break;
                // Just a switch can get here, because the outer cases let no other class through.
                default:
                    visit_switch(node, siblings);
                    break;
            }
            break;
        default:
            report_unknown(node);
            break;
    }
    if ((node->update_flags & qcls::kPostVisit) != 0 && s.post_visit != nullptr) s.post_visit(node);
}

void camera_place_followers() {
    qcls::CameraData* c = state().current;
    // Only object3d nodes are moved: a link to a node of another class (a
    // damaged world) is left alone.
    const auto movable = [](const qcls::Node* n) {
        return n != nullptr && n->class_type == qcls::kClassObject3d && n->class_data != nullptr;
    };
    if (c != nullptr) {
        if (movable(c->follow)) {
            qcls::object3d_set_translate(c->follow, c->world_position[0], c->world_position[1],
                                         c->world_position[2]);
        }
        // This follower moves with the camera in x and z and keeps its own height. If its position
        // cannot be read, it stays where it is.
        if (movable(c->ground_follow)) {
            float x, y, z;
            if (qcls::object3d_get_translate(c->ground_follow, &x, &y, &z) == 0) {
                qcls::object3d_set_translate(c->ground_follow, c->world_position[0], y, c->world_position[2]);
            }
        }
    }
    // Runs even when there is no current camera.
    qcls::SceneCallbacks& scene = qcls::scene_callbacks();
    if (scene.scene_update != nullptr) scene.scene_update(scene.user);
}

// Draws the tree under `node` as seen by `camera`. With draw_switch 0 the camera, lights and
// shadows are still set up, but no node is visited. Returns 1 when either node is null and 0
// otherwise, also when the camera has no data.
int draw_camera(qcls::Node* camera, qcls::Node* node, std::int32_t draw_switch) {
    if (camera == nullptr || node == nullptr) return 1;
    qcls::CameraData* c = qcls::camera_data(camera);
    if (c == nullptr) {
        qerr::report(1024, "qClass\\Camera", 2082, qcls::kNullData);
        return 0;
    }
    begin_pass();
    qmath::Matrix43 slot;
    qmath::matrix_push(&slot);
    make_current(camera, c);
    shadows_gather();
    if (view_params().shadow_switch != 0) shadow_select_all();
    state().lod_depth = 0;
    if (draw_switch != 0) {
        std::memcpy(&zone_test_state().current, c->zones, 4);
        call_begin();
        // The walk starts with every clip plane live at the bottom of the mask stack.
        set_top_mask(kClipAll);
        qmath::Matrix43 root;
        qmath::matrix_push(&root);
        qmath::matrix_identity();
        // Starts the walk from the parent's place in the scene, so the node appears where it
        // stands and not at the origin. With several parents there is no single place to choose,
        // and the identity is kept.
        if (node->parent_count == 1 && node->parents != nullptr && node->parents[0] != nullptr) {
            gwNodeBuildNodeToAncestorMatrix(node->parents[0], 1);
        }
        // A sibling count of 2 keeps the node from being treated as an only child, which could
        // skip the view test.
        visit_node(node, 2);
        qmath::matrix_pop();
        call_after_draw();
        call_finish_and_end();
    }
    qmath::matrix_pop();
    return 0;
}

// Draws the world of the camera: zones first, then the rings of cells, then the world's own
// children. Returns 0 on every path. A camera without a world still opens and closes the scene.
int draw_camera_tiled(qcls::Node* camera, std::int32_t frame_step_switch) {
    qmath::matrix_stack_frame_check();
    if (camera == nullptr) return 0;
    qcls::CameraData* c = qcls::camera_data(camera);
    if (c == nullptr) {
        qerr::report(1024, "qClass\\Camera", 2082, qcls::kNullData);
        return 0;
    }
    begin_pass();
    qcls::CameraState& s = state();
    qmath::Matrix43 slot;
    qmath::matrix_push(&slot);
    qcls::Node* world = make_current(camera, c);
    shadows_gather();
    s.lod_depth = 0;
    ZoneTestState& zones = zone_test_state();
    // With a mode of 1 and zones given to the camera, those are used; otherwise they are looked up
    // from the camera's position.
    if (zones.tests_on != 0) {
        if (zones.tests_on == 1 && c->zones_given != 0) {
            std::memcpy(&zones.current, c->zones, 4);
        } else {
            const std::int32_t mode = zones.tests_on;
            // The lookup callback runs with zone tests off, and the mode is put back straight
            // after it.
            zones.tests_on = 0;
            std::uint8_t found[4] = {0, 0, 0, 0};
            std::int32_t answered = 0;
            if (callbacks().zone_lookup != nullptr) {
                answered = callbacks().zone_lookup(callbacks().user, world, c->world_position, found);
            }
            zones.tests_on = mode;
            // An answer with a zone is stored in the camera and in the test state, and no answer
            // clears both. An answer whose first byte is 0 changes neither, so the earlier zones
            // stay in force.
            if (answered != 0 && found[0] != 0) {
                std::memcpy(c->zones, found, 4);
                std::memcpy(&zones.current, found, 4);
            } else if (answered == 0) {
                ZoneList cleared;
                zone_list_clear(&cleared);
                std::memcpy(c->zones, &cleared, 4);
                zones.current = cleared;
            }
        }
        std::memcpy(s.zone, c->zones, 4);
    }
    call_begin();
    if (world != nullptr) draw_world_rings(world, camera, c);
    // The rings leave behind the shadows and the mask of their last cell. Both are set back to
    // everything before the world's own children are drawn.
    if (view_params().shadow_switch != 0) shadow_select_all();
    set_top_mask(kClipAll);
    if (world != nullptr) {
        for (std::int32_t i = 0; i < world->child_count && world->children != nullptr; ++i) {
            visit_node(world->children[i], 2);
        }
    }
    if (callbacks().environment_pass != nullptr) callbacks().environment_pass(0);
    qmath::matrix_pop();
    call_after_draw();
    // The frame step callback runs between two flushes, so what it adds is flushed before the
    // scene is closed.
    if (frame_step_switch != 0 && callbacks().frame_step != nullptr) {
        callbacks().frame_step(callbacks().user, qcls::frame_step());
    }
    call_after_draw();
    call_finish_and_end();
    window_outlines(camera);
    return 0;
}

namespace {

// A cell's nodes lie anywhere in the node pool, so in a world larger than the
// caches every node the walk meets is a wait on memory; asking for the nodes a
// few places ahead (and the class data of those nearer) keeps the walk's cost
// per node the same however many nodes the world holds.
constexpr std::int32_t kNodesAhead = 8;
constexpr std::int32_t kDataAhead = 4;

}  // namespace

// Lays out the rings of cells around the camera and draws them in turn. For each cell the eye
// offset, the lights in reach, the fog, the shadows and the clip mask are set before its nodes are
// visited, and all but the mask and the shadows are put back at the end.
void draw_world_rings(qcls::Node* world, qcls::Node* camera, qcls::CameraData* c) {
    qcls::WorldData* w = qcls::world_data(world);
    qcls::CameraState& s = state();
    if (w->virtual_partition != 0) {
        qcls::tile_footprint_repeating(world, c);
    } else {
        qcls::tile_footprint(world, c);
    }
    const bool fog = fog_switch_value() != 0;
    const float near = fog ? fog_near() : 0.0f;
    bool offset_placed = false;
    DrawContext& ctx = draw_context();
    for (std::int32_t ring = 0; ring < qcls::kTilerRings; ++ring) {
        s.current_ring = ring;
        const qcls::Ring& r = s.rings[ring];
        for (std::int32_t e = 0; e < r.count; ++e) {
            const qcls::RingCell& entry = r.cells[e];
            qcls::Cell* cell = qcls::world_cell(w, entry.column, entry.row);
            if (cell == nullptr) continue;
            if (entry.repeated != 0) {
                // A repeated cell is drawn by moving the eye the opposite way and leaving its
                // nodes where they are: a copy 1000 units along x is seen from an eye shifted by
                // -1000.
                const float eye[3] = {-entry.offset_x, 0.0f, -entry.offset_z};
                qcls::camera_compute_view(camera, eye);
                std::memcpy(ctx.eye_offset, eye, sizeof eye);
                offset_placed = true;
            } else if (offset_placed) {
                qcls::camera_compute_view(camera, nullptr);
                for (float& v : ctx.eye_offset) v = 0.0f;
                offset_placed = false;
            }
            if (s.ring_cull != 0 && ring != 0 && camera_before_node(cell->centre, cell->radius) == 0)
                continue;
            for (std::int32_t i = 0; i < w->light_count && w->lights != nullptr && w->light_data != nullptr;
                 ++i) {
                qcls::Node* ln = w->lights[i];
                LightData* l = w->light_data[i];
                if (ln == nullptr || l == nullptr || (ln->flags & qcls::kActive) == 0) continue;
                if (ln->class_type != qcls::kClassLight || ln->class_data != l) continue;
                // A ranged point light counts for the cell when the two spheres overlap. With a
                // cell radius of 50 and a range of 30 the reach is 80, so a light 70 away is in
                // (4900 < 6400) and one exactly 80 away is not. Other lights count for each cell.
                if ((l->flags & kLightRanged) != 0 && (l->flags & kLightPoint) != 0) {
                    float q = 0.0f;
                    for (int k = 0; k < 3; ++k) {
                        const float v = cell->centre[k] - l->world_position[k];
                        q += v * v;
                    }
                    const float reach = cell->radius + l->far_range;
                    if (reach * reach > q) {
                        l->flags |= kLightInCell;
                    } else {
                        l->flags &= ~kLightInCell;
                    }
                } else {
                    l->flags |= kLightInCell;
                }
            }
            if (fog) {
                float q = 0.0f;
                for (int k = 0; k < 3; ++k) {
                    const float v = cell->centre[k] - c->world_position[k];
                    q += v * v;
                }
                // Fog is on just for cells that reach as far as its start. With a start of 500 and
                // a radius of 100, a cell centred 380 away ends at 490 and is drawn without fog,
                // while one at 400 ends at 510 and gets it.
                qvid::set_fog_switch(near <= cell->radius * 1.1f + std::sqrt(q) ? 1 : 0);
            }
            if (view_params().shadow_switch != 0) {
                const CameraDrawCallbacks& d = camera_draw_callbacks();
                if (d.keep_window != nullptr) d.keep_window(d.hook_data, cell->box_min);
                shadow_select_window();
            }
            // Replaces the bottom entry and does not push, since cells follow one another and each
            // brings its own mask.
            set_top_mask(entry.mask);
            for (std::int16_t i = 0; i < cell->node_count && cell->nodes != nullptr; ++i) {
                {
                    // In the loop itself and without a branch: the compiler
                    // takes prefetches for work without effect and drops a
                    // function or a branch that holds nothing else. A
                    // prefetch never faults, so a null node needs no test;
                    // only its addresses are taken from a block of zeros, as
                    // none may be made from a null pointer.
                    alignas(64) static const char kNoData[sizeof(qcls::Node) + sizeof(qcls::Object3dData)] = {};
                    // Looking ahead stops at the last node, so the end of the list is not passed.
                    // The loop runs for a non-empty cell, so this index is at least 0.
                    const std::int32_t last = cell->node_count - 1;
                    const qcls::Node* next = cell->nodes[std::min(i + kNodesAhead, last)];
                    const auto* ahead = next != nullptr ? reinterpret_cast<const char*>(next) : kNoData;
                    for (std::size_t at = 0; at < sizeof(qcls::Node); at += 64)
                        __builtin_prefetch(ahead + at);
                    const qcls::Node* soon = cell->nodes[std::min(i + kDataAhead, last)];
                    const void* soon_data = soon != nullptr ? soon->class_data : nullptr;
                    const auto* data = soon_data != nullptr ? static_cast<const char*>(soon_data) : kNoData;
                    for (std::size_t at = 0; at < sizeof(qcls::Object3dData); at += 64)
                        __builtin_prefetch(data + at);
                }
                qcls::Node* n = cell->nodes[i];
                // In a repeated cell just the terrain is drawn. The null test is needed here
                // because the flags are read before visit_node gets to check the node.
                if (entry.repeated != 0 && (n == nullptr || (n->flags & qcls::kTerrain) == 0)) continue;
                visit_node(n, cell->node_count);
            }
            // Placed instances appear in the real cell and not in its repeats.
            if (entry.repeated == 0) draw_placed(cell, c);
        }
    }
    // The last cell may have left a shifted eye, a reduced set of lights and the fog off; what is
    // drawn next needs the full state again.
    qcls::camera_compute_view(camera, nullptr);
    for (float& v : ctx.eye_offset) v = 0.0f;
    set_in_cell_all(w);
    if (fog) qvid::set_fog_switch(1);
}

// Copies four bytes, so `out` must have room for them. They are the zones stored by the last
// draw_camera_tiled that ran with zone tests on.
int current_zone(std::uint8_t* out) {
    std::memcpy(out, state().zone, 4);
    return 0;
}

void set_node_alpha(float alpha) {
    view_params().alpha = alpha;
}

// A null colour leaves the earlier colour in place. An amount of no more than 1/255 turns the
// node's fog off, as it would not change a colour by a full step.
void set_node_fog(const float* colour, float amount) {
    DrawContext& ctx = draw_context();
    if (colour != nullptr) std::memcpy(ctx.node_fog_colour, colour, sizeof ctx.node_fog_colour);
    ctx.node_fog_amount = amount;
    ctx.node_fog = amount > kOneLevel ? 1 : 0;
}

void set_setting_lookup(SettingLookup lookup) {
    g_setting_lookup = lookup;
}

// Keeps a pointer to the setting and not its value, so a later change of the setting shows without
// another call, and its storage has to outlive this use. When it is not found the pointer is null
// and the number is -1.
void gfx_flags_select(std::int32_t hardware) {
    DrawContext& ctx = draw_context();
    ctx.gfx_flags = -1;
    const std::int32_t* word = g_setting_lookup != nullptr
                                   ? g_setting_lookup(hardware != 0 ? "GfxFlags_HW" : "GfxFlags_SW")
                                   : nullptr;
    ctx.gfx_flags_word = word;
}

// A known name wins over `value`, which is used just when the lookup finds nothing. The result is
// the value now in force.
std::int32_t gfx_flags_set(const char* name, std::int32_t value) {
    DrawContext& ctx = draw_context();
    const std::int32_t* word =
        (name != nullptr && g_setting_lookup != nullptr) ? g_setting_lookup(name) : nullptr;
    if (word != nullptr) {
        ctx.gfx_flags_word = word;
        return *word;
    }
    ctx.gfx_flags_word = nullptr;
    ctx.gfx_flags = value;
    return value;
}

int model_set_texture_scroll(Model* model, std::int32_t on, float u_speed, float v_speed) {
    if (model == nullptr) {
        qerr::report(512, "qModel\\gmod_init", 725, "ERROR setting model texture scroll data; Null ptr.");
        return 1;
    }
    // Just the lowest bit counts, so 2 turns scrolling off. The speeds are stored either way.
    if ((on & 1) != 0) {
        model->flags |= 0x10;
    } else {
        model->flags &= ~0x10u;
    }
    model->scroll[0] = u_speed;
    model->scroll[1] = v_speed;
    return 0;
}

// Empties the walk's stacks and installs draw_node as the draw function. The alpha and fog tops
// start at -1 because a push moves the top up before it writes, whereas the lod depth starts at 0,
// whose entry is read even outside a lod.
void drawing_reset() {
    view_reset();
    g_hook = NodeDrawHook{};
    g_hook.draw = &draw_node;
    qcls::CameraState& s = state();
    s.recompute = 0;
    s.lod_depth = 0;
    s.alpha_top = -1;
    s.fog_top = -1;
    s.morph_switch = 0;
    s.overwrite_in_force = 0;
}

}  // namespace qmod
