/*
 * Turns command-line arguments into one import run: CD music first when a cue sheet is given, then
 * either a batch conversion of the install's movies or a single movie written out as frames. run
 * settles the folders and hands them to a Runner, whose conversion builds a list of unique names
 * and sends each to avi_movie or compact_movie. Both write ".part" files and let put_in_place
 * rename them, so a movie's .fmv file appears last and marks it as done. A failed movie is counted
 * and the batch goes on; the count decides the exit code.
 */
#include "tools/kv3import/run.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include "platform/os/utf8_path.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/avutil.h>
#include <libavutil/log.h>
}

#include "platform/os/regular_file.h"
#include "sdlfe/startup/settings_folder.h"
#include "tolvek/disc/cue_sheet.h"
#include "tools/kv3import/convert.h"
#include "tools/kv3import/frames_out.h"
#include "tools/kv3import/movie_header.h"
#include "tools/kv3import/movie_sound.h"

namespace fs = std::filesystem;

namespace kv3import {

namespace {

constexpr const char* kUsage =
    "usage: kv3import [--install DIR] [--write-dir DIR] [--only NAME] [--missing]\n"
    "                 [--cue DISC.cue [--music-only]] [--shapes] [--version]\n"
    "       kv3import --frames-out FILE.y4m --only NAME [--install DIR]\n";

// An empty string means the option was not given, so an option passed with an empty value behaves
// as if it were absent.
struct Settings {
    std::string install, write_dir, only, cue, frames_out;
    bool missing = false, music_only = false, shapes = false;
};

// The source keeps its path as found on disk. The name is the lower-cased stem and serves both as
// the key for duplicates and as the base name of the output files.
struct Movie {
    std::string source;
    std::string name;
};

// Only ASCII letters change. Bytes of multi-byte UTF-8 characters pass through untouched, and the
// locale plays no part.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The install folder named by kv3.cfg's last "install=" line.
std::string install_from_cfg(const std::string& write_dir) {
    std::string text;
    // A file that is absent, unreadable or over the 16 MiB limit gives an empty result, which run
    // reports as having no install.
    if (platform::read_regular_file(platform::u8text(platform::u8path(write_dir) / "kv3.cfg"), text,
                                    std::size_t{16} << 20) != platform::ReadWhole::ok)
        return {};
    std::string install;
    std::string_view rest = text;
    while (!rest.empty()) {
        const std::size_t nl = rest.find('\n');
        std::string_view line = rest.substr(0, nl);
        rest = nl == std::string_view::npos ? std::string_view{} : rest.substr(nl + 1);
        // Dropping the carriage return keeps it out of the folder name when the file has Windows
        // line ends.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.size() < 8) continue;
        // Each match overwrites the one before, so a last line of just "install=" leaves the
        // result empty even if an earlier line named a folder.
        if (line.substr(0, 8) == "install=") install = std::string(line.substr(8));
    }
    return install;
}

// On a case-sensitive file system "Video" and "VIDEO" can both exist, so all matches are returned.
// Sorting makes their order independent of the listing, which matters where the first folder to
// hold a movie wins.
std::vector<fs::path> video_folders(const std::string& install) {
    std::vector<fs::path> out;
    std::error_code ec;
    fs::directory_iterator it(platform::u8path(install), ec);
    if (ec) return out;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        std::error_code dir_ec;
        if (lower(platform::u8text(it->path().filename())) == "video" && it->is_directory(dir_ec))
            out.push_back(it->path());
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The entries of a folder in listing order; a folder that cannot be listed
// (or stops listing part-way) gives what was listed.
std::vector<fs::path> entries_of(const fs::path& folder) {
    std::vector<fs::path> out;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return out;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        out.push_back(it->path());
    }
    return out;
}

// Builds one entry per lower-cased name across all folders, so that two sources never write the
// same output files.
std::vector<Movie> movie_list(const std::vector<fs::path>& folders, const Settings& s, const fs::path& out_dir) {
    std::vector<Movie> list;
    for (const fs::path& folder : folders)
        for (const fs::path& entry : entries_of(folder)) {
            const std::string ext = lower(platform::u8text(entry.extension()));
            if (ext != ".webm" && ext != ".avi") continue;
            const std::string name = lower(platform::u8text(entry.stem()));
            if (!s.only.empty() && name != s.only) continue;
            if (s.missing) {
                std::error_code ec;
                // The status is that of the name itself, so a link whose target is gone still
                // counts as present and the movie is skipped.
                if (fs::exists(fs::symlink_status(out_dir / platform::u8path(name + ".fmv"), ec))) continue;
            }
            // An AVI replaces a WebM of the same name; otherwise the first one found stays. With
            // intro.webm listed before INTRO.AVI the entry ends up holding the AVI, and in the
            // other order the WebM is passed over.
            auto held = std::find_if(list.begin(), list.end(), [&](const Movie& m) { return m.name == name; });
            if (held == list.end()) {
                list.push_back({platform::u8text(entry), name});
            } else if (ext == ".avi" &&
                       lower(platform::u8text(platform::u8path(held->source).extension())) == ".webm") {
                held->source = platform::u8text(entry);
            }
        }
    // Names are unique by now, so this order is the same on every run, whatever order the folders
    // were listed in.
    std::sort(list.begin(), list.end(), [](const Movie& a, const Movie& b) { return a.name < b.name; });
    return list;
}

// The frames to convert: the header's count, but never more than the source
// holds, said on the output when the header claims more.
// Differs from the old game: a header that claims more frames than the file
// holds (0xFFFFFFFF, say) no longer repeats the last picture without end.
std::uint32_t frames_to_convert(std::FILE* out, const std::string& name, std::uint32_t claimed,
                                std::uint32_t held) {
    // A smaller claim is kept: 250 claimed with 300 held converts 250, while 300 claimed with 280
    // held prints the line and converts 280.
    if (claimed <= held) return claimed;
    std::fprintf(out, "kv3import: %s: its header says %u frames, the file holds %u: %u converted\n",
                 name.c_str(), claimed, held, held);
    return held;
}

// Holds its own copies of the settings and hooks for one run. The two public methods are the two
// modes; the private ones handle a single movie, with base being its output path without an
// extension.
class Runner {
public:
    Runner(const Settings& s, const RunHooks& hooks) : s_(s), hooks_(hooks) {
        // The default goes into the copy, so the caller's hooks stay as they were and the methods
        // can call write_file without testing it.
        if (!hooks_.write_file) hooks_.write_file = write_whole_file;
    }

