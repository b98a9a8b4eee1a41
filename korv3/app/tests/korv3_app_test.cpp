// The game's application start-up and teardown over a facade whose module
// slots answer what each test sets: the module lines and their order, the
// failures that end the start (detail settings, video, surfaces, renderer,
// video memory), the old switches, the display choice, and the teardown orders.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "draxel/qpaths/mounts.h"
#include "draxel/qsave/save_archive.h"
#include "draxel/switches/switches.h"
#include "korv3/app/game_states.h"
#include "korv3/app/korv3_app.h"
#include "korv3/app/tests/engine_record.h"
#include "korv3/calls/call_tables.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/mods/archive_tables.h"
#include "korv3/mods/mount/mounted_mods.h"
#include "korv3/mods/mount/saved_mods.h"
#include "korv3/options/detail_options.h"
#include "platform/clock.h"
#include "testing/testing.h"

namespace {

// The three constants are addresses in the facade's old memory, reached through old_read32 and
// old_write32. This one holds the hardware flag: the fake's set_render_mode writes it, and the
// video memory test reads it back.
constexpr std::uint32_t kHardwareFlag = 0x72F348;
// Holds the force-feedback object, zero when there is none. Tests seed it with a nonzero value
// such as 0x99 to make the release step run, then look for the value force_start returned.
constexpr std::uint32_t kForceObject = 0x608620;
// A nonzero word here makes stop_modules leave out part of its steps; the test for it runs once
// with 0 and once with 1.
constexpr std::uint32_t kTeardownGuard = 0x608D5C;

using korv3::app_test::FakeClock;
using korv3::app_test::record_with;

// Puts the value in place of the first %s only, which is enough because print carries a single
// value. "qEffInit:  %s\n" with "PASSED" gives "qEffInit:  PASSED\n". A format without %s comes
// back unchanged, and a null format or value counts as empty text.
std::string with_value(const char* format, const char* value) {
    std::string out = format ? format : "";
    const auto at = out.find("%s");
    if (at != std::string::npos) out.replace(at, 2, value ? value : "");
    return out;
}

// The facade with the slots the start asks answered as each test sets and
// the calls it makes written down in order.
class FakeEngine : public korv3::GameEngine {
public:
    FakeEngine(const korv3::Platform& record, std::string command_line)
        : GameEngine(record, std::move(command_line)) {}

    // Three separate logs: calls holds slot calls in the order they were made, lines holds printed
    // text, and alerts holds both kinds of message box. The order between entries of different
    // logs is not kept, so order checks work within one log.
    std::vector<std::string> calls;
    std::vector<std::string> lines;
    std::vector<std::string> alerts;

    // The answers of the seven modules in start order (slot 150 passes with 1).
    std::int32_t module_answers[7] = {0, 0, 0, 0, 1, 0, 0};
    // Which read of the detail settings succeeds first (1: the first; 0: none).
    int detail_ok_from = 1;
    // Counts failed reads too, so a test can tell a single retry from repeated ones.
    int detail_reads = 0;
    // By default each of the low 16 capability bits is set. Tests pass 0xFFFE to clear just the
    // lowest bit, or 0 to take every capability away.
    std::int32_t caps = 0xFFFF;
    std::int32_t hw_flag = 0;
    std::int32_t hw_dev = 0;
    // Above the floor of 5 that the start applies, so a test that leaves it alone sees no change
    // of mode.
    std::int32_t mode = 6;
    // In bytes: 256 units of 0x100000, far above what the start asks for, so the memory check
    // passes unless a test lowers it.
    std::int32_t video_memory_bytes = 0x10000000;
    bool joystick = false;
    bool force = false;

