// Frames per second of the GPU renderer drawing 10,000 textured triangles at
// 640 x 480, beside the least any program spends to show the same picture: a
// plain SDL GPU loop that uploads the same vertices and texture (with its mip
// chain) once and draws them each frame in one call, with the renderer's own
// shaders, sampler and depth test, straight into the window. The ratio of the
// two is what the renderer's per-frame work costs: gathering and uploading the
// scene's vertices, drawing into its own target and copying that to the window.
// A bare clear-and-present loop shows the swapchain's own cost. Needs a
// display (run it under xvfb-run); every loop presents without waiting for
// vertical sync when the window allows it, so that the display's refresh rate
// does not cap any of them.

#include <SDL3/SDL.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/baseline.h"
#include "bench/gpu_display.h"
#include "platform/render3d.h"
#include "sdlfe/render/mip_chain.h"
#include "sdlfe/render/pipeline_base.h"
#include "sdlfe/render/render3d.h"

// The renderer's shaders, compiled for this program (bench/CMakeLists.txt).
#include "bench/shaders/fs_tex_spirv.h"
#include "bench/shaders/vs_spirv.h"

namespace {

// Three timed loops share one window and device from display_of_run and one picture size. The
// strips of row_strip and the pixels of checker_texture go through SdlRender3D anew in each frame
// of the first loop. The second loop runs the strips through that renderer once to get its
// triangle list, has Reference::make upload list and texture, and then binds what Reference holds;
// make has to succeed before a frame is drawn. The third loop draws no geometry. One iteration is
// one frame in all three, so the iteration rate is the frame rate, and a missing window ends a run
// with an error instead of a figure.
constexpr int kWidth = 640;
constexpr int kHeight = 480;

// The window is asked for here with one title and size, the size that the viewport, the depth
// target and the copy into the window also take from kWidth and kHeight. A caller has to test
// `window` for null before use; `why` then holds the reason.
kv3bench::GpuDisplay& display_of_run() {
    return kv3bench::GpuDisplay::get("kv3 render3d bench", kWidth, kHeight);
}

// A 256 x 256 checker of two colours in 16-texel squares.
std::vector<std::uint8_t> checker_texture() {
    // Four bytes a texel, row after row with no padding, 256 x 256 x 4 = 262,144 bytes in all: the
    // layout that level 0 of the reference's texture is uploaded from.
    std::vector<std::uint8_t> pixels;
    pixels.reserve(256 * 256 * 4);
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            // The parity of the two square numbers picks the colour: texel (16, 0) gives 1 + 0 =
            // 1, light; texel (16, 16) gives 1 + 1 = 2, dark.
            const bool light = ((x / 16 + y / 16) & 1) != 0;
            pixels.push_back(light ? 220 : 40);
            pixels.push_back(light ? 200 : 90);
            pixels.push_back(light ? 160 : 150);
            pixels.push_back(255);
        }
    }
    return pixels;
}

// 10,000 triangles covering the 640 x 480 viewport once: 50 rows, each one
// triangle strip of 200 triangles (202 vertices). The rows share one state, so
// the renderer merges them into a single run.
constexpr int kRows = 50;
// Has to be even, since row_strip halves it into columns of two triangles each.
constexpr int kTrianglesPerRow = 200;

// Walks 101 column edges from left to right and adds the top vertex, then the bottom one, so that
// each pair after the first closes two more triangles: 202 vertices, 200 triangles. Positions are
// in pixels of the viewport.
std::vector<platform::Render3DVertex> row_strip(int row) {
    std::vector<platform::Render3DVertex> strip;
    // Row 1 runs from 480 x 1 / 50 = 9.6 to 19.2. The bottom of a row is worked out by the same
    // expression as the top of the next, so the two edges are equal to the last bit and no gap
    // opens between rows.
    const float top = static_cast<float>(kHeight) * static_cast<float>(row) / kRows;
    const float bottom = static_cast<float>(kHeight) * static_cast<float>(row + 1) / kRows;
    const int columns = kTrianglesPerRow / 2;
    for (int i = 0; i <= columns; ++i) {
        const float x = static_cast<float>(kWidth) * static_cast<float>(i) / columns;
        // The texture repeats four times across and, by the 3.0f below, three times down: 160
        // pixels a repeat both ways. 256 texels on 160 pixels is a reduction, so the smaller mip
        // levels take part in the sampling.
        const float u = 4.0f * static_cast<float>(i) / columns;
        // Each row gets its own tint, carried in the vertices so that the draw state stays the
        // same for all rows. From row 43 on the third byte passes 255 (128 + 43 x 3 = 257) and
        // carries into the top byte, which the OR holds at 0xFF.
        const std::uint32_t diffuse = 0xFF000000u | static_cast<std::uint32_t>(0x808080 + (row * 0x030201));
        strip.push_back({x, top, 0.5f, 1.0f, diffuse, 0xFF000000u, u, 3.0f * top / kHeight});
        strip.push_back({x, bottom, 0.5f, 1.0f, diffuse, 0xFF000000u, u, 3.0f * bottom / kHeight});
    }
    return strip;
}

