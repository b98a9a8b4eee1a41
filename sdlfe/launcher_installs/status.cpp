/*
 * Asks each game's program what state its files are in, by running it with --status and reading
 * one answer line from its output. start_status_lookup is the entry: it clears the slot, builds
 * the arguments, and either asks at once or hands a StatusAsk to a thread. The thread writes only
 * the status_pending fields and raises a done flag last, while an ask made at once fills l.status
 * itself. The arguments rest on folders found earlier, so installs should be looked up before
 * with_args is used for a game that needs them.
 */
#include "sdlfe/launcher_installs/status.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/os/regular_file.h"
#include "platform/os/utf8_path.h"
#include "sdlfe/launcher/folders.h"
#include "sdlfe/startup/code_page.h"
#include "tolvek/datafolder/data_folder.h"
#include "tolvek/process/child_process.h"
#include "upgrades/update/run_games.h"

namespace sdlfe {

namespace games {

namespace {

// Accepts 1 to 63 visible ASCII characters, so chance matches in binary data are turned down:
// "1.2" passes, while "1 2" fails on its space, 0x20.
bool valid_version(std::string_view v) {
    if (v.empty() || v.size() > 63) return false;
    for (const char c : v) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x21 || b > 0x7E) return false;
    }
    return true;
}

}  // namespace

// The position in the table is the slot number, so the order must not change. Outside 0 to 4 the
// answer is empty, which with_args takes as a reason to leave the game out.
std::string kit_key(std::int32_t g) {
    static const char* const kKeys[] = {"korv3", "korv3-vr", "korv1-remake", "korv1", "glasswing"};
    if (g < 0 || g >= static_cast<std::int32_t>(std::size(kKeys))) return {};
    return kKeys[g];
}

// Searches the program's bytes for the marker and returns the text after it up to a NUL, without
// running the program. Empty means the file could not be opened or holds no acceptable version.
std::string read_version_line(const std::string& program) {
    std::FILE* f = platform::open_regular_file(program);
    if (!f) return {};
    // Put together here, so that this program's own file holds the whole
    // needle only in its own marker.
    const std::string needle = std::string("KV3-PROGRAM") + "-VERSION:";
    constexpr std::size_t kPiece = 1u << 20;
    constexpr std::size_t kKeep = 256;
    std::unique_ptr<char[]> buffer(new char[kPiece]);
    std::string window;
    std::string found;
    for (;;) {
        const std::size_t n = std::fread(buffer.get(), 1, kPiece, f);
        if (n == 0) break;
        window.append(buffer.get(), n);
        std::size_t at = window.find(needle);
        while (at != std::string::npos) {
            const std::size_t value = at + needle.size();
            if (value >= window.size()) break;
            const std::size_t nul = window.find('\0', value);
            // The value's end has not been read yet, so the search waits for the next piece to be
            // joined on.
            if (nul == std::string::npos) break;
            const std::string_view candidate(window.data() + value, nul - value);
            if (valid_version(candidate)) {
                found = std::string(candidate);
                break;
            }
            at = window.find(needle, at + 1);
        }
        if (!found.empty()) break;
        // The tail is kept so that a marker cut by the end of a piece is still found whole. The
        // needle's 20 bytes, a version of up to 63 and the NUL make 84, well within 256.
        if (window.size() > kKeep) window.erase(0, window.size() - kKeep);
    }
    std::fclose(f);
    return found;
}

