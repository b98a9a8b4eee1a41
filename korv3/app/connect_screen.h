#pragma once
// The connect screen: where the player enters network play. It opens the one
// connection kind, searches for sessions on the LAN or at a typed address,
// lists what it found, and hosts or joins; both lead to the lobby. It also
// shows the machine's internet and LAN addresses as lines that copy the bare
// address when clicked.
//
// The screen keeps its state in plain members and reaches the session through
// the session operations. Its drawn controls are bound to the keys of the main
// menu dialog's MULTIPLAYER_DIALOG section: a command reads the controls into
// the members first, and the members are shown on the controls after it, so
// the members stay the one state. The message boxes, the clipboard, the
// address record and the router's port are the engine's, unless a service
// below takes their place.
//
// Main thread only.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "draxel/qtwod/control.h"
#include "draxel/qtwod/text.h"
#include "korv3/app/action_screen.h"
#include "korv3/app/controls_screen.h"
#include "korv3/app/file_list.h"
#include "korv3/app/menu_screens.h"

namespace korv3 {

class GameEngine;

// The machine's address record as the port-mapping worker keeps it.
struct NetAddressRecord {
    // 0 looking for the router, 1 no router, 2 router without a mapping, 3 port
    // mapped, 4 mapping refused, 5 a shared provider address, 6 another router in front.
    std::int32_t mapping_state = 0;
    std::string lan;
    std::string external;
    std::uint16_t port = 0;
};

// The internet line's shown and copied texts.
std::string address_status_text(const NetAddressRecord& record);
std::string address_copy_text(const NetAddressRecord& record);
// The text without its leading and trailing spaces and tabs (null: empty).
std::string trim_blanks(const char* text);
// A game text with its %s, %d, %u and %i filled in order from the values;
// other % forms are kept as they are, missing values are empty.
std::string fill_game_text(const char* format, const std::vector<std::string>& values);
// The number of rows the session list had at its last refill.
std::int32_t sessions_listed();

// A line that copies its text when clicked.
struct CopyLine {
    std::string shown;
    std::string copied;
    std::string showing;  // what the line shows now (the copied note after a click)
    bool visible = false;
    void set(const std::string& shown_text, const std::string& copied_text);
};

// The drawn form of a copy line: it shows what the line shows now, is hidden
// while that is empty, and a click on it copies the line's text.
class CopyLineText : public qtwod::Text {
public:
    void click() override;
    void sync();
    GameEngine* engine = nullptr;
    CopyLine* line = nullptr;
    std::string drawn;
};

struct ConnectScreenServices {
    // Kind, title text id, message text id.
    std::function<void(std::int32_t, std::int32_t, std::int32_t)> message_box;
    // A question (kind, title text id, message text id): the answer, 1 for OK;
    // empty: the engine's message box.
    std::function<std::int32_t(std::int32_t, std::int32_t, std::int32_t)> ask;
    // Kind, title text id, the text.
    std::function<void(std::int32_t, std::int32_t, const std::string&)> text_box;
    std::function<void(const std::string&)> copy_to_clipboard;
    std::function<NetAddressRecord()> address;
    std::function<void()> request_port_mapping;
    // The game text of an id; empty: the engine's text table.
    std::function<const char*(std::int32_t)> game_text;
};
ConnectScreenServices& connect_screen_services();

// The services, or the engine's own box, clipboard, address record and port
// mapping where a service is not set (nothing without either).
void net_message_box(GameEngine* engine, std::int32_t kind, std::int32_t title, std::int32_t message);
void net_text_box(GameEngine* engine, std::int32_t kind, std::int32_t title, const std::string& text);
// False when neither a service nor the engine gives a record.
bool net_address_record(GameEngine* engine, NetAddressRecord& record);
// A click on a copy line: its copied text to the clipboard and the note shown.
void copy_line_click(GameEngine* engine, CopyLine& line);

class ConnectScreen;

// CONNECT_CHECKBOX: a click opens or closes the connection and shows the result.
class ConnectBox : public qtwod::CheckButton {
public:
    void click() override;
    ConnectScreen* screen = nullptr;
};

// The three name and address bars (kind 1 PLAYER_NAME, 2 CONNECT_INFO_EDIT,
// 3 NEW_SESSION_NAME): the pointer coming over one gives it the text focus,
// except the address bar once a search locked it; Enter in the address bar searches.
class ConnectBar : public FocusBar {
public:
    ConnectBar(GameEngine* facade, std::int32_t bar_kind) : FocusBar(facade), kind(bar_kind) {}
    void enter() override;
    void on_enter() override;
    ConnectScreen* screen = nullptr;
    const std::int32_t kind;
};

// SESSION_LIST: reports a selection as the session command.
class SessionList : public FileList {
public:
    using FileList::FileList;
};

// Multiplayer versions: ours, and the expansion's game, which cannot be joined from here.
inline constexpr std::uint32_t kMultiplayerVersion = 40;
inline constexpr std::uint32_t kExpansionVersion = 0xB0005;

class ConnectScreen : public MenuScreen {
public:
    ConnectScreen(GameEngine* facade, std::int32_t screen_handle, std::uint32_t owner_address);

