/*
 * Works off the folders that moves left behind, keeping its state between starts in two small text
 * files. clear_left_behind joins this start's pairs with the recorded ones, turns away those that
 * do not belong or whose folders are nested, and lets clear_folder remove what the copy also
 * holds. Pairs that are not finished are gathered in a text that becomes the new record.
 * left_behind_waiting reads that record, so it must run after the clearing to give the current
 * state, and left_behind_note compares a list of such folders with those the player was already
 * told about.
 */
#include "sdlfe/startup/game_folder/left_behind.h"

#include <system_error>

#include "platform/os/regular_file.h"
#include "platform/os/utf8_path.h"
#include "sdlfe/startup/code_page.h"
#include "sdlfe/startup/game_folder/earlier_game_folder.h"
#include "tolvek/digest/sha256.h"
#include "tolvek/gamefolder/move_ops.h"

namespace sdlfe {

namespace fs = std::filesystem;

namespace {

// The record and the said file hold a line or two for each folder; a larger
// file is not one this program wrote and is read as empty.
constexpr std::size_t kMaxRecordBytes = 1 << 20;

// Hands `each` a view into `text`, blank lines included, so a callback that keeps a line must copy
// it. The last line needs no newline, and a final newline adds no empty line: "a\r\nb\n" gives "a"
// and "b".
template <typename Each>
void each_line(std::string_view text, Each each) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        each(line);
        start = end + 1;
    }
}

std::string read_small(const fs::path& path) {
    std::string bytes;
    // An outcome other than ok gives an empty text, so a record that is not there reads like one
    // without lines.
    if (platform::read_regular_file(platform::u8text(path), bytes, kMaxRecordBytes) !=
        platform::ReadWhole::ok)
        return {};
    return bytes;
}

// A text read back from a record, as a path: an earlier version may have
// written it in the system's legacy code page.
fs::path record_path(const std::string& text) {
    return platform::u8path(from_legacy_code_page(text));
}

// With `follow` false a link is looked at itself, so one whose target is gone still counts as
// present; with true the target is what counts.
bool status_gone(const fs::path& path, bool follow) {
    std::error_code ec;
    const fs::file_status st = follow ? fs::status(path, ec) : fs::symlink_status(path, ec);
    return ec || !fs::exists(st);
}

// Protects the copy: if both folders were one, each file would match itself and be removed, and if
// one held the other, removals could reach into the copy. Hence the test in both directions.
bool nested_either_way(const fs::path& a, const fs::path& b) {
    return folder_holds(a, b) || folder_holds(b, a);
}

bool same_file_content(const fs::path& entry, const fs::path& counterpart) {
    std::error_code ec;
    // The copy must have a regular file at that place; a folder there, or nothing, means no match,
    // and the entry stays.
    if (!fs::is_regular_file(counterpart, ec) || ec) return false;
    const auto a = fs::file_size(entry, ec);
    if (ec) return false;
    const auto b = fs::file_size(counterpart, ec);
    // Sizes first: a file of another size costs no reading.
    if (ec || a != b) return false;
    const std::string sum = tolvek::sha256_file(entry);
    // An empty sum never counts as a match; otherwise two files that both failed to give a sum
    // would look equal and the entry would be removed.
    return !sum.empty() && sum == tolvek::sha256_file(counterpart);
}

bool remove_entry(const fs::path& entry) {
    if (platform::file_fault(platform::FileOp::remove, entry)) return false;
    std::error_code ec;
    // Adding the write permission lifts the read-only mark that makes Windows refuse a removal.
    // Whether this worked is not asked; the removal itself decides.
    fs::permissions(entry, fs::perms::owner_write, fs::perm_options::add, ec);
    ec.clear();
    return fs::remove(entry, ec) && !ec;
}

void remove_if_empty(const fs::path& folder) {
    if (platform::file_fault(platform::FileOp::remove, folder)) return;
    std::error_code ec;
    // Removing a folder that still holds anything fails, and is meant to.
    fs::remove(folder, ec);
}

