// The reporter of unported operations: its log lines, the known table, the
// end-of-run summary with its line layout, and the report of old virtual calls.

#include "korv3/engine/base/unported_log.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "draxel/qgame/hook_form.h"
#include "draxel/qinterp/skipped_calls.h"
#include "draxel/qloc/text_table.h"

namespace {

// A stream the reporter writes into, read back as text.
class Capture {
public:
    // std::tmpfile gives null when no file can be opened. The destructor allows for that, while
    // take() needs a real stream, which is why the fixture's SetUp asserts file() before a test
    // body runs.
    Capture() : file_(std::tmpfile()) {}
    ~Capture() {
        if (file_ != nullptr) std::fclose(file_);
    }
    // Two objects holding the same stream would both close it, so copying is ruled out.
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

    std::FILE* file() const { return file_; }

    // Everything written so far; the next call gives only what follows.
    std::string take() {
        std::string out;
        // C streams opened for update need a flush or a reposition between writing and reading.
        // The flush here, and the seek to the end further down, make each change of direction
        // legal.
        std::fflush(file_);
        // read_ is the offset up to which earlier calls have read. After a first take() of 60
        // bytes the next one starts at byte 60, so a test can check that a repeated call printed
        // nothing.
        std::fseek(file_, static_cast<long>(read_), SEEK_SET);
        char buf[512];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, file_)) > 0) out.append(buf, n);
        read_ += out.size();
        // Back to the end, so that the reporter's next line is appended after what was just read.
        std::fseek(file_, 0, SEEK_END);
        return out;
    }

private:
    std::FILE* file_;
    std::size_t read_ = 0;
};

// Reports into a stream of its own, so the text holds the summary alone and not the lines that
// record() wrote to the fixture's capture.
std::string summary(const korv3::UnportedLog& log) {
    Capture c;
    log.report(c.file());
    return c.take();
}

// The same for the short line that stands in for the summary when the lists are not wanted.
std::string count_line(const korv3::UnportedLog& log) {
    Capture c;
    log.report_count(c.file());
    return c.take();
}

// A null text marks the argument as a number; the reporter picks the form to print by that pointer
// alone.
qgame::UnportedArg value(std::uint32_t v) {
    return {v, nullptr};
}
qgame::UnportedArg text(const char* t) {
    return {0, t};
}

// The result only points into v, so it is valid as long as the vector lives. A temporary vector
// passed in a call lasts until the full expression ends, which is long enough for the callee to
// read it.
qgame::UnportedArgs list(const std::vector<qgame::UnportedArg>& v) {
    return v.empty() ? qgame::UnportedArgs{} : qgame::UnportedArgs{v.data(), v.data() + v.size()};
}

// The summary's tail when the interpreter skipped nothing.
constexpr const char* kNoScriptCalls =
    "kv3: 0 script engine calls skipped (no port):\n"
    "kv3: 0 texts asked for that the message library lacks:\n";

// The skipped script calls and the missing texts are kept per process and not per log, so each
// test starts by clearing both. Without that, the fixed tails expected by the summary tests would
// depend on which tests ran before. The log itself is a fresh member for every test.
class UnportedLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(out.file(), nullptr);
        qint::skipped_calls().clear();
        qloc::clear_missing_texts();
    }
    void TearDown() override { qint::skipped_calls().clear(); }

    // Sends the log lines to the fixture's capture, where out.take() picks them up; nothing goes
    // to the error stream.
    std::int64_t record(const char* name, const std::vector<qgame::UnportedArg>& args = {}) {
        return log.record(name, list(args), out.file());
    }

    korv3::UnportedLog log;
    Capture out;
};

TEST_F(UnportedLogTest, ALabelIsLoggedOnceAndCountedEveryTime) {
    // The first call fixes the arguments that are shown. The two later calls come with other
    // arguments or none, and they raise the count to 3 without printing.
    EXPECT_EQ(record("0x004ac860", {value(1), value(2)}), 0);
    EXPECT_EQ(out.take(), "kv3: not ported: 0x004ac860( 0x1 0x2 ) -> 0 (logged once)\n");
    EXPECT_EQ(record("0x004ac860", {value(3), text("other")}), 0);
    EXPECT_EQ(record("0x004ac860"), 0);
    EXPECT_EQ(out.take(), "");

    // The count is per label, whatever the arguments were.
    EXPECT_EQ(log.counts().at("0x004ac860"), 3u);
    EXPECT_EQ(summary(log), std::string("kv3: 1 original functions reached that are not ported:\n"
                                        "  0x004ac860 x3\n"
                                        "kv3: 0 more reached, known (the program's own, deferred, or "
                                        "without effect):\n") +
                                kNoScriptCalls);
}

