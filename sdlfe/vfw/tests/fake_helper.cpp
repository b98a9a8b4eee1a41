// A stand-in for the codec helper program, for the client's tests: it speaks
// the request and reply protocol over its standard input and output, serves
// the synthetic streams of fake_streams.h, and can be told to misbehave.
//
//   fake_helper --serve "CODEC|key=value|..."
//
// The whole argument after --serve is the "codec path" the hello names. Keys:
//   mode=normal|nocodec|die|stall|deaf|short|shortclose|garbage|announce|wrong
//   after=N      the misbehaviour starts after N requests were answered (0)
//   announce=N   mode announce: the next reply announces N payload bytes (and
//                sends them when N is within the protocol's limit)
//   wrong=K      mode wrong: requests are answered as if their op were K
//   slow=MS      every reply waits MS milliseconds first
//   dump=PATH    every request's raw bytes are appended to PATH before the reply
//   pid=PATH     the process id is appended to PATH at the start
// It ends after op 10, at the end of its input, on a short request or one
// whose payload is above the limit, and in any case after 60 seconds.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "sdlfe/vfw/tests/fake_streams.h"

namespace {

// 64 MiB. It bounds a request's payload, one row and the whole of a decompressed picture, and it
// decides whether mode announce sends its body.
constexpr std::uint32_t kLimit = 0x4000000;
// The answer to an open whose path is no regular file. The top bit is set, so the signed result is
// negative.
constexpr std::int32_t kFileOpen = static_cast<std::int32_t>(0x8004406Fu);

// What parse() reads from the argument. spec keeps the whole text, keys included, because the
// hello reply quotes it; the defaults describe a helper that behaves.
struct Options {
    std::string spec;
    std::string mode = "normal";
    long after = 0;
    unsigned long announce = 0;
    std::uint32_t wrong = 0;
    long slow_ms = 0;
    std::string dump;
};

struct Stream {
    std::uint32_t type = 0;
    std::string path;
    // Set by a read of a video stream and tested by op 8: without it a decompress answers
    // kNoFrame.
    bool has_frame = false;
    std::uint32_t frame = 0;  // first sample of the last read
};

// A pipe may hand over fewer bytes than asked for, so this reads on until n have come. An
// interrupted read is tried again; end of input and errors both give false, even when some bytes
// had already arrived.
bool read_all(void* to, std::size_t n) {
    auto* p = static_cast<std::uint8_t*>(to);
    while (n > 0) {
        const ssize_t got = ::read(0, p, n);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        p += got;
        n -= static_cast<std::size_t>(got);
    }
    return true;
}

// The writing twin of read_all. A reply that cannot be written ends the process at once with code
// 4, so callers need no result to check.
void write_all(const void* from, std::size_t n) {
    const auto* p = static_cast<const std::uint8_t*>(from);
    while (n > 0) {
        const ssize_t put = ::write(1, p, n);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) std::_Exit(4);
        p += put;
        n -= static_cast<std::size_t>(put);
    }
}

