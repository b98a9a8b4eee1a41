// The basic vehicle hooks' defaults: the reporting rows with the old
// routines' labels and packed values, the rows that forward or answer a fixed
// value, the choice of the located surface and the game intensity's scaling of
// zone damage.

#include <bit>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "draxel/qsnd/sound_state.h"
#include "korv3/veh_basic/camera_mode.h"
#include "korv3/veh_basic/veh_basic.h"
#include "korv3/weapon/shot.h"
#include "korv3/weapon/weapon_file.h"

namespace {

using korv3::BasicVehicle;
using korv3::VehicleControls;

// One report: the label and the packed values (texts as themselves).
struct Said {
    std::string label;
    std::vector<std::string> values;
    // The tests compare whole vectors of reports, which needs equality on the elements; both the
    // label and the values in order must match.
    bool operator==(const Said&) const = default;
};

// Overrides just the reporting call, so the hooks called on it are the class's own defaults and
// their reports end up in said, in the order they were made.
class Recording : public korv3::VehBasicHooks {
public:
    std::vector<Said> said;
    std::int64_t unported(const char* name, qgame::UnportedArgs args) override {
        Said s{name, {}};
        for (std::size_t i = 0; i < args.size(); ++i)
            s.values.push_back(args[i].text != nullptr ? args[i].text : std::to_string(args[i].value));
        said.push_back(s);
        return 0;
    }
};

std::string bits(float v) {
    return std::to_string(std::bit_cast<std::uint32_t>(v));
}

// Each row names a hook, calls it with simple arguments and lists the reports it must make. A hook
// that has an answer to check does so inside its own call.
TEST(VehBasicHooks, ReportingDefaultsSayTheOldRoutineWithItsValues) {
    BasicVehicle v;
    struct Case {
        const char* what;
        std::function<void(Recording&)> call;
        std::vector<Said> want;
    };
    // The whole list of reports is compared, so an extra, missing or reordered report fails the
    // row. The texture_scroll row shows this: one call has to make two reports in that order.
    const std::vector<Case> cases = {
        {"find_named", [](Recording& h) { (void)h.find_named("jeep"); }, {{"0x004f7fe0", {"6", "jeep"}}}},
        {"copy_tree", [](Recording& h) { (void)h.copy_tree(nullptr); }, {{"0x004f9af0", {"0", "0"}}}},
        {"name_node", [](Recording& h) { h.name_node(nullptr, "jeep_2"); }, {{"0x004eb300", {"jeep_2"}}}},
        {"add_to_world", [](Recording& h) { EXPECT_FALSE(h.add_to_world(nullptr)); }, {{"world.vt+0x0", {}}}},
        {"remove_from_world", [](Recording& h) { h.remove_from_world(nullptr); }, {{"0x004ebb40", {}}}},
        {"delete_tree", [](Recording& h) { h.delete_tree(nullptr); }, {{"0x004f9050", {}}}},
        {"remove_hit_callbacks", [](Recording& h) { h.remove_hit_callbacks(nullptr); }, {{"0x00583400", {}}}},
        {"allocate", [](Recording& h) { EXPECT_EQ(h.allocate(2672), nullptr); }, {{"0x004ac860", {"2672"}}}},
        {"make_ai_controls",
         [&](Recording& h) { EXPECT_EQ(h.make_ai_controls(&v), nullptr); },
         {{"0x004ae270", {"0", "1"}}}},
        {"give_camera_mode", [&](Recording& h) { h.give_camera_mode(&v, nullptr); }, {{"0x0040adf0", {}}}},
        {"register_vehicle", [&](Recording& h) { h.register_vehicle(&v); }, {{"0x005a7f50", {}}}},
        {"unregister_vehicle", [&](Recording& h) { h.unregister_vehicle(&v); }, {{"0x005a7f70", {}}}},
        {"stop_effect", [](Recording& h) { h.stop_effect(nullptr); }, {{"0x00506ca0", {}}}},
        {"release_bump_report", [](Recording& h) { h.release_bump_report(nullptr); }, {{"delete", {}}}},
        {"death_notice", [&](Recording& h) { h.death_notice(&v); }, {{"0x004d58a0", {}}}},
        {"resync_vehicle", [&](Recording& h) { h.resync_vehicle(&v); }, {{"0x005a85c0", {}}}},
        {"load_icon",
         [](Recording& h) { (void)h.load_icon("hud_veh_ally_sm"); },
         {{"0x0059b830", {"hud_veh_ally_sm", "0", "0", "1"}}}},
        {"free_icon", [](Recording& h) { h.free_icon(7); }, {{"marker.vt+0x0", {"7", "1"}}}},
        {"shot_attacker", [](Recording& h) { EXPECT_EQ(h.shot_attacker(), nullptr); }, {{"0x00581e40", {}}}},
        {"report_health", [](Recording& h) { h.report_health(0.5f); }, {{"0x00583730", {bits(0.5f)}}}},
        {"report_destroyed", [](Recording& h) { h.report_destroyed(); }, {{"0x00583710", {"1", "0"}}}},
        {"stop_beam", [](Recording& h) { h.stop_beam(nullptr); }, {{"0x00581400", {}}}},
        {"attacker_entity", [](Recording& h) { (void)h.attacker_entity(nullptr); }, {{"0x0040eee0", {}}}},
        {"credit_kill", [&](Recording& h) { h.credit_kill(nullptr, &v); }, {{"obj.vt+0x80", {}}}},
        {"anim_start",
         [](Recording& h) { h.anim_start(nullptr, nullptr, 0); },
         {{"0x00508c10", {"0", "0", "0"}}}},
        {"weapon_list_teardown", [](Recording& h) { h.weapon_list_teardown(nullptr); }, {{"0x004b1110", {}}}},
        {"node_matrix",
         [](Recording& h) { EXPECT_EQ(h.node_matrix(nullptr), nullptr); },
         {{"0x004fc3f0", {}}}},
        {"set_tint",
         [](Recording& h) { h.set_tint(nullptr, 0.25f); },
         {{"0x004fb8c0", {bits(1.0f), bits(0.0f), bits(0.0f), bits(0.25f)}}}},
        {"set_tint_on", [](Recording& h) { h.set_tint_on(nullptr, 1); }, {{"0x004fb840", {"1"}}}},
        {"anim_play", [](Recording& h) { h.anim_play(nullptr, nullptr); }, {{"0x00508c10", {"0", "0", "0"}}}},
        {"game_clock", [](Recording& h) { EXPECT_EQ(h.game_clock(), 0.0f); }, {{"[0x0060991c]", {}}}},
        {"camera_mode_id",
         [](Recording& h) { EXPECT_EQ(h.camera_mode_id(), 0); },
         {{"[0x005f4c8c]+0x58+0x4", {}}}},
        {"texture_scroll",
         [](Recording& h) { (void)h.texture_scroll(nullptr, 10.0f, 0.0f); },
         {{"0x00526ae0", {"1", bits(10.0f), bits(0.0f)}}, {"0x00541ad0", {}}}},
        {"developer_line",
         [](Recording& h) { h.developer_line(2, "POS 1 2 3 YAW 4"); },
         {{"hudline.vt+0x7c", {"2", "POS 1 2 3 YAW 4"}}}},
    };
    for (const Case& c : cases) {
        // A new recorder for each row keeps one hook's reports out of the next row's comparison.
        Recording h;
        c.call(h);
        EXPECT_EQ(h.said, c.want) << c.what;
    }
}

// The node operations report and still give the record its node; the
// defaults that forward or answer a fixed value report nothing.
TEST(VehBasicHooks, NodeRowsReportThenStoreAndForwardingRowsAreSilent) {
    Recording h;
    BasicVehicle v;
    // Just a non-null address to store and compare; it does not point at a node and must not be
    // read through.
    auto* node = reinterpret_cast<qcls::Node*>(&v);
    h.attach_node(&v, node);
    EXPECT_EQ(v.node, node);
    h.store_node(&v, nullptr);
    EXPECT_EQ(v.node, nullptr);
    // The extra parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    EXPECT_EQ(h.said, (std::vector<Said>{{"0x004d6c90", {"0", "0", "0"}}, {"0x005a8390", {"0", "0", "0"}}}));
    // Cleared so that the check for silence at the end covers just the rows that follow.
    h.said.clear();

    int object = 0;
    EXPECT_EQ(h.mark(&object), &object);
    EXPECT_EQ(h.note_new_object(&v, korv3::kBasicVehicleType), 0);
    korv3::LocateResults results;
    // The count starts at 5 so that the 0 expected afterwards proves that the call itself resets
    // it.
    results.count = 5;
    EXPECT_EQ(h.locate_point(0, 10, 0, &results), 1);  // no world: nothing found
    EXPECT_EQ(results.count, 0);
    EXPECT_EQ(h.camera_zones(), nullptr);
    EXPECT_EQ(h.refresh_scene(), 0);
    EXPECT_EQ(h.find_sound(nullptr), nullptr);
    EXPECT_EQ(h.sound_name(nullptr), nullptr);
    EXPECT_EQ(h.anim_by_name(nullptr), nullptr);
    EXPECT_EQ(h.node_name(nullptr), nullptr);
    const std::uint32_t word = 0x12345678;
    EXPECT_EQ(h.first_word(&word), 0x12345678);
    korv3::WeaponDefinition gun;
    gun.flags = 0x400402;
    EXPECT_EQ(h.weapon_flags(&gun), 0x400402u);
    EXPECT_EQ(h.weapon_flags(nullptr), 0u);
    // The step and the shot's points live in state shared by the whole program, so they are set
    // here and reset below to keep them out of other tests. A step of 0.05 makes the inverse 1 /
    // 0.05 = 20.
    korv3::projectile_state().step = 0.05f;
    korv3::projectile_state().from_point[2] = 4;
    korv3::projectile_state().hit_point[2] = -1;
    EXPECT_FLOAT_EQ(h.frame_step(), 0.05f);
    EXPECT_FLOAT_EQ(h.inverse_frame_step(), 20.0f);
    // The z values 4 and -1 differ, so the test would notice the start and the hit point being
    // swapped.
    float first[3], second[3];
    h.shot_segment(first, second);
    EXPECT_EQ(first[2], 4.0f);
    EXPECT_EQ(second[2], -1.0f);
    korv3::projectile_state_reset();
    korv3::CameraModes* modes = h.camera_modes();
    // An assertion that stops the test, because the next line reads through the pointer. Asking
    // twice shows that the second call gives the same object and adds no modes.
    ASSERT_NE(modes, nullptr);
    EXPECT_EQ(modes->modes.size(), 3u);
    EXPECT_EQ(h.camera_modes(), modes);
    EXPECT_EQ(modes->modes.size(), 3u);
    h.prepare_type("jeep", "jeep_2");
    EXPECT_TRUE(h.said.empty());
}

// The controls' queries go through the hooks to the controls' own operations;
// no controls counts as dead.
TEST(VehBasicHooks, ControlsRowsAskTheControls) {
    // Each numeric query answers with a different number, so a hook that asked the wrong one would
    // be caught.
    struct AiLike : VehicleControls {
        std::int32_t told = 0;
        bool is_dead() override { return false; }
        std::int32_t has_dynamics_layer() override { return 1; }
        std::int32_t goal_node() override { return 7; }
        std::int32_t ai_mode() override { return 3; }
        bool is_ai_driven() override { return true; }
        // Packs both arguments into one number: 2 and 5 give 25, where swapped arguments would
        // give 52.
        void notify_death(std::int32_t a, std::int32_t b) override { told = a * 10 + b; }
    };
    Recording h;
    AiLike c;
    BasicVehicle v;
    EXPECT_FALSE(h.controls_dead(&c));
    EXPECT_TRUE(h.controls_dead(nullptr));
    EXPECT_EQ(h.controls_dynamics_layer(&c), 1);
    EXPECT_TRUE(h.controls_ai_driven(&c));
    EXPECT_EQ(h.controls_goal_node(&c), 7);
    EXPECT_EQ(h.controls_ai_mode(&c), 3);
    // Without controls the mode is -1, which can't be taken for the 3 that these controls answer.
    EXPECT_EQ(h.controls_ai_mode(nullptr), -1);
    h.controls_death(&c, 2, 5);
    EXPECT_EQ(c.told, 25);
    h.give_vehicle(&c, &v);
    EXPECT_EQ(c.vehicle, &v);
    EXPECT_TRUE(h.said.empty());
}

// The located surfaces go through the distance pick: kind 1 is water, which
// the vehicles' ground test skips; other kinds are plain ground.
TEST(VehBasicHooks, PickByDistanceOverLocatedSurfaces) {
    struct Case {
        std::vector<float> heights;
        std::vector<std::int32_t> kinds;
        float a, b;
        float want;
        std::int32_t index, in_band;
        float kind1;
    };
    // The first row has no surfaces and expects height 0. In the second, 5.5 at index 2 is picked
    // over 12 and 3. In the third, the water at 3 is passed over for the ground at 1, and its
    // height comes back in kind1. The rows without a surface of kind 1 expect -200 there.
    const Case cases[] = {
        {{}, {}, 0, 4, 0.0f, 0, 0, -200},
        {{12, 3, 5.5f}, {4, 0, 4}, 2, 4, 5.5f, 2, 0, -200},
        {{3, 1}, {1, 4}, 5, 4, 1, 1, 1, 3},
        {{20, 9, 15}, {0, 0, 0}, 2, 4, 9, 0, 0, -200},
    };
    for (const Case& c : cases) {
        korv3::LocateResults located;
        located.count = static_cast<std::int32_t>(c.heights.size());
        for (std::size_t i = 0; i < c.heights.size(); ++i) {
            located.heights[i] = c.heights[i];
            located.kinds[i] = c.kinds[i];
        }
        // The outputs start at values that no row expects, so one left unwritten fails the test.
        std::int32_t index = -7, in_band = -7;
        float kind1 = 99;
        EXPECT_EQ(korv3::pick_by_distance(located, c.a, c.b, index, 1, in_band, kind1), c.want);
        // The wanted heights differ from row to row, so printing the height is enough to tell
        // which row failed.
        EXPECT_EQ(index, c.index) << c.want;
        EXPECT_EQ(in_band, c.in_band) << c.want;
        EXPECT_EQ(kind1, c.kind1) << c.want;
    }
}

// Zone damage follows the "GameIntensity" option: 2 halves it, 0 doubles it,
// any other value leaves it; the hit itself goes through the hooks.
TEST(VehBasicHooks, GameIntensityScalesZoneDamage) {
    // Takes the place of the option and of the hit: level stands for the setting, and take_hit
    // notes what arrives without damaging anything. The starting -1 values show up if no hit comes
    // through.
    struct Intense : Recording {
        std::int32_t level = 1;
        float taken = -1;
        std::int32_t zone = -1;
        std::int32_t game_intensity() override { return level; }
        std::int32_t take_hit(BasicVehicle*, korv3::WeaponDefinition*, std::int32_t z,
                              float damage) override {
            zone = z;
            taken = damage;
            return 0;
        }
    };
    struct Case {
        std::int32_t level;
        float want;
    };
    // The same 10 points of damage go in each time: level 0 expects 20, level 2 expects 5, and
    // levels 1 and 3 expect 10, with 3 covering a value outside the known settings.
    for (const Case c : {Case{0, 20.0f}, Case{1, 10.0f}, Case{2, 5.0f}, Case{3, 10.0f}}) {
        Intense h;
        h.level = c.level;
        korv3::set_veh_basic_hooks(&h);
        BasicVehicle v;
        korv3::veh_basic_hit_zone_damage(&v, nullptr, 6, 10.0f);
        // The hooks are set through a pointer to the local h, so they must be put back before h
        // goes out of scope at the end of each pass.
        korv3::set_veh_basic_hooks(nullptr);
        EXPECT_FLOAT_EQ(h.taken, c.want) << c.level;
        // Scaling must change the damage alone; the zone number has to arrive as it was given.
        EXPECT_EQ(h.zone, 6);
    }
}

}  // namespace

// The engine sound list's hold on a started sound (slot 32) and its release
// (slot 28) are the sound module's: a held instance is held once, and only a
// held one can be let go; nothing for none.
TEST(VehBasicHooks, EngineSoundsAreHeldAndLetGoByTheSoundModule) {
    korv3::VehBasicHooks hooks;
    qsnd::InstanceHead sound;
    const struct {
        bool hold;  // start_source, else clear_request
        bool answer;
        std::int32_t held;
    } steps[] = {{true, true, 1}, {true, false, 1}, {false, true, 0}, {false, false, 0}, {true, true, 1}};
    for (const auto& s : steps) {
        EXPECT_EQ(s.hold ? hooks.start_source(&sound) : hooks.clear_request(&sound), s.answer);
        EXPECT_EQ(sound.held, s.held);
    }
    // A null sound is refused by both calls.
    EXPECT_FALSE(hooks.start_source(nullptr));
    EXPECT_FALSE(hooks.clear_request(nullptr));
}
