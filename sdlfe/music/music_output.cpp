/*
 * Plays one track at a time by letting SDL pull the sound: play resolves the path, opens a decoder
 * and gives SDL a callback. From then on feed runs on SDL's audio thread and moves from decoding,
 * through draining what is queued, to finished. The atomics decoded_ and finished_ make that
 * progress readable from other threads, while the decoder itself is used by the callback until
 * stop has destroyed the stream.
 */
#include "sdlfe/music/music_output.h"

#include <SDL3/SDL.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "draxel/qpaths/mounts.h"
#include "platform/silent/silent_music_output.h"
#include "sdlfe/window/pump.h"

namespace sdlfe {
namespace {

// The four kinds of music file the CD replacement looks for.
bool playable_extension(const std::string& path) {
    // Only what follows the last dot counts, with ASCII capitals lowered: "TRACK05.OGG" passes,
    // "track02" and "track03." do not.
    const std::string::size_type dot = path.rfind('.');
    if (dot == std::string::npos || dot + 1 >= path.size()) return false;
    std::string ext = path.substr(dot + 1);
    for (char& c : ext) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return ext == "flac" || ext == "ogg" || ext == "wav" || ext == "mp3";
}

SDL_AudioFormat sdl_format(DecodedFormat::Sample sample) {
    return sample == DecodedFormat::Sample::s16 ? SDL_AUDIO_S16 : SDL_AUDIO_F32;
}

}  // namespace

SdlMusicOutput::~SdlMusicOutput() {
    stop();
}

bool SdlMusicOutput::play(const std::string& path) {
    // The old callback must be gone before the decoder and flags below are replaced. This also
    // means that a refused play still ends the previous track.
    stop();
    const std::string file = korv3::find_game_file(path);
    if (file.empty() || !playable_extension(file)) {
        std::fprintf(stderr, "kv3: music: cannot play %s\n", path.c_str());
        return false;
    }
    std::string error;
    std::unique_ptr<MusicDecoder> sample = MusicDecoder::open(file, MusicDecoder::kBufferSize, error);
    if (!sample) {
        std::fprintf(stderr, "kv3: music: %s: %s\n", file.c_str(), error.c_str());
        return false;
    }
    // Decoder and flags are set before the stream exists, because the callback reads them from
    // another thread.
    sample_ = std::move(sample);
    finished_ = false;
    decoded_ = false;

    const DecodedFormat& format = sample_->format();
    SDL_AudioSpec spec{};
    spec.format = sdl_format(format.sample);
    spec.channels = format.channels;
    spec.freq = format.rate;
    stream_ = SDL_OpenAudioDeviceStream(SDL_AUDIO_DEVICE_DEFAULT_PLAYBACK, &spec, &audio_callback, this);
    if (stream_ == nullptr) {
        std::fprintf(stderr, "kv3: music: no audio device: %s\n", SDL_GetError());
        stop();
        return false;
    }
    // SDL opens the device paused, so the gain is in place before the first sound and the resume
    // is what starts the track.
    SDL_SetAudioStreamGain(stream_, gain_);
    SDL_ResumeAudioStreamDevice(stream_);
    return true;
}

// Leaves finished_ and decoded_ as they were; play resets them.
void SdlMusicOutput::stop() {
    // The stream goes first: destroying it waits for a running callback,
    // which may still be reading the decoder.
    if (stream_ != nullptr) {
        SDL_DestroyAudioStream(stream_);
        stream_ = nullptr;
    }
    sample_.reset();
    paused_ = false;
}

void SdlMusicOutput::pause() {
    if (stream_ != nullptr) SDL_PauseAudioStreamDevice(stream_);
    paused_ = true;
}

void SdlMusicOutput::resume() {
    if (stream_ != nullptr) SDL_ResumeAudioStreamDevice(stream_);
    paused_ = false;
}

void SdlMusicOutput::set_volume(std::uint32_t left, std::uint32_t right) {
    // Masking caps the sum at 131070, so the gain stays within 0 to 1. For 0x18000 and 0x8000 each
    // side counts as 32768, giving 65536 / 131070, just over 0.5.
    const std::uint32_t sum = (left & 0xFFFFu) + (right & 0xFFFFu);
    gain_ = static_cast<float>(sum) / 131070.0f;
    if (stream_ != nullptr) SDL_SetAudioStreamGain(stream_, gain_);
}

void SdlMusicOutput::audio_callback(void* userdata, SDL_AudioStream* stream, int additional_amount,
                                    int /*total_amount*/) {
    static_cast<SdlMusicOutput*>(userdata)->feed(stream, additional_amount);
}

void SdlMusicOutput::feed(SDL_AudioStream* stream, int wanted) {
    // SDL keeps calling after the end; this keeps the event to one per track.
    if (finished_) return;
    if (!decoded_) {
        bool ended = false;
        // Whole chunks are put, so the stream may get more than it asked for: 70000 wanted bytes
        // take two chunks of 65536 and leave wanted at -61072.
        while (wanted > 0) {
            const std::size_t got = sample_->decode();
            if (got == 0) {
                ended = true;
                break;
            }
            SDL_PutAudioStreamData(stream, sample_->buffer(), static_cast<int>(got));
            // A decoding error ends the track as if the file had ended there.
            if (sample_->at_end() || sample_->failed()) {
                ended = true;
                break;
            }
            wanted -= static_cast<int>(got);
        }
        if (!ended) return;
        decoded_ = true;
        // What is still buffered for conversion plays out in full.
        SDL_FlushAudioStream(stream);
    }
    // While data is queued, later calls skip the decoding and come back to this check.
    if (SDL_GetAudioStreamQueued(stream) > 0) return;
    finished_ = true;
    SDL_Event event;
    SDL_zero(event);
    event.type = music_end_event();
    SDL_PushEvent(&event);
}

std::unique_ptr<platform::MusicOutput> make_music_output(bool no_sound, bool pointer_hands_off) {
    if (no_sound || pointer_hands_off) return std::make_unique<platform::SilentMusicOutput>();
    return std::make_unique<SdlMusicOutput>();
}

}  // namespace sdlfe
