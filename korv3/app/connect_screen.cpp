#include "korv3/app/connect_screen.h"

#include <cstdio>

#include "korv3/engine/game_engine.h"
#include "korv3/net/message_layer.h"
#include "korv3/net/session.h"

namespace korv3 {
ConnectScreenServices& connect_screen_services();

namespace {

constexpr std::uint32_t kBadAddress = 0x887700AAU;
constexpr std::int32_t kBoxKind = 48;
constexpr std::int32_t kTitleText = 680;
constexpr std::int32_t kStageLocked = 3;
constexpr std::int32_t kStageStarted = 2;

std::int32_t g_sessions_listed = -1;

bool failed(std::uint32_t result) {
    return (result & 0x80000000U) != 0;
}

std::string text(GameEngine* engine, std::int32_t id) {
    const auto& own = connect_screen_services().game_text;
    const char* t = own ? own(id) : engine != nullptr ? engine->text_of_id(id) : nullptr;
    return t != nullptr ? t : "";
}

// The row text up to its first "<" (the whole text without one).
std::string row_key(const std::string& row) {
    return row.substr(0, row.find('<'));
}

void log_line(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

}  // namespace

ConnectScreenServices& connect_screen_services() {
    static ConnectScreenServices services;
    return services;
}

std::int32_t sessions_listed() {
    return g_sessions_listed;
}

std::string trim_blanks(const char* t) {
    if (t == nullptr) return {};
    std::string s(t);
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const auto last = s.find_last_not_of(" \t");
    return s.substr(first, last - first + 1);
}

std::string fill_game_text(const char* format, const std::vector<std::string>& values) {
    // Differs from the old game: the game text is not handed to printf with a peer's session name;
    // its fields are filled by position, so a text whose fields do not match cannot read past them.
    std::string out;
    std::size_t next = 0;
    for (const char* p = format != nullptr ? format : ""; *p != '\0'; ++p) {
        if (p[0] == '%' && (p[1] == 's' || p[1] == 'd' || p[1] == 'u' || p[1] == 'i')) {
            if (next < values.size()) out += values[next];
            ++next;
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

std::string address_status_text(const NetAddressRecord& r) {
    const std::string port = std::to_string(r.port != 0 ? r.port : 27930);
    const std::string forward = "Internet: forward UDP " + port + " on your router to host";
    switch (r.mapping_state) {
        case 0:
            return "Internet: looking for your router...";
        case 1:
            return forward;
        case 2:
        case 3:
            if (r.external.empty()) return forward;
            return "Internet: " + r.external + (r.mapping_state == 3 ? " (port open)" : "") + "  - click to copy";
        case 4:
            return "Could not open the port: forward UDP " + port + " on your router";
        case 5:
            return "Your internet provider blocks hosting: use a LAN, or a VPN such as Tailscale";
        case 6:
            return "Another router stands in front of yours: forward UDP " + port +
                   " on it, or use a VPN such as Tailscale";
        default:
            return {};
    }
}

std::string address_copy_text(const NetAddressRecord& r) {
    return r.mapping_state == 2 || r.mapping_state == 3 ? r.external : std::string{};
}

void CopyLine::set(const std::string& shown_text, const std::string& copied_text) {
    shown = shown_text;
    copied = copied_text;
    showing = shown_text;
    visible = !shown_text.empty();
}

ConnectScreen::ConnectScreen(GameEngine* facade, std::int32_t screen_handle, std::uint32_t owner_address)
    : MenuScreen(facade, screen_handle), owner(owner_address) {
    (void)set_connection(false);
    built = true;
}

bool ConnectScreen::take_pilot(std::uint32_t pilot, const char* name, MultiplayerGame*) {
    attach_pilot(pilot, name);
    return true;
}

void ConnectScreen::attach_pilot(std::uint32_t value, const char* name) {
    if (value != 0 && name != nullptr) {
        player_name = name;
        session_name = fill_game_text(text(engine, 667).c_str(), {name});
    }
    max_players = 8;
    (void)set_connection(false);
    connect_checked = set_connection(true);
    if (connection_open) search();
}

void ConnectScreen::on_entered() {
    search_timer = 0.0F;
}

void ConnectScreen::set_info_texts(std::int32_t a, std::int32_t b) {
    info_text[0] = a;
    info_text[1] = b;
}

bool ConnectScreen::set_connection(bool open) {
    if (open) {
        // The one connection kind: "LAN / Internet (UDP)".
        const std::vector<ConnectionKind>& kinds = net_connection_kinds();
        if (kinds.empty() || kinds.front().number != 2) return false;
        if (connection_open) net_stop_enum();
        connection_open = true;
        connect_checked = true;
        rows.clear();
        selected = -1;
        host_enabled = true;
        info_enabled = true;
        set_info_texts(673, 674);
        find_enabled = true;
        first_search = true;
        return true;
    }
    rows.clear();
    selected = -1;
    connect_checked = false;
    host_enabled = join_enabled = find_enabled = false;
    set_info_texts(676, 677);
    info_enabled = false;
    info_locked = false;
    connect_info.clear();
    max_players = 8;
    find_text = 678;
    first_search = true;
    last_search.clear();
    if (connection_open) net_stop_enum();
    connection_open = false;
    return false;
}

void ConnectScreen::search() {
    if (!connection_open) return;
    const std::string t = trim_blanks(connect_info.c_str());
    if (first_search) {
        info_locked = true;
        find_text = 683;
        first_search = false;
    } else if (t == last_search) {
        // The same address again: the search stops and the connection closes.
        search_timer = 10000.0F;
        net_stop_enum();
        (void)set_connection(false);
        return;
    }
    last_search = t;
    qnet::session_state().search_address = t;
    search_timer = 0.5F;
}

void ConnectScreen::update_screen(double dt) {
    const auto step = static_cast<float>(dt);
    if (connection_open) {
        search_timer -= step;
        if (search_timer <= 0.0F) {
            std::uint32_t count = 0;
            const std::uint32_t r = net_enum_sessions(&count);
            search_timer = 3.0F;
            if (r == kBadAddress)
                (void)set_connection(false);
            else if (r == 0)
                refill(count);
        }
    }
    address_timer -= step;
    if (address_timer <= 0.0F) {
        refresh_address_lines();
        address_timer = 0.5F;
    }
    MenuScreen::update_screen(dt);
}

void ConnectScreen::refill(std::uint32_t count) {
    const bool had = selected >= 0 && static_cast<std::size_t>(selected) < rows.size();
    const std::string kept = had ? row_key(rows[static_cast<std::size_t>(selected)]) : std::string{};
    rows.clear();
    std::int32_t reselect = -1;
    for (std::uint32_t i = 0; i < count; ++i) {
        SessionInfo info;
        if (!net_session_info(static_cast<std::int32_t>(i), info)) continue;
        std::string row;
        if (info.user4 == kStageLocked)
            row = fill_game_text(text(engine, 4026).c_str(), {info.name});
        else if (info.user4 == kStageStarted)
            row = fill_game_text(text(engine, 4025).c_str(), {info.name});
        else
            row = fill_game_text(text(engine, 666).c_str(), {info.name, std::to_string(info.current_players),
                                                              std::to_string(info.max_players)});
        if (had && row_key(row) == kept) {
            if (info.user4 != kStageLocked) join_enabled = true;
            reselect = static_cast<std::int32_t>(rows.size());
        }
        rows.push_back(row);
    }
    selected = reselect;
    if (static_cast<std::int32_t>(rows.size()) != g_sessions_listed) {
        g_sessions_listed = static_cast<std::int32_t>(rows.size());
        std::printf("kv3: multiplayer: sessions listed %d\n", g_sessions_listed);
        std::fflush(stdout);
    }
}

void ConnectScreen::on_session_selected() {
    join_enabled = false;
    if (selected < 0) return;
    SessionInfo info;
    if (net_session_info(selected, info) && info.user4 != kStageLocked) join_enabled = true;
}

void ConnectScreen::host() {
    if (!connection_open) return;
    const std::string name = trim_blanks(session_name.c_str());
    ConnectScreenServices& s = connect_screen_services();
    if (name.empty()) {
        if (s.message_box) s.message_box(kBoxKind, kTitleText, 682);
        return;
    }
    const bool team = team_checked;
    SessionInfo info;
    info.user1 = 1;
    info.user2 = kMultiplayerVersion;
    info.max_players = static_cast<std::uint32_t>(max_players);
    info.name = name;
    const std::string me = trim_blanks(player_name.c_str());
    // Differs from the old game: a host that fails is told on the screen and in the log, not left
    // without a word.
    if (!qnet::session_state().initialised || failed(net_host_from_info(info))) {
        log_line("kv3: multiplayer: hosting \"" + name + "\" failed");
        if (s.text_box) s.text_box(kBoxKind, kTitleText, "The session could not be hosted.");
        return;
    }
    mp_session_flag = team ? 1 : 0;
    if (net_create_player(me.c_str()) == 0) return;
    if (s.request_port_mapping) s.request_port_mapping();
    (void)set_connection(false);
    if (engine != nullptr) engine->show_menu_screen(owner, 2, 1);
}

void ConnectScreen::join() {
    SessionInfo info;
    if (selected < 0 || !net_session_info(selected, info)) return;
    if (info.user4 == kStageLocked) return;
    ConnectScreenServices& s = connect_screen_services();
    const std::string me = trim_blanks(player_name.c_str());
    // Differs from the old game: a join that fails is told on the screen and in the log as well as
    // searching again at once.
    if (failed(net_join_found(info))) {
        search_timer = 0.0F;
        log_line("kv3: multiplayer: joining \"" + info.name + "\" failed");
        if (s.text_box) s.text_box(kBoxKind, kTitleText, "The session could not be joined.");
        return;
    }
    if (info.user2 == kMultiplayerVersion) {
        (void)net_refresh_players();
        for (const auto& p : net_players().players) {
            if (p != nullptr && p->name == me) {
                net_leave();
                if (s.message_box) s.message_box(kBoxKind, kTitleText, 681);
                return;
            }
        }
        if (net_create_player(me.c_str()) == 0) return;
        (void)set_connection(false);
        mp_session_flag = 0;
        if (engine != nullptr) engine->show_menu_screen(owner, 2, 1);
        return;
    }
    char line[128];
    if (info.user2 == kExpansionVersion) {
        std::snprintf(line, sizeof line, "kv3: join refused: the host's game is %s", "Varrow's Reach");
        log_line(line);
        if (s.text_box) s.text_box(kBoxKind, kTitleText, "This game is Varrow's Reach. It can't be joined from here.");
    } else {
        std::snprintf(line, sizeof line, "kv3: join refused: the host's version %#x, ours %#x", info.user2,
                      kMultiplayerVersion);
        log_line(line);
        if (s.message_box) s.message_box(kBoxKind, kTitleText, info.user2 > 39 ? 4062 : 4061);
    }
    if (engine != nullptr) {
        engine->pop_state(1);
        (void)engine->set_multiplayer(false);
    }
}

void ConnectScreen::refresh_address_lines() {
    ConnectScreenServices& s = connect_screen_services();
    if (!s.address) return;
    const NetAddressRecord r = s.address();
    const std::string status = address_status_text(r);
    if (status != internet.shown) internet.set(status, address_copy_text(r));
    if (!r.lan.empty()) {
        const std::string shown = "LAN: " + r.lan + "  - click to copy";
        if (shown != lan.shown) lan.set(shown, r.lan);
    } else if (lan.visible || !lan.shown.empty()) {
        lan.set({}, {});
    }
}

void ConnectScreen::click_line(CopyLine& line) {
    if (line.copied.empty()) return;
    ConnectScreenServices& s = connect_screen_services();
    if (s.copy_to_clipboard) s.copy_to_clipboard(line.copied);
    line.showing = line.copied + " (copied)";
}

void ConnectScreen::on_command(std::int32_t command, std::uint32_t, std::uint32_t) {
    switch (command) {
        case 1:
            (void)set_connection(false);
            if (engine != nullptr) {
                engine->pop_state(1);
                (void)engine->set_multiplayer(false);
            }
            return;
        case 2:
            join();
            return;
        case 3:
        case 4:
            host();
            return;
        case 5:
        case 6:
            search();
            return;
        case 7:
            on_session_selected();
            return;
        default:
            return;
    }
}

void register_connect_screen(GameEngine& engine) {
    engine.screen_factories["make_connect_screen"] = [](GameEngine& e, const MenuRoutineRow&, std::uint32_t owner,
                                                        std::uint32_t address,
                                                        qgame::UnportedArgs) -> qtwod::Dialog* {
        return new ConnectScreen(&e, static_cast<std::int32_t>(address), owner);
    };
}

}  // namespace korv3
