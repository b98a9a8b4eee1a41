#pragma once
// Desktop services of the game and the launcher: showing a folder in the
// system's file browser, letting a started program come to the front, and
// the advice shown when the computer lacks Vulkan.

#include <string>
#include <string_view>

struct SDL_Process;

namespace sdlfe {

// The address of a folder given by its absolute path in generic form (forward
// slashes, UTF-8): "file://", a "/" unless the path starts with one, then the
// path with every byte other than an ASCII letter or digit or one of "/-_.~:"
// written as "%" and two upper-case hexadecimal digits.
// "C:/Games/A B" -> "file:///C:/Games/A%20B"; "/tmp/a b" -> "file:///tmp/a%20b".
std::string folder_address(std::string_view generic_absolute_path);

// Shows the folder (UTF-8 path, relative ones against the current folder) in
// the file browser; SDL's answer. With KV3_NO_OPEN_FOLDER set (even empty), or
// the pointer left alone (KV3_POINTER_HANDS_OFF), only prints
// "kv3: open folder <path>" and answers true. False when the path cannot be
// made absolute.
bool open_folder(const std::string& path);

// Lets the started program bring its window to the front; false when it has
// no process number.
bool allow_foreground(SDL_Process* process);

// KV3_VULKAN_CHECK: "noloader" 1 (no Vulkan library), "nodriver" 2 (no driver),
// else 0. The loader and drivers themselves are not looked for here: 0 means
// present.
int vulkan_check_mode();

// What to tell the player for a check mode; empty for 0.
std::string vulkan_advice(int mode);

// The graphics this system's build draws the game's window with, as the
// start's failure to open the window names them: "Vulkan on Linux", and on
// Windows, whose build's SDL carries only its Vulkan driver (Direct3D's
// shaders are not built), "Vulkan on Windows".
std::string_view graphics_in_use();

}  // namespace sdlfe
