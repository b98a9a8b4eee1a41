/*
 * Works out which rows of a movie hold picture, so that a wide screen can frame them, and
 * remembers the answer for each movie. A movie's key leads to a list of segments, each giving a
 * first frame and either the whole picture or a band of rows; the lists come from a built-in
 * table, then a text file, and failing both from a measurement. Measuring reduces each frame to a
 * small brightness scan, groups the scans into scenes and the scenes into segments, on one
 * background thread at a time. One lock guards the store's state, and each open needs a matching
 * release, because background measuring pauses while a video is open.
 */
#include "korv3/fmv/movie_shapes.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>

#include "platform/os/regular_file.h"
#include "platform/os/utf8_path.h"

namespace korv3 {

namespace {

// Written in the same form as the lines of the file and read by the same parser: a key, then
// segments as first frame, colon and rows. "0:98-378 1022:whole" shows rows 98 to 378 up to frame
// 1021 and the whole picture from frame 1022 on.
constexpr const char* kBuiltin[] = {
    "c1/870/640x480 0:whole",
    "c1m1/690/640x480 0:whole",
    "c1m2/475/640x480 0:whole",
    "c1m3/416/640x480 0:whole",
    "c1m4/725/640x480 0:whole",
    "c2/850/640x480 0:whole",
    "c2m1/379/640x480 0:whole",
    "c2m2/816/640x480 0:whole",
    "c2m3/500/640x480 0:whole",
    "c2m4/597/640x480 0:whole",
    "c3/439/640x480 0:whole",
    "c3m1/472/640x480 0:whole",
    "c3m2/498/640x480 0:whole",
    "c3m4/593/640x480 0:whole",
    "c3m5/751/640x480 0:whole",
    "c3m6/456/640x480 0:whole",
    "c4win/1083/640x480 0:98-378 1022:whole",
    "campaign/3064/640x480 0:whole",
    "intro/2737/640x480 0:79-400",
};

// Begins with '#', which the loader skips, and ends the line itself, so that the first entry
// starts on a new one.
constexpr const char* kFileHeader =
    "# The movies' shapes on a wide screen, measured once each (docs/fmv.md section 8).\n";

// The file is a few lines a movie; anything larger is no shapes file.
constexpr std::size_t kMaxFileBytes = 16u << 20;

// Scenes change when the grid's brightness moves this much in one frame.
constexpr int kSceneChange = 1392;
// A row is bright from this average brightness on.
constexpr int kBrightRow = 21;

// Takes '\r' as a space too, so lines with Windows line ends parse the same.
bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// 1 to 9 decimal digits.
bool read_number(std::string_view s, std::int32_t& out) {
    // Nine digits give at most 999999999, so the sum below cannot overflow 32 bits. Signs and
    // empty text are refused, and the output is left alone on failure.
    if (s.empty() || s.size() > 9) return false;
    std::int32_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    out = v;
    return true;
}

// Decides that a band is too close to the full picture to be framed: it starts in the first 8
// rows, ends in the last 8, or fills more than 7/8 of the height. At height 480 that means top
// below 8, bottom above 471 or more than 420 rows. Rows 79 to 400 are 322 rows and stay a band.
// Widening a band can never undo a yes.
bool whole_rule(std::int32_t top, std::int32_t bottom, std::int32_t h) {
    return top < 8 || bottom > h - 9 || static_cast<std::int64_t>(bottom - top) * 8 + 8 > std::int64_t{7} * h;
}

// A channel taken to 8 bits by its mask.
std::uint32_t channel8(std::uint32_t pixel, std::uint32_t mask) {
    // An empty mask has no lowest bit: the shift would be 32, which is undefined for a 32-bit
    // value.
    if (mask == 0) return 0;
    const int shift = std::countr_zero(mask);
    const int n = std::popcount(mask);
    const std::uint32_t v = (pixel & mask) >> shift;
    if (n >= 8) return v >> (n - 8);
    std::uint32_t out = v << (8 - n);
    // Repeats the top bits in the low ones so that full strength becomes 255: for five bits, 31
    // gives 248 | 7. Below four bits the shift would be negative, so the low bits stay 0.
    if (n >= 4) out |= v >> (2 * n - 8);
    return out;
}

// The brightness of every 16-bit pixel for one set of masks, kept per thread
// for the masks used last (a movie's frames all share them). The table is made
// on a thread's first use: 64 KiB as a thread's own static would be set up in
// every thread the process starts, the graphics driver's among them.
struct LumaTable {
    std::array<std::uint8_t, 65536> table{};
    std::array<std::uint32_t, 3> masks{};
    // Tells a table not yet filled from one made for three zero masks, which would otherwise
    // compare equal.
    bool made = false;
};

// The reference is to the calling thread's own table, so no lock is needed, but a later call on
// that thread with other masks overwrites what it shows.
const std::array<std::uint8_t, 65536>& luma_table(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    thread_local std::unique_ptr<LumaTable> kept;
    if (!kept) kept = std::make_unique<LumaTable>();
    LumaTable& t = *kept;
    if (!t.made || t.masks != std::array<std::uint32_t, 3>{r, g, b}) {
        for (std::uint32_t p = 0; p < 65536; ++p) {
            // The weights add up to 256, so white gives 255 * 256 >> 8 = 255 and the result fits a
            // byte.
            t.table[p] = static_cast<std::uint8_t>(
                (77 * channel8(p, r) + 150 * channel8(p, g) + 29 * channel8(p, b)) >> 8);
        }
        t.masks = {r, g, b};
        t.made = true;
    }
    return t.table;
}

}  // namespace

// Makes the key from the bare file name and the movie's measures, so the folder, the extension and
// the case of ASCII letters do not matter: "Movies\Intro.AVI" with 2737 frames at 640 by -480
// becomes "intro/2737/640x480".
std::string movie_shape_key(std::string_view path, std::uint32_t frames, std::int32_t width,
                            std::int32_t height) {
    std::string name(path);
    std::replace(name.begin(), name.end(), '\\', '/');
    if (const std::size_t slash = name.rfind('/'); slash != std::string::npos) name.erase(0, slash + 1);
    if (!name.empty()) {
        if (const std::size_t dot = name.rfind('.'); dot != std::string::npos) name.erase(dot);
        for (char& c : name) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            // The parser splits lines at spaces, so a space left in the name would cut the key in
            // two.
            if (c == ' ') c = '_';
        }
    }
    // The height's sign is dropped; it is widened to 64 bits first because the lowest 32-bit value
    // has no positive counterpart.
    return name + "/" + std::to_string(frames) + "/" + std::to_string(width) + "x" +
           std::to_string(std::llabs(std::int64_t{height}));
}

