/*
 * Turns a recorded frame into GPU work that can be repeated. `read_recording` has the reader
 * replay the file into a `Tape`, which stores each call that reaches it as a `Call`. `plain_frame`
 * then flattens the calls after the opening textures into one vertex array and a list of runs.
 * `PlainProgram` ties this together: `make` runs once and fills a `Plain`, the owner of the GPU
 * objects, and `draw` then runs once a frame, copies first and the render pass after. One transfer
 * buffer serves vertices and textures alike, at rising offsets. The `Recorded` must outlive the
 * program, which keeps pointers into its calls.
 */
#pragma once
// A recorded frame of the program's drawing calls, and the plain SDL GPU
// program that draws the same frame in one render pass: its triangles as
// lists, uploaded with the textures the frame updates (the canvas, the
// shadows) once a frame, drawn with the renderer's shaders, pipelines and
// samplers straight into the window. Shared by the in-process mission frame
// benchmark and the bare program it starts as a process of its own.

#include <SDL3/SDL.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/render3d.h"
#include "sdlfe/render/mip_chain.h"
#include "sdlfe/render/pipeline_base.h"
#include "sdlfe/render/render3d.h"
#include "sdlfe/render/tests/replay_reader.h"

// The renderer's own shaders (generated with the renderer's library).
#include "sdlfe/render/shaders/fs_flat_spirv.h"
#include "sdlfe/render/shaders/fs_sharp_spirv.h"
#include "sdlfe/render/shaders/fs_tex_spirv.h"
#include "sdlfe/render/shaders/vs_spirv.h"

namespace kv3bench {

// One call of the recording, as the reader makes it.
struct Call {
    enum Kind {
        create,
        create_no_mips,
        release,
        update,
        viewport,
        clear,
        clear_depth,
        begin,
        end,
        draw,
        fog,
        bias,
        end_frame,
        flush,
        other
    };
    Kind kind = other;
    // Stays -1 for calls that concern no texture.
    std::int32_t id = -1;
    // The meaning follows `kind`: width and height for creates and updates; x, y, width, height
    // for a viewport; left, top, right, bottom for a depth clear; flags, red, green, blue for a
    // clear; red, green, blue for fog.
    std::int32_t a[4] = {0, 0, 0, 0};
    std::uint8_t primitive = 0;
    std::uint8_t texture_kind = 0;
    float value = 0.0f;
    platform::Render3DState state;
    std::vector<platform::Render3DVertex> vertices;
    // Four bytes a texel, width * height * 4 in all; empty when the call passed a null pointer,
    // which later code takes as nothing to upload.
    std::vector<std::uint8_t> pixels;
};

// Takes the calls the reader makes; ids are handed out in order.
class Tape final : public platform::Render3D {
public:
    std::vector<Call> calls;

