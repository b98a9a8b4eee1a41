// The API table's bindings and its own functions: file deletion and folders
// under the write folder only, the lens flare, models.

#include <filesystem>

#include "draxel/qclass/camera.h"
#include "draxel/qclass/light_sound.h"
#include "draxel/qclass/list.h"
#include "draxel/qclass/qbd.h"
#include "draxel/qclass/tree.h"
#include "draxel/qeffect/anim.h"
#include "draxel/qinterp/tests/fixture.h"
#include "draxel/qmodel/flare.h"
#include "draxel/qmodel/model_build.h"

namespace qinterp_test {
namespace {

namespace fs = std::filesystem;

// Checks that the table from qint::engine() points at the intended functions, then runs some of
// those functions directly and through script lines. Tests built on InterpTest start with a
// recording table, so they call reset() before any line that must have a real effect.
// WriteFolderTest does this in its SetUp and adds a write folder that exists on disk. The
// tolerances, the flare record, the animation file name and the scene are shared by the whole
// process, so the tests that change them also put them back or clear them.
TEST(EngineApi, IsBoundOnFirstUseWithThePortedEntries) {
    const qint::EngineApi& api = qint::engine();
    EXPECT_EQ(api.find_node, &qcls::list_find);
    EXPECT_EQ(api.find_in_tree, &qcls::node_find_in_tree);
    EXPECT_EQ(api.add_child, &qcls::node_add_child);
    EXPECT_EQ(api.lod_add_child, &qcls::node_link_child);
    // Two entries share one target. Comparing them with each other would also pass if both were
    // null, so the next line rules that out.
    EXPECT_EQ(api.set_active, api.camera_set_active);
    EXPECT_NE(api.set_active, nullptr);
    EXPECT_EQ(api.get_model, &qint::api_get_model);
    EXPECT_EQ(api.delete_file, &qint::api_delete_file);
    EXPECT_EQ(api.make_dir, &qint::api_make_dir);
    EXPECT_EQ(api.print, &qint::api_print);
    EXPECT_EQ(api.rdr_add_path, &qint::return_zero_text);
    EXPECT_EQ(api.camera_set_clip, &qcls::camera_set_clip);
    EXPECT_EQ(api.light_create, &qcls::light_create);
    EXPECT_EQ(api.light_set_directional, &qcls::light_set_aimed);
    EXPECT_EQ(api.read_qbd, &qcls::qbd_read);
    EXPECT_NE(api.world_set_fog_range, nullptr);
    EXPECT_EQ(api.scroll_textures, &qmod::model_scroll_textures);
    // The setters are judged by their effect: each answers 0 and the qmod getter then returns the
    // new value. 0.25 and 0.125 are exact in binary, so the float argument equals the double it is
    // compared with; 0.005f would not equal 0.005.
    EXPECT_EQ(api.coplanar_tolerance(0.25f), 0);
    EXPECT_EQ(qmod::planarity_tolerance(), 0.25);
    EXPECT_EQ(api.colinear_tolerance(0.125f), 0);
    EXPECT_EQ(qmod::colinearity_tolerance(), 0.125);
    // Both tolerances outlive this test, and later model code in the same process would otherwise
    // work with the coarse 0.25 and 0.125.
    qmod::set_planarity_tolerance(0.005f);
    qmod::set_colinearity_tolerance(0.001f);
    // Entries whose targets come later stay empty.
    EXPECT_EQ(api.cycle_set_on, nullptr);
    EXPECT_EQ(api.model_set_scroll, nullptr);
    EXPECT_EQ(api.camera_create, nullptr);
    EXPECT_EQ(api.entry_25, nullptr);
}

TEST(EngineApi, OwnFunctions) {
    qcls::Node node{};
    qmod::Model model{};
    node.model = &model;
    qmod::Model* out = nullptr;
    // A null node answers 5, but a null output pointer with a good node still answers 0 and is
    // simply not written.
    EXPECT_EQ(qint::api_get_model(nullptr, &out), 5);
    EXPECT_EQ(qint::api_get_model(&node, nullptr), 0);
    EXPECT_EQ(qint::api_get_model(&node, &out), 0);
    EXPECT_EQ(out, &model);

    // Row 154 writes the flare pass's own record: the one the flares draw from.
    qmod::flare_record() = qmod::FlareRecord{};
    // These addresses stand for no real object. The test only stores and compares them, so nothing
    // on this path may read through a slot.
    auto* slot = reinterpret_cast<qimg::TextureSlot*>(std::uintptr_t{16});
    auto* last = reinterpret_cast<qimg::TextureSlot*>(std::uintptr_t{32});
    EXPECT_EQ(qint::engine().lens_flare_texture, &qint::api_lens_flare_texture);
    // Slots 0 to 2 are filled here, and three of four textures do not yet switch the flare on.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(qint::engine().lens_flare_texture(i, slot), 0);
    EXPECT_EQ(qmod::flare_record().on, 0);
    // 4 and -1 lie just outside the valid indices 0 to 3. Neither may count as the missing fourth
    // texture, so the flag has to stay 0.
    qint::api_lens_flare_texture(4, slot);
    qint::api_lens_flare_texture(-1, slot);
    EXPECT_EQ(qmod::flare_record().on, 0);
    qint::api_lens_flare_texture(3, last);
    EXPECT_EQ(qmod::flare_record().on, 1);
    EXPECT_EQ(qmod::flare_record().textures[0], slot);
    EXPECT_EQ(qmod::flare_record().textures[3], last);
    // Clearing one slot switches the flare off again, although the other three are still set.
    qint::api_lens_flare_texture(0, nullptr);
    EXPECT_EQ(qmod::flare_record().on, 0);
    EXPECT_EQ(qmod::flare_record().textures[0], nullptr);
    qmod::flare_record() = qmod::FlareRecord{};

    testing::internal::CaptureStdout();
    qint::api_print("no line end");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "no line end");
}

class WriteFolderTest : public InterpTest {
protected:
    void SetUp() override {
        InterpTest::SetUp();
        // This must follow the base SetUp, which installs the recording table. In the other order,
        // the script commands would reach the recording functions and not the disk.
        reset();  // the game's own bindings
        // The same path that InterpTest::SetUp names as the write folder. Its parent,
        // write_.path(), is therefore a place just outside it that "../" reaches.
        user_ = write_.path() / "user";
        fs::create_directories(user_);
    }
    fs::path user_;
};

TEST_F(WriteFolderTest, AModScriptDeletesOnlyFilesUnderTheWriteFolder) {
    // The mod's folder is mounted in front of the game's data.
    kv3test::TempDir mod;
    korv3::add_mount_front(mod.path().string());
    const fs::path outside = write_.path() / "x";
    // The canary lies in the data folder and is aimed at twice: by its absolute path and through
    // the symbolic link made below.
    const fs::path absolute = data_.path() / "canary.txt";
    kv3test::write_file(outside, "keep");
    kv3test::write_file(absolute, "keep");
    kv3test::write_file(user_ / "old.sav", "gone");
    fs::create_directories(user_ / "folder");
    // "link/canary.txt" has no ".." and is not absolute, so its text alone does not show that it
    // leads out of the write folder.
    fs::create_symlink(data_.path(), user_ / "link");
    // Six lines are to be refused, one of them with no argument at all. The folder must survive
    // too, and old.sav comes last to show that a refusal does not end the script.
    kv3test::write_file(mod / "cleanup.scr",
                        "DeleteFile ../x\nDeleteFile " + absolute.string() +
                            "\nDeleteFile\nDeleteFile C:\\x\nDeleteFile ..\\x\nDeleteFile link/canary.txt\n"
                            "DeleteFile folder\nDeleteFile old.sav\n");
    testing::internal::CaptureStderr();
    EXPECT_TRUE(qint::run_script(interp, "cleanup.scr"));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(fs::exists(outside));
    EXPECT_TRUE(fs::exists(absolute));
    EXPECT_TRUE(fs::is_directory(user_ / "folder"));
    EXPECT_FALSE(fs::exists(user_ / "old.sav"));
    const char* refused[] = {"\"../x\"", "\"\"", "\"C:\\x\"", "\"..\\x\"", "\"link/canary.txt\""};
    for (const char* r : refused)
        EXPECT_NE(log.find(std::string("kv3: interp: DeleteFile ") + r + " refused"), std::string::npos) << r;
    EXPECT_NE(log.find("DeleteFile \"" + absolute.string() + "\" refused"), std::string::npos);
    // Each refusal is logged once.
    testing::internal::CaptureStderr();
    // The script above already had this path refused, so the memory of what was logged outlives
    // the script run.
    qint::execute_line(interp, "DeleteFile ../x");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // Nothing was skipped: the entry is bound.
    EXPECT_EQ(qint::skipped_calls().count("e.delete_file"), 0u);
}

TEST_F(WriteFolderTest, NoWriteFolderRefusesEverything) {
    korv3::set_write_folder("");
    // The data folder is still mounted, so a delete that fell back to the mounted folders would
    // find this file and remove it.
    kv3test::write_file(data_ / "a.txt", "keep");
    testing::internal::CaptureStderr();
    // A refused delete still answers 0, so only the log tells of it, while a refused folder
    // answers 2.
    EXPECT_EQ(qint::api_delete_file("a.txt"), 0);
    EXPECT_EQ(qint::api_make_dir("made"), 2);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("refused: there is no write folder"), std::string::npos);
    EXPECT_TRUE(fs::exists(data_ / "a.txt"));
    EXPECT_FALSE(fs::exists(data_ / "made"));
}

