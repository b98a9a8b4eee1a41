#pragma once
// Reading release archives, update packages, mods handed in as archives and
// images of the old game's disc, through one small pull interface: open, step
// to the next entry, read the entry's bytes.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "tolvek/archive/byte_source.h"

namespace tolvek {

// The archive formats and compression filters one caller accepts; a caller
// that reads outside files names what it needs, so a format it never meant to
// read (an mtree text that stats and opens paths of the machine, say) or a
// filter that would run an outside program is never tried on them.
struct ArchiveKinds {
    enum Format : unsigned {
        zip = 1u << 0,
        sevenzip = 1u << 1,
        rar = 1u << 2,
        rar5 = 1u << 3,
        tar = 1u << 4
    };
    enum Filter : unsigned { gzip = 1u << 0, bzip2 = 1u << 1, xz = 1u << 2 };
    unsigned formats = 0;
    unsigned filters = 0;
};

class ArchiveReader {
public:
    struct Entry {
        std::string name;        // path inside the archive, every '\' turned into '/'
        std::int64_t size = -1;  // -1 when the archive does not tell it
        bool is_folder = false;
        bool is_other = false;   // neither folder nor plain file, or a hard or symbolic link
        std::uint16_t mode = 0;  // permission bits, without the file-type bits
    };

    ArchiveReader();
    ~ArchiveReader();
    ArchiveReader(const ArchiveReader&) = delete;
    ArchiveReader& operator=(const ArchiveReader&) = delete;

    // Opens a file by its UTF-8 path, any format and compression libarchive knows.
    bool open(const std::string& path);
    // The same with only the given formats and filters; a filter the library
    // could only offer through an outside program is left out.
    bool open(const std::string& path, const ArchiveKinds& kinds);
    // Reads the archive from bytes in memory, which must outlive the reader,
    // with only the given formats and filters; it can seek as in a file.
    bool open_memory(const void* data, std::size_t size, const ArchiveKinds& kinds);
    // Reads the archive from a byte source, any format and compression.
    bool open_stream(ByteSource source);
    bool open_stream(ByteSource source, const ArchiveKinds& kinds);
    // Reads an ISO 9660 image from a byte source; images with non-zero reserved
    // fields in their primary volume descriptor are accepted too.
    bool open_iso(ByteSource source);

    // Steps to the next entry. False at the end (error untouched) or on failure.
    bool next(Entry& entry);
    // The next bytes of the current entry: 0 at its end, -1 on failure or when no
    // entry has been delivered.
    std::int64_t read(void* buffer, std::size_t size);
    // A byte source reading the current entry; valid while this reader lives.
    ByteSource entry_stream();
    // Bytes of the archive itself consumed so far (before decompression).
    std::int64_t bytes_read() const;
    // The kinds of the archive open now, once a header of it was read: the
    // family of the format that took it and the filters it is read through.
    // Opened again with only these, the same bytes read the same; nothing
    // (no format) when not known or not among the kinds above.
    ArchiveKinds kinds_found() const;

    const std::string& error() const { return error_; }

private:
    struct State;
    bool open_source(ByteSource source, bool iso_only, const ArchiveKinds* kinds, const char* fallback);
    bool open_path(const std::string& path, const ArchiveKinds* kinds);
    bool new_handle(const ArchiveKinds* kinds);

    std::unique_ptr<State> state_;
    std::string error_;
};

// Serves the bytes of an ISO 9660 image with the reserved fields of its primary
// volume descriptors set to zero. Reads the image's first 64 KiB at once.
ByteSource reserved_fields_cleared(ByteSource source);

// Turns a raw 2352-byte-sector CD image into its 2048-byte data sectors;
// data_offset is 16 for Mode 1 sectors and 24 for Mode 2 Form 1.
ByteSource cooked_sectors(ByteSource source, std::uint32_t data_offset);

// True when the name ends in one of the archive or disc-image extensions.
bool is_archive_name(std::string_view name);

}  // namespace tolvek
