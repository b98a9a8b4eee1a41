#pragma once
#pragma once
// The stock table as the player's own install gives it. The old game's stock
// keys are not part of this program; its reader archive (qbd\reader.qbd)
// and its message library name them:
//   mechs      its "dfn_<key>.qrd" entries, ordered by key ignoring letter
//              case, the first 19 the stock mechs; each mech's tech side from
//              the tech words of its stock loadouts' equipment (sphere without
//              one), its weight class from the game's own table of stock
//              classes, and its tonnage the least multiple of 5 at which every
//              stock loadout passes the lab's mass rule (100 tons for a mech
//              without loadouts, or whose loadouts are too heavy for any);
//   weapons    the records of its "weapons.qrd" BALLISTICS list: a record
//              whose MILITARY_NAME key (else NAME) is a message whose id is a
//              stock weapon's text id takes that weapon's number; the others
//              fill the numbers left free in the file's order;
//   equipment  the game's 15 equipment keys, which the objectives files name
//              too.
//
// Main thread only (the reader's reading state is process-wide).

#include <string>
#include <vector>

#include "korv3/mechtables/mass_rule.h"
#include "korv3/mechtables/mech_tables.h"

namespace qloc {
struct TextTable;
}
namespace qrdr {
struct Node;
}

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
    // How many rows were taken each way, one sentence for the log: "19 mechs by
    // key order (...); 38 weapons: 4 by their names' text ids, 34 in file order".
    std::string counts;

    InstallStockTables() = default;
    InstallStockTables(const InstallStockTables&) = delete;
    InstallStockTables& operator=(const InstallStockTables&) = delete;
};

// The tonnage of a mech whose loadouts give none.
inline constexpr float kInstallMechTonnage = 100.0f;

// The equipment keys by index (0-14), as the definitions' loadouts and the
// objectives files name them.
extern const char* const kEquipmentKeys[15];

// One stock loadout's parts (its block in a definition's configurations) as
// the lab weighs them, for a mech of that tech side; the weapons' tons from
// the BALLISTICS list (may be null), of the weapons `numbered` gives a number.
LoadoutMass stock_loadout_mass(const qrdr::Node* block, const qrdr::Node* ballistics,
                               const StockTables& numbered, std::int32_t tech);

// The least multiple of 5 tons (10 to 100) at which the lab's mass rule lets
// every loadout of the definition `tree` through, for a mech of that index and
// tech side; the weapons' tons come from the BALLISTICS list `weapons` (may be
// null), of the weapons `numbered` gives a number. 0 when the definition does
// not load, has no loadout, or one does not fit in 100 tons. The mass alone
// counts: the lab's leave to fit anything on one chassis is no tonnage.
float loadouts_tonnage(const qrdr::Node* tree, const qrdr::Node* weapons, const StockTables& numbered,
                       std::int32_t index, std::int32_t tech);

// Reads the reader archive at `archive_path` (opened through the game-file
// opener) into `out`, which must be fresh; `texts` is the message library
// whose message ids place the weapons (null or without ids: every weapon in
// the file's order). True when the table names at least one mech and one
// weapon: then it can be installed with set_stock_tables (`out` must outlive
// that). False with `out.missing` saying what is missing.
bool stock_tables_from_archive(const char* archive_path, InstallStockTables& out,
                               const qloc::TextTable* texts = nullptr);

// "no mech definitions (dfn_*.qrd) and no weapons.qrd": the missing phrases
// joined for one sentence.
std::string join_missing(const std::vector<std::string>& missing);

}  // namespace korv3
