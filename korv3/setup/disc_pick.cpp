/*
 * Settles where a setup step reads the disc from, trying the cheapest answer first. A source that
 * looks readable as it stands is accepted at once; otherwise it is searched, and a matching disc
 * is either read in the folder where it was found or unpacked into staging. A find that does not
 * fit is refused with one sentence, the scan's log going into the details.
 */
#include "korv3/setup/disc_pick.h"

#include <system_error>

#include "draxel/qpaths/mounts.h"
#include "platform/os/utf8_path.h"
#include "tolvek/staging/swap.h"

namespace korv3::setup {

namespace {

namespace fs = std::filesystem;

constexpr const char* kCancelled = "Cancelled. Nothing was changed.";

std::string last_part(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

}  // namespace

bool disc_pick(const std::string& source, bool expansion, const fs::path& staging, DiscPick& pick,
               Result& result, const ProgressFn& progress) {
    pick.path = source;
    const std::string extension = lower(platform::u8text(platform::u8path(source).extension()));
    const std::string name = last_part(source);
    std::error_code ec;
    const bool folder = fs::is_directory(fs::status(platform::u8path(source), ec));
    if (folder) {
        // Either name is enough, so a folder that holds only the movies skips the search too.
        if (!korv3::find_ignoring_case(source, "DATA1.HDR").empty() ||
            !korv3::find_ignoring_case(source, "video").empty())
            return true;
    } else {
        if (extension == ".cue" || extension == ".iso" || extension == ".img") return true;
        std::error_code again;
        // A path that is neither a folder nor a regular file, a missing one included, has nothing
        // to search and is passed on as given.
        if (!fs::is_regular_file(fs::status(platform::u8path(source), again))) return true;
    }

    const source::Found found =
        source::look_for_game(source, [&](double fraction, const std::string& detail) {
            // The search fills the first fifth of the bar and the unpacking goes from 0.2 to 0.8:
            // halfway through the unpacking the bar shows 0.2 + 0.6 * 0.5 = 0.5.
            return progress(Progress{"Looking in " + name, fraction * 0.2, detail});
        });
    if (found.stopped) {
        result.cancelled = true;
        result.message = kCancelled;
        return false;
    }
    const source::GameCode wanted = expansion ? source::vr : source::kv3;
    if (found.kind == 2 && found.game == wanted) {
        if (found.in_folder) {
            pick.path = found.path;
            return true;
        }
        // The empty path tells the caller to look at pick.staged instead, so it is cleared before
        // the unpacking starts.
        pick.path.clear();
        tolvek::remove_tree(staging);
        pick.staged = stage_or_discard(
            found, platform::u8text(staging), "", [&](double fraction, const std::string& entry) {
                return progress(Progress{"Reading " + name, 0.2 + 0.6 * fraction, entry});
            });
        if (pick.staged.ok) return true;
        result.details = found.scan_log + pick.staged.message + "\n";
        result.cancelled = pick.staged.code == StagedDisc::cancelled;
        result.message = pick.staged.code == StagedDisc::cancelled ? kCancelled
                         : pick.staged.code == StagedDisc::no_space
                             ? "There is not enough free space to unpack " + name + "."
                             : name + " could not be read: it may be damaged or incomplete.";
        return false;
    }
    // A folder without a disc in it still goes to the step under its own path. A folder is refused
    // below only when it holds the wrong game's disc.
    if (found.kind != 2 && folder) return true;

    result.details = found.scan_log;
    if (found.kind == 2) {
        result.message = name +
                         (found.game == source::kv3  ? " holds Korvash 3's disc"
                          : found.game == source::vr ? " holds Varrow's Reach's disc"
                                                     : " holds another disc") +
                         (expansion ? ", not Varrow's Reach's." : ", not Korvash 3's.");
    } else if (found.kind == 1) {
        result.message = name + " is an installed copy, which has no disc's music or movies in it.";
    } else {
        result.message = name + " has no disc of the game in it.";
    }
    return false;
}

}  // namespace korv3::setup
