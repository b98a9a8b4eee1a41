// Light, sound, camera and world nodes: their creation values, setters and
// the edge cases of ranges, zoom, grid layout, filing and wrapping.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "draxel/qclass/camera.h"
#include "draxel/qclass/light_sound.h"
#include "draxel/qclass/list.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/small_nodes.h"
#include "draxel/qclass/tests/scene_fixture.h"
#include "draxel/qclass/tree.h"
#include "draxel/qclass/world.h"
#include "draxel/qvideo/fog.h"

namespace {

using namespace qcls;

// Walks the list from its head. An entry already marked removed does not count, so a node that is
// merely waiting to be unlinked reads as absent, and an empty list gives false at once.
bool on_list(int list, const Node* node) {
    for (ListEntry* e = list_head(list); e != nullptr; e = e->next) {
        if (e->node == node && !e->removed) return true;
    }
    return false;
}

// The sound services, the name lookup, the fog, the light colour record and the call log are
// global and outlive a test. They are therefore put back to their starting values around each
// case, so that no test depends on which one ran before it.
class Classes : public scene_test::Scene {
protected:
    Classes() : Scene(true) {}
    void SetUp() override {
        Scene::SetUp();
        qvid::reset_fog();
        qvid::light_colour_record() = qvid::ColourRecord{};
        sound_services() = SoundServices{};
        sound_set_lookup(nullptr);
        calls().clear();
    }
    void TearDown() override {
        // The services and the lookup are emptied before the base teardown, so nothing that runs
        // there can reach the recording lambdas and add to the log.
        sound_services() = SoundServices{};
        sound_set_lookup(nullptr);
        Scene::TearDown();
    }
    // The recording lambdas capture nothing, so they reach the log through this function's static.
    // It keeps its contents between calls; tests clear it between phases when they want to see
    // just the calls of the next step.
    static std::vector<std::string>& calls() {
        static std::vector<std::string> all;
        return all;
    }
    // A sound module that records what the sound nodes ask of it.
    static void record_sounds() {
        SoundServices& s = sound_services();
        // The handle is a made-up non-null address that is compared but not followed. Being
        // non-null, it lets a sound node count as having a voice.
        s.play = [](void*, float) -> void* {
            calls().push_back("play");
            return reinterpret_cast<void*>(0x100);
        };
        s.play_at = [](void*, const float* p, float) -> void* {
            // The x coordinate is cut to a whole number for the log, so a sound placed at x 30.0
            // is recorded as "play_at 30".
            calls().push_back("play_at " + std::to_string(static_cast<int>(p[0])));
            return reinterpret_cast<void*>(0x200);
        };
        s.move = [](void*, const float*) { calls().push_back("move"); };
        s.stop = [](void*) { calls().push_back("stop"); };
        // Grants the request without logging it, which is why the expected call lists contain
        // "clear_request" but no matching entry for the set.
        s.set_request = [](void*) { return 1; };
        s.clear_request = [](void*) {
            calls().push_back("clear_request");
            return 1;
        };
        // Any name at all resolves to the same handle, 0x42, so tests may use whatever sound name
        // they like.
        sound_set_lookup([](const char*) -> void* { return reinterpret_cast<void*>(0x42); });
    }
    // Gives the node the box (min x, y, z, max x, y, z) as its bounds and
    // adds it to the world, which files it; null when the add fails.
    static Node* add_with_box(Node* world, Node* node, const float (&box)[6]) {
        // The flag and the box must be in place before the add, because the world chooses a cell
        // from the bounds at that moment. Setting them afterwards would leave the node filed by
        // whatever bounds it had before.
        node->flags |= kBboxNode;
        std::memcpy(node->node_bbox, box, sizeof box);
        return node_add_child(world, node) == 0 ? node : nullptr;
    }
    // A world over (0, 512) .. (width, 0) with cells of 256.
    static Node* grid_world(float width = 512.0f) {
        // The z axis runs downward, hence the negative depth and cell size: row 0 covers z 512 to
        // 256 and row 1 covers 256 to 0. With the default width, 512 / 256 gives two columns, so
        // the grid is 2 x 2.
        Node* world = world_create();
        world_set_origin(world, 0.0f, 512.0f);
        world_set_extents(world, width, -512.0f);
        world_set_partition(world, 256.0f, -256.0f);
        return world;
    }
};

TEST_F(Classes, ANewLightHasItsDefaultsAndIsOnTheLightList) {
    Node* light = light_create();
    LightData* l = light_data(light);
    EXPECT_EQ(l->near_range, 32.0f);
    EXPECT_EQ(l->far_range, 64.0f);
    // The factor is the reciprocal of the span between the ranges: 1 / (64 - 32) = 0.03125.
    EXPECT_EQ(l->range_factor, 0.03125f);
    EXPECT_EQ(l->colour[0] + l->colour[1] + l->colour[2], 3.0f);
    EXPECT_EQ(l->flags, 0x233u);
    EXPECT_EQ(l->shine[1], 1.0f);
    EXPECT_NE(light->flags & kActive, 0u);
    EXPECT_NE(light->flags & kBboxNode, 0u);
    // Index 2 is the minimum z, as the box is stored as min x, y, z and then max x, y, z.
    EXPECT_EQ(light->node_bbox[2], -2.0f);
    EXPECT_TRUE(on_list(kListLight, light));
}

TEST_F(Classes, LightRangesOrderThemselves) {
    // Ranges given in the wrong order are swapped, so 50, 20 is stored as 20, 50. Equal ranges get
    // a far range 10 beyond the near one, so 40, 40 becomes 40, 50; without that gap the factor 1
    // / (far - near) would divide by zero.
    const struct {
        float a, b, near_range, far_range;
    } cases[] = {{50, 20, 20, 50}, {20, 50, 20, 50}, {40, 40, 40, 50}};
    for (const auto& c : cases) {
        Node* light = light_create();
        ASSERT_EQ(light_set_ranges(light, c.a, c.b), 0);
        float n, f;
        light_get_ranges(light, &n, &f);
        EXPECT_EQ(n, c.near_range) << c.a << "," << c.b;
        EXPECT_EQ(f, c.far_range) << c.a << "," << c.b;
        EXPECT_EQ(light_data(light)->far_squared, c.far_range * c.far_range);
        EXPECT_EQ(light_data(light)->range_factor, 1.0f / (c.far_range - c.near_range));
    }
}

TEST_F(Classes, AStaticLightMovesTheStampWhenItsColourMakesOrBreaksStaticLighting) {
    // The static-lit flag depends on several settings together. Here the light is static, not
    // saturated and white, and so has the flag; lowering one colour component takes it away and a
    // return to white restores it. Each such change moves the shared stamp to the frame counter
    // plus one.
    Node* light = light_create();
    light_set_saturated(light, 0);
    light_set_static(light, 1);
    EXPECT_NE(light_data(light)->flags & kLightStaticLit, 0u);
    // The 7 is a marker: if the stamp still reads 7 after a setter, that setter did not touch it.
    // It is written again before each step that is judged.
    class_state().light_stamp = 7;
    light_set_color(light, 1.0f, 0.5f, 1.0f);
    EXPECT_EQ(light_data(light)->flags & kLightStaticLit, 0u);
    EXPECT_EQ(class_state().light_stamp, class_state().frame_counter + 1);
    EXPECT_EQ(qvid::light_colour_record().colour[1], 0.5f);
    class_state().light_stamp = 7;
    light_set_diffuse(light, 0.3f);  // not static-lit now: no stamp
    EXPECT_EQ(class_state().light_stamp, 7u);
    light_set_color(light, 1.0f, 1.0f, 1.0f);
    EXPECT_NE(light_data(light)->flags & kLightStaticLit, 0u);
    EXPECT_EQ(class_state().light_stamp, class_state().frame_counter + 1);
    class_state().light_stamp = 7;
    // Choosing the kind the light already has is no change, so the stamp stays. The switch to
    // directed below is a real change and moves it.
    light_set_point(light);  // already a point source
    EXPECT_EQ(class_state().light_stamp, 7u);
    light_set_directed(light);
    // Masking with both kind bits shows that they exclude each other: directed is set and point is
    // gone.
    EXPECT_EQ(light_data(light)->flags & (kLightDirected | kLightPoint), kLightDirected);
    EXPECT_EQ(class_state().light_stamp, class_state().frame_counter + 1);
}

TEST_F(Classes, LightsAndSoundsHeldByWorldsRefuseDeletion) {
    Node* w1 = grid_world();
    Node* w2 = grid_world();
    Node* light = light_create();
    world_add_light(w1, light);
    world_add_light(w2, light);
    // A light keeps count of the worlds that hold it. While the count is above zero the delete
    // returns 1, leaves the light alive and names the count in its report, here 2.
    EXPECT_EQ(light_delete(light), 1);
    EXPECT_EQ(scene_test::reports().back().message, "ERROR deleting light; Light attached to 2 world nodes");

    record_sounds();
    Node* sound = sound_create();
    sound_set_sound(sound, "hum");
    // The update starts the voice, so the refused delete that follows has something to stop.
    sound_update(sound);
    world_add_sound(w1, sound);
    EXPECT_EQ(sound_delete(sound), 1);
    // A refused delete is not without effect: the voice is stopped and the request is given back
    // before the refusal, so the sound falls silent while the node stays alive. The log therefore
    // runs play, stop, clear_request, and the voice is null.
    EXPECT_EQ(calls(), (std::vector<std::string>{"play", "stop", "clear_request"}));
    EXPECT_EQ(sound_data(sound)->voice, nullptr);
    EXPECT_EQ(scene_test::reports().back().message,
              "qClass\\Sound: Line 218: ERROR deleting sound; Sound attached to 1 world nodes.\n");

    // Removing a light twice: the second time it is not in the world's list.
    EXPECT_EQ(world_remove_light(w1, light), 0);
    // The first removal brings the count from 2 to 1. The repeat below returns 5 with a report and
    // must leave the other world's hold alone; once that world lets go too, the delete succeeds
    // with 0.
    EXPECT_EQ(light_data(light)->world_count, 1);
    EXPECT_EQ(world_remove_light(w1, light), 5);
    EXPECT_EQ(scene_test::reports().back().message,
              "qClass\\cls_world: Line 4780: ERROR deleting light; not found in world list.");
    EXPECT_EQ(world_remove_light(w2, light), 0);
    EXPECT_EQ(light_delete(light), 0);
}

// Emptying the lists deletes a world with everything it holds, lights and
// sounds in its lists, a node filed in a cell and one among its children,
// whichever of them the walk meets first, without a refusal's report: the
// world lets go of its lights and sounds, and a light or sound still held
// waits silently for the next walk.
TEST_F(Classes, EmptyingTheListsDeletesAWorldAndItsLightsWithoutAReport) {
    for (const bool world_first : {true, false}) {
        SCOPED_TRACE(world_first ? "world made first" : "lights made first");
        Node* world = world_first ? grid_world() : nullptr;
        Node* lights[2] = {light_create(), light_create()};
        Node* sound = sound_create();
        // On the second pass the world is created after the lights and the sound, which reverses
        // the order in which the nodes came into being.
        if (world == nullptr) world = grid_world();
        for (Node* light : lights) ASSERT_EQ(world_add_light(world, light), 0);
        ASSERT_EQ(world_add_sound(world, sound), 0);
        const Node* filed = add_with_box(world, object3d_create(), {10, 0, 300, 20, 5, 310});
        ASSERT_NE(filed, nullptr);
        ASSERT_EQ(filed->cell_x, 0);
        ASSERT_EQ(node_add_child(world, object3d_create()), 0);
        // Two objects have been added but just one is a child: the one with a box went into cell
        // (0, 0), and a node filed in a cell is not counted among the world's children.
        ASSERT_EQ(world->child_count, 1);
        // Drops whatever the setup reported, so that the check below judges lists_reset alone.
        scene_test::reports().clear();
        EXPECT_EQ(lists_reset(), 0);
        EXPECT_EQ(node_used(), 0);
        // The streamed front() is evaluated only if the check fails, which means there is a report
        // to show, so it is not called on an empty vector.
        EXPECT_TRUE(scene_test::reports().empty()) << scene_test::reports().front().message;
    }
}

// A world file's light list can name a node of another class. Deleting the
// world takes it out of the list without reading its class data as a light's
// (a camera's or a model's data has no list of worlds to search).
TEST_F(Classes, AWorldsLightListNamingAnotherClassIsEmptiedWithoutReadingItsData) {
    for (const bool world_first : {true, false}) {
        SCOPED_TRACE(world_first ? "world made first" : "camera made first");
        Node* world = world_first ? grid_world() : nullptr;
        Node* stray = camera_create();
        if (world == nullptr) world = grid_world();
        // Where a light keeps its worlds, the camera keeps plain numbers: make
        // them read as one world at an address nothing owns.
        static_assert(offsetof(LightData, worlds) + sizeof(Node**) <= offsetof(CameraData, world));
        // The fields are written by byte offset because this block is a camera's data, not a
        // LightData. Anything that took the node for a light would find a world count of 1 and
        // follow the pointer 0x10, which would crash the test.
        auto* bytes = reinterpret_cast<unsigned char*>(stray->class_data);
        const std::int32_t one = 1;
        Node** const nowhere = reinterpret_cast<Node**>(std::uintptr_t{0x10});
        std::memcpy(bytes + offsetof(LightData, world_count), &one, sizeof one);
        std::memcpy(bytes + offsetof(LightData, worlds), &nowhere, sizeof nowhere);
        WorldData* w = world_data(world);
        // The two arrays run side by side: entry i of light_data is the class data of entry i of
        // lights, and light_count is the length of both. They come from new[] and are handed to
        // the world; the test does not free them.
        w->lights = new Node* [1] { stray };
        w->light_data = new LightData* [1] { reinterpret_cast<LightData*>(stray->class_data) };
        w->light_count = 1;
        scene_test::reports().clear();
        EXPECT_EQ(lists_reset(), 0);
        EXPECT_EQ(node_used(), 0);
        // The removal of the stray entry is expected to be reported, but its place among the
        // reports is not fixed, so all of them are searched for the text.
        bool told = false;
        for (const auto& r : scene_test::reports())
            told = told || r.message.find("ERROR deleting light") != std::string::npos;
        EXPECT_TRUE(told);
    }
}

TEST_F(Classes, ASoundPlaysUnplacedUntilItIsGivenAPosition) {
    record_sounds();
    Node* sound = sound_create();
    sound_set_sound(sound, "hum");
    EXPECT_EQ(sound_data(sound)->sound, reinterpret_cast<void*>(0x42));
    // No position has been given, so the update takes the unplaced path: "play" rather than
    // "play_at". The flag checked below records that the module granted the request with 1.
    sound_update(sound);
    EXPECT_EQ(calls(), std::vector<std::string>{"play"});
    EXPECT_EQ(sound_data(sound)->playing, 1);
    EXPECT_NE(sound_data(sound)->flags & kSoundRequestHeld, 0u);

    Node* other = sound_create();
    sound_set_sound(other, "hum");
    sound_set_position(other, 30.0f, 0.0f, 0.0f);
    calls().clear();
    // The first update starts the voice at its place and the second finds it running and moves it,
    // so two updates give one "play_at" and one "move", not two starts.
    sound_update(other);
    sound_update(other);
    EXPECT_EQ(calls(), (std::vector<std::string>{"play_at 30", "move"}));

    calls().clear();
    // Switching the sound off stops the voice within this call, without waiting for an update. The
    // later update of the inactive node adds nothing, so the log stays at two entries.
    sound_set_active(sound, 0);
    EXPECT_EQ(calls(), (std::vector<std::string>{"stop", "clear_request"}));
    EXPECT_EQ(sound->flags & kActive, 0u);
    sound_update(sound);  // inactive: nothing
    EXPECT_EQ(calls().size(), 2u);
}

TEST_F(Classes, ZoomClampsTheFieldOfViewAndTheFovSetterDoesNot) {
    Node* cam = camera_create();
    ASSERT_TRUE(on_list(kListCamera, cam));
    ASSERT_EQ(camera_set_fov(cam, 2.0f, 1.0f), 0);
    // The value 2.0 goes through the field-of-view setter as given, although the zoom setter, two
    // lines on, brings it down to the limit.
    EXPECT_EQ(camera_data(cam)->effective_fov[0], 2.0f);
    ASSERT_EQ(camera_set_zoom(cam, 1.0f, 0.5f), 0);
    EXPECT_EQ(camera_data(cam)->effective_fov[0], kCameraFovLimit);
    EXPECT_EQ(camera_data(cam)->effective_fov[1], kCameraFovLimit);
    float h, v;
    camera_get_fov(cam, &h, &v);
    // Clamping touches the effective angles alone. The getter still answers the 2.0 and 1.0 that
    // were set, so a later zoom can start from the unclamped values.
    EXPECT_EQ(h, 2.0f);
    EXPECT_EQ(v, 1.0f);
    Node* window = node_of<WindowData>(kClassWindow);
    // The setter checks the class of its second argument as well: a world (2) was wanted and a
    // window (3) found. The zoom call below makes the same check on the camera argument and gives
    // the same code, 3.
    EXPECT_EQ(camera_set_world(cam, window), 3);
    EXPECT_EQ(scene_test::reports().back().message, "Bad Class Found.\n Wanted (2)\n Found (3)");
    EXPECT_EQ(camera_set_zoom(window, 1, 1), 3);
}

TEST_F(Classes, CameraZonesAndTransformSetters) {
    Node* cam = camera_create();
    // The two arrays differ only at index 2, 255 against 7. One refused entry rejects the whole
    // set: even the leading 2, which is taken in the second call, is not stored, and zones_given
    // stays 0.
    const std::uint8_t refused[4] = {2, 4, 255, 9};
    camera_set_zones(cam, refused);
    EXPECT_EQ(camera_data(cam)->zones_given, 0);
    EXPECT_EQ(camera_data(cam)->zones[0], 0);
    const std::uint8_t taken[4] = {2, 4, 7, 9};
    camera_set_zones(cam, taken);
    EXPECT_EQ(camera_data(cam)->zones_given, 1);
    EXPECT_EQ(camera_data(cam)->zones[2], 7);

    // No parent: the angles are stored, nothing is marked.
    camera_set_rotate(cam, 0.1f, 0.2f, 0.3f);
    EXPECT_EQ(camera_data(cam)->flags & kCameraChanged, 0u);
    EXPECT_EQ(cam->flags & kOnUpdateList, 0u);
    // The local matrix mode moves its translation row only.
    camera_data(cam)->flags |= kCameraLocalMatrix;
    camera_set_translate(cam, 1, 2, 3);
    // The matrix is flat with three floats to a row, so index 10 is row 3, column 1: the y of the
    // translation row. The separate translation field keeps its 0.
    EXPECT_EQ(camera_data(cam)->local_matrix[10], 2.0f);
    EXPECT_EQ(camera_data(cam)->translation[1], 0.0f);
    // Setting angles leaves the local matrix mode, so the matrix no longer stands in for the
    // rotation and translation fields.
    camera_set_rotate(cam, 0, 0, 0);
    EXPECT_EQ(camera_data(cam)->flags & kCameraLocalMatrix, 0u);
    Node* parent = node_alloc();
    // With a parent the camera has a place in a tree, so the same kind of change now marks it as
    // changed and puts it on the update list.
    node_link_child(parent, cam);
    camera_translate(cam, 1, 0, 0);
    EXPECT_NE(camera_data(cam)->flags & kCameraChanged, 0u);
    EXPECT_NE(cam->flags & kOnUpdateList, 0u);
}

TEST_F(Classes, TheGridHasAColumnMoreWhenTheAreaReachesPastWholeCells) {
    // A part of a cell at the edge gets a column of its own: 1000 / 256 = 3.9 gives 4 and 1025 /
    // 256 = 4.004 gives 5, while the exact multiples 1024 and 256 give 4 and 1.
    const struct {
        float width;
        std::int32_t columns;
    } cases[] = {{1000, 4}, {1024, 4}, {1025, 5}, {256, 1}};
    for (const auto& c : cases) {
        Node* world = world_create();
        world_set_extents(world, c.width, -512.0f);
        world_set_partition(world, 256.0f, -256.0f);
        EXPECT_EQ(world_data(world)->columns, c.columns) << c.width;
        EXPECT_EQ(world_data(world)->rows, 2);
        // The tolerance is an eighth of the cell size, 256 / 8 = 32, and is positive for z too
        // although the cell depth is negative.
        EXPECT_EQ(world_data(world)->tolerance[0], 32.0f);
        EXPECT_EQ(world_data(world)->tolerance[1], 32.0f);
        Cell* last = world_cell(world_data(world), c.columns - 1, 1);
        // For width 1025 the last column starts at 256 * 4 = 1024. Row 1 covers z -256 to -512, so
        // its box has its minimum z at -512.
        EXPECT_EQ(last->corner[0], 256.0f * static_cast<float>(c.columns - 1));
        EXPECT_EQ(last->box_min[2], -512.0f);
        // A newly laid-out cell carries just this bit. Refreshing a cell that has nothing to take
        // a height range from clears it again, as the placed instances test shows.
        EXPECT_EQ(last->flags, 0x100);
    }
}

TEST_F(Classes, NodesAreFiledByTheirCentreWithinTheTolerance) {
    // With cells of 256 the tolerance is 32. A box over x 230 to 270 has its centre at 250 and
    // sticks out 14, so it goes to column 0; 240 to 280 is centred at 260 and goes to column 1;
    // 200 to 300 sticks out 44 and is not filed. A landmark is not filed even where it would fit.
    const struct {
        const char* name;
        float box[6];  // min x, y, z, max x, y, z
        std::uint32_t extra_flags;
        // A column and row of -1 mean that the node is in no cell and hangs among the world's own
        // children.
        std::int32_t column, row;
    } cases[] = {
        {"inside cell 0, 0", {10, 0, 300, 20, 5, 310}, 0, 0, 0},
        {"straddling by less than the tolerance", {230, 0, 300, 270, 5, 310}, 0, 0, 0},
        {"centre past the edge", {240, 0, 300, 280, 5, 310}, 0, 1, 0},
        {"straddling by more", {200, 0, 300, 300, 5, 310}, 0, -1, -1},
        {"in the lower right cell", {300, 0, 10, 310, 1, 20}, 0, 1, 1},
        {"a landmark", {10, 0, 300, 20, 5, 310}, kLandmark, -1, -1},
        {"outside the area", {600, 0, 300, 610, 5, 310}, 0, -1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Node* world = grid_world();
        Node* node = node_alloc();
        node->flags |= kBboxNode | c.extra_flags;
        std::memcpy(node->node_bbox, c.box, sizeof c.box);
        ASSERT_EQ(node_add_child(world, node), 0);
        EXPECT_EQ(node->cell_x, c.column);
        EXPECT_EQ(node->cell_z, c.row);
        ASSERT_EQ(node->parent_count, 1);
        // The world is the node's one parent whether it was filed in a cell or kept as a child, so
        // the parent link does not tell the two apart; cell_x does.
        EXPECT_EQ(node->parents[0], world);
        EXPECT_EQ(world->child_count, c.column < 0 ? 1 : 0);
        if (c.column >= 0) {
            WorldData* w = world_data(world);
            EXPECT_EQ(world_cell(w, c.column, c.row)->node_count, 1);
            // Filing puts the cell on the world's list of changed cells and leaves its box alone.
            // The update works out the height range from the filed nodes and empties the list.
            ASSERT_EQ(w->changed_count, 1);
            world_update(world);
            EXPECT_EQ(world_cell(w, c.column, c.row)->box_max[1], c.box[4]);
            EXPECT_EQ(w->changed_count, 0);
            // Removing it marks the cell changed again.
            ASSERT_EQ(node_remove_child(world, node), 0);
            EXPECT_EQ(node->cell_x, -1);
            EXPECT_EQ(node->parent_count, 0);
            EXPECT_EQ(w->changed_count, 1);
            EXPECT_NE(world->flags & kOnUpdateList, 0u);
        }
    }
}

// A cell's height range comes from its filed nodes; only where none of them
// gives one do its placed instances, each node's box under the instance's
// rotation rows and position.
TEST_F(Classes, PlacedInstancesGiveTheHeightRangeWhereNoFiledNodeDoes) {
    Node* boxed = node_alloc();
    boxed->flags |= kBboxNode;
    const float box[6] = {0, 0, 0, 4, 10, 2};  // min x, y, z, max x, y, z
    std::memcpy(boxed->node_bbox, box, sizeof box);
    Node* unboxed = node_alloc();
    unboxed->flags &= ~kBboxNode;
    // The box is very tall on purpose. With the flag cleared it must be ignored; if it were read,
    // the range would jump to -900 .. 900.
    const float huge[6] = {0, -900, 0, 1, 900, 1};
    std::memcpy(unboxed->node_bbox, huge, sizeof huge);

    const auto at = [](Node* node, float y, bool x_up = false) {
        // Value-initialised, so the matrix entries that are not written below are zero.
        PlacedInstance p{};
        p.node = node;
        // Identity rows, or x turned onto y (and y onto -x).
        p.matrix.m[0][x_up ? 1 : 0] = 1.0f;
        p.matrix.m[1][x_up ? 0 : 1] = x_up ? -1.0f : 1.0f;
        p.matrix.m[2][2] = 1.0f;
        // The position (300, y, 300) lies in column 1, row 0, the cell the cases examine.
        p.matrix.m[3][0] = 300.0f;
        p.matrix.m[3][1] = y;
        p.matrix.m[3][2] = 300.0f;
        return p;
    };
    struct Case {
        const char* what;
        std::vector<PlacedInstance> placed;
        bool filed;  // a node of height 1 .. 2 filed in the cell
        bool known;
        float lo, hi;
    };
    // The box is 10 high, so at y 5 and -3 it covers 5 .. 15 and -3 .. 7, together -3 .. 15. With
    // x turned up, its x range 0 .. 4 becomes heights 5 .. 9, which join 20 .. 30 to make 5 .. 30.
    // A filed node's 1 .. 2 is kept as it is, and the instance at -50 adds nothing.
    const Case cases[] = {
        {"instances widen each other", {at(boxed, 5), at(boxed, -3)}, false, true, -3, 15},
        {"under their rotation", {at(boxed, 5, true), at(boxed, 20)}, false, true, 5, 30},
        {"an instance without a box gives nothing", {at(unboxed, 0), at(boxed, 1)}, false, true, 1, 11},
        {"only instances without a box", {at(unboxed, 0), at(nullptr, 0)}, false, false, 0, 0},
        {"a filed node's range stands", {at(boxed, -50)}, true, true, 1, 2},
        {"nothing at all", {}, false, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Node* world = grid_world();
        WorldData* w = world_data(world);
        Cell* cell = world_cell(w, 1, 0);
        if (c.filed) {
            const Node* node = add_with_box(world, node_alloc(), {300, 1, 300, 310, 2, 310});
            ASSERT_NE(node, nullptr);
            ASSERT_EQ(node->cell_x, 1);
        }
        std::vector<PlacedInstance> placed = c.placed;
        // The cell borrows the local vector's storage. It must be taken away again before this
        // pass ends, or the world would be left with a pointer to freed memory for the teardown to
        // meet.
        cell->placed = placed.empty() ? nullptr : placed.data();
        cell->placed_count = static_cast<std::int32_t>(placed.size());
        // The instances were set directly in the cell, so the world has not been told of them; the
        // refresh does that before the update.
        ASSERT_EQ(world_refresh_cell(world, 1, 0), 0);
        world_update(world);
        EXPECT_EQ((cell->flags & 0x100) != 0, c.known);
        if (c.known) {
            EXPECT_EQ(cell->box_min[1], c.lo);
            EXPECT_EQ(cell->box_max[1], c.hi);
            // The centre is the middle of the range: for -3 .. 15 it is -3 + 18 / 2 = 6. In x it
            // is that of column 1, 256 + 128 = 384.
            EXPECT_EQ(cell->centre[1], c.lo + (c.hi - c.lo) / 2);
            EXPECT_EQ(cell->centre[0], 384.0f);
        } else {
            EXPECT_EQ(cell->box_min[1], 0.0f);  // the laid-out cell's, untouched
            EXPECT_EQ(cell->box_max[1], 0.0f);
        }
        cell->placed = nullptr;
        cell->placed_count = 0;
    }
}

TEST_F(Classes, CellsOutsideTheGridWrapOntoTheVirtualMap) {
    Node* world = world_create();
    world_set_extents(world, 1024.0f, -1024.0f);
    world_set_partition(world, 256.0f, -256.0f);
    world_data(world)->wrap_restart[0] = 2;
    world_data(world)->wrap_restart[1] = 1;
    // The grid is 4 x 4. Columns left of it map to 0 and those past column 3 to the restart column
    // 2; rows past 3 map to row 1. Each axis is mapped on its own, so (-7, 3) keeps row 3, but
    // inside is 0 as soon as one of the two was out.
    const struct {
        std::int32_t column, row, out_column, out_row, inside;
    } period_one[] = {{1, 2, 1, 2, 1}, {-1, 0, 0, 0, 0}, {-7, 3, 0, 3, 0}, {4, 0, 2, 0, 0}, {9, 5, 2, 1, 0}};
    for (const auto& c : period_one) {
        std::int32_t col, row, inside;
        world_cell_wrap(world, c.column, c.row, &col, &row, &inside);
        EXPECT_EQ(col, c.out_column) << c.column;
        EXPECT_EQ(row, c.out_row) << c.row;
        EXPECT_EQ(inside, c.inside);
    }
    // With a period of 3 the outside columns cycle through three cells instead of repeating one.
    // Column -1 wraps to 2, and column 5 is one past the first outside column, so it maps to 2 +
    // (5 - 4) = 3.
    world_data(world)->wrap_period[0] = 3;
    std::int32_t col, row, inside;
    world_cell_wrap(world, -1, 0, &col, &row, &inside);
    EXPECT_EQ(col, 2);
    world_cell_wrap(world, 5, 0, &col, &row, &inside);
    EXPECT_EQ(col, 3);
    std::int32_t raw_col, raw_row;
    // The raw column is rounded down, not toward zero: -10 / 256 gives -1, outside the grid. In z,
    // -10 / -256 is a small positive number, so the row is 0.
    world_cell_of_point(world, &raw_col, -10.0f, -10.0f, &raw_row, &col, &row, &inside);
    EXPECT_EQ(raw_col, -1);
    EXPECT_EQ(raw_row, 0);
}

TEST_F(Classes, TwoWorldsReapplyTheWholeFogOnEveryUpdate) {
    Node* first = grid_world();
    world_set_fog_state(first, 1);
    world_set_fog_range(first, 10, 20);
    world_update(first);
    // A reference to the one fog record that worlds share, so what each update writes can be seen
    // and overwritten here.
    qvid::FogParams& fog = qvid::fog_colour_switch();
    EXPECT_EQ(fog.fog_switch, 1);
    EXPECT_EQ(fog.far_distance, 20.0f);
    fog.near_distance = 0.0f;  // an update that hands the fog over again puts it back
    world_update(first);       // nothing changed, one world
    EXPECT_EQ(fog.near_distance, 0.0f);
    Node* second = grid_world();
    (void)second;
    world_update(first);
    // With a second world alive, the first can no longer rely on the shared record still holding
    // its own values, so it writes its whole fog again even though nothing in it has changed.
    EXPECT_EQ(fog.near_distance, 10.0f);
}

}  // namespace