    const char* driver_name() override { return "tape"; }
    std::int32_t create_texture(std::int32_t w, std::int32_t h, const std::uint8_t* p,
                                std::uint8_t kind) override {
        return texture(Call::create, w, h, p, kind);
    }
    std::int32_t create_texture_no_mips(std::int32_t w, std::int32_t h, const std::uint8_t* p) override {
        return texture(Call::create_no_mips, w, h, p, 1);
    }
    void release_texture(std::int32_t id) override { push(Call::release).id = id; }
    void set_lod_bias(float bias) override { push(Call::bias).value = bias; }
    void update_texture(std::int32_t id, std::int32_t w, std::int32_t h, const std::uint8_t* p) override {
        Call& c = push(Call::update);
        c.id = id;
        c.a[0] = w;
        c.a[1] = h;
        if (p != nullptr) c.pixels.assign(p, p + std::size_t(w) * std::size_t(h) * 4);
    }
    void set_viewport(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) override {
        Call& c = push(Call::viewport);
        c.a[0] = x;
        c.a[1] = y;
        c.a[2] = w;
        c.a[3] = h;
        viewport_[0] = x;
        viewport_[1] = y;
        viewport_[2] = w;
        viewport_[3] = h;
    }
    // Answers from the last `set_viewport`, or 0, 0, 640, 480 before the first, so a caller that
    // saves and restores the viewport gets its own values back.
    bool get_viewport(std::int32_t& x, std::int32_t& y, std::int32_t& w, std::int32_t& h) override {
        x = viewport_[0];
        y = viewport_[1];
        w = viewport_[2];
        h = viewport_[3];
        return true;
    }
    void clear(std::uint32_t flags, std::uint32_t r, std::uint32_t g, std::uint32_t b) override {
        Call& c = push(Call::clear);
        c.a[0] = static_cast<std::int32_t>(flags);
        c.a[1] = static_cast<std::int32_t>(r);
        c.a[2] = static_cast<std::int32_t>(g);
        c.a[3] = static_cast<std::int32_t>(b);
    }
    void clear_depth_rect(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b) override {
        Call& c = push(Call::clear_depth);
        c.a[0] = l;
        c.a[1] = t;
        c.a[2] = r;
        c.a[3] = b;
    }
    void begin_scene() override { push(Call::begin); }
    void end_scene() override { push(Call::end); }
    void draw(std::uint8_t primitive, const platform::Render3DVertex* v, std::int32_t n,
              const platform::Render3DState& state) override {
        // An empty draw leaves no call behind, so a recorded draw has at least one vertex.
        if (v == nullptr || n <= 0) return;
        Call& c = push(Call::draw);
        c.primitive = primitive;
        c.state = state;
        c.vertices.assign(v, v + n);
    }
    void draw_uv_sets(std::uint8_t primitive, const std::uint32_t* words, std::int32_t pairs,
                      std::int32_t count, const platform::Render3DState& state) override {
        // Converted at once and recorded as an ordinary draw, so `plain_frame` has one vertex
        // layout to deal with. `converted_` is scratch space; `draw` copies out of it.
        platform::convert_uv_set_vertices(words, pairs, count, state, converted_);
        draw(primitive, converted_.data(), static_cast<std::int32_t>(converted_.size()), state);
    }
    void set_fog_color(std::uint32_t r, std::uint32_t g, std::uint32_t b) override {
        Call& c = push(Call::fog);
        c.a[0] = static_cast<std::int32_t>(r);
        c.a[1] = static_cast<std::int32_t>(g);
        c.a[2] = static_cast<std::int32_t>(b);
    }
    void flush_scene() override { push(Call::flush); }
    void end_frame() override { push(Call::end_frame); }
    bool read_frame(std::vector<std::uint32_t>&, std::uint32_t&, std::uint32_t&) override { return false; }
    bool hold_frame() override { return false; }
    bool restore_frame() override { return false; }
    void release_held_frame() override {}

private:
    // The reference points into `calls` and lasts only until the next push, which may move the
    // vector's storage. Callers fill the entry in before they record anything else.
    Call& push(Call::Kind kind) {
        calls.emplace_back();
        calls.back().kind = kind;
        return calls.back();
    }
    std::int32_t texture(Call::Kind kind, std::int32_t w, std::int32_t h, const std::uint8_t* p,
                         std::uint8_t k) {
        Call& c = push(kind);
        // Both kinds of create share the counter, and a release does not give its number back:
        // creates yield 0, 1, 2 and so on, and draws and updates name textures by these numbers.
        c.id = next_id_++;
        c.a[0] = w;
        c.a[1] = h;
        c.texture_kind = k;
        // The sizes are widened before the multiplication so that a large texture's byte count
        // does not overflow 32 bits.
        if (p != nullptr) c.pixels.assign(p, p + std::size_t(w) * std::size_t(h) * 4);
        return c.id;
    }
    std::int32_t next_id_ = 0;
    std::int32_t viewport_[4] = {0, 0, 640, 480};
    std::vector<platform::Render3DVertex> converted_;
};

// The frame's triangles as lists, in the order they are drawn, in runs of one
// state, each with the viewport and fog its scene ended with.
struct PlainRun {
    platform::Render3DState state;
    // Counted in vertices, not triangles or bytes, as the draw call takes them. `count` is a
    // multiple of three.
    std::uint32_t first = 0;
    std::uint32_t count = 0;
    // Holds the default until the end or flush of the scene fills it in.
    float viewport[4] = {0, 0, 640, 480};
    float fog[3] = {0, 0, 0};
    float bias = 0.0f;
};

struct PlainFrame {
    std::vector<platform::Render3DVertex> vertices;
    std::vector<PlainRun> runs;
    // The colour the single pass clears the window to, each channel from 0 to 1; black when no
    // clear in the recording qualifies.
    float clear[3] = {0, 0, 0};
};

// Walks the calls from `first` on and carries viewport, fog and bias along as running state. A run
// takes fog and bias as they stand at its draw, but its viewport only when the scene ends or is
// flushed. Runs are not merged: each draw that yields triangles makes one, and so does each depth
// clear, in call order, which blending depends on.
inline PlainFrame plain_frame(const std::vector<Call>& calls, std::size_t first) {
    PlainFrame f;
    float viewport[4] = {0, 0, 640, 480};
    float fog[3] = {0, 0, 0};
    float bias = 0.0f;
    std::size_t scene_first = 0;
    bool cleared = false;
    for (std::size_t i = first; i < calls.size(); ++i) {
        const Call& c = calls[i];
        if (c.kind == Call::viewport) {
            for (int k = 0; k < 4; ++k) viewport[k] = static_cast<float>(c.a[k]);
        } else if (c.kind == Call::fog) {
            // Only the low byte counts, so 128 becomes 128 / 255, about 0.502.
            for (int k = 0; k < 3; ++k) fog[k] = static_cast<float>(c.a[k] & 0xFF) / 255.0f;
        } else if (c.kind == Call::bias) {
            bias = c.value;
        } else if (c.kind == Call::clear && !cleared && (c.a[0] & 0xFF) == 1) {
            // One pass has one clear, at its start, so the first call whose low flag byte is
            // exactly 1 sets the colour and later ones change nothing. The channels sit one place
            // on, because a[0] holds the flags.
            for (int k = 0; k < 3; ++k) f.clear[k] = static_cast<float>(c.a[k + 1] & 0xFF) / 255.0f;
            cleared = true;
        } else if (c.kind == Call::begin) {
            // Runs added before this begin and not yet stamped are left out of the next stamping
            // and keep the default viewport.
            scene_first = f.runs.size();
        } else if (c.kind == Call::end || c.kind == Call::flush) {
            // Stamps the viewport in force now on the runs since the last begin, end or flush,
            // even those drawn before it was set. With runs 0 to 4 stamped earlier and 5 to 7
            // drawn since, only 5 to 7 are written; moving `scene_first` on then keeps a flush in
            // mid-scene from being overwritten at the end.
            for (std::size_t k = scene_first; k < f.runs.size(); ++k)
                std::memcpy(f.runs[k].viewport, viewport, sizeof viewport);
            scene_first = f.runs.size();
        } else if (c.kind == Call::draw || c.kind == Call::clear_depth) {
            std::vector<platform::Render3DVertex> v;
            platform::Render3DState s = c.state;
            std::uint8_t primitive = c.primitive;
            if (c.kind == Call::clear_depth) {
                // A render pass cannot clear depth halfway through, so the rectangle becomes a
                // quad at depth 0, the value the pass clears its depth to. As an ordinary run it
                // keeps its place among the draws.
                const float l = float(c.a[0]), t = float(c.a[1]), r = float(c.a[2]), b = float(c.a[3]);
                v = {{l, t, 0, 1, 0u, 0xFF000000u, 0, 0},
                     {r, t, 0, 1, 0u, 0xFF000000u, 0, 0},
                     {r, b, 0, 1, 0u, 0xFF000000u, 0, 0},
                     {l, b, 0, 1, 0u, 0xFF000000u, 0, 0}};
                s = platform::Render3DState{};
                s.blend = 1;
                s.depth_write = 1;
                // Without this the quad would fail the greater-or-equal test wherever something
                // nearer has been drawn, and the old depth would stay.
                s.depth_always = 1;
                primitive = platform::kPrimitiveTriangleFan;
            } else {
                v = c.vertices;
            }
            const auto before = static_cast<std::uint32_t>(f.vertices.size());
            const std::size_t n = v.size();
            if (primitive == platform::kPrimitiveTriangleStrip) {
                // Every second triangle swaps its first two corners so that all keep the same
                // winding: four vertices give 0, 1, 2 and then 2, 1, 3. Testing k + 2 < n, rather
                // than k < n - 2, keeps the unsigned count from wrapping when there are fewer than
                // two vertices.
                for (std::size_t k = 0; k + 2 < n; ++k) {
                    f.vertices.push_back(v[k % 2 == 0 ? k : k + 1]);
                    f.vertices.push_back(v[k % 2 == 0 ? k + 1 : k]);
                    f.vertices.push_back(v[k + 2]);
                }
            } else if (primitive == platform::kPrimitiveTriangleFan) {
                // All triangles share corner 0: four vertices give 0, 1, 2 and 0, 2, 3.
                for (std::size_t k = 1; k + 1 < n; ++k) {
                    f.vertices.push_back(v[0]);
                    f.vertices.push_back(v[k]);
                    f.vertices.push_back(v[k + 1]);
                }
            } else {
                // Primitives other than strips and fans are taken as points. Each vertex grows
                // into a square one unit wide, made of two triangles, so one point adds six
                // vertices.
                for (const platform::Render3DVertex& p : v) {
                    platform::Render3DVertex q[4] = {p, p, p, p};
                    q[1].x += 1;
                    q[2].y += 1;
                    q[3].x += 1;
                    q[3].y += 1;
                    for (int k : {0, 1, 2, 1, 3, 2}) f.vertices.push_back(q[k]);
                }
            }
            const auto added = static_cast<std::uint32_t>(f.vertices.size()) - before;
            // A strip or fan of fewer than three vertices makes no triangle, and so no run.
            if (added == 0) continue;
            PlainRun run;
            run.state = s;
            run.first = before;
            run.count = added;
            std::memcpy(run.fog, fog, sizeof fog);
            run.bias = bias;
            f.runs.push_back(run);
        }
    }
    return f;
}

// The plain program's GPU objects, released on every path.
class Plain {
public:
    explicit Plain(SDL_GPUDevice* device) : device_(device) {}
    // The device must still exist here, since each release goes through it. The null checks let an
    // object be destroyed after `make` stopped partway.
    ~Plain() {
        for (auto& [key, p] : pipelines_) SDL_ReleaseGPUGraphicsPipeline(device_, p);
        for (auto& [key, s] : samplers_) SDL_ReleaseGPUSampler(device_, s);
        for (auto& [id, t] : textures) SDL_ReleaseGPUTexture(device_, t.texture);
        if (vs_ != nullptr) SDL_ReleaseGPUShader(device_, vs_);
        if (fs_tex_ != nullptr) SDL_ReleaseGPUShader(device_, fs_tex_);
        if (fs_flat_ != nullptr) SDL_ReleaseGPUShader(device_, fs_flat_);
        if (fs_sharp_ != nullptr) SDL_ReleaseGPUShader(device_, fs_sharp_);
        if (depth != nullptr) SDL_ReleaseGPUTexture(device_, depth);
        if (vertices != nullptr) SDL_ReleaseGPUBuffer(device_, vertices);
        if (transfer != nullptr) SDL_ReleaseGPUTransferBuffer(device_, transfer);
    }
    // A copy would release the same GPU objects a second time.
    Plain(const Plain&) = delete;
    Plain& operator=(const Plain&) = delete;

