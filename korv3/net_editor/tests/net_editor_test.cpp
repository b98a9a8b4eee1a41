/*
 * Drives the net editor without a running game: a fake set of editor hooks supplies camera, pick
 * point and clip distances, and the tests change those values between frames. Most tests go the
 * user's way: the picker lists the nets, a chosen row becomes the edited net in the slot that
 * net_edited() returns, and shown_net_run or editor_frame then advances it one frame at a time.
 * Requests such as linking, moving or rebuilding are set on the shown net or its view and take
 * effect in a later run. Picker, menus, windows and message line are globals, so the order of
 * set-up and tear-down matters.
 */
#include "korv3/net_editor/net_editor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "draxel/qmath/matrix_stack.h"
#include "draxel/qtwod/host.h"
#include "korv3/ai/net_edit.h"
#include "korv3/ai/net_view.h"
#include "korv3/ai/tests/ai_fixture.h"
#include "korv3/mods/mods_settings.h"
#include "korv3/net_editor/mods_edit.h"
#include "upgrades/editor/editor_message.h"
#include "upgrades/editor/tests/editor_fakes.h"

namespace {

using namespace korv3;
using namespace kv3test::ai;

// Camera hooks backed by plain fields: a test writes pitch, pick or far_ directly and then reads
// back what the editor asked for.
class CameraEditor : public korv3::testing::RecordingEditor {
public:
    void camera_clip(float* near_clip, float* far_clip) override {
        *near_clip = near_;
        *far_clip = far_;
    }
    // Logs the far distance of each call, so a test can tell the value set during a frame from the
    // one put back when the net ends.
    void set_camera_clip(float near_clip, float far_clip) override {
        near_ = near_clip;
        far_ = far_clip;
        clips.push_back(far_clip);
    }
    float* camera_position() override { return camera; }
    float camera_pitch() override { return pitch; }
    // On false the point is left untouched, which stands for a view that hits nothing.
    bool view_pick(float* point) override {
        if (!have_pick) return false;
        for (int i = 0; i < 3; ++i) point[i] = pick[i];
        return true;
    }
    void screen_size(std::int32_t* w, std::int32_t* h) override {
        *w = 640;
        *h = 480;
    }
    // The net editor's entry points, not the recording ones.
    void net_frame(float s) override { EditorHooks::net_frame(s); }
    // Naming EditorHooks passes over RecordingEditor's override; otherwise editor_frame would end
    // in the recorder.
    void net_views_frame(bool on) override { EditorHooks::net_views_frame(on); }

    float near_ = 1.0f;
    float far_ = 1000.0f;
    float camera[3] = {0.0f, 100.0f, 0.0f};
    // From the camera at (0, 100, 0) this point is 50 away along the ground and about 111.8 in a
    // straight line.
    float pick[3] = {30.0f, 0.0f, -40.0f};
    bool have_pick = true;
    float pitch = -0.5f;
    std::vector<float> clips;
};

class NetEditorTest : public AiFixture {
protected:
    // The host and the hooks are in place before install_net_editor and before a test runs its
    // first frame.
    void SetUp() override {
        AiFixture::SetUp();
        qtwod::set_current_host(&host_);
        set_editor_hooks(&game_);
        install_net_editor();
    }
    void TearDown() override {
        // Ending the mission still calls the hooks (MissionEndClosesTheEditorAndEndsTheNet sees it
        // bring game_.maps back to 0), so it has to come before they are set to null.
        editor_mission_end();
        editor_windows().clear();
        set_editor_hooks(nullptr);
        qtwod::set_current_host(nullptr);
        AiFixture::TearDown();
    }
    // The file name and the name inside the net are separate: net_04 with header name "Alpha"
    // shows up in the picker as "Alpha". The nodes are taken by value because their entries are
    // moved out.
    void put_net(const std::string& name, const char* header_name, std::vector<std::pair<std::int32_t, Item>> nodes) {
        std::vector<Item> entries = net_header(106, header_name);
        for (auto& [number, entry] : nodes) add_node(entries, number, std::move(entry));
        const Item file = ai_file(std::move(entries));
        // The nets the viewer window loads seed its fuzz target too.
        kv3test::save_seed("fuzz_net_view_load", name, kv3test::qrd::encode(file));
        put(name, file);
    }
    std::vector<std::string> row_names() {
        std::vector<std::string> names;
        for (const NetRow& row : net_picker().rows) names.push_back(row.name);
        return names;
    }

