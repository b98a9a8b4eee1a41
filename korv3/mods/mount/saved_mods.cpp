/*
 * Carries the identity of the mods in use through a saved game and words what differs after a
 * load. record_campaign_identity fills this run's identity; saving turns that, or else the mounted
 * mods' record, into text, and loading parses the text back into two separate loaded records.
 * forget_loaded_mods has to run before the section is read, because it empties those records, and
 * compare_save_mods afterwards sets them against the current ones. The records defined here and
 * the pending flag are function-local statics handed out by reference, so callers share and change
 * the same objects.
 */
#include "korv3/mods/mount/saved_mods.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "draxel/qsave/save_archive.h"
#include "korv3/mods/mod_info.h"

namespace korv3 {

namespace {

constexpr std::size_t kMostBases = 64;
constexpr char kModsComment[] = "# The mods this game was saved with (docs/modding.md)\n";
constexpr char kCampaignComment[] = "# The MODS campaign this game was saved in (docs/modding.md)\n";

// Zero-padded to full width, so 255 becomes 00000000000000ff; the buffer has room for the 16
// digits and the terminator.
std::string hex16(std::uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "%016" PRIx64, value);
    return text;
}

// A value read as the C library's "%llx" reads it (blanks, a sign and "0x"
// allowed, up to the first character that is not a hexadecimal digit); none
// when no digit is there. The value ends at a zero byte.
std::optional<std::uint64_t> parse_hex(std::string_view text) {
    // strtoull needs a terminated string, which a view into a larger text does not give, hence the
    // copy.
    const std::string owned(text.substr(0, text.find('\0')));
    const char* start = owned.c_str();
    char* end = nullptr;
    const unsigned long long value = std::strtoull(start, &end, 16);
    // strtoull leaves end at start when it converted nothing; this tells a missing number from a
    // real 0.
    if (end == start) return std::nullopt;
    return static_cast<std::uint64_t>(value);
}

// The record's lines, split at line feeds, each without one carriage return
// at its end.
std::vector<std::string_view> record_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t at = 0;
    // The <= lets the text after the last line feed count as a line, even when empty: "a\nb\n"
    // gives "a", "b" and "". The readers skip empty lines. The views point into the caller's text,
    // which must outlive them.
    while (at <= text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        at = end + 1;
    }
    return lines;
}

bool begins(std::string_view line, std::string_view head) {
    // substr clamps to the line's length, so a line shorter than the head simply compares unequal.
    return line.substr(0, head.size()) == head;
}

std::string join_names(const std::vector<std::string>& names, const char* when_empty) {
    std::string text;
    for (const std::string& name : names) {
        if (!text.empty()) text += ", ";
        text += name;
    }
    return text.empty() ? std::string(when_empty) : text;
}

}  // namespace

CampaignIdentity& campaign_identity() {
    static CampaignIdentity identity;
    return identity;
}

MountedMods& loaded_mods_record() {
    static MountedMods record;
    return record;
}

CampaignIdentity& loaded_campaign_identity() {
    static CampaignIdentity identity;
    return identity;
}

bool& save_mods_pending() {
    static bool pending = false;
    return pending;
}

