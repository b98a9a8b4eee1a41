/*
 * Works out how a campaign copy saved as a mod differs from what it was saved from, and says so in
 * sentences. The comparison follows the copy's base from campaign to campaign into a chain of
 * mods, nearest first, then sorts the copy's files and listed items against that chain. The
 * wording step works from the resulting CampaignCopyDiff alone and reads no files. When a campaign
 * in the chain cannot be found, its key is kept in the diff, and the wording leaves out what can
 * be told only with the whole chain.
 */
#include "korv3/mods/lists/campaign_copy.h"

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <system_error>

#include "draxel/qpaths/mounts.h"
#include "korv3/mods/add/import_staging.h"
#include "korv3/mods/ascii_text.h"
#include "korv3/mods/campaigns/campaigns.h"
#include "korv3/mods/check/mod_description.h"
#include "korv3/mods/utf8_paths.h"
#include "korv3/setup/install_check.h"

namespace korv3 {

namespace fs = std::filesystem;

namespace {

// Upper bound on the bases followed from one copy, whatever the mods folder holds.
constexpr int kMostChainSteps = 64;

// The key must match the folder's name exactly, case included. The result points into `mods`, so
// that vector must stay alive and unchanged while the pointer is in use.
const ModInfo* mod_by_key(const std::vector<ModInfo>& mods, std::string_view key) {
    for (const ModInfo& m : mods)
        if (m.folder == key) return &m;
    return nullptr;
}

std::string quoted(const std::string& text) {
    return "\"" + text + "\"";
}

}  // namespace

// The name part of a row: the words before the first one holding "=", joined by single spaces.
// "iron  fox armor=3" gives "iron fox", so a row whose settings differ still counts as the same
// item. A row that starts with a "=" word has no name part and is its own key, unaltered.
std::string row_key(std::string_view value) {
    std::istringstream words{std::string(value)};
    std::string word, key;
    bool first = true;
    while (words >> word) {
        if (word.find('=') != std::string::npos) {
            if (first) return std::string(value);
            break;
        }
        if (!key.empty()) key += ' ';
        key += word;
        first = false;
    }
    return key;
}

// Maps each file's path inside the mod, in lower case, to its full path, so that two mods' files
// can be matched whatever their case. A folder that cannot be read gives an empty list, and an
// error on the way ends the list early.
std::map<std::string, std::string> mod_file_list(std::string_view mod_folder) {
    std::map<std::string, std::string> out;
    const fs::path root = utf8_path(mod_folder);
    std::error_code ec;
    fs::recursive_directory_iterator it(root, fs::directory_options::follow_directory_symlink, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code sec;
        // The iterator is set to follow linked folders, so each one is held back here, before the
        // increment that would enter it. A link to a regular file is still listed.
        if (it->is_symlink(sec) && it->is_directory(sec)) {
            it.disable_recursion_pending();
            continue;
        }
        if (!it->is_regular_file(sec)) continue;
        const std::string key = ascii_lower(utf8_text(it->path().lexically_relative(root)));
        // The key is the path from the mod's root, so these names are passed over at the top only;
        // "sub/mod.txt" is listed.
        if (key == "mod.txt" || key == "kv3-mod-added.txt" || key == "kv3-campaign.txt") continue;
        out[key] = utf8_text(it->path());
    }
    return out;
}

// The kind in front keeps a world and a campaign of the same name apart, and is also the wording
// the player reads. Worlds and campaigns have their own name as value, so they can turn up as
// added but not as changed.
std::map<std::string, std::string> mod_items(const ModInfo& mod) {
    std::map<std::string, std::string> items;
    for (const std::string& m : mod.mechs) items["mech " + row_key(m)] = m;
    for (const std::string& w : mod.weapons) items["weapon " + row_key(w)] = w;
    for (const std::string& w : mod.worlds) items["world " + w] = w;
    for (const auto& [world, rest] : mod.ia_worlds) items["Instant Action world " + world] = rest;
    for (const std::string& c : mod.campaigns) items["campaign " + c] = c;
    return items;
}

// Eight texts give the first six "and 2 more"; up to six are named in full.
std::string short_list(const std::vector<std::string>& texts) {
    if (texts.size() <= 6) return list_with_and(texts);
    std::string out;
    for (std::size_t i = 0; i < 6; ++i) out += (i ? ", " : "") + texts[i];
    return out + " and " + std::to_string(texts.size() - 6) + " more";
}

CampaignCopyDiff compare_campaign_copy(std::string_view write_folder, std::string_view game_folder,
                                       std::string_view key) {
    CampaignCopyDiff d;
    const std::vector<ModInfo> mods = scan_mods(write_folder);
    const ModInfo* copy = mod_by_key(mods, key);
    // A key with no mod, or a mod with no base, comes back with `is_copy` false.
    if (!copy || copy->base.empty()) return d;
    d.is_copy = true;
    d.base_key = copy->base;
    const std::vector<CampaignEntry> campaigns = list_campaigns(write_folder);

    // For a copy of B, where B is itself a saved copy of A, this becomes B, A.
    std::vector<const ModInfo*> chain;
    std::string current = d.base_key;
    for (int step = 0; step < kMostChainSteps && !current.empty(); ++step) {
        const auto entry = find_campaign(campaigns, current);
        if (!entry || entry->leftover) {
            d.missing_key = current;
            break;
        }
        if (d.base_title.empty()) d.base_title = entry->title;
        // A campaign that belongs to no mod has no mod folder to compare with; the chain ends here
        // with nothing missing.
        if (entry->mod.empty()) break;
        const ModInfo* m = mod_by_key(mods, entry->mod);
        if (!m) {
            d.missing_key = current;
            break;
        }
        // Bases that lead back in a circle end the chain. The copy must not enter it either, or
        // its files would be compared with themselves.
        if (m == copy || std::find(chain.begin(), chain.end(), m) != chain.end()) break;
        chain.push_back(m);
        current = entry->kind == CampaignKind::saved_copy ? entry->base : std::string();
    }

    std::vector<std::map<std::string, std::string>> lists;
    for (const ModInfo* m : chain) lists.push_back(mod_file_list(m->path));
    const std::map<std::string, std::string> own = mod_file_list(copy->path);
    std::error_code ec;
    // Both the root and the file are resolved before the relative path is taken; with a link above
    // the mod's folder, resolving just one would give a path full of "..".
    const fs::path copy_root = fs::weakly_canonical(utf8_path(copy->path), ec);
    for (const auto& [file_key, full] : own) {
        std::error_code fec;
        const std::string name =
            utf8_text(fs::weakly_canonical(utf8_path(full), fec).lexically_relative(copy_root));
        bool found = false;
        // The nearest mod holding the file decides: if both B and A have it, the copy's file is
        // compared with B's.
        for (const auto& list : lists) {
            const auto at = list.find(file_key);
            if (at == list.end()) continue;
            (same_file_contents(full, at->second) ? d.same_files : d.changed_files).push_back(name);
            found = true;
            break;
        }
        if (found) continue;
        // Without a game folder this cannot be asked, and the file counts as new.
        if (!game_folder.empty() && !find_ignoring_case(game_folder, name).empty())
            d.game_files_replaced.push_back(name);
        else
            d.new_files.push_back(name);
    }

    std::map<std::string, std::string> merged;
    // Farthest mod first, so that a nearer one overwrites its values and `merged` ends up with
    // what the copy started from.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        for (const auto& [item, value] : mod_items(**it)) merged[item] = value;
    for (const auto& [item, value] : mod_items(*copy)) {
        const auto at = merged.find(item);
        if (at == merged.end())
            d.added_items.push_back(item);
        else if (at->second != value)
            d.changed_items.push_back(item);
    }
    return d;
}

std::vector<std::string> describe_copy_changes(const CampaignCopyDiff& d) {
    std::vector<std::string> out;
    if (!d.is_copy) return out;
    auto say = [&out](const std::string& s) { out.push_back(sentence_form(s)); };
    const auto n = [](const std::vector<std::string>& l) { return static_cast<std::int32_t>(l.size()); };
    say("It is a copy saved from the campaign " + (d.base_title.empty() ? d.base_key : quoted(d.base_title)));
    // The chain stops at the missing campaign, so matches found in nearer mods still hold. A file
    // or item found nowhere may have come from the missing one, so new files, replaced game files
    // and added items are not claimed.
    const bool missing = !d.missing_key.empty();
    if (missing)
        say("The campaign " +
            (d.missing_key == d.base_key ? std::string("it was saved from")
                                         : quoted(d.missing_key) + " under it") +
            " is not in the mods folder, so what it changed there cannot be told");
    if (!d.changed_files.empty())
        say("It replaces " + count_phrase(n(d.changed_files), "file", "files") +
            " of that campaign: " + short_list(d.changed_files));
    if (!missing && !d.game_files_replaced.empty())
        say("It replaces " +
            count_phrase(n(d.game_files_replaced), "of the game's own files", "of the game's own files") +
            ": " + short_list(d.game_files_replaced));
    if (!missing && !d.new_files.empty())
        say("It adds " + count_phrase(n(d.new_files), "new file", "new files") + ": " +
            short_list(d.new_files));
    if (!d.changed_items.empty()) say("It changes the " + short_list(d.changed_items));
    if (!missing && !d.added_items.empty()) say("It adds the " + short_list(d.added_items));
    if (!d.same_files.empty())
        say(count_phrase(n(d.same_files), "of its files is", "of its files are") +
            " the same as that campaign's, so " + (d.same_files.size() == 1 ? "it changes" : "they change") +
            " nothing");
    // Files that are the same do not count as a change, so a copy holding nothing else gets this
    // sentence after the one about them.
    if (!missing && d.changed_files.empty() && d.game_files_replaced.empty() && d.new_files.empty() &&
        d.changed_items.empty() && d.added_items.empty())
        say("It changes nothing from the campaign it was saved from.");
    return out;
}

// Empty when the key is not that of a saved copy.
std::vector<std::string> describe_campaign(std::string_view write_folder, std::string_view game_folder,
                                           std::string_view key) {
    return describe_copy_changes(compare_campaign_copy(write_folder, game_folder, key));
}

}  // namespace korv3
