#include "tolvek/disc/cue_sheet.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>

#include "platform/os/regular_file.h"
#include "platform/os/utf8_path.h"
#include "tolvek/files/safe_relative.h"

namespace tolvek {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kPiece = 1048576;
// Minutes beyond this cannot be a disc's; they would only overflow.
constexpr long long kMaxMinutes = 100000000;

std::string upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// mm:ss:ff as a sector, or -1 when the text is no such time.
std::int64_t parse_time(const std::string& word) {
    std::istringstream in(word);
    long long mm = 0;
    long long ss = 0;
    long long ff = 0;
    char c1 = 0;
    char c2 = 0;
    if (!(in >> mm >> c1 >> ss >> c2 >> ff)) return -1;
    // No field of a disc time is negative: a negative second or frame would
    // also reach past the bounds the product below is checked against.
    if (c1 != ':' || c2 != ':' || mm < 0 || ss < 0 || ff < 0 || ss >= 60 || ff >= 75 || mm > kMaxMinutes)
        return -1;
    return (mm * 60 + ss) * 75 + ff;
}

struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f) std::fclose(f);
    }
};

void put32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

void put16(std::vector<std::uint8_t>& out, std::size_t at, std::uint16_t v) {
    out[at] = static_cast<std::uint8_t>(v);
    out[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

// Start and length in bytes of the audio track at `i`, given its file's size;
// true when what the sheet and the file give it reaches past what a CD holds
// (then it ends there, or has no length when it starts past it).
bool track_bytes(const std::vector<CueTrack>& tracks, std::size_t i, std::uint64_t file_size, std::uint64_t& start,
                 std::uint64_t& length) {
    const CueTrack& t = tracks[i];
    start = static_cast<std::uint64_t>(t.index1) * kCdSectorBytes;
    std::uint64_t end = file_size;
    if (i + 1 < tracks.size() && tracks[i + 1].file == t.file) {
        const CueTrack& next = tracks[i + 1];
        const std::int64_t boundary = next.index0 >= 0 ? next.index0 : next.index1;
        end = std::min(end, static_cast<std::uint64_t>(boundary) * kCdSectorBytes);
    }
    // Differs from the old game: a track ran to the end of its file, however
    // large (a 5 GiB sparse image gave a WAV whose sizes wrapped at 4 GiB);
    // no track reaches past the end of the longest disc.
    const bool past = end > kMaxCdAudioBytes && end > start;
    end = std::min(end, kMaxCdAudioBytes);
    length = end > start ? end - start : 0;
    return past;
}

}  // namespace

std::vector<std::uint8_t> cd_wav_header(std::uint64_t length) {
    if (length > kMaxCdAudioBytes) return {};
    std::vector<std::uint8_t> h(44, 0);
    auto tag = [&](std::size_t at, const char* t) {
        for (int i = 0; i < 4; ++i) h[at + i] = static_cast<std::uint8_t>(t[i]);
    };
    tag(0, "RIFF");
    put32(h, 4, static_cast<std::uint32_t>(length + 36));
    tag(8, "WAVE");
    tag(12, "fmt ");
    put32(h, 16, 16);
    put16(h, 20, 1);
    put16(h, 22, 2);
    put32(h, 24, 44100);
    put32(h, 28, 176400);
    put16(h, 32, 4);
    put16(h, 34, 16);
    tag(36, "data");
    put32(h, 40, static_cast<std::uint32_t>(length));
    return h;
}

std::string cue_track_path(const std::string& cue, const std::string& file) {
    std::string name = file;
    for (char& c : name)
        if (c == '\\') c = '/';
    bool outside = name.empty() || name[0] == '/' || name.find(':') != std::string::npos;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= name.size(); ++i) {
        if (i < name.size() && name[i] != '/') continue;
        if (name.compare(start, i - start, "..") == 0 && i - start == 2) outside = true;
        start = i + 1;
    }
    // Differs from the old game: a sheet cannot point at a file elsewhere on
    // the disk; such a name is looked for beside the sheet.
    if (outside) name = name.substr(name.find_last_of('/') == std::string::npos ? 0 : name.find_last_of('/') + 1);
    const std::size_t colon = name.find_last_of(':');
    if (colon != std::string::npos) name = name.substr(colon + 1);
    // In the system's own separators throughout, so a name told in a message reads as one path.
    return (platform::u8path(cue).parent_path() / platform::u8path(name)).make_preferred().string();
}

bool cue_track_inside(const std::string& cue, const std::string& path) {
    const fs::path folder = platform::u8path(cue).parent_path();
    return relative_inside(folder.empty() ? std::string(".") : folder.string(), path);
}

