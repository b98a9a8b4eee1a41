#include "platform/os/piece_ahead.h"

#include <chrono>
#include <new>
#include <system_error>
#include <utility>

#include "platform/os/atomic_wait.h"

namespace platform {

namespace {

// How long a thread spins before it sleeps: the caller taking a piece waits
// for the step the thread's work is making, or for the rest of a read (a piece
// of half a mebibyte is copied in some tens of microseconds); the thread, its
// piece taken, waits for the next one, which the caller asks for right after
// the take. Sleeping and being woken again cost the caller each time about
// what such a wait does.
constexpr std::chrono::microseconds kTakeSpin{200};
constexpr std::chrono::microseconds kNextSpin{50};

}  // namespace

void PieceBuffer::reserve(std::size_t size) {
    if (size <= capacity) return;
    bytes.reset();
    capacity = 0;
    bytes.reset(new unsigned char[size]);
    capacity = size;
}

PieceAhead::~PieceAhead() {
    if (!threaded_) return;
    enough_.store(true, std::memory_order_relaxed);
    {
        const std::lock_guard<std::mutex> hold(lock_);
        stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
    // A piece asked and never begun: its descriptor is still here.
    close_piece_source(fd_);
}

bool PieceAhead::ask(std::FILE* file, long long offset, std::size_t size, std::size_t head, PieceBuffer& room,
                     Work work) {
    asked_ = false;
    enough_.store(true, std::memory_order_relaxed);
    if (offset < 0) return false;
    const int source = piece_source_of(file);
    if (source < 0) return false;
    try {
        if (!threaded_) {
            thread_ = std::thread([this] { run(); });
            threaded_ = true;
        }
        std::unique_lock<std::mutex> hold(lock_);
        // A piece dropped while it was read is waited for here, not earlier:
        // its buffer is the one this piece may be read into.
        changed_.wait(hold, [this] { return !pending_; });
        if (room.capacity > buffer_.capacity) std::swap(room, buffer_);
        buffer_.reserve(head + size);
        fd_ = source;
        read_offset_ = offset;
        read_size_ = size;
        into_ = buffer_.bytes.get() + head;
        got_ = 0;
        work_ = std::move(work);
        enough_.store(false, std::memory_order_relaxed);
        pending_ = true;
    } catch (const std::bad_alloc&) {
        close_piece_source(source);
        return false;
    } catch (const std::system_error&) {
        close_piece_source(source);
        return false;
    }
    changed_.notify_all();
    asked_ = true;
    offset_ = offset;
    return true;
}

PieceBuffer PieceAhead::take(std::size_t& got, bool begun_only, bool whole_work) {
    got = 0;
    if (!asked_) return PieceBuffer();
    asked_ = false;
    if (!whole_work) enough_.store(true, std::memory_order_relaxed);
    std::unique_lock<std::mutex> hold(lock_);
    if (begun_only && pending_ && !reading_) {
        // Not begun: not made.
        pending_ = false;
        close_piece_source(fd_);
        fd_ = -1;
        work_ = nullptr;
        return std::move(buffer_);
    }
    if (pending_) {
        hold.unlock();
        os::spin_until([this] { return !pending_.load(std::memory_order_acquire); }, kTakeSpin);
        hold.lock();
    }
    changed_.wait(hold, [this] { return !pending_; });
    got = got_;
    return std::move(buffer_);
}

void PieceAhead::drop() {
    asked_ = false;
    enough_.store(true, std::memory_order_relaxed);
}

void PieceAhead::run() {
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        if (!stop_ && !pending_) {
            hold.unlock();
            os::spin_until(
                [this] {
                    return stop_.load(std::memory_order_acquire) || pending_.load(std::memory_order_acquire);
                },
                kNextSpin);
            hold.lock();
        }
        changed_.wait(hold, [this] { return stop_ || pending_; });
        if (stop_) return;  // a piece still asked is not wanted any more
        const int source = fd_;
        fd_ = -1;
        const long long offset = read_offset_;
        const std::size_t size = read_size_;
        unsigned char* into = into_;
        Work work = std::move(work_);
        work_ = nullptr;
        reading_ = true;
        hold.unlock();
        const std::size_t got = read_piece_at(source, offset, into, size);
        close_piece_source(source);
        if (work && got > 0 && !enough_.load(std::memory_order_relaxed)) work(into, got, enough_);
        work = nullptr;  // what it holds goes here, not with the next piece's
        hold.lock();
        got_ = got;
        reading_ = false;
        pending_ = false;
        changed_.notify_all();
    }
}

}  // namespace platform
