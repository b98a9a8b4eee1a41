#pragma once

// The platform record the shell's tests make their engine with: a clock that
// stands still, 512 MiB and a 640 × 480 window; and an engine that stays quiet.

#include "korv3/engine/base/game_engine.h"
#include "platform/clock.h"

namespace korv3::app_test {

class FakeClock : public platform::Clock {
public:
    std::uint64_t ticks_ms() override { return 0; }
    void delay(std::uint32_t) override {}
    std::uint64_t ticks_ns() override { return 0; }
};

inline korv3::Platform record_with(FakeClock& clock, platform::Alert* alert = nullptr) {
    korv3::Platform record;
    record.clock = &clock;
    record.alert = alert;
    record.memory_mib = 512;
    record.window_width = 640;
    record.window_height = 480;
    return record;
}

// An engine that answers every unported call with 0 and says nothing.
class QuietEngine : public korv3::GameEngine {
public:
    explicit QuietEngine(const korv3::Platform& record) : GameEngine(record, "kv3") {}
    std::int64_t unported(const char*, qgame::UnportedArgs) override { return 0; }
};

}  // namespace korv3::app_test
