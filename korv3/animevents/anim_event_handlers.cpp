/*
 * Carries out the records of an animation's sequences, one handler per record kind, which
 * install_anim_event_handlers enters in the runner's table. A handler gets the playing entry, its
 * sequence and the record's raw bytes, reads its fields at fixed byte offsets, and acts on scene
 * nodes, the world, sounds, effects or other animations. Its return value tells the runner whether
 * the record is finished, wants another call, or has moved s->current itself. Many handlers write
 * found indexes and running values back into the record, so the bytes are working state as well as
 * input. The install call has to come before sequences run, and the connector placement at the end
 * is shared through the qeff namespace.
 */
#include "korv3/animevents/anim_event_handlers.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "draxel/qclass/camera.h"
#include "draxel/qclass/light_sound.h"
#include "draxel/qclass/node.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/tree.h"
#include "draxel/qclass/update.h"
#include "draxel/qclass/world.h"
#include "draxel/qeffect/effects.h"
#include "draxel/qmath/rotation.h"
#include "draxel/qmodel/material.h"
#include "draxel/qmodel/model.h"

namespace korv3 {

namespace {

using qeff::AnimEntry;
using qeff::AnimSequence;
using qeff::ev_get;
using qeff::ev_put;

// The three answers of a handler. kDone lets the runner step over the record by its length,
// kRunning keeps the record current so that it is called again, and kMoved says that the handler
// has already set s->current to the record to run next.
constexpr int kDone = 2;
constexpr int kRunning = 1;
constexpr int kMoved = 0;
// Lowest scale that a timed motion may reach on an axis. A shrinking rate would otherwise carry
// the scale through zero and turn it negative.
constexpr float kScaleFloor = 0.001f;
// Opacities below this count as fully off in set_opacity, which then clears the blend flag instead
// of blending with a nearly zero alpha.
constexpr float kOpacityOff = 0.00001f;
constexpr std::uint32_t kBlendFlag = 0x8;

// View questions that the If conditions ask. Each function may stay unset, and a condition bit
// whose function is unset fails. Outside code fills it through anim_view_queries().
AnimViewQueries g_view;

// True while the sequence is in its entering state. Handlers that run over several frames use it
// to set starting values once, before the first step is added to them.
bool first_call(const AnimSequence* s) {
    return s->state == qeff::kSeqEntering;
}

// A record is read only as far as the runner's load check vouches for: every
// handler first asks that the record holds its kind's fields.
bool long_enough(const std::uint8_t* ev) {
    // The required length depends on the kind in the record's own header, so the same test serves
    // both the record being run and an Elseif record found further on in the data.
    const qeff::AnimEvent h = qeff::ev_header(ev);
    return h.length >= qeff::anim_event_min_length(h.kind);
}

qcls::Node* node_at(AnimEntry* e, std::int32_t index) {
    return qeff::anim_event_node(e, index);
}

// The class data is tested as well as the class, because callers go on to read and write the
// Object3dData directly.
bool is_object(const qcls::Node* n) {
    return n != nullptr && n->class_type == qcls::kClassObject3d && n->class_data != nullptr;
}

// A node's world point of a node-space offset; the offset itself without a node.
void world_point(qcls::Node* n, const float* offset, float* out) {
    // The offset is added to the node's world position as it stands; the node's rotation and scale
    // do not turn or stretch it. A node at (10, 0, 5) with offset (0, 2, 0) gives (10, 2, 5).
    float p[3] = {0, 0, 0};
    if (n != nullptr) qcls::node_world_position(n, p);
    for (int i = 0; i < 3; ++i) out[i] = p[i] + offset[i];
}

// Object and camera nodes both move and turn, each through its own class's
// setters (a setter of the other class would report a bad class).
bool is_camera(const qcls::Node* n) {
    return n != nullptr && n->class_type == qcls::kClassCamera && n->class_data != nullptr;
}
using NodeStep = int (*)(qcls::Node*, float, float, float);
// Picks the setter by the node's class. A null node, or one that is neither a camera nor an
// object, is left alone without an error, so the four wrappers below can be handed whatever node a
// record names.
void camera_or_object(qcls::Node* n, NodeStep camera, NodeStep object, float x, float y, float z) {
    if (is_camera(n)) {
        camera(n, x, y, z);
    } else if (is_object(n)) {
        object(n, x, y, z);
    }
}
void node_set_translate(qcls::Node* n, float x, float y, float z) {
    camera_or_object(n, qcls::camera_set_translate, qcls::object3d_set_translate, x, y, z);
}
void node_translate(qcls::Node* n, float x, float y, float z) {
    camera_or_object(n, qcls::camera_translate, qcls::object3d_translate, x, y, z);
}
void node_set_rotate(qcls::Node* n, float x, float y, float z) {
    camera_or_object(n, qcls::camera_set_rotate, qcls::object3d_set_rotate, x, y, z);
}
void node_rotate(qcls::Node* n, float x, float y, float z) {
    camera_or_object(n, qcls::camera_rotate, qcls::object3d_rotate, x, y, z);
}

// Keeps alpha and blend flag in step and holds alpha within 0 to 1. A value of 1.3 stores 1.0 with
// blending on, 0.4 stores 0.4 with blending on, and -0.2 stores 0 with blending off.
void set_opacity(qcls::Node* n, float value) {
    if (!is_object(n)) return;
    qcls::Object3dData* d = qcls::object3d_data(n);
    if (value < kOpacityOff) {
        d->flags &= ~kBlendFlag;
        d->alpha = std::max(value, 0.0f);
        return;
    }
    d->flags |= kBlendFlag;
    d->alpha = std::min(value, 1.0f);
}

// Answers 1 for a node that is no object, so a caller that adds a rate to the result starts from
// fully opaque.
float opacity_of(qcls::Node* n) {
    float a = 1.0f;
    if (is_object(n)) qcls::object3d_get_alpha(n, &a);
    return a;
}

// A sequence index kept in the record, bounded by the entry's list.
AnimSequence* sequence_at(AnimEntry* e, std::int32_t index) {
    if (index < 0 || static_cast<std::size_t>(index) >= e->sequences.size()) return nullptr;
    return &e->sequences[static_cast<std::size_t>(index)];
}

// Index 0 is refused like a negative one, so a record holding 0 falls back to the search by name.
// The answer can also be null for an index in range when that slot of the table is empty.
AnimEntry* definition_at(std::int32_t index) {
    auto& defs = qeff::anim_table().defs;
    if (index < 1 || static_cast<std::size_t>(index) >= defs.size()) return nullptr;
    return defs[static_cast<std::size_t>(index)].get();
}

// Ends the sequence at once: the runner moves on by the current record's
// length, so the current record is placed that far before the data's end.
int finish_sequence(AnimSequence* s, const std::uint8_t* ev) {
    // With 200 bytes of data and a record of 40, current becomes 160, and the runner's step of 40
    // lands on 200, the end. The subtraction is guarded because the sizes are unsigned and would
    // wrap if the record were longer than the data.
    const std::uint32_t len = qeff::ev_header(ev).length;
    s->current = static_cast<std::int32_t>(s->data.size() >= len ? s->data.size() - len : 0);
    return kDone;
}

// Goes on at the record after the one at `at`, or ends the sequence.
int continue_after(AnimSequence* s, std::size_t at, const std::uint8_t* ev) {
    const std::size_t next = at + qeff::ev_header(s->data.data() + at).length;
    // A full header must fit at the new place, since the runner reads one there. A shorter
    // remainder counts as the end of the sequence.
    if (next + qeff::kEventHeaderSize > s->data.size()) return finish_sequence(s, ev);
    s->current = static_cast<std::int32_t>(next);
    return kMoved;
}

// The offset of the next record after `from` whose kind is in `kinds`; -1 at the end.
std::int64_t next_of(const AnimSequence* s, std::size_t from, std::initializer_list<std::uint8_t> kinds) {
    // The search starts behind the record at `from`, so a caller that passes the offset of its
    // last find moves forward instead of finding it again.
    std::size_t at = from + qeff::ev_header(s->data.data() + from).length;
    while (at + qeff::kEventHeaderSize <= s->data.size()) {
        const qeff::AnimEvent h = qeff::ev_header(s->data.data() + at);
        if (std::find(kinds.begin(), kinds.end(), h.kind) != kinds.end())
            return static_cast<std::int64_t>(at);
        // A record of length zero would leave `at` where it is and the loop would not end, so it
        // stops the search.
        if (h.length == 0) return -1;
        at += h.length;
    }
    return -1;
}

// Takes the next number of the table's shared random list and moves the shared index on, so each
// draw changes what later draws get.
float next_random() {
    qeff::AnimTable& t = qeff::anim_table();
    // The double remainder brings a negative index into range too: -1 becomes kRandomCount - 1,
    // where a single % would leave -1 and read before the array.
    const int i = ((t.random_index % qeff::kRandomCount) + qeff::kRandomCount) % qeff::kRandomCount;
    t.random_index = (i + 1) % qeff::kRandomCount;
    return t.random[i];
}

// Asks the outside condition query and counts a missing query, a non-zero return code and a zero
// answer alike as "no".
bool cover_test(qcls::Node* node, const float* position, float value) {
    const auto& cb = qeff::anim_event_callbacks();
    if (cb.condition_query == nullptr) return false;
    std::int32_t answer = 0;
    return cb.condition_query(cb.context, node, position, value, &answer) == 0 && answer != 0;
}

// The squared distance from the animation's position node to the camera, kept
// from an If for the Elseif records after it.
struct RangeMemo {
    bool known = false;
    float d2 = 0.0f;
};

// Every bit set in the condition must hold.
bool condition_holds(AnimEntry* e, const std::uint8_t* ev, RangeMemo& range) {
    const std::uint32_t cond = ev_get<std::uint32_t>(ev, 12);
    const std::int32_t node_index = ev_get<std::int32_t>(ev, 16);
    const float value = ev_get<float>(ev, 20);
    const qeff::AnimTable& t = qeff::anim_table();
    const bool camera = t.reference_known != 0;
    // The random number is drawn only when this bit is set, so a condition without it does not use
    // up an entry of the shared list. A value of 0.25 passes when the drawn number is at most
    // 0.25.
    if ((cond & 0x1) && !(value >= next_random())) return false;
    if (cond & 0x2) {
        if (!camera) return false;
        // The distance is worked out once for each run of an If and reused by its Elseif records.
        // The value is compared with the square, so a range of 500 units is stored as 250000. An
        // animation without a root node counts as distance 0.
        if (!range.known) {
            float p[3] = {0, 0, 0};
            if (e->root == nullptr || qcls::node_world_position(e->root, p) != 0) p[0] = p[1] = p[2] = 0;
            const float dx = p[0] - t.reference[0], dy = p[1] - t.reference[1], dz = p[2] - t.reference[2];
            range.d2 = (e->root == nullptr) ? 0.0f : dx * dx + dy * dy + dz * dz;
            range.known = true;
        }
        if (!(value >= range.d2)) return false;
    }
    // Differs from the old game: the value is compared as the whole number it
    // truncates to without converting it to an int, so a value out of an int's
    // range (or not a number) from a broken file never converts out of range;
    // a value that is not a number fails the condition.
    if ((cond & 0x4) && !(static_cast<double>(t.detail) >= std::trunc(static_cast<double>(value)))) return false;
    // The same outside query serves this bit and the next: here it is asked about the camera's
    // point with no node, there about the named node and its world position.
    if ((cond & 0x8) && !(camera && cover_test(nullptr, t.reference, value))) return false;
    if (cond & 0x10) {
        qcls::Node* n = node_at(e, node_index);
        float p[3] = {0, 0, 0};
        if (n) qcls::node_world_position(n, p);
        if (!cover_test(n, p, value)) return false;
    }
    if ((cond & 0x20) && !(g_view.hw_fog && g_view.hw_fog())) return false;
    if ((cond & 0x40) && !(g_view.first_person && g_view.first_person())) return false;
    // Holds while the camera is below the given height. Without a known camera position it fails,
    // as the other camera bits do.
    if ((cond & 0x80) && !(camera && value > t.reference[1])) return false;
    if (cond & 0x100) {
        qcls::Node* n = node_at(e, node_index);
        float p[3];
        // The node's counterpart of the camera height test: a node that is missing, or whose world
        // position cannot be had, fails the condition instead of being taken as standing at height
        // 0.
        if (n == nullptr || qcls::node_world_position(n, p) != 0 || !(value > p[1])) return false;
    }
    return true;
}

// Plays one of the entry's static sounds, at a point when `at` is given and without a position
// otherwise. An index outside the list, or a callback that is not set, plays nothing.
void play_static_sound(AnimEntry* e, std::int32_t index, const float* at, float volume) {
    const auto& cb = qeff::anim_event_callbacks();
    if (index < 0 || static_cast<std::size_t>(index) >= e->static_sounds.size()) return;
    const std::uint64_t sound = e->static_sounds[static_cast<std::size_t>(index)].handle;
    if (at != nullptr) {
        if (cb.play_sound_at) cb.play_sound_at(cb.context, sound, at, volume);
    } else if (cb.play_sound) {
        cb.play_sound(cb.context, sound, volume);
    }
}

}  // namespace

AnimViewQueries& anim_view_queries() {
    return g_view;
}

// Asks the ground query for the surfaces at the point, starting `depth` above it, and picks one by
// height. `out` is written only when the answer is true, so the caller's value stays as it was
// when nothing is found.
bool surface_below(const float* p, float depth, AnimSurface* out) {
    const auto& cb = qeff::anim_event_callbacks();
    if (cb.ground_query == nullptr) return false;
    std::vector<AnimSurface> list;
    cb.ground_query(cb.context, qeff::anim_table().world, p[0], p[1] + depth, p[2], &list);
    if (list.empty()) return false;
    AnimSurface best = list.front();
    for (std::size_t i = 1; i < list.size(); ++i) {
        const AnimSurface& s = list[i];
        // The first surface is the starting choice; another replaces it when it is strictly nearer
        // in height and no more than 10 above the point. At height 50 with surfaces at 100, 58 and
        // 30, the 58 replaces the 100, and the 30 is then farther away, so 58 is returned.
        if (std::fabs(s.height - p[1]) < std::fabs(best.height - p[1]) && s.height <= p[1] + 10.0f) best = s;
    }
    *out = best;
    return true;
}

int anim_ev_sound(AnimEntry* e, AnimSequence*, std::uint8_t* ev) {
    if (!long_enough(ev) || qeff::anim_table().sounds_enabled == 0) return kDone;
    const std::int32_t sound = ev_get<std::int16_t>(ev, 12);
    const std::int32_t node_index = ev_get<std::int16_t>(ev, 14);
    const float offset[3] = {ev_get<float>(ev, 16), ev_get<float>(ev, 20), ev_get<float>(ev, 24)};
    // Node indexes of 0 or less mean no node here. The sound then plays without a position and the
    // record's offset has no effect.
    qcls::Node* n = node_index > 0 ? node_at(e, node_index) : nullptr;
    if (n != nullptr) {
        float p[3];
        world_point(n, offset, p);
        play_static_sound(e, sound, p, 1.0f);
    } else {
        play_static_sound(e, sound, nullptr, 1.0f);
    }
    return kDone;
}

int anim_ev_active_state(AnimEntry* e, AnimSequence*, std::uint8_t* ev) {
    if (!long_enough(ev)) return kDone;
    const std::int32_t index = ev_get<std::int16_t>(ev, 16);
    // An index of -100 names the animation's root node and positive indexes go through the entry's
    // node lookup. Other values name nothing, and the record does nothing.
    qcls::Node* n = index == -100 ? e->root : (index > 0 ? node_at(e, index) : nullptr);
    if (n != nullptr) gwNodeSetActive(n, ev_get<std::uint32_t>(ev, 12) != 0 ? 1u : 0u);
    return kDone;
}

// Moves a node to, or by, a vector built from the record's offset and, if a base node is named,
// that base's world position. Bit 0 of the flags chooses a relative move; the base position is
// then part of the distance moved, not the origin of it.
int anim_ev_translate_state(AnimEntry* e, AnimSequence*, std::uint8_t* ev) {
    if (!long_enough(ev)) return kDone;
    qcls::Node* n = node_at(e, ev_get<std::int16_t>(ev, 28));
    if (n == nullptr) return kDone;
    const float offset[3] = {ev_get<float>(ev, 16), ev_get<float>(ev, 20), ev_get<float>(ev, 24)};
    const std::int32_t base_index = ev_get<std::int16_t>(ev, 30);
    qcls::Node* base = (base_index > 0 || base_index == -200) ? node_at(e, base_index) : nullptr;
    float p[3];
    if (base != nullptr) {
        world_point(base, offset, p);
    } else {
        std::memcpy(p, offset, sizeof p);
    }
    if (ev_get<std::uint32_t>(ev, 12) & 1u) {
        node_translate(n, p[0], p[1], p[2]);
    } else {
        node_set_translate(n, p[0], p[1], p[2]);
    }
    return kDone;
}

int anim_ev_scale_state(AnimEntry* e, AnimSequence*, std::uint8_t* ev) {
    if (!long_enough(ev)) return kDone;
    qcls::Node* n = node_at(e, ev_get<std::int16_t>(ev, 24));
    // Scale belongs to object nodes alone here, so a record that names a camera passes without
    // effect.
    if (is_object(n))
        qcls::object3d_set_scale(n, ev_get<float>(ev, 12), ev_get<float>(ev, 16), ev_get<float>(ev, 20));
    return kDone;
}

int anim_ev_rotate_state(AnimEntry* e, AnimSequence*, std::uint8_t* ev) {
    if (!long_enough(ev)) return kDone;
    qcls::Node* n = node_at(e, ev_get<std::int16_t>(ev, 28));
    if (n == nullptr) return kDone;
    const std::uint32_t flags = ev_get<std::uint32_t>(ev, 12);
    float a[3] = {ev_get<float>(ev, 16), ev_get<float>(ev, 20), ev_get<float>(ev, 24)};
    // Bit 0x2, rotation relative to a base, wins over bit 0x1, turning further from the present
    // angles. It adds the angles axis by axis; a base that is missing or no object adds zero,
    // which leaves the record's own angles. For a camera node this branch is passed over and bit
    // 0x1 decides.
    if ((flags & 0x2) && is_object(n)) {
        const std::int32_t base_index = ev_get<std::int16_t>(ev, 30);
        qcls::Node* base = (base_index > 0 || base_index == -200) ? node_at(e, base_index) : nullptr;
        float b[3] = {0, 0, 0};
        if (is_object(base)) qcls::object3d_get_rotate(base, &b[0], &b[1], &b[2]);
        node_set_rotate(n, a[0] + b[0], a[1] + b[1], a[2] + b[2]);
    } else if (flags & 0x1) {
        node_rotate(n, a[0], a[1], a[2]);
    } else {
        node_set_rotate(n, a[0], a[1], a[2]);
    }
    return kDone;
}

// Moves, turns, scales and fades a node from one pose to another over the run time at 140. The
// first call sets the "from" pose, each call that is still running adds rate times the time share
// c, and the last one sets the "to" pose outright. Rates lie 24 bytes after their "from" vectors:
// position 32, 44 and 56, rotation 68, 80 and 92, scale 104, 116 and 128; the opacity has 20, 24
// and 28.
int anim_ev_motion_from_to(AnimEntry* e, AnimSequence* s, std::uint8_t* ev) {
    if (!long_enough(ev)) return kDone;
    const std::uint32_t flags = ev_get<std::uint32_t>(ev, 12);
    qcls::Node* n = node_at(e, ev_get<std::int32_t>(ev, 16));
    const float run_time = ev_get<float>(ev, 140);
    float c = 0;
    const int r = qeff::anim_time_budget(s, run_time, &c);
    // The time is taken before this test, so a record whose node is missing still lasts its full
    // run time and the records after it keep their timing.
    if (n == nullptr) return r;
    auto v3 = [ev](std::size_t at) {
        return std::array<float, 3>{ev_get<float>(ev, at), ev_get<float>(ev, at + 4),
                                    ev_get<float>(ev, at + 8)};
    };
    // The "from" pose (scale at 104, rotation 68, position 32, opacity 20)
    // and the "to" pose (each 12 further, the opacity 4), the parts the
    // flags name, in this order.
    auto set_pose = [&](std::size_t vectors, std::size_t opacity) {
        if (flags & 4) {
            const auto f = v3(104 + vectors);
            qcls::object3d_set_scale(n, f[0], f[1], f[2]);
        }
        if (flags & 2) {
            const auto f = v3(68 + vectors);
            node_set_rotate(n, f[0], f[1], f[2]);
        }
        if (flags & 1) {
            const auto f = v3(32 + vectors);
            node_set_translate(n, f[0], f[1], f[2]);
        }
        if (flags & 8) set_opacity(n, ev_get<float>(ev, 20 + opacity));
    };
    if (first_call(s)) set_pose(0, 0);
    if (r == kDone) {
        // Setting the end values exactly removes whatever error the added steps have gathered.
        // When the whole motion fits into its first call, both poses are set in turn and the "to"
        // pose remains.
        set_pose(12, 4);
        return kDone;
    }
    if (flags & 1) {
        const auto d = v3(56);
        // Steps are added to the node's present state, not computed from the start pose, so a
        // movement that something else gives the node in the meantime is kept until the end pose
        // is set.
        node_translate(n, d[0] * c, d[1] * c, d[2] * c);
    }
    if (flags & 2) {
        const auto d = v3(92);
        node_rotate(n, d[0] * c, d[1] * c, d[2] * c);
    }
    if ((flags & 4) && is_object(n)) {
        const auto d = v3(128);
        float sc[3];
        qcls::object3d_get_scale(n, &sc[0], &sc[1], &sc[2]);
        for (int i = 0; i < 3; ++i) sc[i] = std::max(sc[i] + d[static_cast<std::size_t>(i)] * c, kScaleFloor);
        qcls::object3d_set_scale(n, sc[0], sc[1], sc[2]);
    }
    if (flags & 8) set_opacity(n, opacity_of(n) + ev_get<float>(ev, 28) * c);
    return r;
}

// Sets blending and alpha independently. A state of 0 turns the blend flag off and 1 turns it on,
// while any other value leaves it; alpha is replaced only when the word at 14 is 1.
int anim_ev_opacity_state(AnimEntry* e, AnimSequence*, std::uint8_t* ev) {
    if (!long_enough(ev)) return kDone;
    const std::int32_t index = ev_get<std::int16_t>(ev, 20);
    qcls::Node* n = index == -100 ? e->root : node_at(e, index);
    if (!is_object(n)) return kDone;
    const std::uint16_t state = ev_get<std::uint16_t>(ev, 12);
    qcls::Object3dData* d = qcls::object3d_data(n);
    if (state == 0) d->flags &= ~kBlendFlag;
    if (state == 1) d->flags |= kBlendFlag;
    if (ev_get<std::uint16_t>(ev, 14) == 1) d->alpha = ev_get<float>(ev, 16);
    return kDone;
}

// Fades an object from the alpha at 20 to the one at 24 with the rate at 28. The words at 16 and
// 18 give the blend state for the start and the end, and a value other than 0 or 1 leaves the flag
// untouched. A record that names no object still takes its time.
int anim_ev_opacity_from_to(AnimEntry* e, AnimSequence* s, std::uint8_t* ev) {
    if (!long_enough(ev)) return kDone;
    qcls::Node* n = node_at(e, ev_get<std::int32_t>(ev, 12));
    float c = 0;
    const int r = qeff::anim_time_budget(s, ev_get<float>(ev, 32), &c);
    if (!is_object(n)) return r;
    qcls::Object3dData* d = qcls::object3d_data(n);
    auto apply_state = [d](std::uint16_t state) {
        if (state == 0) d->flags &= ~kBlendFlag;
        if (state == 1) d->flags |= kBlendFlag;
    };
    if (first_call(s)) {
        apply_state(ev_get<std::uint16_t>(ev, 16));
        d->alpha = ev_get<float>(ev, 20);
    }
    if (r == kDone) {
        apply_state(ev_get<std::uint16_t>(ev, 18));
        d->alpha = ev_get<float>(ev, 24);
        return kDone;
    }
    d->alpha += ev_get<float>(ev, 28) * c;
    return r;
}

// Sequences are named in the record and the found index kept at 44.
AnimSequence* named_sequence(AnimEntry* e, std::uint8_t* ev) {
    std::int32_t index = ev_get<std::int32_t>(ev, 44);
    if (AnimSequence* s = sequence_at(e, index)) return s;
    // The name field is 32 bytes and may fill them all without a terminating zero; the 33rd byte
    // supplies it. The other name lookups in the handlers do the same.
    char name[33] = {};
    std::memcpy(name, ev + 12, 32);
    for (std::size_t i = 0; i < e->sequences.size(); ++i) {
        if (std::strncmp(e->sequences[i].name, name, 32) == 0) {
            index = static_cast<std::int32_t>(i);
            ev_put<std::int32_t>(ev, 44, index);
            return &e->sequences[i];
        }
    }
    return nullptr;
}

int anim_ev_call_sequence(AnimEntry* e, AnimSequence*, std::uint8_t* ev) {
    if (!long_enough(ev)) return kDone;
    // Only a dormant sequence is started. One that is already entering, running or done is not set
    // back to its beginning by a second call.
    if (AnimSequence* s = named_sequence(e, ev); s && s->state == qeff::kSeqDormant)
        s->state = qeff::kSeqEntering;
    return kDone;
}

int anim_ev_stop_sequence(AnimEntry* e, AnimSequence*, std::uint8_t* ev) {
    if (!long_enough(ev)) return kDone;
    if (AnimSequence* s = named_sequence(e, ev)) s->state = qeff::kSeqDone;
    return kDone;
}

// Animations are named in the record and the found index kept at 44.
AnimEntry* named_animation(std::uint8_t* ev) {
    const std::int32_t index = ev_get<std::int32_t>(ev, 44);
    if (AnimEntry* a = definition_at(index)) return a;
    char name[33] = {};
    std::memcpy(name, ev + 12, 32);
    // The name lookup may find nothing, and then the record's index is left as it was, so the next
    // run searches again.
    AnimEntry* a = qeff::anim_by_name(name);
    if (a != nullptr) ev_put<std::int32_t>(ev, 44, qeff::anim_index_of(a));
    return a;
}

int anim_ev_stop_animation(AnimEntry*, AnimSequence*, std::uint8_t* ev) {
    if (!long_enough(ev)) return kDone;
    if (AnimEntry* a = named_animation(ev)) qeff::anim_stop(a);
    return kDone;
}

int anim_ev_reset_animation(AnimEntry*, AnimSequence*, std::uint8_t* ev) {
    if (!long_enough(ev)) return kDone;
    if (AnimEntry* a = named_animation(ev)) qeff::anim_reset(a, a->root, 1);
    return kDone;
}

int anim_ev_invalidate_animation(AnimEntry*, AnimSequence*, std::uint8_t* ev) {
    if (!long_enough(ev)) return kDone;
    if (AnimEntry* a = named_animation(ev)) qeff::anim_invalidate(a);
    return kDone;
}

// Ends the sequence when its count or its time is used up, and otherwise restarts it from the
// first record. The number at 16 is read as a 16-bit count under flag 1 and as a float of time
// under flag 2. With neither flag, or with a limit of -1, it goes on without end.
int anim_ev_loop(AnimEntry* e, AnimSequence* s, std::uint8_t* ev) {
    if (!long_enough(ev)) return kDone;
    const std::uint32_t flags = ev_get<std::uint32_t>(ev, 12);
    s->loop_count = static_cast<std::uint16_t>(s->loop_count + 1);
    s->total_time += s->sequence_time;
    if (flags & 1u) {
        const std::int16_t count = ev_get<std::int16_t>(ev, 16);
        // The count has already been raised for the pass just finished, so a record count of 3
        // ends the sequence at the third arrival here, after three passes.
        if (count != -1 && s->loop_count == static_cast<std::uint16_t>(count)) {
            s->state = qeff::kSeqDone;
            return kDone;
        }
    }
    if (flags & 2u) {
        const float run_time = ev_get<float>(ev, 16);
        if (run_time >= 0 && s->total_time >= run_time) {
            s->state = qeff::kSeqDone;
            return kDone;
        }
    }
    e->run_time = std::min(e->run_time, 86400.0f);
    // The counters and the state are carried across restart(), so the limits above apply to all
    // passes together and not to one pass alone.
    const std::uint16_t loops = s->loop_count;
    const float total = s->total_time;
    const std::uint8_t state = s->state;
    s->restart();
    s->loop_count = loops;
    s->total_time = total;
    s->state = state;
    return kMoved;
}

// When the condition holds, the runner simply goes on into the If's body. Otherwise the handler
// walks forward to the first Elseif that holds, or to the Else or Endif, and continues behind it.
// Given a false If, a false Elseif and an Else, it moves s->current to the first record of the
// Else body.
int anim_ev_if(AnimEntry* e, AnimSequence* s, std::uint8_t* ev) {
    if (!long_enough(ev)) return kDone;
    RangeMemo range;
    if (condition_holds(e, ev, range)) return kDone;
    std::size_t at = static_cast<std::size_t>(s->current);
    for (;;) {
        const std::int64_t next = next_of(s, at, {qeff::kEvElse, qeff::kEvElseif, qeff::kEvEndif});
        if (next < 0) return finish_sequence(s, ev);
        at = static_cast<std::size_t>(next);
        const std::uint8_t* r = s->data.data() + at;
        if (r[0] == qeff::kEvElseif) {
            // An Elseif that is too short to read counts as false. The search then continues from
            // that record, since `at` already points to it.
            if (!long_enough(r) || !condition_holds(e, r, range)) continue;
        }
        return continue_after(s, at, ev);
    }
}

// Reached in normal flow when the body before it has just run, so everything up to the Endif is
// skipped. It serves Elseif records for the same reason: their conditions are tested in
// anim_ev_if, not here. Only the header is needed, so there is no length check beyond it.
int anim_ev_else(AnimEntry*, AnimSequence* s, std::uint8_t* ev) {
    const std::int64_t endif = next_of(s, static_cast<std::size_t>(s->current), {qeff::kEvEndif});
    if (endif < 0) return finish_sequence(s, ev);
    s->current = static_cast<std::int32_t>(endif);
    return kMoved;
}

int anim_ev_endif(AnimEntry*, AnimSequence*, std::uint8_t*) {
    return kDone;
}

int anim_ev_callback(AnimEntry* e, AnimSequence*, std::uint8_t* ev) {
    if (!long_enough(ev)) return kDone;
    if (e->owner_callback) e->owner_callback(e, e->owner_data, ev_get<std::int32_t>(ev, 12));
    return kDone;
}

int anim_ev_detonate_weapon(AnimEntry* e, AnimSequence*, std::uint8_t* ev) {
    if (!long_enough(ev)) return kDone;
    // Differs from the old game: the weapon's name is read only up to the
    // node field at 22, so a name without its terminating zero stays in its field.
    const std::size_t len = strnlen(reinterpret_cast<const char*>(ev + 12), 10);
    char weapon[11] = {};
    std::memcpy(weapon, ev + 12, len);
    const std::int32_t index = ev_get<std::int16_t>(ev, 22);
    const float offset[3] = {ev_get<float>(ev, 24), ev_get<float>(ev, 28), ev_get<float>(ev, 32)};
    // The index -200 is accepted beside the positive ones and handed to the node lookup as it is.
    // Without a node, world_point gives back the offset, which then serves as a fixed world
    // position.
    qcls::Node* n = (index > 0 || index == -200) ? node_at(e, index) : nullptr;
    float p[3];
    world_point(n, offset, p);
    const auto& cb = qeff::anim_event_callbacks();
    if (cb.detonate_weapon) cb.detonate_weapon(cb.context, weapon, p);
    return kDone;
}

int anim_ev_effect(AnimEntry* e, AnimSequence*, std::uint8_t* ev) {
    if (!long_enough(ev)) return kDone;
    const std::int32_t index = ev_get<std::int16_t>(ev, 12);
    if (index < 0 || static_cast<std::size_t>(index) >= e->effects.size()) return kDone;
    // The record's number picks an entry of the animation's own effect list, and that entry holds
    // the effect's index. A negative one names no effect, so nothing is triggered.
    const std::int32_t effect = e->effects[static_cast<std::size_t>(index)].index;
    if (effect < 0) return kDone;
    const std::int32_t node_index = ev_get<std::int16_t>(ev, 14);
    const float offset[3] = {ev_get<float>(ev, 16), ev_get<float>(ev, 20), ev_get<float>(ev, 24)};
    qcls::Node* n = (node_index > 0 || node_index == -200) ? node_at(e, node_index) : nullptr;
    float p[3];
    world_point(n, offset, p);
    qeff::effect_trigger(effect, p);
    return kDone;
}

// Changes a light's two ranges and its colour over time, with rates that change themselves. The
// starting rates at 48, 52 and 72 are copied on the first call to working places at 64, 68 and 96,
// and the steps change only the copies, so a later run of the record starts from the same rates
// again.
int anim_ev_light_animation(AnimEntry* e, AnimSequence* s, std::uint8_t* ev) {
    if (!long_enough(ev)) return kDone;
    std::int32_t index = ev_get<std::int32_t>(ev, 44);
    if (index < 0 || static_cast<std::size_t>(index) >= e->lights.size()) {
        char name[33] = {};
        std::memcpy(name, ev + 12, 32);
        // Only the definition's own lights: a name it lacks stays unfound.
        index = -1;
        for (std::size_t i = 0; i < e->lights.size(); ++i) {
            if (std::strncmp(e->lights[i].name, name, 32) == 0) {
                index = static_cast<std::int32_t>(i);
                ev_put<std::int32_t>(ev, 44, index);
                break;
            }
        }
    }
    float c = 0;
    // The time is taken even if no light was found, so that the sequence keeps its timing.
    const int r = qeff::anim_time_budget(s, ev_get<float>(ev, 108), &c);
    if (index < 0 || static_cast<std::size_t>(index) >= e->lights.size()) return r;
    qcls::Node* light = e->lights[static_cast<std::size_t>(index)].node;
    if (light == nullptr) return r;
    if (first_call(s)) {
        ev_put(ev, 64, ev_get<float>(ev, 48));
        ev_put(ev, 68, ev_get<float>(ev, 52));
        for (std::size_t i = 0; i < 3; ++i) ev_put(ev, 96 + 4 * i, ev_get<float>(ev, 72 + 4 * i));
    }
    float range[2] = {0, 0};
    qcls::light_get_ranges(light, &range[0], &range[1]);
    range[0] += ev_get<float>(ev, 64) * c;
    range[1] += ev_get<float>(ev, 68) * c;
    // Repairs ranges that the step made unusable. A near range of 5 with rate -20 and c of 0.5
    // becomes -5 and is set to 1; a far range of 0.5 is then below it and becomes 2. The near
    // range has to be settled first because the far one is measured against it.
    if (range[0] < 0) range[0] = 1.0f;
    if (range[1] < range[0]) range[1] = range[0] + 1.0f;
    // The rate changes after it has been used, so this step runs with the old rate and the next
    // one with the new.
    ev_put(ev, 64, ev_get<float>(ev, 64) + ev_get<float>(ev, 56) * c);
    ev_put(ev, 68, ev_get<float>(ev, 68) + ev_get<float>(ev, 60) * c);
    qcls::light_set_ranges(light, range[0], range[1]);
    float colour[3] = {0, 0, 0};
    qcls::light_get_color(light, &colour[0], &colour[1], &colour[2]);
    for (std::size_t i = 0; i < 3; ++i) {
        colour[i] = std::clamp(colour[i] + ev_get<float>(ev, 96 + 4 * i) * c, 0.0f, 1.0f);
        ev_put(ev, 96 + 4 * i, ev_get<float>(ev, 96 + 4 * i) + ev_get<float>(ev, 84 + 4 * i) * c);
    }
    qcls::light_set_color(light, colour[0], colour[1], colour[2]);
    return r;
}

int anim_ev_add_child(AnimEntry* e, AnimSequence*, std::uint8_t* ev) {
    if (!long_enough(ev)) return kDone;
    const std::int32_t parent_index = ev_get<std::int16_t>(ev, 12);
    const std::int32_t child_index = ev_get<std::int16_t>(ev, 14);
    if (parent_index <= 0 || child_index <= 0) return kDone;
    qcls::Node* parent = node_at(e, parent_index);
    qcls::Node* child = node_at(e, child_index);
    if (parent == nullptr || child == nullptr) return kDone;
    // The child may have been attached by an earlier run of the same record. Looking for it first
    // keeps it from being listed twice under the parent.
    for (std::int32_t i = 0; i < parent->child_count; ++i) {
        if (parent->children[i] == child) return kDone;
    }
    qcls::node_add_child(parent, child);
    return kDone;
}

int anim_ev_fog_state(AnimEntry*, AnimSequence*, std::uint8_t* ev) {
    if (!long_enough(ev)) return kDone;
    qcls::Node* world = qeff::anim_table().world;
    if (world == nullptr) return kDone;
    // Each bit of this byte names one fog property to set; properties whose bit is clear keep the
    // world's present value.
    const std::uint8_t flags = ev[44];
    if (flags & 1) qcls::world_set_fog_state(world, static_cast<std::int32_t>(ev_get<std::uint32_t>(ev, 48)));
    if (flags & 2)
        qcls::world_set_fog_color(world, ev_get<float>(ev, 52), ev_get<float>(ev, 56), ev_get<float>(ev, 60));
    if (flags & 4) qcls::world_set_fog_altitude(world, ev_get<float>(ev, 64), ev_get<float>(ev, 68));
    if (flags & 8) qcls::world_set_fog_range(world, ev_get<float>(ev, 72), ev_get<float>(ev, 76));
    return kDone;
}

// The call slot of a save index; null when the index names none.
qeff::AnimRef* call_slot(AnimEntry* e, std::int32_t save) {
    if (save < 0 || static_cast<std::size_t>(save) >= e->refs.size()) return nullptr;
    return &e->refs[static_cast<std::size_t>(save)];
}

// Starts another animation and, with flag 0x10, waits for it. The first call picks the definition
// and plays it; later calls happen only while waiting and watch the instance kept in the call
// slot. Flag 0x1 plays at a fixed world point, 0x8 follows a node, and with neither the animation
// gets just a direction; 0x1 wins if both are set.
int anim_ev_call_animation(AnimEntry* e, AnimSequence* s, std::uint8_t* ev) {
    if (!long_enough(ev)) return kDone;
    const std::uint16_t flags = ev_get<std::uint16_t>(ev, 46);
    qeff::AnimRef* slot = call_slot(e, ev_get<std::int16_t>(ev, 50));
    const bool wait = (flags & 0x10) != 0;
    if (!first_call(s)) {
        // Waiting goes on while the instance is in either of its running states. After that the
        // slot is emptied, so that it does not keep pointing at an instance that has ended. A
        // record that waits without a slot has nothing to watch and finishes on its second call.
        if (wait && slot && slot->instance &&
            (slot->instance->state == qeff::kStateRunning ||
             slot->instance->state == qeff::kStateInvalidRunning))
            return kRunning;
        if (slot) slot->instance = nullptr;
        return kDone;
    }
    // Emptied before the lookup, so that a name that is not found does not leave the instance of
    // an earlier call in the slot.
    if (slot) slot->instance = nullptr;
    AnimEntry* anim = definition_at(ev_get<std::int16_t>(ev, 48));
    if (anim == nullptr) {
        char name[33] = {};
        std::memcpy(name, ev + 12, 32);
        anim = qeff::anim_by_name(name);
        if (anim == nullptr) return kDone;
        ev_put<std::int16_t>(ev, 48, static_cast<std::int16_t>(qeff::anim_index_of(anim)));
    }
    const std::int32_t operand_index = ev_get<std::int16_t>(ev, 44);
    qcls::Node* operand = operand_index > 0 ? node_at(e, operand_index) : nullptr;
    const std::int32_t at_index = ev_get<std::int16_t>(ev, 52);
    qcls::Node* at = (at_index > 0 || at_index == -200) ? node_at(e, at_index) : nullptr;
    const float position[3] = {ev_get<float>(ev, 56), ev_get<float>(ev, 60), ev_get<float>(ev, 64)};
    float direction[3] = {e->direction[0], e->direction[1], e->direction[2]};
    AnimEntry* instance = nullptr;
    if (flags & 0x1) {
        float point[3];
        world_point(at, position, point);
        // The record's direction is added to the direction of the calling animation and does not
        // replace it. This applies to play at a point; the other two ways use the caller's
        // direction alone.
        if (flags & 0x4) {
            for (int i = 0; i < 3; ++i)
                direction[i] += ev_get<float>(ev, 68 + 4 * static_cast<std::size_t>(i));
        }
        instance = qeff::anim_play_at(anim, operand, point, nullptr, direction);
    } else if (flags & 0x8) {
        instance = qeff::anim_play_follow(anim, operand, at, position, direction);
    } else {
        instance = qeff::anim_play_dir(anim, operand, direction[0], direction[1], direction[2]);
    }
    if (slot) slot->instance = instance;
    // If nothing could be started there is nothing to wait for, so the record ends at once even
    // with the wait flag.
    return (wait && instance != nullptr) ? kRunning : kDone;
}

// A light or sound node of the definition named at 12, the found index kept
// at 44; a name the definition lacks stays unfound.
qeff::AnimLight* named_node(std::vector<qeff::AnimLight>& list, std::uint8_t* ev) {
    std::int32_t index = ev_get<std::int32_t>(ev, 44);
    if (index < 0 || static_cast<std::size_t>(index) >= list.size()) {
        char name[33] = {};
        std::memcpy(name, ev + 12, 32);
        index = -1;
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (std::strncmp(list[i].name, name, 32) == 0) {
                index = static_cast<std::int32_t>(i);
                ev_put<std::int32_t>(ev, 44, index);
                break;
            }
        }
    }
    if (index < 0) return nullptr;
    return &list[static_cast<std::size_t>(index)];
}

