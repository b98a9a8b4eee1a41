// The KV3_EDIT_SAVE_AT test door: a mission started from MODS for editing
// opens the editor on its first frame and, on the given frame, saves net_01
// into the campaign's new copy, answering the save prompt itself.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "draxel/qarchive/archive.h"
#include "draxel/qreader/entries.h"
#include "korv3/ai/net_edit.h"
#include "korv3/ai/net_object.h"
#include "korv3/ai/tests/ai_fixture.h"
#include "korv3/editor_save/save_services.h"
#include "korv3/editor_save/tests/save_fixture.h"
#include "korv3/mods/mods_settings.h"
#include "korv3/net_editor/mods_edit.h"
#include "korv3/net_editor/net_editor.h"
#include "upgrades/editor/editor.h"

namespace {

using namespace korv3;
using namespace kv3test::ai;
using kv3test::write_file;

// Besides the base fixture's folders, the test needs the archive table, the net editor commands
// and the save services set up, and TearDown takes them apart again because they are process-wide.
class EditSaveAt : public korv3::testing::SaveFixture {
protected:
    void SetUp() override {
        SaveFixture::SetUp();
        korv3::install_game_paths();
        qrdr::archives_reset();
        install_net_editor();
        join_editor_saves(wf(), true);
    }
    void TearDown() override {
        // An environment variable outlives the test, so a later one in the same process would see
        // it too.
        unsetenv("KV3_EDIT_SAVE_AT");
        mods_edit_end();
        editor_mission_end();
        leave_editor_saves();
        editor_net_commands() = EditorNetCommands{};
        qnet::clear_nets();
        qrdr::archives_close(true);
        open_mods_at_start() = false;
        SaveFixture::TearDown();
        // Both are process-wide pointers, so they are cleared for whatever test runs next.
        qutl::set_game_file_opener(nullptr);
        qutl::set_game_file_finder(nullptr);
    }
};

TEST_F(EditSaveAt, TheGivenFrameSavesNet01IntoTheCampaignsCopy) {
    std::vector<Item> entries = net_header(106, "net_01");
    add_node(entries, 0, placed(0, 0, {}));
    const std::string original = encode(ai_file(std::move(entries)));
    write_file(game() / "qbd" / "reader.qbd", kv3test::build_qbd({{"net_01.qrd", original}}));
    ASSERT_TRUE(qrdr::archive_open("qbd\\reader.qbd", false));
    ai::load_mission_nets();

    // The count starts after the opening frame, so with "2" the save falls on the third
    // editor_frame call below.
    setenv("KV3_EDIT_SAVE_AT", "2", 1);
    mods_edit_begin("kv3", {}, 1);
    ::testing::internal::CaptureStdout();
    editor_frame();  // the first frame opens the editor
    EXPECT_EQ(editor_state().on, 1);
    editor_frame();  // counted 1
    editor_frame();  // counted 2: the save
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("kv3: Save as answered with \"Korvash 3, my edit\" (KV3_EDIT_SAVE_AT)\n"), std::string::npos)
        << out;
    // Cuts one line out of the captured output, from its prefix up to the newline.
    const std::size_t line = out.find("kv3: editor: ");
    ASSERT_NE(line, std::string::npos) << out;
    const std::string said = out.substr(line, out.find('\n', line) - line);
    // "; running now" is 13 characters. The prefix found above is 13 long as well, so the
    // subtraction cannot go below zero.
    EXPECT_EQ(said.substr(said.size() - 13), "; running now") << said;
    EXPECT_EQ(editor_state().on, 0);
    EXPECT_EQ(*net_edited(), nullptr);
    // Opens the campaign copy on its own, apart from the reader's archive table, to see what is on
    // disk.
    qutl::Archive copy;
    copy.init();
    ASSERT_TRUE(copy.open((mods() / "Korvash 3, my edit" / "qbd" / "reader.qbd").string().c_str()));
    ASSERT_TRUE(copy.read_index());
    // Index 0 is a valid hit; a missing entry gives a negative index.
    EXPECT_GE(copy.find_entry("net_01.qrd"), 0);
    copy.close();
    copy.destroy();
}

}  // namespace
