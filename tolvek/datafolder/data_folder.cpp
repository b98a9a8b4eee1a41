/*
 * Finds, checks and moves the folder that holds a game's data. A pointer file in a folder names on
 * its first line the place where the data really is, and a marker file tells a data folder from
 * any other folder. settle_family_folder joins the parts: it works out the earlier place, has
 * place_into_empty_folder move it, leaves a pointer behind, and then corrects the old paths in the
 * settings files of the neighbouring folders. That order matters, because the later steps read the
 * pointers and folders the earlier ones left.
 */
#include "tolvek/datafolder/data_folder.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/os/regular_file.h"
#include "platform/os/utf8_path.h"
#include "tolvek/datafolder/user_folder.h"
#include "tolvek/files/join_path.h"
#include "tolvek/files/kit_paths.h"
#include "tolvek/files/path_kind.h"

namespace fs = std::filesystem;

namespace tolvek {

namespace {

// The folders in a folder (links followed), sorted by name so that a settling
// does the same thing every time.
std::vector<fs::path> sub_folders(const fs::path& folder) {
    // An unreadable folder gives an empty list, and an error midway gives the folders found until
    // then.
    std::vector<fs::path> out;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return out;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (is_folder(it->path())) out.push_back(it->path());
    }
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

// Takes line ends and spaces off the end only: "D:/Data \r\n" becomes "D:/Data". A line of nothing
// else becomes empty, which the reader below treats as no pointer.
std::string pointer_line(std::string_view first_line) {
    std::string line(first_line);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' '))
        line.pop_back();
    return line;
}

// Without a usable pointer line the answer is `folder` itself, with `pointed` false. With one,
// `pointed` is true even when the target fails its check, so a caller must look at `problem` as
// well.
DataFolderPointer read_data_folder_pointer(const std::string& folder, const data_folder::Game& game) {
    DataFolderPointer r;
    r.folder = folder;
    std::string first;
    // A path is shorter than 4096 bytes; a longer line is no pointer of ours and is read no further.
    if (!read_first_line(platform::u8path(folder) / kPointerFile, first, 4096)) return r;
    const std::string line = pointer_line(first);
    if (line.empty()) return r;
    r.folder = game.folder_text ? game.folder_text(line) : line;
    r.pointed = true;
    r.problem = check_data_folder(line, game);
    return r;
}

// An empty answer means the folder can be used. The marker test catches a folder that is there
// without its contents, such as the bare mount point of an absent drive. The write probe comes
// last, so a folder without the marker is not tried for writing.
std::string check_data_folder(const std::string& folder, const data_folder::Game& game) {
    const fs::path p = platform::u8path(folder);
    if (!is_folder(p)) {
        return "Your " + game.title + " data folder is not there: " + folder +
               "\n\nIf it is on another drive, connect that drive.";
    }
    if (!exists_itself(p / kMarkerFile)) {
        return "This folder is not your " + game.title + " data folder (it has no " +
               std::string(kMarkerFile) + "): " + folder +
               "\n\nIf it is on another drive, that drive may not be connected.";
    }
    if (!write_probe(p, ".write-test", 4096)) {
        return "Your " + game.title + " data folder cannot be written (read-only or full): " + folder;
    }
    return {};
}

std::string data_folder_marker_text(const data_folder::Game& game) {
    return "The " + game.title + " data folder. Leave this file here.\n";
}

// Keeps the picked folder when it is missing, is the usual one, is empty or already has the
// marker. Any other folder holds something else, so the data goes into a sub-folder: picking a
// filled "D:/Games" with the sub-name "Mech" gives the folder "Mech" inside it.
std::string data_folder_target(const std::string& picked, const std::string& usual,
                               const std::string& sub_name) {
    const fs::path p = platform::u8path(picked);
    std::error_code ec;
    const fs::file_status st = fs::status(p, ec);
    if (ec || !fs::exists(st)) return picked;
    if (same_folder(picked, usual)) return picked;
    const bool empty = fs::is_empty(p, ec);
    // When the folder cannot be listed it is not taken as empty, and the marker decides.
    if (!ec && empty) return picked;
    if (exists_itself(p / kMarkerFile)) return picked;
    return join_path(picked, sub_name);
}

