/*
 * Writes a mod folder out as a zip in two stages. First it settles what the folder listing and the
 * file sizes can tell, so most refusals come before anything is on disk. Then it fills a temporary
 * file beside the target, one entry at a time, through a shared writer that keeps the first error
 * and turns later entries into nothing. A digest line is gathered for each entry, and those lines
 * become the last one. The temporary file takes the target's name only once the archive has closed
 * without error; otherwise it is removed.
 */
#include "korv3/mods/export/mod_export.h"

#include <chrono>
#include <ctime>
#include <filesystem>
#include <memory>
#include <system_error>

#include "draxel/qpaths/mounts.h"
#include "korv3/mods/archive_tables.h"
#include "korv3/mods/check/mod_check.h"
#include "korv3/mods/check/mod_folder_check.h"
#include "korv3/mods/mod_names.h"
#include "korv3/mods/utf8_paths.h"
#include "platform/os/regular_file.h"
#include "tolvek/archive/archive_library.h"

namespace korv3 {

namespace fs = std::filesystem;

namespace {

// The size of one read: a file of 150000 bytes goes out in pieces of 65536, 65536 and 18928.
constexpr std::size_t kBufferBytes = 65536;

// The archive library's functions; called only after the export found them
// loaded.
const tolvek::ArchiveLibrary& api() {
    return *tolvek::archive_library().functions;
}

struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f) std::fclose(f);
    }
};

// Keeps the player's messages short. A path ending in a slash would give an empty text.
std::string last_part(const std::string& path) {
    return utf8_text(utf8_path(path).filename());
}

using DataSource = std::function<bool(archive*)>;

// The state shared by every entry of one export; only the first error counts.
struct EntryWriter {
    std::string error;
    std::string top;
    fs::path mod_folder;
    // Stands in as the entry time when none can be read for the source, as with a generated
    // mod.txt that is not in the folder.
    std::time_t start = 0;
    archive* zip = nullptr;

    void record(std::string why) {
        if (error.empty()) error = std::move(why);
    }

    std::time_t mtime_of(const std::string& source) const {
        std::error_code ec;
        const fs::file_time_type t = fs::last_write_time(mod_folder / utf8_path(source), ec);
        if (ec) return start;
        // The file clock's epoch is up to the library, so the time must be converted before it can
        // become a time_t.
        const auto sys = std::chrono::file_clock::to_sys(t);
        return std::chrono::system_clock::to_time_t(sys);
    }

    // `source` gives the time and the name used in messages; `name`, when not empty, replaces it
    // as the path inside the zip. The size goes into the header before any data, so it must be
    // known beforehand, and `data` runs only after the header went out.
    void entry(const std::string& source, const std::string& name, std::uint64_t size,
               const DataSource& data) {
        if (!error.empty()) return;
        archive_entry* e = api().archive_entry_new();
        const std::string path = top + "/" + (name.empty() ? source : name);
        api().archive_entry_set_pathname_utf8(e, path.c_str());
        api().archive_entry_set_filetype(e, AE_IFREG);
        // The same permissions for each entry; the source file's own bits are not carried over.
        api().archive_entry_set_perm(e, 0644);
        api().archive_entry_set_size(e, static_cast<la_int64_t>(size));
        api().archive_entry_set_mtime(e, mtime_of(source), 0);
        if (api().archive_write_header(zip, e) != ARCHIVE_OK) {
            const char* why = api().archive_error_string(zip);
            record("cannot write " + source + ": " + (why ? why : ""));
        } else if (!data(zip)) {
            record("cannot write " + source + " (is the disk full?)");
        }
        api().archive_entry_free(e);
    }
};

// Holds only the pointer, so the bytes must outlive the entry() call that uses it. An error comes
// back from the library as a negative count, which fails the comparison just as a short write
// does.
DataSource bytes_source(const std::uint8_t* data, std::size_t size) {
    return [data, size](archive* a) {
        if (size == 0) return true;
        return api().archive_write_data(a, data, size) == static_cast<la_ssize_t>(size);
    };
}

