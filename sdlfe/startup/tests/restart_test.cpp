/*
 * Checks how a run that wants to begin again turns its old command line and a request into the
 * next command line, and with what code it then ends. A request waits in one process-wide slot:
 * request_restart fills it, take_restart_request empties it, and finish_after_program takes it,
 * builds the arguments and hands them to a starter. The tests pass their own starter, so they can
 * record the call or send it to a missing program or to a shell. The slot outlives a test, so the
 * fixture empties it on both sides of each one.
 */
#include "sdlfe/startup/restart.h"

#include "testing/testing.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using sdlfe::RestartRequest;
using Args = std::vector<std::string>;

// How the command line reads for these tests: the options with values that the
// cases use, with their value counts; an option lacking a value takes none, as
// the parser then does not match it.
std::size_t test_value_count(const Args& args, std::size_t index) {
    // An option that is not listed counts as a plain flag. "--frames" is absent, for instance, so
    // the "9" after it is simply another kept word, while "--pos" claims the three words behind
    // it.
    static const std::map<std::string, std::size_t> counts = {
        {"--mod", 1},        {"--entry", 1},      {"--mods-entry", 1},    {"--entry-pilot", 1},
        {"--entry-test", 2}, {"--entry-edit", 2}, {"--entry-mission", 2}, {"--tap", 1},
        {"--click-at", 1},   {"--mouse-at", 1},   {"--net-name", 1},      {"--join", 1},
        {"--net-say", 1},    {"--pick", 1},       {"--install", 1},       {"--pos", 3},
        {"--write-dir", 1},
    };
    auto it = counts.find(args[index]);
    // The index must lie inside args, or the unsigned subtraction would wrap round. For {"--then",
    // "--tap"} and index 1 it gives 2 - 1 - 1 = 0 words left, fewer than the one "--tap" needs, so
    // the answer is 0.
    if (it == counts.end() || args.size() - index - 1 < it->second) return 0;
    return it->second;
}

// Fields other than these two keep their defaults. The cases below tie mode 1 to --entry-play, 2
// to --entry-ia, 3 to --entry-mission, 4 to the same with --edit, and 5 to --entry-mp; 0 and 9 add
// nothing after the entry.
RestartRequest make_request(std::string entry, int mode) {
    RestartRequest r;
    r.entry = std::move(entry);
    r.mode = mode;
    return r;
}

// Every test starts with no restart wanted.
class Restart : public ::testing::Test {
protected:
    // A null target throws the waiting request away. One left over from elsewhere would make the
    // test without a request call its starter.
    void SetUp() override { sdlfe::take_restart_request(nullptr); }
    void TearDown() override { sdlfe::take_restart_request(nullptr); }
};