// A sound or light node that becomes active joins the animation world's
// sound or light list once; one that becomes inactive leaves it.
void set_in_world_list(qcls::Node* node, bool active, bool light) {
    qcls::Node* world = qeff::anim_table().world;
    if (world == nullptr || world->class_type != qcls::kClassWorld || world->class_data == nullptr) return;
    const qcls::WorldData* w = qcls::world_data(world);
    qcls::Node* const* list = light ? w->lights : w->sounds;
    const std::int32_t count = light ? w->light_count : w->sound_count;
    // A negative count is taken as 0, which makes the search range empty rather than reversed.
    const bool listed = list != nullptr && std::find(list, list + std::max(count, 0), node) != list + std::max(count, 0);
    if (active && !listed) {
        if (light)
            qcls::world_add_light(world, node);
        else
            qcls::world_add_sound(world, node);
    } else if (!active && listed) {
        if (light)
            qcls::world_remove_light(world, node);
        else
            qcls::world_remove_sound(world, node);
    }
}

int anim_ev_sound_node(AnimEntry* e, AnimSequence*, std::uint8_t* ev) {
    if (!long_enough(ev)) return kDone;
    qeff::AnimLight* sound = named_node(e->dynamic_sounds, ev);
    if (sound == nullptr || sound->node == nullptr) return kDone;
    // With sounds switched off, the record's own active word at 52 is cleared too, so a later run
    // of the same record reads "inactive" even if sounds have been switched on by then.
    if (qeff::anim_table().sounds_enabled == 0) {
        ev_put<std::int32_t>(ev, 52, 0);
        qcls::sound_set_active(sound->node, 0);
        set_in_world_list(sound->node, false, false);
        return kDone;
    }
    const bool sound_active = ev_get<std::int32_t>(ev, 52) != 0;
    qcls::sound_set_active(sound->node, sound_active ? 1u : 0u);
    set_in_world_list(sound->node, sound_active, false);
    const std::uint32_t flags = ev_get<std::uint32_t>(ev, 48);
    const float offset[3] = {ev_get<float>(ev, 60), ev_get<float>(ev, 64), ev_get<float>(ev, 68)};
    if (flags & 1u) qcls::sound_set_position(sound->node, offset[0], offset[1], offset[2]);
    const std::int32_t node_index = ev_get<std::int32_t>(ev, 56);
    // Runs after the plain position of flag 1, so when both flags are set and the node exists, the
    // point relative to the node is the one that stays.
    if ((flags & 2u) && node_index > 0) {
        if (qcls::Node* n = node_at(e, node_index)) {
            float p[3];
            world_point(n, offset, p);
            qcls::sound_set_position(sound->node, p[0], p[1], p[2]);
        }
    }
    return kDone;
}

