/*
 * Builds one shell command line from a run's settings, executes it and reads the two captured
 * output files back. The word order is fixed by `env`: its options come first, then NAME=VALUE
 * words, then the command, which is `timeout` wrapping the program when a limit is given.
 */
#include "testing/program_run.h"

#include <cstdlib>

#include "testing/testing.h"

namespace kv3test {

std::string shell_quote(const std::string& word) {
    std::string out = "'";
    for (const char c : word) {
        // Nothing can be escaped inside single quotes, so the quote is closed, an escaped one
        // added and a new one opened: it's becomes 'it'\''s'.
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    out += '\'';
    return out;
}

bool display_present() {
    const char* d = std::getenv("DISPLAY");
    const char* wl = std::getenv("WAYLAND_DISPLAY");
    // A variable set to an empty text counts as no display.
    return (d != nullptr && *d != '\0') || (wl != nullptr && *wl != '\0');
}

bool display_required() {
    const char* v = std::getenv("KV3_REQUIRE_DISPLAY");
    return v != nullptr && *v != '\0' && std::string(v) != "0";
}

ProgramOutcome run_program(const ProgramRun& run) {
    std::filesystem::create_directories(run.folder);
    // Built by appending: GCC 12 warns falsely (-Wrestrict) on long chains of +.
    std::string cmd = "cd ";
    cmd += shell_quote(run.folder.string());
    cmd += " && env";
    if (run.clean) {
        cmd += " -i PATH=/usr/bin:/bin";
        for (const std::string& name : run.keep) {
            // Names this process does not have are left out, not passed as empty.
            if (const char* v = std::getenv(name.c_str()); v != nullptr) {
                cmd += ' ';
                cmd += shell_quote(name + "=" + v);
            }
        }
    } else {
        for (const std::string& name : run.unset) {
            cmd += " -u ";
            cmd += shell_quote(name);
        }
    }
    for (const std::string& word : run.env) {
        cmd += ' ';
        cmd += shell_quote(word);
    }
    if (!run.time_limit.empty()) {
        // After the limit the program gets a TERM signal, and a KILL five seconds later if it is
        // still running.
        cmd += " timeout -k 5 ";
        cmd += shell_quote(run.time_limit);
    }
    cmd += ' ';
    cmd += shell_quote(run.program);
    for (const std::string& word : run.args) {
        cmd += ' ';
        cmd += shell_quote(word);
    }
    const std::filesystem::path out = run.folder / ("out" + run.tag + ".txt");
    const std::filesystem::path err = run.folder / ("err" + run.tag + ".txt");
    cmd += " </dev/null >";
    cmd += shell_quote(out.string());
    cmd += " 2>";
    cmd += shell_quote(err.string());
    ProgramOutcome o;
    o.code = kv3test::run(cmd);
    o.out = read_file(out);
    o.err = read_file(err);
    return o;
}

}  // namespace kv3test
