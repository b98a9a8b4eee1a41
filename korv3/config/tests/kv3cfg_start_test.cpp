#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "draxel/qpaths/mounts.h"
#include "draxel/switches/switches.h"
#include "korv3/config/kv3cfg.h"
#include "testing/testing.h"

namespace {

namespace fs = std::filesystem;
using kv3test::read_file;
using kv3test::write_file;

// The switches, the writer slot and the mounts as a fresh process has them;
// the settings folder is a temporary folder of the test's own.
class StartCfgTest : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset() {
        korv3::set_mount_list({});
        korv3::switches() = korv3::Switches{};
        korv3::set_config_writer({});
    }
    std::string folder() const { return tmp.path().string(); }
    fs::path cfg() const { return tmp / "kv3.cfg"; }
    std::string text() const { return read_file(cfg()); }

    kv3test::TempDir tmp;
};

korv3::CfgValues parse(std::string_view text) {
    korv3::CfgValues v;
    korv3::parse_settings_text(text, v);
    return v;
}

const std::vector<int> kNoUpgrades{-1, -1, -1, -1, -1, -1};

std::vector<int> upgrades_of(const korv3::CfgValues& v) {
    return {v.upgrades.values.begin(), v.upgrades.values.end()};
}

using OptS = std::optional<std::string>;
using OptB = std::optional<bool>;

TEST(ParseSettingsText, TextKeys) {
    struct Case {
        const char* name;
        std::string text;
        OptS install, kv1_game, joystick, joystick_axes;
        std::vector<std::string> assets, mods;
    };
    const Case cases[] = {
        {"empty text", "", {}, {}, {}, {}, {}, {}},
        {"install with nothing after it", "install=", "", {}, {}, {}, {}, {}},
        {"the second install wins", "install=/a\ninstall=/b\n", "/b", {}, {}, {}, {}, {}},
        {"blanks are part of the value", "install= /a b \n", " /a b ", {}, {}, {}, {}, {}},
        {"blank before = makes another key", "install =/a\n", {}, {}, {}, {}, {}, {}},
        {"key with other capitals", "Install=/a\nINSTALL=/b\n", {}, {}, {}, {}, {}, {}},
        {"only the first = splits", "install=/a=b\n", "/a=b", {}, {}, {}, {}, {}},
        {"a bare key is no line of it", "install\n", {}, {}, {}, {}, {}, {}},
        {"assets add up in order",
         "assets=/1\nassets=/2\r\nassets=/3",
         {},
         {},
         {},
         {},
         {"/1", "/2", "/3"},
         {}},
        {"mods add up", "mod=a\nmod=\nmod=b\n", {}, {}, {}, {}, {}, {"a", "", "b"}},
        {"joystick and its axes apart",
         "joystick_axes=xyz\njoystick=Pad\njoystick=Stick\n",
         {},
         {},
         "Stick",
         "xyz",
         {},
         {}},
        {"kv1_game", "kv1_game=/old\n", {}, "/old", {}, {}, {}, {}},
        {"comment lines passed over", "#install=/a\n; install=/b\n\n", {}, {}, {}, {}, {}, {}},
        {"one CR before LF dropped, others kept",
         "install=/a\r\r\nmod=b\rc\n",
         "/a\r",
         {},
         {},
         {},
         {},
         {"b\rc"}},
        {"a last line without LF keeps its CR", "install=/a\r", "/a\r", {}, {}, {}, {}, {}},
        {"LF only and CR LF read the same", "install=/x\r\nassets=/y\r\n", "/x", {}, {}, {}, {"/y"}, {}},
        {"games_kv3 is not read here", "games_kv3=/g\n", {}, {}, {}, {}, {}, {}},
        {"a line with a NUL byte is passed over whole",
         std::string("install=/x\ninstall=/a\0b\n", 23),
         "/x",
         {},
         {},
         {},
         {},
         {}},
    };
    for (const Case& c : cases) {
        const korv3::CfgValues v = parse(c.text);
        EXPECT_EQ(v.install, c.install) << c.name;
        EXPECT_EQ(v.kv1_game, c.kv1_game) << c.name;
        EXPECT_EQ(v.joystick, c.joystick) << c.name;
        EXPECT_EQ(v.joystick_axes, c.joystick_axes) << c.name;
        EXPECT_EQ(v.assets, c.assets) << c.name;
        EXPECT_EQ(v.mods, c.mods) << c.name;
    }
}