// Switches a light on or off, enters it in or takes it from the world's light list, and then sets
// the properties whose flag bits are given. The active state and the choice between point and
// directed light have no flag and are applied on every run.
int anim_ev_light_state(AnimEntry* e, AnimSequence*, std::uint8_t* ev) {
    if (!long_enough(ev)) return kDone;
    qeff::AnimLight* light = named_node(e->lights, ev);
    if (light == nullptr || light->node == nullptr) return kDone;
    qcls::Node* n = light->node;
    const bool light_active = ev_get<std::int32_t>(ev, 52) != 0;
    gwNodeSetActive(n, light_active ? 1u : 0u);
    set_in_world_list(n, light_active, true);
    if (ev_get<std::int32_t>(ev, 56) == 0) {
        qcls::light_set_point(n);
    } else {
        qcls::light_set_directed(n);
    }
    const std::uint32_t flags = ev_get<std::uint32_t>(ev, 48);
    const float pos[3] = {ev_get<float>(ev, 80), ev_get<float>(ev, 84), ev_get<float>(ev, 88)};
    if (flags & 0x1) qcls::light_set_translate(n, pos[0], pos[1], pos[2]);
    // Follows flag 0x1 so that a position relative to a node overrides the plain one. Without a
    // usable node the offset is itself the world position, the same result as flag 0x1.
    if (flags & 0x2) {
        const std::int32_t node_index = ev_get<std::int32_t>(ev, 76);
        qcls::Node* base = (node_index > 0 || node_index == -200) ? node_at(e, node_index) : nullptr;
        float p[3];
        world_point(base, pos, p);
        qcls::light_set_translate(n, p[0], p[1], p[2]);
    }
    if (flags & 0x4)
        qcls::light_set_orientation(n, ev_get<float>(ev, 92), ev_get<float>(ev, 96), ev_get<float>(ev, 100));
    if (flags & 0x8) qcls::light_set_ranges(n, ev_get<float>(ev, 104), ev_get<float>(ev, 108));
    if (flags & 0x10)
        qcls::light_set_color(n, ev_get<float>(ev, 112), ev_get<float>(ev, 116), ev_get<float>(ev, 120));
    if (flags & 0x20) qcls::light_set_ambient(n, ev_get<float>(ev, 124));
    if (flags & 0x40) qcls::light_set_diffuse(n, ev_get<float>(ev, 128));
    if (flags & 0x80) qcls::light_set_aimed(n, ev_get<std::int32_t>(ev, 60));
    if (flags & 0x100) qcls::light_set_saturated(n, ev_get<std::int32_t>(ev, 64));
    if (flags & 0x200) qcls::light_set_subdivide(n, ev_get<std::int32_t>(ev, 68));
    if (flags & 0x400) qcls::light_set_static(n, ev_get<std::int32_t>(ev, 72));
    return kDone;
}