// Makes the renderer, the texture and the strips before the loop, so that the loop times frames
// alone. The benchmark library may call this several times while it settles the iteration count;
// each call then sets up afresh, outside the timing.
void BM_Render3DTexturedTriangles(benchmark::State& state) {
    kv3bench::GpuDisplay& display = display_of_run();
    if (display.window == nullptr) {
        state.SkipWithError(("no window (run under xvfb-run): " + display.why).c_str());
        return;
    }
    sdlfe::SdlRender3D renderer(display.device, display.window);
    if (!renderer.ready()) {
        state.SkipWithError("the renderer's shaders were not made");
        return;
    }
    const std::vector<std::uint8_t> pixels = checker_texture();
    // One state serves all the strips; a texture or depth setting that differed between rows would
    // keep them from sharing a run. Depth writing is on here as it is in the reference's pipeline.
    platform::Render3DState draw_state;
    draw_state.texture = renderer.create_texture(256, 256, pixels.data(), 0);
    draw_state.depth_write = 1;
    if (draw_state.texture < 0) {
        state.SkipWithError("the texture was not made");
        return;
    }
    std::vector<std::vector<platform::Render3DVertex>> rows;
    for (int row = 0; row < kRows; ++row) rows.push_back(row_strip(row));
    renderer.set_viewport(0, 0, kWidth, kHeight);
    // One frame before timing, which also makes the pipeline and sampler.
    renderer.begin_scene();
    for (const auto& strip : rows) {
        renderer.draw(platform::kPrimitiveTriangleStrip, strip.data(),
                      static_cast<std::int32_t>(strip.size()), draw_state);
    }
    // Both counts are read after the draws and before end_scene, while the gathered scene is there
    // to ask. The vertices form a triangle list, three to a triangle, so 30,000 of them make
    // 10,000 triangles. The label shows both, which makes a change in merging visible beside the
    // times.
    const std::size_t runs = renderer.scene_runs().size();
    const std::size_t triangles = renderer.scene_vertices().size() / 3;
    renderer.end_scene();
    renderer.end_frame();

    // The strips are handed over again in each frame although they never change: that repeated
    // gathering and upload is the work being measured.
    for (auto _ : state) {
        renderer.clear(1, 0, 0, 0);
        renderer.begin_scene();
        for (const auto& strip : rows) {
            renderer.draw(platform::kPrimitiveTriangleStrip, strip.data(),
                          static_cast<std::int32_t>(strip.size()), draw_state);
        }
        renderer.end_scene();
        renderer.end_frame();
        // Takes the window system's events so that the window stays responsive. It is inside the
        // timing in all three loops, so it weighs on them alike.
        SDL_PumpEvents();
    }
    // kIsRate divides the count by the elapsed time, which is wall time for these rows: 600
    // iterations in 0.5 seconds show as 1,200.
    state.counters["frames_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.SetLabel(std::to_string(triangles) + " triangles in " + std::to_string(runs) +
                   " run(s), present mode " + display.mode);
}

