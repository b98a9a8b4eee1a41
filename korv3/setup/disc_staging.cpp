/*
 * Unpacks a found disc or installed copy out of its archives in one forward pass, without writing
 * the archives nested inside to disk. stage_disc opens the outer file, then opens each inner
 * archive as a stream on the entry of the reader around it, and copies the wanted files from the
 * innermost reader. StageRun is shared by these steps and carries the result, the copy buffer and
 * the progress source. The first failure recorded in it is the one reported. stage_or_discard adds
 * the cleaning up after a failure.
 */
#include "korv3/setup/disc_staging.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>
#include <unordered_map>

#include "platform/os/utf8_path.h"
#include "tolvek/archive/archive_reader.h"
#include "tolvek/disc/cue_sheet.h"
#include "tolvek/files/safe_relative.h"
#include "tolvek/staging/swap.h"

namespace korv3 {

namespace {

namespace fs = std::filesystem;
using tolvek::ArchiveReader;

constexpr std::size_t kBlock = 1048576;

// Rounds down: 1572864 bytes, one and a half MiB, gives "1".
std::string whole_mib(std::uint64_t bytes) {
    return std::to_string(bytes / 1048576);
}

// Changes ASCII letters only, so the text keeps its length and UTF-8 bytes stay as they are.
// copy_disc_files relies on that when it cuts the prefix off by its size.
std::string lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::string joined(const std::string& folder, const std::string& name) {
    return platform::u8text(platform::u8path(folder) / platform::u8path(name));
}

// The error is dropped on purpose: if a folder could not be made, opening the file in it fails and
// is reported as write_failed.
void make_folders(const fs::path& folder) {
    std::error_code ignored;
    fs::create_directories(folder, ignored);
}

// State of one staging run. It refers to the caller's found and progress, so it must not outlive
// the call; the result is moved out of it at the end.
struct StageRun {
    const source::Found& found;
    const StageProgress& progress;
    StagedDisc result;
    // The outermost reader, borrowed from the stack in stage_disc. Its position in the source file
    // is what progress is measured by, however deep the copied entry lies.
    const ArchiveReader* outer = nullptr;
    std::int64_t source_size = -1;  // -1: not known
    // The copy's block, made at the first file copied (a source that fails
    // before that costs no megabyte) and never cleared: each read fills it.
    std::unique_ptr<char[]> buffer = nullptr;

    char* block() {
        if (!buffer) buffer = std::make_unique_for_overwrite<char[]>(kBlock);
        return buffer.get();
    }

    // Keeps the first failure. Callers may therefore report a follow-up error without hiding the
    // cause, and a code other than none means the run is over.
    void fail(std::int32_t code, const std::string& text) {
        if (result.code != StagedDisc::none) return;
        result.code = code;
        result.message = text;
    }

    bool check_space(const std::string& folder, std::int64_t bytes) {
        // Differs from the old game: a size that is not known (-1) passes here,
        // before the unsigned room test could read it as 2^64 - 1.
        if (bytes < 0) return true;
        std::uint64_t needed = 0;
        std::uint64_t available = 0;
        if (tolvek::has_room(folder, static_cast<std::uint64_t>(bytes), &needed, &available)) return true;
        result.space_needed = needed;
        result.space_free = available;
        result.space_folder = folder;
        fail(StagedDisc::no_space, "not enough free space in " + folder + ": " + whole_mib(needed) +
                                       " MB needed, " + whole_mib(available) + " MB free");
        return false;
    }

