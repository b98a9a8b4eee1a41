/*
 * Runs the decal client against a fake world and checks what it builds, reports and keeps. The
 * fixture fills the client's geometry seams, animation hook and error handler with lambdas that
 * record into one FakeWorld. A test usually encodes a settings file, calls init to read it, lets a
 * begin call fill a record, places the centre and builds. It then inspects the recorded patches
 * and reports beside the client's own marks and features. The seams, filters and client are
 * process-wide, so settings must be stored before init, and teardown has to put everything back
 * for the next test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "draxel/qdeclient/declient.h"
#include "draxel/qerror/qerr.h"
#include "draxel/qutil/game_rand.h"
#include "testing/qrd_entry_source.h"
#include "testing/qrd_writer.h"
#include "testing/testing.h"

namespace {

using namespace kv3test::qrd;

// One call of the error handler. The texts are copied into strings so that a test can compare them
// after the handler has returned.
struct Report {
    std::uint32_t kind;
    std::string source;
    std::int32_t line;
    std::string message;
};

struct MadePatch {
    qdec::Patch patch;
    void* cell = nullptr;
};

// A world of one area-grid cell, x 0 to 200 and z 0 to -200; textures known
// by name; every patch made, every commit and animation recorded.
struct FakeWorld {
    std::vector<Report> reports;
    // The address of an element here is the node handle given to the client. A deque keeps those
    // addresses valid while further patches are pushed; a vector could move them.
    std::deque<MadePatch> patches;
    std::map<std::string, int> materials;  // name -> index
    // The address of a string in here is the material handle, so this too must be a container that
    // leaves its elements in place as it grows.
    std::deque<std::string> material_names;
    // Names that texture_material met for the first time, in order. Names a test registered
    // beforehand do not appear.
    std::vector<std::string> added;
    std::vector<std::pair<std::string, std::vector<float>>> animations;
    int commits = 0;
    int refreshes = 0;
    bool clip = true;
    bool colour = true;
    // Only the address matters: it is the handle of the single cell, by which cell_at recognises
    // the features that belong to it.
    int cell_marker = 0;
    std::int32_t max_features = 8;
    int patches_left = 1000;  // the patch nodes the generator can still make
    int deleted = 0;          // patch nodes of failed builds taken out again
};

// The seams are plain function pointers, so their lambdas cannot capture anything and reach the
// current test's world through this pointer. It must be set before the client is called.
FakeWorld* g_world = nullptr;
int g_world_node = 0;

// Finds or creates the handle of a name. The same name gives the same handle, and indices follow
// the order of first use: the first name gets 0, the second 1.
void* material(const std::string& name) {
    FakeWorld& w = *g_world;
    auto it = w.materials.find(name);
    if (it == w.materials.end()) {
        w.material_names.push_back(name);
        it = w.materials.emplace(name, static_cast<int>(w.material_names.size()) - 1).first;
    }
    return &w.material_names[static_cast<std::size_t>(it->second)];
}

// The reverse of material(). It casts without a check, so apart from null it may only be given
// handles that material() made.
std::string name_of(void* m) {
    return m == nullptr ? "(none)" : *static_cast<std::string*>(m);
}

void install(FakeWorld* w) {
    g_world = w;
    qdec::Geometry& g = qdec::geometry();
    // Starts from empty entries, so seams not filled below, such as set_tolerance and
    // set_material_mode, stay empty and the client passes over those steps.
    g = qdec::Geometry{};
    g.cell_at = [](void*, float x, float z, qdec::Cell* out) {
        // The edges themselves still count as inside, so x = 200 has a cell while x = 300 has
        // none.
        if (x < 0 || x > 200 || z > 0 || z < -200) return false;
        // The count is taken from the client's own feature list rather than kept here, so it
        // follows each build and falls back to 0 after a reset.
        std::int32_t count = 0;
        for (const qdec::Feature& f : qdec::client().features)
            count += f.cell == &g_world->cell_marker ? 1 : 0;
        *out = {&g_world->cell_marker, 0, 0, 200, 200, count, g_world->max_features};
        return true;
    };
    // The rim is left as it came, so vertex counts and positions in the tests are those of the
    // unclipped outline. Only the answer can be switched.
    g.clip_patch = [](void*, const float*, float, std::vector<qdec::Point>*) { return g_world->clip; };
    g.make_patch = [](void*, const qdec::Cell& cell, const qdec::Patch& patch) -> void* {
        // The test comes before the decrement: with 1 left, the first call makes a patch and the
        // second answers null.
        if (g_world->patches_left-- <= 0) return nullptr;
        g_world->patches.push_back({patch, cell.handle});
        return &g_world->patches.back();
    };
    g.delete_patch = [](void*, void*) { ++g_world->deleted; };
    g.commit = [](void*) { ++g_world->commits; };
    g.ground_colour = [](const float*, float rgb[3]) {
        rgb[0] = 0.5f;
        rgb[1] = 0.6f;
        rgb[2] = 0.7f;
        return g_world->colour;
    };
    g.texture_material = [](const char* name, bool* added) {
        // The lookup has to come before material(), which registers the name and would make every
        // texture look loaded already.
        if (g_world->materials.count(name) == 0) {
            *added = true;
            g_world->added.emplace_back(name);
        }
        return material(name);
    };
    // The joined names become the material's name, so a test can read from the handle which
    // textures were passed and in what order: "cycle sand1 sand2".
    g.cycle_material = [](const char* const* names, std::int32_t count, float) {
        std::string all = "cycle";
        for (std::int32_t i = 0; i < count; ++i) all += std::string(" ") + names[i];
        return material(all);
    };
    // at() throws for a name that was never registered, which includes the "(none)" of a null
    // handle.
    g.material_index = [](void* m) { return g_world->materials.at(name_of(m)); };
    g.refresh_textures = [] { ++g_world->refreshes; };
    g.find_animation = [](const char* name) -> void* { return material(std::string("anim ") + name); };
    g.seed_source = [] { return 4321u; };
    qdec::crater_animation_hook() = [](void* a, const float p[3]) {
        g_world->animations.emplace_back(name_of(a), std::vector<float>{p[0], p[1], p[2]});
    };
    qerr::set_handler([](std::uint32_t kind, const char* source, std::int32_t line, const char* message) {
        g_world->reports.push_back({kind, source, line, message});
    });
}

class DecalTest : public ::testing::Test {
protected:
    void SetUp() override { install(&world_); }
    void TearDown() override {
        // The reset runs first, while the seams and the world they record into are still in place;
        // the hooks are emptied after it.
        qdec::reset();
        qdec::filters() = qdec::Filters{};
        qdec::crater_animation_hook() = nullptr;
        qdec::geometry() = qdec::Geometry{};
        qerr::set_handler(nullptr);
    }
    // Must be called before init, which reads the file. When a seed name is given, the same bytes
    // are also saved as a starting input for the settings fuzz target.
    void settings(const Item& file, const char* seed = nullptr) {
        const std::string bytes = encode(file);
        if (seed != nullptr) kv3test::save_seed("fuzz_declient", seed, bytes);
        source_.put("declient.qrd", bytes);
    }
    // Builds a crater from the current settings. The centre and surface are set after crater_begin
    // so that its defaults cannot overwrite them; the height stays 0.
    std::int32_t crater_at(float x, float z, void* surface = nullptr) {
        qdec::MarkRecord r;
        qdec::crater_begin(&r);
        r.centre[0] = x;
        r.centre[2] = z;
        r.material = surface;
        return qdec::crater_build(&r);
    }
    // Reads a float out of a mark's raw bytes. It copies because the bytes need not be aligned for
    // a float. A missing mark throws, but the offset is not checked.
    static float mark_float(std::size_t mark, std::size_t offset) {
        float f;
        std::memcpy(&f, qdec::client().marks.at(mark).data.data() + offset, 4);
        return f;
    }
    FakeWorld world_;
    kv3test::QrdEntrySource source_;
};

TEST_F(DecalTest, WithoutTheSettingsFileCratersAreSevenSidedAndUntextured) {
    ASSERT_EQ(qdec::init(&g_world_node), 0);
    ASSERT_EQ(world_.reports.size(), 1u);
    EXPECT_EQ(world_.reports[0].kind, 256u);
    EXPECT_EQ(world_.reports[0].line, 83);
    EXPECT_EQ(world_.reports[0].message, "Failed to read (declient.qrd), using defaults");
    qdec::MarkRecord r;
    qdec::crater_begin(&r);
    EXPECT_EQ(r.points, 7);
    EXPECT_EQ(r.radius, 20);
    EXPECT_EQ(r.depth, 4);
    EXPECT_EQ(r.slope, 0);
    EXPECT_EQ(r.flags, qdec::kCraterFlags);
    EXPECT_FALSE(qdec::client().quicksand_on);
    ASSERT_EQ(crater_at(100, -100), 0);
    ASSERT_EQ(world_.patches.size(), 1u);
    const qdec::Patch& p = world_.patches[0].patch;
    EXPECT_EQ(p.material, nullptr);
    // Seven rim points, seven inner points and one centre make 15, stored in that order: 0 to 6, 7
    // to 13, then 14.
    EXPECT_EQ(p.vertices.size(), 15u);   // rim, inner ring, floor centre
    // Each of the seven sides has two triangles for the quad and one for the floor: 7 x 3 x 3
    // indices = 63.
    EXPECT_EQ(p.triangles.size(), 63u);  // a quad and a floor triangle a side
    // The rim at angle 0 lies at +z; the inner ring halfway and 1.5 depths
    // down; the floor two depths down.
    EXPECT_FLOAT_EQ(p.vertices[0].position[2], -80);
    // With depth 4 the ring lies at 1.5 x 4 = 6 below the ground and the floor at 2 x 4 = 8. Half
    // the radius of 20 puts ring point 0 at z = -100 + 10 = -90.
    EXPECT_FLOAT_EQ(p.vertices[7].position[1], -6);
    EXPECT_FLOAT_EQ(p.vertices[7].position[2], -90);
    EXPECT_FLOAT_EQ(p.vertices[14].position[1], -8);
    EXPECT_FLOAT_EQ(p.vertices[14].uv[0], 0.5f);
    EXPECT_FLOAT_EQ(p.vertices[14].colour[1], 0.6f);
    EXPECT_EQ(world_.commits, 1);
    ASSERT_EQ(qdec::client().marks.size(), 1u);
    EXPECT_EQ(qdec::client().marks[0].kind, qdec::kMarkCrater);
    EXPECT_EQ(qdec::client().marks[0].data.size(), qdec::kCraterDataSize);
    EXPECT_EQ(qdec::client().features.size(), 1u);
    EXPECT_EQ(world_.reports.size(), 1u);  // the warning only once
}

TEST_F(DecalTest, ASecondCraterCloserThanFiveToTheFirstsRectangleIsRefused) {
    qdec::init(&g_world_node);
    ASSERT_EQ(crater_at(60, -100), 0);
    const qdec::Feature first = qdec::client().features[0];
    // The distance from a crater's centre to the left edge of its rectangle, measured on the first
    // one. It applies to the second as well, since both have the same shape.
    const float left_reach = 60 - first.rect[0];
    struct Case {
        float gap;
        std::int32_t result;
    };
    // The refused gap comes first: it leaves no feature behind, so the gap of 6 is still measured
    // against the first crater alone.
    for (const Case& c : {Case{3, -1}, Case{6, 0}}) {
        world_.reports.clear();
        // Adding the reach to the right edge and the gap puts the second rectangle's left edge
        // exactly the gap away from the first.
        EXPECT_EQ(crater_at(first.rect[2] + c.gap + left_reach, -100), c.result) << c.gap;
        if (c.result != 0) {
            ASSERT_EQ(world_.reports.size(), 1u);
            EXPECT_EQ(world_.reports[0].line, 147);
            EXPECT_EQ(world_.reports[0].source, "qdec_crater");
            EXPECT_EQ(world_.reports[0].message, "Failed to instance crater: Build Failed");
        }
    }
    EXPECT_EQ(qdec::client().marks.size(), 2u);
}

// A centre too near an edge ends up 21 from it, the radius of 20 plus 1. So x = 195 becomes 200 -
// 21 = 179, and as z runs downwards from 0, z = -5 becomes -21. A centre already far enough inside
// stays put.
TEST_F(DecalTest, TheCentreIsMovedInsideItsCell) {
    qdec::init(&g_world_node);
    struct Case {
        float x, z;
        float want_x, want_z;
    };
    // 5 inside an edge with radius 20: moved 16 inwards.
    for (const Case& c : {Case{195, -100, 179, -100}, Case{5, -100, 21, -100}, Case{100, -5, 100, -21},
                          Case{100, -195, 100, -179}, Case{100, -100, 100, -100}}) {
        // Without the reset, an earlier case's crater could refuse this one, and mark 0 would not
        // be this case's mark.
        qdec::reset();
        qdec::init(&g_world_node);
        ASSERT_EQ(crater_at(c.x, c.z), 0) << c.x << " " << c.z;
        // In a crater's bytes the centre starts at offset 24, so x is at 24 and z at 32, with the
        // height between them.
        EXPECT_FLOAT_EQ(mark_float(0, 24), c.want_x);
        EXPECT_FLOAT_EQ(mark_float(0, 32), c.want_z);
    }
}

TEST_F(DecalTest, BuildFailuresAreReportedAndLeaveNothing) {
    qdec::init(&g_world_node);
    // Drops the warning that init gives when there is no settings file, so the list below holds
    // build failures alone.
    world_.reports.clear();
    EXPECT_EQ(crater_at(300, -100), -1);  // no cell
    world_.clip = false;
    EXPECT_EQ(crater_at(100, -100), -1);
    world_.clip = true;
    // A limit of 0 makes even an empty cell full. A full cell and a missing cell give the same
    // report, unlike a failed clip.
    world_.max_features = 0;
    EXPECT_EQ(crater_at(100, -100), -1);
    std::vector<std::pair<std::int32_t, std::string>> got;
    for (const Report& r : world_.reports) got.emplace_back(r.line, r.message);
    const std::vector<std::pair<std::int32_t, std::string>> want = {
        {147, "Failed to instance crater: Build Failed"},
        {203, "Failed to instance crater: Clip Failed"},
        {147, "Failed to instance crater: Build Failed"}};
    EXPECT_EQ(got, want);
    EXPECT_TRUE(qdec::client().marks.empty());
    EXPECT_TRUE(world_.patches.empty());
    // A filter that answers 0 refuses without a report.
    world_.max_features = 8;
    // The limit is back at 8 and clipping works, so the filter alone can cause this refusal; the
    // report count therefore stays at 3.
    qdec::filters().crater = [](qdec::MarkRecord*) { return 0; };
    EXPECT_EQ(crater_at(100, -100), -1);
    EXPECT_EQ(world_.reports.size(), 3u);
}

TEST_F(DecalTest, EveryFailureOfCratersAndQuicksandHasItsLine) {
    // The radius is there to give the file a QUICK_SAND block; without one quicksand_build refuses
    // before reaching the failures tested here.
    settings(list({text("QUICK_SAND"), list({text("RADIUS"), list({decimal(10)})})}));
    qdec::init(&g_world_node);
    struct Case {
        bool quicksand;
        float x;
        bool clip;
        int patches;
        std::int32_t line;
        const char* message;
    };
    for (const Case& c :
         {Case{false, 100, true, 0, 218, "Failed to instance crater: Tesselation Failed"},
          Case{true, 300, true, 9, 129, "Failed to instance quick sand: Build Failed"},
          Case{true, 100, false, 9, 146, "Failed to instance quick sand: Clip Failed"},
          Case{true, 100, true, 0, 161, "Failed to instance quick sand: Tesselation Failed"},
          // The sand surface, the second node, cannot be made.
          Case{true, 100, true, 1, 161, "Failed to instance quick sand: Tesselation Failed"}}) {
        world_.reports.clear();
        world_.clip = c.clip;
        world_.patches_left = c.patches;
        world_.deleted = 0;
        // The fake world keeps its record of a patch even after the node is deleted, so what a
        // case made is the growth from this size.
        const std::size_t patches_before = world_.patches.size();
        qdec::MarkRecord r;
        if (c.quicksand) {
            qdec::quicksand_begin(&r);
        } else {
            qdec::crater_begin(&r);
        }
        r.centre[0] = c.x;
        r.centre[2] = -100;
        EXPECT_EQ(c.quicksand ? qdec::quicksand_build(&r) : qdec::crater_build(&r), -1) << c.line;
        ASSERT_EQ(world_.reports.size(), 1u) << c.line;
        EXPECT_EQ(world_.reports[0].kind, 256u);
        EXPECT_EQ(world_.reports[0].source, c.quicksand ? "qdec_qsand" : "qdec_crater");
        EXPECT_EQ(world_.reports[0].line, c.line);
        EXPECT_EQ(world_.reports[0].message, c.message);
        EXPECT_TRUE(qdec::client().marks.empty());
        EXPECT_TRUE(qdec::client().features.empty());
        // Each node a failed build made must be taken out again. In the last case the pit is made
        // and the sand is not, so one was made and one deleted; in the others both counts are 0.
        EXPECT_EQ(static_cast<std::size_t>(world_.deleted), world_.patches.size() - patches_before) << c.line;
    }
}

TEST_F(DecalTest, TextureEntriesChooseTheCraterMaterialAndAnimation) {
    settings(
        list({text("CRATER"),
              list({text("POINTS"), list({whole(9)}), text("RADIUS"), list({decimal(10)}), text("DEPTH"),
                    list({decimal(2)}), text("SLOPE"), list({decimal(1.5f)}), text("DEFAULT_TEXTURE"),
                    list({text("dirt")}), text("DEFAULT_ANIM"), list({text("puff")}), text("TEXTURE_ANIM"),
                    list({text("grass"), list({text("scorch")}), text("rock"),
                          list({text("rubble"), text("boom")})})})}),
        "texture_anim");
    world_.materials = {};
    material("rock");  // loaded already
    qdec::init(&g_world_node);
    EXPECT_TRUE(world_.reports.empty());
    // "rock" is missing because it was registered beforehand. The order shows the default texture
    // looked up first, then each surface followed by its replacement.
    EXPECT_EQ(world_.added, (std::vector<std::string>{"dirt", "grass", "scorch", "rubble"}));
    EXPECT_EQ(world_.refreshes, 1);
    const auto& t = qdec::client().textures;
    // The default pair and the two listed surfaces make three entries.
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(name_of(t[1].animation), "anim puff");  // the default animation
    EXPECT_EQ(name_of(t[2].animation), "anim boom");
    qdec::MarkRecord r;
    qdec::crater_begin(&r);
    EXPECT_EQ(r.points, 9);
    EXPECT_EQ(r.slope, 1.5f);
    struct Case {
        const char* surface;
        const char* material;
        const char* animation;
    };
    float x = 30;
    // "rock" has an entry of its own, while "sand" has none and falls back to the default texture
    // and animation.
    for (const Case& c : {Case{"rock", "rubble", "anim boom"}, Case{"sand", "dirt", "anim puff"}}) {
        world_.animations.clear();
        ASSERT_EQ(crater_at(x, -100, material(c.surface)), 0);
        EXPECT_EQ(name_of(world_.patches.back().patch.material), c.material);
        ASSERT_EQ(world_.animations.size(), 1u);
        EXPECT_EQ(world_.animations[0].first, c.animation);
        EXPECT_EQ(world_.animations[0].second, (std::vector<float>{x, 0, -100}));
        // Centres 60 apart with radius 10 leave 40 between the craters, well beyond the least gap
        // of 5. Both also lie far enough inside the cell not to be moved, so the animation gets x
        // unchanged.
        x += 60;
    }
    // The mark's data names the surface material by its index.
    std::int32_t index = 0;
    // The word at offset 8 is the index of the surface that was hit, not of "rubble", the material
    // the crater was drawn with.
    std::memcpy(&index, qdec::client().marks[0].data.data() + 8, 4);
    EXPECT_EQ(index, world_.materials.at("rock"));
}

struct BadSetting {
    const char* key;
    Item value;
    const char* line;
};

TEST_F(DecalTest, SettingsOutsideTheirBoundsAreRefusedWithOneLine) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (const BadSetting& b :
         {BadSetting{"POINTS", whole(2), "CRATER POINTS 2 refused"},
          BadSetting{"POINTS", whole(qdec::kMaxRimPoints + 1), "CRATER POINTS 65 refused"},
          BadSetting{"RADIUS", decimal(nan), "CRATER RADIUS is not a finite number"},
          BadSetting{"DEPTH", decimal(inf), "CRATER DEPTH is not a finite number"}}) {
        settings(list({text("CRATER"), list({text(b.key), list({b.value})})}));
        ::testing::internal::CaptureStderr();
        qdec::init(&g_world_node);
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(b.line), std::string::npos) << err;
        // Exactly one line break means one message per bad value. These refusals are looked for on
        // stderr, not among the recorded reports, and the default stays in force.
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        qdec::MarkRecord r;
        qdec::crater_begin(&r);
        EXPECT_EQ(r.points, 7);
        EXPECT_EQ(r.radius, 20);
        EXPECT_EQ(r.depth, 4);
    }
}

TEST_F(DecalTest, QuicksandWithOnlyASpeedIsUntexturedAndMakesTwoPatches) {
    settings(list({text("QUICK_SAND"), list({text("DEFAULT_TEXTURE"), list({decimal(2.0f)}), text("RADIUS"),
                                             list({decimal(10)})})}),
             "quicksand_speed");
    qdec::init(&g_world_node);
    // A speed without texture names is accepted: it brings this one report, yet quicksand stays
    // switched on and is built without a material.
    ASSERT_EQ(world_.reports.size(), 1u);
    EXPECT_EQ(world_.reports[0].line, 236);
    EXPECT_EQ(world_.reports[0].message, "Quick sand will NOT be textured");
    EXPECT_TRUE(qdec::client().quicksand_on);
    qdec::MarkRecord r;
    qdec::quicksand_begin(&r);
    EXPECT_EQ(r.flags, qdec::kQuicksandFlags);
    EXPECT_EQ(r.slope, 40);
    r.centre[0] = 100;
    r.centre[2] = -100;
    ASSERT_EQ(qdec::quicksand_build(&r), 0);
    ASSERT_EQ(world_.patches.size(), 2u);
    const qdec::Patch& pit = world_.patches[0].patch;
    const qdec::Patch& sand = world_.patches[1].patch;
    EXPECT_EQ(pit.material, nullptr);
    EXPECT_EQ(sand.material, nullptr);
    EXPECT_FALSE(pit.coloured);
    EXPECT_FLOAT_EQ(pit.vertices.back().uv[0], 2.25f);  // the floor centre
    EXPECT_FLOAT_EQ(sand.vertices[0].uv[1], 2.25f);
    EXPECT_FLOAT_EQ(sand.vertices[0].position[1], 0);                // at the hit point's height
    EXPECT_FLOAT_EQ(sand.vertices[1].uv[1], pit.vertices[7].uv[1]);  // rim point 0 takes Q_0's
    // The surface is a fan around its centre, vertex 0, with one triangle for each of the seven
    // sides: 7 x 3 = 21 indices.
    EXPECT_EQ(sand.triangles.size(), 21u);
    // The pit and the sand surface each count as a feature of the cell, but together they are kept
    // as a single mark.
    EXPECT_EQ(qdec::client().features.size(), 2u);
    ASSERT_EQ(qdec::client().marks.size(), 1u);
    EXPECT_EQ(qdec::client().marks[0].data.size(), qdec::kQuicksandDataSize);
}

TEST_F(DecalTest, QuicksandTexturesAndItsAbsence) {
    settings(list({text("QUICK_SAND"),
                   list({text("DEFAULT_TEXTURE"), list({decimal(2.0f), text("sand1"), text("sand2")})})}));
    qdec::init(&g_world_node);
    EXPECT_EQ(name_of(qdec::client().sand_material), "cycle sand1 sand2");
    EXPECT_EQ(name_of(qdec::client().pit_material), "sand1");
    EXPECT_EQ(qdec::client().sand_texture_count, 2);
    qdec::MarkRecord r;
    qdec::quicksand_begin(&r);
    r.centre[0] = 100;
    r.centre[2] = -100;
    ASSERT_EQ(qdec::quicksand_build(&r), 0);
    // The pit takes the first texture as a still image, and only the surface above it gets the
    // cycling material.
    EXPECT_EQ(name_of(world_.patches[0].patch.material), "sand1");
    EXPECT_EQ(name_of(world_.patches[1].patch.material), "cycle sand1 sand2");
    source_.remove("declient.qrd");
    qdec::reset();
    qdec::init(&g_world_node);
    // The record is still the complete one built above, so the refusal comes from the client's
    // state after the new init and not from the record.
    EXPECT_EQ(qdec::quicksand_build(&r), -1);  // no block: no quicksand
}

TEST_F(DecalTest, MarksFromPeersAreCheckedAndReplayedInOrder) {
    qdec::init(&g_world_node);
    ASSERT_EQ(crater_at(100, -100), 0);
    std::vector<std::uint8_t> crater = qdec::client().marks[0].data;
    // A minimal quicksand mark: 7 rim points at offset 4, two floats of 10 at 20 and 24, and zero
    // everywhere else, which is accepted.
    std::vector<std::uint8_t> sand(qdec::kQuicksandDataSize, 0);
    const std::int32_t seven = 7;
    const float ten = 10;
    std::memcpy(sand.data() + 4, &seven, 4);
    std::memcpy(sand.data() + 20, &ten, 4);
    std::memcpy(sand.data() + 24, &ten, 4);
    // The fuzz target reads the kind from the first byte.
    kv3test::save_seed("fuzz_mark_add", "crater",
                       std::string(1, '\1') + std::string(crater.begin(), crater.end()));
    // Takes the bytes by value, so each bad case changes one word of its own copy and the good
    // mark stays intact for the others.
    auto with = [](std::vector<std::uint8_t> d, std::size_t at, const void* v) {
        std::memcpy(d.data() + at, v, 4);
        return d;
    };
    const std::int32_t two = 2;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        std::int32_t kind;
        std::vector<std::uint8_t> data;
        bool kept;
        bool line;
    };
    const std::vector<Case> cases = {
        {1, crater, true, false},
        {3, sand, true, false},
        {1, std::vector<std::uint8_t>(crater.begin(), crater.end() - 1), false, true},
        {3, crater, false, true},
        {1, with(crater, 4, &two), false, true},
        {1, with(crater, 20, &nan), false, true},
        {3, with(sand, 20, &nan), false, true},
        {2, crater, false, false},
    };
    // An unknown kind such as 2 is passed over silently, whereas a wrong size, too few points or a
    // NaN costs one line on stderr. All of them answer false.
    for (const Case& c : cases) {
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(qdec::mark_add(c.kind, c.data.data(), c.data.size()), c.kept)
            << c.kind << " " << c.data.size();
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), c.line ? 1 : 0) << err;
    }
    std::vector<std::string> seen;
    qdec::marks_each(
        [](const void*, std::size_t size, void* user) {
            static_cast<std::vector<std::string>*>(user)->push_back("crater " + std::to_string(size));
        },
        [](const void*, std::size_t size, void* user) {
            static_cast<std::vector<std::string>*>(user)->push_back("sand " + std::to_string(size));
        },
        &seen);
    // The built crater comes first, then the two accepted marks. The added crater is an exact copy
    // of the built one and is still kept, so the spacing rule for builds does not apply to marks
    // from elsewhere.
    EXPECT_EQ(seen, (std::vector<std::string>{"crater 40", "crater 40", "sand 44"}));
    qdec::reset();
    EXPECT_TRUE(qdec::client().marks.empty());
    EXPECT_TRUE(qdec::client().features.empty());
    EXPECT_TRUE(qdec::client().textures.empty());
    EXPECT_EQ(qdec::crater_build(nullptr), -1);
}

TEST_F(DecalTest, InitSeedsFromTheSeedSourceAndRefusesAMissingWorld) {
    qdec::init(&g_world_node);
    const int first = korv3::game_rand();
    // Moves the generator to another state, so the equal number after the second init can only
    // come from its reseeding with the fixed seed.
    korv3::game_srand(1);
    qdec::init(&g_world_node);
    EXPECT_EQ(korv3::game_rand(), first);
    world_.reports.clear();
    EXPECT_EQ(qdec::init(nullptr), -1);
    ASSERT_EQ(world_.reports.size(), 1u);
    EXPECT_EQ(world_.reports[0].kind, 512u);
    EXPECT_EQ(world_.reports[0].line, 66);
    EXPECT_EQ(world_.reports[0].message, "Failed to DEClient: world node is NULL.");
}

}  // namespace
