/*
 * Builds a small example mod in memory and then writes it as a new folder under the mods folder.
 * make_starter_mods hands the kind to produce, whose makers return either a map of relative file
 * names to contents or a reason for refusing; the disk is touched only after a result without a
 * reason. The mech and weapon makers take a definition from the install's reader archive, change
 * some numbers and print the tree as text. Both look first at the shared record behind
 * starter_stock(), so that has to be filled before the call, and otherwise choose from the
 * install.
 */
#include "korv3/mods/add/starter_mods.h"

#include <cstdio>
#include <filesystem>
#include <map>
#include <system_error>
#include <vector>

#include "draxel/qloc/text_table.h"
#include "draxel/qreader/lookup.h"
#include "korv3/mechtables/install_tables.h"
#include "korv3/mechtables/mech_tables.h"
#include "korv3/mechtables/weapon_table.h"
#include "korv3/mods/add/install_reader.h"
#include "korv3/mods/mod_info.h"
#include "korv3/mods/utf8_paths.h"
#include "platform/os/regular_file.h"
#include "platform/os/utf8_path.h"

namespace korv3 {

namespace {

namespace fs = std::filesystem;

// File name (relative, "/" between parts) -> content; written in name order.
using StarterFiles = std::map<std::string, std::string>;

// A kind's files, or the reason it cannot be made.
struct Produced {
    StarterFiles files;
    // Empty is the only sign of success; make_starter_mods does not look at `files` when this is
    // set.
    std::string reason;
};

struct Button {
    const char* name;
    const char* text;
};

// Buttons are held by message name because strings.txt needs numbers, and those are looked up in
// the install's own DLL.
constexpr Button kGermanButtons[] = {
    {"MSG_CAMPAIGN_BTN", "K A M P A G N E"}, {"MSG_INSTANT_ACTION_BTN", "S O F O R T - E I N S A T Z"},
    {"MSG_TRAINING_BTN", "T R A I N I N G"}, {"MSG_MP_BTN", "M E H R S P I E L E R"},
    {"MSG_OPTIONS_BTN", "O P T I O N E N"},  {"MSG_CREDITS_BTN", "M I T W I R K E N D E"},
    {"MSG_QUIT_BTN", "B E E N D E N"},
};

Produced translation(const std::string& install) {
    Produced p;
    qloc::TextTable table;
    const std::string dll = platform::u8text(platform::u8path(install) / "Korv3Msg.dll");
    if (!qloc::read_message_dll(dll.c_str(), table)) {
        p.reason = "the install's Korv3Msg.dll did not read";
        return p;
    }
    std::string strings =
        "# The main menu's buttons in German: a message's number = its text (the name above each).\n";
    for (const Button& b : kGermanButtons) {
        const auto it = table.ids.find(b.name);
        // One missing name refuses the whole kind, so a half-translated menu is never written.
        if (it == table.ids.end()) {
            p.reason = std::string("Korv3Msg.dll has no ") + b.name;
            return p;
        }
        // If the DLL gave MSG_QUIT_BTN the number 40, this would add "# MSG_QUIT_BTN" and below it
        // "40=B E E N D E N".
        strings += std::string("# ") + b.name + "\n" + std::to_string(it->second) + "=" + b.text + "\n";
    }
    p.files["mod.txt"] = starter_mod_txt("Starter: German menu", "The main menu's buttons in German.");
    p.files["strings.txt"] = strings;
    p.files["about_this_mod.txt"] =
        starter_about_text("translation", "The main menu's buttons in German (strings.txt).");
    return p;
}

// ---- The stock mech and weapon.

struct Chosen {
    std::string key;
    std::string title;
};

void say_taken(const char* what, const std::string& key) {
    std::printf(
        "kv3: starter mods: no stock %s is named for this build; %s taken from the install, titled by "
        "its key\n",
        what, key.c_str());
}

// The injected mech, else one of the stock table's: the program's when one is
// installed, else the install's own.
Chosen stock_mech(const std::string& install) {
    const StarterStock& named = starter_stock();
    // A named key is taken without checking it against the install here; mech() finds out when it
    // reads the entry. A key without a title is shown by its key.
    if (!named.mech_key.empty())
        return {named.mech_key, named.mech_title.empty() ? named.mech_key : named.mech_title};
    struct Row {
        std::string key;
        std::int32_t tech, klass;
        float tons;
    };
    // Both sources are brought into one row form so that a single set of passes can choose from
    // either. The keys are copied into strings because `from_install` ends with its branch, before
    // the choice is made.
    std::vector<Row> rows;
    if (stock_tables_installed()) {
        for (std::int32_t i = 0; i < kStockMechs; ++i)
            if (mech_valid(i)) rows.push_back({mech_key(i), mech_tech(i), mech_class(i), mech_mass(i)});
    } else {
        InstallStockTables from_install;
        const std::string archive = platform::u8text(utf8_path(install) / "qbd" / "reader.qbd");
        stock_tables_from_archive(archive.c_str(), from_install);
        for (const StockMechRow& m : from_install.tables.mechs)
            if (m.key != nullptr) rows.push_back({m.key, m.tech, m.klass, m.tonnage});
    }
    // Each pass runs only while nothing is picked, and the first match in table order wins. With B
    // (tech 1, 55 tons) listed before C (tech 1, class 2, 70 tons), the first pass takes C;
    // without C the second takes B; with no tech 1 row at all, the front row is taken. `pick`
    // points into `rows`, so nothing may be added to it from here on.
    const Row* pick = nullptr;
    for (const Row& r : rows)
        if (pick == nullptr && r.tech == 1 && r.klass == 2 && r.tons == 70.0f) pick = &r;
    for (const Row& r : rows)
        if (pick == nullptr && r.tech == 1) pick = &r;
    if (pick == nullptr && !rows.empty()) pick = &rows.front();
    // An empty key tells the caller that there was nothing to choose from.
    if (pick == nullptr) return {};
    say_taken("mech", pick->key);
    return {pick->key, pick->key};
}

// The injected weapon, else the install's first that needs no ammunition.
Chosen stock_weapon(const std::vector<std::uint8_t>& weapons) {
    const StarterStock& named = starter_stock();
    if (!named.weapon_key.empty())
        return {named.weapon_key, named.weapon_title.empty() ? named.weapon_key : named.weapon_title};
    for (const std::string& key : weapon_table_keys(weapons.data(), weapons.size())) {
        WeaponStats stats;
        // weapon() writes ammo=no into mod.txt, so a weapon that uses ammunition is passed over
        // here, as is one whose stats do not read.
        if (!weapon_stats_read(weapons.data(), weapons.size(), key, stats) || stats.ammo_rounds != 0)
            continue;
        say_taken("weapon", key);
        return {key, key};
    }
    return {};
}

// A number list's element 1, or a bare number (a whole number made a decimal first), times
// `factor`, in 32 bits; false when the key's value is no such list.
bool scale_number(qrdr::Node* tree, const char* key, float factor) {
    // The node found lies inside the tree and is changed in place, so printing the tree afterwards
    // shows the new number.
    qrdr::Node* value = qrdr::find_value(tree, key);
    if (value == nullptr) return false;
    // Differs from the old game: a bare number, which the mech reader takes
    // as well as a list holding one, is scaled too instead of refusing a
    // definition the game reads.
    qrdr::Node* number = value;
    if (value->type == qrdr::kList) {
        // Element 0 holds the list's length with itself counted in, so a length below 2 means
        // there is no element 1 to read.
        if (value->value.list == nullptr || value->value.list[0].value.i < 2) return false;
        number = &value->value.list[1];
    }
    qrdr::Node& n = *number;
    // A whole 80 with factor 1.25 becomes the decimal 80.0 and then 100.0. The type has to change
    // together with the value, or a reader of the node would take the float's bits for a whole
    // number.
    if (n.type == qrdr::kWhole) {
        const float f = static_cast<float>(n.value.i);
        n.type = qrdr::kDecimal;
        n.value.raw = 0;
        n.value.f = f;
    } else if (n.type != qrdr::kDecimal) {
        return false;
    }
    n.value.f = n.value.f * factor;
    return true;
}

// The tree's element 1 when the tree holds one list there; else null.
const qrdr::Node* file_list(const NodeTree& tree) {
    // The checks run from the outside in, since each one makes the next access valid. The pointer
    // returned belongs to the tree and is dead once that is reset.
    if (!tree || tree->type != qrdr::kList || tree->value.list == nullptr || tree->value.list[0].value.i < 2)
        return nullptr;
    const qrdr::Node* first = &tree->value.list[1];
    return first->type == qrdr::kList ? first : nullptr;
}

Produced mech(const std::string& install) {
    Produced p;
    const Chosen stock = stock_mech(install);
    if (stock.key.empty()) {
        p.reason = "the install's qbd\\reader.qbd has no mech definitions (dfn_*.qrd)";
        return p;
    }
    const std::string entry = "dfn_" + stock.key + ".qrd";
    const std::vector<std::uint8_t> bytes = install_reader_entry(install, entry);
    if (bytes.empty()) {
        p.reason = "the install's qbd\\reader.qbd has no " + entry;
        return p;
    }
    NodeTree tree = reader_node_from_bytes(bytes);
    // This also catches a null tree, so it has to come before the tree.get() calls below.
    if (file_list(tree) == nullptr) {
        p.reason = entry + " did not read";
        return p;
    }
    // If the second key is missing, the first has already been scaled; that does no harm because
    // the tree is dropped without being printed.
    if (!scale_number(tree.get(), "max_turn_rate", 1.25f) || !scale_number(tree.get(), "accel_rate", 1.5f)) {
        p.reason = entry + " has no max_turn_rate or accel_rate";
        return p;
    }
    // Printed to text before the reset, which frees the nodes file_list points to.
    const std::string lines = reader_lines(*file_list(tree));
    tree.reset();
    const std::string title = stock.title + " B";
    // The new key has to agree between this file name and the mech= line. For a stock key "abc"
    // the file is qbd/dfn_abc_b.qrd and the line says mech=abc_b, while model=abc still names the
    // stock mech.
    p.files["qbd/dfn_" + stock.key + "_b.qrd"] = "; The " + stock.title + "'s definition (" + entry +
                                                 ") with max_turn_rate x1.25 and accel_rate x1.5.\n" + lines;
    p.files["mod.txt"] =
        starter_mod_txt("Starter: " + title, "A " + stock.title +
                                                 " that turns a quarter faster and speeds up "
                                                 "half again as fast.") +
        "mech=" + stock.key + "_b tech=clan mass=70 class=heavy model=" + stock.key + " title=" + title +
        "\n";
    p.files["about_this_mod.txt"] = starter_about_text(
        "mech", title + ": a new mech in the mech lab, the " + stock.title +
                    "'s models, loadouts and motions with a quicker turn and pick-up (qbd\\dfn_" + stock.key +
                    "_b.qrd, the mech= line in mod.txt).");
    return p;
}

Produced weapon(const std::string& install) {
    Produced p;
    const std::vector<std::uint8_t> bytes = install_reader_entry(install, "weapons.qrd");
    if (bytes.empty()) {
        p.reason = "the install's qbd\\reader.qbd has no weapons.qrd";
        return p;
    }
    const Chosen stock = stock_weapon(bytes);
    WeaponStats stats;
    // A key named in starter_stock() has not been looked up yet, so this read is what shows
    // whether the install's table holds it.
    if (stock.key.empty() || !weapon_stats_read(bytes.data(), bytes.size(), stock.key, stats)) {
        p.reason = "weapons.qrd has no " +
                   (stock.key.empty() ? std::string("weapon without ammunition") : stock.key);
        return p;
    }
    // Only these two stats differ from the stock weapon: damage 8 becomes 10 and heat 5 becomes 6.
    stats.damage = stats.damage * 1.25f;
    stats.heat = stats.heat * 1.2f;
    const std::string key = stock.key + "_B";
    const std::vector<std::uint8_t> copy =
        weapon_table_add_binary(bytes.data(), bytes.size(), stock.key, key, stats,
                                kWeaponClanPair | kWeaponSpherePair, false, nullptr);
    // A failed copy and a copy that does not parse both end as a tree without a file list, so one
    // check covers the two.
    NodeTree tree = copy.empty() ? nullptr : reader_node_from_bytes(copy);
    if (file_list(tree) == nullptr) {
        p.reason = stock.key + " could not be copied";
        return p;
    }
    const std::string lines = reader_lines(*file_list(tree));
    tree.reset();
    const std::string title = stock.title + " B";
    // The whole table is written, not just the new weapon, because `copy` is the install's table
    // with one entry added.
    p.files["qbd/weapons.qrd"] = "; The game's weapons.qrd with " + stock.key + " copied as " + key +
                                 " (DAMAGE x1.25, HEAT x1.2) after the last.\n" + lines;
    p.files["mod.txt"] =
        starter_mod_txt("Starter: " + title,
                        "An " + stock.title + " that hits a quarter harder and runs a fifth hotter.") +
        "weapon=" + key + " ammo=no tech=any title=" + title + "\n";
    p.files["about_this_mod.txt"] = starter_about_text(
        "weapon", title + ": a new weapon in the mech lab for either tech, the " + stock.title +
                      "'s look and sound with more damage and heat (qbd\\weapons.qrd, the "
                      "weapon= line in mod.txt).");
    return p;
}

Produced mission() {
    Produced p;
    // Needs nothing from the install, so this kind cannot be refused. The campaign= line has to
    // name the file stored under one_mission.txt below.
    p.files["mod.txt"] =
        starter_mod_txt("Starter: One Mission", "A campaign of one mission: the game's own c1 mission 1.") +
        "campaign=one_mission.txt\n";
    p.files["one_mission.txt"] =
        "# One mission in play order: its world (c1) and its number (1); the briefing and movie are the "
        "game's.\n"
        "name=Starter: One Mission\n"
        "stock=default\n"
        "op=The Drop bases=3\n"
        "mission=c1 1\n";
    p.files["about_this_mod.txt"] = starter_about_text("mission",
                                                       "A custom campaign of one mission, on the game's own "
                                                       "c1 mission 1, with its own pilots (MODS, CAMPAIGNS: "
                                                       "Starter: One Mission; one_mission.txt).");
    return p;
}

Produced salvage() {
    Produced p;
    // salvage_chance=100 is the one salvage setting in force; the mission_salvage line stands
    // behind "#" as an example, where 50 would mean half the time on mission 2 of c1.
    p.files["mod.txt"] =
        starter_mod_txt("Starter: Generous Salvage",
                        "Every kill's salvage is offered (the original offers it one time in two).") +
        "# 0 to 100: how many times in 100 a destroyed vehicle's weapons, and a destroyed mech that lost a "
        "leg, are "
        "offered.\n"
        "salvage_chance=100\n"
        "# One mission of its own, over the line above: its world's folder, its number, 0 to 100. For "
        "example:\n"
        "# mission_salvage=c1 2 50\n";
    p.files["about_this_mod.txt"] =
        starter_about_text("salvage",
                           "Sets how often a kill's salvage is offered: always (salvage_chance=100 in "
                           "mod.txt). Tick it for a campaign "
                           "on MODS; the main menu's campaign is never changed.");
    return p;
}

Produced produce(std::string_view kind, const std::string& install) {
    // A new kind needs its branch here, its name in the refusal's list below and a guide called
    // after it, since starter_about_text builds the guide's path from the kind.
    if (kind == "mech") return mech(install);
    if (kind == "weapon") return weapon(install);
    if (kind == "translation") return translation(install);
    if (kind == "mission") return mission();
    if (kind == "salvage") return salvage();
    Produced p;
    p.reason = "no starter " + std::string(kind) + " (mech, weapon, translation, mission, salvage)";
    return p;
}

// Raw bytes, so that the lines end in LF alone on every platform.
bool write_bytes(const fs::path& path, const std::string& content) {
    // The file_fault calls can turn a step into a failure. This one returns before anything is
    // opened; the one after the write only clears `ok`, so the file is still closed.
    if (platform::file_fault(platform::FileOp::make_file, path)) return false;
    std::FILE* f = platform::u8fopen(platform::u8text(path), "wb");
    if (f == nullptr) return false;
    bool ok = std::fwrite(content.data(), 1, content.size(), f) == content.size();
    if (platform::file_fault(platform::FileOp::write, path)) ok = false;
    // Buffered bytes may reach the disk only at the close, so its result counts too. fclose stands
    // first in the condition so that it runs even when the write has failed.
    ok = std::fclose(f) == 0 && ok;
    return ok;
}

}  // namespace

StarterStock& starter_stock() {
    // One record for the whole program, handed out by reference: what a caller sets here is seen
    // by every later make_starter_mods call. No lock guards it.
    static StarterStock stock;
    return stock;
}

std::string starter_mod_txt(std::string_view name, std::string_view description) {
    // The texts go in as they are, so a line break in a name or description would start a new line
    // of mod.txt. The closing line break lets callers append their own lines directly.
    return "name=" + std::string(name) + "\nfor=" + this_game_key() +
           "\nauthor=Korvash 3 rebuild (a starter mod)\nversion=1\ndescription=" + std::string(description) +
           "\n";
}

std::string starter_about_text(std::string_view kind, std::string_view about) {
    const std::string k(kind);
    return std::string(about) + "\n\nMade by --make-starter " + k +
           " from your own install. The guide: docs/starter-mods/" + k +
           ".md beside the program, or the Starter mods section of the modding guide (docs/modding.md).\n";
}

tolvek::Outcome make_starter_mods(std::string_view kind, const std::string& install,
                                  const std::string& mods_folder) {
    tolvek::Outcome out;
    // Kind "mech" gives <mods_folder>/starter_mech. The path is stored in the outcome before
    // anything can fail, so refusals carry it too.
    const std::string name = "starter_" + std::string(kind);
    const fs::path folder = platform::u8path(mods_folder) / platform::u8path(name);
    out.folder = platform::u8text(folder);
    // All contents are complete before the first folder is made, so a refusal leaves nothing on
    // disk.
    const Produced p = produce(kind, install);
    if (!p.reason.empty()) {
        out.text = "Not made: " + p.reason + ".";
        return out;
    }
    std::error_code ec;
    fs::create_directories(platform::u8path(mods_folder), ec);
    // Differs from the old game: a mods folder that could not be made (a
    // file of its name there, no right to make it) was told as the starter's
    // folder being there already.
    if (!fs::is_directory(platform::u8path(mods_folder), ec)) {
        // symlink_status looks at the name itself, so even a link that leads nowhere is reported
        // as something being there.
        out.text = "Not made: the mods folder " + mods_folder + " could not be made" +
                   (fs::exists(fs::symlink_status(platform::u8path(mods_folder), ec))
                        ? " (something that is no folder is there)"
                        : "") +
                   ".";
        return out;
    }
    // The folder is made here or not at all: anything of its name already
    // there (a folder, a file, a link) makes this false.
    if (!fs::create_directory(folder, ec) || ec) {
        // The message is saved first because the next call overwrites `ec`. A folder already there
        // makes create_directory return false without an error, so `why` is empty and the answer
        // is "is there already".
        const std::string why = ec ? ec.message() : "";
        const bool there = fs::exists(fs::symlink_status(folder, ec));
        out.text = there || why.empty()
                       ? "Not made: " + out.folder + " is there already (rename or remove it yourself to make it again)."
                       : "Not made: " + out.folder + " could not be made (" + why + ").";
        return out;
    }
    for (const auto& [file, content] : p.files) {
        const fs::path path = folder / platform::u8path(file);
        // Makes the qbd folder for names such as "qbd/weapons.qrd"; for plain names the parent is
        // the mod's folder, which exists. An error here is not looked at, since the write that
        // follows then fails.
        fs::create_directories(path.parent_path(), ec);
        if (!write_bytes(path, content)) {
            // A part of the file is worse than none: the folder keeps what was written before it.
            fs::remove(path, ec);
            // The folder stays, so another try for the same kind is answered with "is there
            // already" until the user removes or renames it.
            out.text = "Not made in full: " + platform::u8text(path) + " could not be written.";
            return out;
        }
    }
    out.ok = true;
    // Differs from the old game: the message no longer offers a mod= line in
    // kv3.cfg, which is read only once, when older ticks move into campaigns.
    out.text = "Made " + out.folder + ": turn it on in MODS and restart.";
    return out;
}

}  // namespace korv3
