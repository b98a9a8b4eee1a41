#include "platform/os/piece_ahead.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/os/atomic_wait.h"

namespace platform {

namespace {

// How long a thread spins before it sleeps: the caller taking a piece waits
// for the rest of a read (a piece of half a mebibyte is copied in some tens of
// microseconds); the thread, its work done, waits for the next piece, which
// the caller asks for right after a take. Sleeping and being woken again cost
// the caller each time about what such a wait does. A read not done within
// the caller's spin is one the system stopped the thread in.
constexpr std::chrono::microseconds kTakeSpin{200};
constexpr std::chrono::microseconds kNextSpin{50};

}  // namespace

struct PieceAhead::Shared {
    struct Request {
        int fd = -1;
        long long offset = 0;
        std::size_t size = 0;
        std::size_t head = 0;
        std::shared_ptr<Storage> storage;
        Work work;
        std::uint64_t ticket = 0;
        std::size_t got = 0;
    };

    std::mutex lock;
    std::condition_variable changed;
    // Changed under the lock; atomic so that the threads may look at them
    // while they spin before they wait on `changed`, and works between steps.
    std::atomic<bool> stop{false};
    std::atomic<bool> pending{false};    // a request waits for the thread
    std::atomic<std::uint64_t> read{0};  // the last piece whose read is over
    Request request;                     // the one waiting, while pending
    std::size_t got = 0;                 // what the read of piece `read` got
    std::uint64_t worked = 0;            // the last piece whose work is over

    // Under the lock: the request waiting for the thread, when it is
    // `ticket`'s, is not made (its buffer is free again); whether it was.
    bool cancel_pending(std::uint64_t ticket, Work& unrun) {
        if (!pending || request.ticket != ticket) return false;
        pending = false;
        close_piece_source(request.fd);
        request.fd = -1;
        unrun = std::move(request.work);
        request.storage->lent.store(false, std::memory_order_release);
        request.storage.reset();
        return true;
    }

