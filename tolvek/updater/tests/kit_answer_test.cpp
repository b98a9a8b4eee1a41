/*
 * Pins down the text form of a KitAnswer in both directions, and how its line is found in a
 * program's output. The writer is compared with exact strings, so the order of keys and the
 * spacing count as part of the format. The reader is tested for what it refuses and for what it
 * lets pass. full_answer() serves both as a record to write and as old content that the reader has
 * to replace on success and leave alone on failure.
 */
#include "tolvek/updater/kit_answer.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/testing.h"

namespace {

using namespace tolvek;

// Fills the record with awkward content as well: quotes, backslashes, control characters and bytes
// beyond ASCII. Several tests depend on its having exactly three notes.
KitAnswer full_answer() {
    KitAnswer a;
    a.game = "korv3";
    a.version = "1.4.0";
    a.files_state = FilesState::incomplete;
    a.where = "C:\\Games\\Korvash 3\\install";
    a.data = "1.2";
    a.missing = {"movies", "qbd\\reader.qbd"};
    a.lacks = {"music"};
    a.pending = {"movies"};
    a.needs = {"something"};
    a.note = "found by the search, not set up yet";
    a.setup = 1;
    // The explicit length of 8 keeps the NUL and the four letters after it; without it the string
    // would end at "nul".
    a.notes = {"one \"quoted\"", "two\ttabbed\r\n", std::string("nul\0byte", 8)};
    a.user = "/home/pat/.local/share/kv3 \xE2\x82\xAC";
    a.play = 1;
    a.notes_once = 2;
    a.update = 3;
    a.update_failed = "setup 5 user";
    return a;
}

// Numbers outside the known states, below or above, fall back to "missing".
TEST(KitAnswer, FilesStateNames) {
    EXPECT_EQ(files_state_name(0), "missing");
    EXPECT_EQ(files_state_name(1), "ready");
    EXPECT_EQ(files_state_name(2), "incomplete");
    EXPECT_EQ(files_state_name(3), "missing");
    EXPECT_EQ(files_state_name(-1), "missing");
}

TEST(KitAnswer, Escapes) {
    EXPECT_EQ(json_escape(""), "\"\"");
    EXPECT_EQ(json_escape("a\"b\\c/d"), "\"a\\\"b\\\\c/d\"");
    EXPECT_EQ(json_escape("\t\n\r"), "\"\\t\\n\\r\"");
    EXPECT_EQ(json_escape(std::string("\x01\x08\x0c\x1f\0", 5)), "\"\\u0001\\u0008\\u000c\\u001f\\u0000\"");
    EXPECT_EQ(json_escape("\x7f\xC3\xA9 "), "\"\x7f\xC3\xA9 \"");
    EXPECT_EQ(json_string_list({}), "[]");
    EXPECT_EQ(json_string_list({"a", "b\\"}), "[\"a\", \"b\\\\\"]");
}

TEST(KitAnswer, EmptyRecordWithSetupAndPlay) {
    KitAnswer a;
    a.setup = 1;
    a.play = 1;
    // The state, the pending list and the needs are written even when empty, while empty texts
    // such as where and note, and the empty lists of notes, missing and lacks, are left out.
    EXPECT_EQ(write_kit_answer(a), R"({"kit": 1, "game": "", "version": "", "files": {"state": "missing"}, )"
                                   R"("first_run": {"pending": []}, "needs": [], "setup": 1, "play": 1})");
}

TEST(KitAnswer, FullRecordText) {
    // The raw literals are interrupted for the three UTF-8 bytes, because \x is not an escape
    // inside a raw string.
    EXPECT_EQ(write_kit_answer(full_answer()),
              R"({"kit": 1, "game": "korv3", "version": "1.4.0", "files": {"state": "incomplete", )"
              R"("where": "C:\\Games\\Korvash 3\\install", "data": "1.2", "missing": ["movies", )"
              R"("qbd\\reader.qbd"], "lacks": ["music"]}, "first_run": {"pending": ["movies"]}, )"
              R"("needs": ["something"], "note": "found by the search, not set up yet", "setup": 1, )"
              R"("notes": ["one \"quoted\"", "two\ttabbed\r\n", "nul\u0000byte"], )"
              R"("user": "/home/pat/.local/share/kv3 )"
              "\xE2\x82\xAC"
              R"(", "play": 1, "notes_once": 2, "update": 3, "update_failed": "setup 5 user"})");
}

