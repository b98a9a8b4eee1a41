// The mech module's share of the game's wiring: what it installs and takes
// away, the wreck list's deletion through the engine's vehicle set, the
// player's command presses and the debris calls on real scene nodes.

#include "korv3/mech_wiring/mech_wiring.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "draxel/qclass/list.h"
#include "draxel/qclass/node.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/tree.h"
#include "draxel/qclass/update.h"
#include "draxel/qclass/world.h"
#include "draxel/qerror/qerr.h"
#include "draxel/qin/command_map.h"
#include "draxel/qin/input_state.h"
#include "draxel/qmodel/model.h"
#include "korv3/ai/ai_params.h"
#include "korv3/ai/brain.h"
#include "korv3/ai/sensors.h"
#include "korv3/ai/targets.h"
#include "korv3/calls/call_tables.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/engine/base/wiring.h"
#include "korv3/engine/entities/entity_registry.h"
#include "korv3/engine/entities/query_entries.h"
#include "korv3/engine/entities/vehicle_life.h"
#include "korv3/engine/entity_entries/weapon_entries.h"
#include "korv3/engine/netplay/net_entries.h"
#include "korv3/hud/shade.h"
#include "korv3/mech/ai_controls.h"
#include "korv3/mech/mech_build_hooks.h"
#include "korv3/mech/mech_command.h"
#include "korv3/mech/mech_controls.h"
#include "korv3/mech/mech_data.h"
#include "korv3/mech/mech_hits.h"
#include "korv3/mech/mech_parts.h"
#include "korv3/mech/mechlib.h"
#include "korv3/mech/vehicle_record.h"
#include "korv3/mechanim/mech_anim.h"
#include "korv3/pilot/game.h"
#include "korv3/pilot/pilot_file.h"
#include "korv3/weapon/shot.h"
#include "korv3/weapon/weapon_file.h"
#include "platform/clock.h"

