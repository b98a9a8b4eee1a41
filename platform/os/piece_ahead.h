#pragma once
// The next piece of an open file read on a thread of its own while the caller
// works through the piece it holds, so that the system's copy of a file read
// front to back overlaps what the caller does with the bytes, and worked on
// there once read, beside the caller. One piece asked at a time: the caller
// asks for it, then takes it (waiting if it is still being read, never for its
// work) or drops it. The read is made at an offset on a descriptor of its
// own, so the stream's position is never moved and the file stays readable
// however the caller's stream is closed meanwhile.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <utility>

namespace platform {

// Bytes a piece is read into, left uninitialised (a piece is read over at
// once). A reader's thread is lent them from the ask until its read and its
// work on them are over: meanwhile they may be read, and written outside the
// piece's own bytes, but not freed or read into again, so they stay alive
// with the thread and reserve() makes room elsewhere.
class PieceBuffer {
public:
    PieceBuffer() = default;
    // A buffer moved from is left empty.
    PieceBuffer(PieceBuffer&& other) noexcept = default;
    PieceBuffer& operator=(PieceBuffer&& other) noexcept = default;

    unsigned char* data() const { return storage_ ? storage_->bytes.get() : nullptr; }
    std::size_t capacity() const { return storage_ ? storage_->capacity : 0; }
    // Whether no thread reads the bytes any more (they may be read into).
    bool own() const { return storage_ && !storage_->lent.load(std::memory_order_acquire); }
    // Makes room for at least `size` bytes that no thread reads; what it held
    // is not kept.
    void reserve(std::size_t size);

private:
    friend class PieceAhead;
    struct Storage {
        std::unique_ptr<unsigned char[]> bytes;
        std::size_t capacity = 0;
        // While a reader's thread reads into the bytes or works on them.
        std::atomic<bool> lent{false};
        // Set when the piece is not wanted any more: its work ends at once.
        std::atomic<bool> enough{false};
    };
    explicit PieceBuffer(std::shared_ptr<Storage> storage) : storage_(std::move(storage)) {}
    std::shared_ptr<Storage> storage_;
};

class PieceAhead {
public:
    PieceAhead() = default;
    // Ends the work in hand at its next step, and the thread, without waiting
    // for either (a read in flight ends on its own).
    ~PieceAhead();
    PieceAhead(const PieceAhead&) = delete;
    PieceAhead& operator=(const PieceAhead&) = delete;

    // Starts reading up to `size` bytes of `file` at `offset`, `head` bytes
    // into a buffer large enough, which leaves room before the piece for
    // bytes the caller puts in front. The buffer is the larger of `room` and
    // the one the last piece dropped or not made was read into, of those no
    // thread still reads (the other is left in `room`, the caller's); else a
    // new one. A piece asked before and not taken is dropped first. Never
    // waits for the thread. False, with nothing asked, when there is no
    // descriptor of `file` to read on another thread (a memory stream, or a
    // system where pieces are read when asked), no thread or no memory.
    //
    // `work`, when given, is run on the thread once the piece is read (not
    // when nothing was read), with the bytes read and what it looks at between
    // its steps. Taking the piece does not end it: the work goes on beside the
    // caller, which shares what the work writes by its own means. The work is
    // given up unrun when the piece is not read.
    class Halt {
    public:
        // Whether the work is to return now: the piece is not wanted any more
        // (the caller dropped it, asked another before taking it, or goes), or
        // a later piece waits to be read. The work is then run again, on the
        // same bytes, once that piece is read (a read never waits for a
        // work), and goes on from where it was.
        bool now() const {
            return enough_.load(std::memory_order_relaxed) || later_.load(std::memory_order_relaxed) ||
                   stop_.load(std::memory_order_relaxed);
        }

        // The reader's thread makes it, of the piece's flag, its own flag of
        // a piece waiting to be read, and its flag to stop.
        Halt(const std::atomic<bool>& enough, const std::atomic<bool>& later, const std::atomic<bool>& stop)
            : enough_(enough), later_(later), stop_(stop) {}

    private:
        const std::atomic<bool>& enough_;
        const std::atomic<bool>& later_;
        const std::atomic<bool>& stop_;
    };
    using Work = std::function<void(const unsigned char* bytes, std::size_t got, const Halt& halt)>;
    bool ask(std::FILE* file, long long offset, std::size_t size, std::size_t head, PieceBuffer& room,
             Work work = {});

    // Whether a piece is asked and not yet taken or dropped, and where it starts.
    bool asked() const { return asked_; }
    long long offset() const { return offset_; }

    // How long take() waits.
    enum class Wait {
        // For a read begun and soon done only: a read the thread has not begun
        // (a busy system gave it no processor yet) is not made, and one not
        // done after a few hundred microseconds (the thread was stopped in it)
        // is given up, so that the caller reads what it needs itself rather
        // than wait for the thread's turn: `got` is none then.
        briefly,
        // For the read.
        for_read,
        // For the read and the piece's work to its end (its flag is not set).
        for_work,
    };
    // Hands over the piece asked: its buffer, the bytes `head` bytes into it,
    // and in `got` how many the file held there (as few as the file's end
    // leaves; none when the read failed or was given up). The buffer stays
    // lent to the thread while the piece's work goes on. Only when asked().
    PieceBuffer take(std::size_t& got, Wait wait = Wait::for_read);

    // Forgets the piece asked without waiting for its read: what it reads is
    // never handed out, and its buffer serves a later piece once no thread
    // reads it.
    void drop();

private:
    using Storage = PieceBuffer::Storage;
    // What the caller and the thread share. It lives on with the thread, which
    // a reader let go of does not wait for: a busy system may give the thread
    // no processor for milliseconds, even to see that it is to stop.
    struct Shared;

    // The caller's.
    std::shared_ptr<Shared> shared_;  // made with the thread, at the first ask
    bool asked_ = false;
    long long offset_ = 0;
    std::uint64_t ticket_ = 0;           // the last piece asked
    std::shared_ptr<Storage> asked_in_;  // its buffer, until it is taken or dropped
    std::shared_ptr<Storage> left_;      // a buffer of a piece dropped or not made
};

// ---- The system's part (piece_ahead_posix.cpp, piece_ahead_windows.cpp).
// A descriptor of its own for the file open in `file`, for reads at an offset
// from another thread; -1 when there is none.
int piece_source_of(std::FILE* file);
// Reads up to `size` bytes at `offset`; how many the file held there.
std::size_t read_piece_at(int source, long long offset, unsigned char* into, std::size_t size);
void close_piece_source(int source);
// Whether the system has about `threads` processors more than it is kept busy
// with (the threads runnable now where the system says, else the run queue's
// recent average, beside the processors this process may use): pieces read
// ahead on threads pay only when their threads are given a processor at once,
// and on a busy system the threads' own cost (their switches, their fresh
// buffers) outweighs the reads they overlap. Never more threads than the
// processors; true where the system does not say its load.
bool processors_to_spare(unsigned threads);

}  // namespace platform
