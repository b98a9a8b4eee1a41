/*
 * Translates between the setup steps and the launcher, so that the rest of the launcher sees only
 * its own result and progress types. A step that reports progress goes through with_progress,
 * which wraps the launcher's callback on the way in and converts the result on the way out; the
 * folder checks need only the conversion. The two disc steps are looked up in replaceable slots at
 * the time of the call. The functions at the end turn a found copy into text for the player.
 */
#include "sdlfe/launcher_installs/bridge.h"

#include <algorithm>
#include <utility>

#include "korv3/setup/disc_add.h"
#include "korv3/setup/disc_setup.h"
#include "korv3/setup/install_check.h"
#include "platform/shown_path.h"

namespace sdlfe {

namespace kv3setup {

namespace {

// The step's form of the launcher's callback. It holds only a reference to
// the callback, so it never outlives the bridge that made it.
korv3::setup::ProgressFn theirs(const Work::Report& progress) {
    return [&progress](const korv3::setup::Progress& p) {
        own::Progress mine;
        mine.stage = p.label;
        mine.fraction = p.fraction;
        mine.detail = p.detail;
        // The launcher's answer is passed back unchanged, which is how a stop asked for there
        // reaches the running step.
        return progress(mine);
    };
}

}  // namespace

// Copies field by field, with details, notes and folder going to detail, lines and path. A field
// added to the step's result reaches the launcher only once it is copied here as well.
own::Result to_own_result(const korv3::setup::Result& r) {
    own::Result o;
    o.ok = r.ok;
    o.cancelled = r.cancelled;
    o.message = r.message;
    o.detail = r.details;
    o.lines = r.notes;
    o.path = r.folder;
    o.version = r.version;
    o.expansion = r.expansion;
    o.files = r.files;
    o.movies = r.movies;
    o.tracks = r.tracks;
    o.bytes = r.bytes;
    return o;
}

// The adapter lives only for this call, so a step must have finished reporting by the time it
// returns and must not keep the callback.
own::Result with_progress(const std::function<korv3::setup::Result(const korv3::setup::ProgressFn&)>& step,
                          const Work::Report& progress) {
    const korv3::setup::ProgressFn adapter = theirs(progress);
    return to_own_result(step(adapter));
}

own::Result check_game_folder(const std::string& folder, const std::string& data_folder, bool expansion) {
    return to_own_result(korv3::setup::check_game_folder(folder, data_folder, expansion));
}

own::Result install_problems(const std::string& folder, const std::string& data_folder, bool expansion) {
    return to_own_result(korv3::setup::install_problems(folder, data_folder, expansion));
}

own::Result apply_patch12(const std::string& patch, const std::string& settings,
                          const Work::Report& progress) {
    return with_progress(
        [&](const korv3::setup::ProgressFn& adapted) {
            return korv3::setup::apply_patch12(patch, settings, adapted);
        },
        progress);
}

namespace {

DiscStep game_step(bool expansion) {
    if (expansion) return korv3::setup::add_vr_from_disc;
    return korv3::setup::add_from_disc;
}

// Both slots are filled with the real steps on first use, and a reference is returned so that
// set_disc_steps can assign to them. No lock guards them, so they are to be set while no disc job
// is running.
DiscStep& disc_step(bool expansion) {
    static DiscStep steps[2] = {game_step(false), game_step(true)};
    return steps[expansion ? 1 : 0];
}

}  // namespace

// Each call writes both slots, and an empty argument puts the real step back; two empty ones
// restore both.
void set_disc_steps(DiscStep add_from_disc_step, DiscStep add_vr_from_disc_step) {
    disc_step(false) = add_from_disc_step ? std::move(add_from_disc_step) : game_step(false);
    disc_step(true) = add_vr_from_disc_step ? std::move(add_vr_from_disc_step) : game_step(true);
}

own::Result add_from_disc(const std::string& source, const std::string& video, const std::string& music,
                          const Work::Report& progress) {
    return with_progress(
        [&](const korv3::setup::ProgressFn& adapted) { return disc_step(false)(source, video, music, adapted); },
        progress);
}

// Takes music and sounds where add_from_disc takes video and music. Both slots have the same type,
// so the compiler would not notice arguments in the wrong order.
own::Result add_vr_from_disc(const std::string& source, const std::string& music, const std::string& sounds,
                             const Work::Report& progress) {
    return with_progress(
        [&](const korv3::setup::ProgressFn& adapted) { return disc_step(true)(source, music, sounds, adapted); },
        progress);
}

}  // namespace kv3setup

namespace {

std::string backslashed(std::string folder) {
    return platform::shown_path(std::move(folder));
}

}  // namespace

// The expansion is decided first and ignores the version. Otherwise the text must match exactly:
// "1.2" is named as such, while "1.1" or an empty version falls through to the unknown copy.
std::string found_copy_name(const std::string& version, bool expansion) {
    if (expansion) return "Korvash 3: Varrow's Reach";
    if (version == "1.0") return "Korvash 3 1.0";
    if (version == "1.2") return "Korvash 3 1.2";
    if (version == "1.0 with 1.2 files") return "Korvash 3 (partly patched to 1.2)";
    return "Korvash 3 (a version we don't know, perhaps modded)";
}

std::string found_copy_text(const std::string& version, const std::string& folder, bool expansion) {
    return "Found " + found_copy_name(expansion ? std::string() : version, expansion) + " at " +
           backslashed(folder) + ".";
}

std::string found_game_text(const std::string& folder, bool expansion) {
    // The first piece is made a std::string because the choice after it yields a plain character
    // pointer, and two such pointers cannot be added.
    return std::string("Found ") + (expansion ? "Korvash 3: Varrow's Reach" : "Korvash 3") + " at " +
           backslashed(folder) + ".";
}

}  // namespace sdlfe
