// The facade's mission services: a direct start armed and loaded through
// slot 380 with the launch line, a failed load told in the log and in a box,
// a load whose watchdog cannot start, the world's waynet by game kind, the
// navigation tiles round the player, and the mech figures and shadow
// strength those services read.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "draxel/qclass/list.h"
#include "draxel/qclass/node.h"
#include "draxel/qclass/object3d.h"
#include "korv3/ai/nav_tiles.h"
#include "korv3/ai/path_follower.h"
#include "korv3/calls/call_tables.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/engine/base/tests/fake_platform.h"
#include "korv3/engine/entities/entity_queries.h"
#include "korv3/engine/entities/entity_registry.h"
#include "korv3/engine/entities/vehicle_life.h"
#include "korv3/mech/mech_data.h"
#include "korv3/mech/mech_parts.h"
#include "korv3/mech/vehicle_record.h"
#include "korv3/mechtables/mech_tables.h"
#include "korv3/mission/mission.h"
#include "korv3/mission/tests/working_mission_engine.h"
#include "korv3/weapon/weapon.h"
#include "korv3/weapon/weapon_file.h"
#include "korv3/weapon/weapon_groups.h"
#include "platform/shown_path.h"

namespace {

using RecordingEngine = fakeplat::ReportingEngine;

// A mech with a torso, both arms (one with its hand) and both legs, all with
// nodes, three weapons, 14 heat sinks, 11.5 m tall and 16.2 m/s.
struct TestMech {
    TestMech() {
        data.chassis = 2;
        mech.data = &data;
        // The address of a plain integer serves as a non-null node. No Node object lives there, so
        // nothing in these tests may read through it.
        auto* node = reinterpret_cast<qcls::Node*>(&node_memory);
        torso.node = node;
        arms[0].node = node;
        arms[1].node = node;
        hand.node = node;
        // This leg completes the five counted parts: the torso, two arms, one hand and one leg.
        legs[0].node = node;
        legs[1].node = nullptr;  // a part without its node is not counted
        arms[0].hand = &hand;
        mech.torso = &torso;
        mech.arms[0] = &arms[0];
        mech.arms[1] = &arms[1];
        mech.legs[0] = &legs[0];
        mech.legs[1] = &legs[1];
        // Null entries are enough for the weapon count: three empty slots are reported as 3
        // weapons.
        for (int i = 0; i < 3; ++i) weapons.weapons.push_back(nullptr);
        mech.weapon_groups = &weapons;
        mech.heat_sinks = 14;
        mech.block.height = 11.5f;
        mech.max_speed = 16.2f;
    }
    // The mech is declared last and therefore destroyed first, while its pointers name members of
    // this struct and not heap objects. They are emptied here so that its destructor finds nothing
    // to act on.
    ~TestMech() {
        weapons.weapons.clear();
        mech.torso = nullptr;
        mech.arms[0] = mech.arms[1] = nullptr;
        mech.legs[0] = mech.legs[1] = nullptr;
        arms[0].hand = nullptr;
        mech.weapon_groups = nullptr;
        mech.data = nullptr;
    }
    std::uint64_t node_memory = 0;
    korv3::MechData data;
    korv3::Torso torso;
    korv3::Arm arms[2];
    korv3::Hand hand;
    korv3::Leg legs[2];
    korv3::WeaponGroups weapons;
    korv3::VehicleRecord mech;
};

// The engine is a member, so each test gets a new one. The mission state, the hooks, the player
// references and the mech registry are process-wide and have to be put back by hand.
class FacadeMission : public testing::Test {
protected:
    void SetUp() override {
        korv3::mission_state() = korv3::MissionState{};
        // Kept so that TearDown can install them again; the recording hooks die with the fixture
        // and must not stay installed.
        kept_hooks = korv3::mission_hooks();
        korv3::set_mission_hooks(&hooks);
        // The 1 and 2 match the world and mission that start_and_load asks for. A test that starts
        // another pair gets no scripted answers from this call.
        kv3test::script_engine(hooks, 1, 2);
        // Quiet keeps the load's progress off standard output, but the launch and failure lines
        // still reach standard error, where the tests read them.
        engine.quiet = true;
        engine.boxes_allowed = false;
        // Answering null means that no state object is needed; the recorded ids show which states
        // the engine asked for, and in which order.
        engine.fixed_state_by_id = [this](std::int32_t id) -> qgame::State* {
            states.push_back(id);
            return nullptr;
        };
    }
    void TearDown() override {
        korv3::set_mission_hooks(kept_hooks);
        korv3::mission_state() = korv3::MissionState{};
        // The references and the registry can still point at mechs that were locals of the test
        // body and are gone by now.
        korv3::mech_player_refs() = korv3::MechPlayerRefs{};
        korv3::reset_mech_registry();
    }

