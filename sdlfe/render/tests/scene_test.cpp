// Scenes of the GPU renderer: how draws become triangles and runs, the scene
// target's fit, the shader uniforms, and what the scenes put in the target,
// read back pixel by pixel from this machine's software Vulkan.

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/render3d.h"
#include "sdlfe/render/render3d.h"
#include "sdlfe/render/scene_uniforms.h"
#include "sdlfe/render/shader_formats.h"
#include "sdlfe/render/tests/gpu_session.h"
#include "sdlfe/render/window_frame.h"

namespace {

using platform::Render3DState;
using platform::Render3DVertex;
using sdlfe::SdlRender3D;

constexpr std::uint8_t kStrip = 5;
constexpr std::uint8_t kFan = 6;
constexpr std::uint8_t kPoints = 1;

Render3DVertex vertex(float x, float y, float z = 0.5f, std::uint32_t diffuse = 0xFFFFFFFFu,
                      std::uint32_t specular = 0xFF000000u) {
    return Render3DVertex{x, y, z, 1.0f, diffuse, specular, 0.0f, 0.0f};
}

// Vertices told apart by x (their index), for checking which went where.
std::vector<Render3DVertex> numbered(int n) {
    std::vector<Render3DVertex> v;
    for (int i = 0; i < n; ++i) {
        Render3DVertex x = vertex(static_cast<float>(i), 100.0f + static_cast<float>(i));
        x.diffuse = 0xFF000000u + static_cast<std::uint32_t>(i);
        x.u = static_cast<float>(i) / 10.0f;
        v.push_back(x);
    }
    return v;
}

std::vector<int> order_of(const std::vector<Render3DVertex>& vs) {
    std::vector<int> out;
    for (const Render3DVertex& v : vs) {
        out.push_back(static_cast<int>(v.x));
    }
    return out;
}

// An axis-aligned rectangle in viewport units as a fan of four.
void rect(SdlRender3D& r, float left, float top, float right, float bottom, float z, std::uint32_t diffuse,
          const Render3DState& state, std::uint32_t specular = 0xFF000000u) {
    const Render3DVertex quad[4] = {
        vertex(left, top, z, diffuse, specular), vertex(right, top, z, diffuse, specular),
        vertex(right, bottom, z, diffuse, specular), vertex(left, bottom, z, diffuse, specular)};
    r.draw(kFan, quad, 4, state);
}

void full(SdlRender3D& r, float z, std::uint32_t diffuse, const Render3DState& state,
          std::uint32_t specular = 0xFF000000u) {
    rect(r, 0.0f, 0.0f, 640.0f, 480.0f, z, diffuse, state, specular);
}

Render3DState opaque() {
    Render3DState s;
    s.depth_always = 1;
    return s;
}

struct Frame {
    std::vector<std::uint32_t> pixels;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t at(std::uint32_t x, std::uint32_t y) const { return pixels.at(std::size_t{y} * width + x); }
    // The target pixel at the centre of viewport unit (x, y) with the default
    // 640 x 480 viewport on the 1280 x 960 target.
    std::uint32_t unit(int x, int y) const {
        return at(static_cast<std::uint32_t>(x * 2 + 1), static_cast<std::uint32_t>(y * 2 + 1));
    }
};

Frame read(SdlRender3D& r) {
    Frame f;
    EXPECT_TRUE(r.read_frame(f.pixels, f.width, f.height));
    return f;
}

std::string hex(std::uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", v);
    return text;
}

// Each of the four channels of 0xAARRGGBB within `tolerance`.
::testing::AssertionResult near_colour(std::uint32_t got, std::uint32_t want, int tolerance = 2) {
    for (int shift = 0; shift < 32; shift += 8) {
        const int g = static_cast<int>((got >> shift) & 0xFF);
        const int w = static_cast<int>((want >> shift) & 0xFF);
        if (std::abs(g - w) > tolerance) {
            return ::testing::AssertionFailure() << "got " << hex(got) << ", want " << hex(want);
        }
    }
    return ::testing::AssertionSuccess();
}

std::uint32_t argb(double a, double r, double g, double b) {
    auto byte = [](double v) {
        const long n = std::lround(v);
        return static_cast<std::uint32_t>(n < 0 ? 0 : (n > 255 ? 255 : n));
    };
    return byte(a) << 24 | byte(r) << 16 | byte(g) << 8 | byte(b);
}

// A renderer on an offscreen device without a window: 1280 x 960 target.
#define OFFSCREEN_RENDERER(r)                \
    KV3_GPU_OFFSCREEN_SESSION(session_);     \
    SdlRender3D r(session_.device, nullptr); \
    ASSERT_TRUE(r.ready())

// ---------------------------------------------------------------------------
// Pure helpers.

TEST(SharpScale, FollowsTargetOverViewportNeverBelowOne) {
    struct Case {
        bool screen;
        std::int32_t viewport;
        std::uint32_t target;
        float want;
    };
    const Case cases[] = {
        {true, 640, 1440, 2.25f}, {true, 480, 1080, 2.25f}, {true, 640, 400, 1.0f},   {true, 640, 640, 1.0f},
        {true, 640, 1280, 2.0f},  {true, 640, 960, 1.5f},   {false, 640, 1440, 0.0f}, {false, 640, 400, 0.0f},
        {true, 0, 1440, 0.0f},    {true, -640, 1440, 0.0f}, {true, 640, 0, 0.0f},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sdlfe::sharp_scale(c.screen, c.viewport, c.target), c.want)
            << c.screen << " " << c.viewport << " " << c.target;
    }
}

TEST(SceneArea, LetterboxesToTheFrameShape) {
    struct Case {
        std::int32_t frame_w, frame_h;
        bool keep;
        float w, h;
        float x, y, aw, ah;
    };
    const Case cases[] = {
        {640, 480, true, 1920, 1080, 240, 0, 1440, 1080},
        {640, 480, false, 1920, 1080, 0, 0, 1920, 1080},
        {640, 480, true, 1280, 960, 0, 0, 1280, 960},
        {640, 480, true, 1000, 1000, 0, 125, 1000, 750},
        {640, 480, true, 1921, 1080, 240, 0, 1440, 1080},  // the offset is floored
        {4, 3, true, 10, 100, 0, 46, 10, 8},               // 7.5 rounds away from 0
        {1600, 900, true, 1280, 960, 0, 120, 1280, 720},
        {0, 480, true, 1920, 1080, 0, 0, 1920, 1080},  // a frame size below 1: the whole surface
        {640, 0, true, 1920, 1080, 0, 0, 1920, 1080},
    };
    for (const Case& c : cases) {
        sdlfe::WindowFrame frame;
        frame.frame_width = c.frame_w;
        frame.frame_height = c.frame_h;
        frame.keep_aspect = c.keep;
        const sdlfe::SceneArea a = sdlfe::scene_area(&frame, c.w, c.h);
        EXPECT_EQ(a.x, c.x) << c.frame_w << "x" << c.frame_h << " in " << c.w << "x" << c.h;
        EXPECT_EQ(a.y, c.y) << c.frame_w << "x" << c.frame_h << " in " << c.w << "x" << c.h;
        EXPECT_EQ(a.width, c.aw) << c.frame_w << "x" << c.frame_h << " in " << c.w << "x" << c.h;
        EXPECT_EQ(a.height, c.ah) << c.frame_w << "x" << c.frame_h << " in " << c.w << "x" << c.h;
    }
    const sdlfe::SceneArea none = sdlfe::scene_area(nullptr, 800, 600);
    EXPECT_EQ(none.x, 0.0f);
    EXPECT_EQ(none.width, 800.0f);
    EXPECT_EQ(none.height, 600.0f);
}

TEST(ShaderFormats, DeviceIsAskedForDxilMslAndTheSpirvWeCarry) {
    EXPECT_EQ(sdlfe::shader_formats_wanted(), static_cast<std::uint32_t>(0x18 | SDL_GPU_SHADERFORMAT_SPIRV));
    // A device made with that request takes our programs.
    SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "offscreen");
    ASSERT_TRUE(SDL_Init(SDL_INIT_VIDEO)) << SDL_GetError();
    SDL_GPUDevice* device = SDL_CreateGPUDevice(sdlfe::shader_formats_wanted(), false, nullptr);
    ASSERT_NE(device, nullptr) << SDL_GetError();
    {
        SdlRender3D r(device, nullptr);
        EXPECT_TRUE(r.ready());
    }
    SDL_DestroyGPUDevice(device);
    SDL_Quit();
    SDL_ResetHint(SDL_HINT_VIDEO_DRIVER);
}

// ---------------------------------------------------------------------------
// Construction and the small operations.

TEST(Render3DScene, DriverNameAndDefaults) {
    OFFSCREEN_RENDERER(r);
    EXPECT_STREQ(r.driver_name(), "SDL GPU (vulkan)");
    // Without a window the target is the swapchain-less default.
    EXPECT_EQ(r.target_format(), static_cast<std::uint32_t>(SDL_GPU_TEXTUREFORMAT_B8G8R8A8_UNORM));
    std::int32_t x = -1, y = -1, w = -1, h = -1;
    EXPECT_TRUE(r.get_viewport(x, y, w, h));
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    r.set_viewport(-3, 7, 320, 200);
    EXPECT_TRUE(r.get_viewport(x, y, w, h));
    EXPECT_EQ(x, -3);
    EXPECT_EQ(y, 7);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 200);
    EXPECT_EQ(r.pipeline_count(), 0u);
    EXPECT_EQ(r.sampler_count(), 0u);
    EXPECT_EQ(r.target_width(), 0u);
}

TEST(Render3DScene, WithoutDeviceNotReadyAndDriverNone) {
    std::fflush(stderr);
    testing::internal::CaptureStderr();
    {
        SdlRender3D r(nullptr, nullptr);
        EXPECT_FALSE(r.ready());
        EXPECT_STREQ(r.driver_name(), "SDL GPU (none)");
        // Nothing to draw on: the scene is kept, nothing breaks.
        rect(r, 0, 0, 10, 10, 0.5f, 0xFFFFFFFFu, opaque());
        r.end_scene();
        EXPECT_EQ(r.scene_runs().size(), 1u);
        r.flush_scene();
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.rfind("SdlRender3D shaders: ", 0), 0u) << err;
    EXPECT_EQ(err.back(), '\n');
}

// ---------------------------------------------------------------------------
// Triangles and runs (no drawing).

