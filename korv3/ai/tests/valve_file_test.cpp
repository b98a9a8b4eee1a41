/*
 * Builds valves from small in-memory definition files, changes their values and checks which game
 * actions follow. Each fixture test feeds entries through create, finds valves by name and calls
 * set on them; the actions then reach a recording set of hooks, whose lists the test compares.
 * Time moves only when a test sets the hook clock or passes a time to the tick. The last test uses
 * the hook base class alone to see what its defaults do.
 */
#include "korv3/ai/valve_file.h"

#include <gtest/gtest.h>

#include <bit>
#include <map>

#include "korv3/ai/tests/ai_fixture.h"
#include "korv3/ai/valve_hooks.h"

namespace {

using namespace korv3::ai;
using namespace kv3test::ai;

// Valve hooks that record what the actions ask. Entities are looked up in a
// table; "mech" is an entity that is not a destructible vehicle. A handle's
// vehicle, mover, controls and brain add 1, 2, 3 and 4 to it.
class RecordingHooks : public ValveHooks {
public:
    std::int64_t unported(const char* name, qgame::UnportedArgs) override {
        labels.push_back(name);
        return 0;
    }
    void report(std::uint32_t kind, std::int32_t line, const char* message) override {
        reports_.push_back({kind, "", line, message});
    }
    // Only "alarm" has a sound, with handle 7, so a 7 in the played list proves the name went
    // through this lookup. Any other name gives 0.
    std::uint32_t find_sound(const char* name) override { return std::string(name) == "alarm" ? 7 : 0; }
    void play_sound(std::uint32_t sound) override { played.push_back(sound); }
    std::uint32_t find_entity(const char* name) override {
        // A null name is looked up as the empty string, since building a std::string key from null
        // is undefined.
        auto it = entities.find(name != nullptr ? name : "");
        return it == entities.end() ? 0 : it->second;
    }
    // The added amounts make a handle show its route: 19 from entity 10 means mover, controls and
    // brain (2 + 3 + 4), while 20 means the vehicle step was taken as well. Changing an offset
    // changes the expected numbers in VehicleActions.
    std::uint32_t as_vehicle(std::uint32_t e) override { return e + 1; }
    std::uint32_t as_mover(std::uint32_t e) override { return e + 2; }
    std::uint32_t controls_of(std::uint32_t e) override { return e + 3; }
    std::uint32_t brain_of(std::uint32_t e) override { return e + 4; }
    // The 0 for "mech" steers the destroy action to destroy_entity instead of destroy_vehicle. The
    // [] lookup would insert a 0 for a missing name, so "mech" has to stay in the table.
    std::uint32_t as_destructible_vehicle(std::uint32_t e) override { return e == entities["mech"] ? 0 : e + 100; }
    void destroy_entity(std::uint32_t e) override { calls.push_back("destroy_entity " + std::to_string(e)); }
    void destroy_vehicle(std::uint32_t e) override { calls.push_back("destroy_vehicle " + std::to_string(e)); }
    void set_shutdown(std::uint32_t e, bool on) override {
        calls.push_back("shutdown " + std::to_string(e) + " " + std::to_string(on));
    }
    void place(std::uint32_t mover, const float* p, float yaw) override {
        // Holds only the latest placement, with the mover handle first, then the position and the
        // yaw. The handle is stored as a float, which is exact for numbers this small.
        placed_at = {static_cast<float>(mover), p[0], p[1], p[2], yaw};
    }
    std::uint32_t current_step(std::uint32_t brain) override { return brain + 1000; }
    void restart_step(std::uint32_t controls, std::uint32_t step) override {
        calls.push_back("restart " + std::to_string(controls) + " " + std::to_string(step));
    }
    void set_brain_field(std::uint32_t brain, std::int32_t key, std::uint32_t value) override {
        fields.push_back({brain, key, value});
    }
    void set_team_masks(std::uint32_t e, std::uint32_t own, std::uint32_t allies, std::uint32_t enemies) override {
        masks.push_back({e, own, allies, enemies});
    }
    void mission_abort() override { calls.push_back("abort"); }
    float now() override { return clock; }

