// The connect screen and the lobby laid out from their dialog sections: the
// clicks on the drawn controls reach the screens' commands, the controls show
// the screens' state, the copy lines copy the bare address, and MODS makes the
// multiplayer mods state once.

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "draxel/qreader/node.h"
#include "draxel/qreader/node_writer.h"
#include "draxel/qreader/text_form.h"
#include "draxel/qtwod/tests/text_host.h"
#include "korv3/app/connect_screen.h"
#include "korv3/app/lobby_screen.h"
#include "korv3/app/team_screen.h"
#include "korv3/app/tests/engine_record.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/mods/mods_settings.h"
#include "korv3/net/message_layer.h"
#include "korv3/net/session.h"
#include "korv3/net/tests/fake_transport.h"
#include "korv3/pilot/game.h"
#include "testing/qrd_entry_source.h"

namespace {

using korv3::app_test::FakeClock;
using korv3::app_test::QuietEngine;
using korv3::app_test::record_with;

std::string qrd_of(const std::string& text) {
    std::string copy = text;
    std::FILE* f = fmemopen(copy.data(), copy.size(), "rb");
    if (f == nullptr) return {};
    qrdr::Node* tree = qrdr::read_text_file(f);
    std::fclose(f);
    if (tree == nullptr) return {};
    std::vector<std::uint8_t> bytes;
    qrdr::write_node(bytes, *tree);
    qrdr::free_node(tree);
    return std::string(bytes.begin(), bytes.end());
}

// Every key at its own place, each with the 100 x 30 picture "button".
std::string section(const char* name, const std::vector<const char*>& keys) {
    std::string buttons;
    int y = 0;
    for (const char* key : keys) {
        buttons += std::string("\"") + key + "\" (POSITION (10 " + std::to_string(y) +
                   ") BITMAP (\"button\") LABEL ((\"-\" 0 0))) ";
        y += 40;
    }
    return std::string(name) + " (BUTTONS (" + buttons + "))";
}

std::string dialog_file() {
    return "(" +
           section("MULTIPLAYER_DIALOG",
                   {"CANCEL_BUTTON", "SESSION_LIST", "JOIN_BUTTON", "HOST_BUTTON", "ANSWER_BUTTON", "DIAL_BUTTON",
                    "FIND_GAME_BUTTON", "CONNECT_CHECKBOX", "TEAM_CHECKBOX", "CALL_BUTTON", "CONNECTION_LIST",
                    "PLAYER_NAME", "MAX_PLAYERS_LIST", "NEW_SESSION_NAME", "CONNECT_INFO_EDIT", "INFO_TEXT1",
                    "INFO_TEXT2", "MPMODS"}) +
           " " +
           section("MULTIPLAYER_HOST_DIALOG",
                   {"CANCEL_BUTTON", "START_BUTTON", "MECHLAB_BUTTON", "LOCK_OPTIONS_BUTTON", "DATABASE_LIST",
                    "KILLS_LIST", "TIME_LIST", "WEIGHT_LIST", "REGEN_CHECKBOX", "MOBILE_CHECKBOX", "STOCK_CHECKBOX",
                    "AMMO_CHECKBOX", "SELECT_CHECKBOX", "READY_CHECKBOX", "TP_LIST", "PLAYERS_LIST", "SCORES_LIST",
                    "PLAYER_NAME", "SESSION_NAME", "CHAT_ENTER_EDIT", "CHAT_TEAM_CHECKBOX"}) +
           " " +
           section("MULTIPLAYER_NEW_TEAM_DIALOG",
                   {"CANCEL_BUTTON", "OK_BUTTON", "NEW_TEAM_NAME_EDIT", "JOIN_TEAM_CHECKBOX", "SKIN_LIST"}) +
           ")";
}

// Invented game texts: the real ones come from the player's install.
const char* invented(std::int32_t id) {
    static const std::map<std::int32_t, std::string> texts = {
        {666, "%s <%d/%d open>"}, {667, "%s's battle"}, {678, "FIND"}, {683, "STOP"}, {3940, "Team %s"},
        {3543, "Red"}, {3544, "Blue"}};
    const auto it = texts.find(id);
    return it != texts.end() ? it->second.c_str() : "";
}

struct MpDialogs : ::testing::Test {
    FakeClock clock;
    QuietEngine engine{record_with(clock)};
    qtwod_test::TextHost host;
    kv3test::QrdEntrySource entries;
    kv3test::FakeTransport transport;
    std::vector<std::string> clipboard;
    std::vector<std::int32_t> boxes;
    korv3::NetAddressRecord address;
    bool mods_was = korv3::mp_mods_enabled;

