// The facade's options operations and its window, alert and library services that the application's
// start-up and finish use: what reaches the platform window and alert, what
// is answered without them, and what print writes.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "draxel/qarchive/archive.h"
#include "draxel/qin/controls_file.h"
#include "draxel/qloc/text_table.h"
#include "draxel/qreader/entries.h"
#include "korv3/calls/call_tables.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/engine/facade/tests/startup_ops_options_fixture.h"
#include "korv3/settings/named_settings.h"
#include "platform/alert.h"
#include "platform/settings.h"
#include "platform/window.h"
#include "testing/qbd_writer.h"
#include "testing/testing.h"

namespace {

using korv3::GameEngine;

// Keeps the arguments of the last create and every title set, and counts creates and shows, so a
// test can tell a forwarded call from a swallowed one.
class FakeWindow : public platform::Window {
public:
    std::uint32_t create(const std::string& t, std::int32_t w, std::int32_t h) override {
        ++creates;
        title = t;
        width = w;
        height = h;
        return answer;
    }
    void set_title(const std::string& t) override { titles.push_back(t); }
    void show() override { ++shows; }
    void size(std::int32_t& w, std::int32_t& h) override { w = h = 0; }
    void set_frame(std::int32_t, std::int32_t, std::int32_t, std::int32_t) override {}
    bool desktop_size(std::int32_t&, std::int32_t&) override { return false; }

    // Differs from the 0x20000 that the engine records without a window, so the two sources of the
    // number cannot be confused.
    std::uint32_t answer = 0x1234;
    int creates = 0;
    int shows = 0;
    // Starts non-empty because open_window passes an empty title; an empty default would hide a
    // create that never set it.
    std::string title = "unset";
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::string> titles;
};

// Counts ask and notice apart, so a test can show that show_alert goes through ask, the call that
// returns an answer.
class FakeAlert : public platform::Alert {
public:
    void notice(const std::string&) override { ++notices; }
    std::int32_t ask(const std::string& t, const std::string& c, std::int32_t s) override {
        text = t;
        caption = c;
        style = s;
        ++asks;
        return answer;
    }
    // Unlike the 1 that show_alert answers without an alert object, so a 6 can only have come from
    // here.
    std::int32_t answer = 6;
    int asks = 0;
    int notices = 0;
    std::string text;
    std::string caption;
    std::int32_t style = 0;
};

// Base of the fixtures below. Each test builds its own GameEngine as a local, so the engine is
// gone before TearDown unwires the tables, and the fakes, being fixture members, outlive it.
class StartupServicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp makes gtest skip the test body, so no second engine is built
        // over one that is still current.
        ASSERT_EQ(korv3::current_engine, nullptr);
        korv3::unwire_call_tables();
    }
    void TearDown() override { korv3::unwire_call_tables(); }

    // The run size is filled in either way; with_objects decides only whether the engine gets a
    // window and an alert. The record borrows pointers to the fixture's fakes and owns nothing.
    korv3::Platform record(bool with_objects) {
        korv3::Platform r;
        r.window_width = 800;
        r.window_height = 600;
        if (with_objects) {
            r.window = &window;
            r.alert = &alert;
        }
        return r;
    }

    FakeWindow window;
    FakeAlert alert;
};

// The window is created untitled, as the title comes later through set_window_title. The number
// that create answers is returned and then kept for both getters.
TEST_F(StartupServicesTest, OpenWindowCreatesWithTheRunSizeAndRecordsTheNumber) {
    GameEngine engine(record(true), "kv3.exe");
    EXPECT_EQ(engine.open_window(), 0x1234u);
    EXPECT_EQ(window.creates, 1);
    EXPECT_EQ(window.title, "");
    EXPECT_EQ(window.width, 800);
    EXPECT_EQ(window.height, 600);
    EXPECT_EQ(engine.window_number(), 0x1234u);
    EXPECT_EQ(engine.window_number_again(), 0x1234u);
    EXPECT_TRUE(engine.unported_log().counts().empty());
}

// With no window to give a number, open_window still returns and records a fixed non-zero one, so
// later readers get the same value.
TEST_F(StartupServicesTest, OpenWindowWithoutAWindowRecords0x20000) {
    GameEngine engine(record(false), "");
    EXPECT_EQ(engine.open_window(), 0x20000u);
    EXPECT_EQ(engine.window_number(), 0x20000u);
}

