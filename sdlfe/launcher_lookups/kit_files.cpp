// Another game's program asked which of the old game's files it needs; its
// answer puts the find screen at that game's service. The ask runs as the
// launcher's job, so the window goes on drawing while the program answers.

#include <cctype>
#include <cstdio>
#include <memory>
#include <string>

#include "sdlfe/launcher_actions/actions.h"
#include "sdlfe/launcher_games/games_ops.h"
#include "sdlfe/launcher_lookups/lookups.h"
#include "sdlfe/update/test_doors.h"
#include "upgrades/update/run_games.h"

namespace sdlfe {

namespace {

void refresh(Launcher& l) {
    launcher_steps().build_screen(l);
}

void take_kit_files(Launcher& l, const LookupAsk& ask) {
    const std::int32_t g = ask.game;
    const auto& game = upgrades::update::catalog_game(g);
    if (ask.answered && ask.answer.ok) {
        l.kit_game = g;
        l.kit_play_after = ask.play_after;
        l.kit_answer = ask.answer;
        l.game_files_shown = false;
        l.current_game = 0;
        l.message.clear();
        if (launcher_test_door("KV3_LAUNCHER_GO")) l.go = true;
        std::printf("kv3: launcher: games: %s: its game files, on the launcher's screens\n", game.key);
        l.screen = screen_find;
        refresh(l);
        if (!ask.look_after.empty()) kit_look(l, ask.look_after);
        return;
    }
    const std::string reason = ask.answer.summary.empty() ? "its setup did not answer." : ask.answer.summary;
    l.message = std::string(game.name) + ": " + reason;
    l.message_good = false;
    std::printf("kv3: launcher: %s\n", l.message.c_str());
    l.screen = screen_main;
    refresh(l);
}

void take_copies(Launcher& l, LookupAsk& ask) {
    l.found_copies = std::move(ask.copies);
    l.message.clear();
    l.screen = screen_copies;
    refresh(l);
}

}  // namespace

void open_kit_files(Launcher& l, std::int32_t game, bool play_after) {
    auto ask = std::make_shared<LookupAsk>();
    ask->game = game;
    ask->play_after = play_after;
    l.lookup_ask = ask;
    const std::string name = upgrades::update::catalog_game(game).name;
    std::string title = "ASKING " + name;
    for (char& c : title) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Differs from the old game: the ask runs as a job instead of holding the window for its ten seconds.
    start_work(l, WorkKind::kit_files, title,
               [program = game_program(l, game), ask](const Work::Report& progress) {
                   own::Progress p;
                   p.stage = "Asking the game which files it needs";
                   ask->answered = games::run_setup_of(
                       program, {"--describe"}, kKitFilesAskSeconds,
                       [&](const tolvek::SetupMessage&) { return progress(p); }, ask->answer, nullptr,
                       kLookupCancelGraceMs);
                   own::Result r;
                   r.ok = ask->answered && ask->answer.ok;
                   r.cancelled = ask->answer.cancelled;
                   r.message = ask->answer.summary;
                   return r;
               });
}

void finish_lookup(Launcher& l, WorkKind kind, const own::Result&) {
    const std::shared_ptr<LookupAsk> ask = std::move(l.lookup_ask);
    l.lookup_ask.reset();
    if (!ask) return;
    if (kind == WorkKind::copies)
        take_copies(l, *ask);
    else if (kind == WorkKind::search)
        take_search(l, *ask);
    else
        take_kit_files(l, *ask);
}

}  // namespace sdlfe
