#include "tolvek/disc/installshield.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>

#include "platform/os/atomic_wait.h"
#include "platform/os/memory_pages.h"
#include "tolvek/archive/zip.h"
#include "tolvek/digest/md5.h"
#include "tolvek/digest/sha256.h"

namespace tolvek {

namespace {

constexpr std::uint8_t kFlagSplit = 1;
constexpr std::uint8_t kFlagObfuscated = 2;
constexpr std::uint8_t kFlagCompressed = 4;
constexpr std::uint8_t kFlagInvalid = 8;
constexpr std::uint64_t kDescriptorBytes = 58;
// How far past its expanded size a file's chunks are counted: beyond this the
// cabinet is plainly not the file's, and the count would only cost time.
constexpr std::uint64_t kMostCounted = std::uint64_t{1} << 20;
// The most room a file's inflated bytes are given before they come: a header
// may claim up to 4 GiB for a file of a few bytes.
constexpr std::uint64_t kRoomAtOnce = std::uint64_t{64} << 20;
// A file smaller than this is summed where it is inflated: handing it to the
// summing lanes and back would cost about what its digests cost.
constexpr std::size_t kSummedAside = std::size_t{64} << 10;
// How far the reading may run ahead of the handing over: at most this many
// files, and of their expanded bytes no more than kAheadBytes (but always one
// file), so that a large file is inflated and summed on the threads while the
// calling thread still hands over the files before it.
constexpr std::size_t kMostAhead = 128;
// A file this large, and among the kBegunAtOnce largest, is read and begun
// before the others: one for each MD5 lane.
constexpr std::uint32_t kBegunFirst = std::uint32_t{1} << 20;
constexpr std::size_t kBegunAtOnce = 2;
constexpr std::uint64_t kAheadBytes = std::uint64_t{32} << 20;
// A cabinet whose files' stored bytes come to less than this is inflated and
// summed on the calling thread alone: starting and joining the threads would
// cost more than its files do.
constexpr std::uint64_t kThreadedBytes = std::uint64_t{256} << 10;
// The most room the file handed over while it is inflated is given: it is
// inflated through it, each byte read by its MD5, its other sums and the
// taker before the room is used again. Enough that its inflation, quicker
// than its MD5, still ends about where it would into a room of its own, so
// that the sums and the write the taker's next steps wait on come as soon.
constexpr std::size_t kStreamRoom = std::size_t{4} << 20;
// The most of it the taker is given at a time.
constexpr std::size_t kStreamRun = std::size_t{1} << 20;

std::uint32_t le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

struct Descriptor {
    std::string path;
    std::uint8_t flags = 0;
    std::uint32_t expanded = 0;
    std::uint32_t compressed = 0;
    std::uint32_t data_offset = 0;
    const std::uint8_t* md5 = nullptr;
};

std::string name_at(const std::vector<std::uint8_t>& h, std::uint64_t at) {
    if (at >= h.size()) return {};
    const auto* start = reinterpret_cast<const char*>(h.data() + at);
    const std::size_t room = h.size() - static_cast<std::size_t>(at);
    const void* nul = std::memchr(start, 0, room);
    return std::string(start, nul ? static_cast<const char*>(nul) - start : room);
}

// Walks the header's file table; `each` gets every file that is not passed
// over. `lister` words the version refusal the lister's way.
bool walk_header(const std::vector<std::uint8_t>& h, bool lister, std::string* error,
                 const std::function<bool(Descriptor&&)>& each) {
    if (h.size() < 20 || std::memcmp(h.data(), "ISc(", 4) != 0) {
        *error = "not an InstallShield header";
        return false;
    }
    const std::uint32_t version_word = le32(h.data() + 4);
    const std::uint32_t major = (version_word >> 24) == 1 ? (version_word >> 12) & 0xF : 0;
    if (major != 5) {
        *error = lister ? "not InstallShield 5"
                        : "InstallShield version " + std::to_string(major) + ", not 5 (version word " +
                              std::to_string(version_word) + ")";
        return false;
    }
    // Differs from the old game: every sum of header fields is formed in 64
    // bits, so large offsets cannot wrap around into the header.
    const std::uint64_t c = le32(h.data() + 12);
    if (c + 48 > h.size()) {
        *error = "cab descriptor out of the header";
        return false;
    }
    const std::uint64_t ft = c + le32(h.data() + c + 12);
    const std::uint64_t d = le32(h.data() + c + 28);
    const std::uint64_t f = le32(h.data() + c + 40);
    if (ft + (d + f) * 4 > h.size()) {
        *error = "file table out of the header";
        return false;
    }
    for (std::uint64_t i = 0; i < f; ++i) {
        const std::uint64_t p = ft + le32(h.data() + ft + (d + i) * 4);
        if (p + kDescriptorBytes > h.size()) {
            *error = "file descriptor out of the header";
            return false;
        }
        const std::uint8_t* e = h.data() + p;
        const std::uint32_t name_pos = le32(e);
        const std::uint32_t dir_index = le32(e + 4);
        Descriptor desc;
        desc.flags = e[8];
        desc.expanded = le32(e + 10);
        desc.compressed = le32(e + 14);
        desc.data_offset = le32(e + 38);
        desc.md5 = e + 42;
        if (dir_index >= d || name_pos == 0 || (desc.flags & kFlagInvalid) || desc.data_offset == 0) continue;
        const std::string dir = name_at(h, ft + le32(h.data() + ft + std::uint64_t{dir_index} * 4));
        const std::string name = name_at(h, ft + name_pos);
        desc.path = dir.empty() ? name : dir + "/" + name;
        for (char& ch : desc.path)
            if (ch == '\\') ch = '/';
        if (!each(std::move(desc))) return false;
    }
    return true;
}

// A file's digests, from one pass over its bytes: each piece goes through the
// MD5 and, when asked, the CRC-32 and the SHA-256 while it is in the cache.
struct FileSums {
    std::array<std::uint8_t, 16> md5 = {};
    std::uint32_t crc32 = 0;
    std::string sha256;
};

FileSums sum_file(const std::uint8_t* data, std::size_t size, const CabSums* sums) {
    constexpr std::size_t kPass = std::size_t{64} << 10;
    FileSums out;
    Md5 md5;
    Sha256 sha;
    for (std::size_t at = 0; at < size; at += kPass) {
        const std::size_t length = std::min(kPass, size - at);
        md5.update(data + at, length);
        if (sums) {
            out.crc32 = sums->crc32(out.crc32, data + at, length);
            sha.update(data + at, length);
        }
    }
    md5.final(out.md5.data());
    if (sums) out.sha256 = sha.final_hex();
    return out;
}

// Lets go of `held` on a thread of its own, so that the caller need not wait
// while the system takes back megabytes of pages (some tenths of a
// millisecond); here when no thread can be had. Worth a thread's start from
// kLetGoMeanwhile bytes.
constexpr std::size_t kLetGoMeanwhile = std::size_t{1} << 20;
template <class Held>
void let_go_meanwhile(Held&& held) {
    static_assert(!std::is_reference_v<Held>, "what is let go is moved in");
    try {
        std::thread([last = std::move(held)]() mutable { const Held gone = std::move(last); }).detach();
    } catch (const std::system_error&) {
        // Destroyed here, with the lambda that never ran.
    }
}

// A position one thread moves on and one other thread may wait on: the
// mover wakes the waiter only once the position reaches what the waiter
// asked for, not at every step it makes (each wake costs both sides a call to
// the system, and a file's passes are hundreds).
class Mark {
public:
    std::uint64_t get() const { return at_.load(std::memory_order_acquire); }

