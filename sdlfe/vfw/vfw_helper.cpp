/*
 * Turns stream calls into messages to a child process and turns its answers back into results.
 * `hello` starts the process once, and until it has done so `request` refuses everything. Each
 * stream call then packs its arguments into one `request`, which writes a header and payload,
 * reads a reply under one deadline, and leaves the reply's bytes in the caller's array or in
 * `scratch_`. An exchange that breaks off midway ends in `stop_helper`. Since `hello` never starts
 * a second process, later calls then fail at once. The recursive lock covers both the exchange and
 * the use of `scratch_` after it.
 */
#include "sdlfe/vfw/vfw_helper.h"

#include <SDL3/SDL.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <utility>

#include "sdlfe/indeo_protocol/protocol.h"

namespace sdlfe {

using indeo::copy_payload;
using indeo::decode_reply_header;
using indeo::encode_request;
using indeo::helper_op_name;
using indeo::HelperOp;
using indeo::HelperReply;
using indeo::HelperRequest;
using indeo::kHelperPayloadLimit;
using indeo::kHelperReplySize;
using indeo::open_reply_handle;
using indeo::reply_length_allowed;
using indeo::reply_payload_cap;

namespace {

// The switch lives in a function-local static, so the environment is read on the first use, and
// the language makes that first use safe between threads. It is atomic because `set_movie_trace`
// may change it while another thread is in an exchange.
std::atomic<bool>& kept_movie_trace() {
    static std::atomic<bool> kept{[] {
        const char* v = std::getenv("KV3_MOVIE_TRACE");
        // A variable that is set but empty counts as off. Any other text turns the trace on, even
        // "0".
        return v != nullptr && *v != '\0';
    }()};
    return kept;
}

// Milliseconds on SDL's own clock, with the fraction kept: 2500000 ns gives 2.5.
double now_ms() {
    return static_cast<double>(SDL_GetTicksNS()) / 1e6;
}

constexpr const char* kStoppedAnswering =
    "kv3: the Indeo helper stopped answering; the movies fall back to the imported files\n";

// With the trace on, an exchange longer than this gets a line of its own; shorter ones show up in
// the totals alone.
constexpr double kSlowExchangeMs = 20.0;

}  // namespace

bool movie_trace_on() {
    return kept_movie_trace().load();
}

void set_movie_trace(bool on) {
    kept_movie_trace().store(on);
}

SdlVfwHelper::SdlVfwHelper(std::string helper_path, std::string codec_path)
    : helper_path_(std::move(helper_path)), codec_path_(std::move(codec_path)) {}

// Returns a copy made under the lock, so the caller's text cannot change while `hello` is writing
// the status.
std::string SdlVfwHelper::status_text() const {
    const std::lock_guard<std::recursive_mutex> hold(lock_);
    return status_;
}

bool SdlVfwHelper::started() const {
    const std::lock_guard<std::recursive_mutex> hold(lock_);
    return started_;
}

bool SdlVfwHelper::running() const {
    const std::lock_guard<std::recursive_mutex> hold(lock_);
    return running_;
}

// Takes effect from the next exchange, because `request` works out its deadline once at its start
// and holds the lock until it is done. With 0, the first pipe that is not ready already counts as
// a time-out.
void SdlVfwHelper::set_reply_timeout_ms(std::uint32_t ms) {
    const std::lock_guard<std::recursive_mutex> hold(lock_);
    reply_timeout_ms_ = ms;
}

std::uint32_t SdlVfwHelper::reply_timeout_ms() const {
    const std::lock_guard<std::recursive_mutex> hold(lock_);
    return reply_timeout_ms_;
}

SdlVfwHelper::~SdlVfwHelper() {
    const std::lock_guard<std::recursive_mutex> hold(lock_);
    if (running_) {
        std::int32_t result = 0;
        // The outcome is ignored: whether the helper answers, refuses or stalls, `stop_helper`
        // below ends the process. A stalled helper can hold this call for up to the reply
        // time-out.
        request(static_cast<std::uint32_t>(HelperOp::quit), 0, 0, 0, 0, nullptr, 0, result, nullptr);
    }
    stop_helper();
}

bool SdlVfwHelper::hello() {
    const std::lock_guard<std::recursive_mutex> hold(lock_);
    // A second call reports how the first one went. After a failed start or a later stop this is
    // false for good.
    if (started_) return running_;
    // Set before the attempt, so that a start that fails is not tried again by the next call.
    started_ = true;

    const double start_ms = now_ms();
    std::string error;
    // Its standard input and output piped to us, its standard error shared
    // with ours; no other descriptor of ours goes to it.
    process_ = tolvek::start_piped({helper_path_, "--serve", codec_path_}, &error);
    const double started_ms = now_ms();
    if (!process_) {
        status_ = "the helper did not start: " + error;
        return false;
    }
    running_ = true;

    // Stays 0 when the exchange fails, since `request` writes the result only on success. The test
    // against 1 below therefore catches a broken exchange and a refusal alike.
    std::int32_t result = 0;
    if (running_) {
        std::vector<std::uint8_t> text;
        if (request(static_cast<std::uint32_t>(HelperOp::hello), 0, 0, 0, 0, nullptr, 0, result, &text)) {
            status_.assign(text.begin(), text.end());
        }
    }
    if (movie_trace_on()) {
        const double end_ms = now_ms();
        std::printf(
            "kv3: movie trace: the helper started in %.1f ms, its hello (the codec loaded) %.1f ms later, at "
            "%.1f ms\n",
            started_ms - start_ms, end_ms - started_ms, end_ms);
        std::fflush(stdout);
    }
    if (result != 1) {
        // A helper that answered with another result has already put its own text in the status,
        // and that text is kept.
        if (status_.empty()) status_ = "the helper did not answer";
        // After a failed exchange the process is already gone, and this second stop finds nothing
        // to do.
        stop_helper();
    }
    return running_;
}

// May be called repeatedly, and from inside `request`, where the lock is already held. The kill
// comes before the wait, so the wait is for a process that has been told to end. `started_` stays
// set, which is what keeps `hello` from starting another.
void SdlVfwHelper::stop_helper() {
    const std::lock_guard<std::recursive_mutex> hold(lock_);
    running_ = false;
    if (process_) {
        process_->kill(true);
        process_->wait(true, nullptr);
        // Closes the two pipes with the process.
        process_.reset();
    }
}

// Moves `size` bytes through `step` (one non-blocking pipe read or write:
// the bytes it moved, with the pipe's status) until all have gone, the pipe
// breaks, or `deadline_ns` passes. A pipe that is only not ready yet (full
// for a write, empty for a read) is waited on, a millisecond at a time.
template <typename Step>
SdlVfwHelper::Transfer SdlVfwHelper::transfer(std::size_t size, std::uint64_t deadline_ns, Step step) {
    // A size of 0 is done at once without touching the pipe, which is how a reply with no payload
    // passes through.
    std::size_t done = 0;
    while (done < size) {
        platform::os::PipeStatus status = platform::os::PipeStatus::failed;
        const std::size_t n = step(done, size - done, status);
        // Moved bytes count before the status is looked at. The deadline is tested only when the
        // pipe is not ready, so bytes already waiting are still taken after it has passed.
        if (n > 0) {
            done += n;
            continue;
        }
        if (status != platform::os::PipeStatus::not_ready) return Transfer::failed;
        // Differs from the old game: the wait for a reply is bounded, so a
        // helper that stops answering without closing its pipes cannot hold
        // the main thread.
        if (SDL_GetTicksNS() >= deadline_ns) return Transfer::timed_out;
        SDL_Delay(1);
    }
    return Transfer::done;
}

SdlVfwHelper::Transfer SdlVfwHelper::write_all(const void* data, std::size_t size,
                                               std::uint64_t deadline_ns) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    // The pipe is non-blocking: a full pipe takes part of a write or none
    // of it while the helper is still reading, which is not a broken pipe.
    return transfer(size, deadline_ns,
                    [&](std::size_t done, std::size_t left, platform::os::PipeStatus& status) {
                        return process_->write(bytes + done, left, status);
                    });
}