TEST_F(StartupServicesTest, TitleAndShowReachTheWindowAndNullTitleIsEmpty) {
    GameEngine engine(record(true), "");
    engine.set_window_title("Korvash 1.2");
    // A null title is forwarded as an empty string, not skipped: that is why two titles are
    // expected below.
    engine.set_window_title(nullptr);
    // The platform's show takes no arguments, so these three values end in the facade and only the
    // count of shows can be checked.
    engine.show_window(1, 2, 3);
    ASSERT_EQ(window.titles.size(), 2u);
    EXPECT_EQ(window.titles[0], "Korvash 1.2");
    EXPECT_EQ(window.titles[1], "");
    EXPECT_EQ(window.shows, 1);
    EXPECT_TRUE(engine.unported_log().counts().empty());
}

// A missing window is a supported set-up: the calls return quietly and do not count as unported
// operations.
TEST_F(StartupServicesTest, WindowOperationsWithoutAWindowDoNothing) {
    GameEngine engine(record(false), "");
    engine.set_window_title("x");
    engine.show_window(0, 0, 0);
    EXPECT_TRUE(engine.unported_log().counts().empty());
}

TEST_F(StartupServicesTest, AlertGetsTextTitleAndFlagsAndItsAnswerIsReturned) {
    GameEngine engine(record(true), "");
    // The first argument has no counterpart in ask, which receives only text, caption and style;
    // 99 therefore shows up nowhere in the fake.
    EXPECT_EQ(engine.show_alert(99, "No detail", "Korvash", 16), 6);
    EXPECT_EQ(alert.text, "No detail");
    EXPECT_EQ(alert.caption, "Korvash");
    EXPECT_EQ(alert.style, 16);
    // A second answer shows that the result is passed through from the alert and is not a constant
    // 6.
    alert.answer = 2;
    // Null text and caption must become empty strings before the call, since ask takes std::string
    // references.
    EXPECT_EQ(engine.show_alert(0, nullptr, nullptr, 48), 2);
    EXPECT_EQ(alert.text, "");
    EXPECT_EQ(alert.caption, "");
    EXPECT_EQ(alert.style, 48);
    EXPECT_EQ(alert.asks, 2);
    EXPECT_EQ(alert.notices, 0);
}

// Without an alert nobody can be asked, so the caller gets 1 at once, whatever the style.
TEST_F(StartupServicesTest, AlertWithoutAnAlertAnswers1) {
    GameEngine engine(record(false), "");
    EXPECT_EQ(engine.show_alert(0, "t", "c", 16), 1);
    EXPECT_TRUE(engine.unported_log().counts().empty());
}

TEST_F(StartupServicesTest, TextOfIdUsesTheInstalledLookupAndIsEmptyOtherwise) {
    GameEngine engine(record(false), "");
    // The installed table is shared by the whole process, so it is cleared first to keep the
    // result independent of earlier tests.
    qloc::install_table(nullptr);
    EXPECT_STREQ(engine.text_of_id(7), "");
    qloc::TextTable table;
    table.texts[7] = "Korvash";
    table.texts[491] = "Error";
    qloc::install_table(&table);
    EXPECT_STREQ(engine.text_of_id(7), "Korvash");
    EXPECT_STREQ(engine.text_of_id(491), "Error");
    // Ids that are not in the table, negative ones included, give an empty string and not a null
    // pointer, so callers can use the result directly.
    EXPECT_STREQ(engine.text_of_id(8), "");
    EXPECT_STREQ(engine.text_of_id(-1), "");
    // The table is a local, so it must be uninstalled before it goes out of scope. The engine
    // looks texts up per call: id 7 is empty again straight away.
    qloc::install_table(nullptr);
    EXPECT_STREQ(engine.text_of_id(7), "");
    EXPECT_TRUE(engine.unported_log().counts().empty());
}

// The answer is the mask ANDed with 0x00070707, the low three bits of each of the lower three
// bytes. 0xFF gives 0x07, while 0x08 and 0x00F80000 fall wholly outside the set and give 0.
TEST_F(StartupServicesTest, CapabilitiesAreTheMaskAndTheFixedSet) {
    GameEngine engine(record(false), "");
    struct Case {
        std::uint32_t mask;
        std::int32_t answer;
    };
    const Case cases[] = {
        {0xFF, 0x07},     {0xFF00, 0x0700}, {0xFFFFFFFFu, 0x00070707}, {0x08, 0},
        {0x00F80000u, 0}, {0x01, 0x01},     {0x00040000, 0x00040000},  {0, 0},
    };
    for (const Case& c : cases) {
        // The cast carries the bit pattern into the signed parameter: 0xFFFFFFFF arrives as -1 and
        // still selects the full set.
        EXPECT_EQ(engine.capabilities(static_cast<std::int32_t>(c.mask)), c.answer) << std::hex << c.mask;
    }
}

