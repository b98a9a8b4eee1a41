// A movie script played whole through the game's movie host: its AVI decoded
// by the codec helper program with the test codec, paced by the streamed
// sound's play position; with the AVI gone, its imported copy; and with a
// helper that stops answering, the imported copy after one reply time-out.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "draxel/qfmv/avi_state.h"
#include "draxel/qfmv/host.h"
#include "draxel/qfmv/script.h"
#include "draxel/qpaths/mounts.h"
#include "draxel/qsnd/sound_state.h"
#include "korv3/calls/call_tables.h"
#include "korv3/engine/base/game_engine.h"
#include "platform/clock.h"
#include "platform/silent/silent_sound_output.h"
#include "sdlfe/vfw/vfw_helper.h"
#include "testing/child_pid.h"
#include "testing/testing.h"
#include "tools/kv3indeo/tests/avi_writer.h"

namespace fs = std::filesystem;

namespace {

// At 22,050 Hz each frame's 1,470 samples last 1/15 s, so the 30 frames make two seconds.
constexpr int kWidth = 8, kHeight = 6, kFrames = 30;

// Time moves only when a test adds to ms, and delay() returns at once without moving it, so a play
// runs as fast as the machine allows.
class StepClock : public platform::Clock {
public:
    std::uint64_t ticks_ms() override { return ms; }
    void delay(std::uint32_t) override {}
    std::uint64_t ticks_ns() override { return ms * 1000000u; }
    std::uint64_t ms = 1000;
};

pid_t helper_pid() {
    return kv3test::child_pid_named("kv3indeo");
}

// Asked once per process; later calls reuse the answer.
bool have_ffmpeg() {
    static const bool found = std::system("ffmpeg -hide_banner -version >/dev/null 2>&1") == 0;
    return found;
}

// Builds a game engine around a temporary folder, a silent sound output, a stepped clock and the
// real helper program with the test codec. play() runs the script and notes what the AVI action
// did. Much of the state is global (mounts, sound, call tables, the current engine), so TearDown
// must put it back for the next test.
class MoviePlay : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(korv3::current_engine, nullptr);
        saved_ = korv3::mount_list();
        // The temporary folder is both the write folder and the only one searched, so files of the
        // game itself cannot be picked up.
        korv3::Mounts m;
        m.write_folder = dir_.path().string();
        m.folders = {dir_.path().string()};
        korv3::set_mount_list(m);

        kv3indeo_test::AviSpec s;
        s.width = kWidth;
        s.height = kHeight;
        for (int i = 0; i < kFrames; ++i) {
            s.frames.push_back(kv3indeo_test::raw565_frame(kWidth, kHeight, i));
            // Key frames are 0, 10 and 20.
            s.keys.push_back(i % 10 == 0);
            s.sound.push_back(kv3indeo_test::Bytes(2940, 0));  // 1,470 samples: one frame at 22,050 Hz
        }
        kv3test::write_file(dir_ / "video" / "intro.avi", kv3test::bytes(kv3indeo_test::write_avi(s)));
        // One line fits the AVI's 30 frames of 8x6, the other the imported copy's 20 frames of
        // 64x48.
        kv3test::write_file(dir_ / "movie-shapes.txt", "intro/30/8x6 0:whole\nintro/20/64x48 0:whole\n");
        // Four actions, the number play() expects load() to return; the movie comes last, after
        // about a second of picture, wait and fade.
        kv3test::write_file(dir_ / "fmv.qrd",
                            "FMV_PATH video\n"
                            "intro ((SHOWIMAGE title) (WAIT 0.5) (FADEOUT (0 0 0) 0.5 1.0) (PLAYAVI intro.avi))\n");

