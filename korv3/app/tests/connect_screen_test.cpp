/*
 * Drives the multiplayer connect screen over a fake transport and checks what it lists, joins,
 * hosts, refuses and tells the player. The fixture swaps the screen's services for lambdas, so
 * message boxes and clipboard copies end up in vectors of plain strings. Sessions travel from the
 * transport's found list through a search step into the screen's rows, and the numbered commands
 * then act on the selected row. Services and session state are shared by the whole process, so
 * setup fills them before the screen exists and teardown sets them back. The remaining tests call
 * the text helpers directly, with no screen.
 */
#include "korv3/app/connect_screen.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "korv3/net/message_layer.h"
#include "korv3/net/session.h"
#include "korv3/net/tests/fake_transport.h"
#include "testing/testing.h"

namespace korv3 {
namespace {

// Invented game texts: the real ones come from the player's install.
const char* invented(std::int32_t id) {
    // Static, because callers get a raw pointer into these strings; a local map would leave it
    // dangling.
    static const std::map<std::int32_t, std::string> texts = {
        {666, "%s <%d/%d open>"}, {4025, "%s<started"}, {4026, "%s<locked"}, {667, "%s's battle"}};
    const auto it = texts.find(id);
    return it != texts.end() ? it->second.c_str() : "";
}

// Version 40 is 0x28, the number the refusal log calls "ours", so a session made without a version
// can be joined. Stage 1 is listed as open, 2 as started and 3 as locked; with 2 of 8 players an
// open one reads "<2/8 open>".
qnet::FoundSession found(const std::string& name, std::uint32_t stage, std::uint32_t version = 40) {
    qnet::FoundSession f;
    f.name = name;
    f.user2 = version;
    f.user4 = stage;
    f.max_players = 8;
    f.current_players = 2;
    f.address = "10.0.0.9:27930";
    return f;
}

class Connect : public ::testing::Test {
protected:
    void SetUp() override {
        net_session_init(&transport);
        ConnectScreenServices& s = connect_screen_services();
        s = ConnectScreenServices{};
        s.game_text = &invented;
        // Both box services write into the same vector as kind/title/message. A number in the last
        // place is a game text id, as in "48/680/682"; words there came through text_box.
        s.message_box = [this](std::int32_t kind, std::int32_t title, std::int32_t message) {
            boxes.push_back(std::to_string(kind) + "/" + std::to_string(title) + "/" + std::to_string(message));
        };
        s.text_box = [this](std::int32_t kind, std::int32_t title, const std::string& t) {
            boxes.push_back(std::to_string(kind) + "/" + std::to_string(title) + "/" + t);
        };
        s.copy_to_clipboard = [this](const std::string& t) { clipboard.push_back(t); };
        screen = std::make_unique<ConnectScreen>(nullptr, 0x70000, 0x60000);
        screen->attach_pilot(1, "Ranna");
    }
    void TearDown() override {
        // The screen goes first, while the services and network state it was built on are still in
        // place. Resetting the services then drops the lambdas that hold this fixture's address.
        screen.reset();
        connect_screen_services() = ConnectScreenServices{};
        net_shutdown();
        qnet::session_state() = qnet::SessionState{};
        net_clear_tables();
    }
    // One search step: the timer runs out and the list is refilled from what the transport finds.
    void step() {
        screen->search_timer = 0.0F;
        screen->update_screen(0.0);
    }

