/*
 * Checks the mark records that make_crater and make_quicksand hand to the client. The begin
 * entries of the table run the client's own code, so its defaults show up in the record, while the
 * build entries only store a copy in built(). The lambdas capture nothing, so built() and g_flags
 * live outside the fixture; SetUp empties the list, and each test sets the flags before it calls.
 */
#include <gtest/gtest.h>

#include <vector>

#include "draxel/qdeclient/declient.h"
#include "draxel/qutil/game_rand.h"
#include "korv3/weapon/craters.h"

namespace {

std::vector<qdec::MarkRecord>& built() {
    static std::vector<qdec::MarkRecord> b;
    return b;
}

std::uint32_t g_flags = 0;

class CraterCallTest : public ::testing::Test {
protected:
    void SetUp() override {
        built().clear();
        auto& p = korv3::projectile_callbacks();
        p = korv3::ProjectileCallbacks{};
        p.node_flags = [](void*) { return g_flags; };
        p.crater_begin = [](void* r) { qdec::crater_begin(static_cast<qdec::MarkRecord*>(r)); };
        p.crater_build = [](void* r) {
            built().push_back(*static_cast<qdec::MarkRecord*>(r));
            return 0;
        };
        p.quicksand_begin = [](void* r) { qdec::quicksand_begin(static_cast<qdec::MarkRecord*>(r)); };
        p.quicksand_build = [](void* r, void*) {
            built().push_back(*static_cast<qdec::MarkRecord*>(r));
            return 0;
        };
        hit_.point[0] = 5;
        hit_.point[2] = -7;
        hit_.material = reinterpret_cast<qmod::Material*>(&surface_);
        shot_.owner = &owner_;
    }
    void TearDown() override { korv3::projectile_callbacks() = korv3::ProjectileCallbacks{}; }
    korv3::WeaponDefinition def_;
    korv3::HitRecord hit_;
    korv3::Shot shot_;
    int surface_ = 0;
    int owner_ = 0;
};

TEST_F(CraterCallTest, OnlyNodesThatMayBeModifiedTakeACrater) {
    // Every bit but 0x00010000 is set, so a refusal here shows that none of the other flags lets a
    // node be modified.
    g_flags = 0xFFFEFFFF;
    EXPECT_FALSE(korv3::make_crater(&def_, &hit_, 0, &shot_));
    korv3::make_quicksand(&def_, &hit_, 0, &shot_);
    EXPECT_TRUE(built().empty());
    g_flags = korv3::kNodeCanModify;
    korv3::make_quicksand(&def_, &hit_, 1, &shot_);  // only kind 0 makes quicksand
    EXPECT_TRUE(built().empty());
    EXPECT_TRUE(korv3::make_crater(&def_, &hit_, 0, &shot_));
    ASSERT_EQ(built().size(), 1u);
    const qdec::MarkRecord& r = built()[0];
    EXPECT_EQ(r.material, &surface_);
    EXPECT_EQ(r.owner, &owner_);
    EXPECT_EQ(r.centre[0], 5);
    EXPECT_EQ(r.centre[2], -7);
    // No spans: the client's defaults.
    EXPECT_EQ(r.points, 7);
    EXPECT_EQ(r.radius, 20);
    EXPECT_EQ(r.depth, 4);
}

TEST_F(CraterCallTest, SpansTakeFreshDrawsInTheOrderPointsRadiusDepth) {
    g_flags = korv3::kNodeCanModify;
    struct Case {
        std::int32_t point_span;
        float radius_span;
        float depth_span;
    };
    for (const Case& c : {Case{4, 10, 2}, Case{0, 10, 2}, Case{4, 0, 2}, Case{0, 0, 0}}) {
        def_.crater.base.points = 5;
        def_.crater.base.radius = 8;
        def_.crater.base.depth = 1;
        def_.crater.span.points = c.point_span;
        def_.crater.span.radius = c.radius_span;
        def_.crater.span.depth = c.depth_span;
        // The seed is set twice: the first run tells the test which three numbers will come, the
        // second rewinds the sequence for make_quicksand.
        korv3::game_srand(99);
        std::vector<float> draws;
        for (int i = 0; i < 3; ++i) draws.push_back(static_cast<float>(korv3::game_rand()) / 32767.0f);
        korv3::game_srand(99);
        built().clear();
        korv3::make_quicksand(&def_, &hit_, 0, &shot_);
        ASSERT_EQ(built().size(), 1u);
        const qdec::MarkRecord& r = built()[0];
        // A span of 0 takes no draw and gives the default, not the base, so later fields move up:
        // with spans 0, 10, 2 the radius uses draws[0] and the depth draws[1]. The three values
        // below must be worked out in this order because each may advance next.
        std::size_t next = 0;
        // The product is cut to a whole number before the base is added: a draw of 0.9 gives 5 + 3
        // = 8.
        const std::int32_t points = c.point_span != 0 ? 5 + static_cast<std::int32_t>(4 * draws[next++]) : 7;
        const float radius = c.radius_span > 0 ? 8 + 10 * draws[next++] : 20;
        const float depth = c.depth_span > 0 ? 1 + 2 * draws[next++] : 4;
        EXPECT_EQ(r.points, points) << c.point_span;
        EXPECT_FLOAT_EQ(r.radius, radius);
        EXPECT_FLOAT_EQ(r.depth, depth);
        EXPECT_EQ(r.flags, qdec::kQuicksandFlags);
    }
}

}  // namespace
