/*
 * Tells whether one folder is or holds another, and recognises and clears folders the game's files
 * used to live in. is_earlier_game_folder does the checking and remove_earlier_game_folder relies
 * on its yes, since it does not look at the marker's content or at program names again. Filesystem
 * calls report through error codes instead of throwing, and the yes-or-no checks treat a failure
 * as no.
 */
#include "sdlfe/startup/game_folder/earlier_game_folder.h"

#include <array>
#include <system_error>

#include "platform/os/regular_file.h"
#include "platform/os/utf8_path.h"
#include "tolvek/files/kit_paths.h"
#include "tolvek/gamefolder/game_folder_mark.h"
#include "tolvek/gamefolder/move_ops.h"

namespace sdlfe {

namespace fs = std::filesystem;

namespace {

// A marker is a couple of short lines; anything larger is not one we wrote.
constexpr std::size_t kMaxMarkBytes = 64 * 1024;

// Bytes outside A to Z, including those of multi-byte UTF-8 characters, pass unchanged, so "É" and
// "é" stay different.
std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Follows links: one whose target is gone counts as missing, and so does a path that cannot be
// queried.
bool exists_here(const fs::path& path) {
    std::error_code ec;
    const fs::file_status st = fs::status(path, ec);
    return !ec && fs::exists(st);
}

// Compares what the paths lead to on disk, so two spellings of one folder, or a link to it, are
// the same.
bool same_existing(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    const bool same = fs::equivalent(a, b, ec);
    return !ec && same;
}

bool marker_names_this_game(const fs::path& folder) {
    std::string bytes;
    const std::string path = platform::u8text(folder / platform::u8path(tolvek::kGameFolderMark));
    if (platform::read_regular_file(path, bytes, kMaxMarkBytes) != platform::ReadWhole::ok) return false;
    // Walks line by line; the last line needs no line end. For "v=1\r\ngame=kv3" the first pass
    // ends at 4 and drops the CR, then start is 5, no further "\n" is found, end becomes 13 and
    // the line matches.
    std::size_t start = 0;
    while (start <= bytes.size()) {
        std::size_t end = bytes.find('\n', start);
        if (end == std::string::npos) end = bytes.size();
        std::string_view line(bytes.data() + start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line == "game=kv3") return true;
        if (end == bytes.size()) break;
        start = end + 1;
    }
    return false;
}

}  // namespace

std::string folder_text(const fs::path& path) {
    return tolvek::path_text_or(path, platform::u8text(path));
}

fs::path comparable_path(const fs::path& path) {
    std::error_code ec;
    // Resolves links in the part that exists and accepts a rest that does not, so a folder yet to
    // be made can be compared too.
    fs::path made = fs::weakly_canonical(path, ec);
    if (ec) {
        ec.clear();
        made = fs::absolute(path, ec);
        if (ec) made = path;
    }
    made = made.lexically_normal();
    // "/games/kv3/" has an empty last element, which folder_holds would compare as one more
    // folder; the parent is "/games/kv3". A root such as "/" has no relative part and is kept.
    if (!made.has_filename() && made.has_relative_path()) made = made.parent_path();
    return made;
}

bool folder_holds(const fs::path& a, const fs::path& b) {
    if (exists_here(a)) {
        // Climbs from b itself, so equal folders count as holding. For a = /g and b = /g/x/y it
        // tries /g/x/y, /g/x and /g; levels that do not exist yet are passed over. A root is its
        // own parent, which ends the climb.
        for (fs::path at = b; !at.empty();) {
            if (exists_here(at) && same_existing(at, a)) return true;
            const fs::path up = at.parent_path();
            if (up == at) break;
            at = up;
        }
    }
    // Also reached when a exists but the climb found no match, for instance because a relative b
    // ran out of parents.
    const fs::path ca = comparable_path(a);
    const fs::path cb = comparable_path(b);
    auto ib = cb.begin();
    // Elements are compared whole: /games/kv3 holds /games/kv3/data but not /games/kv30. Folding
    // letters can make two folders equal on a case-sensitive disk, which errs towards reporting an
    // overlap.
    for (auto ia = ca.begin(); ia != ca.end(); ++ia, ++ib) {
        if (ib == cb.end()) return false;
        if (ascii_lower(folder_text(*ia)) != ascii_lower(folder_text(*ib))) return false;
    }
    return true;
}

bool is_program_like(std::string_view name) {
    const std::string lower = ascii_lower(name);
    const std::string ext = ascii_lower(platform::u8text(platform::u8path(lower).extension()));
    if (ext == ".exe" || ext == ".app" || ext == ".appimage") return true;
    if (lower.size() >= 5 && lower.compare(0, 5, "unins") == 0) return true;
    static constexpr std::array<std::string_view, 4> kPrograms{"kv3launcher", "kv3vr", "kv3", "kv1"};
    // The whole name has to match: "kv3" counts, "kv3.cfg" does not.
    for (const std::string_view p : kPrograms)
        if (lower == p) return true;
    return false;
}

bool is_earlier_game_folder(const fs::path& folder, const std::string& game_folder) {
    if (folder.empty()) return false;
    std::error_code ec;
    // Looks at the entry itself, so a link is refused before fs::status below would follow it.
    const fs::file_status own = fs::symlink_status(folder, ec);
    if (ec || fs::is_symlink(own) || tolvek::is_link(folder)) return false;
    const fs::file_status st = fs::status(folder, ec);
    if (ec || !fs::is_directory(st)) return false;
    if (!game_folder.empty() && exists_here(platform::u8path(game_folder)) &&
        same_existing(folder, platform::u8path(game_folder)))
        return false;
    if (!marker_names_this_game(folder)) return false;
    fs::directory_iterator it(folder, ec);
    if (ec) return false;
    // A failed increment sets ec and ends the loop, so the final check refuses a folder whose
    // listing was cut short. Only direct entries are looked at, sub-folders' names included.
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (is_program_like(folder_text(it->path().filename()))) return false;
    }
    return !ec;
}

