// The facade's module start and stop slots and the slots that pass a value to
// one module: each reaches the module that owns what it changes (the slot's
// report is gone), and the HUD's slots report until the HUD fills its entry.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "draxel/qeffect/anim.h"
#include "draxel/qin/controls_file.h"
#include "draxel/qin/default_commands.h"
#include "draxel/qin/input_state.h"
#include "draxel/qmodel/camera_draw.h"
#include "draxel/qmodel/frame_lights.h"
#include "draxel/qsnd/sound_banks.h"
#include "draxel/qsnd/sound_state.h"
#include "draxel/qvideo/fog.h"
#include "korv3/calls/call_tables.h"
#include "korv3/camera/camera_control.h"
#include "korv3/engine/base/game_clock.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/engine/base/tests/fake_platform.h"
#include "korv3/engine/entities/vehicle_life.h"
#include "korv3/engine/options/wired_options.h"
#include "korv3/mech/mech_controls.h"
#include "korv3/mech/mech_data.h"
#include "korv3/mech/mech_parts.h"
#include "korv3/mech/vehicle_record.h"
#include "korv3/mission/view_helpers.h"
#include "korv3/options/detail_options.h"
#include "korv3/options/video_modes.h"
#include "korv3/settings/named_settings.h"
#include "korv3/weapon/weapon_file.h"
#include "korv3/weapon/weapon_groups.h"
#include "korv3/weapon/weapon_keys.h"

namespace {

using korv3::GameEngine;

class FacadeModuleSlotsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(korv3::current_engine, nullptr);
        korv3::unwire_call_tables();
    }
    void TearDown() override {
        qin::input_state() = qin::InputState{};
        qin::set_binding_settings({});
        qsnd::sound_state() = qsnd::SoundState{};
        qmod::set_setting_lookup(nullptr);
        korv3::weapons_save_switch() = 0;
        korv3::options_block().hw = 0;
        korv3::options_block().hw_card_flag = 0;
        korv3::game_clock = korv3::GameClock{};
        korv3::unwire_call_tables();
    }
    // How many times the label was reported.
    static std::size_t reports(const std::vector<std::string>& lines, const std::string& label) {
        std::size_t n = 0;
        for (const std::string& line : lines) n += line == label || line.rfind(label + " ", 0) == 0 ? 1 : 0;
        return n;
    }
    fakeplat::Record fake;
};

// Slot 5 marks the three devices suspended; slot 6 (the input module's resume)
// takes the marks off again.
TEST_F(FacadeModuleSlotsTest, DeactivatingSuspendsEveryDeviceUntilTheWindowIsBack) {
    GameEngine engine(fake.platform(), "");
    qin::InputState& s = qin::input_state();
    s.started = 1;
    s.keyboard_flags = 1;
    s.controller_flags = 1;
    s.mouse_flags = 0;
    engine.on_deactivate();
    EXPECT_EQ(s.keyboard_flags, 3);
    EXPECT_EQ(s.controller_flags, 3);
    EXPECT_EQ(s.mouse_flags, 2);
    engine.on_activate();
    EXPECT_EQ(s.keyboard_flags, 1);
    EXPECT_EQ(s.controller_flags, 1);
    EXPECT_EQ(s.mouse_flags, 0);
    EXPECT_EQ(engine.unported_log().counts().count("0x0051b050"), 0u);
}

// Slot 58 writes the settings through the input module's saved bindings.
TEST_F(FacadeModuleSlotsTest, SavingTheBindingsWritesTheSettings) {
    GameEngine engine(fake.platform(), "");
    int saves = 0;
    qin::set_binding_settings({[](const char*) { return qin::SettingBytes{}; },
                               [&saves] {
                                   ++saves;
                                   return true;
                               }});
    engine.save_bindings();
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(engine.unported_log().counts().count("engine.vt+0xe8"), 0u);
}

