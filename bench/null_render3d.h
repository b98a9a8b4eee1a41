#pragma once
// A 3D output that draws nothing: it counts the polygons it is handed (and
// keeps them while `keep` is set), so that a benchmark times the drawing code
// in front of it alone.

#include <cstdint>
#include <vector>

#include "platform/render3d.h"

namespace kv3bench {

// Keeps the polygons drawn while `keep` is set.
struct NullRender3D final : platform::Render3D {
    const char* driver_name() override { return "null"; }
    std::int32_t create_texture(std::int32_t, std::int32_t, const std::uint8_t*, std::uint8_t) override {
        return 0;
    }
    void release_texture(std::int32_t) override {}
    std::int32_t create_texture_no_mips(std::int32_t, std::int32_t, const std::uint8_t*) override {
        return 0;
    }
    void set_lod_bias(float) override {}
    void update_texture(std::int32_t, std::int32_t, std::int32_t, const std::uint8_t*) override {}
    void set_viewport(std::int32_t, std::int32_t, std::int32_t, std::int32_t) override {}
    bool get_viewport(std::int32_t&, std::int32_t&, std::int32_t&, std::int32_t&) override { return false; }
    void clear(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) override {}
    void clear_depth_rect(std::int32_t, std::int32_t, std::int32_t, std::int32_t) override {}
    void begin_scene() override {}
    void end_scene() override {}
    void draw(std::uint8_t, const platform::Render3DVertex* v, std::int32_t n,
              const platform::Render3DState&) override {
        sink += static_cast<std::uint32_t>(n) + v[0].diffuse;
        ++draws;
        if (keep) kept.emplace_back(v, v + n);
    }
    void draw_uv_sets(std::uint8_t, const std::uint32_t*, std::int32_t, std::int32_t,
                      const platform::Render3DState&) override {}
    void set_fog_color(std::uint32_t, std::uint32_t, std::uint32_t) override {}
    void flush_scene() override {}
    void end_frame() override {}
    bool read_frame(std::vector<std::uint32_t>&, std::uint32_t&, std::uint32_t&) override { return false; }
    bool hold_frame() override { return false; }
    bool restore_frame() override { return false; }
    void release_held_frame() override {}
    std::uint32_t sink = 0;
    std::uint64_t draws = 0;
    bool keep = false;
    std::vector<std::vector<platform::Render3DVertex>> kept;
};

}  // namespace kv3bench
