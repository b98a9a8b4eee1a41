#pragma once
// Inside/outside nets: areas of a mission's world that AI vehicles must keep
// out of or keep inside. The world file carries them as flat polygons under a
// scene node named "inout", one child per set (a campaign mission's number,
// instant action, training), the polygon's colour giving its kind. When the
// mission loads, the polygons of the sets the current game uses are taken out
// of the scene, each with a ring of detour points 3 units off its boundary,
// and the "inout" tree is deleted. In play `inout_limit` tells a vehicle
// heading for a goal where to go instead: a point short of the boundary, a
// corner of the detour ring, or the nearest ring point when it already stands
// where it must not. Animation events switch named polygons on and off.
// Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qcls {
struct Node;
}

namespace korv3::ai {

struct InoutVertex {
    float x, y, z;
    // The detour point off the boundary at this vertex (ring y is 0).
    float ring_x, ring_y, ring_z;
    // The length in x and z of the side from this vertex to the next.
    float length;
};
static_assert(sizeof(InoutVertex) == 28);

struct InoutQuery;

class InoutPolygon {
public:
    // Builds the polygon and its ring; kinds 2 and 3 (keep in) take the
    // vertices in reverse order.
    InoutPolygon(std::string polygon_name, std::int32_t polygon_kind, const float* points, std::int32_t count,
                 float ring_offset = 3.0f);

    // Counts the crossings of the query's segment with this polygon (when
    // active) and records the polygon in the query when it is the one to
    // steer by.
    void test_segment(InoutQuery& query);
    // The vertex the detour walk starts from and whether it walks forwards;
    // none when the query holds no crossing edges of this polygon.
    std::optional<std::pair<std::int32_t, bool>> detour_start(const InoutQuery& query) const;
    // The point of the ring nearest to `from`.
    void nearest_ring_point(const float* from, float* out) const;

    std::vector<InoutVertex> vertices;
    float perimeter = 0;
    float offset = 3.0f;
    std::uint8_t stay_in = 0;
    std::uint8_t active = 0;
    std::int32_t kind = 0;
    std::string name;
};

// The state of the last limit query of a set.
struct InoutQuery {
    float a[3] = {0, 0, 0};
    float b[3] = {0, 0, 0};
    InoutPolygon* polygon = nullptr;
    // Vertex indices (previous, next) of the nearest and farthest crossing edges; -1 unknown.
    std::int32_t near_edge[2] = {-1, -1};
    std::int32_t far_edge[2] = {-1, -1};
    float length = 0;
    float nearest_t = 3.4028235e38f;
    float farthest_t = 0;
    float stop[3] = {0, 0, 0};
    float far_point[3] = {0, 0, 0};
    std::int32_t segment_crossings = 0;
    std::int32_t rays_from_a = 0;
    std::int32_t rays_from_b = 0;
    std::uint8_t a_violates = 0;
    std::uint8_t b_violates = 0;
};

class InoutSet {
public:
    // The point to head for on the way from `from` to `to`; false when the way
    // is not limited (the answer would be `to` itself).
    bool limit(const float* from, const float* to, float* out);

    std::vector<std::unique_ptr<InoutPolygon>> polygons;
    InoutQuery query;
};

// Which set the current game uses.
struct InoutKey {
    std::int32_t campaign_index = 0;
    std::int32_t set_number = 0;
    std::int32_t set_count = 0;
    std::int32_t game_kind = -1;
    std::int32_t key_length = 0;
    std::uint8_t numbered = 0;
    std::uint8_t valid = 0;
    char text[9] = {};
};

InoutKey inout_key();
// Replaces the sets by those under the scene's "inout" node, which is deleted.
void load_inout_sets();
void select_inout_set();
void drop_inout_sets();
// The sets of the mission and the current one (none until selected).
const std::vector<std::unique_ptr<InoutSet>>& inout_sets();
InoutSet* current_inout_set();

// The point to head for instead of `to` (with `to`'s height); false when the
// way is not limited or no set is current.
bool inout_limit(const float* from, const float* to, float* out);
// Goes up whenever polygons are switched or the sets dropped.
std::uint32_t inout_change_count();
// Animation events 57 to 60 switch the current set's polygons of that name.
void switch_inout_polygons(const char* name, std::int32_t event_code);

// The editor's display of the current set's active polygons as fences: one
// object3d holding fence models of at most 1023 counted points each, excluded
// from intersection queries, hung under the editor's overlay root. The root
// comes from the editor, which installs its source (none outside the editor).
using InoutOverlayRoot = qcls::Node* (*)();
void set_inout_overlay_root(InoutOverlayRoot source);
// With a text, builds the display when there is none; with none, deletes it.
void show_inout(const char* text);
bool inout_display_absent();
qcls::Node*& inout_display();

// Collects the polygons of a node's subtree into a set (the current matrix
// stack slot holding the transform above the node).
void collect_inout_polygons(qcls::Node* node, InoutSet& set);

}  // namespace korv3::ai
