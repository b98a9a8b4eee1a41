// Uninstalling a catalog game: the plan for a copy installed without the
// launcher, carrying it out once the user agreed, the launcher's own install
// removed from its games folder, and the uninstall job over them.

#include "sdlfe/launcher_games/uninstall.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/os/link_kind.h"
#include "platform/os/utf8_path.h"
#include "sdlfe/launcher_games/games_ops.h"
#include "tolvek/files/kit_paths.h"
#include "tolvek/files/launcher_records.h"
#include "upgrades/update/game_check.h"
#include "upgrades/update/run_games.h"

namespace sdlfe::games {

namespace fs = std::filesystem;

namespace {

// Lowers the ASCII letters alone, so the bytes of other UTF-8 characters stay as they are and the
// result does not depend on the locale.
std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// The length is compared first because the subtraction would wrap round for a text shorter than
// the tail.
bool ends_with(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// A regular file at the path itself, a link to one not counted.
bool regular_here(const fs::path& p) {
    std::error_code ec;
    return fs::symlink_status(p, ec).type() == fs::file_type::regular;
}

// Unlike regular_here, this accepts a link that leads to a regular file; a failed look gives
// false.
bool regular_followed(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(fs::status(p, ec));
}

// Something of any kind stands there (a dangling link too); a failed look counts as nothing.
bool something_at(const fs::path& p) {
    std::error_code ec;
    const fs::file_status s = fs::symlink_status(p, ec);
    return !ec && s.type() != fs::file_type::not_found && s.type() != fs::file_type::none;
}

// Resolves links in the part of the path that exists and tidies the rest by text. When the system
// reports an error, the path is only tidied by text, so the caller still gets something to
// compare.
fs::path canonical_as_far_as_it_goes(const std::string& path) {
    std::error_code ec;
    fs::path p = fs::weakly_canonical(platform::u8path(path), ec);
    if (ec) return platform::u8path(path).lexically_normal();
    return p;
}

// The same path, or a path inside it.
bool same_or_inside(const fs::path& path, const fs::path& place) {
    const std::string a = platform::u8text(path);
    const std::string b = platform::u8text(place);
    if (a == b) return true;
    // The character after the shared beginning must be a separator; otherwise "/games/ab" would
    // pass as inside "/games/a".
    return a.size() > b.size() && a.compare(0, b.size(), b) == 0 &&
           fs::path::preferred_separator == a[b.size()];
}

std::mutex& shell_lock() {
    static std::mutex m;
    return m;
}

UninstallShell& shell_slot() {
    static UninstallShell shell;
    return shell;
}

// Hands out a copy made under the lock. The lock is thus free again before the uninstaller runs,
// which can take minutes, and a shell set meanwhile affects the next run and not the one in
// progress.
UninstallShell current_shell() {
    std::lock_guard<std::mutex> hold(shell_lock());
    if (shell_slot()) return shell_slot();
    return platform::os::shell_open_and_wait;
}

// An empty callback means nobody can ask for a stop, so the work goes on.
bool stop_asked(const std::function<bool()>& keep_going) {
    return keep_going && !keep_going();
}

own::Result stopped_result(const std::string& message) {
    own::Result r;
    r.cancelled = true;
    r.message = message;
    return r;
}

}  // namespace

std::string program_file_name(std::int32_t game) {
    return std::string(upgrades::update::catalog_game(game).program) + ".exe";
}

bool is_link_or_junction(const std::string& path) {
    return platform::is_link_or_junction(path);
}

// Only looks at the disk and changes nothing, so it can run once for the question and again just
// before the work. It first decides what kind of copy this is (AppImage, bundle, or a folder with
// an uninstaller), then withdraws the plan if removing that place would also take another catalog
// game or this launcher.
GameUninstaller uninstall_plan(const std::string& program, std::int32_t game) {
    GameUninstaller plan;
    if (program.empty() || tolvek::launcher_installed(program)) return plan;
    if (!regular_followed(platform::u8path(program))) return plan;
    // Links are resolved before the folder is examined, so a link to the program leads to the
    // folder where the program really stands, and its uninstaller is looked for there.
    const fs::path p = canonical_as_far_as_it_goes(program);
    const fs::path dir = p.parent_path();
    fs::path place;
    if (ends_with(lower(platform::u8text(p.filename())), ".appimage")) {
        plan.kind = 2;
        place = p;
    } else if (dir.filename() == "MacOS" && dir.parent_path().filename() == "Contents" &&
               lower(platform::u8text(dir.parent_path().parent_path().extension())) == ".app") {
        plan.kind = 2;
        place = dir.parent_path().parent_path();
    } else {
        std::string best;
        std::error_code ec;
        for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = lower(platform::u8text(it->path().filename()));
            // Nine is the length of "unins.exe", five letters plus the four of ".exe", the
            // shortest name accepted; "unins000.exe" passes too.
            if (name.size() < 9 || name.compare(0, 5, "unins") != 0 || !ends_with(name, ".exe")) continue;
            fs::path dat = it->path();
            dat.replace_extension(".dat");
            if (!regular_here(dat)) continue;
            // The directory is listed in no fixed order, so the greatest path by text is kept:
            // "unins001.exe" wins over "unins000.exe" whichever comes first. Both callers of the
            // plan therefore get the same answer while the folder is unchanged.
            best = std::max(best, platform::u8text(it->path()));
        }
        if (best.empty()) {
            plan.second = "It is in a folder of its own: delete that yourself";
            return plan;
        }
        plan.kind = 1;
        place = dir;
        plan.first = best;
    }
    if (plan.kind == 2) plan.first = platform::u8text(place);
    std::error_code ec;
    // Only a folder can hold a second game, so a lone AppImage skips this. The search is in the
    // folder of the program itself, which for a bundle is the inner "MacOS" folder and not the
    // bundle's top.
    if (fs::is_directory(fs::status(place, ec))) {
        const std::int32_t count = static_cast<std::int32_t>(upgrades::update::run_game_count());
        for (std::int32_t t = 0; t < count; ++t) {
            if (t == game || !regular_followed(dir / platform::u8path(program_file_name(t)))) continue;
            return GameUninstaller{
                0, "", "It is in one package with " + std::string(upgrades::update::catalog_game(t).name)};
        }
    }
    const std::string self = tolvek::program_path();
    if (self.empty()) return plan;
    // Covers the launcher being the very AppImage to be removed as well as its standing anywhere
    // below the folder or bundle.
    if (same_or_inside(canonical_as_far_as_it_goes(self), place))
        return GameUninstaller{0, "", "It is in one package with this launcher"};
    return plan;
}

void set_uninstall_shell(UninstallShell shell) {
    std::lock_guard<std::mutex> hold(shell_lock());
    shell_slot() = std::move(shell);
}

// Success is judged by the program being gone at the end, not by what the move or the uninstaller
// reported. The shell's answer is used only to give a clearer reason when the uninstaller was
// declined, did not start or was stopped.
bool run_uninstaller(const std::string& program, std::int32_t game, const GameUninstaller& shown,
                     std::string& error, const std::function<bool()>& keep_going,
                     const UninstallWaits& waits) {
    // Differs from the old game: only after the answer, and only the uninstaller shown, beside its ".dat" in
    // the program's own folder, is handed to the shell.
    const GameUninstaller plan = uninstall_plan(program, game);
    // The fresh plan must match in kind and path. If "unins001.exe" appeared after the user was
    // shown "unins000.exe", the paths differ and nothing is run.
    if (plan.kind == 0 || plan.kind != shown.kind || plan.first != shown.first) {
        error = "it is not where it was";
        return false;
    }
    if (plan.kind == 2) {
        const char* trash = std::getenv("KV3_LAUNCHER_TRASH");
        if (!trash) {
            error = "it is not a Windows program";
            return false;
        }
        std::error_code ec;
        // The error code is not examined here: after a failed move, for example to another file
        // system, the program is still in place and the look at the end reports it.
        fs::rename(platform::u8path(plan.first),
                   platform::u8path(trash) / platform::u8path(plan.first).filename(), ec);
    } else {
        std::error_code ec;
        fs::path temp = fs::temp_directory_path(ec);
        // Without a temporary folder the shell is given an empty working folder, and the uninstall
        // still goes ahead.
        if (ec) temp.clear();
        const platform::os::ShellRun run = current_shell()(
            plan.first, "/SILENT /NORESTART", platform::u8text(temp), waits.process_ms, keep_going);
        if (run == platform::os::ShellRun::declined) {
            error = "Windows was not allowed to";
            return false;
        }
        if (run == platform::os::ShellRun::not_started) {
            error = "its uninstaller did not start";
            return false;
        }
        // Differs from the old game: a stop asked while the uninstaller runs is taken at once.
        if (run == platform::os::ShellRun::stopped) {
            error = "stopped while its uninstaller was running";
            return false;
        }
        // The program may still be there when the shell returns, so its going is polled. With the
        // default waits that is up to 300 looks with 100 ms after each, about 30 seconds. A stop
        // only ends the waiting; the look below still decides the result.
        for (std::int32_t i = 0; i < waits.checks && something_at(platform::u8path(program)); ++i) {
            if (stop_asked(keep_going)) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(waits.check_ms));
        }
    }
    if (something_at(platform::u8path(program))) {
        error = "it is still there: close the game and try again";
        return false;
    }
    return true;
}

