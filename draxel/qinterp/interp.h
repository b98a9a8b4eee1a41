#pragma once
// The interpreter's state as the game sees it: its hook table, the current
// line's tokens, macros, variables, the message output and the two pointers
// its owner and the node commands use. This is the least the game's own
// commands need; the interpreter proper (reading scripts and the compiled
// archive, the line pipeline, the engine command table) completes it.

#include <cstdarg>
#include <cstdint>
#include <string>
#include <vector>

namespace qint {

struct Interp;

// A hook of the owner, given the interpreter and the command word.
using InterpHook = bool (*)(Interp& interp, const char* command);

// The owner's table: the pre-command hook (true lets the line go on, false
// when it consumed the command), the post-command hook and the third entry.
struct InterpHooks {
    InterpHook pre_command = nullptr;
    InterpHook post_command = nullptr;
    InterpHook on_error = nullptr;
};

struct Macro {
    std::string name;
    std::string value;
};

// Variable types.
inline constexpr std::int32_t kVarInt = 0;
inline constexpr std::int32_t kVarFloat = 1;
inline constexpr std::int32_t kVarText = 2;

struct Variable {
    std::string name;
    std::int32_t type = kVarInt;
    // The owner's storage.
    void* value = nullptr;
};

inline constexpr std::uint32_t kMaxTokens = 16;

struct Interp {
    const InterpHooks* hooks = nullptr;
    // Set by a console that attached itself.
    bool console_attached = false;
    std::uint32_t argc = 0;
    std::uint32_t next_arg = 0;
    // How many stages failed to know the current command.
    std::int32_t misses = 0;
    const char* argv[kMaxTokens] = {};
    std::vector<Macro> macros;
    std::vector<Variable> variables;
    // Printed messages go here; dropped when null.
    void (*print_callback)(const char* format, va_list args) = nullptr;
    std::string search_path;
    std::string archive_name;
    // The scene node (or other object) the node commands act on.
    void* current_node = nullptr;
    // The owner's pointer (the game keeps its current mech there).
    void* user = nullptr;
};

// The default table: both command hooks add a miss and let the line go on.
const InterpHooks& default_hooks();

// Sets the interpreter up with its archive and search path and the default
// hooks.
void interp_init(Interp& interp, const char* archive_name, const char* search_path);

// Adds one miss and lets the line go on.
bool hook_miss(Interp& interp, const char* command);

// Sets a macro's value, making the macro when it does not exist.
void set_macro(Interp& interp, const char* name, const char* value);
// The macro's value, or null.
const char* find_macro(const Interp& interp, const char* name);

// Registers a variable bound to the owner's storage (a name already known is
// bound again).
void add_variable(Interp& interp, const char* name, std::int32_t type, void* value);
const Variable* find_variable(const Interp& interp, const char* name);

// Prints through the message output.
void print(Interp& interp, const char* format, ...) __attribute__((format(printf, 2, 3)));
void vprint(Interp& interp, const char* format, va_list args);

}  // namespace qint
