/*
 * Moves a game's files from one folder to another so that a stop at any moment can be picked up by
 * the next call. A plain rename is tried first when the target does not exist; otherwise the files
 * are copied, either into a ".part" folder beside the target or straight into an existing empty
 * target. Two marker files record the stage: the fill marker stands for a copy still under way in
 * the target, and the part marker, once inside the target, for a finished one. The old folder is
 * removed only after each listed file has matched in size and SHA-256.
 */
#include "tolvek/gamefolder/move_game_files.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/os/utf8_path.h"
#include "tolvek/digest/sha256.h"
#include "tolvek/files/kit_paths.h"
#include "tolvek/files/path_kind.h"
#include "tolvek/gamefolder/game_folder_mark.h"
#include "tolvek/gamefolder/move_ops.h"
#include "tolvek/staging/faults.h"

namespace tolvek {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPartText = "A game's files being moved here; removed when the move is done.\n";
constexpr std::string_view kFillText = "A game's files being copied here; removed when the move is done.\n";
constexpr std::uint64_t kMargin = 67108864;

// The move's test switches: read only in a test run of a build with the doors.
std::string test_switch(const char* name) {
#if defined(KV3_TEST_DOORS) && KV3_TEST_DOORS
    if (!kit_test_run()) return {};
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
#else
    (void)name;
    return {};
#endif
}

// The link test comes first because status follows links and would report the file behind one.
// target_matches uses this for game files too, so a link in the target never counts as a copied
// file.
bool is_regular_marker(const fs::path& path) {
    std::error_code ec;
    return !is_link(path) && fs::is_regular_file(fs::status(path, ec)) && !ec;
}

// Also false when the folder is missing or can't be read, so callers treat an unreadable folder as
// one that holds something.
bool is_empty_folder(const fs::path& path) {
    std::error_code ec;
    if (!fs::is_directory(fs::status(path, ec)) || ec) return false;
    const bool empty = fs::is_empty(path, ec);
    return empty && !ec;
}

// The folder exists: its status can be read and says something is there.
bool path_exists(const fs::path& path) {
    std::error_code ec;
    return fs::exists(fs::status(path, ec)) && !ec;
}

std::string rel_text(const fs::path& rel) {
    return path_text_or(rel, kOutsideCodePage);
}

// Stops at the first character that is no digit: "500x" gives 500, and "x" or an empty text gives
// 0.
std::uint64_t leading_number(const std::string& text) {
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return value;
}

// The target holds every file of the listing with its size and SHA-256.
bool target_matches(const fs::path& from, const fs::path& to, const std::vector<ListedFile>& files) {
    // Sizes are compared first, as that spares hashing files that already differ. Files in the
    // target that are not listed are ignored. An empty digest counts as a mismatch, so two empty
    // results never pass as equal.
    for (const ListedFile& file : files) {
        const fs::path copy = to / file.path;
        std::error_code ec;
        if (!is_regular_marker(copy) || fs::file_size(copy, ec) != file.size || ec) return false;
        const std::string old_sum = sha256_file(from / file.path);
        if (old_sum.empty() || old_sum != sha256_file(copy)) return false;
    }
    return true;
}

}  // namespace

