// The effect bank over a recording force device: which effect each game event
// plays, with which gain and direction, and what installing the bank puts into
// the game modules' call tables.

#include "korv3/forcefx/force_effects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "draxel/switches/switches.h"
#include "korv3/calls/call_tables.h"
#include "platform/force_device.h"

namespace {

// Gives each known name two instances (ids 10 x its row + 0 and + 1) and
// records every call as text.
class RecordingForceDevice : public platform::ForceDevice {
public:
    // With loads false, the load call is still recorded but reports failure, which is how a test
    // plays a missing effect file.
    explicit RecordingForceDevice(std::vector<std::string> names, bool loads = true)
        : names_(std::move(names)), loads_(loads) {}
    bool load(const std::string& path) override {
        calls.push_back("load " + path);
        return loads_;
    }
    // The call is recorded before the lookup, so a name the device lacks still shows in the record
    // while the caller gets an empty list. "Spring" is row 6, so it answers 60 and 61.
    std::vector<std::int32_t> create_effects(const char* name) override {
        calls.push_back(std::string("create ") + name);
        for (std::size_t i = 0; i < names_.size(); ++i) {
            if (names_[i] == name)
                return {static_cast<std::int32_t>(10 * i), static_cast<std::int32_t>(10 * i + 1)};
        }
        return {};
    }
    void set_gain(std::int32_t id, std::int32_t gain) override { add("gain", id, gain); }
    void set_direction(std::int32_t id, std::int32_t d) override { add("direction", id, d); }
    void start(std::int32_t id) override { calls.push_back("start " + std::to_string(id)); }
    void stop(std::int32_t id) override { calls.push_back("stop " + std::to_string(id)); }

