// The facade's mech lab: one emulated record per mech but the table's gap,
// the view's placement, the turning mech, its motions, the highlighted body
// parts, the part names and the list items.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "draxel/qclass/camera.h"
#include "draxel/qclass/list.h"
#include "draxel/qclass/node.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/small_nodes.h"
#include "draxel/qclass/tree.h"
#include "draxel/qclass/update.h"
#include "draxel/qvideo/draw_control.h"
#include "korv3/calls/call_tables.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/engine/base/tests/fake_platform.h"
#include "korv3/engine/lab/lab_world.h"
#include "korv3/mechanim/mech_anim.h"
#include "korv3/mechconfig/config_item.h"
#include "korv3/mechconfig/mech_config.h"
#include "korv3/mechtables/mech_tables.h"
#include "korv3/mission/mission_hooks.h"
#include "korv3/mission/tests/recording_mission_hooks.h"

// The invented tables and shot weights of config_rules_fixture.cpp, kept
// apart because the weight tables' names meet the facade's.
void install_config_rules();
void remove_config_rules();

namespace {

using korv3::GameEngine;

class Facade : public GameEngine {
public:
    explicit Facade(const korv3::Platform& platform = korv3::Platform{}) : GameEngine(platform, "") {}
    ~Facade() override { korv3::unwire_call_tables(); }
    const char* text_of_id(std::int32_t id) override {
        text = "T" + std::to_string(id);
        return text.c_str();
    }
    std::int32_t swap_display_value(std::int32_t value) override {
        calls.push_back("swap_display " + std::to_string(value));
        return 7;
    }
    void set_camera_value(std::int32_t value) override {
        calls.push_back("camera_value " + std::to_string(value));
    }
    void restart_texture_cycles(bool a, bool b) override {
        calls.push_back(std::string("restart_cycles ") + (a ? "1" : "0") + (b ? "1" : "0"));
    }
    void slot_233(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d) override {
        calls.push_back("233 " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c) + " " +
                        std::to_string(d));
    }
    void slot_239(std::int32_t value) override { calls.push_back("239 " + std::to_string(value)); }
    std::int32_t display_depth() override { return 16; }
    std::string text;
    std::vector<std::string> calls;
};

// The mech models and motions: each mech is a root with the eight lab parts
// under it; motions are numbered tags.
class Scene : public korv3::LabScene {
public:
    void load_lab_world() override { log.push_back("load world"); }
    qcls::Node* copy_mech_model(std::int32_t index) override {
        log.push_back("copy " + std::to_string(index));
        qcls::Node* root = qcls::object3d_create();
        for (const char* name : {"torso", "larm", "rarm", "lthigh", "lfoot", "rthigh", "rfoot", "head"}) {
            qcls::Node* part = qcls::object3d_create();
            qcls::node_set_name(part, name);
            qcls::object3d_add_child(root, part);
        }
        return root;
    }
    std::int32_t motion_count(std::int32_t) override { return motions; }
    void* make_motion(std::int32_t, qcls::Node*, std::int32_t motion) override {
        log.push_back("make motion " + std::to_string(motion));
        tags.push_back(std::make_unique<int>(motion));
        return tags.back().get();
    }
    void switch_motion(qcls::Node*, void* from, void* to) override {
        log.push_back("switch " + std::to_string(*static_cast<int*>(from)) + " to " +
                      std::to_string(*static_cast<int*>(to)));
    }
    void delete_motion(void* motion) override {
        log.push_back("delete motion " + std::to_string(*static_cast<int*>(motion)));
    }
    void finish_motions(std::int32_t index) override { log.push_back("finish " + std::to_string(index)); }
    void play_motion(qcls::Node*, void* motion, float seconds) override {
        log.push_back("play " + std::to_string(*static_cast<int*>(motion)) + " for " +
                      std::to_string(static_cast<int>(seconds * 3000.0f + 0.5f)) + "/3000 s");
    }
    void draw(const korv3::LabWorld&) override { log.push_back("draw"); }
    std::int32_t motions = 3;
    std::vector<std::string> log;
    std::vector<std::unique_ptr<int>> tags;
};

