#pragma once
// The three debug viewers, each a state of the application's stack that the
// session makes its first state: a free camera flying through a mission's
// world (--fly), one dialog of a dialog file (--dialog), one movie script of
// fmv.qrd (--movie). Each can write one screenshot (--shot at --shot-frame)
// and then ends the loop; the flying and movie viewers also end after
// --frames, the flying and dialog viewers on Escape. They report in "kv3: " lines.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "korv3/app/game_states.h"
#include "korv3/mission/mission.h"

namespace korv3 {
class GameEngine;
}
namespace platform {
class Render3D;
}
namespace qtwod {
class Dialog;
class Object2D;
}  // namespace qtwod

namespace sdlfe {

class SdlInput;

// Degrees to the radians the viewers and the direct start use.
inline constexpr float kDegree = 0.0174533f;

// What the flying viewer is started with.
struct FlyConfig {
    std::string world = "c1";
    std::string variant;
    std::int32_t mission = 1;
    std::array<float, 3> position = {0.0f, 60.0f, 0.0f};
    float yaw = 0.0f;  // radians
    float pitch = 0.0f;
    std::string shot_file;
    std::int32_t shot_frame = 30;
    std::int32_t frames = 0;  // 0 or less: no limit
};

// The keys and the mouse one frame of flying reads.
struct FlyControls {
    bool forward = false, back = false, left = false, right = false;  // W S A D
    bool down = false, up = false;                                    // Q E
    bool turn_up = false, turn_down = false, turn_left = false, turn_right = false;  // arrows
    bool fast = false;          // either Shift
    bool looking = false;       // the right mouse button
    float mouse_x = 0.0f, mouse_y = 0.0f;
};

struct FlyCamera {
    std::array<float, 3> position = {0.0f, 60.0f, 0.0f};
    float yaw = 0.0f;
    float pitch = 0.0f;
};

// One frame of the free camera over `dt` seconds; the pitch stays within ±1.5.
void fly_step(FlyCamera& camera, const FlyControls& controls, float dt);

// The music track the flying viewer plays: -cdN when it names one of the
// tracks, else by the mission among two to five tracks, else a random one;
// 0 for none.
std::int32_t fly_music_track(std::int32_t tracks, std::int32_t cd_switch, std::int32_t mission,
                             std::uint32_t random);

// Prepares the engine to draw the world: its archive read, its camera and
// windows sized to the screen, the mounts, texture archives and drawing set
// up, its reader archive opened and its environment read from world.qrd (the
// variant's block; an empty variant becomes the file's first block, or m1
// when that lists it). An error text, empty on success. `params` keeps the
// environment the world reads.
std::string load_debug_mission(const std::string& world, std::string& variant, platform::Render3D* renderer,
                               std::int32_t width, std::int32_t height, korv3::WorldParams& params);

// Writes 16-bit pixels of the current 2D pixel format as a 24-bit BMP at
// `path`, replacing a file there; false when it cannot.
bool write_pixels_bmp(const std::string& path, std::int32_t width, std::int32_t height,
                      const std::vector<std::uint16_t>& pixels);
// The renderer's last frame as a BMP (its pixels in 5-6-5); false when it
// gives none or the file cannot be written.
bool write_frame_bmp(platform::Render3D& renderer, const std::string& path);
// The engine's 2D screen as a BMP, its key colour black.
bool write_canvas_bmp(korv3::GameEngine& engine, const std::string& path);

// What the three viewers share: a viewer whose enter failed (its world, its
// dialog or its movie could not be loaded), or whose picture could not be
// written, says so, and the session ends with a failure.
class ViewerState : public korv3::State {
public:
    using korv3::State::State;
    bool failed() const { return failed_; }

protected:
    // The shot's one line, as the mission run says it: "wrote" only when the
    // file is there; a shot that is the run's purpose and failed fails the run.
    void report_shot(const std::string& path, std::int64_t frame, bool written);

    bool failed_ = false;
};

class DebugMissionState final : public ViewerState {
public:
    DebugMissionState(korv3::GameEngine& engine, SdlInput* input, platform::Render3D* renderer, FlyConfig config);
    ~DebugMissionState() override;
    bool enter() override;
    bool frame() override;
    void leave() override;
    std::int32_t message(std::uint32_t, std::uint32_t) override { return 1; }

    const FlyCamera& camera() const { return camera_; }
    std::uint32_t frame_count() const { return frame_count_; }

private:
    korv3::GameEngine& engine_;
    SdlInput* input_;
    platform::Render3D* renderer_;
    FlyConfig config_;
    FlyCamera camera_;
    std::uint32_t frame_count_ = 0;
    bool loaded_ = false;
    std::uint32_t sound_ = 0;
    korv3::WorldParams params_{};
};

class DebugDialogState final : public ViewerState {
public:
    DebugDialogState(korv3::GameEngine& engine, SdlInput* input, platform::Render3D* renderer, std::string file,
                     std::string section, std::string shot_file, std::int32_t shot_frame);
    ~DebugDialogState() override;
    bool enter() override;
    bool frame() override;
    void leave() override;
    std::int32_t message(std::uint32_t, std::uint32_t) override { return 1; }

    std::size_t bound_count() const { return bound_.size(); }
    const std::vector<std::unique_ptr<qtwod::Object2D>>& bound() const { return bound_; }

private:
    void bind_list(const char* key);

    korv3::GameEngine& engine_;
    SdlInput* input_;
    platform::Render3D* renderer_;
    std::string file_;
    std::string name_;
    std::string shot_file_;
    std::int32_t shot_frame_;
    std::uint32_t frame_count_ = 0;
    std::unique_ptr<qtwod::Dialog> dialog_;
    std::vector<std::unique_ptr<qtwod::Object2D>> bound_;
};

class DebugMovieState final : public ViewerState {
public:
    // `frames` above 0: the viewer ends after that many of its frames, as
    // when the movie ends.
    DebugMovieState(korv3::GameEngine& engine, platform::Render3D* renderer, std::string movie,
                    std::string shot_file, std::int32_t shot_frame, std::int32_t frames = 0);
    ~DebugMovieState() override;
    bool enter() override;
    bool frame() override;
    void leave() override;
    std::int32_t message(std::uint32_t, std::uint32_t) override { return 1; }

private:
    korv3::GameEngine& engine_;
    platform::Render3D* renderer_;
    std::string movie_;
    std::string shot_file_;
    std::int32_t shot_frame_;
    std::int32_t frames_;
    std::int32_t frames_run_ = 0;
    std::int32_t handle_ = 0;
    std::uint32_t start_frame_ = 0;
    bool shot_armed_ = false;
};

}  // namespace sdlfe
