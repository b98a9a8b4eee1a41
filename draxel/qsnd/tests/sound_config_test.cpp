// The sound configuration: both layouts of sounds.qrd, the primary buffer's
// formats by quality, the extra records and the output's start.

#include <bit>
#include <cstring>

#include "draxel/qsnd/tests/sound_fixtures.h"

namespace {

using qsndtest::SoundTest;

using SoundConfig = SoundTest;

const char* const kLayout2 = R"(
SYNTAX 2
SOUND_PATH "sfx"
SPEED_OF_SOUND 300
HIGH_DEFAULT (1 2 3)
PLAYBACK_FORMAT (HIGH (44100 16 2) MEDIUM (22050 16 2) LOW (11025 8 2))
SETS (
  base ( (click "click.wav") )
  weapons (
    (laser "laser.wav" VOLUME 0.5 LOOPED)
    (loud "loud.wav" VOLUME 1.5)
    (quiet "quiet.wav" VOLUME -0.2)
    (far "far.wav" RANGE (10.0 90.0) FREQUENCY)
    (radio "radio.wav" QUEUE (2.5) HARDWARE PURGEABLE VOICE)
    (badq "badq.wav" QUEUE 3 RANGE 7)
    SUB_SET (base later)
  )
  later ( (x "x.wav") )
)
)";

TEST_F(SoundConfig, Layout2ReadsBanksSoundsAndTheirKeys) {
    std::vector<const qrdr::Node*> tracks;
    qsnd::sound_device().cd_tracks = [&](const qrdr::Node* n) { tracks.push_back(n); };
    ASSERT_EQ(configure(kLayout2), 1);
    const qsnd::SoundState& s = qsnd::sound_state();
    EXPECT_EQ(s.configured, 1);
    EXPECT_TRUE(tracks.empty());
    EXPECT_EQ(s.sound_path, "sfx");
    EXPECT_FLOAT_EQ(s.speed_of_sound, 300.0f);
    ASSERT_EQ(qsnd::bank_count(), 3);
    EXPECT_EQ(qsnd::bank_at(0)->name, "base");
    EXPECT_EQ(qsnd::bank_at(3), nullptr);
    EXPECT_EQ(qsnd::bank_at(-1), nullptr);

    qsnd::Bank* weapons = qsnd::find_bank("weapons");
    ASSERT_NE(weapons, nullptr);
    // Eight items less the SUB_SET key and its value: six sounds.
    ASSERT_EQ(weapons->sounds.size(), 6u);
    // A sub-bank named before is found; one named later leaves an empty slot.
    ASSERT_EQ(weapons->sub_banks.size(), 2u);
    EXPECT_EQ(weapons->sub_banks[0], qsnd::find_bank("base"));
    EXPECT_EQ(weapons->sub_banks[1], nullptr);

    struct Row {
        const char* name;
        const char* file;
        std::uint32_t flags;
        float volume;
        float range_min, range_max;
        float queue_lifetime;
    };
    const Row rows[] = {
        {"laser", "laser.wav", qsnd::kLooped, 0.5f, 50.0f, 400.0f, 5.0f},
        {"loud", "loud.wav", 0, 1.0f, 50.0f, 400.0f, 5.0f},
        {"quiet", "quiet.wav", 0, 0.0f, 50.0f, 400.0f, 5.0f},
        {"far", "far.wav", qsnd::k3D | qsnd::kFrequency, 1.0f, 10.0f, 90.0f, 5.0f},
        {"radio", "radio.wav", qsnd::kQueue | qsnd::kHardware | qsnd::kPurgeable | qsnd::kVoice, 1.0f, 50.0f,
         400.0f, 2.5f},
        // A QUEUE or RANGE that is not a list counts as absent.
        {"badq", "badq.wav", 0, 1.0f, 50.0f, 400.0f, 5.0f},
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const qsnd::Sound& sound = weapons->sounds[i];
        const Row& r = rows[i];
        EXPECT_STREQ(sound.name, r.name);
        EXPECT_STREQ(sound.file, r.file) << r.name;
        EXPECT_EQ(sound.kind, qsnd::kKindSound) << r.name;
        EXPECT_EQ(sound.flags, r.flags) << r.name;
        EXPECT_FLOAT_EQ(sound.volume, r.volume) << r.name;
        EXPECT_FLOAT_EQ(sound.range_min, r.range_min) << r.name;
        EXPECT_FLOAT_EQ(sound.range_max, r.range_max) << r.name;
        EXPECT_FLOAT_EQ(sound.queue_lifetime, r.queue_lifetime) << r.name;
        EXPECT_FLOAT_EQ(sound.frequency_upper, 90000.0f);
        EXPECT_FLOAT_EQ(sound.frequency_lower, 20000.0f);
        EXPECT_EQ(sound.extra, nullptr) << r.name;
    }

    // The formats by level: with the fixes switch on the medium key is "MEDIUM".
    const qsnd::LevelFormat expected[3] = {{44100, 16, 2}, {22050, 16, 2}, {11025, 8, 2}};
    for (int level = 0; level < 3; ++level) {
        EXPECT_EQ(s.level_present[level], 1) << level;
        EXPECT_EQ(s.level_formats[level].rate, expected[level].rate) << level;
        EXPECT_EQ(s.level_formats[level].bits, expected[level].bits) << level;
        EXPECT_EQ(s.level_formats[level].channels, expected[level].channels) << level;
    }
    // Nothing is loaded yet, so nothing is found by name.
    EXPECT_EQ(qsnd::find_sound("laser"), nullptr);
    // What was left out is said.
    EXPECT_EQ(qsndtest::report_texts(),
              (std::vector<std::string>{"sounds.qrd: the QUEUE value is not a list, left out",
                                        "sounds.qrd: the RANGE value is not a list, left out"}));
}