    std::vector<std::string> calls;

private:
    void add(const char* what, std::int32_t id, std::int32_t v) {
        calls.push_back(std::string(what) + " " + std::to_string(id) + " " + std::to_string(v));
    }
    // A name's position fixes its ids, so inserting one anywhere but at the end shifts the ids the
    // tests spell out.
    std::vector<std::string> names_;
    bool loads_;
};

// Rows: 0 Recoil, 1 laser_buzz, 2 impact_force, 3 footfall, 4 impact_land,
// 5 Spin_Move, 6 Spring, 7 dead_spring, 8 jets1, 9 dead_dance, 10 water, 11 impact_fall.
const std::vector<std::string> kNames = {"Recoil",      "laser_buzz", "impact_force", "footfall",
                                         "impact_land", "Spin_Move",  "Spring",       "dead_spring",
                                         "jets1",       "dead_dance", "water",        "impact_fall"};

class ForceBank : public ::testing::Test {
protected:
    void SetUp() override {
        korv3::switches().fixes = 1;
        korv3::remote_message_hook15() = korv3::RemoteMessageHooks{};
    }
    void TearDown() override {
        // Installing null only makes no bank current; the entries a bank put into the tables stay
        // there. The tables are therefore reset by hand, or the next test would start with
        // leftovers.
        korv3::force_effects_install(nullptr);
        korv3::mech_part_callbacks() = korv3::MechPartCallbacks{};
        korv3::weapon_callbacks() = korv3::WeaponCalls{};
        korv3::mech_callback_table() = korv3::MechCallbackTable{};
        korv3::part_node_calls() = korv3::PartNodeCalls{};
        korv3::vehicle_callbacks() = korv3::VehicleCallbacks{};
        korv3::remote_message_hook15() = korv3::RemoteMessageHooks{};
        korv3::switches().fixes = 1;
    }
    // A bank on `device`, installed, with the device's record emptied.
    std::unique_ptr<korv3::ForceEffects> installed(RecordingForceDevice& device) {
        // The bank goes on using the device after construction, so a test must declare the device
        // before the bank; locals are destroyed in reverse order, and the bank then goes first.
        auto bank = std::make_unique<korv3::ForceEffects>(&device);
        bank->install();
        device.calls.clear();
        return bank;
    }
};

TEST_F(ForceBank, ConstructionLoadsTheFileAndAsksForTheTwelveNamesInOrder) {
    RecordingForceDevice device(kNames);
    korv3::ForceEffects bank(&device);
    EXPECT_EQ(bank.loaded, 1);
    // Thirteen create calls serve twelve effects: i_fall isn't in kNames, so the device answers
    // with nothing and, with the fixes on, the bank asks again for impact_fall. That is row 11,
    // hence 110 and 111 below.
    EXPECT_EQ(device.calls, (std::vector<std::string>{
                                "load force_eff.ifr", "create Recoil", "create Spin_Move",
                                "create laser_buzz", "create impact_force", "create footfall", "create jets1",
                                "create Spring", "create dead_spring", "create dead_dance", "create water",
                                "create impact_land", "create i_fall", "create impact_fall"}));
    ASSERT_NE(bank.fall, nullptr);
    EXPECT_EQ(bank.fall->instances, (std::vector<std::int32_t>{110, 111}));
}

TEST_F(ForceBank, NoDeviceOrNoFileGivesNoHandles) {
    korv3::ForceEffects none(nullptr);
    EXPECT_EQ(none.loaded, 0);
    EXPECT_EQ(none.weapon_kick, nullptr);
    RecordingForceDevice device(kNames, false);
    // A failed load ends the setup before the first create call, so the record holds the load
    // alone and the handles stay null.
    korv3::ForceEffects unloaded(&device);
    EXPECT_EQ(unloaded.loaded, 0);
    EXPECT_EQ(unloaded.impact, nullptr);
    EXPECT_EQ(device.calls, std::vector<std::string>{"load force_eff.ifr"});
}

TEST_F(ForceBank, WithoutTheFixesAMissingIFallPlaysNothing) {
    // The switch has to be cleared before the bank is built, because the fallback to impact_fall
    // happens during construction.
    korv3::switches().fixes = 0;
    RecordingForceDevice device(kNames);
    auto bank = installed(device);
    EXPECT_EQ(bank->fall, nullptr);
    korv3::force_effects_fall();
    EXPECT_TRUE(device.calls.empty());
}

TEST_F(ForceBank, WeaponKindsPlayTheirEffectAtTheirGain) {
    RecordingForceDevice device(kNames);
    auto bank = installed(device);
    struct Case {
        std::int32_t kind;
        std::vector<std::string> calls;
    };
    // A kind that plays stops both instances, sets the gain on the first id alone, then starts
    // both. The ids show the effect: 0 and 1 are Recoil, 10 and 11 laser_buzz. Kinds with an empty
    // list must leave the device untouched, and so must numbers far outside the others, -1 and
    // 1000.
    const std::vector<Case> cases = {
        {0, {"stop 0", "stop 1", "gain 0 6000", "start 0", "start 1"}},
        {28, {"stop 0", "stop 1", "gain 0 6000", "start 0", "start 1"}},
        {9, {"stop 0", "stop 1", "gain 0 10000", "start 0", "start 1"}},
        {35, {"stop 0", "stop 1", "gain 0 10000", "start 0", "start 1"}},
        {30, {"stop 0", "stop 1", "gain 0 4000", "start 0", "start 1"}},
        {23, {"stop 10", "stop 11", "gain 10 5000", "start 10", "start 11"}},
        {5, {"stop 10", "stop 11", "gain 10 8000", "start 10", "start 11"}},
        {12, {"stop 10", "stop 11", "gain 10 10000", "start 10", "start 11"}},
        {8, {}},
        {16, {}},
        {21, {}},
        {22, {}},
        {32, {}},
        {36, {}},
        {-1, {}},
        {1000, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        device.calls.clear();
        // Through the weapons' table, as the weapon code fires.
        ASSERT_NE(korv3::weapon_callbacks().weapon_fired, nullptr);
        korv3::weapon_callbacks().weapon_fired(c.kind);
        EXPECT_EQ(device.calls, c.calls);
    }
}

TEST_F(ForceBank, ImpactDirectionAndGain) {
    struct Case {
        float x, y, z, strength;
        std::int32_t direction, gain;
    };
    // The directions fit 18000 - atan2(-x, -z) in hundredths of a degree: x = 1, z = 0 gives
    // atan2(-1, -0) = -90 degrees, so 18000 + 9000 = 27000. The vectors of the last two rows
    // differ only in the sign of zero, yet land a full turn apart, at 36000 and 0. Gain is
    // strength times 10000, held between 0 and 10000.
    const Case cases[] = {
        {0.0f, 0.0f, -1.0f, 1.0f, 18000, 10000},
        {1.0f, 0.0f, 0.0f, 0.5f, 27000, 5000},
        {-1.0f, 0.0f, 0.0f, 0.25f, 9000, 2500},
        {+0.0f, 0.0f, 1.0f, 1.5f, 36000, 10000},  // -(+0) is -0: atan2 gives -pi, one full turn
        {-0.0f, 0.0f, 1.0f, -0.2f, 0, 0},
    };
    RecordingForceDevice device(kNames);
    auto bank = installed(device);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + (std::signbit(c.x) ? " (-)" : "") + "," + std::to_string(c.z));
        device.calls.clear();
        const float v[3] = {c.x, c.y, c.z};
        korv3::mech_part_callbacks().hit(v, c.strength);
        EXPECT_EQ(device.calls, (std::vector<std::string>{
                                    "stop 20", "stop 21", "gain 20 " + std::to_string(c.gain),
                                    "direction 20 " + std::to_string(c.direction), "start 20", "start 21"}));
    }
    // A null direction is ignored outright: not even the stop calls are made.
    device.calls.clear();
    korv3::mech_part_callbacks().hit(nullptr, 1.0f);
    EXPECT_TRUE(device.calls.empty());
}

