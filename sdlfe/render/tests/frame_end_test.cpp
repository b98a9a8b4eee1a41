// The end of the frame: its arithmetic on its own (slow frames, GPU counts,
// letterbox, overlay blend, readback order), then on the GPU: readback, held
// frames, the overlay's upload and drawing, screenshots, and frames shown in a
// real window.

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "sdlfe/render/frame_report.h"
#include "sdlfe/render/render3d.h"
#include "sdlfe/render/tests/gpu_session.h"
#include "testing/testing.h"

namespace sdlfe {

struct SdlRender3DTestAccess {
    static std::uint64_t overlay_uploads(const SdlRender3D& r) { return r.overlay_uploads_; }
    static std::int64_t uploaded_serial(const SdlRender3D& r) { return r.uploaded_serial_; }
    static SDL_GPUTexture* overlay_texture(const SdlRender3D& r) { return r.overlay_texture_; }
    static std::uint64_t frame_counter(const SdlRender3D& r) { return r.frame_counter_; }
    static SDL_GPUFence* last_fence(const SdlRender3D& r) { return r.last_fence_; }
    static std::uint64_t readbacks(const SdlRender3D& r) { return r.count_readbacks_; }
    static std::uint64_t holds(const SdlRender3D& r) { return r.count_holds_; }
    static void set_target_format(SdlRender3D& r, SDL_GPUTextureFormat format) { r.target_format_ = format; }
    static SDL_GPUTexture* picture(const SdlRender3D& r) { return r.picture_; }
    static void draw_overlay(SdlRender3D& r, SDL_GPUCommandBuffer* command_buffer, SDL_GPUTexture* target,
                             std::uint32_t width, std::uint32_t height) {
        r.draw_overlay_image(command_buffer, target, width, height);
    }
    static void draw_presented(SdlRender3D& r, SDL_GPUCommandBuffer* command_buffer, SDL_GPUTexture* target,
                               std::uint32_t width, std::uint32_t height) {
        r.draw_presented(command_buffer, target, width, height);
    }
    static bool overlay_pipeline_made(const SdlRender3D& r) { return r.overlay_pipeline_ != nullptr; }
};

namespace {

using Access = SdlRender3DTestAccess;

// ---------------------------------------------------------------------------
// Helpers.

std::uint32_t argb(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    return 0xFF000000u | (r << 16) | (g << 8) | b;
}

// Each channel within `tolerance` (the software rasteriser's rounding).
::testing::AssertionResult near_pixel(std::uint32_t got, std::uint32_t want, int tolerance = 2) {
    for (int shift = 0; shift < 32; shift += 8) {
        const int a = static_cast<int>((got >> shift) & 0xFF);
        const int b = static_cast<int>((want >> shift) & 0xFF);
        if (a - b > tolerance || b - a > tolerance) {
            char text[64];
            std::snprintf(text, sizeof text, "got 0x%08X, want 0x%08X", got, want);
            return ::testing::AssertionFailure() << text;
        }
    }
    return ::testing::AssertionSuccess();
}

// A rectangle of one colour in viewport units, untextured, over whatever depth.
void quad(SdlRender3D& r, float x0, float y0, float x1, float y1, std::uint32_t diffuse,
          std::uint8_t blend = 0, std::int32_t texture = -1) {
    const platform::Render3DVertex v[4] = {
        {x0, y0, 0.5f, 1.0f, diffuse, 0xFF000000u, 0.0f, 0.0f},
        {x1, y0, 0.5f, 1.0f, diffuse, 0xFF000000u, 1.0f, 0.0f},
        {x1, y1, 0.5f, 1.0f, diffuse, 0xFF000000u, 1.0f, 1.0f},
        {x0, y1, 0.5f, 1.0f, diffuse, 0xFF000000u, 0.0f, 1.0f},
    };
    platform::Render3DState state;
    state.texture = texture;
    state.address_u = 3;
    state.address_v = 3;
    state.blend = blend;
    state.depth_always = 1;
    state.alpha_modulate = 1;
    r.draw(platform::kPrimitiveTriangleFan, v, 4, state);
}

void triangle(SdlRender3D& r, float x0, float y0, float x1, float y1, float x2, float y2,
              std::uint32_t diffuse) {
    const platform::Render3DVertex v[3] = {
        {x0, y0, 0.5f, 1.0f, diffuse, 0xFF000000u, 0.0f, 0.0f},
        {x1, y1, 0.5f, 1.0f, diffuse, 0xFF000000u, 0.0f, 0.0f},
        {x2, y2, 0.5f, 1.0f, diffuse, 0xFF000000u, 0.0f, 0.0f},
    };
    platform::Render3DState state;
    state.depth_always = 1;
    r.draw(platform::kPrimitiveTriangleStrip, v, 3, state);
}

// A scene that only clears (with a tiny draw off to the side of the viewport).
void clear_scene(SdlRender3D& r, std::uint32_t red, std::uint32_t green, std::uint32_t blue) {
    r.clear(1, red, green, blue);
    r.begin_scene();
    quad(r, -8.0f, -8.0f, -7.0f, -7.0f, 0xFFFFFFFFu);
    r.end_scene();
}

struct Readback {
    std::vector<std::uint32_t> pixels;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t at(std::uint32_t x, std::uint32_t y) const { return pixels.at(std::size_t(y) * width + x); }
};

Readback read(SdlRender3D& r) {
    Readback out;
    EXPECT_TRUE(r.read_frame(out.pixels, out.width, out.height));
    return out;
}

// Every pixel of the frame equals `want`; reports the first that does not.
::testing::AssertionResult all_pixels(const Readback& frame, std::uint32_t want, int tolerance = 0) {
    for (std::size_t i = 0; i < frame.pixels.size(); ++i) {
        const auto r = near_pixel(frame.pixels[i], want, tolerance);
        if (!r) {
            return ::testing::AssertionFailure()
                   << "pixel (" << i % frame.width << ", " << i / frame.width << "): " << r.message();
        }
    }
    return ::testing::AssertionSuccess();
}

// A BMP read back as 0xAARRGGBB pixels.
struct Bmp {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
    std::uint32_t at(int x, int y) const {
        return pixels.at(std::size_t(y) * std::size_t(width) + std::size_t(x));
    }
};

bool load_bmp(const std::filesystem::path& path, Bmp& out) {
    SDL_Surface* loaded = SDL_LoadBMP(path.string().c_str());
    if (loaded == nullptr) {
        return false;
    }
    SDL_Surface* s = SDL_ConvertSurface(loaded, SDL_PIXELFORMAT_ARGB8888);
    SDL_DestroySurface(loaded);
    if (s == nullptr) {
        return false;
    }
    out.width = s->w;
    out.height = s->h;
    out.pixels.resize(std::size_t(s->w) * std::size_t(s->h));
    for (int y = 0; y < s->h; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(s->pixels) +
                                                                 std::size_t(y) * std::size_t(s->pitch));
        std::copy(row, row + s->w, out.pixels.begin() + std::ptrdiff_t(std::size_t(y) * std::size_t(s->w)));
    }
    SDL_DestroySurface(s);
    return true;
}

// A texture of the renderer's target format, cleared to one colour, that the
// overlay can be drawn on as on a swapchain image; and reading it back.
SDL_GPUTexture* colour_target(SDL_GPUDevice* device, std::uint32_t format, std::uint32_t w, std::uint32_t h) {
    SDL_GPUTextureCreateInfo info{};
    info.type = SDL_GPU_TEXTURETYPE_2D;
    info.format = static_cast<SDL_GPUTextureFormat>(format);
    info.usage = SDL_GPU_TEXTUREUSAGE_COLOR_TARGET | SDL_GPU_TEXTUREUSAGE_SAMPLER;
    info.width = w;
    info.height = h;
    info.layer_count_or_depth = 1;
    info.num_levels = 1;
    return SDL_CreateGPUTexture(device, &info);
}

void clear_texture(SDL_GPUCommandBuffer* cb, SDL_GPUTexture* texture, float r, float g, float b) {
    SDL_GPUColorTargetInfo target{};
    target.texture = texture;
    target.clear_color = SDL_FColor{r, g, b, 1.0f};
    target.load_op = SDL_GPU_LOADOP_CLEAR;
    target.store_op = SDL_GPU_STOREOP_STORE;
    SDL_EndGPURenderPass(SDL_BeginGPURenderPass(cb, &target, 1, nullptr));
}

// Bytes in memory order, 4 a pixel, as the texture holds them.
std::vector<std::uint8_t> download(SDL_GPUDevice* device, SDL_GPUTexture* texture, std::uint32_t w,
                                   std::uint32_t h) {
    SDL_GPUTransferBufferCreateInfo info{};
    info.usage = SDL_GPU_TRANSFERBUFFERUSAGE_DOWNLOAD;
    info.size = w * h * 4;
    SDL_GPUTransferBuffer* buffer = SDL_CreateGPUTransferBuffer(device, &info);
    SDL_GPUCommandBuffer* cb = SDL_AcquireGPUCommandBuffer(device);
    SDL_GPUCopyPass* copy = SDL_BeginGPUCopyPass(cb);
    SDL_GPUTextureRegion from{};
    from.texture = texture;
    from.w = w;
    from.h = h;
    from.d = 1;
    SDL_GPUTextureTransferInfo to{};
    to.transfer_buffer = buffer;
    SDL_DownloadFromGPUTexture(copy, &from, &to);
    SDL_EndGPUCopyPass(copy);
    SDL_GPUFence* fence = SDL_SubmitGPUCommandBufferAndAcquireFence(cb);
    SDL_WaitForGPUFences(device, true, &fence, 1);
    SDL_ReleaseGPUFence(device, fence);
    const auto* bytes = static_cast<const std::uint8_t*>(SDL_MapGPUTransferBuffer(device, buffer, false));
    std::vector<std::uint8_t> out(bytes, bytes + std::size_t(w) * h * 4);
    SDL_UnmapGPUTransferBuffer(device, buffer);
    SDL_ReleaseGPUTransferBuffer(device, buffer);
    return out;
}

// An RGBA picture of one colour (straight alpha).
std::vector<std::uint8_t> picture(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                                  std::uint8_t a) {
    std::vector<std::uint8_t> p(std::size_t(w) * std::size_t(h) * 4);
    for (std::size_t i = 0; i < p.size(); i += 4) {
        p[i] = r;
        p[i + 1] = g;
        p[i + 2] = b;
        p[i + 3] = a;
    }
    return p;
}

std::string captured_stdout_of(const std::function<void()>& body) {
    std::fflush(stdout);
    ::testing::internal::CaptureStdout();
    body();
    std::fflush(stdout);
    return ::testing::internal::GetCapturedStdout();
}

// Runs one test of this program in a child with extra environment settings;
// gives its standard output.
std::string run_child(const std::string& test, const std::string& environment, int& status) {
    kv3test::TempDir dir;
    const auto out = dir / "stdout.txt";
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    status = kv3test::run(environment + " '" + self + "' --gtest_filter=" + test + " > '" + out.string() +
                          "' 2> '" + (dir / "stderr.txt").string() + "'");
    return kv3test::read_file(out);
}

std::vector<std::string> lines_with(const std::string& text, const std::string& prefix) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string line = text.substr(at, end - at);
        if (line.rfind(prefix, 0) == 0) {
            out.push_back(line);
        }
        at = end + 1;
    }
    return out;
}

