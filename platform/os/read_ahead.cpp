#include "platform/os/read_ahead.h"

#include <new>
#include <system_error>

namespace platform {

namespace {

// Buffers kept for later files: enough for the files waiting and one being read.
constexpr std::size_t kMostSpares = 64;

// A taker that found nothing waiting is woken when this many files wait (or a
// quarter of the bytes allowed, or the last file): a hand-over costs each side
// a call to the system and a switch, as long as reading a small file takes.
constexpr std::size_t kWakeFiles = 32;

}  // namespace

ReadAhead::ReadAhead(std::vector<std::string> paths, std::size_t max_bytes, std::string kind,
                     std::size_t ahead_bytes)
    : paths_(std::move(paths)), max_bytes_(max_bytes), kind_(std::move(kind)), ahead_bytes_(ahead_bytes) {
    // One file gains nothing from a thread; without one (the system refuses
    // it) every file is read when it is asked for, in the same order.
    if (paths_.size() < 2) return;
    try {
        thread_ = std::thread([this] { run(); });
        threaded_ = true;
    } catch (const std::system_error&) {
        threaded_ = false;
    }
}

ReadAhead::~ReadAhead() {
    if (!threaded_) return;
    {
        const std::lock_guard<std::mutex> hold(lock_);
        stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

ReadWhole ReadAhead::read_one(const std::string& path, std::string& bytes) const {
    try {
        return kind_.empty() ? read_regular_file(path, bytes, max_bytes_)
                             : read_capped_file(path, bytes, max_bytes_, kind_);
    } catch (const std::bad_alloc&) {
        // No room for this file: it counts as one that did not read, and the
        // files after it are still read.
        bytes = std::string();
        return ReadWhole::failed;
    }
}

bool ReadAhead::enough_ready() const {
    return ready_.size() >= kWakeFiles || ready_bytes_ >= ahead_bytes_ / 4 ||
           taken_ + ready_.size() == paths_.size();
}

void ReadAhead::run() {
    for (const std::string& path : paths_) {
        std::string bytes;
        {
            std::unique_lock<std::mutex> hold(lock_);
            while (!(stop_ || ready_.empty() || ready_bytes_ < ahead_bytes_)) {
                reader_waits_ = true;
                if (taker_waits_) changed_.notify_all();
                changed_.wait(hold);
                reader_waits_ = false;
            }
            if (stop_) return;
            if (!spare_.empty()) {
                bytes = std::move(spare_.back());
                spare_.pop_back();
            }
        }
        const ReadWhole read = read_one(path, bytes);
        bool wake = false;
        {
            const std::lock_guard<std::mutex> hold(lock_);
            ready_bytes_ += bytes.size();
            ready_.emplace_back(read, std::move(bytes));
            wake = taker_waits_ && enough_ready();
        }
        // Only a side that waits is woken: a wake-up asks the system for a
        // call, one per file on both sides otherwise.
        if (wake) changed_.notify_all();
    }
}

ReadWhole ReadAhead::next(std::string& bytes) {
    if (taken_ >= paths_.size()) {
        bytes.clear();
        return ReadWhole::missing;
    }
    if (!threaded_) {
        if (bytes.capacity() <= std::string().capacity() && !spare_.empty()) {
            bytes = std::move(spare_.back());
            spare_.pop_back();
        }
        return read_one(paths_[taken_++], bytes);
    }
    ReadWhole read;
    bool wake = false;
    {
        std::unique_lock<std::mutex> hold(lock_);
        if (ready_.empty()) {
            taker_waits_ = true;
            changed_.wait(hold, [this] { return !ready_.empty() && (enough_ready() || reader_waits_); });
            taker_waits_ = false;
        }
        auto& front = ready_.front();
        read = front.first;
        ready_bytes_ -= front.second.size();
        keep_spare(std::move(bytes));
        bytes = std::move(front.second);
        ready_.pop_front();
        ++taken_;
        // The reader, once stopped for room, goes on when half of it is free.
        wake = reader_waits_ && (ready_.empty() || ready_bytes_ < ahead_bytes_ / 2);
    }
    if (wake) changed_.notify_all();
    return read;
}

void ReadAhead::give_back(std::string buffer) {
    if (!threaded_) {
        keep_spare(std::move(buffer));
        return;
    }
    const std::lock_guard<std::mutex> hold(lock_);
    keep_spare(std::move(buffer));
}

void ReadAhead::keep_spare(std::string&& buffer) {
    if (buffer.capacity() > std::string().capacity() && buffer.capacity() <= kSpareBytes &&
        spare_.size() < kMostSpares)
        spare_.push_back(std::move(buffer));
}

}  // namespace platform