TEST(Render3DScene, StripFanAndPointExpansion) {
    OFFSCREEN_RENDERER(r);
    const std::vector<Render3DVertex> v = numbered(5);
    r.begin_scene();
    r.draw(kStrip, v.data(), 5, opaque());
    EXPECT_EQ(order_of(r.scene_vertices()), (std::vector<int>{0, 1, 2, 2, 1, 3, 2, 3, 4}));

    r.begin_scene();
    r.draw(kFan, v.data(), 5, opaque());
    EXPECT_EQ(order_of(r.scene_vertices()), (std::vector<int>{0, 1, 2, 0, 2, 3, 0, 3, 4}));
    // The copies carry every field.
    EXPECT_EQ(std::memcmp(&r.scene_vertices()[4], &v[2], sizeof(Render3DVertex)), 0);

    // Strips and fans of 3 give one triangle; fewer give nothing and no run.
    for (std::uint8_t type : {kStrip, kFan}) {
        r.begin_scene();
        r.draw(type, v.data(), 3, opaque());
        EXPECT_EQ(order_of(r.scene_vertices()), (std::vector<int>{0, 1, 2}));
        for (std::int32_t count : {2, 1, 0, -1, -100}) {
            r.begin_scene();
            r.draw(type, v.data(), count, opaque());
            EXPECT_TRUE(r.scene_vertices().empty()) << int{type} << " " << count;
            EXPECT_TRUE(r.scene_runs().empty()) << int{type} << " " << count;
        }
    }

    // Any other type is a point list: a square one unit wide per vertex.
    for (std::uint8_t type :
         {kPoints, std::uint8_t{0}, std::uint8_t{4}, std::uint8_t{7}, std::uint8_t{255}}) {
        r.begin_scene();
        Render3DVertex p = vertex(10.0f, 20.0f, 0.25f, 0x80112233u, 0x40000000u);
        p.rhw = 0.5f;
        p.u = 0.75f;
        p.v = 0.125f;
        r.draw(type, &p, 1, opaque());
        const auto& out = r.scene_vertices();
        ASSERT_EQ(out.size(), 6u) << int{type};
        const float want[6][2] = {{10, 20}, {11, 20}, {10, 21}, {11, 20}, {11, 21}, {10, 21}};
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(out[i].x, want[i][0]) << i;
            EXPECT_EQ(out[i].y, want[i][1]) << i;
            EXPECT_EQ(out[i].z, 0.25f);
            EXPECT_EQ(out[i].rhw, 0.5f);
            EXPECT_EQ(out[i].diffuse, 0x80112233u);
            EXPECT_EQ(out[i].specular, 0x40000000u);
            EXPECT_EQ(out[i].u, 0.75f);
            EXPECT_EQ(out[i].v, 0.125f);
        }
        ASSERT_EQ(r.scene_runs().size(), 1u);
        EXPECT_EQ(r.scene_runs()[0].first, 0);
        EXPECT_EQ(r.scene_runs()[0].count, 6);
    }
    r.begin_scene();
    r.draw(kPoints, v.data(), 5, opaque());
    EXPECT_EQ(r.scene_vertices().size(), 30u);
    r.draw(kStrip, nullptr, 5, opaque());  // no vertices: nothing
    EXPECT_EQ(r.scene_vertices().size(), 30u);
    r.begin_scene();
    EXPECT_TRUE(r.scene_vertices().empty());
    EXPECT_TRUE(r.scene_runs().empty());
}

TEST(Render3DScene, RunsMergeOnlyOnTheFieldsThatDraw) {
    OFFSCREEN_RENDERER(r);
    const std::vector<Render3DVertex> v = numbered(3);
    Render3DState base;
    base.texture = 4;
    base.address_u = 1;
    base.address_v = 3;
    base.depth_write = 1;

    struct Change {
        const char* field;
        void (*apply)(Render3DState&);
        bool splits;
    };
    const Change changes[] = {
        {"texture", [](Render3DState& s) { s.texture = 5; }, true},
        {"address_u", [](Render3DState& s) { s.address_u = 3; }, true},
        {"address_v", [](Render3DState& s) { s.address_v = 1; }, true},
        {"blend", [](Render3DState& s) { s.blend = 1; }, true},
        {"multiply", [](Render3DState& s) { s.multiply = 1; }, true},
        {"depth_write", [](Render3DState& s) { s.depth_write = 0; }, true},
        {"depth_always", [](Render3DState& s) { s.depth_always = 1; }, true},
        {"alpha_modulate", [](Render3DState& s) { s.alpha_modulate = 1; }, true},
        {"fog", [](Render3DState& s) { s.fog = 1; }, true},
        {"wireframe", [](Render3DState& s) { s.wireframe = 1; }, true},
        {"screen_space", [](Render3DState& s) { s.screen_space = 1; }, true},
        {"mode", [](Render3DState& s) { s.mode = 9; }, false},
        {"white_diffuse", [](Render3DState& s) { s.white_diffuse = 1; }, false},
        {"uv_set", [](Render3DState& s) { s.uv_set = 2; }, false},
    };
    for (const Change& c : changes) {
        Render3DState other = base;
        c.apply(other);
        r.begin_scene();
        r.draw(kStrip, v.data(), 3, base);
        r.draw(kFan, v.data(), 3, other);
        const auto& runs = r.scene_runs();
        if (c.splits) {
            ASSERT_EQ(runs.size(), 2u) << c.field;
            EXPECT_EQ(runs[1].first, 3) << c.field;
            EXPECT_EQ(runs[1].count, 3) << c.field;
            EXPECT_EQ(std::memcmp(&runs[1].state, &other, sizeof other), 0) << c.field;
        } else {
            ASSERT_EQ(runs.size(), 1u) << c.field;
            EXPECT_EQ(runs[0].count, 6) << c.field;
            // The run keeps the state it began with.
            EXPECT_EQ(std::memcmp(&runs[0].state, &base, sizeof base), 0) << c.field;
        }
    }

    // Equal draws keep growing one run, points included.
    r.begin_scene();
    r.draw(kStrip, v.data(), 3, base);
    r.draw(kStrip, v.data(), 3, base);
    r.draw(kPoints, v.data(), 1, base);
    ASSERT_EQ(r.scene_runs().size(), 1u);
    EXPECT_EQ(r.scene_runs()[0].count, 12);
    // A draw that adds nothing does not break the run.
    r.draw(kStrip, v.data(), 2, opaque());
    r.draw(kStrip, v.data(), 3, base);
    ASSERT_EQ(r.scene_runs().size(), 1u);
    EXPECT_EQ(r.scene_runs()[0].count, 15);
}

TEST(Render3DScene, FogColourIsPartOfTheRun) {
    OFFSCREEN_RENDERER(r);
    const std::vector<Render3DVertex> v = numbered(3);
    r.set_fog_color(0x110, 0x220, 0xFF30);  // only the low 8 bits count
    r.begin_scene();
    r.draw(kStrip, v.data(), 3, opaque());
    ASSERT_EQ(r.scene_runs().size(), 1u);
    EXPECT_EQ(r.scene_runs()[0].fog[0], 16.0f / 255.0f);
    EXPECT_EQ(r.scene_runs()[0].fog[1], 32.0f / 255.0f);
    EXPECT_EQ(r.scene_runs()[0].fog[2], 48.0f / 255.0f);
    // The same colour again: still one run.
    r.set_fog_color(16, 32, 48);
    r.draw(kStrip, v.data(), 3, opaque());
    EXPECT_EQ(r.scene_runs().size(), 1u);
    // Another colour: a new run, carrying the new colour; the first keeps its own.
    r.set_fog_color(16, 32, 49);
    r.draw(kStrip, v.data(), 3, opaque());
    ASSERT_EQ(r.scene_runs().size(), 2u);
    EXPECT_EQ(r.scene_runs()[0].fog[2], 48.0f / 255.0f);
    EXPECT_EQ(r.scene_runs()[1].fog[2], 49.0f / 255.0f);
    EXPECT_EQ(r.scene_runs()[1].first, 6);
}

TEST(Render3DScene, ClearDepthRectIsAFanWithItsOwnRun) {
    OFFSCREEN_RENDERER(r);
    const std::vector<Render3DVertex> v = numbered(3);
    r.begin_scene();
    r.draw(kStrip, v.data(), 3, opaque());
    r.clear_depth_rect(10, 20, 30, 40);
    ASSERT_EQ(r.scene_runs().size(), 2u);
    const auto& cdr = r.scene_runs()[1];
    EXPECT_EQ(cdr.first, 3);
    EXPECT_EQ(cdr.count, 6);
    Render3DState want;
    want.texture = -1;
    want.address_u = 1;
    want.address_v = 1;
    want.blend = 1;
    want.depth_write = 1;
    want.depth_always = 1;
    EXPECT_EQ(std::memcmp(&cdr.state, &want, sizeof want), 0);
    const float corners[6][2] = {{10, 20}, {30, 20}, {30, 40}, {10, 20}, {30, 40}, {10, 40}};
    for (int i = 0; i < 6; ++i) {
        const Render3DVertex& c = r.scene_vertices()[static_cast<std::size_t>(3 + i)];
        EXPECT_EQ(c.x, corners[i][0]) << i;
        EXPECT_EQ(c.y, corners[i][1]) << i;
        EXPECT_EQ(c.z, 0.0f);
        EXPECT_EQ(c.rhw, 1.0f);
        EXPECT_EQ(c.diffuse, 0u);
        EXPECT_EQ(c.specular, 0xFF000000u);
        EXPECT_EQ(c.u, 0.0f);
        EXPECT_EQ(c.v, 0.0f);
    }
    // The next draw in the earlier state starts a third run: merging looks
    // only at the run just before.
    r.draw(kStrip, v.data(), 3, opaque());
    ASSERT_EQ(r.scene_runs().size(), 3u);
    EXPECT_EQ(r.scene_runs()[2].first, 9);
    // A draw in the clear's own state joins it when it follows directly.
    r.clear_depth_rect(0, 0, 5, 5);
    r.draw(kStrip, v.data(), 3, want);
    ASSERT_EQ(r.scene_runs().size(), 4u);
    EXPECT_EQ(r.scene_runs()[3].count, 9);
}

// A renderer whose draw is watched, as a recorder wrapping it would be.
class CountingRender3D : public SdlRender3D {
public:
    using SdlRender3D::SdlRender3D;
    void draw(std::uint8_t primitive, const Render3DVertex* vertices, std::int32_t count,
              const Render3DState& state) override {
        ++draws;
        SdlRender3D::draw(primitive, vertices, count, state);
    }
    int draws = 0;
};

