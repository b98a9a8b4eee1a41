#pragma once
// The file sources through which the mod check hands a mod's files to the JSON
// readers of game data: each takes a file name and gives the file's bytes as a
// text, empty when the file cannot be read. A zip source reads from the open
// zip it was made over, which must outlive it.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tolvek/archive/zip.h"

namespace korv3 {

using FileSource = std::function<std::string(const std::string& name)>;

// The file whose path is `base` with the name appended (no separator added).
FileSource read_from_folder(std::string base);

// The first entry of `entries`, in order, whose lower-cased name equals the
// name asked for and that reads.
FileSource read_from_zip_list(tolvek::ZipFile& zip, const std::vector<tolvek::ZipEntry>& entries);

// The entry that `by_lower_name` gives for the lower-cased name asked for.
FileSource read_from_zip_map(tolvek::ZipFile& zip,
                             const std::map<std::string, tolvek::ZipEntry>& by_lower_name);

}  // namespace korv3
