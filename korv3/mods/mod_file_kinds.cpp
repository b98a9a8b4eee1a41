/*
 * Sorts a mod's files by path and tests whether the worlds, scripts and mech files it needs can be
 * found, keeping no state between calls. The disk lookups match names ignoring case, then require
 * a regular file. Classification works by exclusion: a path that no rule turns away counts as
 * changing play.
 */
#include "korv3/mods/mod_file_kinds.h"

#include <filesystem>
#include <system_error>

#include "draxel/qpaths/mounts.h"
#include "korv3/mission/mission.h"
#include "korv3/mods/ascii_text.h"
#include "korv3/mods/mod_archives.h"
#include "korv3/mods/mod_info.h"
#include "platform/os/utf8_path.h"

namespace korv3 {

namespace {

namespace fs = std::filesystem;

bool starts_with(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

bool ends_with(std::string_view s, std::string_view suffix) {
    // The size test must come first: with a shorter s the subtraction would wrap round and substr
    // would throw.
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

bool is_regular(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::is_regular_file(platform::u8path(path), ec);
}

}  // namespace

bool classify_mod_file(std::string_view path) {
    const std::string lower = ascii_lower(path);
    const std::size_t slash = lower.rfind('/');
    // This view points into lower, so lower must outlive it.
    const std::string_view base =
        slash == std::string::npos ? std::string_view(lower) : std::string_view(lower).substr(slash + 1);
    if (base == "strings.txt" || base == "mod.txt") return false;
    if (!is_game_side_path(lower)) return false;
    if (starts_with(lower, "music/") || starts_with(lower, "video/")) return false;
    for (const char* ending : {".png", ".wav", ".ogg", ".txt", ".avi"})
        if (ends_with(base, ending)) return false;
    // Only archives reach the name test below, which matches prefixes: "qbd/c1/texture2.qbd" gives
    // base "texture2.qbd" and false, while "qbd/c1/draxel.qbd" gives true.
    if (!ends_with(base, ".qbd")) return true;
    for (const char* presentation : {"rimage", "rmechtex", "rtexture", "texture", "mechtex", "sounds"})
        if (starts_with(base, presentation)) return false;
    return true;
}

bool mod_world_file(std::string_view folder, std::string_view world) {
    for (const char* form : {"/draxel.qbd", "/draxel/metadata.json", "/draxel.zip"}) {
        const std::string rel = "qbd/" + std::string(world) + form;
        if (is_regular(find_ignoring_case(folder, rel))) return true;
    }
    return false;
}

bool world_has_script(const ScriptPlaces& places, std::string_view world) {
    const std::string name(world);
    const int index = world_index(name.c_str());
    // An index at or past kGameWorldCount proves nothing about a script, so such a world goes on
    // to the searches below.
    if (index >= 0 && index < kGameWorldCount) return true;
    const std::string script = ascii_lower(name) + ".gs";
    for (const std::string& stored : places.script_names)
        if (ascii_lower(stored) == script) return true;
    for (const std::string& folder : places.folders)
        if (is_regular(find_ignoring_case(folder, name + ".gs"))) return true;
    return false;
}

std::string mod_mech_files_missing(const ModMechRow& row, const std::vector<std::string>& folders) {
    // The definition is looked for first, so when both files are absent only it is reported.
    if (!mod_archives(folders, "qbd/reader.qbd", "dfn_" + row.key + ".qrd", true))
        return "no dfn_" + row.key + ".qrd in the reader archive";
    if (!mod_archives(folders, "qbd/mechlib.qbd", "mech_" + row.model + ".flt", false))
        return "no mech_" + row.model + ".flt in mechlib.qbd";
    return std::string();
}

bool is_unread_anim_path(std::string_view path) {
    return is_unread_anim_path_for(path, this_game_key());
}

bool is_unread_anim_path_for(std::string_view path, std::string_view game_key) {
    if (game_key != "kv3vr" || !starts_with(path, "qbd/")) return false;
    if (starts_with(path, "qbd/anim/") && path.size() > 8) return true;
    // The search starts after "qbd/", so rest is what follows the world's folder: "qbd/c1/anim/x"
    // leaves "anim/x" and matches, "qbd/c1/sub/anim/x" does not.
    const std::size_t slash = path.find('/', 4);
    if (slash == std::string_view::npos) return false;
    const std::string_view rest = path.substr(slash + 1);
    return rest == "anim.zip" || starts_with(rest, "anim/");
}

}  // namespace korv3
