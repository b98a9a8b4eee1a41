/*
 * Starts child programs with piped streams and reads their output. The start functions all end in
 * create_process_quietly, which holds one lock while it marks this process's descriptors and then
 * launches the child. The marking can be replaced by a function kept under a second lock. Reading
 * takes neither lock, so a waiting reader does not hold up a start.
 */
#include "tolvek/process/child_process.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

#include <unistd.h>

namespace tolvek {

namespace {

std::mutex& start_lock() {
    static std::mutex m;
    return m;
}

// Apart from start_lock because stop_handle_inheritance runs while create_process_quietly holds
// that one, and a std::mutex cannot be locked twice by one thread.
std::mutex& seam_lock() {
    static std::mutex m;
    return m;
}

std::function<int()>& stopper() {
    static std::function<int()> f;
    return f;
}

bool has_console() {
    return ::isatty(0) || ::isatty(1) || ::isatty(2);
}

}  // namespace

int stop_handle_inheritance() {
    {
        std::lock_guard lock(seam_lock());
        // Runs with seam_lock held, so the function must not call set_inheritance_stopper.
        if (stopper()) return stopper()();
    }
    return platform::os::mark_descriptors_close_on_exec();
}

void set_inheritance_stopper(std::function<int()> f) {
    std::lock_guard lock(seam_lock());
    stopper() = std::move(f);
}

std::unique_ptr<ChildProcess> create_process_quietly(const ProcessOptions& options, std::string* reason,
                                                     bool* marks_failed) {
    std::lock_guard lock(start_lock());
    const int marked = stop_handle_inheritance();
    // Differs from the old game: a failed marking is told to the caller
    // instead of passing unnoticed.
    if (marks_failed) *marks_failed = marked < 0;
    return platform::os::start_piped_program(options, reason);
}

std::unique_ptr<ChildProcess> start_piped_process(const std::vector<std::string>& arguments, std::string* reason,
                                                  bool* marks_failed) {
    ProcessOptions options;
    options.arguments = arguments;
    options.stdin_pipe = true;
    options.stderr_joined = false;
    // One terminal among the three standard streams is enough to keep the child out of the
    // background.
    options.background = !has_console();
    return create_process_quietly(options, reason, marks_failed);
}

std::uint64_t read_child_output(ChildProcess* child, void* buffer, std::uint64_t capacity) {
    if (!child) return 0;
    for (;;) {
        platform::os::PipeStatus status = platform::os::PipeStatus::failed;
        const std::size_t n = child->read(buffer, static_cast<std::size_t>(capacity), status);
        if (n > 0) return n;
        // Reached with no bytes read: not_ready means wait and ask again, and any other status
        // ends the reading with 0.
        if (status != platform::os::PipeStatus::not_ready) return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::unique_ptr<ChildProcess> start_piped(const std::vector<std::string>& arguments, std::string* reason,
                                          bool* marks_failed) {
    return start_piped_process(arguments, reason, marks_failed);
}

std::uint64_t read_piped_output(ChildProcess* child, void* buffer, std::uint64_t capacity) {
    return read_child_output(child, buffer, capacity);
}

}  // namespace tolvek