    int conversion(const std::vector<fs::path>& folders, int failures);
    int frames_out(const std::vector<fs::path>& folders);

private:
    bool avi_movie(const Movie& m, const std::string& base);
    bool compact_movie(const Movie& m, const std::string& base);
    bool put_in_place(const std::string& base, bool with_wav, std::string& error);
    void remove_parts(const std::string& base);

    Settings s_;
    RunHooks hooks_;
};

// Clears what a failed movie left behind. Some of the parts may never have been written, so errors
// are ignored, and files already under their final names are not touched.
void Runner::remove_parts(const std::string& base) {
    std::error_code ec;
    for (const char* ext : {".m1v.part", ".wav.part", ".fmv.part"})
        fs::remove(platform::u8path(base + ext), ec);
}

// Moves the finished files from their ".part" names into place, NAME.fmv
// last: it marks the movie as done, so it only appears beside the others.
// Differs from the old game: a move that fails takes back the files this run
// has already moved, so what stays is never half this run's set.
bool Runner::put_in_place(const std::string& base, bool with_wav, std::string& error) {
    std::error_code ec;
    const fs::path fmv = platform::u8path(base + ".fmv");
    // A header of an earlier run must not stand beside files of this one
    // should a later step fail; a folder of that name is left to fail below.
    const fs::file_status st = fs::symlink_status(fmv, ec);
    // The status does not follow links, so a link at this name is itself removed and its target is
    // left alone.
    if (fs::is_regular_file(st) || fs::is_symlink(st)) {
        if (!fs::remove(fmv, ec)) {
            error = "cannot write";
            return false;
        }
    }
    // The order matters: .fmv must stay last, since its presence is what --missing takes as proof
    // of a finished movie.
    std::vector<std::string> exts{".m1v"};
    if (with_wav) exts.push_back(".wav");
    exts.push_back(".fmv");
    std::vector<fs::path> placed;
    for (const std::string& ext : exts) {
        const fs::path to = platform::u8path(base + ext);
        if (!platform::rename_into_place(platform::u8path(base + ext + ".part"), to)) {
            // The clean-up below may change errno, and compact_movie prints its reason from errno
            // after this returns, so the value is saved and put back.
            const int code = errno;
            for (const fs::path& done : placed) fs::remove(done, ec);
            errno = code;
            error = "cannot write";
            return false;
        }
        placed.push_back(to);
    }
    return true;
}

// Differs from the old game: every file is written under ".part", each write
// and close is checked, and NAME.fmv appears only when the movie is whole; a
// failure of any of them fails the movie instead of marking it done.
bool Runner::avi_movie(const Movie& m, const std::string& base) {
    MovieHeader h;
    std::string error;
    bool ok = read_avi_header(m.source, h, error);
    // The count is lowered before anything is written, because both write_m1v and the fmv_text
    // call below use it. The header and the picture file would otherwise disagree.
    if (ok) {
        // The header written beside the movie counts the frames it holds.
        h.video.length = frames_to_convert(hooks_.out, m.name, h.video.length, video_frames_held(h));
        UndecodedPictures undecoded;
        ok = write_m1v(m.source, base + ".m1v.part", h.video.length, error, &undecoded);
        // Differs from the old game: pictures the decoder refuses are said in
        // one line of the importer's own, not in the decoder's lines for each.
        if (ok && undecoded.count != 0)
            std::fprintf(hooks_.err, "kv3import: %s\n", undecoded_line(m.name, undecoded).c_str());
    }
    if (ok && h.has_audio && !write_wav(base + ".wav.part", h, hooks_.write_file)) {
        error = "cannot write";
        ok = false;
    }
    if (ok && !hooks_.write_file(base + ".fmv.part", fmv_text(h))) {
        error = "cannot write";
        ok = false;
    }
    // Nothing gets its final name until every part has been written, so a failure up to here
    // leaves the files of an earlier run as they were.
    if (ok) ok = put_in_place(base, h.has_audio, error);
    if (!ok) {
        remove_parts(base);
        std::fprintf(hooks_.err, "kv3import: %s: %s\n", m.source.c_str(), error.c_str());
        return false;
    }
    std::fprintf(hooks_.out, "kv3import: %s: %u frames (%zu keys), %zu sound bytes\n", m.name.c_str(),
                 h.video.length, h.keys.size(), h.sound.size());
    return true;
}

// Converts a WebM movie with the help of two files beside it, STEM.fmvh and, when the header names
// sound, STEM.flac. The stem keeps its original case here, since it has to match names on disk,
// while the output uses the lower-cased name.
bool Runner::compact_movie(const Movie& m, const std::string& base) {
    const fs::path source(platform::u8path(m.source));
    const std::string stem = platform::u8text(source.stem());
    const fs::path folder = source.parent_path();
    const std::string header_name = stem + ".fmvh";
    const fs::path header_path = folder / platform::u8path(header_name);
    MovieHeader h;
    std::string error;
    std::string header_text;
    bool ok = true;
    // The text is kept as well as parsed, because the same bytes are written out later as the .fmv
    // file. More than 64 MiB is refused.
    const platform::ReadWhole read =
        platform::read_regular_file(platform::u8text(header_path), header_text, std::size_t{64} << 20);
    if (read != platform::ReadWhole::ok) {
        error = "no " + header_name;
        ok = false;
    } else {
        read_fmvh_text(header_text, h);
        // Text without the mark, or with a video length of zero, is turned away before any
        // decoding starts.
        if (!h.has_fmv_mark || h.video.length == 0) {
            error = header_name + " is not a movie's header";
            ok = false;
        }
    }
    if (ok && h.has_audio)
        ok = decode_compact_sound(h, platform::u8text(folder / platform::u8path(stem + ".flac")), error);
    // Starts as the header's count and is lowered only when the packets could be counted and are
    // fewer.
    std::uint32_t frames = h.video.length;
    if (ok) {
        // A source that cannot be read says so when it is converted below.
        std::uint32_t packets = 0;
        if (count_video_packets(m.source, packets))
            frames = frames_to_convert(hooks_.out, m.name, frames, packets);
        ok = write_m1v(m.source, base + ".m1v.part", frames, error);
    }
    if (ok && h.has_audio && !write_wav(base + ".wav.part", h, hooks_.write_file)) {
        error = "cannot write";
        ok = false;
    }
    if (!ok) {
        remove_parts(base);
        std::fprintf(hooks_.err, "kv3import: %s: %s\n", m.source.c_str(), error.c_str());
        return false;
    }
    // The header is copied as it is, under ".part" like the others.
    if (!hooks_.write_file(base + ".fmv.part", header_text) || !put_in_place(base, h.has_audio, error)) {
        // errno is read before remove_parts can change it. If it is zero, EIO stands in below, so
        // that the message does not give success as the reason.
        const int code = errno;
        remove_parts(base);
        std::fprintf(hooks_.err, "kv3import: %s: its header not copied (%s)\n", m.name.c_str(),
                     std::strerror(code ? code : EIO));
        return false;
    }
    std::fprintf(hooks_.out, "kv3import: %s: %u frames (compact), %zu sound bytes\n", m.name.c_str(), frames,
                 h.sound.size());
    return true;
}

// Takes the failures counted so far, so a music error still gives exit code 1 when every movie
// converts.
int Runner::conversion(const std::vector<fs::path>& folders, int failures) {
    const fs::path out_dir = platform::u8path(s_.write_dir) / "video";
    std::error_code ec;
    // An error here is not reported by itself; without the folder, the writes of each movie fail
    // and are reported there.
    fs::create_directories(out_dir, ec);
    const std::vector<Movie> list = movie_list(folders, s_, out_dir);
    // Progress lines count movies attempted, failed ones included. Three movies print "progress 0
    // 3" first and "progress 3 3" with the last name at the end, so a reader can rely on reaching
    // the total.
    std::fprintf(hooks_.out, "progress 0 %zu\n", list.size());
    int converted = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const Movie& m = list[i];
        const std::string base = platform::u8text(out_dir / platform::u8path(m.name));
        const bool webm = lower(platform::u8text(platform::u8path(m.source).extension())) == ".webm";
        if (webm ? compact_movie(m, base) : avi_movie(m, base))
            ++converted;
        else
            ++failures;
        std::fprintf(hooks_.out, "progress %zu %zu %s\n", i + 1, list.size(), m.name.c_str());
    }
    std::fprintf(hooks_.out, "kv3import: %d movies into %s%s\n", converted, platform::u8text(out_dir).c_str(),
                 failures ? ", some failed" : "");
    // Measuring waits until the whole batch is done and covers every listed movie, including one
    // that failed above. Such a movie may be counted twice, which is harmless because only zero or
    // non-zero matters.
    if (s_.shapes)
        for (const Movie& m : list) {
            const std::string line = measure_shapes(platform::u8text(out_dir / platform::u8path(m.name)));
            if (!line.empty()) {
                std::fprintf(hooks_.out, "shape %s\n", line.c_str());
            } else {
                std::fprintf(hooks_.err, "kv3import: %s: not measured\n", m.name.c_str());
                ++failures;
            }
        }
    return failures ? 1 : 0;
}

// Looks only at AVI sources and takes the first match in folder order. It writes the one frames
// file and needs no write folder.
int Runner::frames_out(const std::vector<fs::path>& folders) {
    const std::string want = lower(s_.only);
    std::string source;
    for (const fs::path& folder : folders) {
        for (const fs::path& entry : entries_of(folder))
            if (lower(platform::u8text(entry.extension())) == ".avi" &&
                lower(platform::u8text(entry.stem())) == want) {
                source = platform::u8text(entry);
                break;
            }
        // The break above leaves only the inner loop, so this one keeps a later folder from
        // replacing the match.
        if (!source.empty()) break;
    }
    if (source.empty()) {
        std::fprintf(hooks_.err, "kv3import: no video\\%s.AVI in %s\n", s_.only.c_str(), s_.install.c_str());
        return 1;
    }
    MovieHeader h;
    std::string error;
    bool ok = read_avi_header(source, h, error);
    if (ok) h.video.length = frames_to_convert(hooks_.out, s_.only, h.video.length, video_frames_held(h));
    // When the header could not be read, the short circuit skips the writing and the message
    // carries the reader's error. A scale of zero is passed as 1, so the frame rate never has a
    // zero divisor.
    if (!ok || !write_y4m(source, s_.frames_out, h.video.length, h.video.rate,
                          h.video.scale ? h.video.scale : 1, error)) {
        std::fprintf(hooks_.err, "kv3import: %s: %s\n", source.c_str(), error.c_str());
        return 1;
    }
    std::fprintf(hooks_.out, "kv3import: %s: %u frames at %u/%u into %s\n", s_.only.c_str(), h.video.length,
                 h.video.rate, h.video.scale, s_.frames_out.c_str());
    return 0;
}

}  // namespace