    void move(std::uint64_t to) {
        at_.store(to, std::memory_order_seq_cst);
        std::uint64_t wanted = wanted_.load(std::memory_order_seq_cst);
        if (to >= wanted && wanted_.compare_exchange_strong(wanted, kNobody, std::memory_order_seq_cst))
            platform::os::atomic_notify_all(at_);
    }

    // Waits until the position is `least` or more; answers it.
    std::uint64_t wait_for(std::uint64_t least) {
        for (;;) {
            const std::uint64_t now = at_.load(std::memory_order_seq_cst);
            if (now >= least) return now;
            wanted_.store(least, std::memory_order_seq_cst);
            // A move between the two loads saw no one waiting.
            const std::uint64_t again = at_.load(std::memory_order_seq_cst);
            if (again >= least) return again;
            platform::os::atomic_wait(at_, again);
        }
    }

private:
    static constexpr std::uint64_t kNobody = ~std::uint64_t{0};
    std::atomic<std::uint64_t> at_{0};
    std::atomic<std::uint64_t> wanted_{kNobody};
};

// The room of the file handed over while it is inflated: a ring the inflating
// thread fills and its takers (the MD5 lane, the CRC-32 and SHA-256 lane and
// the call's taker) each read in order, the inflating thread waiting for the
// slowest before it writes over what that one has not read. The file's bytes
// are never held whole: its room is a few megabytes that the system gives once
// and the inflation uses again, where a room of the file's size is fresh
// memory (on some machines slow to come: a virtual machine that handed its
// free memory back to its host has it back page by page).
class StreamRoom {
public:
    enum Taker { kMd5, kOther, kTaker, kTakers };

    explicit StreamRoom(std::uint64_t size)
        : size_(size),
          capacity_(static_cast<std::size_t>(std::clamp<std::uint64_t>(size, 1, kStreamRoom))),
          bytes_(new std::uint8_t[capacity_]) {}
    StreamRoom(const StreamRoom&) = delete;
    StreamRoom& operator=(const StreamRoom&) = delete;

    std::uint64_t size() const { return size_; }
    std::size_t capacity() const { return capacity_; }

    // For the inflating thread: where the bytes from `at` on go, `length` of
    // them in a row; waits until the slowest taker has read what lay there.
    std::uint8_t* room(std::uint64_t at, std::size_t& length) {
        for (;;) {
            int slowest = 0;
            std::uint64_t least = kLeft;
            for (int k = 0; k < kTakers; ++k) {
                const std::uint64_t read = taken_[k].get();
                if (read < least) {
                    least = read;
                    slowest = k;
                }
            }
            const std::uint64_t until = least == kLeft ? at + capacity_ : least + capacity_;
            if (until > at) {
                const std::size_t offset = static_cast<std::size_t>(at % capacity_);
                length = static_cast<std::size_t>(std::min<std::uint64_t>(until - at, capacity_ - offset));
                return bytes_.get() + offset;
            }
            // Full: the inflation goes on once a quarter of the room is
            // read, not at every pass the slowest makes.
            taken_[slowest].wait_for(std::min(at - capacity_ + capacity_ / 4, size_));
        }
    }

    // The bytes before `to` are there.
    void fill(std::uint64_t to) { filled_.move(to); }

    // No byte comes after the ones there; `whole`: they are the whole file.
    void end(bool whole) { filled_.move((filled_.get() & kCount) | kEnded | (whole ? kWhole : 0)); }

    // Where the bytes from `from` on lie, and how many lie there in a row, up
    // to `length`: for a lane, which knows they are there.
    const std::uint8_t* at(std::uint64_t from, std::size_t& length) const {
        const std::size_t offset = static_cast<std::size_t>(from % capacity_);
        length = std::min(length, capacity_ - offset);
        return bytes_.get() + offset;
    }

    // For the taker: the bytes from `from` on that are there, in a row, at
    // most `most`; waits until that many are (or the rest of the file).
    // False once the file is through.
    bool ready(std::uint64_t from, const std::uint8_t*& data, std::size_t& length, std::size_t most) {
        const std::uint64_t seen = filled_.wait_for(std::min(from + most, size_));
        const std::uint64_t there = seen & kCount;
        if (there <= from) return false;  // ended
        length = static_cast<std::size_t>(std::min<std::uint64_t>(there - from, most));
        data = at(from, length);
        return true;
    }

    bool whole() const { return (filled_.get() & kWhole) != 0; }

    // `taker` has read the bytes before `to`.
    void taken(Taker taker, std::uint64_t to) { taken_[taker].move(to); }

    // `taker` reads no more: it is not waited for.
    void leave(Taker taker) { taken(taker, kLeft); }

private:
    static constexpr std::uint64_t kLeft = ~std::uint64_t{0};
    // Beside the count of the bytes filled, above any count a taker waits for.
    static constexpr std::uint64_t kEnded = std::uint64_t{1} << 63;
    static constexpr std::uint64_t kWhole = std::uint64_t{1} << 62;
    static constexpr std::uint64_t kCount = kWhole - 1;

