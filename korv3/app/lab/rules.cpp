/*
 * Judges changes to a MechConfig against mass, space, mount and armour limits, and carries out the
 * small ones itself. The placement functions take the configuration const and just answer, while
 * the engine and armour functions write into it; recomputing spaces and marking the change is left
 * to the caller. A refusal travels as text, so a non-empty string means no. The row builders turn
 * a configuration or a store into plain rows that point at items they do not own, using the same
 * placement rules to flag them.
 */
#include "korv3/app/lab/rules.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "draxel/qloc/text_table.h"
#include "korv3/mechconfig/config_item.h"
#include "korv3/mechconfig/mech_config.h"
#include "korv3/mechconfig/store.h"
#include "korv3/mechtables/mech_tables.h"
#include "korv3/mechtables/weights.h"

namespace korv3 {

namespace {

constexpr std::int32_t kWeapon = 1;
constexpr std::int32_t kAmmunition = 2;
constexpr std::int32_t kEquipment = 3;
constexpr std::int32_t kStandardArmor = 1;
constexpr std::int32_t kFerroArmor = 2;
constexpr std::int32_t kJumpJets = 11;
constexpr std::int32_t kTag = 13;

// The kind has to be tested along with the type, because the type numbers are reused per kind: a
// weapon of type 1 is no armour.
bool is_armor(const ConfigItem& item) {
    return item.kind() == kEquipment && (item.type() == kStandardArmor || item.type() == kFerroArmor);
}

bool is_heat_sink(const ConfigItem& item) {
    return item.kind() == kEquipment && (item.type() == 9 || item.type() == 10);
}

// The spaces ferro-fibrous armour of that tech takes.
std::int32_t ferro_needs(std::int32_t tech) {
    // Variant 1 takes 7 spaces and every other value 14. lab_assigned_rows spreads the same 7 or
    // 14 over the locations as fillers.
    return tech == 1 ? 7 : 14;
}

// Falls back to the bare number when the text table yields nothing, so the refusal is not empty.
// The screen shows a message for a refused toggle only when there is text. An excess of 2.5 passes
// "2.5" to the format.
std::string excess_text(std::int32_t id, double excess) {
    char number[32];
    std::snprintf(number, sizeof number, "%.1f", excess);
    std::string out;
    qloc::format_text_v(out, id, number);
    if (out.empty()) out = number;
    return out;
}

std::string number_text(std::int32_t id, std::int32_t n) {
    std::string out;
    qloc::format_text_v(out, id, n);
    if (out.empty()) out = std::to_string(n);
    return out;
}

// Pairs the torso places that share one maximum: 0 with 3, 1 with 4, 2 with 5, in both directions.
// The head, arms and legs (6 to 10) have no partner and give -1.
std::int32_t place_partner(std::int32_t place) {
    static constexpr std::int32_t kPartners[6] = {3, 4, 5, 0, 1, 2};
    return place >= 0 && place < 6 ? kPartners[place] : -1;
}

}  // namespace

// Section 1 counts once and sections 2 to 4 twice, for left and right. With structure points of
// 16, 12, 8 and 12 the sum is 16 + 24 + 16 + 24 = 80, doubled to 160, plus 9 makes 169.
std::int32_t lab_largest_armor(std::int32_t chassis) {
    return 2 * (internal_points(chassis, 1) + 2 * internal_points(chassis, 2) +
                2 * internal_points(chassis, 3) + 2 * internal_points(chassis, 4)) +
           9;
}

// Runs the cheap whole-configuration limits first and the checks on the selected location last.
// Armour mode is a separate branch that returns on its own, since armour is added by the half ton
// or swapped and takes no single location.
bool lab_can_place(const MechConfig& config, const ConfigItem& item, const LabPlaceQuery& query) {
    if (query.choose_only) return false;
    const double max_mass = mech_mass(config.chassis);
    const std::int32_t free_spaces = config.free_spaces();
    if (query.armour_mode) {
        if (!is_armor(item)) return false;
        const std::int32_t current_kind = config.ferro != 0 ? kFerroArmor : kStandardArmor;
        // Variants are compared as "1 or not 1", so all other values count as one technology.
        const bool same_kind = item.type() == current_kind && (item.variant == 1) == (config.armor_tech == 1);
        // More of the armour already worn adds half a ton. Another kind replaces it at the present
        // tonnage, so nothing is added to the mass or to the points tested below.
        const double half = same_kind ? 0.5 : 0.0;
        if (armor_points(item.variant, item.type() == kFerroArmor, config.armor_tons + half) >
            lab_largest_armor(config.chassis))
            return false;
        // Reaching the limit exactly is allowed: 49.5 tons plus 0.5 passes on a chassis of 50.
        if (config.mass(-1) + half > max_mass) return false;
        const std::int32_t needs = item.type() == kFerroArmor ? ferro_needs(item.variant) : 0;
        // The spaces of the present ferro armour come free in a swap, so they are added back. With
        // 2 free and 14 held by the old armour, a new one needing 7 is judged against 16.
        return free_spaces + config.ferro_spaces() >= needs;
    }
    // Ammunition is judged by the whole ton, whatever the item's own mass says.
    const double unit_mass = item.kind() == kAmmunition ? 1.0 : item.mass(1);
    if (config.mass(-1) + unit_mass > max_mass) return false;
    const bool counts_as_weapon =
        item.kind() == kWeapon || (item.kind() == kEquipment && item.type() == kTag);
    if (counts_as_weapon && config.weapon_count() > kLabMostWeapons) return false;
    if (item.kind() == kEquipment) {
        const std::int32_t type = item.type();
        const std::int32_t n = config.equipment_count(type, 3);
        switch (type) {
            // These types may be held five times: a count of 4 still passes and 5 refuses.
            case 0:
            case 3:
                if (n > 4) return false;
                break;
            case 4:
            case 8:
            case 12:
            case 13:
            case 14:
                if (n > 0) return false;
                break;
            // Types 6 and 7 exclude each other, so their counts are added together; one of either
            // blocks both.
            case 6:
            case 7:
                if (config.equipment_count(6, 3) + config.equipment_count(7, 3) > 0) return false;
                break;
            default:
                break;
        }
    }
    // Without a selected body location the space and mount checks below cannot be made, and the
    // item passes on mass and counts alone.
    const std::int32_t location = query.location;
    if (location < 1 || location > 8) return true;
    if (item.kind() == kEquipment && item.type() == kJumpJets &&
        (location == 2 || location == 3 || location == 6))
        return false;
    if (is_armor(item)) {
        const std::int32_t left = free_spaces - config.ferro_spaces();
        return item.type() == kStandardArmor ? left >= 0 : left >= ferro_needs(item.variant);
    }
    const std::int32_t spaces = item.spaces();
    // Both this location's spaces and the total are needed. The total leaves out spaces claimed by
    // ferro and endo fillers, while the per-location figure still contains them, so a location can
    // show 5 free when the total is 0.
    const std::int32_t here = config.free[location];
    if (is_heat_sink(item)) return free_spaces >= spaces && here >= spaces;
    if (here < spaces || free_spaces < spaces) return false;
    if (item.kind() != kWeapon) return true;
    // A weapon also needs a chassis mount in the selected location; which of the mounts it takes
    // is settled later by lab_pick_mount.
    return std::find(query.mount_locations.begin(), query.mount_locations.end(), location) !=
           query.mount_locations.end();
}

std::string lab_place_refusal(const MechConfig& config, const ConfigItem& item, const char* chassis_name) {
    std::string out;
    if (is_heat_sink(item)) {
        // Sinks of two kinds may not be mixed. The item is refused when the configuration holds
        // sinks but none equal to this one; the first sink of all, or more of the same, goes
        // through.
        if (config.find_equal(&item) == nullptr && config.heat_sink_items() > 0) {
            qloc::format_text_v(out, kHeatSinkKindText);
            if (out.empty()) out = std::to_string(kHeatSinkKindText);
        }
        return out;
    }
    if (item.kind() == kEquipment && item.type() == kJumpJets) {
        const std::int32_t most = config.max_jump_jets();
        // The limit itself is already full: with a maximum of 4, the fifth jet is refused when 4
        // are present.
        if (config.jump_jet_items() >= most) {
            qloc::format_text_v(out, kJumpJetsText, chassis_name != nullptr ? chassis_name : "", most);
            // The number stands in for a missing text because the caller reads an empty string as
            // permission.
            if (out.empty()) out = std::to_string(most);
            if (out.size() > 69) out.resize(69);
        }
    }
    return out;
}

// Both ranges include their ends; types 21 to 25 between them are not launchers.
bool lab_is_missile(std::int32_t weapon_type) {
    return (weapon_type >= 17 && weapon_type <= 20) || (weapon_type >= 26 && weapon_type <= 31);
}

// With mounts 2 and 5 in the location and the toggle at 1, the first call returns 5 and leaves the
// toggle at 0, the next returns 2 and sets it back to 1. A location without mounts returns before
// the toggle is touched.
std::int32_t lab_pick_mount(const std::vector<LabMount>& mounts, std::int32_t location,
                            std::int32_t weapon_type, std::uint8_t& toggle) {
    std::vector<std::int32_t> here;
    for (std::size_t i = 0; i < mounts.size(); ++i)
        if (mounts[i].location == location) here.push_back(static_cast<std::int32_t>(i));
    if (here.empty()) return -1;
    const bool last = toggle != 0;
    // The toggle flips for launchers and plain weapons alike, so both share one alternation, and
    // it flips even where a single mount makes both choices the same.
    toggle = last ? 0 : 1;
    if (lab_is_missile(weapon_type)) {
        std::vector<std::int32_t> racks;
        for (std::int32_t i : here)
            if (mounts[static_cast<std::size_t>(i)].value > 0.0f) racks.push_back(i);
        // A location without a launcher mount still takes the launcher, on
        // the mount a plain weapon would take.
        if (!racks.empty()) return last ? racks.back() : racks.front();
    }
    return last ? here.back() : here.front();
}

// Hands out a reference to one static, so the alternation carries on from one location, mech or
// opened screen to the next. It is not reset here.
std::uint8_t& lab_mount_toggle() {
    static std::uint8_t toggle = 1;
    return toggle;
}

bool lab_engine_toggle(MechConfig& config, std::int32_t command, std::string& refusal) {
    refusal.clear();
    const double max_mass = mech_mass(config.chassis);
    switch (command) {
        case 19: {
            const std::int32_t before = config.engine_index;
            // The raised index is only tried on: the mass is taken with it and the old index put
            // back before the test, so a refusal leaves the configuration as it was.
            config.engine_index = std::min(before + 1, kLargestEngineIndex);
            const double mass = config.mass(-1);
            config.engine_index = before;
            if (mass > max_mass) {
                refusal = excess_text(kEngineTooHeavyText, mass - max_mass);
                return false;
            }
            config.engine_index = std::min(before + 1, kLargestEngineIndex);
            return true;
        }
        case 20:
            // Lowering stops at 0 and still reports success there, so the caller refreshes as for
            // a real step.
            config.engine_index = std::max(config.engine_index - 1, 0);
            return true;
        case 21:
        case 22: {
            // A negative index is raised to 0 before the cast, which would otherwise turn it into
            // a huge unsigned table index.
            const auto index = static_cast<std::uint32_t>(std::max(config.engine_index, 0));
            const bool tech1 = mech_tech(config.chassis) == 1;
            if (config.xl != 0) {
                // The mass after the switch is worked out by swapping the two engine weights
                // within the total. With a total of 50, an XL weight of 6 and a standard weight of
                // 12 it comes to 56.
                const double standard =
                    config.mass(-1) - engine_weight(index, true) + engine_weight(index, false);
                if (standard >= max_mass) {
                    refusal = excess_text(kEngineTooHeavyText, standard - max_mass);
                    return false;
                }
            } else {
                // The XL engine takes spaces in both side torsos, the same 2 or 3 that
                // lab_assigned_rows lists there as a fixed part.
                const std::int32_t side = tech1 ? 2 : 3;
                if (config.free[7] < side || config.free[8] < side) {
                    refusal = number_text(kXlSideTorsoText, side);
                    return false;
                }
                // The total is tested as well, because the side torsos may look free while fillers
                // have claimed those spaces.
                const std::int32_t all = tech1 ? 4 : 6;
                if (config.free_spaces() < all) {
                    refusal = number_text(kXlSpacesText, all);
                    return false;
                }
            }
            config.xl = config.xl != 0 ? 0 : 1;
            return true;
        }
        default:
            return false;
    }
}

// The configuration is altered in place but not marked as changed, so holding the index does not
// by itself make it count as edited. Only the first case in the process is printed; later ones are
// held silently.
bool lab_hold_engine_index(MechConfig& config) {
    if (config.engine_index <= kLargestEngineIndex) return false;
    static bool said = false;
    if (!said) {
        said = true;
        std::printf("kv3: lab: configuration \"%s\" has engine index %d, past the engine table; held at %d\n",
                    config.name.c_str(), config.engine_index, kLargestEngineIndex);
    }
    // Differs from the old game: an index past the table rated 0 and weighed nothing; held at the last.
    config.engine_index = kLargestEngineIndex;
    return true;
}

std::int32_t lab_place_maximum(std::int32_t chassis, std::int32_t place) {
    // Structure section of each place: 0 and 3 the centre torso, 1, 2, 4 and 5 the side torsos, 7
    // and 8 the arms, 9 and 10 the legs. The 0 at place 6 is not used, since the head returns
    // earlier. Paired places give the same maximum, which holds for the two together.
    static constexpr std::int32_t kSection[11] = {1, 2, 2, 1, 2, 2, 0, 3, 3, 4, 4};
    if (place < 0 || place > 10) return 0;
    if (place == 6) return 9;
    return 2 * internal_points(chassis, kSection[place]);
}

bool lab_armor_step(MechConfig& config, std::int32_t place, std::int32_t direction) {
    if (place < 0 || place > 10) return false;
    std::int32_t& v = config.armor[place];
    if (direction < 0) {
        v = std::max(v - 1, 0);
        return true;
    }
    const std::int32_t m = lab_place_maximum(config.chassis, place);
    const std::int32_t partner = place_partner(place);
    const std::int32_t p = partner >= 0 ? config.armor[partner] : 0;
    // The place alone has filled the maximum and the partner has nothing to give, so no step is
    // possible.
    if (p == 0 && v + p == m) return false;
    std::int32_t placed = 0;
    for (std::int32_t a : config.armor) placed += a;
    const std::int32_t points = armor_points(config.armor_tech, config.ferro != 0, config.armor_tons);
    // A free point is used while the pair has room. Otherwise one moves over from the partner: at
    // 30 and 2 with a maximum of 32, the step gives 31 and 1, leaving the sum alone.
    if (points != placed && v + p < m) {
        ++v;
    } else if (partner >= 0 && p >= 1) {
        --config.armor[partner];
        ++v;
    }
    return true;
}

std::int32_t lab_step_location(std::int32_t location, std::int32_t direction) {
    // The same order as the rows in lab_assigned_rows; the two tables must agree or the arrows
    // would jump about in the list. From 8, forward gives 2 and back gives 7.
    static constexpr std::int32_t kOrder[8] = {6, 1, 7, 8, 2, 3, 4, 5};
    const std::int32_t* at = std::find(std::begin(kOrder), std::end(kOrder), location);
    if (at == std::end(kOrder)) return 6;
    const auto i = at - std::begin(kOrder);
    if (direction < 1) return kOrder[i > 0 ? i - 1 : 0];
    return kOrder[i < 7 ? i + 1 : 7];
}

// Ends in a comparison by number, so two different chassis of equal mass or name still have a
// fixed order. For an unknown key nothing comes before anything, which std::sort takes as all
// equal.
bool lab_chassis_before(std::int32_t key, std::int32_t a, std::int32_t b, bool fixes,
                        const std::string& name_a, const std::string& name_b) {
    if (key == 1) {
        const float ma = mech_mass(a), mb = mech_mass(b);
        if (ma != mb) return ma < mb;
        return a < b;
    }
    if (key != 0) return false;
    if (fixes && name_a != name_b) return name_a < name_b;
    return a < b;
}

bool lab_item_before(std::int32_t key, const LabItemSortRow& a, const LabItemSortRow& b) {
    if (key == 3 && a.spaces != b.spaces) return a.spaces < b.spaces;
    if (key == 2 && !a.unlimited && !b.unlimited && a.count != b.count) return a.count < b.count;
    if (key == 1 && !a.ammunition && !b.ammunition && a.unit_mass != b.unit_mass)
        return a.unit_mass < b.unit_mass;
    return a.order < b.order;
}

// Walks the locations once, carrying the ferro and endo spaces still to be shown from one to the
// next. The rows hold plain pointers to the configuration's items and are good only while those
// items live.
std::vector<LabAssignedRow> lab_assigned_rows(
    const MechConfig& config, const std::function<std::string(std::int32_t id)>& text,
    const std::function<std::string(std::int32_t location)>& location_name) {
    static constexpr std::int32_t kOrder[8] = {6, 1, 7, 8, 2, 3, 4, 5};
    std::vector<LabAssignedRow> rows;
    auto fixed = [&](std::int32_t id, std::int32_t spaces) {
        rows.push_back({0, text != nullptr ? text(id) : std::string(), spaces, nullptr});
    };
    const bool tech1 = mech_tech(config.chassis) == 1;
    std::int32_t ferro_left = config.ferro != 0 ? (config.armor_tech == 1 ? 7 : 14) : 0;
    std::int32_t endo_left = config.endo_steel != 0 ? (tech1 ? 7 : 14) : 0;
    // Fillers are listed only once nothing is free, because until then the ferro and endo spaces
    // are not tied to particular locations.
    const bool full = config.free_spaces() <= 0;
    for (std::int32_t loc : kOrder) {
        rows.push_back({loc, location_name != nullptr ? location_name(loc) : std::string(), 0, nullptr});
        switch (loc) {
            case 6:
                fixed(590, 2), fixed(591, 2), fixed(592, 1);
                break;
            case 1:
                fixed(593, 6), fixed(594, 4);
                break;
            case 7:
            case 8:
                if (config.xl != 0) fixed(595, tech1 ? 2 : 3);
                break;
            case 2:
            case 3:
                fixed(597, 1), fixed(598, 1);
                break;
            default:
                fixed(725, 1), fixed(599, 1), fixed(600, 1), fixed(601, 1);
                break;
        }
        if (full) {
            std::int32_t here = std::max(config.free[loc], 0);
            // Ferro takes the free spaces first and endo what remains. With 5 free here and 7
            // ferro spaces left, a filler of 5 is shown and 2 go on to the next location with
            // room.
            const std::int32_t ferro = std::min(here, ferro_left);
            if (ferro > 0) rows.push_back({0, text != nullptr ? text(456) : std::string(), ferro, nullptr});
            ferro_left -= ferro;
            here -= ferro;
            const std::int32_t endo = std::min(here, endo_left);
            if (endo > 0) rows.push_back({0, "Endo-Steel Internals", endo, nullptr});
            endo_left -= endo;
        }
        for (const auto& item : config.items) {
            if (item->location(config.chassis) != loc) continue;
            const bool loose_sink = is_heat_sink(*item) && item->group == -1;
            rows.push_back({0, std::string(), loose_sink ? 0 : item->spaces(), item.get()});
        }
    }
    return rows;
}

// The armour mode argument replaces the one in the query, so the caller need not set both. Each
// row keeps a pointer to the store's item, which the store still owns.
std::vector<LabListRow> lab_unassigned_rows(const Store& store, std::int32_t kind, bool armour_mode,
                                            std::int32_t sort_key, const MechConfig& config,
                                            const LabPlaceQuery& query) {
    std::vector<LabListRow> rows;
    LabPlaceQuery judged = query;
    judged.armour_mode = armour_mode;
    for (const auto& item : store.items) {
        const bool armour = is_armor(*item);
        // Armour is equipment by kind, so it has to be taken out of the ordinary equipment filter
        // and let in only in armour mode.
        const bool accepted = armour_mode ? kind == kEquipment && armour : item->kind() == kind && !armour;
        if (!accepted) continue;
        LabListRow row;
        row.item = item.get();
        row.sort.spaces = item->spaces();
        row.sort.count = item->count;
        row.sort.unit_mass = static_cast<float>(item->mass(1));
        row.sort.unlimited = item->unlimited;
        row.sort.ammunition = item->kind() == kAmmunition;
        row.sort.order = item->type();
        row.placeable = lab_can_place(config, *item, judged);
        rows.push_back(row);
    }
    std::sort(rows.begin(), rows.end(), [sort_key](const LabListRow& a, const LabListRow& b) {
        return lab_item_before(sort_key, a.sort, b.sort);
    });
    return rows;
}

}  // namespace korv3
