#include "korv3/setup/disc_install.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "draxel/qarchive/archive.h"
#include "draxel/qpaths/mounts.h"
#include "korv3/gamedata/data_version.h"
#include "korv3/setup/install_record.h"
#include "korv3/setup/patch_source.h"
#include "korv3/source/source_rules.h"
#include "platform/os/regular_file.h"
#include "platform/os/utf8_path.h"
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
// The most the expansion's program file on the disc may hold; the old program
// is about a megabyte.
constexpr std::size_t kMaxProgramBytes = std::size_t{64} << 20;

// Reads a file of the disc whole, its claimed size checked against `max_bytes`
// and against the image before anything is allocated. Empty when it was read,
// else the sentence after the source's name.
std::string read_disc_file(tolvek::DiscImage& disc, const tolvek::DiscFile& file, std::size_t max_bytes,
                           const char* kind, std::vector<std::uint8_t>& bytes) {
    switch (disc.read_whole(file, max_bytes, bytes)) {
        case platform::ReadWhole::ok:
            return {};
        case platform::ReadWhole::too_large:
            return file.name + " claims " + std::to_string(file.size) + " bytes, more than the " +
                   std::to_string(max_bytes) + " " + kind + " may hold";
        case platform::ReadWhole::missing:
        case platform::ReadWhole::failed:
            break;
    }
    if (!disc.holds(file))
        return file.name + " claims " + std::to_string(file.size) + " bytes, more than the image holds";
    return "cannot read " + file.name;
}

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