TEST_F(StartupServicesTest, VersionTextsAndWindowValue) {
    GameEngine engine(record(false), "");
    EXPECT_STREQ(engine.version_text(), "1.0");
    EXPECT_STREQ(engine.patch_version_text(), "1.2");
    // The value reads -1 until set_window_value stores another; the two operations share one
    // field.
    EXPECT_EQ(engine.slot170_value(), -1);
    engine.set_window_value(3);
    EXPECT_EQ(engine.slot170_value(), 3);
    EXPECT_TRUE(engine.unported_log().counts().empty());
}

// A value switches the formatting on. In "%d %s %s %n%%" with "x" the first "%s" becomes x, "%%"
// shrinks to "%", and "%d", the second "%s" and "%n" are copied as text, giving "%d x %s %n%". A
// lone "%" at the end is copied too.
TEST_F(StartupServicesTest, PrintFillsTheValueOrWritesTheFormatUnchanged) {
    GameEngine engine(record(false), "");
    struct Case {
        const char* format;
        const char* value;
        const char* out;
    };
    const Case cases[] = {
        {"qEffInit:  %s\n", "PASSED", "qEffInit:  PASSED\n"},
        {"Error opening video... ABORTING RUN\n", nullptr, "Error opening video... ABORTING RUN\n"},
        // A null value: percent signs stay as they are.
        {"100%% %d %s %\n", nullptr, "100%% %d %s %\n"},
        // With a value only the first "%s" takes it; other conversions read nothing.
        {"%d %s %s %n%%", "x", "%d x %s %n%"},
        {"%", "x", "%"},
        {"", "x", ""},
    };
    for (const Case& c : cases) {
        // Capture is started and ended once per case, so each comparison sees the output of its
        // own print only.
        testing::internal::CaptureStdout();
        engine.print(c.format, c.value);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.out) << c.format;
    }
    testing::internal::CaptureStdout();
    // A null format prints nothing, even when a value is given.
    engine.print(nullptr, "x");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// A settings file that keeps the keys it was asked to open and stores nothing.
class FakeSettings : public platform::Settings {
public:
    // Any key opens, so a load can succeed even though the three reading calls below find no
    // value.
    bool open_key(std::string_view key, bool, bool) override {
        keys.emplace_back(key);
        return true;
    }
    bool value_size(bool, std::string_view, std::uint32_t*) override { return false; }
    bool get_binary(bool, std::string_view, void*, std::uint32_t*) override { return false; }
    bool set_value(bool, std::string_view name, std::uint32_t, const void* data,
                   std::uint32_t size) override {
        const auto* bytes = static_cast<const char*>(data);
        // Copied by length and not as a C string, because setting values are raw bytes and may
        // start with zeros.
        values[std::string(name)] = std::string(bytes, bytes + size);
        return true;
    }
    bool flush(bool) override {
        ++flushes;
        // Setting flush_answer to false lets a test play a store that takes the values but cannot
        // write them out.
        return flush_answer;
    }
    std::vector<std::string> keys;
    std::map<std::string, std::string> values;
    int flushes = 0;
    bool flush_answer = true;
};

// The options operations run over the recording options hooks.
class StartupOptionsTest : public StartupServicesTest {
protected:
    void SetUp() override {
        StartupServicesTest::SetUp();
        // Clears the record and the options block once per test. Building a GameEngine installs
        // its own hooks over these, so each test reinstalls the recording ones after its
        // constructor and before the first options call.
        optfix::install_recording_hooks();
    }
    void TearDown() override {
        optfix::remove_recording_hooks();
        // The store a test used was a local of its body and is gone by now, so the settings module
        // must not keep pointing at it.
        korv3::set_settings_store(nullptr);
        StartupServicesTest::TearDown();
    }
    // Bound once when the fixture is built; it stays valid because the reset in SetUp assigns to
    // the same object.
    optfix::Recorded& hooks = optfix::recorded();
};

