#pragma once
// Starting a program that outlives the game (the updater's helper script,
// which finishes an update once the game has closed): no window, no handle or
// descriptor of the game, not waited for and not kept.

#include <string>
#include <vector>

namespace tolvek {

// The arguments as one Windows command line, each quoted so that the C
// runtime's splitter gives them back unchanged, joined by single blanks.
std::string helper_command_line(const std::vector<std::string>& arguments);

// Whether the program runs through the command interpreter: cmd or cmd.exe,
// or a .cmd or .bat script (any case).
bool runs_through_command_interpreter(const std::vector<std::string>& arguments);

// False when the command interpreter would act on an argument: for such a
// program, any argument after the first holding & | < > ^ % ! " CR or LF.
bool helper_arguments_safe(const std::vector<std::string>& arguments);

// Starts `arguments` (the program's path first; UTF-8) in `working_folder`
// (empty: this process's). True when it was started; an empty list, an
// argument the command interpreter would act on, or a failed start give false.
bool start_helper(const std::vector<std::string>& arguments, const std::string& working_folder);

}  // namespace tolvek