// Writes the file at `path` from the pieces `next`(data, size) gives until it
// answers false, its folders made first unless `folder_made`.
template <class Next>
bool write_pieces(const fs::path& path, Next&& next, bool folder_made) {
    std::error_code ec;
    if (!folder_made && path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
    std::FILE* f = platform::u8fopen(platform::u8text(path), "wb");
    if (!f) return false;
    bool ok = true;
    const std::uint8_t* data = nullptr;
    for (std::size_t n = 0; ok && next(data, n);) ok = std::fwrite(data, 1, n, f) == n;
    if (std::fclose(f) != 0) ok = false;
    return ok;
}

// Writes the file whole at `path`, its folders made first unless `folder_made`.
bool write_whole(const fs::path& path, const std::uint8_t* data, std::size_t size, bool folder_made = false) {
    // In pieces of a MiB: the system takes the pages it caches a write in to
    // the size of the write, and a single write of megabytes asks it for its
    // largest runs of memory, which it is slowest to give.
    constexpr std::size_t kPiece = std::size_t{1} << 20;
    std::size_t at = 0;
    return write_pieces(
        path,
        [&](const std::uint8_t*& piece, std::size_t& n) {
            if (at >= size) return false;
            piece = data + at;
            n = std::min(kPiece, size - at);
            at += n;
            return true;
        },
        folder_made);
}

bool read_whole(const std::string& path, std::string& out) {
    return platform::read_regular_file(path, out, std::size_t{1} << 31) == platform::ReadWhole::ok;
}

// A file of the stage named as the old game names it, in any letter case (the
// installer's names were written for a file system that ignores case). The
// stage is about to be moved: its folders' lists are not held for later.
std::string staged_file(const std::string& stage, const std::string& name) {
    std::string path = find_ignoring_case_unheld(stage, name);
    std::error_code ec;
    return !path.empty() && fs::is_regular_file(platform::u8path(path), ec) ? path : std::string();
}

// Keeps the digests of a file just written at `path`, `name` in the install,
// so that nothing reads it back for them while it stays that file.
void keep_written(DiscInstall& result, const std::string& name, const fs::path& path, std::string sha256,
                  std::optional<std::uint32_t> crc32) {
    tolvek::WrittenSum sum{std::move(sha256), crc32, {}};
    if (tolvek::stamp_written(platform::u8text(path), sum))
        result.written[name] = std::move(sum);
    else result.written.erase(name);
}

// The CRC-32 and SHA-256 of bytes in memory, in one pass: each piece is
// summed by both while it is in the cache.
std::pair<std::uint32_t, std::string> crc_and_sha256(const std::uint8_t* data, std::size_t size) {
    constexpr std::size_t kPass = std::size_t{64} << 10;
    std::uint32_t crc = 0;
    tolvek::Sha256 sha;
    for (std::size_t at = 0; at < size; at += kPass) {
        const std::size_t length = std::min(kPass, size - at);
        crc = qutl::crc32(crc, data + at, length);
        sha.update(data + at, length);
    }
    return {crc, sha.final_hex()};
}

// The cabinet's files written into the stage on a thread of their own, in
// the order they are given, while the cabinet is read on: each file's path
// checked for leaving the stage or passing a link there, the file written and
// stamped for the sums the install keeps of it, as the taker did file by file.
// A file that comes as it is inflated is written at once, on a thread of its
// own: the reader uses its room again only once it is written, and the files
// before it may still wait here. The first failure in the order given stops
// the writing of the files after it; finish() tells it, and so the same
// failure a walk file by file would have stopped at.
class StageWriter {
public:
    explicit StageWriter(std::string stage) : stage_(std::move(stage)) {}
    StageWriter(const StageWriter&) = delete;
    StageWriter& operator=(const StageWriter&) = delete;
    ~StageWriter() { wait(); }

    // Queues the file `name` (`safe` its safe relative form). False once a
    // file before it has failed: the taker stops there.
    bool add(const std::string& name, std::string safe, tolvek::CabFile&& file) {
        auto job = std::make_shared<Job>(Job{name, std::move(safe), std::move(file), given_++});
        if (job->file.stream && !no_thread_) {
            try {
                streams_.emplace_back([this, job] {
                    std::set<std::string> folders;
                    Written w = write_one(*job, folders);
                    const std::lock_guard<std::mutex> lock(streamed_mutex_);
                    streamed_.push_back(std::move(w));
                });
                return !failed();
            } catch (const std::system_error&) {
                // Written in its place below.
            }
        }
        if (!thread_.joinable() && !no_thread_) {
            try {
                thread_ = std::thread([this] { run(); });
            } catch (const std::system_error&) {
                no_thread_ = true;
            }
        }
        if (no_thread_) {
            written_.push_back(write_one(*job, folders_));
            return !failed();
        }
        std::unique_lock<std::mutex> lock(mutex_);
        // A bounded way ahead: the files waiting hold their bytes.
        room_.wait(lock, [&] { return queue_.empty() || waiting_bytes_ < kWriteAhead; });
        waiting_bytes_ += job->file.data.size();
        queue_.push_back(std::move(job));
        wake_.notify_all();
        return !failed();
    }

    // Waits for every file given and puts what the written ones keep into
    // `r`, counted in order. False, with the failure's code and sentence, when
    // a file failed.
    bool finish(DiscInstall& r, DiscInstall::Code& code, std::string& reason) {
        wait();
        const Written* failure = nullptr;
        for (std::vector<Written>* list : {&written_, &streamed_})
            for (Written& w : *list) {
                if (w.code != DiscInstall::none) {
                    if (!failure || w.order < failure->order) failure = &w;
                    continue;
                }
                if (!w.written) continue;
                if (w.later) {
                    w.later->wait();
                    w.sum.sha256 = w.later->sha256;
                    w.sum.crc32 = w.later->crc32;
                }
                if (w.stamped)
                    r.written[w.name] = std::move(w.sum);
                else
                    r.written.erase(w.name);
                ++r.files;
                r.bytes += w.size;
            }
        if (failure) {
            failure_code_ = failure->code;
            failure_ = failure->reason;
        }
        written_.clear();
        streamed_.clear();
        if (!failed()) return true;
        code = failure_code_;
        reason = failure_;
        return false;
    }

private:
    static constexpr std::size_t kWriteAhead = std::size_t{64} << 20;
    static constexpr std::size_t kNone = ~std::size_t{0};

    struct Job {
        std::string name;
        std::string safe;
        // Its bytes and sums as the cabinet gave them (a file handed over
        // while it is still inflated and summed brings its bytes as they come).
        tolvek::CabFile file;
        std::size_t order = 0;  // among the files given
    };
    struct Written {
        std::string name;
        std::size_t order = 0;
        bool written = false;  // whole, or cut short as its inflation failed
        bool stamped = false;
        tolvek::WrittenSum sum;
        std::uint64_t size = 0;
        // The sums of a file handed over before they were in: taken into
        // `sum` at the finish, not waited for as the file is written.
        std::shared_ptr<tolvek::LaterSums> later;
        // Why it failed (code none: it did not).
        DiscInstall::Code code = DiscInstall::none;
        std::string reason;
    };

    bool failed() const { return first_failed_.load(std::memory_order_acquire) != kNone; }

    void wait() {
        if (thread_.joinable()) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                ending_ = true;
            }
            wake_.notify_all();
            thread_.join();
        }
        for (std::thread& stream : streams_) stream.join();
        streams_.clear();
    }

    void run() {
        for (;;) {
            std::shared_ptr<Job> job;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [&] { return !queue_.empty() || ending_; });
                if (queue_.empty()) return;
                job = std::move(queue_.front());
                queue_.pop_front();
                waiting_bytes_ -= job->file.data.size();
            }
            room_.notify_all();
            written_.push_back(write_one(*job, folders_));
        }
    }

    // `folders`: the folders of the stage that the thread writing it made or
    // checked for a file before, by their safe names.
    Written write_one(Job& job, std::set<std::string>& folders) {
        Written w;
        w.name = job.safe;
        w.order = job.order;
        // After a file before it failed, it is not written.
        if (first_failed_.load(std::memory_order_acquire) < job.order) return w;
        // Differs from the old game: a cabinet name that would leave the stage, or
        // pass through a link there, refuses the disc instead of being written.
        // In a folder of the stage this writer made, or found a real folder,
        // for a file before, only the file's own name is looked at: the
        // folders are not asked about again for every file.
        const std::size_t slash = job.safe.rfind('/');
        const std::string folder = slash == std::string::npos ? std::string() : job.safe.substr(0, slash);
        const bool known = folders.contains(folder);
        fs::path out;
        const bool safe = known ? tolvek::safe_join(stage_path_ / platform::u8path(folder),
                                                    std::string_view(job.safe).substr(slash + 1), out)
                                : tolvek::safe_join(stage_path_, job.safe, out);
        if (!safe) return fail(w, DiscInstall::not_the_disc, "the cabinet names an unsafe path: " + job.name);
        tolvek::CabStream* stream = job.file.stream.get();
        const bool wrote =
            stream
                ? write_pieces(
                      out, [&](const std::uint8_t*& data, std::size_t& n) { return stream->next(data, n); },
                      known)
                : write_whole(out, job.file.data.data(), job.file.data.size(), known);
        if (!wrote) return fail(w, DiscInstall::write_failed, "cannot write " + platform::u8text(out));
        // The folder and those above it, up to the stage itself (""), are
        // made now.
        for (std::size_t end = folder.size(); !known;) {
            folders.insert(folder.substr(0, end));
            if (end == 0) break;
            end = folder.rfind('/', end - 1);
            if (end == std::string::npos) end = 0;
        }
        // A file whose inflation failed ends early: the cabinet's answer says
        // so, and the stage goes.
        if (stream && !stream->whole()) return w;
        w.written = true;
        w.sum = tolvek::WrittenSum{std::move(job.file.sha256), job.file.crc32, {}};
        w.size = job.file.size();
        w.later = std::move(job.file.later);
        w.stamped = tolvek::stamp_written(platform::u8text(out), w.sum);
        return w;
    }

    Written fail(Written& w, DiscInstall::Code code, std::string reason) {
        w.code = code;
        w.reason = std::move(reason);
        for (std::size_t first = first_failed_.load(std::memory_order_relaxed);
             w.order < first &&
             !first_failed_.compare_exchange_weak(first, w.order, std::memory_order_acq_rel);)
            ;
        return std::move(w);
    }

    const std::string stage_;
    const fs::path stage_path_ = platform::u8path(stage_);
    // The folders the writing thread made or checked, by their safe names.
    std::set<std::string> folders_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable room_;
    std::deque<std::shared_ptr<Job>> queue_;
    std::size_t waiting_bytes_ = 0;
    bool ending_ = false;
    bool no_thread_ = false;
    std::size_t given_ = 0;  // the files given, on the calling thread
    // The first of them, in their order, that failed, and why (once finish()
    // has found it).
    std::atomic<std::size_t> first_failed_{kNone};
    DiscInstall::Code failure_code_ = DiscInstall::none;
    std::string failure_;
    // Written by the writing thread only (or the calling thread when there is
    // none), read after it is joined.
    std::vector<Written> written_;
    std::thread thread_;
    // The files that come as they are inflated, each written on a thread of
    // its own (with no folder known to it), read once those are joined.
    std::mutex streamed_mutex_;
    std::vector<Written> streamed_;
    std::vector<std::thread> streams_;
};

