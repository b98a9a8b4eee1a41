#pragma once
// The effect animation tests' common ground: a fresh scene with a world, a
// fresh animation table, a frame step the test sets, fake event operations
// that record what they were given, and loading a written file.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "draxel/qclass/node.h"
#include "draxel/qclass/tests/scene_fixture.h"
#include "draxel/qeffect/anim.h"
#include "draxel/qeffect/anim_events.h"
#include "draxel/qeffect/anim_save.h"
#include "draxel/qeffect/tests/anim_writer.h"

namespace anim_test {

// Fake kinds, as the mech module's operations would be installed:
// kind 5 (a timed event: duration at 108), kind 22 (CallSequence by the
// cached index at 44), kind 35 (Callback: the owner callback with the id).
inline constexpr std::uint8_t kTimed = 5;

// One call of a fake timed operation: the entry, the event's offset, the
// seconds of change it applied and the result.
struct TimedCall {
    const qeff::AnimEntry* entry;
    const qeff::AnimSequence* sequence;
    std::int32_t offset;
    float applied;
    int result;
    int frame;
};

// What the fakes saw, and the frame the pass is in.
std::vector<TimedCall>& timed_calls();
int& frame_number();
// Ids the owner callbacks received (0 for a stop).
std::vector<std::int32_t>& owner_ids();
void record_owner(qeff::AnimEntry* entry, void* user, std::int32_t id);

class Anim : public scene_test::Scene {
protected:
    Anim() : scene_test::Scene(true) {}
    void SetUp() override;
    void TearDown() override;

    // Writes and loads a file (the table is enabled and given the file); the
    // load's result.
    int load(const File& file);
    int load_bytes(const Bytes& bytes);
    // Runs the scene's action pass `n` times with the frame step.
    void frames(int n, float step);

    // An object3d named so under the world.
    qcls::Node* object(const char* name, qcls::Node* parent = nullptr);

    qcls::Node* world_ = nullptr;
};

// A timed event of kind 5 with `duration`.
Bytes timed_event(float duration, std::uint8_t start_mode = 3, float start = 0.0f);
// A CallSequence of the sequence at `index`.
Bytes call_sequence(std::int32_t index);

}  // namespace anim_test
