// The facade's input and sound slots: each reaches the input or sound module
// one to one (the mouse and joystick rows of the command map crossed as the old
// table had them), and handles of what the sound module frees are dropped.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "draxel/qin/command_map.h"
#include "draxel/qin/input_state.h"
#include "draxel/qsnd/sound_state.h"
#include "korv3/calls/call_tables.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/engine/base/tests/fake_platform.h"
#include "korv3/options/detail_options.h"

namespace {

using korv3::GameEngine;

// Every test builds its engine as a local in its body, so the engine is destroyed before TearDown
// puts the process-wide input and sound state back to its start values.
class FacadeDevicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here skips the test body, so no test runs beside a facade that an
        // earlier one left behind.
        ASSERT_EQ(korv3::current_engine, nullptr);
        korv3::unwire_call_tables();
    }
    void TearDown() override {
        qin::command_map_release();
        qin::input_state() = qin::InputState{};
        qsnd::sound_state() = qsnd::SoundState{};
        qsnd::sound_device() = qsnd::SoundDevice{};
        korv3::unwire_call_tables();
    }
    // Held by the fixture so that it outlives the engine a test builds on it.
    fakeplat::Record fake;
};

TEST_F(FacadeDevicesTest, InputCountsAndAStopBeforeAnyStart) {
    GameEngine engine(fake.platform(), "");
    EXPECT_EQ(engine.input_stop(0), 1) << "never started";
    EXPECT_EQ(engine.pointer_release(), 0);
    EXPECT_EQ(engine.pointer_release(), 0) << "not below 0";
    // The call answers the old value and stores the new one. Swapping 5 for 5 reads the start
    // value without changing it; the next call stores 2 and still gets 5 back.
    EXPECT_EQ(engine.swap_input_value(5), 5) << "the input state's start value";
    EXPECT_EQ(engine.swap_input_value(2), 5);
    EXPECT_FALSE(engine.joystick_in_use());
    EXPECT_EQ(engine.input_device(), engine.input_device()) << "one record, one handle";
    EXPECT_EQ(engine.object_for_handle<qin::InputState>(engine.input_device()), &qin::input_state());
}

TEST_F(FacadeDevicesTest, BindingsGoOneToOneWithTheMouseAndJoystickRowsCrossed) {
    GameEngine engine(fake.platform(), "");
    engine.new_command_map(20, "TestCmdMap");
    // A key another command had leaves that command without it.
    engine.bind_key(0x10, 3);
    engine.bind_key(0x10, 5);
    EXPECT_EQ(engine.command_key(3), 0);
    EXPECT_EQ(engine.command_key(5), 0x10);
    EXPECT_EQ(engine.key_command(0x10), 5);
    engine.bind_key2(0x11, 6);
    EXPECT_EQ(engine.command_key2(6), 0x11);
    EXPECT_EQ(engine.key2_command(0x11), 6);

    // Slots 290, 294 and 298 are the joystick's; 291, 295 and 299 the mouse's.
    engine.bind_mouse(2, 7);
    // Both bind slots take the button first and the command second. The module's own rows are read
    // here as well, because the facade's readers cross the rows the same way as its setters and a
    // round trip through the facade alone would not show the crossing.
    EXPECT_EQ(qin::command_button(7), 2);
    EXPECT_EQ(engine.command_mouse(7), 2);
    EXPECT_EQ(engine.mouse_command(2), 7);
    engine.bind_joystick(1, 8);
    EXPECT_EQ(qin::command_mouse_button(8), 1);
    EXPECT_EQ(engine.command_joystick(8), 1);
    EXPECT_EQ(engine.joystick_command(1), 8);

    // A name the module does not have leaves an empty text.
    char name[16] = "junk";
    // The buffer starts filled, so an empty result proves that the call wrote to it.
    engine.command_name(19, name, sizeof name);
    EXPECT_STREQ(name, "");
    engine.command_name(19, nullptr, 0);  // no buffer: nothing written
}

class FakeForce : public GameEngine::ForceEffects {
public:
    explicit FakeForce(std::vector<std::string>& log) : log_(log) {}
    ~FakeForce() override { log_.push_back("deleted"); }
    void install() override { log_.push_back("install"); }
    void uninstall() override { log_.push_back("uninstall"); }
    void spring(bool start) override { log_.push_back(start ? "spring stop, start" : "spring stop"); }

private:
    // The destructor still writes here, so the vector must outlive the engine that owns the bank.
    std::vector<std::string>& log_;
};

