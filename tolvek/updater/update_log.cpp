#include "tolvek/updater/update_log.h"

#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/os/regular_file.h"
#include "platform/os/utf8_path.h"
#include "tolvek/updater/record_file.h"

namespace tolvek::sdl {

namespace {

constexpr std::size_t kStampLength = 20;
constexpr int kAttemptsKept = 5;
constexpr std::size_t kLinesKept = 200;

std::string time_stamp(std::time_t when) {
    std::tm local{};
    char text[64] = {};
    if (!localtime_r(&when, &local) || std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S ", &local) == 0)
        return std::string(kStampLength, '?');
    return text;
}

bool is_heading(std::string_view line) {
    return line.size() >= kStampLength + 3 && line.substr(kStampLength, 3) == "== ";
}

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

}  // namespace

bool append_update_log(const std::string& folder, const std::string& message, bool heading) {
    return append_update_log_at(folder, message, heading, std::time(nullptr));
}

bool append_update_log_at(const std::string& folder, const std::string& message, bool heading,
                          std::time_t when) {
    if (folder.empty()) return false;
    const std::filesystem::path dir = platform::u8path(folder);
    std::error_code ignored;
    std::filesystem::create_directories(dir, ignored);
    const std::filesystem::path log = dir / "update.log";

    // Differs from the old game: appends from the start-up report and the setup
    // menu could read the same old log and drop each other's line; one lock per
    // file makes each read-change-write whole.
    const std::lock_guard<std::mutex> lock(record_file_mutex(log));

    std::string old_text;
    read_record_file(log, old_text);
    std::vector<std::string> lines = split_lines(old_text);

    std::string line = time_stamp(when);
    if (heading) line += "== ";
    for (const char c : message) line += (c == '\r' || c == '\n') ? ' ' : c;
    lines.push_back(std::move(line));

    std::size_t first = 0;
    int headings = 0;
    for (std::size_t i = lines.size(); i-- > 0;) {
        if (is_heading(lines[i]) && ++headings == kAttemptsKept) {
            first = i;
            break;
        }
    }
    if (lines.size() - first > kLinesKept) first = lines.size() - kLinesKept;

    std::string text;
    for (std::size_t i = first; i < lines.size(); ++i) {
        text += lines[i];
        text += '\n';
    }
    return platform::replace_file(log, text, ".new");
}

}  // namespace tolvek::sdl
