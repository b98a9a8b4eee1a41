// The set of mechs and its forgetting, the side test of a target's flag word
// and the per-entity frame step's dispatch and report.

#include "korv3/engine/entities/vehicle_life.h"

#include "korv3/engine/base/wiring.h"
#include "korv3/engine/entities/command_target.h"
#include "korv3/engine/entities/entity_registry.h"
#include "korv3/mech/mech_parts.h"
#include "korv3/mech/mech_update.h"
#include "korv3/mech/vehicle_record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

korv3::VehicleRecord* fake_vehicle(std::uintptr_t n) {
    return reinterpret_cast<korv3::VehicleRecord*>(n * 16);
}

std::map<std::uint32_t, void*> g_objects;

korv3::EngineLink object_link() {
    korv3::EngineLink link;
    link.object_for_handle = [](qgame::Unported*, std::uint32_t h) -> void* {
        const auto it = g_objects.find(h);
        return it != g_objects.end() ? it->second : nullptr;
    };
    return link;
}

TEST(ForgetMech, RemovesEveryCopyOfItsHandleAndLeavesTheRest) {
    korv3::mech_set_clear();
    korv3::mech_set_add(fake_vehicle(1));
    korv3::mech_set_add(fake_vehicle(2));
    g_objects = {{0x100001, fake_vehicle(1)}, {0x100002, fake_vehicle(2)}};
    // 0x100009 names nothing: kept.
    std::vector<std::uint32_t> sensors = {0x100001, 0x100002, 0x100001, 0x100009, 0x100001};
    korv3::forget_mech(fake_vehicle(1), sensors, object_link());
    EXPECT_EQ(sensors, (std::vector<std::uint32_t>{0x100002, 0x100009}));
    EXPECT_FALSE(korv3::is_mech(fake_vehicle(1)));
    EXPECT_TRUE(korv3::is_mech(fake_vehicle(2)));
    // A null vehicle and an unwired link change nothing in the list.
    korv3::forget_mech(nullptr, sensors, object_link());
    korv3::forget_mech(fake_vehicle(2), sensors, korv3::EngineLink{});
    EXPECT_EQ(sensors, (std::vector<std::uint32_t>{0x100002, 0x100009}));
    EXPECT_FALSE(korv3::is_mech(fake_vehicle(2)));
    EXPECT_FALSE(korv3::is_mech(nullptr));
}

// Only a record the build registered is a mech: memory that holds a byte copy
// of a registered mech, and a record made but never registered, are not.
TEST(IsMech, MemoryThatLooksLikeAMechIsNoMech) {
    korv3::mech_set_clear();
    korv3::VehicleRecord mech;
    mech.alive = 1;
    korv3::mech_set_add(&mech);
    alignas(korv3::VehicleRecord) unsigned char copy[sizeof(korv3::VehicleRecord)];
    std::memcpy(copy, static_cast<const void*>(&mech), sizeof copy);
    korv3::VehicleRecord unregistered;
    EXPECT_TRUE(korv3::is_mech(&mech));
    EXPECT_FALSE(korv3::is_mech(reinterpret_cast<const korv3::VehicleRecord*>(copy)));
    EXPECT_FALSE(korv3::is_mech(&unregistered));
    EXPECT_EQ(korv3::mech_entity(copy), nullptr);
    EXPECT_EQ(korv3::mech_entity(&mech), &mech);
    korv3::mech_set_clear();
    EXPECT_FALSE(korv3::is_mech(&mech));
}

int g_parts_deleted = 0;

class CountedPart : public korv3::MechPart {
public:
    ~CountedPart() override { ++g_parts_deleted; }
};

TEST(DiscardedParts, EachMissionLoadDeletesThemAndEmptiesTheMechSet) {
    korv3::reset_mech_registry();
    g_parts_deleted = 0;
    korv3::keep_part(new CountedPart);
    korv3::keep_part(new CountedPart);
    korv3::keep_part(nullptr);
    korv3::mech_set_add(fake_vehicle(3));
    EXPECT_EQ(korv3::discarded_part_count(), 2U);
    EXPECT_EQ(g_parts_deleted, 0);
    korv3::reset_mech_registry();
    EXPECT_EQ(g_parts_deleted, 2);
    EXPECT_EQ(korv3::discarded_part_count(), 0U);
    EXPECT_FALSE(korv3::is_mech(fake_vehicle(3)));
}

