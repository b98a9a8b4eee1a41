/*
 * Fetches the Windows Setup of a release into a folder and reports the outcome as one
 * UpdateDownload. The asset is picked and its name vetted first, because that name is joined to
 * the folder to make the target path. download_checked then does the fetching and the checksum
 * work, and the switch turns its kind into flags and a sentence for the player. Only a downloaded
 * result sets ok and file; a cancel sets its own flag, and other outcomes leave just a message.
 */
#include "sdlfe/update/update_download.h"

#include <filesystem>
#include <system_error>

#include "platform/os/utf8_path.h"
#include "sdlfe/update/download_checked.h"
#include "sdlfe/update/test_doors.h"
#include "tolvek/files/kit_paths.h"

namespace fs = std::filesystem;

namespace sdlfe {

namespace {

// A plain file name: no separator, no "..", no drive colon.
bool plain_file_name(const std::string& name) {
    // The colon is refused along with both slashes, so "C:setup.exe" fails as surely as "a/b.exe".
    // Two dots in a row fail anywhere in the name, so "setup..exe" is refused too.
    return !name.empty() && name.find_first_of("/\\:") == std::string::npos &&
           name.find("..") == std::string::npos;
}

}  // namespace

UpdateDownload download_launcher_update(const upgrades::update::Release& release, const std::string& folder,
                                        const FractionProgress& progress) {
    // True only while the test door KV3_UPDATE_API is open; it is handed on to download_checked.
    const bool allow_file = launcher_test_door("KV3_UPDATE_API") != nullptr;
    UpdateDownload result;
    auto asset = release.asset_for(upgrades::update::windows);
    // Differs from the old game: the asset's name becomes part of a path, so only a plain file name counts.
    if (asset && !plain_file_name(asset->name)) asset.reset();
    // Reached both when the release has no Windows asset and when its name was refused above, so
    // the two share one message.
    if (!asset) {
        result.message = std::string("This release has no ") +
                         upgrades::update::platform_name(upgrades::update::windows) + " to download.";
        return result;
    }
    // With an error_code, create_directories reports a failure without throwing, and a folder that
    // already exists is no error.
    std::error_code ec;
    fs::create_directories(platform::u8path(folder), ec);
    const std::string file =
        tolvek::path_text_or(platform::u8path(folder) / platform::u8path(asset->name), "");
    const FetchResult fetched =
        download_checked(release, asset->name, file, progress, allow_file, "update download");
    switch (fetched.kind) {
        case FetchResult::downloaded:
            result.ok = true;
            result.file = file;
            result.message = "Downloaded and checked: " + asset->name + ".";
            break;
        case FetchResult::cancelled:
            result.cancelled = true;
            result.message = "The download was cancelled. Nothing was installed.";
            break;
        case FetchResult::no_sums:
            result.message =
                "This release has no SHA256SUMS to check the download against, so nothing was downloaded.";
            break;
        case FetchResult::sums_unreadable:
            result.message = "Could not download the release's SHA256SUMS: " + fetched.error + ".";
            break;
        case FetchResult::no_sums_line:
            result.message =
                "The release's SHA256SUMS has no line for " + asset->name + ", so nothing was downloaded.";
            break;
        case FetchResult::download_failed:
            result.message = "The download stopped: " + fetched.error + ". Nothing was installed.";
            break;
        case FetchResult::mismatch:
            result.message =
                "The download did not match its checksum, so nothing was installed. Try again; if it happens "
                "again, "
                "download it from the release's page.";
            break;
        case FetchResult::sums_unsigned:
            result.message =
                "SHA256SUMS not signed by the game: nothing downloaded.";
            break;
    }
    return result;
}

}  // namespace sdlfe
