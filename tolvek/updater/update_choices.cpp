#include "tolvek/updater/update_choices.h"

#include <filesystem>
#include <limits>
#include <mutex>
#include <system_error>

#include "platform/os/regular_file.h"
#include "platform/os/utf8_path.h"
#include "tolvek/updater/flat_json.h"
#include "tolvek/updater/record_file.h"

namespace tolvek::sdl {

namespace {

constexpr std::string_view kFileName = "tolvek-updates.txt";

std::filesystem::path file_of(const std::string& folder) {
    return platform::u8path(folder) / kFileName;
}

// strtoll's reading: leading white space, a sign, digits up to the first other
// byte; no digits give 0; held at the ends of the 64-bit range.
std::int64_t signed_decimal(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && is_c_space(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    const std::uint64_t limit = negative
                                    ? std::uint64_t{1} << 63
                                    : static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    std::uint64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const auto digit = static_cast<std::uint64_t>(text[i] - '0');
        value = value > (limit - digit) / 10 ? limit : value * 10 + digit;
    }
    if (!negative) return static_cast<std::int64_t>(value);
    return value == (std::uint64_t{1} << 63) ? std::numeric_limits<std::int64_t>::min()
                                             : -static_cast<std::int64_t>(value);
}

UpdateChoices read_unlocked(const std::string& folder) {
    std::string text;
    if (!read_record_file(file_of(folder), text)) return UpdateChoices{};
    return parse_update_choices(text);
}

bool write_unlocked(const std::string& folder, const UpdateChoices& choices) {
    // A line end inside the version would write a record that reads back as other values.
    if (choices.last_version.find_first_of("\r\n") != std::string::npos) return false;
    const std::filesystem::path dir = platform::u8path(folder);
    std::error_code ignored;
    std::filesystem::create_directories(dir, ignored);
    // Differs from the old game: a part file cut short by a failed write is removed, not left behind.
    return platform::replace_file(dir / kFileName, update_choices_text(choices), ".part");
}

}  // namespace

UpdateChoices parse_update_choices(std::string_view text) {
    UpdateChoices choices;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line == "ask_at_start=0") {
            choices.ask_at_start = false;
        } else if (line.starts_with("last_check=")) {
            choices.last_check = signed_decimal(line.substr(11));
        } else if (line.starts_with("last_version=")) {
            choices.last_version = std::string(line.substr(13));
        }
        start = end + 1;
    }
    return choices;
}

std::string update_choices_text(const UpdateChoices& choices) {
    std::string text = "# Update choices (tol-setup-vek): the start-up check, and when it last asked.\n";
    text += choices.ask_at_start ? "ask_at_start=1\n" : "ask_at_start=0\n";
    text += "last_check=" + std::to_string(choices.last_check) + "\n";
    if (!choices.last_version.empty()) text += "last_version=" + choices.last_version + "\n";
    return text;
}

UpdateChoices read_update_choices(const std::string& folder) {
    const std::lock_guard<std::mutex> lock(record_file_mutex(file_of(folder)));
    return read_unlocked(folder);
}

bool write_update_choices(const std::string& folder, const UpdateChoices& choices) {
    const std::lock_guard<std::mutex> lock(record_file_mutex(file_of(folder)));
    return write_unlocked(folder, choices);
}

bool change_update_choices(const std::string& folder, const std::function<void(UpdateChoices&)>& change) {
    // Differs from the old game: each writer read, changed and wrote the record
    // on its own, so the start-up check and the setup menu could undo each
    // other's change; the file's lock now covers the whole change.
    const std::lock_guard<std::mutex> lock(record_file_mutex(file_of(folder)));
    UpdateChoices choices = read_unlocked(folder);
    if (change) change(choices);
    return write_unlocked(folder, choices);
}

}  // namespace tolvek::sdl
