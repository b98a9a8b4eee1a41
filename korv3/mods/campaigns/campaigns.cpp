/*
 * Builds the list of campaigns a player can start and answers questions about one entry: its
 * folder, its ticked mods, what it mounts, what it lacks and whether it plays the game's own
 * campaign. Scanned mods become entries whose `base` holds another entry's key, and the chain
 * walks follow those links through find_campaign, each with its own stop for loops. The marker
 * file tells make_campaign_folder and the leftover search which folders are the game's. Lists and
 * scans come from disk on each call, so the one lasting state here is the key held by
 * current_campaign.
 */
#include "korv3/mods/campaigns/campaigns.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "draxel/qpaths/mounts.h"
#include "korv3/mods/ascii_text.h"
#include "korv3/mods/mod_campaign.h"
#include "korv3/mods/mod_info.h"
#include "platform/os/utf8_path.h"

namespace korv3 {

namespace {

namespace fs = std::filesystem;

constexpr const char* kMarker = "kv3-campaign.txt";
// Links followed from an entry before the walk gives up: the game's own entry
// is reached by at most 31, and a loop of copies ends.
constexpr int kMostLinks = 32;

// An error, such as a missing path, counts as not regular and nothing is thrown. Links are
// followed, so a link to a regular file passes.
bool is_regular(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

// A key that a mod's entry could share with another entry: the built-in keys,
// and any name holding the "~" that joins a mod's folder to its campaign.
bool collides(std::string_view folder) {
    // As a folder name, "a~b" would equal the key made for campaign "b" of mod "a". Keeping "~"
    // out of mod folders also means the first "~" in a key ends the mod's part, which the leftover
    // split in list_campaigns relies on.
    if (folder.find('~') != std::string_view::npos) return true;
    for (const CampaignEntry& e : builtin_campaigns())
        if (folder == e.key) return true;
    return false;
}

std::string without_txt(std::string_view name) {
    std::string n(name);
    // The ending matches in any case and is cut once: "Foo.TXT" gives "Foo", "a.txt.txt" gives
    // "a.txt" and ".txt" alone gives an empty text.
    if (n.size() >= 4 && ascii_lower(n.substr(n.size() - 4)) == ".txt") n.resize(n.size() - 4);
    return n;
}

// Matches the folder byte for byte, stricter than find_mod. The result points into `mods` and is
// good only while that vector is unchanged.
const ModInfo* mod_by_folder(const std::vector<ModInfo>& mods, std::string_view folder) {
    for (const ModInfo& m : mods)
        if (m.folder == folder) return &m;
    return nullptr;
}

bool contains(const std::vector<std::string>& list, std::string_view text) {
    return std::find(list.begin(), list.end(), text) != list.end();
}

}  // namespace

// A kind of "campaign" or "assets" settles the answer; with any other kind, or none, a campaign
// file or a base is enough.
bool ModInfo::makes_campaign() const {
    const std::string k = ascii_lower(kind);
    if (k == "campaign") return true;
    if (k == "assets") return false;
    return !campaigns.empty() || !base.empty();
}

bool ModInfo::is_campaign_only() const {
    if (ascii_lower(kind) == "campaign") return true;
    // Without the explicit kind, the mod must bring campaign files and nothing from the other
    // lists, and its qbd folder must be absent or empty.
    if (campaigns.empty() || !mechs.empty() || !weapons.empty() || !worlds.empty() || !ia_worlds.empty())
        return false;
    const std::string qbd = find_ignoring_case(path, "qbd");
    if (qbd.empty()) return true;
    // A qbd folder that cannot be read counts as holding something, so an error gives false.
    std::error_code ec;
    const bool empty = fs::is_empty(platform::u8path(qbd), ec);
    return !ec && empty;
}

// The game's own entry must stay first: list_campaigns takes its default base from list[0], and
// current_campaign takes its default key from front().
std::vector<CampaignEntry> builtin_campaigns() {
    std::vector<CampaignEntry> list(3);
    list[0].kind = CampaignKind::game;
    list[0].key = "kv3";
    list[0].title = "Korvash 3";
    list[1].kind = CampaignKind::instant_action;
    list[1].key = "ia";
    list[1].title = "Instant Action";
    list[2].kind = CampaignKind::multiplayer;
    list[2].key = "mp";
    list[2].title = "Multiplayer";
    return list;
}

std::vector<CampaignEntry> list_campaigns(std::string_view write_folder) {
    return list_campaigns(write_folder, scan_mods(write_folder));
}

std::vector<CampaignEntry> list_campaigns(std::string_view write_folder, const std::vector<ModInfo>& mods) {
    std::vector<CampaignEntry> list = builtin_campaigns();
    const std::string game_key = list[0].key;
    for (const ModInfo& mod : mods) {
        if (!mod.problem.empty() || !mod.makes_campaign()) continue;
        // Differs from the old game: a mod whose folder name is a built-in key
        // or holds "~" makes no entry, so two entries never share a key.
        if (collides(mod.folder)) continue;
        CampaignEntry e;
        e.kind = mod.base.empty() ? CampaignKind::mod_campaign : CampaignKind::saved_copy;
        const std::string shown = mod.name.empty() ? mod.folder : mod.name;
        e.mod = mod.folder;
        // Without campaign files the mod makes a single entry under its plain folder name, laid
        // over the game when it gives no base. With campaign files an empty base stays empty, and
        // the chain walks end at such an entry.
        if (mod.campaigns.empty()) {
            e.key = mod.folder;
            e.title = shown;
            e.base = mod.base.empty() ? game_key : mod.base;
            list.push_back(e);
            continue;
        }
        for (const std::string& value : mod.campaigns) {
            CampaignEntry c = e;
            c.base = mod.base;
            CampaignFile file;
            // A campaign file that fails to load still makes an entry, with the loader's error as
            // its problem, so it stays in the list instead of vanishing.
            if (load_mod_campaign(mod.path, mod.folder, value, file)) {
                c.campaign = file.key_name;
                c.title = file.name.empty() ? shown : file.name;
            } else {
                // When the loader gives no key name, the last part of the value's path stands in:
                // "maps/Foo.TXT" in mod "m" gives the campaign "Foo" and the key "m~Foo".
                c.campaign = !file.key_name.empty()
                                 ? file.key_name
                                 : without_txt(platform::u8text(platform::u8path(value).filename()));
                c.title = shown;
                c.problem = file.error;
            }
            c.key = mod.folder + "~" + c.campaign;
            list.push_back(std::move(c));
        }
    }

    std::vector<std::string> leftovers;
    std::error_code ec;
    // A missing or unreadable campaigns folder sets `ec`, and the loop does not run; an error
    // midway ends it with the names found so far.
    fs::directory_iterator it(platform::u8path(write_folder) / "campaigns", ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        // Kept apart from `ec`, which the loop tests, so that one item with an unreadable status
        // is skipped without ending the search.
        std::error_code status_ec;
        if (!it->is_directory(status_ec) || !is_regular(it->path() / kMarker)) continue;
        const std::string name = platform::u8text(it->path().filename());
        if (!find_campaign(list, name)) leftovers.push_back(name);
    }
    // Directory order is unspecified; sorting gives the leftovers the same order on every call.
    std::sort(leftovers.begin(), leftovers.end());
    for (const std::string& name : leftovers) {
        CampaignEntry e;
        e.kind = CampaignKind::mod_campaign;
        e.key = e.title = name;
        // "m~x" splits into mod "m" and campaign "x". Without a "~", substr(0, npos) takes the
        // whole name as the mod and the campaign stays empty.
        const std::size_t tilde = name.find('~');
        e.mod = name.substr(0, tilde);
        if (tilde != std::string::npos) e.campaign = name.substr(tilde + 1);
        e.problem = "its mod is not in the mods folder";
        e.leftover = true;
        list.push_back(std::move(e));
    }
    return list;
}

// Returns a copy, so the entry outlives the list, and a walk can overwrite its current entry with
// the next one.
std::optional<CampaignEntry> find_campaign(const std::vector<CampaignEntry>& list, std::string_view key) {
    for (const CampaignEntry& e : list)
        if (e.key == key) return e;
    return std::nullopt;
}

const ModInfo* find_mod(const std::vector<ModInfo>& mods, std::string_view name) {
    // Two passes, so that a folder name wins over a name= value even when the mod with that value
    // comes earlier. Mods without a name are skipped in the second pass, or an empty `name` would
    // match them.
    const std::string wanted = ascii_lower(name);
    for (const ModInfo& m : mods)
        if (ascii_lower(m.folder) == wanted) return &m;
    for (const ModInfo& m : mods)
        if (!m.name.empty() && ascii_lower(m.name) == wanted) return &m;
    return nullptr;
}

std::string campaign_folder(std::string_view write_folder, std::string_view key) {
    std::string out =
        platform::u8text((platform::u8path(write_folder) / "campaigns" / platform::u8path(key)));
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

std::string campaign_pilots_folder(std::string_view key) {
    return "campaigns\\" + std::string(key) + "\\pilots";
}

std::string campaign_configs_folder(std::string_view key) {
    return "campaigns\\" + std::string(key) + "\\configs";
}

bool make_campaign_folder(std::string_view write_folder, const CampaignEntry& entry, std::string* reason) {
    const std::string folder = campaign_folder(write_folder, entry.key);
    const fs::path dir(platform::u8path(folder));
    const fs::path marker = dir / kMarker;
    std::error_code ec;
    // symlink_status looks at the path itself, so a dangling link counts as present. An existing
    // path is accepted only with the marker inside or as an empty folder; a plain file, or a
    // folder with other content, is refused before anything is written.
    if (fs::exists(fs::symlink_status(dir, ec)) && !is_regular(marker)) {
        const bool empty = fs::is_directory(dir, ec) && fs::is_empty(dir, ec) && !ec;
        if (!empty) {
            if (reason != nullptr) *reason = folder + " holds files the game did not put there";
            return false;
        }
    }
    // The folders come first because ofstream creates no parent folders for the marker. The result
    // of the whole call rests on the marker check at the end.
    fs::create_directories(dir / "pilots" / "games", ec);
    fs::create_directories(dir / "configs", ec);
    // Written only when absent, so an existing marker keeps its text even if the entry's title has
    // changed since.
    if (!is_regular(marker)) {
        std::ofstream out(marker);
        out << '"' << entry.title << "\" (" << entry.key
            << "): its mods, pilots and saves, made by the game. Deleting this folder deletes them.\n";
    }
    if (is_regular(marker)) return true;
    if (reason != nullptr) *reason = "cannot write " + folder + "/" + kMarker;
    return false;
}

bool write_file_replacing(const std::string& path, std::string_view text) {
    std::error_code ec;
    const fs::path target(platform::u8path(path));
    if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
    // The new text is written in the target's own folder, which keeps the rename within one
    // directory and leaves the old file untouched until then.
    const std::string fresh = path + ".new";
    bool ok;
    {
        std::ofstream out(platform::u8path(fresh), std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        // Pushes the buffered bytes out before the stream's state is read, so a failed write shows
        // in `ok`. The block then closes the stream ahead of the rename, which Windows can refuse
        // for an open file.
        out.flush();
        ok = static_cast<bool>(out);
    }
    if (ok) {
        fs::rename(platform::u8path(fresh), target, ec);
        ok = !ec;
    }
    if (!ok) fs::remove(platform::u8path(fresh), ec);
    return ok;
}

std::string read_text_file(const std::string& path) {
    std::string text;
    // Drops whatever a failed read left behind. Callers get the same empty text for a missing file
    // as for an empty one.
    if (read_mod_text(path, text) != platform::ReadWhole::ok) text.clear();
    return text;
}

void push_unique(std::vector<std::string>& list, const std::string& text) {
    if (!contains(list, text)) list.push_back(text);
}

std::vector<std::string> read_campaign_mods(std::string_view write_folder, std::string_view key) {
    const std::string text = read_text_file(campaign_folder(write_folder, key) + "/mods.txt");
    std::vector<std::string> ticks;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        // Files with Windows line ends read the same, and a last line without a line break still
        // counts. "mod=a\r\nmod=a\nmod=\n" gives just "a": the repeat is dropped, and a bare
        // "mod=" fails the length test.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() > 4 && line.compare(0, 4, "mod=") == 0) push_unique(ticks, line.substr(4));
    }
    return ticks;
}

bool write_campaign_mods(std::string_view write_folder, const CampaignEntry& entry,
                         const std::vector<std::string>& mods) {
    // The folder and its marker must exist before mods.txt: a folder holding mods.txt without a
    // marker would be refused by the next make_campaign_folder. The list replaces the old one
    // whole, and an empty list leaves an empty file.
    if (!make_campaign_folder(write_folder, entry, nullptr)) return false;
    std::string text;
    for (const std::string& m : mods) text += "mod=" + m + "\n";
    return write_file_replacing(campaign_folder(write_folder, entry.key) + "/mods.txt", text);
}

std::string& current_campaign() {
    static std::string key;
    // Assigning an empty text to the returned reference therefore brings back the game's key at
    // the next call.
    if (key.empty()) key = builtin_campaigns().front().key;
    return key;
}

std::vector<std::string> read_current_campaign_mods(std::string_view write_folder) {
    return read_campaign_mods(write_folder, current_campaign());
}

bool write_current_campaign_mods(std::string_view write_folder, const std::vector<std::string>& mods) {
    // The entry is looked up because the marker needs its title; a key that is not in the list
    // gives false and writes nothing.
    const std::optional<CampaignEntry> entry =
        find_campaign(list_campaigns(write_folder), current_campaign());
    return entry && write_campaign_mods(write_folder, *entry, mods);
}

std::string on_for_current_campaign(std::string_view write_folder) {
    const std::string& key = current_campaign();
    const std::optional<CampaignEntry> entry = find_campaign(list_campaigns(write_folder), key);
    const std::string title = entry ? entry->title : key;
    if (key == builtin_campaigns().front().key) return "on for " + title + ": play it from MODS";
    return "on for " + title + " from its next start";
}

std::vector<std::string> campaign_mount_list(std::string_view write_folder, const CampaignEntry& entry,
                                             std::vector<std::string>* own) {
    const std::vector<CampaignEntry> list = list_campaigns(write_folder);
    const std::vector<ModInfo> mods = scan_mods(write_folder);
    std::vector<std::string> chain;
    std::optional<CampaignEntry> at = entry;
    // The walk goes from the entry down its bases and ends at a built-in entry, which has no mod,
    // at a leftover, or at a mod already in the chain, which also stops bases that form a loop.
    while (at && !at->mod.empty() && !at->leftover && !contains(chain, at->mod)) {
        chain.push_back(at->mod);
        if (at->base.empty()) break;
        at = find_campaign(list, at->base);
    }
    // The loop runs by index because `chain` grows inside it, and the added mods are visited in
    // turn. If A is laid over B, A needs C and C needs D, the chain goes from A, B to A, B, C and
    // then A, B, C, D. Needs that are absent or have a problem are passed over.
    for (std::size_t i = 0; i < chain.size(); ++i) {
        const ModInfo* mod = find_mod(mods, chain[i]);
        if (mod == nullptr) continue;
        const std::vector<std::pair<std::string, std::string>> needs = mod->needs;
        for (const auto& need : needs) {
            const ModInfo* needed = find_mod(mods, need.first);
            if (needed == nullptr || !needed->problem.empty() || contains(chain, needed->folder)) continue;
            chain.push_back(needed->folder);
        }
    }
    // Copied before the ticks are added, so `own` holds only what the campaign brings by itself.
    if (own != nullptr) *own = chain;
    for (const std::string& tick : read_campaign_mods(write_folder, entry.key)) {
        const ModInfo* mod = find_mod(mods, tick);
        // find_mod ignores case and also accepts name= values; a tick counts only when it is the
        // exact folder name. Ticks already in the chain keep their earlier place.
        if (mod != nullptr && mod->folder == tick) push_unique(chain, tick);
    }
    return chain;
}

std::vector<std::string> campaign_missing_mods(std::string_view write_folder, const CampaignEntry& entry) {
    const std::vector<CampaignEntry> list = list_campaigns(write_folder);
    const std::vector<ModInfo> mods = scan_mods(write_folder);
    const auto usable = [&](const std::string& folder) {
        const ModInfo* m = mod_by_folder(mods, folder);
        return m != nullptr && m->problem.empty();
    };
    std::vector<std::string> missing;
    std::vector<std::string> seen;
    std::optional<CampaignEntry> at = entry;
    while (at && !at->mod.empty()) {
        // Stops bases that form a loop. Keys are compared here, not mods, so two campaigns of one
        // mod are both visited.
        if (contains(seen, at->key)) break;
        seen.push_back(at->key);
        if (!usable(at->mod)) push_unique(missing, at->mod);
        if (at->base.empty()) break;
        // Copied first because the next line overwrites `at`, and a base that is not in the list
        // is reported by this text.
        const std::string base = at->base;
        at = find_campaign(list, base);
        if (!at) push_unique(missing, base);
    }
    for (const std::string& tick : read_campaign_mods(write_folder, entry.key))
        if (!usable(tick)) push_unique(missing, tick);
    return missing;
}

bool plays_main_campaign(std::string_view write_folder, const CampaignEntry& entry) {
    if (entry.kind == CampaignKind::instant_action || entry.kind == CampaignKind::multiplayer) return false;
    const std::vector<CampaignEntry> list = list_campaigns(write_folder);
    std::optional<CampaignEntry> at = entry;
    // A campaign file anywhere on the way means another campaign is played, so that test comes
    // before the one for the game's entry. A mod without campaign files and with base "kv3"
    // reaches the game at links 1 and gives true; two mods based on each other alternate until
    // links is 32 and give false.
    for (int links = 0;; ++links) {
        if (!at->campaign.empty() || at->leftover || links == kMostLinks) return false;
        if (at->kind == CampaignKind::game) return true;
        if (at->base.empty()) return false;
        at = find_campaign(list, at->base);
        if (!at) return false;
    }
}

}  // namespace korv3
