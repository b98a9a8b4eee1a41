#include "korv3/mods/add/mod_add.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>
#include <vector>

#include "draxel/qloc/text_table.h"
#include "draxel/qpaths/mounts.h"
#include "korv3/mechtables/mod_numbers.h"
#include "korv3/mods/add/mod_dll_strings.h"
#include "korv3/mods/archive_tables.h"
#include "korv3/mods/ascii_text.h"
#include "korv3/mods/campaigns/campaigns.h"
#include "korv3/mods/campaigns/mod_game.h"
#include "korv3/mods/check/mod_folder_check.h"
#include "korv3/mods/game_folders.h"
#include "korv3/mods/mod_info.h"
#include "korv3/mods/mod_names.h"
#include "platform/os/link_kind.h"
#include "platform/os/regular_file.h"
#include "platform/os/utf8_path.h"
#include "tolvek/archive/archive_reader.h"
#include "tolvek/archive/zip.h"
#include "tolvek/files/kit_paths.h"
#include "tolvek/files/windows_name.h"

namespace korv3 {

namespace fs = std::filesystem;

namespace {

constexpr const char* kMarker = "kv3-mod-staging.txt";
constexpr std::size_t kBuffer = 65536;

std::string text_of(const fs::path& path) {
    const std::u8string u = path.generic_u8string();
    return std::string(u.begin(), u.end());
}

std::string native_text(const fs::path& path) {
    const std::u8string u = path.u8string();
    return std::string(u.begin(), u.end());
}

// Links resolved, a missing tail kept, "/" between parts.
std::string canonical_text(const std::string& path) {
    std::error_code ec;
    fs::path p = fs::weakly_canonical(platform::u8path(path), ec);
    if (ec) p = fs::absolute(platform::u8path(path), ec).lexically_normal();
    std::string t = text_of(p);
    while (t.size() > 1 && t.back() == '/') t.pop_back();
    return t;
}

bool inside(const std::string& outer, const std::string& inner) {
    return inner.size() > outer.size() && inner.compare(0, outer.size(), outer) == 0 &&
           (outer.back() == '/' || inner[outer.size()] == '/');
}

// Staging folders of adds still running (or staged and not yet finished) in
// this process; the sweep of leftovers passes them by.
std::mutex& claims_lock() {
    static std::mutex m;
    return m;
}
std::set<std::string>& claims() {
    static std::set<std::string> s;
    return s;
}
void claim(const std::string& path, bool on) {
    std::lock_guard<std::mutex> lock(claims_lock());
    if (on)
        claims().insert(path);
    else
        claims().erase(path);
}
bool claimed(const std::string& path) {
    std::lock_guard<std::mutex> lock(claims_lock());
    return claims().count(path) != 0;
}

bool is_folder(const fs::path& p) {
    std::error_code ec;
    return fs::is_directory(p, ec);
}
bool is_regular(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

// Differs from the old game: mods open only as zip, 7z, rar, rar5 and tar,
// compressed with gzip, bzip2 or xz; every other format the archive library
// knows (an mtree text that names files of the machine, for one) and every
// filter that would start an outside program is never tried on a picked file.
tolvek::ArchiveKinds mod_archive_kinds() {
    using K = tolvek::ArchiveKinds;
    return {K::zip | K::sevenzip | K::rar | K::rar5 | K::tar, K::gzip | K::bzip2 | K::xz};
}

// The per-add map of lower-cased names; answers the refusal or empty.
struct CaseTwins {
    std::map<std::string, std::string> seen;
    std::string check(const std::string& clean) {
        const auto [it, fresh] = seen.emplace(ascii_lower(clean), clean);
        if (!fresh && it->second != clean)
            return "it holds two files whose names differ only in case (" + it->second + ", " + clean + ")";
        return {};
    }
};

// The refusal of a mod.txt too large for the game to read, found before it is
// copied (a sparse file of gigabytes costs its maker nothing but takes long to
// copy); empty for any other file.
std::string oversized_mod_txt(const std::string& clean, std::int64_t size) {
    const std::size_t slash = clean.find_last_of("/\\");
    const std::string name = ascii_lower(slash == std::string::npos ? clean : clean.substr(slash + 1));
    if (name != "mod.txt" || size <= static_cast<std::int64_t>(platform::kMaxTextFileBytes)) return {};
    return "its " + clean + " is larger than " + std::to_string(platform::kMaxTextFileBytes) +
           " bytes, the most a mod.txt may hold";
}

// The refusal of a file larger than any game file can be (the game reads none
// past 2 GiB - 1, so a mod that brings one cannot be used), found before it is
// copied; empty for one that fits.
std::string oversized_game_file(const std::string& clean, std::int64_t size) {
    if (size <= static_cast<std::int64_t>(platform::kMaxGameFileBytes)) return {};
    return "its " + clean + " is larger than " + std::to_string(platform::kMaxGameFileBytes) +
           " bytes, the most a game file may hold";
}

// Walks the picked folder as its copy does and answers the first refusal;
// with `write` it copies it into `files` as it goes. The add walks it once
// without writing first, so a folder the game would refuse (too many files or
// bytes, a file no game file can be) costs no byte of staging.
std::string copy_folder(const fs::path& picked, const fs::path& files, const AddLimits& limits, bool write) {
    CaseTwins twins;
    std::int64_t count = 0, files_copied = 0, total = 0;
    std::error_code ec;
    fs::recursive_directory_iterator it(picked, fs::directory_options::none, ec), end;
    if (ec) return "cannot read the folder: " + ec.message();
    for (; it != end; it.increment(ec)) {
        if (ec) return "cannot read the folder: " + ec.message();
        const fs::path& path = it->path();
        const std::string rel = text_of(path.lexically_relative(picked));
        if (is_link(path)) return "it holds a link (" + rel + "), which a mod cannot have";
        std::error_code sec;
        const fs::file_status own = fs::symlink_status(path, sec);
        std::string clean;
        if (fs::is_directory(own)) {
            // Differs from the old game: a folder passes the name rule and
            // counts against the limit of entries before it is made, so a
            // picked tree of endless empty folders is stopped like one of
            // endless files.
            if (!tolvek::check_windows_name(rel, &clean))
                return "it holds a name Windows cannot hold (" + rel + ")";
            if (++count > limits.max_files)
                return "it holds more than " + std::to_string(limits.max_files) + " files";
            if (write) fs::create_directories(files / platform::u8path(clean), sec);
            continue;
        }
        if (!fs::is_regular_file(own)) return "it holds a special file (" + rel + ")";
        if (!tolvek::check_windows_name(rel, &clean))
            return "it holds a name Windows cannot hold (" + rel + ")";
        if (std::string twin = twins.check(clean); !twin.empty()) return twin;
        if (++count > limits.max_files)
            return "it holds more than " + std::to_string(limits.max_files) + " files";
        ++files_copied;
        const auto size = fs::file_size(path, sec);
        total += sec ? 0 : static_cast<std::int64_t>(size);
        if (total > limits.max_bytes) return "it holds more than " + size_text(limits.max_bytes);
        if (std::string why = oversized_mod_txt(clean, sec ? 0 : static_cast<std::int64_t>(size));
            !why.empty())
            return why;
        if (std::string why = oversized_game_file(clean, sec ? 0 : static_cast<std::int64_t>(size));
            !why.empty())
            return why;
        if (!write) continue;
        const fs::path target = files / platform::u8path(clean);
        fs::create_directories(target.parent_path(), sec);
        std::error_code cec;
        if (!fs::copy_file(path, target, fs::copy_options::overwrite_existing, cec) || cec)
            return "cannot copy " + rel + (cec ? ": " + cec.message() : std::string());
    }
    if (ec) return "cannot read the folder: " + ec.message();
    if (files_copied == 0) return "the folder is empty";
    return {};
}

struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f) std::fclose(f);
    }
};

