// The draw operations' colours and routing, the pools and their limits, the
// transparent sort, the screen quad and the depth-only polygon.

#include <functional>

#include "draxel/qvideo/tests/pipeline_fixture.h"

namespace qvid_test {
namespace {

TEST_F(PipelineTest, SixteenBitColourToDiffuse) {
    struct Row {
        std::uint16_t colour;
        std::uint32_t alpha;
        std::uint32_t want;
    };
    // Channels are shifted up to eight bits with zeros below, so full red, 31, becomes 0xF8 and
    // not 0xFF. 0x0821 has the value 1 in all three channels: red and blue shift by 3 to give 8,
    // green by 2 to give 4, and alpha 1 goes on top as 0x01.
    const Row rows[] = {{0xF800, 255, 0xFFF80000u}, {0x07E0, 0, 0x0000FC00u}, {0x001F, 128, 0x800000F8u},
                        {0xFFFF, 255, 0xFFF8FCF8u}, {0x0821, 1, 0x01080408u}};
    for (const Row& r : rows) EXPECT_EQ(qvid::colour16_to_diffuse(r.colour, r.alpha), r.want) << r.colour;
    // The channel widths and the masks are separate state, so both are switched to 5-5-5. Full
    // white now gives 0xF8 in green where 5-6-5 gave 0xFC, and 0x4210, with 16 in each channel,
    // gives 16 << 3 = 0x80.
    qvid::set_pixel_format(5, 5, 5);
    qvid::pixel_format() = qvid::ChannelMasks{0x7C00, 0x03E0, 0x001F};
    EXPECT_EQ(qvid::colour16_to_diffuse(0x7FFF, 255), 0xFFF8F8F8u);
    EXPECT_EQ(qvid::colour16_to_diffuse(0x4210, 0), 0x00808080u);
}

TEST(FogSpecular, TruncatesTheFogAlpha) {
    struct Row {
        float fog;
        std::uint32_t want;
    };
    // The top byte is (1 - fog) * 255 as an integer, so no fog gives 0xFF and full fog 0. Fog 0.25
    // gives 191.25 and 0xBF, 0.5 gives 127.5 and 0x80, and 1/255 gives 254 and 0xFE.
    const Row rows[] = {{0.0f, 0xFF000000u}, {1.0f, 0u},           {0.25f, 0xBF000000u},
                        {0.5f, 0x80000000u}, {1.0f / 255.0f, 0xFE000000u}};
    for (const Row& r : rows) EXPECT_EQ(qvid::fog_specular(r.fog), r.want) << r.fog;
}

TEST_F(PipelineTest, ShadeAndLitColourRoundAndClampAsTheyShould) {
    struct Row {
        const char* name;
        qvid::VertexAttrs a;
        float brightness;
        std::uint32_t flags;
        float light[3];  // the light colour, 0..255
        std::uint32_t want;
    };
    // Without coloured light a channel is scaled, 0.5 is added and the fraction dropped: 51 * 0.5
    // + 0.5 = 26, or 0x1A. With it, 0.5 is added too but the sum is then rounded to nearest even,
    // so 100.5 goes back to 100 while 51.5 becomes 52 (0x34) and 3.5 becomes 4. That path also
    // clamps: 200 + 255 gives 0xFF and -10 gives 0.
    const Row rows[] = {
        {"plain, truncated after + 0.5", {0, 0, 0, 100, 51, 3, {}}, 0.5f, 0, {0, 0, 0}, 0x00321A02u},
        {"plain, no clamp: red spills into alpha", {0, 0, 0, 300, 0, 0, {}}, 1.0f, 0, {0, 0, 0}, 0x012C0000u},
        {"coloured light, ties to even", {0, 0.5f, 0, 100, 51, 3, {}}, 1.0f, 4, {0, 0, 0}, 0x00643404u},
        {"light at 1/255 is no light", {0, 1.0f / 255.0f, 0, 100, 51, 3, {}}, 1.0f, 4, {0, 0, 0}, 0x00643303u},
        {"coloured light clamps both ways", {0, 1.0f, 0, 200, 100, -10, {}}, 1.0f, 4, {255, 0, 0}, 0x00FF6400u},
        {"light without flag 4 is ignored", {0, 1.0f, 0, 100, 51, 3, {}}, 1.0f, 0, {255, 255, 255}, 0x00643303u},
    };
    for (const Row& r : rows) {
        // shade_colour reads the light from shared state, so each row stores its own first. This
        // writes the 0..255 values directly, whereas set_light_colour takes 0..1.
        for (int i = 0; i < 3; ++i) qvid::light_colour().colour[i] = r.light[i];
        EXPECT_EQ(qvid::shade_colour(r.a, r.brightness, r.flags), r.want) << r.name;
    }
    const qvid::VertexAttrs a{0, 0, 0, 100, 51, 3, {}};
    const float one[3] = {1, 1, 1};
    const float three[3] = {3, 3, 3};
    const float neg[3] = {-1, -1, -1};
    // lit_colour multiplies the channels by the three factors, then rounds and clamps like the
    // coloured light above: factor 3 turns 100 into 300, clamped to 0xFF, 51 into 153.5 and then
    // 154 (0x9A), and 3 into 9.5 and then 10. A null light falls back to the plain colour, where
    // 51 stays 0x33.
    EXPECT_EQ(qvid::lit_colour(a, one), 0x00643404u);
    EXPECT_EQ(qvid::lit_colour(a, nullptr), 0x00643303u);
    EXPECT_EQ(qvid::lit_colour(a, three), 0x00FF9A0Au);
    EXPECT_EQ(qvid::lit_colour(a, neg), 0u);
}

// The first finished vertex of the polygon an operation produced, wherever it went.
qvid::TLVertex finished(const kv3test::FakeRender3D& out) {
    // Draw calls are searched first, then the transparent pool, then the overwrite pool, so a
    // polygon left from an earlier case could be returned in place of the new one. Callers must
    // clear out.calls and reset the pipeline before each operation. From a pool the newest record
    // is taken.
    for (const auto& c : out.calls)
        if ((c.call == Call::draw || c.call == Call::draw_layered) && !c.vertices.empty()) return c.vertices[0];
    const qvid::TransparentPool& t = qvid::transparent_pool();
    if (t.polygons > 0) return t.records[t.polygons - 1].first[0];
    const qvid::OverwritePool& o = qvid::overwrite_pool();
    if (o.count > 0) return o.records[o.count - 1].vertices[0];
    // The fatal ASSERT macros need a function returning void, so the failure is only recorded here
    // and the caller goes on with a zeroed vertex.
    ADD_FAILURE() << "the polygon went nowhere";
    return {};
}

TEST_F(PipelineTest, DrawOperationsFinishTheirVertices) {
    // Static because a pooled record points at its texture, and the pools outlive the test body.
    static qvid::TextureRecord tex{5, 1, 1, 1};
    const float colour[3] = {100, 51, 3};
    static float light_one[3 * 3] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
    static float light_three[3 * 3] = {3, 3, 3, 3, 3, 3, 3, 3, 3};
    struct Case {
        const char* name;
        std::function<void()> run;
        std::uint32_t diffuse;
        std::uint32_t specular;
    };
    // Shade 0.5 halves 100, 51, 3 to 0x321A02 in the operations that apply it; the prelit ones
    // keep 0x643303, the lit ones use the light factors instead, and unlit is white. Alpha 0.5 is
    // 127.5, which most textured operations truncate to 0x7F but draw_textured_lit rounds to 0x80.
    // Specular becomes 0xBF000000, from fog 0.25, in the rows that pass flag 1, and stays
    // 0xFF000000 in the others.
    const Case cases[] = {
        {"flat", [&] { qvid::draw_flat_polygon(nullptr, 0xF800, 255, 3, 0, 0); }, 0xFFF80000u, 0xFF000000u},
        {"flat translucent", [&] { qvid::draw_flat_polygon(nullptr, 0x001F, 7, 3, 0, 0); }, 0x070000F8u,
         0xFF000000u},
        {"colour, fogged", [&] { qvid::draw_colour_polygon(nullptr, 0, colour, 1, 255, 3, 0, 0); }, 0xFF321A02u,
         0xBF000000u},
        {"colour, alpha above 255", [&] { qvid::draw_colour_polygon(nullptr, 0, colour, 0, 300, 3, 0, 0); },
         0xFF321A02u, 0xFF000000u},
        {"colour, translucent", [&] { qvid::draw_colour_polygon(nullptr, 0, colour, 0, 100, 3, 0, 0); },
         0x64321A02u, 0xFF000000u},
        {"prelit", [&] { qvid::draw_textured_prelit(nullptr, 3, &tex, 1.0f, 0); }, 0xFF643303u, 0xFF000000u},
        {"prelit translucent", [&] { qvid::draw_textured_prelit(nullptr, 3, &tex, 0.5f, 0); }, 0x7F643303u,
         0xFF000000u},
        {"unlit", [&] { qvid::draw_textured_unlit(nullptr, 3, &tex, 0, 1.5f, 0); }, 0xFFFFFFFFu, 0xFF000000u},
        {"unlit translucent", [&] { qvid::draw_textured_unlit(nullptr, 3, &tex, 0, 0.5f, 0); }, 0x7FFFFFFFu,
         0xFF000000u},
        {"textured flat, fogged", [&] { qvid::draw_textured_flat(nullptr, 1, 3, &tex, 0, 1.0f, 0); }, 0xFF321A02u,
         0xBF000000u},
        {"textured gouraud translucent", [&] { qvid::draw_textured_gouraud(nullptr, 0, 3, &tex, 0.5f, 0); },
         0x7F321A02u, 0xFF000000u},
        {"textured lit, alpha rounded", [&] { qvid::draw_textured_lit(nullptr, light_one, 1, 3, &tex, 0, 0.5f, 0); },
         0x80643404u, 0xBF000000u},
        {"textured lit without lights", [&] { qvid::draw_textured_lit(nullptr, nullptr, 0, 3, &tex, 0, 1.0f, 0); },
         0xFF643303u, 0xFF000000u},
        {"layered prelit", [&] { qvid::draw_layered_prelit(nullptr, 3, &tex); }, 0xFF643303u, 0xFF000000u},
        {"layered flat", [&] { qvid::draw_layered_flat(nullptr, 1, 3, &tex); }, 0xFF321A02u, 0xBF000000u},
        {"layered gouraud", [&] { qvid::draw_layered_gouraud(nullptr, 0, 3, nullptr); }, 0xFF321A02u, 0xFF000000u},
        {"layered lit", [&] { qvid::draw_layered_lit(nullptr, light_three, 0, 3, &tex); }, 0xFFFF9A0Au,
         0xFF000000u},
    };
    for (const Case& c : cases) {
        qvid::reset_pipeline();
        out.calls.clear();
        // put_polygon leaves both rhw and fog at 0. The rhw check below therefore shows that the
        // operation copied z into it, and the fog has to be set by hand.
        put_polygon(3, 0.5f, 0.5f);
        for (int i = 0; i < 3; ++i) qvid::attribute_array_cell()[i].fog = 0.25f;
        c.run();
        const qvid::TLVertex v = finished(out);
        EXPECT_EQ(v.diffuse, c.diffuse) << c.name;
        EXPECT_EQ(v.specular, c.specular) << c.name;
        EXPECT_EQ(v.rhw, 0.5f) << c.name;
        EXPECT_EQ(v.x, 0.0f) << c.name;
    }
}

TEST_F(PipelineTest, GouraudTakesEachVertexsOwnBrightness) {
    static qvid::TextureRecord tex{5, 1, 1, 1};
    put_polygon(3, 0.5f);
    // With one vertex darker than the rest, a colour taken per vertex can be told from one taken
    // from vertex 0.
    qvid::attribute_array_cell()[1].shade = 0.5f;
    qvid::draw_textured_gouraud(nullptr, 0, 3, &tex, 1.0f, 0);
    const auto draws = out.of(Call::draw);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0]->vertices[0].diffuse, 0xFF643303u);
    EXPECT_EQ(draws[0]->vertices[1].diffuse, 0xFF321A02u);
    // Flat takes vertex 0's brightness for all.
    out.calls.clear();
    // Refilling the arrays puts every shade back to 0, so vertex 1 must be darkened again.
    put_polygon(3, 0.5f);
    qvid::attribute_array_cell()[1].shade = 0.5f;
    qvid::draw_textured_flat(nullptr, 0, 3, &tex, 0, 1.0f, 0);
    EXPECT_EQ(out.of(Call::draw)[0]->vertices[1].diffuse, 0xFF643303u);
}