    // A direct start of c2 mission 2 in campaign mode, then slot 380; the
    // standard error and output it wrote.
    void start_and_load(std::string& err, std::string& out) {
        korv3::GameEngine::DirectStart start;
        start.world = 1;
        start.mission = 2;
        // Arming the start comes before the capture begins, so the captured text holds only what
        // the load itself writes.
        engine.prepare_direct_start(start);
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        engine.load_mission(engine.old_mission_address());
        out = testing::internal::GetCapturedStdout();
        err = testing::internal::GetCapturedStderr();
    }

    // Declared before the engine, which is built from its platform, and therefore destroyed after
    // it.
    fakeplat::Record fake;
    RecordingEngine engine{fake.platform()};
    kv3test::RecordingMissionHooks hooks;
    korv3::MissionHooks* kept_hooks = nullptr;
    std::vector<std::int32_t> states;
};

TEST_F(FacadeMission, ADirectStartLoadsAndLaunchesWithTheLaunchLine) {
    TestMech test;
    int launches = 0;
    // Plays the part of the launch: it registers the mech and makes it the player's. The launch
    // line is put together from that vehicle after the callback returns, so both steps are needed.
    engine.launch_player = [&] {
        ++launches;
        korv3::mech_set_add(&test.mech);
        korv3::mech_player_refs().vehicle = &test.mech;
        return true;
    };
    std::string err, out;
    start_and_load(err, out);
    EXPECT_EQ(launches, 1);
    // The figures are those set in TestMech, and the name is the key of chassis 2. An exact match
    // also shows that nothing else was written to standard error.
    EXPECT_EQ(err, std::string("kv3: launched the ") + korv3::mech_key(2) +
                       ": 5 parts, 3 weapons, 14 heat sinks, 11.5 m tall, 16.2 m/s\n");
    EXPECT_EQ(states, (std::vector<std::int32_t>{5})) << "the core state follows the launch";
    EXPECT_EQ(korv3::mission_state().load_failed, 0);
    // The old objects the direct start linked.
    const std::uint32_t game = engine.old_game_address();
    // The emulated objects are linked by address: the word at 0x60861c names the game object, and
    // the game's word at +108 names the mission object that load_mission was given.
    EXPECT_EQ(engine.old_read32(0x60861c), game);
    EXPECT_EQ(engine.old_read32(game + 108), engine.old_mission_address());
    EXPECT_EQ(engine.old_read32(game + 20), 0u);
    EXPECT_EQ(engine.old_mission_object(game), engine.old_mission_address());
    EXPECT_EQ(engine.old_world_id(game), 1);
    // The streamed message is evaluated only when the check fails, so front() is never called on
    // an empty list.
    EXPECT_TRUE(engine.reports.empty()) << engine.reports.front();
}

TEST_F(FacadeMission, ALaunchWithoutAMechSaysSo) {
    // A launch can succeed and still leave no player's vehicle; the line depends on the vehicle
    // and not on the value returned here.
    engine.launch_player = [] { return true; };  // no player's vehicle
    std::string err, out;
    start_and_load(err, out);
    EXPECT_EQ(err, "kv3: the launch made no mech\n");
}

TEST_F(FacadeMission, AFailedLoadIsToldInTheLogAndInTheBoxAndNothingLaunches) {
    struct Case {
        // The hook call that is made to fail, spelled with its arguments as the recording hooks
        // key their answers. An answer of 0 means failure.
        const char* failing;
        std::string reason;
    };
    const Case cases[] = {
        {"run_script(\"c2.gs\")", "its script, c2.gs, could not be read"},
        {"find_node(13, \"world1\")",
         "its world (" + platform::shown_path("qbd/c2/draxel.qbd") + ") is missing or could not be read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failing);
        // Each case starts from a fresh mission state and freshly scripted answers, so the failure
        // of the case before does not carry over.
        korv3::mission_state() = korv3::MissionState{};
        kv3test::script_engine(hooks, 1, 2);
        hooks.answers[c.failing] = 0;
        int launches = 0;
        // Counts the call and still answers true, so a launch after a failed load would show in
        // the count.
        engine.launch_player = [&] { return ++launches != 0; };
        std::vector<std::int32_t> boxes;
        engine.message_box_override = [&](std::int32_t flags, std::int32_t kind,
                                          std::int32_t) -> std::uint32_t {
            boxes.push_back(flags);
            boxes.push_back(kind);
            return 1;
        };
        states.clear();
        std::string err, out;
        start_and_load(err, out);
        EXPECT_EQ(err, "kv3: the mission load failed\n");
        // Titled by its own words (no title text): what is missing.
        EXPECT_EQ(boxes, (std::vector<std::int32_t>{0, 0}));
        EXPECT_EQ(engine.last_override_title, "Mission files missing");
        EXPECT_EQ(
            engine.last_override_text,
            std::string("This mission could not be loaded: ") + c.reason +
                ". Your game files may be damaged or incomplete: install them again from your disc (the "
                "launcher's GAME FILES).");
        // A failed load ends before both the launch and the core state change that follows it.
        EXPECT_EQ(launches, 0);
        EXPECT_TRUE(states.empty());
    }
    // Without an override and with boxes not allowed, no box is shown.
    engine.message_box_override = nullptr;
    // Emptied because the last case left its text here. That case's failing answer is still in
    // force, so this load fails too, and the text must stay empty because no box is asked for.
    engine.last_override_text.clear();
    std::string err, out;
    start_and_load(err, out);
    EXPECT_EQ(err, "kv3: the mission load failed\n");
    EXPECT_EQ(engine.last_override_text, "");
}

TEST_F(FacadeMission, AWatchdogWhoseThreadCannotStartLeavesTheLoadRunning) {
    TestMech test;
    // The watchdog's message goes to standard output, which the fixture's quiet setting would keep
    // empty.
    engine.quiet = false;
    int tries = 0;
    // Throws what the std::thread constructor throws when the system cannot create a thread. The
    // exception has to be caught within the load, which then runs to its end without a watchdog.
    engine.load_watchdog_timing.start_thread = [&](std::function<void()>) -> std::thread {
        ++tries;
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    };
    engine.launch_player = [&] {
        korv3::mech_set_add(&test.mech);
        korv3::mech_player_refs().vehicle = &test.mech;
        return true;
    };
    std::string err, out;
    start_and_load(err, out);
    EXPECT_EQ(tries, 1);
    // Only the text up to the parenthesis is compared, so the check does not depend on how the
    // platform words the error.
    EXPECT_NE(out.find("kv3: load: the load watchdog could not start ("), std::string::npos) << out;
    EXPECT_EQ(korv3::mission_state().load_failed, 0);
    EXPECT_EQ(korv3::mission_state().load_complete, 1);
    // Searching backwards from position 0 can match only at the start, so this tests that the text
    // begins with the launch line.
    EXPECT_EQ(err.rfind("kv3: launched the ", 0), 0u) << err;
}

TEST_F(FacadeMission, OtherAddressesAreReportedAsTheirOldRoutines) {
    engine.load_mission(0x1234);
    engine.waynet_names(0);
    (void)engine.old_world_id(0x99);
    (void)engine.old_mission_object(0x98);
    // Each report is the old routine's address followed by the argument in decimal: 0x1234 reads
    // as 4660, 0x99 as 153 and 0x98 as 152.
    EXPECT_EQ(engine.reports, (std::vector<std::string>{"0x00490880 4660", "0x00490720 0", "0x00479420 153",
                                                        "0x0040a0f0 152"}));
}

// At namespace level because the lambda that fills it captures nothing.
std::vector<std::string> g_waynets;

TEST_F(FacadeMission, TheWorldsWaynetIsNamedByTheGameKind) {
    // The call table is process-wide, so the entry is kept and written back at the end of the
    // test.
    const auto kept = korv3::vehicle_unit_calls().load_waynet;
    korv3::vehicle_unit_calls().load_waynet = [](const char* name) -> korv3::Waynet* {
        g_waynets.emplace_back(name);
        return nullptr;
    };
    struct Case {
        std::int32_t mode;
        std::int32_t mission;
        const char* waynet;
    };
    // The mode picks the prefix and the mission number is appended: mode 2 with mission 3 gives
    // waynet_ia3, mode 3 with mission 1 gives waynet_mp1, and modes 1 and 4 add no letters.
    const Case cases[] = {{2, 3, "waynet_ia3"}, {3, 1, "waynet_mp1"}, {1, 4, "waynet_4"}, {4, 2, "waynet_2"}};
    for (const Case& c : cases) {
        g_waynets.clear();
        korv3::GameEngine::DirectStart start;
        start.world = korv3::kGameWorldCount - 3;  // the lab: no sound banks
        start.engine_mode = c.mode;
        start.mission = c.mission;
        engine.prepare_direct_start(start);
        engine.waynet_names(engine.old_mission_address());
        EXPECT_EQ(g_waynets, (std::vector<std::string>{c.waynet})) << c.mode;
        EXPECT_EQ(korv3::mission_state().sound_set_mission, c.mission);
    }
    korv3::vehicle_unit_calls().load_waynet = kept;
    // The direct start set the engine mode for the whole process, and the fixture's TearDown does
    // not put it back.
    korv3::set_engine_mode(0);
}

// Slot 389 answers a mech's scene node and reads the old word at +4 for
// anything else; slots 393 and 394 switch a node and its intersection.
TEST_F(FacadeMission, TheSceneNodeSlotsOfAMechAndANode) {
    qcls::scene_reset();
    qcls::Node* node = qcls::object3d_create();
    ASSERT_NE(node, nullptr);
    korv3::VehicleRecord mech;
    mech.root = node;
    korv3::mech_set_add(&mech);
    const std::uint32_t mech_handle = engine.handle_for(&mech);
    EXPECT_EQ(engine.object_for_handle<qcls::Node>(engine.slot_389(mech_handle)), node);
    // Nothing is registered as a mech under 0x2000, so the slot answers the word stored at 0x2004.
    engine.old_write32(0x2000 + 4, 0x1234);
    EXPECT_EQ(engine.slot_389(0x2000), 0x1234u) << "no mech: the old field";
    const std::uint32_t node_handle = engine.handle_for(node);
    engine.slot_393(node_handle, false);
    EXPECT_EQ(node->flags & qcls::kActive, 0u);
    engine.slot_393(node_handle, true);
    EXPECT_NE(node->flags & qcls::kActive, 0u);
    engine.slot_394(node_handle, true);
    EXPECT_NE(node->flags & qcls::kIntersectSurface, 0u);
    engine.slot_394(node_handle, false);
    EXPECT_EQ(node->flags & qcls::kIntersectSurface, 0u);
    engine.slot_393(0, true);  // names no node: nothing
    // The handle names a mech and not a node, so the call does nothing, and it is not reported
    // either.
    engine.slot_394(mech_handle, true);
    EXPECT_TRUE(engine.reports.empty());
    // The node belongs to the scene, so the mech lets go of it before the scene is reset and
    // before the record itself is destroyed.
    mech.root = nullptr;
    korv3::mech_set_clear();
    qcls::scene_reset();
}

// The emulated mission object answers the game's questions of it; an offset
// it does not know goes to the report of old virtual calls.
TEST_F(FacadeMission, TheMissionObjectAnswersItsOldVirtualCalls) {
    korv3::GameEngine::DirectStart start;
    // World 1, mode 2 and mission 3 all differ, so an answer taken from the wrong field would
    // show.
    start.world = 1;
    start.engine_mode = 2;
    start.mission = 3;
    start.game_type = 5;
    start.name_handle = 0x100009;
    start.flag_value = 7;
    engine.prepare_direct_start(start);
    const std::uint32_t mission = engine.old_mission_address();
    const qgame::UnportedArgs none{};
    struct Case {
        std::uint32_t offset;
        std::uint32_t answer;
    };
    // Offsets 44, 76 and 84 answer the mode, the mission and the world set above.
    const Case cases[] = {{40, 0}, {44, 2}, {76, 3}, {84, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(engine.old_virtual_call(mission, c.offset, none), c.answer) << c.offset;
    const std::uint32_t details = engine.old_virtual_call(mission, 52, none);
    EXPECT_NE(details, 0u);
    EXPECT_EQ(engine.old_virtual_call(mission, 52, none), details) << "made once";
    // The record behind offset 52 carries the start's other values: the game type at +4, the name
    // handle at +8 and the flag value at +16.
    EXPECT_EQ(engine.old_read32(details + 4), 5u);
    EXPECT_EQ(engine.old_read32(details + 8), 0x100009u);
    EXPECT_EQ(engine.old_read32(details + 16), 7u);
    EXPECT_TRUE(engine.reports.empty());
    (void)engine.old_virtual_call(mission, 60, none);
    EXPECT_EQ(engine.reports,
              (std::vector<std::string>{"engine.vt+0x34 " + std::to_string(int(mission)) + " 60"}));
    // Offset 80 on a mech answers its own handle.
    korv3::VehicleRecord mech;
    korv3::mech_set_add(&mech);
    const std::uint32_t handle = engine.handle_for(&mech);
    EXPECT_EQ(engine.old_virtual_call(handle, 80, none), handle);
    korv3::set_engine_mode(0);
}

TEST_F(FacadeMission, EmulatedAddressesAre256BytesApartAndNeverReused) {
    std::uint32_t last = engine.old_address_alloc(1);
    // Size 0 is included because even an empty request must get an address of its own: the next
    // address has to be greater than it.
    for (std::uint32_t size : {0u, 1u, 255u, 256u, 257u, 1000u}) {
        const std::uint32_t next = engine.old_address_alloc(size);
        EXPECT_GT(next, last);
        EXPECT_EQ((next - last) % 256u, 0u) << size;
        last = next;
    }
    // The last address in the loop was given for 1000 bytes. 1000 / 256 is just under 4, so the
    // next address lies 4 x 256 = 1024 further on.
    EXPECT_EQ(engine.old_address_alloc(1) - last, 1024u) << "1000 bytes take four blocks";
}

// The navigation module's side of slot 439: the player's position from its
// vehicle's node, the tile promised to the process-wide store, the check
// callback removed; cleared again when the link goes.
TEST_F(FacadeMission, TheNavigationModuleFillsTheEnginesNavCalls) {
    const korv3::EngineLink link = korv3::game_link();
    korv3::ai::nav::wire_nav_prebuild(&link);
    const auto& nav = engine.nav_calls;
    // Fatal, because the lines below call through these entries.
    ASSERT_TRUE(nav.player_position && nav.promise && nav.remove_check && nav.uses_tiles && nav.reset);
    // Filled with 9 so that the 0 read later must have been written by the call; the new node
    // stands at the origin.
    float p[3] = {9.0f, 9.0f, 9.0f};
    EXPECT_FALSE(nav.player_position(p)) << "no player";
    qcls::scene_reset();
    korv3::VehicleRecord player;
    player.root = qcls::object3d_create();
    korv3::mech_player_refs().vehicle = &player;
    EXPECT_TRUE(nav.player_position(p));
    EXPECT_FLOAT_EQ(p[0], 0.0f);
    korv3::ai::nav::TileStore& store = korv3::ai::nav::tile_store();
    // Any callback will do; there has to be one so that its removal can be seen.
    store.tile_callback = [](std::int32_t, std::int32_t, const korv3::ai::nav::Tile&) {};
    nav.remove_check();
    EXPECT_FALSE(store.tile_callback);
    const std::size_t before = store.promised.size();
    nav.promise(-3, 4);
    // The store is process-wide, so the tile may already be there. Then the list of promises need
    // not grow.
    EXPECT_TRUE(store.promised.size() == before + 1 || store.tile_available(-3, 4));
    EXPECT_FALSE(nav.uses_tiles(nullptr));
    // A null link unwires the calls, after which the engine's entries are empty again.
    korv3::ai::nav::wire_nav_prebuild(nullptr);
    EXPECT_FALSE(engine.nav_calls.promise);
    korv3::mech_player_refs().vehicle = nullptr;
    player.root = nullptr;
    qcls::scene_reset();
}

TEST(NavTiles, ACoordinateLiesInTheTileOfItsFloor) {
    struct Case {
        float x;
        std::int32_t tile;
    };
    // The tile is floor(x / 256). Rounding towards zero would put -1.0 into tile 0 and -256.1 into
    // tile -1, which is why values on both sides of zero and of the edges are listed.
    const Case cases[] = {{-1.0f, -1}, {255.9f, 0}, {256.0f, 1}, {0.0f, 0}, {-256.0f, -1}, {-256.1f, -2}};
    for (const Case& c : cases) EXPECT_EQ(korv3::nav_tile_of(c.x), c.tile) << c.x;
}

TEST_F(FacadeMission, TheNineTilesRoundThePlayerArePromisedByColumns) {
    korv3::VehicleRecord ai_entity;
    korv3::clear_named_entities();
    // The only named entity, so it alone decides whether the tiles are wanted.
    korv3::register_entity(&ai_entity, nullptr, "ally");
    std::vector<std::pair<int, int>> promised;
    int removed = 0;
    bool uses = true;
    auto& nav = engine.nav_calls;
    // x = -1 lies in tile -1 and z = 256 in tile 1, so the promised block runs from -2 to 0 in x
    // and from 0 to 2 in z. The height 3 plays no part. Within each z, x runs first.
    nav.player_position = [](float* p) {
        p[0] = -1.0f;
        p[1] = 3.0f;
        p[2] = 256.0f;
        return true;
    };
    nav.uses_tiles = [&](korv3::VehicleRecord* e) { return uses && e == &ai_entity; };
    nav.promise = [&](std::int32_t x, std::int32_t z) { promised.emplace_back(x, z); };
    nav.remove_check = [&] { ++removed; };
    testing::internal::CaptureStdout();
    engine.nav_prebuild();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "kv3: nav: 9 tiles round the player promised\n");
    EXPECT_EQ(promised, (std::vector<std::pair<int, int>>{
                            {-2, 0}, {-1, 0}, {0, 0}, {-2, 1}, {-1, 1}, {0, 1}, {-2, 2}, {-1, 2}, {0, 2}}));
    EXPECT_EQ(removed, 1);
    // No entity uses the tiles, or no player: nothing is promised.
    promised.clear();
    uses = false;
    testing::internal::CaptureStdout();
    engine.nav_prebuild();
    uses = true;
    nav.player_position = nullptr;
    // The two quiet calls each lack one condition: the first has a player but no entity that uses
    // tiles, the second has the entity but no way to ask for a position.
    engine.nav_prebuild();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(promised.empty());
    korv3::clear_named_entities();
}

TEST(EntityQueries, TheSnapshotOfANonMechIsFalseAndLeavesTheRecord) {
    TestMech test;
    korv3::MechSnapshot s;
    // The -1 would be overwritten by any filled snapshot, so finding it afterwards shows that the
    // failed call left the record alone.
    s.chassis_index = -1;
    EXPECT_FALSE(korv3::mech_snapshot(&test.mech, &s)) << "not registered as a mech";
    EXPECT_EQ(s.chassis_index, -1);
    EXPECT_EQ(s.parts, 0);
    EXPECT_FALSE(korv3::mech_snapshot(nullptr, &s));
    // Registration alone makes the same record count as a mech.
    korv3::mech_set_add(&test.mech);
    ASSERT_TRUE(korv3::mech_snapshot(&test.mech, &s));
    EXPECT_EQ(s.chassis_index, 2);
    EXPECT_EQ(s.parts, 5);
    EXPECT_EQ(s.weapons, 3);
    // This test has no fixture to clean up after it, and the registry would go on naming the local
    // mech.
    korv3::mech_set_clear();
}

namespace {
// A beam weapon whose beam is on reports firing.
struct FiringBeam : korv3::Weapon {
    FiringBeam(korv3::WeaponDefinition* def, korv3::WeaponGroups* groups)
        : korv3::Weapon(def, nullptr, groups, true) {}
    bool is_beam() const override { return true; }
    bool beam_on() const override { return true; }
};
}  // namespace

// The fire probe reads the player's trigger word and, over the first 16
// weapons, each reload plus 100 for each firing one; an empty slot adds nothing.
TEST(EntityQueries, TheFireProbeSumsTheFirstSixteenReloadsAndMarksFiringWeapons) {
    korv3::VehicleRecord* const saved = korv3::mech_player_refs().vehicle;
    // Both outputs start at -7 so that the three refused calls can be shown to write nothing.
    std::int32_t trigger = -7;
    float sum = -7.0f;
    korv3::mech_player_refs().vehicle = nullptr;
    EXPECT_FALSE(korv3::fire_probe_values(&trigger, &sum)) << "no player";
    korv3::VehicleRecord player;
    korv3::WeaponGroups groups{nullptr};
    korv3::mech_player_refs().vehicle = &player;
    EXPECT_FALSE(korv3::fire_probe_values(&trigger, &sum)) << "no weapon set";
    player.weapon_groups = &groups;
    EXPECT_FALSE(korv3::fire_probe_values(&trigger, &sum)) << "no weapons";
    EXPECT_EQ(trigger, -7);
    EXPECT_EQ(sum, -7.0f);
    korv3::WeaponDefinition def;
    std::vector<std::unique_ptr<korv3::Weapon>> owned;
    // Eighteen slots, two more than the probe reads: slot 1 is empty, slot 2 holds the firing
    // beam, and each other slot i reloads at 0.25 x i. Slots 16 and 17 would add 8.25 if they were
    // counted.
    for (int i = 0; i < 18; ++i) {
        if (i == 1) {
            groups.weapons.push_back(nullptr);
            continue;
        }
        owned.push_back(i == 2 ? std::make_unique<FiringBeam>(&def, &groups)
                               : std::make_unique<korv3::Weapon>(&def, nullptr, &groups, true));
        owned.back()->recharge = 0.25f * static_cast<float>(i);
        groups.weapons.push_back(owned.back().get());
    }
    groups.weapons.resize(18);
    groups.trigger_state = 2;
    ASSERT_TRUE(korv3::fire_probe_values(&trigger, &sum));
    EXPECT_EQ(trigger, 2);
    // Weapons 0 and 2..15: 0.25 x (0 + 2 + ... + 15) = 0.25 x 119, and the beam's 100.
    EXPECT_FLOAT_EQ(sum, 0.25f * 119.0f + 100.0f);
    // The list holds plain pointers to weapons that the vector above owns, so it is emptied before
    // either is destroyed.
    groups.weapons.clear();
    player.weapon_groups = nullptr;
    korv3::mech_player_refs().vehicle = saved;
}

TEST(EntityQueries, AShadowIsFullUpTo2500AndGoneFrom10000) {
    struct Case {
        float d2;
        float strength;
    };
    // The strength falls in a straight line between the two limits: 6250 is halfway, (10000 -
    // 6250) / 7500 = 0.5.
    const Case cases[] = {{0.0f, 1.0f}, {2500.0f, 1.0f}, {6250.0f, 0.5f}, {10000.0f, 0.0f}, {40000.0f, 0.0f}};
    for (const Case& c : cases) EXPECT_FLOAT_EQ(korv3::shadow_strength(c.d2), c.strength) << c.d2;
}

}  // namespace