// The most an archive may unpack to: the mod's limit, or far less for a small
// archive, whose bytes could only make so much without being a bomb.
std::int64_t unpacked_bound(const ArchiveOpener& picked, const AddLimits& limits) {
    const std::int64_t packed = picked.packed_size();
    if (packed < 0 || limits.max_unpack_ratio < 1) return limits.max_bytes;
    const std::int64_t headroom = limits.max_bytes - limits.max_unpack_slack;
    if (headroom <= 0 || packed > headroom / limits.max_unpack_ratio) return limits.max_bytes;
    return packed * limits.max_unpack_ratio + limits.max_unpack_slack;
}

// The refusal of an archive that makes more than unpacked_bound allows.
std::string too_much_line(std::int64_t most, const AddLimits& limits) {
    if (most >= limits.max_bytes) return "it unpacks to more than " + size_text(limits.max_bytes);
    return "it unpacks to more than " + size_text(most) + ", over " + std::to_string(limits.max_unpack_ratio) +
           " times its own size";
}

// The refusal of an archive entry its header alone gives, as the unpacking
// meets it: a link or special file, or a name Windows cannot hold. Empty when
// there is none; then `clean` holds the cleaned name (empty for the
// archive's top itself).
std::string entry_header_refusal(const tolvek::ArchiveReader::Entry& entry, std::string& clean) {
    const std::string& name = entry.name;
    clean.clear();
    if (entry.is_other) return "it holds a link or special file (" + name + "), which a mod cannot have";
    if (!tolvek::check_windows_name(name, &clean)) {
        if (lands_outside(name)) return "it holds a file that would land outside its folder (" + name + ")";
        return "it holds a name Windows cannot hold (" + name + ")";
    }
    return {};
}

// Why the archive must not be unpacked, from its entries' headers alone:
// the sizes they state add up to more than the limit, or a zip entry states
// more bytes than its packed data can inflate to (a zip bomb, which would
// otherwise fill the staging folder up to the limit before it was refused),
// or the unpacking would refuse it before it read a file's data. Empty when
// none holds. `reader` has the archive open and is stepped to its end.
std::string stated_size_problem(tolvek::ArchiveReader& reader, const ArchiveOpener& picked,
                                const AddLimits& limits) {
    std::int64_t total = 0;
    const std::int64_t most = unpacked_bound(picked, limits);
    // What the unpacking would meet at each entry follows from its header: the
    // first refusal it would give (`met`), or, when no file comes at all, the
    // end it would reach. Differs from the old game: only the first file was
    // judged so, and an archive of 30,000 files wrote 20,000 before its count
    // refused it; every entry is judged before a byte is written.
    bool before_data = true;
    std::string met;
    CaseTwins twins;
    std::int64_t count = 0;
    tolvek::ArchiveReader::Entry entry;
    while (reader.next(entry)) {
        std::string clean;
        std::string why = entry_header_refusal(entry, clean);
        const bool file = why.empty() && !clean.empty() && !entry.is_folder;
        if (file) {
            if (++count > limits.max_files)
                why = "it holds more than " + std::to_string(limits.max_files) + " files";
            if (why.empty()) why = twins.check(clean);
            if (why.empty() && entry.size >= 1 && entry.size > most - total) why = too_much_line(most, limits);
            if (why.empty()) why = oversized_mod_txt(clean, entry.size);
            if (why.empty()) why = oversized_game_file(clean, entry.size);
        }
        if (met.empty()) met = why;
        if (!why.empty() || file) before_data = false;
        if (entry.is_folder || entry.is_other || entry.size < 1) continue;
        if (entry.size > most - total) return too_much_line(most, limits);
        total += entry.size;
    }
    tolvek::ZipFile zip;
    std::string why;
    if (picked.list_zip(zip)) {
        for (const tolvek::ZipEntry& e : zip.entries) {
            if (e.method != 8 || e.size <= std::uint64_t{e.packed_size} * tolvek::kMaxDeflateRatio + 1024)
                continue;
            why = "it holds an entry that claims more bytes than its packed data can make (" + e.name + ")";
            break;
        }
    }
    tolvek::zip_close(zip);
    if (!why.empty() || !met.empty()) return why.empty() ? met : why;
    // Differs from the old game: an archive without a file, or whose headers
    // break before its first file, is refused as its unpacking would end,
    // before a staging folder is made and written for nothing.
    if (before_data)
        return reader.error().empty() ? "the archive is empty" : "a damaged archive: " + reader.error();
    return {};
}