    const std::uint64_t size_;
    const std::size_t capacity_;
    // Not cleared: every byte is inflated into before it is read.
    const std::unique_ptr<std::uint8_t[]> bytes_;
    Mark filled_;
    std::array<Mark, kTakers> taken_;
};

// The taker's side of the file handed over while it is inflated: it leaves
// the room once it goes.
class RoomStream final : public CabStream {
public:
    explicit RoomStream(std::shared_ptr<StreamRoom> room) : room_(std::move(room)) {}
    ~RoomStream() override { room_->leave(StreamRoom::kTaker); }

    std::uint64_t size() const override { return room_->size(); }

    bool next(const std::uint8_t*& data, std::size_t& length) override {
        if (given_ > 0) room_->taken(StreamRoom::kTaker, given_);
        if (!room_->ready(given_, data, length, kStreamRun)) return false;
        given_ += length;
        return true;
    }

    bool whole() const override { return room_->whole(); }

private:
    const std::shared_ptr<StreamRoom> room_;
    std::uint64_t given_ = 0;
};

// The threads that sum the files handed to them: two lanes for the MD5, each
// taking the next file not yet taken (the MD5 of one file is a chain no
// second processor can share, but two files are summed side by side, and a
// large one keeps one lane while the other takes the rest), and, when asked,
// two lanes for the CRC-32 and the SHA-256, taking files the same way; each
// file's bytes are summed as they are inflated. Files are numbered as they
// are posted, each in the slot of its unit (of kMostAhead), which is filled
// again only once its file was handed over. The lanes start with the first
// file posted and are joined when the object goes; a system that gives no
// thread has each file summed where it is inflated.
class SumLanes {
public:
    explicit SumLanes(const CabSums* sums) : sums_(sums), per_file_(sums ? 2 : 1) {}
    SumLanes(const SumLanes&) = delete;
    SumLanes& operator=(const SumLanes&) = delete;

    ~SumLanes() {
        if (threads_.empty()) return;
        for (Slot& slot : slots_) {
            slot.progress.fetch_or(kStop, std::memory_order_release);
            platform::os::atomic_notify_all(slot.progress);
        }
        stop_ring();
        for (std::thread& thread : threads_) thread.join();
        // A lane stopped before it was through leaves its sums out: nobody
        // waits for them for ever.
        for (Slot& slot : slots_)
            if (slot.later) put_in(*slot.later, FileSums());
    }

    // Posts the next file into slot `index` (its unit's, whose file before
    // was waited for), its bytes to begin at `base` (null: only known at
    // finish()) in a room of `room` bytes, or to come through `stream`, its
    // CRC-32 and SHA-256 to go into `later` too. The slot, or -1 when there
    // is no thread to sum it.
    // The inflating threads post side by side once the lanes are started.
    int post(int index, const std::uint8_t* base, std::size_t room = 0,
             std::shared_ptr<StreamRoom> stream = nullptr, std::shared_ptr<LaterSums> later = nullptr) {
        if (!start()) return -1;
        Slot& slot = slots_[static_cast<std::size_t>(index)];
        slot.base = base;
        slot.room = base ? room : 0;
        slot.stream = std::move(stream);
        slot.progress.store(0, std::memory_order_relaxed);
        slot.lanes_done.store(0, std::memory_order_relaxed);
        slot.sums = FileSums();
        slot.later = std::move(later);
        // Numbered under the lock so that the numbers come in the ring in
        // their order: a lane waits on the ring for the number it took.
        std::lock_guard<std::mutex> hold(numbering_);
        const std::uint64_t number = ++posted_;
        std::atomic<std::uint64_t>& entry = ring_[number % kRing];
        entry.store((number << kSlotBits) | static_cast<std::uint64_t>(index), std::memory_order_release);
        platform::os::atomic_notify_all(entry);
        return index;
    }

    // Starts the lanes, the first time; false when there are none. Called by
    // the calling thread before any inflating thread runs.
    bool ready() { return start(); }

    // No file is posted after this: each lane ends once it has summed its
    // last one, so that the joins at the end of the call wait on no lane
    // still to be woken.
    void close() {
        {
            std::lock_guard<std::mutex> hold(numbering_);
            closed_at_.store(posted_, std::memory_order_release);
        }
        for (std::atomic<std::uint64_t>& entry : ring_) {
            entry.fetch_or(kClosed, std::memory_order_release);
            platform::os::atomic_notify_all(entry);
        }
    }

    // The first `bytes` of the slot's file are there to be summed.
    void publish(int index, std::uint64_t bytes) {
        Slot& slot = slots_[index];
        slot.progress.store(bytes, std::memory_order_release);
        platform::os::atomic_notify_all(slot.progress);
    }

    // The slot's file is all there: `bytes` at `base`.
    void finish(int index, const std::uint8_t* base, std::uint64_t bytes) {
        Slot& slot = slots_[index];
        if (!slot.base) slot.base = base;
        slot.progress.store(bytes | kWhole, std::memory_order_release);
        platform::os::atomic_notify_all(slot.progress);
    }

    // Whether every lane has summed the slot's whole file.
    bool summed(int index) const {
        return slots_[static_cast<std::size_t>(index)].lanes_done.load(std::memory_order_acquire) >=
               per_file_;
    }

    // The slot's sums, once every lane has summed the whole file.
    FileSums wait(int index) {
        Slot& slot = slots_[index];
        for (int done; (done = slot.lanes_done.load(std::memory_order_acquire)) < per_file_;)
            platform::os::atomic_wait(slot.lanes_done, done);
        return std::move(slot.sums);
    }

private:
    static constexpr std::uint64_t kWhole = std::uint64_t{1} << 63;  // the file is all there
    static constexpr std::uint64_t kStop = std::uint64_t{1} << 62;   // the call is ending
    static constexpr std::uint64_t kCount = kStop - 1;
    // In a ring entry, beside kStop: no file is posted after closed_at_.
    static constexpr std::uint64_t kClosed = std::uint64_t{1} << 61;
    static constexpr std::uint64_t kNumbered = kClosed - 1;
    // A ring entry holds a file's number and its slot. The files posted and
    // not yet begun by a lane are fewer than the slots, so twice as many
    // entries never overwrite one a lane still waits for.
    static constexpr std::size_t kRing = 2 * kMostAhead;
    static constexpr int kSlotBits = 8;
    static_assert(kMostAhead <= (1u << kSlotBits));