TEST_F(SoundConfig, ABankThatIsNotANameAndAListIsLeftOutWithAWord) {
    ASSERT_EQ(configure("SYNTAX 2 SETS ( good ((a \"a.wav\")) 5 ((b \"b.wav\")) lonely 7 )"), 1);
    EXPECT_EQ(qsnd::bank_count(), 1);
    EXPECT_EQ(
        qsndtest::report_texts(),
        (std::vector<std::string>{"sounds.qrd: SETS item 3 is not a bank name and its list, left out",
                                  "sounds.qrd: SETS item 5 is not a bank name and its list, left out"}));
}

TEST_F(SoundConfig, TheMediumKeyAndTheChannelsFollowTheFixesSwitch) {
    struct Case {
        bool fixes;
        const char* medium;
        std::uint8_t medium_present;
        std::int32_t channels;
    };
    const Case cases[] = {
        {true, "MEDIUM", 1, 2},
        {true, "MED", 0, 2},
        {false, "MEDIUM", 0, 1},
        {false, "MED", 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.medium) + (c.fixes ? " fixes on" : " fixes off"));
        (void)qsnd::shutdown();
        qsnd::sound_state() = qsnd::SoundState{};
        ASSERT_EQ(qsnd::init(0), 1);
        korv3::switches().fixes = c.fixes ? 1 : 0;
        ASSERT_EQ(configure(std::string("SYNTAX 2 PLAYBACK_FORMAT (HIGH (44100 16 2) ") + c.medium +
                            " (22050 16 2) LOW 7)"),
                  1);
        const qsnd::SoundState& s = qsnd::sound_state();
        EXPECT_EQ(s.level_present[0], 1);
        EXPECT_EQ(s.level_present[1], c.medium_present);
        // A level that is not a list counts as absent.
        EXPECT_EQ(s.level_present[2], 0);
        EXPECT_EQ(s.level_formats[0].channels, c.channels);
    }
}