// Why the archive is refused before anything is staged: it does not open as
// one, or its stated sizes are too much (see stated_size_problem). Empty when
// it may be unpacked; then `reader` goes on to unpack_archive, which keeps
// what this first reading found amiss.
std::string archive_problem(tolvek::ArchiveReader& reader, const ArchiveOpener& picked,
                            const AddLimits& limits) {
    // A file that does not open as an archive is refused at the first try:
    // the second would fail alike.
    if (!picked.open(reader, mod_archive_kinds()))
        return "cannot read it as an archive" +
               (reader.error().empty() ? std::string() : ": " + reader.error());
    // Differs from the old game: the archive's stated sizes are checked
    // before a byte of it is written.
    return stated_size_problem(reader, picked, limits);
}

// Unpacks an archive archive_problem let through, with the reader it read
// the headers with: a fault that reading met (an archive whose headers do not
// all read) still refuses the archive as damaged when the unpacking ends.
std::string unpack_archive(tolvek::ArchiveReader& reader, const ArchiveOpener& picked, const fs::path& files,
                           const AddLimits& limits) {
    // Opened again with only the format and filters that took it: setting up
    // and freeing the reading of every other kind is most of what an open costs.
    const tolvek::ArchiveKinds found = reader.kinds_found();
    if (!picked.open(reader, found.formats != 0 ? found : mod_archive_kinds()))
        return "cannot read it as an archive" +
               (reader.error().empty() ? std::string() : ": " + reader.error());
    // Taken when the first file is written: most refused archives never need it.
    std::unique_ptr<char[]> buffer;
    CaseTwins twins;
    std::int64_t count = 0, total = 0;
    const std::int64_t most = unpacked_bound(picked, limits);
    tolvek::ArchiveReader::Entry entry;
    while (reader.next(entry)) {
        std::string clean;
        if (std::string why = entry_header_refusal(entry, clean); !why.empty()) return why;
        if (clean.empty()) continue;
        const fs::path target = files / platform::u8path(clean);
        std::error_code ec;
        if (entry.is_folder) {
            fs::create_directories(target, ec);
            continue;
        }
        if (++count > limits.max_files)
            return "it holds more than " + std::to_string(limits.max_files) + " files";
        if (std::string twin = twins.check(clean); !twin.empty()) return twin;
        if (entry.size >= 1 && entry.size > most - total) return too_much_line(most, limits);
        if (std::string why = oversized_mod_txt(clean, entry.size); !why.empty()) return why;
        if (std::string why = oversized_game_file(clean, entry.size); !why.empty()) return why;
        std::int64_t entry_bytes = 0;
        fs::create_directories(target.parent_path(), ec);
        if (is_folder(target)) return "it holds a file and a folder of the same name (" + clean + ")";
        std::unique_ptr<std::FILE, FileCloser> out(platform::u8fopen(native_text(target), "wb"));
        if (!out) return "cannot write " + clean;
        if (!buffer) buffer.reset(new char[kBuffer]);
        for (;;) {
            const std::int64_t got = reader.read(buffer.get(), kBuffer);
            if (got == 0) break;
            if (got < 0)
                return "a damaged entry (" + clean + ")" +
                       (reader.error().empty() ? std::string() : ": " + reader.error());
            total += got;
            entry_bytes += got;
            // Differs from the old game: an entry that inflates past the size
            // its header states, or an archive past its bound, stops before
            // the bytes are written, not once the disk is full.
            if (entry.size >= 0 && entry_bytes > entry.size)
                return "a damaged entry (" + clean + "): it unpacks to more than the " +
                       std::to_string(entry.size) + " bytes it states";
            if (total > most) return too_much_line(most, limits);
            if (std::string why = oversized_mod_txt(clean, entry_bytes); !why.empty()) return why;
            if (std::string why = oversized_game_file(clean, entry_bytes); !why.empty()) return why;
            if (std::fwrite(buffer.get(), 1, static_cast<std::size_t>(got), out.get()) !=
                static_cast<std::size_t>(got))
                return "cannot write " + clean + " (is the disk full?)";
        }
        if (std::fclose(out.release()) != 0) return "cannot write " + clean + " (is the disk full?)";
    }
    if (!reader.error().empty()) return "a damaged archive: " + reader.error();
    if (count == 0) return "the archive is empty";
    return {};
}

