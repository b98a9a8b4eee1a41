// The briefing screen over a synthetic briefing.qrd, the measuring 2D test
// host and a facade that records the operations it is asked for: the
// construction (sections, binds, map folder and picture, the loading layout,
// the facade's pointer), the voice and the map objects one a frame, L only
// once loaded, the transport slider, the reallocation list and the maker the
// menu routine uses.

#include "korv3/app/briefing_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "draxel/qreader/node.h"
#include "draxel/qreader/node_writer.h"
#include "draxel/qreader/text_form.h"
#include "draxel/qtwod/tests/text_host.h"
#include "draxel/switches/switches.h"
#include "korv3/app/tests/engine_record.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/mechconfig/config_item.h"
#include "korv3/mechconfig/store.h"
#include "korv3/pilot/game.h"
#include "korv3/pilot/pilot_file.h"
#include "testing/qrd_entry_source.h"

namespace korv3 {
// The engine table's index of a rating (weights.h, whose engine record's name
// the facade's base class also has).
std::uint32_t engine_index(std::int32_t rating);
}  // namespace korv3

namespace {

using korv3::app_test::FakeClock;
using korv3::app_test::record_with;

// The rows of a store list that name items (headings carry the value 0).
std::int32_t items_listed(const korv3::StoreList& list) {
    std::int32_t n = 0;
    for (const auto& e : list.entries) n += e.value != 0;
    return n;
}

// The binary form of a tree written in the reader's text form.
std::string qrd_of(const std::string& text) {
    std::string copy = text;
    std::FILE* f = fmemopen(copy.data(), copy.size(), "rb");
    if (f == nullptr) return {};
    qrdr::Node* tree = qrdr::read_text_file(f);
    std::fclose(f);
    if (tree == nullptr) return {};
    std::vector<std::uint8_t> bytes;
    qrdr::write_node(bytes, *tree);
    qrdr::free_node(tree);
    return std::string(bytes.begin(), bytes.end());
}

constexpr const char* kButtonEntry = "(POSITION (10 10) BITMAP (\"button\"))";

std::string briefing_file() {
    std::string buttons;
    for (const char* name : {"ABORT", "LAUNCH", "MECHLAB", "REPLAY", "SALVAGE", "LOADING", "REALLOC_OK"})
        buttons += std::string("\"") + name + "\" " + kButtonEntry + " ";
    return std::string("(c1m2 (MAP \"map_c1\" BUTTONS (TRANSPORT_PROGRESS ") + kButtonEntry +
           ") SOUND (\"voice_c1m2\" MARKERS ((circle (at (100 100)) text (at (5 5) string \"A\")) "
           "(line (points ((0 0) (9 9)))))))"
           " default (SOUND (\"voice_default\"))"
           " BRIEFINGDIALOG (BUTTONS (" +
           buttons + " REALLOC_LIST " + kButtonEntry + ")))";
}

class RecordingEngine : public korv3::GameEngine {
public:
    explicit RecordingEngine(const korv3::Platform& record) : GameEngine(record, "kv3") {}
    std::int64_t unported(const char* name, qgame::UnportedArgs args) override {
        std::string line = name != nullptr ? name : "";
        for (std::size_t i = 0; i < args.size(); ++i) line += " " + std::to_string(args[i].value);
        calls.push_back(line);
        const auto it = answers.find(name != nullptr ? name : "");
        return it != answers.end() ? it->second : 0;
    }
    std::uint32_t find_sound(const char* name) override { return std::string(name) == "voice_c1m2" ? 9 : 0; }
    void play_sound(std::uint32_t sound, float) override { calls.push_back("play " + std::to_string(sound)); }
    void stop_sound(std::uint32_t sound) override { calls.push_back("stop " + std::to_string(sound)); }
    const char* text_of_id(std::int32_t) override { return "Version"; }
    std::int32_t load_sound_bank(const char*) override { return 0; }
    void sound_frame(std::int32_t, bool) override { calls.push_back("sound_frame"); }
    void flush_keyboard() override { calls.push_back("flush"); }
    // The voice: the marker callback kept, its sound's playing copy 0x77.
    bool set_marker_callback(std::uint32_t sound, void (*callback)(std::int32_t)) override {
        calls.push_back("marker_callback " + std::to_string(sound));
        marker = callback;
        return sound != 0;
    }
    std::uint32_t play_sound_instance(std::uint32_t sound, float) override {
        calls.push_back("play " + std::to_string(sound));
        return sound == 9 ? kPlaying : 0;
    }
    bool sound_playing(std::uint32_t playing) override { return playing == kPlaying && voice_playing; }
    bool launch_mission() override {
        calls.push_back("launch");
        return launch_answer;
    }
    bool open_lab(std::uint32_t store, bool stock_only) override {
        calls.push_back("open_lab " +
                        std::string(object_for_handle<korv3::Store>(store) == lab_store ? "store" : "?") +
                        (stock_only ? " stock" : ""));
        return true;
    }
    bool unload_mission(std::int32_t full) override {
        calls.push_back("unload " + std::to_string(full));
        return true;
    }
    static constexpr std::uint32_t kPlaying = 0x77;
    void (*marker)(std::int32_t) = nullptr;
    bool voice_playing = true;
    bool launch_answer = false;
    // The store the lab is expected to be opened on.
    korv3::Store* lab_store = nullptr;
    std::vector<std::string> calls;
    std::map<std::string, std::int64_t> answers;
};

// The screen with the mission's load flag and the keys in the test's hands.
class TestBriefing : public korv3::BriefingScreen {
public:
    using BriefingScreen::BriefingScreen;
    bool mission_loaded() override { return loaded; }
    std::uint32_t key_state(std::int32_t code) override { return code == pressed ? 1u : 0u; }
    bool loaded = false;
    std::int32_t pressed = -1;
};

class BriefingScreenTest : public ::testing::Test {
protected:
    BriefingScreenTest() : engine(record_with(clock)) {
        // The fixed states the briefing moves to are written down by their ids.
        engine.fixed_state_by_id = [this](std::int32_t id) -> qgame::State* {
            engine.calls.push_back("switch " + std::to_string(id));
            return nullptr;
        };
        engine.fixed_shell_state = [this](std::uint32_t address) -> korv3::MenuStateCalls* {
            engine.calls.push_back("shell state " + std::to_string(address));
            return nullptr;
        };
        saved_ = korv3::switches();
        korv3::switches().rate_fixes = 0;
        host.fonts["debug_font"] = 12;
        host.add_picture("button", 100, 30);
        host.add_picture("map_c1", 640, 480);
        qtwod::set_current_host(&host);
        entries.put("briefing.qrd", qrd_of(briefing_file()));
        korv3::briefing_marker() = -1;
        korv3::briefing_voice() = 0;
    }
    ~BriefingScreenTest() override {
        qtwod::set_current_host(nullptr);
        korv3::switches() = saved_;
    }
    // The pilot's campaign game, made current and past its first mission
    // (operation 2, mission 3); the pilot is never written.
    static korv3::CampaignGame* campaign_past_first_mission(korv3::PilotFile& pilot) {
        pilot.changed = false;
        korv3::CampaignGame* campaign = pilot.campaign_game();
        if (campaign == nullptr) return nullptr;
        pilot.current = campaign;
        campaign->operation = 2;
        campaign->mission = 3;
        return campaign;
    }
    bool shown(const qtwod::Object2D& o) const { return (o.flags & qtwod::kHidden) == 0; }

