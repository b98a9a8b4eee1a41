#pragma once
// The body physics step: keeps a mech's body out of the world and out of
// other vehicles while it moves. Eleven probe points fixed to the body are
// carried from where they were at the last step to where they are now; the
// segments between are tested against the world and the contacts sorted into
// five lists, each with its response. Main thread only.

#include <cstdint>

namespace korv3 {

struct VehicleRecord;

// One hit of a segment: the surface normal, the hit point, the hit object.
struct SegmentHit {
    float normal[3] = {0.0f, 1.0f, 0.0f};
    float point[3] = {0.0f, 0.0f, 0.0f};
    std::uint32_t handle = 0;
};
struct SegmentHits {
    std::int32_t count = 0;
    SegmentHit hits[32];
};

// A contact of the step: the hit, the segment's start and end, the probe.
struct BodyContact {
    SegmentHit hit;
    float start[3] = {};
    float end[3] = {};
    std::int32_t probe = 0;
};

// The five lists a query sorts its contacts into.
enum BodyContactList : std::int32_t {
    kContactObject = 0,
    kContactMech,
    kContactSpecial,
    kContactOverhead,
    kContactGroundWall,
    kContactListCount,
};

// The slope limit of a wall (|n.y| below it) and the overhead one.
inline constexpr float kWallNormalLimit = 0.78f;
inline constexpr float kOverheadNormalLimit = -0.3f;

void body_probe_setup(VehicleRecord& vehicle);
// Puts every probe point, now and at the last step, where the body is.
void body_probes_at_body(VehicleRecord& vehicle);
// Builds the segments and sorts the contacts; true when all lists are empty.
bool body_probe_query(VehicleRecord& vehicle);
std::uint8_t body_physics_step(VehicleRecord& vehicle);
void body_collide(VehicleRecord& vehicle, const BodyContact& contact);

// The lists of the last query (reused from step to step).
const BodyContact* body_contacts(std::int32_t list, std::int32_t* count);
// The probes the last query took, as a bit mask by probe number.
std::uint32_t body_probes_taken();

}  // namespace korv3
