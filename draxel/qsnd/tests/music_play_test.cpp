// Playing and stopping music tracks, opening and closing the player, and the
// named track groups.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "draxel/qerror/qerr.h"
#include "draxel/qreader/node.h"
#include "draxel/qreader/text_form.h"
#include "draxel/qsnd/cd_music.h"
#include "draxel/qutil/game_rand.h"

namespace {

class Files : public platform::Files {
public:
    bool exists(const char* path) override { return path != nullptr && present.count(path) != 0; }
    std::set<std::string> present;
};

class Output : public platform::MusicOutput {
public:
    // Accepts each track, so a failed play in these tests comes from the player's own checks and
    // not from the output.
    bool play(const std::string& path) override {
        calls.push_back("play " + path);
        return true;
    }
    void stop() override { calls.emplace_back("stop"); }
    void pause() override { calls.emplace_back("pause"); }
    void resume() override { calls.emplace_back("resume"); }
    void set_volume(std::uint32_t left, std::uint32_t right) override {
        calls.push_back("volume " + std::to_string(left) + " " + std::to_string(right));
    }
    std::vector<std::string> calls;
};

std::vector<std::string> g_reports;
void capture(std::uint32_t, const char*, std::int32_t, const char* message) {
    g_reports.emplace_back(message ? message : "");
}

class MusicPlay : public ::testing::Test {
protected:
    void SetUp() override {
        qsnd::cd_state() = {};
        // Tracks 3 and 4 are left out on purpose: the track count must be the highest number, 5,
        // and not the number of files, 3.
        files.present = {"music/track01.ogg", "music/track02.flac", "music/track05.mp3"};
        qsnd::music_setup(&files, &output, "music");
        g_reports.clear();
        qerr::set_handler(&capture);
    }
    void TearDown() override {
        // Closed while the output is still attached, since closing an open player sends it a stop;
        // only then are the pointers dropped.
        qsnd::music_close();
        qerr::set_handler(nullptr);
        qsnd::music_setup(nullptr, nullptr, "music");
        qsnd::cd_state() = {};
    }
    Files files;
    Output output;
};

TEST_F(MusicPlay, OpeningCountsToTheHighestTrackWithAFile) {
    EXPECT_TRUE(qsnd::music_open({{"menu", {1, 2}}}));
    const qsnd::CdState& s = qsnd::cd_state();
    EXPECT_EQ(s.flags & qsnd::kCdOpen, qsnd::kCdOpen);
    EXPECT_EQ(s.track_count, 5);
    EXPECT_EQ(s.requested_track, 0);
    // Opening again keeps the first table.
    EXPECT_TRUE(qsnd::music_open({{"other", {5}}}));
    // The second open answered true, yet its table was dropped, so a caller cannot change the
    // groups without closing first.
    EXPECT_EQ(qsnd::music_track_for("other"), 0);
    EXPECT_NE(qsnd::music_track_for("menu"), 0);
}

TEST_F(MusicPlay, OpeningWithoutTrackFilesLeavesThePlayerClosed) {
    files.present.clear();
    EXPECT_FALSE(qsnd::music_open({{"menu", {1}}}));
    EXPECT_EQ(qsnd::cd_state().flags & qsnd::kCdOpen, 0u);
    // A failed open does not keep the table it was given.
    EXPECT_EQ(qsnd::music_track_for("menu"), 0);
    EXPECT_FALSE(qsnd::music_play(1, 2));
    EXPECT_FALSE(qsnd::music_stop());
    // The player was open while it looked for files, so closing it stopped the output once.
    EXPECT_EQ(output.calls, (std::vector<std::string>{"stop"}));
}

TEST_F(MusicPlay, PlaysOneTrackOrOnThroughTheLast) {
    ASSERT_TRUE(qsnd::music_open({}));
    EXPECT_TRUE(qsnd::music_play(2, 2));
    EXPECT_EQ(output.calls, (std::vector<std::string>{"stop", "play music/track02.flac"}));
    const qsnd::CdState& s = qsnd::cd_state();
    EXPECT_EQ(s.requested_track, 2);
    EXPECT_EQ(s.current_track, 2);
    // Mode 2 covers a single track, so the exclusive end is 2 + 1.
    EXPECT_EQ(s.end_track, 3);
    EXPECT_EQ(s.play_mode, 2);

    EXPECT_TRUE(qsnd::music_play(1, 3));
    EXPECT_EQ(s.end_track, 6);  // track count + 1
    EXPECT_EQ(s.play_mode, 3);
    EXPECT_TRUE(qsnd::music_play(5, 5));
    // For the last track both bounds agree: 5 + 1 is also the track count + 1.
    EXPECT_EQ(s.end_track, 6);
}

TEST_F(MusicPlay, TheTrackAlreadyAskedForIsLeftAloneUnlessTheModeIs6) {
    ASSERT_TRUE(qsnd::music_open({}));
    ASSERT_TRUE(qsnd::music_play(1, 5));
    output.calls.clear();
    // Track 1 is already the requested one, so the call answers true without a command, and the
    // new mode 2 is not taken over either.
    EXPECT_TRUE(qsnd::music_play(1, 2));
    EXPECT_TRUE(output.calls.empty());
    EXPECT_EQ(qsnd::cd_state().play_mode, 5);
    // Mode 6 is exempt from that rule; without the exemption a looped track could not be started
    // again, because it is still the requested one.
    EXPECT_TRUE(qsnd::music_play(1, 6));
    EXPECT_EQ(output.calls, (std::vector<std::string>{"stop", "play music/track01.ogg"}));
    EXPECT_EQ(qsnd::cd_state().play_mode, 6);
}

TEST_F(MusicPlay, ATrackWithoutAFileFailsAndKeepsTheMode) {
    ASSERT_TRUE(qsnd::music_open({}));
    ASSERT_TRUE(qsnd::music_play(1, 2));
    EXPECT_FALSE(qsnd::music_play(3, 5));
    // The mode changes only once a track has started, while the requested track is written before
    // that. After a failure the two therefore belong to different calls: mode 2 from the first,
    // track 3 from the second.
    EXPECT_EQ(qsnd::cd_state().play_mode, 2);
    EXPECT_EQ(qsnd::cd_state().requested_track, 3);
    ASSERT_EQ(g_reports.size(), 1u);
    EXPECT_EQ(g_reports[0], "cannot play track");
    // The end would be track + 1, one past the largest 32-bit value.
    EXPECT_FALSE(qsnd::music_play(2147483647, 2));  // the end does not overflow
}

TEST_F(MusicPlay, StopAndCloseForgetTheTracks) {
    ASSERT_TRUE(qsnd::music_open({{"menu", {2}}}));
    ASSERT_TRUE(qsnd::music_play(2, 3));
    output.calls.clear();
    EXPECT_TRUE(qsnd::music_stop());
    EXPECT_EQ(output.calls, (std::vector<std::string>{"stop"}));
    const qsnd::CdState& s = qsnd::cd_state();
    EXPECT_EQ(s.play_mode, 0);
    EXPECT_EQ(s.requested_track + s.current_track + s.end_track, 0);
    EXPECT_EQ(s.flags & qsnd::kCdOpen, qsnd::kCdOpen);
    // Stopping clears the tracks and the mode but keeps the player open and its groups; closing,
    // further down, drops those as well.
    EXPECT_EQ(qsnd::music_track_for("menu"), 2);

    qsnd::music_close();
    EXPECT_EQ(s.flags & qsnd::kCdOpen, 0u);
    EXPECT_EQ(qsnd::music_track_for("menu"), 0);
    EXPECT_FALSE(qsnd::music_stop());
}

TEST_F(MusicPlay, TrackGroupsByExactName) {
    // None of these tracks has to exist: the lookup only reads the table. An empty name is a valid
    // key, and a group without tracks answers 0, just like an unknown name.
    ASSERT_TRUE(
        qsnd::music_open({{"", {4}}, {"none", {}}, {"one", {7}}, {"one", {8}}, {"many", {10, 11, 12}}}));
    EXPECT_EQ(qsnd::music_track_for(""), 4);
    EXPECT_EQ(qsnd::music_track_for("none"), 0);
    EXPECT_EQ(qsnd::music_track_for("one"), 7);  // the first entry of a name
    EXPECT_EQ(qsnd::music_track_for("On"), 0);
    EXPECT_EQ(qsnd::music_track_for("one "), 0);
    // Null is not treated as the empty name, which would have given 4.
    EXPECT_EQ(qsnd::music_track_for(nullptr), 0);

    // Several tracks: the one at n x r / 32768 with the game's next random number.
    for (int i = 0; i < 20; ++i) {
        // The generator is reset and seeded twice with the same seed: the first draw shows r to
        // the test, the second lets the lookup draw the same number.
        korv3::random_state() = korv3::RandomState{};
        korv3::game_srand(static_cast<std::uint32_t>(i * 7919));
        const int r = korv3::game_rand();
        korv3::random_state() = korv3::RandomState{};
        korv3::game_srand(static_cast<std::uint32_t>(i * 7919));
        // The product comes before the division, which drops the fraction. With three tracks r =
        // 16384 gives 49152 / 32768 = 1, so track 11, and r = 32767 gives 98301 / 32768 = 2, so
        // track 12. Dividing first would give 0 for r below 32768.
        EXPECT_EQ(qsnd::music_track_for("many"), 10 + 3 * r / 32768);
    }
}

}  // namespace