TEST_F(ForceBank, StrengthAndSpinGains) {
    EXPECT_EQ(korv3::strength_gain(1.5f), 10000);
    EXPECT_EQ(korv3::strength_gain(-0.2f), 0);
    // The gain drops to a whole multiple of 100: 0.337 is 33.7 hundredths, cut to 33, which gives
    // 3300 and not 3370.
    EXPECT_EQ(korv3::strength_gain(0.337f), 3300);
    // Converting NaN or a float beyond the integer's range is undefined in C++, so both must be
    // settled before any conversion: a huge strength goes to the top, NaN to 0.
    EXPECT_EQ(korv3::strength_gain(1e30f), 10000);
    EXPECT_EQ(korv3::strength_gain(std::nanf("")), 0);
    RecordingForceDevice device(kNames);
    auto bank = installed(device);
    // Spin has its own ceiling of 8000: 0.5 gives 4000, 2.0 is held at 8000 and -1.0 at 0.
    for (auto [a, gain] : {std::pair{0.5f, 4000}, std::pair{2.0f, 8000}, std::pair{-1.0f, 0}}) {
        device.calls.clear();
        korv3::vehicle_callbacks().spin(a);
        EXPECT_EQ(device.calls,
                  (std::vector<std::string>{"stop 50", "stop 51", "gain 50 " + std::to_string(gain),
                                            "start 50", "start 51"}));
    }
}

