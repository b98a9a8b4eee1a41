/*
 * Connects the animation loader to the mods' JSON forms: anim_from_mod gives the general mod
 * lookup a builder for animations, and install_anim_from_mods puts a wrapper of it into the
 * loader's slot.
 */
#include "upgrades/json/anim_from_mod.h"

#include "draxel/qeffect/anim.h"
#include "draxel/qeffect/qeff_anim_json.h"
#include "upgrades/json/mod_json_lookup.h"

namespace qeff {

int anim_from_mod(const char* path, std::vector<std::uint8_t>* out, std::string* source, std::string* error,
                  const std::function<bool(int mod)>& skip) {
    const korv3::JsonBuild build = [](const qcls::JsonFileReader& read, std::vector<std::uint8_t>* bytes,
                                      std::string* message) {
        return anim_from_json(read, *bytes, *message);
    };
    return korv3::mod_json_lookup(path, skip, build, out, source, error, korv3::ZipForm::lower_case_index);
}

}  // namespace qeff

namespace korv3 {

namespace {

// The slot's function has no parameter for `skip`, so the installed one is kept here, where
// anim_from_mods_slot reads it on each call.
std::function<bool(int mod)>& installed_skip() {
    static std::function<bool(int mod)> skip;
    return skip;
}

int anim_from_mods_slot(const char* file, std::string* bytes, std::string* mod, std::string* error) {
    std::vector<std::uint8_t> built;
    const int found = qeff::anim_from_mod(file, &built, mod, error, installed_skip());
    // `bytes` is written only on success; for 0 and -1 the caller's buffer stays as it was.
    if (found == 1) bytes->assign(built.begin(), built.end());
    return found;
}

}  // namespace

void install_anim_from_mods(std::function<bool(int mod)> skip) {
    installed_skip() = std::move(skip);
    qeff::anim_game_calls().anim_from_mod = &anim_from_mods_slot;
}

}  // namespace korv3
