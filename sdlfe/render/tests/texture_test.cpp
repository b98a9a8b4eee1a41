// Textures of the GPU renderer on this machine's software Vulkan, offscreen:
// the id table, the upload batching and staging memory, and what textured
// quads look like once read back.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "sdlfe/render/mip_chain.h"
#include "sdlfe/render/render3d.h"
#include "sdlfe/render/tests/gpu_session.h"

namespace sdlfe {

struct SdlRender3DTestAccess {
    static bool alive(const SdlRender3D& r, std::int32_t id) { return r.textures_.at(id) != nullptr; }
    static bool mipmapped(const SdlRender3D& r, std::int32_t id) { return r.mipmapped_.at(id); }
    static std::uint64_t estimate(const SdlRender3D& r, std::int32_t id) { return r.byte_estimates_.at(id); }
    static std::uint64_t uploads(const SdlRender3D& r) { return r.count_uploads_; }
    static std::uint64_t upload_bytes(const SdlRender3D& r) { return r.count_upload_bytes_; }
    static std::uint64_t batches(const SdlRender3D& r) { return r.count_upload_batches_; }
    static std::uint32_t staging_capacity(const SdlRender3D& r) { return r.staging_capacity_; }
    static std::uint32_t staging_used(const SdlRender3D& r) { return r.staging_used_; }
};

namespace {

using Access = SdlRender3DTestAccess;

constexpr std::uint32_t kRed = 0xFFFF0000u;
constexpr std::uint32_t kGreen = 0xFF00FF00u;
constexpr std::uint32_t kBlue = 0xFF0000FFu;
constexpr std::uint32_t kWhite = 0xFFFFFFFFu;

// RGBA bytes of w x h texels given as 0xAARRGGBB.
std::vector<std::uint8_t> rgba(const std::vector<std::uint32_t>& argb) {
    std::vector<std::uint8_t> out;
    for (std::uint32_t c : argb) {
        out.insert(out.end(), {static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8),
                               static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c >> 24)});
    }
    return out;
}

std::vector<std::uint8_t> solid(std::int32_t w, std::int32_t h, std::uint32_t argb) {
    return rgba(std::vector<std::uint32_t>(static_cast<std::size_t>(w) * h, argb));
}

// The textured quad (x0, y0)-(x1, y1) in viewport units with coordinates
// (u0, v0)-(u1, v1), drawn as a fan.
void quad(SdlRender3D& r, float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1,
          const platform::Render3DState& state, std::uint32_t diffuse = kWhite) {
    const platform::Render3DVertex v[4] = {
        {x0, y0, 0.5f, 1.0f, diffuse, 0xFF000000u, u0, v0},
        {x1, y0, 0.5f, 1.0f, diffuse, 0xFF000000u, u1, v0},
        {x1, y1, 0.5f, 1.0f, diffuse, 0xFF000000u, u1, v1},
        {x0, y1, 0.5f, 1.0f, diffuse, 0xFF000000u, u0, v1},
    };
    r.draw(platform::kPrimitiveTriangleFan, v, 4, state);
}

platform::Render3DState textured(std::int32_t id, std::uint8_t address = 3) {
    platform::Render3DState s;
    s.texture = id;
    s.address_u = address;
    s.address_v = address;
    s.depth_always = 1;
    return s;
}

// One frame into the offscreen target, whose pixels equal viewport units here.
struct Frame {
    std::vector<std::uint32_t> pixels;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t at(std::uint32_t x, std::uint32_t y) const { return pixels.at(std::size_t{y} * width + x); }
};

template <typename Draw>
Frame render(SdlRender3D& r, Draw draw) {
    r.set_viewport(0, 0, 1280, 960);
    r.clear(1, 0, 0, 0);
    r.begin_scene();
    draw();
    r.end_scene();
    Frame f;
    EXPECT_TRUE(r.read_frame(f.pixels, f.width, f.height));
    EXPECT_EQ(f.width, 1280u);
    EXPECT_EQ(f.height, 960u);
    return f;
}

