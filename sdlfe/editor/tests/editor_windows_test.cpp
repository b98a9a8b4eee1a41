// The editor's TELEPORT, EDIT WEAPONS and Node Edit - Vehicle windows drawn
// headless with Dear ImGui over a recording game: opened from the editor's
// menu rows, their OK clicked with the mouse, and what they write read back.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "draxel/qreader/entries.h"
#include "draxel/qtwod/host.h"
#include "headless_imgui.h"
#include "korv3/ai/aiv_edit.h"
#include "korv3/ai/net_edit.h"
#include "korv3/ai/net_view.h"
#include "korv3/ai/tests/ai_fixture.h"
#include "korv3/editor_save/tests/save_fixture.h"
#include "korv3/editor_windows/edit_weapons.h"
#include "korv3/editor_windows/editor_windows.h"
#include "korv3/editor_windows/node_windows.h"
#include "korv3/editor_windows/teleport.h"
#include "korv3/mechtables/mech_tables.h"
#include "korv3/mechtables/tests/invented_tables.h"
#include "korv3/mechtables/weapon_table.h"
#include "korv3/mods/campaigns/campaigns.h"
#include "korv3/net_editor/net_editor.h"
#include "sdlfe/editor/editor_ui.h"
#include "testing/qbd_writer.h"
#include "testing/qrd_writer.h"
#include "upgrades/editor/editor.h"
#include "upgrades/editor/tests/editor_fakes.h"

namespace sdlfe {
namespace {

namespace fs = std::filesystem;
namespace q = kv3test::qrd;
using kv3test::read_file;
using kv3test::write_file;
using testing::HeadlessImgui;

// The player stands at (10, 20, 30); the moves are kept.
class StandingPlayer : public korv3::TeleportHooks {
public:
    bool current_position(float out[3]) override {
        out[0] = 10.0f;
        out[1] = 20.0f;
        out[2] = 30.0f;
        return true;
    }
    // A move is recorded and doesn't change what current_position answers.
    void move_to(float x, float y, float z, float heading) override { moves.push_back({x, y, z, heading}); }
    std::vector<std::vector<float>> moves;
};

// Puts a recording game, a standing player and a measuring host behind the editor's windows, for
// tests that go from a menu row to the written file. The hooks are global pointers to members of
// this fixture, so TearDown takes them back before the members are destroyed.
class EditorWindows : public korv3::testing::SaveFixture {
protected:
    void SetUp() override {
        SaveFixture::SetUp();
        qtwod::set_current_host(&host_);
        korv3::set_editor_hooks(&game_);
        korv3::set_teleport_hooks(&player_);
        korv3::install_editor_windows();
    }
    void TearDown() override {
        // Anything still queued runs while the hooks and the host are set, and before the window
        // list is emptied.
        korv3::editor_run_deferred();
        korv3::editor_windows().clear();
        korv3::set_teleport_hooks(nullptr);
        // Set by the weapons test alone, but taken back here so that a failed ASSERT in it can't
        // leave the tables in place.
        korv3::set_stock_tables(nullptr);
        korv3::set_editor_hooks(nullptr);
        qtwod::set_current_host(nullptr);
        qrdr::archives_end();
        SaveFixture::TearDown();
    }
    void frame() { ui.frame(draw_editor_windows); }
    // Runs the queue after the release, so a button's function has done its work, file writing
    // included, when this returns.
    void click(float x, float y) {
        HeadlessImgui::move_to(x, y);
        frame();
        HeadlessImgui::button(true);
        frame();
        HeadlessImgui::button(false);
        frame();
        korv3::editor_run_deferred();
    }
    // Runs the editor menu's row of that text.
    static void choose(const char* text) {
        // Compares the row's full text, leading space included, as in " TELEPORT". A text that
        // matches no row does nothing, which the tests notice by asserting that the window is
        // open.
        const korv3::EditorMenu& menu = korv3::editor_main_menu();
        for (int i = 0; i < menu.count; ++i)
            if (std::string(menu.rows[i].text) == text) menu.rows[i].command(0, menu);
    }
    // Clicks the window's first button (its line is the last of the window).
    void click_first_button(const char* title) {
        // An auto-sized window takes its size over its first frames.
        for (int i = 0; i < 3; ++i) frame();
        ImGuiWindow* w = HeadlessImgui::window(title);
        // A failed ASSERT leaves this helper only; the calling test goes on to its own checks.
        ASSERT_NE(w, nullptr) << title;
        const float line = ImGui::GetFrameHeight();
        click(w->DC.CursorStartPos.x + 6.0f, w->DC.CursorStartPos.y + w->ContentSize.y - line / 2.0f);
    }

