#pragma once
// The one shape of every setup step: inputs and a progress callback in, one
// result with a sentence for the user out.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tolvek/manifest/files_record.h"

namespace korv3::setup {

struct Progress {
    std::string label;
    double fraction = 0.0;
    std::string detail;
};

struct Result {
    bool ok = false;
    bool cancelled = false;
    std::string message;
    std::string details;
    std::vector<std::string> notes;
    std::string folder;
    std::string version;
    bool expansion = false;
    std::int32_t files = 0;
    std::int32_t movies = 0;
    std::int32_t tracks = 0;
    std::uint64_t bytes = 0;
    // The sums of the files the step wrote, taken as it wrote them, by their
    // names in `folder`: a later record of the folder's files reads none of
    // those that are still as written.
    tolvek::WrittenSums written{};
    // The step wrote the record of the files in `folder` itself, after the
    // last file it put there: nobody need write it again.
    bool recorded = false;
};

using ProgressFn = std::function<bool(const Progress&)>;

// The callback itself when it holds a function, else one that always goes on.
ProgressFn forward_only(const ProgressFn& progress);

// The size in mebibytes, rounded to the nearest (halves up), + " MB".
std::string mb_text(std::uint64_t bytes);

}  // namespace korv3::setup