    void update_screen(double dt) override;
    // Escape is CANCEL, back to the main menu; Return is JOIN while it may be pressed.
    qtwod::Control* escape_button() override { return &cancel_button; }
    qtwod::Control* return_button() override { return &join_button; }
    void on_command(std::int32_t command, std::uint32_t value, std::uint32_t argument) override;
    bool take_pilot(std::uint32_t pilot, const char* name, MultiplayerGame* game) override;

    void attach_pilot(std::uint32_t value, const char* name);
    void on_entered();
    bool set_connection(bool open);
    void search();
    void host();
    void join();
    void on_session_selected();
    void refresh_address_lines();
    void refill(std::uint32_t count);
    void set_info_texts(std::int32_t a, std::int32_t b);
    void click_line(CopyLine& line);
    // The bound controls' values into the members, and the members onto the
    // controls; both nothing while the section was not read.
    void read_controls();
    void show_state();
    // Into the lobby with the session this process is in already (hosted when
    // as_host, else joined), as the program's --host and --join start it;
    // false, with nothing done, when it is in no such session.
    bool go_on_in_session(bool as_host);
    // The mods entry's help lines while the pointer is over it.
    void hover_mods_entry();
    // Command 9: the multiplayer mods state, made once and pushed.
    void open_mods(std::uint32_t argument);
    ~ConnectScreen() override;

    std::uint32_t owner = 0;
    bool built = false;
    bool connection_open = false;
    bool first_search = true;
    std::string last_search;
    float search_timer = 0.0F;
    float address_timer = 0.0F;
    // The controls' values.
    std::string player_name;
    std::string session_name;
    std::string connect_info;
    bool connect_checked = false;
    bool team_checked = false;
    bool info_locked = false;
    bool host_enabled = false;
    bool join_enabled = false;
    bool find_enabled = false;
    bool info_enabled = false;
    std::int32_t max_players = 8;
    std::int32_t find_text = 678;
    std::int32_t info_text[2] = {676, 677};
    std::vector<std::string> rows;
    std::int32_t selected = -1;
    CopyLine internet;
    CopyLine lan;

    // The drawn controls (MULTIPLAYER_DIALOG's keys).
    bool bound = false;
    qtwod::Image line_images[2];
    SlideButton cancel_button, join_button, host_button, answer_button;
    ShellButton dial_button, find_button, info_text1, info_text2;
    SessionList session_list;
    ConnectBox connect_box;
    InvertCheck team_box{-1};
    qtwod::CheckButton call_button;
    CycleButton connection_list, max_players_list;
    ConnectBar name_bar, session_bar, info_bar;
    // Takes the text focus from the three bars.
    void drop_focus();
    std::unique_ptr<ActionModsEntry> mods_entry;
    CopyLineText internet_text, lan_text;

private:
    void run_command(std::int32_t command, std::uint32_t value, std::uint32_t argument);
    bool showing_ = false;
};

// Registers the connect screen's maker with the engine's screen factory.
void register_connect_screen(GameEngine& engine);

}  // namespace korv3
