// The launcher's actions put into its steps, with the jobs that reach the
// game's own setup steps: the look at a copy, the install from it, the 1.2
// patch and the check of a game folder.

#include <memory>
#include <string>

#include "korv3/setup/disc_setup.h"
#include "korv3/source/look_for_game.h"
#include "sdlfe/launcher_actions/actions.h"
#include "sdlfe/launcher_installs/bridge.h"

namespace sdlfe {

namespace {

own::Result look_job(const std::string& path, const std::shared_ptr<LookResult>& found,
                     const std::string& label, std::int32_t wanted, const Work::Report& progress) {
    const std::string stage = "Looking into " + (label.empty() ? path : label);
    // The stage is up from the start, also for a look that reads nothing it reports on (a folder).
    if (progress) {
        own::Progress first;
        first.stage = stage;
        (void)progress(first);
    }
    korv3::source::Found source = korv3::source::look_for_game(path, [&](double at, const std::string& text) {
        own::Progress p;
        p.stage = stage;
        p.fraction = at;
        p.detail = text;
        return progress ? progress(p) : true;
    });
    own::Result r;
    r.cancelled = source.stopped;
    // Only the game this look is for: the other game's disc or copy goes no further than its sentence.
    r.ok = !source.stopped && source.game == wanted + 1;
    r.message = source.verdict.empty() && source.stopped ? std::string(korv3::source::kStoppedSentence)
                                                         : source.verdict;
    if (wanted == 1 && source.game == korv3::source::kv3) {
        r.message =
            "This is Korvash 3, not Varrow's Reach: give it under KORVASH 3's GAME FILES. Pick Varrow's "
            "Reach's "
            "own disc, image or folder here.";
    } else if (wanted == 1 && r.ok) {
        r.message = source.kind == 1 ? "An installed copy of Varrow's Reach." : "The Varrow's Reach disc.";
    }
    r.detail = source.scan_log;
    r.path = path;
    r.version = source.version;
    if (found) {
        found->found = source.kind == 1 ? 1 : source.kind;
        found->path = path;
        found->install = source.kind == 1;
        found->plate_text = source.verdict;
        found->quiet = source.stopped;
        found->source = std::move(source);
    }
    return r;
}

own::Result install_job(const std::shared_ptr<LookResult>& found, const std::string& folder,
                        const std::string& music, const std::string& data, const Work::Report& progress) {
    if (!found) {
        own::Result r;
        r.message = "Nothing was looked at to install from.";
        return r;
    }
    return kv3setup::with_progress(
        [&](const korv3::setup::ProgressFn& report) {
            return korv3::setup::install_from_source(found->source, folder, "", music, data, report);
        },
        progress);
}

}  // namespace

void use_launcher_actions() {
    LauncherSteps& s = launcher_steps();
    s.activate = activate;
    s.picked = picked;
    s.finish_work = finish_work;
    s.look_at = look_at;
    s.redraw = [](Launcher& l) { redraw(l); };
    s.key_command = key_command;
    s.search = search;
    ActionSteps& a = action_steps();
    a.look_job = look_job;
    a.install_job = install_job;
    a.patch_job = kv3setup::apply_patch12;
    a.add_disc_job = kv3setup::add_from_disc;
    a.add_vr_disc_job = kv3setup::add_vr_from_disc;
    a.check_folder_job = kv3setup::check_game_folder;
    a.show_found_plate = show_found_plate;
}

}  // namespace sdlfe
