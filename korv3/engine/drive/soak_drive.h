#pragma once
// The engine's drive/ folder: what only the unattended drivers reach. It includes
// entities/ and the folders below it.
//
// The network soak test's automatic driver: a small steering bot whose
// presses the test drive ORs with the player's real command state. It turns
// away when the player's vehicle has stood still, heads for the nearest
// remote entity farther than 120 units and fires at it when it is ahead and
// close enough, and otherwise wanders.
//
// Main thread only.

#include <cstdint>
#include <string>
#include <vector>

namespace korv3 {

// What the decision sees of the game: the player's vehicle position and
// facing vector on the ground plane (zeros without a player vehicle), and the
// remote entities.
struct SoakRemote {
    float x = 0.0f;
    float z = 0.0f;
    bool leaving = false;
};
struct SoakView {
    float x = 0.0f;
    float z = 0.0f;
    float fx = 0.0f;
    float fz = 0.0f;
    std::vector<SoakRemote> remotes;
};

// The drive's memory between calls: the last progress check's time (the
// later of when it ran and the end of the turning period it started), when it
// ran, its position, and the end of the current turning period (-1: none yet).
struct SoakMemory {
    double last_check = -1.0;
    double checked_at = -1.0;
    double turn_end = -1.0;
    float checked_x = 0.0f;
    float checked_z = 0.0f;
    // The direction from the remote entity to the player that the placing
    // keeps once it is set (0, 0 until then).
    float approach[2] = {0.0f, 0.0f};
    // The remote entity the placing keeps to while it lives (null until the
    // first placing, and again once it died or went).
    const void* ahead = nullptr;
};

// Whether the command is pressed at `seconds` into the run with the seed:
// command 24 always, 2 (turn), 3 (the other turn) and 61 (fire) by the
// drive's rules, every other command never.
bool soak_decide(std::int32_t command, double seconds, std::uint32_t seed, const SoakView& view,
                 SoakMemory& memory);

// soak_decide over the running game's view (the player's vehicle and the
// multiplayer registry's remote entities) and the drive's own memory.
bool soak_command(std::int32_t command, double seconds, std::uint32_t seed);

// Places the player's live mech `distance` from the nearest remote entity
// that is not leaving, at its height, on the side the player first came from,
// turned to face it, its weapons aimed at the entity's torso (its root
// without one). False without a live player mech or a remote entity.
bool soak_place_near(float distance);

// The staged kill of the soak: for a live player mech, its target becomes the
// nearest remote entity that is not leaving within 300 units (none when there
// is none), which is credited with the kill (the player itself without one),
// and its head (its first part of type 6) takes a fatal hit. True
// when the hit was made; false without a live player mech or a head.
bool soak_staged_kill();

// The soak's state line: the local player's mech ("me ...": its network id,
// place, liveness, heat, team mask, motion state, facing and health, then its
// gait, arms and torso twist when there is a player vehicle), then each remote
// entity ("; sees ...": id, place, liveness, health, gait, arms, the
// milliseconds since it was last heard, torso twist).
std::string soak_status_line();

// The drive's memory as at program start.
void soak_reset();

}  // namespace korv3