// The start's switches and the weapons' reset and unload reach their modules.
TEST_F(FacadeModuleSlotsTest, TheStartSwitchesAndTheWeaponsResetAndUnloadReachTheirModules) {
    GameEngine engine(fake.platform(), "");
    engine.slot_139(1);
    EXPECT_EQ(qeff::anim_table().enabled, 1);
    engine.slot_139(0);
    EXPECT_EQ(qeff::anim_table().enabled, 0);

    engine.slot_142(true);
    EXPECT_EQ(korv3::weapons_save_switch(), 1);
    engine.slot_142(false);
    EXPECT_EQ(korv3::weapons_save_switch(), 0);

    korv3::WeaponsState& weapons = korv3::weapons_state();
    weapons.definitions.resize(2);
    std::uint64_t generation = weapons.generation;
    EXPECT_EQ(engine.slot_152(), 0);
    EXPECT_TRUE(weapons.definitions.empty());
    EXPECT_EQ(weapons.generation, generation + 1);

    weapons.definitions.resize(3);
    weapons.hit_count = 4;
    generation = weapons.generation;
    engine.slot_184();
    EXPECT_TRUE(weapons.definitions.empty());
    EXPECT_EQ(weapons.hit_count, 0);
    EXPECT_EQ(weapons.generation, generation + 1);

    for (const char* label : {"engine.vt+0x22c", "engine.vt+0x238", "engine.vt+0x260", "engine.vt+0x2e0"})
        EXPECT_EQ(engine.unported_log().counts().count(label), 0u) << label;
}

std::int32_t g_hardware_flags = 0x11;
std::int32_t g_software_flags = 0x22;
const std::int32_t* flags_setting(const char* name) {
    const std::string n = name;
    return n == "GfxFlags_HW" ? &g_hardware_flags : n == "GfxFlags_SW" ? &g_software_flags : nullptr;
}

// Slots 148 and 155: the scene's graphics flags follow the hardware setting or
// the named setting; 148 still reports the old start, which the log knows.
TEST_F(FacadeModuleSlotsTest, TheModelStartChoosesTheSceneFlagsOfTheHardwareSetting) {
    fakeplat::ReportingEngine engine(fake.platform());
    qmod::set_setting_lookup(&flags_setting);
    struct Case {
        std::int32_t hardware;
        const std::int32_t* word;
    };
    for (const Case& c : {Case{1, &g_hardware_flags}, Case{0, &g_software_flags}}) {
        SCOPED_TRACE(c.hardware);
        engine.set_hw_card_flag(c.hardware);
        engine.reports.clear();
        EXPECT_EQ(engine.slot_148(), 0);
        EXPECT_EQ(qmod::draw_context().gfx_flags_word, c.word);
        EXPECT_EQ(engine.reports, std::vector<std::string>{"0x00526510"});
    }
    EXPECT_NE(korv3::known_unported("0x00526510"), nullptr);

    EXPECT_EQ(engine.slot_155("GfxFlags_HW", 5), 0x11);
    EXPECT_EQ(qmod::draw_context().gfx_flags_word, &g_hardware_flags);
    EXPECT_EQ(engine.slot_155("NoSuchFlags", 5), 5) << "no setting of that name: the value";
    EXPECT_EQ(engine.slot_155_again("GfxFlags_SW", 5), 0x22) << "slot 83 is the same operation";
    EXPECT_EQ(reports(engine.reports, "engine.vt+0x26c"), 0u);
}

// Slots 149 and 156: the launch view's setting cells, from the named settings
// or the fallback cell.
TEST_F(FacadeModuleSlotsTest, TheRendererStartAndTheLaunchFlagsTakeTheNamedSettingCells) {
    fakeplat::ReportingEngine engine(fake.platform());
    engine.settings_start("kv3", "Korvash", "1.0");
    std::int32_t software = 0x30;
    korv3::register_setting("GfxFlags_SW", 1, 4, 1, &software);
    engine.set_hw_card_flag(0);
    EXPECT_EQ(engine.slot_149(), 0);
    EXPECT_EQ(*korv3::current_setting_cell(), 0x30);
    engine.set_hw_card_flag(1);
    EXPECT_EQ(engine.slot_149(), 0);
    EXPECT_EQ(*korv3::current_setting_cell(), -1) << "no GfxFlags_HW: the fallback cell";
    EXPECT_EQ(reports(engine.reports, "0x005578f0"), 2u);

    EXPECT_EQ(engine.slot_156("GfxFlags_SW", 9), 0x30);
    EXPECT_EQ(engine.slot_156("NoSuchFlags", 9), 9);
    EXPECT_EQ(engine.slot_156(nullptr, 12), 12);
    EXPECT_EQ(reports(engine.reports, "engine.vt+0x270"), 0u);
    engine.settings_stop();
}