    // The globals hold plain pointers to these two members, so TearDown must clear them before the
    // fixture is destroyed.
    korv3::testing::MeasuringHost host_;
    CameraEditor game_;
};

TEST_F(NetEditorTest, PickerPutsNewNetFirstAndKeepsCaseOnlyOrder) {
    net_editor_pick();
    // With no nets at all the picker still has its row for a new one.
    EXPECT_EQ(row_names(), (std::vector<std::string>{"New Net"}));

    put_net("net_04", "Alpha", {});
    put_net("net_03", "alpha", {});
    put_net("net_02", "beta", {});
    put_net("net_05", "A", {});
    // Net 4 "Alpha" is made before net 3 "alpha". The rows expected below keep that order, whereas
    // breaking the tie by number would swap them.
    ai::CQAiNetEdit four(4, nullptr, false);
    ai::CQAiNetEdit three(3, nullptr, false);
    ai::CQAiNetEdit two(2, nullptr, false);
    ai::CQAiNetEdit five(5, nullptr, false);
    net_editor_pick();
    EXPECT_EQ(row_names(), (std::vector<std::string>{"New Net", "A", "Alpha", "alpha", "beta"}));
    EXPECT_TRUE(editor_window_is_open(&net_picker_form()));
    EXPECT_EQ(net_picker_form().title, "AI Network Editor");
}

TEST_F(NetEditorTest, EditCopiesAreLeftOutOfThePicker) {
    put_net("net_06", "six", {{0, placed(0, 0, {})}});
    ai::CQAiNetEdit running(6, nullptr, false);
    // A second edit net of number 6 takes an own number from 400 up.
    auto* copy = new ai::CQAiNetEdit(6, nullptr, false);
    ASSERT_GE(copy->number, 400);
    net_editor_pick();
    // Row 0 is "New Net", so the running net is row 1 and the copy has no row.
    ASSERT_EQ(net_picker().rows.size(), 2u);
    EXPECT_EQ(net_picker().rows[1].net, &running);
    // No shown net was made to own this copy, so the test deletes it itself.
    delete copy;
}

TEST_F(NetEditorTest, ANewNetTakesTheLowestFreeNumberAndOpensTheNetMenu) {
    ai::CQAiNetEdit one(1, nullptr, false);
    ai::CQAiNetEdit two(2, nullptr, false);
    // Row 0 is "New Net"; net_editor_picked acts on the selected row.
    net_picker().selected = 0;
    net_editor_pick();
    net_editor_picked();
    ShownNet* shown = *net_edited();
    ASSERT_NE(shown, nullptr);
    // Numbers 1 and 2 are held by the two nets above, so 3 is the lowest one left.
    EXPECT_EQ(shown->net->number, 3);
    EXPECT_EQ(editor_state().menu, &net_menu());
    EXPECT_EQ(editor_state().menu_id, 1);
    ai::NetNode* node = shown->net->node_by_index(0);
    // node_by_index answers with the placeholder for a number without a node, so this proves that
    // node 0 exists. It stands at the picked point.
    ASSERT_NE(node, shown->net->placeholder());
    EXPECT_FLOAT_EQ(node->record.x, 30.0f);
    EXPECT_FLOAT_EQ(node->record.z, -40.0f);
}

TEST_F(NetEditorTest, WithoutAViewPickTheMainMenuComesBack) {
    // A new net needs a point for its first node. Without one no net is made, and the editor goes
    // back to its main menu.
    game_.have_pick = false;
    net_picker().selected = 0;
    net_editor_pick();
    net_editor_picked();
    EXPECT_EQ(*net_edited(), nullptr);
    EXPECT_EQ(editor_state().menu, &editor_main_menu());
}

TEST_F(NetEditorTest, FarClipFollowsThePickWhenLookingDown) {
    struct Case {
        float pitch;
        float far;
    };
    // At pitch -1.5 the far distance is pulled in to 255; at -1.0 the view is not steep enough and
    // it stays 1000.
    for (const Case c : {Case{-1.5f, 255.0f}, Case{-1.0f, 1000.0f}}) {
        game_.far_ = 1000.0f;
        game_.clips.clear();
        game_.pitch = c.pitch;
        // far_ must be back at 1000 before this call, because the record keeps the distance it
        // finds here and restores it at the end.
        ShownNet* shown = net_editor_new_net(9, game_.pick);
        ASSERT_NE(shown, nullptr);
        shown_net_frame(*shown);
        ASSERT_FALSE(game_.clips.empty()) << c.pitch;
        // The first logged value is the one set by the frame; the restoring call comes later, in
        // shown_net_end.
        EXPECT_FLOAT_EQ(game_.clips.front(), c.far) << c.pitch;
        // This net never went into the net_edited() slot, so TearDown would not find it and the
        // test ends it here.
        shown_net_end(shown);
        // Ending restores the far distance saved when the record was made.
        EXPECT_FLOAT_EQ(game_.far_, 1000.0f);
    }
}

// The marks are drawn for the nodes between the camera's near and far
// distances, not for none: a clip box without depth hid every mark, so a
// click could never pick a node.
TEST_F(NetEditorTest, TheMarksLieInTheCamerasClipRange) {
    // The camera at the origin looking along +z: a node's view depth is its z.
    qmath::Matrix43& view = qmath::camera_matrix().world_to_view;
    // The camera matrix is global, so it is kept and put back for the tests that follow.
    const qmath::Matrix43 kept = view;
    view = qmath::Matrix43{};
    for (int i = 0; i < 3; ++i) view.m[i][i] = 1.0f;
    // The three depths are 50, 0.5 and 2000, against a near distance of 1.
    put_net("net_10", "ten", {{0, placed(0, 50, {})}, {1, placed(0, 0.5f, {})}, {2, placed(0, 2000, {})}});
    struct Case {
        float far;
        bool shown[3];  // in the depth range: ahead, nearer than near, beyond far
    };
    // A far distance of 0 means no far limit: the node at 2000 is then shown, while the one at 0.5
    // stays hidden as nearer than near.
    for (const Case c : {Case{1000.0f, {true, false, false}}, Case{0.0f, {true, false, true}}}) {
        SCOPED_TRACE(c.far);
        game_.near_ = 1.0f;
        game_.far_ = c.far;
        // The shown net owns the edit net and ends it.
        ShownNet* shown = shown_net_make(new ai::CQAiNetEdit(10, nullptr, false));
        shown_net_frame(*shown);
        ASSERT_EQ(shown->view->points.size(), 3u);
        // State 5 is a mark that is not shown. The points come in node order, so i picks the
        // matching flag.
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_EQ(shown->view->points[i]->state != 5, c.shown[i]) << "node " << i;
        // Ends the edit net as well, so the next round can make net 10 afresh.
        shown_net_end(shown);
    }
    view = kept;
}

TEST_F(NetEditorTest, ALinkRequestLinksTheChosenNodesToTheSelectedOne) {
    put_net("net_07", "seven", {{0, placed(0, 0, {})}, {1, placed(10, 0, {})}});
    // The mission's net 7, as the picker finds it in the global list.
    auto* mission_net = new ai::CQAiNetEdit(7, nullptr, false);
    ASSERT_EQ(mission_net->table.size(), 2u);
    // Row 1 is the first net after "New Net", here "seven".
    net_picker().selected = 1;
    net_editor_pick();
    ASSERT_EQ(row_names(), (std::vector<std::string>{"New Net", "seven"}));
    net_editor_picked();
    ShownNet** slot = net_edited();
    ASSERT_NE(*slot, nullptr);
    ai::CQAiNetEdit* net = (*slot)->net;
    // The first run builds the view; its points can be chosen only after that.
    shown_net_run(slot);
    qnet::View& view = *(*slot)->view;
    ASSERT_EQ(view.points.size(), 2u);
    // Chosen nodes are where links start and the selected node is where they end, so this asks for
    // a link from node 0 to node 1.
    view.chosen = {view.points[0].get()};
    view.selected = {view.points[1].get()};
    shown_net_run(slot);
    EXPECT_EQ(net->node_by_index(0)->link_target(0), net->node_by_index(1));
    // The request is used up by the run; left standing, it would be made again on the next frame.
    EXPECT_TRUE((*slot)->view->chosen.empty());
}

TEST_F(NetEditorTest, SaveReportsWhatStopsIt) {
    net_editor_save();
    EXPECT_EQ(editor_message_line(), "no network to save");
    // Net 8 exists in memory only. With no archive open there is nowhere to put its file, which is
    // a different message from having no net.
    ShownNet* shown = net_editor_new_net(8, game_.pick);
    *net_edited() = shown;
    net_editor_save();
    EXPECT_EQ(editor_message_line(), "not saved: the net's file is in no open archive");
}

TEST_F(NetEditorTest, MissionEndClosesTheEditorAndEndsTheNet) {
    editor_enter();
    net_picker().selected = 0;
    net_editor_pick();
    net_editor_picked();
    ASSERT_NE(*net_edited(), nullptr);
    // Entering the editor raised this count to 1, and the mission's end has to bring it back to 0.
    ASSERT_EQ(game_.maps, 1);
    editor_mission_end();
    EXPECT_EQ(*net_edited(), nullptr);
    EXPECT_EQ(editor_state().on, 0);
    EXPECT_EQ(game_.maps, 0);
    EXPECT_FALSE(editor_window_is_open(&net_picker_form()));
}

TEST_F(NetEditorTest, EditAiNetsRowAndFramesReachTheNetEditor) {
    editor_enter();
    ASSERT_NE(editor_main_menu().rows[1].command, nullptr);
    // Runs the row's command as the menu would, so the wiring of the row is tested along with the
    // picker.
    editor_main_menu().rows[1].command(0, editor_main_menu());
    EXPECT_TRUE(editor_window_is_open(&net_picker_form()));
    net_editor_picked();
    ASSERT_NE(*net_edited(), nullptr);
    // This steep pitch makes the net's frame set the far clip, so an entry in clips shows that
    // editor_frame reached it.
    game_.pitch = -1.5f;
    game_.clips.clear();
    editor_frame();  // menu id 1: the edited net's frame runs
    EXPECT_FALSE(game_.clips.empty());
}

}  // namespace