// Everything is gathered in a local identity and moved into the shared one at the end, which
// replaces whatever an earlier run left there.
void record_campaign_identity(std::string_view write_folder, const CampaignEntry& entry) {
    CampaignIdentity id;
    id.entry = entry.key;
    id.name = entry.title;

    const std::vector<CampaignEntry> list = list_campaigns(write_folder);
    std::string key = entry.base;
    while (!key.empty()) {
        // Bases can form a loop, so the walk stops on coming back to the entry itself, on a
        // repeated base or at the cap. With A built on B, B on C and C on A, entry A records B and
        // C.
        if (key == entry.key || id.bases.size() >= kMostBases) break;
        if (std::find(id.bases.begin(), id.bases.end(), key) != id.bases.end()) break;
        // Recorded before the lookup, so a base that is not in the campaign list still appears; it
        // then ends the walk.
        id.bases.push_back(key);
        const std::optional<CampaignEntry> base = find_campaign(list, key);
        key = base ? base->base : std::string();
    }

    const std::vector<std::string> ticked = read_campaign_mods(write_folder, entry.key);
    id.ticks = mods_hash(write_folder, ticked);
    // Kept apart from the ticks hash so that the_difference can tell a change in the ticked mods
    // from one elsewhere in the mount list.
    id.mounted = mods_hash(write_folder, campaign_mount_list(write_folder, entry, nullptr));

    const std::vector<ModInfo> mods = scan_mods(write_folder);
    for (const std::string& tick : ticked) {
        // Each tick is hashed alone, so one that changes nothing in play is never named to the
        // player.
        if (mods_hash(write_folder, {tick}) == 0) continue;
        std::string shown = tick;
        for (const ModInfo& mod : mods) {
            if (mod.folder == tick) {
                if (!mod.name.empty()) shown = mod.name;
                break;
            }
        }
        // Different folders may share a display name; it is listed once.
        if (std::find(id.tick_names.begin(), id.tick_names.end(), shown) == id.tick_names.end())
            id.tick_names.push_back(shown);
    }
    campaign_identity() = std::move(id);
}

// Only the hash and the names are written; the game hash fields keep their defaults when the
// record is read back.
std::string save_mods_record(const MountedMods& mods) {
    std::string text = kModsComment;
    text += "hash " + hex16(mods.hash) + "\n";
    for (const std::string& name : mods.names) text += "mod " + name + "\n";
    return text;
}

MountedMods read_mods_record(std::string_view text) {
    MountedMods record;
    for (std::string_view line : record_lines(text)) {
        if (line.size() > 4 && begins(line, "hash ")) {
            // A value without digits leaves the hash as it was; a later readable hash line
            // replaces an earlier one.
            if (const std::optional<std::uint64_t> value = parse_hex(line.substr(5))) record.hash = *value;
        } else if (line.size() >= 5 && begins(line, "mod ")) {
            record.names.emplace_back(line.substr(4));
        }
    }
    return record;
}

std::string save_campaign_record(const CampaignIdentity& identity) {
    std::string text = kCampaignComment;
    text += "entry " + identity.entry + "\n";
    if (!identity.name.empty()) text += "name " + identity.name + "\n";
    for (const std::string& base : identity.bases) text += "base " + base + "\n";
    text += "ticks " + hex16(identity.ticks) + "\n";
    for (const std::string& tick : identity.tick_names) text += "tick " + tick + "\n";
    text += "mounted " + hex16(identity.mounted) + "\n";
    return text;
}

CampaignIdentity read_campaign_record(std::string_view text) {
    CampaignIdentity id;
    for (std::string_view line : record_lines(text)) {
        // Every value of this record ends at its line's first zero byte.
        line = line.substr(0, line.find('\0'));
        // The length tests ask for one character more than the key and its blank, so a line
        // without a value is skipped: "entry " has 6 characters and needs 7.
        if (line.size() >= 7 && begins(line, "entry ")) {
            id.entry = std::string(line.substr(6));
        } else if (line.size() < 6) {
            continue;
        } else if (begins(line, "name ")) {
            id.name = std::string(line.substr(5));
        } else if (begins(line, "base ")) {
            id.bases.emplace_back(line.substr(5));
        } else if (begins(line, "tick ")) {
            // A "ticks " line cannot match here, because its fifth character is an s and not a
            // blank.
            id.tick_names.emplace_back(line.substr(5));
        } else if (line.size() >= 7 && begins(line, "ticks ")) {
            id.ticks = parse_hex(line.substr(6)).value_or(0);
        } else if (line.size() >= 9 && begins(line, "mounted ")) {
            // An unreadable hash becomes 0, and with mounted at 0 is_campaign is false, so the
            // record then compares as no campaign.
            id.mounted = parse_hex(line.substr(8)).value_or(0);
        }
    }
    return id;
}

void register_mods_section() {
    qsave::register_section("Mods", save_mods_section, load_mods_section, 1, nullptr);
}

