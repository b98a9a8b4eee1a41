// The main program's client against the helper program itself, serving with
// the fake codec library over pipes.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <thread>

#include "sdlfe/vfw/vfw_helper.h"
#include "testing/child_pid.h"
#include "testing/testing.h"
#include "tools/kv3indeo/tests/avi_writer.h"

namespace {

using kv3indeo_test::Bytes;

// Compared with the whole of the captured error stream, so a second copy or any other line fails
// the test.
constexpr const char* kStopped =
    "kv3: the Indeo helper stopped answering; the movies fall back to the imported files\n";

// The helper program's process among this process's children.
pid_t helper_pid() {
    return kv3test::child_pid_named("kv3indeo");
}

class HelperProgram : public ::testing::Test {
protected:
    // The movie takes its size from AviSpec's defaults, 8 x 6, which the output format and the
    // 96-byte buffers below rely on. Frames 0 and 2 are key frames.
    void SetUp() override {
        kv3indeo_test::AviSpec s;
        for (int i = 0; i < 4; ++i) s.frames.push_back(kv3indeo_test::raw565_frame(s.width, s.height, i));
        s.keys = {true, false, true, false};
        kv3test::write_file(dir_ / "movie.avi", kv3test::bytes(kv3indeo_test::write_avi(s)));
        movie_ = (dir_ / "movie.avi").string();
    }
    std::unique_ptr<sdlfe::SdlVfwHelper> client() {
        return std::make_unique<sdlfe::SdlVfwHelper>(KV3_INDEO_PROGRAM, KV3_HELPER_CODEC);
    }
    // A 40-byte header followed by three colour masks of 4 bytes, 52 in all. Compression 3 says
    // that masks follow, here for 5, 6 and 5 bits. The negative height asks for the top row first,
    // the order raw565_frame uses, so decoded pixels can be compared directly.
    static Bytes out_format() {
        Bytes f = kv3indeo_test::bitmap_header(8, -6, 16, 3);
        for (std::uint32_t m : {0xF800u, 0x07E0u, 0x001Fu}) kv3indeo_test::put32(f, m);
        return f;
    }
    kv3test::TempDir dir_;
    std::string movie_;
};

TEST_F(HelperProgram, DecodesASyntheticMovieToItsSourcePixels) {
    auto c = client();
    ASSERT_TRUE(c->hello()) << c->status_text();
    EXPECT_EQ(c->status_text(), std::string("Indeo 5 from ") + KV3_HELPER_CODEC);
    std::int32_t handle = 0;
    ASSERT_EQ(c->open(movie_, platform::kStreamTypeVideo, handle), 0);
    EXPECT_EQ(handle, 1);
    EXPECT_EQ(c->length(handle), 4);
    platform::AviStreamInfo info{};
    EXPECT_EQ(c->info(handle, info), 0);
    EXPECT_EQ(info.type, platform::kStreamTypeVideo);
    EXPECT_EQ(info.length, 4u);
    std::vector<std::uint8_t> format;
    EXPECT_EQ(c->format(handle, format), 0);
    EXPECT_EQ(format.size(), 40u);
    const Bytes out = out_format();
    for (int i = 0; i < 4; ++i) {
        // No buffer is passed, but the size is not zero: the helper keeps the frame on its side,
        // and the decompress below works on it. Decompress names no frame, so this read has to
        // come first.
        EXPECT_EQ(c->read(handle, i, 1, nullptr, 4096), 0);
        // The search gives back the frame itself only when that frame is a key frame, so here it
        // is true for 0 and 2.
        const bool key = c->find(handle, i, 0x14) == i;
        EXPECT_EQ(key, i % 2 == 0);
        // Filled with a value of its own, so a call that reports success without writing the
        // pixels is noticed.
        Bytes pixels(96, 0xAA);
        ASSERT_EQ(
            c->decompress(handle, key ? 0 : 0x08000000, out.data(), static_cast<std::int32_t>(out.size()),
                          pixels.data(), static_cast<std::int32_t>(pixels.size())),
            0);
        EXPECT_EQ(pixels, kv3indeo_test::raw565_frame(8, 6, i)) << "frame " << i;
    }
    // Differs from the old game: a read without a buffer leaves no frame
    // behind, so the codec is never told of bytes the helper does not hold.
    EXPECT_EQ(c->read(handle, 0, 1, nullptr, 0), 0);
    Bytes pixels(96);
    EXPECT_EQ(c->decompress(handle, 0, out.data(), static_cast<std::int32_t>(out.size()), pixels.data(), 96),
              -2);
    c->release(handle);
    std::int32_t second = 0;
    EXPECT_EQ(c->open((dir_ / "none.avi").string(), platform::kStreamTypeVideo, second),
              platform::kAviErrFileOpen);
    EXPECT_EQ(c->open(movie_, platform::kStreamTypeVideo, second), 0);
    // The failed open took no number, and the released handle 1 is not given out again.
    EXPECT_EQ(second, 2);
}

TEST_F(HelperProgram, ACodecThatPrintsCannotReachTheReplies) {
    // The helper inherits the environment when it is started, so this must come before the hello.
    // It is removed before the ASSERT, which may leave the test, so that helpers started by later
    // tests do not see it.
    setenv("KV3_FAKE_CODEC_REFUSE", "print", 1);
    auto c = client();
    const bool hello = c->hello();
    unsetenv("KV3_FAKE_CODEC_REFUSE");
    ASSERT_TRUE(hello) << c->status_text();
    std::int32_t handle = 0;
    EXPECT_EQ(c->open(movie_, platform::kStreamTypeVideo, handle), 0);
    // The replies travel over the helper's standard output. A line from the codec among them would
    // be taken for part of a reply, and these two exchanges would fail.
    EXPECT_EQ(c->length(handle), 4);
}

TEST_F(HelperProgram, ACodecThatDoesNotLoadIsSaidInTheHello) {
    const std::string missing = (dir_ / "Ir50_32.dll").string();
    // The hello fails, yet its text is kept and tells why: the client's status is the helper's
    // load error word for word.
    sdlfe::SdlVfwHelper c(KV3_INDEO_PROGRAM, missing);
    EXPECT_FALSE(c.hello());
    EXPECT_EQ(c.status_text(), "LoadLibrary " + missing + " failed, error 2");
}

// Started as the game starts it where the codec library cannot be loaded: the
// helper's own decoder, named in the hello, with no codec file anywhere.
TEST_F(HelperProgram, ItsOwnDecoderServesWithoutACodecFile) {
    sdlfe::SdlVfwHelper c(KV3_INDEO_PROGRAM, "libavcodec");
    ASSERT_TRUE(c.hello()) << c.status_text();
    EXPECT_EQ(c.status_text(), "Indeo 5 from libavcodec");
    std::int32_t handle = 0;
    ASSERT_EQ(c.open(movie_, platform::kStreamTypeVideo, handle), 0);
    // Opening and measuring the movie needs no decoding. Its frames are raw pixels and no Indeo
    // data, so nothing is decompressed here.
    EXPECT_EQ(c.length(handle), 4);
}

TEST_F(HelperProgram, KilledMidRunItIsToldOnceAndLaterCallsFail) {
    auto c = client();
    ASSERT_TRUE(c->hello());
    std::int32_t handle = 0;
    ASSERT_EQ(c->open(movie_, platform::kStreamTypeVideo, handle), 0);
    const pid_t pid = helper_pid();
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    // Capturing starts before the first call that can notice the loss and ends after the client is
    // destroyed, so a line printed by the destructor would count as well.
    testing::internal::CaptureStderr();
    EXPECT_EQ(c->read(handle, 0, 1, nullptr, 0), platform::kVfwFailed);
    // A length has no failure value of its own: it is 0, where read and decompress answer
    // kVfwFailed.
    EXPECT_EQ(c->length(handle), 0);
    const Bytes out = out_format();
    Bytes pixels(96);
    EXPECT_EQ(c->decompress(handle, 0, out.data(), static_cast<std::int32_t>(out.size()), pixels.data(), 96),
              platform::kVfwFailed);
    EXPECT_FALSE(c->running());
    c.reset();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), kStopped);
}

