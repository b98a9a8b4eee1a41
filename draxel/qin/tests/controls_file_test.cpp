// Controls files: reading keys and axes, the writer's layout and its safe
// replacement of the old file, the mouse button 1 repair and the saved copies
// of the bindings settings.

#include "draxel/qin/controls_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "draxel/qarchive/archive.h"
#include "draxel/qin/command_map.h"
#include "draxel/qin/default_commands.h"
#include "draxel/qin/tests/fakes.h"
#include "draxel/qreader/node.h"
#include "draxel/qreader/text_form.h"
#include "testing/testing.h"

namespace {

using qin_test::QinTest;

// Command numbers for the names used in the files' texts (CMD_MASC is 110, and so on). The tests
// write names and check by number, which also covers the translation between them.
constexpr std::int32_t kMasc = 110;
constexpr std::int32_t kTrigger1 = 61;
constexpr std::int32_t kTargetNextF = 71;
constexpr std::int32_t kThrottleUp = 24;

std::string read_file(const std::filesystem::path& path) {
    // Binary mode keeps line ends as they are, which the byte-for-byte comparisons rely on.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const std::filesystem::path& path, const std::string& text) {
    // The temporary stream closes at the end of the statement, so the text is in the file before
    // the caller reads it.
    std::ofstream(path, std::ios::binary) << text;
}

// Gives a test a full map with the default bindings, an axis block and a folder of its own. The
// map has to exist before the defaults are put into it.
class ControlsFile : public QinTest {
protected:
    void SetUp() override {
        QinTest::SetUp();
        start();
        qin::command_map_create(167, "DefaultCmdMap");
        ASSERT_EQ(qin::command_map_defaults(), 1);
        // The module is handed a pointer to the fixture's member, so TearDown has to take it back
        // before the fixture goes away.
        qin::set_axis_bindings(&axes);
        // The random seed and the test's name keep the folders of different tests apart, also when
        // they run at the same time.
        dir = std::filesystem::temp_directory_path() /
              ("kv3-controls-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
    }
    void TearDown() override {
        qin::set_axis_bindings(nullptr);
        // The settings functions and the file opener are global; left in place, they would act on
        // the next test, and the settings functions refer to a test's local variables.
        qin::set_binding_settings({});
        qutl::set_game_file_opener(nullptr);
        std::filesystem::remove_all(dir);
        QinTest::TearDown();
    }

    // Reads reader text as a controls file.
    void apply(const std::string& text) {
        // Each call overwrites the same in.qrd, so a file that must survive another apply needs a
        // different name.
        const std::filesystem::path path = dir / "in.qrd";
        write_file(path, text + "\n");
        qin::controls_read(path.string().c_str());
    }

    std::string write() {
        const std::filesystem::path path = dir / "out.qrd";
        EXPECT_TRUE(qin::controls_write(path.string().c_str()));
        return read_file(path);
    }

    qin::AxisBindings axes;
    std::filesystem::path dir;
};

TEST_F(ControlsFile, KeyValuesMustBeTextsOfHexOrDecimalDigits) {
    struct Case {
        const char* value;
        std::int32_t key;
    };
    // A bare 28 is a number to the reader and not a text, so it gives no key, while 0x1c and "28"
    // arrive as texts. Digits must fill the whole text (1z fails), and the range ends at 0x7dd,
    // which is 2013.
    const Case table[] = {
        {"keya(28)", 0},
        {"keya(0x1c)", 28},
        {"keya(\"28\")", 28},
        {"keya(\"0x1C\")", 28},
        {"keya(0x)", 0},
        {"keya(1z)", 0},
        {"", 0},
        {"keya()", 0},
        {"keya(0x7dd)", 2013},
        {"keya(0x7de)", 0},
        {"keya(2.5)", 0},
        {"keya(0xffffffffff)", 0},
        {"keya(\"-5\")", 0},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.value);
        // A KEYS part clears the old bindings first, so an expected 0 cannot be confused with a
        // key left from the row before.
        apply(std::string("(KEYS ((CMD_MASC ") + c.value + ")))");
        EXPECT_EQ(qin::command_key(kMasc), c.key);
    }
    // The four fields mix bare hex and quoted decimal: keyb("31") is decimal 31, the same code as
    // 0x1f.
    apply("(KEYS ((CMD_MASC keya(0x1e) keyb(\"31\") mousebtn(0x2) joybtn(0x5))))");
    EXPECT_EQ(qin::command_key(kMasc), 0x1e);
    EXPECT_EQ(qin::command_key2(kMasc), 31);
    EXPECT_EQ(qin::command_mouse_button(kMasc), 2);
    EXPECT_EQ(qin::command_button(kMasc), 5);
}

TEST_F(ControlsFile, KeysReplaceEveryBindingAndEitherPartMayBeMissing) {
    // Twist gets a binding that the next file does not mention, to show that an AXES part clears
    // the axes it leaves out as well.
    axes.axes[1] = {6, -1.0f, 0.0f, 0.0f};
    // Only axes: the keys stay.
    apply("(AXES ((Pitch joystick(Y))))");
    EXPECT_EQ(qin::command_key(kTrigger1), 0x39);
    EXPECT_EQ(axes.axes[2].code, 2);
    EXPECT_EQ(axes.axes[1].code, 0) << "every axis is cleared first";
    // Only keys, found deep in the file: every other binding goes, the axes stay.
    apply("(something (else (KEYS ((CMD_MASC keya(0x1e))))))");
    EXPECT_EQ(qin::command_key(kMasc), 0x1e);
    EXPECT_EQ(qin::command_key(kTrigger1), 0);
    EXPECT_EQ(qin::command_mouse_button(kTrigger1), 0);
    EXPECT_EQ(axes.axes[2].code, 2);
    // Malformed entries are skipped.
    apply("(KEYS (CMD_MASC () (\"\" keya(0x10)) (5 keya(0x10)) (CMD_TRIGGER1 keya(0x39))))");
    EXPECT_EQ(qin::command_key(kTrigger1), 0x39);
    EXPECT_EQ(qin::command_of_key(0x10), 0);
    // A file that cannot be loaded changes nothing.
    qin::controls_read((dir / "missing.qrd").string().c_str());
    EXPECT_EQ(qin::command_key(kTrigger1), 0x39);
}

TEST_F(ControlsFile, AnUnknownNameTakesItsKeysFromOthersAndIsWrittenBare) {
    // The rest of the test means something only if the defaults gave this key to the command.
    ASSERT_EQ(qin::command_key(kTargetNextF), 0x11);
    // Entries are applied in file order. CMD_FOO comes second and takes 0x11 away, but it has no
    // command to bind it to, so the key ends up with nobody.
    apply("(KEYS ((CMD_TARGET_NEXT_F keya(0x11)) (CMD_FOO keya(0x11))))");
    EXPECT_EQ(qin::command_key(kTargetNextF), 0);
    EXPECT_EQ(qin::command_of_key(0x11), 0);
    const std::string text = write();
    // A known command without bindings and an unknown name look alike in the file: just the name
    // in parentheses.
    EXPECT_NE(text.find("\n\t\t(CMD_FOO)\n"), std::string::npos);
    EXPECT_NE(text.find("\n\t\t(CMD_TARGET_NEXT_F)\n"), std::string::npos);
}

TEST_F(ControlsFile, NamesThatCannotBeWrittenBackStillTakeTheirKeysButAreNotKept) {
    // Written without quotes, these would not read back as one name: they hold a space, a
    // parenthesis, a semicolon or a quote, look like a number, or begin with #.
    const char* table[] = {"\"a keya\"", "\"x)\"", "\"12\"", "\"1.5\"", "\"#ifdef\"", "\"q;r\"", "\"s\\\"\""};
    for (const char* name : table) {
        SCOPED_TRACE(name);
        apply("(KEYS ((CMD_TARGET_NEXT_F keya(0x11)) (" + std::string(name) + " keya(0x11))))");
        EXPECT_EQ(qin::command_key(kTargetNextF), 0);
        std::string bare = std::string(name).substr(1);
        bare.pop_back();
        // The writer puts out a line for every entry of this table, so a name kept here would end
        // up in the next file.
        for (const auto& [n, c] : qin::command_names()) EXPECT_NE(n, bare);
    }
    // Numbers beyond the float range keep the defaults.
    apply("(AXES ((Pitch joystick(Y) slope(1e39) intercept(-1e39) deadzone(0.5))))");
    EXPECT_EQ(axes.axes[2].slope, 1.0f);
    EXPECT_EQ(axes.axes[2].intercept, 0.0f);
    EXPECT_EQ(axes.axes[2].dead_zone, 0.5f);
}

TEST_F(ControlsFile, TheWritersLayout) {
    // Axes with code 0 get no line. Clearing all four leaves just the two set below, Throttle and
    // LR, in the expected tail.
    for (int r = 0; r < 4; ++r) axes.axes[r] = {};
    axes.axes[0] = {3, -0.5f, 0.5f, 0.05f};
    // Code 10 is the mouse's Y axis; the fields after it are slope, intercept and dead zone.
    axes.axes[3] = {10, 1.25f, 0.0f, 0.0f};
    const std::string text = write();
    EXPECT_EQ(text.rfind("(\n\tKEYS (\n", 0), 0u);
    // Keys and buttons are lowercase hex without padding, and a field that is 0, like the second
    // key here, is left out.
    EXPECT_NE(text.find("\n\t\t(CMD_TRIGGER1\tkeya(0x39)\tmousebtn(0x1)\tjoybtn(0x1))\n"), std::string::npos);
    EXPECT_NE(text.find("\n\t\t(CMD_TURN_LEFT\tkeya(0xcb)\tkeyb(0xd2))\n"), std::string::npos);
    const std::string tail =
        "\t)\n\tAXES (\n"
        "\t\t(Throttle\tjoystick(Z)\tslope(-0.500000)\tintercept(0.500000)\tdeadzone(0.050000))\n"
        "\t\t(LR\tmouse(Y)\tslope(1.250000)\tintercept(0.000000)\tdeadzone(0.000000))\n"
        "\t)\n)\n";
    // Stops the test on a short text; otherwise the subtraction below would wrap around and substr
    // would throw.
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    // One line for every name, in byte order.
    std::vector<std::string> names;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // The name starts at index 3, after two tabs and the parenthesis, and ends at a tab when
        // bindings follow or at ")" when there are none.
        if (line.rfind("\t\t(CMD", 0) == 0) names.push_back(line.substr(3, line.find_first_of("\t)", 3) - 3));
    }
    std::vector<std::string> table;
    for (const auto& [name, c] : qin::command_names()) table.push_back(name);
    EXPECT_EQ(names, table);
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    EXPECT_GE(names.size(), 105u);
}

