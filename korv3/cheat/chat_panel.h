#pragma once
// The console panel a vehicle may hold over the cockpit: a one-line console
// with a title. The chat console and the cheat console are both such panels;
// a vehicle holds at most one at a time, so opening one closes the other.
// Vehicles are opaque keys here: the panel never reads them.
//
// Main thread only.

#include <memory>
#include <string>

#include "draxel/qtwod/console.h"

namespace korv3 {

class ChatPanel : public qtwod::Console {
public:
    ChatPanel(void* vehicle, const char* title);
    ~ChatPanel() override;

    void* vehicle() const { return vehicle_; }
    const std::string& title() const { return title_; }
    // The typed line after the prompt (everything past the first '>', as typed).
    std::string entered_text();

private:
    void* vehicle_;
    std::string title_;
};

// The vehicle's current console panel, or null.
ChatPanel* console_panel(void* vehicle);
// Makes `panel` the vehicle's console panel; the one it held before is closed
// (deleted) first. Null just closes it.
ChatPanel* set_console_panel(void* vehicle, std::unique_ptr<ChatPanel> panel);
// Closes (deletes) the vehicle's panel when it is `panel`; a panel may close
// itself from its own line handler as its last act.
void close_console_panel(void* vehicle, const ChatPanel* panel);
// Closes every vehicle's panel (a mission's vehicles go).
void close_console_panels();

}  // namespace korv3
