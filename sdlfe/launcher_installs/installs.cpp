/*
 * Works out which copies of the old game's files Korvash 3 and its expansion use, and turns what
 * those copies lack into flags, notes and log lines. Two sources feed it: a program's status
 * answer in l.status where same_install accepts it, and otherwise a search of folders on disk,
 * tested through the korv3 and kv3setup calls. Results pass through the Launcher record, so order
 * counts: lookup_installs must settle korv3_install_known before game_statuses reads it, and
 * lookup_expansion must settle vr_folder before lookup_sound_quality and expansion_notes use it.
 * use_launcher_installs puts the lookups into the launcher's step table.
 */
#include "sdlfe/launcher_installs/installs.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>

#include "korv3/oldgame/media.h"
#include "korv3/oldgame/old_install.h"
#include "korv3/source/look_for_game.h"
#include "platform/os/utf8_path.h"
#include "platform/shown_path.h"
#include "sdlfe/desktop/desktop.h"
#include "sdlfe/launcher/folders.h"
#include "sdlfe/launcher/settings_key.h"
#include "sdlfe/launcher_installs/bridge.h"
#include "sdlfe/launcher_installs/status.h"
#include "upgrades/update/run_games.h"

namespace sdlfe {

namespace {

namespace fs = std::filesystem;

// Paths used on disk keep this system's separators.
// Differs from the old game: its own candidates had every "/" made a "\",
// which names no folder where "/" is the separator; backslashes stay in the
// sentences only.
std::string joined(const std::string& folder, const char* name) {
    return platform::u8text(platform::u8path(folder) / platform::u8path(name));
}

std::string backslashed(std::string text) {
    return platform::shown_path(std::move(text));
}

// The error_code form keeps a failed lookup from throwing; such a path simply counts as no
// directory, so a search moves on to its next place.
bool is_directory(const std::string& path) {
    std::error_code ec;
    const bool dir = fs::is_directory(fs::status(platform::u8path(path), ec));
    return !ec && dir;
}

// Compares by file identity and not by text, so two spellings of one folder, or a link to it,
// match. An empty path or one that cannot be looked up matches nothing, so callers may pass a
// folder that is not set.
bool same_object(const std::string& a, const std::string& b) {
    if (a.empty() || b.empty()) return false;
    std::error_code ec;
    const bool same = fs::equivalent(platform::u8path(a), platform::u8path(b), ec);
    return !ec && same;
}

bool holds(const std::vector<std::string>& list, std::string_view text) {
    return std::find(list.begin(), list.end(), text) != list.end();
}

std::string catalog_key(std::int32_t g) {
    return upgrades::update::catalog_game(g).key;
}

// The game folder the player chose for game g: kv3.cfg's "games_" + its key,
// as the window loop read it, or read now.
std::string chosen_game_folder(const Launcher& l, std::int32_t g) {
    // g indexes the record unchecked, so it must be a valid slot; the callers here pass 0 and 1. A
    // value read from the settings is not stored back, so it is read again on each call while the
    // record's field stays empty.
    std::string chosen = l.game_folder[static_cast<std::size_t>(g)];
    if (chosen.empty() && !l.opts.data_folder.empty())
        chosen = read_settings_key(l.opts.data_folder, "games_" + catalog_key(g));
    return chosen;
}

// The scan says the expansion's installed files are in the folder.
bool expansion_files_at(const std::string& place) {
    const korv3::source::Found found = korv3::source::look_for_game(place, {});
    return found.kind == 1 && found.game == korv3::source::vr && found.in_folder;
}

// The value goes to the data folder in l.opts.data_folder, not to the one expansion_data_folder
// gives for the expansion.
void write_vr_install(const Launcher& l, const std::string& folder) {
    write_settings_key(l.opts.data_folder, "vr_install", folder);
}

void log_vr_ready(const std::string& folder) {
    std::printf("kv3: launcher: Varrow's Reach at %s: ready\n", folder.c_str());
}

// A copy of the launcher's own taken into use: kept in vr_install unless that
// names it already.
void take_own_copy(Launcher& l, const std::string& place) {
    l.vr_folder = place;
    const std::string& named = l.opts.vr_install_value;
    if (!named.empty()) {
        // When the setting already leads to this folder, perhaps by another spelling, nothing is
        // written and that spelling stays. Otherwise the launcher's own copy wins and the setting
        // is overwritten below.
        if (same_object(named, place)) {
            log_vr_ready(l.vr_folder);
            return;
        }
        std::printf("kv3: launcher: Varrow's Reach in our folder %s, not %s: ours in use\n", place.c_str(),
                    named.c_str());
    }
    write_vr_install(l, place);
    log_vr_ready(l.vr_folder);
}

std::string joined_words(const std::vector<std::string>& texts) {
    return join_commas(texts);
}

// The note as the screen shows it: its first mention of the music place, when
// it has one, shortened to the notes' width.
std::string on_screen(const Launcher& l, const std::string& note, const std::string& place) {
    // An empty place would be "found" at position 0 and put text in front of the note, so it is
    // turned away first.
    if (place.empty() || place.size() > note.size()) return note;
    const std::size_t at = note.find(place);
    if (at == std::string::npos) return note;
    std::string shown = note;
    shown.replace(at, place.size(), l.title_text.fit(place, 14, 440, 0));
    return shown;
}

void log_note(const std::string& note) {
    std::printf("kv3: launcher: note: %s\n", note.c_str());
}

// Where the expansion's music is expected, as the sentences name it.
std::string expansion_music_place(Launcher& l) {
    return backslashed(joined(game_folder_of(l.vr_folder, expansion_data_folder(l)), "music"));
}

}  // namespace

void lookup_installs(Launcher& l) {
    // In background mode this may only start the question, so the answer read below can still be a
    // blank one.
    if (!l.status_done[0]) start_status_lookup(l, 0);
    // Cleared before any return, so a lookup that finds nothing leaves no trace of an earlier one.
    l.korv3_install_known = false;
    l.korv3_install_folder.clear();
    l.korv3_install_data.clear();
    l.korv3_install_line.clear();
    l.korv3_install_offer = false;

    if (same_install(l, 0, std::string())) {
        const tolvek::KitAnswer& a = l.status[0];
        // The program's answer is final here: when it is not ready or names no folder, the
        // candidate folders further down are not tried.
        if (a.files_state != tolvek::FilesState::ready || a.where.empty()) {
            std::printf("kv3: launcher: no Korvash 3 install found\n");
            return;
        }
        const std::string words = a.data.empty() ? std::string("unknown") : a.data;
        l.korv3_install_known = true;
        l.korv3_install_folder = a.where;
        l.korv3_install_data = words;
        l.korv3_install_line = found_copy_text(words, a.where, false);
        // The offer hangs on the note being exactly kFoundNotSetUpNote; a ready answer with any
        // other note is used without an offer.
        l.korv3_install_offer = a.note == kFoundNotSetUpNote;
        if (l.korv3_install_offer)
            std::printf("kv3: launcher: the game files at %s: offered to copy them in\n", a.where.c_str());
        std::printf("kv3: launcher: %s\n", l.korv3_install_line.c_str());
        return;
    }

    const std::string chosen = chosen_game_folder(l, 0);
    const std::string own = chosen.empty() ? std::string() : joined(chosen, "install");
    // Order is priority, and the two counts taken on the way mark where the guessed folders begin
    // and end. A new source must be added on the right side of those marks, because the offer
    // below is decided by index alone.
    std::vector<std::string> candidates;
    if (!l.opts.program_game_folder.empty())
        candidates.push_back(joined(l.opts.program_game_folder, "install"));
    if (!own.empty()) candidates.push_back(own);
    if (!l.opts.korv3_install.empty()) candidates.push_back(l.opts.korv3_install);
    if (!l.opts.data_folder.empty()) candidates.push_back(joined(l.opts.data_folder, "install"));
    const std::size_t own_count = candidates.size();
    for (std::string& folder : korv3::guess_old_game_folders(false)) candidates.push_back(std::move(folder));
    const std::size_t guessed_count = candidates.size();
    candidates.insert(candidates.end(), l.opts.more_folders.begin(), l.opts.more_folders.end());

    for (std::size_t k = 0; k < candidates.size(); ++k) {
        const std::string& candidate = candidates[k];
        // The first candidate to pass both tests wins. One that holds the files but fails the
        // setup's check is passed over without a log line.
        if (!korv3::game_files_at(candidate)) continue;
        const own::Result check = kv3setup::check_game_folder(candidate, l.opts.data_folder, false);
        if (!check.ok) continue;
        // Say a folder is chosen, the program's folder is unset, korv3_install and the data folder
        // are set, and there are two guesses: own_count is 3 and guessed_count 5. A hit at 0 is
        // the chosen folder's own install and is not offered. Hits at 1 and 2 are away and hits at
        // 3 and 4 are guesses, so these are offered; from 5 on, in more_folders, none is. Without
        // a chosen folder, away stays false and only the guesses are offered.
        const bool away = !own.empty() && k > 0 && k < guessed_count;
        l.korv3_install_known = true;
        l.korv3_install_folder = check.path.empty() ? candidate : check.path;
        l.korv3_install_data = check.version;
        l.korv3_install_line = check.message;
        l.korv3_install_offer = (k >= own_count && k < guessed_count) || away;
        if (away && k < own_count)
            std::printf(
                "kv3: launcher: the game files are at %s, not in the game's folder %s: offered to copy them "
                "in\n",
                candidate.c_str(), chosen.c_str());
        std::printf("kv3: launcher: %s\n", l.korv3_install_line.c_str());
        return;
    }
    std::printf("kv3: launcher: no Korvash 3 install found\n");
}

void lookup_expansion(Launcher& l) {
    // Without a program for the expansion nothing is looked up, and vr_folder and vr_offered keep
    // their values.
    if (game_program(l, 1).empty()) return;
    if (!l.status_done[1]) start_status_lookup(l, 1);
    const tolvek::KitAnswer& a = l.status[1];
    const bool ready = a.files_state == tolvek::FilesState::ready && !a.where.empty();
    if (same_install(l, 1, std::string())) {
        if (ready) {
            l.vr_offered.clear();
            // Files found but not set up go to vr_offered alone; vr_folder and the vr_install
            // setting are not touched until a copy is taken into use.
            if (a.note == kFoundNotSetUpNote) {
                l.vr_offered = a.where;
                std::printf("kv3: launcher: Varrow's Reach found at %s: offered, not taken\n",
                            a.where.c_str());
                return;
            }
            take_own_copy(l, a.where);
            return;
        }
        // An answer that is not ready ends the lookup only when vr_install is unset. With a value
        // there, control falls through to the search on disk, where the named folder gets its
        // turn.
        if (l.opts.vr_install_value.empty()) {
            l.vr_offered.clear();
            std::printf("kv3: launcher: no Varrow's Reach install found\n");
            return;
        }
    }
    l.vr_offered.clear();

    const std::string data = expansion_data_folder(l);
    const std::string chosen = chosen_game_folder(l, 1);
    // These places are tried before the vr_install setting, so a hit here replaces a setting that
    // names some other folder.
    std::vector<std::string> first;
    if (!chosen.empty()) first.push_back(joined(chosen, "install"));
    if (!data.empty()) first.push_back(joined(data, "install"));
    for (const std::string& place : first) {
        if (!is_directory(place) || !expansion_files_at(place)) continue;
        take_own_copy(l, place);
        return;
    }

    const std::string& named = l.opts.vr_install_value;
    // The named folder is used as it stands and not written back. If the expansion's files are not
    // in it, the search goes on to the guesses.
    if (!named.empty()) {
        if (expansion_files_at(named)) {
            l.vr_folder = named;
            log_vr_ready(l.vr_folder);
            return;
        }
        std::printf("kv3: launcher: Varrow's Reach at %s: not there\n", named.c_str());
    }

    const std::string data_install = data.empty() ? std::string() : joined(data, "install");
    std::vector<std::string> second;
    if (!data_install.empty()) second.push_back(data_install);
    for (std::string& folder : korv3::guess_old_game_folders(true)) second.push_back(std::move(folder));
    for (const std::string& place : second) {
        if (!is_directory(place) || !expansion_files_at(place)) continue;
        // Only the data folder's own install is taken into use at this stage; any other hit is
        // offered. With no data folder data_install is empty, same_object answers false, and so
        // every hit is just an offer.
        if (same_object(place, data_install)) {
            l.vr_folder = place;
            write_vr_install(l, place);
            std::printf("kv3: launcher: Varrow's Reach found at %s\n", place.c_str());
        } else {
            l.vr_offered = place;
            std::printf("kv3: launcher: Varrow's Reach found at %s: offered, not taken\n", place.c_str());
        }
        return;
    }
    std::printf("kv3: launcher: no Varrow's Reach install found\n");
}

void lookup_sound_quality(Launcher& l) {
    // Both flags go down first, so with no copy in use nothing is reported as lacking.
    l.vr_music_lacking = false;
    l.vr_sounds_lacking = false;
    if (l.vr_folder.empty()) return;
    if (!l.status_done[1]) start_status_lookup(l, 1);
    if (same_install(l, 1, l.vr_folder)) {
        const tolvek::KitAnswer& a = l.status[1];
        l.vr_music_lacking = holds(a.lacks, "music");
        l.vr_sounds_lacking = holds(a.lacks, "full-quality sounds");
        l.vr_data_words = a.data.empty() ? std::string("unknown") : a.data;
        if (!a.lacks.empty())
            std::printf("kv3: launcher: games: vr: lacks %s\n", joined_words(a.lacks).c_str());
        return;
    }
    const std::string data = expansion_data_folder(l);
    const std::string beside = game_folder_of(l.vr_folder, data);
    // The folder's own spelling of "music" is used when it names a directory; otherwise the plain
    // name stands in, so the list below still has a path to test.
    std::string inside = find_ignoring_case(l.vr_folder, "music");
    if (inside.empty() || !is_directory(inside)) inside = joined(l.vr_folder, "music");
    const std::vector<std::string> places{beside.empty() ? std::string() : joined(beside, "music"),
                                          data.empty() ? std::string() : joined(data, "music"), inside};
    l.vr_music_lacking = !korv3::music_present(places);
    const own::Result check = kv3setup::check_game_folder(l.vr_folder, data, true);
    l.vr_data_words = check.version;
    // The sounds are judged from the text of the check's lines: one that names soundsH.qbd raises
    // the flag. Rewording those lines without that file name would leave the flag down.
    for (const std::string& line : check.lines) {
        if (line.size() > 10 && line.find("soundsH.qbd") != std::string::npos) l.vr_sounds_lacking = true;
    }
}

void game_statuses(Launcher& l) {
    l.notes_lines.clear();
    l.korv3_music_lacking = false;
    l.korv3_movies_lacking = false;
    // With no install known there is nothing to report, and the notes and both flags stay cleared.
    if (!l.korv3_install_known) return;
    if (!l.status_done[0]) start_status_lookup(l, 0);
    const std::string game_folder = korv3_game_folder(l);
    // This text is for sentences only. The paths to be tested on disk are joined anew below, with
    // the system's own separators.
    const std::string place =
        backslashed(game_folder.empty() ? std::string("music") : joined(game_folder, "music"));

    if (same_install(l, 0, l.korv3_install_folder)) {
        const tolvek::KitAnswer& a = l.status[0];
        l.korv3_music_lacking = holds(a.lacks, "music");
        l.korv3_movies_lacking = holds(a.lacks, "movies");
        if (!a.lacks.empty())
            std::printf("kv3: launcher: games: kv3: lacks %s\n", joined_words(a.lacks).c_str());
        // notes_once counts notes at the front of the list, and the clamp keeps the split inside
        // it whatever number the program sent. With notes A, B, C and a count of 1, once_notes is
        // A and the screen lists B, C, A; a count of 7 becomes 3, and -2 becomes 0.
        const std::size_t once = static_cast<std::size_t>(
            std::clamp<std::int32_t>(a.notes_once, 0, static_cast<std::int32_t>(a.notes.size())));
        l.once_notes.assign(a.notes.begin(), a.notes.begin() + static_cast<std::ptrdiff_t>(once));
        for (std::size_t k = once; k < a.notes.size(); ++k) {
            log_note(a.notes[k]);
            l.notes_lines.push_back(on_screen(l, a.notes[k], place));
        }
        for (const std::string& note : l.once_notes) {
            log_note(note);
            l.notes_lines.push_back(note);
        }
        return;
    }

    std::string inside = find_ignoring_case(l.korv3_install_folder, "music");
    if (inside.empty()) inside = joined(l.korv3_install_folder, "music");
    const std::vector<std::string> places{
        game_folder.empty() ? std::string("music") : joined(game_folder, "music"), inside,
        l.opts.data_folder.empty() ? std::string() : joined(l.opts.data_folder, "music")};
    const bool music = korv3::music_present(places);
    const bool movies = korv3::movies_present(l.korv3_install_folder, game_folder);
    l.korv3_music_lacking = !music;
    l.korv3_movies_lacking = !movies;
    // The sentences are made twice: here with the full folder for the log, then with the folder
    // shortened for the screen.
    for (const std::string& sentence : korv3::media_status_text(l.korv3_install_data, music, movies, place))
        log_note(sentence);
    l.notes_lines =
        korv3::media_status_text(l.korv3_install_data, music, movies, l.title_text.fit(place, 14, 440, 0));
    const own::Result problems =
        kv3setup::install_problems(l.korv3_install_folder, l.opts.data_folder, false);
    // A check that fails gives no once-notes at all, and its lines are dropped.
    l.once_notes = problems.ok ? problems.lines : std::vector<std::string>();
    for (const std::string& note : l.once_notes) {
        log_note(note);
        l.notes_lines.push_back(note);
    }
}

// Notes are appended, so whatever the list already holds stays in front. The lacking flags are
// refreshed first because the music sentence below depends on them.
void expansion_notes(Launcher& l, std::vector<std::string>& notes, own::Result* check) {
    lookup_sound_quality(l);
    const std::string data = expansion_data_folder(l);
    const std::string place = expansion_music_place(l);
    own::Result result;
    if (!same_install(l, 1, l.vr_folder)) {
        result = kv3setup::check_game_folder(l.vr_folder, data, true);
        notes.insert(notes.end(), result.lines.begin(), result.lines.end());
        // The music sentence follows only a check that passed. Movies are handed over as present,
        // so music is the one thing reported as lacking.
        if (result.ok && l.vr_music_lacking) {
            for (std::string& sentence :
                 korv3::media_status_text(std::string(), false, true, l.title_text.fit(place, 14, 440, 0)))
                notes.push_back(std::move(sentence));
        }
    } else {
        const tolvek::KitAnswer& a = l.status[1];
        result.ok = a.files_state == tolvek::FilesState::ready;
        result.path = l.vr_folder;
        // When the files are not ready, the first entry of the missing list becomes the message;
        // an empty list gives an empty message.
        result.message = result.ok ? found_copy_text(std::string(), l.vr_folder, true)
                                   : (a.missing.empty() ? std::string() : a.missing.front());
        for (const std::string& note : a.notes) notes.push_back(on_screen(l, note, place));
    }
    if (check) *check = std::move(result);
}

void show_vulkan_problem(Launcher& l) {
    l.question = vulkan_advice(l.vulkan_check);
    l.question_kind = 4;
    std::printf("kv3: launcher: %s\n", l.question.c_str());
    // The record is complete before build_screen runs, since that step is handed nothing but l to
    // work from.
    l.screen = screen_confirm;
    launcher_steps().build_screen(l);
}

void game_files_note(Launcher& l) {
    // The question is built afresh from kit_plate_text, so a second call does not add the sentence
    // twice. That text, kit_target_folder, kit_game and kit_answer must be set before this runs.
    l.question = l.kit_plate_text + " Your own files are only read, and may be deleted afterwards.";
    InstallFolderFacts facts;
    facts.expansion = l.current_game == 1;
    facts.data_folder = l.opts.data_folder;
    // Asked for the expansion only, because the call can fill in l.opts.vr_data_folder as a side
    // effect.
    facts.expansion_data_folder = facts.expansion ? expansion_data_folder(l) : std::string();
    facts.game_folder = l.opts.program_game_folder;
    facts.chosen_folder = l.kit_target_folder;
    facts.kit_game = l.kit_game >= 0;
    facts.kit_into = l.kit_answer.into;
    l.files_into = install_folder(facts);
    std::printf("kv3: launcher: game files into %s\n", l.files_into.c_str());
}

void use_launcher_installs() {
    LauncherSteps& steps = launcher_steps();
    // One function serves both status steps, so ask_status too drops the earlier answer and may
    // return before the new one has come.
    steps.start_status_lookup = start_status_lookup;
    steps.ask_status = start_status_lookup;
    steps.lookup_installs = lookup_installs;
    steps.lookup_expansion = lookup_expansion;
    steps.lookup_sound_quality = lookup_sound_quality;
    steps.game_statuses = game_statuses;
}

}  // namespace sdlfe
