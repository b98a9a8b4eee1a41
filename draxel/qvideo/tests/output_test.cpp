// What crosses into the 3D output: the render state bytes, what each kind of
// draw sets and restores, and the order of a scene's calls.

#include <cstddef>
#include <functional>

#include "draxel/qvideo/tests/pipeline_fixture.h"

namespace qvid_test {
namespace {

// Checks what the drawing code hands to the 3D output by letting the fixture record each call with
// its state and vertices. Opaque draws go out at once; translucent and overwrite polygons wait in
// two pools until flush_transparent and flush_overwrite. The draws write one shared RenderState
// and put back part of it, so tests look at both the recorded state and render_state() afterwards.
// put_polygon fills the vertices a following draw reads, and scene_depth() decides whether a begin
// or end is passed on.
TEST(RenderStateLayout, MapsTheSeventeenBytesFieldForField) {
    using S = qvid::RenderState;
    EXPECT_EQ(offsetof(S, texture), 0u);
    EXPECT_EQ(offsetof(S, address_u), 4u);
    EXPECT_EQ(offsetof(S, address_v), 5u);
    EXPECT_EQ(offsetof(S, blend), 6u);
    EXPECT_EQ(offsetof(S, multiply), 7u);
    EXPECT_EQ(offsetof(S, depth_write), 8u);
    EXPECT_EQ(offsetof(S, depth_always), 9u);
    EXPECT_EQ(offsetof(S, alpha_modulate), 10u);
    EXPECT_EQ(offsetof(S, fog), 11u);
    EXPECT_EQ(offsetof(S, mode), 12u);
    EXPECT_EQ(offsetof(S, wireframe), 13u);
    EXPECT_EQ(offsetof(S, white_diffuse), 14u);
    EXPECT_EQ(offsetof(S, uv_set), 15u);
    EXPECT_EQ(offsetof(S, screen_space), 16u);

    const S s = qvid::initial_render_state();
    // The leading 0xFF bytes are texture -1, and the three ones are address_u, address_v and
    // depth_write.
    const unsigned char expected[17] = {0xFF, 0xFF, 0xFF, 0xFF, 1, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(&s, expected, 17), 0);
}

// The state fields a test checks, -1 meaning "not checked".
struct Expect {
    // -1 is a real value here, the state of an untextured draw, so the marker has to be another
    // one.
    int texture = -2;  // -2: not checked
    int address_u = -1, address_v = -1, blend = -1, multiply = -1, depth_write = -1, depth_always = -1,
        alpha_modulate = -1, fog = -1, mode = -1, white_diffuse = -1, uv_set = -1;
};

void check(const qvid::RenderState& s, const Expect& e, const char* name) {
    SCOPED_TRACE(name);
    if (e.texture != -2) {
        EXPECT_EQ(s.texture, e.texture);
    }
    // The fields are unsigned bytes, so a negative want can never be a real expectation and marks
    // the field as skipped.
    auto f = [](int want, std::uint8_t got, const char* field) {
        if (want >= 0) {
            EXPECT_EQ(got, want) << field;
        }
    };
    f(e.address_u, s.address_u, "address_u");
    f(e.address_v, s.address_v, "address_v");
    f(e.blend, s.blend, "blend");
    f(e.multiply, s.multiply, "multiply");
    f(e.depth_write, s.depth_write, "depth_write");
    f(e.depth_always, s.depth_always, "depth_always");
    f(e.alpha_modulate, s.alpha_modulate, "alpha_modulate");
    f(e.fog, s.fog, "fog");
    f(e.mode, s.mode, "mode");
    f(e.white_diffuse, s.white_diffuse, "white_diffuse");
    f(e.uv_set, s.uv_set, "uv_set");
}

TEST_F(PipelineTest, EachDrawSetsItsFieldsAndRestoresWhatItChanged) {
    // First comes the texture, last address_u and address_v. The second value decides the route:
    // with 1 the polygon is drawn at once, with 4 it comes out blended from flush_transparent
    // although the draw's 1.0f is the same.
    static qvid::TextureRecord tex{7, 1, 3, 1};
    static qvid::TextureRecord tex4{9, 4, 1, 3};
    const std::uint16_t red = 0xF800;
    struct Case {
        const char* name;
        std::function<void()> run;
        Expect during;  // the state of the (first) recorded draw
        Expect after;   // the shared state afterwards
    };
    // An empty Expect checks nothing, so the opaque cases make no claim about the shared state
    // afterwards. The flushes and the quad must bring blend and the depth fields back, or a later
    // opaque draw would inherit them.
    const Case cases[] = {
        {"opaque flat", [&] { put_polygon(3, 0.5f); qvid::draw_flat_polygon(nullptr, red, 255, 3, 0, 0); },
         {.texture = -1, .mode = 1}, {}},
        {"opaque point",
         [&] {
             const float p[3] = {1, 2, 0.5f};
             qvid::draw_point(nullptr, p, red, 255);
         },
         {.texture = -1, .mode = 1}, {}},
        {"opaque colour",
         [&] {
             put_polygon(3, 0.5f);
             const float c[3] = {10, 20, 30};
             qvid::draw_colour_polygon(nullptr, 0, c, 0, 255, 3, 0, 0);
         },
         {.texture = -1, .mode = 0}, {}},
        {"opaque textured gouraud",
         [&] { put_polygon(3, 0.5f); qvid::draw_textured_gouraud(nullptr, 0, 3, &tex, 1.0f, 0); },
         {.texture = 7, .address_u = 3, .address_v = 1, .alpha_modulate = 0, .mode = 0}, {}},
        {"opaque textured unlit",
         [&] { put_polygon(3, 0.5f); qvid::draw_textured_unlit(nullptr, 3, &tex, 0, 1.0f, 0); },
         {.texture = 7, .address_u = 3, .address_v = 1, .alpha_modulate = 0, .mode = 1}, {}},
        {"transparent flush",
         [&] {
             put_polygon(3, 0.5f);
             qvid::draw_textured_gouraud(nullptr, 0, 3, &tex4, 1.0f, 0);
             qvid::flush_transparent();
         },
         {.texture = 9, .address_u = 1, .address_v = 3, .blend = 1, .depth_write = 0, .alpha_modulate = 1,
          .mode = 0},
         {.blend = 0, .depth_write = 1}},
        {"overwrite flush, kind 0",
         [&] {
             put_polygon(3, 0.5f);
             // The last argument 1 selects the overwrite pool, so alpha 128 does not send this
             // polygon to the transparent one.
             qvid::draw_flat_polygon(nullptr, red, 128, 3, 0, 1);
             qvid::flush_overwrite();
         },
         {.texture = -1, .blend = 1, .depth_write = 0, .depth_always = 1, .mode = 0},
         {.blend = 0, .depth_write = 1, .depth_always = 0}},
        {"screen quad",
         [&] {
             const std::int32_t r[4] = {0, 0, 8, 8};
             qvid::set_screen_quad(red, r, 0.5);
             qvid::draw_screen_quad();
         },
         {.texture = -1, .blend = 1, .depth_write = 0, .depth_always = 1, .mode = 0},
         {.blend = 0, .depth_write = 1, .depth_always = 0}},
    };
    for (const Case& c : cases) {
        // Start every case from a state that differs in every field a draw sets.
        qvid::RenderState& s = qvid::render_state();
        s = qvid::initial_render_state();
        s.texture = 55;
        s.address_u = 1;
        s.address_v = 1;
        s.alpha_modulate = 1;
        s.mode = 2;
        out.calls.clear();
        c.run();
        const auto draws = out.of(Call::draw);
        ASSERT_FALSE(draws.empty()) << c.name;
        check(draws[0]->state, c.during, c.name);
        check(qvid::render_state(), c.after, c.name);
    }
}

TEST_F(PipelineTest, LayeredPassesMultiplyEachLayerAndPutFogBack) {
    static qvid::TextureRecord base{3, 1, 1, 1};
    static qvid::TextureRecord layer1{4, 1, 1, 1};
    qvid::LayerRecord& lr = *qvid::layer_record_cell();
    // Two layers plus the base make three passes, and pairs counts the base and both layers, so it
    // is 3 in each pass.
    lr.count = 2;
    lr.textures[0] = &layer1;
    // A layer without a texture is not skipped: it is drawn with texture -1 and keeps its place as
    // uv_set 2.
    lr.textures[1] = nullptr;
    for (int i = 0; i < 3; ++i) {
        lr.uv[0][i][0] = 1.0f + static_cast<float>(i);
        lr.uv[0][i][1] = 2.0f;
        lr.uv[1][i][0] = 5.0f;
        lr.uv[1][i][1] = 6.0f + static_cast<float>(i);
    }
    put_polygon(3, 0.5f);
    qvid::draw_layered_prelit(nullptr, 3, &base);
    const auto draws = out.of(Call::draw_layered);
    ASSERT_EQ(draws.size(), 3u);
    for (const auto* d : draws) EXPECT_EQ(d->pairs, 3);
    check(draws[0]->state, {.texture = 3, .address_u = 1, .address_v = 1, .blend = 0, .multiply = 0,
                            .alpha_modulate = 0, .fog = 1, .mode = 0, .white_diffuse = 0, .uv_set = 0},
          "base");
    // The record of layer 1 holds address modes 1 and 1, yet its pass uses 3 and 3, where the base
    // pass follows its record.
    check(draws[1]->state, {.texture = 4, .address_u = 3, .address_v = 3, .blend = 1, .multiply = 1, .fog = 0,
                            .white_diffuse = 1, .uv_set = 1},
          "layer 1");
    check(draws[2]->state, {.texture = -1, .uv_set = 2}, "layer 2");
    EXPECT_EQ(draws[0]->vertices[1].u, 0.25f);
    // Layer coordinates come from lr.uv by layer and vertex: lr.uv[0][1][0] is 1 + 1 = 2, and
    // further down lr.uv[1][2][1] is 6 + 2 = 8.
    EXPECT_EQ(draws[1]->vertices[1].u, 2.0f);
    EXPECT_EQ(draws[1]->vertices[1].diffuse & 0xFFFFFFu, 0xFFFFFFu);
    EXPECT_EQ(draws[2]->vertices[2].v, 8.0f);
    check(qvid::render_state(), {.blend = 0, .multiply = 0, .fog = 1, .white_diffuse = 0, .uv_set = 0}, "after");
}

TEST_F(PipelineTest, LayeredWithoutLayersDrawsTheBaseAloneAndStillSetsFog) {
    qvid::set_fog_enable(0);
    put_polygon(3, 0.5f);
    qvid::draw_layered_gouraud(nullptr, 0, 3, nullptr);
    const auto draws = out.of(Call::draw_layered);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0]->pairs, 1);
    EXPECT_EQ(draws[0]->state.texture, -1);
    // The layered draw writes fog 1 itself, so the set_fog_enable(0) at the start does not last.
    EXPECT_EQ(qvid::render_state().fog, 1);
}