namespace {

using namespace korv3;

// An edit start opens the editor on the mission's first frame, once; a play
// start never opens it; both end with the record.
TEST_F(NetEditorTest, AnEditStartOpensTheEditorOnceAndAPlayStartNever) {
    struct Case {
        int open_at_start;
        int on_after_first_frame;
    };
    for (const Case c : {Case{1, 1}, Case{0, 0}}) {
        // The callback writes to this local by reference, so mods_edit_end has to run within the
        // same round.
        bool ended = false;
        mods_edit_begin("", [&ended] { ended = true; }, c.open_at_start);
        // This global flag outlives the round, so it is put back to false after each begin.
        open_mods_at_start() = false;
        editor_frame();
        EXPECT_EQ(editor_state().on, c.on_after_first_frame) << c.open_at_start;
        // After an edit start the editor is open and needs closing first; after a play start there
        // is nothing to close.
        if (editor_state().on != 0) mods_edit_toggle();  // closed by the switch
        editor_frame();
        EXPECT_EQ(editor_state().on, 0) << "opened by itself only once";
        mods_edit_toggle();
        EXPECT_EQ(editor_state().on, 1) << "the switch works on either start";
        mods_edit_toggle();
        // Ending the record runs the callback given to mods_edit_begin and leaves the state
        // inactive.
        mods_edit_end();
        EXPECT_TRUE(ended);
        EXPECT_FALSE(mods_edit_state().active);
    }
}

}  // namespace