    struct Slot {
        const std::uint8_t* base = nullptr;
        std::size_t room = 0;
        std::shared_ptr<StreamRoom> stream;      // in place of base: the room the file comes through
        std::atomic<std::uint64_t> progress{0};  // the bytes there to be summed, with kWhole
        std::atomic<int> lanes_done{0};
        FileSums sums;                     // each lane writes its own fields
        std::shared_ptr<LaterSums> later;  // where the CRC-32 and SHA-256 go too, once in
    };

    static void put_in(LaterSums& later, const FileSums& sums) {
        later.crc32 = sums.crc32;
        later.sha256 = sums.sha256;
        later.in.store(true, std::memory_order_release);
        platform::os::atomic_notify_all(later.in);
    }

    void stop_ring() {
        for (std::atomic<std::uint64_t>& entry : ring_) {
            entry.fetch_or(kStop, std::memory_order_release);
            platform::os::atomic_notify_all(entry);
        }
    }

    // The slot of file `number`, once posted; -1 when the call is ending or
    // no such file will be posted.
    int slot_of(std::uint64_t number) {
        std::atomic<std::uint64_t>& entry = ring_[number % kRing];
        for (std::uint64_t seen;
             ((seen = entry.load(std::memory_order_acquire)) & kNumbered) >> kSlotBits != number;) {
            if (seen & kStop) return -1;
            if ((seen & kClosed) && number > closed_at_.load(std::memory_order_acquire)) return -1;
            platform::os::atomic_wait(entry, seen);
        }
        return static_cast<int>(entry.load(std::memory_order_relaxed) & ((1u << kSlotBits) - 1));
    }

    bool start() {
        if (!threads_.empty()) return true;
        if (no_thread_) return false;
        try {
            for (int lane = 0; lane < kMd5Lanes + (per_file_ - 1) * kOtherLanes; ++lane)
                threads_.emplace_back([this, lane] { run(lane); });
        } catch (const std::system_error&) {
            no_thread_ = true;
            // The lanes already going are stopped at once: nothing was posted.
            stop_ring();
            for (std::thread& thread : threads_) thread.join();
            threads_.clear();
            for (std::atomic<std::uint64_t>& entry : ring_) entry.store(0, std::memory_order_relaxed);
            return false;
        }
        return true;
    }

    // Lanes below kMd5Lanes sum the MD5 of the next file none of them has
    // taken; the ones after, the CRC-32 and the SHA-256 of the next file none
    // of them has taken.
    void run(int lane) {
        constexpr std::uint64_t kPass = std::uint64_t{64} << 10;
        const bool md5_lane = lane < kMd5Lanes;
        for (;;) {
            const std::uint64_t number =
                (md5_lane ? md5_taken_ : other_taken_).fetch_add(1, std::memory_order_relaxed) + 1;
            const int index = slot_of(number);
            if (index < 0) return;
            Slot& slot = slots_[static_cast<std::size_t>(index)];
            // The lightest lane gives the file's room its pages ahead of the
            // inflating thread, so that it meets no faults there: up to the
            // next large page's edge at a time, kept kPagedAhead past the
            // bytes there, between passes of its sums, so that the other
            // threads that map memory meanwhile (a request for pages holds
            // the process's map of its memory) wait for one piece at most. A
            // file posted without its room has its base only once it is whole.
            const bool pages = (!md5_lane || per_file_ == 1) && slot.room > 0;
            const bool large = pages && platform::os::prefer_large_pages(slot.base, slot.room);
            std::uint64_t paged = 0;
            Md5 md5;
            Sha256 sha;
            std::uint32_t crc = 0;
            const StreamRoom::Taker taker = md5_lane ? StreamRoom::kMd5 : StreamRoom::kOther;
            for (std::uint64_t done = 0;;) {
                const std::uint64_t seen = slot.progress.load(std::memory_order_acquire);
                if (seen & kStop) {
                    if (slot.stream) slot.stream->leave(taker);
                    return;
                }
                const std::uint64_t ready = seen & kCount;
                if (pages && paged < slot.room && paged < ready + kPagedAhead && !(seen & kWhole)) {
                    constexpr std::uint64_t kPiece = platform::os::kLargePage;
                    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(slot.base) + paged;
                    const std::uint64_t next =
                        std::min<std::uint64_t>(slot.room, paged + (kPiece - at % kPiece));
                    // A whole large page comes with the inflating thread's first
                    // write there: gathering one may take the system a while
                    // (some milliseconds when it must move pages about), and
                    // the fault holds up no other thread meanwhile.
                    if (!large || at % kPiece != 0 || next - paged < kPiece)
                        platform::os::fault_in_for_writing(slot.base + paged,
                                                           static_cast<std::size_t>(next - paged));
                    paged = next;
                    continue;
                }
                if (ready > done) {
                    const std::uint64_t until =
                        pages ? std::min(ready, done + platform::os::kLargePage) : ready;
                    while (done < until) {
                        std::size_t length = static_cast<std::size_t>(std::min(kPass, until - done));
                        const std::uint8_t* piece =
                            slot.stream ? slot.stream->at(done, length) : slot.base + done;
                        if (md5_lane) {
                            md5.update(piece, length);
                        } else {
                            crc = sums_->crc32(crc, piece, length);
                            sha.update(piece, length);
                        }
                        done += length;
                        if (slot.stream) slot.stream->taken(taker, done);
                    }
                    continue;
                }
                if (seen & kWhole) break;
                // The next chunk is some microseconds away while the
                // inflation runs: sleeping and being woken for it would cost
                // the lane more, and the inflating thread a call to the system.
                if (platform::os::spin_until(
                        [&] { return slot.progress.load(std::memory_order_acquire) != seen; }, kChunkSpin))
                    continue;
                platform::os::atomic_wait(slot.progress, seen);
            }
            if (md5_lane) {
                md5.final(slot.sums.md5.data());
            } else {
                slot.sums.crc32 = crc;
                slot.sums.sha256 = sha.final_hex();
                if (slot.later) put_in(*slot.later, slot.sums);
                slot.later.reset();
            }
            slot.lanes_done.fetch_add(1, std::memory_order_release);
            platform::os::atomic_notify_all(slot.lanes_done);
        }
    }