    FakeClock clock;
    RecordingEngine engine;
    qtwod_test::TextHost host;
    kv3test::QrdEntrySource entries;

private:
    korv3::Switches saved_;
};

TEST_F(BriefingScreenTest, ConstructionLaysOutTheLoadingScreen) {
    {
        TestBriefing screen(&engine, 0x01000000, "c1m2", false);
        EXPECT_EQ(engine.briefing_screen, &screen);
        EXPECT_NE(host.take().find("path data/common/images/maps"), std::string::npos)
            << "the map folder is the game's own images folder's, not a path climbing out";
        EXPECT_EQ(screen.map_folder, "data/common/images/maps");
        EXPECT_EQ(host.name_of(screen.map_image.picture), "map_c1");
        EXPECT_TRUE(screen.slider_bound);
        for (auto& b : screen.buttons) {
            EXPECT_EQ(b->owner, &screen);
            EXPECT_EQ(b->enabled, 0) << "nothing is usable while the mission loads";
        }
        EXPECT_TRUE(shown(*screen.buttons[korv3::kBriefLoading]));
        EXPECT_FALSE(shown(screen.realloc_list));
        EXPECT_FALSE(shown(screen.realloc_ok));
        EXPECT_STREQ(screen.version_text.text, "Version 1.2");
        EXPECT_EQ(screen.version_text.x_ + screen.version_text.laid_width, 640 - 5);
        // voice, marker 0, circle, text, marker 1, line, the last marker.
        EXPECT_EQ(screen.controller->script.steps.size(), 7u);
        EXPECT_EQ(screen.briefing_tree, nullptr) << "the file is let go once laid out";
    }
    EXPECT_EQ(engine.briefing_screen, nullptr);
    // A missing section falls back to "default".
    TestBriefing other(&engine, 0x01000000, "c9m9", false);
    ASSERT_EQ(other.controller->script.steps.size(), 2u);
    EXPECT_EQ(static_cast<korv3::BriefingVoice*>(other.controller->script.steps[0].get())->sound,
              "voice_default");
}

TEST_F(BriefingScreenTest, TheVoicePlaysAndTheObjectsAppearOneAFrame) {
    TestBriefing screen(&engine, 0x01000000, "c1m2", true);
    EXPECT_EQ(engine.calls.front(), "sound_frame");
    EXPECT_FALSE(screen.controller->playing) << "the script waits for the engine's start";
    engine.start_briefing();
    EXPECT_TRUE(screen.controller->playing);
    auto& items = screen.controller->script.map_items;
    ASSERT_EQ(items.size(), 3u);
    engine.calls.clear();
    screen.update_screen(1.0 / 30);
    EXPECT_EQ(engine.calls.front(), "marker_callback 9");
    EXPECT_EQ(engine.calls[1], "play 9");
    EXPECT_EQ(korv3::briefing_voice(), RecordingEngine::kPlaying) << "the voice is its playing copy";
    ASSERT_NE(engine.marker, nullptr);
    screen.update_screen(1.0 / 30);
    EXPECT_FALSE(shown(*items[0]));
    engine.marker(0);                // the sound service passes the voice's first marker
    screen.update_screen(1.0 / 30);  // marker 0 passes
    screen.update_screen(1.0 / 30);  // the circle
    EXPECT_TRUE(shown(*items[0]));
    EXPECT_FALSE(shown(*items[1]));
    screen.update_screen(1.0 / 30);  // the text
    EXPECT_TRUE(shown(*items[1]));
    EXPECT_FALSE(shown(*items[2]));

    // Space stops the script: the keys are flushed and the voice stopped; what is shown stays.
    screen.pressed = 57;
    engine.calls.clear();
    screen.update_screen(1.0 / 30);
    EXPECT_EQ(engine.calls.front(), "flush");
    EXPECT_NE(std::find(engine.calls.begin(), engine.calls.end(),
                        "stop " + std::to_string(RecordingEngine::kPlaying)),
              engine.calls.end())
        << "the playing copy is what is stopped";
    EXPECT_FALSE(screen.controller->playing);
    EXPECT_EQ(korv3::briefing_voice(), 0u);
    EXPECT_TRUE(shown(*items[1]));
}

TEST_F(BriefingScreenTest, LLaunchesOnlyOnceLoaded) {
    TestBriefing screen(&engine, 0x01000000, "c1m2", false);
    screen.pressed = 38;
    screen.update_screen(1.0 / 30);
    for (const std::string& c : engine.calls) EXPECT_EQ(c.find("launch"), std::string::npos) << c;
    EXPECT_EQ(screen.buttons[korv3::kBriefLaunch]->enabled, 0);

    screen.pressed = -1;
    screen.loaded = true;
    screen.update_screen(1.0 / 30);
    EXPECT_EQ(screen.buttons[korv3::kBriefLaunch]->enabled, 1);
    EXPECT_FALSE(shown(*screen.buttons[korv3::kBriefLoading]));
    EXPECT_EQ(screen.buttons[korv3::kBriefSalvage]->enabled, 0) << "no game: no salvage";

    engine.calls.clear();
    engine.launch_answer = true;
    screen.pressed = 38;
    screen.update_screen(1.0 / 30);
    EXPECT_EQ(engine.calls, (std::vector<std::string>{"launch", "switch 5"}));
}

// The debug box shows only while the application's debug-text switch is on.
TEST_F(BriefingScreenTest, TheDebugBoxFollowsTheDebugTextSwitch) {
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on);
        engine.app_debug_text = [on] { return on; };
        TestBriefing screen(&engine, 0x01000000, "c1m2", false);
        EXPECT_EQ(shown(screen.debug_box), on);
    }
    engine.app_debug_text = nullptr;
}