namespace {

bool g_instant = false;
bool instant() {
    return g_instant;
}

class MechWiring : public ::testing::Test {
protected:
    void SetUp() override {
        qcls::scene_reset();
        g_instant = false;
        korv3::wire_mech(&link_);
    }
    void TearDown() override {
        korv3::wire_mech(nullptr);
        korv3::wreck_callbacks() = korv3::WreckCallbacks{};
        korv3::wreck_list_clear();
        korv3::mech_set_clear();
        korv3::mech_player_refs() = korv3::MechPlayerRefs{};
        korv3::weapons_state().world_root = nullptr;
        qerr::set_handler(nullptr);
        qcls::scene_reset();
    }
    korv3::EngineLink link_;
};

TEST_F(MechWiring, FillsTheHandlersStepsAndTakesThemAwayButTheWreckEntries) {
    const korv3::MechTargetSteps& s = korv3::mech_target_steps();
    EXPECT_EQ(s.set_target, &korv3::set_target);
    EXPECT_EQ(s.select_next, &korv3::select_next);
    EXPECT_EQ(s.select_previous, &korv3::select_previous);
    EXPECT_EQ(s.select_first, &korv3::select_first);
    EXPECT_EQ(s.set_range, &korv3::set_range);
    EXPECT_NE(s.entity_record, nullptr);
    // The handler's own entries stay empty, so its built-in steps run.
    EXPECT_EQ(korv3::mech_sim_callbacks().radar_query, nullptr);
    EXPECT_EQ(korv3::mech_sim_callbacks().entity_position, nullptr);
    EXPECT_NE(korv3::part_debris_calls().new_node, nullptr);
    EXPECT_NE(korv3::part_debris_calls().clear_hit_flags, nullptr);
    EXPECT_NE(korv3::part_debris_calls().rebind, nullptr);
    const korv3::WreckCallbacks& w = korv3::wreck_callbacks();
    EXPECT_EQ(w.multiplayer_fade, &korv3::wreck_multiplayer_fade);
    EXPECT_EQ(w.set_opacity, &korv3::wreck_set_opacity);
    EXPECT_EQ(w.kill_notice, &korv3::wreck_kill_notice);
    EXPECT_EQ(w.ai_forget, &korv3::wreck_ai_forget);
    EXPECT_EQ(w.vehicle_deleted, &korv3::wreck_vehicle_deleted);
    // The respawn is the network game's; the wiring leaves it alone.
    EXPECT_EQ(w.respawn, nullptr);
    korv3::wire_mech(nullptr);
    EXPECT_EQ(korv3::mech_target_steps().set_target, nullptr);
    EXPECT_EQ(korv3::part_debris_calls().new_node, nullptr);
    EXPECT_EQ(korv3::player_mech_steps().clear_sensor_event, nullptr);
    EXPECT_EQ(korv3::wreck_callbacks().vehicle_deleted, &korv3::wreck_vehicle_deleted);
}

// The mech part table's blend: a new blend of the two motions at weight 0, owned by the caller;
// null when either motion is missing; gone after the unwiring.
TEST_F(MechWiring, TheBlendEntryMakesABlendOfTwoMotions) {
    const auto blend_new = korv3::mech_part_callbacks().blend_new;
    ASSERT_EQ(blend_new, &korv3::blend_new);
    korv3::MechAnim walk;
    korv3::MechAnim limp;
    std::unique_ptr<korv3::MechAnim> made(static_cast<korv3::MechAnim*>(blend_new(&walk, &limp)));
    auto* blend = dynamic_cast<korv3::BlendAnim*>(made.get());
    ASSERT_NE(blend, nullptr);
    EXPECT_EQ(blend->first, &walk);
    EXPECT_EQ(blend->second, &limp);
    EXPECT_EQ(blend->weight, 0.0f);
    EXPECT_EQ(blend_new(&walk, nullptr), nullptr);
    EXPECT_EQ(blend_new(nullptr, &limp), nullptr);
    korv3::wire_mech(nullptr);
    EXPECT_EQ(korv3::mech_part_callbacks().blend_new, nullptr);
}

TEST_F(MechWiring, WithoutAnEngineThereIsNoFadeAndNoTally) {
    EXPECT_FALSE(korv3::wreck_multiplayer_fade());
    korv3::wreck_kill_notice(76, 5);  // nothing to add to; must not fault
    korv3::wreck_ai_forget(nullptr);
}

TEST_F(MechWiring, AnInstantActionWreckIsDeletedOnceItsTimeIsUpAndLeavesTheList) {
    korv3::wreck_callbacks().is_instant_action = &instant;
    g_instant = true;
    const std::int32_t live = korv3::vehicle_live_count();
    auto* known = new korv3::VehicleRecord;
    auto* stranger = new korv3::VehicleRecord;
    korv3::mech_set_add(known);
    known->alive = stranger->alive = 0;
    korv3::wreck_list_add(known);
    korv3::wreck_list_add(stranger);
    // The engine's link: handle 7 names the known vehicle, 8 something else.
    static korv3::VehicleRecord* s_known;
    static std::vector<void*> dropped;
    s_known = known;
    dropped.clear();
    static int engine_tag;
    korv3::EngineLink link;
    link.engine = reinterpret_cast<qgame::Unported*>(&engine_tag);
    link.object_for_handle = [](qgame::Unported*, std::uint32_t h) -> void* {
        return h == 7 ? static_cast<void*>(s_known) : h == 8 ? static_cast<void*>(&engine_tag) : nullptr;
    };
    link.drop_handle = [](qgame::Unported*, void* object) { dropped.push_back(object); };
    korv3::game_link() = link;
    korv3::ai::sensor_entities() = {8, 7, 8, 7};
    korv3::mech_player_refs().clock = 181.0f;
    korv3::wreck_list_update(1.0f / 30.0f);
    EXPECT_EQ(korv3::ai::sensor_entities(), (std::vector<std::uint32_t>{8, 8}));
    EXPECT_EQ(dropped, std::vector<void*>{known});
    korv3::ai::sensor_entities().clear();
    korv3::game_link() = korv3::EngineLink{};
    // The known vehicle was freed (under ASan a stale link would fault); the
    // stranger is left alone by the engine but its link is dropped.
    EXPECT_TRUE(korv3::wreck_list().empty());
    EXPECT_FALSE(korv3::is_mech(known));
    EXPECT_EQ(korv3::vehicle_live_count(), live - 1);
    delete stranger;
}

TEST_F(MechWiring, APressOfABoundCommandReachesThePlayersMech) {
    korv3::VehicleRecord v;
    korv3::VehicleRecord other;
    korv3::mech_player_refs().mech = &v;
    korv3::mech_player_refs().vehicle = &v;
    korv3::MechSimCallbacks& sim = korv3::mech_sim_callbacks();
    static std::vector<std::int32_t> forwarded;
    forwarded.clear();
    sim.mech_command = [](korv3::VehicleRecord*, std::int32_t code, const char*, std::int32_t) {
        forwarded.push_back(code);
        return 0;
    };
    EXPECT_EQ(korv3::player_command_handler(166, 166, 0, 0), 0);
    EXPECT_EQ(forwarded, std::vector<std::int32_t>{166});
    // The build hooks deliver only to the player's vehicle.
    korv3::mech_player_refs().mech = &other;
    korv3::player_command_handler(166, 166, 0, 0);
    EXPECT_EQ(forwarded.size(), 1u);
    sim.mech_command = nullptr;
    korv3::mech_player_refs().mech = nullptr;
    korv3::player_command_handler(166, 166, 0, 0);  // no mech: nothing reached
    EXPECT_EQ(forwarded.size(), 1u);
}

TEST_F(MechWiring, TheDebrisCallsWorkOnSceneNodes) {
    const korv3::PartDebrisCalls& c = korv3::part_debris_calls();
    qcls::Node* world = qcls::object3d_create();
    qcls::Node* body = qcls::object3d_create();
    qcls::Node* limb = qcls::object3d_create();
    qcls::Node* hand = qcls::object3d_create();
    qcls::node_add_child(body, limb);
    qcls::node_add_child(limb, hand);
    limb->owner_bits = hand->owner_bits = 3;
    limb->owner = hand->owner = body;
    korv3::weapons_state().world_root = world;
    EXPECT_EQ(c.first_parent(limb), body);
    EXPECT_EQ(c.first_parent(world), nullptr);
    c.remove_child(body, limb);
    EXPECT_EQ(body->child_count, 0);
    c.add_to_world(limb);
    EXPECT_EQ(c.first_parent(limb), world);
    // Debris is neither hit as a box nor found by proximity; its other flags stay.
    limb->flags |= qcls::kIntersectBbox | qcls::kProximity | qcls::kLandmark;
    c.clear_hit_flags(limb);
    EXPECT_EQ(limb->flags & (qcls::kIntersectBbox | qcls::kProximity), 0u);
    EXPECT_NE(limb->flags & qcls::kLandmark, 0u);
    const float place[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 4.0f, 5.0f, -6.0f};
    c.place(limb, place);
    float at[3];
    qcls::object3d_get_translate(limb, &at[0], &at[1], &at[2]);
    EXPECT_FLOAT_EQ(at[0], 4.0f);
    EXPECT_FLOAT_EQ(at[1], 5.0f);
    EXPECT_FLOAT_EQ(at[2], -6.0f);
    c.clear_owner(limb);
    EXPECT_EQ(limb->owner, nullptr);
    EXPECT_EQ(hand->owner, nullptr);
    EXPECT_EQ(hand->owner_bits, 0u);
    void* stub = c.new_node();
    ASSERT_NE(stub, nullptr);
    c.set_name(stub, "larm");
    EXPECT_STREQ(static_cast<qcls::Node*>(stub)->name, "larm");
    c.add_child(body, stub);
    EXPECT_EQ(c.first_parent(stub), body);
    c.set_opacity(limb, 0.25f);
    float alpha = 0.0f;
    qcls::object3d_get_alpha(limb, &alpha);
    EXPECT_FLOAT_EQ(alpha, 0.25f);
    // A copy of a stub model is a tree of its own.
    void* copy = c.make_tree(hand);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, hand);
    EXPECT_EQ(c.make_tree(nullptr), nullptr);
    static std::vector<std::string> reports;
    reports.clear();
    qerr::set_handler([](std::uint32_t kind, const char*, std::int32_t, const char* message) {
        reports.push_back(std::to_string(kind) + " " + message);
    });
    c.report("Failed to copy stub for anvil partId 2");
    EXPECT_EQ(reports, std::vector<std::string>{"1024 Failed to copy stub for anvil partId 2"});
}

