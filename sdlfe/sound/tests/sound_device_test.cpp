/*
 * Runs SdlSoundOutput against SDL itself: opening the default device, the samples audio_callback
 * puts into a stream, and the trace lines. The callback checks need no device, as they call
 * audio_callback directly with a loopback stream. The trace checks capture standard output,
 * compare the text and return a code, 0 for success, with which a child process exits.
 */
#include <SDL3/SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "sdlfe/sound/sound_output.h"

namespace {

using platform::kSoundOk;
using platform::PcmFormat;
using platform::SoundBufferDesc;
using sdlfe::SdlSoundOutput;

// 44100 Hz equals the default mixing rate, so the mixer's step is exactly 1 and each output frame
// is one source sample.
constexpr PcmFormat kMono8{1, 1, 44100, 44100, 1, 8};

// A stream that takes what the callback puts and hands it back unchanged.
SDL_AudioStream* loopback_stream() {
    const SDL_AudioSpec spec{SDL_AUDIO_F32, 2, 44100};
    return SDL_CreateAudioStream(&spec, &spec);
}

// Byte i holds the value i, so the mixed frame i must be (i - 128) / 128 and a skipped or repeated
// frame shows at once.
std::int32_t ramp_buffer(SdlSoundOutput& out) {
    std::int32_t id = 0;
    EXPECT_EQ(out.create_buffer(SoundBufferDesc{0, 256, &kMono8}, id), kSoundOk);
    void* first = nullptr;
    std::uint32_t length = 0;
    // The full size from offset 0 cannot wrap, so the second part is left out.
    EXPECT_EQ(out.lock(id, 0, 256, first, length, nullptr, nullptr), kSoundOk);
    for (std::uint32_t i = 0; i < length; ++i) {
        static_cast<std::uint8_t*>(first)[i] = static_cast<std::uint8_t>(i);
    }
    EXPECT_EQ(out.play(id, 1), kSoundOk);
    return id;
}

TEST(SdlSoundDevice, OpensTheDefaultDeviceOnceAndCloses) {
    unsetenv("KV3_MOVIE_TRACE");
    {
        SdlSoundOutput out;
        ASSERT_EQ(out.open(nullptr, nullptr, nullptr), kSoundOk) << SDL_GetError();
        EXPECT_EQ(out.open(nullptr, nullptr, nullptr), kSoundOk);
        const std::int32_t id = ramp_buffer(out);
        EXPECT_EQ(id, 1);
        out.close();
        std::int32_t status = 0;
        // The object lives on, but close dropped its buffers, so the old id is unknown.
        EXPECT_EQ(out.get_status(id, status), platform::kSoundInvalidArg);
        // Open again after a close; ids go on.
        ASSERT_EQ(out.open(nullptr, nullptr, nullptr), kSoundOk);
        EXPECT_EQ(ramp_buffer(out), 2);
        // Destroyed while the device plays.
    }
    // close leaves the audio subsystem running. The second open found it initialised and did not
    // start it again, so one quit is enough.
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

TEST(SdlSoundDevice, CallbackPutsWholeMixedFrames) {
    unsetenv("KV3_MOVIE_TRACE");
    SdlSoundOutput out;
    ramp_buffer(out);
    SDL_AudioStream* stream = loopback_stream();
    ASSERT_NE(stream, nullptr) << SDL_GetError();

    // Fewer than 8 bytes: nothing.
    out.audio_callback(stream, 7);
    EXPECT_EQ(SDL_GetAudioStreamAvailable(stream), 0);
    // 64 frames and 5 bytes: the 64 whole frames.
    out.audio_callback(stream, 64 * 8 + 5);
    // Without the flush SDL may hold back the last frames while it waits for more.
    ASSERT_TRUE(SDL_FlushAudioStream(stream));
    ASSERT_EQ(SDL_GetAudioStreamAvailable(stream), 64 * 8);
    std::vector<float> got(128);
    ASSERT_EQ(SDL_GetAudioStreamData(stream, got.data(), 64 * 8), 64 * 8);
    for (int i = 0; i < 64; ++i) {
        // Dividing by 128 is exact in a float, so the comparison needs no tolerance.
        const float expected = static_cast<float>(i - 128) / 128.0f;
        EXPECT_EQ(got[2 * i], expected) << i;
        EXPECT_EQ(got[2 * i + 1], expected) << i;
    }
    // The next call goes on where the last one stopped.
    out.audio_callback(stream, 8);
    ASSERT_TRUE(SDL_FlushAudioStream(stream));
    float next[2] = {};
    ASSERT_EQ(SDL_GetAudioStreamData(stream, next, 8), 8);
    // Frame 64 gives -0.5; a callback that began again from the start would give -1.
    EXPECT_EQ(next[0], static_cast<float>(64 - 128) / 128.0f);
    SDL_DestroyAudioStream(stream);
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// What `step` prints on standard output.
template <typename Step>
std::string printed_by(Step step) {
    // Sends text buffered earlier to the real output, so that it does not end up in the capture.
    std::fflush(stdout);
    std::FILE* capture = std::tmpfile();
    if (!capture) {
        return "(no temporary file)";
    }
    // Descriptor 1 itself is redirected, which also catches the printf calls inside the library;
    // the copy is kept to restore it.
    const int saved = dup(1);
    dup2(fileno(capture), 1);
    step();
    // Must come before the restore, or text still buffered would go to the real output.
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    std::string text;
    // The capture shares its file offset with the redirected descriptor, so it stands at the end
    // of what was written.
    std::rewind(capture);
    char chunk[4096];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, capture)) > 0;) {
        text.append(chunk, n);
    }
    std::fclose(capture);
    return text;
}

