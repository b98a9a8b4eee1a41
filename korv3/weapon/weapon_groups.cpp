// The weapon set: groups, selection, the trigger state machine, ejecting,
// damage to weapons, the enabled test and the two mountings.

#include "korv3/weapon/weapon_groups.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "draxel/qerror/qerr.h"
#include "draxel/qreader/key_observer.h"
#include "draxel/qreader/lookup.h"
#include "draxel/switches/switches.h"
#include "korv3/weapon/beam.h"
#include "korv3/weapon/weapon.h"
#include "korv3/weapon/weapon_values.h"

namespace korv3 {

using weapon_values::item;
using weapon_values::list_count;

namespace {

constexpr const char* kWeaponPath = "C:\\morvane\\Korv3\\weapon";
constexpr const char* kMechPath = "C:\\morvane\\Korv3\\mech";

WeaponCalls& wc() {
    return weapon_callbacks();
}

// Answers an empty string when the callback is not set or gives null, so the result can go
// straight into a %s of a report.
const char* key_of(std::int32_t weapon_index) {
    const char* name =
        weapon_key_calls().weapon_name != nullptr ? weapon_key_calls().weapon_name(weapon_index) : nullptr;
    return name != nullptr ? name : "";
}

// The text is cut to `limit` or to the 512-byte buffer, whichever is less. A format that uses
// fewer than three %s leaves the extra arguments unread, which is why `b` and `c` default to empty
// strings.
void report(std::uint32_t kind, const char* path, std::int32_t line, std::size_t limit, const char* format,
            const char* a, const char* b = "", const char* c = "") {
    char text[512];
    std::snprintf(text, std::min(limit, sizeof text), format, a, b, c);
    qerr::report(kind, path, line, text);
}

// A beam counts as usable whatever its rounds. The test on other weapons is for nonzero, not above
// zero, so a negative count passes too.
bool usable_weapon(const Weapon* w) {
    return w->damage_level < 1 && (w->is_beam() || w->rounds() != 0);
}

// Rotates (0, 0, -1) by a quaternion (w, x, y, z).
void rotate_forward(const float* q, float out[3]) {
    // The formula holds for a unit quaternion; nothing here normalises it. The identity (1, 0, 0,
    // 0) leaves the vector at (0, 0, -1), and a half turn about y, (0, 0, 1, 0), gives (0, 0, 1).
    const float w = q[0], x = q[1], y = q[2], z = q[3];
    // The third column of the rotation matrix, negated.
    out[0] = -(2 * (x * z + w * y));
    out[1] = -(2 * (y * z - w * x));
    out[2] = -(1 - 2 * (x * x + y * y));
}

// Without a firepoint the answer is -1, which matches no location of 0 or above when
// `destroy_weapons_at` compares.
std::int32_t firepoint_location(const Weapon* w) {
    return w->firepoint != nullptr ? w->firepoint->location : -1;
}

}  // namespace

// A null point only clears `valid`; the last position stays in place. `remote_command` hands
// `aim.position` on without looking at `valid`, so it can still use that older position.
void AimPoint::set(WeaponGroups* set, const float* point) {
    if (set == nullptr) return;
    if (point != nullptr) {
        std::memcpy(set->aim.position, point, sizeof set->aim.position);
        set->aim.valid = 1;
    } else {
        set->aim.valid = 0;
    }
}

bool WeaponGroup::contains(const Weapon* weapon) const {
    for (std::int32_t i = 0; i < count; ++i) {
        if (weapons[static_cast<std::size_t>(i)] == weapon) return true;
    }
    return false;
}

// `current_index` and `current` must name the same entry, so they change together here and in
// `step_ready`. A weapon that is not in the group leaves the selection as it was.
bool WeaponGroup::select_weapon(Weapon* weapon) {
    for (std::int32_t i = 0; i < count; ++i) {
        if (weapons[static_cast<std::size_t>(i)] != weapon) continue;
        current_index = i;
        current = weapon;
        return true;
    }
    return false;
}

namespace {

// Walks the group in a circle from the current entry to the next weapon that has rounds and is not
// destroyed. If the walk comes back to its start, the start stays selected even when it is itself
// empty or destroyed, so callers can't take `current` as ready. Groups of fewer than two weapons
// are left untouched.
void step_ready(WeaponGroup& g, std::int32_t direction) {
    if (g.count < 2) return;
    // The stored index is clamped first, so -1 or an index past the end starts the walk at the
    // nearest real entry.
    const std::int32_t start = std::min(std::max(g.current_index, 0), g.count - 1);
    std::int32_t i = start;
    for (;;) {
        // Adding `count` keeps the left side of % from going negative when stepping back: with
        // three weapons, index 0 and direction -1, (0 - 1 + 3) % 3 gives 2.
        i = (i + direction + g.count) % g.count;
        if (i == start) break;
        const Weapon* w = g.weapons[static_cast<std::size_t>(i)];
        if (w->rounds() != 0 && w->damage_level < 1) {
            g.current_index = i;
            g.current = g.weapons[static_cast<std::size_t>(i)];
            return;
        }
    }
    g.current_index = start;
    g.current = g.weapons[static_cast<std::size_t>(start)];
}

}  // namespace

void WeaponGroup::next_ready() {
    step_ready(*this, 1);
}

void WeaponGroup::previous_ready() {
    step_ready(*this, -1);
}

// Outside group mode just the current weapon is triggered. In group mode every weapon of the group
// is triggered, and the answer is true if at least one of them fired. A group with no set behaves
// as in chain mode.
bool WeaponGroup::fire() {
    const std::int32_t mode = set != nullptr ? set->fire_mode : kFireChain;
    if (mode != kFireGroup) return current != nullptr && current->trigger();
    if (count == 0) return false;
    std::int32_t beams = 0;
    Weapon* chosen = nullptr;
    float best = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        Weapon* w = weapons[static_cast<std::size_t>(i)];
        if (!w->is_beam()) continue;
        ++beams;
        // The comparison is strict and starts from 0, so the first of equally strong beams wins,
        // and beams whose rate is 0 or less are not chosen at all.
        const float r = w->damage_rate();
        if (r > best) {
            best = r;
            chosen = w;
        }
    }
    bool any = false;
    for (std::int32_t i = 0; i < count; ++i) {
        Weapon* w = weapons[static_cast<std::size_t>(i)];
        // Of several beams only the strongest starts with its effects.
        if (beams >= 2 && w->is_beam() && w != chosen) shot_spawn_params().effects = 0;
        // The call stands on the left of || on purpose: with `any` first, short-circuiting would
        // stop triggering the remaining weapons after the first one that fired.
        any = w->trigger() || any;
    }
    return any;
}

