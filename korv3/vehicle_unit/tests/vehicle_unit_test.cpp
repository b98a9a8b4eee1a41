// The vehicle unit's installation with a fake engine link, its registry, the
// vehicle callbacks on known and unknown entities, and the field bases'
// refusals in order.

#include "korv3/vehicle_unit/vehicle_unit.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "draxel/qclass/node.h"
#include "korv3/ai/ai_params.h"
#include "korv3/ai/ai_vehicle_controls.h"
#include "korv3/ai/behaviour.h"
#include "korv3/ai/brain.h"
#include "korv3/ai/brain_hooks.h"
#include "korv3/ai/sensors.h"
#include "korv3/ai/waynet.h"
#include "korv3/calls/call_tables.h"
#include "korv3/fieldbase/field_base.h"
#include "korv3/veh_basic/wired_controls.h"
#include "korv3/vehicle_unit/wired_unit.h"

namespace {

using korv3::BasicVehicle;

// The fake link: counts handle calls and records reports.
struct FakeEngine {
    std::vector<std::string> reports;
    int handle_calls = 0;
    int drop_calls = 0;
};
// The callbacks in fake_link capture nothing and write to this global, so links built by separate
// calls share one record. SetUp puts a fresh FakeEngine here, which is why the tests can expect
// exact report lists and counts.
FakeEngine g_engine;

korv3::EngineLink fake_link() {
    korv3::EngineLink l;
    // Keeps the name alone and drops the arguments. The answer 0 is what reaches a caller that
    // passes the report's result on, so a test for "answers 0" goes together with a look at
    // reports.
    l.unported = [](qgame::Unported*, const char* name, qgame::UnportedArgs) -> std::int64_t {
        g_engine.reports.emplace_back(name);
        return 0;
    };
    l.handle_for = [](qgame::Unported*, void* object) {
        ++g_engine.handle_calls;
        // The handle comes from the address alone, so asking twice for one object gives the same
        // number. An address ending in 0x2c0 gives 0x100001 + 0x2c0 = 0x1002c1, and the range is
        // 0x100001 to 0x101000, so no object gets 0. Objects a multiple of 4096 bytes apart would
        // share a handle.
        return 0x100001u + static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(object) % 4096);
    };
    l.drop_handle = [](qgame::Unported*, void*) { ++g_engine.drop_calls; };
    return l;
}

// Which of the eight interfaces hold the unit's objects, and which of the
// vehicle callbacks 18 to 26 are set.
std::string current_state() {
    std::string s;
    // The test is on the object's type, not its address. A null interface pointer also reads as
    // default, because dynamic_cast of null gives null.
    auto mark = [&s](const char* name, bool wired) {
        s += std::string(name) + (wired ? "=wired " : "=default ");
    };
    mark("vehicles", dynamic_cast<korv3::WiredVehicles*>(korv3::veh_basic_hooks()) != nullptr);
    mark("stealth", dynamic_cast<korv3::WiredStealth*>(korv3::stealth_hooks()) != nullptr);
    mark("editor", dynamic_cast<korv3::WiredEditor*>(korv3::editor_hooks()) != nullptr);
    mark("vehicle_editor",
         dynamic_cast<korv3::WiredVehicleEditor*>(korv3::vehicle_editor_hooks()) != nullptr);
    mark("controls", dynamic_cast<korv3::WiredControls*>(korv3::veh_controls_hooks()) != nullptr);
    mark("field_bases", dynamic_cast<korv3::WiredFieldBases*>(korv3::field_base_hooks()) != nullptr);
    mark("field_cut", dynamic_cast<korv3::WiredFieldCut*>(korv3::field_cut_hooks()) != nullptr);
    mark("waynets", dynamic_cast<korv3::WiredWaynets*>(korv3::waynet_hooks()) != nullptr);
    const korv3::VehicleCallbacks& c = korv3::vehicle_callbacks();
    // The array follows the slot order, so digit n of the entries string stands for slot 17 + n:
    // the first digit is slot 18, the ninth slot 26. Moving an element would change which callback
    // a digit in the expected strings speaks for.
    const bool entries[] = {c.feet_pass_object != nullptr,     c.object_record != nullptr,
                            c.object_second_record != nullptr, c.object_team != nullptr,
                            c.destroyed_by_impact != nullptr,  c.object_position != nullptr,
                            c.object_node_position != nullptr, c.object_mass != nullptr,
                            c.object_rotate != nullptr};
    s += "entries:";
    for (const bool e : entries) s += e ? '1' : '0';
    // The three digits are net_replaced, place_node and arranged_node in that order. After an
    // uninstall the string reads 110, so arranged_node is the one notice that goes away with the
    // link.
    const korv3::ai::EditNetHooks& n = korv3::ai::edit_net_hooks();
    s += " notices:";
    s += n.net_replaced != nullptr ? '1' : '0';
    s += n.place_node != nullptr ? '1' : '0';
    s += n.arranged_node != nullptr ? '1' : '0';
    return s;
}

class VehicleUnitTest : public ::testing::Test {
protected:
    // Hooks and callbacks are not touched here. A test starts from the defaults because the
    // TearDown before it put them back.
    void SetUp() override {
        g_engine = FakeEngine{};
        korv3::ai::sensor_entities().clear();
        korv3::reset_vehicles();
    }
    // Clearing the link restores the eight interfaces but leaves the callbacks, two notices and
    // the entity release functions set. Those tables are therefore emptied by hand below, or the
    // first check of the install test would depend on which tests ran before it.
    void TearDown() override {
        (void)korv3::install_vehicle_hooks(nullptr);
        korv3::vehicle_callbacks() = korv3::VehicleCallbacks{};
        korv3::ai::edit_net_hooks() = korv3::ai::EditNetHooks{};
        korv3::vehicle_entity_release() = korv3::VehicleEntityRelease{};
        // This must come before reset_vehicles, which keeps the current stealth vehicle in the
        // registry. With the pointer still set, a test's local vehicle, already destroyed by now,
        // would stay listed for the next test.
        korv3::current_stealth_vehicle() = nullptr;
        korv3::reset_vehicles();
        korv3::ai::sensor_entities().clear();
        // The waynet and base pointers set by the tests lead to objects of the test body, so they
        // are nulled here. For the bases only slot 0 is covered: a test that fills another slot
        // has to empty it itself.
        korv3::waynet_module().field_base_waynet = nullptr;
        korv3::field_bases().count = 0;
        korv3::field_bases().bases[0] = nullptr;
        korv3::field_bases().busy = false;
        korv3::field_bases_called() = false;
    }
};