    static constexpr std::uint64_t kPagedAhead = std::uint64_t{4} << 20;
    // Some times a chunk's inflation.
    static constexpr std::chrono::microseconds kChunkSpin{50};

    // Two of each: the largest file keeps one lane of each while the other
    // sums the rest (a lane that summed every file's SHA-256 in turn held
    // each file after the largest until it was through with that one).
    static constexpr int kMd5Lanes = 2;
    static constexpr int kOtherLanes = 2;

    const CabSums* sums_;
    const int per_file_;  // the lanes each file goes through
    std::array<Slot, kMostAhead> slots_;
    std::array<std::atomic<std::uint64_t>, kRing> ring_{};
    std::mutex numbering_;
    std::uint64_t posted_ = 0;                   // the files numbered so far
    std::atomic<std::uint64_t> closed_at_{~std::uint64_t{0}};  // the last file there will be
    std::atomic<std::uint64_t> md5_taken_{0};    // the files an MD5 lane has taken
    std::atomic<std::uint64_t> other_taken_{0};  // the files a CRC-32 and SHA-256 lane has taken
    bool no_thread_ = false;
    std::vector<std::thread> threads_;
};

// One file on its way through a call: its stored bytes, its inflated bytes
// and what became of them. While some files are inflated and summed, the ones
// before them are checked and handed over.
struct Unit {
    std::string path;
    std::array<std::uint8_t, 16> md5 = {};
    bool compressed = false;
    std::uint32_t expanded = 0;
    std::uint64_t stored_size = 0;
    std::vector<std::uint8_t> stored;
    std::vector<std::uint8_t> data;
    std::string error;              // why the file failed, once it did
    int index = 0;                  // among the call's units, and its slot in the lanes
    int slot = -1;                  // the lanes' slot that sums it; -1: summed already
    bool on_thread = false;         // inflated by the inflating thread
    std::atomic<bool> done{false};  // the inflating thread is through with it
    FileSums sums;
    // Only for the file handed over while it is inflated and summed: the
    // room it comes through, in place of data, and where its CRC-32 and
    // SHA-256 go.
    std::shared_ptr<StreamRoom> stream;
    std::shared_ptr<LaterSums> later;
};

// Walks a compressed file's stored chunks, each inflated by
// `inflate_chunk`(data, length, left, past) with `left` of the expanded size
// still to come after the `kept` bytes (of the expanded size) kept so far,
// counting in *past what came beyond it; then checks the size. False with the
// unit's sentence. `stop` is asked between chunks: a call that ends leaves
// the rest of a file uninflated.
template <class InflateChunk>
bool inflate_chunks(Unit& u, const std::uint64_t& kept, const std::atomic<bool>* stop,
                    InflateChunk&& inflate_chunk) {
    const std::string& path = u.path;
    const std::vector<std::uint8_t>& bytes = u.stored;
    // What the chunks inflate to past the expanded size: counted, never kept.
    std::uint64_t over = 0;
    bool counted_all = true;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        if (stop && stop->load(std::memory_order_relaxed)) return false;
        if (bytes.size() - pos < 2) {
            u.error = path + ": bad chunk length";
            return false;
        }
        const std::size_t length = bytes[pos] | (static_cast<std::size_t>(bytes[pos + 1]) << 8);
        pos += 2;
        if (length == 0 || length > bytes.size() - pos) {
            u.error = path + ": bad chunk length";
            return false;
        }
        if (over > kMostCounted) {
            counted_all = false;
            pos += length;
            continue;
        }
        const std::uint64_t left = u.expanded > kept ? u.expanded - kept : 0;
        std::uint64_t past = 0;
        if (!inflate_chunk(bytes.data() + pos, length, left, &past)) {
            u.error = path + ": does not inflate";
            return false;
        }
        over += past;
        pos += length;
    }
    if (kept != u.expanded || over > 0) {
        u.error = path + ": " + (counted_all ? "" : "at least ") + std::to_string(kept + over) +
                  " bytes, not " + std::to_string(u.expanded);
        return false;
    }
    return true;
}

// Inflates a file's stored bytes into its data (or takes them as they are)
// and checks the size; a file the lanes are given is summed as it comes, else
// it is summed here. False with the unit's sentence.
bool expand_into(Unit& u, SumLanes* lanes, const CabSums* sums, const std::atomic<bool>* stop) {
    std::vector<std::uint8_t>& data = u.data;
    data.clear();
    u.slot = -1;
    if (u.compressed) {
        // Differs from the old game: no room is taken from the header's
        // expanded size up front, and no chunk keeps more than what is left
        // of it, so a lying header costs no more memory than the file it
        // promises; the rest is only counted, for the sentence, and past
        // kMostCounted not even that. The room set aside at once is the
        // expanded size up to kRoomAtOnce (or four times the stored bytes,
        // already in memory, when that is more): the system gives it pages
        // only as the chunks fill them, and a file up to that size is
        // inflated in place with no copy of what it has.
        data.reserve(static_cast<std::size_t>(
            std::min<std::uint64_t>(u.expanded, std::max<std::uint64_t>(u.stored_size * 4, kRoomAtOnce))));
        // A file its room holds whole never moves while it is inflated (no
        // chunk keeps more than the expanded size): the lanes sum each
        // chunk's bytes as they come.
        if (lanes && u.expanded >= kSummedAside && data.capacity() >= u.expanded)
            u.slot = lanes->post(u.index, data.data(), u.expanded);
        std::uint64_t kept = 0;
        const bool inflated = inflate_chunks(
            u, kept, stop,
            [&](const std::uint8_t* chunk, std::size_t length, std::uint64_t left, std::uint64_t* past) {
                const bool ok =
                    inflate_counting_after(chunk, length, data, static_cast<std::size_t>(left), past);
                kept = data.size();
                if (ok && u.slot >= 0) lanes->publish(u.slot, data.size());
                return ok;
            });
        if (!inflated) return false;
    } else {
        data.swap(u.stored);
        if (data.size() != u.expanded) {
            u.error =
                u.path + ": " + std::to_string(data.size()) + " bytes, not " + std::to_string(u.expanded);
            return false;
        }
    }
    if (lanes && u.slot < 0 && data.size() >= kSummedAside) u.slot = lanes->post(u.index, nullptr);
    if (u.slot >= 0)
        lanes->finish(u.slot, data.data(), data.size());
    else
        u.sums = sum_file(data.data(), data.size(), sums);
    return true;
}

// The same for the file handed over while it is inflated: through its room,
// which its lanes and the taker read as it comes. The lanes were started
// before it was posted.
bool expand_through(Unit& u, SumLanes& lanes, const std::atomic<bool>* stop) {
    StreamRoom& room = *u.stream;
    u.slot = lanes.post(u.index, nullptr, 0, u.stream, u.later);
    std::uint64_t kept = 0;
    const bool inflated = inflate_chunks(
        u, kept, stop,
        [&](const std::uint8_t* chunk, std::size_t length, std::uint64_t left, std::uint64_t* past) {
            const bool ok = inflate_counting_through(
                chunk, length, left, past, kept,
                [&](std::uint64_t at, std::size_t& in_a_row) { return room.room(at, in_a_row); });
            room.fill(kept);
            lanes.publish(u.slot, kept);
            return ok;
        });
    room.end(inflated);
    lanes.finish(u.slot, nullptr, kept);
    return inflated;
}

// The same, and a file that failed is still given to its lanes as ended, so
// that they go on to the files posted after it (another thread may have
// posted the file before it later): nobody waits for its sums.
bool expand(Unit& u, SumLanes* lanes, const CabSums* sums, const std::atomic<bool>* stop) {
    if (u.stream) return expand_through(u, *lanes, stop);
    if (expand_into(u, lanes, sums, stop)) return true;
    if (u.slot >= 0) lanes->finish(u.slot, u.data.data(), u.data.size());
    return false;
}

// The threads that inflate the files (two, or four on a machine with the
// processors for them), each taking the next one given, while the calling
// thread reads the next ones and hands over those before: the large files are
// begun while the other threads still inflate the files before them. They
// start with the first file posted and are joined when the object goes.
class Inflater {
public:
    // `threaded` false: no thread is ever started, post always answers false.
    Inflater(SumLanes& lanes, const CabSums* sums, bool threaded)
        : lanes_(lanes), sums_(sums), no_thread_(!threaded) {}
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    ~Inflater() {
        if (threads_.empty()) return;
        stop_.store(true, std::memory_order_relaxed);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ending_ = true;
        }
        wake_.notify_all();
        for (std::thread& thread : threads_) thread.join();
    }

