/*
 * Writes a movie's pictures as a YUV4MPEG2 stream, and derives the shape line of a movie already
 * imported. For the stream, convert_movie drives the work: its size callback opens the replacement
 * file and writes the stream header before the first picture, and its frame callback appends each
 * picture. Both share the file handle and the size through captured locals.
 */
#include "tools/kv3import/frames_out.h"

#include <cstdio>
#include "platform/os/utf8_path.h"

extern "C" {
#include <libavutil/frame.h>
}

#include "korv3/fmv/movie_shapes.h"
#include "korv3/fmvimport/imported_movie.h"
#include "platform/os/regular_file.h"
#include "tools/kv3import/convert.h"

namespace kv3import {

bool write_y4m(const std::string& source, const std::string& output, std::uint32_t frames, std::uint32_t rate,
               std::uint32_t scale, std::string& error) {
    // Written under a temporary name and renamed into place: a file there is
    // replaced whole or not at all, and a fifo or a device is never opened.
    platform::FileReplacement out;
    std::FILE* file = nullptr;
    std::int32_t w = 0, h = 0;
    const auto on_size = [&](std::int32_t width, std::int32_t height) {
        w = width;
        h = height;
        if (!out.open(platform::u8path(output), ".part")) return false;
        file = out.file();
        return std::fprintf(file, "YUV4MPEG2 W%d H%d F%u:%u Ip A1:1 C420jpeg XCOLORRANGE=LIMITED\n", w, h, rate,
                            scale) > 0;
    };
    // A row in memory may be padded to a linesize beyond its width, so rows go out one at a time
    // and the padding is left behind.
    const auto rows = [&](const AVFrame& p, int plane, int count, int width) {
        for (int r = 0; r < count; ++r)
            if (std::fwrite(p.data[plane] + static_cast<std::ptrdiff_t>(r) * p.linesize[plane], 1,
                            static_cast<std::size_t>(width), file) != static_cast<std::size_t>(width))
                return false;
        return true;
    };
    const auto on_frame = [&](const AVFrame& p) {
        if (std::fputs("FRAME\n", file) < 0) return false;
        if (!rows(p, 0, h, w)) return false;
        if (h >= 2 && (!rows(p, 1, h / 2, w / 2) || !rows(p, 2, h / 2, w / 2))) return false;
        return true;
    };
    bool ok = convert_movie(source, frames, on_size, on_frame, error);
    // No file means the conversion ended before one was opened, with its error already set. The
    // last test keeps a failed conversion's own error text from being replaced here.
    if (file && !out.commit(ok) && ok) {
        error = "cannot write";
        ok = false;
    }
    return ok;
}

std::string measure_shapes(const std::string& base) {
    auto movie = korv3::ImportedMovie::open(base, korv3::kImportedVideo);
    if (!movie) return {};
    const platform::AviStreamInfo& info = movie->video_info;
    // A scale of 0 cannot be divided by, so 15 frames a second stands in.
    const double fps = info.scale == 0 ? 15.0 : static_cast<double>(info.rate / info.scale);
    const std::uint32_t length = info.length;
    // info refers into the movie, so the rate and length are copied out before this reset ends it.
    movie.reset();
    std::vector<korv3::MovieFrameScan> scans;
    std::int32_t width = 0, height = 0;
    if (!korv3::imported_movie_scan(base, scans, width, height, {})) return {};
    const std::vector<korv3::MovieShapeSegment> segments = korv3::movie_shape_from_scans(scans, height, fps);
    if (segments.empty()) return {};
    return korv3::movie_shape_key(base, length, width, height) + korv3::movie_shape_text(segments);
}

}  // namespace kv3import
