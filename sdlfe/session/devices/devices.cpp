#include "sdlfe/session/devices/devices.h"

#include <SDL3/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "draxel/qin/input_state.h"
#include "draxel/switches/switches.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/engine/base/rumble.h"
#include "korv3/forcefx/effect_file_update.h"
#include "korv3/forcefx/force_effects.h"
#include "platform/record/recording_render3d.h"
#include "platform/regfile/reg_file.h"
#include "platform/silent/silent_sound_output.h"
#include "sdlfe/desktop/pointer_hands_off.h"
#include "sdlfe/music/music_output.h"
#include "sdlfe/sound/sound_output.h"
#include "sdlfe/startup/args.h"
#include "sdlfe/window/window.h"

namespace sdlfe {

namespace session {

std::uint64_t StepClock::ticks_ms() {
    total += 1000.0 / 60.0;
    return static_cast<std::uint64_t>(total);
}

std::uint64_t ReadClock::ticks_ms() {
    return static_cast<std::uint64_t>(clock_->total);
}

}  // namespace session

namespace {

constexpr std::int32_t kMixingRate = 44100;

// The renderer's recorder, when KV3_R3D_RECORD asks for one.
std::unique_ptr<platform::RecordingRender3D> make_recorder(SdlWindow& window) {
    const char* spec = std::getenv("KV3_R3D_RECORD");
    if (spec == nullptr || !window.renderer) return nullptr;
    std::string path;
    std::int32_t first = 0;
    std::int32_t end = 0;
    if (!platform::parse_record_spec(spec, path, first, end)) return nullptr;
    std::printf("kv3: recording the renderer's calls to %s\n", path.c_str());
    return std::make_unique<platform::RecordingRender3D>(*window.renderer, path, first, end);
}

}  // namespace

SessionDevices::SessionDevices(const Args& args, SdlWindow& window, bool unattended, bool paced)
    // Force device: its joystick is the one the input has open.
    : force([this] { return input.sdl_joystick(); }, [] { return SDL_GetTicks(); }),
      qin_host(&input, kGameWidth, kGameHeight),
      // Platform clock. The game's random seed was fixed by the start-up already.
      clock(args.frame_ms > 0 ? static_cast<std::uint32_t>(args.frame_ms) : 0u, paced),
      read_clock(&step_clock),
      // Nobody answers a system box in an unattended run: it is logged instead.
      alert(window.window, unattended),
      recorder(make_recorder(window)),
      render(recorder ? static_cast<platform::Render3D*>(recorder.get()) : window.renderer.get()),
      screen(render) {
    input.joystick = args.joystick;
    input.joystick_axes = args.joystick_axes;
    // The player's rumble switch: the force device reads it, and applies a change at once.
    force.rumble_option = [] { return korv3::rumble; };
    // The 1.0 version of the game's effect file is updated in memory as it loads.
    force.fix_effect_file = [](std::vector<std::uint8_t>& bytes) { korv3::ffe_upgrade_file(bytes); };
    korv3::rumble_listener() = [this] { force.update_rumble(); };
    input.window = window.window;
    input.window_frame = &window.frame;
    input.raw_mouse_on = [] { return korv3::raw_mouse_switch(); };
    qin::set_current_host(&qin_host);
    // The input module starts on these devices when the engine starts it.
    qin::set_input_device(&input);
    // Sound: silent with --nosound, a movie viewed without sound reading the movie's clock.
    if (args.nosound) {
        sound = std::make_unique<platform::SilentSoundOutput>(
            !args.movie.empty() ? static_cast<platform::Clock*>(&read_clock) : &clock);
    } else {
        sound = std::make_unique<SdlSoundOutput>(kMixingRate);
    }
    music = make_music_output(args.nosound, pointer_hands_off());
    settings = std::make_unique<platform::RegFile>(args.write_dir.empty() ? std::string()
                                                                          : args.write_dir + "/settings.reg");
}

SessionDevices::~SessionDevices() {
    korv3::rumble_listener() = nullptr;
}

void use_force_effects(korv3::GameEngine& engine) {
    engine.make_force_effects = &korv3::make_force_effects;
}

}  // namespace sdlfe