TEST_F(PipelineTest, UntexturedDrawKeepsTheAddressModesOfTheTexturedOneBefore) {
    static qvid::TextureRecord tex{2, 1, 3, 3};
    put_polygon(3, 0.5f);
    qvid::draw_textured_flat(nullptr, 0, 3, &tex, 0, 1.0f, 0);
    put_polygon(3, 0.5f);
    qvid::draw_flat_polygon(nullptr, 0x001F, 255, 3, 0, 0);
    const auto draws = out.of(Call::draw);
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[1]->state.texture, -1);
    EXPECT_EQ(draws[1]->state.address_u, 3);
    EXPECT_EQ(draws[1]->state.address_v, 3);
}

TEST_F(PipelineTest, WithoutAnOutputNothingIsCalledAndThePoolsStillEmpty) {
    qvid::set_render3d(nullptr);
    put_polygon(3, 0.5f);
    // One polygon for each route: alpha 255 is drawn at once, alpha 100 goes to the transparent
    // pool, and a last argument of 1 goes to the overwrite pool even at alpha 255.
    qvid::draw_flat_polygon(nullptr, 0xF800, 255, 3, 0, 0);
    qvid::draw_flat_polygon(nullptr, 0xF800, 100, 3, 0, 0);
    qvid::draw_flat_polygon(nullptr, 0xF800, 255, 3, 0, 1);
    EXPECT_EQ(qvid::transparent_pool().polygons, 1u);
    EXPECT_EQ(qvid::overwrite_pool().count, 1);
    // The flushes must empty the pools even with no output, or polygons would pile up from frame
    // to frame.
    qvid::flush_transparent();
    qvid::flush_overwrite();
    EXPECT_EQ(qvid::transparent_pool().polygons, 0u);
    EXPECT_EQ(qvid::overwrite_pool().count, 0);
    qvid::output_begin_scene();
    const std::int32_t rect[4] = {0, 0, 4, 4};
    qvid::clear_depth_rect(rect);
    EXPECT_TRUE(out.calls.empty());
}