// Little-endian. The top byte is cast before its shift, since a byte promotes to a signed int and
// 0x80 << 24 would not fit in one.
std::uint32_t u32(const std::uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// Sends the result, the payload's length and the payload as one block: a 4-byte payload makes 12
// bytes. An empty payload skips the copy, as out then has 8 bytes and no element 8.
void reply(std::int32_t result, const std::vector<std::uint8_t>& payload) {
    std::vector<std::uint8_t> out(8 + payload.size());
    fakevfw::put32(out, 0, static_cast<std::uint32_t>(result));
    fakevfw::put32(out, 4, static_cast<std::uint32_t>(payload.size()));
    if (!payload.empty()) std::memcpy(&out[8], payload.data(), payload.size());
    write_all(out.data(), out.size());
}

// pause() returns after a handled signal, hence the loop. The alarm set in main has no handler, so
// it still ends a stalled process.
[[noreturn]] void stall() {
    for (;;) pause();
}

// An empty path means the option was not given. The file is opened and closed on each call, so the
// bytes have left this process's buffer before the caller goes on; a file that does not open ends
// the process with code 5.
void append_file(const std::string& path, const void* data, std::size_t size) {
    if (path.empty()) return;
    std::FILE* f = std::fopen(path.c_str(), "ab");
    if (!f) std::_Exit(5);
    std::fwrite(data, 1, size, f);
    std::fclose(f);
}

// Splits the text after the first '|' into key=value items; what stands before it is not looked at
// here. For "X|mode=die|after=2" the items are "mode=die" and "after=2". An item without '=' is
// dropped, a repeated key keeps its last value, and the value runs from the first '=' so it may
// hold others.
Options parse(const std::string& spec) {
    Options o;
    o.spec = spec;
    std::map<std::string, std::string> kv;
    std::size_t at = spec.find('|');
    while (at != std::string::npos) {
        const std::size_t next = spec.find('|', at + 1);
        // For the last item next is npos, which substr takes as "to the end".
        const std::string item = spec.substr(at + 1, next == std::string::npos ? next : next - at - 1);
        const std::size_t eq = item.find('=');
        if (eq != std::string::npos) kv[item.substr(0, eq)] = item.substr(eq + 1);
        at = next;
    }
    if (kv.count("mode")) o.mode = kv["mode"];
    if (kv.count("after")) o.after = std::strtol(kv["after"].c_str(), nullptr, 10);
    if (kv.count("announce")) o.announce = std::strtoul(kv["announce"].c_str(), nullptr, 10);
    if (kv.count("wrong"))
        o.wrong = static_cast<std::uint32_t>(std::strtoul(kv["wrong"].c_str(), nullptr, 10));
    if (kv.count("slow")) o.slow_ms = std::strtol(kv["slow"].c_str(), nullptr, 10);
    if (kv.count("dump")) o.dump = kv["dump"];
    // Written before any request is read, so a test can find the process even when it never
    // answers.
    if (kv.count("pid")) {
        const std::string line = std::to_string(getpid()) + "\n";
        append_file(kv["pid"], line.data(), line.size());
    }
    return o;
}

class Server {
public:
    explicit Server(Options o) : o_(std::move(o)) {}

    // Answers one request as op `op`; false after quit.
    bool answer(std::uint32_t op, std::uint32_t handle, const std::uint32_t* args,
                const std::vector<std::uint8_t>& payload) {
        // The handle is looked up for every op, also those that do not use it. An unknown handle
        // leaves s null, and each case below chooses its own reply for that.
        const auto it = streams_.find(handle);
        Stream* s = it == streams_.end() ? nullptr : &it->second;
        switch (op) {
            case 1:
                // The failure text names only the part before the first '|', while the good hello
                // quotes the whole spec with its keys.
                if (o_.mode == "nocodec") {
                    const std::string why = "the codec did not load: " + o_.spec.substr(0, o_.spec.find('|'));
                    reply(-1, {why.begin(), why.end()});
                } else {
                    const std::string text = "Indeo 5 from " + o_.spec;
                    reply(1, {text.begin(), text.end()});
                }
                return true;
            case 2: {
                const std::string path(payload.begin(), payload.end());
                struct stat st;
                if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
                    reply(kFileOpen, {});
                    return true;
                }
                // Handles start at 1 and count up, and closing one does not give its number back,
                // so a closed handle stays unknown to later requests.
                const std::uint32_t h = next_handle_++;
                streams_[h] = Stream{args[0], path, false, 0};
                std::vector<std::uint8_t> out(4);
                fakevfw::put32(out, 0, h);
                reply(0, out);
                return true;
            }
            case 3:
                if (!s)
                    reply(-1, {});
                else
                    reply(0, s->type == fakevfw::kVids ? fakevfw::video_format() : fakevfw::audio_format());
                return true;
            case 4:
                if (!s)
                    reply(-1, {});
                else
                    reply(0, fakevfw::stream_info(s->type, s->path));
                return true;
            case 5:
                // The length travels in the result field with no payload; an unknown handle reads
                // as length 0.
                reply(!s ? 0 : s->type == fakevfw::kVids ? fakevfw::kVideoLength : fakevfw::kAudioLength, {});
                return true;
            case 6: {
                if (!s) {
                    reply(-1, {});
                    return true;
                }
                const std::uint32_t first = args[0], count = args[1], size = args[2];
                std::vector<std::uint8_t> buffer(size, 0);
                // Counted in 64 bits: a count of 0x40000000 times 4 would wrap to 0 in 32 bits and
                // let any buffer pass as large enough.
                const std::uint64_t wanted = std::uint64_t{count} * fakevfw::kAudioSampleBytes;
                // A size of 0 is no error and gives an empty payload. For 10 samples 40 bytes are
                // wanted, so a size of 32 gives kBufferTooSmall.
                const std::int32_t result = size != 0 && size < wanted ? fakevfw::kBufferTooSmall : 0;
                // A video read sends no bytes. It only remembers the sample, which op 8 then turns
                // into pixels.
                if (s->type == fakevfw::kVids) {
                    s->has_frame = true;
                    s->frame = first;
                    reply(result, {});
                } else {
                    if (result == 0) {
                        for (std::size_t i = 0; i < size && i < wanted; ++i)
                            buffer[i] = fakevfw::audio_byte(first, i);
                    }
                    // The sound reply holds exactly size bytes whatever the result: all zero when
                    // the buffer is too small, and zero past the wanted bytes when it is larger.
                    reply(result, buffer);
                }
                return true;
            }
            case 7:
                reply(!s ? -1 : fakevfw::find_result(static_cast<std::int32_t>(args[0])), {});
                return true;
            case 8:
                reply_decompress(s, args[0], payload);
                return true;
            case 9:
                // Erasing an unknown handle does nothing, so closing twice also answers 0.
                streams_.erase(handle);
                reply(0, {});
                return true;
            case 10:
                reply(0, {});
                // The reply goes out first; false then makes run() end with code 0.
                return false;
            default:
                reply(-1, {});
                return true;
        }
    }

    // Makes a picture of the size the caller's bitmap header asks for, from the frame last read.
    // The checks run in order: stream, kind and header length, then a read before it, then the
    // dimensions, each with its own error result.
    void reply_decompress(const Stream* s, std::uint32_t flags, const std::vector<std::uint8_t>& header) {
        if (!s) return reply(-8, {});
        if (s->type != fakevfw::kVids || header.size() < 40) return reply(-2, {});
        if (!s->has_frame) return reply(fakevfw::kNoFrame, {});
        // Taken as signed 32-bit before widening, so a negative height stays negative.
        const std::int64_t width = static_cast<std::int32_t>(u32(&header[4]));
        const std::int64_t height = static_cast<std::int32_t>(u32(&header[8]));
        const std::int64_t bits = header[14] | header[15] << 8;
        // Rows are padded to 4 bytes: 5 pixels of 24 bits take 15 bytes and become 16, while 160
        // pixels take 480 and stay so.
        const std::int64_t row = (bits * width / 8 + 3) / 4 * 4;
        // Bounding the row before the multiplication keeps row * height within 64 bits for every
        // 32-bit height.
        if (width <= 0 || row <= 0 || row > kLimit) return reply(fakevfw::kNoFrame, {});
        // A negative height marks a top-down bitmap; only its size matters here.
        const std::int64_t bytes = row * (height < 0 ? -height : height);
        if (bytes <= 0 || bytes > kLimit) return reply(fakevfw::kNoFrame, {});
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(bytes));
        for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = fakevfw::pixel_byte(s->frame, flags, i);
        reply(0, pixels);
    }

    // Reads and answers requests until quit or end of input. Its return value is the exit code: 0
    // for those two, 2 for a payload above the limit, 3 for a payload cut short or a misbehaviour
    // that ends the process.
    int run() {
        long answered = 0;
        for (;;) {
            // With after=2 the first two requests are answered properly and the third is the first
            // to go wrong.
            const bool misbehave = o_.mode != "normal" && o_.mode != "nocodec" && answered >= o_.after;
            // Stops before reading, so the request stays in the pipe; mode stall instead takes the
            // request and then falls silent.
            if (misbehave && o_.mode == "deaf") stall();
            std::uint8_t head[28];
            if (!read_all(head, sizeof head)) return 0;
            const std::uint32_t op = u32(head);
            const std::uint32_t handle = u32(head + 4);
            const std::uint32_t args[3] = {u32(head + 8), u32(head + 12), u32(head + 16)};
            // The length stands at byte 24. Bytes 20 to 23 are not used here, but they go into the
            // dump with the rest of the header.
            const std::uint32_t length = u32(head + 24);
            if (length > kLimit) return 2;
            std::vector<std::uint8_t> payload(length);
            if (length > 0 && !read_all(payload.data(), length)) return 3;
            // Dumped before the wait and the misbehaviour, so a request that gets no reply is
            // still on record.
            std::vector<std::uint8_t> raw(head, head + sizeof head);
            raw.insert(raw.end(), payload.begin(), payload.end());
            append_file(o_.dump, raw.data(), raw.size());
            if (o_.slow_ms > 0) usleep(static_cast<useconds_t>(o_.slow_ms) * 1000);

            if (misbehave) {
                if (o_.mode == "die") return 3;
                if (o_.mode == "stall") stall();
                if (o_.mode == "short" || o_.mode == "shortclose") {
                    // Announces 16 payload bytes and sends 3. Mode short then keeps the pipe open,
                    // so the client waits; shortclose exits, so it meets the end of the stream.
                    const std::uint8_t part[11] = {0, 0, 0, 0, 16, 0, 0, 0, 'a', 'b', 'c'};
                    write_all(part, sizeof part);
                    if (o_.mode == "short") stall();
                    return 3;
                }
                if (o_.mode == "garbage") {
                    // Five bytes are fewer than the 8 of a reply header, and the exit ends the
                    // stream there.
                    const std::uint8_t junk[5] = {0xde, 0xad, 0xbe, 0xef, 0x01};
                    write_all(junk, sizeof junk);
                    return 3;
                }
                if (o_.mode == "announce") {
                    std::vector<std::uint8_t> out(8);
                    fakevfw::put32(out, 4, static_cast<std::uint32_t>(o_.announce));
                    write_all(out.data(), out.size());
                    // Above the limit only the header is sent and the pipe stays open.
                    if (o_.announce > kLimit) stall();
                    const std::vector<std::uint8_t> body(o_.announce, 0x5a);
                    write_all(body.data(), body.size());
                    ++answered;
                    continue;
                }
                if (o_.mode == "wrong") {
                    // The handle, arguments and payload remain the request's own; only the op is
                    // swapped. wrong=10 therefore ends the run.
                    if (!answer(o_.wrong, handle, args, payload)) return 0;
                    ++answered;
                    continue;
                }
            }
            if (!answer(op, handle, args, payload)) return 0;
            ++answered;
        }
    }

private:
    Options o_;
    std::map<std::uint32_t, Stream> streams_;
    std::uint32_t next_handle_ = 1;
};

}  // namespace

int main(int argc, char** argv) {
    // Never outlive a test that lost track of it.
    alarm(60);
    if (argc != 3 || std::strcmp(argv[1], "--serve") != 0) {
        std::fputs("usage: fake_helper --serve CODEC[|key=value...]\n", stderr);
        return 1;
    }
    Server server(parse(argv[2]));
    return server.run();
}
