#include "draxel/qvideo/fog.h"

namespace qvid {

namespace {
FogRecord g_fog;

void put3(float* out, float r, float g, float b) {
    out[0] = r;
    out[1] = g;
    out[2] = b;
    g_fog.calls += 1;
}
}  // namespace

FogRecord& fog_record() {
    return g_fog;
}

void set_fog_switch(std::int32_t on) {
    g_fog.fog_switch = on;
    g_fog.calls += 1;
}
void set_fog_colour(float r, float g, float b) {
    put3(g_fog.fog_colour, r, g, b);
}
void set_colour_record(float r, float g, float b) {
    put3(g_fog.colour_record, r, g, b);
}
void set_light_colour_record(float r, float g, float b) {
    put3(g_fog.light_colour, r, g, b);
}
void set_fog_near(float value) {
    g_fog.fog_near = value;
    g_fog.calls += 1;
}
void set_fog_far(float value) {
    g_fog.fog_far = value;
    g_fog.calls += 1;
}
void set_fog_top(float value) {
    g_fog.fog_top = value;
    g_fog.calls += 1;
}
void set_fog_bottom(float value) {
    g_fog.fog_bottom = value;
    g_fog.calls += 1;
}
void reapply_fog_colour() {
    g_fog.reapplied += 1;
    g_fog.calls += 1;
}

}  // namespace qvid
