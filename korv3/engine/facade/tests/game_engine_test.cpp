// The engine facade: what its construction and destruction set and undo (the
// current facade, the game clock's source, the wiring of the call tables, the
// menus' switches), its starting state, and the operations it carries out so
// far (reports, old globals, handles, the time step).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "draxel/qclass/node.h"
#include "draxel/qgame/unported.h"
#include "draxel/qmodel/camera_draw.h"
#include "draxel/qmodel/material.h"
#include "draxel/qmodel/model.h"
#include "draxel/qmodel/model_build.h"
#include "draxel/qvideo/draw2d.h"
#include "korv3/calls/call_tables.h"
#include "korv3/engine/base/game_clock.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/engine/base/wiring.h"
#include "korv3/mission/mission.h"
#include "korv3/net/message_layer.h"
#include "korv3/net/tests/fake_transport.h"
#include "korv3/pilot/pilot_file.h"
#include "platform/clock.h"

namespace {

using korv3::GameEngine;
using korv3::ObjectHandle;

// A clock that moves only when a test writes ms or when code calls delay, so the times a test
// expects are exact.
class FakeClock : public platform::Clock {
public:
    std::uint64_t ticks_ms() override { return ms; }
    void delay(std::uint32_t d) override { ms += d; }
    // Derived from the same ms field, so the two units cannot drift apart: 1050 ms reads as
    // 1,050,000,000 ns. The product is computed in 64 bits because ms is 64 bits wide.
    std::uint64_t ticks_ns() override { return ms * 1000000u; }
    std::uint64_t ms = 0;
};

// Every test starts with nothing wired and no current facade.
class GameEngineTest : public ::testing::Test {
protected:
    // The assertion stops a test whose predecessor left a facade behind, since its results would
    // depend on that one. The tables are emptied because wiring fills only empty entries; a
    // leftover entry would survive into the new facade.
    void SetUp() override {
        ASSERT_EQ(korv3::current_engine, nullptr);
        korv3::unwire_call_tables();
    }
    // Runs after the test body's locals are gone, so after its facades. It also clears entries
    // that a test put in by hand.
    void TearDown() override { korv3::unwire_call_tables(); }

    // The record keeps a bare pointer to the clock, so the clock must outlive the facade built
    // from it. The tests declare the clock before the facade for that reason. Fields not set here
    // keep their defaults, which the starting-state test relies on.
    korv3::Platform record_with(FakeClock& clock) {
        korv3::Platform record;
        record.clock = &clock;
        record.memory_mib = 512;
        record.window_width = 800;
        record.window_height = 600;
        // Adds 1 for opening and 100 for closing, so one sum tells both counts: one of each gives
        // 101, while two openings would give 2.
        record.open_port = [this](bool on) { port_mapping_calls += on ? 1 : 100; };
        return record;
    }