void remove_earlier_game_folder(const fs::path& folder, std::vector<std::string>& lines) {
    const std::string text = folder_text(folder);
    std::string stays;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const fs::path entry = it->path();
        const std::string name = folder_text(entry.filename());
        if (name == tolvek::kGameFolderMark) continue;
        std::error_code st_ec;
        const fs::file_status own = fs::symlink_status(entry, st_ec);
        bool removed = false;
        // Links stay even when they lead to an empty folder, and so do plain files.
        if (!st_ec && !fs::is_symlink(own) && !tolvek::is_link(entry) && fs::is_directory(own)) {
            std::error_code empty_ec;
            if (fs::is_empty(entry, empty_ec) && !empty_ec &&
                !platform::file_fault(platform::FileOp::remove, entry)) {
                std::error_code rm_ec;
                removed = fs::remove(entry, rm_ec) && !rm_ec;
            }
        }
        // Only the first entry left behind is named in the line.
        if (!removed && stays.empty()) stays = name;
    }
    // Returns before the marker is touched, so the folder can still be recognised another time.
    if (!stays.empty()) {
        lines.push_back("the earlier game folder " + text + " still holds " + stays + ": left there");
        return;
    }
    // The marker goes before the folder, because fs::remove does not take a folder that still
    // holds something.
    std::error_code rm_ec;
    const fs::path mark = folder / platform::u8path(tolvek::kGameFolderMark);
    if (platform::file_fault(platform::FileOp::remove, mark)) {
        rm_ec = std::make_error_code(std::errc::permission_denied);
    } else {
        // A marker that is already gone is no error here: fs::remove returns false and leaves the
        // code clear.
        fs::remove(mark, rm_ec);
    }
    if (!rm_ec) {
        // An entry that has appeared meanwhile makes the removal fail rather than being deleted
        // with the folder. A false without an error means the folder was not there, which is
        // turned into an error so that no removal is claimed.
        if (platform::file_fault(platform::FileOp::remove, folder))
            rm_ec = std::make_error_code(std::errc::permission_denied);
        else if (!fs::remove(folder, rm_ec) && !rm_ec)
            rm_ec = std::make_error_code(std::errc::no_such_file_or_directory);
        if (!rm_ec) {
            lines.push_back("the earlier game folder removed: " + text);
            return;
        }
    }
    lines.push_back("the earlier game folder " + text + " is empty but could not be removed (" +
                    rm_ec.message() + "): its Setup clears it");
}

}  // namespace sdlfe
