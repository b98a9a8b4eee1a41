/*
 * Clears earlier installs of a game from disk and words the outcome for the log and the player.
 * Candidate folders are narrowed by look_at_old_install, and those that pass go to
 * remove_recorded_install, which deletes files by matching SHA-256 and afterwards the folders left
 * empty. Its OldInstall result carries the rest: needs_admin and note mark a clearing to be tried
 * again, stayed holds what is left. old_installs_list turns those results into one note and keeps
 * the unfinished folders in a small file, so it must run after the search. Folder comparisons go
 * through folder_key.
 */
#include "tolvek/gamefolder/old_installs.h"

#include <algorithm>
#include <cwctype>
#include <map>
#include <optional>
#include <set>

#include "platform/os/regular_file.h"
#include "platform/os/utf8_path.h"
#include "tolvek/datafolder/old_install.h"
#include "tolvek/datafolder/user_folder.h"
#include "tolvek/digest/sha256.h"
#include "tolvek/files/kit_paths.h"
#include "tolvek/files/launcher_records.h"
#include "tolvek/files/safe_relative.h"
#include "tolvek/gamefolder/game_folder_mark.h"
#include "tolvek/gamefolder/move_ops.h"

namespace tolvek {

namespace fs = std::filesystem;

namespace {

// 64 MiB, the bound handed to the reader of the record; any answer from it but ok ends the
// clearing before a file is touched.
constexpr std::size_t kRecordLimit = std::size_t(64) << 20;

bool is_hex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Changes only the bytes A to Z, whatever the locale, so UTF-8 sequences in a name stay intact and
// the length never changes.
std::string lower_ascii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return text;
}

bool same_ignoring_ascii_case(const std::string& a, const std::string& b) {
    return a.size() == b.size() && lower_ascii(a) == lower_ascii(b);
}

// UTF-8 widened code point by code point; a byte that does not begin a
// well-formed sequence stands for itself, so every text has a key.
std::wstring widened(const std::string& text) {
    std::wstring out;
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const std::size_t extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        // The mask drops the length bits of the lead byte. For C3 A9, extra is 1, the mask 0x1F
        // leaves 3, and the loop makes (3 << 6) | 0x29 = 0xE9.
        char32_t cp = extra ? char32_t(c & (0x3F >> extra)) : char32_t(c);
        // The last byte of the sequence must exist before the loop reads it; a sequence cut off by
        // the end of the text is taken byte by byte.
        bool ok = i + extra < text.size();
        for (std::size_t k = 1; ok && k <= extra; ++k) {
            const unsigned char next = static_cast<unsigned char>(text[i + k]);
            ok = (next & 0xC0) == 0x80;
            cp = (cp << 6) | (next & 0x3F);
        }
        // Only one byte is consumed here, so the bytes after a broken lead byte are looked at
        // afresh and may begin a sequence of their own.
        if (!ok || c >= 0xF8 || (c >= 0x80 && c < 0xC0)) {
            out += wchar_t(c);
            ++i;
            continue;
        }
        out += wchar_t(cp);
        i += extra + 1;
    }
    return out;
}

