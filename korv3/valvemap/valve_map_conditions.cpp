// The vehicle records' triggers: each vlist entry sets one valve to 0 or 1
// when any one of its checks holds; the map says so in words.

#include <cstring>
#include <string>
#include <vector>

#include "korv3/ai/aiv_file.h"
#include "korv3/ai/region.h"
#include "korv3/ai/valve.h"
#include "korv3/valvemap/valve_map.h"

namespace korv3 {

namespace {

using valve_map::code_span;
using valve_map::distance_text;
using valve_map::g_text;

bool on(std::uint8_t bits, std::uint8_t bit) {
    return (bits & bit) != 0;
}

// The two region bits are independent, which gives four cases. Both set means any position passes,
// and neither set means the check can't hold; that last case is still put into words so the map
// shows a region that has no effect.
std::string region_phrase(const korv3::ai::ParamCondition& c, const char* region) {
    const std::string n = code_span(region);
    const bool inside = on(c.region_mode, korv3::ai::kRegionInside);
    const bool outside = on(c.region_mode, korv3::ai::kRegionOutside);
    if (inside && outside) return "anywhere (region " + n + ", items 9 and 17)";
    if (inside) return "inside " + n + " (items 9, 10)";
    if (outside) return "outside " + n + " (items 17, 10)";
    return "region " + n + " named, but neither inside nor outside asked: never";
}

}  // namespace

void valve_map_conditions(valve_map::Builder& b) {
    using namespace korv3::ai;
    // The record holds a reference on the vehicle file from here to its end.
    AivRecord record;
    const std::int32_t count = aiv_file().entry_count();
    for (std::int32_t i = 0; i < count; ++i) {
        const char* name = nullptr;
        // One record object is filled again for each position, so nothing from it may be kept past
        // its turn. Records without a name or without a vlist add nothing.
        if (aiv_record_at(&record, i, &name) == nullptr || name == nullptr || record.conditions == nullptr)
            continue;
        const bool player = std::strcmp(name, "player") == 0;
        std::int32_t number = 1;
        for (const ParamCondition& c : *record.conditions) {
            ++b.vlist_entries;
            // The number goes up before the valve check, so entries without a valve still use one.
            // With three entries and no valve on the second, the map shows #1 and #3, matching
            // their places in the vlist; vlist_entries counts all three.
            const std::int32_t own_number = number++;
            if (c.valve == nullptr) continue;
            std::vector<std::string> phrases;
            if (on(c.mode, kConditionHit)) phrases.push_back("hit within the last second (item 4)");
            if (on(c.mode, kConditionHeat))
                phrases.push_back("heat >= " + g_text(c.heat_level) + " (items 7, 8)");
            if (on(c.mode, kConditionHealth)) {
                phrases.push_back("health <= " + g_text(c.health_level) + " (items 5, 6)");
            }
            if (on(c.mode, kConditionAmmo))
                phrases.push_back("ammo <= " + g_text(c.ammo_level) + " (items 2, 3)");
            if (on(c.mode, kConditionNear)) {
                phrases.push_back("nearest enemy closer than " + distance_text(c.near_range) +
                                  " m (items 13, 14)");
            }
            if (on(c.mode, kConditionSight)) {
                phrases.push_back("nearest enemy closer than " + distance_text(c.sight_range) +
                                  " m with a clear line (items 11, 12)");
            }
            // The region check has no bit in c.mode: a region with a name is what brings its
            // phrase in.
            const char* region = c.region != nullptr ? c.region->name() : nullptr;
            if (region != nullptr) phrases.push_back(region_phrase(c, region));
            // Without the invert bit the entry sets 0; with it, 1. An entry with the health and
            // invert bits and a level of 0.5 reads "to 1 when health <= 0.5 (items 5, 6)". Several
            // checks are joined with ", or ", since one holding is enough.
            std::string line = "aiv.qrd " + code_span(name) + " vlist #" + std::to_string(own_number) +
                               ": to " + (on(c.mode, kConditionInvert) ? "1" : "0") + " when ";
            if (phrases.empty()) line += "nothing (no check on: never)";
            for (std::size_t k = 0; k < phrases.size(); ++k) {
                if (k != 0) line += ", or ";
                line += phrases[k];
            }
            // The player's own list gets its note whether or not a region is named. Other records
            // get the note on passing checks only when they have a named region and are on team 1,
            // because only region checks pass over.
            if (player) {
                line += " (the player's own list)";
            } else if (region != nullptr && record.team == 1) {
                line +=
                    "; this record is on the player's side: when its pilot dies its region checks pass to "
                    "the "
                    "player (ai.md 17.6)";
            }
            b.entry(c.valve->name()).set_by.push_back(line);
        }
    }
}

}  // namespace korv3
