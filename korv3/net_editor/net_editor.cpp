/*
 * Edits one AI net over the game view. The picker chooses a net or makes a new one, shown_net_make
 * wraps it in a record with its view, and the menu commands reach that record through g_edited.
 * Moving and deleting leave marks in the record, which a later frame or the confirm form acts on.
 * shown_net_run draws the record and, when an edit has set rebuild, replaces it with a new record
 * around the same edit net, so pointers into the view do not outlive a rebuild. The camera,
 * picking and teleport go through the editor hooks.
 */
#include "korv3/net_editor/net_editor.h"

#include "korv3/mods/mods_settings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "draxel/qin/keyboard.h"
#include "draxel/qmath/matrix_stack.h"
#include "draxel/qtwod/host.h"
#include "draxel/qtwod/primitives.h"
#include "draxel/qutil/compat.h"
#include "korv3/ai/behaviour.h"
#include "korv3/ai/net_edit.h"
#include "korv3/ai/net_object.h"
#include "korv3/ai/net_view.h"
#include "korv3/net_editor/mods_edit.h"
#include "korv3/net_editor/tree_view.h"
#include "upgrades/editor/editor_hooks.h"
#include "upgrades/editor/help.h"
#include "upgrades/editor/editor_message.h"

namespace korv3 {

namespace {

// Edit copies take their own numbers from this range.
constexpr std::int32_t kEditCopyLow = 400;
constexpr std::int32_t kEditCopyHigh = 499;

// Gives null for a missing element as well as for one without a net node, so callers need a single
// test.
ai::NetNode* net_node(qnet::Element* e) {
    return e != nullptr ? e->as_net_node() : nullptr;
}

// Lets the view walk a net without knowing ai::NetNode. Elements without a net node get neutral
// answers: no links, no target, -1, hidden, or the origin. The class holds no state, so one
// instance serves every view.
class NodeHooks : public qnet::ViewHooks {
public:
    std::int32_t link_count(qnet::Element* node) override {
        ai::NetNode* n = net_node(node);
        return n != nullptr ? static_cast<std::int32_t>(n->record.links.size()) : 0;
    }
    qnet::Element* link_target(qnet::Element* node, std::int32_t j) override {
        ai::NetNode* n = net_node(node);
        return n != nullptr ? n->link_target(j) : nullptr;
    }
    std::int32_t link_back(qnet::Element* target, qnet::Element* node) override {
        ai::NetNode* t = net_node(target);
        return t != nullptr ? t->link_position(node) : -1;
    }
    // A placeholder stays hidden even with kind 0, and a full node stays hidden with any other
    // kind.
    bool node_shown(qnet::Element* node) override {
        ai::NetNode* n = net_node(node);
        return n != nullptr && !n->placeholder && n->record.kind == 0;
    }
    void node_position(qnet::Element* node, float out[3]) override {
        ai::NetNode* n = net_node(node);
        out[0] = n != nullptr ? n->record.x : 0.0f;
        out[1] = n != nullptr ? n->record.y : 0.0f;
        out[2] = n != nullptr ? n->record.z : 0.0f;
    }
    // The blocked test runs from the link's target back to its source, in that order.
    bool link_highlighted(qnet::Element* from, qnet::Element* to) override {
        float a[3];
        float b[3];
        node_position(from, a);
        node_position(to, b);
        return editor_hooks()->segment_blocked(b, a);
    }
    std::uint32_t key_state(std::int32_t key) override { return qin::key_state(key); }
};

NodeHooks g_node_hooks;
// Owns the edited record. shown_net_run may put another record here during a frame, so read it
// anew rather than keeping the pointer.
ShownNet* g_edited = nullptr;

// The rows need functions that take an int and the menu; these adaptors drop both for commands
// that take neither.
void menu_goto(int, const EditorMenu&) { net_editor_goto(); }
void menu_move(int, const EditorMenu&) { net_editor_move_node(); }
void menu_delete(int, const EditorMenu&) { net_editor_delete(); }
void menu_save(int, const EditorMenu&) { net_editor_save(); }
void menu_exit(int, const EditorMenu&) { net_editor_exit(); }
void menu_not_ported(const char* what) { editor_hooks()->report_not_ported(what); }
void menu_params(int, const EditorMenu&) { net_editor_params(); }
void menu_node_params(int, const EditorMenu&) {
    // The entry is read at each click, so the node windows can install it after the menu exists.
    if (net_node_commands().params != nullptr) {
        net_node_commands().params();
        return;
    }
    menu_not_ported("Node Params");
}
void menu_add_vehicle(int, const EditorMenu&) {
    if (net_node_commands().add_vehicle != nullptr) {
        net_node_commands().add_vehicle();
        return;
    }
    menu_not_ported("Add veh to node");
}
void menu_tree(int, const EditorMenu&) { open_tree_view(); }
void menu_help(int y, const EditorMenu&) { help_open(y); }

constexpr EditorMenuRow kNetRows[] = {
    {"Pick CMD or Point", nullptr},
    {" GOTO Net", menu_goto},
    {" Change Net Params", menu_params},
    {" Node Params", menu_node_params},
    {" Add veh to node", menu_add_vehicle},
    {" Move Node", menu_move},
    {" Delete Node", menu_delete},
    {" Delete Net", nullptr},
    {" Save Changes", menu_save},
    {" Tree View", menu_tree},
    {" Help", menu_help},
    {"", nullptr},
    {" Exit Net Editor", menu_exit},
};
// The row count comes from the array, so adding a row needs no other change here.
constexpr EditorMenu kNetMenu{static_cast<int>(std::size(kNetRows)), kNetRows};

// Links are arranged again only when set_position reports success. A null node is ignored, so
// results of add_node and net_node can be passed in directly.
void set_position(ai::NetNode* node, const float point[3]) {
    if (node != nullptr && node->set_position(point)) node->arrange_links();
}

// The display's first selected line, with its from and to points by kind.
qnet::ViewLink* first_line(qnet::View& view, qnet::ViewPoint** from, qnet::ViewPoint** to) {
    // The from and to points are written only when a line is returned; callers set them to null
    // beforehand.
    const std::size_t n = view.selected_links.size();
    if (n == 0) return nullptr;
    if (n > 1) editor_status("Using first of " + std::to_string(n) + " selected lines");
    qnet::ViewLink* line = view.selected_links.front();
    switch (line->kind) {
    case qnet::kLinkOneWay:
    case qnet::kLinkTwoWay:
        *from = line->from;
        *to = line->to;
        return line;
    // A rubber line hands out its ends swapped: line->to becomes the from point, whose node
    // net_editor_delete_ok passes first to unlink_nodes.
    case qnet::kLinkRubber:
        *from = line->to;
        *to = line->from;
        return line;
    default: return nullptr;
    }
}

}  // namespace

NetNodeCommands& net_node_commands() {
    // Made at the first call, so another module can fill it in whatever the order of start-up.
    static NetNodeCommands commands;
    return commands;
}

void editor_status(std::string_view text) {
    editor_message(text);
    EditorMenuLayer& layer = editor_menu_layer();
    qtwod::FontText* line = layer.lines[static_cast<std::size_t>(kStatusLine)];
    // A string_view need not end in a zero, and set_text takes a C string, hence the copy.
    const std::string shown(text);
    line->show(-1.0f);
    line->set_text(shown.c_str());
}

NetPicker& net_picker() {
    static NetPicker picker;
    return picker;
}

// Gives the slot's address and not the record, so callers see the record that a rebuild puts
// there.
ShownNet** net_edited() {
    return &g_edited;
}

std::vector<NetViewer*>& net_viewers() {
    static std::vector<NetViewer*> viewers;
    return viewers;
}

const EditorMenu& net_menu() {
    return kNetMenu;
}

EditorForm& net_picker_form() {
    static EditorForm form;
    return form;
}

EditorForm& net_delete_form() {
    static EditorForm form;
    return form;
}

qnet::ViewHooks* net_node_hooks() {
    return &g_node_hooks;
}

// Fills the picker's rows and opens its form; the work goes on in net_editor_picked when OK is
// pressed. The rows hold plain net pointers, so they are collected anew at each opening.
void net_editor_pick() {
    NetPicker& picker = net_picker();
    picker.rows.clear();
    for (qnet::Object* object : qnet::net_list()) {
        auto* net = dynamic_cast<ai::AiNet*>(object);
        if (net == nullptr) continue;
        // Differs from the old game: the edit copies of the edited net and of
        // the viewers (own numbers 400 to 499) are left out, so picking one
        // cannot give one edit net two owners that each destroy it.
        if (dynamic_cast<ai::CQAiNetEdit*>(net) != nullptr && net->number >= kEditCopyLow &&
            net->number <= kEditCopyHigh)
            continue;
        const char* name = net->name();
        picker.rows.push_back(NetRow{name != nullptr ? name : "", net});
    }
    // Case is ignored, and the stable sort keeps nets of equal name in net list order.
    std::stable_sort(picker.rows.begin(), picker.rows.end(), [](const NetRow& a, const NetRow& b) {
        return compat::stricmp_ascii(a.name.c_str(), b.name.c_str()) < 0;
    });
    // Added after the sort so that it stays at row 0. With nets "b" and "A" the rows become "New
    // Net", "A", "b", and index 2 picks "b".
    picker.rows.insert(picker.rows.begin(), NetRow{"New Net", nullptr});

    EditorForm fresh;
    EditorForm& form = net_picker_form();
    // The static form still has the fields and buttons of its last opening; moving an empty one
    // over it keeps them from piling up.
    form = std::move(fresh);
    form.title = "AI Network Editor";
    form.modal = false;
    FormField text;
    text.label = "Select a network to edit:";
    text.kind = FormField::kText;
    form.fields.push_back(std::move(text));
    FormField list;
    list.label = "##nets";
    list.kind = FormField::kChoice;
    for (const NetRow& row : picker.rows) list.choices.push_back(row.name);
    // Points into the static picker, which outlives the form. Only the rows are cleared at an
    // opening, so the index of an earlier choice remains.
    list.int_value = &picker.selected;
    form.fields.push_back(std::move(list));
    form.buttons.push_back(FormButton{"OK", [] { net_editor_picked(); }});
    form.buttons.push_back(FormButton{"Cancel", [] { editor_window_close(&net_picker_form()); }});
    editor_window_open(&form);
}

// Turns the chosen row into a shown record. The net edited before is ended only once the new
// record exists, so a failed choice leaves it in place.
void net_editor_picked() {
    editor_window_close(&net_picker_form());
    NetPicker& picker = net_picker();
    ShownNet* made = nullptr;
    const int k = picker.selected;
    // The index may come from an earlier, longer list. An index out of range takes the same path
    // as "New Net", whose row has a null net.
    if (k >= 0 && static_cast<std::size_t>(k) < picker.rows.size() &&
        picker.rows[static_cast<std::size_t>(k)].net != nullptr) {
        ai::AiNet* net = picker.rows[static_cast<std::size_t>(k)].net;
        auto* edit = dynamic_cast<ai::CQAiNetEdit*>(net);
        // An ordinary net is not edited itself: an edit net is made with its number. A net that is
        // already an edit net is used as it stands.
        if (edit == nullptr) edit = new ai::CQAiNetEdit(net->number, nullptr, false);
        made = shown_net_make(edit);
    } else {
        float point[3];
        // A new net needs a picked point for its first node and a free number. If either is
        // missing, made stays null and the main menu is shown.
        if (editor_hooks()->view_pick(point)) {
            const std::optional<std::int32_t> number = qnet::free_net_number(1, 1, 100);
            if (number) made = net_editor_new_net(*number, point);
        }
    }
    if (made == nullptr) {
        editor_show_main_menu();
        return;
    }
    // Must come before the assignment, since closing ends whatever g_edited holds and sets it to
    // null.
    net_editor_close();
    g_edited = made;
    editor_set_menu(1, &net_menu());
}

ShownNet* net_editor_new_net(std::int32_t number, const float point[3]) {
    auto* edit = new ai::CQAiNetEdit(number, nullptr, false);
    ai::NetNode* node = edit->add_node(nullptr);
    if (node == nullptr) {
        // No record owns the edit net yet, so it is deleted here; after shown_net_make the record
        // owns it.
        delete edit;
        return nullptr;
    }
    set_position(node, point);
    ShownNet* shown = shown_net_make(edit);
    // The first node starts out selected, so node commands can be used on it at once.
    shown->view->select_node(edit->node_by_index(0));
    return shown;
}

// Takes ownership of the net and remembers the camera's far clip for shown_net_end. Serials start
// at 1, so 0 belongs to no record made here.
ShownNet* shown_net_make(ai::CQAiNetEdit* net) {
    static std::uint64_t made = 0;
    auto* shown = new ShownNet();
    shown->serial = ++made;
    shown->net = net;
    shown->view = new qnet::View(net, net_node_hooks());
    float near_clip = 0.0f;
    editor_hooks()->camera_clip(&near_clip, &shown->saved_far);
    return shown;
}

void shown_net_end(ShownNet* shown, bool keep_net) {
    if (shown == nullptr) return;
    // Only the far distance is put back; the near one is read afresh, so a change made to it
    // meanwhile is kept.
    if (shown->saved_far > 0.0f) {
        float near_clip = 0.0f;
        float far_clip = 0.0f;
        editor_hooks()->camera_clip(&near_clip, &far_clip);
        editor_hooks()->set_camera_clip(near_clip, shown->saved_far);
    }
    if (!keep_net) delete shown->net;
    delete shown->view;
    delete shown;
}

void net_editor_close() {
    ShownNet* old = g_edited;
    // The slot is emptied first, so nothing that runs during the teardown can find the ending
    // record through it.
    g_edited = nullptr;
    shown_net_end(old);
}

// Runs one frame of a shown net: camera and picking first, then a move in progress, then the
// view's update, and last the links asked for in the view. The matrix pushed at the start is
// popped at the end, so an early return added between them would leave the stack unbalanced.
void shown_net_frame(ShownNet& s) {
    EditorHooks* hooks = editor_hooks();
    hooks->camera_prepare();
    qmath::Matrix43 storage;
    qmath::matrix_push(&storage);
    std::int32_t w = 0;
    std::int32_t h = 0;
    hooks->screen_size(&w, &h);
    // The box's depth range is the camera's clip range: the display shows
    // the node marks that lie between the camera's near and far distances.
    // A camera without a far distance leaves the range open beyond its near.
    float near_depth = 0.0f;
    float far_depth = 0.0f;
    hooks->camera_clip(&near_depth, &far_depth);
    if (!(far_depth > near_depth)) far_depth = std::numeric_limits<float>::max();
    qtwod::set_clip_box(qtwod::Point3{0.0f, 0.0f, near_depth},
                        qtwod::Point3{static_cast<float>(w) - 0.9375f, static_cast<float>(h) - 0.9375f, far_depth});
    s.camera_position = hooks->camera_position();
    qmath::matrix_load_camera();
    s.have_point = hooks->view_pick(s.point);

    const double pitch = hooks->camera_pitch();
    float near_clip = 0.0f;
    float far_clip = 0.0f;
    // Above this pitch the saved far clip is put back each frame. At or below it the far clip
    // follows the picked point. The clip box was set earlier, so it takes up a new distance in the
    // next frame.
    if (pitch > -1.2217304763958) {
        if (s.saved_far > 0.0f) {
            hooks->camera_clip(&near_clip, &far_clip);
            hooks->set_camera_clip(near_clip, s.saved_far);
        }
    } else if (s.camera_position != nullptr && s.have_point) {
        const float* c = s.camera_position;
        // The sum of the axis distances is never less than the straight distance, so the point
        // stays within the far clip. With the camera at (0, 100, 0) and the point at (10, 0, 20)
        // this gives 1.5 * 130 = 195, against a straight distance of about 102.
        const float far = 1.5f * (std::fabs(c[0] - s.point[0]) + std::fabs(c[1] - s.point[1]) +
                                  std::fabs(c[2] - s.point[2]));
        hooks->camera_clip(&near_clip, &far_clip);
        hooks->set_camera_clip(near_clip, far);
    }

    if (s.moving != nullptr) {
        std::uint32_t& flags = s.moving->flags;
        const bool over = (flags & qnet::kPointHovered) != 0;
        // A move goes through three states: 1 waits for the pointer to leave the mark, 2 waits for
        // it to come back, and 3 drags the node until a click or until the pointer loses the mark.
        // State 0 is idle, even though moving stays set.
        switch (s.move_state) {
        case 1:
            if (!over) s.move_state = 2;
            break;
        case 2:
            if (over) {
                // A click left over from before would end the drag on the first frame of state 3.
                flags &= ~(qnet::kPointClicked | qnet::kPointClickedAgain);
                s.move_state = 3;
            }
            break;
        case 3:
            if (!over || (flags & qnet::kPointClicked) != 0) {
                s.move_state = 0;
            } else if (s.have_point) {
                set_position(net_node(s.moving->node), s.point);
            }
            break;
        default: break;
        }
    }

    s.view->update(s.have_point ? s.point : nullptr);

    // Each chosen point is linked to the first selected node. With A and B chosen and C selected,
    // the links A to C and B to C are added. With nothing selected, a new node at the picked point
    // becomes the target.
    if (!s.view->chosen.empty()) {
        ai::NetNode* target = nullptr;
        if (!s.view->selected.empty()) {
            target = net_node(s.view->selected.front()->node);
        } else {
            target = s.net->add_node(nullptr);
            if (s.have_point) set_position(target, s.point);
        }
        if (target != nullptr) {
            for (qnet::ViewPoint* p : s.view->chosen) {
                ai::NetNode* from = net_node(p->node);
                // The target may itself be among the chosen points; a node gets no link to itself.
                if (from != nullptr && from != target) from->add_link(target);
            }
            s.rebuild = true;
        }
        // Cleared even when no target could be made, so the same request is not repeated in the
        // next frame.
        s.view->chosen.clear();
    }
    qmath::matrix_pop();
}

void shown_net_run(ShownNet** slot) {
    if (slot == nullptr || *slot == nullptr) return;
    // Differs from the old game: a frame that asks for a rebuild every time
    // kept the old loop running for good; a call rebuilds at most twice.
    for (int rebuilds = 0;; ++rebuilds) {
        ShownNet* s = *slot;
        if (s->rebuild) {
            // Entered with rebuild set and each frame asking again, passes 0 and 1 rebuild and
            // draw, and pass 2 returns. The flag is still set then, so the next call carries on.
            if (rebuilds >= 2) return;
            ai::CQAiNetEdit* net = s->net;
            // The old record must end first: that puts the saved far clip back, so the new record
            // does not save a distance set for looking down.
            shown_net_end(s, true);
            // The new record starts with default fields, so moving and pending_delete do not point
            // into the view just ended.
            s = shown_net_make(net);
            *slot = s;
        }
        shown_net_frame(*s);
        if (!s->rebuild) return;
    }
}

void net_views_frame(bool editor_on) {
    // While the editor is on, the frame entry set in install_net_editor draws the edited net;
    // drawing it here too would run it twice.
    if (!editor_on && g_edited != nullptr) shown_net_run(&g_edited);
    const std::vector<NetViewer*> copy = net_viewers();
    for (NetViewer* viewer : copy) {
        if (viewer->shown == nullptr) continue;
        const auto& live = net_viewers();
        if (std::find(live.begin(), live.end(), viewer) == live.end()) continue;
        shown_net_run(&viewer->shown);
    }
}

// The returned point belongs to the view and is good only until the record is rebuilt or closed.
qnet::ViewPoint* net_editor_first_node() {
    if (g_edited == nullptr) return nullptr;
    const std::size_t n = g_edited->view->selected.size();
    if (n == 0) return nullptr;
    if (n > 1) editor_status("Using first of " + std::to_string(n) + " selected nodes");
    return g_edited->view->selected.front();
}

void net_editor_goto() {
    if (g_edited == nullptr) return;
    // A net without nodes leaves the point at the origin, and the teleport goes there.
    ai::NetNode* node = g_edited->net->node_by_index(0);
    float point[3] = {0.0f, 0.0f, 0.0f};
    if (node != nullptr) {
        point[0] = node->record.x;
        point[1] = node->record.y;
        point[2] = node->record.z;
    }
    editor_hooks()->teleport(point);
}

void net_editor_move_node() {
    if (g_edited == nullptr) return;
    qnet::ViewPoint* mark = net_editor_first_node();
    if (mark == nullptr) {
        editor_status("Select a node first");
        return;
    }
    g_edited->moving = mark;
    // Starts by waiting for the pointer to leave, since it may still rest on the mark that was
    // just selected.
    g_edited->move_state = 1;
}

// Only asks for confirmation; net_editor_delete_ok does the removal. A selected node goes before a
// selected line, which is looked at only when no node is selected.
void net_editor_delete() {
    if (g_edited == nullptr) return;
    qnet::ViewPoint* node = net_editor_first_node();
    qnet::ViewPoint* from = nullptr;
    qnet::ViewPoint* to = nullptr;
    qnet::ViewLink* line = node == nullptr ? first_line(*g_edited->view, &from, &to) : nullptr;
    if (node == nullptr && line == nullptr) {
        editor_status("Select a node or line first");
        return;
    }
    // Kept to be compared with the selection at OK, not to be read through.
    g_edited->pending_delete = node != nullptr ? static_cast<void*>(node) : static_cast<void*>(line);
    g_edited->pending_is_node = node != nullptr;
    EditorForm fresh;
    EditorForm& form = net_delete_form();
    form = std::move(fresh);
    form.title = "Delete Node";
    form.modal = true;
    FormField text;
    text.label = node != nullptr ? "Confirm node deletion" : "Confirm line deletion";
    form.fields.push_back(std::move(text));
    form.buttons.push_back(FormButton{"OK", [] { net_editor_delete_ok(); }});
    form.buttons.push_back(FormButton{"Cancel", [] { net_editor_delete_cancel(); }});
    editor_window_open(&form);
}

void net_editor_delete_ok() {
    editor_window_close(&net_delete_form());
    if (g_edited == nullptr || g_edited->pending_delete == nullptr) return;
    void* pending = g_edited->pending_delete;
    // Cleared before the removal, so a second OK finds nothing to do.
    g_edited->pending_delete = nullptr;
    // The selection is read again and must match what was asked about. If A was to be deleted but
    // B is now the first selected node, nothing is removed.
    qnet::ViewPoint* node = net_editor_first_node();
    qnet::ViewPoint* from = nullptr;
    qnet::ViewPoint* to = nullptr;
    qnet::ViewLink* line = node == nullptr ? first_line(*g_edited->view, &from, &to) : nullptr;
    bool result = false;
    if (node != nullptr && node == pending) {
        result = g_edited->net->remove_node(net_node(node->node));
    } else if (node == nullptr && line != nullptr && line == pending) {
        result = g_edited->net->unlink_nodes(net_node(from->node), to->node);
    }
    // The view still has marks for what was removed; the next shown_net_run makes a new view from
    // the net.
    if (result) g_edited->rebuild = true;
}

void net_editor_delete_cancel() {
    editor_window_close(&net_delete_form());
    // The edited net may have been closed while the form was open.
    if (g_edited != nullptr) g_edited->pending_delete = nullptr;
}

void net_editor_exit() {
    net_editor_close();
    close_tree_view();
    editor_show_main_menu();
}

// Closing the net view window also deletes its viewer and takes it off the list, so the loop below
// meets only viewers owned elsewhere. Those stay listed, with nothing shown.
void net_editor_end() {
    close_tree_view();
    net_view_window_close();
    editor_window_close(&net_picker_form());
    editor_window_close(&net_delete_form());
    net_editor_close();
    for (NetViewer* viewer : net_viewers()) {
        shown_net_end(viewer->shown);
        viewer->shown = nullptr;
    }
}

void install_net_editor() {
    EditorNetCommands& c = editor_net_commands();
    c.pick = net_editor_pick;
    // Passes the slot's address, so each frame works on the record edited at that moment and a
    // rebuild can replace it.
    c.frame = [] { shown_net_run(&g_edited); };
    c.views_frame = net_views_frame;
    c.end = net_editor_end;
    c.mods_frame = mods_edit_frame;
    mods_edit_begin_call() = &mods_edit_begin;
}

}  // namespace korv3
