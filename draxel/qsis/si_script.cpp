#include "draxel/qsis/si_script.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <strings.h>

#include "draxel/qarchive/archive.h"
#include "draxel/qerror/qerr.h"
#include "draxel/qmath/rotation.h"
#include "draxel/qutil/freed_notice.h"
#include "platform/os/utf8_path.h"

namespace qsis {
namespace {

bool read_bytes(std::FILE* file, void* out, std::size_t n) {
    return std::fread(out, 1, n, file) == n;
}

std::uint32_t le32(const unsigned char* b) {
    return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
           static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}

bool read_u32(std::FILE* file, std::uint32_t* out) {
    unsigned char b[4];
    if (!read_bytes(file, b, 4)) return false;
    *out = le32(b);
    return true;
}

bool read_f32(std::FILE* file, float* out) {
    std::uint32_t bits = 0;
    if (!read_u32(file, &bits)) return false;
    std::memcpy(out, &bits, 4);
    return true;
}

// The key blocks in pieces of many floats: a mech's motions hold tens of
// thousands, and a locked read of the stream for each one was most of what
// reading them cost. On a machine that keeps floats little-endian, as the
// file does, a block is read straight into its keys in one read (a block cut
// short fails its script, whose objects are dropped); elsewhere in pieces,
// turned float by float.
bool read_floats(std::FILE* file, float* out, std::size_t n) {
    if constexpr (std::endian::native == std::endian::little) return std::fread(out, 4, n, file) == n;
    unsigned char piece[4096];
    while (n > 0) {
        const std::size_t want = std::min(n, sizeof piece / 4);
        const std::size_t got = std::fread(piece, 1, want * 4, file);
        const std::size_t whole = got / 4;
        for (std::size_t i = 0; i < whole; ++i) {
            const std::uint32_t bits = le32(piece + 4 * i);
            std::memcpy(&out[i], &bits, 4);
        }
        if (whole != want) return false;
        out += want;
        n -= want;
    }
    return true;
}

// The offset past the script's bytes: the one given, else the file's length.
std::int64_t bound_of(std::FILE* file, std::int64_t end) {
    if (end >= 0) return end;
    const long here = std::ftell(file);
    std::fseek(file, 0, SEEK_END);
    const long length = std::ftell(file);
    std::fseek(file, here, SEEK_SET);
    return length;
}

std::int64_t left(std::FILE* file, std::int64_t end) {
    const std::int64_t here = std::ftell(file);
    return here >= end ? 0 : end - here;
}

}  // namespace

bool ScriptObject::read(std::FILE* file, std::int64_t end) {
    // Differs from the old game: every read is bounded, by the file's length
    // when no end is given.
    end = bound_of(file, end);
    char* text = nullptr;
    qutl::read_counted_text(file, &text);
    name = text ? text : "";
    std::free(text);
    std::uint32_t flags = 0;
    if (!read_u32(file, &flags)) return false;
    if (std::ftell(file) > end) return false;
    // Differs from the old game: sizes are worked out in 64 bits, so a frame
    // count of 0xFFFFFFFF cannot wrap to an empty block.
    const std::uint64_t n = static_cast<std::uint64_t>(script->frame_count) + 1;
    const std::uint64_t per_key = ((flags & 8) ? 12u : 0u) + ((flags & 2) ? 12u : 0u) + ((flags & 4) ? 16u : 0u);
    if (n * per_key > static_cast<std::uint64_t>(left(file, end))) return false;
    // A block read whole overwrites every key, so keys already set out for
    // it (the script sets out rest keys for each object) are not cleared again.
    if (flags & 8) {
        if (positions.size() != n) positions.assign(n, Vec3{0, 0, 0});
        if (!read_floats(file, &positions[0].x, n * 3)) return false;
    }
    if (flags & 2) {
        if (velocities.size() != n) velocities.assign(n, Vec3{0, 0, 0});
        if (!read_floats(file, &velocities[0].x, n * 3)) return false;
    }
    if (flags & 4) {
        if (rotations.size() != n) rotations.assign(n, Quat{1, 0, 0, 0});
        if (!read_floats(file, &rotations[0].w, n * 4)) return false;
    }
    return true;
}

void Script::set_loop_time(float t) {
    if (!loaded) return;
    if (!(t > 0.0f)) {
        qerr::reportf(1024, kScriptSource, 467, "CQSIScript::SetLoopTime( t=%.2f )", static_cast<double>(t));
        return;
    }
    loop_time = t;
    inverse_loop_time = 1.0f / t;
    seconds_per_frame = t / static_cast<float>(frame_count);
    frames_per_second = 1.0f / seconds_per_frame;
    first_key = -1;  // the next sample computes the pair afresh
}

void Script::set_frame_rate(float r) {
    set_loop_time(static_cast<float>(frame_count) / r);
}

bool Script::read_binary(std::FILE* file, std::int64_t end) {
    std::uint32_t version = 0;
    if (!read_u32(file, &version) || version != 4) return false;
    float loop = 0.0f;
    std::uint32_t frames = 0, count = 0;
    if (!read_f32(file, &loop) || !read_u32(file, &frames) || !read_u32(file, &count)) return false;
    const std::int64_t bound = bound_of(file, end);
    const std::uint64_t rem = static_cast<std::uint64_t>(left(file, bound));
    // Differs from the old game: 0 frames are refused, and the size checks
    // hold when no end is given.
    if (frames == 0 || static_cast<std::uint64_t>(count) * 8 > rem || rem / 12 <= frames || !(loop > 0.0f)) {
        object_count = 0;
        return false;
    }
    frame_count = frames;
    object_count = count;
    set_loop_time(loop);
    if (!read_f32(file, &stride) || !read_f32(file, &rate_factor)) {
        object_count = 0;
        return false;
    }
    objects.clear();
    objects.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        auto object = std::make_unique<ScriptObject>();
        object->script = this;
        // Differs from the old game: the key arrays start cleared (identity
        // rotations), so blocks a file leaves out read as rest, not garbage.
        object->positions.assign(frames + 1u, Vec3{0, 0, 0});
        object->rotations.assign(frames + 1u, Quat{1, 0, 0, 0});
        if (!object->read(file, bound)) {
            objects.clear();
            object_count = 0;
            return false;
        }
        objects.push_back(std::move(object));
    }
    return true;
}

