#version 450
#extension GL_GOOGLE_include_directive : require
// Textured 3D: the filtered texel (its level from the coordinates' screen
// slopes, with the LOD bias) times diffuse, then the fog step.
//
// Nothing here samples at an explicit level: this program runs with the
// anisotropic sampler, and the software Vulkan executes both sides of a
// branch under a mask. An explicit-level sample there took as many
// anisotropic probes as the slopes of a triangle seen nearly edge-on asked,
// without bound: one such triangle held the GPU for good. The texel-exact
// sampling of 2D screen images is the program fs_sharp.

layout(location = 0) in vec4 in_diffuse;
layout(location = 1) in vec4 in_specular;
layout(location = 2) in vec2 in_uv;

layout(set = 2, binding = 0) uniform sampler2D tex;

#include "fog.glsl"

layout(location = 0) out vec4 out_colour;

void main() {
    vec4 texel = texture(tex, in_uv, fog.w);
    vec4 colour;
    colour.rgb = texel.rgb * in_diffuse.rgb;
    colour.a = options.y > 0.5 ? texel.a * in_diffuse.a : texel.a;
    out_colour = apply_fog(colour, in_specular);
}
