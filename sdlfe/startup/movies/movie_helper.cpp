/*
 * Settles at start-up how this run plays its movies and what the player is told is missing.
 * prepare_movies drives the rest: it finds the helper program, picks its codec, starts the client
 * and drops it again when it does not answer. It then gathers the notes on missing files and
 * music, prints them and may keep them for the menu. The conversion comes last because it depends
 * on whether a helper is running. The other functions take their input as parameters, apart from
 * the music check, which reads the current mounts, and the lookup in the program's own folder.
 */
#include "sdlfe/startup/movies/movie_helper.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "draxel/qpaths/mounts.h"
#include "korv3/app/game_states.h"
#include "korv3/gamedata/data_version.h"
#include "korv3/oldgame/indeo_codec.h"
#include "platform/os/utf8_path.h"
#include "sdlfe/indeo_protocol/protocol.h"
#include "sdlfe/startup/args.h"
#include "sdlfe/startup/movies/movie_import.h"
#include "sdlfe/vfw/vfw_helper.h"
#include "tolvek/files/kit_paths.h"
#include "tolvek/gamefolder/game_folder_mark.h"

namespace sdlfe {

namespace {

namespace fs = std::filesystem;

#ifdef _WIN32
constexpr const char* kHelperName = "kv3indeo.exe";
#else
constexpr const char* kHelperName = "kv3indeo";
#endif

// Tries music/track02.ogg up to music/track20.mp3 through the mounts, so a file in any mounted
// folder counts. The number always has two digits: track2.ogg is not found.
bool music_present_as_game_paths() {
    static const char* const kExtensions[] = {"ogg", "flac", "wav", "mp3"};
    for (int track = 2; track <= 20; ++track) {
        bool found = false;
        // Every extension is asked for, also after one was found.
        for (const char* extension : kExtensions) {
            // The longest name, such as music/track20.flac, takes 18 characters and the
            // terminator, so 32 bytes are enough.
            char path[32];
            std::snprintf(path, sizeof path, "music/track%02d.%s", track, extension);
            if (korv3::mount_exists(path)) found = true;
        }
        // One track in one format is enough for the music to count as present; gaps in the
        // numbering are not noticed.
        if (found) return true;
    }
    return false;
}

}  // namespace

bool movies_wanted(const Args& args) {
    // The frame count is compared with 0, not tested for being above it, so -1 turns movies off
    // just as 100 does. A --movie run also answers false here, which is why prepare_movies asks
    // about args.movie separately.
    if (args.hidden || args.frames != 0 || !args.shot_file.empty() || !args.campaign_chain.empty() ||
        !args.action_chain.empty() || !args.mission.empty() || args.fly || !args.dialog_file.empty() ||
        !args.movie.empty())
        return false;
    // This looks for the text anywhere in the switches, so its position and its neighbours do not
    // matter: " -window -nofmv" matches.
    return args.old_switches.find("-nofmv") == std::string::npos;
}

std::string find_indeo_helper_in(const std::string& option, const std::string& program_folder) {
    if (option == "-") return {};
    if (!option.empty()) return option;
    if (program_folder.empty()) return {};
    const fs::path path = platform::u8path(program_folder) / kHelperName;
    // The error_code overload keeps a failing lookup from throwing; an error then counts as no
    // helper.
    std::error_code ec;
    if (!fs::exists(path, ec) || ec) return {};
    std::string text;
    // A path that cannot be written as UTF-8 is treated like an absent helper, so callers have
    // just the empty string to test for.
    return tolvek::path_utf8(path, text) ? text : std::string();
}

std::string find_indeo_helper(const std::string& option) {
    // The program's folder is looked up for an empty option alone; with any other text the called
    // function returns before it reads the folder.
    return find_indeo_helper_in(option, option.empty() ? tolvek::base_folder() : std::string());
}

std::string helper_codec(const std::string& install, const std::string& write_dir, bool libavcodec,
                         std::string& note) {
    // Cleared before either way out, so that text left by the caller is not taken for a reason
    // from this call.
    note.clear();
    // Differs from the old game: the codec library is loaded only where the
    // system can load it; elsewhere the helper's own decoder needs none, and
    // a file found in the install is neither copied nor handed on.
    if (libavcodec) return indeo::kLibavcodecCodec;
    return korv3::place_indeo_codec(install, write_dir, korv3::shared_install_places(), &note);
}

std::unique_ptr<SdlVfwHelper> make_vfw_helper(const std::string& helper_path, const std::string& codec_path) {
    return std::make_unique<SdlVfwHelper>(helper_path, codec_path);
}

std::string join_names(const std::vector<std::string>& names) {
    std::string text;
    for (std::size_t i = 0; i < names.size() && i < 6; ++i) {
        if (i > 0) text += ", ";
        text += names[i];
    }
    if (names.size() > 6) text += ", ...";
    return text;
}

std::string one_line(std::string_view text) {
    std::string line;
    for (const char c : text) {
        // The newline is turned into a space before the test for doubles, so "first\n  second"
        // gives one space: the newline is copied as a space and the two after it are skipped. Tabs
        // and carriage returns pass unchanged.
        const char d = c == '\n' ? ' ' : c;
        if (d == ' ' && !line.empty() && line.back() == ' ') continue;
        line += d;
    }
    return line;
}

std::string music_folder_text(const std::string& media_folder, bool windows_texts) {
    if (media_folder.empty()) return "music";
    std::string text;
    // When the joined path has no UTF-8 form, the text is put together by hand. The separator
    // change below applies to both forms.
    if (!tolvek::path_utf8(platform::u8path(media_folder) / "music", text)) text = media_folder + "/music";
    if (windows_texts)
        for (char& c : text)
            if (c == '/') c = '\\';
    return text;
}

std::vector<std::string> check_missing_files(const korv3::GameDataVersion& data,
                                             const std::string& media_folder, bool windows_texts) {
    std::vector<std::string> notes;
    // Any other verdict, such as a version number, adds no note about the game data.
    if (data.verdict == "incomplete") {
        notes.push_back("Some Korvash 3 files are missing from the install: " + join_names(data.explained) +
                        ". Reinstall Korvash 3 from its disc.");
    } else if (data.verdict == "unknown") {
        notes.push_back(korv3::game_data_note(join_names(data.explained)));
    }
    // The search goes through the mounts and not through media_folder, which serves just for the
    // wording of the note. The mounts must therefore be set before this is called.
    if (!music_present_as_game_paths()) {
        // Differs from the old game: outside Windows the importer has no
        // ".exe" and the folder keeps its own separators.
        std::string note =
            "No music: the original played it from the CD's audio tracks, which an install does not have. "
            "With a disc image (a .cue and its .bin):\n    ";
        note += windows_texts ? "kv3import.exe" : "kv3import";
        note += " --cue \"<the disc's .cue>\" --music-only\nor put your own rip in ";
        note += music_folder_text(media_folder, windows_texts);
        note += " as track02.ogg, track03.ogg and so on (README.txt, Music).";
        notes.push_back(std::move(note));
    }
    return notes;
}

std::string media_folder_for(const std::string& install, const std::string& write_dir) {
    return tolvek::marked_game_folder(install, write_dir);
}

std::unique_ptr<platform::VideoForWindows> prepare_movies(const Args& args,
                                                          const korv3::GameDataVersion& data) {
    const bool wanted = movies_wanted(args);

    std::unique_ptr<SdlVfwHelper> helper;
    // A run that shows no movies (unattended, a shot, a mission) leaves the
    // helper beside the program alone, so that it plays no movie either, as
    // when there is none; --movie and a helper named with --vfw-helper still
    // start it.
    const bool look = wanted || !args.movie.empty() || !args.vfw_helper.empty();
    const std::string helper_path = look ? find_indeo_helper(args.vfw_helper) : std::string();
    if (!helper_path.empty()) {
        std::string note;
        const std::string codec =
            helper_codec(args.install, args.write_dir, kHelperDecodesWithLibavcodec, note);
        if (!note.empty()) std::printf("kv3: movies: %s\n", note.c_str());
        // An empty codec means the helper is not started at all; helper stays null and the
        // conversion below may step in.
        if (!codec.empty()) {
            helper = make_vfw_helper(helper_path, codec);
            const bool running = helper->hello();
            // The status text is read from the client, so this line has to come before the reset.
            std::printf("kv3: movies %s (%s)\n",
                        running ? "through the Indeo helper" : "not through the Indeo helper",
                        helper->status_text().c_str());
            // Without it the game plays the converted movie files.
            if (!running) helper.reset();
        }
    }

    const std::string media = media_folder_for(args.install, args.write_dir);
    const std::vector<std::string> notes = check_missing_files(data, media);
    // The log takes one line per note, while the text kept for the menu below keeps its line
    // breaks.
    for (const std::string& note : notes) std::printf("kv3: note: %s\n", one_line(note).c_str());
    // The launcher's window, handed over, tells a game the launcher started in this process.
    if (wanted && args.launcher_window != nullptr && !notes.empty()) {
        std::string joined;
        for (const std::string& note : notes) {
            if (!joined.empty()) joined += "\n\n";
            joined += note;
        }
        korv3::first_start_note() = joined;
    }

    // With --import the conversion runs even beside a working helper or --no-import, and passing
    // the same flag on makes it ignore an earlier failure. Otherwise it needs a run that wants
    // movies and has no helper. The result is not used, because the game starts either way.
    if (args.import || (!helper && wanted && !args.no_import))
        convert_movies_for_install(args.install, media, args.import);
    return helper;
}

}  // namespace sdlfe