TEST(ParseSettingsText, Switches) {
    struct Case {
        const char* name;
        std::string text;
        OptB precise, fixed, wide, raw, rumble, throttle, counts;
        bool windowed;
    };
    const Case cases[] = {
        {"none", "", {}, {}, {}, {}, {}, {}, {}, false},
        {"every switch",
         "precisemouse=1\nfixedclock=0\nwidemenus=0\nrawmouse=0\nrumble=0\nthrottle_reverse=0\n"
         "send_counts=1\nwindowed=1\n",
         true, false, false, false, false, false, true, true},
        {"the last line wins",
         "widemenus=0\nwidemenus=1\nrawmouse=1\nrawmouse=0\n",
         {},
         {},
         true,
         false,
         {},
         {},
         {},
         false},
        {"CR LF lines", "widemenus=0\r\nprecisemouse=1\r\n", true, {}, false, {}, {}, {}, {}, false},
        {"a blank before the digit", "widemenus= 0\nrawmouse =0\n", {}, {}, {}, {}, {}, {}, {}, false},
        {"a blank after the digit", "widemenus=0 \n", {}, {}, {}, {}, {}, {}, {}, false},
        {"other capitals", "WideMenus=0\nFIXEDCLOCK=1\n", {}, {}, {}, {}, {}, {}, {}, false},
        {"other digits and extra characters",
         "widemenus=2\nrawmouse=00\nrumble=\nfixedclock=yes\n",
         {},
         {},
         {},
         {},
         {},
         {},
         {},
         false},
        {"a bad line leaves the earlier good one",
         "widemenus=0\nwidemenus=2\n",
         {},
         {},
         false,
         {},
         {},
         {},
         {},
         false},
        {"windowed only with 1", "windowed=0\n", {}, {}, {}, {}, {}, {}, {}, false},
        {"windowed=0 does not undo windowed=1", "windowed=1\nwindowed=0\n", {}, {}, {}, {}, {}, {}, {}, true},
        {"a last line without LF still counts", "fixedclock=0", {}, false, {}, {}, {}, {}, {}, false},
    };
    for (const Case& c : cases) {
        const korv3::CfgValues v = parse(c.text);
        EXPECT_EQ(v.precise_mouse, c.precise) << c.name;
        EXPECT_EQ(v.fixed_clock, c.fixed) << c.name;
        EXPECT_EQ(v.wide_menus, c.wide) << c.name;
        EXPECT_EQ(v.raw_mouse, c.raw) << c.name;
        EXPECT_EQ(v.rumble, c.rumble) << c.name;
        EXPECT_EQ(v.throttle_reverse, c.throttle) << c.name;
        EXPECT_EQ(v.send_counts, c.counts) << c.name;
        EXPECT_EQ(v.windowed, c.windowed) << c.name;
    }
}

TEST(ParseSettingsText, UpgradeLinesGoToTheUpgradeValues) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<int> upgrades;
    };
    const Case cases[] = {
        {"none", "install=/a\n", kNoUpgrades},
        {"every row and the legacy line",
         "upgrade_water=0\r\nupgrade_mfb_regroup=1\r\nupgrade_improved_ai=0\r\nupgrade_artemis=1\r\n"
         "upgrade_small_fixes=0\r\nbugfixes=1\r\n",
         {0, 1, 0, 1, 0, 1}},
        {"the last line wins", "upgrade_artemis=0\nupgrade_artemis=1\n", {-1, -1, -1, 1, -1, -1}},
        {"not upgrade lines", "upgrade_water=2\nUpgrade_water=0\nupgrade_water = 0\nbugfixes=0 \n",
         kNoUpgrades},
    };
    for (const Case& c : cases) EXPECT_EQ(upgrades_of(parse(c.text)), c.upgrades) << c.name;
}

