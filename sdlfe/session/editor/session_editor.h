#pragma once
// The in-game editor as a session sets it up: Shift+F12 toggles it (the MODS
// mission's switch joins here), its windows are drawn with Dear ImGui over the
// frame while it is open, and the events its windows want go to them before
// the game. Its saves go through the save prompt and Save Changes; a game
// started into a campaign (--entry) is saved into a copy of it, whose save
// state begins when the editor first opens and ends with the session.

#include <optional>

#include "sdlfe/editor/editor_ui.h"

namespace sdlfe {

struct Args;
class SdlInput;
class SdlPump;
class SdlWindow;

class SessionEditor {
public:
    // Joins the editor's saves and windows to the session and hooks its
    // drawing into the window's renderer; `window`, `input` and `pump` must
    // outlive it.
    SessionEditor(const Args& args, SdlWindow& window, SdlInput& input, SdlPump& pump);
    // Takes its hooks out of the renderer, the pump and the game before its
    // drawing ends: nothing calls it afterwards.
    ~SessionEditor();
    SessionEditor(const SessionEditor&) = delete;
    SessionEditor& operator=(const SessionEditor&) = delete;

    EditorUi& ui() { return *ui_; }

private:
    SdlWindow& window_;
    SdlPump& pump_;
    std::optional<EditorUi> ui_;
};

}  // namespace sdlfe
