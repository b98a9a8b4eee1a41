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
