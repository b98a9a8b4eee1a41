/*
 * Tests whether points lie in named convex areas and keeps those areas in one shared list. An area
 * is a ring of edges, each holding a start corner and a normal computed once, so the inside test
 * is one sign check per edge. A look-up by name searches the list and compiles the region through
 * a net edit only on a miss. The list owns what it holds, so pointers handed out die with
 * regions_clear.
 */
#include "korv3/ai/region.h"

#include <cmath>
#include <cstring>

#include "korv3/ai/net_edit.h"

namespace korv3::ai {

namespace {

// Below this (about -7.0e-46) a point is outside an edge: 2^-150.
constexpr double kOutside = -0x1p-150;

std::vector<Region*>& regions() {
    static std::vector<Region*> list;
    return list;
}

}  // namespace

// The height difference is dropped, so slopes don't tilt the edge. The normal is the direction
// turned a quarter: from (0,0,0) to (0,0,10) it is (1,0,0), which puts the inside at greater x.
// Corner order therefore decides which side is inside.
RegionEdge::RegionEdge(const float a[3], const float b[3]) {
    start[0] = a[0];
    start[1] = a[1];
    start[2] = a[2];
    float d[3] = {b[0] - a[0], 0.0f, b[2] - a[2]};
    const double length = std::sqrt(static_cast<double>(d[0]) * d[0] + static_cast<double>(d[1]) * d[1] +
                                    static_cast<double>(d[2]) * d[2]);
    if (length != 0) {
        const double reciprocal = 1.0 / length;
        for (float& c : d) c = static_cast<float>(c * reciprocal);
        normal[0] = d[2];
        normal[1] = 0.0f;
        normal[2] = -d[0];
    } else {
        normal[0] = 0.0f;
        normal[1] = 1.0f;
        normal[2] = 0.0f;
    }
}

// The slots are nulled because the base destructor runs after this one and must not meet dangling
// pointers.
EdgeNet::~EdgeNet() {
    for (qnet::Element*& e : table) {
        delete e;
        e = nullptr;
    }
}

Region::Region(const char* name, std::int32_t net_number, std::int32_t edge_count) : EdgeNet(net_number) {
    if (edge_count > 0) table.reserve(static_cast<std::size_t>(edge_count));
    if (name != nullptr) region_name = std::string(name);
}

// Starts at the edge that last failed, since a point still outside usually fails there again. With
// four edges and next_edge 2 the order is 2, 3, 0, 1. A point exactly on an edge sums to zero and
// counts as inside.
bool Region::contains(float x, float y, float z) {
    const std::int32_t count = static_cast<std::int32_t>(table.size());
    if (count == 0) return true;
    if (next_edge < 0 || next_edge >= count) next_edge = 0;
    const auto outside = [&](std::int32_t i) {
        const auto* edge = static_cast<const RegionEdge*>(table[static_cast<std::size_t>(i)]);
        const float dx = x - edge->start[0];
        const float dy = y - edge->start[1];
        const float dz = z - edge->start[2];
        double sum = static_cast<double>(edge->normal[0]) * dx + static_cast<double>(edge->normal[1]) * dy;
        sum += static_cast<double>(edge->normal[2]) * dz;
        return sum < kOutside;
    };
    const std::int32_t first = next_edge;
    for (std::int32_t k = 0; k < count; ++k) {
        const std::int32_t i = (first + k) % count;
        if (outside(i)) {
            next_edge = i;
            return false;
        }
    }
    next_edge = 0;
    return true;
}

// Without corners `out` is left unwritten, so the result must be checked before it is used.
bool Region::centre(float* out) const {
    double sum[3] = {0, 0, 0};
    std::size_t corners = 0;
    for (const qnet::Element* element : table) {
        const auto* edge = dynamic_cast<const RegionEdge*>(element);
        if (edge == nullptr) continue;
        for (int i = 0; i < 3; ++i) sum[i] += edge->start[i];
        ++corners;
    }
    if (corners == 0) return false;
    for (int i = 0; i < 3; ++i) out[i] = static_cast<float>(sum[i] / static_cast<double>(corners));
    return true;
}

const std::vector<Region*>& region_list() {
    return regions();
}

Region* region_find(const char* name) {
    if (name == nullptr) return nullptr;
    for (Region* r : regions()) {
        const char* own = r->name();
        if (own != nullptr && std::strcmp(own, name) == 0) return r;
    }
    return nullptr;
}

Region* region_get(const char* name) {
    if (name == nullptr) return nullptr;
    if (Region* found = region_find(name)) return found;
    const std::optional<std::int32_t> number = qnet::free_net_number(10000, 10000, 10100);
    if (!number) return nullptr;
    Region* region = nullptr;
    {
        CQAiNetEdit edit(*number, name, true);
        region = edit.as_region();
        const char* own = region != nullptr ? region->name() : nullptr;
        // A region stored under another name would never be found by region_find, and each call
        // would load one more.
        if (region != nullptr && (own == nullptr || std::strcmp(own, name) != 0)) {
            edit.discard_compiled();
            region = nullptr;
        } else if (region == nullptr) {
            edit.discard_compiled();
        }
    }
    if (region != nullptr) regions().push_back(region);
    return region;
}

void regions_clear() {
    std::vector<Region*> doomed;
    doomed.swap(regions());
    for (Region* r : doomed) delete r;
}

}  // namespace korv3::ai
