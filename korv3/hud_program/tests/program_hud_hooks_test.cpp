/*
 * Exercises the table of operations through which the HUD reaches the rest of the program, and
 * checks its answers for good input, bad handles, nulls and missing wiring. A test fetches the
 * table with program_hud_hooks(), plants state in process-wide objects (service callbacks, the
 * wired engine, the mission state, the current camera, module tables), calls operations, and reads
 * the effect back through the scene, weapon or entity types. Scene nodes and regions travel as
 * 32-bit handles whose tables are emptied when a mission ends, so tests that depend on exact
 * handle values end a mission first. Planted callbacks and pointers often refer to a test's own
 * locals, so they have to be taken out again before the test returns. Engine-based tests wire an
 * engine over a stopped clock and unwire it before it is destroyed.
 */
#include "korv3/hud_program/program_hud_hooks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "draxel/qclass/camera.h"
#include "draxel/qclass/node.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/tree.h"
#include "draxel/qclass/world.h"
#include "draxel/qimage/texture_archive.h"
#include "draxel/qin/command_map.h"
#include "draxel/qloc/text_table.h"
#include "draxel/qmath/matrix_stack.h"
#include "draxel/qmath/viewport.h"
#include "draxel/qmodel/material.h"
#include "draxel/qmodel/view.h"
#include "draxel/qreader/node.h"
#include "draxel/qreader/text_form.h"
#include "draxel/qsnd/sound_3d.h"
#include "draxel/qsnd/tests/sound_fixtures.h"
#include "draxel/qvideo/output.h"
#include "draxel/qvideo/screen.h"
#include "draxel/qvideo/surface16.h"
#include "draxel/switches/switches.h"
#include "korv3/ai/brain.h"
#include "korv3/ai/entity_facts.h"
#include "korv3/ai/entity_module.h"
#include "korv3/ai/sensors.h"
#include "korv3/ai/waynet.h"
#include "korv3/ai_records/ai_target.h"
#include "korv3/ai_records/entity_record.h"
#include "korv3/calls/call_tables.h"
#include "korv3/camera/camera_control.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/engine/base/tests/fake_platform.h"
#include "korv3/engine/base/wiring.h"
#include "korv3/engine/entities/entity_registry.h"
#include "korv3/engine/world/world_env.h"
#include "korv3/hud/hud.h"
#include "korv3/hud/lance_display.h"
#include "korv3/hud/pocket_panel.h"
#include "korv3/hud/tests/hud_test_hosts.h"
#include "korv3/hud_wiring/hud_wiring.h"
#include "korv3/landmines/landmines.h"
#include "korv3/mech/mech_controls.h"
#include "korv3/mech/mech_parts.h"
#include "korv3/mech/vehicle_record.h"
#include "korv3/mechtables/mech_tables.h"
#include "korv3/mission/mission.h"
#include "korv3/net/remote_entities.h"
#include "korv3/options/detail_options.h"
#include "korv3/pilot/pilot_file.h"
#include "korv3/sound/mech_sounds.h"
#include "korv3/weapon/beam.h"
#include "korv3/weapon/weapon.h"
#include "korv3/weapon/weapon_file.h"
#include "korv3/weapon/weapon_groups.h"
#include "korv3/weapon/weapon_keys.h"
#include "platform/clock.h"

