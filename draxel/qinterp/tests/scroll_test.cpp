// Texture scrolling and the node listings.

#include <cstring>

#include "draxel/qclass/camera.h"
#include "draxel/qerror/qerr.h"
#include "draxel/qinterp/scroll.h"
#include "draxel/qinterp/tests/fixture.h"

namespace qinterp_test {
namespace {

// keep_report() is a plain function with no context argument, so it reaches the test's vector
// through this pointer, which must be set before the handler is installed.
std::vector<std::string>* g_reports = nullptr;
void keep_report(std::uint32_t, const char*, std::int32_t line, const char* message) {
    g_reports->push_back(std::to_string(line) + " " + message);
}

TEST_F(InterpTest, ScrollingOnAndTheOffThatChangesNothing) {
    qcls::Node* obj = make_node("obj", qcls::kClassObject3d);
    obj->model = make_model();
    interp.current_node = obj;
    run({"Object3DSetScroll on 0.5 2"});
    EXPECT_EQ(joined_calls(),
              "get_model(obj)\nmodel_set_scroll(model, 1, 0.5, 2)\nset_action_callback(obj, scroll_step)\n");
    calls().clear();
    run({"Object3DSetScroll off 0 0"});
    // Kept as the old game had it: the model is asked for and nothing changes.
    EXPECT_EQ(joined_calls(), "get_model(obj)\n");
    EXPECT_EQ(obj->action, &qint::scroll_step);
    interp.current_node = nullptr;
    run({"Object3DSetScroll on 1 2"});
    EXPECT_EQ(printed_text(), "Object3DSetScroll ON 1.0 2.0 Failed: current_node is NULL\n");
}

TEST_F(InterpTest, AlwaysScrollingSharesOneNodeUntilAReset) {
    std::vector<std::string> reports;
    g_reports = &reports;
    qerr::set_handler(&keep_report);
    qcls::Node* a = make_node("a", qcls::kClassObject3d);
    qcls::Node* b = make_node("b", qcls::kClassObject3d);
    qcls::Node* bare = make_node("bare", qcls::kClassObject3d);
    a->model = make_model();
    b->model = make_model();
    // Node a comes twice and bare has no model: the list keeps the duplicate in order and leaves
    // bare out, which accounts for the one report.
    for (qcls::Node* n : {a, b, a, bare}) {
        interp.current_node = n;
        run({"Object3DSetScrollAlways on 1 1"});
    }
    // Taken out before the first ASSERT, which may leave the test early and would then leave the
    // handler with a pointer to a dead vector.
    qerr::set_handler(nullptr);
    ASSERT_EQ(reports.size(), 1u);
    // The 49 characters end just before the digits of the node's address, which can differ between
    // runs.
    EXPECT_EQ(reports[0].substr(0, 49), "1246 Object3DSetScrollAlways on: FAILED  (node=0x");
    EXPECT_EQ(qint::scroll_always_list(), (std::vector<qint::Node*>{a, b, a}));
    qint::Node* shared = qint::scroll_always_node();
    ASSERT_NE(shared, nullptr);
    EXPECT_STREQ(shared->name, "ScrollAlways");
    EXPECT_EQ(shared->action, &qint::scroll_always_step);
    calls().clear();
    // One call of the shared node's action steps the listed nodes in order, so a, listed twice, is
    // stepped twice.
    shared->action(shared);
    EXPECT_EQ(joined_calls(),
              "get_model(a)\nscroll_textures(model)\nget_model(b)\nscroll_textures(model)\n"
              "get_model(a)\nscroll_textures(model)\n");
    // Any nonzero stamp would do: scroll_frame(false) must clear it and keep the list, while
    // scroll_frame(true) drops both the list and the shared node.
    a->model->scroll_stamp = 7;
    b->model->scroll_stamp = 7;
    qint::scroll_frame(false);
    EXPECT_EQ(a->model->scroll_stamp, 0);
    EXPECT_EQ(b->model->scroll_stamp, 0);
    EXPECT_EQ(qint::scroll_always_list().size(), 3u);
    qint::scroll_frame(true);
    EXPECT_TRUE(qint::scroll_always_list().empty());
    EXPECT_EQ(qint::scroll_always_node(), nullptr);
    interp.current_node = b;
    run({"Object3DSetScrollAlways on 1 1"});
    ASSERT_NE(qint::scroll_always_node(), nullptr);
    // The fake keeps freed nodes until reset(), so a newly created node cannot have the old
    // address.
    EXPECT_NE(qint::scroll_always_node(), shared);
    EXPECT_STREQ(qint::scroll_always_node()->name, "ScrollAlways");
    // The list is not part of this test's locals and holds pointers to its nodes, so it is emptied
    // before they go.
    qint::scroll_reset_lists();
}

TEST_F(InterpTest, PrintTreeIndentsEachLevelByTwo) {
    qcls::Node* root = make_node("root", qcls::kClassObject3d);
    // The nodes only point at these local arrays, which therefore have to live through the run.
    qcls::Node* kids[2] = {make_node("a", qcls::kClassObject3d), make_node("b", qcls::kClassObject3d)};
    qcls::Node* grandchild[1] = {make_node("c", qcls::kClassLight)};
    root->children = kids;
    root->child_count = 2;
    kids[1]->children = grandchild;
    kids[1]->child_count = 1;
    interp.current_node = root;
    // The walk goes down before it goes on: root stands at two spaces, a and b at four, and c at
    // six, right after its parent b.
    run({"PrintTree", "NodeDump"});
    interp.current_node = nullptr;
    run({"NodeDump"});
    EXPECT_EQ(printed_text(),
              "  root\n    a\n    b\n      c\n"
              "node root\nnode not currently dumpable\nno node to dump\n");
}

}  // namespace
}  // namespace qinterp_test

