/*
 * Judges an installed game from its files: whether it can start, what it lacks, and which release
 * its known files match. Most lookups try the settings folder before the install, and the
 * "patch12" folder under the settings overlays the base game's known files. check_game_folder runs
 * staging recovery and turns away unfinished folders, then uses install_problems and a fingerprint
 * count for the expansion, or recognise_version for the base game. check_original_files builds on
 * install_problems and names single files. A Result carries the verdict in its message and lesser
 * lacks in its notes. The only state kept between calls is the flag that limits one warning to a
 * single printing.
 */
#include "korv3/setup/install_check.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>

#include "draxel/qarchive/archive.h"
#include "draxel/qpaths/mounts.h"
#include "korv3/gamedata/data_version.h"
#include "platform/os/regular_file.h"
#include "platform/os/utf8_path.h"
#include "platform/shown_path.h"
#include "tolvek/staging/staging.h"

namespace korv3 {

namespace fs = std::filesystem;

namespace {

// For text the player reads; the results here are never handed to a file call.
std::string backslashed(std::string text) {
    return platform::shown_path(std::move(text));
}

// Links are followed, so a link to a regular file counts. A failed query throws nothing and gives
// false.
bool is_regular(const std::string& path) {
    std::error_code ec;
    return fs::is_regular_file(fs::status(platform::u8path(path), ec));
}

// Whether anything at all stands at the path (a failed query counts as nothing).
bool something_at(const std::string& path) {
    std::error_code ec;
    const fs::file_status st = fs::status(platform::u8path(path), ec);
    return !ec && fs::exists(st);
}

std::uint32_t crc_of(const std::vector<std::uint8_t>& bytes) {
    return qutl::crc32(0, bytes.data(), bytes.size());
}

// Sizes that do not fit 32 bits are held at 0xffffffff instead of wrapping: a file of 4294967301
// bytes would otherwise pass for one of 5 bytes.
std::uint32_t size_of(const std::vector<std::uint8_t>& bytes) {
    return bytes.size() > 0xffffffffu ? 0xffffffffu : static_cast<std::uint32_t>(bytes.size());
}

std::string game_name(bool expansion) {
    return expansion ? "Korvash 3: Varrow's Reach" : "Korvash 3";
}

void say_once_without_fingerprints(std::atomic<bool>& said) {
    // The exchange sets the flag and reads its old value in one step, so of several threads
    // arriving together just one prints.
    if (said.exchange(true)) return;
    std::printf(
        "kv3: setup: the known files table lacks the fingerprints of some files; "
        "an install's version cannot be told\n");
    std::fflush(stdout);
}

std::atomic<bool> g_recognise_said{false};

}  // namespace

std::string list_with_and(const std::vector<std::string>& texts) {
    std::string out;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        // The first text gets no joiner and the last gets " and ", so two texts are joined without
        // a comma.
        if (i > 0) out += i + 1 == texts.size() ? " and " : ", ";
        out += texts[i];
    }
    return out;
}

bool read_whole_file(const std::string& path, std::vector<std::uint8_t>& out, std::size_t max_bytes) {
    out.clear();
    std::string bytes;
    if (platform::read_regular_file(path, bytes, max_bytes) != platform::ReadWhole::ok) return false;
    out.assign(bytes.begin(), bytes.end());
    return true;
}

std::int64_t install_file_size(const std::string& settings, const std::string& folder,
                               const std::string& relative) {
    // The settings folder comes first, and the first regular file found decides even when it is
    // empty: a 0-byte copy there gives 0 and the install's copy is not looked at. Callers
    // therefore test for less than 1, which covers both empty and missing.
    for (const std::string* root : {&settings, &folder}) {
        if (root->empty()) continue;
        const std::string path = find_ignoring_case(*root, relative);
        if (path.empty() || !is_regular(path)) continue;
        std::error_code ec;
        const std::uintmax_t size = fs::file_size(platform::u8path(path), ec);
        return ec ? -1 : static_cast<std::int64_t>(size);
    }
    return -1;
}

