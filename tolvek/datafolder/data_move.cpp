/*
 * Moves a player's data by copying it and then changing one pointer file, so the old data files
 * stay in place until a separate later call removes them. The plan checks the paths, the files and
 * the room; the copy makes that plan again itself, then writes marker and journal, copies and
 * compares each file, rebases the settings and switches the pointer last. Until the switch, a
 * failure or a cancel takes the new files back. The relative names in the result tie the halves
 * together: the undo finds folders by them, and the removal deletes by them, once the pointer
 * really names the new folder.
 */
#include "tolvek/datafolder/data_move.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <memory>
#include <system_error>

#include "platform/os/regular_file.h"
#include "platform/os/utf8_path.h"
#include "tolvek/datafolder/user_folder.h"
#include "tolvek/files/kit_paths.h"
#include "tolvek/files/safe_path.h"
#include "tolvek/staging/faults.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace tolvek {

namespace fs = std::filesystem;

namespace {

// Counted both in the test and in the size shown to the player, so the sentence names slightly
// more than the data itself.
constexpr std::uint64_t kRoomMargin = 16777216;
constexpr std::size_t kBlock = 1048576;

// A folder link that is not a symbolic link (a junction): passed over with
// everything behind it. Only Windows has them.
bool is_junction(const fs::path& path) {
#ifdef _WIN32
    // A symbolic link to a folder carries the same two attributes on Windows, so only the last
    // test tells a junction from it.
    const DWORD attrs = GetFileAttributesW(path.c_str());
    std::error_code ec;
    return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
           (attrs & FILE_ATTRIBUTE_DIRECTORY) != 0 && !fs::is_symlink(fs::symlink_status(path, ec));
#else
    (void)path;
    return false;
#endif
}

bool exists_status(const fs::path& path) {
    // Follows links: a link whose target is gone answers false, as does a status that cannot be
    // read. Code that must see the link itself has to ask symlink_status.
    std::error_code ec;
    const fs::file_status st = fs::status(path, ec);
    return !ec && fs::exists(st);
}

bool is_regular(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(fs::status(path, ec)) && !ec;
}

void remove_if_empty(const fs::path& folder) {
    // Asks about the folder without following a link, so a link to an empty folder stays. Errors
    // are swallowed, and a folder that still holds something is simply kept; callers can therefore
    // try it on folders they share with other files.
    std::error_code ec;
    if (fs::is_directory(fs::symlink_status(folder, ec)) && fs::is_empty(folder, ec) && !ec)
        fs::remove(folder, ec);
}

// The two files hold the same bytes, read 1 MiB at a time from each.
bool same_bytes(const fs::path& a, const fs::path& b) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> fa(platform::open_regular_file(a.string()), std::fclose);
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> fb(platform::open_regular_file(b.string()), std::fclose);
    if (!fa || !fb) return false;
    std::vector<char> ba(kBlock);
    std::vector<char> bb(kBlock);
    for (;;) {
        const std::size_t na = std::fread(ba.data(), 1, kBlock, fa.get());
        const std::size_t nb = std::fread(bb.data(), 1, kBlock, fb.get());
        // Unequal counts mean unequal lengths or a failed read; either way the files do not count
        // as the same.
        if (na != nb || std::memcmp(ba.data(), bb.data(), na) != 0) return false;
        // A short block is the end of the file or a read error, and only ferror tells them apart.
        // Two equal files of exactly 1 MiB take a second round that reads 0 bytes from each, and
        // then answer true.
        if (na < kBlock) return std::ferror(fa.get()) == 0 && std::ferror(fb.get()) == 0;
    }
}

