// The mech command handler and aiming at a target's body part.

#include "korv3/mech/mech_command.h"

#include "draxel/qin/default_commands.h"
#include "korv3/calls/call_tables.h"
#include "korv3/mech/mech_build_hooks.h"
#include "korv3/mech/mech_controls.h"
#include "korv3/mech/mech_hits.h"
#include "korv3/mech/mech_motion.h"
#include "korv3/mech/mech_parts.h"
#include "korv3/mech/vehicle_record.h"
#include "korv3/weapon/weapon_groups.h"

namespace korv3 {

// One shared table, made on first use. Its entries may be null, so the wrappers below test an
// entry before calling it.
MechTargetSteps& mech_target_steps() {
    static MechTargetSteps steps;
    return steps;
}

namespace {

// These are the relation values handed to the select steps; commands 70, 76 and 77 use the enemy
// one, 71, 75 and 78 the friendly one.
constexpr std::int32_t kFriend = 0;
constexpr std::int32_t kEnemy = 1;

void set_target(EntityHeader* e, ai::Contact* c, bool plain) {
    if (auto* f = mech_target_steps().set_target; f != nullptr) f(e, c, plain);
}
void select_next(EntityHeader* e, std::int32_t relation) {
    if (auto* f = mech_target_steps().select_next; f != nullptr) f(e, relation);
}
void select_previous(EntityHeader* e, std::int32_t relation) {
    if (auto* f = mech_target_steps().select_previous; f != nullptr) f(e, relation);
}
void select_first(EntityHeader* e, std::int32_t relation) {
    if (auto* f = mech_target_steps().select_first; f != nullptr) f(e, relation);
}
// Without the step the wanted range is written straight into the vehicle's block and the handle
// goes unused.
void set_range(VehicleRecord* v, std::uint32_t handle, float range) {
    if (auto* f = mech_target_steps().set_range; f != nullptr)
        f(&v->block, handle, range);
    else
        v->block.range_wanted = range;
}
// Null when the step is not filled, which makes target_vehicle answer null as well.
EntityRecord* entity_record(std::uint32_t handle) {
    auto* f = mech_target_steps().entity_record;
    return f != nullptr ? f(handle) : nullptr;
}

// These three are indices into equipment_counts; a count above 0 means the mech carries the item.
constexpr std::int32_t kEquipmentC3 = 6;
constexpr std::int32_t kEquipmentMasc = 12;
constexpr std::int32_t kEquipmentTargeting = 14;
constexpr std::uint8_t kRadarShortBit = 0x04;

// Silent when the reporting entry is empty, so a command without an implementation can pass with
// no trace.
void report(const char* text, std::int32_t code) {
    if (auto* entry = mech_sim_callbacks().unported; entry != nullptr)
        entry(text, static_cast<std::uint32_t>(code));
}

void hud_command(void* hud, std::int32_t code) {
    if (hud == nullptr) return;
    if (auto* entry = mech_sim_callbacks().hud_command; entry != nullptr)
        entry(hud, code);
    else
        report("the HUD's command", code);
}

// A built-in step that names an old routine by its address: the old-routine
// entry when it is filled, else the report of the text.
std::int64_t old_routine(std::uint32_t address, const char* text, std::int64_t a, std::int64_t b,
                         std::int32_t code) {
    if (auto* entry = mech_sim_callbacks().old_routine; entry != nullptr) return entry(address, a, b);
    report(text, code);
    return 0;
}

// Going through the unsigned type keeps the upper half zero where pointers are 32 bits wide.
std::int64_t as_value(const void* p) {
    return static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(p));
}

// A forwarded command; without the forwarding entry the built-in step names
// the old routine (address 0: a text that is no routine's address).
void forward(VehicleRecord* v, std::int32_t code, const char* text, std::uint32_t address = 0) {
    // The forwarding entry wins over the address, and the address over the plain report, so
    // exactly one of the three handles the command.
    if (auto* entry = mech_sim_callbacks().mech_command; entry != nullptr)
        entry(v, code, "", 0);
    else if (address != 0)
        old_routine(address, text, as_value(v), code, code);
    else
        report(text, code);
}

// Navigation points are available when the waynet lookup names a waynet.
bool nav_points_available(VehicleRecord* v) {
    auto* entry = mech_sim_callbacks().waynet_lookup;
    return entry != nullptr && entry(v, nullptr) != nullptr;
}

void view(VehicleRecord* v, std::int32_t look) {
    if (auto* entry = mech_sim_callbacks().view; entry != nullptr)
        entry(look, v);
    else
        report("view +0x58 vtable +0x10", look);
}

void mode_notice(std::uint32_t mode) {
    if (auto* entry = mech_sim_callbacks().mode_notice; entry != nullptr) entry(mode);
}

// Mechs other than the player's get null, and so do all mechs when the entry is empty. Commands
// that depend on a HUD then do little or nothing for them.
void* player_hud(VehicleRecord* v) {
    if (v != mech_player_refs().mech) return nullptr;
    auto* entry = mech_hud_callbacks().player_hud;
    return entry != nullptr ? entry(v, 0) : nullptr;
}

VehicleRecord* target_vehicle(const VehicleRecord* v) {
    if (v->block.target == nullptr) return nullptr;
    EntityRecord* r = entity_record(v->block.target->entity);
    // The type is tested before the cast, and the cast still gives null if the record is not a
    // VehicleRecord. Callers therefore need just one null check for no target, an unknown entity
    // or a target that is no mech.
    return r != nullptr && r->type == EntityType::mech ? dynamic_cast<VehicleRecord*>(r) : nullptr;
}

// Steps the radar range on each press by doubling up to a limit and then falling back to 500. From
// 500 without the kEquipmentC3 item, the wanted ranges are 1000, 500 with the short bit set, 500
// with it cleared, then 1000 again. With the item, 2000 comes in after 1000.
void radar_range(VehicleRecord* v) {
    const std::uint32_t m = mech_sim_callbacks().radar_query ? mech_sim_callbacks().radar_query(v) : 0;
    if ((v->status_bits & kRadarShortBit) != 0) {
        set_range(v, m, 500.0f);
        v->status_bits = static_cast<std::uint8_t>(v->status_bits & ~kRadarShortBit);
    } else {
        const float limit = v->equipment_counts[kEquipmentC3] > 0 ? 2000.0f : 1000.0f;
        if (limit > v->block.range_wanted) {
            set_range(v, m, 2.0f * v->block.range_wanted);
            // A doubling ends here, so command 105 is forwarded only when the short bit has just
            // been set or cleared.
            return;
        }
        set_range(v, m, 500.0f);
        v->status_bits = static_cast<std::uint8_t>(v->status_bits | kRadarShortBit);
    }
    forward(v, 105, "vtable +0xb8");
}

void squad_order(VehicleRecord* v, std::int32_t order) {
    MechControls* next = nullptr;
    if (auto* entry = mech_sim_callbacks().squad_order; entry != nullptr) {
        next = entry(v, order);
    } else if (v->controls != nullptr && v->controls->as_pocket() != nullptr) {
        // The order is stored before the next source is asked for, so that call already runs with
        // the new order in place.
        v->controls->as_pocket()->order_code = order;
        next = v->controls->next_source();
    }
    // Null means no change of source, and the present controls stay.
    if (next != nullptr) v->controls = next;
}

// The commands of a mech that is alive; false when the call ends here.
bool alive_command(VehicleRecord* v, std::int32_t code, void* hud) {
    // Handles the commands that need a living mech; codes without a case do nothing here and
    // return true, so the caller's own switch can still act on them. A false return just skips
    // that second switch. Entries of the callback table are preferred, with built-in steps or a
    // report where they are empty.
    MechSimCallbacks& sim = mech_sim_callbacks();
    WeaponGroups* g = v->weapon_groups;
    switch (code) {
        case 6:
        case 7:
            // Command 6 asks for centring mode 1 and command 7 for mode 2. The torso is moved
            // directly only when the entry is empty.
            if (sim.centre != nullptr)
                sim.centre(v, code == 6 ? 1 : 2);
            else if (v->torso != nullptr)
                v->torso->centre(code == 6 ? 1 : 2);
            break;
        case 19:
            // A toggle: a standing mech is told to crouch and a crouched one to stand. It is
            // ignored while the mech is shut down.
            if (!v->is_shut_down()) mech_set_crouch(v, v->mech_motion.crouched == 0);
            break;
        case 20:
            if (hud != nullptr) mech_target_pick(v, hud, 1);
            break;
        case 21:
            if (sim.hud_command != nullptr)
                sim.hud_command(hud, 21);
            else
                report("the HUD's command", 21);
            {
                auto* start = mech_callback_table().play_sound;
                // The slot takes the new sound, or null when no sound can be started, so an older
                // handle in it is lost.
                v->sounds[23] = start != nullptr ? start(v, 23, 1.0f, -1.0f) : nullptr;
            }
            if (hud != nullptr) mech_target_pick(v, hud, 1);
            break;
        case 37:
            if (g != nullptr) g->next_weapon();
            break;
        case 38:
            if (g != nullptr) g->previous_weapon();
            break;
        case 39:
            if (hud != nullptr && g != nullptr) {
                Weapon* w = nullptr;
                if (sim.hud_weapon != nullptr)
                    w = sim.hud_weapon(hud);
                else
                    report("the HUD's weapon", 39);
                // The order matters: the group index is used to index the groups only after the
                // weapon is known to have a group and select has accepted that index.
                if (w != nullptr && w->group() != nullptr && g->select(w->group_index))
                    g->groups[static_cast<std::size_t>(w->group_index)].select_weapon(w);
            }
            break;
        case 40:
            if (g != nullptr) {
                // Cycles 0, 1, 2 and back to 0. The selected group is then selected again before
                // the new mode is announced.
                g->fire_mode = (g->fire_mode + 1) % 3;
                g->select(g->selected);
                g->announce_fire_mode();
            }
            break;
        case 42:
            if (g != nullptr) g->next_group();
            break;
        case 43:
            if (g != nullptr) g->previous_group();
            break;
        case 44:
        case 45:
        case 46:
        case 47:
        case 48:
            // The codes map onto groups 0 to 4, so 46 selects group 2.
            if (g != nullptr) g->select(code - 44);
            break;
        case 49:
        case 50:
        case 51:
        case 52:
        case 53:
            if (g != nullptr) {
                Weapon* w = g->current_weapon();
                // Moves the current weapon to group 0 to 4 and follows it there: 51 moves it to
                // group 2, selects that group and makes the weapon its selected one. If the move
                // is refused, the selection stays as it was.
                if (w != nullptr && w->move_to_group(code - 49) && g->select(code - 49))
                    g->groups[static_cast<std::size_t>(code - 49)].select_weapon(w);
            }
            break;
        case 54:
        case 55:
        case 56:
            // Without a waynet the command is not passed on, merely reported.
            if (nav_points_available(v))
                forward(v, code, "[0x00609980] vtable +0x60..+0x68");
            else
                report("[0x00609980] vtable +0x60..+0x68", code);
            break;
        case 57:
            // A shut-down mech does not fire.
            if (!v->is_shut_down() && g != nullptr) g->fire_all(0.2f);
            break;
        case 58:
            if (v->anti_missile_record == nullptr) return false;
            v->anti_missile_record->on = v->anti_missile_record->on != 0 ? 0 : 1;
            break;
        case 59:
            // The pilot's voice line follows only when ammunition was really ejected.
            if (g != nullptr && g->eject_ammunition()) {
                if (auto* play = mech_hud_callbacks().pilot_voice; play != nullptr) play(v, 16);
            }
            break;
        case 62:
            forward(v, code, "0x0041d070", 0x0041d070u);
            break;
        case 63:
            v->set_shut_down(v->is_shut_down() ? 0 : 1);
            break;
        case 64:
            v->set_override(1);
            break;
        case 65:
            v->coolant_flush();
            break;
        case 68:
            mech_get_up(v);
            break;
        case 70:
            select_next(&v->block, kEnemy);
            break;
        case 71:
            select_next(&v->block, kFriend);
            break;
        case 75:
            select_first(&v->block, kFriend);
            break;
        case 76:
            select_first(&v->block, kEnemy);
            break;
        case 77:
            select_previous(&v->block, kEnemy);
            break;
        case 78:
            select_previous(&v->block, kFriend);
            break;
        case 72:
            if (hud == nullptr) return false;
            mech_target_pick(v, hud, 0);
            break;
        case 79:
            squad_order(v, 2);
            break;
        case 81:
            squad_order(v, 1);
            break;
        case 82:
            squad_order(v, 0);
            break;
        case 83:
            squad_order(v, 9);
            break;
        case 84:
            squad_order(v, 10);
            break;
        case 85:
            squad_order(v, 11);
            break;
        case 86:
            squad_order(v, 12);
            break;
        case 87:
            // Takes the awaited target but leaves it stored, so the command can be repeated until
            // 88 clears it.
            if (v->awaited_target != nullptr) set_target(&v->block, v->awaited_target, false);
            break;
        case 88:
            v->awaited_target = nullptr;
            return false;
        case 89:
        case 90:
        case 91:
        case 92:
        case 93:
        case 94:
        case 95:
        case 96: {
            // Maps the eight commands to part types in the order of the codes: 91 is index 2 and
            // picks type 7. Adding a code to the cases means extending the table with it.
            static constexpr std::int32_t kParts[8] = {6, 1, 7, 8, 2, 3, 11, 12};
            const std::int32_t type = kParts[code - 89];
            if (sim.part_target != nullptr)
                sim.part_target(v, type);
            else
                v->choose_part(type);
            break;
        }
        case 98:
        case 99:
        case 100:
        case 101:
        case 102:
        case 103: {
            // The looks do not follow the order of the codes: 100 is index 2 and gives look 4,
            // while 102 gives look 2.
            static constexpr std::int32_t kLooks[6] = {0, 1, 4, 5, 2, 3};
            view(v, kLooks[code - 98]);
            break;
        }
        case 104:
        case 116:
        case 117:
        case 165:
            hud_command(hud, code);
            break;
        case 105:
            radar_range(v);
            break;
        case 107:
            if (!v->is_shut_down()) hud_command(hud, code);
            break;
        case 110:
            if (v->equipment_counts[kEquipmentMasc] <= 0) return false;
            // A toggle: a boost of exactly 0 switches it on, and any other value switches it off.
            // The check before it refuses mechs without the kEquipmentMasc item.
            mech_set_boost(v, v->mech_motion.boost == 0.0f);
            break;
        case 115:
            forward(v, code, "0x0047a910", 0x0047a910u);
            break;
        case 118:
        case 119:
            forward(v, code, "0x0041e4e0", 0x0041e4e0u);
            break;
        default:
            break;
    }
    return true;
}

}  // namespace