// Within 2 a channel: the software rasteriser's rounding.
::testing::AssertionResult near_colour(std::uint32_t got, std::uint32_t want) {
    for (int shift = 0; shift <= 16; shift += 8) {
        const int g = static_cast<int>((got >> shift) & 0xFF);
        const int w = static_cast<int>((want >> shift) & 0xFF);
        if (g - w > 2 || w - g > 2) {
            char text[64];
            std::snprintf(text, sizeof text, "got %08X, want %08X", got, want);
            return ::testing::AssertionFailure() << text;
        }
    }
    return ::testing::AssertionSuccess();
}

class TextureTest : public ::testing::Test {};

// KV3_GPU_ANISOTROPY: whole numbers 0 to 16 are taken, everything else gives
// none (-1), which leaves the level to the settings and the device.
TEST(Anisotropy, TheSettingTakesWholeNumbersUpToSixteen) {
    const struct {
        const char* value;
        float wanted;
    } cases[] = {{nullptr, -1.0f}, {"", -1.0f},   {"0", 0.0f},   {"1", 1.0f},   {"16", 16.0f},
                 {"17", -1.0f},    {"-1", -1.0f}, {"4x", -1.0f}, {" 4", -1.0f}, {"99999999999", -1.0f},
                 {"004", 4.0f},    {"2.5", -1.0f}};
    for (const auto& c : cases)
        EXPECT_EQ(anisotropy_wanted(c.value), c.wanted) << (c.value != nullptr ? c.value : "(unset)");
}

TEST_F(TextureTest, IdsAreHandedOutInOrderAndNeverReused) {
    KV3_GPU_OFFSCREEN_SESSION(s);
    SdlRender3D r(s.device, nullptr);
    ASSERT_TRUE(r.ready());
    const auto px = solid(2, 2, kRed);
    for (std::int32_t id = 0; id < 5; ++id) EXPECT_EQ(r.create_texture(2, 2, px.data(), 0), id);
    r.release_texture(3);
    EXPECT_FALSE(Access::alive(r, 3));
    EXPECT_EQ(Access::estimate(r, 3), 0u);
    EXPECT_EQ(r.create_texture_no_mips(2, 2, px.data()), 5);
    EXPECT_EQ(r.textures_made(), 6u);
    EXPECT_FALSE(Access::alive(r, 3));
    EXPECT_TRUE(Access::alive(r, 4));

    // Out of range or already released: nothing, not even an upload.
    const std::uint64_t uploads = Access::uploads(r);
    r.release_texture(3);
    r.release_texture(-1);
    r.release_texture(6);
    r.update_texture(3, 2, 2, px.data());
    r.update_texture(-1, 2, 2, px.data());
    r.update_texture(99, 2, 2, px.data());
    EXPECT_EQ(Access::uploads(r), uploads);
    EXPECT_EQ(r.textures_made(), 6u);
}