bool ends_with_lower(const std::string& lower, std::string_view tail, std::size_t least) {
    return lower.size() >= least && lower.ends_with(tail);
}

// The folder of the mod inside `files`: a level search for mod.txt or a
// game-like folder, then the descent through single wrapping folders.
std::string find_mod_folder(const std::string& files) {
    std::vector<fs::path> level{platform::u8path(files)};
    for (int depth = 0; depth < 4 && !level.empty(); ++depth) {
        for (const fs::path& f : level) {
            const std::string found = find_child_named(native_text(f), "mod.txt");
            if (found.empty()) continue;
            const fs::path p = platform::u8path(found);
            std::error_code ec;
            if (!is_link(p) && !fs::is_directory(p, ec)) return native_text(f);
        }
        for (const fs::path& f : level)
            if (looks_like_game_folder(native_text(f))) return native_text(f);
        std::vector<fs::path> next;
        for (const fs::path& f : level) {
            std::error_code ec;
            fs::directory_iterator it(f, ec), end;
            for (; !ec && it != end; it.increment(ec))
                if (!is_link(it->path()) && fs::is_directory(it->symlink_status()))
                    next.push_back(it->path());
        }
        std::sort(next.begin(), next.end());
        level = std::move(next);
    }
    fs::path at = platform::u8path(files);
    for (int step = 0; step < 4; ++step) {
        std::error_code ec;
        fs::directory_iterator it(at, ec), end;
        if (ec || it == end) break;
        const fs::path only = it->path();
        const bool real_folder = !is_link(only) && fs::is_directory(it->symlink_status());
        it.increment(ec);
        if (ec || it != end || !real_folder) break;
        at = only;
    }
    return native_text(at);
}

std::string name_of_pick(const std::string& picked) {
    fs::path p = platform::u8path(picked);
    while (!p.empty() && p.filename().empty()) {
        const fs::path parent = p.parent_path();
        // A drive's or the system's root has no last element and no parent
        // of its own: its name stays empty.
        if (parent == p) break;
        p = parent;
    }
    const std::u8string u = p.filename().u8string();
    std::string name(u.begin(), u.end());
    const std::string lower = ascii_lower(name);
    for (const char* ext : {".tar.gz", ".tar.xz", ".zip", ".7z", ".rar", ".tar", ".tgz"}) {
        const std::string_view e(ext);
        if (lower.size() > e.size() && lower.ends_with(e)) {
            name.resize(name.size() - e.size());
            break;
        }
    }
    return name;
}

int running_game() {
    return this_game_key() == "kv3vr" ? 2 : 1;
}

int game_of_for_value(const std::string& value) {
    std::string word = ascii_lower(value);
    word = word.substr(0, word.find_first_of(" \t"));
    if (word == "kv3vr" || word == "vr") return 2;
    if (word == "kv3") return 1;
    if (word.empty()) return running_game();
    return 0;
}

void move_loose_archives(StagedMod& m, const std::string& install) {
    if (install.empty() || looks_like_game_folder(m.folder)) return;
    const std::string game_qbd = find_child_named(install, "qbd");
    if (game_qbd.empty() || !is_folder(platform::u8path(game_qbd))) return;
    std::map<std::string, bool> game_names;  // lower-cased name -> is a folder
    {
        std::error_code ec;
        fs::directory_iterator it(platform::u8path(game_qbd), ec), end;
        for (; !ec && it != end; it.increment(ec)) {
            const std::u8string u = it->path().filename().u8string();
            game_names[ascii_lower(std::string(u.begin(), u.end()))] = is_folder(it->path());
        }
    }
    std::vector<fs::path> picked;
    std::error_code ec;
    fs::directory_iterator it(platform::u8path(m.folder), ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        if (is_link(it->path())) continue;
        const std::u8string u = it->path().filename().u8string();
        const std::string lower = ascii_lower(std::string(u.begin(), u.end()));
        const bool folder = is_folder(it->path());
        const auto g = game_names.find(lower);
        if ((!folder && ends_with_lower(lower, ".qbd", 5)) || (g != game_names.end() && g->second == folder))
            picked.push_back(it->path());
    }
    if (picked.empty()) return;
    const fs::path qbd = platform::u8path(m.folder) / "qbd";
    fs::create_directory(qbd, ec);
    for (const fs::path& p : picked) {
        std::error_code rec;
        fs::rename(p, qbd / p.filename(), rec);
        if (!rec) ++m.moved_to_qbd;
    }
}

bool same_bytes(const fs::path& a, const fs::path& b) {
    std::error_code ea, eb;
    const auto sa = fs::file_size(a, ea);
    const auto sb = fs::file_size(b, eb);
    if (ea || eb || sa != sb) return false;
    std::unique_ptr<std::FILE, FileCloser> fa(platform::open_regular_file(native_text(a)));
    std::unique_ptr<std::FILE, FileCloser> fb(platform::open_regular_file(native_text(b)));
    if (!fa || !fb) return false;
    std::vector<char> ba(kBuffer), bb(kBuffer);
    for (;;) {
        const std::size_t na = std::fread(ba.data(), 1, ba.size(), fa.get());
        const std::size_t nb = std::fread(bb.data(), 1, bb.size(), fb.get());
        if (na != nb || !std::equal(ba.begin(), ba.begin() + static_cast<std::ptrdiff_t>(na), bb.begin()))
            return false;
        if (na < ba.size()) return std::ferror(fa.get()) == 0 && std::ferror(fb.get()) == 0;
    }
}

