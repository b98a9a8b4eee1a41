// The stealth vehicle: the response curve, the commands, the reticle, the
// overlay's lines and mode names, and its creation from a reader-tree
// "vehicle.qrd" with and without the motion item.

#include "korv3/stealth/stealth.h"

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "draxel/qin/input_state.h"

#include "draxel/qerror/qerr.h"
#include "draxel/qreader/lookup.h"
#include "draxel/qreader/text_form.h"
#include "draxel/qtwod/tests/fake_host.h"
#include "korv3/veh_basic/tests/veh_motion_fake.h"
#include "testing/testing.h"

namespace {

using korv3::StealthControls;

// The reader takes a FILE, so the text goes through a temporary file, rewound so that reading
// starts at its first byte. The nesting counter is global and is reset so that no earlier parse
// affects this one. The caller frees the returned tree with free_node.
qrdr::Node* parse(const std::string& text) {
    std::FILE* f = std::tmpfile();
    std::fwrite(text.data(), 1, text.size(), f);
    std::rewind(f);
    qrdr::text_directive_nesting() = 0;
    qrdr::Node* root = qrdr::read_text_file(f);
    std::fclose(f);
    return root;
}

// Stands in for the input device, the reader file and the mission. new_layer, load_picture and
// list_item are not overridden, so the tests run the real layer and the real choice of the motion
// item.
class FakeStealth : public korv3::StealthHooks {
public:
    // Command number to state bits; a command not listed reads as 0, not held.
    std::map<std::int32_t, std::uint32_t> commands;
    std::uint32_t input_answer = 0;
    float axes[2] = {0, 0};
    std::string file_text;
    std::vector<std::string> motion_blocks;
    std::int32_t rays = 0;
    std::int32_t reports = 0;

