/*
 * Turns the entries of the valve file into live valves and carries out the actions hung on them.
 * create_valve() walks the file, read_valve_def() fills one shared def per entry, and
 * build_valve() finds or makes the valve, gives it a condition or start value and adds its
 * reactions. Later a change of value reaches each action's react() through the valve's listener,
 * and the action works on the game through the valve hooks. Objects are passed about as handles,
 * where 0 means there is none.
 */
#include "korv3/ai/valve_file.h"

#include <bit>
#include <cstdarg>
#include <cstdio>

#include "draxel/qreader/lookup.h"
#include "draxel/qreader/node.h"
#include "korv3/ai/valve_hooks.h"
#include "korv3/weapon/weapon_values.h"

namespace korv3::ai {

using namespace korv3::weapon_values;
using qrdr::Node;

namespace {

constexpr std::uint32_t kValveReport = 512;
constexpr float kLargestDecimal = 3.4028235e38f;

// `format` must hold exactly one %s, which takes the name. Text beyond 511 characters is cut off,
// and a null name is replaced because %s may not be given a null pointer.
void valve_report(std::int32_t line, const char* format, const char* name) {
    char text[512];
    std::snprintf(text, sizeof text, format, name != nullptr ? name : "(null)");
    valve_hooks()->report(kValveReport, line, text);
}

// An item without text becomes an empty optional. For an action's name that means build_valve()
// adds no such action.
std::optional<std::string> text_item(const Node* list, std::int32_t n) {
    const char* t = text_of(item(list, n));
    return t != nullptr ? std::optional<std::string>(t) : std::nullopt;
}

// Only a number can switch something on; an item of another type, such as text, counts as off
// whatever it holds.
bool number_on(const Node* node) {
    return node != nullptr && (node->type == qrdr::kWhole || node->type == qrdr::kDecimal) && node->value.i != 0;
}

void read_switch(const Node* entry, const char* key, ValveDef::VehicleSwitch* s) {
    const Node* l = qrdr::find_value(entry, key);
    // Without the key the switch keeps its defaults, and its empty vehicle name tells
    // build_valve() to skip it.
    if (l == nullptr) return;
    s->vehicle = text_item(l, 1);
    s->on = number_on(item(l, 2));
    s->trigger = raw_word(item(l, 3));
}

// The brain behind a vehicle's name: entity, mover, controls, brain.
std::uint32_t brain_of_vehicle(const char* name) {
    ValveHooks* h = valve_hooks();
    // Each step needs the handle from the one before, so the first 0 ends the chain and is what
    // the caller gets.
    std::uint32_t handle = h->find_entity(name);
    if (handle != 0) handle = h->as_mover(handle);
    if (handle != 0) handle = h->controls_of(handle);
    if (handle != 0) handle = h->brain_of(handle);
    return handle;
}

}  // namespace

// ---- Reading

ValveDef* read_valve_def(ValveDef* def, const Node* entry) {
    *def = ValveDef{};
    // The def is already cleared at this point. ValveFile reuses one def for all entries, so
    // fields this entry leaves out would otherwise keep the values of the entry read before.
    if (entry == nullptr) return nullptr;
    if (const Node* l = qrdr::find_value(entry, "value")) {
        // A separate flag is needed because 0 is a valid start value.
        def->value_given = true;
        def->value = raw_word(item(l, 1));
    }
    // "sound" and "sound_once" fill the same fields: the later one wins.
    for (const char* key : {"sound", "sound_once"}) {
        if (const Node* l = qrdr::find_value(entry, key)) {
            def->sound_name = text_item(l, 1);
            def->sound_trigger = raw_word(item(l, 2));
            // "sound" has five characters, so key[5] is its terminator, while in "sound_once" it
            // is the underscore.
            def->sound_once = key[5] != '\0';
        }
    }
    for (const char* key : {"animation", "animation_once"}) {
        if (const Node* l = qrdr::find_value(entry, key)) {
            def->animation_name = text_item(l, 1);
            def->animation_trigger = raw_word(item(l, 2));
            // The same test as for sounds: "animation" has nine characters, so key[9] is the
            // terminator or the underscore.
            def->animation_once = key[9] != '\0';
        }
    }
    read_switch(entry, "scan_aim", &def->scan_aim);
    read_switch(entry, "scan_hit", &def->scan_hit);
    read_switch(entry, "scan_time", &def->scan_time);
    read_switch(entry, "canleave", &def->can_leave);
    read_switch(entry, "shutdown", &def->shutdown);
    // The mission entries carry no name that could show they are present, so each has a flag
    // beside its trigger.
    if (const Node* l = qrdr::find_value(entry, "missioncomplete")) {
        def->complete_given = true;
        def->complete_trigger = raw_word(item(l, 1));
    }
    if (const Node* l = qrdr::find_value(entry, "missionabort")) {
        def->abort_given = true;
        def->abort_trigger = raw_word(item(l, 1));
    }
    if (const Node* l = qrdr::find_value(entry, "missionreset")) {
        def->reset_given = true;
        def->reset_trigger = raw_word(item(l, 1));
    }
    if (const Node* l = qrdr::find_value(entry, "destroy")) {
        def->destroy_name = text_item(l, 1);
        def->destroy_trigger = raw_word(item(l, 2));
    }
    if (const Node* l = qrdr::find_value(entry, "update")) def->update_name = text_item(l, 1);
    if (const Node* l = qrdr::find_value(entry, "delayupdate")) {
        def->delay_name = text_item(l, 1);
        def->delay = raw_float_or_zero(item(l, 2));
    }
    if (const Node* l = qrdr::find_value(entry, "setteam")) {
        def->team_name = text_item(l, 1);
        def->teams = raw_word(item(l, 2));
        def->team_trigger = raw_word(item(l, 3));
    }
    if (const Node* l = qrdr::find_value(entry, "attack_strategy")) {
        def->attack_name = text_item(l, 1);
        def->strategy = raw_word(item(l, 2));
        def->attack_trigger = raw_word(item(l, 3));
    }
    if (const Node* l = qrdr::find_value(entry, "teleport")) {
        char* vehicle = nullptr;
        if (qrdr::node_text(item(l, 1), &vehicle) && vehicle != nullptr) def->teleport_name = std::string(vehicle);
        // Read into a local first, so that a failed read leaves def->point at zeros.
        float point[3] = {0, 0, 0};
        if (qrdr::node_vec3(item(l, 2), point)) std::copy(point, point + 3, def->point);
        qrdr::node_float(item(l, 3), &def->yaw);
        def->teleport_trigger = raw_word(item(l, 4));
    }
    if (const Node* l = qrdr::find_value(entry, "namelist")) {
        // Items without text are kept as empty optionals, so that build_valve() can report them.
        for (std::int32_t i = 1; i < list_count(l); ++i) def->namelist.push_back(text_item(l, i));
    }
    // Only the presence of these four keys counts; what they hold is not read.
    def->any_nonzero = qrdr::find_value(entry, "any_nonzero") != nullptr;
    def->any_zero = qrdr::find_value(entry, "any_zero") != nullptr;
    def->all_nonzero = qrdr::find_value(entry, "all_nonzero") != nullptr;
    def->all_zero = qrdr::find_value(entry, "all_zero") != nullptr;
    return def;
}

// The result points to the file's one def and is overwritten by the next call, so use or copy it
// before asking for another entry. The name is cleared first so that an index out of range leaves
// no old name behind.
ValveDef* ValveFile::def_at(std::int32_t index, const char** name) {
    if (name != nullptr) *name = nullptr;
    if (index < 0 || index >= entry_count()) return nullptr;
    const Node* value = entry_node(index, name);
    return read_valve_def(&def_, value);
}

ValveFile& valve_file() {
    static ValveFile file;
    return file;
}

// ---- Building

Valve* build_valve(const char* name, const ValveDef& d) {
    // The valve may exist already, because an earlier entry named it as a member or as the target
    // of an update. Entries can therefore refer to valves defined further down the file.
    Valve* v = valve_get(name);
    if (v == nullptr) {
        valve_report(1220, "Failed to create valve \"%s\"", name);
        return nullptr;
    }
    const bool condition = d.any_nonzero || d.any_zero || d.all_nonzero || d.all_zero;
    if (condition) {
        if (!d.namelist.empty()) {
            // A holder that cannot be set is a condition from an earlier entry of the same name. A
            // second condition is refused before anything of this entry is hung on the valve.
            if (!v->holder().settable()) {
                valve_report(1060, "Conflicting definition for valve \"%s\"", name);
                valve_report(1220, "Failed to create valve \"%s\"", name);
                return nullptr;
            }
            // When an entry has several of the keys, the first in this order wins.
            const ConditionKind kind = d.any_nonzero ? ConditionKind::kAnyNonZero
                                       : d.any_zero  ? ConditionKind::kAnyZero
                                       : d.all_nonzero ? ConditionKind::kAllNonZero
                                                       : ConditionKind::kAllZero;
            std::vector<Valve*> members;
            bool missing = false;
            for (const auto& member : d.namelist) {
                // A named member is made if it does not exist yet, so only an item without text
                // counts as missing. The condition is then built from the rest; with no members
                // left, the two "any" kinds read 0 and the two "all" kinds read 1.
                Valve* m = member ? valve_get(member->c_str()) : nullptr;
                if (m == nullptr) {
                    missing = true;
                    continue;
                }
                members.push_back(m);
            }
            if (missing) valve_report(984, "Could not locate all valves in namelist for valve \"%s\"", name);
            // A condition stores no value and cannot notice a change itself, so each member
            // notifies this valve when it changes. That happens even if the result stays the same:
            // with any_nonzero over A = 1 and B, setting B from 0 to 1 runs the actions for 1
            // again. This loop must come before the members are moved into the condition.
            for (Valve* m : members) add_reaction(m->listener(), std::make_unique<UpdateAction>(v));
            v->set_holder(std::make_unique<Condition>(kind, std::move(members)));
        } else {
            // The valve stays a plain one, and its value and actions are still built below.
            valve_report(1058, "Expected non empty namelist for valve \"%s\"", name);
        }
    } else if (!d.namelist.empty()) {
        valve_report(1054, "Expected no namelist for valve \"%s\"", name);
    }
    // Set on the holder and not through Valve::set(), so the start value runs no listener. On a
    // condition this does nothing.
    if (d.value_given) v->holder().set(d.value);

    ValveHooks* h = valve_hooks();
    // The slot stays valid while valve_get() below adds valves, because the list owns each valve
    // through a pointer. Reactions run in the order they are added, so those of one entry run in
    // the order of this code, with the updates of other valves last.
    std::unique_ptr<Reaction>& slot = v->listener();
    if (d.sound_name) {
        add_reaction(slot, std::make_unique<SoundAction>(d.sound_once, h->find_sound(d.sound_name->c_str()),
                                                         d.sound_trigger));
    }
    if (d.animation_name) {
        add_reaction(slot, std::make_unique<AnimAction>(d.animation_once,
                                                        h->find_animation(d.animation_name->c_str()),
                                                        d.animation_trigger));
    }
    const struct {
        const ValveDef::VehicleSwitch& s;
        ScanSetting setting;
    } scans[] = {{d.scan_aim, ScanSetting::kAim},
                 {d.scan_hit, ScanSetting::kHit},
                 {d.scan_time, ScanSetting::kTime},
                 {d.can_leave, ScanSetting::kCanLeave}};
    for (const auto& scan : scans) {
        if (scan.s.vehicle) {
            add_reaction(slot, std::make_unique<ScanAction>(scan.s.vehicle->c_str(), scan.setting, scan.s.on,
                                                            scan.s.trigger));
        }
    }
    if (d.shutdown.vehicle) {
        add_reaction(slot, std::make_unique<ShutdownAction>(d.shutdown.vehicle, d.shutdown.trigger, d.shutdown.on));
    }
    if (d.destroy_name) add_reaction(slot, std::make_unique<DestroyAction>(d.destroy_name, d.destroy_trigger));
    if (d.team_name) add_reaction(slot, std::make_unique<SetTeamAction>(d.team_name, d.team_trigger, d.teams));
    if (d.attack_name) {
        add_reaction(slot, std::make_unique<AttackAction>(d.attack_name, d.attack_trigger, d.strategy));
    }
    if (d.teleport_name) {
        add_reaction(slot, std::make_unique<TeleportAction>(d.teleport_name, d.teleport_trigger, d.point, d.yaw));
    }
    // A mission reset gets no action, only this report.
    if (d.reset_given) valve_report(1185, "Failed to create mission reset for valve \"%s\"", name);
    if (d.abort_given) add_reaction(slot, std::make_unique<MissionAction>(true, d.abort_trigger));
    if (d.complete_given) add_reaction(slot, std::make_unique<MissionAction>(false, d.complete_trigger));
    if (d.update_name) {
        // The target is made if it is not there yet, so it need not have an entry before this one.
        add_reaction(slot, std::make_unique<UpdateAction>(valve_get(d.update_name->c_str())));
    }
    if (d.delay_name) {
        add_reaction(slot, std::make_unique<DelayUpdateAction>(valve_get(d.delay_name->c_str()), d.delay));
    }
    return v;
}

void create_valve() {
    ValveFile& file = valve_file();
    file.acquire();
    for (std::int32_t i = 0; i < file.entry_count(); ++i) {
        const char* name = nullptr;
        const ValveDef* def = file.def_at(i, &name);
        // An entry without a name or a value node is passed over without a report, and one that
        // fails to build does not stop those after it.
        if (def == nullptr || name == nullptr) continue;
        if (build_valve(name, *def) == nullptr) valve_report(378, "Failed to create valve \"%s\"", name);
    }
    // Nothing built above points into the file's nodes or the shared def: valves and actions hold
    // their own copies of names, or handles found while building.
    file.release();
}

// ---- Actions

void SoundAction::react(Valve& valve) {
    if (valve.value() != trigger_) return;
    if (!once_) {
        valve_hooks()->play_sound(sound_);
    } else if (sound_ != 0) {
        valve_hooks()->play_sound(sound_);
        // A handle of 0 marks the single play as spent. The action stays in the listener but does
        // nothing from then on.
        sound_ = 0;
    }
}

void AnimAction::react(Valve& valve) {
    if (valve.value() != trigger_) return;
    if (!once_) {
        valve_hooks()->play_animation(animation_);
    } else if (animation_ != 0) {
        valve_hooks()->play_animation(animation_);
        // Spent in the same way as a sound that plays once.
        animation_ = 0;
    }
}

// The brain is looked up once, while the valve is built. If the vehicle cannot be found at that
// time the handle stays 0 and the action never does anything, unlike the entity actions, which
// look up their name on each run.
ScanAction::ScanAction(const char* vehicle, ScanSetting setting, bool on, std::int32_t trigger)
    : brain_(brain_of_vehicle(vehicle)), setting_(setting), on_(on), trigger_(trigger) {}

void ScanAction::react(Valve& valve) {
    if (valve.value() != trigger_ || brain_ == 0) return;
    ValveHooks* h = valve_hooks();
    // The enum's value is itself the field number, so kAim with `on` set writes 1 to field 152.
    h->set_brain_field(brain_, static_cast<std::int32_t>(setting_), on_ ? 1u : 0u);
    // Written whether the switch goes on or off. The field takes a 32-bit word, so the float is
    // passed as its bits and not converted to a whole number.
    if (setting_ == ScanSetting::kCanLeave) h->set_brain_field(brain_, 220, std::bit_cast<std::uint32_t>(kLargestDecimal));
}

void ShutdownAction::react(Valve& valve) {
    if (!triggered(valve)) return;
    ValveHooks* h = valve_hooks();
    // Looked up on each run, so the action applies to whatever bears the name at that moment, and
    // a failed step ends it quietly.
    std::uint32_t handle = h->find_entity(name());
    if (handle != 0) handle = h->as_vehicle(handle);
    if (handle != 0) handle = h->as_destructible_vehicle(handle);
    if (handle != 0) h->set_shutdown(handle, on_);
}

void DestroyAction::react(Valve& valve) {
    if (!triggered(valve)) return;
    ValveHooks* h = valve_hooks();
    const std::uint32_t entity = h->find_entity(name());
    if (entity == 0) return;
    const std::uint32_t vehicle = h->as_destructible_vehicle(entity);
    // A failed cast does not end the action here: an entity that is not a destructible vehicle is
    // destroyed by the general call.
    if (vehicle != 0) {
        h->destroy_vehicle(vehicle);
    } else {
        h->destroy_entity(entity);
    }
}

void SetTeamAction::react(Valve& valve) {
    if (!triggered(valve)) return;
    ValveHooks* h = valve_hooks();
    const std::uint32_t entity = h->find_entity(name());
    if (entity == 0) return;
    // One team word from the file yields all three masks, which are set together.
    const TeamMasks m = team_masks(static_cast<std::uint32_t>(teams_));
    h->set_team_masks(entity, m.own, m.friends, m.enemies);
}

void AttackAction::react(Valve& valve) {
    if (!triggered(valve)) return;
    ValveHooks* h = valve_hooks();
    std::uint32_t handle = h->find_entity(name());
    // Unlike brain_of_vehicle(), this also requires the entity to be a vehicle before it asks for
    // the mover.
    if (handle != 0) handle = h->as_vehicle(handle);
    if (handle != 0) handle = h->as_mover(handle);
    if (handle != 0) handle = h->controls_of(handle);
    if (handle != 0) handle = h->brain_of(handle);
    if (handle != 0) h->set_brain_field(handle, 64, static_cast<std::uint32_t>(strategy_));
}

void TeleportAction::react(Valve& valve) {
    if (!triggered(valve)) return;
    ValveHooks* h = valve_hooks();
    std::uint32_t mover = h->find_entity_or_report(name());
    if (mover != 0) mover = h->as_vehicle(mover);
    if (mover != 0) mover = h->as_mover(mover);
    if (mover == 0) return;
    // The move comes before the restart, so the current step begins again with the vehicle in its
    // new place. A vehicle without controls or a brain is still moved.
    h->place(mover, point_, yaw_);
    const std::uint32_t controls = h->controls_of(mover);
    const std::uint32_t brain = controls != 0 ? h->brain_of(controls) : 0;
    if (brain != 0) h->restart_step(controls, h->current_step(brain));
}

void MissionAction::react(Valve& valve) {
    if (valve.value() != trigger_) return;
    if (abort_) {
        valve_hooks()->mission_abort();
    } else {
        valve_hooks()->mission_complete();
    }
}

void UpdateAction::react(Valve&) {
    // The target's listener runs with the target's own value, which is not changed. Valves that
    // update each other come to an end because notify() returns at once for a valve whose listener
    // is still running.
    if (target_ != nullptr) target_->notify();
}

void DelayUpdateAction::react(Valve& valve) {
    if (target_ == nullptr) return;
    // Unlike a plain update, this hands on the value. It is taken now, not when the time is up: at
    // time 100 with a delay of 2.5 and a value of 1, the target is set to 1 at the first poll
    // after 102.5, even if this valve has changed since. Each run adds a timer of its own and
    // cancels none.
    add_timed_reaction(std::make_unique<DelayTimer>(target_, valve_hooks()->now() + delay_, valve.value()));
}

}  // namespace korv3::ai