SdlVfwHelper::Transfer SdlVfwHelper::read_exact(void* data, std::size_t size, std::uint64_t deadline_ns) {
    auto* bytes = static_cast<std::uint8_t*>(data);
    return transfer(size, deadline_ns,
                    [&](std::size_t done, std::size_t left, platform::os::PipeStatus& status) {
                        return process_->read(bytes + done, left, status);
                    });
}

bool SdlVfwHelper::request(std::uint32_t op, std::uint32_t handle, std::uint32_t argument2,
                           std::uint32_t argument3, std::uint32_t argument4, const void* payload,
                           std::size_t payload_length, std::int32_t& result,
                           std::vector<std::uint8_t>* reply_payload) {
    const std::lock_guard<std::recursive_mutex> hold(lock_);
    // Covers both a helper not yet started and one already stopped; neither prints anything here.
    if (!running_) return false;
    // Differs from the old game: a payload the helper would refuse (ending
    // itself and every movie after it) is not sent; only this call fails.
    if (payload_length > kHelperPayloadLimit) return false;
    // A null payload is sent as an empty one, whatever length came with it, so the header's length
    // agrees with the bytes that follow.
    if (!payload) payload_length = 0;

    const std::uint64_t start_ns = SDL_GetTicksNS();
    // One deadline for all the steps of the exchange, not one for each. The product needs 64 bits:
    // the default 10000 ms is 10000000000 ns, more than 32 bits can hold.
    const std::uint64_t deadline_ns = start_ns + std::uint64_t{reply_timeout_ms_} * 1000000u;

    HelperRequest header;
    header.op = op;
    header.handle = handle;
    header.argument2 = argument2;
    header.argument3 = argument3;
    header.argument4 = argument4;
    header.payload_length = static_cast<std::uint32_t>(payload_length);
    const auto header_bytes = encode_request(header);
    const std::span<const std::uint8_t> payload_bytes(static_cast<const std::uint8_t*>(payload),
                                                      payload_length);

    // `step` carries the first failure down: each later transfer runs only if the one before it
    // finished.
    Transfer step = write_all(header_bytes.data(), header_bytes.size(), deadline_ns);
    if (step == Transfer::done && payload_length > 0) step = write_all(payload, payload_length, deadline_ns);
    std::array<std::uint8_t, kHelperReplySize> reply_bytes{};
    if (step == Transfer::done) step = read_exact(reply_bytes.data(), reply_bytes.size(), deadline_ns);
    if (step != Transfer::done) {
        std::fputs(kStoppedAnswering, stderr);
        // A half-finished exchange leaves the pipes out of step, and the next reply would be read
        // from the middle of this one. So the helper is given up rather than tried again.
        stop_helper();
        return false;
    }

    const HelperReply reply = decode_reply_header(reply_bytes);
    // Differs from the old game: the announced size is checked against what
    // the request can be answered with before anything is allocated, so a
    // broken helper cannot make the client allocate gigabytes.
    if (!reply_length_allowed(reply, reply_payload_cap(header, payload_bytes))) {
        std::fputs(kStoppedAnswering, stderr);
        stop_helper();
        return false;
    }
    // `open`, `info`, `read` and `decompress` pass `scratch_` themselves, because they read it
    // after the return. A null argument uses the same array just to drain the pipe.
    std::vector<std::uint8_t>& into = reply_payload ? *reply_payload : scratch_;
    into.resize(reply.payload_length);
    step = read_exact(into.data(), into.size(), deadline_ns);
    if (step != Transfer::done) {
        // A helper that dies mid-reply goes quietly; one that stops sending
        // is the stalled helper of the time-out, which is told.
        if (step == Transfer::timed_out) std::fputs(kStoppedAnswering, stderr);
        into.clear();
        stop_helper();
        return false;
    }
    result = reply.result;

    // Only exchanges that succeeded get this far, so failed ones are missing from the totals.
    if (movie_trace_on()) {
        const double ms = static_cast<double>(SDL_GetTicksNS() - start_ns) / 1e6;
        note_time(op, ms);
        if (ms > kSlowExchangeMs) {
            std::printf("kv3: movie trace: helper op %u took %.1f ms (at %.1f ms)\n", op, ms, now_ms());
            std::fflush(stdout);
        }
    }
    return true;
}

