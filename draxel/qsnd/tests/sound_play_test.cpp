// Playing sounds: copies, held instances, volumes, the queue, cues, minimum
// delays, snapshots and the fixes switch.

#include "draxel/qsnd/tests/sound_fixtures.h"

namespace {

using qsndtest::good_wave;
using qsndtest::SoundTest;

// Plays single sounds from one configured bank and compares the calls that reach the recording
// output with what the module should have sent. Each sound in the bank carries the trait that some
// test needs, such as a queue, a loop, a minimum delay or 3D. A play returns a handle that is cast
// to its instance to read the buffer number, and that number selects the calls to check. The queue
// runs on the sound clock, which moves just in frames that run it, while cues follow the real time
// set with each frame. A queued sound returns no handle and starts in a later frame.
class SoundPlay : public SoundTest {
protected:
    void SetUp() override {
        SoundTest::SetUp();
        // Medium quality from soundsM.qbd.
        quality = 1;
        write_archive("soundsM.qbd",
                      {{"a.wav", good_wave()}, {"b.wav", good_wave()}, {"c.wav", good_wave()}});
        // The configuration and the bank are read after the quality is set, because the module
        // asks for that setting through the device hook. The seven sounds share three waves.
        ASSERT_EQ(configure(R"(
SYNTAX 2
SETS ( b (
  (shot "a.wav" VOLUME 0.5)
  (radio1 "b.wav" QUEUE (5.0))
  (radio2 "c.wav" QUEUE ())
  (loopq "a.wav" QUEUE () LOOPED)
  (limited "b.wav" MINDELAY (2.0))
  (pos "c.wav" 3D)
  (hum "a.wav" LOOPED)
))
)"),
                  1);
        ASSERT_EQ(qsnd::load_bank("b"), 1);
        out.clear_calls();
    }

