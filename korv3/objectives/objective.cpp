/*
 * Implements the polling of mission objectives: a test reads the world through the hooks, reduces
 * it to one boolean and hands that to set_met, which runs the effects when it is true. Once met,
 * an objective answers true without looking again, unless a simultaneous group clears the flag of
 * its children. Groups drive their children through the same test call, so lists can nest. A
 * handle of 0 stands for nothing found throughout, and most tests then answer false and try again
 * on the next call.
 */
#include "korv3/objectives/objective.h"

#include <cmath>
#include <cstdio>
#include <set>

#include "draxel/qutil/freed_notice.h"
#include "korv3/mechconfig/display_names.h"

namespace korv3 {

namespace {

constexpr float kShowSeconds = 5.0f;

// Objectives that watch nothing that was found are told once per name.
void tell_missing_once(const std::string& name) {
    // The set lasts for the whole run, so objectives that share a missing name produce one line
    // between them.
    static std::set<std::string> told;
    if (told.insert(name).second) {
        std::fprintf(stderr, "kv3: objective: no entity named \"%s\"; counted as destroyed\n", name.c_str());
    }
}

bool pressed(std::uint32_t state) {
    // Only the lowest bit counts: a state of 3 is pressed, a state of 2 is not.
    return (state & 1u) != 0;
}

// The player's HUD, or 0 when the player's vehicle is not the one whose HUD
// is shown or has none.
std::uint32_t player_hud(ObjectiveHooks& hooks) {
    const std::uint32_t v = hooks.player_vehicle();
    if (v == 0 || v != hooks.hud_vehicle()) return 0;
    return hooks.vehicle_hud(v);
}

// Adds copies with their counts, so the source store keeps its items and the caller decides when
// to drop it. Without a salvage store nothing is given.
void give(const Store& from, ObjectiveHooks& hooks) {
    Store* to = hooks.salvage_store();
    if (to == nullptr) return;
    for (const auto& item : from.items) to->add_copy(item.get(), item->count);
}

}  // namespace

void show_items(const Store& store, ObjectiveHooks& hooks) {
    const TextSource source = [&hooks](std::int32_t n) { return hooks.message(n); };
    for (const auto& item : store.items) {
        const std::string text = config_item_text(*item, source);
        hooks.show_message(kShowSeconds, kMsgSalvageItem, text.c_str());
    }
}

// A false value only stores the flag. For a true one the order matters: items are shown while the
// stores still exist, then given, then the stores are dropped, and the panel is refreshed last,
// after the valve is set.
void Objective::set_met(bool value, ObjectiveHooks& hooks) {
    met = value;
    if (!value) return;
    const std::uint32_t v = hooks.player_vehicle();
    if (v == 0) {
        // Without the player's vehicle nothing is given, now or later: the
        // stores are dropped so that no later call can hand them out.
        salvage.reset();
        cond_salvage.clear();
        return;
    }
    if (!silent && sound != 0) hooks.request_cue(sound, 1.0f);
    if (visible) {
        if (desc) {
            bool first = true;
            std::size_t start = 0;
            const std::string& d = *desc;
            // Splits the description at newlines and skips empty lines. For "A\n\nB" (size 4),
            // start 0 gives A as the heading message, start 2 finds an empty line, start 3 gives B
            // as a plain line, and start 5 ends the loop.
            while (start <= d.size()) {
                std::size_t end = d.find('\n', start);
                if (end == std::string::npos) end = d.size();
                if (end > start) {
                    const std::string line = d.substr(start, end - start);
                    if (first) {
                        hooks.show_message(kShowSeconds, kMsgObjectiveMet, line.c_str());
                    } else {
                        hooks.show_line(kShowSeconds, line.c_str());
                    }
                    first = false;
                }
                start = end + 1;
            }
            // A description that is empty or holds only newlines still announces the objective,
            // with no text; without any description nothing is announced.
            if (first) hooks.show_message(kShowSeconds, kMsgObjectiveMet, nullptr);
        }
        if (salvage) show_items(*salvage, hooks);
        for (const auto& entry : cond_salvage) {
            if (entry.store && hooks.node_active(entry.node) == entry.wanted_active)
                show_items(*entry.store, hooks);
        }
    }
    if (salvage) {
        give(*salvage, hooks);
        // Dropping the store keeps the salvage from being given twice when a simultaneous group
        // clears this objective and it becomes met again.
        salvage.reset();
    }
    // Giving does not depend on `visible`: a hidden objective hands out its salvage without
    // listing it.
    for (const auto& entry : cond_salvage) {
        if (entry.store && hooks.node_active(entry.node) == entry.wanted_active) give(*entry.store, hooks);
    }
    cond_salvage.clear();
    if (valve_to_set != 0) hooks.set_valve(valve_to_set, value_to_set);
    if (visible && v == hooks.hud_vehicle()) {
        const std::uint32_t h = hooks.vehicle_hud(v);
        if (h != 0) hooks.refresh_objectives(h);
    }
}

Objective::~Objective() {
    qutil::tell_freed(this);
}

ObjectiveGroup::~ObjectiveGroup() {
    // The children are freed, and so reported, before the base destructor reports the group
    // itself.
    children.clear();
}

// Every child is tested on each call, with no early exit, so children can become met and run their
// own effects even when the goal is already reached.
bool ObjectiveGroup::update(ObjectiveHooks& hooks, bool with_cue) {
    if (met) return true;
    std::int32_t count = 0;
    for (auto& child : children) {
        if (child->test(hooks)) ++count;
    }
    // The cue marks new progress only: if the count goes 2, 1, 2, the second 2 does not exceed
    // `best` and is silent.
    if (count > best) {
        best = count;
        if (with_cue && !silent) hooks.request_cue(0, 0.0f);
    }
    // With three children, a goal of 2 is reached at two or three met, and a goal of 0 needs all
    // three. A group without children and with goal 0 is met at once, since 0 equals 0.
    const bool now =
        goal_count != 0 ? count >= goal_count : count == static_cast<std::int32_t>(children.size());
    set_met(now, hooks);
    // Children of a simultaneous group must all hold in the same pass, so partial progress is
    // wiped and each is tested afresh next time. The flag is written directly, as there is no
    // effect to run.
    if (count > 0 && simultaneous && !met) {
        for (auto& child : children) child->met = false;
    }
    return met;
}

void DestroyObjective::lookup_entity(ObjectiveHooks& hooks) {
    if (entity == 0 && entity_name) entity = hooks.entity_by_name(entity_name->c_str());
}

// Also useful when the entity is already set: the lookup is then skipped and only the description
// is filled in, as add_destroy_all relies on.
void DestroyObjective::find_entity(ObjectiveHooks& hooks) {
    lookup_entity(hooks);
    if (entity == 0) return;
    if (const char* shown = hooks.entity_display_name(entity))
        desc = hooks.message_with(kMsgDestroyNamed, shown);
}

bool DestroyObjective::test(ObjectiveHooks& hooks) {
    if (met) return true;
    if (entity == 0) find_entity(hooks);
    if (entity == 0) {
        // Differs from the old game: a destroy objective whose name finds
        // nothing still counts as destroyed, but the log says so (once per
        // name), so a misspelt name in a mission's file does not pass unseen.
        if (entity_name && !missing_told_) {
            // The flag spares this objective the lookup by name on later tests; the set in
            // tell_missing_once covers other objectives with the same name.
            missing_told_ = true;
            tell_missing_once(*entity_name);
        }
        set_met(true, hooks);
        return met;
    }
    set_met(!hooks.entity_alive(entity), hooks);
    return met;
}

bool NodeChangeObjective::test(ObjectiveHooks& hooks) {
    if (met) return true;
    set_met(hooks.node_active(node) == wanted_active, hooks);
    return met;
}

bool ValveChangeObjective::test(ObjectiveHooks& hooks) {
    if (met) return true;
    set_met(hooks.valve_value(valve) == value, hooks);
    return met;
}

bool ReachAreaObjective::test(ObjectiveHooks& hooks) {
    if (met) return true;
    const std::uint32_t v = hooks.player_vehicle();
    if (v == 0) return false;
    float t[3];
    // The nav point wins over the node, and the node over the fixed point. A node's position is
    // fetched on each test, so a moving node is followed.
    if (nav != 0) {
        hooks.nav_position(nav, t);
    } else {
        if (node != 0) hooks.node_position(node, point);
        t[0] = point[0];
        t[1] = point[1];
        t[2] = point[2];
    }
    float p[3];
    hooks.entity_position(v, p);
    const float dx = p[0] - t[0], dy = p[1] - t[1], dz = p[2] - t[2];
    // Compares squares to avoid a root, and strictly: with 625, a distance of 24 (576) is inside
    // and exactly 25 is not. `radius` is not read here, so a change to it must be carried into
    // radius_squared.
    if (radius_squared > dx * dx + dy * dy + dz * dz) set_met(true, hooks);
    return met;
}

bool ReachVelocityObjective::test(ObjectiveHooks& hooks) {
    if (met) return true;
    const std::uint32_t h = player_hud(hooks);
    if (h == 0) return false;
    const float s = hooks.hud_speed(h);
    bool r;
    switch (comparison) {
        case 0:
            r = s > velocity;
            break;
        case 2:
            r = s == velocity;
            break;
        case 3:
            r = s != velocity;
            break;
        case 4:
            r = s <= velocity;
            break;
        case 5:
            r = s < velocity;
            break;
        default:
            r = s >= velocity;
            break;
    }
    set_met(r, hooks);
    return met;
}

bool AimAtObjective::test(ObjectiveHooks& hooks) {
    if (met) return true;
    const std::uint32_t h = player_hud(hooks);
    if (h == 0) return false;
    // Starts at the node aimed at and climbs its parents, so aiming at any part below the watched
    // node counts.
    std::uint32_t n = hooks.hud_aim_node(h);
    // A parent chain that loops would never end: the walk is bounded.
    for (int steps = 0; n != 0 && n != node && steps < 4096; ++steps) n = hooks.node_parent(n);
    set_met(n != 0 && n == node, hooks);
    return met;
}

bool TargetObjective::test(ObjectiveHooks& hooks) {
    if (met) return true;
    // An entity that is not found leaves this unmet and is looked up again next time, unlike a
    // destroy objective, which then counts as met.
    lookup_entity(hooks);
    const std::uint32_t v = hooks.player_vehicle();
    if (v == 0 || entity == 0) return false;
    const std::uint32_t m = hooks.vehicle_mech(v);
    if (m == 0) return false;
    // Part -1 accepts any part of the target.
    set_met(hooks.mech_target(m) == entity && (part == -1 || hooks.targeted_part(v) == part), hooks);
    return met;
}

bool TimeLimitObjective::test(ObjectiveHooks& hooks) {
    if (met) return true;
    set_met(hooks.game_time() > limit, hooks);
    return met;
}

bool FacingObjective::test(ObjectiveHooks& hooks) {
    if (met) return true;
    lookup_entity(hooks);
    const std::uint32_t v = hooks.player_vehicle();
    if (v == 0 || entity == 0) return false;
    float a[3], b[3];
    hooks.entity_position(v, a);
    hooks.entity_position(entity, b);
    // Height is left out, so a target far above or below still counts when the heading is right.
    float d[3] = {b[0] - a[0], 0.0f, b[2] - a[2]};
    const float dl = std::sqrt(d[0] * d[0] + d[2] * d[2]);
    // At the same spot the direction stays zero, the product below is 0 and the test fails without
    // a division by zero.
    if (dl > 0.0f) {
        d[0] /= dl;
        d[2] /= dl;
    }
    float f[3];
    if (kind == kObjViewObject) {
        float angles[3];
        hooks.view_angles(angles);
        const float p = angles[0], y = angles[1];
        // Heading from pitch and yaw: both 0 give (0, 0, -1), and a quarter turn of yaw gives (-1,
        // 0, 0). The pitch shortens the vector, which the scaling below undoes.
        f[0] = std::sin(y) * -std::cos(p);
        f[1] = 0.0f;
        f[2] = -std::cos(p) * std::cos(y);
        const float fl = std::sqrt(f[0] * f[0] + f[2] * f[2]);
        if (fl > 0.0f) {
            f[0] /= fl;
            f[2] /= fl;
        }
    } else {
        hooks.entity_facing(v, f);
    }
    // For unit vectors the product is the cosine of the angle between them, so 0.98 allows about
    // 11.5 degrees to either side.
    set_met(f[0] * d[0] + f[2] * d[2] > 0.98f, hooks);
    return met;
}

bool HeatWarningObjective::test(ObjectiveHooks& hooks) {
    if (met) return true;
    const std::uint32_t v = hooks.player_vehicle();
    if (v == 0) return false;
    set_met(hooks.heat_warning(v), hooks);
    return met;
}

bool InputObjective::test(ObjectiveHooks& hooks) {
    if (met) return true;
    bool r = false;
    // Key 0 is a valid key and a negative number means none, while for both kinds of button 0
    // means none.
    switch (kind) {
        case kObjKeyPress:
            if (input < 0) return false;
            r = pressed(hooks.key_state(input));
            break;
        case kObjJoystickPress:
            if (input == 0) return false;
            r = pressed(hooks.joystick_button_state(input));
            break;
        case kObjMousePress:
            if (input == 0) return false;
            r = pressed(hooks.mouse_button_state(input));
            break;
        default:
            // Any one of the three bindings is enough; the later ones are read only while the
            // earlier ones are not pressed.
            if (input >= 0) r = pressed(hooks.key_state(input));
            if (!r && joystick_button != 0) r = pressed(hooks.joystick_button_state(joystick_button));
            if (!r && mouse_button != 0) r = pressed(hooks.mouse_button_state(mouse_button));
            break;
    }
    set_met(r, hooks);
    return met;
}

bool WeaponObjective::test(ObjectiveHooks& hooks) {
    if (met) return true;
    // Firing is read from the HUD, so it needs the player's own HUD to be shown; the selections
    // need only the vehicle and its weapons.
    if (kind == kObjWeaponFire) {
        const std::uint32_t h = player_hud(hooks);
        if (h == 0) return false;
        set_met(hooks.hud_weapon_fired(h, value), hooks);
        return met;
    }
    const std::uint32_t v = hooks.player_vehicle();
    if (v == 0) return false;
    const std::uint32_t w = hooks.vehicle_weapons(v);
    if (w == 0) return false;
    const std::int32_t selected =
        kind == kObjWeaponSelect ? hooks.selected_weapon(w) : hooks.selected_group(w);
    set_met(selected == value, hooks);
    return met;
}

// These are the kinds built on DestroyObjective, so a new kind derived from it belongs here too.
bool is_destroy_family(const Objective& objective) {
    return objective.kind == kObjDestroy || objective.kind == kObjTarget ||
           objective.kind == kObjViewObject || objective.kind == kObjFaceObject;
}

}  // namespace korv3
