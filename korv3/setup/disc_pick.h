#pragma once
// For the setup steps that add what only a disc carries: where to read the
// disc from (the path given, the place the recognition found, or a staging
// folder it was unpacked into), or why it cannot be read there.

#include <filesystem>
#include <string>

#include "korv3/setup/disc_staging.h"
#include "korv3/setup/setup_steps.h"

namespace korv3::setup {

struct DiscPick {
    std::string path;   // read the disc here directly; empty when it was unpacked
    StagedDisc staged;  // the unpacking's result when `path` is empty
};

// True when the step can read the disc where `pick` says; false with the
// step's result filled (its sentence, details and cancel flag). `progress`
// must hold a target. `staging` is emptied before an unpacking.
bool disc_pick(const std::string& source, bool expansion, const std::filesystem::path& staging,
               DiscPick& pick, Result& result, const ProgressFn& progress);

}  // namespace korv3::setup
