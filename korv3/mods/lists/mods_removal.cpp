/*
 * Plans a removal and carries it out as two separate steps joined only by the RemovalPlan.
 * Planning reads the lists, markers and file counts, changes nothing on disk, and returns at the
 * first refusal, so the order of its tests decides which reason the player sees. Carrying out acts
 * on the plan's kind and on the mod, marker and campaign it names. It relies on the planner for
 * the tests of what is being played or built upon, so a plan should be used while those answers
 * still hold.
 */
#include "korv3/mods/lists/mods_removal.h"

#include <system_error>
#include <vector>

#include "korv3/mods/ascii_text.h"
#include "korv3/mods/campaigns/campaigns.h"
#include "korv3/mods/game_folders.h"
#include "korv3/mods/lists/mods_rows.h"
#include "korv3/mods/mod_info.h"
#include "platform/os/utf8_path.h"

namespace korv3 {

namespace {

namespace fs = std::filesystem;

// Plans keep a bare pointer to these names, so they must outlive every plan; string literals do.
constexpr const char* kCampaignMarker = "kv3-campaign.txt";
constexpr const char* kEditorMarker = "kv3-editor.txt";
constexpr const char* kAddedMarker = "kv3-mod-added.txt";

std::string title_of(const CampaignEntry& e) {
    return e.title.empty() ? e.key : e.title;
}

// The kind stays 0, which carry_out_removal answers by handing back this refusal as its reason.
RemovalPlan refused(std::string why, bool by_hand = false) {
    RemovalPlan plan;
    plan.refusal = std::move(why);
    plan.by_hand = by_hand;
    return plan;
}

fs::path mod_folder(std::string_view write_folder, std::string_view mod) {
    return platform::u8path(write_folder) / "mods" / platform::u8path(mod);
}

bool folder_exists(const std::string& path) {
    std::error_code ec;
    // Looks at the link itself, not its target, so a dangling link still counts as there and is
    // passed on to the removal instead of being skipped as absent.
    const fs::file_status s = fs::symlink_status(platform::u8path(path), ec);
    return !ec && fs::exists(s);
}

}  // namespace

std::int32_t count_kv3_files(const fs::path& folder) {
    std::int32_t n = 0;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    // A folder that is missing or cannot be opened sets ec at once and counts 0; an error midway
    // ends the walk with the count so far.
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const fs::path& p = it->path();
        if (is_link(p)) continue;
        // Has its own error code so that one unreadable entry is skipped without ending the walk.
        std::error_code status_ec;
        if (!fs::is_regular_file(fs::symlink_status(p, status_ec)) || status_ec) continue;
        const std::string name = ascii_lower(platform::u8text(p.filename()));
        // "A.KV3" counts, while a file named just ".kv3" does not.
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".kv3") == 0) ++n;
    }
    return n;
}

// Either pointer may be null when that count is not wanted. The games folder lies inside the
// pilots folder, but the count does not go into subfolders, so saved games are not counted as
// pilots.
void campaign_file_counts(std::string_view write_folder, std::string_view key, std::int32_t* pilots,
                          std::int32_t* games) {
    const fs::path pilots_folder = platform::u8path(campaign_folder(write_folder, key)) / "pilots";
    if (pilots != nullptr) *pilots = count_kv3_files(pilots_folder);
    if (games != nullptr) *games = count_kv3_files(pilots_folder / "games");
}

std::string pilots_and_games_words(std::string_view write_folder, std::string_view key, bool here) {
    std::int32_t p = 0;
    std::int32_t g = 0;
    campaign_file_counts(write_folder, key, &p, &g);
    const std::string where = here ? " here" : "";
    // Only two zeros give this sentence; one pilot without saves reads "Its 1 pilot and 0 saved
    // games go with it."
    if (p == 0 && g == 0) return "It has no pilots or saved games" + where + ".";
    return "Its " + count_noun(p, "pilot", "pilots") + " and " + count_noun(g, "saved game", "saved games") +
           where + " go with it.";
}

RemovalPlan plan_campaign_removal(std::string_view write_folder, std::string_view key,
                                  std::string_view playing) {
    const std::vector<CampaignEntry> list = list_campaigns(write_folder);
    const std::optional<CampaignEntry> found = find_campaign(list, key);
    if (!found) return refused("Choose a campaign.");
    const CampaignEntry& e = *found;
    const std::string t = title_of(e);
    // Comes before the tests of kind, so the campaign being played can be neither reset nor
    // deleted.
    if (!playing.empty() && playing == e.key) return refused(t + " is being played: leave it first.");
    if (e.kind == CampaignKind::multiplayer)
        return refused("Multiplayer's mods are turned off on its own screen (ALL OFF).");
    if (e.kind == CampaignKind::instant_action)
        return refused("Instant Action's mods are turned off on its own screen (ALL OFF).");
    RemovalPlan plan;
    if (e.kind == CampaignKind::game) {
        plan.kind = 5;
        plan.verb = "RESET";
        plan.campaign = e.key;
        plan.question = "Reset " + t + " to the original? Its ticked mods are cleared. " +
                        pilots_and_games_words(write_folder, e.key, true) +
                        " Your pilots in the main game are not changed.";
        return plan;
    }
    // Settled before the search for campaigns built on this one, so a leftover can go even if
    // another entry names it as base. The plan names no mod, as only the campaign folder remains.
    if (e.leftover) {
        plan.kind = 4;
        plan.verb = "DELETE";
        plan.campaign = e.key;
        plan.question =
            "Delete what is left of " + t + "? " + pilots_and_games_words(write_folder, e.key, false);
        return plan;
    }
    for (const CampaignEntry& s : list) {
        if (s.key == e.key || s.leftover) continue;
        // A base may be a campaign key or a mod folder. The folder match counts only for campaigns
        // of another mod: with e.mod "iron", base "iron" blocks from mod "iron2" but not from
        // "iron" itself.
        if (s.base == e.key || (!s.mod.empty() && s.mod != e.mod && s.base == e.mod))
            return refused(t + " cannot be deleted: " + title_of(s) +
                           " is built on it. Delete that one first.");
    }
    const fs::path folder = mod_folder(write_folder, e.mod);
    // A linked folder is never taken as made by the game, whatever markers lie behind it, and
    // falls through to the refusal at the end.
    if (!e.mod.empty() && !is_link(folder)) {
        // Tested before the added marker: a folder with both is planned as an editor's copy, whose
        // pilots and saves go too.
        if (is_plain_file(folder / kEditorMarker)) {
            plan.kind = 1;
            plan.verb = "DELETE";
            plan.mod = e.mod;
            plan.marker = kEditorMarker;
            plan.campaign = e.key;
            plan.question = "Delete " + t + "? " + pilots_and_games_words(write_folder, e.key, false);
            return plan;
        }
        // The plan's campaign is left empty on purpose: that is what makes carry_out_removal keep
        // the pilots and saved games.
        if (is_plain_file(folder / kAddedMarker)) {
            plan.kind = 3;
            plan.verb = "DELETE";
            plan.mod = e.mod;
            plan.marker = kAddedMarker;
            plan.question =
                "Delete " + t + "? Its pilots and saved games are kept: import it again to go on.";
            return plan;
        }
    }
    return refused(t + " was not added by the game: remove its folder from the mods folder yourself.", true);
}

