/*
 * Checks how programs are started, how command lines are quoted, and what the process can tell
 * about itself. Most start tests go through a shell script that records what it received in a
 * temporary file, which is read after the child exits and compared with what was passed. The
 * long-path test instead runs a second copy of this test binary, filtered to a single test that
 * reports its own path. Some tests change process-wide state, such as environment variables or the
 * standard streams, and restore it before asserting on the results.
 */
#include "platform/os/process.h"

#include "testing/testing.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using platform::os::ProgramStart;

// Waits for a started child and gives its exit status (-1 when it did not exit).
int wait_exit(std::int64_t pid) {
    int status = 0;
    if (waitpid(static_cast<pid_t>(pid), &status, 0) != static_cast<pid_t>(pid)) return -1;
    // A child ended by a signal also gives -1, which no real exit status (0 to 255) can equal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Each part is ended by a NUL rather than separated by one, so empty parts survive: "a\0\0" gives
// "a" and "". Text after the last NUL is dropped.
std::vector<std::string> split_nul(const std::string& bytes) {
    std::vector<std::string> parts;
    std::string current;
    for (char c : bytes) {
        if (c == '\0') {
            parts.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    return parts;
}

// Runs /bin/sh with `script`, then "sh" as $0 and `args` as "$@"; the script
// writes into the file named by $OUT, which the test passes in the extra
// environment.
struct ShellRun {
    bool started = false;
    // Stays -1 when the program could not be started.
    int exit_code = -1;
    std::string output;
    std::string reason;
};

ShellRun run_shell(const std::string& script, const std::vector<std::string>& args,
                   std::vector<std::pair<std::string, std::string>> environment = {}) {
    kv3test::TempDir dir;
    ShellRun run;
    ProgramStart start;
    start.program = "/bin/sh";
    // After -c and the script, the shell takes the next word as $0. Without "sh" there, the first
    // of `args` would be lost from "$@".
    start.arguments = {"-c", script, "sh"};
    start.arguments.insert(start.arguments.end(), args.begin(), args.end());
    start.environment = std::move(environment);
    start.environment.emplace_back("OUT", (dir / "out").string());
    // Nothing here resumes the child, so start_program must return with it already running;
    // otherwise the wait below would never end.
    start.suspended_then_resumed = true;
    std::int64_t pid = 0;
    run.started = platform::os::start_program(start, &pid, &run.reason);
    if (!run.started) return run;
    // Waiting comes before reading, so the script has finished writing its file.
    run.exit_code = wait_exit(pid);
    if (std::filesystem::exists(dir / "out")) run.output = kv3test::read_file(dir / "out");
    return run;
}

TEST(QuoteArgument, Table) {
    struct Case {
        std::string in;
        std::string out;
    };
    // Quotes are added only for an empty argument or one holding white space or a quote. A run of
    // backslashes is doubled only where a quote follows it, in the text or as the closing one: in
    // the last row the first pair stays two, while the final pair becomes four.
    const Case cases[] = {
        {"plain", "plain"},
        {"", "\"\""},
        {"a b", "\"a b\""},
        {"tab\there", "\"tab\there\""},
        {"line\nend", "\"line\nend\""},
        {"v\vt", "\"v\vt\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"\"", "\"\\\"\""},
        {"a\\\\\"b", "\"a\\\\\\\\\\\"b\""},                      // two backslashes + quote -> five + quote
        {"C:\\dir with space\\", "\"C:\\dir with space\\\\\""},  // trailing backslash doubled
        {"C:\\no\\space\\", "C:\\no\\space\\"},                  // needs no quoting: unchanged
        {"x\\y z", "\"x\\y z\""},                                // inner backslash stays
        {"-\\\\ end\\\\", "\"-\\\\ end\\\\\\\\\""},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::os::quote_argument(c.in), c.out) << c.in;
}

TEST(JoinCommandLine, QuotesPathAndEachArgument) {
    // The program path is quoted even when it has no spaces, while arguments such as --entry are
    // quoted only when they need it.
    EXPECT_EQ(platform::os::join_command_line("C:\\Games\\kv3.exe", {}), "\"C:\\Games\\kv3.exe\"");
    EXPECT_EQ(platform::os::join_command_line("/opt/k v3/kv3", {"--entry", "my entry", "", "--restarted"}),
              "\"/opt/k v3/kv3\" --entry \"my entry\" \"\" --restarted");
}

TEST(StartProgram, PassesArgumentsUnchangedAndExtraEnvironment) {
    const std::vector<std::string> args = {"",   "two words", "quote\"d",       "back\\slash\\",
                                           "-x", "--then",    "tab\tand\nline", "üñí"};
    // NUL is the one byte an argument cannot contain, so it marks the ends even where an argument
    // holds a newline. The count, 8 here, is written before the arguments and would expose one
    // that was split or dropped.
    ShellRun run =
        run_shell("{ printf '%s\\0' \"$KV3_RESTARTED_FROM\" \"$#\"; printf '%s\\0' \"$@\"; } > \"$OUT\"",
                  args, {{"KV3_RESTARTED_FROM", "4242"}});
    ASSERT_TRUE(run.started) << run.reason;
    EXPECT_EQ(run.exit_code, 0);
    std::vector<std::string> expected = {"4242", std::to_string(args.size())};
    expected.insert(expected.end(), args.begin(), args.end());
    EXPECT_EQ(split_nul(run.output), expected);
}

TEST(StartProgram, ExtraVariableReplacesInheritedOneAndOthersAreKept) {
    ASSERT_EQ(setenv("KV3_PROCESS_TEST_A", "old", 1), 0);
    ASSERT_EQ(setenv("KV3_PROCESS_TEST_B", "kept", 1), 0);
    // The new value holds an equals sign itself: only the first one in "NAME=value" ends the name.
    // Sorting makes the order of the lines fixed.
    ShellRun run = run_shell("env | grep '^KV3_PROCESS_TEST_' | sort > \"$OUT\"", {},
                             {{"KV3_PROCESS_TEST_A", "new=value"}});
    // Removed before the assertions, because a failing ASSERT leaves the test at once and later
    // tests would inherit the variables.
    unsetenv("KV3_PROCESS_TEST_A");
    unsetenv("KV3_PROCESS_TEST_B");
    ASSERT_TRUE(run.started) << run.reason;
    EXPECT_EQ(run.output, "KV3_PROCESS_TEST_A=new=value\nKV3_PROCESS_TEST_B=kept\n");
}

TEST(StartProgram, ChildGetsNoOtherOpenFiles) {
    kv3test::TempDir dir;
    kv3test::write_file(dir / "held", "x");
    int fd = open((dir / "held").c_str(), O_RDONLY);  // deliberately inheritable
    ASSERT_GE(fd, 3);
    // An inherited descriptor keeps its number, so the shell looks for that same number among its
    // own open files.
    ShellRun run = run_shell("if [ -e /proc/$$/fd/$FD ]; then echo open; else echo closed; fi > \"$OUT\"", {},
                             {{"FD", std::to_string(fd)}});
    close(fd);
    ASSERT_TRUE(run.started) << run.reason;
    EXPECT_EQ(run.output, "closed\n");
}

TEST(StartProgram, FailuresGiveTheSystemReasonAndCode) {
    struct Case {
        ProgramStart start;
        std::string reason;
    };
    std::vector<Case> cases;
    // The program is missing only once the system tries to run it, yet start_program itself must
    // report this, not the child's exit status.
    cases.push_back(
        {ProgramStart{"/nonexistent/kv3", {"--restarted"}, {}, true}, "No such file or directory (2)"});
    cases.push_back({ProgramStart{"", {}, {}, false}, "Invalid argument (22)"});
    // The explicit length keeps the NUL inside the string. Passed on as a C string, the argument
    // would be cut to "a".
    cases.push_back({ProgramStart{"/bin/sh", {std::string("a\0b", 3)}, {}, false}, "Invalid argument (22)"});
    // A name holding an equals sign would be read back wrongly: "A=B=c" means A with the value
    // "B=c".
    cases.push_back({ProgramStart{"/bin/sh", {}, {{"A=B", "c"}}, false}, "Invalid argument (22)"});
    cases.push_back({ProgramStart{"/bin/sh", {}, {{"", "c"}}, false}, "Invalid argument (22)"});
    for (const Case& c : cases) {
        // A value no started child could have, to show that a failed start leaves the caller's pid
        // untouched.
        std::int64_t pid = -7;
        std::string reason;
        EXPECT_FALSE(platform::os::start_program(c.start, &pid, &reason)) << c.start.program;
        EXPECT_EQ(reason, c.reason) << c.start.program;
        EXPECT_EQ(pid, -7);
        // Both result pointers are optional, also on failure.
        EXPECT_FALSE(platform::os::start_program(c.start, nullptr, nullptr));
    }
}

TEST(OwnProgramPath, IsThisTestProgram) {
    std::string path = platform::os::own_program_path();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(std::filesystem::path(path), std::filesystem::canonical("/proc/self/exe"));
    EXPECT_EQ(platform::os::own_process_id(), static_cast<std::int64_t>(getpid()));
}

// Run only as the child of LongPathIsFound: writes what the child reads as its
// own path into the file the parent names.
TEST(OwnProgramPathChild, Report) {
    // In an ordinary run the variable is unset and the test skips itself.
    const char* out = std::getenv("KV3_TEST_OWN_PATH_OUT");
    if (!out) GTEST_SKIP() << "runs only when started by OwnProgramPath.LongPathIsFound";
    kv3test::write_file(out, platform::os::own_program_path());
}

TEST(OwnProgramPath, LongPathIsFound) {
    kv3test::TempDir dir;
    std::filesystem::path folder = dir.path();
    // Six folders of 60 letters, each with its separator, add 366 characters, while each name
    // stays within the usual limit of 255.
    for (int i = 0; i < 6; ++i) folder /= std::string(60, static_cast<char>('a' + i));
    std::filesystem::create_directories(folder);
    std::filesystem::path program = folder / "kv3 copy";
    ASSERT_GT(program.string().size(), 300u);
    std::error_code ec;
    std::filesystem::create_hard_link("/proc/self/exe", program, ec);
    // A hard link can fail, for instance across file systems, so a copy is tried next. It
    // overwrites ec, and the assertion then judges the last attempt.
    if (ec) std::filesystem::copy_file("/proc/self/exe", program, ec);
    ASSERT_FALSE(ec) << ec.message();

    ProgramStart start;
    start.program = program.string();
    start.arguments = {"--gtest_filter=OwnProgramPathChild.Report"};
    start.environment = {{"KV3_TEST_OWN_PATH_OUT", (dir / "reported").string()}};
    std::int64_t pid = 0;
    std::string reason;
    ASSERT_TRUE(platform::os::start_program(start, &pid, &reason)) << reason;
    // A skipped test also exits with 0, so the reported path below is the real proof that the
    // child ran its part.
    EXPECT_EQ(wait_exit(pid), 0);
    EXPECT_EQ(kv3test::read_file(dir / "reported"), program.string());
}

TEST(OutputGoesToFile, FollowsStandardOutputThenStandardError) {
    kv3test::TempDir dir;
    // Text still buffered would otherwise be written after the switch and land in the pipe or the
    // log.
    std::fflush(nullptr);
    int saved_out = dup(STDOUT_FILENO);
    int saved_err = dup(STDERR_FILENO);
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    int file = open((dir / "log").c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(file, 0);

    dup2(pipe_fds[1], STDOUT_FILENO);
    dup2(pipe_fds[1], STDERR_FILENO);
    bool neither = platform::os::output_goes_to_file();
    dup2(file, STDERR_FILENO);
    bool err_only = platform::os::output_goes_to_file();
    dup2(file, STDOUT_FILENO);
    // Standard error goes back to the pipe, so that only standard output is a file for the third
    // answer.
    dup2(pipe_fds[1], STDERR_FILENO);
    bool out_only = platform::os::output_goes_to_file();

    // The real streams return before the expectations run, so that failure messages reach the
    // usual output. The three answers were kept in variables for this reason.
    dup2(saved_out, STDOUT_FILENO);
    dup2(saved_err, STDERR_FILENO);
    for (int fd : {saved_out, saved_err, pipe_fds[0], pipe_fds[1], file}) close(fd);
    EXPECT_FALSE(neither);
    EXPECT_TRUE(err_only);
    EXPECT_TRUE(out_only);
}

}  // namespace
