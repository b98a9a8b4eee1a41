#include "sdlfe/startup/restart.h"

#include "platform/os/process.h"
#include "sdlfe/startup/log_system.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>

namespace sdlfe {

namespace {

struct RestartSlot {
    RestartRequest request;
    bool wanted = false;
};

RestartSlot& restart_slot() {
    static RestartSlot slot;
    return slot;
}

std::vector<std::string>& saved_argument_list() {
    static std::vector<std::string> list;
    return list;
}

// Scripted inputs: before the first "--then" they belong to the run that ends,
// after it to the next run.
constexpr std::array<std::string_view, 3> scripted_inputs = {"--tap", "--click-at", "--mouse-at"};

// The options the request replaces: dropped with their values.
constexpr std::array<std::string_view, 17> replaced_options = {
    "--mod",           "--entry",      "--mods-entry", "--entry-pilot", "--entry-test",  "--entry-edit",
    "--entry-mission", "--entry-play", "--entry-ia",   "--entry-mp",    "--open-ia",     "--open-mods",
    "--open-mp",       "--restarted",  "--no-mods",    "--edit",        "--choose-files"};

template <std::size_t N>
bool one_of(const std::array<std::string_view, N>& words, std::string_view word) {
    return std::find(words.begin(), words.end(), word) != words.end();
}

// The values of the options this file handles itself, for a caller that gives
// no reading of the command line.
std::size_t own_value_count(const std::vector<std::string>& args, std::size_t index) {
    std::string_view option = args[index];
    if (one_of(scripted_inputs, option) || option == "--mod" || option == "--entry" ||
        option == "--mods-entry" || option == "--entry-pilot")
        return 1;
    if (option == "--entry-test" || option == "--entry-edit" || option == "--entry-mission") return 2;
    return 0;
}

}  // namespace

void request_restart(const RestartRequest& request) {
    restart_slot().request = request;
    restart_slot().wanted = true;
}

bool take_restart_request(RestartRequest* out) {
    RestartSlot& slot = restart_slot();
    if (!slot.wanted) return false;
    if (out) *out = slot.request;
    slot.wanted = false;
    return true;
}

void save_arguments(int argc, const char* const* argv) {
    std::vector<std::string>& list = saved_argument_list();
    list.clear();
    for (int i = 1; i < argc && argv; ++i) list.emplace_back(argv[i] ? argv[i] : "");
}

const std::vector<std::string>& saved_arguments() {
    return saved_argument_list();
}

std::vector<std::string> restart_arguments(const std::vector<std::string>& old, const RestartRequest& request,
                                           const OptionValueCount& value_count) {
    std::vector<std::string> out;
    bool after_then = false;
    std::size_t i = 0;
    while (i < old.size()) {
        const std::string& argument = old[i];
        // Differs from the old game: it matched the option words anywhere on the
        // line, so a value that happened to read like an option ("--net-name
        // --restarted", "--join --mod") was dropped or taken as "--then" and the
        // next run read a different command line. The values are now known from
        // how the parser reads the line, and are carried or dropped with their
        // option without being looked at.
        std::size_t values = value_count ? value_count(old, i) : own_value_count(old, i);
        values = std::min(values, old.size() - i - 1);
        auto first = old.begin() + static_cast<std::ptrdiff_t>(i);
        auto last = first + static_cast<std::ptrdiff_t>(values) + 1;
        bool keep = true;
        if (argument == "--then") {
            keep = after_then;
            after_then = true;
        } else if (one_of(scripted_inputs, argument)) {
            keep = after_then;
        } else if (one_of(replaced_options, argument)) {
            keep = false;
        }
        if (keep) out.insert(out.end(), first, last);
        i += values + 1;
    }

    if (!request.entry.empty()) {
        out.push_back("--entry");
        out.push_back(request.entry);
        switch (request.mode) {
            case 1:
                out.push_back("--entry-play");
                break;
            case 2:
                out.push_back("--entry-ia");
                break;
            case 5:
                out.push_back("--entry-mp");
                break;
            case 3:
            case 4:
                out.push_back("--entry-mission");
                out.push_back(request.world);
                out.push_back(std::to_string(request.mission));
                if (request.mode == 4) out.push_back("--edit");
                break;
            default:
                break;
        }
    } else if (request.open_mods) {
        out.push_back("--open-mods");
        if (!request.mods_entry.empty()) {
            out.push_back("--mods-entry");
            out.push_back(request.mods_entry);
        }
    } else if (request.open_ia) {
        out.push_back("--open-ia");
    } else if (request.open_mp) {
        out.push_back("--open-mp");
    }
    if (!request.pilot.empty() &&
        (request.open_ia || request.open_mp || request.mode == 2 || request.mode == 5)) {
        out.push_back("--entry-pilot");
        out.push_back(request.pilot);
    }
    if (request.choose_files) out.push_back("--choose-files");
    out.push_back("--restarted");
    return out;
}

bool start_program_again(const std::string& program_path, const std::vector<std::string>& args,
                         std::string* error) {
    platform::os::ProgramStart start;
    start.program = program_path;
    start.arguments = args;
    // The new run's log set-up waits for this process to end before it moves
    // the old log aside. Handed to the new process only, so this process's own
    // environment stays as it was whether the start works or not.
    start.environment.emplace_back("KV3_RESTARTED_FROM", std::to_string(platform::os::own_process_id()));
    start.suspended_then_resumed = true;
    const char* note =
        platform::os::output_goes_to_file() ? " (with no standard handles: this log is a file)" : "";

    std::int64_t process_id = 0;
    std::string reason;
    if (!platform::os::start_program(start, &process_id, &reason)) {
        if (error) *error = "cannot start " + program_path + ": " + reason;
        return false;
    }
    std::string line = platform::os::join_command_line(program_path, args);
    std::fprintf(stdout, "kv3: starting again as process %lld%s: %s\n", static_cast<long long>(process_id),
                 note, line.c_str());
    return true;
}

bool restart_self(std::string_view /*program_name*/, const std::vector<std::string>& args,
                  std::string* error) {
    std::string path = platform::os::own_program_path();
    if (path.empty()) {
        if (error) *error = "the program's own file cannot be told";
        return false;
    }
    if (!start_program_again(path, args, error)) return false;
    // Closing the standard streams closes the log file, so the new run finds it
    // complete (what the log's filter holds written first: the end skips the
    // exit's steps); then end at once, with nothing else of this run left to run.
    unfilter_standard_streams();
    std::fflush(nullptr);
    std::fclose(stdout);
    std::fclose(stderr);
    std::_Exit(restart_exit_code);
}

std::vector<std::int32_t> open_handles() {
    return {};
}

std::string describe_handle(std::int32_t /*handle*/) {
    return {};
}

int finish_after_program(int argc, const char* const* argv, int result, const OptionValueCount& value_count,
                         const RestartStarter& starter) {
    RestartRequest request;
    if (!take_restart_request(&request)) return result;
    for (std::int32_t handle : open_handles())
        std::fprintf(stderr, "kv3: starting again: handle %d still open: %s\n", static_cast<int>(handle),
                     describe_handle(handle).c_str());
    std::vector<std::string> old;
    for (int i = 1; i < argc && argv; ++i) old.emplace_back(argv[i] ? argv[i] : "");
    std::vector<std::string> args = restart_arguments(old, request, value_count);
    std::string program_name = argc > 0 && argv && argv[0] ? argv[0] : "";
    std::string error;
    bool started = starter ? starter(program_name, args, &error) : restart_self(program_name, args, &error);
    if (started) return restart_exit_code;
    std::fprintf(stderr, "kv3: could not start again: %s\n", error.c_str());
    return result == 0 ? 1 : result;
}

}  // namespace sdlfe