TEST(KitAnswer, NotesOnceIsClampedOrLeftOut) {
    KitAnswer a;
    a.notes = {"a", "b"};
    // The writer cuts the count to the number of notes: 5 with two notes becomes 2. With no notes,
    // or a count of 0, the key is left out.
    a.notes_once = 5;
    EXPECT_NE(write_kit_answer(a).find(R"("notes_once": 2)"), std::string::npos);
    a.notes.clear();
    a.notes_once = 3;
    EXPECT_EQ(write_kit_answer(a).find("notes_once"), std::string::npos);
    a.notes = {"a"};
    a.notes_once = 0;
    EXPECT_EQ(write_kit_answer(a).find("notes_once"), std::string::npos);
    // These three numbers are written as they stand, even when negative; any limit on them is the
    // reader's affair.
    a.setup = -3;
    a.play = -1;
    a.update = -2;
    const std::string text = write_kit_answer(a);
    EXPECT_NE(text.find(R"("setup": -3)"), std::string::npos);
    EXPECT_NE(text.find(R"("play": -1)"), std::string::npos);
    EXPECT_NE(text.find(R"("update": -2)"), std::string::npos);
}

TEST(KitAnswer, RoundTrip) {
    const KitAnswer written = full_answer();
    const std::string text = write_kit_answer(written);
    kv3test::save_seed("fuzz_kit_answer", "full-" + std::to_string(std::hash<std::string>{}(text)), text);
    KitAnswer read;
    // Filled beforehand to show that a successful read does not touch the reason.
    std::string reason = "untouched";
    ASSERT_TRUE(read_kit_answer(text, read, &reason));
    EXPECT_EQ(reason, "untouched");
    EXPECT_EQ(read, written);

    // The clamps the reader applies on the way back.
    KitAnswer clamped = written;
    // The 9 is already cut to 3 by the writer, as there are three notes. The -4 does reach the
    // text and becomes 0 only on reading.
    clamped.notes_once = 9;
    clamped.update = -4;
    ASSERT_TRUE(read_kit_answer(write_kit_answer(clamped), read, nullptr));
    EXPECT_EQ(read.notes_once, 3);
    EXPECT_EQ(read.update, 0);
    clamped.notes_once = -1;
    ASSERT_TRUE(read_kit_answer(write_kit_answer(clamped), read, nullptr));
    EXPECT_EQ(read.notes_once, 0);

    // The record being read into still holds the full answer, so equality with a fresh one shows
    // that absent keys are reset to their defaults.
    ASSERT_TRUE(read_kit_answer(write_kit_answer(KitAnswer{}), read, nullptr));
    EXPECT_EQ(read, KitAnswer{});
}

