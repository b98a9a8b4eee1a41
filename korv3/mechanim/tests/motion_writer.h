#pragma once
// A small writer of binary motion scripts and of motion archives for the tests.

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "draxel/qarchive/archive.h"

namespace kv3test {

struct MotionObject {
    std::string name;
    std::vector<float> positions;  // (frames + 1) x 3, or empty
    std::vector<float> rotations;  // (frames + 1) x 4, or empty
};

inline void put_u32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}

inline void put_f32(std::string& out, float f) {
    std::uint32_t bits;
    std::memcpy(&bits, &f, 4);
    put_u32(out, bits);
}

inline std::string motion_bytes(float loop, std::uint32_t frames, const std::vector<MotionObject>& objects) {
    std::string out;
    put_u32(out, 4);
    put_f32(out, loop);
    put_u32(out, frames);
    put_u32(out, static_cast<std::uint32_t>(objects.size()));
    put_f32(out, -1.0f);  // stride not known
    put_f32(out, 1.0f);
    for (const MotionObject& o : objects) {
        put_u32(out, static_cast<std::uint32_t>(o.name.size()));
        out += o.name;
        put_u32(out, (o.positions.empty() ? 0u : 8u) | (o.rotations.empty() ? 0u : 4u));
        for (float f : o.positions) put_f32(out, f);
        for (float f : o.rotations) put_f32(out, f);
    }
    return out;
}

// An object whose position moves by (dx, dy, dz) each frame from (x, y, z),
// the closing key back at the start; identity rotations.
inline MotionObject moving(const std::string& name, std::uint32_t frames, float x, float y, float z, float dx,
                           float dy, float dz) {
    MotionObject o{name, {}, {}};
    for (std::uint32_t i = 0; i <= frames; ++i) {
        const float k = i == frames ? 0.0f : static_cast<float>(i);
        o.positions.insert(o.positions.end(), {x + dx * k, y + dy * k, z + dz * k});
        o.rotations.insert(o.rotations.end(), {1, 0, 0, 0});
    }
    return o;
}

// Writes an archive at a file path with the given entries.
inline bool write_archive(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries) {
    qutl::Archive a{};
    a.init();
    if (!a.create(path.c_str())) {
        a.destroy();
        return false;
    }
    for (const auto& [name, bytes] : entries) a.add_entry(name.c_str(), bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    a.close();
    a.destroy();
    return true;
}

}  // namespace kv3test
