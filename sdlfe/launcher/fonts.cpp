/*
 * Chooses the launcher's font file: "font.ttf" in the art folder if it is there, otherwise the
 * first entry of a fixed list of system fonts that exists.
 */
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/os/utf8_path.h"
#include "sdlfe/launcher/launcher.h"

namespace sdlfe {

namespace {

namespace fs = std::filesystem;

// Only a missing file or a failed status counts as absent. A file that is there but whose type
// cannot be told still counts as present.
bool exists_no_throw(const std::string& path) {
    std::error_code ec;
    const fs::file_status st = fs::status(platform::u8path(path), ec);
    return st.type() != fs::file_type::none && st.type() != fs::file_type::not_found;
}

}  // namespace

// The caller's `exists` replaces the disk test for both the art font and the system fonts; an
// empty function falls back to the disk. The list is in order of preference, so moving an entry
// changes which font a system with several of them gets.
std::string launcher_font_file(const std::string& art,
                               const std::function<bool(const std::string&)>& exists) {
    // A bold, preferably narrow sans-serif the system already has; the
    // entries of other systems simply do not exist here.
    static const char* const kSystemFonts[] = {
        "C:/Windows/Fonts/bahnschrift.ttf",
        "C:/Windows/Fonts/arialbd.ttf",
        "/System/Library/Fonts/Supplemental/DIN Condensed Bold.ttf",
        "/System/Library/Fonts/Supplemental/Arial Bold.ttf",
        "/usr/share/fonts/truetype/liberation/LiberationSansNarrow-Bold.ttf",
        "/usr/share/fonts/liberation-narrow/LiberationSansNarrow-Bold.ttf",
        "/usr/share/fonts/liberation/LiberationSansNarrow-Bold.ttf",
        "/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed-Bold.ttf",
        "/usr/share/fonts/dejavu-sans-fonts/DejaVuSansCondensed-Bold.ttf",
        "/usr/share/fonts/TTF/DejaVuSansCondensed-Bold.ttf",
        "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
        "/usr/share/fonts/dejavu-sans-fonts/DejaVuSans-Bold.ttf",
        "/usr/share/fonts/TTF/DejaVuSans-Bold.ttf",
        "/usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf",
    };
    const auto there = [&](const std::string& path) { return exists ? exists(path) : exists_no_throw(path); };
    // With an empty art folder the joined path would be a bare "font.ttf" in the current folder,
    // so the test is left out.
    if (!art.empty()) {
        const std::string own = platform::u8text(platform::u8path(art) / "font.ttf");
        if (there(own)) return own;
    }
    for (const char* font : kSystemFonts) {
        if (there(font)) return font;
    }
    // An empty answer means that no candidate was found, and the caller has to handle it.
    return {};
}

}  // namespace sdlfe