TEST_F(TextureTest, MipmappedBitEstimatesAndUploadBytes) {
    KV3_GPU_OFFSCREEN_SESSION(s);
    SdlRender3D r(s.device, nullptr);
    struct Case {
        std::int32_t w, h;
        bool mips;
        bool mipmapped;
        std::uint64_t estimate;
        std::uint64_t bytes;  // all levels, packed (this device is not Direct3D 12)
    };
    const Case cases[] = {
        {1, 1, true, false, 4, 4},  // one level: not mipmapped
        {4, 1, true, true, 21, 16 + 8 + 4},
        {5, 3, true, true, 80, 60 + 8 + 4},
        {256, 256, true, true, 349525, 349524},
        {3, 3, false, false, 36, 36},
        {64, 32, false, false, 8192, 8192},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        const auto px = solid(c.w, c.h, kRed);
        const std::uint64_t uploads = Access::uploads(r);
        const std::uint64_t bytes = Access::upload_bytes(r);
        const std::int32_t id =
            c.mips ? r.create_texture(c.w, c.h, px.data(), 7) : r.create_texture_no_mips(c.w, c.h, px.data());
        ASSERT_GE(id, 0);
        EXPECT_EQ(Access::mipmapped(r, id), c.mipmapped);
        EXPECT_EQ(Access::estimate(r, id), c.estimate);
        EXPECT_EQ(Access::uploads(r), uploads + 1);
        EXPECT_EQ(Access::upload_bytes(r) - bytes, c.bytes);
        // An update uploads every level again and keeps the estimate.
        r.update_texture(id, c.w, c.h, px.data());
        EXPECT_EQ(Access::uploads(r), uploads + 2);
        EXPECT_EQ(Access::upload_bytes(r) - bytes, 2 * c.bytes);
        EXPECT_EQ(Access::estimate(r, id), c.estimate);
    }
}

TEST_F(TextureTest, MissingPixelsOrSizeMakeNoTexture) {
    KV3_GPU_OFFSCREEN_SESSION(s);
    SdlRender3D r(s.device, nullptr);
    const auto px = solid(2, 2, kRed);
    EXPECT_EQ(r.create_texture(2, 2, nullptr, 0), -1);
    EXPECT_EQ(r.create_texture_no_mips(2, 2, nullptr), -1);
    EXPECT_EQ(r.create_texture(0, 2, px.data(), 0), -1);
    EXPECT_EQ(r.create_texture_no_mips(2, -1, px.data()), -1);
    EXPECT_EQ(r.create_texture(-5, -5, px.data(), 0), -1);
    EXPECT_EQ(r.textures_made(), 0u);
    EXPECT_EQ(Access::uploads(r), 0u);

    ASSERT_EQ(r.create_texture(2, 2, px.data(), 0), 0);
    r.update_texture(0, 2, 2, nullptr);
    EXPECT_EQ(Access::uploads(r), 1u);
}

TEST_F(TextureTest, SixtyFourUploadsMakeABatch) {
    KV3_GPU_OFFSCREEN_SESSION(s);
    SdlRender3D r(s.device, nullptr);
    const auto px = solid(4, 4, kBlue);
    for (int i = 0; i < 63; ++i) ASSERT_EQ(r.create_texture(4, 4, px.data(), 0), i);
    EXPECT_EQ(r.pending_uploads(), 63);
    EXPECT_EQ(Access::batches(r), 0u);
    // The 64th submits the pending command buffer at once.
    EXPECT_EQ(r.create_texture(4, 4, px.data(), 0), 63);
    EXPECT_EQ(r.pending_uploads(), 0);
    EXPECT_EQ(Access::batches(r), 1u);
    // The 65th starts a new one; updates count the same.
    EXPECT_EQ(r.create_texture_no_mips(4, 4, px.data()), 64);
    EXPECT_EQ(r.pending_uploads(), 1);
    r.update_texture(0, 4, 4, px.data());
    EXPECT_EQ(r.pending_uploads(), 2);
    EXPECT_EQ(Access::batches(r), 1u);
}