// A whole modded copy of the game cut down to what differs from the install.
std::string prune_game_copy(StagedMod& m, const std::string& install) {
    std::map<std::string, std::string> game;
    if (!install.empty())
        for (const std::string& rel : list_files(install)) game[ascii_lower(rel)] = rel;
    const fs::path folder = platform::u8path(m.folder);
    for (const std::string& rel : list_files(m.folder)) {
        const std::string lower = ascii_lower(rel);
        const fs::path mine = folder / platform::u8path(rel);
        std::error_code ec;
        if (ends_with_lower(lower, ".exe", 5) || ends_with_lower(lower, ".dll", 5) ||
            !is_game_side_path(rel)) {
            fs::remove(mine, ec);
            ++m.other_removed;
            continue;
        }
        const auto g = game.find(lower);
        if (g != game.end() && same_bytes(mine, platform::u8path(install) / platform::u8path(g->second))) {
            fs::remove(mine, ec);
            ++m.same_removed;
        }
    }
    remove_empty_folders(m.folder);
    if (list_files(m.folder).empty()) return "every file in it is the same as your install's: nothing to add";
    return {};
}

void shape(StagedMod& m, const std::string& write_dir, const std::string& picked,
           const std::string& install) {
    auto refuse = [&](std::string why) {
        m.drop_staging();
        m.refusal = std::move(why);
    };
    const std::string files = native_text(platform::u8path(m.staging) / "files");

    std::vector<std::string> names = list_files(files);
    {
        bool any_loadout = false, only_loadouts = true;
        std::vector<std::string> loadouts;
        for (const std::string& n : names) {
            if (is_loadout_name(n)) {
                any_loadout = true;
                loadouts.push_back(native_text(platform::u8path(files) / platform::u8path(n)));
            } else if (!ends_with_lower(ascii_lower(n), ".k3c.rows", 10)) {
                only_loadouts = false;
            }
        }
        if (any_loadout && only_loadouts) {
            m.loadouts = import_loadouts(write_dir, loadouts);
            m.drop_staging();
            m.refusal = "a loadout";
            return;
        }
    }
    if (!names.empty() && std::all_of(names.begin(), names.end(), [](const std::string& n) {
            const std::string l = ascii_lower(n);
            return ends_with_lower(l, ".exe", 5) || ends_with_lower(l, ".msi", 5) ||
                   ends_with_lower(l, ".bat", 5) || ends_with_lower(l, ".com", 5);
        })) {
        const std::string first = names.front().substr(names.front().rfind('/') + 1);
        return refuse("it holds only a program (" + first +
                      "), an installer of its own: run it on Windows, then add the folder it makes");
    }

    m.folder = find_mod_folder(files);
    if (std::string why = mod_checksums_check(m.folder, m.has_checksums); !why.empty()) return refuse(why);

    const std::string mod_txt = find_child_named(m.folder, "mod.txt");
    m.has_mod_txt = !mod_txt.empty() && is_regular(platform::u8path(mod_txt));
    m.name = name_of_pick(picked);
    if (m.has_mod_txt) {
        std::error_code ec;
        if (platform::u8path(mod_txt).filename() != "mod.txt")
            fs::rename(platform::u8path(mod_txt), platform::u8path(m.folder) / "mod.txt", ec);
        ModInfo info;
        mod_parse(read_text_file(native_text(platform::u8path(m.folder) / "mod.txt")), info);
        // Differs from the old game: the reader of mod.txt calls a mod for the
        // other game unusable, and taking "for=" only from a usable mod.txt
        // made every mod for the other game count as one for this game. The
        // name and "for=" are taken as written whenever the text gives them.
        if (!info.name.empty()) m.name = info.name;
        m.game = game_of_for_value(info.for_game);
    } else {
        move_loose_archives(m, install);
    }

    // Differs from the old game: the game is decided before the texts of a
    // Korv3Msg.dll are taken and before a whole copy is pruned, from the files
    // as they came, and both are done against the install of that game: a mod
    // of the other game is shaped against the other game's install when the
    // start-up named it, and otherwise left unshaped for the other game to
    // shape when it takes the mod in. The old game compared every mod with its
    // own install and decided afterwards from what the pruning had left.
    if (!m.has_mod_txt) {
        const std::vector<std::string> now = list_files(m.folder);
        m.game = game_by_file_names(now);
        if (m.game == 0) {
            for (const std::string& rel : now)
                if (ascii_lower(rel) == "qbd/reader.qbd") {
                    m.game = game_by_reader_entries(
                        read_archive_table(native_text(platform::u8path(m.folder) / platform::u8path(rel))));
                    break;
                }
        }
    }
    std::string shape_install = install;
    if (m.game != 0 && m.game != running_game()) {
        shape_install = other_game_folders().install;
        if (shape_install.empty()) return;
    }

    const std::string dll = find_child_named(m.folder, "korv3msg.dll");
    if (!dll.empty() && is_regular(platform::u8path(dll))) {
        m.dll = mod_strings_from_dll(dll, shape_install, m.folder);
        std::error_code ec;
        fs::remove(platform::u8path(dll), ec);
        if (m.dll.compared && list_files(m.folder).empty())
            return refuse(
                "its Korv3Msg.dll's texts are the same as yours and it holds nothing else: nothing to add");
    }
    const std::string exe = find_child_named(m.folder, "korv3.exe");
    m.game_copy = !exe.empty() && is_regular(platform::u8path(exe));
    if (m.game_copy)
        if (std::string why = prune_game_copy(m, shape_install); !why.empty()) return refuse(why);
}

}  // namespace