RemovalPlan plan_mod_removal(std::string_view write_folder, std::string_view mod) {
    const std::vector<ModInfo> mods = scan_mods(write_folder);
    const ModInfo info = find_mod_info(mods, mod);
    // find_mod_info returns an empty ModInfo when nothing matches, hence the test for an empty
    // folder.
    if (info.folder.empty() || info.folder != mod) return refused("Choose a mod.");
    const std::string t = info.name.empty() ? info.folder : info.name;
    const std::vector<CampaignEntry> list = list_campaigns(write_folder);
    for (const CampaignEntry& s : list) {
        // Campaigns this mod makes itself do not block it; only those of other mods, or of none,
        // that name it as base do.
        if (s.leftover || s.mod == mod || s.base != mod) continue;
        return refused(t + " cannot be deleted: " + title_of(s) + " is built on it. Delete that one first.");
    }
    const fs::path folder = mod_folder(write_folder, mod);
    // Stays null for a link or a folder with neither marker, and the player is then told to remove
    // it by hand.
    const char* marker = nullptr;
    if (!is_link(folder)) {
        if (is_plain_file(folder / kAddedMarker))
            marker = kAddedMarker;
        else if (is_plain_file(folder / kEditorMarker))
            marker = kEditorMarker;
    }
    if (marker == nullptr)
        return refused(t + " was not added by the game: remove its folder from the mods folder yourself.",
                       true);
    // Ticks only inform the question; they do not stop the deletion.
    std::string ticked_for;
    for (const CampaignEntry& e : list) {
        const std::vector<std::string> ticks = read_campaign_mods(write_folder, e.key);
        for (const std::string& tick : ticks) {
            if (tick != mod) continue;
            ticked_for += (ticked_for.empty() ? "" : ", ") + title_of(e);
            // Names a campaign once even if its list holds the mod twice.
            break;
        }
    }
    RemovalPlan plan;
    plan.kind = 2;
    plan.verb = "DELETE";
    plan.mod = std::string(mod);
    plan.marker = marker;
    plan.question = "Delete " + t + "? " +
                    (ticked_for.empty() ? std::string("It is not ticked for any campaign.")
                                        : "It is ticked for: " + ticked_for + ".");
    return plan;
}

bool carry_out_removal(std::string_view write_folder, const RemovalPlan& plan, std::string& reason) {
    if (plan.kind == 5) {
        const std::vector<CampaignEntry> list = list_campaigns(write_folder);
        // The entry is looked up again because making the folder needs it, and the key must still
        // name the game's own campaign.
        const std::optional<CampaignEntry> e = find_campaign(list, plan.campaign);
        if (!e || e->kind != CampaignKind::game) {
            reason = "only the game's own campaign is reset";
            return false;
        }
        // A campaign that has no folder yet skips the removal and just gets one made. Removing
        // first is what clears the old pilots and ticks.
        if (folder_exists(campaign_folder(write_folder, e->key)) &&
            !remove_game_folder(write_folder, "campaigns", e->key, kCampaignMarker, &reason))
            return false;
        return make_campaign_folder(write_folder, *e, &reason);
    }
    // These kinds share one path, steered by which fields the planner filled: 1 names both
    // folders, 2 and 3 only the mod, 4 only the campaign.
    if (plan.kind >= 1 && plan.kind <= 4) {
        // The mod goes first, so if it cannot be removed the pilots and saved games are still
        // untouched.
        if (!plan.mod.empty() && !remove_game_folder(write_folder, "mods", plan.mod, plan.marker, &reason))
            return false;
        if (!plan.campaign.empty() && folder_exists(campaign_folder(write_folder, plan.campaign)) &&
            !remove_game_folder(write_folder, "campaigns", plan.campaign, kCampaignMarker, &reason)) {
            // Tells the player that half of the work is already done.
            if (!plan.mod.empty()) reason = "its mod was deleted, but " + reason;
            return false;
        }
        return true;
    }
    reason = plan.refusal.empty() ? "nothing to delete" : plan.refusal;
    return false;
}

}  // namespace korv3
