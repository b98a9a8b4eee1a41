// The launcher's two menu sounds: loaded once a run from the launcher's art
// folder, each on a stream of its own.

#include <SDL3/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/os/utf8_path.h"
#include "sdlfe/launcher_jobs/jobs.h"

namespace sdlfe {

namespace {

// One sound: its data and an opened stream, or nothing.
bool load_one(const std::string& file, float gain, SDL_AudioStream*& stream, std::uint8_t*& data,
              std::uint32_t& length) {
    SDL_AudioSpec spec{};
    Uint8* buffer = nullptr;
    Uint32 bytes = 0;
    if (!SDL_LoadWAV(file.c_str(), &spec, &buffer, &bytes)) return false;
    SDL_AudioStream* opened =
        SDL_OpenAudioDeviceStream(SDL_AUDIO_DEVICE_DEFAULT_PLAYBACK, &spec, nullptr, nullptr);
    if (!opened) {
        SDL_free(buffer);
        return false;
    }
    SDL_SetAudioStreamGain(opened, gain);
    stream = opened;
    data = buffer;
    length = bytes;
    return true;
}

}  // namespace

void load_menu_sounds(Launcher& l, const std::string& art) {
    if (l.sounds_tried) return;
    l.sounds_tried = true;
    if (!SDL_InitSubSystem(SDL_INIT_AUDIO)) return;
    if (art.empty()) return;
    const bool mute = std::getenv("KV3_LAUNCHER_MUTE") != nullptr;
    const std::filesystem::path folder(platform::u8path(art));
    int loaded = 0;
    LauncherSounds& s = l.sounds;
    if (load_one(platform::u8text(folder / "hover.wav"), mute ? 0.0f : 0.7f, s.hover, s.hover_data,
                 s.hover_length))
        ++loaded;
    if (load_one(platform::u8text(folder / "click.wav"), mute ? 0.0f : 1.0f, s.click, s.click_data,
                 s.click_length))
        ++loaded;
    if (loaded > 0) std::printf("kv3: launcher: the menu's sounds from %s (%d of 2)\n", art.c_str(), loaded);
}

}  // namespace sdlfe