TEST(ParseSettingsText, CodePageRule) {
    struct Case {
        const char* name;
        std::string value, expected;
    };
    const Case cases[] = {
        {"UTF-8 unchanged", "C:\\Spiele\\K\xc3\xb6rvash", "C:\\Spiele\\K\xc3\xb6rvash"},
        {"code page converted", "C:\\Spiele\\K\xf6rvash", "C:\\Spiele\\K\xc3\xb6rvash"},
        {"plain ASCII", "/games/k3", "/games/k3"},
        {"a cut-off sequence", "a\xc3", "a\xc3\x83"},
        {"an over-long form is not UTF-8", "\xc0\xaf", "\xc3\x80\xc2\xaf"},
        {"a surrogate is not UTF-8", "\xed\xa0\x80", "\xc3\xad\xc2\xa0\xe2\x82\xac"},
        {"four-byte UTF-8 unchanged", "\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
    };
    for (const Case& c : cases) {
        const korv3::CfgValues v = parse("install=" + c.value + "\r\nkv1_game=" + c.value +
                                         "\r\nassets=" + c.value + "\r\njoystick=" + c.value + "\r\n");
        EXPECT_EQ(v.install, c.expected) << c.name;
        EXPECT_EQ(v.kv1_game, c.expected) << c.name;
        // Only the install folders were written in the code page by earlier versions.
        ASSERT_EQ(v.assets.size(), 1u) << c.name;
        EXPECT_EQ(v.assets[0], c.value) << c.name;
        EXPECT_EQ(v.joystick, c.value) << c.name;
    }
}

// One row of the precedence table: what the command line, the file and the
// environment say (empty: nothing), and what comes out.
struct Precedence {
    const char* name;
    OptB cmd, file;
    const char* env;  // KV3_CLOCK_DEFAULT, null when not set
    bool expected;
};

korv3::StartSwitches decide_one(OptB korv3::SwitchOptions::*opt, OptB korv3::CfgValues::*line,
                                const Precedence& p) {
    korv3::SwitchOptions options;
    korv3::CfgValues cfg;
    if (opt) options.*opt = p.cmd;
    cfg.*line = p.file;
    return korv3::decide_start_switches(options, cfg, p.env);
}

TEST(DecideStartSwitches, OnOffSwitches) {
    struct Switch {
        const char* name;
        bool korv3::StartSwitches::*out;
        OptB korv3::SwitchOptions::*opt;  // null: no command-line form
        OptB korv3::CfgValues::*line;
        bool fallback;
    };
    const Switch switches[] = {
        {"wide menus", &korv3::StartSwitches::wide_menus, &korv3::SwitchOptions::wide_menus,
         &korv3::CfgValues::wide_menus, true},
        {"raw mouse", &korv3::StartSwitches::raw_mouse, &korv3::SwitchOptions::raw_mouse,
         &korv3::CfgValues::raw_mouse, true},
        {"precise mouse", &korv3::StartSwitches::precise_mouse, &korv3::SwitchOptions::precise_mouse,
         &korv3::CfgValues::precise_mouse, false},
        {"throttle reverse", &korv3::StartSwitches::throttle_reverse, nullptr,
         &korv3::CfgValues::throttle_reverse, true},
        {"rumble", &korv3::StartSwitches::rumble, nullptr, &korv3::CfgValues::rumble, true},
    };
    for (const Switch& s : switches) {
        const bool d = s.fallback;
        std::vector<Precedence> rows = {
            {"nothing given: the default", {}, {}, nullptr, d},
            {"the clock's variable changes nothing else", {}, {}, "0", d},
            {"the file's 0", {}, false, nullptr, false},
            {"the file's 1", {}, true, nullptr, true},
        };
        if (s.opt) {
            rows.push_back({"the option on over the file's 0", true, false, nullptr, true});
            rows.push_back({"the --no- option over the file's 1", false, true, nullptr, false});
            rows.push_back({"the option alone", !d, {}, nullptr, !d});
        }
        for (const Precedence& p : rows) {
            const korv3::StartSwitches out = decide_one(s.opt, s.line, p);
            EXPECT_EQ(out.*(s.out), p.expected) << s.name << ": " << p.name;
        }
    }
}

TEST(DecideStartSwitches, GameClock) {
    struct Case {
        const char* name;
        OptB cmd, file;
        const char* env;
        const char* log;
    };
    const Case cases[] = {
        {"nothing", {}, {}, nullptr, "kv3: game clock: fixed, 1/30 s steps (default)\n"},
        {"variable 0", {}, {}, "0", "kv3: game clock: a step a frame (KV3_CLOCK_DEFAULT)\n"},
        {"variable 00", {}, {}, "00", "kv3: game clock: fixed, 1/30 s steps (KV3_CLOCK_DEFAULT)\n"},
        {"variable empty", {}, {}, "", "kv3: game clock: fixed, 1/30 s steps (KV3_CLOCK_DEFAULT)\n"},
        {"variable 1", {}, {}, "1", "kv3: game clock: fixed, 1/30 s steps (KV3_CLOCK_DEFAULT)\n"},
        {"file 1 over variable 0", {}, true, "0", "kv3: game clock: fixed, 1/30 s steps (kv3.cfg)\n"},
        {"file 0", {}, false, nullptr, "kv3: game clock: a step a frame (kv3.cfg)\n"},
        {"--no-fixed-clock over file 1", false, true, "1",
         "kv3: game clock: a step a frame (command line)\n"},
        {"--fixed-clock over file 0 and variable 0", true, false, "0",
         "kv3: game clock: fixed, 1/30 s steps (command line)\n"},
    };
    for (const Case& c : cases) {
        korv3::SwitchOptions options;
        options.fixed_clock = c.cmd;
        korv3::CfgValues cfg;
        cfg.fixed_clock = c.file;
        EXPECT_EQ(korv3::clock_log_line(korv3::decide_start_switches(options, cfg, c.env)), c.log) << c.name;
    }
}

TEST(DecideStartSwitches, FromTheFileText) {
    korv3::SwitchOptions options;
    options.wide_menus = false;  // --no-wide-menus
    const korv3::CfgValues cfg =
        parse("widemenus=1\r\nprecisemouse=1\r\nrawmouse=0\r\nthrottle_reverse=0\r\n");
    const korv3::StartSwitches d = korv3::decide_start_switches(options, cfg, nullptr);
    EXPECT_FALSE(d.wide_menus);
    EXPECT_TRUE(d.precise_mouse);
    EXPECT_FALSE(d.raw_mouse);
    EXPECT_FALSE(d.throttle_reverse);
    EXPECT_TRUE(d.fixed_clock);

    korv3::switches() = korv3::Switches{};
    korv3::apply_start_switches(d);
    const korv3::Switches& s = korv3::switches();
    EXPECT_EQ(s.wide_menus, 0);
    EXPECT_EQ(s.precise_mouse, 1);
    EXPECT_EQ(s.raw_mouse, 0);
    EXPECT_EQ(s.throttle_reverse, 0);
    EXPECT_EQ(s.fixed_clock, 1);
    EXPECT_EQ(korv3::upgrade_bits(), 0x1fu);  // untouched
    korv3::switches() = korv3::Switches{};
}

TEST_F(StartCfgTest, ReadsTheFileOfTheSettingsFolder) {
    const std::string text = "install=C:\\K\xf6rv\r\nassets=/extra\r\nwidemenus=0\r\nupgrade_water=0\r\n";
    write_file(cfg(), text);
    kv3test::save_seed("fuzz_kv3cfg", "crlf", text);
    korv3::CfgValues v;
    v.assets.push_back("/from-the-command-line");
    korv3::read_settings_file(folder(), v);
    EXPECT_EQ(v.install, "C:\\K\xc3\xb6rv");
    EXPECT_EQ(v.assets, (std::vector<std::string>{"/from-the-command-line", "/extra"}));
    EXPECT_EQ(v.wide_menus, false);
    EXPECT_EQ(upgrades_of(v), (std::vector<int>{0, -1, -1, -1, -1, -1}));
    EXPECT_EQ(text, read_file(cfg()));  // reading never writes
}

TEST_F(StartCfgTest, NoUsableFileLeavesTheValuesAsTheyWere) {
    const auto check = [&](const char* name, const std::string& dir) {
        korv3::CfgValues v;
        v.install = "/kept";
        v.wide_menus = true;
        korv3::read_settings_file(dir, v);
        EXPECT_EQ(v.install, "/kept") << name;
        EXPECT_EQ(v.wide_menus, true) << name;
        EXPECT_TRUE(v.assets.empty()) << name;
        EXPECT_EQ(upgrades_of(v), kNoUpgrades) << name;
        EXPECT_EQ(korv3::read_games_kv3_line(dir), "") << name;
    };
    check("no settings folder", "");
    check("no file", folder());
    check("a folder missing", (tmp / "gone").string());

    fs::create_directory(cfg());  // cannot be read as a file
    write_file(cfg() / "install=x", "");
    check("kv3.cfg is a folder", folder());
    fs::remove_all(cfg());

    // A file far larger than any kv3.cfg is not read, not even in part.
    std::string big = "install=/big\nwidemenus=0\ngames_kv3=/g\n";
    big.resize((std::size_t{4} << 20) + 1, '#');
    write_file(cfg(), big);
    check("oversized file", folder());

    if (::geteuid() != 0) {
        write_file(cfg(), "install=/secret\ngames_kv3=/g\n");
        fs::permissions(cfg(), fs::perms::none);
        check("unreadable file", folder());
        fs::permissions(cfg(), fs::perms::owner_all);
    }
}

// What the start cannot use is said once, with the file's name; a missing
// file is fine and silent.
TEST_F(StartCfgTest, RefusedFilesAreSaidOnce) {
    const std::string path = cfg().string();
    struct Case {
        const char* name;
        std::function<void()> make;
        std::string log;
    };
    std::string big = "install=/big\n";
    big.resize((std::size_t{4} << 20) + 1, '#');
    const Case cases[] = {
        {"missing", [] {}, ""},
        {"fifo", [&] { kv3test::make_fifo(cfg()); },
         "kv3: cannot read " + path + "; its settings are not used\n"},
        {"oversized", [&] { write_file(cfg(), big); },
         "kv3: " + path +
             " is larger than 4194304 bytes, the most kv3.cfg may hold; its settings are not used\n"},
        {"at the limit", [&] { write_file(cfg(), big.substr(0, big.size() - 1)); }, ""},
    };
    for (const Case& c : cases) {
        fs::remove(cfg());
        c.make();
        korv3::CfgValues v;
        testing::internal::CaptureStdout();
        korv3::read_settings_file(folder(), v);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.log) << c.name;
        EXPECT_EQ(korv3::read_games_kv3_line(folder()), "") << c.name;
    }
}

