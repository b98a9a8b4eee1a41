#pragma once
// Starter mods: small working example mods of the common kinds, written into
// the mods folder from the user's own install, for a modder to start from.
// The tool mode --make-starter KIND. Main thread only.

#include <string>
#include <string_view>

#include "tolvek/kit/outcome.h"

namespace korv3 {

// The stock mech and weapon that the kinds "mech" and "weapon" copy: a key
// (the mech's as in "dfn_<key>.qrd", the weapon's as in weapons.qrd's
// BALLISTICS list) and the title the game shows. The old game's keys are not
// part of this program, so the table starts empty; an empty key is taken from
// the install (the stock table's first 70-ton heavy mech of the clans, else
// its first clan mech, else its first; the first weapon of weapons.qrd that
// needs no ammunition), titled by its key, and the log says so.
struct StarterStock {
    std::string mech_key;
    std::string mech_title;
    std::string weapon_key;
    std::string weapon_title;
};
StarterStock& starter_stock();

// The five lines every starter mod's mod.txt begins with.
std::string starter_mod_txt(std::string_view name, std::string_view description);
// The text of a starter mod's about_this_mod.txt.
std::string starter_about_text(std::string_view kind, std::string_view about);

// Writes <mods_folder>/starter_<kind>. `folder` is that path whatever the
// outcome; `text` the sentence for the user. Nothing is made on disk when the
// kind is refused, and an existing folder of that name is never touched.
tolvek::Outcome make_starter_mods(std::string_view kind, const std::string& install,
                                  const std::string& mods_folder);

}  // namespace korv3
