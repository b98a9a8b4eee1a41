// The field-base hooks' own reach into a base's AI: the brain of its AI
// vehicle controls and that brain's parameter record, the net node a call
// names, a node's links, and the brain's route plan and route.

#include <cstdint>
#include <memory>

#include <gtest/gtest.h>

#include "korv3/ai/ai_params.h"
#include "korv3/ai/ai_vehicle_controls.h"
#include "korv3/ai/behaviour.h"
#include "korv3/ai/brain.h"
#include "korv3/ai/net_object.h"
#include "korv3/fieldbase/field_base.h"

namespace {

using korv3::BasicVehicle;
using korv3::FieldBaseHooks;

constexpr std::uint32_t kNodeKind = 0x5CC6F0;

// A base driven by AI vehicle controls has their brain and its parameter
// record; a base with other controls, or none, has neither.
TEST(FieldBaseBrain, ABasesBrainIsThatOfItsAiVehicleControls) {
    FieldBaseHooks hooks;
    int item = 0;
    korv3::ai::AiParams params;
    korv3::ai::AiVehicleControls ai(&item, nullptr, params);
    ASSERT_NE(ai.brain, nullptr);
    korv3::VehicleControls plain;
    struct Case {
        const char* what;
        korv3::VehicleControls* controls;
        bool has_brain;
    };
    for (const Case& c : {Case{"AI vehicle controls", &ai, true}, Case{"other controls", &plain, false},
                          Case{"no controls", nullptr, false}}) {
        SCOPED_TRACE(c.what);
        BasicVehicle base;
        base.controls = c.controls;
        EXPECT_EQ(hooks.brain_of(&base), c.has_brain ? ai.brain.get() : nullptr);
        EXPECT_EQ(hooks.ai_params_of(&base), c.has_brain ? &ai.brain->params.block() : nullptr);
        base.controls = nullptr;
    }
    EXPECT_EQ(hooks.brain_of(nullptr), nullptr);
    EXPECT_EQ(hooks.ai_params_of(nullptr), nullptr);
    // No brain: no net, no node, no route.
    EXPECT_EQ(hooks.brain_net(nullptr), nullptr);
    EXPECT_EQ(hooks.brain_node(nullptr), nullptr);
    EXPECT_FALSE(hooks.brain_go(nullptr, nullptr, nullptr));
    hooks.brain_clear(nullptr);
}

// The call names a point: the base's net node of that name, compared without
// case; a node's links by index, none outside them.
TEST(FieldBaseBrain, TheCallsNodeAndItsLinks) {
    FieldBaseHooks hooks;
    korv3::ai::CompiledNet net(2, 3);
    const float at[3] = {0, 0, 0};
    const std::int32_t to_place[1] = {1};
    auto* point = new korv3::ai::NodeStep(kNodeKind, at, to_place, 1);
    point->name_text = "MFB_Alpha";
    point->has_name = 1;
    auto* place = new korv3::ai::NodeStep(kNodeKind, at, nullptr, 0);
    auto* other = new korv3::ai::NodeStep(kNodeKind, at, nullptr, 0);
    other->name_text = "mfb_beta";
    other->has_name = 1;
    net.table = {point, place, other};
    point->resolve(net);
    struct Name {
        const char* name;
        void* node;
    };
    for (const Name& n : {Name{"mfb_alpha", point}, Name{"MFB_BETA", other}, Name{"mfb_gamma", nullptr}})
        EXPECT_EQ(hooks.net_node_named(static_cast<qnet::Object*>(&net), n.name), n.node) << n.name;
    EXPECT_EQ(hooks.net_node_named(nullptr, "mfb_alpha"), nullptr);
    EXPECT_EQ(hooks.net_node_named(static_cast<qnet::Object*>(&net), nullptr), nullptr);
    EXPECT_EQ(hooks.node_self(point), point);
    EXPECT_EQ(hooks.node_link_count(point), 1);
    EXPECT_EQ(hooks.node_link(point, 0), place);
    EXPECT_EQ(hooks.node_link(point, 1), nullptr);
    EXPECT_EQ(hooks.node_link(point, -1), nullptr);
    EXPECT_EQ(hooks.node_link_count(place), 0);
    EXPECT_EQ(hooks.node_link_count(nullptr), 0);
    EXPECT_EQ(hooks.node_link(nullptr, 0), nullptr);
}

}  // namespace
