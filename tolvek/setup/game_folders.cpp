#include "tolvek/setup/game_folders.h"

#include <ctime>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <utility>

#include "platform/os/regular_file.h"
#include "tolvek/files/kit_paths.h"

namespace tolvek {
namespace {

namespace fs = std::filesystem;

std::mutex& copier_mutex() {
    static std::mutex m;
    return m;
}

SharedCopier& copier_slot() {
    static SharedCopier copier;
    return copier;
}

// The value of "key=" in the mark's text, or empty.
std::string mark_value(const std::string& text, std::string_view key) {
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string_view line(text.data() + at, end - at);
        if (line.starts_with(key) && line.size() > key.size() && line[key.size()] == '=')
            return std::string(line.substr(key.size() + 1));
        at = end + 1;
    }
    return {};
}

}  // namespace

bool game_folder_record(const std::string& folder, const std::string& short_key, std::string& reason) {
    reason.clear();
    const fs::path dir(folder);
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec || !fs::is_directory(fs::symlink_status(dir, ec))) {
        reason = folder + " cannot be a game's folder: it is not a folder";
        return false;
    }
    const fs::path mark = dir / kGameFolderMark;
    const std::string held = mark_value(read_file_text(mark), "game");
    if (!held.empty() && held != short_key) {
        reason = folder + " is the folder of another game (" + held + ")";
        return false;
    }
    if (held == short_key) return true;
    const std::string text =
        "# The folder of one game; the kit keeps its files here.\ngame=" + short_key + "\n";
    if (!platform::replace_file(mark, text, ".part")) {
        reason = folder + " could not be marked as the game's folder";
        return false;
    }
    return true;
}

std::string install_game_folder(const std::string& install_folder, const sdl::SetupOptions& options) {
    if (install_folder.empty()) return options.write_dir;
    const fs::path parent = fs::path(install_folder).parent_path();
    std::error_code ec;
    if (!parent.empty() && fs::is_regular_file(fs::symlink_status(parent / kGameFolderMark, ec)))
        return path_text_or(parent, options.write_dir);
    return options.write_dir;
}

bool write_shared_source_mark(const std::string& folder, const std::string& sha256, const std::string& name,
                              const std::string& copied_from, std::string& error) {
    error.clear();
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    char stamp[32] = {};
    if (!gmtime_r(&now, &utc) || std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc) == 0) {
        error = "the source record could not be written";
        return false;
    }
    std::string text = "# Where this game's original files came from.\nsha256=" + sha256 + "\nname=" + name +
                       "\nat=" + stamp + "\n";
    if (!copied_from.empty()) text += "copied_from=" + copied_from + "\n";
    if (!platform::replace_file(fs::path(folder) / kSharedSourceMark, text, ".part")) {
        error = "the source record could not be written";
        return false;
    }
    return true;
}

sdl::InstallResult copy_shared_original(const std::vector<SourceFiles>& sources, const std::string& short_key,
                                        const std::string& install_folder,
                                        const std::vector<std::string>& skip, const CopiedCheck& check,
                                        const CopyingProgress& progress, std::vector<std::string>& notes) {
    if (sources.empty() || install_folder.empty()) return {};
    SharedCopier copier;
    {
        std::lock_guard lock(copier_mutex());
        copier = copier_slot();
    }
    if (!copier) return {};
    return copier(sources, short_key, install_folder, skip, check, progress, notes);
}

void set_shared_copier(SharedCopier copier) {
    std::lock_guard lock(copier_mutex());
    copier_slot() = std::move(copier);
}

}  // namespace tolvek
