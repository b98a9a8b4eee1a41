#pragma once
// Starting a child program with its standard streams piped to this program,
// reading and writing those pipes without blocking, waiting for the child and
// ending it. The kit's helpers (the importer, the codec helper, downloads) run
// through this; the platform decides how the pipes and the process are made.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::os {

struct PipedOptions {
    // The program's path first, then its arguments (UTF-8).
    std::vector<std::string> arguments;
    // A pipe this program writes to the child's standard input; otherwise the
    // child's standard input reads nothing.
    bool stdin_pipe = true;
    // The child's standard error joins its standard output pipe; otherwise it
    // writes where this program writes its own errors.
    bool stderr_joined = false;
    // Windows: no console window for the child. POSIX has none to hide.
    bool background = false;
};

// What a pipe operation found.
enum class PipeStatus {
    ready,      // bytes moved
    not_ready,  // the pipe is open but has nothing to read, or no room to write
    closed,     // the other end is gone (end of the child's output, or it stopped reading)
    failed,     // an error, or no such pipe
};

class PipedProcess {
public:
    // `input` and `output` are this side's pipe descriptors (-1: none);
    // `process` is the system's handle of the child where waiting for it
    // needs one (Windows), 0 elsewhere. The object owns all three.
    PipedProcess(std::int64_t id, int input, int output, std::intptr_t process = 0);
    // Closes the pipes. A child that was not waited for is not ended; it is
    // reaped here when it has ended already.
    ~PipedProcess();
    PipedProcess(const PipedProcess&) = delete;
    PipedProcess& operator=(const PipedProcess&) = delete;

    std::int64_t id() const { return id_; }
    // Non-blocking: the bytes read (0 with a status that is not `ready`).
    std::size_t read(void* buffer, std::size_t size, PipeStatus& status);
    // Non-blocking: the bytes taken, possibly fewer than given.
    std::size_t write(const void* data, std::size_t size, PipeStatus& status);
    // Closes the child's standard input pipe (the child reads its end).
    void close_input();
    // True once the child has ended, with its exit code (128 + the signal for
    // a child ended by one); `block` waits for the end.
    bool wait(bool block, int* exit_code);
    // Asks the child to end (`force`: ends it at once). False when it cannot
    // be signalled, for example after it was waited for.
    bool kill(bool force);

private:
    std::int64_t id_;
    int input_;
    int output_;
    // Only the Windows side waits through this handle; the POSIX side keeps the 0 it is given.
    [[maybe_unused]] std::intptr_t process_ = 0;
    bool reaped_ = false;
    int exit_code_ = -1;
};

// Starts the child. Null with the system's reason (ending in the error code in
// parentheses) in `reason` when it cannot be started. Every descriptor of this
// process above the standard three is closed in the child.
std::unique_ptr<PipedProcess> start_piped_program(const PipedOptions& options, std::string* reason);

// Marks every descriptor of this process from 3 up close-on-exec, so that no
// child started by anyone inherits them. The number of descriptors marked, or
// 0 when the system marked them in one call; -1 when marking failed.
int mark_descriptors_close_on_exec();

// The Windows handle snapshot walk, kept apart from the system call so that
// it is tested with a fake. `query` fills the buffer of 8-byte words with the
// process handle snapshot (its byte length given, a multiple of 8) and
// answers the system's status, setting `needed` on a length mismatch; `clear`
// takes the inherit mark from one handle. The count of handles cleared, or -1
// when there is no query, it fails, or eight mismatches come in a row.
using HandleSnapshotQuery =
    std::function<std::int32_t(std::uint64_t* words, std::uint32_t bytes, std::uint32_t& needed)>;
int clear_inherit_marks(const HandleSnapshotQuery& query, const std::function<bool(std::uint64_t)>& clear);

inline constexpr std::int32_t kStatusInfoLengthMismatch = static_cast<std::int32_t>(0xC0000004u);

}  // namespace platform::os
