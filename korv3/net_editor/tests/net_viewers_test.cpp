/*
 * Checks the window that shows net files and the viewers behind it, using two open archives with
 * overlapping entry names. A viewer shows a copy of a net, held in its shown field; choosing
 * another file replaces that copy, and closing the window ends it. Viewers are registered in a
 * shared list, which is how one of them learns that a net is already shown elsewhere.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "draxel/qarchive/archive.h"
#include "draxel/qreader/entries.h"
#include "korv3/ai/net_edit.h"
#include "korv3/ai/net_object.h"
#include "korv3/ai/tests/ai_fixture.h"
#include "korv3/editor_save/tests/save_fixture.h"
#include "korv3/net_editor/net_editor.h"
#include "draxel/qpaths/mounts.h"

namespace {

using namespace korv3;
using namespace kv3test::ai;
using kv3test::write_file;

// Nodes stand in a row at x = 0, 1, 2 and so on. The count doubles as a mark by which a test knows
// which net was loaded.
std::string net_bytes(const char* name, std::int32_t nodes) {
    std::vector<Item> entries = net_header(106, name);
    for (std::int32_t i = 0; i < nodes; ++i) add_node(entries, i, placed(static_cast<float>(i), 0, {}));
    return encode(ai_file(std::move(entries)));
}

class NetViewers : public korv3::testing::SaveFixture {
protected:
    void SetUp() override {
        SaveFixture::SetUp();
        korv3::install_game_paths();
        qrdr::archives_reset();
        // waynet_01.qrd and n.qrd are near misses that must stay out of the file list, while
        // reg_01.qrd belongs in it.
        write_file(game() / "qbd" / "a.qbd",
                   kv3test::build_qbd({{"net_02.qrd", net_bytes("two", 2)},
                                       {"waynet_01.qrd", "w"},
                                       {"net_01.qrd", net_bytes("one", 1)},
                                       {"n.qrd", "x"},
                                       {"reg_01.qrd", net_bytes("reg", 1)}}));
        // Repeats net_01.qrd from the first archive and adds the same name in capitals.
        write_file(game() / "qbd" / "b.qbd",
                   kv3test::build_qbd({{"net_01.qrd", net_bytes("other one", 3)}, {"NET_01.qrd", "y"}}));
        ASSERT_TRUE(qrdr::archive_open("qbd\\a.qbd", false));
        ASSERT_TRUE(qrdr::archive_open("qbd\\b.qbd", false));
    }
    void TearDown() override {
        // Viewers and editor own net copies that are also in the global list, so they end before
        // clear_nets.
        net_view_window_close();
        net_editor_close();
        qnet::clear_nets();
        qrdr::archives_close(true);
        SaveFixture::TearDown();
        qutl::set_game_file_opener(nullptr);
        qutl::set_game_file_finder(nullptr);
    }
};

TEST_F(NetViewers, TheFileListHoldsEachNetFileNameOnce) {
    net_view_window();
    net_file_list_open();
    // net_01.qrd is in both archives but listed once. NET_01.qrd is kept as a name of its own, and
    // capitals sort first.
    EXPECT_EQ(net_file_names(),
              (std::vector<std::string>{"NET_01.qrd", "net_01.qrd", "net_02.qrd", "reg_01.qrd"}));
    EXPECT_TRUE(editor_window_is_open(&net_file_list_form()));
}

TEST_F(NetViewers, AChosenFileReplacesTheOneShownAndOkEndsIt) {
    net_view_window();
    NetViewer* viewer = net_view_window_viewer();
    ASSERT_NE(viewer, nullptr);
    net_file_list_open();
    for (const char* name : {"net_01.qrd", "net_02.qrd"}) {
        const auto& names = net_file_names();
        // Opened before the field is written, so the choice is the last thing set ahead of OK.
        net_file_list_open();
        // The list field's value is the chosen row.
        *net_file_list_form().fields[0].int_value =
            static_cast<int>(std::find(names.begin(), names.end(), name) - names.begin());
        net_file_list_ok();
        ASSERT_NE(viewer->shown, nullptr);
        EXPECT_EQ(net_view_form().fields.at(0).label, std::string("showing ") + name);
    }
    // Only the second is shown: one viewer copy among the nets.
    int copies = 0;
    // The mission's nets were not loaded here, so the edit nets found in the list are the viewer's
    // copies.
    for (qnet::Object* o : qnet::net_list()) copies += dynamic_cast<ai::CQAiNetEdit*>(o) != nullptr ? 1 : 0;
    EXPECT_EQ(copies, 1);
    // net_02.qrd was built with two nodes, so the second choice is the one on show.
    EXPECT_EQ(viewer->shown->net->table.size(), 2u);
    // OK ends the viewer along with its window, so the viewer pointer is not used after this.
    ASSERT_TRUE(net_view_form().press("OK"));
    EXPECT_EQ(net_view_window_viewer(), nullptr);
    EXPECT_TRUE(net_viewers().empty());
    EXPECT_FALSE(editor_window_is_open(&net_view_form()));
}

TEST_F(NetViewers, ARunningNetIsShownOnce) {
    ai::load_mission_nets();
    auto* running = dynamic_cast<ai::AiNet*>(qnet::find_net(1));
    ASSERT_NE(running, nullptr);
    // Both live on the stack while the shared list points to them, so they must be removed before
    // the test returns.
    NetViewer first;
    NetViewer second;
    net_viewer_add(&first);
    net_viewer_add(&second);
    first.show(running);
    ASSERT_NE(first.shown, nullptr);
    ShownNet* before = first.shown;
    first.show(running);
    EXPECT_EQ(first.shown, before);  // the same copy, nothing new
    second.show(running);
    EXPECT_EQ(second.shown, nullptr);  // another viewer shows it already
    net_viewer_remove(&first);
    net_viewer_remove(&second);
    // Removing a viewer also ends the copy it was showing.
    EXPECT_EQ(first.shown, nullptr);
    EXPECT_TRUE(net_viewers().empty());
}

}  // namespace
