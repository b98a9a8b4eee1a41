// Per-vertex lighting and the lit subdivision of polygons under point lights.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "draxel/qclass/light_sound.h"
#include "draxel/qclass/tests/scene_fixture.h"
#include "draxel/qmath/rotation.h"
#include "draxel/qmath/viewport.h"
#include "draxel/qmodel/frame_lights.h"
#include "draxel/qmodel/lighting.h"
#include "draxel/qmodel/model.h"
#include "draxel/qmodel/view.h"
#include "draxel/qvideo/clip.h"
#include "draxel/qvideo/fog.h"
#include "draxel/qvideo/pipeline.h"

namespace {

// Points the shared draw context at the fixture's own arrays. A test writes positions with place,
// fills light slots with light, runs the lighting and reads the results from attrs_ and the global
// fog and light colours.
class Lighting : public scene_test::Scene {
protected:
    void SetUp() override {
        Scene::SetUp();
        qmod::frame_lights().active = 0;
        qmod::frame_lights().fluctuate = 0;
        qmod::DrawContext& ctx = qmod::draw_context();
        ctx.positions = positions_;
        ctx.attrs = attrs_;
        ctx.normals = nullptr;
        ctx.vertex_normals = 0;
        ctx.node_fog_amount = 0;
        qvid::fog_state() = qvid::FogState{};
        qvid::light_colour() = qvid::LightColour{};
    }
    void TearDown() override {
        qmod::frame_lights().active = 0;
        qmod::DrawContext& ctx = qmod::draw_context();
        // The context is global and the arrays go away with the fixture, so the pointers must not
        // stay behind.
        ctx.positions = nullptr;
        ctx.attrs = nullptr;
        Scene::TearDown();
    }
    // A light in slot `slot`, its toward-light direction `toward`.
    qcls::LightData* light(std::uint32_t flags, float d, float e, float near, float far, const float* at,
                           const float* toward = nullptr, std::int32_t full = 0) {
        // The slots keep bare pointers, so each light is allocated by itself; growing the vector
        // then moves only the owning pointers and leaves the lights where they are.
        auto& l = lights_.emplace_back(std::make_unique<qcls::LightData>());
        qcls::LightData* p = l.get();
        p->flags = flags;
        p->diffuse = d;
        p->ambient = e;
        p->near_range = near;
        p->far_range = far;
        p->near_squared = near * near;
        p->far_squared = far * far;
        // The squares and the factor are worked out here from the two ranges, so far must differ
        // from near. Ranges 32 and 64 give a factor of 1/32. Directed lights pass 0 and 1 just to
        // keep the division valid.
        p->range_factor = 1.0f / (far - near);
        p->colour[0] = 1.0f;
        p->colour[1] = 0.5f;
        p->colour[2] = 0.25f;
        if (at != nullptr) std::memcpy(p->view_position, at, 12);
        if (toward != nullptr) std::memcpy(p->lighting_144, toward, 12);
        qmod::FrameLights& f = qmod::frame_lights();
        f.slots[f.active] = qmod::LightSlot{p, nullptr, full, 1};
        ++f.active;
        return p;
    }
    // Fills from the first vertex on, three numbers to a point; entries past the list keep their
    // old values.
    void place(std::initializer_list<float> xyz) {
        std::size_t i = 0;
        for (float v : xyz) positions_[i++] = v;
    }