class Lab : public testing::Test {
protected:
    void SetUp() override {
        qcls::scene_reset();
        korv3::clear_mod_mechs();
        korv3::lab_view_state() = korv3::LabViewState{};
    }
    void TearDown() override {
        korv3::clear_mod_mechs();
        korv3::lab_view_state() = korv3::LabViewState{};
        qcls::scene_reset();
    }
    void add_mod_mechs(int n) {
        for (int i = 0; i < n; ++i) {
            korv3::ModMechRow row;
            row.key = "modmech" + std::to_string(i);
            row.model = row.key;
            row.mass = 50;
            std::string error;
            ASSERT_TRUE(korv3::add_mod_mech(row, error)) << error;
        }
    }
};

TEST_F(Lab, OneRecordPerMechIndexButNineteenIncludingTheModsMechs) {
    add_mod_mechs(2);
    ASSERT_EQ(korv3::mech_count(), 22);
    Facade engine;
    engine.lab_open();
    const korv3::LabViewState& st = korv3::lab_view_state();
    ASSERT_EQ(st.records.size(), 21u);
    std::vector<std::int32_t> indexes;
    for (std::size_t i = 0; i < st.records.size(); ++i) {
        const std::uint32_t r = st.records[i];
        indexes.push_back(static_cast<std::int32_t>(engine.old_read32(r + 8)));
        EXPECT_EQ(engine.old_read32(r + 16), 0xffffffffu);
        if (i > 0) {
            EXPECT_EQ(r, st.records[i - 1] + 256);
        }
    }
    std::vector<std::int32_t> expected;
    for (std::int32_t i = 0; i < 22; ++i)
        if (i != 19) expected.push_back(i);
    EXPECT_EQ(indexes, expected);
    ASSERT_NE(engine.lab_world(), nullptr);
    EXPECT_EQ(engine.lab_world()->mechs.size(), 21u);
    EXPECT_STREQ(engine.lab_world()->world->name, "labworld");
    EXPECT_STREQ(engine.lab_world()->window->name, "labwindow");
    EXPECT_STREQ(engine.lab_world()->camera->name, "labcam");
    EXPECT_TRUE(st.open);
    // The scene's pending updates ran: nothing waits on the update list.
    EXPECT_EQ(qcls::list_count(qcls::kListUpdate), 0);
    EXPECT_EQ(engine.lab_world()->camera->flags & qcls::kNeedsUpdate, 0u);
    EXPECT_EQ(st.saved_display, 7);
    EXPECT_EQ(st.turn_offset, -11.0f);
    EXPECT_EQ(st.turn_speed[1], std::numbers::pi_v<float>);
    EXPECT_EQ(engine.calls, (std::vector<std::string>{"swap_display 0", "239 0", "camera_value 0"}));

    engine.calls.clear();
    EXPECT_EQ(engine.lab_close(), 0);
    EXPECT_EQ(engine.lab_world(), nullptr);
    EXPECT_TRUE(st.records.empty());
    EXPECT_EQ(engine.calls, (std::vector<std::string>{"swap_display 7", "239 7", "restart_cycles 11"}));
}

// The facade holds its own lab scene: with no scene nodes the lab's world
// ("lab", world 6) is loaded through the mission loader, and without an open
// mech library no mech is shown.
TEST_F(Lab, TheFacadesOwnSceneLoadsTheLabWorldThroughTheMissionLoader) {
    Facade engine;
    ASSERT_NE(dynamic_cast<korv3::LibraryLabScene*>(engine.lab_scene), nullptr);
    korv3::MissionHooks* wired = korv3::mission_hooks();
    kv3test::RecordingMissionHooks loader;
    korv3::set_mission_hooks(&loader);
    engine.lab_open();
    korv3::set_mission_hooks(wired);
    EXPECT_TRUE(korv3::lab_view_state().loaded_world);
    ASSERT_FALSE(loader.lines.empty());
    EXPECT_EQ(loader.lines.front(), "load_progress(0.1)") << loader.text();
    EXPECT_NE(std::find(loader.lines.begin(), loader.lines.end(), "reset_scene()"), loader.lines.end())
        << loader.text();
    ASSERT_FALSE(korv3::lab_view_state().records.empty());
    korv3::lab_view_state().current = korv3::lab_view_state().records.front();
    engine.lab_turn(0, 1.0f);
    EXPECT_EQ(engine.lab_world()->mechs.at(korv3::lab_view_state().current).node, nullptr);
    engine.lab_close();
}

