#pragma once
// What a game tells the source scanner about its own files, and what the
// scanner found: the records every game and every caller of the scan share.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tolvek/archive/byte_source.h"

namespace tolvek {

// A forward-only reader: fills at most the capacity, 0 at the end, below 0 on
// failure or when the scan was stopped.
using ByteReader = ByteSource;

struct Identity {
    std::string key;      // the game the file shows; empty: not recognised
    std::string version;  // the version it shows, or empty
    std::int32_t weight = 0;
    std::string note;     // why it was not taken (reported when the key is empty)
};

struct SourceRule {
    enum Kind : std::int32_t { installed = 0, disc = 1 };
    Kind kind = installed;
    std::string path;  // lower case, "/" between parts
    std::uint64_t max_bytes = 0;
    std::function<Identity(const std::vector<std::uint8_t>&)> identify;
};

struct SourceRules {
    std::vector<SourceRule> rules;   // in the game's order: the first match applies
    std::vector<std::string> names;  // program file names (lower case) that stand for their folder
};

struct ChainStep {
    enum Kind : std::uint32_t { archive = 0, image = 1, raw_image = 2 };
    Kind kind = archive;
    std::string name;  // the entry inside the archive before it
    std::uint32_t sector_offset = 16;
};

struct Found {
    enum Kind : std::int32_t { none = 0, installed_copy = 1, disc_files = 2 };
    Kind kind = none;
    std::string key;
    std::int32_t weight = 0;
    std::string where;
    std::vector<ChainStep> chain;  // outermost first
    std::string folder;            // inside the innermost archive, with its trailing "/"
    bool direct = false;
    std::string version;
    std::string label;
    std::vector<std::string> audio_files;
    std::vector<std::int32_t> audio_tracks;
    std::vector<std::uint64_t> audio_offsets;
    std::string image;
    std::uint32_t sector_offset = 16;
    bool raw = false;
    std::string report;  // lines, each "  " + text + "\n"
    bool stopped = false;
};

// 0 for nothing found; else the weight, one more for an installed copy.
inline std::int32_t rank(const Found& found) {
    if (found.kind == Found::none) return 0;
    return found.weight + (found.kind == Found::installed_copy ? 1 : 0);
}

// A candidate replaces the best so far only when it ranks strictly higher.
inline bool ranks_higher(const Found& candidate, const Found& best) {
    return rank(candidate) > rank(best);
}

}  // namespace tolvek
