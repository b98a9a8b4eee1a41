// The mech library archive over small synthetic archives: bounded reads, the
// refusal lines, loading once, chassis names, sounds and the mods' entries.

#include "korv3/mech/mechlib.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "draxel/qclass/cls_mechlib_json.h"
#include "draxel/qclass/list.h"
#include "draxel/qclass/node.h"
#include "draxel/qerror/qerr.h"
#include "draxel/qimage/texture_slots.h"
#include "draxel/qmath/matrix_stack.h"
#include "draxel/qmodel/material.h"
#include "draxel/qmodel/model.h"
#include "draxel/qreader/entries.h"
#include "korv3/mech/tests/mech_fixture.h"
#include "korv3/mechanim/tests/motion_writer.h"
#include "korv3/mechtables/mech_tables.h"
#include "korv3/mechtables/tests/invented_tables.h"
#include "testing/testing.h"

namespace {

using mechtest::NodeSpec;

// Every test runs on the same global state: SetUp empties the scene, the model pool, the matrix
// stack, the texture slots and the printed lines. The model counts and captured output compared
// below therefore come from the running test alone.
class MechlibTest : public ::testing::Test {
protected:
    void SetUp() override {
        korv3::set_stock_tables(&kv3test::invented_stock_tables());
        qcls::scene_reset();
        qmod::models_reset();
        qmath::matrix_stack_reset();
        qimg::texture_slots() = qimg::TextureTable{};
        // The record of printed lines outlasts a single test. The mods' lines are printed once per
        // source, so an entry left from an earlier test could make a later one capture nothing.
        korv3::mechlib_printed().clear();
        // Errors raised while broken entries are read go to a handler that does nothing. The tests
        // judge by the returned pointers and the captured stderr instead.
        qerr::set_handler([](std::uint32_t, const char*, std::int32_t, const char*) {});
        path_ = (dir_ / "mechlib.qbd").string();
    }
    void TearDown() override {
        // The library is closed first, while the mod sources and the stock tables it was opened
        // with are still in place.
        korv3::mechlib_close();
        korv3::set_mech_lib_hooks(nullptr);
        qrdr::set_mod_sources({});
        qerr::set_handler(nullptr);
        korv3::set_stock_tables(nullptr);
    }
    // Opens a library of these entries and answers what the open printed.
    std::string open(const std::string& materials,
                     const std::vector<std::pair<std::string, std::string>>& entries) {
        // Each call writes the archive at path_ anew, so a test can open several libraries in a
        // row without closing the one before.
        mechtest::write_library(path_, materials, entries);
        ::testing::internal::CaptureStderr();
        // The capture spans only the open, so nothing printed while the archive is written gets
        // into the answer. The result goes to opened_ because the return value is taken by the
        // text.
        opened_ = korv3::mechlib_open_path(path_.c_str());
        return ::testing::internal::GetCapturedStderr();
    }
    // The refusal has one wording whichever rule an entry breaks. The tests compare it whole, with
    // its newline, so a second line or a missing one fails them too.
    std::string model_line(const char* name) const {
        return "kv3: " + path_ + ": its model " + name +
               " is broken (a count, class, depth or index it cannot hold), not read\n";
    }
    kv3test::TempDir dir_;
    std::string path_;
    bool opened_ = false;
};

// A library with these materials has one of them, so 0 is the one material index a polygon may
// carry.
std::string one_material() {
    return mechtest::materials_bytes({{"anvil_skin"}});
}

// Each tree breaks one rule, and ok.flt sits exactly on the depth limit. The trees are checked
// when a model is asked for, so the library itself opens without a word.
TEST_F(MechlibTest, BrokenEntriesAreRefusedWithTheirLine) {
    // The two chains straddle the limit: 65 levels are refused and 64 are read.
    NodeSpec deep = mechtest::chain(65);
    NodeSpec ok_deep = mechtest::chain(64);
    NodeSpec class6 = mechtest::chain(3);
    // The bad class sits on the third level, so the reader has accepted two nodes before it meets
    // the fault and must give up the whole tree.
    class6.children[0].children[0].klass = 6;
    NodeSpec corners;
    corners.name = "corners";
    // 8 * 3 floats are 8 vertices, so valid corner indices run from 0 to 7. The polygon's other
    // seven indices are valid, which leaves the 8 as the one reason to refuse it.
    corners.points.assign(8 * 3, 0.0f);
    corners.polygons = {{{0, 1, 2, 3, 8, 5, 6, 7}, 0}};  // the fifth index equals the vertex count
    NodeSpec index_at_count;
    index_at_count.name = "material";
    mechtest::give_model(index_at_count, 0.0f);
    index_at_count.polygons[0].material = 1;  // one material: index 1 is past it
    NodeSpec many_children;
    many_children.name = "kids";
    many_children.children.resize(2);
    std::string cut = mechtest::tree_bytes(many_children);
    // The child count written earlier in the bytes still says 2, so the reader goes on into the
    // second child and meets the end of the entry there.
    cut.resize(cut.size() - 10);  // the second child cut short
    kv3test::save_seed("fuzz_mechlib_tree", "deep", mechtest::tree_bytes(deep));
    kv3test::save_seed("fuzz_mechlib_tree", "corners", mechtest::tree_bytes(corners));
    kv3test::save_seed("fuzz_mechlib_tree", "mech",
                       mechtest::tree_bytes(mechtest::mech_tree("mech_anvil.flt")));
    kv3test::save_seed("fuzz_mechlib_materials", "one", one_material());
    const std::string out = open(one_material(), {{"deep.flt", mechtest::tree_bytes(deep)},
                                                  {"ok.flt", mechtest::tree_bytes(ok_deep)},
                                                  {"class6.flt", mechtest::tree_bytes(class6)},
                                                  {"corners.flt", mechtest::tree_bytes(corners)},
                                                  {"material.flt", mechtest::tree_bytes(index_at_count)},
                                                  {"kids.flt", cut}});
    ASSERT_TRUE(opened_) << out;
    // Five of the six entries are broken and still nothing is printed: opening does not read the
    // trees.
    EXPECT_EQ(out, "");
    korv3::MechLibrary& lib = *korv3::mechlib();
    for (const char* name : {"deep.flt", "class6.flt", "corners.flt", "material.flt", "kids.flt"}) {
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(korv3::mechlib_model(lib, name), nullptr) << name;
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), model_line(name)) << name;
    }
    ::testing::internal::CaptureStderr();
    EXPECT_NE(korv3::mechlib_model(lib, "ok.flt"), nullptr) << "64 levels are allowed";
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    ::testing::internal::CaptureStderr();
    // A refusal is not remembered: asking again reads the entry again and prints the same line a
    // second time.
    EXPECT_EQ(korv3::mechlib_model(lib, "deep.flt"), nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), model_line("deep.flt"))
        << "a broken entry is read again";
    // Only ok.flt is kept. The five refused names leave no empty place behind in the list of
    // trees.
    EXPECT_EQ(lib.trees.size(), 1u);
    korv3::mechlib_close();
    // SetUp emptied the pool, so 0 is the starting count. A model taken for a tree that was
    // refused halfway would show here if it were not given back.
    EXPECT_EQ(qmod::model_table().used, 0) << "the refused trees' models went back too, each once";
}