// Slot 176 frees every listed mech record.
TEST_F(FacadeModuleSlotsTest, FreeingTheMechLibraryEmptiesTheMechRecords) {
    GameEngine engine(fake.platform(), "");
    (void)korv3::mech_data_new(0);
    (void)korv3::mech_data_new(1);
    ASSERT_EQ(korv3::mech_data_list().size(), 2u);
    engine.free_mech_library();
    EXPECT_TRUE(korv3::mech_data_list().empty());
    EXPECT_EQ(engine.unported_log().counts().count("engine.vt+0x2c0"), 0u);
}

// Slot 214 clears the renderer to the world's fog colour with the fixes
// switch, not to the fog state's current colour, which the lighting leaves
// holding the last lit model's tint; no renderer, nothing.
TEST_F(FacadeModuleSlotsTest, TheClearColourIsTheWorldsFogColour) {
    GameEngine engine(fake.platform(), "");
    qvid::FogState& fog = qvid::fog_state();
    const qvid::FogState kept = fog;
    const qvid::FogParams kept_params = qvid::fog_colour_switch();
    qvid::set_fog_colour(0.55f, 0.6f, 0.7f);
    fog.current[0] = 255.0f;
    fog.current[1] = 0.0f;
    fog.current[2] = 0.0f;
    fake.render.ops.clear();
    engine.fog_clear_colour();
    EXPECT_EQ(fake.render.ops, std::vector<std::string>{"clear 1 140 153 178"});
    // Out of range channels are held to 0..255.
    qvid::set_fog_colour(-0.5f, 2.0f, 0.0f);
    fake.render.ops.clear();
    engine.fog_clear_colour();
    EXPECT_EQ(fake.render.ops, std::vector<std::string>{"clear 1 0 255 0"});
    fog = kept;
    qvid::fog_colour_switch() = kept_params;
    EXPECT_EQ(engine.unported_log().counts().count("engine.vt+0x358"), 0u);

    fakeplat::Record other;
    GameEngine without(other.platform(false), "");
    without.fog_clear_colour();
    EXPECT_EQ(without.unported_log().counts().count("engine.vt+0x358"), 0u);
}

// Slot 285 reads a channel of the input record that slot 284 names: the
// joystick's axes calibrated by the module's ranges, its sliders, the pointer's
// place and wheel; another handle, or another channel, gives 0.
TEST_F(FacadeModuleSlotsTest, ControlChannelsAreTheInputRecordsCalibratedAxesSlidersAndPointer) {
    GameEngine engine(fake.platform(), "");
    qin::InputState& s = qin::input_state();
    s.joy_now.x = 300;
    s.joy_now.rz = 0;
    s.joy_now.sliders[1] = 65535;
    s.axes[0].centre = 100.0f;
    s.axes[0].scale = 0.01f;
    s.axes[5].centre = 50.0f;
    s.axes[5].scale = 0.02f;
    s.mouse.nx = -0.5f;
    s.mouse.ny = 0.25f;
    s.mouse.nwheel = 0.75f;
    const std::uint32_t device = engine.input_device();
    const struct {
        std::int32_t channel;
        std::uint32_t handle;
        float value;
    } cases[] = {
        {1, device, 2.0f},
        {6, device, -1.0f},
        {7, device, 0.0f},
        {8, device, 65535.0f},
        {9, device, -0.5f},
        {10, device, 0.25f},
        {11, device, 0.75f},
        {0, device, 0.0f},
        {12, device, 0.0f},
        {1, 0, 0.0f},
        {9, 0x100000, 0.0f},
        {9, device + 1000, 0.0f},
        {9, engine.handle_for(&engine), 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "channel " << c.channel << " handle " << c.handle);
        EXPECT_FLOAT_EQ(engine.control_channel(c.channel, c.handle), c.value);
    }
    EXPECT_EQ(engine.unported_log().counts().count("engine.vt+0x474"), 0u);
}

