/*
 * Implements the AI control source, which hands its work to a brain through a table of optional
 * calls. create makes the brain and records its ownership, step runs it, finish moves its orders
 * to the player, and the destructor frees it if owned. Without a brain, targets and steps fall
 * back on the ordinary controls.
 */
#include "korv3/mech/ai_controls.h"

#include "korv3/calls/call_tables.h"
#include "korv3/mech/mech_motion.h"
#include "korv3/mech/vehicle_record.h"

namespace korv3 {

namespace {

std::int32_t g_live = 0;

// An attacker of 0 means no hit, whatever the time says. The limit itself still counts as recent.
bool hit_within(const ai::HitRecord& hits) {
    const float now = mech_player_refs().clock;
    return hits.attacker != 0 && now - hits.last_hit <= ai::kRecentHitSeconds;
}

}  // namespace

AiBrainCalls& ai_brain_calls() {
    static AiBrainCalls calls;
    return calls;
}

AiControls::AiControls() {
    ++g_live;
}

AiControls::~AiControls() {
    // A brain that was set from outside has owns_brain 0 and is left to its owner.
    if (owns_brain != 0 && brain != nullptr && ai_brain_calls().free) ai_brain_calls().free(brain);
    --g_live;
}

AiControls* AiControls::create(VehicleRecord* v, void* mission_record, const void* params,
                               qnet::Object* net) {
    auto* c = new AiControls();
    // The base has to be named: this class's own vehicle() hides the field.
    c->MechControls::vehicle = v;
    AiBrainCalls& calls = ai_brain_calls();
    if (calls.make) {
        c->brain = calls.make(v, mission_record, params, net);
        c->owns_brain = c->brain != nullptr ? 1 : 0;
        c->brain_step = calls.update;
    }
    return c;
}

void AiControls::take_target(std::uint32_t h) {
    if (brain != nullptr && ai_brain_calls().take_target) {
        ai_brain_calls().take_target(brain, h);
        return;
    }
    MechControls::take_target(h);
}

void AiControls::set_goal(void* entity) {
    if (brain != nullptr && ai_brain_calls().set_goal) ai_brain_calls().set_goal(brain, entity);
}

void AiControls::brain_command(void* entity) {
    if (brain != nullptr && ai_brain_calls().check_entity) ai_brain_calls().check_entity(brain, entity);
}

void AiControls::get_up() {
    if (MechControls::vehicle != nullptr) mech_get_up(MechControls::vehicle);
}

void AiControls::finish(float t) {
    AiBrainCalls& calls = ai_brain_calls();
    // The orders the brain was following go on with the player: a lancemate
    // given back to the player's hands keeps its order list.
    VehicleRecord* player = mech_player_refs().vehicle;
    auto* pc = player != nullptr ? dynamic_cast<PlayerControls*>(player->controls) : nullptr;
    if (pc != nullptr && brain != nullptr && calls.take_orders) {
        void* orders = calls.take_orders(brain);
        if (orders != nullptr) {
            // The player's old list is freed before the pointer is overwritten. If the brain gives
            // no orders, the player keeps that list.
            if (pc->orders != nullptr && calls.free_orders) calls.free_orders(pc->orders);
            pc->orders = orders;
        }
    }
    pilot_step(t);
    if (brain != nullptr && calls.flagged && calls.flagged(brain) && calls.event) calls.event(brain, 6);
}

std::int32_t ai_controls_live() {
    return g_live;
}

bool AiControls::recently_hit() {
    return hit_within(hits);
}

std::int32_t AiControls::step(float t) {
    // Only the low byte of the brain's answer is kept, so 0x100 comes back as 0.
    if (brain != nullptr && brain_step != nullptr) return brain_step(brain, *this, t) & 0xFF;
    ControlsCallbacks& calls = controls_callbacks();
    if (calls.ai_step) return calls.ai_step(this, t) != 0 ? 1 : 0;
    return smooth(t);
}

bool PilotControls::recently_hit() {
    (void)player_;
    return hit_within(hits_);
}

}  // namespace korv3
