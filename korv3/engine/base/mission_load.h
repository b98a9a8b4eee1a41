#pragma once
// The mission-load request the Load state arms, and what the request asks of
// the current game beyond its kind's own fields.

#include <cstdint>

#include "korv3/engine/base/handles.h"

namespace korv3 {

class MultiplayerGame;

// The game's mission selection: its kind, the handle of its selected
// configuration (0 without one) and its value.
struct LoadSelection {
    std::int32_t kind = 9;
    ObjectHandle config = 0;
    std::int32_t value = 0;
    bool operator==(const LoadSelection&) const = default;
};

// Fields in the old record's order.
struct LoadRequest {
    std::int32_t world = -1;
    // -1 without a game.
    std::int32_t mission_id = -1;
    std::int32_t mission_number = 0;
    // 9 until the game's selection is taken in.
    std::int32_t selection_kind = 9;
    std::int32_t zero_words[4] = {0, 0, 0, 0};
    std::uint8_t zero_bytes[2] = {0, 0};
    ObjectHandle selection_config = 0;
    std::int32_t selection_value = 0;
    std::int32_t variant = 0;
    std::int32_t one = 1;
    std::int64_t zero = 0;
    // The multiplayer game for a multiplayer load; null for the other kinds.
    MultiplayerGame* multiplayer = nullptr;
};

}  // namespace korv3
