/*
 * Works out which of the frame's lights reach a model's sphere, how strongly, and what ambient
 * colour they blend to. The light slots must be filled before lights_for_model runs; it calls
 * lights_reach_sphere, which leaves reach, full and a strength in the shared record for later
 * lighting of the same model. The next model overwrites them. The fluctuation setters store
 * frequencies and levels in that same record, fluctuate_advance moves its phases, and the two
 * sampling functions read them for a point.
 */
#include "draxel/qmodel/frame_lights.h"

#include <cmath>
#include <numbers>

#include "draxel/qmath/matrix_stack.h"
#include "draxel/qmath/rotation.h"
#include "draxel/qmodel/light_record.h"
#include "draxel/qmodel/model.h"
#include "draxel/qvideo/fog.h"

namespace qmod {

namespace {

DrawContext g_context;
FrameLights g_lights;

constexpr float kOneLevel = 0.003921569f;  // 1/255
constexpr float kTurn = 6.2831855f;

float clamp01(float v) {
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

// sin(i pi / 64) for i = 0 to 32: a quarter turn in 32 steps.
const float* sine_table() {
    static const float* table = [] {
        static float t[33];
        for (int i = 0; i <= 32; ++i) t[i] = static_cast<float>(std::sin(i * std::numbers::pi / 64.0));
        return t;
    }();
    return table;
}

}  // namespace

DrawContext& draw_context() {
    return g_context;
}

std::int32_t gfx_flags_in_force() {
    // The word is read at each call, so a changed setting counts at once. The initial -1 has every
    // bit set, lighting among them.
    return g_context.gfx_flags_word != nullptr ? *g_context.gfx_flags_word : g_context.gfx_flags;
}

FrameLights& frame_lights() {
    return g_lights;
}

std::int32_t lights_reach_sphere(const float* c, float r) {
    FrameLights& f = g_lights;
    // One distance for each slot, so the active count must not exceed kMaxLights.
    float distance[kMaxLights];
    std::int32_t reaching = 0;
    for (std::int32_t i = 0; i < f.active; ++i) {
        LightSlot& s = f.slots[i];
        const LightData* l = s.light;
        distance[i] = 0.0f;
        // Unranged lights and the directed slot reach everything at full strength, with no
        // distance taken.
        if ((l->flags & kLightRanged) == 0 || i == f.directed) {
            s.full = s.reach = 1;
        } else {
            s.full = s.reach = 0;
            if ((l->flags & kLightInCell) != 0) {
                const float dx = c[0] - l->view_position[0];
                const float dy = c[1] - l->view_position[1];
                const float dz = c[2] - l->view_position[2];
                const float q = dx * dx + dy * dy + dz * dz;
                const float d = q == 0.0f ? 0.0f : qmath::fast_sqrt(q);
                distance[i] = d;
                // The sphere's nearest point decides reach and its farthest decides full. Distance
                // 10 and radius 2 reach with a far range of 9, as 8 < 9, and are full only with a
                // near range above 12.
                s.reach = d - r < l->far_range ? 1 : 0;
                s.full = l->near_range > d + r ? 1 : 0;
            }
        }
        if (s.reach != 0) ++reaching;
    }
    if (reaching == 0) return 0;
    for (std::int32_t i = 0; i < f.active; ++i) {
        const LightSlot& s = f.slots[i];
        if (s.reach == 0) continue;
        const LightData* l = s.light;
        float strength = 1.0f;
        if (s.full == 0) {
            // The strength is taken at the sphere's nearest point: near range 5, far range 9,
            // range_factor 0.25 and e = 8 give 0.25.
            const float e = distance[i] - r;
            if (e >= l->far_range) {
                strength = 0.0f;
            } else if (e > l->near_range) {
                strength = (l->far_range - e) * l->range_factor;
            }
        }
        const float cap = l->diffuse + l->ambient;
        if (strength > cap) strength = cap;
        f.strengths[i][i == f.directed ? 0 : 1] = clamp01(strength);
    }
    return reaching;
}

std::uint32_t lights_for_model(std::uint32_t model_flags, const float* centre, float radius) {
    FrameLights& f = g_lights;
    float c[3];
    qmath::transform_points_to(centre, c, 1);
    std::uint32_t bits = 0;
    if ((model_flags & kModelFog) != 0 && qvid::fog_colour_switch().fog_switch != 0 &&
        qvid::fog_of_sphere(c, radius) > kOneLevel) {
        bits |= 0x1;
    }
    std::int32_t n = 0;
    if ((model_flags & kModelLighting) != 0 && (gfx_flags_in_force() & 1) != 0 && f.any != 0) {
        n = lights_reach_sphere(c, radius);
        if (n >= 1) bits |= 0x2;
    }
    if (g_context.node_fog != 0) bits |= 0x4;
    // With a single source there is nothing to blend, so the ambient colour is left alone.
    if (n + (g_context.node_fog != 0 ? 1 : 0) <= 1) return bits;
    float sum[3] = {0.0f, 0.0f, 0.0f};
    float weight = 0.0f;
    if ((bits & 0x2) != 0) {
        for (std::int32_t i = 0; i < f.active; ++i) {
            const LightSlot& s = f.slots[i];
            // Differs from the old game: only the slots that reach this model
            // blend, with the strength just computed for it; the old blend also
            // took unreaching slots with strengths left by an earlier model.
            if (s.reach == 0) continue;
            // Strengths serve as weights: reds of 1 and 0 at strengths 1 and 0.5 blend to 1 / 1.5,
            // about 0.67.
            const float st = f.strengths[i][i == f.directed ? 0 : 1];
            for (int k = 0; k < 3; ++k) sum[k] += st * s.light->colour[k];
            weight += st;
        }
    }
    if (g_context.node_fog != 0) {
        for (int k = 0; k < 3; ++k) sum[k] += g_context.node_fog_colour[k];
        weight += g_context.node_fog_amount;
    }
    // Without any weight the average would divide by 0.
    if (weight == 0.0f) return bits;
    float blended[3] = {sum[0] / weight, sum[1] / weight, sum[2] / weight};
    qvid::LightHooks& hooks = qvid::light_hooks();
    if (hooks.set_ambient_colour != nullptr) hooks.set_ambient_colour(blended);
    return bits;
}

void fluctuate_enable(std::int32_t on) {
    g_lights.fluctuate = on;
}

void fluctuate_set_period(float period) {
    // A period of 4 gives about 1.571, a quarter turn for each unit of velocity times time.
    g_lights.w = kTurn / period;
}

void fluctuate_set_wavelength(float wavelength) {
    g_lights.k = kTurn / wavelength;
}

void fluctuate_set_level(float base, float amplitude) {
    const float b = clamp01(base);
    float a = std::fabs(amplitude);
    // The amplitude is cut so that base plus or minus it stays within 0 to 1. Base 0.8 with
    // amplitude 0.5 becomes 0.2, a swing from 0.6 to 1.
    if (a > b) a = b;
    if (a > 1.0f - b) a = 1.0f - b;
    g_lights.base = b;
    g_lights.amplitude = a;
}

void fluctuate_set_heading(float angle) {
    g_lights.heading_sin = std::sin(angle);
    g_lights.heading_cos = std::cos(angle);
}

void fluctuate_advance(const float* v, float dt) {
    FrameLights& f = g_lights;
    constexpr double kFullTurn = 6.2831854820251465;
    // The remainder keeps the phase below one turn either way, so a long run does not wear away
    // the float's precision.
    f.phase_x = static_cast<float>(std::fmod(static_cast<double>(f.phase_x + v[0] * dt * f.w), kFullTurn));
    f.phase_z = static_cast<float>(std::fmod(static_cast<double>(f.phase_z + v[1] * dt * f.w), kFullTurn));
}

float fluctuation_wave(float a) {
    // A turn has 128 steps. Bits 0 to 5 give the place in the half turn, mirrored above 32, and
    // bit 6 the sign: three quarters of a turn is step 96, which gives entry 32 negated, -1.
    const auto n = static_cast<std::int32_t>(std::lround(a * 20.371832f));
    std::int32_t i = n & 63;
    if (i > 32) i = 64 - i;
    const float s = sine_table()[i];
    return ((n & 64) != 0 && i != 0) ? -s : s;
}

float fluctuation_at_point(const float* point) {
    const qmath::Matrix43& m = qmath::camera_matrix().view_to_world;
    float w[3];
    for (int k = 0; k < 3; ++k) {
        // The pattern lies in world x and z, so the view-space point is taken back to the world
        // first, less the eye offset.
        w[k] = point[0] * m.m[0][k] + point[1] * m.m[1][k] + point[2] * m.m[2][k] + m.m[3][k] -
               g_context.eye_offset[k];
    }
    const FrameLights& f = g_lights;
    return fluctuation_wave(f.k * w[0] + f.phase_x) * fluctuation_wave(f.k * w[2] + f.phase_z) * f.amplitude +
           f.base;
}

float fluctuation_at_ground(float x, float z) {
    const FrameLights& f = g_lights;
    // With the fluctuation off the factor is 1; fluctuation_at_point makes no such test and leaves
    // it to its caller.
    if (f.fluctuate == 0) return 1.0f;
    return fluctuation_wave(f.k * x + f.phase_x) * fluctuation_wave(f.k * z + f.phase_z) * f.amplitude +
           f.base;
}

}  // namespace qmod