// Install, uninstall, install: the eight objects come and go with the link;
// the callbacks and the point notice outlive the clearing.
TEST_F(VehicleUnitTest, InstallUninstallInstallGoldens) {
    const std::string before = current_state();
    EXPECT_EQ(before,
              "vehicles=default stealth=default editor=default vehicle_editor=default controls=default "
              "field_bases=default field_cut=default waynets=default entries:000000000 notices:000");
    const korv3::EngineLink link = fake_link();
    const korv3::ai::EditNetHooks* table = korv3::install_vehicle_hooks(&link);
    // The install call hands back the address of the shared notice table, not a copy, so a caller
    // holding the result sees later changes to it.
    EXPECT_EQ(table, &korv3::ai::edit_net_hooks());
    const std::string installed =
        "vehicles=wired stealth=wired editor=wired vehicle_editor=wired controls=wired "
        "field_bases=wired field_cut=wired waynets=wired entries:111111111 notices:111";
    EXPECT_EQ(current_state(), installed);
    EXPECT_NE(korv3::vehicle_host().unported, nullptr);

    (void)korv3::install_vehicle_hooks(nullptr);
    EXPECT_EQ(current_state(),
              "vehicles=default stealth=default editor=default vehicle_editor=default controls=default "
              "field_bases=default field_cut=default waynets=default entries:111111111 notices:110");
    EXPECT_EQ(korv3::vehicle_host().unported, nullptr);
    EXPECT_EQ(korv3::vehicle_host().handle_for, nullptr);
    // Both release functions stay set although the host entries are null, so whoever calls them
    // after an uninstall still finds a function there.
    EXPECT_NE(korv3::vehicle_entity_release().release_entity, nullptr);
    EXPECT_NE(korv3::vehicle_entity_release().free_candidates, nullptr);

    (void)korv3::install_vehicle_hooks(&link);
    // The second install must bring back arranged_node as well as the eight objects, so the whole
    // string is compared with the first install's.
    EXPECT_EQ(current_state(), installed);
}

// The Wired objects report through host entry 1; with the link cleared the
// reports vanish.
TEST_F(VehicleUnitTest, ReportsGoThroughTheLinkUntilCleared) {
    const korv3::EngineLink link = fake_link();
    (void)korv3::install_vehicle_hooks(&link);
    korv3::veh_basic_hooks()->unported("a", {});
    korv3::stealth_hooks()->unported("b", {});
    korv3::editor_hooks()->unported("c", {});
    korv3::veh_controls_hooks()->unported("d", {});
    korv3::field_base_hooks()->unported("e", {});
    korv3::waynet_hooks()->unported("f", {});
    korv3::field_cut_hooks()->unported("g", {});  // no report reaches the log from the field cut
    // The vector fixes both the order and the absence of "g". Each name comes from a different
    // interface, so a missing letter tells which object failed to forward its report.
    EXPECT_EQ(g_engine.reports, (std::vector<std::string>{"a", "b", "c", "d", "e", "f"}));
    (void)korv3::install_vehicle_hooks(nullptr);
    // After the uninstall field_base_hooks() no longer returns the wired object, so one is built
    // here directly. It finds the host entry cleared, answers 0 and adds nothing, which leaves the
    // count at the six reports from before.
    korv3::WiredFieldBases wired;
    EXPECT_EQ(wired.unported("x", {}), 0);
    EXPECT_EQ(g_engine.reports.size(), 6u);
}

// Two vehicles given nodes and registered through slots 18 and 20 are live and
// listed, with their handles in the sensors' list; one unregistered leaves the
// other.
TEST_F(VehicleUnitTest, TwoVehiclesRegisteredOneUnregistered) {
    const korv3::EngineLink link = fake_link();
    (void)korv3::install_vehicle_hooks(&link);
    korv3::VehBasicHooks* h = korv3::veh_basic_hooks();
    BasicVehicle a, b;
    static qcls::Node node_a{}, node_b{};
    h->attach_node(&a, &node_a);
    h->register_vehicle(&a);
    h->attach_node(&b, &node_b);
    h->register_vehicle(&b);
    EXPECT_EQ(a.node, &node_a);
    EXPECT_TRUE(korv3::is_live_entity(&a));
    EXPECT_TRUE(korv3::is_live_entity(&b));
    // The list keeps the order of registration, which the lookup by name and the editable list
    // also depend on.
    EXPECT_EQ(korv3::vehicle_registry().vehicle_list, (std::vector<BasicVehicle*>{&a, &b}));
    EXPECT_EQ(korv3::ai::sensor_entities().size(), 2u);
    // Checked before the test calls handle_for itself further down, since that call raises the
    // counter too. Two registrations have asked for two handles.
    EXPECT_EQ(g_engine.handle_calls, 2);
    EXPECT_TRUE(g_engine.reports.empty());

    // Teardown mirrors the setup: the node is taken off with a null attach first, then the vehicle
    // leaves the registry.
    h->attach_node(&a, nullptr);
    h->unregister_vehicle(&a);
    EXPECT_FALSE(korv3::is_live_entity(&a));
    EXPECT_TRUE(korv3::is_live_entity(&b));
    EXPECT_EQ(korv3::vehicle_registry().vehicle_list, (std::vector<BasicVehicle*>{&b}));
    // The expected handle is computed again from the address of b. This works because the fake
    // derives a handle from the address and stores nothing.
    EXPECT_EQ(korv3::ai::sensor_entities(),
              (std::vector<korv3::ai::EntityHandle>{link.handle_for(nullptr, &b)}));
    EXPECT_TRUE(g_engine.reports.empty());
}