// Memory is handed on in kilobytes and capped at 0x3FFFFF. 4095 MiB is 4193280 and passes; 4096
// MiB would be 4194304, one above the cap, so it and 65536 MiB both give 4194303.
TEST_F(StartupOptionsTest, SettingsStartGivesKeyMachineMaskAndStore) {
    struct Case {
        std::uint32_t memory_mib;
        std::int32_t ram_kb;
    };
    const Case cases[] = {
        {512, 512 * 1024}, {4095, 4095 * 1024}, {4096, 0x3FFFFF}, {65536, 0x3FFFFF}, {0, 0}};
    for (const Case& c : cases) {
        FakeSettings store;
        korv3::Platform r = record(false);
        r.memory_mib = c.memory_mib;
        r.settings = &store;
        GameEngine engine(r, "");
        optfix::reinstall_recording_hooks();
        engine.settings_start("kv3", "Korvash", "1.0");
        EXPECT_EQ(korv3::settings_key_path(), "SOFTWARE\\kv3\\Korvash\\1.0");
        // Asking with all bits set shows the whole mask that settings_start handed over, the same
        // set that capabilities answers for a full mask.
        EXPECT_EQ(korv3::settings_flags(0xFFFFFFFFu), 0x00070707u);

        // The 48-byte description: vendor text, class, speed, flags, memory, video and texture memory.
        const std::uint8_t* m = korv3::settings_defaults();
        const auto word = [m](std::size_t offset) {
            // memcpy reads the word from a byte pointer without relying on its alignment or
            // breaking the aliasing rules.
            std::int32_t v = 0;
            std::memcpy(&v, m + offset, sizeof v);
            return v;
        };
        // The vendor text fills exactly 12 bytes with no terminator of its own; the zero bytes 12
        // to 15 close the 16-byte field before the first word.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(m), 12), "GenuineIntel");
        for (std::size_t i = 12; i < 16; ++i) EXPECT_EQ(m[i], 0);
        EXPECT_EQ(word(16), 6);
        EXPECT_EQ(word(20), 0x7D0);
        EXPECT_EQ(word(24), 65);
        EXPECT_EQ(word(28), c.ram_kb) << c.memory_mib;
        EXPECT_EQ(word(32), 0);
        // 0x40000 times 1024 is 0x10000000, the byte count that texture_memory_size answers.
        EXPECT_EQ(word(36), 0x40000);

        // The load succeeds although the fake holds no values. The keys it was asked to open show
        // that this store was the one reached.
        EXPECT_TRUE(korv3::settings_load());
        EXPECT_FALSE(store.keys.empty());
        EXPECT_TRUE(engine.unported_log().counts().empty());
        engine.settings_stop();
        // The store lives for one pass of the loop, so it is detached before the next case builds
        // another.
        korv3::set_settings_store(nullptr);
    }
}

// Emptying the command list does not depend on the write: controls_clear is expected once when the
// store takes the values, when it refuses and when there is none. Only the refusal prints a line.
TEST_F(StartupOptionsTest, SaveSettingsWritesTheStoreAndEmptiesTheCommandList) {
    struct Case {
        const char* name;
        bool with_store;
        bool flush_answer;
        const char* line;
    };
    const Case cases[] = {
        {"written", true, true, ""},
        {"the store refuses", true, false, "kv3: the settings could not be written\n"},
        // A run without a settings file has nothing to write and says nothing.
        {"no store", false, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp resets the record once per test, not per case, so the count is cleared here.
        hooks.controls_clears = 0;
        FakeSettings store;
        store.flush_answer = c.flush_answer;
        korv3::Platform r = record(false);
        if (c.with_store) r.settings = &store;
        GameEngine engine(r, "");
        optfix::reinstall_recording_hooks();
        engine.settings_start("kv3", "Korvash", "1.0");
        // These are the bits of the float 0.5. The setting is registered by address, so the
        // variable has to outlive settings_stop.
        std::int32_t volume_bits = 0x3F000000;
        korv3::register_setting("SoundVolume", 1, 4, 1, &volume_bits);
        testing::internal::CaptureStdout();
        engine.save_settings();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line);
        EXPECT_EQ(hooks.controls_clears, 1);
        if (c.with_store) {
            // The length is given because the literal starts with a zero byte and would otherwise
            // make an empty string. The order of the bytes is that of a little-endian machine. A
            // value that was not written reads as empty and fails the comparison.
            EXPECT_EQ(store.values["SoundVolume"], std::string("\x00\x00\x00\x3F", 4));
            // Only a lower bound, as the number of flushes per save is not part of the promise.
            EXPECT_GE(store.flushes, 1);
        }
        EXPECT_TRUE(engine.unported_log().counts().empty());
        engine.settings_stop();
        korv3::set_settings_store(nullptr);
    }
}