        helper_ = std::make_unique<sdlfe::SdlVfwHelper>(KV3_INDEO_PROGRAM, KV3_FAKE_CODEC);
        sound_ = std::make_unique<platform::SilentSoundOutput>(&clock_);
        // A fresh state and the output are in place before init, so nothing an earlier test left
        // behind counts.
        qsnd::sound_state() = qsnd::SoundState{};
        qsnd::sound_device().output = sound_.get();
        ASSERT_EQ(qsnd::init(0), 1);
        qsnd::sound_state().configured = 1;  // as after reading the sound configuration
        korv3::unwire_call_tables();
        // The record holds plain pointers to the fixture's clock and helper, so both must outlive
        // the engine.
        korv3::Platform record;
        record.clock = &clock_;
        record.video = helper_.get();
        engine_ = std::make_unique<korv3::GameEngine>(record, "KORV3.EXE");
    }
    void TearDown() override {
        // The engine goes first, while the clock, sound and helper it was given still exist.
        engine_.reset();
        (void)qsnd::shutdown();
        // The sound device is global and would otherwise keep a pointer to an output that dies
        // with the fixture.
        qsnd::sound_device().output = nullptr;
        qsnd::sound_state() = qsnd::SoundState{};
        helper_.reset();
        korv3::unwire_call_tables();
        korv3::set_mount_list(saved_);
    }

    // Writes the copy that stands in for intro.avi: a .fmv header of 20 frames and 40 white MPEG-1
    // pictures, two for each frame. The size and length differ from the AVI's, so a test can tell
    // which of the two was played. False means ffmpeg is absent or failed, and the callers then
    // skip.
    bool make_imported() {
        if (!have_ffmpeg()) return false;
        const std::string base = (dir_ / "video" / "intro").string();
        kv3test::write_file(base + ".fmv", "fmv 1\nvideo vids cvid 0 0 0 0 1 15 0 20 0 0 0 0 0 64 48\n"
                                           "videof 28 00 00 00 40 00 00 00 30 00 00 00\nkeys 1 0\n");
        return kv3test::run("ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "
                            "\"color=c=white:size=64x48:rate=30,format=yuv420p\" -frames:v 40 -c:v mpeg1video "
                            "-bf 0 -q:v 2 -f mpeg1video '" +
                            base + ".m1v'") == 0;
    }

    // Plays the script one step per 1/30 s of the clock; the AVI action as it
    // was at its last step.
    struct Played {
        int steps = 0;
        bool saw_avi = false;
        bool sound_on = false;
        // Stays -1 when no frame was ever shown, which the start-codes test relies on.
        std::int32_t last_shown = -1;
        std::int32_t last_sound_frame = -1;
        // Starts true and is only ever cleared. With the sound at frame 12, a shown frame of 12 or
        // 13 passes and 11 or 14 clears it. Steps where either frame is out of range are not
        // compared, so the tests also check that the sound clock ran.
        bool frames_followed_sound = true;
    };
    Played play() {
        Played p;
        qfmv::Script script;
        EXPECT_EQ(script.load((dir_ / "fmv.qrd").string().c_str(), "intro"), 4);
        EXPECT_TRUE(script.start(qfmv::host()->time()));
        // The cap is 400 steps of 33 ms, about 13 seconds of clock, so a script that never ends
        // fails a test instead of hanging it.
        while (p.steps < 400) {
            clock_.ms += 33;
            if (!script.step(qfmv::host()->time())) break;
            ++p.steps;
            // The cast gives null while another action is current, and avi->avi is null while the
            // action has no open movie.
            if (auto* avi = dynamic_cast<qfmv::AviAction*>(script.current); avi != nullptr && avi->avi) {
                p.saw_avi = true;
                p.sound_on = avi->avi->sound_on != 0;
                // The frame shown is the sound clock's, or the key frame just after it.
                if (avi->sound_frame >= 0 && avi->sound_frame < kFrames && avi->avi->shown_frame >= 0 &&
                    (avi->avi->shown_frame < avi->sound_frame || avi->avi->shown_frame > avi->sound_frame + 1))
                    p.frames_followed_sound = false;
                // The highest values are kept, so a lower frame number at a later step does not
                // hide how far the movie got.
                p.last_shown = std::max(p.last_shown, avi->avi->shown_frame);
                p.last_sound_frame = std::max(p.last_sound_frame, avi->sound_frame);
            }
        }
        return p;
    }

    kv3test::TempDir dir_;
    korv3::Mounts saved_;
    StepClock clock_;
    std::unique_ptr<sdlfe::SdlVfwHelper> helper_;
    std::unique_ptr<platform::SilentSoundOutput> sound_;
    std::unique_ptr<korv3::GameEngine> engine_;
};

// No imported copy is made here, so the frames can only come from the AVI. A second of lead-in and
// two of movie take about 91 steps of 33 ms, well under the limit of 150.
TEST_F(MoviePlay, TheScriptPlaysItsAviThroughTheHelperPacedByTheSound) {
    const Played p = play();
    ASSERT_TRUE(p.saw_avi);
    EXPECT_TRUE(p.sound_on) << "the sound was streamed through the double buffer";
    EXPECT_TRUE(p.frames_followed_sound) << "each frame shown is the sound clock's";
    EXPECT_LT(p.steps, 150) << "two seconds of movie after a second of picture, wait and fade";
    EXPECT_GE(p.last_sound_frame, 20) << "the sound clock ran";
    // Frames run from 0 to 29, so 27 is enough.
    EXPECT_GE(p.last_shown, kFrames - 3) << "frames decoded up to the end";
    EXPECT_TRUE(helper_->running()) << helper_->status_text();
    EXPECT_LT(p.steps, 200) << "ended";
}

