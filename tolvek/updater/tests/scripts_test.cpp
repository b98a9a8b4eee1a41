/*
 * Checks the text of the scripts that finish an update after the game has ended: batch files that
 * run a setup or swap folders, and a shell twin of the swap. Whole batch scripts are compared with
 * golden files, and single rules are then checked by searching the text or by calling the
 * functions for its parts. The script writers share one rule: a value they can't accept gives an
 * empty string and never a partial script. No generated script is run here; the shell twin is only
 * parsed.
 */
#include "tolvek/updater/scripts.h"

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "testing/testing.h"

namespace {

using namespace tolvek::sdl;

// The sums the setup was verified with.
const std::string kSetupSum = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// The tests compare the whole text, so a changed word or line end in a script writer needs the
// same change in its golden file.
std::string golden(std::string_view name) {
    return kv3test::read_file(std::string(KV3_UPDATER_FIXTURES) + "/" + std::string(name));
}

TEST(HelperScripts, SetupScriptsEqualTheGoldenFiles) {
    struct Case {
        std::string_view file;
        std::string setup;
        bool all_users;
        std::uint32_t pid;
        std::string program;
        std::string install_folder;
    };
    // Between them the rows cover both values of all_users, an install folder given and left out,
    // and a program path with no folder to start in.
    const Case cases[] = {
        {"setup_user_no_folder.cmd",
         "C:\\Users\\Pat\\AppData\\Local\\Temp\\tolvek-update-kv3\\kv3-setup-1.4.0.exe", false, 4242,
         "C:\\Users\\Pat\\AppData\\Local\\Programs\\Vornhold\\Korvash 3\\kv3.exe", ""},
        {"setup_all_users_dir.cmd", "C:\\Temp\\tolvek-update-kv3\\kv3-setup-2.0.1.exe", true, 17,
         "C:\\Program Files\\Vornhold\\Korvash 3\\kv3.exe", "C:\\Program Files\\Vornhold\\Korvash 3"},
        {"setup_program_without_folder.cmd", "D:\\kv3-setup.exe", false, 65535, "kv3.exe", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string text =
            write_setup_script(c.setup, c.all_users, c.pid, c.program, c.install_folder, kSetupSum);
        EXPECT_EQ(text, golden(c.file));
    }
}

TEST(HelperScripts, TheSetupIsRunOnlyWithTheSumsItWasVerifiedWith) {
    // The sum must be exactly 64 hex digits in small letters. The last value has the right length
    // but ends in a quote, which would close the quoted text in the script's comparison.
    for (const std::string& sum : {std::string(), std::string(63, 'a'), std::string(64, 'A'),
                                  std::string(64, 'g'), std::string(63, 'a') + "\""})
        EXPECT_EQ(write_setup_script("C:\\s.exe", false, 5, "C:\\kv3.exe", "", sum), "") << sum;
    const std::string text = write_setup_script("C:\\s.exe", false, 5, "C:\\kv3.exe", "", kSetupSum);
    const std::size_t check = text.find("if /i not \"%tolvek_sum%\"==\"" + kSetupSum + "\" goto changed");
    const std::size_t run = text.find("start \"\" /wait \"C:\\s.exe\"");
    ASSERT_NE(check, std::string::npos);
    ASSERT_NE(run, std::string::npos);
    // A batch file runs from top to bottom, so the comparison protects the start of the setup only
    // if it stands earlier in the text; on a mismatch its goto jumps away from that start.
    EXPECT_LT(check, run);
    // "%~dp0" is the script's own folder, so the failure note lands beside the script whatever the
    // current folder is. There is no blank before ">" because echo would write it into the file.
    EXPECT_NE(text.find(":changed\r\necho " + std::string(kSetupChangedLine) +
                        "> \"%~dp0tolvek-update-failed.txt\""),
              std::string::npos);
}

TEST(HelperScripts, MoveScriptsEqualTheGoldenFiles) {
    struct Case {
        std::string_view file;
        std::string new_copy;
        std::string game;
        std::uint32_t pid;
        std::string program;
        std::vector<std::string> names;
    };
    // Of the seven names in the second row only "kv3.cfg" and "user data" are used. The last row
    // has no program, which is allowed: the script then moves the folders and starts nothing.
    const Case cases[] = {
        {"move_no_names.cmd",
         "D:\\Games\\Korvash 3.new",
         "D:\\Games\\Korvash 3",
         9001,
         "D:\\Games\\Korvash 3\\kv3.exe",
         {}},
        // The passed-over names leave no trace and do not empty the script.
        {"move_two_names.cmd",
         "D:\\Games\\Korvash 3.new",
         "D:\\Games\\Korvash 3",
         9001,
         "D:\\Games\\Korvash 3\\kv3.exe",
         {".", "kv3.cfg", "..", "a/b", "", "c\\d", "user data"}},
        {"move_no_program.cmd", "E:\\kv3-1.5", "E:\\kv3", 1, "", {"saves"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(write_move_script(c.new_copy, c.game, c.pid, c.program, c.names), golden(c.file));
    }
}

TEST(HelperScripts, ClosingLines) {
    // A goto without a label ends the batch file while the rest of the line, already read, still
    // runs. The script can so delete itself without an error about its missing file, which is why
    // this has to be the last line.
    const std::string del = "(goto) 2>nul & del \"%~f0\"\r\n";
    struct Case {
        std::string program;
        std::string expected;
    };
    // "start" takes its first quoted argument as a window title, hence the empty pair of quotes
    // before the rest. A drive root has to keep its separator because "E:" alone means the current
    // folder on that drive.
    const Case cases[] = {
        {"", del},
        {"kv3.exe", "start \"\" \"kv3.exe\"\r\n" + del},
        // A drive root keeps its separator; a deeper folder loses it.
        {"E:\\kv3.exe", "start \"\" /d \"E:\\\" \"E:\\kv3.exe\"\r\n" + del},
        {"E:/kv3.exe", "start \"\" /d \"E:/\" \"E:/kv3.exe\"\r\n" + del},
        {"E:\\Games\\kv3.exe", "start \"\" /d \"E:\\Games\" \"E:\\Games\\kv3.exe\"\r\n" + del},
        {"games/kv3/kv3.exe", "start \"\" /d \"games/kv3\" \"games/kv3/kv3.exe\"\r\n" + del},
        // The last separator of either kind decides.
        {"C:\\a/b\\kv3.exe", "start \"\" /d \"C:\\a/b\" \"C:\\a/b\\kv3.exe\"\r\n" + del},
        // A separator in third place without a drive colon is no drive root.
        {"ab\\kv3.exe", "start \"\" /d \"ab\" \"ab\\kv3.exe\"\r\n" + del},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        EXPECT_EQ(script_start_again(c.program), c.expected);
    }
}

TEST(HelperScripts, ProcessIdIsWrittenWithoutLeadingZerosAndFramedByBlanks) {
    // The largest 32-bit value would come out as -1 if the id went through a signed type on its
    // way into the text.
    for (const std::uint32_t pid : {0u, 7u, 4294967295u}) {
        const std::string id = std::to_string(pid);
        const std::string text = script_wait_for_game(pid);
        // The blanks around the id keep it from matching inside a longer number: " 7 " is not
        // found in a row for process 17. When find sees no such row, the script takes the game as
        // ended and jumps to "gone".
        EXPECT_NE(text.find("tasklist /FI \"PID eq " + id + "\" /NH 2>nul | find \" " + id +
                            " \" >nul || goto gone\r\n"),
                  std::string::npos)
            << text;
    }
}

// Every character the command interpreter would read as more than text, in each
// value that is put into a script, empties the script.
TEST(HelperScripts, UnsafeValuesEmptyTheScript) {
    // The zero byte is built with a count because a plain "\0" literal would convert to an empty
    // string, and the row would then test nothing.
    const std::string bad_bytes[] = {
        "\"",   "%",  "&",    "|",   "<", ">", "^", "!", "\r", "\n", std::string(1, '\0'),
        "\x01", "\t", "\x1f", "\x7f"};
    for (const std::string& bad : bad_bytes) {
        // PrintToString shows control characters as escapes, so a failing row can be told from the
        // others.
        SCOPED_TRACE(testing::PrintToString(bad));
        // The character stands in the middle of an otherwise good path. Each call below puts this
        // value in one argument and good values in the others, so an empty result can only come
        // from that argument.
        const std::string v = "C:\\Games\\K" + bad + "3";
        EXPECT_EQ(write_setup_script(v, false, 5, "C:\\kv3.exe", "", kSetupSum), "");
        EXPECT_EQ(write_setup_script("C:\\s.exe", false, 5, v, "", kSetupSum), "");
        EXPECT_EQ(write_setup_script("C:\\s.exe", true, 5, "C:\\kv3.exe", v, kSetupSum), "");
        EXPECT_EQ(write_move_script(v, "C:\\g", 5, "C:\\g\\kv3.exe", {}), "");
        EXPECT_EQ(write_move_script("C:\\n", v, 5, "C:\\g\\kv3.exe", {}), "");
        EXPECT_EQ(write_move_script("C:\\n", "C:\\g", 5, v, {}), "");
        EXPECT_EQ(write_move_script("C:\\n", "C:\\g", 5, "C:\\g\\kv3.exe", {"ok", "a" + bad + "b"}), "");
        // The shell twin refuses the same characters, although its single quotes would keep most
        // of them as plain text.
        EXPECT_EQ(write_move_script_sh(v, "/g", 5, "/g/kv3", {}), "");
        EXPECT_EQ(write_move_script_sh("/n", v, 5, "/g/kv3", {}), "");
        EXPECT_EQ(write_move_script_sh("/n", "/g", 5, v, {}), "");
        EXPECT_EQ(write_move_script_sh("/n", "/g", 5, "/g/kv3", {"a" + bad + "b"}), "");
    }
    // Characters that are harmless inside the scripts' quotes stay allowed.
    for (const std::string ok : {"C:\\Program Files (x86)\\K3", "C:\\Gry\\Zażółć", "C:\\a'b;c=d,e"}) {
        SCOPED_TRACE(ok);
        // The Polish letters are bytes above 0x7f in UTF-8. A test for control characters on a
        // signed char would see them as negative and refuse them.
        EXPECT_NE(write_setup_script(ok + "\\s.exe", false, 5, ok + "\\kv3.exe", ok, kSetupSum), "");
        EXPECT_NE(write_move_script(ok + ".new", ok, 5, ok + "\\kv3.exe", {"kv3.cfg"}), "");
    }
    // A passed-over name is not judged.
    EXPECT_NE(write_move_script("C:\\n", "C:\\g", 5, "", {"a/%b", "c\\\"d"}), "");
}

// To kill, 0 means the caller's own process group, so the waiting loop would never end. 2147483648
// is one more than a signed 32-bit process id can hold, and 2147483647 is the last one accepted.
TEST(HelperScripts, ShellTwinRefusesProcessIdsKillWouldMisread) {
    EXPECT_EQ(write_move_script_sh("/n", "/g", 0, "", {}), "");
    EXPECT_EQ(write_move_script_sh("/n", "/g", 2147483648u, "", {}), "");
    EXPECT_NE(write_move_script_sh("/n", "/g", 2147483647u, "", {}), "");
}

// Inside single quotes the shell reads nothing but the closing quote, so "$HOME" and the backticks
// stay text. A quote in a value is written as '\'': close, an escaped quote, open again.
TEST(HelperScripts, ShellTwinQuotesEveryValue) {
    const std::string text =
        write_move_script_sh("/t/it's new", "/t/it's", 42, "/t/it's/run $HOME `x`", {"a'b", "c d"});
    ASSERT_NE(text, "");
    EXPECT_NE(text.find("mv_try '/t/it'\\''s' '/t/it'\\''s.old' || return 1\n"), std::string::npos) << text;
    // The kept names go from the game's folder into the new copy, so they are already in place
    // when that copy takes over the game's name.
    EXPECT_NE(text.find("mv_try '/t/it'\\''s/a'\\''b' '/t/it'\\''s new/a'\\''b' || return 1"),
              std::string::npos);
    EXPECT_NE(text.find("( cd -- '/t/it'\\''s' && exec '/t/it'\\''s/run $HOME `x`' )"), std::string::npos);
    // Signal 0 is not delivered; kill only tells whether the process can be signalled, and the
    // loop goes on for as long as it can.
    EXPECT_NE(text.find("while kill -0 42 2>/dev/null; do\n"), std::string::npos);
    // The shell finds no fault in it.
    kv3test::TempDir dir;
    kv3test::write_file(dir / "twin.sh", text);
    // "-n" makes sh read the script without running any of it, so this finds broken quoting
    // without moving a folder.
    EXPECT_EQ(kv3test::run("sh -n '" + (dir / "twin.sh").string() + "'"), 0);
}

}  // namespace