    struct Field {
        std::uint32_t brain;
        std::int32_t key;
        std::uint32_t value;
        // Lets a whole vector of writes be compared in one check, order included.
        bool operator==(const Field&) const = default;
    };
    std::vector<Report> reports_;
    std::vector<std::string> labels;
    std::vector<std::uint32_t> played;
    std::map<std::string, std::uint32_t> entities{{"tank", 10}, {"mech", 50}};
    std::vector<std::string> calls;
    std::vector<float> placed_at;
    std::vector<Field> fields;
    std::vector<std::array<std::uint32_t, 4>> masks;
    float clock = 10;
};

class ValveFileTest : public AiFixture {
protected:
    void SetUp() override {
        AiFixture::SetUp();
        // Installed after the base setup and before any test body, so that actions run by a test
        // land in hooks_.
        set_valve_hooks(&hooks_);
    }
    void TearDown() override {
        // The global pointer must be dropped before this fixture object, which owns hooks_, is
        // destroyed. Passing null puts other hooks back in place.
        set_valve_hooks(nullptr);
        AiFixture::TearDown();
    }
    // Serves a valves.qrd of (name, keys) entries and builds it.
    void create(std::vector<std::pair<const char*, Item>> entries, const char* seed = nullptr) {
        std::vector<Item> items;
        // Names and values alternate in one flat list, so each pair adds two items. A repeated
        // name is kept, which the conflict test needs.
        for (auto& [name, value] : entries) {
            items.push_back(text(name));
            items.push_back(std::move(value));
        }
        // The file has to be in place before create_valve reads it.
        put("valves", ai_file(std::move(items)), seed);
        create_valve();
    }
    std::vector<std::int32_t> report_lines() const {
        std::vector<std::int32_t> lines;
        for (const Report& r : hooks_.reports_) lines.push_back(r.line);
        return lines;
    }
    RecordingHooks hooks_;
};

TEST_F(ValveFileTest, ValueAndSoundPlayOnEachMatchingChange) {
    create({{"siren", list({text("value"), list({whole(1)}), text("sound"), list({text("alarm"), whole(1)})})},
            {"once", list({text("sound_once"), list({text("alarm"), whole(2)})})}},
           "valves_sound");
    Valve* siren = valve_find("siren");
    ASSERT_NE(siren, nullptr);
    EXPECT_EQ(siren->value(), 1);
    EXPECT_TRUE(hooks_.played.empty());  // the start value runs nothing
    siren->set(1);
    EXPECT_TRUE(hooks_.played.empty());
    // Moving to 0 matches no action, and the return to 1 plays the alarm. The second set to 1
    // changes nothing, so just one 7 is recorded.
    siren->set(0);
    siren->set(1);
    siren->set(1);
    EXPECT_EQ(hooks_.played, std::vector<std::uint32_t>{7});
    Valve* once = valve_find("once");
    once->set(2);
    once->set(0);
    // A sound_once action is spent after its first match: the valve really goes 2, 0, 2, yet only
    // one more 7 is added.
    once->set(2);
    EXPECT_EQ(hooks_.played, (std::vector<std::uint32_t>{7, 7}));
    EXPECT_FALSE(valve_file().loaded());  // loaded only while building
}

TEST_F(ValveFileTest, ConditionsOverNamedValves) {
    create({{"both_shut",
             list({text("all_zero"), list({}), text("namelist"), list({text("a"), text("b")}), text("sound"),
                   list({text("alarm"), whole(0)})})},
            {"gapped", list({text("any_nonzero"), list({}), text("namelist"), list({text("a"), whole(5), text("b")})})},
            {"both_shut", list({text("any_zero"), list({}), text("namelist"), list({text("c")}), text("value"),
                                list({whole(9)})})},
            {"lonely", list({text("namelist"), list({text("a")})})},
            {"empty", list({text("all_nonzero"), list({})})}},
           "valves_conditions");
    // The entries include four faults: a number inside a namelist, a second "both_shut", a
    // namelist without a condition and a condition without a namelist. The list is compared in
    // order, so a report that moves, vanishes or doubles fails here.
    EXPECT_EQ(report_lines(), (std::vector<std::int32_t>{984, 1060, 1220, 378, 1054, 1058}));
    EXPECT_EQ(hooks_.reports_[0].message, "Could not locate all valves in namelist for valve \"gapped\"");
    EXPECT_EQ(hooks_.reports_[1].message, "Conflicting definition for valve \"both_shut\"");
    EXPECT_EQ(hooks_.reports_[3].message, "Failed to create valve \"both_shut\"");
    EXPECT_EQ(hooks_.reports_[3].kind, 512u);
    Valve* both = valve_find("both_shut");
    // Neither a nor b has an entry of its own; being in a namelist is enough to create them, with
    // value 0. All are then zero, so both_shut starts at 1.
    Valve* a = valve_find("a");
    Valve* b = valve_find("b");
    EXPECT_EQ(both->value(), 1);
    EXPECT_EQ(valve_find("gapped")->value(), 0);
    EXPECT_EQ(valve_find("c"), nullptr);  // the refused entry made nothing
    a->set(1);
    EXPECT_EQ(both->value(), 0);
    // The bad item in the list is reported but does not disable the valve: "gapped" still follows
    // a.
    EXPECT_EQ(valve_find("gapped")->value(), 1);
    EXPECT_EQ(hooks_.played, std::vector<std::uint32_t>{7});  // a's change ran both_shut's actions
    b->set(1);
    // both_shut was already 0 and stays 0, yet its sound plays a second time. A change in a named
    // valve runs the actions for the current result even if that result is the same, unlike a
    // repeated set on a plain valve.
    EXPECT_EQ(hooks_.played.size(), 2u);
    a->set(0);
    b->set(0);
    EXPECT_EQ(both->value(), 1);
}

TEST_F(ValveFileTest, TeamMasksFromPackedTeams) {
    const struct {
        // Teams are packed five bits each, lowest first, and every team t sets bit t. 33 is 1 + (1
        // << 5), team 1 twice, so the mask is 2. Zeros after the last team add nothing, but 0
        // alone means team 0 and gives own 1.
        std::uint32_t teams, own, allies;
    } cases[] = {{33, 2, 2}, {0, 1, 0}, {1 | (2 << 5) | (3 << 10), 0xE, 0xE}, {2 | (0 << 5) | (4 << 10), 21, 20}};  // a team 0 between others counts
    for (const auto& c : cases) {
        const TeamMasks m = team_masks(c.teams);
        EXPECT_EQ(m.own, c.own) << c.teams;
        EXPECT_EQ(m.friends, c.allies) << c.teams;
        // Team 0 is left out of both friends and enemies. In the last case teams 2, 0 and 4 give
        // own 4 + 1 + 16 = 21 but friends only 20.
        EXPECT_EQ(m.enemies, ~c.allies & ~1u) << c.teams;
    }
    create({{"flip", list({text("setteam"), list({text("tank"), whole(33), whole(1)})})}});
    valve_find("flip")->set(1);
    ASSERT_EQ(hooks_.masks.size(), 1u);
    // The entity handle 10 arrives as found, with no offset from the vehicle or mover lookups.
    // Enemies are every bit except 0 and 1.
    EXPECT_EQ(hooks_.masks[0], (std::array<std::uint32_t, 4>{10, 2, 2, ~3u}));
}

TEST_F(ValveFileTest, DelayedUpdatesArriveInOrder) {
    create({{"lever", list({text("delayupdate"), list({text("door"), decimal(2.5f)})})}}, "valves_delay");
    Valve* lever = valve_find("lever");
    Valve* door = valve_find("door");
    hooks_.clock = 10;
    // Due at 10 + 2.5 = 12.5. The set at 11 is due at 13.5 and neither replaces nor delays this
    // one.
    lever->set(7);
    hooks_.clock = 11;
    lever->set(3);
    tick_timed_reactions(12.4f);
    EXPECT_EQ(door->value(), 0);
    tick_timed_reactions(12.6f);
    // The lever already holds 3 at this point, so the 7 must have been stored when the update was
    // queued, not read on arrival.
    EXPECT_EQ(door->value(), 7);
    tick_timed_reactions(13.6f);
    EXPECT_EQ(door->value(), 3);
}

TEST_F(ValveFileTest, VehicleActions) {
    create({{"go",
             list({text("scan_aim"), list({text("tank"), whole(1), whole(1)}), text("canleave"),
                   list({text("tank"), whole(0), whole(1)}), text("shutdown"), list({text("tank"), whole(1), whole(1)}),
                   text("attack_strategy"), list({text("tank"), whole(2), whole(1)}), text("destroy"),
                   list({text("mech"), whole(1)}), text("teleport"),
                   list({text("tank"), list({whole(10), whole(0), whole(20)}), whole(90), whole(1)})})},
            {"ghost", list({text("scan_hit"), list({text("nobody"), whole(1), whole(1)}), text("destroy"),
                            list({text("tank"), whole(1)})})}},
           "valves_vehicles");
    // The last number in each action's list is the valve value that triggers it, so this one set
    // runs them all.
    valve_find("go")->set(1);
    const std::uint32_t brain = 10 + 2 + 3 + 4;  // entity, mover, controls, brain
    // The hook takes field values as raw 32-bit words, so the largest float is compared by its bit
    // pattern.
    const std::uint32_t largest = std::bit_cast<std::uint32_t>(3.4028235e38f);
    EXPECT_EQ(hooks_.fields, (std::vector<RecordingHooks::Field>{
                                 {brain, 152, 1}, {brain, 60, 0}, {brain, 220, largest}, {10 + 1 + 2 + 3 + 4, 64, 2}}));
    // 111 is the tank with the vehicle (1) and destructible (100) offsets. 16 is its controls, 10
    // + 1 + 2 + 3, and step 1020 comes from its brain, 20 + 1000.
    EXPECT_EQ(hooks_.calls, (std::vector<std::string>{"shutdown 111 1", "destroy_entity 50", "restart 16 1020"}));
    EXPECT_EQ(hooks_.placed_at, (std::vector<float>{13, 10, 0, 20, 90}));
    hooks_.calls.clear();
    valve_find("ghost")->set(1);
    // The unknown entity in scan_hit does not stop the destroy action after it. The tank is a
    // destructible vehicle, so handle 110 goes to destroy_vehicle.
    EXPECT_EQ(hooks_.calls, std::vector<std::string>{"destroy_vehicle 110"});
}

TEST_F(ValveFileTest, MissionKeys) {
    create({{"end", list({text("missionabort"), list({whole(1)}), text("missioncomplete"), list({whole(2)}),
                          text("missionreset"), list({whole(1)})})}});
    // A failed mission reset is reported but leaves the valve and its other actions working.
    EXPECT_EQ(report_lines(), std::vector<std::int32_t>{1185});
    EXPECT_EQ(hooks_.reports_[0].message, "Failed to create mission reset for valve \"end\"");
    Valve* end = valve_find("end");
    end->set(1);
    EXPECT_EQ(hooks_.calls, std::vector<std::string>{"abort"});
    // Completing a mission is not carried out: the hook only reports it.
    end->set(2);
    // RecordingHooks does not override mission_complete, so the base class version runs and passes
    // its label to unported. Nothing goes through report, and the report count stays at one.
    EXPECT_EQ(hooks_.labels, std::vector<std::string>{"0x0048f710"});
    EXPECT_EQ(report_lines().size(), 1u);
}

TEST_F(ValveFileTest, DefsByIndex) {
    put("valves", ai_file({text("first"), list({text("value"), list({})}), text("second"), whole(3)}));
    ValveFile& file = valve_file();
    // Here the definitions are read without create_valve, so the test has to acquire the file
    // itself and release it once it is done with them.
    file.acquire();
    const char* name = nullptr;
    ValveDef* d = file.def_at(0, &name);
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(name, "first");
    // An empty value list still counts as given, with value 0; value_given is what tells it apart
    // from a missing key.
    EXPECT_TRUE(d->value_given);
    EXPECT_EQ(d->value, 0);
    d = file.def_at(1, &name);
    ASSERT_NE(d, nullptr);  // no list: a valve with no keys
    EXPECT_FALSE(d->value_given);
    // An index one past the end or below zero gives null, so a caller can walk from 0 until null.
    EXPECT_EQ(file.def_at(2, &name), nullptr);
    EXPECT_EQ(file.def_at(-1, &name), nullptr);
    file.release();
}

TEST(ValveHooksTest, DefaultsReportTheirLabels) {
    // Overrides just the catch-all, so the other hooks run their base versions and can be seen by
    // the labels they pass on.
    struct Counting : ValveHooks {
        std::int64_t unported(const char* name, qgame::UnportedArgs) override {
            labels.push_back(name);
            return 0;
        }
        std::vector<std::string> labels;
    } hooks;
    EXPECT_EQ(hooks.find_animation("boom"), 0u);
    EXPECT_EQ(hooks.find_entity_or_report("nobody"), 0u);
    hooks.destroy_entity(5);
    hooks.mission_complete();
    // Four calls leave five labels, so one of them reaches unported twice. The order is part of
    // the check.
    EXPECT_EQ(hooks.labels,
              (std::vector<std::string>{"0x0050b450", "entity.find", "0x005a8210", "obj.vt+0x70", "0x0048f710"}));
    EXPECT_EQ(valve_hooks(), valve_hooks());
    set_valve_hooks(&hooks);
    EXPECT_EQ(valve_hooks(), &hooks);
    // The hooks are a local object, so they must be uninstalled before the test returns. Null
    // brings back a default object, not a null pointer to the old one.
    set_valve_hooks(nullptr);
    EXPECT_NE(valve_hooks(), &hooks);
}

}  // namespace