    void run();
};

void PieceBuffer::reserve(std::size_t size) {
    if (size <= capacity() && own()) return;
    if (own()) {
        // Freed first: the old bytes and the new are never held at once.
        storage_->bytes.reset();
        storage_->capacity = 0;
    } else {
        // A buffer lent to a thread lives on with it.
        storage_ = std::make_shared<Storage>();
    }
    storage_->bytes.reset(new unsigned char[size]);
    storage_->capacity = size;
}

PieceAhead::~PieceAhead() {
    if (shared_ == nullptr) return;
    Work unrun;  // let go of after the lock
    {
        const std::lock_guard<std::mutex> hold(shared_->lock);
        shared_->stop = true;
        shared_->cancel_pending(ticket_, unrun);
    }
    shared_->changed.notify_all();
}

bool PieceAhead::ask(std::FILE* file, long long offset, std::size_t size, std::size_t head, PieceBuffer& room,
                     Work work) {
    drop();
    if (offset < 0) return false;
    const int source = piece_source_of(file);
    if (source < 0) return false;
    std::shared_ptr<Storage> storage;
    try {
        if (shared_ == nullptr) {
            auto shared = std::make_shared<Shared>();
            std::thread([shared] { shared->run(); }).detach();
            shared_ = std::move(shared);
        }
        PieceBuffer chosen(std::move(left_));
        if (room.own() && (!chosen.own() || room.capacity() > chosen.capacity())) std::swap(room, chosen);
        chosen.reserve(head + size);
        storage = std::move(chosen.storage_);
        storage->enough.store(false, std::memory_order_relaxed);
        storage->lent.store(true, std::memory_order_relaxed);
        const std::lock_guard<std::mutex> hold(shared_->lock);
        shared_->request = Shared::Request{source, offset, size, head, storage, std::move(work), ++ticket_};
        shared_->pending = true;
    } catch (const std::bad_alloc&) {
        close_piece_source(source);
        return false;
    } catch (const std::system_error&) {
        close_piece_source(source);
        return false;
    }
    shared_->changed.notify_all();
    asked_ = true;
    offset_ = offset;
    asked_in_ = std::move(storage);
    return true;
}

PieceBuffer PieceAhead::take(std::size_t& got, Wait wait) {
    got = 0;
    if (!asked_) return PieceBuffer();
    asked_ = false;
    const std::uint64_t ticket = ticket_;
    PieceBuffer piece(std::move(asked_in_));
    Shared& shared = *shared_;
    Work unrun;  // let go of after the lock
    std::unique_lock<std::mutex> hold(shared.lock);
    // Not begun (the thread still works on the piece before, or waits for a
    // processor): not made.
    if (wait == Wait::briefly && shared.cancel_pending(ticket, unrun)) return piece;
    if (shared.read.load(std::memory_order_acquire) < ticket) {
        hold.unlock();
        os::spin_until([&] { return shared.read.load(std::memory_order_acquire) >= ticket; }, kTakeSpin);
        hold.lock();
        if (wait == Wait::briefly && shared.read.load(std::memory_order_relaxed) < ticket) {
            if (shared.cancel_pending(ticket, unrun)) return piece;
            // Stopped in its read: what it reads is never used.
            piece.storage_->enough.store(true, std::memory_order_relaxed);
            left_ = std::move(piece.storage_);
            return PieceBuffer();
        }
        shared.changed.wait(hold, [&] { return shared.read.load(std::memory_order_relaxed) >= ticket; });
    }
    got = shared.got;
    if (wait == Wait::for_work) shared.changed.wait(hold, [&] { return shared.worked >= ticket; });
    return piece;
}

void PieceAhead::drop() {
    if (!asked_) return;
    asked_ = false;
    std::shared_ptr<Storage> storage = std::move(asked_in_);
    storage->enough.store(true, std::memory_order_relaxed);
    Work unrun;
    {
        const std::lock_guard<std::mutex> hold(shared_->lock);
        shared_->cancel_pending(ticket_, unrun);
    }
    left_ = std::move(storage);
}

void PieceAhead::Shared::run() {
    // The pieces read whose work is not over, the oldest first: the caller
    // works on it now.
    std::vector<Request> works;
    std::unique_lock<std::mutex> hold(lock);
    for (;;) {
        if (works.empty() && !stop && !pending) {
            hold.unlock();
            os::spin_until(
                [this] {
                    return stop.load(std::memory_order_acquire) || pending.load(std::memory_order_acquire);
                },
                kNextSpin);
            hold.lock();
            changed.wait(hold, [this] { return stop || pending; });
        }
        if (stop) break;  // a piece still asked is not wanted any more
        if (pending) {
            Request r = std::move(request);
            request = Request{};
            pending = false;
            hold.unlock();
            r.got = read_piece_at(r.fd, r.offset, r.storage->bytes.get() + r.head, r.size);
            close_piece_source(r.fd);
            r.fd = -1;
            hold.lock();
            got = r.got;
            read.store(r.ticket, std::memory_order_release);
            changed.notify_all();
            try {
                works.push_back(std::move(r));
            } catch (const std::bad_alloc&) {
                // No room to keep its work: the piece is read, its work not run.
                r.work = nullptr;
                r.storage->lent.store(false, std::memory_order_release);
                worked = r.ticket;
            }
            continue;
        }
        Request& w = works.front();
        hold.unlock();
        const Halt halt(w.storage->enough, pending, stop);
        if (w.work && w.got > 0 && !halt.now()) w.work(w.storage->bytes.get() + w.head, w.got, halt);
        // Halted for a later piece's read: run again after it.
        const bool again = w.work && w.got > 0 && pending.load(std::memory_order_acquire) &&
                           !w.storage->enough.load(std::memory_order_relaxed) && !stop.load();
        if (!again) {
            w.work = nullptr;  // what it holds goes here, not with a later piece's
            w.storage->lent.store(false, std::memory_order_release);
        }
        hold.lock();
        if (!again) {
            worked = w.ticket;
            works.erase(works.begin());
            changed.notify_all();
        }
    }
    hold.unlock();
    for (Request& w : works) {
        w.work = nullptr;
        w.storage->lent.store(false, std::memory_order_release);
    }
}

}  // namespace platform