TEST_F(Lab, EmulatedAddressesAreHandedOut256BytesApartAndNeverTwice) {
    Facade engine;
    const std::uint32_t a = engine.old_address_alloc(20);
    EXPECT_EQ(a, 0x01000000u);
    struct Step {
        std::uint32_t size;
        std::uint32_t advance;
    };
    std::uint32_t last = a;
    std::uint32_t step = 256;
    for (const Step s : {Step{0, 256}, Step{1, 256}, Step{256, 256}, Step{257, 512}, Step{20, 256}}) {
        const std::uint32_t next = engine.old_address_alloc(s.size);
        EXPECT_EQ(next, last + step) << s.size;
        last = next;
        step = s.advance;
    }
}

TEST_F(Lab, PresentingHandsTheWorkSurfaceOverTheCanvasToThePrimary) {
    Facade engine;
    EXPECT_EQ(engine.lab_present(), 0);
    // 0x10030 work, 0x10040 canvas, depth 16, 0x10010 primary.
    EXPECT_EQ(engine.calls, (std::vector<std::string>{"233 65584 65600 16 65552"}));
}

// The view's model of a chassis is the first lab record of that mech index;
// the table's gap and a closed lab have none. Showing a model makes it the
// turned and the highlighted record.
TEST_F(Lab, TheModelOfAChassisIsItsLabRecord) {
    Facade engine;
    EXPECT_EQ(engine.lab_model_of(3), 0u) << "closed";
    engine.lab_open();
    const std::uint32_t model = engine.lab_model_of(3);
    ASSERT_NE(model, 0u);
    EXPECT_EQ(engine.old_read32(model + korv3::kLabRecordIndex), 3u);
    EXPECT_EQ(engine.lab_model_of(korv3::kLabSkippedMech), 0u);
    EXPECT_EQ(engine.lab_model_of(-1), 0u);
    engine.lab_show_model(model);
    EXPECT_EQ(korv3::lab_view_state().current, model);
    EXPECT_EQ(korv3::lab_view_state().highlighted, model);
    engine.lab_view_skin(model, 0);  // no skin: nothing
    EXPECT_EQ(engine.lab_world()->mechs.at(model).skin, nullptr);
    (void)engine.lab_close();
}

TEST(LabView, PlacedInIntegerArithmeticForOldAndWideDisplays) {
    struct Case {
        bool wide;
        std::int32_t dw, dh, rw, rh;
        korv3::LabViewRect expected;
    };
    const Case cases[] = {
        {false, 1280, 720, 1280, 720, {210, 52, 430, 288}}, {true, 640, 480, 1024, 768, {210, 52, 430, 288}},
        {true, 854, 0, 1280, 720, {210, 52, 430, 288}},     {true, 854, 480, 1280, 720, {475, 78, 804, 432}},
        {true, 853, 480, 1280, 720, {474, 78, 804, 432}},   {true, 1280, 480, 1280, 480, {530, 52, 750, 288}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.dw) + "x" + std::to_string(c.dh));
        const korv3::LabViewRect r = korv3::lab_view_rect(c.wide, c.dw, c.dh, c.rw, c.rh);
        EXPECT_EQ(r.x1, c.expected.x1);
        EXPECT_EQ(r.y1, c.expected.y1);
        EXPECT_EQ(r.x2, c.expected.x2);
        EXPECT_EQ(r.y2, c.expected.y2);
    }
}