    // Answers false once the caller asks to stop, having recorded the cancel. Without a callback
    // the run goes on. While the source's size is unknown the fraction stays 0, and the clamping
    // keeps it between 0 and 1.
    bool tick(const std::string& name) {
        if (!progress) return true;
        double fraction = 0.0;
        if (source_size > 0 && outer) {
            fraction = static_cast<double>(outer->bytes_read()) / static_cast<double>(source_size);
            if (fraction > 1.0) fraction = 1.0;
            if (fraction < 0.0) fraction = 0.0;
        }
        if (progress(fraction, name)) return true;
        fail(StagedDisc::cancelled, "cancelled");
        return false;
    }
};

// Copies the reader's current entry to folder/name. The first `skip` bytes are read but not
// written. With `wav` set, the rest is raw CD audio that gets a 44-byte header in front. On false
// the failure is already in run.result, and a partly written file may remain for stage_or_discard
// to remove.
bool write_entry(StageRun& run, ArchiveReader& reader, const ArchiveReader::Entry& entry,
                 const std::string& folder, const std::string& name, std::uint64_t skip, bool wav) {
    make_folders(platform::u8path(folder));
    const std::string destination = name.empty() ? folder : joined(folder, name);
    // An empty name is refused here as well, so a caller can pass on the empty answer of
    // safe_relative without testing it.
    if (name.empty() || !tolvek::relative_inside(folder, destination)) {
        run.fail(StagedDisc::unsafe_path, entry.name + ": its path leaves " + folder);
        return false;
    }
    const std::string parent = platform::u8text(platform::u8path(destination).parent_path());
    make_folders(platform::u8path(parent));
    const std::int64_t most_written = static_cast<std::int64_t>(tolvek::kMaxCdAudioBytes) + 44;
    // A track is cut at the longest CD's length, so room is asked for no more than that plus the
    // header, even when its entry is larger.
    if (!run.check_space(parent, wav && entry.size > most_written ? most_written : entry.size)) return false;

    std::FILE* out = platform::u8fopen(destination, "wb");
    if (!out) {
        run.fail(StagedDisc::write_failed, "cannot write " + destination);
        return false;
    }
    bool write_failed = false;
    bool read_failed = false;
    if (wav) {
        // Holds the header's place, since the audio's length is known only after the last read;
        // the real header is written over it below.
        const char zeros[44] = {};
        write_failed = std::fwrite(zeros, 1, sizeof zeros, out) != sizeof zeros;
    }
    std::uint64_t read_total = 0;
    std::uint64_t written = 0;
    bool cut = false;
    char* const buffer = run.block();
    while (!write_failed) {
        const std::int64_t n = reader.read(buffer, kBlock);
        if (n == 0) break;
        if (n < 0) {
            read_failed = true;
            break;
        }
        const std::uint64_t got = static_cast<std::uint64_t>(n);
        // The part of this block that still belongs to the skipped start. With skip 1500000 and
        // full blocks of 1048576, the first block is passed whole; of the second, 1500000 -
        // 1048576 = 451424 bytes are passed and 597152 kept.
        const std::uint64_t passed = read_total >= skip ? 0 : std::min(got, skip - read_total);
        read_total += got;
        std::size_t keep = static_cast<std::size_t>(got - passed);
        // Differs from the old game: a track's WAV took all its entry held; no
        // track reaches past the end of the longest disc (its header's sizes
        // would wrap at 4 GiB). The rest is read past and said.
        if (wav && written + keep > tolvek::kMaxCdAudioBytes) {
            keep = static_cast<std::size_t>(tolvek::kMaxCdAudioBytes - written);
            if (!cut)
                run.result.notes.push_back(entry.name + ": " + name + " runs past the " +
                                           std::to_string(tolvek::kMaxCdMinutes) + " minutes a CD holds: cut there");
            cut = true;
        }
        if (keep > 0) {
            if (std::fwrite(buffer + passed, 1, keep, out) != keep) {
                write_failed = true;
                break;
            }
            written += keep;
        }
        // A stop leaves the loop rather than the function, so that the file is still closed below;
        // the recorded code then makes the result false.
        if (!run.tick(entry.name)) break;
    }
    if (wav && !write_failed) {
        // CD audio has 4 bytes to a sample frame (two 16-bit channels), so the header counts whole
        // frames: 1003 bytes become 1000.
        written -= written % 4;
        const std::vector<std::uint8_t> header = tolvek::cd_wav_header(written);
        write_failed = std::fseek(out, 0, SEEK_SET) != 0 ||
                       std::fwrite(header.data(), 1, header.size(), out) != header.size();
    }
    // Buffered data may reach the disk only here, so a failed close counts as a failed write.
    if (std::fclose(out) != 0) write_failed = true;
    if (run.result.code != StagedDisc::none) return false;
    if (write_failed) {
        run.fail(StagedDisc::write_failed, "cannot write " + destination);
        return false;
    }
    if (read_failed) {
        run.fail(StagedDisc::read_failed, entry.name + ": " + reader.error());
        return false;
    }
    // Compares what was read, not what was written, so skipped or cut-off bytes do not look like a
    // loss. A negative size means the archive did not give one, and there is nothing to compare.
    if (entry.size >= 0 && read_total != static_cast<std::uint64_t>(entry.size)) {
        run.fail(StagedDisc::read_failed, entry.name + ": cut short");
        return false;
    }
    run.result.bytes += written;
    return true;
}

// Takes the installer's files and the movies found under `prefix`, whatever the case of their
// names. With prefix "Disc/", "disc/Data1.hdr" is written as DATA1.HDR into `disc`, and
// "Disc/Video/Intro.bik" as Intro.bik into `video`. Other entries are passed over.
bool copy_disc_files(StageRun& run, ArchiveReader& reader, const std::string& prefix, const std::string& disc,
                     const std::string& video) {
    const std::string low_prefix = lower(prefix);
    ArchiveReader::Entry entry;
    while (reader.next(entry)) {
        if (entry.is_folder) continue;
        const std::string low = lower(entry.name);
        if (low.compare(0, low_prefix.size(), low_prefix) != 0) continue;
        const std::string rest = low.substr(low_prefix.size());
        const char* capital = rest == "data1.hdr"   ? "DATA1.HDR"
                              : rest == "data1.cab" ? "DATA1.CAB"
                              : rest == "korv3.exe" ? "KORV3.EXE"
                                                    : nullptr;
        if (capital) {
            if (!write_entry(run, reader, entry, disc, capital, 0, false)) return false;
            // The first three names get one fixed spelling, so the check for DATA1.HDR and
            // DATA1.CAB in stage_disc also works on a file system that tells case apart.
            ++run.result.files;
        } else if (rest.starts_with("video/") && rest.find('/', 6) == std::string::npos) {
            // "video/" is 6 characters long, and a further slash after it means a subfolder, which
            // is left out. The movie keeps the case it has in the archive, hence entry.name rather
            // than the lowered text.
            const std::string movie = tolvek::safe_relative(entry.name.substr(entry.name.rfind('/') + 1));
            if (movie.empty()) continue;
            if (!write_entry(run, reader, entry, video, movie, 0, false)) return false;
            ++run.result.movies;
        } else if (!run.tick(entry.name)) {
            return false;
        }
    }
    // next() answers false at the end and on an error alike; only the error text tells them apart.
    if (reader.error().empty()) return true;
    run.fail(StagedDisc::read_failed, reader.error());
    return false;
}

// Pads to two digits: 2 gives track02.wav, 12 gives track12.wav. Even the longest 32-bit number
// fits into the 24 characters.
std::string track_file(std::int32_t number) {
    char name[24];
    std::snprintf(name, sizeof name, "track%02d.wav", static_cast<int>(number));
    return name;
}

// The scan of the reader that holds the disc image and its tracks side by side.
void stage_image_and_tracks(StageRun& run, ArchiveReader& reader, const source::Layer& image,
                            const std::string& disc, const std::string& video, const std::string& music) {
    const source::Found& found = run.found;
    std::unordered_map<std::string, std::size_t> tracks;
    // Maps an entry's name to its index in the parallel track lists. For a name listed twice,
    // emplace keeps the first index.
    for (std::size_t i = 0; i < found.track_names.size(); ++i) tracks.emplace(found.track_names[i], i);
    bool image_read = false;
    ArchiveReader::Entry entry;
    while (reader.next(entry)) {
        if (entry.name == image.name && !entry.is_folder) {
            ArchiveReader inner;
            tolvek::ByteSource data = reader.entry_stream();
            // An image of kind 2 is wrapped so that the ISO reader sees only each sector's data,
            // which begins data_offset bytes into it.
            if (image.kind == 2)
                data = tolvek::cooked_sectors(std::move(data), static_cast<std::uint32_t>(image.data_offset));
            if (!inner.open_iso(std::move(data))) {
                run.fail(StagedDisc::read_failed, entry.name + ": " + inner.error());
                return;
            }
            // The whole image is worked through while its entry is current, because the inner
            // reader draws on the entry's stream; the outer reader moves on only afterwards.
            if (!copy_disc_files(run, inner, "", disc, video)) return;
            image_read = true;
            continue;
        }
        const auto track = entry.is_folder ? tracks.end() : tracks.find(entry.name);
        if (track != tracks.end()) {
            const std::size_t i = track->second;
            const std::int32_t number = i < found.track_numbers.size() ? found.track_numbers[i] : 0;
            // A track without an entry in the skip list is copied from its first byte.
            const std::uint64_t skip = i < found.track_skips.size() ? found.track_skips[i] : 0;
            if (!write_entry(run, reader, entry, music, track_file(number), skip, true)) return;
            ++run.result.tracks;
            continue;
        }
        if (!run.tick(entry.name)) return;
    }
    // Tracks alone are no success: if the scan ends without having met the image, the run fails,
    // even when the reader reports no error.
    if (!reader.error().empty() || !image_read) {
        run.fail(StagedDisc::read_failed, image_read ? reader.error() : image.name + ": not found again");
        return;
    }
    if (run.result.tracks > 0) run.result.music_folder = music;
}

}  // namespace

// Kind 1 is copied into `target`, with `staging` left unused; the other kinds fill the subfolders
// of `staging`. The reader stack goes from the outer file to the archive that holds the files, and
// its readers only move forward.
StagedDisc stage_disc(const source::Found& found, const std::string& staging, const std::string& target,
                      const StageProgress& progress) {
    StageRun run{found, progress, {}};
    StagedDisc& r = run.result;
    if (found.kind == 0 || found.in_folder) {
        run.fail(StagedDisc::open_failed, "nothing to read from an archive");
        // r refers to a member of run, so a plain return would copy the result; the move hands it
        // over instead.
        return std::move(r);
    }
    std::vector<std::unique_ptr<ArchiveReader>> stack;
    // Inner readers read through the outer ones: they go first.
    struct Release {
        std::vector<std::unique_ptr<ArchiveReader>>& readers;
        ~Release() {
            while (!readers.empty()) readers.pop_back();
        }
    } release{stack};

    stack.push_back(std::make_unique<ArchiveReader>());
    if (!stack.back()->open(found.path)) {
        run.fail(StagedDisc::open_failed, found.path + ": " + stack.back()->error());
        return std::move(r);
    }
    run.outer = stack.front().get();
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(platform::u8path(found.path), ec);
    // When the size cannot be read it stays -1: the room test then passes and progress stays at 0.
    if (!ec) run.source_size = size == 0 ? 1 : static_cast<std::int64_t>(size);

    const bool copy = found.kind == 1;
    const std::string root = copy ? target : staging;
    make_folders(platform::u8path(root));
    // An early test against the size of the source itself, before anything is unpacked.
    // write_entry tests again for each file with the size its entry gives.
    if (!run.check_space(root, run.source_size)) return std::move(r);

    const source::Layer* image = nullptr;
    std::size_t archives = found.layers.size();
    // A last layer of a kind other than 0 is a disc image, not an archive to open here. Two nested
    // archives with an image inside make three layers, of which the loop below opens two.
    if (!found.layers.empty() && found.layers.back().kind != 0) {
        image = &found.layers.back();
        --archives;
    }
    for (std::size_t i = 0; i < archives; ++i) {
        const source::Layer& layer = found.layers[i];
        ArchiveReader& holder = *stack.back();
        ArchiveReader::Entry entry;
        bool found_layer = false;
        // The loop stops on the matching entry and the holder is not advanced again, since the
        // inner reader takes its bytes from that entry as it goes.
        while (holder.next(entry))
            if (entry.name == layer.name) {
                found_layer = true;
                break;
            }
        if (!found_layer) {
            run.fail(StagedDisc::open_failed, layer.name + ": not found again");
            return std::move(r);
        }
        auto inner = std::make_unique<ArchiveReader>();
        if (!inner->open_stream(holder.entry_stream())) {
            run.fail(StagedDisc::open_failed, layer.name + ": " + inner->error());
            return std::move(r);
        }
        stack.push_back(std::move(inner));
    }
    ArchiveReader& reader = *stack.back();

    if (copy) {
        ArchiveReader::Entry entry;
        while (reader.next(entry)) {
            if (entry.is_folder || !entry.name.starts_with(found.prefix)) {
                if (!run.tick(entry.name)) return std::move(r);
                continue;
            }
            // Differs from the old game: a name with a ".." part, an absolute one or one
            // with a drive is refused whole (code 6), never written under a shortened name.
            const std::string safe = tolvek::safe_relative(entry.name.substr(found.prefix.size()));
            if (!write_entry(run, reader, entry, target, safe, 0, false)) return std::move(r);
            ++r.files;
        }
        if (!reader.error().empty()) {
            run.fail(StagedDisc::read_failed, reader.error());
            return std::move(r);
        }
        r.notes.push_back(std::to_string(r.files) + " files, " + whole_mib(r.bytes) + " MB from " +
                          found.path);
        r.ok = true;
        return std::move(r);
    }

    const std::string disc = joined(staging, "disc");
    const std::string video = joined(staging, "video");
    r.disc_folder = disc;
    r.video_folder = video;
    if (image) {
        stage_image_and_tracks(run, reader, *image, disc, video, joined(staging, "music"));
        // stage_image_and_tracks returns nothing, so the code shows whether it failed.
        if (r.code != StagedDisc::none) return std::move(r);
    } else if (!copy_disc_files(run, reader, found.prefix, disc, video)) {
        return std::move(r);
    }
    // A scan can end without an error and still have met neither file, so success is judged by
    // what now lies in the folder.
    if (fs::is_regular_file(platform::u8path(disc) / "DATA1.HDR", ec) &&
        fs::is_regular_file(platform::u8path(disc) / "DATA1.CAB", ec)) {
        r.notes.push_back("staged DATA1.HDR, DATA1.CAB, " + std::to_string(r.movies) + " movies, " +
                          std::to_string(r.tracks) + " music tracks (" + whole_mib(r.bytes) + " MB) from " +
                          found.path);
        r.ok = true;
    } else {
        run.fail(StagedDisc::read_failed, found.path + ": DATA1.HDR or DATA1.CAB was not found again");
    }
    return std::move(r);
}

// On failure both folders are removed whole, including what they held before the call, so a caller
// must pass only folders it can lose. disc_pick passes an empty target, which is left alone.
StagedDisc stage_or_discard(const source::Found& found, const std::string& staging, const std::string& target,
                            const StageProgress& progress) {
    StagedDisc r = stage_disc(found, staging, target, progress);
    if (r.ok) return r;
    tolvek::remove_tree(platform::u8path(staging));
    if (!target.empty()) tolvek::remove_tree(platform::u8path(target));
    // These paths would point into the removed staging folder. The code, message and notes stay,
    // for the caller to explain the failure.
    r.disc_folder.clear();
    r.video_folder.clear();
    r.music_folder.clear();
    return r;
}

}  // namespace korv3
