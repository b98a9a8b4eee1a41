#pragma once
// The archive library's functions that the program calls, reached through one
// table. On Linux the library is loaded the first time an archive is opened or
// written, not at the program's start: with the compressors, the crypto and the
// text libraries it pulls in, loading it costs more than the rest of a short
// run such as a folder look or a version query. On Windows the library is
// linked in statically and the table holds the functions' own addresses.
//
// Include this only from the .cpp files that call the library (it includes the
// library's own headers for the types and constants).

#include <memory>
#include <string>

#include <archive.h>
#include <archive_entry.h>

namespace tolvek {

// Every function of the library the program calls, one row each.
#define KV3_ARCHIVE_FUNCTIONS(X)          \
    X(archive_entry_filetype)             \
    X(archive_entry_free)                 \
    X(archive_entry_hardlink)             \
    X(archive_entry_new)                  \
    X(archive_entry_pathname)             \
    X(archive_entry_perm)                 \
    X(archive_entry_set_filetype)         \
    X(archive_entry_set_mtime)            \
    X(archive_entry_set_pathname_utf8)    \
    X(archive_entry_set_perm)             \
    X(archive_entry_set_size)             \
    X(archive_entry_size)                 \
    X(archive_entry_size_is_set)          \
    X(archive_entry_symlink)              \
    X(archive_error_string)               \
    X(archive_filter_bytes)               \
    X(archive_filter_code)                \
    X(archive_filter_count)               \
    X(archive_format)                     \
    X(archive_read_data)                  \
    X(archive_read_free)                  \
    X(archive_read_new)                   \
    X(archive_read_next_header)           \
    X(archive_read_open)                  \
    X(archive_read_open_fd)               \
    X(archive_read_open_memory)           \
    X(archive_read_support_filter_all)    \
    X(archive_read_support_filter_bzip2)  \
    X(archive_read_support_filter_gzip)   \
    X(archive_read_support_filter_xz)     \
    X(archive_read_support_format_7zip)   \
    X(archive_read_support_format_all)    \
    X(archive_read_support_format_iso9660) \
    X(archive_read_support_format_rar)    \
    X(archive_read_support_format_rar5)   \
    X(archive_read_support_format_tar)    \
    X(archive_read_support_format_zip)    \
    X(archive_set_error)                  \
    X(archive_write_close)                \
    X(archive_write_data)                 \
    X(archive_write_free)                 \
    X(archive_write_header)               \
    X(archive_write_new)                  \
    X(archive_write_open_filename)        \
    X(archive_write_set_format_option)    \
    X(archive_write_set_format_zip)

struct ArchiveLibrary {
#define KV3_ARCHIVE_MEMBER(name) decltype(&::name) name = nullptr;
    KV3_ARCHIVE_FUNCTIONS(KV3_ARCHIVE_MEMBER)
#undef KV3_ARCHIVE_MEMBER
};

// What one load of the library gave: every function, or none and a sentence
// naming the library and why it could not be had.
struct ArchiveLibraryLoad {
    std::shared_ptr<const ArchiveLibrary> functions;
    std::string error;
};

// The name the library is loaded by on Linux.
inline constexpr const char* kArchiveLibraryName = "libarchive.so.13";

// Loads the library by `soname` and looks up every function of the table; the
// library stays loaded for the life of the process. On Windows the name is not
// used: the table holds the linked functions.
ArchiveLibraryLoad load_archive_library(const char* soname);

// The table of the library loaded by its usual name, loaded on the first call
// from any thread and kept.
const ArchiveLibraryLoad& archive_library();

}  // namespace tolvek