// Accepts a line only as a whole, with at least one segment. The key and the segments may already
// be partly filled when it returns false, so callers must use them only after true.
bool movie_shape_parse(std::string_view line, std::string& key, std::vector<MovieShapeSegment>& segments) {
    std::vector<std::string_view> tokens;
    for (std::size_t i = 0; i < line.size();) {
        while (i < line.size() && is_space(line[i])) ++i;
        const std::size_t start = i;
        while (i < line.size() && !is_space(line[i])) ++i;
        if (i > start) tokens.push_back(line.substr(start, i - start));
    }
    if (tokens.empty()) return false;
    key.assign(tokens[0]);
    segments.clear();
    for (std::size_t t = 1; t < tokens.size(); ++t) {
        const std::string_view token = tokens[t];
        const std::size_t colon = token.find(':');
        if (colon == std::string_view::npos) return false;
        MovieShapeSegment s;
        if (!read_number(token.substr(0, colon), s.from)) return false;
        const std::string_view rows = token.substr(colon + 1);
        if (rows == "whole") {
            s.whole = 1;
        } else {
            const std::size_t minus = rows.find('-');
            std::int32_t top = 0, bottom = 0;
            // Rows are stored in 16 bits, hence the limit on the bottom; the top is no larger than
            // the bottom and so fits as well.
            if (minus == std::string_view::npos || !read_number(rows.substr(0, minus), top) ||
                !read_number(rows.substr(minus + 1), bottom) || bottom < top || bottom > 32767) {
                return false;
            }
            s.top = static_cast<std::int16_t>(top);
            s.bottom = static_cast<std::int16_t>(bottom);
        }
        // First frames must strictly rise, since the lookup takes the last segment that has begun.
        if (!segments.empty() && s.from <= segments.back().from) return false;
        segments.push_back(s);
    }
    // A list must begin at frame 0, so that no frame from 0 on is without a segment.
    return !segments.empty() && segments.front().from == 0;
}