TEST_F(ControlsFile, AFileReadAndWrittenBackIsTheSameByteForByte) {
    // Takes in the less common values: a second key with Shift (0x41f), joystick button 128
    // (0x80), a whole-number slope and fields left to their defaults.
    apply(
        "(KEYS ((CMD_MASC keya(0x1e) keyb(0x41f)) (CMD_TRIGGER1 mousebtn(\"1\") joybtn(0x80)))"
        " AXES ((Twist joystick(Rz) slope(-1) intercept(0.25)) (Pitch mouse(Z) slope(0.75) deadzone(0.1))))");
    const std::string first = write();
    kv3test::save_seed("fuzz_controls_file", "written.qrd", first);
    const std::filesystem::path copy = dir / "copy.qrd";
    write_file(copy, first);
    // Another file in between removes the bindings of both commands, so the second write can only
    // have them from the copy. The key given here must be gone again afterwards.
    apply("(KEYS ((CMD_THROTTLE_UP keya(0x2))))");
    qin::controls_read(copy.string().c_str());
    EXPECT_EQ(write(), first);
    EXPECT_EQ(qin::command_button(kTrigger1), 128);
    EXPECT_EQ(qin::command_key2(kMasc), 0x41f);
    EXPECT_EQ(qin::command_key(kThrottleUp), 0);
}

