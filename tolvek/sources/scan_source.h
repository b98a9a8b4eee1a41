#pragma once
// The source scanner: whether what the user points to (a folder, a disc image,
// a CUE sheet, an archive, archives and disc images inside archives) holds a
// game's own files, by that game's rules. Nothing is written: archives and the
// images inside them are read as forward-only streams.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tolvek/sources/source_records.h"

namespace tolvek {

// Told the fraction done (0 to 1) and what is being looked at; false stops.
using ScanProgress = std::function<bool(double, const std::string&)>;

Found scan_source(const std::string& path, const SourceRules& rules, const ScanProgress& progress);

namespace source_detail {

// A disc image looked at over a stream, without seeking.
struct ImageLook {
    bool is_image = false;
    bool raw = false;
    std::uint32_t sector_offset = 0;
    std::string label;
    const SourceRule* rule = nullptr;
    std::vector<std::uint8_t> bytes;
};

// Gives back `held` first, then the wrapped reader's bytes; a call never mixes
// the two.
ByteReader prefixed(std::vector<std::uint8_t> held, ByteReader reader);

// Looks at the stream's first sectors for ISO 9660 (2048-byte or raw 2352-byte
// sectors), reads the label, and reads the first root-folder file that a rule
// names (rules' paths hold no "/"). The reader is consumed.
ImageLook look_into_image(ByteReader reader, const std::vector<const SourceRule*>& rules);

// A '/'-separated path under `folder`, each part matched without regard to
// letter case (an exact match first); empty when a part is missing.
std::string find_nocase(const std::string& folder, const std::string& relative);

struct CueEntry {
    std::string file;
    std::int32_t number = 0;
    std::uint64_t offset = 0;
    bool audio = false;
};

// The tracks of a CUE sheet's text, with INDEX 01 as a byte offset.
std::vector<CueEntry> read_cue_text(const std::string& text);

}  // namespace source_detail

}  // namespace tolvek