    // Hands the unit over to be inflated; false when there is no thread for
    // it (the caller then inflates it itself). At most kMostAhead units are
    // posted and not yet waited for.
    bool post(Unit& u) {
        if (threads_.empty()) {
            if (no_thread_) return false;
            lanes_.ready();
            try {
                for (int i = 0; i < inflaters(); ++i) threads_.emplace_back([this] { run(); });
            } catch (const std::system_error&) {
                // One thread, if it started, serves alone.
                if (threads_.empty()) {
                    no_thread_ = true;
                    return false;
                }
            }
        }
        u.done.store(false, std::memory_order_relaxed);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            queue_[(first_ + count_) % queue_.size()] = &u;
            ++count_;
        }
        wake_.notify_all();
        return true;
    }

    // No unit is posted after this: each thread ends once the queue is
    // empty, and the last to end closes the lanes, which the inflating
    // threads post to (with no thread, the calling thread posted them all).
    void close() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            closed_ = true;
            if (!threads_.empty()) {
                wake_.notify_all();
                return;
            }
        }
        lanes_.close();
    }

    // Waits until the unit is inflated or has failed; true when it was.
    static bool wait(Unit& u) {
        while (!u.done.load(std::memory_order_acquire)) platform::os::atomic_wait(u.done, false);
        return u.error.empty();
    }

private:
    void run() {
        for (;;) {
            Unit* u = nullptr;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [&] { return count_ > 0 || ending_ || closed_; });
                if (ending_) return;
                if (count_ == 0) {
                    // Closed, and nothing left to take.
                    if (++ended_ == threads_.size()) {
                        lock.unlock();
                        lanes_.close();
                    }
                    return;
                }
                u = queue_[first_];
                first_ = (first_ + 1) % queue_.size();
                --count_;
            }
            if (!expand(*u, &lanes_, sums_, &stop_) && u->error.empty())
                u->error = u->path + ": not inflated";
            u->done.store(true, std::memory_order_release);
            platform::os::atomic_notify_all(u->done);
        }
    }

    SumLanes& lanes_;
    const CabSums* sums_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::condition_variable wake_;
    std::array<Unit*, kMostAhead> queue_ = {};
    std::size_t first_ = 0;
    std::size_t count_ = 0;
    bool ending_ = false;
    bool closed_ = false;
    std::size_t ended_ = 0;  // the threads that ended once closed
    bool no_thread_ = false;
    // Two more where the machine has processors for them beside the lanes,
    // the taker and the calling thread: the largest files each keep one
    // while the others inflate and sum the small ones.
    static int inflaters() {
        static const int count = std::thread::hardware_concurrency() >= 10 ? 4 : 2;
        return count;
    }
    std::vector<std::thread> threads_;
};

