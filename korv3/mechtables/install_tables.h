#pragma once
// The stock table as the player's own install gives it. The old game's stock
// keys are not part of this program; its reader archive (qbd\reader.qbd)
// names them:
//   mechs      its "dfn_<key>.qrd" entries, ordered by key ignoring letter
//              case, the first 19 the stock mechs; each mech's tech side from
//              the tech words of its stock loadouts' equipment;
//   weapons    the records of its "weapons.qrd" BALLISTICS list, in the
//              file's order (the order the weapon code numbers them by), the
//              38th the particle cannon;
//   equipment  the equipment keys the definitions' loadouts fit, in the order
//              they are first met, at most 15.
// The definitions hold no tonnage or weight class, so every stock mech is
// counted as 100 tons (assault): no stored loadout is then too heavy for its
// chassis, and a pilot's mechs keep their loadouts.
//
// Main thread only (the reader's reading state is process-wide).

#include <string>
#include <vector>

#include "korv3/mechtables/mech_tables.h"

namespace korv3 {

struct InstallStockTables {
    // Points into the key texts below: the record is neither copied nor moved.
    StockTables tables{};
    std::string mech_keys[kStockMechs];
    std::string weapon_keys[kFirstModWeapon];
    std::string equipment_keys[15];
    // What the install lacks or what was left out of it, each a phrase for
    // the log ("no mech definitions (dfn_*.qrd)").
    std::vector<std::string> missing;
    std::vector<std::string> notes;

    InstallStockTables() = default;
    InstallStockTables(const InstallStockTables&) = delete;
    InstallStockTables& operator=(const InstallStockTables&) = delete;
};

// The stock tech side, class and tonnage every row gets (the definitions
// carry none but the side).
inline constexpr float kInstallMechTonnage = 100.0f;
inline constexpr std::int32_t kInstallMechClass = 3;

// Reads the reader archive at `archive_path` (opened through the game-file
// opener) into `out`, which must be fresh. True when the table names at least
// one mech and one weapon: then it can be installed with set_stock_tables
// (`out` must outlive that). False with `out.missing` saying what is missing.
bool stock_tables_from_archive(const char* archive_path, InstallStockTables& out);

// "no mech definitions (dfn_*.qrd) and no weapons.qrd": the missing phrases
// joined for one sentence.
std::string join_missing(const std::vector<std::string>& missing);

}  // namespace korv3
