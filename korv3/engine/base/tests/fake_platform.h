/*
 * Stands in for the platform services: the fakes append chosen calls to public vectors and answer
 * from fixed values or from public fields a test sets beforehand. Record owns one of each and
 * hands out a korv3::Platform with plain pointers to them, so the Record must stay alive and in
 * place while that platform is in use. ReportingEngine is built on such a platform and collects
 * unported calls the same way. Nothing here empties the logs, so entries add up over the life of a
 * fake.
 */
#pragma once
// A fake platform record for the facade's service tests: a window, an alert,
// a renderer with a scripted last frame, a 2D screen and a music output that
// write down what they were asked.

#include <cstdint>
#include <string>
#include <vector>

#include "korv3/engine/base/game_engine.h"
#include "platform/alert.h"
#include "platform/music_output.h"
#include "platform/render3d.h"
#include "platform/screen2d.h"
#include "platform/window.h"

namespace fakeplat {

class Window final : public platform::Window {
public:
    std::uint32_t create(const std::string&, std::int32_t, std::int32_t) override { return 0x1234; }
    void set_title(const std::string&) override {}
    void show() override {}
    // Reports 0 by 0, unlike the 640 by 480 that Record puts in the platform.
    void size(std::int32_t& w, std::int32_t& h) override { w = h = 0; }
    void set_frame(std::int32_t fw, std::int32_t fh, std::int32_t cw, std::int32_t ch) override {
        // One entry of four numbers per call, in argument order: frames[0][2] is the first call's
        // `cw`.
        frames.push_back({fw, fh, cw, ch});
    }
    // Both sizes are written even when `desktop` is false; just the return value tells failure.
    bool desktop_size(std::int32_t& w, std::int32_t& h) override {
        w = 1920;
        h = 1080;
        return desktop;
    }
    std::vector<std::vector<std::int32_t>> frames;
    bool desktop = true;
};

class Alert final : public platform::Alert {
public:
    void notice(const std::string& text) override { asked.push_back(text); }
    std::int32_t ask(const std::string& text, const std::string& caption, std::int32_t style) override {
        // Caption "Quit", text "Leave?" and style 4 give "[Quit] Leave? 4". Notices go into the
        // same list as bare text, so the order between the two kinds is kept.
        asked.push_back("[" + caption + "] " + text + " " + std::to_string(style));
        return answer;
    }
    void clear_hook() override { ++hook_clears; }
    std::vector<std::string> asked;
    std::int32_t answer = 6;
    int hook_clears = 0;
};

class Render3D final : public platform::Render3D {
public:
    const char* driver_name() override { return "fake"; }
    // Leaves no entry in `texels`; the variant without mips and update_texture do.
    std::int32_t create_texture(std::int32_t, std::int32_t, const std::uint8_t*, std::uint8_t) override {
        return 1;
    }
    void release_texture(std::int32_t) override {}
    std::int32_t create_texture_no_mips(std::int32_t w, std::int32_t h, const std::uint8_t* pixels) override {
        // Copies 4 bytes a pixel, 16 for a 2 by 2 texture, so the test can inspect them after the
        // caller's buffer is gone.
        texels.emplace_back(pixels, pixels + 4 * w * h);
        // The same handle as create_texture gives, so handles don't tell textures apart; the order
        // in `texels` does.
        return 1;
    }
    void set_lod_bias(float) override {}
    void update_texture(std::int32_t, std::int32_t w, std::int32_t h, const std::uint8_t* pixels) override {
        texels.emplace_back(pixels, pixels + 4 * w * h);
    }
    void set_viewport(std::int32_t, std::int32_t, std::int32_t w, std::int32_t h) override {
        // The position is dropped, and get_viewport is unaffected: it answers from `viewport`,
        // which the test fills.
        ops.push_back("viewport " + std::to_string(w) + "x" + std::to_string(h));
    }
    bool get_viewport(std::int32_t& x, std::int32_t& y, std::int32_t& w, std::int32_t& h) override {
        // The outputs keep their old values here.
        if (!has_viewport) return false;
        x = viewport[0], y = viewport[1], w = viewport[2], h = viewport[3];
        return true;
    }
    void clear(std::uint32_t flags, std::uint32_t r, std::uint32_t g, std::uint32_t b) override {
        ops.push_back("clear " + std::to_string(flags) + " " + std::to_string(r) + " " + std::to_string(g) +
                      " " + std::to_string(b));
    }
    void clear_depth_rect(std::int32_t, std::int32_t, std::int32_t, std::int32_t) override {}
    void begin_scene() override { ops.push_back("begin_scene"); }
    void end_scene() override { ops.push_back("end_scene"); }
    void draw(std::uint8_t, const platform::Render3DVertex* vertices, std::int32_t count,
              const platform::Render3DState& state) override {
        ops.push_back("draw " + std::to_string(count));
        // Each draw adds one entry to `drawn` and one to `states`, so the same index in both
        // belongs to the same call.
        drawn.emplace_back(vertices, vertices + count);
        states.push_back(state);
    }
    // Leaves no trace in `ops` or `drawn`, so a test can't see these draws there.
    void draw_uv_sets(std::uint8_t, const std::uint32_t*, std::int32_t, std::int32_t,
                      const platform::Render3DState&) override {}
    void set_fog_color(std::uint32_t, std::uint32_t, std::uint32_t) override {}
    void flush_scene() override {}
    void end_frame() override { ops.push_back("end_frame"); }
    bool read_frame(std::vector<std::uint32_t>& pixels, std::uint32_t& width,
                    std::uint32_t& height) override {
        // An empty `frame` means there is no picture to read. The size isn't checked against the
        // pixel count, so set all three fields together.
        if (frame.empty()) return false;
        pixels = frame;
        width = frame_width;
        height = frame_height;
        return true;
    }
    bool hold_frame() override {
        // Logged before answering, so a refused hold shows up too.
        ops.push_back("hold");
        return can_hold;
    }
    bool restore_frame() override {
        ops.push_back("restore");
        return can_restore;
    }
    void release_held_frame() override { ops.push_back("release"); }

