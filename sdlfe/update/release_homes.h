#pragma once
// The launcher's release homes: the addresses of a repository's releases list
// at each home, asking them in turn, the update check of this program, the
// release file an install kind takes, and handing over to a downloaded Setup.

#include <string>
#include <string_view>
#include <vector>

#include "sdlfe/update/install_kind.h"
#include "tolvek/kit/outcome.h"
#include "upgrades/update/verdict.h"

namespace sdlfe {

struct HomeAddress {
    std::string url;
    // Its releases are picked first.
    bool preferred = false;
};

// The address with its first "{repo}" replaced by the name.
std::string fill_repo(std::string_view repo, std::string address);

// An override (null: none) gives one preferred address, or two split at the
// first '|' with the second preferred; else the second home (limit=40) and
// then the main home (per_page=count, preferred).
std::vector<HomeAddress> home_addresses(const char* override_text, std::string_view repo, int per_page);

// Each address fetched in turn and logged "kv3: launcher: <label> at <url>: ..."
std::vector<upgrades::update::Answer> ask_homes(const std::vector<HomeAddress>& homes, int seconds,
                                                bool allow_file, std::string_view label);

// Whether a newer release of this program is out (the running version given).
upgrades::update::Verdict check_own_update(std::string_view installed);

// The file-name template the updater takes for the install kind; "{tag}"
// stands for the release's tag.
std::string release_asset_name(InstallKind kind);

// Starts the program with no arguments and no standard streams, without
// waiting for it; whether it started.
bool start_detached(const std::string& program);

// Starts the downloaded Setup, with the sentence for the user.
tolvek::Outcome run_new_setup(const std::string& path);

}  // namespace sdlfe