// The GPU objects of the plain reference loop, released on every path.
class Reference {
public:
    // Borrows the device, which has to outlive this object; the destructor releases what was made
    // on it, not the device itself.
    explicit Reference(SDL_GPUDevice* device) : device_(device) {}
    // make() can return at any step, so each handle is tested: those after the failed step are
    // still null. After drawing, the caller waits for the GPU to go idle before this runs.
    ~Reference() {
        if (pipeline != nullptr) SDL_ReleaseGPUGraphicsPipeline(device_, pipeline);
        if (vs != nullptr) SDL_ReleaseGPUShader(device_, vs);
        if (fs != nullptr) SDL_ReleaseGPUShader(device_, fs);
        if (sampler != nullptr) SDL_ReleaseGPUSampler(device_, sampler);
        if (texture != nullptr) SDL_ReleaseGPUTexture(device_, texture);
        if (depth != nullptr) SDL_ReleaseGPUTexture(device_, depth);
        if (own_target != nullptr) SDL_ReleaseGPUTexture(device_, own_target);
        if (vertices != nullptr) SDL_ReleaseGPUBuffer(device_, vertices);
    }
    // A copy would hold the same handles and release them a second time.
    Reference(const Reference&) = delete;
    Reference& operator=(const Reference&) = delete;