TEST_F(ControlsFile, AxesAndTheJoystickDefaultTest) {
    // The order is that of the axis roles, so a row's role number is also the index of the entry
    // it replaces.
    const std::vector<std::string> defaults = {
        "(Throttle joystick(Z) slope(-0.5) intercept(0.5) deadzone(0.05))",
        "(Twist joystick(Rz) slope(-1.0) intercept(0.0))",
        "(Pitch joystick(Y) slope(1.0) intercept(0.0))",
        "(LR joystick(X) slope(-1.0) intercept(0.0))",
    };
    struct Case {
        const char* what;
        std::size_t role;
        std::string entry;
        std::uint8_t default_axes;
    };
    // Values are compared as numbers, so 1 equals 1.0. Throttle's dead zone of 0.05 is part of the
    // test: leaving it out gives 0 and fails, while LR's may have any value.
    const Case table[] = {
        {"the defaults", 0, defaults[0], 1},
        {"LR's dead zone does not count", 3, "(LR joystick(X) slope(-1.0) intercept(0.0) deadzone(0.3))", 1},
        {"whole numbers count", 2, "(Pitch joystick(Y) slope(1) intercept(0))", 1},
        {"Twist's intercept 0.1", 1, "(Twist joystick(Rz) slope(-1.0) intercept(0.1))", 0},
        {"Throttle's dead zone", 0, "(Throttle joystick(Z) slope(-0.5) intercept(0.5))", 0},
        {"LR on the mouse", 3, "(LR mouse(X) slope(-1.0) intercept(0.0))", 0},
        {"a role missing", 2, "", 0},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> entries = defaults;
        entries[c.role] = c.entry;
        std::string text = "(AXES (";
        for (const std::string& e : entries) text += e;
        // Set to 1 again for each row, so that the 0 checked below is known to come from reading
        // an AXES part.
        axes.auto_axes = 1;
        apply(text + "))");
        EXPECT_EQ(axes.file_default_axes, c.default_axes);
        EXPECT_EQ(axes.auto_axes, 0);
    }
    // Pitch names no axis, W is no joystick axis, Rz is not taken from the mouse and Yaw is no
    // role. Only LR gets an axis; the others keep code 0, and Pitch has slope 1 and intercept 0.
    apply(
        "(AXES ((Pitch) (LR mouse(Y) slope(2)) (Twist joystick(W)) (Throttle mouse(Rz)) (Yaw joystick(X))))");
    EXPECT_EQ(axes.axes[2].code, 0);
    EXPECT_EQ(axes.axes[2].slope, 1.0f);
    EXPECT_EQ(axes.axes[2].intercept, 0.0f);
    EXPECT_EQ(axes.axes[3].code, 10);
    EXPECT_EQ(axes.axes[3].slope, 2.0f);
    EXPECT_EQ(axes.axes[1].code, 0);
    EXPECT_EQ(axes.axes[0].code, 0);
    EXPECT_EQ(axes.file_default_axes, 0);
}

