// The wired player hooks over a facade: field reads and writes of the units
// it made and of the player's vehicle by one rule table, everything else in
// the store of old globals; old memory in blocks of 256; only the player's
// own frame routine becomes a node action; the report line on every call.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "draxel/qclass/node.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/tree.h"
#include "draxel/qreader/entries.h"
#include "draxel/qreader/node.h"
#include "draxel/qreader/text_form.h"
#include "korv3/ai/ai_nets.h"
#include "korv3/ai/aiv_file.h"
#include "korv3/ai/brain.h"
#include "korv3/ai/net_object.h"
#include "korv3/ai/region.h"
#include "korv3/ai_records/ai_target.h"
#include "korv3/calls/call_tables.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/engine/base/tests/fake_platform.h"
#include "korv3/engine/entities/entity_registry.h"
#include "korv3/engine/entities/vehicle_life.h"
#include "korv3/mech/ai_controls.h"
#include "korv3/mech/mech_controls.h"
#include "korv3/mech/vehicle_record.h"
#include "korv3/mechconfig/mech_config.h"
#include "korv3/mechdef/mech_definition.h"
#include "korv3/mission/player_time.h"
#include "korv3/pilot/game.h"
#include "korv3/pilot/pilot_file.h"
#include "korv3/player/player_create.h"
#include "korv3/player/player_hooks.h"