// Runs a command in two stages. A mech whose alive field is 1 goes through alive_command first;
// the second switch then serves living and dead mechs alike, so 22, 23, 67, 73 and 166 still work
// after death.
void mech_command(VehicleRecord* v, std::int32_t code) {
    if (v == nullptr) return;
    void* hud = player_hud(v);
    if (v->alive == 1 && !alive_command(v, code, hud)) return;
    // Read after the first stage, because a squad order may have replaced the controls.
    MechControls* c = v->controls;
    switch (code) {
        case 22:
            if (c == nullptr) return;
            // From mode 2 or 3 the command goes back to 0, and from any other mode to 2. The
            // notice that follows reads the mode back from the controls instead of assuming the
            // change was accepted.
            c->set_mode(c->mode == 2 || c->mode == 3 ? 0 : 2);
            mode_notice(c->mode);
            break;
        case 23:
            if (c == nullptr) return;
            // Switches between modes 0 and 1, with a change of view only on the way back to 0. In
            // other modes the mode stays, yet the notice is still sent.
            if (c->mode == 1) {
                c->set_mode(0);
                view(v, 2);
            } else if (c->mode == 0) {
                c->set_mode(1);
            }
            mode_notice(c->mode);
            break;
        case 67:
            hud_command(hud, 67);
            break;
        case 73:
            set_target(&v->block, nullptr, false);
            hud_command(hud, 73);
            break;
        case 166:
            forward(v, code, "0x0040f070", 0x0040f070u);
            break;
        default:
            break;
    }
}

