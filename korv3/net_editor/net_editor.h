#pragma once
// The AI net editor of the in-game editor: the picker of the mission's nets,
// the edited net drawn and edited over the game view (shown nets), the net
// menu with its commands, and the save of the edited net into the editor's
// campaign copy or edits mod. It reaches the camera and the player through
// the installed editor hooks and reports on the editor's status line.
//
// Main thread only; the records are process-wide.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "upgrades/editor/editor.h"
#include "upgrades/editor/editor_form.h"

namespace qnet {
class View;
class MarkObject;
class ViewHooks;
struct ViewPoint;
struct ViewLink;
}  // namespace qnet

namespace korv3 {

namespace ai {
class AiNet;
class CQAiNetEdit;
}  // namespace ai

struct NetRow {
    std::string name;
    ai::AiNet* net = nullptr;  // null: "New Net"
};

struct NetPicker {
    std::vector<NetRow> rows;
    int selected = 0;
};

struct ShownNet {
    float* camera_position = nullptr;
    bool have_point = false;
    float point[3] = {0.0f, 0.0f, 0.0f};
    ai::CQAiNetEdit* net = nullptr;
    qnet::View* view = nullptr;
    float saved_far = 0.0f;
    int move_state = 0;
    qnet::ViewPoint* moving = nullptr;
    bool rebuild = false;
    void* pending_delete = nullptr;  // a qnet::ViewPoint or a qnet::ViewLink
    bool pending_is_node = false;
    // Counts the records made in the process: a window that keeps it knows
    // the net it was opened on from a later one at the same address.
    std::uint64_t serial = 0;
};

struct NetViewer {
    // Ends what the viewer shows (the far clip restored when saved).
    void close();
    // Shows an edit copy of the running net; nothing when this viewer, the
    // edited net or another listed viewer shows a copy of it already.
    void show(ai::AiNet* running);

    ShownNet* shown = nullptr;
    bool flag = false;
};

// The viewer list's entries; the list owns nothing.
void net_viewer_add(NetViewer* viewer);
void net_viewer_remove(NetViewer* viewer);

// The net viewer window "Ai Network Editor" and its file list.
void net_editor_params();
void net_view_window();
void net_view_window_build();
void net_view_window_close();
void net_view_load(const char* file_name);
void net_file_list_open();
void net_file_list_ok();
void net_file_list_cancel();
EditorForm& net_view_form();
EditorForm& net_file_list_form();
std::vector<std::string>& net_file_names();
NetViewer* net_view_window_viewer();

// The node windows are built above this module: the net menu's
// " Node Params" runs `params` and " Add veh to node" runs `add_vehicle`.
// Unset entries leave the rows reporting.
struct NetNodeCommands {
    void (*params)() = nullptr;
    void (*add_vehicle)() = nullptr;
};
NetNodeCommands& net_node_commands();

// Prints "kv3: game editor: <text>" and shows it on the status line.
void editor_status(std::string_view text);

NetPicker& net_picker();
ShownNet** net_edited();
std::vector<NetViewer*>& net_viewers();
const EditorMenu& net_menu();
EditorForm& net_picker_form();
EditorForm& net_delete_form();
qnet::ViewHooks* net_node_hooks();

void net_editor_pick();
void net_editor_picked();
void net_editor_goto();
void net_editor_move_node();
void net_editor_delete();
void net_editor_delete_ok();
void net_editor_delete_cancel();
void net_editor_exit();
void net_editor_close();
void net_editor_save();
ShownNet* net_editor_new_net(std::int32_t number, const float point[3]);
qnet::ViewPoint* net_editor_first_node();

ShownNet* shown_net_make(ai::CQAiNetEdit* net);
// Ends the record; the edit net too unless `keep_net`.
void shown_net_end(ShownNet* shown, bool keep_net = false);
void shown_net_frame(ShownNet& shown);
void shown_net_run(ShownNet** slot);
void net_views_frame(bool editor_on);

// The mission is ending: the edited net and every viewer's net end and the
// net windows close (editor_mission_end runs it and closes the editor).
void net_editor_end();

// Installs the commands above into the editor's menu and frame.
void install_net_editor();

}  // namespace korv3