// For the key "c2" the pair is qbd/c2/draxel.qbd and qbd/c2/reader.qbd. Each may come from either
// root, so a mission can be complete with one archive in the settings folder and the other in the
// install.
bool mission_files_missing(const std::string& settings, const std::string& folder, const std::string& key) {
    if (install_file_size(settings, folder, "qbd/" + key + "/draxel.qbd") <= 0) return true;
    return install_file_size(settings, folder, "qbd/" + key + "/reader.qbd") <= 0;
}

namespace setup {

// Sorts the known files found into 1.2 matches, 1.0 matches and others, then decides from the
// counts. With 10 rows, 8 of them having a 1.0 size: 10 matches of 1.2 give "1.2"; 8 of 1.0 and
// none of 1.2 give "1.0"; 5 and 4 give the mix; 5 and 2 make 7, fewer than 8, and give "unknown".
std::string recognise_version(const std::string& folder, const std::string& overlay,
                              const tolvek::WrittenSums* written) {
    int count = 0;
    const KnownFile* rows = known_game_files(&count);
    int matches_12 = 0;
    int matches_10 = 0;
    int others = 0;
    int count_10 = 0;
    bool without = false;
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < count; ++i) {
        const KnownFile& row = rows[i];
        if (!has_fingerprints(row)) without = true;
        if (row.size_10 != 0) ++count_10;
        bool read = false;
        if (!overlay.empty()) {
            const std::string path = overlay + "/" + row.name;
            // An overlay file that cannot be read leaves this false, and the folder's own copy is
            // judged instead.
            read = something_at(path) && read_whole_file(path, bytes);
        }
        std::uint32_t size = 0;
        std::uint32_t crc = 0;
        if (read) {
            size = size_of(bytes);
            crc = crc_of(bytes);
        } else {
            const std::string path = folder + "/" + row.name;
            const tolvek::WrittenSum* kept = tolvek::still_written(written, row.name, path);
            // A kept record without a CRC-32 is not enough; the file is then read like one that
            // has no record.
            if (kept && kept->crc32) {
                // Clamped as size_of does it, so row_release gets the same size whether the file
                // was read or its record used.
                size = kept->stamp.size > 0xffffffffu ? 0xffffffffu : static_cast<std::uint32_t>(kept->stamp.size);
                crc = *kept->crc32;
            } else if (read_whole_file(path, bytes)) {
                size = size_of(bytes);
                crc = crc_of(bytes);
            } else {
                continue;  // a missing file is no mismatch
            }
        }
        switch (row_release(row, size, crc)) {
            case 12:
                ++matches_12;
                break;
            case 10:
                ++matches_10;
                break;
            default:
                ++others;
                break;
        }
    }
    // Differs from the old game: a table without the releases' fingerprints
    // cannot tell a release, so an empty folder is not called 1.0 on that account.
    if (without) {
        say_once_without_fingerprints(g_recognise_said);
        return "unknown";
    }
    // One file of neither release outweighs any number of matches. Missing files are not counted
    // here; they show only as totals that fall short below.
    if (others > 0) return "unknown";
    if (matches_12 == count) return "1.2";
    if (matches_12 == 0 && matches_10 == count_10) return "1.0";
    // Missing files can be tolerated up to this total, with 1.2 matches standing in for 1.0 ones.
    // An empty folder has 0 matches and stops here as long as some row has a 1.0 size.
    if (matches_10 + matches_12 < count_10) return "unknown";
    return "1.0 with 1.2 files";
}

std::string version_text(const std::string& version, bool expansion) {
    if (expansion)
        return version.empty() ? "Korvash 3: Varrow's Reach" : "Korvash 3: Varrow's Reach " + version;
    // The mixed release gets its own wording; whatever is not one of the three known results,
    // "unknown" included, falls to the last line.
    if (version == "1.0 with 1.2 files") return "Korvash 3 (partly patched to 1.2)";
    if (version == "1.2" || version == "1.0") return "Korvash 3 " + version;
    return "Korvash 3 (a version we don't know, perhaps modded)";
}