// Clears the left-behind folder against the copy; true when it is gone,
// else `reason` says what stays.
bool clear_folder(const fs::path& from, const fs::path& to, std::string& reason) {
    bool all_removed = true;
    std::vector<fs::path> met;
    std::error_code ec;
    fs::recursive_directory_iterator it(from, ec);
    if (ec) {
        reason = folder_text(from) + " (" + ec.message() + ")";
        return false;
    }
    for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const fs::path entry = it->path();
        std::error_code st_ec;
        const fs::file_status own = fs::symlink_status(entry, st_ec);
        // Links are tested before folders and are not entered, so nothing behind one is compared
        // or removed through it. The link itself stays and keeps the folder waiting.
        if (tolvek::is_link(entry) || (!st_ec && fs::is_symlink(own))) {
            it.disable_recursion_pending();
            if (reason.empty()) reason = folder_text(entry);
            all_removed = false;
            continue;
        }
        if (!st_ec && fs::is_directory(own)) {
            // Folders are only noted here, since they can go only after the files in them have.
            met.push_back(entry);
            continue;
        }
        // The copy is expected to have the same layout: with C:/old moved to D:/new, the entry
        // C:/old/data/a.bin is compared with D:/new/data/a.bin.
        const fs::path counterpart = to / entry.lexically_relative(from);
        const bool removed = same_file_content(entry, counterpart) && remove_entry(entry);
        if (!removed) {
            // Only the first entry that stays is named, so the log line stays short however many
            // there are.
            if (reason.empty()) reason = folder_text(entry);
            all_removed = false;
        }
    }
    // A failed step puts the iterator at its end, so the loop stops as if it were done and only
    // `ec` tells the difference. Matching files met before that are already removed; the noted
    // folders are left alone.
    if (ec) {
        reason = folder_text(from) + " (" + ec.message() + ")";
        return false;
    }
    // The walk notes parents before their children, so going backwards clears from the inside:
    // with "a" and then "a/b" noted, "a/b" goes first and "a" may then be empty.
    for (auto m = met.rbegin(); m != met.rend(); ++m) remove_if_empty(*m);
    remove_if_empty(from);
    return all_removed && status_gone(from, true);
}

