// Another game's program driven through its setup requests, with kv3fake as
// the program: answers, ends without one, the cancel and its grace, the time
// limit, CR LF, overlong lines; and the message-line reader itself.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

#include "sdlfe/launcher_games/games_ops.h"
#include "testing/testing.h"

namespace fs = std::filesystem;
using sdlfe::games::run_setup_of;
using tolvek::SetupMessage;

namespace {

// Drives run_setup_of against KV3FAKE and checks its three outputs: the returned bool, the answer
// it fills, and the messages it passes on while the program runs. The fake is steered by
// environment variables, so each must be set before the run. Two further tests feed the line
// reader and the message reader directly, with no program, and the last one asks a program for its
// status.
struct SetupRun : ::testing::Test {
    kv3test::TempDir tmp;
    // Every switch of the fake begins at nullptr, so a test states only the behaviour it needs.
    kv3test::ScopedEnv setup{"KV3FAKE_SETUP", nullptr};
    kv3test::ScopedEnv exit_code{"KV3FAKE_EXIT", nullptr};
    kv3test::ScopedEnv wait{"KV3FAKE_WAIT", nullptr};
    kv3test::ScopedEnv ignore{"KV3FAKE_IGNORE", nullptr};
    kv3test::ScopedEnv crlf{"KV3FAKE_CRLF", nullptr};
    kv3test::ScopedEnv longline{"KV3FAKE_LONG", nullptr};
    kv3test::ScopedEnv stdin_file{"KV3FAKE_STDIN", nullptr};
    kv3test::ScopedEnv args_file{"KV3FAKE_ARGS", nullptr};

    void lines(const std::string& text) {
        kv3test::write_file(tmp / "lines", text);
        setenv("KV3FAKE_SETUP", (tmp / "lines").c_str(), 1);
    }
};

// The at value counts in millionths: 250000 is read as 0.25.
const char* kProgress = R"({"done": false, "at": 250000, "stage": "Copying", "message": "a.bin"})";
const char* kCopy = R"({"done": false, "copy": "/games/kv3", "data": "1.2"})";
const char* kAnswer = R"({"done": true, "ok": true, "summary": "Installed.", "where": "/games/kv3"})";

}  // namespace

// An answer decides the outcome, whatever the exit code. Without one the run fails, and the code
// appears in the summary.
TEST_F(SetupRun, OutcomeTable) {
    struct Case {
        const char* what;
        std::string lines;
        const char* exit;
        bool crlf;
        bool result;
        std::string summary;
        bool cancelled;
        // Calls of the message callback. The answer is not among them: the first row has three
        // lines and expects 2.
        int messages;
    };
    const Case cases[] = {
        {"progress then an answer, exit code 3",
         std::string(kProgress) + "\n" + kCopy + "\n" + kAnswer + "\n", "3", false, true, "Installed.", false,
         2},
        {"no answer, exit code 3", std::string(kProgress) + "\n", "3", false, false,
         "Its setup ended without an answer (3): see its log.", false, 1},
        {"CR LF lines read the same", std::string(kProgress) + "\n" + kAnswer + "\n", "0", true, true,
         "Installed.", false, 1},
        {"noise lines are passed over", std::string("hello\n{broken\n") + kAnswer + "\n", "0", false, true,
         "Installed.", false, 0},
    };
    for (const Case& c : cases) {
        lines(c.lines);
        // Set afresh for each row, and CR LF is unset where it is not wanted, because the
        // environment carries over from row to row.
        setenv("KV3FAKE_EXIT", c.exit, 1);
        if (c.crlf)
            setenv("KV3FAKE_CRLF", "1", 1);
        else
            unsetenv("KV3FAKE_CRLF");
        SetupMessage answer;
        // A run without an answer must replace this too, not only a good one.
        answer.summary = "stale";
        int messages = 0;
        SetupMessage last;
        const bool ok = run_setup_of(
            KV3FAKE, {"--install", "/src"}, 0, [](const SetupMessage&) { return true; }, answer,
            [&](const SetupMessage& m) {
                ++messages;
                // In the first row the copy line comes after the progress; skipping it keeps the
                // progress in last for the checks below.
                if (m.copy.empty()) last = m;
            });
        EXPECT_EQ(ok, c.result) << c.what;
        EXPECT_EQ(answer.summary, c.summary) << c.what;
        EXPECT_EQ(answer.cancelled, c.cancelled) << c.what;
        EXPECT_EQ(messages, c.messages) << c.what;
        // Only for rows whose script holds the progress line; the others would leave last empty.
        if (c.messages > 0 && c.lines.find("Copying") != std::string::npos) {
            EXPECT_EQ(last.stage, "Copying") << c.what;
            EXPECT_DOUBLE_EQ(last.at, 0.25) << c.what;
            EXPECT_EQ(last.message, "a.bin") << c.what;
        }
        if (ok) {
            EXPECT_EQ(answer.where, "/games/kv3") << c.what;
        }
    }
}