    // Uploads the triangle list and the texture with its mip chain once and
    // makes the pipeline: the renderer's shaders, vertex layout, depth test and
    // sampler. Empty on success, else what failed.
    std::string make(SDL_Window* window, const std::vector<platform::Render3DVertex>& list,
                     const std::vector<std::uint8_t>& pixels) {
        // The last argument is the number of samplers the stage reads: none for vertices, one for
        // the texture. It has to agree with what the draw loop binds.
        vs = shader(kv3_vs_spirv, sizeof kv3_vs_spirv, "vs", SDL_GPU_SHADERSTAGE_VERTEX, 0);
        fs = shader(kv3_fs_tex_spirv, sizeof kv3_fs_tex_spirv, "fs_tex", SDL_GPU_SHADERSTAGE_FRAGMENT, 1);
        if (vs == nullptr || fs == nullptr) return std::string("shaders: ") + SDL_GetError();

        // Zeroed first, so blending stays off and a fragment that passes the depth test replaces
        // the colour below it. The format is the swapchain's, because a pipeline has to match the
        // target it draws into.
        SDL_GPUColorTargetDescription colour{};
        colour.format = SDL_GetGPUSwapchainTextureFormat(device_, window);
        colour.blend_state.enable_color_write_mask = true;
        colour.blend_state.color_write_mask = SDL_GPU_COLORCOMPONENT_R | SDL_GPU_COLORCOMPONENT_G |
                                              SDL_GPU_COLORCOMPONENT_B | SDL_GPU_COLORCOMPONENT_A;
        sdlfe::PipelineBase base(vs, fs, colour);
        base.info.depth_stencil_state.enable_depth_test = true;
        base.info.depth_stencil_state.enable_depth_write = true;
        // Greater depth wins, so the loop clears depth to 0.0, not 1.0; with a clear to 1.0 a
        // fragment at a smaller depth would be dropped. Equal depths pass as well.
        base.info.depth_stencil_state.compare_op = SDL_GPU_COMPAREOP_GREATER_OR_EQUAL;
        // Has to be the format of the depth texture made below, or the pipeline does not fit the
        // render pass.
        base.info.target_info.depth_stencil_format = SDL_GPU_TEXTUREFORMAT_D32_FLOAT;
        base.info.target_info.has_depth_stencil_target = true;
        pipeline = SDL_CreateGPUGraphicsPipeline(device_, &base.info);
        if (pipeline == nullptr) return std::string("pipeline: ") + SDL_GetError();

        SDL_GPUSamplerCreateInfo sampling{};
        sampling.min_filter = SDL_GPU_FILTER_LINEAR;
        sampling.mag_filter = SDL_GPU_FILTER_LINEAR;
        sampling.mipmap_mode = SDL_GPU_SAMPLERMIPMAPMODE_LINEAR;
        // Repeat is needed because u runs to 4 and v to 3; clamping would smear the edge texels
        // over the rest of the picture.
        sampling.address_mode_u = SDL_GPU_SAMPLERADDRESSMODE_REPEAT;
        sampling.address_mode_v = SDL_GPU_SAMPLERADDRESSMODE_REPEAT;
        sampling.address_mode_w = SDL_GPU_SAMPLERADDRESSMODE_REPEAT;
        sampling.enable_anisotropy = true;
        sampling.max_anisotropy = 8.0f;
        // Far above the last level, so the whole chain can be used. Left at zero it would hold
        // sampling to level 0.
        sampling.max_lod = 1000.0f;
        sampler = SDL_CreateGPUSampler(device_, &sampling);
        if (sampler == nullptr) return std::string("sampler: ") + SDL_GetError();

        SDL_GPUTextureCreateInfo depth_info{};
        depth_info.type = SDL_GPU_TEXTURETYPE_2D;
        depth_info.format = SDL_GPU_TEXTUREFORMAT_D32_FLOAT;
        depth_info.usage = SDL_GPU_TEXTUREUSAGE_DEPTH_STENCIL_TARGET;
        depth_info.width = kWidth;
        depth_info.height = kHeight;
        depth_info.layer_count_or_depth = 1;
        depth_info.num_levels = 1;
        depth = SDL_CreateGPUTexture(device_, &depth_info);
        if (depth == nullptr) return std::string("depth: ") + SDL_GetError();

        // A colour target of the window's size and format, as the renderer draws into.
        SDL_GPUTextureCreateInfo target_info = depth_info;
        // Size, type and the single level are taken over from the depth texture. The format equals
        // the swapchain's so that one pipeline serves both targets, and the sampler usage is there
        // because the blit reads from this texture. It is made for either benchmark argument.
        target_info.format = colour.format;
        target_info.usage = SDL_GPU_TEXTUREUSAGE_COLOR_TARGET | SDL_GPU_TEXTUREUSAGE_SAMPLER;
        own_target = SDL_CreateGPUTexture(device_, &target_info);
        if (own_target == nullptr) return std::string("target: ") + SDL_GetError();

        // Holds the levels below the full-size one, hence the + 1 in num_levels. It has to live
        // until the copying below is done, since the Level entries point into its pixels.
        const std::vector<sdlfe::MipLevel> chain = sdlfe::build_mip_chain(256, 256, pixels.data());
        SDL_GPUTextureCreateInfo texture_info{};
        texture_info.type = SDL_GPU_TEXTURETYPE_2D;
        texture_info.format = SDL_GPU_TEXTUREFORMAT_R8G8B8A8_UNORM;
        texture_info.usage = SDL_GPU_TEXTUREUSAGE_SAMPLER;
        texture_info.width = 256;
        texture_info.height = 256;
        texture_info.layer_count_or_depth = 1;
        texture_info.num_levels = static_cast<Uint32>(chain.size() + 1);
        texture = SDL_CreateGPUTexture(device_, &texture_info);
        if (texture == nullptr) return std::string("texture: ") + SDL_GetError();

        const auto vertex_bytes = static_cast<Uint32>(list.size() * sizeof(platform::Render3DVertex));
        SDL_GPUBufferCreateInfo buffer_info{};
        buffer_info.usage = SDL_GPU_BUFFERUSAGE_VERTEX;
        buffer_info.size = vertex_bytes;
        vertices = SDL_CreateGPUBuffer(device_, &buffer_info);
        if (vertices == nullptr) return std::string("vertex buffer: ") + SDL_GetError();
        count = static_cast<Uint32>(list.size());

        // One transfer: the vertices, then each level of the texture.
        struct Level {
            const std::uint8_t* pixels;
            Uint32 width, height, offset;
        };
        // Offsets count from the start of the transfer buffer. Level 0 begins right after the
        // vertices and takes 262,144 bytes, so the next level begins at vertex_bytes + 262,144,
        // and so on.
        std::vector<Level> levels = {{pixels.data(), 256, 256, vertex_bytes}};
        for (const sdlfe::MipLevel& level : chain) {
            // Refers into `levels` and is good just until push_back, which may move the storage;
            // the new entry is worked out from it before that happens.
            const Level& last = levels.back();
            levels.push_back(
                {level.pixels.data(), level.width, level.height, last.offset + last.width * last.height * 4});
        }
        // The end of the last level is the size of the whole transfer.
        const Uint32 total = levels.back().offset + levels.back().width * levels.back().height * 4;
        SDL_GPUTransferBufferCreateInfo transfer_info{};
        transfer_info.usage = SDL_GPU_TRANSFERBUFFERUSAGE_UPLOAD;
        transfer_info.size = total;
        SDL_GPUTransferBuffer* transfer = SDL_CreateGPUTransferBuffer(device_, &transfer_info);
        if (transfer == nullptr) return std::string("transfer buffer: ") + SDL_GetError();
        auto* memory = static_cast<std::uint8_t*>(SDL_MapGPUTransferBuffer(device_, transfer, false));
        if (memory == nullptr) {
            // The transfer buffer is a local and not one of the members the destructor releases,
            // so each way out from here on has to release it itself.
            SDL_ReleaseGPUTransferBuffer(device_, transfer);
            return std::string("transfer buffer: ") + SDL_GetError();
        }
        std::memcpy(memory, list.data(), vertex_bytes);
        for (const Level& level : levels)
            std::memcpy(memory + level.offset, level.pixels, std::size_t{level.width} * level.height * 4);
        // Writing is over before the copy pass that reads this memory is recorded.
        SDL_UnmapGPUTransferBuffer(device_, transfer);

        SDL_GPUCommandBuffer* commands = SDL_AcquireGPUCommandBuffer(device_);
        SDL_GPUCopyPass* copy = commands != nullptr ? SDL_BeginGPUCopyPass(commands) : nullptr;
        if (copy == nullptr) {
            // A command buffer that was acquired has to be submitted or cancelled. Cancelling is
            // allowed here because no swapchain texture was taken with it.
            if (commands != nullptr) SDL_CancelGPUCommandBuffer(commands);
            SDL_ReleaseGPUTransferBuffer(device_, transfer);
            return std::string("copy pass: ") + SDL_GetError();
        }
        const SDL_GPUTransferBufferLocation vertex_source{transfer, 0};
        const SDL_GPUBufferRegion vertex_destination{vertices, 0, vertex_bytes};
        SDL_UploadToGPUBuffer(copy, &vertex_source, &vertex_destination, false);
        for (std::size_t j = 0; j < levels.size(); ++j) {
            // The row length and layer height stay zero, which SDL reads as tightly packed rows,
            // just as the levels were copied in.
            SDL_GPUTextureTransferInfo source{};
            source.transfer_buffer = transfer;
            source.offset = levels[j].offset;
            SDL_GPUTextureRegion destination{};
            destination.texture = texture;
            // The place in `levels` is the mip level, so the list has to stay in order from the
            // largest down.
            destination.mip_level = static_cast<Uint32>(j);
            destination.w = levels[j].width;
            destination.h = levels[j].height;
            destination.d = 1;
            SDL_UploadToGPUTexture(copy, &source, &destination, false);
        }
        SDL_EndGPUCopyPass(copy);
        const bool submitted = SDL_SubmitGPUCommandBuffer(commands);
        // May be released straight after submission: SDL keeps the memory until the GPU has
        // finished with it.
        SDL_ReleaseGPUTransferBuffer(device_, transfer);
        if (!submitted) return std::string("upload: ") + SDL_GetError();
        // Waits the upload out, so that none of it falls into the first timed frames.
        SDL_WaitForGPUIdle(device_);
        return {};
    }

