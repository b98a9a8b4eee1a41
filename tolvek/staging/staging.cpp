#include "tolvek/staging/staging.h"

#include <cstdio>
#include <sstream>

#include "platform/os/regular_file.h"
#include "platform/os/utf8_path.h"
#include "tolvek/files/kit_paths.h"
#include "tolvek/staging/faults.h"
#include "tolvek/staging/swap.h"

namespace tolvek {

namespace fs = std::filesystem;

namespace {

fs::path mark_path(const fs::path& target) {
    return target / kFillingMarkName;
}

// The mark is written under this name first and renamed into place.
constexpr std::string_view kMarkTempSuffix = ".part";

fs::path mark_temp_path(const fs::path& target) {
    fs::path path = mark_path(target);
    path += kMarkTempSuffix;
    return path;
}

// A folder reached without a link on the last step.
bool is_real_folder(const fs::path& path) {
    std::error_code ec;
    const fs::file_status own = fs::symlink_status(path, ec);
    return !ec && fs::is_directory(own);
}

bool exists_following(const fs::path& path) {
    std::error_code ec;
    return fs::status(path, ec).type() != fs::file_type::not_found && !ec;
}

bool remove_mark(const fs::path& target, std::error_code& error) {
    error.clear();
    fs::remove(mark_path(target), error);
    return !error;
}

bool folder_is_empty_or_missing(const fs::path& path) {
    std::error_code ec;
    if (fs::symlink_status(path, ec).type() == fs::file_type::not_found) return true;
    if (!is_real_folder(path)) return false;
    fs::directory_iterator it(path, ec);
    return !ec && it == fs::directory_iterator();
}

// Entry names travel as UTF-8 texts: the system's own bytes on POSIX, its
// wide names turned into UTF-8 (and back) on Windows.
std::string name_text(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::string path_text(const fs::path& path) {
    std::string text;
    if (!path_utf8(path, text)) text.clear();
    return text;
}

}  // namespace

bool is_staging_name(std::string_view name) {
    return name == kStageName || name == kOldName || name == kFillingMarkName || name == kStagingLockName;
}

bool has_filling_mark(const std::string& target) {
    std::error_code ec;
    const fs::file_status st = fs::status(mark_path(platform::u8path(target)), ec);
    return !ec && fs::exists(st) && !fs::is_directory(st);
}

bool write_filling_mark(const fs::path& target, std::string_view phase) {
    const fs::path path = mark_path(target);
    const int fault = injected_write_fault(path);
    if (fault == 1) return false;
    // The mark is a text file of the system's own line ends; it replaces the
    // one of the last phase whole, so a mark cut off while being written is
    // never read as a phase the swap did not reach.
#ifdef _WIN32
    constexpr std::string_view line_end = "\r\n";
#else
    constexpr std::string_view line_end = "\n";
#endif
    std::string text = kFillingMarkFirstLine;
    text += line_end;
    text += "phase=";
    text += phase;
    text += line_end;
    return platform::replace_file_with(path, kMarkTempSuffix, [&](std::FILE* file) {
        const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
        return written && fault != 2;
    });
}

std::string read_filling_phase(const fs::path& target) {
    std::string text;
    platform::read_regular_file(name_text(mark_path(target)), text, std::size_t{1} << 20);
    std::istringstream in(text);
    std::string phase;
    std::string line;
    // The first line is the mark's sentence, written before any phase: a
    // "phase=" there is no phase the swap wrote, and the mark counts as cut off.
    std::getline(in, line);
    while (std::getline(in, line)) {
        if (line.size() < 6) continue;
        if (line.compare(0, 6, "phase=") == 0) phase = line.substr(6);
    }
    while (!phase.empty() && (phase.back() == ' ' || phase.back() == '\r')) phase.pop_back();
    return phase;
}

bool move_entries(const fs::path& from, const fs::path& to, std::vector<std::string>* moved,
                  std::error_code& error) {
    error.clear();
    fs::create_directories(to, error);
    if (error) return false;
    std::vector<std::string> names;
    {
        fs::directory_iterator it(from, error);
        if (error) return false;
        for (; it != fs::directory_iterator(); it.increment(error)) {
            std::string name = name_text(it->path().filename());
            if (!is_staging_name(name)) names.push_back(std::move(name));
        }
        if (error) return false;
    }
    for (const std::string& name : names) {
        std::error_code ec;
        const fs::path dest = to / platform::u8path(name);
        if (fs::symlink_status(dest, ec).type() != fs::file_type::not_found && !ec) remove_tree(dest);
        error = move_path(from / platform::u8path(name), dest);
        if (error) return false;
        if (moved) moved->push_back(name);
    }
    return true;
}

void finish_swap(const fs::path& target, std::error_code& error) {
    error.clear();
    const fs::path stage = target / kStageName;
    const fs::path old = target / kOldName;
    if (is_real_folder(stage)) {
        if (!move_entries(stage, target, nullptr, error)) return;
    } else if (!folder_is_empty_or_missing(old)) {
        // Differs from the old game: with no stage to finish from, the old
        // entries aside are all the target still has; they and the mark stay,
        // so the target reads as not whole instead of losing them.
        error = std::make_error_code(std::errc::no_such_file_or_directory);
        return;
    }
    remove_tree(old);
    remove_tree(stage);
    remove_mark(target, error);
}

void undo_swap(const fs::path& target, const fs::path& stage, const std::vector<std::string>& moved_up,
               const std::vector<std::string>& moved_aside) {
    bool all_back = true;
    for (const std::string& name : moved_up)
        if (move_path(target / platform::u8path(name), stage / platform::u8path(name))) all_back = false;
    const fs::path old = target / kOldName;
    for (const std::string& name : moved_aside)
        if (move_path(old / platform::u8path(name), target / platform::u8path(name))) all_back = false;
    if (!all_back) return;
    remove_tree(old);
    std::error_code ignored;
    remove_mark(target, ignored);
}

bool recover_staging(const std::string& target_text) {
    if (!has_filling_mark(target_text)) return false;
    const fs::path target = platform::u8path(target_text);
    const fs::path old = target / kOldName;
    std::error_code ec;
    if (read_filling_phase(target) == "up") {
        finish_swap(target, ec);
    } else if (is_real_folder(target / kStageName)) {
        if (move_entries(target, old, nullptr, ec) && write_filling_mark(target, "up")) finish_swap(target, ec);
    } else if (move_entries(old, target, nullptr, ec)) {
        remove_tree(old);
        remove_mark(target, ec);
    }
    return true;
}

std::string stage_folder(const std::string& target_text) {
    const fs::path target = platform::u8path(target_text);
    std::error_code ec;
    const fs::file_status st = fs::status(target, ec);
    if (ec || !fs::is_directory(st) || !is_real_folder(target)) return target_text + ".new";
    recover_staging(target_text);
    if (!has_filling_mark(target_text)) {
        remove_tree(target / kStageName);
        remove_tree(target / kOldName);
        // A first mark whose write was cut off is no content of the target
        // either: left, it would make the next swap refuse a target that
        // holds nothing else.
        const fs::path temp = mark_temp_path(target);
        if (fs::is_regular_file(fs::symlink_status(temp, ec))) fs::remove(temp, ec);
    }
    return path_text(target / kStageName);
}

bool swap_in_stage(const std::string& stage_text, const std::string& target_text, const std::string& marker,
                   std::error_code& error) {
    error.clear();
    const fs::path target = platform::u8path(target_text);
    const fs::path stage = platform::u8path(stage_text);
    if (stage.lexically_normal() != (target / kStageName).lexically_normal())
        return swap_in_folder(stage_text, target_text, marker, error);

    std::error_code ec;
    const fs::file_status st = fs::status(target, ec);
    if (ec || !fs::is_directory(st) || !is_real_folder(target)) {
        error = std::make_error_code(std::errc::no_such_file_or_directory);
        return false;
    }
    if (!exists_following(target / platform::u8path(marker))) {
        fs::directory_iterator it(target, ec);
        for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
            if (!is_staging_name(name_text(it->path().filename()))) {
                error = std::make_error_code(std::errc::directory_not_empty);
                return false;
            }
        }
    }
    const fs::path old = target / kOldName;
    remove_tree(old);
    if (!write_filling_mark(target, "clear")) {
        error = std::make_error_code(std::errc::permission_denied);
        std::error_code ignored;
        remove_mark(target, ignored);
        return false;
    }
    std::vector<std::string> aside;
    std::vector<std::string> up;
    if (!move_entries(target, old, &aside, error)) {
        undo_swap(target, stage, up, aside);
        return false;
    }
    if (!write_filling_mark(target, "up")) {
        error = std::make_error_code(std::errc::permission_denied);
        undo_swap(target, stage, up, aside);
        return false;
    }
    if (!move_entries(stage, target, &up, error)) {
        undo_swap(target, stage, up, aside);
        return false;
    }
    remove_tree(old);
    remove_tree(stage);
    return remove_mark(target, error);
}

}  // namespace tolvek