bool is_empty_folder(const std::string& target) {
    std::error_code ec;
    fs::directory_iterator it(platform::u8path(target), ec);
    if (ec) return false;  // cannot be read: counts as not empty
    return it == fs::directory_iterator();
}

// The placing of a real install: movies, the patch, the music, the record,
// the swap and the tracks. One object serves one run.
class FullPlacing : public DiscPlacing {
public:
    bool copy_movies(DiscRun& run) override {
        for (const tolvek::DiscFile* movie : run.movies) {
            // Differs from the old game: a movie's name from the disc must be a
            // plain safe name before anything is written under it.
            const std::string name = last_part(movie->name);
            if (!tolvek::is_safe_relative(name)) {
                run.result.code = DiscInstall::not_the_disc;
                run.result.message = run.source + ": the disc names an unsafe movie: " + movie->name;
                return false;
            }
            const fs::path out = platform::u8path(run.stage) / "video" / platform::u8path(name);
            std::error_code ec;
            fs::create_directories(out.parent_path(), ec);
            tolvek::Sha256 sha;
            const bool copied = platform::replace_file_with(out, ".part", [&](std::FILE* file) {
                for (std::uint64_t offset = 0; offset < movie->size;) {
                    if (!run.report("Copying the movies", movie->name)) return false;
                    const std::uint64_t length = std::min<std::uint64_t>(kMiB, movie->size - offset);
                    if (!run.disc.read_file(*movie, offset, length, buffer())) return false;
                    sha.update(buffer(), length);
                    if (std::fwrite(buffer(), 1, length, file) != length) return false;
                    offset += length;
                    run.done += length;
                }
                return true;
            });
            if (!copied || run.result.cancelled) {
                run.result.code = DiscInstall::write_failed;
                run.result.message = run.source + ": cannot copy " + movie->name;
                return false;
            }
            keep_written(run.result, "video/" + name, out, sha.final_hex(), std::nullopt);
            ++run.result.movies;
            run.result.bytes += movie->size;
        }
        return true;
    }