// A label is counted by its text, also when it comes in a buffer that held
// another label before (the old call reports print theirs into one), and a
// copy of the log counts on its own.
TEST_F(UnportedLogTest, ALabelInAReusedBufferIsCountedByItsText) {
    // record() remembers recent labels by the address of their text. Here one address carries two
    // labels in turn, so a lookup that trusted the address alone would add the calls for vt+0x24
    // to vt+0x10.
    char label[16] = "vt+0x10";
    EXPECT_EQ(record(label), 0);
    EXPECT_EQ(record(label), 0);
    std::snprintf(label, sizeof label, "vt+0x24");
    EXPECT_EQ(record(label), 0);
    EXPECT_EQ(
        out.take(),
        "kv3: not ported: vt+0x10( ) -> 0 (logged once)\nkv3: not ported: vt+0x24( ) -> 0 (logged once)\n");
    // Going back to the first text must find the old entry again: its count goes from 2 to 3 and
    // no second line appears.
    std::snprintf(label, sizeof label, "vt+0x10");
    EXPECT_EQ(record(label), 0);
    EXPECT_EQ(out.take(), "");
    EXPECT_EQ(log.counts().at("vt+0x10"), 3u);
    EXPECT_EQ(log.counts().at("vt+0x24"), 1u);

    // The remembered entries are iterators into one log's map. A copy that went on using the
    // source's iterators would count in the wrong map, and after the source is replaced it would
    // reach entries that are gone. The copy takes over 3 calls and adds one before and one after
    // the replacement, which makes 5.
    korv3::UnportedLog copy = log;
    copy.record(label, {}, out.file());
    log = korv3::UnportedLog{};
    copy.record(label, {}, out.file());
    EXPECT_EQ(copy.counts().at("vt+0x10"), 5u);
    EXPECT_TRUE(log.counts().empty());
    // The emptied log must not use an entry remembered from before the assignment either; the
    // label starts again at 1.
    EXPECT_EQ(record(label), 0);
    EXPECT_EQ(log.counts().at("vt+0x10"), 1u);
}

TEST_F(UnportedLogTest, FormattingCallsAreNeitherCountedNorLogged) {
    // Five rounds show that the exemption holds on repeats as well as on the first call, where a
    // log line would otherwise come.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(record("sprintf", {text("%d"), value(7)}), 0);
        EXPECT_EQ(record("CString::Format"), 0);
    }
    EXPECT_EQ(out.take(), "");
    EXPECT_TRUE(log.counts().empty());
    // With the two names absent from the counts, neither list of the summary can mention them.
    const std::string s = summary(log);
    EXPECT_EQ(s.find("sprintf"), std::string::npos);
    EXPECT_EQ(s.find("CString"), std::string::npos);
    EXPECT_EQ(count_line(log),
              "kv3: 0 original functions reached are not ported (--verbose lists them and 0 known)\n");

    // Only the exact names are exempt.
    record("sprintf ");
    record("CString::FormatV");
    EXPECT_EQ(out.take(),
              "kv3: not ported: sprintf ( ) -> 0 (logged once)\n"
              "kv3: not ported: CString::FormatV( ) -> 0 (logged once)\n");
    EXPECT_EQ(log.counts().size(), 2u);
}