TEST_F(WriteFolderTest, MkdirMakesFoldersUnderTheWriteFolder) {
    // Making a folder that exists already prints nothing, and a backslash separates folders just
    // as a slash does.
    run({"mkdir saves", "mkdir saves", "mkdir saves\\deeper"});
    EXPECT_TRUE(fs::is_directory(user_ / "saves" / "deeper"));
    EXPECT_EQ(printed_text(), "");
    testing::internal::CaptureStderr();
    // The first path leaves the write folder. The second fails because a/b does not exist: missing
    // parents are not made on the way.
    run({"mkdir ../escape", "mkdir a/b/c"});
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(fs::exists(write_.path() / "escape"));
    EXPECT_EQ(printed_text(), "mkdir ../escape FAILED (errno == 2)\nmkdir a/b/c FAILED (errno == 2)\n");
}

// The world's script names its effect animation file through entry 158; a name
// of 128 characters or more is refused and the one before kept.
TEST_F(InterpTest, AnimSetQBDFileNamesTheWorldsAnimationFile) {
    reset();  // the game's own bindings
    qeff::anim_set_file("");
    run({"AnimSetQBDFile anim_w1.qbd"});
    EXPECT_EQ(qeff::anim_table().file_name, "anim_w1.qbd");
    EXPECT_TRUE(qint::skipped_calls().empty());
    const std::string too_long = "AnimSetQBDFile " + std::string(128, 'a');
    run({too_long.c_str()});
    EXPECT_EQ(qeff::anim_table().file_name, "anim_w1.qbd");
    qeff::anim_set_file("");
}

}  // namespace
}  // namespace qinterp_test

