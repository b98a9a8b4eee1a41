/*
 * Follows an edited net from memory into an archive on disk. Each test writes a small reader.qbd
 * into the fixture's game folder, opens it, puts a net into the net_edited() slot and calls
 * net_editor_save. The outcome is read from the message line and from the copy under the mods
 * folder, which entry_of opens on its own, not through the reader. The source archive must be open
 * before the save, since that is where the place for the net's file is looked up.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "draxel/qarchive/archive.h"
#include "draxel/qreader/entries.h"
#include "korv3/ai/net_edit.h"
#include "korv3/ai/net_object.h"
#include "korv3/ai/tests/ai_fixture.h"
#include "korv3/editor_save/tests/save_fixture.h"
#include "korv3/net_editor/net_editor.h"
#include "upgrades/editor/editor_message.h"

namespace {

using namespace korv3;
using namespace kv3test::ai;
using kv3test::write_file;

// The version is a parameter because it decides what happens after a save: 106 runs at once, 107
// is only written.
std::string net_bytes(std::int32_t version, const char* name, std::vector<std::pair<std::int32_t, Item>> nodes) {
    std::vector<Item> entries = net_header(version, name);
    for (auto& [number, entry] : nodes) add_node(entries, number, std::move(entry));
    return encode(ai_file(std::move(entries)));
}

// The entry's bytes in the archive at `path`, empty when it is not there.
std::string entry_of(const std::filesystem::path& path, const char* name) {
    qutl::Archive archive;
    archive.init();
    if (!archive.open(path.string().c_str()) || !archive.read_index()) return {};
    std::string bytes;
    const std::int32_t i = archive.find_entry(name);
    if (i >= 0) {
        // size goes in as the buffer's capacity and is passed by address for the call to update; a
        // non-zero result means the read failed, and the partial bytes are dropped.
        std::uint32_t size = archive.index[i].size;
        bytes.assign(size, '\0');
        if (archive.read_entry(i, bytes.data(), &size) != 0) bytes.clear();
    }
    archive.close();
    archive.destroy();
    return bytes;
}

class NetSave : public korv3::testing::SaveFixture {
protected:
    void SetUp() override {
        SaveFixture::SetUp();
        korv3::install_game_paths();
        qrdr::archives_reset();
    }
    void TearDown() override {
        // The shown net owns an edit net that is also in the global net list, so the editor lets
        // go of it before the list is cleared.
        net_editor_close();
        qnet::clear_nets();
        qrdr::archives_close(true);
        SaveFixture::TearDown();
        qutl::set_game_file_opener(nullptr);
        qutl::set_game_file_finder(nullptr);
    }
    // The file is always written to qbd/reader.qbd; path only sets the name under which it is
    // opened.
    void open_reader(const std::vector<kv3test::QbdRow>& rows, const char* path = "qbd\\reader.qbd") {
        write_file(game() / "qbd" / "reader.qbd", kv3test::build_qbd(rows));
        ASSERT_TRUE(qrdr::archive_open(path, false));
    }
    std::filesystem::path saved_reader() const { return mods() / "editor edits" / "qbd" / "reader.qbd"; }
};

TEST_F(NetSave, AnEditedRunningNetIsRewrittenIntoTheEditsModAndRunsNow) {
    const std::string original = net_bytes(106, "net_01", {{0, placed(0, 0, {1})}, {1, placed(10, 0, {})}});
    // alpha.qrd is there to show that an entry the editor never touched comes through the save
    // unchanged.
    open_reader({{"alpha.qrd", "AAAA"}, {"net_01.qrd", original}});
    ai::load_mission_nets();
    qnet::Object* running = qnet::find_net(1);
    ASSERT_NE(running, nullptr);

    // Row 1 is the running net, after "New Net" in row 0.
    net_picker().selected = 1;
    net_editor_pick();
    ASSERT_EQ(net_picker().rows.size(), 2u);
    net_editor_picked();
    ShownNet* shown = *net_edited();
    ASSERT_NE(shown, nullptr);
    ai::CQAiNetEdit* net = shown->net;
    // Add a node, move it, link the first node to it.
    ai::NetNode* added = net->add_node(nullptr);
    const float at[3] = {20.0f, 0.0f, 5.0f};
    ASSERT_TRUE(added->set_position(at));
    // The link starts at node 1. The added node is number 2, so the net now has three nodes.
    ASSERT_TRUE(net->node_by_index(1)->add_link(added));

    net_editor_save();
    const std::string& said = editor_message_line();
    // Checked first because size() - 13 would wrap around for a shorter message.
    ASSERT_GE(said.size(), std::string("; running now").size()) << said;
    EXPECT_EQ(said.substr(said.size() - 13), "; running now") << said;
    // The running net 1 is now the one compiled from the edited copy.
    ASSERT_NE(qnet::find_net(1), nullptr);
    // The table had two entries when loaded; three mean that the running net was replaced by the
    // saved one.
    EXPECT_EQ(qnet::find_net(1)->table.size(), 3u);
    const std::string written = entry_of(saved_reader(), "net_01.qrd");
    ASSERT_FALSE(written.empty());
    EXPECT_NE(written, original);
    // Node entries are named by number in the file, so the added node 2 shows as node_02.
    EXPECT_NE(written.find("node_02"), std::string::npos);
    // The other entries of the archive are kept.
    EXPECT_EQ(entry_of(saved_reader(), "alpha.qrd"), "AAAA");
}

TEST_F(NetSave, OnlyBehaviourNetsRunNow) {
    open_reader({{"net_01.qrd", net_bytes(107, "net_01", {{0, placed(0, 0, {})}})}});
    *net_edited() = shown_net_make(new ai::CQAiNetEdit(1, nullptr, false));
    net_editor_save();
    const std::string& said = editor_message_line();
    // Both checks are needed: the save itself succeeds, and just the part about running is
    // missing.
    EXPECT_EQ(said.find("not saved"), std::string::npos) << said;
    EXPECT_EQ(said.find("; running now"), std::string::npos) << said;
}

TEST_F(NetSave, ANewNetGoesBesideAnEntryOfTheNetFileShape) {
    struct Case {
        const char* other_entry;
        bool saved;
    };
    // A new net has no entry of its own, so it goes into an archive that already holds a net file.
    // NET_01.QRD counts in spite of its capitals; net_1.qrd, with one digit, does not.
    for (const Case c : {Case{"NET_01.QRD", true}, Case{"net_1.qrd", false}}) {
        open_reader({{"alpha.qrd", "AAAA"}, {c.other_entry, net_bytes(106, "net_01", {})}});
        const float at[3] = {1.0f, 2.0f, 3.0f};
        *net_edited() = net_editor_new_net(7, at);
        net_editor_save();
        if (c.saved) {
            EXPECT_EQ(editor_message_line().find("not saved"), std::string::npos) << editor_message_line();
            // Net 7 is written as net_07.qrd, with two digits, and its first node as node_00.
            EXPECT_NE(entry_of(saved_reader(), "net_07.qrd").find("node_00"), std::string::npos);
        } else {
            EXPECT_EQ(editor_message_line(), "not saved: the net's file is in no open archive") << c.other_entry;
        }
        net_editor_close();
        // The next round writes the same reader.qbd again, so the archive is closed and the table
        // emptied first.
        qrdr::archives_close(true);
        qrdr::archives_reset();
    }
}

TEST_F(NetSave, AnArchivePathOutsideTheGameFoldersIsRefused) {
    const std::string original = net_bytes(106, "net_01", {{0, placed(0, 0, {})}});
    write_file(game() / "qbd" / "reader.qbd", kv3test::build_qbd({{"net_01.qrd", original}}));
    // The same file as in the other tests, but opened by its full path. A mod mirrors paths
    // relative to the game folder, and this one has no such place.
    const std::string absolute = (game() / "qbd" / "reader.qbd").string();
    ASSERT_TRUE(qrdr::archive_open(absolute.c_str(), false));
    *net_edited() = shown_net_make(new ai::CQAiNetEdit(1, nullptr, false));
    net_editor_save();
    EXPECT_EQ(editor_message_line(), "not saved: " + absolute + " is not a path inside the game's folders");
    // The refusal comes before anything is written.
    EXPECT_FALSE(std::filesystem::exists(saved_reader()));
}

}  // namespace
