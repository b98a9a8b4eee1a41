#pragma once
// The squad command state: the open squad menu and its chosen lancemate (the
// mech's controls) and the command target marker standing where the player
// points a lance order (the AI's targets). One record for both, as the game
// had: two records under one name would be two definitions of pocket_state().

#include <cstdint>

namespace korv3 {

struct EntityRecord;
class PocketControls;

struct PocketState {
    // The open menu's control source (null when closed) and the menu's
    // current target handle (kept when the menu closes).
    PocketControls* open = nullptr;
    std::uint32_t chosen = 0;
    std::int32_t cleared = 0;
    // The command target marker's handle and record.
    std::uint32_t command_marker = 0;
    EntityRecord* marker = nullptr;
};

inline PocketState& pocket_state() {
    static PocketState state;
    return state;
}

}  // namespace korv3