// Returns 0 for success, 1 when something could not be found or converted, and 2 for a wrong
// command line.
int run(const std::vector<std::string>& args, const RunHooks& hooks) {
    // Unbuffered before anything can be printed (the settings-folder lookup
    // may print too), so that a reading parent sees every line at once.
    std::setvbuf(hooks.out, nullptr, _IONBF, 0);
    Settings s;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // An option that takes a value yields the address of its field and the rest yield null, so
        // one branch stores them all. The next argument is taken as it stands, even if it begins
        // with dashes, and a repeated option keeps its last value.
        std::string* value = a == "--install"      ? &s.install
                             : a == "--write-dir"  ? &s.write_dir
                             : a == "--only"       ? &s.only
                             : a == "--cue"        ? &s.cue
                             : a == "--frames-out" ? &s.frames_out
                                                   : nullptr;
        if (value) {
            if (i + 1 >= args.size()) {
                std::fputs(kUsage, hooks.err);
                return 2;
            }
            *value = args[++i];
        } else if (a == "--missing") {
            s.missing = true;
        } else if (a == "--music-only") {
            s.music_only = true;
        } else if (a == "--shapes") {
            s.shapes = true;
        } else if (a == "--version") {
            std::fprintf(hooks.out, "kv3import (Korvash 3 rebuild) %s\nFFmpeg libavcodec %s, %s\nconfiguration: %s\n",
                         std::string(kVersion).c_str(), av_version_info(), avcodec_license(),
                         avcodec_configuration());
            return 0;
        } else {
            std::fputs(kUsage, hooks.err);
            return 2;
        }
    }
    const bool frames_mode = !s.frames_out.empty();
    if (frames_mode) {
        if (s.only.empty() || s.install.empty()) {
            std::fputs("kv3import: --frames-out takes --only NAME and an install (--install DIR)\n", hooks.err);
            return 2;
        }
    } else {
        if (s.write_dir.empty()) {
            // The hook, when set, takes the place of the usual lookup. Either one fills write_dir,
            // and a false result ends the run without a further message from here.
            const bool found = hooks.settings_folder
                                   ? hooks.settings_folder(s.write_dir)
                                   : sdlfe::settings_folder(s.write_dir, false, nullptr, sdlfe::kGameTitle);
            if (!found) return 1;
        }
        if (s.write_dir.empty()) {
            std::fputs("kv3import: no write dir\n", hooks.err);
            return 1;
        }
    }
    int failures = 0;
    if (!s.cue.empty()) {
        const std::string music = platform::u8text(platform::u8path(s.write_dir) / "music");
        std::string error;
        const int n = tolvek::write_cd_tracks(
            s.cue, music,
            [&](int track, std::uint64_t bytes) {
                // The length comes from 176400 bytes to the second, so a track of 1,764,000 bytes
                // prints as 10.0 s.
                std::fprintf(hooks.out, "kv3import: music track%02d.wav, %.1f s\n", track,
                             static_cast<double>(bytes) / 176400.0);
            },
            &error, {});
        // An error text counts as a failure even when the track count is not negative, and the
        // count is still printed below.
        if (n < 0 || !error.empty()) {
            std::fprintf(hooks.err, "kv3import: %s: %s\n", s.cue.c_str(), error.c_str());
            failures = 1;
        }
        std::fprintf(hooks.out, "kv3import: %d music tracks into %s\n", n < 0 ? 0 : n, music.c_str());
        // This is the only place where --music-only is read, so it has no effect without --cue.
        if (s.music_only) return failures ? 1 : 0;
    }
    // The lookup comes after the music step, so importing music alone needs no install folder.
    if (s.install.empty() && !frames_mode) s.install = install_from_cfg(s.write_dir);
    if (s.install.empty()) {
        std::fputs("kv3import: no install: give --install DIR, or start kv3 once so it finds it\n", hooks.err);
        return 1;
    }
    // The level holds for the whole process and hides FFmpeg's warnings and notices, leaving its
    // error lines.
    av_log_set_level(AV_LOG_ERROR);
    const std::vector<fs::path> folders = video_folders(s.install);
    Runner runner(s, hooks);
    if (frames_mode) return runner.frames_out(folders);
    return runner.conversion(folders, failures);
}

}  // namespace kv3import
