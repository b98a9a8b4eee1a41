/*
 * Checks how detail rules, saved settings and the option setters fill the global options block,
 * and what they tell the game. The fixture resets the switches, the block and the settings
 * registry, then installs fake hooks that serve reader files from strings and log calls as text. A
 * test sets the hooks' answers, calls into korv3 and compares the block and the log with what it
 * expects. Hooks, store and block are process-wide, so a pointer to a fixture member or local must
 * be withdrawn before that object dies. A second hook class overrides only the unported slot, to
 * see what the default hooks report.
 */
#include "korv3/options/detail_options.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "draxel/qreader/node.h"
#include "draxel/qreader/text_form.h"
#include "draxel/switches/switches.h"
#include "korv3/settings/named_settings.h"
#include "platform/regfile/reg_file.h"
#include "testing/testing.h"

namespace {

// Reads reader data in its text form into a node tree.
qrdr::Node* parse(const std::string& text) {
    // The reader takes a FILE, so the text goes through a temporary one; without the rewind,
    // reading would start behind the text just written. Null comes back when no temporary file can
    // be made. The caller owns the tree and releases it with qrdr::free_node.
    std::FILE* file = std::tmpfile();
    if (file == nullptr) return nullptr;
    std::fwrite(text.data(), 1, text.size(), file);
    std::rewind(file);
    qrdr::Node* tree = qrdr::read_text_file(file);
    std::fclose(file);
    return tree;
}

// Hooks that serve reader files from texts and record what the game is told.
class FakeHooks : public korv3::OptionsHooks {
public:
    // Keyed by the exact path the code asks for; a path not listed here reads as a file that
    // cannot be loaded.
    std::map<std::string, std::string> files;
    std::vector<std::string> calls;
    // Handle 0 stands for an object that does not exist, so a test brings a vehicle, a target or
    // the sun into being by giving it a nonzero number.
    korv3::ObjectHandle vehicle = 0, target = 0, weapons = 0, sun = 0;
    bool shadows = true, hardware = true, capability = true;
    bool desktop = false;
    int loaded = 0, freed = 0;

    std::int64_t unported(const char* name, qgame::UnportedArgs) override {
        // A default hook that reports itself ends here, so a call this class does not override
        // shows up with the "old:" prefix and also breaks a test that expects an empty log.
        calls.push_back(std::string("old:") + name);
        return 0;
    }
    korv3::ObjectHandle player_record() override { return target; }
    korv3::ObjectHandle player_mech() override { return vehicle; }
    void set_camera_controller_mode(korv3::ObjectHandle, std::int32_t mode) override {
        log("camera_mode", mode);
    }
    void set_invincible(korv3::ObjectHandle, bool on) override { log("invincible", on); }
    korv3::ObjectHandle mech_weapons(korv3::ObjectHandle) override { return weapons; }
    void set_infinite_ammo(korv3::ObjectHandle, bool on) override { log("ammo", on); }
    void set_torso_return(korv3::ObjectHandle, bool on) override { log("torso", on); }
    void set_throttle_hold(korv3::ObjectHandle, std::int32_t v) override { log("throttle", v); }
    void set_mech_flags(korv3::ObjectHandle, std::int32_t kind) override { log("control_kind", kind); }
    void set_shadow_parts(bool on) override { log("shadow_parts", on); }
    void set_effects_detail(std::int32_t d) override { log("effects", d); }
    std::int32_t hardware_3d() override { return shadows ? 1 : 0; }
    std::int32_t window_mode_set() override { return hardware ? 1 : 0; }
    std::int32_t has_capability(std::int32_t) override { return capability ? 1 : 0; }
    void set_view_draw(std::int32_t level) override { log("shadow", level); }
    void set_camera_lod(korv3::ObjectHandle, float s) override { logf("camera_scale", s); }
    void set_mech_lod(float s) override { logf("objects_scale", s); }
    // Answers for kind 6 with the name "sunlight" alone; another kind or name gets 0, even while a
    // test has set a sun.
    korv3::ObjectHandle find_node(std::int32_t kind, const char* name) override {
        return kind == 6 && std::strcmp(name, "sunlight") == 0 ? sun : 0;
    }
    void set_node_active(korv3::ObjectHandle, bool on) override { log("sun", on); }
    void set_sound_volume(float v) override { logf("sound", v); }
    void set_music_volume(std::int32_t l, std::int32_t r) override {
        calls.push_back("music " + std::to_string(l) + " " + std::to_string(r));
    }
    // While desktop is false the two outputs stay untouched, so the screen size a test then sees
    // comes from elsewhere.
    bool desktop_size(std::int32_t* w, std::int32_t* h) override {
        if (!desktop) return false;
        *w = 2560;
        *h = 1440;
        return true;
    }
    // Counts a load only when the path is listed. Together with the count of frees this lets tests
    // compare the two and catch a tree that was read but not given back.
    qrdr::Node* read_reader_file(const char* path) override {
        auto it = files.find(path);
        if (it == files.end()) return nullptr;
        ++loaded;
        return parse(it->second);
    }
    void free_reader_node(qrdr::Node* tree) override {
        ++freed;
        qrdr::free_node(tree);
    }
    const char* message_text(std::int32_t number) override { return number == 4032 ? "default" : nullptr; }
    void controls_defaults() override { korv3::register_setting("DefaultCmdMap", 7, 16, 2, nullptr); }
    void read_controls(const char* path) override { calls.push_back(std::string("controls ") + path); }
    void controls_clear() override { calls.push_back("saved"); }