class StillClock : public platform::Clock {
public:
    std::uint64_t ticks_ms() override { return 0; }
    void delay(std::uint32_t) override {}
    std::uint64_t ticks_ns() override { return 0; }
};

// With an engine: the tally goes to the instant action game's counter of the
// notice only in instant action, and the fade follows the network game's
// first flag byte.
TEST_F(MechWiring, TheTallyAndTheFadeFollowTheCurrentGame) {
    StillClock clock;
    korv3::Platform record;
    record.clock = &clock;
    korv3::PilotFile* const saved_pilot = korv3::current_pilot();
    const std::int32_t saved_mode = korv3::engine_mode();
    {
        korv3::GameEngine engine(record, "");
        korv3::wire_mech(&link_);
        korv3::PilotFile pilot("Tally");
        pilot.changed = false;
        korv3::current_pilot() = &pilot;
        korv3::ActionGame action(&pilot);
        pilot.current = &action;
        korv3::set_engine_mode(1);
        // The counters are the record's first three words.
        const auto counters = [&action] {
            return std::array<std::int32_t, 3>{action.settings[0], action.settings[1], action.settings[2]};
        };
        korv3::wreck_kill_notice(76, 5);
        EXPECT_EQ(counters(), (std::array<std::int32_t, 3>{0, 0, 0})) << "not instant action";
        korv3::set_engine_mode(2);
        const struct {
            std::int32_t notice;
            std::uint32_t id;
        } notices[] = {{76, 5}, {80, 7}, {84, 11}, {99, 2}};
        for (const auto& n : notices) korv3::wreck_kill_notice(n.notice, n.id);
        EXPECT_EQ(counters(), (std::array<std::int32_t, 3>{5, 7, 13}));
        korv3::MultiplayerGame net(&pilot);
        pilot.current = &net;
        korv3::set_engine_mode(3);
        net.byte_d = 1;
        EXPECT_TRUE(korv3::wreck_multiplayer_fade());
        net.byte_d = 0;
        EXPECT_FALSE(korv3::wreck_multiplayer_fade());
        pilot.current = nullptr;
        pilot.changed = false;  // never written
        korv3::current_pilot() = saved_pilot;
        korv3::wire_engine(nullptr);
    }
    korv3::set_engine_mode(saved_mode);
}