// Works in the order check, clear, rename, delete. Until the rename succeeds the game stays whole
// in its place, so each false return leaves the install as it was.
bool remove_installed(const std::string& games_folder, std::int32_t game, std::string& error) {
    const std::string key = upgrades::update::catalog_game(game).key;
    const fs::path folder = platform::u8path(games_folder) / platform::u8path(key);
    const fs::path aside = platform::u8path(games_folder) / platform::u8path("." + key + ".old");
    const fs::path mark = folder / tolvek::kInstallRecordName;
    upgrades::update::InstallRecord record;
    // Differs from the old game: the mark counts only as a regular file of its own, never through a link.
    if (games_folder.empty() || is_link_or_junction(platform::u8text(folder)) || !regular_here(mark) ||
        !upgrades::update::read_install_record(tolvek::read_file_text(mark), record) || record.game != key) {
        error = platform::u8text(folder) + " is not a game the launcher installed";
        return false;
    }
    // Leftovers of an earlier removal would block the rename, since a folder cannot be renamed
    // onto one that is not empty.
    if (!clear_in_the_way(platform::u8text(aside), tolvek::kInstallRecordName, error)) return false;
    std::error_code ec;
    fs::rename(folder, aside, ec);
    if (ec) {
        error = "it could not be removed (" + ec.message() + "): close the game and try again";
        return false;
    }
    // A failure to delete is not reported: the game has already left its place, and what remains
    // lies under the dotted name that the next removal clears first.
    fs::remove_all(aside, ec);  // links inside are removed, never followed
    return true;
}

