// Menu screens' banks counted across screens, the standard button sounds,
// named menu sounds through the 2D host and the three substitutes, with the
// small-fixes switch on and off.

#include "korv3/sound/menu_sounds.h"

#include <map>

#include "draxel/qsnd/tests/sound_fixtures.h"
#include "draxel/qtwod/control.h"
#include "draxel/qtwod/host.h"

namespace {

using qsndtest::good_wave;
using qsndtest::SoundTest;

// Stands in for the 2D host: sounds are looked up in a map the test fills, and plays are recorded
// instead of heard.
class SoundHost : public qtwod::Host {
public:
    std::uint32_t load_sound(const char* name) override {
        // A null name is looked up as an empty one, since a string cannot be made from null.
        // Unknown names give 0, which the menu code takes as no sound.
        const auto it = sounds.find(name != nullptr ? name : "");
        return it != sounds.end() ? it->second : 0;
    }
    std::uint32_t play_sound(std::uint32_t sound, float volume) override {
        plays.emplace_back(sound, volume);
        return 1;
    }
    std::map<std::string, std::uint32_t> sounds;
    std::vector<std::pair<std::uint32_t, float>> plays;
};

// Sets up three banks: MENU with two sounds, MECHLAB and OTHER with one each. The configuration
// has to be taken before a screen can add any of them.
class MenuSounds : public SoundTest {
protected:
    void SetUp() override {
        SoundTest::SetUp();
        quality = 1;
        write_archive("soundsM.qbd",
                      {{"a.wav", good_wave()}, {"b.wav", good_wave()}, {"c.wav", good_wave()}});
        ASSERT_EQ(configure(R"(
SYNTAX 2
SETS (
  MENU ((menu_rollover "a.wav") (menu_select "b.wav"))
  MECHLAB ((box_rollover "c.wav"))
  OTHER ((other "a.wav"))
)
)"),
                  1);
        qtwod::set_current_host(&host);
    }
    void TearDown() override {
        // The host is a member of this fixture, so the global pointer to it must not outlive the
        // test.
        qtwod::set_current_host(nullptr);
        SoundTest::TearDown();
    }
    // The bank found is used without a null check, so ask only for names in the configuration.
    static bool loaded(const char* bank) { return qsnd::find_bank(bank)->loaded != 0; }