// A value cut short by a NUL byte would name another folder than the line
// spells: the whole line is refused, and the lines around it are read.
TEST_F(StartCfgTest, LineWithANulByteIsRefused) {
    const std::string text = std::string("install=/good\ninstall=/games\0/more\r\nwidemenus=\0", 47) +
                             "\nassets=/a\ngames_kv3=/g\n" + std::string("games_kv3=/h\0\n", 14);
    write_file(cfg(), text);
    kv3test::save_seed("fuzz_kv3cfg", "nul-lines", text);
    korv3::CfgValues v;
    testing::internal::CaptureStdout();
    korv3::read_settings_file(folder(), v);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "kv3: " + cfg().string() + ": line 2 holds a NUL byte: passed over\n" +
                  "kv3: " + cfg().string() + ": line 3 holds a NUL byte: passed over\n" +
                  "kv3: " + cfg().string() + ": line 6 holds a NUL byte: passed over\n");
    EXPECT_EQ(v.install, "/good");
    EXPECT_EQ(v.wide_menus, std::nullopt);
    EXPECT_EQ(v.assets, std::vector<std::string>{"/a"});
    EXPECT_EQ(korv3::read_games_kv3_line(folder()), "/g");
    EXPECT_EQ(parse(text).install, "/good");
}

// The code-page rule is one conversion for every folder line; with
// KV3_OLD_WINDOWS the program runs in the old code page and takes the bytes
// as they are.
TEST_F(StartCfgTest, CodePageRuleForEveryFolderLine) {
    write_file(cfg(), "install=/G\xe4mes\ngames_kv3=/G\xe4mes\nkv1_game=/\xc3\xa4\n");
    for (const bool old_windows : {false, true}) {
        if (old_windows) ::setenv("KV3_OLD_WINDOWS", "1", 1);
        korv3::CfgValues v;
        korv3::read_settings_file(folder(), v);
        const std::string want = old_windows ? "/G\xe4mes" : "/G\xc3\xa4mes";
        EXPECT_EQ(v.install, want) << old_windows;
        EXPECT_EQ(korv3::read_games_kv3_line(folder()), want) << old_windows;
        EXPECT_EQ(v.kv1_game, "/\xc3\xa4") << old_windows;  // already UTF-8
        EXPECT_EQ(korv3::utf8_from_system_code_page("\xe4"), old_windows ? "\xe4" : "\xc3\xa4");
    }
    ::unsetenv("KV3_OLD_WINDOWS");
}