TEST_F(TextureTest, StagingIsSubAllocatedWrappedAndGrown) {
    KV3_GPU_OFFSCREEN_SESSION(s);
    SdlRender3D r(s.device, nullptr);
    const std::uint32_t mib4 = 4u << 20;
    // A 4 x 4 texture with its chain takes 64 + 16 + 4 = 84 bytes.
    const auto small = solid(4, 4, kRed);
    ASSERT_EQ(r.create_texture(4, 4, small.data(), 0), 0);
    EXPECT_EQ(Access::staging_capacity(r), mib4);
    EXPECT_EQ(Access::staging_used(r), 84u);
    ASSERT_EQ(r.create_texture(4, 4, small.data(), 0), 1);
    EXPECT_EQ(Access::staging_used(r), 512u + 84u);
    EXPECT_EQ(r.pending_uploads(), 2);

    // 4 MiB does not fit after 1,024 bytes: the pending uploads go first and
    // the buffer starts afresh (cycled) at offset 0.
    const auto whole = solid(1024, 1024, kGreen);
    ASSERT_EQ(r.create_texture_no_mips(1024, 1024, whole.data()), 2);
    EXPECT_EQ(Access::batches(r), 1u);
    EXPECT_EQ(Access::staging_capacity(r), mib4);
    EXPECT_EQ(Access::staging_used(r), mib4);
    EXPECT_EQ(r.pending_uploads(), 1);

    // More than the buffer holds: a new buffer of just that size.
    const auto bigger = solid(1025, 1024, kGreen);
    ASSERT_EQ(r.create_texture_no_mips(1025, 1024, bigger.data()), 3);
    EXPECT_EQ(Access::staging_capacity(r), 1025u * 1024u * 4u);
    EXPECT_EQ(Access::staging_used(r), 1025u * 1024u * 4u);
    EXPECT_EQ(Access::batches(r), 1u);
    EXPECT_EQ(r.pending_uploads(), 2);

    // Every texture still holds its own pixels after the wrap.
    const Frame f = render(r, [&] {
        quad(r, 0, 0, 64, 64, 0, 0, 1, 1, textured(0));
        quad(r, 64, 0, 128, 64, 0, 0, 1, 1, textured(1));
        quad(r, 128, 0, 192, 64, 0, 0, 1, 1, textured(2));
        quad(r, 192, 0, 256, 64, 0, 0, 1, 1, textured(3));
    });
    EXPECT_TRUE(near_colour(f.at(32, 32), kRed));
    EXPECT_TRUE(near_colour(f.at(96, 32), kRed));
    EXPECT_TRUE(near_colour(f.at(160, 32), kGreen));
    EXPECT_TRUE(near_colour(f.at(224, 32), kGreen));
}

TEST_F(TextureTest, MagnifiedTexelsLandInTheirQuadrants) {
    KV3_GPU_OFFSCREEN_SESSION(s);
    SdlRender3D r(s.device, nullptr);
    const auto px = rgba({kRed, kGreen, kBlue, kWhite});
    const std::int32_t id = r.create_texture(2, 2, px.data(), 0);
    ASSERT_EQ(id, 0);
    // 2 x 2 texels over 400 x 400 pixels, clamped: each quadrant's inner half
    // is exactly its texel.
    const Frame f = render(r, [&] { quad(r, 100, 100, 500, 500, 0, 0, 1, 1, textured(id)); });
    EXPECT_TRUE(near_colour(f.at(150, 150), kRed));
    EXPECT_TRUE(near_colour(f.at(450, 150), kGreen));
    EXPECT_TRUE(near_colour(f.at(150, 450), kBlue));
    EXPECT_TRUE(near_colour(f.at(450, 450), kWhite));
    EXPECT_TRUE(near_colour(f.at(50, 50), 0xFF000000u));  // outside: the clear colour
}