namespace qinterp_test {
namespace {

TEST_F(InterpTest, ScriptsDriveTheScenesOwnLightNodes) {
    reset();  // the game's own bindings
    qcls::scene_reset();
    // LightNew makes its node the current one, and the lines after it act on that node without
    // naming it.
    run({"LightNew sun", "LightSetColor 1 0.5 0", "LightSetRanges 2 4", "LightSetDirectional on",
         "WorldSetFogColor 1 2 3"});
    auto* light = static_cast<qcls::Node*>(interp.current_node);
    ASSERT_NE(light, nullptr);
    EXPECT_STREQ(light->name, "sun");
    EXPECT_EQ(light->class_type, qcls::kClassLight);
    const qcls::LightData* data = qcls::light_data(light);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->colour[1], 0.5f);
    EXPECT_EQ(data->near_range, 2.0f);
    EXPECT_EQ(data->far_range, 4.0f);
    EXPECT_NE(data->flags & qcls::kLightAimed, 0u);
    // The light is still the current node, so the fog line finds class 9 where it needs 2 and is
    // turned away with this message. That is a failed check and not a skipped call, so
    // skipped_calls() stays empty.
    EXPECT_EQ(printed_text(), "Interp: keyword [WorldSetFogColor] has node [sun] of class=9, expected=2\n");
    EXPECT_TRUE(qint::skipped_calls().empty());
    qcls::scene_reset();
}

}  // namespace
}  // namespace qinterp_test
