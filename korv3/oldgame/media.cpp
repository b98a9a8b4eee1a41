/*
 * Answers what movies and music an install or data folder holds by listing folders and testing
 * file names, without opening a media file, and words the result for the player. The functions
 * share no state: media_status_text takes flags of the kind movies_present and music_present
 * answer, and movies_to_import counts inside the folders that video_folders finds. Listing errors
 * go into error codes instead of exceptions, so an unreadable folder counts like an empty one.
 * Movie extensions and the video folder's name are compared in lower case, while music tracks are
 * looked up under exact names.
 */
#include "korv3/oldgame/media.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>
#include <system_error>

#include "draxel/qpaths/mounts.h"
#include "korv3/gamedata/data_version.h"
#include "platform/os/utf8_path.h"
#include "tolvek/files/kit_paths.h"
#include "tolvek/files/windows_name.h"

namespace korv3 {
namespace {

namespace fs = std::filesystem;

// The success flag of path_utf8 is dropped, since callers only compare or join the short text;
// video_folders tests the flag itself where it hands on a whole path.
std::string utf8_or_empty(const fs::path& path) {
    std::string text;
    tolvek::path_utf8(path, text);
    return text;
}

// True when the folder's listing holds a movie. A step of the listing that
// fails ends it: the folder counts as holding none beyond what was seen.
bool holds_movie(const std::string& folder) {
    // movies_present passes the result of its lookup on untested, so an empty one has to end here.
    if (folder.empty()) return false;
    std::error_code ec;
    fs::directory_iterator it(platform::u8path(folder), ec);
    // Differs from the old game: a failing step of the listing answers
    // "none here" instead of throwing out of the status question.
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string extension = tolvek::lowercase(utf8_or_empty(it->path().extension()));
        if (extension == ".avi" || extension == ".fmv" || extension == ".webm") return true;
    }
    return false;
}

}  // namespace

bool movies_present(const std::string& a, const std::string& b) {
    for (const std::string* folder : {&a, &b}) {
        if (folder->empty()) continue;
        if (holds_movie(find_ignoring_case(*folder, "video"))) return true;
    }
    return false;
}

bool music_present(const std::vector<std::string>& folders) {
    static const char* const kExtensions[] = {"ogg", "flac", "wav", "mp3"};
    for (const std::string& folder : folders) {
        if (folder.empty()) continue;
        for (int track = 2; track <= 20; ++track) {
            for (const char* extension : kExtensions) {
                char name[32];
                // Two digits with a leading zero: track 7 with "ogg" is looked for as
                // "track07.ogg". The longest name, "track20.flac", fits the buffer easily.
                std::snprintf(name, sizeof name, "track%02d.%s", track, extension);
                std::error_code ec;
                // One status call serves both tests below. It follows links, so a link to a folder
                // is refused and a link to a file counts.
                const fs::file_status status = fs::status(platform::u8path(folder) / name, ec);
                if (!ec && fs::exists(status) && !fs::is_directory(status)) return true;
            }
        }
    }
    return false;
}

std::vector<std::string> video_folders(const std::string& folder) {
    std::vector<std::string> found;
    if (folder.empty()) return found;
    std::error_code ec;
    fs::directory_iterator it(platform::u8path(folder), ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        if (tolvek::lowercase(utf8_or_empty(it->path().filename())) != "video") continue;
        std::error_code kind_ec;
        // The kind is asked with an error code of its own, so one entry that cannot be examined is
        // skipped without ending the listing through ec.
        if (!it->is_directory(kind_ec) || kind_ec) continue;
        std::string text;
        if (tolvek::path_utf8(it->path(), text)) found.push_back(std::move(text));
    }
    // A directory listing has no promised order; sorting makes the result the same from run to
    // run.
    std::sort(found.begin(), found.end());
    return found;
}

unsigned movies_to_import(const std::string& install, const std::string& data_folder) {
    // A set, because one movie can turn up twice: "INTRO.AVI" and "intro.webm" both become "intro"
    // and count once.
    std::set<std::string> waiting;
    for (const std::string& videos : video_folders(install)) {
        std::error_code ec;
        fs::directory_iterator it(platform::u8path(videos), ec);
        for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
            const std::string extension = tolvek::lowercase(utf8_or_empty(it->path().extension()));
            if (extension != ".avi" && extension != ".webm") continue;
            const std::string name = tolvek::lowercase(utf8_or_empty(it->path().stem()));
            std::error_code status_ec;
            const fs::path converted =
                platform::u8path(data_folder) / "video" / platform::u8path(name + ".fmv");
            // A check that fails counts the movie as still waiting, the same as a missing ".fmv".
            if (!fs::exists(converted, status_ec) || status_ec) waiting.insert(name);
        }
    }
    return static_cast<unsigned>(waiting.size());
}

std::vector<std::string> media_status_text(const std::string& verdict, bool music, bool movies,
                                           const std::string& music_folder) {
    std::vector<std::string> said;
    if (verdict == "unknown") said.push_back(game_data_note(""));
    // Starts with "or" because it completes the two sentences about missing music, each of which
    // ends in a comma before it. With both flags true none of the branches adds anything.
    const std::string tail =
        "or put your own rip of the music in " + music_folder + " as track02.ogg, track03.ogg and so on.";
    if (!movies && music) {
        said.push_back(
            "Your install has no movies: they stayed on the CD. ADD FROM MY DISC takes them from your disc "
            "in a "
            "drive, a disc image (.cue or .iso), a download (.zip) or the disc's folder.");
    } else if (movies && !music) {
        said.push_back(
            "No music yet: the original played it from the CD's audio tracks, which an install does not "
            "have. "
            "ADD FROM MY DISC takes it from your disc image (a .cue and its .bin, also in a .zip), " +
            tail);
    } else if (!movies && !music) {
        said.push_back(
            "Your install has no movies (they stayed on the CD) and no music (the original played it from "
            "the "
            "CD's audio tracks). ADD FROM MY DISC takes them from your disc in a drive, a disc image, a "
            "download "
            "(.zip) or the disc's folder (the music only from a .cue image and its .bin), " +
            tail);
    }
    return said;
}

}  // namespace korv3