    struct Texture {
        SDL_GPUTexture* texture = nullptr;
        std::uint32_t width = 0, height = 0;
        // True only when the GPU texture really has levels below the first; `upload` then rebuilds
        // them whenever the pixels change.
        bool mipmapped = false;
    };
    std::map<std::int32_t, Texture> textures;
    SDL_GPUTexture* depth = nullptr;
    SDL_GPUBuffer* vertices = nullptr;
    SDL_GPUTransferBuffer* transfer = nullptr;
    std::uint32_t transfer_size = 0;
    SDL_GPUTextureFormat format = SDL_GPU_TEXTUREFORMAT_INVALID;
    // Read when a sampler is first created and not part of the sampler's key, so it has to be set
    // before the first call of `sampler`. Values below 1 turn anisotropic filtering off.
    float anisotropy = 8.0f;

    // Creates what does not depend on the recording's textures and returns an empty string on
    // success, otherwise the failed step with SDL's message. The window must already be claimed by
    // the device, because its swapchain gives the colour format that every pipeline is built for.
    std::string make(SDL_Window* window, std::uint32_t vertex_bytes, int width, int height) {
        vs_ = shader(kv3_vs_spirv, sizeof kv3_vs_spirv, "vs", SDL_GPU_SHADERSTAGE_VERTEX, 0);
        fs_tex_ =
            shader(kv3_fs_tex_spirv, sizeof kv3_fs_tex_spirv, "fs_tex", SDL_GPU_SHADERSTAGE_FRAGMENT, 1);
        fs_flat_ =
            shader(kv3_fs_flat_spirv, sizeof kv3_fs_flat_spirv, "fs_flat", SDL_GPU_SHADERSTAGE_FRAGMENT, 0);
        fs_sharp_ = shader(kv3_fs_sharp_spirv, sizeof kv3_fs_sharp_spirv, "fs_sharp",
                           SDL_GPU_SHADERSTAGE_FRAGMENT, 1);
        if (vs_ == nullptr || fs_tex_ == nullptr || fs_flat_ == nullptr || fs_sharp_ == nullptr)
            return std::string("shaders: ") + SDL_GetError();
        format = SDL_GetGPUSwapchainTextureFormat(device_, window);
        SDL_GPUTextureCreateInfo info{};
        info.type = SDL_GPU_TEXTURETYPE_2D;
        info.format = SDL_GPU_TEXTUREFORMAT_D32_FLOAT;
        info.usage = SDL_GPU_TEXTUREUSAGE_DEPTH_STENCIL_TARGET;
        info.width = static_cast<Uint32>(width);
        info.height = static_cast<Uint32>(height);
        info.layer_count_or_depth = 1;
        info.num_levels = 1;
        depth = SDL_CreateGPUTexture(device_, &info);
        SDL_GPUBufferCreateInfo buffer{};
        buffer.usage = SDL_GPU_BUFFERUSAGE_VERTEX;
        // A GPU buffer may not have size zero, so a frame without vertices still gets a small one.
        buffer.size = vertex_bytes > 0 ? vertex_bytes : 32;
        vertices = SDL_CreateGPUBuffer(device_, &buffer);
        if (depth == nullptr || vertices == nullptr) return std::string("buffers: ") + SDL_GetError();
        return {};
    }