void StagedMod::drop_staging() {
    if (staging.empty()) return;
    const fs::path path = platform::u8path(staging);
    remove_staging_folder(staging);
    claim(staging, false);
    const fs::path parent = path.parent_path();
    std::error_code ec;
    // Removing a folder takes it only when it is empty.
    if (fs::is_directory(fs::symlink_status(parent, ec))) platform::remove_empty_folder(parent);
    staging.clear();
}

void remove_staging_folder(std::string_view path) {
    if (!path.empty()) remove_marked_folder(path, kMarker, nullptr);
}

bool is_loadout_name(std::string_view name) {
    return name.size() >= 5 && ascii_lower(name).ends_with(".k3c");
}

namespace {

constexpr char kNotAFile[] = "it is not a file";
constexpr char kBadName[] = "it does not read as a mech loadout (its name)";

bool fail(std::string* reason, const char* why) {
    if (reason != nullptr) *reason = why;
    return false;
}

std::uint32_t little_u32(const unsigned char* b) {
    return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
           static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}

}  // namespace

bool check_loadout(const std::string& path, std::string* reason) {
    const fs::path p = platform::u8path(path);
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(p, ec);
    if (ec) return fail(reason, kNotAFile);
    if (is_link(p) || !fs::is_regular_file(fs::symlink_status(p, ec))) return fail(reason, kNotAFile);
    if (size > static_cast<std::uintmax_t>(kMaxLoadoutBytes))
        return fail(reason, "it is too big to be a loadout");
    std::string bytes;
    if (platform::read_regular_file(path, bytes, static_cast<std::size_t>(kMaxLoadoutBytes)) !=
        platform::ReadWhole::ok)
        return fail(reason, kNotAFile);
    std::size_t used = 0;
    for (int name = 0; name < 2; ++name) {
        if (bytes.size() - used < 4) return fail(reason, kBadName);
        const std::uint32_t length = little_u32(reinterpret_cast<const unsigned char*>(bytes.data() + used));
        if (length > 255 || used + 4 + length > bytes.size()) return fail(reason, kBadName);
        used += 4 + length;
    }
    if (bytes.size() - used < 40)
        return fail(reason, "it does not read as a mech loadout (it ends too soon)");
    return true;
}

bool folder_has_name(const fs::path& folder, std::string_view name) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return false;
    const std::string wanted = ascii_lower(name);
    for (const fs::directory_entry& e : it) {
        if (ascii_lower(native_text(e.path().filename())) == wanted) return true;
    }
    return false;
}

bool check_loadout_rows(std::string_view text, std::string* reason) {
    if (text.size() > static_cast<std::size_t>(kMaxLoadoutBytes)) {
        if (reason != nullptr) *reason = "it is over 1 MiB";
        return false;
    }
    ModNumbers numbers;
    read_number_text(text, numbers);
    if (!numbers.bad_line.empty()) {
        if (reason != nullptr) *reason = "its " + numbers.bad_line + " does not read";
        return false;
    }
    return true;
}

LoadoutImport import_loadouts(const std::string& settings_folder, const std::vector<std::string>& files) {
    LoadoutImport out;
    const fs::path folder = platform::u8path(settings_folder) / "import";
    for (const std::string& file : files) {
        const fs::path from = platform::u8path(file);
        const std::string name = native_text(from.filename());
        std::string reason;
        if (settings_folder.empty()) {
            reason = "there is no settings folder";
        } else if (!is_loadout_name(name)) {
            reason = "it is not a .k3c file";
        } else if (!check_loadout(file, &reason)) {
        } else if (is_link(folder)) {
            reason = "the import folder is a link";
        } else {
            std::error_code ec;
            fs::create_directories(folder, ec);
            const std::string stem = name.substr(0, name.size() - 4);
            const std::string extension = name.substr(name.size() - 4);
            std::string target;
            for (int k = 1; k <= 999 && target.empty(); ++k) {
                const std::string candidate =
                    k == 1 ? name : stem + " (" + std::to_string(k) + ")" + extension;
                if (!folder_has_name(folder, candidate) && !folder_has_name(folder, candidate + ".done") &&
                    !folder_has_name(folder, candidate + ".rows"))
                    target = candidate;
            }
            if (target.empty()) {
                reason = "no free name for it in the import folder";
            } else if (!fs::copy_file(from, folder / platform::u8path(target), fs::copy_options::none, ec) ||
                       ec) {
                std::error_code ignored;
                // A copy that failed half way leaves nothing behind; a file
                // that was there before is never touched (the copy refuses it).
                if (ec != std::errc::file_exists) fs::remove(folder / platform::u8path(target), ignored);
                reason = "it could not be copied into the import folder";
            } else {
                out.added.push_back(target);
                const fs::path rows = platform::u8path(file + ".rows");
                std::error_code rec;
                if (fs::exists(fs::symlink_status(rows, rec))) {
                    // Differs from the old game: it copied any companion that was a
                    // regular file, so a huge or unreadable one reached the lab,
                    // which then refused the loadout; only a sound one goes along.
                    std::string why;
                    std::string text;
                    if (is_link(rows) || !fs::is_regular_file(fs::symlink_status(rows, rec))) {
                        why = "it is not a file";
                    } else {
                        switch (platform::read_regular_file(native_text(rows), text,
                                                            static_cast<std::size_t>(kMaxLoadoutBytes))) {
                            case platform::ReadWhole::ok:
                                (void)check_loadout_rows(text, &why);
                                break;
                            case platform::ReadWhole::too_large:
                                why = "it is over 1 MiB";
                                break;
                            default:
                                why = "it cannot be read";
                                break;
                        }
                    }
                    std::error_code cec;
                    if (why.empty() && (!fs::copy_file(rows, folder / platform::u8path(target + ".rows"),
                                                       fs::copy_options::none, cec) ||
                                        cec))
                        why = "it could not be copied";
                    if (!why.empty())
                        out.rows_left_out.push_back(target + ": its .rows file is left out: " + why);
                }
            }
        }
        if (!reason.empty()) out.not_added.push_back(name + ": " + reason);
    }
    const std::size_t n = out.added.size();
    const std::size_t f = out.not_added.size();
    if (n > 0) {
        out.message = "Added " + std::to_string(n) + (n == 1 ? " mech loadout" : " mech loadouts") +
                      ": in a mech lab, Ctrl+I takes " + (n == 1 ? "it." : "the next one.");
    }
    if (f > 0) {
        out.message += n == 0 ? "Not added: " : " Not added: ";
        out.message += out.not_added.front();
        out.message += f == 1 ? "." : " (and " + std::to_string(f - 1) + " more).";
    }
    return out;
}

