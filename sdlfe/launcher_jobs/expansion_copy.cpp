// The expansion's copy in use: recorded, the launcher's own earlier copy in
// the expansion's data folder tidied away once it is no longer used, and the
// sentence that says what the copy lacks.

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/os/utf8_path.h"
#include "sdlfe/launcher/settings_key.h"
#include "sdlfe/launcher_games/uninstall.h"
#include "sdlfe/launcher_installs/status.h"
#include "sdlfe/launcher_jobs/jobs.h"

namespace sdlfe {

namespace {

namespace fs = std::filesystem;

bool same_folder(const std::string& a, const std::string& b) {
    std::error_code ec;
    const bool same = fs::equivalent(platform::u8path(a), platform::u8path(b), ec);
    return !ec && same;
}

// The earlier copy `earlier` is no longer used: removed when it is the
// launcher's own, left when it is a link.
void tidy_earlier_copy(const std::string& earlier) {
    std::error_code ec;
    const fs::file_status mark = fs::symlink_status(platform::u8path(earlier) / "kv3-install.txt", ec);
    if (!fs::exists(mark)) return;
    const char* line = "kv3: launcher: the earlier Varrow's Reach copy in %s is no longer used: %s\n";
    if (games::is_link_or_junction(earlier)) {
        std::printf(line, earlier.c_str(), "left: it is a link");
        return;
    }
    // Differs from the old game: only an install record that is a file of its own marks the copy as the
    // launcher's; a link or a folder of that name could have been put there to have another folder
    // removed. The removal itself never follows a link inside the copy.
    if (!fs::is_regular_file(mark)) {
        std::printf(line, earlier.c_str(), "left: its kv3-install.txt is not a file");
        return;
    }
    std::printf(line, earlier.c_str(), "removed");
    fs::remove_all(platform::u8path(earlier), ec);
}

}  // namespace

std::string expansion_quality_words(Launcher& l) {
    std::string words = "Using Varrow's Reach at " + l.vr_folder;
    if (l.vr_music_lacking && l.vr_sounds_lacking)
        words += ". No music, low-quality sounds.";
    else if (l.vr_music_lacking)
        words += ". No music.";
    else if (l.vr_sounds_lacking)
        words += ". Low-quality sounds.";
    return words;
}

void settle_expansion_copy(Launcher& l, const std::string& folder, const std::string& text) {
    const std::string old = l.vr_folder;
    l.vr_folder = folder;
    l.opts.vr_install_value = folder;
    l.vr_offered.clear();
    write_settings_key(l.opts.data_folder, "vr_install", folder);
    l.message = text;
    l.message_good = true;
    const std::string data = expansion_data_folder(l);
    if (!data.empty() && !old.empty()) {
        const std::string earlier = platform::u8text(platform::u8path(data) / "install");
        if (same_folder(old, earlier) && !same_folder(folder, earlier)) tidy_earlier_copy(earlier);
    }
    launcher_steps().lookup_sound_quality(l);
    l.screen = screen_main;
    launcher_steps().build_screen(l);
    // The start the player asked for goes on with the copy now known.
    if (l.press_expansion_again) {
        l.press_expansion_again = false;
        launcher_steps().activate(l, 2);
    }
}

}  // namespace sdlfe
