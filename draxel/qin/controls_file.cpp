#include "draxel/qin/controls_file.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "draxel/qarchive/archive.h"
#include "draxel/qin/command_map.h"
#include "draxel/qin/default_commands.h"
#include "draxel/qreader/entries.h"
#include "draxel/qreader/lookup.h"
#include "draxel/qreader/node.h"
#include "draxel/qutil/compat.h"
#include "platform/os/utf8_path.h"

namespace qin {

namespace {

constexpr std::int32_t kFireCommand = 61;  // CMD_TRIGGER1
constexpr std::int32_t kMapCommands = 167;
constexpr std::int32_t kFirstMouseAxis = 9;

constexpr const char* kRoleNames[4] = {"Throttle", "Twist", "Pitch", "LR"};
// Axis codes 1 to 8, then 9 to 11.
constexpr const char* kJoystickAxes[8] = {"X", "Y", "Z", "Rx", "Ry", "Rz", "Slider0", "Slider1"};
constexpr const char* kMouseAxes[3] = {"X", "Y", "Z"};

// The joystick's default axes, in the role order.
constexpr AxisBinding kJoystickDefaults[4] = {
    {3, -0.5f, 0.5f, 0.05f},  // Throttle on Z
    {6, -1.0f, 0.0f, 0.0f},   // Twist on Rz
    {2, 1.0f, 0.0f, 0.0f},    // Pitch on Y
    {1, -1.0f, 0.0f, 0.0f},   // LR on X
};

AxisBindings g_own_axes;
AxisBindings* g_axes = nullptr;
BindingSettings g_settings;

// The saved copies, in the order of their settings' names.
constexpr const char* kSavedNames[3] = {"DefaultCmdMap", "MouseAccelX", "MouseAccelY"};
std::array<std::vector<std::uint8_t>, 3> g_saved;

std::int32_t item_count(const qrdr::Node* list) {
    if (list == nullptr || list->type != qrdr::kList || list->value.list == nullptr) return 0;
    return list->value.list[0].value.i - 1;
}

const qrdr::Node* item(const qrdr::Node* list, std::int32_t i) {
    return &list->value.list[i];
}

const char* text_of(const qrdr::Node* node) {
    return node != nullptr && node->type == qrdr::kText ? node->value.text : nullptr;
}

// A value written in brackets stands for its first item.
const qrdr::Node* first_of(const qrdr::Node* node) {
    if (node != nullptr && node->type == qrdr::kList) return item_count(node) >= 1 ? item(node, 1) : nullptr;
    return node;
}

// The value of `key` in a command or axis entry (after its first item), or none.
const qrdr::Node* value_of(const qrdr::Node* entry, const char* key) {
    return first_of(qrdr::find_in_list(entry, key, 2));
}

// A key or button: a text of "0x" and hexadecimal digits, or of decimal
// digits. Anything else, a bare number among them, binds nothing.
std::int32_t binding_of(const qrdr::Node* entry, const char* key) {
    const char* text = text_of(value_of(entry, key));
    if (text == nullptr || text[0] == '\0') return 0;
    std::string_view digits(text);
    int base = 10;
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        digits.remove_prefix(2);
        base = 16;
    }
    std::int64_t value = 0;
    for (const char ch : digits) {
        int d = -1;
        if (ch >= '0' && ch <= '9') d = ch - '0';
        if (base == 16 && ch >= 'a' && ch <= 'f') d = ch - 'a' + 10;
        if (base == 16 && ch >= 'A' && ch <= 'F') d = ch - 'A' + 10;
        if (d < 0) return 0;
        value = value * base + d;
        if (value > INT32_MAX) return 0;
    }
    return static_cast<std::int32_t>(value);
}

// Differs from the old game: a value beyond the float range read as infinity
// and was written as a word that read back as no number; it keeps the default.
float number_of(const qrdr::Node* entry, const char* key, float fallback) {
    float value = fallback;
    (void)qrdr::node_float(value_of(entry, key), &value);
    return std::isfinite(value) ? value : fallback;
}

// Whether the writer's bare name reads back as this one text: no white
// space, brackets, quotes or comment, no directive mark in front, and not a
// number.
bool writable_name(const char* name) {
    if (name[0] == '#') return false;
    for (const char* p = name; *p != '\0'; ++p) {
        const auto ch = static_cast<unsigned char>(*p);
        if (compat::is_space(ch) || ch == '(' || ch == ')' || ch == '"' || ch == ';') return false;
    }
    const char* end = name;
    (void)compat::atoi_saturating(name, &end);
    if (*end == '\0') return false;
    (void)compat::strtod(name, &end);
    return *end != '\0';
}

std::int32_t axis_code(const qrdr::Node* entry) {
    if (const qrdr::Node* joystick = qrdr::find_in_list(entry, "joystick", 2)) {
        const char* name = text_of(first_of(joystick));
        for (std::int32_t i = 0; name != nullptr && i < 8; ++i)
            if (std::strcmp(name, kJoystickAxes[i]) == 0) return i + 1;
        return 0;
    }
    if (const qrdr::Node* mouse = qrdr::find_in_list(entry, "mouse", 2)) {
        const char* name = text_of(first_of(mouse));
        for (std::int32_t i = 0; name != nullptr && i < 3; ++i)
            if (std::strcmp(name, kMouseAxes[i]) == 0) return i + kFirstMouseAxis;
    }
    return 0;
}

void read_keys(const qrdr::Node* keys) {
    command_map_clear(false);
    for (std::int32_t i = 1; i <= item_count(keys); ++i) {
        const qrdr::Node* entry = item(keys, i);
        if (item_count(entry) < 1) continue;
        const char* name = text_of(item(entry, 1));
        if (name == nullptr || name[0] == '\0') continue;
        // A name that is no command is kept with command 0: its keys are taken
        // from whatever had them and bound to nothing.
        // Differs from the old game: a name that the writer could not write
        // back as one word is not kept, so the next file it writes reads back
        // to the same bindings.
        const std::int32_t c = writable_name(name) ? command_index(name) : 0;
        command_define(c, nullptr, binding_of(entry, "keya"), binding_of(entry, "keyb"),
                       binding_of(entry, "joybtn"), binding_of(entry, "mousebtn"));
    }
    command_map_refresh();
}

void read_axes(const qrdr::Node* axes) {
    AxisBindings& record = axis_bindings();
    for (AxisBinding& axis : record.axes) axis.code = 0;
    record.auto_axes = 0;
    bool is_default[4] = {};
    for (std::int32_t i = 1; i <= item_count(axes); ++i) {
        const qrdr::Node* entry = item(axes, i);
        if (item_count(entry) < 1) continue;
        const char* role_name = text_of(item(entry, 1));
        std::int32_t role = -1;
        for (std::int32_t r = 0; role_name != nullptr && r < 4; ++r)
            if (std::strcmp(role_name, kRoleNames[r]) == 0) role = r;
        if (role < 0) continue;
        AxisBinding axis;
        axis.code = axis_code(entry);
        axis.slope = number_of(entry, "slope", 1.0f);
        axis.intercept = number_of(entry, "intercept", 0.0f);
        axis.dead_zone = number_of(entry, "deadzone", 0.0f);
        const AxisBinding& d = kJoystickDefaults[role];
        if (axis.code == d.code && axis.slope == d.slope && axis.intercept == d.intercept &&
            (role != 0 || axis.dead_zone == d.dead_zone))
            is_default[role] = true;
        record.axes[role] = axis;
        record.auto_axes = 0;
    }
    record.file_default_axes = is_default[0] && is_default[1] && is_default[2] && is_default[3] ? 1 : 0;
}

void append(std::string& out, const char* format, auto... values) {
    char piece[512];
    const int n = std::snprintf(piece, sizeof piece, format, values...);
    if (n > 0) out.append(piece, static_cast<std::size_t>(std::min<int>(n, sizeof piece - 1)));
}

}  // namespace