// The settings file gets the mouse acceleration as last taken; the game keeps the live value.
TEST_F(StartupOptionsTest, SaveSettingsWritesTheSavedCopiesAndKeepsTheLiveValues) {
    FakeSettings store;
    korv3::Platform r = record(false);
    r.settings = &store;
    GameEngine engine(r, "");
    optfix::reinstall_recording_hooks();
    engine.settings_start("kv3", "Korvash", "1.0");
    float accel = 1.3f;
    korv3::register_setting("MouseAccelX", 1, 4, 1, &accel);
    // Takes 1.3 as the copy to save. The live value then moves to 2.0, so the two can be told
    // apart in the file and in memory.
    qin::mouse_accel_snapshot();
    accel = 2.0f;
    engine.save_settings();
    float saved = 0.0f;
    // Stops the test if the value is missing or short, since the memcpy below would read past its
    // end.
    ASSERT_EQ(store.values["MouseAccelX"].size(), 4u);
    std::memcpy(&saved, store.values["MouseAccelX"].data(), 4);
    // Exact float comparison is right here: the same four bytes travel through the store with no
    // arithmetic.
    EXPECT_EQ(saved, 1.3f);
    // Saving writes the copy to the store but must leave the game's own variable at 2.0.
    EXPECT_EQ(accel, 2.0f);
    engine.settings_stop();
    // Without the registry's settings the copies go nowhere.
    EXPECT_FALSE(qin::bindings_save_snapshot());
    korv3::set_settings_store(nullptr);
}

TEST_F(StartupOptionsTest, WithoutASettingsFileTheRegistryHasNoStore) {
    GameEngine engine(record(false), "");
    optfix::reinstall_recording_hooks();
    engine.settings_start(nullptr, "b", "c");
    // A null first part becomes an empty piece of the path and its separator stays, so two
    // backslashes follow SOFTWARE.
    EXPECT_EQ(korv3::settings_key_path(), "SOFTWARE\\\\b\\c");
    // With no store there is nothing to load from, and the load says so by answering false.
    EXPECT_FALSE(korv3::settings_load());
}

TEST_F(StartupOptionsTest, DetailDefaultsFollowTheCapabilityMaskAndSettingsStopDropsThem) {
    GameEngine engine(record(false), "");
    optfix::reinstall_recording_hooks();
    engine.settings_start("kv3", "Korvash", "1.0");
    // With no file named, the defaults are enough for success. A named file that cannot be read
    // fails instead, as the next test shows.
    ASSERT_TRUE(engine.read_detail_settings(nullptr, nullptr));
    // The mask has hardware bits, so the card is taken as present.
    EXPECT_EQ(engine.hw_card_flag(), 1);
    // The default device is 999, which the device rule below also counts as a card, so flag and
    // device agree.
    EXPECT_EQ(engine.hw_card_dev(), 999);
    EXPECT_NE(korv3::find_setting("HWCardFlag"), nullptr);
    engine.settings_stop();
    // settings_stop removes the registered settings, so a lookup by name finds nothing until they
    // are registered again.
    EXPECT_EQ(korv3::find_setting("HWCardFlag"), nullptr);
}

TEST_F(StartupOptionsTest, DetailSettingsFromAMissingFileFail) {
    GameEngine engine(record(false), "");
    optfix::reinstall_recording_hooks();
    engine.settings_start("kv3", "Korvash", "1.0");
    // The recording hooks answer null for every reader file, which stands for a missing one. The
    // name must reach them unchanged.
    EXPECT_FALSE(engine.read_detail_settings("detail.qrd", nullptr));
    ASSERT_EQ(hooks.files.size(), 1u);
    EXPECT_EQ(hooks.files[0], "detail.qrd");
}