// Every temporary file goes to /dev/full: its writes fail when flushed.
std::FILE* full_disk_opener(const char* path, const char* mode) {
    const std::string p = path;
    // The length check keeps size() - 4 from wrapping on short paths. Other paths open normally,
    // so only the write of the new text fails.
    if (p.size() > 4 && p.compare(p.size() - 4, 4, ".tmp") == 0) return std::fopen("/dev/full", mode);
    return std::fopen(path, mode);
}

TEST_F(ControlsFile, AFailedWriteKeepsTheOldFileAndSaysSoOnce) {
    const std::filesystem::path path = dir / "keys.qrd";
    write_file(path, "old bindings\n");
    qutl::set_game_file_opener(&full_disk_opener);
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(qin::controls_write(path.string().c_str()));
    const std::string log = ::testing::internal::GetCapturedStdout();
    // Comparing the whole output, not searching in it, also proves that the message comes only
    // once.
    EXPECT_EQ(log, "kv3: controls: " + path.string() + " could not be written, the old file is kept\n");
    EXPECT_EQ(read_file(path), "old bindings\n");
    EXPECT_FALSE(std::filesystem::exists(path.string() + ".tmp"));
    // A folder that does not exist: nothing is opened, the same one line.
    qutl::set_game_file_opener(nullptr);
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(qin::controls_write((dir / "no" / "keys.qrd").string().c_str()));
    EXPECT_NE(::testing::internal::GetCapturedStdout().find("could not be written"), std::string::npos);
    // A good write replaces the file and leaves no temporary one.
    EXPECT_TRUE(qin::controls_write(path.string().c_str()));
    EXPECT_EQ(read_file(path).rfind("(\n\tKEYS (\n", 0), 0u);
    EXPECT_FALSE(std::filesystem::exists(path.string() + ".tmp"));
}

