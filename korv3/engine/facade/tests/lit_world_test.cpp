// The tiny world drawn with a subdividing point light, a crater cut into a
// terrain quad and applied, and one puffer: what the 3D output and the sprite
// entry receive.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "draxel/qclass/light_sound.h"
#include "draxel/qclass/node.h"
#include "draxel/qclass/world.h"
#include "draxel/qgeometry/patch.h"
#include "draxel/qgeometry/qgeo_model.h"
#include "draxel/qmodel/camera_draw.h"
#include "draxel/qmodel/frame_step.h"
#include "draxel/qmodel/model.h"
#include "draxel/qmodel/puffer.h"
#include "draxel/qvideo/pipeline.h"
#include "korv3/engine/media/scene_calls.h"
#include "testing/fake_render3d.h"
#include "testing/testing.h"
#include "testing/world_frame.h"

namespace {

using Call = kv3test::FakeRender3D::Call;

struct Sprite {
    float x, y, rhw, half, alpha;
};

std::vector<Sprite>& sprites() {
    static std::vector<Sprite> s;
    return s;
}

std::vector<std::vector<float>>& lit_draws() {
    static std::vector<std::vector<float>> d;
    return d;
}

class LitWorldTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(world_frame::load_tiny_scene(dir_, &out_));
        korv3::fill_scene_table();
        korv3::fill_camera_draw_table();
        korv3::fill_viewer_camera_table();
        qgeo::model_services_reset();
        sprites().clear();
        lit_draws().clear();
    }
    void TearDown() override {
        qmod::puffers_stop();
        qmod::sprite_entry() = nullptr;
        qmod::set_frame_step_source(nullptr);
        world_frame::unload();
    }
    kv3test::TempDir dir_;
    kv3test::FakeRender3D out_;
};

TEST_F(LitWorldTest, ALightPoolACraterAndPuffsReachTheOutput) {
    world_frame::Scene& scene = world_frame::scene();
    // The near quad (model 0, x 270..280, z 50..60) becomes modifiable terrain.
    qcls::Node* quad = scene.near_quad;
    quad->flags |= qcls::kCanModify;
    qcls::WorldData* w = qcls::world_data(scene.world);
    ASSERT_NE(w, nullptr);
    qcls::Cell* cell = &w->grid[1][1];
    bool filed = false;
    for (std::int32_t i = 0; i < cell->node_count; ++i) filed = filed || cell->nodes[i] == quad;
    ASSERT_TRUE(filed);

    // A crater over the quad's x = 10 edge (model coordinates), cut and applied.
    const float outline[] = {8, 0, -3, 12, 0, -3, 12, 0, -7, 8, 0, -7};
    qgeo::Patch* patch = qgeo::patch_create();
    ASSERT_EQ(qgeo::ClipPatch(outline, 4, cell, patch), 1);
    EXPECT_EQ(patch->outline_count, 6);
    qmod::Model* cut = patch->groups[0].entries[0].model;
    qgeo::patch_apply(patch);
    qgeo::patch_free(patch);
    ASSERT_EQ(quad->model, cut);
    EXPECT_GE(cut->polygon_count, 2);

    // A small subdividing point light on the quad.
    qcls::Node* light = qcls::light_create();
    qcls::light_set_point(light);
    qcls::light_set_subdivide(light, 1);
    qcls::light_set_ranges(light, 2.0f, 6.0f);
    qcls::light_set_color(light, 1.0f, 0.5f, 0.25f);
    qcls::light_set_ambient(light, 0.25f);
    qcls::light_set_diffuse(light, 0.75f);
    qcls::light_set_translate(light, 272.0f, 1.0f, 53.0f);
    light->flags |= qcls::kActive;
    qcls::world_add_light(scene.world, light);

    // And a sun that shades the ground, as every mission has.
    qcls::Node* sun = qcls::light_create();
    qcls::light_set_directed(sun);
    qcls::light_set_orientation(sun, -1.2f, 0.0f, 0.0f);
    qcls::light_set_ambient(sun, 0.5f);
    qcls::light_set_diffuse(sun, 0.25f);
    sun->flags |= qcls::kActive;
    qcls::world_add_light(scene.world, sun);

    // One puffer in front of the camera, two ticks.
    static float step = 0.35f;
    qmod::set_frame_step_source([] { return step; });
    qmod::Puffer* puffer = qmod::puffer_new();
    qmod::puffer_set_active(puffer, 1);
    qmod::puffer_set_interval(puffer, 0.1f);
    qmod::puffer_set_lifetime_min(puffer, 10);
    qmod::puffer_set_lifetime_max(puffer, 10);
    qmod::puffer_set_translate(puffer, 256.0f, 20.0f, 100.0f);
    qmod::puffers_tick(nullptr);
    qmod::puffers_tick(nullptr);
    ASSERT_EQ(qmod::puff_list().size(), 3u);
    qmod::sprite_entry() = [](float x, float y, float rhw, float half, qimg::TextureSlot*, float alpha, bool) {
        sprites().push_back(Sprite{x, y, rhw, half, alpha});
    };

    // Draw operation 10 recorded on its way to the output.
    static void (*lit)(void*, const float*, std::uint32_t, std::int32_t, qvid::TextureRecord*, std::uint32_t, float,
                       std::int32_t) = nullptr;
    lit = qvid::draw_ops().draw_textured_lit;
    ASSERT_NE(lit, nullptr);
    qvid::draw_ops().draw_textured_lit = [](void* user, const float* light_list, std::uint32_t flags, std::int32_t n,
                                            qvid::TextureRecord* t, std::uint32_t u, float alpha, std::int32_t o) {
        lit_draws().push_back(std::vector<float>(light_list, light_list + 3 * n));
        lit(user, light_list, flags, n, t, u, alpha, o);
    };

    // The camera pass draws the puffs after the world.
    ASSERT_EQ(qmod::draw_camera_tiled(scene.camera, 0), 0);

    // The lit fan of the cut quad through operation 10, each a triangle, and
    // brighter than the base somewhere.
    ASSERT_FALSE(lit_draws().empty());
    float brightest = 0;
    for (const auto& l : lit_draws()) {
        ASSERT_EQ(l.size(), 9u);
        for (std::size_t k = 0; k < 9; k += 3) brightest = std::max(brightest, l[k]);
    }
    EXPECT_GT(brightest, 1.0f);
    // Each polygon of the quad's new model is at least its own fan.
    std::size_t fan = 0;
    for (std::int32_t p = 0; p < cut->polygon_count; ++p) fan += cut->polygons[p].flags & 0xFF;
    EXPECT_GE(lit_draws().size(), fan);
    // Every lit triangle reached the output as a draw.
    EXPECT_GE(out_.of(Call::draw).size(), lit_draws().size());
    // The puffs as sprites, nearly opaque this young.
    ASSERT_EQ(sprites().size(), 3u);
    for (const Sprite& s : sprites()) {
        EXPECT_GT(s.alpha, 0.9f);
        EXPECT_GT(s.rhw, 0.0f);
    }
}

}  // namespace
