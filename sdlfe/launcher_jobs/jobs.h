#pragma once
// The launcher's own update, the move of the player's data folder and the
// removal of its old copy, the original game files' download and offer, the
// series' other games run while the launcher waits, the expansion's copy
// settled, and the menu sounds. The starters run on the launcher's window
// thread; the job functions on their job's thread, over their own copies.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sdlfe/launcher/launcher_record.h"
#include "sdlfe/launcher/work.h"
#include "tolvek/download/original_source.h"
#include "upgrades/update/releases.h"

namespace sdlfe {

// Puts everything below into action_steps() and launcher_steps(). Called once,
// beside use_launcher_play(), before launcher_main runs.
void use_launcher_jobs();

// --- the data folder's move ---

// Plans the move of the current game's data folder to `target`: a refusal
// becomes the data screen's problem line (move_to left as it was); otherwise
// the question with the files' count, size and the room there.
void ask_move(Launcher& l, const std::string& target);
// The question's text for a plan of `files` files, `bytes` bytes and `free`
// bytes free at `target`.
std::string move_question(const std::string& target, std::uint64_t files, std::uint64_t bytes,
                          std::uint64_t free);
// MOVE on the question: the move as a job of its own copies.
void start_move(Launcher& l);
// The move job: the journalled copy; its result's lines are what the old copy
// still holds of the data (the old-copy job removes those).
own::Result move_job(const std::string& from, const std::string& target, const std::string& usual,
                     const Work::Report& progress);
// The old copy's removal after a move.
own::Result remove_old_job(const std::string& from, const std::string& data_folder, const std::string& usual,
                           const std::vector<std::string>& lines, const Work::Report& progress);

// --- the launcher's own update ---

// Downloads the release's Setup through the signed-SHA256SUMS check and starts
// it; `restart` gets the program to start afterwards.
own::Result update_job(const upgrades::update::Release& release, const std::string& download_folder,
                       std::shared_ptr<std::string> restart, const Work::Report& progress);
// "Downloading Korvash 3 Vevazur " and the release's version.
std::string update_stage(const upgrades::update::Release& release);

// --- the original game files ---

// DOWNLOAD THE GAME FILES: the download as a job; refused while a job runs.
void get_original(Launcher& l);
own::Result original_job(const std::vector<tolvek::OriginalSource>& sources, const std::string& folder,
                         bool allow_file, const Work::Report& progress);
// The sentence that offers the download; empty when no source is known.
std::string original_offer(Launcher& l);
// Removes the downloaded original files, if any, and forgets them.
void drop_original_download(Launcher& l);

// --- the series' other games ---

// PLAY of catalog game `game` (2 and up): its program run while the launcher
// waits, or its files screen when its own program manages files not ready yet.
void run_game_program(Launcher& l, std::int32_t game, bool skip_files_check);
// The Korvash 1 Remake run while the launcher waits.
void start_first_game(Launcher& l);
// Another game's setup kit ended well: its status asked again, the sentence on
// the main screen, and the game started when the player was on the way to
// play it and its files are ready.
void kit_done(Launcher& l, const std::string& message);
// Its argument list, the program first.
std::vector<std::string> first_game_args(Launcher& l);
// The Remake cannot be given its Korvash (1989): say so, or update it.
void first_game_too_old(Launcher& l);

// --- the expansion's copy ---

void settle_expansion_copy(Launcher& l, const std::string& folder, const std::string& text);
std::string expansion_quality_words(Launcher& l);

// --- the menu sounds ---

// Loads "hover.wav" and "click.wav" from `art` once a run.
void load_menu_sounds(Launcher& l, const std::string& art);

}  // namespace sdlfe