TEST_F(UnportedLogTest, AKnownLabelIsCountedAndListedWithItsNoteButNeverLogged) {
    // Three calls reach two known labels. The summary's known heading counts labels and not calls,
    // so it says 2, while the x2 beside 0x00576c50 keeps the number of calls.
    EXPECT_EQ(record("0x00576c50", {value(5)}), 0);
    EXPECT_EQ(record("0x00576c50"), 0);
    EXPECT_EQ(record("vt+0x7c"), 0);
    EXPECT_EQ(record("0x00400000"), 0);
    // Only the unknown label has written a line; the three known calls before it left the stream
    // empty.
    EXPECT_EQ(out.take(), "kv3: not ported: 0x00400000( ) -> 0 (logged once)\n");

    EXPECT_EQ(summary(log),
              std::string("kv3: 1 original functions reached that are not ported:\n"
                          "  0x00400000 x1\n"
                          "kv3: 2 more reached, known (the program's own, deferred, or without effect):\n"
                          "  0x00576c50 x2: own: qutl::crc32 builds its table on first use\n"
                          "  vt+0x7c x1: deferred: developer only (the 25 lines cleared)\n") +
                  kNoScriptCalls);
    EXPECT_EQ(count_line(log),
              "kv3: 1 original functions reached are not ported (--verbose lists them and 2 known)\n");
}