TEST(Render3DScene, DrawUvSetsConvertsThroughTheVirtualDraw) {
    KV3_GPU_OFFSCREEN_SESSION(s);
    CountingRender3D r(s.device, nullptr);
    ASSERT_TRUE(r.ready());
    auto word = [](float f) {
        std::uint32_t w;
        std::memcpy(&w, &f, 4);
        return w;
    };
    // Three vertices of two pairs each: 10 words a vertex.
    std::vector<std::uint32_t> words;
    for (int i = 0; i < 3; ++i) {
        const float fi = static_cast<float>(i);
        const std::uint32_t vw[10] = {word(fi),    word(2.0f),      word(0.5f), word(1.0f),      0x80102030u,
                                      0x7F000000u, word(0.1f + fi), word(0.2f), word(0.3f + fi), word(0.4f)};
        words.insert(words.end(), vw, vw + 10);
    }
    Render3DState st = opaque();
    st.uv_set = 1;
    st.white_diffuse = 1;
    r.begin_scene();
    r.draw_uv_sets(kStrip, words.data(), 2, 3, st);
    EXPECT_EQ(r.draws, 1);
    ASSERT_EQ(r.scene_vertices().size(), 3u);
    for (int i = 0; i < 3; ++i) {
        const Render3DVertex& v = r.scene_vertices()[static_cast<std::size_t>(i)];
        EXPECT_EQ(v.x, static_cast<float>(i));
        EXPECT_EQ(v.diffuse, 0x80FFFFFFu);
        EXPECT_EQ(v.specular, 0x7F000000u);
        EXPECT_EQ(v.u, 0.3f + static_cast<float>(i));
        EXPECT_EQ(v.v, 0.4f);
    }
    // A pair number past the vertex's pairs takes pair 0; white_diffuse 0 keeps the colour.
    st.uv_set = 2;
    st.white_diffuse = 0;
    r.begin_scene();
    r.draw_uv_sets(kStrip, words.data(), 2, 3, st);
    ASSERT_EQ(r.scene_vertices().size(), 3u);
    EXPECT_EQ(r.scene_vertices()[0].diffuse, 0x80102030u);
    EXPECT_EQ(r.scene_vertices()[0].u, 0.1f);
    EXPECT_EQ(r.scene_vertices()[0].v, 0.2f);
    // Nothing to convert: no draw at all.
    r.draw_uv_sets(kStrip, words.data(), 2, 0, st);
    r.draw_uv_sets(kStrip, nullptr, 2, 3, st);
    EXPECT_EQ(r.draws, 2);
    // No pair: coordinates (0, 0), and nothing is read past the 6 words (ASan watches).
    const std::vector<std::uint32_t> bare = {word(1.0f), word(2.0f),  word(0.5f),
                                             word(1.0f), 0xFF000000u, 0xFF000000u};
    r.begin_scene();
    r.draw_uv_sets(kPoints, bare.data(), 0, 1, st);
    ASSERT_EQ(r.scene_vertices().size(), 6u);
    EXPECT_EQ(r.scene_vertices()[0].u, 0.0f);
    EXPECT_EQ(r.scene_vertices()[0].v, 0.0f);
    // clear_depth_rect goes through the virtual draw as well.
    r.clear_depth_rect(0, 0, 1, 1);
    EXPECT_EQ(r.draws, 4);
}

// A scene of two runs with a viewport, drawn; what the scene's end wrote to
// the error stream.
std::string stats_scene(SdlRender3D& r, const std::vector<Render3DVertex>& v) {
    r.set_fog_color(0, 0, 0);
    r.begin_scene();
    r.draw(kStrip, v.data(), 4, opaque());
    r.set_fog_color(1, 2, 3);
    r.draw(kStrip, v.data(), 3, opaque());
    r.set_viewport(5, -6, 320, 240);
    std::fflush(stderr);
    testing::internal::CaptureStderr();
    r.end_scene();
    return testing::internal::GetCapturedStderr();
}

// Draws the scene with the stats line asked for, before and after textures
// are made, and ends the process. The environment asks for the line before
// any renderer or graphics driver thread is made: the C library's setenv is
// not safe beside another thread's getenv, and the driver's threads read the
// environment.
[[noreturn]] void draw_scenes_asking_for_stats() {
    setenv("KV3_R3D_STATS", "", 1);  // set to anything, even empty
    {
        ::sdlfe::test::GpuSession session;
        if (!session.ok) std::exit(2);
        SdlRender3D r(session.device, nullptr);
        if (!r.ready()) std::exit(3);
        const std::vector<Render3DVertex> v = numbered(4);
        std::fputs(stats_scene(r, v).c_str(), stderr);
        // Textures count every id made, released ones included.
        const std::uint8_t pixel[4] = {1, 2, 3, 4};
        const std::int32_t first = r.create_texture_no_mips(1, 1, pixel);
        if (first < 0 || r.create_texture_no_mips(1, 1, pixel) < 0) std::exit(4);
        r.release_texture(first);
        std::fputs(stats_scene(r, v).c_str(), stderr);
        std::fflush(stderr);
    }
    std::exit(0);
}

TEST(Render3DScene, StatsLineWhenAsked) {
    // In a process of its own, started afresh before this one makes any
    // renderer.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(draw_scenes_asking_for_stats(), ::testing::ExitedWithCode(0),
                "Render3D scene: 3 triangles in 2 runs, 0 textures, viewport 5 -6 320 240\n"
                "Render3D scene: 3 triangles in 2 runs, 2 textures, viewport 5 -6 320 240\n");

    // Not asked for: no line. (Unset only when a developer's shell set it:
    // changing the environment is safe only before the driver's threads.)
    if (std::getenv("KV3_R3D_STATS") != nullptr) {
        ASSERT_EQ(unsetenv("KV3_R3D_STATS"), 0);
    }
    OFFSCREEN_RENDERER(r);
    const std::vector<Render3DVertex> v = numbered(4);
    EXPECT_EQ(stats_scene(r, v), "");
    // The scene was drawn and emptied.
    EXPECT_TRUE(r.scene_vertices().empty());
    EXPECT_TRUE(r.scene_runs().empty());
}

// ---------------------------------------------------------------------------
// The scene target.

TEST(Render3DScene, NullWindowTargetIs1280x960AndFollowsTheFrame) {
    OFFSCREEN_RENDERER(r);
    r.begin_scene();
    r.end_scene();
    EXPECT_EQ(r.target_width(), 1280u);
    EXPECT_EQ(r.target_height(), 960u);
    EXPECT_EQ(r.area().width, 1280.0f);

    sdlfe::WindowFrame frame;
    frame.frame_width = 1600;
    frame.frame_height = 900;
    frame.keep_aspect = false;
    r.set_window_frame(&frame);
    r.end_scene();
    EXPECT_EQ(r.target_width(), 1280u);  // keep aspect not set: the whole window
    EXPECT_EQ(r.target_height(), 960u);
    frame.keep_aspect = true;
    r.end_scene();
    EXPECT_EQ(r.target_width(), 1280u);
    EXPECT_EQ(r.target_height(), 720u);
    EXPECT_EQ(r.area().x, 0.0f);
    EXPECT_EQ(r.area().y, 120.0f);
    EXPECT_EQ(r.area().height, 720.0f);
}

TEST(Render3DSceneWindow, TargetFitsTheWindowArea) {
    KV3_GPU_WINDOW_SESSION(s, 1920, 1080);
    ASSERT_TRUE(sdlfe::test::resize_window(s.window, 1920, 1080));
    int pw = 0, ph = 0;
    ASSERT_TRUE(SDL_GetWindowSizeInPixels(s.window, &pw, &ph));
    ASSERT_EQ(pw, 1920);
    ASSERT_EQ(ph, 1080);

    SdlRender3D r(s.device, s.window);
    ASSERT_TRUE(r.ready());
    EXPECT_EQ(r.target_format(),
              static_cast<std::uint32_t>(SDL_GetGPUSwapchainTextureFormat(s.device, s.window)));
    sdlfe::WindowFrame frame;
    frame.frame_width = 640;
    frame.frame_height = 480;
    frame.keep_aspect = true;
    r.set_window_frame(&frame);
    r.clear(1, 10, 20, 30);
    r.end_scene();
    EXPECT_EQ(r.target_width(), 1440u);
    EXPECT_EQ(r.target_height(), 1080u);
    EXPECT_EQ(r.area().x, 240.0f);
    EXPECT_EQ(r.area().y, 0.0f);
    EXPECT_EQ(r.area().width, 1440.0f);
    EXPECT_EQ(r.area().height, 1080.0f);

    frame.keep_aspect = false;
    r.end_scene();
    EXPECT_EQ(r.target_width(), 1920u);
    EXPECT_EQ(r.target_height(), 1080u);
    EXPECT_EQ(r.area().x, 0.0f);

    // A new window size re-creates the target; its old picture is gone.
    Frame before = read(r);
    ASSERT_FALSE(before.pixels.empty());
    EXPECT_TRUE(near_colour(before.at(5, 5), argb(255, 10, 20, 30), 0));
    r.clear(0, 255, 255, 255);  // depth only: a fresh target then starts black
    ASSERT_TRUE(sdlfe::test::resize_window(s.window, 1024, 768));
    r.end_scene();
    EXPECT_EQ(r.target_width(), 1024u);
    EXPECT_EQ(r.target_height(), 768u);
    const Frame after = read(r);
    EXPECT_EQ(after.width, 1024u);
    EXPECT_TRUE(near_colour(after.at(5, 5), 0xFF000000u, 0));
}

// ---------------------------------------------------------------------------
// Pixels.

