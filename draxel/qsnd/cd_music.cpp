/*
 * Finds the numbered music files, opens a player over them and moves through a range of tracks.
 * music_setup has to come before music_open, because the scan for files and the playing go through
 * the pointers it stores. The range and mode live in one shared state record, while the pointers,
 * folder and name table live in a separate private one. A play request sets the current track and
 * the end of the range, and the end-of-track entry points later advance within that range or
 * restart a looped track.
 */
#include "draxel/qsnd/cd_music.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <utility>

#include "draxel/qerror/qerr.h"
#include "draxel/qreader/node.h"
#include "draxel/qutil/game_rand.h"

namespace qsnd {

namespace {

constexpr std::uint32_t kNoteKind = 256;
constexpr const char* kCdSource = "qsnd_cd";

constinit CdState g_state;

struct Player {
    platform::Files* files = nullptr;
    platform::MusicOutput* output = nullptr;
    std::string folder = "music";
    std::vector<TrackEntry> table;
};

// Built on first use, as its string and vector need run-time construction; the plain state record
// above is ready before any code runs.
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

// Element 0 of a list's array holds the item count plus one, so (name 4) has 3 there and the walks
// run from 1 to below that value. A name given twice makes two entries, and music_track_for takes
// the first.
std::vector<TrackEntry> read_cd_tracks(const qrdr::Node* tracks) {
    std::vector<TrackEntry> table;
    if (tracks == nullptr || tracks->type != qrdr::kList || tracks->value.list == nullptr) return table;
    const qrdr::Node* items = tracks->value.list;
    for (std::int32_t i = 1; i < items[0].value.i; ++i) {
        const qrdr::Node& item = items[i];
        // An item that is no list of a name and its tracks is skipped.
        if (item.type != qrdr::kList || item.value.list == nullptr || item.value.list[0].value.i < 3)
            continue;
        const qrdr::Node* pair = item.value.list;
        if (pair[1].type != qrdr::kText || pair[1].value.text == nullptr) continue;
        TrackEntry entry;
        entry.name = pair[1].value.text;
        const qrdr::Node& what = pair[2];
        if (what.type == qrdr::kWhole) {
            // A single number becomes a list of one, so the look-up handles both forms alike.
            entry.tracks.push_back(what.value.i);
        } else if (what.type == qrdr::kList && what.value.list != nullptr) {
            const qrdr::Node* numbers = what.value.list;
            for (std::int32_t n = 1; n < numbers[0].value.i; ++n) entry.tracks.push_back(numbers[n].value.i);
        } else {
            continue;
        }
        table.push_back(std::move(entry));
    }
    return table;
}

// Does not touch the play state: music already running on the old output is not stopped here, and
// the player is not opened.
void music_setup(platform::Files* files, platform::MusicOutput* output, std::string folder) {
    Player& p = player();
    p.files = files;
    p.output = output;
    p.folder = std::move(folder);
}

// The disk is asked anew on each call, and the order of the extensions decides: with both
// track04.ogg and track04.mp3 present, track 4 gives the ogg.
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

// Leaves the state record alone, so the callers set the current track and the mode themselves.
bool music_start_track(std::int32_t track) {
    Player& p = player();
    const std::string path = music_track_path(track);
    if (!path.empty() && p.output != nullptr && p.output->play(path)) return true;
    qerr::report(kNoteKind, kCdSource, 279, "cannot play track");
    return false;
}

bool music_open(std::vector<TrackEntry> table) {
    CdState& s = g_state;
    if (s.flags & kCdOpen) return true;
    // Set before the scan because music_close resets the state record through halt only while this
    // bit is on; a failed open thus ends with a cleared record and the bit off again.
    s.flags |= kCdOpen;
    std::int32_t count = 0;
    for (std::int32_t n = 1; n <= 99; ++n) {
        // Keeps the highest number found, not how many files there are: files 1, 2 and 7 give 7.
        if (!music_track_path(n).empty()) count = n;
    }
    if (count == 0) {
        music_close();
        return false;
    }
    s.track_count = count;
    s.requested_track = 0;
    s.current_track = 0;
    s.end_track = 0;
    player().table = std::move(table);
    return true;
}

namespace {

// Stops the output and forgets the tracks; the player stays open.
void halt(CdState& s) {
    if (Player& p = player(); p.output != nullptr) p.output->stop();
    s.play_mode = 0;
    s.requested_track = 0;
    s.current_track = 0;
    s.end_track = 0;
}

}  // namespace

void music_close() {
    CdState& s = g_state;
    if (s.flags & kCdOpen) halt(s);
    s.flags &= ~kCdOpen;
    player().table.clear();
}

// Unlike music_close, this keeps the open bit and the name table, so music_play works again
// straight away.
bool music_stop() {
    CdState& s = g_state;
    if ((s.flags & kCdOpen) == 0) return false;
    halt(s);
    return true;
}

bool music_play(std::int32_t track, std::int32_t mode) {
    CdState& s = g_state;
    if ((s.flags & kCdOpen) == 0) return false;
    // Asking again for the running track must not start it over; mode 6 is let through and does
    // restart it.
    if (mode != 6 && track == s.requested_track) return true;
    if (Player& p = player(); p.output != nullptr) p.output->stop();
    s.requested_track = track;
    s.current_track = track;
    const bool one_track = mode == 2 || looping(mode);
    // Differs from the old game: the end is computed without overflow for the largest track numbers.
    const std::int64_t end = one_track ? std::int64_t{track} + 1 : std::int64_t{s.track_count} + 1;
    s.end_track = static_cast<std::int32_t>(std::min<std::int64_t>(end, INT32_MAX));
    if (!music_start_track(track)) return false;
    s.play_mode = mode;
    return true;
}

bool music_pause() {
    CdState& s = g_state;
    if ((s.flags & kCdOpen) == 0 || s.play_mode <= 1) return false;
    if (Player& p = player(); p.output != nullptr) p.output->pause();
    // The old mode is overwritten here and kept nowhere, so the caller has to remember it for
    // music_resume. While the mode is 1, both end-of-track entry points do nothing.
    s.play_mode = 1;
    return true;
}

bool music_resume(std::int32_t mode) {
    CdState& s = g_state;
    if ((s.flags & kCdOpen) == 0 || s.play_mode != 1) return false;
    if (Player& p = player(); p.output != nullptr) p.output->resume();
    s.play_mode = mode;
    return true;
}

void music_set_volume(std::uint32_t left, std::uint32_t right) {
    Player& p = player();
    if ((g_state.flags & kCdOpen) == 0 || p.output == nullptr) return;
    p.output->set_volume(left, right);
}

std::int32_t music_track_for(const char* name) {
    if (name == nullptr) return 0;
    const std::string_view wanted(name);
    for (const TrackEntry& entry : player().table) {
        if (entry.name != wanted) continue;
        const std::size_t n = entry.tracks.size();
        if (n == 0) return 0;
        if (n == 1) return entry.tracks[0];
        const auto r = static_cast<std::size_t>(korv3::game_rand());
        // Scales a random number from 0 to 32767 to an index from 0 to n - 1: with 3 tracks, 20000
        // gives 60000 / 32768 = 1, the second track.
        return entry.tracks[n * r / 32768];
    }
    return 0;
}

namespace {

// The looped track starts again; the range is that one track.
void restart_loop(CdState& s) {
    if (Player& p = player(); p.output != nullptr) p.output->stop();
    s.requested_track = s.current_track;
    s.end_track = s.current_track + 1;
    if (music_start_track(s.current_track)) s.play_mode = 6;
}

}  // namespace

void music_next() {
    CdState& s = g_state;
    if ((s.flags & kCdOpen) == 0 || s.play_mode <= 1) return;
    const std::int64_t next = std::int64_t{s.current_track} + 1;
    // A number without a file ends the run just as the end of the range does. For a looped track
    // the end is current + 1, so this test fails and the restart below is reached: track 4 has end
    // 5, and 5 < 5 is false.
    if (next < s.end_track && !music_track_path(static_cast<std::int32_t>(next)).empty()) {
        s.current_track = static_cast<std::int32_t>(next);
        music_start_track(s.current_track);
        return;
    }
    if (looping(s.play_mode)) restart_loop(s);
    // Otherwise the music has ended.
}

// Does not advance through a range; that is left to music_next.
void music_track_ended(std::int32_t code) {
    CdState& s = g_state;
    if ((s.flags & kCdOpen) == 0 || code != 1 || !looping(s.play_mode)) return;
    restart_loop(s);
}

}  // namespace qsnd