    SoundHost host;
};

TEST_F(MenuSounds, ABankSharedByTwoScreensIsLoadedOnceAndUnloadedWithTheLast) {
    {
        korv3::ScreenSounds briefing;
        briefing.add("MENU");
        // Taken once MENU is in, so that later growth shows only what the second screen loads.
        const std::size_t buffers = out.buffer_count();
        EXPECT_TRUE(loaded("MENU"));
        korv3::ScreenSounds debriefing;
        debriefing.add("MENU");
        debriefing.add("MECHLAB");
        debriefing.add("MENU");
        // The second screen added MENU twice but counts once: one for each screen makes 2.
        EXPECT_EQ(korv3::screen_bank_count("MENU"), 2);
        EXPECT_EQ(korv3::screen_bank_count("MECHLAB"), 1);
        EXPECT_EQ(debriefing.banks(), (std::vector<std::string>{"MENU", "MECHLAB"}));
        // The one new buffer is MECHLAB's single sound; loading MENU again would have added its
        // two sounds as well.
        EXPECT_EQ(out.buffer_count(), buffers + 1) << "MENU not loaded again";
        debriefing.release();
        EXPECT_TRUE(debriefing.banks().empty());
        // The count went from 2 to 1, so MENU stays, while MECHLAB went from 1 to 0 and was
        // unloaded.
        EXPECT_TRUE(loaded("MENU"));
        EXPECT_FALSE(loaded("MECHLAB"));
        EXPECT_EQ(korv3::screen_bank_count("MENU"), 1);
    }
    // The briefing screen went: its destructor let go.
    EXPECT_FALSE(loaded("MENU"));
    EXPECT_EQ(korv3::screen_bank_count("MENU"), 0);
}

TEST_F(MenuSounds, ABankOthersLoadedOrTheConfigurationLacksIsNotTaken) {
    // Loaded directly, without a screen, so its screen count is 0 when the screen asks for it.
    ASSERT_EQ(qsnd::load_bank("OTHER"), 1);
    korv3::ScreenSounds screen;
    screen.add("OTHER");
    screen.add("NOSUCH");
    screen.add(nullptr);
    EXPECT_TRUE(screen.banks().empty());
    screen.release();
    // The screen never took the bank, so its release must not unload it.
    EXPECT_TRUE(loaded("OTHER"));
}

TEST_F(MenuSounds, WithoutSmallFixesNothingIsLoadedGivenOrSubstituted) {
    // The host does know these names, so the zeros below come from the switch and not from missing
    // sounds.
    host.sounds = {{"menu_rollover", 7}, {"menu_select", 8}, {"icon_select", 9}};
    korv3::switches().small_fixes = 0;
    korv3::ScreenSounds screen;
    screen.add("MENU");
    EXPECT_FALSE(loaded("MENU"));
    qtwod::Control button;
    button.rollover_volume = 0.5f;
    korv3::set_menu_button_sounds(button);
    EXPECT_EQ(button.rollover_sound, 0u);
    EXPECT_EQ(button.activate_sound, 0u);
    // The volume moves from 0.5 to 1 even with the switch off, because it is set wherever the
    // sound is 0.
    EXPECT_EQ(button.rollover_volume, 1.0f);
    EXPECT_EQ(korv3::menu_sound("icon_select"), 0u);
    korv3::play_menu_sound("icon_select");
    EXPECT_TRUE(host.plays.empty());
    EXPECT_EQ(korv3::menu_sound_substitute("lab_select"), nullptr);
}

TEST_F(MenuSounds, ButtonsGetTheStandardSoundsWhereTheyHaveNone) {
    host.sounds = {{"menu_rollover", 7}, {"menu_select", 8}, {"icon_select", 9}};
    qtwod::Control plain;
    korv3::set_menu_button_sounds(plain);
    EXPECT_EQ(plain.rollover_sound, 7u);
    EXPECT_EQ(plain.activate_sound, 8u);
    qtwod::Control own;
    // A control with its own rollover sound keeps both that sound and its volume of 0.25; the
    // select sound is decided separately and is still filled in.
    own.rollover_sound = 3;
    own.rollover_volume = 0.25f;
    korv3::set_menu_button_sounds(own);
    EXPECT_EQ(own.rollover_sound, 3u);
    EXPECT_EQ(own.rollover_volume, 0.25f);
    EXPECT_EQ(own.activate_sound, 8u);

    EXPECT_EQ(korv3::menu_sound("icon_select"), 9u);
    korv3::play_menu_sound("icon_select");
    korv3::play_menu_sound("missing");
    // The unknown name loads as 0 and is never passed on, so one play is recorded.
    EXPECT_EQ(host.plays, (std::vector<std::pair<std::uint32_t, float>>{{9u, 1.0f}}));
}

TEST(MenuSoundSubstitute, TheThreeSubstitutes) {
    // This test has no fixture, so it puts the switches back to their defaults itself, in case an
    // earlier test turned the small fixes off.
    korv3::switches() = korv3::Switches{};
    const std::pair<const char*, const char*> table[] = {
        {"lab_select", "box_rollover"},
        {"brief_rollover", "menu_rollover"},
        {"brief_select", "menu_select"},
        {"LAB_SELECT", nullptr},
        {"lab_select ", nullptr},
        {"", nullptr},
        {nullptr, nullptr},
    };
    for (const auto& [name, instead] : table) {
        // Names the failing row; a null name needs its own text here.
        SCOPED_TRACE(name != nullptr ? name : "(none)");
        const char* got = korv3::menu_sound_substitute(name);
        if (instead == nullptr) {
            EXPECT_EQ(got, nullptr);
        } else {
            ASSERT_NE(got, nullptr);
            EXPECT_STREQ(got, instead);
        }
    }
}

}  // namespace