    // Counts the calls that reach it and answers 0, so a hook with no body of its own doesn't stop
    // a test.
    std::int64_t unported(const char*, qgame::UnportedArgs) override {
        ++reports;
        return 0;
    }
    std::uint32_t command_state(std::int32_t c) override {
        auto it = commands.find(c);
        return it != commands.end() ? it->second : 0;
    }
    std::uint32_t input_state(korv3::StealthInput* out) override {
        out->axes[0] = axes[0], out->axes[1] = axes[1];
        return input_answer;
    }
    // Parses a new tree at each load; create_stealth_vehicle hands it back to free_reader_file,
    // which frees it.
    qrdr::Node* load_reader_file(const char*) override { return parse(file_text); }
    const qrdr::Node* find_value(const qrdr::Node* node, const char* key) override {
        // The null test is needed because creation passes on the result of one lookup as the start
        // of the next without checking it.
        return node != nullptr ? qrdr::find_value(node, key) : nullptr;
    }
    void free_reader_file(qrdr::Node* node) override { qrdr::free_node(node); }
    void read_motion(korv3::BasicVehicle*, const qrdr::Node* block, const char*, const char*) override {
        const qrdr::Node* rates = qrdr::find_value(block, "rates");
        // Notes which block arrived: "rates" shows that item 4 was motion's own list and not a
        // neighbouring item.
        motion_blocks.emplace_back(rates != nullptr ? "rates" : "other");
    }
    void read_sounds(korv3::BasicVehicle*, const qrdr::Node*, const char*) override {}
    void reset_motion(korv3::BasicVehicle*) override {}
    void* new_mission_vehicle() override { return nullptr; }
    // Finds no mission record, so creation never places the vehicle from one.
    bool mission_vehicle_lookup(void*, const char*, float*, float*) override { return false; }
    void free_mission_vehicle(void*) override {}
    void reticle_ray(korv3::Reticle*) override { ++rays; }
    // With no node, creation skips the world set-up and the tests need no scene.
    qcls::Node* create_node() override { return nullptr; }
};

// Installs the fake hooks and world for each test and collects error reports. The hooks are global
// pointers to members of this fixture, so TearDown has to take them out before the fixture is
// destroyed.
class Stealth : public ::testing::Test {
protected:
    void SetUp() override {
        korv3::set_stealth_hooks(&hooks);
        korv3::set_veh_basic_hooks(&world);
        // The list is static because the handler lambda captures nothing, so it outlives each test
        // and must be emptied here.
        g_reports.clear();
        qerr::set_handler(
            [](std::uint32_t, const char*, std::int32_t, const char* m) { g_reports.emplace_back(m); });
    }
    void TearDown() override {
        qerr::set_handler(nullptr);
        korv3::set_veh_basic_hooks(nullptr);
        korv3::set_stealth_hooks(nullptr);
    }
    FakeStealth hooks;
    korv3::testing::FakeWorld world;
    static inline std::vector<std::string> g_reports;
};

TEST(StealthResponse, CurveByTable) {
    // Takes a point on each parabola, their joint at 0.5, the top at 1 and a value beyond it, with
    // negative inputs to check the sign.
    const std::vector<std::pair<float, float>> cases = {{0.25f, 0.125f}, {0.75f, 0.875f}, {-0.25f, -0.125f},
                                                        {0.0f, 0.0f},    {0.5f, 0.5f},    {1.0f, 1.0f},
                                                        {1.5f, 1.0f},    {-1.0f, -1.0f}};
    for (const auto& [in, out] : cases) EXPECT_FLOAT_EQ(korv3::stealth_response(in), out) << in;
}

TEST(StealthModes, NamesAndUnknown) {
    const char* want[] = {"BASIC", "FLY", "SUB", "TRACK", "HOVER", "AMPHIB", "UNKNOWN", "UNKNOWN"};
    // Modes 6 and 7 lie just past the table; -1 is what the overlay passes for a vehicle without
    // controls.
    for (int m = 0; m < 8; ++m) EXPECT_STREQ(korv3::dynamics_mode_name(m), want[m]) << m;
    EXPECT_STREQ(korv3::dynamics_mode_name(-1), "UNKNOWN");
}

TEST_F(Stealth, CommandsUpBeatsDownAndCentreTorsoPitchesBack) {
    struct Case {
        std::map<std::int32_t, std::uint32_t> held;
        float pitch_angle;
        float throttle, turn, pitch;
    };
    // The pairs are command number and state bits, with 1 and 2 both meaning held. The first row
    // holds both throttle keys and expects up to win. The row with 4 and 6 holds pitch up and
    // centring at angle 0.3 and expects -1, since centring overrides the key.
    const std::vector<Case> cases = {
        {{{24, 1}, {25, 2}}, 0.0f, 1.0f, 0.0f, 0.0f},
        {{{25, 2}}, 0.0f, -1.0f, 0.0f, 0.0f},
        {{{2, 1}, {3, 1}}, 0.0f, 0.0f, 1.0f, 0.0f},
        {{{3, 2}}, 0.0f, 0.0f, -1.0f, 0.0f},
        {{{5, 1}}, 0.0f, 0.0f, 0.0f, -1.0f},
        {{{4, 1}, {6, 1}}, 0.3f, 0.0f, 0.0f, -1.0f},
        {{{6, 2}}, -0.3f, 0.0f, 0.0f, 1.0f},
        {{{24, 4}}, 0.0f, 0.0f, 0.0f, 0.0f},  // another bit: not held
    };
    for (const Case& c : cases) {
        hooks.commands = c.held;
        // New controls for each case, so no command carries over from the row before.
        StealthControls controls;
        // Centring reads the sign of this angle to choose its direction.
        controls.angles[0] = c.pitch_angle;
        EXPECT_EQ(controls.read_input(nullptr), 1);
        EXPECT_EQ(controls.throttle_input, c.throttle);
        EXPECT_EQ(controls.turn_input, c.turn);
        EXPECT_EQ(controls.pitch_input, c.pitch);
        EXPECT_EQ(controls.twist_input, 0.0f);
    }
}

TEST_F(Stealth, AnInputDeviceNotReadyCentresTheAim) {
    StealthControls controls;
    controls.aim_x = 0.4f;
    hooks.input_answer = korv3::kInputNotReady;
    // Throttle up is held, yet throttle_input keeps its starting 0, because read_input returns
    // before it looks at the commands.
    hooks.commands = {{24, 1}};
    EXPECT_EQ(controls.read_input(nullptr), 1);
    EXPECT_EQ(controls.aim_x, 0.0f);
    EXPECT_EQ(controls.throttle_input, 0.0f) << "nothing else is read";
}

// The hooks' own input reading: the mouse's place round the screen's centre
// is the reticle's two axes, and the last reading's status is the answer.
TEST(StealthInputState, TheMouseSteersTheReticle) {
    // The base class itself, not the fake, so the default input_state body is what runs.
    korv3::StealthHooks base;
    const struct {
        float x, y;
    } cases[] = {{0.5f, -0.25f}, {-1.0f, 1.0f}, {0.0f, 0.0f}};
    for (const auto& c : cases) {
        qin::set_pointer_normalised(c.x, c.y);
        korv3::StealthInput input;
        // 7 lies outside the -1 to 1 range of the pointer, so an axis that was not written would
        // show.
        input.axes[0] = input.axes[1] = 7.0f;
        // Compared with the stored status, whatever it is, so the test doesn't depend on a mouse
        // being present.
        EXPECT_EQ(base.input_state(&input), static_cast<std::uint32_t>(qin::input_state().mouse_result));
        EXPECT_FLOAT_EQ(input.axes[0], c.x);
        EXPECT_FLOAT_EQ(input.axes[1], c.y);
    }
    // The pointer is global state; it goes back to the centre for the tests that follow.
    qin::set_pointer_normalised(0.0f, 0.0f);
}

TEST_F(Stealth, CreatedFromTheMotionItemAndTheReticleCentred) {
    // The block holds two key and list pairs, so motion's list is item 4, the one creation takes.
    hooks.file_text = "stealth (common_mode (sounds (engine (hum))) motion (rates (5 20)))\n";
    kv3test::save_seed("fuzz_stealth_motion", "stealth-with-motion", hooks.file_text);
    // This longer text is only saved as a seed; the vehicle below is built from file_text.
    kv3test::save_seed(
        "fuzz_stealth_motion", "stealth-motion-keys",
        "stealth (common_mode () motion (rates (5 20) turns (0.6 2) rate_damping (30 30) mode_alt (2) "
        "platform ((0 0 -3) (2 0 -3) (2 0 3) (0 0 3)) collision ((0 1 -4) (0 1 4))))\n");
    auto* controls = new StealthControls;
    korv3::BasicVehicle* v = korv3::create_stealth_vehicle(controls);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(korv3::current_stealth_vehicle(), v);
    ASSERT_EQ(hooks.motion_blocks.size(), 1u);
    EXPECT_EQ(hooks.motion_blocks[0], "rates");
    EXPECT_TRUE(g_reports.empty());
    EXPECT_EQ(v->controls, controls);
    EXPECT_EQ(controls->mode, korv3::kModeBasic);
    auto* layer = static_cast<korv3::StealthLayer*>(v->layer);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->active, 1);
    // The reticle is the layer's one object, shown for good.
    EXPECT_EQ(layer->first, &layer->reticle);
    // No second object follows, so the reticle is the whole list.
    EXPECT_EQ(layer->reticle.next, nullptr);
    EXPECT_EQ(layer->reticle.flags & (qtwod::kHidden | qtwod::kTimed), 0u);
    // The axes are still 0, so the reticle lands on the centre of a 640 x 480 screen, 320, 240.
    korv3::stealth_vehicle_frame(v, nullptr);
    EXPECT_EQ(layer->reticle.x(), 320);
    EXPECT_EQ(layer->reticle.y(), 240);
    EXPECT_EQ(hooks.rays, 1);
    // Half way right gives 320 + 160 = 480, and fully up gives 240 - 240 = 0.
    hooks.axes[0] = 0.5f, hooks.axes[1] = -1.0f;
    korv3::stealth_vehicle_frame(v, nullptr);
    EXPECT_EQ(layer->reticle.x(), 480);
    EXPECT_EQ(layer->reticle.y(), 0);
    korv3::free_stealth_vehicle(v);
    EXPECT_EQ(korv3::current_stealth_vehicle(), nullptr);
}

