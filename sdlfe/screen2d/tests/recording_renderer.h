/*
 * Every override except driver_name appends a line of text to one shared log, so a test can
 * compare the exact order of calls. Texture uploads and draw also store copies of their data,
 * since their log lines hold only ids, sizes and counts. Fields set by the test decide what the
 * caller sees: which texture id comes back, whether creation fails and whether a viewport is
 * known. set_viewport writes the same four numbers that get_viewport hands out, so a save and
 * restore by the caller can be followed.
 */
#pragma once
// A renderer that draws nothing and writes down every call it gets, with the
// pixels, vertices and states handed to it, for checking what the 2D screen
// asks of the renderer.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/render3d.h"

namespace sdlfe::test {

class RecordingRenderer : public platform::Render3D {
public:
    // Filled by position in both texture methods, so the order of the fields must match those
    // braces. A failed creation is recorded too, with id -1.
    struct TextureCall {
        std::string op;  // "create" or "update"
        std::int32_t id;
        std::int32_t width;
        std::int32_t height;
        std::vector<std::uint8_t> pixels;
    };
    struct DrawCall {
        std::uint8_t primitive;
        std::vector<platform::Render3DVertex> vertices;
        platform::Render3DState state;
    };

    // Grows until the test clears it. Clearing it leaves textures and draws alone, so those still
    // count from the start.
    std::vector<std::string> calls;
    std::vector<TextureCall> textures;
    std::vector<DrawCall> draws;
    // What get_viewport gives, and whether it gives anything.
    std::int32_t viewport[4] = {0, 0, 640, 480};
    bool viewport_known = true;
    // The next id create_texture_no_mips hands out; negative: it fails.
    std::int32_t next_id = 0;
    // Makes create_texture_no_mips give -1 without using up an id, so the next success still gets
    // next_id as it stood.
    bool fail_creation = false;

    const char* driver_name() override { return "recording"; }
    std::int32_t create_texture(std::int32_t, std::int32_t, const std::uint8_t*, std::uint8_t) override {
        calls.push_back("create_texture");
        return -1;
    }
    // A released id does not come back by itself, because next_id only counts up here: after a
    // size change the log shows 0 released and 1 created.
    void release_texture(std::int32_t id) override {
        calls.push_back("release_texture " + std::to_string(id));
    }
    std::int32_t create_texture_no_mips(std::int32_t width, std::int32_t height,
                                        const std::uint8_t* pixels) override {
        const std::int32_t id = fail_creation ? -1 : next_id++;
        calls.push_back("create_texture_no_mips " + std::to_string(width) + " " + std::to_string(height) +
                        " -> " + std::to_string(id));
        // The pixels are copied now, because the caller may reuse its buffer for the next frame
        // before the test looks.
        textures.push_back({"create", id, width, height, copy(pixels, width, height)});
        return id;
    }
    void set_lod_bias(float) override { calls.push_back("set_lod_bias"); }
    void update_texture(std::int32_t id, std::int32_t width, std::int32_t height,
                        const std::uint8_t* pixels) override {
        calls.push_back("update_texture " + std::to_string(id) + " " + std::to_string(width) + " " +
                        std::to_string(height));
        textures.push_back({"update", id, width, height, copy(pixels, width, height)});
    }
    void set_viewport(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) override {
        calls.push_back("set_viewport " + std::to_string(x) + " " + std::to_string(y) + " " +
                        std::to_string(width) + " " + std::to_string(height));
        viewport[0] = x;
        viewport[1] = y;
        viewport[2] = width;
        viewport[3] = height;
    }
    bool get_viewport(std::int32_t& x, std::int32_t& y, std::int32_t& width, std::int32_t& height) override {
        calls.push_back("get_viewport");
        if (!viewport_known) {
            // Leaves rubbish behind, as a renderer that knows no viewport might.
            x = y = width = height = -77;
            return false;
        }
        x = viewport[0];
        y = viewport[1];
        width = viewport[2];
        height = viewport[3];
        return true;
    }
    void clear(std::uint32_t flags, std::uint32_t red, std::uint32_t green, std::uint32_t blue) override {
        calls.push_back("clear " + std::to_string(flags) + " " + std::to_string(red) + " " +
                        std::to_string(green) + " " + std::to_string(blue));
    }
    void clear_depth_rect(std::int32_t, std::int32_t, std::int32_t, std::int32_t) override {
        calls.push_back("clear_depth_rect");
    }
    void begin_scene() override { calls.push_back("begin_scene"); }
    void end_scene() override { calls.push_back("end_scene"); }
    void draw(std::uint8_t primitive, const platform::Render3DVertex* vertices, std::int32_t count,
              const platform::Render3DState& state) override {
        // The 8-bit primitive is promoted to int here, so 6 is written as the digit 6 and not as a
        // character.
        calls.push_back("draw " + std::to_string(primitive) + " " + std::to_string(count));
        draws.push_back(
            {primitive, std::vector<platform::Render3DVertex>(vertices, vertices + count), state});
    }
    void draw_uv_sets(std::uint8_t, const std::uint32_t*, std::int32_t, std::int32_t,
                      const platform::Render3DState&) override {
        calls.push_back("draw_uv_sets");
    }
    void set_fog_color(std::uint32_t, std::uint32_t, std::uint32_t) override {
        calls.push_back("set_fog_color");
    }
    void flush_scene() override { calls.push_back("flush_scene"); }
    void end_frame() override { calls.push_back("end_frame"); }
    bool read_frame(std::vector<std::uint32_t>&, std::uint32_t&, std::uint32_t&) override {
        calls.push_back("read_frame");
        return false;
    }
    bool hold_frame() override {
        calls.push_back("hold_frame");
        return false;
    }
    bool restore_frame() override {
        calls.push_back("restore_frame");
        return false;
    }
    void release_held_frame() override { calls.push_back("release_held_frame"); }

private:
    // Reads width x height x 4 bytes with no gap between rows, so 3 x 2 pixels give 24 bytes. The
    // cast comes first so that the product is formed in std::size_t and not in int.
    static std::vector<std::uint8_t> copy(const std::uint8_t* pixels, std::int32_t width,
                                          std::int32_t height) {
        return std::vector<std::uint8_t>(pixels, pixels + static_cast<std::size_t>(width) * height * 4);
    }
};

}  // namespace sdlfe::test