TEST_F(PipelineTest, ColourPolygonLightIsScaledByItsBrightestChannel) {
    const float lc[3] = {1.0f, 0.5f, 0.0f};
    qvid::set_light_colour(lc);  // 255, 127.5, 0: red is brightest
    put_polygon(3, 0.5f);
    for (int i = 0; i < 3; ++i) qvid::attribute_array_cell()[i].light = 0.8f;
    const float colour[3] = {200, 100, 50};
    // Flag 4 switches the coloured light on. Where shade_colour cuts each channel at 255 by
    // itself, this operation scales the three together, so red stays twice green after the
    // reduction.
    qvid::draw_colour_polygon(nullptr, 0, colour, 4, 255, 3, 0, 0);
    // S = (200 + 204, 100 + 102, 50 + 0); red 404 > 255 scales all by 255/404.
    const float s = 255.0f / 404.0f;
    // Computed with the same float steps and truncation rather than written as constants, because
    // 404 * (255 / 404) may land just below 255. Green comes to about 127.5 and gives 127; blue
    // comes to about 31.6 and gives 31.
    const std::uint32_t r = static_cast<std::uint32_t>(404.0f * s);
    const std::uint32_t g = static_cast<std::uint32_t>(202.0f * s);
    const std::uint32_t b = static_cast<std::uint32_t>(50.0f * s);
    EXPECT_EQ(out.of(Call::draw)[0]->vertices[0].diffuse, 0xFF000000u | r << 16 | g << 8 | b);
}

