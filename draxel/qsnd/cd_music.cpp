#include "draxel/qsnd/cd_music.h"

#include <cstdio>
#include <utility>

#include "draxel/qerror/qerr.h"

namespace qsnd {

namespace {

constexpr std::uint32_t kNoteKind = 256;
constexpr const char* kCdSource = "qsnd_cd";

constinit CdState g_state;

struct Player {
    platform::Files* files = nullptr;
    platform::MusicOutput* output = nullptr;
    std::string folder = "music";
};

Player& player() {
    static Player p;
    return p;
}

bool looping(std::int32_t mode) {
    return mode == 5 || mode == 6;
}

}  // namespace

CdState& cd_state() {
    return g_state;
}

void music_setup(platform::Files* files, platform::MusicOutput* output, std::string folder) {
    Player& p = player();
    p.files = files;
    p.output = output;
    p.folder = std::move(folder);
}

std::string music_track_path(std::int32_t track) {
    Player& p = player();
    if (track < 1 || track > 99 || p.files == nullptr) return {};
    static constexpr const char* kExtensions[] = {"ogg", "flac", "wav", "mp3"};
    for (const char* extension : kExtensions) {
        char name[32];
        std::snprintf(name, sizeof name, "/track%02d.%s", static_cast<int>(track), extension);
        std::string path = p.folder + name;
        if (p.files->exists(path.c_str())) return path;
    }
    return {};
}

bool music_start_track(std::int32_t track) {
    Player& p = player();
    const std::string path = music_track_path(track);
    if (!path.empty() && p.output != nullptr && p.output->play(path)) return true;
    qerr::report(kNoteKind, kCdSource, 279, "cannot play track");
    return false;
}

void music_next() {
    CdState& s = g_state;
    if ((s.flags & kCdOpen) == 0 || s.play_mode <= 1) return;
    const std::int64_t next = std::int64_t{s.current_track} + 1;
    if (next < s.end_track && !music_track_path(static_cast<std::int32_t>(next)).empty()) {
        s.current_track = static_cast<std::int32_t>(next);
        music_start_track(s.current_track);
        return;
    }
    if (looping(s.play_mode)) {
        // The looped track starts again; the range is that one track.
        if (Player& p = player(); p.output != nullptr) p.output->stop();
        s.requested_track = s.current_track;
        s.end_track = s.current_track + 1;
        if (music_start_track(s.current_track)) s.play_mode = 6;
    }
    // Otherwise the music has ended.
}

}  // namespace qsnd