// Blocks its caller until the program ends or about limit_ms has passed. False covers a failed
// start, a timeout, an exit code other than 0 and output without a readable answer; until the
// answer line is parsed, answer is left untouched.
bool ask_status(const std::string& program, tolvek::KitAnswer& answer, const std::vector<std::string>& args,
                std::int32_t limit_ms) {
    if (program.empty()) return false;
    tolvek::ProcessOptions options;
    options.arguments.push_back(program);
    options.arguments.push_back("--status");
    options.arguments.insert(options.arguments.end(), args.begin(), args.end());
    options.stdin_pipe = false;
    options.stderr_joined = true;
    options.background = true;
    std::string reason;
    const std::unique_ptr<tolvek::ChildProcess> child = tolvek::create_process_quietly(options, &reason);
    if (!child) return false;

    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(limit_ms);
    const auto pause = std::chrono::milliseconds(20);
    // Differs from the old game: what a program prints is kept up to 1 MiB, so
    // one that prints without end cannot fill the launcher's memory in its time.
    constexpr std::size_t kMostOutput = 1u << 20;
    std::string output;
    char piece[256];
    bool open = true;
    bool ended = false;
    int code = -1;
    while (Clock::now() < deadline) {
        if (open) {
            platform::os::PipeStatus status = platform::os::PipeStatus::failed;
            const std::size_t n = child->read(piece, sizeof piece, status);
            if (n > 0) {
                // Output past the cap is still read and thrown away. If reading stopped there, the
                // program could block on a full pipe and never reach its exit.
                if (output.size() < kMostOutput)
                    output.append(piece, std::min(n, kMostOutput - output.size()));
                continue;
            }
            if (status == platform::os::PipeStatus::not_ready) {
                std::this_thread::sleep_for(pause);
                continue;
            }
            // A closed or failed pipe ends the reading only. The program may still be running, so
            // the remaining time goes to waiting for its exit code.
            open = false;
        }
        if (child->wait(false, &code)) {
            ended = true;
            break;
        }
        std::this_thread::sleep_for(pause);
    }
    if (!ended) {
        // Differs from the old game: a program past the limit is ended and
        // waited for, so no child is left running behind the launcher.
        child->kill(true);
        child->wait(true, &code);
        return false;
    }
    if (code != 0) return false;
    // Differs from the old game: the answer is the program's answer line, not
    // everything from the first "{" to the last "}", so log lines with braces
    // before or after it cannot spoil it.
    const std::string line = tolvek::answer_line_of_output(output);
    if (line.empty()) return false;
    return tolvek::read_kit_answer(line, answer, nullptr);
}

}  // namespace games

namespace {

namespace fs = std::filesystem;

// A background ask: everything it needs, worked out on the window thread.
struct StatusAsk {
    // Not owned: the launcher record must outlive the thread that uses it.
    Launcher* launcher = nullptr;
    std::int32_t slot = 0;
    std::int32_t game = 0;
    std::string program;
    std::vector<std::string> args;
    std::int32_t limit_ms = 10000;
};

// Korvash 3, the expansion and the first game's rebuild are asked only when
// their program names its version.
bool needs_version_line(std::int32_t game) {
    return game >= 0 && game <= 2;
}

bool ask(std::int32_t game, const std::string& program, tolvek::KitAnswer& answer,
         const std::vector<std::string>& args, std::int32_t limit_ms) {
    // The file is searched before anything is run, so a program without the marker is never
    // started for these games.
    if (needs_version_line(game) && games::read_version_line(program).empty()) return false;
    return games::ask_status(program, answer, args, limit_ms);
}

int status_worker(StatusAsk* raw) {
    // Takes over the job, so it is freed on every way out of the thread.
    const std::unique_ptr<StatusAsk> job(raw);
    Launcher& l = *job->launcher;
    const std::size_t i = static_cast<std::size_t>(job->slot);
    l.status_pending[i] = tolvek::KitAnswer{};
    l.status_pending_ok[i] = ask(job->game, job->program, l.status_pending[i], job->args, job->limit_ms);
    // Stored last: whoever sees true here can read the pending answer and its ok flag, which are
    // complete by then.
    l.status_pending_done[i].store(true);
    return 0;
}

std::string catalog_key(std::int32_t g) {
    return upgrades::update::catalog_game(g).key;
}

// A ready answer is not enough: files that were found but not set up are kept out, so their folder
// is not handed to other programs.
bool ready_and_set_up(const Launcher& l, std::size_t i) {
    const tolvek::KitAnswer& a = l.status[i];
    return l.status_ok[i] && a.files_state == tolvek::FilesState::ready && a.note != kFoundNotSetUpNote;
}

}  // namespace