TEST_F(HelperProgram, TwoThreadsShareTheClientWholeExchangeByExchange) {
    auto c = client();
    ASSERT_TRUE(c->hello());
    std::int32_t a = 0, b = 0;
    ASSERT_EQ(c->open(movie_, platform::kStreamTypeVideo, a), 0);
    ASSERT_EQ(c->open(movie_, platform::kStreamTypeVideo, b), 0);
    const Bytes out = out_format();
    // A read and its decompress are two exchanges, and the other thread's may fall between them.
    // The pixels still come out right because each thread has its own handle and the helper keeps
    // a frame for each stream. The client is used without a lock here, so keeping a request
    // together with its reply is its own task.
    const auto decode_all = [&](std::int32_t handle, int* wrong) {
        for (int round = 0; round < 20; ++round) {
            for (int i = 0; i < 4; ++i) {
                Bytes pixels(96);
                c->read(handle, i, 1, nullptr, 4096);
                if (c->decompress(handle, 0, out.data(), static_cast<std::int32_t>(out.size()), pixels.data(),
                                  96) != 0 ||
                    pixels != kv3indeo_test::raw565_frame(8, 6, i)) {
                    ++*wrong;
                }
            }
        }
    };
    // One counter for each thread, and the other thread's is read only after the join, so neither
    // needs to be atomic.
    int wrong_a = 0, wrong_b = 0;
    std::thread other(decode_all, b, &wrong_b);
    decode_all(a, &wrong_a);
    other.join();
    EXPECT_EQ(wrong_a, 0);
    EXPECT_EQ(wrong_b, 0);
    EXPECT_TRUE(c->running());
}

}  // namespace
