/*
 * Drives the three calls that return to their caller, set_handler, report and reportf, through two
 * fake handlers, and checks what arrives. One fake stores the last report in a shared global and
 * counts calls; the other only counts. Since the installed handler is process-wide, the fixture
 * clears it and the globals before a test and clears the handler again afterwards, so tests can
 * run in any order.
 */
#include "draxel/qerror/qerr.h"

#include <cstdint>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace {

struct Received {
    std::uint32_t kind = 0;
    const char* source = nullptr;
    std::int32_t line = 0;
    const char* message = nullptr;
    std::optional<std::string> text;  // a copy of the message, taken during the call
    int calls = 0;
};

Received g_received;
int g_other_calls = 0;

// The message pointer from reportf leads to a buffer local to that call, so once it returns only
// `text` may be read. `message` is kept for null checks and address comparison.
void record(std::uint32_t kind, const char* source, std::int32_t line, const char* message) {
    g_received.kind = kind;
    g_received.source = source;
    g_received.line = line;
    g_received.message = message;
    g_received.text = message ? std::optional<std::string>(message) : std::nullopt;
    ++g_received.calls;
}

void other(std::uint32_t, const char*, std::int32_t, const char*) {
    ++g_other_calls;
}

class QerrTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_received = Received{};
        g_other_calls = 0;
        qerr::set_handler(nullptr);
    }
    void TearDown() override { qerr::set_handler(nullptr); }
};

TEST_F(QerrTest, NoHandlerDoesNothingAndNeverFormats) {
    qerr::report(1024, "src/rdr.c", 10, "Null node pointer.");
    // Formatting this would read from address 1; with no handler it must not be formatted at all.
    qerr::reportf(512, "src/rdr.c", 11, "%s", reinterpret_cast<const char*>(std::uintptr_t{1}));
    EXPECT_EQ(g_received.calls, 0);
}

TEST_F(QerrTest, ReportPassesTheValuesUnchanged) {
    qerr::set_handler(record);
    static const char source[] = "d:\\draxel\\qrdr\\qrdr.c";
    static const char message[] = "Invalid reader node type in qRdrReadNode";
    qerr::report(1024, source, 412, message);
    ASSERT_EQ(g_received.calls, 1);
    EXPECT_EQ(g_received.kind, 1024u);
    // For const char* operands EXPECT_EQ compares addresses, so this fails if report ever passes a
    // copy with equal text.
    EXPECT_EQ(g_received.source, source);
    EXPECT_EQ(g_received.line, 412);
    EXPECT_EQ(g_received.message, message);

    // The top of the unsigned range and a negative line show that neither value is narrowed,
    // range-checked or changed in sign.
    qerr::report(0xffffffffu, source, -7, message);
    EXPECT_EQ(g_received.kind, 0xffffffffu);
    EXPECT_EQ(g_received.line, -7);
}

TEST_F(QerrTest, NullSourceAndMessagePassedOnAsNull) {
    qerr::set_handler(record);
    qerr::report(256, nullptr, 35, nullptr);
    ASSERT_EQ(g_received.calls, 1);
    EXPECT_EQ(g_received.source, nullptr);
    EXPECT_EQ(g_received.message, nullptr);

    qerr::reportf(256, nullptr, 35, "%s", "x");
    EXPECT_EQ(g_received.source, nullptr);
    EXPECT_EQ(g_received.text, "x");

    qerr::reportf(256, "a.c", 1, nullptr);
    EXPECT_EQ(g_received.calls, 3);
    EXPECT_EQ(g_received.message, nullptr);
}

TEST_F(QerrTest, ReportfFormatsByPrintfRules) {
    qerr::set_handler(record);
    qerr::reportf(512, "light.c", 88, "Not enough MAX_LIGHTS: %d; requesting more.", 128);
    EXPECT_EQ(g_received.kind, 512u);
    EXPECT_EQ(g_received.line, 88);
    EXPECT_EQ(g_received.text, "Not enough MAX_LIGHTS: 128; requesting more.");

    qerr::reportf(256, "x.c", 1, "Failed to read (%s), using defaults", "declient.qrd");
    EXPECT_EQ(g_received.text, "Failed to read (declient.qrd), using defaults");

    // %5.2f rounds 3.14159 to 3.14 and pads it to five characters, hence the leading space; %-4s
    // pads "ab" on the right.
    qerr::reportf(1, "x.c", 35, "%5.2f|%-4s|%x|%%", 3.14159, "ab", 255u);
    EXPECT_EQ(g_received.text, " 3.14|ab  |ff|%");
}

TEST_F(QerrTest, LongMessagesAreCutTo511Characters) {
    qerr::set_handler(record);
    struct Case {
        std::size_t length;
        std::size_t expected;
    };
    // The lengths straddle the 512-byte buffer: 511 characters plus the terminator just fit, and
    // 512 lose one.
    for (Case c : {Case{0, 0}, Case{510, 510}, Case{511, 511}, Case{512, 511}, Case{600, 511}}) {
        std::string text;
        // A running alphabet rather than one repeated letter, so a shifted or damaged text differs
        // as well as a wrongly cut one.
        for (std::size_t i = 0; i < c.length; ++i) text.push_back(static_cast<char>('a' + i % 26));
        qerr::reportf(2048, "in.c", 1, "%s", text.c_str());
        ASSERT_TRUE(g_received.text.has_value());
        EXPECT_EQ(*g_received.text, text.substr(0, c.expected)) << "length " << c.length;
    }
}

TEST_F(QerrTest, InstallingReplacesAndNullClears) {
    qerr::set_handler(record);
    qerr::set_handler(other);
    qerr::report(3, "a.c", 1, "m");
    // Both entry points must reach the replacement handler, hence the expected count of 2.
    qerr::reportf(5, "a.c", 1, "%d", 1);
    EXPECT_EQ(g_received.calls, 0);
    EXPECT_EQ(g_other_calls, 2);

    qerr::set_handler(nullptr);
    qerr::report(3, "a.c", 1, "m");
    qerr::reportf(8192, "a.c", 1, "%d", 1);
    EXPECT_EQ(g_other_calls, 2);
    EXPECT_EQ(g_received.calls, 0);
}

}  // namespace