    void print(const char* format, const char* value) override { lines.push_back(with_value(format, value)); }
    void slot_112() override { calls.push_back("flush"); }
    // The counter goes up before the comparison, so the first read counts as 1. With
    // detail_ok_from at 2 the first read fails (1 >= 2 is false) and the second succeeds (2 >= 2);
    // with 0 every read fails.
    bool read_detail_settings(const char* file, const void*) override {
        calls.push_back(std::string("detail:") + file);
        ++detail_reads;
        return detail_ok_from != 0 && detail_reads >= detail_ok_from;
    }
    void archive_open(const char* path, bool primary) override {
        calls.push_back(std::string("archive:") + path + (primary ? ":primary" : ""));
    }
    // Id 492 gives "text492". The texts are kept in a map because the caller gets a bare pointer:
    // map entries do not move when others are added, so a title and a text fetched one after the
    // other are both still valid when the box is shown.
    const char* text_of_id(std::int32_t id) override {
        auto [it, added] = texts_.try_emplace(id, "text" + std::to_string(id));
        return it->second.c_str();
    }
    // Written down as text, title and kind, for instance "text492|text491|16". The first argument
    // is left out of the record.
    std::int32_t show_alert(std::int32_t, const char* text, const char* title, std::int32_t kind) override {
        alerts.push_back(std::string(text) + "|" + title + "|" + std::to_string(kind));
        return 1;
    }
    // The "box:" prefix sets these apart from show_alert's entries in the same list. The title and
    // text stay as ids here, because this slot receives numbers and not strings.
    std::int32_t message_box_number(std::int32_t kind, std::int32_t title, std::int32_t text,
                                    std::int32_t number) override {
        alerts.push_back("box:" + std::to_string(kind) + "|" + std::to_string(title) + "|" +
                         std::to_string(text) + "|" + std::to_string(number));
        return 1;
    }
    // Only records the status and returns, so control goes back into the start. The start
    // therefore has to give up by itself and answer false, which the detail settings test checks.
    void exit_process(std::int32_t status) override { calls.push_back("exit:" + std::to_string(status)); }
    // The game text table is taken as read; text_of_id answers invented texts.
    bool open_message_table(const char*) override { return true; }
    std::int32_t capabilities(std::int32_t mask) override { return caps & mask; }
    std::int32_t hw_card_flag() override { return hw_flag; }
    // Logs the write and also keeps it, so later reads by the start see the new value. A test can
    // check both the order of writes and the value that was left at the end.
    void set_hw_card_flag(std::int32_t v) override {
        calls.push_back("hw_flag:" + std::to_string(v));
        hw_flag = v;
    }
    std::int32_t hw_card_dev() override { return hw_dev; }
    // The log matters here because the device can be written more than once in a start: 999 may be
    // set first and replaced by 0 later, and the field alone would show only the 0.
    void set_hw_card_dev(std::int32_t v) override {
        calls.push_back("hw_dev:" + std::to_string(v));
        hw_dev = v;
    }
    std::int32_t vmode() override { return mode; }
    void set_vmode(std::int32_t m) override { mode = m; }
    std::int32_t set_fast_menu(bool on) override {
        calls.push_back(std::string("fast_menu:") + (on ? "1" : "0"));
        return 0;
    }
    // The video's open writes the hardware flag as the renderer chose it.
    void set_render_mode(std::int32_t hardware, std::int32_t) override {
        // The entry proves that the start got as far as opening the video; the test without a
        // software renderer checks that it is absent.
        calls.push_back("open_video");
        old_write32(kHardwareFlag, static_cast<std::uint32_t>(hardware));
    }
    // The query itself succeeds each time, so a start refused for video memory is refused for the
    // size reported and not for a failed query.
    bool texture_memory_size(std::int32_t, std::int32_t* size) override {
        *size = video_memory_bytes;
        return true;
    }

    // The index used by each of these seven answers is also the index into kModuleNames and
    // kModuleLines, so a failure set at index i must show up in printed line i.
    std::int32_t reset_effect_lists() override { return module_answers[0]; }
    std::int32_t slot_147() override { return module_answers[1]; }
    std::int32_t slot_148() override { return module_answers[2]; }
    std::int32_t slot_149() override { return module_answers[3]; }
    std::int32_t sound_start(std::int32_t, std::int32_t, std::int32_t) override { return module_answers[4]; }
    std::int32_t slot_151() override { return module_answers[5]; }
    std::int32_t slot_152() override { return module_answers[6]; }

    bool joystick_in_use() override { return joystick; }
    std::int32_t joystick_force_capability() override { return force ? 1 : 0; }
    // 0x4321 is a marker: finding it at kForceObject afterwards shows that the start stored the
    // new object there.
    std::uint32_t force_start() override {
        calls.push_back("force_start");
        return 0x4321;
    }
    // Unlike the other overrides, this one also runs the facade's own method, since the bindings
    // test reads the real joystick option after the start and not just the log.
    void set_use_joystick(bool on) override {
        calls.push_back(std::string("use_joystick:") + (on ? "1" : "0"));
        GameEngine::set_use_joystick(on);
    }

    // A recognisable handle: the same 77 must appear in app_shared and later in the
    // delete_interpreter entry.
    std::uint32_t new_interpreter() override { return 77; }
    void delete_interpreter(std::uint32_t handle) override {
        calls.push_back("delete_interpreter:" + std::to_string(handle));
    }
    void settings_start(const char* key, const char* title, const char*) override {
        calls.push_back(std::string("settings:") + key + ":" + title);
    }