    // Creates the GPU texture for a recorded create, stores it under its id and uploads its pixels
    // at once in a command buffer of its own. Returns an empty string on success.
    std::string add_texture(std::int32_t id, const Call& c) {
        Texture t;
        t.width = static_cast<std::uint32_t>(c.a[0]);
        t.height = static_cast<std::uint32_t>(c.a[1]);
        t.mipmapped = c.kind == Call::create && (t.width > 1 || t.height > 1);
        const std::vector<sdlfe::MipLevel> chain =
            t.mipmapped && !c.pixels.empty() ? sdlfe::build_mip_chain(t.width, t.height, c.pixels.data())
                                             : std::vector<sdlfe::MipLevel>{};
        // Set again from the chain itself: a texture created without pixels gets a single level,
        // and later updates must not write levels it does not have.
        t.mipmapped = !chain.empty();
        SDL_GPUTextureCreateInfo info{};
        info.type = SDL_GPU_TEXTURETYPE_2D;
        info.format = SDL_GPU_TEXTUREFORMAT_R8G8B8A8_UNORM;
        info.usage = SDL_GPU_TEXTUREUSAGE_SAMPLER;
        info.width = t.width;
        info.height = t.height;
        info.layer_count_or_depth = 1;
        // The chain leaves out the full-size level, hence the one added.
        info.num_levels = static_cast<Uint32>(chain.size() + 1);
        t.texture = SDL_CreateGPUTexture(device_, &info);
        if (t.texture == nullptr) return std::string("texture: ") + SDL_GetError();
        textures[id] = t;
        if (!c.pixels.empty()) {
            SDL_GPUCommandBuffer* commands = SDL_AcquireGPUCommandBuffer(device_);
            SDL_GPUCopyPass* copy = SDL_BeginGPUCopyPass(commands);
            upload(copy, t, c.pixels.data(), &chain);
            SDL_EndGPUCopyPass(copy);
            SDL_SubmitGPUCommandBuffer(commands);
            // Blocks until the copy is done, so no opening texture is still on its way when the
            // next one, or the first frame, starts. It is slow, and fit for set-up only.
            SDL_WaitForGPUIdle(device_);
        }
        return {};
    }

