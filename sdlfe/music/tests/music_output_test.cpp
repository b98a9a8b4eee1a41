/*
 * Drives the SDL music output through real SDL streams and SDL's event queue, using short sound
 * files generated for each test. The fixture starts SDL with an empty mount list and offers
 * helpers that look in the queue for the music-end event, since that event is how a track reports
 * its end. Tests of refused tracks compare the text captured from standard error and check that no
 * stream is left behind. Tests that expect no event must wait out their whole bound, so those
 * bounds are kept short.
 */
#include "sdlfe/music/music_output.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "draxel/qpaths/mounts.h"
#include "platform/silent/silent_music_output.h"
#include "sdlfe/music/tests/tracks.h"
#include "sdlfe/window/pump.h"
#include "testing/testing.h"

namespace {

using sdlfe::SdlMusicOutput;

// Each test keeps its output in a local variable, so the output and its stream are destroyed
// before TearDown quits SDL.
class MusicOutputTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The mount list is shared state outside the fixture, so it is saved here and put back in
        // TearDown. Starting from an empty one keeps earlier mounts out of the test.
        saved_ = korv3::mount_list();
        korv3::set_mount_list(korv3::Mounts{});
        ASSERT_TRUE(SDL_Init(SDL_INIT_AUDIO | SDL_INIT_EVENTS)) << SDL_GetError();
        end_ = sdlfe::music_end_event();
        // The helpers filter the queue by this type alone. Zero is SDL's unused first event type,
        // so with it the checks for an absent event would pass without proving anything.
        ASSERT_NE(end_, 0u);
    }
    void TearDown() override {
        SDL_Quit();
        korv3::set_mount_list(saved_);
    }

    // With a null array and SDL_PEEKEVENT, SDL only counts the matching events and leaves them in
    // the queue.
    int queued_end_events() {
        SDL_PumpEvents();
        return SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, end_, end_);
    }

    // Takes one music-end event from SDL's queue, waiting at most `bound_ms`.
    bool take_end_event(Uint64 bound_ms) {
        const Uint64 until = SDL_GetTicks() + bound_ms;
        // The queue is looked at before the time is, so even a bound of 0 gets one try.
        do {
            SDL_PumpEvents();
            SDL_Event e;
            if (SDL_PeepEvents(&e, 1, SDL_GETEVENT, end_, end_) == 1) {
                // feed zeroes the event before setting its type, so the remaining fields must
                // arrive as zero or null.
                EXPECT_EQ(e.user.code, 0);
                EXPECT_EQ(e.user.windowID, 0u);
                EXPECT_EQ(e.user.data1, nullptr);
                EXPECT_EQ(e.user.data2, nullptr);
                return true;
            }
            SDL_Delay(2);
        } while (SDL_GetTicks() < until);
        return false;
    }

    // The default 0.1 s at 44100 Hz is 4410 frames. Even as 32-bit stereo that is 35280 bytes,
    // less than one decode buffer, before any padding an mp3 adds. Tests that must act before the
    // end ask for 3 seconds instead.
    std::string track(const std::string& name, double seconds = 0.1) {
        return music_test::make_track(dir_ / name, "-r 44100 -c 2", seconds).string();
    }

    kv3test::TempDir dir_;
    korv3::Mounts saved_;
    std::uint32_t end_ = 0;
};

// Under the sanitizers on a busy machine a tenth of a second of sound may take
// a good deal longer to play out on the dummy driver.
constexpr Uint64 kEndBound = std::chrono::milliseconds(kv3test::kLongWait).count();

