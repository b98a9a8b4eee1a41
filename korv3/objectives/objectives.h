#pragma once
// A mission's objectives record (its description and four lists), the
// objectives file that fills it, the objective sets of training missions and
// the mission-level operations on the record.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "korv3/objectives/objective.h"

namespace qrdr {
struct Node;
}

namespace korv3 {

struct Objectives {
    std::optional<std::string> desc;
    // Owned, unless objective sets are in use: then the sets own the groups
    // and these point at the current set's.
    ObjectiveGroup* primary = nullptr;
    ObjectiveGroup* secondary = nullptr;
    ObjectiveGroup* final = nullptr;
    ObjectiveGroup* fail = nullptr;
    bool owns_lists = true;

    Objectives() = default;
    Objectives(const Objectives&) = delete;
    Objectives& operator=(const Objectives&) = delete;
    ~Objectives();
    // Destroys the owned lists and forgets them and the description.
    void clear();
    // The number of children of the four lists together.
    std::size_t objective_count() const;
};

// The objective sets of a training game: records shown one after another.
struct ObjectiveSets {
    std::vector<std::unique_ptr<Objectives>> sets;
    std::int32_t current = -1;
};

// Loads `file` and builds its block into the record. False when the file or
// the block is missing (the record unchanged), else whether the four lists
// together hold an objective. The tree is freed on every path.
bool objectives_load(const char* file, const char* block, Objectives& record, ObjectiveHooks& hooks,
                     const char* world);
// Builds the block (a node of the file) into the record.
bool build_objectives_block(const qrdr::Node* block, Objectives& record, ObjectiveHooks& hooks);
// The one repair of stock data: see objectives_file.cpp.
void fix_objective_data(const char* world, const char* block, Objectives& record, ObjectiveHooks& hooks);

// The eight-character stems (a unit type's name and an underscore) whose
// entities "<stem>01" and "<stem>02" world c2's mission m3 names in place of
// "<stem>03" and "<stem>04". It is data of the old game, so the table is empty
// until the program installs it; with it empty the repair is skipped and the
// log says so once.
void set_objective_fix_stems(std::vector<std::string> stems);
// The stems as the player's own objectives file (its root) names them: every
// stem of a destroy-family entity "<stem>01" of block m3's secondary list
// whose "<stem>02" the list names too, the stem eight characters ending in an
// underscore; in name order, none for a file without that block.
std::vector<std::string> objective_fix_stems_from(const qrdr::Node* root);
// The start's fill of the table from the install's objectives.qrd of world c2
// (its mission 3 archive, then its world archive): the stems found are
// installed and logged; none found leaves the table as it is. The number of
// stems; the reader's archive mode is left off.
std::size_t install_objective_fix_stems(const std::string& install);

// Training missions: the block itself, else "<block>_set", else the numbered
// blocks "<block>1", "<block>2" ... until the first gap.
bool load_objective_sets(const char* file, const char* block, Objectives& record, ObjectiveHooks& hooks,
                         ObjectiveSets& sets);
std::int32_t next_objective_set(ObjectiveSets& sets, Objectives& record);
void clear_objective_sets(ObjectiveSets& sets);
void clear_mission_objectives(Objectives& record, ObjectiveHooks& hooks);
// Adds the group "destroy every hostile live unit" by Instant Action mode.
void add_destroy_all(Objectives& record, ObjectiveHooks& hooks);
bool met_lists_visible(const ObjectiveGroup* primary, const ObjectiveGroup* final,
                       const ObjectiveGroup* fail);

}  // namespace korv3