// The wired build hooks add a coloured polygon; the default only reports it.
TEST_F(MechWiring, TheWiredBuildHooksAddAColouredPolygon) {
    qmod::models_reset();
    qmod::Model* model = qmod::model_alloc();
    ASSERT_NE(model, nullptr);
    const float triangle[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    korv3::MechBuildHooks* wired = korv3::mech_build_hooks();
    EXPECT_TRUE(wired->add_coloured_polygon(model, 3, triangle));
    EXPECT_EQ(model->polygon_count, 1);
    EXPECT_FALSE(wired->add_coloured_polygon(model, 2, triangle));
    EXPECT_EQ(model->polygon_count, 1);
    korv3::wire_mech(nullptr);
    EXPECT_NE(korv3::mech_build_hooks(), wired);
    EXPECT_FALSE(korv3::mech_build_hooks()->add_coloured_polygon(model, 3, triangle));
    EXPECT_EQ(model->polygon_count, 1);
    qmod::models_reset();
}

// Through the wiring the radar range command reaches the AI's target code,
// which holds a vehicle other than the player's to its 1000-unit cap.
TEST_F(MechWiring, TheRadarRangeGoesThroughTheTargetCode) {
    korv3::VehicleRecord v;
    v.equipment_counts[6] = 1;  // a C3 unit: the range may double to 2000
    v.block.range_wanted = 1000.0f;
    v.block.range = 300.0f;
    v.block.range_sq = 300.0f * 300.0f;
    korv3::mech_command(&v, 105);
    EXPECT_FLOAT_EQ(v.block.range_wanted, 2000.0f);
    EXPECT_FLOAT_EQ(v.block.range, 1000.0f);
    EXPECT_FLOAT_EQ(v.block.range_sq, 1000.0f * 1000.0f);
}

// The stub under a mech's body takes the owner tags of the limb it replaces;
// a stub outside any mech is left untagged.
TEST_F(MechWiring, TheStubTakesTheLimbsOwnerTags) {
    const korv3::PartDebrisCalls& c = korv3::part_debris_calls();
    korv3::VehicleRecord v;
    qcls::Node* root = qcls::object3d_create();
    qcls::Node* body = qcls::object3d_create();
    qcls::node_add_child(root, body);
    root->owner_bits = 4096;
    root->owner = &v;
    v.arms[0] = korv3::make_arm(&v, korv3::PartDescription{nullptr, 2}, korv3::PartDescription{nullptr, 9});
    ASSERT_NE(v.arms[0], nullptr);
    qcls::Node* stub = qcls::object3d_create();
    qcls::Node* inner = qcls::object3d_create();
    qcls::node_add_child(stub, inner);
    c.add_child(body, stub);
    c.tag_tree(stub, 2);
    EXPECT_EQ(stub->owner, static_cast<korv3::MechPart*>(v.arms[0]));
    EXPECT_EQ(inner->owner, static_cast<korv3::MechPart*>(v.arms[0]));
    EXPECT_EQ(stub->owner_bits, 2u);
    qcls::Node* loose = qcls::object3d_create();
    c.tag_tree(loose, 2);
    EXPECT_EQ(loose->owner, nullptr);
    c.tag_tree(stub, 3);  // no right arm: the tags stay
    EXPECT_EQ(stub->owner_bits, 2u);
    // The record on the stack does not own its parts: the arm (and its hand) go here.
    korv3::part_release_delete(v.arms[0]);
    v.arms[0] = nullptr;
}

}  // namespace

// The build's registration of a mech: its handle joins the sensors' list and
// the mech the set of mechs; without a handle only the set learns of it.
TEST_F(MechWiring, TheWiredBuildRegistersTheMechsItBuilds) {
    static int engine_tag;
    korv3::EngineLink link;
    link.engine = reinterpret_cast<qgame::Unported*>(&engine_tag);
    link.handle_for = [](qgame::Unported*, void* object) -> std::uint32_t {
        return object != nullptr ? 0x100009 : 0;
    };
    korv3::game_link() = link;
    korv3::ai::sensor_entities() = {5};
    // The rebuild of the player's mech clears the sensors' event flag through the module.
    EXPECT_EQ(korv3::player_mech_steps().clear_sensor_event, &korv3::sensor_flag_clear);
    korv3::VehicleRecord mech;
    korv3::mech_build_hooks()->register_vehicle(&mech);
    korv3::mech_build_hooks()->register_vehicle(nullptr);
    EXPECT_TRUE(korv3::is_mech(&mech));
    EXPECT_EQ(korv3::ai::sensor_entities(), (std::vector<std::uint32_t>{5, 0x100009}));
    // Rebuilt in place, the mech keeps its handle, which is listed once.
    korv3::mech_build_hooks()->register_vehicle(&mech);
    EXPECT_EQ(korv3::ai::sensor_entities(), (std::vector<std::uint32_t>{5, 0x100009}));

    korv3::game_link() = korv3::EngineLink{};
    korv3::VehicleRecord unlinked;
    korv3::mech_build_hooks()->register_vehicle(&unlinked);
    EXPECT_TRUE(korv3::is_mech(&unlinked));
    EXPECT_EQ(korv3::ai::sensor_entities().size(), 2U);
    korv3::ai::sensor_entities().clear();
}

