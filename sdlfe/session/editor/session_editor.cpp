#include "sdlfe/session/editor/session_editor.h"

#include <cstdint>

#include "korv3/ai_editor/ai_editor.h"
#include "korv3/editor_save/save_services.h"
#include "korv3/editor_windows/editor_windows.h"
#include "korv3/engine/entries/game_commands.h"
#include "korv3/net_editor/mods_edit.h"
#include "korv3/net_editor/net_editor.h"
#include "sdlfe/input/input.h"
#include "sdlfe/startup/args.h"
#include "sdlfe/window/pump.h"
#include "sdlfe/window/window.h"
#include "upgrades/editor/editor.h"

namespace sdlfe {

SessionEditor::SessionEditor(const Args& args, SdlWindow& window, SdlInput& input, SdlPump& pump)
    : window_(window), pump_(pump) {
    korv3::join_editor_saves(args.write_dir, !args.entry.empty());
    // " EDIT AI NETS" and the edited net's frames reach the AI net editor.
    korv3::install_net_editor();
    // " EDIT VEHICLES" opens the Mech AI window; its saves read the open
    // archives' aiv.qrd.
    korv3::install_ai_editor();
    // " MISSION SETTINGS", " TELEPORT", " EDIT WEAPONS" and the net menu's
    // node rows open their windows.
    korv3::install_editor_windows();
    korv3::editor_toggle = [] { korv3::mods_edit_toggle(); };
    const auto editor_on = [] { return korv3::editor_state().on != 0; };
    input.editor_open = editor_on;
    ui_.emplace(window.window, window.device, editor_on);
    if (window.renderer) {
        window.renderer->overlay_drawer = [this](SDL_GPUCommandBuffer* command_buffer, SDL_GPUTexture* image,
                                                 std::uint32_t,
                                                 std::uint32_t) { ui_->frame(command_buffer, image); };
        // Its windows are drawn only while the editor is on.
        window.renderer->overlay_drawer_draws = editor_on;
    }
}

SessionEditor::~SessionEditor() {
    if (window_.renderer) {
        window_.renderer->overlay_drawer = nullptr;
        window_.renderer->overlay_drawer_draws = nullptr;
    }
    pump_.event_filter = nullptr;
    korv3::editor_toggle = nullptr;
    korv3::leave_editor_saves();
}

}  // namespace sdlfe