    float positions_[qvid::kPolygonRoom * 3] = {};
    qvid::VertexAttrs attrs_[qvid::kPolygonRoom] = {};
    std::vector<std::unique_ptr<qcls::LightData>> lights_;
};

const float kUp[3] = {0, 1, 0};

// The flags start at 0x10 so that a write to them would be seen: with no light the call returns 0
// and must leave both words as they were.
TEST_F(Lighting, NothingReachingLeavesThePolygonAlone) {
    place({0, 0, 0, 1, 0, 0, 0, 0, 1});
    std::uint32_t colour = 0, flags = 0x10;
    EXPECT_EQ(qmod::light_polygon_vertices(nullptr, kUp, 3, &colour, &flags, 0, 0), 0);
    EXPECT_EQ(flags, 0x10u);
    EXPECT_EQ(colour, 0u);
}

TEST_F(Lighting, ShadeValuesGoToTheVerticesInReverseOrderOnlyWhenLightsReach) {
    place({0, 0, 0, 1, 0, 0, 0, 0, 1});
    // Ambient 1.0 already puts this light at full, so each vertex ends with 1 minus its shade
    // value: 0.25 becomes 0.75 and 1.0 becomes 0.
    light(qcls::kLightDirected, 0.5f, 1.0f, 0, 1, nullptr, kUp);
    const float shade[] = {0.5f, 0.25f, 1.0f};
    std::uint32_t colour = 0, flags = 0;
    EXPECT_EQ(qmod::light_polygon_vertices(shade, kUp, 3, &colour, &flags, 0, 0x2), 1);
    EXPECT_FLOAT_EQ(attrs_[2].shade, 0.5f);   // value 0
    EXPECT_FLOAT_EQ(attrs_[1].shade, 0.75f);  // value 1
    EXPECT_FLOAT_EQ(attrs_[0].shade, 0.0f);   // value 2
    EXPECT_NE(flags & 0x1, 0u);
    // Without the lights bit the values are not used.
    flags = 0;
    EXPECT_EQ(qmod::light_polygon_vertices(shade, kUp, 3, &colour, &flags, 0, 0), 0);
}

// The normal and the toward-light direction are opposite, so the diffuse 0.8 adds nothing and only
// the ambient 0.3 is left. The shade field holds the darkness, 1 - 0.3 = 0.7.
TEST_F(Lighting, DirectedLightFacingAwayGivesItsBase) {
    place({0, 0, 0, 1, 0, 0, 0, 0, 1});
    const float down[] = {0, -1, 0};
    light(qcls::kLightDirected, 0.8f, 0.3f, 0, 1, nullptr, down);
    std::uint32_t colour = 0, flags = 0;
    EXPECT_EQ(qmod::light_polygon_vertices(nullptr, kUp, 3, &colour, &flags, 0, 0x2), 1);
    for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(attrs_[k].shade, 0.7f) << k;
}

TEST_F(Lighting, PointLightFallsOffBetweenNearAndFar) {
    // Vertices 10, 48 and 64 away from the light at the origin.
    place({10, 0, 0, 48, 0, 0, 0, 0, 64});
    const float origin[] = {0, 0, 0};
    // The light lies in the plane of the polygon, yet vertex 0 gets 0.5 + 0.25 = 0.75 in full: a
    // point light takes no account of the angle to the normal.
    light(qcls::kLightPoint, 0.5f, 0.25f, 32, 64, origin);
    std::uint32_t colour = 0, flags = 0;
    EXPECT_EQ(qmod::light_polygon_vertices(nullptr, kUp, 3, &colour, &flags, 0, 0x2), 1);
    EXPECT_FLOAT_EQ(attrs_[0].light, 0.75f);
    // Halfway by distance; the distance is the approximate square root.
    EXPECT_FLOAT_EQ(attrs_[1].light, (64 - qmath::fast_sqrt(48 * 48)) * (1.0f / 32) * 0.75f);
    // With an exact root the value is (64 - 48) / 32 x 0.75 = 0.375; the tolerance covers the
    // error of the approximate one.
    EXPECT_NEAR(attrs_[1].light, 0.375f, 0.05f);
    EXPECT_EQ(attrs_[2].light, 0.0f);
    EXPECT_NE(flags & 0x1, 0u);  // varies
    EXPECT_NE(colour & 0x4, 0u);
    // The light's green of 0.5 is handed on in the 0 to 255 range: 0.5 x 255 = 127.5.
    EXPECT_FLOAT_EQ(qvid::light_colour().colour[1], 127.5f);
    // A subdividing light is left out when the polygon is subdivided.
    qmod::frame_lights().slots[0].light->flags |= qcls::kLightSubdivide;
    colour = 0;
    flags = 0;
    // The seventh argument says that the polygon is subdivided. The only light is then left out,
    // so the result is the same 0 as with no light at all.
    EXPECT_EQ(qmod::light_polygon_vertices(nullptr, kUp, 3, &colour, &flags, 1, 0x2), 0);
}

// All vertices are within the inner range of 10 (the farthest is about 5.4 away), so no falloff
// enters and the result is the ambient alone. With ambient 0 the light counts as not reaching and
// the call returns 0.
TEST_F(Lighting, AimedLightFromBehindLightsOnlyWithAmbient) {
    place({0, 0, 0, 2, 0, 0, 0, 0, 2});
    const float above[] = {0, 5, 0};
    const float down[] = {0, -1, 0};  // the polygon faces up: N.L < 0
    struct Case {
        float ambient;
        std::int32_t result;
        float light;
    };
    for (const Case k : {Case{0.0f, 0, 0.0f}, Case{0.2f, 1, 0.2f}}) {
        // Starts again at slot 0, so that the light of the previous case does not add to this one.
        qmod::frame_lights().active = 0;
        light(qcls::kLightAimed, 0.8f, k.ambient, 10, 20, above, down);
        std::uint32_t colour = 0, flags = 0;
        EXPECT_EQ(qmod::light_polygon_vertices(nullptr, kUp, 3, &colour, &flags, 0, 0x2), k.result) << k.ambient;
        for (int v = 0; v < 3; ++v) EXPECT_FLOAT_EQ(attrs_[v].light, k.light) << v;
    }
}

TEST_F(Lighting, ASaturatedLightAloneHandsItsColourAsFogAndNodeFogItsOwn) {
    place({0, 0, 0, 1, 0, 0, 0, 0, 1});
    const float origin[] = {0, 1, 0};
    light(qcls::kLightPoint | qcls::kLightSaturated, 0.5f, 0.5f, 5, 10, origin);
    int sent = 0;
    static int* counter = nullptr;
    // The hook captures nothing, so it finds the local count through a static pointer.
    counter = &sent;
    qvid::fog_state().output = [] { ++*counter; };
    std::uint32_t colour = 0, flags = 0;
    EXPECT_EQ(qmod::light_polygon_vertices(nullptr, kUp, 3, &colour, &flags, 0, 0x2), 1);
    EXPECT_EQ(colour & 0x9, 0x9u);
    // Every vertex is within the inner range of 5, so the amount is 0.5 + 0.5 = 1.
    EXPECT_FLOAT_EQ(attrs_[0].fog, 1.0f);
    EXPECT_FLOAT_EQ(qvid::fog_state().current[1], 127.5f);
    EXPECT_EQ(sent, 1);
    // With bit 0 set on entry the saturated light is ignored; the node fog
    // still adds, and its colour goes out.
    qmod::DrawContext& ctx = qmod::draw_context();
    ctx.node_fog_amount = 0.5f;
    ctx.node_fog_colour[0] = 0.2f;
    ctx.node_fog_colour[1] = 0.4f;
    ctx.node_fog_colour[2] = 0.6f;
    for (auto& a : attrs_) a.fog = 0.25f;
    colour = 0x1;
    flags = 0;
    EXPECT_EQ(qmod::light_polygon_vertices(nullptr, kUp, 3, &colour, &flags, 0, 0x6), 1);
    // The node's amount is added to the fog the vertex already has: 0.25 + 0.5 = 0.75.
    EXPECT_FLOAT_EQ(attrs_[0].fog, 0.75f);
    EXPECT_EQ(colour & 0x9, 0x9u);
    EXPECT_FLOAT_EQ(qvid::light_colour().colour[2], 0.6f * 255.0f);
    // The hook writes through a pointer to a local of this test and must not outlive it.
    qvid::fog_state().output = nullptr;
}

// ---- Subdivision

class Subdivision : public Lighting {
protected:
    void SetUp() override {
        Lighting::SetUp();
        qmath::set_viewport(320, 240, 320, 240, 1, 1, 1, 1000);
        qvid::bind_clip_buffers();
        qvid::clip_buffer_a().layers.count = 0;
        qvid::draw_ops() = qvid::DrawOps{};
        // The draw callback captures nothing; it gets the fixture back through this pointer, which
        // has to be set again after the line above resets the whole table.
        qvid::draw_ops().user = this;
        qvid::draw_ops().draw_textured_lit = [](void* user, const float* lit, std::uint32_t, std::int32_t n,
                                                qvid::TextureRecord*, std::uint32_t, float, std::int32_t) {
            auto* self = static_cast<Subdivision*>(user);
            EXPECT_EQ(n, 3);
            // Copies three colour components for each of the three vertices, so that drawn_ keeps
            // its own values whatever becomes of the caller's buffer.
            self->drawn_.push_back(std::vector<float>(lit, lit + 9));
        };
        qmod::view_params().alpha = 1.0f;
    }
    void TearDown() override {
        qvid::reset_pipeline();
        Lighting::TearDown();
    }
    // A polygon of view-space points into the pipeline's current vertices.
    void polygon(const std::vector<float>& view) {
        const auto n = static_cast<std::int32_t>(view.size() / 3);
        std::vector<float> screen(view.size());
        qmath::project_points_near(view.data(), screen.data(), n);
        qvid::TLVertex* v = qvid::vertex_array_cell();
        for (std::int32_t i = 0; i < n; ++i) {
            v[i].x = screen[3 * i];
            v[i].y = screen[3 * i + 1];
            v[i].z = screen[3 * i + 2];
            qvid::attribute_array_cell()[i] = qvid::VertexAttrs{};
        }
    }
    std::vector<std::vector<float>> drawn_;
};

const std::vector<float> kFloor = {-50, -5, 60, 50, -5, 60, 50, -5, 160, -50, -5, 160};  // 100 x 100, 5 below the eye

// The floor ends at depth 160 and the light at 1000 reaches only 20. A result of 0 means that
// nothing was drawn and the caller still has to draw the polygon.
TEST_F(Subdivision, ALightOutOfReachLeavesThePolygonToTheOrdinaryDrawing) {
    const float far_off[] = {0, -5, 1000};
    light(qcls::kLightPoint | qcls::kLightSubdivide, 1, 0, 5, 20, far_off);
    polygon(kFloor);
    EXPECT_EQ(qmod::subdivide_needed(4), 0);
    EXPECT_EQ(qmod::subdivide_polygon(4, 0, 0, nullptr, 0), 0);
    EXPECT_TRUE(drawn_.empty());
}

// The corners are about 71 from the light, far inside the inner range of 500, so the light is even
// and nothing needs refining. The fan goes round an added centre point, which makes four triangles
// of four corners, not two.
TEST_F(Subdivision, APolygonWithinTheNearRangeIsItsPlainFan) {
    const float centre[] = {0, -5, 110};
    light(qcls::kLightPoint | qcls::kLightSubdivide, 0.5f, 0.25f, 500, 600, centre);
    polygon(kFloor);
    EXPECT_EQ(qmod::subdivide_needed(4), 1);
    EXPECT_EQ(qmod::subdivide_polygon(4, 0, 0, nullptr, 0), 1);
    ASSERT_EQ(drawn_.size(), 4u);
    // Base 1 (no shade) plus 0.75 x the colour.
    EXPECT_NEAR(drawn_[0][0], 1.75f, 1e-3f);
    // The second component has the light colour 0.5: 1 + 0.75 x 0.5 = 1.375.
    EXPECT_NEAR(drawn_[0][1], 1.375f, 1e-3f);
}

TEST_F(Subdivision, AFallingEdgeRefinesTheFanWithinTheFixedRoom) {
    const float centre[] = {0, -5, 110};
    // The light is full at the floor's centre and gone at 30, while the corners are about 71 away,
    // so the falloff lies inside the polygon and the first four triangles are too coarse for it.
    light(qcls::kLightPoint | qcls::kLightSubdivide, 1, 0, 5, 30, centre);
    polygon(kFloor);
    ASSERT_EQ(qmod::subdivide_polygon(4, 0, 0, nullptr, 0), 1);
    const qmod::SubdivisionState& s = qmod::subdivision();
    EXPECT_GT(s.triangle_count, 4);
    EXPECT_LE(s.triangle_count, qmod::kSubTriangles);
    EXPECT_EQ(drawn_.size(), static_cast<std::size_t>(s.triangle_count));
    // The mesh stays conforming: every neighbour link is returned.
    for (std::int32_t t = 0; t < s.triangle_count; ++t) {
        for (int k = 0; k < 3; ++k) {
            const std::int32_t o = s.triangles[t].nb[k];
            // A negative link marks an edge without a neighbour, such as the polygon's border.
            if (o < 0) continue;
            int back = 0;
            // A split has to mend the links on both sides of an edge. If the neighbour did not
            // point back, a later split could divide the edge for one triangle only.
            for (int j = 0; j < 3; ++j) back += s.triangles[o].nb[j] == t ? 1 : 0;
            EXPECT_GE(back, 1) << t << " " << k;
        }
    }
}

// The light falls from full to nothing within half a unit, which would call for refinement, but
// the sides are only 2 to 3 units long. The count stays at the three triangles of the fan, so the
// size limit wins over the falloff.
TEST_F(Subdivision, ATinyTriangleIsNeverSplit) {
    const float centre[] = {0, -5, 61};
    light(qcls::kLightPoint | qcls::kLightSubdivide, 1, 0, 0.5f, 1, centre);
    polygon({0, -5, 60, 2, -5, 60, 0, -5, 62});
    ASSERT_EQ(qmod::subdivide_polygon(3, 0, 0, nullptr, 0), 1);
    EXPECT_EQ(qmod::subdivision().triangle_count, 3);
}

TEST_F(Subdivision, AVertexAtTheNearRangeGetsFullAndHalfwayAQuarter) {
    const float at[] = {0, 0, 0};
    light(qcls::kLightPoint | qcls::kLightSubdivide, 0.5f, 0.5f, 10, 30, at);
    polygon(kFloor);
    qmod::SubdivisionState& s = qmod::subdivision();
    // The lights in use are those the last subdivided polygon kept.
    polygon({0, 0, 12, 1, 0, 12, 0, 1, 12});
    ASSERT_EQ(qmod::subdivide_polygon(3, 0, 0, nullptr, 0), 1);
    struct Case {
        float distance, want;
    };
    // Here the linear falloff is squared, unlike in light_polygon_vertices: (30 - 20) / 20 = 0.5
    // gives 0.25. The same approximate root is used as in the code under test, so that the
    // comparison can be tight.
    const float half = (30 - qmath::fast_sqrt(400)) * (1.0f / 20);
    for (const Case k : {Case{10, 1.0f}, Case{20, half * half}, Case{30, 0.0f}}) {
        qmod::SubVertex& v = s.vertices[0];
        // Cleared for each case so that no light is left over from the one before; with x and y at
        // 0, the depth alone is the distance to the light at the origin.
        v = qmod::SubVertex{};
        v.view[2] = k.distance;
        qmod::subdivide_light_vertex(0);
        EXPECT_FLOAT_EQ(v.lit[0], k.want) << k.distance;
    }
}

}  // namespace

