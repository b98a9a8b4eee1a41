#include "korv3/app/lobby_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "draxel/qpaths/mounts.h"
#include "draxel/qreader/entries.h"
#include "draxel/qtwod/tests/text_host.h"
#include "draxel/qutil/game_rand.h"
#include "korv3/app/team_screen.h"
#include "korv3/calls/call_tables.h"
#include "korv3/engine/netplay/net_entries.h"
#include "korv3/mechtables/mech_tables.h"
#include "korv3/mechtables/tests/invented_tables.h"
#include "korv3/mods/mount/mods_compare.h"
#include "korv3/net/message_layer.h"
#include "korv3/net/session.h"
#include "korv3/net/tests/fake_transport.h"
#include "korv3/pilot/game.h"
#include "testing/qbd_writer.h"
#include "testing/qrd_writer.h"
#include "testing/testing.h"

namespace korv3 {
namespace {

const char* invented(std::int32_t id) {
    static const std::map<std::int32_t, std::string> texts = {
        {3907, "[team] %s:"}, {3908, "%s:"}, {703, "(lab)"}, {704, "(ready)"}, {3940, "Team %s"},
        {3543, "Red"},        {3544, "Blue"}, {3545, "Gold"}};
    const auto it = texts.find(id);
    return it != texts.end() ? it->second.c_str() : "";
}

// A seed for the lobby's fuzz target: the kind byte, then the bytes as received.
void seed(const char* name, std::uint8_t kind, const std::vector<std::uint8_t>& bytes) {
    std::string s(1, static_cast<char>(kind));
    s.append(bytes.begin(), bytes.end());
    kv3test::save_seed("fuzz_player_data_block", name, s);
}

std::vector<std::uint8_t> bytes_of(const std::vector<std::uint32_t>& words) {
    std::vector<std::uint8_t> b(words.size() * 4);
    std::memcpy(b.data(), words.data(), b.size());
    return b;
}

// The host's lobby over a recording transport; player 1 is the host.
class Lobby : public ::testing::Test {
protected:
    void SetUp() override {
        transport.next_id = 1;
        net_session_init(&transport);
        qnet::SessionDesc desc;
        desc.name = "Game";
        ASSERT_TRUE(net_host_session(desc, "Hosta"));
        connect_screen_services() = ConnectScreenServices{};
        connect_screen_services().game_text = &invented;
        connect_screen_services().message_box = [this](std::int32_t k, std::int32_t t, std::int32_t m) {
            boxes.push_back(std::to_string(k) + "/" + std::to_string(t) + "/" + std::to_string(m));
        };
        lobby = std::make_unique<LobbyScreen>(nullptr, 0x7000, 0x6000);
        lobby->attach(1, &game);
        lobby->enter();
    }
    void TearDown() override {
        lobby.reset();
        connect_screen_services() = ConnectScreenServices{};
        lobby_globals() = LobbyGlobals{};
        net_shutdown();
        qnet::session_state() = qnet::SessionState{};
        net_clear_tables();
        mp_session_flag = 0;
        random_state() = RandomState{};
    }
    // A player of the session with its data block.
    void add_player(std::uint32_t id, const std::string& name, const std::vector<std::uint32_t>& block) {
        transport.player_list.push_back({id, name, name});
        if (!block.empty()) transport.player_data[id] = bytes_of(block);
        (void)net_refresh_players();
    }

