/*
 * Works out how much fog a sphere or vertex receives and passes colour changes on to the 3D
 * output. The setters keep squared distances and inverse ranges ready for the two amount
 * functions. A colour goes out at once through `current`, or later through `pending` and a flush.
 * Both routes copy it to `last_sent` before calling the output hook, because `send_fog_colour`
 * reads it from there. The colour records sit in front of these routes and drop small changes.
 */
#include "draxel/qvideo/fog.h"

#include <cmath>

#include "draxel/qutil/compat.h"
#include "draxel/qutil/math3d.h"
#include "draxel/qvideo/output.h"

namespace qvid {

namespace {
FogParams g_params;
FogState g_state;
ColourRecord g_fog_record;
ColourRecord g_ambient_record;
ColourRecord g_light_record;
LightColour g_light;
FogGeometry g_geometry;
LightHooks g_hooks;

float clamp01(float v) {
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

// Sends the current colour when it differs from the last one sent.
void send_current() {
    FogState& s = g_state;
    if (s.current[0] == s.last_sent[0] && s.current[1] == s.last_sent[1] && s.current[2] == s.last_sent[2]) return;
    // Stored even with no hook installed, so installing one later does not by itself resend this
    // colour.
    for (int i = 0; i < 3; ++i) s.last_sent[i] = s.current[i];
    if (s.output != nullptr) s.output();
}

void set_current_scaled(const float* colour) {
    for (int i = 0; i < 3; ++i) g_state.current[i] = colour[i] * 255.0f;
    send_current();
}

// Clamps in place; true when the record took a new colour.
bool update_record(ColourRecord& record, float* colour) {
    bool changed = false;
    for (int i = 0; i < 3; ++i) {
        colour[i] = clamp01(colour[i]);
        // The comparison is with the stored colour, not the last call, so small steps add up: from
        // 0.500, a call with 0.505 is ignored and 0.511 is then taken.
        if (std::fabs(colour[i] - record.colour[i]) >= 0.01f) changed = true;
    }
    if (!changed) return false;
    for (int i = 0; i < 3; ++i) record.colour[i] = colour[i];
    return true;
}

float altitude(float x, float y, float z) {
    const auto& m = g_geometry.matrix;
    return x * m[0][1] + y * m[1][1] + z * m[2][1] + m[3][1];
}
}  // namespace

FogParams& fog_colour_switch() {
    return g_params;
}
FogState& fog_state() {
    return g_state;
}
ColourRecord& fog_colour_record() {
    return g_fog_record;
}
ColourRecord& ambient_colour_record() {
    return g_ambient_record;
}
ColourRecord& light_colour_record() {
    return g_light_record;
}
LightColour& light_colour() {
    return g_light;
}
FogGeometry& fog_geometry() {
    return g_geometry;
}
LightHooks& light_hooks() {
    return g_hooks;
}

void reset_fog() {
    g_params = FogParams{};
    g_fog_record = ColourRecord{};
}

void set_fog_switch(std::int32_t on) {
    g_params.fog_switch = on;
}

void set_fog_colour(float red, float green, float blue) {
    const float c[3] = {red, green, blue};
    for (int i = 0; i < 3; ++i) g_params.colour[i] = c[i];
    // Goes round the colour record, so neither its clamp nor its 0.01 threshold applies.
    if (g_state.accelerated != 0) set_current_scaled(c);
}

void set_fog_near(float distance) {
    g_params.near_distance = distance;
    g_params.near_squared = distance * distance;
    // Equal distances would divide by zero, so the old inverse stays until they differ. Near 100
    // and far 500 give 1 / 400 = 0.0025.
    if (g_params.far_distance != g_params.near_distance)
        g_params.inverse_range = 1.0f / (g_params.far_distance - g_params.near_distance);
}

void set_fog_far(float distance) {
    g_params.far_distance = distance;
    g_params.far_squared = distance * distance;
    if (g_params.far_distance != g_params.near_distance)
        g_params.inverse_range = 1.0f / (g_params.far_distance - g_params.near_distance);
}

void set_fog_top(float altitude_value) {
    g_params.layer_top = altitude_value;
    if (g_params.layer_top != g_params.layer_bottom)
        g_params.inverse_layer = 1.0f / (g_params.layer_top - g_params.layer_bottom);
}

void set_fog_bottom(float altitude_value) {
    g_params.layer_bottom = altitude_value;
    if (g_params.layer_top != g_params.layer_bottom)
        g_params.inverse_layer = 1.0f / (g_params.layer_top - g_params.layer_bottom);
}

void set_colour_record(float* colour) {
    if (!update_record(g_fog_record, colour)) return;
    if (g_state.accelerated != 0) set_current_scaled(colour);
}

void set_colour_record(float red, float green, float blue) {
    float c[3] = {red, green, blue};
    set_colour_record(c);
}

void set_ambient_colour(float* colour) {
    if (!update_record(g_ambient_record, colour)) return;
    // Only staged: it goes out at the next flush_fog_colour, if it differs from the last colour
    // sent.
    if (g_state.accelerated != 0) stage_fog_colour(colour);
}

void set_light_colour_record(float* colour) {
    if (!update_record(g_light_record, colour)) return;
    if (g_state.accelerated != 0) set_light_colour(colour);
}

void set_light_colour_record(float red, float green, float blue) {
    float c[3] = {red, green, blue};
    set_light_colour_record(c);
}

void reapply_fog_colour() {
    // This clamps the parameters' own colour in place, and sends nothing while every channel is
    // within 0.01 of the record.
    set_colour_record(g_params.colour);
}

void set_light_colour(const float* colour) {
    float* l = g_light.colour;
    for (int i = 0; i < 3; ++i) l[i] = colour[i] * 255.0f;
    // Ties go to the lower index: 0.5, 0.5, 0.2 picks 0.
    if (l[0] >= l[1])
        g_light.brightest = l[2] > l[0] ? 2 : 0;
    else
        g_light.brightest = l[1] >= l[2] ? 1 : 2;
}

void stage_fog_colour(const float* colour) {
    for (int i = 0; i < 3; ++i) g_state.pending[i] = colour[i] * 255.0f;
}

void flush_fog_colour() {
    FogState& s = g_state;
    if (s.pending[0] == s.last_sent[0] && s.pending[1] == s.last_sent[1] && s.pending[2] == s.last_sent[2]) return;
    for (int i = 0; i < 3; ++i) s.last_sent[i] = s.pending[i];
    if (s.output != nullptr) s.output();
}

void send_fog_colour() {
    platform::Render3D* out = render3d();
    if (out == nullptr) return;
    std::uint32_t c[3];
    // Adding one half before the cut rounds to nearest: 127.5 is sent as 128.
    for (int i = 0; i < 3; ++i)
        c[i] = static_cast<std::uint32_t>(compat::trunc_to_i64(static_cast<double>(g_state.last_sent[i]) + 0.5));
    out->set_fog_color(c[0], c[1], c[2]);
}

void fog_colour_bytes(std::uint8_t* red, std::uint8_t* green, std::uint8_t* blue) {
    std::uint8_t* out[3] = {red, green, blue};
    for (int i = 0; i < 3; ++i) {
        // Cut, not rounded: 0.5 becomes 127. The stored colour may lie outside 0 to 1, so the
        // clamp keeps the cast in range.
        const float v = g_params.fog_switch != 0 ? clamp01(g_params.colour[i]) * 255.0f : 0.0f;
        *out[i] = static_cast<std::uint8_t>(v);
    }
}

// Pairs the sphere's farthest distance with its lowest altitude, which need not meet in one point,
// so the estimate leans towards more fog. Near 100, far 500, d 280 and radius 20 give (300 - 100)
// / 400 = 0.5.
float fog_of_sphere(const float* centre, float radius) {
    const FogParams& p = g_params;
    const float x = centre[0];
    const float z = centre[2];
    const float d = math3d::asqrt(x * x + z * z);
    if (d + radius <= p.near_distance) return 0.0f;
    const float h = altitude(centre[0], centre[1], centre[2]);
    if (h - radius >= p.layer_top) return 0.0f;
    // The lowest altitude, held at the layer's bottom. With a layer from 10 to 50, h 40 and radius
    // 20, m is 20 and the factor 30 / 40 = 0.75, which brings 0.5 down to 0.375.
    const float m = h - radius > p.layer_bottom ? h - radius : p.layer_bottom;
    float t;
    if (d - radius >= p.far_distance) {
        t = h + radius <= p.layer_bottom ? 1.0f : (p.layer_top - m) * p.inverse_layer;
    } else {
        const float reach = p.far_distance < d + radius ? p.far_distance : d + radius;
        t = (reach - p.near_distance) * p.inverse_range;
        if (h + radius > p.layer_bottom) t *= (p.layer_top - m) * p.inverse_layer;
    }
    return clamp01(t);
}

std::int32_t fog_vertices(std::int32_t n) {
    const FogParams& p = g_params;
    if (g_geometry.positions == nullptr) return 0;
    // `amounts` has 1024 entries; vertices beyond them get no amount.
    if (n > 1024) n = 1024;
    bool any = false;
    for (std::int32_t i = n - 1; i >= 0; --i) {
        const float* v = g_geometry.positions + 3 * i;
        const float s = v[0] * v[0] + v[2] * v[2];
        const float h = altitude(v[0], v[1], v[2]);
        float f;
        // Squares settle the near and far cases, so only vertices in between need a root.
        if (s <= p.near_squared || h >= p.layer_top) {
            f = 0.0f;
        } else if (s >= p.far_squared) {
            f = h <= p.layer_bottom ? 1.0f : clamp01((p.layer_top - h) * p.inverse_layer);
        } else {
            f = (math3d::asqrt(s) - p.near_distance) * p.inverse_range;
            if (h > p.layer_bottom) f *= (p.layer_top - h) * p.inverse_layer;
            f = clamp01(f);
        }
        g_geometry.amounts[i] = f;
        // Up to 1/255, one step of a byte, does not count as fog. The amounts are written either
        // way, but without a larger one the colour is left alone and the answer is 0.
        if (f > 1.0f / 255.0f) any = true;
    }
    if (!any) return 0;
    set_current_scaled(p.colour);
    return 1;
}

void install_scene_callbacks(void* node_to_ancestor) {
    g_hooks.set_light_colour = &set_light_colour;
    g_hooks.flush_fog_colour = &flush_fog_colour;
    g_hooks.set_ambient_colour = &set_ambient_colour;
    g_hooks.node_to_ancestor = node_to_ancestor;
}

}  // namespace qvid