TEST_F(UnportedLogTest, ArgumentTexts) {
    struct Row {
        const char* label;
        std::vector<qgame::UnportedArg> args;
        const char* line;
    };
    // Each row needs a label of its own, since all rows go through the same log and a repeated
    // label would print nothing. Zero is shown as a bare 0 because the # flag of printf adds 0x
    // only to values other than zero. The 33-character text loses its last character, the x,
    // without any sign of the cut.
    const Row rows[] = {
        {"none", {}, "kv3: not ported: none( ) -> 0 (logged once)\n"},
        {"zero", {value(0)}, "kv3: not ported: zero( 0 ) -> 0 (logged once)\n"},
        {"byte", {value(255)}, "kv3: not ported: byte( 0xff ) -> 0 (logged once)\n"},
        {"word",
         {value(0xffffffffu), value(0x3f800000u)},
         "kv3: not ported: word( 0xffffffff 0x3f800000 ) -> 0 (logged once)\n"},
        {"empty text", {text("")}, "kv3: not ported: empty text( \"\" ) -> 0 (logged once)\n"},
        {"text 32",
         {text("0123456789abcdef0123456789ABCDEF")},
         "kv3: not ported: text 32( \"0123456789abcdef0123456789ABCDEF\" ) -> 0 (logged once)\n"},
        {"text 33",
         {text("0123456789abcdef0123456789ABCDEFx")},
         "kv3: not ported: text 33( \"0123456789abcdef0123456789ABCDEF\" ) -> 0 (logged once)\n"},
        // A record with a text shows the text, whatever its value.
        {"text wins",
         {{0x1234, "mech.dat"}},
         "kv3: not ported: text wins( \"mech.dat\" ) -> 0 (logged once)\n"},
        {"mixed",
         {value(0x100003), text("Loading InOut data"), value(0)},
         "kv3: not ported: mixed( 0x100003 \"Loading InOut data\" 0 ) -> 0 (logged once)\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        EXPECT_EQ(record(row.label, row.args), 0);
        EXPECT_EQ(out.take(), row.line);
    }
}

TEST_F(UnportedLogTest, ATextIsReadNoFurtherThanItsFirst32Characters) {
    // No terminating zero: only the 32 shown characters may be read.
    char unterminated[32];
    // The array is filled to its last byte, so a read of a 33rd character looking for the end
    // would leave it. The precision in the reporter's format makes printf stop before that.
    std::memset(unterminated, 'q', sizeof unterminated);
    record("0x00400010", {{0, unterminated}});
    EXPECT_EQ(out.take(),
              "kv3: not ported: 0x00400010( \"" + std::string(32, 'q') + "\" ) -> 0 (logged once)\n");
}

TEST_F(UnportedLogTest, AReportWithoutALabelIsIgnored) {
    // With no label there is nothing to count under, so the call returns 0 and leaves neither a
    // line nor an entry.
    EXPECT_EQ(record(nullptr, {value(1)}), 0);
    EXPECT_EQ(out.take(), "");
    EXPECT_TRUE(log.counts().empty());
}

// The summary's first list: six labels a line, each line led by two blanks.
TEST_F(UnportedLogTest, UnknownLabelsStandSixToALine) {
    struct Row {
        int labels;
        const char* list;
    };
    // The sizes stand on both sides of the line break: 6 fills one line without opening an empty
    // second, 7 starts the second, 13 starts the third, and 0 leaves the heading alone.
    const Row rows[] = {
        {0, "kv3: 0 original functions reached that are not ported:\n"},
        {1, "kv3: 1 original functions reached that are not ported:\n  u00 x1\n"},
        {6,
         "kv3: 6 original functions reached that are not ported:\n"
         "  u00 x1 u01 x2 u02 x3 u03 x4 u04 x5 u05 x6\n"},
        {7,
         "kv3: 7 original functions reached that are not ported:\n"
         "  u00 x1 u01 x2 u02 x3 u03 x4 u04 x5 u05 x6\n"
         "  u06 x7\n"},
        {13,
         "kv3: 13 original functions reached that are not ported:\n"
         "  u00 x1 u01 x2 u02 x3 u03 x4 u04 x5 u05 x6\n"
         "  u06 x7 u07 x8 u08 x9 u09 x10 u10 x11 u11 x12\n"
         "  u12 x13\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.labels);
        // A new log for each row keeps the counts of one row out of the next. The single log lines
        // still go to the fixture's capture, but they are not looked at here.
        korv3::UnportedLog fresh;
        for (int i = 0; i < row.labels; ++i) {
            char label[16];
            // Two digits keep the byte order of the labels equal to their number order; without
            // the padding u10 would come before u2.
            std::snprintf(label, sizeof label, "u%02d", i);
            // Label i is recorded i + 1 times, so u00 shows x1 and u12 shows x13, and a count
            // printed beside the wrong label would be noticed.
            for (int n = 0; n <= i; ++n) fresh.record(label, {}, out.file());
            // A known label among them is not in this list and does not break its lines.
            fresh.record("0x00609980", {}, out.file());
        }
        const std::string s = summary(fresh);
        // The known label is recorded once in each round of the loop, so it forms one entry in
        // every row except the one with no labels, where the loop does not run.
        const std::string known_heading =
            "kv3: " + std::string(row.labels ? "1" : "0") + " more reached, known";
        ASSERT_NE(s.find(known_heading), std::string::npos) << s;
        // Searching from position 1 passes over the heading at the start and finds the next one,
        // so the piece before it is exactly the first list with its heading.
        EXPECT_EQ(s.substr(0, s.find("kv3: ", 1)), row.list);
    }
}

TEST_F(UnportedLogTest, SummaryListsLabelsInByteOrder) {
    // The labels are recorded out of order on purpose. Strings compare by unsigned bytes, so the
    // digit comes first, then the capital, the bracket, the small letter, and last the text whose
    // first byte is 0xc3. The two known labels are sorted within their own list.
    for (const char* label :
         {"zeta", "\xc3\xa9t\xc3\xa9", "Alpha", "0x1", "[0x00608e41]", "0x00576d90", "0x00526510"}) {
        record(label);
    }
    EXPECT_EQ(
        summary(log),
        std::string("kv3: 5 original functions reached that are not ported:\n"
                    "  0x1 x1 Alpha x1 [0x00608e41] x1 zeta x1 \xc3\xa9t\xc3\xa9 x1\n"
                    "kv3: 2 more reached, known (the program's own, deferred, or without effect):\n"
                    "  0x00526510 x1: own: qModel's start, the port's struct initialisers; what differs "
                    "is unread or set first (module-starts.md)\n"
                    "  0x00576d90 x1: own: the back buffer's size, qvid's Surface (lock_3d); here only "
                    "the targets' arguments\n") +
            kNoScriptCalls);
}

// The summary's last list: four names a line, the interpreter's "e." cut.
TEST_F(UnportedLogTest, SkippedScriptCallsStandFourToALine) {
    // The names surround the rule for cutting the prefix: only a leading e followed by a dot goes.
    // A lone e, engine().set_name and ex.y stay whole, and a name of just the prefix becomes
    // empty.
    qint::count_skipped_call("e.world_set_fog_type");
    qint::count_skipped_call("e.world_set_fog_type");
    qint::count_skipped_call("x");
    qint::count_skipped_call("e.");
    qint::count_skipped_call("e");
    qint::count_skipped_call("engine().set_name");
    qint::count_skipped_call("ex.y");
    qint::count_skipped_call(nullptr);
    for (int i = 0; i < 3; ++i) qint::count_skipped_call("fn");
    // Seven distinct names; the null one adds no entry.
    EXPECT_EQ(qint::skipped_calls().size(), 7u);
    EXPECT_EQ(qint::skipped_calls().at("fn"), 3u);

    // The order is that of the full names, before the cut. That is why world_set_fog_type stands
    // ahead of engine().set_name, and why the empty name shows as a gap before its x1.
    EXPECT_EQ(summary(log),
              "kv3: 0 original functions reached that are not ported:\n"
              "kv3: 0 more reached, known (the program's own, deferred, or without effect):\n"
              "kv3: 7 script engine calls skipped (no port):\n"
              "  e x1  x1 world_set_fog_type x2 engine().set_name x1\n"
              "  ex.y x1 fn x3 x x1\n"
              "kv3: 0 texts asked for that the message library lacks:\n");

    // Exactly four names must fill one line and not open an empty one after it.
    qint::skipped_calls().clear();
    qint::count_skipped_call("e.a");
    qint::count_skipped_call("e.b");
    qint::count_skipped_call("e.c");
    qint::count_skipped_call("e.d");
    const std::string s = summary(log);
    EXPECT_EQ(s.substr(s.find("kv3: 4 script")),
              "kv3: 4 script engine calls skipped (no port):\n  a x1 b x1 c x1 d x1\n"
              "kv3: 0 texts asked for that the message library lacks:\n");
}

TEST_F(UnportedLogTest, TheCountLineWithoutVerbose) {
    // Five distinct labels are reached in six calls. 0x00400000 and entity+0xde are unknown, the
    // other three are in the known table, which gives the 2 and the 3 of the line.
    record("0x00400000");
    record("0x00400000");
    record("hudline.vt+0x7c");
    record("entity+0xde");
    record("0x00535ed0");
    record("0x00516f00");
    EXPECT_EQ(count_line(log),
              "kv3: 2 original functions reached are not ported (--verbose lists them and 3 known)\n");
    EXPECT_EQ(log.unknown_count(), 2u);
}

TEST(KnownUnported, HoldsTheFortyRoutinesWithTheirNotes) {
    // The check runs one way: every label here must be in the table with a note, while rows that
    // the table holds beyond these do not fail it.
    const char* const labels[] = {
        "0x005561a0",       "0x005561e0", "0x00516f50", "[0x0072f3f0]", "0x00557f90",      "0x00558290",
        "0x00576d90",       "0x00576da0", "0x00576dc0", "vt+0x7c",      "hudline.vt+0x7c", "0x0040f7f0",
        "0x0043c820.debug", "0x00609980", "0x0040f890", "0x0040fef0",   "0x004b52e0",      "0x0047f2b0",
        "0x00518790",       "0x005269e0", "0x004f8f20", "0x004f3540",   "0x00558070",      "0x005a7e10",
        "0x005a7f90",       "0x00576c50", "0x00535ed0", "0x004f8f60",   "0x00537520",      "0x00519e50",
        "0x00526510",       "0x005578f0", "0x00557b30", "0x00575f70",   "0x00576c60",      "0x00516f00",
        "0x00526780",       "0x00557b10", "0x005646d0", "0x005a8390",
    };
    // Guards the list itself, so that a label dropped by an edit here stops the build instead of
    // quietly narrowing the test.
    static_assert(sizeof labels / sizeof labels[0] == 40);
    for (const char* label : labels) {
        SCOPED_TRACE(label);
        const char* note = korv3::known_unported(label);
        // This has to be an assertion that ends the test, because the next line builds a string
        // from the note and that needs a real pointer.
        ASSERT_NE(note, nullptr);
        const std::string n(note);
        EXPECT_TRUE(n.starts_with("own: ") || n.starts_with("deferred: ") || n.starts_with("no effect: "))
            << n;
    }

    struct Row {
        const char* label;
        const char* note;
    };
    // A sample of notes compared in full, since the loop above looks only at how each one begins.
    const Row rows[] = {
        {"0x005561a0",
         "own: qrdr reads the archives through the mounts (qutl::mount); the loose-text path is unused"},
        {"[0x0072f3f0]", "own: the fog is qrndr::device_fog in the Render3D pass"},
        {"hudline.vt+0x7c", "deferred: developer only (the 25 lines cleared)"},
        {"0x0043c820.debug",
         "deferred: developer only (the HUD frame's debug numbers into the five debug texts, hud.md)"},
        {"0x00609980",
         "no effect: the pocket's network element ([0x00609980]'s by its +0x20), 0 outside a network game"},
        {"0x00519e50",
         "no effect: qFont's bitmap fonts, loaded but never drawn or measured in 1.2 (only TextBase's own "
         "vtable "
         "reaches its draw, and no object keeps it; its centring needs +0x238, which nothing sets; twod.md "
         "section 4)"},
        {"0x005a8390",
         "own: a target's centroid and target nodes (qent::marker_nodes); its name is 0, its +0x0c unread"},
    };
    for (const Row& row : rows) EXPECT_STREQ(korv3::known_unported(row.label), row.note) << row.label;

    // Near misses: the lookup is exact, so a shortened label, another letter case, a trailing
    // blank or a missing suffix finds nothing. sprintf is absent too, because record() drops it
    // before it asks the table.
    for (const char* other :
         {"", "0x00576c5", "0x00576C50", "0x00576c50 ", "vt+0x7", "[0x0072f3f0]=", "0x0043c820", "sprintf"}) {
        EXPECT_EQ(korv3::known_unported(other), nullptr) << other;
    }
}

TEST(KnownUnported, FirstUseFromSeveralThreadsSeesOneTable) {
    std::vector<const char*> seen(4, nullptr);
    std::vector<std::thread> threads;
    // The vector has its full size before the threads start, so its elements stay in place and
    // each thread writes only its own.
    for (std::size_t i = 0; i < seen.size(); ++i) {
        threads.emplace_back([&seen, i] { seen[i] = korv3::known_unported("0x00576c60"); });
    }
    // The joins come before the comparison: they make the threads' writes visible here.
    for (std::thread& t : threads) t.join();
    // This compares addresses and not texts, so all threads must have been given the very same
    // note.
    for (const char* note : seen) EXPECT_EQ(note, seen[0]);
    EXPECT_STREQ(
        seen[0],
        "own: qutl's search paths freed (0x00576250); the port's are the mounts, freed at the process's end");
}

TEST(OldRoutineLabel, EightLowerCaseHexDigits) {
    struct Row {
        std::uint32_t address;
        const char* label;
    };
    const Row rows[] = {{0x004ac860u, "0x004ac860"},
                        {0, "0x00000000"},
                        {0xffffffffu, "0xffffffff"},
                        {0xabcdef01u, "0xabcdef01"}};
    for (const Row& row : rows) {
        char buf[16];
        // Filled with a mark other than zero, so the comparison below holds only if the function
        // writes its own terminator.
        std::memset(buf, '#', sizeof buf);
        korv3::old_routine_label(buf, row.address);
        EXPECT_STREQ(buf, row.label);
    }
}

// A reporter that records what reaches its slot 1.
class Recording : public qgame::Unported {
public:
    // Label and list are copied because report_old_call builds both in local arrays that are gone
    // after it returns. The text pointers inside the arguments are kept as they are and still
    // belong to the test.
    std::int64_t unported(const char* name, qgame::UnportedArgs args) override {
        labels.emplace_back(name);
        lists.emplace_back(args.begin, args.end);
        return answer;
    }
    std::vector<std::string> labels;
    std::vector<std::vector<qgame::UnportedArg>> lists;
    std::int64_t answer = 0;
};

TEST(ReportOldCall, PassesTheHandleAndTheFirstThreeArguments) {
    Recording r;
    // A value other than 0 shows that the reporter's answer is handed back and not replaced by a
    // fixed 0.
    r.answer = 7;
    const std::vector<qgame::UnportedArg> five = {value(1), text("two"), value(3), value(4), value(5)};
    EXPECT_EQ(korv3::report_old_call(r, 0x100003u, 0x30u, list(five)), 7);
    EXPECT_EQ(korv3::report_old_call(r, 0x100004u, 0xffffffffu, list({value(9)})), 7);
    EXPECT_EQ(korv3::report_old_call(r, 0x100005u, 0u, {}), 7);

    ASSERT_EQ(r.labels.size(), 3u);
    EXPECT_EQ(r.labels[0], "vt+0x30");
    // The largest offset gives the longest label, 13 characters, which must fit uncut in the label
    // buffer.
    EXPECT_EQ(r.labels[1], "vt+0xffffffff");
    EXPECT_EQ(r.labels[2], "vt+0x0");
    // The handle takes the first of four places, so of the five arguments 1, "two" and 3 remain
    // and the last two are dropped. Shorter lists are not padded: one argument gives two entries,
    // none gives the handle alone.
    ASSERT_EQ(r.lists[0].size(), 4u);
    EXPECT_EQ(r.lists[0][0].value, 0x100003u);
    EXPECT_EQ(r.lists[0][0].text, nullptr);
    EXPECT_EQ(r.lists[0][1].value, 1u);
    EXPECT_STREQ(r.lists[0][2].text, "two");
    EXPECT_EQ(r.lists[0][3].value, 3u);
    ASSERT_EQ(r.lists[1].size(), 2u);
    EXPECT_EQ(r.lists[1][1].value, 9u);
    ASSERT_EQ(r.lists[2].size(), 1u);
    EXPECT_EQ(r.lists[2][0].value, 0x100005u);
}

// The facade's slot 1 as it will be: the reporter behind qgame::Unported.
class Facade : public qgame::Unported {
public:
    // The stream is borrowed and must outlive the object; the destructor does not close it.
    explicit Facade(std::FILE* out) : out_(out) {}
    std::int64_t unported(const char* name, qgame::UnportedArgs args) override {
        return log.record(name, args, out_);
    }
    korv3::UnportedLog log;

private:
    std::FILE* out_;
};

TEST_F(UnportedLogTest, AnOldVirtualCallIsLoggedOnceUnderItsOffset) {
    Facade facade(out.file());
    const std::vector<qgame::UnportedArg> five = {value(1), text("two"), value(0), value(4), value(5)};
    // The second call writes its label into a new local buffer, which may or may not lie at the
    // old address. The result must be the same either way: one line, counted twice.
    EXPECT_EQ(korv3::report_old_call(facade, 0x100003u, 0x30u, list(five)), 0);
    EXPECT_EQ(korv3::report_old_call(facade, 0x100003u, 0x30u, list(five)), 0);
    EXPECT_EQ(out.take(), "kv3: not ported: vt+0x30( 0x100003 0x1 \"two\" 0 ) -> 0 (logged once)\n");

    // The offset 0x7c yields the label vt+0x7c, which is in the known table, so the call is
    // counted and prints nothing.
    EXPECT_EQ(korv3::report_old_call(facade, 0x100003u, 0x7cu, list(five)), 0);
    EXPECT_EQ(out.take(), "");
    EXPECT_EQ(facade.log.counts().at("vt+0x30"), 2u);
    EXPECT_EQ(facade.log.counts().at("vt+0x7c"), 1u);
}

// A hook interface whose defaults reach the reporter: the texts of packed arguments.
#define LOG_SAMPLE_HOOKS(X, OWN)                              \
    X(void, progress, "0x004050d0", (float v), (v))           \
    X(void, set_byte, "[0x006061cc]=", (std::uint8_t b), (b)) \
    X(void, set_signed, "obj+0x10=", (std::int8_t b), (b))    \
    X(int, world_index, "game.vt+0x54", (), ())               \
    X(bool, is_open, "0x00405120", (const char* name), (name))

class LogSampleHooks : public qgame::Unported {
public:
    // The list is expanded twice, here for the declarations and below for the definitions, so a
    // row added to it appears in both.
    LOG_SAMPLE_HOOKS(KV3_HOOK_DECLARE, KV3_HOOK_OWN_DECLARE)
};

// Puts the class name in front of the row's five columns, as the defining macro takes it first.
#define LOG_SAMPLE_DEFINE(R, N, L, P, A) KV3_HOOK_DEFINE(LogSampleHooks, R, N, L, P, A)
LOG_SAMPLE_HOOKS(LOG_SAMPLE_DEFINE, LOG_SAMPLE_DEFINE)

class WiredSample : public LogSampleHooks {
public:
    // The target is borrowed. In the test below the facade is declared before the hooks and so is
    // destroyed after them.
    explicit WiredSample(qgame::Unported* engine) : engine_(engine) {}
    std::int64_t unported(const char* name, qgame::UnportedArgs args) override {
        // Copies the range and not the arguments, which still belong to the caller and are read
        // before this call returns.
        const qgame::UnportedArgs copy = args;
        return engine_->unported(name, copy);
    }

private:
    qgame::Unported* engine_;
};

TEST_F(UnportedLogTest, DefaultsOfAWiredImplementationReachTheReporter) {
    Facade facade(out.file());
    WiredSample hooks(&facade);
    // The float arrives as its bit pattern, 1.0f as 0x3f800000. The unsigned byte 0xff stays 0xff,
    // while the signed -1 is widened with its sign to 0xffffffff.
    hooks.progress(1.0f);
    hooks.set_byte(0xff);
    hooks.set_signed(-1);
    EXPECT_EQ(hooks.world_index(), 0);
    EXPECT_FALSE(hooks.is_open("a name much longer than thirty-two characters"));
    // The second call has another value but the same label, so it adds to the count and gives no
    // sixth line.
    hooks.progress(2.0f);
    EXPECT_EQ(out.take(),
              "kv3: not ported: 0x004050d0( 0x3f800000 ) -> 0 (logged once)\n"
              "kv3: not ported: [0x006061cc]=( 0xff ) -> 0 (logged once)\n"
              "kv3: not ported: obj+0x10=( 0xffffffff ) -> 0 (logged once)\n"
              "kv3: not ported: game.vt+0x54( ) -> 0 (logged once)\n"
              "kv3: not ported: 0x00405120( \"a name much longer than thirty-t\" ) -> 0 (logged once)\n");
    EXPECT_EQ(facade.log.counts().at("0x004050d0"), 2u);
}

TEST(UnportedLogStderr, WritesToTheStandardErrorStreamByDefault) {
    // This test runs without the fixture, so it has to empty the shared store of script calls by
    // itself before it compares a whole summary.
    qint::skipped_calls().clear();
    korv3::UnportedLog log;
    ::testing::internal::CaptureStderr();
    // No stream is passed in these three calls; the capture of the error stream must hold all of
    // their output, in call order.
    log.record("0x00400abc", {});
    log.report();
    log.report_count();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err,
              "kv3: not ported: 0x00400abc( ) -> 0 (logged once)\n"
              "kv3: 1 original functions reached that are not ported:\n"
              "  0x00400abc x1\n"
              "kv3: 0 more reached, known (the program's own, deferred, or without effect):\n"
              "kv3: 0 script engine calls skipped (no port):\n"
              "kv3: 0 texts asked for that the message library lacks:\n"
              "kv3: 1 original functions reached are not ported (--verbose lists them and 0 known)\n");
}

// The texts the game asked the message library for and did not find are
// listed after the not-ported routines, each id once in order; the count line
// without --verbose says how many, and says nothing when none are missing.
TEST_F(UnportedLogTest, TheSummaryListsTheTextsTheMessageLibraryLacks) {
    // The table is a local that is installed by its address, so it has to be taken out again
    // before the test ends.
    qloc::TextTable table;
    table.texts[7] = "Korvash Test";
    qloc::install_table(&table);
    EXPECT_EQ(count_line(log).find("texts"), std::string::npos);
    // Id 7 is in the table and is not reported. 3553 is asked for twice and listed once, and the
    // ids come out sorted as numbers, with the negative one first.
    for (const std::int32_t id : {3553, 7, 12, 3553, -4}) (void)qloc::callbacks().id_to_text(id);
    const std::string s = summary(log);
    EXPECT_EQ(s.substr(s.find("kv3: 3 texts")), "kv3: 3 texts asked for that the message library lacks:\n  -4 12 3553\n");
    const std::string lines = count_line(log);
    EXPECT_EQ(lines.substr(0, lines.find('\n') + 1),
              "kv3: 3 texts asked for that the message library lacks (--verbose lists them)\n");
    // The not-ported line must start right after the first line break: the line about the texts
    // goes before it and does not replace it.
    EXPECT_EQ(lines.find("kv3: 0 original functions reached are not ported"), lines.find('\n') + 1);
    qloc::install_table(nullptr);
    // Leaves the shared store empty for tests that, like the one on the error stream, do not clear
    // it themselves.
    qloc::clear_missing_texts();
}

}  // namespace