// The overwrite argument wins over alpha and blend kind. Without it, an alpha below full or a
// texture of blend kind 4 sends the polygon to the transparent pool, and the rest is drawn at
// once. In the overwrite pool, kind 0 covers the polygons that would otherwise have been blended,
// while the higher kinds tell the opaque operations apart, with prelit, gouraud and lit sharing 6.
TEST_F(PipelineTest, RoutingByAlphaBlendKindAndOverwrite) {
    static qvid::TextureRecord plain{5, 1, 1, 1};
    static qvid::TextureRecord keyed{6, 4, 1, 1};
    const float colour[3] = {10, 10, 10};
    enum Where { direct, transparent, overwrite };
    struct Case {
        const char* name;
        std::function<void()> run;
        Where where;
        int kind;  // overwrite kind, or the pooled texture id (-1 none)
    };
    const Case cases[] = {
        {"flat opaque", [&] { qvid::draw_flat_polygon(nullptr, 1, 255, 3, 0, 0); }, direct, 0},
        {"flat translucent", [&] { qvid::draw_flat_polygon(nullptr, 1, 254, 3, 0, 0); }, transparent, -1},
        {"flat translucent overwrite", [&] { qvid::draw_flat_polygon(nullptr, 1, 1, 3, 0, 1); }, overwrite, 0},
        {"flat opaque overwrite", [&] { qvid::draw_flat_polygon(nullptr, 1, 255, 3, 0, 1); }, overwrite, 1},
        {"colour opaque overwrite", [&] { qvid::draw_colour_polygon(nullptr, 0, colour, 0, 255, 3, 0, 1); },
         overwrite, 3},
        {"colour translucent", [&] { qvid::draw_colour_polygon(nullptr, 0, colour, 0, 200, 3, 0, 0); },
         transparent, -1},
        {"unlit overwrite", [&] { qvid::draw_textured_unlit(nullptr, 3, &plain, 0, 1.0f, 1); }, overwrite, 4},
        {"textured flat overwrite", [&] { qvid::draw_textured_flat(nullptr, 0, 3, &plain, 0, 1.0f, 1); },
         overwrite, 5},
        {"prelit overwrite", [&] { qvid::draw_textured_prelit(nullptr, 3, &plain, 1.0f, 1); }, overwrite, 6},
        {"gouraud overwrite", [&] { qvid::draw_textured_gouraud(nullptr, 0, 3, &plain, 1.0f, 1); }, overwrite, 6},
        {"lit overwrite", [&] { qvid::draw_textured_lit(nullptr, nullptr, 0, 3, &plain, 0, 1.0f, 1); }, overwrite,
         6},
        {"blend kind 4 at alpha 1", [&] { qvid::draw_textured_gouraud(nullptr, 0, 3, &keyed, 1.0f, 0); },
         transparent, 6},
        {"blend kind 4 overwrite", [&] { qvid::draw_textured_unlit(nullptr, 3, &keyed, 0, 1.0f, 1); }, overwrite,
         0},
        {"textured translucent", [&] { qvid::draw_textured_prelit(nullptr, 3, &plain, 0.99f, 0); }, transparent, 5},
    };
    for (const Case& c : cases) {
        qvid::reset_pipeline();
        out.calls.clear();
        put_polygon(3, 0.5f);
        c.run();
        const std::size_t drawn = out.of(Call::draw).size();
        const auto& t = qvid::transparent_pool();
        const auto& o = qvid::overwrite_pool();
        switch (c.where) {
            case direct:
                EXPECT_EQ(drawn, 1u) << c.name;
                EXPECT_EQ(t.polygons + static_cast<std::uint32_t>(o.count), 0u) << c.name;
                break;
            case transparent:
                EXPECT_EQ(drawn, 0u) << c.name;
                // ASSERT rather than EXPECT, so that records[0] is read only when the pool really
                // holds one polygon.
                ASSERT_EQ(t.polygons, 1u) << c.name;
                EXPECT_EQ(t.records[0].count, 3u) << c.name;
                EXPECT_EQ(t.records[0].primitive, 6u) << c.name;
                EXPECT_EQ(t.records[0].texture != nullptr ? t.records[0].texture->texture : -1, c.kind) << c.name;
                break;
            case overwrite:
                EXPECT_EQ(drawn, 0u) << c.name;
                ASSERT_EQ(o.count, 1) << c.name;
                EXPECT_EQ(o.records[0].kind, c.kind) << c.name;
                EXPECT_EQ(o.records[0].count, 3) << c.name;
                break;
        }
    }
}