// The build's hit callback goes on a mech's root with the mech as its owner,
// which is how the weapons tell a mech's node; other nodes are left alone.
TEST_F(MechWiring, TheWiredBuildAttachesTheMechsHitCallbackToItsRoot) {
    korv3::install_asset_trace(nullptr);
    korv3::VehicleRecord mech;
    qcls::Node* root = qcls::object3d_create();
    qcls::Node* stranger = qcls::object3d_create();
    root->owner_bits = 0x1000;
    root->owner = &mech;
    stranger->owner_bits = 0x2;
    stranger->owner = &mech;
    korv3::mech_build_hooks()->set_hit_callback(root);
    korv3::mech_build_hooks()->set_hit_callback(stranger);
    korv3::mech_build_hooks()->set_hit_callback(nullptr);
    korv3::WeaponsHitCallback callback = nullptr;
    EXPECT_EQ(korv3::hit_block_owner(root, &callback), &mech);
    EXPECT_EQ(callback, &korv3::mech_hit_callback);
    EXPECT_EQ(korv3::hit_block_owner(stranger, nullptr), nullptr);
    korv3::clear_hit_callbacks(root);
    korv3::uninstall_asset_trace();
}

// An AI control source made while the game is wired gets a brain of the AI's
// own, with a copy of its parameters, and its step runs that brain: the brain
// of a game whose AI does not run stops the vehicle, which clears the
// targets that a source without a brain keeps.
TEST_F(MechWiring, AnAiSourceGetsTheAisBrainAndItsStepRunsIt) {
    korv3::ai::AiParams params;
    params.reset();
    params.attack_range = 123.0f;
    std::unique_ptr<korv3::AiControls> with(korv3::AiControls::create(nullptr, nullptr, &params));
    ASSERT_NE(with->brain, nullptr);
    EXPECT_EQ(with->owns_brain, 1);
    EXPECT_EQ(static_cast<korv3::ai::Brain*>(with->brain)->params.attack_range, 123.0f);
    with->throttle_target = 0.5f;
    EXPECT_EQ(with->step(1.0f / 30.0f), 1);
    EXPECT_EQ(with->throttle_target, 0.0f);

    korv3::wire_mech(nullptr);
    std::unique_ptr<korv3::AiControls> without(korv3::AiControls::create(nullptr, nullptr, &params));
    EXPECT_EQ(without->brain, nullptr);
    without->throttle_target = 0.5f;
    (void)without->step(1.0f / 30.0f);
    EXPECT_EQ(without->throttle_target, 0.5f);
    // The brain made while wired is still freed with its source.
    EXPECT_NE(korv3::ai_brain_calls().free, nullptr);
}

// The orders a brain hands on are its parameters' condition list: taken out of
// the brain whole, freed by the table's entry.
TEST_F(MechWiring, ABrainsOrdersAreItsConditionList) {
    korv3::ai::AiParams params;
    params.reset();
    params.conditions = std::make_unique<korv3::ai::ConditionList>(2);
    std::unique_ptr<korv3::AiControls> source(korv3::AiControls::create(nullptr, nullptr, &params));
    ASSERT_NE(source->brain, nullptr);
    auto* brain = static_cast<korv3::ai::Brain*>(source->brain);
    ASSERT_NE(brain->params.conditions, nullptr);
    void* orders = korv3::ai_brain_calls().take_orders(brain);
    ASSERT_NE(orders, nullptr);
    EXPECT_EQ(static_cast<korv3::ai::ConditionList*>(orders)->size(), 2u);
    EXPECT_EQ(brain->params.conditions, nullptr);
    // The pilot's step evaluates a list without valves and leaves it whole.
    korv3::ai::HitRecord hits;
    korv3::PilotControls view(*source, 0, hits);
    korv3::ai_brain_calls().pilot_update(orders, view, 1.0f / 30.0f);
    EXPECT_EQ(static_cast<korv3::ai::ConditionList*>(orders)->size(), 2u);
    korv3::ai_brain_calls().free_orders(orders);
}

namespace {

std::vector<std::uint32_t> g_reads;
std::uint32_t read_word(qgame::Unported*, std::uint32_t address) {
    g_reads.push_back(address);
    return address ^ 0xABCDu;
}

void probe_action(qcls::Node*) {}

}  // namespace

