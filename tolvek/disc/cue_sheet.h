#pragma once
// CUE sheets and the CD-audio tracks of their image files: the sheet's track
// layout, and every audio track copied out as "track%02d.wav" (44,100 Hz,
// 16-bit, stereo) for the music player.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tolvek {

struct CueTrack {
    std::int32_t number = 0;   // the TRACK line's number; 0 when it has none
    bool audio = false;        // the mode is "AUDIO"
    std::string mode;          // the mode word in capitals; empty when none
    std::string file;          // the FILE line in force, as written
    std::int64_t index0 = -1;  // INDEX 00 sector, -1 when none
    std::int64_t index1 = -1;  // INDEX 01 sector, -1 when none
};

inline constexpr std::int64_t kCdSectorBytes = 2352;
// The most a CD holds: 80 minutes of 75 sectors a second (360,000 sectors,
// 846,720,000 bytes of audio), the longest disc the standard knows. No track
// of an image reaches past it, so a track's WAV never nears the 4 GiB its
// header can count.
inline constexpr std::int64_t kMaxCdMinutes = 80;
inline constexpr std::int64_t kMaxCdSectors = kMaxCdMinutes * 60 * 75;
inline constexpr std::uint64_t kMaxCdAudioBytes = static_cast<std::uint64_t>(kMaxCdSectors * kCdSectorBytes);

// Empties *tracks, then fills it in sheet order. False with the sentence in
// *error: "cannot open " + cue, "bad INDEX in " + the line, "a NUL byte in a
// FILE line of " + cue, "no tracks in " + cue, "track N has no INDEX 01 or
// FILE".
bool read_cue_sheet(const std::string& cue, std::vector<CueTrack>* tracks, std::string* error);

// The path of a track's file: beside the sheet. A name that is absolute or
// holds ".." is taken by its last part, beside the sheet too.
std::string cue_track_path(const std::string& cue, const std::string& file);

// Whether a track's file (a path from cue_track_path) lies in the sheet's
// folder or beneath it once its links are followed: a link that leads
// elsewhere is treated like a name that does, and its file is not read.
bool cue_track_inside(const std::string& cue, const std::string& path);

// Writes each audio track with bytes as out_folder/track%02d.wav (made under a
// temporary name, renamed in when whole). -1 when the sheet cannot be read;
// otherwise the number of files written whole. *error keeps the last
// failure's sentence; a track that runs past what a CD holds is written up to
// there and says so in it ("track N runs past the 80 minutes a CD holds: cut
// there"), one that starts past it is left out ("track N starts past ..."). on_track (may be empty) gets each written track's number
// and byte length; progress (may be empty) gets (bytes done, bytes in all)
// and answers false to stop.
int write_cd_tracks(const std::string& cue, const std::string& out_folder,
                    const std::function<void(int, std::uint64_t)>& on_track, std::string* error,
                    const std::function<bool(std::uint64_t, std::uint64_t)>& progress);

// The 44-byte header of a WAV file holding `length` bytes of CD audio; empty
// for more than a CD holds (kMaxCdAudioBytes), which the caller cuts first.
std::vector<std::uint8_t> cd_wav_header(std::uint64_t length);

}  // namespace tolvek
