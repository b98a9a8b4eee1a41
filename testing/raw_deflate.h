#pragma once
// Bytes as raw deflate data (no zlib header or trailer), as zips and
// installer cabinets hold them: zlib's best compression. A test program that
// includes this links zlib.

#include <zlib.h>

#include <stdexcept>
#include <string>
#include <string_view>

namespace kv3test {

inline std::string raw_deflate(std::string_view data) {
    z_stream z{};
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflate would not start");
    std::string out(deflateBound(&z, static_cast<uLong>(data.size())) + 16, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int done = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    if (done != Z_STREAM_END) throw std::runtime_error("deflate did not finish");
    return out;
}

}  // namespace kv3test