// The build clears a node's action whatever callback it passes.
TEST_F(MechWiring, TheWiredBuildClearsANodesActionWhateverCallbackIsPassed) {
    qcls::Node* node = qcls::object3d_create();
    ASSERT_EQ(qcls::node_set_action_callback(node, &probe_action), 0);
    ASSERT_NE(node->action, nullptr);
    korv3::mech_build_hooks()->clear_action(node, reinterpret_cast<void*>(&probe_action));
    EXPECT_EQ(node->action, nullptr);
    korv3::mech_build_hooks()->clear_action(nullptr, nullptr);
}

// The view words the controls' reset forwards: old reads at the base plus
// 100, 88 and 4; the first two give 0 for a zero base without reading, the
// last always reads. The current view is the engine's old global.
TEST_F(MechWiring, TheWiredBuildsOldWordsReadThroughTheLink) {
    static int engine_tag;
    korv3::EngineLink link;
    link.engine = reinterpret_cast<qgame::Unported*>(&engine_tag);
    link.old_read = &read_word;
    link.old_global_5f4c8c = [](qgame::Unported*) -> std::uint32_t { return 0x5F00; };
    korv3::game_link() = link;
    g_reads.clear();
    korv3::MechBuildHooks* h = korv3::mech_build_hooks();
    struct Case {
        std::intptr_t (korv3::MechBuildHooks::*slot)(std::intptr_t, std::intptr_t, std::intptr_t);
        std::intptr_t base;
        std::vector<std::uint32_t> reads;
        std::intptr_t answer;
    };
    const std::vector<Case> cases = {
        {&korv3::MechBuildHooks::engine_call_100, 0, {}, 0},
        {&korv3::MechBuildHooks::engine_call_88, 0, {}, 0},
        {&korv3::MechBuildHooks::engine_call_4, 0, {4}, 4 ^ 0xABCD},
        {&korv3::MechBuildHooks::engine_call_100, 0x1000, {0x1064}, 0x1064 ^ 0xABCD},
        {&korv3::MechBuildHooks::engine_call_88, 0x1000, {0x1058}, 0x1058 ^ 0xABCD},
        {&korv3::MechBuildHooks::engine_call_4, 0x1000, {0x1004}, 0x1004 ^ 0xABCD},
    };
    for (const Case& c : cases) {
        g_reads.clear();
        EXPECT_EQ((h->*c.slot)(c.base, 7, 9), c.answer) << c.base;
        EXPECT_EQ(g_reads, c.reads) << c.base;
    }
    EXPECT_EQ(h->current_view(), 0x5F00);
    // Without the link's entries everything answers 0.
    korv3::game_link() = korv3::EngineLink{};
    EXPECT_EQ(h->engine_call_4(0x1000, 0, 0), 0);
    EXPECT_EQ(h->current_view(), 0);
}

// The mech data's motions are set up only from an archive that opened: with
// no qbd/motion.qbd the chassis is left as it was, not marked unusable.
TEST_F(MechWiring, TheWiredDataSetsUpNoMotionsWithoutTheMotionArchive) {
    korv3::MechDataHooks* h = korv3::mech_data_hooks();
    korv3::MechData data;
    data.chassis = 3;
    data.key = "testmech";
    data.usable = 1;
    h->motions_load(&data);
    EXPECT_EQ(data.usable, 1);
    EXPECT_EQ(data.reported, 0);
    for (const auto& motion : data.motions) EXPECT_EQ(motion, nullptr);
    h->motions_load(nullptr);
    // Not installed, the default's set-up is put back.
    korv3::wire_mech(nullptr);
    EXPECT_NE(korv3::mech_data_hooks(), h);
    korv3::wire_mech(&link_);
    EXPECT_EQ(korv3::mech_data_hooks(), h);
}

