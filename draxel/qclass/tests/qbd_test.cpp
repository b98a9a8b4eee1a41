// The world file reader over the test writer's tiny world and damaged copies
// of it: the node tree, material table and model pool field for field, the
// refused headers, and what each mend does with a damaged file.

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "draxel/qarchive/archive.h"
#include "draxel/qclass/camera.h"
#include "draxel/qclass/light_sound.h"
#include "draxel/qclass/list.h"
#include "draxel/qclass/qbd.h"
#include "draxel/qclass/small_nodes.h"
#include "draxel/qclass/tests/scene_fixture.h"
#include "draxel/qclass/tree.h"
#include "draxel/qclass/world.h"
#include "draxel/qimage/texture_slots.h"
#include "draxel/qmodel/material.h"
#include "draxel/qmodel/model.h"
#include "draxel/qvideo/fog.h"
#include "testing/testing.h"
#include "testing/world_writer.h"

namespace {

using namespace qcls;
using kv3test::kTinyCamera;
using kv3test::kTinyFree;
using kv3test::kTinyLight;
using kv3test::kTinyQuad;
using kv3test::kTinySound;
using kv3test::kTinyWindow;
using kv3test::kTinyWorld;

constexpr char kGameName[] = "qbd/t1/draxel.qbd";

// The game path the tests read; the opener maps it to the file written.
std::string& world_path() {
    // The opener is a plain function pointer and cannot carry the path along, so the path is kept
    // in a static that both the fixture and open_mapped can reach.
    static std::string path;
    return path;
}

std::FILE* open_mapped(const char* path, const char* mode) {
    // The game name is swapped for the temporary file; other paths are opened as they are.
    if (std::strcmp(path, kGameName) == 0) return std::fopen(world_path().c_str(), mode);
    return std::fopen(path, mode);
}

Node* at(std::int32_t index) {
    return node_by_index(index);
}

bool on_list(int list, const Node* node) {
    for (ListEntry* e = list_head(list); e != nullptr; e = e->next) {
        // An entry can still be linked in while it is marked as removed, and such an entry does
        // not count as being on the list.
        if (e->node == node && !e->removed) return true;
    }
    return false;
}

bool reported(const std::string& text) {
    for (const auto& r : scene_test::reports()) {
        if (r.message == text) return true;
    }
    return false;
}

// Runs the reader on bytes built in memory. Textures, materials, models, fog and the reader's
// hooks are shared by the whole program, so they are put back around each test.
class WorldFile : public scene_test::Scene {
protected:
    WorldFile() : Scene(true) {}
    void SetUp() override {
        Scene::SetUp();
        qimg::clear_textures();
        qmod::materials_clear();
        qmod::models_reset();
        qvid::reset_fog();
        qutl::set_game_file_opener(open_mapped);
        // A mod source or open filter left from another test would hand the reader a different
        // file than the one written here.
        set_draxel_from_mod(nullptr);
        set_qbd_open_filter(nullptr);
    }
    void TearDown() override {
        // The opener comes off first, so nothing after this line is mapped to the temporary file.
        qutl::set_game_file_opener(nullptr);
        set_draxel_from_mod(nullptr);
        // Emptied from the users down: nodes point to models, whose polygons point to materials,
        // which in turn point to texture slots.
        Scene::TearDown();
        qmod::materials_clear();
        qimg::clear_textures();
    }
    // Writes the bytes and reads them; the standard output of the read is kept.
    int read(const std::string& bytes, const char* seed = nullptr) {
        world_path() = (dir_ / "draxel.qbd").string();
        kv3test::write_file(world_path(), bytes);
        // With a seed name the same bytes are also saved for the fuzz_world_file fuzzer, so the
        // damaged files below serve it as starting points.
        if (seed != nullptr) kv3test::save_seed("fuzz_world_file", seed, bytes);
        // The capture covers the read alone, so out_ can be compared with the complete text of a
        // notice.
        testing::internal::CaptureStdout();
        const int r = qbd_read(kGameName);
        out_ = testing::internal::GetCapturedStdout();
        return r;
    }
    kv3test::TempDir dir_;
    std::string out_;
};

TEST_F(WorldFile, TheTinyWorldReadsIntoTheNodeTreeMaterialsAndModels) {
    // The writer fills this with the byte offsets of what it wrote; the tests with damaged files
    // use it to find the field to change.
    kv3test::WorldLayout layout;
    ASSERT_EQ(read(kv3test::write_world(kv3test::tiny_world(), &layout), "tiny"), 0) << out_;
    // An undamaged file must load without a notice.
    EXPECT_EQ(out_, "");
    EXPECT_STREQ(qbd_current_name(), kGameName);

    // The pool: one page; the rest of it free in decreasing order, then the file's free slot.
    EXPECT_EQ(node_capacity(), kNodesPerPage);
    EXPECT_EQ(node_used(), 6);
    // The page has 2500 slots and the file uses the first seven of them. The free chain starts at
    // 2499, runs down to 7, goes on to the file's own free slot and ends there with -1.
    EXPECT_EQ(node_pool().free_head, kNodesPerPage - 1);
    EXPECT_EQ(pool_link_next(at(7)->pool_link), kTinyFree);
    EXPECT_EQ(pool_link_next(at(kTinyFree)->pool_link), -1);
    // The loaded bit marks the six slots whose nodes were read in full; the free slot must not
    // have it.
    for (std::int32_t i = 0; i < kTinyFree; ++i) EXPECT_NE(at(i)->pool_link & kLinkLoaded, 0u) << i;
    EXPECT_EQ(at(kTinyFree)->pool_link & kLinkLoaded, 0u);
    // The slots that may hold class data are the file's nodes in use: not its
    // free slot, nor the rest of the page.
    std::vector<std::int32_t> in_use, class_slots;
    for (std::int32_t i = 0; i < kTinyFree; ++i) in_use.push_back(i);
    for (std::int32_t i = node_next_class_slot(0); i >= 0; i = node_next_class_slot(i + 1))
        class_slots.push_back(i);
    EXPECT_EQ(class_slots, in_use);

    // The quad's class has kListAll in the last column, so for it the second list check repeats
    // the first.
    const struct {
        std::int32_t index;
        const char* name;
        std::uint32_t class_type;
        int class_list;
    } nodes[] = {
        {kTinyCamera, "camera", kClassCamera, kListCamera}, {kTinyWindow, "window", kClassWindow, kListWindow},
        {kTinyWorld, "world", kClassWorld, kListWorld},     {kTinyQuad, "quad", kClassObject3d, kListAll},
        {kTinyLight, "sun", kClassLight, kListLight},       {kTinySound, "hum", kClassSound, kListSound},
    };
    for (const auto& n : nodes) {
        SCOPED_TRACE(n.name);
        EXPECT_STREQ(at(n.index)->name, n.name);
        EXPECT_EQ(at(n.index)->class_type, n.class_type);
        EXPECT_NE(at(n.index)->class_data, nullptr);
        EXPECT_TRUE(on_list(kListAll, at(n.index)));
        EXPECT_TRUE(on_list(n.class_list, at(n.index)));
    }

    // Camera: links, clip and the zoom's derived field of view.
    CameraData* cam = camera_data(at(kTinyCamera));
    EXPECT_EQ(cam->world, at(kTinyWorld));
    EXPECT_EQ(cam->window, at(kTinyWindow));
    EXPECT_EQ(cam->follow, nullptr);
    EXPECT_EQ(cam->ground_follow, nullptr);
    EXPECT_EQ(cam->translation[1], 50.0f);
    EXPECT_EQ(cam->clip_near, 1.0f);
    EXPECT_EQ(cam->clip_far, 1000.0f);
    // The effective field of view and its half are worked out during the read: 1 and 0.75, and
    // half of 1 is 0.5.
    EXPECT_EQ(cam->effective_fov[0], 1.0f);
    EXPECT_EQ(cam->effective_fov[1], 0.75f);
    EXPECT_EQ(cam->half_fov[0], 0.5f);
    EXPECT_EQ(cam->pyramid_stale, 1);

    // World: children, lists, cells and the fog handed on.
    Node* world = at(kTinyWorld);
    WorldData* w = world_data(world);
    // The quad is not among the children: it is filed in a cell, and its own parent link leads
    // back to the world.
    ASSERT_EQ(world->child_count, 2);
    EXPECT_EQ(world->children[0], at(kTinyLight));
    EXPECT_EQ(world->children[1], at(kTinySound));
    ASSERT_EQ(w->light_count, 1);
    EXPECT_EQ(w->lights[0], at(kTinyLight));
    // lights and light_data run in parallel: entry i of the second is the class data of the node
    // at entry i of the first. The sounds work in the same way.
    EXPECT_EQ(w->light_data[0], light_data(at(kTinyLight)));
    ASSERT_EQ(w->sound_count, 1);
    EXPECT_EQ(w->sounds[0], at(kTinySound));
    EXPECT_EQ(w->sound_data[0], sound_data(at(kTinySound)));
    ASSERT_EQ(w->columns, 2);
    ASSERT_EQ(w->rows, 2);
    for (int row = 0; row < 2; ++row) {
        for (int col = 0; col < 2; ++col) {
            Cell* cell = world_cell(w, col, row);
            SCOPED_TRACE(testing::Message() << col << "," << row);
            // Columns go up in steps of 256. Rows go down from 512, so row 0 has its corner at 512
            // and row 1 at 256, which agrees with the negative cell size checked below.
            EXPECT_EQ(cell->corner[0], 256.0f * col);
            EXPECT_EQ(cell->corner[1], 512.0f - 256.0f * row);
            EXPECT_EQ(cell->visibility, -1);
            // The quad is the one node filed in the grid, so the other three cells must come out
            // empty.
            EXPECT_EQ(cell->node_count, (row == 0 && col == 0) ? 1 : 0);
        }
    }
    EXPECT_EQ(world_cell(w, 0, 0)->nodes[0], at(kTinyQuad));
    EXPECT_EQ(w->changed_count, 0);
    EXPECT_EQ(w->change_flags, 0u);
    EXPECT_EQ(w->cell_size[1], -256.0f);
    EXPECT_EQ(w->radius_word, -192.0f);
    // Reading the world hands its fog settings on to the video module, so they are looked up there
    // and not in the world's record.
    const qvid::FogParams& fog = qvid::fog_colour_switch();
    EXPECT_EQ(fog.fog_switch, 1);
    EXPECT_EQ(fog.colour[0], 0.5f);
    EXPECT_EQ(fog.colour[2], 0.125f);
    EXPECT_EQ(fog.near_distance, 100.0f);
    EXPECT_EQ(fog.far_distance, 900.0f);
    EXPECT_EQ(fog.layer_top, 50.0f);
    EXPECT_EQ(fog.layer_bottom, 10.0f);

    // The quad: filed in cell 0, 0 with the world as its parent, and its model.
    Node* quad = at(kTinyQuad);
    ASSERT_EQ(quad->parent_count, 1);
    // The parent link is there although the world does not list the quad as a child. A walk
    // upwards from a filed node depends on it.
    EXPECT_EQ(quad->parents[0], world);
    // Both fields must agree with the cell whose list holds the node.
    EXPECT_EQ(quad->cell_x, 0);
    EXPECT_EQ(quad->cell_z, 0);
    // The record holds a model index, and the models come later in the file, so the pointer can be
    // compared once the whole read is done.
    EXPECT_EQ(quad->model, qmod::model_by_index(0));

    // Light and sound.
    LightData* light = light_data(at(kTinyLight));
    EXPECT_EQ(light->near_range, 20.0f);
    EXPECT_EQ(light->far_range, 50.0f);
    EXPECT_EQ(light->flags, 0x233u);
    ASSERT_EQ(light->world_count, 1);
    // The link goes both ways: the world lists the light, and the light lists the world.
    EXPECT_EQ(light->worlds[0], world);
    SoundData* sound = sound_data(at(kTinySound));
    EXPECT_EQ(sound->sound_word, 0u);
    EXPECT_EQ(sound->playing, 0);
    EXPECT_STREQ(sound->name, "engine_hum");
    ASSERT_EQ(sound->world_count, 1);
    EXPECT_EQ(sound->worlds[0], world);
    // This report comes with reading a sound node, even from an undamaged file, so it does not
    // count as a sign of damage.
    EXPECT_TRUE(reported("Reading sound node data: Must complete software."));

    // Materials: one page, the rest of it free from slot 2 on.
    qmod::MaterialTable& mt = qmod::material_table();
    // The table is enlarged to 1000 slots around the two in the file. The used chain goes from 0
    // to 1, and the free chain starts right after them.
    EXPECT_EQ(mt.total, 1000);
    EXPECT_EQ(mt.used, 2);
    EXPECT_EQ(mt.used_head, 0);
    EXPECT_EQ(mt.free_head, 2);
    qmod::Material* m0 = qmod::material_by_index(0);
    qmod::Material* m1 = qmod::material_by_index(1);
    EXPECT_EQ(m0->texture, qimg::slot_at(0));
    EXPECT_EQ(m0->soil, 1);
    EXPECT_EQ(m0->floats[1], 0.5f);
    EXPECT_EQ(m0->next, 1);
    EXPECT_EQ(m1->alpha, 128);
    EXPECT_EQ(m1->texture, qimg::slot_at(1));
    EXPECT_EQ(m1->cycle_marker, 0x1234u);
    ASSERT_NE(m1->cycle, nullptr);
    EXPECT_EQ(m1->cycle->loop, 1);
    EXPECT_EQ(m1->cycle->speed, 15.0f);
    ASSERT_EQ(m1->cycle->count, 2);
    // The order of the cycle's textures matters: it starts with slot 1 and then shows slot 0, the
    // reverse of their order in the table.
    EXPECT_EQ(m1->cycle->textures[0], qimg::slot_at(1));
    EXPECT_EQ(m1->cycle->textures[1], qimg::slot_at(0));
    EXPECT_STREQ(qimg::slot_at(1)->name, "sky");

    // Models: the file's two slots plus the run-time room in front of the file's free slot.
    qmod::ModelPool& mp = qmod::model_table();
    // The extra slots are joined in front of the file's free slot. The free list begins at 2, goes
    // through the added room and arrives at slot 1, to which the last added slot links.
    EXPECT_EQ(mp.slots.size(), 2u + qmod::kRunTimeModelRoom);
    EXPECT_EQ(mp.free_head, 2);
    EXPECT_EQ(mp.slots[1 + qmod::kRunTimeModelRoom].free_link, 1);
    qmod::Model* model = qmod::model_by_index(0);
    EXPECT_EQ(model->vertex_count, 4);
    EXPECT_EQ(model->points[6], 10.0f);
    EXPECT_EQ(model->normal_count, 1);
    EXPECT_EQ(model->normals[1], 1.0f);
    ASSERT_EQ(model->polygon_count, 1);
    const qmod::Polygon& poly = model->polygons[0];
    // The low byte of the flags equals the number of corners, 4 for the quad, and the index lists
    // have that many entries.
    EXPECT_EQ(poly.flags & 0xFF, 4u);
    EXPECT_EQ(poly.vertex_indices[3], 3u);
    ASSERT_NE(poly.normal_indices, nullptr);
    ASSERT_NE(poly.texcoords, nullptr);
    EXPECT_EQ(poly.texcoords[2], 1.0f);
    // Four corners with three components each give twelve floats, so entry 11 is the last. If the
    // array were read too short, this is where it would show.
    EXPECT_EQ(poly.colours[11], 1.0f);
    EXPECT_EQ(poly.material, m0);
    EXPECT_EQ(poly.zone, 0xFFFFFF00u);
}

TEST_F(WorldFile, RefusedHeadersCloseTheFileWithTheirTexts) {
    // Each case below starts from a good file, so the part that was changed is the sole reason for
    // its refusal.
    const std::string good = kv3test::write_world(kv3test::tiny_world());
    const struct {
        const char* name;
        std::string bytes;
        // The word at byte 0 is the file type and the word at byte 4 is the version. 26 and 28 are
        // the neighbours of the accepted version, so neither an older nor a newer file may pass.
        // The archive holds a good world inside and must still be refused by its own first bytes.
        const char* text;
    } cases[] = {
        {"archive container", kv3test::build_qbd({{"readme.txt", "hello"}, {"draxel.qbd", good}}),
         "Error reading Draxel header data; incompatible file type"},
        {"version 26", kv3test::edited(good, {{4, 26}}),
         "Error reading Draxel header data; incompatible file version"},
        {"version 28", kv3test::edited(good, {{4, 28}}),
         "Error reading Draxel header data; incompatible file version"},
        {"other magic, right version", kv3test::edited(good, {{0, 0x02971223}}),
         "Error reading Draxel header data; incompatible file type"},
        {"short header", good.substr(0, 35), "Error reading Draxel header data."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        scene_test::reports().clear();
        EXPECT_EQ(read(c.bytes), -1);
        // Exactly one report: reading has to stop at the first failed check instead of going on
        // with a header it refused.
        ASSERT_EQ(scene_test::reports().size(), 1u);
        EXPECT_EQ(scene_test::reports()[0].kind, 512u);
        EXPECT_EQ(scene_test::reports()[0].source, "qClass\\cls_qbd");
        EXPECT_EQ(scene_test::reports()[0].message, c.text);
        // A refusal at the header comes before the node pool is set up.
        EXPECT_EQ(node_capacity(), 0);
    }
}

// The quad names a display as a second parent, which does not list it as a
// child: emptying the scene asks the display to let go of it, which answers
// done without removing anything, and must still end.
TEST_F(WorldFile, ALinkOnlyTheChildHoldsDoesNotStopTheSceneEmptying) {
    kv3test::WorldPlan plan = kv3test::tiny_world();
    kv3test::WorldNode display("display", kClassDisplay);
    // The record is as long as a DisplayData, so the reader finds the data that follows it at the
    // right place.
    display.data = std::string(sizeof(DisplayData), '\0');
    plan.nodes.push_back(display);
    // The display was added last, so its index is the size less one.
    plan.nodes[kTinyQuad].parents.push_back(static_cast<std::int32_t>(plan.nodes.size() - 1));
    ASSERT_EQ(read(kv3test::write_world(plan), "one-sided parent link"), 0) << out_;
    // Shows that the one-sided link did survive the read; without it the reset below would prove
    // nothing.
    ASSERT_EQ(at(kTinyQuad)->parent_count, 2);
    EXPECT_EQ(scene_reset(), 0);
    EXPECT_EQ(node_capacity(), 0);
}

// Damaged copies of the tiny world: each loads, says what was mended, and
// leaves a tree that every walk can finish.
TEST_F(WorldFile, DamagedWorldsLoadWithTheirNotice) {
    kv3test::WorldLayout l;
    const std::string good = kv3test::write_world(kv3test::tiny_world(), &l);
    // The world already has the light as a child; now the light names the world as one too, which
    // closes a circle of two nodes.
    kv3test::WorldPlan cyclic = kv3test::tiny_world();
    cyclic.nodes[kTinyLight].children = {kTinyWorld};
    // Camera and window name each other as parent, so a walk to the root would go round between
    // them.
    kv3test::WorldPlan parent_loop = kv3test::tiny_world();
    parent_loop.nodes[kTinyCamera].parents = {kTinyWindow};
    parent_loop.nodes[kTinyWindow].parents = {kTinyCamera};
    // pool_link is at byte 208 of a node's record, the offset that the pool tests fix.
    const std::size_t free_word = l.record[kTinyFree] + 208;
    // notice is the complete output of the read, not a part of it, so a second notice or a wrong
    // count fails the case.
    const struct {
        const char* name;
        std::string bytes;
        const char* notice;
        std::function<void()> check;
    } cases[] = {
        {"child index 9999", kv3test::edited(good, {{l.child_list[kTinyWorld], 9999}}),
         "kv3: world file qbd/t1/draxel.qbd: 1 node and 0 model indices past their pools were read as none\n",
         [] {
             // The bad index is dropped and the list closes up: the sound moves from the second
             // place to the first.
             ASSERT_EQ(at(kTinyWorld)->child_count, 1);
             EXPECT_EQ(at(kTinyWorld)->children[0], at(kTinySound));
         }},
        {"camera link 2500", kv3test::edited(good, {{l.data[kTinyCamera] + 4, 2500}}),
         "kv3: world file qbd/t1/draxel.qbd: 1 node and 0 model indices past their pools were read as none\n",
         [] { EXPECT_EQ(camera_data(at(kTinyCamera))->window, nullptr); }},
        {"model index 9999", kv3test::edited(good, {{l.record[kTinyQuad] + 60, 9999}}),
         "kv3: world file qbd/t1/draxel.qbd: 0 node and 1 model indices past their pools were read as none\n",
         [] { EXPECT_EQ(at(kTinyQuad)->model, nullptr); }},
        {"model use count -2147483648", kv3test::edited(good, {{l.model_offset + 12 + 12, 0x80000000u}}),
         "kv3: world file qbd/t1/draxel.qbd: 1 model use counts that no world file holds were set to the "
         "nodes that "
         "use them\n",
         [] { EXPECT_EQ(qmod::model_by_index(0)->parent_count, 1); }},
        {"model use counts past the nodes",
         kv3test::edited(good, {{l.model_offset + 12 + 12, 0x7FFFFFFFu}, {l.model_offset + 12 + 96 + 12, 8}}),
         "kv3: world file qbd/t1/draxel.qbd: 2 model use counts that no world file holds were set to the "
         "nodes that "
         "use them\n",
         [] {
             // The counts are taken from the nodes that were read: the quad uses model 0, and
             // nothing uses model 1. The claimed 8 is refused as well, being more than the file's
             // seven node records.
             EXPECT_EQ(qmod::model_by_index(0)->parent_count, 1);
             EXPECT_EQ(qmod::model_by_index(1)->parent_count, 0);
         }},
        {"material use count -2147483648", kv3test::edited(good, {{l.material_offset + 4, 0x80000000u}}),
         "kv3: world file qbd/t1/draxel.qbd: its count of materials in use, -2147483648, which no world file "
         "holds, was set to the 2 in use\n",
         [] { EXPECT_EQ(qmod::material_table().used, 2); }},
        {"material use count past the slots", kv3test::edited(good, {{l.material_offset + 4, 0x7FFFFFFFu}}),
         "kv3: world file qbd/t1/draxel.qbd: its count of materials in use, 2147483647, which no world file "
         "holds, was set to the 2 in use\n",
         [] { EXPECT_EQ(qmod::material_table().used, 2); }},
        {"model pool use count -2147483648", kv3test::edited(good, {{l.model_offset + 4, 0x80000000u}}),
         "kv3: world file qbd/t1/draxel.qbd: its count of models in use, -2147483648, which no world file "
         "holds, was set to the 1 in use\n",
         [] { EXPECT_EQ(qmod::model_table().used, 1); }},
        {"model pool use count past the slots", kv3test::edited(good, {{l.model_offset + 4, 0x7FFFFFFFu}}),
         "kv3: world file qbd/t1/draxel.qbd: its count of models in use, 2147483647, which no world file "
         "holds, was set to the 1 in use\n",
         [] { EXPECT_EQ(qmod::model_table().used, 1); }},
        {"free slot linking to itself", kv3test::edited(good, {{free_word, 0x00000000u | kTinyFree}}),
         "kv3: world file qbd/t1/draxel.qbd: the free node list was cut at a damaged link\n",
         [] { EXPECT_EQ(pool_link_next(at(kTinyFree)->pool_link), -1); }},
        {"free list head on a node in use", kv3test::edited(good, {{28, kTinyQuad}}),
         "kv3: world file qbd/t1/draxel.qbd: the free node list was cut at a damaged link\n",
         [] { EXPECT_EQ(pool_link_next(at(7)->pool_link), -1); }},
        {"free list head on a world whose grid failed",
         kv3test::edited(
             good, {{28, kTinyWorld}, {l.data[kTinyWorld] + 136, 900}, {l.data[kTinyWorld] + 140, 900}}),
         "kv3: world file qbd/t1/draxel.qbd: the free node list was cut at a damaged link\n",
         [] {
             // With the file's part of the list cut off, the rest of the page is still free, and
             // its last slot, 7, ends the chain.
             EXPECT_EQ(pool_link_next(at(7)->pool_link), -1);
             // The world did not load, as its grid of 900 by 900 cells is not in the file, but it
             // owns class data. Putting its slot on the free list would lose that record.
             EXPECT_EQ(at(kTinyWorld)->pool_link & kLinkLoaded, 0u);
             EXPECT_NE(at(kTinyWorld)->class_data,
                       nullptr);  // released with the pool, not lost on the free list
         }},
        {"free list head past the pool", kv3test::edited(good, {{28, 70000}}),
         "kv3: world file qbd/t1/draxel.qbd: the free node list was cut at a damaged link\n",
         [] { EXPECT_EQ(pool_link_next(at(7)->pool_link), -1); }},
        // The first cell follows the world's 188 bytes and its light and sound lists.
        {"a cell counting placed instances", kv3test::edited(good, {{l.data[kTinyWorld] + 188 + 8 + 64, 3}}),
         "kv3: world file qbd/t1/draxel.qbd: 1 area cells gave a count of placed instances, which a file "
         "never holds; their lists start empty\n",
         [] {
             WorldData* w = world_data(at(kTinyWorld));
             Cell* cell = world_cell(w, 0, 0);
             // The claimed count of 3 must not stay behind, because there is no list to go with
             // it.
             EXPECT_EQ(cell->placed_count, 0);
             EXPECT_EQ(cell->placed, nullptr);
             ASSERT_EQ(cell->node_count, 1);  // the cell's own nodes are read after it as ever
             // Refreshing and updating the cell goes through the cell once more, which works only
             // if its count and list agree.
             ASSERT_EQ(world_refresh_cell(at(kTinyWorld), 0, 0), 0);
             world_update(at(kTinyWorld));
             EXPECT_NE(cell->flags & 0x100, 0);
         }},
        {"world under its own light", kv3test::write_world(cyclic),
         "kv3: world file qbd/t1/draxel.qbd: 1 parent and child links that closed a cycle were cut\n",
         [] {
             // The link is cut at both ends. Neither count can be negative, so a sum of 0 means
             // that both are 0.
             EXPECT_EQ(at(kTinyLight)->child_count + at(kTinyWorld)->parent_count, 0);
             // The walk up from the quad passes through the world, where it would have gone on
             // into the circle.
             EXPECT_EQ(node_root(at(kTinyQuad)), at(kTinyWorld));
         }},
        {"two nodes each other's parent", kv3test::write_world(parent_loop),
         "kv3: world file qbd/t1/draxel.qbd: 1 parent and child links that closed a cycle were cut\n",
         [] { EXPECT_NE(node_root(at(kTinyCamera)), nullptr); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The name of the case also names the saved fuzzer seed.
        ASSERT_EQ(read(c.bytes, c.name), 0);
        EXPECT_EQ(out_, c.notice);
        c.check();
        // Every slot is reachable either as a node or on the free list once.
        std::int32_t free_count = 0;
        // Follows the free list to its end. Some slots hold nodes, so fewer than a full page can
        // be free; a list that loops reaches that limit and fails here instead of running for
        // ever.
        for (std::int32_t i = node_pool().free_head; i != -1; i = pool_link_next(at(i)->pool_link)) {
            ASSERT_LT(++free_count, kNodesPerPage);
        }
        // The cases share one fixture, so the scene is emptied before the next file is read.
        scene_reset();
    }
}

TEST_F(WorldFile, ASequenceAnimateOrSwitchNodeIsRefusedAndOnlyItIsLost) {
    kv3test::WorldLayout l;
    const std::string good = kv3test::write_world(kv3test::tiny_world(), &l);
    // Four class numbers that the reader refuses. They are written into byte 52 of the window's
    // record, which holds the class.
    for (std::uint32_t type : {7u, 8u, 11u, 12u}) {
        SCOPED_TRACE(type);
        scene_test::reports().clear();
        // As an unknown class the window's data is not read, so the nodes after it
        // read from the wrong place; they load as well as they can.
        ASSERT_EQ(read(kv3test::edited(good, {{l.record[kTinyWindow] + 52, type}})), 0);
        // The text names the node and its number, so the name has to be read before the class is
        // refused.
        const std::string text = "gClsReadNode(): Unrecognized node class type:\n  node = window class_type = " +
                                 std::to_string(type) + "\n";
        bool found = false;
        for (const auto& r : scene_test::reports()) found = found || (r.kind == 1024 && r.message == text);
        EXPECT_TRUE(found);
        // The slot stays in place without the loaded bit and without class data.
        EXPECT_EQ(at(kTinyWindow)->pool_link & kLinkLoaded, 0u);
        EXPECT_EQ(at(kTinyWindow)->class_data, nullptr);
        // The camera's link still leads to the window's slot: a refused node keeps its index, so
        // links to other nodes do not shift.
        EXPECT_EQ(camera_data(at(kTinyCamera))->window, at(kTinyWindow));
        scene_reset();
    }
}

TEST_F(WorldFile, AFailedSectionLeavesAllThreePoolsEmpty) {
    kv3test::WorldLayout l;
    const std::string good = kv3test::write_world(kv3test::tiny_world(), &l);
    // The file is cut in the node records, at the head of the materials and at the head of the
    // models, so each case has one more section complete than the case before.
    const struct {
        const char* name;
        std::string bytes;
        const char* report;
    } cases[] = {
        {"node records cut short", good.substr(0, l.record[kTinyQuad]), "Error reading Draxel node data."},
        {"material head cut short", good.substr(0, l.material_offset + 8), "Error reading Draxel material data."},
        {"model head cut short", good.substr(0, l.model_offset + 4), "Error reading Draxel model3d data."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        scene_test::reports().clear();
        EXPECT_EQ(read(c.bytes, c.name), -1);
        EXPECT_TRUE(reported(c.report));
        EXPECT_NE(out_.find("could not be read whole"), std::string::npos);
        // Sections that were read before the failure are dropped as well: in the last case nodes
        // and materials had already come in whole. Keeping them would leave nodes pointing to
        // models that do not exist.
        EXPECT_EQ(node_capacity(), 0);
        EXPECT_EQ(qmod::material_table().total, 0);
        // -1 means that no material is in use, while a free head of 0 means that the first model
        // slot is the next to be given out.
        EXPECT_EQ(qmod::material_table().used_head, -1);
        EXPECT_EQ(qmod::model_table().used, 0);
        EXPECT_EQ(qmod::model_table().free_head, 0);
        // No model may keep its point array, or the next world would find old data in a slot that
        // counts as free.
        for (const qmod::Model& m : qmod::model_table().slots) ASSERT_EQ(m.points, nullptr);
    }
}

TEST_F(WorldFile, ListsThatCannotFitTheFileAreReadAsEmpty) {
    kv3test::WorldLayout l;
    const std::string good = kv3test::write_world(kv3test::tiny_world(), &l);
    // A light count whose indices claim more than 64 MiB: the check's message, an
    // empty list, and every later list of the file read as empty.
    ASSERT_EQ(read(kv3test::edited(good, {{l.data[kTinyWorld] + 160, 0x1000001}})), 0);
    EXPECT_NE(out_.find("kv3: a model file at byte"), std::string::npos);
    EXPECT_NE(out_.find("a world's light list of 67108868 bytes"), std::string::npos);
    EXPECT_EQ(world_data(at(kTinyWorld))->light_count, 0);
    // Count and pointer have to be cleared together, as code that loops over the lights relies on
    // the count.
    EXPECT_EQ(world_data(at(kTinyWorld))->lights, nullptr);
    // The parent list of the quad and the world list of the light are read after the failed list,
    // so they come out empty although their own counts are good.
    EXPECT_EQ(at(kTinyQuad)->parent_count, 0);
    EXPECT_EQ(light_data(at(kTinyLight))->world_count, 0);
    scene_reset();

    // A claim that overruns the end of the file by less passes the check; the
    // short read leaves the list as none with its report.
    scene_test::reports().clear();
    // The free node comes last and its child list is empty, so the offset of that list is also the
    // end of the file.
    const std::size_t last = l.child_list[kTinyFree];
    kv3test::WorldPlan plan = kv3test::tiny_world();
    std::string bytes = kv3test::write_world(plan, &l);
    ASSERT_EQ(last, bytes.size());
    // Claims 100 parents, or 400 bytes, where no byte is left.
    bytes = kv3test::edited(bytes, {{l.record[kTinyFree] + 84, 100}});
    ASSERT_EQ(read(bytes), 0);
    EXPECT_TRUE(reported("Error reading Draxel Node list."));
    EXPECT_EQ(at(kTinyFree)->parent_count, 0);
    // The free slot must not turn into a loaded node because its list was looked at.
    EXPECT_EQ(at(kTinyFree)->pool_link & kLinkLoaded, 0u);
}

// Counts that pass the check as an overrun but run past the file's end read
// as the short read would leave them, without first setting aside the room
// they claim (a list of 4 million node indices took 48 MiB): no block
// larger than the good file's own largest is asked for.
TEST_F(WorldFile, ListsPastTheFilesEndSetAsideNoRoomForWhatTheyClaim) {
    kv3test::WorldLayout l;
    const std::string good = kv3test::write_world(kv3test::tiny_world(), &l);
    std::size_t good_largest = 0;
    {
        // Keeps track of the largest single block asked for while it exists. The value is copied
        // out before the scope ends and is the limit for the damaged files below.
        kv3test::LargestAllocation watch;
        ASSERT_EQ(read(good), 0);
        good_largest = watch.largest();
    }
    scene_reset();
    constexpr std::uint32_t kClaim = 0x400000;  // 4 Mi indices: 16 MiB, within the overrun allowance
    // Each case enlarges one count in a good file. The first four pass the size check and then run
    // out of file; the last claims a grid of 810000 cells.
    const struct {
        const char* name;
        std::vector<kv3test::WorldEdit> edits;
        const char* report;
        std::function<void()> check;
    } cases[] = {
        {"world light list",
         {{l.data[kTinyWorld] + 160, kClaim}},
         "Error reading Draxel Node list.",
         [] {
             EXPECT_EQ(world_data(at(kTinyWorld))->light_count, 0);
             EXPECT_EQ(world_data(at(kTinyWorld))->lights, nullptr);
         }},
        {"light's world list",
         {{l.data[kTinyLight] + 200, kClaim}},
         "Error reading Draxel Node list.",
         [] { EXPECT_EQ(light_data(at(kTinyLight))->world_count, 0); }},
        {"parent list",
         {{l.record[kTinyQuad] + 84, kClaim}},
         "Error reading Draxel Node list.",
         [] { EXPECT_EQ(at(kTinyQuad)->parent_count, 0); }},
        {"child list",
         {{l.record[kTinyWorld] + 92, kClaim}},
         "Error reading Draxel Node list.",
         [] { EXPECT_EQ(at(kTinyWorld)->child_count, 0); }},
        {"area grid of 900 by 900",
         {{l.data[kTinyWorld] + 136, 900}, {l.data[kTinyWorld] + 140, 900}},
         "Error reading world area partition data.",
         [] {
             // Without its grid the world is not marked as loaded, while a list that cannot be
             // read just ends up empty.
             EXPECT_EQ(at(kTinyWorld)->pool_link & kLinkLoaded, 0u);
             EXPECT_EQ(world_data(at(kTinyWorld))->grid, nullptr);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        scene_test::reports().clear();
        // A new watch for each case, so a large block in one case is not counted against the next.
        kv3test::LargestAllocation watch;
        ASSERT_EQ(read(kv3test::edited(good, c.edits), c.name), 0);
        EXPECT_TRUE(reported(c.report));
        // Makes sure that the size check did not refuse the list first, since then the case would
        // say nothing about the short read.
        EXPECT_EQ(out_.find("is more than the file can hold"), std::string::npos) << out_;
        c.check();
        // Where the watch is not active its figure means nothing, so the limit is left unchecked
        // there.
        if (kv3test::LargestAllocation::watching()) {
            EXPECT_LE(watch.largest(), good_largest);
        }
        scene_reset();
    }
}

TEST_F(WorldFile, ALongNameIsReportedAndNotStoredButTheWorldIsRead) {
    const std::string name(47, 'q');
    // The file is written by hand because the read helper uses the fixed game name.
    world_path() = (dir_ / "draxel.qbd").string();
    kv3test::write_file(world_path(), kv3test::write_world(kv3test::tiny_world()));
    const std::string link = (dir_ / name).string();
    kv3test::write_file(link, kv3test::write_world(kv3test::tiny_world()));
    // This first read stores a short name, so that a later change of the stored name could be
    // seen.
    ASSERT_EQ(qbd_read(kGameName), 0);
    // The opener recognises the long name by its 47 characters and opens the same world for it.
    // The lambda captures nothing, so it can be used as a plain function pointer.
    qutl::set_game_file_opener([](const char* path, const char* mode) {
        return std::fopen((std::string(path).size() == 47 ? world_path() : std::string(path)).c_str(), mode);
    });
    scene_test::reports().clear();
    EXPECT_EQ(qbd_read(name.c_str()), 0);
    EXPECT_TRUE(reported("qbd_filename length 47 exceeds storage string size 48."));
    // The long name is refused for storage, and the name of the earlier read stays in place.
    EXPECT_STREQ(qbd_current_name(), kGameName);
    EXPECT_EQ(at(kTinyWorld)->class_type, kClassWorld);
}

TEST_F(WorldFile, AModWorldIsReadInsteadWithOneNoticePerMod) {
    // The answer decides which bytes are read: 0 means that no mod has the file, 1 hands over the
    // bytes, and -1 names a mod that could not be used and says why.
    set_draxel_from_mod([](const char* name, std::string* bytes, std::string* mod, std::string*) {
        if (std::strcmp(name, kGameName) != 0) return 0;
        kv3test::WorldPlan plan = kv3test::tiny_world();
        
        plan.nodes[kTinyWorld].name = "modworld";
        *bytes = kv3test::write_world(plan);
        *mod = "greenhills";
        return 1;
    });
    // The file on disk is no world, so a successful read proves that the mod's bytes were used
    // instead.
    ASSERT_EQ(read("not a world at all"), 0);
    EXPECT_EQ(out_, "kv3: mod: greenhills instead of qbd/t1/draxel.qbd\n");
    EXPECT_STREQ(at(kTinyWorld)->name, "modworld");
    // The same mod again: the world is replaced as before, but the notice is not repeated.
    ASSERT_EQ(read("not a world at all"), 0);
    EXPECT_EQ(out_, "");

    set_draxel_from_mod([](const char*, std::string*, std::string* mod, std::string* message) {
        *mod = "brokenmod";
        *message = "not a zip the game can read";
        return -1;
    });
    // After -1 the reader falls back to the file on disk, so this time that file has to be a good
    // world.
    ASSERT_EQ(read(kv3test::write_world(kv3test::tiny_world())), 0);
    EXPECT_EQ(out_, "kv3: mod: brokenmod: not a zip the game can read; qbd/t1/draxel.qbd read instead\n");
    EXPECT_STREQ(at(kTinyWorld)->name, "world");
    // The notice about the broken mod also appears once, although the fallback happens at each
    // read.
    ASSERT_EQ(read(kv3test::write_world(kv3test::tiny_world())), 0);
    EXPECT_EQ(out_, "");
}

TEST_F(WorldFile, TheOpenFilterHandsOverTheStreamToRead) {
    // Static, so that the filter below can reach it without a capture.
    static std::string replacement;
    kv3test::WorldPlan plan = kv3test::tiny_world();
    plan.nodes[kTinyQuad].name = "patched";
    replacement = kv3test::write_world(plan);
    set_qbd_open_filter([](const char*, std::FILE* f) {
        // The filter takes over the stream it is given: it closes that one and returns another,
        // which the reader uses in its place.
        std::fclose(f);
        std::FILE* t = std::tmpfile();
        std::fwrite(replacement.data(), 1, replacement.size(), t);
        // Writing leaves the position at the end, so without the rewind the reader would find no
        // header.
        std::rewind(t);
        return t;
    });
    ASSERT_EQ(read(kv3test::write_world(kv3test::tiny_world())), 0);
    EXPECT_STREQ(at(kTinyQuad)->name, "patched");
    // Taken off here because the fixture's TearDown does not do it.
    set_qbd_open_filter(nullptr);
}

TEST_F(WorldFile, NoNodesReadsNothingAndSucceeds) {
    kv3test::WorldPlan plan = kv3test::tiny_world();
    plan.nodes.clear();
    // With no nodes there is no free slot to start from, and -1 says so.
    plan.node_last_free = -1;
    ASSERT_EQ(read(kv3test::write_world(plan)), 0);
    // No page is set up for zero nodes, yet the sections after them are read as usual, as the two
    // materials show.
    EXPECT_EQ(node_capacity(), 0);
    EXPECT_EQ(qmod::material_table().used, 2);
}

}  // namespace