// Works on the text alone: <base>/<family>/<name> becomes <base>/<old publisher>/<name>, and any
// other shape gives an empty answer. End separators go first, since "a/b/" has an empty file name
// and "a/b" as its parent.
std::string earlier_family_folder(const std::string& folder) {
    const fs::path p = platform::u8path(without_end_separators(folder));
    const fs::path parent = p.parent_path();
    if (parent.filename() != kFamilyFolderName) return {};
    return platform::u8text(parent.parent_path() / kOldPublisherFolder / p.filename());
}

// Moves the folder by one rename, and only to a place that is missing or an empty folder. The
// early returns that give no message come before anything on disk has changed.
PlaceResult place_into_empty_folder(const std::string& from, const std::string& to,
                                    const std::vector<std::string>& skip_names) {
    PlaceResult r;
    if (from.empty() || to.empty() || !is_folder(platform::u8path(from))) return r;
    // Entries in `skip_names` and .DS_Store do not count. An earlier folder that holds just the
    // pointer left by a former settling is therefore not moved again.
    bool content = false;
    std::error_code ec;
    {
        // The listing is closed before the rename: Windows does not move a
        // folder that a listing of it holds open.
        fs::directory_iterator it(platform::u8path(from), ec);
        for (const fs::directory_iterator end; !ec && it != end && !content; it.increment(ec)) {
            std::string name;
            if (!path_utf8(it->path().filename(), name)) {
                // A name that has no UTF-8 form cannot be one of the skipped names, so it counts
                // as content.
                content = true;
            } else if (name != ".DS_Store" &&
                       std::find(skip_names.begin(), skip_names.end(), name) == skip_names.end()) {
                content = true;
            }
        }
    }
    if (!content) return r;
    const fs::path target = platform::u8path(to);
    const fs::file_status st = fs::status(target, ec);
    if (!ec && fs::exists(st)) {
        if (!fs::is_directory(st)) return r;
        const bool empty = fs::is_empty(target, ec);
        if (ec || !empty) return r;
        // The empty target has to go because Windows does not rename a folder onto an existing
        // one. fs::remove takes only an empty folder, so if a file has arrived since the test it
        // fails and deletes nothing.
        std::error_code rec;
        const bool refused = platform::file_fault(platform::FileOp::remove, target);
        if (refused || !fs::remove(target, rec) || rec) {
            // When file_fault refuses, the removal is not tried and `rec` holds no error, so a
            // reason is supplied for the message.
            const std::error_code why = refused ? std::make_error_code(std::errc::permission_denied) : rec;
            r.state = PlaceResult::failed;
            r.message = "cannot replace the empty " + to + ": " + why.message();
            return r;
        }
    }
    fs::create_directories(target.parent_path(), ec);
    // A rename does not copy between file systems, so a target on another drive ends in the
    // failure branch. There the target folder is made again, as the step above may have removed
    // it, and `from` keeps its contents.
    std::error_code mec;
    if (platform::file_fault(platform::FileOp::rename, target) ||
        (fs::rename(platform::u8path(from), target, mec), mec)) {
        fs::create_directories(target, ec);
        r.state = PlaceResult::failed;
        r.message = "cannot move " + from + " to " + to;
        return r;
    }
    r.state = PlaceResult::moved;
    return r;
}

// Passes the value of each name=value line through the pairs in order, so a later pair sees what
// an earlier one made. Lines come out with "\n" ends, and a missing last one is added, even when
// no value changed; `changed` is therefore the sign to go by, not a comparison of the texts.
std::string rewrite_settings_text(std::string_view text, const MovedPairs& pairs, bool& changed) {
    changed = false;
    std::string out;
    out.reserve(text.size() + 16);
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // Splits at the first "=", so a value may contain more of them: "a=b=c" has the value
        // "b=c".
        const std::size_t eq = line.find('=');
        if (!line.empty() && eq != std::string_view::npos) {
            std::string value(line.substr(eq + 1));
            bool line_changed = false;
            for (const auto& [old_folder, new_folder] : pairs) {
                std::string moved = rebased_path(value, old_folder, new_folder);
                if (moved != value) {
                    value = std::move(moved);
                    line_changed = true;
                }
            }
            if (line_changed) {
                changed = true;
                out.append(line.substr(0, eq + 1));
                out += value;
                out += '\n';
                continue;
            }
        }
        out.append(line);
        out += '\n';
    }
    return out;
}