// Each group gets a pointer back to the set because `WeaponGroup::fire` reads the fire mode
// through it. `vehicle` stays null when there is no owner or no callback, and such a set is never
// the controlled one.
WeaponGroups::WeaponGroups(void* owner_) : owner(owner_) {
    vehicle =
        owner != nullptr && wc().vehicle_of_owner != nullptr ? wc().vehicle_of_owner(owner, owner) : nullptr;
    for (WeaponGroup& g : groups) g.set = this;
}

WeaponGroups::~WeaponGroups() {
    for (Weapon* w : weapons) delete w;
    weapons.clear();
}

// The set owns its weapons while the groups only point at them, so the groups are rebuilt together
// with the deletion; otherwise they would keep dangling pointers. The selected index, the fire
// mode and the trigger fields keep their values.
void WeaponGroups::clear() {
    for (Weapon* w : weapons) delete w;
    weapons.clear();
    for (WeaponGroup& g : groups) g = WeaponGroup{this};
}

// The null test matters: without it a set with no vehicle would count as controlled whenever no
// vehicle is being controlled.
bool WeaponGroups::is_controlled() const {
    return vehicle != nullptr && vehicle == weapon_player_refs().controlled_vehicle;
}

void WeaponGroups::tell_hud() {
    if (is_controlled() && wc().hud_weapons_changed != nullptr) wc().hud_weapons_changed(vehicle);
}

Weapon* WeaponGroups::add_weapon(std::int32_t weapon_index, void* node, const char* firepoint,
                                 std::int32_t group) {
    // With a firepoint name, the weapon goes on the node found by prefix under `node`, and a
    // failed search returns null without a report. With a null name, `node` itself is the mounting
    // point.
    if (firepoint != nullptr) {
        node = wc().find_node_prefix != nullptr ? wc().find_node_prefix(node, firepoint) : nullptr;
        if (node == nullptr) return nullptr;
    }
    // The limit is tested before the weapon is made, so a refused weapon leaves nothing to clean
    // up.
    if (static_cast<std::int32_t>(weapons.size()) >= kMaxWeapons) {
        report(0x200, kWeaponPath, 0, 128, "Too many weapons: %s not added", key_of(weapon_index));
        return nullptr;
    }
    Weapon* w = make_weapon_at(weapon_index, node, this);
    if (w != nullptr) w->move_to_group(group);
    return w;
}

// `selected` may lie outside the groups, in which case this and `current_weapon` answer null;
// callers have to test for it.
WeaponGroup* WeaponGroups::selected_group() {
    if (selected < 0 || selected >= kGroupCount) return nullptr;
    return &groups[static_cast<std::size_t>(selected)];
}