// A journal makes a target that holds files acceptable only where it lies
// beside this game's marker, or in the usual folder.
bool unfinished_copy_of_ours(const std::string& target, const std::string& usual,
                             const data_folder::Game& game) {
    const fs::path t = platform::u8path(target);
    if (!is_regular(t / kDataJournal)) return false;
    // The copy writes no marker into the usual folder, so the journal alone has to do there;
    // asking for the marker too would block a second try at an interrupted move back.
    if (same_folder(target, usual)) return true;
    // The whole text must match, title included, so a marker written for another title does not
    // count.
    return read_file_text(t / kMarkerFile) == data_folder_marker_text(game);
}

}  // namespace

std::vector<std::string> list_data_files(const std::string& folder, std::uint64_t& bytes,
                                         std::string& refusal) {
    // Stops at the first entry that cannot be carried. The list and `bytes` are then partial, so
    // callers must look at `refusal` before using either. `bytes` is added to and not reset: start
    // it at 0.
    refusal.clear();
    std::vector<std::string> list;
    const fs::path root = platform::u8path(folder);
    std::error_code ec;
    fs::recursive_directory_iterator it(root, ec);
    if (ec) {
        refusal = "Cannot read " + folder + ": " + ec.message() + ". Nothing was changed.";
        return list;
    }
    for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const fs::path path = it->path();
        std::string rel;
        if (!path_utf8(path.lexically_relative(root), rel)) {
            refusal = "Cannot move (a name outside this program's code page) in " + folder +
                      ". Nothing was changed.";
            return list;
        }
        std::replace(rel.begin(), rel.end(), '\\', '/');
        // Bookkeeping names count only at the top of the folder. The same name inside a subfolder
        // has a "/" in it and is carried like other data.
        if (rel.find('/') == std::string::npos && is_bookkeeping_file(rel)) continue;
        std::error_code own_ec;
        std::error_code kind_ec;
        const fs::file_status own = fs::symlink_status(path, own_ec);
        // Tested before the link-following status below; turning the recursion off keeps the walk
        // from listing what lies behind the junction.
        if (!own_ec && !fs::is_symlink(own) && is_junction(path)) {
            it.disable_recursion_pending();
            continue;
        }
        fs::file_status kind;
        if (!own_ec) kind = fs::status(path, kind_ec);
        // Real folders need no entry, since the copy makes them from the file names; an empty
        // folder is therefore not carried. A link to a folder fails this test and is refused
        // below, while a link to a plain file is listed and copied as that file's contents.
        if (!own_ec && !kind_ec && !fs::is_symlink(own) && fs::is_directory(kind)) continue;
        if (own_ec || kind_ec || !fs::is_regular_file(kind)) {
            refusal = "Cannot move " + rel +
                      " (not a plain file, a link to a folder, or unreadable). Nothing was changed.";
            return list;
        }
        std::error_code size_ec;
        const std::uintmax_t size = fs::file_size(path, size_ec);
        if (size_ec) {
            refusal = "Cannot read " + rel + ": " + size_ec.message() + ". Nothing was changed.";
            return list;
        }
        list.push_back(std::move(rel));
        bytes += size;
    }
    // A failed increment turns the iterator into the end iterator, so the loop stops as if it were
    // done. Without this test a half-read folder would pass for a complete list.
    if (ec) {
        refusal = "Cannot read a folder in " + folder + ": " + ec.message() + ". Nothing was changed.";
        return list;
    }
    // The walk's order is unspecified; sorting gives the copy and its progress a repeatable order.
    std::sort(list.begin(), list.end());
    return list;
}

std::string room_refusal(std::uint64_t bytes, std::uint64_t free) {
    // An exact fit passes. For example, 4000000000 bytes need 4016777216 free, so a drive with
    // 4010000000 is refused. The sentence counts a GB as 1e9 bytes.
    if (free >= bytes + kRoomMargin) return {};
    char text[160];
    std::snprintf(text, sizeof text,
                  "Not enough room there: your data needs %.1f GB, and that drive has %.1f GB free.",
                  static_cast<double>(bytes + kRoomMargin) / 1e9, static_cast<double>(free) / 1e9);
    return text;
}