TEST_F(SoundConfig, SyntaxDecidesTheLayout) {
    // SYNTAX 3 reads nothing, yet the configuration counts as read.
    ASSERT_EQ(configure("SYNTAX 3 SOUND_PATH \"x\" SETS (a ((s \"s.wav\")))"), 1);
    EXPECT_EQ(qsnd::bank_count(), 0);
    EXPECT_EQ(qsnd::sound_state().sound_path_set, 0);
    EXPECT_EQ(qsnd::sound_state().configured, 1);
}

TEST_F(SoundConfig, Layout1IsPositional) {
    // No SYNTAX: layout 1. PLAYBACK_FORMAT, QUEUE and the extras are not read there.
    ASSERT_EQ(configure(R"(
PLAYBACK_FORMAT (HIGH (44100 16 2))
SETS (
  old (
    (a "a.wav" "TRUE" "no" "TRUE")
    (b "b.wav" 1.5 "FALSE" "TRUE" "FALSE" 5.0 60.0)
    (c "c.wav" "TRUE" "TRUE" "TRUE" 5.0)
    (d "d.wav" 2 "TRUE")
    lonely
    (e)
    (f "f.wav" MINDELAY (2.0))
  )
)
)"),
              1);
    EXPECT_EQ(qsnd::sound_state().level_present[0], 0);
    qsnd::Bank* old = qsnd::find_bank("old");
    ASSERT_NE(old, nullptr);
    ASSERT_EQ(old->sounds.size(), 7u);
    struct Row {
        const char* name;
        std::uint32_t flags;
        float volume;
        float range_min, range_max;
    };
    const Row rows[] = {
        // Five texts: looped and purgeable, not 3D.
        {"a", qsnd::kLooped | qsnd::kPurgeable, 1.0f, 50.0f, 400.0f},
        // A decimal third item is the volume, not clamped; exactly two more items are the range.
        {"b", qsnd::k3D, 1.5f, 5.0f, 60.0f},
        // One item after the flags is not a range.
        {"c", qsnd::kLooped | qsnd::k3D | qsnd::kPurgeable, 1.0f, 50.0f, 400.0f},
        // A whole number third item is not a volume: the flags begin there, so "TRUE" is the 3D flag.
        {"d", qsnd::k3D, 1.0f, 50.0f, 400.0f},
        // Items that are not lists of two leave empty sounds.
        {nullptr, 0, 1.0f, 50.0f, 400.0f},
        {nullptr, 0, 1.0f, 50.0f, 400.0f},
        {"f", 0, 1.0f, 50.0f, 400.0f},
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const qsnd::Sound& sound = old->sounds[i];
        SCOPED_TRACE(i);
        if (rows[i].name == nullptr) {
            EXPECT_EQ(sound.name, nullptr);
        } else {
            EXPECT_STREQ(sound.name, rows[i].name);
        }
        EXPECT_EQ(sound.flags, rows[i].flags);
        EXPECT_FLOAT_EQ(sound.volume, rows[i].volume);
        EXPECT_FLOAT_EQ(sound.range_min, rows[i].range_min);
        EXPECT_FLOAT_EQ(sound.range_max, rows[i].range_max);
        EXPECT_EQ(sound.extra, nullptr);
    }
    EXPECT_FLOAT_EQ(old->sounds[0].queue_lifetime, 0.0f);
}

TEST_F(SoundConfig, AMissingEntryLeavesSoundOnWithNothingConfigured) {
    EXPECT_EQ(qsnd::load_config(0, "sounds.qrd", &qsnd::read_extra, 0), 0);
    ASSERT_EQ(qsndtest::reports().size(), 1u);
    const qsndtest::Report& r = qsndtest::reports()[0];
    EXPECT_EQ(r.kind, 512u);
    EXPECT_EQ(r.source, "qsnd_init");
    EXPECT_EQ(r.line, 1114);
    EXPECT_EQ(r.message, "Failed to find menu sounds (sounds.qrd)");
    EXPECT_TRUE(qsnd::sound_on());
    EXPECT_EQ(qsnd::find_sound("anything"), nullptr);
    // Configured already: a second reading does nothing.
    EXPECT_EQ(configure("SYNTAX 2"), 0);
}