// Setting the device also derives the flag: 0 and above mean a card, any negative number means
// none, so -7 acts like -1.
TEST_F(StartupOptionsTest, HardwareCardFlagAndDevice) {
    GameEngine engine(record(false), "");
    optfix::reinstall_recording_hooks();
    struct Case {
        std::int32_t dev;
        std::int32_t flag;
    };
    for (const Case c : {Case{-1, 0}, Case{0, 1}, Case{3, 1}, Case{-7, 0}, Case{999, 1}}) {
        // Seeds a flag that is neither 0 nor 1, so a device call that left the flag alone would be
        // noticed.
        engine.set_hw_card_flag(5);
        engine.set_hw_card_dev(c.dev);
        EXPECT_EQ(engine.hw_card_dev(), c.dev);
        EXPECT_EQ(engine.hw_card_flag(), c.flag) << c.dev;
        EXPECT_EQ(optfix::hardware_switch(), c.flag) << c.dev;
    }
    // The flag can also be set directly, and the options block's hardware switch follows it in
    // both directions.
    engine.set_hw_card_flag(0);
    EXPECT_EQ(engine.hw_card_flag(), 0);
    EXPECT_EQ(optfix::hardware_switch(), 0);
    engine.set_hw_card_flag(1);
    EXPECT_EQ(engine.hw_card_flag(), 1);
    EXPECT_EQ(optfix::hardware_switch(), 1);
}

TEST_F(StartupOptionsTest, VideoModeSetsTheWindowRecord) {
    GameEngine engine(record(false), "");
    optfix::reinstall_recording_hooks();
    // Choosing a mode also fills the window record: mode 3 gives 640 by 480 with its left edge at
    // 0.
    engine.set_vmode(3);
    EXPECT_EQ(engine.vmode(), 3);
    EXPECT_EQ(engine.window_record_height(), 480);
    EXPECT_EQ(optfix::window_width(), 640);
    EXPECT_EQ(optfix::window_x0(), 0);
    int mode_sizes = 0;
    for (std::int32_t mode = 4; mode <= 10; ++mode) {
        std::int32_t w = 0;
        std::int32_t h = 0;
        // Modes without a known size are skipped; the heights of the others are checked against
        // the same lookup.
        if (!optfix::video_mode_size(mode, w, h)) continue;
        ++mode_sizes;
        engine.set_vmode(mode);
        EXPECT_EQ(engine.vmode(), mode);
        EXPECT_EQ(engine.window_record_height(), h) << mode;
    }
    // Guards against an empty pass: if every mode were skipped, the loop would have checked
    // nothing.
    EXPECT_GT(mode_sizes, 0);
}

TEST_F(StartupOptionsTest, GfxFlagsOfTheCurrentRenderer) {
    GameEngine engine(record(false), "");
    optfix::reinstall_recording_hooks();
    // Two different words, so the answer shows which one was read: the card flag 0 picks the
    // software word and 1 the hardware word.
    optfix::set_gfx_flags_pair(0x11, 0x10019);
    engine.set_hw_card_flag(0);
    EXPECT_EQ(engine.gfx_flags(), 0x11);
    engine.set_hw_card_flag(1);
    EXPECT_EQ(engine.gfx_flags(), 0x10019);
}

// Fast menu is bit 0x200. From 0x41 switching on gives 0x241, switching on again changes nothing,
// and switching off clears that bit alone and returns to 0x41.
TEST_F(StartupOptionsTest, FastMenuAnswersTheNewWordAndKeepsTheOtherBits) {
    GameEngine engine(record(false), "");
    optfix::reinstall_recording_hooks();
    optfix::set_game_options(0x41);
    EXPECT_EQ(engine.set_fast_menu(true), 0x241);
    EXPECT_EQ(optfix::fast_menu(), 1);
    EXPECT_EQ(engine.set_fast_menu(true), 0x241);
    EXPECT_EQ(engine.set_fast_menu(false), 0x41);
    EXPECT_EQ(optfix::fast_menu(), 0);
}

TEST_F(StartupOptionsTest, UseJoystickSetsTheBitAndHandsTheMechItsControlFlags) {
    GameEngine engine(record(false), "");
    optfix::reinstall_recording_hooks();
    // Any non-zero handle stands for a mech; the recording hook checks that this same handle comes
    // back with the flags.
    hooks.mech = 0x55;
    engine.set_use_joystick(true);
    EXPECT_NE(optfix::game_options() & 0x40u, 0u);
    engine.set_use_joystick(false);
    EXPECT_EQ(optfix::game_options() & 0x40u, 0u);
    // Switching the joystick on hands over 6 and switching it off 3, in call order.
    EXPECT_EQ(hooks.mech_flags, (std::vector<std::int32_t>{6, 3}));
    // Without a player's mech nothing is handed on.
    hooks.mech = 0;
    engine.set_use_joystick(false);
    EXPECT_EQ(hooks.mech_flags.size(), 2u);
}