    bool move_movies(DiscRun& run) override {
        if (run.movies_dir.empty()) return true;
        const fs::path video = platform::u8path(run.stage) / "video";
        std::error_code ec;
        fs::create_directories(video, ec);
        fs::directory_iterator it(platform::u8path(run.movies_dir), ec);
        if (ec) return true;  // a folder that cannot be listed adds nothing
        for (; it != fs::directory_iterator(); it.increment(ec)) {
            if (ec) break;
            const fs::path from = it->path();
            std::error_code st_ec;
            if (!fs::is_regular_file(fs::symlink_status(from, st_ec))) continue;
            // Differs from the old game: the prepared movies are copied, not
            // moved, so a run that fails later leaves the caller's folder whole;
            // and their names pass the safe-name check like the disc's.
            const std::string name = platform::u8text(from.filename());
            std::string error;
            std::uint64_t size = 0;
            std::string sha256;
            if (!tolvek::is_safe_relative(name) || name.find('/') != std::string::npos) {
                error = "not a safe name";
            } else if (!copy_file_into(platform::u8text(from), video / platform::u8path(name), &size, &sha256,
                                       &error)) {
                if (error.empty()) error = "the copy failed";
            }
            if (!error.empty()) {
                run.result.code = DiscInstall::write_failed;
                run.result.message = "cannot move " + platform::u8text(from) + ": " + error;
                return false;
            }
            keep_written(run.result, "video/" + name, video / platform::u8path(name), std::move(sha256),
                         std::nullopt);
            ++run.result.movies;
            run.result.bytes += size;
        }
        return true;
    }