// An entity the callbacks do not know is reported once per call and answers
// 0; null answers 0 without a report; a registered vehicle answers for itself.
TEST_F(VehicleUnitTest, CallbacksOnKnownUnknownAndNullEntities) {
    const korv3::EngineLink link = fake_link();
    (void)korv3::install_vehicle_hooks(&link);
    const korv3::VehicleCallbacks& c = korv3::vehicle_callbacks();
    // An int stands in for the entity, so a callback that read vehicle fields through the pointer
    // would read foreign memory. The value is compared again after the calls to show that nothing
    // was written through it.
    int stranger = 0x5a5a;
    void* unknown = &stranger;

    struct Row {
        const char* entry;
        bool answered_zero;
    };
    // The calls run while the list is being built, one after the other, so the reports are already
    // recorded when the loop checks the rows. object_rotate returns nothing and cannot be a row,
    // which makes eight rows plus one call, nine reports in all.
    const std::vector<Row> rows = {
        {"18", !c.feet_pass_object(unknown)},
        {"19", c.object_record(unknown) == nullptr},
        {"20", c.object_second_record(unknown) == nullptr},
        {"21", c.object_team(unknown) == 0u},
        {"22", !c.destroyed_by_impact(unknown, 5.0f)},
        {"23", c.object_position(unknown) == nullptr},
        {"24", c.object_node_position(unknown) == nullptr},
        {"25", c.object_mass(unknown) == 0.0f},
    };
    c.object_rotate(unknown);
    for (const Row& r : rows) EXPECT_TRUE(r.answered_zero) << "entry " << r.entry;
    EXPECT_EQ(g_engine.reports, std::vector<std::string>(9, "0x004237c0 entity"));
    EXPECT_EQ(stranger, 0x5a5a);

    g_engine.reports.clear();
    EXPECT_FALSE(c.feet_pass_object(nullptr));
    EXPECT_EQ(c.object_record(nullptr), nullptr);
    EXPECT_EQ(c.object_team(nullptr), 0u);
    EXPECT_TRUE(g_engine.reports.empty());

    korv3::FieldBaseVehicle base;
    base.kind = 1;
    base.side = 0x4;
    BasicVehicle plain;
    plain.side = 0x8;
    // With alive at 0 the vehicle's team reads as 0 further down, although its side is 0x8. The
    // base, left at its default alive, answers with its own side 0x4.
    plain.alive = 0;
    korv3::veh_basic_hooks()->register_vehicle(&base);
    korv3::veh_basic_hooks()->register_vehicle(&plain);
    EXPECT_EQ(c.object_record(&plain), &plain);
    EXPECT_TRUE(c.feet_pass_object(&plain));
    EXPECT_FALSE(c.feet_pass_object(&base));
    EXPECT_EQ(c.object_team(&base), 0x4u);
    EXPECT_EQ(c.object_team(&plain), 0u);
    // Null is a valid answer here and not a sign of an unknown entity: the vehicle is registered,
    // and the empty report list below tells the two cases apart.
    EXPECT_EQ(c.object_second_record(&plain), nullptr);
    EXPECT_EQ(c.object_position(&plain), nullptr);
    EXPECT_TRUE(g_engine.reports.empty());

    // Cleared, the callbacks stay and keep working on the registry.
    (void)korv3::install_vehicle_hooks(nullptr);
    // c is a reference to the shared table, so these calls go through what is in it after the
    // uninstall. The unknown entity still answers null, but with the host entry cleared no report
    // is recorded.
    EXPECT_EQ(c.object_record(&plain), &plain);
    EXPECT_EQ(c.object_record(unknown), nullptr);
    EXPECT_TRUE(g_engine.reports.empty());
}

// The five refusals in order as the waynet, the bases, the mech, the busy and
// the called states change.
TEST_F(VehicleUnitTest, FieldBaseRefusalsInOrder) {
    int mech = 0;
    EXPECT_STREQ(korv3::field_base_refusal(nullptr), "no field bases in this mission");
    EXPECT_STREQ(korv3::field_base_refusal(&mech), "no field bases in this mission");
    // Raw zeroed storage, aligned for the type, stands for a waynet that is never constructed.
    // Getting past the first refusal takes no more than a pointer that is not null.
    alignas(korv3::McbWaynet) static unsigned char waynet_bytes[sizeof(korv3::McbWaynet)];
    korv3::waynet_module().field_base_waynet = reinterpret_cast<korv3::McbWaynet*>(waynet_bytes);
    EXPECT_STREQ(korv3::field_base_refusal(&mech), "no field base is up");
    korv3::FieldBaseVehicle base;
    // A base that is listed but has alive at 0 gives the same refusal as an empty list, so count
    // alone does not make a base available.
    base.alive = 0;
    korv3::field_bases().count = 1;
    korv3::field_bases().bases[0] = &base;
    EXPECT_STREQ(korv3::field_base_refusal(&mech), "no field base is up");
    base.alive = 1;
    // The missing mech is noticed only now. The same null argument at the top of the test gave the
    // waynet refusal, which shows that the mission's state is judged before the caller's mech.
    EXPECT_STREQ(korv3::field_base_refusal(nullptr), "no mech");
    korv3::field_bases().busy = true;
    EXPECT_STREQ(korv3::field_base_refusal(&mech), "the field bases are busy");
    korv3::field_bases().busy = false;
    EXPECT_STREQ(korv3::field_base_refusal(&mech), "the field bases are not called (M)");
    korv3::field_bases_called() = true;
    // Null means that nothing stands in the way, so a caller has to test for null before showing
    // the text.
    EXPECT_EQ(korv3::field_base_refusal(&mech), nullptr);
}