TEST_F(PipelineTest, DepthResetOpensItsOwnSceneOnlyWhenNoneIsOpen) {
    const std::int32_t rect[4] = {1, 2, 30, 40};
    qvid::clear_depth_rect(rect);
    ASSERT_EQ(out.calls.size(), 3u);
    EXPECT_EQ(out.calls[0].call, Call::begin_scene);
    EXPECT_EQ(out.calls[1].call, Call::clear_depth_rect);
    EXPECT_EQ(out.calls[1].args[2], 30);
    EXPECT_EQ(out.calls[2].call, Call::end_scene);
    out.calls.clear();
    // Setting the depth by hand stands for an open scene without recording a begin_scene, so the
    // clear is the single call left.
    qvid::scene_depth() = 1;
    qvid::clear_depth_rect(rect);
    ASSERT_EQ(out.calls.size(), 1u);
    EXPECT_EQ(out.calls[0].call, Call::clear_depth_rect);
}

// A whole camera pass: begin scene, the opaque draws in order, the
// translucent ones back to front, the overwrite flush with the depth test off,
// the quad, end scene.
TEST_F(PipelineTest, SceneReachesTheOutputInFrameOrder) {
    qvid::output_begin_scene();
    put_polygon(3, 0.2f);
    qvid::draw_flat_polygon(nullptr, 0xF800, 255, 3, 0, 0);  // opaque A
    put_polygon(3, 0.9f);
    qvid::draw_flat_polygon(nullptr, 0x07E0, 128, 3, 0, 0);  // translucent near
    // A larger z is nearer in this scene: 0.9 is the near translucent polygon and 0.1 the far one.
    // The far one is submitted second, so its earlier place in the output has to come from the
    // flush.
    put_polygon(4, 0.1f);
    qvid::draw_flat_polygon(nullptr, 0x001F, 64, 4, 0, 0);  // translucent far
    put_polygon(3, 0.5f);
    qvid::draw_flat_polygon(nullptr, 0xFFFF, 255, 3, 0, 1);  // overwrite
    put_polygon(3, 0.3f);
    qvid::draw_flat_polygon(nullptr, 0x001F, 255, 3, 0, 0);  // opaque B
    qvid::flush_transparent();
    qvid::flush_overwrite();
    const std::int32_t r[4] = {0, 0, 16, 16};
    qvid::set_screen_quad(0x0000, r, 0.25);
    qvid::draw_screen_quad();
    qvid::output_end_scene();

    std::vector<std::pair<Call, std::uint32_t>> seen;
    for (const auto& c : out.calls)
        seen.emplace_back(c.call, c.vertices.empty() ? 0u : c.vertices[0].diffuse);
    // Diffuse is alpha, red, green, blue. The 16-bit colours are widened with the low bits left
    // zero: red 31 * 8 = 0xF8, green 63 * 4 = 0xFC. Alpha 128 is 0x80, 64 is 0x40, and the quad's
    // 0.25 * 255 = 63.75 is cut to 0x3F. Opaque B is submitted after the pooled polygons but comes
    // out second, since it does not wait.
    const std::vector<std::pair<Call, std::uint32_t>> want = {
        {Call::begin_scene, 0},        {Call::draw, 0xFFF80000u}, {Call::draw, 0xFF0000F8u},
        {Call::draw, 0x400000F8u},     {Call::draw, 0x8000FC00u}, {Call::draw, 0xFFF8FCF8u},
        {Call::draw, 0x3F000000u},     {Call::end_scene, 0},
    };
    EXPECT_EQ(seen, want);
    // Begin and end are filtered out, so the indices run: opaque A, opaque B, far, near,
    // overwrite, quad.
    const auto draws = out.of(Call::draw);
    EXPECT_EQ(draws[2]->state.blend, 1);
    EXPECT_EQ(draws[2]->state.depth_write, 0);
    EXPECT_EQ(draws[3]->vertices[0].z, 0.9f);
    EXPECT_EQ(draws[4]->state.depth_always, 1);
    // Mode 1 goes with alpha 255 here; the overwrite polygon of alpha 128 in the table of single
    // draws comes out with mode 0.
    EXPECT_EQ(draws[4]->state.mode, 1);
    EXPECT_EQ(draws[5]->state.depth_always, 1);
    EXPECT_EQ(draws[5]->vertices.size(), 4u);
    EXPECT_EQ(draws[5]->vertices[2].x, 16.0f);
    EXPECT_EQ(qvid::render_state().depth_always, 0);
}

