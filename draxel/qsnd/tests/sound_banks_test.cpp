// Sound banks: the quality archives in their order, loose files on the sound
// path, the data fixes' substitute, unloading and finding sounds by name.

#include "draxel/qsnd/tests/sound_fixtures.h"

namespace {

using qsndtest::good_wave;
using qsndtest::SoundTest;

class SoundBanks : public SoundTest {
protected:
    static constexpr const char* kConfig = R"(
SYNTAX 2
PLAYBACK_FORMAT (HIGH (44100 16 2) MEDIUM (22050 16 1) LOW (11025 8 1))
SETS (
  shared ( (hum "hum.wav") )
  one ( (boom "boom.wav") (hiss "hiss.wav" LOOPED) SUB_SET (shared) )
  two ( (ping "ping.wav") SUB_SET (shared) )
)
SOUND_GROUPS ( (mix (boom)) )
)";

    // The bytes the sound's buffer was made with, from the "create" call.
    std::vector<std::string> creates() const { return out.calls_of("create 0x80 "); }
};

TEST_F(SoundBanks, TheQualityDecidesWhichArchivesAreTriedAndTheLevelApplied) {
    // Each archive holds boom.wav with its own length, so the buffer's size tells which was read.
    struct Case {
        const char* name;
        std::int32_t quality;
        std::vector<std::size_t> present;  // 0 H, 1 M, 2 L
        std::string bytes;                 // the buffer's size; empty for no buffer
        const char* format;
    };
    const Case cases[] = {
        {"high, all present", 0, {0, 1, 2}, "100", "44100/16/2"},
        {"medium, all present", 1, {0, 1, 2}, "200", "22050/16/1"},
        {"medium, only low", 1, {2}, "300", "11025/8/1"},
        {"low, only high and medium: H before M", 2, {0, 1}, "100", "44100/16/2"},
        {"medium tries M, L, H", 1, {0}, "100", "44100/16/2"},
        {"seven, only low: H and M tried, the low format applied", 7, {2}, "", "11025/8/1"},
        {"seven, medium present", 7, {1, 2}, "200", "22050/16/1"},
        {"medium, none: its own format", 1, {}, "", "22050/16/1"},
    };
    const std::size_t sizes[3] = {100, 200, 300};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        (void)qsnd::shutdown();
        qsnd::sound_state() = qsnd::SoundState{};
        ASSERT_EQ(qsnd::init(0), 1);
        for (const char* archive : qsnd::kQualityArchives) std::filesystem::remove(dir / archive);
        for (std::size_t level : c.present)
            write_archive(qsnd::kQualityArchives[level], {{"boom.wav", good_wave(sizes[level])}});
        quality = c.quality;
        ASSERT_EQ(configure(kConfig), 1);
        out.clear_calls();
        ASSERT_EQ(qsnd::load_bank("one"), 1);
        const std::vector<std::string> made = creates();
        if (c.bytes.empty()) {
            EXPECT_TRUE(made.empty());
            EXPECT_EQ(qsnd::find_sound("boom"), nullptr);
        } else {
            EXPECT_EQ(made, (std::vector<std::string>{"create 0x80 " + c.bytes}));
            EXPECT_NE(qsnd::find_sound("boom"), nullptr);
        }
        // The bank's level, then its sub-bank's.
        const std::vector<std::string> formats = out.calls_of("format ");
        ASSERT_EQ(formats.size(), 2u);
        EXPECT_EQ(formats[0].substr(formats[0].rfind(' ') + 1), c.format);
    }
}

TEST_F(SoundBanks, WithoutArchivesTheLiveQualityIsApplied) {
    write_archive("soundsH.qbd", {{"boom.wav", good_wave()}});
    qsnd::set_use_archives(0);
    quality = 2;
    ASSERT_EQ(configure(kConfig), 1);
    ASSERT_EQ(qsnd::load_bank("one"), 1);
    EXPECT_TRUE(creates().empty());
    EXPECT_EQ(qsnd::sound_state().current_level, 2);
}

TEST_F(SoundBanks, ABankWithNothingToReadIsStillLoaded) {
    ASSERT_EQ(configure(kConfig), 1);
    EXPECT_EQ(qsnd::load_bank("nobank"), 0);
    ASSERT_EQ(qsnd::load_bank("one"), 1);
    EXPECT_EQ(qsnd::find_bank("one")->loaded, 1);
    // The sub-bank was loaded with it.
    EXPECT_EQ(qsnd::find_bank("shared")->loaded, 1);
    EXPECT_EQ(qsnd::find_sound("boom"), nullptr);
    // Loaded already.
    EXPECT_EQ(qsnd::load_bank("one"), 0);
    // Groups are found whether their sounds are loaded or not.
    EXPECT_NE(qsnd::find_sound("mix"), nullptr);
}

TEST_F(SoundBanks, TheSoundPathIsSearchedFromTheLastFolderByBaseName) {
    write("A/boom.wav", good_wave(11));
    write("B/boom.wav", good_wave(22));
    write("B/hiss.wav", good_wave(33));
    write("C/ping.wav", good_wave(44));
    ASSERT_EQ(configure(std::string(kConfig) + "SOUND_PATH \"A;;B\\;\"\n"), 1);
    // Folder parts of the file name are dropped; a trailing backslash is not doubled.
    qsnd::find_bank("one")->sounds[1].file = "sub\\dir/x:hiss.wav";
    ASSERT_EQ(qsnd::load_bank("one"), 1);
    EXPECT_EQ(creates(), (std::vector<std::string>{"create 0x80 22", "create 0x80 33"}));
    EXPECT_EQ(qsnd::find_on_sound_path("boom.wav"), "B\\boom.wav");
    EXPECT_EQ(qsnd::find_on_sound_path("ping.wav"), "");
    EXPECT_EQ(qsnd::find_on_sound_path(nullptr), "");
    // A folder that climbs out of the game's folders is refused by the finder.
    qsnd::sound_state().sound_path = "..\\C";
    EXPECT_EQ(qsnd::find_on_sound_path("ping.wav"), "");
}

