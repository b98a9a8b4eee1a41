#pragma once
// The rebuild's version text, and the lines the
// MODS list shows under a mod that turning it on would not make work: a needed
// mod missing, unusable, off or too old, a conflicting mod on, the rebuild
// older than the mod asks.

#include <string>
#include <string_view>
#include <vector>

#include "korv3/mods/mod_info.h"

namespace korv3 {

// The rebuild's own version text ("v1.11.0"), set once by the start-up;
// empty until then. The same object on every call.
std::string& virirod_version();

// The conflict reporter: one line per conflicting mod that is on, each once.
class CampaignEntryConflicts {
public:
    CampaignEntryConflicts(const ModInfo& mod, const std::vector<std::string>& on) : mod_(mod), on_(on) {}
    void campaign_entry_conflicts(const ModInfo& other);
    std::vector<std::string> lines;

private:
    const ModInfo& mod_;
    const std::vector<std::string>& on_;
    std::vector<std::string> reported_;
};

// The line for a mod that asks for the rebuild version `least` or later when
// this rebuild's version text is `version` and the running game's key is
// `game_key` ("kv3vr" names the expansion); empty when either text is empty
// or the rebuild is recent enough.
std::string game_version_line(const std::string& least, const std::string& version,
                              std::string_view game_key);

// The lines for `mod`: its needs in order, then its conflicts, then the
// game version line; empty when nothing stands in the way. `on` holds the
// folder names that count as on (compared byte for byte).
std::vector<std::string> campaign_entry_needs(const ModInfo& mod, const std::vector<ModInfo>& mods,
                                              const std::vector<std::string>& on);

}  // namespace korv3