namespace {

// The next white-space separated token (at most 255 characters); false at the
// end of the file.
bool token(std::FILE* file, char (&out)[256]) {
    return std::fscanf(file, "%255s", out) == 1;
}

bool starts(const char* text, const char* keyword) {
    return std::strncmp(text, keyword, std::strlen(keyword)) == 0;
}

bool three(std::FILE* file, float out[3]) {
    char t[256];
    for (int i = 0; i < 3; ++i) {
        if (!token(file, t)) return false;
        out[i] = std::strtof(t, nullptr);
    }
    return true;
}

}  // namespace

bool Script::read_text(std::FILE* file) {
    frame_count = 0;
    object_count = 0;
    objects.clear();
    char t[256];
    std::int64_t frame = -1;
    std::uint32_t first_frame_objects = 0;
    std::rewind(file);
    while (token(file, t)) {
        if (starts(t, "Frame")) {
            ++frame;
            ++frame_count;
        } else if (starts(t, "Object")) {
            if (frame == 0) ++first_frame_objects;
            if (!token(file, t)) break;  // the name is never an entry
        }
    }
    object_count = first_frame_objects;
    std::rewind(file);
    set_loop_time(static_cast<float>(frame_count) / 30.0f);
    // Differs from the old game: the key arrays start cleared (zero positions,
    // identity rotations), so a frame without a block reads as rest.
    for (std::uint32_t i = 0; i < object_count; ++i) {
        auto object = std::make_unique<ScriptObject>();
        object->script = this;
        object->positions.assign(frame_count + 1u, Vec3{0, 0, 0});
        object->rotations.assign(frame_count + 1u, Quat{1, 0, 0, 0});
        objects.push_back(std::move(object));
    }
    frame = -1;
    std::int64_t object = -1;
    bool ended = false;
    while (!ended && token(file, t)) {
        if (starts(t, "Frame")) {
            if (!token(file, t)) break;  // its number is not used
            ++frame;
            object = -1;
            continue;
        }
        if (!starts(t, "Object")) continue;
        ++object;
        if (object >= static_cast<std::int64_t>(object_count)) return false;
        ScriptObject& o = *objects[static_cast<std::size_t>(object)];
        if (!token(file, t)) break;
        if (frame == 0) o.name = t;
        const bool in_range = frame >= 0 && frame <= static_cast<std::int64_t>(frame_count);
        bool seen[3] = {false, false, false};
        while (!(seen[0] && seen[1] && seen[2])) {
            if (!token(file, t)) {
                ended = true;
                break;
            }
            float v[3];
            if (starts(t, "Translation")) {
                if (!three(file, v)) {
                    ended = true;
                    break;
                }
                seen[0] = true;
                if (in_range) o.positions[static_cast<std::size_t>(frame)] = {v[0], v[1], v[2]};
            } else if (starts(t, "Rotation")) {
                if (!three(file, v)) {
                    ended = true;
                    break;
                }
                seen[1] = true;
                Quat qx, qy, qz, zy, zyx;
                math3d::quat_about_x(v[0], &qx);
                math3d::quat_about_y(v[1], &qy);
                math3d::quat_about_z(v[2], &qz);
                math3d::quat_mul(qz, qy, &zy);
                math3d::quat_mul(zy, qx, &zyx);
                if (in_range) math3d::quat_normalize_fast(zyx, &o.rotations[static_cast<std::size_t>(frame)]);
            } else if (starts(t, "Scaling")) {
                if (!three(file, v)) {
                    ended = true;
                    break;
                }
                seen[2] = true;
            }
        }
    }
    for (auto& o : objects) {
        o->positions[frame_count] = o->positions[0];
        o->rotations[frame_count] = o->rotations[0];
    }
    return true;
}