TEST_F(SetupRun, ArgumentsFollowSetup) {
    lines(std::string(kAnswer) + "\n");
    setenv("KV3FAKE_ARGS", (tmp / "args").c_str(), 1);
    SetupMessage answer;
    ASSERT_TRUE(run_setup_of(
        KV3FAKE, {"--look", "/disc with space/a.iso"}, 0, [](const SetupMessage&) { return true; }, answer,
        nullptr));
    // The path with spaces stays on one line, so it reached the program as a single argument.
    EXPECT_EQ(kv3test::read_file(tmp / "args"), "--setup\n--look\n/disc with space/a.iso\n");
}

// An empty program name has a fixed text. For a missing file the reason may vary, so only the
// start and the closing full stop are checked. Both runs also go without a message callback.
TEST_F(SetupRun, NotStarted) {
    SetupMessage answer;
    EXPECT_FALSE(run_setup_of(
        "", {}, 0, [](const SetupMessage&) { return true; }, answer, nullptr));
    EXPECT_EQ(answer.summary, "It did not start: no program.");
    EXPECT_FALSE(answer.cancelled);
    EXPECT_FALSE(run_setup_of((tmp / "no-such-program").string(), {}, 0,
                              [](const SetupMessage&) { return true; }, answer, nullptr));
    EXPECT_EQ(answer.summary.rfind("It did not start: ", 0), 0u) << answer.summary;
    EXPECT_EQ(answer.summary.back(), '.');
}

TEST_F(SetupRun, OneCancelLineThenTheGraceEndsAProgramThatIgnoresIt) {
    lines(std::string(kProgress) + "\n");
    setenv("KV3FAKE_WAIT", "1", 1);
    setenv("KV3FAKE_IGNORE", "1", 1);
    // The fake writes what it reads from its input here, which shows how often it was told to
    // cancel.
    setenv("KV3FAKE_STDIN", (tmp / "stdin").c_str(), 1);
    SetupMessage answer;
    std::atomic<int> asked{0};
    // Asked to stop once the progress line was seen; asked again and again after that.
    const bool ok = run_setup_of(
        KV3FAKE, {"--add", "/cd"}, 0,
        [&](const SetupMessage& m) {
            ++asked;
            return m.stage.empty();
        },
        answer, nullptr, 300);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(answer.cancelled);
    // The runner's own words, since the program never answered. One that honours the cancel says
    // "Stopped here." instead.
    EXPECT_EQ(answer.summary, "Stopped.");
    // The callback goes on asking to stop, yet the line is sent once.
    EXPECT_EQ(kv3test::read_file(tmp / "stdin"), "cancel\n");
}

TEST_F(SetupRun, AProgramThatHonoursTheCancelAnswersForItself) {
    lines(std::string(kProgress) + "\n");
    setenv("KV3FAKE_WAIT", "1", 1);
    SetupMessage answer;
    const bool ok = run_setup_of(
        KV3FAKE, {}, 0, [&](const SetupMessage& m) { return m.stage.empty(); }, answer, nullptr);
    // True although the job was cancelled: it says that the program answered, not that the work
    // was carried out.
    EXPECT_TRUE(ok);
    EXPECT_TRUE(answer.cancelled);
    EXPECT_EQ(answer.summary, "Stopped here.");
}

// No script is set and the cancel is ignored, so only the limit of 1 can end the run.
TEST_F(SetupRun, TheTimeLimitEndsASilentProgram) {
    setenv("KV3FAKE_WAIT", "1", 1);
    setenv("KV3FAKE_IGNORE", "1", 1);
    SetupMessage answer;
    EXPECT_FALSE(run_setup_of(
        KV3FAKE, {"--search"}, 1, [](const SetupMessage&) { return true; }, answer, nullptr));
    // Running out of time is not a cancel, so a caller can tell the two apart.
    EXPECT_FALSE(answer.cancelled);
    EXPECT_EQ(answer.summary, "Its setup did not answer.");
}

TEST_F(SetupRun, AnOverlongLineIsCutAndTheNextLinesStillRead) {
    lines(std::string(kAnswer) + "\n");
    // More than the 65536 bytes kept of a line. The rest is dropped up to its line end, and the
    // answer after it is read as usual.
    setenv("KV3FAKE_LONG", "70000", 1);
    SetupMessage answer;
    EXPECT_TRUE(run_setup_of(
        KV3FAKE, {}, 0, [](const SetupMessage&) { return true; }, answer, nullptr));
    EXPECT_EQ(answer.summary, "Installed.");
}

