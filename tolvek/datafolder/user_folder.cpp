/*
 * Picks the folder for a user's files in a fixed order: the portable folder when the shared record
 * calls it usable, else a place under the application data folder. family_folder only builds that
 * name, while user_folder also makes the folder and tries it out. The questions about writing come
 * down to write_probe, which creates a real file and removes it. The record is one unguarded
 * static, so set_portable_state has to run before other threads read it.
 */
#include "tolvek/datafolder/user_folder.h"

#include <fcntl.h>
#include <unistd.h>
#ifdef _WIN32
#include <io.h>
#include <process.h>
// Windows' descriptors are not inherited unless asked for.
#define O_CLOEXEC _O_NOINHERIT
#endif

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "platform/os/known_folder.h"
#include "platform/os/regular_file.h"
#include "platform/os/utf8_path.h"
#include "tolvek/files/join_path.h"
#include "tolvek/files/kit_paths.h"

namespace fs = std::filesystem;

namespace tolvek {

namespace {

// Built on the first call, so it is ready even for a caller that runs during static
// initialisation.
PortableState& portable_record() {
    static PortableState state;
    return state;
}

// Unset gives nullopt and set-but-empty gives an empty string; the callers here treat both as
// naming nothing.
std::optional<std::string> env(const char* name) {
    const char* v = std::getenv(name);
    if (!v) return std::nullopt;
    return std::string(v);
}

bool write_all(int fd, std::size_t size) {
    const std::string block(4096, 'x');
    while (size > 0) {
        const std::size_t want = size < block.size() ? size : block.size();
        const ssize_t n = ::write(fd, block.data(), want);
        if (n < 0 && errno == EINTR) continue;
        // A result of 0 would leave `size` unchanged and the loop without an end, so it counts as
        // failure.
        if (n <= 0) return false;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

const PortableState& portable_state() {
    return portable_record();
}

void set_portable_state(const PortableState& state) {
    portable_record() = state;
}

std::string xdg_data_base(const std::optional<std::string>& xdg_data_home,
                          const std::optional<std::string>& home) {
    // A relative value such as "data" is passed over and HOME decides. The emptiness test has to
    // come before front().
    if (xdg_data_home && !xdg_data_home->empty() && xdg_data_home->front() == '/') return *xdg_data_home;
    if (home && !home->empty()) return join_path(*home, ".local/share");
    return {};
}

std::string appdata_folder() {
    const std::optional<std::string> appdata = env("APPDATA");
    if (appdata && !appdata->empty()) return *appdata;
    std::string known = platform::os::known_folder(platform::os::KnownFolder::roaming_app_data);
    if (!known.empty()) return known;
#ifdef _WIN32
    // HOME, where Windows has it at all, is no place for the roaming data.
    return {};
#else
    std::string base = xdg_data_base(env("XDG_DATA_HOME"), env("HOME"));
    std::string utf8;
    return path_utf8(platform::u8path(base), utf8) ? utf8 : std::string();
#endif
}

std::string family_folder() {
    const PortableState& portable = portable_state();
    // Asks `usable`, not `on`: a portable folder that cannot be written falls through to the
    // application data folder.
    if (portable.usable) return portable.folder;
    const std::string appdata = appdata_folder();
    if (appdata.empty()) return {};
    return join_path(appdata, kFamilyFolderName);
}

std::string user_folder(std::string_view game, std::string* note) {
    const PortableState& portable = portable_state();
    if (portable.usable) return portable.folder;
    const std::string appdata = appdata_folder();
    if (appdata.empty()) {
        if (note)
            *note =
                "the system names no folder for the game's settings and saves, and no other could be named";
        return {};
    }
    const std::string candidate = join_path(join_path(appdata, kFamilyFolderName), game);
    std::vector<std::string> failed;
    if (make_and_probe(platform::u8path(candidate), failed)) {
        if (note) *note = "the system named no folder for the game's settings and saves; using " + candidate;
        return candidate;
    }
    if (note) {
        *note = "the system names no folder for the game's settings and saves, and " + candidate +
                " cannot be made or written";
    }
    return {};
}

bool write_probe(const fs::path& folder, std::string_view stem, std::size_t size) {
    // Shared by all calls in the process; with the process id it keeps threads and processes
    // apart, as in "stem-812-0", then "stem-812-1".
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 64; ++attempt) {
        std::string name(stem);
        name += '-';
        name += std::to_string(::getpid());
        name += '-';
        name += std::to_string(counter.fetch_add(1));
        const fs::path probe = folder / platform::u8path(name);
        if (platform::file_fault(platform::FileOp::make_file, probe)) return false;
        // Differs from the old game: a new file of a unique name, never a player's file cut to nothing.
        const int fd =
            platform::u8open(platform::u8text(probe), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            // Only a taken name is worth another try; other errors end the probe at once.
            if (errno == EEXIST) continue;
            return false;
        }
        bool ok = write_all(fd, size) && !(size > 0 && platform::file_fault(platform::FileOp::write, probe));
        // close stands first so that the descriptor is released even after a failed write; its own
        // error counts too, since a delayed write error can appear there.
        ok = ::close(fd) == 0 && ok;
        // Removed after the close, because Windows may refuse to delete an open file.
        platform::u8remove(platform::u8text(probe));
        return ok;
    }
    return false;
}

bool can_write_folder(const fs::path& folder) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec) || ec) return false;
    return write_probe(folder, ".tolvek-write-probe", 0);
}

bool can_write_path(std::string_view text) {
    if (text.empty()) return false;
    fs::path at = platform::u8path(text);
    while (!at.empty()) {
        std::error_code ec;
        const fs::file_status st = fs::status(at, ec);
        // The first existing ancestor decides. For "/a/b/c" where only "/a" exists, "/a" is
        // probed; if it is a file, the answer is false.
        if (!ec && fs::exists(st)) return can_write_folder(at);
        const fs::path up = at.parent_path();
        // A root is its own parent, so without this test the walk would never end.
        if (up == at) return false;
        at = up;
    }
    return false;
}

bool make_and_probe(const fs::path& folder, std::vector<std::string>& failed) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    // The result of create_directories is not consulted: the probe decides, for a new folder and
    // an existing one alike.
    if (can_write_folder(folder)) return true;
    failed.push_back(path_text_or(folder, folder.string()));
    return false;
}

}  // namespace tolvek
