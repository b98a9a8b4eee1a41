#pragma once
// The mod check's reading of game data in the JSON forms an outside data tool
// writes (a world's geometry or animations, mechlib files, motions, reader
// entries; loose or zipped), each with the JSON reader the game uses, and what
// it reports: plain lines and warnings, in order, and the entries tried.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korv3 {

struct FormNote {
    bool warning = false;
    std::string text;     // the whole line when plain; the place of a warning
    std::string what;     // a warning's what is wrong
    std::string rebuild;  // a warning's rebuild text
};

struct FormCheck {
    bool taken = false;  // the file is one of the forms
    std::vector<FormNote> notes;
    std::int32_t entries = 0;
};

// Checks one file of the mod: `path` as listed (relative, "/"), `full` its
// full path. Tests 1 and 2 (a world's geometry) when `group` is 1, the rest
// when it is 2, so the mod's own animation files can be tried between them.
FormCheck check_json_form(const std::string& path, const std::string& full, int group);

// Whether the expansion (game key "kv3vr") leaves the file unread because its
// worlds' animations come from an anim.qbd only: qbd/anim/..., a world's
// anim.zip or anything in a world's anim/ folder (`lower` is the lower-cased
// path as listed).
bool expansion_skips_anim_path(std::string_view lower, std::string_view game_key);

}  // namespace korv3
