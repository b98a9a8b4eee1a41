// FIND THE GAME through the game's own program: asked as the launcher's job,
// so the window goes on drawing while it searches (two minutes at most); what
// it found is looked at, and without an answer the search goes on with the
// disc drives and the find screen's sentence.

#include <cstdio>
#include <memory>
#include <string>

#include "sdlfe/launcher_actions/actions.h"
#include "sdlfe/launcher_games/games_ops.h"
#include "sdlfe/launcher_installs/status.h"
#include "sdlfe/launcher_lookups/lookups.h"

namespace sdlfe {

void served_search(Launcher& l) {
    const std::int32_t n = l.current_game == 1 ? 1 : 0;
    auto ask = std::make_shared<LookupAsk>();
    ask->game = n;
    l.lookup_ask = ask;
    std::vector<std::string> args{"--search"};
    for (const std::string& a : status_args(l, n)) args.push_back(a);
    std::printf("kv3: launcher: games: %s: --setup --search\n", n == 1 ? "vr" : "kv3");
    // Differs from the old game: the search runs as a job instead of holding the window for two minutes.
    start_work(l, WorkKind::search, "LOOKING FOR YOUR GAME",
               [program = game_program(l, n), args, ask](const Work::Report& progress) {
                   own::Progress p;
                   p.stage = "The game looks for its files";
                   ask->answered = games::run_setup_of(
                       program, args, kSearchAskSeconds,
                       [&](const tolvek::SetupMessage&) { return progress(p); }, ask->answer, nullptr,
                       kLookupCancelGraceMs);
                   own::Result r;
                   r.ok = ask->answered && ask->answer.ok && !ask->answer.path.empty();
                   r.cancelled = ask->answer.cancelled;
                   r.message = r.ok ? "found " + ask->answer.path : ask->answer.summary;
                   r.path = ask->answer.path;
                   return r;
               });
}

void take_search(Launcher& l, const LookupAsk& ask) {
    if (ask.answered && ask.answer.ok && !ask.answer.path.empty()) {
        launcher_steps().look_at(l, ask.answer.path);
        return;
    }
    search_without_program(l);
}

}  // namespace sdlfe
