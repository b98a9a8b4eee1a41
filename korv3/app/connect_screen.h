#pragma once
// The connect screen: where the player enters network play. It opens the one
// connection kind, searches for sessions on the LAN or at a typed address,
// lists what it found, and hosts or joins; both lead to the lobby. It also
// shows the machine's internet and LAN addresses as lines that copy the bare
// address when clicked.
//
// The screen keeps its state in plain members and reaches the session through
// the session operations; what the engine does not carry yet (message boxes,
// the clipboard, the address record, the router's port) comes through the
// services below, each optional.
//
// Main thread only.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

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

// Multiplayer versions: ours, and the expansion's game, which cannot be joined from here.
inline constexpr std::uint32_t kMultiplayerVersion = 40;
inline constexpr std::uint32_t kExpansionVersion = 0xB0005;

class ConnectScreen : public MenuScreen {
public:
    ConnectScreen(GameEngine* facade, std::int32_t screen_handle, std::uint32_t owner_address);

    void update_screen(double dt) override;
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
};

// Registers the connect screen's maker with the engine's screen factory.
void register_connect_screen(GameEngine& engine);

}  // namespace korv3