// The trace lines of the first sixty callbacks, checked in the process that
// printed them; a mismatch is written to standard error.
int check_callback_trace() {
    setenv("KV3_MOVIE_TRACE", "1", 1);
    SdlSoundOutput out;
    SDL_AudioStream* stream = loopback_stream();
    const std::string text = printed_by([&] {
        // Five calls more than the limit, to show that the trace stops. 441 frames at 44100 Hz are
        // 10.0 ms; a single frame is about 0.02 ms and prints as 0.0.
        for (int i = 0; i < 65; ++i) {
            out.audio_callback(stream, i == 0 ? 441 * 8 : 8);
        }
        out.audio_callback(stream, 4);  // too few bytes: not a traced call
    });
    SDL_DestroyAudioStream(stream);
    const std::vector<std::string> lines = lines_of(text);
    if (lines.size() != 60) {
        std::fprintf(stderr, "%zu lines:\n%s", lines.size(), text.c_str());
        return 1;
    }
    if (lines[0] != "kv3: movie trace: sound callback 441 frames (10.0 ms of sound), 0.0 ms after the last") {
        std::fprintf(stderr, "first line: %s\n", lines[0].c_str());
        return 2;
    }
    for (std::size_t i = 1; i < lines.size(); ++i) {
        double since = -1;
        char tail[64] = {};
        // The gap differs from run to run, so it only has to be a number not below 0. sscanf does
        // not report a mismatch after its last conversion, which is why the tail is read and
        // compared separately.
        if (std::sscanf(lines[i].c_str(),
                        "kv3: movie trace: sound callback 1 frames (0.0 ms of sound), %lf ms %63[^\n]",
                        &since, tail) != 2 ||
            since < 0 || std::strcmp(tail, "after the last") != 0) {
            std::fprintf(stderr, "line %zu: %s\n", i, lines[i].c_str());
            return 3;
        }
    }
    return 0;
}

int check_open_trace() {
    setenv("KV3_MOVIE_TRACE", "", 1);  // set, even when empty
    // A rate other than the default shows that the line names this object's own rate.
    SdlSoundOutput out(22050);
    std::int32_t result = -1;
    const std::string text = printed_by([&] {
        result = out.open(nullptr, nullptr, nullptr);
        // Callbacks on SDL's thread may print too; closing inside the capture ends them before
        // standard output is restored.
        out.close();
    });
    if (result != kSoundOk) {
        std::fprintf(stderr, "open answered %#x: %s\n", static_cast<unsigned>(result), SDL_GetError());
        return 1;
    }
    int device_lines = 0;
    for (const std::string& line : lines_of(text)) {
        int rate = 0;
        int channels = 0;
        int period = 0;
        // Lines from callbacks may be mixed in, so those that do not match are passed over.
        if (std::sscanf(line.c_str(),
                        "kv3: movie trace: sound device %d Hz, %d channels, %d sample frames a period;",
                        &rate, &channels, &period) != 3) {
            continue;
        }
        ++device_lines;
        char expected[160];
        // The three numbers depend on the machine, so they are put back into the full text, which
        // also checks the part after the semicolon that sscanf left unread.
        std::snprintf(expected, sizeof expected,
                      "kv3: movie trace: sound device %d Hz, %d channels, %d sample frames a period; mixing "
                      "at 22050 Hz",
                      rate, channels, period);
        if (rate <= 0 || channels <= 0 || period <= 0 || line != expected) {
            std::fprintf(stderr, "device line: %s\n", line.c_str());
            return 2;
        }
    }
    if (device_lines != 1) {
        std::fprintf(stderr, "%d device lines:\n%s", device_lines, text.c_str());
        return 3;
    }
    return 0;
}

// The trace setting is read once per process: each case runs in a fresh
// process that sets it before anything reads it.
TEST(SdlSoundDeviceTrace, TheFirstSixtyCallbacksAreTraced) {
    // This style runs the test program anew for the child, so the static trace setting and
    // counters start fresh there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(check_callback_trace()), ::testing::ExitedWithCode(0), "");
}

TEST(SdlSoundDeviceTrace, OpenNamesTheDeviceFormat) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // _Exit ends the child with the check's code and runs no exit handlers or static destructors.
    EXPECT_EXIT(std::_Exit(check_open_trace()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