TEST_F(StartCfgTest, DamagedFileReadsWhatItCan) {
    std::string damaged = std::string("\xff\xfe\0\0garbage\n", 12) + "widemenus=0\nrawmouse=\x01\n" +
                          std::string(5000, '=') + "\ninstall=/ok\nprecisemouse=1";
    write_file(cfg(), damaged);
    kv3test::save_seed("fuzz_kv3cfg", "damaged", damaged);
    korv3::CfgValues v;
    korv3::read_settings_file(folder(), v);
    EXPECT_EQ(v.wide_menus, false);
    EXPECT_EQ(v.raw_mouse, std::nullopt);
    EXPECT_EQ(v.install, "/ok");
    EXPECT_EQ(v.precise_mouse, true);
}

TEST_F(StartCfgTest, GamesLine) {
    write_file(cfg(), "games_kv3=/first\r\nGames_kv3=/no\r\ngames_kv3=/G\xe4mes\r\ninstall=/i\r\n");
    EXPECT_EQ(korv3::read_games_kv3_line(folder()), "/G\xc3\xa4mes");
    write_file(cfg(), "games_kv3=\n");
    EXPECT_EQ(korv3::read_games_kv3_line(folder()), "");
    write_file(cfg(), "install=/i\n");
    EXPECT_EQ(korv3::read_games_kv3_line(folder()), "");
}

