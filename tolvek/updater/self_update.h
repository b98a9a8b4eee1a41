#pragma once
// Whether this copy can replace itself with an update, and why not: the one
// place the refusal sentences come from. Also finds the copy's place (its
// folder, AppImage file or app bundle), tests that the user may write beside
// it, and names where a setup's copy moves out of the program folders.

#include <cstdint>
#include <string>

#include "tolvek/updater/update_source.h"

namespace tolvek::sdl {

// Empty when this copy can update itself, else one sentence for the player.
// `kind` is numbered as UpdateIdentity::install_kind.
std::string update_refusals(const UpdateSource& source, std::int32_t kind);
// The same for the program's own path given (empty: unknown).
std::string update_refusals_for(const UpdateSource& source, std::int32_t kind, const std::string& program);

// The copy's place for `kind` (empty when none is found) and, in `relative`,
// the program's path inside it.
std::string copy_place(const UpdateSource& source, std::int32_t kind, const std::string& program,
                       std::string& relative);

inline constexpr const char* kWriteProbeName = ".tolvek-update-probe";

// Whether a file can be created in `folder` (the probe is removed again).
bool probe_write(const std::string& folder);

// The folder a setup's copy in one of the system's program folders moves into
// (the family folder joined with the title), else empty.
std::string install_places(const UpdateSource& source, const std::string& program_folder, bool all_users);

}  // namespace tolvek::sdl