    // The texture's levels through the one transfer buffer, from its start;
    // `chain` null builds it from the pixels.
    // Returns the offset just past what it wrote.
    std::uint32_t upload(SDL_GPUCopyPass* copy, const Texture& t, const std::uint8_t* pixels,
                         const std::vector<sdlfe::MipLevel>* chain, std::uint32_t at = 0) {
        // Stays empty for a texture without mip levels, so that only level 0 is written. `pixels`
        // must hold the full size of `t`, four bytes a texel.
        std::vector<sdlfe::MipLevel> built;
        if (chain == nullptr && t.mipmapped) built = sdlfe::build_mip_chain(t.width, t.height, pixels);
        const std::vector<sdlfe::MipLevel>& levels = chain != nullptr ? *chain : built;
        std::uint32_t bytes = t.width * t.height * 4;
        for (const sdlfe::MipLevel& l : levels) bytes += l.width * l.height * 4;
        // Must come before the map, as growing replaces the buffer that is about to be mapped.
        reserve(at + bytes);
        // The frame's first map takes a fresh buffer when the last frame's is
        // still read; later ones of the same frame write past the earlier data.
        auto* memory = static_cast<std::uint8_t*>(SDL_MapGPUTransferBuffer(device_, transfer, at == 0));
        std::uint32_t offset = at;
        auto put = [&](const std::uint8_t* p, std::uint32_t w, std::uint32_t h, std::uint32_t level) {
            std::memcpy(memory + offset, p, std::size_t(w) * h * 4);
            SDL_GPUTextureTransferInfo source{};
            source.transfer_buffer = transfer;
            source.offset = offset;
            SDL_GPUTextureRegion destination{};
            destination.texture = t.texture;
            destination.mip_level = level;
            destination.w = w;
            destination.h = h;
            destination.d = 1;
            // Only noted here: SDL wants the transfer buffer unmapped before uploads from it are
            // recorded.
            pending_.push_back({source, destination});
            offset += w * h * 4;
        };
        put(pixels, t.width, t.height, 0);
        for (std::size_t j = 0; j < levels.size(); ++j)
            put(levels[j].pixels.data(), levels[j].width, levels[j].height,
                static_cast<std::uint32_t>(j + 1));
        SDL_UnmapGPUTransferBuffer(device_, transfer);
        // The last argument declines cycling. Cycling could give the texture fresh storage between
        // two levels and lose those already uploaded.
        for (const auto& [source, destination] : pending_)
            SDL_UploadToGPUTexture(copy, &source, &destination, false);
        pending_.clear();
        return offset;
    }

    // Makes the transfer buffer at least `bytes` long; it never shrinks. Growing makes a new
    // buffer and does not carry the old contents over, which is why `PlainProgram::make` reserves
    // for a whole frame in advance.
    void reserve(std::uint32_t bytes) {
        if (transfer != nullptr && transfer_size >= bytes) return;
        if (transfer != nullptr) SDL_ReleaseGPUTransferBuffer(device_, transfer);
        SDL_GPUTransferBufferCreateInfo info{};
        info.usage = SDL_GPU_TRANSFERBUFFERUSAGE_UPLOAD;
        info.size = bytes;
        transfer = SDL_CreateGPUTransferBuffer(device_, &info);
        // Zero after a failure, so the next call tries again.
        transfer_size = transfer != nullptr ? bytes : 0;
    }

