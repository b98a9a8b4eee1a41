#pragma once
// One press of a player command for a mech: weapons, targets, views, the HUD,
// squad orders, crouching, shut-down and the other one-shot commands. The held
// commands are the control source's. Every outside step goes through the
// mech simulation callbacks; an empty entry runs the built-in step or reports
// the old routine's name. Main thread only.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace korv3 {

struct VehicleRecord;
struct EntityHeader;
struct EntityRecord;
namespace ai {
struct Contact;
}

// The target code's steps the handler uses (the target module sits above
// this one); the wiring fills them with korv3::set_target, select_next,
// select_previous, select_first, set_range and entity_record. Empty: nothing.
struct MechTargetSteps {
    bool (*set_target)(EntityHeader* entity, ai::Contact* candidate, bool plain) = nullptr;
    void (*select_next)(EntityHeader* entity, std::int32_t relation) = nullptr;
    void (*select_previous)(EntityHeader* entity, std::int32_t relation) = nullptr;
    void (*select_first)(EntityHeader* entity, std::int32_t relation) = nullptr;
    void (*set_range)(EntityHeader* entity, std::uint32_t handle, float range) = nullptr;
    EntityRecord* (*entity_record)(std::uint32_t handle) = nullptr;
};
MechTargetSteps& mech_target_steps();

// Carries out the command code for the record.
void mech_command(VehicleRecord* vehicle, std::int32_t code);

// A press of a bound player command: the player's control source first, then
// the mech-build hooks' command for the player's mech (nothing more without
// one), which carries it out for the player's vehicle.
void player_command_press(std::int32_t code);

// The target under the reticle for the record's HUD (zoom: a friend is not
// taken); the picked value, a friend's team bits, a target record, or 0.
std::uint64_t mech_target_pick(VehicleRecord* vehicle, void* hud, std::int32_t zoom);

// The controls screen's command groups (the command map's): the list
// emptied; a group appended with the game text of the id as its title,
// answering its index.
void command_groups_clear();
std::int32_t command_group_add(std::int32_t text_id);
// The command map's names with their codes (a name that is no command: 0).
std::vector<std::pair<std::string, std::int32_t>> command_names();

}  // namespace korv3
