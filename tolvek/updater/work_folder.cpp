#include "tolvek/updater/work_folder.h"

#include "tolvek/download/setup_catalog.h"

namespace tolvek::sdl {

std::string update_download_mark(const std::string& base, const UpdateSource& source, std::string& error) {
    // Differs from the old game: the folder's predictable name in the shared temp folder is guarded as the
    // original files' folder is (this user's own, private, never a link).
    return claim_kit_folder(base, "tolvek-update-" + source.identity.game, kUpdateDownloadMark,
                            kUpdateDownloadMarkText, error);
}

}  // namespace tolvek::sdl
