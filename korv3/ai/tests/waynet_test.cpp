// Waynets: stepping and wrapping with the marker, arrival with autonext and
// the voice once, the field-base points, the field-base key's states and the
// one owner of the point it adds, the live count and its leak report, the HUD
// arrows, and a tracked vehicle driven round a three-point waynet.

#include "korv3/ai/waynet.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "draxel/qerror/qerr.h"
#include "draxel/switches/switches.h"
#include "korv3/ai/rdr_file.h"
#include "korv3/veh_basic/tests/veh_motion_fake.h"
#include "korv3/veh_basic/veh_motion.h"

namespace {

using korv3::McbWaynet;
using korv3::Waynet;
using korv3::WaynetPoint;

// The least an entity needs here. Tests pass it as a void pointer and position_of casts it back.
struct Entity {
    float position[3] = {0, 0, 0};
};

// Takes the place of the world, the HUD and the sound system. It records what the waynet code asks
// for and answers from fields that a test sets beforehand.
class FakeWaynets : public korv3::WaynetHooks {
public:
    std::set<std::string> sounds;
    std::vector<std::string> played;
    std::vector<std::string> events;
    std::vector<std::int32_t> leaks;
    // Not owned: a test that deletes this waynet must clear the pointer too.
    Waynet* current = nullptr;
    // Only its address matters; it serves as the handle of the world marker and of each icon.
    char marker = 0;
    std::int32_t flags = 0;
    float screen[2] = {0, 0};
    std::int32_t icons_made = 0;
    std::int32_t objects_deleted = 0;
    // Set when a test passes a real vehicle, so that position_of can tell it from an Entity.
    korv3::BasicVehicle* vehicle = nullptr;
    float marker_at[3] = {0, 0, 0};
    bool marker_on = false;
    std::int32_t image_at[2] = {-1, -1};
    std::string folder;