namespace {

// ---- Light sums of mesh polygons

class LightSums : public Lighting {
protected:
    void SetUp() override {
        Lighting::SetUp();
        std::memset(&model_, 0, sizeof model_);
        polys_[0] = qmod::Polygon{};
        polys_[0].flags = 3;
        polys_[0].vertex_indices = indices_;
        polys_[0].work = work_[0];
        // The copy shares the index array, so the second polygon would be lit just like the first
        // if it were not skipped. Its own flags and work row must be set after the copy.
        polys_[1] = polys_[0];
        polys_[1].flags = 3 | 0x100;  // shows its back side: skipped
        polys_[1].work = work_[1];
        model_.polygons = polys_;
        model_.polygon_count = 2;
        // A value that the lighting would not produce here; if it is still 7 afterwards, the
        // skipped polygon was not touched.
        float held = 7.0f;
        for (auto& w : work_[1]) std::memcpy(&w, &held, 4);
    }
    // The work words are integers that hold the bits of a float, so they are copied out and not
    // converted.
    float sum(int poly, int k) const {
        float v;
        std::memcpy(&v, &work_[poly][k], 4);
        return v;
    }
    qmod::Model model_{};
    qmod::Polygon polys_[2]{};
    std::uint32_t indices_[3] = {0, 1, 2};
    std::uint32_t work_[2][3] = {};
    // A triangle facing +y (points 1, 2, 0 give the normal).
    float points_[9] = {0, 0, 0, 0, 0, 10, 10, 0, 0};
};

// Without a light the sum is 1, not 0, so a mesh that no light is set for is drawn at its full
// brightness.
TEST_F(LightSums, WithoutLightsEveryVertexKeepsOne) {
    qmod::light_mesh_polygons(&model_, points_, nullptr);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(sum(0, k), 1.0f);
    EXPECT_EQ(sum(1, 0), 7.0f);
}

TEST_F(LightSums, ADirectionalLightFacingAwayGivesItsBase) {
    const float down[] = {0, -1, 0};
    // The pointer is kept because the slot refers to the same object: changes made through it
    // below take effect in the next call.
    qcls::LightData* l = light(qcls::kLightDirected | 0x100, 0.5f, 0.3f, 0, 1, nullptr, down);
    qmod::light_mesh_polygons(&model_, points_, nullptr);
    for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(sum(0, k), 0.3f) << k;
    // Facing it: min(d x D + E, 1).
    const float up[] = {0, 1, 0};
    std::memcpy(l->lighting_144, up, 12);
    qmod::light_mesh_polygons(&model_, points_, nullptr);
    // 0.5 x 1 + 0.3 = 0.8, below the limit of 1. The 0.3 from the first call is not added, so the
    // sums start afresh in each call.
    for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(sum(0, k), 0.8f) << k;
    // A light that is not on is passed over.
    l->flags &= ~0x100u;
    qmod::light_mesh_polygons(&model_, points_, nullptr);
    EXPECT_EQ(sum(0, 0), 1.0f);
}

TEST_F(LightSums, APointLightGivesNothingAtItsOuterRangeAndAllAtItsInner) {
    // Vertex 0 at the light, vertex 1 at 10 (the inner range), vertex 2 at 20 (the outer).
    float points[9] = {0, 0, 0, 0, 0, 10, 20, 0, 0};
    const float at[] = {0, 0, 0};
    // The inner range is where the approximate square root puts vertex 1.
    light(qcls::kLightPoint | 0x100, 0.5f, 0.25f, qmath::fast_sqrt(100), 20, at);
    qmod::light_mesh_polygons(&model_, points, nullptr);
    EXPECT_FLOAT_EQ(sum(0, 0), 0.75f);
    EXPECT_FLOAT_EQ(sum(0, 1), 0.75f);
    EXPECT_EQ(sum(0, 2), 0.0f);
    EXPECT_EQ(sum(1, 0), 7.0f);
}

}  // namespace