// Encodes one wchar_t at a time: 0xE9 gives C3 A9. Halves of a surrogate pair are not joined; each
// becomes a three-byte form that valid UTF-8 does not allow, which the caller's validity test is
// there to meet.
std::string narrowed(const std::wstring& text) {
    std::string out;
    for (wchar_t w : text) {
        const char32_t cp = char32_t(w);
        if (cp < 0x80) {
            out += char(cp);
        } else if (cp < 0x800) {
            out += char(0xC0 | (cp >> 6));
            out += char(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += char(0xE0 | (cp >> 12));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        } else {
            out += char(0xF0 | (cp >> 18));
            out += char(0x80 | ((cp >> 12) & 0x3F));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

bool remove_one(const OldInstallSearch& search, const fs::path& path, std::error_code& ec) {
    // Cleared first, so that a failure left by an earlier step is not taken for this one when a
    // remover sets `ec` only on failure.
    ec.clear();
    if (search.remover) return search.remover(path, ec);
    return fs::remove(path, ec);
}

// Compares with the portable error conditions, so a system's own code that maps to one of them
// counts too.
bool lacks_rights(const std::error_code& ec) {
    return ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted ||
           ec == std::errc::read_only_file_system;
}

// What is left in a cleared folder: files and links by their relative path,
// top-level folders the install never had by their name and "/".
std::vector<std::string> listing(const fs::path& folder, const std::set<std::string>& top_names) {
    std::vector<std::string> out;
    std::error_code ec;
    // Folders that may not be read are passed over; another error ends the walk, and what was
    // gathered until then is still returned.
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const fs::path rel = it->path().lexically_relative(folder);
        const auto depth = std::distance(rel.begin(), rel.end());
        std::string text;
        if (!path_utf8(rel, text)) text = std::string(kOutsideCodePage);
        std::replace(text.begin(), text.end(), '\\', '/');
        std::error_code sec;
        // Tested before the folder test, because a junction can look like a folder: it is listed
        // by its own name and the walk does not go behind it.
        if (is_link(it->path())) {
            out.push_back(text);
            it.disable_recursion_pending();
            continue;
        }
        if (!fs::is_directory(it->symlink_status(sec))) {
            out.push_back(text);
            continue;
        }
        // A top-level folder unknown to the install is one entry: "mods" with 300 files gives just
        // "mods/". A known folder is entered instead, and only the files and links in it are
        // listed.
        if (depth == 1 && !top_names.count(text)) {
            out.push_back(text + "/");
            it.disable_recursion_pending();
        }
    }
    // The directory walk has no fixed order; sorting makes the sentence and the log the same from
    // run to run.
    std::sort(out.begin(), out.end());
    return out;
}

// Each line of the text: split at line feeds, one CR dropped, empty lines passed over.
template <typename Each>
void for_each_line(std::string_view rest, Each each) {
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        // A last line without a line feed is still handed over; the emptied rest then ends the
        // loop. "a\r\n\nb" gives "a" and "b".
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!line.empty()) each(line);
    }
}

}  // namespace

void read_install_record(std::string_view text, std::vector<std::pair<std::string, std::string>>& entries,
                         std::vector<std::string>& skipped) {
    for_each_line(text, [&](std::string_view line) {
        // 64 digits, a space, a space or "*", and at least one byte of name make 67. The length is
        // tested first, so the indexing below stays within the line.
        bool usable = line.size() >= 67 && line[64] == ' ' && (line[65] == ' ' || line[65] == '*');
        for (std::size_t i = 0; usable && i < 64; ++i) usable = is_hex(line[i]);
        if (!usable) {
            skipped.push_back(std::string(line.substr(0, 80)) + ": not a record line");
            return;
        }
        // The sum is lowered because it is later compared byte for byte with the computed one; the
        // name keeps its case.
        entries.emplace_back(lower_ascii(std::string(line.substr(0, 64))), std::string(line.substr(66)));
    });
}

std::vector<std::string> read_old_installs_list(std::string_view text) {
    std::vector<std::string> out;
    // Each line is copied, so the list may outlive the text it was read from.
    for_each_line(text, [&](std::string_view line) { out.emplace_back(line); });
    return out;
}

bool is_plain_file(const fs::path& path) {
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(path, ec);
    if (ec || !fs::exists(st) || fs::is_directory(st) || fs::is_symlink(st)) return false;
    // Asked as well because Windows has reparse points that symlink_status does not report as
    // symbolic links.
    return !is_link(path);
}

// Keys serve comparison only, never file access. Separators at the end are dropped, so "/g/kv/"
// and "/g/kv" share a key, and case is dropped on every system, so folders that differ only in
// case count as one.
std::wstring folder_key(const std::string& folder) {
    std::error_code ec;
    const fs::path canon = canonical_or_normal(platform::u8path(folder), ec);
    std::string text = path_text_or(canon, folder);
    while (text.size() > 1 && (text.back() == '/' || text.back() == '\\')) text.pop_back();
    std::wstring key = widened(text);
    for (wchar_t& c : key) c = wchar_t(std::towlower(std::wint_t(c)));
    return key;
}

