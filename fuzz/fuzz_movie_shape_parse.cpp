// Reads any bytes as a line of movie-shapes.txt; an accepted line must write
// back as a line that reads the same.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "korv3/fmv/movie_shapes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    std::string key;
    std::vector<korv3::MovieShapeSegment> segments;
    if (!korv3::movie_shape_parse(line, key, segments)) return 0;
    if (segments.empty() || segments.front().from != 0) __builtin_trap();
    std::string again_key;
    std::vector<korv3::MovieShapeSegment> again;
    if (!korv3::movie_shape_parse(key + korv3::movie_shape_text(segments), again_key, again))
        __builtin_trap();
    if (again_key != key || again != segments) __builtin_trap();
    return 0;
}
