/*
 * Connects a console and the command interpreter in both directions: submitted lines run in the
 * interpreter, and what it prints appears in the console. The print callback is a plain function
 * that receives no object, so the constructor leaves the console in one file-wide pointer for it,
 * and the destructor takes down these links.
 */
#include "draxel/qinterp/interp_console.h"

#include <cstdarg>
#include <cstdio>

#include "draxel/qinterp/interp.h"

namespace qint {

namespace {

InterpConsole* g_interp_console = nullptr;

void console_output(const char* format, va_list args) {
    if (g_interp_console != nullptr) g_interp_console->print_va(format, args);
}

}  // namespace

InterpConsole* current_interp_console() {
    return g_interp_console;
}

InterpConsole::InterpConsole(Interp& interp) : interpreter(&interp) {
    g_interp_console = this;
    interp.print_callback = console_output;
    interp.console_attached = true;
    print("%s", "Draxel Interpreter");
    std::snprintf(last_command, sizeof last_command, "> ");
}

InterpConsole::~InterpConsole() {
    if (interpreter != nullptr) {
        // Compared first, so that a callback some other code installed is left alone.
        if (interpreter->print_callback == console_output) interpreter->print_callback = nullptr;
        interpreter->console_attached = false;
    }
    if (g_interp_console == this) g_interp_console = nullptr;
}

void InterpConsole::submit() {
    Console::submit();
    // The line runs without its prompt.
    if (interpreter != nullptr && last_command[0] == '>' && last_command[1] == ' ')
        execute_line(*interpreter, last_command + 2);
}

}  // namespace qint
