#pragma once
// The player of the music that stands in for the old disc's audio tracks:
// numbered music files in the music folder, played through the platform's
// music output. This file holds the player's state record, the track files
// and going on from one track to the next when a track has played out.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/music_output.h"

namespace qrdr {
struct Node;
}

namespace qsnd {

// The player's one state record (all zero at program start).
struct CdState {
    // Bit 0x2 while the player is open.
    std::uint32_t flags = 0;
    // 0 stopped, 1 paused, otherwise the mode of the last play request: 2 one
    // track, 5 and 6 loop one track (6 after the first loop), any other value
    // plays on through the last track.
    std::int32_t play_mode = 0;
    // The highest track number (1 to 99) whose file exists.
    std::int32_t track_count = 0;
    // The track of the last play request.
    std::int32_t requested_track = 0;
    std::int32_t current_track = 0;
    // One past the last track to play.
    std::int32_t end_track = 0;
};

inline constexpr std::uint32_t kCdOpen = 0x2;

CdState& cd_state();

// One named group of tracks of the sound configuration's CD_TRACKS table.
struct TrackEntry {
    std::string name;
    std::vector<std::int32_t> tracks;
};

// The sound configuration's CD_TRACKS list: items (name track) or
// (name (track ...)); other items are skipped. Empty for none.
std::vector<TrackEntry> read_cd_tracks(const qrdr::Node* tracks);

// Points the player at the file checker, the music output and the music
// folder; nulls point it at nothing. None is owned.
void music_setup(platform::Files* files, platform::MusicOutput* output, std::string folder);

// The file of track 1 to 99: the music folder, then "/trackNN." and the first
// of ogg, flac, wav and mp3 that the file checker finds. Empty outside 1..99,
// without a file checker, or when no file exists.
std::string music_track_path(std::int32_t track);

// Has the output play the track's file; reports "cannot play track" when
// there is no file or the output refuses it.
bool music_start_track(std::int32_t track);

// Opens the player with the table of named track groups: true when it is
// open (already, in which case the new table is dropped, or now, when a track
// file exists); otherwise it stays closed.
bool music_open(std::vector<TrackEntry> table);

// Stops the music, closes the player and drops the table.
void music_close();

// Plays the track in the mode (2 one track, 5 and 6 loop it, others play on
// through the last track); true when it plays, or when it was the track last
// asked for and the mode is not 6.
bool music_play(std::int32_t track, std::int32_t mode);

// Stops the music; whether the player was open.
bool music_stop();

// Pauses the music while it plays (mode above 1); true when it paused.
bool music_pause();

// Resumes paused music in `mode` (the mode it had before the pause); true
// when it resumed.
bool music_resume(std::int32_t mode);

// The application's end-of-track notice: code 1 starts a looped track again.
void music_track_ended(std::int32_t code);

// The old disc player's two 16-bit channel volumes, passed to the output
// while the player is open.
void music_set_volume(std::uint32_t left, std::uint32_t right);

// A track of the named group: its only one, or one of several at random; 0
// for a name no group has or a group without tracks.
std::int32_t music_track_for(const char* name);

// The output signalled that a track has played out: goes on to the next track
// of the range, or starts a looped track again.
void music_next();

}  // namespace qsnd