    bool apply_patch(DiscRun& run) override {
        if (run.patch.empty() || run.expansion) return true;
        if (!run.report("Applying the 1.2 patch", run.patch)) return false;
        const fs::path folder = platform::u8path(run.stage) / ".patch12";
        PatchFiles files = gather_patch12_files(run.patch, platform::u8text(folder));
        for (std::string& note : files.notes) run.result.notes.push_back(std::move(note));
        if (!files.ok) {
            tolvek::remove_tree(folder);
            run.result.patch_error = files.message;
            run.result.code = DiscInstall::bad_patch;
            run.result.message = "the 1.2 patch: " + files.message;
            return false;
        }
        std::error_code ec;
        std::vector<fs::path> patched;
        for (fs::recursive_directory_iterator it(folder, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec)) {
            std::error_code st_ec;
            if (fs::is_regular_file(it->symlink_status(st_ec)) && !st_ec) patched.push_back(it->path());
        }
        for (const fs::path& from : patched) {
            const std::string relative = platform::u8generic(from.lexically_relative(folder));
            // Differs from the old game: the staged file is found in any letter
            // case (the cabinet's names were written for a file system that
            // ignores case), so the patched copy replaces it instead of landing
            // beside it; the move renames over it in one step.
            std::string to = find_ignoring_case_unheld(run.stage, relative);
            if (to.empty()) to = platform::u8text(platform::u8path(run.stage) / platform::u8path(relative));
            fs::create_directories(platform::u8path(to).parent_path(), ec);
            if (tolvek::move_path(from, platform::u8path(to))) {
                tolvek::remove_tree(folder);
                run.result.code = DiscInstall::write_failed;
                run.result.message = "cannot move the patch's " + platform::u8text(from);
                return false;
            }
        }
        tolvek::remove_tree(folder);
        run.result.version = "1.2";
        run.result.problems.clear();
        run.result.notes.push_back("the 1.2 patch: " + std::to_string(files.found) + " files");
        return true;
    }

    bool write_music(DiscRun& run) override {
        if (run.music_dir.empty()) return true;
        music_stage_ = tolvek::stage_folder(run.music_dir);
        if (run.disc.cue_path.empty()) return true;
        tolvek::remove_tree(platform::u8path(music_stage_));
        const std::uint64_t base = run.done;
        std::string error;
        const int written = tolvek::write_cd_tracks(
            run.disc.cue_path, music_stage_, {}, &error, [&](std::uint64_t done, std::uint64_t all) {
                if (all > 0 && run.expected > base) run.done = base + (run.expected - base) * done / all;
                return run.report("Writing the music", "");
            });
        if (run.result.cancelled) {
            tolvek::remove_tree(platform::u8path(music_stage_));
            return false;
        }
        if (written < 0 || !error.empty()) run.result.problems.push_back("music: " + error);
        run.result.tracks = written > 0 ? written : 0;
        return true;
    }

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
        if (swap_in_install(run.stage, run.target, ec)) return true;
        run.result.code = DiscInstall::write_failed;
        run.result.message = "cannot rename " + run.stage + " to " + run.target + ": " + ec.message();
        return false;
    }

    bool move_music(DiscRun& run) override {
        if (music_stage_.empty()) return true;
        if (run.result.tracks > 0) {
            std::error_code ec;
            fs::create_directories(platform::u8path(run.music_dir), ec);
            std::int32_t moved = 0;
            std::vector<fs::path> tracks;
            for (fs::directory_iterator it(platform::u8path(music_stage_), ec);
                 !ec && it != fs::directory_iterator(); it.increment(ec))
                tracks.push_back(it->path());
            for (const fs::path& track : tracks) {
                // Differs from the old game: each track is renamed over the old
                // one in one step (never deleted first), and only the tracks
                // that arrived are counted, so a failed move keeps the old track
                // and the note stays true.
                if (!tolvek::move_path(track, platform::u8path(run.music_dir) / track.filename())) ++moved;
            }
            run.result.tracks = moved;
            if (moved > 0)
                run.result.notes.push_back("music: " + std::to_string(moved) + " tracks into " +
                                           run.music_dir);
        }
        tolvek::remove_tree(platform::u8path(music_stage_));
        return true;
    }

    void undo(DiscRun&) override {
        if (!music_stage_.empty()) tolvek::remove_tree(platform::u8path(music_stage_));
    }