// Only the outermost begin and end reach the output; an end with nothing open
// does nothing, and the depth only takes 0 and 1.
TEST_F(PipelineTest, NestedScenesReachTheOutputOnceAndEndAtTheFirstEnd) {
    struct Case {
        const char* steps;  // b: scene_begin, e: scene_end
        std::vector<Call> calls;
        std::int32_t depth;
    };
    // In bbe the second begin leaves the depth at 1, so a single end closes the scene; the extra
    // end in bbee then finds nothing open.
    const Case cases[] = {
        {"bbe", {Call::begin_scene, Call::end_scene}, 0},
        {"bbee", {Call::begin_scene, Call::end_scene}, 0},
        {"e", {}, 0},
        {"eb", {Call::begin_scene}, 1},
        {"bebe", {Call::begin_scene, Call::end_scene, Call::begin_scene, Call::end_scene}, 0},
        {"bb", {Call::begin_scene}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.steps);
        out.calls.clear();
        // Cases such as eb finish with the depth at 1, and without this reset the first begin of
        // bebe would count as nested and not be recorded.
        qvid::scene_depth() = 0;
        for (const char* p = c.steps; *p != '\0'; ++p)
            EXPECT_EQ(*p == 'b' ? qvid::scene_begin() : qvid::scene_end(), 0);
        std::vector<Call> seen;
        for (const auto& call : out.calls) seen.push_back(call.call);
        EXPECT_EQ(seen, c.calls);
        EXPECT_EQ(qvid::scene_depth(), c.depth);
    }
    // A depth reset inside the bracket does not open a scene of its own.
    qvid::scene_depth() = 0;
    out.calls.clear();
    qvid::scene_begin();
    const std::int32_t rect[4] = {0, 0, 8, 8};
    qvid::clear_depth_rect(rect);
    qvid::scene_end();
    std::vector<Call> seen;
    for (const auto& call : out.calls) seen.push_back(call.call);
    EXPECT_EQ(seen, (std::vector<Call>{Call::begin_scene, Call::clear_depth_rect, Call::end_scene}));
}

}  // namespace
}  // namespace qvid_test