    kv3test::FakeTransport transport;
    std::unique_ptr<ConnectScreen> screen;
    std::vector<std::string> boxes;
    std::vector<std::string> clipboard;
};

TEST_F(Connect, ThePilotOpensTheConnectionAndSearchesTheLanWithEightPlayers) {
    EXPECT_TRUE(screen->connection_open);
    EXPECT_TRUE(screen->connect_checked);
    EXPECT_EQ(screen->max_players, 8);
    EXPECT_EQ(screen->session_name, "Ranna's battle");
    EXPECT_EQ(screen->find_text, 683) << "the first search ran";
    EXPECT_EQ(qnet::session_state().search_address, "");
}

// Attaching the pilot has already searched with this address, so the first command 6 acts as the
// second press.
TEST_F(Connect, FindTwiceWithTheSameAddressStopsAndClosesTheConnection) {
    // Setup may already have stopped the transport, so the count is compared with this value and
    // not with zero.
    const int stops = transport.stops;
    screen->on_command(6, 0, 0);
    EXPECT_FALSE(screen->connection_open);
    EXPECT_FALSE(screen->connect_checked);
    EXPECT_FALSE(screen->join_enabled);
    EXPECT_FALSE(screen->host_enabled);
    EXPECT_GT(transport.stops, stops);
    // A different address searches there instead.
    screen->attach_pilot(1, "Ranna");
    // The spaces and the tab must be trimmed before the address is compared or searched; only the
    // bare address reaches the session state.
    screen->connect_info = "  10.0.0.9\t";
    screen->on_command(6, 0, 0);
    EXPECT_TRUE(screen->connection_open);
    EXPECT_EQ(qnet::session_state().search_address, "10.0.0.9");
}

TEST_F(Connect, LockedSessionsAreListedAsSuchAndNeverJoinableAndTheSelectionSurvivesARefill) {
    transport.found = {found("Alpha", 1), found("Bravo", 3), found("Charlie", 2)};
    step();
    ASSERT_EQ(screen->rows, (std::vector<std::string>{"Alpha <2/8 open>", "Bravo<locked", "Charlie<started"}));
    EXPECT_EQ(sessions_listed(), 3);
    screen->selected = 1;
    screen->on_command(7, 0, 0);
    EXPECT_FALSE(screen->join_enabled);
    // The command is sent although joining is disabled, which shows that the command itself
    // refuses and does not rely on the button.
    screen->on_command(2, 0, 0);
    EXPECT_TRUE(transport.joined.empty()) << "a locked session is never joined";
    // Alpha selected; its player count changes but the text before "<" stays: still selected.
    screen->selected = 0;
    screen->on_command(7, 0, 0);
    EXPECT_TRUE(screen->join_enabled);
    // Alpha moves from row 0 to row 1 and its text changes from 2/8 to 5/8, so neither the old
    // index nor the whole row text would find it again.
    transport.found = {found("Zulu", 1), found("Alpha", 1)};
    transport.found[1].current_players = 5;
    step();
    EXPECT_EQ(screen->selected, 1);
    EXPECT_EQ(screen->rows[1], "Alpha <5/8 open>");
}

TEST_F(Connect, AHostOfAnotherVersionIsRefusedWithItsText) {
    struct Case {
        std::uint32_t version;
        std::string box;
        std::string log;
    };
    const Case cases[] = {
        {41, "48/680/4062", "kv3: join refused: the host's version 0x29, ours 0x28"},
        {39, "48/680/4061", "kv3: join refused: the host's version 0x27, ours 0x28"},
        {0xB0005, "48/680/This game is Varrow's Reach. It can't be joined from here.",
         "kv3: join refused: the host's game is Varrow's Reach"},
    };
    for (const Case& c : cases) {
        boxes.clear();
        // Each case starts with a fresh network session, then attaches the pilot again to the same
        // screen, so no earlier refusal or found host carries over.
        net_shutdown();
        qnet::session_state() = qnet::SessionState{};
        net_session_init(&transport);
        screen->attach_pilot(1, "Ranna");
        transport.found = {found("Old", 1, c.version)};
        step();
        screen->selected = 0;
        testing::internal::CaptureStdout();
        screen->on_command(2, 0, 0);
        const std::string out = testing::internal::GetCapturedStdout();
        // Comparing the whole vector also proves that no second, general "could not be joined" box
        // follows the version text.
        EXPECT_EQ(boxes, std::vector<std::string>{c.box}) << c.version;
        EXPECT_NE(out.find(c.log + "\n"), std::string::npos) << out;
    }
}

TEST_F(Connect, AFailedHostOrJoinIsToldOnTheScreenAndInTheLog) {
    transport.accept = false;
    testing::internal::CaptureStdout();
    screen->on_command(3, 0, 0);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(boxes, std::vector<std::string>{"48/680/The session could not be hosted."});
    EXPECT_NE(out.find("kv3: multiplayer: hosting \"Ranna's battle\" failed\n"), std::string::npos) << out;
    boxes.clear();
    transport.found = {found("Alpha", 1)};
    step();
    screen->selected = 0;
    testing::internal::CaptureStdout();
    screen->on_command(2, 0, 0);
    out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(boxes, std::vector<std::string>{"48/680/The session could not be joined."});
    EXPECT_NE(out.find("kv3: multiplayer: joining \"Alpha\" failed\n"), std::string::npos) << out;
    // A zero timer makes the next update search, so a host that has gone does not stay listed for
    // a full interval.
    EXPECT_EQ(screen->search_timer, 0.0F) << "the list is searched again at once";
    // A join the transport can say more of says why in the box and the log.
    boxes.clear();
    transport.why_refused = "The session is full.";
    testing::internal::CaptureStdout();
    // No search step is needed here: the row and the selection from the failed join are still in
    // place.
    screen->on_command(2, 0, 0);
    out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(boxes, std::vector<std::string>{"48/680/The session could not be joined. The session is full."});
    EXPECT_NE(out.find("kv3: multiplayer: joining \"Alpha\" failed: The session is full.\n"), std::string::npos)
        << out;
    // An empty session name asks for one and hosts nothing.
    boxes.clear();
    // Blanks alone count as an empty name, so the box carries text id 682 and not the hosting
    // failure.
    screen->session_name = " \t ";
    screen->on_command(3, 0, 0);
    EXPECT_EQ(boxes, std::vector<std::string>{"48/680/682"});
}

TEST(ConnectTexts, TheInternetLineByMappingState) {
    struct Case {
        NetAddressRecord record;
        std::string shown;
        std::string copied;
    };
    // Each record holds mapping state, LAN address, internet address and port. State 3 without an
    // internet address falls back to the forwarding advice with its own port, 4000, while port 0
    // is shown as 27930. An unknown state such as 7 gives empty text and copies nothing, even with
    // an address present.
    const Case cases[] = {
        {{3, "192.168.1.4", "203.0.113.7", 27930}, "Internet: 203.0.113.7 (port open)  - click to copy",
         "203.0.113.7"},
        {{2, "", "203.0.113.7", 5000}, "Internet: 203.0.113.7  - click to copy", "203.0.113.7"},
        {{1, "", "", 0}, "Internet: forward UDP 27930 on your router to host", ""},
        {{3, "", "", 4000}, "Internet: forward UDP 4000 on your router to host", ""},
        {{0, "", "", 0}, "Internet: looking for your router...", ""},
        {{4, "", "", 0}, "Could not open the port: forward UDP 27930 on your router", ""},
        {{7, "", "x", 0}, "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(address_status_text(c.record), c.shown) << c.record.mapping_state;
        EXPECT_EQ(address_copy_text(c.record), c.copied) << c.record.mapping_state;
    }
}

TEST_F(Connect, TheLanLineCopiesTheBareAddressAndAnEmptyLineCopiesNothing) {
    connect_screen_services().address = [] { return NetAddressRecord{1, "192.168.1.4", "", 0}; };
    screen->refresh_address_lines();
    EXPECT_EQ(screen->lan.shown, "LAN: 192.168.1.4  - click to copy");
    screen->click_line(screen->lan);
    EXPECT_EQ(clipboard, std::vector<std::string>{"192.168.1.4"});
    // The confirmation goes into a separate field, so the line's normal text is kept while
    // "(copied)" is showing.
    EXPECT_EQ(screen->lan.showing, "192.168.1.4 (copied)");
    screen->click_line(screen->internet);
    EXPECT_EQ(clipboard.size(), 1U) << "state 1 copies nothing";
}

TEST(ConnectTexts, GameTextsAreFilledByPositionOnly) {
    EXPECT_EQ(fill_game_text("%s (%d/%d)", {"A", "2", "8"}), "A (2/8)");
    // The second %s has no argument and becomes empty, hence the two spaces. %n and %x stay as
    // written; handing such a text to printf would read or write through arguments that do not
    // exist.
    EXPECT_EQ(fill_game_text("%s %s %n %x", {"only"}), "only  %n %x");
    EXPECT_EQ(trim_blanks(nullptr), "");
    EXPECT_EQ(trim_blanks(" \tA b\t "), "A b");
}

}  // namespace
}  // namespace korv3