// ---------------------------------------------------------------------------
// The slow-frame report.

constexpr std::uint64_t kFrequency = 1000000;  // ticks a second
constexpr std::uint64_t kMs = kFrequency / 1000;

// Feeds one block's worth of frames of `frame_ms` with `wait_ms` of waiting;
// gives every line printed.
std::string feed_block(SlowFrames& slow, std::uint64_t& now, std::uint64_t frame_ms, std::uint64_t wait_ms,
                       int frames = SlowFrames::kBlock) {
    std::string printed;
    for (int i = 0; i < frames; ++i) {
        now += frame_ms * kMs;
        printed += slow.feed(now - wait_ms * kMs, now, kFrequency);
    }
    return printed;
}

TEST(FrameEndSlowFrames, ABlockOf300SlowFramesIsReported) {
    SlowFrames slow;
    std::uint64_t now = 5000 * kMs;
    EXPECT_EQ(slow.feed(now, now, kFrequency), "");  // the first shown frame only starts the clock
    EXPECT_EQ(feed_block(slow, now, 30, 10, 299), "");
    now += 30 * kMs;
    EXPECT_EQ(
        slow.feed(now - 10 * kMs, now, kFrequency),
        "kv3: slow frames: 300 shown at 33.3 a second (30.0 ms each: 20.0 ms the game's own work, 10.0 ms "
        "waiting for the window's next image)\n");
    EXPECT_EQ(slow.frames, 0);
    EXPECT_EQ(slow.frame_sum, 0u);
    EXPECT_EQ(slow.wait_sum, 0u);
    EXPECT_EQ(slow.reports, 1);
}

TEST(FrameEndSlowFrames, OnlySlowerThan25msAndAtMostFiveReports) {
    struct Case {
        std::uint64_t frame_ms;
        bool reported;
    };
    const Case cases[] = {{25, false}, {10, false}, {26, true}, {40, true}};
    for (const Case& c : cases) {
        SlowFrames slow;
        std::uint64_t now = 1;
        slow.feed(now, now, kFrequency);
        EXPECT_EQ(!feed_block(slow, now, c.frame_ms, 0).empty(), c.reported) << c.frame_ms << " ms";
        EXPECT_EQ(slow.frames, 0);
    }

    SlowFrames slow;
    std::uint64_t now = 1;
    slow.feed(now, now, kFrequency);
    for (int block = 1; block <= 5; ++block) {
        EXPECT_EQ(
            lines_with(feed_block(slow, now, 50, 5), "kv3: slow frames: 300 shown at 20.0 a second").size(),
            1u)
            << "block " << block;
    }
    EXPECT_EQ(feed_block(slow, now, 50, 5), "") << "a sixth slow block";
    EXPECT_EQ(slow.reports, 5);
    // A fast block in between is not reported and does not count.
    SlowFrames mixed;
    now = 1;
    mixed.feed(now, now, kFrequency);
    EXPECT_EQ(feed_block(mixed, now, 16, 10), "");
    EXPECT_EQ(mixed.reports, 0);
}

// ---------------------------------------------------------------------------
// GPU counts.

TEST(FrameEndGpuCounts, TheVariableIsAWholeNumber) {
    struct Case {
        const char* value;
        std::int64_t every;
    };
    const Case cases[] = {{nullptr, 0}, {"", 0},   {"abc", 0}, {"0", 0},
                          {"60", 60},   {" 7", 7}, {"-3", -3}, {"1", 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(parse_gpu_count(c.value), c.every) << (c.value ? c.value : "(absent)");
    }
}

TEST(FrameEndGpuCounts, DueAtMultiplesOfTheStepFromFrameZero) {
    std::uint64_t counter = 0;
    std::vector<std::uint64_t> due;
    for (int i = 0; i < 130; ++i) {
        std::uint64_t frame = 0;
        if (gpu_count_due(60, counter, frame)) {
            due.push_back(frame);
        }
    }
    EXPECT_EQ(due, (std::vector<std::uint64_t>{0, 60, 120}));
    EXPECT_EQ(counter, 130u);
    for (std::int64_t off : {std::int64_t{0}, std::int64_t{-1}}) {
        std::uint64_t still = 0;
        std::uint64_t frame = 99;
        for (int i = 0; i < 10; ++i) {
            EXPECT_FALSE(gpu_count_due(off, still, frame));
        }
        EXPECT_EQ(still, 0u) << "the frame counter stays 0 while counts are off";
    }
}

TEST(FrameEndGpuCounts, TheLineNamesEveryCountInOrder) {
    GpuCounts c;
    c.frame = 120;
    c.textures_alive = 3;
    c.textures_made = 5;
    c.texture_bytes = 3 * 1048576 / 2;
    c.pipelines = 4;
    c.samplers = 2;
    c.scenes = 60;
    c.passes = 20;
    c.uploads = 7;
    c.upload_bytes = 1048576 / 4;
    c.readbacks = 1;
    c.holds = 2;
    c.vertex_buffer_bytes = 1048576;
    c.staging_bytes = 4194304;
    c.vertex_transfer_bytes = 2097152;
    c.upload_batches = 9;
    EXPECT_EQ(
        gpu_count_line(c),
        "kv3: GPU count: frame 120, 3 textures alive of 5 made, 1.5 MB; pipelines 4, samplers 2; since the "
        "last: 60 scenes in 20 passes, 7 uploads (0.2 MB), 1 readbacks, 2 holds; vertex buffer 1.0 MB, "
        "staging 4.0 + 2.0 "
        "MB; process 0 MB; 9 upload batches; open files unknown\n");
    c.open_files = "12";
    EXPECT_NE(gpu_count_line(c).find("; open files 12\n"), std::string::npos);
}

// ---------------------------------------------------------------------------
// Where the scene lands in the window's image, and the overlay's quad.

TEST(FrameEndBlit, LetterboxedOnlyWhenTheFrameAsksForItsShape) {
    const WindowFrame keep{640, 480, true, 640, 480};
    const WindowFrame loose{640, 480, false, 640, 480};
    const WindowFrame empty{0, 480, true, 0, 0};
    struct Case {
        const WindowFrame* frame;
        std::uint32_t w, h;
        BlitDestination want;
    };
    const Case cases[] = {
        {&keep, 1920, 1080, {240, 0, 1440, 1080, true}}, {&keep, 1280, 1024, {0, 32, 1280, 960, true}},
        {&keep, 1600, 1200, {0, 0, 1600, 1200, false}},  // already 4:3
        {&loose, 1920, 1080, {0, 0, 1920, 1080, false}}, {&empty, 1920, 1080, {0, 0, 1920, 1080, false}},
        {nullptr, 800, 600, {0, 0, 800, 600, false}},
    };
    for (const Case& c : cases) {
        const BlitDestination d = blit_destination(c.frame, c.w, c.h);
        EXPECT_EQ(d.x, c.want.x) << c.w << "x" << c.h;
        EXPECT_EQ(d.y, c.want.y) << c.w << "x" << c.h;
        EXPECT_EQ(d.width, c.want.width) << c.w << "x" << c.h;
        EXPECT_EQ(d.height, c.want.height) << c.w << "x" << c.h;
        EXPECT_EQ(d.clear, c.want.clear) << c.w << "x" << c.h;
    }
}

TEST(FrameEndOverlayQuad, SixVerticesStretchedOverTheImage) {
    platform::Render3DVertex v[6];
    overlay_vertices(1920.0f, 1080.0f, OverlayBox{0, 0, 960, 540}, 960, 540, v);
    const float want[6][4] = {{0, 0, 0, 0},    {1920, 0, 1, 0},    {0, 1080, 0, 1},
                              {1920, 0, 1, 0}, {1920, 1080, 1, 1}, {0, 1080, 0, 1}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(v[i].x, want[i][0]) << i;
        EXPECT_EQ(v[i].y, want[i][1]) << i;
        EXPECT_EQ(v[i].u, want[i][2]) << i;
        EXPECT_EQ(v[i].v, want[i][3]) << i;
        EXPECT_EQ(v[i].z, 0.0f);
        EXPECT_EQ(v[i].rhw, 1.0f);
        EXPECT_EQ(v[i].diffuse, 0xFFFFFFFFu);
        EXPECT_EQ(v[i].specular, 0xFF000000u);
    }
    // A box of a picture as large as the image: its own pixels, the texels under them.
    overlay_vertices(640.0f, 480.0f, OverlayBox{20, 420, 256, 48}, 640, 480, v);
    const float box[6][4] = {{20, 420, 20 / 640.0f, 420 / 480.0f},   {276, 420, 276 / 640.0f, 420 / 480.0f},
                             {20, 468, 20 / 640.0f, 468 / 480.0f},   {276, 420, 276 / 640.0f, 420 / 480.0f},
                             {276, 468, 276 / 640.0f, 468 / 480.0f}, {20, 468, 20 / 640.0f, 468 / 480.0f}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_FLOAT_EQ(v[i].x, box[i][0]) << i;
        EXPECT_FLOAT_EQ(v[i].y, box[i][1]) << i;
        EXPECT_FLOAT_EQ(v[i].u, box[i][2]) << i;
        EXPECT_FLOAT_EQ(v[i].v, box[i][3]) << i;
    }
}

TEST(FrameEndOverlayQuad, TheBoxHoldsEveryPixelThatShows) {
    struct Case {
        const char* what;
        std::int32_t width, height;
        std::vector<std::pair<std::int32_t, std::int32_t>> shown;  // pixels with alpha, x and y
        OverlayBox want;
    };
    const Case cases[] = {
        {"nothing shows", 7, 5, {}, {}},
        {"one pixel at an even column", 7, 5, {{2, 3}}, {2, 3, 1, 1}},
        {"one pixel at an odd column", 7, 5, {{3, 1}}, {3, 1, 1, 1}},
        {"the last column of an odd width", 7, 5, {{6, 0}}, {6, 0, 1, 1}},
        {"the corners", 7, 5, {{0, 0}, {6, 4}}, {0, 0, 7, 5}},
        {"a box inside", 8, 6, {{1, 2}, {5, 2}, {3, 4}}, {1, 2, 5, 3}},
        {"two pixels of one word", 8, 2, {{4, 1}, {5, 1}}, {4, 1, 2, 1}},
    };
    for (const Case& c : cases) {
        // A pitch wider than the rows, whose padding is opaque: it is never looked at.
        const std::int32_t pitch = c.width * 4 + 12;
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(pitch) * static_cast<std::size_t>(c.height),
                                         0);
        for (std::int32_t y = 0; y < c.height; ++y) {
            for (std::int32_t x = 0; x < c.width; ++x) {
                // Colour without alpha shows nothing.
                std::uint8_t* p = &pixels[static_cast<std::size_t>(y * pitch + x * 4)];
                p[0] = 200;
                p[1] = 100;
                p[2] = 50;
            }
            for (int i = 0; i < 12; ++i) pixels[static_cast<std::size_t>(y * pitch + c.width * 4 + i)] = 0xFF;
        }
        for (const auto& [x, y] : c.shown) pixels[static_cast<std::size_t>(y * pitch + x * 4 + 3)] = 1;
        EXPECT_EQ(overlay_box(pixels.data(), c.width, c.height, pitch), c.want) << c.what;
    }
    EXPECT_EQ(overlay_box(nullptr, 4, 4, 16), OverlayBox{});
}