    // The teardown's slots.
    void free_mech_library() override { calls.push_back("176"); }
    void release_mech_library() override { calls.push_back("177"); }
    void free_mission_maps() override { calls.push_back("178"); }
    // The teardown slots record their numbers whatever their method is called. This one is 164,
    // and stop_modules reaches it between 178 and 179, so the expected lists are not in plain
    // numeric order.
    void force_stop() override { calls.push_back("164"); }
    void free_message_panel(std::int32_t, std::int32_t, std::int32_t) override { calls.push_back("179"); }
    void slot_180() override { calls.push_back("180"); }
    void net_pump() override { calls.push_back("181"); }
    void release_decals() override { calls.push_back("182"); }
    void slot_183() override { calls.push_back("183"); }
    void slot_184() override { calls.push_back("184"); }
    void unload_effects() override { calls.push_back("185"); }
    void free_node_pool() override { calls.push_back("186"); }
    void slot_187() override { calls.push_back("187"); }
    // The marker becomes part of the entry, so a comparison of the teardown order checks the
    // argument as well as the position.
    std::int32_t sound_shutdown(std::uint32_t marker) override {
        calls.push_back("188:" + std::to_string(marker));
        return 0;
    }
    void slot_189() override { calls.push_back("189"); }
    std::int32_t sound_stop() override {
        calls.push_back("190");
        return 0;
    }
    void slot_191() override { calls.push_back("191"); }
    std::int32_t input_stop(std::int32_t) override {
        calls.push_back("192");
        return 0;
    }
    void archives_close_all() override { calls.push_back("193"); }
    void clear_window_mode() override { calls.push_back("194"); }
    void slot_195() override { calls.push_back("195"); }
    void slot_196() override { calls.push_back("196"); }
    void slot_197() override { calls.push_back("197"); }
    void slot_198() override { calls.push_back("198"); }
    void controls_reset() override { calls.push_back("199"); }
    void save_settings() override { calls.push_back("200"); }
    void settings_stop() override { calls.push_back("201"); }
    void music_stop() override { calls.push_back("318"); }
    // Ends up behind the game's title in the window title, giving "text7 1.2".
    const char* patch_version_text() override { return "1.2"; }
    void set_window_title(const char* text) override { calls.push_back(std::string("title:") + text); }

    // Matches the whole entry, so arguments recorded with a call have to be spelled out, as in
    // "use_joystick:0".
    bool called(const std::string& what) const {
        for (const auto& c : calls)
            if (c == what) return true;
        return false;
    }
    // Gives the position of the first matching entry. A call that was not made gives -1, which is
    // below every real position, so the abort test first asserts that both positions are at least
    // 0 and then compares them.
    std::ptrdiff_t index_of(const std::string& what) const {
        for (std::size_t i = 0; i < calls.size(); ++i)
            if (calls[i] == what) return static_cast<std::ptrdiff_t>(i);
        return -1;
    }

private:
    std::map<std::int32_t, std::string> texts_;
};

// These names are also the values that KV3_FAIL_MODULE takes to make one module fail.
const char* const kModuleNames[7] = {"qEffInit", "gClsInit", "gModInit", "qRndrInit",
                                     "qSndInit", "qUtlInit", "qWepInit"};
// The padding lines up the results: qRndrInit is one letter longer than the others and so has one
// space less after its colon.
const char* const kModuleLines[7] = {"qEffInit:  %s\n", "gClsInit:  %s\n", "gModInit:  %s\n",
                                     "qRndrInit: %s\n", "qSndInit:  %s\n", "qUtlInit:  %s\n",
                                     "qWepInit:  %s\n"};

// Builds the seven lines expected from a start. Pass the index of the failing module, or -1 for
// none: module_lines(4) has FAILED on the qSndInit line and PASSED on the other six.
std::vector<std::string> module_lines(int failed) {
    std::vector<std::string> out;
    for (int i = 0; i < 7; ++i) out.push_back(with_value(kModuleLines[i], i == failed ? "FAILED" : "PASSED"));
    return out;
}

// Adds nothing to the base state. The tests need only an object whose address can be queued or
// compared.
class StateStub : public qgame::State {};

class Korv3AppTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Facades are locals of each test, so no current one may exist between tests. The
        // assertion stops a test that would otherwise start on top of another's facade.
        ASSERT_EQ(korv3::current_engine, nullptr);
        korv3::unwire_call_tables();
        unsetenv("KV3_FAIL_MODULE");
    }
    void TearDown() override {
        // A failed ASSERT leaves the test body at once and skips the unsetenv there. The
        // environment belongs to the whole process, so without this line the hook would make later
        // tests fail too.
        unsetenv("KV3_FAIL_MODULE");
        korv3::unwire_call_tables();
    }

    // The clock and the first state are members of the fixture so that they outlive the facade and
    // the application, which are locals of the test body and are handed references or pointers to
    // them.
    FakeClock clock;
    StateStub first;
};

TEST_F(Korv3AppTest, StartPrintsTheSevenPassedLinesInOrderAndQueuesTheFirstState) {
    FakeEngine engine(record_with(clock), "KORV3.EXE");
    korv3::Korv3App app(engine);
    app.set_first_state(&first);
    ASSERT_TRUE(app.set_defaults());
    EXPECT_EQ(engine.lines, module_lines(-1));
    EXPECT_TRUE(engine.alerts.empty());
    EXPECT_EQ(app.active(), 1);
    // The first state is only queued by the start: one command is waiting and has not been carried
    // out yet.
    EXPECT_EQ(app.pending_commands(), 1u);
    EXPECT_EQ(korv3::app_shared.modules_started, 1);
    EXPECT_EQ(korv3::app_shared.interpreter, 77u);
    EXPECT_TRUE(engine.called(std::string("settings:kv3:text7")));
    EXPECT_EQ(app.instance_value(), 0x10000u);
    // The instance value serves as an address in old memory; the word checked lies 192 bytes above
    // it, at 0x100C0.
    EXPECT_EQ(engine.old_read32(0x10000 + 192), 0x608C88u);
    EXPECT_EQ(app.default_mech().size(), 10u);
    EXPECT_EQ(app.start_flags(), 0x7fu);
    EXPECT_TRUE(app.movies());
    EXPECT_TRUE(app.display_chosen());
    // No joystick: the joystick option is switched off and no teardown ran.
    EXPECT_TRUE(engine.called("use_joystick:0"));
    EXPECT_FALSE(engine.called("176"));
}

