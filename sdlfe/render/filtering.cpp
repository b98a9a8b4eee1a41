// The textures' anisotropic filtering: the level the detail settings ask for,
// and the probe that measures what each level costs the device.

#include "sdlfe/render/filtering.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "sdlfe/render/render3d.h"

namespace sdlfe {

float filtering_for_texture_level(std::int32_t texture_level) {
    switch (texture_level) {
        case 6:
            return 2.0f;
        case 5:
            return 4.0f;
        default:
            return 8.0f;
    }
}

float filtering_level_taken(float wanted, const std::vector<FilteringCost>& costs) {
    if (wanted <= 1.0f) {
        return wanted;
    }
    const auto plain =
        std::find_if(costs.begin(), costs.end(), [](const FilteringCost& c) { return c.level == 1.0f; });
    if (plain == costs.end()) {
        return wanted;
    }
    float taken = 1.0f;
    for (const FilteringCost& c : costs) {
        if (c.level > taken && c.level <= wanted && c.ms <= plain->ms * kFilteringCostLimit) {
            taken = c.level;
        }
    }
    return taken;
}

namespace {

// The probe's picture is the old screen's size, but only a patch of it is
// drawn: where filtering goes wrong a software rasteriser takes some 16 s
// over the whole picture of this ground at 2. (A smaller picture of the same
// ground would not do: its texels' footprints grow longer, which is what the
// filtering's cost follows.)
constexpr std::uint32_t kProbeWidth = 640;
constexpr std::uint32_t kProbeHeight = 480;
constexpr float kGroundWidth = 640.0f;
constexpr float kGroundHeight = 480.0f;
// The patch, in the middle of the ground's depth.
constexpr int kPatchX = 280;
constexpr int kPatchY = 200;
constexpr int kPatchWidth = 80;
constexpr int kPatchHeight = 60;
constexpr std::uint32_t kProbeTexture = 256;
// A level's frame is the cheapest of this many while it stays within the
// limit; before them the level is drawn once into the patch's corner of four pixels,
// untimed (a driver may build its sampling code then). The frames' own
// cost is what an empty frame does not take.
constexpr int kProbeRounds = 3;
// The ground layers drawn in each probe frame.
constexpr int kProbeLayers = 2;

// A ground plane running from the foot of the view to its top, seen at a
// grazing angle, its texture repeated a hundred times over its far edge: the
// long, thin texel footprints that anisotropic filtering spends its samples
// on, as a mission's ground and a mech's flanks near the camera give them.
std::vector<platform::Render3DVertex> probe_ground() {
    const float w = kGroundWidth;
    const float h = kGroundHeight;
    // Near edge at rhw 1, far edge 50 times as far.
    const platform::Render3DVertex near_left{0.0f, h, 0.9f, 1.0f, 0xFFFFFFFFu, 0xFF000000u, 0.0f, 0.0f};
    const platform::Render3DVertex near_right{w, h, 0.9f, 1.0f, 0xFFFFFFFFu, 0xFF000000u, 4.0f, 0.0f};
    const platform::Render3DVertex far_left{0.0f,        0.0f,        0.1f,   0.02f,
                                            0xFFFFFFFFu, 0xFF000000u, -98.0f, 200.0f};
    const platform::Render3DVertex far_right{w, 0.0f, 0.1f, 0.02f, 0xFFFFFFFFu, 0xFF000000u, 102.0f, 200.0f};
    std::vector<platform::Render3DVertex> v;
    for (int layer = 0; layer < kProbeLayers; ++layer) {
        v.insert(v.end(), {near_left, near_right, far_right, near_left, far_right, far_left});
    }
    return v;
}

// Noise, so that no level of the chain is flat.
std::vector<std::uint8_t> probe_pixels() {
    std::vector<std::uint8_t> px(std::size_t{kProbeTexture} * kProbeTexture * 4);
    std::uint32_t state = 0x2545F491u;
    for (std::size_t i = 0; i < px.size(); i += 4) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        px[i] = static_cast<std::uint8_t>(state);
        px[i + 1] = static_cast<std::uint8_t>(state >> 8);
        px[i + 2] = static_cast<std::uint8_t>(state >> 16);
        px[i + 3] = 255;
    }
    return px;
}

}  // namespace