    // Public because the draw loop binds them directly. They are null, and `count` zero, until
    // make() has filled them.
    SDL_GPUShader* vs = nullptr;
    SDL_GPUShader* fs = nullptr;
    SDL_GPUGraphicsPipeline* pipeline = nullptr;
    SDL_GPUSampler* sampler = nullptr;
    SDL_GPUTexture* texture = nullptr;
    SDL_GPUTexture* depth = nullptr;
    SDL_GPUTexture* own_target = nullptr;
    SDL_GPUBuffer* vertices = nullptr;
    Uint32 count = 0;

private:
    // `size` is in bytes although the code comes as 32-bit words, and `entry` has to be the name
    // of the entry point inside the SPIR-V module. Both stages declare one uniform buffer, the
    // slot 0 that the loop pushes to.
    SDL_GPUShader* shader(const std::uint32_t* words, std::size_t size, const char* entry,
                          SDL_GPUShaderStage stage, Uint32 samplers) {
        SDL_GPUShaderCreateInfo info{};
        info.code_size = size;
        info.code = reinterpret_cast<const Uint8*>(words);
        info.entrypoint = entry;
        info.format = SDL_GPU_SHADERFORMAT_SPIRV;
        info.stage = stage;
        info.num_samplers = samplers;
        info.num_uniform_buffers = 1;
        return SDL_CreateGPUShader(device_, &info);
    }

    SDL_GPUDevice* device_;
};