DllTexts mod_strings_from_dll(const std::string& dll, const std::string& install,
                              const std::string& mod_folder) {
    DllTexts out;
    out.had_dll = true;
    qloc::TextTable mod;
    if (!qloc::read_message_dll(dll.c_str(), mod) || mod.texts.empty()) {
        out.reason = "it does not read as the game's table of texts";
        return out;
    }
    const std::string own = install.empty() ? std::string() : find_ignoring_case(install, "Korv3Msg.dll");
    qloc::TextTable game;
    if (own.empty() || !qloc::read_message_dll(own.c_str(), game) || game.texts.empty()) {
        out.reason = "your own game's Korv3Msg.dll could not be read to compare it with";
        return out;
    }
    out.compared = true;
    const DllDifferences lines = message_dll_differences(mod, game);
    out.taken = lines.taken;
    out.named = static_cast<std::int32_t>(lines.named);
    if (lines.taken == 0) return out;

    auto not_written = [&out] {
        out.compared = false;
        out.taken = 0;
        out.named = 0;
        out.reason = "its texts could not be written into the mod's strings.txt";
        return out;
    };
    const fs::path file = platform::u8path(mod_folder) / "strings.txt";
    std::string former;
    const platform::ReadWhole read = platform::read_capped_file(
        native_text(file), former, platform::kMaxTextFileBytes, "a mod's strings.txt");
    // Differs from the old game: a strings.txt that is there but cannot be
    // read was taken as empty and written over, losing the mod's own texts;
    // it is kept as it is and the library's texts are not taken.
    if (read == platform::ReadWhole::failed || read == platform::ReadWhole::too_large) return not_written();
    if (read != platform::ReadWhole::ok) former.clear();
    const std::string text = strings_file_text(lines.lines, former);
    // Differs from the old game: the file was emptied and written in place, so
    // a failed write left the mod's strings.txt empty or cut short; it is
    // written under a temporary name and renamed in, and the old file stays
    // whole when anything fails.
    if (!platform::replace_file(file, text, ".part")) return not_written();
    return out;
}