// The start creates the saved games' section registry with the mods
// record's section in it, so every save records the mods; the registry ends
// with the facade.
TEST_F(Korv3AppTest, TheStartRegistersTheSavesModsSection) {
    kv3test::TempDir dir;
    // The mount list and the mods records are shared by the whole process, so the list is kept
    // here and put back at the end of the test.
    const korv3::Mounts saved_mounts = korv3::mount_list();
    korv3::set_mount_list({});
    korv3::set_write_folder(dir.path().string());
    const std::string path = (dir.path() / "s.kv3").string();
    // The record is filled before the start, and these are the values the save must carry: the
    // hash 0x42 and the single name Alpha.
    korv3::mounted_mods().hash = 0x42;
    korv3::mounted_mods().names = {"Alpha"};
    {
        FakeEngine engine(record_with(clock), "KORV3.EXE");
        korv3::Korv3App app(engine);
        app.set_first_state(&first);
        // The facade and the application already exist at this point, so the refused save shows
        // that it is set_defaults, and not construction, that makes saving possible.
        EXPECT_FALSE(qsave::save(path.c_str(), 2)) << "no registry before the start";
        ASSERT_TRUE(app.set_defaults());
        EXPECT_EQ(engine.unported_log().counts().count("engine.vt+0x228"), 0u) << "carried out, not reported";
        ASSERT_TRUE(qsave::save(path.c_str(), 2));
        // Clears the loaded record first, so that the hash and the name checked below can only
        // have come from the file.
        korv3::forget_loaded_mods();
        ASSERT_TRUE(qsave::load(path.c_str(), 2));
        EXPECT_EQ(korv3::loaded_mods_record().hash, 0x42u);
        EXPECT_EQ(korv3::loaded_mods_record().names, std::vector<std::string>{"Alpha"});
        // The entry's name in the archive: the section, a slash and the record's name.
        std::vector<std::string> names;
        std::vector<korv3::ArchiveEntry> entries;
        ASSERT_TRUE(korv3::read_archive_entries(path, entries));
        for (const korv3::ArchiveEntry& e : entries) names.push_back(e.name);
        EXPECT_EQ(names, (std::vector<std::string>{"qSaveHeader", "Mods/identity"}));
    }
    // The inner block has ended and the facade is gone, so saving to the same path is refused
    // again.
    EXPECT_FALSE(qsave::save(path.c_str(), 2)) << "the registry went with the facade";
    korv3::mounted_mods() = {};
    korv3::loaded_mods_record() = {};
    korv3::save_mods_pending() = false;
    korv3::set_mount_list(saved_mounts);
}

// A failing module is reported on its own line and the start goes on; the
// other lines keep their places. Both the module's own answer and the test
// hook make it fail.
TEST_F(Korv3AppTest, AFailedModuleIsReportedInItsPlaceAndTheStartGoesOn) {
    // Fourteen starts in all, seven modules in each of the two ways, each with a new facade and
    // application so that no printed line carries over.
    for (int forced_by_env = 0; forced_by_env < 2; ++forced_by_env) {
        for (int failing = 0; failing < 7; ++failing) {
            SCOPED_TRACE(std::string(kModuleNames[failing]) + (forced_by_env ? " (hook)" : " (answer)"));
            FakeEngine engine(record_with(clock), "KORV3.EXE");
            if (forced_by_env) {
                // The hook has to be in place before set_defaults runs. It is removed after each
                // round so that the next one fails only the module it names.
                setenv("KV3_FAIL_MODULE", kModuleNames[failing], 1);
            } else {
                // Any answer but the one that passes: slot 150 passes with 1, the others with 0.
                engine.module_answers[failing] = failing == 4 ? 0 : -1;
            }
            korv3::Korv3App app(engine);
            app.set_first_state(&first);
            EXPECT_TRUE(app.set_defaults());
            EXPECT_EQ(engine.lines, module_lines(failing));
            unsetenv("KV3_FAIL_MODULE");
        }
    }
}

// The failures that end the start: the message box, the application's
// teardown (stop_modules, then shutdown), and false.
TEST_F(Korv3AppTest, VideoAndSurfaceFailuresAbortWithTheirLineAndBox) {
    struct Case {
        const char* hook;
        const char* line;
    };
    // These hook names are not modules: all seven modules pass first, and the start ends
    // afterwards at the named step. Eight lines are expected, the seven PASSED ones and then the
    // abort line.
    const Case cases[] = {{"video", "Error opening video... ABORTING RUN\n"},
                          {"HSE", "Error opening HSE... ABORTING RUN\n"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hook);
        setenv("KV3_FAIL_MODULE", c.hook, 1);
        FakeEngine engine(record_with(clock), "KORV3.EXE");
        korv3::Korv3App app(engine);
        app.set_first_state(&first);
        EXPECT_FALSE(app.set_defaults());
        auto expected = module_lines(-1);
        expected.push_back(c.line);
        EXPECT_EQ(engine.lines, expected);
        EXPECT_TRUE(engine.called("flush"));
        ASSERT_EQ(engine.alerts.size(), 1u);
        EXPECT_EQ(engine.alerts[0], "text492|text491|16");
        EXPECT_EQ(app.active(), 0);
        EXPECT_EQ(app.pending_commands(), 0u);
        // stop_modules ran before the shutdown.
        const auto stop = engine.index_of("176");
        // 176 and 318 serve as landmarks because each belongs to one teardown only: stop_modules
        // makes call 176 and not 318, while shutdown makes 318 and not 176.
        const auto music = engine.index_of("318");
        ASSERT_GE(stop, 0);
        ASSERT_GE(music, 0);
        EXPECT_LT(stop, music);
        EXPECT_EQ(korv3::app_shared.interpreter, 0u);
        unsetenv("KV3_FAIL_MODULE");
    }
}