TEST(Render3DPixels, FlatColoursAreAarrggbb) {
    OFFSCREEN_RENDERER(r);
    r.clear(1, 0, 0, 0);
    r.begin_scene();
    rect(r, 0, 0, 320, 480, 0.5f, 0xFF123456u, opaque());
    rect(r, 320, 0, 640, 240, 0.5f, 0xFFFF0000u, opaque());
    rect(r, 320, 240, 640, 480, 0.5f, 0x80000000u | 0x0000FFu, opaque());  // alpha written as given
    r.end_scene();
    const Frame f = read(r);
    ASSERT_EQ(f.width, 1280u);
    ASSERT_EQ(f.height, 960u);
    EXPECT_TRUE(near_colour(f.unit(100, 100), 0xFF123456u));
    EXPECT_TRUE(near_colour(f.unit(500, 100), 0xFFFF0000u));
    EXPECT_TRUE(near_colour(f.unit(500, 400), 0x800000FFu));
    // The rectangles' edges fall on the target's pixel edges.
    EXPECT_TRUE(near_colour(f.at(639, 0), 0xFF123456u));
    EXPECT_TRUE(near_colour(f.at(640, 0), 0xFFFF0000u));
    EXPECT_TRUE(near_colour(f.at(1279, 479), 0xFFFF0000u));
    EXPECT_TRUE(near_colour(f.at(1279, 480), 0x800000FFu));
    // Colours interpolate along a triangle: a left-to-right gradient.
    r.clear(1, 0, 0, 0);
    r.begin_scene();
    const Render3DVertex g[4] = {vertex(0, 0, 0.5f, 0xFF000000u), vertex(640, 0, 0.5f, 0xFFFF0000u),
                                 vertex(640, 480, 0.5f, 0xFFFF0000u), vertex(0, 480, 0.5f, 0xFF000000u)};
    r.draw(kFan, g, 4, opaque());
    r.end_scene();
    const Frame gf = read(r);
    EXPECT_TRUE(near_colour(gf.at(640, 100), argb(255, 127.5, 0, 0), 2));
}

TEST(Render3DPixels, ViewportMapsToTheWholeTarget) {
    OFFSCREEN_RENDERER(r);
    struct Case {
        std::int32_t x, y, w, h;
        float px, py;        // a point at the viewport's centre
        std::uint32_t size;  // target pixels a point unit covers
    };
    const Case cases[] = {
        {0, 0, 640, 480, 320, 240, 2},
        {100, 50, 640, 480, 420, 290, 2},
        {0, 0, 320, 240, 160, 120, 4},
        {-40, -30, 1280, 960, 600, 450, 1},
    };
    for (const Case& c : cases) {
        r.set_viewport(c.x, c.y, c.w, c.h);
        r.clear(1, 0, 0, 0);
        r.begin_scene();
        const Render3DVertex p = vertex(c.px, c.py, 0.5f, 0xFF00FF00u);
        r.draw(kPoints, &p, 1, opaque());
        r.end_scene();
        const Frame f = read(r);
        ASSERT_EQ(f.width, 1280u);
        // The point's square starts at the target's centre and goes right and down.
        for (std::uint32_t dy = 0; dy < c.size; ++dy) {
            for (std::uint32_t dx = 0; dx < c.size; ++dx) {
                EXPECT_TRUE(near_colour(f.at(640 + dx, 480 + dy), 0xFF00FF00u))
                    << c.w << " " << dx << "," << dy;
            }
        }
        EXPECT_TRUE(near_colour(f.at(639, 480), 0xFF000000u)) << c.w;
        EXPECT_TRUE(near_colour(f.at(640, 479), 0xFF000000u)) << c.w;
        EXPECT_TRUE(near_colour(f.at(640 + c.size, 480), 0xFF000000u)) << c.w;
        EXPECT_TRUE(near_colour(f.at(640, 480 + c.size), 0xFF000000u)) << c.w;
    }
}

TEST(Render3DPixels, ViewportIsTheOneCurrentAtEndScene) {
    OFFSCREEN_RENDERER(r);
    r.clear(1, 0, 0, 0);
    r.begin_scene();
    r.set_viewport(0, 0, 640, 480);
    rect(r, 0, 0, 320, 240, 0.5f, 0xFFFFFFFFu, opaque());
    r.set_viewport(0, 0, 320, 240);  // applies to the whole scene
    r.end_scene();
    const Frame f = read(r);
    EXPECT_TRUE(near_colour(f.at(1270, 950), 0xFFFFFFFFu));
}

TEST(Render3DPixels, RhwDividesThePositionAndLeavesTheMapping) {
    OFFSCREEN_RENDERER(r);
    r.clear(1, 0, 0, 0);
    r.begin_scene();
    // rhw of 0.25 (w = 4) and of 0 or below (counted as 1) land where rhw 1 does.
    Render3DVertex q[4] = {vertex(0, 0, 0.5f, 0xFF0000FFu), vertex(320, 0, 0.5f, 0xFF0000FFu),
                           vertex(320, 240, 0.5f, 0xFF0000FFu), vertex(0, 240, 0.5f, 0xFF0000FFu)};
    q[0].rhw = 0.25f;
    q[1].rhw = 0.0f;
    q[2].rhw = -2.0f;
    q[3].rhw = 0.5f;
    r.draw(kFan, q, 4, opaque());
    r.end_scene();
    const Frame f = read(r);
    EXPECT_TRUE(near_colour(f.at(630, 470), 0xFF0000FFu));
    EXPECT_TRUE(near_colour(f.at(5, 5), 0xFF0000FFu));
    EXPECT_TRUE(near_colour(f.at(645, 100), 0xFF000000u));
    EXPECT_TRUE(near_colour(f.at(100, 485), 0xFF000000u));
}

TEST(Render3DPixels, DepthKeepsTheLargerZ) {
    OFFSCREEN_RENDERER(r);
    Render3DState write;
    write.depth_write = 1;
    Render3DState test_only;
    Render3DState always = write;
    always.depth_always = 1;
    struct Step {
        float z;
        std::uint32_t colour;
        Render3DState state;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
        std::uint32_t want;
    };
    const Case cases[] = {
        {"nearer wins", {{0.5f, 0xFFFF0000u, write}, {0.7f, 0xFF00FF00u, write}}, 0xFF00FF00u},
        {"farther loses", {{0.5f, 0xFFFF0000u, write}, {0.3f, 0xFF00FF00u, write}}, 0xFFFF0000u},
        {"equal passes", {{0.5f, 0xFFFF0000u, write}, {0.5f, 0xFF00FF00u, write}}, 0xFF00FF00u},
        {"always passes", {{0.5f, 0xFFFF0000u, write}, {0.1f, 0xFF00FF00u, always}}, 0xFF00FF00u},
        {"always writes its depth",
         {{0.5f, 0xFFFF0000u, write}, {0.1f, 0xFF00FF00u, always}, {0.3f, 0xFF0000FFu, write}},
         0xFF0000FFu},
        {"no write leaves the depth",
         {{0.9f, 0xFFFF0000u, test_only}, {0.6f, 0xFF00FF00u, write}},
         0xFF00FF00u},
        {"the cleared depth is 0", {{0.0f, 0xFFFF0000u, test_only}}, 0xFFFF0000u},
    };
    for (const Case& c : cases) {
        r.clear(1, 0, 0, 0);
        r.begin_scene();
        for (const Step& s : c.steps) {
            rect(r, 100, 100, 200, 200, s.z, s.colour, s.state);
        }
        r.end_scene();
        const Frame f = read(r);
        EXPECT_TRUE(near_colour(f.unit(150, 150), c.want)) << c.what;
        EXPECT_TRUE(near_colour(f.unit(50, 50), 0xFF000000u)) << c.what;
    }
}

TEST(Render3DPixels, BlendModes) {
    OFFSCREEN_RENDERER(r);
    // Target (89, 115, 140, 255); source (200, 100, 50) at alpha 128.
    const double a = 128.0 / 255.0;
    const double dst[3] = {89, 115, 140};
    const double src[3] = {200, 100, 50};
    const std::uint32_t source = 0x80C86432u;
    struct Case {
        const char* what;
        std::uint8_t blend, multiply;
        std::uint32_t want;
    };
    const Case cases[] = {
        {"off", 0, 0, source},
        {"alpha", 1, 0,
         argb(255, src[0] * a + dst[0] * (1 - a), src[1] * a + dst[1] * (1 - a),
              src[2] * a + dst[2] * (1 - a))},
        {"multiply", 1, 1, argb(255, dst[0] * src[0] / 255, dst[1] * src[1] / 255, dst[2] * src[2] / 255)},
        {"multiply without blend", 0, 1,
         argb(255, dst[0] * src[0] / 255, dst[1] * src[1] / 255, dst[2] * src[2] / 255)},
    };
    for (const Case& c : cases) {
        Render3DState st = opaque();
        st.blend = c.blend;
        st.multiply = c.multiply;
        r.clear(1, 89, 115, 140);
        r.begin_scene();
        rect(r, 100, 100, 200, 200, 0.5f, source, st);
        r.end_scene();
        const Frame f = read(r);
        EXPECT_TRUE(near_colour(f.unit(150, 150), c.want)) << c.what;
        EXPECT_TRUE(near_colour(f.unit(50, 50), 0xFF59738Cu)) << c.what;
    }
    // Blending the alpha: one x source alpha + (1 - source alpha) x target alpha.
    Render3DState st = opaque();
    r.clear(1, 0, 0, 0);
    r.begin_scene();
    rect(r, 0, 0, 100, 100, 0.5f, 0x40FFFFFFu, st);  // alpha 64 into the target, blending off
    st.blend = 1;
    rect(r, 0, 0, 100, 100, 0.5f, 0x80000000u, st);
    r.end_scene();
    const Frame f = read(r);
    EXPECT_TRUE(
        near_colour(f.unit(50, 50), argb(128 + 64 * (1 - a), 255 * (1 - a), 255 * (1 - a), 255 * (1 - a))));
}

TEST(Render3DPixels, Fog) {
    OFFSCREEN_RENDERER(r);
    struct Case {
        std::uint8_t fog;
        std::uint32_t specular_alpha;
        std::uint32_t want;
    };
    // Fog colour (0, 0, 255); the colour (255, 64, 0) at alpha 255.
    const double k = 128.0 / 255.0;
    const Case cases[] = {
        {1, 0, 0xFF0000FFu},
        {1, 255, 0xFFFF4000u},
        {1, 128, argb(255, 255 * k, 64 * k, 255 + (0 - 255) * k)},
        {0, 0, 0xFFFF4000u},  // fog off: the specular alpha means nothing
    };
    for (const Case& c : cases) {
        r.set_fog_color(0, 0, 255);
        Render3DState st = opaque();
        st.fog = c.fog;
        r.clear(1, 0, 0, 0);
        r.begin_scene();
        // The specular colour's red, green and blue are never used.
        rect(r, 100, 100, 200, 200, 0.5f, 0xFFFF4000u, st, c.specular_alpha << 24 | 0x00FFFFFFu);
        r.end_scene();
        const Frame f = read(r);
        EXPECT_TRUE(near_colour(f.unit(150, 150), c.want)) << int{c.fog} << " " << c.specular_alpha;
    }
    // Each run keeps the fog colour current when it began, even when the
    // colour changes before the scene ends.
    Render3DState st = opaque();
    st.fog = 1;
    r.clear(1, 0, 0, 0);
    r.begin_scene();
    r.set_fog_color(0, 255, 0);
    rect(r, 0, 0, 100, 100, 0.5f, 0xFFFF0000u, st, 0x00000000u);
    r.set_fog_color(0, 0, 255);
    rect(r, 100, 0, 200, 100, 0.5f, 0xFFFF0000u, st, 0x00000000u);
    r.set_fog_color(255, 255, 255);
    r.end_scene();
    const Frame f = read(r);
    EXPECT_TRUE(near_colour(f.unit(50, 50), 0xFF00FF00u));
    EXPECT_TRUE(near_colour(f.unit(150, 50), 0xFF0000FFu));
}