    // Matches whole strings, so name, number and format must agree exactly. It says nothing about
    // order or repeats; tests that care compare the calls vector itself.
    bool called(const std::string& call) const {
        for (const std::string& c : calls) {
            if (c == call) return true;
        }
        return false;
    }

private:
    void log(const char* what, std::int32_t v) {
        calls.push_back(std::string(what) + " " + std::to_string(v));
    }
    // Two decimals hide float noise: 0.4f is logged as 0.40, which is the form the expected
    // strings use.
    void logf(const char* what, float v) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%s %.2f", what, static_cast<double>(v));
        calls.push_back(buffer);
    }
};

// Gives each test a fresh options block and registry, so tests can write to the block directly and
// need not undo it. The hooks and the machine record are members because the globals keep using
// them through pointers during the test.
class DetailOptions : public ::testing::Test {
protected:
    void SetUp() override {
        korv3::reset_switches();
        korv3::options_block() = korv3::Options{};
        korv3::options_block().machine = korv3::make_machine_info(8192);
        machine_ = korv3::make_machine_info(8192);
        // The last argument is a mask that leaves the hardware card allowed here;
        // SoftwareWhenTheMaskHasNoCard calls this again with the low byte cleared and gets
        // software mode.
        korv3::settings_init("Maker", "Game", "1.0", &machine_, 0xFFFFFFFFu);
        korv3::set_settings_store(nullptr);
        korv3::options_hooks_install(&hooks_);
        korv3::set_player_control_record(nullptr);
    }
    void TearDown() override {
        // hooks_ dies with the fixture right after this, so the installed pointer has to go first;
        // the store pointer may likewise refer to something a test body has already destroyed.
        korv3::options_hooks_install(nullptr);
        korv3::set_settings_store(nullptr);
        korv3::settings_shutdown();
    }

    std::int32_t rule(const std::string& text, const char* key, std::int32_t fallback) {
        qrdr::Node* tree = parse(text);
        EXPECT_NE(tree, nullptr);
        // The result is a plain number, so the tree can be freed before returning. The check above
        // does not stop the test: a null tree would go on and yield the fallback.
        const std::int32_t value = korv3::detail_rule_value(tree, key, fallback);
        qrdr::free_node(tree);
        return value;
    }

    korv3::MachineInfo machine_{};
    FakeHooks hooks_;
};

TEST_F(DetailOptions, MachineInfoOfTheRebuild) {
    // 8192 MB would be 8388608 KB, which is over the limit, so 4194303 is reported; 512 MB stays
    // below it and comes out as 524288.
    const korv3::MachineInfo m = korv3::make_machine_info(8192);
    EXPECT_STREQ(m.vendor, "GenuineIntel");
    EXPECT_EQ(m.cpu_class, 6);
    EXPECT_EQ(m.cpu_mhz, 2000);
    EXPECT_EQ(m.cpu_flags, 0x41u);
    EXPECT_EQ(m.ram_kb, 4194303);
    EXPECT_EQ(m.video_kb, 0);
    EXPECT_EQ(m.texture_kb, 262144);
    EXPECT_EQ(korv3::make_machine_info(512).ram_kb, 512 * 1024);
}

TEST_F(DetailOptions, RuleLanguage) {
    struct Case {
        const char* rules;
        std::int32_t expected;
    };
    // Rules are tried in order and the first that holds gives the value, or -1, the fallback, when
    // none does. An unknown name compares as 0, while an unknown operator makes its rule fail.
    // With 2000 MHz "~=" holds from 1961 to 2039, a difference below 40. Number results are cut
    // towards zero (2.9 gives 2, -2.9 gives -2), and 1e30, a list or an unknown word gives 0.
    const Case cases[] = {
        // Memory is reported as at most 4194303 KB.
        {R"((("RAM_KB" ">=" 65536) "HIGH") ("DEFAULT" "LOW"))", 0},
        {R"((("RAM_KB" ">=" 5000000) "HIGH") ("DEFAULT" "LOW"))", 2},
        {R"((("VIDEO_KB" "==" 0) 7) ("DEFAULT" 1))", 7},
        {R"((("VIDEO_KB" ">" 0) 7) ("DEFAULT" 1))", 1},
        {R"((("HW_ACCEL" "==" "TRUE") 3))", 3},
        {R"((("CPU_CLASS" "==" "CPU_CLASS_PENTIUM_PRO") 4))", 4},
        {R"((("CPU_CLASS" "<" "CPU_CLASS_PENTIUM_NEWER") 4))", 4},
        {R"((("CPU_MHZ" "!=" 2000) 4) (("CPU_MHZ" "<=" 2000) 5))", 5},
        {R"((("UNKNOWN" "==" 0) 9))", 9},
        {R"((("CPU_MHZ" "=>" 1000) 4))", -1},
        {R"((("CPU_MHZ" ">=x" 1000) 4))", -1},
        {R"((("CPU_MHZ" "~=" 1960) 4))", -1},
        {R"((("CPU_MHZ" "~=" 1961) 4))", 4},
        {R"((("CPU_MHZ" "~=" 2039) 4))", 4},
        {R"((("CPU_MHZ" "~=" 2040) 4))", -1},
        // A DEFAULT rule first hides the others.
        {R"(("DEFAULT" 1) (("CPU_MHZ" ">" 0) 2))", 1},
        // Conditions of no known form are skipped.
        {R"(("default" 1) (5 2) (("CPU_MHZ" ">" 0 1) 3) (("CPU_MHZ" ">") 4) ("DEFAULT") ("DEFAULT" 6))", 6},
        {R"((("CPU_MHZ" ">" 0) "CPU_CLASS_80186"))", 0},
        {R"((("CPU_MHZ" ">" 0) "true"))", 0},
        {R"((("CPU_MHZ" ">" 0) 2.9))", 2},
        {R"((("CPU_MHZ" ">" 0) -2.9))", -2},
        {R"((("CPU_MHZ" ">" 0) 1e30))", 0},
        {R"((("CPU_MHZ" ">" 0) ("x")))", 0},
        {R"(("DEFAULT" "QVID_1024x768x16"))", 7},
        {R"(("DEFAULT" "camTetherZ"))", 2},
        {R"(("DEFAULT" "TEXMEM_2MB"))", 6},
        {"", -1},
    };
    // Wrapping the rules in a key turns the empty last row into a key with an empty list, which
    // must give the fallback like a list where nothing holds.
    for (const Case& c : cases) {
        EXPECT_EQ(rule(std::string("Key (") + c.rules + ")", "Key", -1), c.expected) << c.rules;
    }
    // Three more ways to the fallback: the key holds a number instead of a rule list, the key is
    // absent, and there is no tree at all.
    EXPECT_EQ(rule("Key 5", "Key", -1), -1);
    EXPECT_EQ(rule("Other ((\"DEFAULT\" 3))", "Key", -1), -1);
    EXPECT_EQ(korv3::detail_rule_value(nullptr, "Key", 42), 42);
}