TEST_F(Lab, TheTurnWrapsPastPi) {
    Scene scene;  // outlives the facade, which drops the lab's mechs at its end
    Facade engine;
    engine.lab_scene = &scene;
    engine.lab_open();
    korv3::LabViewState& st = korv3::lab_view_state();
    st.current = st.records[3];
    constexpr float pi = std::numbers::pi_v<float>;
    struct Case {
        float start, speed, expected;
    };
    const Case cases[] = {
        {0.0f, 1.0f, 0.8f},
        {3.0f, 0.1f, 3.08f},
        {3.0f, 0.5f, 3.4f - 2.0f * pi},
        {-3.0f, -0.5f, -3.4f},  // only a pass over pi wraps
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        engine.lab_turn(0, 0.0f);  // makes the node
        qcls::Node* node = engine.lab_world()->mechs.at(st.current).node;
        ASSERT_NE(node, nullptr);
        qcls::object3d_set_rotate(node, 0.25f, c.start, -0.5f);
        engine.lab_turn(0, c.speed);
        float x, y, z;
        qcls::object3d_get_rotate(node, &x, &y, &z);
        EXPECT_FLOAT_EQ(y, c.expected);
        EXPECT_EQ(x, 0.25f);
        EXPECT_EQ(z, -0.5f);
    }
    // The scene had no nodes: the lab loaded its world itself.
    EXPECT_EQ(scene.log[0], "load world");
    EXPECT_TRUE(korv3::lab_view_state().loaded_world);
    EXPECT_EQ(scene.log[1], "copy 3");
    EXPECT_EQ(scene.log[2], "make motion 0");
    // Each lab frame plays the shown mech's motion on, a thirtieth of a
    // second, before the view is drawn.
    ASSERT_GE(scene.log.size(), 5u);
    EXPECT_EQ(scene.log[scene.log.size() - 2], "play 0 for 100/3000 s");
    EXPECT_EQ(scene.log.back(), "draw");
    // Without a current record nothing turns or draws.
    scene.log.clear();
    st.current = 0;
    engine.lab_turn(0, 1.0f);
    EXPECT_TRUE(scene.log.empty());
}

TEST_F(Lab, SetMotionIgnoresTheCurrentAndOutOfRangeMotions) {
    Scene scene;  // outlives the facade, which drops the lab's mechs at its end
    Facade engine;
    engine.lab_scene = &scene;
    engine.lab_open();
    const std::uint32_t record = korv3::lab_view_state().records[5];
    struct Step {
        std::int32_t motion;
        std::vector<std::string> log;
        std::uint32_t word;
    };
    const Step steps[] = {
        {0, {"copy 5", "make motion 0"}, 0},
        {3, {"finish 5"}, 0},
        {-1, {"finish 5"}, 0},
        {2, {"make motion 2", "switch 0 to 2", "delete motion 0"}, 2},
        {2, {}, 2},
        {1, {"make motion 1", "switch 2 to 1", "delete motion 2"}, 1},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.motion);
        scene.log.clear();
        engine.lab_set_motion(record, s.motion);
        EXPECT_EQ(scene.log, s.log);
        EXPECT_EQ(engine.old_read32(record + 16), s.word);
    }
    // A mech without a motion set has no motion object to change.
    scene.motions = -1;
    const std::uint32_t other = korv3::lab_view_state().records[6];
    scene.log.clear();
    engine.lab_set_motion(other, 1);
    EXPECT_EQ(scene.log, (std::vector<std::string>{"copy 6"}));
    EXPECT_EQ(engine.old_read32(other + 16), 0xffffffffu);
    // Closed, nothing happens.
    engine.lab_close();
    scene.log.clear();
    engine.lab_set_motion(record, 0);
    EXPECT_TRUE(scene.log.empty());
}