// Freeing an unknown pointer does nothing; the reset keeps only the stealth
// vehicle.
TEST_F(VehicleUnitTest, FreeUnknownAndResetKeepsStealth) {
    const korv3::EngineLink link = fake_link();
    (void)korv3::install_vehicle_hooks(&link);
    BasicVehicle stranger;
    // The vehicle is a local that was never registered, so a free that went ahead would release
    // memory that does not come from the heap. False and zero dropped handles show that the call
    // stopped at the lookup.
    EXPECT_FALSE(korv3::free_vehicle(&stranger));
    EXPECT_FALSE(korv3::free_vehicle(nullptr));
    EXPECT_EQ(g_engine.drop_calls, 0);

    BasicVehicle a, stealth;
    korv3::veh_basic_hooks()->register_vehicle(&a);
    korv3::veh_basic_hooks()->register_vehicle(&stealth);
    korv3::current_stealth_vehicle() = &stealth;
    // The vehicle named by current_stealth_vehicle survives with both its live state and its list
    // entry, while the other one loses both.
    korv3::reset_vehicles();
    EXPECT_FALSE(korv3::is_live_entity(&a));
    EXPECT_TRUE(korv3::is_live_entity(&stealth));
    EXPECT_EQ(korv3::vehicle_registry().vehicle_list, (std::vector<BasicVehicle*>{&stealth}));
}

// A freed vehicle is no longer live and its handle is dropped.
TEST_F(VehicleUnitTest, FreedVehicleIsNotLive) {
    const korv3::EngineLink link = fake_link();
    (void)korv3::install_vehicle_hooks(&link);
    // Made with new, unlike the vehicles on the stack in the other tests, because free_vehicle is
    // to succeed on it and nothing else in the test releases it. After the free, v is passed on
    // only as a value and the test does not read through it.
    auto* v = new BasicVehicle;
    korv3::veh_basic_hooks()->register_vehicle(v);
    ASSERT_TRUE(korv3::is_live_entity(v));
    EXPECT_TRUE(korv3::free_vehicle(v));
    EXPECT_FALSE(korv3::is_live_entity(v));
    EXPECT_TRUE(korv3::vehicle_registry().vehicle_list.empty());
    // A lower bound, so the test does not fix how many drop calls one free makes.
    EXPECT_GE(g_engine.drop_calls, 1);
}

// The field base hooks' own slots: 3 outside a campaign, a registered
// vehicle's own team, the report for anything else.
TEST_F(VehicleUnitTest, FieldBaseSlots) {
    const korv3::EngineLink link = fake_link();
    (void)korv3::install_vehicle_hooks(&link);
    korv3::FieldBaseHooks* h = korv3::field_base_hooks();
    EXPECT_EQ(h->campaign_base_count(), 3);
    BasicVehicle v;
    v.side = 0x10;
    korv3::veh_basic_hooks()->register_vehicle(&v);
    EXPECT_EQ(h->team_mask_of(&v), 0x10);
    int other = 0;
    EXPECT_EQ(h->team_mask_of(&other), 0);
    // The registered vehicle answered from its own side, 0x10, without a report. The one entry
    // comes from the int, whose mask is 0.
    EXPECT_EQ(g_engine.reports, (std::vector<std::string>{"entity.vt+0x28+0xc0"}));
}

// The installed brain hooks log the lance orders' reports: an order that
// reached nobody, and a lancemate's answer.
TEST_F(VehicleUnitTest, TheLanceOrderReportsGoToTheLog) {
    const korv3::EngineLink link = fake_link();
    // The brain hooks are installed by this wider call, not by install_vehicle_hooks. The
    // fixture's TearDown clears only the latter, so the test ends by passing null to the same
    // function.
    korv3::install_vehicle_unit_calls(&link);
    korv3::ai::BrainHooks* h = korv3::ai::brain_hooks();
    // The hooks print to stdout, so the text is caught by GoogleTest. Only one capture can be open
    // at a time, and each is closed by GetCapturedStdout before the next begins.
    testing::internal::CaptureStdout();
    h->lance_order_unheard(10, "no target");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "kv3: lance order: attack my target (10): no one heard it: no target\n");
    korv3::ai::AiParams params;
    params.pilot = "Rook";
    korv3::ai::Brain brain(nullptr, params);
    testing::internal::CaptureStdout();
    // The line is put together from three sources: the pilot name in the brain's parameters, order
    // 9 printed as "stop (9)", and the last argument 1 printed as "taken".
    h->lance_order(&brain, 9, nullptr, 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "kv3: lance order: Rook: stop (9): taken\n");
    korv3::install_vehicle_unit_calls(nullptr);
}

// The team masks of a registered vehicle change through the vehicle editor;
// an unknown entity is left alone.
TEST_F(VehicleUnitTest, VehicleEditorSetsTeamsOfRegisteredVehicles) {
    const korv3::EngineLink link = fake_link();
    (void)korv3::install_vehicle_hooks(&link);
    BasicVehicle v, stranger;
    korv3::veh_basic_hooks()->register_vehicle(&v);
    korv3::vehicle_editor_hooks()->set_teams(&v, 1, 2, 4);
    korv3::vehicle_editor_hooks()->set_teams(&stranger, 1, 2, 4);
    EXPECT_EQ(v.side, 1u);
    EXPECT_EQ(v.friends, 2u);
    EXPECT_EQ(v.hostiles, 4u);
    // Compared with a freshly built vehicle instead of a number, so the check holds whatever side
    // a new vehicle starts with.
    EXPECT_EQ(stranger.side, BasicVehicle{}.side);
}