// Only a lacking qbd/reader.qbd or Korv3Msg.dll makes the result not ok. Everything found after
// that becomes a note, so an install without playable missions still returns ok.
Result install_problems(const std::string& folder, const std::string& settings, bool expansion) {
    Result r;
    r.folder = folder;
    r.expansion = expansion;
    const std::string name = game_name(expansion);
    const std::int64_t reader = install_file_size(settings, folder, "qbd/reader.qbd");
    // The DLL is sought in the install alone; a copy in the settings folder does not count.
    if (reader < 1 || find_ignoring_case(folder, "Korv3Msg.dll").empty()) {
        const std::string lacking = reader < 1 ? "an empty or missing qbd\\reader.qbd (its menus and words)"
                                               : "no Korv3Msg.dll (its messages)";
        r.message = name + " cannot start: " + folder + " has " + lacking +
                    ". Reinstall it from its disc, or pick another copy.";
        return r;
    }
    r.ok = true;
    r.message = "Found " + name + " at " + backslashed(folder) + ".";

    std::vector<std::string> archives;
    for (const char* archive : {"interp.qbd", "mechlib.qbd", "motion.qbd"})
        if (install_file_size(settings, folder, std::string("qbd/") + archive) < 1)
            archives.push_back(std::string("qbd\\") + archive);
    if (!archives.empty()) {
        std::string list;
        for (std::size_t i = 0; i < archives.size(); ++i) list += (i ? ", " : "") + archives[i];
        r.notes.push_back("Its missions will not load: " + list + (archives.size() == 1 ? " is" : " are") +
                          " missing or empty. Reinstall " + name + " from its disc.");
    }

    std::vector<std::string> digits;
    for (const char* digit : {"1", "2", "3", "4"})
        if (mission_files_missing(settings, folder, std::string("c") + digit)) digits.push_back(digit);
    std::vector<std::string> lost;
    if (digits.size() == 1) lost.push_back("operation " + digits[0]);
    // Several digits become a single entry of `lost`: 1 and 3 give "operations 1 and 3", which is
    // then joined with the other entries.
    if (digits.size() > 1) lost.push_back("operations " + list_with_and(digits));
    if (!expansion) {
        if (mission_files_missing(settings, folder, "c4b")) lost.push_back("operation 4's second part");
        if (mission_files_missing(settings, folder, "t1")) lost.push_back("training");
    }
    if (!lost.empty()) {
        // The entry count alone cannot choose the pronoun, since "operations 2 and 3" is one entry
        // but needs "they". Training alone, with one entry and no digits, gets "it".
        const bool one = lost.size() == 1 && digits.size() <= 1;
        r.notes.push_back("The missions of " + list_with_and(lost) + " are missing or empty, so " +
                          (one ? "it" : "they") + " cannot be played.");
    }

    const std::int64_t sounds = install_file_size(settings, folder, "qbd/soundsH.qbd");
    if (sounds < 1) {
        const std::string advice = expansion ? "ADD FROM MY DISC puts the disc's copy in your settings "
                                               "folder (your install is not changed)."
                                             : "Reinstall Korvash 3 from its disc to have them back.";
        r.notes.push_back(std::string("Its qbd\\soundsH.qbd is ") + (sounds == -1 ? "missing" : "empty") +
                          ", so the game plays its lower-quality sounds. " + advice);
    }
    return r;
}

std::vector<std::string> check_original_files(const std::string& folder, const std::string& settings) {
    const Result problems = install_problems(folder, settings, false);
    // An install that cannot start yields just that reason; its files are not compared one by one.
    if (!problems.ok) return {problems.message};
    std::vector<std::string> lines = problems.notes;
    const std::string overlay = settings.empty() ? std::string() : settings + "/patch12";
    int count = 0;
    const KnownFile* rows = known_game_files(&count);
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < count; ++i) {
        const KnownFile& row = rows[i];
        std::string path;
        // Whatever stands in the overlay settles the path, so the folder's copy of that name is
        // not examined.
        if (!overlay.empty() && something_at(overlay + "/" + row.name))
            path = overlay + "/" + row.name;
        else
            path = find_ignoring_case(folder, row.name);
        const std::string shown = backslashed(row.name);
        if (!path.empty() && read_whole_file(path, bytes)) {
            if (row_release(row, size_of(bytes), crc_of(bytes)) == 0)
                lines.push_back(shown +
                                " is not as Korvash 3 1.0 or 1.2 has it (damaged, or changed by a mod).");
        } else if (row.size_10 != 0) {
            lines.push_back(shown + " is missing.");
        }
    }
    return lines;
}

