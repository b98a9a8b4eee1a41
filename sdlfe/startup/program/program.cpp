#include "sdlfe/startup/program/program.h"

#include <SDL3/SDL_hints.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "draxel/qarchive/archive.h"
#include "draxel/qloc/text_table.h"
#include "draxel/qpaths/mounts.h"
#include "draxel/qutil/game_rand.h"
#include "korv3/app/game_states.h"
#include "korv3/calls/call_tables.h"
#include "korv3/config/kv3cfg.h"
#include "korv3/datafolder/data_folder.h"
#include "korv3/engine/base/frame_steps.h"
#include "korv3/engine/base/rumble.h"
#include "korv3/engine/mission/mission_effects.h"
#include "korv3/gamedata/data_version.h"
#include "korv3/gamedata/old_names.h"
#include "korv3/mech/mechlib.h"
#include "korv3/mechdef/chassis_files.h"
#include "korv3/mechdef/mech_definition.h"
#include "korv3/mechtables/install_tables.h"
#include "korv3/mechtables/mech_tables.h"
#include "korv3/mods/add/import_mod.h"
#include "korv3/mods/add/starter_mods.h"
#include "korv3/mods/campaigns/campaign_move.h"
#include "korv3/mods/campaigns/campaigns.h"
#include "korv3/mods/campaigns/mod_game.h"
#include "korv3/mods/campaigns/mod_needs.h"
#include "korv3/mods/check/anim_defs.h"
#include "korv3/mods/check/mod_check.h"
#include "korv3/mods/check/mod_report.h"
#include "korv3/mods/mod_files.h"
#include "korv3/mods/mod_info.h"
#include "korv3/mods/mods_settings.h"
#include "korv3/mods/mount/mods_mount.h"
#include "korv3/mods/mount/mounted_mods.h"
#include "korv3/mods/mount/saved_mods.h"
#include "korv3/net/message_layer.h"
#include "korv3/objectives/objectives.h"
#include "korv3/oldgame/ask_old_game.h"
#include "korv3/pilot/pilot_file.h"
#include "korv3/weapon/weapon_links.h"
#include "platform/os/first_use_library.h"
#include "platform/os/regular_file.h"
#include "platform/os/utf8_path.h"
#include "platform/video_for_windows.h"
#include "sdlfe/desktop/pointer_hands_off.h"
#include "sdlfe/startup/args.h"
#include "sdlfe/startup/code_page.h"
#include "sdlfe/startup/crash_report.h"
#include "sdlfe/startup/game_folder/disc_install_cli.h"
#include "sdlfe/startup/game_folder/game_files.h"
#include "sdlfe/startup/game_folder/game_folder.h"
#include "sdlfe/startup/game_folder/old_game_box.h"
#include "sdlfe/startup/game_folder/old_installs.h"
#include "sdlfe/startup/game_folder/setup_answers.h"
#include "sdlfe/startup/log_file.h"
#include "sdlfe/startup/movies/movie_helper.h"
#include "sdlfe/startup/program/anim_mods.h"
#include "sdlfe/startup/program/net_game.h"
#include "sdlfe/startup/restart.h"
#include "sdlfe/startup/settings_folder.h"
#include "sdlfe/startup/update_source.h"
#include "upgrades/editor/help.h"
#include "upgrades/json/anim_from_mod.h"
#include "upgrades/json/mod_json_lookup.h"
#include "upgrades/reference/reference.h"

