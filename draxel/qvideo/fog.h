#pragma once
// The fog and vertex-colour setters that the scene's worlds and lights call.
// Until the 3D output's fog lands, they keep the last values handed to them
// in one record (and count the calls), which is all the scene needs of them.

#include <cstdint>

namespace qvid {

struct FogRecord {
    std::int32_t fog_switch = 0;
    float fog_colour[3] = {};
    float colour_record[3] = {};
    float light_colour[3] = {};
    float fog_near = 0.0f, fog_far = 0.0f;
    float fog_top = 0.0f, fog_bottom = 0.0f;
    std::int32_t calls = 0;        // every setter counts one
    std::int32_t reapplied = 0;    // reapply_fog_colour calls
};

FogRecord& fog_record();

void set_fog_switch(std::int32_t on);
void set_fog_colour(float r, float g, float b);
void set_colour_record(float r, float g, float b);
void set_light_colour_record(float r, float g, float b);
void set_fog_near(float value);
void set_fog_far(float value);
void set_fog_top(float value);
void set_fog_bottom(float value);
void reapply_fog_colour();

}  // namespace qvid
