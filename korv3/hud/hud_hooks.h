#pragma once
// The HUD's way into the game: every call the cockpit HUD, its panels and the
// message panel make into the game's objects and services is one operation of
// korv3::HudHooks, in the order the old HUD made them (hud_hooks.def). Each
// default body reports the old routine it stands for through slot 1 and
// answers the neutral value (0, false, null, empty text, zeroed outs); the
// default object's own report answers 0 without a word, so while nothing is
// installed every operation answers silently. The game's implementation
// (program_hud_hooks.h) overrides what the system carries out.
//
// The HUD asks hud_hooks() at each use and never keeps the object.
//
// Main thread only.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "draxel/qgame/hook_form.h"

namespace qimg {
struct Image;
}

namespace qrdr {
struct Node;
}

namespace korv3 {

// The bytes of a segment test's results: the hit count, the byte after it,
// then hit records of 48 bytes from byte 8.
inline constexpr std::size_t kHitRecordBytes = 48;
inline constexpr std::size_t kHitRecordsAt = 8;
// The HUD's own buffers hold at most 32 records.
inline constexpr std::int32_t kHudHitRecords = 32;
inline constexpr std::size_t kHudHitBufferBytes = kHitRecordsAt + kHitRecordBytes * kHudHitRecords;
// The scene's shared results buffer holds as many records as the count byte can name.
inline constexpr std::size_t kSceneHitBufferBytes = kHitRecordsAt + kHitRecordBytes * 255;

struct VehicleRecord;
struct WeaponGroups;
struct WeaponGroup;
struct Weapon;
class MissionMap;
class Hud;
class HudView;
class HudReticle;
class HudTarget;

namespace ai {
struct Contact;
struct EntityRecord;
}  // namespace ai

// A rectangle of four 32-bit ints: left, top, right, bottom.
struct HudRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
};

// The `target` member of a vehicle's target block: the target's contact, null
// without a target. Operations take a pointer to it (a "holder").
using TargetHolder = ai::Contact*;

// What mission_info answers.
struct MissionInfo {
    const void* objectives = nullptr;  // the mission's objectives record
    std::uint8_t failed = 0;           // the mission state's failure flag
    std::int32_t engine_mode = 0;      // the engine's game kind
    std::int32_t value_a = 0;          // the game's first counter (the team 1..4 in a network game)
    std::int32_t value_b = 0;          // the game's second counter
    const void* net_game = nullptr;    // network games only
    std::uint32_t final_word = 0;      // always 0
};

// Node handles: 0x7E000001 plus an index into the implementation's node table;
// kActiveCamera stands for the active camera. Region list handles: 0x7D000001
// plus an index. Nav display handles: 0x4E000000 plus 16 per display made.
inline constexpr std::uint32_t kNodeHandleBase = 0x7E000001u;
inline constexpr std::uint32_t kActiveCamera = 0x7DFFFFFFu;
inline constexpr std::uint32_t kRegionHandleBase = 0x7D000001u;
inline constexpr std::uint32_t kNavHandleBase = 0x4E000000u;

class HudHooks : public qgame::Unported {
public:
    constexpr HudHooks() = default;

#define KV3_HOOK KV3_HOOK_DECLARE
#define KV3_HOOK_OWN KV3_HOOK_OWN_DECLARE
#include "korv3/hud/hud_hooks.def"
#undef KV3_HOOK
#undef KV3_HOOK_OWN

protected:
    HudHooks(const HudHooks&) = default;
    HudHooks& operator=(const HudHooks&) = default;
};

// The current implementation: the installed one, else the default object.
HudHooks& hud_hooks();
// Makes `hooks` current (not owned); null puts the default object back.
void set_hud_hooks(HudHooks* hooks);

}  // namespace korv3