// The sampler filters anisotropically, which the software rasteriser does
// with a kernel about a texel wide even when magnifying; so the texture has
// wide bands and the checks sit in the middle of one, several texels from
// any other colour.
TEST_F(TextureTest, ClampAndRepeatBeyondOne) {
    KV3_GPU_OFFSCREEN_SESSION(s);
    SdlRender3D r(s.device, nullptr);
    // 16 x 1: texels 0-7 red, 8-15 blue.
    std::vector<std::uint32_t> band(8, kRed);
    band.resize(16, kBlue);
    const auto px = rgba(band);
    const std::int32_t id = r.create_texture_no_mips(16, 1, px.data());
    ASSERT_EQ(id, 0);
    // u runs 0..2 over 800 pixels. At u = 1.25 repeat gives texel 4 again
    // (red), clamp the last texel (blue).
    struct Case {
        std::uint8_t address;
        std::uint32_t at_125;
    };
    const Case cases[] = {{3, kBlue}, {1, kRed}, {0, kRed}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.address));
        const Frame f = render(r, [&] { quad(r, 0, 0, 800, 100, 0, 0, 2, 1, textured(id, c.address)); });
        EXPECT_TRUE(near_colour(f.at(100, 50), kRed));   // u = 0.25
        EXPECT_TRUE(near_colour(f.at(300, 50), kBlue));  // u = 0.75
        EXPECT_TRUE(near_colour(f.at(500, 50), c.at_125));
        EXPECT_TRUE(near_colour(f.at(700, 50), kBlue));  // u = 1.75
    }
    // Along v too: clamped, a band beyond v = 1 is the last row.
    const auto column = rgba({kRed, kRed, kRed, kRed, kBlue, kBlue, kBlue, kBlue});
    const std::int32_t tall = r.create_texture_no_mips(1, 8, column.data());
    platform::Render3DState clamp_v = textured(tall, 1);
    clamp_v.address_v = 3;
    const Frame f = render(r, [&] {
        quad(r, 0, 0, 100, 800, 0, 0, 1, 2, clamp_v);
        quad(r, 200, 0, 300, 800, 0, 0, 1, 2, textured(tall, 1));
    });
    EXPECT_TRUE(near_colour(f.at(50, 500), kBlue));
    EXPECT_TRUE(near_colour(f.at(250, 500), kRed));
}

TEST_F(TextureTest, UpdateChangesWhatIsDrawnAndAnotherSizeIsRefused) {
    KV3_GPU_OFFSCREEN_SESSION(s);
    SdlRender3D r(s.device, nullptr);
    const auto red = solid(8, 8, kRed);
    const auto blue = solid(8, 8, kBlue);
    const std::int32_t single = r.create_texture_no_mips(8, 8, red.data());
    const std::int32_t chain = r.create_texture(8, 8, red.data(), 0);
    ASSERT_EQ(single, 0);
    ASSERT_EQ(chain, 1);
    auto draw_both = [&] {
        quad(r, 0, 0, 100, 100, 0, 0, 1, 1, textured(single));
        quad(r, 200, 0, 202, 2, 0, 0, 1, 1, textured(chain));  // small: a lower level
    };
    Frame f = render(r, draw_both);
    EXPECT_TRUE(near_colour(f.at(50, 50), kRed));
    EXPECT_TRUE(near_colour(f.at(201, 1), kRed));

    r.update_texture(single, 8, 8, blue.data());
    r.update_texture(chain, 8, 8, blue.data());
    f = render(r, draw_both);
    EXPECT_TRUE(near_colour(f.at(50, 50), kBlue));
    EXPECT_TRUE(near_colour(f.at(201, 1), kBlue));  // every level was replaced

    // Another size never reaches the GPU.
    const auto big = solid(16, 8, kGreen);
    const std::uint64_t uploads = Access::uploads(r);
    std::fflush(stderr);
    ::testing::internal::CaptureStderr();
    r.update_texture(single, 16, 8, big.data());
    r.update_texture(chain, 4, 4, big.data());
    std::fflush(stderr);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(log,
              "SdlRender3D update_texture: texture 0 is 8x8, not 16x8\n"
              "SdlRender3D update_texture: texture 1 is 8x8, not 4x4\n");
    EXPECT_EQ(Access::uploads(r), uploads);
    f = render(r, draw_both);
    EXPECT_TRUE(near_colour(f.at(50, 50), kBlue));
    EXPECT_TRUE(near_colour(f.at(201, 1), kBlue));
}