    HeadlessImgui ui;
    korv3::testing::MeasuringHost host_;
    korv3::testing::RecordingEditor game_;
    StandingPlayer player_;
};

TEST_F(EditorWindows, TeleportsOkWritesLocationQrdIntoTheEditorsCopy) {
    const std::string location = q::encode(q::list(
        {q::list({q::text("Gate"), q::list({q::list({q::decimal(100), q::decimal(5.3f), q::decimal(-3000)}),
                                            q::decimal(90)})})}));
    // The input sits inside an archive, while the result is read back as a loose file under the
    // copy, so the two can't be mixed up.
    write_file(game() / "qbd" / "w1" / "w1.qbd", kv3test::build_qbd({{"location.qrd", location}}));
    qrdr::archives_reset();
    ASSERT_TRUE(qrdr::archive_open((game() / "qbd" / "w1" / "w1.qbd").string().c_str(), false));
    write_file(mods() / "copy" / "kv3-editor.txt", "made\n");
    korv3::editor_save_name() = "copy";
    choose(" TELEPORT");
    ASSERT_TRUE(korv3::editor_window_is_open(&korv3::teleport_state().window));
    click_first_button("Teleport");
    // OK does two things: it moves the player, once, and it saves the places.
    ASSERT_EQ(player_.moves.size(), 1u);
    // The whole file is compared, so spacing counts: each number has one decimal and is
    // right-aligned in nine columns, as in four spaces and "100.0" or two and "-3000.0".
    EXPECT_EQ(read_file(mods() / "copy" / "qbd" / "w1" / "location.qrd"),
              "(\n  ;; LOCATION.QRD stores teleport data for this mission.\n"
              "  ;; Last updated Sep 20 1999 at 16:29:38.\n\n"
              "\"Gate\" ( (    100.0      5.3  -3000.0 )     90.0 )  ;; position/yaw\n"
              ")\n");
    EXPECT_FALSE(korv3::editor_window_is_open(&korv3::teleport_state().window));
}

TEST_F(EditorWindows, EditWeaponsOkWritesTheWeaponAndItsLine) {
    korv3::set_stock_tables(&kv3test::invented_stock_tables());
    const q::Item gun5 =
        q::list({q::text("NAME"), q::text("gun5"), q::text("DAMAGE"), q::list({q::decimal(5.0f)})});
    const std::string weapons =
        q::encode(q::list({q::list({q::text("BALLISTICS"), q::list({q::text("gun5"), gun5})})}));
    write_file(game() / "qbd" / "reader.qbd", kv3test::build_qbd({{"weapons.qrd", weapons}}));
    write_file(mods() / "copy" / "kv3-editor.txt", "made\n");
    // These two lines have to survive, as the weapon's line is added after them.
    write_file(mods() / "copy" / "mod.txt", "name=Copy\nkind=campaign\n");
    korv3::mods_edit_state().active = true;
    korv3::mods_edit_state().campaign = "copy";
    korv3::editor_save_name() = "copy";
    choose(" EDIT WEAPONS");
    ASSERT_TRUE(korv3::editor_window_is_open(&korv3::weapons_window().form)) << korv3::editor_message_line();
    // ImGui finds the window by its title, which differs from the menu row's text.
    click_first_button("New Weapon");
    EXPECT_FALSE(korv3::editor_window_is_open(&korv3::weapons_window().form))
        << korv3::weapons_window().message;
    EXPECT_EQ(read_file(mods() / "copy" / "mod.txt"),
              "name=Copy\nkind=campaign\nweapon=gun5_B ammo=no tech=clan\n");
    std::vector<std::uint8_t> table;
    std::string reason;
    // The saved archive is opened and its table read again, which proves more than that a file
    // exists; the old weapon has to be there beside the new one.
    ASSERT_TRUE(korv3::weapons_qrd_from_archive(read_file(mods() / "copy" / "qbd" / "reader.qbd"), "r", table,
                                                reason))
        << reason;
    EXPECT_EQ(korv3::weapon_table_keys(table.data(), table.size()),
              (std::vector<std::string>{"gun5", "gun5_B"}));
}

// The net editor's Add veh to node over net 7 of a recording game: its OK
// clicked gives aiv.qrd a record named after the type with _01.
struct AivStore {
    // The bytes are held in function-local statics because read and save are static and have no
    // object to keep them in.
    static std::vector<std::uint8_t>& aiv() {
        static std::vector<std::uint8_t> b;
        return b;
    }
    static std::vector<std::vector<std::uint8_t>>& saved() {
        static std::vector<std::vector<std::uint8_t>> s;
        return s;
    }
    // Gives the starting bytes on each call: save doesn't write back to aiv(), so a read after a
    // save still sees the first state.
    static bool read(std::string& path, korv3::AivBytes& bytes) {
        path = "qbd\\w1\\mission.qbd";
        bytes = aiv();
        return true;
    }
    static bool ready(korv3::EditorSaveOperation) { return true; }
    // Reports success with status 1 and keeps the bytes for the test, writing no file.
    static korv3::ai::NetSave save(const std::string&, const std::string&, const korv3::AivBytes& bytes,
                                   bool) {
        saved().push_back(bytes);
        korv3::ai::NetSave r;
        r.status = 1;
        r.texts[2] = "Saved";
        return r;
    }
};

// Sets up net 7 with one node as the edited net and routes the editor's reading and saving of
// aiv.qrd through AivStore, so the test sees the bytes that would be saved.
class NodeEditWindow : public kv3test::ai::AiFixture {
protected:
    void SetUp() override {
        AiFixture::SetUp();
        qtwod::set_current_host(&host_);
        korv3::set_editor_hooks(&game_);
        korv3::install_net_editor();
        korv3::install_editor_windows();
        korv3::EditorServices s;
        s.read_aiv = AivStore::read;
        s.save_ready = AivStore::ready;
        s.save_changes = AivStore::save;
        korv3::set_editor_services(s);
        AivStore::saved().clear();
        // One record, "player", to begin with, so an added one lands at index 1.
        const std::string aiv = q::encode(q::list({q::list({q::text("player"), q::list({q::whole(0)})})}));
        AivStore::aiv().assign(aiv.begin(), aiv.end());
        // Net 7's file is put in place under "net_07" before the net is made from the number 7.
        std::vector<q::Item> entries = kv3test::ai::net_header(106, "seven");
        kv3test::ai::add_node(entries, 0, kv3test::ai::placed(0, 0, {}));
        put("net_07", kv3test::ai::ai_file(std::move(entries)));
        *korv3::net_edited() = korv3::shown_net_make(new korv3::ai::CQAiNetEdit(7, nullptr, false));
        korv3::shown_net_run(korv3::net_edited());
    }
    void TearDown() override {
        korv3::editor_run_deferred();
        korv3::editor_mission_end();
        korv3::editor_windows().clear();
        // Default services replace the AivStore functions, which would otherwise stay set after
        // the test.
        korv3::set_editor_services(korv3::EditorServices{});
        korv3::set_editor_hooks(nullptr);
        qtwod::set_current_host(nullptr);
        AiFixture::TearDown();
    }
    void frame() { ui.frame(draw_editor_windows); }