TEST(Render3DPixels, ClearsAndFollowingScenes) {
    OFFSCREEN_RENDERER(r);
    Render3DState write;
    write.depth_write = 1;

    // The first scene without any clear starts black.
    r.begin_scene();
    r.end_scene();
    EXPECT_TRUE(near_colour(read(r).at(10, 10), 0xFF000000u, 0));

    // clear(1, ...) clears the colour to that colour with alpha 1 and the depth to 0.
    r.clear(0x101, 89, 115, 140);  // only the low 8 bits of the flags count
    r.begin_scene();
    rect(r, 0, 0, 100, 100, 0.5f, 0xFFFF0000u, write);
    r.end_scene();
    Frame f = read(r);
    EXPECT_TRUE(near_colour(f.unit(300, 300), argb(255, 89, 115, 140), 1));
    EXPECT_TRUE(near_colour(f.unit(50, 50), 0xFFFF0000u));

    // A second scene without a clear keeps colour and depth.
    r.begin_scene();
    rect(r, 0, 0, 200, 100, 0.3f, 0xFF00FF00u, write);
    r.end_scene();
    f = read(r);
    EXPECT_TRUE(near_colour(f.unit(50, 50), 0xFFFF0000u));   // 0.3 < 0.5: hidden
    EXPECT_TRUE(near_colour(f.unit(150, 50), 0xFF00FF00u));  // over the cleared depth
    EXPECT_TRUE(near_colour(f.unit(300, 300), argb(255, 89, 115, 140), 1));

    // clear(0, ...) keeps the colour but clears the depth.
    r.clear(0, 255, 255, 255);
    r.begin_scene();
    rect(r, 0, 0, 100, 50, 0.1f, 0xFF0000FFu, write);
    r.end_scene();
    f = read(r);
    EXPECT_TRUE(near_colour(f.unit(50, 25), 0xFF0000FFu));
    EXPECT_TRUE(near_colour(f.unit(50, 75), 0xFFFF0000u));
    EXPECT_TRUE(near_colour(f.unit(150, 50), 0xFF00FF00u));
    EXPECT_TRUE(near_colour(f.unit(300, 300), argb(255, 89, 115, 140), 1));

    // The flags byte and colour persist: a later clear(1) uses its own colour,
    // and an end_scene with no draw performs the pending clear.
    r.clear(1, 1, 2, 3);
    r.begin_scene();
    r.end_scene();
    EXPECT_TRUE(near_colour(read(r).unit(50, 25), 0xFF010203u, 0));
}

// A frame's scenes wait and are drawn together when the picture is read: each
// keeps its own viewport, its draws land in order over the scenes before, a
// clear between scenes still clears, and a texture changed between two scenes
// is seen as it was by the first and as it is by the second.
TEST(Render3DPixels, AFrameOfScenesDrawsLikeScenesOneByOne) {
    OFFSCREEN_RENDERER(r);
    Render3DState write;
    write.depth_write = 1;
    const std::uint8_t white[4] = {255, 255, 255, 255};
    const std::uint8_t blue[4] = {0, 0, 255, 255};
    const std::int32_t id = r.create_texture_no_mips(1, 1, white);
    ASSERT_GE(id, 0);
    Render3DState textured = opaque();
    textured.texture = id;

    r.set_viewport(0, 0, 640, 480);
    r.clear(1, 10, 20, 30);
    r.begin_scene();
    rect(r, 0, 0, 320, 480, 0.5f, 0xFFFF0000u, write);  // the left half red, depth 0.5
    r.end_scene();
    // A scene of its own viewport: a quarter-size one doubles its units.
    r.set_viewport(0, 0, 320, 240);
    r.begin_scene();
    rect(r, 0, 0, 40, 40, 0.6f, 0xFF00FF00u, write);  // units 0..80: green over the red
    r.end_scene();
    r.set_viewport(0, 0, 640, 480);
    r.begin_scene();
    rect(r, 0, 400, 100, 480, 0.4f, 0xFFFFFF00u, write);     // behind the red: hidden
    rect(r, 400, 0, 500, 100, 0.5f, 0xFFFFFFFFu, textured);  // white texture
    r.end_scene();
    r.update_texture(id, 1, 1, blue);
    r.begin_scene();
    rect(r, 500, 0, 600, 100, 0.5f, 0xFFFFFFFFu, textured);  // now blue
    r.end_scene();
    // Only the depth is cleared: the yellow passes where it was hidden.
    r.clear(0, 255, 255, 255);
    r.begin_scene();
    rect(r, 0, 440, 100, 480, 0.1f, 0xFFFFFF00u, write);
    r.end_scene();
    EXPECT_GE(r.scenes_waiting(), 1u);

    const Frame f = read(r);
    EXPECT_EQ(r.scenes_waiting(), 0u);
    EXPECT_TRUE(near_colour(f.unit(200, 200), 0xFFFF0000u));
    EXPECT_TRUE(near_colour(f.unit(60, 60), 0xFF00FF00u));
    EXPECT_TRUE(near_colour(f.unit(100, 100), 0xFFFF0000u));
    EXPECT_TRUE(near_colour(f.unit(400, 300), argb(255, 10, 20, 30), 1));
    EXPECT_TRUE(near_colour(f.unit(50, 420), 0xFFFF0000u));
    EXPECT_TRUE(near_colour(f.unit(50, 460), 0xFFFFFF00u));
    EXPECT_TRUE(near_colour(f.unit(450, 50), 0xFFFFFFFFu));
    EXPECT_TRUE(near_colour(f.unit(550, 50), 0xFF0000FFu));

    // Released between two scenes, the texture is still drawn by the first.
    r.update_texture(id, 1, 1, white);
    r.clear(1, 0, 0, 0);
    r.begin_scene();
    rect(r, 0, 0, 100, 100, 0.5f, 0xFFFFFFFFu, textured);
    r.end_scene();
    r.release_texture(id);
    r.begin_scene();
    rect(r, 100, 0, 200, 100, 0.5f, 0xFF00FF00u, textured);  // no texture: its diffuse
    r.end_scene();
    const Frame g = read(r);
    EXPECT_TRUE(near_colour(g.unit(50, 50), 0xFFFFFFFFu));
    EXPECT_TRUE(near_colour(g.unit(150, 50), 0xFF00FF00u));
}

// Frames nobody sees wait undrawn; the picture read later is the one drawing
// every frame gives: frames that build on each other are drawn in order, a
// texture changed after a waiting frame used it is seen by that frame as it
// was, and a clear of colour and depth drops what waits before it.
TEST(Render3DPixels, UnseenFramesWaitAndGiveTheSamePicture) {
    OFFSCREEN_RENDERER(r);
    r.draw_unseen_frames = false;
    Render3DState write;
    write.depth_write = 1;
    const std::uint8_t white[4] = {255, 255, 255, 255};
    const std::uint8_t blue[4] = {0, 0, 255, 255};
    const std::int32_t id = r.create_texture_no_mips(1, 1, white);
    ASSERT_GE(id, 0);
    Render3DState textured = opaque();
    textured.texture = id;

    r.clear(1, 255, 0, 0);
    r.begin_scene();
    full(r, 0.5f, 0xFFFF0000u, write);
    r.end_scene();
    r.end_frame();
    EXPECT_EQ(r.frames_waiting(), 1);
    // The next frame draws over the first without a clear: its nearer green
    // passes, its farther yellow does not.
    r.begin_scene();
    rect(r, 0, 0, 100, 100, 0.6f, 0xFF00FF00u, write);
    rect(r, 100, 0, 200, 100, 0.4f, 0xFFFFFF00u, write);
    rect(r, 300, 0, 400, 100, 0.5f, 0xFFFFFFFFu, textured);
    r.end_scene();
    r.end_frame();
    EXPECT_EQ(r.frames_waiting(), 2);
    r.update_texture(id, 1, 1, blue);
    r.begin_scene();
    rect(r, 400, 0, 500, 100, 0.5f, 0xFFFFFFFFu, textured);
    r.end_scene();
    const Frame f = read(r);
    EXPECT_EQ(r.frames_waiting(), 0);
    EXPECT_TRUE(near_colour(f.unit(50, 50), 0xFF00FF00u));
    EXPECT_TRUE(near_colour(f.unit(150, 50), 0xFFFF0000u));
    EXPECT_TRUE(near_colour(f.unit(350, 50), 0xFFFFFFFFu));
    EXPECT_TRUE(near_colour(f.unit(450, 50), 0xFF0000FFu));
    EXPECT_TRUE(near_colour(f.unit(300, 300), 0xFFFF0000u));

    // A frame that clears colour and depth leaves nothing waiting before it.
    r.end_frame();
    r.begin_scene();
    full(r, 0.9f, 0xFF00FF00u, write);
    r.end_scene();
    r.end_frame();
    EXPECT_EQ(r.frames_waiting(), 1);
    r.clear(1, 0, 0, 255);
    r.begin_scene();
    rect(r, 0, 0, 100, 100, 0.1f, 0xFFFFFFFFu, write);
    r.end_scene();
    EXPECT_EQ(r.frames_waiting(), 0);
    EXPECT_EQ(r.scenes_waiting(), 1u);
    const Frame g = read(r);
    EXPECT_TRUE(near_colour(g.unit(50, 50), 0xFFFFFFFFu));
    EXPECT_TRUE(near_colour(g.unit(300, 300), 0xFF0000FFu));

    // Drawing every frame (the usual) leaves none waiting.
    r.draw_unseen_frames = true;
    r.begin_scene();
    full(r, 0.95f, 0xFF00FF00u, write);
    r.end_scene();
    r.end_frame();
    EXPECT_EQ(r.frames_waiting(), 0);
    EXPECT_EQ(r.scenes_waiting(), 0u);
}