void add_line(std::string& sums, const std::string& digest, const std::string& path) {
    sums += digest;
    sums += "  ";
    sums += path;
    sums += '\n';
}

}  // namespace

bool stream_announced(std::FILE* in, std::uint64_t announced, std::vector<std::uint8_t>& buffer,
                      tolvek::Sha256& digest,
                      const std::function<bool(const std::uint8_t*, std::size_t)>& write) {
    std::uint64_t count = 0;
    for (;;) {
        // fread gives 0 both at the end and on an error, so ferror is asked after the loop. The
        // buffer must not be empty, or the first read would already look like the end.
        const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), in);
        if (got == 0) break;
        digest.update(buffer.data(), got);
        if (!write(buffer.data(), got)) return false;
        count += got;
    }
    if (std::ferror(in)) return false;
    return count == announced;
}

// A mod named Iron with version 1.2 gives "Iron 1.2". The ending is added after the name is made
// safe, so that step cannot change it.
std::string export_zip_name(const ModInfo& mod) {
    std::string label = mod.name.empty() ? mod.folder : mod.name;
    if (!mod.version.empty()) label += " " + mod.version;
    return safe_file_name(label) + ".zip";
}

ModExportResult mod_export(const std::string& mod_folder, const std::string& zip_path,
                           const std::string& install_folder, bool check) {
    return mod_export(mod_folder, zip_path, install_folder, check, AddLimits{});
}