    HeadlessImgui ui;
    korv3::testing::MeasuringHost host_;
    korv3::testing::RecordingEditor game_;
};

TEST_F(NodeEditWindow, ItsOkClickedWritesTheTypesFirstName) {
    korv3::ShownNet& shown = **korv3::net_edited();
    // The node is selected before the menu row runs, since the command is about adding to a node.
    shown.view->selected = {shown.view->points[0].get()};
    const korv3::EditorMenu& menu = korv3::net_menu();
    for (int i = 0; i < menu.count; ++i)
        if (std::string(menu.rows[i].text) == " Add veh to node") menu.rows[i].command(0, menu);
    ASSERT_TRUE(korv3::editor_window_is_open(&korv3::node_vehicle_state().window));
    // Replaced after the window opens but before it is drawn, so the list holds one known type and
    // the name checked below is certain.
    korv3::node_vehicle_state().types = {"truck"};
    for (int i = 0; i < 3; ++i) frame();
    ImGuiWindow* w = HeadlessImgui::window("Node Edit - Vehicle");
    ASSERT_NE(w, nullptr);
    HeadlessImgui::move_to(w->DC.CursorStartPos.x + 6.0f,
                           w->DC.CursorStartPos.y + w->ContentSize.y - ImGui::GetFrameHeight() / 2.0f);
    frame();
    HeadlessImgui::button(true);
    frame();
    HeadlessImgui::button(false);
    frame();
    korv3::editor_run_deferred();
    ASSERT_EQ(AivStore::saved().size(), 1u);
    std::vector<korv3::AivRecordPlace> records;
    std::size_t end = 0;
    ASSERT_TRUE(
        korv3::aiv_index_records(AivStore::saved()[0].data(), AivStore::saved()[0].size(), records, end));
    ASSERT_EQ(records.size(), 2u);
    // No record of that type was there before, so the numbering starts at _01.
    EXPECT_EQ(records[1].name, "truck_01");
    EXPECT_FALSE(korv3::editor_window_is_open(&korv3::node_vehicle_state().window));
}

}  // namespace
}  // namespace sdlfe