Weapon* WeaponGroups::current_weapon() const {
    if (selected < 0 || selected >= kGroupCount) return nullptr;
    return groups[static_cast<std::size_t>(selected)].current;
}

// An empty group is refused and the old selection kept, but a group whose weapons are all
// destroyed is accepted; `next_group` and `previous_group` test `usable` before they come here.
bool WeaponGroups::select(std::int32_t group) {
    if (group < 0 || group >= kGroupCount || groups[static_cast<std::size_t>(group)].count == 0) return false;
    // Has to come before `selected` changes, because the release works on the selected group. The
    // other way round, the old group's weapon would go on firing.
    release_trigger();
    selected = group;
    tell_hud();
    return true;
}

// The index is not range-checked, so callers pass one from 0 to kGroupCount - 1.
bool WeaponGroups::usable(std::int32_t group) const {
    const WeaponGroup& g = groups[static_cast<std::size_t>(group)];
    for (std::int32_t i = 0; i < g.count; ++i) {
        if (usable_weapon(g.weapons[static_cast<std::size_t>(i)])) return true;
    }
    return false;
}

bool WeaponGroups::next_group() {
    for (std::int32_t k = 1; k < kGroupCount; ++k) {
        // The double modulo gives an index in range even for a negative sum, since % keeps the
        // sign of its left side. In `previous_group`, selected 0 and k 1 give -1, then kGroupCount
        // - 1. k stops short of kGroupCount, so from a valid selection the current group is not
        // tried again.
        const std::int32_t g = ((selected + k) % kGroupCount + kGroupCount) % kGroupCount;
        if (usable(g)) return select(g);
    }
    return false;
}

bool WeaponGroups::previous_group() {
    for (std::int32_t k = 1; k < kGroupCount; ++k) {
        const std::int32_t g = ((selected - k) % kGroupCount + kGroupCount) % kGroupCount;
        if (usable(g)) return select(g);
    }
    return false;
}

void WeaponGroups::next_weapon() {
    // The release comes before the step because it acts on the group's `current`, which the step
    // replaces.
    release_trigger();
    if (WeaponGroup* g = selected_group()) g->next_ready();
    tell_hud();
}

void WeaponGroups::previous_weapon() {
    release_trigger();
    if (WeaponGroup* g = selected_group()) g->previous_ready();
    tell_hud();
}

void WeaponGroups::announce_fire_mode() {
    static const std::int32_t kMessages[3] = {22, 20, 21};
    // The range test guards the index into the three-entry table.
    if (fire_mode < 0 || fire_mode > 2 || wc().pilot_message == nullptr) return;
    wc().pilot_message(kMessages[fire_mode]);
}

// Switching off also lets go of the trigger and drops the aim point. Switching on restores
// neither; the aim has to be set anew.
void WeaponGroups::set_weapons_on(bool on) {
    if (!on) {
        release_trigger();
        aim.valid = 0;
    }
    weapons_on = on;
}

void WeaponGroups::release_current(WeaponGroup& g) {
    if (fire_mode == kFireGroup) {
        for (std::int32_t i = 0; i < g.count; ++i) g.weapons[static_cast<std::size_t>(i)]->release();
        return;
    }
    if (g.current == nullptr) return;
    g.current->release();
    if (!small_fixes_switch()) return;
    // With the switch on, other weapons of the group that still sound or beam are released as
    // well. `current` can move on while a weapon is running, and that weapon would otherwise miss
    // its release.
    for (std::int32_t i = 0; i < g.count; ++i) {
        Weapon* w = g.weapons[static_cast<std::size_t>(i)];
        if (w != g.current && (w->looped_sound != nullptr || w->beam_on())) w->release();
    }
}

// The weapons are released only if a press or hold is recorded, but both flags are cleared in any
// case. A second call in a row therefore does nothing, so methods can call it freely before or
// after a change of selection.
void WeaponGroups::release_trigger() {
    WeaponGroup* g = selected_group();
    if ((trigger_pressed != 0 || trigger_held != 0) && g != nullptr && g->current != nullptr)
        release_current(*g);
    trigger_pressed = 0;
    trigger_held = 0;
}