namespace {

// A clock that stands still: both readings are 0 and a delay returns at once, so an engine built
// on it spends no real time. The Platform record holds only a pointer to it, which is why the
// clock is declared ahead of the engine and so destroyed after it.
class FakeClock : public platform::Clock {
public:
    std::uint64_t ticks_ms() override { return 0; }
    void delay(std::uint32_t) override {}
    std::uint64_t ticks_ns() override { return 0; }
};

// Ends a mission: an unload of a loaded mission state.
void end_a_mission() {
    // A throwaway state, not the process's own mission_state(). Marking it loaded is enough for
    // unload_mission to run its end-of-mission work, and the callers want that work for its effect
    // on the handle tables.
    korv3::MissionState s;
    s.loaded = 1;
    korv3::unload_mission(s, false);
}

// Filled by record_report in call order, one "name argument" line per report. It outlives the
// tests, so a test that reads it clears it first, or it would see the lines of an earlier one.
std::vector<std::string> g_reports;
std::int64_t record_report(const char* name, std::uint32_t argument) {
    g_reports.push_back(std::string(name) + " " + std::to_string(argument));
    // A value that no operation may pass on. If a hook returned the report's answer as its own,
    // the 7 would show up as true or as a count where 0 is expected.
    return 7;
}

// Handles are numbered in the order in which nodes are first seen, so the exact values below hold
// only for a table that was just emptied. Asking again for a known node finds its entry and uses
// up no number.
TEST(ProgramHudHooks, NodeHandlesFromTheTableAndForgottenAtMissionEnd) {
    end_a_mission();  // a clean table, whatever ran before
    // Static because the table keeps plain addresses: nodes[4] is still registered when the test
    // returns, and a local array would leave the entry pointing into a dead stack frame.
    static qcls::Node nodes[5] = {};
    // Null answers 0 and takes no place in the table, as the first real node below still gets
    // number 1.
    EXPECT_EQ(korv3::hud_node_handle(nullptr), 0u);
    // A node handle is 0x7E000000 plus the node's place in the table, counted from 1. The base
    // value on its own is therefore never handed out, and 0 stays free to mean no node.
    EXPECT_EQ(korv3::hud_node_handle(&nodes[0]), 0x7E000001u);
    EXPECT_EQ(korv3::hud_node_handle(&nodes[1]), 0x7E000002u);
    EXPECT_EQ(korv3::hud_node_handle(&nodes[0]), 0x7E000001u);  // same node, same handle
    EXPECT_EQ(korv3::hud_node_handle(&nodes[2]), 0x7E000003u);
    EXPECT_EQ(korv3::hud_node_handle(&nodes[3]), 0x7E000004u);  // the fourth distinct node
    EXPECT_EQ(korv3::hud_node(0x7E000004u), &nodes[3]);
    EXPECT_EQ(korv3::hud_node(0x7E000001u), &nodes[0]);
    // In turn: no handle, a place without the base, the base without a place, the place just after
    // the fourth node, the marker for the active camera, and all bits set. The lookup has to
    // reject both a wrong base and a place not yet given out.
    for (std::uint32_t bad : {0u, 1u, 0x7E000000u, 0x7E000005u, korv3::kActiveCamera, 0xFFFFFFFFu}) {
        EXPECT_EQ(korv3::hud_node(bad), nullptr) << std::hex << bad;
    }

    static int regions[3];
    EXPECT_EQ(korv3::hud_region_handle(nullptr), 0u);
    // Regions have a table and a base of their own, 0x7D000000. Numbering starts at 1 again
    // although four nodes are registered, and the two kinds can't be mixed up: 0x7E000001 names a
    // node above but answers null as a region below.
    EXPECT_EQ(korv3::hud_region_handle(&regions[0]), 0x7D000001u);
    EXPECT_EQ(korv3::hud_region_handle(&regions[1]), 0x7D000002u);
    EXPECT_EQ(korv3::hud_region_handle(&regions[0]), 0x7D000001u);
    EXPECT_EQ(korv3::hud_region(0x7D000002u), &regions[1]);
    EXPECT_EQ(korv3::hud_region(0x7D000003u), nullptr);
    EXPECT_EQ(korv3::hud_region(0x7E000001u), nullptr);

    // A handle of an ended mission answers as unknown; handing out starts over.
    end_a_mission();
    EXPECT_EQ(korv3::hud_region(0x7D000001u), nullptr);
    EXPECT_EQ(korv3::hud_node(0x7E000004u), nullptr);
    EXPECT_EQ(korv3::hud_node(0x7E000001u), nullptr);
    // Number 1 belonged to nodes[0] before the mission ended. A handle kept across that point can
    // thus come to name a different node, so a holder has to drop its handles when the mission
    // goes.
    EXPECT_EQ(korv3::hud_node_handle(&nodes[4]), 0x7E000001u);
    // An old handle passed to a scene setter reaches the scene as a null node:
    // nothing of the new mission's node changes.
    korv3::HudHooks& h = korv3::program_hud_hooks();
    // Only number 1 has been given out since the table was emptied, so number 2 is unknown at this
    // moment and the setter has to cope with a null node.
    h.node_set_name(0x7E000002u, "stale");
    EXPECT_EQ(korv3::hud_node(0x7E000002u), nullptr);
}

// Builds real scene nodes through the hooks, then reads their class data directly, so a setter is
// checked against the node itself and not against its own getter.
TEST(ProgramHudHooks, CamerasWindowsAndWorldsThroughTheirHandles) {
    end_a_mission();
    korv3::HudHooks& h = korv3::program_hud_hooks();
    const std::uint32_t camera = h.camera_node_new();
    const std::uint32_t window = h.window_node_new();
    ASSERT_NE(camera, 0u);
    ASSERT_NE(window, 0u);
    // Creating a node through the hooks also registers it at once, so two creations in a row give
    // neighbouring handles.
    EXPECT_EQ(window, camera + 1);
    h.window_set_size(window, 320, 200);
    h.window_set_origin(window, 10, 20);
    h.camera_set_window(camera, window);
    // Preset to 9, a value the window does not have, so an output that window_area failed to write
    // would be noticed.
    std::int32_t area[4] = {9, 9, 9, 9};
    h.window_area(camera, &area[0], &area[1], &area[2], &area[3]);
    EXPECT_EQ(area[0], 10);
    EXPECT_EQ(area[1], 20);
    EXPECT_EQ(area[2], 320);
    EXPECT_EQ(area[3], 200);
    // A bad handle, or a camera without a window: the preset 0, 0, 1, 1.
    for (std::uint32_t other : {0u, window, h.camera_node_new()}) {
        // Three kinds of handle come through here: none, a window (a live node of the wrong
        // class), and a new camera that was given no window. On the first pass the outputs still
        // hold 10, 20, 320, 200, so the preset has to be written and not merely left in place.
        h.window_area(other, &area[0], &area[1], &area[2], &area[3]);
        EXPECT_EQ(area[0], 0);
        EXPECT_EQ(area[2], 1);
        EXPECT_EQ(area[3], 1);
    }

    // This pointer looks straight into the camera node, so the reads after the setters below see
    // the change without fetching the data again.
    const qcls::CameraData* data = qcls::camera_data(korv3::hud_node(camera));
    ASSERT_NE(data, nullptr);
    h.camera_set_flag(camera, true);
    // The flag is bit 0x08 of the camera's flags. The test looks at that bit alone, once set and
    // once cleared, so the other bits may have any value.
    EXPECT_NE(data->flags & 0x08u, 0u);
    h.camera_set_flag(camera, false);
    EXPECT_EQ(data->flags & 0x08u, 0u);
    h.camera_set_clip(camera, 2.0f, 900.0f);
    EXPECT_FLOAT_EQ(data->clip_near, 2.0f);
    EXPECT_FLOAT_EQ(data->clip_far, 900.0f);

    // The world is created in the scene directly and is known to the hooks only from the moment
    // hud_node_handle registers it.
    const std::uint32_t world = korv3::hud_node_handle(qcls::world_create());
    h.world_set_fog_range(world, 50.0f, 400.0f);
    float fog[2] = {};
    h.world_fog_range(world, &fog[0], &fog[1]);
    EXPECT_FLOAT_EQ(fog[0], 50.0f);
    EXPECT_FLOAT_EQ(fog[1], 400.0f);
    // A node of another class or a bad handle: 0 and 0, and the setter does nothing.
    h.world_set_fog_range(camera, 1.0f, 2.0f);
    // The outputs hold 50 and 400 from the world's reading, so 0 and 0 prove that the getter
    // writes its neutral answer for a camera instead of returning early.
    h.world_fog_range(camera, &fog[0], &fog[1]);
    EXPECT_FLOAT_EQ(fog[0], 0.0f);
    EXPECT_FLOAT_EQ(fog[1], 0.0f);
    h.world_apply(0);

    // Without a camera the view looks along -z.
    float d[3] = {};
    EXPECT_FLOAT_EQ(h.view_direction(d), 1.0f);
    EXPECT_FLOAT_EQ(d[0], 0.0f);
    EXPECT_FLOAT_EQ(d[1], 0.0f);
    EXPECT_FLOAT_EQ(d[2], -1.0f);
    // A camera's view update; nothing for a bad handle or another class.
    std::uint32_t handle = camera;
    h.camera_update(&handle);
    handle = world;
    h.camera_update(&handle);
    // The operation takes the address of a handle, so there are two ways to have no camera: a
    // handle of the wrong class, as with the world just before, and no address at all. These calls
    // check only that they return.
    h.camera_update(nullptr);
    float v[3] = {3.0f, 0.0f, 4.0f};
    // The vector is scaled in place and its old length is the answer: the square root of 9 + 16 is
    // 5, and the last component becomes 4 / 5 = 0.8.
    EXPECT_FLOAT_EQ(h.normalise_vector(v), 5.0f);
    EXPECT_FLOAT_EQ(v[2], 0.8f);
}

// A nav list is a LanceDisplay kept in a map under a handle. The test reaches the display behind a
// handle with hud_nav_display, so the effect of an operation can be read from the object itself.
TEST(ProgramHudHooks, NavListsTakeHandlesSixteenApartAndOwnTheirDisplays) {
    korv3::HudHooks& h = korv3::program_hud_hooks();
    const std::uint32_t first = h.nav_list_new(10, 20, 30, 5, 5);
    const std::uint32_t second = h.nav_list_new(40, 50, 60, 5, 5);
    // The base is 0x4E000000 and each list takes a step of 0x10, which gives 0x10 for the first
    // and 0x20 for the second.
    EXPECT_EQ(first, 0x4E000010u);
    EXPECT_EQ(second, 0x4E000020u);
    h.nav_list_layout(second, 1, 2, 3, 4, 5);
    korv3::LanceDisplay* display = korv3::hud_nav_display(second);
    ASSERT_NE(display, nullptr);
    // The five numbers after the handle land in layout in the order given, so the last one, 5,
    // sits at index 4.
    EXPECT_EQ(display->layout[4], 5);
    EXPECT_EQ(display->x_, 40);
    EXPECT_EQ(display->y_, 50);

    // Labels come from the game texts 3899 to 3902.
    static const char* asked = nullptr;
    qloc::callbacks().id_to_text = [](std::int32_t id) -> const char* {
        static std::string text;
        text = "text " + std::to_string(id);
        asked = text.c_str();
        return asked;
    };
    // Label i asks for text 3899 + i, so label 3 asks for 3902. The callback reuses one static
    // string, so a returned pointer is good only until the next label is asked for; comparing at
    // once avoids that trap.
    EXPECT_STREQ(display->label(0), "text 3899");
    EXPECT_STREQ(display->label(3), "text 3902");
    qloc::callbacks().id_to_text = nullptr;
    // With no text source the answer is empty text and not null, so the drawing code can print a
    // label without a check.
    EXPECT_STREQ(display->label(1), "");

    h.nav_list_delete(first);
    // Deleting a list destroys its display as well, and the handle stops resolving. A display
    // pointer fetched earlier must not be used after this.
    EXPECT_EQ(korv3::hud_nav_display(first), nullptr);
    const korv3::HudRect* gone = h.nav_list_rect(first);
    // An unknown handle still gives a rectangle that can be read, with zeros in it, so callers may
    // follow the pointer without testing it.
    EXPECT_EQ(gone->left, 0);
    EXPECT_EQ(gone->bottom, 0);
    const korv3::HudRect* kept = h.nav_list_rect(second);
    EXPECT_EQ(kept->left, 40);
    EXPECT_EQ(kept->top, 50);
    // The bottom is the top, 50, plus the third number given to nav_list_new, 60.
    EXPECT_EQ(kept->bottom, 110);
    h.nav_list_tick(second, 0.25f);
    EXPECT_FLOAT_EQ(display->ticked, 0.25f);
    // A handle not in the map does nothing.
    h.nav_list_tick(first, 1.0f);
    h.nav_list_delete(0x4E000030u);
    // Deleting a handle that was never given out must not disturb the lists that exist.
    EXPECT_NE(korv3::hud_nav_display(second), nullptr);
}

// The world writes its hits into an area that the hook provides, and the hook then copies at most
// 32 of them to the caller. The count byte is passed on uncut, so it can be larger than the number
// of records that were copied.
TEST(ProgramHudHooks, SegmentHitsCopyAtMost32RecordsAndTheFullCount) {
    korv3::HudHooks& h = korv3::program_hud_hooks();
    korv3::HudProgramServices& services = korv3::hud_program_services();
    const float from[3] = {0, 10, 0}, to[3] = {0, -10, 0};
    // The 16 bytes past the hook's own buffer size act as a guard. They are filled with 0xEE, and
    // the last of them is read after a call to show that nothing ran over the end.
    std::uint8_t buffer[korv3::kHudHitBufferBytes + 16];

    // No world: a count of 0 and the answer 1.
    std::memset(buffer, 0xEE, sizeof buffer);
    // No service is set here, so the hook finds no world. It still has to write the count byte,
    // since the caller reads that first and the buffer is full of 0xEE.
    EXPECT_EQ(h.segment_hits(0, from, to, buffer), 1);
    EXPECT_EQ(buffer[0], 0);

    // The first number is what the world reports, the second how many records must arrive: the
    // smaller of the count and 32. 32 and 40 lie on both sides of the limit, and 255 is the
    // largest count a byte can hold.
    struct Case {
        std::uint8_t hits;
        std::int32_t copied;
    };
    for (const Case c : {Case{0, 0}, Case{1, 1}, Case{32, 32}, Case{40, 32}, Case{255, 32}}) {
        services.has_world = [] { return true; };
        // The callback holds the loop's case by reference, so it has to be set anew on each pass;
        // the one from the pass before would refer to a dead variable.
        services.segment = [&](const float* a, const float* b, std::uint8_t* results) {
            // Addresses are compared, not coordinates: the hook must hand the caller's two points
            // on as they are.
            EXPECT_EQ(a, from);
            EXPECT_EQ(b, to);
            results[0] = c.hits;
            results[1] = 0x5A;
            for (std::int32_t i = 0; i < c.hits; ++i) {
                // Record i is filled with i + 1, so a record copied to the wrong place is
                // recognised. With 255 hits this writes 255 records, so the area given to the
                // world must have room for that many, far beyond the 32 the caller can take.
                std::memset(
                    results + korv3::kHitRecordsAt + korv3::kHitRecordBytes * static_cast<std::size_t>(i),
                    i + 1, korv3::kHitRecordBytes);
            }
            return 3;
        };
        std::memset(buffer, 0xEE, sizeof buffer);
        // The world's own answer, 3, is returned unchanged, unlike the fixed 1 of the case without
        // a world.
        EXPECT_EQ(h.segment_hits(0, from, to, buffer), 3);
        EXPECT_EQ(buffer[0], c.hits);
        // The second header byte travels with the count, so the hook copies the header and not
        // just the number of hits.
        EXPECT_EQ(buffer[1], 0x5A);
        for (std::int32_t i = 0; i < c.copied; ++i) {
            const std::uint8_t* record = buffer + korv3::kHitRecordsAt + korv3::kHitRecordBytes * i;
            // The first and last byte of a record are both checked, which would reveal a copy with
            // a wrong record size or a wrong start.
            EXPECT_EQ(record[0], i + 1);
            EXPECT_EQ(record[korv3::kHitRecordBytes - 1], i + 1);
        }
        const std::size_t end =
            korv3::kHitRecordsAt + korv3::kHitRecordBytes * static_cast<std::size_t>(c.copied);
        EXPECT_EQ(buffer[end], 0xEE) << "nothing written past the copied records for " << int{c.hits};
        EXPECT_EQ(buffer[sizeof buffer - 1], 0xEE);
    }
    // Putting a fresh set of services in place drops the callbacks that refer to this test's
    // arrays and buffers.
    services = korv3::HudProgramServices{};
}

// The fake device writes down each call as a line of text, so an empty log proves that a refused
// polyline never got as far as the device.
TEST(ProgramHudHooks, PolylinesOfThreeToSixtyFourPointsOnly) {
    fakeplat::Render3D device;
    qvid::set_render3d(&device);
    korv3::HudHooks& h = korv3::program_hud_hooks();
    // Room for 65 points, one more than the limit. The count of 100 below would read past this
    // array, so the range has to be checked before a single point is touched.
    float points[3 * 65] = {};
    for (std::int32_t count : {0, 2, 65, 100}) {
        h.draw_polyline(points, count);
        EXPECT_TRUE(device.ops.empty()) << count;
    }
    h.draw_polyline(points, 3);
    h.draw_polyline(points, 64);
    ASSERT_EQ(device.ops.size(), 2u);
    EXPECT_EQ(device.ops[0], "draw 3");
    EXPECT_EQ(device.ops[1], "draw 64");
    // Taken out before the device goes out of scope, as the video module holds only its address.
    // The calls after it show that drawing without a device is harmless.
    qvid::set_render3d(nullptr);
    device.ops.clear();
    h.draw_polyline(points, 3);  // no device: nothing
    EXPECT_TRUE(device.ops.empty());
}

// A view's camera sees the main camera's world, named by that camera's
// window; a node that is neither a world nor that window changes nothing and
// is not reported.
TEST(ProgramHudHooks, AViewsCameraSeesTheMainCamerasWorldThroughItsWindow) {
    end_a_mission();
    g_reports.clear();
    korv3::mech_sim_callbacks().unported = &record_report;
    korv3::HudHooks& h = korv3::program_hud_hooks();
    const std::uint32_t main = h.camera_node_new();
    // The active camera's world and window are set here as plain node pointers, not through the
    // hooks, so that the later lookup is tested against known links.
    qcls::CameraData* active = qcls::camera_data(korv3::hud_node(main));
    ASSERT_NE(active, nullptr);
    qcls::Node* world = qcls::world_create();
    const std::uint32_t window = h.window_node_new();
    active->world = world;
    active->window = korv3::hud_node(window);
    qcls::CameraState* state = qcls::current_camera();
    // This camera counts as the main one from here on. The pointer is process-wide and is put back
    // to null at the end, because other tests expect to start without a camera.
    state->current = active;
    const std::uint32_t camera = h.camera_node_new();
    const qcls::CameraData* data = qcls::camera_data(korv3::hud_node(camera));
    ASSERT_NE(data, nullptr);
    const std::uint32_t other = h.window_node_new();
    // A window handle stands for a world only if it is the main camera's window. This one is valid
    // and of the right class, but belongs to no camera.
    h.camera_set_world(camera, other);  // another window: no world
    EXPECT_EQ(data->world, nullptr);
    // The window is asked for through the marker of the active camera, which gives the handle of
    // the main camera's window. Setting the world from it follows window, main camera, world, and
    // stores that world in the view's camera.
    h.camera_set_world(camera, h.camera_window(korv3::kActiveCamera));
    EXPECT_EQ(data->world, world);
    const std::uint32_t second = h.camera_node_new();
    h.camera_set_world(second, korv3::hud_node_handle(world));  // a world as itself
    // A handle of a real world is stored directly and needs no detour through the main camera.
    EXPECT_EQ(qcls::camera_data(korv3::hud_node(second))->world, world);
    EXPECT_TRUE(g_reports.empty());
    state->current = nullptr;
    korv3::mech_sim_callbacks().unported = nullptr;
}

// The zoom window and any view but the MFD's: the view's camera draws its own
// world while the view's draw flag is set; nothing for a bad camera handle.
TEST(ProgramHudHooks, ZoomViewDrawsItsCamerasWorldOnlyWithTheDrawFlag) {
    end_a_mission();
    g_reports.clear();
    korv3::mech_sim_callbacks().unported = &record_report;
    korv3::HudHooks& h = korv3::program_hud_hooks();
    const std::uint32_t camera = h.camera_node_new();
    const qcls::CameraData* data = qcls::camera_data(korv3::hud_node(camera));
    ASSERT_NE(data, nullptr);
    // Serves only as a live node that is not a camera. The view's camera itself is given no world,
    // so the test is about which view gets drawn and not about the content.
    const std::uint32_t world = korv3::hud_node_handle(qcls::world_create());
    qcls::CameraState* state = qcls::current_camera();
    const struct {
        std::uint32_t camera;
        std::int32_t hardware;
        bool drawn;
    } cases[] = {
        {camera, 0, false},  // without the draw flag
        {0, 1, false},       // a bad handle
        {world, 1, false},   // a node of another class is no camera
        {camera, 1, true},
    };
    for (const auto& c : cases) {
        // Drawing makes the view's camera the current one, and that is how the test recognises a
        // draw. It is cleared before each case, or one draw would count for the cases after it.
        state->current = nullptr;
        korv3::HudZoomWindow view;
        view.camera = c.camera;
        // In this view the field named hardware is the draw flag: 0 keeps a valid camera from
        // being drawn, and 1 lets it through.
        view.hardware = c.hardware;
        h.zoom_view_draw(&view, 0.02f);
        // Both sides are yes or no, so the one line covers the cases that must draw as well as
        // those that must not.
        EXPECT_EQ(state->current == data, c.drawn) << std::hex << c.camera << " " << c.hardware;
    }
    h.zoom_view_draw(nullptr, 0.02f);
    EXPECT_TRUE(g_reports.empty());
    state->current = nullptr;
    korv3::mech_sim_callbacks().unported = nullptr;
}

// A HUD's three small views (the MFD's, the target display's and the zoom
// window) make a camera and a window node each; they leave the scene with the
// HUD, and their handles name nothing afterwards.
TEST(ProgramHudHooks, AHudsViewNodesAreDeletedWithIt) {
    end_a_mission();
    hud_test::Host host;
    korv3::HudHooks& h = korv3::program_hud_hooks();
    // Has to be installed before the HUD is built, since its views get their nodes through these
    // hooks, and has to stay until the HUD is gone, since the nodes are deleted the same way.
    korv3::set_hud_hooks(&h);
    // The scene's count of nodes in use. Comparing with the count from before the HUD makes the
    // test independent of nodes that other tests left behind.
    const std::int32_t before = qcls::node_used();
    std::uint32_t handles[6] = {};
    {
        // The HUD lives only inside this block, so its destructor runs at the closing brace and
        // the checks after it see the scene without it.
        korv3::Hud hud(nullptr);
        const korv3::HudView* views[] = {&hud.mfd.view, &hud.target.view, &hud.reticle.zoom};
        for (std::size_t i = 0; i < 3; ++i) {
            ASSERT_NE(views[i], nullptr);
            handles[2 * i] = views[i]->camera;
            handles[2 * i + 1] = views[i]->window;
        }
        // Three views with a camera and a window each make six. The exact number also shows that
        // building the HUD leaves no further node in the scene.
        EXPECT_EQ(qcls::node_used(), before + 6);
        for (std::uint32_t handle : handles) EXPECT_NE(korv3::hud_node(handle), nullptr) << handle;
    }
    EXPECT_EQ(qcls::node_used(), before);
    for (std::uint32_t handle : handles) EXPECT_EQ(korv3::hud_node(handle), nullptr) << handle;
    // Deleting what is gone, or no node, does nothing.
    h.node_delete(handles[0]);
    // The handles of the dead HUD and the handle 0 both have to be harmless, so code that cleans
    // up twice does not free a node that belongs to someone else.
    h.node_delete(0);
    EXPECT_EQ(qcls::node_used(), before);
    korv3::set_hud_hooks(nullptr);
}

// The MFD view: a camera behind and above its HUD's vehicle, turned to the
// vehicle's second node, draws the body model while the vehicle hides its
// cockpit and shows its damage.
TEST(ProgramHudHooks, MfdViewLooksAtItsVehicleFromBehindAndDrawsItsBodyModel) {
    end_a_mission();
    hud_test::Host host;
    korv3::set_hud_hooks(nullptr);
    korv3::VehicleRecord vehicle;
    // This HUD only supplies the vehicle pointer. The view that gets drawn is put together by hand
    // below, so its camera can be inspected.
    korv3::Hud hud(nullptr);
    korv3::HudHooks& h = korv3::program_hud_hooks();
    qcls::CameraState* state = qcls::current_camera();
    g_reports.clear();
    korv3::mech_sim_callbacks().unported = &record_report;

    korv3::HudMfdView view;
    view.camera = h.camera_node_new();
    view.hardware = 1;
    const qcls::CameraData* data = qcls::camera_data(korv3::hud_node(view.camera));
    ASSERT_NE(data, nullptr);
    qcls::Node* model = qcls::object3d_create();
    ASSERT_NE(model, nullptr);

    korv3::HudProgramServices& services = korv3::hud_program_services();
    // The callback below reads this through a reference, so a case can switch the body frame off
    // without installing a new callback.
    bool has_frame = true;
    services.vehicle_look = [&](korv3::VehicleRecord* v, korv3::HudVehicleLook& out) {
        EXPECT_EQ(v, &vehicle);
        // The camera is aimed at the first point, and the third is the frame's origin with its up
        // and third axes after it. The numbers used below follow from that: x is 10 - 13 = -3, y
        // is -6 + 5 = -1, z stays 20, and the aimed point lies 7 - (-1) = 8 above the camera.
        const korv3::HudVehicleLook look{{10.0f, 7.0f, 20.0f}, {10.0f, 3.0f, 20.0f}, {10.0f, -6.0f, 20.0f},
                                         {0.0f, 1.0f, 0.0f},   {1.0f, 0.0f, 0.0f},   model};
        out = look;
        // The look is filled in even when the answer is false, so the view must go by the answer
        // and not by whether the data seem usable.
        return has_frame;
    };
    std::vector<std::string> drawing;
    services.vehicle_drawing = [&](korv3::VehicleRecord* v, bool on) {
        EXPECT_EQ(v, &vehicle);
        // Starts at -1, so a failed read of the flag would also appear as see-through in the log
        // instead of passing unseen.
        int see_through = -1;
        (void)qcls::object3d_get_flag2(model, &see_through);
        // Notes three things at the moment of the call: whether the vehicle is being hidden or
        // restored, whether the view's camera has become current by then, and whether the body is
        // see-through. The order of the work can be read from the finished lines.
        drawing.push_back(std::string(on ? "hide" : "restore") + (state->current == data ? " drawn" : "") +
                          (see_through != 0 ? " see-through" : ""));
    };

    // Nothing without a HUD, without its vehicle, or without a body frame.
    const struct {
        korv3::Hud* hud;
        korv3::VehicleRecord* vehicle;
        bool frame;
    } nothing[] = {{nullptr, &vehicle, true}, {&hud, nullptr, true}, {&hud, &vehicle, false}};
    for (const auto& c : nothing) {
        view.hud = c.hud;
        hud.vehicle = c.vehicle;
        has_frame = c.frame;
        state->current = nullptr;
        h.zoom_view_draw(&view, 0.02f);
        EXPECT_TRUE(drawing.empty());
        EXPECT_EQ(state->current, nullptr);
        // The camera has not been moved either, so the view gives up before placing it and not
        // just before drawing.
        EXPECT_FLOAT_EQ(data->translation[0], 0.0f);
    }

    view.hud = &hud;
    hud.vehicle = &vehicle;
    has_frame = true;
    h.zoom_view_draw(&view, 0.02f);
    // h = 1.25 x (7 - 3) = 5: the frame's origin + 5 up - 13 along its third axis.
    EXPECT_FLOAT_EQ(data->translation[0], -3.0f);
    // The height of 5 is added to the frame's origin at -6, not to one of the two upper points.
    EXPECT_FLOAT_EQ(data->translation[1], -1.0f);
    EXPECT_FLOAT_EQ(data->translation[2], 20.0f);
    // Turned to the second node: 8 up over 13 across, heading -x to +x.
    EXPECT_NEAR(data->rotation[0], std::atan2(8.0f, 13.0f), 1e-5f);
    EXPECT_NEAR(data->rotation[1], -1.5707964f, 1e-5f);
    // The vehicle hides its cockpit before the draw and is put back after it.
    EXPECT_EQ(drawing, (std::vector<std::string>{"hide", "restore drawn"}));
    EXPECT_TRUE(g_reports.empty());
    // A see-through body is drawn solid, and is see-through again afterwards.
    drawing.clear();
    ASSERT_EQ(qcls::object3d_set_flag2(model, 1), 0);
    state->current = nullptr;
    h.zoom_view_draw(&view, 0.02f);
    // Neither entry says see-through although the flag was set before the call. It is therefore
    // cleared before the vehicle is hidden and set again only after the vehicle is restored.
    EXPECT_EQ(drawing, (std::vector<std::string>{"hide", "restore drawn"}));
    int see_through = 0;
    ASSERT_EQ(qcls::object3d_get_flag2(model, &see_through), 0);
    EXPECT_EQ(see_through, 1);

    // Both callbacks refer to locals of this test, among them the flag, the log and the model, so
    // they must not stay installed.
    services.vehicle_look = nullptr;
    services.vehicle_drawing = nullptr;
    state->current = nullptr;
    korv3::mech_sim_callbacks().unported = nullptr;
}

TEST(ProgramHudHooks, CommandKeyNameIsTheFirstBoundKeysName) {
    // The map must exist before a key can be bound. It is emptied again at the end, because
    // bindings are shared by the whole process.
    qin::command_map_create(167, nullptr);
    korv3::HudHooks& h = korv3::program_hud_hooks();
    qin::set_command_key(0xC9, 112);
    EXPECT_EQ(h.command_key_name(112), "PAGE UP");
    // A command number outside the map gives empty text, the same answer the HUD can print when it
    // has no key to show.
    EXPECT_EQ(h.command_key_name(-5), "");
    qin::command_map_clear(true);
}

TEST(ProgramHudHooks, ClearRectOpensASceneOnlyWhenNoneIsOpen) {
    fakeplat::Render3D device;
    qvid::set_render3d(&device);
    korv3::HudHooks& h = korv3::program_hud_hooks();
    // With a device present and no rectangle nothing is sent at all, not even an empty scene.
    h.clear_rect(nullptr);
    EXPECT_TRUE(device.ops.empty());
    const korv3::HudRect r{10, 20, 110, 70};
    h.clear_rect(&r);
    // No scene is open, so the clear has to open one around its four-point fan and close it again.
    EXPECT_EQ(device.ops, (std::vector<std::string>{"begin_scene", "draw 4", "end_scene"}));
    device.ops.clear();
    // Inside the HUD's own scene: the fan only, and the nested begin does nothing.
    h.scene_begin();
    h.scene_begin();
    h.clear_rect(&r);
    // One end closes the scene although it was begun twice. The second begin neither reaches the
    // device nor adds a level that would need an end of its own.
    h.scene_end();
    EXPECT_EQ(device.ops, (std::vector<std::string>{"begin_scene", "draw 4", "end_scene"}));
    h.scene_end();  // at 0: nothing
    // The log still has three lines, so an end without an open scene is not passed on to the
    // device.
    EXPECT_EQ(device.ops.size(), 3u);
    qvid::set_render3d(nullptr);
    device.ops.clear();
    h.clear_rect(&r);  // no device: nothing
    EXPECT_TRUE(device.ops.empty());
}

// The aim ray's surfaces: a hit's kind is the world's kind of its material's
// soil, registered by the soils' names (water 1, which the ray looks
// through; grass 2); a soil no kind names, one past the 64 slots, a hit
// without a material and no hit are 0.
TEST(ProgramHudHooks, SurfaceKindIsTheWorldsKindOfTheHitsMaterial) {
    korv3::HudHooks& h = korv3::program_hud_hooks();
    // The list of soil names is shared by the process, so the old one is copied here and put back
    // at the end.
    const std::vector<std::string> kept = qmod::soil_names();
    qmod::soil_names() = {"stone", "water", "grass"};
    std::fill(korv3::terrain_kinds(), korv3::terrain_kinds() + korv3::kTerrainKindSlots, 0);
    // Registration matches the kinds against the soil names in force at this moment. It has to
    // come after the new names are set and after the slots are cleared, or old kinds would remain
    // in slots that no name fills now.
    korv3::terrain_kinds_register();
    // A soil is a place in the list of names: stone is 0 and has no kind, water is 1, grass is 2.
    // 64 is the first number past the slots and -1 lies before them, so neither may be used to
    // index the table.
    const struct {
        std::int32_t soil;
        std::int32_t kind;
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {64, 0}, {-1, 0}};
    for (const auto& c : cases) {
        qmod::Material material{};
        material.soil = c.soil;
        korv3::HitRecord hit;
        hit.material = &material;
        EXPECT_EQ(h.surface_kind(&hit), c.kind) << "soil " << c.soil;
    }
    korv3::HitRecord bare;
    EXPECT_EQ(h.surface_kind(&bare), 0);
    EXPECT_EQ(h.surface_kind(nullptr), 0);
    qmod::soil_names() = kept;
    std::fill(korv3::terrain_kinds(), korv3::terrain_kinds() + korv3::kTerrainKindSlots, 0);
}

// The radar walks the weapons' list of live shots; shots of other sides are hostile.
TEST(ProgramHudHooks, ProjectilesComeFromTheWeaponsRadarList) {
    korv3::HudHooks& h = korv3::program_hud_hooks();
    // A list given through the services would be used in place of the weapons' own, so the entry
    // has to be empty for this test to reach the radar list.
    korv3::hud_program_services().projectiles = nullptr;
    korv3::radar_clear();
    // The radar list keeps the addresses of these two locals, which is why it is cleared before
    // the test ends.
    korv3::Shot own, other;
    own.position[0] = 1.0f;
    other.position[2] = -7.0f;
    // True marks a shot of the player's own side. It comes out as side 0, while the shot tracked
    // with false comes out as 1, which means hostile: the sense is turned round on the way.
    korv3::radar_track(&own, true);
    korv3::radar_track(&other, false);
    float p[3] = {};
    // Neither 0 nor 1, so a side that was not written can't be taken for a valid answer.
    std::uint8_t side = 9;
    ASSERT_TRUE(h.projectile_at(0, p, &side));
    EXPECT_EQ(p[0], 1.0f);
    EXPECT_EQ(side, 0);
    ASSERT_TRUE(h.projectile_at(1, p, &side));
    EXPECT_EQ(p[2], -7.0f);
    EXPECT_EQ(side, 1);
    EXPECT_FALSE(h.projectile_at(2, p, &side));
    EXPECT_FALSE(h.projectile_at(-1, p, &side));
    korv3::radar_clear();
}

TEST(ProgramHudHooks, ReportsGoToTheMechSimulationEntryWithTheirFirstArgument) {
    korv3::HudHooks& h = korv3::program_hud_hooks();
    korv3::mech_sim_callbacks().unported = nullptr;
    // Without a place to report to, the hook must still give its neutral answer, so the reporting
    // entry has to be checked before it is called.
    EXPECT_EQ(h.weapon_ammo(nullptr), 0);  // no entry: answered silently

    g_reports.clear();
    korv3::mech_sim_callbacks().unported = &record_report;
    // The report's own answer is not passed on: the operation answers 0.
    EXPECT_FALSE(h.is_active_object(reinterpret_cast<void*>(0x1234)));
    h.nav_list_layout(0x4E0000F0u, 1, 2, 3, 4, 5);  // a nav handle not in the map: no report
    h.camera_set_fov(7, 1.0f, 2.0f);                // carried out, no report
    h.debug_report(reinterpret_cast<korv3::Hud*>(0x40));
    // Pointers are logged as decimal numbers: 0x1234 is 4660 and 0x40 is 64. Both are made-up
    // addresses, so the hooks may report them but must not read through them. The nav list and the
    // camera setting in between leave no line.
    const std::vector<std::string> want = {"object+8 4660", "0x0043c820.debug 64"};
    EXPECT_EQ(g_reports, want);
    korv3::mech_sim_callbacks().unported = nullptr;
}

// Covers what the HUD sees before a game is running: no engine is wired and no camera is current,
// and a query still has to give a value that can be drawn or divided by.
TEST(ProgramHudHooks, KeptModesAndNeutralAnswersWithoutEngineOrCamera) {
    korv3::wire_engine(nullptr);
    korv3::HudHooks& h = korv3::program_hud_hooks();
    EXPECT_EQ(h.mfd_mode(), 0);
    EXPECT_EQ(h.target_mode(), 0);
    h.set_mfd_mode(3);
    h.set_target_mode(2);
    end_a_mission();  // the modes live for the program
    // The modes survive the end of a mission, unlike the node handles, which that same call
    // forgets. They are also still 3 and 2 when this test is over.
    EXPECT_EQ(h.mfd_mode(), 3);
    EXPECT_EQ(h.target_mode(), 2);

    // The main camera is not looked up in the node table. The answer is a fixed marker that stands
    // for whichever camera is current, so it can be given even when there is none.
    EXPECT_EQ(h.main_camera(), korv3::kActiveCamera);
    EXPECT_EQ(h.camera_window(korv3::kActiveCamera), 0u);
    EXPECT_EQ(h.camera_window(0x7E000001u), 0u);
    float n = 0, f = 0;
    h.view_clip(&n, &f);
    // Both distances come back as 1 without a camera, not as 0.
    EXPECT_FLOAT_EQ(n, 1.0f);
    EXPECT_FLOAT_EQ(f, 1.0f);
    // One third of pi in radians, which is 60 degrees.
    EXPECT_FLOAT_EQ(h.view_fov(), 1.0471976f);
    float p[3] = {5, 5, 5};
    h.view_position(p);
    EXPECT_FLOAT_EQ(p[0], 0.0f);
    EXPECT_EQ(h.view_zone(), 0u);
    EXPECT_FALSE(h.has_mission_map());
    EXPECT_EQ(h.mission_map(), nullptr);
    EXPECT_EQ(h.mission_map_find("x"), 0u);
    EXPECT_FALSE(h.has_score_board());
    EXPECT_TRUE(h.score_lines().empty());
    // Empty text and not null when there is nothing to give, so a caller can print the answer
    // unchecked. The name and map queries differ: a missing map is null.
    EXPECT_STREQ(h.game_text(5), "");
    EXPECT_EQ(h.view_value(nullptr), 0);
    const korv3::MissionInfo info = h.mission_info();
    EXPECT_EQ(info.engine_mode, 0);
    EXPECT_EQ(info.failed, 0);
    EXPECT_EQ(info.net_game, nullptr);
}

// The mission info is gathered from several places: the mission state, the engine mode and three
// services. The engine mode decides which of them count, so the same services give different
// answers below.
TEST(ProgramHudHooks, MissionInfoAndTheMissionMapWithAnEngine) {
    korv3::wire_engine(nullptr);
    FakeClock clock;
    korv3::Platform record;
    record.clock = &clock;
    korv3::GameEngine engine(record, "");
    korv3::wire_engine(&engine);
    korv3::HudHooks& h = korv3::program_hud_hooks();
    korv3::HudProgramServices& services = korv3::hud_program_services();

    // Only the addresses of these two are used. The info hands them on as untyped pointers and
    // never needs to know what lies behind them.
    static const int objectives = 0;
    static const int net_game = 0;
    services.objectives = [] { return static_cast<const void*>(&objectives); };
    services.game_values = [](std::int32_t& a, std::int32_t& b) {
        a = 11;
        b = 12;
    };
    // Read through a reference by the callback, so the test can change the team later without
    // installing a new one.
    std::int32_t team = 2;
    services.net_game = [&](std::int32_t& t) {
        t = team;
        return static_cast<const void*>(&net_game);
    };
    korv3::mission_state().failed = 1;
    korv3::set_engine_mode(1);
    korv3::MissionInfo info = h.mission_info();
    EXPECT_EQ(info.objectives, &objectives);
    EXPECT_EQ(info.failed, 1);
    EXPECT_EQ(info.engine_mode, 1);
    EXPECT_EQ(info.value_a, 11);
    EXPECT_EQ(info.value_b, 12);
    // The network service is set and would answer, but in mode 1 it is left out and both values
    // come straight from the game's own.
    EXPECT_EQ(info.net_game, nullptr);

    korv3::set_engine_mode(2);
    info = h.mission_info();
    // In mode 2 the first value is replaced by the team, counted from 1: the stored 2 gives 3. The
    // second value is still the game's 12.
    EXPECT_EQ(info.value_a, 3);  // team field 2 -> team number 3
    EXPECT_EQ(info.value_b, 12);
    EXPECT_EQ(info.net_game, &net_game);
    team = 4;
    EXPECT_EQ(h.mission_info().value_a, 0);  // no team

    // The mission map: made once, kept as both the made and the current map.
    korv3::mission_state().current_map = 0;
    // With both handles at 0 no map exists, so the next call has to make one. Were one of them
    // still set, an older map could be returned.
    korv3::mission_state().default_map = 0;
    korv3::MissionMap* map = h.mission_map();
    ASSERT_NE(map, nullptr);
    EXPECT_TRUE(h.has_mission_map());
    EXPECT_NE(korv3::mission_state().current_map, 0);
    // The map is stored under an engine handle, the same one in both places. The second call below
    // finds it there and returns the same object.
    EXPECT_EQ(korv3::mission_state().default_map, korv3::mission_state().current_map);
    EXPECT_EQ(h.mission_map(), map);
    EXPECT_FLOAT_EQ(h.mission_map_value(0), 0.0f);
    h.set_mission_map(0x12345u);  // a handle of nothing
    // The stored handle is not 0, yet there is no map: the question is answered by resolving the
    // handle, not by comparing it with 0.
    EXPECT_FALSE(h.has_mission_map());

    // Reports reach the facade's log through the wiring, with one argument
    // (a slot's reporting default, called past the program's own body).
    h.korv3::HudHooks::weapon_refresh(nullptr);
    // The engine's log holds an entry under this name, which shows that wiring the engine also
    // connected the reporting entry. No recorder was installed by hand here.
    EXPECT_EQ(engine.unported_log().counts().count("weapon.vt+0x8"), 1u);

    // The mission state still holds handles given out by this engine. It is reset, along with the
    // services that refer to locals, before the engine goes away.
    korv3::mission_state() = korv3::MissionState{};
    korv3::set_engine_mode(0);
    services = korv3::HudProgramServices{};
    korv3::wire_engine(nullptr);
}

// The objectives list names an objective's nav object by the name the
// engine's object of its handle carries.
TEST(ProgramHudHooks, NavNameIsTheNameOfTheObjectTheHandleNames) {
    // Starts without an engine on purpose: a handle can be resolved only by an engine, so the
    // first query has to give empty text.
    korv3::wire_engine(nullptr);
    korv3::HudHooks& h = korv3::program_hud_hooks();
    EXPECT_STREQ(h.nav_name(0x100001u), "");  // no engine
    FakeClock clock;
    korv3::Platform record;
    record.clock = &clock;
    korv3::GameEngine engine(record, "");
    korv3::wire_engine(&engine);

    const float at[3] = {1, 2, 3};
    korv3::WaynetPoint named("nav_beta", nullptr, at, nullptr, 0, false, true, false, false, false);
    // The second text is not a name. The point carries "b" there and still answers empty, so only
    // the first argument counts as its name.
    korv3::WaynetPoint nameless(nullptr, "b", at, nullptr, 0, false, true, false, false, false);
    korv3::VehicleRecord vehicle;
    // The name field is a fixed array inside the record, so the copy is limited to its size and
    // always ends with a zero.
    std::snprintf(vehicle.name_text, sizeof vehicle.name_text, "%s", "vexa_01");
    qcls::Node* node = qcls::object3d_create();
    ASSERT_NE(node, nullptr);
    qcls::node_set_name(node, "tower");
    // An address of no known kind. The engine gives it a handle like the others, so the name
    // lookup has to find out what an object is before reading a name from it.
    int plain = 0;

    struct Case {
        std::uint32_t handle;
        const char* name;
    };
    // One handle for each place where a name can live: a nav point, a vehicle record, a scene
    // node. The rest must give empty text: an object without a name, a plain number, no handle,
    // and one that was never given out.
    const Case cases[] = {
        {engine.handle_for(&named), "nav_beta"},
        {engine.handle_for(&nameless), ""},
        {engine.handle_for(&vehicle), "vexa_01"},
        {engine.handle_for(node), "tower"},
        {engine.handle_for(&plain), ""},  // an object that carries no name
        {0u, ""},
        {0x7FFFFFFFu, ""},  // a handle never given
    };
    for (const Case& c : cases) EXPECT_STREQ(h.nav_name(c.handle), c.name) << c.handle;

    // The node belongs to the scene and not to the engine, so it has to be deleted separately.
    qcls::node_delete(node);
    korv3::wire_engine(nullptr);
}

}  // namespace