bool Script::read_text_file(const char* path) {
    std::FILE* file = path ? platform::u8fopen(path, "r") : nullptr;
    if (!file) return false;
    const bool ok = read_text(file);
    std::fclose(file);
    return ok;
}

void Script::seek(float time, bool force) {
    if (!force && time == kept_time && first_key >= 0 && second_key <= static_cast<std::int32_t>(frame_count)) return;
    kept_time = time;
    const float s = speed * time;
    if (s == 0.0f || frame_count == 0 || !(loop_time > 0.0f)) {
        phase = 0.0f;
        fraction = 0.0f;
        first_key = 0;
        second_key = frame_count > 0 ? 1 : 0;
        return;
    }
    if (!loops && s == loop_time) {
        phase = 1.0f;
        fraction = 0.0f;
        first_key = static_cast<std::int32_t>(frame_count) - 1;
        second_key = static_cast<std::int32_t>(frame_count);
        return;
    }
    const float u = s / loop_time;
    phase = u - std::floor(u);
    // Differs from the old game: a time or loop time that is not finite
    // samples the start instead of an index out of any array.
    if (!std::isfinite(phase)) phase = 0.0f;
    const float n = static_cast<float>(loops ? frame_count : frame_count - 1);
    const float p = n * phase;
    first_key = static_cast<std::int32_t>(std::floor(p));
    second_key = static_cast<std::int32_t>(std::ceil(p));
    if (second_key > static_cast<std::int32_t>(frame_count)) second_key = static_cast<std::int32_t>(frame_count);
    fraction = p - static_cast<float>(first_key);
}

void Script::seek(float time, std::int32_t* first, std::int32_t* second, float* weight) {
    seek(time, true);
    if (first) *first = first_key;
    if (second) *second = second_key;
    if (weight) *weight = fraction;
}