TEST_F(Lab, HighlightTable) {
    Scene scene;  // outlives the facade, which drops the lab's mechs at its end
    Facade engine;
    engine.lab_scene = &scene;
    engine.lab_open();
    korv3::lab_view_state().highlighted = korv3::lab_view_state().records[0];
    engine.lab_highlight(0);
    qcls::Node* node = engine.lab_world()->mechs.begin()->second.node;
    ASSERT_NE(node, nullptr);
    const char* parts[] = {"torso", "larm", "rarm", "lthigh", "lfoot", "rthigh", "rfoot", "head"};
    // For each part number: which of the eight are lit and with what amount.
    struct Case {
        std::int32_t part;
        const char* lit;  // one letter per part: '-' off, '3' lit at 0.3, '0' lit at 0
    };
    const Case cases[] = {
        {1, "300----0"}, {2, "-3------"}, {3, "--3-----"}, {4, "---33---"}, {5, "-----33-"},  {6, "-------3"},
        {7, "300----0"}, {8, "300----0"}, {9, "--------"}, {0, "--------"}, {-1, "--------"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.part);
        // Every part lit first: the highlight switches them all off before lighting.
        for (const char* name : parts) qcls::object3d_set_flag4(qcls::node_find_in_tree(node, name), 1);
        engine.lab_highlight(c.part);
        std::string seen;
        for (const char* name : parts) {
            const qcls::Object3dData* d = qcls::object3d_data(qcls::node_find_in_tree(node, name));
            if ((d->flags & qcls::kObjFogOverride) == 0) {
                seen += '-';
            } else {
                seen += d->fog_amount > 0.2f ? '3' : '0';
            }
        }
        EXPECT_EQ(seen, c.lit);
    }
}

TEST_F(Lab, PartNamesAndItemsWithoutAnItem) {
    Facade engine;
    struct Case {
        std::int32_t part;
        const char* name;
    };
    const Case cases[] = {
        {0, "none"},        {1, "T404"},       {2, "T407"},        {3, "T408"},       {4, "T409"},
        {5, "T410"},        {6, "T403"},       {7, "T406"},        {8, "T405"},       {9, "Left Hand"},
        {10, "Right Hand"}, {11, "Left Calf"}, {12, "Right Calf"}, {13, "Left Foot"}, {14, "Right Foot"},
        {15, "Hip"},        {16, "none"},      {-1, "none"},
    };
    for (const Case& c : cases) EXPECT_STREQ(engine.mech_part_name(c.part, 0, 0), c.name) << c.part;

    // No item resolved: every item operation answers 0 or the empty text.
    for (std::uint32_t item : {0u, 0x100001u}) {
        EXPECT_EQ(engine.lab_item_kind(item), 0);
        EXPECT_EQ(engine.lab_item_extra(item), 0);
        EXPECT_EQ(engine.lab_item_count(item), 0);
        EXPECT_EQ(engine.lab_item_mass(item), 0.0f);
        EXPECT_EQ(engine.lab_item_type(item), 0);
        EXPECT_STREQ(engine.lab_item_name(item), "");
        EXPECT_STREQ(engine.lab_item_label(item), "");
    }

    std::unique_ptr<korv3::ConfigItem> weapon = korv3::make_item(1);
    weapon->count = 3;
    weapon->group = 2;
    weapon->set_type(5);
    engine.lab_items = [&](std::uint32_t item) { return item == 0x100001 ? weapon.get() : nullptr; };
    engine.lab_item_texts = [](const korv3::ConfigItem& i, bool label) {
        return std::string(label ? "label " : "name ") + std::to_string(i.type());
    };
    EXPECT_EQ(engine.lab_item_kind(0x100001), 1);
    EXPECT_EQ(engine.lab_item_count(0x100001), 3);
    EXPECT_EQ(engine.lab_item_extra(0x100001), weapon->spaces());
    EXPECT_EQ(engine.lab_item_type(0x100001), 5);
    EXPECT_FLOAT_EQ(engine.lab_item_mass(0x100001), static_cast<float>(weapon->mass(1)));
    EXPECT_STREQ(engine.lab_item_name(0x100001), "name 5");
    EXPECT_STREQ(engine.lab_item_label(0x100001), "label 5");
    EXPECT_EQ(engine.lab_item_count(0x100002), 0);
}

