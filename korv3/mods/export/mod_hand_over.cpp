#include "korv3/mods/export/mod_hand_over.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "korv3/mods/game_folders.h"
#include "korv3/mods/mod_names.h"
#include "platform/os/utf8_path.h"

namespace korv3 {

namespace fs = std::filesystem;

namespace {

constexpr char kFilesPart[] = "files.part";

}  // namespace

std::string incoming_source(std::string_view text) {
    std::string source;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        // A marker passed through more than one text conversion can end its
        // lines in several carriage returns: none belongs to the path.
        while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.size() >= 7 && line.substr(0, 7) == "source=") source = std::string(line.substr(7));
        if (end == text.size()) break;
        start = end + 1;
    }
    return source;
}

bool hand_over_mod(const std::string& folder, const std::string& mod_name, const std::string& source,
                   const OtherGameFolders& other, std::string& outcome) {
    const fs::path base = platform::u8path(other.write_dir) / "mods-incoming";
    std::error_code ec;
    fs::create_directories(base, ec);
    if (ec) {
        outcome = ec.message();
        return false;
    }
    // Differs from the old game: the folder is made exclusively, so an
    // existing folder (another hand-over's, the player's, the 99th name) is
    // never reused or marked.
    const std::string name = safe_file_name(mod_name);
    fs::path candidate;
    for (int n = 1; n <= 99 && candidate.empty(); ++n) {
        const fs::path p = base / platform::u8path((n == 1 ? name : name + " (" + std::to_string(n) + ")"));
        std::error_code cec;
        if (fs::create_directory(p, cec) && !cec) candidate = p;
    }
    if (candidate.empty()) {
        outcome = "no free folder there";
        return false;
    }
    {
        std::ofstream marker(candidate / kIncomingMarker, std::ios::trunc);
        marker << "Handed over by the other game's IMPORT; added at this game's next start.\n"
               << "source=" << source << '\n';
    }
    // Differs from the old game: the copy goes to a temporary name and is
    // renamed to "files" only when whole, so a start cannot take up half a mod.
    const fs::path part = candidate / kFilesPart;
    fs::copy(platform::u8path(folder), part, fs::copy_options::recursive | fs::copy_options::copy_symlinks,
             ec);
    if (!ec) fs::rename(part, candidate / "files", ec);
    if (ec) {
        outcome = ec.message();
        remove_marked_folder(platform::u8text(candidate), kIncomingMarker);
        return false;
    }
    outcome = platform::u8text(candidate);
    return true;
}

}  // namespace korv3