// ---- Vehicles, targets and weapons.

namespace {

// The text callback turns a number into "text" plus the number, so an answer shows which text was
// asked for, while a fixed name comes out as it is. That separates the two sources of part names.
TEST(ProgramHudHooksVehicles, NamesByNumber) {
    qloc::callbacks().id_to_text = [](std::int32_t id) -> const char* {
        static std::string text;
        text = "text " + std::to_string(id);
        return text.c_str();
    };
    korv3::HudHooks& h = korv3::program_hud_hooks();
    struct Case {
        std::int32_t number;
        std::string part;
    };
    // Numbers 1 to 15 are parts; 0, 16 and -1 lie outside and give "none". Some parts take a game
    // text whose number follows no simple step (1 gives 404, 2 gives 407, 6 gives 403), others a
    // fixed English name, so a table is needed and not a formula.
    const Case parts[] = {{0, "none"},       {16, "none"},          {-1, "none"},          {1, "text 404"},
                          {2, "text 407"},   {6, "text 403"},       {8, "text 405"},       {9, "Left Hand"},
                          {15, "Hip"},       {13, "Left Foot"}};
    for (const Case& c : parts) EXPECT_EQ(std::string(h.part_name(c.number)), c.part) << c.number;
    EXPECT_STREQ(h.mech_name(19), "notmech");
    // The text number is 3458 plus the mech's number: 3458 + 18 = 3476. With 19 the stock mechs
    // have run out.
    EXPECT_STREQ(h.mech_name(18), "text 3476");
    EXPECT_STREQ(h.mech_name(0), "text 3458");
    EXPECT_STREQ(h.mech_name(-3), "notmech");
    EXPECT_STREQ(h.group_name(15), "none");
    EXPECT_STREQ(h.group_name(-1), "none");
    // 14 is the last group with a name, and 15 already gives "none".
    EXPECT_STREQ(h.group_name(14), "text 468");
    qloc::callbacks().id_to_text = nullptr;
}

// The contact stores its own length and direction, and the first question for the range fills them
// in. The position query then reads what was stored.
TEST(ProgramHudHooksVehicles, TargetRangeCachesTheLengthAndTheDirection) {
    korv3::HudHooks& h = korv3::program_hud_hooks();
    korv3::ai::Contact contact;
    contact.dx = 3.0f;
    contact.dz = 4.0f;
    EXPECT_FLOAT_EQ(h.target_range(&contact), 5.0f);
    // The square root of 3 x 3 + 4 x 4 is 5. It is kept in w of the contact itself.
    EXPECT_FLOAT_EQ(contact.w, 5.0f);
    float at[3] = {9.0f, 9.0f, 9.0f};
    h.record_position(&contact, at);
    // What comes out is the direction as a unit vector, 3 / 5 and 4 / 5, and not a place in the
    // world.
    EXPECT_FLOAT_EQ(at[0], 0.6f);
    EXPECT_FLOAT_EQ(at[2], 0.8f);
    contact.dx = 30.0f;  // cached: the old length stays
    // With dx at 30 the length would be about 30.3. The stored 5 is returned, so code that changes
    // the offset after the first question keeps getting the old range and direction.
    EXPECT_FLOAT_EQ(h.target_range(&contact), 5.0f);
    korv3::ai::Contact still;
    // An offset of zero has no direction. The division by the length has to be left out, and the
    // direction stays 0 instead of becoming an invalid number.
    EXPECT_FLOAT_EQ(h.target_range(&still), 0.0f);
    EXPECT_FLOAT_EQ(still.direction[0], 0.0f);
}

TEST(ProgramHudHooksVehicles, NullObjectsAndIndicesPastTheirListsAnswerNeutrally) {
    korv3::HudHooks& h = korv3::program_hud_hooks();
    EXPECT_EQ(h.target_range(nullptr), 0.0f);
    float at[3] = {1.0f, 1.0f, 1.0f};
    h.record_position(nullptr, at);
    EXPECT_EQ(at[0], 0.0f);
    EXPECT_FALSE(h.contact_flag(nullptr));
    EXPECT_FALSE(h.same_entity(nullptr, nullptr));
    EXPECT_FALSE(h.holds_target(nullptr));
    EXPECT_EQ(h.held_entity(nullptr), nullptr);
    EXPECT_FALSE(h.is_shut_down(nullptr));
    EXPECT_EQ(h.weapon_groups(nullptr), nullptr);
    EXPECT_EQ(h.equipment_count(nullptr, 3), 0);
    EXPECT_EQ(h.mech_value(nullptr, 1388), 0.0f);
    EXPECT_EQ(h.weapon_ammo(nullptr), 0);
    EXPECT_EQ(h.weapon_name(nullptr), std::string());
    // A missing weapon reads as fully recharged, not as 0 like most of the answers around it.
    EXPECT_EQ(h.weapon_recharge(nullptr), 1.0f);
    EXPECT_EQ(h.group_range(nullptr), 0.0f);
    EXPECT_FALSE(h.group_needs_lock(nullptr));
    EXPECT_FALSE(h.group_can_fire(nullptr));
    // -1 and not 0, because 0 would be the number of a real group.
    EXPECT_EQ(h.selected_group(nullptr), -1);

    korv3::WeaponGroups groups;
    groups.selected = 1;
    // The index is checked against the list before the address is formed, at both ends: 5 is past
    // the groups and -1 before them.
    EXPECT_EQ(h.group_at(&groups, 5), nullptr);
    EXPECT_EQ(h.group_at(&groups, -1), nullptr);
    korv3::WeaponGroup* g = h.group_at(&groups, 1);
    ASSERT_NE(g, nullptr);
    // Group 1 exists but holds nothing, so even its first place is past its count. The current
    // weapon and the range below come from this same empty group.
    EXPECT_EQ(h.group_weapon(g, 0), nullptr);  // past an empty group
    EXPECT_EQ(h.group_weapon(g, 16), nullptr);
    EXPECT_EQ(h.current_weapon(&groups), nullptr);
    EXPECT_EQ(h.group_range(&groups), 0.0f);
    // The selection is a plain field that can hold anything, so the queries that use it have to
    // check it themselves before looking up a group.
    groups.selected = 9;  // past the groups
    EXPECT_EQ(h.current_weapon(&groups), nullptr);
    EXPECT_EQ(h.weapon_total(&groups), 0);
}

// A group's range: fire mode 2 takes the largest of its weapons', the other
// modes the first weapon's; a weapon holding an accepted lock reaches its
// definition's long range.
TEST(ProgramHudHooksVehicles, GroupRangeByFireModeAndLockAndUnlimitedAmmo) {
    korv3::HudHooks& h = korv3::program_hud_hooks();
    korv3::WeaponDefinition near_def;
    near_def.range = 300.0f;
    korv3::WeaponDefinition far_def;
    far_def.range = 600.0f;
    // Only this weapon has keys, and with them a long range of 900 besides its normal 600. The
    // near weapon has none, so a lock could not change its 300.
    far_def.keys = std::make_unique<korv3::WeaponKeys>(nullptr, &far_def);
    far_def.keys->effective_range = 900.0f;
    int vehicle_marker = 0;
    korv3::WeaponGroups groups{nullptr};
    groups.vehicle = &vehicle_marker;
    groups.selected = 1;
    // A weapon has to be entered twice, in the list of all weapons and in the array of its group.
    // The group's count is raised as the weapon is stored, so it lands in the first free place.
    auto add = [&](korv3::WeaponDefinition* def) {
        auto* w = new korv3::Weapon(def, nullptr, &groups, true);
        w->group_index = 1;
        groups.weapons.push_back(w);
        korv3::WeaponGroup& group = groups.groups[1];
        group.weapons[static_cast<std::size_t>(group.count++)] = w;
        return w;
    };
    // The order matters: this is the group's first weapon, and the modes that look only at the
    // first one answer with its 300.
    add(&near_def);
    korv3::Weapon* missile = add(&far_def);
    int target = 0;
    korv3::WeaponCalls& calls = korv3::weapon_callbacks();
    const korv3::WeaponCalls saved = calls;
    // Static so that a callback without captures can read it.
    static std::int32_t blocked = 0;
    calls.lock_blocked = [](void*) { return blocked; };
    struct Case {
        std::int32_t fire_mode;
        bool locked;
        std::int32_t blocked;
        float range;
    };
    // Chain fire takes the first weapon, 300. Group fire takes the larger of 300 and 600, which
    // grows to 900 once the missile has a lock, but falls back to 600 when the lock is refused.
    // Single fire stays at 300 although the second weapon is locked.
    for (const Case c : {Case{korv3::kFireChain, false, 0, 300.0f}, Case{korv3::kFireGroup, false, 0, 600.0f},
                         Case{korv3::kFireGroup, true, 0, 900.0f}, Case{korv3::kFireGroup, true, 1, 600.0f},
                         Case{korv3::kFireSingle, true, 0, 300.0f}}) {
        groups.fire_mode = c.fire_mode;
        // A lock consists of a count and a target, so both are set or cleared together.
        missile->lock_count = c.locked ? 1 : 0;
        missile->lock.target = c.locked ? &target : nullptr;
        blocked = c.blocked;
        EXPECT_EQ(h.group_range(&groups), c.range) << c.fire_mode << " " << c.locked << " " << c.blocked;
    }
    // Put back as a whole, since the weapon callbacks are shared by the process.
    calls = saved;

    // Unlimited ammunition reads -1, counted rounds their number.
    missile->ammo = new korv3::Ammunition{1, 12, 12};
    EXPECT_EQ(h.weapon_ammo(missile), 12);
    // The 12 rounds are still in the record, so the mark for unlimited ammunition has to be looked
    // at before the count.
    missile->ammo->unlimited = 1;
    EXPECT_EQ(h.weapon_ammo(missile), -1);
}

// The HUD asks for vehicle values by number. Known here are 1388 for the coolant and 1364 for the
// heat; an unknown number such as 1000 reads as 0.
TEST(ProgramHudHooksVehicles, VehicleValuesByCode) {
    korv3::HudHooks& h = korv3::program_hud_hooks();
    korv3::VehicleRecord vehicle;
    vehicle.coolant = 0.25f;
    vehicle.heat = 1.75f;
    vehicle.equipment_counts[11] = 2;
    EXPECT_FLOAT_EQ(h.mech_value(&vehicle, 1388), 0.25f);
    // The heat is passed on as it is stored, even above 1.
    EXPECT_FLOAT_EQ(h.mech_value(&vehicle, 1364), 1.75f);
    EXPECT_FLOAT_EQ(h.mech_value(&vehicle, 1000), 0.0f);
    EXPECT_EQ(h.equipment_count(&vehicle, 11), 2);
    EXPECT_EQ(h.equipment_count(&vehicle, 15), 0);
    EXPECT_EQ(h.equipment_count(&vehicle, -1), 0);
    // Tech 1 and 2 are answered as they are; the other values, 0 and 7 here, fall together into 3,
    // which is also the answer for no vehicle.
    for (const auto& [tech, side] : {std::pair{1, 1}, std::pair{2, 2}, std::pair{0, 3}, std::pair{7, 3}}) {
        vehicle.tech = tech;
        EXPECT_EQ(h.mech_tech(&vehicle), side) << tech;
    }
    EXPECT_EQ(h.mech_tech(nullptr), 3);
}

// The speed readout's factor (code 1304): the gait's smoothed factor, negative
// in reverse, and 0 below the moving threshold of the chassis (a turn on the
// spot holds the throttle just under it; a mech there goes nowhere).
TEST(ProgramHudHooksVehicles, TheSpeedFactorIsNothingBelowTheMovingThreshold) {
    korv3::HudHooks& h = korv3::program_hud_hooks();
    korv3::VehicleRecord vehicle;
    korv3::MechControls controls;
    vehicle.controls = &controls;
    // The threshold below which the mech counts as standing still.
    vehicle.mech_motion.chassis.step = 0.02f;
    vehicle.mech_motion.smoothed_factor = 0.8f;
    const struct {
        // The throttle only decides whether and in which direction the mech moves; the size comes
        // from the smoothed factor. So 0.0198 gives 0, 0.02 exactly gives the full 0.8, 0.5 gives
        // the same 0.8, and -0.5 gives -0.8.
        float throttle, factor;
    } cases[] = {{0.0f, 0.0f}, {0.0198f, 0.0f}, {-0.0198f, 0.0f}, {0.02f, 0.8f}, {0.5f, 0.8f}, {-0.5f, -0.8f}};
    for (const auto& c : cases) {
        controls.throttle = c.throttle;
        EXPECT_FLOAT_EQ(h.mech_value(&vehicle, 1304), c.factor) << c.throttle;
    }
    vehicle.controls = nullptr;
    // The throttle lives in the controls, so without them the factor is 0, whatever the motion
    // still holds.
    EXPECT_FLOAT_EQ(h.mech_value(&vehicle, 1304), 0.0f);
}

// The weapons list reads a weapon's own count: a gun's rounds and its share
// of the recharge behind it; a beam counts no rounds (-1) and its readiness
// is its charge.
TEST(ProgramHudHooksVehicles, AWeaponsRoundsAndReadinessAreItsOwn) {
    korv3::HudHooks& h = korv3::program_hud_hooks();
    korv3::WeaponDefinition gun_def;
    // The recharge field counts the time that is left, and this period is what it is measured
    // against: with 1.0 left, the readiness is 1 - 1.0 / 2.5 = 0.6.
    gun_def.fire_period = 2.5f;
    korv3::WeaponGroups groups{nullptr};
    korv3::Weapon gun(&gun_def, nullptr, &groups, true);
    gun.ammo = new korv3::Ammunition{1, 7, 20};
    gun.recharge = 1.0f;
    EXPECT_EQ(h.weapon_ammo(&gun), 7);
    EXPECT_FLOAT_EQ(h.weapon_recharge(&gun), 0.6f);
    gun.recharge = 0.0f;
    EXPECT_FLOAT_EQ(h.weapon_recharge(&gun), 1.0f);

    korv3::WeaponDefinition beam_def;
    beam_def.flags = korv3::kWeaponBeam;
    korv3::BeamWeapon beam(&beam_def, nullptr, &groups);
    // The beam makes its own ammunition record when it is built, and it uses that as its store of
    // charge.
    ASSERT_NE(beam.ammo, nullptr);
    beam.ammo->capacity = 45;
    // The readiness is the rounds over the capacity, so 12 of 45 gives about 0.27. The same record
    // never shows as a count of rounds: the HUD gets -1 throughout.
    for (const auto& [rounds, charge] : {std::pair{45, 1.0f}, std::pair{12, 12.0f / 45.0f}, std::pair{0, 0.0f}}) {
        beam.ammo->rounds = rounds;
        EXPECT_EQ(h.weapon_ammo(&beam), -1) << rounds;
        EXPECT_FLOAT_EQ(h.weapon_recharge(&beam), charge) << rounds;
    }
}

// The argument picks the kind of region by name, false for inside and true for outside. The answer
// is a handle, and the test turns it back into the object to see which entry was chosen.
TEST(ProgramHudHooksVehicles, RegionListHandsOutTheLastMatch) {
    korv3::HudHooks& h = korv3::program_hud_hooks();
    static int a = 0, b = 0, c = 0;
    // The first and third entry both match the inside name, and the later one, b, wins. The last
    // entry has no name at all and must be passed over without being compared.
    korv3::hud_program_services().player_regions = [] {
        return std::vector<std::pair<void*, const char*>>{
            {&a, "reg_inside_one"}, {&c, "reg_outside_x"}, {&b, "reg_inside_two"}, {&c, nullptr}};
    };
    const std::uint32_t inside = h.region_list(false);
    EXPECT_EQ(korv3::hud_region(inside), &b);
    // Asking again gives the same handle, since a region already in the table is not entered a
    // second time.
    EXPECT_EQ(h.region_list(false), inside);
    EXPECT_EQ(korv3::hud_region(h.region_list(true)), &c);
    korv3::hud_program_services().player_regions = [] {
        return std::vector<std::pair<void*, const char*>>{{&a, "reg_other"}};
    };
    // A region whose name is of neither kind does not match, and without a match the answer is 0,
    // the handle of nothing.
    EXPECT_EQ(h.region_list(false), 0u);
    korv3::hud_program_services().player_regions = nullptr;
    EXPECT_EQ(h.region_list(true), 0u);
}

// Health is read straight from the parts. They get different values from 0.1 to 0.6, so a code
// that reached the wrong part would show at once.
TEST(ProgramHudHooksVehicles, PartHealthByCode) {
    korv3::HudHooks& h = korv3::program_hud_hooks();
    korv3::VehicleRecord vehicle;
    korv3::Leg left_leg, right_leg;
    korv3::Arm left_arm, right_arm;
    korv3::Torso torso;
    korv3::Head head;
    left_leg.structure_value = 0.1f;
    right_leg.structure_value = 0.2f;
    left_arm.structure_value = 0.3f;
    right_arm.structure_value = 0.4f;
    torso.structure_value = 0.5f;
    // The torso has three readings, its own and one for each side: which 0 gives 0.5, 1 gives 0.55
    // from the first side, and 2 gives 0.56 from the second.
    torso.side_structure[0] = 0.55f;
    torso.side_structure[1] = 0.56f;
    head.structure_value = 0.6f;
    // The structure scales (100 over the points) are not the health.
    for (korv3::MechPart* part : std::initializer_list<korv3::MechPart*>{&left_leg, &right_leg, &left_arm,
                                                                       &right_arm, &torso, &head})
        part->structure_scale_value = 6.25f;
    torso.side_scale[0] = torso.side_scale[1] = 8.0f;
    vehicle.legs[0] = &left_leg;
    vehicle.legs[1] = &right_leg;
    vehicle.arms[0] = &left_arm;
    vehicle.arms[1] = &right_arm;
    vehicle.torso = &torso;
    vehicle.head = &head;
    struct Case {
        std::int32_t code;
        std::int32_t which;
        float health;
    };
    // Any code but the five reads the head; the torso's which picks its side.
    const Case cases[] = {{908, 0, 0.1f},  {912, 0, 0.2f},  {916, 0, 0.3f}, {920, 0, 0.4f}, {924, 0, 0.5f},
                          {924, 1, 0.55f}, {924, 2, 0.56f}, {932, 0, 0.6f}, {910, 0, 0.6f}, {0, 0, 0.6f}};
    for (const Case& c : cases) EXPECT_FLOAT_EQ(h.part_health(&vehicle, c.code, c.which), c.health) << c.code;

    // A missing part reads as whole.
    vehicle.legs[0] = nullptr;
    // The head is also what unknown codes read, so a missing head affects those as well.
    vehicle.head = nullptr;
    EXPECT_FLOAT_EQ(h.part_health(&vehicle, 908, 0), 1.0f);
    EXPECT_FLOAT_EQ(h.part_health(&vehicle, 932, 0), 1.0f);
    EXPECT_FLOAT_EQ(h.part_health(&vehicle, 912, 0), 0.2f);
    // No vehicle reads as 0, whereas a missing part of a real vehicle reads as whole.
    EXPECT_FLOAT_EQ(h.part_health(nullptr, 908, 0), 0.0f);
    // The parts are declared after the vehicle and so are destroyed before it. The pointers are
    // cleared so that the vehicle's own end does not find addresses of dead parts.
    vehicle.legs[1] = nullptr;
    vehicle.arms[0] = vehicle.arms[1] = nullptr;
    vehicle.torso = nullptr;
}

// Mechs added by a mod get numbers from kFirstModMech on, apart from the stock ones, and their
// titles come from the row and not from the game texts.
TEST(ProgramHudHooksVehicles, ModTitlesComeBeforeTheStockNames) {
    qloc::callbacks().id_to_text = [](std::int32_t id) -> const char* {
        static std::string text;
        text = "text " + std::to_string(id);
        return text.c_str();
    };
    // The table of added mechs is shared by the process. It is emptied first so that the new row
    // takes the first number.
    korv3::clear_mod_mechs();
    korv3::ModMechRow row;
    row.key = "zzhudtest";
    row.model = "zzhudtest";
    row.title = "Invented Strider";
    row.tech = 1;
    row.mass = 50;
    row.klass = 1;
    std::string error;
    ASSERT_TRUE(korv3::add_mod_mech(row, error)) << error;
    korv3::HudHooks& h = korv3::program_hud_hooks();
    EXPECT_STREQ(h.mech_name(korv3::kFirstModMech), "Invented Strider");
    // One row was added, so the next number is already unknown.
    EXPECT_STREQ(h.mech_name(korv3::kFirstModMech + 1), "notmech");
    EXPECT_STREQ(h.mech_name(19), "notmech");
    EXPECT_STREQ(h.mech_name(18), "text 3476");
    korv3::clear_mod_mechs();
    // Once the table is empty, the number that had a title is unknown again, so the title is
    // looked up at every call.
    EXPECT_STREQ(h.mech_name(korv3::kFirstModMech), "notmech");
    qloc::callbacks().id_to_text = nullptr;
}

TEST(ProgramHudHooksVehicles, PlayerColoursAndPilotNames) {
    korv3::HudHooks& h = korv3::program_hud_hooks();
    korv3::VehicleRecord player, other;
    // This one pointer decides who the player is, and the pilot's name below depends on it too.
    korv3::mech_player_refs().vehicle = &player;
    EXPECT_EQ(h.player(nullptr), &player);
    EXPECT_EQ(h.player(&other), &player);  // the argument is not used

    for (const auto& [bits, alt] :
         {std::pair{0x00, false}, std::pair{0x04, true}, std::pair{0xFB, false}, std::pair{0xFF, true}}) {
        // The alternative colours hang on bit 0x04 alone: 0xFB has every other bit set and still
        // answers no.
        player.status_bits = static_cast<std::uint8_t>(bits);
        EXPECT_EQ(h.hud_alt_colours(&player), alt) << bits;
    }
    EXPECT_FALSE(h.hud_alt_colours(nullptr));

    // The player's vehicle answers the current pilot; any other its brain's
    // pilot; empty text where there is none.
    EXPECT_STREQ(h.pilot_name(&player), "");
    korv3::PilotFile pilot("Invented Ace");
    korv3::current_pilot() = &pilot;
    EXPECT_STREQ(h.pilot_name(&player), "Invented Ace");
    // The current pilot belongs to the player only. Another vehicle has to bring a brain, and
    // without one the text is empty.
    EXPECT_STREQ(h.pilot_name(&other), "");
    korv3::ai::AiParams params;
    params.pilot = "Brainy";
    korv3::ai::Brain brain(nullptr, params);
    other.brain = &brain;
    EXPECT_STREQ(h.pilot_name(&other), "Brainy");
    player.brain = &brain;  // the player's own name wins over a brain's
    EXPECT_STREQ(h.pilot_name(&player), "Invented Ace");
    EXPECT_STREQ(h.pilot_name(nullptr), "");
    // The brain is declared after both vehicles and is destroyed first, so neither may keep its
    // address.
    player.brain = nullptr;
    other.brain = nullptr;
    korv3::current_pilot() = nullptr;
    korv3::mech_player_refs().vehicle = nullptr;
    EXPECT_EQ(h.player(nullptr), nullptr);
}

// The function gives the address of the byte inside the record, not a copy of it: the change made
// through the record is seen through the pointer fetched before.
TEST(ProgramHudHooksVehicles, ObjectActiveFlagIsTheEntitysOwnByte) {
    korv3::VehicleRecord vehicle;
    vehicle.active = 1;
    std::uint8_t* flag = korv3::object_active_flag(&vehicle);
    ASSERT_NE(flag, nullptr);
    EXPECT_EQ(*flag, 1);
    vehicle.active = 0;
    EXPECT_EQ(*flag, 0);
    EXPECT_EQ(korv3::object_active_flag(nullptr), nullptr);
}

// The facts' icons: one picture per class and allegiance, some of them shared.
class IconFacts : public korv3::EntityFacts {
public:
    // Indexed by icon class and allegiance. Classes run from 1 to 4, so row 0 is never used, and 0
    // means that no icon was made.
    std::uint32_t handles[5][3] = {};
    std::uint32_t icon(std::int32_t icon_class, std::int32_t allegiance) override {
        // The range is checked before the table is read, so a query with an odd class or
        // allegiance gets the answer for no icon.
        return icon_class >= 1 && icon_class <= 4 && allegiance >= 0 && allegiance <= 2
                   ? handles[icon_class][allegiance]
                   : 0u;
    }
};

// The answer is the radar's kind for a picture: 0 mech, 1 vehicle, 2 turret, 3 target, 4 nav
// point. Pictures can be shared between entries, so the order of the search decides which kind
// wins.
TEST(ProgramHudHooksVehicles, IconUpdateMatchesAllegianceByAllegianceThenClassByClass) {
    korv3::wire_engine(nullptr);
    FakeClock clock;
    korv3::Platform record;
    record.clock = &clock;
    korv3::GameEngine engine(record, "");
    korv3::wire_engine(&engine);
    korv3::HudHooks& h = korv3::program_hud_hooks();

    qimg::Image pictures[6];
    IconFacts facts;
    // The facts deal in engine handles while the HUD passes image pointers, so an icon has to be
    // resolved through the engine before it can be compared.
    auto give = [&](int picture) {
        return static_cast<std::uint32_t>(engine.handle_for(&pictures[picture]));
    };
    facts.handles[1][0] = give(0);  // mech, friend
    facts.handles[2][0] = give(1);  // vehicle, friend
    facts.handles[3][0] = give(2);  // turret, friend
    facts.handles[4][0] = give(1);  // target, friend: shares the vehicle's picture
    facts.handles[1][1] = give(2);  // mech, enemy: shares the friendly turret's picture
    facts.handles[4][1] = give(3);  // target, enemy
    facts.handles[4][2] = give(4);  // target, other
    korv3::set_entity_facts(&facts);
    static int nav[2];
    korv3::waynet_module().icons[0] = &nav[0];
    korv3::waynet_module().icons[1] = &nav[1];

    struct Case {
        void* icon;
        std::int32_t answer;
    };
    // Picture 2 is the friendly turret's and the enemy mech's. All friendly classes are tried
    // before the first enemy one, so it gives 2; a search class by class would have met the mech
    // first and given 0. An unknown icon gives 0 as well, the same as a mech.
    const Case cases[] = {
        {&pictures[0], 0},  // mech
        {&pictures[1], 1},  // vehicle before target within an allegiance
        {&pictures[2], 2},  // the friendly turret before the enemy mech
        {&pictures[3], 3}, {&pictures[4], 3}, {&nav[0], 4},
        {&nav[1], 4},      {&pictures[5], 0},  // any other icon
        {nullptr, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(h.icon_update(c.icon), c.answer) << c.icon;

    // The nav icons, the facts and the engine are all process-wide, so they are taken out in turn
    // before the facts and the pictures go.
    korv3::waynet_module().icons[0] = nullptr;
    korv3::waynet_module().icons[1] = nullptr;
    korv3::set_entity_facts(nullptr);
    korv3::wire_engine(nullptr);
}

}  // namespace

namespace {

// Through the drawing camera's world-to-view matrix, whatever the matrix
// stack's top holds between the frame's drawings (here a move that would put
// every case behind the viewer).
TEST(ProgramHudHooks, WorldToScreenIsTheMechModulesClampedProjection) {
    const qmath::Viewport saved = qmath::viewport();
    const qmath::CameraView saved_camera = qmath::camera_matrix();
    qmath::Matrix43& view = qmath::camera_matrix().world_to_view;
    // Cleared to zero and then given ones on the diagonal, so view space equals world space and
    // the cases can be written as the viewer sees them.
    view = qmath::Matrix43{};
    for (int i = 0; i < 3; ++i) view.m[i][i] = 1.0f;
    qmath::matrix_stack_reset();
    qmath::matrix_identity();
    // If the projection used this matrix, a point at z = 10 would land at -90, behind the viewer,
    // and the first case would fail.
    qmath::matrix_translate(0.0f, 0.0f, -100.0f);
    // A 640 x 480 window at the origin, 90 degrees each way, near 1.
    qmath::set_viewport(0.0f, 0.0f, 320.0f, 240.0f, 1.0f, 1.0f, 1.0f, 1000.0f);
    korv3::HudHooks& hooks = korv3::program_hud_hooks();
    // The half window is 320 x 240 pixels, and at 90 degrees a point is offset by 320 times x / z.
    // The second case gives 320 + 320 x (-100 / 10) = -2880, far outside, so it is held at the
    // edge and marked with bit 1. The point behind the viewer gets bit 8.
    const struct {
        float p[3];
        std::uint32_t bits;
        float y;
    } cases[] = {
        {{0.0f, 0.0f, 10.0f}, 0u, 240.0f},     // straight ahead: the centre
        {{-100.0f, 0.0f, 10.0f}, 1u, 240.0f},  // far to the left: held on the left edge
        {{0.0f, -50.0f, -10.0f}, 8u, 480.0f},  // behind the viewer: on the bottom edge
    };
    for (const auto& c : cases) {
        float q[3] = {};
        EXPECT_EQ(hooks.world_to_screen(c.p, q), c.bits) << c.p[0] << " " << c.p[2];
        EXPECT_FLOAT_EQ(q[1], c.y) << c.p[0] << " " << c.p[2];
    }
    // The viewport and the camera matrix were changed in place, so the saved copies go back.
    qmath::viewport() = saved;
    qmath::camera_matrix() = saved_camera;
    qmath::matrix_stack_reset();
}

}  // namespace

namespace {

// The frame's view update runs every frame: it makes the camera control's
// camera the drawing camera and never reports.
TEST(ProgramHudHooks, ViewUpdateMakesTheActiveCameraTheDrawingCameraWithoutReporting) {
    g_reports.clear();
    korv3::mech_sim_callbacks().unported = &record_report;
    korv3::HudHooks& h = korv3::program_hud_hooks();
    qcls::Node* camera = qcls::camera_create();
    qcls::Node* world = qcls::world_create();
    ASSERT_NE(camera, nullptr);
    ASSERT_NE(world, nullptr);
    // The camera is only moved here. Its world position has to be worked out later by the update,
    // which the checks after the loop use as proof that it ran.
    qcls::camera_set_translate(camera, 1.0f, 2.0f, 3.0f);
    const qcls::CameraData* data = qcls::camera_data(camera);
    korv3::CameraControl control;
    const struct {
        bool with_control;
        qcls::Node* node;
        bool drawn;
    } cases[] = {
        {false, nullptr, false},  // no camera control
        {true, nullptr, false},   // a control without a camera
        {true, world, false},     // a node of another class
        {true, camera, true},
    };
    for (const auto& c : cases) {
        // Cleared for each case, so a camera left from the case before can't be taken for the
        // result of this one.
        qmod::view_set_camera(nullptr);
        control.camera = c.node;
        // With the control missing, the camera stored in it on the line before must have no
        // effect.
        korv3::set_camera_control(c.with_control ? &control : nullptr);
        h.view_update();
        EXPECT_EQ(qmod::view_current_camera() == camera, c.drawn) << c.with_control << " " << c.node;
    }
    // The view was brought up to date on the way.
    EXPECT_FLOAT_EQ(data->world_position[0], 1.0f);
    EXPECT_FLOAT_EQ(data->world_position[1], 2.0f);
    EXPECT_FLOAT_EQ(data->world_position[2], 3.0f);
    EXPECT_TRUE(g_reports.empty());
    // The control is a local and only its address was installed.
    korv3::set_camera_control(nullptr);
    qmod::view_set_camera(nullptr);
    korv3::mech_sim_callbacks().unported = nullptr;
}

// Two fields are written by the one call: the range itself, and one over its square so that later
// code can multiply instead of divide. For 4 that is 1 / (4 x 4) = 1 / 16.
TEST(ProgramHudHooks, CameraRangeKeepsTheRangeAndItsInverseSquare) {
    end_a_mission();
    g_reports.clear();
    korv3::mech_sim_callbacks().unported = &record_report;
    korv3::HudHooks& h = korv3::program_hud_hooks();
    const std::uint32_t camera = h.camera_node_new();
    const qcls::CameraData* data = qcls::camera_data(korv3::hud_node(camera));
    ASSERT_NE(data, nullptr);
    h.camera_set_range(camera, 4.0f);
    EXPECT_FLOAT_EQ(data->lod_scale, 4.0f);
    EXPECT_FLOAT_EQ(data->lod_factor, 1.0f / 16.0f);
    // A world's handle or a bad one changes no camera.
    const std::uint32_t world = korv3::hud_node_handle(qcls::world_create());
    // These two calls must not reach the camera made before, so its range is still 4 afterwards.
    h.camera_set_range(world, 2.0f);
    h.camera_set_range(0, 2.0f);
    EXPECT_FLOAT_EQ(data->lod_scale, 4.0f);
    EXPECT_TRUE(g_reports.empty());
    korv3::mech_sim_callbacks().unported = nullptr;
}

// A mech's body parts take a red tint by their damage, switched on and off
// together; turrets and other vehicles use their own tint switch.
TEST(ProgramHudHooksVehicles, DamageTintOnAMechsPartsOrThroughTheEntitysOwnSwitch) {
    korv3::HudHooks& h = korv3::program_hud_hooks();
    korv3::VehicleRecord mech;
    korv3::Leg left_leg, right_leg;
    korv3::Torso torso;
    korv3::Head head;
    const struct {
        korv3::MechPart* part;
        float health;
        // The tint is 0.6 times the damage: health 1 gives 0, 0.5 gives 0.3, 0.25 gives 0.45, and
        // a destroyed part gets the full 0.6.
        float tint;
    } parts[] = {
        {&left_leg, 1.0f, 0.0f}, {&right_leg, 0.5f, 0.3f}, {&torso, 0.25f, 0.45f}, {&head, 0.0f, 0.6f}};
    for (const auto& p : parts) {
        // The tint is written into the part's own model node, so a part without a node has nowhere
        // to take it.
        p.part->node = qcls::object3d_create();
        ASSERT_NE(p.part->node, nullptr);
        p.part->structure_value = p.health;
    }
    mech.legs[0] = &left_leg;
    mech.legs[1] = &right_leg;
    mech.torso = &torso;
    mech.head = &head;    // the right arm and the hip missing: skipped
    korv3::Arm bare_arm;  // a part without a model node is skipped too
    mech.arms[0] = &bare_arm;
    // The vehicle is first turned into its entity record and only then read as the other record
    // type, so that the address is that of the record the hook expects.
    auto* entity = reinterpret_cast<korv3::ai::EntityRecord*>(static_cast<korv3::EntityRecord*>(&mech));
    // Collects calls to the entities' own switch. It must stay empty for the mech and fill up only
    // for the turret.
    std::vector<std::pair<const void*, bool>> own;
    korv3::hud_program_services().entity_tint = [&](korv3::ai::EntityRecord* e, bool on) {
        own.emplace_back(e, on);
    };

    h.entity_damage_tint(entity, true);
    for (const auto& p : parts) {
        const qcls::Object3dData* d = qcls::object3d_data(p.part->node);
        // The tint uses the object's fog override: a flag to switch it on, an amount and a colour.
        EXPECT_NE(d->flags & qcls::kObjFogOverride, 0u) << p.health;
        EXPECT_NEAR(d->fog_amount, p.tint, 1e-6f) << p.health;
        // The colour is pure red, whatever the damage; only the amount varies.
        EXPECT_FLOAT_EQ(d->fog_point[0], 1.0f);
        EXPECT_FLOAT_EQ(d->fog_point[1], 0.0f);
        EXPECT_FLOAT_EQ(d->fog_point[2], 0.0f);
    }
    // Off clears the switch and leaves the tint.
    h.entity_damage_tint(entity, false);
    for (const auto& p : parts) {
        const qcls::Object3dData* d = qcls::object3d_data(p.part->node);
        EXPECT_EQ(d->flags & qcls::kObjFogOverride, 0u) << p.health;
        EXPECT_NEAR(d->fog_amount, p.tint, 1e-6f) << p.health;
    }
    EXPECT_TRUE(own.empty());

    korv3::EntityRecord turret(korv3::EntityType::turret);
    auto* other = reinterpret_cast<korv3::ai::EntityRecord*>(&turret);
    h.entity_damage_tint(other, true);
    h.entity_damage_tint(other, false);
    h.entity_damage_tint(nullptr, true);
    // Three calls were made but only two arrive, so a null entity is stopped before the switch is
    // asked.
    ASSERT_EQ(own.size(), 2u);
    EXPECT_EQ(own[0], std::make_pair(static_cast<const void*>(other), true));
    EXPECT_EQ(own[1], std::make_pair(static_cast<const void*>(other), false));
    korv3::hud_program_services().entity_tint = nullptr;
    h.entity_damage_tint(other, true);  // without the switch: nothing
}

// An entity stores engine handles of its nodes, while the HUD works with handles of its own table.
// The hook resolves the first kind through the engine and registers the node to get the second.
TEST(ProgramHudHooksVehicles, EntityNodeIsTheFirstSceneNodeInTheNodeTable) {
    end_a_mission();
    korv3::wire_engine(nullptr);
    korv3::HudHooks& h = korv3::program_hud_hooks();
    qcls::Node* node = qcls::object3d_create();
    ASSERT_NE(node, nullptr);
    korv3::VehicleRecord mech;
    auto* entity = reinterpret_cast<korv3::ai::EntityRecord*>(static_cast<korv3::EntityRecord*>(&mech));
    FakeClock clock;
    korv3::Platform record;
    record.clock = &clock;
    korv3::GameEngine engine(record, "");
    korv3::wire_engine(nullptr);
    // The engine is asked directly here and does so without being wired. The hook has only the
    // wired engine to turn to, so the next query finds none.
    mech.nodes[0] = static_cast<std::uint32_t>(engine.handle_for(node));
    EXPECT_EQ(h.entity_node(entity), 0u) << "no engine to resolve the node";
    korv3::wire_engine(&engine);
    const std::uint32_t handle = h.entity_node(entity);
    EXPECT_EQ(korv3::hud_node(handle), node);
    EXPECT_EQ(h.entity_node(entity), handle);
    // The node was entered in the table by the hook, so asking the table for it gives the same
    // handle again.
    EXPECT_EQ(korv3::hud_node_handle(node), handle);

    korv3::EntityRecord player_target(korv3::EntityType::player_target);
    // This record carries a perfectly good node and still answers 0: its type is excluded, not its
    // data.
    player_target.nodes[0] = mech.nodes[0];
    korv3::EntityRecord bare(korv3::EntityType::vehicle);
    for (korv3::EntityRecord* r : {&player_target, &bare, static_cast<korv3::EntityRecord*>(nullptr)}) {
        EXPECT_EQ(h.entity_node(reinterpret_cast<korv3::ai::EntityRecord*>(r)), 0u);
    }
    korv3::wire_engine(nullptr);
}

std::vector<std::pair<korv3::VehicleRecord*, std::int32_t>> g_voices;
int g_voice;
// Stands in for the entry that plays a voice. It answers the address of g_voice, which the test
// then looks for in the vehicle's sound slots.
void* record_voice(korv3::VehicleRecord* vehicle, std::int32_t row) {
    g_voices.emplace_back(vehicle, row);
    return &g_voice;
}

// The radar's size sounds: code 1 plays the vehicle's sound 16, code 0 its
// sound 17, kept in the slot of that number.
TEST(ProgramHudHooks, VehicleSoundsPlayTheCodeFlippedAndKeepTheSound) {
    hud_test::Host host;
    korv3::set_hud_hooks(nullptr);
    korv3::VehicleRecord vehicle;
    korv3::Hud layer(nullptr);
    layer.vehicle = &vehicle;
    korv3::HudHooks& h = korv3::program_hud_hooks();
    // A reference into the live callback table, so the assignments below change what the hook
    // calls. The former entry is kept and put back at the end.
    auto& entry = korv3::mech_hud_callbacks().pilot_voice;
    auto* const saved = entry;
    g_voices.clear();

    entry = nullptr;
    h.play_vehicle_sound(&layer, 1);  // without the entry: nothing
    entry = &record_voice;
    h.play_vehicle_sound(nullptr, 1);
    korv3::Hud empty(nullptr);
    h.play_vehicle_sound(&empty, 1);  // a HUD without a vehicle
    EXPECT_TRUE(g_voices.empty());

    h.play_vehicle_sound(&layer, 1);
    h.play_vehicle_sound(&layer, 0);
    h.play_vehicle_sound(&layer, 0xFF);  // slot 0xEE: played, not kept
    using Voice = std::pair<korv3::VehicleRecord*, std::int32_t>;
    // The number comes from flipping bits 0x11 of the code: 1 becomes 0x10 = 16, 0 becomes 0x11 =
    // 17, and 0xFF becomes 0xEE = 238.
    const std::vector<Voice> expected = {{&vehicle, 16}, {&vehicle, 17}, {&vehicle, 0xEE}};
    EXPECT_EQ(g_voices, expected);
    for (std::size_t i = 0; i < vehicle.sounds.size(); ++i) {
        // All slots are looked at, so the sound 238, which lies past the array, must not have been
        // stored in some other slot either.
        EXPECT_EQ(vehicle.sounds[i], i == 16 || i == 17 ? &g_voice : nullptr) << i;
    }
    entry = saved;
}

// Sets up a small sound bank in which one mech sound, "damaged", exists, so that the hooks can be
// tried on a loaded and on a missing sound.
class ProgramHudMechSounds : public qsndtest::SoundTest {
protected:
    void SetUp() override {
        SoundTest::SetUp();
        quality = 1;
        // The archive has to exist before the script that names its file is read, and the script
        // before the bank is loaded.
        write_archive("soundsM.qbd", {{"a.wav", qsndtest::good_wave()}});
        ASSERT_EQ(configure(R"(
SYNTAX 2
SETS ( MECH (
  (damaged "a.wav")
))
)"),
                  1);
        ASSERT_EQ(qsnd::load_bank("MECH"), 1);
        // Looks the mech sounds up by name, so it has to follow the loading of the bank; run
        // earlier, it would find nothing.
        korv3::mech_sounds_load();
        qsnd::set_mission_time(&mission);
    }
    void TearDown() override {
        // The sound module keeps the address of a member of this fixture, so it is taken away
        // before the fixture is destroyed.
        qsnd::set_mission_time(nullptr);
        korv3::mech_sounds_load();
        SoundTest::TearDown();
    }
    float mission = 10.0f;
};

// Sound 1 ("damaged") is loaded, sound 2 is not.
TEST_F(ProgramHudMechSounds, StartRemembersTheVoiceTheSwitchRestartsOrForgetsIt) {
    korv3::HudHooks& h = korv3::program_hud_hooks();
    ASSERT_NE(korv3::mech_sound(1), nullptr);
    EXPECT_FALSE(h.mech_sound_playing(1));
    h.mech_sound_switch(1, 1);  // nothing remembered: nothing to restart
    EXPECT_FALSE(h.mech_sound_playing(1));
    h.mech_sound_start(1);
    EXPECT_TRUE(h.mech_sound_playing(1));
    // Kept to tell after the restart whether the old voice was stopped. It is only looked at and
    // never owned here.
    const qsnd::InstanceHead* first = korv3::mech_sound_instance(1);
    h.mech_sound_switch(1, 1);
    EXPECT_TRUE(h.mech_sound_playing(1));
    EXPECT_NE(korv3::mech_sound_instance(1), nullptr);
    // The restart may use the same voice again or take a new one. If it is the same, it must be
    // playing; if not, the old one must be silent, so two copies never sound together.
    EXPECT_EQ(qsnd::is_playing(const_cast<qsnd::InstanceHead*>(first)) != 0,
              korv3::mech_sound_instance(1) == first)
        << "the old voice was stopped unless it is the new one";
    h.mech_sound_switch(1, 0);
    // Switching off also forgets the voice, so a later switch on would have nothing to restart.
    EXPECT_FALSE(h.mech_sound_playing(1));

    // A sound that is not loaded, or an index outside the table.
    for (std::int32_t index : {2, -1, korv3::kMechSoundCount}) {
        // Start, on and off are all tried, since each has to check the index and the missing sound
        // for itself.
        h.mech_sound_start(index);
        h.mech_sound_switch(index, 1);
        h.mech_sound_switch(index, 0);
        EXPECT_FALSE(h.mech_sound_playing(index)) << index;
    }
}

// Several small hooks that read or write one flag each. Where a service gives the answer, the test
// also checks the answer without that service.
TEST(ProgramHudHooks, LockByteStateLinkAndTheGamesFlags) {
    korv3::HudHooks& h = korv3::program_hud_hooks();
    korv3::HudProgramServices& services = korv3::hud_program_services();

    korv3::WeaponGroups groups;
    h.set_record_byte(&groups, 1);
    // The byte written is the groups' locking_on switch, for which the hook is given only an
    // untyped pointer.
    EXPECT_TRUE(groups.locking_on);
    h.set_record_byte(&groups, 0);
    EXPECT_FALSE(groups.locking_on);
    h.set_record_byte(nullptr, 1);

    int linked = 0, unlinked = 0;
    EXPECT_EQ(h.record_state(&linked), 0) << "nothing tells the link";
    services.state_link = [&](void* object) { return object == &linked; };
    // A linked object reads as state 2 and not as 1; an unlinked or missing one reads as 0.
    const std::pair<void*, std::int32_t> states[] = {{&linked, 2}, {&unlinked, 0}, {nullptr, 0}};
    for (const auto& [object, state] : states) EXPECT_EQ(h.record_state(object), state) << object;
    services.state_link = nullptr;

    EXPECT_FALSE(h.option_flag_a());
    EXPECT_FALSE(h.option_flag_b());
    // Both flags are given different values and then swapped, so two hooks that read the same
    // service by mistake would be caught.
    bool a = true, b = false;
    services.option_flag_a = [&] { return a; };
    services.option_flag_b = [&] { return b; };
    EXPECT_TRUE(h.option_flag_a());
    EXPECT_FALSE(h.option_flag_b());
    a = false;
    b = true;
    EXPECT_FALSE(h.option_flag_a());
    EXPECT_TRUE(h.option_flag_b());
    services.option_flag_a = nullptr;
    services.option_flag_b = nullptr;

    korv3::RemoteEntityRegistry& registry = korv3::remote_entity_registry();
    EXPECT_FALSE(h.net_registry_value());
    // The hook answers whether the network handlers are installed, not how many remote entities
    // there are.
    registry.handlers_installed = 1;
    EXPECT_TRUE(h.net_registry_value());
    registry.handlers_installed = 0;

    const std::int32_t mode = korv3::options_block().video_mode;
    for (std::int32_t m : {0, 3, 12}) {
        korv3::options_block().video_mode = m;
        EXPECT_EQ(h.screen_mode(), m);
    }
    korv3::options_block().video_mode = mode;
}

// The HUD is sized by the 2D display it draws on, which in the wide and
// desktop modes is smaller than the 3D render: the reticle's centre is the
// display's, whatever the render's size.
TEST(ProgramHudHooks, TheScreenSizeIsTheDisplays) {
    korv3::HudHooks& h = korv3::program_hud_hooks();
    korv3::Options& o = korv3::options_block();
    // A full copy, because setting a video mode may change more of the options than the fields
    // touched here.
    const korv3::Options saved = o;
    const std::uint8_t saved_switch = korv3::switches().display_modes;
    korv3::switches().display_modes = 1;
    struct Case {
        std::int32_t mode, desktop_w, desktop_h, width, height;
    };
    // Mode 11 is a wide one, 853 x 480. Mode 16 follows the desktop's shape: 1280 x 1024 is halved
    // to 640 x 512, and 1920 x 1080 gives 480 lines with a width of 480 x 1920 / 1080, about 853.
    for (const Case c : {Case{5, 0, 0, 640, 480}, Case{7, 0, 0, 1024, 768}, Case{11, 0, 0, 853, 480},
                         Case{16, 1280, 1024, 640, 512}, Case{16, 1920, 1080, 853, 480}}) {
        SCOPED_TRACE(c.mode);
        o.screen_width = c.desktop_w;
        o.screen_height = c.desktop_h;
        // The desktop's size has to be in the options before this call, since mode 16 works its
        // display size out from it.
        korv3::set_video_mode(c.mode);
        EXPECT_EQ(h.screen_width(), c.width);
        EXPECT_EQ(h.screen_height(), c.height);
    }
    korv3::switches().display_modes = saved_switch;
    o = saved;
}

// The noise draws on the locked screen once it is the surface; each pixel of
// the rectangle becomes one of the three colours at full level.
TEST(ProgramHudHooks, NoiseOnTheLockedScreensSurface) {
    korv3::HudHooks& h = korv3::program_hud_hooks();
    constexpr std::int32_t kWidth = 8, kHeight = 4;
    std::uint16_t pixels[kWidth * kHeight];
    qvid::ScreenLock& lock = qvid::screen_lock();
    const qvid::ScreenLock saved = lock;
    std::int32_t next = 0;
    // A repeatable source in place of chance: it advances by 7919 and is cut to 15 bits, so it
    // runs from 0 to 32767 and gives the same noise on each run. It refers to a local and is
    // removed at the end.
    qvid::noise_fill([&] { return (next += 7919) & 0x7FFF; });

    lock = qvid::ScreenLock{};
    qvid::set_surface16(nullptr, 0, 0, 0);
    h.use_screen_surface();  // no lock: no surface
    // An unlocked screen must leave the effects without a surface, so that nothing is drawn
    // through an old pointer.
    EXPECT_EQ(qvid::effect_surface().pixels, nullptr);
    lock.width = kWidth;
    lock.height = kHeight;
    // The pitch counts bytes, not pixels: 8 pixels of 2 bytes make 16.
    lock.pitch = kWidth * 2;
    lock.valid = 1;
    lock.pixels = pixels;
    h.use_screen_surface();
    EXPECT_EQ(qvid::effect_surface().pixels, pixels);
    EXPECT_EQ(qvid::effect_surface().width, kWidth);

    // Left and top are included, right and bottom are not: columns 2 to 5 and rows 1 to 2 take the
    // noise, 8 pixels in all.
    const korv3::HudRect rect{2, 1, 6, 3};
    struct Case {
        const korv3::HudRect* rect;
        float level;
        std::int32_t x0, y0, x1, y1;  // the pixels drawn, x1 and y1 not included
    };
    // The level decides how much is drawn: 0 leaves every pixel alone, even inside the rectangle.
    // Without a rectangle, columns 0 to 6 and rows 0 to 2 are covered.
    const Case cases[] = {
        {&rect, 0.0f, 0, 0, 0, 0},
        {&rect, 1.0f, 2, 1, 6, 3},
        {nullptr, 1.0f, 0, 0, kWidth - 1, kHeight - 1},  // the whole surface
    };
    for (const Case& c : cases) {
        // 9 is none of the three colours, so an untouched pixel can be told from a drawn one.
        std::fill(std::begin(pixels), std::end(pixels), std::uint16_t{9});
        h.draw_noise(c.rect, c.level, 1, 2, 3);
        for (std::int32_t y = 0; y < kHeight; ++y) {
            for (std::int32_t x = 0; x < kWidth; ++x) {
                const std::uint16_t p = pixels[y * kWidth + x];
                const bool inside = x >= c.x0 && x < c.x1 && y >= c.y0 && y < c.y1;
                if (inside) {
                    // Which of the three colours a pixel gets depends on the source, so only the
                    // set is checked and not the pattern.
                    EXPECT_TRUE(p >= 1 && p <= 3) << c.level << " " << x << "," << y;
                } else {
                    EXPECT_EQ(p, 9) << c.level << " " << x << "," << y;
                }
            }
        }
    }
    lock = saved;
    qvid::set_surface16(nullptr, 0, 0, 0);
    qvid::noise_clear();
}

}  // namespace

// ---- Targets, vehicle values and the radar's contacts.

namespace {

korv3::ai::EntityRecord* as_entity(korv3::EntityRecord* record) {
    // The hooks and the registry use two types for one record. Only the address is read under the
    // other name, and null stays null, which the tables of cases rely on.
    return reinterpret_cast<korv3::ai::EntityRecord*>(record);
}

// An engine wired with the entity module, so that handles name records.
class WiredEntities : public ::testing::Test {
protected:
    void SetUp() override {
        korv3::wire_engine(nullptr);
        // Has to be set before the engine is wired, as the wiring uses it to connect the entity
        // module; without that, handles would not lead to records.
        korv3::set_entity_module_wiring(&korv3::wire_entity_module);
        record.clock = &clock;
        engine = std::make_unique<korv3::GameEngine>(record, "");
        korv3::wire_engine(engine.get());
    }
    void TearDown() override {
        // The lists and references name records that are locals of the finished test, so they are
        // emptied first. The engine is then unwired before it is destroyed, and no global pointer
        // is left on a dead object.
        korv3::ai::sensor_entities().clear();
        korv3::hud_program_services() = korv3::HudProgramServices{};
        korv3::mech_player_refs().vehicle = nullptr;
        korv3::mech_player_refs().mech = nullptr;
        korv3::wire_engine(nullptr);
        engine.reset();
        korv3::set_entity_module_wiring(nullptr);
    }
    std::uint32_t handle(korv3::EntityRecord& r) { return korv3::entity_handle(&r); }

    // The order of the members matters: they are destroyed from the last to the first, so the
    // engine goes before the platform record and the clock it was built on.
    FakeClock clock;
    korv3::Platform record;
    std::unique_ptr<korv3::GameEngine> engine;
};

// A contact carries two handles, key and entity, and the hooks differ in which one they follow.
// The table lists what each of them must give.
TEST_F(WiredEntities, TargetsFromTheHolderAndTheContactsHandles) {
    korv3::HudHooks& h = korv3::program_hud_hooks();
    korv3::VehicleRecord mech;
    mech.block.height = 12.5f;
    mech.block.side = 0x4u;
    korv3::EntityRecord depot(korv3::EntityType::target);
    depot.name = "Depot";
    depot.block.height = 3.0f;
    korv3::EntityRecord truck(korv3::EntityType::vehicle);
    const std::uint32_t mech_handle = handle(mech), depot_handle = handle(depot),
                        truck_handle = handle(truck);
    ASSERT_NE(mech_handle, 0u);

    korv3::ai::Contact on_mech, on_depot, on_truck, empty;
    on_mech.key = mech_handle;
    // Pointing the two handles at different records shows which one a hook reads: the target
    // queries answer the mech, while handle_entity answers the depot.
    on_mech.entity = depot_handle;  // the two handles are read separately
    on_depot.key = depot_handle;
    on_truck.key = truck_handle;
    struct Case {
        const char* what;
        korv3::ai::Contact* contact;
        korv3::EntityRecord* entity;     // of the key
        korv3::EntityRecord* by_handle;  // of the entity handle
        korv3::VehicleRecord* vehicle;
        float height;
    };
    // Only the mech counts as a vehicle record; the ground vehicle has a key that resolves and
    // still gives null there. The truck is given no height by the test, and 10 is what is read for
    // it.
    const Case cases[] = {
        {"a mech", &on_mech, &mech, &depot, &mech, 12.5f},
        {"a target record", &on_depot, &depot, nullptr, nullptr, 3.0f},
        {"a ground vehicle", &on_truck, &truck, nullptr, nullptr, 10.0f},
        {"handles 0", &empty, nullptr, nullptr, nullptr, 0.0f},
        {"no contact", nullptr, nullptr, nullptr, nullptr, 0.0f},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(h.target_entity_b(c.contact), as_entity(c.entity)) << c.what;
        EXPECT_EQ(h.target_entity_c(c.contact), as_entity(c.entity)) << c.what;
        EXPECT_EQ(h.handle_entity(c.contact), as_entity(c.by_handle)) << c.what;
        EXPECT_EQ(h.vehicle_record_of(c.contact), c.vehicle) << c.what;
        EXPECT_FLOAT_EQ(h.entity_height(c.contact), c.height) << c.what;
    }

    // The holder is the vehicle's own target member.
    korv3::VehicleRecord shooter;
    korv3::TargetHolder* holder = h.target_holder(&shooter);
    // The holder is the address of a member of the vehicle, so it is valid as long as the vehicle
    // is, and there is nothing to free.
    ASSERT_EQ(holder, &shooter.block.target);
    EXPECT_EQ(h.target_entity(holder), nullptr);
    // Written through the member and read through the holder fetched before, which proves that
    // both are the same storage.
    shooter.block.target = &on_mech;
    EXPECT_EQ(h.target_entity(holder), as_entity(&mech));
    shooter.block.target = &on_depot;
    EXPECT_EQ(h.target_entity(holder), as_entity(&depot));
    EXPECT_EQ(h.target_holder(nullptr), nullptr);
    EXPECT_EQ(h.target_entity(nullptr), nullptr);
}

// A ground vehicle of the vehicle unit keeps no entity record, only its own
// header: the HUD's entity for its contact stands for it all the same, so the
// radar and the target display read the side the target keys read (its
// header's) and it is no mech. A handle that names nothing gives no entity.
// Its entity was once null: the radar drew a hostile truck in the third
// colour and the target display named nothing.
TEST_F(WiredEntities, AVehicleWithoutARecordIsTheContactsEntityWithItsOwnSide) {
    // Static, as is the handle below, so that the callback can use them without a capture. It is
    // reset on the next line because a static would keep its values if the test ran twice.
    static korv3::EntityHeader header;
    header = korv3::EntityHeader{};
    header.side = 0x10u;
    static constexpr std::uint32_t kTruck = 0x7E001234u;
    korv3::VehicleEntityCalls& calls = korv3::vehicle_entity_calls();
    const korv3::VehicleEntityCalls kept = calls;
    // Knows exactly one handle. The other contact's handle lets the test tell a vehicle without a
    // record from a handle that leads nowhere.
    calls.header = [](std::uint32_t h) -> korv3::EntityHeader* { return h == kTruck ? &header : nullptr; };
    korv3::HudHooks& h = korv3::program_hud_hooks();
    korv3::VehicleRecord player;
    player.block.friends = 0x4u;
    player.block.hostiles = 0x10u;
    korv3::ai::Contact on_truck, on_nothing;
    on_truck.key = on_truck.entity = kTruck;
    on_nothing.key = on_nothing.entity = 0x7E00FFFFu;
    korv3::ai::EntityRecord* truck = h.target_entity_b(&on_truck);
    // The pointer stands for the vehicle although there is no record behind it, so the hooks below
    // have to recognise it and may not read record fields through it.
    ASSERT_NE(truck, nullptr);
    EXPECT_EQ(h.target_entity_c(&on_truck), truck);
    EXPECT_EQ(h.handle_entity(&on_truck), truck);
    EXPECT_EQ(h.entity_side_bits(truck), 0x10);
    // The side from the header, 0x10, meets the player's hostile sides, 0x10, so the truck counts
    // as hostile. This is the comparison that the radar's colour depends on.
    EXPECT_NE(h.entity_side_bits(truck) & h.hostile_sides(&player), 0);
    EXPECT_FALSE(h.is_vehicle(truck));
    EXPECT_EQ(h.vehicle_of_entity(truck), nullptr);
    EXPECT_EQ(h.vehicle_record_of(&on_truck), nullptr);
    EXPECT_FALSE(h.target_destroyed(truck));
    EXPECT_EQ(h.entity_display_name(truck), nullptr);  // no brain, no pilot
    float at[3] = {1.0f, 2.0f, 3.0f};
    // The vehicle type in the cast is only what the hook's signature asks for; nothing here is a
    // vehicle record.
    h.entity_world_position(reinterpret_cast<korv3::VehicleRecord*>(truck), at);  // no scene node: zeros
    EXPECT_EQ(at[0], 0.0f);
    EXPECT_EQ(at[2], 0.0f);
    EXPECT_EQ(h.target_entity_b(&on_nothing), nullptr);
    EXPECT_EQ(h.handle_entity(&on_nothing), nullptr);
    calls = kept;
}

// The squad menu's target triangle is drawn round the picked entity's height:
// a mech's is what its build measured from its model, a target record's its
// own; a handle of nothing, or the command marker, has none.
TEST_F(WiredEntities, TheSquadMenusTargetSizeIsTheEntitysHeight) {
    korv3::wire_hud();
    korv3::VehicleRecord mech;
    mech.block.height = 12.5f;
    korv3::EntityRecord depot(korv3::EntityType::target);
    depot.block.height = 3.0f;
    korv3::EntityRecord truck(korv3::EntityType::vehicle);
    truck.block.height = 4.25f;
    // Wiring the HUD fills this table. The reference looks at the live table, so it is used only
    // before the HUD is unwired at the end.
    const korv3::PocketMenuCalls& calls = korv3::pocket_menu_calls();
    ASSERT_TRUE(calls.entity_size);
    const struct {
        const char* what;
        std::uint32_t handle;
        float size;
    } cases[] = {
        {"a mech", handle(mech), 12.5f},
        {"a target record", handle(depot), 3.0f},
        {"a ground vehicle", handle(truck), 4.25f},
        {"no entity", 0u, 0.0f},
        {"a handle of nothing", 0x7E00FFFFu, 0.0f},
    };
    for (const auto& c : cases) EXPECT_FLOAT_EQ(calls.entity_size(c.handle), c.size) << c.what;
    korv3::unwire_hud();
}

// One table for all questions about an entity, so a kind's answers can be read across in one row.
TEST_F(WiredEntities, EntityFactsByKind) {
    korv3::HudHooks& h = korv3::program_hud_hooks();
    korv3::VehicleRecord mech;
    mech.block.side = 0x4u;
    korv3::EntityRecord standing(korv3::EntityType::target);
    standing.name = "Depot";
    // Bit 0 says that the target still stands. The other target has a different bit set, so a
    // check for any set bit would wrongly call it standing.
    standing.flags = 0x01;
    standing.block.side = 0x8u;
    korv3::EntityRecord lost(korv3::EntityType::target);
    lost.name = "Bridge";
    lost.flags = 0x02;  // bit 0 clear: destroyed
    korv3::EntityRecord turret(korv3::EntityType::turret);
    turret.block.side = 0x10u;
    for (korv3::EntityRecord* r : {static_cast<korv3::EntityRecord*>(&mech), &standing, &lost, &turret})
        ASSERT_NE(handle(*r), 0u);
    mech.shut_down = true;  // a mech is never a destroyed target, whatever its state
    mech.state = 10;
    struct Case {
        const char* what;
        korv3::EntityRecord* entity;
        bool vehicle;
        bool destroyed;
        std::int32_t sides;
        const char* name;
    };
    // Only target records can be destroyed here and only they have a display name; the turret has
    // neither. The lost target is given no side by the test and reads 0x1.
    const Case cases[] = {
        {"mech", &mech, true, false, 0x4, nullptr},
        {"standing target", &standing, false, false, 0x8, "Depot"},
        {"lost target", &lost, false, true, 0x1, "Bridge"},
        {"turret", &turret, false, false, 0x10, nullptr},
        {"null", nullptr, false, false, 0, nullptr},
    };
    for (const Case& c : cases) {
        korv3::ai::EntityRecord* e = as_entity(c.entity);
        EXPECT_EQ(h.is_vehicle(e), c.vehicle) << c.what;
        EXPECT_EQ(h.vehicle_of_entity(e), c.vehicle ? &mech : nullptr) << c.what;
        EXPECT_EQ(h.target_destroyed(e), c.destroyed) << c.what;
        EXPECT_EQ(h.entity_side_bits(e), c.sides) << c.what;
        const char* name = h.entity_display_name(e);
        // A string can't be built from null, so a missing name is turned into a visible text on
        // both sides. This also keeps a null name apart from an empty one.
        EXPECT_EQ(name == nullptr ? std::string("(null)") : std::string(name),
                  c.name == nullptr ? std::string("(null)") : std::string(c.name))
            << c.what;
    }
    EXPECT_EQ(h.entity_icon(nullptr, 0), nullptr);
}

// Some vehicle values are read from the record and others are asked from a service. Each gets a
// different number where possible, so a hook that read the wrong source would show.
TEST(ProgramHudHooksVehicles, VehicleFieldsAndTheNotYetPortedOnesThroughServices) {
    korv3::HudHooks& h = korv3::program_hud_hooks();
    korv3::HudProgramServices& services = korv3::hud_program_services();
    korv3::VehicleRecord vehicle;
    korv3::MechControls controls;
    controls.throttle = -0.5f;
    vehicle.controls = &controls;
    vehicle.status_bits = 0x03;
    vehicle.jump_fuel = 0.4f;
    vehicle.block.friends = 0x6u;
    vehicle.block.hostiles = 0x18u;
    // The radar reads the asked range, not the one in force (a network
    // game's player senses at 50 km).
    vehicle.block.range_wanted = 1500.0f;
    vehicle.block.range = 50000.0f;
    vehicle.flat_forward[0] = 0.6f;
    vehicle.flat_forward[1] = 0.3f;  // never answered: the heading is flat
    vehicle.flat_forward[2] = -0.8f;
    // Parts are counted from 1 here, so 0 is free to mean that none is chosen.
    vehicle.chosen_part = 4;
    vehicle.part_aim[0] = 1.0f;
    vehicle.part_aim[1] = 2.0f;
    vehicle.part_aim[2] = 3.0f;
    static int other;
    // The service answers are constants that appear nowhere in the record, which proves that these
    // hooks do not read the vehicle for them.
    services.vehicle_value_a = [](korv3::VehicleRecord*) { return 0.25f; };
    services.vehicle_value_b = [](korv3::VehicleRecord*) { return 3; };
    services.vehicle_flag_a = [](korv3::VehicleRecord*) { return 1; };
    services.vehicle_label = [](korv3::VehicleRecord*) { return "Alpha"; };
    services.controls_value_a = [](korv3::VehicleRecord*) { return 0.75f; };
    services.target_link = [](korv3::VehicleRecord*) {
        return reinterpret_cast<korv3::ai::EntityRecord*>(&other);
    };
    services.part_targeting = [](korv3::VehicleRecord*, std::int32_t value) { return value == 2; };
    // Gives its results through the two references and answers whether there is a linked record at
    // all.
    services.linked_record = [](korv3::VehicleRecord*, std::uint8_t& byte, std::int32_t& count) {
        byte = 0x01;
        count = 6;
        return true;
    };

    struct Case {
        const char* what;
        double got;
        double want;
    };
    const Case values[] = {
        {"state flags", static_cast<double>(h.vehicle_state_flags(&vehicle)), 3.0},
        {"jump fuel", h.jump_fuel(&vehicle), 0.4f},
        {"throttle", h.throttle(&vehicle), -0.5},
        {"controls value", h.controls_value_a(&vehicle), 0.75},
        {"friendly sides", static_cast<double>(h.friendly_sides(&vehicle)), 6.0},
        {"hostile sides", static_cast<double>(h.hostile_sides(&vehicle)), 24.0},
        {"value a", h.vehicle_value_a(&vehicle), 0.25},
        {"value b", static_cast<double>(h.vehicle_value_b(&vehicle)), 3.0},
        {"flag a", static_cast<double>(h.vehicle_flag_a(&vehicle)), 1.0},
        {"targeted part", static_cast<double>(h.targeted_part(&vehicle)), 4.0},
        {"radar range", h.radar_range(&vehicle), 1500.0},
        {"mech index without a definition", static_cast<double>(h.mech_index(&vehicle)), 0.0},
    };
    // The want column was widened from a mix of types, so both sides go back to the same width
    // before they are compared; 0.4 has no exact form and would differ otherwise.
    for (const Case& c : values)
        EXPECT_FLOAT_EQ(static_cast<float>(c.got), static_cast<float>(c.want)) << c.what;
    EXPECT_STREQ(h.vehicle_label(&vehicle), "Alpha");
    EXPECT_EQ(h.vehicle_target_link(&vehicle), reinterpret_cast<korv3::ai::EntityRecord*>(&other));
    EXPECT_TRUE(h.part_targeting(&vehicle, 2));
    EXPECT_FALSE(h.part_targeting(&vehicle, 1));
    std::uint8_t byte = 0;
    std::int32_t count = 0;
    EXPECT_TRUE(h.linked_record(&vehicle, &byte, &count));
    EXPECT_EQ(byte, 0x01);
    EXPECT_EQ(count, 6);

    float heading[3] = {9.0f, 9.0f, 9.0f};
    h.vehicle_heading(&vehicle, heading);
    EXPECT_FLOAT_EQ(heading[0], 0.6f);
    EXPECT_FLOAT_EQ(heading[1], 0.0f);
    EXPECT_FLOAT_EQ(heading[2], -0.8f);
    // Without a cockpit record the cockpit direction is the heading.
    float facing[3] = {};
    h.cockpit_direction(&vehicle, facing);
    EXPECT_FLOAT_EQ(facing[0], 0.6f);
    EXPECT_FLOAT_EQ(facing[2], -0.8f);
    // The service's answer tells whether it wrote a direction. With true its vector wins over the
    // heading that was used just before.
    services.cockpit_direction = [](korv3::VehicleRecord*, float* out) {
        out[0] = 1.0f;
        out[1] = 0.0f;
        out[2] = 0.0f;
        return true;
    };
    h.cockpit_direction(&vehicle, facing);
    EXPECT_FLOAT_EQ(facing[0], 1.0f);
    EXPECT_FLOAT_EQ(facing[2], 0.0f);
    float aim[3] = {};
    EXPECT_TRUE(h.targeted_part_point(&vehicle, aim));
    EXPECT_FLOAT_EQ(aim[2], 3.0f);
    vehicle.chosen_part = 0;  // no part: -1 and no point
    // The aim point of the part is still in the record, but without a chosen part it must not be
    // handed out.
    EXPECT_EQ(h.targeted_part(&vehicle), -1);
    EXPECT_FALSE(h.targeted_part_point(&vehicle, aim));

    // Without controls, 0; without the services, the neutral answers.
    vehicle.controls = nullptr;
    EXPECT_EQ(h.throttle(&vehicle), 0.0f);
    EXPECT_EQ(h.controls_value_a(&vehicle), 0.0f);
    services = korv3::HudProgramServices{};
    // The controls are back but the service is gone, and the value is 0 again. It therefore needs
    // both, whereas the throttle needs only the controls.
    vehicle.controls = &controls;
    EXPECT_EQ(h.controls_value_a(&vehicle), 0.0f);
    EXPECT_EQ(h.vehicle_value_a(&vehicle), 0.0f);
    EXPECT_EQ(h.vehicle_label(&vehicle), nullptr);
    EXPECT_EQ(h.vehicle_target_link(&vehicle), nullptr);
    EXPECT_FALSE(h.part_targeting(&vehicle, 2));
    EXPECT_FALSE(h.linked_record(&vehicle, &byte, &count));
}

// Differs from the old game: these read through a null vehicle; each answers neutrally.
TEST(ProgramHudHooksVehicles, NullVehicleAnswersNeutrallyEverywhere) {
    korv3::HudHooks& h = korv3::program_hud_hooks();
    // Both services would give a positive answer for anything, so 0 and false below show that the
    // null vehicle is caught before a service is asked.
    korv3::hud_program_services().vehicle_value_a = [](korv3::VehicleRecord*) { return 5.0f; };
    korv3::hud_program_services().linked_record = [](korv3::VehicleRecord*, std::uint8_t&, std::int32_t&) {
        return true;
    };
    struct Case {
        const char* what;
        double got;
    };
    const Case cases[] = {
        {"mech index", static_cast<double>(h.mech_index(nullptr))},
        {"value a", h.vehicle_value_a(nullptr)},
        {"value b", static_cast<double>(h.vehicle_value_b(nullptr))},
        {"flag a", static_cast<double>(h.vehicle_flag_a(nullptr))},
        {"state flags", static_cast<double>(h.vehicle_state_flags(nullptr))},
        {"jump fuel", h.jump_fuel(nullptr)},
        {"controls value", h.controls_value_a(nullptr)},
        {"throttle", h.throttle(nullptr)},
        {"friendly sides", static_cast<double>(h.friendly_sides(nullptr))},
        {"hostile sides", static_cast<double>(h.hostile_sides(nullptr))},
        {"radar range", h.radar_range(nullptr)},
        {"contact count", static_cast<double>(h.contact_count(nullptr))},
        {"shows all", static_cast<double>(h.radar_shows_all(nullptr))},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, 0.0) << c.what;
    EXPECT_EQ(h.targeted_part(nullptr), -1);
    EXPECT_EQ(h.vehicle_label(nullptr), nullptr);
    EXPECT_EQ(h.vehicle_target_link(nullptr), nullptr);
    EXPECT_EQ(h.contact_at(nullptr, 0), nullptr);
    // Four numbers, because an orientation has four; the heading and the cockpit direction write
    // three of them.
    float out[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    EXPECT_FALSE(h.targeted_part_point(nullptr, out));
    // The outputs are null as well, so the hook has to leave before it writes to them.
    EXPECT_FALSE(h.linked_record(nullptr, nullptr, nullptr));
    h.vehicle_orientation(nullptr, out);
    h.vehicle_heading(nullptr, out);
    h.cockpit_direction(nullptr, out);
    for (float v : out) EXPECT_EQ(v, 0.0f);
    korv3::hud_program_services() = korv3::HudProgramServices{};
}

// The radar works with two sources: the vehicle's own contact list, and the list of all entities,
// from which the remaining mechs are picked.
TEST_F(WiredEntities, RadarContactsByIndexAndTheOtherVehicles) {
    korv3::HudHooks& h = korv3::program_hud_hooks();
    korv3::VehicleRecord own, sensed, unseen, wreck;
    korv3::EntityRecord depot(korv3::EntityType::target);
    wreck.alive = 0;
    own.orientation[0] = 0.5f;
    own.orientation[3] = -0.5f;
    korv3::ai::Contact near_one, far_one;
    // Links the sensed mech to a contact, which is what later removes it from the list of other
    // vehicles.
    near_one.entity = handle(sensed);
    own.block.contacts = {&near_one, &far_one};
    for (korv3::EntityRecord* r :
         {static_cast<korv3::EntityRecord*>(&own), static_cast<korv3::EntityRecord*>(&sensed),
          static_cast<korv3::EntityRecord*>(&unseen), static_cast<korv3::EntityRecord*>(&wreck), &depot})
        korv3::ai::sensor_entities().push_back(handle(*r));

    EXPECT_EQ(h.contact_count(&own), 2);
    struct Case {
        std::int32_t index;
        korv3::ai::Contact* contact;
    };
    // Differs from the old game: an index outside the list was read through; it answers null.
    for (const Case& c : {Case{0, &near_one}, Case{1, &far_one}, Case{2, nullptr}, Case{-1, nullptr}})
        EXPECT_EQ(h.contact_at(&own, c.index), c.contact) << c.index;
    float q[4] = {};
    h.vehicle_orientation(&own, q);
    EXPECT_FLOAT_EQ(q[0], 0.5f);
    EXPECT_FLOAT_EQ(q[3], -0.5f);

    // Live mechs besides the vehicle and its contacts; no wreck, no target record.
    const std::vector<korv3::ai::EntityRecord*> others = h.other_vehicles(&own);
    // Five records are in the list. The vehicle itself, the mech it already senses, the wreck and
    // the target record drop out, which leaves the unseen mech.
    ASSERT_EQ(others.size(), 1u);
    EXPECT_EQ(others[0], as_entity(&unseen));

    // The cheat shows everything on the player's radar only.
    korv3::mech_player_refs().vehicle = &own;
    // Without the service the cheat counts as off, even for the player.
    EXPECT_FALSE(h.radar_shows_all(&own));
    korv3::hud_program_services().radar_cheat = [] { return true; };
    EXPECT_TRUE(h.radar_shows_all(&own));
    EXPECT_FALSE(h.radar_shows_all(&sensed));
}

}  // namespace

// ---- Regions, projectiles, mines, the map and the nav point.

namespace {

// Differs from the old game: a bad handle or an index outside a list was read
// through; each of these answers 0, false or zeros.
TEST(ProgramHudHooksLists, RegionPointsByHandleAndIndex) {
    // Region handles are numbered from 1 after this, so the neighbouring handle used further down
    // is sure to be unknown.
    end_a_mission();
    korv3::HudHooks& h = korv3::program_hud_hooks();
    korv3::HudProgramServices& services = korv3::hud_program_services();
    static int region = 0;
    services.player_regions = [] {
        return std::vector<std::pair<void*, const char*>>{{&region, "reg_inside_a"}};
    };
    // The service is given the region itself, not the handle, so the hook has to resolve the
    // handle first.
    services.region_points = [](void* r) {
        return r == &region ? std::vector<std::array<float, 3>>{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}
                            : std::vector<std::array<float, 3>>{};
    };
    const std::uint32_t list = h.region_list(false);
    ASSERT_NE(list, 0u);
    EXPECT_EQ(h.region_point_count(list), 3);
    EXPECT_EQ(h.region_point_count(list + 1), 0);
    EXPECT_EQ(h.region_point_count(0), 0);
    struct Case {
        std::uint32_t list;
        std::int32_t index;
        float x;
    };
    // Three points exist, so index 3 is the first past the end. A bad index, an unknown handle and
    // the handle 0 all give zeros, and the 9s that were there are overwritten.
    const Case cases[] = {{list, 0, 1.0f},  {list, 2, 7.0f},     {list, 3, 0.0f},
                          {list, -1, 0.0f}, {list + 1, 0, 0.0f}, {0u, 0, 0.0f}};
    for (const Case& c : cases) {
        float p[3] = {9.0f, 9.0f, 9.0f};
        h.region_point(c.list, c.index, p);
        EXPECT_FLOAT_EQ(p[0], c.x) << c.list << " " << c.index;
        // The points count on without a gap, so the third coordinate is the first plus 2: 1 goes
        // with 3, and 7 with 9.
        EXPECT_FLOAT_EQ(p[2], c.x == 0.0f ? 0.0f : c.x + 2.0f) << c.list << " " << c.index;
    }
    services.region_points = nullptr;
    // The handle is still good; there is just nobody to ask for the points.
    EXPECT_EQ(h.region_point_count(list), 0);
    services = korv3::HudProgramServices{};
}

TEST(ProgramHudHooksLists, ProjectilesFromTheHeadOfTheList) {
    korv3::HudHooks& h = korv3::program_hud_hooks();
    korv3::HudProgramServices& services = korv3::hud_program_services();
    // When this service is set it is used instead of the weapons' radar list. It returns a new
    // list on each call, so nothing may be kept from one call to the next.
    services.projectiles = [] {
        std::vector<korv3::HudProjectile> live(2);
        live[0].position[0] = 10.0f;
        live[1].position[0] = 20.0f;
        live[1].hostile = 1;
        return live;
    };
    struct Case {
        std::int32_t index;
        bool found;
        float x;
        std::uint8_t hostile;
    };
    // An index outside the list gives false and leaves both outputs alone, so the 5 and the 7
    // survive. The region and mine queries differ: those write zeros.
    for (const Case& c : {Case{0, true, 10.0f, 0}, Case{1, true, 20.0f, 1}, Case{2, false, 5.0f, 7},
                          Case{-1, false, 5.0f, 7}}) {
        float p[3] = {5.0f, 5.0f, 5.0f};
        std::uint8_t hostile = 7;
        EXPECT_EQ(h.projectile_at(c.index, p, &hostile), c.found) << c.index;
        EXPECT_FLOAT_EQ(p[0], c.x) << c.index;
        EXPECT_EQ(hostile, c.hostile) << c.index;
    }
    services.projectiles = nullptr;
    float p[3] = {};
    EXPECT_FALSE(h.projectile_at(0, p, nullptr));
}

korv3::WeaponDefinition& mine_gun() {
    // Static so that its address stays good for the mines that are made with it.
    static korv3::WeaponDefinition gun;
    return gun;
}

// The mines are loaded from a text in the form of a mission file, so the hook is tested on mines
// made by the real loader.
TEST(ProgramHudHooksLists, MinesByIndexArmedFromTheirLoad) {
    korv3::HudHooks& h = korv3::program_hud_hooks();
    korv3::LandmineCalls& calls = korv3::landmine_calls();
    const korv3::LandmineCalls saved = calls;
    calls.load = [](const char*, const char*) -> qrdr::Node* {
        const std::string text = "weapon (mine_gun) m1 ((1.0 2.0 3.0) (4.0 5.0 6.0))";
        // The reader wants a file, so the text goes through a temporary one, which vanishes when
        // it is closed. Going back to its start is needed, or the reader would begin at the end
        // and find nothing.
        std::FILE* f = std::tmpfile();
        std::fwrite(text.data(), 1, text.size(), f);
        std::rewind(f);
        qrdr::Node* tree = qrdr::read_text_file(f);
        std::fclose(f);
        return tree;
    };
    calls.find_weapon = [](const char*) { return &mine_gun(); };
    // The list of mines is shared by the process and has to be empty for the counts below to hold.
    korv3::landmines_clear();
    EXPECT_EQ(h.mine_count(), 0);
    ASSERT_TRUE(korv3::landmines_load("mines.qrd", "m1", "m1"));
    EXPECT_EQ(h.mine_count(), 2);
    struct Case {
        std::int32_t index;
        bool armed;
        float x;
    };
    // Two points were listed, so two mines exist, and they are armed as soon as they are loaded.
    // For an index outside the list the position is zeroed as well as refused.
    for (const Case& c :
         {Case{0, true, 1.0f}, Case{1, true, 4.0f}, Case{2, false, 0.0f}, Case{-1, false, 0.0f}}) {
        float p[3] = {9.0f, 9.0f, 9.0f};
        EXPECT_EQ(h.mine_at(c.index, p), c.armed) << c.index;
        EXPECT_FLOAT_EQ(p[0], c.x) << c.index;
    }
    // Cleared while the callbacks of this test are still in place; only then do the former ones
    // return.
    korv3::landmines_clear();
    calls = saved;
}

TEST(ProgramHudHooksLists, MapBoundsScaleAndPoints) {
    korv3::HudHooks& h = korv3::program_hud_hooks();
    korv3::MissionMap map;
    map.clip = {0, 0, 639, 479};
    map.mpp = 2.0f;
    map.ppm = 0.5f;
    // The four bounds are the clip rectangle in its own order, so right and bottom are at 2 and 3.
    const std::int32_t* bounds = h.map_bounds(&map);
    ASSERT_NE(bounds, nullptr);
    EXPECT_EQ(bounds[2], 639);
    EXPECT_EQ(bounds[3], 479);
    // The scale is mpp, 2, and not its inverse ppm, 0.5; the two are set to different values so
    // that a mix-up shows.
    EXPECT_FLOAT_EQ(h.map_scale(&map), 2.0f);
    const float world[3] = {100.0f, 0.0f, 200.0f};
    // The two pairs start with different values. If neither call wrote its result, the comparison
    // below would fail instead of matching by accident.
    std::int32_t x = -1, y = -1, wx = -2, wy = -2;
    const bool inside = map.world_to_pixel(world, &wx, &wy);
    EXPECT_EQ(h.map_point(&map, world, &x, &y), inside);
    EXPECT_EQ(x, wx);
    EXPECT_EQ(y, wy);
    // Differs from the old game: a null map was read through.
    EXPECT_EQ(h.map_bounds(nullptr), nullptr);
    EXPECT_EQ(h.map_scale(nullptr), 0.0f);
    EXPECT_FALSE(h.map_point(nullptr, world, &x, &y));
    // Only has to return; there is no map whose state could be checked.
    h.map_tick(nullptr, 0.1f);
}

// The marker is the waynet point itself, passed as an untyped pointer, and the icon, name and
// position queries take it back. Each of them has to accept null, as there is often no marker.
TEST(ProgramHudHooksLists, NavMarkerIsTheCurrentWaynetPoint) {
    korv3::HudHooks& h = korv3::program_hud_hooks();
    korv3::HudProgramServices& services = korv3::hud_program_services();
    korv3::Waynet net(1, "route");
    const float at[3] = {5.0f, 6.0f, 7.0f};
    // The flags decide how a point is treated: the first of the five makes it a field base, and
    // the last one hides it.
    auto* named = new korv3::WaynetPoint("Alpha", nullptr, at, nullptr, 0, false, true, false, false, false);
    auto* base = new korv3::WaynetPoint(nullptr, nullptr, at, nullptr, 0, true, true, false, false, false);
    auto* hidden = new korv3::WaynetPoint("Hid", nullptr, at, nullptr, 0, false, true, false, false, true);
    // Number 0 is the shared behaviour, so the points added here are numbers 1 to 3.
    net.table.push_back(named);
    net.table.push_back(base);
    net.table.push_back(hidden);
    std::vector<std::string> asked;
    korv3::Waynet* given = &net;
    // Stands in for the lookup of a waynet and notes the text it was asked with, null as "-". It
    // returns a variable, so the test can later take the waynet away.
    services.waynet = [&](void*, const char* text) {
        asked.push_back(text != nullptr ? text : "-");
        return given;
    };
    static int icons[2];
    korv3::waynet_module().icons[0] = &icons[0];
    korv3::waynet_module().icons[1] = &icons[1];
    struct Case {
        std::int32_t current;
        korv3::WaynetPoint* marker;
        void* icon;
        const char* name;
    };
    // The icon follows the kind of point: an ordinary one takes the first, a field base the
    // second. A hidden point gives no marker at all, and so no icon or name either.
    const Case cases[] = {
        {0, nullptr, nullptr, nullptr},  // the shared behaviour is no point
        {1, named, &icons[0], "Alpha"},
        {2, base, &icons[1], nullptr},   // the field base's side, without a name
        {3, nullptr, nullptr, nullptr},  // hidden
    };
    for (const Case& c : cases) {
        net.current = c.current;
        void* marker = h.nav_marker();
        EXPECT_EQ(marker, static_cast<void*>(c.marker)) << c.current;
        EXPECT_EQ(h.nav_marker_icon(marker), c.icon) << c.current;
        const char* name = h.nav_marker_name(marker);
        EXPECT_EQ(name != nullptr ? std::string(name) : "", c.name != nullptr ? std::string(c.name) : "")
            << c.current;
        float p[3] = {9.0f, 9.0f, 9.0f};
        h.nav_marker_position(marker, p);
        EXPECT_FLOAT_EQ(p[1], c.marker != nullptr ? 6.0f : 0.0f) << c.current;
    }
    h.waynet_refresh(nullptr, "r");
    h.waynet_switch(1, "s");
    // The last text asked for is the one of the switch, so both refresh and switch go through the
    // same lookup.
    EXPECT_EQ(asked.back(), "s");
    given = nullptr;  // no waynet: no marker, nothing shown
    EXPECT_EQ(h.nav_marker(), nullptr);
    // With no waynet to act on, both calls have to return quietly, and null texts are allowed too.
    h.waynet_refresh(nullptr, nullptr);
    h.waynet_switch(0, nullptr);
    services = korv3::HudProgramServices{};
    EXPECT_EQ(h.nav_marker(), nullptr);  // no entry, no engine
    // Without the entry: the running mission's current waynet.
    korv3::wire_engine(nullptr);
    FakeClock clock;
    korv3::Platform record;
    record.clock = &clock;
    korv3::GameEngine engine(record, "");
    korv3::wire_engine(&engine);
    EXPECT_EQ(h.nav_marker(), nullptr);  // the mission has no waynet
    // The mission state holds the waynet as an engine handle, so this path works only while that
    // engine is wired.
    korv3::mission_state().waynet = static_cast<std::int32_t>(engine.handle_for(&net));
    net.current = 1;
    EXPECT_EQ(h.nav_marker(), static_cast<void*>(named));
    // Reset before the engine is unwired, since the handle inside means nothing without it.
    korv3::mission_state() = korv3::MissionState{};
    korv3::wire_engine(nullptr);
    korv3::waynet_module().icons[0] = nullptr;
    korv3::waynet_module().icons[1] = nullptr;
}

}  // namespace

// ---- Positions.

namespace {

// The x of 50 is used by no body or node in the test below, so it can have come only from the
// motion entry.
const float g_motion_point[3] = {50.0f, 51.0f, 52.0f};
const float* motion_point(korv3::VehicleRecord*) {
    return g_motion_point;
}

// There are many position hooks, and they differ in where they look: the body frame, the scene
// root, the first or the second node. Each source is given its own x, so the number that comes out
// names the source.
TEST_F(WiredEntities, PositionsByKindFromTheBodyTheMotionEntryAndTheSceneNodes) {
    korv3::HudHooks& h = korv3::program_hud_hooks();
    auto node_at = [&](float x) {
        qcls::Node* node = qcls::object3d_create();
        qcls::object3d_set_translate(node, x, 1.0f, 2.0f);
        return static_cast<std::uint32_t>(engine->handle_for(node));
    };
    // Nine numbers of rotation, here the identity, followed by the place at index 9 to 11.
    float body[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 7.0f, 8.0f, 9.0f};
    korv3::VehicleRecord mech, rooted;
    mech.transform = body;
    mech.nodes[1] = node_at(3.0f);
    rooted.transform = body;
    // The player's mech, in a scene tree: the weapons read its world matrix.
    rooted.root = qcls::object3d_create();
    // Marks the node as part of a valid tree, so its world matrix can be used. The root lies at 30
    // and the body at 7, which keeps the two apart.
    rooted.root->flags |= qcls::kTreeValid;
    qcls::object3d_set_translate(rooted.root, 30.0f, 0.0f, 0.0f);
    korv3::mech_player_refs().mech = &rooted;
    korv3::EntityRecord truck(korv3::EntityType::vehicle), wreck(korv3::EntityType::vehicle);
    korv3::EntityRecord depot(korv3::EntityType::target);
    truck.nodes[0] = node_at(1.0f);
    truck.nodes[1] = node_at(4.0f);
    wreck.nodes[0] = node_at(5.0f);
    wreck.alive = 0;
    depot.nodes[0] = node_at(10.0f);
    depot.nodes[1] = node_at(20.0f);
    for (korv3::EntityRecord* r : {static_cast<korv3::EntityRecord*>(&mech),
                                   static_cast<korv3::EntityRecord*>(&rooted), &truck, &wreck, &depot})
        ASSERT_NE(handle(*r), 0u);

    // First without the mech motion entry the engine's wiring fills.
    auto* const wired_entry = korv3::mech_motion_callbacks().vehicle_position;
    korv3::mech_motion_callbacks().vehicle_position = nullptr;
    // The x each position answers (the hooks take any entity record where
    // they ask for a vehicle).
    struct Case {
        const char* what;
        korv3::EntityRecord* entity;
        float motion, vehicle, entity_world, vehicle_world, point, entity_position;
        bool target;
    };
    // For the truck the first node, 1, is the place and the second, 4, answers entity_position.
    // The depot prefers its second node, 20, as a vehicle position. The wreck still has a place,
    // 5, but gives 0 where only live entities count. The mech in the scene differs in one column:
    // its root at 30 replaces the body.
    const Case cases[] = {
        {"mech", &mech, 7.0f, 7.0f, 7.0f, 7.0f, 7.0f, 3.0f, false},
        {"mech with a scene node", &rooted, 7.0f, 7.0f, 7.0f, 30.0f, 7.0f, 0.0f, false},
        {"vehicle", &truck, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 4.0f, false},
        {"wreck", &wreck, 0.0f, 5.0f, 5.0f, 5.0f, 0.0f, 0.0f, false},
        {"target record: the sensor node", &depot, 0.0f, 20.0f, 10.0f, 10.0f, 10.0f, 20.0f, true},
        {"null", nullptr, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, false},
    };
    for (const Case& c : cases) {
        auto* v = reinterpret_cast<korv3::VehicleRecord*>(c.entity);  // read as an entity record only
        auto* e = as_entity(c.entity);
        float p[3] = {-1.0f, -1.0f, -1.0f};
        // The motion query reads fields that only a mech has, so the other kinds are kept away
        // from it.
        if (c.entity == nullptr || c.entity->type == korv3::EntityType::mech) {
            h.motion_position(v, p);
            EXPECT_FLOAT_EQ(p[0], c.motion) << c.what;
        }
        h.vehicle_position(v, p);
        EXPECT_FLOAT_EQ(p[0], c.vehicle) << c.what;
        h.entity_world_position(v, p);
        EXPECT_FLOAT_EQ(p[0], c.entity_world) << c.what;
        h.vehicle_world_position(v, p);
        EXPECT_FLOAT_EQ(p[0], c.vehicle_world) << c.what;
        h.entity_point(v, p);
        EXPECT_FLOAT_EQ(p[0], c.point) << c.what;
        h.any_position(v, p);
        EXPECT_FLOAT_EQ(p[0], c.point) << c.what;
        h.entity_position(e, p);
        EXPECT_FLOAT_EQ(p[0], c.entity_position) << c.what;
        // Preset again, as target_position must leave the output alone when it answers false.
        p[0] = -1.0f;
        EXPECT_EQ(h.target_position(e, p), c.target) << c.what;
        EXPECT_FLOAT_EQ(p[0], c.target ? 20.0f : -1.0f) << c.what;
    }

    // The mech motion entry wins over the body frame; without a body, zeros.
    korv3::mech_motion_callbacks().vehicle_position = &motion_point;
    float p[3] = {};
    // The body is still there with its 7, and 50 comes out, so the entry is asked first.
    h.motion_position(&mech, p);
    EXPECT_FLOAT_EQ(p[0], 50.0f);
    h.vehicle_position(&mech, p);
    EXPECT_FLOAT_EQ(p[2], 52.0f);
    korv3::mech_motion_callbacks().vehicle_position = nullptr;
    mech.transform = nullptr;
    h.motion_position(&mech, p);
    // With neither the entry nor a body there is no place left to read, and the 50 from before has
    // to be overwritten with zeros.
    EXPECT_FLOAT_EQ(p[0], 0.0f);
    EXPECT_FLOAT_EQ(p[2], 0.0f);
    korv3::mech_motion_callbacks().vehicle_position = wired_entry;
}

}  // namespace

namespace {

// The active byte of a known entity; anything else is reported, unread.
TEST_F(WiredEntities, ActiveObjectsAreKnownEntitiesAndTargetRecords) {
    g_reports.clear();
    korv3::mech_sim_callbacks().unported = &record_report;
    korv3::HudHooks& h = korv3::program_hud_hooks();
    korv3::VehicleRecord running, parked;
    running.active = 1;
    korv3::EntityRecord goal(korv3::EntityType::target);
    goal.active = 1;
    korv3::EntityRecord unlisted(korv3::EntityType::turret);
    unlisted.active = 1;
    // An entity is known if its handle is in this list or if it is in the list of target records.
    // The turret is put in neither.
    korv3::ai::sensor_entities() = {handle(running), handle(parked)};
    korv3::target_list().push_back(&goal);
    struct Case {
        const char* what;
        void* object;
        bool active;
        std::size_t reports;
    };
    // The turret's byte is 1 and the answer is still false, with one report: an unknown object is
    // not looked into, because its address might be anything.
    const Case cases[] = {
        {"running mech", static_cast<korv3::EntityRecord*>(&running), true, 0},
        {"parked mech", static_cast<korv3::EntityRecord*>(&parked), false, 0},
        {"target record", &goal, true, 0},
        {"not in any list", &unlisted, false, 1},
        {"null", nullptr, false, 1},
    };
    for (const Case& c : cases) {
        g_reports.clear();
        EXPECT_EQ(h.is_active_object(c.object), c.active) << c.what;
        EXPECT_EQ(g_reports.size(), c.reports) << c.what;
    }
    // Left over from the last case, the null object, whose address is logged as 0.
    EXPECT_EQ(g_reports, std::vector<std::string>{"object+8 0"});
    // The fixture empties the list of sensed entities but not this one, and the record in it is a
    // local.
    korv3::target_list().clear();
    korv3::mech_sim_callbacks().unported = nullptr;
}

TEST_F(WiredEntities, IconsOfEntitiesAndTheAimedObjectsTarget) {
    korv3::HudHooks& h = korv3::program_hud_hooks();
    // Facts that call every entity a mech (kind 1, icon class 1).
    struct MechFacts : IconFacts {
        // Gives the kind, from which the icon class follows; 0 stands for no entity.
        std::uint8_t kind(std::uint32_t handle) override { return handle != 0 ? 1 : 0; }
    };
    qimg::Image picture;
    MechFacts facts;
    // Only class 1 with allegiance 2 has a picture, so the query for allegiance 0 finds the handle
    // 0 and must give null.
    facts.handles[1][2] = static_cast<std::uint32_t>(engine->handle_for(&picture));
    korv3::set_entity_facts(&facts);
    korv3::VehicleRecord mech;
    ASSERT_NE(handle(mech), 0u);
    EXPECT_EQ(h.entity_icon(as_entity(&mech), 2), &picture);
    EXPECT_EQ(h.entity_icon(as_entity(&mech), 0), nullptr);  // no icon made for friends
    EXPECT_EQ(h.entity_icon(nullptr, 2), nullptr);
    // The facts are a local here, so they are taken out as soon as the icon queries are done.
    korv3::set_entity_facts(nullptr);

    static int aimed, target;
    EXPECT_EQ(h.vehicle_target(&aimed), nullptr);  // without the entry
    korv3::hud_program_services().model_target = [](void* o) -> void* {
        return o == &aimed ? &target : nullptr;
    };
    EXPECT_EQ(h.vehicle_target(&aimed), &target);
    // The service is installed at this point and is of no use for a null object, which gives no
    // target.
    EXPECT_EQ(h.vehicle_target(nullptr), nullptr);
}

}  // namespace

namespace {

// The radar's blips: placed where the radar puts them and drawn there when updated.
TEST(ProgramHudHooks, BlipsArePlacedAndDrawnOnUpdate) {
    hud_test::Host host;
    qimg::Image* blip = host.add_picture("blip_enemy", 4, 4);
    korv3::HudHooks& h = korv3::program_hud_hooks();
    // Placing only stores the position; the picture is drawn by the later update.
    h.icon_place(blip, 100, 60);
    // Emptied after placing, so the log read below can contain only what the update drew.
    host.calls.clear();
    h.icon_update(blip);
    EXPECT_NE(host.take().find("draw blip_enemy 98 58"), std::string::npos);  // centred
    h.icon_place(blip, 10, 20);
    h.icon_update(blip);
    // The stored place is the centre, so half the size of 4 comes off: 10 - 2 = 8 and 20 - 2 = 18.
    // The second placing has fully replaced the first.
    EXPECT_NE(host.take().find("draw blip_enemy 8 18"), std::string::npos);
    h.icon_place(nullptr, 1, 2);  // nothing to place
    EXPECT_EQ(h.icon_update(nullptr), 0);
}

}  // namespace