void ScriptObject::apply_transform(Vec3* v) const {
    if (!transform_on) return;
    const float* m = transform;
    const Vec3 p = *v;
    v->x = m[0] * p.x + m[3] * p.y + m[6] * p.z + m[9];
    v->y = m[1] * p.x + m[4] * p.y + m[7] * p.z + m[10];
    v->z = m[2] * p.x + m[5] * p.y + m[8] * p.z + m[11];
}

void ScriptObject::set_transform(const float* matrix) {
    if (!matrix) {
        transform_on = 0;
        return;
    }
    std::memcpy(transform, matrix, sizeof transform);
    transform_on = 1;
}

namespace {
Vec3 lerp(const std::vector<Vec3>& keys, std::int32_t a, std::int32_t b, float f) {
    const Vec3& p = keys[static_cast<std::size_t>(a)];
    const Vec3& q = keys[static_cast<std::size_t>(b)];
    return {p.x + (q.x - p.x) * f, p.y + (q.y - p.y) * f, p.z + (q.z - p.z) * f};
}

// The object's position, rotation and velocity between keys a and b at the
// fraction f; the rest values when it has no such keys.
void position_between(const ScriptObject& o, std::int32_t a, std::int32_t b, float f, Vec3* out) {
    if (o.positions.empty()) {
        *out = {0, 0, 0};
        return;
    }
    *out = lerp(o.positions, a, b, f);
    o.apply_transform(out);
}

void rotation_between(const ScriptObject& o, std::int32_t a, std::int32_t b, float f, Quat* out) {
    if (o.rotations.empty()) {
        *out = {1, 0, 0, 0};
        return;
    }
    math3d::quat_slerp(o.rotations[static_cast<std::size_t>(a)], o.rotations[static_cast<std::size_t>(b)], f, out);
}

void velocity_between(const ScriptObject& o, std::int32_t a, std::int32_t b, float f, float speed, Vec3* out) {
    if (o.velocities.empty()) {
        *out = {0, 0, 0};
        return;
    }
    *out = lerp(o.velocities, a, b, f);
    o.apply_transform(out);
    out->x *= speed;
    out->y *= speed;
    out->z *= speed;
}
}  // namespace

void ScriptObject::position_at(float time, Vec3* out) {
    script->seek(time);
    position_between(*this, script->first_key, script->second_key, script->fraction, out);
}

void ScriptObject::rotation_at(float time, Quat* out) {
    script->seek(time);
    rotation_between(*this, script->first_key, script->second_key, script->fraction, out);
}

void ScriptObject::velocity_at(float time, Vec3* out) {
    script->seek(time);
    velocity_between(*this, script->first_key, script->second_key, script->fraction, script->speed, out);
}

void ScriptObject::make_velocities() {
    if (!velocities.empty() || positions.empty()) return;
    const std::size_t frames = script->frame_count;
    velocities.assign(frames + 1, Vec3{0, 0, 0});
    // Differs from the old game: with fewer than two frames there is no
    // second frame to difference, and the velocities stay zero.
    if (frames < 2) return;
    const float r = script->frames_per_second;
    for (std::size_t i = 1; i < frames; ++i) {
        velocities[i] = {(positions[i].x - positions[i - 1].x) * r, (positions[i].y - positions[i - 1].y) * r,
                         (positions[i].z - positions[i - 1].z) * r};
    }
    const Vec3& last = velocities[frames - 1];
    const Vec3& second = velocities[1];
    velocities[0] = {last.x + 0.5f * (second.x - last.x), last.y + 0.5f * (second.y - last.y),
                     last.z + 0.5f * (second.z - last.z)};
    velocities[frames] = velocities[0];
}

ScriptObject* Script::find_object(const char* wanted, bool exact) {
    if (!wanted) return nullptr;
    const std::size_t length = std::strlen(wanted);
    for (auto& object : objects) {
        if (!object) continue;
        const bool match = exact ? strcasecmp(object->name.c_str(), wanted) == 0
                                 : strncasecmp(object->name.c_str(), wanted, length) == 0;
        if (match) {
            object->claimed = 1;
            return object.get();
        }
    }
    return nullptr;
}

