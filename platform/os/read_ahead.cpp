#include "platform/os/read_ahead.h"

#include <algorithm>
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
                     std::size_t ahead_bytes, unsigned readers)
    : paths_(std::move(paths)), max_bytes_(max_bytes), kind_(std::move(kind)), ahead_bytes_(ahead_bytes) {
    // One file gains nothing from a thread; without one (the system refuses
    // it) every file is read when it is asked for, in the same order.
    if (paths_.size() < 2) return;
    const std::size_t wanted = std::clamp<std::size_t>(readers, 1, paths_.size());
    try {
        while (threads_.size() < wanted) threads_.emplace_back([this] { run(); });
    } catch (const std::system_error&) {
        // The readers that started read every file between them.
    }
}

ReadAhead::~ReadAhead() {
    if (threads_.empty()) return;
    {
        const std::lock_guard<std::mutex> hold(lock_);
        stop_ = true;
    }
    changed_.notify_all();
    for (std::thread& thread : threads_) thread.join();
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
    return filled_ >= kWakeFiles || ready_bytes_ >= ahead_bytes_ / 4 ||
           (claimed_ == paths_.size() && filled_ == ready_.size());
}

bool ReadAhead::taker_may_go() const {
    return !ready_.empty() && ready_.front().filled && (enough_ready() || readers_waiting_ > 0);
}

void ReadAhead::run() {
    for (;;) {
        std::string bytes;
        std::size_t index = 0;
        {
            std::unique_lock<std::mutex> hold(lock_);
            while (!(stop_ || claimed_ == paths_.size() || filled_ == 0 || ready_bytes_ < ahead_bytes_)) {
                ++readers_waiting_;
                if (taker_waits_ && taker_may_go()) changed_.notify_all();
                changed_.wait(hold);
                --readers_waiting_;
            }
            if (stop_ || claimed_ == paths_.size()) return;
            // Files are claimed in the list's order, each with its place in
            // the line the taker takes them from.
            index = claimed_++;
            ready_.emplace_back();
            if (!spare_.empty()) {
                bytes = std::move(spare_.back());
                spare_.pop_back();
            }
        }
        const ReadWhole read = read_one(paths_[index], bytes);
        bool wake = false;
        {
            const std::lock_guard<std::mutex> hold(lock_);
            // The taker never passes a place not yet filled, so this one is
            // still in the line.
            Slot& slot = ready_[index - taken_];
            slot.filled = true;
            slot.read = read;
            ready_bytes_ += bytes.size();
            slot.bytes = std::move(bytes);
            ++filled_;
            wake = taker_waits_ && taker_may_go();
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
    if (threads_.empty()) {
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
        if (ready_.empty() || !ready_.front().filled) {
            taker_waits_ = true;
            changed_.wait(hold, [this] { return taker_may_go(); });
            taker_waits_ = false;
        }
        Slot& front = ready_.front();
        read = front.read;
        ready_bytes_ -= front.bytes.size();
        keep_spare(std::move(bytes));
        bytes = std::move(front.bytes);
        ready_.pop_front();
        --filled_;
        ++taken_;
        // Readers stopped for room go on when half of it is free.
        wake = readers_waiting_ > 0 && (filled_ == 0 || ready_bytes_ < ahead_bytes_ / 2);
    }
    if (wake) changed_.notify_all();
    return read;
}

void ReadAhead::give_back(std::string buffer) {
    if (threads_.empty()) {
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
