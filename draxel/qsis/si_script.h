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
    ScriptObject() = default;
    // The game names an object by handle (a field base's animation): the
    // freed notice lets it forget the object with its script.
    ~ScriptObject();
    ScriptObject(const ScriptObject&) = default;
    ScriptObject& operator=(const ScriptObject&) = default;

    // Reads one object of the binary form; `end` is the offset past the
    // script's bytes (-1: the file's length).
    bool read(std::FILE* file, std::int64_t end);
    void position_at(float time, Vec3* out);
    void rotation_at(float time, Quat* out);
    void velocity_at(float time, Vec3* out);
    // The position key itself (null past the keys); copied to `out` when given.
    const Vec3* key_position(std::uint32_t frame, Vec3* out = nullptr) const;
    // (1 - w) x own + w x the other object's key at this object's key pair;
    // positions without the transform, velocities times this script's speed
    // (a missing velocity track counts as zero), rotations slerped.
    void blend_position_at(float time, const ScriptObject& other, float w, Vec3* out);
    void blend_velocity_at(float time, const ScriptObject& other, float w, Vec3* out);
    void blend_rotation_at(float time, const ScriptObject& other, float w, Quat* out);
    void apply_transform(Vec3* point) const;
    void set_transform(const float* matrix);  // null turns it off
    void make_velocities();
    void drop_velocities();
    // Mirrors keys 0 to n left for right: x negated, the rotation's yaw and
    // roll turned round.
    void mirror(std::uint32_t n);
    void release();

    std::vector<Vec3> positions;
    std::vector<Vec3> velocities;  // empty: none
    std::vector<Quat> rotations;
    std::uint8_t transform_on = 0;
    float transform[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    std::uint8_t claimed = 0;
    // 0 for a copy made by Script::copy_from: its keys are the source's.
    std::uint8_t owns_keys = 1;
    std::string name;
    Script* script = nullptr;
};

// Exchanges the objects of two table entries; each entry keeps its name.
void swap_objects(std::unique_ptr<ScriptObject>& a, std::unique_ptr<ScriptObject>& b);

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
    // Makes this script a copy of the source: its objects get the source
    // objects' keys and names (marked not their own), identity transforms, and
    // the script the source's timing, speed, stride and rate factor; the name
    // and the loops flag stay.
    void copy_from(const Script& source);
    void set_loop_time(float seconds);
    void set_frame_rate(float frames_per_second);
    // Maps a play time to the key pair; reuses the kept pair for the kept
    // time unless forced.
    void seek(float time, bool force = false);
    // Always maps afresh, then gives the pair (any output may be null).
    void seek(float time, std::int32_t* first, std::int32_t* second, float* weight);
    ScriptObject* find_object(const char* name, bool exact);
    // Frees every object that find_object has not handed out.
    void free_unclaimed();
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
