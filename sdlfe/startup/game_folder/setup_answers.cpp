/*
 * Answers a calling program over standard output: one status line for --status, or a run of setup
 * messages for --setup. While the work runs, descriptor 1 is pointed at standard error, so that
 * logging cannot mix with what the caller parses. Both paths settle the settings folder first and
 * then read kv3.cfg from it, because the install named there feeds the steps that follow. Work on
 * the system goes through service slots that fall back to the real functions when empty. A setup
 * that names an install folder has it saved to kv3.cfg at the end.
 */
#include "sdlfe/startup/game_folder/setup_answers.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>
#include <system_error>

#include <unistd.h>

#include "korv3/config/kv3cfg.h"
#include "korv3/setup/install_check.h"
#include "korv3/setup/install_lacks.h"
#include "korv3/source/source_rules.h"
#include "platform/os/process.h"
#include "platform/os/regular_file.h"
#include "platform/os/utf8_path.h"
#include "sdlfe/startup/game_folder/game_folder.h"
#include "sdlfe/startup/game_folder/kv3_recipe.h"
#include "sdlfe/startup/settings_folder.h"
#include "sdlfe/update/test_doors.h"
#include "tolvek/updater/serve_setup.h"
#include "tolvek/updater/setup_message.h"

namespace sdlfe {

namespace {

constexpr const char* kFoundBySearch = "found by the search, not set up yet";

// Standard output pointed at standard error while the answer is made, so that
// whatever is logged meanwhile cannot land in the answer.
class OutputToErrors {
public:
    // The flush comes first because text still in the stdio buffer was meant for the real output;
    // left there, it would come out on standard error. If the duplicate cannot be made, nothing is
    // redirected and the destructor has nothing to restore.
    OutputToErrors() {
        std::fflush(stdout);
        saved_ = ::dup(1);
        if (saved_ >= 0) ::dup2(2, 1);
    }
    ~OutputToErrors() {
        // Pushes out what was logged meanwhile while descriptor 1 still leads to standard error.
        // Without this flush the buffered log would come out on the restored output, in front of
        // the answer.
        std::fflush(stdout);
        if (saved_ >= 0) {
            ::dup2(saved_, 1);
            ::close(saved_);
        }
    }
    // The real standard output while held; -1 when it could not be kept.
    int saved() const { return saved_; }
    // A copy would restore and close the same saved descriptor a second time.
    OutputToErrors(const OutputToErrors&) = delete;
    OutputToErrors& operator=(const OutputToErrors&) = delete;

private:
    int saved_ = -1;
};

// A label "KV3" on "/media/cd" gives "KV3 (/media/cd)"; an empty label, or one equal to the path,
// gives the path alone, so it is not shown twice.
std::string drive_words(const korv3::setup::DiscDrive& d) {
    return d.label.empty() || d.label == d.path ? d.path : d.label + " (" + d.path + ")";
}

}  // namespace

// Takes its arguments by value because it fills in the settings folder and the configured install
// for its own use. A given install is checked and nothing else is searched; otherwise the files in
// use are looked up, and only when none are found are the drives asked. The note holds one text,
// so a later step's note replaces an earlier one.
tolvek::KitAnswer status_answer(Args args, const StatusServices& s) {
    tolvek::KitAnswer a;
    a.game = "korv3";
    a.version = program_version();
    a.setup = 1;
    a.play = 1;

    bool settings = !args.write_dir.empty();
    if (!settings) {
        settings = s.find_settings_folder ? s.find_settings_folder(args.write_dir)
                                          : settings_folder(args.write_dir, false, nullptr, kGameTitle);
        if (!settings) {
            // The finder gets the folder by reference and may have written to it before failing;
            // clearing it keeps a folder that cannot be used out of the checks below and out of
            // the answer's user field.
            args.write_dir.clear();
            a.note = "the data folder cannot be used";
        }
    }
    if (settings) {
        korv3::CfgValues cfg;
        korv3::read_settings_file(args.write_dir, cfg);
        // A value in kv3.cfg replaces the one that came with the arguments, and a file without one
        // leaves it. This has to happen before the search for the files, which is handed these
        // arguments.
        if (cfg.install) args.cfg_install = *cfg.install;
    }

    bool found = false;
    std::string folder, version, check_note;
    bool complete = false, by_search = false;
    const bool install_given = !args.install.empty();
    if (install_given) {
        const korv3::setup::Result r = korv3::setup::check_game_folder(args.install, args.write_dir, false);
        // Set even when the check fails, so that a given folder with faults is reported as
        // incomplete together with its path, not as nothing found.
        found = true;
        folder = r.folder.empty() ? args.install : r.folder;
        complete = r.ok;
        version = r.version;
        check_note = r.message;
    } else {
        const FilesInUse in_use = s.files.files_in_use
                                      ? find_files(args, s.files)
                                      : files_in_use(s.files.read_games_line ? s.files.read_games_line(args)
                                                                             : files_in_use_query(args));
        if (!in_use.folder.empty()) {
            found = true;
            folder = in_use.folder;
            const korv3::setup::Result r = korv3::setup::check_game_folder(folder, args.write_dir, false);
            complete = r.ok;
            // The version the search brought wins; the check's own fills in only when that one is
            // empty.
            version = in_use.data_version.empty() ? r.version : in_use.data_version;
            check_note = r.message;
            by_search = in_use.found_by_search;
        }
    }

    if (found) {
        a.where = folder;
        if (complete) {
            a.files_state = tolvek::FilesState::ready;
            // The word "unknown" is kept out of the answer, so the data field stays as it was, but
            // the checks below still receive it as the version.
            if (version != "unknown") a.data = version;
            if (by_search) a.note = kFoundBySearch;
            // Both checks read the settings folder, so without one they are skipped and the answer
            // can be ready with nothing listed as missing.
            if (settings) {
                for (std::string& line : korv3::check_install_files(folder, version, args.write_dir))
                    a.missing.push_back(std::move(line));
                a.lacks = korv3::install_lacks_of(folder, version, args.write_dir);
            }
        } else {
            a.files_state = tolvek::FilesState::incomplete;
            if (!check_note.empty()) a.missing.push_back(check_note);
        }
    } else if (!install_given) {
        const auto drives = s.disc_drives ? s.disc_drives() : korv3::setup::disc_drives();
        for (const korv3::setup::DiscDrive& d : drives) {
            const int game = s.installer_game
                                 ? s.installer_game(d.path)
                                 : static_cast<int>(korv3::source::installer_version_from_folder(d.path));
            if (game != 1) continue;
            // Differs from the old game: an installer disc in a drive is no installed game; the old
            // answer called it ready, and the launcher then offered to play files that are not there.
            a.note = "Korvash 3 is not installed; its installer disc is in " + drive_words(d) + ".";
            break;
        }
    }

    // Runs last so that a note about files that have gone replaces the one about a disc. The
    // folder passed on is the incomplete one that was found, or empty when there was none. A given
    // install skips this step, since no search was made for it.
    if (a.files_state != tolvek::FilesState::ready && !install_given) {
        FilesInUse none;
        none.folder = folder;
        const std::string gone = files_gone_note(none, args, s.files);
        if (!gone.empty()) a.note = gone;
    }
    a.user = args.write_dir;
    return a;
}

int answer_status(const Args& args, const StatusServices& services) {
    tolvek::KitAnswer answer;
    {
        // The inner block ends the redirection before the answer is printed; with the holder still
        // alive, the JSON line would go to standard error and the caller would read nothing.
        const OutputToErrors hold;
        answer = status_answer(args, services);
    }
    std::puts(tolvek::write_kit_answer(answer).c_str());
    std::fflush(stdout);
    return 0;
}

SetupServed serve_kv3_setup(const Args& args) {
    tolvek::sdl::SetupOptions options;
    options.write_dir = args.write_dir;
    const std::string program = platform::os::own_program_path();
    // When the program's own path cannot be told, the option keeps its default instead of becoming
    // the parent of an empty path.
    if (!program.empty()) options.program_dir = platform::u8text(platform::u8path(program).parent_path());
    options.install_dir = default_game_files_folder(args.write_dir, "");
    options.install = args.cfg_install;
    // Test builds only: the shared sources table filled from a file, as the old game's media would.
    if (const char* table = launcher_test_door("KV3_TEST_SHARED_SOURCES"); table && *table) {
        std::string text;
        if (platform::read_regular_file(table, text, 1u << 20) == platform::ReadWhole::ok) {
            std::vector<std::string> refused;
            shared_sources() = read_shared_sources(text, &refused);
            for (const std::string& line : refused)
                std::fprintf(stderr, "kv3: setup: %s: left out: %s\n", table, line.c_str());
        } else {
            std::fprintf(stderr, "kv3: setup: %s: the shared sources table could not be read\n", table);
        }
    }
    const tolvek::sdl::Game game = kv3_recipe(files_in_use_query(args));
    // Only a warning: the request still goes to the setup server below, which gives the caller its
    // answer.
    if (!args.setup_args.empty() && args.setup_args.front() == "--shared" && game.shared_originals.empty())
        std::fprintf(stderr,
                     "kv3: setup: --shared: no original sources are known to this build (their list comes "
                     "from the old game's media): no shared copy is offered\n");
    // Only the setup message lines reach standard output, each in one write; whatever the steps log
    // meanwhile goes to standard error with the rest of the log.
    const OutputToErrors hold;
    tolvek::sdl::ServeSetupHooks hooks;
    // A value of -1 also means that standard output was never redirected, so the print hook is
    // left empty. Otherwise the hook writes to the saved descriptor, which stays open through
    // serve_setup because the holder outlives that call.
    if (hold.saved() >= 0) {
        hooks.print = [fd = hold.saved()](const tolvek::SetupMessage& m) {
            const std::string line = tolvek::setup_message_json(m) + "\n";
            std::size_t done = 0;
            // write may take only part of a line: if 60 of 100 bytes go out, the next turn starts
            // at byte 60 and sends the other 40.
            while (done < line.size()) {
                const ssize_t n = ::write(fd, line.data() + done, line.size() - done);
                if (n <= 0) break;
                done += static_cast<std::size_t>(n);
            }
        };
    }
    const tolvek::sdl::SetupResult r = tolvek::sdl::serve_setup(game, options, args.setup_args, hooks);
    return {r.code, r.folder};
}

SetupAskServices& setup_ask_services() {
    static SetupAskServices services;
    return services;
}

// Works on its own copy of the arguments, so the folder and install settled here do not reach the
// caller's. Trailing slashes are cut from the settings folder before it is used: "/w//" becomes
// "/w", while "/" keeps its only character.
int serve_setup_ask(Args args, const SetupAskServices& s) {
    if (args.write_dir.empty()) {
        const bool found = s.find_settings_folder
                               ? s.find_settings_folder(args.write_dir)
                               : settings_folder(args.write_dir, false, nullptr, kGameTitle);
        if (!found) args.write_dir.clear();
    }
    // Tests the folder, not the finder's result, so a finder that reports success but leaves the
    // folder empty is refused too.
    if (args.write_dir.empty()) {
        tolvek::SetupMessage refused;
        refused.done = true;
        refused.message = "The data folder cannot be used.";
        // Differs from the old game: the sentence also goes in the summary, the one text a last line
        // carries; in the message alone it was never written and the launcher showed no reason.
        refused.summary = refused.message;
        std::puts(tolvek::setup_message_json(refused).c_str());
        std::fflush(stdout);
        return 2;
    }
    while (args.write_dir.size() > 1 && args.write_dir.back() == '/') args.write_dir.pop_back();
    korv3::CfgValues cfg;
    korv3::read_settings_file(args.write_dir, cfg);
    if (cfg.install) args.cfg_install = *cfg.install;
    {
        // Its lines are the log's, not the launcher's: the launcher reads only setup message lines.
        const OutputToErrors hold;
        // The holder around this call must be gone before the request is served. serve_kv3_setup
        // saves descriptor 1 as the place for its messages, and inside this redirection it would
        // save standard error instead.
        settle_game_folder_at_start(args.write_dir, args.cfg_install);
    }

    const SetupServed served = s.serve ? s.serve(args) : serve_kv3_setup(args);
    // The folder decides, not the exit code: an install named by a setup that ended with another
    // code than 0 is saved as well.
    if (!served.install_folder.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(platform::u8path(args.write_dir),
                                            ec);  // a failure shows in the save
        const bool saved = s.save_install ? s.save_install(args.write_dir, served.install_folder)
                                          : korv3::cfg_set_install(args.write_dir, served.install_folder);
        if (saved) std::fprintf(stderr, "kv3: install %s saved to kv3.cfg\n", served.install_folder.c_str());
    }
    return served.code;
}

}  // namespace sdlfe
