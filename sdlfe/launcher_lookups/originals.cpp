// Where the original game files can be downloaded from: the signed setup
// catalog asked on a thread of its own, which the window loop joins once its
// done flag is up.

#include <cstdio>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "sdlfe/launcher/launcher.h"
#include "sdlfe/launcher_lookups/lookups.h"
#include "sdlfe/update/catalog_fetch.h"
#include "sdlfe/update/test_doors.h"
#include "tolvek/download/setup_catalog.h"

namespace sdlfe {

namespace {

// Everything the thread needs, copied, so that it reads nothing of the
// launcher but its stop flag.
struct CatalogAsk {
    Launcher* launcher = nullptr;
    std::string folder;
    std::string game;  // "kv3" or "vr"
    std::vector<std::string> addresses;
    std::vector<std::string> keys;
    bool from_setting = false;
};

void ask_catalog_job(const CatalogAsk& ask) {
    Launcher& l = *ask.launcher;
    std::vector<tolvek::OriginalSource> sources;
    std::string error;
    tolvek::sdl::fetch_original_sources(
        ask.addresses, ask.keys, ask.game, ask.folder, ask.from_setting,
        [&l](double) { return !l.originals_stop.load(); }, sources, error, kLauncherVersion);
    const std::lock_guard<std::mutex> hold(l.originals_lock);
    l.originals_new = std::move(sources);
    l.originals_error = std::move(error);
    l.originals_done.store(true);
}

}  // namespace

OriginalsAsk originals_ask(const Launcher& l) {
    OriginalsAsk a;
    a.addresses = builtin_catalog_addresses();
    a.keys = builtin_catalog_keys();
    // Differs from the old game: a catalog and key of the player's choosing would let anyone who can set
    // the environment offer "original files" signed by their own key, so only test builds read them.
    if (const char* catalog = launcher_test_door("KV3_ORIGINAL_CATALOG")) {
        if (!*catalog) {
            a.off = true;
            return a;
        }
        a.addresses = {catalog};
        const char* key = launcher_test_door("KV3_ORIGINAL_KEY");
        a.keys = {key ? key : ""};
        a.from_setting = true;
    }
    a.key = l.current_game == 1 ? "korv3-vr" : "korv3";
    a.game = l.current_game == 1 ? "vr" : "kv3";
    return a;
}

void ask_catalog(Launcher& l) {
    if (l.originals_thread.joinable() || l.originals_running) return;
    const OriginalsAsk a = originals_ask(l);
    if (a.off) {
        std::printf("kv3: launcher: original: not asked (KV3_ORIGINAL_CATALOG)\n");
        return;
    }
    l.originals_from_setting = a.from_setting;
    std::string reason;
    l.originals_mark_folder = tolvek::sdl::original_download_mark(std::string(), a.key, reason);
    if (l.originals_mark_folder.empty()) {
        std::printf("kv3: launcher: original: not asked: %s\n", reason.c_str());
        return;
    }
    CatalogAsk ask{&l, l.originals_mark_folder, a.game, a.addresses, a.keys, a.from_setting};
    l.originals_done.store(false);
    l.originals_running = true;
    std::printf("kv3: launcher: original: asking %s for %s\n",
                a.addresses.empty() ? "" : a.addresses.front().c_str(), a.game.c_str());
    try {
        l.originals_thread = std::thread([ask = std::move(ask)] { ask_catalog_job(ask); });
    } catch (const std::system_error& e) {
        // Differs from the old game: a lookup whose thread cannot start ends answered with nothing
        // offered, so the search does not wait for it for good.
        const std::lock_guard<std::mutex> hold(l.originals_lock);
        l.originals_new.clear();
        l.originals_error = std::string("its thread did not start: ") + e.what();
        l.originals_done.store(true);
    }
}

}  // namespace sdlfe
