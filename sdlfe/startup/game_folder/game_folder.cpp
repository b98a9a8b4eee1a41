/*
 * Works out the program's own game folder and brings the game's files and videos into it from the
 * settings folder or an earlier game folder. kv3_settle_game_folder does the moving in a fixed
 * order: mark the folder, move the install, then the videos, then clear old copies that could not
 * be removed. game_folder_of_program decides whether there is such a folder at all; an empty
 * answer means the user folder is used and nothing is moved. Each step adds a line to the result,
 * which settle_game_folder_at_start prints, taking over a newly saved install. The seams are
 * shared state that replaces the lookups of the program's place and install kind.
 */
#include "sdlfe/startup/game_folder/game_folder.h"

#include <cstdio>
#include <system_error>
#include <utility>

#include "korv3/config/kv3cfg.h"
#include "platform/os/utf8_path.h"
#include "sdlfe/startup/game_folder/earlier_game_folder.h"
#include "sdlfe/update/install_kind.h"
#include "tolvek/files/join_path.h"
#include "tolvek/files/kit_paths.h"
#include "tolvek/gamefolder/game_folder_mark.h"

namespace sdlfe {

namespace fs = std::filesystem;

namespace {

constexpr const char* kKey = "kv3";
constexpr const char* kTitle = "Korvash 3";
// move_outcome_line searches for this text in a move's result, so it has to match that wording
// letter for letter.
constexpr const char* kByHand = ", but the old copy could not be removed: delete ";

GameFolderSeams& seams() {
    // One set for the whole program, made at first use. An unset field means the real lookup is
    // used.
    static GameFolderSeams s;
    return s;
}

std::string base_path() {
    if (seams().base_path) return seams().base_path();
    return tolvek::base_folder();
}

bool entry_there(const fs::path& path) {
    std::error_code ec;
    // symlink_status looks at the entry itself, so a link whose target is gone still counts as
    // there and is still dealt with.
    const fs::file_status st = fs::symlink_status(path, ec);
    return !ec && fs::exists(st);
}

bool regular_file_in(const fs::path& folder, const char* name) {
    std::error_code ec;
    return fs::is_regular_file(folder / platform::u8path(name), ec) && !ec;
}

// The test handed along when an install is moved: either of the two files is enough. Videos carry
// no such file and go with accept_all instead.
bool own_copy(const std::string& folder) {
    return regular_file_in(platform::u8path(folder), "kv3-install.txt") ||
           regular_file_in(platform::u8path(folder), "virirod-files.sha256");
}

bool accept_all(const std::string&) {
    return true;
}

// The normal form without a trailing separator.
fs::path tidy(const fs::path& path) {
    fs::path n = path.lexically_normal();
    // A path ending in a separator has an empty filename(), which would defeat the comparisons
    // with "install" and "video". "/games/kv3/x/../install/" becomes "/games/kv3/install/" and
    // then "/games/kv3/install"; a bare root has no relative part and is left as it is.
    if (!n.has_filename() && n.has_relative_path()) n = n.parent_path();
    return n;
}

// A folder that cannot be read counts as empty, so no move is tried from it.
bool non_empty_folder(const fs::path& path) {
    std::error_code ec;
    if (!fs::is_directory(path, ec) || ec) return false;
    const bool empty = fs::is_empty(path, ec);
    return !ec && !empty;
}

// The place the game files get in the game folder, as kv3.cfg and the lines show it.
// Differs from the old game: written in this system's own separators, so that
// the saved install names a folder that exists; backslashes are only for
// Windows, where they are its own.
std::string install_text(const fs::path& game_folder) {
    return folder_text((game_folder / "install").make_preferred());
}

}  // namespace

const std::vector<std::string>& game_folder_own_names() {
    static const std::vector<std::string> names{"install", "music", "video", "virirod-game-folder.txt",
                                                "virirod-games.txt"};
    return names;
}

void set_game_folder_seams(GameFolderSeams s) {
    // Replaces the whole set, so a set with empty fields brings the real lookups back.
    seams() = std::move(s);
}

tolvek::ProgramPlace game_folder_of_program(const std::string& program) {
    std::string place = program.empty() ? base_path() : program;
    // So that lines show the folder as every other folder text does.
    place = tolvek::without_end_separators(place);
    if (place.empty())
        return {std::string(), "the program's place is unknown: the user folder is used", false};
    const int kind = seams().install_kind ? seams().install_kind() : static_cast<int>(install_kind());
    tolvek::ProgramPlace answer = tolvek::classify_program_place(
        place, kKey, kTitle, kind, kind == kind_windows_setup_machine, game_folder_own_names());
    // The folder is cleared because callers go by folder.empty(): until the move has happened they
    // must treat the program as having no game folder. The text still tells why.
    if (answer.not_moved_yet) {
        answer.folder.clear();
        answer.text += " (not moved yet: the user folder is used)";
    }
    return answer;
}

std::string default_game_files_folder(const std::string& settings_folder, const std::string& program) {
    const tolvek::ProgramPlace place = game_folder_of_program(program);
    // Differs from the old game: the folder keeps this system's separators
    // instead of having every "/" made a backslash, so it names a folder that
    // exists on disk.
    if (!place.folder.empty()) return install_text(platform::u8path(place.folder));
    if (!settings_folder.empty()) return install_text(platform::u8path(settings_folder));
    return {};
}

bool same_path(const fs::path& a, const fs::path& b) {
    // Compares text only and never asks the disk, so it also works for folders already gone. A
    // trailing separator makes a difference, hence tidy before it.
    return a.lexically_normal().compare(b.lexically_normal()) == 0;
}

tolvek::GameMoveResult guarded_move(const fs::path& from, const fs::path& to, const tolvek::OwnCopyTest& test,
                                    const std::string& configured) {
    // Checked in both directions before anything is touched, because moving a folder into itself
    // or into its own parent could destroy the files being moved.
    if (folder_holds(from, to) || folder_holds(to, from))
        return {false, folder_text(from) + " and " + folder_text(to) +
                           " are one folder, or one holds the other: nothing moved"};
    return tolvek::move_game_files(folder_text(from), folder_text(to), test, configured);
}

std::string move_outcome_line(std::vector<LeftBehindPair>& pairs, const fs::path& from, const fs::path& to,
                              const tolvek::GameMoveResult& result) {
    // A finished move whose source still has an entry is noted in pairs for clear_left_behind. The
    // advice to delete by hand is cut off and replaced, since the program tries again itself. If
    // the phrase is not found, at is npos and the whole text stays in front of the new ending.
    if (!result.moved || !entry_there(from)) return result.text;
    pairs.emplace_back(from, to);
    const std::string phrase = kByHand + folder_text(from) + " by hand";
    const std::size_t at = result.text.find(phrase);
    return result.text.substr(0, at) +
           ", but the old copy could not all be removed: tried again at each start";
}

GameFolderSettle kv3_settle_game_folder(const std::string& settings_folder,
                                        const std::string& configured_install, const std::string& program) {
    GameFolderSettle result;
    const tolvek::ProgramPlace place = game_folder_of_program(program);
    result.lines.push_back(
        "game folder: " + (place.folder.empty() ? std::string("the user folder") : place.folder) + " (" +
        place.text + ")");
    if (place.folder.empty() || settings_folder.empty()) return result;
    result.folder = place.folder;
    const fs::path game(platform::u8path(place.folder));
    const fs::path settings(platform::u8path(settings_folder));
    const fs::path game_install = game / "install";
    const fs::path game_video = game / "video";
    std::vector<std::string>& lines = result.lines;

    // A folder that cannot be marked gets a line, but the moves below still go ahead.
    if (!regular_file_in(game, tolvek::kGameFolderMark.data())) {
        std::string message;
        if (tolvek::make_game_folder(place.folder, kKey, game_folder_own_names(), &message, program))
            lines.push_back("game folder marked: " + place.folder);
        else
            lines.push_back("game folder not marked: " + message);
    }

    // result.install is set only after kv3.cfg took the line, so the caller's install and the
    // saved one do not drift apart.
    const auto save = [&] {
        const std::string text = install_text(game);
        if (!korv3::cfg_set_install(settings_folder, text)) return;
        result.install = text;
        lines.push_back("install " + text + " saved to kv3.cfg");
    };

    std::vector<LeftBehindPair> pairs;
    bool there = false;
    if (!configured_install.empty()) {
        std::error_code ec;
        // True when the configured install already is the game folder's "install", by whatever
        // spelling. If either is missing on disk, the comparison fails and there stays false.
        there = fs::equivalent(platform::u8path(configured_install), game_install, ec) && !ec;
    }

    const fs::path settings_install = settings / "install";
    // The part marker in the target counts as well as the source, so a move that was broken off is
    // taken up again even if the settings folder's "install" is already gone.
    if (entry_there(settings_install) || entry_there(game_install / tolvek::kMovePartMarker)) {
        const tolvek::GameMoveResult r =
            guarded_move(settings_install, game_install, own_copy, configured_install);
        lines.push_back(move_outcome_line(pairs, settings_install, game_install, r));
        if (r.moved) {
            save();
            there = true;
        }
    }

    // Videos follow the game's files: they leave the settings folder only once the install is in
    // the game folder.
    bool movies = there;
    if (!there) {
        const fs::path configured =
            configured_install.empty() ? fs::path() : tidy(platform::u8path(configured_install));
        const fs::path earlier = configured.parent_path();
        // Only a folder named "install" directly inside an earlier game folder is moved. An
        // install the player keeps anywhere else stays where it is.
        if (!configured.empty() && configured.filename() == "install" &&
            is_earlier_game_folder(earlier, place.folder)) {
            const std::string earlier_text = folder_text(earlier);
            lines.push_back("the game files are in an earlier game folder of ours: " + earlier_text);
            const tolvek::GameMoveResult r =
                guarded_move(configured, game_install, own_copy, configured_install);
            lines.push_back("from " + earlier_text + ": " +
                            move_outcome_line(pairs, configured, game_install, r));
            if (r.moved) {
                save();
                const fs::path earlier_video = earlier / "video";
                if (non_empty_folder(earlier_video)) {
                    const tolvek::GameMoveResult v = guarded_move(earlier_video, game_video, accept_all, "");
                    lines.push_back("video from " + earlier_text + ": " +
                                    move_outcome_line(pairs, earlier_video, game_video, v));
                }
                // No pair can be here from the settings move, since its success would have skipped
                // this block. An empty list therefore means nothing stayed behind in the earlier
                // folder, and it may go.
                if (pairs.empty()) remove_earlier_game_folder(earlier, lines);
                movies = true;
            }
        }
    }

    const fs::path settings_video = settings / "video";
    if (movies && (entry_there(settings_video) || entry_there(game_video / tolvek::kMovePartMarker))) {
        const tolvek::GameMoveResult r = guarded_move(settings_video, game_video, accept_all, "");
        lines.push_back("video: " + move_outcome_line(pairs, settings_video, game_video, r));
    }

    // Accepts a pair only if source and target have the same name, "install" or "video", the
    // target is in this game folder, and the source is in the settings folder or an earlier game
    // folder. With the game in /opt/kv3, settings/video to /opt/kv3/video passes; settings/music,
    // or settings/video to /opt/kv3/install, does not.
    const BelongsToGame belongs = [&](const fs::path& from, const fs::path& to) {
        const fs::path left = tidy(from);
        const fs::path name = left.filename();
        if (name != "install" && name != "video") return false;
        if (!same_path(to, game / name)) return false;
        return same_path(left, settings / name) || is_earlier_game_folder(left.parent_path(), place.folder);
    };
    // An earlier game folder kept above because of a leftover gets its removal here, once that
    // leftover is gone.
    for (const fs::path& gone : clear_left_behind(settings_folder, pairs, belongs, lines)) {
        const fs::path parent = tidy(gone).parent_path();
        if (is_earlier_game_folder(parent, place.folder)) remove_earlier_game_folder(parent, lines);
    }

    // Asked last, so that it tells what is still waiting after this start's clearing.
    result.left_behind = left_behind_waiting(settings_folder);
    return result;
}

std::string settle_game_folder_at_start(const std::string& settings_folder, std::string& install) {
    const GameFolderSettle settled = kv3_settle_game_folder(settings_folder, install, std::string());
    for (const std::string& line : settled.lines) std::printf("kv3: %s\n", line.c_str());
    // install keeps its old value unless a new one was saved to kv3.cfg.
    if (!settled.install.empty()) install = settled.install;
    return left_behind_note(settings_folder, settled.left_behind);
}

}  // namespace sdlfe
