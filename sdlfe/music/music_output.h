#pragma once
// The music that replaces the old CD audio tracks, played from the user's
// music files: one decoder and one SDL audio stream per track. When a track
// has played out, the music-end event goes into SDL's event queue for the
// main thread's pump.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/music_output.h"
#include "sdlfe/music/music_decoder.h"

struct SDL_AudioStream;

namespace sdlfe {

class SdlMusicOutput : public platform::MusicOutput {
public:
    SdlMusicOutput() = default;
    SdlMusicOutput(const SdlMusicOutput&) = delete;
    SdlMusicOutput& operator=(const SdlMusicOutput&) = delete;
    // Stops as stop() does.
    ~SdlMusicOutput() override;

    // A game path of an ogg, flac, wav or mp3 file; the track starts at once.
    // False, with a line on standard error, when it cannot play.
    bool play(const std::string& path) override;
    // Destroys the stream and the decoder; a later play starts from scratch.
    void stop() override;
    void pause() override;
    void resume() override;
    // gain = (left + right) / 131070 of the low 16 bits of each; kept for
    // later tracks.
    void set_volume(std::uint32_t left, std::uint32_t right) override;

    // The stream's call for more data, on SDL's audio thread: decodes chunks
    // while data is wanted, flushes the stream when the decoding has ended and
    // pushes the music-end event once the stream has drained.
    static void audio_callback(void* userdata, SDL_AudioStream* stream, int additional_amount,
                               int total_amount);

    bool paused() const { return paused_; }
    float gain() const { return gain_; }
    // The current track has played out and its end event was sent.
    bool finished() const { return finished_.load(); }
    // The current track's decoding has reached its end or an error.
    bool decoded() const { return decoded_.load(); }
    // The current track's stream, or null.
    SDL_AudioStream* audio_stream() const { return stream_; }

private:
    void feed(SDL_AudioStream* stream, int wanted);

    SDL_AudioStream* stream_ = nullptr;
    std::unique_ptr<MusicDecoder> sample_;
    std::atomic<bool> finished_{false};
    std::atomic<bool> decoded_{false};
    bool paused_ = false;
    float gain_ = 1.0f;
};

// The music output of one game session: the silent one when there is no sound
// or the pointer is hands-off (an unattended run), else the SDL one.
std::unique_ptr<platform::MusicOutput> make_music_output(bool no_sound, bool pointer_hands_off);

}  // namespace sdlfe
