/*
 * Tests the net editor's two node windows and the record functions of aiv.qrd beneath them. The
 * record tests build small files with the writer, change them and compare bytes or names. The
 * window tests select a point of net 7, run a row of the net menu, set the values behind the
 * window and press OK. The Saves services stand in for the disk: a save is recorded, and keep
 * makes its bytes the next aiv.qrd to be read, so one test can add vehicles in a row.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "draxel/qpaths/mounts.h"
#include "draxel/qtwod/host.h"
#include "korv3/ai/aiv_edit.h"
#include "korv3/ai/net_edit.h"
#include "korv3/ai/net_view.h"
#include "korv3/ai/tests/ai_fixture.h"
#include "korv3/editor_save/editor_save.h"
#include "korv3/editor_save/save_changes.h"
#include "korv3/editor_save/save_services.h"
#include "korv3/editor_windows/editor_windows.h"
#include "korv3/editor_windows/node_windows.h"
#include "korv3/net_editor/net_editor.h"
#include "testing/qbd_writer.h"
#include "testing/testing.h"
#include "upgrades/editor/editor_message.h"
#include "upgrades/editor/tests/editor_fakes.h"

namespace {

using namespace korv3;
using namespace kv3test::ai;
namespace q = kv3test::qrd;
using Bytes = std::vector<std::uint8_t>;

Bytes bytes_of(const q::Item& item) {
    const std::string s = q::encode(item);
    return Bytes(s.begin(), s.end());
}

// A record's value list: home net, place, yaw, team, then the settings.
q::Item record(std::int32_t net, std::vector<q::Item> settings = {}) {
    std::vector<q::Item> items = {q::whole(net), q::list({q::decimal(1), q::decimal(2), q::decimal(3)}),
                                  q::decimal(0), q::whole(1)};
    for (q::Item& s : settings) items.push_back(std::move(s));
    return q::list(std::move(items));
}

// The file is one outer list whose first item is a flat list of name, record, name, record.
// Whatever stands in `after` follows that list, and an edit has to leave it alone.
Bytes aiv_file(std::vector<q::Item> pairs, std::vector<q::Item> after = {}) {
    std::vector<q::Item> top = {q::list(std::move(pairs))};
    for (q::Item& a : after) top.push_back(std::move(a));
    const Bytes file = bytes_of(q::list(std::move(top)));
    // Keeps the seeds small: the file with 999 records is left out.
    if (file.size() < 4096)
        kv3test::save_seed("fuzz_aiv_with_record", "aiv-" + std::to_string(file.size()),
                           std::string(file.begin(), file.end()));
    return file;
}

std::vector<std::string> names_of(const Bytes& file) {
    std::vector<AivRecordPlace> places;
    std::size_t end = 0;
    std::vector<std::string> names;
    // A file that does not index gives a name no record has, so a comparison fails with a readable
    // text instead of an empty list.
    if (!aiv_index_records(file.data(), file.size(), places, end)) return {"(does not index)"};
    for (const AivRecordPlace& p : places) names.push_back(p.name);
    return names;
}

// Settings are the items after a record's first four, and count is how many there are. The first
// record whose name is the type, an underscore and a number decides, even when it has none:
// tank_01 without settings gives 0 although tank_02 has some. "tanker_01" and a bare "tank" are
// not of the type.
TEST(AivRecords, TheFirstRecordOfTheTypeGivesTheSettings) {
    const q::Item settings = q::list({q::text("pilot"), q::text("Ace")});
    struct Case {
        const char* what;
        Bytes file;
        std::uint32_t count;
    };
    const Case cases[] = {
        {"settings copied", aiv_file({q::text("Tank_01"), record(3, {settings, q::whole(9)})}), 2},
        {"case ignored", aiv_file({q::text("TANK_07"), record(3, {settings})}), 1},
        {"first record has none",
         aiv_file({q::text("tank_01"), record(3), q::text("tank_02"), record(3, {settings})}), 0},
        {"other types pass",
         aiv_file({q::text("tanker_01"), record(3, {settings}), q::text("tank"), record(3, {settings})}), 0},
    };
    for (const Case& c : cases) {
        const AivTemplate t = aiv_settings_template(c.file, "tank");
        EXPECT_EQ(t.count, c.count) << c.what;
        // The bytes are compared for the case with two settings. They are the encoded items end to
        // end, with no list around them, ready to be put into a new record.
        if (c.count == 2) {
            Bytes want = bytes_of(settings);
            const Bytes nine = bytes_of(q::whole(9));
            want.insert(want.end(), nine.begin(), nine.end());
            EXPECT_EQ(t.bytes, want) << c.what;
        }
    }
}

// A name counts as taken whatever its case: with tank_01 and TANK_02 in the file, the next is
// tank_03.
TEST(AivRecords, FreeNamesAreCaseBlindAndNeverShared) {
    EXPECT_EQ(aiv_free_record_name(aiv_file({q::text("tank_01"), record(1), q::text("TANK_02"), record(1)}),
                                   "tank"),
              "tank_03");
    std::vector<q::Item> all;
    for (int i = 1; i <= 999; ++i) {
        char name[16];
        // At least two digits, so 7 gives tank_07 and 100 gives tank_100.
        std::snprintf(name, sizeof name, "tank_%02d", i);
        all.push_back(q::text(name));
        all.push_back(record(1));
    }
    // With 1 to 999 used up, the name falls back to the type with "_new".
    EXPECT_EQ(aiv_free_record_name(aiv_file(all), "tank"), "tank_new");
    // The old game took "_new" again, so two vehicles shared one name.
    all.push_back(q::text("TANK_NEW"));
    all.push_back(record(1));
    // Once "_new" is taken as well there is no name at all, and a caller has to deal with the
    // empty result.
    EXPECT_EQ(aiv_free_record_name(aiv_file(all), "tank"), std::nullopt);
}

TEST(AivRecords, TheNewRecordIsAppendedAndTheRestKept) {
    const Bytes old_file = aiv_file({q::text("tank_01"), record(3)}, {q::whole(77)});
    const float at[3] = {5, 6, 7};
    // An empty template leaves just the four fixed items: net, place, heading and team. The
    // heading goes in as given, 90 in and 90 out.
    const Bytes rec = aiv_new_record(4, at, 90.0f, 2, AivTemplate{});
    EXPECT_EQ(rec, bytes_of(q::list({q::whole(4), q::list({q::decimal(5), q::decimal(6), q::decimal(7)}),
                                     q::decimal(90), q::whole(2)})));
    // Compared with a whole file encoded afresh, so the lists around the new record have to be
    // right too, and the 77 behind the pairs has to keep its place.
    const Bytes file = aiv_with_record(old_file, "tank_02", rec);
    EXPECT_EQ(file, aiv_file({q::text("tank_01"), record(3), q::text("tank_02"),
                              q::list({q::whole(4), q::list({q::decimal(5), q::decimal(6), q::decimal(7)}),
                                       q::decimal(90), q::whole(2)})},
                             {q::whole(77)}));
    // Bytes that do not index give an empty result, which a caller can tell from a file.
    EXPECT_TRUE(aiv_with_record(Bytes{1, 2, 3}, "x", rec).empty());
}

// The editor's services as a test keeps them: aiv.qrd served from memory,
// the save prompt passed, and the saves recorded.
struct Saves {
    static Bytes& aiv() {
        static Bytes b;
        return b;
    }
    static std::vector<Bytes>& saved() {
        static std::vector<Bytes> s;
        return s;
    }
    static bool read(std::string& path, AivBytes& bytes) {
        // An empty buffer stands for a mission without an aiv.qrd. The test of that message relies
        // on it.
        if (aiv().empty()) return false;
        path = "qbd\\w1\\mission.qbd";
        bytes = aiv();
        return true;
    }
    static bool ready(EditorSaveOperation) { return true; }
    static ai::NetSave save(const std::string&, const std::string& entry, const AivBytes& bytes, bool) {
        ai::NetSave r;
        // Saves of other entries are neither recorded nor reported as done.
        if (entry != "aiv.qrd") return r;
        saved().push_back(bytes);
        r.status = 1;
        // This text comes back in the editor's message after the vehicle's own part.
        r.texts[2] = "Saved to mods\\copy\\qbd\\w1\\mission.qbd";
        return r;
    }
    // The saved bytes replace what read serves. Without this, a second vehicle would be built on
    // the old file and the first one lost.
    static void keep(const std::string&, const AivBytes& bytes) { aiv() = bytes; }
};

// Opens net 7 with two nodes, node 0 at x 0 and node 1 at x 10, with the editor's services
// replaced by Saves.
class NodeWindows : public AiFixture {
protected:
    void SetUp() override {
        AiFixture::SetUp();
        qtwod::set_current_host(&host_);
        set_editor_hooks(&game_);
        install_net_editor();
        install_editor_windows();
        EditorServices s;
        s.read_aiv = Saves::read;
        s.save_ready = Saves::ready;
        s.save_changes = Saves::save;
        s.keep_saved = Saves::keep;
        set_editor_services(s);
        // These buffers are function statics and live on between tests, so they are emptied here.
        Saves::aiv().clear();
        Saves::saved().clear();
        std::vector<Item> entries = net_header(106, "seven");
        add_node(entries, 0, placed(0, 0, {1}));
        add_node(entries, 1, placed(10, 0, {}));
        // The net's file has to be there before the edit of net 7 is made from it.
        put("net_07", ai_file(std::move(entries)));
        *net_edited() = shown_net_make(new ai::CQAiNetEdit(7, nullptr, false));
        shown_net_run(net_edited());
    }
    void TearDown() override {
        editor_mission_end();
        // Empties the open list, so a window a test left open does not reach the next one.
        editor_windows().clear();
        set_editor_services(EditorServices{});
        set_editor_hooks(nullptr);
        qtwod::set_current_host(nullptr);
        AiFixture::TearDown();
    }
    void pick(std::size_t point) {
        ShownNet& s = **net_edited();
        // Replaces the whole selection with one point. The pointer belongs to the view and is good
        // only as long as this net is shown.
        s.view->selected = {s.view->points[point].get()};
    }
    // Runs the net menu's row with that text.
    void press_row(const char* text) {
        const EditorMenu& menu = net_menu();
        // Rows are matched by their full text, leading blank included. If none matches, nothing
        // runs, and the test fails at its next check.
        for (int i = 0; i < menu.count; ++i)
            if (std::string(menu.rows[i].text) == text) menu.rows[i].command(0, menu);
    }

    korv3::testing::MeasuringHost host_;
    korv3::testing::RecordingEditor game_;
};

// Tries the row without a selection first, then adds two vehicles of one type and checks that each
// gets the next free number.
TEST_F(NodeWindows, AddVehWritesTheRecordUnderTheTypesFirstFreeName) {
    press_row(" Add veh to node");
    EXPECT_EQ(editor_message_line(), "Select a node first");
    EXPECT_FALSE(editor_window_is_open(&node_vehicle_state().window));
    Saves::aiv() = aiv_file({q::text("notmech_01"), record(3)});
    pick(1);
    press_row(" Add veh to node");
    NodeVehicleState& s = node_vehicle_state();
    ASSERT_TRUE(editor_window_is_open(&s.window));
    EXPECT_EQ(s.window.title, "Node Edit - Vehicle");
    // The window starts from the selected node's place: node 1 lies at x 10.
    EXPECT_EQ(s.x, 10.0f);
    // A type that the game cannot make: the record is saved all the same.
    s.types = {"notmech"};
    // Past the end of the list, which has one type. The record below is still named after
    // "notmech", so a stale index must not be used as it is.
    s.type_index = 5;
    s.side = 1;
    // The value was set behind the window's back, so the change has to be told by hand. The side
    // counts from 0 and the team from 1: side 1 gives team 2.
    s.window.field_changed(s.window.fields.back());
    EXPECT_EQ(s.team, 2);
    ASSERT_TRUE(s.window.press("OK"));
    ASSERT_EQ(Saves::saved().size(), 1u);
    EXPECT_EQ(names_of(Saves::saved()[0]), (std::vector<std::string>{"notmech_01", "notmech_02"}));
    // The message joins two results: the vehicle could not be made in the running game, and the
    // record was saved anyway.
    EXPECT_EQ(editor_message_line(),
              "notmech_02 on net 7: not made; Saved to mods\\copy\\qbd\\w1\\mission.qbd");
    EXPECT_FALSE(editor_window_is_open(&s.window));
    // The second builds on the working copy.
    press_row(" Add veh to node");
    s.types = {"notmech"};
    ASSERT_TRUE(s.window.press("OK"));
    ASSERT_EQ(Saves::saved().size(), 2u);
    // notmech_02 is in the second save because the first was kept as the working copy.
    EXPECT_EQ(names_of(Saves::saved()[1]),
              (std::vector<std::string>{"notmech_01", "notmech_02", "notmech_03"}));
}

// No aiv.qrd is served here, so OK has nothing to add a record to. It says so and saves nothing.
TEST_F(NodeWindows, AddVehWithoutAnAivSaysSo) {
    pick(0);
    press_row(" Add veh to node");
    ASSERT_TRUE(node_vehicle_state().window.press("OK"));
    EXPECT_EQ(editor_message_line(), "no aiv.qrd in the open archives");
    EXPECT_TRUE(Saves::saved().empty());
}

// The window edits values of its own, and the node takes them at OK. Nothing is saved by that: the
// net is marked dirty, and Save Changes writes it.
TEST_F(NodeWindows, NodeParamsPutsTheValuesOnTheNodeAtOk) {
    pick(1);
    press_row(" Node Params");
    NodeParamsState& s = node_params_state();
    ASSERT_TRUE(editor_window_is_open(&s.window));
    EXPECT_EQ(s.window.title, "Node Parameters: node_01");
    ASSERT_EQ(s.window.fields.size(), 19u);
    s.placed = false;
    s.x = 44.0f;
    s.edit.speed_on = 1;
    s.edit.speed = 3.5f;
    // Zero means that no value is given, so arrange_given comes out false below.
    s.edit.arrange = 0.0f;
    // Given and value are separate: a hidden of false that was given has to stay given.
    s.edit.hidden_given = true;
    s.edit.hidden = false;
    s.name = "gate keeper";
    ASSERT_TRUE(s.window.press("OK"));
    ai::CQAiNetEdit* net = (*net_edited())->net;
    const ai::NodeRecord& r = net->node_by_index(1)->record;
    // Clearing `placed` is what makes the node kind 1.
    EXPECT_EQ(r.kind, 1);
    EXPECT_EQ(r.x, 44.0f);
    EXPECT_EQ(r.speed_on, 1);
    EXPECT_EQ(r.speed, 3.5f);
    EXPECT_FALSE(r.arrange_given);
    EXPECT_TRUE(r.hidden_given);
    EXPECT_EQ(r.display_name, std::optional<std::string>("gate keeper"));
    EXPECT_FALSE(r.gate.has_value());
    EXPECT_TRUE(net->dirty());
    EXPECT_EQ(editor_message_line(), "node_1 set; Save Changes keeps it");
}

// The old window kept the node itself; when the net editor left the net the
// node was freed and OK wrote into it. The net and number are kept, and a
// node gone is never touched.
TEST_F(NodeWindows, NodeParamsLeavesANodeOfANetNoLongerEdited) {
    pick(1);
    press_row(" Node Params");
    NodeParamsState& s = node_params_state();
    s.x = 99.0f;
    // The net that takes its place has the same number and a node 1 as well, so comparing numbers
    // alone would let the write through. The new node keeps the x of 10 from its file.
    shown_net_end(*net_edited());
    *net_edited() = shown_net_make(new ai::CQAiNetEdit(7, nullptr, false));
    ASSERT_TRUE(s.window.press("OK"));
    EXPECT_EQ((*net_edited())->net->node_by_index(1)->record.x, 10.0f);
    EXPECT_EQ(editor_message_line(), "node_1 is no longer in the net being edited; nothing set");
    EXPECT_FALSE(editor_window_is_open(&s.window));
}

// Through the editor's real Save Changes: the mission's archive is copied
// into the editor's campaign copy with aiv.qrd holding the new record under
// the type's first name.
TEST_F(NodeWindows, AddVehSavesAivQrdIntoTheCopysArchive) {
    kv3test::TempDir dir;
    // The mount list is program-wide and is put back at the end of the test.
    const Mounts saved = mount_list();
    Mounts m;
    m.write_folder = (dir / "user").string();
    m.folders = {(dir / "game").string()};
    set_mount_list(m);
    const Bytes old_aiv = aiv_file({q::text("player"), record(0)});
    kv3test::write_file(dir / "game" / "qbd" / "w1" / "mission.qbd",
                        kv3test::build_qbd({{"aiv.qrd", std::string(old_aiv.begin(), old_aiv.end())}}));
    // Marks "copy" as a folder the editor made, so the save can go into it.
    kv3test::write_file(dir / "user" / "mods" / "copy" / "kv3-editor.txt", "made\n");
    editor_save_name() = "copy";
    // Puts the real saving in place of the fake one. Saves still serves aiv.qrd and takes the kept
    // bytes.
    join_editor_saves(m.write_folder, false);
    Saves::aiv() = old_aiv;
    pick(1);
    press_row(" Add veh to node");
    // The file has no truck yet, so the name starts at truck_01.
    node_vehicle_state().types = {"truck"};
    ASSERT_TRUE(node_vehicle_state().window.press("OK"));
    std::vector<std::uint8_t> image;
    {
        const std::string bytes =
            kv3test::read_file(dir / "user" / "mods" / "copy" / "qbd" / "w1" / "mission.qbd");
        image.assign(bytes.begin(), bytes.end());
    }
    // The archive's one entry.
    ASSERT_GT(image.size(), 8u + 148u);
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
    // Read from the end of the image: the entry starts 8 + 148 bytes before it, with the data's
    // offset first and its size next.
    std::memcpy(&offset, image.data() + image.size() - 8 - 148, 4);
    std::memcpy(&size, image.data() + image.size() - 8 - 148 + 4, 4);
    // Checked before the slice below, so a wrong offset fails the test instead of reading outside
    // the image.
    ASSERT_LE(std::size_t{offset} + size, image.size());
    const Bytes saved_aiv(image.begin() + offset, image.begin() + offset + size);
    EXPECT_EQ(names_of(saved_aiv), (std::vector<std::string>{"player", "truck_01"}));
    EXPECT_EQ(Saves::aiv(), saved_aiv);  // the working copy
    // The path has forward slashes here, while the text of Saves::save has backslashes, so this
    // message can only come from the real save.
    EXPECT_NE(
        editor_message_line().find("truck_01 on net 7: not made; Saved to mods/copy/qbd/w1/mission.qbd"),
        std::string::npos)
        << editor_message_line();
    // The fixture's TearDown does not undo the joined saves, the copy's name or the mounts, so the
    // test does it itself.
    leave_editor_saves();
    editor_save_name().clear();
    set_mount_list(saved);
}

}  // namespace
