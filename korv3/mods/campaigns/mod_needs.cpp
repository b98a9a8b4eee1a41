/*
 * Composes the sentences that tell a player why turning a mod on would not be enough.
 * campaign_entry_needs goes through the needs, then the conflicts declared by either side, then
 * the game version. Mods are looked up by find_mod and versions compared by version_order, while
 * the caller's `on` list decides what counts as on.
 */
#include "korv3/mods/campaigns/mod_needs.h"

#include <algorithm>
#include <utility>

#include "korv3/mods/ascii_text.h"
#include "korv3/mods/campaigns/campaigns.h"
#include "upgrades/update/releases.h"

namespace korv3 {

namespace {

const std::string& shown_name(const ModInfo& mod) {
    return mod.name.empty() ? mod.folder : mod.name;
}

bool holds(const std::vector<std::string>& list, const std::string& text) {
    return std::find(list.begin(), list.end(), text) != list.end();
}

}  // namespace

std::string& virirod_version() {
    static std::string version;
    return version;
}

void CampaignEntryConflicts::campaign_entry_conflicts(const ModInfo& other) {
    // Conflicts reach this from both mods' lists, so `reported_` keeps a pair that name each other
    // down to one line. A mod that lists itself is ignored.
    if (other.folder == mod_.folder || !holds(on_, other.folder) || holds(reported_, other.folder)) return;
    reported_.push_back(other.folder);
    lines.push_back("It conflicts with " + shown_name(other) + ", which is on.");
}

std::vector<std::string> campaign_entry_needs(const ModInfo& mod, const std::vector<ModInfo>& mods,
                                              const std::vector<std::string>& on) {
    std::vector<std::string> lines;
    // Each need gives at most one line, for the first obstacle found: absent, unusable, off, then
    // too old. A mod that is off is thus not also reported as too old.
    for (const auto& [need, least] : mod.needs) {
        const ModInfo* found = find_mod(mods, need);
        if (found == nullptr) {
            lines.push_back("It needs the mod " + need + (least.empty() ? "" : " " + least) +
                            ", which is not in the mods folder.");
        } else if (!found->problem.empty()) {
            lines.push_back("It needs " + shown_name(*found) + ", which cannot be used: " + found->problem +
                            ".");
        } else if (!holds(on, found->folder)) {
            lines.push_back("It needs " + shown_name(*found) + ", which is off.");
        } else if (!least.empty() && upgrades::update::version_order(found->version, least) < 0) {
            lines.push_back("It needs " + shown_name(*found) + " " + least + " or later; that mod is " +
                            (found->version.empty() ? std::string("of no version") : found->version) + ".");
        }
    }

    // The reporter keeps references to `mod` and `on`, so both must outlive it.
    CampaignEntryConflicts reporter(mod, on);
    for (const std::string& name : mod.conflicts)
        if (const ModInfo* other = find_mod(mods, name)) reporter.campaign_entry_conflicts(*other);
    const std::string folder = ascii_lower(mod.folder);
    const std::string name = ascii_lower(mod.name);
    for (const ModInfo& other : mods) {
        for (const std::string& conflict : other.conflicts) {
            const std::string c = ascii_lower(conflict);
            // The name is compared only when the mod has one; otherwise an empty conflict text
            // would match every nameless mod.
            if (c == folder || (!mod.name.empty() && c == name)) reporter.campaign_entry_conflicts(other);
        }
    }
    // Added after the needs, whatever order the two conflict searches found them in.
    lines.insert(lines.end(), reporter.lines.begin(), reporter.lines.end());

    if (std::string line = game_version_line(mod.game_version, virirod_version(), this_game_key());
        !line.empty())
        lines.push_back(std::move(line));
    return lines;
}

std::string game_version_line(const std::string& least, const std::string& version,
                              std::string_view game_key) {
    // An unset version gives no line, so nothing is reported before the start-up has filled in
    // virirod_version.
    if (least.empty() || version.empty() || upgrades::update::version_order(version, least) >= 0) return {};
    const char* product = game_key == "kv3vr" ? "Varrow's Reach Vevazur " : "Korvash 3 Vevazur ";
    // The "vr-" is cut for display only; the comparison above used the full text.
    std::string shown =
        version.size() >= 3 && version.compare(0, 3, "vr-") == 0 ? version.substr(3) : version;
    shown = upgrades::update::strip_v(shown);
    return "It needs " + std::string(product) + least + " or later; this is " + shown + ".";
}

}  // namespace korv3