    void* find_template(const char* name) override {
        return std::string(name) == "waypoint" ? &marker : nullptr;
    }
    bool in_world(void*) override { return true; }
    void set_active(void*, bool on) override { marker_on = on; }
    void set_position(void*, float x, float y, float z) override {
        marker_at[0] = x, marker_at[1] = y, marker_at[2] = z;
    }
    void* find_sound(const char* name) override {
        // The handle is the address of the string inside the set, which stays put while the
        // element exists. play_sound reads the name back through it and must not change it, as it
        // is a set key.
        auto it = sounds.find(name);
        return it != sounds.end() ? const_cast<std::string*>(&*it) : nullptr;
    }
    void play_sound(void* sound) override { played.push_back(*static_cast<std::string*>(sound)); }
    Waynet* current_waynet() override { return current; }
    void set_current_waynet(Waynet* w) override { current = w; }
    bool position_of(void* entity, float* out) override {
        // The pointer carries no type, so its address decides the cast. Whatever is not the
        // registered vehicle is read as an Entity.
        const float* p = vehicle != nullptr && entity == vehicle ? vehicle->position
                                                                 : static_cast<Entity*>(entity)->position;
        for (int k = 0; k < 3; ++k) out[k] = p[k];
        return true;
    }
    void* mech_of(void* entity) override { return entity; }
    void report_leak(std::int32_t count) override { leaks.push_back(count); }
    void image_folder(const char* f) override {
        // The base version stores the mapped path in the module, so it has to run before the
        // result is copied for the test.
        WaynetHooks::image_folder(f);
        folder = korv3::waynet_module().image_folder;
    }
    void* new_icon(const char*) override {
        ++icons_made;
        return &marker;
    }
    void delete_object(void*) override { ++objects_deleted; }
    // The name itself is the picture handle, which lets marker_image_use log which picture was
    // chosen.
    void* load_picture(const char* name) override { return const_cast<char*>(name); }
    // With a 640 by 480 screen this size leaves 608 and 464 as the largest corner position of the
    // image.
    void marker_image_size(std::int32_t* w, std::int32_t* h) override { *w = 32, *h = 16; }
    void marker_image_move(std::int32_t x, std::int32_t y) override { image_at[0] = x, image_at[1] = y; }
    void marker_image_use(void* picture) override {
        events.emplace_back(picture != nullptr ? static_cast<const char*>(picture) : "none");
    }
    Waynet* to_load = nullptr;
    std::int32_t loaded_number = 0;
    Waynet* load_waynet(std::int32_t number, const char*) override {
        loaded_number = number;
        // Handed out once and then cleared. With nothing set the hook returns null, which is how a
        // test gets a failed load.
        Waynet* w = to_load;
        to_load = nullptr;
        return w;
    }
    // The point is ignored: the test decides both the screen position and the edge flags.
    std::int32_t project(const float*, float* out) override {
        out[0] = screen[0], out[1] = screen[1];
        return flags;
    }
};

class Waynets : public ::testing::Test {
protected:
    void SetUp() override {
        korv3::set_waynet_hooks(&hooks);
        korv3::waynet_module() = korv3::WaynetModule{};
    }
    void TearDown() override {
        // The pointer to the field-base waynet lives in the module, so it must be released before
        // the module is overwritten below, and while the hooks are still installed.
        korv3::field_base_waynet_release();
        korv3::waynet_module() = korv3::WaynetModule{};
        // The callbacks are global, so those set by one test would otherwise still be there in the
        // next.
        korv3::waynet_field_base_calls() = korv3::WaynetFieldBaseCalls{};
        // The hooks object is a member of this fixture and goes with it, so the global pointer
        // must not outlast it.
        korv3::set_waynet_hooks(nullptr);
    }
    // A waynet of points at the given positions, labels "p0", "p1", ...
    std::unique_ptr<Waynet> make(const std::vector<std::array<float, 3>>& at, bool autonext = true) {
        // The new waynet already holds node 0, so the first position lands at table index 1.
        // Making one this way does not raise the live count, though destroying it lowers the count
        // if it is above 0.
        auto w = std::make_unique<Waynet>(10001, "waynet_1");
        for (std::size_t i = 0; i < at.size(); ++i) {
            const std::string label = "p" + std::to_string(i);
            w->table.push_back(new WaynetPoint(label.c_str(), label.c_str(), at[i].data(), nullptr, 0, false,
                                               true, false, autonext, false));
        }
        return w;
    }
    FakeWaynets hooks;
};

TEST_F(Waynets, StepsWrapAndTheMarkerStaysOnNodeZero) {
    auto w = make({{{10, 0, 0}}, {{20, 0, 0}}, {{30, 0, 0}}});
    w->show_first();
    EXPECT_FALSE(hooks.marker_on) << "node 0 has no position";
    w->select(3);
    EXPECT_TRUE(hooks.marker_on);
    EXPECT_EQ(hooks.marker_at[0], 30.0f);
    // Going on from the last index, 3, wraps to node 0; going back from there returns to 3.
    w->next_point();
    EXPECT_EQ(w->current, 0);
    EXPECT_EQ(hooks.marker_at[0], 30.0f) << "node 0 has no position: the marker stays";
    EXPECT_TRUE(hooks.marker_on);
    w->previous_point();
    EXPECT_EQ(w->current, 3);
    for (std::int32_t bad : {-1, 4}) {
        // Switched on by hand so that the check after the failed select shows that select turned
        // it off. The indexes tried lie just outside the valid 0 to 3, and current is left as it
        // was.
        hooks.marker_on = true;
        EXPECT_FALSE(w->select(bad));
        EXPECT_FALSE(hooks.marker_on);
    }
    EXPECT_EQ(w->current, 3);
}

TEST_F(Waynets, AutonextAdvancesWithinReachAndTheVoicePlaysOnce) {
    hooks.sounds = {"navp0", "navp1"};
    auto w = make({{{0, 0, 100}}, {{0, 0, 200}}});
    w->show_first();
    w->select(1);
    Entity e;
    e.position[2] = 74.0f;
    EXPECT_FALSE(w->check_arrival(&e)) << "26 units off";
    // 24 units from the point at z 100, which is near enough, while the 26 units before were not.
    e.position[2] = 76.0f;
    EXPECT_TRUE(w->check_arrival(&e));
    EXPECT_EQ(w->current, 2);
    // Going back and arriving again still counts as an arrival and advances, but the voice is not
    // played a second time.
    w->select(1);
    EXPECT_TRUE(w->check_arrival(&e));
    const std::vector<std::string> once = {"navp0"};
    EXPECT_EQ(hooks.played, once);
}

TEST_F(Waynets, WatchedPointsAreCheckedBesidesTheCurrentOne) {
    hooks.sounds = {"navp1"};
    auto w = make({{{0, 0, 0}}, {{0, 0, 100}}}, false);
    // Index 2 is the second point, because node 0 takes the first place.
    auto* p1 = dynamic_cast<WaynetPoint*>(w->table[2]);
    w->set_watch(p1, true);
    // Watching a point twice must leave one entry, so that a single unwatch removes it.
    w->set_watch(p1, true);
    EXPECT_EQ(w->watch.size(), 1u);
    w->select(1);
    Entity e;
    e.position[2] = 100.0f;
    // The result speaks for the current point, which is 100 units away. The watched point at z 100
    // is still marked reached and plays its voice in the same call.
    EXPECT_FALSE(w->check_arrival(&e));
    EXPECT_TRUE(p1->reached);
    EXPECT_EQ(hooks.played.size(), 1u);
    w->set_watch(p1, false);
    EXPECT_TRUE(w->watch.empty());
}

TEST_F(Waynets, LabelsMatchIgnoringAsciiCase) {
    auto w = make({{{0, 0, 0}}});
    w->table.push_back(new WaynetPoint("Alpha", "Alpha", std::array<float, 3>{}.data(), nullptr, 0, false,
                                       true, false, false, false));
    EXPECT_EQ(w->find_by_label("ALPHA"), w->table[2]);
    EXPECT_EQ(w->find_by_label("alphA"), w->table[2]);
    // The whole label has to match; a prefix is not enough.
    EXPECT_EQ(w->find_by_label("Alph"), nullptr);
}

TEST_F(Waynets, FieldBasePointsOneALabelAndAlwaysWithout) {
    korv3::ai::NodeRecord a, b, c, plain;
    // plain is left without this flag, and its add below makes no point.
    a.arrange_given = b.arrange_given = c.arrange_given = true;
    a.aux_name = "Alpha";
    a.display_name = "Point A";
    // Differs from the first label only in case, so it counts as the same one and the point
    // already there is kept, with its name "Point A".
    b.aux_name = "ALPHA";
    c.hidden = true;
    const float at[3] = {5, 6, 7};
    korv3::mcb_waynet_add_point(&a, at);
    korv3::mcb_waynet_add_point(&b, at);
    korv3::mcb_waynet_add_point(&c, at);
    // c has no label, so nothing marks the second add as a repeat and both points stay.
    korv3::mcb_waynet_add_point(&c, at);
    korv3::mcb_waynet_add_point(&plain, at);
    McbWaynet* m = korv3::waynet_module().field_base_waynet;
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->waynet_name, "mcbwaynet");
    ASSERT_EQ(m->table.size(), 4u) << "node 0, Alpha, and the two without a label";
    auto* p = dynamic_cast<WaynetPoint*>(m->table[1]);
    EXPECT_TRUE(p->field_base_point && p->fixed && !p->autonext && !p->visible);
    EXPECT_EQ(p->name_text, "Point A");
    EXPECT_TRUE(dynamic_cast<WaynetPoint*>(m->table[3])->hidden);
    // The field-base waynet is made by the first point added, and it counts as a live waynet like
    // any other.
    EXPECT_EQ(korv3::waynet_module().live_waynets, 1);
    EXPECT_EQ(hooks.icons_made, 2);
    EXPECT_EQ(hooks.folder, "data/common/images/hud") << "mapped onto the mounts";
    EXPECT_FALSE(m->check_arrival(nullptr));
}