// The remainder keeps any op number inside the 16 slots; op 17 would be added to slot 1.
void SdlVfwHelper::note_time(std::uint32_t op, double ms) {
    op_ms_[op % op_ms_.size()] += ms;
    ++op_calls_[op % op_calls_.size()];
}

void SdlVfwHelper::print_totals() const {
    std::string text;
    for (std::uint32_t op = 1; op <= 10; ++op) {
        const int calls = op_calls_[op];
        // Skips ops that were not called, which also keeps the average below from dividing by
        // zero.
        if (calls == 0) continue;
        char piece[64];
        std::snprintf(piece, sizeof piece, " %s %d calls %.1f ms (%.2f each);", helper_op_name(op), calls,
                      op_ms_[op], op_ms_[op] / calls);
        text += piece;
    }
    std::printf("kv3: movie trace: helper totals so far:%s\n", text.c_str());
    std::fflush(stdout);
}

std::int32_t SdlVfwHelper::open(const std::string& path, std::uint32_t stream_type, std::int32_t& handle) {
    const std::lock_guard<std::recursive_mutex> hold(lock_);
    // Cleared first, so that after a failed exchange the caller holds 0 and not an old handle.
    handle = 0;
    std::int32_t result = 0;
    if (!request(static_cast<std::uint32_t>(HelperOp::open), 0, stream_type, 0, 0, path.data(), path.size(),
                 result, &scratch_)) {
        return platform::kVfwFailed;
    }
    handle = open_reply_handle(result, scratch_);
    return result;
}