namespace sdlfe {

namespace {

// --editor-guide FILE: the editor's guide, with its LF line ends, in place of
// FILE.
int write_guide(const std::string& path) {
    // Differs from the old game: a guide that could not be written is said so,
    // never reported as written, and the program ends with 1.
    if (!platform::replace_file(platform::u8path(path), korv3::write_editor_guide(), ".saving")) {
        const std::string reason = platform::replace_failure_reason(errno);
        std::fprintf(stderr, "kv3: the editor's guide could not be written to %s (%s)\n", path.c_str(),
                     reason.c_str());
        return 1;
    }
    std::printf("kv3: the editor's guide written to %s\n", path.c_str());
    return 0;
}

// --reference FILE: the modding reference in place of FILE.
int write_reference(const std::string& path) {
    // Differs from the old game: it printed the written line and left a
    // truncated file when the write failed; here the file is put in place
    // whole or not at all, and a failure is said so and ends with 1.
    if (!platform::replace_file(platform::u8path(path), korv3::write_modding_reference(), ".saving")) {
        const std::string reason = platform::replace_failure_reason(errno);
        std::fprintf(stderr, "kv3: the modding reference could not be written to %s (%s)\n", path.c_str(),
                     reason.c_str());
        return 1;
    }
    std::printf("kv3: the modding reference written to %s\n", path.c_str());
    return 0;
}

Choice choice_of(const std::optional<bool>& value) {
    if (!value) return -1;
    return *value ? 1 : 0;
}

std::optional<bool> option_of(Choice choice) {
    if (choice < 0) return std::nullopt;
    return choice != 0;
}

// What kv3.cfg gives, laid into the run's record beside the command line's
// values; the command line's own values stay where both exist.
void take_settings(Args& args, const korv3::CfgValues& cfg) {
    if (cfg.install) args.cfg_install = *cfg.install;
    if (cfg.kv1_game) args.kv1_game = *cfg.kv1_game;
    args.assets.insert(args.assets.end(), cfg.assets.begin(), cfg.assets.end());
    args.cfg_mods.insert(args.cfg_mods.end(), cfg.mods.begin(), cfg.mods.end());
    if (cfg.joystick) args.joystick = *cfg.joystick;
    if (cfg.joystick_axes) args.joystick_axes = *cfg.joystick_axes;
    if (cfg.windowed) args.windowed = true;
    for (std::size_t i = 0; i < args.upgrade_cfg.size() && i < cfg.upgrades.values.size(); ++i)
        args.upgrade_cfg[i] = cfg.upgrades.values[i];
    args.precise_mouse_cfg = choice_of(cfg.precise_mouse);
    args.fixed_clock_cfg = choice_of(cfg.fixed_clock);
    args.wide_menus_cfg = choice_of(cfg.wide_menus);
    args.raw_mouse_cfg = choice_of(cfg.raw_mouse);
    args.rumble_cfg = choice_of(cfg.rumble);
    if (cfg.throttle_reverse) args.throttle_reverse = *cfg.throttle_reverse ? 1 : 0;
    if (cfg.send_counts) args.send_counts = *cfg.send_counts;
}

// Whether the decision at start made the choice of the install itself: every
// decision that opens the launcher or searches does, when no launcher is there.
bool decision_chose_install(const GameFilesArgs& f) {
    if (!f.launcher_shot.empty()) return true;
    return !f.no_launcher && !f.setup && (f.choose_files || !is_fixed_run(f));
}

void print_lines(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) std::fputs(line.c_str(), stdout);
}

bool is_folder(const std::string& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::is_directory(platform::u8path(path), ec);
}

// The stock table the pilots need comes from the player's reader archive
// (the patch's first, through the mounts), its weapons placed by the message
// library's ids. A pilot read without it cannot place its mechs: its
// configurations would be dropped and the pilot saved without them, so none
// is read then (read_pilots says what the table lacks).
std::string& stock_table_missing() {
    static std::string missing;
    return missing;
}

void install_stock_tables() {
    stock_table_missing().clear();
    if (korv3::stock_tables_installed()) return;
    // The game's own texts (a missing library places every weapon in file order).
    qloc::TextTable texts;
    const std::string library = qutl::find_game_file("korv3Msg.dll");
    if (library.empty() || !qloc::read_message_dll(library.c_str(), texts))
        std::printf("kv3: mech tables: no readable korv3Msg.dll: the weapons take their numbers in file order\n");
    // Kept for the whole run: the installed table points into it.
    static std::unique_ptr<korv3::InstallStockTables> from_install;
    from_install = std::make_unique<korv3::InstallStockTables>();
    const bool complete = korv3::stock_tables_from_archive("qbd\\reader.qbd", *from_install, &texts);
    for (const std::string& note : from_install->notes) std::printf("kv3: mech tables: %s\n", note.c_str());
    if (complete) {
        std::printf("kv3: mech tables: %s\n", from_install->counts.c_str());
        korv3::set_stock_tables(&from_install->tables);
    } else {
        stock_table_missing() = korv3::join_missing(from_install->missing);
    }
}

// Releases the player's data when the program ends: at the end of the run, or
// at an exit() from inside a library, which unwinds none of the run's own
// objects and then tears the modules' static data down in an order of its own
// (the X library ends the process so when its display goes away): a pilot saved
// from that teardown wrote through folder tables already freed and corrupted the
// heap. The exit handler, set after the modules' tables were made, runs before
// any of them goes.
struct PlayerDataRelease {
    PlayerDataRelease() {
        static const bool registered = std::atexit(&release_player_data) == 0;
        (void)registered;
    }
    PlayerDataRelease(const PlayerDataRelease&) = delete;
    PlayerDataRelease& operator=(const PlayerDataRelease&) = delete;
    ~PlayerDataRelease() { release_player_data(); }
};

// --entry: the campaign's own mods replace the --mod keys, and its pilots and
// configs folders are used; an entry that cannot be played is said once and
// the game's own start follows (the entry is emptied).
void enter_campaign(Args& args) {
    const std::optional<korv3::CampaignEntry> entry =
        korv3::find_campaign(korv3::list_campaigns(args.write_dir), args.entry);
    std::string reason;
    if (!entry) {
        reason = "there is no such campaign";
    } else if (!entry->problem.empty()) {
        reason = entry->problem;
    } else if (const std::vector<std::string> missing = korv3::campaign_missing_mods(args.write_dir, *entry);
               !missing.empty()) {
        reason = "its mods are not all there (untick or import them again): ";
        for (std::size_t i = 0; i < missing.size(); ++i) reason += (i == 0 ? "" : ", ") + missing[i];
    } else {
        korv3::make_campaign_folder(args.write_dir, *entry, &reason);
    }
    if (!reason.empty()) {
        std::printf("kv3: entry %s: %s; the game's own start instead\n", args.entry.c_str(), reason.c_str());
        args.entry.clear();
        return;
    }
    args.mods = korv3::campaign_mount_list(args.write_dir, *entry, nullptr);
    korv3::current_campaign() = entry->key;
    korv3::set_pilots_folder(korv3::campaign_pilots_folder(entry->key));
    korv3::set_configs_folder(korv3::campaign_configs_folder(entry->key));
    std::printf("kv3: entry %s (%s): %zu mods\n", args.entry.c_str(), entry->title.c_str(), args.mods.size());
}

// The start entry of a usable --entry, when one of its options asks for a
// start (or the entry is the multiplayer one): how the main menu sends the
// player in.
void fill_start_entry(const Args& args, const korv3::CampaignEntry& entry) {
    const bool multiplayer = entry.kind == korv3::CampaignKind::multiplayer;
    if (!args.entry_mp && args.entry_world.empty() && !args.entry_play && !args.entry_ia && !multiplayer)
        return;
    korv3::StartEntry& start = korv3::start_entry();
    if (!args.entry_world.empty()) {
        start.mode = args.entry_edit ? 4 : 3;
    } else if (args.entry_ia || entry.kind == korv3::CampaignKind::instant_action) {
        start.mode = 2;
    } else if (args.entry_mp || multiplayer) {
        start.mode = 5;
    } else {
        start.mode = 1;
    }
    start.entry = entry.key;
    start.mod = entry.mod;
    start.campaign = entry.campaign;
    start.campaign_name = entry.title;
    start.world = args.entry_world;
    start.mission = args.entry_mission;
}

}  // namespace

