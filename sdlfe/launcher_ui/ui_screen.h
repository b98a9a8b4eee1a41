#pragma once
// The value record of one launcher screen: everything the launcher's view
// shows. The screen builders fill a default-constructed one every frame; the
// view compares it with the last one it took in and does nothing more when it
// did not change, so equality covers every field, the button map included.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace sdlfe {

struct UiLine {
    std::string text;
    std::string kind;       // a style word for the view's look
    std::int32_t keep = 0;  // leading bytes that shortening keeps whole

    bool operator==(const UiLine&) const = default;
};

struct UiPanel {
    std::string badge;  // picture name
    std::string title;
    std::string buttons;  // key of this panel's group in UiScreen::buttons
    bool on = false;
    std::vector<UiLine> lines;

    bool operator==(const UiPanel&) const = default;
};

struct UiButton {
    std::int32_t index = 0;  // position in the launcher's own button list
    std::string label;
    std::string sub;        // second line; empty when none
    std::string kind;       // style word; "gear", "seg" and "plate" change the markup
    bool on = false;        // false: shown as not usable, never takes the focus mark
    std::int32_t keep = 0;  // keep count of the sub line's fitting

    bool operator==(const UiButton&) const = default;
};

struct UiScreen {
    std::string screen;  // "main", "find", "confirm", "work", "notes", "data", "update", "copies", "game"
    std::string head;
    std::string heading;
    std::string heading_kind;
    std::string game;
    std::string badge;
    std::string title;
    std::string words;
    std::string text;
    std::string path;
    std::string status;
    std::string status_kind;
    std::string package;
    std::string stage;
    std::string message;
    std::string percent;
    std::string picker;
    std::string variant;
    float fraction = 0.0f;
    std::int32_t notes_size = 14;
    std::int32_t notes_width = 470;
    std::int32_t notes_gap = 14;
    std::int32_t notes_line = 20;
    std::vector<UiLine> lines;
    std::vector<std::string> notes;
    std::vector<UiPanel> panels;
    std::vector<UiPanel> rows;
    std::map<std::string, std::vector<UiButton>> buttons;

    bool operator==(const UiScreen&) const = default;
};

}  // namespace sdlfe