TEST_F(TextureTest, SmallDrawsShowTheMipLevelAndTheBiasMovesIt) {
    KV3_GPU_OFFSCREEN_SESSION(s);
    SdlRender3D r(s.device, nullptr);
    const std::uint32_t purple = 0xFF800080u;
    // A red and blue checkerboard: every level below 0 is its average,
    // (128, 0, 128).
    std::vector<std::uint32_t> checker;
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) checker.push_back(((x + y) & 1) != 0 ? kBlue : kRed);
    }
    const auto cpx = rgba(checker);
    const std::int32_t fine = r.create_texture(64, 64, cpx.data(), 0);
    ASSERT_EQ(fine, 0);
    // Eight texels a pixel: level 3.
    Frame f = render(r, [&] { quad(r, 100, 100, 108, 108, 0, 0, 1, 1, textured(fine, 1)); });
    for (std::uint32_t y = 101; y < 107; ++y) {
        for (std::uint32_t x = 101; x < 107; ++x)
            EXPECT_TRUE(near_colour(f.at(x, y), purple)) << x << "," << y;
    }

    // Left half red, right half blue: every level down to 2 x 2 keeps the
    // halves; only the last, 1 x 1, is their average.
    std::vector<std::uint32_t> halves;
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) halves.push_back(x < 32 ? kRed : kBlue);
    }
    const auto hpx = rgba(halves);
    const std::int32_t coarse = r.create_texture(64, 64, hpx.data(), 0);
    const std::int32_t single = r.create_texture_no_mips(64, 64, hpx.data());
    auto one_to_one = [&] {
        quad(r, 0, 0, 64, 64, 0, 0, 1, 1, textured(coarse));
        quad(r, 100, 0, 164, 64, 0, 0, 1, 1, textured(single));
    };
    // One texel a pixel: level 0.
    f = render(r, one_to_one);
    EXPECT_TRUE(near_colour(f.at(16, 32), kRed));
    EXPECT_TRUE(near_colour(f.at(48, 32), kBlue));
    // A bias of 6 moves that to the 1 x 1 level; a texture without mips has
    // no level to move to.
    r.set_lod_bias(6.0f);
    f = render(r, one_to_one);
    EXPECT_TRUE(near_colour(f.at(16, 32), purple));
    EXPECT_TRUE(near_colour(f.at(48, 32), purple));
    EXPECT_TRUE(near_colour(f.at(116, 32), kRed));
    EXPECT_TRUE(near_colour(f.at(148, 32), kBlue));
    // The same texture drawn at one pixel: the 1 x 1 level without a bias.
    r.set_lod_bias(0.0f);
    f = render(r, [&] { quad(r, 200, 0, 201, 1, 0, 0, 1, 1, textured(coarse)); });
    EXPECT_TRUE(near_colour(f.at(200, 0), purple));
}

TEST_F(TextureTest, UnknownOrReleasedIdsDrawUntextured) {
    KV3_GPU_OFFSCREEN_SESSION(s);
    SdlRender3D r(s.device, nullptr);
    const auto red = solid(2, 2, kRed);
    const std::int32_t live = r.create_texture(2, 2, red.data(), 0);
    const std::int32_t gone = r.create_texture(2, 2, red.data(), 0);
    r.release_texture(gone);
    // Green diffuse: red texels times green give black; untextured, green.
    const Frame f = render(r, [&] {
        quad(r, 0, 0, 50, 50, 0, 0, 1, 1, textured(live), kGreen);
        quad(r, 100, 0, 150, 50, 0, 0, 1, 1, textured(gone), kGreen);
        quad(r, 200, 0, 250, 50, 0, 0, 1, 1, textured(999), kGreen);
        quad(r, 300, 0, 350, 50, 0, 0, 1, 1, textured(-1), kGreen);
    });
    EXPECT_TRUE(near_colour(f.at(25, 25), 0xFF000000u));
    EXPECT_TRUE(near_colour(f.at(125, 25), kGreen));
    EXPECT_TRUE(near_colour(f.at(225, 25), kGreen));
    EXPECT_TRUE(near_colour(f.at(325, 25), kGreen));
}

}  // namespace
}  // namespace sdlfe