// The old command line is empty here, so each expected list is exactly what the request itself
// adds.
TEST_F(Restart, ArgumentsForEachKindOfRequest) {
    // Takes the request by value and returns the changed copy, so that a table row can be written
    // as one expression.
    auto with = [](RestartRequest r, auto fill) {
        fill(r);
        return r;
    };
    struct Case {
        const char* name;
        RestartRequest request;
        Args expected;
    };
    // The rows fix the precedence: an entry beats the open_ flags, and open_mods beats open_ia and
    // open_mp. A pilot is passed on only with the instant action and multiplayer forms, and
    // "--restarted" comes last in every row.
    const Case cases[] = {
        {"empty", RestartRequest{}, {"--restarted"}},
        {"play entry", make_request("camp", 1), {"--entry", "camp", "--entry-play", "--restarted"}},
        {"instant action entry", make_request("ia", 2), {"--entry", "ia", "--entry-ia", "--restarted"}},
        {"multiplayer entry", make_request("mp", 5), {"--entry", "mp", "--entry-mp", "--restarted"}},
        {"play a mission",
         with(make_request("camp", 3),
              [](RestartRequest& r) {
                  r.world = "c2";
                  r.mission = 14;
              }),
         {"--entry", "camp", "--entry-mission", "c2", "14", "--restarted"}},
        {"edit a mission",
         with(make_request("camp", 4),
              [](RestartRequest& r) {
                  r.world = "w";
                  r.mission = -3;
              }),
         {"--entry", "camp", "--entry-mission", "w", "-3", "--edit", "--restarted"}},
        {"unknown mode", make_request("camp", 9), {"--entry", "camp", "--restarted"}},
        {"mode 0", make_request("camp", 0), {"--entry", "camp", "--restarted"}},
        {"leave an entry",
         with(RestartRequest{},
              [](RestartRequest& r) {
                  r.open_mods = true;
                  r.mods_entry = "camp";
              }),
         {"--open-mods", "--mods-entry", "camp", "--restarted"}},
        {"open mods plain",
         with(RestartRequest{}, [](RestartRequest& r) { r.open_mods = true; }),
         {"--open-mods", "--restarted"}},
        {"open mods wins over ia",
         with(RestartRequest{}, [](RestartRequest& r) { r.open_mods = r.open_ia = r.open_mp = true; }),
         {"--open-mods", "--restarted"}},
        {"entry wins over open mods",
         with(make_request("camp", 1),
              [](RestartRequest& r) {
                  r.open_mods = true;
                  r.mods_entry = "x";
              }),
         {"--entry", "camp", "--entry-play", "--restarted"}},
        {"open ia with pilot",
         with(RestartRequest{},
              [](RestartRequest& r) {
                  r.open_ia = true;
                  r.pilot = "Ace";
              }),
         {"--open-ia", "--entry-pilot", "Ace", "--restarted"}},
        {"open mp with pilot",
         with(RestartRequest{},
              [](RestartRequest& r) {
                  r.open_mp = true;
                  r.pilot = "Ace";
              }),
         {"--open-mp", "--entry-pilot", "Ace", "--restarted"}},
        {"ia entry with pilot",
         with(make_request("ia", 2), [](RestartRequest& r) { r.pilot = "P 1"; }),
         {"--entry", "ia", "--entry-ia", "--entry-pilot", "P 1", "--restarted"}},
        {"mp entry with pilot",
         with(make_request("mp", 5), [](RestartRequest& r) { r.pilot = "P"; }),
         {"--entry", "mp", "--entry-mp", "--entry-pilot", "P", "--restarted"}},
        {"play entry ignores pilot",
         with(make_request("camp", 1), [](RestartRequest& r) { r.pilot = "P"; }),
         {"--entry", "camp", "--entry-play", "--restarted"}},
        {"choose files",
         with(RestartRequest{}, [](RestartRequest& r) { r.choose_files = true; }),
         {"--choose-files", "--restarted"}},
        {"everything at once",
         with(make_request("mp", 5),
              [](RestartRequest& r) {
                  // Ignored because an entry is set. The pilot still goes along with mode 5, and
                  // choose_files is independent of both, so its flag is added after them.
                  r.open_ia = true;
                  r.pilot = "P";
                  r.choose_files = true;
              }),
         {"--entry", "mp", "--entry-mp", "--entry-pilot", "P", "--choose-files", "--restarted"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sdlfe::restart_arguments({}, c.request, test_value_count), c.expected) << c.name;
        // Without a lookup the list must be the same, as there are no old words whose values would
        // need counting.
        EXPECT_EQ(sdlfe::restart_arguments({}, c.request, {}), c.expected) << c.name;
    }
}

// Old options that a restart decides anew are dropped together with their values. The rest keep
// their order, and the request's own options follow them.
TEST_F(Restart, OldArgumentsKeptAndReplaced) {
    struct Case {
        const char* name;
        Args old;
        RestartRequest request;
        Args expected;
    };
    // In the chain row the input before the first "--then" has been used up, so "--click-at P" and
    // that "--then" go. The second "--then" stays for the restart after this one. With no "--then"
    // at all, all the scripted input is dropped, as in the "--tap 30@5" row.
    const Case cases[] = {
        {"replaced options go",
         {"--mod", "A", "--entry", "X", "--entry-mission", "c1", "3", "--edit", "--verbose"},
         make_request("Y", 1),
         {"--verbose", "--entry", "Y", "--entry-play", "--restarted"}},
        {"one link of the chain per restart",
         {"--click-at", "P", "--then", "--click-at", "Q", "--then", "--tap", "R"},
         RestartRequest{},
         {"--click-at", "Q", "--then", "--tap", "R", "--restarted"}},
        {"restarted once",
         {"--restarted", "--hidden", "--restarted"},
         RestartRequest{},
         {"--hidden", "--restarted"}},
        {"flags and values that are dropped",
         {"--entry-play", "--entry-ia", "--entry-mp", "--open-ia", "--open-mods", "--open-mp", "--no-mods",
          "--choose-files", "--mods-entry", "M", "--entry-pilot", "P", "--entry-test", "w", "1",
          "--entry-edit", "w", "2", "--windowed"},
         RestartRequest{},
         {"--windowed", "--restarted"}},
        {"other options, old switches and the folder stay in order",
         {"/games/k3", "-nofmv", "--install", "/x", "--pos", "1", "2", "3", "-seasick", "--write-dir", "w"},
         RestartRequest{},
         {"/games/k3", "-nofmv", "--install", "/x", "--pos", "1", "2", "3", "-seasick", "--write-dir", "w",
          "--restarted"}},
        {"scripted input before then used up",
         {"--tap", "30@5", "--mouse-at", "1,2@3c", "--frames", "9"},
         RestartRequest{},
         {"--frames", "9", "--restarted"}},
        {"scripted input without its value at the end",
         {"--then", "--tap"},
         RestartRequest{},
         {"--tap", "--restarted"}},
        {"odd arguments survive",
         {"", "two words", "say \"hi\"", "--net-name", ""},
         RestartRequest{},
         {"", "two words", "say \"hi\"", "--net-name", "", "--restarted"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sdlfe::restart_arguments(c.old, c.request, test_value_count), c.expected) << c.name;
}

// Differs from the old game: it matched option words anywhere, so a value that
// reads like an option was dropped or taken for "--then".
TEST_F(Restart, ValuesAreNeverTakenForOptions) {
    struct Case {
        const char* name;
        Args old;
        Args expected;
    };
    // Each row needs the value count to come out right. "--entry-mission" takes two words, so
    // "--then" and "--tap" leave with it and only "-x" remains. In the "--net-say" row "--then" is
    // the text said and no chain mark, so the "--tap 30@5" after it counts as used up.
    const Case cases[] = {
        {"value looks like a dropped flag",
         {"--net-name", "--restarted", "--verbose"},
         {"--net-name", "--restarted", "--verbose", "--restarted"}},
        {"value looks like a dropped option with a value",
         {"--join", "--mod", "--verbose"},
         {"--join", "--mod", "--verbose", "--restarted"}},
        {"value of a dropped option looks like an option",
         {"--mod", "--foo", "--windowed"},
         {"--windowed", "--restarted"}},
        {"value of a dropped two-value option looks like options",
         {"--entry-mission", "--then", "--tap", "-x"},
         {"-x", "--restarted"}},
        {"value looks like --then",
         {"--net-say", "--then", "--tap", "30@5", "--hidden"},
         {"--net-say", "--then", "--hidden", "--restarted"}},
        {"value looks like a scripted input",
         {"--pick", "--tap", "--frames", "10"},
         {"--pick", "--tap", "--frames", "10", "--restarted"}},
        {"value begins with a dash",
         {"--net-name", "-nofmv", "--entry", "-camp", "--pos", "-1", "-2", "-3"},
         {"--net-name", "-nofmv", "--pos", "-1", "-2", "-3", "--restarted"}},
        {"after then a value looks like --then",
         {"--then", "--click-at", "--then", "--tap", "R"},
         {"--click-at", "--then", "--tap", "R", "--restarted"}},
        {"setup-like values after a kept option",
         {"--write-dir", "--choose-files", "--edit"},
         {"--write-dir", "--choose-files", "--restarted"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sdlfe::restart_arguments(c.old, RestartRequest{}, test_value_count), c.expected) << c.name;
}

// The lookup claims 1000 words where only two follow, so restart_arguments has to limit the count
// to what is left instead of reading past the end.
TEST_F(Restart, ValueCountBeyondTheEndIsCut) {
    auto greedy = [](const Args&, std::size_t) -> std::size_t { return 1000; };
    EXPECT_EQ(sdlfe::restart_arguments({"--verbose", "a", "b"}, RestartRequest{}, greedy),
              (Args{"--verbose", "a", "b", "--restarted"}));
    EXPECT_EQ(sdlfe::restart_arguments({"--mod", "a", "b"}, RestartRequest{}, greedy), (Args{"--restarted"}));
}

TEST_F(Restart, SlotHoldsTheLatestRequestOnce) {
    // Filled with marked values, so that a take that finds nothing but still writes to its target
    // would be noticed.
    RestartRequest out = make_request("untouched", 7);
    EXPECT_FALSE(sdlfe::take_restart_request(&out));
    EXPECT_EQ(out.entry, "untouched");
    EXPECT_EQ(out.mode, 7);

    sdlfe::request_restart(make_request("first", 1));
    RestartRequest second;
    second.open_mods = true;
    second.mods_entry = "m";
    // Replaces the waiting request as a whole: neither the entry "first" nor its mode 1 may show
    // through in what is taken next.
    sdlfe::request_restart(second);
    ASSERT_TRUE(sdlfe::take_restart_request(&out));
    EXPECT_TRUE(out.entry.empty());
    EXPECT_EQ(out.mode, 0);
    EXPECT_TRUE(out.open_mods);
    EXPECT_EQ(out.mods_entry, "m");
    EXPECT_FALSE(sdlfe::take_restart_request(&out));

    sdlfe::request_restart(second);
    // A null target is allowed and still empties the slot, which the fixture relies on.
    EXPECT_TRUE(sdlfe::take_restart_request(nullptr));
    EXPECT_FALSE(sdlfe::take_restart_request(nullptr));
}

TEST_F(Restart, SavedArgumentsLeaveOutTheProgramName) {
    const char* argv[] = {"kv3", "--entry", "", "a b", nullptr};
    sdlfe::save_arguments(4, argv);
    EXPECT_EQ(sdlfe::saved_arguments(), (Args{"--entry", "", "a b"}));
    // Saving again replaces the earlier list and does not add to it; a count of 1 is the program
    // name alone and leaves nothing.
    sdlfe::save_arguments(1, argv);
    EXPECT_TRUE(sdlfe::saved_arguments().empty());
    EXPECT_EQ(sdlfe::restart_arguments(sdlfe::saved_arguments(), RestartRequest{}, test_value_count),
              (Args{"--restarted"}));
}

TEST_F(Restart, NoRequestReturnsTheResultAndPrintsNothing) {
    const char* argv[] = {"kv3", "--verbose"};
    bool called = false;
    // The assignment also gives the return value, so a call made by mistake would be recorded and
    // look like a successful start.
    auto starter = [&](std::string_view, const Args&, std::string*) { return called = true; };
    for (int result : {0, 1, 2, 3, 70}) {
        // Reading the captured text ends the capture, so both streams are captured afresh for each
        // result.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_EQ(sdlfe::finish_after_program(2, argv, result, test_value_count, starter), result);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }
    EXPECT_FALSE(called);
}

TEST_F(Restart, FailedStartKeepsAFailingResultAndTurnsSuccessIntoOne) {
    const char* argv[] = {"kv3", "--mod", "m", "--hidden"};
    struct Case {
        int result;
        int expected;
    };
    // A result of 0 becomes 1, since success would hide that the new start failed; 5 and 2 already
    // tell of a failure and stay.
    for (Case c : {Case{0, 1}, Case{5, 5}, Case{2, 2}}) {
        // Needed in every round, because finish_after_program takes the request out of the slot
        // even when the start fails.
        sdlfe::request_restart(make_request("camp", 1));
        Args seen;
        std::string name;
        // Records what it is given, then makes a real start of a path that does not exist, so the
        // error text comes from the system.
        auto starter = [&](std::string_view program_name, const Args& args, std::string* error) {
            name = program_name;
            seen = args;
            return sdlfe::start_program_again("/nonexistent/kv3", args, error);
        };
        testing::internal::CaptureStderr();
        EXPECT_EQ(sdlfe::finish_after_program(4, argv, c.result, test_value_count, starter), c.expected);
        EXPECT_EQ(
            testing::internal::GetCapturedStderr(),
            "kv3: could not start again: cannot start /nonexistent/kv3: No such file or directory (2)\n");
        EXPECT_EQ(name, "kv3");
        EXPECT_EQ(seen, (Args{"--hidden", "--entry", "camp", "--entry-play", "--restarted"}));
        // The variable is meant for the new process only and must not stay behind in this one
        // after a failed start.
        EXPECT_EQ(std::getenv("KV3_RESTARTED_FROM"), nullptr);
        EXPECT_FALSE(sdlfe::take_restart_request(nullptr));
    }
}

// A real start through the process seam: /bin/sh stands in for the program
// and writes down the variable it inherited and the arguments it got.
TEST_F(Restart, RealRestartPassesArgumentsAndProcessIdAndGives93) {
    kv3test::TempDir dir;
    const std::string out = (dir / "seen").string();
    // Each word is written with a zero byte after it, because the arguments hold spaces, quotes
    // and an empty string that no printable separator could keep apart. The path stands in single
    // quotes and so must not contain one.
    const std::string script =
        "{ printf '%s\\0' \"$KV3_RESTARTED_FROM\"; printf '%s\\0' \"$@\"; } > '" + out + "'";
    // The first "--restarted" is the value of "--net-name" and stays. "--tap 1@2 --then" is the
    // used-up link and goes, while "--tap 3@4" is kept. The last "--restarted" is dropped and
    // added again at the end.
    const char* argv[] = {"kv3",   "",    "a b",    "q\"uote", "--net-name", "--restarted",
                          "--tap", "1@2", "--then", "--tap",   "3@4",        "--restarted"};
    const int argc = static_cast<int>(std::size(argv));
    RestartRequest request;
    request.open_mp = true;
    request.pilot = "Pilot One";
    sdlfe::request_restart(request);
    auto starter = [&](std::string_view, const Args& args, std::string* error) {
        // The shell takes the word after the script as $0, so "sh" fills that place and "$@"
        // begins with the first real argument.
        Args shell_args = {"-c", script, "sh"};
        shell_args.insert(shell_args.end(), args.begin(), args.end());
        return sdlfe::start_program_again("/bin/sh", shell_args, error);
    };
    testing::internal::CaptureStdout();
    int code = sdlfe::finish_after_program(argc, argv, 0, test_value_count, starter);
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, 93);
    EXPECT_EQ(code, sdlfe::restart_exit_code);

    // "kv3: starting again as process PID[note]: "/bin/sh" -c ..."
    const std::string head = "kv3: starting again as process ";
    ASSERT_EQ(printed.rfind(head, 0), 0u) << printed;
    std::size_t digits_end = printed.find_first_not_of("0123456789", head.size());
    ASSERT_NE(digits_end, std::string::npos);
    // The digits between the head and the first other character are the child's process id, which
    // waitpid needs below.
    pid_t child = static_cast<pid_t>(std::stol(printed.substr(head.size(), digits_end - head.size())));
    EXPECT_NE(printed.find(": \"/bin/sh\" -c "), std::string::npos) << printed;
    // In the printed line words that are empty or hold a space or a quote stand in double quotes,
    // with an inner quote escaped; the others are printed bare.
    EXPECT_NE(printed.find(" \"\" \"a b\" \"q\\\"uote\" --net-name --restarted --tap 3@4 --open-mp "
                           "--entry-pilot \"Pilot One\" --restarted\n"),
              std::string::npos)
        << printed;
    int status = 0;
    // The child must have ended before its file is read, or the list could be incomplete.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    std::string bytes = kv3test::read_file(out);
    Args seen;
    std::string current;
    for (char ch : bytes) {
        // A zero byte ends a word even when nothing was gathered, which keeps the empty argument
        // in the list.
        if (ch == '\0') {
            seen.push_back(current);
            current.clear();
        } else {
            current += ch;
        }
    }
    // The first item is this process's own id, which the child found in KV3_RESTARTED_FROM.
    Args expected = {std::to_string(getpid()),
                     "",
                     "a b",
                     "q\"uote",
                     "--net-name",
                     "--restarted",
                     "--tap",
                     "3@4",
                     "--open-mp",
                     "--entry-pilot",
                     "Pilot One",
                     "--restarted"};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(std::getenv("KV3_RESTARTED_FROM"), nullptr);
}

// The real thing ends the process with 93 after starting this program again
// (the new copy only lists no tests and ends).
TEST_F(Restart, RestartSelfEndsTheProcessWith93) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The two options also keep the new copy from running the suite, where it would reach this
    // test and start yet another copy.
    EXPECT_EXIT(sdlfe::restart_self("ignored", {"--gtest_list_tests", "--gtest_filter=None.None"}, nullptr),
                ::testing::ExitedWithCode(93), "");
}

TEST_F(Restart, OpenHandlesListsNone) {
    EXPECT_TRUE(sdlfe::open_handles().empty());
    EXPECT_EQ(sdlfe::describe_handle(3), "");
}

}  // namespace
