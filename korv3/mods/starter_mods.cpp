/*
 * Builds a small sample mod in memory, then writes it out as a new folder under the mods folder.
 * make_starter_mods asks produce for the kind's files, and produce hands the work to one builder,
 * which returns either a file map or a reason. The disk is written to only once that reason has
 * been found empty, so a kind that cannot be made leaves no folder behind. A write that fails
 * later stops the run at that file and keeps the ones before it.
 */
#include "korv3/mods/starter_mods.h"

#include <cstdio>
#include <filesystem>
#include <map>
#include <system_error>

#include "draxel/qloc/text_table.h"
#include "korv3/mods/mod_info.h"
#include "platform/os/regular_file.h"

namespace korv3 {

namespace {

namespace fs = std::filesystem;

// File name (relative, "/" between parts) -> content; written in name order.
using StarterFiles = std::map<std::string, std::string>;

// A kind's files, or the reason it cannot be made.
struct Produced {
    StarterFiles files;
    // Empty means success: make_starter_mods tests this and not the file map, so a builder that
    // fails has to set it.
    std::string reason;
};

struct Button {
    const char* name;
    const char* text;
};

// The rows' order is the order of the lines in strings.txt. One name that the install's table
// lacks fails the whole translation, so a row added here must exist in Korv3Msg.dll.
constexpr Button kGermanButtons[] = {
    {"MSG_CAMPAIGN_BTN", "K A M P A G N E"}, {"MSG_INSTANT_ACTION_BTN", "S O F O R T - E I N S A T Z"},
    {"MSG_TRAINING_BTN", "T R A I N I N G"}, {"MSG_MP_BTN", "M E H R S P I E L E R"},
    {"MSG_OPTIONS_BTN", "O P T I O N E N"},  {"MSG_CREDITS_BTN", "M I T W I R K E N D E"},
    {"MSG_QUIT_BTN", "B E E N D E N"},
};

// The message numbers are looked up in the install's own DLL by name, so none is fixed here. If
// MSG_QUIT_BTN had the number 7, its lines would be "# MSG_QUIT_BTN" and "7=B E E N D E N".
Produced translation(const std::string& install) {
    Produced p;
    qloc::TextTable table;
    const std::string dll = (fs::path(install) / "Korv3Msg.dll").string();
    if (!qloc::read_message_dll(dll.c_str(), table)) {
        p.reason = "the install's Korv3Msg.dll did not read";
        return p;
    }
    std::string strings =
        "# The main menu's buttons in German: a message's number = its text (the name above each).\n";
    for (const Button& b : kGermanButtons) {
        const auto it = table.ids.find(b.name);
        // All or nothing: the file map is filled only after the loop, so returning here hands back
        // a reason and no files.
        if (it == table.ids.end()) {
            p.reason = std::string("Korv3Msg.dll has no ") + b.name;
            return p;
        }
        strings += std::string("# ") + b.name + "\n" + std::to_string(it->second) + "=" + b.text + "\n";
    }
    p.files["mod.txt"] = starter_mod_txt("Starter: German menu", "The main menu's buttons in German.");
    p.files["strings.txt"] = strings;
    p.files["about_this_mod.txt"] =
        starter_about_text("translation", "The main menu's buttons in German (strings.txt).");
    return p;
}

Produced mission() {
    Produced p;
    // The campaign= line can simply be appended because starter_mod_txt ends with a line break.
    // Its value must stay the same as the key of the campaign file below.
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

// Only salvage_chance is in force in the mod.txt made here; the mission_salvage line is a comment
// for the player to copy. At 100 salvage_roll offers whatever the roll, since a chance above 99
// skips the comparison.
Produced salvage() {
    Produced p;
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

// The kind is compared exactly, case included: "Mission" gets the reason and no files. Only
// translation needs the install.
Produced produce(std::string_view kind, const std::string& install) {
    if (kind == "translation") return translation(install);
    if (kind == "mission") return mission();
    if (kind == "salvage") return salvage();
    Produced p;
    p.reason = "no starter " + std::string(kind) + " (mech, weapon, translation, mission, salvage)";
    return p;
}

// Raw bytes, so that the lines end in LF alone on every platform.
bool write_bytes(const fs::path& path, const std::string& content) {
    if (platform::file_fault(platform::FileOp::make_file, path)) return false;
    std::FILE* f = std::fopen(path.string().c_str(), "wb");
    if (f == nullptr) return false;
    bool ok = std::fwrite(content.data(), 1, content.size(), f) == content.size();
    if (platform::file_fault(platform::FileOp::write, path)) ok = false;
    // fclose stands first so that the file is closed even after a failed write. Its result counts
    // too, because buffered bytes may reach the disk only at the close.
    ok = std::fclose(f) == 0 && ok;
    return ok;
}

}  // namespace

// The name and description go in as they are, so a line break inside one would start a new line of
// mod.txt.
std::string starter_mod_txt(std::string_view name, std::string_view description) {
    return "name=" + std::string(name) + "\nfor=" + this_game_key() +
           "\nauthor=Korvash 3 rebuild (a starter mod)\nversion=1\ndescription=" + std::string(description) +
           "\n";
}

std::string starter_about_text(std::string_view kind, std::string_view about) {
    const std::string k(kind);
    return std::string(about) + "\n\nMade by --make-starter " + k +
           " from your own install. The guide: docs/starter-mods/" + k +
           ".md in the rebuild's source, or the Starter mods section of the modding guide.\n";
}

tolvek::Outcome make_starter_mods(std::string_view kind, const std::string& install,
                                  const std::string& mods_folder) {
    tolvek::Outcome out;
    const std::string name = "starter_" + std::string(kind);
    const fs::path folder = fs::path(mods_folder) / name;
    out.folder = folder.string();
    const Produced p = produce(kind, install);
    if (!p.reason.empty()) {
        out.text = "Not made: " + p.reason + ".";
        return out;
    }
    std::error_code ec;
    fs::create_directories(mods_folder, ec);
    // The folder is made here or not at all: anything of its name already
    // there (a folder, a file, a link) makes this false.
    if (!fs::create_directory(folder, ec) || ec) {
        out.text =
            "Not made: " + out.folder + " is there already (rename or remove it yourself to make it again).";
        return out;
    }
    // The map's order decides what a failure leaves: for a translation about_this_mod.txt comes
    // first, then mod.txt, then strings.txt, so if strings.txt fails the other two stay.
    for (const auto& [file, content] : p.files) {
        const fs::path path = folder / fs::path(file);
        // Makes the subfolder of a name with "/" in it; for a bare name the parent is the mod's
        // folder, which exists by now.
        fs::create_directories(path.parent_path(), ec);
        if (!write_bytes(path, content)) {
            // A part of the file is worse than none: the folder keeps what was written before it.
            fs::remove(path, ec);
            out.text = "Not made in full: " + path.string() + " could not be written.";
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