    kv3test::FakeTransport transport;
    MultiplayerGame game{nullptr};
    std::unique_ptr<LobbyScreen> lobby;
    std::vector<std::string> boxes;
};

TEST(ChatLogTest, TheHundredAndFirstLineDropsTheOldestAndAScrolledViewStays) {
    ChatLog log;
    EXPECT_EQ(log.visible(), std::vector<std::string>{"   "});
    for (int i = 1; i <= 99; ++i) log.add_line("line " + std::to_string(i));
    EXPECT_EQ(log.lines().size(), 100U);
    EXPECT_EQ(log.visible().front(), "line 86");
    EXPECT_EQ(log.visible().back(), "line 99");
    log.add_line("line 100");  // the 101st: the blank first line goes
    EXPECT_EQ(log.lines().size(), 100U);
    EXPECT_EQ(log.lines().front(), "line 1");
    EXPECT_EQ(log.visible().back(), "line 100");
    // Scrolled up to the oldest line, the view keeps showing the same lines while new ones arrive.
    for (int i = 0; i < 200; ++i) log.scroll(true);
    EXPECT_EQ(log.first(), 0U);
    log.add_line("line 101");
    log.add_line("line 102");
    EXPECT_EQ(log.lines().front(), "line 3");
    EXPECT_EQ(log.visible().front(), "line 3");
    EXPECT_EQ(log.visible().size(), ChatLog::kVisible);
    // Scrolled to the middle, the view does not move with new lines.
    for (int i = 0; i < 10; ++i) log.scroll(false);
    const std::vector<std::string> seen = log.visible();
    log.add_line("line 103");
    EXPECT_EQ(log.visible(), std::vector<std::string>(seen.begin(), seen.end()));
    log.reset();
    EXPECT_EQ(log.visible(), std::vector<std::string>{"   "});
}

TEST_F(Lobby, ChatMessagesOfEightBytesAreIgnoredAndAnUnterminatedTextEndsAtTheMessage) {
    add_player(2, "Ann", {});
    const std::size_t before = lobby->chat.lines().size();
    const std::uint8_t eight[8] = {31, 0, 8, 0, 0, 0, 0, 0};
    net_deliver(2, eight, sizeof eight);
    EXPECT_EQ(lobby->chat.lines().size(), before);
    // No closing zero: the text is the bytes up to the message's end.
    std::vector<std::uint8_t> open = {31, 0, 11, 0, 1, 0, 0, 0, 'a', 0x1b, 0xE9};
    seed("chat", 4, open);
    net_deliver(2, open.data(), open.size());
    ASSERT_EQ(lobby->chat.lines().size(), before + 2);
    EXPECT_EQ(lobby->chat.lines()[before], "[team] Ann:");
    EXPECT_EQ(lobby->chat.lines().back(), std::string("a?\xE9"));
}

TEST_F(Lobby, TheChatRecordHasItsLayout) {
    const std::vector<std::uint8_t> m = chat_record("hey", true);
    EXPECT_EQ(m, (std::vector<std::uint8_t>{31, 0, 15, 0, 1, 0, 0, 0, 'h', 'e', 'y', 0, 0, 0, 0}));
    lobby->chat_bar = "hey";
    lobby->chat_team.checked = true;
    lobby->chat_enter();  // the team switch without teams: to everybody
    ASSERT_FALSE(transport.sent.empty());
    EXPECT_EQ(transport.sent.back().to, 0U);
    EXPECT_FALSE(transport.sent.back().guaranteed);
}

TEST_F(Lobby, AScoresMessageIsReadToItsLastWholeEntry) {
    add_player(2, "Ann", {});
    lobby->fill_roster();
    // Three entries announced, two whole and a cut third.
    std::vector<std::uint8_t> m = {20, 0, 0, 0, 3, 0};
    for (std::uint32_t v : {1U, 4U, 1U, 2U, 2U, 5U}) {
        for (int b = 0; b < 4; ++b) m.push_back(static_cast<std::uint8_t>(v >> (8 * b)));
    }
    m.insert(m.end(), {9, 0, 0, 0, 7, 0});
    seed("scores", 2, m);
    net_deliver(1, m.data(), m.size());
    EXPECT_EQ(game.board.kills(1), 4);
    EXPECT_EQ(game.board.deaths(1), 1);
    EXPECT_EQ(game.board.kills(2), 2);
    EXPECT_EQ(game.board.deaths(2), 5);
    EXPECT_EQ(game.board.player(9), nullptr);
    // Once the game started, the limit's score without teams is kills less self-kills, below 0 here.
    lobby_globals().score_game = &game;
    install_lobby_calls();
    EXPECT_EQ(net_callbacks().kills_of_2(2), -3);
    EXPECT_EQ(net_callbacks().kills_of_2(77), 0);
    EXPECT_EQ(net_callbacks().kills_of(77), -1);
    net_callbacks().after_player_left(2);
    EXPECT_EQ(game.board.player(2)->left, 1);
    std::uint32_t rows[6] = {};
    EXPECT_EQ(net_callbacks().lobby_list(rows, 2), 2);
    EXPECT_EQ(rows[3], 2U);
    EXPECT_EQ(rows[5], 5U);
    lobby_globals().score_game = nullptr;
    EXPECT_EQ(net_callbacks().kills_of_2(2), -1);
}

TEST_F(Lobby, TheHostsRowsCarryPlusesAndAPlayerWithoutTheChosenMapStars) {
    std::vector<std::uint32_t> with_map;
    write_player_block_head(with_map, 1, 3, {768 + 9});
    std::vector<std::uint32_t> without;
    write_player_block_head(without, 1, 1, {});
    seed("block", 0, bytes_of(with_map));
    add_player(2, "Ann", with_map);
    add_player(3, "Bob", without);
    lobby->worlds.add("Extra", 768 + 9);
    ASSERT_TRUE(lobby->worlds.select_value(768 + 9));
    lobby->fill_roster();
    ASSERT_EQ(lobby->player_rows.size(), 3U);
    EXPECT_EQ(lobby->player_rows[0].text.rfind("Hosta++", 0), 0U) << lobby->player_rows[0].text;
    // The local player's row ends with its mech's name, "notmech" without one.
    EXPECT_EQ(lobby->player_rows[0].text.substr(lobby->player_rows[0].text.size() - 7), "notmech");
    EXPECT_EQ(lobby->player_rows[1].text, "Ann (ready) {red} ");
    EXPECT_EQ(lobby->player_rows[2].text, "Bob** (lab) {red} ");
    // A player without a block shows skin 1 and state 2 and is not ready.
    add_player(4, "Cid", {});
    lobby->fill_roster();
    EXPECT_EQ(game.board.player(4)->colour, 1U);
    EXPECT_EQ(game.board.player(4)->state, 2);
    EXPECT_FALSE(lobby->all_ready);
}

TEST_F(Lobby, AStartMessageThatIsShortOrNotFromTheHostIsIgnoredAndTheHostIgnoresAll) {
    lobby->fill_roster();
    const std::uint32_t slots[8] = {1, 0, 0, 0, 0, 0, 0, 0};
    std::vector<std::uint8_t> m = lobby_start_message(slots);
    net_deliver(1, m.data(), 35);
    net_deliver(1, m.data(), m.size());  // the host receives its own kind: ignored
    EXPECT_FALSE(lobby->start_requested);
    EXPECT_FALSE(lobby->started);
}

TEST_F(Lobby, TheSettingsRecordsRandomNumberComesFromTheGamesGenerator) {
    random_state() = RandomState{};
    game_rand_fix_seed(7);
    lobby->store_settings(true);
    std::uint32_t got = 0;
    std::memcpy(&got, game.settings.data() + 12, 4);
    random_state() = RandomState{};
    game_rand_fix_seed(7);
    game_srand(0);
    EXPECT_EQ(got, static_cast<std::uint32_t>(game_rand()));
    EXPECT_NE(game.settings_crc, 0U);
}

TEST_F(Lobby, TheHostLocksAfterTheQuestionsAndAClientsControlsStayClosed) {
    std::vector<std::int32_t> asked;
    connect_screen_services().ask = [&](std::int32_t, std::int32_t, std::int32_t m) {
        asked.push_back(m);
        return 1;
    };
    ASSERT_TRUE(lobby->kills.select_value(kNoLimit));
    ASSERT_TRUE(lobby->times.select_value(kNoLimit));
    EXPECT_TRUE(lobby->lock_button.enabled);
    lobby->on_command(11, 0, 0);
    EXPECT_EQ(asked, (std::vector<std::int32_t>{4029, 708}));
    EXPECT_TRUE(lobby->locked);
    EXPECT_FALSE(lobby->lock_button.enabled);
    EXPECT_FALSE(lobby->kills.arrows);
    EXPECT_EQ(transport.desc.user4, kLobbyLocked);
    // The locked bit goes out in the settings message.
    ASSERT_FALSE(transport.sent.empty());
    const std::vector<std::uint8_t>& s = transport.sent.back().bytes;
    ASSERT_EQ(s.size(), 16U);
    EXPECT_EQ(s[0], 32);
    EXPECT_EQ(s[4] & 0x20, 0x20);
    EXPECT_TRUE(transport.sent.back().guaranteed);
    // No kill limit is stored as the largest value, no time limit as 100 minutes.
    lobby->start_game();
    EXPECT_EQ(game.word_a, INT32_MAX);
    EXPECT_EQ(game.setting, 100.0F);
    EXPECT_EQ(transport.desc.user4, kLobbyStarted);
}

TEST_F(Lobby, TheWorldCycleSkipsThePlaceholderAndWorldFoursBigMapsTurnMobileOff) {
    EXPECT_NE(lobby->worlds.value(), 0);
    lobby->worlds.select_index(1);
    world_step(lobby->worlds, -1);
    EXPECT_NE(lobby->worlds.selected, 0);
    lobby->worlds.add("Big four", 768 + 4);
    ASSERT_TRUE(lobby->worlds.select_value(768 + 4));
    lobby->mobile.checked = true;
    lobby->on_command(12, 0, 0);
    EXPECT_FALSE(lobby->mobile.checked);
    EXPECT_FALSE(lobby->mobile.enabled);
}

TEST_F(Lobby, TheTeamScreenRefusesNameCharactersAndOffersTheFreeSkins) {
    TeamScreen team(nullptr, 0x7100, 0x6000);
    team.type_name("a:b|c\\d<e>f/g?h\"i*j");
    EXPECT_EQ(team.name, "abcdefghij");
    team.name.clear();
    team.type_name(std::string(30, 'x'));
    EXPECT_EQ(team.name.size(), kTeamNameMost);
    // Skins 1 and 2 taken by teams: the list starts at 3, the proposed name takes the letter C.
    mp_session_flag = 1;
    game.board.add_team(65537, "Red team", 1);
    game.board.add_team(65538, "Blue team", 2);
    lobby->new_team_mode = lobby->skin_list_enabled = lobby->join_option_shown = true;
    team.open(lobby.get());
    EXPECT_EQ(team.skins.value(), 3);
    EXPECT_EQ(team.name, "Team C");
    EXPECT_EQ(team.preview_picture, "popup_box3");
    EXPECT_TRUE(team.join.checked);
    for (std::uint32_t skin = 3; skin <= 8; ++skin) game.board.add_team(65536 + skin, "T", skin);
    team.open(lobby.get());
    EXPECT_TRUE(team.skins.items.empty());
    EXPECT_EQ(team.name, "Team Z");
    EXPECT_EQ(team.preview_picture, "popup_box0");
    // In skin mode the name bar and the join switch are hidden.
    lobby->new_team_mode = lobby->join_option_shown = false;
    team.open(lobby.get());
    EXPECT_FALSE(team.name_shown);
    EXPECT_FALSE(team.join.shown);
}

// The team screen shows a still of the screen under it while it is open,
// taken anew at each opening and let go at OK and at CANCEL.
TEST_F(Lobby, TheTeamScreenShowsAStillOfTheLobbyBehindItWhileItIsOpen) {
    qtwod_test::TextHost host;
    qtwod::Host* kept = qtwod::current_host();
    qtwod::set_current_host(&host);
    {
        TeamScreen team(nullptr, 0x7100, 0x6000);
        for (const std::int32_t command : {0, 1}) {
            SCOPED_TRACE(command);
            host.calls.clear();
            team.open(lobby.get());
            ASSERT_NE(team.backdrop.picture, nullptr);
            EXPECT_NE(std::find(host.calls.begin(), host.calls.end(), "capture 2"), host.calls.end());
            team.on_command(command, 0, 0);
            EXPECT_EQ(team.backdrop.picture, nullptr);
        }
        team.open(lobby.get());
        EXPECT_NE(team.backdrop.picture, nullptr) << "the destructor lets it go";
    }
    qtwod::set_current_host(kept);
}

TEST_F(Lobby, TheMechChoiceIsFittedToTheWeightLimitAndMechs7And19AreNeverOffered) {
    set_stock_tables(&kv3test::invented_stock_tables());
    ASSERT_GT(mech_count(), 8);
    ASSERT_TRUE(lobby->weights.select_value(55));
    game.player.mech = -1;
    lobby->fit_mech();
    std::int32_t heaviest = -1;
    for (std::int32_t i = 0; i < mech_count(); ++i) {
        const bool allowed = i != 7 && i != 19 && mech_mass(i) <= 55.0F;
        EXPECT_EQ(game.store.find_base(i) != nullptr, allowed) << i;
        if (allowed && (heaviest < 0 || mech_mass(i) > mech_mass(heaviest))) heaviest = i;
    }
    EXPECT_EQ(game.player.mech, heaviest);
    // A choice within the limit stays; one above it goes to the heaviest allowed.
    std::int32_t light = -1;
    for (std::int32_t i = 0; i < mech_count() && light < 0; ++i)
        if (i != 7 && i != 19 && mech_mass(i) <= 55.0F && i != heaviest) light = i;
    ASSERT_GE(light, 0);
    game.player.mech = light;
    lobby->fit_mech();
    EXPECT_EQ(game.player.mech, light);
    ASSERT_TRUE(lobby->weights.select_value(30));
    lobby->fit_mech();
    EXPECT_TRUE(game.player.mech < 0 || mech_mass(game.player.mech) <= 30.0F);
    set_stock_tables(nullptr);
}

TEST_F(Lobby, TheAddressLinesShowOnTheHostOnly) {
    connect_screen_services().address = [] { return NetAddressRecord{3, "192.168.1.4:27930", "203.0.113.5:27930", 27930}; };
    lobby->update(1.0);
    EXPECT_EQ(lobby->address_lines[1].shown, "LAN: 192.168.1.4:27930  - click to copy");
    EXPECT_EQ(lobby->address_lines[1].copied, "192.168.1.4:27930");
    EXPECT_EQ(lobby->address_lines[0].copied, "203.0.113.5:27930");
    // A client's lines are empty.
    qnet::session_state().host_player_id = 9;
    lobby->update(1.0);
    EXPECT_FALSE(lobby->address_lines[0].visible);
    EXPECT_FALSE(lobby->address_lines[1].visible);
}

// The worlds list takes a world's extra multiplayer maps from its folder: a built-in world's map
// above 2 that names itself in its "mpinfo.qrd", never maps 1 and 2 (the fixed items) and never
// one without a name; each listed map is a world entry of the player's block, before its mods.
TEST_F(Lobby, TheWorldsExtraMapsComeFromTheirArchivesAndEnterTheBlock) {
    using namespace kv3test::qrd;
    kv3test::TempDir dir;
    const Mounts saved = mount_list();
    Mounts m;
    m.folders = {dir.path().string()};
    set_mount_list(m);
    install_game_paths();
    qrdr::archives_reset();
    const auto put = [&](const std::string& path, const std::string& name) {
        const auto file = dir.path() / path;
        std::filesystem::create_directories(file.parent_path());
        const std::string info = name.empty() ? encode(list({text("other"), text("x")}))
                                              : encode(list({text("db_name"), text(name)}));
        kv3test::write_file(file, kv3test::build_qbd({{"mpinfo.qrd", info}}));
    };
    put("qbd/c3/readermp3.qbd", "Canyon");
    put("qbd/c3/readermp2.qbd", "Not listed");
    put("qbd/c1/readermp4.qbd", "");
    lobby->enter();
    EXPECT_TRUE(lobby->worlds.select_value(3 * 256 + 2));
    EXPECT_EQ(lobby->worlds.items[static_cast<std::size_t>(lobby->worlds.selected)].first, "Canyon");
    // Map 2 stays the fixed item alone; the unnamed built-in map is left out.
    EXPECT_EQ(std::count_if(lobby->worlds.items.begin(), lobby->worlds.items.end(),
                            [](const auto& item) { return item.second == 2 * 256 + 2; }),
              1);
    EXPECT_EQ(lobby->worlds.items.size(), 10U);
    EXPECT_FALSE(lobby->worlds.select_value(4 * 256 + 0));
    const std::vector<std::uint32_t> block = read_player_data(1);
    ASSERT_GE(block.size(), 6U);
    EXPECT_EQ(block[3], 1U);
    EXPECT_EQ(block[4], 3U * 256 + 2);
    EXPECT_TRUE(read_lobby_mods(block).found);
    qrdr::archives_end();
    set_mount_list(saved);
}

// A client whose host sends its mods but no upgrade switches (an older host) is warned once a
// lobby entry and stays; the check waits while the host's block is not there.
TEST_F(Lobby, AnOlderHostWithoutUpgradesIsWarnedOnceAndTheClientStays) {
    std::vector<std::string> texts;
    connect_screen_services().text_box = [&](std::int32_t, std::int32_t, const std::string& t) { texts.push_back(t); };
    qnet::session_state().host_player_id = 9;  // this machine is a client now
    lobby->update(0.0);
    EXPECT_FALSE(lobby->mods_checked) << "no host block yet";
    std::vector<std::uint32_t> block;
    write_player_block_head(block, 1, 0, {});
    write_lobby_mods(block, 0, {}, 0, {});
    block.resize(lobby_mods_index(block) + 4);  // "MODS", the hash and no names: no "UPGR"
    add_player(9, "Old host", block);
    lobby->update(0.0);
    lobby->update(0.0);
    EXPECT_TRUE(lobby->mods_checked);
    ASSERT_EQ(texts.size(), 1U);
    EXPECT_EQ(texts[0].rfind("The host's game is older than 1.1.0", 0), 0U);
    EXPECT_EQ(lobby->leaves, 0);
    // The next entry checks again.
    lobby->enter();
    EXPECT_FALSE(lobby->mods_checked);
    lobby->update(0.0);
    EXPECT_EQ(texts.size(), 2U);
}

}  // namespace
}  // namespace korv3