// One output plays all the files in turn, so play must clear decoded_ and finished_ each time; a
// finished_ left set would make feed return at once and the next event would never come. The names
// in capitals and mixed case cover the lowering of the extension.
TEST_F(MusicOutputTest, EachKindPlaysToExactlyOneEndEvent) {
    const char* names[] = {"track01.ogg", "track02.flac", "track03.wav",
                           "track04.mp3", "TRACK05.OGG",  "track06.Mp3"};
    SdlMusicOutput out;
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const std::string path = track(name);
        ASSERT_TRUE(out.play(path));
        ASSERT_NE(out.audio_stream(), nullptr);
        EXPECT_FALSE(SDL_AudioStreamDevicePaused(out.audio_stream()));
        EXPECT_FALSE(out.paused());
        ASSERT_TRUE(take_end_event(kEndBound));
        EXPECT_TRUE(out.decoded());
        EXPECT_TRUE(out.finished());
        // The stream goes on calling back; no second notice may follow.
        EXPECT_FALSE(take_end_event(40));
    }
    out.stop();
    EXPECT_EQ(out.audio_stream(), nullptr);
    EXPECT_EQ(queued_end_events(), 0);
}

// The path is given with a backslash while the file was made with a forward slash, so the lookup
// has to accept both.
TEST_F(MusicOutputTest, AGamePathIsFoundThroughTheMounts) {
    track("music/track07.ogg");
    korv3::add_mount(dir_.path().string());
    SdlMusicOutput out;
    EXPECT_TRUE(out.play("music\\track07.ogg"));
    EXPECT_TRUE(take_end_event(kEndBound));
}

// The cases fail in the lookup or in the extension check, before a decoder is opened. The message
// therefore repeats the path exactly as the caller gave it, backslash included, and not a resolved
// file name.
TEST_F(MusicOutputTest, RefusesWhatItCannotPlay) {
    // A real sound file of another kind, a playable file without an
    // extension, and one whose name ends at the dot.
    const std::string aiff = track("track01.aiff");
    const std::string ogg = kv3test::read_file(track("source.ogg"));
    kv3test::write_file(dir_ / "music" / "track02", ogg);
    kv3test::write_file(dir_ / "music" / "track03.", ogg);
    korv3::add_mount(dir_.path().string());
    struct Case {
        std::string path;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"music/track09.ogg", "kv3: music: cannot play music/track09.ogg\n"},
        {"music\\track09.mp3", "kv3: music: cannot play music\\track09.mp3\n"},
        {aiff, "kv3: music: cannot play " + aiff + "\n"},
        {"music/track02", "kv3: music: cannot play music/track02\n"},
        {"music/track03.", "kv3: music: cannot play music/track03.\n"},
        {"", "kv3: music: cannot play \n"},
    };
    SdlMusicOutput out;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(out.play(c.path));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
        EXPECT_EQ(out.audio_stream(), nullptr);
    }
    EXPECT_EQ(queued_end_events(), 0);
}

// Both files exist and have accepted extensions, so they get past the name check and it is
// MusicDecoder::open that refuses them. The message then names the resolved file, unlike the one
// for a path that is not found.
TEST_F(MusicOutputTest, ABrokenFileIsRefusedWithTheDecodersReason) {
    kv3test::write_file(dir_ / "music" / "track04.ogg", std::string(4000, '\x33'));
    kv3test::write_file(dir_ / "music" / "track05.flac", "");
    korv3::add_mount(dir_.path().string());
    SdlMusicOutput out;
    for (const char* name : {"track04.ogg", "track05.flac"}) {
        SCOPED_TRACE(name);
        const std::string resolved = korv3::find_game_file(std::string("music/") + name);
        ASSERT_NE(resolved, "");
        testing::internal::CaptureStderr();
        EXPECT_FALSE(out.play(std::string("music/") + name));
        const std::string said = testing::internal::GetCapturedStderr();
        const std::string prefix = "kv3: music: " + resolved + ": ";
        EXPECT_EQ(said.substr(0, prefix.size()), prefix) << said;
        // The text must be longer than the prefix plus its newline, which proves that a reason
        // follows. The check on the first newline below keeps that reason to a single line.
        EXPECT_GT(said.size(), prefix.size() + 1) << said;
        EXPECT_EQ(said.back(), '\n');
        EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
        EXPECT_EQ(out.audio_stream(), nullptr);
    }
}