private:
    // The one copy buffer of a run, made at its first use and not cleared:
    // each read fills what is used of it, and the system gives pages only to
    // what the reads fill (a movie of 30 KB costs no megabyte of faults). On a
    // page boundary, where the kernel copies the reads in fastest.
    static constexpr std::align_val_t kPage{4096};
    struct FreePage {
        void operator()(std::uint8_t* p) const { ::operator delete(p, kPage); }
    };
    std::uint8_t* buffer() {
        if (!buffer_) buffer_.reset(static_cast<std::uint8_t*>(::operator new(kMiB, kPage)));
        return buffer_.get();
    }

    bool copy_file_into(const std::string& from, const fs::path& to, std::uint64_t* size, std::string* sha256,
                        std::string* error) {
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(platform::open_regular_file(from), &std::fclose);
        if (!in) {
            *error = std::error_code(errno, std::generic_category()).message();
            return false;
        }
        std::uint64_t total = 0;
        tolvek::Sha256 sha;
        const bool ok = platform::replace_file_with(to, ".part", [&](std::FILE* out) {
            for (;;) {
                const std::size_t got = std::fread(buffer(), 1, kMiB, in.get());
                sha.update(buffer(), got);
                if (got > 0 && std::fwrite(buffer(), 1, got, out) != got) return false;
                total += got;
                if (got < kMiB) return !std::ferror(in.get());
            }
        });
        *size = total;
        *sha256 = sha.final_hex();
        return ok;
    }

    std::unique_ptr<std::uint8_t, FreePage> buffer_;
    std::string music_stage_;
};

}  // namespace

std::unique_ptr<DiscPlacing> full_placing() {
    return std::make_unique<FullPlacing>();
}

bool swap_in_install(const std::string& stage, const std::string& target, std::error_code& error) {
    return tolvek::swap_in_stage(stage, target, kInstallRecordName, error);
}

bool target_allows_install(const std::string& target) {
    std::error_code ec;
    const fs::file_status st = fs::status(platform::u8path(target), ec);
    if (ec || !fs::exists(st)) return true;
    if (holds_install_record(target)) return true;
    return is_empty_folder(target);
}