std::vector<FilteringCost> SdlRender3D::measure_filtering() {
    std::vector<FilteringCost> costs;
    if (device_ == nullptr || !ready_) {
        return costs;
    }
    SDL_GPUTexture* texture = make_sampled_texture(kProbeTexture, kProbeTexture, 9);
    SDL_GPUTextureCreateInfo info{};
    info.type = SDL_GPU_TEXTURETYPE_2D;
    info.format = static_cast<SDL_GPUTextureFormat>(target_format_);
    info.usage = SDL_GPU_TEXTUREUSAGE_COLOR_TARGET;
    info.width = kProbeWidth;
    info.height = kProbeHeight;
    info.layer_count_or_depth = 1;
    info.num_levels = 1;
    SDL_GPUTexture* target = SDL_CreateGPUTexture(device_, &info);
    SDL_GPUTexture* depth = make_depth(kProbeWidth, kProbeHeight);
    const std::vector<platform::Render3DVertex> ground = probe_ground();
    const auto vertex_bytes = static_cast<std::uint32_t>(ground.size() * sizeof(platform::Render3DVertex));
    SDL_GPUBufferCreateInfo buffer_info{};
    buffer_info.usage = SDL_GPU_BUFFERUSAGE_VERTEX;
    buffer_info.size = vertex_bytes;
    SDL_GPUBuffer* vertices = SDL_CreateGPUBuffer(device_, &buffer_info);
    SDL_GPUTransferBufferCreateInfo transfer_info{};
    transfer_info.usage = SDL_GPU_TRANSFERBUFFERUSAGE_UPLOAD;
    transfer_info.size = vertex_bytes;
    SDL_GPUTransferBuffer* transfer = SDL_CreateGPUTransferBuffer(device_, &transfer_info);
    platform::Render3DState state;
    state.depth_write = 1;
    state.depth_always = 1;
    SDL_GPUGraphicsPipeline* pipeline = pipeline_for(state, true, false);

    struct Release {
        SDL_GPUDevice* device;
        SDL_GPUTexture* texture;
        SDL_GPUTexture* target;
        SDL_GPUTexture* depth;
        SDL_GPUBuffer* vertices;
        SDL_GPUTransferBuffer* transfer;
        ~Release() {
            if (texture != nullptr) SDL_ReleaseGPUTexture(device, texture);
            if (target != nullptr) SDL_ReleaseGPUTexture(device, target);
            if (depth != nullptr) SDL_ReleaseGPUTexture(device, depth);
            if (vertices != nullptr) SDL_ReleaseGPUBuffer(device, vertices);
            if (transfer != nullptr) SDL_ReleaseGPUTransferBuffer(device, transfer);
        }
    } const release{device_, texture, target, depth, vertices, transfer};
    if (texture == nullptr || target == nullptr || depth == nullptr || vertices == nullptr ||
        transfer == nullptr || pipeline == nullptr) {
        return costs;
    }
    const std::vector<std::uint8_t> pixels = probe_pixels();
    upload_pixels(texture, kProbeTexture, kProbeTexture, pixels.data(), true);
    submit_uploads();
    void* mapped = SDL_MapGPUTransferBuffer(device_, transfer, false);
    if (mapped == nullptr) {
        return costs;
    }
    std::memcpy(mapped, ground.data(), vertex_bytes);
    SDL_UnmapGPUTransferBuffer(device_, transfer);
    {
        SDL_GPUCommandBuffer* command_buffer = SDL_AcquireGPUCommandBuffer(device_);
        if (command_buffer == nullptr) {
            return costs;
        }
        SDL_GPUCopyPass* copy = SDL_BeginGPUCopyPass(command_buffer);
        const SDL_GPUTransferBufferLocation source{transfer, 0};
        const SDL_GPUBufferRegion destination{vertices, 0, vertex_bytes};
        SDL_UploadToGPUBuffer(copy, &source, &destination, false);
        SDL_EndGPUCopyPass(copy);
        SDL_SubmitGPUCommandBuffer(command_buffer);
    }

    // One probe frame with the sampler (none: an empty frame), over the
    // patch or its corner, waited for; its time in ms, or a negative
    // time when it could not be drawn.
    const auto draw = [&](SDL_GPUSampler* sampler, bool corner) -> double {
        const std::uint64_t start = SDL_GetTicksNS();
        SDL_GPUCommandBuffer* command_buffer = SDL_AcquireGPUCommandBuffer(device_);
        if (command_buffer == nullptr) {
            return -1.0;
        }
        SDL_GPURenderPass* pass = begin_cleared_pass(command_buffer, target, depth);
        if (pass == nullptr) {
            SDL_CancelGPUCommandBuffer(command_buffer);
            return -1.0;
        }
        const SDL_GPUViewport viewport{
            0.0f, 0.0f, static_cast<float>(kProbeWidth), static_cast<float>(kProbeHeight), 0.0f, 1.0f};
        SDL_SetGPUViewport(pass, &viewport);
        const SDL_Rect scissor{kPatchX, kPatchY, corner ? 2 : kPatchWidth, corner ? 2 : kPatchHeight};
        SDL_SetGPUScissor(pass, &scissor);
        const float vertex_uniform[4] = {0.0f, 0.0f, kGroundWidth, kGroundHeight};
        const float fragment_uniform[8] = {};
        SDL_BindGPUGraphicsPipeline(pass, pipeline);
        SDL_PushGPUVertexUniformData(command_buffer, 0, vertex_uniform, sizeof(vertex_uniform));
        SDL_PushGPUFragmentUniformData(command_buffer, 0, fragment_uniform, sizeof(fragment_uniform));
        const SDL_GPUBufferBinding binding{vertices, 0};
        SDL_BindGPUVertexBuffers(pass, 0, &binding, 1);
        const SDL_GPUTextureSamplerBinding sampled{texture, sampler};
        if (sampler != nullptr) {
            SDL_BindGPUFragmentSamplers(pass, 0, &sampled, 1);
            SDL_DrawGPUPrimitives(pass, static_cast<Uint32>(ground.size()), 1, 0, 0);
        }
        SDL_EndGPURenderPass(pass);
        SDL_GPUFence* fence = SDL_SubmitGPUCommandBufferAndAcquireFence(command_buffer);
        if (fence == nullptr) {
            return -1.0;
        }
        const bool waited = SDL_WaitForGPUFences(device_, true, &fence, 1);
        SDL_ReleaseGPUFence(device_, fence);
        return waited ? static_cast<double>(SDL_GetTicksNS() - start) / 1e6 : -1.0;
    };

    double empty = draw(nullptr, false);
    for (int round = 0; round < kProbeRounds && empty >= 0.0; ++round) {
        const double ms = draw(nullptr, false);
        empty = ms < 0.0 ? ms : std::min(empty, ms);
    }
    if (empty < 0.0) {
        return costs;
    }
    for (const float level : kFilteringLevels) {
        SDL_GPUSampler* sampler = make_sampler(state.address_u, state.address_v, level);
        if (sampler == nullptr) {
            break;
        }
        double best = draw(sampler, true) < 0.0 ? -1.0 : draw(sampler, false);
        // Another round only while the level stays within the limit: a
        // frame past it is dear enough to tell at once.
        for (int round = 1; round < kProbeRounds && best >= 0.0 &&
                            (costs.empty() || best - empty <= costs.front().ms * kFilteringCostLimit);
             ++round) {
            const double ms = draw(sampler, false);
            best = ms < 0.0 ? ms : std::min(best, ms);
        }
        SDL_ReleaseGPUSampler(device_, sampler);
        if (best < 0.0) {
            break;
        }
        // Never 0: the limit is a multiple of the level-1 frame.
        costs.push_back({level, std::max(best - empty, 0.001)});
        // A higher level costs no less: measuring past the limit would only
        // spend the time the limit is there to save.
        if (best > costs.front().ms * kFilteringCostLimit) {
            break;
        }
    }
    return costs;
}

