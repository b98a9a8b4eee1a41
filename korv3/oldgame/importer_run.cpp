/*
 * Finds the importer program, runs it as a child process and turns its piped output into callbacks
 * and log text. Output arrives in arbitrary chunks, is gathered into lines, and each line is tried
 * as a progress report first. A refusal from the callback asks the child to end, but reading goes
 * on until the output closes. Only then is the child waited for and the result worked out.
 */
#include "korv3/oldgame/importer_run.h"

#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include "korv3/oldgame/media.h"
#include "platform/os/utf8_path.h"
#include "tolvek/files/kit_paths.h"
#include "tolvek/process/child_process.h"

namespace korv3 {
namespace {

namespace fs = std::filesystem;

#ifdef _WIN32
constexpr const char* kImporterName = "kv3import.exe";
#else
constexpr const char* kImporterName = "kv3import";
#endif

// The cast matters for bytes above 127, as in UTF-8 movie names: isspace() is undefined for
// negative values.
bool is_space(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

void skip_spaces(std::string_view line, std::size_t& at) {
    while (at < line.size() && is_space(line[at])) ++at;
}

// A decimal integer as "%d" reads it: blanks, an optional sign, at least one
// digit; false when there is none or it does not fit.
bool read_int(std::string_view line, std::size_t& at, int& value) {
    // The blanks stay skipped even when no number follows; value changes only on success.
    skip_spaces(line, at);
    std::size_t i = at;
    bool negative = false;
    if (i < line.size() && (line[i] == '+' || line[i] == '-')) negative = line[i++] == '-';
    const std::size_t digits = i;
    long long v = 0;
    while (i < line.size() && std::isdigit(static_cast<unsigned char>(line[i]))) {
        v = v * 10 + (line[i] - '0');
        // Checked after every digit, so v never grows far enough to overflow. The extra 1 leaves
        // room for INT_MIN: 2147483648 passes here and is refused below unless a minus sign
        // preceded it.
        if (v > static_cast<long long>(INT_MAX) + 1) return false;
        ++i;
    }
    if (i == digits) return false;
    if (negative) v = -v;
    if (v > INT_MAX || v < INT_MIN) return false;
    value = static_cast<int>(v);
    at = i;
    return true;
}

}  // namespace

// The line "progress 3 12 intro" gives done 3, total 12 and name "intro". The outputs are written
// after both numbers were read, so a refused line leaves them untouched.
bool parse_progress_line(std::string_view line, int& done, int& total, std::string& name) {
    constexpr std::string_view kWord = "progress";
    if (line.substr(0, kWord.size()) != kWord) return false;
    std::size_t at = kWord.size();
    int first = 0;
    int second = 0;
    if (!read_int(line, at, first) || !read_int(line, at, second)) return false;
    skip_spaces(line, at);
    done = first;
    total = second;
    name = std::string(line.substr(at));
    return true;
}

std::string importer_path() {
#ifdef KV3_TEST_DOORS
    if (const char* given = std::getenv("KV3_IMPORTER")) {
        std::printf("kv3: movies: the importer KV3_IMPORTER names: %s\n", given);
        std::fflush(stdout);
        return given;
    }
#endif
    const std::string base = tolvek::base_folder();
    if (base.empty()) return {};
    const fs::path path = platform::u8path(base) / kImporterName;
    std::error_code ec;
    if (!fs::exists(path, ec) || ec) return {};
    std::string text;
    return tolvek::path_utf8(path, text) ? text : std::string();
}

int run_importer(const std::string& install, const std::string& data_folder, const ImportProgress& progress) {
    const std::string program = importer_path();
    if (program.empty()) return -1;
    std::string reason;
    std::unique_ptr<tolvek::ChildProcess> child = tolvek::start_piped(
        {program, "--install", install, "--write-dir", data_folder, "--missing"}, &reason);
    if (!child) return -1;

    std::string line;
    bool stopped = false;
    const auto handle = [&](const std::string& text) {
        int done = 0;
        int total = 0;
        std::string name;
        if (!parse_progress_line(text, done, total, name)) {
            if (!text.empty()) {
                std::fwrite(text.data(), 1, text.size(), stdout);
                std::fputc('\n', stdout);
                std::fflush(stdout);
            }
            return;
        }
        // After a stop, progress lines still in the pipe are swallowed, so the callback is not
        // asked again. An empty callback lets the run go to its end.
        if (stopped || !progress) return;
        if (!progress(done, total, name)) {
            // Asked, not forced: the importer may finish the file it writes.
            child->kill(false);
            stopped = true;
        }
    };

    char buffer[512];
    for (;;) {
        const std::uint64_t got = tolvek::read_child_output(child.get(), buffer, sizeof buffer);
        if (got == 0) break;
        // line lives across reads, since a chunk can end in the middle of a line.
        for (std::uint64_t i = 0; i < got; ++i) {
            if (buffer[i] == '\n') {
                handle(line);
                line.clear();
            } else {
                line += buffer[i];
            }
        }
    }
    int exit_code = -1;
    child->wait(true, &exit_code);
    child.reset();

    // A stop takes precedence, even when no movie is left to convert.
    if (stopped) return 1;
    return movies_to_import(install, data_folder) == 0 ? 0 : -1;
}

}  // namespace korv3