bool read_cue_sheet(const std::string& cue, std::vector<CueTrack>* tracks, std::string* error) {
    tracks->clear();
    // A cue sheet is a small text; only a regular file is read (a fifo would block for good).
    std::string text;
    if (platform::read_regular_file(cue, text, std::size_t{1} << 20) != platform::ReadWhole::ok) {
        *error = "cannot open " + cue;
        return false;
    }
    std::istringstream in(text);
    std::string current_file;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::istringstream words(line);
        std::string keyword;
        if (!(words >> keyword)) continue;
        keyword = upper(keyword);
        if (keyword == "TRACK") {
            CueTrack track;
            int number = 0;
            if (words >> number) {
                track.number = number;
                std::string mode;
                if (words >> mode) track.mode = upper(mode);
            }
            track.audio = track.mode == "AUDIO";
            track.file = current_file;
            tracks->push_back(std::move(track));
        } else if (keyword == "INDEX") {
            if (tracks->empty()) continue;
            int number = -1;
            std::string time;
            if (!(words >> number)) number = -1;
            words >> time;
            const std::int64_t sector = parse_time(time);
            if (sector < 0) {
                *error = "bad INDEX in " + line;
                return false;
            }
            if (number == 1) tracks->back().index1 = sector;
            if (number == 0) tracks->back().index0 = sector;
        } else if (keyword == "FILE") {
            // Differs from the old game: a name with a NUL byte would be cut
            // there by the file system and name another file; the sheet is
            // refused instead.
            if (line.find('\0') != std::string::npos) {
                *error = "a NUL byte in a FILE line of " + cue;
                return false;
            }
            const std::size_t at = line.find_first_not_of(" \t");
            std::string rest = line.substr(at + 4);
            const std::size_t quote = rest.find('"');
            if (quote != std::string::npos) {
                const std::size_t close = rest.find('"', quote + 1);
                current_file = rest.substr(quote + 1, close == std::string::npos ? std::string::npos : close - quote - 1);
            } else {
                std::istringstream rest_words(rest);
                std::string name;
                if (rest_words >> name) current_file = name;
            }
        }
    }
    if (tracks->empty()) {
        *error = "no tracks in " + cue;
        return false;
    }
    for (const CueTrack& t : *tracks) {
        if (t.index1 < 0 || t.file.empty()) {
            *error = "track " + std::to_string(t.number) + " has no INDEX 01 or FILE";
            return false;
        }
    }
    return true;
}

int write_cd_tracks(const std::string& cue, const std::string& out_folder,
                    const std::function<void(int, std::uint64_t)>& on_track, std::string* error,
                    const std::function<bool(std::uint64_t, std::uint64_t)>& progress) {
    std::vector<CueTrack> tracks;
    std::string sheet_error;
    if (!read_cue_sheet(cue, &tracks, &sheet_error)) {
        if (error) *error = sheet_error;
        return -1;
    }
    std::error_code ec;
    fs::create_directories(platform::u8path(out_folder), ec);

    // Differs from the old game: a track's file reached through a link that leads out of the
    // sheet's folder is not read (its bytes would land in a file others may read).
    auto size_of = [&cue](const std::string& path, std::error_code& failed) -> std::uintmax_t {
        if (!cue_track_inside(cue, path)) {
            failed = std::make_error_code(std::errc::permission_denied);
            return 0;
        }
        return fs::file_size(platform::u8path(path), failed);
    };
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        if (!tracks[i].audio) continue;
        const std::uintmax_t size = size_of(cue_track_path(cue, tracks[i].file), ec);
        if (ec) continue;
        std::uint64_t start = 0;
        std::uint64_t length = 0;
        track_bytes(tracks, i, size, start, length);
        total += length;
    }

    std::vector<char> buffer(kPiece, 0);
    std::uint64_t done = 0;
    int written = 0;
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        const CueTrack& track = tracks[i];
        if (!track.audio) continue;
        const std::string path = cue_track_path(cue, track.file);
        const std::uintmax_t size = size_of(path, ec);
        if (ec) {
            if (error) *error = "cannot read " + path;
            continue;
        }
        std::uint64_t start = 0;
        std::uint64_t length = 0;
        const bool past = track_bytes(tracks, i, size, start, length);
        if (past && error)
            *error = "track " + std::to_string(track.number) + (length == 0 ? " starts" : " runs") + " past the " +
                     std::to_string(kMaxCdMinutes) + " minutes a CD holds: " + (length == 0 ? "left out" : "cut there");
        if (length == 0) continue;
        char name[32];
        std::snprintf(name, sizeof name, "track%02d.wav", track.number);
        const std::string wav = (platform::u8path(out_folder) / name).string();
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(platform::open_regular_file(path), &std::fclose);
        if (in && !platform::seek_file(in.get(), start)) in.reset();
        bool short_read = !in;
        bool cancelled = false;
        // Written under the name + ".part" and renamed in when whole.
        const bool kept = !short_read && platform::replace_file_with(wav, ".part", [&](std::FILE* out) {
            const std::vector<std::uint8_t> header = cd_wav_header(length);
            if (header.empty() || std::fwrite(header.data(), 1, header.size(), out) != header.size()) return false;
            std::uint64_t remaining = length;
            while (remaining > 0) {
                const std::size_t ask = static_cast<std::size_t>(std::min<std::uint64_t>(remaining, kPiece));
                const std::size_t got = std::fread(buffer.data(), 1, ask, in.get());
                if (std::fwrite(buffer.data(), 1, got, out) != got) return false;
                remaining -= got;
                if (got < ask) {
                    short_read = true;
                    return false;
                }
                done += got;
                if (progress && !progress(done, total)) {
                    cancelled = true;
                    return false;
                }
            }
            return true;
        });
        if (cancelled) return written;
        if (short_read) {
            // Differs from the old game: a track whose file ends before its
            // length (or cannot be read) is a failed track, not a WAV file
            // whose header promises bytes it does not hold.
            if (error) *error = "cannot read " + path;
            continue;
        }
        if (!kept) {
            if (error) *error = "cannot write " + wav;
            continue;
        }
        ++written;
        if (on_track) on_track(track.number, length);
    }
    return written;
}

}  // namespace tolvek