void rewrite_moved_paths(const std::string& file, const MovedPairs& pairs) {
    const std::string text = read_file_text(platform::u8path(file));
    if (text.empty()) return;
    bool changed = false;
    const std::string rewritten = rewrite_settings_text(text, pairs, changed);
    // Differs from the old game: written as .new and renamed in; a failed write keeps the old file.
    if (changed) replace_file_text(platform::u8path(file), rewritten);
}

// Answers the folder to use from now on: `folder`, or the earlier one when the move failed, since
// the data is then still there.
std::string settle_family_folder(const std::string& folder, const data_folder::Game& game, std::FILE* out,
                                 std::FILE* err) {
    if (portable_state().usable) return folder;
    const std::string earlier = earlier_family_folder(folder);
    if (earlier.empty() || !is_folder(platform::u8path(earlier))) return folder;
    const PlaceResult placed = place_into_empty_folder(earlier, folder, {std::string(kPointerFile)});
    if (placed.state == PlaceResult::untouched) return folder;
    if (placed.state == PlaceResult::failed) {
        if (err) {
            std::fprintf(err, "%sthe family folder: %s; %s stays in use\n", game.log_prefix.c_str(),
                         placed.message.c_str(), earlier.c_str());
            std::fflush(err);
        }
        return earlier;
    }
    const fs::path here = platform::u8path(folder);
    // Read after the move, because a pointer file in the earlier folder has come along with it. If
    // there is one, the data lies elsewhere and this folder gets no marker.
    const DataFolderPointer p = read_data_folder_pointer(folder, game);
    if (!p.pointed && !exists_itself(here / kMarkerFile)) {
        write_file_text(here / kMarkerFile, data_folder_marker_text(game));
    }
    std::error_code ec;
    // The rename took the earlier folder away, so it is made anew to hold the pointer. The pointer
    // names the final data folder, as the reader follows one pointer and not a chain.
    fs::create_directories(platform::u8path(earlier), ec);
    write_file_text(platform::u8path(earlier) / kPointerFile, (p.pointed ? p.folder : folder) + "\n");

    const fs::path family = platform::u8path(without_end_separators(folder)).parent_path();
    const fs::path earlier_parent = platform::u8path(earlier).parent_path();
    const std::vector<fs::path> siblings = sub_folders(family);
    MovedPairs pairs;
    for (const fs::path& entry : siblings) {
        const fs::path old_place = earlier_parent / entry.filename();
        // A pointer in the old place shows that this neighbour has moved, now or in a former run.
        // If A moved last time and B now, both pairs are gathered, so A's settings that name B are
        // corrected as well as B's that name A.
        if (!exists_itself(old_place / kPointerFile)) continue;
        std::string old_text, new_text;
        if (path_utf8(old_place, old_text) && path_utf8(entry, new_text))
            pairs.emplace_back(old_text, new_text);
    }
    // A second loop, since the pairs must be complete before the first settings file is rewritten.
    for (const fs::path& entry : siblings) {
        std::string entry_text;
        if (!path_utf8(entry, entry_text)) continue;
        for (const std::string& name : game.settings_files) {
            // The settings files lie in the neighbour's data folder, which its own pointer may
            // place elsewhere.
            const std::string data = read_data_folder_pointer(entry_text, game).folder;
            rewrite_moved_paths(join_path(data, name), pairs);
        }
    }
    if (out) {
        std::fprintf(out, "%sthe family folder: %s moved to %s (a pointer left there for earlier versions)\n",
                     game.log_prefix.c_str(), earlier.c_str(), folder.c_str());
        std::fflush(out);
    }
    return folder;
}

}  // namespace tolvek
