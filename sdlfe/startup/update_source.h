#pragma once
// This run's update source: built once by the start from what it knows by
// then (the program's version, the settings folder, how this copy was
// installed, the arguments to start again with, the send-counts choice) and
// kept in the run's Args for the in-game setup menu and its start-up check.

#include <memory>

namespace tolvek::sdl {
struct UpdateSource;
}

namespace sdlfe {

struct Args;

// The source for the run `args` describes; its settings must have been read.
// Without the maker's catalog and key it says so once in the log.
std::shared_ptr<const tolvek::sdl::UpdateSource> run_update_source(const Args& args);

}  // namespace sdlfe