void set_axis_bindings(AxisBindings* record) {
    g_axes = record;
}

AxisBindings& axis_bindings() {
    return g_axes != nullptr ? *g_axes : g_own_axes;
}

std::string controls_text() {
    std::string out = "(\n\tKEYS (\n";
    for (const auto& [name, c] : command_name_table()) {
        out += "\t\t(";
        out += name;
        const std::int32_t values[4] = {command_key(c), command_key2(c), command_mouse_button(c),
                                        command_button(c)};
        static constexpr const char* kKeys[4] = {"keya", "keyb", "mousebtn", "joybtn"};
        for (int k = 0; k < 4; ++k) {
            if (values[k] != 0) append(out, "\t%s(0x%x)", kKeys[k], static_cast<unsigned>(values[k]));
        }
        out += ")\n";
    }
    out += "\t)\n\tAXES (\n";
    const AxisBindings& record = axis_bindings();
    for (int r = 0; r < 4; ++r) {
        const AxisBinding& axis = record.axes[r];
        if (axis.code == 0) continue;
        const bool mouse = axis.code >= kFirstMouseAxis;
        const std::int32_t index = mouse ? axis.code - kFirstMouseAxis : axis.code - 1;
        const bool known = mouse ? index < 3 : index >= 0 && index < 8;
        const char* axis_name = known ? (mouse ? kMouseAxes[index] : kJoystickAxes[index]) : "";
        append(out, "\t\t(%s", kRoleNames[r]);
        append(out, "\t%s(%s)", mouse ? "mouse" : "joystick", axis_name);
        append(out, "\tslope(%f)", static_cast<double>(axis.slope));
        append(out, "\tintercept(%f)", static_cast<double>(axis.intercept));
        append(out, "\tdeadzone(%f)", static_cast<double>(axis.dead_zone));
        out += ")\n";
    }
    out += "\t)\n)\n";
    return out;
}