TEST_F(DetailOptions, InitialisationDefaultsWithoutFile) {
    hooks_.sun = 77;
    // A null path means that no detail file is wanted, so built-in defaults apply and the call
    // succeeds; a named file that is missing fails instead.
    ASSERT_EQ(korv3::read_detail_settings(nullptr), 1);
    const korv3::Options& o = korv3::options_block();
    EXPECT_EQ(o.hw_card_flag, 1);
    EXPECT_EQ(o.hw_card_dev, 999);
    EXPECT_EQ(o.hw, 1);
    EXPECT_EQ(o.texture_memory[0], 0);
    EXPECT_EQ(o.gfx_flags[0], 0x0Fu);
    EXPECT_EQ(o.gfx_flags[1], 0x1Fu);
    EXPECT_EQ(o.effects_level[0], 1);
    EXPECT_EQ(o.effects_level[1], 0);
    EXPECT_EQ(o.shadow, 1);
    EXPECT_EQ(o.game_options, korv3::kOptCameraAttach | korv3::kOptHeatManagement | korv3::kOptUseJoystick);
    EXPECT_FLOAT_EQ(o.mouse_accel_x, 1.3f);
    EXPECT_FLOAT_EQ(o.joy_accel_y, 1.3f);
    EXPECT_EQ(o.intensity, 1);
    EXPECT_EQ(o.mouse_mode, 2);
    EXPECT_FLOAT_EQ(o.sound_volume, 0.5f);
    EXPECT_FLOAT_EQ(o.cd_volume, 0.5f);
    // Half of 65535 is 32767.5, cut to 32767 for both channels.
    EXPECT_TRUE(hooks_.called("music 32767 32767"));
    EXPECT_EQ(o.vstride, 1);
    // The fake desktop gives no size here, so these are the fallback dimensions.
    EXPECT_EQ(o.screen_width, 1920);
    EXPECT_EQ(o.screen_height, 1080);
    EXPECT_EQ(o.video_mode, 5);
    EXPECT_EQ(o.in_game_video_mode, 5);
    EXPECT_STREQ(o.active_controls, "default");
    EXPECT_TRUE(hooks_.called("controls default"));
    EXPECT_NE(o.cmd_map, nullptr);
    EXPECT_EQ(o.camera[2], 0u);

    const struct {
        const char* name;
        std::uint32_t kind;
        std::int32_t root;
    } registered[] = {{"HWCardFlag", 0, 1},   {"GfxFlags_HW", 0, 1}, {"VMode", 0, 2},
                      {"Camera", 7, 2},       {"Render", 7, 2},      {"MouseAccelX", 1, 1},
                      {"ActiveCtlCfg", 3, 1}, {"ScreenWidth", 0, 1}, {"GameIntensity", 0, 1}};
    for (const auto& r : registered) {
        // Stops at a missing name, since the lines below read through the pointer.
        const korv3::NamedSetting* s = korv3::find_setting(r.name);
        ASSERT_NE(s, nullptr) << r.name;
        EXPECT_EQ(s->kind, r.kind) << r.name;
        EXPECT_EQ(s->root, r.root) << r.name;
    }
    EXPECT_EQ(korv3::find_setting("ActiveCtlCfg")->size, 260u);
    EXPECT_EQ(korv3::find_setting("Render")->size, 40u);
}

TEST_F(DetailOptions, SoftwareWhenTheMaskHasNoCard) {
    // Initialises again over the fixture's call, this time with the low byte of the mask clear.
    // Hardware then stays off, the card device reads -1 and the shadow level reads 0.
    korv3::settings_init("Maker", "Game", "1.0", &machine_, 0xFFFFFF00u);
    ASSERT_EQ(korv3::read_detail_settings(nullptr), 1);
    EXPECT_EQ(korv3::options_block().hw, 0);
    EXPECT_EQ(korv3::hw_card_dev(), -1);
    EXPECT_EQ(korv3::shadow(), 0);
}