TEST_F(PipelineTest, PointsAreDrawnAtOnceOrPooledWithoutTexture) {
    const float p[3] = {4, 5, 0.25f};
    // A different current type is set first, to show that points go out as primitive 1 and do not
    // follow primitive_type().
    qvid::primitive_type() = 5;
    qvid::draw_point(nullptr, p, 0x07E0, 255);
    ASSERT_EQ(out.of(Call::draw).size(), 1u);
    EXPECT_EQ(out.of(Call::draw)[0]->primitive, 1);
    EXPECT_EQ(out.of(Call::draw)[0]->vertices.size(), 1u);
    EXPECT_EQ(out.of(Call::draw)[0]->vertices[0].rhw, 0.25f);
    qvid::draw_point(nullptr, p, 0x07E0, 100);
    const auto& t = qvid::transparent_pool();
    ASSERT_EQ(t.polygons, 1u);
    EXPECT_EQ(t.records[0].primitive, 1u);
    EXPECT_EQ(t.records[0].count, 1u);
    EXPECT_EQ(t.records[0].texture, nullptr);
    // Alpha 100 is 0x64, and the full six-bit green widens to 0xFC.
    EXPECT_EQ(t.records[0].first->diffuse, 0x6400FC00u);
}

TEST_F(PipelineTest, TheTransparentPoolHoldsSixThousandPolygons) {
    const float p[3] = {0, 0, 0.5f};
    // A point takes one vertex, so 6000 of them reach the polygon limit while using a quarter of
    // the 24000 vertices. That way the polygon check is the one that fires.
    for (int i = 0; i < qvid::kMaxTransparentPolys; ++i) qvid::draw_point(nullptr, p, 0, 10);
    EXPECT_TRUE(reports().empty());
    qvid::draw_point(nullptr, p, 0, 10);
    // The extra point is dropped and the count stays put. The message counts the refused polygon
    // too: 6000 + 1.
    EXPECT_EQ(qvid::transparent_pool().polygons, 6000u);
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_EQ(reports()[0].kind, 1024u);
    EXPECT_EQ(reports()[0].source, "qVideo\\qvid_ddd3d");
    EXPECT_EQ(reports()[0].line, 1425);
    EXPECT_EQ(reports()[0].message, "Not enough MAX_TRANSPARENT_POLYS: need 6001");
}

