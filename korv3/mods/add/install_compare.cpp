/*
 * Takes the files of a picked copy or installer through a chain of tests: same game as the
 * install, neither a skipped file nor the player's own, in a place the install has, and different
 * in content. Both routes report through InstallCompare: recognised stays false for a pick of
 * another kind, and a refusal sets reason and leaves mod_folder empty. The folder route chooses
 * all files before it copies any, while the installer route unpacks, compares and writes one entry
 * at a time. A failure after the staging folder exists must go through discard_import_staging, or
 * a half-built mod stays on disk.
 */
#include "korv3/mods/add/install_compare.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <system_error>
#include <utility>
#include <vector>

#include "korv3/mods/add/import_staging.h"
#include "korv3/mods/ascii_text.h"
#include "korv3/mods/campaigns/mod_game.h"
#include "korv3/mods/game_folders.h"
#include "korv3/mods/mod_names.h"
#include "korv3/mods/utf8_paths.h"
#include "tolvek/installer/installer.h"

namespace korv3 {

namespace fs = std::filesystem;

namespace {

// Inclusive: an installer's program of exactly this size is still probed, and one a byte larger is
// counted as a plain program without being read.
constexpr std::uint64_t kLargestProgramRead = 268435456;  // 256 MiB

// The error_code overload keeps a missing or unreadable path from throwing; it simply counts as no
// folder.
bool is_folder(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::is_directory(utf8_path(path), ec);
}

std::vector<std::string> keys_of(const std::map<std::string, std::string>& table) {
    std::vector<std::string> keys;
    keys.reserve(table.size());
    for (const auto& [key, full] : table) keys.push_back(key);
    return keys;
}

// The lower-cased names of the folders directly in the install (no links),
// each with its name as written on disk.
std::map<std::string, std::string> top_folders(const std::string& install) {
    // A folder "QBD" on disk becomes "qbd" to "QBD": the key serves lookups in any letter case,
    // the value gives the spelling to write. If two names differ only in case, emplace keeps the
    // first one met.
    std::map<std::string, std::string> out;
    std::error_code ec;
    fs::directory_iterator it(utf8_path(install), ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code sec;
        if (is_link(it->path()) || !it->is_directory(sec)) continue;
        const std::string name = utf8_text(it->path().filename());
        out.emplace(ascii_lower(name), name);
    }
    return out;
}

// "qbd/a/b.gs" gives "qbd"; a path without "/" comes back whole, because substr accepts npos as
// its length.
std::string first_part(std::string_view path) {
    return std::string(path.substr(0, path.find('/')));
}

}  // namespace

// Anything but 2 gets the first title, 0 included, so callers here ask only once the game is known
// to be nonzero.
const char* game_title_of(std::int32_t game) {
    return game == 2 ? "Varrow's Reach" : "Korvash 3";
}

InstallCompare compare_with_install(const std::string& write_dir, const std::string& picked,
                                    const std::string& install, const ImportLimits& limits) {
    InstallCompare v;
    if (!is_game_copy_folder(picked)) return v;
    v.recognised = true;
    if (!is_folder(install)) {
        v.reason = "there is no install of yours to compare it with";
        return v;
    }
    const std::string picked_c = canonical_text(picked);
    const std::string install_c = canonical_text(install);
    const std::string write_c = canonical_text(write_dir);
    if (picked_c == install_c) {
        v.reason = "that folder is your own install: pick the folder the mod was installed over";
        return v;
    }
    // Refuses overlap in either direction, since the staging folder is made under write_dir and
    // would otherwise lie inside the tree being imported. The added "/" makes the prefix end at a
    // folder name: with write_dir "/g/kv", a pick of "/g/kv/x" is refused but "/g/kv2" is not.
    if (picked_c == write_c || picked_c.rfind(write_c + "/", 0) == 0 ||
        write_c.rfind(picked_c + "/", 0) == 0) {
        v.reason = "that folder holds the game's own settings: pick the folder the mod was installed over";
        return v;
    }

    std::map<std::string, std::string> mine, yours;
    // The links met in the picked folder start off outside_count, and the loop below adds
    // misplaced files to it.
    list_folder_files(mine, picked, &v.outside_count, &v.linked_folders);
    list_folder_files(yours, install);

    v.game = game_by_file_names(keys_of(mine));
    const std::int32_t install_game = game_by_file_names(keys_of(yours));
    // A game of 0 means the file names did not tell, so only two known and different games are
    // refused.
    if (v.game != 0 && install_game != 0 && v.game != install_game) {
        v.other_game = true;
        v.reason = std::string("that folder is a ") + game_title_of(v.game) + " install, and yours is " +
                   game_title_of(install_game);
        return v;
    }
    v.folder_version = folder_game_version(mine);
    v.install_version = folder_game_version(yours);
    // A version difference is only noted and the import goes on; an unknown version on either side
    // gives no note.
    if (!v.folder_version.empty() && !v.install_version.empty() && v.folder_version != v.install_version)
        v.version_note =
            "This folder is version " + v.folder_version + " and your game is " + v.install_version +
            ", so the differences between the versions are taken too: for a clean mod, install it "
            "onto a copy of the same version.";
    const std::map<std::string, std::string> tops = top_folders(install);

    const fs::path picked_root = utf8_path(picked);
    std::vector<std::pair<std::string, std::string>> take;
    std::uint64_t total = 0;
    bool library = false;
    for (const auto& [key, full] : mine) {
        // The library is tested before import_skips_file, which would leave it out with the other
        // libraries. It is taken when the install has none or has different bytes; an identical
        // one falls through to the tests below.
        if (key == "korv3msg.dll") {
            const auto at = yours.find(key);
            if (at == yours.end() || !same_file_contents(full, at->second)) {
                library = true;
                v.library_taken = true;
                // The relative path comes from the full path and not from the lower-cased key, so
                // the mod keeps the letter case used on disk.
                take.emplace_back(utf8_text(utf8_path(full).lexically_relative(picked_root)), full);
                std::error_code ec;
                total += fs::file_size(utf8_path(full), ec);
                continue;
            }
        }
        if (import_skips_file(key)) {
            ++v.program_count;
            continue;
        }
        if (!is_user_side_path(key)) {
            ++v.user_count;
            continue;
        }
        // A file at the top must be a "*.gs" file; a deeper one needs its first folder to exist in
        // the install. With no "docs" folder there, "docs/readme.txt" counts as outside, however
        // many game files sit beside it.
        const bool inside =
            key.find('/') == std::string::npos ? is_top_level_gs_file(key) : tops.count(first_part(key)) != 0;
        if (!inside) {
            ++v.outside_count;
            continue;
        }
        // Comparing contents comes last because it reads both files, and the tests above need only
        // the path.
        const auto at = yours.find(key);
        if (at != yours.end() && same_file_contents(full, at->second)) {
            ++v.same_count;
            continue;
        }
        take.emplace_back(utf8_text(utf8_path(full).lexically_relative(picked_root)), full);
        std::error_code ec;
        const auto size = fs::file_size(utf8_path(full), ec);
        if (!ec) total += size;
    }
    // The empty and limit checks come before any staging folder is made, so these refusals have
    // nothing to remove.
    if (take.empty()) {
        v.reason = "every file in it is the same as your install's: nothing to add";
        return v;
    }
    if (take.size() > limits.max_files) {
        v.reason = "it differs from your install in more than " + std::to_string(limits.max_files) + " files";
        return v;
    }
    if (total > limits.max_bytes) {
        v.reason = "the files that differ are more than a mod may hold";
        return v;
    }
    std::string error;
    v.staging_folder = import_staging_folder(write_dir, error);
    if (v.staging_folder.empty()) {
        v.reason = error;
        return v;
    }
    std::string name = utf8_text(utf8_path(picked_c).filename());
    // A root such as "D:/" has no last part, and "." or ".." would not name a new folder.
    if (name.empty() || name == "." || name == "..") name = "imported mod";
    const fs::path mod = utf8_path(v.staging_folder) / utf8_path(safe_file_name(name));
    for (const auto& [rel, full] : take) {
        const fs::path target = mod / utf8_path(rel);
        std::error_code ec;
        fs::create_directories(target.parent_path(), ec);
        // With copy_options::none an existing target is an error instead of being overwritten.
        if (!ec) fs::copy_file(utf8_path(full), target, fs::copy_options::none, ec);
        if (ec) {
            discard_import_staging(v);
            v.reason = "cannot copy " + rel + ": " + ec.message();
            return v;
        }
    }
    // The library is reported through library_taken alone: 12 entries with the library among them
    // give 11 files taken.
    v.files_taken = static_cast<std::uint32_t>(take.size()) - (library ? 1u : 0u);
    v.mod_folder = utf8_text(mod);
    return v;
}

InstallCompare compare_installer_with_install(const std::string& write_dir, const std::string& picked,
                                              const std::string& install, const ImportLimits& limits,
                                              const ImportProgress& progress) {
    InstallCompare v;
    std::error_code regular_ec;
    if (!fs::is_regular_file(utf8_path(picked), regular_ec)) return v;
    tolvek::InstallerLimits reader_limits;
    reader_limits.max_files = 20000;
    reader_limits.max_block = std::uint64_t{16} << 20;
    // The 64-bit operand matters: 2 << 30 is 2147483648, one more than a 32-bit signed int can
    // hold.
    reader_limits.max_file = std::uint64_t{2} << 30;
    tolvek::InstallerArchive a = tolvek::read_installer(picked, reader_limits);
    // An unrecognised file returns without a reason, while a recognised installer that fails to
    // read gets one below.
    if (!a.recognised) return v;
    v.recognised = true;
    v.from_installer = true;
    if (!a.ok) {
        v.reason = "its installer does not read: " + a.message;
        return v;
    }
    std::string layout_error;
    if (!tolvek::read_installer_mod_layout(a, &layout_error)) {
        v.reason = layout_error;
        return v;
    }
    // Every place the layout gives has passed the safe-relative check there
    // (Windows names included), so nothing below can land outside the mod.
    if (!is_folder(install)) {
        v.reason = "there is no install of yours to compare it with";
        return v;
    }
    std::map<std::string, std::string> yours;
    list_folder_files(yours, install);

    std::vector<std::string> names;
    for (const tolvek::InstallerFile& f : a.files)
        if (!f.dest.empty()) names.push_back(f.dest);
    v.game = game_by_file_names(names);
    if (v.game == 0) {
        // Used only when the file names do not tell the game. "varrow" is tested first because a
        // path can hold both names: "Korvash3/Varrow" must give 2, not 1.
        const std::string where = ascii_lower(a.default_folder + "/" + a.game_prefix);
        if (where.find("varrow") != std::string::npos)
            v.game = 2;
        else if (where.find("korvash3") != std::string::npos || where.find("korvash 3") != std::string::npos)
            v.game = 1;
    }
    const std::int32_t install_game = game_by_file_names(keys_of(yours));
    if (v.game != 0 && install_game != 0 && v.game != install_game) {
        v.other_game = true;
        v.reason = std::string("that installer is for ") + game_title_of(v.game) + ", and yours is " +
                   game_title_of(install_game);
        return v;
    }
    const std::map<std::string, std::string> tops = top_folders(install);

    // These point into a.files, so that vector must not be changed until the unpacking loop ends.
    std::vector<const tolvek::InstallerFile*> chosen;
    for (const tolvek::InstallerFile& f : a.files) {
        if (f.dest.empty()) {
            ++v.outside_count;
            continue;
        }
        const std::string lower = ascii_lower(f.dest);
        const std::size_t slash = lower.rfind('/');
        const std::string last = slash == std::string::npos ? lower : lower.substr(slash + 1);
        if (lower == "korv3msg.dll") {
            chosen.push_back(&f);
            continue;
        }
        // Only a library at the top of the layout is taken; "tools/korv3msg.dll" is counted as a
        // program.
        if (last == "korv3msg.dll") {
            ++v.program_count;
            continue;
        }
        // The size test leaves out a file named just ".exe", and korv3.exe goes on to the ordinary
        // skip rules without being probed.
        if (last.size() > 4 && last.ends_with(".exe") && last != "korv3.exe") {
            // Differs from the old game: a program is never unpacked whole to
            // tell whether it is another installer; only its headers and the
            // bytes after its last section are kept as it streams past.
            bool carried = false;
            if (f.size <= kLargestProgramRead) {
                tolvek::InstallerProgramProbe probe(f.size);
                tolvek::read_installer_file(
                    picked, f, [&probe](const std::uint8_t* b, std::size_t n) { return probe.feed(b, n); },
                    nullptr);
                carried = probe.is_installer();
            }
            if (carried)
                ++v.installers_carried;
            else
                ++v.program_count;
            continue;
        }
        if (import_skips_file(lower)) {
            ++v.program_count;
            continue;
        }
        if (!is_user_side_path(lower)) {
            ++v.user_count;
            continue;
        }
        const bool inside =
            slash == std::string::npos ? is_top_level_gs_file(lower) : tops.count(first_part(lower)) != 0;
        if (!inside) {
            ++v.outside_count;
            continue;
        }
        chosen.push_back(&f);
    }
    // Nothing has been compared yet, so this limit also counts files that may prove identical to
    // the install's; the folder route counts only differing ones.
    if (chosen.size() > limits.max_files) {
        v.reason = "it holds more than " + std::to_string(limits.max_files) + " files";
        return v;
    }

    std::string name = a.title;
    if (name.empty()) name = utf8_text(utf8_path(picked).stem());
    if (name.empty()) name = "imported mod";
    fs::path mod;
    std::uint64_t total = 0;
    const std::uint32_t count = static_cast<std::uint32_t>(chosen.size());
    for (std::uint32_t i = 0; i < count; ++i) {
        const tolvek::InstallerFile& f = *chosen[i];
        if (progress) progress(i, count);
        const std::string lower = ascii_lower(f.dest);
        const bool is_library = lower == "korv3msg.dll";
        std::string why;
        // Differs from the old game: entries are compared and copied as they
        // unpack, in pieces, so a large file is never held in memory whole.
        const auto yours_at = yours.find(lower);
        if (yours_at != yours.end()) {
            std::error_code ec;
            const auto size = fs::file_size(utf8_path(yours_at->second), ec);
            // Sizes are compared first, so an entry of another size is not unpacked just for
            // comparison. One of equal size that differs is unpacked twice, here and again when
            // written.
            if (!ec && size == f.size) {
                SameAsFile same(yours_at->second);
                const bool read = tolvek::read_installer_file(
                    picked, f,
                    [&same](const std::uint8_t* b, std::size_t n) {
                        same.feed(b, n);
                        return true;
                    },
                    &why);
                if (!read) {
                    discard_import_staging(v);
                    v.reason = "its file " + f.dest + " does not unpack (" + why + ")";
                    return v;
                }
                if (same.same()) {
                    if (is_library)
                        ++v.program_count;
                    else
                        ++v.same_count;
                    continue;
                }
            }
        }
        // Testing f.size first keeps the subtraction from wrapping below zero, and the sum is
        // never formed, so it cannot overflow. With a limit of 100 and an entry of 30, a total of
        // 70 passes and 71 is refused.
        if (f.size > limits.max_bytes || total > limits.max_bytes - f.size) {
            discard_import_staging(v);
            v.reason = "the files that differ are more than a mod may hold";
            return v;
        }
        // Staging is made at the first file that differs, so an installer identical to the install
        // leaves no folder behind.
        if (v.staging_folder.empty()) {
            std::string error;
            v.staging_folder = import_staging_folder(write_dir, error);
            if (v.staging_folder.empty()) {
                v.reason = error;
                return v;
            }
            mod = utf8_path(v.staging_folder) / utf8_path(safe_file_name(name));
        }
        fs::path target;
        if (is_library) {
            target = mod / "Korv3Msg.dll";
        } else {
            // The first folder takes the install's spelling: "QBD/Maps/a.gs" goes to
            // "qbd/Maps/a.gs" when the install has "qbd". The rest of the path, and a top-level
            // file, keep the installer's own spelling.
            const std::size_t slash = f.dest.find('/');
            const auto top =
                slash == std::string::npos ? tops.end() : tops.find(ascii_lower(f.dest.substr(0, slash)));
            target = top == tops.end() ? mod / utf8_path(f.dest)
                                       : mod / utf8_path(top->second) / utf8_path(f.dest.substr(slash + 1));
        }
        std::error_code ec;
        fs::create_directories(target.parent_path(), ec);
        std::ofstream out(target, std::ios::binary | std::ios::trunc);
        bool written = out.is_open();
        const bool read =
            written && tolvek::read_installer_file(
                           picked, f,
                           [&](const std::uint8_t* b, std::size_t n) {
                               out.write(reinterpret_cast<const char*>(b), static_cast<std::streamsize>(n));
                               written = out.good();
                               return written;
                           },
                           &why);
        // A failed write clears written inside the callback, so written with no read means the
        // entry itself did not unpack. The stream is closed before the discard because Windows
        // normally refuses to delete an open file.
        if (written && !read) {
            out.close();
            discard_import_staging(v);
            v.reason = "its file " + f.dest + " does not unpack (" + why + ")";
            return v;
        }
        if (written) {
            // Closing flushes the last buffered bytes, so a full disk may show only now; the
            // stream has to be tested after it.
            out.close();
            written = !out.fail();
        }
        if (!written) {
            out.close();
            discard_import_staging(v);
            v.reason = "cannot write " + f.dest;
            return v;
        }
        if (is_library)
            v.library_taken = true;
        else
            ++v.files_taken;
        total += f.size;
    }
    if (progress) progress(count, count);
    // Here no staging folder exists: one is made only for a file about to be written, and a failed
    // write has already returned.
    if (v.files_taken == 0 && !v.library_taken) {
        v.reason = "every file in it is the same as your install's: nothing to add";
        return v;
    }
    v.mod_folder = utf8_text(mod);
    return v;
}

}  // namespace korv3
