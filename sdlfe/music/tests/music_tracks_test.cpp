// The music player end to end on SDL's dummy audio driver: track files made by
// sox, the music output's end-of-track events taken by the pump, the
// application's end notice going back to the player.

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "draxel/qgame/app.h"
#include "draxel/qsnd/cd_music.h"
#include "sdlfe/music/music_output.h"
#include "sdlfe/music/tests/tracks.h"
#include "sdlfe/window/pump.h"
#include "testing/testing.h"

namespace {

class DiskFiles : public platform::Files {
public:
    bool exists(const char* path) override {
        std::error_code ec;
        return path != nullptr && std::filesystem::is_regular_file(path, ec);
    }
};

// Notes the name of every file played and plays it on the real output.
class NotingOutput : public platform::MusicOutput {
public:
    bool play(const std::string& path) override {
        played.push_back(std::filesystem::path(path).filename().string());
        return real.play(path);
    }
    void stop() override { real.stop(); }
    void pause() override { real.pause(); }
    void resume() override { real.resume(); }
    void set_volume(std::uint32_t left, std::uint32_t right) override { real.set_volume(left, right); }
    sdlfe::SdlMusicOutput real;
    std::vector<std::string> played;
};

// The engine's part: the application's end-of-track notice reaches the player.
class EndHooks : public qgame::AppHooks {
public:
    void music_event(std::uint32_t code, std::uint32_t, std::uint32_t) override {
        ++notices;
        qsnd::music_track_ended(static_cast<std::int32_t>(code));
    }
    int notices = 0;
};

class MusicTracks : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SDL_Init(SDL_INIT_AUDIO | SDL_INIT_EVENTS)) << SDL_GetError();
        (void)sdlfe::music_end_event();
        music_test::make_track(dir_ / "track02.ogg", "-r 44100 -c 2", 0.1);
        music_test::make_track(dir_ / "track03.flac", "-r 22050 -c 1", 0.1);
        music_test::make_track(dir_ / "track04.mp3", "-r 44100 -c 2", 0.1);
        qsnd::cd_state() = {};
        qsnd::music_setup(&files_, &output_, dir_.path().string());
    }
    void TearDown() override {
        qsnd::music_close();
        qsnd::music_setup(nullptr, nullptr, "music");
        qsnd::cd_state() = {};
        output_.real.stop();
        SDL_Quit();
    }

    // Runs the pump until `done` holds, within a generous bound for a busy machine.
    template <typename Done>
    bool pump_until(Done done) {
        const Uint64 until = SDL_GetTicks() + std::chrono::milliseconds(kv3test::kLongWait).count();
        while (!done()) {
            if (SDL_GetTicks() > until) return false;
            if (SDL_WaitEventTimeout(nullptr, 20)) (void)pump_.poll();
        }
        return true;
    }

    kv3test::TempDir dir_;
    DiskFiles files_;
    NotingOutput output_;
    EndHooks hooks_;
    qgame::App app_{&hooks_};
    sdlfe::SdlPump pump_{nullptr, &app_};
};

TEST_F(MusicTracks, PlayingOnRunsThroughTheLastTrackAndStops) {
    ASSERT_TRUE(qsnd::music_open({}));
    EXPECT_EQ(qsnd::cd_state().track_count, 4);
    ASSERT_TRUE(qsnd::music_play(2, 3));
    ASSERT_TRUE(pump_until([&] { return hooks_.notices > 0; }));
    EXPECT_EQ(output_.played, (std::vector<std::string>{"track02.ogg", "track03.flac", "track04.mp3"}));
    EXPECT_EQ(hooks_.notices, 1);
    EXPECT_EQ(qsnd::cd_state().current_track, 4);
    EXPECT_TRUE(output_.real.finished());
    // Nothing more follows.
    const Uint64 until = SDL_GetTicks() + 300;
    while (SDL_GetTicks() < until) {
        if (SDL_WaitEventTimeout(nullptr, 20)) (void)pump_.poll();
    }
    EXPECT_EQ(output_.played.size(), 3u);
}

TEST_F(MusicTracks, Mode5LoopsItsTrackAsMode6) {
    ASSERT_TRUE(qsnd::music_open({}));
    // Track 3 loops though track 4 follows; track 4, the last, loops through
    // the application's notice.
    for (const auto& [track, name] : {std::pair{3, "track03.flac"}, std::pair{4, "track04.mp3"}}) {
        SCOPED_TRACE(name);
        output_.played.clear();
        ASSERT_TRUE(qsnd::music_play(track, 5));
        ASSERT_TRUE(pump_until([&] { return output_.played.size() >= 3; }));
        EXPECT_EQ(output_.played, (std::vector<std::string>(3, name)));
        EXPECT_EQ(qsnd::cd_state().play_mode, 6);
        EXPECT_EQ(qsnd::cd_state().current_track, track);
        EXPECT_EQ(qsnd::cd_state().end_track, track + 1);
        ASSERT_TRUE(qsnd::music_stop());
    }
}

}  // namespace
