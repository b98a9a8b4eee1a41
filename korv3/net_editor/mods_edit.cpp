#include "korv3/net_editor/mods_edit.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "korv3/editor_save/editor_save.h"
#include "korv3/editor_save/save_services.h"
#include "korv3/mods/mods_settings.h"
#include "korv3/net_editor/net_editor.h"
#include "upgrades/editor/editor.h"
#include "upgrades/editor/editor_message.h"

namespace korv3 {

namespace {

#if defined(KV3_TEST_DOORS) && KV3_TEST_DOORS
// A test door: KV3_EDIT_SAVE_AT=N saves the mission's net_01 into the
// campaign copy on the N-th edited frame, answering the save prompt itself.
void save_at_frame() {
    static long frames = 0;
    const char* at = std::getenv("KV3_EDIT_SAVE_AT");
    if (at == nullptr) return;
    if (++frames != std::atol(at)) return;
    editor_save_answer() = [](std::string& name) {
        std::printf("kv3: Save as answered with \"%s\" (KV3_EDIT_SAVE_AT)\n", name.c_str());
        std::fflush(stdout);
        return true;
    };
    net_editor_pick();
    NetPicker& picker = net_picker();
    for (std::size_t i = 0; i < picker.rows.size(); ++i) {
        if (picker.rows[i].name == "net_01") picker.selected = static_cast<int>(i);
    }
    net_editor_picked();
    net_editor_save();
    std::printf("kv3: editor: %s\n", editor_message_line().c_str());
    std::fflush(stdout);
    editor_save_answer() = nullptr;
    net_editor_exit();
    editor_leave(0);
}
#else
void save_at_frame() {}
#endif

}  // namespace

void mods_edit_begin(const std::string& campaign, std::function<void()> on_end, int open_at_start) {
    ModsEditState& m = mods_edit_state();
    m = ModsEditState{};
    m.active = true;
    m.campaign = campaign;
    m.on_end = std::move(on_end);
    m.open_at_start = open_at_start != 0;
    open_mods_at_start() = true;
    editor_save_name() = campaign;
    const std::string& write_folder = editor_saves_write_folder();
    if (!campaign.empty() && !write_folder.empty()) {
        editor_save_begin(write_folder, campaign);
        m.campaign = editor_save_name();
    }
}

void mods_edit_frame() {
    ModsEditState& m = mods_edit_state();
    if (m.active && m.opened && m.open_at_start) {
        save_at_frame();
        return;
    }
    if (m.active && m.open_at_start && !m.opened) {
        m.opened = true;
        if (editor_state().on == 0) editor_enter();
    }
}

void mods_edit_toggle() {
    editor_command(kEditorToggleCommand);
    if (editor_state().on != 0 && !mods_edit_state().active) editor_saves_opened();
}

bool editor_is_off() {
    return editor_state().on == 0;
}

void mods_edit_end() {
    EditorSaveState& s = editor_save_state();
    if (!s.campaign_key.empty()) {
        editor_save_end();
        editor_save_name().clear();
    }
    ModsEditState& m = mods_edit_state();
    if (m.active) {
        if (m.on_end) m.on_end();
        editor_save_name().clear();
        m = ModsEditState{};
    }
}

}  // namespace korv3
