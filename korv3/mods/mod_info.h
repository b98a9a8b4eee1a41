#pragma once
// A mod's description: the record of one mod of the mods folder and the reader
// of its mod.txt, the program's game key, and the scan of the mods folder.
//
// mod.txt is read leniently: a line that cannot be used is ignored, so a mod
// written for a newer program still loads. Only a missing name, or a mod made
// for the other game of the pair, makes a mod unusable.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/os/regular_file.h"

namespace korv3 {

struct ModInfo {
    std::string folder;               // the folder's name under mods/: the mod's key
    std::string path;                 // the folder's full path, with forward slashes
    std::string name;                 // name=
    std::string version;              // version=
    std::string author;               // author=
    std::string for_game;             // for=, as written
    std::string description;          // description=
    std::string problem;              // why the mod cannot be used; empty when it can
    std::vector<std::string> worlds;  // world=
    std::vector<std::pair<std::string, std::string>> ia_worlds;  // ia_world=: (folder, shown name)
    std::vector<std::string> mechs;                              // mech=: the raw rows
    std::vector<std::string> weapons;                            // weapon=: the raw rows
    std::vector<std::string> campaigns;                          // campaign=
    bool anim_defs_only = false;                                 // anim=defs
    std::vector<std::pair<std::string, std::string>> needs;      // needs=: (mod, least version)
    std::vector<std::string> conflicts;                          // conflicts=
    std::string game_version;                                    // game_version=
    std::string kind;                                            // kind=
    std::string base;                                            // base=
    std::string salvage_chance;                                  // salvage_chance=, as written
    std::vector<std::string> mission_salvage;                    // mission_salvage=: the raw values

    // Whether the mod makes campaign entries (its kind, campaign= or base=).
    bool makes_campaign() const;
    // Whether the mod is nothing but a campaign (left out of the mods to tick).
    bool is_campaign_only() const;
};

// The key of the game this program is: "kv3". "kv3vr" is the expansion's.
const std::string& this_game_key();

// The text without the C library's white space (space, tab, CR, LF, VT, FF)
// at both ends.
std::string trim_spaces(std::string_view text);

// Reads the whole text of a mod.txt into `info`, which the caller made fresh
// (nothing is cleared, only set and appended). True when `problem` is empty
// afterwards. Every key is told to the reader's key observer before it is
// tested.
bool mod_parse(std::string_view text, ModInfo& info);
// The same for the game key given instead of this program's.
bool mod_parse_for(std::string_view text, ModInfo& info, std::string_view game_key);

// Reads a text file that a mod or a hand-over brings (mod.txt, a campaign file,
// a list, a marker) whole, up to platform::kMaxTextFileBytes; a larger file is
// refused unread and told once with its name and that cap.
platform::ReadWhole read_mod_text(const std::string& path, std::string& out);

// One record for each folder (or link to a folder) directly in
// `<write_folder>/mods`, in byte order of the folder's name. A folder without
// mod.txt carries the problem "no mod.txt", one whose mod.txt is larger than the cap
// "mod.txt is larger than <N> bytes". Empty for an empty path and for a
// missing mods folder. Nothing is cached.
std::vector<ModInfo> scan_mods(std::string_view write_folder);

// The values of the lines of `<write_folder>/kv3.cfg` that begin "mod=", in
// file order (the older place of the mod ticks).
std::vector<std::string> read_enabled_mods(std::string_view write_folder);
// The same from the text of a kv3.cfg already read.
std::vector<std::string> enabled_mods_in(std::string_view cfg_text);

}  // namespace korv3