TEST_F(PipelineTest, TheTransparentPoolHoldsExactlyTwentyFourThousandVertices) {
    // 375 polygons of 64 vertices make exactly 24000, far below the 6000 polygon limit. The pool
    // must accept the last of them without a report, so the limit itself is still allowed.
    for (int i = 0; i < 375; ++i) {
        put_polygon(64, 0.5f);
        qvid::draw_flat_polygon(nullptr, 0, 10, 64, 0, 0);
    }
    EXPECT_EQ(qvid::transparent_pool().vertices, 24000u);
    EXPECT_TRUE(reports().empty());
    put_polygon(3, 0.5f);
    // Three more vertices would make 24003. The polygon is refused whole, so the polygon count
    // stays at 375 and no part of it is stored.
    qvid::draw_flat_polygon(nullptr, 0, 10, 3, 0, 0);
    EXPECT_EQ(qvid::transparent_pool().polygons, 375u);
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_EQ(reports()[0].line, 1433);
    EXPECT_EQ(reports()[0].message, "Not enough MAX_TRANSPARENT_VERTICES: need 24003");
}

TEST_F(PipelineTest, TheOverwritePoolHolds384AndNamesTheSubmittingLine) {
    static qvid::TextureRecord tex{5, 1, 1, 1};
    const float colour[3] = {1, 1, 1};
    struct Case {
        const char* name;
        std::function<void()> run;
        std::int32_t line;
        const char* message;
    };
    // The number quoted is the current count, 384, without the refused polygon, unlike the
    // transparent pool's message. The flat opaque path words it as needs, so its text is spelled
    // out in its own row.
    const char* need = "Not enough QVID_MAX_OVERWRITE_POLYS: need 384";
    const Case cases[] = {
        {"flat translucent", [&] { qvid::draw_flat_polygon(nullptr, 0, 9, 3, 0, 1); }, 1529, need},
        {"flat opaque", [&] { qvid::draw_flat_polygon(nullptr, 0, 255, 3, 0, 1); }, 1488,
         "Not enough QVID_MAX_OVERWRITE_POLYS: needs 384"},
        {"colour", [&] { qvid::draw_colour_polygon(nullptr, 0, colour, 0, 255, 3, 0, 1); }, 1888, need},
        {"unlit opaque", [&] { qvid::draw_textured_unlit(nullptr, 3, &tex, 0, 1.0f, 1); }, 1975, need},
        {"unlit translucent", [&] { qvid::draw_textured_unlit(nullptr, 3, &tex, 0, 0.5f, 1); }, 2023, need},
        {"prelit translucent", [&] { qvid::draw_textured_prelit(nullptr, 3, &tex, 0.5f, 1); }, 2188, need},
        {"prelit opaque", [&] { qvid::draw_textured_prelit(nullptr, 3, &tex, 1.0f, 1); }, 2134, need},
        {"flat translucent", [&] { qvid::draw_textured_flat(nullptr, 0, 3, &tex, 0, 0.5f, 1); }, 2387, need},
        {"flat opaque", [&] { qvid::draw_textured_flat(nullptr, 0, 3, &tex, 0, 1.0f, 1); }, 2341, need},
        {"gouraud translucent", [&] { qvid::draw_textured_gouraud(nullptr, 0, 3, &tex, 0.5f, 1); }, 2595, need},
        {"gouraud opaque", [&] { qvid::draw_textured_gouraud(nullptr, 0, 3, &tex, 1.0f, 1); }, 2546, need},
        {"lit translucent", [&] { qvid::draw_textured_lit(nullptr, nullptr, 0, 3, &tex, 0, 0.5f, 1); }, 3297,
         need},
        {"lit opaque", [&] { qvid::draw_textured_lit(nullptr, nullptr, 0, 3, &tex, 0, 1.0f, 1); }, 3251, need},
    };
    put_polygon(3, 0.5f);
    // The pool is filled once and not reset between the cases: a refused polygon leaves the count
    // at 384, so each case overflows again. The line value in the report then tells which
    // operation, and which of its opaque or translucent paths, was refused.
    for (int i = 0; i < qvid::kMaxOverwritePolys; ++i) qvid::draw_flat_polygon(nullptr, 0, 255, 3, 0, 1);
    EXPECT_TRUE(reports().empty());
    for (const Case& c : cases) {
        reports().clear();
        put_polygon(3, 0.5f);
        c.run();
        EXPECT_EQ(qvid::overwrite_pool().count, 384) << c.name;
        ASSERT_EQ(reports().size(), 1u) << c.name;
        EXPECT_EQ(reports()[0].kind, 1024u);
        EXPECT_EQ(reports()[0].line, c.line) << c.name;
        EXPECT_EQ(reports()[0].message, c.message) << c.name;
    }
}