// Steps every weapon first, then runs the trigger state machine on the two flags. Pressed alone is
// a new press (state 1), both together a hold (2), held alone a let-go (3), neither is idle (0).
// The answer is whether a new press fired; in the other states it is true only for an empty set.
bool WeaponGroups::update(float step) {
    for (std::size_t i = 0; i < weapons.size(); ++i) weapons[i]->update(step);
    bool result = weapons.empty();
    // A nonzero end time means a `fire_all` burst is running, and it overrides the trigger flags.
    // A burst of 2 started at clock 10 ends at 12: state 2 until then, and on the first update at
    // 12 or later state 3, with every weapon released and the flags cleared.
    if (fire_all_end != 0) {
        if (weapon_player_refs().weapons_clock < fire_all_end) {
            trigger_state = 2;
        } else {
            trigger_state = 3;
            for (Weapon* w : weapons) w->release();
            trigger_pressed = 0;
            trigger_held = 0;
            fire_all_end = 0;
        }
        return result;
    }
    trigger_state = 0;
    WeaponGroup* g = selected_group();
    if (trigger_pressed != 0 && trigger_held != 0) {
        trigger_state = 2;
        if (g != nullptr) {
            if (fire_mode == kFireGroup) {
                for (std::int32_t i = 0; i < g->count; ++i) g->weapons[static_cast<std::size_t>(i)]->hold();
            } else if (g->current != nullptr) {
                g->current->hold();
            }
        }
    } else if (trigger_pressed != 0) {
        trigger_state = 1;
        result = g != nullptr && g->fire();
        // A press that fired nothing is dropped, so it can't turn into a hold of a weapon that
        // never started.
        if (!result) trigger_pressed = 0;
    } else if (trigger_held != 0) {
        trigger_state = 3;
        if (g != nullptr && g->current != nullptr) {
            release_current(*g);
            // Chain mode moves on once the trigger is let go. The step follows the release, since
            // `release_current` needs the weapon that was firing to be `current` still.
            if (fire_mode == kFireChain) g->next_ready();
        }
    }
    return result;
}

// Triggers the weapons of all groups, whatever the selection and fire mode. `update` does the
// release when the time is up, so the burst depends on it being called.
void WeaponGroups::fire_all(float duration) {
    trigger_state = 1;
    for (std::size_t i = 0; i < weapons.size(); ++i) weapons[i]->trigger();
    fire_all_end = weapon_player_refs().weapons_clock + duration;
}

// Beams have no rounds to eject. In group mode they are passed over, and the call fails if the
// group holds nothing else; otherwise a current beam makes it fail. On failure neither rounds nor
// trigger change.
bool WeaponGroups::eject_ammunition() {
    WeaponGroup* g = selected_group();
    if (g == nullptr) return false;
    if (fire_mode == kFireGroup) {
        bool any = false;
        for (std::int32_t i = 0; i < g->count; ++i) {
            Weapon* w = g->weapons[static_cast<std::size_t>(i)];
            if (w->is_beam()) continue;
            w->set_rounds(0);
            any = true;
        }
        if (!any) return false;
    } else {
        if (g->current == nullptr || g->current->is_beam()) return false;
        g->current->set_rounds(0);
    }
    tell_hud();
    release_trigger();
    return true;
}

// The weapon is not deleted and stays in its set and group; `damage_level` alone marks it as gone.
// Code that walks the weapons has to test that level.
void destroy_weapon(Weapon* w) {
    if (w == nullptr) return;
    auto& t = wc();
    WeaponGroups* set = w->set;
    // Set before a replacement is looked for, so that `next_ready` and `next_working_weapon`
    // already pass this weapon over.
    w->damage_level = 1;
    w->release();
    if (auto* beam = dynamic_cast<BeamWeapon*>(w)) beam->stop_beam();
    const bool controlled = set != nullptr && set->is_controlled();
    const WeaponKeys* keys = w->definition != nullptr ? w->definition->keys.get() : nullptr;
    if (controlled && t.announce_pair != nullptr && keys != nullptr) {
        t.announce_pair(keys->name_sound, keys->part_destroy_sound);
    }
    // A new selection is needed only if the destroyed weapon was the current one. With a HUD, its
    // choice is taken over, and the group's `current` and the set's `selected` change together;
    // without one, the next ready weapon of the same group is taken.
    if (set != nullptr && w == set->current_weapon()) {
        const bool with_hud = controlled && t.has_hud != nullptr && t.has_hud(set->vehicle);
        if (with_hud) {
            Weapon* chosen = t.hud_selected_weapon != nullptr ? t.hud_selected_weapon(set->vehicle) : nullptr;
            if (chosen != nullptr && chosen->group() != nullptr) {
                chosen->group()->select_weapon(chosen);
                set->selected = chosen->group_index;
            }
            if (t.hud_weapons_refresh != nullptr) t.hud_weapons_refresh(set->vehicle);
        } else {
            set->next_weapon();
        }
        Weapon* now = set->current_weapon();
        // Both ways above can leave a destroyed weapon selected, for instance when the group has
        // no other ready one. With the switch on, the search then goes on through the other
        // groups.
        if (small_fixes_switch() && now != nullptr && now->damage_level >= 1) {
            Weapon* next = set->next_working_weapon(w);
            if (next != nullptr && next->group() != nullptr) {
                next->group()->select_weapon(next);
                set->selected = next->group_index;
                if (with_hud && t.hud_weapons_refresh != nullptr) t.hud_weapons_refresh(set->vehicle);
            }
        }
    }
    if (w->looped_sound != nullptr && t.stop_sound != nullptr) t.stop_sound(w->looped_sound);
    // Cleared even if no stop callback is set: `release_current` takes a non-null `looped_sound`
    // as a sign that the weapon is still running.
    w->looped_sound = nullptr;
    if (w->recharge_sound != nullptr && t.stop_sound != nullptr) t.stop_sound(w->recharge_sound);
    w->recharge_sound = nullptr;
}