void player_command_press(std::int32_t code) {
    // The mech-build hooks pass the press to the player's controls and take it
    // on to the player's vehicle.
    mech_build_hooks()->controls_command(player_controls_get(), code);
    if (VehicleRecord* v = mech_player_refs().mech; v != nullptr) mech_build_hooks()->mech_command(v, code);
}

// Turns what lies under the crosshair into the vehicle's target. The meaning of the result depends
// on where the pick ends: the raw crosshair pointer, 0 for no entity, the team bits of a friend,
// the refusal value, or the contact taken. The commands in alive_command ignore it.
std::uint64_t mech_target_pick(VehicleRecord* v, void* hud, std::int32_t zoom) {
    MechSimCallbacks& sim = mech_sim_callbacks();
    void* r = nullptr;
    if (sim.crosshair_entity != nullptr)
        r = sim.crosshair_entity(hud, zoom);
    else
        r = reinterpret_cast<void*>(
            static_cast<std::uintptr_t>(old_routine(0x00444330u, "0x00444330", as_value(hud), zoom, zoom)));
    // Without a way to get a handle from the pointer, the pick cannot go on and no target is set.
    if (sim.picked_handle == nullptr) return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(r));
    const std::uint32_t c = sim.picked_handle(r);
    if (c == 0) return 0;
    // Friends are refused only at a non-zero zoom: team bits 6 against friends 2 share a bit, so 6
    // is returned. Command 72 passes zoom 0 and can therefore pick a friend.
    if (zoom != 0 && sim.team_bits != nullptr) {
        const std::uint32_t bits = sim.team_bits(c);
        if ((bits & v->block.friends) != 0) return bits;
    }
    // A target record that may not be picked at this zoom ends the pick.
    if (sim.side_clear != nullptr) {
        if (const std::int32_t clear = sim.side_clear(c, zoom); clear != 0)
            return static_cast<std::uint64_t>(clear);
    }
    ai::Contact* taken = nullptr;
    // The current target is tried first, so picking it again keeps the same contact without
    // searching the list.
    if (v->block.target != nullptr && v->block.target->entity == c) {
        taken = v->block.target;
    } else {
        for (ai::Contact* k : v->block.contacts)
            if (k != nullptr && k->entity == c) {
                taken = k;
                break;
            }
    }
    // An entity that matches no contact leaves taken null, and set_target is then called with the
    // same arguments as in command 73.
    set_target(&v->block, taken, false);
    hud_command(hud, 73);
    return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(taken));
}

