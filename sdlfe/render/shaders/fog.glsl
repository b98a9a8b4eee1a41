// Shared by both fragment programs: the uniform block and the fog step.
layout(set = 3, binding = 0) uniform Fragment {
    vec4 fog;      // fog red, green, blue, LOD bias
    vec4 options;  // fog on, alpha modulate, sharp scale x, sharp scale y
};

// Specular alpha 1 leaves the colour, 0 gives the fog colour; alpha untouched.
vec4 apply_fog(vec4 colour, vec4 specular) {
    if (options.x > 0.5) {
        colour.rgb = fog.rgb + (colour.rgb - fog.rgb) * specular.a;
    }
    return colour;
}
