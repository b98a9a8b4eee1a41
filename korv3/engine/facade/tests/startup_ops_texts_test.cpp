// The facade's operations that open the game's texts, the error report, the
// 2D image folder, the video's canvas and the sound module at start: what each
// reaches, what it answers, and what it leaves behind when the facade goes.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "draxel/qerror/qerr.h"
#include "draxel/qloc/text_table.h"
#include "draxel/qpaths/mounts.h"
#include "draxel/qsnd/sound_state.h"
#include "draxel/qtwod/host.h"
#include "draxel/qvideo/surface16.h"
#include "korv3/calls/call_tables.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/options/detail_options.h"
#include "korv3/settings/named_settings.h"
#include "platform/alert.h"
#include "platform/window.h"
#include "testing/pe_writer.h"
#include "testing/testing.h"

namespace {

using korv3::GameEngine;

// Stands in for the program's alert box and keeps the first string of each question in order. The
// answer is 1 at once, so nothing waits for a user; notices are dropped and no test here can see
// them.
class RecordingAlert : public platform::Alert {
public:
    void notice(const std::string&) override {}
    std::int32_t ask(const std::string& t, const std::string&, std::int32_t) override {
        texts.push_back(t);
        return 1;
    }
    std::vector<std::string> texts;
};

// Keeps the four numbers of each set_frame call as one row, so a test can check both the values
// and that the window was told exactly once, or not at all. The desktop size is reported as
// unavailable.
class FrameWindow : public platform::Window {
public:
    std::uint32_t create(const std::string&, std::int32_t, std::int32_t) override { return 1; }
    void set_title(const std::string&) override {}
    void show() override {}
    void size(std::int32_t& w, std::int32_t& h) override { w = h = 0; }
    void set_frame(std::int32_t fw, std::int32_t fh, std::int32_t cw, std::int32_t ch) override {
        frames.push_back({fw, fh, cw, ch});
    }
    bool desktop_size(std::int32_t&, std::int32_t&) override { return false; }
    std::vector<std::vector<std::int32_t>> frames;
};

// Copies each folder name into a string of its own, so the list stays valid whatever the caller
// does with its pointer afterwards.
class ImagePathHost : public qtwod::Host {
public:
    void add_image_path(const char* folder) override { paths.emplace_back(folder); }
    std::vector<std::string> paths;
};

// Builds the bytes of a message DLL with one language that holds a single text under the given id.
std::string message_dll(std::uint32_t id, const std::string& text) {
    kv3test::PeDll dll;
    dll.languages = {{{id, text}}};
    return kv3test::build_message_dll(dll).bytes;
}

// Gives each test an empty temporary folder as its one mounted folder, and a platform whose alert
// and window are recorders. The facades are locals of the tests and are gone before TearDown,
// which then puts the process-wide state back for the next test.
class StartupTextsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(korv3::current_engine, nullptr);
        korv3::unwire_call_tables();
        // The list must be saved before it is replaced below, since TearDown restores it from this
        // copy.
        saved_ = korv3::mount_list();
        korv3::Mounts mounts;
        mounts.folders = {dir.path().string()};
        korv3::set_mount_list(mounts);
        platform_.alert = &alert;
        platform_.window = &window;
    }
    void TearDown() override {
        korv3::set_mount_list(saved_);
        // A test may have installed a host that lives on its own stack; the global pointer must
        // not outlast it.
        qtwod::set_current_host(nullptr);
        // The sound state can hold the addresses of a test's local settings, so it is emptied here
        // together with the device.
        qsnd::sound_state() = qsnd::SoundState{};
        qsnd::sound_device() = qsnd::SoundDevice{};
        korv3::unwire_call_tables();
    }

    kv3test::TempDir dir;
    RecordingAlert alert;
    FrameWindow window;
    // Holds plain pointers to the alert and window above. Members are destroyed in reverse order,
    // so being declared after them it goes first.
    korv3::Platform platform_;

private:
    korv3::Mounts saved_;
};