    void SetUp() override {
        host.add_picture("button", 100, 30);
        qtwod::set_current_host(&host);
        entries.put("dialog.qrd", qrd_of(dialog_file()));
        korv3::net_session_init(&transport);
        korv3::ConnectScreenServices& s = korv3::connect_screen_services();
        s = korv3::ConnectScreenServices{};
        s.game_text = &invented;
        s.message_box = [this](std::int32_t, std::int32_t, std::int32_t message) { boxes.push_back(message); };
        s.copy_to_clipboard = [this](const std::string& t) { clipboard.push_back(t); };
        s.address = [this] { return address; };
    }
    void TearDown() override {
        korv3::connect_screen_services() = korv3::ConnectScreenServices{};
        korv3::net_shutdown();
        qnet::session_state() = qnet::SessionState{};
        korv3::net_clear_tables();
        korv3::mp_mods_state_id() = 0;
        korv3::mp_mods_enabled = mods_was;
        qtwod::set_current_host(nullptr);
    }
};

TEST_F(MpDialogs, TheConnectScreensControlsAreBoundAndFindTwiceClosesTheConnection) {
    korv3::ConnectScreen screen(&engine, 0x70000, 0x60000);
    ASSERT_TRUE(screen.bound);
    for (const qtwod::Control* c : {static_cast<const qtwod::Control*>(&screen.cancel_button),
                                    static_cast<const qtwod::Control*>(&screen.find_button),
                                    static_cast<const qtwod::Control*>(&screen.session_list),
                                    static_cast<const qtwod::Control*>(&screen.info_bar)})
        EXPECT_EQ(c->owner, &screen);
    screen.attach_pilot(1, "Ranna");
    // The pilot opened the connection and searched the LAN: the controls show it.
    EXPECT_EQ(screen.connect_box.checked, 1);
    EXPECT_EQ(screen.host_button.enabled, 1);
    EXPECT_EQ(screen.find_button.enabled, 1);
    EXPECT_STREQ(screen.find_button.labels.at(0)->text, "STOP");
    EXPECT_STREQ(screen.session_bar.editor.buffer, "Ranna's battle");
    EXPECT_EQ(screen.max_players_list.value_at(screen.max_players_list.selection), 8);
    // The pointer gives a bar the text focus, the address bar too: the LAN
    // search the screen starts with leaves it open for an address.
    screen.session_bar.enter();
    EXPECT_EQ(screen.session_bar.focused, 1);
    screen.name_bar.enter();
    EXPECT_EQ(screen.name_bar.focused, 1);
    EXPECT_EQ(screen.session_bar.focused, 0);
    screen.info_bar.enter();
    EXPECT_EQ(screen.info_bar.focused, 1);
    EXPECT_EQ(screen.name_bar.focused, 0);
    screen.name_bar.enter();
    // FIND again with the same (empty) address stops and closes the connection.
    screen.find_button.click();
    EXPECT_FALSE(screen.connection_open);
    EXPECT_EQ(screen.connect_box.checked, 0);
    EXPECT_EQ(screen.host_button.enabled, 0);
    EXPECT_EQ(screen.join_button.enabled, 0);
    EXPECT_STREQ(screen.find_button.labels.at(0)->text, "FIND");
    EXPECT_EQ(screen.name_bar.focused, 0) << "closing takes the focus from the bars";
    screen.info_bar.enter();
    EXPECT_EQ(screen.info_bar.focused, 1) << "the reset unlocked the address bar";
    // CONNECT_CHECKBOX opens it again.
    screen.connect_box.click();
    EXPECT_TRUE(screen.connection_open);
    EXPECT_EQ(screen.connect_box.checked, 1);
}

TEST_F(MpDialogs, TheTypedAddressAndTheChosenRowReachTheScreen) {
    korv3::ConnectScreen screen(&engine, 0x70000, 0x60000);
    screen.attach_pilot(1, "Ranna");
    // A typed address is searched at when FIND is pressed, and Enter in the bar does the same.
    screen.info_bar.set_text("10.0.0.9");
    screen.find_button.click();
    EXPECT_EQ(qnet::session_state().search_address, "10.0.0.9");
    screen.info_bar.set_text("10.0.0.7");
    screen.info_bar.on_enter();
    EXPECT_EQ(qnet::session_state().search_address, "10.0.0.7");
    // A session found fills the drawn list; choosing its row enables JOIN.
    qnet::FoundSession f;
    f.name = "Vexa";
    f.user2 = 40;
    f.user4 = 1;
    f.max_players = 8;
    f.current_players = 2;
    f.address = "10.0.0.9:27930";
    transport.found = {f};
    screen.search_timer = 0.0F;
    screen.update_screen(0.0);
    ASSERT_EQ(screen.session_list.count(), 1);
    EXPECT_EQ(screen.session_list.entries[0].text, "Vexa <2/8 open>");
    EXPECT_EQ(screen.join_button.enabled, 0);
    screen.session_list.select(0);
    EXPECT_EQ(screen.selected, 0);
    EXPECT_EQ(screen.join_button.enabled, 1);
}

TEST_F(MpDialogs, AClickOnTheLanLineCopiesTheBareAddress) {
    address.mapping_state = 3;
    address.external = "203.0.113.5:27930";
    address.lan = "192.168.1.5:27930";
    korv3::ConnectScreen screen(&engine, 0x70000, 0x60000);
    screen.update_screen(0.6);
    ASSERT_EQ(screen.lan_text.flags & qtwod::kHidden, 0u);
    EXPECT_STREQ(screen.lan_text.text, "LAN: 192.168.1.5:27930  - click to copy");
    EXPECT_STREQ(screen.internet_text.text, "Internet: 203.0.113.5:27930 (port open)  - click to copy");
    screen.lan_text.click();
    screen.internet_text.click();
    EXPECT_EQ(clipboard, (std::vector<std::string>{"192.168.1.5:27930", "203.0.113.5:27930"}));
    EXPECT_STREQ(screen.lan_text.text, "192.168.1.5:27930 (copied)");
    // A line with nothing to copy copies nothing.
    address = {};
    screen.update_screen(0.6);
    screen.internet_text.click();
    EXPECT_EQ(clipboard.size(), 2u);
}

TEST_F(MpDialogs, ModsMakesTheMultiplayerModsStateOnceAndPushesItAgain) {
    korv3::mp_mods_enabled = true;
    int made = 0;
    engine.menu_routines[0xf000000au] = [&made](qgame::UnportedArgs) {
        ++made;
        return 0u;  // no state: the press makes nothing to push
    };
    korv3::ConnectScreen screen(&engine, 0x70000, 0x60000);
    ASSERT_NE(screen.mods_entry, nullptr);
    EXPECT_EQ(screen.mods_entry->command, 9);
    screen.mods_entry->click();
    EXPECT_EQ(made, 1);
    korv3::mp_mods_state_id() = 0x4242;
    screen.mods_entry->click();
    EXPECT_EQ(made, 1) << "a state already made is pushed, not made again";
    // The pointer over the entry shows its help in two lines, and says them once.
    const qtwod::Rect* r = screen.mods_entry->rect();
    ASSERT_NE(r, nullptr);
    testing::internal::CaptureStdout();
    screen.mouse.x = r->left + 1;
    screen.mouse.y = r->top + 1;
    screen.hover_mods_entry();
    screen.hover_mods_entry();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string(screen.mods_entry->line2.text).find("Play multiplayer with mods."), std::string::npos);
    EXPECT_EQ(out.rfind("kv3: multiplayer: hover: Play multiplayer with mods.", 0), 0u) << out;
    EXPECT_EQ(out.find("hover", 30), std::string::npos) << "told once: " << out;
    screen.mouse.x = r->right + 50;
    screen.hover_mods_entry();
    EXPECT_STREQ(screen.mods_entry->line2.text, "");
}

