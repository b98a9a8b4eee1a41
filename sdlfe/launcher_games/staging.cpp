// Staging a game's zip and swapping it in. Nothing is removed unless it
// carries the launcher's mark, and no removal goes through a link.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <system_error>
#include <vector>

#include "platform/os/regular_file.h"
#include "platform/os/utf8_path.h"
#include "sdlfe/launcher_games/games_ops.h"
#include "tolvek/archive/archive_reader.h"
#include "tolvek/files/safe_path.h"
#include "tolvek/files/safe_relative.h"
#include "tolvek/gamefolder/move_ops.h"

namespace sdlfe::games {

namespace {

namespace fs = std::filesystem;

std::string utf8(const fs::path& p) {
    const std::u8string s = p.u8string();
    return std::string(s.begin(), s.end());
}

// A mark counts only as a regular file of its own, never through a link.
bool holds_mark(const fs::path& folder, const std::string& mark) {
    std::error_code ec;
    return fs::is_regular_file(fs::symlink_status(folder / platform::u8path(mark), ec));
}

bool real_folder(const fs::path& p) {
    std::error_code ec;
    return !tolvek::is_link(p) && fs::is_directory(fs::symlink_status(p, ec));
}

// Put in place whole, so that a mark is either the launcher's full text or absent.
bool write_mark(const fs::path& folder) {
    return platform::replace_file(folder / kStagingMark, kStagingMarkText, ".part");
}

// The entry-name test: absolute names, roots, "\" and ":", and "..", "." or
// empty components are outside the folder.
bool outside(const std::string& name) {
    if (name.empty() || name.front() == '/' || name.find_first_of("\\:") != std::string::npos) return true;
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = name.find('/', start);
        const std::string part =
            name.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (part.empty() || part == "." || part == "..") return true;
        // Differs from the old game: device names (con, nul, com1...) and trailing dots or spaces are
        // refused as well, since they would name a device or another file on some systems.
        if (!tolvek::is_safe_path_part(part)) return true;
        if (slash == std::string::npos) return false;
        start = slash + 1;
    }
}

std::string lower_ascii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

std::string mib(std::uint64_t bytes) {
    return std::to_string((bytes + 1048575) / 1048576);
}

bool open_zip(tolvek::ArchiveReader& reader, const std::string& zip, std::string& reason) {
    // Differs from the old game: a game's zip opens as a zip only, never as any format the library knows.
    tolvek::ArchiveKinds kinds;
    kinds.formats = tolvek::ArchiveKinds::zip;
    if (reader.open(zip, kinds)) return true;
    reason = "the zip could not be opened (" + reader.error() + ")";
    return false;
}

}  // namespace

bool clear_in_the_way(const std::string& path, const std::string& mark, std::string& reason) {
    const fs::path p = platform::u8path(path);
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(p, ec);
    if (ec || !fs::exists(st)) return true;
    // Differs from the old game: the mark must be a regular file in the folder itself; a mark reached
    // through a link does not make a folder the launcher's.
    if (!tolvek::is_link(p) && fs::is_directory(st) && holds_mark(p, mark)) {
        std::error_code rm;
        tolvek::remove_tree(p, rm);
        if (!rm) return true;
        reason = "an earlier try's " + path + " could not be removed (" + rm.message() + ")";
        return false;
    }
    reason = path + " is in the way and is not the launcher's: move it and try again";
    return false;
}