// Lines up the weapons group by group and searches in a circle from the one after `weapon`. With
// A, B, C and B given, C is tried, then A. A weapon not found in the groups starts the search at
// the front. Rounds are not looked at, so the answer may be an empty weapon.
Weapon* WeaponGroups::next_working_weapon(const Weapon* weapon) const {
    std::vector<Weapon*> order;
    for (const WeaponGroup& g : groups) {
        for (std::int32_t i = 0; i < g.count; ++i) order.push_back(g.weapons[static_cast<std::size_t>(i)]);
    }
    if (order.empty()) return nullptr;
    std::size_t start = 0;
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (order[i] == weapon) {
            start = i + 1;
            break;
        }
    }
    for (std::size_t k = 0; k < order.size(); ++k) {
        Weapon* w = order[(start + k) % order.size()];
        if (w != weapon && w->damage_level < 1) return w;
    }
    return nullptr;
}

// Picks the cheapest victim at the location, with -1 standing for any location. One mode empties a
// weapon's ammunition, the other damages a weapon. If nothing fits it answers false and leaves the
// trigger alone.
bool WeaponGroups::critical_hit(std::int32_t location, bool ammunition_only) {
    auto& t = wc();
    if (ammunition_only) {
        const auto* items = vehicle != nullptr && t.items_of != nullptr
                                ? static_cast<MountList*>(t.items_of(vehicle))
                                : nullptr;
        const FirepointList* fps =
            vehicle != nullptr && t.firepoints_of != nullptr ? t.firepoints_of(vehicle) : nullptr;
        Weapon* best = nullptr;
        float least = 0;
        for (std::int32_t i = 0; items != nullptr && i < items->count; ++i) {
            const MountRecord& item = items->entries[i];
            // Kind 2 is an ammunition record, as in `mount_mech_weapons`. The location tested is
            // that of the ammunition's own firepoint, not of the weapon it feeds; a record whose
            // firepoint index is out of range fits no given location.
            if (item.kind != 2) continue;
            if (location != -1) {
                const bool known =
                    fps != nullptr && item.firepoint_index >= 0 && item.firepoint_index < fps->count;
                if (!known || fps->entries[item.firepoint_index].location != location) continue;
            }
            Weapon* match = nullptr;
            for (Weapon* w : weapons) {
                if (w->weapon_index == item.weapon_index) {
                    match = w;
                    break;
                }
            }
            if (match == nullptr || match->rounds() == 0) continue;
            // The worth is rounds times damage rate: 10 rounds at 2 make 20, 4 rounds at 3 make
            // 12, so the second is emptied. On a tie the earlier record stays chosen.
            const float value = std::fabs(static_cast<float>(match->rounds()) * match->damage_rate());
            if (best == nullptr || value < least) {
                best = match;
                least = value;
            }
        }
        if (best == nullptr) return false;
        best->set_rounds(0);
    } else {
        Weapon* best = nullptr;
        float least = 0;
        for (Weapon* w : weapons) {
            if (w->damage_level >= 1) continue;
            if (location != -1) {
                void* node = w->mount_part != nullptr && t.node_of_part != nullptr
                                 ? t.node_of_part(w->mount_part)
                                 : nullptr;
                if (t.part_location == nullptr || t.part_location(node) != location) continue;
            }
            // A beam is weighed by its damage rate alone, having no rounds to multiply by.
            const float value = w->is_beam() ? w->damage_rate()
                                             : std::fabs(static_cast<float>(w->rounds()) * w->damage_rate());
            if (best == nullptr || value < least) {
                best = w;
                least = value;
            }
        }
        if (best == nullptr) return false;
        // Adds a full level and clamps to 0..1, so a weapon at 0 or at 0.3 ends at 1 and is
        // destroyed at once.
        best->damage_level = std::min(1.0f, std::max(0.0f, best->damage_level + 1));
        if (best->damage_level >= 1) destroy_weapon(best);
        if (is_controlled() && t.announce_weapon != nullptr) t.announce_weapon(best->weapon_index);
    }
    release_trigger();
    return true;
}

