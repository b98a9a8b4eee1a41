#pragma once
// The lobby: where the players of a network session meet before a game. It
// shows the roster of players and teams, the last game's scores, the host's
// settings (world, kill, time and weight limits, five rule switches) and a
// chat. The host edits the settings and locks them; every player then checks
// READY; the host starts, and every lobby copies the settings into its
// multiplayer game record and goes on to the mission's load.
//
// Like the connect screen, the screen keeps its controls' state in plain
// members and reaches the session through the session operations; its drawn
// controls, bound to the MULTIPLAYER_HOST_DIALOG section's keys, are read
// into the members before a command and show them after it and each frame. Message
// handlers run inside the message layer's receive and only set flags; the
// work happens in the next update.
//
// Main thread only.

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "korv3/app/connect_screen.h"
#include "korv3/app/help_button.h"
#include "korv3/app/menu_screens.h"

namespace korv3 {

class GameEngine;
class MultiplayerGame;
class LobbyScreen;

// Message types of the lobby.
inline constexpr std::uint16_t kLobbyScoresType = 20;
inline constexpr std::uint16_t kLobbyStartType = 30;
inline constexpr std::uint16_t kLobbyChatType = 31;
inline constexpr std::uint16_t kLobbySettingsType = 32;
// The lobby stages that the session description's user4 holds.
inline constexpr std::uint32_t kLobbyOpen = 1;
inline constexpr std::uint32_t kLobbyStarted = 2;
inline constexpr std::uint32_t kLobbyLocked = 3;
// A list value that means "no limit".
inline constexpr std::uint16_t kNoLimit = 100;

// A cycle of (text, value) items, one selected.
struct LobbyCycle {
    std::vector<std::pair<std::string, std::int32_t>> items;
    std::int32_t selected = -1;
    bool arrows = true;
    void clear() {
        items.clear();
        selected = -1;
    }
    void add(std::string text, std::int32_t value) { items.emplace_back(std::move(text), value); }
    // The selected item's value; 0 without a selection.
    std::int32_t value() const;
    // Selects the first item of the value; false (the selection kept) when none has it.
    bool select_value(std::int32_t value);
    void select_index(std::int32_t index);
    // Moves the selection by delta, wrapping.
    void step(std::int32_t delta);
};
// The world cycle: its arrows never stop on the placeholder (item 0) while
// there are two or more items.
void world_step(LobbyCycle& cycle, std::int32_t delta);

struct LobbyCheck {
    bool checked = false;
    bool enabled = true;
    bool shown = true;
};

// A cycle's or a check's state shown on its drawn control.
void show_cycle(CycleButton& widget, const LobbyCycle& cycle);
void show_check(qtwod::CheckButton& widget, const LobbyCheck& check);

// One row of the lobby's two lists and the roster record it shows.
struct LobbyRow {
    std::string text;
    std::int32_t kind = 0;  // 1 a player, 2 a team
    std::uint32_t id = 0;
};

// The chat log: at most 100 kept lines, 14 of them visible.
class ChatLog {
public:
    static constexpr std::size_t kVisible = 14;
    static constexpr std::size_t kKept = 100;
    ChatLog() { reset(); }
    // One line of three blanks, visible alone.
    void reset();
    void add_line(std::string line);
    // Up: towards older lines; down: towards newer ones. One line a click.
    void scroll(bool up);
    std::vector<std::string> visible() const;
    const std::deque<std::string>& lines() const { return lines_; }
    std::size_t first() const { return first_; }
    std::size_t last() const { return last_; }

private:
    std::deque<std::string> lines_;
    std::size_t first_ = 0;
    std::size_t last_ = 0;
};

// The player data block a player publishes in the session, as words; empty
// when its data is under 8 bytes or cannot be read.
std::vector<std::uint32_t> read_player_data(std::uint32_t player_id);
// The names joined by ", ", or "no gameplay mods".
std::string mods_list_text(const std::vector<std::string>& names);
// The settings message (type 32) and the start message (type 30).
std::vector<std::uint8_t> lobby_settings_message(std::uint32_t flags, std::uint16_t world, std::uint16_t kills,
                                                 std::uint16_t time, std::uint16_t weight);
std::vector<std::uint8_t> lobby_start_message(const std::uint32_t (&slots)[8]);
// Whether a world item's value is world 4 with a map of 3 or more (MOBILE is
// off there).
bool world_without_mobile(std::int32_t value);

// The process-wide values of the lobby (one lobby at a time).
struct LobbyGlobals {
    LobbyScreen* current = nullptr;
    bool refresh_requested = false;
    bool leave_requested = false;
    std::int32_t next_slot = 1;
    // The game record the score callbacks read once the game started.
    MultiplayerGame* score_game = nullptr;
};
LobbyGlobals& lobby_globals();

class LobbyScreen : public MenuScreen {
public:
    LobbyScreen(GameEngine* facade, std::int32_t screen_handle, std::uint32_t owner_address);
    ~LobbyScreen() override;