namespace qinterp_test {
namespace {

TEST_F(InterpTest, NodeDumpListsACamerasSettings) {
    qcls::CameraData data{};
    qcls::Node* cam = make_node("eye", qcls::kClassCamera);
    cam->class_data = &data;
    data.world = make_node("w", qcls::kClassWorld);
    // 1.25 is exact in binary, so printing one decimal is a tie, and the expected text has it
    // rounded to the even digit: 1.2.
    data.translation[0] = 1.25f;
    // Twelve different values show the order of the elements; world_matrix is the one printed as
    // mtw_matrix.
    for (int i = 0; i < 12; ++i) data.world_matrix[i] = static_cast<float>(i);
    data.clip_near = 0.5f;
    data.clip_far = 900.0f;
    data.lod_scale = 1.5f;
    data.half_fov[0] = 0.75f;
    data.zones_given = 1;
    // The leading 2 acts as a count: 7 and 9 are listed and the last 0 is not.
    const std::uint8_t zones[4] = {2, 7, 9, 0};
    std::memcpy(data.zones, zones, 4);
    interp.current_node = cam;
    run({"NodeDump"});
    EXPECT_EQ(printed_text(),
              "node eye\nworld = w\nwindow = none\nhorizon = none\nhorizonXZ = none\n"
              "translate = 1.2 0.0 0.0\nrotate = 0.0 0.0 0.0\nworld_translate = 0.0 0.0 0.0\n"
              "world_rotate = 0.0 0.0 0.0\n"
              "mtw_matrix = [ 0.0 1.0 2.0 ][ 3.0 4.0 5.0 ][ 6.0 7.0 8.0 ][ 9.0 10.0 11.0 ]\n"
              "matrix = [ 0.0 0.0 0.0 ][ 0.0 0.0 0.0 ][ 0.0 0.0 0.0 ][ 0.0 0.0 0.0 ]\n"
              "view_vector = 0.0 0.0 0.0\nnear_far = 0.5 900.0\nnear_clip_view_vector = 0.0 0.0 0.0\n"
              "far_clip_view_vector = 0.0 0.0 0.0\nlod_multiplier = 1.50\n"
              "inverse_lod_multiplier_squared = 0.00\nzoom_factor: h=0.00, v=0.00\n"
              "base_fov: h=0.00, v=0.00\nh_fov: h=0.00, v=0.00\nhalf_fov: h=0.75 v=0.00\nstride = 0\n"
              "zone_set = true\nzone = [ 7 9 ]\n");
}

}  // namespace
}  // namespace qinterp_test
