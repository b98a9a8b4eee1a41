/*
 * Implements platform::Render3D without drawing anything: texture, viewport, clear, scene, draw
 * and fog calls each append one Record to `calls`, which a test reads directly or filters with
 * of(). Two pieces of state carry over between calls: the texture counter, shared by both creation
 * methods, and the fog colour, which set_fog_color stores and later draws copy into their records.
 * Queries and frame-holding calls leave no record and report failure where they return a bool.
 */
#pragma once
// A 3D output for tests that keeps every call it receives in order: the kind of
// call, its arguments, the vertices drawn (layered draws converted the way the
// real output converts them), the render state and the fog colour in force.
// Textures get ids 0, 1, 2, ... and keep their texels; `fail_textures` makes
// creation answer -1.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/render3d.h"

namespace kv3test {

struct FakeRender3D final : platform::Render3D {
    enum class Call {
        create_texture,
        create_texture_no_mips,
        release_texture,
        update_texture,
        set_viewport,
        clear,
        clear_depth_rect,
        begin_scene,
        end_scene,
        draw,
        // Recorded by draw_uv_sets; its vertices are already converted, so they can be compared
        // with those of a plain draw.
        draw_layered,
        set_fog_color,
        flush_scene,
        end_frame,
    };

    struct Record {
        Call call = Call::draw;
        std::uint8_t primitive = 0;
        std::vector<platform::Render3DVertex> vertices;
        std::int32_t pairs = 0;  // draw_layered: the pair count handed over
        platform::Render3DState state;
        std::uint32_t fog[3] = {0, 0, 0};  // draws: the fog colour in force; set_fog_color: its arguments
        // The meaning depends on `call`: id, width, height for texture creation and update; the id
        // alone for a release; x, y, width, height for a viewport; flags, red, green, blue for a
        // clear; left, top, right, bottom for a depth clear. Other kinds leave the zeros.
        std::int32_t args[4] = {0, 0, 0, 0};
        std::vector<std::uint8_t> texels;
        std::uint8_t kind = 0;
    };

    std::vector<Record> calls;

    static Record make(Call c) {
        Record r;
        r.call = c;
        return r;
    }
    // May be switched between calls. A failed creation is still recorded, with -1 as its id, and
    // uses up no number: a success, a failure and a success return 0, -1 and 1.
    bool fail_textures = false;
    std::int32_t next_texture = 0;
    std::uint32_t fog_colour[3] = {0, 0, 0};

    // The calls of one kind, in order.
    std::vector<const Record*> of(Call c) const {
        // The pointers lead into `calls`, so the next recorded call may reallocate the vector and
        // leave them dangling; ask again after more drawing.
        std::vector<const Record*> out;
        for (const Record& r : calls)
            if (r.call == c) out.push_back(&r);
        return out;
    }