// The overlay's reticle is the host's "ret_off", loaded by the default
// picture load; ticking the layer draws it centred where the mouse puts it.
TEST_F(Stealth, TheReticleIsTheHostsPictureDrawnWhereTheMouseIs) {
    // Must exist before the vehicle is made, because the layer's constructor loads the picture at
    // once.
    qtwod_test::FakeHost host;
    // The size matters below: a centred picture is drawn half its width and height, 12 and 8, up
    // and left of its position.
    host.add_picture("ret_off", 24, 16);
    hooks.file_text = "stealth (common_mode () motion (rates (5 20)))\n";
    korv3::BasicVehicle* v = korv3::create_stealth_vehicle(new StealthControls);
    ASSERT_NE(v, nullptr);
    auto* layer = static_cast<korv3::StealthLayer*>(v->layer);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(host.take(), "load ret_off; ");
    ASSERT_NE(layer->reticle.picture, nullptr);
    EXPECT_EQ(layer->reticle.picture->width, 24);
    struct Case {
        float axes[2];
        const char* drawn;
    };
    // The centre 320, 240 is drawn at 308, 232. Axes 0.5, -1 put the reticle at 480, 0, drawn at
    // 468, -8, and axes -1, 1 put it at 0, 480, drawn at -12, 472. The negative corners show that
    // the picture may hang over the screen's edge.
    const Case cases[] = {
        {{0.0f, 0.0f}, "draw ret_off 308 232"},
        {{0.5f, -1.0f}, "draw ret_off 468 -8"},
        {{-1.0f, 1.0f}, "draw ret_off -12 472"},
    };
    for (const Case& c : cases) {
        hooks.axes[0] = c.axes[0], hooks.axes[1] = c.axes[1];
        korv3::stealth_vehicle_frame(v, nullptr);
        // The frame call only moves the reticle; drawing happens when the layer is updated.
        layer->update(0.0f);
        const std::string calls = host.take();
        EXPECT_NE(calls.find(c.drawn), std::string::npos) << calls;
    }
    korv3::free_stealth_vehicle(v);
    // Freeing the vehicle deletes its layer, and the reticle's picture goes with it.
    EXPECT_NE(host.take().find("release ret_off"), std::string::npos);
}