namespace {

class WiredPlayerHooksTest : public ::testing::Test {
protected:
    void SetUp() override { korv3::reset_player_maps(); }
    void TearDown() override {
        korv3::mech_player_refs().vehicle = nullptr;
        korv3::reset_player_maps();
    }
    fakeplat::Record fake;
    fakeplat::ReportingEngine engine{fake.platform()};
    korv3::PlayerHooks& hooks = korv3::wired_player_hooks();
};

struct FieldCase {
    const char* what;
    bool unit;  // else the player's vehicle
    std::uint32_t offset;
    std::uint32_t written;
    bool to_object;           // the write reaches the object, else the store of old globals
    std::uint32_t read_back;  // what the read then gives
};

class FieldRules : public WiredPlayerHooksTest, public ::testing::WithParamInterface<FieldCase> {};

TEST_P(FieldRules, AKnownObjectsFieldElseTheStore) {
    const FieldCase& c = GetParam();
    korv3::VehicleRecord vehicle;
    korv3::mech_player_refs().vehicle = &vehicle;
    const std::uint32_t h = c.unit ? hooks.new_unit(0, 3) : engine.handle_for_any(&vehicle);
    ASSERT_NE(h, 0u);
    hooks.poke32(h, c.offset, c.written);
    EXPECT_EQ(hooks.peek32(h, c.offset), c.read_back) << c.what;
    EXPECT_EQ(engine.old_read32(h + c.offset), c.to_object ? 0u : c.written) << c.what;
    EXPECT_TRUE(engine.reports.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Player, FieldRules,
    ::testing::Values(FieldCase{"unit mech index", true, 4, 9, true, 9},
                      FieldCase{"unit first word", true, 12, 0x55, true, 0x55},
                      FieldCase{"unit second word", true, 16, 0x66, true, 0x66},
                      FieldCase{"unit third word: the lance slot's record", true, 20, 0x77, true, 0x77},
                      FieldCase{"unit configuration: read only", true, 8, 0x88, false, 0},
                      FieldCase{"own team", false, 192, 0x4, true, 0x4},
                      FieldCase{"friendly teams", false, 196, 0x6, true, 0x6},
                      FieldCase{"hostile teams", false, 200, 0xf8, true, 0xf8},
                      FieldCase{"controls: read only", false, 892, 0x99, false, 0},
                      FieldCase{"another offset", false, 96, 0x12, false, 0x12}));

TEST_F(WiredPlayerHooksTest, AUnitReadsItsIndexAndConfigurationHandle) {
    const std::uint32_t unit = hooks.new_unit(0x12345678u, 11);
    EXPECT_EQ(hooks.peek32(unit, 4), 11u);
    EXPECT_EQ(hooks.peek32(unit, 8), 0u);  // no configuration yet
    // An object it did not make is only memory of the old program.
    korv3::VehicleRecord stranger;
    const std::uint32_t other = engine.handle_for_any(&stranger);
    engine.old_write32(other + 4, 0xabcdu);
    EXPECT_EQ(hooks.peek32(other, 4), 0xabcdu);
    // After a reset the unit is forgotten.
    korv3::reset_player_maps();
    EXPECT_EQ(hooks.peek32(unit, 4), engine.old_read32(unit + 4));
}

TEST_F(WiredPlayerHooksTest, ThePlayersVehicleGivesItsControlsHandle) {
    korv3::VehicleRecord vehicle;
    int controls = 0;
    vehicle.controls = reinterpret_cast<korv3::MechControls*>(&controls);
    korv3::mech_player_refs().vehicle = &vehicle;
    const std::uint32_t h = engine.handle_for_any(&vehicle);
    EXPECT_EQ(hooks.peek32(h, 892), engine.handle_for_any(&controls));
}

// Every allocation moves the counter by whole 256-byte blocks, an empty one too.
TEST_F(WiredPlayerHooksTest, OldMemoryComesInBlocksOf256) {
    std::uint32_t last = hooks.old_new(16);
    for (const std::uint32_t size : {0u, 1u, 256u}) {
        const std::uint32_t a = hooks.old_new(size);
        const std::uint32_t b = hooks.old_new_block(size);
        EXPECT_EQ(a - last, 256u) << size;
        EXPECT_EQ(b - a, 256u) << size;
        last = b;
    }
    const std::uint32_t big = hooks.old_new(257);
    EXPECT_EQ(hooks.old_new(1), big + 512u);
}

TEST_F(WiredPlayerHooksTest, OnlyThePlayersFrameRoutineBecomesANodeAction) {
    qcls::Node* node = qcls::object3d_create();
    const std::uint32_t h = engine.handle_for_any(node);
    hooks.set_node_action(h, 0x004a1170u);
    EXPECT_EQ(node->action, nullptr);
    hooks.set_node_action(h, 0x004a1160u);
    EXPECT_EQ(node->action, &korv3::player_frame_action);
    EXPECT_TRUE(engine.reports.empty());
    qcls::node_delete(node);
}

TEST_F(WiredPlayerHooksTest, TheReportLineIsWrittenOnEveryCall) {
    testing::internal::CaptureStderr();
    hooks.report(0x200, 1120, "no net");
    hooks.report(0x200, 1120, "no net");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "kv3: report 0x200 player.cpp:1120 no net\nkv3: report 0x200 player.cpp:1120 no net\n");
}

TEST_F(WiredPlayerHooksTest, ThePerFrameOldGlobals) {
    engine.old_write32(korv3::kOldMissionStartWord, 0x01200000u);
    engine.old_write32(0x01200014u, 0x100042u);
    engine.old_write32(0x005F4C8Cu, 0x01300000u);
    engine.old_write32(0x01300064u, 0x77u);
    engine.old_write32(0x00609A2Cu, 0x78u);
    engine.old_write32(0x006099C0u, 5u);
    EXPECT_EQ(hooks.player_vehicle_handle(), 0x100042u);
    EXPECT_EQ(hooks.old_word_at_64(hooks.old_global_5f4c8c()), 0x77u);
    EXPECT_EQ(hooks.old_global_609a2c(), 0x78u);
    hooks.clear_old_global_6099c0();
    EXPECT_EQ(engine.old_read32(0x006099C0u), 0u);
    EXPECT_TRUE(engine.reports.empty());
}

// The frame's player vehicle is the player module's own while there is one,
// whatever the old game record says.
TEST_F(WiredPlayerHooksTest, ThePlayerVehicleHandleIsThePlayersOwnVehicle) {
    engine.old_write32(korv3::kOldMissionStartWord, 0x01200000u);
    engine.old_write32(0x01200014u, 0x100042u);
    korv3::VehicleRecord vehicle;
    korv3::mech_player_refs().vehicle = &vehicle;
    EXPECT_EQ(hooks.player_vehicle_handle(), 0x100042u) << "not a live mech: the old record's word";
    korv3::mech_set_add(&vehicle);
    const std::uint32_t handle = hooks.player_vehicle_handle();
    EXPECT_NE(handle, 0u);
    EXPECT_NE(handle, 0x100042u);
    EXPECT_EQ(engine.object_of_any_handle(handle), &vehicle);
    EXPECT_EQ(hooks.player_vehicle_handle(), handle) << "the same handle every frame";
    EXPECT_TRUE(engine.reports.empty());
    korv3::mech_set_remove(&vehicle);
}

// The refresh runs on the player's vehicle only (its chosen part, here on a
// target that is no vehicle, is dropped by the refresh); any other handle,
// or none, is reported.
TEST_F(WiredPlayerHooksTest, TheRefreshRunsOnThePlayersVehicleOnly) {
    korv3::VehicleRecord vehicle;
    korv3::VehicleRecord other;
    korv3::ai::Contact contact;
    contact.entity = 7;
    vehicle.block.target = &contact;
    korv3::mech_player_refs().vehicle = &vehicle;
    korv3::mech_set_add(&vehicle);
    const std::uint32_t other_handle = engine.handle_for_any(&other);
    struct Case {
        const char* what;
        std::uint32_t handle;
        std::int32_t chosen_after;
        std::size_t reports;
    };
    const Case cases[] = {
        {"no handle", 0, 6, 1},
        {"another vehicle", other_handle, 6, 2},
        {"the player's vehicle", hooks.player_vehicle_handle(), 0, 2},
    };
    for (const Case& c : cases) {
        vehicle.chosen_part = 6;
        hooks.player_vehicle_refresh(c.handle, 0.25f);
        EXPECT_EQ(vehicle.chosen_part, c.chosen_after) << c.what;
        EXPECT_EQ(engine.reports.size(), c.reports) << c.what;
    }
    EXPECT_EQ(engine.reports.front().rfind("0x0041aba0", 0), 0u) << engine.reports.front();
    // Once its record has left the mechs (freed with its mission), the player
    // refs' vehicle is not touched: its handle is reported.
    const std::uint32_t handle = hooks.player_vehicle_handle();
    korv3::mech_set_remove(&vehicle);
    vehicle.chosen_part = 6;
    hooks.player_vehicle_refresh(handle, 0.25f);
    EXPECT_EQ(vehicle.chosen_part, 6) << "a record that is no live mech";
    EXPECT_EQ(engine.reports.size(), 3u);
    vehicle.block.target = nullptr;
}

// The stealth step: the stealth vehicle's handle takes the vehicle unit's
// frame with the step; another handle is reported; handle 0 does nothing.
korv3::BasicVehicle* g_stepped = nullptr;
float g_step_taken = 0.0f;

TEST_F(WiredPlayerHooksTest, TheStealthVehiclesHandleTakesTheStealthFrame) {
    static int storage[4];
    static int other[4];
    auto* stealth = reinterpret_cast<korv3::BasicVehicle*>(storage);
    const korv3::VehicleUnitCalls saved = korv3::vehicle_unit_calls();
    korv3::VehicleUnitCalls& calls = korv3::vehicle_unit_calls();
    calls.stealth_vehicle = [] { return reinterpret_cast<korv3::BasicVehicle*>(storage); };
    calls.stealth_frame = [](korv3::BasicVehicle* v, float step) {
        g_stepped = v;
        g_step_taken = step;
    };
    g_stepped = nullptr;
    hooks.update_stealth(0, 0.5f);
    EXPECT_EQ(g_stepped, nullptr);
    const std::uint32_t not_it = engine.handle_for_any(other);
    hooks.update_stealth(not_it, 0.5f);
    EXPECT_EQ(g_stepped, nullptr);
    EXPECT_EQ(engine.reports, std::vector<std::string>{"stealth.vt+0x34 " + std::to_string(not_it) +
                                                       " 1056964608"});  // the step as its bits
    hooks.update_stealth(engine.handle_for_any(storage), 0.25f);
    EXPECT_EQ(g_stepped, stealth);
    EXPECT_EQ(g_step_taken, 0.25f);
    korv3::vehicle_unit_calls() = saved;
}

// The player node's frame action reaches the refresh with the player's own
// vehicle: nothing is reported and the refresh has run.
TEST_F(WiredPlayerHooksTest, TheFrameActionRefreshesThePlayersVehicle) {
    korv3::VehicleRecord vehicle;
    korv3::ai::Contact contact;
    contact.entity = 7;
    vehicle.block.target = &contact;
    vehicle.chosen_part = 6;
    korv3::mech_player_refs().vehicle = &vehicle;
    korv3::mech_set_add(&vehicle);
    korv3::PlayerHooks* saved = korv3::player_hooks();
    korv3::set_player_hooks(&hooks);
    korv3::player_frame_time();
    korv3::set_player_hooks(saved);
    EXPECT_EQ(vehicle.chosen_part, 0);
    EXPECT_TRUE(engine.reports.empty()) << engine.reports.front();
    korv3::mech_set_remove(&vehicle);
    vehicle.block.target = nullptr;
}

}  // namespace

