#pragma once
// The names a start target is asked for with: a mission of the old game
// (c1m2, a world and a mission number), an Instant Action start (ia3w2,
// c2ia5), a network mission (c1mp1), or a world folder whose own name ends in
// m and digits. Reading them touches nothing but the question whether an
// archive exists, which the caller answers.

#include <cstdint>
#include <functional>
#include <string>

namespace sdlfe {

// Whether a game archive ("qbd\c1\draxel.qbd") is in one of the game's folders.
using ArchiveExists = std::function<bool(const std::string& path)>;

struct WorldName {
    std::string world;
    std::string variant;
    std::int32_t mission = 1;
    bool operator==(const WorldName&) const = default;
};

// A name made of a world, the letter m and digits splits into the world, the
// variant (the m and its digits, only when `variant` is empty) and the
// number, unless the whole name is itself a world folder (its draxel.qbd
// exists); any other name is a world of its own with mission 1.
WorldName parse_world_name(const std::string& name, const std::string& variant, const ArchiveExists& exists);

// The kinds of a mission start, as the game kinds number them.
inline constexpr std::int32_t kCampaignKind = 1;
inline constexpr std::int32_t kInstantActionKind = 2;
inline constexpr std::int32_t kMultiplayerKind = 3;

// A --mission name read.
struct MissionName {
    std::int32_t kind = kCampaignKind;
    std::string world;
    std::string variant;
    std::int32_t mission = 1;
    std::int32_t waves = 1;     // the W of an Instant Action start
    std::int32_t campaign = 1;  // the campaign the world belongs to
    std::string archive;        // the mission's reader archive
    // Empty when the name can be started; else the line that refuses it.
    std::string refusal;
    bool operator==(const MissionName&) const = default;
};

// The campaign of a world: 2, 3 and 4 for c2, c3 and c4 or c4b, else 1.
std::int32_t campaign_of_world(const std::string& world);
// Whether the world is one of the old game's nine built-in worlds.
bool built_in_world(const std::string& world);
// The mission's reader archive: qbd\WORLD\readermN.qbd, readermpN for a network game.
std::string mission_archive(const std::string& world, std::int32_t mission, bool multiplayer);

// Reads a --mission name; `net_up` tells whether a network session is up.
MissionName read_mission_name(const std::string& name, const std::string& variant, bool net_up,
                              const ArchiveExists& exists);

}  // namespace sdlfe