// A point of the connector: the record's point, the animation's own one or
// the origin, taken through a node into world space when one is given.
void connector_point(const float* own, bool use_own, const float* anim, bool use_anim, qcls::Node* through,
                     float* out) {
    float p[3] = {0, 0, 0};
    if (use_own) {
        std::memcpy(p, own, sizeof p);
    } else if (use_anim) {
        std::memcpy(p, anim, sizeof p);
    }
    if (through != nullptr) {
        world_point(through, p, out);
    } else {
        std::memcpy(out, p, sizeof p);
    }
}

// Stretches the bar node between two points on every call until the run time at 80 is over. Each
// end is the record's point, the animation's own offset or the origin, optionally taken through a
// node that may move. The fractions at 48 to 76 let the bar cover just a part of the line, which
// can grow or shrink with time.
int anim_ev_connector(AnimEntry* e, AnimSequence* s, std::uint8_t* ev) {
    if (!long_enough(ev)) return kDone;
    qcls::Node* bar = node_at(e, ev_get<std::int16_t>(ev, 16));
    std::uint32_t flags = ev_get<std::uint32_t>(ev, 12);
    auto get3 = [ev](std::size_t at, float* out) {
        for (std::size_t i = 0; i < 3; ++i) out[i] = ev_get<float>(ev, at + 4 * i);
    };
    auto put3 = [ev](std::size_t at, const float* v) {
        for (std::size_t i = 0; i < 3; ++i) ev_put(ev, at + 4 * i, v[i]);
    };
    float from_pos[3], to_pos[3];
    get3(24, from_pos);
    get3(36, to_pos);
    if (first_call(s)) {
        // Moving fractions start from the values at 48 and 64 but are counted in separate places
        // at 60 and 76, so the starting values survive for another run.
        if (flags & 0x800) ev_put(ev, 60, ev_get<float>(ev, 48));
        if (flags & 0x2000) ev_put(ev, 76, ev_get<float>(ev, 64));
        // Fixes the "from" end where it is now: the world point is stored in the record, and the
        // flags are rewritten so that later calls read it as the record's own point. Without the
        // rewrite, the end would go on following the source. The "to" end is treated the same way
        // below.
        if (flags & 0x4) {
            float p[3];
            connector_point(from_pos, flags & 0x8, e->source_offset, flags & 0x10, e->follow_source, p);
            put3(24, p);
            std::memcpy(from_pos, p, sizeof p);
            flags = (flags | 0x8) & ~(0x4u | 0x10u);
        }
        if (flags & 0x80) {
            float p[3];
            connector_point(to_pos, flags & 0x100, e->target_offset, flags & 0x200, e->follow_target, p);
            put3(36, p);
            std::memcpy(to_pos, p, sizeof p);
            flags = (flags | 0x100) & ~(0x80u | 0x200u);
        }
        ev_put(ev, 12, flags);
    }
    qcls::Node* from_through = (flags & 0x1)   ? node_at(e, ev_get<std::int16_t>(ev, 18))
                               : (flags & 0x2) ? e->follow_source
                                               : nullptr;
    qcls::Node* to_through = (flags & 0x20)   ? node_at(e, ev_get<std::int16_t>(ev, 20))
                             : (flags & 0x40) ? e->follow_target
                                              : nullptr;
    float a[3], b[3];
    connector_point(from_pos, flags & 0x8, e->source_offset, flags & 0x10, from_through, a);
    connector_point(to_pos, flags & 0x100, e->target_offset, flags & 0x200, to_through, b);
    const float run_time = ev_get<float>(ev, 80);
    float c = 0;
    const int timed = qeff::anim_time_budget(s, run_time, &c);
    if (bar == nullptr) return timed;
    float length;
    if ((flags & (0x400u | 0x800u | 0x1000u | 0x2000u)) == 0) {
        length = qeff::place_connector(bar, a, b);
    } else {
        // By default the bar covers the whole line, 0 to 1. For each end a fixed fraction wins
        // over a moving one; a start of 0 with a rate of 0.5 stands at 0.25 after steps that add
        // up to 0.5.
        float from_t = 0, to_t = 1;
        if (flags & 0x400) {
            from_t = ev_get<float>(ev, 48);
        } else if (flags & 0x800) {
            from_t = ev_get<float>(ev, 60) + ev_get<float>(ev, 56) * c;
            ev_put(ev, 60, from_t);
        }
        if (flags & 0x1000) {
            to_t = ev_get<float>(ev, 64);
        } else if (flags & 0x2000) {
            to_t = ev_get<float>(ev, 76) + ev_get<float>(ev, 72) * c;
            ev_put(ev, 76, to_t);
        }
        // At the end of the run time both fractions take their end values from 52 and 68,
        // whichever flag governed them before, so the last placement does not depend on how the
        // steps added up.
        if (s->event_time >= run_time) {
            from_t = ev_get<float>(ev, 52);
            to_t = ev_get<float>(ev, 68);
        }
        length = qeff::place_connector_part(bar, a, from_t, b, to_t);
    }
    if (timed == kRunning) return kRunning;
    // After its time is up, flag 0x8000 keeps the connector alive for as long as it is no longer
    // than the limit at 84. With a limit of 30, a length of 25 goes on running and a length of 31
    // ends the record.
    if (flags & 0x8000) return length <= ev_get<float>(ev, 84) ? kRunning : kDone;
    return kDone;
}