    // Builds a pipeline the first time a combination of state is met and returns the kept one
    // afterwards. `make` must have run, for the shaders and the colour format.
    SDL_GPUGraphicsPipeline* pipeline(const platform::Render3DState& s, bool textured, bool sharp) {
        // The flat shader has no sharp variant; dropping the flag keeps equal pipelines from being
        // stored under two keys.
        sharp = sharp && textured;
        // One bit for each choice that shapes the pipeline: textured, blended and depth-writing
        // gives 1 + 2 + 8 = 11. A new state that alters the pipeline needs its own bit, or it
        // would be handed a pipeline built for another.
        const std::uint32_t key = (textured ? 1u : 0u) | (s.blend != 0 ? 2u : 0u) |
                                  (s.multiply != 0 ? 4u : 0u) | (s.depth_write != 0 ? 8u : 0u) |
                                  (s.depth_always != 0 ? 16u : 0u) | (s.wireframe != 0 ? 32u : 0u) |
                                  (sharp ? 64u : 0u);
        if (auto found = pipelines_.find(key); found != pipelines_.end()) return found->second;
        SDL_GPUColorTargetDescription colour{};
        colour.format = format;
        SDL_GPUColorTargetBlendState& blend = colour.blend_state;
        // Multiply wins when both flags are set: the result is the colour already there times the
        // incoming one.
        if (s.multiply != 0) {
            blend.enable_blend = true;
            blend.src_color_blendfactor = SDL_GPU_BLENDFACTOR_ZERO;
            blend.dst_color_blendfactor = SDL_GPU_BLENDFACTOR_SRC_COLOR;
        } else if (s.blend != 0) {
            blend.enable_blend = true;
            blend.src_color_blendfactor = SDL_GPU_BLENDFACTOR_SRC_ALPHA;
            blend.dst_color_blendfactor = SDL_GPU_BLENDFACTOR_ONE_MINUS_SRC_ALPHA;
        }
        if (blend.enable_blend) {
            blend.color_blend_op = SDL_GPU_BLENDOP_ADD;
            blend.src_alpha_blendfactor = SDL_GPU_BLENDFACTOR_ONE;
            blend.dst_alpha_blendfactor = SDL_GPU_BLENDFACTOR_ONE_MINUS_SRC_ALPHA;
            blend.alpha_blend_op = SDL_GPU_BLENDOP_ADD;
        }
        sdlfe::PipelineBase base(vs_, sharp ? fs_sharp_ : (textured ? fs_tex_ : fs_flat_), colour);
        base.info.rasterizer_state.fill_mode =
            s.wireframe != 0 ? SDL_GPU_FILLMODE_LINE : SDL_GPU_FILLMODE_FILL;
        base.info.depth_stencil_state.enable_depth_test = true;
        base.info.depth_stencil_state.enable_depth_write = s.depth_write != 0;
        // Depth runs upwards, with larger values nearer, which fits the pass clearing it to 0.
        base.info.depth_stencil_state.compare_op =
            s.depth_always != 0 ? SDL_GPU_COMPAREOP_ALWAYS : SDL_GPU_COMPAREOP_GREATER_OR_EQUAL;
        base.info.target_info.depth_stencil_format = SDL_GPU_TEXTUREFORMAT_D32_FLOAT;
        base.info.target_info.has_depth_stencil_target = true;
        SDL_GPUGraphicsPipeline* p = SDL_CreateGPUGraphicsPipeline(device_, &base.info);
        // A failed creation is kept as null too, so it is not tried again every frame; `draw`
        // skips runs that get null.
        pipelines_[key] = p;
        return p;
    }

    SDL_GPUSampler* sampler(std::uint8_t u, std::uint8_t v, bool sharp) {
        // The two modes fill separate bytes and the sharp flag lies above them, so keys cannot
        // collide: u = 3 and v = 1 give 769, or 66305 when sharp. Mode 3 clamps, and other values
        // repeat.
        const std::uint32_t key = u * 256u + v + (sharp ? 0x10000u : 0u);
        if (auto found = samplers_.find(key); found != samplers_.end()) return found->second;
        SDL_GPUSamplerCreateInfo info{};
        info.min_filter = SDL_GPU_FILTER_LINEAR;
        info.mag_filter = SDL_GPU_FILTER_LINEAR;
        info.mipmap_mode = SDL_GPU_SAMPLERMIPMAPMODE_LINEAR;
        info.address_mode_u =
            u == 3 ? SDL_GPU_SAMPLERADDRESSMODE_CLAMP_TO_EDGE : SDL_GPU_SAMPLERADDRESSMODE_REPEAT;
        info.address_mode_v =
            v == 3 ? SDL_GPU_SAMPLERADDRESSMODE_CLAMP_TO_EDGE : SDL_GPU_SAMPLERADDRESSMODE_REPEAT;
        info.address_mode_w = SDL_GPU_SAMPLERADDRESSMODE_REPEAT;
        info.enable_anisotropy = !sharp && anisotropy >= 1.0f;
        info.max_anisotropy = info.enable_anisotropy ? anisotropy : 0.0f;
        // High enough to leave every mip level in reach; the zero from initialisation would hold
        // sampling at the full-size level.
        info.max_lod = 1000.0f;
        SDL_GPUSampler* s = SDL_CreateGPUSampler(device_, &info);
        samplers_[key] = s;
        return s;
    }

private:
    // `size` is in bytes although the code comes as 32-bit words. `samplers` must match what the
    // shader declares: one for the textured and sharp shaders, none for the others. Each stage
    // gets one uniform buffer, the one `draw` pushes to slot 0.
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
    SDL_GPUShader* vs_ = nullptr;
    SDL_GPUShader* fs_tex_ = nullptr;
    SDL_GPUShader* fs_flat_ = nullptr;
    SDL_GPUShader* fs_sharp_ = nullptr;
    std::map<std::uint32_t, SDL_GPUGraphicsPipeline*> pipelines_;
    std::map<std::uint32_t, SDL_GPUSampler*> samplers_;
    // Filled and emptied within one `upload`; a member so that its storage is reused from call to
    // call.
    std::vector<std::pair<SDL_GPUTextureTransferInfo, SDL_GPUTextureRegion>> pending_;
};

// The number of window pixels to one viewport unit along an axis, at least 1, or 0 for sharp
// sampling off. A 1280 pixel window over a 640 wide viewport gives 2, and a 320 pixel one gives 1
// rather than 0.5. An empty viewport gives 0, which also avoids the division.
inline float sharp(bool screen, float viewport, float target) {
    if (!screen || viewport <= 0) return 0.0f;
    const float f = target / viewport;
    return f < 1.0f ? 1.0f : f;
}
// A recording's calls as the reader makes them; `why` says what went wrong.
struct Recorded {
    std::vector<Call> calls;
    std::size_t frame_begins = 0;  // the first call after the opening textures
    // Counted by the end calls.
    std::size_t scenes = 0;
    std::string why;
};

// Reads the whole file, replays it into a `Tape` and takes over the tape's calls. An empty `why`
// means success, and callers must check it, since calls may be present even when it is set.
inline Recorded read_recording(const std::string& path) {
    Recorded out;
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The buffer iterators leave the stream's state alone, so a failed stream here means the file
    // did not open. A file that opens but is empty goes on to the reader.
    if (!in && bytes.empty()) {
        out.why = "the recording " + path + " could not be read";
        return out;
    }
    sdlfe::test::RecordingReader reader(bytes);
    Tape tape;
    std::string error;
    if (!reader.replay(tape, error)) {
        out.why = "the recording did not read: " + error;
        return out;
    }
    out.calls = std::move(tape.calls);
    // Stops at the first call that is not a create, so only the unbroken run of creates at the
    // start counts as opening textures.
    while (out.frame_begins < out.calls.size() && (out.calls[out.frame_begins].kind == Call::create ||
                                                   out.calls[out.frame_begins].kind == Call::create_no_mips))
        ++out.frame_begins;
    for (const Call& c : out.calls) out.scenes += c.kind == Call::end ? 1 : 0;
    if (out.scenes < 2) out.why = "the recorded frame holds no mission frame";
    return out;
}

// The plain program for one recorded frame in a window of `width` x `height`:
// `make` uploads the opening textures, `draw` draws the frame once.
class PlainProgram {
public:
    PlainProgram(SDL_GPUDevice* device, SDL_Window* window, int width, int height)
        : device_(device), window_(window), width_(width), height_(height), plain(device) {}