// While the folders the player's data is saved to are still known.
void release_player_data() {
    korv3::current_pilot() = nullptr;
    korv3::pilot_list().clear();
    korv3::mech_definitions_release();
}

SessionRunner& session_runner() {
    static SessionRunner runner;
    return runner;
}

std::function<void()>& session_ahead() {
    static std::function<void()> ahead;
    return ahead;
}

LauncherDoor& launcher_door() {
    static LauncherDoor door;
    return door;
}

std::function<void()>& frame_hook() {
    static std::function<void()> hook;
    return hook;
}

bool hand_over_plain_start(const std::function<void(const std::string&)>& /*log*/, std::string_view /*title*/,
                           std::string_view /*short_name*/) {
    return false;
}

void leave_stop_signals_to_the_system() {
    // Differs from the old game: a stop asked of the process ends it at any point of the start.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
}

void take_the_click_that_comes_with_the_focus() {
    // A press that reaches a window in the same batch of events as the focus
    // it is given (the window just shown, or brought forward, while the
    // program was busy for a moment) is the player's click on a button: SDL
    // would drop it, its release with it, and the press was lost.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
}

namespace {
int program_steps(int argc, const char* const* argv);
}  // namespace

int program(int argc, const char* const* argv) {
    const int result = program_steps(argc, argv);
    tell_caller_of_failure(result);
    return result;
}