// Each segment starts with a space, so the text can be put straight after a key to make a line
// that movie_shape_parse reads back.
std::string movie_shape_text(std::span<const MovieShapeSegment> segments) {
    std::string out;
    for (const MovieShapeSegment& s : segments) {
        out += " " + std::to_string(s.from) + ":";
        out += s.whole ? std::string("whole") : std::to_string(s.top) + "-" + std::to_string(s.bottom);
    }
    return out;
}

std::span<const char* const> movie_shapes_builtin() {
    return kBuiltin;
}

// Reduces a frame of 16-bit pixels to 48 average brightnesses, 8 columns by 6 bands, and its first
// and last bright row. Missing pixels or an empty size give an untouched scan. The pitch is in
// bytes.
MovieFrameScan movie_frame_scan(const void* pixels, std::int32_t width, std::int32_t height,
                                std::int32_t pitch, std::uint32_t red_mask, std::uint32_t green_mask,
                                std::uint32_t blue_mask) {
    MovieFrameScan scan;
    if (width <= 0 || height <= 0 || !pixels) return scan;
    const auto& luma = luma_table(red_mask, green_mask, blue_mask);
    std::array<std::uint64_t, 48> sums{};
    // The column of each 1/8 of the row, found once.
    std::array<std::int32_t, 9> column_start{};
    // Rounds each column's start up, and the ninth entry equals the width, so each pixel falls in
    // exactly one column even when 8 does not divide the width. A width of 10 gives 0, 2, 3, 4, 5,
    // 7, 8, 9, 10.
    for (int c = 0; c <= 8; ++c)
        column_start[static_cast<std::size_t>(c)] =
            static_cast<std::int32_t>((std::int64_t{width} * c + 7) / 8);
    const auto* base = static_cast<const std::uint8_t*>(pixels);
    for (std::int32_t y = 0; y < height; ++y) {
        const auto* row = base + static_cast<std::ptrdiff_t>(y) * pitch;
        // The index of the band's first cell: at height 480, row 100 is in band 1 and adds to
        // cells 8 to 15.
        const std::size_t band = static_cast<std::size_t>(std::int64_t{y} * 6 / height) * 8;
        std::uint64_t row_sum = 0;
        for (int c = 0; c < 8; ++c) {
            std::uint64_t cell = 0;
            for (std::int32_t x = column_start[static_cast<std::size_t>(c)];
                 x < column_start[static_cast<std::size_t>(c) + 1]; ++x) {
                // Put together from single bytes, low byte first, so rows need not be aligned.
                cell += luma[static_cast<std::uint32_t>(row[2 * x] | row[2 * x + 1] << 8)];
            }
            sums[band + static_cast<std::size_t>(c)] += cell;
            row_sum += cell;
        }
        if (row_sum / static_cast<std::uint64_t>(width) >= kBrightRow) {
            if (scan.first_bright_row < 0) scan.first_bright_row = static_cast<std::int16_t>(y);
            scan.last_bright_row = static_cast<std::int16_t>(y);
        }
    }
    // The nominal cell size, 80 * 80 = 6400 at 640 by 480. Where the size does not divide evenly
    // some cells hold more pixels than this, which is why the average is capped at 255. Below 8
    // columns or 6 rows it is 0 and the cells are left as they were.
    const std::uint64_t divisor =
        static_cast<std::uint64_t>(width / 8) * static_cast<std::uint64_t>(height / 6);
    if (divisor > 0) {
        for (std::size_t i = 0; i < 48; ++i)
            scan.cells[i] = static_cast<std::uint8_t>(std::min<std::uint64_t>(sums[i] / divisor, 255));
    }
    return scan;
}

