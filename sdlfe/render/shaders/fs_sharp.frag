#version 450
#extension GL_GOOGLE_include_directive : require
// A 2D screen image (sharp scale above 0), sampled texel-exact: each texel is
// flat except for a blend one frame pixel wide at its edges, so a whole-number
// scale is nearest sampling and a fractional one stays crisp. Then diffuse and
// the fog step as for fs_tex. It runs only with the sampler that has no
// anisotropic filtering.

layout(location = 0) in vec4 in_diffuse;
layout(location = 1) in vec4 in_specular;
layout(location = 2) in vec2 in_uv;

layout(set = 2, binding = 0) uniform sampler2D tex;

#include "fog.glsl"

layout(location = 0) out vec4 out_colour;

vec4 sharp_sample(vec2 uv, vec2 scale) {
    vec2 size = vec2(textureSize(tex, 0));
    vec2 p = uv * size;
    vec2 b = floor(p);
    vec2 d = p - b - 0.5;
    vec2 r = 0.5 - 0.5 / scale;
    vec4 texel = textureLod(tex, (b + (d - clamp(d, -r, r)) * scale + 0.5) / size, 0.0);
    // The screen's texels are premultiplied: a keyed clear texel blends in no black.
    if (texel.a > 0.0) {
        texel.rgb /= texel.a;
    }
    return texel;
}

void main() {
    // The floor keeps an axis whose viewport size was not positive (scale 0)
    // from dividing by 0.
    vec4 texel = sharp_sample(in_uv, max(options.zw, vec2(1.0)));
    vec4 colour;
    colour.rgb = texel.rgb * in_diffuse.rgb;
    colour.a = options.y > 0.5 ? texel.a * in_diffuse.a : texel.a;
    out_colour = apply_fog(colour, in_specular);
}
