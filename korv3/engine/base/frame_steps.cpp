#include "korv3/engine/base/frame_steps.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "draxel/qclass/camera.h"
#include "draxel/qclass/node.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qutil/game_rand.h"
#include "draxel/switches/switches.h"
#include "korv3/engine/base/game_clock.h"

namespace korv3 {

namespace {

constexpr std::uint64_t kBillion = 1'000'000'000;
constexpr std::uint64_t kStepsPerSecond = 30;

FrameSteps g_frame_steps;

std::vector<NodeTween> g_tweens;
// The records the next step's are built in, swapped with them.
std::vector<NodeTween> g_next_tweens;
// The slots the last record walked, with their nodes.
struct WalkedSlot {
    std::int32_t slot;
    qcls::Node* node;
};
std::vector<WalkedSlot> g_walked_slots;
std::vector<TweenRestore> g_restores;
std::uint8_t g_tween_in_force = 0;

// The kind of values a node is interpolated by: 0 none, 1 twelve, 2 six.
std::int32_t tween_kind(const qcls::Node* node) {
    // The class first: it shares its cache line with the node's head, while
    // the class data lies further on, and most slots of a pool are free.
    if (node == nullptr) return 0;
    if (node->class_type == qcls::kClassObject3d) return node->class_data != nullptr ? 1 : 0;
    if (node->class_type != qcls::kClassCamera || node->class_data == nullptr) return 0;
    const auto* c = static_cast<const qcls::CameraData*>(node->class_data);
    return (c->flags & qcls::kCameraLocalMatrix) != 0 ? 1 : 2;
}

std::int32_t value_count(std::int32_t kind) {
    return kind == 1 ? 12 : (kind == 2 ? 6 : 0);
}

// The node's values of its kind, in the record's order.
void read_values(qcls::Node* node, std::int32_t kind, float* out) {
    if (node->class_type == qcls::kClassObject3d) {
        std::memcpy(out, &qcls::object3d_data(node)->local.m[0][0], 12 * sizeof(float));
        return;
    }
    const auto* c = static_cast<const qcls::CameraData*>(node->class_data);
    if (kind == 1) {
        std::memcpy(out, c->local_matrix, 12 * sizeof(float));
    } else {
        std::memcpy(out, c->translation, 3 * sizeof(float));
        std::memcpy(out + 3, c->rotation, 3 * sizeof(float));
    }
}

void write_values(qcls::Node* node, std::int32_t kind, const float* values) {
    if (node->class_type == qcls::kClassObject3d) {
        std::memcpy(&qcls::object3d_data(node)->local.m[0][0], values, 12 * sizeof(float));
        return;
    }
    auto* c = static_cast<qcls::CameraData*>(node->class_data);
    if (kind == 1) {
        std::memcpy(c->local_matrix, values, 12 * sizeof(float));
    } else {
        std::memcpy(c->translation, values, 3 * sizeof(float));
        std::memcpy(c->rotation, values + 3, 3 * sizeof(float));
    }
}

bool same_values(const float* a, const float* b, std::int32_t count) {
    // Sizes the compiler knows compare inline, without a library call a node.
    if (count == 12) return std::memcmp(a, b, 12 * sizeof(float)) == 0;
    if (count == 6) return std::memcmp(a, b, 6 * sizeof(float)) == 0;
    return std::memcmp(a, b, static_cast<std::size_t>(count) * sizeof(float)) == 0;
}

// The translation's place among the values of a kind.
std::int32_t translation_at(std::int32_t kind) {
    return kind == 1 ? 9 : 0;
}

void mark_changed(qcls::Node* node) {
    if (node->class_type == qcls::kClassCamera) {
        static_cast<qcls::CameraData*>(node->class_data)->flags |= qcls::kCameraChanged;
    }
    qcls::node_mark_moved(node);
}

}  // namespace

StepHook step_begin_hook = nullptr;
StepHook step_end_hook = nullptr;
ResetHook steps_reset_hook = nullptr;

FrameSteps& frame_state() {
    return g_frame_steps;
}

void reset_steps(bool full) {
    FrameSteps& f = g_frame_steps;
    f.carry = 0;
    if (full) {
        f.steps_run = 0;
        g_tweens.clear();
        g_restores.clear();
        if (steps_reset_hook) steps_reset_hook(full);
    }
    f.game_time = game_clock.game_time;
}

std::uint8_t fixed_clock_in_force() {
    return (switches().fixed_clock != 0 && switches().fixes != 0) ? 1 : 0;
}

std::uint64_t begin_frame() {
    FrameSteps& f = g_frame_steps;
    f.stepping = 1;
    f.saved_step = game_clock.step;
    f.saved_second_step = game_clock.raw_step;
    std::uint64_t n = game_clock.elapsed;
    if (game_clock.cap_switch != 0) {
        const double cap = static_cast<double>(game_clock.largest_step) * 1e9;
        if (cap >= 0.0 && static_cast<double>(n) > cap) n = static_cast<std::uint64_t>(cap);
    }
    const std::uint64_t total = n * kStepsPerSecond + f.carry;
    f.carry = total % kBillion;
    game_clock.game_time = f.game_time;
    game_clock.raw_time = f.game_time;
    return total / kBillion;
}

void begin_step() {
    FrameSteps& f = g_frame_steps;
    game_clock.step = kStepSeconds;
    game_clock.raw_step = kStepSeconds;
    f.game_time += kStepSeconds;
    game_clock.game_time = f.game_time;
    game_clock.raw_time = f.game_time;
    if (step_begin_hook) step_begin_hook(f.steps_run + 1);
}

void end_step() {
    FrameSteps& f = g_frame_steps;
    f.steps_run += 1;
    qcls::class_state().frame_counter += 1;
    record_nodes();
    if (step_end_hook) step_end_hook(f.steps_run);
}

void end_steps() {
    FrameSteps& f = g_frame_steps;
    game_clock.step = f.saved_step;
    game_clock.raw_step = f.saved_second_step;
    f.stepped = 1;
    game_rand_second() = true;
}

float step_fraction() {
    const FrameSteps& f = g_frame_steps;
    if (f.interpolation_on == 0) return -1.0f;
    if (f.fraction_override >= 0.0f) return std::min(f.fraction_override, 1.0f);
    return static_cast<float>(static_cast<double>(f.carry) / static_cast<double>(kBillion));
}

void end_frame() {
    FrameSteps& f = g_frame_steps;
    f.stepping = 0;
    f.stepped = 0;
    game_rand_second() = false;
}

const std::vector<NodeTween>& node_tweens() {
    return g_tweens;
}

const std::vector<TweenRestore>& tween_restores() {
    return g_restores;
}

void record_nodes() {
    const qcls::NodePool& pool = qcls::node_pool();
    const std::int32_t slots = pool.page_count * pool.per_page;
    if (slots <= 0) {
        g_tweens.clear();
        return;
    }
    // A slot on the free chain holds no class data (a released node's is
    // freed, a slot read from a world file that kept any is taken off the
    // chain), so it has no kind; the pool knows the slots that may hold class
    // data, so the walk reads the nodes of those alone, and none past the last
    // slot the pool handed out or read. Only the nodes with a kind are kept,
    // in slot order, so the last step's record of a slot is found by walking
    // the last records alongside.
    const std::int32_t touched = std::clamp(pool.touched, 0, std::min(slots, pool.capacity));
    std::vector<NodeTween>& next = g_next_tweens;
    std::vector<WalkedSlot>& walked = g_walked_slots;
    walked.clear();
    for (std::int32_t slot = qcls::node_next_class_slot(0); slot >= 0 && slot < touched;
         slot = qcls::node_next_class_slot(slot + 1)) {
        // Every page of the pool holds the same number of nodes.
        walked.push_back({slot, &pool.pages[slot / qcls::kNodesPerPage][slot % qcls::kNodesPerPage]});
    }
    // The nodes and their class data lie apart in memory: each node is asked
    // for eight slots ahead, and its class data's values four ahead, so that
    // the walk does not wait on each in turn.
    constexpr std::size_t kNodesAhead = 8;
    constexpr std::size_t kDataAhead = 4;
    std::size_t kept = 0;
    std::size_t last = 0;
    for (std::size_t w = 0; w < walked.size(); ++w) {
        if (w + kNodesAhead < walked.size()) {
            const qcls::Node* ahead = walked[w + kNodesAhead].node;
            __builtin_prefetch(&ahead->class_type);
            __builtin_prefetch(&ahead->class_data);
        }
        if (w + kDataAhead < walked.size()) {
            const qcls::Node* ahead = walked[w + kDataAhead].node;
            if (ahead->class_type == qcls::kClassObject3d && ahead->class_data != nullptr) {
                __builtin_prefetch(&static_cast<const qcls::Object3dData*>(ahead->class_data)->local);
            }
        }
        const std::int32_t slot = walked[w].slot;
        qcls::Node* node = walked[w].node;
        const std::int32_t kind = tween_kind(node);
        if (kind == 0) continue;
        while (last < g_tweens.size() && g_tweens[last].slot < slot) ++last;
        const NodeTween* before =
            last < g_tweens.size() && g_tweens[last].slot == slot ? &g_tweens[last] : nullptr;
        if (kept == next.size()) next.emplace_back();
        NodeTween& t = next[kept++];
        t.node = node;
        t.slot = slot;
        t.serial = node->serial;
        t.kind = kind;
        t.moving = 0;
        // A camera's six values leave the rest of the record 0.
        std::memset(t.current, 0, sizeof t.current);
        read_values(node, kind, t.current);
        if (before != nullptr && before->node == node && before->serial == node->serial &&
            before->kind == kind) {
            std::memcpy(t.previous, before->current, sizeof t.previous);
            const std::int32_t count = value_count(kind);
            const std::int32_t at = translation_at(kind);
            float d2 = 0.0f;
            for (std::int32_t c = 0; c < 3; ++c) {
                const float d = t.current[at + c] - t.previous[at + c];
                d2 += d * d;
            }
            t.moving = (!same_values(t.previous, t.current, count) && d2 < kJumpDistanceSquared) ? 1 : 0;
        } else {
            std::memcpy(t.previous, t.current, sizeof t.current);
        }
    }
    next.resize(kept);
    g_tweens.swap(next);
}

float tween_angle(float previous, float current, float fraction) {
    constexpr float kPi = std::numbers::pi_v<float>;
    float d = current - previous;
    if (d > kPi) d -= 2.0f * kPi;
    if (d < -kPi) d += 2.0f * kPi;
    return previous + d * fraction;
}

void interpolate(float fraction) {
    g_restores.clear();
    g_tween_in_force = 1;
    game_clock.tween_fraction = fraction;
    if (fraction < 0.0f) return;
    for (NodeTween& t : g_tweens) {
        if (t.moving == 0 || t.node == nullptr) continue;
        if (t.node->serial != t.serial || tween_kind(t.node) != t.kind) continue;
        const std::int32_t count = value_count(t.kind);
        float now[12] = {};
        read_values(t.node, t.kind, now);
        // A node that game code changed after the step is drawn as it is.
        if (!same_values(now, t.current, count)) continue;
        TweenRestore r;
        r.node = t.node;
        r.count = count;
        std::memcpy(r.true_values, t.current, sizeof r.true_values);
        for (std::int32_t k = 0; k < count; ++k) {
            r.shown[k] = t.kind == 2 && k >= 3 ? tween_angle(t.previous[k], t.current[k], fraction)
                                               : t.previous[k] + (t.current[k] - t.previous[k]) * fraction;
        }
        write_values(t.node, t.kind, r.shown);
        mark_changed(t.node);
        g_restores.push_back(r);
    }
}

void restore_nodes() {
    for (const TweenRestore& r : g_restores) {
        // A node that is no longer of its recorded kind is left alone.
        const std::int32_t kind = tween_kind(r.node);
        if (kind == 0 || value_count(kind) != r.count) continue;
        float now[12] = {};
        read_values(r.node, kind, now);
        if (same_values(now, r.shown, r.count)) write_values(r.node, kind, r.true_values);
        mark_changed(r.node);
    }
    g_restores.clear();
    g_tween_in_force = 0;
    game_clock.tween_fraction = -1.0f;
}

std::uint8_t tween_in_force() {
    return g_tween_in_force;
}

float* tween_values(qcls::Node* node) {
    if (g_tween_in_force == 0) return nullptr;
    const std::int32_t kind = tween_kind(node);
    if (kind == 0) return nullptr;
    const bool recorded = std::any_of(g_restores.begin(), g_restores.end(),
                                      [node](const TweenRestore& r) { return r.node == node; });
    if (!recorded) {
        TweenRestore r;
        r.node = node;
        r.count = value_count(kind);
        read_values(node, kind, r.true_values);
        std::memcpy(r.shown, r.true_values, sizeof r.shown);
        g_restores.push_back(r);
    }
    if (node->class_type == qcls::kClassObject3d) return &qcls::object3d_data(node)->local.m[0][0];
    auto* c = static_cast<qcls::CameraData*>(node->class_data);
    // The six values of a camera are its translation followed by its angles.
    return kind == 1 ? c->local_matrix : c->translation;
}

void tween_touch(qcls::Node* node) {
    const std::int32_t kind = tween_kind(node);
    if (kind == 0) return;
    for (TweenRestore& r : g_restores) {
        if (r.node == node) read_values(node, kind, r.shown);
    }
    mark_changed(node);
}

}  // namespace korv3
