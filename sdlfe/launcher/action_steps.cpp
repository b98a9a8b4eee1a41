/*
 * Fills the launcher's step table with default steps and owns the one table the process uses. Some
 * defaults print a line or return a neutral value, the job steps answer with a refusal in words,
 * and a few do real work on the Launcher record: they set its question or message and its screen,
 * then have the screen built again through launcher_steps(). Steps reach one another through
 * action_steps(), so a step that a module has filled in is the one that runs. The table is made on
 * first use, and resetting it overwrites the same object.
 */
#include "sdlfe/launcher/action_steps.h"

#include <SDL3/SDL.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "korv3/setup/disc_drives.h"
#include "platform/os/utf8_path.h"
#include "sdlfe/desktop/desktop.h"
#include "sdlfe/launcher/folders.h"
#include "sdlfe/launcher/settings_key.h"
#include "sdlfe/update/test_doors.h"
#include "upgrades/update/run_games.h"

namespace sdlfe {

namespace {

namespace fs = std::filesystem;

// Writes to standard output only: the Launcher record is not changed, so the player sees nothing
// new on the screen.
void not_here(const char* step) {
    std::printf("kv3: launcher: %s: not in this build\n", step);
}

// `step` has to be a verb phrase that completes the sentence: "look at a copy" gives "This build
// cannot look at a copy." The other fields of the result keep their defaults.
own::Result not_built(const char* step) {
    own::Result r;
    r.message = std::string("This build cannot ") + step + ".";
    return r;
}

// A missing stream or missing data makes this a no-op, so a launcher that has no sound can still
// call the click and hover steps.
void sound(SDL_AudioStream* stream, const std::uint8_t* data, std::uint32_t length) {
    if (!stream || !data) return;
    // Drops whatever is still queued, so a second click is heard at once instead of after the rest
    // of the first.
    SDL_ClearAudioStream(stream);
    SDL_PutAudioStreamData(stream, data, static_cast<int>(length));
    // Queued bytes are not heard while the device is paused, which is how
    // SDL_OpenAudioDeviceStream leaves it; resuming a running device changes nothing.
    SDL_ResumeAudioStreamDevice(stream);
}

// Accepts both separators on every system: "C:\kits/setup.zip" gives "setup.zip". A path without a
// separator comes back whole, and one that ends in a separator gives an empty name.
std::string file_name_of(const std::string& path) {
    const std::size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Callers set the fields of the record first and call this last, so that the screen is built from
// the new values.
void refresh(Launcher& l) {
    launcher_steps().build_screen(l);
}

// Returns a fresh table by value. The lambdas capture nothing: what they need comes in through
// their arguments or the global step tables, so copies of the table share no hidden state.
ActionSteps stand_ins() {
    ActionSteps s;
    s.play_click = [](Launcher& l) { sound(l.sounds.click, l.sounds.click_data, l.sounds.click_length); };
    s.play_hover = [](Launcher& l) { sound(l.sounds.hover, l.sounds.hover_data, l.sounds.hover_length); };
    // The least of playing Korvash 3: the known install goes on into the game
    // in this process.
    s.play = [](Launcher& l) {
        // Without a known install korv3_install_folder cannot be relied on, so the launcher stays
        // open and no result is set.
        if (!l.korv3_install_known) {
            not_here("play without a known install");
            return;
        }
        // Nothing is started here. The result, the install folder and the quit flag are left in
        // the record together for the code that runs the launcher to act on.
        l.result = 1;
        l.result_install = l.korv3_install_folder;
        l.quit = true;
    };
    s.play_expansion = [](Launcher&) { not_here("play_expansion"); };
    s.play_catalog_game = [](Launcher&, std::int32_t, bool) { not_here("play_catalog_game"); };
    s.play_kv1 = [](Launcher&) { not_here("play_kv1"); };
    s.kv1_too_old = [](Launcher&) { not_here("kv1_too_old"); };
    s.start_game = [](Launcher&, bool) { not_here("start_game"); };
    s.focus_dialog = [](Launcher&, const char*) {};
    s.start_move = [](Launcher&) { not_here("start_move"); };
    s.install_file_go = [](Launcher&) { not_here("install_file_go"); };
    s.get_original = [](Launcher&) { not_here("get_original"); };
    s.install_game_now = [](Launcher&, std::int32_t) { not_here("install_game_now"); };
    s.kit_install = [](Launcher&) { not_here("kit_install"); };
    s.served_work = [](Launcher&, std::int32_t, const std::string&, const std::vector<std::string>&,
                       std::int32_t) { not_here("served_work"); };
    s.next_queued_install = [](Launcher&) {};
    s.convert_movies = [](Launcher&, std::function<void(Launcher&)>) {};
    s.ask_install_place = [](Launcher& l, std::int32_t g) {
        l.place_game = g;
        // The range is tested before the cast because a negative slot would turn into a huge
        // index. For -1 or kGameSlots the folder is simply empty, while place_game still keeps the
        // number as given.
        l.place_folder =
            g >= 0 && g < kGameSlots ? l.game_folder[static_cast<std::size_t>(g)] : std::string();
        l.question_kind = 7;
        l.screen = screen_confirm;
        // Clears the text of an earlier step so that it does not stay beside the new question.
        l.message.clear();
        refresh(l);
    };
    s.offer_data_move = [](Launcher& l, const std::string& folder) {
        l.move_to = folder;
        l.question = "Move the data folder to " + folder + "?";
        l.question_kind = 2;
        l.screen = screen_confirm;
        refresh(l);
    };
    // Puts the same folder in the record, the options and the stored "vr_install" key, so the
    // running launcher and its settings agree without a reload. The pending offer is cleared
    // because it has now been settled.
    s.settle_expansion_copy = [](Launcher& l, const std::string& folder, const std::string& words) {
        l.vr_folder = folder;
        l.opts.vr_install_value = folder;
        l.vr_offered.clear();
        write_settings_key(l.opts.data_folder, "vr_install", folder);
        l.message = words;
        l.message_good = true;
        l.screen = screen_main;
        refresh(l);
    };
    s.use_korv3_copy = [](Launcher& l, const std::string& folder, const std::string& version,
                          const std::string& message) {
        save_install_setting(l.opts.data_folder, folder);
        // The install fields must be set before the play step below, which refuses to run while
        // korv3_install_known is false and takes its folder from korv3_install_folder.
        l.korv3_install_known = true;
        l.korv3_install_folder = folder;
        l.korv3_install_data = version;
        l.message = message;
        l.message_good = true;
        l.screen = screen_main;
        refresh(l);
        if (l.go_now) {
            // Cleared before playing so that one request starts one game. With the default play
            // step the record then holds result 1, this folder as result_install, and quit set.
            l.go_now = false;
            action_steps().play(l);
        }
    };
    // Shows the question about the files that were found, unless a waiting request answers it at
    // once. The question and screen are set before either request is looked at, so activate acts
    // on a record that already describes this find.
    s.show_found_plate = [](Launcher& l, const std::string& path, const std::string& text) {
        l.plate_name = file_name_of(path);
        l.plate_pick_text = "Click to pick other files";
        std::printf("kv3: launcher: found plate: %s (%s)\n", l.plate_name.c_str(), text.c_str());
        l.question = text;
        l.question_kind = 1;
        l.screen = screen_confirm;
        const char* into = launcher_test_door("KV3_LAUNCHER_FILES_TO");
        // An empty value counts as unset. The pick is made before the two requests below, so they
        // act with the test's folder already chosen.
        if (into && *into) launcher_steps().picked(l, 37, into);
        if (l.pick_other) {
            // Picking other files is tested before going on, so it wins when both flags are set,
            // and `go` then stays set. The flag is cleared first so that whatever activate calls
            // finds the request already taken.
            l.pick_other = false;
            refresh(l);
            launcher_steps().activate(l, 33);
            return;
        }
        // This path returns without a refresh of its own and leaves the screen to what activate
        // does.
        if (l.go) {
            l.go = false;
            launcher_steps().activate(l, 30);
            return;
        }
        refresh(l);
    };
    s.open_kit_files = [](Launcher&, std::int32_t, bool) { not_here("open_kit_files"); };
    s.lookup_linked_games = [](Launcher&, std::int32_t, bool) {};
    s.start_linked_lookup = [](Launcher&) {};
    // Drops this record's hold on the lookup without reading an answer from it.
    s.take_linked_lookup = [](Launcher& l) { l.linked_lookup.reset(); };
    s.confirm_found_link = [](Launcher&, std::int32_t) {};
    s.after_games_install = [](Launcher&) {};
    s.kit_install_done = [](Launcher& l, const std::string& message) {
        l.message = message;
        l.message_good = true;
        l.screen = screen_main;
        refresh(l);
    };
    s.expansion_quality_words = [](Launcher&) { return std::string(); };
    s.update_notes = [](Launcher&) {};
    s.find_title = [](Launcher&) { return std::string(); };
    s.games_with_updates = [](Launcher&) { return std::vector<std::int32_t>(); };
    s.install_target_folder = [](Launcher& l) {
        InstallFolderFacts facts;
        // kit_game and kit_into keep their defaults, so install_folder does not answer with a
        // kit's proposal here. A folder in kit_target_folder counts as the player's choice and
        // comes before the other folders.
        facts.expansion = l.current_game == 1;
        facts.data_folder = l.opts.data_folder;
        facts.expansion_data_folder = l.opts.vr_data_folder;
        facts.game_folder = l.opts.program_game_folder;
        facts.chosen_folder = l.kit_target_folder;
        return install_folder(facts);
    };
    s.game_files_to_remove = [](Launcher&, std::int32_t) { return std::vector<std::string>(); };
    s.uninstall_plan_of = [](const std::string&, std::int32_t) { return GameUninstaller{}; };
    // Accepts any folder and leaves the reason text untouched.
    s.check_place_folder = [](Launcher&, const std::string&, std::int32_t, std::string&) { return true; };
    s.movies_to_convert = [](Launcher&) { return false; };
    s.vulkan_check_mode = [] { return static_cast<std::int32_t>(sdlfe::vulkan_check_mode()); };
    s.disc_drive_roots = [] {
        std::vector<std::string> roots;
        for (const korv3::setup::DiscDrive& d : korv3::setup::disc_drives()) roots.push_back(d.path);
        return roots;
    };
    // A folder that is missing or empty is used as picked; one that already holds something gets a
    // sub-folder with the game's catalog name, so the game's files do not mix with what is there.
    // If the folder exists but cannot be listed, is_empty answers false and the sub-folder is used
    // too.
    s.game_folder_for_pick = [](const std::string& picked, std::int32_t g) {
        std::error_code ec;
        if (!fs::exists(platform::u8path(picked), ec) || fs::is_empty(platform::u8path(picked), ec))
            return picked;
        return (platform::u8path(picked) / upgrades::update::catalog_game(g).name).string();
    };
    s.game_program_in = [](const std::string&, std::int32_t) { return std::string(); };
    s.program_version_of = [](const std::string&, std::int32_t, bool) { return std::string(); };
    s.check_beside_sums = [](const std::string&) { return games::FileCheck{}; };
    // This and the job steps after it return at once: they report no progress and leave the shared
    // results they are given unfilled. The caller learns of the refusal from the message alone.
    s.look_job = [](const std::string&, std::shared_ptr<LookResult>, const std::string&, std::int32_t,
                    const Work::Report&) { return not_built("look at a copy"); };
    s.install_job = [](std::shared_ptr<LookResult>, const std::string&, const std::string&,
                       const std::string&, const Work::Report&) { return not_built("install a copy"); };
    s.check_folder_job = [](const std::string&, const std::string&, bool) {
        return not_built("check a game folder");
    };
    s.add_disc_job = [](const std::string&, const std::string&, const std::string&, const Work::Report&) {
        return not_built("add from a disc");
    };
    s.add_vr_disc_job = [](const std::string&, const std::string&, const std::string&, const Work::Report&) {
        return not_built("add from a disc");
    };
    s.kit_look_job = [](const std::string&, const std::string&, std::shared_ptr<tolvek::SetupMessage>,
                        const Work::Report&) { return not_built("ask the game's setup"); };
    s.patch_job = [](const std::string&, const std::string&, const Work::Report&) {
        return not_built("apply the 1.2 patch");
    };
    s.remove_old_job = [](const std::string&, const std::string&, const std::string&,
                          const std::vector<std::string>&,
                          const Work::Report&) { return not_built("remove the old copy"); };
    s.update_job = [](const upgrades::update::Release&, const std::string&, std::shared_ptr<std::string>,
                      const Work::Report&) { return not_built("update the launcher"); };
    s.uninstall_job = [](const std::string&, std::int32_t, const std::vector<std::string>&,
                         const std::string&, const std::string&, const GameUninstaller&,
                         const Work::Report&) { return not_built("uninstall the game"); };
    return s;
}

}  // namespace

// The static is built once, on the first call, even if several threads make it together. Later
// changes to the table have no lock. The reference lets a module assign its own steps in place.
ActionSteps& action_steps() {
    static ActionSteps steps = stand_ins();
    return steps;
}

// Assigns over the existing object, so references taken earlier stay valid but now lead to the
// defaults; steps that modules had filled in are lost.
void reset_action_steps() {
    action_steps() = stand_ins();
}

}  // namespace sdlfe