// Cuts the scans into scenes, takes the union of bright rows in each, and joins neighbouring
// scenes into as few segments as the bands allow. The result is never empty and starts at frame 0,
// as the parser demands.
std::vector<MovieShapeSegment> movie_shape_from_scans(std::span<const MovieFrameScan> scans,
                                                      std::int32_t height, double frame_rate) {
    struct Scene {
        std::int32_t first = 0;
        bool rows = false;
        std::int32_t top = 0, bottom = 0;
    };
    std::vector<Scene> scenes;
    for (std::size_t i = 0; i < scans.size(); ++i) {
        const MovieFrameScan& s = scans[i];
        const bool bright = s.first_bright_row >= 0;
        bool starts = i == 0;
        if (!starts) {
            const MovieFrameScan& p = scans[i - 1];
            int change = 0;
            for (int c = 0; c < 48; ++c) change += std::abs(int{s.cells[c]} - int{p.cells[c]});
            // A new scene starts when the picture turns dark or bright, or when the 48 cells
            // together change by 1392, an average of 29 each.
            starts = (p.first_bright_row >= 0) != bright || change >= kSceneChange;
        }
        if (starts) scenes.push_back({static_cast<std::int32_t>(i), false, 0, 0});
        Scene& scene = scenes.back();
        if (bright) {
            if (!scene.rows) {
                scene.rows = true;
                scene.top = s.first_bright_row;
                scene.bottom = s.last_bright_row;
            } else {
                scene.top = std::min<std::int32_t>(scene.top, s.first_bright_row);
                scene.bottom = std::max<std::int32_t>(scene.bottom, s.last_bright_row);
            }
        }
    }

    const auto whole_at = [&](std::int32_t from) {
        return MovieShapeSegment{from, 1, 0, static_cast<std::int16_t>(height - 1)};
    };
    const auto band_at = [](std::int32_t from, std::int32_t top, std::int32_t bottom) {
        return MovieShapeSegment{from, 0, static_cast<std::int16_t>(top), static_cast<std::int16_t>(bottom)};
    };
    std::vector<MovieShapeSegment> segments;
    for (const Scene& scene : scenes) {
        // A dark scene says nothing about the rows, so the segment before it simply runs on.
        if (!scene.rows) continue;
        const bool whole = whole_rule(scene.top, scene.bottom, height);
        // The first segment is dated from frame 0 even if the first bright scene comes later,
        // which covers a dark opening.
        if (segments.empty()) {
            segments.push_back(whole ? whole_at(0) : band_at(0, scene.top, scene.bottom));
            continue;
        }
        MovieShapeSegment& last = segments.back();
        if (last.whole) {
            if (!whole) segments.push_back(band_at(scene.first, scene.top, scene.bottom));
            continue;
        }
        // Two bands become one if their union is still worth framing: at height 480, 79-400 and
        // 70-390 make 70-400 from the earlier start on. 10-200 and 300-460 would need 451 rows, so
        // they stay apart. A whole scene always ends in the else branch, as its union is whole
        // too.
        const std::int32_t top = std::min<std::int32_t>(last.top, scene.top);
        const std::int32_t bottom = std::max<std::int32_t>(last.bottom, scene.bottom);
        if (!whole_rule(top, bottom, height)) {
            last.top = static_cast<std::int16_t>(top);
            last.bottom = static_cast<std::int16_t>(bottom);
        } else {
            segments.push_back(whole ? whole_at(scene.first) : band_at(scene.first, scene.top, scene.bottom));
        }
    }
    // No scans, or none with a bright row.
    if (segments.empty()) return {whole_at(0)};

    // Bands too short to frame are shown whole.
    const double shortest = std::max(2.0, 2.0 * frame_rate);
    for (std::size_t i = 0; i < segments.size(); ++i) {
        MovieShapeSegment& s = segments[i];
        const std::int64_t end =
            i + 1 < segments.size() ? segments[i + 1].from : static_cast<std::int64_t>(scans.size());
        if (!s.whole && static_cast<double>(end - s.from) < shortest) s = whole_at(s.from);
    }
    // Short bands turned whole can now stand beside other whole segments; such a run is folded
    // into its first.
    std::vector<MovieShapeSegment> merged;
    for (const MovieShapeSegment& s : segments) {
        if (s.whole && !merged.empty() && merged.back().whole) continue;
        merged.push_back(s);
    }
    return merged;
}