Result check_game_folder(const std::string& folder, const std::string& settings, bool expansion) {
    Result r;
    r.folder = folder;
    r.expansion = expansion;
    // Recovery has to come before the mark is tested, so that the test sees the folder as recovery
    // left it.
    tolvek::recover_staging(folder);
    std::error_code ec;
    // symlink_status does not follow links, so only a real file of that name counts as the mark.
    if (fs::is_regular_file(fs::symlink_status(platform::u8path(folder) / tolvek::kFillingMarkName, ec))) {
        r.message = "The game's files in " + folder +
                    " were being put in place and could not be finished: set the game up again.";
        return r;
    }
    // Only the folder itself is searched, so data in the settings folder cannot make an unrelated
    // folder pass as an install.
    if (find_ignoring_case(folder, "qbd/reader.qbd").empty()) {
        r.message = "No " + std::string(expansion ? "Varrow's Reach" : "Korvash 3") + " was found in " +
                    folder + ": it has no qbd folder with the game's data.";
        return r;
    }
    if (expansion) {
        // This replaces the whole Result, with folder and expansion set again by install_problems.
        r = install_problems(folder, settings, true);
        if (!r.ok) return r;
        int count = 0;
        const ExpansionFile* rows = known_expansion_files(&count);
        int matches = 0;
        bool missing = false;
        std::vector<std::uint8_t> bytes;
        for (int i = 0; i < count; ++i) {
            std::string path;
            for (const std::string* root : {&settings, &folder}) {
                if (root->empty()) continue;
                path = find_ignoring_case(*root, rows[i].name);
                // The settings copy hides the install's copy, even if it then turns out to be
                // unreadable.
                if (!path.empty()) break;
            }
            if (path.empty() || !read_whole_file(path, bytes)) {
                missing = true;
                continue;
            }
            if (rows[i].size != 0 && bytes.size() == rows[i].size && crc_of(bytes) == rows[i].crc) ++matches;
        }
        // A missing file takes precedence over an altered one: of 5 files, 4 matching and 1 absent
        // give "incomplete", while 4 matching and 1 changed give "unknown".
        r.version = matches == count && count > 0 ? "1.0" : missing ? "incomplete" : "unknown";
        return r;
    }
    const std::string patch12 = settings.empty() ? std::string() : settings + "/patch12";
    const bool overlay = !patch12.empty() && fs::is_directory(fs::status(platform::u8path(patch12), ec));
    r.version = recognise_version(folder, overlay ? patch12 : std::string());
    // The base game is accepted whatever its version, "unknown" included, and without the
    // install_problems checks; check_original_files is what runs those.
    r.ok = true;
    r.message = "Found " + version_text(r.version, false) + " at " + backslashed(folder) + ".";
    if (r.version == "1.0 with 1.2 files" || r.version == "1.0")
        r.notes.push_back("Applying the official 1.2 patch is recommended.");
    bool video = false;
    // If the folder cannot be opened for listing, the error code overload gives an empty range,
    // and the note about movies is added.
    for (const fs::directory_entry& entry : fs::directory_iterator(platform::u8path(folder), ec)) {
        std::string name = platform::u8text(entry.path().filename());
        // Folds ASCII capitals only, enough for "VIDEO" or "Video" to match.
        for (char& c : name)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (name == "video") video = true;
    }
    if (!video) r.notes.push_back("It has no video folder, so the game will play without its movies.");
    return r;
}

}  // namespace setup
}  // namespace korv3