// The mission load's first step: the sensors keep only the handle of the old
// global 0x609A2C (none for 0), and the mech registry starts afresh.
std::uint32_t g_sensor_handle = 0;
TEST(MissionLoadReset, SensorsKeepTheOldGlobalsHandleAndTheRegistryEmpties) {
    std::vector<std::uint32_t> sensors = {0x100003, 0x100004};
    korv3::CommandTargetEnv saved = korv3::command_target_env();
    korv3::command_target_env().sensor_entities = &sensors;
    const korv3::EngineLink saved_link = korv3::game_link();
    korv3::game_link().engine = reinterpret_cast<qgame::Unported*>(std::uintptr_t{0x10});
    korv3::game_link().old_read = [](qgame::Unported*, std::uint32_t address) {
        return address == 0x00609A2CU ? g_sensor_handle : 0U;
    };
    g_parts_deleted = 0;
    korv3::keep_part(new CountedPart);
    korv3::mech_set_add(fake_vehicle(5));
    g_sensor_handle = 0x100009;
    korv3::mission_load_reset();
    EXPECT_EQ(sensors, (std::vector<std::uint32_t>{0x100009}));
    EXPECT_EQ(g_parts_deleted, 1);
    EXPECT_FALSE(korv3::is_mech(fake_vehicle(5)));
    g_sensor_handle = 0;
    korv3::mission_load_reset();
    EXPECT_TRUE(sensors.empty());
    // Without a link the list is only emptied; without a list the registry still resets.
    sensors = {7};
    korv3::game_link() = korv3::EngineLink{};
    korv3::mission_load_reset();
    EXPECT_TRUE(sensors.empty());
    korv3::command_target_env().sensor_entities = nullptr;
    korv3::keep_part(new CountedPart);
    korv3::mission_load_reset();
    EXPECT_EQ(g_parts_deleted, 2);
    korv3::command_target_env() = saved;
    korv3::game_link() = saved_link;
}

TEST(SideClear, SideZeroTestsBitTwoAndSideTwoBitsTwoAndThree) {
    struct Case {
        std::uint32_t flags;
        std::int32_t side;
        std::int32_t clear;
    } cases[] = {
        {0x0, 0, 1}, {0x4, 0, 0}, {0x8, 0, 1}, {0x4, 2, 0},
        {0x8, 2, 0}, {0x3, 2, 1}, {0x8, 1, 0}, {0x4, 1, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(korv3::side_clear_bits(c.flags, c.side), c.clear) << c.flags << " side " << c.side;
    }
}

struct Reported {
    std::string label;
    std::vector<std::uint32_t> args;
};
std::vector<Reported> g_reports;
std::vector<std::string> g_steps;

class EntityUpdateTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_reports.clear();
        g_steps.clear();
        saved_ = korv3::entity_update_steps();
        saved_link_ = korv3::game_link();
        korv3::EngineLink& link = korv3::game_link();
        link.engine = &engine_;
        link.unported = [](qgame::Unported*, const char* name, qgame::UnportedArgs args) -> std::int64_t {
            Reported r{name, {}};
            for (std::size_t i = 0; i < args.size(); ++i) r.args.push_back(args[i].value);
            g_reports.push_back(r);
            return 0;
        };
        korv3::EntityUpdateSteps& s = korv3::entity_update_steps();
        s.mech = [](std::uint32_t h, float) { return take("mech", h, 1); };
        s.ordered_marker = [](std::uint32_t h) { return take("marker", h, 2); };
        s.stealth_vehicle = [](std::uint32_t h, float) { return take("stealth", h, 3); };
        s.live_entity = [](std::uint32_t h, float) { return take("live", h, 4); };
        s.mission_entity = [](std::uint32_t h, float) { return take("mission", h, 5); };
    }
    void TearDown() override {
        korv3::entity_update_steps() = saved_;
        korv3::game_link() = saved_link_;
    }
    // Each step records that it was asked and takes only its own handle.
    static bool take(const char* step, std::uint32_t handle, std::uint32_t own) {
        g_steps.push_back(step);
        return handle == own;
    }
    korv3::EntityUpdateSteps saved_;
    korv3::EngineLink saved_link_;
    qgame::Unported engine_;
};

TEST_F(EntityUpdateTest, FirstStepThatTakesTheHandleStopsTheDispatch) {
    struct Case {
        std::uint32_t handle;
        std::size_t asked;
    } cases[] = {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}};
    for (const Case& c : cases) {
        g_steps.clear();
        korv3::entity_update(0.1F, c.handle);
        EXPECT_EQ(g_steps.size(), c.asked) << c.handle;
    }
    EXPECT_TRUE(g_reports.empty());
}

std::vector<std::uint32_t> g_passed;

// Every entity of the sensors' list gets its step, each pass starting one
// place after where the last one started; without a list nothing is stepped.
TEST_F(EntityUpdateTest, TheAllEntitiesPassStartsOnePlaceOnEachTime) {
    korv3::entity_update_steps().mech = [](std::uint32_t h, float) {
        g_passed.push_back(h);
        return true;
    };
    std::vector<std::uint32_t>* const saved_list = korv3::command_target_env().sensor_entities;
    korv3::command_target_env().sensor_entities = nullptr;
    g_passed.clear();
    korv3::update_entities(0.1F);
    EXPECT_TRUE(g_passed.empty());
    std::vector<std::uint32_t> list = {1, 2, 3};
    korv3::command_target_env().sensor_entities = &list;
    korv3::update_entities(0.1F);
    const std::vector<std::uint32_t> first = g_passed;
    g_passed.clear();
    korv3::update_entities(0.1F);
    ASSERT_EQ(first.size(), 3U);
    ASSERT_EQ(g_passed.size(), 3U);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(g_passed[i], first[(i + 1) % 3]) << i;
    EXPECT_EQ(korv3::entity_pass_gate().in_pass, 0);
    EXPECT_TRUE(g_reports.empty());
    korv3::command_target_env().sensor_entities = saved_list;
}