float SdlRender3D::filtering_for(float asked) {
    if (forced_anisotropy_ >= 0.0f) {
        return forced_anisotropy_;
    }
    if (!fit_filtering_to_device || asked <= 1.0f) {
        return asked;
    }
    if (!filtering_measured_) {
        filtering_measured_ = true;
        filtering_costs_ = measure_filtering();
    }
    return filtering_level_taken(asked, filtering_costs_);
}

void SdlRender3D::settle_filtering() {
    if (forced_anisotropy_ >= 0.0f) {
        return;
    }
    const float asked = filtering_asked ? filtering_asked() : 8.0f;
    // The device is measured only once a frame filters 3D textures: menus
    // alone never pay for the probe.
    if (fit_filtering_to_device && !filtering_measured_ && asked > 1.0f) {
        const bool textured_3d = std::any_of(frame_runs_.begin(), frame_runs_.end(), [](const FrameRun& f) {
            return f.run.state.texture >= 0 && f.run.state.screen_space == 0;
        });
        if (!textured_3d) {
            return;
        }
    }
    filtering_level_ = filtering_for(asked);
    if (filtering_level_ < asked && !filtering_told_ && !filtering_costs_.empty()) {
        filtering_told_ = true;
        std::string measured;
        for (const FilteringCost& c : filtering_costs_) {
            char part[48];
            std::snprintf(part, sizeof part, "%s%g: %.1f ms", measured.empty() ? "" : ", ", c.level, c.ms);
            measured += part;
        }
        std::printf(
            "kv3: texture filtering: %g would take this device more than %g times as long a frame "
            "as 1 (%s); the textures are filtered at %g\n",
            asked, kFilteringCostLimit, measured.c_str(), filtering_level_);
    }
}

}  // namespace sdlfe