    // GoogleTest builds a new fixture object for each test, so this starts at 0 every time.
    int port_mapping_calls = 0;
};

// Only its address matters: it stands for a table entry that was filled before the facade was
// built.
void test_spin(float) {}

// Uses find on a const map, so asking for a label that was never reported gives 0 and adds
// nothing. Later checks that the log is empty stay meaningful.
std::uint32_t count_of(const GameEngine& engine, const char* label) {
    const auto& counts = engine.unported_log().counts();
    const auto it = counts.find(label);
    return it == counts.end() ? 0 : it->second;
}

// The inner scope ends the facade's life halfway through the test, so the second half sees what
// the destructor left. The clock sits outside the scope and still reads 1234 then, so the 0 from
// clock_ms shows that the source was detached.
TEST_F(GameEngineTest, ConstructionSetsProcessValuesAndDestructionClearsThemButTheSwitches) {
    FakeClock clock;
    clock.ms = 1234;
    {
        GameEngine engine(record_with(clock), "KORV3.EXE -nofmv");
        EXPECT_EQ(korv3::current_engine, &engine);
        EXPECT_EQ(korv3::wired_engine(), &engine);
        EXPECT_EQ(korv3::game_link().engine, &engine);
        EXPECT_EQ(korv3::clock_ms(), 1234u);
        EXPECT_TRUE(korv3::options_extras_enabled);
        EXPECT_TRUE(korv3::upgrades_menu_enabled);
        EXPECT_TRUE(korv3::mods_menu_enabled);
        EXPECT_TRUE(korv3::ia_mods_enabled);
        EXPECT_TRUE(korv3::mp_mods_enabled);
    }
    EXPECT_EQ(korv3::current_engine, nullptr);
    EXPECT_EQ(korv3::wired_engine(), nullptr);
    EXPECT_EQ(korv3::game_link().engine, nullptr);
    EXPECT_EQ(korv3::game_link().unported, nullptr);
    EXPECT_EQ(korv3::clock_ms(), 0u);
    // The switches stay on once a facade was built, even one destroyed at once.
    EXPECT_TRUE(korv3::options_extras_enabled);
    EXPECT_TRUE(korv3::upgrades_menu_enabled);
    EXPECT_TRUE(korv3::mods_menu_enabled);
    EXPECT_TRUE(korv3::ia_mods_enabled);
    EXPECT_TRUE(korv3::mp_mods_enabled);
}

// Building the second facade takes the process-wide values over from the first. The first one's
// destructor must therefore undo them only if they are still its own; otherwise the living facade
// would lose its wiring and clock.
TEST_F(GameEngineTest, DestroyingAFacadeThatIsNotCurrentLeavesTheCurrentOnesWiringAndClock) {
    FakeClock first_clock;
    first_clock.ms = 10;
    FakeClock second_clock;
    second_clock.ms = 20;
    auto first = std::make_unique<GameEngine>(record_with(first_clock), "first");
    auto second = std::make_unique<GameEngine>(record_with(second_clock), "second");
    EXPECT_EQ(korv3::current_engine, second.get());

    first.reset();
    EXPECT_EQ(korv3::current_engine, second.get());
    EXPECT_EQ(korv3::wired_engine(), second.get());
    EXPECT_EQ(korv3::game_link().engine, second.get());
    EXPECT_NE(korv3::part_node_calls().footfall, nullptr);
    // 20 is the second clock's reading. 10 would mean the first clock was still the source, and 0
    // that no source was left.
    EXPECT_EQ(korv3::clock_ms(), 20u);

    second.reset();
    EXPECT_EQ(korv3::current_engine, nullptr);
    EXPECT_EQ(korv3::game_link().engine, nullptr);
    EXPECT_EQ(korv3::part_node_calls().footfall, nullptr);
    EXPECT_EQ(korv3::clock_ms(), 0u);
}

// Deleting through a base pointer needs a virtual destructor in that base, so both bases are
// tried. Without it the behaviour is undefined, and the process-wide pointers could be left on
// freed memory.
TEST_F(GameEngineTest, DeletingThroughEitherBaseRunsTheFacadesDestruction) {
    FakeClock clock;
    qgame::Unported* as_unported = new GameEngine(record_with(clock), "a");
    delete as_unported;
    EXPECT_EQ(korv3::current_engine, nullptr);
    EXPECT_EQ(korv3::game_link().engine, nullptr);

    korv3::Engine* as_engine = new GameEngine(record_with(clock), "b");
    EXPECT_EQ(korv3::current_engine, as_engine);
    delete as_engine;
    EXPECT_EQ(korv3::current_engine, nullptr);
}

TEST_F(GameEngineTest, WiringFillsOnlyEmptyEntriesAndUnwiringClearsThem) {
    // Set before the facade exists, so that wiring finds this entry taken and must leave it alone.
    korv3::vehicle_callbacks().spin = &test_spin;
    FakeClock clock;
    {
        GameEngine engine(record_with(clock), "");
        EXPECT_EQ(korv3::vehicle_callbacks().spin, &test_spin);
        EXPECT_NE(korv3::part_node_calls().footfall, nullptr);
        EXPECT_NE(korv3::mech_callback_table().landing_shake, nullptr);
        const korv3::EngineLink& link = korv3::game_link();
        EXPECT_NE(link.unported, nullptr);
        EXPECT_NE(link.old_read, nullptr);
        EXPECT_NE(link.old_write, nullptr);
        EXPECT_NE(link.old_write8, nullptr);
        EXPECT_NE(link.current_game, nullptr);
        EXPECT_NE(link.old_global_5f4c8c, nullptr);

        // Unwiring and wiring again gives the same link and entries.
        const auto footfall = korv3::part_node_calls().footfall;
        // A null engine unwires everything, including the spin entry that the test itself had set.
        // The next wiring therefore finds spin empty and fills it, which is why the later check
        // asks only for a non-null entry and not for test_spin.
        korv3::wire_engine(nullptr);
        EXPECT_EQ(korv3::game_link().engine, nullptr);
        EXPECT_EQ(korv3::part_node_calls().footfall, nullptr);
        EXPECT_EQ(korv3::vehicle_callbacks().spin, nullptr);
        korv3::wire_engine(&engine);
        EXPECT_EQ(korv3::game_link().engine, &engine);
        EXPECT_EQ(korv3::part_node_calls().footfall, footfall);
        EXPECT_NE(korv3::vehicle_callbacks().spin, nullptr);
    }
    EXPECT_EQ(korv3::vehicle_callbacks().spin, nullptr);
    EXPECT_EQ(korv3::part_node_calls().footfall, nullptr);
    EXPECT_EQ(korv3::mech_callback_table().landing_shake, nullptr);
    EXPECT_EQ(korv3::game_link().old_read, nullptr);
}

TEST_F(GameEngineTest, TheSceneGraphTakesItsFrameStepFromTheGameClock) {
    // Any value other than the expected one will do: it shows that the 1000000 seen below was set
    // by the facade's construction.
    qcls::class_state().frame_counter = 7;
    // The game clock is process-wide, so its step is put back at the end for the tests that
    // follow.
    const float saved = korv3::game_clock.step;
    {
        FakeClock clock;
        GameEngine engine(record_with(clock), "");
        EXPECT_EQ(qcls::class_state().frame_counter, 1000000u);
        korv3::game_clock.step = 0.25f;
        // 0.25 is exact in binary and is handed on without arithmetic, so plain equality is enough
        // here.
        EXPECT_EQ(qcls::frame_step(), 0.25f);
    }
    // The game clock's step is still 0.25 at this point. The 0 shows that the scene graph has lost
    // its source, not that the step changed.
    EXPECT_EQ(qcls::frame_step(), 0.0f);
    korv3::game_clock.step = saved;
}

// Scrolling textures move a model once per scene frame: the facade gives the
// model builder the scene's frame counter for as long as it lives.
TEST_F(GameEngineTest, TexturesScrollOncePerSceneFrame) {
    // Models live in a process-wide table, so the test starts from an empty one.
    qmod::model_table().slots.clear();
    qmod::models_reset();
    qmod::Model* model = qmod::model_alloc();
    ASSERT_NE(model, nullptr);
    qmod::Material tex{};
    tex.flags = 1;
    // One triangle: three points of three coordinates each, and below them one texture pair for
    // each point.
    float points[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const float uv[6] = {0, 0, 1, 0, 0, 1};
    qmod::PolygonDesc d;
    d.points = points;
    d.material = &tex;
    d.texcoords = uv;
    ASSERT_EQ(qmod::model_add_polygon(model, 3, &d), 0);
    // With a rate of 1.0, the expected movement for a frame equals the step: 1.0 * 0.125 = 0.125.
    model->scroll[0] = 1.0f;
    const float saved = korv3::game_clock.step;
    {
        FakeClock clock;
        GameEngine engine(record_with(clock), "");
        korv3::game_clock.step = 0.125f;
        // Read back from the built model and not taken from uv, so the checks below measure only
        // the movement.
        const float start = model->polygons[0].texcoords[2];
        qmod::model_scroll_textures(model);
        qmod::model_scroll_textures(model);  // the same frame: no second step
        EXPECT_FLOAT_EQ(model->polygons[0].texcoords[2], start + 0.125f);
        // The counter is what tells the model builder that a new frame began. Once it changes, the
        // next call moves the texture again, to 2 * 0.125 = 0.25 from the start.
        ++qcls::class_state().frame_counter;
        qmod::model_scroll_textures(model);
        EXPECT_FLOAT_EQ(model->polygons[0].texcoords[2], start + 0.25f);
    }
    korv3::game_clock.step = saved;
    // The model was built from a material and arrays on this function's stack, so it is dropped
    // before they go.
    qmod::models_reset();
}

TEST_F(GameEngineTest, StartingStateAndThePlatformRecord) {
    FakeClock clock;
    GameEngine engine(record_with(clock), "KORV3.EXE -cd2");
    EXPECT_STREQ(engine.command_line(), "KORV3.EXE -cd2");
    EXPECT_EQ(engine.platform().clock, &clock);
    EXPECT_EQ(engine.platform().step_clock, nullptr);
    EXPECT_EQ(engine.platform().memory_mib, 512u);
    EXPECT_EQ(engine.platform().window_width, 800u);
    EXPECT_EQ(engine.platform().window_height, 600u);
    // The record's function objects are copied with it.
    ASSERT_TRUE(engine.platform().open_port);
    // The original record was a temporary and is gone by now, so these calls work only if the
    // facade owns a copy of the function. The fixture it captured is still alive. One opening and
    // one closing make 1 + 100 = 101.
    engine.platform().open_port(true);
    engine.platform().open_port(false);
    EXPECT_EQ(port_mapping_calls, 101);
    EXPECT_FALSE(engine.platform().make_transport);

    EXPECT_TRUE(engine.boxes_allowed);
    EXPECT_FALSE(engine.message_box_override);
    EXPECT_FALSE(engine.frame_observer);
    EXPECT_EQ(engine.frames_presented(), 0);
    EXPECT_FALSE(engine.window_mode_set());
    EXPECT_EQ(engine.window_number(), 0u);
    EXPECT_EQ(engine.slot170_value(), -1);
    EXPECT_EQ(engine.capability_mask(), 0x00070707u);
    EXPECT_EQ(engine.screen_number_source(), 1);
    EXPECT_TRUE(engine.last_text().empty());
    EXPECT_EQ(engine.menu_display_mode, -1);
    EXPECT_FALSE(engine.menu_mode_changed);
    // Checked last, so it covers the construction and all the getters above: none of them may
    // leave a report.
    EXPECT_TRUE(engine.unported_log().counts().empty());
}

TEST_F(GameEngineTest, CanvasIs640By480ZerosAlignedTo32Bytes) {
    FakeClock clock;
    GameEngine engine(record_with(clock), "");
    EXPECT_EQ(engine.canvas_width(), 640u);
    EXPECT_EQ(engine.canvas_height(), 480u);
    const auto canvas = engine.canvas();
    // An assertion that stops the test, because the checks below read through the span: 307,200
    // pixels of 16 bits each.
    ASSERT_EQ(canvas.size(), 640u * 480u);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(canvas.data()) % 32, 0u);
    // Counting first gives one failure with a total, where an expectation for each pixel could
    // print hundreds of thousands.
    std::size_t non_zero = 0;
    for (std::uint16_t px : canvas) non_zero += px != 0;
    EXPECT_EQ(non_zero, 0u);
}

// A frame whose picture nobody wants draws no model and leaves the canvas as
// it was, from the rule's answer at its start to its end; without a rule, or
// with one that wants the picture, the frame draws as ever.
TEST_F(GameEngineTest, AFrameNobodySeesDrawsNoModelAndLeavesTheCanvasUntilItsEnd) {
    FakeClock clock;
    GameEngine engine(record_with(clock), "");
    // The hook is a reference to process-wide state. What it held is saved here and put back at
    // the end of the test.
    qmod::NodeDrawHook& hook = qmod::node_draw_hook();
    auto* const before = hook.draw;
    // The plus sign turns the lambda into a plain function pointer, so the test can later tell by
    // comparison whether the hook was swapped.
    auto* const drawing = +[](qcls::Node*, std::int32_t) { return 0; };
    hook.draw = drawing;
    // A null std::function is empty, which is how the first case expresses that there is no rule.
    const struct {
        const char* rule;
        std::function<bool()> wanted;
        bool unseen;
    } cases[] = {{"none", nullptr, false},
                 {"wanted", [] { return true; }, false},
                 {"unwanted", [] { return false; }, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        engine.picture_wanted = c.wanted;
        // A non-zero marker, because clearing writes zeros: a pixel that still holds 0x1234 was
        // not cleared.
        std::fill(engine.canvas_pixels().begin(), engine.canvas_pixels().end(), std::uint16_t{0x1234});
        // The rule's answer is taken here and holds until end_frame_picture, so the two calls must
        // come in pairs. For an unwanted frame the draw hook is replaced in between.
        engine.begin_frame_picture();
        EXPECT_EQ(engine.frame_unseen(), c.unseen);
        EXPECT_EQ(hook.draw == drawing, !c.unseen);
        engine.clear_canvas();
        const auto canvas = engine.canvas();
        // For an unseen frame all 307,200 pixels must still hold the marker, since clear_canvas
        // had no effect. Otherwise none may.
        EXPECT_EQ(std::count(canvas.begin(), canvas.end(), std::uint16_t{0x1234}),
                  c.unseen ? static_cast<std::ptrdiff_t>(canvas.size()) : 0);
        // Must give the hook back, or the next case would start with the replacement instead of
        // the drawing function.
        engine.end_frame_picture();
        EXPECT_FALSE(engine.frame_unseen());
        EXPECT_EQ(hook.draw, drawing);
        EXPECT_FALSE(qvid::pixels_unseen());
    }
    hook.draw = before;
}

TEST_F(GameEngineTest, ReportsReachTheFacadesLog) {
    FakeClock clock;
    GameEngine engine(record_with(clock), "");

    // A default body of the engine's own table.
    engine.slot_147();
    EXPECT_EQ(count_of(engine, "0x004f8f20"), 1u);
    // Slots 5 and 6 are carried out (the input devices are suspended and taken back): no report.
    engine.on_deactivate();
    EXPECT_EQ(count_of(engine, "0x0051b050"), 0u);
    engine.on_activate();
    EXPECT_EQ(count_of(engine, "0x0051b080"), 0u);
    // The facade carries slot 7 out (nothing to do): no report.
    engine.on_activate_late();
    EXPECT_EQ(count_of(engine, "0x00579f20"), 0u);

    // A reporting default that the wiring put into a call table reaches the
    // facade through the link.
    ASSERT_NE(korv3::part_node_calls().footfall, nullptr);
    // The table entry is a plain function with no engine argument, so it has to find the facade
    // through the link. The report in this engine's log proves that path.
    korv3::part_node_calls().footfall(1.0f);
    EXPECT_EQ(count_of(engine, "0x004337c0"), 1u);

    // Through the application hooks' view of the facade: its own bodies, no report.
    qgame::AppHooks& hooks = engine;
    // Called through the base reference, so virtual dispatch has to arrive at the facade's own
    // bodies. The counts below therefore stay at 0.
    hooks.on_deactivate();
    hooks.on_activate_late();
    EXPECT_EQ(count_of(engine, "0x0051b050"), 0u);
    EXPECT_EQ(count_of(engine, "0x00579f20"), 0u);
    engine.slot_147();
    // The second call raises the count to 2: the log adds up repeats under one label.
    EXPECT_EQ(count_of(engine, "0x004f8f20"), 2u);

    // A virtual call on an old object without a port.
    const qgame::UnportedArg args[] = {qgame::arg(7), qgame::arg(8)};
    // The two pointers form a half-open range, with the end one past the last argument. The label
    // is made from the table offset alone, so 0x54 is logged as vt+0x54, without the object's
    // handle.
    EXPECT_EQ(engine.report_old_call(0x100001, 0x54, qgame::UnportedArgs{args, args + 2}), 0);
    EXPECT_EQ(count_of(engine, "vt+0x54"), 1u);

    EXPECT_EQ(engine.known_unported("no such routine"), nullptr);
    EXPECT_NE(engine.known_unported("0x00526510"), nullptr);
    EXPECT_EQ(engine.known_unported("0x00526510"), korv3::known_unported("0x00526510"));
}

TEST_F(GameEngineTest, OldGlobalsThroughTheFacadeAndTheLink) {
    FakeClock clock;
    GameEngine engine(record_with(clock), "");
    constexpr std::uint32_t a = 0x00700000;
    constexpr std::uint32_t v = 0xA1B2C3D4;

    // An address that was never written reads as 0 and is no error.
    EXPECT_EQ(engine.old_read32(0x00123456), 0u);
    EXPECT_EQ(engine.old_read8(0x00123456), 0u);

    engine.old_write32(a, v);
    struct Case {
        std::uint32_t address;
        std::uint32_t read8;
        std::uint32_t read32;
    };
    // Words are stored low byte first and may be read at any address. Reading at a + 1 takes C3,
    // B2, A1 and the unwritten byte at a + 4, which gives 0x00A1B2C3, the same as v >> 8.
    const Case cases[] = {
        {a, 0xD4, v}, {a + 1, 0xC3, v >> 8}, {a + 2, 0xB2, v >> 16}, {a + 3, 0xA1, v >> 24}, {a + 4, 0x00, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(engine.old_read8(c.address), c.read8) << std::hex << c.address;
        EXPECT_EQ(engine.old_read32(c.address), c.read32) << std::hex << c.address;
    }

    // Only the low 8 bits of a byte write are stored.
    engine.old_write8(a + 4, 0x1FF);
    EXPECT_EQ(engine.old_read8(a + 4), 0xFFu);
    // The word at a + 1 now ends in the byte just written: C3, B2, A1, FF give 0xFFA1B2C3.
    EXPECT_EQ(engine.old_read32(a + 1), (v >> 8) | 0xFF000000u);

    // The link's entries reach the same store.
    const korv3::EngineLink& link = korv3::game_link();
    // The link's entries are plain functions, so the engine is passed to them explicitly as the
    // first argument.
    EXPECT_EQ(link.old_read(link.engine, a), v);
    link.old_write(link.engine, 0x0060861C, 0x100005);
    EXPECT_EQ(engine.old_read32(0x0060861C), 0x100005u);
    // current_game reads the old global at 0x0060861C, so it answers the value written there just
    // above.
    EXPECT_EQ(link.current_game(link.engine), 0x100005u);
    link.old_write8(link.engine, 0x005F4C8C, 0x2A);
    EXPECT_EQ(link.old_global_5f4c8c(link.engine), 0x2Au);
    EXPECT_EQ(link.unported(link.engine, "0x00400000", qgame::UnportedArgs{}), 0);
    EXPECT_EQ(count_of(engine, "0x00400000"), 1u);
}

TEST_F(GameEngineTest, APilotsCurrentGameFieldAnswersTheGamesHandle) {
    FakeClock clock;
    GameEngine engine(record_with(clock), "");
    korv3::PilotFile pilot("Ann");
    pilot.changed = false;
    // The old code reaches a pilot's fields by adding an offset to its handle. The facade
    // recognises such an address and answers from the live object instead of from the stored
    // globals.
    const std::uint32_t handle = engine.handle_for(&pilot);
    korv3::Game* game = pilot.current;
    ASSERT_NE(game, nullptr);
    const std::uint32_t game_handle = engine.old_read32(handle + korv3::kOldPilotGameOffset);
    // What is read is a handle and not a pointer, so it has to be resolved before it can be
    // compared with the game.
    EXPECT_EQ(engine.object_for_handle<korv3::Game>(game_handle), game);
    pilot.select_game(2);
    // Nothing was written through the facade after select_game, yet the read follows the change:
    // the field is worked out at each read.
    EXPECT_EQ(engine.object_for_handle<korv3::Game>(engine.old_read32(handle + korv3::kOldPilotGameOffset)),
              pilot.action.get());
    pilot.current = nullptr;
    // With no current game the field reads 0, a handle that resolves to no object.
    EXPECT_EQ(engine.old_read32(handle + korv3::kOldPilotGameOffset), 0u);
    // Not a pilot's handle: the old globals answer.
    engine.old_write32(0x00700000 + korv3::kOldPilotGameOffset, 0x1234);
    EXPECT_EQ(engine.old_read32(0x00700000 + korv3::kOldPilotGameOffset), 0x1234u);
    EXPECT_EQ(engine.old_read32(0x10), 0u);
}

// A facade whose byte reads answer a live value: the word reads of the table
// and of the link go through it.
class LiveByteEngine : public GameEngine {
public:
    using GameEngine::GameEngine;
    std::uint32_t old_read8(std::uint32_t address) override {
        return address == 0x00500001 ? 0x77 : GameEngine::old_read8(address);
    }
};

TEST_F(GameEngineTest, WordReadsGoThroughTheOverriddenByteRead) {
    FakeClock clock;
    LiveByteEngine engine(record_with(clock), "");
    // The four bytes read are 00, 77, 00, 00, low byte first, so the word is 0x7700. A word read
    // that went straight to the store would give 0.
    EXPECT_EQ(engine.old_read32(0x00500000), 0x7700u);
    // The link was wired by the base class, but the call is dispatched when it is made, so it
    // still finds the derived byte read.
    EXPECT_EQ(korv3::game_link().old_read(korv3::game_link().engine, 0x00500000), 0x7700u);
}

TEST_F(GameEngineTest, HandlesThroughTheFacade) {
    // A type local to this test: handles work for any object type, not just for the game's own
    // classes.
    struct Model {
        int id;
    };
    FakeClock clock;
    GameEngine engine(record_with(clock), "");
    Model a{1}, b{2}, c{3};

    // A null pointer uses up no number: the first real object below still gets 0x100001.
    EXPECT_EQ(engine.handle_for(static_cast<Model*>(nullptr)), korv3::kNoHandle);
    const ObjectHandle ha = engine.handle_for(&a);
    const ObjectHandle hb = engine.handle_for(&b);
    EXPECT_EQ(ha, 0x100001u);
    EXPECT_EQ(hb, 0x100002u);
    EXPECT_EQ(engine.handle_for(&a), ha);
    EXPECT_EQ(engine.object_for_handle<Model>(ha), &a);
    EXPECT_EQ(engine.object_for_handle<Model>(hb), &b);
    EXPECT_EQ(engine.object_for_handle<Model>(0), nullptr);
    EXPECT_EQ(engine.object_for_handle<Model>(0x100000), nullptr);
    // One past the last handle issued. Like 0 and 0x100000 it resolves to null and not to a
    // neighbouring object.
    EXPECT_EQ(engine.object_for_handle<Model>(hb + 1), nullptr);

    engine.drop_handle(&a);
    EXPECT_EQ(engine.object_for_handle<Model>(ha), nullptr);
    // Dropped numbers are not given out again: c gets 3, and a comes back under 4. A stale handle
    // therefore cannot come to name a different object.
    EXPECT_EQ(engine.handle_for(&c), 0x100003u);
    EXPECT_EQ(engine.handle_for(&a), 0x100004u);

    // Handles are not valid across two facades.
    GameEngine other(record_with(clock), "");
    EXPECT_EQ(other.object_for_handle<Model>(hb), nullptr);
}

TEST_F(GameEngineTest, TheNetworkOperationsGoThroughTheRunsFunctions) {
    FakeClock clock;
    {
        GameEngine bare(record_with(clock), "");
        // Filled with values that differ from the expected ones, so the checks show that net_reach
        // overwrites each field even when the platform record has no function for it.
        korv3::Engine::NetReach reach{4, "x", "y", 9};
        bare.net_reach(&reach);
        EXPECT_EQ(reach.state, 1);
        EXPECT_EQ(reach.lan, "");
        EXPECT_EQ(reach.internet, "");
        EXPECT_EQ(reach.port, 0);
        // The record has no copy function here. The call must simply return, since calling an
        // empty std::function throws.
        bare.set_clipboard("nothing to copy to");
    }
    korv3::Platform record = record_with(clock);
    std::string copied;
    record.net_reach = [] { return korv3::Engine::NetReach{3, "10.0.0.2:27930", "8.8.8.8:27930", 27930}; };
    // Captures the string by reference, so copied has to outlive the facade that holds a copy of
    // this function.
    record.copy_text = [&copied](const char* text) { copied = text; };
    GameEngine engine(record, "");
    korv3::Engine::NetReach reach;
    engine.net_reach(&reach);
    EXPECT_EQ(reach.state, 3);
    EXPECT_EQ(reach.internet, "8.8.8.8:27930");
    engine.net_port_mapping(true);
    engine.net_port_mapping(false);
    EXPECT_EQ(port_mapping_calls, 101);
    engine.set_clipboard("10.0.0.2:27930");
    EXPECT_EQ(copied, "10.0.0.2:27930");
    EXPECT_TRUE(engine.unported_log().counts().empty());
}

// At namespace scope because the handler is a plain function pointer and cannot capture anything.
// It starts at 0, so the 7 seen later must come from the delivered message.
std::uint32_t received_from = 0;
void note_sender(std::uint32_t sender, const void*, std::uint64_t) {
    received_from = sender;
}

TEST_F(GameEngineTest, TheReceivePointHandsWaitingMessagesToTheirHandlers) {
    FakeClock clock;
    GameEngine engine(record_with(clock), "");
    kv3test::FakeTransport transport;
    korv3::net_session_init(&transport);
    qnet::session_state().in_session = true;
    korv3::net_add_handler(40, &note_sender, 2);
    transport.push_user(7, {40, 0, 4, 0});
    // One call takes the queued message off the transport and runs its handler before returning,
    // so both results can be checked straight away.
    engine.receive_network(-1, 0);
    EXPECT_EQ(received_from, 7u);
    EXPECT_TRUE(transport.queue.empty());
    // The session was given the address of a local transport, so it is shut down before that
    // object goes.
    korv3::net_shutdown();
}

TEST_F(GameEngineTest, TimeStepTicksTheGameClockFromThePlatformClock) {
    FakeClock clock;
    clock.ms = 1000;
    GameEngine engine(record_with(clock), "");
    // Resets while the platform clock reads 1000, so the next tick measures from there: 1050 -
    // 1000 = 50 ms, a step of 0.05 s.
    korv3::game_clock_reset();
    clock.ms = 1050;
    engine.time_step();
    EXPECT_NEAR(korv3::game_clock.step, 0.05f, 1e-4f);
    // Elapsed time is kept in whole nanoseconds, so unlike the float step it can be compared
    // exactly.
    EXPECT_EQ(korv3::game_clock.elapsed, 50000000u);
    clock.ms = 1075;
    // The same operation through the hooks' base class. The step covers only the last 25 ms, while
    // game_time adds up: 0.05 + 0.025 = 0.075.
    static_cast<qgame::AppHooks&>(engine).time_step();
    EXPECT_NEAR(korv3::game_clock.step, 0.025f, 1e-4f);
    EXPECT_NEAR(korv3::game_clock.game_time, 0.075f, 1e-4f);

    // The defaults of the other application hooks: nothing reported, frames stop when inactive.
    engine.receive_network(-1, 0);
    engine.music_event(1, 0, 0);
    EXPECT_FALSE(engine.keep_running());
    EXPECT_TRUE(engine.unported_log().counts().empty());
}

}  // namespace

namespace {

// A facade that records what reaches its slot 1 instead of logging it.
class RecordingEngine : public korv3::Engine {
public:
    // Each call adds one entry to all three lists, so the same index in labels, values and texts
    // belongs to the same report. Texts are copied into strings, so they stay readable after the
    // caller's buffers are gone; an argument without text is stored as an empty string.
    std::int64_t unported(const char* name, qgame::UnportedArgs args) override {
        labels.emplace_back(name);
        values.emplace_back();
        texts.emplace_back();
        for (const qgame::UnportedArg* a = args.begin; a != args.end; ++a) {
            values.back().push_back(a->value);
            texts.back().push_back(a->text ? a->text : "");
        }
        return 0;
    }
    std::vector<std::string> labels;
    std::vector<std::vector<std::uint32_t>> values;
    std::vector<std::vector<std::string>> texts;
};

}  // namespace

// The table's defaults: an operation not yet ported reports the old engine's
// virtual slot with its packed arguments; a fixed-answer slot reports nothing.
TEST(EngineTable, DefaultsReportTheirSlotOrAnswerTheirFixedValue) {
    RecordingEngine e;
    EXPECT_EQ(e.ingame_vmode(), 0);  // slot 16
    EXPECT_EQ(e.slot_27(), 1);
    EXPECT_EQ(e.slot_28(), 2);
    EXPECT_EQ(e.slot_29(), 3);
    EXPECT_STREQ(e.command_line(), nullptr);  // slot 110 before the facade carries it out
    // Five calls but two reports: slots 27 to 29 answer their fixed values silently.
    ASSERT_EQ(e.labels.size(), 2u);
    // The label holds the slot's byte offset with 4 bytes for each entry: slot 16 gives 0x40, and
    // slot 110 gives 440, which is 0x1b8.
    EXPECT_EQ(e.labels[0], "engine.vt+0x40");
    EXPECT_EQ(e.labels[1], "engine.vt+0x1b8");
    EXPECT_TRUE(e.values[0].empty());
}

TEST(EngineTable, DefaultsThatDoMore) {
    RecordingEngine e;
    std::int32_t x = 5, y = 6;
    e.cursor_pos(&x, &y, 9);
    // The default reports the call and still sets both outputs, so the caller does not go on with
    // the 5 and 6 it passed in.
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    std::int32_t a = 0x11;
    e.slot_92(&a, nullptr);
    char buffer[16];
    e.format_version(buffer, sizeof buffer, 1, 2);
    EXPECT_STREQ(buffer, "1.2");
    const qgame::UnportedArg list[] = {qgame::arg("mech"), qgame::arg(7)};
    char out[32];
    e.format_text("%s has %d%% %s", qgame::UnportedArgs{list, list + 2}, out, sizeof out);
    // The two arguments fill the first two places. With none left, the rest of the format,
    // including the doubled percent sign, is copied as it stands.
    EXPECT_STREQ(out, "mech has 7%% %s");
    EXPECT_EQ(e.slot_474(-3), -3);

    const std::vector<std::string> expected = {"GetCursorPos", "0x00575e30", "sprintf", "CString::Format"};
    EXPECT_EQ(e.labels, expected);
    // The first pointer is reported as the value it points to, 0x11, and the null one as 0.
    EXPECT_EQ(e.values[1], (std::vector<std::uint32_t>{0x11, 0}));
    EXPECT_EQ(e.texts[2][0], "1.2");
    EXPECT_EQ(e.texts[3][0], "mech has 7%% %s");
    EXPECT_EQ(e.window_number_again(), 0u);
    EXPECT_EQ(e.labels.back(), "engine.vt+0x198");  // forwarded to slot 102's default
}

// The movie slots (251-261) sit between slot 249 and slot 262 in slot order:
// an engine that does not carry them out reports each one's own slot.
TEST(EngineTable, MovieSlotsReportTheirSlotsInOrder) {
    RecordingEngine e;
    struct Case {
        std::function<void(korv3::Engine&)> call;
        const char* label;
        std::vector<std::uint32_t> values;
    };
    // Offsets grow by 4 for each slot, so 0x3ec is slot 251 and 0x414 is slot 261. A double is
    // packed as two words, low one first: 1.0 becomes 0 and 0x3ff00000. Text arguments have the
    // value 0, and their strings are checked after the loop.
    const std::vector<Case> cases = {
        {[](korv3::Engine& x) { (void)x.confirm_exit(); }, "engine.vt+0x3e4", {}},
        {[](korv3::Engine& x) { EXPECT_EQ(x.blur_create(4, 2), 0); }, "engine.vt+0x3ec", {4, 2}},
        {[](korv3::Engine& x) { x.blur_start(1.0); }, "engine.vt+0x3f0", {0, 0x3ff00000}},
        {[](korv3::Engine& x) { EXPECT_FALSE(x.blur_step(2.0)); }, "engine.vt+0x3f4", {0, 0x40000000}},
        {[](korv3::Engine& x) { x.blur_finish(); }, "engine.vt+0x3f8", {}},
        {[](korv3::Engine& x) { EXPECT_EQ(x.movie_create(), 0); }, "engine.vt+0x3fc", {}},
        {[](korv3::Engine& x) { x.movie_set_window(7, 9); }, "engine.vt+0x400", {7, 9}},
        {[](korv3::Engine& x) { EXPECT_EQ(x.movie_load(7, "fmv.qrd", "intro"), 0); }, "engine.vt+0x404", {7, 0, 0}},
        {[](korv3::Engine& x) { EXPECT_FALSE(x.movie_start(7)); }, "engine.vt+0x408", {7}},
        {[](korv3::Engine& x) { EXPECT_EQ(x.movie_step(7), 0); }, "engine.vt+0x40c", {7}},
        {[](korv3::Engine& x) { x.movie_stop(7, true); }, "engine.vt+0x410", {7, 1}},
        {[](korv3::Engine& x) { x.movie_destroy(7); }, "engine.vt+0x414", {7}},
        {[](korv3::Engine& x) { x.input_update(1, 2, 3); }, "engine.vt+0x418", {1, 2, 3}},
    };
    for (const Case& c : cases) {
        const std::size_t before = e.labels.size();
        c.call(e);
        // Stops the test if a call made no report or more than one, because the checks on the last
        // entry would then look at the wrong one.
        ASSERT_EQ(e.labels.size(), before + 1) << c.label;
        EXPECT_EQ(e.labels.back(), c.label);
        EXPECT_EQ(e.values.back(), c.values) << c.label;
    }
    // Index 7 is movie_load: each case adds exactly one report, so reports and cases share their
    // numbering.
    EXPECT_EQ(e.texts[7][1], "fmv.qrd");
    EXPECT_EQ(e.texts[7][2], "intro");
}

TEST_F(GameEngineTest, LeavingAndReplayingAMissionReachTheMissionModule) {
    FakeClock clock;
    GameEngine engine(record_with(clock), "");
    // The mission state is process-wide, so the test resets it before it starts and again at its
    // end.
    korv3::MissionState& s = korv3::mission_state();
    s = korv3::MissionState{};
    // Nothing loaded: nothing to unload.
    EXPECT_FALSE(engine.unload_mission(1));
    // A partial unload keeps the world; the mission is gone afterwards.
    s.loaded = 1;
    s.world = 2;
    s.load_complete = 1;
    EXPECT_TRUE(engine.unload_mission(0));
    EXPECT_EQ(s.world, 2);
    EXPECT_EQ(s.load_complete, 0);
    // The first unload also cleared the loaded mark, so a second one finds nothing to do and
    // answers false.
    EXPECT_FALSE(engine.unload_mission(0));
    s.loaded = 1;
    EXPECT_TRUE(engine.unload_mission(5));
    // With an argument of 5 the world goes as well and reads -1, whereas the unload with 0 above
    // left it at 2.
    EXPECT_EQ(s.world, -1);

    // Outside a multiplayer game the replay fails the mission at once.
    s = korv3::MissionState{};
    // Set to a running value, so the 0 checked below shows that the replay itself ended the
    // countdown.
    s.end_countdown = 3.0f;
    EXPECT_EQ(engine.replay_mission(), 0);
    EXPECT_EQ(s.ended, 1);
    EXPECT_EQ(s.failed, 1);
    EXPECT_EQ(s.end_countdown, 0.0f);
    s = korv3::MissionState{};
}
