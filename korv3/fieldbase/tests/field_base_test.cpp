// The field-base vehicle's update and damage, the hook defaults, the field
// cut with a fixed random sequence, and the multiplayer stations.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "korv3/ai/ai_params.h"
#include "korv3/fieldbase/field_base.h"
#include "korv3/fieldbase/tests/field_base_fake.h"
#include "korv3/mechconfig/store.h"

namespace korv3::testing {
namespace {

// Installs the fake hooks process-wide for one test and keeps every object a base points to:
// add_base gives each base its own controls and script, and the fixture owns them all, since a
// base holds only raw pointers.
class BaseFixture : public ::testing::Test {
protected:
    void SetUp() override {
        set_veh_basic_hooks(&vehicles);
        set_field_base_hooks(&hooks);
        field_bases_reset();
    }
    // The bases are reset while the hooks are still installed, and the hooks are taken out before
    // the fixture's members are destroyed; otherwise the process-wide pointers would outlive the
    // fakes they name.
    void TearDown() override {
        field_bases_reset();
        set_field_base_hooks(nullptr);
        set_veh_basic_hooks(nullptr);
    }
    // Builds a base with working controls, registers it and returns a pointer that stays good as
    // the vector grows, because the vector holds unique_ptrs and not the bases themselves. The
    // result of the registration is not looked at, so a test that adds a fourth base without a
    // reset gets one that is switched off.
    FieldBaseVehicle* add_base() {
        auto b = std::make_unique<FieldBaseVehicle>();
        controls.push_back(std::make_unique<VehicleControls>());
        b->controls = controls.back().get();
        b->controls->vehicle = b.get();
        b->controls->mode = kModeBasic;
        b->controls->rates[0] = 10, b->controls->rates[1] = 30;
        b->controls->rate_damping[1] = 30;
        // The size is read before the push, so the first base takes script 0. The array has twelve
        // scripts, which limits a test to twelve bases even if it resets the register in between.
        b->script = &scripts[bases.size()];
        field_bases_register(b.get());
        bases.push_back(std::move(b));
        return bases.back().get();
    }
    FakeVehicles vehicles;
    FakeFieldBases hooks;
    std::vector<std::unique_ptr<VehicleControls>> controls;
    // Declared after the controls, so the bases are destroyed before the controls they point to.
    std::vector<std::unique_ptr<FieldBaseVehicle>> bases;
    MobileHqScript scripts[12];
};

// An uncalled base not only stays where it is, its update also sets the throttle input back to 0.
// Once the called flag is up, the same input moves it. Each loop is 30 steps of 1/30, one second
// in all.
TEST_F(BaseFixture, BasesNotCalledDoNotMoveEvenWithThrottle) {
    FieldBaseVehicle* b = add_base();
    b->controls->throttle_input = 1.0f;
    for (int i = 0; i < 30; ++i) field_base_update(b, 1.0f / 30.0f);
    EXPECT_EQ(b->position[2], 0.0f);
    EXPECT_EQ(b->controls->throttle_input, 0.0f);
    field_bases_called() = true;
    b->controls->throttle_input = 1.0f;
    for (int i = 0; i < 30; ++i) field_base_update(b, 1.0f / 30.0f);
    // A positive throttle drives towards negative z, so moving ahead makes position[2] smaller.
    EXPECT_LT(b->position[2], -1.0f);
    // The flag lives outside the fixture, so the test puts it back itself for the tests after it.
    field_bases_called() = false;
}

TEST_F(BaseFixture, ArmsMoveAFifthASecondWithinZeroAndOne) {
    FieldBaseVehicle* b = add_base();
    b->script->arms_target = 1.0f;
    field_base_update(b, 1.0f);
    EXPECT_FLOAT_EQ(b->script->arms_position, 0.2f);
    for (int i = 0; i < 10; ++i) field_base_update(b, 1.0f);
    EXPECT_EQ(b->script->arms_position, 1.0f);
    b->script->arms_target = 0.0f;
    for (int i = 0; i < 10; ++i) field_base_update(b, 1.0f);
    EXPECT_EQ(b->script->arms_position, 0.0f);
}

// The register takes three bases. A refused one has its alive flag cleared, which is how the
// caller's vehicle learns it is out of play.
TEST_F(BaseFixture, AFourthBaseIsRefusedAndSwitchedOff) {
    for (int i = 0; i < 3; ++i) add_base();
    auto extra = std::make_unique<FieldBaseVehicle>();
    EXPECT_FALSE(field_bases_register(extra.get()));
    EXPECT_EQ(extra->alive, 0);
    // The count goes up for the refused base too, so it can be larger than the number of bases
    // held; field_bases_up gives the number still up.
    EXPECT_EQ(field_bases().count, 4);
    EXPECT_EQ(field_bases_up(), 3);
}

// Logs the labels of the reporting hooks in call order and hands every base the same parameter
// record, so a test can read what setup wrote. The record's address doubles as the node for
// "cover_left", and other part names find nothing.
class SetupHooks : public FakeFieldBases {
public:
    ai::AiParamBlock params;
    std::vector<std::string> said;
    std::int64_t unported(const char* name, qgame::UnportedArgs) override {
        said.emplace_back(name);
        return 0;
    }
    ai::AiParamBlock* ai_params_of(BasicVehicle*) override { return &params; }
    qcls::Node* find_node(qcls::Node*, const char* name) override {
        return std::string(name) == "cover_left" ? reinterpret_cast<qcls::Node*>(&params) : nullptr;
    }
};

// Sets up two bases, the first with controls and the second without, to show what is done for each
// base and what is done once. It runs without the fixture, so it installs and removes the hooks
// itself.
TEST(FieldBaseSetup, PartsFolderScriptAndTheAiValues) {
    FakeVehicles vehicles;
    SetupHooks hooks;
    set_veh_basic_hooks(&vehicles);
    set_field_base_hooks(&hooks);
    // Cleared first because the flag is process-wide: if an earlier test had left it set, the
    // first setup would not hand the folder over and the labels below would be missing.
    animations_folder_set() = false;
    VehicleControls controls;
    FieldBaseVehicle a, b;
    a.controls = &controls;
    field_base_setup(&a, nullptr, nullptr, 0);
    field_base_setup(&b, nullptr, nullptr, 0);
    // Slot 4 is where the part "cover_left" belongs. Slot 0 shows that a part whose node is not
    // found is left null and does not stop the setup.
    EXPECT_EQ(a.parts[4], reinterpret_cast<qcls::Node*>(&hooks.params));
    EXPECT_EQ(a.parts[0], nullptr);
    ASSERT_NE(a.script, nullptr);
    EXPECT_EQ(a.script->loop_time, 1.0f);
    EXPECT_EQ(a.update_flag, 1);
    // Both setups wrote to the one shared record, so these are the values after the second.
    EXPECT_EQ(hooks.params.always_active, 1);
    EXPECT_EQ(hooks.params.scan_aim, 0);
    EXPECT_EQ(hooks.params.scan_hit, 0);
    EXPECT_EQ(hooks.params.scan_time, 0);
    // The two labels are those of animations_folder called with true and then with false, as the
    // hook defaults test below shows. Two bases giving one pair proves the second setup skipped
    // it.
    const std::vector<std::string> folders = {"0x00576100", "0x00576140"};
    EXPECT_EQ(hooks.said, folders) << "the first base hands the folder over once";
    // Setup gave the bases their scripts, and nothing here owns them, so they are given back
    // through the hooks.
    hooks.mobilehq_free(a.script);
    hooks.mobilehq_free(b.script);
    animations_folder_set() = false;
    set_field_base_hooks(nullptr);
    set_veh_basic_hooks(nullptr);
}

// Checks on which side of the stop band the drive still uses its throttle. When deploying, the
// band ends between 15.5, where the throttle is 0, and 15.75, where it is -0.25; on the way out it
// ends between 0.1 and 0.3, with 0.25 beyond it.
TEST_F(BaseFixture, DrivesThrottleAndStopBands) {
    struct Case {
        bool deploying;
        float distance;  // from the deploy point (deploying) or the far point (out)
        float throttle;
    };
    // Coast distance with throttle 0 is 0: the band alone decides.
    const std::vector<Case> cases = {
        {true, 45.4f, -0.25f}, {true, 15.5f, 0.0f}, {true, 15.75f, -0.25f},
        {false, 30.0f, 0.25f}, {false, 0.1f, 0.0f}, {false, 0.3f, 0.25f},
    };
    for (const Case& c : cases) {
        // Without the reset, the fourth of the six rounds would get a base that the full register
        // had refused and switched off.
        field_bases_reset();
        FieldBaseVehicle* b = add_base();
        b->deploy_position[0] = b->deploy_position[1] = b->deploy_position[2] = 0.0f;
        // The base keeps the pointer and lives on in the fixture after the round, so the point
        // must outlast the loop body; hence static.
        static const float far[3] = {0.0f, 0.0f, 0.0f};
        b->far_point = far;
        // Both the deploy point and the far point are at the origin, so z alone is the distance
        // from either.
        b->position[2] = c.distance;
        FieldBaseDrive* d = hooks.drive_new(b, c.deploying);
        d->enter();
        EXPECT_EQ(d->sign, c.deploying ? -1.0f : 1.0f);
        // False in every row, also where the throttle is already 0: reaching the band does not
        // finish the drive on its first update.
        EXPECT_FALSE(d->update(1.0f / 30.0f));
        EXPECT_EQ(b->controls->throttle_input, c.throttle) << c.deploying << " " << c.distance;
        EXPECT_EQ(b->script->arms_target, c.deploying ? 1.0f : 0.0f);
        hooks.delete_step(d);
    }
}

// Stands between field_base_damage and the vehicle's own damage: it records the amount that
// arrives after any scaling and, with kill set, clears the alive flag as a fatal hit would.
class DamageHooks : public FakeFieldBases {
public:
    std::int32_t friend_mask = 0;
    std::int32_t attacker_team = 0;
    float last_amount = 0;
    bool kill = false;
    std::int32_t player_friend_mask() override { return friend_mask; }
    float friendly_damage_factor() override { return 0.25f; }
    std::int32_t team_mask_of(void*) override { return attacker_team; }
    std::int32_t vehicle_damage(BasicVehicle* v, void*, std::int32_t, float amount) override {
        last_amount = amount;
        if (kill) v->alive = 0;
        return 1;
    }
    void ai_attacked(BasicVehicle*, void*, std::int32_t, float, void*) override {}
};
// Gives a non-null attacker and passes it through as its own entity, so that the attacker's team
// comes only from DamageHooks.
class DamageVehicles : public FakeVehicles {
public:
    void* shot_attacker() override { return this; }
    void* attacker_entity(void* a) override { return a; }
};

// Follows one hit of 10 through scaling and radio cue, then the loss of both bases. Side 2 shares
// a bit with friend mask 2 and team 4 shares one with friends 6; mask 1 and team 8 share none. The
// friendly hit arrives as 10 * 0.25 = 2.5, but as 10 in mode 3.
TEST(FieldBaseDamage, FriendlyDamageScalesAndCuesFollowTheAttackersTeam) {
    DamageVehicles vehicles;
    DamageHooks hooks;
    set_veh_basic_hooks(&vehicles);
    set_field_base_hooks(&hooks);
    field_bases_reset();
    FieldBaseVehicle a, b;
    a.side = 2, a.friends = 6;
    field_bases_register(&a);
    field_bases_register(&b);
    static char attacker = 0;
    struct Case {
        std::int32_t mode, friend_mask, team;
        float amount;
        const char* cue;
    };
    const std::vector<Case> cases = {
        {0, 2, 4, 2.5f, "mcb_friendly_fire"},   // friendly outside multiplayer: scaled
        {3, 2, 4, 10.0f, "mcb_friendly_fire"},  // multiplayer: not scaled
        {0, 1, 8, 10.0f, "mcb_under_attack"},
    };
    for (const Case& c : cases) {
        hooks.mode = c.mode;
        hooks.friend_mask = c.friend_mask;
        hooks.attacker_team = c.team;
        hooks.radio.clear();
        EXPECT_EQ(field_base_damage(&a, &attacker, 0, 10.0f), 1);
        EXPECT_FLOAT_EQ(hooks.last_amount, c.amount);
        ASSERT_EQ(hooks.radio.size(), 1u);
        EXPECT_EQ(hooks.radio[0], c.cue);
    }
    hooks.mode = 0;
    // From here each hit destroys its base. The order matters: losing a leaves b up, so only the
    // second loss may end the guidance.
    hooks.kill = true;
    hooks.radio.clear();
    field_base_damage(&a, &attacker, 0, 10.0f);
    EXPECT_EQ(hooks.radio.back(), "mcb_lost_vehicle") << "b is still up";
    EXPECT_EQ(hooks.guidance_ended, 0);
    field_base_damage(&b, &attacker, 0, 10.0f);
    EXPECT_EQ(hooks.guidance_ended, 1) << "the last base ends the guidance";
    EXPECT_EQ(field_base_damage(&b, &attacker, 0, 10.0f), 0) << "an inactive base takes nothing";
    // The register was given the addresses of two locals, so it is reset before they go out of
    // scope.
    field_bases_reset();
    set_field_base_hooks(nullptr);
    set_veh_basic_hooks(nullptr);
}

// ---- The field cut.

class CutHooks : public FieldCutHooks {
public:
    std::vector<std::int32_t> sequence;
    std::size_t next = 0;
    std::vector<std::pair<std::int32_t, std::string>> shown;
    // Wraps round at the end of the sequence, so a test need not know how many draws the cut
    // makes. The sequence must not be empty, as the modulo would divide by zero.
    std::int32_t random() override { return sequence[next++ % sequence.size()]; }
    const char* item_name(std::int32_t) override { return "Lynx"; }
    void show_message(float seconds, std::int32_t id, const char* text) override {
        // Checked on every message, so each text of the cut must ask for three seconds.
        EXPECT_EQ(seconds, 3.0f);
        shown.emplace_back(id, text);
    }
};

// Adds up the counts of the items of kind 0 rather than the items, so the result is the same
// whether equal mechs are stacked or lie apart.
std::int64_t mech_units(const Store& s) {
    std::int64_t n = 0;
    for (const auto& item : s.items)
        if (item->kind() == 0) n += item->count;
    return n;
}

// Walks the limits with small numbers. With two bases left, 10 mechs give 7 by the share but the
// cap keeps 4, while 4 mechs give 2.8, rounded up to 3. With one left, 3 mechs give 1.5, rounded
// up to 2. A single mech is kept in both cases.
TEST(FieldCut, MechsKeptByTheBasesLeft) {
    struct Case {
        std::int32_t bases_before;
        std::int32_t mechs;
        std::int64_t kept;
    };
    // One base left: at most 2 and half (rounded up); two: at most 4 and 70 %.
    const std::vector<Case> cases = {{2, 10, 2}, {3, 10, 4}, {3, 4, 3}, {2, 3, 2}, {3, 1, 1}, {2, 1, 1}};
    for (const Case& c : cases) {
        CutHooks hooks;
        hooks.sequence = {1000, 9000, 20000, 31000, 5000, 15000, 26000, 12345, 30000, 700};
        set_field_cut_hooks(&hooks);
        Store items, lost;
        for (std::int32_t i = 0; i < c.mechs; ++i) items.add_base(1 + (i % 3));
        std::int32_t count = c.bases_before;
        FieldCutGame game{&count, &items, &lost};
        field_cut(game);
        // The cut itself takes the lost base off the caller's count, through the pointer in the
        // game record.
        EXPECT_EQ(count, c.bases_before - 1);
        EXPECT_EQ(mech_units(items), c.kept) << c.bases_before << " " << c.mechs;
        EXPECT_EQ(mech_units(lost), c.mechs - c.kept);
        ASSERT_GE(hooks.shown.size(), 2u);
        // The messages have a fixed order: the heading first, the tonnage last and one line for
        // each mech lost between them. The tonnage is "0.00" here although mechs are lost, so
        // their weight is not part of it.
        EXPECT_EQ(hooks.shown.front().first, kTextFieldCut);
        EXPECT_EQ(hooks.shown.back().first, kTextTonnageLost);
        EXPECT_EQ(hooks.shown.back().second, "0.00");
        std::size_t lost_texts = 0;
        for (const auto& s : hooks.shown) {
            if (s.first == kTextMechLost) {
                // The two trailing spaces belong to the expected text.
                EXPECT_EQ(s.second, "Lynx  ");
                ++lost_texts;
            }
        }
        EXPECT_EQ(lost_texts, static_cast<std::size_t>(c.mechs - c.kept));
        set_field_cut_hooks(nullptr);
    }
}

// Sums mass() as each item reports it, without multiplying by the count.
double store_tons(const Store& s) {
    double t = 0.0;
    for (const auto& item : s.items) t += item->mass();
    return t;
}

// The limit is the smaller of a share of the total and 300 tons for each base left. For a total of
// 1000, one base left gives min(500, 300) = 300 and two give min(700, 600) = 600.
TEST(FieldCut, EquipmentDownToThreeHundredTonsABaseLeft) {
    struct Case {
        std::int32_t bases_before;
        double limit_per_base;
    };
    for (const Case& c : std::vector<Case>{{2, 300.0}, {3, 300.0}}) {
        CutHooks hooks;
        hooks.sequence = {100, 8000, 16000, 24000, 32000, 4000, 12000, 20000, 28000};
        set_field_cut_hooks(&hooks);
        Store items, lost;
        for (int i = 0; i < 6; ++i) {
            ConfigItem* engine = items.add_engine(60 + i, 0);
            ASSERT_NE(engine, nullptr);
            engine->count = 40;
        }
        const double total = store_tons(items);
        const std::int32_t left = c.bases_before - 1;
        const double limit = std::min((left == 1 ? 0.5 : 0.7) * total, left * c.limit_per_base);
        ASSERT_GT(total, limit) << "the fixture must be over the limit";
        std::int32_t count = c.bases_before;
        FieldCutGame game{&count, &items, &lost};
        field_cut(game);
        const double after = store_tons(items);
        EXPECT_LE(after, limit) << left;
        // Nothing may vanish: what left the first store must be found in the lost one.
        EXPECT_NEAR(after + store_tons(lost), total, 1e-6);
        char text[64];
        std::snprintf(text, sizeof text, "%.2f", total - after);
        EXPECT_EQ(hooks.shown.back().second, text);
        set_field_cut_hooks(nullptr);
    }
}

// Losing the last base still brings the count to 0, but the cut then ends early: no message is
// shown and the one mech stays.
TEST(FieldCut, NoBaseLeftCutsNothing) {
    CutHooks hooks;
    hooks.sequence = {1};
    set_field_cut_hooks(&hooks);
    Store items, lost;
    items.add_base(1);
    std::int32_t count = 1;
    FieldCutGame game{&count, &items, &lost};
    field_cut(game);
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(hooks.shown.empty());
    EXPECT_EQ(mech_units(items), 1);
    set_field_cut_hooks(nullptr);
}

// ---- Stations.

class StationHooks : public FakeFieldBases {
public:
    FakeMech player;
    float station_at[3] = {0, 0, 0};
    void* contact_with = nullptr;
    float contact_d = 0;
    std::vector<std::string> messages;
    std::int32_t taken = 0;
    // Only the addresses of these two are used, as distinct non-null handles for the station list
    // and its one station.
    char list = 0, station = 0;
    bool station_ready() override { return true; }
    void* station_player() override { return &player; }
    bool entity_check_first(void*) override { return true; }
    bool entity_check_second(void*) override { return true; }
    void* stations() override { return &list; }
    void* nearest_station(void*, const float*) override { return &station; }
    // Index 0 is the one index with a station, which the remote test uses to tell a good index
    // from bad ones.
    void* station_by_index(void*, std::int32_t index) override { return index == 0 ? &station : nullptr; }
    const char* station_name(void*) override { return "station_a"; }
    bool station_position(void*, float* out) override {
        std::memcpy(out, station_at, sizeof station_at);
        return true;
    }
    void* nearest_contact(void*) override { return contact_with; }
    void* contact_entity(void* c) override { return c; }
    float contact_distance(void*) override { return contact_d; }
    const char* entity_name(void*) override { return "Raven"; }
    void show_message(const char* text) override { messages.emplace_back(text); }
    bool entity_docked(void*) override { return false; }
    void set_entity_docked(void*, bool) override {}
    void station_take(void*, void*) override { ++taken; }
    void attach_station_effect(void*, void*) override {}
};
class StationVehicles : public FakeVehicles {
public:
    // Each name finds the same address, so a station's node and effect are found whatever they are
    // called.
    qcls::Node* find_named(const char*) override { return reinterpret_cast<qcls::Node*>(&node); }
    qeff::AnimEntry* anim_by_name(const char*) override { return reinterpret_cast<qeff::AnimEntry*>(&node); }
    char node = 0;
};

// Each row is one update with the station at the origin and the player on the x axis, so the
// squared distance is x * x: 20 gives 400, which is out of range, and 19.9 gives 396.01, which is
// near enough for the warning. A contact at 10000 still blocks and one at 10001 does not.
TEST(Stations, DistancesAndContactsDecide) {
    struct Case {
        float x;
        void* contact;
        float contact_d;
        const char* message;  // null: none
        std::int32_t taken;
    };
    static char other = 0;
    const std::vector<Case> cases = {
        {20.0f, nullptr, 0, nullptr, 0},                                       // 400: nothing
        {19.9f, nullptr, 0, "too far from MFB depolyment point", 0},           // under 400
        {6.5f, nullptr, 0, "too far from MFB depolyment point", 0},            // 42.25 < 42.5? no: deploy
        {3.0f, &other, 10000.0f, "Raven is too close for MFB deployment", 0},  // contact blocks
        {3.0f, &other, 10001.0f, nullptr, 1},                                  // contact far enough
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        StationVehicles vehicles;
        StationHooks hooks;
        set_veh_basic_hooks(&vehicles);
        set_field_base_hooks(&hooks);
        field_bases_reset();
        // Mode 3 is the multiplayer mode, as in the damage cases above.
        hooks.mode = 3;
        // The player must be in the set, since position_of would otherwise read it as a vehicle.
        hooks.mechs.insert(&hooks.player);
        hooks.player.position[0] = c.x;
        hooks.contact_with = c.contact;
        hooks.contact_d = c.contact_d;
        field_bases_update(1.0f / 30.0f);
        if (i == 2) {
            // 6.5 squared is 42.25, below 42.5: deployed.
            EXPECT_TRUE(hooks.messages.empty());
            EXPECT_EQ(hooks.taken, 1);
        } else {
            if (c.message == nullptr) {
                EXPECT_TRUE(hooks.messages.empty()) << i;
            } else {
                ASSERT_EQ(hooks.messages.size(), 1u) << i;
                EXPECT_EQ(hooks.messages[0], c.message);
            }
            EXPECT_EQ(hooks.taken, c.taken) << i;
        }
        // The marker is process-wide while the fakes belong to one round, so it is cleared before
        // they are destroyed.
        station_marker() = nullptr;
        set_field_base_hooks(nullptr);
        set_veh_basic_hooks(nullptr);
    }
}

TEST(Stations, ARemoteIndexWithoutAStationIsRefused) {
    // Differs from the old game: the peer's index is checked.
    StationVehicles vehicles;
    StationHooks hooks;
    set_veh_basic_hooks(&vehicles);
    set_field_base_hooks(&hooks);
    hooks.mechs.insert(&hooks.player);
    // Neither a negative index nor one past the stations finds a station, so the call returns
    // false and takes nothing. Index 0 then deploys with the mode still 0 and without any update,
    // so this path does not depend on the local checks.
    EXPECT_FALSE(station_deploy_remote(&hooks.player, -1));
    EXPECT_FALSE(station_deploy_remote(&hooks.player, 7));
    EXPECT_EQ(hooks.taken, 0);
    EXPECT_TRUE(station_deploy_remote(&hooks.player, 0));
    EXPECT_EQ(hooks.taken, 1);
    station_marker() = nullptr;
    set_field_base_hooks(nullptr);
    set_veh_basic_hooks(nullptr);
}

// Overrides nothing but the reporting call, so every other call runs the default body and leaves
// its label. The hooks are called directly and never installed.
TEST(FieldBaseHookDefaults, ReportingRowsSayTheirLabels) {
    class Recording : public FieldBaseHooks {
    public:
        std::vector<std::string> said;
        std::int64_t unported(const char* name, qgame::UnportedArgs) override {
            said.emplace_back(name);
            return 0;
        }
    } h;
    (void)h.engine_mode();
    h.play_radio(nullptr);
    h.end_guidance();
    (void)h.guidance_point();
    h.animations_folder("x", true);
    h.animations_folder("x", false);
    float out[3] = {1, 1, 1};
    EXPECT_FALSE(h.position_of(nullptr, out));
    // The array starts as ones, so the zero shows that the default clears the output even though
    // it returns false.
    EXPECT_EQ(out[0], 0.0f);
    h.field_cut(nullptr);
    const std::vector<std::string> want = {
        "game.vt+0x2c", "0x004e6d50", "0x0047a720", "[0x0060b544]+0x20 0x0058b060",
        "0x00576100",   "0x00576140", "0x005a85e0", "0x004590b0 cut"};
    // Compares the whole list, so the order of the calls above and the order of the labels must be
    // changed together.
    EXPECT_EQ(h.said, want);
}

}  // namespace
}  // namespace korv3::testing