TEST_F(DetailOptions, InitialisationFromDetailFileAndSavedSettings) {
    hooks_.files["detail.qrd"] = R"(
        ; synthetic detail rules
        TextureMemory_HW ((("VIDEO_KB" ">=" 4096) "TEXMEM_MAX") ("DEFAULT" "TEXMEM_4MB"))
        TextureMemory_SW (("DEFAULT" "TEXMEM_2MB"))
        Lighting (("DEFAULT" "FALSE"))
        AllVideoBuffer (("DEFAULT" "TRUE"))
        ObjectLOD_HW ((("RAM_KB" ">=" 65536) "HIGH") ("DEFAULT" "LOW"))
        ObjectLOD_SW (("DEFAULT" "MEDIUM"))
        SoundLOD (("DEFAULT" 1))
        CameraMode (("DEFAULT" "camTetherZ"))
        FastMenu (("DEFAULT" "TRUE"))
        UseJoystick (("DEFAULT" "FALSE"))
        VMode (("DEFAULT" "QVID_800x600x16"))
        InGameVMode (("DEFAULT" "QVID_1024x768x16"))
    )";
    hooks_.desktop = true;
    kv3test::TempDir dir;
    const std::string path = (dir / "settings.reg").string();
    {
        // Writes the saved value through a store of its own that is closed before the test opens
        // the same path again, so the setting has to survive a real save and load.
        platform::RegFile store(path);
        ASSERT_TRUE(store.open_key(korv3::settings_key_path(), true, true));
        const std::uint32_t saved = 2;
        ASSERT_TRUE(store.set_value(true, "SoundLOD", platform::kRegDword, &saved, 4));
        ASSERT_TRUE(store.save());
    }
    platform::RegFile store(path);
    // The saved SoundLOD of 2 competes with the file's rule, which gives 1.
    korv3::set_settings_store(&store);
    ASSERT_EQ(korv3::read_detail_settings("detail.qrd"), 1);
    const korv3::Options& o = korv3::options_block();
    // Index 1 takes the _HW rules and index 0 the _SW rules. The machine reports 0 KB of video
    // memory, so the 4096 test fails and DEFAULT gives TEXMEM_4MB, which is 5; TEXMEM_2MB is 6.
    EXPECT_EQ(o.texture_memory[1], 5);
    EXPECT_EQ(o.texture_memory[0], 6);
    // Compared with the default 0x0F, bit 0 is gone and bit 16 is set, in line with Lighting FALSE
    // and AllVideoBuffer TRUE.
    EXPECT_EQ(o.gfx_flags[0], 0x1000Eu);
    EXPECT_EQ(o.object_lod[1], 0);
    EXPECT_EQ(o.object_lod[0], 1);
    EXPECT_EQ(o.sound_lod, 2);  // the saved value wins
    // Heat management has no rule in the file and keeps its default. The tether replaces the
    // default camera attach bit, and the joystick bit is dropped by its FALSE rule.
    EXPECT_EQ(o.game_options, korv3::kOptCameraTetherZ | korv3::kOptHeatManagement | korv3::kOptFastMenu);
    EXPECT_EQ(o.video_mode, 6);
    // The file names 1024 by 768, which is mode 7, yet mode 16, the one that follows the desktop,
    // is expected once the desktop size is known. The menu's video_mode still follows the file.
    EXPECT_EQ(o.in_game_video_mode, 16);
    EXPECT_EQ(o.screen_width, 2560);
    EXPECT_EQ(o.screen_height, 1440);
    EXPECT_EQ(hooks_.loaded, hooks_.freed);
    // The store is a local and dies at the end of the body, before TearDown runs, so its pointer
    // must be withdrawn here.
    korv3::set_settings_store(nullptr);
}

// The wide and desktop modes follow the display-modes switch: offered (and
// the Graphics list reaching 1280 by 720) with it on, as by default.
TEST_F(DetailOptions, WideModesFollowTheDisplayModesSwitch) {
    const bool saved = korv3::wide_modes;
    // Going on, off and on again shows that the setting follows the switch in both directions and
    // does not stick after the first read.
    for (const std::uint8_t on : {std::uint8_t{1}, std::uint8_t{0}, std::uint8_t{1}}) {
        SCOPED_TRACE(static_cast<int>(on));
        korv3::switches().display_modes = on;
        // Starts from the wrong value, so the check below passes only if reading the detail
        // settings really wrote it.
        korv3::wide_modes = !on;
        ASSERT_EQ(korv3::read_detail_settings(nullptr), 1);
        EXPECT_EQ(korv3::wide_modes, on != 0);
        // Reading the detail settings registers them by name; a new registry gives the next pass a
        // clean start and leaves TearDown one to shut down.
        korv3::settings_shutdown();
        korv3::settings_init("Maker", "Game", "1.0", &machine_, 0xFFFFFFFFu);
    }
    korv3::reset_switches();
    EXPECT_NE(korv3::switches().display_modes, 0);
    // wide_modes is a global the fixture does not reset, so the value found at the start is put
    // back for later tests.
    korv3::wide_modes = saved;
}

TEST_F(DetailOptions, NamedFileThatCannotBeLoaded) {
    // Failure is reported before anything is registered, so a caller that gets 0 must not expect
    // the named settings to exist.
    EXPECT_EQ(korv3::read_detail_settings("detail.qrd"), 0);
    EXPECT_EQ(korv3::find_setting("HWCardFlag"), nullptr);
}