// Without a world the point notice leaves the point where it was.
TEST_F(VehicleUnitTest, DropPointWithoutWorldKeepsThePoint) {
    float point[3] = {1, 2, 3};
    korv3::drop_point_to_ground(point);
    EXPECT_EQ(point[1], 2.0f);
    // There is no result to compare: the call passes by returning, so null has to be accepted.
    korv3::drop_point_to_ground(nullptr);
}

}  // namespace

namespace {

// Adds nothing to the fixture. GoogleTest wants a single fixture class per suite name, so the new
// name needs a class of its own.
class VehicleServicesTest : public VehicleUnitTest {};

TEST_F(VehicleServicesTest, TeamWordCodes) {
    BasicVehicle v;
    v.side = 1;
    v.friends = 2;
    v.hostiles = 4;
    struct Row {
        std::int32_t code;
        bool ok;
        std::uint32_t before;
    };
    // The codes rise in steps of 4: 192 reads side, 196 friends, 200 hostiles. The next step, 204,
    // is refused.
    for (const Row& r : {Row{192, true, 1}, Row{196, true, 2}, Row{200, true, 4}, Row{204, false, 0}}) {
        // The marker value shows that a refused code leaves the output alone. For 204 it is still
        // 0xDEAD after the call, while 196 puts 2 there.
        std::uint32_t out = 0xDEAD;
        EXPECT_EQ(korv3::team_word(&v, r.code, &out, nullptr), r.ok) << r.code;
        EXPECT_EQ(out, r.ok ? r.before : 0xDEADu) << r.code;
    }
    const std::uint32_t in = 0x80;
    std::uint32_t out = 0;
    // With an input given the word is written, and the output then holds the new value, not the
    // old one: friends goes from 2 to 0x80 and out reads 0x80. A caller that needs the old value
    // has to read it first with a null input.
    EXPECT_TRUE(korv3::team_word(&v, 196, &out, &in));
    EXPECT_EQ(v.friends, 0x80u);
    EXPECT_EQ(out, 0x80u);
    EXPECT_FALSE(korv3::team_word(&v, 204, &out, &in));
    EXPECT_EQ(v.side, 1u);
    EXPECT_EQ(v.hostiles, 4u);
}

TEST_F(VehicleServicesTest, InfoOfRegisteredStealthFieldBaseAndUnknown) {
    const korv3::EngineLink link = fake_link();
    (void)korv3::install_vehicle_hooks(&link);
    korv3::VehicleInfo info;
    // A marker like the one in the team word test: the two refused calls must leave the caller's
    // record as it was, so 42 has to survive them.
    info.health = 42.0f;
    BasicVehicle stranger;
    EXPECT_FALSE(korv3::vehicle_info(nullptr, info));
    EXPECT_FALSE(korv3::vehicle_info(&stranger, info));
    EXPECT_EQ(info.health, 42.0f);
    EXPECT_EQ(info.dynamics_kind, -1);

    qcls::Node node{};
    std::strcpy(node.name, "Stealth");
    BasicVehicle stealth;
    stealth.node = &node;
    stealth.side = 8;
    // The reported position is taken from the matrix, where element 9 is the x value: 5 put there
    // comes out as position[0]. The vehicle's separate position field is not set here.
    stealth.matrix[9] = 5.0f;
    korv3::veh_basic_hooks()->register_vehicle(&stealth);
    korv3::current_stealth_vehicle() = &stealth;
    ASSERT_TRUE(korv3::vehicle_info(&stealth, info));
    EXPECT_EQ(info.node, &node);
    EXPECT_STREQ(korv3::name_text(info.node), "Stealth");
    EXPECT_EQ(info.own_team, 8u);
    EXPECT_EQ(info.position[0], 5.0f);
    EXPECT_FALSE(info.field_base);
    EXPECT_EQ(info.index, -1);
    // The 42 from before is gone. A successful call overwrites the health even when the result is
    // 0, so one record can be used again for several vehicles.
    EXPECT_EQ(info.health, 0.0f);

    korv3::FieldBaseVehicle base;
    base.kind = 1;
    static qcls::Node arm{};
    // The same node goes into two part slots, 0 and 5, and bays comes out as 2, so filled slots
    // are what counts and not different nodes.
    base.parts[0] = &arm;
    base.parts[5] = &arm;
    // The index in the result is the slot in this table, here 1. count is not raised, and the base
    // is found all the same.
    korv3::field_bases().bases[1] = &base;
    korv3::veh_basic_hooks()->register_vehicle(&base);
    ASSERT_TRUE(korv3::vehicle_info(&base, info));
    EXPECT_TRUE(info.field_base);
    EXPECT_EQ(info.bays, 2);
    EXPECT_EQ(info.index, 1);
    EXPECT_TRUE(korv3::is_field_base(&base));
    EXPECT_FALSE(korv3::is_field_base(&stealth));
    // Needed because TearDown empties only slot 0, and base is a local. The list check after it
    // shows that a base counts as a vehicle through its registration, even when it has left this
    // table.
    korv3::field_bases().bases[1] = nullptr;
    EXPECT_EQ(korv3::vehicles_but_stealth(), (std::vector<BasicVehicle*>{&base}));
    EXPECT_STREQ(korv3::name_text(nullptr), "");
}

TEST_F(VehicleServicesTest, ByNameGivesTheEarlierOfTwo) {
    const korv3::EngineLink link = fake_link();
    (void)korv3::install_vehicle_hooks(&link);
    qcls::Node n1{}, n2{};
    std::strcpy(n1.name, "tank");
    std::strcpy(n2.name, "tank");
    BasicVehicle first, second, unnamed;
    first.node = &n1;
    second.node = &n2;
    // Registered first and given no node, so the search meets it before any match and has to step
    // over a vehicle without a name.
    korv3::veh_basic_hooks()->register_vehicle(&unnamed);
    korv3::veh_basic_hooks()->register_vehicle(&first);
    korv3::veh_basic_hooks()->register_vehicle(&second);
    EXPECT_EQ(korv3::vehicle_by_name("tank"), &first);
    // The whole name must match: "tan" is only the beginning of "tank" and finds nothing.
    EXPECT_EQ(korv3::vehicle_by_name("tan"), nullptr);
    EXPECT_EQ(korv3::vehicle_by_name(nullptr), nullptr);
}

}  // namespace