void WeaponGroups::destroy_weapons_at(std::int32_t location) {
    for (Weapon* w : weapons) {
        // Weapons already destroyed are passed over, so `destroyed` counts each one once.
        if (firepoint_location(w) != location || w->damage_level >= 1) continue;
        ++destroyed;
        destroy_weapon(w);
    }
    WeaponGroup* g = selected_group();
    if (g == nullptr || g->count == 0 || !usable(selected)) {
        // k runs up to kGroupCount, so every group gets a try, even from a selection of -1. If
        // none is usable the selection stays.
        for (std::int32_t k = 1; k <= kGroupCount; ++k) {
            const std::int32_t n = ((selected + k) % kGroupCount + kGroupCount) % kGroupCount;
            if (usable(n)) {
                selected = n;
                break;
            }
        }
    }
    tell_hud();
    release_trigger();
}

void WeaponGroups::destroy_all() {
    for (Weapon* w : weapons) {
        if (w->damage_level >= 1) continue;
        ++destroyed;
        destroy_weapon(w);
    }
    release_trigger();
}

// Whatever the name suggests, this destroys every weapon of the set that still works. A null set
// is ignored.
void weapon_set_refresh(WeaponGroups* set) {
    if (set != nullptr) set->destroy_all();
}

// Works out which weapons may fire now and answers whether a flag changed. A side of -1 means no
// limit, and only the controlled vehicle can get one, from its view mode or from how far the torso
// is twisted.
bool WeaponGroups::update_enabled() {
    auto& t = wc();
    std::int32_t side = -1;
    if (is_controlled()) {
        const std::int32_t* mode = t.view_mode != nullptr ? t.view_mode() : nullptr;
        const std::int32_t value = mode != nullptr && t.mode_value != nullptr ? t.mode_value(mode) : -1;
        if (mode != nullptr && value == 0) {
            side = 2;
        } else if (mode != nullptr && value == 1) {
            side = 3;
        } else if (t.twist_mode != nullptr && t.twist_mode(vehicle) == 1 && t.torso_orientation != nullptr &&
                   t.torso_second_orientation != nullptr) {
            const float* qa = t.torso_orientation(vehicle);
            const float* qb = t.torso_second_orientation(vehicle);
            if (qa != nullptr && qb != nullptr) {
                float a[3];
                float b[3];
                rotate_forward(qa, a);
                rotate_forward(qb, b);
                WeaponPlayerRefs& refs = weapon_player_refs();
                if (refs.cosine_cached == 0) {
                    refs.cached_cosine = static_cast<float>(std::cos(35.0 * 3.14159265358979323846 / 180.0));
                    refs.cosine_cached = 1;
                }
                // For unit vectors the dot product is the cosine of the angle between them, so
                // being below cos 35°, about 0.819, means more than 35° apart.
                if (a[0] * b[0] + a[1] * b[1] + a[2] * b[2] < refs.cached_cosine) {
                    // The sign of the cross product's y part tells the direction. With a = (0, 0,
                    // -1), b = (-1, 0, 0) gives 1 > 0 and side 2, while b = (1, 0, 0) gives -1 >
                    // 0, which fails, and side 3.
                    side = b[0] * a[2] > a[0] * b[2] ? 2 : 3;
                }
            }
        }
    }
    bool changed = false;
    for (Weapon* w : weapons) {
        const bool blocked =
            w->mount_part != nullptr && t.part_blocked != nullptr && t.part_blocked(w->mount_part) != 0;
        // A blocked mounting part stops other weapons but not beams; the side limit below applies
        // to both.
        bool on = w->is_beam() || !blocked;
        // A weapon without a firepoint has no side, so a side limit leaves it as it is.
        if (side != -1 && w->firepoint != nullptr) on = on && w->firepoint->location == side;
        const std::uint8_t flag = on ? 1 : 0;
        if (flag != w->enabled) changed = true;
        w->enabled = flag;
    }
    return changed;
}

void WeaponGroups::set_unlimited_ammo(bool on) {
    for (Weapon* w : weapons) {
        // Weapons without an ammo record, or of a kind that takes no ammunition, keep their state.
        if (w->ammo != nullptr && weapon_takes_ammo(w->weapon_index)) w->ammo->unlimited = on ? 1 : 0;
    }
    tell_hud();
}

