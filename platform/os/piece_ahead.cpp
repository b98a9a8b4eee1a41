#include "platform/os/piece_ahead.h"

#include <new>
#include <system_error>
#include <utility>

namespace platform {

void PieceBuffer::reserve(std::size_t size) {
    if (size <= capacity) return;
    bytes.reset();
    capacity = 0;
    bytes.reset(new unsigned char[size]);
    capacity = size;
}

PieceAhead::~PieceAhead() {
    if (!threaded_) return;
    {
        const std::lock_guard<std::mutex> hold(lock_);
        stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
    close_piece_source(fd_);
}

bool PieceAhead::ask(std::FILE* file, long long offset, std::size_t size, std::size_t head,
                     PieceBuffer& room) {
    if (asked_) room = drop();
    if (offset < 0) return false;
    const int source = piece_source_of(file);
    if (source < 0) return false;
    try {
        room.reserve(head + size);
        if (!threaded_) {
            thread_ = std::thread([this] { run(); });
            threaded_ = true;
        }
    } catch (const std::bad_alloc&) {
        close_piece_source(source);
        return false;
    } catch (const std::system_error&) {
        close_piece_source(source);
        return false;
    }
    {
        const std::lock_guard<std::mutex> hold(lock_);
        buffer_ = std::move(room);
        room = PieceBuffer();
        fd_ = source;
        read_offset_ = offset;
        read_size_ = size;
        into_ = buffer_.bytes.get() + head;
        got_ = 0;
        pending_ = true;
    }
    changed_.notify_all();
    asked_ = true;
    offset_ = offset;
    return true;
}

void PieceAhead::wait_read(std::unique_lock<std::mutex>& hold) {
    changed_.wait(hold, [this] { return !pending_; });
}

void PieceAhead::forget() {
    close_piece_source(fd_);
    fd_ = -1;
    into_ = nullptr;
    asked_ = false;
}

PieceBuffer PieceAhead::take(std::size_t& got) {
    got = 0;
    if (!asked_) return PieceBuffer();
    std::unique_lock<std::mutex> hold(lock_);
    wait_read(hold);
    got = got_;
    forget();
    return std::move(buffer_);
}

PieceBuffer PieceAhead::drop() {
    std::size_t got = 0;
    return take(got);
}

void PieceAhead::run() {
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        changed_.wait(hold, [this] { return stop_ || pending_; });
        if (stop_) return;  // a piece still asked is not wanted any more
        const int source = fd_;
        const long long offset = read_offset_;
        const std::size_t size = read_size_;
        unsigned char* into = into_;
        hold.unlock();
        const std::size_t got = read_piece_at(source, offset, into, size);
        hold.lock();
        got_ = got;
        pending_ = false;
        changed_.notify_all();
    }
}

}  // namespace platform