bool unpack_zip(const std::string& zip, const std::string& staging, const UnpackProgress& progress,
                std::string& reason, const UnpackLimits& limits) {
    const fs::path folder = platform::u8path(staging);
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (!write_mark(folder)) {
        reason = "could not write in " + staging;
        return false;
    }
    const std::string file_name = utf8(platform::u8path(zip).filename());
    const std::string lower = lower_ascii(file_name);
    if (lower.size() < 4 || lower.compare(lower.size() - 4, 4, ".zip") != 0) {
        reason = "the launcher installs a game's .zip on Windows (not its Setup): " + file_name;
        return false;
    }
    double size = 18446744073709551616.0;
    const std::uintmax_t got = fs::file_size(platform::u8path(zip), ec);
    if (!ec) size = got == 0 ? 1.0 : static_cast<double>(got);

    // First pass: the names, the single top folder and the declared sizes.
    std::string top;
    bool single = true;
    std::uint64_t entries = 0;
    std::uint64_t declared = 0;
    {
        tolvek::ArchiveReader reader;
        if (!open_zip(reader, zip, reason)) return false;
        tolvek::ArchiveReader::Entry e;
        while (reader.next(e)) {
            // Differs from the old game: a zip of more entries than any game has is refused before
            // anything is written.
            if (++entries > limits.max_entries) {
                reason = "the zip holds more than " + std::to_string(limits.max_entries) +
                         " entries: not installed";
                return false;
            }
            if (e.size > 0 && !e.is_folder && !e.is_other) declared += static_cast<std::uint64_t>(e.size);
            const std::size_t slash = e.name.find('/');
            const std::string first = e.name.substr(0, slash);
            if (entries == 1) top = first;
            if (first != top) single = false;
            if (!e.is_folder && (slash == std::string::npos || slash + 1 >= e.name.size())) single = false;
        }
        if (!reader.error().empty()) {
            reason = "the zip could not be read (" + reader.error() + ")";
            return false;
        }
        if (entries == 0) {
            reason = "the zip is empty";
            return false;
        }
    }
    // Differs from the old game: the games folder must have room for what the zip says it holds.
    std::uint64_t needed = 0;
    std::uint64_t available = 0;
    const std::string room_folder = utf8(folder.parent_path().empty() ? folder : folder.parent_path());
    if (!tolvek::has_room(room_folder, declared, &needed, &available)) {
        reason = "there is no room for the game in " + room_folder + " (it needs " + mib(needed) + " MB, " +
                 mib(available) + " MB are free)";
        return false;
    }

    // Second pass: the data.
    tolvek::ArchiveReader reader;
    if (!open_zip(reader, zip, reason)) return false;
    // The copy's block, made at the first file (a zip refused before any file
    // costs no megabyte) and never cleared: each read fills it.
    const std::size_t buffer_size = limits.buffer_bytes == 0 ? 1 : static_cast<std::size_t>(limits.buffer_bytes);
    std::unique_ptr<char[]> buffer;
    std::uint64_t written_total = 0;
    const std::uint64_t step = limits.room_step == 0 ? 1 : limits.room_step;
    tolvek::ArchiveReader::Entry e;
    while (reader.next(e)) {
        std::string name = e.name;
        if (single) name = name.size() > top.size() + 1 ? name.substr(top.size() + 1) : std::string();
        while (!name.empty() && name.back() == '/') name.pop_back();
        if (name.empty()) continue;
        if (e.is_other) continue;
        if (outside(name)) {
            reason = "the zip names a file outside its folder (" + e.name + "): not installed";
            return false;
        }
        const fs::path target = folder / platform::u8path(name);
        if (e.is_folder) {
            fs::create_directories(target, ec);
            continue;
        }
        fs::create_directories(target.parent_path(), ec);
        // Differs from the old game: a link that stands where a file goes is not written through.
        if (tolvek::is_link(target) || tolvek::is_link(target.parent_path())) {
            reason = "could not write " + utf8(target);
            return false;
        }
        std::ofstream out(target, std::ios::binary | std::ios::trunc);
        if (!out) {
            reason = "could not write " + utf8(target);
            return false;
        }
        std::int64_t n = 0;
        std::uint64_t written = 0;
        bool too_big = false;
        if (!buffer) buffer = std::make_unique_for_overwrite<char[]>(buffer_size);
        while ((n = reader.read(buffer.get(), buffer_size)) > 0) {
            written += static_cast<std::uint64_t>(n);
            // Differs from the old game: an entry stops once past its declared size, and the whole
            // unpacking once past what the zip declared, so a lying zip cannot fill the disk; an entry
            // of unknown size goes on only while the games folder keeps its reserve.
            if (e.size >= 0) {
                written_total += static_cast<std::uint64_t>(n);
                if (written > static_cast<std::uint64_t>(e.size) || written_total > declared) {
                    too_big = true;
                    break;
                }
            } else if (written / step != (written - static_cast<std::uint64_t>(n)) / step &&
                       !tolvek::has_room(room_folder, 0, nullptr, nullptr)) {
                too_big = true;
                break;
            }
            out.write(buffer.get(), n);
            if (!out) break;
        }
        if (too_big) {
            out.close();
            reason = "could not unpack " + e.name + " (it holds more than the zip says, or the disk is full)";
            return false;
        }
        if (n < 0 || !out) {
            out.close();
            reason = "could not unpack " + e.name;
            if (!reader.error().empty()) reason += " (" + reader.error() + ")";
            return false;
        }
        out.close();
        if (progress) {
            const double fraction = static_cast<double>(reader.bytes_read()) / size;
            if (!progress(fraction, "Unpacking")) {
                reason = "cancelled";
                return false;
            }
        }
    }
    if (!reader.error().empty()) {
        reason = "the zip could not be read (" + reader.error() + ")";
        return false;
    }
    return true;
}

bool swap_in(const std::string& games_folder, upgrades::update::Game game, const std::string& staging,
             std::string& reason) {
    return swap_in(games_folder, std::string(upgrades::update::catalog_game(game).key), staging, reason);
}

bool swap_in(const std::string& games_folder, const std::string& key, const std::string& staging,
             std::string& reason) {
    return swap_in(games_folder, key, staging, reason,
                   [](const std::string& from, const std::string& to, std::string& error) {
                       std::error_code ec;
                       fs::rename(platform::u8path(from), platform::u8path(to), ec);
                       if (ec) error = ec.message();
                       return !ec;
                   });
}

bool swap_in(const std::string& games_folder, const std::string& key, const std::string& staging,
             std::string& reason, const Rename& rename) {
    const fs::path base = platform::u8path(games_folder);
    const std::string target = utf8(base / platform::u8path(key));
    const std::string old_copy = utf8(base / platform::u8path("." + key + ".old"));
    if (!clear_in_the_way(old_copy, kGameMark, reason)) return false;
    std::error_code ec;
    const bool stood = fs::exists(fs::symlink_status(platform::u8path(target), ec));
    if (stood) {
        if (!real_folder(platform::u8path(target)) || !holds_mark(platform::u8path(target), kGameMark)) {
            reason = target + " is not a game the launcher installed: move it and try again";
            return false;
        }
        std::string error;
        if (!rename(target, old_copy, error)) {
            reason =
                "the installed copy could not be moved aside (" + error + "): close the game and try again";
            return false;
        }
    }
    std::string error;
    if (!rename(staging, target, error)) {
        std::string suffix;
        if (stood) {
            std::string ignored;
            rename(old_copy, target, ignored);
            suffix = "; the installed one is kept";
        }
        reason = "the new copy could not be put in place (" + error + ")" + suffix;
        return false;
    }
    fs::remove(platform::u8path(target) / kStagingMark, ec);
    if (stood && !tolvek::is_link(platform::u8path(old_copy))) {
        std::error_code rm;
        tolvek::remove_tree(platform::u8path(old_copy), rm);
    }
    return true;
}

}  // namespace sdlfe::games