// Carries out a peer's command on weapon `i`. A beam follows `action` and the answer is whether it
// is on afterwards; for other weapons `action` is not read and the answer is whether the shot was
// fired.
bool WeaponGroups::remote_command(std::int32_t i, std::uint32_t target_id, std::int32_t action) {
    if (i < 0 || i >= static_cast<std::int32_t>(weapons.size())) return false;
    Weapon* w = weapons[static_cast<std::size_t>(i)];
    auto& t = wc();
    if (w->is_beam()) {
        switch (action) {
            case 0:
                w->release();
                if (fire_mode == kFireChain) {
                    if (WeaponGroup* g = selected_group()) g->next_ready();
                }
                break;
            case 1:
                w->trigger();
                break;
            case 2:
                w->hold();
                break;
            case 3:
                w->release();
                break;
            default:
                break;
        }
        return w->beam_on();
    }
    void* object = target_id != 0 && t.target_by_id != nullptr ? t.target_by_id(target_id) : nullptr;
    if (object != nullptr) {
        w->lock_count = 1;
        w->lock.target = t.target_key != nullptr ? t.target_key(object) : object;
        w->lock.point = t.target_point != nullptr ? t.target_point(object) : nullptr;
        w->lock.velocity = t.target_velocity != nullptr ? t.target_velocity(object) : nullptr;
        // The spawn gets pointers to the weapon's own lock fields, so these are filled in first.
        set_spawn_lock(&w->lock_count, &w->lock);
    }
    // Differs from the old game: a peer's shot is not forced; it passes the
    // recharge, rounds and enabled tests that a local shot passes.
    const bool fired = w->try_fire(aim.position, false);
    // After a refused shot the lock is taken back, or it would stay set with no shot to belong to.
    if (!fired && object != nullptr) set_spawn_lock(nullptr, nullptr);
    return fired;
}

void WeaponGroups::hud_sync() {
    auto& t = wc();
    if (!is_controlled() || t.hud_of == nullptr) return;
    void* hud = t.hud_of(vehicle);
    if (hud == nullptr || t.hud_apply == nullptr || t.hud_query == nullptr) return;
    const std::int32_t b = t.hud_value_b != nullptr ? t.hud_value_b(hud) : 0;
    const std::int32_t a = t.hud_value_a != nullptr ? t.hud_value_a(hud) : 0;
    t.hud_apply(hud, t.hud_query(hud, b, a));
}

// Two passes over the records: weapons first, then ammunition and equipment. Ammunition is added
// to a weapon that must already exist, so the order of the records in the list doesn't matter.
void mount_mech_weapons(void* vehicle, WeaponGroups* set, const MountList* mounts, MountList* out,
                        std::int32_t* equipment_counts, std::int32_t* build_value, void* node) {
    if (set == nullptr) return;
    set->clear();
    const std::int32_t count = mounts != nullptr ? mounts->count : 0;
    for (std::int32_t i = 0; i < count; ++i) {
        MountRecord& entry = mounts->entries[i];
        if (entry.kind != 1) continue;
        Weapon* w = nullptr;
        const bool full = static_cast<std::int32_t>(set->weapons.size()) >= kMaxWeapons;
        if (!full) {
            w = make_weapon(&entry, set);
            // A group number outside the range is clamped rather than refused: -1 goes to group 0,
            // one too high to the last group.
            if (w != nullptr) w->move_to_group(std::min(std::max(entry.group, 0), kGroupCount - 1));
        } else {
            report(0x200, kWeaponPath, 0, 128, "Too many weapons: %s not added", key_of(entry.weapon_index));
        }
        if (w == nullptr) {
            char text[256];
            std::snprintf(text, sizeof text, "Failed to add weapon (%s) firepoint=(%d)",
                          key_of(entry.weapon_index), entry.firepoint_index);
            qerr::report(0x400, kMechPath, 433, text);
        }
    }
    // Copied after the first pass, because `make_weapon` is handed the records themselves through
    // a non-const pointer. With no mounts, `out` is left as it was.
    if (out != nullptr && mounts != nullptr) *out = *mounts;
    std::int32_t equipment_zero = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        const MountRecord& entry = mounts->entries[i];
        if (entry.kind == 2) {
            if (!weapon_takes_ammo(entry.weapon_index)) continue;
            for (Weapon* w : set->weapons) {
                if (w->weapon_index != entry.weapon_index) continue;
                if (w->ammo != nullptr) w->set_rounds(w->ammo->rounds + entry.rounds);
                // Only the first weapon of that index receives the rounds; the search ends there
                // even if it has no ammo record.
                break;
            }
        } else if (entry.kind == 3) {
            // For kind 3 the `weapon_index` field holds an equipment number. Number 11 goes to its
            // own callback and is not counted.
            const std::int32_t e = entry.weapon_index;
            if (e == 11) {
                if (wc().add_equipment_11 != nullptr) wc().add_equipment_11(vehicle);
                continue;
            }
            // The caller's array needs at least 15 entries; numbers outside 0..14 are not counted.
            if (equipment_counts != nullptr && e >= 0 && e < 15) ++equipment_counts[e];
            if (e == 0) ++equipment_zero;
            if (e == 13) {
                const FirepointList* fps = vehicle != nullptr && wc().firepoints_of != nullptr
                                               ? wc().firepoints_of(vehicle)
                                               : nullptr;
                const char* name = fps != nullptr && fps->count > 0 ? fps->entries[0].name : "";
                if (set->add_weapon(32, node, name, 4) == nullptr) {
                    char text[256];
                    std::snprintf(text, sizeof text, "Failed to add weapon (%s) firepoint=(%s)", key_of(32),
                                  name);
                    qerr::report(0x400, kMechPath, 480, text);
                }
            }
            // Rewritten at each such item, so two of them end at 200. Without one, the caller's
            // value is not touched.
            if (e == 0 && build_value != nullptr) *build_value = 100 * equipment_zero;
        }
    }
}