    // One list for several kinds of call, so a test can check their order, such as "begin_scene",
    // "draw 6", "end_scene".
    std::vector<std::string> ops;
    // Each draw's vertices and state; each texture's RGBA bytes as made or updated.
    std::vector<std::vector<platform::Render3DVertex>> drawn;
    std::vector<platform::Render3DState> states;
    std::vector<std::vector<std::uint8_t>> texels;
    bool has_viewport = false;
    std::int32_t viewport[4] = {0, 0, 0, 0};
    std::vector<std::uint32_t> frame;  // 0xAARRGGBB, rows top to bottom
    std::uint32_t frame_width = 0;
    std::uint32_t frame_height = 0;
    bool can_hold = true;
    bool can_restore = true;
};

class Screen2D final : public platform::Screen2D {
public:
    struct Call {
        bool overlay;
        std::int32_t width, height, pitch;
        std::uint16_t key;
        // Tells whether an alpha map was passed; its contents aren't kept.
        bool with_map;
        std::vector<std::uint16_t> pixels;
    };
    void present(const std::uint16_t* pixels, std::int32_t width, std::int32_t height, std::int32_t pitch,
                 bool) override {
        // A present has no key or map, so those fields are filled with 0 and false.
        calls.push_back({false, width, height, pitch, 0, false, copy(pixels, width, height)});
    }
    void overlay(const std::uint16_t* pixels, std::int32_t width, std::int32_t height, std::int32_t pitch,
                 bool, std::uint16_t key, const std::uint8_t* alpha_map, const std::uint16_t*) override {
        calls.push_back({true, width, height, pitch, key, alpha_map != nullptr, copy(pixels, width, height)});
    }
    // Reads w * h values in one run without using the pitch, so the copy matches the picture only
    // when rows follow each other without padding.
    static std::vector<std::uint16_t> copy(const std::uint16_t* p, std::int32_t w, std::int32_t h) {
        return std::vector<std::uint16_t>(p, p + static_cast<std::size_t>(w) * h);
    }
    std::vector<Call> calls;
};

class Music final : public platform::MusicOutput {
public:
    bool play(const std::string& path) override {
        ops.push_back("play " + path);
        // Succeeds for every path; no file is opened.
        return true;
    }
    void stop() override { ops.push_back("stop"); }
    void pause() override { ops.push_back("pause"); }
    void resume() override { ops.push_back("resume"); }
    void set_volume(std::uint32_t l, std::uint32_t r) override {
        ops.push_back("volume " + std::to_string(l) + " " + std::to_string(r));
    }
    std::vector<std::string> ops;
};

// The whole record; each test takes the objects it needs.
struct Record {
    Window window;
    Alert alert;
    Render3D render;
    Screen2D screen;
    Music music;

    korv3::Platform platform(bool with_render = true) {
        korv3::Platform r;
        r.window = &window;
        r.alert = &alert;
        // Passing false leaves the renderer pointer null while the other services stay in place.
        r.render3d = with_render ? &render : nullptr;
        r.screen2d = &screen;
        r.music = &music;
        r.memory_mib = 512;
        r.window_width = 640;
        r.window_height = 480;
        return r;
    }
};

// A facade that writes down every unported report with its arguments, one line
// each ("name 1 2"), and answers 0.
class ReportingEngine : public korv3::GameEngine {
public:
    explicit ReportingEngine(const korv3::Platform& record) : GameEngine(record, "kv3") {}
    std::int64_t unported(const char* name, qgame::UnportedArgs args) override {
        std::string line = name;
        // `end` is one past the last argument; with no arguments the line is just the name.
        for (const qgame::UnportedArg* a = args.begin; a != args.end; ++a) {
            // Narrowed to a signed 32-bit number, so an integer 0xFFFFFFFF is written as -1.
            line += " " + std::to_string(static_cast<std::int32_t>(a->value));
        }
        reports.push_back(line);
        return 0;
    }
    std::vector<std::string> reports;
};

}  // namespace fakeplat
