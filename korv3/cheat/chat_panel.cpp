#include "korv3/cheat/chat_panel.h"

#include <cstring>
#include <map>

namespace korv3 {
namespace {

std::map<void*, std::unique_ptr<ChatPanel>>& panels() {
    static std::map<void*, std::unique_ptr<ChatPanel>> map;
    return map;
}

}  // namespace

ChatPanel::ChatPanel(void* vehicle, const char* title)
    : vehicle_(vehicle), title_(title != nullptr ? title : "") {
    print("%s", title_.c_str());
}

ChatPanel::~ChatPanel() = default;

std::string ChatPanel::entered_text() {
    const char* line = lines.empty() ? "" : current_line().text;
    const char* prompt = std::strchr(line, '>');
    return prompt != nullptr ? std::string(prompt + 1) : std::string(line);
}

ChatPanel* console_panel(void* vehicle) {
    const auto it = panels().find(vehicle);
    return it != panels().end() ? it->second.get() : nullptr;
}

ChatPanel* set_console_panel(void* vehicle, std::unique_ptr<ChatPanel> panel) {
    auto& map = panels();
    if (const auto it = map.find(vehicle); it != map.end()) {
        // The old panel goes before the new one takes the keyboard.
        std::unique_ptr<ChatPanel> old = std::move(it->second);
        map.erase(it);
        old.reset();
    }
    if (panel == nullptr) return nullptr;
    ChatPanel* shown = panel.get();
    map.emplace(vehicle, std::move(panel));
    return shown;
}

void close_console_panel(void* vehicle, const ChatPanel* panel) {
    auto& map = panels();
    const auto it = map.find(vehicle);
    if (it == map.end() || it->second.get() != panel) return;
    // Deleted at once, so that the keyboard and the command map are handed
    // back now: a line handler that closes its own panel touches nothing of
    // it afterwards, and neither do the console's key paths after Enter or
    // Escape.
    std::unique_ptr<ChatPanel> gone = std::move(it->second);
    map.erase(it);
    gone.reset();
}

void close_console_panels() {
    panels().clear();
}

}  // namespace korv3
