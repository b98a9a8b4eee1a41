#pragma once
// kv3-install.txt: the record an install made by the setup carries in its top
// folder. Its presence marks a folder the setup may install over.

#include <cstdint>
#include <string>

namespace korv3 {

inline constexpr const char* kInstallRecordName = "kv3-install.txt";

// The disc install's record.
std::string disc_install_record(const std::string& source, const std::string& version, std::int32_t files,
                                std::int32_t movies, bool expansion);

// The record of an install from a found copy; `compact` with the list's name
// (which may be empty) for a compact copy.
std::string source_install_record(const std::string& path, std::int32_t files, bool compact,
                                  const std::string& compact_name);

// Writes the text in one write as folder/kv3-install.txt, making the folder;
// false with "cannot write " + the path in *error.
bool write_install_record(const std::string& folder, const std::string& text, std::string* error);

// True when the folder holds the record: a regular file, not a link, whose
// first line begins "Installed by kv3 ".
bool holds_install_record(const std::string& folder);

}  // namespace korv3