// Each level is passed on at once and in order; 0 is a level like any other and is not dropped.
TEST_F(StartupOptionsTest, EffectsDetailGoesToTheOptionsHooks) {
    GameEngine engine(record(false), "");
    optfix::reinstall_recording_hooks();
    engine.set_effects_detail(2);
    engine.set_effects_detail(0);
    EXPECT_EQ(hooks.details, (std::vector<std::int32_t>{2, 0}));
}

TEST_F(StartupOptionsTest, ApplyGameOptionsHandsTheOptionsToTheGame) {
    GameEngine engine(record(false), "");
    optfix::reinstall_recording_hooks();
    optfix::set_software_effects_level(1);
    hooks.mech = 9;
    engine.apply_game_options();
    EXPECT_EQ(hooks.shadow_parts, 1);
    ASSERT_FALSE(hooks.details.empty());
    // Only the last level counts, as applying the options may hand the level over more than once.
    // It is the software level set above.
    EXPECT_EQ(hooks.details.back(), 1);
    // 3 is the word that switching the joystick off hands over in the joystick test.
    EXPECT_EQ(hooks.mech_flags, (std::vector<std::int32_t>{3}));
}

// ---- The reader's archives.

std::FILE* open_as_given(const char* path, const char* mode) {
    // Opens the path exactly as given, so the archives can lie in the temporary folder.
    return std::fopen(path, mode);
}

class StartupArchivesTest : public StartupServicesTest {
protected:
    void SetUp() override {
        StartupServicesTest::SetUp();
        qutl::set_game_file_opener(&open_as_given);
    }
    void TearDown() override {
        // The archives are ended and closed before the opener is removed and before the temporary
        // folder, a fixture member, is destroyed after TearDown.
        qrdr::archives_end();
        qrdr::archives_close(true);
        qutl::set_game_file_opener(nullptr);
        StartupServicesTest::TearDown();
    }

    // Writes a small archive with one entry under the given name and returns its full path. The
    // text inside does not matter, since the test looks only at the list of open archives.
    std::string archive(const std::string& name) {
        const std::string bytes = kv3test::build_qbd({{"detail.qrd", "x"}});
        kv3test::write_file(dir.path() / name, bytes);
        return (dir.path() / name).string();
    }

    kv3test::TempDir dir;
};

TEST_F(StartupArchivesTest, ResetOpenAndCloseAllButThePrimary) {
    GameEngine engine(record(false), "");
    optfix::reinstall_recording_hooks();
    const std::string one = archive("one.qbd");
    const std::string two = archive("reader.qbd");
    engine.archives_reset();
    EXPECT_EQ(qrdr::reader_state().archive_mode, 1);
    EXPECT_TRUE(qrdr::reader_state().archives.empty());

    engine.archive_open(one.c_str(), false);
    // The true marks this archive as the primary, the one that archives_close_all keeps.
    engine.archive_open(two.c_str(), true);
    // A missing archive leaves the list as it was.
    engine.archive_open((dir.path() / "missing.qbd").string().c_str(), false);
    // Two entries, not three, show that the missing file added nothing. The check is fatal because
    // index 1 is read below.
    ASSERT_EQ(qrdr::reader_state().archives.size(), 2u);
    qutl::Archive* primary = qrdr::reader_state().primary;
    ASSERT_NE(primary, nullptr);
    EXPECT_EQ(qrdr::reader_state().archives[1].get(), primary);

    engine.archives_close_all();
    EXPECT_EQ(qrdr::reader_state().archive_mode, 1);
    ASSERT_EQ(qrdr::reader_state().archives.size(), 1u);
    // The same pointer has moved from index 1 to index 0, so the primary was kept open and not
    // closed and opened again.
    EXPECT_EQ(qrdr::reader_state().archives[0].get(), primary);
    EXPECT_EQ(qrdr::reader_state().primary, primary);
    EXPECT_TRUE(engine.unported_log().counts().empty());
}

}  // namespace
