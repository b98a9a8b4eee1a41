#pragma once
// What every pipeline of the renderer shares: the 32-byte vertex as the vertex
// shader reads it (position and rhw, diffuse, specular, u and v from one
// buffer), triangle lists, no culling, counter-clockwise front faces and one
// colour target. The scene pipelines and the overlay's differ only in what they
// set on top of this.

#include <SDL3/SDL.h>

#include "platform/render3d.h"

namespace sdlfe {

struct PipelineBase {
    PipelineBase(SDL_GPUShader* vertex_shader, SDL_GPUShader* fragment_shader,
                 const SDL_GPUColorTargetDescription& colour_target)
        : colour(colour_target) {
        buffer.slot = 0;
        buffer.pitch = sizeof(platform::Render3DVertex);
        buffer.input_rate = SDL_GPU_VERTEXINPUTRATE_VERTEX;
        info.vertex_shader = vertex_shader;
        info.fragment_shader = fragment_shader;
        info.vertex_input_state.vertex_buffer_descriptions = &buffer;
        info.vertex_input_state.num_vertex_buffers = 1;
        info.vertex_input_state.vertex_attributes = attributes;
        info.vertex_input_state.num_vertex_attributes = 4;
        info.primitive_type = SDL_GPU_PRIMITIVETYPE_TRIANGLELIST;
        info.rasterizer_state.fill_mode = SDL_GPU_FILLMODE_FILL;
        info.rasterizer_state.cull_mode = SDL_GPU_CULLMODE_NONE;
        info.rasterizer_state.front_face = SDL_GPU_FRONTFACE_COUNTER_CLOCKWISE;
        info.multisample_state.sample_count = SDL_GPU_SAMPLECOUNT_1;
        info.target_info.color_target_descriptions = &colour;
        info.target_info.num_color_targets = 1;
    }
    // The create info points into this record.
    PipelineBase(const PipelineBase&) = delete;
    PipelineBase& operator=(const PipelineBase&) = delete;

    SDL_GPUVertexBufferDescription buffer{};
    SDL_GPUVertexAttribute attributes[4] = {
        {0, 0, SDL_GPU_VERTEXELEMENTFORMAT_FLOAT4, 0},
        {1, 0, SDL_GPU_VERTEXELEMENTFORMAT_UBYTE4_NORM, 16},
        {2, 0, SDL_GPU_VERTEXELEMENTFORMAT_UBYTE4_NORM, 20},
        {3, 0, SDL_GPU_VERTEXELEMENTFORMAT_FLOAT2, 24},
    };
    SDL_GPUColorTargetDescription colour;
    SDL_GPUGraphicsPipelineCreateInfo info{};
};

}  // namespace sdlfe
