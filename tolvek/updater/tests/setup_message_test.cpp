/*
 * Checks that setup messages turn into JSON lines and back without loss. One table of messages
 * with their exact lines feeds both the writing test and the one that reads each line and writes
 * it again, so the two directions can't drift apart. A message is one of three kinds, progress,
 * copy or outcome, and each kind writes only its own keys. A second table gives the reader broken
 * and odd lines. Lines from both tables are also saved as fuzz seeds, and a last test covers
 * printing.
 */
#include "tolvek/updater/setup_message.h"

#include <gtest/gtest.h>

#include "testing/testing.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

using tolvek::SetupMessage;

// Leaves `done` and `copy` at their defaults, and that is what makes the message a progress line.
SetupMessage progress(double at, std::string stage, std::string message) {
    SetupMessage m;
    m.at = at;
    m.stage = std::move(stage);
    m.message = std::move(message);
    return m;
}

struct WriteCase {
    const char* what;
    SetupMessage message;
    std::string line;
};

// Sets members that the kind must not write as well as those it must, since the expected line is
// compared whole.
std::vector<WriteCase> write_cases() {
    std::vector<WriteCase> cases;
    cases.push_back({"progress in millionths, empty detail kept", progress(0.25, "Copying", ""),
                     R"({"done": false, "at": 250000, "stage": "Copying", "message": ""})"});
    // 0.9999999 is 999999.9 millionths. Cutting keeps it at 999999, so a step that is not finished
    // never shows as the whole.
    cases.push_back({"cut toward zero", progress(0.9999999, "", ""),
                     R"({"done": false, "at": 999999, "stage": "", "message": ""})"});
    cases.push_back({"the whole", progress(1.0, "s", "m"), R"({"done": false, "at": 1000000, "stage": "s", "message": "m"})"});
    {
        // Outcome members on a progress line are not its kind's: left out.
        SetupMessage m = progress(0.5, "a\"b", "c\\d");
        m.summary = "not written";
        m.ok = true;
        cases.push_back({"escaped texts, other kinds' keys left out", m,
                         R"({"done": false, "at": 500000, "stage": "a\"b", "message": "c\\d"})"});
    }
    {
        // "ok" is written even when false, while "cancelled" and "in_place" appear only when true
        // and empty texts are left out.
        SetupMessage m;
        m.done = true;
        m.cancelled = true;
        m.summary = "Stopped. Nothing was changed.";
        m.at = 0.5;
        m.stage = "not written";
        cases.push_back({"cancelled outcome", m,
                         R"({"done": true, "ok": false, "cancelled": true, "summary": "Stopped. Nothing was changed."})"});
    }
    {
        // The members are set in another order than they are written, so the order must come from
        // the writer. `copy` is set too: once `done` is true the line is an outcome, whatever else
        // is there.
        SetupMessage m;
        m.done = true;
        m.ok = true;
        m.in_place = true;
        m.find_words = "fw";
        m.find_sub = "fs";
        m.pick_words = "pw";
        m.title = "T";
        m.summary = "S";
        m.where = "/w";
        m.into = "/i";
        m.words = "W";
        m.path = "/p";
        m.copy = "/not/written";
        cases.push_back({"the last message's key order", m,
                         R"({"done": true, "ok": true, "in_place": true, "path": "/p", "words": "W", "into": "/i", "where": "/w", "summary": "S", "title": "T", "pick_words": "pw", "find_sub": "fs", "find_words": "fw"})"});
    }
    {
        SetupMessage m;
        // A copy's folder without `done` makes it a copy line. The message is copied into the
        // table, so the changes that follow don't touch the first case.
        m.copy = "/games/kv3";
        cases.push_back({"copy line with no lacks", m, R"({"done": false, "copy": "/games/kv3", "missing": []})"});
        m.data = "1.2";
        m.in_use = true;
        m.missing = {"movies", "music"};
        // Must not show up: a copy line carries no progress.
        m.at = 0.5;
        cases.push_back({"copy line in full", m,
                         R"({"done": false, "copy": "/games/kv3", "data": "1.2", "in_use": true, "missing": ["movies", "music"]})"});
    }
    return cases;
}

TEST(SetupMessageJson, WritesEachKindWithItsKeysInOrder) {
    int n = 0;
    for (const WriteCase& c : write_cases()) {
        EXPECT_EQ(tolvek::setup_message_json(c.message), c.line) << c.what;
        kv3test::save_seed("fuzz_setup_message", "written" + std::to_string(n++), c.line);
    }
}