TEST_F(MoviePlay, WithTheAviGoneTheImportedCopyPlays) {
    if (!make_imported()) GTEST_SKIP() << "the ffmpeg program makes the imported copy";
    // Removed only after the copy is made, which leaves the copy as the only source of the movie.
    fs::remove(dir_ / "video" / "intro.avi");
    const Played p = play();
    ASSERT_TRUE(p.saw_avi);
    EXPECT_GE(p.last_shown, 15) << "frames of the imported pictures";
    const auto canvas = engine_->canvas();
    // Row 240, column 320 of a canvas stored row by row. The limit lies below full white, which
    // leaves room for the loss of MPEG coding.
    EXPECT_GT(canvas[static_cast<std::size_t>(240 * engine_->canvas_width() + 320)], 0xE000)
        << "the white imported picture reached the screen";
}

// An imported copy whose pictures' stream is 16 MiB of start codes without a
// picture is passed over at once with its line, and the script goes on to its
// end; one whose 40 pictures are followed by them plays their 20 frames, not
// the 2,097,160 its header claims.
TEST_F(MoviePlay, AnImportedCopyOfStartCodesPlaysOnlyItsPictures) {
    if (!make_imported()) GTEST_SKIP() << "the ffmpeg program makes the imported copy";
    fs::remove(dir_ / "video" / "intro.avi");
    const std::string base = (dir_ / "video" / "intro").string();
    const std::string pictures = kv3test::read_file(base + ".m1v");
    // Filled with an explicit length of 4 per append, because the pattern begins with a zero byte
    // and would otherwise count as an empty string.
    std::string start_codes;
    while (start_codes.size() < (std::size_t{16} << 20)) start_codes.append("\0\0\1\0", 4);
    // One header serves both cases; only the .m1v beside it is rewritten for each.
    kv3test::write_file(base + ".fmv", "fmv 1\nvideo vids cvid 0 0 0 0 1 15 0 2097160 0 0 0 0 0 64 48\n"
                                       "videof 28 00 00 00 40 00 00 00 30 00 00 00\nkeys 1 0\n");
    struct Case {
        const char* name;
        std::string m1v;
        bool shown;
        std::string line;
    };
    const Case cases[] = {
        {"start codes alone", start_codes, false,
         "kv3: movie " + base + ": its pictures' stream holds no picture: it is not played\n"},
        {"40 pictures, then start codes", pictures + start_codes, true,
         "kv3: movie " + base + ": its header claims 2097160 frames, its pictures hold 20: it plays 20\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kv3test::write_file(base + ".m1v", c.m1v);
        // Captured afresh for each case, so a line printed for the first cannot satisfy the
        // second.
        testing::internal::CaptureStdout();
        const Played p = play();
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find(c.line), std::string::npos) << out;
        if (c.shown) {
            EXPECT_GE(p.last_shown, 15) << "frames of the imported pictures";
        } else {
            EXPECT_LT(p.last_shown, 0) << "no frame shown";
        }
        // Holds for both cases: 20 frames are numbered 0 to 19, and -1 passes as well.
        EXPECT_LE(p.last_shown, 19) << "no frame past the pictures";
        EXPECT_LT(p.steps, 150) << "the script ended: a second of picture, wait and fade, and the movie";
    }
}

TEST_F(MoviePlay, AHelperThatStopsAnsweringGivesWayToTheImportedCopyAfterOneTimeOut) {
    if (!make_imported()) GTEST_SKIP() << "the ffmpeg program makes the imported copy";
    qfmv::Host* h = qfmv::host();
    // Comes before the pid is looked up, so that a running helper is there to be stopped, and
    // before the short time-out, so its own answer is not held to 300 ms.
    ASSERT_TRUE(helper_->hello()) << helper_->status_text();
    helper_->set_reply_timeout_ms(300);
    const pid_t pid = helper_pid();
    ASSERT_GT(pid, 0);
    // SIGSTOP freezes the process without ending it. Its pipes stay open, so the client sees
    // silence and not an end of stream, and only the time-out can tell.
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    testing::internal::CaptureStderr();
    std::int32_t s = 0;
    // The AVI is still in the folder, so the helper is asked first; the open succeeds all the same
    // because the copy takes over.
    ASSERT_EQ(h->stream_open(&s, "video\\intro.avi", static_cast<std::int32_t>(platform::kStreamTypeVideo)), 0);
    EXPECT_FALSE(helper_->running()) << "the one time-out stopped the helper";
    // The AVI would give 30, so 20 shows that the copy was opened.
    EXPECT_EQ(h->stream_length(s), 20) << "the imported header's length";
    h->stream_release(s);
    std::int32_t again = 0;
    ASSERT_EQ(h->stream_open(&again, "video\\intro.avi", static_cast<std::int32_t>(platform::kStreamTypeVideo)), 0)
        << "later opens go to the imported copy at once: the stopped helper is not asked";
    EXPECT_EQ(h->stream_length(again), 20);
    h->stream_release(again);
    (void)testing::internal::GetCapturedStderr();
}

}  // namespace
