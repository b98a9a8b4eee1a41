#pragma once
// Starting another program, and what the program can tell of its own process.
// The self-restart starts the program's own file again through this; the
// platform decides how the new process is made (on Windows suspended, given
// the right to take the foreground and then resumed; on POSIX simply started).

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::os {

struct ProgramStart {
    // Full path of the program file (UTF-8). It is also the new process's
    // first argument.
    std::string program;
    // The arguments after the program name (UTF-8).
    std::vector<std::string> arguments;
    // Variables the new process gets on top of this process's environment;
    // a name given here replaces this process's variable of that name.
    std::vector<std::pair<std::string, std::string>> environment;
    // Start suspended, let the new process take the foreground, then resume it.
    bool suspended_then_resumed = false;
};

// Starts the program with this process's working folder and standard streams;
// no other open file of this process is passed on (on Windows no handle at
// all: the new process shares the console but not a log file the streams go to). The new process is not
// waited for. On success true and its process id in `process_id` (when given);
// on failure false and the system's reason, ending in the error code in
// parentheses, in `reason` (when given).
bool start_program(const ProgramStart& start, std::int64_t* process_id, std::string* reason);

// Full path of this process's program file as the system reports it; empty
// when it cannot be told.
std::string own_program_path();

// This process's id.
std::int64_t own_process_id();

// Lets the process `pid` bring its window to the front, where the window
// system keeps other programs from doing so; the system's answer. POSIX
// window systems hold no such lock: true for any positive id.
bool allow_set_foreground(std::int64_t pid);

// True when this process's standard output, else its standard error, is a
// plain disk file (the log), not a terminal, a pipe or nothing.
bool output_goes_to_file();

// One argument quoted for a Windows command line: unchanged when it is not
// empty and holds no blank, tab, carriage return, line feed, vertical tab or
// double quote;
// otherwise in double quotes with the backslashes before a quote (and at the
// end) doubled and each quote escaped.
std::string quote_argument(std::string_view argument);

// The program path in double quotes, then each argument quoted after a blank.
std::string join_command_line(std::string_view program, const std::vector<std::string>& arguments);

}  // namespace platform::os
