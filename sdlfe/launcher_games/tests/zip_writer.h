/*
 * Builds a zip archive wholly in memory, without touching the disk. zip_bytes walks the items in
 * order, and libarchive hands its output to a callback that appends it to one string. For each
 * item the entry is described first, then its header is written, then any data, and the string is
 * complete once the archive is closed.
 */
#pragma once
// Test zips written with libarchive from a table of entries.

#include <archive.h>
#include <archive_entry.h>

#include <string>
#include <vector>

namespace kv3test {

struct ZipItem {
    enum Kind { file, folder, link };
    std::string name;
    std::string data;  // a link's target for a link
    Kind kind = file;
};

inline std::string zip_bytes(const std::vector<ZipItem>& items) {
    std::string out;
    archive* a = archive_write_new();
    archive_write_set_format_zip(a);
    archive_write_set_bytes_per_block(a, 0);
    // The lambda captures nothing so that it converts to the plain function pointer libarchive
    // takes; the string reaches it as the client data pointer instead. Returning n reports the
    // whole buffer as taken.
    archive_write_open2(
        a, &out, nullptr,
        [](archive*, void* self, const void* buffer, size_t n) -> la_ssize_t {
            static_cast<std::string*>(self)->append(static_cast<const char*>(buffer), n);
            return static_cast<la_ssize_t>(n);
        },
        nullptr, nullptr);
    for (const ZipItem& item : items) {
        archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, item.name.c_str());
        if (item.kind == ZipItem::folder) {
            archive_entry_set_filetype(e, AE_IFDIR);
            archive_entry_set_perm(e, 0755);
        } else if (item.kind == ZipItem::link) {
            archive_entry_set_filetype(e, AE_IFLNK);
            archive_entry_set_symlink(e, item.data.c_str());
            archive_entry_set_perm(e, 0777);
        } else {
            archive_entry_set_filetype(e, AE_IFREG);
            archive_entry_set_perm(e, 0644);
            archive_entry_set_size(e, static_cast<la_int64_t>(item.data.size()));
        }
        archive_write_header(a, e);
        // A link's target already went into its entry, and a folder's data is ignored.
        if (item.kind == ZipItem::file) archive_write_data(a, item.data.data(), item.data.size());
        archive_entry_free(e);
    }
    archive_write_close(a);
    archive_write_free(a);
    return out;
}

}  // namespace kv3test
