#pragma once
// The movies' shapes: for each movie (by its key) the bands of rows its
// scenes show between black bars, so that a wide screen can be filled with
// the picture instead of the bars. A built-in table, then the lines of
// "movie-shapes.txt"; a movie without a shape is measured once on a thread of
// its own while no movie plays, and its line is appended to the file.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace korv3 {

struct MovieShapeSegment {
    std::int32_t from = 0;
    std::uint8_t whole = 0;  // 1: the whole frame; 0: rows top..bottom
    std::int16_t top = 0;
    std::int16_t bottom = 0;
    bool operator==(const MovieShapeSegment&) const = default;
};

struct MovieShape {
    std::uint8_t known = 0;  // 0: a placeholder while the movie is measured
    std::vector<MovieShapeSegment> segments;
};

// One frame's scan.
struct MovieFrameScan {
    std::int16_t first_bright_row = -1;
    std::int16_t last_bright_row = -1;
    std::uint8_t cells[48] = {};  // average brightness of a 6 x 8 grid: band x 8 + column
};
static_assert(sizeof(MovieFrameScan) == 52);

// "c1/870/640x480": the file's name without folders and extension, lower
// case, spaces as underscores; the frame count; width x |height|.
std::string movie_shape_key(std::string_view path, std::uint32_t frames, std::int32_t width,
                            std::int32_t height);

// Reads a shape line; false rejects it.
bool movie_shape_parse(std::string_view line, std::string& key, std::vector<MovieShapeSegment>& segments);

// The segments as a line's tail: " 0:79-400 1022:whole".
std::string movie_shape_text(std::span<const MovieShapeSegment> segments);

// The nineteen built-in lines.
std::span<const char* const> movie_shapes_builtin();

// Scans one frame of 16-bit pixels (`pitch` bytes a row).
MovieFrameScan movie_frame_scan(const void* pixels, std::int32_t width, std::int32_t height,
                                std::int32_t pitch, std::uint32_t red_mask, std::uint32_t green_mask,
                                std::uint32_t blue_mask);

// The shape of a movie from its frames' scans, its height and frame rate.
std::vector<MovieShapeSegment> movie_shape_from_scans(std::span<const MovieFrameScan> scans,
                                                      std::int32_t height, double frame_rate);

// Scans every frame of a movie into `scans` with its width and height,
// asking `go_on` before each frame; false when the movie cannot be read or
// `go_on` said stop.
using MovieScanCallback =
    std::function<bool(const std::function<bool()>& go_on, std::vector<MovieFrameScan>& scans,
                       std::int32_t& width, std::int32_t& height)>;

// What the store keeps of one playback between its frame lookups.
struct MovieShapePlayback {
    bool seen = false;
    bool unmeasured_at_start = false;
    int segment_at_start = -2;
};

class MovieShapeStore {
public:
    // Starts `body` on a thread into `thread`; false when it cannot.
    using ThreadStarter = std::function<bool(std::function<void()> body, std::thread& thread)>;

    explicit MovieShapeStore(std::string path, ThreadStarter starter = {});
    ~MovieShapeStore();
    MovieShapeStore(const MovieShapeStore&) = delete;
    MovieShapeStore& operator=(const MovieShapeStore&) = delete;

    // A video stream of the movie `key` opened: measures it when it has no
    // shape and nothing is measured; with `wait`, returns once it has been.
    void open(const std::string& key, double frame_rate, MovieScanCallback scan, bool wait);
    // A video stream closed.
    void release();
    // The rows of `frame` to show as a band; false: the whole frame.
    bool rows_for_frame(const std::string& key, MovieShapePlayback& playback, std::int32_t frame,
                        std::int32_t& top, std::int32_t& bottom);
    // Appends the movie's line to the file.
    void save(const std::string& key, std::span<const MovieShapeSegment> segments);

    // The shape or placeholder kept for `key`; false when there is none.
    bool shape(const std::string& key, MovieShape& out);
    bool measuring();

private:
    void load_locked();
    void save_locked(const std::string& key, std::span<const MovieShapeSegment> segments);
    void measure(const std::string& key, double frame_rate, const MovieScanCallback& scan, bool wait);
    bool may_go_on(bool wait);

    std::string path_;
    ThreadStarter starter_;
    std::mutex lock_;
    std::condition_variable wake_;
    std::map<std::string, MovieShape> shapes_;
    bool loaded_ = false;
    bool measuring_ = false;
    bool stopping_ = false;
    bool start_failure_told_ = false;
    std::int32_t open_videos_ = 0;
    std::thread thread_;
};

}  // namespace korv3