TEST_F(PipelineTest, OverwriteFlushSetsTheStateByKind) {
    // The address value 3 differs from the 1 used by the other textures, so finding it in the
    // drawn state shows that it came from this record.
    static qvid::TextureRecord tex{5, 1, 3, 1};
    static qvid::TextureRecord keyed{6, 4, 1, 1};
    put_polygon(3, 0.5f);
    qvid::draw_textured_unlit(nullptr, 3, &keyed, 0, 1.0f, 1);  // kind 0, textured
    put_polygon(3, 0.5f);
    qvid::draw_textured_unlit(nullptr, 3, &tex, 0, 1.0f, 1);  // kind 4
    put_polygon(3, 0.5f);
    qvid::draw_textured_gouraud(nullptr, 0, 3, &tex, 1.0f, 1);  // kind 6
    // Appends a record by hand, with a kind outside the 0 to 6 that the draw operations submit in
    // these tests. It must produce no draw, yet the flush still has to empty the pool.
    qvid::overwrite_pool().records[qvid::overwrite_pool().count++].kind = 7;  // skipped
    qvid::primitive_type() = 5;
    qvid::flush_overwrite();
    const auto d = out.of(Call::draw);
    ASSERT_EQ(d.size(), 3u);
    for (const auto* x : d) {
        EXPECT_EQ(x->state.depth_always, 1);
        EXPECT_EQ(x->primitive, 5);  // the type current at the flush
    }
    // Polygons come out in the order they were submitted. Kind 0 has blending on, kind 4 has it
    // off with mode and alpha_modulate at 1, and kind 6 has both of those at 0.
    EXPECT_EQ(d[0]->state.texture, 6);
    EXPECT_EQ(d[0]->state.blend, 1);
    EXPECT_EQ(d[0]->state.alpha_modulate, 1);
    EXPECT_EQ(d[1]->state.texture, 5);
    EXPECT_EQ(d[1]->state.blend, 0);
    EXPECT_EQ(d[1]->state.mode, 1);
    EXPECT_EQ(d[1]->state.address_u, 3);
    EXPECT_EQ(d[1]->state.alpha_modulate, 1);
    EXPECT_EQ(d[2]->state.mode, 0);
    EXPECT_EQ(d[2]->state.alpha_modulate, 0);
    EXPECT_EQ(qvid::overwrite_pool().count, 0);
    // The flush has to put depth_always back, or polygons drawn after it would carry the overwrite
    // state.
    EXPECT_EQ(qvid::render_state().depth_always, 0);
}

// Fills the transparent pool with one point per key (z values), in order.
void pool_points(const std::vector<float>& zs) {
    for (std::size_t i = 0; i < zs.size(); ++i) {
        // x holds the point's index, so a drawn vertex can be traced back to its key. z is the
        // sort key, and the alpha of 10 below is what sends the point to the pool.
        const float p[3] = {static_cast<float>(i), 0, zs[i]};
        qvid::draw_point(nullptr, p, 0, 10);
    }
}

std::vector<std::uint32_t> sorted_order(std::size_t n) {
    std::vector<std::uint32_t> order(n);
    // The sort starts from newest first: for five points 4, 3, 2, 1, 0. Where equal keys end up
    // depends on this starting order, so the expected lists hold for it alone.
    for (std::size_t i = 0; i < n; ++i) order[i] = static_cast<std::uint32_t>(n - 1 - i);
    qvid::sort_transparent(order.data(), static_cast<std::uint32_t>(n));
    return order;
}

