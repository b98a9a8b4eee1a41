/*
 * Plays nothing and only records the calls it gets: stop empties the path but leaves the paused
 * flag, volume and play count as they were.
 */
#include "platform/silent/silent_music_output.h"

#include <cstdint>
#include <string>

namespace platform {

bool SilentMusicOutput::play(const std::string& path) {
    path_ = path;
    ++plays_;
    return true;
}

void SilentMusicOutput::stop() {
    path_.clear();
}

void SilentMusicOutput::pause() {
    paused_ = true;
}

void SilentMusicOutput::resume() {
    paused_ = false;
}

void SilentMusicOutput::set_volume(std::uint32_t left, std::uint32_t right) {
    // Masking keeps the sum within 17 bits; 0xFFFF and 0 give 32767.
    volume_ = ((left & 0xFFFFu) + (right & 0xFFFFu)) / 2;
}

}  // namespace platform