// The call below, its units in `units`: they outlive the threads, which are
// joined as this answers.
bool read_cab_into(std::vector<std::unique_ptr<Unit>>& units, const std::vector<std::uint8_t>& header,
                   std::uint64_t cab_size,
                   const std::function<bool(std::uint64_t, std::uint64_t, std::uint8_t*)>& read,
                   const std::function<bool(CabFile&&)>& take, std::string* error, const CabSums* sums) {
    // Each file's stored and inflated bytes live in a unit, kept from file to
    // file: a taker that leaves the bytes it is handed gives their room back,
    // so each file is not read and inflated into memory the system must map
    // and clear anew. Each unit's room is set aside at once for the largest
    // file (up to kRoomAtOnce), so no room is moved and faulted in anew after
    // a smaller file's. The file handed over while it is inflated needs
    // none: the largest other file's is set aside.
    std::array<std::pair<std::uint64_t, std::size_t>, 2> largest{};  // the two largest: size, place
    std::string ignored;
    // The largest compressed files, by their places in the walk: they are
    // read and begun first, the largest first, as the chains of their
    // inflation and their MD5 are the longest of the call, and each keeps an
    // MD5 lane while the other files pass; each is still checked and handed
    // over in its place.
    struct Early {
        std::size_t place = 0;
        Descriptor desc;
    };
    std::vector<Early> early;  // the largest first, at most kBegunAtOnce
    std::size_t files = 0;
    std::uint64_t stored_bytes = 0;
    walk_header(header, false, &ignored, [&](Descriptor&& desc) {
        if (desc.expanded > largest[1].first) {
            largest[1] = {desc.expanded, files};
            if (largest[1].first > largest[0].first) std::swap(largest[0], largest[1]);
        }
        const std::uint64_t stored = (desc.flags & kFlagCompressed) != 0 ? desc.compressed : desc.expanded;
        if (std::uint64_t{desc.data_offset} + stored <= cab_size) stored_bytes += stored;
        // With stored bytes to read: a header may claim a large file of none.
        const bool plain = (desc.flags & (kFlagSplit | kFlagObfuscated)) == 0 &&
                           (desc.flags & kFlagCompressed) != 0 && desc.compressed > 0 &&
                           std::uint64_t{desc.data_offset} + desc.compressed <= cab_size;
        if (plain && desc.expanded >= kBegunFirst) {
            const auto at = std::find_if(early.begin(), early.end(),
                                         [&](const Early& e) { return desc.expanded > e.desc.expanded; });
            if (static_cast<std::size_t>(at - early.begin()) < kBegunAtOnce) {
                early.insert(at, Early{files, std::move(desc)});
                if (early.size() > kBegunAtOnce) early.pop_back();
            }
        }
        ++files;
        return true;
    });
    units.reserve(kMostAhead);
    std::vector<Unit*> spare;
    // The files read and not yet handed over, in the header's order.
    std::deque<Unit*> waiting;
    std::uint64_t waiting_bytes = 0;
    // After the units: the threads are joined before the bytes they work on go.
    SumLanes lanes(sums);
    const bool threaded = stored_bytes >= kThreadedBytes;
    Inflater inflater(lanes, sums, threaded);
    SumLanes* const own_lanes = threaded ? &lanes : nullptr;
    // The largest file begun first is handed over while it is inflated, when
    // asked for and threads inflate and sum it.
    const bool streamed = threaded && sums != nullptr && sums->before_md5 && !early.empty() &&
                          early.front().place != 0 && lanes.ready();
    const std::uint64_t room =
        std::min(streamed && largest[0].second == early.front().place ? largest[1].first : largest[0].first,
                 kRoomAtOnce);
    // Every unit's stream room is left by its taker as the call ends, read or
    // not: its inflation then waits on none that will never read it.
    struct LeaveRooms {
        std::vector<std::unique_ptr<Unit>>& units;
        ~LeaveRooms() {
            for (const std::unique_ptr<Unit>& u : units)
                if (u->stream) u->stream->leave(StreamRoom::kTaker);
        }
    } leave_rooms{units};
    const auto new_unit = [&]() -> Unit& {
        units.push_back(std::make_unique<Unit>());
        units.back()->index = static_cast<int>(units.size() - 1);
        if (units.size() <= 2 && !(streamed && units.size() == 1))
            units.back()->data.reserve(static_cast<std::size_t>(room));
        return *units.back();
    };
    const auto fill = [&](Unit& u, const Descriptor& desc, std::uint64_t stored) {
        u.path = desc.path;
        std::memcpy(u.md5.data(), desc.md5, u.md5.size());
        u.compressed = (desc.flags & kFlagCompressed) != 0;
        u.expanded = desc.expanded;
        u.stored_size = stored;
        u.error.clear();
        u.sums = FileSums();
        u.stream.reset();
        u.later.reset();
    };
    // The files begun first, by their places; each waits among the others
    // in its place, and counts among them until then. The largest alone is
    // handed over before its MD5 is in. Worth it only for a file that files
    // before it would be begun before.
    std::vector<std::pair<std::size_t, Unit*>> begun;
    std::size_t next_begun = 0;
    for (const Early& e : early) {
        if (e.place == 0) continue;
        Unit& u = new_unit();
        u.stored.assign(e.desc.compressed, 0);
        fill(u, e.desc, e.desc.compressed);
        if (streamed && &e == &early.front()) {
            u.stream = std::make_shared<StreamRoom>(u.expanded);
            u.later = std::make_shared<LaterSums>();
        }
        if (read(e.desc.data_offset, e.desc.compressed, u.stored.data()) && inflater.post(u)) {
            u.on_thread = true;
            begun.emplace_back(e.place, &u);
        } else {
            u.stream.reset();
            u.later.reset();
            spare.push_back(&u);
        }
    }
    std::sort(begun.begin(), begun.end());
    // The file handed over while it was inflated, until its inflation and
    // its MD5 are in: the files after it are handed over meanwhile, so that
    // the taker writes them while the longest chain of the call runs. Its
    // unit (and so its slot) is not given out again until it is checked.
    Unit* unchecked = nullptr;
    // Waits for that file's inflation and MD5 and checks them; false with
    // the sentence when either failed.
    auto check_unchecked = [&] {
        if (unchecked == nullptr) return true;
        Unit& u = *unchecked;
        unchecked = nullptr;
        Inflater::wait(u);
        if (u.slot >= 0) u.sums = lanes.wait(u.slot);
        spare.push_back(&u);
        if (!u.error.empty()) {
            *error = u.error;
            return false;
        }
        if (u.sums.md5 == u.md5) return true;
        *error = md5_mismatch(u.path);
        return false;
    };
    // A later file's failure: an earlier file not yet checked that fails
    // too gives the sentence, as a walk file by file would.
    auto fail_after_unchecked = [&](std::string sentence) {
        if (check_unchecked()) *error = std::move(sentence);
        return false;
    };
    // Hands over the unit while it is inflated and summed, its bytes to come
    // through its room; false with the sentence a walk file by file gives
    // when it was not taken (its own, when its inflation or its MD5 failed
    // too). A fault of its inflation known already comes in its place.
    auto hand_over_streamed = [&](Unit& u) {
        if (!check_unchecked()) return false;
        if (u.done.load(std::memory_order_acquire) && !u.error.empty()) return fail_after_unchecked(u.error);
        CabFile given{u.path, {}, 0, {}, u.later, std::make_unique<RoomStream>(u.stream)};
        const bool taken = take(std::move(given));
        unchecked = &u;
        if (taken) return true;
        return fail_after_unchecked(u.path + ": not taken");
    };
    // Waits for the unit, checks it against its MD5 and hands it over; false
    // with the sentence when it failed or was not taken.
    auto hand_over = [&](Unit& u) {
        if (u.stream) return hand_over_streamed(u);
        if (u.on_thread) Inflater::wait(u);
        if (!u.error.empty()) return fail_after_unchecked(u.error);
        if (u.slot >= 0) u.sums = lanes.wait(u.slot);
        if (u.sums.md5 != u.md5) return fail_after_unchecked(md5_mismatch(u.path));
        CabFile given{u.path, std::move(u.data), u.sums.crc32, std::move(u.sums.sha256), nullptr, nullptr};
        const bool taken = take(std::move(given));
        u.data = std::move(given.data);
        if (!taken) return fail_after_unchecked(u.path + ": not taken");
        return true;
    };
    // Hands over the oldest waiting file; false (and nothing more is handed
    // over) when it failed.
    bool handing = true;
    auto hand_over_first = [&] {
        Unit* u = waiting.front();
        waiting.pop_front();
        waiting_bytes -= u->expanded;
        const bool ok = hand_over(*u);
        if (u != unchecked) spare.push_back(u);
        if (ok) return true;
        handing = false;
        return false;
    };
    // Whether the unit can be handed over with no wait: inflated and summed,
    // or going over while it is.
    auto ready_to_hand = [&](const Unit& u) {
        if (u.stream) return true;
        if (u.on_thread && !u.done.load(std::memory_order_acquire)) return false;
        return u.slot < 0 || lanes.summed(u.slot);
    };
    std::size_t place = 0;
    const bool walked = walk_header(header, false, error, [&](Descriptor&& desc) {
        const std::string& path = desc.path;
        if (desc.flags & kFlagSplit) {
            *error = path + " is split across volumes";
            return false;
        }
        if (desc.flags & kFlagObfuscated) {
            *error = path + " is obfuscated (not supported)";
            return false;
        }
        const bool compressed = (desc.flags & kFlagCompressed) != 0;
        const std::uint64_t stored = compressed ? desc.compressed : desc.expanded;
        if (std::uint64_t{desc.data_offset} + stored > cab_size) {
            *error = path + ": data past the cabinet's end";
            return false;
        }
        if (next_begun < begun.size() && place == begun[next_begun].first) {
            ++place;
            Unit* u = begun[next_begun++].second;
            waiting.push_back(u);
            waiting_bytes += u->expanded;
            return true;
        }
        ++place;
        const auto held = [&] {
            return waiting.size() + (begun.size() - next_begun) + (unchecked != nullptr ? 1 : 0);
        };
        const auto held_bytes = [&] {
            std::uint64_t bytes = waiting_bytes + (unchecked != nullptr ? unchecked->expanded : 0);
            for (std::size_t i = next_begun; i < begun.size(); ++i) bytes += begun[i].second->expanded;
            return bytes;
        };
        while (!waiting.empty() && (held() >= kMostAhead || held_bytes() + desc.expanded > kAheadBytes))
            if (!hand_over_first()) return false;
        if (spare.empty()) spare.push_back(&new_unit());
        Unit& u = *spare.back();
        spare.pop_back();
        u.stored.assign(static_cast<std::size_t>(stored), 0);
        if (stored > 0 && !read(desc.data_offset, stored, u.stored.data())) {
            spare.push_back(&u);
            *error = path + ": cannot be read from the cabinet";
            return false;
        }
        fill(u, desc, stored);
        u.on_thread = inflater.post(u);
        if (!u.on_thread) expand(u, own_lanes, sums, nullptr);
        waiting.push_back(&u);
        waiting_bytes += u.expanded;
        // A file that failed here ends the walk: its sentence comes once the
        // files before it are handed over.
        if (!u.on_thread && !u.error.empty()) return false;
        // The oldest files, inflated and summed already, are handed over as
        // the walk goes: the taker begins sooner, and their units, with the
        // memory they hold, serve the files read next instead of new memory.
        while (!waiting.empty() && ready_to_hand(*waiting.front()))
            if (!hand_over_first()) return false;
        return true;
    });
    // Every file the call will inflate is posted: the threads end as they
    // run out of work, not only once the call ends.
    inflater.close();
    while (handing && !waiting.empty())
        if (!hand_over_first()) return false;
    if (walked && handing && sums && sums->meanwhile) sums->meanwhile();
    // A walk that stopped at a later file says so only when this one holds.
    if (!check_unchecked()) return false;
    return walked;
}

}  // namespace

