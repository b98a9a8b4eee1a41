/*
 * Runs a vehicle's AI as a stack of frames, where a frame pairs a state with the part of the net
 * it runs on and only the top frame is updated. Attacks, manoeuvres and orders push a frame and
 * suspend the state beneath, and popping that frame resumes it. The per-frame update settles
 * dormancy first, then may push a manoeuvre or an attack, then runs the top state and drives the
 * vehicle. The limits on fighting (home, health floor, deadline) live in the brain and are tested
 * in one place. Live brains are also listed here, so that a net about to go can be dropped from
 * their frames first.
 */
#include "korv3/ai/brain.h"

#include <algorithm>
#include <cmath>

#include "draxel/qutil/freed_notice.h"
#include "korv3/ai/ai_nets.h"
#include "korv3/ai/brain_hooks.h"
#include "korv3/ai/net_object.h"
#include "korv3/ai_records/brain_facts.h"

namespace korv3::ai {

namespace {

// The result stays squared, so a limit compared with it must be squared as well: points (0, 0, 0)
// and (3, 0, 4) give 25, not 5.
float squared_distance(const float a[3], const float b[3]) {
    const float dx = a[0] - b[0];
    const float dy = a[1] - b[1];
    const float dz = a[2] - b[2];
    return dx * dx + dy * dy + dz * dz;
}

// Whether `other` is an ally of `own`: its side bits meet own's friends.
bool is_ally(const AiTarget* own, const AiTarget* other) {
    // The test runs one way, from own's friends to the other's side, so swapping the arguments can
    // change the answer. A null on either side counts as no ally.
    return own != nullptr && other != nullptr && (other->side & own->friends) != 0;
}

// The live brains, so that a net that goes can have them let go of it first.
std::vector<Brain*>& live_brains() {
    // Being local to the function, the list is built on first use and so is ready for whichever
    // brain is constructed first.
    static std::vector<Brain*> brains;
    return brains;
}

// The pointer leads into the brain's own parameters: it holds only while the brain lives and its
// pilot is not replaced.
const std::string* pilot_of(const Brain& brain) {
    return brain.params.pilot ? &*brain.params.pilot : nullptr;
}

}  // namespace

// The cast gives null for a null net and for an object that is no AiNet, so callers can pass
// either and need only one null test.
CompiledNet* compiled_form(qnet::Object* net) {
    auto* ai = dynamic_cast<AiNet*>(net);
    return ai != nullptr ? ai->as_compiled_net() : nullptr;
}

// ---- Frames.

void Frame::clear() {
    // The state goes before the part here and wherever a frame is emptied, because a state is made
    // with a reference to its frame and may still reach the part through it.
    state.reset();
    part.reset();
    brain = nullptr;
}

// The old state is destroyed before the new one is made, so a state that calls this on its own
// frame must not touch its members afterwards. The part stays, and a null behaviour leaves the
// frame without a state.
bool Frame::hand_over(Behaviour* behaviour) {
    state.reset();
    if (behaviour != nullptr) state = behaviour->make_state(*this);
    return true;
}

void Frame::finish() {
    // A frame with a nonzero side stands outside the stack, like the avoidance frame. It is only
    // emptied, since a pop would take away an unrelated frame.
    if (side != 0) {
        state.reset();
        part.reset();
        return;
    }
    // The owner is copied first because the pop destroys this frame, and no member may be read
    // after it. The pop takes whatever is on top, so only the top frame may finish this way.
    Brain* owner = brain;
    if (owner == nullptr) return;
    owner->pop_frame();
    if (BehaviourState* s = owner->top_state()) s->resume();
}

// ---- Construction and teardown.

Brain::Brain(qnet::Object* net, const AiParams& given) : params(given) {
    live_brains().push_back(this);
    brain_facts().pilot = &pilot_of;
    BrainHooks* hooks = brain_hooks();
    // With no net given, the one numbered in the parameters is tried first, and the built-in net
    // stands in when that has no compiled form.
    if (net == nullptr) {
        CompiledNet* own = compiled_form(hooks->net_by_number(params.net_number));
        net = own != nullptr ? static_cast<qnet::Object*>(own) : hooks->builtin_net();
    }
    start_net(net);
    // The avoidance frame is never on the stack. Its side of 1 is what makes Frame::finish empty
    // it instead of popping.
    avoid_frame.brain = this;
    avoid_frame.side = 1;
    make_radio();
}

Brain::~Brain() {
    // The engine names a brain by its parameter record.
    qutil::tell_freed(&params);
    drop_radio();
    // Nothing is resumed, because the states underneath are destroyed next in the same loop.
    pop_all(false);
    route_free(route);
    avoid_frame.state.reset();
    avoid_frame.part.reset();
    std::erase(live_brains(), this);
}

// Drops the lowest frame that runs the net and everything above it, even frames on other nets,
// since those were pushed on top of it. With frames on nets A, B, A, C and a call for B, only the
// first A is left and resumes. Returns whether anything here held the net.
bool Brain::let_go_of(const AiNet* net) {
    if (net == nullptr) return false;
    bool held = false;
    if (avoid_frame.part != nullptr && avoid_frame.part->net() == net) {
        avoid_frame.state.reset();
        avoid_frame.part.reset();
        held = true;
    }
    const auto lowest = std::find_if(frames.begin(), frames.end(), [&](const Frame& f) {
        return f.part != nullptr && f.part->net() == net;
    });
    if (lowest == frames.end()) return held;
    const auto keep = static_cast<std::size_t>(lowest - frames.begin());
    while (frames.size() > keep) pop_frame();
    // Differs from the old game: while the mission's nets are deleted no state
    // resumes; a resumed attack's return state read the net it drives back to,
    // which the clearing could have deleted already.
    if (qnet::clearing_nets()) return true;
    if (BehaviourState* s = top_state()) s->resume();
    return true;
}

std::vector<Brain*> brains_alive() {
    return live_brains();
}

void brains_let_go_of(const AiNet* net) {
    // A copy: a resumed state may make or end brains.
    const std::vector<Brain*> brains = live_brains();
    for (Brain* brain : brains) {
        // An earlier brain's resumed state may have ended this one, so the pointer is only
        // compared with the live list until it is found there.
        if (std::find(live_brains().begin(), live_brains().end(), brain) != live_brains().end())
            (void)brain->let_go_of(net);
    }
}

// ---- The stack.

Frame* Brain::top() {
    return frames.empty() ? nullptr : &frames.back();
}

BehaviourState* Brain::top_state() {
    Frame* f = top();
    return f != nullptr ? f->state.get() : nullptr;
}

// Null means either an empty stack or a top frame without a part.
AiNet* Brain::top_net() {
    Frame* f = top();
    return f != nullptr && f->part != nullptr ? f->part->net() : nullptr;
}

Frame& Brain::push_frame() {
    // The hooks are told of the stack when its first frame comes, and pop_frame reports it freed
    // when the last one goes, so the reports stay paired. The new frame has only its brain set;
    // the caller fills in the part, then the state.
    if (frames.empty()) {
        BrainHooks* hooks = brain_hooks();
        hooks->object_created(static_cast<std::int32_t>(sizeof(Frame)), &frames);
        hooks->object_created(static_cast<std::int32_t>(sizeof frames_block), frames_block);
    }
    Frame& f = frames.emplace_back();
    f.brain = this;
    return f;
}

// Nothing is resumed here: callers decide whether the uncovered state should run on. An empty
// stack is left alone.
void Brain::pop_frame() {
    if (frames.empty()) return;
    Frame& f = frames.back();
    f.state.reset();
    f.part.reset();
    frames.pop_back();
    if (frames.empty()) {
        BrainHooks* hooks = brain_hooks();
        hooks->object_freed(&frames);
        hooks->object_freed(frames_block);
    }
}

// With `resume` set, each uncovered state is resumed and then popped in its turn, down to an empty
// stack.
void Brain::pop_all(bool resume) {
    while (!frames.empty()) {
        pop_frame();
        if (resume) {
            if (BehaviourState* s = top_state()) s->resume();
        }
    }
}

bool Brain::start_net(qnet::Object* net) {
    CompiledNet* compiled = compiled_form(net);
    // Checked before the stack is cleared, so a net without a compiled form leaves the running
    // frames untouched.
    if (compiled == nullptr) return false;
    pop_all(false);
    Frame& f = push_frame();
    // The part must be in place before the state is made, because make_state receives the frame
    // and may look for the part there.
    f.part = compiled->make_part(f);
    f.state = shared_behaviour()->make_state(f);
    return true;
}

bool Brain::push_behaviour(qnet::Object* net, Behaviour* behaviour) {
    // This must come before the push, after which top_state() would speak of the new, still empty
    // frame.
    if (BehaviourState* s = top_state()) s->suspend();
    Frame& f = push_frame();
    if (behaviour == nullptr) behaviour = brain_hooks()->default_behaviour();
    CompiledNet* compiled = compiled_form(net);
    if (compiled == nullptr) compiled = brain_hooks()->builtin_net();
    if (compiled != nullptr) f.part = compiled->make_part(f);
    if (behaviour != nullptr) f.state = behaviour->make_state(f);
    return true;
}

bool Brain::push_net(qnet::Object* net) {
    return push_behaviour(net, nullptr);
}

bool Brain::push_behaviour_here(Behaviour* behaviour) {
    // The running net is read before the push changes the top. On an empty stack it is null, and
    // push_behaviour falls back to the built-in net.
    return push_behaviour(top_net(), behaviour);
}

// Changes the top frame's contents in place, so the state beneath is neither suspended nor
// resumed. An empty stack stays empty.
void Brain::replace_top(qnet::Object* net) {
    Frame* f = top();
    if (f == nullptr) return;
    f->state.reset();
    f->part.reset();
    CompiledNet* compiled = compiled_form(net);
    if (compiled == nullptr) compiled = brain_hooks()->builtin_net();
    if (compiled != nullptr) f->part = compiled->make_part(*f);
    if (Behaviour* b = brain_hooks()->default_behaviour()) f->state = b->make_state(*f);
}

void Brain::pop_to(Frame* frame) {
    // A lone frame always stays, even when it is the one asked for. With frames A, B, C and a call
    // for B, C goes and B resumes, then B goes and A resumes. A frame that is not on the stack
    // leaves just the bottom one.
    if (frames.size() < 2) return;
    while (frames.size() > 1 && &frames.back() != frame) {
        pop_frame();
        if (BehaviourState* s = top_state()) s->resume();
    }
    // The frame asked for goes too, even the bottom one: the stack is then
    // empty until something runs a net again, as after leave_net.
    if (!frames.empty() && &frames.back() == frame) {
        pop_frame();
        if (BehaviourState* s = top_state()) s->resume();
    }
}

// ---- The per-frame step.

bool Brain::update(BrainControls& driven, float dt) {
    BrainHooks* hooks = brain_hooks();
    // 1. The AI does not run: the vehicle stands.
    if (hooks->brain_flag() == 0) {
        driven.stop();
        driven.drive(dt);
        return true;
    }
    // 2.
    controls = &driven;
    const EntityHandle self = driven.vehicle();
    // Read once, so that the early exit and the driving at the end agree even if a state changes
    // the condition in between.
    const bool under_repair = hooks->is_shut_down(self);
    // 3. The lane's lateral offset eases toward the wanted one; the carrot
    // runs on toward the destination (its along coordinate falls) and stops
    // at the lane's end.
    float lateral = lane.lateral + (lane.lateral_wanted - lane.lateral) * 2.0f * dt;
    // Each call closes 2 * dt of the gap, so the steps shrink as it narrows and the last 0.05 is
    // jumped. From 0 toward 4 with dt 0.1 the first step gives 0.8.
    if (std::abs(lane.lateral_wanted - lateral) < 0.05f) lateral = lane.lateral_wanted;
    lane.lateral = lateral;
    lane.carrot = std::max(lane.carrot - dt * lane.speed, lane.end);
    // 4.
    lane.update(self);
    // 5. A vehicle under repair stands unless its repair state runs it.
    if (under_repair && repairing == 0) {
        driven.stop();
        driven.drive(dt);
        return true;
    }
    // 6.
    low_health = (params.flags & kLowHealthTest) != 0 ? 2 : 0;
    nearest_.forget();
    bool result = false;
    const float now = hooks->mission_time();
    // 7. Delayed activation.
    if (params.rearm_delay_on != 0 && now > activation_time) {
        // No mission time exceeds FLT_MAX, so this fires once; an attack switch turned off later
        // stays off unless a new activation time is set.
        params.attack_enabled = 1;
        activation_time = FLT_MAX;
    }
    // 8. Dormancy.
    bool dormant = false;
    if (params.always_active == 0) {
        AiTarget* own = hooks->target_of(self);
        Contact* reference = nullptr;
        // The vehicle wakes either by the player's distance alone or by that of the nearest
        // contact.
        if (params.wake_on_player != 0) {
            reference = own != nullptr ? own->player_contact : nullptr;
        } else {
            reference = nearest_.get(self);
        }
        // Without a reference the vehicle counts as awake. The range is compared with a squared
        // distance, and a distance exactly at the range is already dormant.
        if (reference != nullptr && !(reference->dist_sq < params.activation_range)) {
            dormant = true;
            Contact* player = own != nullptr ? own->player_contact : nullptr;
            // A dormant vehicle that fails this test is not driven at all, and update() returns
            // false for it.
            if (player != nullptr && player->entity != 0 &&
                player->dist_sq < hooks->range_squared(player->entity)) {
                // The player can see this vehicle: it stands where it is.
                driven.stop();
                driven.drive(dt);
                result = true;
            }
        }
    }
    if (!dormant) {
        // 9.
        hooks->count_old_event();
        // 10. Ammunition calls; the sounds' own repeat intervals space them.
        float ammo = 1.0f;
        // The level is asked for only when there is a radio to report it. The lower limit is
        // tested first because 0.05, say, is below both.
        if (radio != nullptr && hooks->ammo_level(self, &ammo)) {
            if (ammo < 0.1f) {
                play_radio(kRadioOutOfAmmo);
            } else if (ammo < 0.25f) {
                play_radio(kRadioLowAmmo);
            }
        }
        // 11.
        params.check_conditions(driven, self, nearest_);
        // 12. Hit manoeuvre.
        BehaviourState* state = top_state();
        if (manoeuvre_count == 0 && params.scan_hit != 0 && now > next_hit_manoeuvre &&
            driven.recently_hit() && state != nullptr && state->allows_manoeuvre()) {
            // The interval starts before the manoeuvre is tried, so it is used up even when
            // manoeuvre_now() declines the configured kind.
            next_hit_manoeuvre = now + params.scan_hit_interval;
            hooks->fire_plan_reset(this);
            manoeuvre_now();
        }
        // 13. Attack switch.
        bool attack_considered = false;
        // Read again because a hit manoeuvre may just have pushed a frame, which leaves the
        // earlier pointer on a suspended state.
        state = top_state();
        AiNet* net = top_net();
        if (params.attack_enabled != 0 && net != nullptr && net->kind_flag() && state != nullptr &&
            state->allows_attack() && may_fight(self)) {
            AiTarget* own = hooks->target_of(self);
            // The vehicle's own chosen target comes before the nearest contact.
            Contact* contact = own != nullptr ? own->target : nullptr;
            if (contact == nullptr) contact = nearest_.get(self);
            if (contact != nullptr && contact->entity != 0 && contact->dist_sq < params.attack_range) {
                // Set as soon as a contact is in range, whether or not the attack run starts. It
                // holds back the timed manoeuvre for this call, and clearing the timer makes it
                // draw a new delay once no contact is in range.
                attack_considered = true;
                manoeuvre_time = FLT_MAX;
                VehicleNet* target_net = hooks->vehicle_net_of(contact->entity);
                Behaviour* fight = hooks->return_behaviour_of(target_net);
                if (target_net != nullptr && fight != nullptr && hooks->attack_run(this, net) != 0) {
                    // Both limits are fixed when the attack starts, before the new state exists.
                    // With health 80 and a loss limit of 30 the floor is 50, and may_fight()
                    // refuses below that when its health-loss test is on.
                    health_floor = hooks->health(self) - params.health_loss_limit;
                    engage_until = now + params.engagement_time * hooks->option_value_a();
                    push_behaviour(target_net, fight);
                }
            }
        }
        // 14. Timed manoeuvre.
        state = top_state();
        if (!attack_considered && manoeuvre_count == 0 && params.scan_time != 0 && state != nullptr &&
            state->allows_manoeuvre()) {
            // FLT_MAX means that no manoeuvre is scheduled: one call draws the time and a later
            // one acts on it. The factor brings a random value of 32767 to about 1, so limits of 4
            // and 10 with a draw of 16384 give about now + 7.
            if (manoeuvre_time == FLT_MAX) {
                const float r = static_cast<float>(hooks->random());
                manoeuvre_time = now + params.scan_time_min +
                                 (params.scan_time_max - params.scan_time_min) * r * 0.000030518509f;
            } else if (now > manoeuvre_time) {
                manoeuvre_now();
                manoeuvre_time = FLT_MAX;
            }
        }
        // 15. The top frame runs until no state hands over in this frame.
        do {
            // Cleared before the update, so that only a change made during this pass causes
            // another. The top is looked up again each time because a state may push or pop
            // frames, and every pass gets the full dt.
            state_changed = 0;
            Frame* f = top();
            if (f == nullptr) break;
            if (f->part != nullptr) f->part->update(dt);
            if (f->state != nullptr) f->state->update(dt);
        } while (state_changed != 0);
        // 16. Drive.
        if (!under_repair) {
            // Avoidance goes before the driving and the fire plan after it. A vehicle whose repair
            // state runs it is driven without either.
            if (params.avoid_on == 1) hooks->net_step(this, dt);
            driven.drive(dt);
            hooks->fire_plan_step(this, dt);
        } else {
            driven.drive(dt);
        }
        result = true;
    }
    // 17. The low-health flag is its own latch: a healthy check clears it,
    // and the test stays off for good. Kept as the old game had it.
    if (low_health != 2) {
        // A value of 2 means may_fight() was not asked during this call, and the flag is then left
        // as it was.
        params.flags =
            static_cast<std::uint8_t>((params.flags & ~kLowHealthTest) | (low_health ? kLowHealthTest : 0));
    }
    return result;
}

bool Brain::may_fight(EntityHandle self) {
    BrainHooks* hooks = brain_hooks();
    // update() resets this to 2, for not yet tested. The first call afterwards turns it into 0 or
    // 1, and later calls in the same update reuse that answer instead of reading the health again.
    if (low_health == 2) {
        low_health =
            (params.flags & kLowHealthTest) != 0 && hooks->health(self) < params.low_health_level ? 1 : 0;
    }
    // A brain without a home is not held by the leash. The range is compared with a squared
    // distance.
    if ((params.flags & kLeashTest) != 0 && home != nullptr) {
        float at[3];
        hooks->position(self, at);
        if (squared_distance(at, home) > params.leash_range) return false;
    }
    if (low_health == 1) return false;
    // The fight ends at the deadline itself: a mission time equal to engage_until already refuses.
    if ((params.flags & kTimeLimitTest) != 0 && !(hooks->mission_time() < engage_until)) return false;
    if ((params.flags & kHealthLossTest) != 0 && hooks->health(self) < health_floor) return false;
    return true;
}

bool Brain::must_disengage(EntityHandle self) {
    // The limits that allow an attack to start also end it, and so does switching attacks off
    // while one runs.
    return params.attack_enabled == 0 || !may_fight(self);
}

// ---- Manoeuvres.

void Brain::manoeuvre_now() {
    // Any other kind returns before the timer is touched.
    if (params.manoeuvre_kind != 0 && params.manoeuvre_kind != 1) return;
    // Kind 0 scans (the behaviour of choice 0), kind 1 jumps.
    push_behaviour(top_net(), brain_hooks()->static_behaviour(params.manoeuvre_kind));
    // This also clears the timer after a manoeuvre started by a hit or by manoeuvre_check(), so
    // the timed one waits for a freshly drawn delay.
    manoeuvre_time = FLT_MAX;
}

bool Brain::manoeuvre_check() {
    // A nonzero count answers yes without starting another manoeuvre or moving the next check.
    if (manoeuvre_count != 0) return true;
    BrainHooks* hooks = brain_hooks();
    const float now = hooks->mission_time();
    if (params.scan_aim == 0 || !(now > next_manoeuvre_check)) return false;
    // The wait runs from this check, not from the end of the manoeuvre it starts.
    next_manoeuvre_check = now + params.scan_aim_interval;
    manoeuvre_now();
    return true;
}

// ---- Orders.

bool Brain::swap_to(EntityHandle target) {
    BrainHooks* hooks = brain_hooks();
    VehicleNet* net = hooks->vehicle_net_of(target);
    // Tested before the pop, so a target without a net leaves the running frame in place.
    if (net == nullptr) return false;
    // Takes off only the running frame, and nothing when it is the bottom one. Repeated orders
    // therefore replace each other: from one frame the first order makes two, and the next pops
    // back to one and makes two again.
    pop_to(top());
    push_behaviour(net, hooks->attack_part_of(net));
    return true;
}

// This also carries the order out: a true result means the frame on the target's net has already
// been pushed. `ally` names the relation the target must have to this vehicle, and a missing
// target record on either side refuses.
bool Brain::may_attack_target(void* target, bool ally) {
    BrainHooks* hooks = brain_hooks();
    if (target == nullptr || controls == nullptr) return false;
    const EntityHandle other = hooks->handle_for(target);
    AiTarget* own = hooks->target_of(controls->vehicle());
    AiTarget* theirs = hooks->target_of(other);
    if (own == nullptr || theirs == nullptr || is_ally(own, theirs) != ally) return false;
    return swap_to(other);
}

bool Brain::attack_order(void* target) {
    return may_attack_target(target, false);
}

bool Brain::assist_order(void* target) {
    return may_attack_target(target, true);
}

bool Brain::take_order(std::int32_t code, void* target) {
    // The message of each order when it is accepted (refusals say
    // "disregard_order"); order 2 and unknown orders say nothing.
    static constexpr std::int32_t kConfirm[kOrderCount] = {kRadioFollow,
                                                           kRadioStop,
                                                           -1,
                                                           kRadioConfirmOrder,
                                                           kRadioConfirmOrder,
                                                           kRadioConfirmOrder,
                                                           -1,
                                                           kRadioConfirmRefit,
                                                           kRadioFollow,
                                                           kRadioDisengagesOrder,
                                                           kRadioConfirmOrder,
                                                           kRadioConfirmOrder,
                                                           kRadioConfirmRefit};
    // The range test also guards the read of kConfirm[code] at the end. Order 2 leaves here in
    // silence, while order 6 goes on and is answered as refused, so the -1 entries are never
    // played.
    if (code < 0 || code >= kOrderCount || code == 2) return false;
    BrainHooks* hooks = brain_hooks();
    bool accepted = false;
    switch (code) {
        // These three orders do the same thing and differ only in the message that confirms them.
        case 0:
        case 5:
        case 8:
            accepted = swap_to(hooks->handle_for(target));
            break;
        case 1:
            // The formation net is looked up before the pop, so without one the order is refused
            // and the stack stays as it was.
            if (FormationNet* formation = hooks->formation_net()) {
                pop_to(top());
                push_net(formation);
                accepted = true;
            }
            break;
        case 3:
        case 10:
            accepted = attack_order(target);
            break;
        case 4:
        case 11:
            accepted = assist_order(target);
            break;
        case 7:
        case 12:
            accepted =
                hooks->repair_check(this, code, static_cast<std::int32_t>(hooks->handle_for(target))) != 0;
            break;
        case 9:
            // Accepted in any case, even when only the bottom frame is left and nothing is popped.
            pop_to(top());
            accepted = true;
            break;
        default:  // 6: never taken
            break;
    }
    play_radio(accepted ? kConfirm[code] : kRadioDisregardOrder);
    return accepted;
}

bool Brain::leave_net(qnet::Object* net) {
    if (dynamic_cast<AiNet*>(net) == nullptr) return false;
    CompiledNet* compiled = compiled_form(net);
    const bool runs = std::any_of(frames.begin(), frames.end(), [&](const Frame& f) {
        return f.part != nullptr && compiled != nullptr && f.part->net() == compiled;
    });
    if (!runs) return false;
    // One frame on this net is enough to clear the whole stack, other nets included. The vehicle
    // then runs no net until start_net() or a push gives it one.
    pop_all(true);
    return true;
}


bool Brain::route_to(qnet::Object* net, Behaviour* goal) {
    AiNet* running = top_net();
    // The net must be the one running on top, given either as itself or as the net whose compiled
    // form runs.
    if (running == nullptr || (running != net && running != compiled_form(net))) return false;
    BehaviourState* state = top_state();
    Behaviour* start = state != nullptr ? state->behaviour() : nullptr;
    if (start == nullptr) {
        // A state that runs no behaviour gives way to the frame below.
        pop_frame();
        state = top_state();
        if (state != nullptr) state->resume();
        start = state != nullptr ? state->behaviour() : nullptr;
    }
    CompiledNet* compiled = compiled_form(net);
    if (compiled == nullptr) return false;
    BrainHooks* hooks = brain_hooks();
    // The facts are refreshed just before the route is started with them; without controls the
    // earlier ones are used as they stand.
    if (controls != nullptr) hooks->describe(controls->vehicle(), &vehicle_info);
    return route_start(route, &vehicle_info, compiled, start, goal);
}

// ---- Hits and shots.

void record_hit(HitRecord& hit, EntityHandle attacker) {
    const float now = brain_hooks()->mission_time();
    // Compared before the old hit is overwritten. A streak goes on only while the same attacker
    // keeps hitting within the gap: hits at 10, 11 and 12 with a gap above 1 keep the start at 10,
    // but a hit at 12 from another attacker moves it to 12.
    if (attacker != hit.attacker || now - hit.last_hit > kHitStreakGap) hit.streak_start = now;
    hit.last_hit = now;
    hit.attacker = attacker;
}

void Brain::on_hit(HitRecord& hit, EntityHandle self, EntityHandle attacker) {
    record_hit(hit, attacker);
    BrainHooks* hooks = brain_hooks();
    AiTarget* victim = hooks->target_of(self);
    AiTarget* shooter = hooks->target_of(attacker);
    // The hit is on record by now; one from the vehicle itself, or with a target record missing on
    // either side, has no further effect.
    if (attacker == self || victim == nullptr || shooter == nullptr) return;
    // This asks whether the shooter counts the victim as a friend. The is_ally() test below asks
    // the reverse, and the two can differ.
    if ((shooter->friends & victim->side) != 0) hooks->aim_attacker_at(attacker, self);
    if (!is_ally(victim, shooter)) {
        // Help is called only when the player is beyond the set distance, and not when there is no
        // player contact.
        Contact* player = victim->player_contact;
        if (player != nullptr && player->dist_sq > kCallHelpDistanceSquared) play_radio(kRadioCallHelp);
    } else if (attacker == hooks->player_vehicle_handle()) {
        play_radio(kRadioFriendlyFire);
        // Each friendly hit by the player brings the message, but hostility needs a streak whose
        // first and last hits lie more than the gap apart.
        if (hit.last_hit - hit.streak_start > kHitStreakGap) hooks->player_turns_hostile(0, 0, 0);
    }
}

// The message plays unless both target records exist and the other vehicle is an ally.
void Brain::on_shot(EntityHandle self, EntityHandle other) {
    if (radio == nullptr) return;
    BrainHooks* hooks = brain_hooks();
    AiTarget* own = hooks->target_of(self);
    AiTarget* theirs = hooks->target_of(other);
    if (own == nullptr || theirs == nullptr || !is_ally(own, theirs)) play_radio(kRadioLastShot);
}

bool Brain::is_awake(EntityHandle self) {
    if (params.always_active == 1) return true;
    AiTarget* own = brain_hooks()->target_of(self);
    if (own == nullptr) return false;
    // Without the player option this looks at the squad's contact, where update() takes the
    // nearest one. No contact at all means not awake.
    Contact* c = params.wake_on_player != 0 ? own->player_contact : own->squad_contact;
    return c != nullptr && c->dist_sq < params.activation_range;
}

// ---- Radio.

void Brain::drop_radio() {
    if (radio == nullptr) return;
    // Reported while the set still exists, because the hook is given its address.
    brain_hooks()->object_freed(radio.get());
    radio.reset();
}

void Brain::make_radio() {
    drop_radio();
    if (!params.sound_tag.has_value()) return;
    // The side bit of the team, with one more bit for each further base-32
    // digit of a large team number.
    auto team = static_cast<std::uint32_t>(params.team);
    // Team 3 gives bit 3. Team 37 is 5 + 1 * 32, so the loop adds bit 1 to bit 5 and the result is
    // 34.
    std::uint32_t side = 1u << (team & 31u);
    for (team >>= 5; team != 0; team >>= 5) side |= 1u << (team & 31u);
    BrainHooks* hooks = brain_hooks();
    std::uint32_t mask = 0;
    // A team that shares no bit with the player's friends gets no radio. If the mask cannot be
    // had, the test is skipped and the radio is made.
    if (hooks->player_friend_mask(&mask) && (mask & side) == 0) return;
    radio = std::make_unique<RadioSet>();
    hooks->object_created(static_cast<std::int32_t>(sizeof(RadioSet)), radio.get());
    radio->fill(params.sound_tag->c_str());
}

void Brain::play_radio(std::int32_t index) {
    // A missing radio is how a brain stays silent, so callers need no test of their own.
    if (radio != nullptr) brain_hooks()->play_voice(this, index);
}

// ---- Homes.

void Brain::push_home(const float* position, const float** previous_home) {
    // The home in force before is saved in the caller's slot, not in the stack. Both the position
    // and the slot must therefore outlive the entry, until remove_home() takes it off.
    home_stack.emplace_back(position, previous_home);
    if (previous_home != nullptr) *previous_home = home;
    home = position;
}

void Brain::remove_home(const float* position) {
    // The search runs from the newest entry, so a position pushed twice loses its latest entry
    // first. An unknown position changes nothing.
    for (std::size_t i = home_stack.size(); i-- > 0;) {
        if (home_stack[i].first != position) continue;
        const float* saved = home_stack[i].second != nullptr ? *home_stack[i].second : nullptr;
        // Removing the newest entry brings its saved home back. Removing one from the middle
        // passes its saved home to the entry above: after A, B, C, taking out B leaves A in C's
        // slot, so that removing C later restores A and not the departed B.
        if (i + 1 == home_stack.size()) {
            home = saved;
        } else if (home_stack[i + 1].second != nullptr) {
            *home_stack[i + 1].second = saved;
        }
        home_stack.erase(home_stack.begin() + static_cast<std::ptrdiff_t>(i));
        return;
    }
}

// ---- Avoidance.

void Brain::avoid_update(float dt) {
    BrainHooks* hooks = brain_hooks();
    // A new contact is looked for only while no avoidance state runs; one that has begun keeps its
    // net until its frame is emptied.
    if (avoid_frame.state == nullptr && controls != nullptr) {
        Contact* nearest = hooks->matching_reference(controls->vehicle(), kContactAny);
        if (nearest != nullptr && nearest->dist_sq < params.station_far) {
            if (VehicleNet* net = hooks->vehicle_net_of(nearest->entity)) {
                avoid_frame.state.reset();
                avoid_frame.part = net->make_part(avoid_frame);
                // The station behaviour is expected at index 5 of the table, hence the size of at
                // least 6, and its kind is checked before it is used.
                Behaviour* station = net->table.size() >= 6 && net->table[5] != nullptr
                                         ? net->table[5]->as_behaviour()
                                         : nullptr;
                if (station != nullptr && station->kind == kStationKind)
                    avoid_frame.state = station->make_state(avoid_frame);
                // A part without a state is dropped again, so the frame is either fully set up or
                // empty and the next call can try afresh.
                if (avoid_frame.state == nullptr) avoid_frame.part.reset();
            }
        }
    }
    if (avoid_frame.part != nullptr) avoid_frame.part->update(dt);
    // Tested after the part's update rather than before, as the frame may have been emptied by
    // then.
    if (avoid_frame.state != nullptr) avoid_frame.state->update(dt);
}

}  // namespace korv3::ai