TEST_F(ForceBank, TheCallTablesReachTheirEffects) {
    RecordingForceDevice device(kNames);
    auto bank = installed(device);
    using Calls = std::vector<std::string>;
    korv3::part_node_calls().footfall(0.5f);
    EXPECT_EQ(device.calls, (Calls{"stop 30", "stop 31", "gain 30 5000", "start 30", "start 31"}));
    device.calls.clear();
    korv3::mech_callback_table().landing_shake(0.75f);
    EXPECT_EQ(device.calls, (Calls{"stop 40", "stop 41", "gain 40 7500", "start 40", "start 41"}));
    device.calls.clear();
    // Jets get no gain call. The 1 stops both instances before starting them, and the 0 only stops
    // them, which makes six entries.
    korv3::mech_callback_table().jet_notice(1);
    korv3::mech_callback_table().jet_notice(0);
    EXPECT_EQ(device.calls, (Calls{"stop 80", "stop 81", "start 80", "start 81", "stop 80", "stop 81"}));

    device.calls.clear();
    auto command = korv3::mech_part_callbacks().force_command;
    EXPECT_EQ(command(0x433840, 0), 0u);  // fall: no stop first
    EXPECT_EQ(device.calls, (Calls{"gain 110 10000", "direction 110 0", "start 110", "start 111"}));
    device.calls.clear();
    command(0x4338D0, 1);
    command(0x433900, 0);
    EXPECT_EQ(device.calls, (Calls{"stop 70", "stop 71", "start 70", "start 71", "stop 90", "stop 91"}));
    device.calls.clear();
    // An unknown number comes back as the result, where the fall command above returned 0, and the
    // device isn't touched.
    EXPECT_EQ(command(0x123456, 1), 0x123456u);
    EXPECT_TRUE(device.calls.empty());
    command(0x433530, 0);
    EXPECT_EQ(device.calls.size(), 24u);  // every instance of the twelve effects stopped

    device.calls.clear();
    // Respawning silences dead_spring on row 7 first and then restarts Spring on row 6;
    // spring(false) afterwards stops row 6 without a restart.
    korv3::remote_message_hook15().respawn();
    EXPECT_EQ(device.calls, (Calls{"stop 70", "stop 71", "stop 60", "stop 61", "start 60", "start 61"}));
    device.calls.clear();
    bank->spring(false);
    EXPECT_EQ(device.calls, (Calls{"stop 60", "stop 61"}));
}

TEST_F(ForceBank, InstallingNoneKeepsTheEntriesButTheyFindNoBank) {
    RecordingForceDevice device(kNames);
    auto bank = installed(device);
    // Device and bank object are both still alive here, so silence shows that the entries look up
    // the current bank when called instead of holding on to the one that installed them.
    korv3::force_effects_install(nullptr);
    EXPECT_EQ(korv3::force_effects_current(), nullptr);
    ASSERT_NE(korv3::mech_part_callbacks().hit, nullptr);
    const float v[3] = {0, 0, -1};
    korv3::mech_part_callbacks().hit(v, 1.0f);
    korv3::weapon_callbacks().weapon_fired(0);
    korv3::remote_message_hook15().respawn();
    korv3::remote_message_hook15().stop_all();
    EXPECT_TRUE(device.calls.empty());
}

TEST_F(ForceBank, RespawnWithNoBankEverInstalledIsSilent) {
    // A null install leaves the remote message hooks callable, while the part table's hit entry
    // stays null.
    korv3::force_effects_install(nullptr);
    ASSERT_NE(korv3::remote_message_hook15().respawn, nullptr);
    korv3::remote_message_hook15().respawn();
    korv3::remote_message_hook15().spring();
    EXPECT_EQ(korv3::mech_part_callbacks().hit, nullptr);
}

TEST_F(ForceBank, FreeingTheCurrentBankLeavesNoneCurrent) {
    RecordingForceDevice device(kNames);
    auto bank = installed(device);
    EXPECT_EQ(korv3::force_effects_current(), bank.get());
    // Destroying the bank also clears the current pointer, so the stop_all below finds no bank
    // instead of reaching freed memory.
    bank.reset();
    EXPECT_EQ(korv3::force_effects_current(), nullptr);
    korv3::force_effects_stop_all();
    EXPECT_TRUE(device.calls.empty());
}

}  // namespace