TEST_F(ControlsFile, MouseButton1IsPutBackOnFireOnlyWhenNothingHasIt) {
    struct Case {
        const char* what;
        std::string keys;
        std::int32_t repaired;
    };
    const Case table[] = {
        {"nothing on mouse 1", "(CMD_MASC keya(0x1e))", 1},
        {"another command has it", "(CMD_MASC mousebtn(0x1))", 0},
        {"fire has another button", "(CMD_TRIGGER1 mousebtn(0x3))", 0},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.what);
        // The file replaces the default bindings, among them mouse button 1 on fire, so the row
        // alone decides who has the button.
        apply("(KEYS (" + c.keys + "))");
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(qin::repair_mouse_button1(), c.repaired);
        // After a repair the button is in use again, so a second call finds nothing to do. In the
        // other rows the first call has already declined.
        EXPECT_EQ(qin::repair_mouse_button1(), 0) << "once";
        const std::string log = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(log, c.repaired != 0
                           ? "kv3: controls: mouse button 1 was bound to nothing, put back on fire "
                             "(TRIGGER1)\n"
                           : "");
        // In the third row fire keeps button 3: the repair never replaces a mouse button that the
        // player's file gave it.
        if (c.repaired != 0) {
            EXPECT_EQ(qin::command_mouse_button(kTrigger1), 1);
        }
    }
    // A smaller map is never repaired.
    qin::command_map_create(100, nullptr);
    EXPECT_EQ(qin::repair_mouse_button1(), 0);
}

TEST_F(ControlsFile, TheSettingsFileGetsTheSavedCopiesAndTheGameKeepsTheLiveValues) {
    // The live settings by name. The lookup below hands out pointers into these vectors, so
    // changes made through them during a save show up here.
    std::map<std::string, std::vector<std::uint8_t>> store;
    auto put_float = [&](const char* name, float v) {
        // The value is stored as its raw four bytes, so it comes back exactly and can be compared
        // with EXPECT_EQ.
        store[name].resize(4);
        std::memcpy(store[name].data(), &v, 4);
    };
    auto get_float = [](const std::vector<std::uint8_t>& bytes) {
        float v = 0;
        std::memcpy(&v, bytes.data(), 4);
        return v;
    };
    put_float("MouseAccelX", 1.3f);
    put_float("MouseAccelY", 0.5f);
    store["DefaultCmdMap"] = {1, 2, 3, 4};
    std::vector<std::map<std::string, std::vector<std::uint8_t>>> saves;
    qin::set_binding_settings({[&](const char* name) -> qin::SettingBytes {
                                   auto it = store.find(name);
                                   // An unknown name gives an empty result, with no bytes and
                                   // length 0.
                                   if (it == store.end()) return {};
                                   return {it->second.data(), static_cast<std::uint32_t>(it->second.size())};
                               },
                               [&] {
                                   // Copies the whole store at the moment of saving, which shows
                                   // what would reach the file even if the live values are put
                                   // back right after.
                                   saves.push_back(store);
                                   return true;
                               }});
    // Before any snapshot the live values are saved.
    put_float("MouseAccelX", 1.1f);
    EXPECT_TRUE(qin::bindings_save_snapshot());
    EXPECT_EQ(get_float(saves.back()["MouseAccelX"]), 1.1f);

    put_float("MouseAccelX", 1.3f);
    // Two calls make up the snapshot; between them they cover the mouse acceleration and the
    // command map checked below.
    qin::mouse_accel_snapshot();
    qin::bindings_snapshot();
    put_float("MouseAccelX", 2.0f);
    store["DefaultCmdMap"] = {9, 9, 9, 9};
    EXPECT_TRUE(qin::bindings_save_snapshot());
    EXPECT_EQ(get_float(saves.back()["MouseAccelX"]), 1.3f);
    EXPECT_EQ(get_float(saves.back()["MouseAccelY"]), 0.5f);
    EXPECT_EQ(saves.back()["DefaultCmdMap"], (std::vector<std::uint8_t>{1, 2, 3, 4}));
    // The saved copies are in the settings only while the save runs: the save saw 1.3, and the
    // store has 2.0 again afterwards.
    EXPECT_EQ(get_float(store["MouseAccelX"]), 2.0f) << "the live value stays in use";
    EXPECT_EQ(store["DefaultCmdMap"], (std::vector<std::uint8_t>{9, 9, 9, 9}));

    // A copy of another length is not written.
    store["DefaultCmdMap"] = {7, 7, 7, 7, 7, 7, 7, 7};
    EXPECT_TRUE(qin::bindings_save_snapshot());
    EXPECT_EQ(saves.back()["DefaultCmdMap"].size(), 8u);
    // Without a save there is nothing saved.
    qin::set_binding_settings({});
    EXPECT_FALSE(qin::bindings_save_snapshot());
}

}  // namespace
