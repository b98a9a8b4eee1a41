#pragma once
// Regions: named convex areas of the mission's ground, read from net files of
// version 108 whose nodes, linked in a ring, are the corners. Vehicle orders,
// the brain and the editors ask whether a point lies inside one. Main thread
// only: the inside test writes the region's next-edge field.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "korv3/ai/net_object.h"

namespace korv3::ai {

class RegionEdge : public qnet::Element {
public:
    // The edge from a to b: its start and its normal in the horizontal plane.
    RegionEdge(const float a[3], const float b[3]);

    float start[3];
    float normal[3];
};

// A numbered net whose elements are owned region edges in ring order.
class EdgeNet : public AiNet {
public:
    using AiNet::AiNet;
    ~EdgeNet() override;
    bool kind_flag() override { return false; }
};

class Region : public EdgeNet {
public:
    Region(const char* region_name, std::int32_t net_number, std::int32_t edge_count);

    Region* as_region() override { return this; }
    const char* name() override { return region_name ? region_name->c_str() : nullptr; }

    // True when the point lies inside every edge; moves the next edge to the
    // first edge the point is outside of.
    bool contains(float x, float y, float z);
    // The mean of the edges' start corners; false for a region without edges.
    bool centre(float* out) const;

    std::int32_t next_edge = 0;
    std::optional<std::string> region_name;
};

// The loaded regions, in the order they were loaded (the list owns them).
const std::vector<Region*>& region_list();
Region* region_find(const char* name);
// The region of that name, read on first use; none when it cannot be read.
Region* region_get(const char* name);
void regions_clear();

}  // namespace korv3::ai