ModExportResult mod_export(const std::string& mod_folder, const std::string& zip_path,
                           const std::string& install_folder, bool check, const AddLimits& limits) {
    ModExportResult r;
    // Takes the reason without a full stop, since the sentence adds it. The counts of files go
    // back to 0, while the mod check's errors and warnings stay in the result.
    auto fail = [&r](const std::string& why) {
        r.ok = false;
        r.files = 0;
        r.left_out = 0;
        r.message = "Not exported: " + why + ".";
        return r;
    };

    const std::string folder_text = canonical_text(mod_folder);
    const std::string zip_text = canonical_text(zip_path);
    // The slash matters: without it, a zip in /mods/ab would count as inside /mods/a. Both paths
    // are brought to canonical form first so that they can be compared as text.
    if (zip_text.rfind(folder_text + "/", 0) == 0)
        return fail("the zip cannot go inside the mod's own folder");

    const ModFolderFiles listed = mod_folder_check(folder_text);
    if (!listed.problem.empty()) return fail(listed.problem);

    ModInfo info;
    {
        std::string text;
        read_mod_text(folder_text + "/mod.txt", text);
        mod_parse(text, info);
    }
    info.folder = last_part(folder_text);
    const std::string label = info.name.empty() ? info.folder : info.name;
    const std::string top = safe_file_name(label);

    // The check's findings do not stop the export; they only choose the closing sentence.
    if (check) {
        ModFindings findings;
        mod_check(folder_text, install_folder, &r.errors, &findings);
        r.warnings = static_cast<std::int32_t>(findings.warnings.size());
    }

    // Stays empty when the mod has its own mod.txt. The count, the byte total and the writing
    // below all take a non-empty text as the sign that one is generated.
    std::string mod_txt;
    {
        std::error_code ec;
        if (!fs::is_regular_file(utf8_path(folder_text) / "mod.txt", ec))
            mod_txt = "name=" + info.folder + "\nfor=" + this_game_key() + "\n";
    }

    // Differs from the old game: the zip goes to another player's add, which
    // takes at most 20000 files and 4 GiB; a zip it would refuse (the mod's
    // files with the generated ones, or an archive laid whole from the
    // player's copy past the bytes) is refused here, and no zip is left.
    const std::int64_t entries_in_zip =
        static_cast<std::int64_t>(listed.files.size()) + (mod_txt.empty() ? 0 : 1) + 1;
    // The last 1 in the count is the checksums file. With a limit of 20000, a mod of 19999 files
    // fits if mod.txt is among them; without one the zip would hold 20001.
    if (entries_in_zip > limits.max_files)
        return fail("the zip would hold more than " + std::to_string(limits.max_files) +
                    " files, more than a mod may hold");
    // What the zip holds besides the whole archives: the files as they are,
    // the generated mod.txt and the checksums file (one line an entry).
    std::int64_t total = static_cast<std::int64_t>(mod_txt.size());
    {
        // A checksums line is 64 hex digits, two blanks, the path and a line break, so maps/a.qrd
        // takes 67 + 10 = 77 bytes. The 7 below is the length of "mod.txt".
        const std::int64_t line = 64 + 2 + 1;
        if (!mod_txt.empty()) total += line + 7;
        for (const std::string& path : listed.files) {
            const std::string archive_name = archive_of_entries_file(path);
            total +=
                line + static_cast<std::int64_t>(archive_name.empty() ? path.size() : archive_name.size());
            // The size of an archive made whole is not known yet; the writing loop adds it to the
            // same total.
            if (!archive_name.empty()) continue;
            std::error_code ec;
            const auto size = fs::file_size(utf8_path(folder_text) / utf8_path(path), ec);
            if (!ec) total += static_cast<std::int64_t>(size);
        }
    }
    const std::string too_much =
        "the zip would hold more than " + size_text(limits.max_bytes) + ", more than a mod may hold";
    if (total > limits.max_bytes) return fail(too_much);

    // Must come before the first use of api(), which follows the pointer tested here.
    if (const tolvek::ArchiveLibraryLoad& library = tolvek::archive_library(); !library.functions)
        return fail(library.error);

    // Lies in the target's own folder, so the final rename does not have to cross file systems.
    const std::string saving = zip_text + ".saving";
    EntryWriter w;
    w.top = top;
    w.mod_folder = utf8_path(folder_text);
    w.zip = api().archive_write_new();
    api().archive_write_set_format_zip(w.zip);
    api().archive_write_set_format_option(w.zip, "zip", "compression", "deflate");
    api().archive_write_set_format_option(w.zip, "zip", "hdrcharset", "UTF-8");
    // After a failed open the entries are skipped, but closing and freeing below still run.
    if (api().archive_write_open_filename(w.zip, saving.c_str()) != ARCHIVE_OK) {
        w.record("cannot write " + last_part(saving));
    } else {
        w.start = std::time(nullptr);
        std::vector<std::uint8_t> buffer(kBufferBytes);
        std::string sums;
        for (const std::string& path : listed.files) {
            if (!w.error.empty()) break;
            const std::string archive_name = archive_of_entries_file(path);
            if (!archive_name.empty()) {
                std::string reason;
                std::vector<std::uint8_t> whole;
                const std::string game_file =
                    install_folder.empty() ? std::string() : find_ignoring_case(install_folder, archive_name);
                std::string image;
                if (game_file.empty() ||
                    platform::read_regular_file(game_file, image, platform::kMaxGameFileBytes) !=
                        platform::ReadWhole::ok) {
                    reason =
                        "the game's own " + archive_name + " is not there to lay its changed entries over";
                } else {
                    whole = apply_changed_entries(std::vector<std::uint8_t>(image.begin(), image.end()),
                                                  folder_text + "/" + path, nullptr, &reason);
                }
                // An empty result is the sign of failure for both branches above, each of which
                // leaves its reason.
                if (whole.empty()) {
                    w.record(archive_name + " cannot be made whole: " + reason);
                    break;
                }
                // Added before the entry is written, so an archive that would pass the limit does
                // not go into the zip. Archives add up: two that fit alone can still be too much
                // together.
                total += static_cast<std::int64_t>(whole.size());
                if (total > limits.max_bytes) {
                    w.record("with " + archive_name + " made whole " + too_much);
                    break;
                }
                const std::string digest = tolvek::sha256_text(whole.data(), whole.size());
                // The entry takes its time from the file of changed entries but its name from the
                // archive.
                w.entry(path, archive_name, whole.size(), bytes_source(whole.data(), whole.size()));
                add_line(sums, digest, archive_name);
                ++r.archives_made_whole;
                continue;
            }
            std::unique_ptr<std::FILE, FileCloser> in(platform::open_regular_file(folder_text + "/" + path));
            std::error_code ec;
            const std::uintmax_t size = in ? fs::file_size(utf8_path(folder_text) / utf8_path(path), ec) : 0;
            if (!in || ec) {
                w.record("cannot read " + path);
                break;
            }
            tolvek::Sha256 digest;
            // The digest is filled while this call streams the file, so final_hex can only be
            // asked afterwards. If the call fails, the digest is incomplete, but the recorded
            // error keeps the checksums from being written.
            w.entry(path, {}, size, [&](archive* a) {
                return stream_announced(
                    in.get(), size, buffer, digest, [a](const std::uint8_t* bytes, std::size_t n) {
                        return api().archive_write_data(a, bytes, n) == static_cast<la_ssize_t>(n);
                    });
            });
            add_line(sums, digest.final_hex(), path);
        }
        if (!mod_txt.empty() && w.error.empty()) {
            w.entry("mod.txt", {}, mod_txt.size(),
                    bytes_source(reinterpret_cast<const std::uint8_t*>(mod_txt.data()), mod_txt.size()));
            add_line(sums, tolvek::sha256_text(mod_txt.data(), mod_txt.size()), "mod.txt");
            r.mod_txt_added = w.error.empty();
        }
        // Comes last because it needs the digest of each entry before it; it has no line for
        // itself.
        w.entry("kv3-checksums.txt", {}, sums.size(),
                bytes_source(reinterpret_cast<const std::uint8_t*>(sums.data()), sums.size()));
    }
    // Closing writes the zip's directory of entries, so it can still fail, for instance on a full
    // disk. The error text belongs to the archive and must be read before the archive is freed.
    if (api().archive_write_close(w.zip) != ARCHIVE_OK) {
        const char* why = api().archive_error_string(w.zip);
        w.record(std::string("cannot finish the zip: ") + (why ? why : ""));
    }
    api().archive_write_free(w.zip);

    std::error_code ec;
    if (!w.error.empty()) {
        fs::remove(utf8_path(saving), ec);
        r.mod_txt_added = false;
        return fail(w.error);
    }
    // A zip already at the target is untouched until this point, so a failed export does not cost
    // the player the older one.
    fs::rename(utf8_path(saving), utf8_path(zip_text), ec);
    if (ec) {
        fs::remove(utf8_path(saving), ec);
        r.mod_txt_added = false;
        return fail("cannot write " + last_part(zip_text));
    }

    r.ok = true;
    r.files = static_cast<std::int32_t>(listed.files.size());
    r.left_out = static_cast<std::int32_t>(listed.left_out.size());
    // The number leaves out generated files: a mod of one file without a mod.txt reads "(1 file
    // and a mod.txt)".
    r.message = "Exported " + label + " to " + last_part(zip_text) + " (" + std::to_string(r.files) +
                (r.files == 1 ? " file" : " files") + (r.mod_txt_added ? " and a mod.txt" : "") + ").";
    if (r.archives_made_whole > 0) {
        r.message += " Its " + std::to_string(r.archives_made_whole) +
                     (r.archives_made_whole == 1 ? " archive kept as changed entries is whole in the zip."
                                                 : " archives kept as changed entries are whole in the zip.");
        // Differs from the old game: a whole archive is the player's own copy
        // of the game's data, which the player should know before sharing it.
        r.message += " It holds your own copy of the game's data: give it only to players who own the game.";
    }
    // Without a check, errors is -1 and warnings 0, so neither sentence is added. Errors go first,
    // and warnings are then not mentioned.
    if (r.errors > 0)
        r.message += " The game would refuse this mod; its report says why.";
    else if (r.warnings > 0)
        r.message += " The check has " + std::to_string(r.warnings) +
                     (r.warnings == 1 ? " warning about it; its report says what."
                                      : " warnings about it; its report lists them.");
    return r;
}

}  // namespace korv3
