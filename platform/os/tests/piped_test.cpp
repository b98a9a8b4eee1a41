/*
 * Starts the program named by KV3_FD_LISTER and talks to it through pipes. The helper reports its
 * open descriptors first, then echoes its input until that input ends. The tests follow that
 * order: start, write or close the input, read until the output ends, then wait for the exit code.
 */
#include "platform/os/piped.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

namespace {

using platform::os::PipedOptions;
using platform::os::PipeStatus;

// Everything the child writes until its output ends.
std::string read_all(platform::os::PipedProcess& child) {
    std::string text;
    char buffer[256];
    for (;;) {
        // Set anew each round, so a read that left the status alone would end the loop instead of
        // repeating.
        PipeStatus status = PipeStatus::failed;
        const std::size_t n = child.read(buffer, sizeof buffer, status);
        if (status == PipeStatus::ready) {
            text.append(buffer, n);
        } else if (status == PipeStatus::not_ready) {
            usleep(1000);
        } else {
            // A closed pipe and a failed read both end here, so lost output shows only when the
            // caller compares the text.
            return text;
        }
    }
}

PipedOptions lister(std::vector<std::string> extra = {}) {
    PipedOptions options;
    options.arguments = {KV3_FD_LISTER};
    for (std::string& a : extra) options.arguments.push_back(std::move(a));
    return options;
}

TEST(Piped, TheChildHoldsOnlyItsStandardStreams) {
    // A descriptor of ours that anyone's child would inherit.
    const int leaky = ::open("/dev/null", O_RDONLY);
    // Were 0, 1 or 2 free, the descriptor would take a standard stream's number and the listing
    // could not reveal a leak.
    ASSERT_GE(leaky, 3);
    std::string reason;
    auto child = platform::os::start_piped_program(lister(), &reason);
    ASSERT_TRUE(child) << reason;
    // The child reads its input to the end before it finishes; left open, read_all would poll
    // forever.
    child->close_input();
    EXPECT_EQ(read_all(*child), "fds 0 1 2\n");
    int code = -1;
    EXPECT_TRUE(child->wait(true, &code));
    EXPECT_EQ(code, 3);

    // Marking: our descriptor no longer goes to children started elsewhere.
    EXPECT_EQ(::fcntl(leaky, F_GETFD) & FD_CLOEXEC, 0);
    // The check above must come first: it shows the flag was clear before this call, so the change
    // seen after it is the call's doing.
    EXPECT_GE(platform::os::mark_descriptors_close_on_exec(), 0);
    EXPECT_NE(::fcntl(leaky, F_GETFD) & FD_CLOEXEC, 0);
    ::close(leaky);
}

TEST(Piped, StreamsAsAsked) {
    struct Case {
        bool stdin_pipe;
        bool joined;
        const char* mode;
        std::string input;
        std::string output;
    };
    // In the joined case the error text arrives through the same pipe as the listing, ahead of it.
    const Case cases[] = {
        {true, false, "", "hello", "fds 0 1 2\nhello"},
        {false, false, "", "", "fds 0 1 2\n"},
        {true, true, "err", "x", "to stderr\nfds 0 1 2\nx"},
    };
    for (const Case& c : cases) {
        PipedOptions options = lister({c.mode});
        options.stdin_pipe = c.stdin_pipe;
        options.stderr_joined = c.joined;
        auto child = platform::os::start_piped_program(options, nullptr);
        ASSERT_TRUE(child);
        PipeStatus status = PipeStatus::failed;
        if (c.stdin_pipe) {
            EXPECT_EQ(child->write(c.input.data(), c.input.size(), status), c.input.size());
            EXPECT_EQ(status, PipeStatus::ready);
            child->close_input();
        } else {
            // With no input pipe a write takes nothing and reports failed, unlike the closed
            // reported for a child that is gone.
            EXPECT_EQ(child->write("x", 1, status), 0u);
            EXPECT_EQ(status, PipeStatus::failed);
        }
        EXPECT_EQ(read_all(*child), c.output);
        EXPECT_TRUE(child->wait(true, nullptr));
    }
}

TEST(Piped, SilentChildIsNotReadyUntilKilled) {
    auto child = platform::os::start_piped_program(lister(), nullptr);
    ASSERT_TRUE(child);
    char buffer[64];
    PipeStatus status = PipeStatus::failed;
    // Its listing comes first; then it waits for input that never comes.
    std::string got;
    // The listing may come in pieces. Reading through its newline leaves nothing buffered, so the
    // next read must be not_ready.
    while (got.find('\n') == std::string::npos) {
        const std::size_t n = child->read(buffer, sizeof buffer, status);
        if (status == PipeStatus::ready) got.append(buffer, n);
    }
    EXPECT_EQ(child->read(buffer, sizeof buffer, status), 0u);
    EXPECT_EQ(status, PipeStatus::not_ready);
    // Without blocking, wait gives false while the child still runs.
    EXPECT_FALSE(child->wait(false, nullptr));
    EXPECT_TRUE(child->kill(true));
    int code = 0;
    EXPECT_TRUE(child->wait(true, &code));
    // Death by a signal is reported as 128 plus its number, here 137 for SIGKILL.
    EXPECT_EQ(code, 128 + 9);
    // Once wait has collected the child there is nothing left to kill.
    EXPECT_FALSE(child->kill(true));
    // Writing to a child that is gone reports the closed pipe and does not
    // end this program.
    EXPECT_EQ(child->write("x", 1, status), 0u);
    EXPECT_EQ(status, PipeStatus::closed);
}

TEST(Piped, ProgramsThatCannotStart) {
    std::string reason;
    PipedOptions missing;
    missing.arguments = {"/no/such/program"};
    EXPECT_FALSE(platform::os::start_piped_program(missing, &reason));
    EXPECT_EQ(reason, "No such file or directory (2)");
    // Options without arguments name no program, so the start is refused with a reason in the same
    // "text (number)" form.
    EXPECT_FALSE(platform::os::start_piped_program(PipedOptions{}, &reason));
    EXPECT_EQ(reason, "Invalid argument (22)");
}

}  // namespace