TEST_F(MpDialogs, TheLobbysClicksReachItsCommandsAndItsChecksFollowTheClick) {
    korv3::LobbyScreen lobby(&engine, 0x71000, 0x60000);
    ASSERT_TRUE(lobby.bound);
    EXPECT_EQ(lobby.cancel_widget.owner, &lobby);
    EXPECT_EQ(lobby.team_list_widget.command, 22);
    // The model's switches are shown on the drawn checks.
    lobby.regen.checked = true;
    lobby.ready.enabled = false;
    lobby.start_button.enabled = false;
    lobby.show_state();
    EXPECT_EQ(lobby.regen_widget.checked, 1);
    EXPECT_EQ(lobby.ready_widget.enabled, 0);
    EXPECT_EQ(lobby.start_widget.enabled, 0);
    // A click on an enabled rule switch toggles the model's and asks for the settings to go out.
    korv3::lobby_globals().refresh_requested = false;
    lobby.stock.enabled = true;
    lobby.show_state();
    lobby.stock_widget.click();
    EXPECT_TRUE(lobby.stock.checked);
    EXPECT_TRUE(korv3::lobby_globals().refresh_requested);
    // CANCEL leaves the lobby.
    lobby.cancel_widget.click();
    EXPECT_EQ(lobby.leaves, 1);
}

}  // namespace