namespace {

korv3::Waynet* g_current = nullptr;

// Waynets built by the test instead of the AI net editor.
class BuildingWaynets : public korv3::WiredWaynets {
public:
    korv3::Waynet* load_waynet(std::int32_t number, const char* name) override {
        // Each successful load creates a new object, which passes to the caller and is given back
        // through unload_waynet. The fail flag plays a net that cannot be loaded.
        return fail ? nullptr : new korv3::Waynet(number, name);
    }
    bool fail = false;
};

class WaynetQueriesTest : public VehicleUnitTest {
protected:
    void SetUp() override {
        VehicleUnitTest::SetUp();
        (void)korv3::install_vehicle_hooks(&link_);
        // Has to follow the install, which puts its own wired waynet object in place and would
        // replace this one.
        korv3::set_waynet_hooks(&hooks_);
        // The current waynet is kept in g_current, so a test can either go through the hooks or
        // set the global directly and get the same effect.
        korv3::waynet_access().current = [] { return g_current; };
        korv3::waynet_access().set_current = [](korv3::Waynet* w) { g_current = w; };
    }
    void TearDown() override {
        // The loop runs over a copy because unload_waynet takes the entry out of known_waynets,
        // which would upset an iteration over the original. The registry stores const pointers,
        // hence the cast.
        for (const void* w : std::vector<const void*>(korv3::vehicle_registry().known_waynets.begin(),
                                                      korv3::vehicle_registry().known_waynets.end()))
            korv3::unload_waynet(const_cast<void*>(w));
        g_current = nullptr;
        korv3::waynet_access() = korv3::WaynetAccess{};
        korv3::waynet_module().live_waynets = 0;
        VehicleUnitTest::TearDown();
    }
    korv3::EngineLink link_ = fake_link();
    BuildingWaynets hooks_;
};

TEST_F(WaynetQueriesTest, LoadedOnceUnloadedOnce) {
    korv3::Waynet* w = korv3::load_waynet("nav1");
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(korv3::is_known_waynet(w));
    EXPECT_EQ(korv3::vehicle_registry().known_waynets.size(), 1u);
    EXPECT_TRUE(korv3::unload_waynet(w));
    // The address is no longer in the known set, so a second unload answers false. The test relies
    // on this being a plain refusal, as w is not a usable waynet any more.
    EXPECT_FALSE(korv3::unload_waynet(w));
    EXPECT_FALSE(korv3::is_known_waynet(w));
    // A failed load must not leave a trace: the null result is returned and the set stays empty,
    // so no null entry can turn up among the known waynets.
    hooks_.fail = true;
    EXPECT_EQ(korv3::load_waynet("nav2"), nullptr);
    EXPECT_TRUE(korv3::vehicle_registry().known_waynets.empty());
}

// The keys step only a known waynet or the field base's; the current one
// comes through the engine's accessors.
TEST_F(WaynetQueriesTest, CommandsOnKnownAndUnknownWaynets) {
    EXPECT_FALSE(korv3::waynet_command(55, nullptr));
    // Built directly and not through load_waynet, so it can be made current but is never known.
    // Both step commands are refused for it, although current_waynet returns it.
    korv3::Waynet stranger(10050, "stranger");
    korv3::waynet_hooks()->set_current_waynet(&stranger);
    EXPECT_EQ(korv3::waynet_hooks()->current_waynet(), &stranger);
    EXPECT_FALSE(korv3::waynet_command(55, nullptr));
    EXPECT_FALSE(korv3::waynet_command(54, nullptr));

    korv3::Waynet* w = korv3::load_waynet("nav1");
    ASSERT_NE(w, nullptr);
    g_current = w;
    EXPECT_TRUE(korv3::waynet_command(55, nullptr));
    EXPECT_TRUE(korv3::waynet_command(54, nullptr));
    g_current = nullptr;
}

// Known gap kept from the old game: in a multiplayer game the station check
// asks slot 58, which keeps its report and answers 0, so nothing deploys and
// no message shows.
class MultiplayerFieldBases : public korv3::WiredFieldBases {
public:
    std::int32_t engine_mode() override { return 3; }
};

TEST_F(VehicleUnitTest, MultiplayerDeploymentCheckStopsAtItsFirstReport) {
    const korv3::EngineLink link = fake_link();
    (void)korv3::install_vehicle_hooks(&link);
    MultiplayerFieldBases hooks;
    // Set after the install so that it replaces the wired field bases. It derives from them and
    // changes only the mode, so its reports still go to the fake link.
    korv3::set_field_base_hooks(&hooks);
    korv3::field_bases_update(0.1f);
    // Exactly one entry: had the check gone on past slot 58, further reports could follow in the
    // list, and the marker would not have to be null.
    EXPECT_EQ(g_engine.reports, (std::vector<std::string>{"0x00479480+0xa8"}));
    EXPECT_EQ(korv3::station_marker(), nullptr);
    // The hook object is a local, so it is taken out before it goes out of scope.
    korv3::set_field_base_hooks(nullptr);
}

}  // namespace

