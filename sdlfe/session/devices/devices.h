#pragma once
// The devices of one session: the input and the input module's host over it,
// the force device on the input's joystick, the platform clock and the movie's
// step clocks, the system boxes, the renderer's recorder when asked for, the
// 2D screen, the sound and the music, and the settings file. The session makes
// them once its window stands and hands them to the engine facade in its
// platform record; they outlive the facade.

#include <cstdint>
#include <memory>

#include "platform/clock.h"
#include "platform/music_output.h"
#include "platform/settings.h"
#include "platform/sound_output.h"
#include "sdlfe/desktop/alert.h"
#include "sdlfe/desktop/clock.h"
#include "sdlfe/force/force_device.h"
#include "sdlfe/input/input.h"
#include "sdlfe/input/qin_host.h"
#include "sdlfe/screen2d/screen2d.h"

namespace korv3 {
class GameEngine;
}

namespace platform {
class RecordingRender3D;
class Render3D;
}  // namespace platform

namespace sdlfe {

struct Args;
class SdlWindow;

namespace session {

// The movie clock: every reading advances it by one sixtieth of a second, so
// that a movie viewed without sound advances at a fixed rate whatever the
// real time.
class StepClock final : public platform::Clock {
public:
    std::uint64_t ticks_ms() override;
    void delay(std::uint32_t /*ms*/) override {}
    std::uint64_t ticks_ns() override { return 0; }
    double total = 0.0;  // milliseconds
};

// The step clock's time read without advancing it: the silent sound output
// sees the movie's time without moving it on.
class ReadClock final : public platform::Clock {
public:
    explicit ReadClock(const StepClock* clock) : clock_(clock) {}
    std::uint64_t ticks_ms() override;
    void delay(std::uint32_t /*ms*/) override {}
    std::uint64_t ticks_ns() override { return 0; }

private:
    const StepClock* clock_;
};

}  // namespace session

// The game's screen, which the input host scales the pointer to.
inline constexpr std::int32_t kGameWidth = 640;
inline constexpr std::int32_t kGameHeight = 480;

class SessionDevices {
public:
    // `unattended`: nobody answers a system box (it is logged instead);
    // `paced`: a fixed frame length is also kept in real time. `window` must
    // outlive the devices. The input host and the input become the input
    // module's; the session's end takes them back.
    SessionDevices(const Args& args, SdlWindow& window, bool unattended, bool paced);
    // The rumble listener, which captures the force device, is emptied first.
    ~SessionDevices();
    SessionDevices(const SessionDevices&) = delete;
    SessionDevices& operator=(const SessionDevices&) = delete;

    SdlInput input;
    SdlForceDevice force;
    SdlQinHost qin_host;
    SdlClock clock;
    session::StepClock step_clock;
    session::ReadClock read_clock;
    SdlAlert alert;
    // The renderer's recorder (KV3_R3D_RECORD) or none; `render` is the
    // recorder over the window's renderer, else the renderer itself.
    std::unique_ptr<platform::RecordingRender3D> recorder;
    platform::Render3D* render = nullptr;
    SdlScreen2D screen;
    std::unique_ptr<platform::SoundOutput> sound;
    std::unique_ptr<platform::MusicOutput> music;
    // The settings file in the write folder; none without a write folder.
    std::unique_ptr<platform::Settings> settings;
};

// The game's force effects, which the facade makes on the force device.
void use_force_effects(korv3::GameEngine& engine);

}  // namespace sdlfe