namespace {

int program_steps(int argc, const char* const* argv) {
    // Before the command line. A run that never starts SDL need not load it:
    // its hints are set as it loads, before anything asks it.
    platform::os::when_library_loaded("SDL_SetHint", [] {
        leave_stop_signals_to_the_system();
        take_the_click_that_comes_with_the_focus();
    });
    save_arguments(argc, argv);
    if (crash_box_mode(argc, argv)) return 0;
    // Pointers that earlier versions wrote in the system's code page are read through the repair.
    korv3::data_folder::set_folder_text(from_legacy_code_page);
    // The mod check and the mods' animation model files read mechlib models
    // with the mech library's own readers.
    korv3::set_mechlib_model_reader(
        {&korv3::mechlib_check_model, &korv3::mechlib_check_close, &korv3::mechlib_tree_from_encoded});
    // Portable mode is decided once, before anything asks for the settings folder.
    decide_portable_once();
    std::setvbuf(stdout, nullptr, _IONBF, 0);

    Args args;
    // Stopped last of all, when this function returns: every line until then
    // reaches the log.
    LogCapture capture;
    const ParseOutcome parsed = parse_command_line(argc, argv, args, korv3::frame_state());
    if (parsed.end != ParseEnd::go_on) return parsed.exit_code;

    // Modes that end before SDL. Those whose parts (the documents, the
    // answers to another program) are not in this build say so rather than
    // start the game in their place.
    if (!args.reference.empty()) return write_reference(args.reference);
    if (!args.editor_guide.empty()) return write_guide(args.editor_guide);
    if (args.status) return answer_status(args);
    if (!args.setup_args.empty()) return serve_setup_ask(args, setup_ask_services());

    // Unattended runs leave the user's desktop alone.
    if (!args.launcher_shot.empty() || !args.shot_file.empty()) args.hidden = true;
    if (nobody_watches(args)) set_pointer_hands_off(true);
    // The version a mod's game_version line is compared with.
    korv3::virirod_version() = program_version();
    // The SDL front end brings its background-app hint here, for a run with the pointer hands off.
    // The SDL front end brings SDL's start (audio, video, joystick) and its start error here.

    // Settings folder, log and settings.
    args.write_dir_given = !args.write_dir.empty();
    const bool write_dir_given = args.write_dir_given;
    if (!settle_write_dir(args.write_dir, !args.hidden, kGameTitle)) return 1;

    // The tool modes' results also reach the caller's standard output.
    const bool report_mode = !args.check_mod.empty() || !args.mod_report.empty() || !args.build_anim.empty() ||
                             !args.make_starter.empty() || !args.valve_map.empty() || args.list_mods;
    if (log_to_file(args.write_dir, "kv3", report_mode)) {
        std::printf("kv3 (Korvash 3 rebuild) %s: %s\n", program_version(),
                    argc >= 2 ? "started with arguments" : "started");
    } else if (!args.write_dir.empty() && capture_log(capture, args.write_dir, "kv3")) {
        std::printf("kv3 (Korvash 3 rebuild) %s, log %s\n", program_version(), capture.path.c_str());
    }
    // Names an earlier setup wrote in the system's 8-bit code page, put right once a folder.
    korv3::fix_old_names(args.write_dir);
    if (!args.hidden && !args.write_dir.empty())
        install_crash_handlers("kv3", args.write_dir + "/kv3.log", true);
    // Where this copy is, for a launcher that did not install it.
    if (launcher_door().link_running_copy && !args.write_dir.empty())
        launcher_door().link_running_copy(args.write_dir, 0, program_version());

    korv3::CfgValues cfg;
    if (!args.write_dir.empty()) {
        korv3::read_settings_file(args.write_dir, cfg);
        take_settings(args, cfg);
    }
    // Once per run, whatever follows: the launcher, the game or neither.
    args.update_source = run_update_source(args);

    if (argc == 1 && !args.hidden && !pointer_hands_off_once()) {
        const auto sink = [](const std::string& text) { std::printf("kv3: %s\n", text.c_str()); };
        if (hand_over_plain_start(sink, kGameTitle, "kv3")) return 0;
    }

    GameFilesServices files_services;
    files_services.launcher = launcher_door().launcher;
    files_services.game_folder_of_program = launcher_door().game_folder_of_program;
    korv3::set_old_game_prompts(sdl_old_game_prompts());
    files_services.ask_for_old_game = [&args](std::string& folder, bool& is_new) {
        bool changed = false;
        folder = korv3::ask_for_old_game(args.cfg_install, {}, true, &changed);
        is_new = changed;
    };
    files_services.old_installs = old_installs_at_start;
    if (args.install.empty()) {
        // The game folder's settling; its note about copies left behind opens this start's notes.
        const std::string left_note = settle_game_folder_at_start(args.write_dir, args.cfg_install);
        if (!left_note.empty()) args.start_notes += (args.start_notes.empty() ? "" : " ") + left_note;
    }
    report_old_installs_at_start(args, files_services);

    const std::string& note = portable_note();
    if (!write_dir_given && !note.empty()) {
        std::printf("kv3: portable: %s\n", note.c_str());
        if (!args.start_notes.empty()) args.start_notes += ' ';
        args.start_notes += note;
    }
    if (args.no_mods) args.mods.clear();

    // Mod tools. Those not in this build give the texts for what they lack to work on.
    if (!args.build_anim.empty()) {
        if (args.install.empty() && args.cfg_install.empty()) {
            print_report_line("error: no install to build from (--install DIR)");
            return 1;
        }
        std::vector<std::string> lines;
        const int errors = korv3::anim_defs::build_for_original(
            args.build_anim, args.install.empty() ? args.cfg_install : args.install, lines);
        for (const std::string& line : lines) print_report_line(line);
        return errors != 0 ? 1 : 0;
    }
    if (!args.make_starter.empty()) {
        if ((args.install.empty() && args.cfg_install.empty()) || args.write_dir.empty()) {
            print_report_line("error: no install or write dir to make it from (--install DIR, --write-dir DIR)");
            return 1;
        }
        const std::string& install = args.install.empty() ? args.cfg_install : args.install;
        const tolvek::Outcome made = korv3::make_starter_mods(args.make_starter, install, args.write_dir + "/mods");
        print_report_line(made.text);
        return made.ok ? 0 : 1;
    }
    // The check and the report read a mod against the same install, so that
    // what one says the mod adds the other does not leave out.
    // Differs from the old game: the report, like the check, also compares
    // with the configured install when the command line names none.
    const std::string& mod_install = args.install.empty() ? args.cfg_install : args.install;
    if (!args.check_mod.empty()) {
        std::int32_t errors = 0;
        for (const std::string& line : korv3::mod_check(args.check_mod, mod_install, &errors, nullptr))
            print_report_line(line);
        return errors != 0 ? 1 : 0;
    }
    if (!args.mod_report.empty()) {
        std::int32_t errors = 0;
        for (const std::string& line : korv3::mod_report(args.mod_report, mod_install, {}, &errors))
            print_report_line(line);
        return errors != 0 ? 1 : 0;
    }
    if (args.list_mods) {
        const std::vector<korv3::ModInfo> found = korv3::scan_mods(args.write_dir);
        print_report_line("kv3: mods in " + args.write_dir + "/mods: " + std::to_string(found.size()));
        for (const korv3::ModInfo& mod : found) {
            const auto ticked = std::find(args.mods.begin(), args.mods.end(), mod.folder);
            const std::string what = mod.problem.empty() ? mod.name + " " + mod.version : mod.problem;
            const std::string place =
                ticked == args.mods.end() ? std::string()
                                          : ", enabled #" + std::to_string(ticked - args.mods.begin() + 1);
            print_report_line("  " + mod.folder + ": " + what + place);
        }
        return 0;
    }

    // An older write folder's game-wide ticks and mod pilots move into their
    // campaigns once, before the campaign entry is chosen.
    for (const std::string& line : korv3::move_mods_to_campaigns(args.write_dir))
        std::printf("kv3: %s\n", line.c_str());

    // Campaign entry. A usable entry gives its campaign's mods, pilots and configs folders; without one the
    // player's usual folders are used.
    korv3::set_pilots_folder("");
    korv3::set_configs_folder("");
    if (!args.entry.empty()) enter_campaign(args);
    if (args.entry.empty()) {
        if (args.entry_play || args.entry_ia || !args.entry_world.empty()) args.open_mods = true;
        if (args.entry_mp) args.open_mp = true;
    }
    // The MODS screen brings its chosen campaign and its opening at start here.

    // Settings and switches. kv3.cfg's own upgrade lines are rewritten into
    // the settings folder's file: a lone legacy line becomes the five lines.
    korv3::install_option_saver(args.write_dir, false);
    std::vector<std::string> original_lines;
    for (const std::string& line : korv3::apply_upgrades_at_start(cfg, args.original)) {
        // The --original line belongs with the other start notes below.
        if (line.rfind("kv3: --original:", 0) == 0)
            original_lines.push_back(line);
        else
            std::fputs(line.c_str(), stdout);
    }

    korv3::SwitchOptions options;
    options.wide_menus = option_of(args.wide_menus_arg);
    options.raw_mouse = option_of(args.raw_mouse_arg);
    options.precise_mouse = option_of(args.precise_mouse_arg);
    options.fixed_clock = option_of(args.fixed_clock_arg);
    const korv3::StartSwitches decided = korv3::decide_start_switches(options, cfg);
    korv3::apply_start_switches(decided);
    std::fputs(korv3::clock_log_line(decided).c_str(), stdout);

    // The session's test drivers bring the hooks of --fight-report, --pin-start and --step-state here.
    korv3::game_rand_fix_seed(args.seed);
    korv3::set_fixed_decal_seed(args.frame_ms > 0);
    korv3::set_rumble(decided.rumble);
    korv3::install_option_saver(args.write_dir, args.original);
    // The game editor on Shift+F12 in every mission.
    if (args.debug_camera) {
        korv3::game_command_callbacks().editor_allowed = 1;
        std::printf("kv3: --debug-camera: the game editor on Shift+F12 (docs/editor.md)\n");
    }
    print_lines(original_lines);

    // Launcher or direct start.
    if (!args.ready_file.empty()) set_ready_file(args.ready_file);
    // The mods handed between the game and its expansion bring the other game's folders here.

    // The folder the player named with --install or as the first word, before anything else may set one.
    const bool install_named = !args.install.empty() && args.install_from.empty();
    // Without a launcher (an empty door) the choice is left to the folder
    // named, kv3.cfg's and the search's.
    const FilesDecision decision = decide_game_files_at_start(args, files_services);
    switch (decision) {
        case FilesDecision::launcher_closed:
        case FilesDecision::setup_done:
            return 0;
        case FilesDecision::setup_cancelled:
        case FilesDecision::shot_failed:
            return 1;
        case FilesDecision::prepare_game:
            break;
    }

    // Preparing the game.
    if (std::getenv("KV3_START_ONLY") != nullptr) {
        std::printf("kv3: start only: install %s\n",
                    args.install.empty() ? "(none yet)" : args.install.c_str());
        return 0;
    }
    DiscInstallServices disc_services;
    disc_services.game_folder_of_program = launcher_door().game_folder_of_program;
    if (!args.install_from.empty() && !install_from_disc(args, disc_services)) return 1;
    if (args.install.empty()) {
        // Without a launcher, a decision that opened it, or searched and found
        // a folder, has made this choice already and said why nothing came of
        // it; asking again would only say it twice.
        if (!files_services.launcher && decision_chose_install(args)) return 1;
        if (!choose_install(args, files_services)) return 1;
    }

    for (const std::string& folder : args.assets) korv3::add_mount(folder);
    const std::string patch_folder = args.write_dir.empty() ? std::string() : args.write_dir + "/patch12";
    // The mods: their record for saved and network games, then their mounts, ahead of the game's own;
    // both from one look at the mods folder.
    {
        const korv3::ModsScan mods_scan(args.write_dir);
        korv3::record_mounted_mods(mods_scan, args.mods, args.install);
        if (!args.mods.empty())
            for (const std::string& line :
                 korv3::mods_mount(mods_scan, args.mods, {patch_folder, args.install}))
                std::printf("kv3: %s\n", line.c_str());
    }
    // Every saved game of a run started into a campaign entry records that
    // campaign; the main menu sends the player into the entry.
    if (!args.entry.empty()) {
        if (const std::optional<korv3::CampaignEntry> entry =
                korv3::find_campaign(korv3::list_campaigns(args.write_dir), args.entry)) {
            korv3::record_campaign_identity(args.write_dir, *entry);
            fill_start_entry(args, *entry);
        }
    }
    // A mod's campaign entry plays its mounted campaign file; the main menu
    // reached without one leaves the mod campaign.
    korv3::join_mod_campaigns(korv3::start_entry());
    korv3::set_mods_settings_at_start(args.write_dir, args.mods, args.mods_entry, args.open_mods);
    korv3::mods_install_folder() = args.install;
    // Mods the other game handed over are added now, unticked: they show on
    // the MODS screen and are mounted from a later start.
    korv3::other_game_folders() = {args.other_write_dir, args.other_install};
    for (const std::string& line : korv3::mods_take_incoming(args.write_dir, args.install))
        std::printf("kv3: %s\n", line.c_str());
    if (!args.patch.empty() && !apply_patch_at_start(args, disc_services)) return 1;

    if (is_folder(patch_folder)) korv3::add_mount(patch_folder);
    korv3::add_mount(args.install);
    // The launcher brings the program's own game folder, mounted after the install, here.
    korv3::set_write_folder(args.write_dir);
    korv3::set_confined(true);
    korv3::install_game_paths();
    korv3::install_draxel_from_mods();
    // A mod whose mod.txt says anim=defs adds definitions one by one and does
    // not replace a world's whole animation file with its JSON form.
    korv3::install_anim_from_mods(sdlfe::mod_adds_anim_defs);
    // The definition files mods add to a world, merged into its animations.
    korv3::anim_defs::install_anim_defs();

    if (args.install.empty() || korv3::find_ignoring_case(args.install, "qbd/reader.qbd").empty()) {
        // The error box comes with the SDL front end.
        std::fprintf(
            stderr,
            "kv3: No Korvash 3 install at \"%s\". Start kv3 with the folder that holds Korv3.exe and "
            "qbd (README.txt).\n",
            args.install.c_str());
        return 1;
    }
    // A session follows (unless the network game below cannot start).
    if (session_ahead()) session_ahead()();
    // Differs from the old game: a folder named on the command line that holds the game is remembered
    // in kv3.cfg as a chosen one is, so that the next plain start finds it without the find screen;
    // unattended runs (--hidden, shots) leave the settings alone.
    if (install_named && !args.hidden && !args.write_dir.empty() && !same_folder(args.install, args.cfg_install) &&
        korv3::cfg_set_install(args.write_dir, args.install))
        std::printf("kv3: install %s saved to kv3.cfg\n", args.install.c_str());
    std::printf("kv3: install %s, write dir %s\n", args.install.c_str(), args.write_dir.c_str());
    // The old game's data that the rebuild takes from the player's own install
    // (docs/program.md, The old game's data); the rest is told when first missed.
    (void)korv3::install_objective_fix_stems(args.install);
    // The lab's weapon values and the weapon keys' indices come from the tables once joined.
    korv3::link_weapon_tables();
    std::puts("kv3: weapon tables linked");
    PlayerDataRelease player_data_release;
    install_stock_tables();
    // The mods handed between the games bring the incoming mods here.
    const korv3::GameDataVersion data_version = korv3::game_data_version();
    std::printf("kv3: %s\n", korv3::describe_game_data(data_version).c_str());
    // The Indeo helper's client, or none: the session borrows it.
    std::unique_ptr<platform::VideoForWindows> movie_helper = prepare_movies(args, data_version);

    // The network game of --host and --join: the transport, the session, the wait and the chat line.
    std::unique_ptr<EnetTransport> net_transport = start_network_game(args);
    // A network game that could not be hosted or joined ends the start with
    // its line: the session would only refuse the network mission after it.
    // Differs from the old game: a join whose player request failed stayed in
    // the session without a player and played the network mission alone.
    if (net_transport && (!korv3::net_session_up() || korv3::net_local_player_id() == 0)) {
        korv3::net_shutdown();
        net_transport.reset();
        return 1;
    }

    // The session and the end.
    if (!session_runner()) {
        std::printf("kv3: this program carries no game session\n");
        return 0;
    }
    const int result = session_runner()(args, movie_helper.get());
    std::printf("kv3: closed, result %d\n", result);
    frame_hook() = nullptr;
    movie_helper.reset();
    if (net_transport) {
        korv3::net_shutdown();
        net_transport.reset();
    }
    return result;
}

}  // namespace

void read_pilots() {
    if (!korv3::stock_tables_installed()) {
        std::printf("kv3: pilots: none read from %s: the install's qbd\\reader.qbd has %s\n",
                    korv3::pilots_folder().c_str(), stock_table_missing().c_str());
        return;
    }
    korv3::pilots_load_all();
    std::printf("kv3: pilots: %zu loaded from %s\n", korv3::pilot_list().size(), korv3::pilots_folder().c_str());
}

}  // namespace sdlfe