TEST_F(DetailOptions, Intensity) {
    // The level is stored as given, 7, while the factors are those of the top level, the same 1.3
    // that level 2 gets below. At the other end -3 takes the lowest set.
    korv3::set_intensity(7);
    const korv3::Options& o = korv3::options_block();
    EXPECT_EQ(korv3::intensity(), 7);
    EXPECT_FLOAT_EQ(o.intensity_scales[0], 1.2f);
    EXPECT_FLOAT_EQ(o.intensity_scales[1], 0.6f);
    EXPECT_FLOAT_EQ(*korv3::intensity_factor_ptr(), 1.3f);
    EXPECT_EQ(*korv3::intensity_flag_b_ptr(), 0);
    korv3::set_intensity(-3);
    EXPECT_FLOAT_EQ(o.intensity_factor, 0.7f);
    EXPECT_EQ(o.intensity_flag_a, 1);
    EXPECT_EQ(o.intensity_flag_b, 1);

    // A row holds two scales, a factor and two flags, and a value may be wrapped in a list, as (3)
    // is. It is used only whole: a string as factor, four values, a float as last flag or a
    // section other than "high" brings back the built-in 1.3 and flag 0.
    const struct {
        const char* file;
        float factor;
        std::uint8_t flag_b;
    } cases[] = {
        {"high (2.0 (3) 4 0 1)", 4.0f, 1}, {"high (2.0 3 \"x\" 0 1)", 1.3f, 0}, {"high (2.0 3 4 0)", 1.3f, 0},
        {"high (2.0 3 4 0 1.0)", 1.3f, 0}, {"medium (2.0 3 4 0 1)", 1.3f, 0},
    };
    // The text is replaced under the same name in each pass, so the intensity file has to be read
    // anew on each call and not remembered.
    for (const auto& c : cases) {
        hooks_.files["intensity.qrd"] = c.file;
        korv3::set_intensity(2);
        EXPECT_FLOAT_EQ(o.intensity_factor, c.factor) << c.file;
        EXPECT_EQ(o.intensity_flag_b, c.flag_b) << c.file;
    }
    hooks_.files["intensity.qrd"] = "high (2.0 (3) 4 0 1)";
    korv3::set_intensity(2);
    EXPECT_FLOAT_EQ(o.intensity_scales[0], 2.0f);
    EXPECT_FLOAT_EQ(o.intensity_scales[1], 3.0f);
    EXPECT_EQ(o.intensity_flag_a, 0);
    // Also covers the rejected rows: their trees must be freed as well.
    EXPECT_EQ(hooks_.loaded, hooks_.freed);
}

TEST_F(DetailOptions, ShadowOnlyInHardwareMode) {
    korv3::Options& o = korv3::options_block();
    // In software mode a requested level of 3 is stored as 0, so the request is lost and does not
    // come back when hardware is turned on; the test asks again.
    o.hw = 0;
    korv3::set_shadow(3);
    EXPECT_EQ(o.shadow, 0);
    EXPECT_EQ(korv3::shadow(), 0);
    o.hw = 1;
    korv3::set_shadow(3);
    EXPECT_EQ(korv3::shadow(), 3);
    EXPECT_TRUE(hooks_.called("shadow 3"));
    hooks_.calls.clear();
    // Without the capability the view is told level 0 instead of the requested 2.
    hooks_.capability = false;
    korv3::set_shadow(2);
    EXPECT_TRUE(hooks_.called("shadow 0"));
    hooks_.calls.clear();
    // With hardware_3d answering 0 the view is not called at all, which differs from being told 0.
    hooks_.shadows = false;
    korv3::set_shadow(2);
    EXPECT_TRUE(hooks_.calls.empty());
}

TEST_F(DetailOptions, CameraMode) {
    hooks_.target = 5;
    // Mode 1 sets bit 0x001 and mode 2 bit 0x100, each clearing the other, and mode 0 clears both.
    // Modes 3 and -1 leave the word as it was but are still passed to the game.
    const struct {
        std::uint32_t before;
        std::int32_t mode;
        std::uint32_t after;
    } cases[] = {
        {0x100, 1, 0x001}, {0x001, 2, 0x100}, {0x101, 0, 0x000}, {0x101, 3, 0x101}, {0x100, -1, 0x100},
    };
    for (const auto& c : cases) {
        korv3::set_options_word(c.before);
        hooks_.calls.clear();
        korv3::set_camera_mode(c.mode);
        EXPECT_EQ(korv3::options_block().game_options, c.after) << c.mode;
        EXPECT_TRUE(hooks_.called("camera_mode " + std::to_string(c.mode)));
    }
    // With no target there is no camera controller to tell, so nothing may be logged.
    hooks_.target = 0;
    hooks_.calls.clear();
    korv3::set_camera_mode(1);
    EXPECT_TRUE(hooks_.calls.empty());
}