// ---------------------------------------------------------------------------
// Readback order and the screenshot's composition.

TEST(FrameEndReadback, RedFirstTargetsReadBackAsArgb) {
    // Bytes red 0x10, green 0x20, blue 0x30, alpha 0xFF as an R8G8B8A8 target holds them.
    const std::uint8_t stored[8] = {0x10, 0x20, 0x30, 0xFF, 0xA1, 0xB2, 0xC3, 0x04};
    std::uint32_t pixels[2];
    std::memcpy(pixels, stored, sizeof pixels);
    swap_red_blue(pixels, 2);
    EXPECT_EQ(pixels[0], 0xFF102030u);
    EXPECT_EQ(pixels[1], 0x04A1B2C3u);
    std::uint8_t bytes[8];
    std::memcpy(bytes, pixels, sizeof bytes);
    EXPECT_EQ(bytes[0], 0x30);
    EXPECT_EQ(bytes[1], 0x20);
    EXPECT_EQ(bytes[2], 0x10);
    EXPECT_EQ(bytes[3], 0xFF);
}

FrameImage numbered_frame(std::uint32_t w, std::uint32_t h) {
    FrameImage f;
    f.width = w;
    f.height = h;
    for (std::uint32_t i = 0; i < w * h; ++i) {
        f.pixels.push_back(0x00010101u * (i + 1));  // alpha 0: the screenshot makes it opaque
    }
    return f;
}

TEST(FrameEndScreenshot, TheLetterboxedFrameSitsAtTheSceneAreaWithBlackBars) {
    const SceneArea area{2.0f, 1.0f, 3.0f, 2.0f};
    const FrameImage out = compose_screenshot(numbered_frame(3, 2), 7, 4, area, {});
    ASSERT_EQ(out.width, 7u);
    ASSERT_EQ(out.height, 4u);
    const std::uint32_t K = 0xFF000000u;
    const std::vector<std::uint32_t> want = {
        K, K, K,           K,           K,           K, K,  //
        K, K, 0xFF010101u, 0xFF020202u, 0xFF030303u, K, K,  //
        K, K, 0xFF040404u, 0xFF050505u, 0xFF060606u, K, K,  //
        K, K, K,           K,           K,           K, K,
    };
    EXPECT_EQ(out.pixels, want);
}

TEST(FrameEndScreenshot, RowsAreCutAtTheWindowsEdges) {
    // A window that shrank since the scene area was found.
    const SceneArea area{2.7f, 1.9f, 3.0f, 2.0f};  // offsets are cut to 2, 1
    const FrameImage out = compose_screenshot(numbered_frame(3, 2), 4, 2, area, {});
    ASSERT_EQ(out.width, 4u);
    ASSERT_EQ(out.height, 2u);
    const std::uint32_t K = 0xFF000000u;
    EXPECT_EQ(out.pixels, (std::vector<std::uint32_t>{K, K, K, K, K, K, 0xFF010101u, 0xFF020202u}));
}

TEST(FrameEndScreenshot, TheFrameStaysAsItIsUnlessLetterboxed) {
    struct Case {
        std::int32_t ww, wh;
        SceneArea area;
    };
    const Case cases[] = {
        {3, 2, {0, 0, 3, 2}},  // the window is the frame's size
        {0, 0, {0, 0, 3, 2}},  // no window
        {7, 4, {2, 1, 4, 2}},  // the frame is not the scene area's size
    };
    for (const Case& c : cases) {
        const FrameImage out = compose_screenshot(numbered_frame(3, 2), c.ww, c.wh, c.area, {});
        EXPECT_EQ(out.width, 3u);
        EXPECT_EQ(out.height, 2u);
        for (std::size_t i = 0; i < out.pixels.size(); ++i) {
            EXPECT_EQ(out.pixels[i], 0xFF000000u | (0x00010101u * std::uint32_t(i + 1))) << c.ww;
        }
    }
}

TEST(FrameEndScreenshot, TheOverlayIsBlendedWithRounding) {
    // Overlay pixels (r, g, b, a) over frame pixels; pitch 3 pixels for 2.
    const std::uint8_t overlay[2 * 12] = {
        200, 100, 50,  128, /**/ 9, 9, 9, 0, /**/ 0,  0,  0,  0,  //
        255, 0,   255, 255, /**/ 1, 2, 3, 1, /**/ 77, 77, 77, 77,
    };
    FrameImage frame;
    frame.width = 2;
    frame.height = 2;
    frame.pixels = {0x00102030u, 0x00405060u, 0x12345678u, 0xFFFFFFFFu};
    const FrameImage out = compose_screenshot(frame, 2, 2, {0, 0, 2, 2}, {overlay, 2, 2, 12});
    auto mix = [](std::uint32_t o, std::uint32_t f, std::uint32_t a) {
        return (o * a + f * (255 - a) + 127) / 255;
    };
    EXPECT_EQ(out.pixels[0], argb(mix(200, 0x10, 128), mix(100, 0x20, 128), mix(50, 0x30, 128)));
    EXPECT_EQ(out.pixels[0], argb((200 * 128 + 0x10 * 127 + 127) / 255, (100 * 128 + 0x20 * 127 + 127) / 255,
                                  (50 * 128 + 0x30 * 127 + 127) / 255));
    EXPECT_EQ(out.pixels[1], 0xFF405060u) << "alpha 0 leaves the frame pixel, opaque";
    EXPECT_EQ(out.pixels[2], 0xFFFF00FFu) << "alpha 255 takes the overlay";
    EXPECT_EQ(out.pixels[3], argb(mix(1, 255, 1), mix(2, 255, 1), mix(3, 255, 1)));
}

TEST(FrameEndScreenshot, AnOverlayOfAnotherSizeIsLeftOut) {
    const std::vector<std::uint8_t> overlay = picture(3, 2, 255, 0, 0, 255);
    struct Case {
        std::int32_t w, h, pitch;
    };
    const Case cases[] = {{3, 2, 12}, {2, 3, 8}, {0, 0, 0}, {2, 2, 4} /* a pitch shorter than a row */};
    for (const Case& c : cases) {
        const FrameImage out =
            compose_screenshot(numbered_frame(2, 2), 2, 2, {0, 0, 2, 2}, {overlay.data(), c.w, c.h, c.pitch});
        EXPECT_EQ(out.pixels,
                  (std::vector<std::uint32_t>{0xFF010101u, 0xFF020202u, 0xFF030303u, 0xFF040404u}))
            << c.w << "x" << c.h;
    }
    const FrameImage none = compose_screenshot(numbered_frame(2, 2), 2, 2, {0, 0, 2, 2}, {nullptr, 2, 2, 8});
    EXPECT_EQ(none.pixels[0], 0xFF010101u);
}

// ---------------------------------------------------------------------------
// Readback failures.

TEST(FrameEndReadbackFailures, OnlyTheFirstThreeAreTold) {
    ReadbackFailures failures;
    EXPECT_EQ(failures.note("its buffer", "out of memory", "unknown"),
              "kv3: render: the frame's readback failed at its buffer: out of memory (open files unknown)\n");
    EXPECT_EQ(failures.note("its map", "lost", "12"),
              "kv3: render: the frame's readback failed at its map: lost (open files 12)\n");
    EXPECT_NE(failures.note("its submit", "x", "unknown"), "");
    EXPECT_EQ(failures.note("its copy pass", "x", "unknown"), "") << "the fourth failure prints nothing";
    EXPECT_EQ(failures.note("its command buffer", "x", "unknown"), "");
    EXPECT_EQ(failures.count(), 5);
}

// ---------------------------------------------------------------------------
// On the GPU, offscreen (no window: a 1280 x 960 target never shown).