void Script::resample(std::uint32_t frames) {
    if (frames == frame_count || frames == 0 || frame_count == 0) return;
    speed = 1.0f;
    const float step = loop_time / static_cast<float>(frames);
    // The pair of keys and the weight at each new frame's time are the same
    // for every object: worked out once, at the same times in the same order
    // as an object's first sample would, instead of once an object and a key.
    struct Pair {
        std::int32_t first, second;
        float fraction;
    };
    std::vector<Pair> pairs;
    bool start_checked = false;
    for (auto& object : objects) {
        if (!object) continue;
        ScriptObject& o = *object;
        if (pairs.empty()) {
            pairs.resize(frames);
            float t = 0.0f;
            for (std::uint32_t i = 0; i < frames; ++i) {
                seek(t);
                pairs[i] = {first_key, second_key, fraction};
                t += step;
            }
        } else if (!start_checked) {
            start_checked = true;
            // The first object's time 0 may have come from the pair kept
            // before; every later object's is worked out afresh (time 0 is
            // the start: keys 0 and 1) unless the last time was 0 as well.
            if (kept_time != 0.0f) pairs[0] = {0, 1, 0.0f};
        }
        static constexpr float kIdentity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
        std::memcpy(o.transform, kIdentity, sizeof kIdentity);
        std::vector<Vec3> positions(frames + 1u, Vec3{0, 0, 0});
        std::vector<Vec3> velocities(o.velocities.empty() ? 0 : frames + 1u, Vec3{0, 0, 0});
        std::vector<Quat> rotations(frames + 1u, Quat{1, 0, 0, 0});
        for (std::uint32_t i = 0; i < frames; ++i) {
            const Pair& k = pairs[i];
            position_between(o, k.first, k.second, k.fraction, &positions[i]);
            rotation_between(o, k.first, k.second, k.fraction, &rotations[i]);
            if (!velocities.empty()) velocity_between(o, k.first, k.second, k.fraction, speed, &velocities[i]);
        }
        positions[frames] = positions[0];
        rotations[frames] = rotations[0];
        if (!velocities.empty()) velocities[frames] = velocities[0];
        o.positions = std::move(positions);
        o.velocities = std::move(velocities);
        o.rotations = std::move(rotations);
    }
    frame_count = frames;
    set_loop_time(loop_time);
}

namespace {
template <typename Key>
void turn(std::vector<Key>& keys, std::uint32_t k, std::uint32_t frames) {
    if (keys.size() != frames + 1u) return;
    std::rotate(keys.begin(), keys.begin() + k, keys.begin() + frames);
    keys[frames] = keys[0];
}
}  // namespace

void Script::rotate_start(std::uint32_t k) {
    if (k == 0 || k >= frame_count) return;
    for (auto& object : objects) {
        if (!object) continue;
        turn(object->positions, k, frame_count);
        turn(object->velocities, k, frame_count);
        turn(object->rotations, k, frame_count);
    }
    first_key = -1;
}

void Script::release() {
    objects.clear();
    object_count = 0;
}

void Script::copy_from(const Script& source) {
    if (&source == this) return;
    loaded = 1;
    objects.clear();
    objects.resize(source.objects.size());
    object_count = source.object_count;
    for (std::size_t i = 0; i < source.objects.size(); ++i) {
        const ScriptObject* from = source.objects[i].get();
        if (!from) continue;
        // Differs from the old game: the copy holds its own copies of the keys instead of pointers into the
        // source, so a source freed first leaves nothing dangling; copies are only sampled, never edited.
        auto o = std::make_unique<ScriptObject>();
        o->positions = from->positions;
        o->velocities = from->velocities;
        o->rotations = from->rotations;
        o->name = from->name;
        o->owns_keys = 0;
        o->script = this;
        objects[i] = std::move(o);
    }
    frame_count = source.frame_count;
    set_loop_time(source.loop_time);
    speed = source.speed;
    stride = source.stride;
    rate_factor = source.rate_factor;
}