TEST_F(StartCfgTest, UpgradeLinesThroughTheStart) {
    // A lone legacy line becomes five lines through the option saver, which
    // writes into the settings folder even before the mounts know it.
    write_file(cfg(), "install=/g\r\nbugfixes=0\r\n");
    korv3::CfgValues v;
    korv3::read_settings_file(folder(), v);
    korv3::install_option_saver(folder(), false);
    EXPECT_TRUE(korv3::apply_upgrades_at_start(v, false, nullptr).empty());
    EXPECT_EQ(korv3::upgrade_bits(), 0u);
    EXPECT_EQ(korv3::switches().fixes, 1);
    EXPECT_EQ(text(),
              "upgrade_small_fixes=0\r\nupgrade_artemis=0\r\nupgrade_improved_ai=0\r\nupgrade_mfb_regroup=0\r\n"
              "upgrade_water=0\r\ninstall=/g\r\n");
}

TEST_F(StartCfgTest, OriginalAndExePaths) {
    struct Case {
        const char* name;
        bool original;
        const char* exe_paths;
        std::uint32_t bits;
        std::uint8_t fixes;
        std::vector<std::string> log;
    };
    const std::string orig_line =
        "kv3: --original: the five upgrades off, the game as it shipped (the always-on fixes stay)\n";
    const std::string exe_line = "kv3: KV3_EXE_PATHS=1: every fix off, the exe's own paths (tests)\n";
    const Case cases[] = {
        {"plain", false, nullptr, 0x0fu, 1, {}},
        {"--original", true, nullptr, 0u, 1, {orig_line}},
        {"KV3_EXE_PATHS=1", false, "1", 0u, 0, {exe_line}},
        {"both", true, "1", 0u, 0, {orig_line, exe_line}},
        {"KV3_EXE_PATHS=01 is not 1", false, "01", 0x0fu, 1, {}},
        {"KV3_EXE_PATHS empty", false, "", 0x0fu, 1, {}},
    };
    const std::string before = "upgrade_small_fixes=0\nupgrade_water=1\n";
    for (const Case& c : cases) {
        korv3::switches() = korv3::Switches{};
        write_file(cfg(), before);
        korv3::CfgValues v;
        korv3::read_settings_file(folder(), v);
        korv3::install_option_saver(folder(), c.original);
        EXPECT_EQ(korv3::apply_upgrades_at_start(v, c.original, c.exe_paths), c.log) << c.name;
        EXPECT_EQ(korv3::upgrade_bits(), c.bits) << c.name;
        EXPECT_EQ(korv3::switches().fixes, c.fixes) << c.name;
        EXPECT_EQ(text(), before) << c.name;  // the file still says what the player chose
    }
}

