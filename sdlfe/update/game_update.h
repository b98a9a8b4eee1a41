#pragma once
// The game's own update source: this copy's identity and the maker's update
// settings (the signed catalog's built-in addresses, the public key, the
// counts address), built once per run by the start-up; in test builds,
// KV3_UPDATE_WORLD points the whole update path at a test world instead.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tolvek/updater/update_source.h"

namespace sdlfe {

// The maker's settings of the delivered program. Empty until the maker names
// them; a build without them has no update source and says so once in the log.
struct UpdateTrust {
    std::vector<std::string> catalogs;
    // Public keys, 64 hex digits each.
    std::vector<std::string> keys;
    // The maker's counts service (an https address ending "/launcher/hit").
    std::string counts_address;
    // The page where players report problems (the setup menu's REPORT A PROBLEM).
    std::string report_address;
};

// The built-in table, or the one a test set.
UpdateTrust update_trust();
// Test seam: replaces the table until reset.
void set_update_trust(UpdateTrust trust);
void reset_update_trust();

// What the start-up knows when it builds the source.
struct GameUpdateInputs {
    // The program's version: three numbers with dots between.
    std::string version;
    // The settings folder; empty when the start-up knows none.
    std::string data_folder;
    // As sdlfe::install_kind answers.
    std::int32_t install_kind = 0;
    std::vector<std::string> restart_args;
    // The send-counts setting as it stood when the source was made.
    std::function<bool()> counts_on;
};

// The game's key in the signed catalog.
inline constexpr const char* kUpdateGameKey = "kv3";

// The source for this run (see the header's note). Logs once per process,
// "kv3: update: ...", when the maker's settings are missing.
tolvek::sdl::UpdateSource game_update_source(const GameUpdateInputs& inputs);

}  // namespace sdlfe