namespace {

// The session the program's start hosted (kv3 --host) or joined (kv3 --join):
// HOST and JOIN go on with it into the lobby instead of hosting or joining again.
TEST_F(MpDialogs, HostAndJoinGoOnWithTheSessionTheProgramStarted) {
    struct Case {
        bool host;
        std::string line;
    };
    const Case cases[] = {{true, "kv3: multiplayer: hosting the session the program started"},
                          {false, "kv3: multiplayer: joined the session the program started"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        korv3::net_shutdown();
        qnet::session_state() = qnet::SessionState{};
        korv3::net_clear_tables();
        korv3::net_session_init(&transport);
        korv3::ConnectScreen screen(&engine, 0x70000, 0x60000);
        if (c.host) {
            qnet::SessionDesc desc;
            desc.name = "Hosta's game";
            desc.max_players = 8;
            ASSERT_TRUE(korv3::net_host_session(desc, "Hosta"));
        } else {
            transport.host_id = 7;  // another player hosts
            ASSERT_TRUE(korv3::net_join_address("127.0.0.1:27930", "Jory"));
        }
        screen.attach_pilot(1, c.host ? "Hosta" : "Jory");
        ASSERT_TRUE(screen.connection_open);
        // No row lists the joined session, yet JOIN can be clicked.
        if (!c.host) {
            EXPECT_EQ(screen.join_button.enabled, 1);
        }
        testing::internal::CaptureStdout();
        (c.host ? screen.host_button : screen.join_button).click();
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find(c.line + "\n"), std::string::npos) << out;
        EXPECT_FALSE(screen.connection_open) << "the screen is left reset for the next visit";
    }
    // Without such a session HOST hosts as before: with an empty name it asks for one.
    korv3::net_shutdown();
    qnet::session_state() = qnet::SessionState{};
    korv3::net_clear_tables();
    korv3::net_session_init(&transport);
    korv3::ConnectScreen screen(&engine, 0x70000, 0x60000);
    screen.attach_pilot(1, "Ranna");
    screen.session_bar.set_text("");
    testing::internal::CaptureStdout();
    screen.host_button.click();
    EXPECT_EQ(testing::internal::GetCapturedStdout().find("the session the program started"), std::string::npos);
    EXPECT_TRUE(screen.connection_open);
}

}  // namespace

namespace {

// The team screen shows the name and skins the lobby's request gives it, and
// OK takes the name as the bar holds it.
TEST_F(MpDialogs, TheTeamScreenShowsItsNameAndSkinsAndOkReadsTheBar) {
    korv3::LobbyScreen lobby(&engine, 0x71000, 0x60000);
    korv3::TeamScreen team(&engine, 0x72000, 0x60000);
    ASSERT_TRUE(team.bound);
    EXPECT_EQ(team.ok_widget.owner, &team);
    lobby.new_team_mode = lobby.skin_list_enabled = lobby.join_option_shown = true;
    team.open(&lobby);
    EXPECT_STREQ(team.name_widget.editor.buffer, "Team A");
    EXPECT_EQ(team.skin_widget.count(), 8);
    EXPECT_EQ(team.join_widget.checked, 1);
    // A name of refused characters only leaves the bar, and so the team, without a name.
    team.name_widget.set_text("");
    team.ok_widget.click();
    EXPECT_EQ(team.refused, 485);
    EXPECT_EQ(boxes, std::vector<std::int32_t>{485});
}

}  // namespace
