#pragma once
// From a GDI face name to a font file and its metrics. The old game's faces
// are found in the game folder first, then among the system's fonts, then as
// the metric-compatible fonts shipped in the program's "assets/fonts/".
//
// The caches here are process-wide and unlocked: fonts are opened on the
// main thread only.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sdlfe/twod/text/truetype.h"

namespace sdlfe {

// The old face file a face name stands for: "impact.ttf", "lucon.ttf" (Lucida
// Console, Courier and the fixed faces) or "arial.ttf" (everything else).
std::string map_font_face(std::string_view face);

// The font shipped with the program that stands in for a face file:
// "LiberationSans-Regular.ttf", "LiberationMono-Regular.ttf" for "lucon.ttf",
// "LiberationSansNarrow-Bold.ttf" for "impact.ttf".
std::string substitute_font_file(std::string_view face_file);

// Where to read a face file: the game folder, then the system's fonts, then
// the program's substitute; empty when none exists. The first time a face file
// is served from outside the game folder a note says so on standard output;
// a substitute missing from the program's folder is said once on standard
// error.
std::string resolve_font_file(std::string_view face_file);

// The largest font file read: far above any real font.
inline constexpr std::size_t kMaxFontFileBytes = std::size_t{32} << 20;

// The bytes of a font file, read through the opener that takes nothing but a
// regular file (a fifo would block the game for good) and at most
// kMaxFontFileBytes of them, shared so that a font opened from them can go on
// reading them as long as it lives. Null when the file is no regular file,
// cannot be read or is too large, said once a path on standard error.
std::shared_ptr<const std::string> font_file_bytes(const std::string& path);

// The metrics to size a font of `face_file` read from `path`: the file's own,
// or, when the file is a stand-in (its name is not the face file's), the old
// face's with the file's ascender and descender. Read once per process for a
// face file and path.
FontMetrics font_file_metrics(std::string_view face_file, const std::string& path);

// Where the search looks after the game folder. The defaults are the system's
// font folders and SDL's base path of the program; tests point them at their
// own folders.
struct FontSearch {
    std::vector<std::string> system_folders;
    std::string program_folder;  // the substitutes are under program_folder + "assets/fonts/"
};
void set_font_search(FontSearch search);
// Back to the defaults, and the caches above (system lookups, notes, metrics)
// emptied.
void reset_font_search();

}  // namespace sdlfe