TEST(SetupLines, TheCapKeepsTheFirst65536BytesOfALine) {
    sdlfe::games::SetupLineReader reader;
    std::vector<std::string> got;
    const auto keep = [&](const std::string& line) { got.push_back(line); };
    const std::string long_line(sdlfe::games::kSetupLineCap + 10, 'a');
    // No line end yet, so nothing is handed to keep; the reader holds the line for the next call.
    reader.add(long_line.data(), long_line.size(), keep);
    // The first line end closes the long line, now 10 bytes shorter, and the second closes "b".
    reader.add("\nb\r\n", 4, keep);
    // Without a line end this stays in the reader, which is why only two lines are expected.
    reader.add("c", 1, keep);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], std::string(sdlfe::games::kSetupLineCap, 'a'));
    // The reader leaves the CR on; read_setup_message accepts it, as the second row of the next
    // test shows.
    EXPECT_EQ(got[1], "b\r");
}

TEST(SetupLines, MessageReading) {
    struct Case {
        const char* line;
        bool ok;
        double at;
        bool done;
        std::string stage;
    };
    // Millionths become a share held between 0 and 1: 5000000 gives 1.0 and -7 gives 0.0. A line
    // with no done, an array, text after the object and an empty line are all refused.
    const Case cases[] = {
        {R"({"done": false, "at": 500000, "stage": "Look"})", true, 0.5, false, "Look"},
        {"{\"done\": true, \"at\": 1000000}\r", true, 1.0, true, ""},
        {R"({"done": false, "at": 5000000})", true, 1.0, false, ""},
        {R"({"done": false, "at": -7})", true, 0.0, false, ""},
        {R"({"at": 500000})", false, 0, false, ""},
        {R"(["done"])", false, 0, false, ""},
        {R"({"done": true} trailing)", false, 0, false, ""},
        {"", false, 0, false, ""},
    };
    for (const Case& c : cases) {
        // Each row is also saved as a seed for the fuzzer. c refers into the array, so the pointer
        // difference is the row's index and gives each seed its own name.
        kv3test::save_seed("fuzz_setup_lines", std::string("line") + std::to_string(&c - cases),
                           std::string(c.line) + "\n");
        SetupMessage m;
        // A refused line must leave the message as it was, so the old summary has to survive.
        m.summary = "kept";
        EXPECT_EQ(tolvek::read_setup_message(c.line, m), c.ok) << c.line;
        if (!c.ok) {
            EXPECT_EQ(m.summary, "kept") << c.line;
            // The other values of a refused row are only fillers.
            continue;
        }
        EXPECT_DOUBLE_EQ(m.at, c.at) << c.line;
        EXPECT_EQ(m.done, c.done) << c.line;
        EXPECT_EQ(m.stage, c.stage) << c.line;
    }
    SetupMessage m;
    ASSERT_TRUE(tolvek::read_setup_message(
        R"({"done": true, "ok": true, "cancelled": false, "in_place": true, "path": "/p", "words": "W", "where": "/w", "summary": "S", "copy": "/c", "missing": ["a", "b"]})",
        m));
    EXPECT_TRUE(m.ok);
    EXPECT_TRUE(m.in_place);
    EXPECT_EQ(m.path, "/p");
    EXPECT_EQ(m.words, "W");
    EXPECT_EQ(m.where, "/w");
    EXPECT_EQ(m.summary, "S");
    EXPECT_EQ(m.copy, "/c");
    EXPECT_EQ(m.missing, (std::vector<std::string>{"a", "b"}));
}

// The log before the answer opens a brace and the text after it closes one, so a cut from the
// first brace to the last would take in both and fail to parse.
TEST(StatusOf, TheAnswerLineIsReadNotTheTextBetweenTheOuterBraces) {
    tolvek::KitAnswer want;
    want.game = "korv3";
    want.version = "1.2.3";
    want.files_state = tolvek::FilesState::ready;
    // Written by the library's own writer, so the test does not spell out the format.
    const std::string line = tolvek::write_kit_answer(want);
    kv3test::ScopedEnv status("KV3FAKE_STATUS", line.c_str());
    kv3test::ScopedEnv after("KV3FAKE_AFTER", "done with {braces} }");
    kv3test::ScopedEnv before("KV3FAKE_BEFORE", "{ a log line");
    kv3test::ScopedEnv exit_code("KV3FAKE_EXIT", nullptr);
    tolvek::KitAnswer got;
    ASSERT_TRUE(sdlfe::games::ask_status_of(KV3FAKE, got, {}));
    EXPECT_EQ(got.game, "korv3");
    EXPECT_EQ(got.version, "1.2.3");
    EXPECT_FALSE(sdlfe::games::ask_status_of("", got, {}));
    // The same status line with exit code 1 is refused. Here the code counts, unlike in
    // run_setup_of, where an answer outweighs it.
    kv3test::ScopedEnv failing("KV3FAKE_EXIT", "1");
    EXPECT_FALSE(sdlfe::games::ask_status_of(KV3FAKE, got, {}));
}
