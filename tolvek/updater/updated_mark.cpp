#include "tolvek/updater/updated_mark.h"

#include <filesystem>
#include <system_error>

#include "platform/os/regular_file.h"
#include "platform/os/utf8_path.h"
#include "tolvek/files/kit_paths.h"
#include "tolvek/kit/versions.h"
#include "tolvek/updater/update_log.h"
#include "tolvek/updater/update_note.h"
#include "tolvek/updater/usage_counts.h"
#include "tolvek/updater/work_folder.h"

namespace tolvek::sdl {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kNoteLimit = std::size_t{1} << 20;

void remove_quietly(const fs::path& path) {
    std::error_code ec;
    fs::remove(path, ec);
}

std::string text_of(const fs::path& path) {
    std::string text;
    if (platform::read_regular_file(path.string(), text, kNoteLimit) != platform::ReadWhole::ok) text.clear();
    return text;
}

}  // namespace

std::string updated_mark_text(const UpdatedMark& mark) {
    std::string text = "# An update this game installed, reported once by its next start (tol-setup-vek)\n";
    text += "from=" + mark.from + "\n";
    text += "to=" + mark.to + "\n";
    text += std::string("src=") + (mark.src ? "github" : "mirror") + "\n";
    text += "counts=" + mark.counts + "\n";
    if (!mark.agent.empty()) text += "agent=" + mark.agent + "\n";
    return text;
}

bool write_updated_mark(const std::string& kit_folder, const UpdatedMark& mark) {
    std::error_code ec;
    fs::create_directories(kit_folder, ec);
    return platform::replace_file(platform::u8path(kit_folder) / kUpdatedMarkName, updated_mark_text(mark),
                                  ".part");
}

UpdatedMark parse_updated_mark(std::string_view text) {
    UpdatedMark mark;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty()) continue;
        if (line.size() >= 5 && line.starts_with("from=")) {
            mark.from = line.substr(5);
        } else if (line.size() >= 3 && line.starts_with("to=")) {
            mark.to = line.substr(3);
        } else if (line == "src=github") {
            mark.src = true;
        } else if (line.size() >= 15 && line.starts_with("counts=https://")) {
            mark.counts = line.substr(7);
        } else if (line == "agent=launcher") {
            mark.agent = "launcher";
        }
    }
    return mark;
}

bool read_updated_mark(const std::string& kit_folder, UpdatedMark& mark) {
    const fs::path path = platform::u8path(kit_folder) / kUpdatedMarkName;
    std::string text;
    if (platform::read_regular_file(path.string(), text, kNoteLimit) != platform::ReadWhole::ok) return false;
    mark = parse_updated_mark(text);
    remove_quietly(path);
    return !mark.to.empty();
}

std::vector<std::string> retries_lines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.remove_suffix(1);
        if (!line.empty()) lines.emplace_back(line);
    }
    return lines;
}

std::string retries_summary(const std::vector<std::string>& lines) {
    if (lines.empty()) return {};
    const std::size_t n = lines.size();
    std::string text = "the helper waited on held files, " + std::to_string(n) +
                       (n == 1 ? " try" : " tries") + " failed: " + lines.front();
    if (n == 2) text += "; " + lines[1];
    if (n >= 3) text += " ... " + lines.back();
    return text;
}

std::string failed_message(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.remove_suffix(1);
    return std::string(text);
}

std::string report_update_retries(const UpdateSource& source, const std::string& kit_folder,
                                  const KeepGoing& keep_going, std::string* finished, bool* found_mark) {
    if (found_mark != nullptr) *found_mark = false;
    UpdatedMark mark;
    if (!read_updated_mark(kit_folder, mark)) return {};
    if (found_mark != nullptr) *found_mark = true;

    std::string error;
    std::string work = update_download_mark(source.work_base, source, error);
    if (!work.empty()) {
        const fs::path retries = platform::u8path(work) / kUpdateRetriesName;
        const std::string summary = retries_summary(retries_lines(text_of(retries)));
        if (!summary.empty()) {
            update_note(summary);
            append_update_log(kit_folder, summary, false);
        }
        remove_quietly(retries);
    }

    const std::string version = parse_version(source.identity.version_tag);
    const int order = compare_versions(mark.to, version);
    if (order == 1) {
        append_update_log(kit_folder,
                          "did not finish: " + mark.from + " to " + mark.to + " (this is " + version + ")",
                          false);
        work = update_download_mark(source.work_base, source, error);
        if (!work.empty()) {
            const fs::path failed = platform::u8path(work) / kUpdateFailedName;
            const std::string message = failed_message(text_of(failed));
            if (!message.empty()) {
                update_note(message);
                append_update_log(kit_folder, "the helper said: " + message, false);
            }
            remove_quietly(failed);
        }
        return mark.to;
    }
    if (order != 0) return {};

    const std::string done = mark.from + " to " + mark.to + (mark.src ? " (github)" : " (mirror)");
    append_update_log(kit_folder, "finished " + done, false);
    if (finished != nullptr) *finished = done;
    if (!mark.counts.empty() && !kit_test_run()) {
        if (source.counts_on && !source.counts_on()) {
            std::fputs(("tolvek: count: the update " + mark.from + " to " + mark.to +
                        " not sent (the counts are off)\n")
                           .c_str(),
                       stdout);
        } else {
            send_count(source,
                       update_count_query(mark.counts, source, mark.from, mark.to, mark.src,
                                          mark.agent.empty() ? "game" : mark.agent),
                       keep_going);
        }
    }
    return {};
}

}  // namespace tolvek::sdl