int anim_ev_call_connector(AnimEntry* e, AnimSequence*, std::uint8_t* ev) {
    if (!long_enough(ev)) return kDone;
    AnimEntry* anim = definition_at(ev_get<std::int16_t>(ev, 48));
    if (anim == nullptr) {
        char name[33] = {};
        // The name lies at 16 in this record, behind the flags, and not at 12 as in the other
        // named records.
        std::memcpy(name, ev + 16, 32);
        anim = qeff::anim_by_name(name);
        if (anim == nullptr) return kDone;
        ev_put<std::int16_t>(ev, 48, static_cast<std::int16_t>(qeff::anim_index_of(anim)));
    }
    const std::uint32_t flags = ev_get<std::uint32_t>(ev, 12);
    // One side: its offset, the node it follows (or none for a fixed world point).
    auto side = [e, ev, flags](std::size_t offset_at, std::uint32_t own, const float* anim_point,
                               std::uint32_t use_anim, std::size_t node_at_field, std::uint32_t follow_node,
                               std::uint32_t node_point, qcls::Node* anim_object, std::uint32_t follow_object,
                               std::uint32_t object_point, float* offset) -> qcls::Node* {
        offset[0] = offset[1] = offset[2] = 0;
        if (flags & own) {
            for (std::size_t i = 0; i < 3; ++i) offset[i] = ev_get<float>(ev, offset_at + 4 * i);
        } else if (flags & use_anim) {
            std::memcpy(offset, anim_point, 3 * sizeof(float));
        }
        qcls::Node* n = node_at(e, ev_get<std::int16_t>(ev, node_at_field));
        // Following the record's node is final: if the index finds no node, null is returned and
        // the offset counts as a world point, without trying the animation's object.
        if (flags & follow_node) return n;
        float p[3];
        if ((flags & node_point) && n != nullptr) {
            world_point(n, offset, p);
            std::memcpy(offset, p, sizeof p);
            return nullptr;
        }
        if (flags & follow_object) return anim_object;
        if ((flags & object_point) && anim_object != nullptr) {
            world_point(anim_object, offset, p);
            std::memcpy(offset, p, sizeof p);
        }
        return nullptr;
    };
    float from_offset[3], to_offset[3];
    qcls::Node* from =
        side(56, 0x10, e->source_offset, 0x20, 52, 0x1, 0x2, e->follow_source, 0x4, 0x8, from_offset);
    qcls::Node* to =
        side(68, 0x400, e->target_offset, 0x800, 54, 0x40, 0x80, e->follow_target, 0x100, 0x200, to_offset);
    AnimEntry* instance = qeff::anim_play_between(anim, nullptr, from, from_offset, to, to_offset);
    if (qeff::AnimRef* slot = call_slot(e, ev_get<std::int16_t>(ev, 50))) slot->instance = instance;
    return kDone;
}