std::vector<std::string> list_files(const std::string& folder) {
    std::vector<std::string> out;
    if (folder.empty()) return out;
    const fs::path root = platform::u8path(folder);
    std::error_code ec;
    fs::recursive_directory_iterator it(root, fs::directory_options::none, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code sec;
        if (fs::is_regular_file(it->path(), sec)) out.push_back(text_of(it->path().lexically_relative(root)));
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::string find_child_named(const std::string& folder, std::string_view lower_name) {
    if (folder.empty()) return {};
    std::error_code ec;
    fs::directory_iterator it(platform::u8path(folder), ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const std::u8string u = it->path().filename().u8string();
        if (ascii_lower(std::string(u.begin(), u.end())) == lower_name) return native_text(it->path());
    }
    return {};
}

bool looks_like_game_folder(const std::string& folder) {
    // One listing for the four names, each the first entry of its name ignoring
    // case, as a look for each name alone would find it.
    constexpr std::string_view kNames[] = {"qbd", "video", "music", "korv3.exe"};
    fs::path found[std::size(kNames)];
    if (folder.empty()) return false;
    std::error_code ec;
    fs::directory_iterator it(platform::u8path(folder), ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const std::u8string u = it->path().filename().u8string();
        const std::string lower = ascii_lower(std::string(u.begin(), u.end()));
        for (std::size_t i = 0; i < std::size(kNames); ++i)
            if (found[i].empty() && lower == kNames[i]) found[i] = it->path();
    }
    for (std::size_t i = 0; i + 1 < std::size(kNames); ++i)
        if (!found[i].empty() && is_folder(found[i])) return true;
    return !found[3].empty() && is_regular(found[3]);
}

void remove_empty_folders(const std::string& folder) {
    std::vector<fs::path> folders;
    std::error_code ec;
    fs::recursive_directory_iterator it(platform::u8path(folder), fs::directory_options::none, ec), end;
    for (; !ec && it != end; it.increment(ec))
        if (!is_link(it->path()) && fs::is_directory(it->symlink_status())) folders.push_back(it->path());
    std::sort(folders.rbegin(), folders.rend());
    for (const fs::path& f : folders) {
        std::error_code rec;
        if (fs::is_empty(f, rec) && !rec) fs::remove(f, rec);
    }
}

namespace {

// Stages the picked item; an archive is read through `archive` when given,
// else the pick is looked at on the disk.
StagedMod add_mod(const std::string& write_dir, const std::string& picked, const std::string& install,
                  const AddLimits& limits, const ArchiveOpener* archive) {
    StagedMod m;
    m.source = picked;
    auto refuse = [&](std::string why) {
        m.drop_staging();
        m.refusal = std::move(why);
        return m;
    };
    const fs::path pick = platform::u8path(picked);
    std::error_code ec;
    const fs::file_status kind =
        archive != nullptr ? fs::file_status(fs::file_type::regular) : fs::status(pick, ec);
    if (picked.empty() || (!fs::is_directory(kind) && !fs::is_regular_file(kind)))
        return refuse("it is not there any more");
    if (fs::is_regular_file(kind) && is_loadout_name(native_text(pick.filename()))) {
        m.loadouts = import_loadouts(write_dir, {picked});
        m.refusal = "a loadout";
        return m;
    }
    if (fs::is_directory(kind)) {
        const std::string p = canonical_text(picked);
        const std::string w = canonical_text(write_dir);
        const std::string mods = canonical_text(native_text(platform::u8path(write_dir) / "mods"));
        const std::string inst = install.empty() ? std::string() : canonical_text(install);
        // Differs from the old game: a picked folder that holds the writable
        // folder or the install is refused too; copying it would take the
        // player's files, or the game, into a mod (and the staging folder
        // into itself).
        const bool own = p == w || p == mods || inside(mods, p) || (!inst.empty() && p == inst) ||
                         inside(p, w) || (!inst.empty() && inside(p, inst));
        if (own) return refuse("that folder is the game's own: pick the mod's folder");
    }

    const fs::path staging_root = platform::u8path(write_dir) / "mod-staging";
    const auto sweep_leftovers = [&staging_root] {
        std::error_code sec;
        fs::directory_iterator it(staging_root, sec), end;
        std::vector<fs::path> leftovers;
        for (; !sec && it != end; it.increment(sec))
            if (!it->is_symlink(sec) && it->is_directory(sec)) leftovers.push_back(it->path());
        // Differs from the old game: a staging folder that another add of
        // this process still holds is passed by; only leftovers go.
        for (const fs::path& f : leftovers)
            if (!claimed(native_text(f))) remove_staging_folder(native_text(f));
    };
    // An archive that does not open, or states too much, is refused before a
    // staging folder is made for it and taken away again: most refused
    // archives are refused here. The leftovers of earlier adds go as a
    // staging would have swept them, and the staging root with them when it
    // is left empty.
    std::optional<DiskArchive> on_disk;
    const ArchiveOpener* opener = fs::is_directory(kind) ? nullptr
                                  : archive != nullptr   ? archive
                                                         : &on_disk.emplace(picked);
    tolvek::ArchiveReader reader;
    {
        // A folder is walked once without writing, as an archive's headers are read.
        std::string why = opener != nullptr ? archive_problem(reader, *opener, limits)
                                            : copy_folder(pick, {}, limits, false);
        if (!why.empty()) {
            if (fs::is_directory(staging_root, ec)) {
                sweep_leftovers();
                if (fs::is_directory(fs::symlink_status(staging_root, ec)))
                    platform::remove_empty_folder(staging_root);
            }
            return refuse(why);
        }
    }
    // A folder made just now holds no leftovers to sweep.
    if (!fs::create_directories(staging_root, ec)) sweep_leftovers();
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count();
    const long long n = static_cast<long long>(ns % 1000000007LL);
    fs::path staging;
    for (int i = 0; i < 100 && staging.empty(); ++i) {
        const fs::path candidate =
            staging_root / platform::u8path("add-" + std::to_string(n) + "-" + std::to_string(i));
        std::error_code cec;
        if (fs::create_directory(candidate, cec) && !cec) staging = candidate;
    }
    if (staging.empty()) return refuse("cannot make a folder in " + text_of(staging_root));
    if (std::FILE* f = platform::u8fopen(native_text(staging / kMarker), "w")) {
        std::fputs("A mod being added by the game; removed when it is done.\n", f);
        std::fclose(f);
    }
    m.staging = native_text(staging);
    claim(m.staging, true);
    const fs::path files = staging / "files";
    fs::create_directory(files, ec);

    const std::string why =
        opener == nullptr ? copy_folder(pick, files, limits, true) : unpack_archive(reader, *opener, files, limits);
    if (!why.empty()) return refuse(why);
    shape(m, write_dir, picked, install);
    return m;
}

}  // namespace

bool DiskArchive::open(tolvek::ArchiveReader& reader, const tolvek::ArchiveKinds& kinds) const {
    return reader.open(path_, kinds);
}

bool DiskArchive::list_zip(tolvek::ZipFile& zip) const {
    return tolvek::zip_open(zip, platform::u8path(path_));
}

std::int64_t DiskArchive::packed_size() const {
    std::error_code ec;
    const auto size = fs::file_size(platform::u8path(path_), ec);
    return ec ? -1 : static_cast<std::int64_t>(size);
}

bool MemoryArchive::open(tolvek::ArchiveReader& reader, const tolvek::ArchiveKinds& kinds) const {
    return reader.open_memory(data_, size_, kinds);
}

bool MemoryArchive::list_zip(tolvek::ZipFile& zip) const {
    return tolvek::zip_list_memory(zip, data_, size_);
}

StagedMod add_mod_from(const std::string& write_dir, const std::string& picked, const std::string& install,
                       const AddLimits& limits) {
    return add_mod(write_dir, picked, install, limits, nullptr);
}

StagedMod add_mod_from(const std::string& write_dir, const std::string& picked, const std::string& install,
                       const AddLimits& limits, const ArchiveOpener& archive) {
    return add_mod(write_dir, picked, install, limits, &archive);
}

}  // namespace korv3
