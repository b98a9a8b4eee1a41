#version 450
#extension GL_GOOGLE_include_directive : require
// Untextured: the interpolated diffuse colour, then the fog step.

layout(location = 0) in vec4 in_diffuse;
layout(location = 1) in vec4 in_specular;
layout(location = 2) in vec2 in_uv;

#include "fog.glsl"

layout(location = 0) out vec4 out_colour;

void main() {
    out_colour = apply_fog(in_diffuse, in_specular);
}