namespace {

constexpr std::size_t kSegmentsAt = 36;
// A segment begins with its flags, start time and end time, 4 bytes each; one block follows for
// each of the three flags set.
constexpr std::size_t kSegmentHead = 12;
// One block holds 28 bytes for the start or base and the rates, then three axes of four cubic
// coefficients: 28 + 3 * 16 = 76.
constexpr std::size_t kBlockSize = 76;

// A block's three values at time e: linear from the start (0..8) and rate
// (16..24), or cubic from the coefficients of each axis (28.., 44.., 60..).
void block_values(const std::uint8_t* block, bool cubic, float e, bool with_start, float* out) {
    for (std::size_t i = 0; i < 3; ++i) {
        if (cubic) {
            const std::size_t at = 28 + 16 * i;
            const float c0 = ev_get<float>(block, at), c1 = ev_get<float>(block, at + 4);
            const float c2 = ev_get<float>(block, at + 8), c3 = ev_get<float>(block, at + 12);
            out[i] = c0 + c1 * e + c2 * e * e + c3 * e * e * e;
        } else {
            out[i] = (with_start ? ev_get<float>(block, 4 * i) : 0.0f) + ev_get<float>(block, 16 + 4 * i) * e;
        }
    }
}

// Applies the parts of a segment in the order translation, rotation, scale. Blocks exist only for
// the flags that are set, so `block` has to advance after each part found; a change of this order
// would read one part's numbers as another's.
void set_segment_values(qcls::Node* n, const std::uint8_t* seg, std::uint32_t flags, bool cubic, float e) {
    const std::uint8_t* block = seg + kSegmentHead;
    if (flags & 1u) {
        float t[3];
        block_values(block, cubic, e, true, t);
        qcls::object3d_set_translate(n, t[0], t[1], t[2]);
        block += kBlockSize;
    }
    if (flags & 2u) {
        float v[3];
        // The start is left out because the first four floats of a rotation block are the base
        // quaternion, not three start values.
        block_values(block, cubic, e, false, v);
        const float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        float q[4] = {1, 0, 0, 0};
        // Turns the vector into a quaternion whose half angle is its length: (0, 0.785, 0) is a
        // turn of about 1.57 radians, or 90 degrees, around y. A zero length keeps the identity
        // and avoids a division by zero.
        if (len > 0) {
            const float k = std::sin(len) / len;
            q[0] = std::cos(len);
            q[1] = v[0] * k;
            q[2] = v[1] * k;
            q[3] = v[2] * k;
        }
        const float base[4] = {ev_get<float>(block, 0), ev_get<float>(block, 4), ev_get<float>(block, 8),
                               ev_get<float>(block, 12)};
        float r[4];
        // The turn is the first operand and the base the second. Quaternion products depend on the
        // order, so swapping them would change the resulting rotation.
        qmath::quaternion_multiply(q, base, r);
        qmath::Matrix43 m{};
        qmath::matrix_from_quaternion(r, &m);
        float angles[3];
        qmath::euler_from_matrix(m, angles);
        qcls::object3d_set_rotate(n, angles[0], angles[1], angles[2]);
        block += kBlockSize;
    }
    if (flags & 4u) {
        float sc[3];
        block_values(block, cubic, e, true, sc);
        qcls::object3d_set_scale(n, sc[0], sc[1], sc[2]);
    }
}

// Flags outside the low three bits add no block. Flags 3 give 12 + 2 * 76 = 164 bytes and flags 7
// give 240.
std::size_t segment_size(std::uint32_t flags) {
    return kSegmentHead + kBlockSize * static_cast<std::size_t>(std::popcount(flags & 7u));
}

}  // namespace