TEST(FrameEndGpu, ReadFrameGivesTheClearColourEverywhere) {
    KV3_GPU_OFFSCREEN_SESSION(s);
    SdlRender3D r(s.device, nullptr);
    ASSERT_TRUE(r.ready());
    std::vector<std::uint32_t> pixels{1, 2, 3};
    std::uint32_t w = 7;
    std::uint32_t h = 9;
    EXPECT_FALSE(r.read_frame(pixels, w, h)) << "no scene target yet";
    EXPECT_EQ(pixels.size(), 3u);
    EXPECT_EQ(w, 7u);
    EXPECT_EQ(Access::readbacks(r), 0u);

    clear_scene(r, 89, 115, 140);
    const Readback frame = read(r);
    EXPECT_EQ(frame.width, 1280u);
    EXPECT_EQ(frame.height, 960u);
    ASSERT_EQ(frame.pixels.size(), 1280u * 960u);
    EXPECT_TRUE(all_pixels(frame, 0xFF59738Cu));
    EXPECT_EQ(Access::readbacks(r), 1u);
}

TEST(FrameEndGpu, ReadFrameOfARedFirstTargetIsArgb) {
    KV3_GPU_OFFSCREEN_SESSION(s);
    SdlRender3D r(s.device, nullptr);
    ASSERT_TRUE(r.ready());
    Access::set_target_format(r, SDL_GPU_TEXTUREFORMAT_R8G8B8A8_UNORM);
    r.set_viewport(0, 0, 640, 480);
    r.clear(1, 0x10, 0x20, 0x30);
    r.begin_scene();
    quad(r, 0, 0, 320, 480, 0xFFC08040u);  // left half red-ish
    r.end_scene();
    const Readback frame = read(r);
    ASSERT_EQ(frame.width, 1280u);
    EXPECT_TRUE(near_pixel(frame.at(100, 100), 0xFFC08040u, 0));
    EXPECT_TRUE(near_pixel(frame.at(1000, 900), 0xFF102030u, 0));
}

TEST(FrameEndGpu, ATargetOfAnotherTexelSizeIsNotReadBack) {
    KV3_GPU_OFFSCREEN_SESSION(s);
    SdlRender3D r(s.device, nullptr);
    ASSERT_TRUE(r.ready());
    Access::set_target_format(r, SDL_GPU_TEXTUREFORMAT_R16G16B16A16_FLOAT);
    clear_scene(r, 1, 2, 3);
    ASSERT_EQ(r.target_width(), 1280u);
    std::vector<std::uint32_t> pixels;
    std::uint32_t w = 0;
    std::uint32_t h = 0;
    const std::string out = captured_stdout_of([&] {
        EXPECT_FALSE(r.read_frame(pixels, w, h));
        EXPECT_FALSE(r.read_frame(pixels, w, h));
    });
    char want[128];
    std::snprintf(want, sizeof want,
                  "kv3: render: no frame readback: the window's format (%d) is 8 bytes a pixel\n",
                  int(SDL_GPU_TEXTUREFORMAT_R16G16B16A16_FLOAT));
    EXPECT_EQ(out, want) << "told once";
    EXPECT_EQ(w, 0u);
}

TEST(FrameEndGpu, EndFrameWithNoSceneCallsOnlyTheFrameHook) {
    KV3_GPU_OFFSCREEN_SESSION(s);
    kv3test::TempDir dir;
    const std::string shot = (dir / "never.bmp").string();
    SdlRender3D r(s.device, nullptr);
    int hooks = 0;
    int shown = 0;
    int drawn = 0;
    r.frame_hook = [&] { ++hooks; };
    r.frame_shown = [&] { ++shown; };
    r.overlay_drawer = [&](SDL_GPUCommandBuffer*, SDL_GPUTexture*, std::uint32_t, std::uint32_t) { ++drawn; };
    r.screenshot_path = shot.c_str();
    const std::string out = captured_stdout_of([&] { r.end_frame(); });
    EXPECT_EQ(hooks, 1);
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(drawn, 0);
    EXPECT_EQ(out, "");
    EXPECT_FALSE(std::filesystem::exists(shot));
    EXPECT_EQ(r.screenshot_path, shot.c_str()) << "kept for the first frame that has a picture";
    EXPECT_EQ(Access::frame_counter(r), 0u);
    EXPECT_EQ(Access::last_fence(r), nullptr);
}

TEST(FrameEndGpu, AFrameThatCannotBeShownHoldsAFence) {
    KV3_GPU_OFFSCREEN_SESSION(s);
    SdlRender3D r(s.device, nullptr);
    int shown = 0;
    r.frame_shown = [&] { ++shown; };
    for (int i = 0; i < 3; ++i) {
        clear_scene(r, 10, 20, 30);
        r.end_frame();
        EXPECT_NE(Access::last_fence(r), nullptr);
    }
    EXPECT_EQ(shown, 0);
}

// A frame with no window to show it in still steps the overlay (the editor's
// windows find their sizes over such frames), with nothing to draw on.
TEST(FrameEndGpu, AFrameThatCannotBeShownStepsTheOverlayWithNoImage) {
    KV3_GPU_OFFSCREEN_SESSION(s);
    SdlRender3D r(s.device, nullptr);
    struct Call {
        bool buffer, image;
    };
    std::vector<Call> calls;
    r.overlay_drawer = [&](SDL_GPUCommandBuffer* cb, SDL_GPUTexture* image, std::uint32_t, std::uint32_t) {
        calls.push_back({cb != nullptr, image != nullptr});
    };
    for (int i = 0; i < 2; ++i) {
        clear_scene(r, 10, 20, 30);
        r.end_frame();
    }
    ASSERT_EQ(calls.size(), 2u);
    for (const Call& c : calls) {
        EXPECT_FALSE(c.buffer);
        EXPECT_FALSE(c.image);
    }
}

TEST(FrameEndGpu, HeldFrameComesBackUnderTheNextScene) {
    KV3_GPU_OFFSCREEN_SESSION(s);
    SdlRender3D r(s.device, nullptr);
    ASSERT_TRUE(r.ready());
    EXPECT_FALSE(r.hold_frame()) << "no scene target";
    EXPECT_FALSE(r.restore_frame()) << "no held copy";

    r.set_viewport(0, 0, 640, 480);
    clear_scene(r, 255, 0, 0);
    ASSERT_TRUE(r.hold_frame());
    EXPECT_EQ(Access::holds(r), 1u);
    clear_scene(r, 0, 0, 255);
    EXPECT_TRUE(all_pixels(read(r), 0xFF0000FFu));
    ASSERT_TRUE(r.restore_frame());
    EXPECT_TRUE(all_pixels(read(r), 0xFFFF0000u));

    // The next scene draws over the restored picture without clearing it.
    r.begin_scene();
    quad(r, 0, 0, 320, 240, 0xFF00FF00u);
    r.end_scene();
    const Readback after = read(r);
    EXPECT_TRUE(near_pixel(after.at(10, 10), 0xFF00FF00u, 0));
    EXPECT_TRUE(near_pixel(after.at(1200, 900), 0xFFFF0000u, 0));

    // A second hold reuses the copy; restoring twice works.
    ASSERT_TRUE(r.hold_frame());
    clear_scene(r, 0, 0, 0);
    ASSERT_TRUE(r.restore_frame());
    ASSERT_TRUE(r.restore_frame());
    EXPECT_TRUE(near_pixel(read(r).at(10, 10), 0xFF00FF00u, 0));

    r.release_held_frame();
    EXPECT_FALSE(r.restore_frame());
    r.release_held_frame();  // nothing held: nothing happens
}

TEST(FrameEndGpu, RestoreAfterTheTargetChangedSizeFails) {
    KV3_GPU_OFFSCREEN_SESSION(s);
    WindowFrame frame;  // keep aspect off: the whole 1280 x 960
    SdlRender3D r(s.device, nullptr);
    r.set_window_frame(&frame);
    clear_scene(r, 255, 0, 0);
    ASSERT_TRUE(r.hold_frame());
    frame = WindowFrame{640, 400, true, 640, 400};  // now 1280 x 800
    EXPECT_FALSE(r.restore_frame());
    EXPECT_EQ(r.target_height(), 800u);
    // A new hold follows the new size.
    clear_scene(r, 0, 255, 0);
    ASSERT_TRUE(r.hold_frame());
    clear_scene(r, 0, 0, 255);
    ASSERT_TRUE(r.restore_frame());
    const Readback back = read(r);
    EXPECT_EQ(back.height, 800u);
    EXPECT_TRUE(all_pixels(back, 0xFF00FF00u));
}

TEST(FrameEndGpu, AScreenshotWithoutAWindowIsTheTarget) {
    KV3_GPU_OFFSCREEN_SESSION(s);
    kv3test::TempDir dir;
    const std::string shot = (dir / "frame.bmp").string();
    SdlRender3D r(s.device, nullptr);
    int shown = 0;
    r.frame_shown = [&] { ++shown; };
    r.set_viewport(0, 0, 640, 480);
    r.clear(1, 20, 40, 60);
    r.begin_scene();
    quad(r, 0, 0, 64, 48, 0x80FFFFFFu);  // alpha 128 in the target: the screenshot is opaque anyway
    r.end_scene();
    r.screenshot_path = shot.c_str();
    r.end_frame();
    EXPECT_EQ(r.screenshot_path, nullptr);
    EXPECT_EQ(shown, 0) << "a screenshot frame is not shown";
    Bmp bmp;
    ASSERT_TRUE(load_bmp(shot, bmp));
    EXPECT_EQ(bmp.width, 1280);
    EXPECT_EQ(bmp.height, 960);
    EXPECT_TRUE(near_pixel(bmp.at(640, 480), 0xFF14283Cu, 0));
    EXPECT_TRUE(near_pixel(bmp.at(10, 10), 0xFFFFFFFFu, 0));
    EXPECT_EQ(bmp.at(10, 10) >> 24, 0xFFu);
}

TEST(FrameEndGpu, AFailedReadbackSavesNoScreenshot) {
    KV3_GPU_OFFSCREEN_SESSION(s);
    kv3test::TempDir dir;
    const std::string shot = (dir / "frame.bmp").string();
    SdlRender3D r(s.device, nullptr);
    Access::set_target_format(r, SDL_GPU_TEXTUREFORMAT_R16G16B16A16_FLOAT);
    clear_scene(r, 1, 2, 3);
    r.screenshot_path = shot.c_str();
    captured_stdout_of([&] { r.end_frame(); });
    EXPECT_EQ(r.screenshot_path, nullptr);
    EXPECT_FALSE(std::filesystem::exists(shot));
}