// The empty wav yields 0 bytes on the first decode, so nothing is put into the stream; feed
// flushes it, finds nothing queued and can send the event in that same call.
TEST_F(MusicOutputTest, ACutOrEmptyTrackStillEndsWithItsEvent) {
    // A flac file cut short fails to decode part way: the track ends there.
    const std::string whole = kv3test::read_file(track("whole.flac", 0.5));
    kv3test::write_file(dir_ / "cut.flac", whole.substr(0, whole.size() * 2 / 3));
    kv3test::write_file(dir_ / "empty.wav", music_test::wav16({}, 2, 44100));
    SdlMusicOutput out;
    for (const char* name : {"cut.flac", "empty.wav"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(out.play((dir_ / name).string()));
        EXPECT_TRUE(take_end_event(kEndBound));
        EXPECT_TRUE(out.finished());
    }
}

// The long track lasts 3 seconds so that it cannot run out before it is stopped or replaced.
// finished() stays false after the stop because play cleared it and only a drained stream sets it.
TEST_F(MusicOutputTest, StopOrANewTrackBeforeTheEndSendsNothingForTheOldOne) {
    const std::string long_track = track("long.ogg", 3.0);
    const std::string short_track = track("short.wav");
    SdlMusicOutput out;
    ASSERT_TRUE(out.play(long_track));
    out.stop();
    EXPECT_EQ(out.audio_stream(), nullptr);
    EXPECT_FALSE(out.finished());
    EXPECT_EQ(queued_end_events(), 0);

    // The long track is replaced: only the short one's end is told.
    ASSERT_TRUE(out.play(long_track));
    ASSERT_TRUE(out.play(short_track));
    ASSERT_TRUE(take_end_event(kEndBound));
    EXPECT_FALSE(take_end_event(40));
}

TEST_F(MusicOutputTest, PauseHoldsTheDeviceAndANewTrackStartsUnpaused) {
    const std::string first = track("first.ogg", 3.0);
    const std::string second = track("second.ogg", 3.0);
    SdlMusicOutput out;
    ASSERT_TRUE(out.play(first));
    out.pause();
    EXPECT_TRUE(out.paused());
    EXPECT_TRUE(SDL_AudioStreamDevicePaused(out.audio_stream()));
    out.resume();
    EXPECT_FALSE(out.paused());
    EXPECT_FALSE(SDL_AudioStreamDevicePaused(out.audio_stream()));

    // play goes through stop, which clears the pause flag, and then resumes the device of its new
    // stream. A pause therefore does not carry over to the next track, whereas the volume does.
    out.pause();
    ASSERT_TRUE(out.play(second));
    EXPECT_FALSE(out.paused());
    EXPECT_FALSE(SDL_AudioStreamDevicePaused(out.audio_stream()));

    // Without a stream only the flag changes.
    out.stop();
    out.pause();
    EXPECT_TRUE(out.paused());
    out.resume();
    EXPECT_FALSE(out.paused());
    // stop clears a pause.
    out.pause();
    out.stop();
    EXPECT_FALSE(out.paused());
}

// The end is noticed only inside the stream's callback, so a held device must delay the event, not
// lose it: it has to arrive once the track is resumed.
TEST_F(MusicOutputTest, AHeldTrackDoesNotEndUntilResumed) {
    const std::string path = track("held.wav");
    SdlMusicOutput out;
    ASSERT_TRUE(out.play(path));
    out.pause();
    // Paused long past the track's length: the device takes no data.
    EXPECT_FALSE(take_end_event(300));
    EXPECT_FALSE(out.finished());
    out.resume();
    EXPECT_TRUE(take_end_event(kEndBound));
}

TEST_F(MusicOutputTest, VolumeGivesTheGainOfTheLow16BitsAndStaysForLaterTracks) {
    struct Case {
        std::uint32_t left, right;
        float gain;
    };
    // The expected gains follow from (left + right) / 131070 after masking: 65535 and 0 give
    // exactly 0.5, while 0x10000 and 0x20000 have no low bits set and give silence.
    const Case cases[] = {
        {65535, 65535, 1.0f},     {32767, 32767, 65534.0f / 131070.0f},    {0, 0, 0.0f}, {65535, 0, 0.5f},
        {0x1FFFF, 0x3FFFF, 1.0f},  // above 65535: the low 16 bits
        {0x10000, 0x20000, 0.0f}, {0x18000, 0x8000, 65536.0f / 131070.0f},
    };
    SdlMusicOutput out;
    EXPECT_FLOAT_EQ(out.gain(), 1.0f);
    for (const Case& c : cases) {
        out.set_volume(c.left, c.right);
        EXPECT_FLOAT_EQ(out.gain(), c.gain) << c.left << " " << c.right;
    }
    // Set while no stream exists, so the value can reach the track only through the stored gain
    // that play applies. 65534 / 131070 is about 0.49999, hence the tolerance around 0.5.
    out.set_volume(32767, 32767);
    const std::string path = track("gain.ogg", 3.0);
    ASSERT_TRUE(out.play(path));
    EXPECT_NEAR(SDL_GetAudioStreamGain(out.audio_stream()), 0.5f, 1e-4f);
    // With a track playing, the change must reach the open stream at once, without a new play.
    out.set_volume(65535, 65535);
    EXPECT_FLOAT_EQ(SDL_GetAudioStreamGain(out.audio_stream()), 1.0f);
    // 13107 / 131070 is 0.1, and the replayed track must start with it.
    out.set_volume(0, 13107);
    ASSERT_TRUE(out.play(path));
    EXPECT_NEAR(SDL_GetAudioStreamGain(out.audio_stream()), 0.1f, 1e-6f);
}

TEST_F(MusicOutputTest, WithoutAnAudioDeviceThePlayFailsAndCleansUp) {
    const std::string path = track("nodevice.ogg");
    // Only audio is shut down: the file still opens and decodes, so play gets as far as opening
    // the device and fails there. Events stay up, which keeps the queue check at the end
    // meaningful.
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    SdlMusicOutput out;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(out.play(path));
    const std::string said = testing::internal::GetCapturedStderr();
    const std::string prefix = "kv3: music: no audio device: ";
    EXPECT_EQ(said.substr(0, prefix.size()), prefix) << said;
    EXPECT_EQ(said.back(), '\n');
    EXPECT_EQ(out.audio_stream(), nullptr);
    EXPECT_EQ(queued_end_events(), 0);
}

TEST_F(MusicOutputTest, MakeMusicOutputIsSilentWithoutSoundOrWithThePointerHandsOff) {
    const std::string path = track("track01.ogg");
    struct Case {
        bool no_sound, hands_off, silent;
    };
    const Case cases[] = {
        {true, false, true}, {false, true, true}, {true, true, true}, {false, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.no_sound) + std::to_string(c.hands_off));
        auto out = sdlfe::make_music_output(c.no_sound, c.hands_off);
        ASSERT_TRUE(out);
        // The factory returns the base type, so the casts tell which of the two outputs was made.
        // Either flag alone is enough for the silent one.
        EXPECT_EQ(dynamic_cast<platform::SilentMusicOutput*>(out.get()) != nullptr, c.silent);
        EXPECT_EQ(dynamic_cast<SdlMusicOutput*>(out.get()) != nullptr, !c.silent);
        if (!c.silent) continue;
        // Every call succeeds and nothing is ever told.
        EXPECT_TRUE(out->play(path));
        // The silent output reports success even for a file that does not exist, so a true result
        // from play is no proof that a track is there.
        EXPECT_TRUE(out->play("music/no-such-track.ogg"));
        out->pause();
        out->resume();
        out->set_volume(1, 2);
        // The wait is twice the track's 0.1 s, long enough for an end event to show up if one were
        // sent.
        EXPECT_FALSE(take_end_event(200));
        out->stop();
    }
}

}  // namespace