// These are plain text functions, so no fixture and no hooks are needed.
TEST(WaynetTexts, LeakOneAndTwoAndFolders) {
    EXPECT_EQ(korv3::waynet_leak_text(1),
              "memory leak of 1 waynet detected: should be unloaded at end of mission");
    EXPECT_EQ(korv3::waynet_leak_text(2),
              "memory leak of 2 waynets detected: should be unloaded at end of mission");
    EXPECT_EQ(korv3::game_folder_on_mounts("..\\data\\common\\mechs\\animations"),
              "data/common/mechs/animations");
    // Each leading parent step is dropped, not just the first, and backslashes become slashes.
    EXPECT_EQ(korv3::game_folder_on_mounts("..\\..\\data\\x"), "data/x");
}

TEST_F(Waynets, LiveCountReleasesOnceAndTheNextMissionMakesIconsAgain) {
    korv3::waynet_count_up();
    korv3::waynet_count_up();
    // Only the first count-up makes the two icons; the second finds them in place.
    EXPECT_EQ(hooks.icons_made, 2);
    // Releasing with two waynets still counted reports that number as a leak, sets the count to 0
    // and deletes both icons.
    korv3::waynets_release();
    const std::vector<std::int32_t> one_report = {2};
    EXPECT_EQ(hooks.leaks, one_report);
    EXPECT_EQ(korv3::waynet_module().live_waynets, 0);
    EXPECT_EQ(hooks.objects_deleted, 2);
    {
        // A waynet that the end of the mission already counted out.
        auto w = make({{{0, 0, 0}}});
    }
    EXPECT_EQ(korv3::waynet_module().live_waynets, 0) << "never below 0";
    korv3::waynet_count_up();
    // The release threw the first pair away, so counting up from 0 makes two more, four in all.
    EXPECT_EQ(hooks.icons_made, 4);
    { auto w = make({{{0, 0, 0}}}); }
    EXPECT_EQ(korv3::waynet_module().live_waynets, 0);
    // The waynet destroyed just above took the count from 1 to 0. That path releases without a
    // report, so the single entry is still the one from the earlier release.
    EXPECT_EQ(hooks.leaks.size(), 1u) << "the last waynet going releases without a leak";
}

