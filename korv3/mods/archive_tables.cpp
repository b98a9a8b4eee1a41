#include "korv3/mods/archive_tables.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <system_error>
#include <utility>

#include "draxel/qarchive/archive.h"
#include "draxel/qpaths/mounts.h"
#include "draxel/qutil/compat.h"
#include "korv3/mods/ascii_text.h"
#include "korv3/mods/mod_import.h"
#include "platform/os/utf8_path.h"
#include "upgrades/editor/archive_image.h"

namespace korv3 {

namespace {

namespace fs = std::filesystem;

// Every record checked as its bytes would be copied out; the bytes themselves
// only with `with_data` (the names alone need none of them read).
bool read_all(qutl::Archive& a, std::uint64_t file_size, std::vector<ArchiveEntry>& entries, bool with_data) {
    // Records may share their bytes, so many of them could name the whole file
    // each: all they copy out together never exceeds the bytes that hold them.
    std::uint64_t copied = 0;
    for (std::int32_t i = 0; i < a.count; ++i) {
        const qutl::ArchiveEntry& record = a.index[i];
        if (record.offset < 0 || static_cast<std::uint64_t>(record.offset) > file_size ||
            record.size > file_size - static_cast<std::uint64_t>(record.offset))
            return false;
        copied += record.size;
        if (copied > file_size) return false;
        ArchiveEntry entry;
        entry.name.assign(record.name, static_cast<std::size_t>(
                                           std::find(record.name, record.name + 64, '\0') - record.name));
        std::uint32_t size = record.size;
        if (with_data) entry.data.resize(record.size);
        // Without a buffer the reader checks the record against its data and reads nothing.
        if (a.read_entry(i, with_data ? entry.data.data() : nullptr, &size) != 0) return false;
        entries.push_back(std::move(entry));
    }
    return true;
}

// Lists the regular files directly in `folder` (links skipped) as `prefix` +
// name, and its subfolders (links skipped) into `subfolders`.
void list_one_level(const fs::path& folder, const std::string& prefix, std::vector<std::string>& files,
                    std::vector<std::pair<fs::path, std::string>>* subfolders) {
    // From the lists the game's lookups hold when they hold this folder's:
    // only an entry whose kind the listing did not tell is looked at.
    std::vector<std::string> names;
    std::vector<platform::FolderCursor::Entry> kinds;
    if (held_folder_entries(platform::u8generic(folder), names, kinds)) {
        using Entry = platform::FolderCursor::Entry;
        for (std::size_t i = 0; i < names.size(); ++i) {
            Entry kind = kinds[i];
            if (kind == Entry::unknown) {
                std::error_code status_ec;
                const fs::file_status own = fs::symlink_status(folder / names[i], status_ec);
                if (fs::is_symlink(own)) continue;
                kind = fs::is_regular_file(own) ? Entry::file : fs::is_directory(own) ? Entry::folder : kind;
            }
            if (kind == Entry::file)
                files.push_back(prefix + names[i]);
            else if (subfolders != nullptr && kind == Entry::folder)
                subfolders->emplace_back(folder / names[i], prefix + names[i] + "/");
        }
        return;
    }
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const fs::path& p = it->path();
        // Asked of the entry, which keeps the kind the listing told, instead
        // of the disk twice for each name.
        std::error_code status_ec;
        if (it->is_symlink(status_ec)) continue;
        const std::string name = platform::u8text(p.filename());
        if (it->is_regular_file(status_ec))
            files.push_back(prefix + name);
        else if (subfolders != nullptr && it->is_directory(status_ec))
            subfolders->emplace_back(p, prefix + name + "/");
    }
}

}  // namespace