bool read_installshield_cab(const std::vector<std::uint8_t>& header, std::uint64_t cab_size,
                            const std::function<bool(std::uint64_t, std::uint64_t, std::uint8_t*)>& read,
                            const std::function<bool(CabFile&&)>& take, std::string* error,
                            const CabSums* sums) {
    std::vector<std::unique_ptr<Unit>> units;
    const bool read_all = read_cab_into(units, header, cab_size, read, take, error, sums);
    // The rooms of the files go meanwhile when they come to megabytes.
    std::size_t rooms = 0;
    for (const std::unique_ptr<Unit>& u : units)
        rooms += u->data.capacity() + u->stored.capacity() + (u->stream ? u->stream->capacity() : 0);
    if (rooms >= kLetGoMeanwhile) let_go_meanwhile(std::move(units));
    return read_all;
}

void LaterSums::wait() const {
    while (!in.load(std::memory_order_acquire)) platform::os::atomic_wait(in, false);
}

std::string md5_mismatch(const std::string& path) {
    return path + ": MD5 does not match (a damaged cabinet?)";
}

bool read_installshield(const std::vector<std::uint8_t>& hdr, const std::vector<std::uint8_t>& cab,
                        std::vector<CabFile>* files, std::string* error) {
    return read_installshield_cab(
        hdr, cab.size(),
        [&](std::uint64_t offset, std::uint64_t length, std::uint8_t* out) {
            std::memcpy(out, cab.data() + offset, static_cast<std::size_t>(length));
            return true;
        },
        [&](CabFile&& file) {
            files->push_back(std::move(file));
            return true;
        },
        error);
}

bool list_installshield(const std::vector<std::uint8_t>& hdr, std::vector<CabListing>& files, std::string* error) {
    return walk_header(hdr, true, error, [&](Descriptor&& desc) {
        files.push_back({desc.path, desc.expanded});
        return true;
    });
}

}  // namespace tolvek