TEST_F(FacadeDevicesTest, ForceStartReplacesTheBankAndItsHandle) {
    std::vector<std::string> log;
    {
        GameEngine engine(fake.platform(), "");
        engine.set_spring(0, 1);  // no bank: nothing
        EXPECT_EQ(engine.force_start(), 0u) << "no bank maker yet: the report answers 0";
        engine.make_force_effects = [&log](platform::ForceDevice*) {
            return std::make_unique<FakeForce>(log);
        };
        const std::uint32_t first = engine.force_start();
        ASSERT_NE(first, 0u);
        const std::uint32_t second = engine.force_start();
        EXPECT_NE(second, first);
        EXPECT_EQ(engine.object_for_handle<GameEngine::ForceEffects>(first), nullptr);
        EXPECT_EQ(engine.object_for_handle<GameEngine::ForceEffects>(second), engine.force_effects());
        engine.set_spring(0, 0);
        engine.set_spring(0, 1);
        // The second start removes the old bank completely before the new one is installed:
        // install, then uninstall and deleted, then install again. The two spring calls follow,
        // where 0 only stops the spring and 1 stops it and starts it.
        const std::vector<std::string> expected = {"install", "uninstall",   "deleted",
                                                   "install", "spring stop", "spring stop, start"};
        EXPECT_EQ(log, expected);
        log.clear();
    }
    EXPECT_EQ(log, (std::vector<std::string>{"uninstall", "deleted"})) << "the facade's end deletes the bank";
}

TEST_F(FacadeDevicesTest, SoundListsAndQueuesByHandle) {
    GameEngine engine(fake.platform(), "");
    engine.free_sound_list(0x100050);  // names nothing: nothing happens
    engine.stop_sound_list(0);
    const std::uint32_t list = engine.pause_sounds();
    ASSERT_NE(list, 0u);
    engine.resume_sounds(list);
    engine.free_sound_list(list);
    EXPECT_EQ(engine.object_for_handle<qsnd::Snapshot>(list), nullptr);
    engine.free_sound_list(list);  // once only

    EXPECT_EQ(engine.take_sound_queue(), 0u) << "no list of playing groups";
    // The list has one owner at a time. Taking it empties the sound state's pointer and answers a
    // handle, and giving it back restores the pointer and drops the handle.
    qsnd::sound_state().playing_groups = std::make_unique<qsnd::GroupList>();
    const std::uint32_t queue = engine.take_sound_queue();
    ASSERT_NE(queue, 0u);
    EXPECT_EQ(qsnd::sound_state().playing_groups, nullptr);
    engine.give_sound_queue(queue);
    EXPECT_EQ(engine.object_for_handle<qsnd::GroupList>(queue), nullptr);
    // If the old handle still resolved, this would delete the list that the sound state owns
    // again; the next check sees that it is still there.
    engine.free_sound_queue(queue);  // already handed back: nothing
    ASSERT_NE(qsnd::sound_state().playing_groups, nullptr) << "handed back";
    const std::uint32_t again = engine.take_sound_queue();
    // The other way to end a taken queue: it is freed and not handed back, and its handle goes as
    // well.
    engine.free_sound_queue(again);
    EXPECT_EQ(engine.object_for_handle<qsnd::GroupList>(again), nullptr);
    EXPECT_EQ(engine.find_sound("nothing"), 0u);
    EXPECT_EQ(engine.music_track_count(), 0) << "the music is not open";
}

TEST_F(FacadeDevicesTest, TheSoundModuleTellsTheFacadeOfReleasedInstancesWhileItLives) {
    {
        GameEngine engine(fake.platform(), "");
        (void)engine.sound_start(0, 0, 0);
        EXPECT_TRUE(qsnd::sound_device().instance_released);
        (void)engine.sound_stop();
    }
    // The hook sits in the process-wide device record and outlasts the engine, so the engine has
    // to empty it when it is destroyed.
    EXPECT_FALSE(qsnd::sound_device().instance_released) << "no call into a facade that is gone";
}

}  // namespace