// A picture as large as the image: only the part that shows is taken, and
// every other pixel of the image stays as it was.
TEST(FrameEndGpu, AnOverlayAsLargeAsTheImageDrawsOnlyWhatShows) {
    KV3_GPU_OFFSCREEN_SESSION(s);
    SdlRender3D r(s.device, nullptr);
    ASSERT_TRUE(r.ready());
    const std::uint32_t W = 64;
    const std::uint32_t H = 32;
    std::vector<std::uint8_t> pixels(std::size_t{W} * H * 4, 0);
    const auto put = [&](std::uint32_t x, std::uint32_t y, std::array<std::uint8_t, 4> rgba) {
        std::memcpy(&pixels[(std::size_t{y} * W + x) * 4], rgba.data(), 4);
    };
    std::uint32_t drawn_w = W, drawn_h = H;
    const auto draw = [&](std::uint64_t serial) {
        SDL_GPUTexture* image = colour_target(s.device, r.target_format(), drawn_w, drawn_h);
        EXPECT_NE(image, nullptr);
        r.set_overlay(pixels.data(), static_cast<std::int32_t>(W), static_cast<std::int32_t>(H),
                      static_cast<std::int32_t>(W * 4), serial);
        SDL_GPUCommandBuffer* cb = SDL_AcquireGPUCommandBuffer(s.device);
        clear_texture(cb, image, 0.0f, 0.0f, 1.0f);
        Access::draw_overlay(r, cb, image, drawn_w, drawn_h);
        SDL_SubmitGPUCommandBuffer(cb);
        std::vector<std::uint8_t> bytes = download(s.device, image, drawn_w, drawn_h);
        SDL_ReleaseGPUTexture(s.device, image);
        return bytes;
    };
    const auto pixel_of = [&](const std::vector<std::uint8_t>& bytes, std::uint32_t x, std::uint32_t y) {
        std::uint32_t v;
        std::memcpy(&v, &bytes[(std::size_t(y) * drawn_w + x) * 4], 4);
        return v | 0xFF000000u;
    };
    // Every pixel but the listed ones is the cleared blue, bit for bit.
    const auto blue_but = [&](const std::vector<std::uint8_t>& bytes,
                              std::vector<std::pair<std::uint32_t, std::uint32_t>> shown) {
        int others = 0;
        for (std::uint32_t y = 0; y < drawn_h; ++y)
            for (std::uint32_t x = 0; x < drawn_w; ++x)
                if (std::find(shown.begin(), shown.end(), std::pair{x, y}) == shown.end() &&
                    pixel_of(bytes, x, y) != 0xFF0000FFu)
                    ++others;
        return others;
    };

    put(5, 3, {255, 0, 0, 255});
    put(40, 20, {255, 255, 255, 128});
    put(41, 20, {0, 255, 0, 255});
    std::vector<std::uint8_t> bytes = draw(1);
    EXPECT_TRUE(near_pixel(pixel_of(bytes, 5, 3), 0xFFFF0000u));
    EXPECT_TRUE(near_pixel(pixel_of(bytes, 40, 20), 0xFF8080FFu));
    EXPECT_TRUE(near_pixel(pixel_of(bytes, 41, 20), 0xFF00FF00u));
    EXPECT_EQ(blue_but(bytes, {{5, 3}, {40, 20}, {41, 20}}), 0);
    EXPECT_EQ(Access::overlay_uploads(r), 1u);

    // Another picture in another place: what the last one showed is gone.
    std::fill(pixels.begin(), pixels.end(), 0);
    put(63, 31, {0, 255, 0, 255});
    bytes = draw(2);
    EXPECT_TRUE(near_pixel(pixel_of(bytes, 63, 31), 0xFF00FF00u));
    EXPECT_EQ(blue_but(bytes, {{63, 31}}), 0);
    EXPECT_EQ(Access::overlay_uploads(r), 2u);
    bytes = draw(2);
    EXPECT_EQ(Access::overlay_uploads(r), 2u) << "the same serial is uploaded once";
    EXPECT_EQ(blue_but(bytes, {{63, 31}}), 0);

    // Stretched over a larger image, the same serial is taken whole.
    drawn_w = 2 * W;
    drawn_h = 2 * H;
    bytes = draw(2);
    EXPECT_EQ(Access::overlay_uploads(r), 3u);
    for (const auto& [x, y] : {std::pair{126u, 62u}, {127u, 62u}, {126u, 63u}, {127u, 63u}})
        EXPECT_TRUE(near_pixel(pixel_of(bytes, x, y), 0xFF00FF00u)) << x << "," << y;
    EXPECT_EQ(blue_but(bytes, {{126, 62}, {127, 62}, {126, 63}, {127, 63}}), 0);

    // Nothing shows: nothing is uploaded or drawn.
    drawn_w = W;
    drawn_h = H;
    std::fill(pixels.begin(), pixels.end(), 0);
    bytes = draw(3);
    EXPECT_EQ(Access::overlay_uploads(r), 3u);
    EXPECT_EQ(blue_but(bytes, {}), 0);
}

// The overlay drawn on a texture standing in for the swapchain image.
TEST(FrameEndGpu, TheOverlayIsStretchedAndBlendedOverTheImage) {
    KV3_GPU_OFFSCREEN_SESSION(s);
    SdlRender3D r(s.device, nullptr);
    ASSERT_TRUE(r.ready());
    const std::uint32_t W = 64;
    const std::uint32_t H = 32;
    SDL_GPUTexture* image = colour_target(s.device, r.target_format(), W, H);
    ASSERT_NE(image, nullptr);

    // 2 x 2 picture: opaque red, clear, half-transparent white, opaque blue;
    // pitch of 3 pixels.
    std::vector<std::uint8_t> pixels(2 * 12, 0xEE);
    const std::uint8_t texels[4][4] = {
        {255, 0, 0, 255}, {0, 255, 0, 0}, {255, 255, 255, 128}, {0, 0, 255, 255}};
    for (int i = 0; i < 4; ++i) {
        std::memcpy(&pixels[std::size_t(i / 2) * 12 + std::size_t(i % 2) * 4], texels[i], 4);
    }
    r.set_overlay(pixels.data(), 2, 2, 12, 7);

    auto draw = [&] {
        SDL_GPUCommandBuffer* cb = SDL_AcquireGPUCommandBuffer(s.device);
        clear_texture(cb, image, 0.0f, 0.0f, 0.0f);
        Access::draw_overlay(r, cb, image, W, H);
        SDL_SubmitGPUCommandBuffer(cb);
        return download(s.device, image, W, H);
    };
    std::vector<std::uint8_t> bytes = draw();
    // The image's bytes in memory order are blue, green, red, alpha (B8G8R8A8).
    ASSERT_EQ(r.target_format(), std::uint32_t(SDL_GPU_TEXTUREFORMAT_B8G8R8A8_UNORM));
    auto pixel = [&](std::uint32_t x, std::uint32_t y) {
        std::uint32_t v;
        std::memcpy(&v, &bytes[(std::size_t(y) * W + x) * 4], 4);
        return v |
               0xFF000000u;  // the overlay's own alpha blends into the image's alpha; only colour is shown
    };
    EXPECT_TRUE(near_pixel(pixel(5, 5), 0xFFFF0000u));          // top left: red
    EXPECT_TRUE(near_pixel(pixel(W - 5, 5), 0xFF000000u));      // top right: clear, black shows through
    EXPECT_TRUE(near_pixel(pixel(5, H - 5), 0xFF808080u));      // half white over black
    EXPECT_TRUE(near_pixel(pixel(W - 5, H - 5), 0xFF0000FFu));  // bottom right: blue
    EXPECT_EQ(Access::overlay_uploads(r), 1u);
    EXPECT_EQ(Access::uploaded_serial(r), 7);

    // The same serial: not uploaded again, so changed pixels are not seen.
    const std::uint8_t green[4] = {0, 255, 0, 255};
    std::memcpy(&pixels[0], green, 4);
    bytes = draw();
    EXPECT_EQ(Access::overlay_uploads(r), 1u);
    EXPECT_TRUE(near_pixel(pixel(5, 5), 0xFFFF0000u));
    // A new serial uploads them.
    r.set_overlay(pixels.data(), 2, 2, 12, 8);
    bytes = draw();
    EXPECT_EQ(Access::overlay_uploads(r), 2u);
    EXPECT_TRUE(near_pixel(pixel(5, 5), 0xFF00FF00u));
    // Another size re-creates the texture and uploads, even with the same serial.
    const std::vector<std::uint8_t> wide = picture(4, 1, 0, 0, 255, 255);
    r.set_overlay(wide.data(), 4, 1, 16, 8);
    bytes = draw();
    EXPECT_EQ(Access::overlay_uploads(r), 3u);
    EXPECT_NE(Access::overlay_texture(r), nullptr);
    EXPECT_TRUE(near_pixel(pixel(5, 5), 0xFF0000FFu));
    // No pixels: nothing is drawn.
    r.set_overlay(nullptr, 4, 1, 16, 9);
    bytes = draw();
    EXPECT_EQ(Access::overlay_uploads(r), 3u);
    EXPECT_TRUE(near_pixel(pixel(5, 5), 0xFF000000u));

    SDL_ReleaseGPUTexture(s.device, image);
}

// ---------------------------------------------------------------------------
// GPU counts are read once per process: a child of this program runs frames
// with KV3_GPU_COUNT set as each case asks.

TEST(FrameEndChild, GpuCountFrames) {
    const char* child = std::getenv("KV3_FRAME_TEST_CHILD");
    if (child == nullptr || std::string(child) != "gpu_count") {
        GTEST_SKIP() << "run by GpuCountReport";
    }
    KV3_GPU_OFFSCREEN_SESSION(s);
    SdlRender3D r(s.device, nullptr);
    r.open_files_text = [] { return std::string("7"); };
    std::vector<std::uint32_t> pixels;
    std::uint32_t w = 0;
    std::uint32_t h = 0;
    for (int i = 0; i <= 125; ++i) {
        // A frame that repeats the last is not drawn again: each has a colour of its own.
        clear_scene(r, 1, 2, static_cast<std::uint32_t>(i));
        if (i == 70) {
            r.read_frame(pixels, w, h);
            r.hold_frame();
        }
        r.end_frame();
    }
    std::printf("child frame counter %llu\n", static_cast<unsigned long long>(Access::frame_counter(r)));
}