TEST(SetupMessageJson, WrittenLinesReadBackAsTheirKind) {
    for (const WriteCase& c : write_cases()) {
        SetupMessage back;
        // The messages can't be compared member by member, because those the kind left out are
        // lost on purpose. Writing the one read back must give the same line.
        ASSERT_TRUE(tolvek::read_setup_message(tolvek::setup_message_json(c.message), back)) << c.what;
        // What the kind writes comes back; the rest is left fresh.
        EXPECT_EQ(tolvek::setup_message_json(back), c.line) << c.what;
        EXPECT_EQ(back.done, c.message.done) << c.what;
    }
    SetupMessage back;
    ASSERT_TRUE(tolvek::read_setup_message(tolvek::setup_message_json(progress(0.25, "x", "")), back));
    EXPECT_DOUBLE_EQ(back.at, 0.25);
}

// A progress read from a line writes the same millionths again, also where
// the division leaves the fraction a hair below them (65353 / 1e6 did, and
// came back 65352, then 65351 ...).
TEST(SetupMessageJson, ReadMillionthsAreWrittenAgainUnchanged) {
    // Includes both ends of the range between nothing and the whole, 1 and 999999, where being one
    // off would show as 0 or 999998.
    for (const char* at : {"65353", "1", "999999", "333333", "700001"}) {
        const std::string line = std::string(R"({"done": false, "at": )") + at + R"(, "stage": "", "message": ""})";
        SetupMessage m;
        ASSERT_TRUE(tolvek::read_setup_message(line, m)) << at;
        EXPECT_EQ(tolvek::setup_message_json(m), line) << at;
    }
}

// For a line that is refused, `done` and `at` are not looked at.
struct ReadCase {
    const char* line;
    bool reads;
    bool done;
    double at;
};

TEST(ReadSetupMessage, RefusalsAndLenientValues) {
    // Blanks around the object are allowed, other text is not. The text "true" counts as true, but
    // 1 and "True" read as false without spoiling the line. `at` is in whole millionths: 500000.9
    // loses its fraction and gives 0.5, 0.5 gives 0, and a number in quotes still counts.
    const ReadCase cases[] = {
        {R"({"at": 500000, "stage": "Look"})", false, false, 0},  // no "done": no message
        {R"({"done": ["true"]})", false, false, 0},                // an array under done does not count
        {R"({"done": {"x": true}})", false, false, 0},
        {R"({"done": true} x)", false, false, 0},
        {R"(x {"done": true})", false, false, 0},
        {"   ", false, false, 0},
        {" \t{\"done\": true}\r", true, true, 0},
        {R"({"done": "true"})", true, true, 0},
        {R"({"done": 1})", true, false, 0},
        {R"({"done": "True"})", true, false, 0},
        {R"({"done": false, "at": 500000.9})", true, false, 0.5},
        {R"({"done": false, "at": "abc"})", true, false, 0},
        {R"({"done": false, "at": 0.5})", true, false, 0},
        {R"({"done": false, "at": "250000"})", true, false, 0.25},
    };
    for (const ReadCase& c : cases) {
        // The loop variable refers to the array's own element, so the difference of the addresses
        // is the row's index. A copy in the loop would break this.
        kv3test::save_seed("fuzz_setup_message", "read" + std::to_string(&c - cases), c.line);
        SetupMessage m;
        // Filled beforehand to show both rules: a refused line leaves the caller's message as it
        // was, while a line that reads replaces it whole, so nothing from an earlier message
        // remains.
        m.summary = "kept";
        EXPECT_EQ(tolvek::read_setup_message(c.line, m), c.reads) << c.line;
        if (!c.reads) {
            EXPECT_EQ(m.summary, "kept") << c.line;
            continue;
        }
        EXPECT_EQ(m.done, c.done) << c.line;
        EXPECT_DOUBLE_EQ(m.at, c.at) << c.line;
        EXPECT_EQ(m.summary, "") << c.line;
    }
}

TEST(PrintSetupMessage, OneLineWithItsLineFeed) {
    SetupMessage m;
    m.done = true;
    m.ok = true;
    ::testing::internal::CaptureStdout();
    // The launcher reads line by line, so the line feed must come with the message, and only one.
    tolvek::sdl::print_setup_message(m);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "{\"done\": true, \"ok\": true}\n");
}

}  // namespace