MovePlan plan_data_move(const std::string& current, const std::string& target, const std::string& usual,
                        const data_folder::Game& game) {
    // The tests on the paths come first and the walk over the data later, so an early refusal
    // leaves the sizes and the file count at 0.
    MovePlan plan;
    if (same_folder(current, target)) {
        plan.refusal = "Your data is already in that folder.";
        return plan;
    }
    // The cast is needed where char is signed: the byte 0xC3 would be -61 there and never reach
    // 0x80. The usual folder is exempt, as the player did not choose its name.
    if (game.plain_names_only && !same_folder(target, usual) &&
        std::any_of(target.begin(), target.end(),
                    [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
        plan.refusal =
            "On this version of Windows the folder's name must use plain English letters: " + target;
        return plan;
    }
    // With the target inside the source, the copy's own listing would meet the marker's folder and
    // files being made. The reverse nesting is refused next, so neither folder ever contains the
    // other from here on.
    if (path_within(target, current)) {
        plan.refusal = "That folder is inside your data folder. Pick one outside it.";
        return plan;
    }
    if (path_within(current, target)) {
        plan.refusal = "Your data folder is inside that folder. Pick another.";
        return plan;
    }
    const fs::path t = platform::u8path(target);
    std::error_code ec;
    const fs::file_status st = fs::status(t, ec);
    const bool target_exists = !ec && fs::exists(st);
    if (target_exists && !fs::is_directory(st)) {
        plan.refusal = "That is a file, not a folder: " + target;
        return plan;
    }
    // Differs from the old game: a journal lets a target that holds files
    // through only beside this game's marker, so a stray journal among other
    // files never has them copied over.
    if (target_exists && holds_data_files(target) && !unfinished_copy_of_ours(target, usual, game)) {
        plan.refusal =
            same_folder(target, usual)
                ? "The usual folder still holds an older copy of your data. Remove what is in it first: " +
                      target
                : "That folder already holds files: " + target + ". Pick an empty one.";
        return plan;
    }
    std::uint64_t bytes = 0;
    std::string refusal;
    // Only the size, the count and a possible refusal are used from this list; the copy lists the
    // files again when it starts.
    const std::vector<std::string> files = list_data_files(current, bytes, refusal);
    if (!refusal.empty()) {
        plan.refusal = refusal;
        return plan;
    }
    plan.bytes = bytes;
    plan.files = static_cast<std::uint32_t>(files.size());

    // Room can only be asked of a path that exists, so this climbs to the nearest existing
    // ancestor: for /data/a/b with only /data present it tries b, a, then /data. A root is its own
    // parent, and a relative path runs out to empty; both end the loop.
    fs::path nearest = t;
    for (;;) {
        if (nearest.empty()) break;
        std::error_code near_ec;
        const fs::file_status near_st = fs::status(nearest, near_ec);
        if (!near_ec && fs::exists(near_st)) break;
        const fs::path up = nearest.parent_path();
        if (up == nearest) break;
        nearest = up;
    }
    std::error_code space_ec;
    const fs::space_info space = nearest.empty() ? fs::space_info{} : fs::space(nearest, space_ec);
    // The order matters: `ec` is read after the status call in the same condition has set it.
    if (nearest.empty() || !fs::is_directory(fs::status(nearest, ec)) || ec || space_ec) {
        plan.refusal = "That folder cannot be reached: " + target;
        return plan;
    }
    plan.free = space.available;
    plan.refusal = room_refusal(plan.bytes, plan.free);
    if (!plan.refusal.empty()) return plan;
    // Differs from the old game: the probe is a new file of a unique name,
    // so a player's own ".write-test" is never cut to nothing.
    if (!write_probe(nearest, ".write-test", 1)) {
        plan.refusal = "That folder cannot be written to: " + path_text_or(nearest, target);
        return plan;
    }
    return plan;
}

std::string rebase_settings_text(std::string_view text, const std::string& from, const std::string& to) {
    // Splits at the first "=", so a value may contain more of them. With `from` /old and `to`
    // /new, "dir=/old/saves" followed by CR LF becomes "dir=/new/saves" and a plain "\n". Lines
    // without "=" are kept, a last line without an end gains one, and an empty text stays empty.
    std::string out;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::size_t eq = line.find('=');
        if (line.empty() || eq == std::string_view::npos) {
            out += line;
        } else {
            out += line.substr(0, eq + 1);
            out += rebased_path(line.substr(eq + 1), from, to);
        }
        out += '\n';
    }
    return out;
}

namespace {

// What undo_data_copy needs to tell this move's additions from what was there before. `target` is
// a reference, so the string must outlive the state.
struct CopyState {
    const std::string& target;
    std::deque<fs::path> made_folders;  // highest first
    bool marker_was_there = false;
    std::vector<fs::path> made_files;
};

// Takes back what the move put into the new folder; the old folder and the
// pointer are never touched.
void undo_data_copy(CopyState& state, MoveResult& result) {
    const fs::path t = platform::u8path(state.target);
    std::error_code ec;
    // Files go first, because their folders can only be removed once empty. Each removal is tried
    // whether or not the one before it worked.
    for (const fs::path& file : state.made_files) fs::remove(file, ec);
    for (const std::string& folder : ancestor_folders(result.files))
        remove_if_empty(t / platform::u8path(folder));
    // Removed after the copied files: an undo cut short before this point leaves the journal, and
    // a later move still accepts the folder as an unfinished copy.
    fs::remove(t / kDataJournal, ec);
    if (!state.marker_was_there) fs::remove(t / kMarkerFile, ec);
    // The deque runs from highest to lowest, so it is walked backwards; a parent is not empty
    // until its child is gone.
    for (auto it = state.made_folders.rbegin(); it != state.made_folders.rend(); ++it) remove_if_empty(*it);
    result.files.clear();
    result.bytes = 0;
}

}  // namespace

MoveResult copy_data_with_journal(const std::string& current, const std::string& target,
                                  const std::string& usual, const data_folder::Game& game,
                                  const DataMoveProgress& progress) {
    MoveResult result;
    // Planned afresh whatever the caller checked earlier, as the folders may have changed since. A
    // refusal here needs no undo, because no part of the copy exists yet.
    const MovePlan plan = plan_data_move(current, target, usual, game);
    if (!plan.refusal.empty()) {
        result.text = plan.refusal;
        return result;
    }
    const bool to_usual = same_folder(target, usual);
    CopyState state{target, {}, false, {}};
    const fs::path t = platform::u8path(target);
    // Noted before create_directories runs, since afterwards new folders look like old ones. With
    // only /data present, /data/a/b gives a, then b.
    for (fs::path at = t; !at.empty();) {
        std::error_code ec;
        const fs::file_status st = fs::status(at, ec);
        if (!ec && fs::exists(st)) break;
        const fs::path up = at.parent_path();
        if (up == at) break;
        state.made_folders.push_front(at);
        at = up;
    }
    // The way out for failures once the target folder exists and before the pointer has changed
    // for good. The undo clears the result's files and bytes, and `ok` stays false.
    auto fail = [&](std::string text) {
        undo_data_copy(state, result);
        result.text = std::move(text);
        return result;
    };
    {
        std::error_code ec;
        fs::create_directories(t, ec);
        // A test fails the making of the folder as a make_file fault on it.
        if (!ec && platform::file_fault(platform::FileOp::make_file, t))
            ec = std::make_error_code(std::errc::permission_denied);
        if (ec) {
            // Differs from the old game: the folders made on the way are taken back.
            for (auto it = state.made_folders.rbegin(); it != state.made_folders.rend(); ++it)
                remove_if_empty(*it);
            result.text = "Cannot make " + target + ": " + ec.message();
            return result;
        }
    }
    if (!to_usual) {
        // Must be read before the marker is written, or the undo would delete a marker that was
        // there before the move.
        state.marker_was_there = exists_status(t / kMarkerFile);
        if (!replace_file_text(t / kMarkerFile, data_folder_marker_text(game)))
            return fail("Cannot write in " + target);
    }
    // Written after the marker and before the first data file, so a copy interrupted from here on
    // leaves both things unfinished_copy_of_ours looks for.
    if (!write_file_text(t / kDataJournal, kDataJournalText)) return fail("Cannot write in " + target);

    std::uint64_t total = 0;
    std::string refusal;
    const std::vector<std::string> files = list_data_files(current, total, refusal);
    if (!refusal.empty()) return fail(refusal);

    const fs::path c = platform::u8path(current);
    std::uint64_t done = 0;
    for (const std::string& rel : files) {
        if (progress) {
            // Counts the files already finished: with files of 100 and 300 bytes the calls get 0.0
            // and 0.25. A total of 0, when every file is empty, must not be divided by.
            const double fraction = total == 0 ? 0.0 : static_cast<double>(done) / static_cast<double>(total);
            if (!progress(fraction, rel)) {
                undo_data_copy(state, result);
                // `text` stays empty on a cancel, so callers have to look at this flag as well as
                // at `ok`.
                result.cancelled = true;
                return result;
            }
        }
        const fs::path source = c / platform::u8path(rel);
        const fs::path copy = t / platform::u8path(rel);
        std::error_code ec;
        fs::create_directories(copy.parent_path(), ec);
        if (ec) return fail("Copying " + rel + " failed: " + ec.message() + ". Nothing was changed.");
        // Recorded before the copy starts, so a half-written file and the folders made for it are
        // taken back too.
        state.made_files.push_back(copy);
        result.files.push_back(rel);
        if (injected_write_fault(copy) != 0) ec = std::make_error_code(std::errc::io_error);
        // Overwriting is needed when an earlier unfinished copy is taken up again: its leftover
        // files would otherwise be errors.
        if (!ec) fs::copy_file(source, copy, fs::copy_options::overwrite_existing, ec);
        if (ec) return fail("Copying " + rel + " failed: " + ec.message() + ". Nothing was changed.");
        if (!same_bytes(source, copy))
            return fail("The copy of " + rel + " does not match the original. Nothing was changed.");
        std::error_code size_ec;
        const std::uintmax_t size = fs::file_size(source, size_ec);
        if (!size_ec) {
            done += size;
            result.bytes += size;
        }
    }

    // Comes after the comparison, which a rewritten file would fail. Only the copy is rewritten,
    // so the old folder's settings still fit if the move is taken back.
    for (const std::string& name : game.settings_files) {
        const fs::path file = t / platform::u8path(name);
        if (!is_regular(file)) continue;
        if (!replace_file_text(file, rebase_settings_text(read_file_text(file), current, target)))
            return fail("Cannot write " + name + " in " + target + ". Nothing was changed.");
    }

    const fs::path pointer = platform::u8path(usual) / kPointerFile;
    const bool had_pointer = exists_status(pointer);
    // Kept in memory so that a failed switch can put the earlier text back.
    const std::string old_pointer = had_pointer ? read_file_text(pointer) : std::string();
    bool switched = false;
    if (to_usual) {
        std::error_code ec;
        // Data in the usual folder needs no pointer. Removing one that does not exist is no error,
        // so that case counts as switched.
        fs::remove(pointer, ec);
        switched = !ec;
    } else {
        std::error_code ec;
        fs::create_directories(platform::u8path(usual), ec);
        switched = platform::replace_file(pointer, target + "\n", ".new");
    }
    // Read back through the game's own reading and checks, so a pointer that was written but leads
    // elsewhere does not pass as a finished move.
    const DataFolderPointer back = read_data_folder_pointer(usual, game);
    if (switched && back.problem.empty() && same_folder(back.folder, target)) {
        std::error_code ec;
        // Dropped only after the switch has held. Its removal is not tested, because the pointer
        // already names the complete copy.
        fs::remove(t / kDataJournal, ec);
        result.ok = true;
        return result;
    }

    bool switched_back = false;
    if (had_pointer) {
        switched_back = platform::replace_file(pointer, old_pointer, ".new");
    } else {
        std::error_code ec;
        fs::remove(pointer, ec);
        switched_back = !ec && !exists_status(pointer);
    }
    // The new copy may be deleted only when the old pointer state is certainly back; otherwise the
    // pointer could name a folder whose files had just been removed.
    if (switched_back)
        return fail("Cannot switch over to " + target + " (the note in " + usual +
                    " cannot be written). Nothing was changed.");
    // Both copies stay, but the names are withheld so that they cannot be passed on to the removal
    // of the old copy.
    result.files.clear();
    result.text = "Cannot switch over to " + target + ", or switch back. Both copies are kept; check " +
                  path_text_or(pointer, usual + "/" + std::string(kPointerFile)) + ".";
    return result;
}

OldCopyRemoval keep_or_drop_old_copy(const std::string& old_folder, const std::string& new_folder,
                                     const std::vector<std::string>& files, const std::string& usual,
                                     const data_folder::Game& game) {
    OldCopyRemoval removal;
    const DataFolderPointer pointer = read_data_folder_pointer(usual, game);
    // The pointer is read anew, as it may have changed since the copy. The last test matters most:
    // with old and new the same folder, the removal would delete the only data.
    if (!pointer.problem.empty() || !same_folder(pointer.folder, new_folder) ||
        same_folder(old_folder, new_folder)) {
        removal.text = "Your data folder is not the new one, so the old copy was kept.";
        return removal;
    }
    const bool old_is_usual = same_folder(old_folder, usual);
    const fs::path old_path = platform::u8path(old_folder);
    // The usual folder has no marker from the copy, so only other folders must show one. A marker
    // that is a link with no target still counts.
    if (!old_is_usual && !exists_status(old_path / kMarkerFile) &&
        !fs::is_symlink(fs::symlink_status(old_path / kMarkerFile))) {
        removal.text = "That folder is not marked as ours, so the old copy was kept.";
        return removal;
    }
    // The whole list is checked before the first removal, so one missing file keeps the entire old
    // copy. Contents are not compared: the settings files already differ by their rebased paths.
    for (const std::string& rel : files) {
        if (!is_regular(platform::u8path(new_folder) / platform::u8path(rel))) {
            removal.text = "The new copy lacks " + rel + ", so the old copy was kept.";
            return removal;
        }
    }
    // Differs from the old game: a listed name that climbs out of the old
    // folder (a ".."), an absolute one, and one that passes through a link
    // there are passed over, so the removal never reaches beside or behind
    // the old copy; neither are the folders of such names removed.
    std::vector<std::string> inside;
    for (const std::string& rel : files) {
        fs::path file;
        if (!join_inside(old_path, platform::u8path(rel), file)) continue;
        inside.push_back(rel);
        std::error_code ec;
        if (platform::file_fault(platform::FileOp::remove, file)) {
            if (fs::exists(fs::symlink_status(file, ec))) removal.left.push_back(rel);
            continue;
        }
        // False without an error means the file was already gone; it counts neither as removed nor
        // as left.
        if (fs::remove(file, ec))
            ++removal.removed;
        else if (ec)
            removal.left.push_back(rel);
    }
    for (const std::string& folder : ancestor_folders(inside)) {
        fs::path path;
        if (join_inside(old_path, platform::u8path(folder), path)) remove_if_empty(path);
    }
    // The marker goes last and only when nothing failed, so a second try still gets past the
    // marker test above. The folder itself goes only if empty, which keeps it when the player has
    // other files there.
    if (!old_is_usual && exists_status(old_path / kMarkerFile) && removal.left.empty()) {
        std::error_code ec;
        fs::remove(old_path / kMarkerFile, ec);
        remove_if_empty(old_path);
    }
    return removal;
}

}  // namespace tolvek