TEST(FrameEndGpu, GpuCountReport) {
    int status = 0;
    const std::string on =
        run_child("FrameEndChild.GpuCountFrames", "KV3_FRAME_TEST_CHILD=gpu_count KV3_GPU_COUNT=60", status);
    ASSERT_EQ(status, 0) << on;
    const auto lines = lines_with(on, "kv3: GPU count: ");
    ASSERT_EQ(lines.size(), 3u) << on;
    EXPECT_EQ(lines[0].rfind("kv3: GPU count: frame 0, 0 textures alive of 0 made, 0.0 MB; pipelines ", 0),
              0u)
        << lines[0];
    EXPECT_NE(
        lines[0].find("; since the last: 1 scenes in 1 passes, 0 uploads (0.0 MB), 0 readbacks, 0 holds; "),
        std::string::npos)
        << lines[0];
    EXPECT_NE(lines[0].find("; process 0 MB; "), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(" upload batches; open files 7"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[1].rfind("kv3: GPU count: frame 60, ", 0), 0u) << lines[1];
    EXPECT_NE(
        lines[1].find("since the last: 60 scenes in 60 passes, 0 uploads (0.0 MB), 0 readbacks, 0 holds;"),
        std::string::npos)
        << lines[1];
    EXPECT_EQ(lines[2].rfind("kv3: GPU count: frame 120, ", 0), 0u) << lines[2];
    EXPECT_NE(
        lines[2].find("since the last: 60 scenes in 60 passes, 0 uploads (0.0 MB), 1 readbacks, 1 holds;"),
        std::string::npos)
        << lines[2];
    EXPECT_NE(on.find("child frame counter 126\n"), std::string::npos) << on;

    for (const char* off : {"KV3_GPU_COUNT=0", "KV3_GPU_COUNT=", "KV3_GPU_COUNT=x", "env -u KV3_GPU_COUNT"}) {
        const std::string out = run_child("FrameEndChild.GpuCountFrames",
                                          std::string(off) + " KV3_FRAME_TEST_CHILD=gpu_count", status);
        ASSERT_EQ(status, 0) << off << "\n" << out;
        EXPECT_TRUE(lines_with(out, "kv3: GPU count").empty()) << off << "\n" << out;
        EXPECT_NE(out.find("child frame counter 0\n"), std::string::npos) << off << "\n" << out;
    }
}

// ---------------------------------------------------------------------------
// In a real window (needs a display: run under xvfb-run).

TEST(FrameEndWindow, FramesAreShownAndTheStartUpIsTold) {
    KV3_GPU_WINDOW_SESSION(s, 640, 480);
    SDL_ShowWindow(s.window);
    SDL_SyncWindow(s.window);
    SdlRender3D r(s.device, s.window);
    ASSERT_TRUE(r.ready());
    int shown = 0;
    int hooks = 0;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> drawer_sizes;
    r.frame_hook = [&] { ++hooks; };
    r.frame_shown = [&] { ++shown; };
    // A shown frame's drawer has the frame's buffer and image; a frame not
    // shown only steps it, with neither.
    int unshown_steps = 0;
    r.overlay_drawer = [&](SDL_GPUCommandBuffer* cb, SDL_GPUTexture* image, std::uint32_t w,
                           std::uint32_t h) {
        EXPECT_EQ(cb == nullptr, image == nullptr);
        if (image == nullptr) {
            ++unshown_steps;
            return;
        }
        drawer_sizes.emplace_back(w, h);
    };
    const std::vector<std::uint8_t> menu = picture(32, 16, 255, 255, 255, 100);
    r.set_overlay(menu.data(), 32, 16, 32 * 4, 1);
    std::string err;
    {
        std::fflush(stderr);
        ::testing::internal::CaptureStderr();
        for (int i = 0; i < 5; ++i) {
            r.set_viewport(0, 0, 640, 480);
            r.clear(1, 0, 0, std::uint32_t(40 * i));
            r.begin_scene();
            triangle(r, 100, 100, 300, 100, 200, 300, 0xFFFF8000u);
            r.end_scene();
            r.end_frame();
        }
        err = ::testing::internal::GetCapturedStderr();
    }
    EXPECT_EQ(err, "");
    EXPECT_EQ(hooks, 5);
    EXPECT_EQ(shown, 5);
    ASSERT_EQ(drawer_sizes.size(), 5u);
    EXPECT_EQ(drawer_sizes[0], (std::pair<std::uint32_t, std::uint32_t>{640, 480}));
    EXPECT_EQ(Access::overlay_uploads(r), 1u) << "the same serial is uploaded once";
    EXPECT_EQ(Access::last_fence(r), nullptr) << "shown frames hold no fence";

    r.set_overlay(menu.data(), 32, 16, 32 * 4, 2);
    clear_scene(r, 0, 0, 0);
    r.end_frame();
    EXPECT_EQ(Access::overlay_uploads(r), 2u);
    EXPECT_EQ(shown, 6);

    // Hidden, the frame is not shown but throttled by a fence.
    SDL_HideWindow(s.window);
    SDL_SyncWindow(s.window);
    clear_scene(r, 0, 0, 0);
    r.end_frame();
    EXPECT_EQ(shown, 6);
    EXPECT_NE(Access::last_fence(r), nullptr);
    EXPECT_EQ(unshown_steps, 1);
    EXPECT_EQ(drawer_sizes.size(), 6u);
}

TEST(FrameEndWindow, ALetterboxedScreenshotHasTheWindowsSizeAndBlackBars) {
    KV3_GPU_WINDOW_SESSION(s, 1920, 1080);
    int ww = 0;
    int wh = 0;
    SDL_GetWindowSizeInPixels(s.window, &ww, &wh);
    ASSERT_EQ(ww, 1920);
    ASSERT_EQ(wh, 1080);
    WindowFrame frame{640, 480, true, 640, 480};
    SdlRender3D r(s.device, s.window);
    ASSERT_TRUE(r.ready());
    r.set_window_frame(&frame);
    kv3test::TempDir dir;

    auto take = [&](const std::string& name) {
        r.set_viewport(0, 0, 640, 480);
        r.clear(1, 200, 100, 50);
        r.begin_scene();
        quad(r, 0, 0, 64, 48, 0xFF00FF00u);  // a green mark in the frame's top-left corner
        r.end_scene();
        const std::string path = (dir / name).string();
        r.screenshot_path = path.c_str();
        r.end_frame();
        EXPECT_EQ(r.screenshot_path, nullptr);
        Bmp bmp;
        EXPECT_TRUE(load_bmp(path, bmp)) << path;
        return bmp;
    };

    const Bmp plain = take("plain.bmp");
    EXPECT_EQ(r.target_width(), 1440u);
    ASSERT_EQ(plain.width, 1920);
    ASSERT_EQ(plain.height, 1080);
    const std::uint32_t scene = argb(200, 100, 50);
    struct Probe {
        int x, y;
        std::uint32_t want;
    };
    const Probe probes[] = {
        {0, 0, 0xFF000000u},       {239, 540, 0xFF000000u}, {1680, 540, 0xFF000000u},
        {1919, 1079, 0xFF000000u}, {240, 0, 0xFF00FF00u},   {383, 107, 0xFF00FF00u},
        {384, 108, scene},         {960, 540, scene},       {1679, 1079, scene},
    };
    for (const Probe& p : probes) {
        EXPECT_TRUE(near_pixel(plain.at(p.x, p.y), p.want, 0)) << p.x << ", " << p.y;
    }

    // A window-sized overlay is blended in: alpha 128 white on the left half.
    std::vector<std::uint8_t> overlay = picture(1920, 1080, 255, 255, 255, 0);
    for (int y = 0; y < 1080; ++y) {
        for (int x = 0; x < 960; ++x) {
            overlay[(std::size_t(y) * 1920 + std::size_t(x)) * 4 + 3] = 128;
        }
    }
    r.set_overlay(overlay.data(), 1920, 1080, 1920 * 4, 1);
    const Bmp blended = take("overlay.bmp");
    auto mix = [](std::uint32_t f) { return (255 * 128 + f * 127 + 127) / 255; };
    EXPECT_EQ(blended.at(100, 540), argb(mix(0), mix(0), mix(0)));  // over the black bar
    EXPECT_EQ(blended.at(900, 540), argb(mix(200), mix(100), mix(50)));
    EXPECT_EQ(blended.at(1000, 540), scene);
    EXPECT_EQ(blended.at(1800, 540), 0xFF000000u);

    // An overlay of the frame's size, not the image's, is stretched over the
    // whole image, as the window shows it.
    const std::vector<std::uint8_t> small = picture(1440, 1080, 255, 255, 255, 255);
    r.set_overlay(small.data(), 1440, 1080, 1440 * 4, 2);
    const Bmp stretched = take("small.bmp");
    EXPECT_EQ(stretched.at(960, 540), 0xFFFFFFFFu);
    EXPECT_EQ(stretched.at(100, 540), 0xFFFFFFFFu);
}

TEST(FrameEndWindow, RestoreAfterTheWindowWasResizedFails) {
    KV3_GPU_WINDOW_SESSION(s, 800, 600);
    SdlRender3D r(s.device, s.window);
    ASSERT_TRUE(r.ready());
    clear_scene(r, 255, 0, 0);
    ASSERT_EQ(r.target_width(), 800u);
    ASSERT_TRUE(r.hold_frame());
    ASSERT_TRUE(r.restore_frame()) << "same size: restored";
    ASSERT_TRUE(test::resize_window(s.window, 1024, 768)) << "the window did not resize";
    int w = 0;
    int h = 0;
    SDL_GetWindowSizeInPixels(s.window, &w, &h);
    ASSERT_EQ(w, 1024) << "the window did not resize";
    EXPECT_FALSE(r.restore_frame());
    EXPECT_EQ(r.target_width(), 1024u);
}

// A recognisable scene for a person to look at: coloured and textured
// triangles over a clear colour, with the setup menu's picture over the top
// strip, saved into $KV3_SHOT_DIR when that is set.
TEST(FrameEndWindow, ScreenshotOfATestScene) {
    KV3_GPU_WINDOW_SESSION(s, 1280, 960);
    WindowFrame frame{640, 480, true, 640, 480};
    SdlRender3D r(s.device, s.window);
    ASSERT_TRUE(r.ready());
    r.set_window_frame(&frame);

    // An 8 x 8 checkerboard of yellow and purple texels, cells of 2 x 2.
    std::vector<std::uint8_t> checker(8 * 8 * 4);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            const bool yellow = ((x / 2) + (y / 2)) % 2 == 0;
            std::uint8_t* p = &checker[std::size_t(y * 8 + x) * 4];
            p[0] = yellow ? 255 : 128;
            p[1] = yellow ? 220 : 0;
            p[2] = yellow ? 0 : 160;
            p[3] = 255;
        }
    }
    const std::int32_t texture = r.create_texture_no_mips(8, 8, checker.data());
    ASSERT_GE(texture, 0);

    r.set_viewport(0, 0, 640, 480);
    r.clear(1, 30, 40, 90);  // dark blue
    r.begin_scene();
    triangle(r, 40, 440, 200, 440, 120, 280, 0xFFE02020u);   // red
    triangle(r, 240, 440, 400, 440, 320, 280, 0xFF20C040u);  // green
    quad(r, 440, 280, 600, 440, 0xFFFFFFFFu, 0, texture);    // checkerboard: a texel is 20 viewport units
    quad(r, 160, 120, 480, 200, 0x80FFFFFFu, 1);             // half-transparent white band
    r.end_scene();

    // The menu's picture: an opaque orange strip along the top of the window.
    std::vector<std::uint8_t> menu = picture(1280, 960, 0, 0, 0, 0);
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 1280; ++x) {
            std::uint8_t* p = &menu[(std::size_t(y) * 1280 + std::size_t(x)) * 4];
            p[0] = 255;
            p[1] = 140;
            p[2] = 0;
            p[3] = 255;
        }
    }
    r.set_overlay(menu.data(), 1280, 960, 1280 * 4, 1);

    kv3test::TempDir temp;
    const char* dir = std::getenv("KV3_SHOT_DIR");
    const std::filesystem::path folder =
        dir != nullptr && *dir != '\0' ? std::filesystem::path(dir) : temp.path();
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "frame_end_test_scene.bmp").string();
    r.screenshot_path = path.c_str();
    r.end_frame();

    Bmp bmp;
    ASSERT_TRUE(load_bmp(path, bmp)) << path;
    ASSERT_EQ(bmp.width, 1280);
    ASSERT_EQ(bmp.height, 960);
    // Viewport units are 2 pixels here.
    EXPECT_TRUE(near_pixel(bmp.at(20, 100), argb(30, 40, 90)));         // clear colour
    EXPECT_TRUE(near_pixel(bmp.at(240, 800), argb(0xE0, 0x20, 0x20)));  // red triangle
    EXPECT_TRUE(near_pixel(bmp.at(640, 800), argb(0x20, 0xC0, 0x40)));  // green triangle
    EXPECT_TRUE(near_pixel(bmp.at(900, 580), argb(255, 220, 0)));       // first checker cell: yellow
    EXPECT_TRUE(near_pixel(bmp.at(980, 580), argb(128, 0, 160)));       // the next: purple
    EXPECT_TRUE(near_pixel(bmp.at(640, 320),
                           argb((255 * 128 + 30 * 127 + 127) / 255, (255 * 128 + 40 * 127 + 127) / 255,
                                (255 * 128 + 90 * 127 + 127) / 255)));  // band over blue
    EXPECT_EQ(bmp.at(640, 10), argb(255, 140, 0));                      // menu strip
    std::printf("screenshot of the test scene: %s\n", path.c_str());
}