// Slot 337: the set of that name gives up its sounds; other names change nothing.
TEST_F(FacadeModuleSlotsTest, SelectingASoundSetReleasesThatSetOnly) {
    GameEngine engine(fake.platform(), "");
    auto& banks = qsnd::sound_state().banks;
    for (const char* name : {"common", "world1m1"}) {
        auto bank = std::make_unique<qsnd::Bank>();
        bank->name = name;
        bank->loaded = 1;
        banks.push_back(std::move(bank));
    }
    engine.select_sound_set("world1m1");
    EXPECT_EQ(banks[0]->loaded, 1);
    EXPECT_EQ(banks[1]->loaded, 0);
    engine.select_sound_set("World1m1");
    engine.select_sound_set(nullptr);
    EXPECT_EQ(banks[0]->loaded, 1);
    EXPECT_EQ(engine.unported_log().counts().count("engine.vt+0x544"), 0u);
}

// Slot 426 hands the clock's step to the modules' frame records; slot 197 has
// nothing to free and says nothing.
TEST_F(FacadeModuleSlotsTest, TheFrameStepIsSpreadAndTheSoundSourcesNeedNoFree) {
    GameEngine engine(fake.platform(), "");
    korv3::game_clock.step = 0.05f;
    korv3::game_clock.game_time = 12.5f;
    korv3::mech_player_refs().frame_step = 0.0f;
    korv3::weapon_player_refs().weapons_clock = 0.0f;
    engine.spread_frame_step();
    EXPECT_FLOAT_EQ(korv3::mech_player_refs().frame_step, 0.05f);
    EXPECT_FLOAT_EQ(korv3::weapon_player_refs().game_step, 0.05f);
    EXPECT_FLOAT_EQ(korv3::weapon_player_refs().weapons_clock, 12.5f);
    engine.slot_197();
    EXPECT_EQ(engine.unported_log().counts().count("engine.vt+0x6a8"), 0u);
    EXPECT_EQ(engine.unported_log().counts().count("engine.vt+0x314"), 0u);
}

// The HUD's slots go through the facade's HUD entries: the screen records by
// their numbers (another number: none), the blink with the frame step;
// without the entries each reports. Slot 434, the drawing's part-shadow pass,
// is the facade's own and never reports.
TEST_F(FacadeModuleSlotsTest, TheHudSlotsGoThroughTheHudEntriesAndReportWithoutThem) {
    fakeplat::ReportingEngine engine(fake.platform());
    engine.map_screens(2, 1);
    engine.message_blink(0, 0, 0);
    engine.draw_part_shadows(4, 5, 6);
    EXPECT_EQ(reports(engine.reports, "engine.vt+0x44c"), 1u);
    EXPECT_EQ(reports(engine.reports, "engine.vt+0x5fc"), 1u);
    EXPECT_EQ(reports(engine.reports, "engine.vt+0x6c8"), 0u);

    std::vector<std::string> seen;
    engine.hud_entries.map_screens = [&seen](const korv3::ScreenRect* first,
                                             const korv3::ScreenRect* screen) {
        const auto name = [](const korv3::ScreenRect* r) {
            return r == nullptr                  ? std::string("none")
                   : r == &korv3::render_rect()  ? std::string("render")
                   : r == &korv3::display_rect() ? std::string("display")
                   : r == &korv3::window_rect()  ? std::string("window")
                                                 : std::string("?");
        };
        seen.push_back(name(first) + " " + name(screen));
    };
    engine.hud_entries.message_blink = [&seen](float dt) { seen.push_back("blink " + std::to_string(dt)); };
    engine.reports.clear();
    engine.map_screens(2, 1);
    engine.map_screens(3, 7);
    korv3::game_clock.step = 0.25f;
    engine.message_blink(0, 0, 0);
    EXPECT_EQ(seen, (std::vector<std::string>{"display render", "window none", "blink 0.250000"}));
    EXPECT_TRUE(engine.reports.empty());
}

// The options hooks' mech, camera, shading and controls operations reach the
// mech that a handle names (nothing for a handle that names no mech), the
// camera controller, the shade helpers' entry and the command groups.
korv3::CameraMode* g_offered_mode = reinterpret_cast<korv3::CameraMode*>(&g_software_flags);
korv3::CameraMode* offered_mode(void*, std::int32_t id) {
    return id == 3 ? g_offered_mode : nullptr;
}

