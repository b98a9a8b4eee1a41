// The field-base vehicle: creation from a template node, set-up with its arms
// and covers, the per-step update (its own step queue, the motion held while
// the bases are not called, the arms), damage with the radio cues, the repair
// effect and the teardown.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "korv3/ai/ai_params.h"
#include "korv3/fieldbase/field_base.h"
#include "korv3/veh_basic/veh_motion.h"

namespace korv3 {
namespace {

// Runs one field base from creation to deletion. Each update advances the base's step queue, then
// the motion, then the front step's after-motion hook, and finally the arm animation, so later
// stages see what earlier ones set. Queue steps work through shared state: the script's arm target
// and the called flag in the module record. Damage and teardown use that record's list of bases,
// so a base stays listed there until it is freed.
FieldBaseHooks* H() {
    return field_base_hooks();
}

// Expects a unit quaternion with w first and writes only m[0] to m[8], one turned axis per row. A
// quarter turn about z (w = z = 0.7071) gives a first row of 0, 1, 0 and a second of -1, 0, 0.
void quat_matrix(const float* q, float* m) {
    const float w = q[0], x = q[1], y = q[2], z = q[3];
    m[0] = 1 - 2 * (y * y + z * z), m[1] = 2 * (x * y + w * z), m[2] = 2 * (x * z - w * y);
    m[3] = 2 * (x * y - w * z), m[4] = 1 - 2 * (x * x + z * z), m[5] = 2 * (y * z + w * x);
    m[6] = 2 * (x * z + w * y), m[7] = 2 * (y * z - w * x), m[8] = 1 - 2 * (x * x + y * y);
}

// Runs the base's own queue one step, as the dock queue runs.
void run_steps(FieldBaseVehicle* v, float dt) {
    if (v->steps.empty()) return;
    DockStep* s = v->steps.front();
    if (v->steps_enter_pending) {
        s->enter();
        // finished() is tested before update(), so a step that completes now still gets its
        // after_motion() in this update and is left on the next one. That next update only enters
        // the successor, whose own update() starts one update later.
        v->steps_enter_pending = false;
    } else if (s->finished()) {
        s->leave();
        v->steps.erase(v->steps.begin());
        // Only drives flagged as owned by the queue are deleted here; other steps are merely
        // dropped from the list, because their holder still uses them.
        auto* drive = dynamic_cast<FieldBaseDrive*>(s);
        if (drive != nullptr && drive->owned_by_queue) H()->delete_step(drive);
        if (!v->steps.empty()) v->steps.front()->enter();
    } else if (s->update(dt)) {
        s->done = true;
    }
}

void move_arms(FieldBaseVehicle* v, float dt) {
    MobileHqScript* script = v->script;
    if (script == nullptr) return;
    // Full travel takes five seconds at 0.2 per second. The clamp makes the end positions exact:
    // from 0.98 with dt 0.2 the step gives 1.02, clamped to 1.0, which equals an open target and
    // stops the motion.
    if (script->arms_target != script->arms_position) {
        const float step = 0.2f * dt;
        script->arms_position += script->arms_target > script->arms_position ? step : -step;
        script->arms_position = std::clamp(script->arms_position, 0.0f, 1.0f);
    }
    script->scales[0] = 1.0f;
    for (int i = 0; i < kFieldBaseParts; ++i) {
        if (v->part_anims[i] == nullptr || v->parts[i] == nullptr) continue;
        float at[3], q[4], m[12];
        H()->script_sample_position(v->part_anims[i], script->arms_position, at);
        H()->script_sample_rotation(v->part_anims[i], script->arms_position, q);
        if (const float* now = H()->node_matrix(v->parts[i]))
            std::memcpy(m, now, sizeof m);
        else
            std::fill(std::begin(m), std::end(m), 0.0f);
        quat_matrix(q, m);
        // Position occupies the last three of the twelve floats, after the nine rotation values.
        std::memcpy(m + 9, at, sizeof at);
        H()->set_node_matrix(v->parts[i], m);
    }
}

}  // namespace

FieldBaseVehicle* field_base_create(VehicleControls* controls, const char* template_name,
                                    const char* node_name, std::int32_t) {
    VehBasicHooks* vh = veh_basic_hooks();
    qcls::Node* original = vh->find_named(template_name);
    // The template itself stays untouched; a missing template or failed copy returns null before
    // any vehicle is allocated.
    qcls::Node* node = original != nullptr ? vh->copy_tree(original) : nullptr;
    if (node == nullptr) return nullptr;
    vh->name_node(node, node_name);
    vh->add_to_world(node);
    auto* v = new FieldBaseVehicle;
    H()->note_object(352, v);
    if (controls == nullptr) vh->prepare_type(template_name, node_name);
    H()->vehicle_attach(v, controls, 0);
    v->kind = 1;
    v->steps_enter_pending = false;
    v->repair_effect = nullptr;
    vh->attach_node(v, node);
    vh->register_vehicle(v);
    v->first_value = 16.0f;
    field_bases_register(v);
    vh->set_altitude_flag(node, 0);
    return v;
}

void field_base_setup(FieldBaseVehicle* v, const qrdr::Node* definition, qcls::Node* node, std::int32_t arg) {
    FieldBaseHooks* h = H();
    h->vehicle_setup(v, definition, node, arg);
    // A part the model lacks leaves a null slot, which the arm update skips.
    for (int i = 0; i < kFieldBaseParts; ++i) v->parts[i] = h->find_node(v->node, kFieldBasePartNames[i]);
    // The hooks map the old game's folder onto the mounted data.
    h->animations_folder("..\\data\\common\\mechs\\animations", !animations_folder_set());
    animations_folder_set() = true;
    v->script = h->mobilehq_new();
    for (int i = 0; i < kFieldBaseParts; ++i)
        v->part_anims[i] =
            v->script != nullptr ? h->script_animation(v->script, kFieldBasePartNames[i]) : nullptr;
    v->update_flag = 1;
    if (v->controls != nullptr) {
        if (ai::AiParamBlock* p = h->ai_params_of(v)) {
            // The record keeps no net-leaving switches yet; the others take
            // the field base's values.
            p->avoid_on = 1;
            p->always_active = 1;
            p->scan_aim = 0;
            p->scan_hit = 0;
            p->scan_time = 0;
        }
    }
}

void field_base_update(FieldBaseVehicle* v, float dt) {
    VehBasicHooks* vh = veh_basic_hooks();
    run_steps(v, dt);
    VehicleControls* c = v->controls;
    if (c != nullptr) {
        c->drive(dt);
        if (vh->controls_dead(c)) {
            v->alive = 0;
            v->second_flag = 0;
            engine_sound_release(&v->engine_sound);
        } else {
            // Zeroing has to come after drive(), or a throttle set there would still reach the
            // move and the motion effect.
            if (!field_bases_called()) c->throttle_input = 0.0f;
            vh->vehicle_move(v);
            H()->motion_effect(v, c->throttle_input);
            vh->resync_vehicle(v);
        }
    }
    // Reached even without controls or after they die, so the queue and arms keep running on a
    // dead base.
    if (!v->steps.empty()) v->steps.front()->after_motion(dt);
    move_arms(v, dt);
}

std::int32_t field_base_damage(FieldBaseVehicle* v, void* attacker, std::int32_t part, float amount) {
    FieldBaseHooks* h = H();
    // Returning early for a dead base means the loss handling below runs only for the hit that
    // kills it.
    if (v->alive == 0) return 0;
    // Scaling applies before the damage call: with a factor of 0.5, a 40-point hit counts as 20.
    if (h->engine_mode() != 3 && (v->side & static_cast<std::uint32_t>(h->player_friend_mask())) != 0)
        amount *= h->friendly_damage_factor();
    const std::int32_t result = h->vehicle_damage(v, attacker, part, amount);
    FieldBases& o = field_bases();
    if (v->alive != 0 && attacker != nullptr) {
        VehBasicHooks* vh = veh_basic_hooks();
        // The cue depends on the entity behind the current shot, not on the attacker argument, and
        // on this base's friends mask rather than its side.
        void* entity = vh->attacker_entity(vh->shot_attacker());
        if (entity != nullptr) {
            const bool friendly = (static_cast<std::uint32_t>(h->team_mask_of(entity)) & v->friends) != 0;
            if (void* cue = o.cues[friendly ? kCueFriendlyFire : kCueUnderAttack]) h->play_radio(cue);
            if (v->controls != nullptr) h->ai_attacked(v, attacker, part, amount, entity);
        }
    }
    if (v->alive == 0) {
        bool others = false;
        // The base just killed already has alive at 0, so it needs no exclusion; empty slots are
        // skipped.
        for (FieldBaseVehicle* base : o.bases) others = others || (base != nullptr && base->alive != 0);
        if (others) {
            if (o.cues[kCueLostVehicle] != nullptr) h->play_radio(o.cues[kCueLostVehicle]);
        } else {
            h->end_guidance();
        }
    }
    return result;
}

void field_base_destroyed(FieldBaseVehicle* v, std::int32_t a, std::int32_t b) {
    FieldBaseHooks* h = H();
    h->vehicle_destroyed(v, a, b);
    // Outside a campaign there is no game object and the cut is skipped.
    if (void* game = h->campaign_game()) h->field_cut(game);
}

bool field_base_effect_start(FieldBaseVehicle* v) {
    // Repeated starts are harmless: a running effect is kept and reported as success. False means
    // no effect is loaded or the start failed, and a later call may try again.
    if (v->repair_effect != nullptr) return true;
    qeff::AnimEntry* effect = field_bases().effect;
    if (effect == nullptr) return false;
    v->repair_effect = H()->start_effect(effect, v->node);
    return v->repair_effect != nullptr;
}

void field_base_effect_stop(FieldBaseVehicle* v) {
    if (v->repair_effect == nullptr) return;
    veh_basic_hooks()->stop_effect(static_cast<qeff::AnimEntry*>(v->repair_effect));
    // Clearing the pointer lets the effect be started again and makes a second stop do nothing.
    v->repair_effect = nullptr;
}

void field_base_free(FieldBaseVehicle* v) {
    if (v == nullptr) return;
    FieldBaseHooks* h = H();
    VehBasicHooks* vh = veh_basic_hooks();
    // The effect was started on the vehicle's node, so it is stopped before that node can be
    // deleted.
    field_base_effect_stop(v);
    if (qcls::Node* node = v->node) {
        vh->remove_hit_callbacks(node);
        // A node without a parent is not deleted here, only detached from the vehicle.
        if (h->node_has_parent(node)) {
            h->node_unlink(node);
            h->node_drop_effects(node);
            vh->delete_tree(node);
        }
        vh->attach_node(v, nullptr);
        vh->unregister_vehicle(v);
    }
    h->mobilehq_free(v->script);
    v->script = nullptr;
    // Drives held elsewhere outlive the vehicle, so their back pointer is cleared instead of being
    // left dangling.
    for (DockStep* s : v->steps) {
        auto* drive = dynamic_cast<FieldBaseDrive*>(s);
        if (drive == nullptr) continue;
        if (drive->owned_by_queue)
            h->delete_step(drive);
        else
            drive->vehicle = nullptr;  // the dock state that holds it deletes it
    }
    v->steps.clear();
    FieldBases& o = field_bases();
    // The slot is emptied, not closed up, so the other bases keep their indexes.
    for (FieldBaseVehicle*& base : o.bases)
        if (base == v) base = nullptr;
    h->vehicle_teardown(v);
    delete v;
}

}  // namespace korv3