    qsnd::Playable* sound(const char* name) {
        qsnd::Playable* found = qsnd::find_sound(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    // The cast holds for handles of single sounds; a group's handle is a different type. The
    // callers check for null first.
    static std::int32_t buffer_of(qsnd::InstanceHead* instance) {
        return static_cast<std::int32_t>(static_cast<qsnd::Instance*>(instance)->buffer);
    }
};

TEST_F(SoundPlay, VolumesInHundredthsOfADecibel) {
    // The values follow 1000 * log2(volume), so each halving costs 1000, and 0.001 gives -9965.8,
    // rounded to -9966. The floor of -10000 is reached at 1/1024, which is 0.0009765625. Anything
    // above 1 is held at 0, and a value that is not a number gives 0 too.
    const std::pair<float, std::int32_t> table[] = {
        {1.0f, 0},
        {0.5f, -1000},
        {0.25f, -2000},
        {0.001f, -9966},
        {0.0009765625f, -10000},
        {0.0f, -10000},
        {-1.0f, -10000},
        {1.5f, 0},
        {std::numeric_limits<float>::quiet_NaN(), 0},
    };
    for (const auto& [linear, db] : table) EXPECT_EQ(qsnd::volume_to_db(linear), db) << linear;
}

TEST_F(SoundPlay, TheNinthSimultaneousPlayRestartsTheFirstInstance) {
    std::vector<std::int32_t> buffers;
    for (int i = 0; i < 9; ++i) {
        qsnd::InstanceHead* playing = qsnd::play(sound("shot"), 1.0f);
        ASSERT_NE(playing, nullptr) << i;
        buffers.push_back(buffer_of(playing));
    }
    const qsnd::Sound& shot = *static_cast<qsnd::Sound*>(sound("shot"));
    // The first instance and seven copies make eight, the most that can sound together. Nothing is
    // ended during the loop, so each of the first eight plays needs an instance of its own.
    EXPECT_EQ(shot.more.size(), 7u);
    EXPECT_EQ(out.calls_of("duplicate ").size(), 7u);
    // Eight different buffers, then the first again.
    EXPECT_EQ(std::set<std::int32_t>(buffers.begin(), buffers.begin() + 8).size(), 8u);
    EXPECT_EQ(buffers[8], buffers[0]);
    EXPECT_EQ(buffers[0], static_cast<std::int32_t>(shot.first.buffer));
    const std::string first = std::to_string(buffers[0]);
    // The sound's volume (0.5) times the play's: -1000.
    EXPECT_EQ(out.calls_of("play ").back(), "play " + first + " 0");
    EXPECT_EQ(out.calls_of("volume ").back(), "volume " + first + " -1000");
    // The restarted buffer was in the middle of its sound, so it has to be set back to the
    // beginning.
    EXPECT_EQ(out.calls_of("position ").back(), "position " + first + " 0");

    // A finished copy is taken before any new one.
    out.end_play(buffers[3]);
    qsnd::InstanceHead* again = qsnd::play(sound("shot"), 1.0f);
    // Buffer 3 is the one silent instance, so it is reused although it comes after others in the
    // list.
    EXPECT_EQ(buffer_of(again), buffers[3]);
    EXPECT_EQ(out.calls_of("duplicate ").size(), 7u);
}

TEST_F(SoundPlay, HeldInstancesAreNotTakenUnlessAllAre) {
    qsnd::Sound& shot = *static_cast<qsnd::Sound*>(sound("shot"));
    // A held first instance is skipped even when silent.
    EXPECT_EQ(qsnd::reserve_instance(&shot.first), 1);
    // Holding an instance that is already held answers 0, so a caller can tell whether the hold is
    // its own.
    EXPECT_EQ(qsnd::reserve_instance(&shot.first), 0);
    // Nothing is playing yet, so the hold alone is what makes this play create a copy.
    qsnd::InstanceHead* second = qsnd::play(&shot, 1.0f);
    EXPECT_NE(second, &shot.first);
    ASSERT_EQ(shot.more.size(), 1u);
    // Every instance held and all seven copies made: the first is restarted all the same.
    for (int i = 0; i < 6; ++i) ASSERT_NE(qsnd::play(&shot, 1.0f), nullptr);
    ASSERT_EQ(shot.more.size(), 7u);
    for (const auto& more : shot.more) EXPECT_EQ(qsnd::reserve_instance(more.get()), 1);
    // With all the plays ended, being held is the one thing that could keep an instance from being
    // taken.
    out.end_all_plays();
    EXPECT_EQ(qsnd::play(&shot, 1.0f), &shot.first);
    EXPECT_EQ(qsnd::unreserve_instance(&shot.first), 1);
    EXPECT_EQ(qsnd::unreserve_instance(&shot.first), 0);
    EXPECT_EQ(qsnd::reserve_instance(nullptr), 0);
}

TEST_F(SoundPlay, MutedPlaysAreSilentAndOffMeansNothingPlays) {
    qsnd::sound_state().muted = 1;
    qsnd::InstanceHead* playing = qsnd::play(sound("hum"), 1.0f);
    ASSERT_NE(playing, nullptr);
    // A muted play still runs on the output, at the lowest volume, so it can be followed and
    // stopped like any other.
    EXPECT_EQ(out.calls_of("volume ").back(), "volume " + std::to_string(buffer_of(playing)) + " -10000");
    // The last number is the loop flag: 1 for hum, which is LOOPED, and 0 for a sound such as
    // shot.
    EXPECT_EQ(out.calls_of("play ").back(), "play " + std::to_string(buffer_of(playing)) + " 1");
    EXPECT_EQ(qsnd::is_playing(playing), 1);
    // Stopping a single sound answers 0 on success, unlike a group's play, which answers 1. For a
    // null handle both calls answer -1.
    EXPECT_EQ(qsnd::stop(playing), 0);
    EXPECT_EQ(qsnd::is_playing(playing), 0);
    EXPECT_EQ(qsnd::is_playing(nullptr), -1);
    EXPECT_EQ(qsnd::stop(nullptr), -1);
    // The sound is looked up before the module is switched off, because find_sound finds nothing
    // afterwards.
    qsnd::Playable* hum = sound("hum");
    qsnd::sound_state().configured = 0;
    EXPECT_EQ(qsnd::play(hum, 1.0f), nullptr);
    EXPECT_EQ(qsnd::find_sound("hum"), nullptr);
    EXPECT_EQ(qsnd::is_playing(playing), -1);
    qsnd::sound_state().configured = 1;
    // A sound that is not loaded is refused.
    EXPECT_EQ(qsnd::play(&sound_of("b", 0), 1.0f), &sound_of("b", 0).first);
    sound_of("b", 0).flags &= ~qsnd::kLoaded;
    EXPECT_EQ(qsnd::play(&sound_of("b", 0), 1.0f), nullptr);
}

TEST_F(SoundPlay, APositionalPlayIsCentredAtTheInstancesVolumeUntilAListenerIsSet) {
    const float where[3] = {100.0f, 0.0f, 0.0f};
    qsnd::InstanceHead* playing = qsnd::play_at(sound("pos"), where, 0.5f, nullptr);
    ASSERT_NE(playing, nullptr);
    const std::string id = std::to_string(buffer_of(playing));
    // The position 100 units to the side has no effect without a listener: pan stays at 0 and the
    // volume is just the play's 0.5.
    EXPECT_EQ(out.calls_of("pan "), (std::vector<std::string>{"pan " + id + " 0"}));
    EXPECT_EQ(out.calls_of("volume "), (std::vector<std::string>{"volume " + id + " -1000"}));
    // A sound without 3D played at a position: centred with the fixes switch on, untouched with it off.
    out.clear_calls();
    qsnd::InstanceHead* flat = qsnd::play_at(sound("hum"), where, 1.0f, nullptr);
    ASSERT_NE(flat, nullptr);
    EXPECT_EQ(out.calls_of("volume ").size(), 1u);
    korv3::switches().fixes = 0;
    out.clear_calls();
    // Ending the plays frees the instance, so the same sound can be started again without a copy.
    out.end_all_plays();
    ASSERT_NE(qsnd::play_at(sound("hum"), where, 1.0f, nullptr), nullptr);
    EXPECT_TRUE(out.calls_of("volume ").empty());
    // Setting an instance's volume goes through the master volume.
    volume = 0.5f;
    // The requested 1.0 is multiplied by the master volume of 0.5, which gives -1000.
    EXPECT_EQ(qsnd::set_instance_volume(playing, 1.0f), 1);
    EXPECT_EQ(static_cast<qsnd::Instance*>(playing)->volume, -1000);
}

TEST_F(SoundPlay, QueuedSoundsPlayOneAfterAnotherLastQueuedFirst) {
    // A null result is not a refusal here: the sound is queued, and its instance exists once the
    // queue starts it.
    EXPECT_EQ(qsnd::play(sound("radio1"), 1.0f), nullptr);
    EXPECT_EQ(qsnd::play(sound("radio2"), 1.0f), nullptr);
    const std::string one = std::to_string(static_cast<qsnd::Sound*>(sound("radio1"))->first.buffer);
    const std::string two = std::to_string(static_cast<qsnd::Sound*>(sound("radio2"))->first.buffer);
    EXPECT_TRUE(out.calls_of("play ").empty());

    frame(0.1f);
    // The one played second starts first.
    EXPECT_EQ(out.calls_of("play "), (std::vector<std::string>{"play " + two + " 0"}));
    frame(0.1f);
    // The second frame starts nothing because radio2 is still sounding.
    EXPECT_EQ(out.calls_of("play ").size(), 1u);
    // It ends; the next starts 0.5 s of sound clock later.
    out.end_play(std::stoi(two));
    frame(0.1f);
    const float ended = qsnd::sound_state().clock;
    // The gap is counted from the frame that notices the end, at 0.3 s of sound clock, so the next
    // start is due at 0.8 s. The four frames below reach 0.7 s and the fifth starts radio1.
    EXPECT_FLOAT_EQ(qsnd::sound_state().next_queue_time, ended + 0.5f);
    for (int i = 0; i < 4; ++i) frame(0.1f);
    EXPECT_EQ(out.calls_of("play ").size(), 1u);
    frame(0.1f);
    EXPECT_EQ(out.calls_of("play "), (std::vector<std::string>{"play " + two + " 0", "play " + one + " 0"}));
}

TEST_F(SoundPlay, TheQueueWaitsWithoutTheClockAndDropsOldRequests) {
    EXPECT_EQ(qsnd::play(sound("radio2"), 1.0f), nullptr);
    const float expiry = qsnd::sound_state().queue.front().expiry;
    // An empty QUEUE () gives a lifetime of 5 seconds, added to the clock's present value of 0.
    EXPECT_FLOAT_EQ(expiry, 5.0f);
    // Without run clock the sound clock and the queue stand still.
    for (int i = 0; i < 10; ++i) frame(1.0f, 0);
    // Ten seconds of real time have passed, but with the clock stopped the request has not aged at
    // all.
    EXPECT_FLOAT_EQ(qsnd::sound_state().clock, 0.0f);
    EXPECT_EQ(qsnd::sound_state().queue.size(), 1u);
    // A queued instance that still plays holds the queue back past the request's lifetime.
    qsnd::sound_state().next_queue_time = 6.0f;
    // The clock is now at 5.5, past the request's expiry at 5.0 but before the next queue time of
    // 6.0, so the queue is not examined and the request stays.
    frame(5.5f);
    EXPECT_EQ(qsnd::sound_state().queue.size(), 1u);
    // At 6.5 the queue is examined again, and the expired request is dropped without being played.
    frame(1.0f);
    EXPECT_TRUE(qsnd::sound_state().queue.empty());
    EXPECT_TRUE(out.calls_of("play ").empty());
    EXPECT_EQ(qsnd::sound_state().queued_instance, nullptr);
}

TEST_F(SoundPlay, ALoopedQueuedSoundIsReportedAndStillQueued) {
    EXPECT_EQ(qsnd::play(sound("loopq"), 1.0f), nullptr);
    // The play itself makes the report, before any frame has run.
    ASSERT_EQ(qsndtest::reports().size(), 1u);
    EXPECT_EQ(qsndtest::reports()[0].kind, 512u);
    EXPECT_EQ(qsndtest::reports()[0].source, "qsnd_play");
    EXPECT_EQ(qsndtest::reports()[0].line, 869);
    EXPECT_EQ(qsndtest::reports()[0].message, "loopq: queued sound is also looped.");
    EXPECT_EQ(qsnd::sound_state().queue.size(), 1u);
    qsnd::clear_queue(1);
    EXPECT_TRUE(qsnd::sound_state().queue.empty());
}

TEST_F(SoundPlay, ClearingTheQueueStopsTheQueuedSound) {
    EXPECT_EQ(qsnd::play(sound("radio1"), 1.0f), nullptr);
    frame(0.25f);
    qsnd::Instance* queued = qsnd::sound_state().queued_instance;
    ASSERT_NE(queued, nullptr);
    EXPECT_EQ(qsnd::play(sound("radio2"), 1.0f), nullptr);
    qsnd::clear_queue(1);
    EXPECT_EQ(qsnd::is_playing(queued), 0);
    // The gap applies after a forced stop too: the clock stands at 0.25, plus 0.5 gives 0.75.
    EXPECT_FLOAT_EQ(qsnd::sound_state().next_queue_time, 0.75f);
    EXPECT_TRUE(qsnd::sound_state().queue.empty());

    // Unqueueing a sound forgets its queued instance without stopping it.
    EXPECT_EQ(qsnd::play(sound("radio1"), 1.0f), nullptr);
    // A whole second takes the clock to 1.25, past that gap, so the new request starts in this
    // frame.
    frame(1.0f);
    queued = qsnd::sound_state().queued_instance;
    ASSERT_NE(queued, nullptr);
    qsnd::unqueue_sound(static_cast<qsnd::Sound*>(sound("radio1")));
    EXPECT_EQ(qsnd::sound_state().queued_instance, nullptr);
    EXPECT_EQ(qsnd::is_playing(queued), 1);
}

TEST_F(SoundPlay, AMinimumDelayIsMeasuredAgainstTheMissionTime) {
    float mission = 10.0f;
    // The module keeps the pointer and reads the time through it, so changing the variable below
    // is enough to move the mission time.
    qsnd::set_mission_time(&mission);
    qsnd::Playable* limited = sound("limited");
    ASSERT_NE(qsnd::extra_of(limited), nullptr);
    // The first play at 10.0 sets the next allowed time to 12.0. At 11.9 both forms of the call
    // are refused, and at exactly 12.0 the sound plays again and the limit moves to 14.0.
    EXPECT_NE(qsnd::play_limited(limited, nullptr, 1.0f, nullptr, -1.0f), nullptr);
    mission = 11.9f;
    EXPECT_EQ(qsnd::play_limited(limited, nullptr, 1.0f, nullptr, -1.0f), nullptr);
    EXPECT_EQ(qsnd::play_limited_plain(limited, 1.0f), nullptr);
    mission = 12.0f;
    EXPECT_NE(qsnd::play_limited_plain(limited, 1.0f), nullptr);
    EXPECT_FLOAT_EQ(qsnd::extra_of(limited)->next_allowed, 14.0f);
    // A sound without a delay always plays; a fade target plays unfaded for now.
    qsnd::Playable* sounds[] = {sound("shot"), limited};
    // The function takes an array of sounds and an index into it; index 0 selects shot, which has
    // no MINDELAY.
    EXPECT_NE(qsnd::play_limited_at(sounds, 0, 1.0f, nullptr, nullptr), nullptr);
    EXPECT_NE(qsnd::play_limited(sounds[0], nullptr, 1.0f, nullptr, 0.2f), nullptr);
    EXPECT_EQ(qsnd::play_limited(nullptr, nullptr, 1.0f, nullptr, -1.0f), nullptr);
}

TEST_F(SoundPlay, CuesAreDeliveredOnTheRealClock) {
    // Cue points at 0.0 and 0.5 s of a one-second sound: three entries.
    write_archive(
        "soundsM.qbd",
        {{"a.wav", qsndtest::wave({qsndtest::fmt({}), qsndtest::cue({0, 11025}), qsndtest::data(22050)})}});
    (void)qsnd::unload_bank("b");
    // The bank is loaded anew because its sounds were read from the earlier archive. At 22050
    // frames a second, frame 11025 lies at 0.5 s and the 22050 bytes of data last 1 s. The end of
    // the sound is the third entry.
    ASSERT_EQ(qsnd::load_bank("b"), 1);
    qsnd::Playable* shot = sound("shot");
    std::vector<std::pair<std::uint32_t, float>> heard;
    qsnd::set_cue_callback(shot, [&](std::uint32_t index, qsnd::Sound*, std::uint32_t entries) {
        // The count stays at 3 even for the extra call with index 3, so a callback must expect an
        // index equal to the count and not use it unchecked.
        EXPECT_EQ(entries, 3u);
        heard.emplace_back(index, real_time);
    });
    real_time = 10.0f;
    // The real time has to be set before the play, since the cue times are measured from it.
    qsnd::set_frame_time(0.0f, real_time);
    ASSERT_NE(qsnd::play(shot, 1.0f), nullptr);
    EXPECT_EQ(qsnd::sound_state().cue_sound, shot);
    for (int i = 0; i < 12; ++i) frame(0.1f);
    ASSERT_EQ(heard.size(), 4u);
    EXPECT_EQ(heard[0].first, 0u);
    // The cue at 0.0 is not delivered by the play itself but by the first frame after it, at 10.1.
    EXPECT_NEAR(heard[0].second, 10.1f, 1e-4);
    EXPECT_EQ(heard[1].first, 1u);
    EXPECT_NEAR(heard[1].second, 10.5f, 1e-4);
    EXPECT_EQ(heard[2].first, 2u);
    EXPECT_NEAR(heard[2].second, 11.0f, 1e-4);
    // Past the last entry the index is 3: delivered once more, then the cue sound is let go.
    EXPECT_EQ(heard[3].first, 3u);
    EXPECT_EQ(qsnd::sound_state().cue_sound, nullptr);
}

TEST_F(SoundPlay, ASnapshotResumesWithTheMasterVolumesChange) {
    for (const bool fixes : {true, false}) {
        SCOPED_TRACE(fixes ? "fixes on" : "fixes off");
        korv3::switches().fixes = fixes ? 1 : 0;
        volume = 0.5f;
        // This silences what is left from the round before, so each round starts from the same
        // state.
        out.end_all_plays();
        qsnd::InstanceHead* hum = qsnd::play(sound("hum"), 1.0f);
        qsnd::InstanceHead* shot = qsnd::play(sound("shot"), 1.0f);
        ASSERT_NE(hum, nullptr);
        ASSERT_NE(shot, nullptr);
        const std::int32_t hum_db = static_cast<qsnd::Instance*>(hum)->volume;
        qsnd::Snapshot* snapshot = qsnd::snapshot_playing();
        ASSERT_EQ(snapshot->entries.size(), 2u);
        EXPECT_FLOAT_EQ(snapshot->master_volume, 0.5f);
        EXPECT_EQ(qsnd::stop_snapshot(snapshot), 1);
        EXPECT_EQ(qsnd::is_playing(hum), 0);
        volume = 0.8f;
        out.clear_calls();
        EXPECT_EQ(qsnd::resume_snapshot(snapshot), 1);
        // The change is taken from the difference of the linear volumes, (0.8 - 0.5) * 10000 =
        // 3000, and added to the stored value: -1000 becomes 2000. It does not pass through
        // volume_to_db, so it is not held at 0.
        EXPECT_EQ(static_cast<qsnd::Instance*>(hum)->volume, hum_db + 3000);
        const std::string id = std::to_string(buffer_of(hum));
        EXPECT_EQ(out.calls_of("volume " + id + " "),
                  (std::vector<std::string>{"volume " + id + " " + std::to_string(hum_db + 3000)}));
        EXPECT_EQ(out.calls_of("play " + id + " "), (std::vector<std::string>{"play " + id + " 1"}));
        EXPECT_EQ(qsnd::is_playing(shot), 1);
        EXPECT_EQ(qsnd::free_snapshot(snapshot), 1);
        (void)qsnd::stop(hum);
        (void)qsnd::stop(shot);
    }
}

TEST_F(SoundPlay, WithTheFixesOnAnInstanceListedTwiceResumesOnce) {
    qsnd::InstanceHead* hum = qsnd::play(sound("hum"), 1.0f);
    qsnd::Snapshot* snapshot = qsnd::snapshot_playing();
    // The duplicate is added by hand, so that two entries name the same instance.
    snapshot->entries.push_back(snapshot->entries.front());
    out.clear_calls();
    EXPECT_EQ(qsnd::resume_snapshot(snapshot), 1);
    EXPECT_EQ(out.calls_of("play ").size(), 1u);
    // With them off each entry plays its sound again.
    korv3::switches().fixes = 0;
    out.clear_calls();
    EXPECT_EQ(qsnd::resume_snapshot(snapshot), 1);
    EXPECT_EQ(out.calls_of("play ").size(), 2u);
    (void)qsnd::free_snapshot(snapshot);
    (void)hum;
}

TEST_F(SoundPlay, StoppingAllEmptiesTheQueueAndLeavesPlaysAlone) {
    qsnd::InstanceHead* hum = qsnd::play(sound("hum"), 1.0f);
    EXPECT_EQ(qsnd::play(sound("radio1"), 1.0f), nullptr);
    // In contrast to clear_queue(1), which stops the queued sound it started, this call empties
    // the list of requests while hum plays on.
    qsnd::stop_all();
    EXPECT_TRUE(qsnd::sound_state().queue.empty());
    EXPECT_EQ(qsnd::is_playing(hum), 1);
}

}  // namespace
