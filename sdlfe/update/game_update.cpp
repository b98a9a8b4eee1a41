#include "sdlfe/update/game_update.h"

#include <cstdio>
#include <mutex>
#include <optional>
#include <string_view>

#include "sdlfe/update/homes.h"
#include "sdlfe/update/install_kind.h"
#include "sdlfe/update/test_doors.h"
#include "tolvek/kit/signature.h"

namespace sdlfe {

namespace {

std::mutex g_trust_lock;
std::optional<UpdateTrust> g_test_trust;

// The maker's built-in settings: no address or key is carried until the maker names them.
UpdateTrust built_in_trust() {
    UpdateTrust trust;
    trust.keys.assign(tolvek::kGameSignatureKeys.begin(), tolvek::kGameSignatureKeys.end());
    return trust;
}

void say_once_missing() {
    static std::once_flag once;
    std::call_once(once, [] {
        std::fputs("kv3: update: this copy has no update source, so it does not look for new versions\n",
                   stdout);
        std::fflush(stdout);
    });
}

std::string file_pattern(std::int32_t kind) {
    if (kind == kind_windows_setup_user || kind == kind_windows_setup_machine) return "Korv3-Setup-{tag}.exe";
    return "Korv3-{tag}-win64.zip";
}

std::string joined(const std::string& folder, std::string_view name) {
    if (folder.empty()) return {};
    const char last = folder.back();
    return folder + (last == '/' || last == '\\' ? "" : "/") + std::string(name);
}

std::string forward_slashes(std::string path) {
    for (char& c : path) {
        if (c == '\\') c = '/';
    }
    return path;
}

}  // namespace

UpdateTrust update_trust() {
    std::lock_guard lock(g_trust_lock);
    return g_test_trust ? *g_test_trust : built_in_trust();
}

void set_update_trust(UpdateTrust trust) {
    std::lock_guard lock(g_trust_lock);
    g_test_trust = std::move(trust);
}

void reset_update_trust() {
    std::lock_guard lock(g_trust_lock);
    g_test_trust.reset();
}

tolvek::sdl::UpdateSource game_update_source(const GameUpdateInputs& inputs) {
    tolvek::sdl::UpdateSource s;
    // Differs from the old game: the test world and its key replace the trust root, so only test builds read
    // them; a player's build always uses the maker's catalog and key.
    const char* world = launcher_test_door("KV3_UPDATE_WORLD");
    const bool test_world = world && *world;
    if (inputs.install_kind != kind_development || test_world) {
        s.identity.game = kUpdateGameKey;
        s.identity.repo = std::string(homes::kOwnRepos[1]);
        s.identity.tag_prefix = "v";
        s.identity.version_tag = "v" + inputs.version;
        s.identity.file_pattern = file_pattern(inputs.install_kind);
        s.identity.install_kind = inputs.install_kind;
    }
    if (!inputs.data_folder.empty()) {
        for (const char* name : {"pilots", "settings.reg", "kv3.cfg", "keys", "configs"})
            s.player_paths.push_back(joined(inputs.data_folder, name));
    }
    s.restart_args = inputs.restart_args;
    s.title = "Korvash 3";
    s.folder_names = {"Korvash 3 Vevazur"};
    // What an update carries over from this copy's folder: the game files it
    // was given, the converted music and movies, the game folder's marks and
    // the player's data kept beside the program.
    s.keep_names = {"install", "music", "video", "virirod-game-folder.txt", "virirod-games.txt", "user-data"};
    s.counts_on = inputs.counts_on;

    if (test_world) {
        const std::string folder = forward_slashes(world);
        std::string catalog = joined(folder, "catalog.json");
        if (catalog.front() != '/') catalog.insert(catalog.begin(), '/');
        s.catalogs = {"file://" + catalog};
        const char* key = launcher_test_door("KV3_UPDATE_KEY");
        if (key && *key) s.keys = {key};
        s.work_base = joined(world, "temp");
        s.install_dir = joined(world, "install");
        s.program_rel = "kv3";
        s.allow_file = true;
        s.test_run = true;
        const char* counts = launcher_test_door("KV3_COUNTS_TO");
        s.counts_address = counts ? counts : "";
        return s;
    }
    const UpdateTrust trust = update_trust();
    s.catalogs = trust.catalogs;
    s.keys = trust.keys;
    s.counts_address = trust.counts_address;
    if (s.catalogs.empty() || s.keys.empty()) say_once_missing();
    return s;
}

}  // namespace sdlfe