DiscInstall install_from_disc(const std::string& source, const std::string& target, const std::string& patch,
                              const std::string& music_dir, const DiscProgress& progress,
                              const std::string& movies_dir, bool expansion) {
    const std::unique_ptr<DiscPlacing> placing = full_placing();
    return install_from_disc(source, target, patch, music_dir, progress, movies_dir, expansion, *placing);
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
    std::vector<std::uint8_t> header_bytes;
    if (std::string why =
            read_disc_file(disc, *header, source::kHeaderLimit, "an installer header", header_bytes);
        !why.empty())
        return fail(DiscInstall::unreadable, source + ": " + why);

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
        tolvek::remove_tree(platform::u8path(stage));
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
    tolvek::remove_tree(platform::u8path(stage));
    DiscInstall::Code cab_failure = DiscInstall::read_failed;
    r.notes.push_back("reading " + cabinet->name + " (" + std::to_string(cabinet->size / kMiB) + " MB)");
    // Each file's size and CRC-32 by its name in lower case; the CRC-32 of a
    // file handed over before it was summed comes later.
    struct Indexed {
        std::uint64_t size = 0;
        std::uint32_t crc32 = 0;
        std::shared_ptr<tolvek::LaterSums> later;
        std::uint32_t crc() const {
            if (!later) return crc32;
            later->wait();
            return later->crc32;
        }
    };
    std::map<std::string, Indexed> index;
    std::string reason;
    auto read_cab = [&](std::uint64_t offset, std::uint64_t length, std::uint8_t* out) {
        if (!disc.read_file(*cabinet, offset, length, out)) return false;
        done += length;
        return true;
    };
    StageWriter writer(stage);
    // The file the writer took before its MD5 was in, once it did.
    std::string early_taken;
    auto take = [&](tolvek::CabFile&& file) {
        if (!report("Copying the game files", file.name)) return false;
        const std::string safe = tolvek::safe_relative(file.name);
        if (safe.empty()) {
            cab_failure = DiscInstall::not_the_disc;
            reason = "the cabinet names an unsafe path: " + file.name;
            return false;
        }
        const std::string key = lower(file.name);
        const auto known = index.find(key);
        if (known == index.end()) {
            // The digests the rest of the install asks about (the file groups'
            // check, the judgement, the recognition and the record of the
            // files) come with the file, summed beside its MD5.
            index.emplace(key, Indexed{file.size(), file.crc32, file.later});
            std::string early = file.stream ? file.name : std::string();
            const bool added = writer.add(file.name, safe, std::move(file));
            if (added && !early.empty()) early_taken = std::move(early);
            return added;
        }
        if (known->second.size == file.size() &&
            known->second.crc() == Indexed{0, file.crc32, file.later}.crc())
            return true;
        cab_failure = DiscInstall::not_the_disc;
        reason = file.name + " is in two file groups with different contents";
        return false;
    };
    // What the install was once the cabinet's files were written: a fault of
    // the largest file's MD5, found after the rest of the stage was made,
    // gives the answer that fault gave before the rest began.
    std::optional<DiscInstall> before_rest;
    std::string cab_error;
    // Steps 11 to 17 (the rest of the stage, up to its record). They run
    // while the largest file's MD5 is still summed, once every file of the
    // cabinet is handed over: what they do lies in the stage, or is undone
    // with it, so a fault of that MD5 still fails the install as it would
    // have before them. False once the install failed (r says why).
    auto rest_of_stage = [&]() -> bool {
        // A file the writer failed came before any the reading stopped at.
        if (!writer.finish(r, cab_failure, reason)) {
            fail_staged(cab_failure, source + ": " + reason);
            return false;
        }
        before_rest = r;
        done = cabinet->size;
        r.notes.push_back(cabinet->name + ": " + std::to_string(r.files) + " files, " +
                          std::to_string(r.bytes / kMiB) + " MB");

        // 11: the expansion's program file, when its cabinet lacks one.
        if (expansion && index.find("korv3.exe") == index.end()) {
            if (const tolvek::DiscFile* program = disc.find(disc_folder + "KORV3.EXE")) {
                std::vector<std::uint8_t> bytes;
                if (std::string why =
                        read_disc_file(disc, *program, kMaxProgramBytes, "a program file", bytes);
                    !why.empty()) {
                    fail_staged(DiscInstall::read_failed, source + ": " + why);
                    return false;
                }
                const fs::path out = platform::u8path(stage) / "Korv3.exe";
                if (!write_whole(out, bytes.data(), bytes.size())) {
                    fail_staged(DiscInstall::write_failed, "cannot write " + platform::u8text(out));
                    return false;
                }
                auto [crc, sha256] = crc_and_sha256(bytes.data(), bytes.size());
                keep_written(r, "Korv3.exe", out, std::move(sha256), crc);
                ++r.files;
                r.bytes += bytes.size();
            }
        }

        // 12, 13: movies.
        if (!placed(placing.copy_movies(run))) return false;
        if (!placed(placing.move_movies(run))) return false;
        r.notes.push_back("video: " + std::to_string(r.movies) + " files");

        // 14: the judgement.
        if (!report("Checking the files", "")) {
            fail_staged(DiscInstall::cancelled_code, "cancelled");
            return false;
        }
        if (expansion) {
            if (!staged_file(stage, "qbd/reader.qbd").empty() &&
                !staged_file(stage, "qbd/c1/readersa1.qbd").empty()) {
                r.version = "1.0";
            } else {
                fail_staged(
                    DiscInstall::not_the_disc,
                    source +
                        ": the cabinet has no qbd\\reader.qbd and qbd\\c1\\readersa1.qbd (not the Varrow's "
                        "Reach disc?)");
                return false;
            }
        } else {
            // What the run kept of a staged file, while it is still the file the
            // run wrote; a file the placing steps put there, or changed, is read.
            auto kept_of = [&](const std::string& path) -> const tolvek::WrittenSum* {
                if (path.size() <= stage.size() + 1 || path.compare(0, stage.size(), stage) != 0 ||
                    path[stage.size()] != '/')
                    return nullptr;
                const tolvek::WrittenSum* kept =
                    tolvek::still_written(&r.written, path.substr(stage.size() + 1), path);
                return kept && kept->crc32 ? kept : nullptr;
            };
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
                const tolvek::WrittenSum* kept = path.empty() ? nullptr : kept_of(path);
                if (!kept && (path.empty() || !read_whole(path, bytes))) {
                    if (row.size_10 != 0) r.problems.push_back(std::string(row.name) + " is not on the disc");
                    continue;
                }
                const std::uint64_t size = kept ? kept->stamp.size : bytes.size();
                const bool match =
                    row.size_10 != 0 && size == row.size_10 &&
                    (kept ? *kept->crc32 : qutl::crc32(0, bytes.data(), bytes.size())) == row.crc_10 &&
                    row.sha256_10 &&
                    (kept ? kept->sha256 : tolvek::sha256_text(bytes.data(), bytes.size())) == row.sha256_10;
                if (match)
                    ++matches;
                else
                    r.problems.push_back(std::string(row.name) + " is not the 1.0 disc's");
            }
            if (unknown_rows) {
                static std::once_flag said;
                std::call_once(said, [] {
                    std::printf(
                        "kv3: setup: the known files table lacks the fingerprints of some files; "
                        "the disc is judged without them\n");
                    std::fflush(stdout);
                });
            }
            std::string program;
            const std::string program_path = staged_file(stage, "Korv3.exe");
            const tolvek::WrittenSum* program_kept = program_path.empty() ? nullptr : kept_of(program_path);
            if (program_kept || (!program_path.empty() && read_whole(program_path, program))) {
                const std::string wanted = disc_program_sha256_10();
                if (wanted.empty()) {
                    static std::once_flag said;
                    std::call_once(said, [] {
                        std::printf(
                            "kv3: setup: the 1.0 disc program's SHA-256 is not in this build; "
                            "Korv3.exe is not checked\n");
                        std::fflush(stdout);
                    });
                } else if ((program_kept ? program_kept->sha256
                                         : tolvek::sha256_text(program.data(), program.size())) != wanted) {
                    r.problems.push_back("Korv3.exe is not the 1.0 disc's");
                }
            }
            // Differs from the old game: with no fingerprints to compare, nothing
            // was checked, and the disc is not called 1.0 on that account.
            r.version =
                matches == expected_count && expected_count > 0 && r.problems.empty() ? "1.0" : "unknown";
            r.notes.push_back("data: " + std::to_string(matches) + " of the 1.0 disc's " +
                              std::to_string(expected_count) + " files");
            if (staged_file(stage, "qbd/reader.qbd").empty()) {
                fail_staged(DiscInstall::not_the_disc,
                            source + ": the cabinet has no qbd\\reader.qbd (not the Korvash 3 disc?)");
                return false;
            }
        }

        // 15 to 19: the patch, the music, the record, the swap, the tracks.
        if (!placed(placing.apply_patch(run))) return false;
        if (!placed(placing.write_music(run))) return false;
        if (!placed(placing.write_record(run))) return false;
        // Last: the stage holds all it will once in place.
        tolvek::FilesRecordText record;
        std::string record_error;
        if (tolvek::make_files_record(stage, {}, &record_error, &r.written, record))
            r.files_record = std::move(record);
        return true;
    };
    bool rest_ran = false;
    bool rest_made = false;
    // The largest file is written while its MD5 is still summed, and the
    // rest of the stage is made meanwhile: a file that then fails its check
    // fails the install, and the stage goes.
    const tolvek::CabSums sums{&qutl::crc32, true, [&] {
                                   rest_ran = true;
                                   rest_made = rest_of_stage();
                               }};
    const bool cab_read =
        tolvek::read_installshield_cab(header_bytes, cabinet->size, read_cab, take, &cab_error, &sums);
    if (!rest_ran) {
        // A file the writer failed came before any the reading stopped at,
        // save the file handed over before its MD5 was in: when that MD5 is
        // what failed, it came first.
        const bool wrote = writer.finish(r, cab_failure, reason);
        const bool early_fault = !early_taken.empty() && cab_error == tolvek::md5_mismatch(early_taken);
        if (!wrote || !cab_read) {
            if (early_fault)
                fail_staged(DiscInstall::read_failed, source + ": " + cab_error);
            else
                fail_staged(cab_failure, source + ": " + (reason.empty() ? cab_error : reason));
            return r;
        }
        if (!rest_of_stage()) return r;
    } else if (!cab_read) {
        if (before_rest) r = std::move(*before_rest);
        fail_staged(DiscInstall::read_failed, source + ": " + cab_error);
        return r;
    } else if (!rest_made) {
        return r;
    }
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
