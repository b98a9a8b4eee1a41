#pragma once
// The chat of a network mission: the chat command opens a one-line console
// over the cockpit; Enter sends the typed line to every player or to the own
// team and closes it. Received lines, and the sender's own, show on the HUD's
// message panel with the sender's name (the network table's chat entry).
//
// Main thread only.

#include <string>

#include "korv3/cheat/chat_panel.h"

namespace korv3 {

struct VehicleRecord;

// Game texts of the console's first line: a line to all, to the team.
inline constexpr std::int32_t kChatPromptAll = 286;
inline constexpr std::int32_t kChatPromptTeam = 287;
// The typed line's longest length.
inline constexpr std::int32_t kChatLineMost = 40;

class NetChatPanel : public ChatPanel {
public:
    NetChatPanel(void* vehicle, bool to_all, const char* title);
    void submit() override;
    void cancel() override;
    bool to_all = true;
};

// Opens the vehicle's chat console (to all, or to the own team, which in a
// game without teams is everybody); nothing outside a network game.
void chat_open(VehicleRecord* vehicle, bool all);
// Closes the vehicle's chat console, if it has one.
void chat_close(void* vehicle);
// Sends the line: to all with receiver 0, to the team with the team bit and
// the group of the chat-group entry; then shows it as if received.
void chat_send(const std::string& text, bool all);

}  // namespace korv3