// One bad count or name costs the library all its materials but not the open itself. Each case
// makes a different length test fail.
TEST_F(MechlibTest, BrokenMaterialsAreRefusedWhole) {
    struct Case {
        const char* what;
        std::string bytes;
    };
    std::string three_in_100;
    mechtest::put_u32(three_in_100, 3);
    // Three records of 40 bytes need 120 bytes and only 100 follow the count.
    three_in_100.append(100, '\0');  // 3 x 40 > 100
    std::string negative;
    // With the top bit set the count is negative when read as signed. A test that only asked
    // whether the records fit could take it for a small number.
    mechtest::put_u32(negative, 0x80000000u);
    negative.append(40, '\0');
    std::string name_past_end = one_material();
    // The count and the record are whole here. Only the tail of the entry, where the name ends, is
    // two bytes short.
    name_past_end.resize(name_past_end.size() - 2);
    // Two bytes cannot hold the four-byte count, so even the first read has to be bounded.
    std::string no_count = "ab";
    const Case cases[] = {{"count past the end", three_in_100},
                          {"negative count", negative},
                          {"name past the end", name_past_end},
                          {"no count", no_count}};
    for (const Case& c : cases) {
        const std::string out = open(c.bytes, {});
        EXPECT_TRUE(opened_) << c.what << ": the library stays open";
        EXPECT_EQ(out, "kv3: " + path_ +
                           ": its materials are broken (a count or a name past the entry's end), not read\n")
            << c.what;
        // Nothing is kept from a refused entry, so no polygon can point at a material that was
        // only partly read.
        EXPECT_TRUE(korv3::mechlib()->materials.empty()) << c.what;
    }
    // Without materials every model with polygons fails its index test.
    NodeSpec one;
    one.name = "one.flt";
    mechtest::give_model(one, 0.0f);
    // Index 0 needs at least one material. The tree's bytes are whole, so the refusal comes from
    // the empty material list.
    open(no_count, {{"one.flt", mechtest::tree_bytes(one)}});
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(korv3::mechlib_model(*korv3::mechlib(), "one.flt"), nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), model_line("one.flt"));
}