TEST_F(Lab, OpeningSetsTheDrawWordAsideAndClearsBehindTheViewWithTheBackground) {
    struct Case {
        std::uint32_t hardware;
        bool renderer;
        std::vector<std::string> open_ops;   // the renderer's calls while the lab opens
        std::vector<std::string> clear_ops;  // and for the lab's clear colour
    };
    const Case cases[] = {
        {0, true, {"clear 1 10 20 30"}, {}},
        {1, true, {"clear 1 10 20 30"}, {"clear 1 10 20 30"}},
        {1, false, {}, {}},
        {0, false, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.hardware) + (c.renderer ? " with a renderer" : " without"));
        qcls::scene_reset();
        korv3::lab_view_state() = korv3::LabViewState{};
        qvid::draw_control() = qvid::DrawControl{4, 0};
        qvid::background_colour() = qvid::BackgroundColour{10, 20, 30};
        fakeplat::Record record;
        Facade engine(record.platform(c.renderer));
        engine.set_draw_word(9);
        engine.old_write32(0x0072F348, c.hardware);
        engine.lab_open();
        const korv3::LabViewState& st = korv3::lab_view_state();
        EXPECT_EQ(st.saved_draw_word, 9);
        EXPECT_EQ(qvid::draw_control().word, 0);
        EXPECT_EQ(qvid::draw_control().frame_mode, 0);
        EXPECT_EQ(st.hardware, c.hardware);
        EXPECT_EQ(record.render.ops, c.open_ops);
        record.render.ops.clear();
        engine.lab_clear_colour();
        EXPECT_EQ(record.render.ops, c.clear_ops);
        engine.lab_close();
        // Closing puts the display value back but leaves the draw word to the lab screen.
        EXPECT_EQ(qvid::draw_control().word, 0);
    }
    qvid::draw_control() = qvid::DrawControl{};
    qvid::background_colour() = qvid::BackgroundColour{};
}

TEST_F(Lab, TheTurnPlacesTheCameraAndAimsItAtTheTarget) {
    Scene scene;  // outlives the facade, which drops the lab's mechs at its end
    Facade engine;
    engine.lab_scene = &scene;
    engine.lab_open();
    korv3::LabViewState& st = korv3::lab_view_state();
    st.current = st.records[0];
    constexpr float pi = std::numbers::pi_v<float>;
    struct Case {
        float position[3];
        float target[3];
        float pitch, yaw;
    };
    const Case cases[] = {
        {{0.0f, 2.0f, 10.0f}, {0.0f, 2.0f, 0.0f}, 0.0f, 0.0f},
        {{0.0f, 2.0f, 10.0f}, {10.0f, 2.0f, 10.0f}, 0.0f, -pi / 2},
        {{0.0f, 2.0f, 10.0f}, {0.0f, 2.0f, 20.0f}, 0.0f, pi},
        {{1.0f, 0.0f, -4.0f}, {1.0f, 5.0f, -4.0f}, pi / 2, 0.0f},
        {{0.0f, 0.0f, 0.0f}, {0.0f, -3.0f, -3.0f}, -pi / 4, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.target[0]) + " " + std::to_string(c.target[1]) + " " +
                     std::to_string(c.target[2]));
        for (int k = 0; k < 3; ++k) {
            st.camera_position[k] = c.position[k];
            st.camera_target[k] = c.target[k];
        }
        engine.lab_turn(0, 0.0f);
        const qcls::CameraData* cam = qcls::camera_data(engine.lab_world()->camera);
        ASSERT_NE(cam, nullptr);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(cam->translation[k], c.position[k]);
        EXPECT_NEAR(cam->rotation[0], c.pitch, 1e-6);
        EXPECT_NEAR(cam->rotation[1], c.yaw, 1e-6);
        EXPECT_EQ(cam->rotation[2], 0.0f);
        EXPECT_EQ(cam->fov[0], korv3::kLabFovH);
        EXPECT_EQ(cam->fov[1], korv3::kLabFovV);
    }
}