bool stays_inside(const fs::path& relative) {
    // By components: "kv" is inside, "../x" is not, and "..x" is, being an ordinary name. "." also
    // passes, so two equal folders count as inside each other; an empty path means there is no
    // relative way between them.
    return !relative.empty() && *relative.begin() != "..";
}

std::vector<std::wstring> uninstall_location(const std::vector<std::string>& setup_ids) {
    // The registry reader is the system's registry on Windows and the
    // compatibility prefix's registry files elsewhere.
    const RegistryReader& read = registry_reader();
    std::vector<std::wstring> out;
    if (!read) return out;
    // The same folder may turn up under more than one hive; the repeats do no harm, as the result
    // is only searched.
    for (RegistryHive hive : {RegistryHive::user, RegistryHive::machine_64, RegistryHive::machine_32})
        for (const std::string& id : setup_ids) {
            const std::string key = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + id + "_is1";
            const std::optional<std::string> value = read(hive, key, "InstallLocation");
            if (!value) continue;
            // Registry strings may carry their terminating NUL; the text is cut at the first one,
            // or a key made from it would never equal a candidate's.
            const std::string text = value->substr(0, value->find('\0'));
            if (!text.empty()) out.push_back(widened(text));
        }
    return out;
}

// Works in two stages: matching files first, then, only if none of those removals failed, the
// uninstaller's files, the record and the emptied folders. `text` is the folder as the user knows
// it and is kept for the messages.
OldInstall remove_recorded_install(const fs::path& folder, const std::string& text,
                                   const OldInstallSearch& search) {
    OldInstall record;
    record.folder = text;
    const fs::path R = folder / kFilesRecordName;
    std::vector<std::pair<std::string, std::string>> entries;
    std::map<std::string, std::set<std::string>> sums_by_name;
    if (is_plain_file(R)) {
        std::string bytes;
        if (platform::read_regular_file(R.string(), bytes, kRecordLimit) != platform::ReadWhole::ok) {
            // Differs from the old game: the note names the record file it read, not another name.
            record.note =
                std::string("its record, ") + kFilesRecordName + ", can't be read; nothing in it was touched";
            // `stayed` is left empty, which makes the sentence for the player give the note as the
            // reason.
            return record;
        }
        read_install_record(bytes, entries, record.skipped_lines);
    } else {
        record.by_name_and_sum = true;
        for (const FileSum& known : search.known_files) {
            auto& sums = sums_by_name[known.name];
            // The set is empty only when a name is first met, so each name gets one entry however
            // many versions are known: two sums for "game.exe" make one entry that either sum
            // satisfies.
            if (sums.empty()) entries.emplace_back(std::string(), known.name);
            sums.insert(known.sha256);
        }
    }

    std::set<std::string> top_names;
    std::set<fs::path> folders;
    for (const auto& [sum, name] : entries) {
        const std::string S = safe_relative(name);
        if (S.empty()) {
            record.skipped_lines.push_back(name + ": leaves the folder");
            continue;
        }
        const std::size_t slash = S.find('/');
        const std::string F = slash == std::string::npos ? S : S.substr(0, slash);
        // Only names inside a folder are tested: a top-level file called "install" is not in the
        // player's folder, while "Install/save.dat" is.
        if (slash != std::string::npos) {
            bool players = same_ignoring_ascii_case(F, "install");
            for (const std::string& p : search.player_folders)
                players = players || same_ignoring_ascii_case(F, p);
            if (players) {
                record.skipped_lines.push_back(S + ": in " + F + "/, the player's");
                continue;
            }
        }
        // Noted before the file itself is looked at, so a folder the install had is listed in
        // detail even when its recorded files are already gone.
        top_names.insert(F);
        const fs::path whole = folder / platform::u8path(S);
        fs::path prefix = folder;
        bool linked = false;
        // Each step of the path is tested, not just the last, since a link in the middle would
        // lead the removal out of the install.
        for (const fs::path& part : platform::u8path(S)) {
            prefix /= part;
            if (is_link(prefix)) {
                linked = true;
                break;
            }
        }
        if (linked) {
            record.skipped_lines.push_back(S + ": a link, not followed");
            continue;
        }
        // "data/maps/a.bin" gives "data/maps" and "data", the climb ending at the install folder.
        // They are collected even when the file is missing, so a later run can still remove
        // folders that an earlier one emptied.
        for (fs::path up = whole.parent_path(); up.native().size() > folder.native().size();
             up = up.parent_path())
            folders.insert(up);
        if (!is_plain_file(whole)) continue;
        const std::string got = sha256_file(whole);
        if (got.empty()) continue;
        // Looked up by the raw `name`, the key used when the sums were gathered, not by the
        // cleaned `S`, which may be spelled differently.
        const bool matches = record.by_name_and_sum ? sums_by_name[name].count(got) > 0 : got == sum;
        if (!matches) continue;
        std::error_code ec;
        remove_one(search, whole, ec);
        // A failure does not stop the loop: the remaining files are still tried, the note keeps
        // the first reason, and needs_admin stays set once any failure was for lack of rights.
        if (ec) {
            if (lacks_rights(ec)) record.needs_admin = true;
            if (record.note.empty()) record.note = S + ": " + ec.message();
        }
    }

    // After a failure the record and the uninstaller's files must stay: look_at_old_install
    // recognises the folder by them, and the next start needs them to try again.
    if (record.note.empty() && !record.needs_admin) {
        std::error_code ec;
        for (std::string_view name :
             {std::string_view("unins000.exe"), std::string_view("unins000.dat"),
              std::string_view("unins000.msg"), std::string_view(kFilesRecordName), kGameFolderMark})
            if (is_plain_file(folder / name)) remove_one(search, folder / name, ec);
        std::vector<fs::path> ordered(folders.begin(), folders.end());
        // Longest path first, so "data/maps" goes before "data"; a parent tried earlier would not
        // be empty yet.
        std::stable_sort(ordered.begin(), ordered.end(), [](const fs::path& a, const fs::path& b) {
            return a.native().size() > b.native().size();
        });
        for (const fs::path& f : ordered) {
            if (is_link(f)) continue;
            if (fs::is_directory(fs::symlink_status(f, ec)) && fs::is_empty(f, ec) && !ec)
                remove_one(search, f, ec);
        }
        if (fs::is_directory(fs::symlink_status(folder, ec)) && fs::is_empty(folder, ec) && !ec &&
            remove_one(search, folder, ec) && !ec) {
            record.removed = true;
            return record;
        }
    }
    // Reached after a failed removal as well as when other files keep the folder in place.
    record.stayed = listing(folder, top_names);
    return record;
}