TEST_F(DetailOptions, CheatsAndTheBlock) {
    korv3::Options& o = korv3::options_block();
    hooks_.vehicle = 3;
    hooks_.weapons = 4;
    korv3::set_invincible(1);
    EXPECT_EQ(o.cheat_mark, 1);
    EXPECT_TRUE(hooks_.called("invincible 1"));
    korv3::set_infinite_ammo(1);
    EXPECT_TRUE(hooks_.called("ammo 1"));
    EXPECT_EQ(o.game_options, korv3::kOptInvincible | korv3::kOptInfiniteAmmo);

    hooks_.calls.clear();
    o.cheat_mark = 0;
    // While the block is set, asking for invincibility turns it off in the game and ammo is not
    // turned on, yet the attempt still sets the cheat mark.
    o.cheat_block = 1;
    korv3::set_invincible(1);
    korv3::set_infinite_ammo(1);
    EXPECT_TRUE(hooks_.called("invincible 0"));
    EXPECT_FALSE(hooks_.called("ammo 1"));
    EXPECT_EQ(o.cheat_mark, 1);

    o.cheat_mark = 0;
    // Only switching heat management off counts as cheating; switching it on must leave the mark
    // clear.
    korv3::set_heat_management(1);
    EXPECT_EQ(o.cheat_mark, 0);
    korv3::set_heat_management(0);
    EXPECT_EQ(o.cheat_mark, 1);
    EXPECT_EQ(korv3::heat_management(), 0);

    // Without a vehicle the value is kept and nobody is told.
    hooks_.vehicle = 0;
    hooks_.calls.clear();
    korv3::set_torso_auto_return(1);
    korv3::set_throttle_constant(1);
    EXPECT_TRUE(hooks_.calls.empty());
    EXPECT_EQ(korv3::torso_auto_return(), 1);
    EXPECT_EQ(korv3::throttle_constant(), 1);
    hooks_.vehicle = 3;
    // The value handed on is not the one stored: a constant throttle of 1 reaches the hook as 0,
    // and a torso value of 2 reaches it as 0 too.
    korv3::set_throttle_constant(1);
    EXPECT_TRUE(hooks_.called("throttle 0"));
    korv3::set_torso_auto_return(2);
    EXPECT_TRUE(hooks_.called("torso 0"));
}

TEST_F(DetailOptions, ObjectDetailScales) {
    // The camera scale needs a camera to act on; a nonzero handle in this slot provides one.
    korv3::options_block().camera[2] = 9;
    // Levels 2, 1 and 0 go from coarse to fine. Level 5 is outside that range, gets the full
    // scales of level 0 and is still stored as 5.
    const struct {
        std::int32_t level;
        const char* camera;
        const char* objects;
    } cases[] = {{2, "camera_scale 0.40", "objects_scale 0.00"},
                 {1, "camera_scale 0.75", "objects_scale 0.75"},
                 {0, "camera_scale 1.00", "objects_scale 1.00"},
                 {5, "camera_scale 1.00", "objects_scale 1.00"}};
    for (const auto& c : cases) {
        hooks_.calls.clear();
        korv3::set_object_lod(c.level);
        EXPECT_TRUE(hooks_.called(c.camera)) << c.level;
        EXPECT_TRUE(hooks_.called(c.objects)) << c.level;
        EXPECT_EQ(korv3::object_lod(), c.level);
    }
    korv3::options_block().hw = 1;
    // The level goes into the entry for the current mode: hardware writes index 1, and index 0
    // keeps the 5 left there by the last pass of the loop in software mode.
    korv3::set_object_lod(2);
    EXPECT_EQ(korv3::options_block().object_lod[1], 2);
    EXPECT_EQ(korv3::options_block().object_lod[0], 5);
    hooks_.calls.clear();
    // Level 0 on the fresh block produces no call, and 3 is limited to 2, so exactly one entry is
    // logged.
    korv3::set_effects_level(0);
    korv3::set_effects_level(3);
    EXPECT_EQ(hooks_.calls, std::vector<std::string>{"effects 2"});
}

TEST_F(DetailOptions, JoystickRewritesTheControlRecord) {
    korv3::ControlRecord record{};
    // The record is rewritten only while this flag is set, and the rewrite leaves the flag set.
    // Slot 3 starts with a kind of its own so that its replacement can be seen.
    record.change_flag = 1;
    record.slots[3].kind = 5;
    korv3::set_player_control_record(&record);
    hooks_.vehicle = 2;
    korv3::set_use_joystick(1);
    EXPECT_EQ(record.slots[0].kind, 3);
    EXPECT_FLOAT_EQ(record.slots[0].values[0], -0.5f);
    EXPECT_FLOAT_EQ(record.slots[0].values[1], 0.5f);
    EXPECT_FLOAT_EQ(record.slots[0].values[2], 0.05f);
    EXPECT_EQ(record.slots[1].kind, 6);
    EXPECT_EQ(record.slots[2].kind, 2);
    EXPECT_EQ(record.slots[3].kind, 1);
    EXPECT_FLOAT_EQ(record.slots[3].values[0], -1.0f);
    EXPECT_EQ(record.change_flag, 1);
    EXPECT_TRUE(hooks_.called("control_kind 6"));
    // Going back clears slots 0 and 3 and gives slots 1 and 2 kinds 9 and 10, so switching off
    // writes a full set of its own instead of restoring the earlier contents, such as the 5 in
    // slot 3.
    korv3::set_use_joystick(0);
    EXPECT_EQ(record.slots[0].kind, 0);
    EXPECT_EQ(record.slots[3].kind, 0);
    EXPECT_EQ(record.slots[2].kind, 10);
    EXPECT_EQ(record.slots[1].kind, 9);
    EXPECT_TRUE(hooks_.called("control_kind 3"));
    // While the change flag is clear the record is left alone.
    record.change_flag = 0;
    korv3::set_use_joystick(1);
    EXPECT_EQ(record.slots[2].kind, 10);
    EXPECT_EQ(korv3::use_joystick(), 1);
}