TEST_F(Lab, ItemOperationsAnswerTheStoreItemsValues) {
    Facade engine;
    std::unique_ptr<korv3::ConfigItem> weapon = korv3::make_item(1);
    weapon->set_type(5);
    weapon->count = 3;
    weapon->group = 2;
    std::unique_ptr<korv3::ConfigItem> bap = korv3::make_item(3);
    bap->set_type(4);  // tech 2: 2 spaces, 1.5 tons a unit
    bap->variant = 2;
    bap->count = 2;
    bap->group = 7;
    bap->unlimited = true;
    std::unique_ptr<korv3::ConfigItem> armour = korv3::make_item(3);
    armour->set_type(1);  // half a ton a unit
    armour->variant = 3;
    armour->count = 5;
    engine.lab_items = [&](std::uint32_t item) -> korv3::ConfigItem* {
        switch (item) {
            case 0x100001:
                return weapon.get();
            case 0x100002:
                return bap.get();
            case 0x100003:
                return armour.get();
            default:
                return nullptr;
        }
    };
    struct Case {
        std::uint32_t item;
        std::int32_t extra;
        std::uint8_t flag;
        std::int32_t equipment_a, equipment_b, value;
        std::int32_t mass_own, mass_of_three;
    };
    const Case cases[] = {
        {0x100002, 2, 1, 4, 2, 7, 3, 4},
        {0x100003, 0, 0, 1, 3, 0, 2, 1},
        {0x100004, 0, 0, 0, 0, 0, 0, 0},  // no item: every answer 0
        {0, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        EXPECT_EQ(engine.lab_item_extra(c.item), c.extra);
        EXPECT_EQ(engine.lab_item_flag(c.item), c.flag);
        EXPECT_EQ(engine.lab_equipment_a(c.item), c.equipment_a);
        EXPECT_EQ(engine.lab_equipment_b(c.item), c.equipment_b);
        EXPECT_EQ(engine.lab_item_value(c.item), c.value);
        EXPECT_EQ(engine.lab_item_mass_of(c.item, -1), c.mass_own);
        EXPECT_EQ(engine.lab_item_mass_of(c.item, 3), c.mass_of_three);
    }
    // A weapon is no equipment: both equipment values 0, its group word its value.
    EXPECT_EQ(engine.lab_equipment_a(0x100001), 0);
    EXPECT_EQ(engine.lab_equipment_b(0x100001), 0);
    EXPECT_EQ(engine.lab_item_value(0x100001), 2);
    EXPECT_EQ(engine.lab_item_flag(0x100001), 0);
    EXPECT_EQ(engine.lab_item_mass_of(0x100001, 2), static_cast<std::int32_t>(weapon->mass(2)));

    // Setting the value reaches the item's group word; without an item nothing happens.
    engine.set_lab_item_value(0x100002, -1);
    EXPECT_EQ(bap->group, -1);
    EXPECT_EQ(engine.lab_item_value(0x100002), -1);
    engine.set_lab_item_value(0x100009, 5);
}

// The lab's test of a configuration is the rules without the checksum: a
// quarter ton over the chassis is refused, a stale checksum is not. The
// invented ammunition of gun0 weighs 0.23 t a shot, gun1's 0.25 t.
TEST_F(Lab, ConfigurationsAreCheckedByTheRulesWithoutTheirChecksum) {
    install_config_rules();
    Facade engine;
    for (const std::int32_t gun : {0, 1}) {
        korv3::MechConfig config(11, "heavy");
        config.add_ammo(gun, 1)->location_index = 1;
        config.armor_tons = 63.0f;
        config.stored_checksum = static_cast<std::int32_t>(config.checksum() + 1);
        EXPECT_FALSE(config.is_valid(true));
        EXPECT_EQ(engine.config_is_valid(config), gun == 0) << "75.23 t keeps the rules, 75.25 t does not";
    }
    remove_config_rules();
}

// A motion as the lab plays it: the hip where the gait puts it (its way
// forward taken off), the torso turned, and each leg bent so that its foot
// reaches the gait's foot in place, with the knee ahead (-z) of the line from
// hip to foot. The tree is the synthetic mechs': hip, thighs at the hip's
// sides, calves 3 below the thighs, feet 3 below the calves.
class Gait : public korv3::MechAnim {
public:
    void hip_pose(korv3::Vec3* position, korv3::Quat* rotation) override {
        *position = {0.0f, hip_y, ahead};
        *rotation = {1, 0, 0, 0};
    }
    void part_pose(int role, korv3::Vec3* position, korv3::Quat* rotation) override {
        *position = role == 0 ? left : right;
        *rotation = {1, 0, 0, 0};
    }
    void torso_rotation(korv3::Quat* rotation) override { *rotation = torso; }
    float hip_y = 5.5f;
    float ahead = 2.0f;
    korv3::Vec3 left{-1.0f, 0.0f, 2.0f + 1.5f};
    korv3::Vec3 right{1.0f, 0.0f, 2.0f - 2.0f};
    korv3::Quat torso{0.9950042f, 0.0f, 0.0998334f, 0.0f};  // 0.2 about y
};

qcls::Node* part(qcls::Node* parent, const char* name, float x, float y, float z) {
    qcls::Node* n = qcls::object3d_create();
    qcls::node_set_name(n, name);
    qcls::object3d_set_translate(n, x, y, z);
    if (parent != nullptr) qcls::object3d_add_child(parent, n);
    return n;
}

TEST_F(Lab, AGaitPosesTheHipTorsoAndLegsInPlace) {
    qcls::Node* root = part(nullptr, "brul", 0, 0, 0);
    qcls::Node* hip = part(root, "hip", 0, 6, 0);
    qcls::Node* torso = part(hip, "torso", 0, 1, 0);
    qcls::Node* feet[2];
    for (int side = 0; side < 2; ++side) {
        const char s = side == 0 ? 'l' : 'r';
        qcls::Node* thigh = part(hip, (std::string(1, s) + "thigh").c_str(), side == 0 ? -1.0f : 1.0f, 0, 0);
        qcls::Node* calf = part(thigh, (std::string(1, s) + "calf").c_str(), 0, -3, 0);
        feet[side] = part(calf, (std::string(1, s) + "foot").c_str(), 0, -3, 0);
    }
    Gait gait;
    korv3::pose_lab_model(root, gait);
    float at[3];
    ASSERT_EQ(qcls::node_world_position(hip, at), 0);
    EXPECT_NEAR(at[1], 5.5f, 1e-4f);
    EXPECT_NEAR(at[2], 0.0f, 1e-4f) << "the gait's way forward is taken off";
    const qmath::Matrix43* t = qcls::object3d_matrix(torso);
    EXPECT_NEAR(t->m[0][2], -std::sin(0.2f), 1e-3f);
    EXPECT_NEAR(t->m[3][1], 1.0f, 1e-5f) << "the torso keeps its place";
    const korv3::Vec3 wanted[2] = {{-1.0f, 0.0f, 1.5f}, {1.0f, 0.0f, -2.0f}};
    for (int side = 0; side < 2; ++side) {
        ASSERT_EQ(qcls::node_world_position(feet[side], at), 0);
        EXPECT_NEAR(at[0], wanted[side].x, 1e-3f) << side;
        EXPECT_NEAR(at[1], wanted[side].y, 1e-3f) << side;
        EXPECT_NEAR(at[2], wanted[side].z, 1e-3f) << side;
        float knee[3];
        ASSERT_EQ(qcls::node_world_position(qcls::node_find_in_tree(hip, side == 0 ? "lcalf" : "rcalf"), knee), 0);
        // The knee lies ahead of the straight line from the hip to the foot.
        const float along = (knee[1] - 5.5f) / (at[1] - 5.5f);
        EXPECT_LT(knee[2], along * at[2]) << side;
    }
    // A foot out of reach stretches the leg toward it, straight.
    gait.left = {-1.0f, -10.0f, 2.0f};
    korv3::pose_lab_model(root, gait);
    ASSERT_EQ(qcls::node_world_position(feet[0], at), 0);
    EXPECT_NEAR(at[1], 5.5f - 6.0f, 1e-2f);
    EXPECT_NEAR(at[2], 0.0f, 1e-2f);
}

}  // namespace
