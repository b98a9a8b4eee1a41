#include "korv3/app/team_screen.h"

#include <cstring>

#include "korv3/engine/game_engine.h"
#include "korv3/net/session.h"
#include "korv3/pilot/game.h"

namespace korv3 {
namespace {

constexpr std::int32_t kBoxKind = 48;
constexpr std::int32_t kTitleText = 484;

std::string trim(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

}  // namespace

TeamScreen::TeamScreen(GameEngine* facade, std::int32_t screen_handle, std::uint32_t owner_address)
    : MenuScreen(facade, screen_handle), owner(owner_address) {}

void TeamScreen::type_name(const std::string& typed) {
    for (const char c : typed) {
        if (name.size() >= kTeamNameMost) return;
        if (c == '\0' || std::strchr(kTeamNameRefused, c) != nullptr) continue;
        name.push_back(c);
    }
}

std::string TeamScreen::preview() const {
    return "popup_box" + std::to_string(skins.value());
}

void TeamScreen::open(LobbyScreen* owner_lobby) {
    lobby = owner_lobby;
    refused = 0;
    if (lobby == nullptr) return;
    name_shown = lobby->new_team_mode;
    skins.arrows = lobby->skin_list_enabled;
    join.shown = lobby->join_option_shown;
    skins.clear();
    std::int32_t first_free = -1;
    for (std::int32_t skin = 1; skin <= 8; ++skin) {
        bool used = false;
        if (mp_session_flag != 0 && lobby->game != nullptr) {
            for (const auto& t : lobby->game->board.teams) {
                if (t->colour != static_cast<std::uint32_t>(skin)) continue;
                used = t->id != 0;
                break;
            }
        }
        if (used) continue;
        skins.add(lobby->text(3542 + skin), skin);
        if (first_free < 0) first_free = skin - 1;
    }
    skins.select_index(0);
    const std::int32_t i = first_free < 0 ? 1000 : first_free;
    preview_picture = preview();
    name.clear();
    if (lobby->new_team_mode) {
        const std::string letter(1, i < 25 ? static_cast<char>('A' + i) : 'Z');
        type_name(fill_game_text(lobby->text(3940).c_str(), {letter}));
    }
    if (lobby->join_option_shown) join.checked = true;
}

void TeamScreen::accept() {
    if (owner == 0 || lobby == nullptr) return;
    if (lobby->new_team_mode) {
        const std::string n = trim(name);
        refused = n.empty() ? 485 : net_group_exists(n.c_str()) ? 486 : 0;
        if (refused != 0) {
            ConnectScreenServices& s = connect_screen_services();
            if (s.message_box)
                s.message_box(kBoxKind, kTitleText, refused);
            else if (engine != nullptr)
                (void)engine->message_box_number(kBoxKind, kTitleText, refused, 0);
            return;
        }
        lobby->create_team(n, skins.value(), join.checked);
    } else if (lobby->skin_list_enabled) {
        lobby->set_skin(skins.value());
    }
    if (engine != nullptr) engine->show_menu_screen(owner, 2, 0);
}

void TeamScreen::on_command(std::int32_t command, std::uint32_t, std::uint32_t) {
    switch (command) {
        case 2:
            preview_picture = preview();
            return;
        case 0:
            accept();
            return;
        case 1:
            if (owner != 0 && lobby != nullptr && engine != nullptr) engine->show_menu_screen(owner, 2, 0);
            return;
        default:
            return;
    }
}

}  // namespace korv3