std::vector<OldInstall> look_at_old_install(const OldInstallSearch& search,
                                            const std::string& program_folder) {
    std::vector<OldInstall> result;
    if (portable_state().on) return result;
    std::vector<std::string> candidates = search.places;
    if (!search.link_folder.empty()) {
        const ProgramLink link = read_program_link(search.link_folder);
        // The folder of the linked program is one more candidate, unless the link names a
        // different game.
        if (!link.program.empty() && (link.game.empty() || link.game == search.game))
            candidates.push_back(path_text_or(platform::u8path(link.program).parent_path(), ""));
    }
    const std::vector<std::wstring> registered_wide =
        search.uninstall_locations ? search.uninstall_locations() : uninstall_location(search.setup_ids);
    std::vector<std::wstring> registered;
    for (const std::wstring& wide : registered_wide) {
        const std::string text = narrowed(wide);
        // A folder an uninstaller owns that this program cannot name: touch nothing at all.
        if (!is_valid_utf8(text)) return {};
        registered.push_back(folder_key(text));
    }
    const std::wstring program_key = program_folder.empty() ? std::wstring() : folder_key(program_folder);
    std::set<std::wstring> met;
    for (const std::string& text : candidates) {
        if (text.empty()) continue;
        const std::wstring key = folder_key(text);
        // The first spelling of a folder wins; clearing the same place again would find it changed
        // by the first pass.
        if (!met.insert(key).second) continue;
        const fs::path folder = platform::u8path(text);
        std::error_code ec;
        if (is_link(folder) || !fs::is_directory(fs::symlink_status(folder, ec))) continue;
        if (!program_key.empty()) {
            const fs::path a(key), b(program_key);
            // Both directions are needed. With the program in "/g/kv/new" and the candidate
            // "/g/kv", the first path is ".." but the second is "new", so the candidate is left
            // alone.
            if (stays_inside(a.lexically_relative(b)) || stays_inside(b.lexically_relative(a))) continue;
        }
        if (std::find(registered.begin(), registered.end(), key) != registered.end()) continue;
        // One of the uninstaller's files must be there as a sign of an install. A completed
        // clearing takes them away, so a folder kept only by the player's files is not met again.
        if (!is_plain_file(folder / "unins000.dat") && !is_plain_file(folder / "unins000.exe")) continue;
        const std::string marked = game_folder_mark_game(text);
        if (!marked.empty() && marked != search.game) continue;
        // With neither a record nor known sums there is nothing to match files against.
        if (!is_plain_file(folder / kFilesRecordName) && search.known_files.empty()) continue;
        result.push_back(remove_recorded_install(folder, text, search));
    }
    return result;
}