namespace {

// The game files folder removed when it is this system's own; the message when it is not.
bool remove_game_files(const std::string& files, std::string& message) {
    const fs::path f(platform::u8path(files));
    const fs::path aside = f.parent_path() / ".install.removing";
    if (is_link_or_junction(files) || !regular_here(f / "kv3-install.txt") || something_at(aside)) {
        message = "The game was removed; its game files were left alone: " + files;
        return false;
    }
    std::error_code ec;
    fs::rename(f, aside, ec);
    if (!ec) fs::remove_all(aside, ec);
    if (ec) {
        message = "The game was removed; its game files could not be (" + ec.message() + "): " + files;
        return false;
    }
    return true;
}

}  // namespace

// The progress callback serves two ends: it shows the step and, by returning false, asks for a
// stop. An empty link selects the launcher's own install; otherwise the link is the program whose
// plan is carried out.
own::Result uninstall_job(const std::string& folder, std::int32_t game, const std::vector<std::string>& files,
                          const std::string& name, const std::string& link, const GameUninstaller& plan,
                          const Work::Report& progress) {
    // Differs from the old game: the job stops when asked (CANCEL, or the launcher closing)
    // before each step and while an uninstaller runs, rather than running on unseen.
    own::Progress step;
    step.stage = !link.empty() && plan.kind == 1 ? "Its uninstaller is running" : "Removing the game";
    step.fraction = 0.2;
    if (!progress(step)) return stopped_result("The uninstall was stopped. Nothing was removed.");
    // Each question whether to go on reports the same stage and fraction again, so the display
    // holds still while the uninstaller runs. The references stay valid because run_uninstaller is
    // called and finished within this function.
    const std::function<bool()> keep_going = [&progress, &step] { return progress(step); };
    std::string reason;
    const bool removed = link.empty() ? remove_installed(folder, game, reason)
                                      : run_uninstaller(link, game, plan, reason, keep_going);
    own::Result r;
    // The game files are touched only after the game is gone, so a game that could not be removed
    // keeps the files it needs.
    if (!removed) {
        r.message = "Nothing was removed: " + reason + ".";
        return r;
    }
    const std::string kept = " Your pilots, saves, settings and mods are kept.";
    if (files.empty()) {
        r.ok = true;
        r.message = name + " was uninstalled." + kept;
        return r;
    }
    for (const std::string& f : files) {
        own::Progress more;
        more.stage = "Removing the game files";
        more.fraction = 0.5;
        // A stop here cannot bring the game back, so the message says it was removed and names the
        // first folder not yet touched. Folders handled earlier in the loop stay deleted.
        if (!progress(more)) {
            r.cancelled = true;
            r.message = "The game was removed; its game files were left alone: " + f;
            return r;
        }
        // The first folder that fails ends the job, with the message already filled in; later
        // folders are not tried.
        if (!remove_game_files(f, r.message)) return r;
    }
    r.ok = true;
    r.message = name + " was uninstalled, with its game files." + kept;
    return r;
}

}  // namespace sdlfe::games