TEST_F(Korv3AppTest, MissingDetailSettingsOpenTheReaderArchiveAndRetryOnce) {
    {
        FakeEngine engine(record_with(clock), "KORV3.EXE");
        engine.detail_ok_from = 2;
        korv3::Korv3App app(engine);
        app.set_first_state(&first);
        EXPECT_TRUE(app.set_defaults());
        EXPECT_EQ(engine.detail_reads, 2);
        const auto archive = engine.index_of("archive:qbd\\reader.qbd:primary");
        ASSERT_GE(archive, 0);
        // The entries right before and right after the archive must be the two reads, so nothing
        // else is recorded between the failure, the opening of the archive and the retry.
        EXPECT_EQ(engine.calls[static_cast<std::size_t>(archive) - 1], "detail:detail.qrd");
        EXPECT_EQ(engine.calls[static_cast<std::size_t>(archive) + 1], "detail:detail.qrd");
    }
    {
        FakeEngine engine(record_with(clock), "KORV3.EXE");
        // No read succeeds now. The count must still stop at 2, and no module line may be printed,
        // because the detail settings are settled before the first module starts.
        engine.detail_ok_from = 0;
        korv3::Korv3App app(engine);
        app.set_first_state(&first);
        EXPECT_FALSE(app.set_defaults());
        EXPECT_EQ(engine.detail_reads, 2);
        ASSERT_EQ(engine.alerts.size(), 1u);
        EXPECT_EQ(engine.alerts[0], "text333|text7|16");
        EXPECT_TRUE(engine.called("exit:1"));
        EXPECT_TRUE(engine.lines.empty());
        EXPECT_EQ(app.pending_commands(), 0u);
    }
}

TEST_F(Korv3AppTest, NoSoftwareRendererWithTheHardwareOffFailsWithItsBox) {
    FakeEngine engine(record_with(clock), "KORV3.EXE");
    // The hardware flag is left at its default of 0, so neither way of drawing remains.
    engine.caps = 0;  // no 3D device and no software renderer
    korv3::Korv3App app(engine);
    app.set_first_state(&first);
    EXPECT_FALSE(app.set_defaults());
    EXPECT_EQ(engine.hw_flag, 0);
    // Two boxes come up in order: the one for the missing renderer, then the general one that the
    // video and HSE failures show as well.
    ASSERT_EQ(engine.alerts.size(), 2u);
    EXPECT_EQ(engine.alerts[0], "text3905|text491|48");
    EXPECT_EQ(engine.alerts[1], "text492|text491|16");
    EXPECT_FALSE(engine.called("open_video"));
}

TEST_F(Korv3AppTest, HardwareNeedsEnoughVideoMemoryOrCapabilityBitOne) {
    struct Case {
        std::int32_t memory;
        std::int32_t caps;
        bool ok;
    };
    const Case cases[] = {
        {0x400000, 0xFFFE, true},   // 4 units, less 1, is more than 2
        {0x300000, 0xFFFE, false},  // 3 units: too little without bit 1
        {0x100000, 0xFFFE, false},  // 1 unit
        {0x300000, 0xFFFF, true},   // too little, but bit 1 is set
        {0x10000000, 0xFFFE, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.memory);
        FakeEngine engine(record_with(clock), "KORV3.EXE");
        // Flag on and a device of 2 is a valid choice, so the start keeps the hardware and goes on
        // to the memory check.
        engine.hw_flag = 1;
        engine.hw_dev = 2;
        engine.caps = c.caps;
        engine.video_memory_bytes = c.memory;
        korv3::Korv3App app(engine);
        app.set_first_state(&first);
        EXPECT_EQ(app.set_defaults(), c.ok);
        // Holds for the refused rows too: the video has been opened and has written its flag
        // before the memory is judged.
        EXPECT_EQ(engine.old_read32(kHardwareFlag), 1u);
        if (c.ok) {
            EXPECT_TRUE(engine.alerts.empty());
        } else {
            ASSERT_EQ(engine.alerts.size(), 1u);
            // The last number is 2 both for the row with 3 units and for the row with 1, so it
            // does not report the memory found. This failure shows only its own box, without the
            // general text492 one.
            EXPECT_EQ(engine.alerts[0], "box:0|491|4031|2");
        }
    }
}

