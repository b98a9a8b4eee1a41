#pragma once
// The controls files: the player's key, button and axis bindings as reader
// text in the keys folder, read into the current command map and the axis
// bindings, and written back from them; the repair of a map that left the
// left mouse button on nothing; and the saved copies of the bindings and the
// mouse acceleration that the settings file receives in place of their live
// values.
//
// Main thread only.

#include <cstdint>
#include <functional>
#include <string>

#include "draxel/qin/host.h"

namespace qrdr {
struct Node;
}

namespace qin {

// One axis role's binding: the axis (0 none, 1-8 the joystick's X, Y, Z, Rx,
// Ry, Rz, Slider0, Slider1, 9-11 the mouse's X, Y, Z) and its response.
struct AxisBinding {
    std::int32_t code = 0;
    float slope = 1.0f;
    float intercept = 0.0f;
    float dead_zone = 0.0f;
};
static_assert(sizeof(AxisBinding) == 16);

// The fields of the mech controls' axis bindings that the controls files
// touch, in the role order Throttle, Twist, Pitch, LR.
struct AxisBindings {
    AxisBinding axes[4];
    // The axes follow the joystick option.
    std::uint8_t auto_axes = 0;
    // The last controls file read held exactly the joystick's default axes.
    std::uint8_t file_default_axes = 0;
};

// Points the controls files at the mech controls' record (not owned); null
// points them back at the module's own.
void set_axis_bindings(AxisBindings* record);
AxisBindings& axis_bindings();

// Reads the controls file of a reader entry into the current map and the
// axes; a file that cannot be loaded changes nothing.
void controls_read(const char* entry);
// The same for a file already loaded (its root list).
void controls_apply(const qrdr::Node* root);

// The controls file's text for the current bindings: what `controls_write`
// writes, and what `controls_apply` takes back to the same bindings.
std::string controls_text();

// Writes the current bindings to the game path; false, said once in the log,
// when the file could not be written whole (the old file then stays).
bool controls_write(const char* path);

// Binds mouse button 1 to fire (command 61) when no command has it and fire
// has no mouse button; 1 when it changed the map.
std::int32_t repair_mouse_button1();

// The named settings the saved copies are taken from and the settings save.
struct BindingSettings {
    // The bytes of an existing named setting; none when there is no such setting.
    std::function<SettingBytes(const char* name)> find;
    // Writes the settings file; true when it was written.
    std::function<bool()> save;
};
void set_binding_settings(BindingSettings settings);

// Takes the saved copy of "DefaultCmdMap".
void bindings_snapshot();
// Takes the saved copies of "MouseAccelX" and "MouseAccelY".
void mouse_accel_snapshot();
// Saves the settings with the saved copies in place of the live values, which
// are put back afterwards; the save's result.
bool bindings_save_snapshot();

}  // namespace qin
