#pragma once
// This game's verdict on what the user pointed to: which game, what kind of
// copy, how it is reached, and one sentence for the user.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "korv3/source/source_rules.h"
#include "tolvek/sources/scan_source.h"

namespace korv3::source {

// One archive or disc image to pass through inside a source.
struct Layer {
    std::int32_t kind = 0;  // 0 an archive, 1 a disc image of 2048-byte sectors, 2 a raw image
    std::string name;       // the entry's name in the enclosing archive
    std::int32_t data_offset = 16;
};

struct Found {
    std::int32_t kind = 0;  // 0 nothing usable, 1 an installed copy, 2 the disc's files
    GameCode game = none;
    std::string path;                   // where the copy was found
    std::vector<Layer> layers;          // outermost first
    std::string prefix;                 // the folder inside the innermost layer, "" or ending "/"
    bool in_folder = false;             // readable in place (a folder or a disc image file)
    std::string version;                // "1.0", "1.2" or ""
    std::string label;                  // the volume label of an image inside an archive
    std::vector<std::string> track_names;
    std::vector<std::int32_t> track_numbers;
    std::vector<std::uint64_t> track_skips;
    std::string image;                  // an image's entry name inside the innermost archive
    std::uint32_t sector_offset = 16;
    bool raw = false;
    std::string title;                  // a compact copy's title line, else ""
    std::string verdict;                // the sentence for the user
    std::string scan_log;
    bool stopped = false;
};

using Progress = std::function<bool(double, const std::string&)>;

Found look_for_game(const std::string& path, const Progress& progress);
Found judge_found(const tolvek::Found& found);
std::string describe_found(const Found& found);

inline constexpr const char* kStoppedSentence = "Stopped. Nothing was changed.";

}  // namespace korv3::source