TEST(KitAnswer, Refusals) {
    struct Case {
        std::string text;
        std::string reason;
    };
    // An empty text or a list under "kit" counts as no version at all. A version that is too new
    // is quoted as it was written, so "17x" and a number beyond 32 bits appear unchanged in the
    // reason.
    const Case cases[] = {
        {"x {\"kit\": 1}", "not a JSON object"},
        {"", "not a JSON object"},
        {"{}", "no \"kit\""},
        {R"({"kit": ""})", "no \"kit\""},
        {R"({"kit": [1]})", "no \"kit\""},
        {R"({"kit": 2})", "a newer kit (2)"},
        {R"({"kit": "17x"})", "a newer kit (17x)"},
        {R"({"kit": 99999999999})", "a newer kit (99999999999)"},
        {R"({"kit": 1} x)", "more after the object"},
        {R"({"kit": 1, })", "a string expected at 11"},
        {R"({"kit": 1, "notes": ["a" "b"]})", "',' or ']' expected at 25"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        kv3test::save_seed("fuzz_kit_answer", "refused-" + std::to_string(std::hash<std::string>{}(c.text)),
                           c.text);
        // Starts from a filled record so that a half-done read would show: a refusal has to leave
        // each field as it was.
        KitAnswer a = full_answer();
        std::string reason;
        EXPECT_FALSE(read_kit_answer(c.text, a, &reason));
        EXPECT_EQ(reason, c.reason);
        EXPECT_EQ(a, full_answer());
        // The reason is optional, and a refusal without one must not write through the null
        // pointer.
        EXPECT_FALSE(read_kit_answer(c.text, a, nullptr));
    }
}

TEST(KitAnswer, ReaderLeniencies) {
    struct Case {
        std::string text;
        KitAnswer expected;
    };
    // Applies one change to a default record, so that each case names only the fields that differ
    // from it.
    auto with = [](auto change) {
        KitAnswer a;
        change(a);
        return a;
    };
    // Versions below 2 are accepted, including 0, -5, 1.9 and even true. State names are
    // case-sensitive, so "Ready" reads as missing. Numbers may be quoted; 99999999999 is held at
    // 2147483647, and a negative update becomes 0 while a negative setup is kept. A "where"
    // outside "files" is an unknown key.
    const Case cases[] = {
        {" \r\n{\"kit\": 1}\n \t", {}},
        {R"({"kit": "1"})", {}},
        {R"({"kit": 1.9})", {}},
        {R"({"kit": 0, "game": "g"})", with([](KitAnswer& a) { a.game = "g"; })},
        {R"({"kit": -5})", {}},
        {R"({"kit": true})", {}},
        {R"({"kit": 1, "files": {"state": "Ready"}})", {}},
        {R"({"kit": 1, "files": {"state": "ready"}})",
         with([](KitAnswer& a) { a.files_state = FilesState::ready; })},
        {R"({"kit": 1, "update": -3, "setup": -3, "play": "-2"})", with([](KitAnswer& a) {
             a.setup = -3;
             a.play = -2;
         })},
        {R"({"kit": 1, "update": "7", "setup": 99999999999})", with([](KitAnswer& a) {
             a.update = 7;
             a.setup = 2147483647;
         })},
        // Values of the wrong kind read as empty; unknown keys are passed over.
        {R"({"kit": 1, "game": ["g"], "notes": "n", "new": {"x": [1, 2]}, "where": "w"})", {}},
        {R"({"kit": 1, "notes": ["a", "b"], "notes_once": 1})", with([](KitAnswer& a) {
             a.notes = {"a", "b"};
             a.notes_once = 1;
         })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        kv3test::save_seed("fuzz_kit_answer", "lenient-" + std::to_string(std::hash<std::string>{}(c.text)),
                           c.text);
        // Filled beforehand so that values left over from an earlier read would break the
        // comparison.
        KitAnswer a = full_answer();
        std::string reason;
        ASSERT_TRUE(read_kit_answer(c.text, a, &reason)) << reason;
        EXPECT_EQ(a, c.expected);
    }
}

// The answer is the last line of the output that begins (after blanks) with
// "{"; braces in log lines before it no longer spoil it.
TEST(KitAnswer, AnswerLineOfOutput) {
    const std::string answer = write_kit_answer(full_answer());
    struct Case {
        std::string output;
        std::string line;
    };
    // The line ending is dropped, \r included, but leading blanks stay in the result. When two
    // lines qualify the later one wins, and a lone "{" is returned as well, since the line is not
    // parsed here.
    const Case cases[] = {
        {answer + "\n", answer},
        {answer, answer},
        {"kv3: device {4d36e96c-e325-11ce-bfc1-08002be10318} found\r\n"
         "kv3: reading C:\\{braced}\\kv3.cfg\n" +
             answer + "\r\n",
         answer},
        {"{\"kit\": 1, \"game\": \"first\"}\nlog } line\n  \t" + answer + "\n", "  \t" + answer},
        {"no answer at all { here }\n", ""},
        {"", ""},
        {"\n\n", ""},
        {"{", "{"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        kv3test::save_seed("fuzz_kit_answer", "output-" + std::to_string(std::hash<std::string>{}(c.output)),
                           c.output);
        EXPECT_EQ(answer_line_of_output(c.output), c.line);
    }
    KitAnswer read;
    // Index 2 is the case with braces in its log lines; a case added before it in the table would
    // shift that index.
    ASSERT_TRUE(read_kit_answer(answer_line_of_output(cases[2].output), read, nullptr));
    EXPECT_EQ(read, full_answer());
}

}  // namespace
