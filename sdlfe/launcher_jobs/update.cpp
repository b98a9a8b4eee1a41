// The launcher's own update: the chosen release's Setup downloaded through the
// check against the release's signed SHA256SUMS, then started.

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "platform/os/utf8_path.h"
#include "sdlfe/launcher_jobs/jobs.h"
#include "sdlfe/update/release_homes.h"
#include "sdlfe/update/update_download.h"

namespace sdlfe {

std::string update_stage(const upgrades::update::Release& release) {
    std::string version = release.tag;
    if (version.size() > 1 && version[0] == 'v' && std::isdigit(static_cast<unsigned char>(version[1])))
        version.erase(0, 1);
    return "Downloading Korvash 3 Vevazur " + version;
}

own::Result update_job(const upgrades::update::Release& release, const std::string& download_folder,
                       std::shared_ptr<std::string> restart, const Work::Report& progress) {
    own::Result r;
    const std::string stage = update_stage(release);
    // Differs from the old game: the Setup is only ever had through the download that checks it against
    // the release's SHA256SUMS and that file's signature; a release without them starts nothing.
    const UpdateDownload download = download_launcher_update(release, download_folder, [&](double x) {
        return progress(own::Progress{stage, x * 0.9, ""});
    });
    r.ok = download.ok;
    r.cancelled = download.cancelled;
    r.message = download.message;
    if (!download.ok) return r;
    std::printf("kv3: launcher: update: %s\n", download.message.c_str());
    (void)progress(own::Progress{"Installing", 0.95, ""});
    // Where files carry a mode, the checked Setup is made runnable by this user alone before it starts.
    std::error_code ec;
    std::filesystem::permissions(platform::u8path(download.file), std::filesystem::perms::owner_exec,
                                 std::filesystem::perm_options::add, ec);
    const tolvek::Outcome setup = run_new_setup(download.file);
    r.ok = setup.ok;
    r.message = setup.text;
    if (restart) *restart = setup.folder;
    return r;
}

}  // namespace sdlfe
