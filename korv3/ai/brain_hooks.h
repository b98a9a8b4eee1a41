#pragma once
// The brain hooks: everything the AI brain of an AI vehicle or lancemate asks
// of the game, by 32-bit entity handles (0 names nothing): entity position,
// health, heat, nodes and sight, weapons and aiming, field bases, lance
// orders and messages, sounds, and a few old globals. Each operation stands
// for one call of the old AI code into the old game; its default body reports
// that call's label through slot 1 and answers 0. A group of operations carry
// the AI's own bodies (nets, behaviours, contacts, radio, fire plan), which an
// implementation keeps. The operations and their labels are listed once, in
// brain_hooks.def.

#include <cstdint>
#include <vector>

#include "draxel/qgame/hook_form.h"
#include "korv3/ai_records/ai_target.h"

namespace qnet {
class Object;
}
namespace qsnd {
struct Playable;
}

namespace korv3::ai {

class Behaviour;
class Brain;
class BuiltinNet;
class CompiledNet;
class FormationNet;
class RadioSet;
class Region;
class VehicleNet;

// What `describe` fills: the vehicle's facts (behaviour.h).
struct VehicleFacts;
using EntityDescription = VehicleFacts;

class BrainHooks : public qgame::Unported {
public:
    constexpr BrainHooks() = default;

#define KV3_HOOK KV3_HOOK_DECLARE
#define KV3_HOOK_OWN KV3_HOOK_OWN_DECLARE
#include "korv3/ai/brain_hooks.def"
#undef KV3_HOOK
#undef KV3_HOOK_OWN
};

// Makes `hooks` the AI's current brain hooks; null puts back the default
// instance (an instance of BrainHooks itself).
void set_brain_hooks(BrainHooks* hooks);

// The AI's current brain hooks; never null.
BrainHooks* brain_hooks();

// The entity's vehicle net (the net its followers drive by), made on first
// use with the handle as its number and announced through `announce`; null
// for a null record.
VehicleNet* vehicle_net(AiTarget* record, EntityHandle h, BrainHooks* announce);

// The byte that `brain_flag` answers: the switch that lets the brains run.
// The engine sets it when the core game state starts the AI and the mission
// hooks clear it.
std::uint8_t& brain_flag();

// Called by `play_voice` before a voice message plays, when installed: the
// engine's radio callback (brain, message index).
using VoiceHook = void (*)(Brain* brain, std::int32_t index);
VoiceHook& voice_hook();

// The region's inside test for a point (region data); a stand-in answers
// false until regions are built.
bool region_contains(Region* region, const float* point);

}  // namespace korv3::ai

namespace korv3 {

// Whether entity a sees entity b (at the point when given, else at b's target
// node): the target code's sight test.
bool line_of_sight_between(ai::EntityHandle a, ai::EntityHandle b, const float* point);

}  // namespace korv3