namespace {

// The stealth hooks' aiv record exists only between slots 9 and 11; a name the
// aiv file does not hold places nothing; slots 6 and 8 take null.
TEST_F(VehicleUnitTest, StealthRecordOnlyBetweenSlots9And11) {
    const korv3::EngineLink link = fake_link();
    (void)korv3::install_vehicle_hooks(&link);
    auto* h = dynamic_cast<korv3::WiredStealth*>(korv3::stealth_hooks());
    ASSERT_NE(h, nullptr);
    float at[3] = {1, 2, 3};
    float heading = 0.5f;
    // Without a record the lookup answers false. Together with the second call it shows that both
    // a missing record and a missing name leave position and heading as the caller set them.
    EXPECT_FALSE(h->mission_vehicle_lookup(nullptr, "stealth", at, &heading));
    EXPECT_EQ(h->record(), nullptr);
    void* record = h->new_mission_vehicle();
    EXPECT_NE(record, nullptr);
    EXPECT_EQ(h->record(), record);
    EXPECT_FALSE(h->mission_vehicle_lookup(record, "stealth", at, &heading));
    EXPECT_EQ(at[1], 2.0f);
    EXPECT_EQ(heading, 0.5f);
    h->free_mission_vehicle(record);
    EXPECT_EQ(h->record(), nullptr);
    EXPECT_EQ(h->find_value(nullptr, "stealth"), nullptr);
    h->free_reader_file(nullptr);
    EXPECT_TRUE(g_engine.reports.empty());
}

}  // namespace

namespace {

// Slot 44 on anything but a mech reports and repairs nothing; slot 47 names
// only a waypoint whose name flag is set; slot 46 is null without the field
// base's waynet.
TEST_F(VehicleUnitTest, FieldBaseRepairPointAndNameSlots) {
    const korv3::EngineLink link = fake_link();
    (void)korv3::install_vehicle_hooks(&link);
    korv3::FieldBaseHooks* h = korv3::field_base_hooks();
    BasicVehicle v;
    korv3::veh_basic_hooks()->register_vehicle(&v);
    h->repair(&v, 0.5f);
    EXPECT_EQ(g_engine.reports, (std::vector<std::string>{"0x004154e0"}));
    EXPECT_EQ(h->guidance_point(), nullptr);

    const float at[3] = {1, 0, 2};
    // The flag and the text are then set by hand, so the two points differ in the flag alone and
    // the result does not rest on what the constructor makes of its arguments.
    korv3::WaynetPoint named("wp1", "", at, nullptr, 0, false, false, false, false, false);
    named.has_name = true;
    named.name_text = "wp1";
    korv3::WaynetPoint unnamed("wp2", "", at, nullptr, 0, false, false, false, false, false);
    unnamed.name_text = "wp2";
    unnamed.has_name = false;  // the name flag clear, the name there
    EXPECT_STREQ(h->point_name(static_cast<qnet::Element*>(&named)), "wp1");
    EXPECT_EQ(h->point_name(static_cast<qnet::Element*>(&unnamed)), nullptr);
    EXPECT_EQ(h->point_name(nullptr), nullptr);
}

// The editor's teleport moves the stealth vehicle and nothing without one.
TEST_F(VehicleUnitTest, EditorTeleportPlacesTheStealthVehicle) {
    const korv3::EngineLink link = fake_link();
    (void)korv3::install_vehicle_hooks(&link);
    const float to[3] = {10, 3, -4};
    korv3::editor_hooks()->teleport(to);  // no stealth vehicle: nothing
    EXPECT_TRUE(g_engine.reports.empty());
    BasicVehicle stealth;
    // The controls belong to the test: they are deleted at the end, and the pointer is cleared so
    // that the vehicle does not keep a freed address when it is destroyed.
    stealth.controls = new korv3::VehicleControls;
    korv3::current_stealth_vehicle() = &stealth;
    korv3::editor_hooks()->teleport(to);
    // Only x and z are checked. The height is left open, so the test does not say whether 3 is
    // kept.
    EXPECT_EQ(stealth.position[0], 10.0f);
    EXPECT_EQ(stealth.position[2], -4.0f);
    delete stealth.controls;
    stealth.controls = nullptr;
}

}  // namespace

namespace {

class AiControls : public korv3::VehicleControls {
public:
    bool is_ai_driven() override { return true; }
};

std::vector<void*> g_objects;

// The editable list: registered vehicles with AI controls and a node, in the
// sensors' order; a vehicle without AI controls is left out.
TEST_F(VehicleUnitTest, EditableListLeavesOutVehiclesWithoutAiControls) {
    korv3::EngineLink link = fake_link();
    // The common fake cannot turn a handle back into an object, so this pair uses a list. The
    // object is pushed before the size is read, which makes the first handle 0x100001 for index 0
    // and the second 0x100002 for index 1.
    link.handle_for = [](qgame::Unported*, void* object) {
        g_objects.push_back(object);
        return static_cast<std::uint32_t>(0x100000 + g_objects.size());
    };
    link.object_for_handle = [](qgame::Unported*, std::uint32_t handle) -> void* {
        // The subtraction is unsigned, so a handle below the first one wraps to a huge index and
        // fails the bound check below: handle 0 gives 0xFFEFFFFF and therefore null.
        const std::size_t i = handle - 0x100001u;
        return i < g_objects.size() ? g_objects[i] : nullptr;
    };
    g_objects.clear();
    (void)korv3::install_vehicle_hooks(&link);
    qcls::Node n1{}, n2{}, n3{};
    std::strcpy(n1.name, "apc");
    std::strcpy(n2.name, "jeep");
    std::strcpy(n3.name, "truck");
    AiControls ai1, ai3;
    korv3::VehicleControls plain;
    BasicVehicle truck, jeep, apc, nameless;
    apc.node = &n1;
    apc.controls = &ai1;
    jeep.node = &n2;
    jeep.controls = &plain;
    truck.node = &n3;
    truck.controls = &ai3;
    // Has AI controls but no node, so it tests the second condition by itself, while jeep tests
    // the first with a node and plain controls.
    nameless.controls = &ai1;
    // The order differs from that of the names, so the result truck, apc shows that the list is
    // not sorted.
    for (BasicVehicle* v : {&truck, &jeep, &apc, &nameless}) korv3::veh_basic_hooks()->register_vehicle(v);
    const auto list = korv3::vehicle_editor_hooks()->editable_entities();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_STREQ(list[0].name, "truck");
    EXPECT_EQ(list[0].entity, &truck);
    EXPECT_STREQ(list[1].name, "apc");
    // The controls are locals of the test, so they are detached before the vehicles are destroyed.
    truck.controls = nullptr;
    apc.controls = nullptr;
    nameless.controls = nullptr;
    jeep.controls = nullptr;
    EXPECT_TRUE(korv3::VehicleEditorHooks{}.editable_entities().empty());
}

}  // namespace