TEST_F(Stealth, WithoutTheMotionItemOneReportAndTheDefaultMotion) {
    // Differs from the old game: item 4 is used only when present.
    hooks.file_text = "stealth (common_mode (sounds (engine (hum))))\n";
    kv3test::save_seed("fuzz_stealth_motion", "stealth-without-motion", hooks.file_text);
    korv3::BasicVehicle* v = korv3::create_stealth_vehicle(new StealthControls);
    // The block has one pair, items 1 and 2, so item 4 is null and read_motion must not be called
    // at all.
    EXPECT_TRUE(hooks.motion_blocks.empty());
    ASSERT_EQ(g_reports.size(), 1u);
    EXPECT_EQ(g_reports[0], "stealth: the vehicle block has no motion item: default motion used");
    korv3::free_stealth_vehicle(v);
}

// Gives fixed answers for the name and position and records the developer lines in the order they
// are written.
class NamingWorld : public korv3::testing::FakeWorld {
public:
    std::vector<std::pair<std::int32_t, std::string>> lines;
    const char* node_name(qcls::Node*) override { return "Stealth"; }
    void world_position(korv3::BasicVehicle*, float* out) override {
        // The fractions tell truncation from rounding: 12.7 must show as 12, and -3.9 as -3, not
        // -4.
        out[0] = 12.7f, out[1] = -3.9f, out[2] = 400.2f;
    }
    void developer_line(std::int32_t line, const char* text) override { lines.emplace_back(line, text); }
};

TEST_F(Stealth, OverlayLinesExact) {
    NamingWorld naming;
    // Takes the place of the fixture's world for this test; TearDown uninstalls it.
    korv3::set_veh_basic_hooks(&naming);
    StealthControls controls;
    korv3::BasicVehicle v;
    v.controls = &controls;
    controls.mode = korv3::kModeTrack;
    controls.angles[1] = 0.5f;
    EXPECT_EQ(korv3::stealth_overlay_line_1(&v), "STEALTH:  Stealth using TRACK dynamics");
    EXPECT_EQ(korv3::stealth_overlay_line_2(&v), "POS 12 -3 400 YAW 28.65");
    // Past the last named mode, 5.
    controls.mode = 7;
    EXPECT_EQ(korv3::stealth_overlay_line_1(&v), "STEALTH:  Stealth using UNKNOWN dynamics");
    korv3::StealthLayer layer(&v);
    layer.update(0.1f);
    ASSERT_GE(naming.lines.size(), 2u);
    // An update writes five blank lines and then the two texts, so the texts are the last two
    // entries.
    EXPECT_EQ(naming.lines[naming.lines.size() - 2].second, "STEALTH:  Stealth using UNKNOWN dynamics");
    EXPECT_EQ(naming.lines.back().second, "POS 12 -3 400 YAW 28.65");
    // Emptied so that any entry found below must come from the inactive layer.
    naming.lines.clear();
    layer.set_active(0);
    layer.update(0.1f);
    EXPECT_TRUE(naming.lines.empty()) << "inactive: nothing written";
    // The controls are a local of this test, so v lets go of them before either is destroyed.
    v.controls = nullptr;
}

}  // namespace