void Script::free_unclaimed() {
    for (auto& object : objects) {
        if (object && !object->claimed) object.reset();
    }
}

void swap_objects(std::unique_ptr<ScriptObject>& a, std::unique_ptr<ScriptObject>& b) {
    if (&a == &b) return;
    std::swap(a, b);
    if (a && b) std::swap(a->name, b->name);
}

const Vec3* ScriptObject::key_position(std::uint32_t frame, Vec3* out) const {
    // Differs from the old game: a frame past the keys answers null instead of reading past the array.
    if (frame >= positions.size()) return nullptr;
    if (out) *out = positions[frame];
    return &positions[frame];
}

namespace {
// The keys at the pair of a script, or zero (identity) keys when the track
// does not reach them (another script's object of fewer frames).
Vec3 lerp_or_zero(const std::vector<Vec3>& keys, const Script& s) {
    const std::size_t a = static_cast<std::size_t>(s.first_key);
    const std::size_t b = static_cast<std::size_t>(s.second_key);
    if (keys.empty() || a >= keys.size() || b >= keys.size()) return {0, 0, 0};
    return lerp(keys, s.first_key, s.second_key, s.fraction);
}

Quat slerp_or_identity(const std::vector<Quat>& keys, const Script& s) {
    const std::size_t a = static_cast<std::size_t>(s.first_key);
    const std::size_t b = static_cast<std::size_t>(s.second_key);
    if (keys.empty() || a >= keys.size() || b >= keys.size()) return {1, 0, 0, 0};
    Quat q;
    math3d::quat_slerp(keys[a], keys[b], s.fraction, &q);
    return q;
}

Vec3 mix(const Vec3& p, const Vec3& q, float w) {
    const float v = 1.0f - w;
    return {v * p.x + w * q.x, v * p.y + w * q.y, v * p.z + w * q.z};
}
}  // namespace

void ScriptObject::blend_position_at(float time, const ScriptObject& other, float w, Vec3* out) {
    script->seek(time);
    *out = mix(lerp_or_zero(positions, *script), lerp_or_zero(other.positions, *script), w);
}

void ScriptObject::blend_velocity_at(float time, const ScriptObject& other, float w, Vec3* out) {
    script->seek(time);
    const Vec3 v = mix(lerp_or_zero(velocities, *script), lerp_or_zero(other.velocities, *script), w);
    *out = {v.x * script->speed, v.y * script->speed, v.z * script->speed};
}

void ScriptObject::blend_rotation_at(float time, const ScriptObject& other, float w, Quat* out) {
    script->seek(time);
    const Quat a = slerp_or_identity(rotations, *script);
    const Quat b = slerp_or_identity(other.rotations, *script);
    math3d::quat_slerp(a, b, w, out);
}

void ScriptObject::drop_velocities() {
    velocities.clear();
    velocities.shrink_to_fit();
}

void ScriptObject::mirror(std::uint32_t n) {
    // Differs from the old game: keys past the arrays are left out instead of written past them.
    for (std::size_t i = 0; i <= n && i < positions.size(); ++i) positions[i].x = -positions[i].x;
    for (std::size_t i = 0; i <= n && i < rotations.size(); ++i) {
        const Quat& r = rotations[i];
        const float q[4] = {r.w, r.x, r.y, r.z};
        qmath::Matrix43 m{};
        qmath::matrix_from_quaternion(q, &m);
        float angles[3] = {};  // pitch, yaw, roll
        qmath::euler_from_matrix(m, angles);
        float out[4] = {};
        qmath::quaternion_from_euler(-angles[1], angles[0], -angles[2], out);
        rotations[i] = {out[0], out[1], out[2], out[3]};
    }
}

ScriptObject::~ScriptObject() {
    qutil::tell_freed(this);
}

void ScriptObject::release() {
    positions.clear();
    velocities.clear();
    rotations.clear();
    name.clear();
}

}  // namespace qsis