// A pass that starts at index 1 of three handles steps 1, 2, 0 and the next
// starts at 2; a saved place the list no longer reaches starts at its head;
// a step that asks for a pass while one runs is not answered.
TEST_F(EntityUpdateTest, TheRoundRobinStartsAtTheSavedPlaceInsideTheList) {
    korv3::entity_update_steps().mech = [](std::uint32_t h, float) {
        g_passed.push_back(h);
        if (h == 30) korv3::update_entities(0.1F);  // from inside the pass
        return true;
    };
    std::vector<std::uint32_t>* const saved_list = korv3::command_target_env().sensor_entities;
    std::vector<std::uint32_t> five = {1, 2, 3, 4, 5};
    // One pass over a single entry brings the saved place back to 0.
    std::vector<std::uint32_t> one = {99};
    korv3::command_target_env().sensor_entities = &one;
    korv3::update_entities(0.1F);
    g_passed.clear();
    std::vector<std::uint32_t> three = {10, 20, 30};
    korv3::command_target_env().sensor_entities = &three;
    korv3::update_entities(0.1F);
    EXPECT_EQ(g_passed, (std::vector<std::uint32_t>{10, 20, 30}));
    g_passed.clear();
    korv3::update_entities(0.1F);
    EXPECT_EQ(g_passed, (std::vector<std::uint32_t>{20, 30, 10})) << "1, 2, 0";
    g_passed.clear();
    korv3::update_entities(0.1F);
    EXPECT_EQ(g_passed, (std::vector<std::uint32_t>{30, 10, 20})) << "the next pass starts at 2";
    // The saved place wrapped to 0; move it to 3 on a longer list and shrink
    // the list under it.
    korv3::command_target_env().sensor_entities = &five;
    for (int i = 0; i < 3; ++i) korv3::update_entities(0.1F);
    g_passed.clear();
    std::vector<std::uint32_t> two = {7, 8};
    korv3::command_target_env().sensor_entities = &two;
    korv3::update_entities(0.1F);
    EXPECT_EQ(g_passed, (std::vector<std::uint32_t>{7, 8})) << "a place outside the list starts at 0";
    g_passed.clear();
    korv3::update_entities(0.1F);
    EXPECT_EQ(g_passed, (std::vector<std::uint32_t>{8, 7})) << "and the next pass at 1";
    korv3::command_target_env().sensor_entities = saved_list;
}

TEST_F(EntityUpdateTest, AHandleNamingNothingIsReportedOnceEachCall) {
    korv3::entity_update(0.1F, 0x100077);
    korv3::entity_update(0.1F, 0x100077);
    ASSERT_EQ(g_reports.size(), 2U);
    EXPECT_EQ(g_reports[0].label, "entity vt+0x34");
    EXPECT_EQ(g_reports[0].args, (std::vector<std::uint32_t>{0x100077}));
    korv3::game_link() = korv3::EngineLink{};
    korv3::entity_update(0.1F, 0x100077);  // no link: nothing to report to
    EXPECT_EQ(g_reports.size(), 2U);
}

}  // namespace

// The mech animation table's vehicle_gone: a mech leaves the registry, the set
// of mechs and the handles, and its record is freed; anything else is left.
std::vector<void*> g_dropped;
TEST(FreeMech, RemovesAMechFromEveryRegistryAndFreesIt) {
    korv3::wire_engine(nullptr);
    korv3::mech_set_clear();
    korv3::clear_named_entities();
    g_dropped.clear();
    korv3::EngineLink link;
    link.engine = reinterpret_cast<qgame::Unported*>(std::uintptr_t{0x10});
    link.handle_for = [](qgame::Unported*, void* object) -> std::uint32_t {
        return object != nullptr ? 0x100005 : 0;
    };
    link.drop_handle = [](qgame::Unported*, void* object) { g_dropped.push_back(object); };
    korv3::game_link() = link;
    const std::int32_t live = korv3::vehicle_live_count();
    auto* mech = new korv3::VehicleRecord;
    korv3::VehicleRecord stranger;
    korv3::register_entity(mech, nullptr, "Raven");
    korv3::register_entity(&stranger, nullptr, "Hunter");
    korv3::mech_set_add(mech);

    EXPECT_FALSE(korv3::free_mech(&stranger));
    EXPECT_FALSE(korv3::free_mech(nullptr));
    EXPECT_TRUE(g_dropped.empty());
    std::int32_t count = 0;
    (void)korv3::named_entities(&count);
    EXPECT_EQ(count, 2);

    EXPECT_TRUE(korv3::free_mech(mech));
    EXPECT_FALSE(korv3::is_mech(mech));
    EXPECT_EQ(g_dropped, std::vector<void*>{mech});
    const korv3::NamedEntity* left = korv3::named_entities(&count);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(left[0].entity, &stranger);
    EXPECT_EQ(korv3::vehicle_live_count(), live - 1);
    korv3::clear_named_entities();
    korv3::game_link() = korv3::EngineLink{};
}