// A fade lays a whole opaque picture over the last one each frame without a
// clear. Where frames wait unseen, what such a picture hides is forgotten, but
// the depth the earlier scenes wrote still counts, and a picture that lets
// anything through (a transparent texel, a quad short of the edge) keeps what
// is under it: the picture read is the one drawing every frame gives.
TEST(Render3DPixels, UnseenFramesUnderAWholeOpaquePictureAreForgotten) {
    OFFSCREEN_RENDERER(r);
    const std::uint8_t shades[3][16] = {
        {200, 10, 10, 255, 10, 200, 10, 255, 10, 10, 200, 255, 90, 90, 90, 255},
        {10, 200, 10, 255, 10, 10, 200, 255, 200, 10, 10, 255, 30, 30, 30, 255},
        {40, 40, 200, 255, 200, 200, 10, 255, 10, 200, 200, 255, 60, 60, 60, 255},
    };
    // The last texel lets the target through.
    const std::uint8_t holed[16] = {250, 250, 250, 255, 250, 250, 250, 255, 250, 250, 250, 255, 0, 0, 0, 0};
    const std::int32_t canvas = r.create_texture_no_mips(2, 2, shades[0]);
    ASSERT_GE(canvas, 0);
    Render3DState write;
    write.depth_write = 1;
    Render3DState layer = opaque();
    layer.texture = canvas;
    layer.blend = 1;
    layer.screen_space = 1;
    layer.address_u = 3;
    layer.address_v = 3;
    Render3DState tested;  // drawn where it is nearer than what is there

    // Each step ends a frame; `waiting` is what the unseen run keeps after it.
    struct Step {
        const char* what;
        std::size_t waiting;
    };
    const auto play = [&](std::vector<Step>* steps) {
        const auto step = [&](const char* what) {
            r.end_frame();
            if (steps != nullptr) steps->push_back({what, r.runs_waiting()});
        };
        r.clear(1, 0, 0, 0);
        r.begin_scene();
        rect(r, 0, 0, 320, 480, 0.6f, 0xFFFF0000u, write);
        r.end_scene();
        step("the world");
        for (const auto& shade : shades) {
            r.update_texture(canvas, 2, 2, shade);
            r.begin_scene();
            full(r, 0.0f, 0xFFFFFFFFu, layer);
            r.end_scene();
            step("a whole picture");
        }
        r.begin_scene();
        rect(r, 0, 0, 639, 480, 0.0f, 0xFFFFFFFFu, layer);
        r.end_scene();
        step("a picture short of the edge");
        r.update_texture(canvas, 2, 2, holed);
        r.begin_scene();
        full(r, 0.0f, 0xFFFFFFFFu, layer);
        r.end_scene();
        step("a picture with a hole");
        r.update_texture(canvas, 2, 2, shades[1]);
        r.begin_scene();
        full(r, 0.0f, 0xFFFFFFFFu, layer);
        rect(r, 0, 0, 640, 100, 0.5f, 0xFF00FF00u, tested);  // hidden on the left by the world's depth
        r.end_scene();
        return read(r);
    };
    r.draw_unseen_frames = true;
    const Frame drawn = play(nullptr);
    r.draw_unseen_frames = false;
    std::vector<Step> steps;
    const Frame waited = play(&steps);

    ASSERT_EQ(drawn.pixels.size(), waited.pixels.size());
    EXPECT_TRUE(drawn.pixels == waited.pixels);
    const std::vector<std::pair<const char*, std::size_t>> expected = {
        {"the world", 1},
        {"a whole picture", 2},  // the world's run writes depth and stays
        {"a whole picture", 2},
        {"a whole picture", 2},
        {"a picture short of the edge", 3},
        {"a picture with a hole", 4},
    };
    ASSERT_EQ(steps.size(), expected.size());
    for (std::size_t i = 0; i < steps.size(); ++i) {
        EXPECT_STREQ(steps[i].what, expected[i].first);
        EXPECT_EQ(steps[i].waiting, expected[i].second) << steps[i].what << " (step " << i << ")";
    }
    // The green band shows only where the world wrote no depth.
    EXPECT_TRUE(near_colour(waited.unit(500, 50), 0xFF00FF00u));
    EXPECT_FALSE(near_colour(waited.unit(100, 50), 0xFF00FF00u));
}

// Whether a picture lets anything through is told from every texel's alpha,
// wherever the one clear texel lies: at either pixel of a pair read together,
// at the ends of a block of them, and past the last whole block.
TEST(Render3DPixels, OneClearTexelAnywhereKeepsWhatIsUnderTheWholePicture) {
    OFFSCREEN_RENDERER(r);
    r.draw_unseen_frames = false;
    constexpr std::int32_t kSide = 33;  // four blocks of 256 texels and 65 more
    constexpr std::size_t kTexels = kSide * kSide;
    const std::vector<std::uint8_t> solid(4 * kTexels, 255);
    const std::int32_t canvas = r.create_texture_no_mips(kSide, kSide, solid.data());
    ASSERT_GE(canvas, 0);
    Render3DState write;
    write.depth_write = 1;
    Render3DState layer = opaque();
    layer.texture = canvas;
    layer.blend = 1;
    layer.screen_space = 1;
    layer.address_u = 3;
    layer.address_v = 3;
    struct Case {
        std::size_t clear;  // the clear texel; kTexels for none
        std::uint8_t alpha;
        std::size_t waiting;  // the world, the first picture where the second lets it through, the second
    };
    const Case cases[] = {
        {kTexels, 255, 2}, {0, 0, 3},       {1, 0, 3},   {255, 254, 3},  {256, 0, 3},
        {257, 128, 3},     {1023, 0, 3},    {1024, 0, 3}, {kTexels - 1, 1, 3},
    };
    for (const Case& c : cases) {
        r.clear(1, 0, 0, 0);
        r.begin_scene();
        rect(r, 0, 0, 320, 480, 0.6f, 0xFFFF0000u, write);
        r.end_scene();
        r.end_frame();
        r.update_texture(canvas, kSide, kSide, solid.data());
        r.begin_scene();
        full(r, 0.0f, 0xFFFFFFFFu, layer);
        r.end_scene();
        r.end_frame();
        std::vector<std::uint8_t> second = solid;
        if (c.clear < kTexels) second[4 * c.clear + 3] = c.alpha;
        r.update_texture(canvas, kSide, kSide, second.data());
        r.begin_scene();
        full(r, 0.0f, 0xFFFFFFFFu, layer);
        r.end_scene();
        r.end_frame();
        EXPECT_EQ(r.runs_waiting(), c.waiting) << "texel " << c.clear << " at alpha " << int{c.alpha};
    }
}

// A texture changed every frame under frames that each clear (a mission's
// shadows) is sent to the GPU only for the picture finally read: the pixels
// the waiting frames saw are kept for them and go with them at the clear.
TEST(Render3DPixels, UnseenFramesKeepTheirTexturePixelsUntilTheyAreDrawn) {
    OFFSCREEN_RENDERER(r);
    r.draw_unseen_frames = false;
    const std::uint8_t colours[4][4] = {
        {255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 0, 255}};
    const std::int32_t id = r.create_texture_no_mips(1, 1, colours[0]);
    ASSERT_GE(id, 0);
    const std::int32_t sent_at_start = r.pending_uploads();
    Render3DState textured = opaque();
    textured.texture = id;
    for (int frame = 1; frame < 4; ++frame) {
        r.update_texture(id, 1, 1, colours[frame]);
        r.clear(1, 0, 0, 0);
        r.begin_scene();
        rect(r, 0, 0, 100, 100, 0.5f, 0xFFFFFFFFu, textured);
        r.end_scene();
        r.end_frame();
        EXPECT_EQ(r.pending_uploads(), sent_at_start) << "frame " << frame;
    }
    // Two frames that build on each other: the first keeps yellow, the second
    // is drawn with red, and the picture shows both.
    r.begin_scene();
    rect(r, 100, 0, 200, 100, 0.5f, 0xFFFFFFFFu, textured);
    r.end_scene();
    r.end_frame();
    r.update_texture(id, 1, 1, colours[0]);
    r.begin_scene();
    rect(r, 200, 0, 300, 100, 0.5f, 0xFFFFFFFFu, textured);
    r.end_scene();
    const Frame f = read(r);
    EXPECT_TRUE(near_colour(f.unit(50, 50), 0xFFFFFF00u));
    EXPECT_TRUE(near_colour(f.unit(150, 50), 0xFFFFFF00u));
    EXPECT_TRUE(near_colour(f.unit(250, 50), 0xFFFF0000u));
}

// Where no frame is shown, a texture's updates wait for a picture that samples
// it: each scene still sees the texture as it was when it was drawn, through
// updates that replace one another unseen and a texture made anew.
TEST(Render3DPixels, UnseenTextureUpdatesGiveEachSceneItsOwnTexture) {
    OFFSCREEN_RENDERER(r);
    r.draw_unseen_frames = false;
    const std::uint8_t white[4] = {255, 255, 255, 255};
    const std::uint8_t red[4] = {255, 0, 0, 255};
    const std::uint8_t green[4] = {0, 255, 0, 255};
    const std::uint8_t blue[4] = {0, 0, 255, 255};
    const std::int32_t id = r.create_texture_no_mips(1, 1, white);
    ASSERT_GE(id, 0);
    Render3DState textured = opaque();
    textured.texture = id;

    r.clear(1, 0, 0, 0);
    r.begin_scene();
    rect(r, 0, 0, 100, 100, 0.5f, 0xFFFFFFFFu, textured);
    r.end_scene();
    r.end_frame();
    // Red is replaced by green before anything samples it.
    r.update_texture(id, 1, 1, red);
    r.update_texture(id, 1, 1, green);
    r.begin_scene();
    rect(r, 100, 0, 200, 100, 0.5f, 0xFFFFFFFFu, textured);
    r.end_scene();
    r.end_frame();
    r.update_texture(id, 1, 1, blue);
    r.begin_scene();
    rect(r, 200, 0, 300, 100, 0.5f, 0xFFFFFFFFu, textured);
    r.end_scene();
    const Frame f = read(r);
    EXPECT_TRUE(near_colour(f.unit(50, 50), 0xFFFFFFFFu));
    EXPECT_TRUE(near_colour(f.unit(150, 50), 0xFF00FF00u));
    EXPECT_TRUE(near_colour(f.unit(250, 50), 0xFF0000FFu));

    // An update nothing drew waits through a frame that clears, then shows.
    r.end_frame();
    r.update_texture(id, 1, 1, red);
    r.clear(1, 0, 0, 0);
    r.begin_scene();
    rect(r, 0, 0, 100, 100, 0.5f, 0xFFFFFFFFu, textured);
    r.end_scene();
    const Frame g = read(r);
    EXPECT_TRUE(near_colour(g.unit(50, 50), 0xFFFF0000u));
    EXPECT_TRUE(near_colour(g.unit(150, 50), 0xFF000000u));

    // A texture released with an update waiting, and one made in its place.
    r.end_frame();
    r.update_texture(id, 1, 1, green);
    r.release_texture(id);
    const std::int32_t again = r.create_texture_no_mips(1, 1, blue);
    ASSERT_GE(again, 0);
    textured.texture = again;
    r.clear(1, 0, 0, 0);
    r.begin_scene();
    rect(r, 0, 0, 100, 100, 0.5f, 0xFFFFFFFFu, textured);
    r.end_scene();
    const Frame h = read(r);
    EXPECT_TRUE(near_colour(h.unit(50, 50), 0xFF0000FFu));
}