TEST_F(DetailOptions, ApplyPassesEverythingOn) {
    korv3::Options& o = korv3::options_block();
    hooks_.target = 1;
    hooks_.vehicle = 2;
    hooks_.sun = 3;
    o.hw = 1;
    // Both camera bits are set on purpose: they exclude each other, and applying the options keeps
    // attach and drops the tether.
    o.game_options = korv3::kOptCameraAttach | korv3::kOptCameraTetherZ | korv3::kOptInvincible;
    o.shadow = 2;
    o.effects_level[1] = 1;
    o.gfx_flags[1] = korv3::kGfxGlobalLight;
    o.video_mode = 5;
    o.intensity = 2;
    o.sound_volume = 0.25f;
    o.cd_volume = 1.0f;
    korv3::apply_options();
    EXPECT_EQ(o.game_options & (korv3::kOptCameraAttach | korv3::kOptCameraTetherZ), korv3::kOptCameraAttach);
    // The expected strings follow from the block: full CD volume gives 65535 on both channels, the
    // global light flag of the hardware entry turns the sun on, and the missing joystick bit gives
    // control kind 3.
    for (const char* call : {"camera_mode 1", "invincible 1", "effects 1", "sun 1", "shadow 2", "sound 0.25",
                             "music 65535 65535", "control_kind 3"}) {
        EXPECT_TRUE(hooks_.called(call)) << call;
    }
    EXPECT_EQ(o.cheat_mark, 1);
    EXPECT_FLOAT_EQ(o.intensity_factor, 1.3f);
}

TEST_F(DetailOptions, HardwareCard) {
    // Choosing device 0 turns the card flag and hardware mode on, and -1 turns hardware off.
    // Setting the flag alone turns it on again, so both setters update hw.
    korv3::set_hw_card_dev(0);
    EXPECT_EQ(korv3::options_block().hw_card_flag, 1);
    EXPECT_EQ(korv3::options_block().hw, 1);
    korv3::set_hw_card_dev(-1);
    EXPECT_EQ(korv3::options_block().hw, 0);
    EXPECT_EQ(korv3::hw_card_dev(), -1);
    korv3::set_hw_card_flag(1);
    EXPECT_EQ(korv3::options_block().hw, 1);
}

// Notes which control file the reset asks for and lets a test decide whether saving succeeds.
class FakeFacade : public korv3::DetailResetFacade {
public:
    bool save_ok = true;
    std::string controls;
    void reset_controls(const std::string& file) override { controls = file; }
    bool save_settings() override { return save_ok; }
};

TEST_F(DetailOptions, ResetToTheDetailDefaults) {
    hooks_.files["detail.qrd"] = R"(ObjectLOD_HW (("DEFAULT" "LOW")) ShadowParts_SW (("DEFAULT" 1)))";
    // The fields are set away from their defaults first, so a value the reset forgets would show.
    // hw is the exception: it is 0 before and must still be 0 afterwards.
    korv3::Options& o = korv3::options_block();
    o.hw = 0;
    o.mouse_mode = 7;
    o.game_options = 0xFFFF;
    o.object_lod[1] = 0;
    FakeFacade facade;
    std::string error;
    EXPECT_TRUE(korv3::reset_detail_defaults(&facade, &error));
    EXPECT_EQ(o.hw, 0);
    // The hardware entry is reset although software mode is active, since both entries are filled
    // whatever the mode.
    EXPECT_EQ(o.object_lod[1], 2);
    EXPECT_EQ(o.shadow_parts[0], 1);
    EXPECT_EQ(o.shadow, 1);
    EXPECT_EQ(o.mouse_mode, 2);
    EXPECT_EQ(o.game_options, korv3::kOptCameraAttach | korv3::kOptHeatManagement | korv3::kOptUseJoystick);
    EXPECT_EQ(o.in_game_video_mode, 5);
    EXPECT_EQ(facade.controls, "keys\\default.qrd");
    EXPECT_EQ(hooks_.loaded, hooks_.freed);
    // A failed save makes the whole reset report false and puts a message for the user in error.
    facade.save_ok = false;
    EXPECT_FALSE(korv3::reset_detail_defaults(&facade, &error));
    EXPECT_EQ(error, "the settings could not be written to settings.reg");
}

// Keeps every default and records what reaches its slot 1.
class RecordingHooks : public korv3::OptionsHooks {
public:
    struct Seen {
        std::string label;
        std::vector<qgame::UnportedArg> args;
    };
    // The arguments arrive as a begin and end pointer, so they are copied to be readable after the
    // call has returned.
    std::int64_t unported(const char* name, qgame::UnportedArgs args) override {
        seen.push_back({name, std::vector<qgame::UnportedArg>(args.begin, args.end)});
        return 0;
    }
    std::vector<Seen> seen;
};

TEST_F(DetailOptions, DefaultHooksReportThemselves) {
    RecordingHooks recording;
    korv3::options_hooks_install(&recording);
    korv3::set_sound_volume(0.5f);
    EXPECT_FLOAT_EQ(korv3::sound_volume(), 0.5f);
    ASSERT_EQ(recording.seen.size(), 1u);
    EXPECT_EQ(recording.seen[0].label, "0x0056f260");
    ASSERT_EQ(recording.seen[0].args.size(), 1u);
    // A float is reported by its bit pattern: 0.5 is 0x3f000000, just as 1.0 is 0x3f800000 in the
    // table below.
    EXPECT_EQ(recording.seen[0].args[0].value, 0x3f000000u);
}