// The commands reach the facade's own operations: the result, the unload and
// the main menu for ABORT; the unload and the main menu after a failed launch;
// the lab on the game's store; the second Salvage state.
TEST_F(BriefingScreenTest, TheCommandsReachTheFacade) {
    korv3::PilotFile pilot("Briefed");
    pilot.changed = false;
    pilot.current = pilot.action.get();
    korv3::PilotFile* before = korv3::current_pilot();
    korv3::current_pilot() = &pilot;
    engine.lab_store = &pilot.action->store;
    struct Case {
        std::int32_t command;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {korv3::kBriefAbort, {"unload 1", "switch 2"}},
        {korv3::kBriefLaunch, {"launch", "unload 1", "switch 2"}},
        {korv3::kBriefMechLab, {"open_lab store"}},
        {korv3::kBriefSalvage, {"shell state " + std::to_string(0x608bd8)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        TestBriefing screen(&engine, 0x01000000, "c1m2", false);
        screen.loaded = true;
        screen.update_screen(1.0 / 30);
        engine.calls.clear();
        screen.on_command(c.command, 0, 0);
        std::vector<std::string> asked;
        for (const std::string& call : engine.calls)
            if (call.rfind("stop", 0) != 0) asked.push_back(call);
        EXPECT_EQ(asked, c.calls);
    }
    // Without a pilot the lost mission's result is reported as its old routine.
    korv3::current_pilot() = nullptr;
    {
        TestBriefing screen(&engine, 0x01000000, "c1m2", false);
        screen.loaded = true;
        screen.update_screen(1.0 / 30);
        engine.calls.clear();
        screen.on_command(korv3::kBriefAbort, 0, 0);
        EXPECT_EQ(engine.calls.front(), "0x00478f10 0 0");
    }
    korv3::current_pilot() = before;
}

// The script's last marker waits until the voice no longer plays.
TEST_F(BriefingScreenTest, TheLastMarkerWaitsForTheVoiceToEnd) {
    TestBriefing screen(&engine, 0x01000000, "c1m2", false);
    engine.start_briefing();
    screen.update_screen(1.0 / 30);  // the voice
    engine.marker(0);
    engine.marker(1);
    for (int i = 0; i < 8; ++i) screen.update_screen(1.0 / 30);
    auto& steps = screen.controller->script.steps;
    ASSERT_EQ(steps.size(), 7u);
    EXPECT_TRUE(screen.controller->playing);
    engine.voice_playing = false;
    screen.update_screen(1.0 / 30);
    screen.update_screen(1.0 / 30);
    for (const auto& item : screen.controller->script.map_items) EXPECT_TRUE(shown(*item));
    EXPECT_EQ(korv3::briefing_marker(), 1);
}

TEST_F(BriefingScreenTest, TheFacadeReachesTheSliderAndTheDebugBox) {
    TestBriefing screen(&engine, 0x01000000, "c1m2", false);
    engine.set_briefing_progress(0.5f);
    EXPECT_FLOAT_EQ(screen.progress_target, 0.5f);
    screen.update_screen(1.0 / 30);
    screen.update_screen(1.0 / 30);
    EXPECT_NEAR(screen.transport_slider.value, 0.01f, 1e-6f)
        << "0.005 a frame with the frame-time switch off";
    korv3::switches().rate_fixes = 1;
    screen.update_screen(0.1);
    EXPECT_NEAR(screen.transport_slider.value, 0.01f + 0.005f * 3.0f, 1e-6f);
    screen.loaded = true;
    screen.update_screen(1.0 / 30);
    EXPECT_FLOAT_EQ(screen.transport_slider.value, 1.0f);
    engine.briefing_line("loading the world");
    EXPECT_STREQ(screen.debug_box.current_line().text, "loading the world");
}

TEST_F(BriefingScreenTest, TheReallocationListShowsTheOverflowAndOkHidesIt) {
    TestBriefing screen(&engine, 0x01000000, "c1m2", false);
    screen.loaded = true;
    screen.update_screen(1.0 / 30);
    engine.show_reallocation(true);
    EXPECT_FALSE(screen.list_shown) << "an empty overflow shows no list";
    screen.controller->overflow_store.add_base(3);
    engine.show_reallocation(true);
    EXPECT_TRUE(screen.list_shown);
    EXPECT_TRUE(shown(screen.realloc_list));
    EXPECT_EQ(items_listed(screen.realloc_list), 1) << "the chassis, under its heading";
    for (auto& b : screen.buttons) EXPECT_EQ(b->enabled, 0);
    screen.controller->start_script();
    screen.realloc_ok.click();
    EXPECT_FALSE(screen.list_shown);
    EXPECT_FALSE(shown(screen.realloc_list));
    EXPECT_EQ(screen.buttons[korv3::kBriefAbort]->enabled, 1);
    EXPECT_TRUE(screen.controller->playing) << "OK does not stop the briefing";
}

// A campaign pilot with two field bases and 700 tons of items and six mechs
// in the game's store: once loaded the store keeps at most 600 tons and four
// mechs, the rest goes to the salvage store and the reallocation list, which
// the engine shows.
TEST_F(BriefingScreenTest, TwoFieldBasesKeepSixHundredTonsAndFourMechs) {
    korv3::PilotFile pilot("Briefed");
    korv3::CampaignGame* campaign = campaign_past_first_mission(pilot);
    ASSERT_NE(campaign, nullptr);
    campaign->field_bases = 2;
    const auto engine_item = static_cast<std::int32_t>(korv3::engine_index(300));
    double tons = 0;
    while (tons < 700.0) {
        campaign->store.add_engine(engine_item, 1);
        tons = 0;
        for (const auto& i : campaign->store.items) tons += i->kind() == 0 ? 0.0 : i->mass(-1);
    }
    for (int m = 0; m < 6; ++m) campaign->store.add_base(m);
    korv3::PilotFile* before = korv3::current_pilot();
    korv3::current_pilot() = &pilot;
    {
        TestBriefing screen(&engine, 0x01000000, "c1m2", false);
        screen.loaded = true;
        screen.update_screen(1.0 / 30);
        EXPECT_EQ(screen.buttons[korv3::kBriefMechLab]->enabled, 1) << "a campaign past its first mission";
        EXPECT_EQ(screen.buttons[korv3::kBriefSalvage]->enabled, 1);
        double kept = 0;
        std::int64_t mechs = 0;
        for (const auto& i : campaign->store.items) {
            if (i->kind() == 0)
                mechs += i->count;
            else
                kept += i->mass(-1);
        }
        EXPECT_LE(kept, 600.0);
        EXPECT_EQ(mechs, 4);
        EXPECT_GT(campaign->salvage.count(), 0);
        engine.show_reallocation(true);
        EXPECT_TRUE(screen.list_shown);
        std::int32_t listable = 0;
        for (const auto& i : screen.controller->overflow_store.items)
            listable += i->kind() >= 0 && i->kind() <= 3;
        EXPECT_EQ(items_listed(screen.realloc_list), listable);
    }
    korv3::current_pilot() = before;
}

// The lab opened by MECHLAB edits the game's and the salvage's items together
// in the work store; when it returns (the briefing's state resumed with the
// lab's 4 restarts the briefing), what it left there goes back into the two
// stores: a configuration it replaced shows its items in the store, the new
// one's are gone from it, and the script starts again.
TEST_F(BriefingScreenTest, WhatTheLabLeftInTheWorkStoreGoesBackToTheStores) {
    korv3::PilotFile pilot("Briefed");
    korv3::CampaignGame* campaign = campaign_past_first_mission(pilot);
    ASSERT_NE(campaign, nullptr);
    korv3::Store items(0);
    korv3::ConfigItem* old_weapon = items.add_weapon(6, 1);
    korv3::ConfigItem* new_weapon = items.add_weapon(7, 1);
    campaign->store.add_copy(old_weapon, 1);
    campaign->salvage.add_copy(new_weapon, 2);
    korv3::PilotFile* before = korv3::current_pilot();
    korv3::current_pilot() = &pilot;
    {
        TestBriefing screen(&engine, 0x01000000, "c1m2", false);
        const std::uint32_t address = engine.register_screen(&screen, 70200);
        screen.loaded = true;
        screen.update_screen(1.0 / 30);
        engine.lab_store = &screen.controller->work_store;
        engine.calls.clear();
        screen.on_command(korv3::kBriefMechLab, 0, 0);
        EXPECT_EQ(engine.calls.back(), "open_lab store");
        // The lab gives back the replaced configuration's two of weapon 6 and
        // takes one of weapon 7 for the new one.
        korv3::Store& lab = screen.controller->work_store;
        EXPECT_EQ(lab.count_of(old_weapon), 1);
        EXPECT_EQ(lab.count_of(new_weapon), 2);
        lab.add_copy(old_weapon, 2);
        lab.remove_count(new_weapon, 1);
        engine.restart_briefing(address);
        EXPECT_EQ(campaign->store.count_of(old_weapon) + campaign->salvage.count_of(old_weapon), 3);
        EXPECT_EQ(campaign->store.count_of(new_weapon) + campaign->salvage.count_of(new_weapon), 1);
        EXPECT_TRUE(screen.controller->playing) << "the script starts again";
        // A second return without the lab in between changes nothing.
        engine.restart_briefing(address);
        EXPECT_EQ(campaign->store.count_of(old_weapon) + campaign->salvage.count_of(old_weapon), 3);
        EXPECT_EQ(campaign->store.count_of(new_weapon) + campaign->salvage.count_of(new_weapon), 1);
    }
    korv3::current_pilot() = before;
}

}  // namespace