namespace {

// Reader text read into a node tree; the caller frees it.
qrdr::Node* read_text(const std::string& text) {
    // The reader takes a FILE, so the text passes through a temporary file that goes away when
    // closed.
    std::FILE* file = std::tmpfile();
    std::fwrite(text.data(), 1, text.size(), file);
    // Needed between writing and reading on one stream, and it puts the reader at the start of the
    // text.
    std::rewind(file);
    qrdr::Node* root = qrdr::read_text_file(file);
    std::fclose(file);
    return root;
}

TEST_F(MusicPlay, CdTracksTakesNamedTracksAndSkipsWhatIsNoPair) {
    qrdr::Node* root = read_text(
        "((menu 3) (battle (2 4 6)) 7 (decimal 1.5) (words \"x\") ((x) 2) (alone) (empty ()) (extra 9 "
        "10))\n");
    ASSERT_NE(root, nullptr);
    // Element 0 of a list holds its length, itself included: one top-level form gives 2, and that
    // form is element 1.
    ASSERT_EQ(root->value.list[0].value.i, 2);
    // The table is compared after the tree has been freed, so its entries must not point into the
    // tree.
    const std::vector<qsnd::TrackEntry> table = qsnd::read_cd_tracks(&root->value.list[1]);
    qrdr::free_node(root);
    std::vector<std::pair<std::string, std::vector<std::int32_t>>> got;
    for (const qsnd::TrackEntry& e : table) got.emplace_back(e.name, e.tracks);
    // Skipped are the bare 7, the values 1.5 and "x", the pair whose name is itself a list, and
    // the name without a value. An empty list is kept as a group without tracks. Of (extra 9 10)
    // only the element after the name counts, so several tracks need a list of their own.
    EXPECT_EQ(got, (std::vector<std::pair<std::string, std::vector<std::int32_t>>>{
                       {"menu", {3}}, {"battle", {2, 4, 6}}, {"empty", {}}, {"extra", {9}}}));
    EXPECT_TRUE(qsnd::read_cd_tracks(nullptr).empty());
}

TEST_F(MusicPlay, OnlyTrack5GivesACountOf5AndTracks1To4CannotPlay) {
    files.present = {"music/track05.wav"};
    ASSERT_TRUE(qsnd::music_open({}));
    EXPECT_EQ(qsnd::cd_state().track_count, 5);
    // These numbers lie within the count but have no file, so being inside the count does not mean
    // that a track can play.
    for (std::int32_t track = 1; track <= 4; ++track) {
        g_reports.clear();
        EXPECT_FALSE(qsnd::music_play(track, 2)) << track;
        EXPECT_EQ(g_reports, std::vector<std::string>{"cannot play track"}) << track;
    }
    EXPECT_TRUE(qsnd::music_play(5, 2));
    EXPECT_EQ(output.calls.back(), "play music/track05.wav");
}

TEST_F(MusicPlay, PauseOnlyWhatPlaysAndResumeOnlyWhatIsPaused) {
    EXPECT_FALSE(qsnd::music_pause()) << "closed";
    ASSERT_TRUE(qsnd::music_open({}));
    EXPECT_EQ(qsnd::cd_state().play_mode, 0);
    EXPECT_FALSE(qsnd::music_pause()) << "stopped";
    EXPECT_FALSE(qsnd::music_resume(3)) << "not paused";
    ASSERT_TRUE(qsnd::music_play(2, 3));
    output.calls.clear();
    EXPECT_TRUE(qsnd::music_pause());
    // Pausing overwrites the play mode with 1, so the mode from before is no longer in this field.
    EXPECT_EQ(qsnd::cd_state().play_mode, 1);
    EXPECT_FALSE(qsnd::music_pause()) << "paused already";
    // The argument is the mode to go back to, so the caller has to remember what was playing
    // before the pause.
    EXPECT_TRUE(qsnd::music_resume(3));
    EXPECT_EQ(qsnd::cd_state().play_mode, 3);
    EXPECT_FALSE(qsnd::music_resume(3));
    EXPECT_EQ(output.calls, (std::vector<std::string>{"pause", "resume"}));
}

TEST_F(MusicPlay, RunsOnThroughTheRangeAndLoopsTheLoopedTrack) {
    files.present = {"music/track02.ogg", "music/track03.ogg", "music/track04.ogg"};
    ASSERT_TRUE(qsnd::music_open({}));
    ASSERT_TRUE(qsnd::music_play(2, 3));
    // Two of the four calls find a next track; after track 4 the end, 5, is reached and the other
    // two change nothing.
    for (int i = 0; i < 4; ++i) qsnd::music_next();
    EXPECT_EQ(output.calls, (std::vector<std::string>{"stop", "play music/track02.ogg",
                                                      "play music/track03.ogg", "play music/track04.ogg"}));
    EXPECT_EQ(qsnd::cd_state().current_track, 4);

    output.calls.clear();
    // Track 4 has a file, yet the loop must repeat track 3 instead of running on, and its end
    // becomes 3 + 1.
    ASSERT_TRUE(qsnd::music_play(3, 5));
    qsnd::music_next();
    EXPECT_EQ(qsnd::cd_state().play_mode, 6);
    EXPECT_EQ(qsnd::cd_state().end_track, 4);
    EXPECT_EQ(output.calls,
              (std::vector<std::string>{"stop", "play music/track03.ogg", "stop", "play music/track03.ogg"}));
}

TEST_F(MusicPlay, TheApplicationsEndNoticeRestartsOnlyALoopedTrack) {
    files.present = {"music/track07.mp3"};
    ASSERT_TRUE(qsnd::music_open({}));
    struct Case {
        std::int32_t mode;
        std::int32_t code;
        bool restarts;
    };
    // Code 1 restarts modes 5 and 6; code 0 is ignored even for a looped track, and modes 2 and 3
    // are left as they are even with code 1.
    const Case table[] = {{5, 1, true}, {6, 1, true}, {5, 0, false}, {2, 1, false}, {3, 1, false}};
    for (const Case& c : table) {
        SCOPED_TRACE(std::to_string(c.mode) + " " + std::to_string(c.code));
        // Without the stop, track 7 would still be the requested one and music_play would leave it
        // alone, so the row's mode would not be set.
        qsnd::music_stop();
        ASSERT_TRUE(qsnd::music_play(7, c.mode));
        output.calls.clear();
        qsnd::music_track_ended(c.code);
        // A restart is two commands, a stop and a play.
        EXPECT_EQ(output.calls.size(), c.restarts ? 2u : 0u);
        EXPECT_EQ(qsnd::cd_state().play_mode, c.restarts ? 6 : c.mode);
    }
}

TEST_F(MusicPlay, VolumeReachesTheOutputOnlyWhileOpen) {
    qsnd::music_set_volume(100, 200);
    EXPECT_TRUE(output.calls.empty());
    ASSERT_TRUE(qsnd::music_open({}));
    output.calls.clear();
    qsnd::music_set_volume(65535, 0);
    // Both levels arrive unscaled and in the order left, right.
    EXPECT_EQ(output.calls, std::vector<std::string>{"volume 65535 0"});
}

}  // namespace