void controls_read(const char* entry) {
    if (entry == nullptr) return;
    qrdr::Node* root = qrdr::load_entry(entry);
    if (root == nullptr) return;
    controls_apply(root);
    qrdr::free_node(root);
}

void controls_apply(const qrdr::Node* root) {
    if (root == nullptr) return;
    const qrdr::Node* keys = qrdr::find_value(root, "KEYS");
    if (keys != nullptr && keys->type == qrdr::kList) read_keys(keys);
    const qrdr::Node* axes = qrdr::find_value(root, "AXES");
    if (axes != nullptr && axes->type == qrdr::kList) read_axes(axes);
}

// Differs from the old game: the file was written in place, so a failed write
// left it cut short, and nothing was said; it is now written under a temporary
// name and renamed in, and a failure is said in the log.
bool controls_write(const char* path) {
    if (path == nullptr || path[0] == '\0') return false;
    const std::string text = controls_text();
    const std::string temp = std::string(path) + ".tmp";
    bool written = false;
    std::string placed;
    if (std::FILE* file = qutl::open_game_file(temp.c_str(), "w")) {
        written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
        written = std::fflush(file) == 0 && written;
        written = std::ferror(file) == 0 && written;
        written = std::fclose(file) == 0 && written;
        placed = qutl::find_game_file(temp.c_str());
    }
    if (written && placed.size() > 4) {
        const std::string target = placed.substr(0, placed.size() - 4);
        written = platform::u8rename(placed, target) == 0;
    } else {
        written = false;
    }
    if (!written) {
        if (!placed.empty()) (void)platform::u8remove(placed);
        std::printf("kv3: controls: %s could not be written, the old file is kept\n", path);
    }
    return written;
}

std::int32_t repair_mouse_button1() {
    const CmdMap* map = command_map_current();
    if (map == nullptr || map->count < kMapCommands) return 0;
    if (command_mouse_button(kFireCommand) != 0) return 0;
    for (std::int32_t c = 1; c < kMapCommands; ++c) {
        if (command_mouse_button(c) == 1) return 0;
    }
    (void)set_command_mouse_button(1, kFireCommand);
    std::printf("kv3: controls: mouse button 1 was bound to nothing, put back on fire (TRIGGER1)\n");
    return 1;
}

void set_binding_settings(BindingSettings settings) {
    g_settings = std::move(settings);
}

namespace {

SettingBytes find_setting(const char* name) {
    return g_settings.find ? g_settings.find(name) : SettingBytes{};
}

void snapshot(std::size_t i) {
    const SettingBytes live = find_setting(kSavedNames[i]);
    if (live.bytes == nullptr || live.length == 0) {
        g_saved[i].clear();
        return;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(live.bytes);
    g_saved[i].assign(bytes, bytes + live.length);
}

}  // namespace

void bindings_snapshot() {
    snapshot(0);
}

void mouse_accel_snapshot() {
    snapshot(1);
    snapshot(2);
}

bool bindings_save_snapshot() {
    std::array<std::vector<std::uint8_t>, 3> aside;
    std::array<SettingBytes, 3> live{};
    for (std::size_t i = 0; i < 3; ++i) {
        live[i] = find_setting(kSavedNames[i]);
        if (live[i].bytes == nullptr || live[i].length == 0 || g_saved[i].size() != live[i].length) {
            live[i] = {};
            continue;
        }
        auto* bytes = static_cast<std::uint8_t*>(live[i].bytes);
        aside[i].assign(bytes, bytes + live[i].length);
        std::memcpy(bytes, g_saved[i].data(), live[i].length);
    }
    const bool saved = g_settings.save ? g_settings.save() : false;
    for (std::size_t i = 0; i < 3; ++i) {
        if (live[i].bytes != nullptr) std::memcpy(live[i].bytes, aside[i].data(), live[i].length);
    }
    return saved;
}

}  // namespace qin