TEST_F(Waynets, LoadingCountsOnlyWhatLoads) {
    // to_load is not set yet, so this load fails and must leave the count and the icons alone.
    EXPECT_EQ(korv3::waynet_load("waynet_3"), nullptr);
    EXPECT_EQ(korv3::waynet_module().live_waynets, 0);
    EXPECT_EQ(hooks.icons_made, 0);
    auto w = make({{{7, 8, 9}}});
    // The hook only lends the pointer; w stays the owner and is reset below.
    hooks.to_load = w.get();
    korv3::waynet_module().marker = &hooks.marker;
    // Set directly and not through select, so the marker has not moved before the load and its
    // position below can only come from the load.
    w->current = 1;
    EXPECT_EQ(korv3::waynet_load("waynet_3"), w.get());
    EXPECT_GE(hooks.loaded_number, 10000);
    EXPECT_LT(hooks.loaded_number, 10100);
    EXPECT_EQ(korv3::waynet_module().live_waynets, 1);
    EXPECT_EQ(hooks.icons_made, 2);
    EXPECT_EQ(hooks.marker_at[2], 9.0f) << "the marker follows the current point";
    // Destroying the only counted waynet takes the count to 0, which releases the HUD and reports
    // no leak.
    w.reset();
    EXPECT_EQ(korv3::waynet_module().live_waynets, 0);
    EXPECT_TRUE(hooks.leaks.empty());
    EXPECT_EQ(korv3::waynet_module().marker, nullptr) << "the last waynet gone releases the HUD";
}

TEST_F(Waynets, ArrowsClampToTheScreen) {
    korv3::waynet_count_up();
    auto w = make({{{0, 0, 0}}});
    w->select(1);
    struct Case {
        std::int32_t flags;
        float sx, sy;
        std::int32_t x, y;
        const char* arrow;
    };
    // Flags 1, 2, 4 and 8 choose the left, right, up and down arrows, and left goes before down
    // when both are set. Left also puts x at 0 whatever the projection says: 100.5 gives 0 in the
    // fourth row. Otherwise positions are clamped, 900 to 608 and -50 to 0, and fractions are cut
    // off, 100.7 to 100.
    const std::vector<Case> cases = {
        {1, -500.0f, 9000.0f, 0, 480 - 16, "hud_navarrow_left"},
        {2, 900.0f, -50.0f, 640 - 32, 0, "hud_navarrow_right"},
        {4, 700.0f, -10.0f, 640 - 32, 0, "hud_navarrow_up"},
        {8 | 1, 100.5f, 900.0f, 0, 464, "hud_navarrow_left"},
        {8, 100.7f, 900.0f, 100, 480 - 16, "hud_navarrow_down"},
    };
    for (const Case& c : cases) {
        hooks.flags = c.flags;
        hooks.screen[0] = c.sx, hooks.screen[1] = c.sy;
        // Cleared for each case, so the size check proves that one call picks exactly one picture.
        hooks.events.clear();
        w->show_marker(true);
        ASSERT_EQ(hooks.events.size(), 1u);
        EXPECT_EQ(hooks.events[0], c.arrow);
        EXPECT_EQ(hooks.image_at[0], c.x) << c.flags;
        EXPECT_EQ(hooks.image_at[1], c.y) << c.flags;
    }
    hooks.flags = 0;
    hooks.events.clear();
    w->show_marker(true);
    EXPECT_TRUE(hooks.events.empty()) << "on screen: the world marker shows it";
    korv3::waynets_release();
}