TEST_F(SoundBanks, TheSubstituteStandsInWithItsEndCut) {
    struct Case {
        const char* name;
        bool answer;
        float cut;
        bool loose_copy;
        std::string bytes;  // the buffer made, empty for none
    };
    // 22050 samples a second, one byte each: a cut of 0.001 s is 22 bytes (22.05 + 0.5 rounded down).
    const Case cases[] = {
        {"cut from the end", true, 0.001f, false, "78"},
        {"no cut", true, 0.0f, false, "100"},
        {"a cut of all the data discards it", true, 100.0f / 22050.0f, false, ""},
        {"the hook has nothing", false, 0.0f, false, ""},
        {"a loose copy on the sound path wins", true, 0.0f, true, "7"},
    };
    static Case current;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        (void)qsnd::shutdown();
        qsnd::sound_state() = qsnd::SoundState{};
        ASSERT_EQ(qsnd::init(0), 1);
        std::filesystem::remove_all(dir / "loose");
        if (c.loose_copy) write("loose/boom.wav", good_wave(7));
        write_archive("soundsH.qbd", {{"stand_in.wav", good_wave(100)}});
        current = c;
        qsnd::set_substitute_hook([](const char* file, qsnd::SoundSubstitute* sub) {
            if (std::string(file) != "boom.wav" || !current.answer) return false;
            sub->name = "stand_in.wav";
            sub->cut = current.cut;
            return true;
        });
        ASSERT_EQ(configure(std::string(kConfig) + "SOUND_PATH \"loose\"\n"), 1);
        out.clear_calls();
        ASSERT_EQ(qsnd::load_bank("one"), 1);
        if (c.bytes.empty()) {
            EXPECT_TRUE(creates().empty());
        } else {
            EXPECT_EQ(creates(), (std::vector<std::string>{"create 0x80 " + c.bytes}));
            EXPECT_NE(qsnd::find_sound("boom"), nullptr);
        }
    }
}

TEST_F(SoundBanks, UnloadingReleasesTheBankAndItsSubBanksAndDropsTheirQueuedPlays) {
    write_archive("soundsH.qbd",
                  {{"boom.wav", good_wave()}, {"hum.wav", good_wave()}, {"ping.wav", good_wave()}});
    ASSERT_EQ(configure(kConfig), 1);
    ASSERT_EQ(qsnd::load_bank("one"), 1);
    ASSERT_EQ(qsnd::load_bank("two"), 1);
    ASSERT_NE(qsnd::find_sound("hum"), nullptr);
    qsnd::Sound& hum = sound_of("shared", 0);
    hum.flags |= qsnd::kQueue;
    EXPECT_EQ(qsnd::play(&hum, 1.0f), nullptr);
    ASSERT_EQ(qsnd::sound_state().queue.size(), 1u);
    const std::size_t buffers = out.buffer_count();

    // Two banks share the sub-bank: unloading either releases it.
    EXPECT_EQ(qsnd::unload_bank("two"), 1);
    EXPECT_EQ(qsnd::find_sound("hum"), nullptr);
    EXPECT_EQ(qsnd::find_bank("shared")->loaded, 0);
    EXPECT_TRUE(qsnd::sound_state().queue.empty());
    EXPECT_EQ(hum.first.buffer, 0u);
    EXPECT_EQ(hum.flags & qsnd::kLoaded, 0u);
    EXPECT_EQ(out.buffer_count(), buffers - 2);
    EXPECT_NE(qsnd::find_sound("boom"), nullptr);
    EXPECT_EQ(qsnd::unload_bank("two"), 0);
    // The records stay with their names until the banks are freed.
    EXPECT_STREQ(hum.name, "hum");
}

TEST_F(SoundBanks, FindingIsExactAndReachesIntoSubBanks) {
    write_archive("soundsH.qbd", {{"boom.wav", good_wave()}, {"hum.wav", good_wave()}});
    ASSERT_EQ(configure(kConfig), 1);
    ASSERT_EQ(qsnd::load_bank("one"), 1);
    qsnd::Bank* one = qsnd::find_bank("one");
    EXPECT_EQ(qsnd::find_in_bank(one, "hum"), &sound_of("shared", 0));
    EXPECT_EQ(qsnd::find_in_bank(one, "Boom"), nullptr);
    EXPECT_EQ(qsnd::find_in_bank(nullptr, "boom"), nullptr);
    EXPECT_EQ(qsnd::find_sound(nullptr), nullptr);
    EXPECT_STREQ(qsnd::name_of(qsnd::find_sound("boom")), "boom");
    EXPECT_STREQ(qsnd::name_of(qsnd::find_sound("mix")), "mix");
    EXPECT_EQ(qsnd::find_sound("mix")->kind, qsnd::kKindGroup);
    // Not loaded: hiss is not in the archive.
    EXPECT_EQ(qsnd::find_sound("hiss"), nullptr);
}

}  // namespace
