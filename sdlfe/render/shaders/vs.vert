#version 450
// Pretransformed vertices: viewport units to clip space, with w = 1/rhw so the
// interpolation stays perspective-correct. After the divide the viewport
// rectangle fills the target, y runs downward and the depth is z.

layout(location = 0) in vec4 in_position;  // x, y, z, rhw
layout(location = 1) in vec4 in_diffuse;   // bytes blue, green, red, alpha
layout(location = 2) in vec4 in_specular;  // the same; only alpha (the fog factor) is used
layout(location = 3) in vec2 in_uv;

layout(set = 1, binding = 0) uniform Viewport {
    vec4 viewport;  // x, y, width, height
};

layout(location = 0) out vec4 out_diffuse;
layout(location = 1) out vec4 out_specular;
layout(location = 2) out vec2 out_uv;

void main() {
    float w = in_position.w > 0.0 ? 1.0 / in_position.w : 1.0;
    float cx = ((in_position.x - viewport.x) / viewport.z * 2.0 - 1.0) * w;
    float cy = (1.0 - (in_position.y - viewport.y) / viewport.w * 2.0) * w;
    gl_Position = vec4(cx, cy, in_position.z * w, w);
    out_diffuse = in_diffuse.bgra;
    out_specular = in_specular.bgra;
    out_uv = in_uv;
}
