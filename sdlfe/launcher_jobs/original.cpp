// The original game files: the offer sentence, their download from the
// signed setup catalog's sources as a job, and the download removed once it
// has served.

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/os/utf8_path.h"
#include "sdlfe/launcher_games/jobs.h"
#include "sdlfe/launcher_jobs/jobs.h"
#include "tolvek/download/original_files.h"

namespace sdlfe {

namespace {

std::string last_part(const std::string& path) {
    const std::size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

}  // namespace

own::Result original_job(const std::vector<tolvek::OriginalSource>& sources, const std::string& folder,
                         bool allow_file, const Work::Report& progress) {
    const tolvek::sdl::InstallResult got =
        tolvek::sdl::fetch_original(sources, folder, allow_file, [&](const tolvek::sdl::Progress& p) {
            return progress(own::Progress{p.stage, p.fraction, p.detail});
        });
    own::Result r;
    r.ok = got.ok;
    r.cancelled = got.stopped;
    r.message = got.message;
    r.path = got.path;
    return r;
}

void get_original(Launcher& l) {
    if (l.originals.empty() || l.originals_mark_folder.empty()) return;
    const std::string title = "GETTING THE ORIGINAL GAME FILES";
    // Differs from the old game: a press while a job runs is refused with its sentence; the new job
    // would have replaced the running one, stopping it from the window thread.
    if (!no_job_running(l, title)) return;
    start_job(
        l, WorkKind::original, title,
        [sources = l.originals, folder = l.originals_mark_folder, allow_file = l.originals_from_setting](
            const Work::Report& progress) { return original_job(sources, folder, allow_file, progress); });
}

std::string original_offer(Launcher& l) {
    if (l.originals.empty()) return std::string();
    const tolvek::OriginalSource& source = l.originals.front();
    char size[48];
    std::snprintf(size, sizeof size, "%.0f MB", static_cast<double>(source.size) / 1e6);
    const std::string from = source.note.empty() ? std::string() : " from " + source.note;
    const std::string lead = !l.opts.files_problem.empty()
                                 ? l.opts.files_problem
                                 : "No copy of " +
                                       std::string(l.current_game == 1 ? "Varrow's Reach" : "Korvash 3") +
                                       " was found on this computer.";
    return lead + " Download the original game files" + from + " (" + size + ")?";
}

void drop_original_download(Launcher& l) {
    if (l.original_download.empty()) return;
    std::error_code ec;
    std::filesystem::remove(platform::u8path(l.original_download), ec);
    std::printf("kv3: launcher: original: %s deleted\n", last_part(l.original_download).c_str());
    l.original_download.clear();
}

}  // namespace sdlfe