// Computes the world point to aim at for the chosen part. True means that part_aim holds that
// point; with no target or no choice it returns false and leaves part_aim alone.
bool VehicleRecord::aim_at_part() {
    if (block.target == nullptr || chosen_part == 0) return false;
    VehicleRecord* t = target_vehicle(this);
    MechPart* p = t != nullptr ? t->part(chosen_part) : nullptr;
    if (p == nullptr) {
        // The part cannot be found, so the choice is dropped and the aim falls back to the
        // entity's position. If that position is unavailable, part_aim keeps its last value.
        chosen_part = 0;
        if (auto* entry = mech_sim_callbacks().entity_position; entry != nullptr) {
            float at[3];
            if (entry(block.target->entity, at))
                for (int i = 0; i < 3; ++i) part_aim[i] = at[i];
        }
        return false;
    }
    // A side torso is a point beside the torso, in the torso's own space.
    const bool side = (chosen_part == 7 || chosen_part == 8) && t->torso != nullptr;
    float m[12];
    world_matrix_of(side ? t->torso->node : p->node, m);
    // Types 7 and 8 shift by three quarters of footprint[0] to either side. With a footprint of 2,
    // type 7 gives -1.5; for an unrotated torso at (10, 5, 3) the aim is (8.5, 5, 3). Other parts
    // get 0 and use their node's origin.
    const float x = side ? (chosen_part == 7 ? -0.75f : 0.75f) * t->torso->footprint[0] : 0.0f;
    // The first three floats of the matrix are the local x axis in world space, and the last three
    // are the position.
    for (int i = 0; i < 3; ++i) part_aim[i] = x * m[i] + m[9 + i];
    return true;
}

