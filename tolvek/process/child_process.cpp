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

std::mutex& seam_lock() {
    static std::mutex m;
    return m;
}

std::function<int()>& stopper() {
    static std::function<int()> f;
    return f;
}

constexpr std::size_t kFirstSnapshotWords = 8192;
constexpr int kSnapshotTries = 8;
constexpr std::size_t kEntryWords = 5;  // 40 bytes a handle
constexpr std::size_t kHeaderWords = 2;

bool has_console() {
    return ::isatty(0) || ::isatty(1) || ::isatty(2);
}

}  // namespace

int clear_inherit_marks(const HandleSnapshotQuery& query, const std::function<bool(std::uint64_t)>& clear) {
    if (!query) return -1;
    std::vector<std::uint64_t> words(kFirstSnapshotWords, 0);
    for (int mismatches = 0;;) {
        std::uint32_t needed = 0;
        const std::uint32_t bytes = static_cast<std::uint32_t>((words.size() * 8) & ~std::size_t{7});
        const std::int32_t status = query(words.data(), bytes, needed);
        if (status == kStatusInfoLengthMismatch) {
            const std::size_t larger = std::max<std::size_t>(words.size() * 8, needed);
            words.resize(larger / 4 + 1, 0);
            if (++mismatches == kSnapshotTries) return -1;
            continue;
        }
        if (status < 0) return -1;
        break;
    }
    int count = 0;
    for (std::uint64_t i = 0; i < words[0]; ++i) {
        const std::size_t at = kHeaderWords + static_cast<std::size_t>(i) * kEntryWords;
        // A count larger than the buffer holds is not followed past its end.
        if (at + kEntryWords > words.size()) break;
        const auto attributes = static_cast<std::uint32_t>(words[at + 4]);
        if ((attributes & 0x2u) != 0 && clear && clear(words[at])) ++count;
    }
    return count;
}

int stop_handle_inheritance() {
    {
        std::lock_guard lock(seam_lock());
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
    options.background = !has_console();
    return create_process_quietly(options, reason, marks_failed);
}

std::uint64_t read_child_output(ChildProcess* child, void* buffer, std::uint64_t capacity) {
    if (!child) return 0;
    for (;;) {
        platform::os::PipeStatus status = platform::os::PipeStatus::failed;
        const std::size_t n = child->read(buffer, static_cast<std::size_t>(capacity), status);
        if (n > 0) return n;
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
