#pragma once
// The jobs that other games' programs do for the launcher through their setup
// requests, and the package check: their starters and job functions.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sdlfe/launcher/launcher_record.h"
#include "sdlfe/launcher/work.h"
#include "tolvek/updater/setup_message.h"

namespace sdlfe {

// Puts the starters and job functions below into action_steps(). Called once,
// after the other launcher modules filled theirs, before launcher_main runs.
void use_launcher_games();

// False, with the log line and the message line, while a job runs: a starter
// then starts nothing.
bool no_job_running(Launcher& l, const std::string& title);

// Puts a fresh job of the kind in the launcher's one slot and runs it, then
// the work screen.
void start_job(Launcher& l, WorkKind kind, const std::string& title, Work::Job job);

// The text with every byte upper-cased.
std::string upper(std::string s);

// Puts the install starters, the install queue, the finished install's take-in,
// the folder choices and the scripted navigation into action_steps(); part of
// use_launcher_games().
void use_game_installs();

// A Korvash 3 copy taken into use as it is: saved as the install, the
// launcher's own earlier copy (an "install" folder with its record under the
// data folder or the game's folder) removed, then the main screen or play.
void take_install(Launcher& l, const std::string& folder, const std::string& version,
                  const std::string& message);

// DOWNLOAD and UPDATE TO: the game's newest release installed as a job.
void install_game_now(Launcher& l, std::int32_t game);
// The question where a game goes before its first install.
void confirm_game_install(Launcher& l, std::int32_t game);
// The picked download installed as a job into the games folder.
void install_file_go(Launcher& l);
// The next queued install, or the update screen held back for the queue.
void run_queued(Launcher& l);
// A finished install of the games folder taken into the launcher's state.
void took_game_install(Launcher& l, const games::Done& done);
// The scripted keyboard moves of a comma-separated text (null: none).
void navigate(Launcher& l, const char* script);

// A served job: game 0 Korvash 3, a negative game the game now chosen.
void served_work(Launcher& l, WorkKind kind, const std::string& title, const std::vector<std::string>& args,
                 std::int32_t game);

// The install by another game's program from the source its look answered.
void kit_install(Launcher& l);

// The body of a served job; `words` answers a good look with its words.
own::Result served_job(const std::string& program, const std::vector<std::string>& args,
                       const std::shared_ptr<tolvek::SetupMessage>& answer, bool words,
                       const Work::Report& progress);

// The body of the kit's install.
own::Result kit_install_job(const std::string& program, const std::vector<std::string>& args,
                            const std::shared_ptr<tolvek::SetupMessage>& answer,
                            const Work::Report& progress);

// The body of the kit's look: "--search" (120 s) when there is no source, then "--look".
own::Result kit_look_job(const std::string& program, const std::string& source,
                         const std::shared_ptr<tolvek::SetupMessage>& answer, const Work::Report& progress);

}  // namespace sdlfe
