#pragma once
// The new worlds a mod brings in its qbd folder: for each, the numbers of its
// campaign missions, Instant Action maps and multiplayer maps, where its build
// script is, whose scenery it loads and which world files it lacks. Also the
// reading of a script archive (interp.qbd): its script names and one script's
// lines.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korv3 {

struct ModWorld {
    std::string name;                    // the world folder's name, as on disk
    std::vector<std::int32_t> missions;  // readerm<n>.qbd, ascending, repeats kept
    std::vector<std::int32_t> ia_maps;   // readeria<n>.qbd
    std::vector<std::int32_t> mp_maps;   // readermp<n>.qbd
    bool script_in_folder = false;       // <name>.gs at the mod's root
    bool script_in_archive = false;      // <name>.gs in the mod's qbd/interp.qbd
    std::string scenery_from;            // another world whose scenery the build script loads
    std::vector<std::string> missing;    // of "reader.qbd", "rtexture.qbd", "anim.qbd"
};

// The mod's new worlds, sorted by name ignoring letter case. Never fails: what
// cannot be read is absent from the answer.
std::vector<ModWorld> world_missions(std::string_view mod_folder);

// Whether the name is one of the game's nine own world folders (any case).
bool is_builtin_world(std::string_view name);

// The number a file name gives for one prefix (prefix, 1 to 4 digits, ".qbd",
// any case), or -1.
std::int32_t mission_number(std::string_view file_name, std::string_view prefix);

// The names of a script archive's scripts, in stored order and case; empty
// when the file does not open, is no script archive, or is too short for its
// count.
std::vector<std::string> interp_script_names(std::string_view archive_path);

// The lines of one script (name compared ignoring case), each a list of words;
// empty when the script is not there or any of its lines is broken. At most
// 100000 lines are read.
std::vector<std::vector<std::string>> interp_script_lines(std::string_view archive_path,
                                                          std::string_view script_name);

// The mod.txt lines (world, ia_world, campaign; no line ends) that make the
// worlds playable, in the order given. For each world with missions it writes
// a campaign file of them in number order into the mod folder, under a name
// nothing in the folder has yet (any case), and names it in a campaign line.
// Each campaign file written, and each world or mission left out, adds one
// sentence to `messages`.
std::vector<std::string> write_world_missions(const std::string& mod_folder, const std::vector<ModWorld>& worlds,
                                              std::vector<std::string>& messages);

// The sentences that tell a modder what the world holds and lacks.
std::vector<std::string> world_description(const ModWorld& world);

// "1 mission", "0 missions", "2 missions".
std::string count_text(std::uint32_t count, std::string_view singular, std::string_view plural);

// Whether a sorts before b when both are lower-cased (ASCII).
bool less_ignoring_case(std::string_view a, std::string_view b);

}  // namespace korv3