TEST_F(DetailOptions, DefaultHooksReportTheirLabelsAndArguments) {
    RecordingHooks r;
    korv3::OptionsHooks& h = r;
    // Starting at 7 shows that camera_fov really writes both results.
    float fov_h = 7.0f, fov_v = 7.0f;
    struct Row {
        const char* label;
        std::vector<std::uint32_t> values;
    };
    // Every default answers 0 (null for the text).
    EXPECT_EQ(h.player_record(), 0);
    EXPECT_EQ(h.player_mech(), 0);
    h.set_camera_controller_mode(5, 2);
    h.set_invincible(3, true);
    EXPECT_EQ(h.mech_weapons(3), 0);
    h.set_infinite_ammo(4, false);
    h.set_torso_return(3, true);
    h.set_throttle_hold(3, 1);
    h.set_mech_flags(3, 6);
    h.set_shadow_parts(true);
    h.set_effects_detail(2);
    EXPECT_EQ(h.hardware_3d(), 0);
    EXPECT_EQ(h.window_mode_set(), 0);
    EXPECT_EQ(h.has_capability(3), 0);
    h.set_view_draw(-1);
    h.set_camera_lod(9, 1.0f);
    h.set_mech_lod(2.0f);
    EXPECT_EQ(h.find_node(6, "sunlight"), 0);
    h.set_node_active(8, false);
    h.set_sound_volume(1.0f);
    h.set_music_volume(32767, 65535);
    h.camera_fov(9, &fov_h, &fov_v);
    h.set_camera_fov(9, 1.0f, 0.5f);
    h.set_window_size(21, 640, 480);
    h.set_window_origin(21, 0, 0);
    h.set_display_size(22, 640, 480);
    h.set_display_origin(22, 1, 2);
    h.set_input_screen(800, 600);
    EXPECT_EQ(h.message_text(4032), nullptr);
    h.controls_defaults();
    h.read_controls("keys\\default.qrd");
    h.controls_clear();
    // The rows stand in the order of the calls above, so a hook call added there needs its row at
    // the same place. Floats appear as bits, -1 as 0xffffffff and bools as 0 or 1. A text argument
    // has value 0 here and is checked separately, by index, after the loop.
    const Row expected[] = {
        {"[0x005f4c8c]", {}},
        {"[[0x0060861c]+0x14]", {}},
        {"0x0040ae70", {5, 2}},
        {"mech+0x630=", {3, 1}},
        {"[mech+0xd4]", {3}},
        {"0x004b0220", {4, 0}},
        {"[mech+0x39c]+0xa0=", {3, 1}},
        {"[mech+0x37c]+0x3f=", {3, 1}},
        {"0x0041cf30", {3, 6}},
        {"0x004e6920", {1}},
        {"0x00508fb0", {2}},
        {"[0x0072f348]", {}},
        {"0x00579ea0", {}},
        {"0x00579b70", {3}},
        {"0x00526a70", {0xffffffffu}},
        {"0x004f3ff0", {9, 0x3f800000u}},
        {"0x00430440", {0x40000000u}},
        {"0x004f7fe0", {6, 0}},
        {"0x004eb170", {8, 0}},
        {"0x0056f260", {0x3f800000u}},
        {"0x004ac230", {32767, 65535}},
        {"0x004f3ee0", {9}},
        {"0x004f3d90", {9, 0x3f800000u, 0x3f000000u}},
        {"0x004f9fa0", {21, 640, 480}},
        {"0x004fa0b0", {21, 0, 0}},
        {"0x004fa580", {22, 640, 480}},
        {"0x004fa600", {22, 1, 2}},
        {"0x0051b590", {800, 600}},
        {"0x00576040", {4032}},
        {"0x00411150", {}},
        {"0x004120a0", {0}},
        {"0x00410a80", {}},
    };
    // Stops on a different count, because the loop uses one index for both lists.
    ASSERT_EQ(r.seen.size(), std::size(expected));
    for (std::size_t i = 0; i < r.seen.size(); ++i) {
        SCOPED_TRACE(expected[i].label);
        EXPECT_EQ(r.seen[i].label, expected[i].label);
        ASSERT_EQ(r.seen[i].args.size(), expected[i].values.size());
        for (std::size_t k = 0; k < expected[i].values.size(); ++k)
            EXPECT_EQ(r.seen[i].args[k].value, expected[i].values[k]);
    }
    EXPECT_STREQ(r.seen[17].args[1].text, "sunlight");
    EXPECT_STREQ(r.seen[30].args[0].text, "keys\\default.qrd");
    // The field of view answers 1 for both angles.
    EXPECT_EQ(fov_h, 1.0f);
    EXPECT_EQ(fov_v, 1.0f);
}

TEST_F(DetailOptions, DefaultDesktopSizeAndReaderFilesNeedNoReport) {
    RecordingHooks r;
    std::int32_t w = 5, h = 6;
    // A false answer must leave the caller's two numbers as they were, and none of these three
    // calls may reach the unported slot.
    EXPECT_FALSE(r.desktop_size(&w, &h));
    EXPECT_EQ(w, 5);
    EXPECT_EQ(h, 6);
    EXPECT_EQ(r.read_reader_file(nullptr), nullptr);
    r.free_reader_node(nullptr);
    EXPECT_TRUE(r.seen.empty());
}

TEST_F(DetailOptions, InstallingNullPutsTheDefaultBack) {
    korv3::options_hooks_install(nullptr);
    // The default object is remembered so that the end of the test can show that a null install
    // brings back the same object and not merely some other one.
    korv3::OptionsHooks* fallback = korv3::options_hooks();
    ASSERT_NE(fallback, nullptr);
    korv3::options_hooks_install(&hooks_);
    EXPECT_EQ(korv3::options_hooks(), &hooks_);
    korv3::options_hooks_install(nullptr);
    EXPECT_EQ(korv3::options_hooks(), fallback);
    // The default answers 0 and reports to nobody.
    EXPECT_EQ(fallback->player_mech(), 0);
}

}  // namespace
