/*
 * Lists places to jump to, lets the user add or delete some, moves the player and saves the list
 * as location.qrd. The window's rows point into a form object whose texts are exchanged with
 * numbers in both directions, and a place row carries an index into the shared vector of places.
 * The game is reached through a replaceable set of hooks, which the editor's own set fills on
 * first use. OK reads the form, prepares the file text, moves the player and then writes, so a
 * place that cannot be written stops it before anything has changed.
 */
#include "korv3/editor_windows/teleport.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "draxel/qarchive/archive.h"
#include "draxel/qloc/text_table.h"
#include "draxel/qpaths/mounts.h"
#include "draxel/qreader/entries.h"
#include "draxel/qreader/lookup.h"
#include "draxel/qreader/node.h"
#include "draxel/qutil/compat.h"
#include "korv3/ai/waynet.h"
#include "korv3/editor_save/editor_marker.h"
#include "korv3/editor_save/editor_save.h"
#include "korv3/vehicle_unit/vehicle_services.h"
#include "platform/os/utf8_path.h"
#include "upgrades/editor/editor_message.h"

namespace korv3 {

namespace {

constexpr std::int32_t kCaptionText = 477;
constexpr std::int32_t kEmptyNameText = 478;
constexpr std::int32_t kDeleteText = 479;
constexpr std::int32_t kYesNo = 4;
constexpr std::int32_t kWarning = 48;
constexpr std::int32_t kYes = 6;
constexpr const char* kCurrentLocation = "Current Location";

// g_hooks is never null: it starts at hooks that do nothing, and setting null goes back to them.
// Callers therefore use it without a check.
TeleportHooks g_default_hooks;
TeleportHooks* g_hooks = &g_default_hooks;

// The editor's own hooks: the player's vehicle, the running waynet's nav
// points, and the confirm window for the question.
class Wired : public TeleportHooks {
public:
    // False without a player vehicle, which keeps open_teleport from showing the window.
    bool current_position(float out[3]) override {
        VehicleRecord* player = hud_player_vehicle();
        if (player == nullptr) return false;
        object_position(player, out);
        return true;
    }
    // The heading is in radians, as TeleportForm::result gives it. The player is looked up again,
    // since the vehicle may be gone by the time OK is pressed.
    void move_to(float x, float y, float z, float heading) override {
        VehicleRecord* player = hud_player_vehicle();
        if (player == nullptr) return;
        const float point[3] = {x, y, z};
        place_entity(player, point, heading);
    }
    std::vector<TeleportPlace> nav_points() override {
        std::vector<TeleportPlace> out;
        Waynet* net = waynet_hooks()->current_waynet();
        if (net == nullptr) return out;
        for (std::size_t i = 0; i < net->table.size(); ++i) {
            auto* point = dynamic_cast<WaynetPoint*>(net->node_at(static_cast<std::int32_t>(i)));
            // The cast gives null for nodes of other kinds, and points without a label are left
            // out because a place is listed by its name. The yaw stays 0.
            if (point == nullptr || !point->has_label) continue;
            TeleportPlace place;
            place.x = point->pos[0];
            place.y = point->pos[1];
            place.z = point->pos[2];
            place.name = point->label;
            out.push_back(place);
        }
        return out;
    }
    std::int32_t message_box(std::int32_t kind, std::int32_t, std::int32_t text_id,
                             const std::string& argument) override;
};

Wired g_wired;

std::string cut(const std::string& text, std::size_t n) {
    return text.size() > n ? text.substr(0, n) : text;
}

void close_windows() {
    TeleportState& s = teleport_state();
    editor_window_close(&s.confirm);
    editor_window_close(&s.window);
}

// The real end of a delete: message_box has long returned 0 by the time the user presses Yes, so
// the row is removed from here. The row picked at that moment is the one deleted.
void confirm_yes() {
    TeleportState& s = teleport_state();
    editor_window_close(&s.confirm);
    s.form.delete_picked();
}

void confirm_no() {
    editor_window_close(&teleport_state().confirm);
}

std::string table_text(std::int32_t id, const std::string& argument) {
    std::string text;
    qloc::format_text(text, id, argument.c_str());
    return text;
}

// The folder of the first open reader archive with a location.qrd: the last
// component of its parent folder (qbd\<world>\<name>.qbd gives the world).
std::string location_folder_of_archives() {
    for (const qrdr::ArchivePtr& archive : qrdr::reader_state().archives) {
        if (!archive || archive->path == nullptr) continue;
        if (archive->find_entry("location.qrd") < 0) continue;
        std::string path = archive->path;
        // Off Windows, std::filesystem does not split a path at a backslash, so the parent folder
        // would not be found without this.
        for (char& c : path)
            if (c == '\\') c = '/';
        return platform::u8text(platform::u8path(path).parent_path().filename());
    }
    // With no folder name teleport_ok has no place for the file, and so it moves the player
    // without saving.
    return std::string();
}

}  // namespace

bool TeleportHooks::current_position(float*) {
    return false;
}
void TeleportHooks::move_to(float, float, float, float) {}
std::vector<TeleportPlace> TeleportHooks::nav_points() {
    return {};
}
std::int32_t TeleportHooks::message_box(std::int32_t, std::int32_t, std::int32_t, const std::string&) {
    return 0;
}

// Does not wait for an answer. A yes/no question opens a modal form and returns 0, which is not
// kYes, so ask_delete does nothing more and confirm_yes finishes the work. Any other kind becomes
// a line in the window's last row. Each has English words to fall back on when the text table
// gives nothing.
std::int32_t Wired::message_box(std::int32_t kind, std::int32_t, std::int32_t text_id,
                                const std::string& argument) {
    TeleportState& s = teleport_state();
    const std::string text = table_text(text_id, argument);
    if (kind == kYesNo) {
        s.confirm = EditorForm();
        s.confirm.title = "Teleport##confirm";
        s.confirm.modal = true;
        FormField line;
        line.label = text.empty() ? "Delete " + argument + "?" : text;
        s.confirm.fields.push_back(std::move(line));
        s.confirm.buttons.push_back({"Yes", confirm_yes});
        s.confirm.buttons.push_back({"No", confirm_no});
        editor_window_open(&s.confirm);
        return 0;
    }
    teleport_status(text.empty() ? "Type a name for the place first" : text);
    return 1;
}

TeleportHooks* teleport_hooks() {
    return g_hooks;
}
// The pointer is kept and not owned, so the hooks must outlive their use.
void set_teleport_hooks(TeleportHooks* hooks) {
    g_hooks = hooks != nullptr ? hooks : &g_default_hooks;
}
bool teleport_hooks_are_default() {
    return g_hooks == &g_default_hooks;
}

TeleportState& teleport_state() {
    static TeleportState state;
    return state;
}

std::vector<TeleportPlace> teleport_places(const float position[3], const qrdr::Node* tree) {
    return teleport_places_of(position, teleport_hooks()->nav_points(), tree);
}

// Takes the heading in radians and shows it in degrees: 1.5708 gives about 90. The vector stays
// the caller's and must live as long as the form. All fields are replaced, so addresses taken from
// them earlier are no longer valid.
void TeleportForm::reset(std::vector<TeleportPlace>* list, const float position[3], float heading) {
    fields = FieldMap();
    editor_field(fields, kPlaceField).options.sorted = true;
    places = list;
    x = position[0];
    y = position[1];
    z = position[2];
    yaw = heading * 57.29578f;
    changed = 0;
    fill();
}

void TeleportForm::fill() {
    exchange(0);
    FieldState& f = editor_field(fields, kPlaceField);
    if (places != nullptr) {
        for (std::size_t i = 0; i < places->size(); ++i) {
            // The list is sorted, so a row's position is not the place's position in the vector;
            // each row stores the latter as its value. With "Current Location" at 0 and "Base" at
            // 1, the first row is Base and its value is 1.
            const std::int32_t at = f.options.add((*places)[i].name);
            f.options.set_value(at, static_cast<std::int32_t>(i));
        }
    }
    // Nothing stays picked if no row is called "Current Location", and the text is then empty.
    f.options.select(-1);
    for (std::size_t i = 0; i < f.options.entries.size(); ++i) {
        if (compat::stricmp_ascii(f.options.entries[i].text.c_str(), kCurrentLocation) == 0) {
            f.options.select(static_cast<std::int32_t>(i));
            break;
        }
    }
    f.text = f.options.selected >= 0 ? f.options.entries[static_cast<std::size_t>(f.options.selected)].text
                                     : std::string();
}

// Direction 1 reads the texts into x, y, z and yaw and can fail; 0 writes the numbers into the
// texts. The yaw must lie from -360 to 360.
bool TeleportForm::exchange(int direction) {
    const std::int32_t ids[4] = {kXField, kYField, kZField, kYawField};
    std::string before[4];
    for (int i = 0; i < 4; ++i) before[i] = editor_field(fields, ids[i]).text;
    // Cleared first so that the message teleport_ok shows after a failure belongs to this run.
    ddx_failure() = DdxFailure();
    const bool ok = run_exchange(fields, direction == 1, [this](DataExchange& dx) {
        dx.float_field(kXField, x);
        dx.float_field(kYField, y);
        dx.float_field(kZField, z);
        dx.float_field(kYawField, yaw);
        dx.float_range(yaw, -360.0f, 360.0f);
    });
    // Writing the numbers out counts as a change when any text comes out different, so `changed`
    // is raised by the form's own writing and not by typing alone.
    if (direction == 0) {
        for (int i = 0; i < 4; ++i)
            if (editor_field(fields, ids[i]).text != before[i]) changed = 1;
    }
    return ok;
}

void TeleportForm::pick() {
    FieldState& f = editor_field(fields, kPlaceField);
    const std::int32_t a = f.options.selected;
    if (a < 0 || places == nullptr) return;
    // Goes from the row to the place through the stored index, and both are checked against their
    // ranges before use.
    const std::int32_t i = f.options.value_at(a);
    if (i < 0 || static_cast<std::size_t>(i) >= places->size()) return;
    const TeleportPlace& p = (*places)[static_cast<std::size_t>(i)];
    x = p.x;
    y = p.y;
    z = p.z;
    yaw = p.yaw;
    f.text = f.options.entries[static_cast<std::size_t>(a)].text;
    // Without this the rows would go on showing the old numbers, and the next read of the texts
    // would put them back over the place just picked.
    exchange(0);
}

void TeleportForm::add_place() {
    FieldState& f = editor_field(fields, kPlaceField);
    const std::string name = cut(f.text, 78);
    if (name.empty()) {
        teleport_hooks()->message_box(kWarning, kCaptionText, kEmptyNameText, std::string());
        return;
    }
    // Differs from the old game: a name holding a double quote was written into
    // location.qrd as it stood and never read back; it is refused with a word.
    if (name.find('"') != std::string::npos) {
        teleport_status("A place name cannot hold a double quote");
        return;
    }
    // A name that is already listed, whatever its letter case, adds nothing, and the place that
    // has it keeps its numbers.
    for (const OptionList::Entry& e : f.options.entries)
        if (compat::stricmp_ascii(e.text.c_str(), name.c_str()) == 0) return;
    if (places == nullptr) return;
    const std::int32_t at = f.options.add(name);
    // Reads the typed numbers first, as the new place takes its position and yaw from the members
    // and not from the texts.
    exchange(1);
    TeleportPlace p;
    p.x = x;
    p.y = y;
    p.z = z;
    p.yaw = yaw;
    // The row can show up to 78 bytes but the place keeps 59: of a 70-byte name the list shows
    // all, while the file gets the first 59.
    p.name = cut(name, kPlaceNameBytes);
    places->push_back(std::move(p));
    // The new place is the last in the vector, whatever row the sorted list gave it.
    f.options.set_value(at, static_cast<std::int32_t>(places->size() - 1));
}

void TeleportForm::ask_delete() {
    FieldState& f = editor_field(fields, kPlaceField);
    // Hooks that answer at once with kYes have the row deleted here; the editor's own answer later
    // through confirm_yes.
    if (teleport_hooks()->message_box(kYesNo, kCaptionText, kDeleteText, cut(f.text, 79)) == kYes)
        delete_picked();
}

void TeleportForm::delete_picked() {
    FieldState& f = editor_field(fields, kPlaceField);
    const std::int32_t a = f.options.selected;
    if (a < 0 || places == nullptr || static_cast<std::size_t>(a) >= f.options.entries.size()) return;
    const std::int32_t i = f.options.value_at(a);
    // The place is only marked, never erased, because the other rows store indices into the vector
    // and erasing would shift them. The mark keeps it out of the file, while its row goes away at
    // once.
    if (i >= 0 && static_cast<std::size_t>(i) < places->size())
        (*places)[static_cast<std::size_t>(i)].not_saved = true;
    f.options.entries.erase(f.options.entries.begin() + a);
    f.options.selected = -1;
}

// Leaves the outputs untouched when a text does not read or the yaw is out of range. The heading
// goes back to radians: 90 degrees gives about 1.5708.
bool TeleportForm::result(float position[3], float* heading, std::int32_t* changed_out) {
    if (!exchange(1)) return false;
    position[0] = x;
    position[1] = y;
    position[2] = z;
    *heading = yaw * 0.017453292f;
    *changed_out = changed;
    return true;
}

void teleport_status(const std::string& text) {
    TeleportState& s = teleport_state();
    s.status = text;
    // The status must stay the last row of the window for this to reach it.
    if (!s.window.fields.empty()) s.window.fields.back().label = text;
}

bool editor_player_point(float out[3]) {
    // Puts the editor's hooks in only where none were set, so hooks chosen by another caller stay
    // in use.
    if (teleport_hooks_are_default()) set_teleport_hooks(&g_wired);
    return teleport_hooks()->current_position(out);
}

void open_teleport() {
    float position[3] = {0.0f, 0.0f, 0.0f};
    if (!editor_player_point(position)) {
        editor_message("Teleport: no player to move");
        return;
    }
    TeleportState& s = teleport_state();
    // Closed before the forms are replaced below, so that no open window shows a form while it is
    // being rebuilt.
    close_windows();
    s.places.clear();
    s.location_folder.clear();
    s.window = EditorForm();
    s.confirm = EditorForm();
    s.status.clear();
    qrdr::Node* tree = qrdr::load_entry("location.qrd");
    if (tree != nullptr) s.location_folder = location_folder_of_archives();
    // The places hold their own strings, so the tree can be freed as soon as the list is made.
    s.places = teleport_places(position, tree);
    if (tree != nullptr) qrdr::free_node(tree);
    // Must come before the rows are built, since they take addresses inside the fields that reset
    // replaces. The yaw starts at 0, as the hooks give a position but no heading.
    s.form.reset(&s.places, position, 0.0f);

    s.window.title = "Teleport";
    FieldState& place = editor_field(s.form.fields, TeleportForm::kPlaceField);
    FormField list;
    list.label = "place";
    list.kind = FormField::kChoice;
    list.options = &place.options;
    list.int_value = &place.options.selected;
    list.text = &place.text;
    list.on_change = [] { teleport_state().form.pick(); };
    list.on_commit = [] { teleport_state().form.add_place(); };
    s.window.fields.push_back(std::move(list));
    const std::pair<const char*, std::int32_t> numbers[] = {{"x", TeleportForm::kXField},
                                                            {"y", TeleportForm::kYField},
                                                            {"z", TeleportForm::kZField},
                                                            {"yaw (deg.)", TeleportForm::kYawField}};
    for (const auto& [label, id] : numbers) {
        FormField row;
        row.label = label;
        row.kind = FormField::kTextInput;
        row.text = &editor_field(s.form.fields, id).text;
        // Typing in a number row raises the flag directly; picking a place raises it through
        // exchange when the numbers shown change.
        row.on_change = [] { teleport_state().form.changed = 1; };
        s.window.fields.push_back(std::move(row));
    }
    FormField last;
    last.label = s.status;
    s.window.fields.push_back(std::move(last));
    s.window.buttons.push_back({"OK", teleport_ok});
    s.window.buttons.push_back({"Cancel", close_windows});
    s.window.buttons.push_back({"Delete", [] { teleport_state().form.ask_delete(); }});
    editor_window_open(&s.window);
}

void teleport_ok() {
    // False means that the save prompt will call teleport_ok again, so nothing is read or moved
    // before this.
    if (!editor_save_ready([] { teleport_ok(); })) return;
    TeleportState& s = teleport_state();
    float position[3];
    float heading = 0.0f;
    std::int32_t changed = 0;
    if (!s.form.result(position, &heading, &changed)) {
        teleport_status(ddx_failure().message);
        return;
    }
    std::string text;
    std::string refused;
    const std::string copy = editor_save_name();
    const std::string write_folder = mount_list().write_folder;
    // Saving needs a change, a campaign copy made by the editor, a write folder and the archive
    // folder that location.qrd came from. If one is missing the move still goes ahead, and after a
    // change the message says that the places were not saved.
    const bool can_save = changed == 1 && !copy.empty() && !s.location_folder.empty() &&
                          !write_folder.empty() && made_by_editor(write_folder, copy);
    // Differs from the old game: a place that cannot be written refuses OK
    // before anything moves, instead of a file with a cut line.
    if (can_save && !location_file_text(s.places, text, &refused)) {
        teleport_status("not saved: the place " + refused + " does not fit a line of location.qrd");
        return;
    }
    teleport_hooks()->move_to(position[0], position[1], position[2], heading);
    std::string message = "moved to " + editor_field(s.form.fields, TeleportForm::kPlaceField).text;
    if (changed == 1) {
        if (can_save) {
            namespace fs = std::filesystem;
            const fs::path path = platform::u8path(write_folder) / "mods" / platform::u8path(copy) / "qbd" /
                                  platform::u8path(s.location_folder) / "location.qrd";
            std::error_code ec;
            // The error code is not looked at here: if the folder could not be made, the write
            // below fails and its reason goes into the message.
            fs::create_directories(path.parent_path(), ec);
            std::string why;
            // Differs from the old game: location.qrd is written whole under a
            // temporary name before the old one becomes ".bak", and a failure
            // is told instead of reported as saved.
            if (replace_editor_file(platform::u8text(path), text, &why)) {
                message +=
                    "; the places saved to mods\\" + copy + "\\qbd\\" + s.location_folder + "\\location.qrd";
            } else {
                message += "; the places not saved: " + why;
            }
        } else {
            message += "; the places not saved (open the mission from MODS)";
        }
    }
    // The message is complete by now and shown after closing, as the window's own status row is
    // gone with it.
    close_windows();
    editor_message(message);
}

}  // namespace korv3