TEST(Render3DPixels, FlushSceneDrawsOnlyAScene) {
    OFFSCREEN_RENDERER(r);
    // Before any scene there is no target: nothing to read.
    r.clear(1, 255, 0, 0);
    r.flush_scene();
    std::vector<std::uint32_t> px;
    std::uint32_t w = 0, h = 0;
    EXPECT_FALSE(r.read_frame(px, w, h));

    r.clear(1, 0, 0, 255);
    r.begin_scene();
    r.end_scene();
    EXPECT_TRUE(near_colour(read(r).at(1, 1), 0xFF0000FFu, 0));
    // An empty scene is not flushed, not even its pending clear.
    r.clear(1, 255, 0, 0);
    r.begin_scene();
    r.flush_scene();
    EXPECT_TRUE(near_colour(read(r).at(1, 1), 0xFF0000FFu, 0));
    // A scene with a run is drawn, with the clear still pending.
    r.draw(kPoints, std::vector<Render3DVertex>{vertex(0, 0, 0.5f, 0xFF00FF00u)}.data(), 1, opaque());
    r.flush_scene();
    const Frame f = read(r);
    EXPECT_TRUE(near_colour(f.at(1, 1), 0xFF00FF00u, 0));
    EXPECT_TRUE(near_colour(f.at(10, 10), 0xFFFF0000u, 0));
    EXPECT_TRUE(r.scene_runs().empty());
}

TEST(Render3DPixels, ClearDepthRectResetsDepthOnly) {
    OFFSCREEN_RENDERER(r);
    Render3DState write;
    write.depth_write = 1;
    r.clear(1, 0, 0, 0);
    r.begin_scene();
    full(r, 0.8f, 0xFFFF0000u, write);
    r.clear_depth_rect(0, 0, 320, 240);
    full(r, 0.2f, 0xFF00FF00u, write);
    r.end_scene();
    Frame f = read(r);
    EXPECT_TRUE(near_colour(f.unit(100, 100), 0xFF00FF00u));  // inside: the depth was 0
    EXPECT_TRUE(near_colour(f.unit(319, 239), 0xFF00FF00u));
    EXPECT_TRUE(near_colour(f.unit(320, 100), 0xFFFF0000u));  // outside: 0.2 < 0.8
    EXPECT_TRUE(near_colour(f.unit(100, 240), 0xFFFF0000u));
    EXPECT_TRUE(near_colour(f.unit(500, 400), 0xFFFF0000u));

    // The colour under the rectangle stays as it was, alpha included.
    r.clear(1, 0, 0, 0);
    r.begin_scene();
    full(r, 0.8f, 0x7F3366CCu, write);
    r.clear_depth_rect(100, 100, 200, 200);
    r.end_scene();
    f = read(r);
    EXPECT_TRUE(near_colour(f.unit(150, 150), 0x7F3366CCu));
    // And its depth is 0 in a later scene too: anything passes there.
    r.begin_scene();
    full(r, 0.05f, 0xFFFFFFFFu, write);
    r.end_scene();
    f = read(r);
    EXPECT_TRUE(near_colour(f.unit(150, 150), 0xFFFFFFFFu));
    EXPECT_TRUE(near_colour(f.unit(50, 50), 0x7F3366CCu));
}

TEST(Render3DPixels, WireframeDrawsLinesOnly) {
    OFFSCREEN_RENDERER(r);
    Render3DState st = opaque();
    st.wireframe = 1;
    r.clear(1, 0, 0, 0);
    r.begin_scene();
    rect(r, 100, 100, 300, 300, 0.5f, 0xFFFFFFFFu, st);
    r.end_scene();
    const Frame f = read(r);
    // Off the edges and the diagonal the inside stays clear.
    EXPECT_TRUE(near_colour(f.unit(250, 150), 0xFF000000u, 0));
    EXPECT_TRUE(near_colour(f.unit(150, 250), 0xFF000000u, 0));
    // The top edge (target row 200) is drawn.
    bool edge = false;
    for (std::uint32_t y = 198; y <= 202; ++y) {
        edge = edge || f.at(400, y) == 0xFFFFFFFFu;
    }
    EXPECT_TRUE(edge);
    std::size_t lit = 0;
    for (std::uint32_t p : f.pixels) {
        lit += p != 0xFF000000u ? 1 : 0;
    }
    // Five lines of about 400 to 566 pixels, nowhere near the 160,000 of the fill.
    EXPECT_GT(lit, 1500u);
    EXPECT_LT(lit, 5000u);
}

TEST(Render3DPixels, InvalidTextureDrawsUntextured) {
    OFFSCREEN_RENDERER(r);
    const std::uint8_t blue[4] = {0, 0, 255, 255};
    const std::int32_t id = r.create_texture_no_mips(1, 1, blue);
    ASSERT_GE(id, 0);
    Render3DState st = opaque();
    st.texture = id;
    r.clear(1, 0, 0, 0);
    r.begin_scene();
    rect(r, 0, 0, 100, 100, 0.5f, 0xFFFFFFFFu, st);  // textured: white x blue
    r.end_scene();
    EXPECT_TRUE(near_colour(read(r).unit(50, 50), 0xFF0000FFu));
    const std::size_t textured_pipelines = r.pipeline_count();

    r.release_texture(id);
    for (std::int32_t bad : {id, -1, -7, id + 1, 100000}) {
        st.texture = bad;
        r.clear(1, 0, 0, 0);
        r.begin_scene();
        rect(r, 0, 0, 100, 100, 0.5f, 0xFFFF8000u, st);
        r.end_scene();
        EXPECT_TRUE(near_colour(read(r).unit(50, 50), 0xFFFF8000u)) << bad;
    }
    // One more pipeline (the untextured one), made once for all of them.
    EXPECT_EQ(r.pipeline_count(), textured_pipelines + 1);
}

TEST(Render3DPixels, AlphaModulate) {
    OFFSCREEN_RENDERER(r);
    // A texel (255, 255, 255) at alpha 255 under a diffuse alpha of 128,
    // blended over black: with alpha_modulate the output alpha is 128.
    const std::uint8_t white[4] = {255, 255, 255, 255};
    const std::int32_t id = r.create_texture_no_mips(1, 1, white);
    ASSERT_GE(id, 0);
    const double a = 128.0 / 255.0;
    for (std::uint8_t modulate : {std::uint8_t{0}, std::uint8_t{1}}) {
        Render3DState st = opaque();
        st.texture = id;
        st.blend = 1;
        st.alpha_modulate = modulate;
        r.clear(1, 0, 0, 0);
        r.begin_scene();
        rect(r, 0, 0, 100, 100, 0.5f, 0x80FFFFFFu, st);
        r.end_scene();
        const std::uint32_t want = modulate != 0 ? argb(255, 255 * a, 255 * a, 255 * a) : 0xFFFFFFFFu;
        EXPECT_TRUE(near_colour(read(r).unit(50, 50), want)) << int{modulate};
    }
}

TEST(Render3DPixels, PipelinesAndSamplersAreCached) {
    OFFSCREEN_RENDERER(r);
    const std::uint8_t white[16] = {255, 255, 255, 255, 255, 255, 255, 255,
                                    255, 255, 255, 255, 255, 255, 255, 255};
    const std::int32_t t1 = r.create_texture(2, 2, white, 0);
    const std::int32_t t2 = r.create_texture(2, 2, white, 0);
    ASSERT_GE(t1, 0);
    ASSERT_GE(t2, 0);
    auto scene = [&](const std::vector<Render3DState>& states) {
        r.begin_scene();
        float x = 0;
        for (const Render3DState& s : states) {
            rect(r, x, 0, x + 10, 10, 0.5f, 0xFFFFFFFFu, s);
            x += 10;
        }
        r.end_scene();
        // The pipelines are made as the frame's scenes are drawn.
        r.end_frame();
    };
    Render3DState flat = opaque();
    scene({flat, flat});
    EXPECT_EQ(r.pipeline_count(), 1u);
    EXPECT_EQ(r.sampler_count(), 0u);
    // Fields outside the key (fog, alpha_modulate, screen_space, a bad
    // texture id) share the pipeline.
    Render3DState same = flat;
    same.fog = 1;
    same.alpha_modulate = 1;
    same.screen_space = 1;
    same.texture = 99;
    scene({same, flat});
    EXPECT_EQ(r.pipeline_count(), 1u);
    // Each key bit makes its own.
    Render3DState blended = flat;
    blended.blend = 1;
    Render3DState multiplied = flat;
    multiplied.multiply = 1;
    Render3DState written = flat;
    written.depth_write = 1;
    Render3DState tested = flat;
    tested.depth_always = 0;
    Render3DState wire = flat;
    wire.wireframe = 1;
    scene({blended, multiplied, written, tested, wire});
    EXPECT_EQ(r.pipeline_count(), 6u);
    scene({blended, multiplied, written, tested, wire, flat});
    EXPECT_EQ(r.pipeline_count(), 6u);

    // Textured: one more pipeline; samplers by the two address bytes.
    Render3DState tex = flat;
    tex.texture = t1;
    tex.address_u = 3;
    tex.address_v = 3;
    Render3DState tex2 = tex;
    tex2.texture = t2;  // another texture, same sampler and pipeline
    scene({tex, tex2, tex});
    EXPECT_EQ(r.pipeline_count(), 7u);
    EXPECT_EQ(r.sampler_count(), 1u);
    Render3DState repeat1 = tex;
    repeat1.address_u = 1;
    Render3DState repeat2 = tex;
    repeat2.address_u = 2;  // repeats too, but another key
    scene({repeat1, repeat2, repeat1});
    EXPECT_EQ(r.sampler_count(), 3u);
    EXPECT_EQ(r.pipeline_count(), 7u);
    // A textured 2D screen image: its own program and its own sampler.
    Render3DState screen = tex;
    screen.screen_space = 1;
    scene({screen, tex, screen});
    EXPECT_EQ(r.pipeline_count(), 8u);
    EXPECT_EQ(r.sampler_count(), 4u);
}

