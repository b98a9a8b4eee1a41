#pragma once
// The next piece of an open file read on a thread of its own while the caller
// works through the piece it holds, so that the system's copy of a file read
// front to back overlaps what the caller does with the bytes. One piece at a
// time: the caller asks for it, then takes it (waiting if it is still being
// read) or drops it. The read is made at an offset on a descriptor of its
// own, so the stream's position is never moved and the file stays readable
// however the caller's stream is closed meanwhile.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace platform {

// Bytes a piece is read into, left uninitialised (a piece is read over at once).
struct PieceBuffer {
    std::unique_ptr<unsigned char[]> bytes;
    std::size_t capacity = 0;

    PieceBuffer() = default;
    // A buffer moved from is left empty.
    PieceBuffer(PieceBuffer&& other) noexcept
        : bytes(std::move(other.bytes)), capacity(std::exchange(other.capacity, 0)) {}
    PieceBuffer& operator=(PieceBuffer&& other) noexcept {
        bytes = std::move(other.bytes);
        capacity = std::exchange(other.capacity, 0);
        return *this;
    }
    // Makes room for at least `size` bytes; what it held is not kept.
    void reserve(std::size_t size);
};

class PieceAhead {
public:
    PieceAhead() = default;
    // Waits for a read in flight and ends the thread.
    ~PieceAhead();
    PieceAhead(const PieceAhead&) = delete;
    PieceAhead& operator=(const PieceAhead&) = delete;

    // Starts reading up to `size` bytes of `file` at `offset`, `head` bytes
    // into a buffer large enough, which leaves room before the piece for
    // bytes the caller puts in front. The buffer is the larger of `room` and
    // the one the last piece dropped was read into (the other is left in
    // `room`, the caller's). A piece asked before and not taken is dropped
    // first (a read of it in flight is waited for). False, with nothing
    // asked, when there is no descriptor of `file` to read on another thread
    // (a memory stream, or a system where pieces are read when asked), no
    // thread or no memory.
    //
    // `work`, when given, is run on the thread once the piece is read (not
    // when nothing was read), with the bytes read and a flag that turns true
    // when the caller takes the piece, drops it, asks another or goes: the
    // work looks at it between its steps and ends at once when it is set, so
    // that taking the piece waits for one step at most. What the work wrote is
    // the caller's once take() returns (or once the next ask() does, after a
    // drop). The work is given up unrun when the piece is not read.
    using Work =
        std::function<void(const unsigned char* bytes, std::size_t got, const std::atomic<bool>& enough)>;
    bool ask(std::FILE* file, long long offset, std::size_t size, std::size_t head, PieceBuffer& room,
             Work work = {});

    // Whether a piece is asked and not yet taken or dropped, and where it starts.
    bool asked() const { return asked_; }
    long long offset() const { return offset_; }

    // Waits for the piece asked (and for the step its work is making) and hands over its buffer, the bytes
    // `head` bytes into it, and in `got` how many the file held there (as few as the file's end leaves; none
    // when the read failed). With `begun_only`, a read the thread has not begun (a busy system gave it no
    // processor yet) is not waited for, nor made: `got` is none, and the caller reads what it needs itself
    // rather than wait for the thread's turn. With `whole_work`, the piece's work is let run to its end (its
    // flag is not set). Only when asked().
    PieceBuffer take(std::size_t& got, bool begun_only = false, bool whole_work = false);

    // Forgets the piece asked without waiting for its read: what it reads is
    // never handed out, and its buffer serves the next piece asked.
    void drop();

private:
    void run();

    // Set and read by the caller's thread only.
    bool asked_ = false;
    long long offset_ = 0;
    bool threaded_ = false;

    // Shared with the thread, under the lock.
    std::mutex lock_;
    std::condition_variable changed_;
    // Changed under the lock; atomic so that the threads may look at them
    // while they spin before they wait on `changed_`.
    std::atomic<bool> stop_{false};
    std::atomic<bool> pending_{false};  // asked and not yet read
    bool reading_ = false;              // the thread is reading it
    int fd_ = -1;                       // the piece's own descriptor, the thread's to close once read
    long long read_offset_ = 0;
    std::size_t read_size_ = 0;
    unsigned char* into_ = nullptr;
    std::size_t got_ = 0;
    Work work_;
    std::atomic<bool> enough_{false};  // the caller wants the thread's work to end
    PieceBuffer buffer_;
    std::thread thread_;
};

// ---- The system's part (piece_ahead_posix.cpp, piece_ahead_windows.cpp).
// A descriptor of its own for the file open in `file`, for reads at an offset
// from another thread; -1 when there is none.
int piece_source_of(std::FILE* file);
// Reads up to `size` bytes at `offset`; how many the file held there.
std::size_t read_piece_at(int source, long long offset, unsigned char* into, std::size_t size);
void close_piece_source(int source);
// Whether the system has about `threads` processors more than it is kept busy
// with (the run queue's recent average beside the processors this process may
// use): pieces read ahead on threads pay only when their threads are given a
// processor at once, and on a busy system the threads' own cost (their
// switches, their fresh buffers) outweighs the reads they overlap. Never more
// threads than the processors; true where the system does not say its load.
bool processors_to_spare(unsigned threads);

}  // namespace platform