// A 2D screen laid over the frame as the menus lay theirs: one quad over the
// whole 640 x 480 viewport, sampled texel-exact, blended, no clear.
void screen_quad(SdlRender3D& r, std::int32_t texture) {
    const platform::Render3DVertex v[4] = {
        {0.0f, 0.0f, 0.0f, 1.0f, 0xFFFFFFFFu, 0xFF000000u, 0.0f, 0.0f},
        {640.0f, 0.0f, 0.0f, 1.0f, 0xFFFFFFFFu, 0xFF000000u, 1.0f, 0.0f},
        {640.0f, 480.0f, 0.0f, 1.0f, 0xFFFFFFFFu, 0xFF000000u, 1.0f, 1.0f},
        {0.0f, 480.0f, 0.0f, 1.0f, 0xFFFFFFFFu, 0xFF000000u, 0.0f, 1.0f},
    };
    platform::Render3DState state;
    state.texture = texture;
    state.address_u = 3;
    state.address_v = 3;
    state.depth_always = 1;
    state.screen_space = 1;
    state.blend = 1;
    r.set_viewport(0, 0, 640, 480);
    r.begin_scene();
    r.draw(platform::kPrimitiveTriangleFan, v, 4, state);
    r.end_scene();
}

// A 640 x 480 screen: its left half `left` (alpha 255, or what is given),
// its right half keyed out (alpha 0).
std::vector<std::uint8_t> half_screen(std::uint8_t red, std::uint8_t alpha = 255) {
    std::vector<std::uint8_t> p(640 * 480 * 4, 0);
    for (std::size_t y = 0; y < 480; ++y) {
        for (std::size_t x = 0; x < 320; ++x) {
            std::uint8_t* q = &p[(y * 640 + x) * 4];
            q[0] = static_cast<std::uint8_t>(red * alpha / 255);  // premultiplied, as the screens give them
            q[1] = 0;
            q[2] = 0;
            q[3] = alpha;
        }
    }
    return p;
}

// A menu's frames: the same screen laid over the last picture frame after
// frame. A frame that records what the target already holds is not drawn
// again, and the window is given the picture composed once for it; every
// change of what goes into the picture draws anew.
TEST(FrameEndWindow, AFrameThatShowsTheSamePictureIsNotDrawnAgain) {
    KV3_GPU_WINDOW_SESSION(s, 640, 480);
    SDL_ShowWindow(s.window);
    SDL_SyncWindow(s.window);
    SdlRender3D r(s.device, s.window);
    ASSERT_TRUE(r.ready());
    const std::uint32_t blue = argb(0, 0, 200);
    r.set_viewport(0, 0, 640, 480);
    clear_scene(r, 0, 0, 200);
    r.end_frame();
    std::vector<std::uint8_t> screen = half_screen(255);
    const std::int32_t texture = r.create_texture_no_mips(640, 480, screen.data());
    ASSERT_GE(texture, 0);
    const std::vector<std::uint8_t> menu = picture(640, 480, 0, 255, 0, 0);
    r.set_overlay(menu.data(), 640, 480, 640 * 4, 1);
    int drawer_calls = 0;
    bool drawer_draws = false;
    r.overlay_drawer = [&](SDL_GPUCommandBuffer*, SDL_GPUTexture*, std::uint32_t, std::uint32_t) {
        ++drawer_calls;
    };
    r.overlay_drawer_draws = [&] { return drawer_draws; };
    const auto frame = [&] {
        screen_quad(r, texture);
        r.end_frame();
    };

    struct Step {
        const char* what;
        std::function<void()> change;  // before the frame
        bool scenes_again;             // the frame's scenes were not drawn
        bool picture_again;            // the window was given the last picture
        std::uint32_t left;            // the target's left half after it
    };
    const std::uint32_t red = argb(255, 0, 0);
    const std::uint32_t dark = argb(100, 0, 0);
    const Step steps[] = {
        {"the screen's first frame", [] {}, false, false, red},
        {"the same again: the target holds it, the window is given the picture", [] {}, true, true, red},
        {"and again", [] {}, true, true, red},
        {"the screen's pixels change",
         [&] {
             screen = half_screen(100);
             r.update_texture(texture, 640, 480, screen.data());
         },
         false, false, dark},
        {"the same as the last", [] {}, true, true, dark},
        {"again", [] {}, true, true, dark},
        {"the overlay's serial changes", [&] { r.set_overlay(menu.data(), 640, 480, 640 * 4, 2); }, true,
         false, dark},
        {"again", [] {}, true, true, dark},
        {"the drawer draws", [&] { drawer_draws = true; }, true, false, dark},
        {"and draws on", [] {}, true, false, dark},
        {"the drawer stops", [&] { drawer_draws = false; }, true, true, dark},
        {"again", [] {}, true, true, dark},
        {"a translucent screen would blend into its own picture",
         [&] {
             screen = half_screen(255, 128);
             r.update_texture(texture, 640, 480, screen.data());
         },
         false, false, 0},
        {"so each of its frames is drawn", [] {}, false, false, 0},
    };
    for (const Step& step : steps) {
        const std::uint64_t scenes = r.scenes_repeated();
        const std::uint64_t pictures = r.pictures_repeated();
        const int calls = drawer_calls;
        step.change();
        frame();
        EXPECT_EQ(r.scenes_repeated() - scenes, step.scenes_again ? 1u : 0u) << step.what;
        EXPECT_EQ(r.pictures_repeated() - pictures, step.picture_again ? 1u : 0u) << step.what;
        EXPECT_EQ(drawer_calls - calls, 1) << step.what << ": the drawer is stepped every frame";
        if (step.left != 0) {
            const Readback target = read(r);
            ASSERT_EQ(target.width, 640u);
            EXPECT_TRUE(near_pixel(target.at(100, 240), step.left, 0)) << step.what;
            EXPECT_TRUE(near_pixel(target.at(500, 240), blue, 0)) << step.what << ": the keyed half";
        }
    }
    // Blended twice over the dark half, the translucent half is no longer the
    // colour of one blend: a frame not drawn again would have left it so.
    const Readback blended = read(r);
    EXPECT_FALSE(near_pixel(blended.at(100, 240), argb((255 * 128 + 100 * 127 + 127) / 255, 0, 0), 2));

    // The picture given again is the one a screenshot of the frame composes.
    screen = half_screen(255);
    r.update_texture(texture, 640, 480, screen.data());
    frame();
    frame();
    frame();
    ASSERT_NE(Access::picture(r), nullptr);
    const std::vector<std::uint8_t> bytes = download(s.device, Access::picture(r), 640, 480);
    std::vector<std::uint32_t> again(640 * 480);
    std::memcpy(again.data(), bytes.data(), bytes.size());
    kv3test::TempDir dir;
    const std::string path = (dir / "menu.bmp").string();
    r.screenshot_path = path.c_str();
    frame();
    Bmp shot;
    ASSERT_TRUE(load_bmp(path, shot));
    ASSERT_EQ(again.size(), shot.pixels.size());
    const bool red_first = r.target_format() == SDL_GPU_TEXTUREFORMAT_R8G8B8A8_UNORM ||
                           r.target_format() == SDL_GPU_TEXTUREFORMAT_R8G8B8A8_UNORM_SRGB;
    std::size_t differing = 0;
    for (std::size_t i = 0; i < again.size(); ++i) {
        std::uint32_t p = again[i];
        if (red_first) p = (p & 0xFF00FF00u) | ((p >> 16) & 0xFFu) | ((p & 0xFFu) << 16);
        differing += (p | 0xFF000000u) != shot.pixels[i] ? 1 : 0;
    }
    EXPECT_EQ(differing, 0u);
    EXPECT_EQ(shot.at(100, 240), red);
    EXPECT_EQ(shot.at(500, 240), blue);
}

