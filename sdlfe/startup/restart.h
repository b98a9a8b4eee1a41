#pragma once
// Starting the program again in a fresh process. Changes that only take
// effect in a new process (another campaign entry or other mods, leaving an
// entry, other game files) store a `RestartRequest` and end the session; once
// `program` has returned, `main` rebuilds the command line from the current
// arguments and the request, starts its own program file again and ends with
// `restart_exit_code`.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace sdlfe {

// The exit code of a process that has started itself again.
inline constexpr int restart_exit_code = 93;

// What the restarted process is to open.
struct RestartRequest {
    std::string entry;      // campaign entry to start into; empty for none
    std::int32_t mode = 0;  // the start-entry modes: 1 play, 2 Instant Action, 3 a mission, 4 edit a
                            // mission, 5 multiplayer; others add nothing
    bool open_mods = false;
    bool open_ia = false;
    bool open_mp = false;
    std::string world;         // modes 3 and 4
    std::int32_t mission = 0;  // modes 3 and 4
    std::string mods_entry;    // the campaign chosen on the MODS screen
    std::string pilot;
    bool choose_files = false;  // open the find screen for the game files
};

// Stores the request (replacing an earlier one) and marks it wanted.
void request_restart(const RestartRequest& request);

// False when no restart is wanted (`out` is left as it was). Otherwise copies
// the request into `out` when given, clears the mark and returns true.
bool take_restart_request(RestartRequest* out);

// The program's arguments without the program name, as `program` stored them
// first thing; empty before that.
void save_arguments(int argc, const char* const* argv);
const std::vector<std::string>& saved_arguments();

// How the command line reads: given the whole argument list and the position
// of one argument, how many of the arguments after it are that option's values
// (0 for an option without values, one missing its values, an old game's
// switch or a bare folder). The command-line parser provides it.
using OptionValueCount = std::function<std::size_t(const std::vector<std::string>& args, std::size_t index)>;

// The new argument list (without the program name): the old one without the
// options the request replaces and the scripted inputs already used, then the
// request's options and "--restarted". An empty `value_count` knows only the
// values of the options this function drops or carries itself.
std::vector<std::string> restart_arguments(const std::vector<std::string>& old, const RestartRequest& request,
                                           const OptionValueCount& value_count);

// Starts `program_path` with `args`, `KV3_RESTARTED_FROM` naming this process,
// and prints the "starting again" line. Does not end this process. False with
// "cannot start PATH: REASON (CODE)" in `error` (when given) on failure.
bool start_program_again(const std::string& program_path, const std::vector<std::string>& args,
                         std::string* error);

// Starts this process's own program file again and ends this process with
// `restart_exit_code`; returns false only on failure, with the reason in
// `error` when given. The program name is not used: the file is the one the
// system reports for this process.
bool restart_self(std::string_view program_name, const std::vector<std::string>& args, std::string* error);

// Handles of this process still open when it starts again, for diagnosis;
// this platform lists none.
std::vector<std::int32_t> open_handles();
std::string describe_handle(std::int32_t handle);

// What `main` does once `program` has returned `result`: with no restart
// wanted, `result`; otherwise it starts the program again (through `starter`,
// by default `restart_self`, which does not return on success) and gives
// `restart_exit_code` when the starter reports success. On failure it prints
// "kv3: could not start again: ..." and gives `result`, or 1 when that was 0.
using RestartStarter = std::function<bool(std::string_view program_name, const std::vector<std::string>& args,
                                          std::string* error)>;
int finish_after_program(int argc, const char* const* argv, int result, const OptionValueCount& value_count,
                         const RestartStarter& starter = {});

}  // namespace sdlfe
