#pragma once
// The music output of a game run without sound (or one whose pointer is kept
// hands-off): it takes every call, plays nothing and never sends the end of a
// track. It only notes what it was told.

#include <cstdint>
#include <string>

#include "platform/music_output.h"

namespace platform {

class SilentMusicOutput final : public MusicOutput {
public:
    SilentMusicOutput() = default;
    ~SilentMusicOutput() override = default;
    SilentMusicOutput(const SilentMusicOutput&) = delete;
    SilentMusicOutput& operator=(const SilentMusicOutput&) = delete;

    // Always true.
    bool play(const std::string& path) override;
    void stop() override;
    void pause() override;
    void resume() override;
    // Keeps the mean of the two (low 16 bits each), rounded down.
    void set_volume(std::uint32_t left, std::uint32_t right) override;

    // The path of the last play, emptied by stop.
    const std::string& path() const { return path_; }
    bool paused() const { return paused_; }
    std::uint32_t volume() const { return volume_; }
    std::uint32_t plays() const { return plays_; }

private:
    std::string path_;
    bool paused_ = false;
    std::uint32_t volume_ = 0xFFFF;
    std::uint32_t plays_ = 0;
};

}  // namespace platform