// The same picture as BM_Render3DTexturedTriangles drawn the plainest way:
// the triangle list the renderer makes of the strips, uploaded once, drawn
// with one call a frame straight into the window with the same shaders,
// uniforms, sampler and depth test. Argument 1 draws into a target of its own
// and copies that into the window, as the renderer does: the difference to
// argument 0 is that copy's cost, the rest up to the renderer's time is its
// per-frame gathering and upload of the vertices.
void BM_PlainGpuTexturedTriangles(benchmark::State& state) {
    // Chosen once, before the loop: 0 draws into the window's image, 1 into own_target with a copy
    // after it.
    const bool through_own_target = state.range(0) != 0;
    kv3bench::GpuDisplay& display = display_of_run();
    if (display.window == nullptr) {
        state.SkipWithError(("no window (run under xvfb-run): " + display.why).c_str());
        return;
    }
    // The renderer's own triangle list of the strips, so that both draw the same vertices.
    std::vector<platform::Render3DVertex> list;
    {
        // Needs no window, because the scene is never ended and no frame is shown: the draws just
        // gather vertices. The list is taken before the renderer goes out of scope, and all of it
        // before timing starts.
        sdlfe::SdlRender3D renderer(display.device, nullptr);
        renderer.begin_scene();
        platform::Render3DState draw_state;
        for (int row = 0; row < kRows; ++row) {
            const std::vector<platform::Render3DVertex> strip = row_strip(row);
            renderer.draw(platform::kPrimitiveTriangleStrip, strip.data(),
                          static_cast<std::int32_t>(strip.size()), draw_state);
        }
        list = renderer.scene_vertices();
    }
    Reference reference(display.device);
    const std::string failed = reference.make(display.window, list, checker_texture());
    if (!failed.empty()) {
        state.SkipWithError(failed.c_str());
        return;
    }
    // The origin and size of the viewport, the same rectangle that the renderer's benchmark gives
    // to set_viewport.
    const float vertex_uniform[4] = {0.0f, 0.0f, static_cast<float>(kWidth), static_cast<float>(kHeight)};
    const float fragment_uniform[8] = {};  // no fog, no LOD bias, no alpha modulation, filtered sampling
    // Counts the frames that got an image to draw into; the label sets it beside the iterations,
    // so a run that skipped frames can be told from a full one.
    std::int64_t shown = 0;
    for (auto _ : state) {
        SDL_GPUCommandBuffer* commands = SDL_AcquireGPUCommandBuffer(display.device);
        if (commands == nullptr) {
            state.SkipWithError(SDL_GetError());
            return;
        }
        SDL_GPUTexture* image = nullptr;
        // The call can succeed and still give no image, for instance for a minimised window, so
        // both are tested. Such a frame draws nothing but still counts as an iteration.
        if (SDL_WaitAndAcquireGPUSwapchainTexture(commands, display.window, &image, nullptr, nullptr) &&
            image != nullptr) {
            SDL_GPUColorTargetInfo target{};
            target.texture = through_own_target ? reference.own_target : image;
            target.clear_color = SDL_FColor{0.0f, 0.0f, 0.0f, 1.0f};
            target.load_op = SDL_GPU_LOADOP_CLEAR;
            target.store_op = SDL_GPU_STOREOP_STORE;
            SDL_GPUDepthStencilTargetInfo depth{};
            depth.texture = reference.depth;
            depth.clear_depth = 0.0f;
            depth.load_op = SDL_GPU_LOADOP_CLEAR;
            // Depth matters within this one pass, so it need not be kept; the colour is stored
            // because the copy or the window reads it afterwards.
            depth.store_op = SDL_GPU_STOREOP_DONT_CARE;
            depth.stencil_load_op = SDL_GPU_LOADOP_DONT_CARE;
            depth.stencil_store_op = SDL_GPU_STOREOP_DONT_CARE;
            SDL_GPURenderPass* pass = SDL_BeginGPURenderPass(commands, &target, 1, &depth);
            const SDL_GPUViewport viewport{
                0.0f, 0.0f, static_cast<float>(kWidth), static_cast<float>(kHeight), 0.0f, 1.0f};
            SDL_SetGPUViewport(pass, &viewport);
            SDL_BindGPUGraphicsPipeline(pass, reference.pipeline);
            // Pushed again each frame because uniform data belongs to the command buffer, and each
            // frame has a new one.
            SDL_PushGPUVertexUniformData(commands, 0, vertex_uniform, sizeof vertex_uniform);
            SDL_PushGPUFragmentUniformData(commands, 0, fragment_uniform, sizeof fragment_uniform);
            const SDL_GPUBufferBinding binding{reference.vertices, 0};
            SDL_BindGPUVertexBuffers(pass, 0, &binding, 1);
            const SDL_GPUTextureSamplerBinding texture{reference.texture, reference.sampler};
            SDL_BindGPUFragmentSamplers(pass, 0, &texture, 1);
            SDL_DrawGPUPrimitives(pass, reference.count, 1, 0, 0);
            SDL_EndGPURenderPass(pass);
            // The copy is recorded after the pass has ended, since SDL does not allow a blit
            // inside one. Source and destination have the same size, so the linear filter does no
            // scaling, and the old contents of the image need not be loaded as the copy covers
            // that area.
            if (through_own_target) {
                SDL_GPUBlitInfo blit{};
                blit.source.texture = reference.own_target;
                blit.source.w = kWidth;
                blit.source.h = kHeight;
                blit.destination.texture = image;
                blit.destination.w = kWidth;
                blit.destination.h = kHeight;
                blit.load_op = SDL_GPU_LOADOP_DONT_CARE;
                blit.filter = SDL_GPU_FILTER_LINEAR;
                SDL_BlitGPUTexture(commands, &blit);
            }
            ++shown;
        }
        // Reached with or without an image: once a swapchain texture was asked for, the buffer is
        // submitted rather than cancelled. This also presents the image.
        SDL_SubmitGPUCommandBuffer(commands);
        SDL_PumpEvents();
    }
    // Lets the last frames finish before `reference` releases the objects they use; the wait is
    // outside the timing.
    SDL_WaitForGPUIdle(display.device);
    state.counters["frames_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.SetLabel(std::to_string(reference.count / 3) + " triangles in one draw" +
                   (through_own_target ? " into a target of its own, copied into the window, " : ", ") +
                   std::to_string(shown) + " of " + std::to_string(state.iterations()) +
                   " frames presented, present mode " + display.mode);
}

