/*
 * Ties the in-game editor to missions started from MODS and to mod campaigns being played.
 * mods_edit_begin fills a shared record, mods_edit_frame opens the editor once on the first frame
 * if the record asks for it, and mods_edit_end closes the save work, calls the starter's callback
 * and empties the record. Beside this runs the pause hint, which mods_edit_pause_line creates and
 * the same frame call shows while the editor is off.
 */
#include "korv3/net_editor/mods_edit.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>

#include "draxel/qtwod/object2d.h"
#include "draxel/qtwod/text.h"
#include "korv3/editor_save/editor_save.h"
#include "korv3/editor_save/save_services.h"
#include "korv3/mods/mods_settings.h"
#include "korv3/net_editor/net_editor.h"
#include "korv3/pilot/mod_campaign_game.h"
#include "korv3/pilot/pilot_file.h"
#include "upgrades/editor/editor.h"
#include "upgrades/editor/editor_hooks.h"
#include "upgrades/editor/editor_message.h"

namespace korv3 {

namespace {

// The pause screen's hint, shown over the game for 8 seconds of play in all.
struct PauseLine {
    qtwod::Layer layer;
    qtwod::FontText text{kPauseLineText, 5, 140};
    // Runs down only while the hint is visible: after 3 seconds on screen and any time in the
    // editor, 5 are still left.
    float seconds_left = 8.0f;
    bool shown = false;

    PauseLine() {
        const std::int32_t font = editor_hooks()->font("mech_string");
        // Without that font the text keeps the one it was built with.
        if (font != 0) text.select_font(font, true);
        text.move_to(5, 140);
        text.hide();
        layer.add(&text);
    }
    // The layer is given the address of this object's own text, so a copy would not match it.
    PauseLine(const PauseLine&) = delete;
    PauseLine& operator=(const PauseLine&) = delete;
    ~PauseLine() {
        layer.set_active(0);
        // The text must leave the layer before the members are destroyed.
        layer.remove(&text);
    }
};

std::unique_ptr<PauseLine>& pause_line() {
    static std::unique_ptr<PauseLine> line;
    return line;
}

void pause_line_frame() {
    PauseLine* line = pause_line().get();
    if (line == nullptr || !(line->seconds_left > 0.0f)) return;
    const bool wanted = editor_is_off();
    // Text and layer are switched only when the editor opens or closes, not on every frame.
    if (wanted != line->shown) {
        line->shown = wanted;
        if (wanted) {
            line->text.show(-1.0f);
            line->layer.set_active(1);
        } else {
            line->text.hide();
            line->layer.set_active(0);
        }
    }
    if (!line->shown) return;
    const float step = editor_hooks()->frame_time();
    line->seconds_left -= step;
    line->layer.update(step);
    // Once the time is used up, the check at the top returns early, so the hint stays hidden until
    // a new one is made.
    if (!(line->seconds_left > 0.0f)) {
        line->text.hide();
        line->layer.set_active(0);
        line->shown = false;
    }
}

#if defined(KV3_TEST_DOORS) && KV3_TEST_DOORS
// A test door: KV3_EDIT_SAVE_AT=N saves the mission's net_01 into the
// campaign copy on the N-th edited frame, answering the save prompt itself.
void save_at_frame() {
    static long frames = 0;
    const char* at = std::getenv("KV3_EDIT_SAVE_AT");
    if (at == nullptr) return;
    // Frames are counted from 1 and match once. A value that is no number reads as 0 and never
    // matches. The frame that opens the editor is not counted, as mods_edit_frame calls this from
    // the next one on.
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
    // Removes the automatic answer, so later saves do not use it.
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
        // Read back after the save work has begun, so the record carries the name as that call
        // left it.
        m.campaign = editor_save_name();
    }
}

void mods_edit_pause_line() {
    // Dropped before the check, so an old hint disappears even where editing is not allowed, and a
    // new one starts with its full 8 seconds.
    pause_line().reset();
    if (!mods_edit_allowed()) return;
    pause_line() = std::make_unique<PauseLine>();
}

bool mods_edit_pause_line_shown() {
    return pause_line() != nullptr && pause_line()->shown;
}

void mods_edit_frame() {
    pause_line_frame();
    ModsEditState& m = mods_edit_state();
    if (m.active && m.opened && m.open_at_start) {
        save_at_frame();
        return;
    }
    if (m.active && m.open_at_start && !m.opened) {
        // Set whether or not the editor was already on, so a player who closes it does not have it
        // reopened on the next frame.
        m.opened = true;
        if (editor_state().on == 0) editor_enter();
    }
}

void mods_edit_toggle() {
    editor_command(kEditorToggleCommand);
    // Checked after the command, so it applies when the toggle has just opened the editor. An
    // active record is left out, as mods_edit_begin has dealt with its saves.
    if (editor_state().on != 0 && !mods_edit_state().active) editor_saves_opened();
}

bool mods_edit_allowed() {
    if (mods_edit_state().active) return true;
    const PilotFile* pilot = current_pilot();
    // With no record, a mod campaign must be in play and the pilot's current game must be of that
    // kind. A null current game fails the cast and gives false.
    return playing_mod_campaign() != nullptr && pilot != nullptr &&
           dynamic_cast<const ModCampaignGame*>(pilot->current) != nullptr;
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
        // Called before the reset, which destroys the stored function; it may be empty.
        if (m.on_end) m.on_end();
        // Needed here too: mods_edit_begin sets the name even when it starts no save work, and
        // then the block above is skipped.
        editor_save_name().clear();
        m = ModsEditState{};
    }
}

// A MODS mission's own start work is its record's (begun by the MODS
// starters, its editor opened on the first frame), and the main shell's
// entry has ended the record before this step: the step itself has nothing
// left to do, in either place.
void mission_edit_start() {}

}  // namespace korv3
