// The textures' anisotropic filtering: the level each texture level asks
// for, the level a device takes, and the device read from this machine's
// Vulkan.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

#include "sdlfe/render/filtering.h"
#include "sdlfe/render/render3d.h"
#include "sdlfe/render/tests/gpu_session.h"

namespace sdlfe {
namespace {

TEST(Filtering, EachTextureLevelAsksForItsAnisotropy) {
    const struct {
        std::int32_t texture_level;
        float asked;
    } cases[] = {{6, 2.0f}, {5, 4.0f}, {3, 8.0f}, {0, 8.0f}, {4, 8.0f}, {-1, 8.0f}};
    for (const auto& c : cases)
        EXPECT_EQ(filtering_for_texture_level(c.texture_level), c.asked) << c.texture_level;
}

// A software rasteriser filters at 1 whatever is asked; any other device,
// and a device that could not be read, at the level asked.
TEST(Filtering, ASoftwareRasteriserFiltersAtOneAndAnyOtherDeviceAsAsked) {
    const GpuKind gpu{true, false, "a graphics card"};
    const GpuKind software{true, true, "a rasteriser"};
    const GpuKind unknown{};
    const struct {
        const char* what;
        float asked;
        GpuKind kind;
        float taken;
    } cases[] = {
        {"a graphics card: 8 as asked", 8.0f, gpu, 8.0f},
        {"a graphics card: 2 as asked", 2.0f, gpu, 2.0f},
        {"a software rasteriser: 1 for 8", 8.0f, software, 1.0f},
        {"a software rasteriser: 1 for 4", 4.0f, software, 1.0f},
        {"a software rasteriser: never above the level asked", 0.0f, software, 0.0f},
        {"a device not read: as asked", 8.0f, unknown, 8.0f},
    };
    for (const auto& c : cases) EXPECT_EQ(filtering_on_device(c.asked, c.kind), c.taken) << c.what;
}

// Off, the renderer filters at the level asked and reads nothing of the
// device; on, it reads the machine's devices once and takes the rule's level
// for them: the same level for the same ask every time, on every run.
TEST(Filtering, TheRendererReadsTheDeviceOnceOnlyWhenFittingIt) {
    KV3_GPU_OFFSCREEN_SESSION(s);
    SdlRender3D r(s.device, nullptr);
    ASSERT_TRUE(r.ready());
    EXPECT_EQ(r.filtering_for(8.0f), 8.0f);
    EXPECT_FALSE(r.gpu_kind().known);

    r.fit_filtering_to_device = true;
    EXPECT_EQ(r.filtering_for(1.0f), 1.0f);
    EXPECT_FALSE(r.gpu_kind().known) << "level 1 needs nothing of the device";
    const float taken = r.filtering_for(8.0f);
    ASSERT_TRUE(r.gpu_kind().known) << "the Vulkan devices of this machine were not listed";
    EXPECT_FALSE(r.gpu_kind().names.empty());
    const GpuKind listed = vulkan_gpu_kind();
    EXPECT_EQ(listed.software, r.gpu_kind().software);
    EXPECT_EQ(listed.names, r.gpu_kind().names);
    EXPECT_EQ(taken, r.gpu_kind().software ? 1.0f : 8.0f);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(r.filtering_for(8.0f), taken);
    EXPECT_EQ(r.filtering_for(2.0f), r.gpu_kind().software ? 1.0f : 2.0f);
}

TEST(Filtering, TheVariableWinsOverTheLevelAskedAndTheDevice) {
    KV3_GPU_OFFSCREEN_SESSION(s);
    ASSERT_EQ(setenv("KV3_GPU_ANISOTROPY", "0", 1), 0);
    SdlRender3D r(s.device, nullptr);
    unsetenv("KV3_GPU_ANISOTROPY");
    r.fit_filtering_to_device = true;
    EXPECT_EQ(r.filtering_for(8.0f), 0.0f);
    EXPECT_FALSE(r.gpu_kind().known);
}

}  // namespace
}  // namespace sdlfe
