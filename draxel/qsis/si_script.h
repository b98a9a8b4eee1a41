#pragma once
// Keyframed motion of named objects ("SI scripts"): per object one position,
// one rotation and optionally one velocity key per frame, played over a loop
// time. Key arrays hold frame count + 1 keys; the last repeats key 0 so a
// looping script can run from its last frame back into its first.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "draxel/qutil/math3d.h"

namespace qsis {

using math3d::Quat;
using math3d::Vec3;

class Script;

class ScriptObject {
public:
    // Reads one object of the binary form; `end` is the offset past the
    // script's bytes (-1: the file's length).
    bool read(std::FILE* file, std::int64_t end);
    void position_at(float time, Vec3* out);
    void rotation_at(float time, Quat* out);
    void velocity_at(float time, Vec3* out);
    void apply_transform(Vec3* point) const;
    void set_transform(const float* matrix);  // null turns it off
    void make_velocities();

    std::vector<Vec3> positions;
    std::vector<Vec3> velocities;  // empty: none
    std::vector<Quat> rotations;
    std::uint8_t transform_on = 0;
    float transform[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    std::uint8_t claimed = 0;
    std::string name;
    Script* script = nullptr;
};

inline constexpr const char* kScriptSource = "C:\\Morvane\\DraxelKorv3\\qSIScript\\si_script";

class Script {
public:
    // Reads the binary form (version 4) from the file's position; `end` is
    // the offset past the script's bytes, -1 for none.
    bool read_binary(std::FILE* file, std::int64_t end);
    // Reads the text form (".qan": "Frame", "Object", "Translation",
    // "Rotation", "Scaling" keywords; 30 frames a second). False when a frame
    // has more objects than the first.
    bool read_text(std::FILE* file);
    bool read_text_file(const char* path);
    void set_loop_time(float seconds);
    void set_frame_rate(float frames_per_second);
    void seek(float time, bool force = false);
    ScriptObject* find_object(const char* name, bool exact);
    // Resamples every object to `frames` frames over the same loop time.
    void resample(std::uint32_t frames);
    // Turns every object's keys so that frame k becomes frame 0.
    void rotate_start(std::uint32_t k);
    void release();

    float speed = 1.0f;
    float rate_factor = 1.0f;
    float stride = -1.0f;
    std::uint8_t loaded = 1;
    std::string name;
    float loop_time = 0.0f;
    float inverse_loop_time = 0.0f;
    float seconds_per_frame = 0.0f;
    float frames_per_second = 0.0f;
    std::uint32_t frame_count = 0;
    std::uint32_t object_count = 0;
    std::vector<std::unique_ptr<ScriptObject>> objects;
    std::uint8_t loops = 1;
    float kept_time = 0.0f;
    float phase = 0.0f;
    float fraction = 0.0f;
    std::int32_t first_key = 0;
    std::int32_t second_key = 1;
};

}  // namespace qsis