    // Call once, before `draw`; the first failure ends it and is returned. `r` must stay alive and
    // unchanged afterwards, because `updates` points into its calls.
    std::string make(const Recorded& r) {
        frame = plain_frame(r.calls, r.frame_begins);
        vertex_bytes_ = static_cast<std::uint32_t>(frame.vertices.size() * sizeof(platform::Render3DVertex));
        // The renderer's own level where the variable gives none.
        const float forced = sdlfe::anisotropy_wanted(std::getenv("KV3_GPU_ANISOTROPY"));
        // A negative answer means that no level was asked for. Zero is a real choice and turns
        // anisotropy off.
        plain.anisotropy = forced >= 0.0f ? forced : 8.0f;
        std::string failed = plain.make(window_, vertex_bytes_, width_, height_);
        for (std::size_t i = 0; i < r.frame_begins && failed.empty(); ++i)
            failed = plain.add_texture(r.calls[i].id, r.calls[i]);
        if (!failed.empty()) return failed;
        // Keeps updates that carry pixels and name an opening texture. All of them are uploaded
        // before anything is drawn, so if a texture is updated twice, every run sees the later
        // contents.
        for (std::size_t i = r.frame_begins; i < r.calls.size(); ++i)
            if (r.calls[i].kind == Call::update && plain.textures.count(r.calls[i].id) != 0 &&
                !r.calls[i].pixels.empty())
                updates.push_back(&r.calls[i]);
        // Room for the vertices and every update with its mip chain.
        std::uint32_t room = vertex_bytes_;
        // Twice the pixels is enough for a chain that halves down to one texel, even for a texture
        // one texel wide: 256 texels need 256 + 128 + ... + 1 = 511, below 512.
        for (const Call* u : updates) room += static_cast<std::uint32_t>(u->pixels.size()) * 2;
        plain.reserve(room);
        return {};
    }