// A 2D screen's picture laid over the whole target as the screens lay it,
// texel-exact: one quad, or two side by side that draw the same pixels.
void screen_picture(SdlRender3D& r, std::int32_t id, float w, float h, bool blend, bool halves,
                    std::uint32_t diffuse = 0xFFFFFFFFu) {
    platform::Render3DState st;
    st.texture = id;
    st.address_u = 3;
    st.address_v = 3;
    st.depth_always = 1;
    st.screen_space = 1;
    st.blend = blend ? 1 : 0;
    r.set_viewport(0, 0, static_cast<std::int32_t>(w), static_cast<std::int32_t>(h));
    r.begin_scene();
    const auto put = [&](float x0, float x1) {
        platform::Render3DVertex q[4] = {{x0, 0, 0, 1, diffuse, 0xFF000000u, x0 / w, 0},
                                         {x1, 0, 0, 1, diffuse, 0xFF000000u, x1 / w, 0},
                                         {x1, h, 0, 1, diffuse, 0xFF000000u, x1 / w, 1},
                                         {x0, h, 0, 1, diffuse, 0xFF000000u, x0 / w, 1}};
        r.draw(platform::kPrimitiveTriangleFan, q, 4, st);
    };
    if (halves) {
        put(0, w / 2);
        put(w / 2, w);
    } else {
        put(0, w);
    }
    r.end_scene();
}

// Texels of many colours, alpha 255 but where `holes` (alpha 0 there).
std::vector<std::uint8_t> picture_texels(std::uint32_t w, std::uint32_t h, bool holes, bool one_translucent) {
    std::vector<std::uint8_t> texels(std::size_t{w} * h * 4);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            std::uint8_t* t = &texels[(std::size_t{y} * w + x) * 4];
            t[0] = static_cast<std::uint8_t>(x * 7 + y);
            t[1] = static_cast<std::uint8_t>(y * 5 + 3 * x);
            t[2] = static_cast<std::uint8_t>(x ^ y);
            t[3] = holes && (x + y) % 5 == 0 ? 0 : 255;
        }
    if (one_translucent) texels[(std::size_t{h / 2} * w + w / 2) * 4 + 3] = 128;
    return texels;
}

// A frame that is one picture laid texel for texel over the whole target,
// unblended (its alpha 0 or 255) or blended and opaque, is a copy of the
// picture: no pipeline is made, and the frame is the one drawing it gives
// (two quads drawing the same pixels are drawn), which is its texels.
TEST(FrameEndGpu, AFrameThatIsOnePictureTexelForTexelIsACopyOfIt) {
    KV3_GPU_OFFSCREEN_SESSION(s);
    constexpr std::uint32_t W = 1280, H = 960;  // the target of a renderer without a window
    struct Case {
        const char* what;
        bool blend, holes, translucent, clear, tinted, copied;
    };
    const Case cases[] = {
        {"unblended, with holes, after a clear", false, true, false, true, false, true},
        {"unblended, opaque, over the frame before", false, false, false, false, false, true},
        {"blended, opaque, over the frame before", true, false, false, false, false, true},
        {"blended, with holes", true, true, false, true, false, false},
        {"blended, one texel translucent", true, false, true, true, false, false},
        {"unblended, one texel translucent", false, false, true, true, false, false},
        {"tinted", false, false, false, true, true, false},
    };
    for (const Case& c : cases) {
        const std::vector<std::uint8_t> texels = picture_texels(W, H, c.holes, c.translucent);
        Readback frames[2];
        for (const bool halves : {false, true}) {
            SdlRender3D r(s.device, nullptr);
            ASSERT_TRUE(r.ready());
            // A frame before, of another colour, for the picture to lie over.
            clear_scene(r, 0x20, 0x40, 0x60);
            (void)read(r);
            const std::int32_t id = r.create_texture_no_mips(W, H, texels.data());
            ASSERT_GE(id, 0);
            const std::size_t pipelines = r.pipeline_count();
            if (c.clear) r.clear(1, 0x10, 0x20, 0x30);
            screen_picture(r, id, W, H, c.blend, halves, c.tinted ? 0xFF808080u : 0xFFFFFFFFu);
            frames[halves ? 1 : 0] = read(r);
            EXPECT_EQ(r.pipeline_count() == pipelines, c.copied && !halves)
                << c.what << (halves ? ", halves" : "");
        }
        EXPECT_EQ(frames[0].pixels, frames[1].pixels) << c.what;
        if (!c.copied) continue;
        std::size_t differ = 0;
        for (std::uint32_t i = 0; i < W * H; ++i) {
            const std::uint8_t* t = &texels[std::size_t{i} * 4];
            const std::uint32_t want = (std::uint32_t{t[0]} << 16) | (std::uint32_t{t[1]} << 8) | t[2];
            differ += (frames[0].pixels[i] & 0xFFFFFFu) != want ? 1 : 0;
        }
        EXPECT_EQ(differ, 0u) << c.what;
    }
}

// Over a frame that is a copy of a picture, the layer is laid on the
// processor and copied onto the image, with no pipeline; where that cannot
// be (a drawer draws too) the GPU blends it. The two images are the same
// bytes, every alpha over many colours.
TEST(FrameEndGpu, TheLayerLaidOverACopiedFrameOnTheProcessorIsWhatTheGpuBlends) {
    KV3_GPU_OFFSCREEN_SESSION(s);
    constexpr std::uint32_t W = 1280, H = 960;
    SdlRender3D r(s.device, nullptr);
    ASSERT_TRUE(r.ready());
    const std::vector<std::uint8_t> texels = picture_texels(W, H, false, false);
    const std::int32_t id = r.create_texture_no_mips(W, H, texels.data());
    ASSERT_GE(id, 0);
    r.clear(1, 0, 0, 0);
    screen_picture(r, id, W, H, false, false);
    (void)read(r);
    ASSERT_EQ(r.pipeline_count(), 0u);
    // Every alpha across, colours down; the first and last rows and columns
    // show nothing, so the box is the picture less its edge.
    std::vector<std::uint8_t> layer(std::size_t{W} * H * 4, 0);
    for (std::uint32_t y = 1; y + 1 < H; ++y)
        for (std::uint32_t x = 1; x + 1 < W; ++x) {
            std::uint8_t* p = &layer[(std::size_t{y} * W + x) * 4];
            p[0] = static_cast<std::uint8_t>(y);
            p[1] = static_cast<std::uint8_t>(255 - y * 3);
            p[2] = static_cast<std::uint8_t>(y * 7 + x);
            p[3] = static_cast<std::uint8_t>(x);
        }
    r.set_overlay(layer.data(), W, H, W * 4, 1);
    const auto present = [&] {
        SDL_GPUTexture* image = colour_target(s.device, r.target_format(), W, H);
        EXPECT_NE(image, nullptr);
        SDL_GPUCommandBuffer* cb = SDL_AcquireGPUCommandBuffer(s.device);
        Access::draw_presented(r, cb, image, W, H);
        SDL_SubmitGPUCommandBuffer(cb);
        std::vector<std::uint8_t> bytes = download(s.device, image, W, H);
        SDL_ReleaseGPUTexture(s.device, image);
        return bytes;
    };
    const std::vector<std::uint8_t> laid = present();
    EXPECT_FALSE(Access::overlay_pipeline_made(r));
    EXPECT_EQ(present(), laid) << "laid again from what was laid";
    r.overlay_drawer = [](SDL_GPUCommandBuffer*, SDL_GPUTexture*, std::uint32_t, std::uint32_t) {};
    r.overlay_drawer_draws = [] { return true; };
    const std::vector<std::uint8_t> blended = present();
    EXPECT_TRUE(Access::overlay_pipeline_made(r));
    ASSERT_EQ(laid.size(), blended.size());
    std::size_t differ = 0;
    for (std::size_t i = 0; i < laid.size(); ++i) differ += laid[i] != blended[i] ? 1 : 0;
    EXPECT_EQ(differ, 0u);
    // Where nothing is laid the image is the scene.
    const bool blue_first = r.target_format() == SDL_GPU_TEXTUREFORMAT_B8G8R8A8_UNORM;
    EXPECT_EQ(laid[blue_first ? 2 : 0], texels[0]);
    EXPECT_EQ(laid[1], texels[1]);
    // The picture is sent other pixels and no frame is drawn: the scene is
    // still the copy of the ones before, and the layer lies over that.
    r.overlay_drawer = nullptr;
    r.overlay_drawer_draws = nullptr;
    const std::vector<std::uint8_t> other = picture_texels(W, H, true, false);
    r.update_texture(id, W, H, other.data());
    r.set_overlay(layer.data(), W, H, W * 4, 2);
    EXPECT_TRUE(present() == laid);
}

}  // namespace
}  // namespace sdlfe