bool archive_entries_of_bytes(std::string_view bytes, std::vector<ArchiveEntry>& entries) {
    entries.clear();
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    std::vector<qutl::ArchiveEntry> records;
    std::int64_t data_limit = 0;
    if (!qutl::read_index_of_bytes(data, bytes.size(), records, &data_limit)) return false;
    // The checks read_all makes of an open archive's records, in its order.
    const std::uint64_t file_size = bytes.size();
    std::uint64_t copied = 0;
    for (const qutl::ArchiveEntry& record : records) {
        if (record.offset < 0 || static_cast<std::uint64_t>(record.offset) > file_size ||
            record.size > file_size - static_cast<std::uint64_t>(record.offset) ||
            std::int64_t{record.offset} + record.size > data_limit) {
            entries.clear();
            return false;
        }
        copied += record.size;
        if (copied > file_size) {
            entries.clear();
            return false;
        }
        ArchiveEntry entry;
        entry.name.assign(record.name, static_cast<std::size_t>(
                                           std::find(record.name, record.name + 64, '\0') - record.name));
        entry.data.assign(data + record.offset, data + record.offset + record.size);
        entries.push_back(std::move(entry));
    }
    return true;
}

namespace {

bool read_entries(std::string_view path, std::vector<ArchiveEntry>& entries, bool with_data) {
    entries.clear();
    // Differs from the old game: the refusal of paths outside the game's folders
    // is lifted for this thread alone, not switched off for the whole process
    // while other threads run.
    UnconfinedScope unconfined;
    std::error_code ec;
    // A relative path is the caller's own, never a game path through the mounts.
    const fs::path full = fs::absolute(platform::u8path(path), ec);
    if (ec) return false;
    const std::uintmax_t file_size = fs::file_size(full, ec);
    if (ec) return false;
    qutl::Archive a;
    a.init();
    bool ok = a.open(platform::u8text(full).c_str());
    if (ok) ok = read_all(a, file_size, entries, with_data);
    a.destroy();
    if (!ok) entries.clear();
    return ok;
}

}  // namespace

bool read_archive_entries(std::string_view path, std::vector<ArchiveEntry>& entries) {
    return read_entries(path, entries, true);
}

namespace {

// The entries by their lower-cased names; false when two names are equal but for case.
bool index_by_name(const std::vector<ArchiveEntry>& entries, std::map<std::string, const ArchiveEntry*>& out) {
    for (const ArchiveEntry& e : entries)
        if (!out.emplace(ascii_lower(e.name), &e).second) return false;
    return true;
}

bool write_entries_file(const std::string& path, const std::vector<const ArchiveEntry*>& list) {
    qutl::Archive a;
    a.init();
    bool ok = a.create(path.c_str());
    for (std::size_t i = 0; ok && i < list.size(); ++i)
        ok = a.add_entry(list[i]->name.c_str(), list[i]->data.data(), static_cast<std::uint32_t>(list[i]->data.size()));
    a.close();
    ok = ok && a.write_failed == 0;
    a.destroy();
    return ok;
}

bool reads_back_as(const std::string& path, const std::vector<const ArchiveEntry*>& list) {
    std::vector<ArchiveEntry> back;
    if (!read_archive_entries(path, back) || back.size() != list.size()) return false;
    for (std::size_t i = 0; i < list.size(); ++i)
        if (ascii_lower(back[i].name) != ascii_lower(list[i]->name) || back[i].data != list[i]->data) return false;
    return true;
}

}  // namespace

