#pragma once
// The mech lab's rules that decide what the player may change: which store
// items may be placed into the selected body location, which weapon mount a
// placed weapon takes, the engine toggles' and the armour toggles' limits, and
// the chassis list's and the item list's orders. They judge a configuration
// as it is and say why a change is refused (a game text); the lab screen
// carries out what they allow.
//
// Main thread only.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace korv3 {

class ConfigItem;
class MechConfig;
class Store;

// ---- Placing store items.

inline constexpr std::int32_t kLabMostWeapons = 15;
inline constexpr std::int32_t kHeatSinkKindText = 3842;
inline constexpr std::int32_t kJumpJetsText = 4033;

// What a placement is judged on besides the configuration and the item.
struct LabPlaceQuery {
    bool choose_only = false;
    bool armour_mode = false;
    // The assigned list's selected body location, -1 for none.
    std::int32_t location = -1;
    // The body locations of the chassis's weapon mounts, in mount order.
    std::vector<std::int32_t> mount_locations;
};

// The largest armour the chassis's places hold: twice the structure points of
// centre torso, both side torsos, both arms and both legs, and 9 for the head.
std::int32_t lab_largest_armor(std::int32_t chassis);

// Whether the item may be placed now (the unassigned list greys the rows it refuses).
bool lab_can_place(const MechConfig& config, const ConfigItem& item, const LabPlaceQuery& query);

// Heat sinks and jump jets the configuration cannot take although the rules
// let the row be placed: the message to show, empty when the item may go in.
// `chassis_name` names the chassis in the jump-jet refusal.
std::string lab_place_refusal(const MechConfig& config, const ConfigItem& item, const char* chassis_name);

// A chassis mount as the lab judges it: its body location and value.
struct LabMount {
    std::int32_t location = -1;
    float value = 0.0f;
};

// Whether a weapon type is a missile launcher, which wants a mount of a value above 0.
bool lab_is_missile(std::int32_t weapon_type);

// The mount a weapon placed into `location` takes, by index into `mounts`;
// -1 when the location has no mount (the weapon is not placed). Placements
// alternate between the location's last and first mount, `toggle` (1 at the
// start of the process) saying which comes next; a missile launcher takes the
// last or first mount of a value above 0, or, without one, the plain choice.
std::int32_t lab_pick_mount(const std::vector<LabMount>& mounts, std::int32_t location,
                            std::int32_t weapon_type, std::uint8_t& toggle);
// The process-wide toggle the lab's placements share.
std::uint8_t& lab_mount_toggle();

// ---- The engine table's toggles (commands 19 rating up, 20 rating down, 21
// and 22 the engine kind).

inline constexpr std::int32_t kEngineTooHeavyText = 3534;
inline constexpr std::int32_t kXlSideTorsoText = 3535;
inline constexpr std::int32_t kXlSpacesText = 3536;
inline constexpr std::int32_t kLargestEngineIndex = 78;

// Carries out an engine toggle on the configuration; false, and the reason in
// `refusal` (empty for a command that is no toggle), when it changes nothing.
bool lab_engine_toggle(MechConfig& config, std::int32_t command, std::string& refusal);

// Holds an engine index past the engine table (a record may carry 79, which
// rates 0) at its last entry; true when it did. Said once a run in the log.
bool lab_hold_engine_index(MechConfig& config);

// ---- The armour toggles.

// The most points an armour place (0-10) takes on the chassis: twice its
// section's structure points, 9 for the head.
std::int32_t lab_place_maximum(std::int32_t chassis, std::int32_t place);
// One arrow press on an armour place: below 0 takes a point off; otherwise a
// point is added while unplaced points remain, or moved from a full front's
// partner. False when nothing may happen at all (no refresh follows).
bool lab_armor_step(MechConfig& config, std::int32_t place, std::int32_t direction);

// ---- Orders.

// The assigned list's arrows: from a location's header to the previous
// (direction below 1) or next location in the order head, centre torso, left
// torso, right torso, left arm, right arm, left leg, right leg, staying at
// either end; from anything else to the head.
std::int32_t lab_step_location(std::int32_t location, std::int32_t direction);

// The chassis list's order (true when chassis a comes first): key 1 by the
// chassis's mass, ties by number; key 0 by display name with the fixes
// switch (byte by byte, equal names by number), else by number; other keys never.
bool lab_chassis_before(std::int32_t key, std::int32_t a, std::int32_t b, bool fixes,
                        const std::string& name_a, const std::string& name_b);

// What the unassigned list sorts a row by.
struct LabItemSortRow {
    std::int32_t spaces = 0;
    std::int32_t count = 0;
    float unit_mass = 0.0f;
    bool unlimited = false;
    bool ammunition = false;
    std::int32_t order = 0;
};
// Key 3 fewer spaces first; key 2 the smaller count when neither is
// unlimited; key 1 the smaller unit mass when neither is ammunition; else,
// and on ties, the item order.
bool lab_item_before(std::int32_t key, const LabItemSortRow& a, const LabItemSortRow& b);

// One row of the unassigned list: the store's item and whether it may be
// placed now (the list greys it when not).
struct LabListRow {
    ConfigItem* item = nullptr;
    LabItemSortRow sort;
    bool placeable = false;
};
// The unassigned list's rows for the store: in armour mode only armour (with
// the kind filter on equipment), else the items of the kind filter but
// armour, judged by the placement rules and put in the sort key's order.
// One row of the assigned list: a location's header (`location` 1-8), a
// fixed part or a filler (a text and its spaces), or a placed item.
struct LabAssignedRow {
    std::int32_t location = 0;
    std::string text;
    std::int32_t spaces = 0;
    ConfigItem* item = nullptr;
};
// The assigned list of a recomputed configuration, location by location in
// the list's order: each header, its fixed parts (texts by game text number),
// when the configuration has no free space left the ferro-fibrous and
// Endo-Steel fillers of the location's free spaces, and its items (a heat
// sink outside every group shows 0 spaces).
std::vector<LabAssignedRow> lab_assigned_rows(
    const MechConfig& config, const std::function<std::string(std::int32_t id)>& text,
    const std::function<std::string(std::int32_t location)>& location_name);

std::vector<LabListRow> lab_unassigned_rows(const Store& store, std::int32_t kind, bool armour_mode,
                                            std::int32_t sort_key, const MechConfig& config,
                                            const LabPlaceQuery& query);

}  // namespace korv3