// Plays a list of timed segments on an object. The record keeps its own place: the offset of the
// present segment at 28, the time inside it at 24 and the number of finished segments at 32. One
// call may pass over several short segments, and it returns as soon as it finds one that has not
// ended.
int anim_ev_si_script(AnimEntry* e, AnimSequence* s, std::uint8_t* ev) {
    if (!long_enough(ev)) return kDone;
    const std::size_t length = qeff::ev_header(ev).length;
    qcls::Node* n = node_at(e, ev_get<std::int32_t>(ev, 12));
    if (!is_object(n)) return kDone;
    const bool cubic = ev_get<std::int32_t>(ev, 20) != 0;
    if (first_call(s)) {
        ev_put<std::int32_t>(ev, 28, static_cast<std::int32_t>(kSegmentsAt));
        ev_put<float>(ev, 24, 0.0f);
        ev_put<std::int32_t>(ev, 32, 0);
    }
    qeff::AnimTable& t = qeff::anim_table();
    const float now = s->event_time;
    for (;;) {
        const std::int32_t at_word = ev_get<std::int32_t>(ev, 28);
        // Every segment is read only within the record.
        if (at_word < static_cast<std::int32_t>(kSegmentsAt) ||
            static_cast<std::size_t>(at_word) + kSegmentHead > length)
            return kDone;
        const std::size_t at = static_cast<std::size_t>(at_word);
        const std::uint8_t* seg = ev + at;
        const std::uint32_t flags = ev_get<std::uint32_t>(seg, 0);
        const std::size_t size = segment_size(flags);
        if (at + size > length) return kDone;
        const float start = ev_get<float>(seg, 4), end = ev_get<float>(seg, 8);
        // The time is held within the segment, so a segment that has ended is evaluated at its end
        // and one that has not begun at its start. The inner max keeps the clamp's bounds in order
        // when the end lies before the start.
        const float time_in = std::clamp(now, start, std::max(start, end)) - start;
        const bool ended = now > end;
        const std::size_t next = at + size;
        const bool has_next = next + kSegmentHead <= length;
        const bool same_next = has_next && ev_get<std::uint32_t>(ev + next, 0) == flags;
        // An ended segment is skipped when the next one sets the same parts, since that one
        // overwrites them at once. If the flags differ or nothing follows, its final values are
        // set, because no later segment is sure to set those parts.
        if (!(ended && same_next)) set_segment_values(n, seg, flags, cubic, time_in);
        ev_put<float>(ev, 24, time_in);
        if (!ended) {
            // A running script uses up the frame's time, leaving none for records after it.
            t.frame_time_left = 0;
            return kRunning;
        }
        ev_put<std::int32_t>(ev, 32, ev_get<std::int32_t>(ev, 32) + 1);
        if (!has_next) {
            // Hands on only the time beyond the script's end. If it ends at 2.0 and now is 2.03
            // with 0.05 left in the frame, 0.03 remains for the next record.
            t.frame_time_left = std::clamp(now - end, 0.0f, t.frame_time_left);
            return kDone;
        }
        // A segment is at least 12 bytes long, so the offset grows with every turn and the loop
        // ends at the record's length at the latest.
        ev_put<std::int32_t>(ev, 28, static_cast<std::int32_t>(next));
    }
}