std::string old_install_sentence(const OldInstall& install, const std::string& product) {
    std::string s = "The earlier " + product + " folder " + install.folder;
    if (install.removed) return s + " was removed.";
    if (install.needs_admin)
        return s + " can't be cleared without an administrator; it will be tried again at the next start.";
    if (install.stayed.empty()) return s + " couldn't be cleared: " + install.note + ".";
    s += " was cleared; these files in it are yours and stayed: ";
    // At most five names are shown: with seven left, five are named and ", and 2 more" follows.
    const std::size_t shown = std::min<std::size_t>(5, install.stayed.size());
    for (std::size_t i = 0; i < shown; ++i) s += (i ? ", " : "") + install.stayed[i];
    if (install.stayed.size() > 5) s += ", and " + std::to_string(install.stayed.size() - 5) + " more";
    return s + ".";
}

std::string describe_old_install(const OldInstall& install, const std::string& product) {
    std::string line = old_install_sentence(install, product);
    if (install.by_name_and_sum) line += " (by name and sum: no record)";
    // Added only where the sentence has not already given the note as its reason.
    if (!install.note.empty() && (install.needs_admin || !install.stayed.empty()))
        line += " (" + install.note + ")";
    for (const std::string& skipped : install.skipped_lines) line += " [line skipped: " + skipped + "]";
    return line;
}

std::string old_installs_list(const std::string& data_folder, const std::vector<OldInstall>& installs,
                              const std::string& product) {
    fs::path list;
    std::vector<std::string> told;
    if (!data_folder.empty()) {
        list = platform::u8path(data_folder) / kOldInstallsListName;
        told = read_old_installs_list(read_file_text(list));
    }
    std::string note;
    std::vector<std::string> pending;
    for (const OldInstall& install : installs) {
        if (install.removed) continue;
        const bool is_pending = install.needs_admin || !install.note.empty();
        // Comes before the test for folders already told, so a problem that lasts stays on the
        // list though it is not told again.
        if (is_pending) pending.push_back(install.folder);
        // Nothing pending and nothing left over means there is no reason or file to name, so no
        // sentence is made.
        if (!is_pending && install.stayed.empty()) continue;
        if (is_pending && std::find(told.begin(), told.end(), install.folder) != told.end()) continue;
        if (!note.empty()) note += ' ';
        note += old_install_sentence(install, product);
    }
    if (!list.empty()) {
        std::error_code ec;
        if (pending.empty()) {
            // With the list gone, a new problem in the same folder later is told again.
            fs::remove(list, ec);
        } else if (std::set<std::string>(pending.begin(), pending.end()) !=
                   std::set<std::string>(told.begin(), told.end())) {
            fs::create_directories(platform::u8path(data_folder), ec);
            std::string text;
            for (const std::string& folder : pending) text += folder + "\n";
            write_file_text(list, text);
        }
    }
    return note;
}

}  // namespace tolvek
