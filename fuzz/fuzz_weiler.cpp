// Fuzzes the Weiler clipper over rings made from the input: the first bytes
// choose the axis, the request flags and the two vertex counts, the rest give
// the coordinates (16-bit steps of 1/64, so that shared vertices, collinear
// edges and touching boxes come up often, with an optional far offset). Every
// clip must return, and the subject must come back exactly as it was. The
// clipper's refusals on the standard error stream are discarded by the
// target's options (-close_fd_mask=2), which keep libFuzzer's own reports and
// the sanitizers'. The seeds are the clipper tests' case table.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "draxel/qgeometry/weiler.h"

namespace {

struct Reader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
    std::uint8_t byte() { return at < size ? data[at++] : 0; }
    float coordinate() {
        const auto raw = static_cast<std::int16_t>(byte() | (byte() << 8));
        return static_cast<float>(raw) / 64.0f;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Reader in{data, size};
    const std::int32_t axis = in.byte() % 3;
    const std::int32_t flags = in.byte() & 7;
    std::int32_t region_count = in.byte() % 12;
    const std::int32_t subject_count = 1 + in.byte() % 12;
    const float offset = (in.byte() & 1) != 0 ? 131072.0f : 0.0f;
    std::vector<float> region(static_cast<std::size_t>(region_count) * 3);
    std::vector<float> subject(static_cast<std::size_t>(subject_count) * 3);
    for (float& c : region) c = in.coordinate() + offset;
    for (float& c : subject) c = in.coordinate() + offset;
    qgeo::WeilerRegion* g = qgeo::weiler_region_create(region.data(), &region_count, axis);
    const std::vector<float> before = subject;
    qgeo::WeilerResult result;
    for (int pass = 0; pass < 2; ++pass) {  // a region clips again with its pools reused
        (void)qgeo::weiler_clip(g, flags, subject.data(), subject_count, &result);
        if (std::memcmp(before.data(), subject.data(), before.size() * sizeof(float)) != 0) std::abort();
    }
    qgeo::weiler_region_free(g);
    return 0;
}