// Shows frame `frame` of a material's texture cycle: a frame at or past the
// cycle's length is taken modulo the length, one below 1 is the first.
static void cycle_set_frame(qmod::Material* m, std::int32_t frame) {
    qmod::TextureCycle* c = m->cycle;
    if (c == nullptr || c->textures == nullptr || c->count <= 0) return;
    // In a cycle of four textures, frame 3 shows the last one, 4 the first again and 6 the one at
    // index 2.
    const std::int32_t n = frame < 1 ? 0 : frame % c->count;
    c->position = static_cast<float>(n);
    m->texture = c->textures[n];
}

int anim_ev_cycle_texture(AnimEntry* e, AnimSequence*, std::uint8_t* ev) {
    if (!long_enough(ev)) return kDone;
    if ((ev[12] & 1u) == 0) return kDone;
    qcls::Node* n = node_at(e, ev_get<std::int16_t>(ev, 16));
    if (n == nullptr || n->model == nullptr || n->model->polygons == nullptr) return kDone;
    const qmod::Model* model = n->model;
    const std::int32_t frame = ev_get<std::int16_t>(ev, 18);
    // The cycle of the node's model: every cycled material its polygons use, each once.
    std::vector<qmod::Material*> done;
    for (std::int32_t i = 0; i < model->polygon_count; ++i) {
        qmod::Material* m = model->polygons[i].material;
        if (m == nullptr || (m->flags & qmod::kMatCycled) == 0 || m->cycle == nullptr) continue;
        // Several polygons often share one material; the list keeps its cycle from being rewound
        // and set once for each of them.
        if (std::find(done.begin(), done.end(), m) != done.end()) continue;
        done.push_back(m);
        qmod::material_cycle_rewind(m);
        // Set after the rewind, so that the record's frame is the one that stays.
        cycle_set_frame(m, frame);
    }
    return kDone;
}

// One list for the whole program, made at the first call. Message records name their entry by its
// position in it, so reordering the list changes which text a record shows.
std::vector<AnimMessage>& anim_messages() {
    static std::vector<AnimMessage> messages;
    return messages;
}

AnimMessageHooks& anim_message_hooks() {
    static AnimMessageHooks hooks;
    return hooks;
}

void anim_show_message(std::uint64_t, std::uint8_t* ev) {
    constexpr float kLineSeconds = 3.0f;
    if (ev == nullptr || !long_enough(ev)) return;
    const std::int32_t index = ev_get<std::int32_t>(ev, 12);
    std::vector<AnimMessage>& list = anim_messages();
    // The index comes from the animation file: one past the list shows nothing.
    if (index < 0 || static_cast<std::size_t>(index) >= list.size()) return;
    AnimMessage& m = list[static_cast<std::size_t>(index)];
    const AnimMessageHooks& hooks = anim_message_hooks();
    // A message given by number is turned into text the first time it is shown and kept from then
    // on. A lookup that gives nothing is kept as an empty text, and since has_number is cleared it
    // is not tried again.
    if (m.has_number) {
        const char* text = hooks.message != nullptr ? hooks.message(m.number) : nullptr;
        m.text = text != nullptr ? text : "";
        m.has_number = false;
    }
    // The text pointer belongs to the list entry, so it holds only as long as that entry's string
    // is left unchanged.
    if (hooks.show_line != nullptr) hooks.show_line(m.text.c_str(), kLineSeconds);
}

// Fills the runner's table, indexed by record kind. Messages do not go through that table but
// through the show_text callback. Calling it again just sets the same entries.
void install_anim_event_handlers() {
    qeff::anim_event_callbacks().show_text = anim_show_message;
    auto& ops = qeff::anim_event_ops().ops;
    ops[qeff::kEvSound] = anim_ev_sound;
    ops[qeff::kEvSoundNode] = anim_ev_sound_node;
    ops[qeff::kEvEffect] = anim_ev_effect;
    ops[qeff::kEvLightState] = anim_ev_light_state;
    ops[qeff::kEvLightAnimation] = anim_ev_light_animation;
    ops[15] = anim_ev_add_child;
    ops[17] = anim_ev_cycle_texture;
    ops[18] = anim_ev_connector;
    ops[qeff::kEvCallObjectConnector] = anim_ev_call_connector;
    ops[28] = anim_ev_fog_state;
    ops[qeff::kEvObjectActiveState] = anim_ev_active_state;
    ops[7] = anim_ev_translate_state;
    ops[8] = anim_ev_scale_state;
    ops[9] = anim_ev_rotate_state;
    ops[10] = anim_ev_object_motion;
    ops[11] = anim_ev_motion_from_to;
    ops[12] = anim_ev_si_script;
    ops[13] = anim_ev_opacity_state;
    ops[14] = anim_ev_opacity_from_to;
    ops[qeff::kEvCallSequence] = anim_ev_call_sequence;
    ops[qeff::kEvStopSequence] = anim_ev_stop_sequence;
    ops[qeff::kEvCallAnimation] = anim_ev_call_animation;
    ops[qeff::kEvStopAnimation] = anim_ev_stop_animation;
    ops[qeff::kEvResetAnimation] = anim_ev_reset_animation;
    ops[qeff::kEvInvalidateAnimation] = anim_ev_invalidate_animation;
    ops[qeff::kEvLoop] = anim_ev_loop;
    ops[qeff::kEvIf] = anim_ev_if;
    ops[qeff::kEvElse] = anim_ev_else;
    // An Elseif met in normal flow follows a body that has run, so it skips to the Endif exactly
    // as an Else does.
    ops[qeff::kEvElseif] = anim_ev_else;
    ops[qeff::kEvEndif] = anim_ev_endif;
    ops[qeff::kEvCallback] = anim_ev_callback;
    ops[qeff::kEvDetonateWeapon] = anim_ev_detonate_weapon;
}

}  // namespace korv3

namespace qeff {

// Places the node at fraction t0 of the line from a to b, turns it towards b and stretches it to
// fraction t1. From (0, 0, 0) to (0, 0, 10) with 0.25 and 0.75 it stands at z 2.5 with length 5.
// The length becomes the z scale itself, so the model has to be one unit long in z to reach the
// end point.
float place_connector_part(qcls::Node* node, const float* a, float t0, const float* b, float t1) {
    float p0[3], p1[3];
    for (int i = 0; i < 3; ++i) {
        p0[i] = a[i] + (b[i] - a[i]) * t0;
        p1[i] = a[i] + (b[i] - a[i]) * t1;
    }
    float angles[3];
    // The direction comes from the whole line and not from the part, so it stays defined when t0
    // and t1 meet and the part has no length.
    qmath::angles_to_point(a, b, angles);
    const float d[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
    const float length = qmath::fast_sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    float sc[3] = {1, 1, 1};
    // Read first so that the thickness in x and y is kept; only the z scale is replaced.
    qcls::object3d_get_scale(node, &sc[0], &sc[1], &sc[2]);
    qcls::object3d_set_translate(node, p0[0], p0[1], p0[2]);
    qcls::object3d_set_rotate(node, angles[0], angles[1], 0.0f);
    qcls::object3d_set_scale(node, sc[0], sc[1], length);
    return length;
}

float place_connector(qcls::Node* node, const float* a, const float* b) {
    return place_connector_part(node, a, 0.0f, b, 1.0f);
}

}  // namespace qeff
