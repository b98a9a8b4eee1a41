// The thrown-object event: a node of an effect animation flies with a
// velocity and an acceleration, bounces on the ground under it keeping a
// fifth of its speed, spins, grows or shrinks and fades, until its run time
// ends, it comes to rest or it has fallen 15 seconds without ground.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "draxel/qclass/camera.h"
#include "draxel/qclass/node.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/update.h"
#include "draxel/qmath/matrix_stack.h"
#include "korv3/animevents/anim_event_handlers.h"

namespace korv3 {

namespace {

using qeff::ev_get;
using qeff::ev_put;

// Bits of the flag word at byte 12 of the record. Only kGiven or kRandom make the node travel;
// gravity without either of them changes nothing visible, because the velocity step is skipped.
constexpr std::uint32_t kGravity = 0x1, kGiven = 0x4, kRandom = 0x8, kSpin = 0x20, kRollByDistance = 0x40,
                        kRollByTime = 0x80, kScale = 0x100, kOpacity = 0x200, kRunTime = 0x400,
                        kBounceSequence = 0x800, kBounceSound = 0x1000, kWorldGravity = 0x2000,
                        kNoGround = 0x4000;
// The node-to-ancestor build's mode that keeps only the rotation.
constexpr std::int32_t kRotationOnly = 2;
// Seconds, compared with a strict "greater than": in half-second frames a total of 15.0 still goes
// on and 15.5 ends the event.
constexpr float kFallLimit = 15.0f;
constexpr float kBounceKeep = 0.2f;
constexpr float kScaleFloor = 0.001f;
constexpr float kOpacityOff = 0.00001f;
// Tested against x and z separately, not against the combined horizontal speed.
constexpr float kLandSpeed = 0.1f;
// Byte offsets in the record: three bounce entries of 40 bytes fill 208 to 327, so the run time
// follows directly at 328.
constexpr std::size_t kEntries = 208, kEntrySize = 40, kRunTimeAt = 328;

struct V3 {
    float x, y, z;
};
V3 get3(const std::uint8_t* ev, std::size_t at) {
    return {ev_get<float>(ev, at), ev_get<float>(ev, at + 4), ev_get<float>(ev, at + 8)};
}
void put3(std::uint8_t* ev, std::size_t at, V3 v) {
    ev_put(ev, at, v.x);
    ev_put(ev, at + 4, v.y);
    ev_put(ev, at + 8, v.z);
}
float length(V3 v) {
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

// Takes the next value of the table's shared random list, so each draw shifts what later users of
// random_index get. The double modulo brings a negative index into range: -1 becomes kRandomCount
// - 1.
float next_random() {
    qeff::AnimTable& t = qeff::anim_table();
    const int i = ((t.random_index % qeff::kRandomCount) + qeff::kRandomCount) % qeff::kRandomCount;
    t.random_index = (i + 1) % qeff::kRandomCount;
    return t.random[i];
}

// Copies the record's start values into working fields that later calls advance, for example
// velocity 64 to 88 and acceleration 76 to 100. The given start values stay intact, so entering
// the event again begins afresh. The random branch comes after the given one and overrides it when
// both flags are set.
void first_call(std::uint8_t* ev, std::uint32_t flags) {
    // Without a run time this field serves as the count of seconds fallen without ground, so it
    // has to start at zero.
    if (!(flags & kRunTime)) ev_put(ev, kRunTimeAt, 0.0f);
    if (flags & kScale) put3(ev, 196, get3(ev, 172));
    if (flags & kSpin) put3(ev, 160, get3(ev, 136));
    if (flags & kGiven) {
        put3(ev, 88, get3(ev, 64));
        put3(ev, 100, get3(ev, 76));
    }
    if (flags & kRandom) {
        const float r0 = next_random(), r1 = next_random(), r2 = next_random(), r3 = next_random();
        const float xz_lo = ev_get<float>(ev, 32), xz_hi = ev_get<float>(ev, 36);
        const float y_lo = ev_get<float>(ev, 40), y_hi = ev_get<float>(ev, 44);
        // A heading of 0 degrees points along -z. The elevation is scaled linearly, not by sine
        // and cosine: heading 0 and elevation 45 give f = 0.5, h = 0.5 and the direction (0, 0.5,
        // -0.5), so a drawn speed of 10 becomes (0, 5, -5). The direction is not normalized.
        const float a = (xz_lo + (xz_hi - xz_lo) * r0) * 3.14159265358979f / 180.0f;
        const float f = (y_lo + (y_hi - y_lo) * r1) / 90.0f;
        const float h = 1.0f - std::fabs(f);
        const V3 dir{-std::sin(a) * h, f, -std::cos(a) * h};
        put3(ev, 112, dir);
        const float s = ev_get<float>(ev, 48) + (ev_get<float>(ev, 52) - ev_get<float>(ev, 48)) * r2;
        const float g = ev_get<float>(ev, 56) + (ev_get<float>(ev, 60) - ev_get<float>(ev, 56)) * r3;
        const V3 vel{dir.x * s, dir.y * s, dir.z * s}, acc{dir.x * g, dir.y * g, dir.z * g};
        put3(ev, 64, vel);
        put3(ev, 76, acc);
        put3(ev, 88, vel);
        put3(ev, 100, acc);
    }
    if (flags & (kRollByDistance | kRollByTime)) ev_put(ev, 132, ev_get<float>(ev, 124));
    // Must follow the copies above, which reset the acceleration; gravity is thus added once to a
    // fresh value instead of piling up at each start.
    if ((flags & kGravity) && !(flags & kWorldGravity)) ev_put(ev, 104, ev_get<float>(ev, 104) + ev_get<float>(ev, 24));
}

// Gravity given in world space: (0, gravity, 0) turned by the rotation part of
// the node's own node-to-ancestor transform is added to the acceleration.
// (The animation's own velocity of flag 2 has no source here: the runner's
// animations carry none, so that flag adds nothing.)
void add_world_gravity(qcls::Node* n, std::uint8_t* ev) {
    qmath::Matrix43 storage;
    qmath::matrix_push(&storage);
    qmath::matrix_identity();
    // If the build fails the acceleration stays as it was, but the pop below still runs: the push
    // used a local matrix, and the stack must be balanced on return.
    if (gwNodeBuildNodeToAncestorMatrix(n, kRotationOnly) == 0) {
        const qmath::Matrix43* m = qmath::matrix_current();
        const float g = ev_get<float>(ev, 24);
        const V3 acc = get3(ev, 100);
        // Row 1 is where the y axis ends up, so row 1 times g is the turned gravity. For a node
        // turned a quarter about z, a gravity of -10 lands wholly on x and leaves y at 0.
        put3(ev, 100, {acc.x + m->m[1][0] * g, acc.y + m->m[1][1] * g, acc.z + m->m[1][2] * g});
    }
    qmath::matrix_pop();
}

bool is_camera(const qcls::Node* n) {
    return n->class_type == qcls::kClassCamera && n->class_data != nullptr;
}
bool is_object(const qcls::Node* n) {
    return n->class_type == qcls::kClassObject3d && n->class_data != nullptr;
}
// Object and camera nodes each move and turn through their own class's setters.
void move_node(qcls::Node* n, float x, float y, float z) {
    // Anything that is not a camera is treated as an object, so callers must have checked the
    // node's class first, as the event handler does.
    if (is_camera(n))
        qcls::camera_translate(n, x, y, z);
    else
        qcls::object3d_translate(n, x, y, z);
}
void turn_node(qcls::Node* n, float x, float y, float z) {
    if (is_camera(n))
        qcls::camera_rotate(n, x, y, z);
    else
        qcls::object3d_rotate(n, x, y, z);
}

// The bounce entry for a ground kind: 1 the second, 4 the third, else the first.
std::size_t entry_for(std::int32_t ground_kind) {
    if (ground_kind == 1) return 1;
    if (ground_kind == 4) return 2;
    return 0;
}

// Finds the sequence an entry names and stores its index at byte 32 of the entry, so later bounces
// skip the search. A name that is not found is not remembered and is searched for again. Returns
// null for an empty name, an unknown one or an index past the list.
qeff::AnimSequence* bounce_sequence(qeff::AnimEntry* e, std::uint8_t* entry) {
    std::int16_t index = ev_get<std::int16_t>(entry, 32);
    if (index < 0) {
        // One byte longer than the field, so a name that fills all 32 bytes still ends in a zero.
        char name[33] = {};
        std::memcpy(name, entry, 32);
        if (name[0] == '\0') return nullptr;
        for (std::size_t i = 0; i < e->sequences.size(); ++i) {
            if (std::strncmp(e->sequences[i].name, name, 32) == 0) {
                index = static_cast<std::int16_t>(i);
                ev_put(entry, 32, index);
                break;
            }
        }
    }
    if (index < 0 || static_cast<std::size_t>(index) >= e->sequences.size()) return nullptr;
    return &e->sequences[static_cast<std::size_t>(index)];
}

// Starts the sequence and plays the sound for a hit. Sequence and sound fall back to the first
// entry independently, so a ground kind's entry may supply just one of them.
void on_hit(qeff::AnimEntry* e, std::uint8_t* ev, std::uint32_t flags, std::int32_t ground_kind,
            const float* p, V3 vel) {
    const std::size_t chosen = entry_for(ground_kind);
    std::uint8_t* entry = ev + kEntries + chosen * kEntrySize;
    if (flags & kBounceSequence) {
        qeff::AnimSequence* seq = bounce_sequence(e, entry);
        if (seq == nullptr && chosen != 0) seq = bounce_sequence(e, ev + kEntries);
        // A sequence that is already under way is left alone, so quick repeated bounces do not
        // restart it.
        if (seq != nullptr && seq->state == qeff::kSeqDormant) seq->state = qeff::kSeqEntering;
    }
    if ((flags & kBounceSound) && qeff::anim_table().sounds_enabled != 0) {
        std::int16_t sound = ev_get<std::int16_t>(entry, 34);
        float full = ev_get<float>(entry, 36);
        if (sound < 0 && (ground_kind == 1 || ground_kind == 4)) {
            // Sound and full-volume speed are replaced together, since the speed belongs to that
            // sound.
            sound = ev_get<std::int16_t>(ev, kEntries + 34);
            full = ev_get<float>(ev, kEntries + 36);
        }
        if (sound >= 0 && static_cast<std::size_t>(sound) < e->static_sounds.size()) {
            // Differs from the old game: the full-volume speed taken from
            // gravity is its size, so a downward gravity gives no negative volume.
            if (full < 0) full = std::fabs(ev_get<float>(ev, 24) * 10.0f);
            // Volume grows with speed up to 1: a speed of 2.24 against a full-volume speed of 100
            // gives about 0.022. A full-volume speed of zero plays at full volume and avoids the
            // division.
            const float volume = full > 0 ? std::min(1.0f, length(vel) / full) : 1.0f;
            const auto& cb = qeff::anim_event_callbacks();
            if (cb.play_sound_at)
                cb.play_sound_at(cb.context, e->static_sounds[static_cast<std::size_t>(sound)].handle, p,
                                 volume);
        }
    }
}

}  // namespace

// Advances the motion by one call and returns 1 to go on or 2 when finished. All progress lives in
// the record itself, so the same bytes must be passed on each call. Every step uses the rates as
// they stood at the start of the call and changes them afterwards.
int anim_ev_object_motion(qeff::AnimEntry* e, qeff::AnimSequence* s, std::uint8_t* ev) {
    const qeff::AnimEvent h = qeff::ev_header(ev);
    // Has to precede the reads below, which would run past the end of a shorter record.
    if (h.length < qeff::anim_event_min_length(h.kind)) return 2;
    const std::int32_t index = ev_get<std::int16_t>(ev, 16);
    if (index < 0) return 2;
    qcls::Node* n = qeff::anim_event_node(e, index);
    if (n == nullptr || !(is_object(n) || is_camera(n))) return 2;
    const std::uint32_t flags = ev_get<std::uint32_t>(ev, 12);
    if (s->state == qeff::kSeqEntering) {
        first_call(ev, flags);
        // Done only on entering, so the gravity direction is fixed by the node's rotation at that
        // moment and does not follow later spin.
        if ((flags & kGravity) && (flags & kWorldGravity)) add_world_gravity(n, ev);
    }

    qeff::AnimTable& t = qeff::anim_table();
    float c = 0;
    int result = 1;
    if (flags & kRunTime) {
        // The budget supplies both the seconds to simulate and the result; coming to rest below
        // can still turn the result into 2.
        result = qeff::anim_time_budget(s, ev_get<float>(ev, kRunTimeAt), &c);
    } else {
        // With no run time the event uses up whatever is left of the frame; a negative remainder
        // counts as no time.
        c = std::max(t.frame_time_left, 0.0f);
        t.frame_time_left -= c;
    }

    V3 move{0, 0, 0};
    if (flags & (kGiven | kRandom)) {
        V3 vel = get3(ev, 88);
        const V3 acc = get3(ev, 100);
        move = {vel.x * c, vel.y * c, vel.z * c};
        bool hit = false;
        std::int32_t ground_kind = 0;
        float p[3] = {0, 0, 0};
        if ((flags & kGravity) && !(flags & kNoGround)) {
            // The position before the move, which is also where the bounce sound is played.
            qcls::node_world_position(n, p);
            AnimSurface surface;
            const bool found = surface_below(p, std::fabs(move.y), &surface);
            if (move.y < 0) {
                // A hit means the surface lies above the height the node would reach in this step.
                if (found && surface.height > p[1] + move.y) {
                    hit = true;
                    ground_kind = surface.valid == 1 ? surface.ground_kind : 0;
                    if (std::fabs(vel.x) < kLandSpeed && std::fabs(vel.z) < kLandSpeed) {
                        move.y = surface.height - p[1];
                    } else {
                        // The bounce is made by position: the node is put above the surface by
                        // half the step's length. From height 1 over ground at 0.5, a step of
                        // (0.5, -1, 0) is about 1.118 long, so move.y is 0.059 and the node ends
                        // at 1.059.
                        move.y = surface.height + 0.5f * length(move) - p[1];
                    }
                } else if (!found && !(flags & kRunTime)) {
                    // Counts only downward steps with no ground found, and a bounce does not reset
                    // it. With a run time the field holds that time instead, so the fall limit
                    // does not apply.
                    const float fallen = ev_get<float>(ev, kRunTimeAt) + c;
                    ev_put(ev, kRunTimeAt, fallen);
                    if (fallen > kFallLimit) {
                        on_hit(e, ev, flags, 0, p, vel);
                        // Leaves before the move, so the node stays where the previous call put
                        // it.
                        return 2;
                    }
                }
            }
        }
        move_node(n, move.x, move.y, move.z);
        if (hit) {
            // At rest once the acceleration's size exceeds the speed at impact: with 9.8, a hit at
            // 9 ends the event, while one at 12 goes on at 2.4.
            if (length(acc) > length(vel)) {
                result = 2;
            } else {
                // The signs are kept, so a fall at -10 continues at -2, still downward.
                vel = {vel.x * kBounceKeep, vel.y * kBounceKeep, vel.z * kBounceKeep};
            }
            on_hit(e, ev, flags, ground_kind, p, vel);
        }
        vel = {vel.x + acc.x * c, vel.y + acc.y * c, vel.z + acc.z * c};
        put3(ev, 88, vel);
    }
    if (flags & kSpin) {
        const V3 rate = get3(ev, 160), change = get3(ev, 148);
        turn_node(n, rate.x * c, rate.y * c, rate.z * c);
        put3(ev, 160, {rate.x + change.x * c, rate.y + change.y * c, rate.z + change.z * c});
    }
    // Rolling along the path turns objects only.
    if ((flags & kRollByDistance) && is_object(n)) {
        const float rate = ev_get<float>(ev, 132);
        // Turns about the horizontal axis across the path, using the distance really moved,
        // including any landing or bounce correction.
        qcls::object3d_rotate(n, move.z * rate, 0.0f, -move.x * rate);
    }
    if (flags & kRollByTime) {
        const float rate = ev_get<float>(ev, 132);
        // The direction drawn by kRandom; without that flag it is whatever the record holds at
        // 112.
        const V3 dir = get3(ev, 112);
        turn_node(n, dir.z * c * rate, 0.0f, -dir.x * c * rate);
        // Both kinds of rolling share this rate, so with both flags set this change also affects
        // the next roll by distance.
        ev_put(ev, 132, rate + ev_get<float>(ev, 128) * c);
    }
    if ((flags & kScale) && is_object(n)) {
        const V3 rate = get3(ev, 196), change = get3(ev, 184);
        float sc[3];
        qcls::object3d_get_scale(n, &sc[0], &sc[1], &sc[2]);
        // The floor keeps a shrinking node from reaching zero or turning inside out: scale 1 at
        // -50 per second for 0.1 s would be -4 and becomes 0.001.
        qcls::object3d_set_scale(n, std::max(sc[0] + rate.x * c, kScaleFloor),
                                 std::max(sc[1] + rate.y * c, kScaleFloor),
                                 std::max(sc[2] + rate.z * c, kScaleFloor));
        put3(ev, 196, {rate.x + change.x * c, rate.y + change.y * c, rate.z + change.z * c});
    }
    if ((flags & kOpacity) && is_object(n)) {
        qcls::Object3dData* d = qcls::object3d_data(n);
        d->flags |= 0x8;
        d->alpha += ev_get<float>(ev, 28) * c;
        if (d->alpha > 1.0f) d->alpha = 1.0f;
        // Bit 0x8 stays set only while alpha is at least kOpacityOff. Alpha is capped at 1 but has
        // no lower limit here.
        if (d->alpha < kOpacityOff) d->flags &= ~0x8u;
    }
    return result;
}

}  // namespace korv3
