#pragma once
// The old game's disc in whatever form the player points to: a raw image of
// 2352-byte sectors, a plain ISO image of 2048-byte sectors, a CUE sheet
// (its first data track), or a folder (the disc in a drive, or a copy). The
// ISO 9660 tree is walked here, with fixed limits; images are only read.

#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "platform/os/regular_file.h"

namespace tolvek {

struct DiscFile {
    std::string name;           // path inside the source, "/" between parts
    std::uint64_t size = 0;     // bytes (the largest value when a folder's file size cannot be read)
    std::uint64_t sector = 0;   // first sector of the data, from the data track's start; 0 in a folder
};

class DiscImage {
public:
    DiscImage() = default;
    ~DiscImage();
    DiscImage(const DiscImage&) = delete;
    DiscImage& operator=(const DiscImage&) = delete;

    // Opens the source once and lists its files. False with the sentence in
    // *error (the failing path first, as in "disc.iso: a damaged directory").
    bool open(const std::string& path, std::string* error);
    // The first file whose name equals `name` when both are lowered.
    const DiscFile* find(const std::string& name) const;
    // Copies `length` bytes of the file from `offset` on; false when they do
    // not all lie inside the file or cannot be read.
    bool read_file(const DiscFile& file, std::uint64_t offset, std::uint64_t length, std::uint8_t* out);
    // Whether the image holds every byte the file's record claims (a folder's
    // files always do): a damaged directory can claim gigabytes in an image of
    // a few kilobytes.
    bool holds(const DiscFile& file) const;
    // Reads the whole file into `out` (replacing what it held): `too_large`,
    // with nothing allocated or read, when it claims more than `max_bytes`;
    // `failed` when the image does not hold what it claims or it does not read.
    platform::ReadWhole read_whole(const DiscFile& file, std::size_t max_bytes,
                                   std::vector<std::uint8_t>& out);
    // "folder", "ISO image" or "raw image (2352-byte sectors)".
    std::string describe_raw() const;

    std::string cue_path;
    std::string folder;
    std::FILE* image = nullptr;
    std::int64_t track_offset = 0;
    std::int32_t sector_size = 2048;
    std::int32_t data_offset = 0;
    std::vector<DiscFile> entries;

private:
    bool read_sectors(std::uint64_t sector, std::uint32_t offset, std::uint64_t length, std::uint8_t* out);
    bool read_directory(std::uint64_t extent, std::uint64_t length, const std::string& prefix, std::int32_t depth);
    void list_folder();

    std::uint64_t image_bytes_ = 0;   // the image file's size, measured when it opened
    std::set<std::uint64_t> walked_;  // directory extents already on the walk
    std::vector<std::uint8_t> raw_;   // whole raw sectors read at once
};

inline constexpr int kDiscMaxDepth = 8;
inline constexpr std::uint64_t kDiscMaxDirectoryBytes = 16777216;
inline constexpr std::size_t kDiscMaxFiles = 100000;
inline constexpr std::size_t kDiscMaxDirectories = 10000;
inline constexpr std::size_t kDiscMaxFolderSteps = 100000;

}  // namespace tolvek
