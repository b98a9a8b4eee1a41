#pragma once
// Whole files read in a given order on threads of their own, a bounded way
// ahead of the one that takes them, so that the system's reads overlap what
// the taker does with each file's bytes (a hash over many small files spends
// as long in the reads as in its own arithmetic).

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/os/regular_file.h"

namespace platform {

class ReadAhead {
public:
    // Reads each of `paths` whole, as read_capped_file does with `max_bytes`
    // and `kind` (a file beyond the cap told once on standard output), or, with
    // an empty `kind`, as read_regular_file does (nothing told). At most about
    // `ahead_bytes` of read files wait to be taken, and always one at least.
    // `readers` threads read at once (many small files take the system about
    // as long to open as to copy out, and one thread waits on each in turn).
    ReadAhead(std::vector<std::string> paths, std::size_t max_bytes, std::string kind,
              std::size_t ahead_bytes = std::size_t{8} << 20, unsigned readers = 1);
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // The next file of the list, in its order: what its read gave, its bytes
    // in `bytes` (whose old buffer is kept for a later file). `missing` once
    // the list is through.
    ReadWhole next(std::string& bytes);
    // A buffer that a later file may be read into instead of fresh memory; one
    // larger than `kSpareBytes` goes back to the system.
    void give_back(std::string buffer);

    static constexpr std::size_t kSpareBytes = std::size_t{1} << 20;

private:
    ReadWhole read_one(const std::string& path, std::string& bytes) const;
    // Whether enough files wait for a taker that waits to be woken, and
    // whether it may take the next (the lock held).
    bool enough_ready() const;
    bool taker_may_go() const;
    // Keeps a buffer for a later file (the lock held where a thread reads).
    void keep_spare(std::string&& buffer);
    void run();

    const std::vector<std::string> paths_;
    const std::size_t max_bytes_;
    const std::string kind_;
    const std::size_t ahead_bytes_;

    std::mutex lock_;
    std::condition_variable changed_;
    // The files from the next to be taken on, each filled once a reader has
    // read it.
    struct Slot {
        bool filled = false;
        ReadWhole read = ReadWhole::missing;
        std::string bytes;
    };
    std::deque<Slot> ready_;
    std::size_t filled_ = 0;  // places of `ready_` filled
    std::size_t ready_bytes_ = 0;
    std::vector<std::string> spare_;
    bool stop_ = false;
    unsigned readers_waiting_ = 0;  // readers waiting for room
    bool taker_waits_ = false;      // next() waits for a file
    std::size_t claimed_ = 0;       // files a reader has taken on
    std::size_t taken_ = 0;         // files handed to the taker
    std::vector<std::thread> threads_;  // none: each file is read when it is asked for
};

}  // namespace platform
