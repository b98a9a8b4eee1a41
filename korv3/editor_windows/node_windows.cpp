/*
 * Runs two forms of the net editor, each with its own static state that the form's rows point
 * into. The vehicle form copies the picked node's place, and its OK builds a record, makes the
 * vehicle in the running mission and saves a longer aiv.qrd. The parameter form edits a copy of
 * the node's record, and its OK finds the node again by net serial and number before putting the
 * copy back. Both start from the first picked node and report through the editor's status line.
 * Neither state keeps a pointer to the node, since it can be freed while a window is open.
 */
#include "korv3/editor_windows/node_windows.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "draxel/qreader/entries.h"
#include "draxel/qreader/node.h"
#include "draxel/qreader/node_skip.h"
#include "draxel/qutil/compat.h"
#include "korv3/ai/aiv_edit.h"
#include "korv3/ai/aiv_file.h"
#include "korv3/ai/behaviour.h"
#include "korv3/ai/net_edit.h"
#include "korv3/ai/net_view.h"
#include "korv3/mechtables/mech_tables.h"
#include "korv3/net_editor/net_editor.h"
#include "korv3/player/player_create.h"

namespace korv3 {

namespace {

using Bytes = std::vector<std::uint8_t>;

// The edited net's first picked node, or null after saying why.
ai::NetNode* first_picked_node() {
    // The mark may be missing, may have no node, or may hold one that is not a net node; all three
    // end as null. A placeholder node is refused as well, so callers can use the record of what
    // they get.
    qnet::ViewPoint* mark = net_editor_first_node();
    ai::NetNode* node = mark != nullptr && mark->node != nullptr ? mark->node->as_net_node() : nullptr;
    if (node == nullptr || node->placeholder) {
        editor_status("Select a node first");
        return nullptr;
    }
    return node;
}

// Null when no net is being edited. Callers ask again at OK, because the edited net can change
// while a window is open.
ai::CQAiNetEdit* edited_net() {
    ShownNet* shown = *net_edited();
    return shown != nullptr ? shown->net : nullptr;
}

// The stock mechs' keys, then every key of vehicle.qrd in file order.
std::vector<std::string> vehicle_types() {
    std::vector<std::string> types;
    for (std::int32_t i = 0; i < kStockMechs; ++i) types.emplace_back(mech_key(i));
    qrdr::Node* file = qrdr::load_entry("vehicle.qrd");
    if (file == nullptr) return types;
    // Element 0 of a reader list holds the list's length with itself counted, so a value above 1
    // means that element 1 exists. That element must be a list too before its pairs are read.
    if (file->type == qrdr::kList && file->value.list != nullptr && file->value.list[0].value.i > 1 &&
        file->value.list[1].type == qrdr::kList && file->value.list[1].value.list != nullptr) {
        const qrdr::Node* pairs = file->value.list[1].value.list;
        // Keys and values alternate from element 1 on, so the step of 2 visits the keys alone. A
        // stored length of 5 gives n = 4, and the keys are elements 1 and 3. Entries whose key is
        // not text are passed over.
        const std::int32_t n = pairs[0].value.i - 1;
        for (std::int32_t i = 1; i <= n; i += 2)
            if (pairs[i].type == qrdr::kText && pairs[i].value.text != nullptr)
                types.emplace_back(pairs[i].value.text);
    }
    qrdr::free_node(file);
    return types;
}

void close_vehicle_window() {
    editor_window_close(&node_vehicle_state().window);
}

// The new record made in the running mission from its bytes, as the
// mission's load makes its vehicles.
bool make_vehicle(const Bytes& record, const std::string& name) {
    // The node lives on the stack, so only its children are freed at the end. The vehicle.qrd tree
    // comes from load_entry and is freed whole.
    qrdr::Node node{};
    std::uint32_t used = 0;
    if (!qrdr::read_clean_entry(record.data(), record.size(), &node, &used)) return false;
    ai::AivRecord parsed;
    bool made = false;
    if (ai::aiv_parse_record(&parsed, &node, name.c_str()) != nullptr) {
        qrdr::Node* types = qrdr::load_entry("vehicle.qrd");
        made = make_aiv_vehicle(types, parsed, name.c_str());
        if (types != nullptr) qrdr::free_node(types);
    }
    qrdr::free_children(&node);
    return made;
}

// Both OK and Cancel end here, and opening starts here. Serial 0, number -1 and open = false
// together make a later OK find no node and say nothing.
void reset_node_params() {
    NodeParamsState& s = node_params_state();
    editor_window_close(&s.window);
    s.net_serial = 0;
    s.node_number = -1;
    s.open = false;
    s.edit = ai::NodeRecord();
}

}  // namespace

NodeVehicleState& node_vehicle_state() {
    static NodeVehicleState state;
    return state;
}

NodeParamsState& node_params_state() {
    static NodeParamsState state;
    return state;
}

// The node's place is copied into the state, so the form goes on working if the node is moved or
// removed afterwards. The state must be filled before the rows are built, because the type row
// takes a copy of the list of types.
void open_node_vehicle() {
    if (*net_edited() == nullptr) return;
    ai::NetNode* node = first_picked_node();
    if (node == nullptr) return;
    NodeVehicleState& s = node_vehicle_state();
    close_vehicle_window();
    s.window = EditorForm();
    s.types = vehicle_types();
    s.type_index = 0;
    s.x = node->record.x;
    s.y = node->record.y;
    s.z = node->record.z;
    s.yaw = 0.0f;
    // Team 1 and side 0 (Friend) match each other, as in the table of on_change below.
    s.team = 1;
    s.side = 0;
    s.window.title = "Node Edit - Vehicle";
    FormField type;
    type.label = "vehicle type";
    type.kind = FormField::kChoice;
    type.choices = s.types;
    type.int_value = &s.type_index;
    s.window.fields.push_back(std::move(type));
    // The rows hold addresses inside the static state, so typed numbers land there directly and
    // node_vehicle_ok reads them without asking the form.
    const std::pair<const char*, float*> numbers[] = {{"x", &s.x}, {"y", &s.y}, {"z", &s.z}, {"yaw", &s.yaw}};
    for (const auto& [label, value] : numbers) {
        FormField row;
        row.label = label;
        row.kind = FormField::kOptionalFloat;
        row.float_value = value;
        s.window.fields.push_back(std::move(row));
    }
    FormField team;
    team.label = "team id";
    team.kind = FormField::kInt;
    team.int_value = &s.team;
    s.window.fields.push_back(std::move(team));
    FormField side;
    side.label = "side";
    side.kind = FormField::kChoice;
    side.choices = {"Friend", "Foe", "Other"};
    side.int_value = &s.side;
    // Works one way: choosing Foe sets team 2 and Other sets team 0, but typing a team leaves the
    // side alone. Only the team goes into the record, so a number typed after the choice wins.
    side.on_change = [] {
        NodeVehicleState& v = node_vehicle_state();
        static constexpr int kTeams[] = {1, 2, 0};
        if (v.side >= 0 && v.side <= 2) v.team = kTeams[v.side];
    };
    s.window.fields.push_back(std::move(side));
    s.window.buttons.push_back({"OK", node_vehicle_ok});
    s.window.buttons.push_back({"Cancel", close_vehicle_window});
    editor_window_open(&s.window);
}

// Can run a second time as the save prompt's continuation, so nothing is made or written before
// editor_save_ready returns true. From there on each way out closes the window and, unless the net
// or the list of types is gone, leaves a status line.
void node_vehicle_ok() {
    if (!editor_save_ready([] { node_vehicle_ok(); })) return;
    NodeVehicleState& s = node_vehicle_state();
    ai::CQAiNetEdit* net = edited_net();
    if (net == nullptr || s.types.empty()) {
        close_vehicle_window();
        return;
    }
    std::string path;
    Bytes aiv;
    if (!editor_read_aiv(path, aiv)) {
        editor_status("no aiv.qrd in the open archives");
        close_vehicle_window();
        return;
    }
    // The index is held inside the list: with 4 types, -1 picks the first and 9 picks the last.
    // The list is not empty, as checked above, so the subtraction cannot wrap.
    const std::size_t last = s.types.size() - 1;
    const std::string& type =
        s.types[s.type_index < 0 ? 0 : std::min(static_cast<std::size_t>(s.type_index), last)];
    const AivTemplate settings = aiv_settings_template(aiv, type);
    // The home net is the one being edited now, while the place was copied when the window opened.
    // If another net was chosen in between, the vehicle belongs to that one.
    const std::int32_t home = net->header.net_number;
    const float at[3] = {s.x, s.y, s.z};
    const Bytes record = aiv_new_record(home, at, s.yaw, s.team, settings);
    const std::optional<std::string> name = aiv_free_record_name(aiv, type);
    if (!name) {
        editor_status("every name of " + type + " is taken in aiv.qrd, so no vehicle is added");
        close_vehicle_window();
        return;
    }
    // Builds the whole new file in memory; an empty result means that the old bytes do not list,
    // and neither the mission nor the disk has been touched yet.
    const Bytes file = aiv_with_record(aiv, *name, record);
    if (file.empty()) {
        editor_status("aiv.qrd does not read as a reader file");
        close_vehicle_window();
        return;
    }
    // Making the vehicle and saving its record are separate steps, and neither result stops the
    // other. The status line gives both, for example "<name> on net 3: made; not saved: <reason>".
    const bool made = make_vehicle(record, *name);
    const ai::NetSave saved = editor_save_changes(path, "aiv.qrd", file, false);
    if (saved.status == 1) editor_keep_saved(path, file);
    // Longer text is cut to 159 characters by snprintf, which still ends it with a null.
    char line[160];
    const std::string outcome = saved.status == 1 ? saved.texts[2] : "not saved: " + saved.texts[3];
    std::snprintf(line, sizeof line, "%s on net %d: %s; %s", name->c_str(), home, made ? "made" : "not made",
                  outcome.c_str());
    editor_status(line);
    close_vehicle_window();
}

// Fills the state from the node, then builds rows that point into the state. Edits stay there
// until node_params_ok copies them back, so closing the form without OK leaves the node as it was.
void open_node_params() {
    if (*net_edited() == nullptr) return;
    ai::NetNode* node = first_picked_node();
    if (node == nullptr) return;
    // Closes a form left open for another node before its rows and values are replaced.
    reset_node_params();
    NodeParamsState& s = node_params_state();
    // The serial names the net and the number names the node within it. OK needs both, since
    // another net may have a node with the same number.
    s.net_serial = (*net_edited())->serial;
    s.node_number = node->record.number;
    s.open = true;
    s.edit = node->record;
    s.x = node->record.x;
    s.y = node->record.y;
    s.z = node->record.z;
    // Kind 0 is shown as the "placed" tick; OK writes 0 or 1 back from it.
    s.placed = node->record.kind == 0;
    // A missing name or gate shows as empty text. OK turns empty text back into a missing value,
    // so the two cannot be told apart after an edit.
    s.name = node->record.display_name.value_or("");
    s.gate = node->record.gate.value_or("");
    s.window = EditorForm();
    char title[64];
    std::snprintf(title, sizeof title, "Node Parameters: node_%02d", s.node_number);
    s.window.title = title;
    ai::NodeRecord& e = s.edit;
    const auto tick = [&](const char* label, bool* flag) {
        FormField row;
        row.label = label;
        row.kind = FormField::kCheck;
        row.flag = flag;
        s.window.fields.push_back(std::move(row));
    };
    // A null `on` makes a number row without a flag of its own, as for x, y, z and the arrange
    // spacing. The others pass the record's matching _on member.
    const auto decimal = [&](const char* label, float* value, int* on) {
        FormField row;
        row.label = label;
        row.kind = FormField::kOptionalFloat;
        row.float_value = value;
        row.enabled = on;
        s.window.fields.push_back(std::move(row));
    };
    const auto whole = [&](const char* label, int* value) {
        FormField row;
        row.label = label;
        row.kind = FormField::kInt;
        row.int_value = value;
        s.window.fields.push_back(std::move(row));
    };
    // Two flags make three states: not given, given as false, and given as true.
    const auto three_way = [&](const char* label, bool* given, bool* value) {
        FormField row;
        row.label = label;
        row.kind = FormField::kTriState;
        row.is_set = given;
        row.flag = value;
        s.window.fields.push_back(std::move(row));
    };
    const auto text = [&](const char* label, std::string* value) {
        FormField row;
        row.label = label;
        row.kind = FormField::kTextInput;
        row.text = value;
        s.window.fields.push_back(std::move(row));
    };
    tick("placed (x y z given)", &s.placed);
    decimal("x", &s.x, nullptr);
    decimal("y", &s.y, nullptr);
    decimal("z", &s.z, nullptr);
    decimal("speed", &e.speed, &e.speed_on);
    decimal("wait interval", &e.wait_interval, &e.wait_interval_on);
    decimal("wait time", &e.wait_time, &e.wait_time_on);
    whole("can leave, first", &e.can_leave_on);
    whole("can leave, second", &e.can_leave);
    decimal("jump", &e.jump, &e.jump_on);
    decimal("arrange nodes, spacing", &e.arrange, nullptr);
    three_way("hidden", &e.hidden_given, &e.hidden);
    three_way("fixed", &e.fixed_given, &e.fixed);
    three_way("autonext", &e.autonext_given, &e.autonext);
    three_way("visible", &e.visible_given, &e.visible);
    tick("backup", &e.backup);
    tick("shunt", &e.shunt);
    text("name", &s.name);
    text("gate", &s.gate);
    s.window.buttons.push_back({"OK", node_params_ok});
    s.window.buttons.push_back({"Cancel", node_params_cancel});
    editor_window_open(&s.window);
}

void node_params_ok() {
    NodeParamsState& s = node_params_state();
    ShownNet* shown = *net_edited();
    ai::CQAiNetEdit* net = shown != nullptr ? shown->net : nullptr;
    // Differs from the old game: the window held the node itself, which the
    // net editor frees when it leaves the net; the net and the node's number
    // are kept instead, and a node that is gone is never touched.
    ai::NetNode* node = nullptr;
    // The serial is compared before any node is looked at, so a node with the same number in
    // another net is never changed. Placeholders are skipped as they were at opening.
    if (s.open && net != nullptr && shown->serial == s.net_serial) {
        for (std::int32_t i = 0; i < net->node_count(); ++i) {
            ai::NetNode* n = net->node_by_index(i);
            if (n != nullptr && !n->placeholder && n->record.number == s.node_number) {
                node = n;
                break;
            }
        }
    }
    // Kept aside because reset_node_params sets the number to -1 before the status line is
    // written.
    const std::int32_t number = s.node_number;
    if (node != nullptr) {
        ai::NodeRecord& r = node->record;
        const ai::NodeRecord& e = s.edit;
        // The members are copied one by one rather than the whole record, so those the form does
        // not show keep the values the node has now, not those from when the form opened.
        r.kind = s.placed ? 0 : 1;
        r.speed_on = e.speed_on;
        r.speed = e.speed;
        r.wait_interval_on = e.wait_interval_on;
        r.wait_interval = e.wait_interval;
        r.wait_time_on = e.wait_time_on;
        r.wait_time = e.wait_time;
        r.can_leave_on = e.can_leave_on;
        r.can_leave = e.can_leave;
        r.jump_on = e.jump_on;
        r.jump = e.jump;
        // There is no tick for this row: a spacing of 0 means that none is given, and any other
        // number counts as given.
        r.arrange_given = e.arrange != 0.0f || std::isnan(e.arrange);
        r.arrange = e.arrange;
        r.hidden_given = e.hidden_given;
        r.hidden = e.hidden;
        r.fixed_given = e.fixed_given;
        r.fixed = e.fixed;
        r.autonext_given = e.autonext_given;
        r.autonext = e.autonext;
        r.visible_given = e.visible_given;
        r.visible = e.visible;
        r.backup = e.backup;
        r.shunt = e.shunt;
        r.display_name = s.name.empty() ? std::nullopt : std::optional<std::string>(s.name);
        r.gate = s.gate.empty() ? std::nullopt : std::optional<std::string>(s.gate);
        // The place goes through set_position instead of straight into the record, and the links
        // are arranged again only when that call returns true.
        const float point[3] = {s.x, s.y, s.z};
        if (node->set_position(point)) node->arrange_links();
        // Comes after all members are set, so that the net takes the finished record. The rebuild
        // flag then marks the shown net as out of date.
        net->save_node(node, false);
        shown->rebuild = true;
    }
    reset_node_params();
    if (node != nullptr) {
        editor_status("node_" + std::to_string(number) + " set; Save Changes keeps it");
    } else if (number >= 0) {
        editor_status("node_" + std::to_string(number) +
                      " is no longer in the net being edited; nothing set");
    }
}

// The edits live only in the state, so dropping it is enough; there is nothing to undo on the
// node.
void node_params_cancel() {
    reset_node_params();
}

}  // namespace korv3