namespace {

using namespace korv3;
using namespace kv3test::ai;

// Opens net 7 of two nodes, node 0 and 1 linked both ways, as the edited net.
ShownNet** open_two_way(NetEditorTest& t) {
    (void)t;
    *net_edited() = shown_net_make(new ai::CQAiNetEdit(7, nullptr, false));
    // The view's points and links exist only after a run. The caller must have put net_07
    // beforehand, as the edit net is loaded from it.
    shown_net_run(net_edited());
    return net_edited();
}

TEST_F(NetEditorTest, MoveNodeFollowsThePickOnceThePointerIsBackOnTheMark) {
    put_net("net_07", "seven", {{0, placed(0, 0, {1})}, {1, placed(10, 0, {0})}});
    ShownNet** slot = open_two_way(*this);
    ShownNet& s = **slot;
    net_editor_move_node();
    EXPECT_EQ(editor_message_line(), "Select a node first");
    qnet::ViewPoint* mark = s.view->points[1].get();
    // Node 1's mark comes first in the selection although its number is higher, which shows that
    // the order of selection decides.
    s.view->selected = {mark, s.view->points[0].get()};
    net_editor_move_node();
    EXPECT_EQ(editor_message_line(), "Using first of 2 selected nodes");
    // move_state goes from 1 (asked for) to 2 (pointer seen off the mark), 3 (back on the mark
    // with a click) and 0 (done).
    EXPECT_EQ(s.move_state, 1);
    shown_net_run(slot);  // the pointer is off the mark
    EXPECT_EQ(s.move_state, 2);
    mark->flags |= qnet::kPointHovered | qnet::kPointClicked;
    shown_net_run(slot);
    EXPECT_EQ(s.move_state, 3);
    // The click is taken away once it has started the move, so it does not count a second time.
    EXPECT_EQ(mark->flags & qnet::kPointClicked, 0u);
    // State 3 was reached in the run before; this run carries the node from (10, 0) to the picked
    // (30, -40).
    shown_net_run(slot);
    EXPECT_FLOAT_EQ(s.net->node_by_index(1)->record.x, 30.0f);
    EXPECT_FLOAT_EQ(s.net->node_by_index(1)->record.z, -40.0f);
    // The move lasts while the pointer is on the mark. Taking the hover flag away ends it on the
    // next run.
    mark->flags &= ~qnet::kPointHovered;
    shown_net_run(slot);
    EXPECT_EQ(s.move_state, 0);
}

TEST_F(NetEditorTest, DeletingATwoWayLineLeavesTheOtherWay) {
    put_net("net_07", "seven", {{0, placed(0, 0, {1})}, {1, placed(10, 0, {0})}});
    ShownNet** slot = open_two_way(*this);
    qnet::View& view = *(*slot)->view;
    // Links in both directions between two nodes are drawn as a single line of kind kLinkTwoWay,
    // so there is one to find.
    qnet::ViewLink* line = nullptr;
    for (const auto& l : view.links)
        if (l->kind == qnet::kLinkTwoWay) line = l.get();
    ASSERT_NE(line, nullptr);
    view.selected_links = {line};
    net_editor_delete();
    ASSERT_TRUE(editor_window_is_open(&net_delete_form()));
    EXPECT_EQ(net_delete_form().fields.at(0).label, "Confirm line deletion");
    // The nodes are fetched before OK is pressed, because they belong to the net and outlast the
    // line, which goes when the view is rebuilt.
    ai::NetNode* from = line->from->node->as_net_node();
    ai::NetNode* to = line->to->node->as_net_node();
    ASSERT_TRUE(net_delete_form().press("OK"));
    // link_position gives -1 when there is no link. The deleted direction is the one from the
    // line's own "from" to its "to".
    EXPECT_EQ(from->link_position(to), -1);
    EXPECT_GE(to->link_position(from), 0);
    EXPECT_TRUE((*slot)->rebuild);
    // OK only marks the view for rebuilding; this run builds the new one, where the remaining
    // direction shows as a one-way line.
    shown_net_run(slot);
    int one_way = 0;
    for (const auto& l : (*slot)->view->links) one_way += l->kind == qnet::kLinkOneWay ? 1 : 0;
    EXPECT_EQ(one_way, 1);
}

TEST_F(NetEditorTest, DeletingANodeKeepsTheOtherNumbersAndTheHoleIsRefilled) {
    // Node 1 is the target of links from both other nodes, so its deletion has to clean up two
    // link lists.
    put_net("net_07", "seven", {{0, placed(0, 0, {1, 2})}, {1, placed(10, 0, {})}, {2, placed(20, 0, {1})}});
    ShownNet** slot = open_two_way(*this);
    ai::CQAiNetEdit* net = (*slot)->net;
    (*slot)->view->selected = {(*slot)->view->points[1].get()};
    net_editor_delete();
    EXPECT_EQ(net_delete_form().fields.at(0).label, "Confirm node deletion");
    net_editor_delete_ok();
    EXPECT_EQ(net->node_by_index(1), net->placeholder());
    EXPECT_EQ(net->node_by_index(2)->record.number, 2);
    // Node 0's links {1, 2} close up to {2}, so link 0 now leads to node 2. Node 2's single link
    // to node 1 is gone.
    EXPECT_EQ(net->node_by_index(0)->link_target(0), net->node_by_index(2));
    EXPECT_EQ(net->node_by_index(2)->record.links.size(), 0u);
    shown_net_run(slot);
    // Numbers 0 and 2 are in use, so the new node fills the hole at 1 and is not appended as 3.
    EXPECT_EQ(net->add_node(nullptr)->record.number, 1);
}

}  // namespace

