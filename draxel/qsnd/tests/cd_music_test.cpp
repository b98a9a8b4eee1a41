/*
 * Drives the track player's state machine against two fakes: one answers which track files exist
 * and logs each path it is asked for, the other logs playback commands and can refuse to play. The
 * fixture hands both to music_setup and sends error reports into a global list, so that a test can
 * compare state, commands and reports after a call. The player's state is one shared record behind
 * cd_state(), so the fixture resets it before and after a test. The music_next table writes that
 * record directly instead of opening the player, which lets a row start from any mode and range.
 */
#include "draxel/qsnd/cd_music.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "draxel/qerror/qerr.h"

namespace {

class FakeFiles : public platform::Files {
public:
    bool exists(const char* path) override {
        // A null path is answered before it is logged, because a std::string cannot be built from
        // null.
        if (path == nullptr) return false;
        asked.emplace_back(path);
        return present.count(path) != 0;
    }
    std::set<std::string> present;
    // Paths in the order they were asked for, found or not; the extension order is checked against
    // it.
    std::vector<std::string> asked;
};

class FakeOutput : public platform::MusicOutput {
public:
    bool play(const std::string& path) override {
        // Logged before the answer, so a refused play still counts as a call.
        calls.push_back("play " + path);
        return accept;
    }
    void stop() override { calls.emplace_back("stop"); }
    void pause() override { calls.emplace_back("pause"); }
    void resume() override { calls.emplace_back("resume"); }
    void set_volume(std::uint32_t, std::uint32_t) override { calls.emplace_back("volume"); }
    bool accept = true;
    std::vector<std::string> calls;
};

struct Report {
    std::uint32_t kind;
    std::string source;
    std::int32_t line;
    std::string message;
};
// Global because the error handler is a plain function that carries no context of its own.
std::vector<Report> g_reports;

void capture(std::uint32_t kind, const char* source, std::int32_t line, const char* message) {
    g_reports.push_back({kind, source ? source : "(null)", line, message ? message : "(null)"});
}

class CdMusic : public ::testing::Test {
protected:
    void SetUp() override {
        qsnd::cd_state() = {};
        qsnd::music_setup(&files, &output, "music");
        g_reports.clear();
        qerr::set_handler(&capture);
    }
    void TearDown() override {
        // The fakes are members and die with the fixture, so the handler and both pointers are
        // detached first; otherwise the player would keep pointers to dead objects.
        qerr::set_handler(nullptr);
        qsnd::music_setup(nullptr, nullptr, "music");
        qsnd::cd_state() = {};
    }
    FakeFiles files;
    FakeOutput output;
};

TEST_F(CdMusic, StateStartsAllZero) {
    // A fresh record as the program starts with it.
    const qsnd::CdState fresh;
    EXPECT_EQ(fresh.flags, 0u);
    EXPECT_EQ(fresh.play_mode, 0);
    EXPECT_EQ(fresh.track_count, 0);
    EXPECT_EQ(fresh.requested_track, 0);
    EXPECT_EQ(fresh.current_track, 0);
    EXPECT_EQ(fresh.end_track, 0);
    EXPECT_EQ(&qsnd::cd_state(), &qsnd::cd_state());
}

TEST_F(CdMusic, TrackPathOutsideRangeAsksNothing) {
    files.present = {"music/track00.ogg", "music/track100.ogg"};
    // -2147483647 - 1 spells the smallest 32-bit value without a literal that overflows int. Files
    // for 00 and 100 are present, so a missing range check would show up as a found path.
    for (std::int32_t track : {0, -1, 100, -2147483647 - 1, 2147483647}) {
        EXPECT_EQ(qsnd::music_track_path(track), "") << track;
    }
    // The range is checked before the file checker is consulted at all.
    EXPECT_TRUE(files.asked.empty());
}

TEST_F(CdMusic, TrackPathTriesExtensionsInOrder) {
    struct Case {
        std::int32_t track;
        std::set<std::string> present;
        std::string want;
    };
    // The earlier extension wins when two exist: flac beats mp3 for track 7. The last row shows
    // that the number needs two digits, the extension is needed and its case counts, so none of
    // its three names serves track 5.
    const Case cases[] = {
        {1, {"music/track01.ogg", "music/track01.mp3"}, "music/track01.ogg"},
        {7, {"music/track07.mp3", "music/track07.flac"}, "music/track07.flac"},
        {12, {"music/track12.wav", "music/track12.mp3"}, "music/track12.wav"},
        {99, {"music/track99.mp3"}, "music/track99.mp3"},
        {5, {"music/track5.ogg", "music/track05.OGG", "music/track05"}, ""},
    };
    for (const Case& c : cases) {
        files.present = c.present;
        EXPECT_EQ(qsnd::music_track_path(c.track), c.want) << c.track;
    }
    files.present.clear();
    files.asked.clear();
    EXPECT_EQ(qsnd::music_track_path(3), "");
    // With nothing present the search runs through to its end, which shows the whole order.
    EXPECT_EQ(files.asked, (std::vector<std::string>{"music/track03.ogg", "music/track03.flac",
                                                     "music/track03.wav", "music/track03.mp3"}));
}

TEST_F(CdMusic, TrackPathUsesTheFolderAndNeedsAChecker) {
    qsnd::music_setup(&files, &output, "user/tunes");
    files.present = {"user/tunes/track02.wav"};
    EXPECT_EQ(qsnd::music_track_path(2), "user/tunes/track02.wav");
    // The file is still present in the fake, but with no checker set the path stays empty.
    qsnd::music_setup(nullptr, &output, "user/tunes");
    EXPECT_EQ(qsnd::music_track_path(2), "");
}

TEST_F(CdMusic, StartTrackPlaysOrReports) {
    files.present = {"music/track04.flac"};
    EXPECT_TRUE(qsnd::music_start_track(4));
    EXPECT_EQ(output.calls, std::vector<std::string>{"play music/track04.flac"});
    EXPECT_TRUE(g_reports.empty());

    struct Case {
        const char* what;
        std::int32_t track;
        bool accept;
        bool with_output;
        std::size_t plays;
    };
    // Only the refusal reaches the output; the other three fail before any play call. Each of the
    // four still has to end in exactly one report.
    const Case cases[] = {
        {"no file", 5, true, true, 0},
        {"output refuses", 4, false, true, 1},
        {"no output", 4, true, false, 0},
        {"outside the range", 0, true, true, 0},
    };
    for (const Case& c : cases) {
        output.calls.clear();
        g_reports.clear();
        output.accept = c.accept;
        qsnd::music_setup(&files, c.with_output ? &output : nullptr, "music");
        EXPECT_FALSE(qsnd::music_start_track(c.track)) << c.what;
        EXPECT_EQ(output.calls.size(), c.plays) << c.what;
        ASSERT_EQ(g_reports.size(), 1u) << c.what;
        EXPECT_EQ(g_reports[0].kind, 256u);
        EXPECT_EQ(g_reports[0].source, "qsnd_cd");
        // The four failures share one source, line and message, so a report does not tell which
        // cause it was.
        EXPECT_EQ(g_reports[0].line, 279);
        EXPECT_EQ(g_reports[0].message, "cannot play track");
    }
}

TEST_F(CdMusic, NextTrackTable) {
    struct Case {
        const char* what;
        std::uint32_t flags;
        // The end is exclusive: with end 5, track 4 is the last that may play.
        std::int32_t mode, current, end;
        std::set<std::string> present;
        bool accept;
        // Expected afterwards.
        std::int32_t mode_after, current_after, requested_after, end_after;
        std::vector<std::string> calls;
        std::size_t reports;
    };
    const std::set<std::string> all = {"music/track01.ogg", "music/track02.ogg", "music/track03.ogg",
                                       "music/track04.ogg"};
    // Modes 0 and 1 and a closed player do nothing, and mode 2 ends after its track. Modes 3 and 6
    // go on while current + 1 is below the end. A next track without a file leaves the current
    // track and reports nothing, but one the output refuses has already become current. Mode 5
    // starts its current track again and narrows the end: from track 2 with end 9 it ends up with
    // end 3 and mode 6. If that start fails the mode stays 5, though the stop has been sent.
    const Case cases[] = {
        {"closed", 0, 3, 1, 5, all, true, 3, 1, 9, 5, {}, 0},
        {"stopped", 2, 0, 1, 5, all, true, 0, 1, 9, 5, {}, 0},
        {"paused", 2, 1, 1, 5, all, true, 1, 1, 9, 5, {}, 0},
        {"plays on", 2, 3, 1, 5, all, true, 3, 2, 9, 5, {"play music/track02.ogg"}, 0},
        {"loop mode goes on inside its range",
         2,
         6,
         1,
         3,
         all,
         true,
         6,
         2,
         9,
         3,
         {"play music/track02.ogg"},
         0},
        {"last of the range", 2, 3, 4, 5, all, true, 3, 4, 9, 5, {}, 0},
        {"one track ends", 2, 2, 2, 3, all, true, 2, 2, 9, 3, {}, 0},
        {"next has no file", 2, 3, 2, 5, {"music/track02.ogg"}, true, 3, 2, 9, 5, {}, 0},
        {"next refused", 2, 3, 1, 5, all, false, 3, 2, 9, 5, {"play music/track02.ogg"}, 1},
        {"loop starts again", 2, 5, 4, 5, all, true, 6, 4, 4, 5, {"stop", "play music/track04.ogg"}, 0},
        {"loop over a missing next",
         2,
         5,
         2,
         9,
         {"music/track02.ogg"},
         true,
         6,
         2,
         2,
         3,
         {"stop", "play music/track02.ogg"},
         0},
        {"loop cannot start", 2, 5, 4, 5, {}, true, 5, 4, 4, 5, {"stop"}, 1},
    };
    for (const Case& c : cases) {
        qsnd::CdState& s = qsnd::cd_state();
        s = {};
        s.flags = c.flags;
        s.play_mode = c.mode;
        s.track_count = 4;
        // 9 lies outside the four tracks and serves as a marker: still 9 afterwards means
        // music_next did not write the field, which only the mode 5 rows do.
        s.requested_track = 9;
        s.current_track = c.current;
        s.end_track = c.end;
        files.present = c.present;
        output.accept = c.accept;
        output.calls.clear();
        g_reports.clear();
        qsnd::music_next();
        EXPECT_EQ(s.play_mode, c.mode_after) << c.what;
        EXPECT_EQ(s.current_track, c.current_after) << c.what;
        EXPECT_EQ(s.requested_track, c.requested_after) << c.what;
        EXPECT_EQ(s.end_track, c.end_after) << c.what;
        EXPECT_EQ(s.track_count, 4) << c.what;
        EXPECT_EQ(output.calls, c.calls) << c.what;
        EXPECT_EQ(g_reports.size(), c.reports) << c.what;
    }
}

}  // namespace
