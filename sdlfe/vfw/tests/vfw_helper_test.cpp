/*
 * Runs the helper client against a fake helper program in a separate process, talking over real
 * pipes. The codec argument doubles as the fake's option string and names a dump file, a pid file
 * and, where wanted, a way to misbehave. Requests reach the dump as raw bytes, and tests build the
 * same bytes with req() to check what crossed the pipe and what did not. In these tests a hello
 * comes before other operations, open then yields the handles they use, and destroying the client
 * ends the helper. The later tests break the helper on purpose and check that the client gives up
 * once and then fails each call by itself.
 */
#include "sdlfe/vfw/vfw_helper.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/types.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/video_for_windows.h"
#include "sdlfe/vfw/tests/fake_streams.h"
#include "testing/testing.h"

namespace {

using sdlfe::SdlVfwHelper;

// Compared as a whole, newline included, so a change to the client's message has to be made here
// too.
constexpr const char* kStopped =
    "kv3: the Indeo helper stopped answering; the movies fall back to the imported files\n";
constexpr const char* kCodec = "C:/codec/ir50_32.dll";
// The result of opening a missing file. The cast makes it negative, as results travel as signed
// 32-bit numbers.
constexpr std::int32_t kFileOpen = static_cast<std::int32_t>(0x8004406Fu);

std::string le32(std::uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(v >> (8 * i));
    return s;
}

// The raw bytes of one request as the helper must receive them.
std::string req(std::uint32_t op, std::uint32_t handle = 0, std::uint32_t a2 = 0, std::uint32_t a3 = 0,
                std::uint32_t a4 = 0, const std::string& payload = "") {
    // The sixth word is a constant zero and the seventh is the payload's length, so req(1) is the
    // byte 1 followed by 27 zeros. Built apart from the client's encoder, it would not share a
    // mistake in byte order.
    return le32(op) + le32(handle) + le32(a2) + le32(a3) + le32(a4) + le32(0) +
           le32(static_cast<std::uint32_t>(payload.size())) + payload;
}

std::string str(const std::vector<std::uint8_t>& v) {
    return {v.begin(), v.end()};
}

int count_of(const std::string& text, const std::string& what) {
    int n = 0;
    // The search resumes one byte after each hit, so overlapping matches count as well: "aa"
    // occurs twice in "aaa".
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Matches `text` against `pattern` where each "#" stands for a number with a
// decimal point; the numbers' texts go to `numbers`.
bool match_numbers(const std::string& text, const std::string& pattern, std::vector<std::string>& numbers) {
    std::size_t t = 0;
    for (const char p : pattern) {
        if (p != '#') {
            if (t >= text.size() || text[t] != p) return false;
            ++t;
            continue;
        }
        // A number takes as many digits and points as it can, so a pattern must not put a digit or
        // a point right after "#". Matching "took 25.3 ms" against "took # ms" stores "25.3".
        const std::size_t begin = t;
        while (t < text.size() && (std::isdigit(static_cast<unsigned char>(text[t])) || text[t] == '.')) ++t;
        const std::string number = text.substr(begin, t - begin);
        // Exactly one point is required and it must not come first, so "25" and ".5" fail. Digits
        // after the point are not demanded here; the trace test checks their number itself.
        if (number.empty() || std::count(number.begin(), number.end(), '.') != 1 || number.front() == '.') {
            return false;
        }
        // Numbers found before a later mismatch stay in the vector, so its contents mean something
        // only when the function returns true.
        numbers.push_back(number);
    }
    // Text left over after the pattern is a mismatch, so an unexpected extra trace line fails the
    // test.
    return t == text.size();
}

// Each test gets a fresh fixture and with it its own directory, so dumps and pid files don't mix
// between tests.
class VfwClient : public ::testing::Test {
protected:
    void SetUp() override {
        // The trace switch lives outside the fixture. An ASSERT that returns early from the trace
        // test would leave it on, and the test that expects an empty stdout would then fail.
        sdlfe::set_movie_trace(false);
        // The movies need little more than to exist: the data that tests expect comes from the
        // fakevfw functions, not from these bytes.
        kv3test::write_file(dir_ / "movie.avi", "RIFF....AVI ");
        kv3test::write_file(dir_ / "sound.avi", "RIFF....AVI ");
    }

    // The codec argument the fake helper gets: the codec path, then its options.
    std::string spec(const std::string& options = "") const {
        // Options are joined with "|", for example the codec path, then dump=, pid=, mode=die and
        // after=1. The hello's status text repeats this whole string, so the first test compares
        // against spec() too.
        return std::string(kCodec) + "|dump=" + dump_path() + "|pid=" + (dir_ / "pid").string() +
               (options.empty() ? "" : "|" + options);
    }

    std::unique_ptr<SdlVfwHelper> client(const std::string& options = "") const {
        // Construction starts no process; that waits for the first hello. Options set on the
        // client before then are therefore in place in time.
        return std::make_unique<SdlVfwHelper>(KV3_FAKE_HELPER, spec(options));
    }

    std::string dump_path() const { return (dir_ / "dump").string(); }
    // Reads the file afresh on each call, so a test can compare it at several points. No file yet
    // counts as no requests.
    std::string dump() const {
        return std::filesystem::exists(dir_ / "dump") ? kv3test::read_file(dir_ / "dump") : "";
    }
    std::string movie() const { return (dir_ / "movie.avi").string(); }
    std::string sound() const { return (dir_ / "sound.avi").string(); }

    // Clients are locals of the test bodies, so they are destroyed before this directory.
    kv3test::TempDir dir_;
};

TEST_F(VfwClient, TwoHellosStartTheHelperOnce) {
    auto c = client();
    EXPECT_FALSE(c->started());
    EXPECT_EQ(c->reply_timeout_ms(), SdlVfwHelper::kDefaultReplyTimeoutMs);
    EXPECT_TRUE(c->hello());
    EXPECT_TRUE(c->started());
    EXPECT_TRUE(c->running());
    EXPECT_EQ(c->status_text(), "Indeo 5 from " + spec());
    EXPECT_TRUE(c->hello());
    // One line in the pid file and one request in the dump show that the second hello neither
    // started another process nor crossed the pipe.
    EXPECT_EQ(count_of(kv3test::read_file(dir_ / "pid"), "\n"), 1);
    EXPECT_EQ(dump(), req(1));
}

TEST_F(VfwClient, TheDestructorOfARunningClientSendsQuit) {
    auto c = client();
    ASSERT_TRUE(c->hello());
    c.reset();
    // The dump is read straight after reset(), so the destructor has to wait until the helper has
    // recorded the quit.
    EXPECT_EQ(dump(), req(1) + req(10));
}

TEST_F(VfwClient, AMissingHelperProgramDoesNotStart) {
    SdlVfwHelper c((dir_ / "no-such-helper").string(), kCodec);
    EXPECT_FALSE(c.hello());
    // started() tells that a start was tried, not that it worked; running() tells the latter. The
    // second hello below fails without success being possible again.
    EXPECT_TRUE(c.started());
    EXPECT_FALSE(c.running());
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test. The next check asks that some reason follows the prefix.
    EXPECT_EQ(c.status_text().rfind("the helper did not start: ", 0), 0u) << c.status_text();
    EXPECT_GT(c.status_text().size(), std::strlen("the helper did not start: "));
    EXPECT_FALSE(c.hello());
    // The 7 is a marker: a failed open must overwrite it with 0, so that no caller goes on with a
    // stale handle.
    std::int32_t handle = 7;
    EXPECT_EQ(c.open(movie(), fakevfw::kVids, handle), -1);
    EXPECT_EQ(handle, 0);
}

TEST_F(VfwClient, AHelperWhoseCodecDidNotLoadIsStoppedWithItsOwnText) {
    auto c = client("mode=nocodec");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(c->hello());
    EXPECT_FALSE(c->running());
    EXPECT_EQ(c->status_text(), std::string("the codec did not load: ") + kCodec);
    std::int32_t handle = 7;
    EXPECT_EQ(c->open(movie(), fakevfw::kVids, handle), -1);
    EXPECT_EQ(handle, 0);
    EXPECT_EQ(c->length(1), 0);
    EXPECT_FALSE(c->hello());
    c.reset();
    // A codec that doesn't load is reported through hello's result and the status text alone. The
    // line on stderr belongs to a helper that fails after a good hello.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // Only the hello crossed the pipe: no quit to a stopped helper.
    EXPECT_EQ(dump(), req(1));
}

TEST_F(VfwClient, AHelloAnsweredWithoutTextSaysTheHelperDidNotAnswer) {
    // Answered as op 5 of no handle: result 0, no payload.
    auto c = client("mode=wrong|wrong=5");
    // An empty answer is well formed but carries no text to show, so the client puts in its own.
    EXPECT_FALSE(c->hello());
    EXPECT_FALSE(c->running());
    EXPECT_EQ(c->status_text(), "the helper did not answer");
}

TEST_F(VfwClient, EveryOperationRoundTripsByteForByte) {
    testing::internal::CaptureStdout();
    auto c = client();
    ASSERT_TRUE(c->hello());
    // Grows by one req() for each call below, in the order of the calls, and is compared with the
    // dump at the end. A call added to this test needs its request added at the same place.
    std::string expected = req(1);

    // open: a missing file does not use up a handle.
    std::int32_t video = -5;
    EXPECT_EQ(c->open(movie(), fakevfw::kVids, video), 0);
    EXPECT_EQ(video, 1);
    expected += req(2, 0, fakevfw::kVids, 0, 0, movie());
    std::int32_t missing = -5;
    const std::string missing_path = (dir_ / "missing.avi").string();
    EXPECT_EQ(c->open(missing_path, fakevfw::kVids, missing), kFileOpen);
    EXPECT_EQ(missing, 0);
    expected += req(2, 0, fakevfw::kVids, 0, 0, missing_path);
    std::int32_t audio = -5;
    EXPECT_EQ(c->open(sound(), fakevfw::kAuds, audio), 0);
    EXPECT_EQ(audio, 2);
    expected += req(2, 0, fakevfw::kAuds, 0, 0, sound());

    // format replaces the caller's bytes.
    std::vector<std::uint8_t> bytes(300, 0xEE);
    EXPECT_EQ(c->format(video, bytes), 0);
    EXPECT_EQ(bytes, fakevfw::video_format());
    EXPECT_EQ(c->format(audio, bytes), 0);
    EXPECT_EQ(bytes, fakevfw::audio_format());
    // No stream has handle 9. The vector is emptied on failure, so the audio format from the call
    // before can't be mistaken for an answer.
    EXPECT_EQ(c->format(9, bytes), -1);
    EXPECT_TRUE(bytes.empty());
    expected += req(3, 1) + req(3, 2) + req(3, 9);

    // info fills the record; an unknown handle copies nothing.
    platform::AviStreamInfo record;
    // Filling the record with 0xAB first makes a byte that info leaves out show up in the
    // comparison with the fake's record.
    std::memset(&record, 0xAB, sizeof record);
    EXPECT_EQ(c->info(video, record), 0);
    const std::vector<std::uint8_t> info = fakevfw::stream_info(fakevfw::kVids, movie());
    EXPECT_EQ(std::memcmp(&record, info.data(), sizeof record), 0);
    EXPECT_EQ(record.type, platform::kStreamTypeVideo);
    EXPECT_EQ(record.length, static_cast<std::uint32_t>(fakevfw::kVideoLength));
    EXPECT_EQ(record.frame_right, fakevfw::kWidth);
    EXPECT_EQ(record.frame_bottom, fakevfw::kHeight);
    // The path of the temporary directory can be longer than the name field, so only its first 63
    // characters are compared.
    EXPECT_EQ(std::string(record.name), movie().substr(0, 63));
    EXPECT_EQ(c->info(audio, record), 0);
    EXPECT_EQ(record.type, platform::kStreamTypeAudio);
    EXPECT_EQ(record.sample_size, fakevfw::kAudioSampleBytes);
    EXPECT_EQ(record.length, static_cast<std::uint32_t>(fakevfw::kAudioLength));
    platform::AviStreamInfo untouched;
    std::memset(&untouched, 0xAB, sizeof untouched);
    record = untouched;
    EXPECT_EQ(c->info(77, record), -1);
    EXPECT_EQ(std::memcmp(&record, &untouched, sizeof record), 0);
    expected += req(4, 1) + req(4, 2) + req(4, 77);

    // length: unknown answers 0.
    EXPECT_EQ(c->length(video), fakevfw::kVideoLength);
    EXPECT_EQ(c->length(audio), fakevfw::kAudioLength);
    // Length has no error value of its own: an unknown handle looks the same as an empty stream.
    EXPECT_EQ(c->length(77), 0);
    expected += req(5, 1) + req(5, 2) + req(5, 77);

    // find.
    EXPECT_EQ(c->find(video, 7, 0x10), 5);
    EXPECT_EQ(c->find(77, 7, 0x10), -1);
    expected += req(7, 1, 7, 0x10) + req(7, 77, 7, 0x10);

    // decompress before any read: the codec's own error passes through.
    const std::vector<std::uint8_t> out_header = fakevfw::bitmap_header(160, -120, 24, 0);
    std::vector<std::uint8_t> pixels(480 * 120, 0);
    EXPECT_EQ(c->decompress(video, 0, out_header.data(), 40, pixels.data(),
                            static_cast<std::int32_t>(pixels.size())),
              fakevfw::kNoFrame);
    expected += req(8, 1, 0, 0, 0, str(out_header));

    // read of video: the frame stays in the helper, nothing is copied.
    std::vector<std::uint8_t> buffer(64, 0xCD);
    // A size of 64 still crosses as argument 4, though a video read sends no data back. The 0xCD
    // bytes show that the client doesn't clear the buffer either.
    EXPECT_EQ(c->read(video, 3, 1, buffer.data(), 64), 0);
    EXPECT_EQ(buffer, std::vector<std::uint8_t>(64, 0xCD));
    expected += req(6, 1, 3, 1, 64);

    // decompress: 24-bit 160 x -120 gives 480 x 120 bytes.
    EXPECT_EQ(c->decompress(video, 9, out_header.data(), 40, pixels.data(),
                            static_cast<std::int32_t>(pixels.size())),
              0);
    bool same = true;
    // The expected bytes depend on both the 3 of the earlier read and the 9 of this decompress, so
    // the helper must have kept the frame between the two requests.
    for (std::size_t i = 0; i < pixels.size(); ++i) same = same && pixels[i] == fakevfw::pixel_byte(3, 9, i);
    EXPECT_TRUE(same);
    expected += req(8, 1, 9, 0, 0, str(out_header));
    // A header one byte short is not caught by the client: its 39 bytes are sent, and the -2 comes
    // from the helper.
    EXPECT_EQ(c->decompress(video, 0, out_header.data(), 39, pixels.data(), 100), -2);
    expected += req(8, 1, 0, 0, 0, str(out_header).substr(0, 39));
    EXPECT_EQ(c->decompress(77, 0, out_header.data(), 40, pixels.data(), 100), -8);
    expected += req(8, 77, 0, 0, 0, str(out_header));
    EXPECT_EQ(c->decompress(audio, 0, out_header.data(), 40, pixels.data(), 100), -2);
    expected += req(8, 2, 0, 0, 0, str(out_header));
    // No header at all.
    EXPECT_EQ(c->decompress(video, 0, nullptr, 40, pixels.data(), 100), -2);
    EXPECT_EQ(c->decompress(video, 0, out_header.data(), -40, pixels.data(), 100), -2);
    expected += req(8, 1) + req(8, 1);

    // read of sound: the whole buffer comes back; at most `size` bytes land.
    std::vector<std::uint8_t> samples(40, 0xCD);
    EXPECT_EQ(c->read(audio, 100, 10, samples.data(), 40), 0);
    for (std::size_t i = 0; i < 40; ++i) EXPECT_EQ(samples[i], fakevfw::audio_byte(100, i)) << i;
    expected += req(6, 2, 100, 10, 40);
    // A buffer too small: the read's own result, its zeroed buffer.
    std::vector<std::uint8_t> small(8, 0xCD);
    // The payload is copied even though the result is an error. A client that copied on success
    // alone would leave the 0xCD bytes in place.
    EXPECT_EQ(c->read(audio, 0, 10, small.data(), 8), fakevfw::kBufferTooSmall);
    EXPECT_EQ(small, std::vector<std::uint8_t>(8, 0));
    expected += req(6, 2, 0, 10, 8);
    // A negative size asks for no buffer; a null buffer takes nothing.
    EXPECT_EQ(c->read(audio, 0, 10, small.data(), -5), 0);
    // With a null buffer the 40 still crosses unchanged, and the returned bytes are dropped on the
    // client's side.
    EXPECT_EQ(c->read(audio, 0, 10, nullptr, 40), 0);
    expected += req(6, 2, 0, 10, 0) + req(6, 2, 0, 10, 40);
    EXPECT_EQ(c->read(77, 0, 1, nullptr, 0), -1);
    expected += req(6, 77, 0, 1, 0);
    // Negative numbers cross as their 32-bit patterns.
    EXPECT_EQ(c->find(video, -1, -2), fakevfw::find_result(-1));
    expected += req(7, 1, 0xFFFFFFFF, 0xFFFFFFFE);

    // release forgets the handle; an unknown one is answered alike.
    c->release(video);
    c->release(77);
    // Release returns nothing, so its effect is checked through length, which answers 0 once the
    // handle is forgotten.
    EXPECT_EQ(c->length(video), 0);
    expected += req(9, 1) + req(9, 77) + req(5, 1);

    // Any other op: -1.
    std::int32_t result = 0;
    // The return value says whether the exchange worked, and the result says what the helper
    // answered. An unknown op is a good exchange with a result of -1, so the helper goes on
    // running.
    EXPECT_TRUE(c->request(11, 0, 0, 0, 0, nullptr, 0, result, nullptr));
    EXPECT_EQ(result, -1);
    expected += req(11);

    EXPECT_TRUE(c->running());
    EXPECT_EQ(dump(), expected);
    c.reset();
    EXPECT_EQ(dump(), expected + req(10));
    // Without KV3_MOVIE_TRACE nothing is printed.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(VfwClient, DecompressAndReadCopyAtMostTheCallersSize) {
    auto c = client();
    ASSERT_TRUE(c->hello());
    std::int32_t video = 0, audio = 0;
    ASSERT_EQ(c->open(movie(), fakevfw::kVids, video), 0);
    ASSERT_EQ(c->open(sound(), fakevfw::kAuds, audio), 0);
    // Decompress needs a frame read beforehand; a null buffer of size 0 is enough to have the
    // helper load frame 0.
    ASSERT_EQ(c->read(video, 0, 1, nullptr, 0), 0);
    const std::vector<std::uint8_t> header = fakevfw::bitmap_header(160, -120, 24, 0);
    std::vector<std::uint8_t> pixels(120, 0xCD);
    // The reply carries the full 57600 bytes, since the caller's size isn't part of the request.
    // The client takes in all of them and hands over 100, so byte 100 keeps its marker.
    EXPECT_EQ(c->decompress(video, 0, header.data(), 40, pixels.data(), 100), 0);
    for (std::size_t i = 0; i < 100; ++i) EXPECT_EQ(pixels[i], fakevfw::pixel_byte(0, 0, i)) << i;
    EXPECT_EQ(pixels[100], 0xCD);
    EXPECT_EQ(c->decompress(video, 0, header.data(), 40, nullptr, 100), 0);
    std::vector<std::uint8_t> samples(40, 0xCD);
    // Ten samples need 40 bytes, so 20 is refused; five samples fit the same 20 exactly.
    EXPECT_EQ(c->read(audio, 0, 10, samples.data(), 20), fakevfw::kBufferTooSmall);
    EXPECT_EQ(c->read(audio, 0, 5, samples.data(), 20), 0);
    for (std::size_t i = 0; i < 20; ++i) EXPECT_EQ(samples[i], fakevfw::audio_byte(0, i)) << i;
    EXPECT_EQ(samples[20], 0xCD);
}

TEST_F(VfwClient, ARequestPayloadAboveTheLimitIsNotSent) {
    auto c = client();
    ASSERT_TRUE(c->hello());
    // The length alone is refused: the byte behind the pointer is never read
    // beyond.
    const std::uint8_t one = 'x';
    std::int32_t result = 99;
    testing::internal::CaptureStderr();
    // 0x4000001 is 67108865, one byte above the 64 MiB limit. Refusing it is not a failed
    // exchange: the result keeps its 99, nothing goes to stderr and the next open works as usual.
    EXPECT_FALSE(c->request(2, 0, fakevfw::kVids, 0, 0, &one, 0x4000001u, result, nullptr));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(result, 99);
    EXPECT_TRUE(c->running());
    std::int32_t handle = 0;
    EXPECT_EQ(c->open(movie(), fakevfw::kVids, handle), 0);
    EXPECT_EQ(handle, 1);
    EXPECT_EQ(dump(), req(1) + req(2, 0, fakevfw::kVids, 0, 0, movie()));
}

// Every way a helper can fail in use: the call that meets it answers as a
// failed exchange, the line is written at most once, the helper is gone and
// no later call touches the pipes.
struct Failure {
    const char* name;
    // after= counts the requests answered normally before the fault, the hello included. With
    // after=1 the first call after hello fails; with after=3 an open and a read still succeed.
    const char* options;
    std::uint32_t timeout_ms;  // 0: the default
    // Calls answered normally before the failing one (after hello).
    std::function<void(SdlVfwHelper&, const std::string& movie)> before;
    // The failing call; returns whether it answered as a failure.
    std::function<bool(SdlVfwHelper&, const std::string& movie)> call;
    int lines;  // how often the "stopped answering" line is written
};

// Drops the result and returns the handle, which is 0 when the open failed, so callers compare it
// with 1.
std::int32_t open_video(SdlVfwHelper& c, const std::string& movie) {
    std::int32_t handle = 0;
    c.open(movie, fakevfw::kVids, handle);
    return handle;
}

bool format_fails(SdlVfwHelper& c, const std::string&) {
    // The ten bytes are there to be removed: a failed format must empty the vector, not just leave
    // it alone.
    std::vector<std::uint8_t> bytes(10, 1);
    return c.format(1, bytes) == -1 && bytes.empty();
}

// Rows without preparation need a callable here, because calling an empty std::function throws.
void nothing(SdlVfwHelper&, const std::string&) {}

// The cap and the limit are told apart by the announced sizes: 67108865 is the limit plus one,
// while 5 and 57604 are far below it but above what their request allows. Rows that stall use 300
// ms in place of the default 10000, as the client waits out the whole time.
const std::vector<Failure>& failures() {
    static const std::vector<Failure> table = {
        {"dies-before-the-reply", "mode=die|after=1", 0, nothing,
         [](SdlVfwHelper& c, const std::string& m) {
             std::int32_t h = 5;
             return c.open(m, fakevfw::kVids, h) == -1 && h == 0;
         },
         1},
        {"garbage-header", "mode=garbage|after=1", 0, nothing,
         [](SdlVfwHelper& c, const std::string&) { return c.length(1) == 0; }, 1},
        {"dies-in-the-payload", "mode=shortclose|after=1", 0, nothing, format_fails, 0},
        {"stalls-in-the-payload", "mode=short|after=1", 300, nothing, format_fails, 1},
        {"stalls-before-the-reply", "mode=stall|after=1", 300, nothing,
         [](SdlVfwHelper& c, const std::string&) { return c.find(1, 0, 0) == -1; }, 1},
        {"stops-reading", "mode=deaf|after=1", 300, nothing,
         [](SdlVfwHelper& c, const std::string&) {
             // A path of 1 MiB is more than a pipe holds by default, so the write itself blocks
             // when the helper stops reading. The time-out has to cover sending as well as waiting
             // for the reply.
             std::int32_t h = 5;
             return c.open(std::string(1 << 20, 'p'), fakevfw::kVids, h) == -1 && h == 0;
         },
         1},
        {"announces-gigabytes", "mode=announce|announce=4294967280|after=1", 0, nothing, format_fails, 1},
        {"announces-above-the-limit", "mode=announce|announce=67108865|after=1", 0, nothing, format_fails, 1},
        {"announces-more-than-the-frame", "mode=announce|announce=57604|after=3", 0,
         [](SdlVfwHelper& c, const std::string& m) {
             // The open and this read use up the two good answers left after hello, so the
             // decompress is the request that meets the fault.
             EXPECT_EQ(open_video(c, m), 1);
             EXPECT_EQ(c.read(1, 0, 1, nullptr, 0), 0);
         },
         [](SdlVfwHelper& c, const std::string&) {
             // The picture takes 480 x 120 = 57600 bytes and the helper announces 57604. The
             // buffer of 60000 could hold that, so the refusal comes from the request's cap and
             // not from a lack of room.
             const std::vector<std::uint8_t> h = fakevfw::bitmap_header(160, -120, 24, 0);
             std::vector<std::uint8_t> pixels(60000, 0xCD);
             return c.decompress(1, 0, h.data(), 40, pixels.data(), 60000) == -1 &&
                    pixels == std::vector<std::uint8_t>(60000, 0xCD);
         },
         1},
        {"announces-a-handle-of-five-bytes", "mode=announce|announce=5|after=1", 0, nothing,
         [](SdlVfwHelper& c, const std::string& m) {
             // A handle is four bytes, so the five announced are over the cap of an open.
             std::int32_t h = 5;
             return c.open(m, fakevfw::kVids, h) == -1 && h == 0;
         },
         1},
        {"answers-length-with-an-info-record", "mode=wrong|wrong=4|after=2", 0,
         [](SdlVfwHelper& c, const std::string& m) { EXPECT_EQ(open_video(c, m), 1); },
         [](SdlVfwHelper& c, const std::string&) { return c.length(1) == 0; }, 1},
        {"answers-a-read-with-the-hello-text", "mode=wrong|wrong=1|after=1", 0, nothing,
         [](SdlVfwHelper& c, const std::string&) {
             // The read allows 8 bytes and the hello text is longer, so the reply is refused
             // whole; no first 8 bytes reach the buffer.
             std::vector<std::uint8_t> buffer(8, 0xCD);
             return c.read(1, 0, 2, buffer.data(), 8) == -1 && buffer == std::vector<std::uint8_t>(8, 0xCD);
         },
         1},
    };
    return table;
}

TEST_F(VfwClient, FailuresInUseStopTheHelperOnceAndForAll) {
    for (const Failure& f : failures()) {
        SCOPED_TRACE(f.name);
        // The rows share one directory, so the previous row's requests are removed first. On the
        // first row there is no file, which remove accepts.
        std::filesystem::remove(dump_path());
        auto c = client(f.options);
        ASSERT_TRUE(c->hello());
        // Set after hello, so that starting the process still has the default time.
        if (f.timeout_ms) c->set_reply_timeout_ms(f.timeout_ms);
        f.before(*c, movie());
        ASSERT_TRUE(c->running());

        // Capturing runs from the failing call until the client is destroyed, so the count below
        // covers both the failure and all that follows it.
        testing::internal::CaptureStderr();
        EXPECT_TRUE(f.call(*c, movie()));
        EXPECT_FALSE(c->running());
        // Taken right after the failure. The same dump at the end of the loop shows that none of
        // the later calls, nor a quit from the destructor, reached a helper.
        const std::string seen = dump();

        // Everything after answers as a failed exchange without the pipes.
        std::int32_t handle = 5;
        EXPECT_EQ(c->open(movie(), fakevfw::kVids, handle), -1);
        EXPECT_EQ(handle, 0);
        std::vector<std::uint8_t> bytes(3, 1);
        EXPECT_EQ(c->format(1, bytes), -1);
        EXPECT_TRUE(bytes.empty());
        platform::AviStreamInfo record{};
        // Info leaves the caller's record as it was on failure, unlike open, which sets the handle
        // to 0, and format, which empties the vector.
        record.length = 1234;
        EXPECT_EQ(c->info(1, record), -1);
        EXPECT_EQ(record.length, 1234u);
        EXPECT_EQ(c->length(1), 0);
        EXPECT_EQ(c->read(1, 0, 1, nullptr, 0), -1);
        EXPECT_EQ(c->find(1, 0, 0), -1);
        EXPECT_EQ(c->decompress(1, 0, nullptr, 0, nullptr, 0), -1);
        c->release(1);
        // A failed client stays failed: hello doesn't start a new helper, so a caller that wants
        // one needs a new client.
        EXPECT_FALSE(c->hello());
        std::int32_t result = 42;
        EXPECT_FALSE(c->request(1, 0, 0, 0, 0, nullptr, 0, result, nullptr));
        EXPECT_EQ(result, 42);
        c.reset();
        EXPECT_EQ(count_of(testing::internal::GetCapturedStderr(), kStopped), f.lines);
        EXPECT_EQ(dump(), seen);
    }
}

TEST_F(VfwClient, AReplyThatFitsTheRequestIsTakenEvenFromAConfusedHelper) {
    // Answered as length of no handle: result 0, no payload. Nothing tells
    // this from a real answer, and nothing overflows.
    auto c = client("mode=wrong|wrong=5|after=1");
    ASSERT_TRUE(c->hello());
    std::int32_t handle = 5;
    // The empty reply is within an open's cap of four bytes and its result is 0, so the call
    // reports success without a handle. A caller must look at the handle as well as the result.
    EXPECT_EQ(c->open(movie(), fakevfw::kVids, handle), 0);
    EXPECT_EQ(handle, 0);
    EXPECT_TRUE(c->running());
}

TEST_F(VfwClient, KillingTheHelperBetweenCallsIsToldOnce) {
    auto c = client();
    ASSERT_TRUE(c->hello());
    std::int32_t handle = 0;
    ASSERT_EQ(c->open(movie(), fakevfw::kVids, handle), 0);
    // strtol stops at the newline that ends the pid.
    const long pid = std::strtol(kv3test::read_file(dir_ / "pid").c_str(), nullptr, 10);
    // Needed before kill: a pid of 0 or below would signal a whole group of processes, the test
    // itself included.
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(static_cast<pid_t>(pid), SIGKILL), 0);

    testing::internal::CaptureStderr();
    // Writing to a pipe whose reader is gone can raise SIGPIPE, which ends a process by default.
    // The client has to survive that for the test to get past this line.
    EXPECT_EQ(c->length(handle), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), kStopped);
    EXPECT_FALSE(c->running());
    // A second capture starts empty, so a repeat of the line by a later call or by the destructor
    // would show up here.
    testing::internal::CaptureStderr();
    EXPECT_EQ(c->length(handle), 0);
    std::vector<std::uint8_t> bytes;
    EXPECT_EQ(c->format(handle, bytes), -1);
    EXPECT_FALSE(c->hello());
    c.reset();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(VfwClient, TraceLinesTimeTheStartTheSlowExchangesAndTheTotals) {
    sdlfe::set_movie_trace(true);
    // Delays each exchange enough for it to get a trace line of its own.
    auto c = client("slow=25");
    testing::internal::CaptureStdout();
    ASSERT_TRUE(c->hello());
    std::int32_t handle = 0;
    ASSERT_EQ(c->open(movie(), fakevfw::kVids, handle), 0);
    ASSERT_EQ(c->length(handle), fakevfw::kVideoLength);
    ASSERT_EQ(c->length(handle), fakevfw::kVideoLength);
    c->release(handle);
    // Read while the client is still alive, so the quit and anything traced at the end are not
    // part of the text. The totals are already there because they follow the release.
    const std::string out = testing::internal::GetCapturedStdout();
    sdlfe::set_movie_trace(false);

    // "#" stands for one printed number.
    const std::string expected =
        "kv3: movie trace: helper op 1 took # ms (at # ms)\n"
        "kv3: movie trace: the helper started in # ms, its hello (the codec loaded) # ms later, at # ms\n"
        "kv3: movie trace: helper op 2 took # ms (at # ms)\n"
        "kv3: movie trace: helper op 5 took # ms (at # ms)\n"
        "kv3: movie trace: helper op 5 took # ms (at # ms)\n"
        "kv3: movie trace: helper op 9 took # ms (at # ms)\n"
        "kv3: movie trace: helper totals so far: hello 1 calls # ms (# each); open 1 calls # ms (# each);"
        " length 2 calls # ms (# each); release 1 calls # ms (# each);\n";
    std::vector<std::string> numbers;
    ASSERT_TRUE(match_numbers(out, expected, numbers)) << out;
    // Two numbers for the hello, three for the start, two for each of the next four exchanges and
    // eight in the totals make 2 + 3 + 8 + 8 = 21. The indices used below depend on this order.
    ASSERT_EQ(numbers.size(), 21u);
    // One decimal in the lines, two in the averages.
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        // The totals begin at index 13 and alternate between total and average, so the averages
        // are 14, 16, 18 and 20.
        const bool average = i >= 14 && i % 2 == 0;
        // Counts the point and the digits after it: "25.3" gives 2 and "25.31" gives 3.
        EXPECT_EQ(numbers[i].size() - numbers[i].find('.'), average ? 3u : 2u) << i << ": " << numbers[i];
    }
    // Each slow exchange took more than 20 ms.
    for (std::size_t i : {0, 5, 7, 9, 11, 13}) EXPECT_GT(std::stod(numbers[i]), 20.0) << i;
    // The average is the total over the calls.
    EXPECT_NEAR(std::stod(numbers[18]), std::stod(numbers[17]) / 2, 0.06);
}

TEST_F(VfwClient, TheTimeOutIsASetting) {
    // No hello is sent: the time-out can be read and changed before any helper runs.
    auto c = client();
    EXPECT_EQ(c->reply_timeout_ms(), 10000u);
    c->set_reply_timeout_ms(250);
    EXPECT_EQ(c->reply_timeout_ms(), 250u);
}

}  // namespace
