// The effect animation runner: activation and the play operations, the own
// node's frame step over the sequences with the shared time budget, stop,
// reset and the reset wait, node states, hit activation and the bulk
// operations.

#include <cmath>
#include <cstring>

#include "draxel/qclass/camera.h"
#include "draxel/qclass/light_sound.h"
#include "draxel/qclass/node.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/tree.h"
#include "draxel/qclass/update.h"
#include "draxel/qclass/world.h"
#include "draxel/qeffect/anim.h"
#include "draxel/qeffect/anim_events.h"
#include "draxel/qeffect/anim_save.h"
#include "draxel/qerror/qerr.h"

namespace qeff {

namespace {

// An activated instance hangs a callback on its own node, and swapping that callback moves it
// between frame stepping, waiting for the reset time and running its reset sequence. The play
// functions go through anim_activate, then place the root, set direction and follow data, and
// record the play. When the sequences are finished, anim_stop leads at once or after the wait to
// anim_end_reset, which takes the instance out of the world and makes it ready again. The
// anim_table singleton is shared by all of this: its frame_time_left is a budget that must be set
// before a sequence is stepped.
constexpr char kSrcRun[] = "C:\\morvane\\DraxelKorv3\\qEffect\\qeff_anim_run";

// An invalidated instance that is still playing counts as running, so it keeps being stepped and
// can still be stopped.
bool running(const AnimEntry* e) {
    return e->state == kStateRunning || e->state == kStateInvalidRunning;
}

// A reset time within 0.1 of -99 is a marker, not a duration: anim_activate then refuses an entry
// that is running or has ended.
bool refuses_all(const AnimEntry* e) {
    return std::fabs(e->reset_time + 99.0f) < 0.1f;
}

void reset_wait_action(qcls::Node* own);
void reset_sequence_action(qcls::Node* own);

AnimEntry* owner_of(qcls::Node* own) {
    return own ? static_cast<AnimEntry*>(own->owner) : nullptr;
}

// Passing null takes the instance out of frame stepping. Without an own node this does nothing, so
// the node has to exist before a callback is wanted.
void set_action(AnimEntry* e, qcls::ActionCallback action) {
    if (e->own_node) qcls::node_set_action_callback(e->own_node, action);
}

qcls::Node* make_own_node(AnimEntry* e) {
    qcls::Node* n = qcls::object3d_create();
    if (n == nullptr) return nullptr;
    char name[36] = "_";
    // strncat writes its terminator in addition to the count: one underscore, up to 34 name
    // characters and the zero fill the 36 bytes exactly. Longer names are cut.
    std::strncat(name, e->name, sizeof name - 2);
    qcls::node_set_name(n, name);
    qcls::node_set_action_priority(n, e->action_priority);
    n->owner = e;
    return n;
}

// Entries with required set to 0 are vetoes: one that fails rejects the activation. The others
// only add to a count that must reach prereq_min. With prereq_min 2 and three counted entries,
// passing the first two returns true without looking at the third, so the order of the list
// matters.
bool prerequisites_hold(AnimEntry* e) {
    if (e->prereqs.empty()) return true;
    int count = 0;
    for (AnimPrereq& q : e->prereqs) {
        bool pass;
        if (q.kind == kPrereqObject) {
            // An object that was not found neither counts nor vetoes, whereas an animation that
            // cannot be found rejects the activation outright.
            if (q.found_node == nullptr) continue;
            pass = ((q.found_node->flags & qcls::kActive) != 0) == (q.active != 0);
        } else if (q.kind == kPrereqAnimation) {
            AnimEntry* d = q.found_anim ? q.found_anim : anim_by_name(q.name);
            if (d == nullptr) return false;
            // An animation prerequisite passes in every state but ready, so it holds while that
            // animation runs and also after it has ended, until it is reset.
            pass = d->state != kStateReady;
        } else {
            continue;
        }
        if (pass) {
            if (q.required != 0) ++count;
        } else if (q.required == 0) {
            return false;
        }
        if (count >= e->prereq_min) return true;
    }
    return count >= e->prereq_min;
}

// The first pass of the reset sequence: true when it finished.
bool reset_first_pass(AnimEntry* e) {
    AnimSequence& r = e->reset_sequence;
    // Both clocks and the position are rewound here, so calling this again starts the reset
    // sequence over. An empty sequence gets position -1 and counts as finished.
    r.sequence_time = 0;
    r.event_time = 0;
    r.current = r.data.empty() ? -1 : 0;
    r.state = r.initial_state;
    if (r.data.empty()) return true;
    AnimTable& t = anim_table();
    // anim_sequence_step reads its time from the shared budget, which may hold a remainder from
    // another sequence, so it is refilled first.
    t.frame_time_left = qcls::frame_step();
    if (r.state == kSeqEntering || r.state == kSeqInside) {
        if (anim_sequence_step(e, &r) != 0) {
            e->state = kStateBroken;
            qerr::report(1024, kSrcRun, 6627, "Animation sequence error.");
            return true;
        }
    }
    // False means the sequence needs more frames; callers that want it completed then install
    // reset_sequence_action. True also covers a sequence whose state is neither entering nor
    // inside.
    return !(r.state == kSeqEntering || r.state == kSeqInside);
}

// The world slot may hold a plain node instead of a world, and the two kinds have different child
// calls. remove_from_world makes the same choice, so the two must be kept in step.
bool add_to_world(qcls::Node* node) {
    qcls::Node* world = anim_table().world;
    if (world == nullptr) return false;
    if (world->class_type == qcls::kClassWorld) return qcls::world_add_child(world, node) == 0;
    return qcls::node_add_child(world, node) == 0;
}

bool remove_from_world(qcls::Node* node) {
    qcls::Node* world = anim_table().world;
    if (world == nullptr) return false;
    if (world->class_type == qcls::kClassWorld) return qcls::world_remove_child(world, node) == 0;
    return qcls::node_remove_child(world, node) == 0;
}

void place(AnimEntry* e, const float* position, const float* rotation) {
    // Only a root that activation itself put into the world is moved. An object that already had
    // its place in a world or camera tree stays where it is, whatever position was passed.
    if (!(e->flags & kAnimRootInWorld) || e->root == nullptr) return;
    // The fixed flag holds back the rotation only; the position is still applied.
    const bool turn = !(e->flags & kAnimRootFixed);
    if (e->root->class_type == qcls::kClassCamera) {
        qcls::camera_set_translate(e->root, position[0], position[1], position[2]);
        if (turn) qcls::camera_set_rotate(e->root, rotation[0], rotation[1], rotation[2]);
        return;
    }
    if (e->root->class_type != qcls::kClassObject3d) return;
    qcls::object3d_set_translate(e->root, position[0], position[1], position[2]);
    if (turn) qcls::object3d_set_rotate(e->root, rotation[0], rotation[1], rotation[2]);
}

// The vector is stored as given, but the has-direction flag is set only if some component exceeds
// 0.01 in size. So (0.005, 0, 0) is kept yet counts as no direction, while (0, 0, -1) sets the
// flag. Null is taken as zero.
void take_direction(AnimEntry* e, const float* d) {
    static const float zero[3] = {0, 0, 0};
    if (d == nullptr) d = zero;
    std::memcpy(e->direction, d, sizeof e->direction);
    const bool none = std::fabs(d[0]) <= 0.01f && std::fabs(d[1]) <= 0.01f && std::fabs(d[2]) <= 0.01f;
    if (none) {
        e->flags &= ~kAnimHasDirection;
    } else {
        e->flags |= kAnimHasDirection;
    }
}

void clear_follow(AnimEntry* e) {
    e->follow_source = e->follow_target = nullptr;
    std::memset(e->source_offset, 0, sizeof e->source_offset);
    std::memset(e->target_offset, 0, sizeof e->target_offset);
}

// Records carry a node as its index, since a pointer means nothing outside this process; -1 stands
// for no node.
std::int32_t pool_index(qcls::Node* n) {
    return n ? qcls::node_index_of(n) : -1;
}

// The reset wait's work, once the reset time has passed.
void reset_now(AnimEntry* e) {
    if (e->state == kStateBroken) return;
    e->flags |= kAnimRestoreStates;
    if (e->state != kStateReady) {
        // Node states are put back before the reset sequence runs, so whatever that sequence
        // changes is applied on top of the restored values and is not overwritten by them.
        anim_restore_node_states(e);
        if (reset_first_pass(e)) {
            anim_end_reset(e);
        } else {
            set_action(e, reset_sequence_action);
        }
    } else {
        anim_end_reset(e);
    }
    anim_record_play(e, kPlayReset, e->root, nullptr, 0);
}

void reset_wait_action(qcls::Node* own) {
    AnimEntry* e = owner_of(own);
    if (e == nullptr) return;
    e->run_time += qcls::frame_step();
    // anim_stop set run_time back to zero, so here it measures the time since the stop. The
    // callback is cleared before reset_now, which may install reset_sequence_action in its place.
    if (e->run_time > e->reset_time) {
        set_action(e, nullptr);
        reset_now(e);
    }
}

void reset_sequence_action(qcls::Node* own) {
    AnimEntry* e = owner_of(own);
    if (e == nullptr) return;
    e->run_time += qcls::frame_step();
    AnimSequence& r = e->reset_sequence;
    if (!r.data.empty()) {
        anim_table().frame_time_left = qcls::frame_step();
        if (r.state == kSeqEntering || r.state == kSeqInside) {
            if (anim_sequence_step(e, &r) != 0) {
                e->state = kStateBroken;
                qerr::report(1024, kSrcRun, 6627, "Animation sequence error.");
                set_action(e, nullptr);
                return;
            }
        }
        // Still entering or inside means the callback stays for the next frame. Any other state,
        // or an empty sequence, falls through to the final clean-up.
        if (r.state == kSeqEntering || r.state == kSeqInside) return;
    }
    anim_end_reset(e);
}

// Visits each definition and the copies chained behind it. Index 0 is passed over. The chain
// pointer is read after the call, so the callback must not destroy the instance it is given.
template <class F>
void each_instance(F f) {
    AnimTable& t = anim_table();
    for (std::int32_t i = 1; i < t.count(); ++i)
        for (AnimEntry* x = t.defs[i].get(); x; x = x->next.get()) f(x);
}

bool refers_to(const AnimEntry* e, const qcls::Node* node) {
    if (e->root == node || e->anim_root == node) return true;
    for (const AnimObject& o : e->objects)
        if (o.node == node) return true;
    for (const AnimNodeRef& n : e->nodes)
        if (n.node == node) return true;
    return false;
}

}  // namespace

// Charges one event for the part of the frame it can use and leaves the rest in the budget for the
// next event. With 0.10 left, a duration of 0.50 and event_time at 0.53, the overshoot is 0.03:
// 0.07 is applied, 0.03 stays, and the result is 2 for finished. Below the duration the whole
// budget is used and the result is 1.
int anim_time_budget(const AnimSequence* s, float duration, float* applied) {
    AnimTable& t = anim_table();
    const float over = s->event_time - duration;
    float c = t.frame_time_left - (over > 0 ? over : 0.0f);
    if (c < 0) c = 0;
    t.frame_time_left -= c;
    if (applied) *applied = c;
    return s->event_time < duration ? 1 : 2;
}

// Picks or creates the instance to play, binds it, checks prerequisites and starts it; null means
// nothing was started. The returned instance can be a copy, not the entry passed in, so callers
// must go on with the result.
AnimEntry* anim_activate(AnimEntry* entry, qcls::Node* object) {
    if (entry == nullptr) return nullptr;
    if (entry->state == kStateInvalid || entry->state == kStateBroken || entry->state == kStateInvalidRunning)
        return nullptr;
    AnimEntry* inst = entry;
    bool new_copy = false;
    if (entry->state == kStateRunning || entry->state == kStateEnded) {
        if (refuses_all(entry)) return nullptr;
    }
    if (entry->state == kStateRunning) {
        // The running entry's root was attached to the world by activation, so several may play
        // side by side: the first idle instance in the chain is reused, and a copy is made only
        // when all are busy.
        if (entry->flags & kAnimRootInWorld) {
            inst = nullptr;
            for (AnimEntry* x = entry; x; x = x->next.get())
                if (!running(x)) {
                    inst = x;
                    break;
                }
            if (inst == nullptr) {
                inst = anim_copy(entry, object);
                if (inst == nullptr) return nullptr;
                new_copy = true;
            }
        } else {
            // Here the root belongs to an object already in the tree, so the caller must say which
            // object is meant. One object can carry only one running instance; a second activation
            // on it is refused.
            if (object == nullptr) return nullptr;
            inst = nullptr;
            for (AnimEntry* x = entry; x; x = x->next.get()) {
                if (running(x) && x->root == object) return nullptr;
                if (!running(x)) inst = x;
            }
            if (inst == nullptr) {
                inst = anim_copy(entry, object);
                if (inst == nullptr) return nullptr;
                new_copy = true;
            }
        }
    }
    if (object != nullptr && anim_bind_root(inst, object) == nullptr) return nullptr;
    if (!prerequisites_hold(inst)) return nullptr;
    if ((inst->flags & kAnimResetOnActivation) && inst->state != kStateBroken) {
        // A fresh copy restores its node states before resetting, while a reused instance is reset
        // without that step and has the restore flag cleared.
        if (new_copy) {
            inst->flags |= kAnimRestoreStates;
        } else {
            inst->flags &= ~kAnimRestoreStates;
        }
        if (inst->state != kStateReady) {
            if (new_copy) anim_restore_node_states(inst);
            if (reset_first_pass(inst)) anim_end_reset(inst);
        }
    }
    if (inst->root == nullptr) return nullptr;
    // The top of the root's tree tells whether it is already attached. If the top is neither
    // camera nor world, the root is added to the world, and the flag remembers that anim_end_reset
    // must take it out again.
    qcls::Node* top = qcls::node_root(inst->root);
    if (top == nullptr) return nullptr;
    if (top->class_type != qcls::kClassCamera && top->class_type != qcls::kClassWorld) {
        if (!add_to_world(inst->root)) return nullptr;
        inst->flags |= kAnimRootInWorld;
    } else {
        inst->flags &= ~kAnimRootInWorld;
    }
    inst->run_time = 0;
    // Taken before any sequence has run, so the saved values are those from before the animation.
    if (!(inst->flags & kAnimNoStateSave)) anim_save_node_states(inst);
    for (AnimSequence& s : inst->sequences) s.restart();
    if (inst->own_node == nullptr) inst->own_node = make_own_node(inst);
    if (inst->own_node == nullptr) return nullptr;
    inst->own_node->owner = inst;
    // The callback and the running state belong together: anim_frame_action returns at once for an
    // instance that is not running.
    set_action(inst, anim_frame_action);
    inst->state = kStateRunning;
    return inst;
}

AnimEntry* anim_play_at(AnimEntry* entry, qcls::Node* object, const float* position, const float* rotation,
                        const float* direction) {
    static const float zero[3] = {0, 0, 0};
    AnimEntry* inst = anim_activate(entry, object);
    if (inst == nullptr) return nullptr;
    if (!position) position = zero;
    if (!rotation) rotation = zero;
    if (!direction) direction = zero;
    place(inst, position, rotation);
    take_direction(inst, direction);
    clear_follow(inst);
    // The record is nine floats: position at 0, rotation at 3, direction at 6. Missing arguments
    // were replaced by zeros above, so the copies never read null.
    float values[9];
    std::memcpy(values, position, 12);
    std::memcpy(values + 3, rotation, 12);
    std::memcpy(values + 6, direction, 12);
    anim_record_play(inst, kPlayAt, object, values, sizeof values);
    return inst;
}

AnimEntry* anim_play_dir(AnimEntry* entry, qcls::Node* object, float x, float y, float z) {
    static const float zero[3] = {0, 0, 0};
    AnimEntry* inst = anim_activate(entry, object);
    if (inst == nullptr) return nullptr;
    place(inst, zero, zero);
    const float d[3] = {x, y, z};
    take_direction(inst, d);
    clear_follow(inst);
    anim_record_play(inst, kPlayDir, object, d, sizeof d);
    return inst;
}

AnimEntry* anim_play_follow(AnimEntry* entry, qcls::Node* object, qcls::Node* node, const float* offset,
                            const float* direction) {
    static const float zero[3] = {0, 0, 0};
    AnimEntry* inst = anim_activate(entry, object);
    if (inst == nullptr) return nullptr;
    place(inst, zero, zero);
    // Clearing must come before the new source and offset are set, since it wipes both ends of the
    // follow data.
    clear_follow(inst);
    inst->follow_source = node;
    if (offset) std::memcpy(inst->source_offset, offset, 12);
    take_direction(inst, direction);
    // Layout by byte offset: node index at 0, offset at 4, direction at 16, 28 bytes in all. The
    // values are read back from the instance, so null arguments are recorded as zeros.
    std::uint8_t values[28];
    const std::int32_t idx = pool_index(node);
    std::memcpy(values, &idx, 4);
    std::memcpy(values + 4, inst->source_offset, 12);
    std::memcpy(values + 16, inst->direction, 12);
    anim_record_play(inst, kPlayFollow, object, values, sizeof values);
    return inst;
}

AnimEntry* anim_play_between(AnimEntry* entry, qcls::Node* object, qcls::Node* source,
                             const float* source_offset, qcls::Node* target, const float* target_offset) {
    static const float zero[3] = {0, 0, 0};
    AnimEntry* inst = anim_activate(entry, object);
    if (inst == nullptr) return nullptr;
    place(inst, zero, zero);
    clear_follow(inst);
    inst->follow_source = source;
    inst->follow_target = target;
    if (source_offset) std::memcpy(inst->source_offset, source_offset, 12);
    if (target_offset) std::memcpy(inst->target_offset, target_offset, 12);
    // Source index at 0 and its offset at 4, target index at 16 and its offset at 20, 32 bytes in
    // all.
    std::uint8_t values[32];
    const std::int32_t s = pool_index(source), t = pool_index(target);
    std::memcpy(values, &s, 4);
    std::memcpy(values + 4, inst->source_offset, 12);
    std::memcpy(values + 16, &t, 4);
    std::memcpy(values + 20, inst->target_offset, 12);
    anim_record_play(inst, kPlayBetween, object, values, sizeof values);
    return inst;
}

int anim_revalidate(AnimEntry* entry, qcls::Node* object) {
    if (entry == nullptr) return -1;
    // The invalid mark has to go before the reset: anim_end_reset turns a marked instance back
    // into an invalid one, but an ended or running one into a ready one.
    if (entry->state == kStateInvalidRunning) entry->state = kStateRunning;
    if (entry->state == kStateInvalid) entry->state = kStateEnded;
    const int r = anim_reset(entry, object, 1);
    anim_record_play(entry, kPlayReset, object, nullptr, 0);
    return r;
}

// The last step of every reset. The root leaves the world first, and if that fails the function
// returns -1 with lights, sounds, callback and state untouched. It also refills the health that
// damage has used up.
int anim_end_reset(AnimEntry* e) {
    if (e == nullptr || e->state == kStateBroken) return -1;
    if (e->flags & kAnimRootInWorld) {
        if (!remove_from_world(e->root)) return -1;
        e->flags &= ~kAnimRootInWorld;
    }
    AnimTable& t = anim_table();
    for (AnimLight& l : e->lights) {
        if (l.node == nullptr) continue;
        if (l.node->flags & qcls::kActive) gwNodeSetActive(l.node, 0);
        // in_world records whether the light was added to the world's list, apart from whether it
        // is active, so the two are undone separately. The sounds below follow the same pattern.
        if (l.in_world && t.world) qcls::world_remove_light(t.world, l.node);
        l.in_world = 0;
    }
    for (AnimPuffer& p : e->puffers)
        if (p.puffer && anim_game_calls().puffer_off) anim_game_calls().puffer_off(p.puffer);
    for (AnimLight& s : e->dynamic_sounds) {
        if (s.node == nullptr) continue;
        if (s.node->flags & qcls::kActive) gwNodeSetActive(s.node, 0);
        if (s.in_world && t.world) qcls::world_remove_sound(t.world, s.node);
        s.in_world = 0;
    }
    for (AnimRef& r : e->refs) {
        // Only instances started through an object connector are stopped along with their caller;
        // for other kinds the link is merely dropped and they play on.
        if (r.kind == kRefCallObjectConnector && r.instance && running(r.instance)) anim_stop(r.instance);
        r.instance = nullptr;
    }
    set_action(e, nullptr);
    if (e->state == kStateInvalidRunning) {
        e->state = kStateInvalid;
    } else if (e->state != kStateInvalid && e->state != kStateBroken) {
        e->state = kStateReady;
    }
    e->current_health = e->health;
    return 0;
}

// A negative reset time ends the instance without the reset sequence or a state restore, leaving
// it ended, or invalid if it was marked so. Otherwise the reset follows once the reset time has
// passed. An instance that is not running returns 0 without calling the owner.
int anim_stop(AnimEntry* e) {
    if (e == nullptr) return -1;
    if (!running(e) || e->own_node == nullptr) return 0;
    if (e->reset_time < 0) {
        anim_end_reset(e);
        e->state = e->state == kStateInvalid ? kStateInvalid : kStateEnded;
        set_action(e, nullptr);
    } else {
        AnimTable& t = anim_table();
        // Stopping at once puts the clock just past the reset time. With reset_time 2, run_time
        // becomes 2.01, the test below fails and reset_now runs immediately; normally it becomes 0
        // and the wait lasts two seconds. A reset time of 0 also resets immediately.
        e->run_time = t.stop_at_once ? e->reset_time + 0.01f : 0.0f;
        // The state stays running until the reset time has passed.
        if (e->reset_time > e->run_time) {
            set_action(e, reset_wait_action);
        } else {
            set_action(e, nullptr);
            reset_now(e);
        }
    }
    if (e->owner_callback) e->owner_callback(e, e->owner_data, 0);
    return 0;
}

void anim_invalidate(AnimEntry* e) {
    if (e == nullptr) return;
    if (e->state == kStateRunning) {
        // A running instance is allowed to play to its end; anim_end_reset then leaves it invalid,
        // and anim_activate refuses both marked states.
        e->state = kStateInvalidRunning;
    } else if (e->state != kStateBroken) {
        e->state = kStateInvalid;
    }
}

int anim_reset(AnimEntry* entry, qcls::Node* root, int restore) {
    if (entry == nullptr || entry->state == kStateBroken) return -1;
    AnimEntry* e = entry;
    if (root != nullptr) {
        if (root != entry->root) {
            // For a different root, the walk stops at the first idle instance or at the end of the
            // chain. If that last one is running too, a copy is made.
            AnimEntry* x = entry;
            while (x->next && running(x)) x = x->next.get();
            if (running(x)) {
                x = anim_copy(entry, root);
                if (x == nullptr) return -1;
            }
            e = x;
        } else if (running(entry)) {
            anim_stop(entry);
        }
        if (anim_bind_root(e, root) == nullptr) return -1;
        // Stopping may already have made the instance ready, and the check below would then return
        // early. This state forces the reset to run for the newly bound root.
        e->state = kStateNotReset;
    }
    if (restore) {
        e->flags |= kAnimRestoreStates;
    } else {
        e->flags &= ~kAnimRestoreStates;
    }
    if (e->state == kStateReady) return 0;
    if (restore) anim_restore_node_states(e);
    if (!e->reset_sequence.data.empty()) {
        if (!reset_first_pass(e)) {
            // The reset goes on over later frames, and reset_sequence_action calls anim_end_reset
            // when it is through. The 0 returned here means started, not finished.
            set_action(e, reset_sequence_action);
            return 0;
        }
    }
    anim_end_reset(e);
    return 0;
}

void anim_set_owner(AnimEntry* e, OwnerCallback callback, void* user_data) {
    if (e == nullptr) return;
    e->owner_callback = callback;
    e->owner_data = user_data;
}

// Reports the id of each callback event in the main sequences without running them; the reset
// sequence is not searched.
void anim_callback_ids(AnimEntry* e, OwnerCallback callback, void* argument) {
    if (e == nullptr || callback == nullptr || !(e->flags & kAnimHasCallbacks)) return;
    for (AnimSequence& s : e->sequences) {
        for (std::size_t at = 0; at + kEventHeaderSize <= s.data.size();) {
            const AnimEvent h = ev_header(s.data.data() + at);
            // A zero length would keep the walk on the same event forever.
            if (h.length == 0) break;
            if (h.kind == kEvCallback) callback(e, argument, ev_get<std::int32_t>(s.data.data() + at, 12));
            at += h.length;
        }
    }
}

int anim_stop_all(int at_once) {
    AnimTable& t = anim_table();
    // anim_stop reads the mode from the table, so it is set for this call only and put back
    // afterwards.
    const std::int32_t old = t.stop_at_once;
    t.stop_at_once = at_once;
    each_instance([](AnimEntry* x) { anim_stop(x); });
    t.stop_at_once = old;
    return 0;
}

void anim_finish_all() {
    anim_stop_all(1);
    // Even an immediate stop can leave instances running when their reset sequence needs more than
    // one frame. This second pass cuts those short.
    each_instance([](AnimEntry* x) {
        if (!running(x)) return;
        if (x->state == kStateInvalidRunning) x->state = kStateInvalid;
        anim_end_reset(x);
    });
}

int anim_reset_all(int start_up) {
    anim_stop_all(1);
    each_instance([](AnimEntry* x) {
        if (x->state == kStateBroken) return;
        if (x->state != kStateEnded && x->state != kStateInvalid) return;
        // anim_end_reset leaves an invalid instance invalid, so it is changed to ended here in
        // order to come out ready.
        if (x->state == kStateInvalid) x->state = kStateEnded;
        x->flags |= kAnimRestoreStates;
        anim_restore_node_states(x);
        if (reset_first_pass(x)) {
            anim_end_reset(x);
        } else {
            set_action(x, reset_sequence_action);
        }
        anim_record_play(x, kPlayReset, x->root, nullptr, 0);
    });
    if (start_up) {
        each_instance([](AnimEntry* x) {
            if (running(x) || x->state == kStateBroken) return;
            if ((x->flags & kAnimResetOnActivation) && x->state != kStateReady) {
                if (reset_first_pass(x)) anim_end_reset(x);
            }
            if (x->activation == kActOnStartup && anim_activate(x, nullptr)) {
                const float zero[3] = {0, 0, 0};
                anim_record_play(x, kPlayDir, nullptr, zero, sizeof zero);
            }
        });
    }
    return 0;
}

int anim_stop_for_node(qcls::Node* node, int at_once, int forget) {
    if (node == nullptr) return -1;
    AnimTable& t = anim_table();
    const std::int32_t old = t.stop_at_once;
    t.stop_at_once = at_once;
    each_instance([&](AnimEntry* x) {
        if (!refers_to(x, node)) return;
        anim_stop(x);
        if (forget) {
            // Once one reference matches, all object and node pointers of the instance are
            // dropped, not just the matching one. Saving and restoring states skip objects with a
            // null node.
            for (AnimObject& o : x->objects) o.node = nullptr;
            for (AnimNodeRef& n : x->nodes) n.node = nullptr;
        }
    });
    t.stop_at_once = old;
    return 0;
}

void anim_set_reference(const float* position) {
    if (position == nullptr) return;
    AnimTable& t = anim_table();
    std::memcpy(t.reference, position, sizeof t.reference);
    t.reference_known = 1;
}

// The list is a count from 1 to 3, that many zone numbers, then 255 if it fits in four bytes. {2,
// 5, 9, 255} is accepted; {2, 5, 255, 0} is rejected because 255 stands among the numbers. A
// rejected list leaves the previous zones in force.
void anim_set_zones(const std::uint8_t* zone_list) {
    if (zone_list == nullptr) return;
    const int count = zone_list[0];
    if (count == 0 || count > 3) return;
    for (int i = 1; i <= count; ++i)
        if (zone_list[i] == 255) return;
    // The list ends with 255 right after its count numbers (within the word).
    if (count < 3 && zone_list[count + 1] != 255) return;
    AnimTable& t = anim_table();
    std::memcpy(&t.visible_zones, zone_list, 4);
    t.zones_known = 1;
}

void anim_set_detail(std::int32_t level) {
    anim_table().detail = level;
}

void anim_save_node_states(AnimEntry* e) {
    if (e == nullptr) return;
    for (AnimObject& o : e->objects) {
        if (o.node == nullptr) continue;
        o.state_saved = true;
        o.state.active = (o.node->flags & qcls::kActive) ? 1 : 0;
        o.state.matrix_mode = 0;
        if (o.node->class_type != qcls::kClassObject3d || o.node->class_data == nullptr) continue;
        qcls::Object3dData* d = qcls::object3d_data(o.node);
        // A node with an explicit matrix has its 48 bytes saved whole. Otherwise the twelve floats
        // hold translation, rotation and scale, with the last three zeroed. matrix_mode tells the
        // restore which layout it is reading.
        if (d->flags & qcls::kObjMatrixSet) {
            o.state.matrix_mode = 1;
            std::memcpy(o.state.values, &d->local, 48);
        } else {
            float* v = o.state.values;
            qcls::object3d_get_translate(o.node, &v[0], &v[1], &v[2]);
            std::memcpy(v + 3, d->rotation, 12);
            std::memcpy(v + 6, d->scale, 12);
            v[9] = v[10] = v[11] = 0;
        }
    }
}

void anim_restore_node_states(AnimEntry* e) {
    // Restoring is opt-in by flag, whereas saving at activation does not look at this flag. The
    // saved state is not used up, so it can be restored more than once.
    if (e == nullptr || !(e->flags & kAnimAutoResetStates)) return;
    for (AnimObject& o : e->objects) {
        if (o.node == nullptr || !o.state_saved) continue;
        gwNodeSetActive(o.node, static_cast<std::uint32_t>(o.state.active));
        if (o.node->class_type != qcls::kClassObject3d || o.node->class_data == nullptr) continue;
        const float* v = o.state.values;
        if (o.state.matrix_mode) {
            qmath::Matrix43 m;
            std::memcpy(&m, v, 48);
            qcls::object3d_set_matrix(o.node, &m);
        } else {
            qcls::object3d_set_translate(o.node, v[0], v[1], v[2]);
            qcls::object3d_set_rotate(o.node, v[3], v[4], v[5]);
            qcls::object3d_set_scale(o.node, v[6], v[7], v[8]);
        }
    }
}

// Runs as many events as fit into the current budget. It returns 0 when it must wait for another
// frame or the sequence has ended, and nonzero on an error, on which callers mark the animation
// broken.
int anim_sequence_step(AnimEntry* e, AnimSequence* s) {
    AnimTable& t = anim_table();
    if (s->data.empty() || s->current < 0) {
        s->state = kSeqDone;
        return -1;
    }
    // While the first event is still waiting to start, the sequence's own clocks stand still; they
    // are set when that event starts.
    if (s->state == kSeqInside || s->current > 0) {
        s->sequence_time += t.frame_time_left;
        s->event_time += t.frame_time_left;
    }
    for (;;) {
        if (s->current < 0 || static_cast<std::size_t>(s->current) + kEventHeaderSize > s->data.size())
            return -1;
        std::uint8_t* ev = s->data.data() + s->current;
        const AnimEvent h = ev_header(ev);
        if (s->state == kSeqEntering) {
            float clock;
            // The start time is measured against one of three clocks: the whole animation, this
            // sequence, or the time since the previous event finished.
            switch (h.start_mode) {
                case 1:
                    clock = e->run_time;
                    break;
                case 2:
                    clock = s->sequence_time;
                    break;
                case 3:
                    clock = s->event_time;
                    break;
                default:
                    qerr::reportf(1024, kSrcRun, 5725, "Invalid Start Time.\n  Animation: %s\n", e->name);
                    return -1;
            }
            // The state stays at entering, so the same event is tested again next frame.
            if (h.start_time > clock) return 0;
            // The starting frame counts as time already spent. If 0.03 was left over by the
            // previous event, this one begins at 0.03, so no time is lost between events.
            s->event_time = t.frame_time_left;
            if (s->current == 0) s->sequence_time = t.frame_time_left;
        }
        if (h.kind < 1 || h.kind > kEventKindCount) {
            qerr::reportf(1024, kSrcRun, 6022, "Invalid Sequence Event.\n  Animation: %s\n", e->name);
            return -1;
        }
        const int r = anim_event_run(e, s);
        if (r < 0) return -1;
        s->state = static_cast<std::uint8_t>(r);
        // A result of 0 goes round again with whatever event current now points to, in the same
        // frame. After a loop event the step ends instead, so a loop of instant events cannot spin
        // forever within one frame.
        if (r == 0) {
            if (h.kind == kEvLoop) return 0;
            continue;
        }
        if (r != 2) return 0;
        s->event_time = 0;
        // Differs from the old game: a length of 0 never reaches here (the
        // load refuses it), and the step never runs past the data.
        if (h.length == 0) return -1;
        const std::size_t next = static_cast<std::size_t>(s->current) + h.length;
        if (next >= s->data.size()) {
            // A sequence that began dormant is rewound and sleeps again, ready to be woken another
            // time; others are done until restarted.
            if (s->initial_state == kSeqDormant) {
                s->restart();
                s->state = kSeqDormant;
            } else {
                s->state = kSeqDone;
            }
            return 0;
        }
        s->current = static_cast<std::int32_t>(next);
        s->state = kSeqEntering;
    }
}

void anim_frame_action(qcls::Node* own) {
    AnimEntry* e = owner_of(own);
    if (e == nullptr || !running(e)) return;
    AnimTable& t = anim_table();
    if (e->flags & (kAnimByRange | kAnimByMark | kAnimByZone)) {
        // An instance held back by the gates waits some frames before testing them again. Neither
        // its run time nor its sequences advance meanwhile.
        if (e->skip_count > 0) {
            --e->skip_count;
            return;
        }
        bool out = false, skip = false;
        if (e->flags & kAnimByRange) {
            if (!t.reference_known) return;
            float p[3] = {0, 0, 0};
            if (e->anim_root) qcls::node_world_position(e->anim_root, p);
            const float dx = p[0] - t.reference[0], dy = p[1] - t.reference[1], dz = p[2] - t.reference[2];
            // The distance is left squared, so range_min and range_max are compared as squared
            // values: an object 20 units away gives 400.
            const float d = dx * dx + dy * dy + dz * dz;
            if (d < e->range_min) skip = true;
            if (d >= e->range_max) out = true;
        }
        if (!out && !skip && (e->flags & kAnimByZone)) {
            if (!t.zones_known) return;
            const AnimGameCalls& g = anim_game_calls();
            const std::uint8_t zone = e->anim_root ? e->anim_root->zone_id : 0;
            if (g.zone_visible && !g.zone_visible(t.visible_zones, zone)) out = true;
        }
        if (!out && !skip && (e->flags & kAnimByMark)) {
            if (e->anim_root == nullptr || !(e->anim_root->flags & 0x80000000u)) {
                skip = true;
            } else {
                // The mark is used up by reading it, so it must be set again before a later frame
                // can pass this gate.
                e->anim_root->flags &= ~0x80000000u;
            }
        }
        if (out || skip) {
            // The shared counter cycles through 1 to 10, so instances held back in the same frame
            // get different waits and their next tests are spread over several frames.
            e->skip_count = t.stagger;
            t.stagger = static_cast<std::uint8_t>(t.stagger >= 10 ? 1 : t.stagger + 1);
            return;
        }
    }
    const float step = qcls::frame_step();
    e->run_time += step;
    for (AnimSequence& s : e->sequences) {
        // The sequences run in parallel, so each gets the full frame time, not what the previous
        // one left.
        t.frame_time_left = step;
        if (s.state != kSeqEntering && s.state != kSeqInside) continue;
        if (anim_sequence_step(e, &s) != 0) {
            e->state = kStateBroken;
            set_action(e, nullptr);
            qerr::report(1024, kSrcRun, 6271, "Animation sequence error.");
            return;
        }
    }
    // Dormant sequences do not keep the animation alive. Once none is entering or inside, it stops
    // itself, and anim_stop replaces or clears this callback.
    for (const AnimSequence& s : e->sequences)
        if (s.state != kSeqDone && s.state != kSeqDormant) return;
    anim_stop(e);
}

namespace {

// The destroyed object's animation, played at the origin with no direction
// and following nothing, and recorded for the peers.
void play_destroyed(AnimEntry* e) {
    static const float zero[3] = {0, 0, 0};
    if (AnimEntry* inst = anim_activate(e, nullptr)) {
        place(inst, zero, zero);
        take_direction(inst, zero);
        clear_follow(inst);
        float values[9] = {};
        anim_record_play(inst, kPlayAt, nullptr, values, sizeof values);
    }
}

}  // namespace

// Only damage above the threshold counts: with a threshold of 10, a hit of 25 takes 15 from the
// health. The remaining health is returned and can be negative.
float qEffAnimApplyCollideDamage(void* owner, float damage) {
    auto* e = static_cast<AnimEntry*>(owner);
    if (e == nullptr) return 0;
    if (damage > e->damage_threshold) e->current_health -= damage - e->damage_threshold;
    if (e->current_health <= 0) {
        play_destroyed(e);
    }
    return e->current_health;
}

std::int32_t qEffAnimApplyDestroyDamage(void* owner, const void* definition, float damage) {
    auto* e = static_cast<AnimEntry*>(owner);
    if (e == nullptr) return 0;
    const AnimGameCalls& g = anim_game_calls();
    // A freezing weapon is filtered out before any health is taken.
    if (definition && g.weapon_freezes && g.weapon_freezes(definition)) return 0;
    if (damage > e->damage_threshold) e->current_health -= damage - e->damage_threshold;
    if (e->current_health > 0) {
        // The full health is tested first because it is the divisor. The fraction is reported only
        // while the object survives; otherwise the destroyed report is made instead.
        if (g.set_health_fraction && e->health != 0) g.set_health_fraction(e->current_health / e->health);
        return 0;
    }
    play_destroyed(e);
    if (g.report_destroyed) g.report_destroyed();
    return 0;
}

}  // namespace qeff