TEST_F(MechlibTest, ChassisTreesAreReadOnceWithTheirMaterialsAndTextureGroup) {
    // These hooks stand in for the sound and texture loaders and write down what they were asked
    // for, so the test can count the calls and check their order.
    class Hooks : public korv3::MechLibHooks {
    public:
        std::uint32_t sound_by_name(const char* name) override {
            // The name is stored before the size is taken, so the handles count up from 1 and 0
            // stays free to mean that there is no sound.
            sounds.emplace_back(name);
            return static_cast<std::uint32_t>(sounds.size());
        }
        void load_texture_group(std::int32_t group) override { groups.push_back(group); }
        std::vector<std::string> sounds;
        std::vector<std::int32_t> groups;
    } hooks;
    korv3::set_mech_lib_hooks(&hooks);
    // The count before the open is what the close at the end has to come back to.
    const std::int32_t models_before = qmod::model_table().used;
    const std::string key = korv3::mech_model_key(0);
    const std::string out =
        open(one_material(),
             {{"mech_" + key + ".flt", mechtest::tree_bytes(mechtest::mech_tree("mech_" + key + ".flt"))},
              {"mech_" + key + "_hud.flt", mechtest::tree_bytes(mechtest::chain(2))}});
    ASSERT_TRUE(opened_) << out;
    // 15 equipment sounds come first and 14 weapon sounds after them, 29 in all. Equipment n has
    // handle n and weapon n has handle 15 + n, so weapon 14 answers 29. Numbers past either list
    // answer 0.
    ASSERT_EQ(hooks.sounds.size(), 29u);
    EXPECT_EQ(hooks.sounds[0], "snd_equip_ams");
    EXPECT_EQ(hooks.sounds[15], "snd_wep_ac");
    EXPECT_EQ(korv3::equipment_sound(1), 1u);
    EXPECT_EQ(korv3::equipment_sound(16), 0u);
    EXPECT_EQ(korv3::weapon_sound(14), 29u);
    EXPECT_EQ(korv3::weapon_sound(15), 0u);

    qcls::Node* tree = korv3::mech_model(0, 0);
    ASSERT_NE(tree, nullptr);
    // The same pointer comes back, so callers share one tree and a change made through one of them
    // is seen by the others.
    EXPECT_EQ(korv3::mech_model(0, 0), tree) << "read once";
    EXPECT_EQ(hooks.groups, std::vector<std::int32_t>{3}) << "the group is loaded once, after the read";
    EXPECT_EQ(korv3::mech_model(0, 1), nullptr) << "no variant 1 in the library";
    EXPECT_NE(korv3::mech_hud_model(0), nullptr);
    // The torso's polygon took the resolved material, its texture a slot of group 3.
    qcls::Node* shown = tree;
    // The upper nodes may carry no model. The walk follows first children until it finds one that
    // does, and ends at null if a leaf is reached first.
    while (shown != nullptr && shown->model == nullptr)
        shown = shown->child_count > 0 ? shown->children[0] : nullptr;
    ASSERT_NE(shown, nullptr);
    ASSERT_NE(shown->model->polygons[0].material, nullptr);
    const qimg::TextureSlot* slot = shown->model->polygons[0].material->texture;
    ASSERT_NE(slot, nullptr);
    EXPECT_STREQ(slot->name, "anvil_skin");
    EXPECT_EQ(slot->group, 3);
    // The polygon gives no vertex colours: its three corners are white, or
    // the lit-through textured draw takes them black.
    const qmod::Polygon& first = shown->model->polygons[0];
    ASSERT_NE(first.colours, nullptr);
    // Three corners with three channels each make the 9 floats.
    for (int k = 0; k < 9; ++k) EXPECT_EQ(first.colours[k], 255.0f) << k;
    // The slot above lies in group 3 although the current group is 0 here: the read switches the
    // group for its own textures and puts the old one back.
    EXPECT_EQ(qimg::texture_slots().current_group, 0) << "the group comes back after the read";
    EXPECT_TRUE(korv3::mechlib()->materials[0].resolved);

    // The close gives the models back to the pool, so tree, shown, slot and first must not be read
    // after this line.
    korv3::mechlib_close();
    EXPECT_EQ(korv3::mech_model(0, 0), nullptr) << "closed";
    EXPECT_EQ(qmod::model_table().used, models_before) << "every model back in the pool, each once";
    EXPECT_EQ(korv3::equipment_sound(1), 0u);
}