std::int32_t SdlVfwHelper::format(std::int32_t handle, std::vector<std::uint8_t>& bytes) {
    const std::lock_guard<std::recursive_mutex> hold(lock_);
    std::int32_t result = 0;
    if (!request(static_cast<std::uint32_t>(HelperOp::format), static_cast<std::uint32_t>(handle), 0, 0, 0,
                 nullptr, 0, result, &bytes)) {
        // `request` can fail before it touches the array, so it is emptied here to leave no old
        // format behind.
        bytes.clear();
        return platform::kVfwFailed;
    }
    return result;
}

std::int32_t SdlVfwHelper::info(std::int32_t handle, platform::AviStreamInfo& record) {
    const std::lock_guard<std::recursive_mutex> hold(lock_);
    std::int32_t result = 0;
    if (!request(static_cast<std::uint32_t>(HelperOp::info), static_cast<std::uint32_t>(handle), 0, 0, 0,
                 nullptr, 0, result, &scratch_)) {
        return platform::kVfwFailed;
    }
    // The record is written only after a whole exchange; on failure it keeps what the caller had
    // in it.
    copy_payload(scratch_, &record, sizeof record);
    return result;
}

std::int32_t SdlVfwHelper::length(std::int32_t handle) {
    const std::lock_guard<std::recursive_mutex> hold(lock_);
    std::int32_t result = 0;
    if (!request(static_cast<std::uint32_t>(HelperOp::length), static_cast<std::uint32_t>(handle), 0, 0, 0,
                 nullptr, 0, result, nullptr)) {
        // This call reports a failed exchange as length 0, where the others return `kVfwFailed`.
        return 0;
    }
    return result;
}

std::int32_t SdlVfwHelper::read(std::int32_t handle, std::int32_t first, std::int32_t count, void* buffer,
                                std::int32_t size) {
    const std::lock_guard<std::recursive_mutex> hold(lock_);
    // The same number tells the helper how much room there is and bounds the copy below. A
    // negative size becomes 0 instead of a huge unsigned value.
    const std::uint32_t buffer_size = size > 0 ? static_cast<std::uint32_t>(size) : 0;
    std::int32_t result = 0;
    if (!request(static_cast<std::uint32_t>(HelperOp::read), static_cast<std::uint32_t>(handle),
                 static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(count), buffer_size, nullptr,
                 0, result, &scratch_)) {
        return platform::kVfwFailed;
    }
    copy_payload(scratch_, buffer, buffer_size);
    return result;
}

std::int32_t SdlVfwHelper::find(std::int32_t handle, std::int32_t position, std::int32_t flags) {
    const std::lock_guard<std::recursive_mutex> hold(lock_);
    std::int32_t result = 0;
    if (!request(static_cast<std::uint32_t>(HelperOp::find), static_cast<std::uint32_t>(handle),
                 static_cast<std::uint32_t>(position), static_cast<std::uint32_t>(flags), 0, nullptr, 0,
                 result, nullptr)) {
        return platform::kVfwFailed;
    }
    return result;
}

std::int32_t SdlVfwHelper::decompress(std::int32_t handle, std::uint32_t flags, const void* header,
                                      std::int32_t header_size, void* pixels, std::int32_t pixels_size) {
    const std::lock_guard<std::recursive_mutex> hold(lock_);
    // A missing header or a size of 0 or less sends no payload.
    const std::size_t header_length = header && header_size > 0 ? static_cast<std::size_t>(header_size) : 0;
    std::int32_t result = 0;
    if (!request(static_cast<std::uint32_t>(HelperOp::decompress), static_cast<std::uint32_t>(handle), flags,
                 0, 0, header, header_length, result, &scratch_)) {
        return platform::kVfwFailed;
    }
    // Pixels are copied for result 0 alone; with any other result the caller's picture stays as it
    // was.
    if (result == 0) copy_payload(scratch_, pixels, pixels_size);
    return result;
}

void SdlVfwHelper::release(std::int32_t handle) {
    const std::lock_guard<std::recursive_mutex> hold(lock_);
    std::int32_t result = 0;
    request(static_cast<std::uint32_t>(HelperOp::release), static_cast<std::uint32_t>(handle), 0, 0, 0,
            nullptr, 0, result, nullptr);
    // The totals run on from one movie to the next, since nothing resets them. `print_totals`
    // takes no lock itself and relies on the one held here.
    if (movie_trace_on()) print_totals();
}

}  // namespace sdlfe
