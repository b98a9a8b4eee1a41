#pragma once
// The basic controls hooks: what the basic vehicle controls ask of the engine
// and the AI's old path nets. The set has no other implementation: its own
// default object, whose bodies carry out the controls' body set-up and start,
// the Net105 lookups, the net's extra nodes, the game's random numbers and
// the spacing of two points, is the current implementation from program
// start; every other slot reports its old routine and answers 0. The
// operations are listed once, in basic_controls_hooks.def.
//
// Main thread only.

#include <cstdint>
#include <vector>

#include "draxel/qgame/hook_form.h"

namespace qrdr {
struct Node;
}

namespace korv3 {

class VehicleControls;

namespace ai {
class Net105;
class Net105Node;
}  // namespace ai

// One 16-byte entry of a controls record's entry table; slot 14 answers its
// third word.
struct ControlsEntry {
    std::uint32_t first = 0;
    std::uint32_t second = 0;
    float value = 0.0f;
    std::uint32_t fourth = 0;
};
static_assert(sizeof(ControlsEntry) == 16);
struct ControlsEntryTable {
    std::vector<ControlsEntry> entries;
};

// A controls record's two lists; slot 24 asks whether either holds anything.
struct ControlsLists {
    std::vector<void*> first;
    std::vector<void*> second;
};

// A controls record that keeps its Net105; slot 30 hangs extra nodes on it.
struct ControlsNet {
    ai::Net105* net = nullptr;
};

// Slot 31's record: the ground direction from point b to point a (unit on the
// ground plane, the height difference kept), the gap between them less the
// radius (at least half the radius), the side across the direction, that side
// turned by 45 and by -45 radians about the vertical, and the radius.
struct SpacingRecord {
    float direction[3] = {0.0f, 0.0f, 0.0f};
    float gap = 0.0f;
    float side[3] = {0.0f, 0.0f, 0.0f};
    float left[3] = {0.0f, 0.0f, 0.0f};
    float right[3] = {0.0f, 0.0f, 0.0f};
    float radius = 0.0f;
};
static_assert(sizeof(SpacingRecord) == 14 * sizeof(float));

class BasicControlsHooks : public qgame::Unported {
public:
    constexpr BasicControlsHooks() = default;

#define KV3_HOOK KV3_HOOK_DECLARE
#define KV3_HOOK_OWN KV3_HOOK_OWN_DECLARE
#include "korv3/ai/basic_controls_hooks.def"
#undef KV3_HOOK
#undef KV3_HOOK_OWN

protected:
    BasicControlsHooks(const BasicControlsHooks&) = default;
    BasicControlsHooks& operator=(const BasicControlsHooks&) = default;
};

// The set's one object, never null.
BasicControlsHooks* basic_controls_hooks();

}  // namespace korv3