TEST_F(Korv3AppTest, OldSwitchesAreReadFromTheCommandLine) {
    struct Case {
        const char* line;
        bool movies;
        std::int32_t cd;
        bool fast_menu;
    };
    // Switches match by their beginning, so -nofmvX still turns the movies off, and unknown ones
    // such as -x are passed over. -cd without digits gives 0, and a number too long is held at
    // 999999999. A word without its dash, or -CD4 in capitals, has no effect.
    const Case cases[] = {
        {"KORV3.EXE", true, 0, false},
        {"KORV3.EXE -nofmv", false, 0, false},
        {"KORV3.EXE -x -nofmvX  -cd3", false, 3, false},
        {"KORV3.EXE -cd", true, 0, false},
        {"KORV3.EXE -cd12 -seasick", true, 12, true},
        {"KORV3.EXE -cd99999999999999", true, 999999999, false},
        {"  nofmv -CD4 ", true, 0, false},
        {"", true, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        FakeEngine engine(record_with(clock), c.line);
        korv3::Korv3App app(engine);
        app.set_first_state(&first);
        ASSERT_TRUE(app.set_defaults());
        EXPECT_EQ(app.movies(), c.movies);
        EXPECT_EQ(engine.movies_on(), c.movies ? 1 : 0) << "the facade answers the application's flag";
        EXPECT_EQ(engine.debug_text_on(), 0);
        EXPECT_EQ(app.cd_switch(), c.cd);
        EXPECT_EQ(engine.called("fast_menu:1"), c.fast_menu);
    }
    FakeEngine engine(record_with(clock), "");
    korv3::Korv3App app(engine);
    // A null command line is accepted and leaves the movies on. The call is made directly, without
    // a start.
    app.read_old_switches(nullptr);
    EXPECT_TRUE(app.movies());
}

TEST_F(Korv3AppTest, HardwareOffOrNegativeDeviceBecomes999BeforeTheDisplayIsChosen) {
    struct Case {
        std::int32_t flag;
        std::int32_t device;
        bool set_999;
        std::int32_t mode;
        std::int32_t chosen_mode;
    };
    // A device is kept only when the flag is on and the device is not negative, as in the last
    // row. In the second row device 3 is replaced although it is valid, because the flag is off.
    const Case cases[] = {{0, -1, true, 4, 5}, {0, 3, true, 0, 5}, {1, -1, true, 5, 5}, {1, 3, false, 7, 7}};
    for (const auto& c : cases) {
        // Packs both inputs into one number that differs for each row: -1, 3, 99 and 103.
        SCOPED_TRACE(c.flag * 100 + c.device);
        FakeEngine engine(record_with(clock), "KORV3.EXE");
        engine.hw_flag = c.flag;
        engine.hw_dev = c.device;
        engine.mode = c.mode;
        korv3::Korv3App app(engine);
        app.set_first_state(&first);
        app.set_defaults();
        const auto set999 = engine.index_of("hw_dev:999");
        EXPECT_EQ(set999 >= 0, c.set_999);
        // The flag is switched on in every row, including those where it was already 1, so the
        // entry can serve as the point that 999 must come before.
        const auto flag_on = engine.index_of("hw_flag:1");
        ASSERT_GE(flag_on, 0);
        if (c.set_999) {
            EXPECT_LT(set999, flag_on);
            // 999 means "choose": the chosen device is 0.
            EXPECT_EQ(engine.hw_dev, 0);
        } else {
            EXPECT_EQ(engine.hw_dev, 3);
        }
        // A resolution index of 4 or less is raised to 5; a higher one stays.
        EXPECT_EQ(engine.mode, c.chosen_mode);
    }
}

TEST_F(Korv3AppTest, TheMenuDisplayModeIsAppliedOnceKnownAndTheTitleCarriesTheVersion) {
    struct Case {
        std::int32_t menu_mode;
        std::int32_t chosen_mode;
    };
    // The mode starts at 6. A menu mode of -1 or 5 leaves it there, while 8 replaces it.
    const Case cases[] = {{-1, 6}, {5, 6}, {8, 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.menu_mode);
        FakeEngine engine(record_with(clock), "KORV3.EXE");
        engine.mode = 6;
        engine.menu_display_mode = c.menu_mode;
        korv3::Korv3App app(engine);
        app.set_first_state(&first);
        ASSERT_TRUE(app.set_defaults());
        EXPECT_EQ(engine.mode, c.chosen_mode);
        EXPECT_TRUE(engine.called("title:text7 1.2"));
    }
}

TEST_F(Korv3AppTest, JoystickWithForceFeedbackRemakesTheForceObject) {
    FakeEngine engine(record_with(clock), "KORV3.EXE");
    engine.joystick = true;
    engine.force = true;
    // Seeds an existing object, so the start has one to release (164) before it makes the new one.
    engine.old_write32(kForceObject, 0x99);
    korv3::Korv3App app(engine);
    app.set_first_state(&first);
    ASSERT_TRUE(app.set_defaults());
    EXPECT_LT(engine.index_of("164"), engine.index_of("force_start"));
    EXPECT_EQ(engine.old_read32(kForceObject), 0x4321u);
    EXPECT_FALSE(engine.called("use_joystick:0"));
}

// Started without a joystick, the bindings of the joystick are set aside (the
// keyboard's defaults take their place) and come back once, when a joystick
// arrives, unless the player changed the bindings in the meantime; the
// joystick option comes back when it was on, and the force feedback is made anew.
TEST_F(Korv3AppTest, BindingsSetAsideWithoutAJoystickComeBackOnceWhenOneArrives) {
    struct Case {
        bool option_on;
        bool changed;
    };
    for (const Case c : {Case{true, false}, Case{false, false}, Case{true, true}}) {
        SCOPED_TRACE(std::to_string(c.option_on) + " " + std::to_string(c.changed));
        // The options outlive the facade, so each case clears them and then sets the joystick
        // option it needs.
        korv3::options_block().game_options = 0;
        korv3::set_use_joystick(c.option_on ? 1 : 0);
        // The player's own joystick bindings, marked as changed (not the defaults).
        korv3::ControlRecord record{};
        record.slots[0] = {3, {-0.25f, 0.5f, 0.1f}};
        record.slots[1] = {6, {-2.0f, 0.0f, 0.0f}};
        record.slots[2] = {2, {1.5f, 0.0f, 0.0f}};
        record.slots[3] = {1, {-1.0f, 0.0f, 0.0f}};
        // Marks the bindings as the player's own. This is a different field from the change_flag
        // that is cleared further down.
        record.changed_flag = 1;
        // The start edits the record in place through the pointer given next, so a copy is needed
        // to compare with once the bindings are back.
        const korv3::ControlRecord own = record;
        korv3::set_player_control_record(&record);

        FakeEngine engine(record_with(clock), "KORV3.EXE");
        // Force feedback is available but no joystick is in use, so the start must not make a
        // force object; that waits for the restore.
        engine.force = true;
        korv3::Korv3App app(engine);
        app.set_first_state(&first);
        ASSERT_TRUE(app.set_defaults());
        EXPECT_EQ(korv3::use_joystick(), 0);
        EXPECT_EQ(record.slots[1].kind, 9) << "the mouse's defaults took the joystick's place";
        EXPECT_EQ(record.slots[0].kind, 0);
        EXPECT_EQ(app.joystick_set_aside().pending, 1);
        EXPECT_FALSE(engine.called("force_start"));

        if (c.changed) {
            // The player sets a binding of their own: the bindings are no longer the defaults.
            record.change_flag = 0;
            record.slots[2].values[0] = 2.0f;
        }
        // Taken after the player's change. In the changed case the restore must leave the bindings
        // exactly like this, although the joystick option and the force object still come back.
        const korv3::ControlRecord before = record;
        engine.old_write32(kForceObject, 0x99);
        // This call stands for the arrival of a joystick; the fake's own joystick answer stays
        // false.
        engine.restore_joystick_bindings();
        EXPECT_EQ(korv3::use_joystick(), c.option_on ? 1 : 0);
        EXPECT_TRUE(korv3::same_bindings(record, c.changed ? before : own));
        EXPECT_LT(engine.index_of("164"), engine.index_of("force_start"));
        EXPECT_EQ(engine.old_read32(kForceObject), 0x4321u);

        // Only once.
        const std::size_t calls = engine.calls.size();
        // Where the bindings were restored this slot holds kind 3 again, so setting it to 0 would
        // reveal a second restore, which would bring the 3 back.
        record.slots[0].kind = 0;
        engine.restore_joystick_bindings();
        EXPECT_EQ(engine.calls.size(), calls);
        EXPECT_EQ(record.slots[0].kind, 0);
        // The record is a local of this loop, so the shared pointer is cleared before the record
        // goes out of scope.
        korv3::set_player_control_record(nullptr);
    }
    korv3::options_block().game_options = 0;
}

// Without the fixes, the old game never put the bindings back.
TEST_F(Korv3AppTest, WithoutTheFixesNothingIsSetAsideForAJoystick) {
    // The switch is shared by the whole process and is set back to 1 at the end. Apart from it the
    // start runs as before, again without a joystick.
    korv3::switches().fixes = 0;
    FakeEngine engine(record_with(clock), "KORV3.EXE");
    korv3::Korv3App app(engine);
    app.set_first_state(&first);
    ASSERT_TRUE(app.set_defaults());
    EXPECT_EQ(app.joystick_set_aside().pending, 0);
    const std::size_t calls = engine.calls.size();
    engine.restore_joystick_bindings();
    EXPECT_EQ(engine.calls.size(), calls);
    korv3::switches().fixes = 1;
}

TEST_F(Korv3AppTest, ShutdownAndFinishTearDownInTheirOrder) {
    FakeEngine engine(record_with(clock), "KORV3.EXE");
    korv3::Korv3App app(engine);
    app.set_first_state(&first);
    ASSERT_TRUE(app.set_defaults());
    // Drops the entries of the start so that the comparison covers the teardown alone.
    engine.calls.clear();
    EXPECT_EQ(app.shutdown(), 0);
    const std::vector<std::string> shutdown_order = {
        "delete_interpreter:77", "318", "195", "190", "181", "192", "196", "197"};
    EXPECT_EQ(engine.calls, shutdown_order);
    engine.calls.clear();
    app.finish();
    // The interpreter is missing from this list because shutdown has already deleted it. 196 is
    // called by both steps.
    const std::vector<std::string> finish_order = {"198", "199", "191", "193", "196", "200", "201"};
    EXPECT_EQ(engine.calls, finish_order);
}

TEST_F(Korv3AppTest, FinishReleasesTheInterpreterWhenTheShutdownDidNot) {
    FakeEngine engine(record_with(clock), "KORV3.EXE");
    korv3::Korv3App app(engine);
    // No start has run, yet there is an interpreter to delete: the application gets its handle
    // when it is constructed.
    app.finish();
    ASSERT_FALSE(engine.calls.empty());
    EXPECT_EQ(engine.calls[0], "delete_interpreter:77");
    EXPECT_EQ(korv3::app_shared.interpreter, 0u);
    // Without a start the shutdown does nothing.
    engine.calls.clear();
    EXPECT_EQ(app.shutdown(), 0);
    EXPECT_TRUE(engine.calls.empty());
}

TEST_F(Korv3AppTest, StopModulesSkipsTheGuardedStepsWhenTheGuardIsSet) {
    const std::vector<std::string> unguarded = {"176", "177", "178", "164", "179", "180", "181",
                                                "182", "183", "184", "185", "186", "187", "188:5139424",
                                                "189", "190", "191", "192", "193", "194", "195"};
    // With the guard set, 11 of the 21 steps remain. Missing are 164, 179, 180, 183 to 187, 191
    // and 193; the others keep their relative order.
    const std::vector<std::string> guarded = {"176", "177", "178", "181", "182", "188:5139424",
                                              "189", "190", "192", "194", "195"};
    for (int guard = 0; guard < 2; ++guard) {
        SCOPED_TRACE(guard);
        FakeEngine engine(record_with(clock), "KORV3.EXE");
        korv3::Korv3App app(engine);
        // Both words are written after construction and before stop_modules, which reads them. The
        // guarded run also has no force object, and 164 is absent from its list.
        engine.old_write32(kTeardownGuard, static_cast<std::uint32_t>(guard));
        // The force-feedback object is released only when there is one.
        engine.old_write32(kForceObject, guard ? 0 : 0x55);
        app.stop_modules();
        EXPECT_EQ(engine.calls, guard ? guarded : unguarded);
    }
}

TEST_F(Korv3AppTest, StatesByNumber) {
    FakeEngine engine(record_with(clock), "KORV3.EXE");
    korv3::Korv3App app(engine);
    StateStub shell;
    // 0-10 are the fixed states, 12 the shell state; nothing else.
    for (std::int32_t id = -1; id <= 13; ++id)
        EXPECT_EQ(app.state_by_id(id) == nullptr, id < 0 || id == 11 || id == 13) << id;
    // The loop above already found a state at 12, so this call replaces the shell state and does
    // not fill an empty place.
    app.set_after_intro(&shell);
    EXPECT_EQ(app.state_by_id(12), &shell);
    // The two flags get different values so that a mix-up between them would show.
    app.set_pending(true, false);
    EXPECT_TRUE(app.pending_instant_action());
    EXPECT_FALSE(app.pending_follow_up());
}

// While the application lives the facade's application slots answer its
// values and its game states'; the training request is the return-to-training
// request the main shell reads; afterwards the slots answer 0 again.
TEST_F(Korv3AppTest, TheFacadesApplicationSlotsReachTheApplicationWhileItLives) {
    FakeEngine engine(record_with(clock), "KORV3.EXE");
    {
        // The inner block ends the application while the facade lives on, so the last three checks
        // ask the slots with no application behind them.
        korv3::Korv3App app(engine);
        korv3::GameStates& states = korv3::GameStates::instance();
        app.old_value = 0x12345;
        app.old_flag = 9;
        states.old_byte = 0x42;
        EXPECT_EQ(engine.app_value(), 0x12345);
        EXPECT_EQ(engine.app_flag(), 9);
        EXPECT_EQ(engine.game_states_value(), 0x42);
        // The request goes in through the facade and is read back from the application as its
        // return flag, once on and once off.
        engine.set_pending_training(1);
        EXPECT_TRUE(app.return_flag());
        engine.set_pending_training(0);
        EXPECT_FALSE(app.return_flag());

        // The menu state by its current number only.
        qgame::App::set_instance(&app);
        const std::size_t before = app.pending_commands();
        states.menu_state = &states.main;
        states.menu_state_number = 6;
        // 6 equals the current menu state number, so one command is queued. The following call
        // with 5 does not match and leaves the count where it is.
        engine.switch_to_menu_state(6);
        EXPECT_EQ(app.pending_commands(), before + 1);
        engine.switch_to_menu_state(5);
        EXPECT_EQ(app.pending_commands(), before + 1);
        qgame::App::set_instance(nullptr);
    }
    EXPECT_EQ(engine.app_value(), 0);
    EXPECT_EQ(engine.app_flag(), 0);
    EXPECT_EQ(engine.game_states_value(), 0);
}

}  // namespace
