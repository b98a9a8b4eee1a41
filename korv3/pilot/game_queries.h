#pragma once
// What the briefing and the shell ask about the pilot's current game: its
// kind, the campaign's position, stores and field bases, and the units whose
// mechs are fitted once a mission has loaded. Each answer looks at the
// pilot's current game; "no game" answers are -1, false, 0 or null.

#include <cstdint>

#include "korv3/mechconfig/store.h"
#include "korv3/pilot/game.h"

namespace korv3 {

class PilotFile;

struct GameQueries {
    // The pilot whose current game is asked about (null: no game).
    PilotFile* pilot = nullptr;

    Game* game() const;
    // 0 lab, 1 campaign, 2 Instant Action, 3 multiplayer, 4 training; -1 none.
    std::int32_t current_game_kind() const;
    // The campaign's operation and mission; false (outputs untouched) outside one.
    bool campaign_position(std::int32_t* operation, std::int32_t* mission) const;
    bool campaign_salvage_has_items() const;
    // The multiplayer game's mission number; 0 outside one.
    std::int32_t multiplayer_mission() const;
    // Campaign: the player's slot and the lance slots in use; Instant Action:
    // its units plus the player's slot; multiplayer: 1.
    std::int32_t unit_count() const;
    // 0 the player's slot, then the lance (campaign) or the units (Instant
    // Action, 1 to 10); null past them.
    MechSlot* unit_at(std::int32_t index) const;
    Store* game_store() const;
    Store* campaign_salvage_store() const;
    std::int32_t campaign_field_bases() const;
    // The mission's set-aside items go back and the field bases are restored.
    void campaign_commit() const;
    // The lance as fitted now is what a commit gives back.
    void campaign_record_lance() const;
};

}  // namespace korv3