// Static members, so the lambdas below reach them without a capture. They outlive a test, which is
// why the log is cleared before use.
struct BaseSide {
    static inline std::int32_t up = 3;
    static inline bool idle = true;
    static inline std::vector<std::string> log;
};

TEST_F(Waynets, FieldBaseKeyStatesAndTheAddedPointHasOneOwner) {
    auto& calls = korv3::waynet_field_base_calls();
    calls.up = [] { return BaseSide::up; };
    calls.idle = [] { return BaseSide::idle; };
    calls.call = [](void*) { BaseSide::log.emplace_back("call"); };
    calls.cancel = [] { BaseSide::log.emplace_back("cancel"); };
    calls.radio = [](std::int32_t i) { BaseSide::log.push_back("radio " + std::to_string(i)); };
    BaseSide::log.clear();
    korv3::ai::NodeRecord r;
    r.arrange_given = true;
    r.aux_name = "Depot";
    const float depot[3] = {0, 0, 500};
    korv3::mcb_waynet_add_point(&r, depot);
    McbWaynet* m = korv3::waynet_module().field_base_waynet;
    // Taken out of its unique_ptr because the test destroys it by hand, before the field-base
    // waynet, to check who owns the shared point.
    auto* player = make({{{0, 0, 100}}, {{0, 0, 200}}}).release();
    player->select(2);
    hooks.current = player;
    Entity e;
    e.position[2] = 480.0f;

    // While the field base is not idle, the key only plays a radio message and the state stays 0.
    BaseSide::idle = false;
    korv3::field_base_key(&e);
    EXPECT_EQ(m->key_state, 0);
    EXPECT_EQ(BaseSide::log.back(), "radio 3");
    BaseSide::idle = true;
    // The first press that counts shows the field-base waynet in place of the player's and selects
    // its nearest point.
    korv3::field_base_key(&e);
    EXPECT_EQ(m->key_state, 1);
    EXPECT_EQ(hooks.current, m);
    EXPECT_EQ(m->current, 1) << "the point nearest the entity";
    // The second press makes the call and gives the player's waynet back, with the chosen point
    // added at its end and selected: index 3, after node 0 and the player's two points.
    korv3::field_base_key(&e);
    EXPECT_EQ(m->key_state, 2);
    EXPECT_EQ(BaseSide::log.back(), "call");
    EXPECT_EQ(hooks.current, player);
    ASSERT_EQ(player->table.size(), 4u);
    // Both tables hold the same pointer here, not a copy.
    EXPECT_EQ(player->table.back(), m->table[1]);
    EXPECT_EQ(player->current, 3);
    // A press while guidance is running cancels the call.
    korv3::field_base_key(&e);
    EXPECT_EQ(BaseSide::log.back(), "cancel");

    // The mission ends mid-guidance: both waynets go, the point once.
    delete player;
    // The player's waynet no longer exists, so the hook must not hand it out during the release.
    hooks.current = nullptr;
    // This waynet's table still lists the shared point after the player's waynet is gone, so only
    // one of the two destructors may delete it.
    korv3::field_base_waynet_release();
    EXPECT_EQ(korv3::waynet_module().field_base_waynet, nullptr);
}