namespace {

// Freeing the stealth vehicle always succeeds and clears the stealth record,
// registered or not.
TEST_F(VehicleUnitTest, FreeingTheStealthVehicleClearsItsRecord) {
    const korv3::EngineLink link = fake_link();
    (void)korv3::install_vehicle_hooks(&link);
    // The test does not register this vehicle. The create call makes it the current stealth
    // vehicle, and that is the record the free has to clear.
    korv3::BasicVehicle* v = korv3::create_stealth_vehicle(new korv3::StealthControls);
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(korv3::current_stealth_vehicle(), v);
    EXPECT_TRUE(korv3::free_vehicle(v));
    EXPECT_EQ(korv3::current_stealth_vehicle(), nullptr);
    EXPECT_FALSE(korv3::is_live_entity(v));
}

}  // namespace

namespace {

// Without brains in play the two halves keep nothing; the second half empties
// what the first kept.
TEST_F(VehicleUnitTest, RebindWithoutBrainsKeepsNothing) {
    const korv3::EngineLink link = fake_link();
    (void)korv3::install_vehicle_hooks(&link);
    BasicVehicle plain;
    plain.controls = nullptr;
    korv3::veh_basic_hooks()->register_vehicle(&plain);
    EXPECT_TRUE(korv3::brains_in_play().empty());
    // Only the address is of use here: it stands for a net to compare with, and with no brains in
    // play there is nothing to compare.
    alignas(8) static unsigned char net_bytes[64];
    auto* old_net = reinterpret_cast<korv3::ai::CompiledNet*>(net_bytes);
    korv3::rebind_brains(old_net, nullptr);
    EXPECT_TRUE(korv3::vehicle_registry().rebind_list.empty());
    korv3::rebind_brains(nullptr, nullptr);
    EXPECT_TRUE(korv3::vehicle_registry().rebind_list.empty());
}

}  // namespace

namespace {

// A brain running on the old net is unwound by the first half and started on
// the new net by the second; a brain on another net is left alone.
TEST_F(VehicleUnitTest, RebindMovesBrainsFromTheOldNetToTheNew) {
    const korv3::EngineLink link = fake_link();
    (void)korv3::install_vehicle_hooks(&link);
    int item = 0;
    korv3::ai::AiParams params;
    korv3::ai::AiVehicleControls controls(&item, nullptr, params);
    ASSERT_NE(controls.brain, nullptr);
    BasicVehicle v;
    v.controls = &controls;
    korv3::veh_basic_hooks()->register_vehicle(&v);
    ASSERT_EQ(korv3::brains_in_play(), (std::vector<korv3::ai::Brain*>{controls.brain.get()}));

    korv3::Waynet old_net(10001, "old"), new_net(10002, "new"), other(10003, "other");
    // The brain has not started any net yet, so naming one finds no match and the list stays
    // empty.
    korv3::rebind_brains(&other, nullptr);
    EXPECT_TRUE(korv3::vehicle_registry().rebind_list.empty());

    ASSERT_TRUE(controls.brain->start_net(&old_net));
    {
        // A null new net selects the first half: the brain leaves the old net and is remembered in
        // rebind_list. The second half needs that list, so the two calls must come in this order.
        korv3::rebind_brains(&old_net, nullptr);
        EXPECT_EQ(korv3::vehicle_registry().rebind_list.size(), 1u);
        korv3::rebind_brains(&old_net, &new_net);
        EXPECT_TRUE(korv3::vehicle_registry().rebind_list.empty());
        // leave_net serves as the probe, since it answers true only for the net the brain runs on.
        // It also takes the brain off new_net, which is destroyed before the controls because it
        // was declared later.
        EXPECT_FALSE(controls.brain->leave_net(&old_net));
        EXPECT_TRUE(controls.brain->leave_net(&new_net));
    }
    // Detaches the test's own controls and takes the local vehicle out of the registry before
    // either is destroyed.
    v.controls = nullptr;
    korv3::veh_basic_hooks()->unregister_vehicle(&v);
}

// An AI mech's brain is no registered vehicle's: it is moved to the new net as
// well, not left stepping the old net's freed nodes.
TEST_F(VehicleUnitTest, RebindMovesAMechsBrainThatNoRegisteredVehicleHolds) {
    const korv3::EngineLink link = fake_link();
    (void)korv3::install_vehicle_hooks(&link);
    int item = 0;
    korv3::ai::AiParams params;
    korv3::ai::AiVehicleControls mech(&item, nullptr, params);
    ASSERT_NE(mech.brain, nullptr);
    // Proves the starting point: the controls have a brain, but no vehicle holds them, so a rebind
    // that went through brains_in_play alone would miss it.
    EXPECT_TRUE(korv3::brains_in_play().empty());
    korv3::Waynet old_net(10011, "old"), new_net(10012, "new");
    ASSERT_TRUE(mech.brain->start_net(&old_net));
    korv3::rebind_brains(&old_net, nullptr);
    EXPECT_EQ(korv3::vehicle_registry().rebind_list.size(), 1u);
    EXPECT_FALSE(mech.brain->leave_net(&old_net)) << "the brain still runs the old net";
    korv3::rebind_brains(&old_net, &new_net);
    EXPECT_TRUE(mech.brain->leave_net(&new_net));
}

}  // namespace
