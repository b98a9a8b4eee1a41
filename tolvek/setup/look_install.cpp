#include "tolvek/setup/look_install.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/os/utf8_path.h"
#include "tolvek/archive/archive_reader.h"
#include "tolvek/digest/sha256.h"
#include "tolvek/files/kit_paths.h"
#include "tolvek/manifest/files_record.h"
#include "tolvek/setup/game_folders.h"
#include "tolvek/sources/scan_source.h"

namespace tolvek::sdl {
namespace {

namespace fs = std::filesystem;

// The part after the last "/" or "\".
std::string last_component(const std::string& path) {
    const std::size_t at = path.find_last_of("/\\");
    return at == std::string::npos ? path : path.substr(at + 1);
}

std::string lower_ascii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

bool is_image_name(const std::string& lower) {
    if (lower.size() <= 4) return false;
    const std::string end = lower.substr(lower.size() - 4);
    return end == ".iso" || end == ".cue" || end == ".bin" || end == ".img";
}

// The place's name in the stage and the message: the last component of the
// program or the source; a path ending in a separator, or a bare drive, is
// named by the source text itself.
std::string place_name(const std::string& source, const std::string& program) {
    const std::string name = last_component(program.empty() ? source : program);
    if (name.empty() || (name.size() == 2 && name[1] == ':')) return source;
    return name;
}

// The why_not hook's text; a hook that throws has said nothing.
std::string why_not_text(const Game& game, const std::string& path) {
    try {
        return game.why_not(path);
    } catch (...) {
        // A game's hook that fails only leaves the kit's own words in place.
        return {};
    }
}

void say(const SetupOptions& options, const std::string& line) {
    if (options.log) {
        options.log(line);
    } else {
        std::printf("tolvek: %s\n", line.c_str());
        std::fflush(stdout);
    }
}

void add_note(InstallResult& result, const std::string& note) {
    if (!result.detail.empty()) result.detail += "\n";
    result.detail += note;
}

bool same_folder_canonical(const std::string& a, const std::string& b) {
    std::error_code ec;
    const fs::path ca = fs::weakly_canonical(platform::u8path(a), ec);
    if (ec) return false;
    const fs::path cb = fs::weakly_canonical(platform::u8path(b), ec);
    if (ec) return false;
    return ca == cb;
}

}  // namespace

void source_of_pick(const Game& game, const std::string& picked, std::string& source, std::string& program) {
    source = picked;
    program.clear();
    std::error_code ec;
    const fs::file_status status = fs::status(platform::u8path(picked), ec);
    if (ec || !fs::exists(status) || fs::is_directory(status)) return;
    const std::string lower = lower_ascii(last_component(picked));
    for (const std::string& name : game.rules.names)
        if (name == lower) return;
    if (is_image_name(lower) || is_archive_name(lower)) return;
    source = path_text_or(platform::u8path(picked).parent_path(), picked);
    if (game.identify_copy) program = picked;
}

std::string find_sources_here(const Game& game, const std::string& program_dir) {
    if (game.find_sources) return game.find_sources();
    for (const std::string& candidate : find_old_game_install(game.old_install_places, program_dir)) {
        const Found found = scan_source(candidate, game.rules, {});
        if (found.kind != Found::none && found.key == game.key) return candidate;
    }
    return {};
}

Found identify_copy(const Game& game, const std::string& path) {
    Found result;
    if (!game.identify_copy) return result;
    bool said = false;
    try {
        said = game.identify_copy(path, result);
    } catch (...) {
        // A game's hook that fails has recognised nothing.
        said = false;
    }
    if (!said || result.key != game.key) result = Found{};
    if (result.kind != Found::none && result.where.empty()) result.where = path;
    return result;
}

std::string install_folder(const std::string& folder, const std::string& default_install) {
    if (folder.empty()) return default_install;
    // Differs from the old game: the folder is joined with the system's own
    // separator instead of turning every "/" into "\", which named no folder
    // where "\" is no separator.
    fs::path joined = platform::u8path(folder) / "install";
    joined.make_preferred();
    return path_text_or(joined, folder + "/install");
}

std::string play_in_place(const Game& game, const Found& found, const std::string& folder,
                          const SetupOptions& options, bool skip_play_hook) {
    if (found.kind != Found::installed_copy) return {};
    if (found.direct && !options.install_dir.empty()) {
        std::error_code ec;
        if (fs::equivalent(platform::u8path(options.install_dir), platform::u8path(found.where), ec) && !ec)
            return found.where;
    }
    if (!skip_play_hook && folder.empty() && game.play_in_place) return game.play_in_place(found);
    return {};
}

namespace detail {

InstallResult look(const Game& game, const std::string& source, const std::string& program, Found& found,
                   const ProgressFunction& progress) {
    const std::string place = place_name(source, program);
    found = Found{};
    if (!program.empty()) found = identify_copy(game, program);
    if (found.kind == Found::none) {
        const ScanProgress look_progress = [&](double fraction, const std::string& line) {
            if (!progress) return true;
            return progress(Progress{"Looking into " + place, fraction, line, {}});
        };
        found = scan_source(source, game.rules, look_progress);
    }
    if (game.identify_copy && !found.stopped && (found.kind == Found::none || found.key != game.key)) {
        Found copy = identify_copy(game, source);
        if (copy.kind != Found::none) found = std::move(copy);
    }

    InstallResult result;
    result.stopped = found.stopped;
    result.ok = found.kind != Found::none && found.key == game.key;
    if (result.stopped) {
        result.ok = false;
        result.message = "Stopped. Nothing was changed.";
        return result;
    }
    if (result.ok) return result;

    // The game may know what the source is instead (say, its expansion, set up on a page of its own).
    std::string note;
    if (game.other_game_note) {
        try {
            note = game.other_game_note(source);
        } catch (const std::exception&) {
            // A note that fails gives no note; the kit's own words follow.
            note.clear();
        }
    }
    if (!note.empty()) {
        result.message = note;
        return result;
    }

    std::string why;
    if (game.why_not) {
        if (!program.empty()) why = why_not_text(game, program);
        if (why.empty()) why = why_not_text(game, source);
    }
    if (!why.empty()) {
        result.message = why;
        return result;
    }
    result.message = "No copy of " + game.name + " was found in " + place + ".";
    const std::string first = found.report.substr(0, found.report.find('\n'));
    const std::size_t start = first.find_first_not_of(' ');
    if (start != std::string::npos) {
        result.message += " " + first.substr(start);
        const char last = result.message.back();
        if (last != '.' && last != '!' && last != '?') result.message += ".";
    }
    return result;
}

InstallResult install(const Game& game, const Found& found, const std::string& folder,
                      const SetupOptions& options, const ProgressFunction& progress, bool skip_play_hook) {
    InstallResult result;
    const std::string here = play_in_place(game, found, folder, options, skip_play_hook);
    if (!here.empty()) {
        result.ok = true;
        result.path = here;
        result.message = game.name + " is set up: your copy in " + here +
                         " is played where it is. Nothing is copied or written into it.";
        return result;
    }
    if (!game.install_step) {
        result.message = "Nothing was copied: this game cannot install from here.";
        return result;
    }
    if (!folder.empty()) {
        std::string reason;
        if (!game_folder_record(folder, game.mark_key, reason)) {
            result.message = "Nothing was copied: " + reason + ".";
            return result;
        }
    }
    const std::string dest = install_folder(folder, options.install_dir);
    const std::string game_folder =
        game.game_folder_for ? game.game_folder_for(dest, options) : install_game_folder(dest, options);
    result = game.install_step(found, dest, game_folder, progress);
    if (!result.ok) return result;
    if (result.path.empty()) result.path = dest;
    if (!same_folder_canonical(dest, result.path)) return result;

    // The recording cannot be stopped: the callback is told, its answer is not asked.
    const FilesProgress recording_progress = [&](std::int32_t, std::int32_t, const std::string& name) {
        if (progress) progress(Progress{"Recording the files", 1.0, name, {}});
        return true;
    };
    std::string error;
    // Differs from the old game: a files record or a source record that could
    // not be written is logged and noted in the result (which stays ok), so
    // that a later check of the files is not a silent surprise.
    if (!result.recorded && !write_manifest(dest, {}, recording_progress, &error, nullptr, &result.written)) {
        const std::string note = "The list of the installed files could not be written: " + error;
        say(options, note);
        add_note(result, note);
    }
    if (!game.shared_originals.empty()) {
        std::error_code ec;
        if (!found.where.empty() && fs::is_regular_file(fs::status(platform::u8path(found.where), ec))) {
            const std::string sha = sha256_file(found.where);
            for (const SourceFiles& entry : game.shared_originals) {
                if (sha.empty() || entry.sha256 != sha) continue;
                if (!write_shared_source_mark(dest, sha, entry.name, {}, error)) {
                    const std::string note =
                        "The record of where the files came from could not be written: " + error;
                    say(options, note);
                    add_note(result, note);
                }
            }
        }
    }
    return result;
}

}  // namespace detail

}  // namespace tolvek::sdl