TEST_F(Waynets, EndOfGuidanceRestoresThePlayersWaynet) {
    auto& calls = korv3::waynet_field_base_calls();
    calls.up = [] { return 1; };
    calls.idle = [] { return true; };
    korv3::ai::NodeRecord r;
    r.arrange_given = true;
    const float depot[3] = {0, 0, 500};
    korv3::mcb_waynet_add_point(&r, depot);
    McbWaynet* m = korv3::waynet_module().field_base_waynet;
    auto player = make({{{0, 0, 100}}});
    player->select(1);
    hooks.current = player.get();
    Entity e;
    korv3::field_base_key(&e);
    // Two presses bring the key from state 0 through 1 to 2, at which the depot has joined the
    // player's table.
    korv3::field_base_key(&e);
    EXPECT_EQ(player->table.size(), 3u);
    korv3::field_base_end_guidance();
    EXPECT_EQ(player->table.size(), 2u) << "the added point is taken out, not deleted";
    // The point selected before the call is current again, not the one that was added.
    EXPECT_EQ(player->current, 1);
    EXPECT_EQ(m->key_state, 0);
    EXPECT_EQ(m->added, nullptr);
    // The field-base waynet keeps node 0 and its point, so the key can be used again.
    EXPECT_EQ(m->table.size(), 2u);
}

// ---- A tracked vehicle steered round a three-point waynet.

TEST_F(Waynets, ATrackedVehicleDrivesRoundThreePointsAndTheWaynetWraps) {
    korv3::testing::FakeWorld world;
    korv3::set_veh_basic_hooks(&world);
    korv3::testing::TestVehicle t(korv3::kModeTrack);
    // Without this, position_of would read the vehicle as an Entity and take its position from the
    // wrong place.
    hooks.vehicle = &t.vehicle;
    auto w = make({{{0, 0, -120}}, {{100, 0, -160}}, {{60, 0, -20}}});
    w->show_first();
    w->select(1);
    std::vector<std::int32_t> reached;
    std::int32_t steps = 0;
    // The limit of 7200 steps ends the loop when the vehicle never gets there; the comparison of
    // reached points then fails.
    while (steps < 30 * 240 && (reached.size() < 3)) {
        ++steps;
        // check_arrival moves current on by itself, as make turns autonext on by default, so the
        // index has to be kept from before the step.
        const std::int32_t before = w->current;
        float target[3];
        if (auto* p = dynamic_cast<WaynetPoint*>(w->node_at(w->current))) {
            p->position(target);
            // Steer toward the point: the heading of the direction to it,
            // forward being -z at heading 0.
            const float dx = target[0] - t.vehicle.position[0], dz = target[2] - t.vehicle.position[2];
            // A point straight ahead, dx 0 and dz -120, gives heading 0; one at dx 100 and dz 0
            // gives about -1.57. The loops below bring the difference into the range from -pi to
            // pi, so the vehicle takes the shorter way round.
            float error = std::atan2(-dx, -dz) - t.controls.angles[1];
            while (error > 3.14159265f) error -= 6.2831853f;
            while (error < -3.14159265f) error += 6.2831853f;
            // Turning is at full strength from a third of a radian of error and eases off below
            // that.
            t.controls.turn_input = std::clamp(error * 3.0f, -1.0f, 1.0f);
            // Slow while the point is more than one radian off the heading, so that the vehicle
            // turns toward it without running far off.
            t.controls.throttle_input = std::abs(error) > 1.0f ? 0.2f : 0.6f;
        }
        korv3::vehicle_motion_step(&t.vehicle);
        // Has to follow the motion step, so that arrival is judged at the new position.
        w->check_arrival(&t.vehicle);
        if (w->current != before) reached.push_back(before);
    }
    const std::vector<std::int32_t> want = {1, 2, 3};
    EXPECT_EQ(reached, want);
    EXPECT_EQ(w->current, 0) << "wrapped to node 0";
    EXPECT_TRUE(hooks.marker_on);
    EXPECT_EQ(hooks.marker_at[0], 60.0f) << "the marker kept at the last point";
    EXPECT_EQ(hooks.marker_at[2], -20.0f);
    // The fake world is local to this test and TearDown clears only the waynet hooks, so the
    // pointer must be taken back here.
    korv3::set_veh_basic_hooks(nullptr);
}

}  // namespace