void save_mods_section(qsave::Section& section, void* /*user*/) {
    std::string text;
    const char* item = nullptr;
    // The campaign goes first and excludes the plain record. The item names chosen here must stay
    // the ones load_mods_section tests for.
    if (campaign_identity().is_campaign()) {
        text = save_campaign_record(campaign_identity());
        item = "entry";
    } else if (mounted_mods().hash != 0) {
        text = save_mods_record(mounted_mods());
        item = "identity";
    } else {
        return;
    }
    section.write(item, text.data(), static_cast<std::uint32_t>(text.size()));
}

void load_mods_section(qsave::Section& /*section*/, const char* item, const void* data, std::uint32_t length,
                       void* /*user*/) {
    if (item == nullptr || data == nullptr || length == 0) return;
    // Built with the explicit length, so the data needs no terminating zero.
    const std::string text(static_cast<const char*>(data), length);
    const std::string_view name(item);
    if (name == "identity") {
        loaded_mods_record() = read_mods_record(text);
    } else if (name == "entry") {
        loaded_campaign_identity() = read_campaign_record(text);
    }
}

void forget_loaded_mods() {
    loaded_mods_record() = MountedMods{};
    loaded_campaign_identity() = CampaignIdentity{};
    save_mods_pending() = true;
}

std::string join_mod_names(const std::vector<std::string>& names) {
    return join_names(names, "(unnamed)");
}

std::string join_tick_names(const std::vector<std::string>& names) {
    return join_names(names, "none");
}

namespace {

// Returns an empty text when save and run agree. The branches go from no campaign on either side,
// through one side only, to two campaigns, and each relies on the cases returned before it.
std::string the_difference() {
    const CampaignIdentity& s = loaded_campaign_identity();
    const CampaignIdentity& c = campaign_identity();
    const MountedMods& saved = loaded_mods_record();
    const MountedMods& now = mounted_mods();
    if (!s.is_campaign() && !c.is_campaign()) {
        // Hashes alone decide; equal ones also cover mods on neither side, so the last return of
        // this block means saved 0 and now not 0.
        if (saved.hash == now.hash) return {};
        if (saved.hash != 0 && now.hash != 0)
            return "Saved with other mods: " + join_mod_names(saved.names) + "; now " +
                   join_mod_names(now.names);
        if (saved.hash != 0) return "Saved with mods: " + join_mod_names(saved.names) + "; none now";
        return "Saved without mods; now with " + join_mod_names(now.names);
    }
    if (c.is_campaign() && !s.is_campaign()) {
        if (saved.hash != 0)
            return "Saved with mods: " + join_mod_names(saved.names) + "; now in the campaign " + c.label();
        // No tick names here means that the mount list counts although no ticked mod does.
        return "Saved without mods; the campaign " + c.label() + " now has: " +
               (c.tick_names.empty() ? std::string("its own files") : join_tick_names(c.tick_names));
    }
    if (!c.is_campaign()) return "Saved in the campaign " + s.label() + " with its mods; none now";
    if (s.entry != c.entry) return "Saved in another campaign (" + s.label() + "); this is " + c.label();
    // With equal ticks hashes, what is left to differ is the rest of the mount list or the chain
    // of bases.
    if (s.ticks == c.ticks) {
        if (s.mounted == c.mounted && s.bases == c.bases) return {};
        return "This campaign's own files changed since the save";
    }
    // The same names under different hashes point to changed content, so one list is enough;
    // otherwise both are shown.
    if (s.tick_names == c.tick_names)
        return "A mod of this campaign changed since the save (" + join_tick_names(c.tick_names) + ")";
    return "This campaign's mods changed since the save: then " + join_tick_names(s.tick_names) + "; now " +
           join_tick_names(c.tick_names);
}

}  // namespace

std::string compare_save_mods() {
    if (!save_mods_pending()) return {};
    // Cleared before comparing, so a load that finds no difference uses up its one comparison too.
    save_mods_pending() = false;
    std::string sentence = the_difference();
    if (!sentence.empty())
        std::printf("kv3: %s (the mission's animations may not match the save)\n", sentence.c_str());
    return sentence;
}

}  // namespace korv3