TEST_F(StartCfgTest, SavingASwitch) {
    write_file(cfg(), "install=/g\r\nwidemenus=1\r\nupgrade_water=1\r\n");
    korv3::install_option_saver(folder(), true);  // --original
    const korv3::ConfigWriter& w = korv3::config_writer();
    ASSERT_TRUE(w.set_key);
    EXPECT_TRUE(w.set_key("widemenus", "0"));
    EXPECT_FALSE(w.set_key("upgrade_water", "0"));  // the as-shipped run keeps the saved choice
    EXPECT_TRUE(w.set_key("precisemouse", "1"));
    EXPECT_EQ(text(), "precisemouse=1\r\nwidemenus=0\r\ninstall=/g\r\nupgrade_water=1\r\n");
    EXPECT_FALSE(fs::exists(tmp / "kv3.cfg.tmp"));

    korv3::install_option_saver(folder(), false);
    EXPECT_TRUE(korv3::config_writer().set_key("upgrade_water", "0"));
    EXPECT_TRUE(korv3::config_writer().set_key("widemenus", "1"));
    EXPECT_EQ(text(), "widemenus=1\r\nupgrade_water=0\r\nprecisemouse=1\r\ninstall=/g\r\n");

    // Only one digit is a switch's value.
    for (const char* bad : {"", "10", "x", "1\r\ninstall=/elsewhere"}) {
        EXPECT_FALSE(korv3::config_writer().set_key("widemenus", bad)) << bad;
    }
    korv3::config_writer().remove_key("precisemouse");
    EXPECT_EQ(text(), "widemenus=1\r\nupgrade_water=0\r\ninstall=/g\r\n");

    // What was saved is what the next start reads.
    korv3::CfgValues v;
    korv3::read_settings_file(folder(), v);
    EXPECT_EQ(v.wide_menus, true);
    EXPECT_EQ(upgrades_of(v), (std::vector<int>{0, -1, -1, -1, -1, -1}));
}

TEST_F(StartCfgTest, NoSettingsFolderSavesNothing) {
    korv3::set_write_folder(folder());  // even with the mounts' folder set
    korv3::install_option_saver("", false);
    EXPECT_FALSE(korv3::config_writer().set_key("widemenus", "0"));
    korv3::config_writer().remove_key("widemenus");
    EXPECT_TRUE(fs::is_empty(tmp.path()));
}

TEST_F(StartCfgTest, SavingFailsWithoutHarm) {
    write_file(cfg(), "install=/g\nwidemenus=1\n");
    write_file(tmp / "kv3.cfg.tmp" / "in-the-way", "");  // the temporary name is taken by a folder
    korv3::install_option_saver(folder(), false);
    EXPECT_FALSE(korv3::config_writer().set_key("widemenus", "0"));
    EXPECT_EQ(text(), "install=/g\nwidemenus=1\n");
}

}  // namespace
