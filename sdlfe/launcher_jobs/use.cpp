/*
 * Puts this folder's job functions into the two tables of steps, ActionSteps and LauncherSteps,
 * through which the launcher calls them. use_launcher_jobs must run before a screen uses one of
 * these steps.
 */
#include "sdlfe/launcher/action_steps.h"
#include "sdlfe/launcher/launcher.h"
#include "sdlfe/launcher_jobs/jobs.h"

namespace sdlfe {

void use_launcher_jobs() {
    ActionSteps& a = action_steps();
    a.offer_data_move = ask_move;
    a.start_move = start_move;
    a.remove_old_job = remove_old_job;
    a.update_job = update_job;
    a.get_original = get_original;
    a.play_catalog_game = run_game_program;
    a.play_kv1 = start_first_game;
    a.kit_install_done = kit_done;
    a.kv1_too_old = first_game_too_old;
    a.settle_expansion_copy = settle_expansion_copy;
    a.expansion_quality_words = expansion_quality_words;
    LauncherSteps& s = launcher_steps();
    s.original_offer_text = original_offer;
    s.delete_original_download = drop_original_download;
    // Wrapped because load_menu_sounds also takes a folder, which is asked for when the sounds are
    // loaded.
    s.load_sounds = [](Launcher& l) { load_menu_sounds(l, launcher_art_folder()); };
}

}  // namespace sdlfe
