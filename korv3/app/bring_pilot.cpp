/*
 * Offers the main game's pilots to a campaign started from MODS and copies a chosen one over. The
 * offer is worked out anew on each call from the write folder's pilot list less the names the
 * running game knows, so nothing is cached here. Bringing a pilot finds the campaign entry, makes
 * its folder, copies the files and then registers the copy, in that order, and stops with a reason
 * at the first step that fails.
 */
#include "korv3/app/bring_pilot.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "korv3/app/shell_state.h"
#include "korv3/mods/ascii_text.h"
#include "korv3/mods/campaigns/campaigns.h"
#include "korv3/mods/mods_settings.h"
#include "korv3/pilot/pilot_copy.h"
#include "korv3/pilot/pilot_file.h"

namespace korv3 {

namespace {

bool from_mods() {
    const StartEntry& e = start_entry();
    return e.mode != 0 && !e.entry.empty() && !mods_write_folder().empty();
}

}  // namespace

// The stable sort leaves names that differ only in case in the order the folder listing gave them.
std::vector<std::string> pilots_to_bring() {
    std::vector<std::string> kept;
    if (!from_mods()) return kept;
    for (const std::string& name : list_pilots(mods_write_folder()))
        if (pilot_find(name.c_str()) == nullptr) kept.push_back(name);
    std::stable_sort(kept.begin(), kept.end(), [](const std::string& a, const std::string& b) {
        return ascii_lower(a) < ascii_lower(b);
    });
    return kept;
}

bool can_bring_pilot(const std::string& name) {
    const std::string wanted = ascii_lower(name);
    for (const std::string& offered : pilots_to_bring())
        if (ascii_lower(offered) == wanted) return true;
    return false;
}

PilotFile* bring_pilot(const std::string& name, std::string* reason_out) {
    std::string own;
    // Failure texts need somewhere to go even when the caller passes null.
    std::string& reason = reason_out != nullptr ? *reason_out : own;
    if (!from_mods()) {
        reason = "this is not a campaign from MODS";
        return nullptr;
    }
    const std::string& write = mods_write_folder();
    const StartEntry& start = start_entry();
    const std::optional<CampaignEntry> entry = find_campaign(list_campaigns(write), start.entry);
    if (!entry || !make_campaign_folder(write, *entry, &reason)) {
        if (reason.empty()) reason = "its campaign is not there";
        return nullptr;
    }
    // Takes the main folder's own spelling, so "ann" copies the pilot listed as "Ann"; a name with
    // no match goes on as given.
    std::string exact = name;
    for (const std::string& main_name : list_pilots(write))
        if (ascii_lower(main_name) == ascii_lower(name)) exact = main_name;
    const bool with_saves = plays_main_campaign(write, *entry);
    const std::string folder = campaign_folder(write, entry->key);
    const PilotCopyResult result =
        copy_pilot_into_campaign(write, exact, folder, folder + "/configs", with_saves);
    if (!result.ok) {
        reason = result.message;
        return nullptr;
    }
    std::printf("kv3: pilot %s brought into %s from the main game (%s, %zu files)\n", exact.c_str(),
                entry->key.c_str(),
                with_saves ? "with its saved games" : "without saved games: another campaign",
                result.files.size());
    std::fflush(stdout);
    // Registering comes after the copy because the record is made for the copied pilot.
    PilotFile* pilot = pilot_register(exact.c_str());
    if (pilot == nullptr) reason = "its copy could not be read";
    return pilot;
}

}  // namespace korv3
