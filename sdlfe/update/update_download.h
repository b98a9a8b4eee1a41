#pragma once
// The launcher's update action: the new Setup of the chosen release downloaded
// and checked, with one sentence for every outcome.

#include <string>

#include "sdlfe/update/curl.h"
#include "upgrades/update/releases.h"

namespace sdlfe {

struct UpdateDownload {
    bool ok = false;
    bool cancelled = false;
    std::string file;  // the downloaded Setup's path, when ok
    std::string message;
};

// Downloads the release's Windows Setup into `folder` (made when missing).
UpdateDownload download_launcher_update(const upgrades::update::Release& release, const std::string& folder,
                                        const FractionProgress& progress);

}  // namespace sdlfe