namespace {

using namespace korv3;

// The pause line of a MODS mission: shown only while the editor is closed,
// its 8 seconds running only then; none for a game not started from MODS.
TEST_F(NetEditorTest, ThePauseLineRunsItsEightSecondsOnlyWhileTheEditorIsClosed) {
    // No record is active yet, so asking for the line has no effect.
    mods_edit_pause_line();
    editor_frame();
    EXPECT_FALSE(mods_edit_pause_line_shown());

    mods_edit_begin("", {}, 0);
    open_mods_at_start() = false;
    mods_edit_pause_line();
    editor_frame();  // 0.05 s of the recording editor's frame time
    EXPECT_TRUE(mods_edit_pause_line_shown());
    mods_edit_toggle();
    // 400 frames of 0.05 s make 20 s, far more than the line's 8, so time counted with the editor
    // open would use it up.
    for (int i = 0; i < 400; ++i) editor_frame();  // 20 s with the editor open
    EXPECT_FALSE(mods_edit_pause_line_shown());
    mods_edit_toggle();
    editor_frame();
    EXPECT_TRUE(mods_edit_pause_line_shown()) << "the rest of its time is left";
    // 160 frames make 8 s. With the two closed-editor frames above, 8.1 s have run and the line is
    // gone.
    for (int i = 0; i < 160; ++i) editor_frame();  // past 8 s of play
    EXPECT_FALSE(mods_edit_pause_line_shown());
    mods_edit_end();
    mods_edit_pause_line();
}

}  // namespace

namespace {

using namespace korv3;

// The net menu's rows in order, each reaching its command.
TEST_F(NetEditorTest, TheNetMenuHasItsThirteenRows) {
    const EditorMenu& m = net_menu();
    // Stops here on a wrong count, because the loops below index rows up to 12.
    ASSERT_EQ(m.count, 13);
    const char* texts[] = {"Pick CMD or Point", " GOTO Net", " Change Net Params", " Node Params",
                           " Add veh to node", " Move Node", " Delete Node", " Delete Net", " Save Changes",
                           " Tree View", " Help", "", " Exit Net Editor"};
    for (int k = 0; k < 13; ++k) EXPECT_STREQ(m.rows[k].text, texts[k]) << k;
    // Rows 0, 3, 4, 7 and 11 are left out, so this test makes no statement about their commands.
    for (int k : {1, 2, 5, 6, 8, 9, 10, 12}) EXPECT_NE(m.rows[k].command, nullptr) << k;
    // Save Changes without a net.
    m.rows[8].command(0, m);
    EXPECT_EQ(editor_message_line(), "no network to save");
}

}  // namespace