TEST_F(PipelineTest, TransparentSortLeavesEqualKeysAsTheProcedureDoes) {
    struct Case {
        const char* name;
        std::vector<float> zs;
        std::vector<std::uint32_t> want;
    };
    // Ten is the smallest size that goes through a partition. From 9, 8, ... 1, 0 the swaps at
    // equal keys reverse positions 1 to 8, leaving 9 in front and 0 at the back; with eleven,
    // positions 1 to 9 are reversed around the middle one.
    const std::vector<float> ten(10, 0.5f);
    const std::vector<float> eleven(11, 0.5f);
    // In the first row, -1 is 0xBF800000 and -2 is 0xC0000000, so as signed integers -1 is the
    // smaller. Points 4 and 0 come first, then 1, then the 0.5 pair as 3 and 2.
    const Case cases[] = {
        // Nine or fewer: the insertion pass alone, so equal keys stay newest
        // first; the keys are the depth bits as signed integers, so -2 sorts
        // after -1.
        {"five, with negative depths", {-1.0f, -2.0f, 0.5f, 0.5f, -1.0f}, {4, 0, 1, 3, 2}},
        {"one", {0.5f}, {0}},
        // Ten equal keys: one partition swaps the inner pairs.
        {"ten equal", ten, {9, 1, 2, 3, 4, 5, 6, 7, 8, 0}},
        {"eleven equal", eleven, {10, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0}},
    };
    for (const Case& c : cases) {
        // pool_points appends, while the sort indexes records from 0, so the previous case must be
        // gone.
        qvid::reset_pipeline();
        pool_points(c.zs);
        EXPECT_EQ(sorted_order(c.zs.size()), c.want) << c.name;
    }
}

TEST_F(PipelineTest, TransparentSortOrdersManyKeysFarthestFirst) {
    std::vector<float> zs;
    std::uint32_t seed = 12345;
    for (int i = 0; i < 700; ++i) {
        seed = seed * 1103515245u + 12345u;
        // There are at most 50 different keys for 700 points, so ties are common. Dividing by 64
        // is exact in float, and no key is negative, so comparing floats below agrees with
        // comparing their bits.
        zs.push_back(static_cast<float>((seed >> 16) % 50) / 64.0f);
    }
    pool_points(zs);
    const auto order = sorted_order(zs.size());
    std::vector<bool> seen(zs.size(), false);
    for (std::size_t i = 0; i < order.size(); ++i) {
        // The bound is asserted first because order[i] indexes both seen and zs. With 700 entries
        // in range and none repeated, every point appears exactly once.
        ASSERT_LT(order[i], zs.size());
        EXPECT_FALSE(seen[order[i]]);
        seen[order[i]] = true;
        if (i > 0) {
            // z also serves as rhw, the reciprocal of w, so a smaller key lies farther away and
            // ascending order blends from back to front.
            EXPECT_LE(zs[order[i - 1]], zs[order[i]]);
        }
    }
    // And the flush draws them in that order, then empties the pool.
    qvid::flush_transparent();
    const auto d = out.of(Call::draw);
    ASSERT_EQ(d.size(), zs.size());
    // This compares indices and not just keys, so the flush must also leave ties in the order that
    // sorted_order got from its newest-first start.
    for (std::size_t i = 0; i < d.size(); ++i) EXPECT_EQ(d[i]->vertices[0].x, static_cast<float>(order[i]));
    EXPECT_EQ(qvid::transparent_pool().polygons, 0u);
    EXPECT_EQ(qvid::transparent_pool().vertices, 0u);
}

TEST_F(PipelineTest, AnEmptyTransparentFlushLeavesTheStateAlone) {
    // These values act as markers: the flush has to notice the empty pool before it sets up any
    // state of its own.
    qvid::render_state().depth_write = 0;
    qvid::render_state().mode = 1;
    qvid::flush_transparent();
    EXPECT_EQ(qvid::render_state().depth_write, 0);
    EXPECT_EQ(qvid::render_state().mode, 1);
    EXPECT_TRUE(out.calls.empty());
}

