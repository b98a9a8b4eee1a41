#pragma once
// The mech's ground probe: two skis under its legs that follow the terrain.
// Each step it looks up the ground under seven columns (three along each ski
// and one at the centre), lets each column fall or climb to its ground,
// slides the mech off steep ground and away from high steps, tilts the skis
// to the slope and gives the body its vertical speed. The feet ask it for the
// ground height and the water under any point of a ski. Main thread only.

#include <cstdint>

#include "korv3/mech/mech_parts.h"

namespace korv3 {

struct VehicleRecord;
struct SurfaceHits;

// The world's values the probe reads: the vertical pull (positive, down) and
// the jet ceiling. Where a mission gives none these placeholders hold.
struct GroundWorld {
    float gravity = 9.8f;
    float jet_ceiling = 10000.0f;
};
GroundWorld& ground_world();

// The smallest step time any division of the probe, the analog axes or the
// squad menu uses.
inline constexpr float kMinStepTime = 1.0f / 1000.0f;
// Differs from the old game: a step time of 0 (fixed clock off, paused
// frame) divided by it gives infinities that spread into the mech's state;
// the step time is held at least at this floor before any division.
float step_time_floor(float t);

// The sine of 35 degrees: the most a ski tilts.
inline constexpr float kSkiTiltLimit = 0.5735759735107422f;

class GroundProbe : public MechGroundProbe {
public:
    // Every field 0 except both grounded flags; the skis are level.
    static GroundProbe* create(VehicleRecord* vehicle, float half_width, float length);
    void add_ski(std::int32_t side);

    // True while airborne.
    bool step(float t);
    float height_at(std::int32_t side, float x, GroundContact* contact) override;
    bool water_at(std::int32_t side, float x, float* level) override;
    bool sliding() override { return sliding_flag != 0; }
    void set_ski(std::int32_t side, float angle, float height);
    void reset();
    void set_vertical_speed(float v);

    VehicleRecord* vehicle = nullptr;
    std::uint8_t sliding_flag = 0;
    float frame[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    float ski_sin[2] = {0.0f, 0.0f};
    float ski_cos[2] = {1.0f, 1.0f};
    float ski_height[2] = {0.0f, 0.0f};
    float parabola[2][3] = {};  // a, b, c per ski
    std::uint8_t grounded[2] = {1, 1};
    float tilt_sine[2] = {0.0f, 0.0f};
    float half_width = 0.0f;
    float points[7][3] = {};
    float local_points[7][3] = {};
    float ground[7] = {};
    float speed[7] = {};
    float water_level[7] = {};
    std::uint32_t in_water[7] = {};
    GroundContact contact[7];
    float above_ground[7] = {};
    float new_height[7] = {};
    std::uint8_t climb[7] = {};
    float length = 0.0f;
    float half_length = 0.0f;
    float middle_zone_width = 0.0f;
    float inverse_half_length = 0.0f;
    float inverse_half_length_sq = 0.0f;

private:
    template <typename R>
    bool step_with(float t);
    std::int32_t zone_column(std::int32_t side, float x) const;
    void rest_points(std::int32_t side);
    void update_parabola(std::int32_t side);
};

// While alive, the world's zone tests are off for the queries of a vehicle
// other than the player's when the improved-AI switch is on, so an AI mech
// meets the world whatever zone the camera is in. The tests' on word is put
// back at the end.
class AiZoneTestsOff {
public:
    explicit AiZoneTestsOff(const VehicleRecord* vehicle);
    ~AiZoneTestsOff();
    AiZoneTestsOff(const AiZoneTestsOff&) = delete;
    AiZoneTestsOff& operator=(const AiZoneTestsOff&) = delete;

private:
    bool active_ = false;
    std::int32_t saved_ = 0;
};

// The world's point query of the probe: the surfaces under (x, z) from height
// y down; 0 when it ran. Empty (and no world query set): no surfaces.
std::int32_t ground_points_query(float x, float y, float z, SurfaceHits* out);

}  // namespace korv3