EntriesFileResult entries_from_archive(const std::string& copy_path, const std::string& game_path) {
    // For the archive writer as well as the reads: both paths lie outside the game's folders.
    UnconfinedScope unconfined;
    EntriesFileResult result;
    std::vector<ArchiveEntry> copy;
    std::vector<ArchiveEntry> game;
    if (!read_archive_entries(copy_path, copy) || !read_archive_entries(game_path, game)) return result;
    std::map<std::string, const ArchiveEntry*> copy_names;
    std::map<std::string, const ArchiveEntry*> game_names;
    if (!index_by_name(copy, copy_names) || !index_by_name(game, game_names)) return result;

    std::vector<const ArchiveEntry*> list;
    std::int32_t changed = 0;
    std::int32_t added = 0;
    for (const ArchiveEntry& e : copy) {
        const auto it = game_names.find(ascii_lower(e.name));
        if (it == game_names.end()) {
            ++added;
        } else if (it->second->data == e.data) {
            continue;
        } else {
            ++changed;
        }
        list.push_back(&e);
    }
    std::error_code ec;
    if (list.empty()) {
        if (fs::remove(platform::u8path(copy_path), ec) && !ec) result.status = 1;
        return result;
    }
    const std::string entries_path = copy_path + ".entries";
    const fs::file_status there = fs::symlink_status(platform::u8path(entries_path), ec);
    if (ec ? ec != std::errc::no_such_file_or_directory : fs::exists(there)) return result;
    if (write_entries_file(entries_path, list) && reads_back_as(entries_path, list)) {
        if (fs::remove(platform::u8path(copy_path), ec) && !ec) {
            result = {2, changed, added};
            return result;
        }
    }
    fs::remove(platform::u8path(entries_path), ec);
    return result;
}

std::vector<std::string> read_archive_table(std::string_view path) {
    std::vector<ArchiveEntry> entries;
    std::vector<std::string> names;
    if (!read_entries(path, entries, false)) return names;
    for (ArchiveEntry& e : entries) names.push_back(std::move(e.name));
    return names;
}

std::string archive_of_entries_file(std::string_view path) {
    if (path.size() < 12 || ascii_lower(path.substr(path.size() - 12)) != ".qbd.entries")
        return std::string();
    return std::string(path.substr(0, path.size() - 8));
}

bool is_reader_archive(std::string_view path) {
    std::string p = ascii_lower(path);
    std::replace(p.begin(), p.end(), '\\', '/');
    if (p.size() < 4 || p.compare(0, 4, "qbd/") != 0) return false;
    if (p.size() < 4 || p.compare(p.size() - 4, 4, ".qbd") != 0) return false;
    if (std::count(p.begin(), p.end(), '/') >= 3) return false;
    const std::string last = p.substr(p.rfind('/') + 1);
    return last.size() >= 6 && last.compare(0, 6, "reader") == 0;
}

std::vector<std::string> list_reader_files(std::string_view folder) {
    std::vector<std::string> files;
    const std::string qbd = find_ignoring_case(folder, "qbd");
    if (qbd.empty()) return files;
    // A folder whose names the lookups hold is one; another is looked at.
    std::vector<std::string> names;
    std::vector<platform::FolderCursor::Entry> kinds;
    std::error_code ec;
    if (!held_folder_entries(qbd, names, kinds) && !fs::is_directory(platform::u8path(qbd), ec)) return files;
    const fs::path qbd_path(platform::u8path(qbd));
    const std::string prefix = platform::u8text(qbd_path.filename()) + "/";
    std::vector<std::pair<fs::path, std::string>> subfolders;
    list_one_level(qbd_path, prefix, files, &subfolders);
    for (const auto& [sub, sub_prefix] : subfolders) list_one_level(sub, sub_prefix, files, nullptr);
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<std::uint8_t> apply_changed_entries(std::vector<std::uint8_t> image,
                                                std::string_view entries_path, std::int32_t* counter,
                                                std::string* reason) {
    std::vector<ArchiveEntry> entries;
    if (!read_archive_entries(entries_path, entries)) {
        if (reason != nullptr) *reason = "its changed entries do not read";
        return {};
    }
    for (const ArchiveEntry& entry : entries) {
        image = archive_set_entry(image, entry.name, entry.data, true);
        if (image.empty()) {
            if (reason != nullptr) *reason = "the game's own archive does not read (its table)";
            return {};
        }
        if (counter != nullptr) ++*counter;
    }
    return image;
}

}  // namespace korv3