TEST_F(StartupTextsTest, TheMessageTableIsReadFromTheGameFolderAndTakenAwayWithTheFacade) {
    struct Case {
        const char* name;
        const char* file;  // written into the game folder, or null
        bool opened;
    };
    const Case cases[] = {
        {"the named file", "texts.dll", true},
        {"the old game's file name instead", "Korv3Msg.dll", true},
        {"neither", nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one folder, so both names are cleared first. With texts.dll left from
        // the first case, the second would open it and never reach the fallback to Korv3Msg.dll.
        std::filesystem::remove(dir / "texts.dll");
        std::filesystem::remove(dir / "Korv3Msg.dll");
        if (c.file != nullptr) kv3test::write_file(dir / c.file, message_dll(7, "Title of the game"));
        alert.texts.clear();
        // Declared outside the facade's block because the exit hook captures it by reference and
        // must not outlive it.
        std::vector<std::int32_t> exits;
        {
            GameEngine engine(platform_, "");
            // With this hook the failing case records its exit status, and the test can go on to
            // check what the facade answers without a table.
            engine.exit_hook = [&](std::int32_t status) { exits.push_back(status); };
            EXPECT_EQ(engine.open_message_table("texts.dll"), c.opened);
            if (c.opened) {
                EXPECT_STREQ(engine.text_of_id(7), "Title of the game");
                EXPECT_TRUE(exits.empty());
                EXPECT_TRUE(alert.texts.empty());
            } else {
                EXPECT_STREQ(engine.text_of_id(7), "");
                EXPECT_EQ(exits, (std::vector<std::int32_t>{1}));
                // The message names the file that was asked for, not the fallback name that was
                // tried as well.
                EXPECT_EQ(alert.texts,
                          (std::vector<std::string>{"Cannot read texts.dll from the game folder."}));
            }
            EXPECT_TRUE(engine.unported_log().counts().empty());
        }
        // The facade is destroyed at the end of the block above; neither its table nor its text
        // callback may stay reachable through the globals.
        EXPECT_EQ(qloc::current_table(), nullptr);
        EXPECT_EQ(qloc::callbacks().id_to_text, nullptr);
    }
}

TEST_F(StartupTextsTest, AnotherFacadesTableStaysWhenAnOlderFacadeGoes) {
    kv3test::write_file(dir / "Korv3Msg.dll", message_dll(7, "Kept"));
    // Held by pointer so that the test can destroy the facade at a chosen moment, after another
    // table has taken its place.
    auto first = std::make_unique<GameEngine>(platform_, "");
    ASSERT_TRUE(first->open_message_table("Korv3Msg.dll"));
    qloc::TextTable other;
    other.texts[7] = "Other";
    qloc::install_table(&other);
    first.reset();
    // The facade may clear the current table only while that table is its own; clearing it
    // unconditionally would take away the newer one.
    EXPECT_EQ(qloc::current_table(), &other);
    // The other table is a local of this test, so the global pointer is cleared before it goes out
    // of scope.
    qloc::install_table(nullptr);
}

TEST_F(StartupTextsTest, ErrorReportsGoToTheLogUntilTheFacadeGoes) {
    {
        GameEngine engine(platform_, "");
        engine.report_to_log();
        ::testing::internal::CaptureStderr();
        // The first number is printed in hexadecimal, so 512 appears as 0x200. The second report
        // passes null for both strings, which print as nothing: the line keeps its colon, the 7
        // and a trailing space.
        qerr::report(512, "qsnd_init", 1114, "Failed to find menu sounds (sounds.qrd)");
        qerr::report(0x400, nullptr, 7, nullptr);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                  "kv3: report 0x200 qsnd_init:1114 Failed to find menu sounds (sounds.qrd)\n"
                  "kv3: report 0x400 :7 \n");
    }
    ::testing::internal::CaptureStderr();
    qerr::report(512, "a", 1, "b");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST_F(StartupTextsTest, OnlyTheGamesOwnImageFolderIsMounted) {
    ImagePathHost host;
    qtwod::set_current_host(&host);
    GameEngine engine(platform_, "");
    engine.mount_archive("qbd");
    EXPECT_EQ(host.paths, (std::vector<std::string>{"qbd"}));
    EXPECT_TRUE(engine.unported_log().counts().empty());
    // The name is matched with its case: "QBD" adds no path and is counted once in the unported
    // log instead.
    engine.mount_archive("QBD");
    EXPECT_EQ(host.paths.size(), 1u);
    EXPECT_EQ(engine.unported_log().counts().count("0x00516f50"), 1u);
}

// Each case fills the display and render records, sets the mode and follows the result to the
// window, the canvas and the 16-bit surface. With display 800 x 600 and render 1600 x 1200, the
// frame is 1600 x 1200 and the canvas 800 x 600. A display width of 0 gives a 640 x 480 canvas,
// and an empty render record makes the frame as large as the canvas.
TEST_F(StartupTextsTest, TheRenderModeSetsTheCanvasFromTheDisplayRecord) {
    struct Case {
        const char* name;
        std::int32_t hardware;
        std::int32_t display_w, display_h, render_w, render_h;
        std::vector<std::int32_t> frame;  // what the window is told: frame w, h, canvas w, h
        bool software_reported;
    };
    const Case cases[] = {
        {"hardware, both records set", 1, 800, 600, 1600, 1200, {1600, 1200, 800, 600}, false},
        {"software, empty display record", 0, 0, 480, 1024, 768, {1024, 768, 640, 480}, true},
        {"no render record: the frame is the canvas", 1, 640, 480, 0, 0, {640, 480, 640, 480}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window.frames.clear();
        // A new facade for each case starts with its own unported log, so the count of software
        // reports is not carried over from the case before.
        GameEngine engine(platform_, "");
        korv3::Options& o = korv3::options_block();
        o.display.width = c.display_w;
        o.display.height = c.display_h;
        o.render.width = c.render_w;
        o.render.height = c.render_h;
        ::testing::internal::CaptureStdout();
        engine.set_render_mode(c.hardware, 5);
        const std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(out, "kv3: screen: frame " + std::to_string(c.frame[0]) + " x " +
                           std::to_string(c.frame[1]) + ", canvas " + std::to_string(c.frame[2]) + " x " +
                           std::to_string(c.frame[3]) + "\n");
        EXPECT_EQ(engine.old_read32(0x72F348), static_cast<std::uint32_t>(c.hardware));
        EXPECT_TRUE(engine.window_mode_set());
        EXPECT_EQ(window.frames, (std::vector<std::vector<std::int32_t>>{c.frame}));
        EXPECT_EQ(engine.canvas_width(), static_cast<std::uint32_t>(c.frame[2]));
        // One element per canvas pixel, 800 * 600 = 480000 in the first case. The width is cast
        // first so that the product is computed in size_t.
        EXPECT_EQ(engine.canvas().size(), static_cast<std::size_t>(c.frame[2]) * c.frame[3]);
        EXPECT_EQ(qvid::surface16().width, c.frame[2]);
        EXPECT_EQ(engine.unported_log().counts().count("0x00579c60 software"), c.software_reported ? 1u : 0u);
    }
    // The options block is global and the fixture does not restore it, so the test empties the two
    // records it filled.
    korv3::options_block().display = {};
    korv3::options_block().render = {};
}

// One canvas is too wide and one has a negative height. Each is refused with a line on stdout, the
// default width stays and the window is not told of any frame.
TEST_F(StartupTextsTest, ACanvasThatCannotBeMadeIsRefused) {
    GameEngine engine(platform_, "");
    ::testing::internal::CaptureStdout();
    engine.set_canvas(40000, 480, 0, 0);
    engine.set_canvas(640, -1, 0, 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "kv3: screen: canvas 40000 x 480 refused\nkv3: screen: canvas 640 x -1 refused\n");
    EXPECT_EQ(engine.canvas_width(), GameEngine::kCanvasWidth);
    EXPECT_TRUE(window.frames.empty());
}

TEST_F(StartupTextsTest, SoundStartsOnceWithTheTwoSettingsItKnows) {
    GameEngine engine(platform_, "");
    korv3::settings_init("kv3", "t", "1.0", nullptr, 0);
    std::int32_t lod = 1;
    float volume = 0.5f;
    std::int32_t mute = 1;
    // Settings are registered by address. The sound state later points at these same variables
    // rather than at copies, which is what the pointer comparisons below check.
    korv3::register_setting("SoundLOD", 0, 4, 1, &lod);
    korv3::register_setting("SoundVolume", 1, 4, 1, &volume);
    korv3::register_setting("MuteSound", 0, 4, 1, &mute);

    EXPECT_EQ(engine.sound_start(0x20000, 0, 0), 1);
    // A reference to the global state, so the checks further down also see what later calls
    // change.
    const qsnd::SoundState& s = qsnd::sound_state();
    EXPECT_EQ(s.quality, &lod);
    EXPECT_EQ(s.master_volume, &volume);
    // "MuteSound" is not one the facade answers.
    EXPECT_EQ(s.mute, &s.own_mute);
    // The lookup respects case: "SoundLOD" was found at the start, its lower-case form is not.
    EXPECT_EQ(qsnd::sound_device().setting("soundlod"), nullptr);
    EXPECT_EQ(s.window, 0x20000u);
    // A second start while the sound is running answers 0, where the first answered 1.
    EXPECT_EQ(engine.sound_start(0x20000, 0, 0), 0);

    engine.set_sound_value(1);
    EXPECT_EQ(s.use_archives, 1);
    // Nothing was configured: shutting the output down answers 0; the full stop answers 1.
    EXPECT_EQ(engine.sound_shutdown(0x4E6BE0), 0);
    EXPECT_EQ(engine.sound_stop(), 1);
    EXPECT_TRUE(engine.unported_log().counts().empty());
    // The registered settings are locals of this test, so the settings are shut down while those
    // variables still exist.
    korv3::settings_shutdown();
}

}  // namespace
