// The dock sequence the field bases run together: the queue of states, its
// runner and unwinding, the states, the bases' drives in and out, and the
// multiplayer stations.

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "draxel/switches/switches.h"
#include "korv3/ai/valve.h"
#include "korv3/ai/waynet.h"
#include "korv3/fieldbase/field_base.h"

namespace korv3 {
namespace {

FieldBaseHooks* H() {
    return field_base_hooks();
}

// What the accessors below hand out by reference. field_bases_reset clears all of it except
// animations_folder_set.
struct Flags {
    bool called = false;
    bool contact = false;
    // The clock time, in seconds, until which play_due stays silent. Zero lets the next cue
    // through; the largest float holds cues back until a state clears it.
    float radio_time = 0.0f;
    bool animations_folder_set = false;
    void* station_marker = nullptr;
};
Flags& flags() {
    static Flags f;
    return f;
}

// Squared, so callers compare with squared limits: 144 for 12 units, 400 for 20.
float dist_sq(const float* a, const float* b) {
    const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return dx * dx + dy * dy + dz * dz;
}

// Accepts a null valve, because a base or a point may have none; callers pass theirs on untested.
void set_valve(ai::Valve* valve, std::int32_t value) {
    if (valve != nullptr) H()->valve_set(valve, value);
}

// A state's cue plays only when no other cue holds the radio.
void play_due(void* cue) {
    if (cue != nullptr && flags().radio_time <= H()->clock_seconds()) H()->play_radio(cue);
}
// Ignores the radio hold, for an answer that has to be heard at once.
void play_now(void* cue) {
    if (cue != nullptr) H()->play_radio(cue);
}

bool base_active(const FieldBaseVehicle* base) {
    return base != nullptr && base->alive != 0;
}

// The caller within 12 units of the deploy point.
bool near_deploy_point(void* entity) {
    FieldBases& o = field_bases();
    if (entity == nullptr) return false;
    float at[3], point[3];
    H()->position_of(entity, at);
    H()->point_position(o.deploy_point, point);
    // Height counts too, and the limit itself is outside. An offset of (3, 0, 4) gives 25 and is
    // near; one of exactly 12 units gives 144 and is not.
    return dist_sq(at, point) < 144.0f;
}

// field_bases_call stores the answer as the new caller, so returning the present one keeps the
// dock with whoever holds it. Another entity just hears the occupied cue.
void* deploy_call(FieldBases& o, void* entity) {
    if (entity != o.caller) play_now(o.cues[kCueOccupied]);
    return o.caller;
}

}  // namespace

bool& field_bases_called() {
    return flags().called;
}
bool& field_bases_contact() {
    return flags().contact;
}
float& field_bases_radio_time() {
    return flags().radio_time;
}
bool& animations_folder_set() {
    return flags().animations_folder_set;
}
void*& station_marker() {
    return flags().station_marker;
}

FieldBases::FieldBases() {
    // Each state points back at this record, and the queue points at states inside it. The record
    // must therefore stay where it is: a copy's states and queue would still refer to the
    // original.
    for (DockState* s :
         std::initializer_list<DockState*>{&idle_state, &places_state, &contact_state, &deploy_state,
                                           &repair_state, &close_state, &reset_state, &parked_state})
        s->owner = this;
    queue.push_back(&idle_state);
    // The first update then enters the idle state, which is what marks the bases idle.
    enter_pending = true;
}

FieldBases& field_bases() {
    static FieldBases record;
    return record;
}

// Returns the dock to its state before any base registered. Bases have to register again
// afterwards, since the count and the slots are emptied.
void field_bases_reset() {
    FieldBases& o = field_bases();
    // A sequence cut short leaves drives with the states: each goes to its
    // base's queue, or now.
    dock_drives_release(o.deploy_state.drives);
    dock_drives_release(o.close_state.drives);
    o.count = 0;
    o.caller = nullptr;
    o.deploy_point = nullptr;
    o.deploy_valve = nullptr;
    o.point_valve = nullptr;
    station_marker() = nullptr;
    std::fill(std::begin(o.bases), std::end(o.bases), nullptr);
    std::fill(std::begin(o.arrival_valves), std::end(o.arrival_valves), nullptr);
    // A sound that is not found may leave a null cue; the play helpers and the radio call below
    // pass over it.
    for (std::int32_t i = 0; i < kCueCount; ++i) o.cues[i] = veh_basic_hooks()->find_sound(kCueNames[i]);
    o.effect = veh_basic_hooks()->anim_by_name("mfbeffects");
    // The queue is dropped without calling leave on the running state, so what the states would
    // have undone (busy, idle, the flags, the radio hold) is cleared by hand here.
    o.queue.clear();
    o.queue.push_back(&o.idle_state);
    o.enter_pending = true;
    o.repaired_regroup = false;
    o.busy = false;
    o.idle = false;
    o.deploy_valve = H()->valve_get("mcbdeploy");
    set_valve(o.deploy_valve, 0);
    field_bases_called() = false;
    field_bases_contact() = false;
    field_bases_radio_time() = 0.0f;
    // The waynet side reaches the bases through these.
    WaynetFieldBaseCalls& calls = waynet_field_base_calls();
    // Gives the waynet code its way into the dock. The radio call plays a cue by index, ignoring
    // the hold, and checks the index before using it.
    calls.up = field_bases_up;
    calls.idle = [] { return field_bases().idle; };
    calls.call = field_bases_call;
    calls.cancel = field_bases_cancel;
    calls.take = field_bases_take_caller;
    calls.radio = [](std::int32_t index) {
        if (index >= 0 && index < kCueCount && field_bases().cues[index] != nullptr)
            H()->play_radio(field_bases().cues[index]);
    };
}

bool field_bases_register(FieldBaseVehicle* vehicle) {
    FieldBases& o = field_bases();
    FieldBaseHooks* h = H();
    // Three bases at most, and in engine mode 1 no more than the campaign grants.
    const bool full = o.count >= 3 || (h->engine_mode() == 1 && o.count >= h->campaign_base_count());
    if (!full) {
        o.bases[o.count] = vehicle;
        const char* name = veh_basic_hooks()->node_name(vehicle->node);
        o.arrival_valves[o.count] = name != nullptr ? h->valve_get(name) : nullptr;
        set_valve(o.arrival_valves[o.count], 0);
        ++o.count;
        return true;
    }
    // A refused base is made dead and its node hidden, yet it still takes a free slot and is
    // counted. With a campaign count of 1, the second base lands in slot 1, the count becomes 2
    // and the answer is false; field_bases_up still gives 1.
    vehicle->alive = 0;
    if (vehicle->node != nullptr) veh_basic_hooks()->set_node_active(vehicle->node, 0);
    if (o.count <= 2) o.bases[o.count] = vehicle;
    // Counts refusals as well, so it can pass 3. Code that walks the slots by it must cap it, as
    // field_bases_up does.
    ++o.count;
    return false;
}

std::int32_t field_bases_up() {
    FieldBases& o = field_bases();
    std::int32_t up = 0;
    for (std::int32_t i = 0; i < std::min(o.count, 3); ++i) up += base_active(o.bases[i]) ? 1 : 0;
    return up;
}

namespace {

// Finds the nearest station to the player and either deploys there or says why not. A station
// marker already set ends the check, so a running deployment is not started twice.
void station_check() {
    FieldBaseHooks* h = H();
    if (!h->station_ready()) return;
    void* p = h->station_player();
    if (p == nullptr || station_marker() != nullptr) return;
    if (!h->entity_check_first(p) || !h->entity_check_second(p)) return;
    void* list = h->stations();
    if (list == nullptr) return;
    float at[3];
    h->position_of(p, at);
    void* s = h->nearest_station(list, at);
    if (s == nullptr) return;
    float sp[3];
    h->station_position(s, sp);
    const float d2 = dist_sq(sp, at);
    // Beyond 20 units nothing is said; the messages are for a player who is close to a station.
    if (d2 >= 400.0f) return;
    bool clear = true;
    void* contact = h->nearest_contact(p);
    void* other = contact != nullptr ? h->contact_entity(contact) : nullptr;
    if (other != nullptr && h->contact_distance(contact) <= 10000.0f) clear = false;
    // About 6.5 units. At 10 units the squared distance is 100, so with no contact near the player
    // is told it is too far; with one near, the contact is named instead.
    if (d2 < 42.5f && clear) {
        station_deploy(p, s);
    } else if (!clear) {
        char text[256];
        const char* name = h->entity_name(other);
        std::snprintf(text, sizeof text, "%s is too close for MFB deployment", name != nullptr ? name : "");
        h->show_message(text);
    } else {
        h->show_message("too far from MFB depolyment point");
    }
}

}  // namespace

// Runs the front step by one stage per call: a pending enter, or leave followed by the next step's
// enter, or update. Engine mode 3 uses the stations and leaves the queue alone.
void field_bases_update(float dt) {
    FieldBases& o = field_bases();
    if (H()->engine_mode() == 3) {
        station_check();
        return;
    }
    if (o.queue.empty()) return;
    DockStep* s = o.queue.front();
    if (o.enter_pending) {
        s->enter();
        o.enter_pending = false;
        return;
    }
    if (s->finished()) {
        s->leave();
        // Popped after leave, because leave may append the next steps. The front is compared again
        // in case leave changed the queue.
        if (!o.queue.empty() && o.queue.front() == s) o.queue.pop_front();
        if (!o.queue.empty()) o.queue.front()->enter();
    } else if (s->update(dt)) {
        // Takes effect at the next call, where the finished branch runs leave. The pointer is
        // still good if update unwound the queue, since the states belong to the record and the
        // queue does not own them.
        s->done = true;
    }
}

// Jumps ahead to a later step. Only the running step gets leave, as the skipped ones were never
// entered. From deploy to close, deploy and repair are popped, then deploy leaves and close
// enters. A target that is not queued empties the queue; one already in front changes nothing.
void dock_unwind(DockStep* target) {
    FieldBases& o = field_bases();
    if (o.queue.empty() || o.queue.front() == target) return;
    DockStep* first = o.queue.front();
    while (!o.queue.empty() && o.queue.front() != target) o.queue.pop_front();
    first->leave();
    if (!o.queue.empty() && o.queue.front() == target) target->enter();
}

void field_bases_call(void* entity) {
    FieldBases& o = field_bases();
    // The running step decides who becomes the caller: idle accepts the entity, while deploy,
    // repair and close keep the one they have.
    o.caller = o.queue.empty() ? entity : o.queue.front()->call(entity);
}

void field_bases_cancel() {
    FieldBases& o = field_bases();
    if (!o.queue.empty()) o.queue.front()->cancel();
}

bool field_bases_take_caller(void* entity) {
    FieldBases& o = field_bases();
    // The bases must have been called and must not be in the deploy or repair state; otherwise the
    // present caller stays.
    if (!o.busy && field_bases_called()) {
        o.caller = entity;
        return true;
    }
    return false;
}

void dock_points(const float* p, float out[6][3]) {
    // Offsets in the ground plane, 120 degrees apart. The first three lie 15.4 units from the
    // centre and the last three 45.4 units, so row i and row i + 3 share a direction and are 30
    // units apart.
    const float rows[6][3] = {{0.0f, 0.0f, 15.4f}, {13.3364f, 0.0f, -7.7f},    {-13.3364f, 0.0f, -7.7f},
                              {0.0f, 0.0f, 45.4f}, {39.316402f, 0.0f, -22.7f}, {-39.316402f, 0.0f, -22.7f}};
    for (int i = 0; i < 6; ++i)
        for (int k = 0; k < 3; ++k) out[i][k] = p[k] + rows[i][k];
}

void dock_drives_start(FieldBaseDrive* drives[3], bool deploying) {
    FieldBases& o = field_bases();
    for (int i = 0; i < 3; ++i) {
        FieldBaseVehicle* base = o.bases[i];
        if (base == nullptr) continue;
        // A drive is made even for a dead base, but is not queued there. It counts as finished at
        // once, so it does not hold the sequence up.
        drives[i] = H()->drive_new(base, deploying);
        if (base_active(base)) {
            base->steps.push_back(drives[i]);
            base->steps_enter_pending = true;
        }
    }
}

// Settles who deletes each drive. One still in its base's queue is handed to that queue, because
// deleting it here would leave the base with a dangling step; any other is deleted now.
void dock_drives_release(FieldBaseDrive* drives[3]) {
    for (int i = 0; i < 3; ++i) {
        FieldBaseDrive* d = drives[i];
        if (d == nullptr) continue;
        FieldBaseVehicle* base = d->vehicle;
        const bool queued =
            base != nullptr && std::find(base->steps.begin(), base->steps.end(), d) != base->steps.end();
        if (queued)
            d->owned_by_queue = true;
        else
            H()->delete_step(d);
        // Emptied so that a second release, such as a mission reset after the state has left,
        // finds nothing to do.
        drives[i] = nullptr;
    }
}

// ---- Idle.

void DockIdle::enter() {
    done = false;
    requested = false;
    owner->idle = true;
}
bool DockIdle::update(float) {
    // The request is raised by call once the following steps are queued, so idle cannot end with
    // nothing behind it.
    return requested;
}
void DockIdle::leave() {
    owner->idle = false;
    requested = false;
}
// Answers a call by setting the valves, sending the bases to the guidance point and queueing the
// whole sequence. Without a point or a name for it, the entity becomes the caller but idle goes
// on.
void* DockIdle::call(void* entity) {
    FieldBases& o = *owner;
    FieldBaseHooks* h = H();
    o.caller = entity;
    o.deploy_point = h->guidance_point();
    if (o.deploy_point == nullptr) return entity;
    const char* name = h->point_name(o.deploy_point);
    if (name == nullptr) return entity;
    field_bases_called() = true;
    set_valve(o.deploy_valve, 1);
    // The previous point's valve is closed before its pointer is replaced, so two points are not
    // marked at once.
    set_valve(o.point_valve, 0);
    o.point_valve = h->valve_find(name);
    set_valve(o.point_valve, 1);
    for (ai::Valve* v : o.arrival_valves) set_valve(v, 0);
    const bool regroup = mfb_regroup_switch();
    for (int i = 0; i < 3; ++i) {
        FieldBaseVehicle* base = o.bases[i];
        if (base == nullptr) continue;
        void* brain = h->brain_of(base);
        void* net = h->brain_net(brain);
        void* node = h->net_node_named(net, name);
        if (node == nullptr) continue;
        void* n = h->node_self(node);
        // Base i goes to link i of the point's node. With two links, bases 0 and 1 get orders and
        // base 2 gets none.
        if (h->node_link_count(n) <= i) continue;
        void* dest = h->node_self(h->node_link(n, i));
        if (dest == nullptr) continue;
        h->brain_clear(brain);
        h->brain_go(brain, net, dest);
        // A base already at its destination has no trip to make, so its arrival is marked here;
        // otherwise the next state would wait for it.
        if (regroup && o.arrival_valves[i] != nullptr && h->brain_node(brain) == dest)
            set_valve(o.arrival_valves[i], 1);
    }
    float at[3];
    // If the point gives no position, the dock is laid out around the caller.
    if (!h->point_position(o.deploy_point, at)) h->position_of(entity, at);
    dock_points(at, o.dock_points);
    for (int i = 0; i < 3; ++i) {
        if (FieldBaseVehicle* base = o.bases[i]) {
            std::memcpy(base->deploy_position, at, sizeof at);
            // These point into the record's own array rather than at copies, so the next call's
            // layout changes them in place.
            base->near_point = o.dock_points[i];
            base->far_point = o.dock_points[3 + i];
        }
    }
    // Parked is left out: the reset state appends either it or idle at the end.
    for (DockStep* s : std::initializer_list<DockStep*>{&o.places_state, &o.contact_state, &o.deploy_state,
                                                        &o.repair_state, &o.close_state, &o.reset_state})
        o.queue.push_back(s);
    requested = true;
    return entity;
}
void DockIdle::cancel() {
    H()->end_guidance();
    // Differs from the old game: the cancel finished the idle state, which
    // left the queue empty and the bases deaf to every call until the next
    // mission; the idle state stays so that the next call is answered.
}

// ---- Places.

void DockPlaces::enter() {
    FieldBaseHooks* h = H();
    // The contact cue waits until more than five frames have passed.
    cue_due = h->frame_count() + 5;
    cue = owner->cues[kCueContact];
    if (mfb_regroup_switch()) {
        const float now = h->clock_seconds();
        for (int i = 0; i < 3; ++i) {
            // Starting position and time for the stall check in update, which works from the
            // distance moved since.
            std::fill(std::begin(seen[i]), std::end(seen[i]), 0.0f);
            if (owner->bases[i] != nullptr) h->position_of(owner->bases[i], seen[i]);
            seen_time[i] = now;
        }
    }
}
bool DockPlaces::update(float) {
    FieldBaseHooks* h = H();
    if (h->frame_count() > cue_due) {
        play_due(cue);
        // Set after the cue is played, since play_due tests this same hold. A cue at second 100
        // keeps the waiting cue back until 105.
        field_bases_radio_time() = h->clock_seconds() + 5.0f;
        // No frame count exceeds this, so the cue plays once per entry.
        cue_due = INT_MAX;
    }
    if (mfb_regroup_switch()) {
        const float now = h->clock_seconds();
        for (int i = 0; i < 3; ++i) {
            FieldBaseVehicle* base = owner->bases[i];
            ai::Valve* valve = owner->arrival_valves[i];
            if (base == nullptr || valve == nullptr || !base_active(base) || h->valve_value(valve) != 0)
                continue;
            float at[3];
            h->position_of(base, at);
            const float dx = at[0] - seen[i][0], dz = at[2] - seen[i][2];
            // The reference point moves only after more than 2 units on the ground, so slow
            // progress adds up instead of looking like a stall. A base that stays within that
            // distance for over 30 seconds is marked as arrived, which keeps a stuck base from
            // blocking the sequence.
            if (dx * dx + dz * dz > 4.0f) {
                std::memcpy(seen[i], at, sizeof at);
                seen_time[i] = now;
            } else if (now - seen_time[i] > 30.0f) {
                set_valve(valve, 1);
            }
        }
    }
    return finished();
}
// Missing, dead or valveless bases are not waited for. The runner asks this before update, so if
// no base is outstanding the state ends without its cue.
bool DockPlaces::finished() {
    if (done) return true;
    for (int i = 0; i < 3; ++i) {
        FieldBaseVehicle* base = owner->bases[i];
        ai::Valve* valve = owner->arrival_valves[i];
        if (base == nullptr || valve == nullptr || !base_active(base)) continue;
        if (H()->valve_value(valve) == 0) return false;
    }
    return true;
}
void DockPlaces::leave() {
    for (ai::Valve* v : owner->arrival_valves) set_valve(v, 0);
    done = false;
}
void* DockPlaces::call(void* entity) {
    // A call made while the bases are still on their way calls the approach off.
    cancel();
    return entity;
}
void DockPlaces::cancel() {
    // The contact state need not be running: its cancel plays the cue, ends the guidance and
    // unwinds from whichever step is in front.
    owner->contact_state.cancel();
}

// ---- Contact.

void DockContact::enter() {
    cue = owner->cues[kCueWaiting];
    field_bases_contact() = true;
    done = false;
}
bool DockContact::update(float) {
    if (cue != nullptr && field_bases_radio_time() <= H()->clock_seconds()) {
        H()->play_radio(cue);
        // Silences due cues until leave or cancel clears the hold, so this cue plays once however
        // long the wait lasts.
        field_bases_radio_time() = 3.4028235e38f;
    }
    // The caller has to be within 12 units and shut down before the bases close in.
    return owner->caller != nullptr && near_deploy_point(owner->caller) && H()->is_shut_down(owner->caller);
}
void DockContact::leave() {
    field_bases_radio_time() = 0.0f;
}
void DockContact::cancel() {
    // Must come before play_due, because the waiting cue may have left the hold at its maximum and
    // the cancel cue would be dropped.
    field_bases_radio_time() = 0.0f;
    cue = owner->cues[kCuePosCancel];
    play_due(cue);
    H()->end_guidance();
    // No drives have been started yet, so the close state is skipped as well.
    dock_unwind(&owner->reset_state);
}

// ---- Deploy.

void DockDeploy::enter() {
    FieldBases& o = *owner;
    FieldBaseHooks* h = H();
    o.busy = true;
    cue = o.cues[kCueDeploy];
    done = false;
    dock_drives_start(drives, true);
    // The camera changes only when it is on the caller. Close restores the saved mode under the
    // same condition.
    if (o.caller != nullptr && o.caller == h->camera_target()) {
        o.saved_camera_mode = h->camera_mode();
        h->set_camera_mode(4);
    }
    float at[3];
    h->point_position(o.deploy_point, at);
    // Puts the caller on the point itself, since the contact state accepted it anywhere within 12
    // units.
    h->place_at(o.caller, at);
}
bool DockDeploy::update(float) {
    bool all = true;
    // A base destroyed on the way in has a finished drive, so the others can still complete the
    // deployment.
    for (FieldBaseDrive* d : drives) all = all && (d == nullptr || d->finished());
    if (all) {
        play_due(cue);
        return true;
    }
    if (owner->caller != nullptr && H()->is_shut_down(owner->caller)) return false;
    // Reached when the caller is gone or has powered up. The cancel has already moved the queue to
    // close, so false is returned and this state is not marked done.
    cancel();
    return false;
}
void DockDeploy::leave() {
    owner->busy = false;
    dock_drives_release(drives);
}
void* DockDeploy::call(void* entity) {
    return deploy_call(*owner, entity);
}
void DockDeploy::cancel() {
    field_bases_radio_time() = 0.0f;
    cue = owner->cues[kCueAbort];
    play_due(cue);
    // Comes before the unwind: this takes the drives off their bases' queues, and leave then
    // deletes them. After the unwind the array would already be empty.
    for (FieldBaseDrive* d : drives)
        if (d != nullptr) d->cancel();
    H()->end_guidance();
    dock_unwind(&owner->close_state);
}

// ---- Repair.

void DockRepair::enter() {
    owner->busy = true;
    cue = owner->cues[kCueComplete];
    done = false;
    // Seconds counted down by update. At 0.05 per update the repair comes after about 240 updates.
    timer = 12.0f;
    for (FieldBaseVehicle* base : owner->bases)
        if (base_active(base)) field_base_effect_start(base);
}
bool DockRepair::update(float dt) {
    FieldBaseHooks* h = H();
    timer -= dt;
    if (timer <= 0.0f) {
        if (owner->caller != nullptr) h->repair(owner->caller, dt);
        h->end_guidance();
        // Remembered past this state: reset uses it to choose between parked and idle.
        owner->repaired_regroup = mfb_regroup_switch();
        return true;
    }
    if (owner->caller != nullptr && h->is_shut_down(owner->caller)) return false;
    cancel();
    // The queue has already been unwound to close, so true merely marks this state done, and its
    // next enter clears that.
    return true;
}
void DockRepair::leave() {
    owner->busy = false;
    field_bases_radio_time() = 0.0f;
    // Plays the completion cue or the abort cue: cancel replaces the cue before its unwind gets
    // here.
    play_due(cue);
    // Covers dead bases too, unlike the start, so a base destroyed during the repair has its
    // effect stopped.
    for (FieldBaseVehicle* base : owner->bases)
        if (base != nullptr) field_base_effect_stop(base);
}
void* DockRepair::call(void* entity) {
    return deploy_call(*owner, entity);
}
void DockRepair::cancel() {
    cue = owner->cues[kCueAbort];
    H()->end_guidance();
    dock_unwind(&owner->close_state);
}

// ---- Close.

void DockClose::enter() {
    FieldBaseHooks* h = H();
    done = false;
    dock_drives_start(drives, false);
    // Restored only if the mode is still the one deploy set, so a change of camera made in the
    // meantime is kept.
    if (owner->caller != nullptr && owner->caller == h->camera_target() && h->camera_mode() == 4)
        h->set_camera_mode(owner->saved_camera_mode);
}
bool DockClose::update(float) {
    // The caller is not checked here: once closing starts, it runs until the drives have finished.
    bool all = true;
    for (FieldBaseDrive* d : drives) all = all && (d == nullptr || d->finished());
    return all;
}
void DockClose::leave() {
    dock_drives_release(drives);
    field_bases_contact() = false;
}
void* DockClose::call(void* entity) {
    return deploy_call(*owner, entity);
}

// ---- Reset.

void DockReset::enter() {
    done = false;
    field_bases_contact() = false;
    // After a regroup repair the called flag and the deploy valve stay set, so
    // field_bases_take_caller can accept the next entity while the bases are parked.
    if (!owner->repaired_regroup) {
        field_bases_called() = false;
        set_valve(owner->deploy_valve, 0);
    }
}
bool DockReset::update(float) {
    return true;
}
void DockReset::leave() {
    // Appended while reset is still in front; the runner then pops reset and enters the new step,
    // so the queue does not run empty.
    owner->queue.push_back(owner->repaired_regroup ? static_cast<DockStep*>(&owner->parked_state)
                                                   : static_cast<DockStep*>(&owner->idle_state));
    owner->repaired_regroup = false;
}
void* DockReset::call(void* entity) {
    return entity;
}

// ---- Parked.

void DockParked::enter() {
    FieldBaseHooks* h = H();
    done = false;
    void* player = h->station_player();
    // Not armed when the player is already shut down on the point, as just after a repair.
    // Otherwise the same stop would start a second repair at once.
    armed = !(near_deploy_point(player) && h->is_shut_down(player));
    // Update treats a caller as the signal to start, so the last one has to be forgotten.
    owner->caller = nullptr;
    owner->idle = true;
}
bool DockParked::update(float) {
    FieldBaseHooks* h = H();
    if (owner->caller != nullptr) return true;
    void* player = h->station_player();
    if (near_deploy_point(player) && h->is_shut_down(player)) {
        if (armed) {
            owner->caller = player;
            return true;
        }
        return false;
    }
    // Moving off the point or powering up arms the state, and the next shutdown there starts a new
    // round.
    armed = true;
    return false;
}
void DockParked::leave() {
    owner->idle = false;
    // Starts at contact, not at places: the bases are already around this point.
    for (DockStep* s :
         std::initializer_list<DockStep*>{&owner->contact_state, &owner->deploy_state, &owner->repair_state,
                                          &owner->close_state, &owner->reset_state})
        owner->queue.push_back(s);
}
void* DockParked::call(void* entity) {
    FieldBases& o = *owner;
    // For the same point, the entity becomes the caller and the next update ends the state.
    // Another point needs the full approach, so the queue is rebuilt from idle.
    if (H()->guidance_point() == o.deploy_point) return entity;
    o.queue.clear();
    o.queue.push_back(&o.idle_state);
    // Idle is put in front without its enter being run, so the fields enter would set are set
    // here.
    o.idle_state.done = false;
    o.idle_state.requested = false;
    o.idle = true;
    return o.idle_state.call(entity);
}

// ---- A base's drive.

void FieldBaseDrive::enter() {
    float at[3] = {0, 0, 0};
    if (vehicle != nullptr) H()->position_of(vehicle, at);
    if (vehicle != nullptr) {
        if (deploying) {
            // Signed: negative while the base is still outside its 15.4 unit ring. From 45.4 units
            // it starts at -30 and counts up to zero; closing starts positive and counts down.
            remaining = 15.4f - std::sqrt(dist_sq(vehicle->deploy_position, at));
        } else {
            remaining = vehicle->far_point != nullptr ? std::sqrt(dist_sq(at, vehicle->far_point)) : 0.0f;
        }
        if (vehicle->script != nullptr) vehicle->script->arms_target = deploying ? 1.0f : 0.0f;
    }
    reached = false;
    done = false;
    sign = deploying ? -1.0f : 1.0f;
}
bool FieldBaseDrive::update(float) {
    if (vehicle == nullptr) return true;
    float throttle = 0.0f;
    if (!reached) {
        // Allows for how far the base rolls once the throttle is cut. Deploying with -5 left and a
        // coast of 4.9 gives -0.1, which is above -0.2, so the throttle goes to zero early.
        const float look = remaining - H()->coast_distance(vehicle) * sign;
        const bool stop = deploying ? look > -0.2f : look < 0.2f;
        throttle = stop ? 0.0f : sign * 0.25f;
    }
    if (vehicle->controls != nullptr) vehicle->controls->throttle_input = throttle;
    if (finished()) return true;
    const float target = deploying ? 1.0f : 0.0f;
    // An exact comparison, so the arms have to land on 0 or 1 precisely for the drive to finish.
    const bool arms_there = vehicle->script == nullptr || vehicle->script->arms_position == target;
    return arms_there && reached;
}
void FieldBaseDrive::after_motion(float dt) {
    if (vehicle == nullptr || vehicle->controls == nullptr) return;
    // The count closes only if speed runs opposite to the throttle's sign: deploying sets -0.25
    // and needs a positive speed to raise a negative remainder.
    remaining += dt * vehicle->controls->speed;
    // The one place that reports arrival. Update then holds the throttle at zero and waits for the
    // arms.
    reached = deploying ? remaining > -0.2f : remaining < 0.2f;
}
void FieldBaseDrive::cancel() {
    leave();
    if (vehicle != nullptr) {
        // Takes off the front step without looking for this drive, so it relies on the drive being
        // the one that runs. The step behind it is then entered afresh.
        if (!vehicle->steps.empty()) vehicle->steps.erase(vehicle->steps.begin());
        vehicle->steps_enter_pending = true;
    }
}
bool FieldBaseDrive::finished() {
    // A destroyed base counts as finished, so the dock does not wait for it.
    return done || vehicle == nullptr || vehicle->alive == 0;
}

// ---- Multiplayer stations.

bool station_deploy(void* entity, void* station) {
    FieldBaseHooks* h = H();
    if (entity == nullptr || station == nullptr) return false;
    qeff::AnimEntry* fx = veh_basic_hooks()->anim_by_name("mfb_station_01");
    qcls::Node* node = veh_basic_hooks()->find_named(h->station_name(station));
    if (fx == nullptr || node == nullptr) return false;
    // An entity already docked just gets the effect again; it is not moved, and neither the marker
    // nor the station list changes.
    if (h->entity_docked(entity)) {
        h->start_effect(fx, node);
        return true;
    }
    h->set_entity_docked(entity, true);
    if (entity == h->camera_target()) h->set_camera_mode(4);
    float at[3];
    h->station_position(station, at);
    h->place_at(entity, at);
    // Kept because station_check starts no new deployment while the marker is set.
    station_marker() = h->start_effect(fx, node);
    h->attach_station_effect(station_marker(), entity);
    h->station_take(h->stations(), station);
    return true;
}

// Deploys at the station a peer names by index, after checking that the index leads to one.
bool station_deploy_remote(void* entity, std::int32_t index) {
    FieldBaseHooks* h = H();
    void* list = h->stations();
    if (list != nullptr) {
        float at[3];
        h->position_of(entity, at);
        (void)h->nearest_station(list, at);
    }
    // Differs from the old game: the peer's index went unchecked into the
    // station list; a negative one, or one the list has no station for, is
    // refused with a line.
    void* station = list != nullptr && index >= 0 ? h->station_by_index(list, index) : nullptr;
    if (station == nullptr) {
        std::fprintf(stderr, "kv3: field bases: station %d from a peer refused: no such station\n",
                     static_cast<int>(index));
        return false;
    }
    return station_deploy(entity, station);
}

}  // namespace korv3