// Choosing the same part twice clears the choice. Without the kEquipmentTargeting item, or when
// the target's part is missing or destroyed, the choice also becomes 0.
void VehicleRecord::choose_part(std::int32_t part_type) {
    std::int32_t choice = 0;
    if (equipment_counts[kEquipmentTargeting] > 0) {
        const VehicleRecord* t = target_vehicle(this);
        const MechPart* p = t != nullptr ? t->part(part_type) : nullptr;
        if (p != nullptr && p->destroyed == 0) choice = part_type;
    }
    chosen_part = choice == chosen_part ? 0 : choice;
    // Refreshes the aim at once, so part_aim does not keep pointing at the previous part.
    aim_at_part();
}

// Recomputes the aim point from the target's present pose, and drops the choice when the part can
// no longer be found.
void VehicleRecord::refresh_player() {
    // The weapon display is the HUD's own: its frame picks through the
    // reticle and redraws the weapon lines once a frame already.
    (void)aim_at_part();
    // Differs from the old game: the last attacker stays; clearing it every frame would lose its kill credit.
}

// This and the two functions below just pass through to qin, which keeps the command groups and
// names.
void command_groups_clear() {
    qin::command_groups_clear();
}

std::int32_t command_group_add(std::int32_t text_id) {
    return qin::command_group_add(text_id);
}

std::vector<std::pair<std::string, std::int32_t>> command_names() {
    return qin::command_names();
}

}  // namespace korv3