namespace {

// A pilot whose current game is of the kind, current while it lives, with the
// engine's game kind set to the same.
struct CurrentPilot {
    explicit CurrentPilot(std::int32_t kind) : pilot("Hooks"), saved(korv3::current_pilot()) {
        pilot.select_game(kind);
        korv3::current_pilot() = &pilot;
        korv3::set_engine_mode(kind);
    }
    ~CurrentPilot() {
        korv3::current_pilot() = saved;
        korv3::set_engine_mode(0);
    }
    korv3::PilotFile pilot;
    korv3::PilotFile* saved;
};

struct ActionFieldCase {
    const char* what;
    std::uint32_t offset;
    std::uint32_t written;
    std::uint32_t read_back;
    std::int32_t korv3::ActionGame::*word;  // the field the write reaches; null for the byte or the store
    bool byte;
};

class ActionFields : public WiredPlayerHooksTest, public ::testing::WithParamInterface<ActionFieldCase> {};

// In Instant Action the game's handle reads and writes the game's own fields
// at the old record's offsets; any other offset, and the same handle in any
// other game kind, is memory of the old program.
TEST_P(ActionFields, TheInstantActionGamesFieldsElseTheStore) {
    const ActionFieldCase& c = GetParam();
    CurrentPilot current(korv3::kModeInstantAction);
    korv3::ActionGame* game = current.pilot.action_game();
    ASSERT_NE(game, nullptr);
    const std::uint32_t h = engine.handle_for_any(game);
    hooks.poke32(h, c.offset, c.written);
    EXPECT_EQ(hooks.peek32(h, c.offset), c.read_back) << c.what;
    const bool to_game = c.word != nullptr || c.byte;
    EXPECT_EQ(engine.old_read32(h + c.offset), to_game ? 0u : c.written) << c.what;
    if (c.word != nullptr) {
        EXPECT_EQ(static_cast<std::uint32_t>(game->*c.word), c.written) << c.what;
    }
    if (c.byte) {
        EXPECT_EQ(game->flag_byte, c.written & 0xffu) << c.what;
    }
    EXPECT_TRUE(engine.reports.empty());

    korv3::set_engine_mode(korv3::kModeCampaign);
    EXPECT_EQ(hooks.peek32(h, c.offset), to_game ? 0u : c.written) << c.what << ": not Instant Action";
}

INSTANTIATE_TEST_SUITE_P(
    Player, ActionFields,
    ::testing::Values(ActionFieldCase{"mode", 68, 2, 2, &korv3::ActionGame::mode, false},
                      ActionFieldCase{"the byte takes the low byte", 72, 0x1234, 0x34, nullptr, true},
                      ActionFieldCase{"wave", 108, 7, 7, &korv3::ActionGame::wave, false},
                      ActionFieldCase{"waves played", 112, 3, 3, &korv3::ActionGame::waves_played, false},
                      ActionFieldCase{"another offset", 76, 0x99, 0x99, nullptr, false}));

TEST_F(WiredPlayerHooksTest, TheBestWaveIsTheLastSettingsWord) {
    CurrentPilot current(korv3::kModeInstantAction);
    korv3::ActionGame* game = current.pilot.action_game();
    const std::uint32_t h = engine.handle_for_any(game);
    hooks.poke32(h, 104, 12);
    EXPECT_EQ(game->settings.back(), 12);
    EXPECT_EQ(hooks.peek32(h, 104), 12u);
}

// The campaign takes a unit: at the lance's end it is appended and keeps its
// handle; inside the lance the campaign keeps what it needs of it and the
// unit is freed, so its handle then reads the store of old globals.
TEST_F(WiredPlayerHooksTest, TheCampaignAppendsAUnitOrFreesItInsideTheLance) {
    CurrentPilot current(korv3::kModeCampaign);
    korv3::CampaignGame* game = current.pilot.campaign_game();
    ASSERT_NE(game, nullptr);
    game->lance.clear();
    const std::uint32_t campaign = engine.handle_for_any(game);

    const std::uint32_t first = hooks.new_unit(0, 4);
    hooks.poke32(first, 16, 5);
    hooks.campaign_set_unit(campaign, 0, first);
    ASSERT_EQ(game->lance.size(), 1u);
    EXPECT_EQ(game->lance[0]->mech, 4);
    EXPECT_EQ(hooks.peek32(first, 4), 4u) << "appended: still known";
    hooks.poke32(first, 16, 6);
    EXPECT_EQ(game->lance[0]->second, 6) << "the handle names the lance's unit";

    const std::uint32_t second = hooks.new_unit(0, 9);
    hooks.poke32(second, 16, 8);
    hooks.campaign_set_unit(campaign, 0, second);
    ASSERT_EQ(game->lance.size(), 1u);
    EXPECT_EQ(game->lance[0]->second, 8) << "the campaign keeps the given unit's word";
    EXPECT_EQ(engine.object_of_any_handle(second), nullptr) << "the given unit is freed";
    EXPECT_EQ(hooks.peek32(second, 4), engine.old_read32(second + 4));
    EXPECT_TRUE(engine.reports.empty());
}

// Anything but the campaign game's handle and a known unit is reported with
// the call's values, and nothing changes.
TEST_F(WiredPlayerHooksTest, ACampaignSetUnitItCannotServeIsReported) {
    CurrentPilot current(korv3::kModeCampaign);
    korv3::CampaignGame* game = current.pilot.campaign_game();
    game->lance.clear();
    const std::uint32_t campaign = engine.handle_for_any(game);
    const std::uint32_t unit = hooks.new_unit(0, 4);
    korv3::VehicleRecord stranger;
    const std::uint32_t other = engine.handle_for_any(&stranger);
    hooks.campaign_set_unit(other, 0, unit);
    hooks.campaign_set_unit(campaign, 0, other);
    EXPECT_TRUE(game->lance.empty());
    const std::vector<std::string> expected = {
        "0x004351c0 " + std::to_string(static_cast<std::int32_t>(other)) + " 0 " +
            std::to_string(static_cast<std::int32_t>(unit)),
        "0x004351c0 " + std::to_string(static_cast<std::int32_t>(campaign)) + " 0 " +
            std::to_string(static_cast<std::int32_t>(other))};
    EXPECT_EQ(engine.reports, expected);
}

// The campaign's units as the launch's lance reads them: unit 0 the player's,
// 1 on the lance, their count the lance in use plus the player's; a handle
// that is not the campaign game's is reported.
TEST_F(WiredPlayerHooksTest, TheCampaignsUnitsAndTheirCount) {
    CurrentPilot current(korv3::kModeCampaign);
    korv3::CampaignGame* game = current.pilot.campaign_game();
    ASSERT_NE(game, nullptr);
    game->lance.clear();
    game->lance.push_back(std::make_unique<korv3::MechSlot>(4));
    game->lance.push_back(std::make_unique<korv3::MechSlot>(6));
    game->lance[0]->record_entry = 3;
    game->lance_size = 1;
    game->player.mech = 2;
    game->player.second = 5;
    const std::uint32_t campaign = engine.handle_for_any(game);

    EXPECT_EQ(hooks.campaign_unit_count(campaign), 2) << "one lancemate in use";
    const std::uint32_t lead = hooks.game_unit(0);
    ASSERT_NE(lead, 0u);
    EXPECT_EQ(hooks.peek32(lead, 4), 2u);
    EXPECT_EQ(hooks.peek32(lead, 16), 5u);
    EXPECT_EQ(hooks.campaign_unit(campaign, 0), lead);
    const std::uint32_t mate = hooks.campaign_unit(campaign, 1);
    ASSERT_NE(mate, 0u);
    EXPECT_EQ(hooks.peek32(mate, 4), 4u);
    EXPECT_EQ(hooks.peek32(mate, 20), 3u) << "the lance slot's vehicle record";
    EXPECT_EQ(hooks.game_unit(1), mate);
    EXPECT_EQ(hooks.campaign_unit(campaign, 3), 0u) << "past the end";
    EXPECT_TRUE(engine.reports.empty());

    korv3::VehicleRecord stranger;
    const std::uint32_t other = engine.handle_for_any(&stranger);
    EXPECT_EQ(hooks.campaign_unit(other, 1), 0u);
    EXPECT_EQ(hooks.campaign_unit_count(other), 0);
    const std::vector<std::string> expected = {
        "campaign.vt+0x34 " + std::to_string(static_cast<std::int32_t>(other)) + " 1",
        "campaign.vt+0x38 " + std::to_string(static_cast<std::int32_t>(other))};
    EXPECT_EQ(engine.reports, expected);
}

// The player's vehicle net is made once, numbered by the player's handle;
// any other entity's is reported.
TEST_F(WiredPlayerHooksTest, ThePlayersVehicleNetIsMadeOnceForThePlayerOnly) {
    korv3::VehicleRecord player;
    korv3::mech_player_refs().vehicle = &player;
    const std::uint32_t h = engine.handle_for(&player);
    const std::uint32_t net = hooks.player_vehicle_net(h);
    ASSERT_NE(net, 0u);
    EXPECT_EQ(hooks.player_vehicle_net(h), net);
    ASSERT_NE(player.block.vehicle_net, nullptr);
    EXPECT_EQ(player.block.vehicle_net->owner, static_cast<korv3::ai::EntityHandle>(h));
    EXPECT_TRUE(engine.reports.empty());
    korv3::VehicleRecord other;
    const std::uint32_t o = engine.handle_for(&other);
    EXPECT_EQ(hooks.player_vehicle_net(o), 0u);
    EXPECT_EQ(engine.reports,
              std::vector<std::string>{"pveh.vt+0xd8 " + std::to_string(static_cast<std::int32_t>(o))});
}

// The AI's brains, as the mech wiring makes them, while a test runs.
class WiredBrains {
public:
    WiredBrains() {
        korv3::AiBrainCalls& calls = korv3::ai_brain_calls();
        calls.make = [](korv3::VehicleRecord*, void*, const void* params, qnet::Object* net) -> void* {
            return new korv3::ai::Brain(net, *static_cast<const korv3::ai::AiParams*>(params));
        };
        calls.free = [](void* brain) { delete static_cast<korv3::ai::Brain*>(brain); };
    }
    ~WiredBrains() { korv3::ai_brain_calls() = kept_; }

private:
    korv3::AiBrainCalls kept_ = korv3::ai_brain_calls();
};

std::string packed(std::uint32_t value) {
    return std::to_string(static_cast<std::int32_t>(value));
}

// A lancemate's AI controls are made with the player's vehicle net: their
// brain runs that net, and lets go of it when the player's record goes with
// its net.
TEST_F(WiredPlayerHooksTest, ALancematesBrainRunsThePlayersVehicleNetUntilThePlayerGoes) {
    WiredBrains brains;
    auto* player = new korv3::VehicleRecord;
    korv3::mech_player_refs().vehicle = player;
    const std::uint32_t net = hooks.player_vehicle_net(engine.handle_for(player));
    ASSERT_NE(net, 0u);
    korv3::ai::VehicleNet* vnet = player->block.vehicle_net.get();
    const std::int32_t number = vnet->number;
    korv3::ai::AivRecord record;
    const std::uint32_t controls =
        hooks.new_ai_controls(hooks.old_new(800), net, hooks.old_address_of(&record));
    ASSERT_NE(controls, 0u);
    auto* ai = dynamic_cast<korv3::AiControls*>(
        static_cast<korv3::MechControls*>(engine.object_of_any_handle(controls)));
    ASSERT_NE(ai, nullptr);
    auto* brain = static_cast<korv3::ai::Brain*>(ai->brain);
    ASSERT_NE(brain, nullptr);
    EXPECT_EQ(brain->top_net(), vnet);

    korv3::mech_player_refs().vehicle = nullptr;
    engine.drop_handle(player);
    delete player;
    EXPECT_EQ(qnet::find_net(number), nullptr);
    EXPECT_TRUE(brain->frames.empty()) << "nothing of the net is left on the brain's stack";
    hooks.delete_controls(controls);
}

struct BrainFieldCase {
    const char* what;
    std::uint32_t offset;
    bool to_params;  // the write reaches the brain's parameters, else the store of old globals
};

class BrainFields : public WiredPlayerHooksTest, public ::testing::WithParamInterface<BrainFieldCase> {};

// A brain handle names its brain's AI parameters: the settle switch is the
// parameters' always-active word, anything else the store.
TEST_P(BrainFields, TheSettleSwitchElseTheStore) {
    const BrainFieldCase& c = GetParam();
    WiredBrains brains;
    korv3::ai::AivRecord record;
    const std::uint32_t controls =
        hooks.new_ai_controls(hooks.old_new(800), 0, hooks.old_address_of(&record));
    ASSERT_NE(controls, 0u);
    const std::uint32_t brain = hooks.controls_brain(hooks.controls_handle(controls));
    ASSERT_NE(brain, 0u);
    auto* params = static_cast<korv3::ai::AiParams*>(engine.object_of_any_handle(brain));
    ASSERT_NE(params, nullptr);
    EXPECT_EQ(params->always_active, 0);
    hooks.poke32(brain, c.offset, 1);
    EXPECT_EQ(params->always_active, c.to_params ? 1 : 0) << c.what;
    EXPECT_EQ(engine.old_read32(brain + c.offset), c.to_params ? 0u : 1u) << c.what;
    EXPECT_EQ(hooks.peek32(brain, c.offset), 1u) << c.what;
    hooks.delete_controls(controls);
    EXPECT_TRUE(engine.reports.empty());
}

INSTANTIATE_TEST_SUITE_P(Player, BrainFields,
                         ::testing::Values(BrainFieldCase{"the settle switch", 136, true},
                                           BrainFieldCase{"the word before it", 132, false},
                                           BrainFieldCase{"the word after it", 140, false}));

// Deleting controls forgets them and their brain: a second delete, their brain
// and a brain of controls it never made are reported, and the brain's handle
// is only old memory again.
TEST_F(WiredPlayerHooksTest, DeletedControlsLoseTheirBrainAndTheirHandles) {
    WiredBrains brains;
    korv3::ai::AivRecord record;
    const std::uint32_t at = hooks.old_address_of(&record);
    const std::int32_t live = korv3::ai_controls_live();
    const std::uint32_t controls = hooks.new_ai_controls(0, 0, at);
    const std::uint32_t brain = hooks.controls_brain(controls);
    ASSERT_NE(brain, 0u);
    EXPECT_EQ(korv3::ai_controls_live(), live + 1);
    hooks.delete_controls(controls);
    EXPECT_EQ(korv3::ai_controls_live(), live);
    EXPECT_TRUE(engine.reports.empty());
    EXPECT_EQ(engine.object_of_any_handle(controls), nullptr);
    EXPECT_EQ(engine.object_of_any_handle(brain), nullptr);
    engine.old_write32(brain + 136, 7);
    EXPECT_EQ(hooks.peek32(brain, 136), 7u);
    hooks.delete_controls(controls);
    EXPECT_EQ(hooks.controls_brain(controls), 0u);
    korv3::VehicleRecord stranger;
    const std::uint32_t other = engine.handle_for_any(&stranger);
    EXPECT_EQ(hooks.controls_brain(other), 0u);
    const std::vector<std::string> expected = {"ictl.vt+0x0 " + packed(controls) + " 1",
                                               "ictl.vt+0x90 " + packed(controls),
                                               "ictl.vt+0x90 " + packed(other)};
    EXPECT_EQ(engine.reports, expected);
}

// An entity's position is its scene node's world position: a mech's root; a
// handle of anything else keeps the default's report and its reads (the
// store, all zero here).
TEST_F(WiredPlayerHooksTest, AnEntitysPositionIsItsRootNodesWorldPosition) {
    korv3::VehicleRecord mech;
    mech.root = qcls::object3d_create();
    ASSERT_NE(mech.root, nullptr);
    qcls::object3d_set_translate(mech.root, 4.0f, 5.0f, 6.0f);
    korv3::mech_set_add(&mech);
    float point[3] = {9, 9, 9};
    hooks.entity_position(engine.handle_for_any(&mech), point);
    EXPECT_FLOAT_EQ(point[0], 4.0f);
    EXPECT_FLOAT_EQ(point[1], 5.0f);
    EXPECT_FLOAT_EQ(point[2], 6.0f);
    EXPECT_TRUE(engine.reports.empty());

    korv3::VehicleRecord stranger;  // no registered mech
    const std::uint32_t other = engine.handle_for_any(&stranger);
    hooks.entity_position(other, point);
    EXPECT_FLOAT_EQ(point[0], 0.0f);
    EXPECT_FLOAT_EQ(point[2], 0.0f);
    EXPECT_EQ(engine.reports, std::vector<std::string>{"0x005a85e0 " + packed(other)});
    korv3::mech_set_remove(&mech);
    qcls::node_delete(mech.root);
    mech.root = nullptr;
}

// The vehicles' destroy callback does the first that applies: controls that
// go with their holder are deleted; controls the hooks made go through their
// deletion (their brain and handles with them); else a record nothing holds
// is freed, while a mech of the set of mechs stays.
TEST_F(WiredPlayerHooksTest, TheDestroyCallbackTakesTheControlsElseAFreeRecord) {
    korv3::fill_player_calls(true);
    const auto release = korv3::mech_life_callbacks().release_object;
    ASSERT_NE(release, nullptr);
    release(nullptr, 0, 0, 0);

    // Controls that say they go with their holder.
    korv3::VehicleRecord holder;
    holder.controls = new korv3::MechControls;
    const std::uint32_t plain = engine.handle_for_any(holder.controls);
    const std::int32_t records = korv3::vehicle_live_count();
    release(&holder, 0, 0, 0);
    EXPECT_EQ(holder.controls, nullptr);
    EXPECT_EQ(engine.object_of_any_handle(plain), nullptr);
    EXPECT_EQ(korv3::vehicle_live_count(), records);

    // AI controls the hooks made.
    WiredBrains brains;
    korv3::ai::AivRecord record;
    const std::int32_t live = korv3::ai_controls_live();
    const std::uint32_t made = hooks.new_ai_controls(0, 0, hooks.old_address_of(&record));
    const std::uint32_t brain = hooks.controls_brain(made);
    ASSERT_NE(brain, 0u);
    korv3::VehicleRecord driven;
    driven.controls = static_cast<korv3::MechControls*>(engine.object_of_any_handle(made));
    release(&driven, 0, 0, 0);
    EXPECT_EQ(driven.controls, nullptr);
    EXPECT_EQ(korv3::ai_controls_live(), live);
    EXPECT_EQ(engine.object_of_any_handle(brain), nullptr);

    // Controls that never go with a holder: a mech of the set stays whole, a
    // record nothing holds is freed.
    korv3::PlayerControls own;
    korv3::VehicleRecord mech;
    mech.controls = &own;
    korv3::mech_set_add(&mech);
    release(&mech, 0, 0, 0);
    EXPECT_EQ(mech.controls, &own);
    EXPECT_EQ(korv3::vehicle_live_count(), records);
    korv3::mech_set_remove(&mech);
    auto* loose = new korv3::VehicleRecord;
    loose->controls = &own;
    release(loose, 0, 0, 0);
    EXPECT_EQ(korv3::vehicle_live_count(), records - 1);
    EXPECT_TRUE(engine.reports.empty());

    korv3::fill_player_calls(false);
    EXPECT_EQ(korv3::mech_life_callbacks().release_object, nullptr);
}

// A mech is built only on the mech AI controls the hooks made: vehicle AI
// controls, controls they did not make and none are reported, and nothing is
// built.
TEST_F(WiredPlayerHooksTest, AMechIsBuiltOnlyOnMechAiControls) {
    korv3::ai::AivRecord record;
    const std::uint32_t at = hooks.old_address_of(&record);
    const std::uint32_t vehicle_controls = hooks.new_ai_vehicle_controls(0, 0, at);
    ASSERT_NE(vehicle_controls, 0u);
    korv3::VehicleRecord stranger;
    const std::uint32_t other = engine.handle_for_any(&stranger);
    for (const std::uint32_t controls : {vehicle_controls, other, 0u}) {
        engine.reports.clear();
        EXPECT_EQ(hooks.create_mech(3, controls, 0, nullptr), 0u) << controls;
        ASSERT_EQ(engine.reports.size(), 1u) << controls;
        EXPECT_EQ(engine.reports[0].rfind("0x00414150 3 " + packed(controls) + " 0 ", 0), 0u)
            << engine.reports[0];
    }
    engine.reports.clear();
    hooks.delete_controls(vehicle_controls);
    EXPECT_TRUE(engine.reports.empty());
    // Controls of an unknown record are not made.
    EXPECT_EQ(hooks.new_ai_controls(0, 0, other), 0u);
    EXPECT_EQ(engine.reports, std::vector<std::string>{"0x004d8750 0 0 0 " + packed(other) + " 1"});
}

// A reader entry by handle: its key's list read by element, a single value as
// a list of one, and every handle of the tree forgotten when it is freed.
TEST_F(WiredPlayerHooksTest, AReaderEntryIsReadAndFreedByHandles) {
    qrdr::set_entry_missing_hook([](const char* entry) -> qrdr::Node* {
        static const std::string text = "nom_gravity ( 45 12.5 ) single 7\n";
        if (std::string(entry) != "player.qrd") return nullptr;
        std::FILE* f = fmemopen(const_cast<char*>(text.data()), text.size(), "rb");
        qrdr::Node* root = qrdr::read_text_file(f);
        std::fclose(f);
        return root;
    });
    EXPECT_EQ(hooks.reader_load("missing.qrd"), 0u);
    const std::uint32_t file = hooks.reader_load("player.qrd");
    ASSERT_NE(file, 0u);
    const std::uint32_t list = hooks.reader_find(file, "nom_gravity");
    const std::uint32_t single = hooks.reader_find(file, "single");
    EXPECT_EQ(hooks.reader_find(file, "absent"), 0u);
    EXPECT_EQ(hooks.reader_list_float(list, 1), 45.0f);
    EXPECT_EQ(hooks.reader_list_float(list, 2), 12.5f);
    EXPECT_EQ(hooks.reader_list_float(list, 3), 0.0f);
    EXPECT_EQ(hooks.reader_list_float(single, 1), 7.0f);
    hooks.reader_free(file);
    EXPECT_EQ(engine.object_of_any_handle(file), nullptr);
    EXPECT_EQ(engine.object_of_any_handle(list), nullptr);
    EXPECT_EQ(hooks.reader_find(file, "nom_gravity"), 0u);
    qrdr::set_entry_missing_hook(nullptr);
    EXPECT_TRUE(engine.reports.empty());
}

// The net a mech's or vehicle's brain runs, by the record's net number: an AI
// net or a compiled one runs, a region or a net of no AI nothing.
TEST_F(WiredPlayerHooksTest, ARecordsNetRunsUnlessItIsARegion) {
    korv3::ai::AiNet plain(41);
    korv3::ai::CompiledNet compiled(42, 0);
    korv3::ai::Region region("yard", 43, 0);
    struct Case {
        std::int32_t number;
        const void* runs;  // null: nothing
    };
    for (const Case& c : {Case{41, &plain}, Case{42, &compiled}, Case{43, nullptr}, Case{44, nullptr}}) {
        const std::uint32_t net = hooks.find_net(c.number);
        const std::uint32_t ai_net = net != 0 ? hooks.as_ai_net(net) : 0u;
        const std::uint32_t runs = ai_net != 0 ? hooks.compiled_net(ai_net) : 0u;
        EXPECT_EQ(runs != 0 ? engine.object_of_any_handle(runs) : nullptr, c.runs) << c.number;
    }
    EXPECT_TRUE(engine.reports.empty());
}

// The running Instant Action game's roster through the hooks: a lancemate and
// an enemy added, the player's position always present, the enemy pruned,
// the unit words set; a game that is not the running one is reported.
TEST_F(WiredPlayerHooksTest, TheRunningInstantActionGamesRoster) {
    korv3::ActionGame other(nullptr);
    const std::uint32_t stranger = engine.handle_for_any(&other);
    {
        CurrentPilot current(korv3::kModeCampaign);
        EXPECT_EQ(hooks.action_game(), 0u);
    }
    CurrentPilot current(korv3::kModeInstantAction);
    const std::uint32_t game = hooks.action_game();
    ASSERT_NE(game, 0u);
    EXPECT_EQ(engine.object_of_any_handle(game), current.pilot.action_game());
    const std::uint32_t mate = hooks.action_add_unit(game, 3, 1, 0, 7);
    const std::uint32_t enemy = hooks.action_add_unit(game, 5, 0, 0, 0);
    ASSERT_NE(mate, 0u);
    ASSERT_NE(enemy, 0u);
    EXPECT_EQ(hooks.peek32(game, 124), 2u);
    EXPECT_EQ(hooks.peek32(enemy, 4), 5u);
    EXPECT_EQ(hooks.action_unit(game, 2), enemy);
    struct Present {
        std::int32_t position;
        bool present;
    };
    for (const Present& p : {Present{0, true}, Present{1, true}, Present{2, false}, Present{11, false}})
        EXPECT_EQ(hooks.action_unit_present(game, p.position), p.present) << p.position;
    hooks.action_prune_units(game);
    EXPECT_EQ(hooks.peek32(game, 124), 1u);
    hooks.unit_set_first_word(mate, 9);
    hooks.unit_set_second_word(mate, 4);
    EXPECT_EQ(hooks.peek32(mate, 12), 9u);
    EXPECT_EQ(hooks.peek32(mate, 16), 4u);
    EXPECT_TRUE(engine.reports.empty());
    EXPECT_FALSE(hooks.action_unit_present(stranger, 0));
    hooks.action_prune_units(stranger);
    EXPECT_EQ(hooks.action_unit(stranger, 1), 0u);
    const std::vector<std::string> expected = {"0x00436a90 " + packed(stranger) + " 0",
                                               "0x00436ac0 " + packed(stranger),
                                               "action.vt+0x34 " + packed(stranger) + " 1"};
    EXPECT_EQ(engine.reports, expected);
}

// The training's player unit: in a training game the current pilot's game
// gives its player slot as a unit, which takes a copy of a configuration of
// its own mech (another mech's is refused); in another game kind, or with no
// value, the old routines are reported. The training game's value is 0
// outside training, asked of the engine in it.
TEST_F(WiredPlayerHooksTest, TheTrainingsPlayerUnitTakesAConfigurationOfItsOwnMech) {
    struct Case {
        std::int32_t kind;
        std::int32_t value;
        bool unit;
    };
    for (const Case c : {Case{korv3::kModeTraining, 1, true}, Case{korv3::kModeTraining, 0, false},
                         Case{korv3::kModeCampaign, 1, false}}) {
        SCOPED_TRACE(c.kind * 10 + c.value);
        engine.reports.clear();
        CurrentPilot current(c.kind);
        const std::uint32_t unit = hooks.training_unit(c.value);
        if (!c.unit) {
            EXPECT_EQ(unit, 0u);
            EXPECT_EQ(engine.reports, (std::vector<std::string>{"training.vt+0x34 " + std::to_string(c.value) + " 0"}));
            continue;
        }
        korv3::TrainingGame* game = current.pilot.training_game();
        ASSERT_NE(game, nullptr);
        ASSERT_NE(unit, 0u);
        EXPECT_EQ(engine.object_of_any_handle(unit), &game->player);
        // The unit's fields read as any unit's: its mech index at offset 4.
        EXPECT_EQ(hooks.peek32(unit, 4), static_cast<std::uint32_t>(game->player.mech));
        korv3::MechConfig own(game->player.mech, "Trainer");
        korv3::MechConfig other(game->player.mech + 1, "Other");
        hooks.unit_set_config(unit, engine.handle_for_any(&own));
        ASSERT_NE(game->player.config, nullptr);
        EXPECT_NE(game->player.config.get(), &own);
        EXPECT_EQ(game->player.config->name, "Trainer");
        hooks.unit_set_config(unit, engine.handle_for_any(&other));
        EXPECT_EQ(game->player.config->name, "Trainer");
        EXPECT_TRUE(engine.reports.empty());
        game->player.config.reset();
    }
    // A unit the hooks do not know is reported with its configuration.
    engine.reports.clear();
    korv3::MechSlot stranger(3);
    hooks.unit_set_config(engine.handle_for_any(&stranger), 7);
    ASSERT_EQ(engine.reports.size(), 1u);
    EXPECT_EQ(engine.reports[0].rfind("0x00433df0 ", 0), 0u) << engine.reports[0];
    EXPECT_EQ(stranger.config, nullptr);
    // Outside training the training game is 0, asked of nobody.
    engine.reports.clear();
    {
        CurrentPilot current(korv3::kModeCampaign);
        EXPECT_EQ(hooks.training_game(), 0);
    }
    EXPECT_TRUE(engine.reports.empty());
}

// A definition's configurations through the hooks: their count and each by
// its place; past the end, and a handle that names no definition, give 0.
TEST_F(WiredPlayerHooksTest, ADefinitionsLoadoutsByCountAndPlace) {
    korv3::MechDefinition definition(4, nullptr);
    definition.configs = std::make_unique<korv3::ChassisConfigs>();
    definition.configs->configs.push_back(std::make_unique<korv3::MechConfig>(4, "A"));
    definition.configs->configs.push_back(std::make_unique<korv3::MechConfig>(4, "B"));
    // Untouched since its "load": nothing is written back when it goes.
    definition.configs->loaded_count = definition.configs->configs.size();
    const std::uint32_t h = engine.handle_for_any(&definition);
    EXPECT_EQ(hooks.loadout_count(h), 2);
    struct Place {
        std::int32_t index;
        const korv3::MechConfig* config;
    };
    for (const Place p : {Place{0, definition.configs->configs[0].get()}, Place{1, definition.configs->configs[1].get()},
                          Place{2, nullptr}, Place{-1, nullptr}}) {
        const std::uint32_t config = hooks.loadout_at(h, p.index);
        EXPECT_EQ(config != 0 ? engine.object_of_any_handle(config) : nullptr, p.config) << p.index;
    }
    EXPECT_EQ(hooks.loadout_count(0), 0);
    EXPECT_EQ(hooks.loadout_at(0, 0), 0u);
    EXPECT_TRUE(engine.reports.empty());
}

}  // namespace