TEST_F(MechlibTest, OnlyVersion27Format1Opens) {
    std::string version;
    mechtest::put_u32(version, 26);
    ASSERT_TRUE(kv3test::write_archive(path_, {{"version", version}, {"format", "\x01\0\0\0"}}));
    // A refused open leaves mechlib() null, so no caller gets hold of a library that is only half
    // open.
    EXPECT_FALSE(korv3::mechlib_open_path(path_.c_str()));
    EXPECT_EQ(korv3::mechlib(), nullptr);
}

// ---- The mods' entries.

struct ModFile {
    std::string text;
    int found = 1;  // 1 found, -1 unreadable
};
// The functions of the mod sources capture nothing and take their answers from these globals,
// which each case below replaces before it opens the library.
std::map<std::string, ModFile> g_mod_files;  // "<mod>/<folder><base>/<file>"
std::map<std::string, bool> g_mod_archives;  // "<mod>/<path>"
int g_mod_count = 0;

// The mods are asked in order from 0. The first one with a materials.json supplies the entry, and
// the first one with its own copy of the archive ends the search, so the case order and the mod
// numbers both matter.
TEST_F(MechlibTest, AModsJsonReplacesAnEntryUntilAModWithItsOwnArchive) {
    qrdr::ModSources sources;
    sources.mod_count = [] { return g_mod_count; };
    sources.mod_path_in = [](int n, const std::string& path) -> std::string {
        // A mod that has the file answers with a non-empty string, one that lacks it with an empty
        // one.
        return g_mod_archives.count(std::to_string(n) + "/" + path) ? "x" : "";
    };
    sources.read_mod_file_or_zip = [](int n, const std::string& folder, const std::string& base,
                                      const std::string& file, std::string& text, std::string& path,
                                      std::string& message) -> int {
        const std::string key = std::to_string(n) + "/" + folder + base + "/" + file;
        auto it = g_mod_files.find(key);
        if (it == g_mod_files.end()) return 0;
        // The path is filled in before the unreadable case returns, because the line printed for
        // that case names the file as well.
        path = "mod" + std::to_string(n) + "/" + folder + base + "/" + file;
        if (it->second.found < 0) {
            message = "cannot be opened";
            return -1;
        }
        text = it->second.text;
        return 1;
    };
    qrdr::set_mod_sources(sources);
    const std::string folder = dir_.path().string() + "/";
    // The JSON holds two materials and the archive one, so the number of materials tells which of
    // the two sources was read.
    const std::string json =
        R"([{"Textured": {"texture_name": "modskin", "ptr": 1}}, {"Colored": {"color": {"r": 1, "g": 0, "b": 0}, "alpha": 255}}])";
    struct Case {
        const char* what;
        int count;
        std::map<std::string, ModFile> files;
        std::map<std::string, bool> archives;
        std::size_t materials;
        // The exact output expected of the open, or "?" where only the start of the line is
        // compared because the rest is the parser's own message.
        std::string line;
    };
    const std::string mod0_json = "mod0/" + folder + "mechlib/materials.json";
    // The cases depend on their order. The second expects no line because the first has already
    // printed the one for mod 0's file, and the printed lines are not cleared in between.
    const Case cases[] = {
        {"a mod's JSON wins",
         1,
         {{"0/" + folder + "mechlib/materials.json", {json}}},
         {},
         2,
         "kv3: mod: " + mod0_json + " instead of " + path_ + "'s entry\n"},
        {"a later mod's archive has no effect",
         2,
         {{"0/" + folder + "mechlib/materials.json", {json}}},
         {{"1/" + folder + "mechlib.qbd", true}},
         2,
         ""},
        {"an earlier mod's archive ends the search",
         2,
         {{"1/" + folder + "mechlib/materials.json", {json}}},
         {{"0/" + folder + "mechlib.qbd", true}},
         1,
         ""},
        {"an unreadable file is told and the archive read",
         1,
         {{"0/" + folder + "mechlib/materials.json", {"", -1}}},
         {},
         1,
         "kv3: mod: " + mod0_json + ": cannot be opened; " + path_ + "'s entry read instead\n"},
        {"bad JSON is told", 1, {{"0/" + folder + "mechlib/materials.json", {"[1]"}}}, {}, 1, "?"},
    };
    for (const Case& c : cases) {
        g_mod_count = c.count;
        g_mod_files = c.files;
        g_mod_archives = c.archives;
        const std::string out = open(one_material(), {});
        ASSERT_TRUE(opened_) << c.what;
        EXPECT_EQ(korv3::mechlib()->materials.size(), c.materials) << c.what;
        if (c.line == "?")
            EXPECT_NE(out.find("kv3: mod: " + mod0_json + ": "), std::string::npos) << c.what << out;
        else
            EXPECT_EQ(out, c.line) << c.what;
    }
    // Each line is printed once per source for the whole run.
    g_mod_count = 1;
    g_mod_files = {{"0/" + folder + "mechlib/materials.json", {json}}};
    EXPECT_EQ(open(one_material(), {}), "");
    // The JSON was used again although nothing was printed: the silence concerns the line, not the
    // replacement.
    EXPECT_EQ(korv3::mechlib()->materials[0].texture_name, "modskin");
}

}  // namespace

