#pragma once
// The cabinet pair of the old game's disc installer: the header file (the file
// table) and the cabinet file (the data). Files are listed from the header
// alone, or taken out one at a time, inflated and checked against their MD5.
// Files split across volumes and obfuscated files are refused, never decoded.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tolvek {

struct CabFile {
    std::string name;                // directory and file name joined with "/"
    std::vector<std::uint8_t> data;  // the inflated bytes
};

struct CabListing {
    std::string name;
    std::uint64_t size = 0;  // the expanded size
};

// Takes every file of the header out of the cabinet: `read`(offset, length,
// out) copies cabinet bytes (asked only inside cab_size), `take` receives each
// file in header order and answers false to stop. False with the sentence in
// *error at the first failure.
bool read_installshield_cab(const std::vector<std::uint8_t>& header, std::uint64_t cab_size,
                            const std::function<bool(std::uint64_t, std::uint64_t, std::uint8_t*)>& read,
                            const std::function<bool(CabFile&&)>& take, std::string* error);

// The same over a cabinet held in memory, appending every file to *files.
bool read_installshield(const std::vector<std::uint8_t>& hdr, const std::vector<std::uint8_t>& cab,
                        std::vector<CabFile>* files, std::string* error);

// Appends each file's name and expanded size; reads no cabinet data.
bool list_installshield(const std::vector<std::uint8_t>& hdr, std::vector<CabListing>& files, std::string* error);

}  // namespace tolvek
