/*
 * Copies chosen files and folders into a time-stamped folder under the data folder's Backups and
 * then removes the oldest backups of the same kind. backup_make fills a sibling folder ending in
 * ".part", writes the record file after the items and renames the folder to its final name, so a
 * backup gets that name once it is complete. prune runs last and relies on the name layout made by
 * stamp_text and backup_name_now, so these must change together. The one shared state is the
 * replaceable clock, guarded by a mutex.
 */
#include "tolvek/kit/backup.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/os/regular_file.h"
#include "platform/os/utf8_path.h"
#include "tolvek/files/kit_paths.h"
#include "tolvek/files/safe_relative.h"
#include "tolvek/staging/copy_folder.h"
#include "tolvek/staging/faults.h"

namespace tolvek {
namespace {

namespace fs = std::filesystem;

// A local static is built on first use, so the mutex and the clock below work even when called
// while other files' statics are still being set up.
std::mutex& clock_mutex() {
    static std::mutex m;
    return m;
}

// Hold clock_mutex while using the reference. An empty function means the system's time.
std::function<std::time_t()>& clock_slot() {
    static std::function<std::time_t()> clock;
    return clock;
}

std::time_t backup_now() {
    // The replacement clock runs with the lock held, so it must not call backup_name_now or
    // set_backup_clock itself.
    std::lock_guard lock(clock_mutex());
    return clock_slot() ? clock_slot()() : std::time(nullptr);
}

// Local time as 19 characters, such as "2024-03-05 07.08.09", largest unit first so that names
// sort by time. The fallback has the same length, which prune's fixed offsets need.
std::string stamp_text(std::time_t when) {
    std::tm local{};
    char text[64] = {};
    if (!localtime_r(&when, &local) || std::strftime(text, sizeof text, "%Y-%m-%d %H.%M.%S", &local) == 0)
        return "0000-00-00 00.00.00";
    return text;
}

// Something (a file, a folder, a link) is at the path; a failed look counts
// as nothing.
bool something_at(const fs::path& path) {
    std::error_code ec;
    // Looks at a link itself, so a link whose target is gone still counts as something.
    const fs::file_status st = fs::symlink_status(path, ec);
    return !ec && st.type() != fs::file_type::not_found;
}

// Errors are dropped because the callers are already reporting the failure that led here.
void remove_filling(const fs::path& part) {
    std::error_code ec;
    fs::remove_all(part, ec);
}

Outcome failed(std::string message) {
    return Outcome{false, {}, std::move(message)};
}

// Zero becomes EIO, so a failure that left no errno is not described as a success.
std::string system_text(int error) {
    return std::error_code(error ? error : EIO, std::system_category()).message();
}

struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f) std::fclose(f);
    }
};

// One file copied through the program's one file writer; the system's text
// of the failure in `error`.
bool copy_one_file(const fs::path& from, const fs::path& to, std::string& error) {
    // Cleared here and again before the copy, so that an error left by an earlier call is not
    // reported as this one's.
    errno = 0;
    std::unique_ptr<std::FILE, FileCloser> in(platform::open_regular_file(from.string()));
    if (!in) {
        error = system_text(errno);
        return false;
    }
    bool read_ok = true;
    errno = 0;
    const bool ok = platform::replace_file_with(to, ".part", [&](std::FILE* out) {
        std::vector<char> buffer(1 << 20);
        for (;;) {
            const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), in.get());
            if (n > 0 && std::fwrite(buffer.data(), 1, n, out) != n) return false;
            // A short read means the end or an error, and ferror tells which. A file of exactly 1
            // MiB fills the buffer once, then reads 0 bytes and ends well.
            if (n < buffer.size()) {
                read_ok = std::ferror(in.get()) == 0;
                return read_ok;
            }
        }
    });
    if (!ok) error = system_text(errno);
    return ok;
}

// The item's place in the backup, or empty when it has no safe one.
std::string place_in_backup(const std::string& root, const fs::path& item) {
    std::string rel;
    std::error_code ec;
    // Resolved the same way as `root`, so that links and ".." cannot make the two disagree. With
    // root /data, /data/saves/a.sav becomes saves/a.sav.
    const fs::path canonical = fs::weakly_canonical(item, ec);
    if (!ec && !root.empty()) {
        const std::string canonical_text = path_text_or(canonical, {});
        if (!canonical_text.empty() && relative_inside(root, canonical_text)) {
            rel = path_text_or(canonical.lexically_relative(platform::u8path(root)), {});
            std::replace(rel.begin(), rel.end(), '\\', '/');
        }
    }
    // An item outside the data folder, or the data folder itself ("."), is kept under its last
    // name alone.
    if (rel.empty() || rel == ".") {
        fs::path name = item.filename();
        // A path ending in a separator has an empty filename: for "/a/b/" the parent is "/a/b",
        // which gives "b".
        if (name.empty()) name = item.parent_path().filename();
        rel = path_text_or(name, {});
    }
    return safe_relative(rel);
}

