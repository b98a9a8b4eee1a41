#pragma once
// Where the music that replaces the old CD audio tracks is played.

#include <cstdint>
#include <string>

namespace platform {

class MusicOutput {
public:
    // Operation 0.
    virtual ~MusicOutput() = default;
    // 1: starts the music file at a game path; false when it cannot play.
    virtual bool play(const std::string& path) = 0;
    // 2.
    virtual void stop() = 0;
    // 3.
    virtual void pause() = 0;
    // 4.
    virtual void resume() = 0;
    // 5: each the low 16 bits, 0..65535.
    virtual void set_volume(std::uint32_t left, std::uint32_t right) = 0;

protected:
    MusicOutput() = default;
    MusicOutput(const MusicOutput&) = default;
    MusicOutput& operator=(const MusicOutput&) = default;
};

}  // namespace platform