namespace {

// The engine's side for the build's records: handles by object, reports and
// dropped handles recorded.
struct RecordsEngine : qgame::Unported {
    std::vector<std::string> reports;
    std::vector<void*> dropped;
    std::map<void*, std::uint32_t> handles;
    std::int64_t unported(const char* name, qgame::UnportedArgs) override {
        reports.emplace_back(name);
        return 0;
    }
};
RecordsEngine* g_records_engine = nullptr;

korv3::EngineLink records_link(RecordsEngine& engine) {
    g_records_engine = &engine;
    korv3::EngineLink link;
    link.engine = &engine;
    link.handle_for = [](qgame::Unported*, void* object) -> std::uint32_t {
        if (object == nullptr) return 0;
        auto& handles = g_records_engine->handles;
        const auto [it, made] =
            handles.emplace(object, 0x100001 + static_cast<std::uint32_t>(handles.size()));
        return it->second;
    };
    link.drop_handle = [](qgame::Unported*, void* object) { g_records_engine->dropped.push_back(object); };
    return link;
}

class WiredRecords : public MechWiring {
protected:
    void SetUp() override {
        MechWiring::SetUp();
        korv3::game_link() = records_link(engine_);
        korv3::shade_state_reset();
    }
    void TearDown() override {
        korv3::game_link() = korv3::EngineLink{};
        korv3::shade_state_reset();
        g_records_engine = nullptr;
        MechWiring::TearDown();
    }
    RecordsEngine engine_;
};

// The build's two records by their old sizes, zeroed; any other size is the
// default's report and gives none.
TEST_F(WiredRecords, TheBuildsRecordsAreAShadeTripleAndAShadeRecord) {
    korv3::MechBuildHooks* h = korv3::mech_build_hooks();
    void* triple = h->new_record(12);
    ASSERT_NE(triple, nullptr);
    const auto* part = static_cast<const korv3::PartShade*>(triple);
    EXPECT_EQ(part->value, 0.0f);
    EXPECT_EQ(part->factor[0], 0.0f);
    EXPECT_EQ(part->factor[1], 0.0f);
    void* record = h->new_record(36);
    ASSERT_NE(record, nullptr);
    const auto* mech = static_cast<const korv3::ShadeRecord*>(record);
    EXPECT_EQ(mech->object, 0u);
    EXPECT_EQ(mech->second, 0u);
    EXPECT_EQ(mech->shown, 0.0f);
    EXPECT_EQ(mech->level_before_draw, 0.0f);
    for (std::uint32_t size : {0u, 11u, 28u, 37u}) EXPECT_EQ(h->new_record(size), nullptr) << size;
    EXPECT_EQ(engine_.reports, (std::vector<std::string>(4, "new")));
    // The release calls give them back.
    korv3::PartReleaseCalls& release = korv3::part_release_calls();
    ASSERT_NE(release.shade_back, nullptr);
    ASSERT_NE(release.brain_link_back, nullptr);
    release.shade_back(triple, nullptr);
    release.brain_link_back(record);
}

// The shade slots over the shade helpers: with no light source every level is
// the full 1.0.
TEST_F(WiredRecords, TheShadeSlotsSetUpResetAndApplyTheRecordsForTheirHandles) {
    korv3::MechBuildHooks* h = korv3::mech_build_hooks();
    korv3::VehicleRecord mech;
    korv3::ShadeRecord first;
    korv3::ShadeRecord record;
    EXPECT_EQ(h->make_shade(&first, &mech), &first);
    EXPECT_EQ(h->make_shade(&record, &mech), &record);
    const std::uint32_t handle = engine_.handles.at(&mech);
    EXPECT_EQ(record.object, handle);
    EXPECT_EQ(record.second, handle);
    EXPECT_EQ(record.shown, 1.0f);
    EXPECT_EQ(record.target, 1.0f);
    EXPECT_EQ(record.index, first.index + 1);
    EXPECT_EQ(h->make_shade(nullptr, &mech), nullptr);

    record.shown = record.target = 0.25f;
    h->reset_shade(&record);
    EXPECT_EQ(record.shown, 1.0f);
    EXPECT_EQ(record.target, 1.0f);
    h->reset_shade(nullptr);

    korv3::PartShade triple{5.0f, {0.5f, 0.25f}};
    EXPECT_EQ(h->new_part_shade(&triple), &triple);
    EXPECT_EQ(triple.value, 0.0f);
    EXPECT_EQ(triple.factor[0], 1.0f);
    EXPECT_EQ(triple.factor[1], 1.0f);
    EXPECT_EQ(h->new_part_shade(nullptr), nullptr);

    qcls::Node* node = qcls::object3d_create();
    for (qcls::Node* n : {node, static_cast<qcls::Node*>(nullptr)}) {
        triple.factor[0] = triple.factor[1] = 0.0f;
        h->apply_shade(&triple, n);
        EXPECT_EQ(triple.factor[0], 1.0f);
        EXPECT_EQ(triple.factor[1], 1.0f);
    }
    h->apply_shade(nullptr, node);
    // None of these reported its old routine.
    EXPECT_TRUE(engine_.reports.empty());
}

// The mech's two body nodes take their matrices from their ancestors; the AI
// parameters go back to the defaults.
TEST_F(WiredRecords, TheFrameRefreshRebuildsTheBodyNodesMatricesAndTheAiParamsReset) {
    korv3::MechBuildHooks* h = korv3::mech_build_hooks();
    qcls::Node* world = qcls::world_create();
    qcls::Node* root = qcls::object3d_create();
    qcls::Node* centroid = qcls::object3d_create();
    ASSERT_EQ(qcls::node_add_child(world, root), 0);
    ASSERT_EQ(qcls::node_add_child(root, centroid), 0);
    qcls::object3d_set_translate(root, 10.0f, 0.0f, 0.0f);
    qcls::object3d_set_translate(centroid, 0.0f, 6.0f, 0.0f);
    korv3::VehicleRecord mech;
    mech.centroid_node = centroid;
    mech.target_node = nullptr;
    h->refresh_frame(&mech);
    const qmath::Matrix43* cached = &qcls::object3d_data(centroid)->cached;
    EXPECT_FLOAT_EQ(cached->m[3][0], 10.0f);
    EXPECT_FLOAT_EQ(cached->m[3][1], 6.0f);
    h->refresh_frame(nullptr);

    korv3::ai::AiParams params;
    params.attack_range = 12345.0f;
    params.pilot = "ace";
    h->reset_ai_params(&params);
    EXPECT_EQ(params.attack_range, korv3::ai::AiParams{}.attack_range);
    EXPECT_FALSE(params.pilot.has_value());
    h->reset_ai_params(nullptr);
    EXPECT_TRUE(engine_.reports.empty());
}

// A mech data record goes: the engine forgets its handle first, then it is
// deleted (the default deletes it too, after its report).
TEST_F(WiredRecords, AReleasedMechDataRecordLosesItsHandleFirst) {
    auto* data = new korv3::MechData;
    korv3::mech_data_hooks()->release_object(data);
    EXPECT_EQ(engine_.dropped, (std::vector<void*>{data}));
    korv3::mech_data_hooks()->release_object(nullptr);
    EXPECT_EQ(engine_.dropped.size(), 1u);
    korv3::wire_mech(nullptr);
    korv3::mech_data_hooks()->release_object(new korv3::MechData);
    EXPECT_EQ(engine_.dropped.size(), 1u);
    korv3::wire_mech(&link_);
}

}  // namespace