TEST_F(PipelineTest, ScreenQuadCornersColourDepthAndReset) {
    qvid::Surface16& s = qvid::surface16();
    const qvid::Surface16 saved = s;
    s.width = 640;
    s.height = 480;
    qvid::set_screen_quad(0xF800, nullptr, 0.5);
    qvid::set_screen_quad_depth(0.99f);
    qvid::reset_screen_quad();
    qvid::draw_screen_quad();
    EXPECT_TRUE(out.calls.empty());  // the reset cleared the pending flag
    // The depth is not given again after the reset, yet the quad is expected at 0.99.
    qvid::set_screen_quad(0xF800, nullptr, 0.5);
    qvid::draw_screen_quad();
    // The first draw uses up the pending quad, so this second call must add nothing; one draw is
    // expected in total.
    qvid::draw_screen_quad();
    // Put back before ASSERT_EQ, which leaves the test on failure. The fixture does not restore
    // the surface size, so a later test would otherwise see 640 by 480.
    s = saved;
    const auto d = out.of(Call::draw);
    ASSERT_EQ(d.size(), 1u);
    const float xs[4] = {0, 640, 640, 0};
    const float ys[4] = {0, 0, 480, 480};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(d[0]->vertices[i].x, xs[i]);
        EXPECT_EQ(d[0]->vertices[i].y, ys[i]);
        EXPECT_EQ(d[0]->vertices[i].z, 0.99f);
        EXPECT_EQ(d[0]->vertices[i].rhw, 0.99f);
        // Alpha 0.5 is 127.5, truncated to 0x7F, and full five-bit red widens to 0xF8.
        EXPECT_EQ(d[0]->vertices[i].diffuse, 0x7FF80000u);
        EXPECT_EQ(d[0]->vertices[i].specular, 0xFF000000u);
    }
}

TEST_F(PipelineTest, DepthPolygonIsReversedUnderItsOwnState) {
    std::vector<float> pts;
    for (int i = 0; i < 65; ++i) {
        pts.push_back(static_cast<float>(i));
        pts.push_back(1.0f);
        pts.push_back(0.5f + static_cast<float>(i) / 1000.0f);
    }
    // Two points make no polygon and 65 are too many; both calls must return without drawing.
    qvid::draw_depth_polygon(pts.data(), 2);
    qvid::draw_depth_polygon(pts.data(), 65);
    EXPECT_TRUE(out.calls.empty());
    // The marker 8 must still be there after the call, which shows that the depth polygon's own
    // state does not stay behind for later draws.
    qvid::render_state().texture = 8;
    qvid::draw_depth_polygon(pts.data(), 3);
    const auto d = out.of(Call::draw);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0]->vertices[0].x, 2.0f);
    EXPECT_EQ(d[0]->vertices[2].x, 0.0f);
    // pts has three floats per point, so pts[8] is the z of point 2: the last point given and,
    // after the reversal, the first one drawn.
    EXPECT_EQ(d[0]->vertices[0].rhw, pts[8]);
    EXPECT_EQ(d[0]->vertices[0].diffuse, 0u);
    EXPECT_EQ(d[0]->vertices[0].specular, 0xFF000000u);
    const unsigned char want[17] = {0xFF, 0xFF, 0xFF, 0xFF, 1, 1, 1, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0};
    // Comparing raw bytes pins the layout of the state as well as its values, so moving or
    // resizing a member in these 17 bytes breaks the check.
    EXPECT_EQ(std::memcmp(&d[0]->state, want, 17), 0);
    EXPECT_EQ(qvid::render_state().texture, 8);
}

TEST_F(PipelineTest, PolygonsBeyondTheBuffersAreDropped) {
    put_polygon(qvid::kPolygonRoom, 0.5f);
    // The arrays are filled to exactly kPolygonRoom vertices, so one more would read past what was
    // written. A direct and an overwrite submission are both tried, then a count of zero, and none
    // may reach the output or a pool.
    qvid::draw_flat_polygon(nullptr, 0, 255, qvid::kPolygonRoom + 1, 0, 0);
    qvid::draw_textured_gouraud(nullptr, 0, qvid::kPolygonRoom + 1, nullptr, 0.5f, 1);
    qvid::draw_flat_polygon(nullptr, 0, 255, 0, 0, 0);
    EXPECT_TRUE(out.calls.empty());
    EXPECT_EQ(qvid::transparent_pool().polygons, 0u);
    EXPECT_EQ(qvid::overwrite_pool().count, 0);
    // The most a clipped polygon can have still passes.
    qvid::draw_flat_polygon(nullptr, 0, 255, qvid::kPolygonRoom, 0, 0);
    ASSERT_EQ(out.of(Call::draw).size(), 1u);
    EXPECT_EQ(out.of(Call::draw)[0]->vertices.size(), static_cast<std::size_t>(qvid::kPolygonRoom));
}

TEST_F(PipelineTest, DrawOpsTableHoldsTheTwelveOperations) {
    const qvid::DrawOps& o = qvid::draw_ops();
    // Comparing the addresses catches an operation stored in the wrong slot, which a test for null
    // would miss.
    EXPECT_EQ(o.draw_flat_polygon, &qvid::draw_flat_polygon);
    EXPECT_EQ(o.draw_colour_polygon, &qvid::draw_colour_polygon);
    EXPECT_EQ(o.draw_layered_lit, &qvid::draw_layered_lit);
    EXPECT_EQ(o.draw_point, &qvid::draw_point);
    EXPECT_EQ(qvid::fog_state().output, &qvid::send_fog_colour);
    EXPECT_EQ(qvid::caps_supported(3), 1);
}

}  // namespace
}  // namespace qvid_test