TEST_F(SoundConfig, TheOutputsStartStepsAreReportedByName) {
    struct Case {
        const char* op;
        std::int32_t code;
        std::int32_t line;
        const char* name;
        std::uint8_t primary_ready;
    };
    const Case cases[] = {
        {"open", platform::kSoundNoDriver, 992, "DSERR_NODRIVER", 0},
        {"cooperative", static_cast<std::int32_t>(0x88780046u), 995, "DSERR_PRIOLEVELNEEDED", 0},
        {"caps", static_cast<std::int32_t>(0x80004005u), 999, "DSERR_GENERIC", 0},
        {"create", static_cast<std::int32_t>(0x8007000Eu), 1027, "DSERR_OUTOFMEMORY", 0},
        {"get_format", 0x1234, 1047, "UNKNOWN", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.op);
        qsnd::sound_state().configured = 0;
        qsnd::sound_state().primary_ready = 0;
        qsndtest::reports().clear();
        out.fail(c.op, c.code);
        EXPECT_EQ(configure("SYNTAX 2"), 0);
        out.fail(c.op, 0);
        EXPECT_EQ(qsnd::sound_state().configured, 0);
        EXPECT_EQ(qsnd::sound_state().primary_ready, c.primary_ready);
        ASSERT_EQ(qsndtest::reports().size(), 1u);
        EXPECT_EQ(qsndtest::reports()[0].kind, 1024u);
        EXPECT_EQ(qsndtest::reports()[0].source, "qsnd_init");
        EXPECT_EQ(qsndtest::reports()[0].line, c.line);
        EXPECT_EQ(qsndtest::reports()[0].message, std::string("DirectSound Error [") + c.name + "]");
    }
}

TEST_F(SoundConfig, ExtrasTakeTheDelayByItsStoredBitsAndTranslateTheSubtitle) {
    ASSERT_EQ(configure(R"(
SYNTAX 2
SETS ( b (
  (plain "p.wav")
  (whole "w.wav" MINDELAY (3))
  (decimal "d.wav" MINDELAY (2.0) SUBTITLE (hello))
  (sub "s.wav" SUBTITLE (words))
  (flat "f.wav" MINDELAY 2.0)
))
)"),
              1);
    const std::size_t before = qsnd::extra_count();
    EXPECT_EQ(sound_of("b", 0).extra, nullptr);
    // A whole number is taken by its bit pattern: a tiny delay, not 3 seconds.
    ASSERT_NE(sound_of("b", 1).extra, nullptr);
    EXPECT_EQ(sound_of("b", 1).extra->min_delay, std::bit_cast<float>(3));
    EXPECT_FALSE(sound_of("b", 1).extra->has_subtitle);
    ASSERT_NE(sound_of("b", 2).extra, nullptr);
    EXPECT_FLOAT_EQ(sound_of("b", 2).extra->min_delay, 2.0f);
    // Without a text table the key is its own text.
    EXPECT_EQ(sound_of("b", 2).extra->subtitle, "hello");
    ASSERT_NE(sound_of("b", 3).extra, nullptr);
    EXPECT_FLOAT_EQ(sound_of("b", 3).extra->min_delay, 0.0f);
    EXPECT_EQ(sound_of("b", 3).extra->subtitle, "words");
    // A MINDELAY that is not a list counts as absent.
    EXPECT_EQ(sound_of("b", 4).extra, nullptr);

    // The freer gives each extra back; the process-wide list closes up.
    EXPECT_EQ(qsnd::close(&qsnd::free_extra), 1);
    EXPECT_EQ(qsnd::extra_count(), before - 3);
}

