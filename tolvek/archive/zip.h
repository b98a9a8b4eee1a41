#pragma once
// The program's own small zip reader, for whole zips that are listed and whose
// entries are taken out in memory one at a time: mods and mod worlds handed in
// as .zip, install sources, game-data JSON inside zips. Stored and deflated
// entries only; anything more goes through ArchiveReader.
//
// Limits: the file must be under 2 GiB, at most 65,535 entries, no zip64, one
// disk. Sizes and offsets in the zip are not trusted: an entry is never read or
// inflated past what the file holds and what its directory record states.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace tolvek {

struct ZipEntry {
    std::string name;                // as stored (no code-page conversion), every '\' turned into '/'
    std::uint32_t method = 0;        // 0 stored, 8 deflate; others are listed but cannot be read
    std::uint32_t crc = 0;           // CRC-32 from the central directory
    std::uint32_t packed_size = 0;   // compressed size from the central directory
    std::uint32_t size = 0;          // uncompressed size from the central directory
    std::int32_t header_offset = 0;  // local header position, corrected for bytes in front of the zip;
                                     // negative when the directory points before the file's start
};

struct ZipFile {
    std::FILE* file = nullptr;      // owned; none when the open failed
    std::vector<ZipEntry> entries;  // central-directory order, folders left out
};

// Opens a zip by its path (a std::string is taken as UTF-8) and lists its
// entries. False means the file is not a zip this reader can list; no text.
// Call zip_close afterwards whether or not the open succeeded.
bool zip_open(ZipFile& zip, const std::filesystem::path& path);

// Lists the entries of a zip held in memory, by the same rules as zip_open;
// no file is opened, so its entries cannot be read with zip_read_entry.
bool zip_list_memory(ZipFile& zip, const void* data, std::size_t size);

// Replaces `out` with the entry's uncompressed bytes. On failure sets `error` to
// the entry's name followed by what went wrong, and leaves `out` unspecified.
// An entry whose stated size is above `max_bytes`, or above what deflate can
// make of its packed bytes (kMaxDeflateRatio), is refused before anything is
// allocated or inflated.
bool zip_read_entry(ZipFile& zip, const ZipEntry& entry, std::vector<std::uint8_t>& out, std::string& error,
                    std::size_t max_bytes);
// The same with no cap but the entry's stated size (at most 4 GiB - 1).
bool zip_read_entry(ZipFile& zip, const ZipEntry& entry, std::vector<std::uint8_t>& out, std::string& error);

// The most deflate can expand its input: a 258-byte match costs at least two
// bits, so no stream inflates to more than 1032 times its size (a few bytes of
// block header aside).
inline constexpr std::uint64_t kMaxDeflateRatio = 1032;

// Closes the file when one is open and forgets the entries.
void zip_close(ZipFile& zip);

// Inflates raw deflate data (no zlib header) into `out`, sized to the output.
// With `expected_size` > 0 the output must be exactly that long. With 0 the size
// is open and the output may be at most `limit` bytes (0 allows only empty
// output). Output space grows as output is produced, never past those bounds.
// A stream that stops early after taking all of the input counts as complete;
// callers check the result (zip entries by their size and CRC).
bool inflate_to_vector(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& out,
                       std::size_t expected_size, std::size_t limit);

// Inflates raw deflate data of open size, keeping its first `limit` bytes in
// `out` after what `out` holds already, which stays (a file inflated chunk by
// chunk into its own room, with no copy of each chunk), and counting the rest
// in *past without keeping it (0 when there is none), so that a caller can say
// how long a stream that is too long really is. False when the data is not
// deflate data; the same completeness rule as above.
bool inflate_counting_after(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& out,
                            std::size_t limit, std::uint64_t* past);
// The same, the output kept in rooms the caller gives as it comes:
// `room`(kept, length) answers where the next of the `limit` bytes kept go
// (`kept` counting them on from where it stood) and sets `length` to how many
// may go there in a row. For output that is read and its room used
// again while the stream is still inflated.
bool inflate_counting_through(const std::uint8_t* data, std::size_t size, std::uint64_t limit,
                              std::uint64_t* past, std::uint64_t& kept,
                              const std::function<std::uint8_t*(std::uint64_t, std::size_t&)>& room);

// The CRC-32 of zip (reflected 0xEDB88320, start 0xFFFFFFFF, final complement);
// 0 for an empty buffer.
std::uint32_t zip_crc32(const std::uint8_t* data, std::size_t size);

}  // namespace tolvek
