/*
 * Carries a vehicle's chat line from console to network. Opening hands a new panel to the
 * vehicle's console slot; submitting takes the text out, removes the panel and passes the text on
 * to be packed, sent and echoed locally. The choice between all and team is fixed at opening and
 * travels with the panel.
 */
#include "korv3/hud_wiring/net_chat.h"

#include <memory>

#include "korv3/calls/call_tables.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/engine/base/wiring.h"
#include "korv3/engine/netplay/net_entries.h"
#include "korv3/net/message_layer.h"
#include "korv3/net/session.h"

namespace korv3 {
namespace {

std::string trim(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

}  // namespace

NetChatPanel::NetChatPanel(void* vehicle, bool all, const char* title) : ChatPanel(vehicle, title), to_all(all) {
    // The typed line holds at most 40 characters after the prompt's two.
    input = std::make_unique<qtwod::ConsoleLine>(kChatLineMost + 3, this);
    input->set_line("> ");
    input->set_caret(2);
}

void NetChatPanel::submit() {
    // The entered text still carries the prompt's space, so an untouched line trims to empty.
    const std::string typed = trim(entered_text());
    Console::submit();
    // Copied to locals because closing can destroy this panel, after which no member may be read.
    void* const on = vehicle();
    const bool all = to_all;
    // The panel goes first: the send may reach handlers that open another.
    close_console_panel(on, this);
    if (!typed.empty()) chat_send(typed, all);
}

void NetChatPanel::cancel() {
    close_console_panel(vehicle(), this);
}

void chat_open(VehicleRecord* vehicle, bool all) {
    NetCallbacks& t = net_callbacks();
    if (t.game_record == nullptr || t.game_record() == nullptr) return;
    chat_close(vehicle);
    // With the session flag at 0 a team request becomes one to all, so prompt 286 is used instead
    // of 287.
    const bool to_all = all || mp_session_flag == 0;
    GameEngine* engine = wired_engine();
    const char* title = engine != nullptr ? engine->text_of_id(to_all ? kChatPromptAll : kChatPromptTeam) : nullptr;
    (void)set_console_panel(vehicle, std::make_unique<NetChatPanel>(vehicle, to_all, title != nullptr ? title : ""));
}

void chat_close(void* vehicle) {
    (void)set_console_panel(vehicle, nullptr);
}

void chat_send(const std::string& text, bool all) {
    NetCallbacks& t = net_callbacks();
    const std::uint32_t me = net_local_player_id();
    // An unset group entry also gives receiver 0.
    const std::uint32_t to = all || t.zero == nullptr ? 0 : static_cast<std::uint32_t>(t.zero(me));
    const std::vector<std::uint8_t> m = chat_record(text, !all);
    (void)net_send(m.data(), static_cast<std::uint32_t>(m.size()), 0, to);
    // The sender sees its own line at once.
    chat_message(nullptr, me, m.data(), static_cast<std::uint32_t>(m.size()));
}

}  // namespace korv3