namespace {

// The mod check's reader over an archive of its own: a whole tree reads, a
// cut one or one naming a material the archive lacks does not, a name not in
// the archive does not; closing frees what was read and a second archive is
// read afresh.
TEST_F(MechlibTest, TheModChecksReaderReadsEachModelOfTheArchiveItIsGiven) {
    NodeSpec good = mechtest::mech_tree("mech_anvil.flt");
    NodeSpec past;
    past.name = "material";
    mechtest::give_model(past, 0.0f);
    // The archive is written with one material, so index 1 is the first one past the end.
    past.polygons[0].material = 1;
    NodeSpec kids;
    kids.name = "kids";
    kids.children.resize(2);
    std::string cut = mechtest::tree_bytes(kids);
    cut.resize(cut.size() - 10);
    mechtest::write_library(path_, one_material(),
                            {{"good.flt", mechtest::tree_bytes(good)},
                             {"past.flt", mechtest::tree_bytes(past)},
                             {"cut.flt", cut}});
    // The archive belongs to the test and not to the global library. It goes through init, open,
    // the checks, the check's close and destroy, in that order.
    qutl::Archive archive;
    archive.init();
    ASSERT_TRUE(qcls::mechlib_archive_open(archive, path_.c_str()));
    EXPECT_TRUE(korv3::mechlib_check_model(archive, "good.flt"));
    EXPECT_FALSE(korv3::mechlib_check_model(archive, "past.flt"));
    EXPECT_FALSE(korv3::mechlib_check_model(archive, "cut.flt"));
    EXPECT_FALSE(korv3::mechlib_check_model(archive, "none.flt"));
    // The close comes before destroy, since it frees what the checks read through this archive.
    korv3::mechlib_check_close(archive);
    archive.destroy();

    // Another archive with no materials: the good tree's material 0 is past them.
    const std::string other = (dir_ / "other.qbd").string();
    // These are the bytes that were accepted above. If the first archive's materials were still
    // remembered, the tree would pass here too.
    mechtest::write_library(other, mechtest::materials_bytes({}), {{"good.flt", mechtest::tree_bytes(good)}});
    qutl::Archive second;
    second.init();
    ASSERT_TRUE(qcls::mechlib_archive_open(second, other.c_str()));
    EXPECT_FALSE(korv3::mechlib_check_model(second, "good.flt"));
    korv3::mechlib_check_close(second);
    second.destroy();
}

}  // namespace
