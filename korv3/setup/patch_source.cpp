/*
 * Collects the 1.2 patch's files in memory and puts them in place as one folder.
 * gather_patch12_files looks at the source and sends it to the folder walk, the ZIP reader or the
 * cabinet reader, which can also hand over to one another. They share one PatchScan, and each
 * candidate ends in its take, which compares the contents with the table of known files. Nothing
 * is written until every row of the table has been taken.
 */
#include "korv3/setup/patch_source.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

#include "draxel/qarchive/archive.h"
#include "korv3/setup/install_check.h"
#include "korv3/source/source_rules.h"
#include "platform/os/regular_file.h"
#include "platform/os/utf8_path.h"
#include "tolvek/archive/zip.h"
#include "tolvek/digest/sha256.h"
#include "tolvek/disc/installshield.h"
#include "tolvek/staging/staging.h"
#include "tolvek/staging/swap.h"

namespace korv3 {

namespace fs = std::filesystem;

namespace {

// Limits how many entries a folder walk visits, folders included, so that naming a whole disk by
// mistake still ends.
constexpr std::size_t kMaxEntries = 20000;
// Entries directly in the source have depth 0. A folder at depth 6 is entered and its files are
// seen at depth 7, but a folder at depth 7 stays closed.
constexpr int kMaxDepth = 7;  // a folder this deep is not entered

// Changes the letters A to Z and no other byte, so UTF-8 names stay intact and the result does not
// depend on the locale.
std::string lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Reads a file of the patch whole when it holds no more than `max_bytes`;
// empty when it was read, else the note that tells why not.
std::string read_capped(const std::string& path, std::size_t max_bytes, std::vector<std::uint8_t>& out) {
    std::string bytes;
    switch (platform::read_regular_file(path, bytes, max_bytes)) {
        case platform::ReadWhole::ok:
            out.assign(bytes.begin(), bytes.end());
            return {};
        case platform::ReadWhole::too_large:
            return path + ": larger than the " + std::to_string(max_bytes) + " bytes it may hold";
        case platform::ReadWhole::missing:
        case platform::ReadWhole::failed:
            break;
    }
    return path + ": cannot be read";
}

// The first error is the one that gather_patch12_files appends to its failure message, so later
// ones must not replace it.
void keep_first_error(PatchScan& scan, const std::string& error) {
    if (scan.first_error.empty()) scan.first_error = error;
}

void walk_folder(PatchScan& scan, const std::string& source) {
    std::error_code ec;
    fs::recursive_directory_iterator it(platform::u8path(source),
                                        fs::directory_options::skip_permission_denied, ec);
    std::size_t seen = 0;
    if (!ec) {
        for (; it != fs::recursive_directory_iterator() && seen < kMaxEntries; it.increment(ec)) {
            ++seen;
            const fs::directory_entry& entry = *it;
            std::error_code st_ec;
            const fs::file_status st = entry.status(st_ec);
            // Has to happen before the iterator is advanced, since the advance is what enters the
            // folder.
            if (fs::is_directory(st) && it.depth() >= kMaxDepth) it.disable_recursion_pending();
            if (st_ec || !fs::is_regular_file(st)) continue;
            const std::string path = platform::u8text(entry.path());
            const std::string name = lower(platform::u8text(entry.path().filename()));
            if (name == "data1.hdr") {
                take_from_hdr(scan, path);
            } else if (name.size() >= 5 && name.ends_with(".zip")) {
                take_from_zip(scan, path);
            } else {
                // Taken relative to the source, so that the folders above it play no part in
                // matching a name to a row.
                const std::string relative =
                    platform::u8generic(fs::path(entry.path()).lexically_relative(platform::u8path(source)));
                std::error_code size_ec;
                const std::uintmax_t size = fs::file_size(entry.path(), size_ec);
                // A size that fits no open row rules the file out before it is read, so large
                // unrelated files cost one size lookup.
                if (size_ec || !scan.wants(relative, size)) continue;
                std::vector<std::uint8_t> bytes;
                if (!read_whole_file(path, bytes, static_cast<std::size_t>(size))) continue;
                scan.take(relative, bytes);
            }
            if (ec) break;
        }
    }
    scan.notes.push_back(source + ": folder, " + std::to_string(scan.taken.size()) + " of the " +
                         std::to_string(scan.row_count) + " found");
}

}  // namespace

// Rows are tried in table order and the first match wins. For a row "a/b.c" the candidate
// "Disk/A/B.C" matches: lowercased it ends with the row, and the character at 10 - 5 - 1 = 4 is
// "/". The candidate "xa/b.c" does not match, because an "x" stands there.
std::int32_t patch_file_index(const PatchScan& scan, const std::string& name) {
    const std::string candidate = lower(name);
    for (std::int32_t i = 0; i < scan.row_count; ++i) {
        const std::string row = lower(scan.table[i].name);
        if (candidate == row) return i;
        // The length test comes first because it keeps the index below from wrapping under zero.
        if (row.size() < candidate.size() && candidate.ends_with(row) &&
            candidate[candidate.size() - row.size() - 1] == '/')
            return i;
    }
    return -1;
}

// Goes by name and size alone, to spare a read. Passing it promises nothing: take repeats these
// tests and then checks the contents.
bool PatchScan::wants(const std::string& name, std::uint64_t size) const {
    const std::int32_t row = patch_file_index(*this, name);
    return row >= 0 && taken.find(row) == taken.end() && has_fingerprints(table[row]) &&
           size == table[row].size_12;
}

// A refusal is silent and leaves `bytes` as they were. The first good candidate for a row stays,
// and later duplicates are ignored.
void PatchScan::take(const std::string& name, std::vector<std::uint8_t>& bytes) {
    const std::int32_t row = patch_file_index(*this, name);
    if (row < 0 || taken.find(row) != taken.end()) return;
    const KnownFile& known = table[row];
    if (!has_fingerprints(known) || bytes.size() != known.size_12) return;
    // The size and the CRC sort out most wrong files cheaply; the SHA-256 then decides. A row
    // without a SHA-256 is not taken at all.
    if (qutl::crc32(0, bytes.data(), bytes.size()) != known.crc_12) return;
    if (!known.sha256_12 || tolvek::sha256_text(bytes.data(), bytes.size()) != known.sha256_12) return;
    taken.emplace(row, std::move(bytes));
    // A moved-from vector has no promised contents, so it is emptied to give the caller a known
    // state.
    bytes.clear();
}

void take_from_cabinet(PatchScan& scan, const std::string& label, const std::vector<std::uint8_t>& hdr,
                       const std::vector<std::uint8_t>& cab) {
    std::vector<tolvek::CabFile> files;
    std::string error;
    if (!tolvek::read_installshield(hdr, cab, &files, &error)) {
        scan.notes.push_back(label + ": " + error);
        keep_first_error(scan, error);
        return;
    }
    // The scan may already hold files from other places, so the note reports the difference, not
    // the total.
    const std::size_t before = scan.taken.size();
    // The cabinet's files are already unpacked in memory, so they go straight to take without
    // asking wants first.
    for (tolvek::CabFile& file : files) scan.take(file.name, file.data);
    scan.notes.push_back(label + ": InstallShield cabinet, " + std::to_string(files.size()) + " files, " +
                         std::to_string(scan.taken.size() - before) + " taken");
}

void take_from_zip(PatchScan& scan, const std::string& path) {
    tolvek::ZipFile zip;
    if (!tolvek::zip_open(zip, platform::u8path(path))) {
        tolvek::zip_close(zip);
        scan.notes.push_back(path + ": not a ZIP");
        return;
    }
    const std::size_t before = scan.taken.size();
    for (const tolvek::ZipEntry& entry : zip.entries) {
        const std::string name = lower(entry.name);
        // "/data1.hdr" is 10 characters long, so asking for 11 demands at least one character of
        // folder name before it.
        const bool header = name == "data1.hdr" || (name.size() >= 11 && name.ends_with("/data1.hdr"));
        std::string error;
        if (!header) {
            if (!scan.wants(entry.name, entry.size)) continue;
            std::vector<std::uint8_t> bytes;
            // The read is capped at the entry's stated size, which wants has just matched to the
            // row's. An entry that cannot be read does not stop the others.
            if (tolvek::zip_read_entry(zip, entry, bytes, error, entry.size))
                scan.take(entry.name, bytes);
            else
                keep_first_error(scan, error);
            continue;
        }
        // The cabinet must lie in the header's own folder of the ZIP: "setup/data1.hdr" looks for
        // "setup/data1.cab". Both names are lowercased, so their spelling may differ.
        const std::string cab_name = name.substr(0, name.size() - 3) + "cab";
        const tolvek::ZipEntry* cabinet = nullptr;
        for (const tolvek::ZipEntry& other : zip.entries)
            if (lower(other.name) == cab_name) {
                cabinet = &other;
                break;
            }
        if (!cabinet) {
            scan.notes.push_back(path + ": " + entry.name + " without its data1.cab");
            continue;
        }
        std::vector<std::uint8_t> hdr;
        std::vector<std::uint8_t> cab;
        // The cabinet is read only after the header succeeded, so `error` belongs to the read that
        // failed.
        if (tolvek::zip_read_entry(zip, entry, hdr, error, source::kHeaderLimit) &&
            tolvek::zip_read_entry(zip, *cabinet, cab, error, kMaxPatchCabinetBytes)) {
            take_from_cabinet(scan, path + ": " + entry.name, hdr, cab);
        } else {
            scan.notes.push_back(path + ": " + error);
            keep_first_error(scan, error);
        }
    }
    // This count includes what the cabinets inside the ZIP gave.
    scan.notes.push_back(path + ": ZIP, " + std::to_string(zip.entries.size()) + " entries, " +
                         std::to_string(scan.taken.size() - before) + " taken in all");
    tolvek::zip_close(zip);
}

void take_from_hdr(PatchScan& scan, const std::string& path) {
    const fs::path header(platform::u8path(path));
    std::string cabinet;
    std::error_code ec;
    // The folder is searched because the cabinet's name may be spelled in another case. A bare
    // file name has no parent path, so the working directory is searched. If the folder cannot be
    // listed the loop does not run, and the cabinet counts as absent.
    for (const fs::directory_entry& entry :
         fs::directory_iterator(header.parent_path().empty() ? fs::path(".") : header.parent_path(), ec))
        if (lower(platform::u8text(entry.path().filename())) == "data1.cab") {
            cabinet = platform::u8text(entry.path());
            break;
        }
    std::vector<std::uint8_t> hdr;
    std::vector<std::uint8_t> cab;
    if (cabinet.empty()) {
        scan.notes.push_back(path + ": no data1.cab beside it");
        return;
    }
    // Each is refused by its size before it is read.
    for (std::string why :
         {read_capped(path, source::kHeaderLimit, hdr), read_capped(cabinet, kMaxPatchCabinetBytes, cab)})
        if (!why.empty()) {
            scan.notes.push_back(why);
            keep_first_error(scan, why);
            return;
        }
    take_from_cabinet(scan, path, hdr, cab);
}

PatchFiles gather_patch12_files(const std::string& source, const std::string& destination) {
    PatchScan scan;
    int count = 0;
    scan.table = known_game_files(&count);
    scan.row_count = count;
    PatchFiles result;
    bool recognisable = true;
    // One row without usable fingerprints is enough to give up: that row could not be taken, and
    // an incomplete set is refused at the end anyway.
    for (int i = 0; i < count && recognisable; ++i)
        if (!has_fingerprints(scan.table[i]) || !scan.table[i].sha256_12 || !*scan.table[i].sha256_12) {
            recognisable = false;
            // Shared by all calls in the process. The exchange lets exactly one of them print,
            // even when several threads get here together.
            static std::atomic<bool> said{false};
            if (!said.exchange(true)) {
                std::printf(
                    "kv3: setup: the 1.2 patch's fingerprints are not in this build; "
                    "no patch can be recognised\n");
                std::fflush(stdout);
            }
        }

    std::error_code ec;
    const fs::file_status st = fs::status(platform::u8path(source), ec);
    // A file can only be taken by its fingerprints: without them nothing of
    // the patch is read (a hostile one could take minutes and gigabytes).
    if (!recognisable) {
        scan.notes.push_back(source + ": not read, no file of it could be recognised");
    } else if (!ec && fs::is_directory(st)) {
        walk_folder(scan, source);
    } else {
        std::uint8_t head[4] = {};
        std::size_t got = 0;
        if (std::FILE* f = platform::open_regular_file(source)) {
            got = std::fread(head, 1, 4, f);
            std::fclose(f);
        }
        // With fewer than four bytes, the rest of `head` is zero filling and must not be compared.
        if (got < 4)
            scan.notes.push_back(source + ": cannot be read");
        else if (head[0] == 0x50 && head[1] == 0x4B && head[2] == 0x03 && head[3] == 0x04)
            take_from_zip(scan, source);
        else if (head[0] == 0x49 && head[1] == 0x53 && head[2] == 0x63 && head[3] == 0x28)
            take_from_hdr(scan, source);
        else if (head[0] == 0x4D && head[1] == 0x5A)
            take_from_zip(scan, source);
        else
            scan.notes.push_back(source + ": not a ZIP, a folder or a data1.hdr");
    }

    result.found = static_cast<std::int32_t>(scan.taken.size());
    result.notes = scan.notes;
    // One file short is a failure, so the destination never gets a part of the patch. An empty
    // table would otherwise pass as 0 of 0.
    if (result.found < scan.row_count || scan.row_count == 0) {
        result.message = "the patch's 1.2 files not found in " + source + " (" +
                         std::to_string(result.found) + " of " + std::to_string(scan.row_count) + ")";
        if (!scan.first_error.empty()) result.message += "; " + scan.first_error;
        return result;
    }

    // Differs from the old game: the new copy is built in the staging
    // machinery's stage and swapped in, so a failed rename leaves the earlier
    // patch folder (which the game reads) in place instead of removing it first.
    const std::string fresh = tolvek::stage_folder(destination);
    // A run that was broken off may have left a stage behind, and its files would be swapped in
    // with the new ones.
    tolvek::remove_tree(platform::u8path(fresh));
    for (const auto& [row, bytes] : scan.taken) {
        // The place comes from the table's own name, not from the candidate's, so the source has
        // no say in where a file is written.
        const fs::path file = platform::u8path(fresh) / scan.table[row].name;
        fs::create_directories(file.parent_path(), ec);
        const std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        // Also catches a folder that could not be made above, whose error code is not looked at.
        if (!platform::replace_file(file, view, ".part")) {
            result.message = "cannot write " + platform::u8text(file);
            tolvek::remove_tree(platform::u8path(fresh));
            return result;
        }
    }
    // The patch folder is this step's own: whatever it holds is replaced, so
    // the swap asks for no mark in it (an empty name is the folder itself).
    if (!tolvek::swap_in_stage(fresh, destination, "", ec)) {
        result.message = "cannot rename " + fresh + " to " + destination + ": " + ec.message();
        return result;
    }
    result.ok = true;
    return result;
}

}  // namespace korv3