// moved becomes true in three places: after the rename, after a checked copy, and when an earlier
// move's old copy is taken away. It says nothing about whether the old folder could be removed
// completely; only text tells that.
GameMoveResult move_game_files(const std::string& from, const std::string& to, const OwnCopyTest& own_copy,
                               const std::string& in_use) {
    GameMoveResult result;
    if (from.empty() || to.empty()) {
        result.text = "no game files to move";
        return result;
    }
    const fs::path src = platform::u8path(from);
    const fs::path dst = platform::u8path(to);
    // Removing the source at the end would take a target inside it along, so this is settled
    // before anything else. When each folder holds the other they are the same place, which gets
    // its own message.
    if (folder_holds(src, dst)) {
        result.text =
            folder_holds(dst, src)
                ? "the game files are already in " + to
                : to + " is inside " + from +
                      ", and a folder can't move into itself: the game files are read where they are";
        return result;
    }
    // The conditions for deleting the old folder after an earlier move. The normal path tests the
    // same things further down, one at a time, to give each its own message. An unset own_copy
    // means no.
    auto may_take_old = [&] {
        return is_folder(src) && !is_link(src) && own_copy && own_copy(from) &&
               (in_use.empty() || same_place(in_use, src));
    };

    // An earlier move finished its copy.
    if (!is_link(dst) && is_regular_marker(dst / kMovePartMarker)) {
        std::error_code ec;
        fs::remove(dst / kMovePartMarker, ec);
        result.text = "an earlier move into " + to + " finished";
        if (may_take_old()) {
            // Differs from the old game: the old copy goes only when the
            // finished copy holds every one of its files, the same.
            std::vector<ListedFile> old_files;
            std::int32_t links = 0;
            std::error_code list_ec;
            if (!list_files(src, fs::path(), old_files, links, list_ec) ||
                !target_matches(src, dst, old_files)) {
                result.text += ", but " + to + " does not hold all of " + from + ": the old copy stays";
                return result;
            }
            std::error_code rm_ec;
            remove_tree(src, rm_ec);
            // The target is proven complete here, so the move counts as done even if some of the
            // old copy could not be removed.
            result.moved = true;
            result.text += rm_ec ? ", but the old copy could not be removed: delete " + from + " by hand"
                                 : ", the old copy removed";
        }
        return result;
    }
    if (!is_folder(src)) {
        result.text = "no game files in " + from + " to move";
        return result;
    }
    {
        std::error_code ec;
        // Finds one folder behind two different paths, for example when from is a link to to. It
        // is asked only when the target exists, since equivalent reports an error for a missing
        // path.
        if (fs::exists(fs::status(dst, ec)) && !ec && fs::equivalent(src, dst, ec) && !ec) {
            result.text = "the game files are already in " + to;
            return result;
        }
    }
    // Renaming a link would move the link and leave the files where they are.
    if (is_link(src)) {
        result.text = from + " is a link to somewhere else: the game files are read where they are";
        return result;
    }
    if (!own_copy || !own_copy(from)) {
        result.text = from + " is not the game's own copy: read where it is";
        return result;
    }
    if (!in_use.empty() && !same_place(in_use, src)) {
        result.text = "the game uses " + in_use + ", not " + from + ": nothing moved";
        return result;
    }
    if (is_link(dst)) {
        result.text = to + " is a link to somewhere else: the game files stay in " + from;
        return result;
    }

    // A copy into the existing target was stopped.
    if (is_regular_marker(dst / kMoveFillMarker)) {
        std::vector<ListedFile> listed;
        std::int32_t links = 0;
        std::error_code ec;
        // The source listing tells which names the stopped copy can have written, and only those
        // are removed from the target. If the listing fails, the marker stays and the next call
        // can try again.
        if (!list_files(src, fs::path(), listed, links, ec)) {
            result.text =
                from + " could not be read through (" + ec.message() + "): the game files stay there";
            return result;
        }
        remove_listed(dst, listed);
        // The marker has to go before the test for emptiness, or it would itself count as a file.
        // If other files remain, the next call finds no marker and ends at the "already holds
        // files" answer.
        fs::remove(dst / kMoveFillMarker, ec);
        if (!is_empty_folder(dst)) {
            result.text = to + " holds files besides a stopped move's: the game files stay in " + from;
            return result;
        }
        // Kept as the beginning of the final message, which is why the code below appends to text.
        result.text = "a stopped move into " + to + " cleared; ";
    }
    if (path_exists(dst) && !is_empty_folder(dst)) {
        result.text += to + " already holds files: the game files stay in " + from;
        return result;
    }

    // Read once and used to the end, so that the copy, undo and the final rename all follow the
    // same one of the two ways.
    const bool target_there = is_folder(dst);
    {
        std::error_code ec;
        fs::create_directories(dst.parent_path(), ec);
    }
    // With its separators left on, "/g/new/" would give "/g/new/.part", inside the target;
    // stripped, it gives "/g/new.part" beside it.
    std::string bare_to = to;
    while (bare_to.size() > 1 && (bare_to.back() == '/' || bare_to.back() == '\\')) bare_to.pop_back();
    const fs::path part = platform::u8path(bare_to + ".part");

    if (!target_there) {
        // path_exists follows links and misses one that leads nowhere, so is_link is asked as
        // well. Only a real folder with the part marker in it is taken for a stopped move's and
        // deleted; anything else of that name is left alone.
        if (path_exists(part) || is_link(part)) {
            if (!is_link(part) && is_regular_marker(part / kMovePartMarker)) {
                std::error_code ec;
                remove_tree(part, ec);
                if (ec) {
                    result.text += "a stopped move's " + to +
                                   ".part could not be cleared: the game files stay in " + from;
                    return result;
                }
            } else {
                result.text += to + ".part is in the way: the game files stay in " + from;
                return result;
            }
        }
        if (test_switch("TOLVEK_MOVE_COPY").empty()) {
            std::error_code ec = injected_move_fault(src, dst);
            if (!ec) fs::rename(src, dst, ec);
            if (!ec) {
                result.moved = true;
                result.text += "the game files moved from " + from + " to " + to;
                return result;
            }
            // Only a rename that failed because the two places are on different disks goes on to
            // the copy. Any other error ends the move with the source untouched.
            if (!another_disk(ec, src, dst)) {
                result.text += from + " could not be moved (" + ec.message() +
                               "): the game files are read where they are";
                return result;
            }
        }
    }

    // The copy.
    std::vector<ListedFile> listed;
    // Links inside the source are counted but not copied; the closing message gives their number.
    std::int32_t links = 0;
    {
        std::error_code ec;
        if (!list_files(src, fs::path(), listed, links, ec)) {
            result.text +=
                from + " could not be read through (" + ec.message() + "): the game files stay there";
            return result;
        }
    }
    std::uint64_t total = 0;
    for (const ListedFile& file : listed) total += file.size;
    {
        std::uint64_t free = 0;
        bool known = true;
        const std::string free_switch = test_switch("TOLVEK_MOVE_FREE");
        if (!free_switch.empty()) {
            free = leading_number(free_switch);
        } else {
            std::error_code ec;
            // The parent is asked because the target itself may not exist yet; a target without a
            // parent part lies in the current folder.
            const fs::space_info space =
                fs::space(dst.parent_path().empty() ? fs::path(".") : dst.parent_path(), ec);
            known = !ec;
            free = space.available;
        }
        // Room is needed for the files, a twentieth more and 64 MB. For files of 1,000,000,000
        // bytes that is 1,000,000,000 + 50,000,000 + 67,108,864 = 1,117,108,864 bytes. Free space
        // that can't be read counts as too little.
        if (!known || free < total + total / 20 + kMargin) {
            result.text += "not enough room beside " + to + " for the game files (" +
                           std::to_string(total / 1048576) + " MB): read where they are, in " + from;
            return result;
        }
    }

    const fs::path dest = target_there ? dst : part;
    // An existing target loses only the listed files, while the part folder is the move's own and
    // goes whole. In the target the marker is removed last, so an undo that is itself stopped can
    // be finished by the next call.
    auto undo = [&](const std::string& reason) {
        if (target_there) {
            remove_listed(dst, listed);
            std::error_code ec;
            fs::remove(dst / kMoveFillMarker, ec);
        } else {
            std::error_code ec;
            remove_tree(part, ec);
        }
        result.moved = false;
        result.text += reason + ": nothing moved, the game files stay in " + from;
        return result;
    };

    // The marker is written before the first game file, so a copy stopped at any point can be
    // recognised later.
    if (target_there) {
        if (!write_file_text(dst / kMoveFillMarker, kFillText)) return undo("could not write in " + to);
    } else {
        std::error_code ec;
        fs::create_directories(part, ec);
        if (ec || !write_file_text(part / kMovePartMarker, kPartText))
            return undo("could not write " + to + ".part");
    }

    const std::string flip = test_switch("TOLVEK_MOVE_FLIP");
    for (const ListedFile& file : listed) {
        const std::string name = rel_text(file.path);
        const fs::path copy = dest / file.path;
        std::error_code ec;
        fs::create_directories(copy.parent_path(), ec);
        if (ec) return undo("could not copy " + name + " (" + ec.message() + ")");
        // Fault 1 makes the copy fail before it starts. Fault 2 shortens the finished copy by one
        // byte, which the size test below has to notice.
        const int fault = injected_write_fault(copy);
        if (fault == 1) ec = std::make_error_code(std::errc::io_error);
        if (!ec) fs::copy_file(src / file.path, copy, fs::copy_options::overwrite_existing, ec);
        if (ec) return undo("could not copy " + name + " (" + ec.message() + ")");
        // A write that failed after the opening leaves a short copy the copy call did not tell of.
        if (fault == 2 && file.size > 0) fs::resize_file(copy, file.size - 1, ec);
        // A read-only original can give a read-only copy, so the owner's write right is added. The
        // separate error code keeps a failure here from ending the move.
        std::error_code perm_ec;
        fs::permissions(copy, fs::perms::owner_write, fs::perm_options::add, perm_ec);
        // Overwrites the first byte of the chosen copy. In a file that is not empty the size stays
        // the same, so only the digests can show it.
        if (!flip.empty() && platform::u8path(flip) == file.path) {
            if (std::FILE* f = platform::u8fopen(platform::u8text(copy), "r+b")) {
                std::fputc('#', f);
                std::fclose(f);
            }
        }
        const std::uintmax_t size = fs::file_size(copy, ec);
        if (ec || size != file.size) return undo(name + " did not copy whole");
        // The source is hashed after it was copied, so a change made to it in between is noticed
        // too.
        const std::string old_sum = sha256_file(src / file.path);
        if (old_sum.empty() || old_sum != sha256_file(copy)) return undo(name + " did not copy the same");
        // Returns without undo on purpose: marker and files stay behind as they would after a
        // stopped program.
        if (injected_cut_off(copy)) return result;
    }

    {
        std::error_code ec;
        // One rename turns the unfinished state into the finished one. In an existing target the
        // marker changes its name; otherwise the part folder takes the target's name and brings
        // its marker along. A stop right after either leaves what the branch for an earlier
        // finished move looks for.
        if (target_there) {
            ec = injected_move_fault(dst / kMoveFillMarker, dst / kMovePartMarker);
            if (!ec) fs::rename(dst / kMoveFillMarker, dst / kMovePartMarker, ec);
        } else {
            ec = injected_move_fault(part, dst);
            if (!ec) fs::rename(part, dst, ec);
        }
        if (ec) return undo("could not put the copy in place (" + ec.message() + ")");
        if (injected_cut_off(dst / kMovePartMarker)) return result;
        // From here on undo must not be called, as it would delete the good copy. A marker that
        // can't be removed is left for the next call to clear.
        fs::remove(dst / kMovePartMarker, ec);
    }
    result.moved = true;

    std::error_code rm_ec;
    // Asked again because the copy can take long and the source may have been replaced by a link
    // since the first test. A link is then left alone and reported as an old copy to delete by
    // hand.
    if (is_link(src))
        rm_ec = std::make_error_code(std::errc::io_error);
    else
        remove_tree(src, rm_ec);
    result.text += "the game files copied from " + from + " to " + to +
                   (target_there ? " (its folder already there" : " (another disk") +
                   (links > 0 ? ", " + std::to_string(links) + " links inside not copied" : std::string()) +
                   ")" +
                   (rm_ec ? ", but the old copy could not be removed: delete " + from + " by hand"
                          : std::string(" and the old copy removed"));
    return result;
}

}  // namespace tolvek
