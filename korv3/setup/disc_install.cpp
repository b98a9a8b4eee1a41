#include "korv3/setup/disc_install.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>

#include "draxel/qarchive/archive.h"
#include "korv3/gamedata/data_version.h"
#include "draxel/qpaths/mounts.h"
#include "korv3/setup/install_record.h"
#include "platform/os/regular_file.h"
#include "tolvek/digest/sha256.h"
#include "tolvek/disc/cue_sheet.h"
#include "tolvek/disc/installshield.h"
#include "tolvek/files/safe_path.h"
#include "tolvek/files/safe_relative.h"
#include "tolvek/staging/staging.h"
#include "tolvek/staging/swap.h"

namespace korv3 {

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kMiB = 1048576;

std::string lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::string last_part(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string folder_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool write_whole(const fs::path& path, const std::uint8_t* data, std::size_t size) {
    std::error_code ec;
    if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
    if (std::fclose(f) != 0) ok = false;
    return ok;
}

bool read_whole(const std::string& path, std::string& out) {
    return platform::read_regular_file(path, out, std::size_t{1} << 31) == platform::ReadWhole::ok;
}

// A file of the stage named as the old game names it, in any letter case (the
// installer's names were written for a file system that ignores case).
std::string staged_file(const std::string& stage, const std::string& name) {
    std::string path = find_ignoring_case(stage, name);
    std::error_code ec;
    return !path.empty() && fs::is_regular_file(path, ec) ? path : std::string();
}

bool is_empty_folder(const std::string& target) {
    std::error_code ec;
    fs::directory_iterator it(target, ec);
    if (ec) return false;  // cannot be read: counts as not empty
    return it == fs::directory_iterator();
}

class BasicPlacing : public DiscPlacing {
public:
    bool copy_movies(DiscRun&) override { return true; }
    bool move_movies(DiscRun&) override { return true; }
    bool apply_patch(DiscRun& run) override {
        if (run.patch.empty() || run.expansion) return true;
        run.result.code = DiscInstall::bad_patch;
        run.result.patch_error = "this build does not apply the 1.2 patch yet";
        run.result.message = run.patch + ": " + run.result.patch_error;
        return false;
    }
    bool write_music(DiscRun&) override { return true; }
    bool write_record(DiscRun& run) override {
        std::string error;
        if (write_install_record(run.stage,
                                 disc_install_record(run.source, run.result.version, run.result.files,
                                                     run.result.movies, run.expansion),
                                 &error))
            return true;
        run.result.code = DiscInstall::write_failed;
        run.result.message = error;
        return false;
    }
    bool swap_in(DiscRun& run) override {
        std::error_code ec;
        if (tolvek::swap_in_stage(run.stage, run.target, kInstallRecordName, ec)) return true;
        run.result.code = DiscInstall::write_failed;
        run.result.message = "cannot put the new copy in place of " + run.target + ": " + ec.message();
        return false;
    }
    bool move_music(DiscRun&) override { return true; }
    void undo(DiscRun&) override {}
};

}  // namespace

DiscPlacing& basic_placing() {
    static BasicPlacing placing;
    return placing;
}

bool target_allows_install(const std::string& target) {
    std::error_code ec;
    const fs::file_status st = fs::status(target, ec);
    if (ec || !fs::exists(st)) return true;
    if (holds_install_record(target)) return true;
    return is_empty_folder(target);
}

DiscInstall install_from_disc(const std::string& source, const std::string& target, const std::string& patch,
                              const std::string& music_dir, const DiscProgress& progress,
                              const std::string& movies_dir, bool expansion) {
    return install_from_disc(source, target, patch, music_dir, progress, movies_dir, expansion, basic_placing());
}

DiscInstall install_from_disc(const std::string& source, const std::string& target, const std::string& patch,
                              const std::string& music_dir, const DiscProgress& progress,
                              const std::string& movies_dir, bool expansion, DiscPlacing& placing) {
    DiscInstall r;
    std::uint64_t done = 0;
    std::uint64_t expected = 1;
    auto report = [&](const std::string& label, const std::string& detail) {
        if (progress) {
            const double fraction =
                static_cast<double>(std::min(done, expected)) / static_cast<double>(expected);
            if (!progress(label, fraction, detail)) r.cancelled = true;
        }
        return !r.cancelled;
    };
    auto fail = [&](DiscInstall::Code code, const std::string& message) {
        r.code = code;
        r.message = message;
        r.ok = false;
        return r;
    };

    // 1, 2: the disc.
    if (!report("Reading the disc", source)) return fail(DiscInstall::cancelled_code, "cancelled");
    tolvek::DiscImage disc;
    std::string error;
    if (!disc.open(source, &error)) return fail(DiscInstall::unreadable, error);
    r.notes.push_back(source + ": " + disc.describe_raw() + ", " + std::to_string(disc.entries.size()) + " files");

    // 3, 4: the installer header with the fewest "/", and its cabinet beside it.
    const tolvek::DiscFile* header = nullptr;
    std::size_t header_depth = 0;
    for (const tolvek::DiscFile& file : disc.entries) {
        if (lower(last_part(file.name)) != "data1.hdr") continue;
        const std::size_t depth = static_cast<std::size_t>(std::count(file.name.begin(), file.name.end(), '/'));
        if (!header || depth < header_depth) {
            header = &file;
            header_depth = depth;
        }
    }
    if (!header) return fail(DiscInstall::not_the_disc, source + ": no DATA1.HDR (not the Korvash 3 disc?)");
    const std::string disc_folder = folder_of(header->name);
    const tolvek::DiscFile* cabinet = disc.find(disc_folder + "DATA1.CAB");
    if (!cabinet)
        return fail(DiscInstall::not_the_disc, source + ": " + header->name + " without its DATA1.CAB");

    // 5: the header, whole.
    std::vector<std::uint8_t> header_bytes(static_cast<std::size_t>(header->size));
    if (!disc.read_file(*header, 0, header->size, header_bytes.data()))
        return fail(DiscInstall::unreadable, source + ": cannot read " + header->name);

    // 6: movies and the progress scale.
    std::vector<const tolvek::DiscFile*> movies;
    std::uint64_t movie_bytes = 0;
    for (const tolvek::DiscFile& file : disc.entries) {
        const std::string name = lower(file.name);
        if (name.starts_with("video/") && name.find('/', 6) == std::string::npos) {
            movies.push_back(&file);
            movie_bytes += file.size;
        }
    }
    expected = cabinet->size + movie_bytes;
    if (!disc.cue_path.empty() && !music_dir.empty()) {
        std::vector<tolvek::CueTrack> tracks;
        std::string cue_error;
        if (tolvek::read_cue_sheet(disc.cue_path, &tracks, &cue_error))
            for (const tolvek::CueTrack& t : tracks)
                if (t.audio) expected += 10 * kMiB;
    }
    if (expected == 0) expected = 1;

    // 7, 8: the stage, and whether the target may be replaced.
    const std::string stage = tolvek::stage_folder(target);
    if (!target_allows_install(target))
        return fail(DiscInstall::folder_not_empty,
                    target + " is not empty and not an earlier disc install: name another folder");

    DiscRun run{source, target, patch, music_dir, movies_dir, expansion, stage, disc, movies, r, done, expected,
                report};
    auto fail_staged = [&](DiscInstall::Code code, const std::string& message) {
        tolvek::remove_tree(fs::path(stage));
        placing.undo(run);
        if (r.cancelled) return fail(DiscInstall::cancelled_code, "cancelled");
        return fail(code, message);
    };
    auto placed = [&](bool ok) {
        if (ok) return true;
        const DiscInstall::Code code = r.code == DiscInstall::none ? DiscInstall::write_failed : r.code;
        fail_staged(code, r.message);
        return false;
    };

    // 9, 10: the cabinet into the stage.
    tolvek::remove_tree(fs::path(stage));
    DiscInstall::Code cab_failure = DiscInstall::read_failed;
    r.notes.push_back("reading " + cabinet->name + " (" + std::to_string(cabinet->size / kMiB) + " MB)");
    std::map<std::string, std::pair<std::uint64_t, std::uint32_t>> index;
    std::string reason;
    auto read_cab = [&](std::uint64_t offset, std::uint64_t length, std::uint8_t* out) {
        if (!disc.read_file(*cabinet, offset, length, out)) return false;
        done += length;
        return true;
    };
    auto take = [&](tolvek::CabFile&& file) {
        if (!report("Copying the game files", file.name)) return false;
        // Differs from the old game: a cabinet name that would leave the stage, or
        // pass through a link there, refuses the disc instead of being written.
        const std::string safe = tolvek::safe_relative(file.name);
        fs::path out;
        if (safe.empty() || !tolvek::safe_join(fs::path(stage), safe, out)) {
            cab_failure = DiscInstall::not_the_disc;
            reason = "the cabinet names an unsafe path: " + file.name;
            return false;
        }
        const std::uint32_t crc = qutl::crc32(0, file.data.data(), file.data.size());
        const std::string key = lower(file.name);
        const auto known = index.find(key);
        if (known == index.end()) {
            index.emplace(key, std::make_pair(std::uint64_t{file.data.size()}, crc));
            if (!write_whole(out, file.data.data(), file.data.size())) {
                cab_failure = DiscInstall::write_failed;
                reason = "cannot write " + out.string();
                return false;
            }
            ++r.files;
            r.bytes += file.data.size();
            return true;
        }
        if (known->second.first == file.data.size() && known->second.second == crc) return true;
        cab_failure = DiscInstall::not_the_disc;
        reason = file.name + " is in two file groups with different contents";
        return false;
    };
    std::string cab_error;
    if (!tolvek::read_installshield_cab(header_bytes, cabinet->size, read_cab, take, &cab_error)) {
        fail_staged(cab_failure, source + ": " + (reason.empty() ? cab_error : reason));
        return r;
    }
    done = cabinet->size;
    r.notes.push_back(cabinet->name + ": " + std::to_string(r.files) + " files, " + std::to_string(r.bytes / kMiB) +
                      " MB");

    // 11: the expansion's program file, when its cabinet lacks one.
    if (expansion && index.find("korv3.exe") == index.end()) {
        if (const tolvek::DiscFile* program = disc.find(disc_folder + "KORV3.EXE")) {
            std::vector<std::uint8_t> bytes(static_cast<std::size_t>(program->size));
            if (!disc.read_file(*program, 0, program->size, bytes.data())) {
                fail_staged(DiscInstall::read_failed, source + ": cannot read " + program->name);
                return r;
            }
            const fs::path out = fs::path(stage) / "Korv3.exe";
            if (!write_whole(out, bytes.data(), bytes.size())) {
                fail_staged(DiscInstall::write_failed, "cannot write " + out.string());
                return r;
            }
            ++r.files;
            r.bytes += bytes.size();
        }
    }

    // 12, 13: movies.
    if (!placed(placing.copy_movies(run))) return r;
    if (!placed(placing.move_movies(run))) return r;
    r.notes.push_back("video: " + std::to_string(r.movies) + " files");

    // 14: the judgement.
    if (!report("Checking the files", "")) {
        fail_staged(DiscInstall::cancelled_code, "cancelled");
        return r;
    }
    if (expansion) {
        if (!staged_file(stage, "qbd/reader.qbd").empty() && !staged_file(stage, "qbd/c1/readersa1.qbd").empty()) {
            r.version = "1.0";
        } else {
            fail_staged(DiscInstall::not_the_disc,
                        source +
                            ": the cabinet has no qbd\\reader.qbd and qbd\\c1\\readersa1.qbd (not the Varrow's "
                            "Reach disc?)");
            return r;
        }
    } else {
        int count = 0;
        const KnownFile* rows = known_game_files(&count);
        int expected_count = 0;
        int matches = 0;
        bool unknown_rows = false;
        for (int i = 0; i < count; ++i) {
            const KnownFile& row = rows[i];
            // The built-in table names the files without their fingerprints;
            // such a row can say nothing about the disc.
            if (!has_fingerprints(row)) {
                unknown_rows = true;
                continue;
            }
            if (row.size_10 != 0) ++expected_count;
            std::string bytes;
            const std::string path = staged_file(stage, row.name);
            if (path.empty() || !read_whole(path, bytes)) {
                if (row.size_10 != 0) r.problems.push_back(std::string(row.name) + " is not on the disc");
                continue;
            }
            const bool match = row.size_10 != 0 && bytes.size() == row.size_10 &&
                               qutl::crc32(0, bytes.data(), bytes.size()) == row.crc_10 && row.sha256_10 &&
                               tolvek::sha256_text(bytes.data(), bytes.size()) == row.sha256_10;
            if (match) ++matches;
            else r.problems.push_back(std::string(row.name) + " is not the 1.0 disc's");
        }
        if (unknown_rows) {
            static std::once_flag said;
            std::call_once(said, [] {
                std::printf("kv3: setup: the known files table lacks the fingerprints of some files; "
                            "the disc is judged without them\n");
                std::fflush(stdout);
            });
        }
        std::string program;
        const std::string program_path = staged_file(stage, "Korv3.exe");
        if (!program_path.empty() && read_whole(program_path, program)) {
            const std::string wanted = disc_program_sha256_10();
            if (wanted.empty()) {
                static std::once_flag said;
                std::call_once(said, [] {
                    std::printf("kv3: setup: the 1.0 disc program's SHA-256 is not in this build; "
                                "Korv3.exe is not checked\n");
                    std::fflush(stdout);
                });
            } else if (tolvek::sha256_text(program.data(), program.size()) != wanted) {
                r.problems.push_back("Korv3.exe is not the 1.0 disc's");
            }
        }
        // Differs from the old game: with no fingerprints to compare, nothing
        // was checked, and the disc is not called 1.0 on that account.
        r.version = matches == expected_count && expected_count > 0 && r.problems.empty() ? "1.0" : "unknown";
        r.notes.push_back("data: " + std::to_string(matches) + " of the 1.0 disc's " + std::to_string(expected_count) +
                          " files");
        if (staged_file(stage, "qbd/reader.qbd").empty()) {
            fail_staged(DiscInstall::not_the_disc,
                        source + ": the cabinet has no qbd\\reader.qbd (not the Korvash 3 disc?)");
            return r;
        }
    }

    // 15 to 19: the patch, the music, the record, the swap, the tracks.
    if (!placed(placing.apply_patch(run))) return r;
    if (!placed(placing.write_music(run))) return r;
    if (!placed(placing.write_record(run))) return r;
    report("Finishing", "");
    if (r.cancelled) {
        fail_staged(DiscInstall::cancelled_code, "cancelled");
        return r;
    }
    if (!placed(placing.swap_in(run))) return r;
    if (!placing.move_music(run)) return r;

    // 20.
    done = expected;
    report("Done", "");
    r.ok = true;
    r.cancelled = false;
    r.code = DiscInstall::none;
    r.message.clear();
    return r;
}

}  // namespace korv3