    void update_screen(double dt) override;
    void on_command(std::int32_t command, std::uint32_t value, std::uint32_t argument) override;
    bool take_pilot(std::uint32_t pilot, const char* name, MultiplayerGame* game) override;
    bool lab_returned() override;
    const std::vector<std::string>* score_rows() const override { return &score_lines; }
    // The bound controls' values into the members, and the members onto the
    // controls; both nothing while the section was not read.
    void read_controls();
    void show_state();

    void attach(std::uint32_t pilot, MultiplayerGame* record);
    void enter();
    // The lobby's per-frame work (the window's own update stays beside it).
    using MenuScreen::update;
    void update(double seconds);
    void set_handlers(bool on);
    void enable_host_controls();
    void enable_buttons();
    void fill_roster();
    void fill_scores();
    void send_settings();
    void store_settings(bool reseed);
    void lock();
    // The store's mechs and the mech choice under the weight limit and the stock rule.
    void fit_mech();
    void check_host_mods();
    void start_game();
    void send_chat(std::uint32_t team);
    // Enter in the chat bar: to the own team when the game has teams and the
    // team switch is checked, else to everybody.
    void chat_enter();
    void kick_selected(bool team_list);
    void set_ready();
    void open_lab();
    void back_from_lab();
    void update_address_lines();
    void on_team_list_select();
    void on_player_list_select();
    void join_selected_team();
    bool join_team(std::uint32_t team, std::uint32_t player);
    void create_team(const std::string& name, std::int32_t skin, bool join);
    void set_skin(std::int32_t skin);
    // The local player's roster team (0 for none) and skin number.
    std::uint32_t own_team() const;
    std::int32_t own_skin() const;
    // The settings flags of the five switches (bits 0 to 4) and locked (bit 5).
    std::uint32_t settings_flags() const;
    // The game text of an id (the services' when set, else the engine's; "" for none).
    std::string text(std::int32_t id) const;

    std::uint32_t owner = 0;
    MultiplayerGame* game = nullptr;
    std::uint32_t pilot_handle = 0;
    CopyLine address_lines[2];
    std::vector<std::string> score_lines;
    bool mods_checked = false;
    bool locked = false;
    bool all_ready = false;
    bool start_requested = false;
    bool started = false;
    bool handlers_registered = false;
    bool new_team_mode = false;
    bool skin_list_enabled = false;
    bool join_option_shown = false;
    std::uint32_t kept_state = 0;
    float address_countdown = 0.0F;

    // The controls.
    std::string player_name_text;
    std::string session_name_text;
    LobbyCycle worlds, kills, times, weights;
    LobbyCheck regen, mobile, stock, ammo, select, ready, chat_team;
    LobbyCheck start_button, mechlab_button, lock_button, join_team_button, remove_team_button, kick_button,
        new_team_button, pick_skin_button, kick2_button;
    std::vector<LobbyRow> team_rows, player_rows;
    std::int32_t team_selected = -1;
    std::int32_t player_selected = -1;
    ChatLog chat;
    std::string chat_bar;
    // The own player data block as last published.
    std::vector<std::uint32_t> block;
    // How many times the lobby was left (a turned-back client leaves once).
    std::int32_t leaves = 0;

    // The drawn controls (MULTIPLAYER_HOST_DIALOG's keys).
    struct ChatEnterBar : ShellEditBar {
        using ShellEditBar::ShellEditBar;
        void on_enter() override;
        LobbyScreen* screen = nullptr;
    };
    // CHAT_UP and CHAT_DOWN: each click scrolls the chat log by one line.
    struct ChatScrollButton : ShellButton {
        ChatScrollButton(GameEngine* facade, bool towards_older) : ShellButton(facade, -1), up(towards_older) {}
        void click() override;
        LobbyScreen* screen = nullptr;
        bool up = false;
    };
    bool bound = false;
    qtwod::Image lines_image;
    HelpButton cancel_widget, start_widget, mechlab_widget, lock_widget;
    CycleButton world_widget, kills_widget, time_widget, weight_widget;
    InvertCheck regen_widget{16}, mobile_widget{17}, stock_widget{18}, ammo_widget{19}, select_widget{20},
        ready_widget{21}, chat_team_widget{-1};
    ShellButton join_team_widget, remove_team_widget, kick_widget, new_team_widget, pick_skin_widget, kick2_widget;
    FileList team_list_widget, player_list_widget, scores_widget;
    // CHAT_REC_LIST: the chat log's visible lines.
    FileList chat_list_widget;
    ChatScrollButton chat_up_widget, chat_down_widget;
    ShellButton player_name_widget, session_name_widget;
    ChatEnterBar chat_widget;
    CopyLineText address_texts[2];

    // Scrolls the chat log by one line and shows its visible lines.
    void scroll_chat(bool up);

private:
    void run_command(std::int32_t command);
    bool showing_ = false;
};

// The score callbacks that the game reads once the lobby started it: they
// answer from the lobby's game record (lobby_globals().score_game).
void install_lobby_calls();

// Registers the lobby's and the team screen's makers with the engine's screen
// factory, and the engine's page-entered seam for the three multiplayer pages.
void register_lobby_screens(GameEngine& engine);

}  // namespace korv3