    // One frame; the error when it could not begin one.
    std::string draw() {
        SDL_GPUCommandBuffer* commands = SDL_AcquireGPUCommandBuffer(device_);
        if (commands == nullptr) {
            return SDL_GetError();
        }
        // The frame's vertices and the textures it changes, in one copy pass.
        SDL_GPUCopyPass* copy = SDL_BeginGPUCopyPass(commands);
        if (vertex_bytes_ > 0) {
            // Cycling gives a fresh buffer if the GPU still reads the last frame's, so the CPU
            // neither waits nor overwrites data in use. The vertices take the start, from offset
            // 0.
            void* memory = SDL_MapGPUTransferBuffer(device_, plain.transfer, true);
            std::memcpy(memory, frame.vertices.data(), vertex_bytes_);
            SDL_UnmapGPUTransferBuffer(device_, plain.transfer);
            const SDL_GPUTransferBufferLocation source{plain.transfer, 0};
            const SDL_GPUBufferRegion destination{plain.vertices, 0, vertex_bytes_};
            // Cycled as well, so a frame still being drawn keeps its own vertices.
            SDL_UploadToGPUBuffer(copy, &source, &destination, true);
        }
        // Textures follow the vertices. An offset above zero makes `upload` map without cycling,
        // which keeps the data already written for this frame; with no vertices the first texture
        // does the cycling instead.
        std::uint32_t at = vertex_bytes_;
        for (const Call* u : updates)
            at = plain.upload(copy, plain.textures[u->id], u->pixels.data(), nullptr, at);
        SDL_EndGPUCopyPass(copy);
        SDL_GPUTexture* image = nullptr;
        // The image can be null without an error, for instance while the window is minimised. The
        // pass is then left out, but the copies are still submitted and no error is returned.
        if (SDL_WaitAndAcquireGPUSwapchainTexture(commands, window_, &image, nullptr, nullptr) &&
            image != nullptr) {
            SDL_GPUColorTargetInfo target{};
            target.texture = image;
            target.clear_color = SDL_FColor{frame.clear[0], frame.clear[1], frame.clear[2], 1.0f};
            target.load_op = SDL_GPU_LOADOP_CLEAR;
            target.store_op = SDL_GPU_STOREOP_STORE;
            SDL_GPUDepthStencilTargetInfo depth{};
            depth.texture = plain.depth;
            depth.clear_depth = 0.0f;
            depth.load_op = SDL_GPU_LOADOP_CLEAR;
            // Nothing reads the depth after the pass, so it need not be stored.
            depth.store_op = SDL_GPU_STOREOP_DONT_CARE;
            depth.stencil_load_op = SDL_GPU_LOADOP_DONT_CARE;
            depth.stencil_store_op = SDL_GPU_STOREOP_DONT_CARE;
            SDL_GPURenderPass* pass = SDL_BeginGPURenderPass(commands, &target, 1, &depth);
            // Covers the whole window for all runs; each run's own viewport goes to the vertex
            // shader as a uniform instead.
            const SDL_GPUViewport viewport{0.0f, 0.0f, float(width_), float(height_), 0.0f, 1.0f};
            SDL_SetGPUViewport(pass, &viewport);
            const SDL_GPUBufferBinding binding{plain.vertices, 0};
            for (const PlainRun& run : frame.runs) {
                // A run with a negative texture id, or one that was not among the opening
                // textures, is drawn with the flat shader.
                const auto found = plain.textures.find(run.state.texture);
                const bool textured = run.state.texture >= 0 && found != plain.textures.end();
                const bool screen = run.state.screen_space != 0;
                const float sx = sharp(screen, run.viewport[2], float(width_));
                SDL_GPUGraphicsPipeline* p = plain.pipeline(run.state, textured, sx > 0.0f);
                if (p == nullptr) continue;
                SDL_BindGPUGraphicsPipeline(pass, p);
                SDL_PushGPUVertexUniformData(commands, 0, run.viewport, sizeof run.viewport);
                // Two groups of four floats, whose order must match the uniform block of the
                // fragment shaders: fog colour and bias, then the fog and alpha switches and the
                // sharp scale across and down.
                const float fragment[8] = {run.fog[0],
                                           run.fog[1],
                                           run.fog[2],
                                           run.bias,
                                           run.state.fog != 0 ? 1.0f : 0.0f,
                                           run.state.alpha_modulate != 0 ? 1.0f : 0.0f,
                                           sx,
                                           sharp(screen, run.viewport[3], float(height_))};
                SDL_PushGPUFragmentUniformData(commands, 0, fragment, sizeof fragment);
                SDL_BindGPUVertexBuffers(pass, 0, &binding, 1);
                if (textured) {
                    const SDL_GPUTextureSamplerBinding texture{
                        found->second.texture,
                        plain.sampler(run.state.address_u, run.state.address_v, sx > 0.0f)};
                    SDL_BindGPUFragmentSamplers(pass, 0, &texture, 1);
                }
                SDL_DrawGPUPrimitives(pass, run.count, 1, run.first, 0);
            }
            SDL_EndGPURenderPass(pass);
        }
        // Submitted on either path, since a command buffer that has acquired a swapchain image may
        // not be cancelled; submitting also presents the image.
        SDL_SubmitGPUCommandBuffer(commands);
        // Keeps the window responsive between frames, and ties `draw` to the main thread, where
        // SDL wants events pumped.
        SDL_PumpEvents();
        return {};
    }

    // Meaningful only after `make`, which fills the frame and the updates.
    std::string label() const {
        return std::to_string(frame.vertices.size() / 3) + " triangles in " +
               std::to_string(frame.runs.size()) + " runs, " + std::to_string(updates.size()) +
               " texture uploads, one pass";
    }

private:
    SDL_GPUDevice* device_;
    SDL_Window* window_;
    int width_;
    int height_;
    std::uint32_t vertex_bytes_ = 0;

public:
    // Releases its GPU objects when the program is destroyed, so the program must go before the
    // device does.
    Plain plain;
    PlainFrame frame;
    std::vector<const Call*> updates;
};

}  // namespace kv3bench