namespace {

// The axes read the joystick the input module opened, through the wired
// controls entries: its axes taken to -1..1 by the ranges the input module
// set (about each range's centre) and its sliders raw while it is open,
// nothing once it is closed or the mech unit is unwired; the active test
// follows the open flag.
TEST(MechWiringJoystick, TheAxesReadTheJoystickTheInputModuleOpened) {
    qin::InputState& input = qin::input_state();
    const qin::InputState kept = input;
    input.joy_now = platform::JoystickState{};
    input.joy_now.y = -640;
    input.joy_now.rz = 120;
    input.joy_now.x = 300;
    input.joy_now.sliders[0] = 50000;
    for (qin::JoystickAxisInfo& a : input.axes) {
        a.min = -1000;
        a.max = 1000;
        a.scale = 0.001f;
        a.centre = 0.0f;
    }
    // X ranges over 0..1000: its centre is 500.
    input.axes[0].min = 0;
    input.axes[0].scale = 0.002f;
    input.axes[0].centre = 500.0f;
    korv3::EngineLink link;
    korv3::wire_mech(&link);
    struct Case {
        std::int32_t opened;
        std::int32_t code;
        float value;
    };
    const Case cases[] = {{1, 2, -0.64f}, {1, 6, 0.12f}, {1, 7, 50000.0f}, {1, 1, -0.4f},
                          {1, 3, 0.0f},   {0, 2, 0.0f},  {0, 7, 0.0f},     {0, 1, 0.0f}};
    for (const Case& c : cases) {
        input.controller_opened = c.opened;
        EXPECT_NEAR(korv3::axis_raw(c.code), c.value, 1e-6f) << "opened " << c.opened << " code " << c.code;
        ASSERT_NE(korv3::controls_callbacks().joystick_active, nullptr);
        EXPECT_EQ(korv3::controls_callbacks().joystick_active(), c.opened != 0);
    }
    input.controller_opened = 1;
    EXPECT_FALSE(korv3::controls_callbacks().game_controller_active()) << "no device: no game controller";
    korv3::wire_mech(nullptr);
    EXPECT_EQ(korv3::axis_raw(2), 0.0f);
    EXPECT_EQ(korv3::controls_callbacks().joystick_active, nullptr);
    input = kept;
}

}  // namespace

namespace {

// The mech library's hooks are the wired ones while the unit is wired: a
// sound the sound module does not hold is 0 without a report (the default
// reports "qsnd.find"), and the unwiring puts the reporting default back.
TEST(MechWiringLibrary, TheLibraryHooksFindSoundsThroughTheSoundModuleWhileWired) {
    korv3::MechLibHooks* const before = korv3::mech_lib_hooks();
    struct Recorder : qgame::Unported {
        std::int64_t unported(const char* name, qgame::UnportedArgs) override {
            names.emplace_back(name);
            return 0;
        }
        std::vector<std::string> names;
    } recorder;
    korv3::EngineLink link;
    link.engine = &recorder;
    link.handle_for = [](qgame::Unported*, void*) { return 0x100001u; };
    korv3::game_link() = link;
    korv3::wire_mech(&link);
    korv3::MechLibHooks* wired = korv3::mech_lib_hooks();
    EXPECT_NE(wired, before);
    EXPECT_EQ(wired->sound_by_name("no_such_sound"), 0u);
    EXPECT_EQ(wired->sound_by_name(nullptr), 0u);
    EXPECT_TRUE(recorder.names.empty());
    korv3::wire_mech(nullptr);
    EXPECT_NE(korv3::mech_lib_hooks(), wired);
    korv3::game_link() = korv3::EngineLink{};
}

}  // namespace