void start_status_lookup(Launcher& l, std::int32_t game) {
    if (game < 0 || game >= kGameSlots) return;
    const std::size_t i = static_cast<std::size_t>(game);
    // Cleared before the early returns, so a slot that cannot be asked does not keep an old result
    // marked as valid.
    l.status_ok[i] = false;
    l.status_done[i] = false;
    const std::string program = game_program(l, game);
    if (program.empty()) return;
    // A program the search found is not run before the player chose it.
    if (l.link_found[i] && program == l.linked_program[i]) return;
    l.status[i] = tolvek::KitAnswer{};
    if (game == 2) {
        l.kv1_data_folder.clear();
        // Slot 2 is not asked here in background mode; its data folder is cleared and its done
        // flag stays false.
        if (l.status_in_background) return;
    }
    if (l.status_in_background) {
        // Assigning to a std::thread that is still joinable ends the whole program, so an earlier
        // ask is waited for first. Only then is its done flag safe to reset.
        if (l.status_thread[i].joinable()) l.status_thread[i].join();
        l.status_pending_done[i].store(false);
        auto job = std::make_unique<StatusAsk>();
        job->launcher = &l;
        job->slot = game;
        job->game = game;
        job->program = program;
        job->args = status_args(l, game);
        job->limit_ms = l.status_limit_ms;
        try {
            // The job is released only after the thread has started. If the constructor throws,
            // job still owns it and the ask is made below on this thread.
            l.status_thread[i] = std::thread(status_worker, job.get());
            job.release();  // the thread frees it
            return;
        } catch (const std::system_error& e) {
            std::printf("kv3: launcher: games: %s: no thread for its status (%s): asked here\n",
                        catalog_key(game).c_str(), e.what());
        }
    }
    l.status_ok[i] = ask(game, program, l.status[i], status_args(l, game), l.status_limit_ms);
    l.status_done[i] = true;
    if (game == 2) {
        const tolvek::KitAnswer& a = l.status[i];
        // The folder from the answer counts only when the files are ready, set up and setup is
        // above 0; in all other cases the default is used.
        l.kv1_data_folder = ready_and_set_up(l, i) && a.setup > 0 ? a.where : l.opts.kv1_data_default;
    }
    std::printf("kv3: launcher: games: %s: status %s\n", catalog_key(game).c_str(),
                l.status_ok[i]
                    ? tolvek::files_state_name(static_cast<std::int32_t>(l.status[i].files_state)).c_str()
                    : "no answer");
}

// Slots 0 and 1 are told their data folder, and others the folders of the games they need. An
// empty list means the program is asked with --status alone.
std::vector<std::string> status_args(Launcher& l, std::int32_t game) {
    if (game < 0) return {};
    if (game == 0 || game == 1) {
        const std::string folder = game == 0 ? l.opts.data_folder : expansion_data_folder(l);
        if (folder.empty()) return {};
        return {"--write-dir", folder};
    }
    return with_args(l, game);
}

// For a game that needs slot 0, installed at /games/kv3, this gives "--with" and
// "korv3=/games/kv3". A need whose folder is not known is left out, so the program is still asked,
// with fewer arguments.
std::vector<std::string> with_args(const Launcher& l, std::int32_t game) {
    std::vector<std::string> out;
    if (game < 0 || static_cast<std::uint32_t>(game) >= upgrades::update::run_game_count()) return out;
    for (const std::string& key : upgrades::update::run_game(game).needs) {
        std::int32_t m = -1;
        if (!upgrades::update::run_game_index(key, m) || m < 0 || m >= kGameSlots) continue;
        std::string folder;
        if (m == 0) {
            if (l.korv3_install_known) folder = l.korv3_install_folder;
        } else if (m == 1) {
            folder = l.vr_folder;
        } else if (ready_and_set_up(l, static_cast<std::size_t>(m))) {
            folder = l.status[static_cast<std::size_t>(m)].where;
        }
        const std::string name = games::kit_key(m);
        if (folder.empty() || name.empty()) continue;
        out.push_back("--with");
        out.push_back(name + "=" + folder);
    }
    return out;
}

std::string expansion_usual_folder() {
    if (std::getenv("KV3_USUAL_FOLDER")) {
        // Trailing separators must go first: parent_path of "/t/Korvash 3/" is "/t/Korvash 3", but
        // without the slash it is "/t", which gives "/t/Varrow's Reach". The size test keeps a
        // bare root from becoming empty.
        std::string korv3 = usual_data_folder("Korvash 3");
        while (korv3.size() > 1 && (korv3.back() == '/' || korv3.back() == '\\')) korv3.pop_back();
        if (korv3.empty()) return {};
        return platform::u8text(platform::u8path(korv3).parent_path() / "Varrow's Reach");
    }
    // Worked out once per run, while the branch above follows the environment on each call.
    static const std::string usual = usual_data_folder("Varrow's Reach");
    return usual;
}

// The result is kept in l.opts.vr_data_folder, so later calls do not read the pointer again. If no
// usual folder is known it stays empty, and the next call tries once more.
std::string expansion_data_folder(Launcher& l) {
    if (l.opts.vr_data_folder.empty()) {
        const std::string usual = expansion_usual_folder();
        if (!usual.empty()) {
            const tolvek::DataFolderPointer p = tolvek::read_data_folder_pointer(usual, own::data_game());
            // A pointer to a folder that is no usable data folder leaves the usual one.
            l.opts.vr_data_folder = p.pointed && !p.problem.empty() ? usual : p.folder;
        }
    }
    return l.opts.vr_data_folder;
}

}  // namespace sdlfe
