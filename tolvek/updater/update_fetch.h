#pragma once
// The updater's network steps: asking the release homes named by the signed
// catalog whether a newer release exists, and downloading the newest release
// from the first home that offers it with signed checksums, proven byte for
// byte before anything is put in place. Both run on the caller's worker and
// block it; failures are sentences, never exceptions.

#include <functional>
#include <string>

#include "tolvek/download/original_files.h"
#include "tolvek/updater/update_decision.h"
#include "tolvek/updater/update_source.h"

namespace tolvek::sdl {

// Returns false to stop.
using KeepGoing = std::function<bool()>;

// Fetches the signed catalog, asks every home for its releases list and
// judges them. `counts` receives the catalog's counts address once read.
UpdateCheck check_update(const UpdateSource& source, std::string& counts, const KeepGoing& keep_going);

// Downloads the check's release into `folder` (the update work folder), copy
// by copy in the check's order, until one passes the signature, listing, size
// and digest checks. True with the archive's path and whether that copy came
// from the release host; false with the reasons ("home: reason" joined by
// "; "), or "The download was canceled." with `canceled` set.
bool download_update(const UpdateSource& source, const UpdateCheck& check, const std::string& folder,
                     const ProgressFunction& progress, std::string& archive, bool& github, std::string& error,
                     bool& canceled);

}  // namespace tolvek::sdl