TEST_F(FacadeModuleSlotsTest, TheOptionsHooksReachTheMechTheCameraTheShadeAndTheCommandGroups) {
    GameEngine engine(fake.platform(), "");
    korv3::OptionsHooks& hooks = korv3::wired_options_hooks();

    // Hook 4: the camera controller's mode; the record is not used.
    korv3::CameraControl control;
    int followed = 0;
    control.followed = &followed;
    control.own_vehicle = &followed;
    korv3::set_camera_control(&control);
    const korv3::CameraModeLookup kept_lookup = korv3::camera_mode_lookup();
    korv3::camera_mode_lookup() = &offered_mode;
    hooks.set_camera_controller_mode(0, 3);
    EXPECT_EQ(control.mode, g_offered_mode);
    korv3::camera_mode_lookup() = kept_lookup;
    korv3::set_camera_control(nullptr);

    // Hooks 6 to 10 on a mech with a torso, controls and weapons.
    korv3::VehicleRecord mech;
    korv3::Torso torso;
    korv3::MechControls controls;
    korv3::WeaponGroups weapons;
    mech.torso = &torso;
    mech.controls = &controls;
    mech.weapon_groups = &weapons;
    korv3::mech_set_add(&mech);
    const korv3::ObjectHandle handle = engine.handle_for(&mech);
    korv3::VehicleRecord other;  // registered as no mech
    other.torso = &torso;
    other.controls = &controls;
    const korv3::ObjectHandle not_a_mech = engine.handle_for(&other);

    const korv3::ObjectHandle weapons_handle = hooks.mech_weapons(handle);
    EXPECT_EQ(engine.object_for_handle<korv3::WeaponGroups>(weapons_handle), &weapons);
    EXPECT_EQ(hooks.mech_weapons(not_a_mech), 0u);
    hooks.set_infinite_ammo(weapons_handle, true);
    hooks.set_infinite_ammo(handle, true);  // names no weapons: nothing

    hooks.set_torso_return(handle, true);
    EXPECT_EQ(torso.pitch_return, 1);
    hooks.set_torso_return(not_a_mech, false);
    EXPECT_EQ(torso.pitch_return, 1);
    hooks.set_torso_return(handle, false);
    EXPECT_EQ(torso.pitch_return, 0);

    hooks.set_throttle_hold(handle, 0);
    EXPECT_EQ(controls.auto_centre, 0) << "held constant";
    hooks.set_throttle_hold(not_a_mech, 1);
    EXPECT_EQ(controls.auto_centre, 0);
    hooks.set_throttle_hold(handle, 1);
    EXPECT_EQ(controls.auto_centre, 1);

    const korv3::AxisBindings kept_axes = korv3::axis_bindings();
    hooks.set_mech_flags(handle, 3);
    EXPECT_EQ(controls.device_flags, 3u);
    hooks.set_mech_flags(not_a_mech, 6);
    EXPECT_EQ(controls.device_flags, 3u);
    korv3::axis_bindings() = kept_axes;
    hooks.set_mech_lod(0.75f);
    korv3::mech_set_remove(&mech);
    engine.drop_handle(&mech);
    engine.drop_handle(&other);

    // Hook 11: the shade helpers' switch once the HUD filled its entry; a report before.
    hooks.set_shadow_parts(true);
    EXPECT_EQ(engine.unported_log().counts().count("0x004e6920"), 1u);
    std::vector<bool> shading;
    engine.hud_entries.shading = [&shading](bool on) { shading.push_back(on); };
    hooks.set_shadow_parts(true);
    hooks.set_shadow_parts(false);
    EXPECT_EQ(shading, (std::vector<bool>{true, false}));

    // Hook 36: the controls screens' command groups are emptied.
    (void)qin::command_group_add(100);
    ASSERT_EQ(qin::command_group_count(), 1);
    hooks.controls_clear();
    EXPECT_EQ(qin::command_group_count(), 0);

    for (const char* label : {"0x0040ae70", "[mech+0xd4]", "0x004b0220", "[mech+0x39c]+0xa0=",
                              "[mech+0x37c]+0x3f=", "0x0041cf30", "0x00430440", "0x00410a80"})
        EXPECT_EQ(engine.unported_log().counts().count(label), 0u) << label;
    EXPECT_EQ(engine.unported_log().counts().count("0x004e6920"), 1u);
}

}  // namespace