// Takes over `old_set` and deletes it in every case, even when there is no "weapons" list and null
// is returned. The caller owns the new set.
WeaponGroups* mount_vehicle_weapons(void* vehicle, WeaponGroups* old_set, const qrdr::Node* reader_node) {
    delete old_set;
    const qrdr::Node* list = reader_node != nullptr ? qrdr::find_value(reader_node, "weapons") : nullptr;
    if (list == nullptr) return nullptr;
    auto* set = new WeaponGroups(vehicle);
    auto& t = wc();
    void* n = t.node_of_owner != nullptr ? t.node_of_owner(vehicle) : nullptr;
    const char* raw_name = t.node_name != nullptr ? t.node_name(n) : nullptr;
    const char* name = raw_name != nullptr ? raw_name : "";
    std::string firepoint = "firepoint";
    // The list is scanned for its firepoint words rather than searched, since
    // each names the node of the weapons after it; the scan looks the key up
    // all the same.
    qrdr::tell_key_observer("firepoint", list);
    const std::int32_t items = list_count(list);
    for (std::int32_t i = 1; i < items; ++i) {
        const qrdr::Node* entry = item(list, i);
        if (entry == nullptr) continue;
        if (entry->type == qrdr::kText) {
            // A firepoint name holds for all weapons after it until the next one. In firepoint,
            // gun_l, (A), (B), firepoint, gun_r, (C), A and B go to gun_l and C to gun_r. Weapons
            // before the first name use the node called "firepoint". The extra step passes over
            // the name, so it is not read as a word of its own.
            if (std::strcmp(entry->value.text, "firepoint") == 0 && i + 1 < items) {
                const qrdr::Node* next = item(list, i + 1);
                if (next != nullptr && next->type == qrdr::kText) firepoint = next->value.text;
                ++i;
            }
            continue;
        }
        if (entry->type != qrdr::kList) continue;
        const qrdr::Node* key_node = item(entry, 1);
        const char* key = key_node != nullptr && key_node->type == qrdr::kText ? key_node->value.text : "";
        std::int32_t rounds = 0;
        const qrdr::Node* rounds_node = item(entry, 4);
        // A missing or non-whole count stays 0, which below means unlimited for a weapon other
        // than a beam.
        if (rounds_node != nullptr && rounds_node->type == qrdr::kWhole) rounds = rounds_node->value.i;
        WeaponDefinition* def = weapon_definition_by_name(key);
        void* found = t.find_child_node != nullptr ? t.find_child_node(n, firepoint.c_str()) : nullptr;
        const std::int32_t number =
            weapon_key_calls().weapon_index != nullptr ? weapon_key_calls().weapon_index(key) : -1;
        // Definition, node and weapon number must all be found before a weapon is made. Otherwise
        // each missing one gets its own report below, so one entry can give three, and the scan
        // goes on with the next entry.
        if (def != nullptr && found != nullptr && number >= 0) {
            Weapon* w = set->add_weapon(number, n, firepoint.c_str(), 4);
            if (w == nullptr) continue;
            w->move_to_group(0);
            if (rounds != 0) {
                // The file's rounds come on top of what the ammo record already holds: 10 there
                // and 40 in the file make 50. Without a record the file's number is set as it is.
                w->set_rounds(w->ammo != nullptr ? w->ammo->rounds + rounds : rounds);
            } else if (!w->is_beam() && w->ammo != nullptr) {
                w->ammo->unlimited = 1;
            }
            continue;
        }
        if (def == nullptr)
            report(0x200, kWeaponPath, 3476, 512, "vehicle %s: weapon %s: no QWEP_ID", name, key);
        if (number < 0)
            report(0x200, kWeaponPath, 3479, 512, "vehicle %s: weapon %s: no MECH_WEAPON", name, key);
        if (found == nullptr) {
            report(0x200, kWeaponPath, 3482, 512, "vehicle %s: weapon %s: no firepoint node named %s", name,
                   key, firepoint.c_str());
        }
    }
    return set;
}

}  // namespace korv3