// `keep` must be at least 1, which backup_make checks: the new backup is already among those
// counted, and 0 would remove it too.
void prune(const fs::path& backups, const std::string& kind, std::int32_t keep) {
    std::error_code ec;
    fs::directory_iterator it(backups, ec);
    if (ec) return;
    std::vector<fs::path> counted;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const fs::path path = it->path();
        std::string name;
        if (!path_utf8(path.filename(), name)) continue;
        std::error_code look;
        if (!fs::is_directory(fs::status(path, look))) continue;
        // The stamp and its space take 20 characters, and the kind must start right there.
        if (name.size() < 21 || name.size() < 20 + kind.size() || name.compare(20, kind.size(), kind) != 0)
            continue;
        // After the kind may come nothing or a counter. For kind "auto", "auto (2)" counts but
        // "autosave" leaves "save" and does not.
        const std::string_view rest = std::string_view(name).substr(20 + kind.size());
        if (!rest.empty() && !rest.starts_with(" (")) continue;
        // A folder without the record file is neither counted nor removed, whatever its name.
        if (!fs::is_regular_file(fs::status(path / kBackupRecordName, look))) continue;
        counted.push_back(path);
    }
    if (counted.size() <= static_cast<std::size_t>(keep)) return;
    // The paths share one parent and start with the stamp, so text order puts the oldest first.
    // With 5 counted and keep 3, the first 2 go.
    std::sort(counted.begin(), counted.end(),
              [](const fs::path& a, const fs::path& b) { return a.native() < b.native(); });
    const std::size_t drop = counted.size() - static_cast<std::size_t>(keep);
    for (std::size_t i = 0; i < drop; ++i) {
        std::error_code gone;
        fs::remove_all(counted[i], gone);  // a link is removed as a link
    }
}

}  // namespace

std::string backup_name_now(const std::string& kind) { return stamp_text(backup_now()) + " " + kind; }

// Items that are missing, are links or have no safe place are skipped without an error, so a
// backup may hold fewer items than asked. A failed copy, record or rename removes the partial
// folder and leaves older backups alone.
Outcome backup_make(const std::string& data_folder, const std::vector<std::string>& items,
                    const std::string& kind, std::int32_t keep) {
    // Differs from the old game: an empty data folder put the Backups folder
    // into whatever the working folder was; with no data folder there is no backup.
    if (data_folder.empty()) return failed("no data folder is known");
    const fs::path backups = platform::u8path(data_folder) / "Backups";
    std::error_code ec;
    fs::create_directories(backups, ec);
    // Gives the message a reason when the path exists but is no folder; an error already in `ec`
    // is kept.
    if (!ec && !fs::is_directory(fs::status(backups, ec)) && !ec)
        ec = std::make_error_code(std::errc::not_a_directory);
    if (ec) return failed("the Backups folder could not be made (" + ec.message() + ")");

    const std::string base = backup_name_now(kind);
    fs::path dest = backups / platform::u8path(base);
    // The ".part" name must be free as well, or leftovers of an interrupted run would end up in
    // this backup. The second backup within a second gets " (2)".
    for (int n = 2; something_at(dest) || something_at(platform::u8path(dest.string() + ".part")); ++n)
        dest = backups / platform::u8path(base + " (" + std::to_string(n) + ")");
    const fs::path part = platform::u8path(dest.string() + ".part");
    fs::create_directories(part, ec);
    if (ec) return failed("the backup's folder could not be made (" + ec.message() + ")");

    std::string root;
    {
        std::error_code canon;
        const fs::path root_path = fs::weakly_canonical(platform::u8path(data_folder), canon);
        // If this fails, root stays empty and place_in_backup uses each item's last name.
        if (!canon) root = path_text_or(root_path, data_folder);
    }

    for (const std::string& s : items) {
        fs::path p = platform::u8path(s);
        if (!p.is_absolute()) p = platform::u8path(data_folder) / platform::u8path(s);
        std::error_code look;
        const fs::file_status st = fs::symlink_status(p, look);
        if (look || st.type() == fs::file_type::not_found) continue;
        const std::string rel = place_in_backup(root, p);
        if (rel.empty()) continue;
        const fs::path target = part / platform::u8path(rel);
        std::error_code made;
        fs::create_directories(target.parent_path(), made);
        if (fs::is_symlink(st)) continue;  // links are never copied nor followed
        std::string failure;
        if (fs::is_directory(st)) {
            const CopyResult copied = copy_folder(p.string(), target.string(), {}, {});
            if (!copied.ok) failure = s + " could not be copied (" + copied.message + ")";
        } else {
            std::string why;
            if (!copy_one_file(p, target, why)) failure = s + " could not be copied (" + why + ")";
        }
        if (!failure.empty()) {
            remove_filling(part);
            return failed(failure);
        }
    }

    const std::string record = "# A backup the game made (" + kind +
                               "); the oldest of its kind are removed as new ones come.\nwhat=" + kind + "\n";
    if (!platform::replace_file(part / kBackupRecordName, record, ".part")) {
        remove_filling(part);
        return failed("the backup could not be written");
    }
    // An injected error takes the place of the rename and goes through the same cleanup.
    std::error_code moved = injected_move_fault(part, dest);
    if (!moved) fs::rename(part, dest, moved);
    if (moved) {
        remove_filling(part);
        return failed("the backup could not be finished (" + moved.message() + ")");
    }
    fs::path shown = dest;
    shown.make_preferred();
    Outcome done{true, path_text_or(shown, dest.string()), {}};
    // A keep below 1 means no limit. Pruning reports nothing, so old backups that cannot be
    // removed do not turn a finished backup into a failure.
    if (keep >= 1) prune(backups, kind, keep);
    return done;
}

// Passing an empty function brings back the system's time.
void set_backup_clock(std::function<std::time_t()> clock) {
    std::lock_guard lock(clock_mutex());
    clock_slot() = std::move(clock);
}

}  // namespace tolvek
