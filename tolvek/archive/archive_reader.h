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
    // Reads the archive from a byte source, any format and compression.
    bool open_stream(ByteSource source);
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

    const std::string& error() const { return error_; }

private:
    struct State;
    bool open_source(ByteSource source, bool iso_only, const char* fallback);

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