    const char* driver_name() override { return "fake"; }
    std::int32_t create_texture(std::int32_t width, std::int32_t height, const std::uint8_t* pixels,
                                std::uint8_t kind) override {
        Record r = make(Call::create_texture);
        r.args[1] = width;
        r.args[2] = height;
        r.kind = kind;
        // Four bytes are copied per pixel, so a 2x2 texture keeps 16. The copy lets the caller
        // free its pixels afterwards; with null pixels or an empty size `texels` stays empty.
        if (pixels != nullptr && width > 0 && height > 0)
            r.texels.assign(pixels, pixels + static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
        r.args[0] = fail_textures ? -1 : next_texture++;
        calls.push_back(r);
        return r.args[0];
    }
    // The id is recorded unchecked and is not handed out again, since the counter only goes up.
    void release_texture(std::int32_t id) override {
        Record r = make(Call::release_texture);
        r.args[0] = id;
        calls.push_back(r);
    }
    // Keeps the size and id but not the pixels, so `texels` is empty in these records.
    std::int32_t create_texture_no_mips(std::int32_t width, std::int32_t height, const std::uint8_t*) override {
        Record r = make(Call::create_texture_no_mips);
        r.args[1] = width;
        r.args[2] = height;
        r.args[0] = fail_textures ? -1 : next_texture++;
        calls.push_back(r);
        return r.args[0];
    }
    void set_lod_bias(float) override {}
    void update_texture(std::int32_t id, std::int32_t width, std::int32_t height, const std::uint8_t* pixels) override {
        Record r = make(Call::update_texture);
        r.args[0] = id;
        r.args[1] = width;
        r.args[2] = height;
        if (pixels != nullptr && width > 0 && height > 0)
            r.texels.assign(pixels, pixels + static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
        calls.push_back(r);
    }
    void set_viewport(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) override {
        Record r = make(Call::set_viewport);
        r.args[0] = x;
        r.args[1] = y;
        r.args[2] = width;
        r.args[3] = height;
        calls.push_back(r);
    }
    // Returns false and leaves the four outputs as the caller set them.
    bool get_viewport(std::int32_t&, std::int32_t&, std::int32_t&, std::int32_t&) override { return false; }
    void clear(std::uint32_t flags, std::uint32_t red, std::uint32_t green, std::uint32_t blue) override {
        Record r = make(Call::clear);
        // The record's arguments are signed, so a value of 0xFFFFFFFF reads back as -1.
        r.args[0] = static_cast<std::int32_t>(flags);
        r.args[1] = static_cast<std::int32_t>(red);
        r.args[2] = static_cast<std::int32_t>(green);
        r.args[3] = static_cast<std::int32_t>(blue);
        calls.push_back(r);
    }
    void clear_depth_rect(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) override {
        Record r = make(Call::clear_depth_rect);
        r.args[0] = left;
        r.args[1] = top;
        r.args[2] = right;
        r.args[3] = bottom;
        calls.push_back(r);
    }
    void begin_scene() override { calls.push_back(make(Call::begin_scene)); }
    void end_scene() override { calls.push_back(make(Call::end_scene)); }
    void draw(std::uint8_t primitive, const platform::Render3DVertex* vertices, std::int32_t count,
              const platform::Render3DState& state) override {
        Record r = make(Call::draw);
        r.primitive = primitive;
        if (vertices != nullptr && count > 0) r.vertices.assign(vertices, vertices + count);
        r.state = state;
        // Copied at the time of the draw, so a later set_fog_color does not change earlier
        // records.
        std::memcpy(r.fog, fog_colour, sizeof r.fog);
        calls.push_back(r);
    }
    void draw_uv_sets(std::uint8_t primitive, const std::uint32_t* words, std::int32_t pairs, std::int32_t count,
                      const platform::Render3DState& state) override {
        Record r = make(Call::draw_layered);
        r.primitive = primitive;
        r.pairs = pairs;
        // `count` is not recorded by itself; what the conversion puts into `vertices` is what a
        // test can look at.
        platform::convert_uv_set_vertices(words, pairs, count, state, r.vertices);
        r.state = state;
        std::memcpy(r.fog, fog_colour, sizeof r.fog);
        calls.push_back(r);
    }
    void set_fog_color(std::uint32_t red, std::uint32_t green, std::uint32_t blue) override {
        Record r = make(Call::set_fog_color);
        // Only the low byte of each channel is kept, and the record holds the masked values: 300
        // is stored as 44.
        fog_colour[0] = red & 0xFF;
        fog_colour[1] = green & 0xFF;
        fog_colour[2] = blue & 0xFF;
        std::memcpy(r.fog, fog_colour, sizeof r.fog);
        calls.push_back(r);
    }
    void flush_scene() override { calls.push_back(make(Call::flush_scene)); }
    void end_frame() override { calls.push_back(make(Call::end_frame)); }
    bool read_frame(std::vector<std::uint32_t>&, std::uint32_t&, std::uint32_t&) override { return false; }
    bool hold_frame() override { return false; }
    bool restore_frame() override { return false; }
    void release_held_frame() override {}
};

}  // namespace kv3test