TEST(Render3DPixels, ScenesPastOneMebibyteOfVertices) {
    OFFSCREEN_RENDERER(r);
    // 6,400 points of 6 vertices: 1.2 MB, more than the first buffers hold.
    std::vector<Render3DVertex> points;
    for (int y = 0; y < 80; ++y) {
        for (int x = 0; x < 80; ++x) {
            points.push_back(vertex(
                static_cast<float>(x), static_cast<float>(y), 0.5f,
                0xFF000000u | static_cast<std::uint32_t>(x * 3) << 16 | static_cast<std::uint32_t>(y * 3)));
        }
    }
    r.clear(1, 0, 0, 0);
    r.begin_scene();
    r.draw(kPoints, points.data(), static_cast<std::int32_t>(points.size()), opaque());
    ASSERT_GT(r.scene_vertices().size() * sizeof(Render3DVertex), 1048576u);
    r.end_scene();
    Frame f = read(r);
    EXPECT_TRUE(near_colour(f.unit(79, 79), 0xFF000000u | 237u << 16 | 237u, 0));
    EXPECT_TRUE(near_colour(f.unit(40, 7), 0xFF000000u | 120u << 16 | 21u, 0));
    EXPECT_TRUE(near_colour(f.unit(80, 80), 0xFF000000u, 0));
    // A small scene after it still draws right.
    r.clear(1, 0, 0, 0);
    r.begin_scene();
    rect(r, 0, 0, 10, 10, 0.5f, 0xFFABCDEFu, opaque());
    r.end_scene();
    f = read(r);
    EXPECT_TRUE(near_colour(f.unit(5, 5), 0xFFABCDEFu, 0));
    EXPECT_TRUE(near_colour(f.unit(40, 7), 0xFF000000u, 0));
}

TEST(Render3DPixels, TargetFreshAfterTheFrameChanges) {
    OFFSCREEN_RENDERER(r);
    sdlfe::WindowFrame frame;
    r.set_window_frame(&frame);
    r.clear(1, 255, 0, 0);
    r.begin_scene();
    r.end_scene();
    r.begin_scene();
    r.end_scene();  // no clear: keeps the red
    EXPECT_TRUE(near_colour(read(r).at(3, 3), 0xFFFF0000u, 0));
    frame.frame_width = 1600;
    frame.frame_height = 900;
    frame.keep_aspect = true;
    r.begin_scene();
    r.end_scene();  // a new target: cleared by the kept clear(1, red) flags
    Frame f = read(r);
    EXPECT_EQ(f.width, 1280u);
    EXPECT_EQ(f.height, 720u);
    EXPECT_TRUE(near_colour(f.at(3, 3), 0xFFFF0000u, 0));
    r.clear(0, 0, 255, 0);
    r.begin_scene();
    r.end_scene();
    frame.keep_aspect = false;
    r.begin_scene();
    r.end_scene();  // new target with clear flags 0: opaque black
    f = read(r);
    EXPECT_EQ(f.height, 960u);
    EXPECT_TRUE(near_colour(f.at(3, 3), 0xFF000000u, 0));
}

// A 2D screen image has a texel a viewport unit. Two texels, red then blue,
// on a viewport of 2 x 1 units over the 1280 x 960 target: as a screen image
// each texel stays flat up to a frame pixel from its edge; as a scene's
// texture it is filtered, so that 40 frame pixels before the edge the blue is
// already well mixed in.
TEST(Render3DPixels, ScreenImagesAreTexelExactAndSceneTexturesFiltered) {
    OFFSCREEN_RENDERER(r);
    const std::uint8_t texels[8] = {255, 0, 0, 255, 0, 0, 255, 255};
    const std::int32_t id = r.create_texture_no_mips(2, 1, texels);
    ASSERT_GE(id, 0);
    r.set_viewport(0, 0, 2, 1);
    for (const std::uint8_t screen : {std::uint8_t{1}, std::uint8_t{0}}) {
        Render3DState st = opaque();
        st.texture = id;
        st.address_u = 3;
        st.address_v = 3;
        st.screen_space = screen;
        Render3DVertex quad[4] = {vertex(0, 0), vertex(2, 0), vertex(2, 1), vertex(0, 1)};
        quad[1].u = quad[2].u = 1.0f;
        quad[2].v = quad[3].v = 1.0f;
        r.clear(1, 0, 0, 0);
        r.begin_scene();
        r.draw(kFan, quad, 4, st);
        r.end_scene();
        const Frame f = read(r);
        // The texels' edge is at frame pixel 640.
        if (screen != 0) {
            EXPECT_TRUE(near_colour(f.at(600, 480), 0xFFFF0000u, 0));
            EXPECT_TRUE(near_colour(f.at(680, 480), 0xFF0000FFu, 0));
        } else {
            // At 600.5 / 640 of the way from the red texel's centre to the blue's.
            const double blue = (600.5 - 320.0) / 640.0;
            EXPECT_TRUE(near_colour(f.at(600, 480), argb(255, 255 * (1 - blue), 0, 255 * blue), 3));
        }
        EXPECT_TRUE(near_colour(f.at(200, 480), 0xFFFF0000u, 0)) << int{screen};
    }
}

// The start's warm-up draws the very pipelines and sampler a 2D screen's
// picture takes (laid over and blended), so their programs are compiled
// before the first frame, and leaves nothing in the picture.
TEST(Render3DPixels, WarmUpMakesTheScreensPipelinesAndLeavesThePictureAlone) {
    OFFSCREEN_RENDERER(warm);
    SdlRender3D cold(session_.device, nullptr);
    ASSERT_TRUE(cold.ready());
    warm.warm_first_pipelines();
    EXPECT_EQ(warm.pipeline_count(), 2u);
    EXPECT_EQ(warm.sampler_count(), 1u);
    auto draw_screen = [](SdlRender3D& r) {
        const std::uint8_t texels[16] = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 255, 255, 255, 255, 0};
        const std::int32_t id = r.create_texture_no_mips(2, 2, texels);
        EXPECT_GE(id, 0);
        for (const std::uint8_t blend : {std::uint8_t{0}, std::uint8_t{1}}) {
            Render3DState st = opaque();
            st.texture = id;
            st.address_u = 3;
            st.address_v = 3;
            st.screen_space = 1;
            st.blend = blend;
            Render3DVertex quad[4] = {vertex(0, 0), vertex(640, 0), vertex(640, 480), vertex(0, 480)};
            quad[1].u = quad[2].u = 1.0f;
            quad[2].v = quad[3].v = 1.0f;
            r.begin_scene();
            r.draw(kFan, quad, 4, st);
            r.end_scene();
        }
        return read(r);
    };
    const Frame warmed = draw_screen(warm);
    const Frame plain = draw_screen(cold);
    EXPECT_EQ(warm.pipeline_count(), 2u);
    EXPECT_EQ(warm.sampler_count(), 1u);
    EXPECT_EQ(cold.pipeline_count(), 2u);
    ASSERT_EQ(warmed.width, plain.width);
    ASSERT_EQ(warmed.height, plain.height);
    EXPECT_TRUE(warmed.pixels == plain.pixels);
    EXPECT_TRUE(near_colour(warmed.at(100, 100), 0xFFFF0000u, 0));
}

// A quad of a lab mech's foot seen nearly edge-on, as the lab drew it: a
// sliver under a pixel wide whose 1/w changes steeply across it. Drawing it
// once held the software Vulkan for good, with the anisotropic filtering that
// a scene's textures have by default.
TEST(Render3DPixels, ATriangleSeenNearlyEdgeOnIsDrawn) {
    const char* kept = std::getenv("KV3_GPU_ANISOTROPY");
    const std::string before = kept != nullptr ? kept : "";
    ASSERT_EQ(unsetenv("KV3_GPU_ANISOTROPY"), 0);
    OFFSCREEN_RENDERER(r);
    if (kept != nullptr) {
        ASSERT_EQ(setenv("KV3_GPU_ANISOTROPY", before.c_str(), 1), 0);
    }
    constexpr int kSide = 64;
    std::vector<std::uint8_t> texels(4 * kSide * kSide);
    for (std::size_t i = 0; i < texels.size(); i += 4) {
        texels[i] = 40;
        texels[i + 1] = 200;
        texels[i + 2] = 90;
        texels[i + 3] = 255;
    }
    const std::int32_t id = r.create_texture(kSide, kSide, texels.data(), 0);
    ASSERT_GE(id, 0);
    auto corner = [](float x, float y, float rhw, float u, float v) {
        return Render3DVertex{x, y, rhw, rhw, 0xFFFFFFFFu, 0xFF000000u, u, v};
    };
    const Render3DVertex sliver[4] = {
        corner(0x1.3748fcp+8f, 0x1.7ab7fep+7f, 0x1.7948dap-4f, 0.0f, 0x1.19999ap-1f),
        corner(0x1.28d514p+8f, 0x1.7c658cp+7f, 0x1.89a28cp-4f, 0x1.19999ap-1f, 0x1.19999ap-1f),
        corner(0x1.2d5076p+8f, 0x1.7bc006p+7f, 0x1.b33442p-4f, 0x1.19999ap-1f, 0.0f),
        corner(0x1.3d04c4p+8f, 0x1.79eebep+7f, 0x1.9f4e3p-4f, 0.0f, 0.0f),
    };
    Render3DState st;
    st.texture = id;
    st.address_u = 1;
    st.address_v = 1;
    st.depth_write = 1;
    r.clear(1, 0, 0, 0);
    r.begin_scene();
    r.draw(kFan, sliver, 4, st);
    r.end_scene();
    const Frame f = read(r);
    ASSERT_EQ(f.width, 1280u);
    // Some pixels of the sliver (units 296 to 318 across, 188 to 191 down)
    // have the texture's colour.
    int textured = 0;
    for (std::uint32_t y = 376; y < 384; ++y) {
        for (std::uint32_t x = 592; x < 636; ++x) {
            textured += near_colour(f.at(x, y), 0xFF28C85Au, 3) ? 1 : 0;
        }
    }
    EXPECT_GT(textured, 0);
}

}  // namespace