// Follows the same steps a frame as the plain loop, from acquiring to pumping events, but without
// pipeline, depth target or draw, so it needs no Reference.
void BM_BareClearAndPresent(benchmark::State& state) {
    kv3bench::GpuDisplay& display = display_of_run();
    if (display.window == nullptr) {
        state.SkipWithError(("no window (run under xvfb-run): " + display.why).c_str());
        return;
    }
    std::int64_t shown = 0;
    for (auto _ : state) {
        SDL_GPUCommandBuffer* commands = SDL_AcquireGPUCommandBuffer(display.device);
        if (commands == nullptr) {
            state.SkipWithError(SDL_GetError());
            return;
        }
        SDL_GPUTexture* image = nullptr;
        if (SDL_WaitAndAcquireGPUSwapchainTexture(commands, display.window, &image, nullptr, nullptr) &&
            image != nullptr) {
            SDL_GPUColorTargetInfo target{};
            target.texture = image;
            target.clear_color = SDL_FColor{0.1f, 0.2f, 0.3f, 1.0f};
            target.load_op = SDL_GPU_LOADOP_CLEAR;
            target.store_op = SDL_GPU_STOREOP_STORE;
            // Begun and ended with nothing between: the clear comes from the load operation, so
            // the empty pass is enough to fill the image.
            SDL_GPURenderPass* pass = SDL_BeginGPURenderPass(commands, &target, 1, nullptr);
            SDL_EndGPURenderPass(pass);
            ++shown;
        }
        SDL_SubmitGPUCommandBuffer(commands);
        SDL_PumpEvents();
    }
    SDL_WaitForGPUIdle(display.device);
    state.counters["frames_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.SetLabel(std::to_string(shown) + " of " + std::to_string(state.iterations()) +
                   " frames presented, present mode " + display.mode);
}

// The GPU works on its own threads; wall time is what a frame costs.
BENCHMARK(BM_Render3DTexturedTriangles)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(0.5);
// The two arguments arrive as state.range(0) and give two rows, straight into the window and
// through a target of its own. Unit and least time are those of the renderer's row, so the figures
// can be read side by side.
KV3_BASELINE(BM_Render3DTexturedTriangles, BM_PlainGpuTexturedTriangles)
    ->Arg(0)
    ->Arg(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5);
// Takes no argument, as the loop reads none.
KV3_BASELINE(BM_Render3DTexturedTriangles, BM_BareClearAndPresent)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(0.5);

}  // namespace

// Defines main, so it has to stand outside the unnamed namespace.
BENCHMARK_MAIN();