TEST_F(SoundConfig, TheDemoFilterReadsOnlyTheBanksAndGroupsItNames) {
    const std::string text = R"(
SYNTAX 2
DEMO_SETS (keep)
DEMO_GROUPS (g1)
SETS ( keep ((a "a.wav")) drop ((b "b.wav")) )
SOUND_GROUPS ( (g1 (a)) (g2 (a)) )
)";
    write("sounds.qrd", text);
    ASSERT_EQ(qsnd::load_config(0, "sounds.qrd", nullptr, 1), 1);
    EXPECT_NE(qsnd::find_bank("keep"), nullptr);
    EXPECT_EQ(qsnd::find_bank("drop"), nullptr);
    EXPECT_NE(qsnd::find_group("g1"), nullptr);
    EXPECT_EQ(qsnd::find_group("g2"), nullptr);

    // Without the demo flag the filters are not read.
    ASSERT_EQ(qsnd::close(nullptr), 1);
    ASSERT_EQ(qsnd::load_config(0, "sounds.qrd", nullptr, 0), 1);
    EXPECT_NE(qsnd::find_bank("drop"), nullptr);
    EXPECT_NE(qsnd::find_group("g2"), nullptr);
}

TEST_F(SoundConfig, CdTracksGoToTheHandlerAndTheSoundPathGrowsOnEachReading) {
    std::vector<std::int32_t> counts;
    qsnd::sound_device().cd_tracks = [&](const qrdr::Node* n) {
        counts.push_back(n->value.list[0].value.i - 1);
    };
    ASSERT_EQ(configure("SYNTAX 2 CD_TRACKS (menu (2) mission (3 4)) SOUND_PATH \"a\""), 1);
    EXPECT_EQ(counts, (std::vector<std::int32_t>{4}));
    EXPECT_EQ(qsnd::sound_state().sound_path, "a");
    ASSERT_EQ(qsnd::close(nullptr), 1);
    ASSERT_EQ(configure("SYNTAX 1 CD_TRACKS 5 SOUND_PATH \"b\""), 1);
    // A CD_TRACKS that is not a list is not handed on.
    EXPECT_EQ(counts.size(), 1u);
    EXPECT_EQ(qsnd::sound_state().sound_path, "a;b");
}

TEST_F(SoundConfig, TheLevelsFormatGoesOnThePrimaryBuffer) {
    ASSERT_EQ(configure("SYNTAX 2 PLAYBACK_FORMAT (LOW (11025 8 2))"), 1);
    const qsnd::SoundState& s = qsnd::sound_state();
    const std::string primary = std::to_string(s.primary_buffer);
    struct Case {
        std::int32_t level;
        std::int32_t current;
        const char* format;
    };
    const Case cases[] = {
        // No format for high: 22050 mono, 16 bits because the output's capabilities say so.
        {0, -1, "22050/16/1"},
        {2, 2, "11025/8/2"},
        // Above 2 the current level stays.
        {5, 2, "11025/8/2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        out.clear_calls();
        qsnd::apply_level(c.level);
        EXPECT_EQ(s.current_level, c.current);
        EXPECT_EQ(out.calls(), (std::vector<std::string>{
                                   "cooperative 3", "format " + primary + " " + c.format, "cooperative 1"}));
    }
    EXPECT_EQ(s.primary_format.block_align, 2);
    EXPECT_EQ(s.primary_format.bytes_per_second, 22050u);
    // With no level given the live quality setting decides (7 maps to high).
    quality = 7;
    qsnd::apply_level(-1);
    EXPECT_EQ(s.current_level, -1);
}

TEST_F(SoundConfig, SeedsTheConfigurationFuzzer) {
    kv3test::save_seed("fuzz_sound_config", "layout2", kLayout2);
    kv3test::save_seed("fuzz_sound_config", "layout1",
                       "SETS ( old ( (a \"a.wav\" 0.5 \"TRUE\" \"no\" \"TRUE\" 1 2) ) )");
    kv3test::save_seed("fuzz_sound_config", "groups",
                       "SYNTAX 2 SOUND_GROUPS ( (g DELAY_REPEAT 1 REPEAT 2 PLAY_COUNT 2.0 (a WEIGHT 3 (b "
                       "DELAY_PLAY 1)) (NULL PLAY_SOLO)) )");
}

}  // namespace