// Without a starter of the caller's, one is used that turns the failure to create a thread into
// false, so open can carry on without a measurement.
MovieShapeStore::MovieShapeStore(std::string path, ThreadStarter starter)
    : path_(std::move(path)), starter_(std::move(starter)) {
    if (!starter_) {
        starter_ = [](std::function<void()> body, std::thread& thread) {
            try {
                thread = std::thread(std::move(body));
                return true;
            } catch (const std::system_error&) {
                return false;
            }
        };
    }
}

// The flag is set under the lock so that a waiting measurement cannot miss it. The join comes
// after the lock is released, because the thread needs it to finish, and before the members it
// uses are destroyed.
MovieShapeStore::~MovieShapeStore() {
    {
        const std::lock_guard<std::mutex> hold(lock_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

// The caller holds the lock. The flag is set first, so a file that cannot be read is not tried
// again. The file's lines come after the built-in ones and replace them for the same key, and a
// later line replaces an earlier one.
void MovieShapeStore::load_locked() {
    if (loaded_) return;
    loaded_ = true;
    std::string key;
    std::vector<MovieShapeSegment> segments;
    for (const char* line : kBuiltin) {
        if (movie_shape_parse(line, key, segments)) shapes_[key] = {1, segments};
    }
    std::string text;
    if (platform::read_regular_file(path_, text, kMaxFileBytes) != platform::ReadWhole::ok) return;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string_view line(text.data() + at, end - at);
        at = end + 1;
        if (line.empty() || line[0] == '#' || line == "\r") continue;
        if (movie_shape_parse(line, key, segments)) shapes_[key] = {1, segments};
    }
}

// Appends one line, with the lock held by the caller. If the file cannot be opened nothing is
// reported, and the shape lasts only as long as the store.
void MovieShapeStore::save_locked(const std::string& key, std::span<const MovieShapeSegment> segments) {
    std::error_code ec;
    // Must be asked before the open, which creates the file.
    const bool existed = std::filesystem::exists(platform::u8path(path_), ec);
    std::FILE* f = platform::u8fopen(path_, "ab");
    if (!f) return;
    if (!existed) std::fputs(kFileHeader, f);
    const std::string line = key + movie_shape_text(segments) + "\n";
    std::fputs(line.c_str(), f);
    std::fclose(f);
}

// Writes to the file only; the shapes in memory do not change.
void MovieShapeStore::save(const std::string& key, std::span<const MovieShapeSegment> segments) {
    const std::lock_guard<std::mutex> hold(lock_);
    save_locked(key, segments);
}

// Counts the video as open before any return, so each call needs its release whether or not it
// starts a measurement. A movie opened while another is being measured is not queued; a later open
// may start it.
void MovieShapeStore::open(const std::string& key, double frame_rate, MovieScanCallback scan, bool wait) {
    std::unique_lock<std::mutex> hold(lock_);
    load_locked();
    ++open_videos_;
    if (shapes_.count(key) || measuring_ || stopping_) return;
    // Cannot block on the lock held here: measuring_ is cleared in the thread's last locked
    // section. Without the join, assigning a new thread would end the program.
    if (thread_.joinable()) thread_.join();  // an earlier measurement that has ended
    // The placeholder keeps later opens from measuring the key again, and rows_for_frame ignores
    // it until it is known.
    shapes_[key] = MovieShape{};
    measuring_ = true;
    // Called with the lock held, so a starter must not run the body itself before returning:
    // measure takes the same lock.
    const bool started = starter_(
        [this, key, frame_rate, scan = std::move(scan), wait] { measure(key, frame_rate, scan, wait); },
        thread_);
    if (!started) {
        // The placeholder goes again, so that a later open may try anew.
        shapes_.erase(key);
        measuring_ = false;
        if (!start_failure_told_) {
            start_failure_told_ = true;
            std::printf("kv3: the movie shapes could not be measured: no thread could be started\n");
            std::fflush(stdout);
        }
        return;
    }
    if (wait) {
        // Moved to a local so that it can be joined without the lock, which measure needs to store
        // its result, and so that nobody else joins it.
        std::thread measuring = std::move(thread_);
        hold.unlock();
        measuring.join();
    }
}

void MovieShapeStore::release() {
    {
        const std::lock_guard<std::mutex> hold(lock_);
        if (open_videos_ > 0) --open_videos_;
    }
    // Wakes a measurement that waits for the last video to close.
    wake_.notify_all();
}

bool MovieShapeStore::may_go_on(bool wait) {
    std::unique_lock<std::mutex> hold(lock_);
    // With wait set, the opener is blocked while its own video counts as open, so waiting for the
    // count to reach 0 would never end.
    if (wait) return !stopping_;
    wake_.wait(hold, [this] { return stopping_ || open_videos_ <= 0; });
    return !stopping_;
}

// Runs on the started thread. The scan is handed may_go_on, which pauses it and tells it when to
// give up.
void MovieShapeStore::measure(const std::string& key, double frame_rate, const MovieScanCallback& scan,
                              bool wait) {
    // The scan decodes through the codec helper, which may be slow or hang
    // until the client's time-out: the store's lock is never held around it.
    std::vector<MovieFrameScan> scans;
    std::int32_t width = 0, height = 0;
    bool ok = scan && scan([this, wait] { return may_go_on(wait); }, scans, width, height);
    // Keeps the row numbers well within the 16 bits of a segment.
    if (width < 1 || width > 4096 || height < 1 || height > 4096) ok = false;
    std::vector<MovieShapeSegment> segments;
    if (ok) segments = movie_shape_from_scans(scans, height, frame_rate);
    {
        const std::lock_guard<std::mutex> hold(lock_);
        if (ok && !segments.empty()) {
            shapes_[key] = {1, segments};
            save_locked(key, segments);
            const std::string text = movie_shape_text(segments);
            // Skips the leading space of the text, which is there because the segments are not
            // empty.
            std::printf("kv3: movie %s measured: %s\n", key.c_str(), text.c_str() + 1);
            std::fflush(stdout);
        } else {
            // Removes the placeholder after a failure, so a later open can measure again.
            shapes_.erase(key);
        }
        measuring_ = false;
    }
    wake_.notify_all();
}

// Gives the band to frame and returns true, or returns false, leaving the outputs alone, when the
// whole picture is to be shown. The playback record belongs to one showing of the movie and
// carries its state from call to call.
bool MovieShapeStore::rows_for_frame(const std::string& key, MovieShapePlayback& playback, std::int32_t frame,
                                     std::int32_t& top, std::int32_t& bottom) {
    const std::lock_guard<std::mutex> hold(lock_);
    load_locked();
    const auto it = shapes_.find(key);
    const MovieShape* shape = it != shapes_.end() && it->second.known ? &it->second : nullptr;
    if (!playback.seen) {
        playback.seen = true;
        playback.unmeasured_at_start = shape == nullptr;
    }
    if (!shape || shape->segments.empty() || frame < shape->segments.front().from) return false;
    int b = 0;
    for (std::size_t i = 0; i < shape->segments.size(); ++i)
        if (shape->segments[i].from <= frame) b = static_cast<int>(i);
    // Keeps the framing from jumping in mid-segment. If "0:79-400 1000:90-380" becomes known at
    // frame 200, segment 0 is noted and the picture stays whole until frame 1000, when 90-380
    // applies.
    if (playback.unmeasured_at_start) {
        // A shape that became known during the playback counts from its
        // next segment on.
        if (playback.segment_at_start == -2) playback.segment_at_start = b;
        if (b == playback.segment_at_start) return false;
        playback.unmeasured_at_start = false;
    }
    const MovieShapeSegment& s = shape->segments[static_cast<std::size_t>(b)];
    if (s.whole) return false;
    top = s.top;
    bottom = s.bottom;
    return true;
}

// Also returns true for the placeholder of a running measurement, so the copy's known flag must be
// checked.
bool MovieShapeStore::shape(const std::string& key, MovieShape& out) {
    const std::lock_guard<std::mutex> hold(lock_);
    load_locked();
    const auto it = shapes_.find(key);
    if (it == shapes_.end()) return false;
    out = it->second;
    return true;
}

bool MovieShapeStore::measuring() {
    const std::lock_guard<std::mutex> hold(lock_);
    return measuring_;
}

}  // namespace korv3