// Whether the kept text already has a line for the folder. Differs from the
// old game: the folder must begin a line; a plain search for it anywhere would
// take a folder whose text ends another kept folder's for a repeat and drop it
// from the record unhandled.
bool kept_names(const std::string& kept, const std::string& from) {
    // The TAB closes the name, so "C:/old" is not taken for a kept "C:/old2".
    const std::string head = from + '\t';
    return kept.rfind(head, 0) == 0 || kept.find('\n' + head) != std::string::npos;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> parse_left_behind(std::string_view text) {
    std::vector<std::pair<std::string, std::string>> pairs;
    each_line(text, [&](std::string_view line) {
        const std::size_t tab = line.find('\t');
        if (line.empty() || tab == std::string_view::npos || tab == 0) return;
        // Both halves are copied, so the pairs outlive the text they came from. "A\tB\tC" gives
        // "A" and "B\tC".
        pairs.emplace_back(std::string(line.substr(0, tab)), std::string(line.substr(tab + 1)));
    });
    return pairs;
}

std::vector<std::string> parse_said(std::string_view text) {
    std::vector<std::string> lines;
    each_line(text, [&](std::string_view line) {
        if (!line.empty()) lines.emplace_back(line);
    });
    return lines;
}

std::vector<fs::path> clear_left_behind(const std::string& settings_folder,
                                        const std::vector<LeftBehindPair>& pairs,
                                        const BelongsToGame& belongs, std::vector<std::string>& messages) {
    const fs::path record = platform::u8path(settings_folder) / kLeftBehindFile;
    std::vector<LeftBehindPair> work = pairs;
    // Recorded pairs come after this start's, so when a folder is in both, this start's pair is
    // handled first.
    for (const auto& [from, to] : parse_left_behind(read_small(record)))
        work.emplace_back(record_path(from), record_path(to));

    std::vector<fs::path> gone;
    std::string kept;
    for (const auto& [from, to] : work) {
        const std::string from_text = folder_text(from);
        const std::string to_text = folder_text(to);
        // A folder already kept in this pass is not tried against a second copy; the record gets
        // one line for it.
        if (kept_names(kept, from_text)) continue;
        // An empty test refuses each pair, so nothing is removed unless the caller says what
        // belongs. A dropped pair is not added to `kept` and so leaves the record too.
        if (!belongs || !belongs(from, to)) {
            messages.push_back("a left-behind line not for this game's places, dropped (nothing removed): " +
                               from_text + " -> " + to_text);
            continue;
        }
        if (nested_either_way(from, to)) {
            messages.push_back(
                "a left-behind line whose two folders are one, or one holds the other, dropped (nothing "
                "removed): " +
                from_text + " -> " + to_text);
            continue;
        }
        bool is_gone = false;
        std::string reason;
        // Looks at the entry itself, so a link with a lost target goes on to the link branch
        // instead of passing for removed.
        if (status_gone(from, false)) {
            is_gone = true;
        } else if (tolvek::is_link(from)) {
            reason = from_text + " (a link)";
        } else if (std::error_code ec; !fs::is_directory(to, ec) || ec) {
            // Without the copy's folder there is nothing to compare with, so the pair waits, for
            // instance for a drive that is not connected.
            reason = "its files (the copy's folder " + to_text + " is not there)";
        } else if (nested_either_way(from, to)) {
            reason = "its files (the same folder as the copy's, " + to_text + ", or one holds the other)";
        } else {
            is_gone = clear_folder(from, to, reason);
        }
        if (is_gone) {
            messages.push_back("left behind by a move, now removed: " + from_text);
            gone.push_back(from);
        } else {
            messages.push_back("left behind by a move: " + from_text + " still holds " + reason +
                               ": tried again at the next start");
            kept += from_text + '\t' + to_text + '\n';
        }
    }
    // The record is replaced as a whole once the loop has seen each pair, so a pair stays on it
    // only by being in `kept`.
    if (!kept.empty()) {
        platform::replace_file(record, kept, ".part");
    } else if (!platform::file_fault(platform::FileOp::remove, record)) {
        std::error_code ec;
        fs::remove(record, ec);
    }
    return gone;
}

std::vector<std::string> left_behind_waiting(const std::string& settings_folder) {
    std::vector<std::string> waiting;
    if (settings_folder.empty()) return waiting;
    for (auto& [from, to] :
         parse_left_behind(read_small(platform::u8path(settings_folder) / kLeftBehindFile)))
        waiting.push_back(std::move(from));
    return waiting;
}

std::string left_behind_note(const std::string& settings_folder, const std::vector<std::string>& pending) {
    if (settings_folder.empty()) return {};
    const fs::path said_path = platform::u8path(settings_folder) / kLeftSaidFile;
    const std::vector<std::string> said = parse_said(read_small(said_path));
    std::string note;
    std::string new_said;
    for (const std::string& folder : pending) {
        bool told = false;
        for (const std::string& s : said) told = told || s == folder;
        if (!told) {
            if (!note.empty()) note += ' ';
            note += "Some of Korvash 3's earlier files in " + folder +
                    " could not be removed yet; they will be tried again at the next start.";
        }
        // Folders told before are written again, and those no longer pending drop out. With A and
        // B told and B and C pending, the note speaks of C and the file then holds B and C; if A
        // came back later, the player would be told again.
        new_said += folder + '\n';
    }
    // Rebuilt in the form of `new_said`, so the two compare as text and an unchanged list is not
    // written again.
    std::string old_said;
    for (const std::string& s : said) old_said += s + '\n';
    if (new_said.empty()) {
        if (!platform::file_fault(platform::FileOp::remove, said_path)) {
            std::error_code ec;
            fs::remove(said_path, ec);
        }
    } else if (new_said != old_said) {
        platform::replace_file(said_path, new_said, ".part");
    }
    return note;
}

}  // namespace sdlfe
