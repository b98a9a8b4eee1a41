// Scenes: construction and shaders, vertices and runs, clears, the scene
// target's fit, and the pipelines and samplers that draw the runs.

#include "sdlfe/render/render3d.h"

#include "sdlfe/render/mip_chain.h"
#include "sdlfe/render/pipeline_base.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "sdlfe/render/scene_uniforms.h"
#include "sdlfe/render/shader_formats.h"
#include "sdlfe/render/shaders/fs_flat_spirv.h"
#include "sdlfe/render/shaders/fs_sharp_spirv.h"
#include "sdlfe/render/shaders/fs_tex_spirv.h"
#include "sdlfe/render/shaders/vs_spirv.h"

namespace sdlfe {

namespace {

// The four programs in one shader format. A format whose code this build
// cannot produce keeps empty entries and is never chosen. The Metal source
// would be one text holding all four entry points, so its entries would share
// one pointer.
struct ShaderCode {
    SDL_GPUShaderFormat format;
    const void* vs;
    std::size_t vs_size;
    const void* fs_tex;
    std::size_t fs_tex_size;
    const void* fs_flat;
    std::size_t fs_flat_size;
    const void* fs_sharp;
    std::size_t fs_sharp_size;

    bool present() const { return vs_size > 0 && fs_tex_size > 0 && fs_flat_size > 0 && fs_sharp_size > 0; }
};

// In the order of preference: DXIL, MSL, SPIR-V. Only SPIR-V is built here.
const ShaderCode kShaderCode[] = {
    {SDL_GPU_SHADERFORMAT_DXIL, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0},
    {SDL_GPU_SHADERFORMAT_MSL, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0},
    {SDL_GPU_SHADERFORMAT_SPIRV, kv3_vs_spirv, sizeof(kv3_vs_spirv), kv3_fs_tex_spirv,
     sizeof(kv3_fs_tex_spirv), kv3_fs_flat_spirv, sizeof(kv3_fs_flat_spirv), kv3_fs_sharp_spirv,
     sizeof(kv3_fs_sharp_spirv)},
};

const ShaderCode* choose_shader_code(SDL_GPUShaderFormat accepted) {
    for (const ShaderCode& code : kShaderCode) {
        if ((accepted & code.format) != 0 && code.present()) {
            return &code;
        }
    }
    return nullptr;
}

SDL_GPUShader* make_shader(SDL_GPUDevice* device, const ShaderCode& code, const void* bytes, std::size_t size,
                           const char* entry, SDL_GPUShaderStage stage, std::uint32_t samplers) {
    SDL_GPUShaderCreateInfo info{};
    info.code_size = size;
    info.code = static_cast<const Uint8*>(bytes);
    info.entrypoint = entry;
    info.format = code.format;
    info.stage = stage;
    info.num_samplers = samplers;
    info.num_uniform_buffers = 1;
    return SDL_CreateGPUShader(device, &info);
}

constexpr std::uint32_t kMiB = 1048576;
constexpr std::uint32_t kVertexBytes = sizeof(platform::Render3DVertex);
// The scene's vertex bytes must fit a 32-bit buffer size even when the GPU
// buffer grows to twice the need, and vertex indices fit a signed 32 bits.
constexpr std::size_t kMaxSceneVertices = 0x7FFFFFFFu / kVertexBytes;

constexpr std::uint32_t kKeyTextured = 1u << 0;
constexpr std::uint32_t kKeyBlend = 1u << 1;
constexpr std::uint32_t kKeyMultiply = 1u << 2;
constexpr std::uint32_t kKeyDepthWrite = 1u << 3;
constexpr std::uint32_t kKeyDepthAlways = 1u << 4;
constexpr std::uint32_t kKeyWireframe = 1u << 5;
constexpr std::uint32_t kKeySharp = 1u << 6;

constexpr std::uint8_t kAddressClamp = 3;

// The fields of a state that decide how a run is drawn; mode, white_diffuse
// and uv_set do not (they are used before the vertices reach the scene).
bool same_drawing_state(const platform::Render3DState& a, const platform::Render3DState& b) {
    return a.texture == b.texture && a.address_u == b.address_u && a.address_v == b.address_v &&
           a.blend == b.blend && a.multiply == b.multiply && a.depth_write == b.depth_write &&
           a.depth_always == b.depth_always && a.alpha_modulate == b.alpha_modulate && a.fog == b.fog &&
           a.wireframe == b.wireframe && a.screen_space == b.screen_space;
}

// Whether two triangles (six vertices) cover a rectangle, each vertex on one
// of its corners as `corner` tells (0 to 3, two bits for the two sides; -1
// for a vertex on none): each triangle leaves out one corner, and the two
// left out are opposite corners (0 and 3, or 1 and 2).
template <class Corner>
bool two_triangles_cover(Corner corner) {
    int triangle_corners[2] = {0, 0};
    for (std::size_t k = 0; k < 6; ++k) {
        const int c = corner(k);
        int& corners = triangle_corners[k / 3];
        if (c < 0 || (corners & (1 << c)) != 0) return false;
        corners |= 1 << c;
    }
    const int missing = (0xF & ~triangle_corners[0]) | (0xF & ~triangle_corners[1]);
    return missing == 0x9 || missing == 0x6;
}

}  // namespace

std::uint32_t shader_formats_wanted() {
    std::uint32_t formats = SDL_GPU_SHADERFORMAT_DXIL | SDL_GPU_SHADERFORMAT_MSL;
    for (const ShaderCode& code : kShaderCode) {
        if (code.format == SDL_GPU_SHADERFORMAT_SPIRV && code.present()) {
            formats |= SDL_GPU_SHADERFORMAT_SPIRV;
        }
    }
    return formats;
}

float sharp_scale(bool screen_space, std::int32_t viewport_size, std::uint32_t target_size) {
    if (!screen_space || viewport_size <= 0) {
        return 0.0f;
    }
    const float f = static_cast<float>(target_size) / static_cast<float>(viewport_size);
    if (!(f > 0.0f)) {
        return 0.0f;
    }
    return f < 1.0f ? 1.0f : f;
}

float anisotropy_wanted(const char* value) {
    constexpr float kNotGiven = -1.0f;
    if (value == nullptr || *value == '\0') {
        return kNotGiven;
    }
    int number = 0;
    for (const char* c = value; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9' || number > 16) {
            return kNotGiven;
        }
        number = number * 10 + (*c - '0');
    }
    return number <= 16 ? static_cast<float>(number) : kNotGiven;
}

SdlRender3D::SdlRender3D(SDL_GPUDevice* device, SDL_Window* window)
    : device_(device),
      window_(window),
      target_format_(SDL_GPU_TEXTUREFORMAT_B8G8R8A8_UNORM),
      one_level_format_(SDL_GPU_TEXTUREFORMAT_R8G8B8A8_UNORM) {
    forced_anisotropy_ = anisotropy_wanted(std::getenv("KV3_GPU_ANISOTROPY"));
    if (forced_anisotropy_ >= 0.0f) {
        filtering_level_ = forced_anisotropy_;
    }
    if (device_ == nullptr) {
        SDL_SetError("no GPU device");
        std::fprintf(stderr, "SdlRender3D shaders: %s\n", SDL_GetError());
        return;
    }
    if (window_ != nullptr) {
        const SDL_GPUTextureFormat format = SDL_GetGPUSwapchainTextureFormat(device_, window_);
        // A window not claimed for the device has no swapchain format; the
        // default keeps the scene drawable offscreen.
        if (format != SDL_GPU_TEXTUREFORMAT_INVALID) {
            target_format_ = format;
        }
    }
    // A texture of one level (a 2D screen's) is kept in the target's own
    // format where the device samples it, so that a frame that is that
    // texture texel for texel is a copy of it.
    const auto target = static_cast<SDL_GPUTextureFormat>(target_format_);
    if ((target == SDL_GPU_TEXTUREFORMAT_B8G8R8A8_UNORM || target == SDL_GPU_TEXTUREFORMAT_R8G8B8A8_UNORM) &&
        SDL_GPUTextureSupportsFormat(device_, target, SDL_GPU_TEXTURETYPE_2D, SDL_GPU_TEXTUREUSAGE_SAMPLER)) {
        one_level_format_ = target_format_;
    }
    const ShaderCode* code = choose_shader_code(SDL_GetGPUShaderFormats(device_));
    if (code == nullptr) {
        SDL_SetError("no shader code in a format the device takes (0x%x)",
                     static_cast<unsigned>(SDL_GetGPUShaderFormats(device_)));
        std::fprintf(stderr, "SdlRender3D shaders: %s\n", SDL_GetError());
        return;
    }
    vs_ = make_shader(device_, *code, code->vs, code->vs_size, "vs", SDL_GPU_SHADERSTAGE_VERTEX, 0);
    fs_tex_ = make_shader(device_, *code, code->fs_tex, code->fs_tex_size, "fs_tex",
                          SDL_GPU_SHADERSTAGE_FRAGMENT, 1);
    fs_flat_ = make_shader(device_, *code, code->fs_flat, code->fs_flat_size, "fs_flat",
                           SDL_GPU_SHADERSTAGE_FRAGMENT, 0);
    fs_sharp_ = make_shader(device_, *code, code->fs_sharp, code->fs_sharp_size, "fs_sharp",
                            SDL_GPU_SHADERSTAGE_FRAGMENT, 1);
    ready_ = vs_ != nullptr && fs_tex_ != nullptr && fs_flat_ != nullptr && fs_sharp_ != nullptr;
    if (!ready_) {
        std::fprintf(stderr, "SdlRender3D shaders: %s\n", SDL_GetError());
    }
}

const char* SdlRender3D::driver_name() {
    const char* name = device_ != nullptr ? SDL_GetGPUDeviceDriver(device_) : nullptr;
    driver_text_ = "SDL GPU (";
    driver_text_ += (name != nullptr && *name != '\0') ? name : "none";
    driver_text_ += ")";
    return driver_text_.c_str();
}

void SdlRender3D::set_lod_bias(float bias) {
    lod_bias_ = bias;
}

void SdlRender3D::set_viewport(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) {
    viewport_x_ = x;
    viewport_y_ = y;
    viewport_width_ = width;
    viewport_height_ = height;
}

bool SdlRender3D::get_viewport(std::int32_t& x, std::int32_t& y, std::int32_t& width, std::int32_t& height) {
    x = viewport_x_;
    y = viewport_y_;
    width = viewport_width_;
    height = viewport_height_;
    return true;
}

void SdlRender3D::clear(std::uint32_t flags, std::uint32_t red, std::uint32_t green, std::uint32_t blue) {
    clear_flags_ = static_cast<std::uint8_t>(flags & 0xFF);
    clear_pending_ = true;
    clear_colour_[0] = static_cast<float>(red & 0xFF) / 255.0f;
    clear_colour_[1] = static_cast<float>(green & 0xFF) / 255.0f;
    clear_colour_[2] = static_cast<float>(blue & 0xFF) / 255.0f;
}

void SdlRender3D::clear_depth_rect(std::int32_t left, std::int32_t top, std::int32_t right,
                                   std::int32_t bottom) {
    // A fully transparent blended quad that always passes the depth test and
    // writes depth 0, the depth clear value: the colour stays as it was.
    const float l = static_cast<float>(left);
    const float t = static_cast<float>(top);
    const float r = static_cast<float>(right);
    const float b = static_cast<float>(bottom);
    const platform::Render3DVertex quad[4] = {
        {l, t, 0.0f, 1.0f, 0u, 0xFF000000u, 0.0f, 0.0f},
        {r, t, 0.0f, 1.0f, 0u, 0xFF000000u, 0.0f, 0.0f},
        {r, b, 0.0f, 1.0f, 0u, 0xFF000000u, 0.0f, 0.0f},
        {l, b, 0.0f, 1.0f, 0u, 0xFF000000u, 0.0f, 0.0f},
    };
    platform::Render3DState state;
    state.texture = -1;
    state.address_u = 1;
    state.address_v = 1;
    state.blend = 1;
    state.depth_write = 1;
    state.depth_always = 1;
    draw(platform::kPrimitiveTriangleFan, quad, 4, state);
}

void SdlRender3D::begin_scene() {
    vertices_.clear();
    runs_.clear();
}

void SdlRender3D::draw(std::uint8_t primitive, const platform::Render3DVertex* vertices, std::int32_t count,
                       const platform::Render3DState& state) {
    if (count <= 0 || vertices == nullptr) {
        return;
    }
    const std::size_t n = static_cast<std::size_t>(count);
    std::size_t added = 0;
    if (primitive == platform::kPrimitiveTriangleStrip || primitive == platform::kPrimitiveTriangleFan) {
        added = n >= 3 ? (n - 2) * 3 : 0;
    } else {
        added = n * 6;
    }
    if (added == 0) {
        return;
    }
    const std::size_t before = vertices_.size();
    // Differs from the old game: a scene past 2 GiB of vertices would overflow
    // the run's 32-bit vertex numbers and the buffer sizes; such a draw is dropped.
    if (added > kMaxSceneVertices - before) {
        return;
    }
    vertices_.reserve(before + added);
    if (primitive == platform::kPrimitiveTriangleStrip) {
        for (std::size_t i = 0; i + 2 < n; ++i) {
            // Every other triangle swaps its first two corners so that all
            // keep the strip's winding.
            if (i % 2 == 0) {
                vertices_.push_back(vertices[i]);
                vertices_.push_back(vertices[i + 1]);
            } else {
                vertices_.push_back(vertices[i + 1]);
                vertices_.push_back(vertices[i]);
            }
            vertices_.push_back(vertices[i + 2]);
        }
    } else if (primitive == platform::kPrimitiveTriangleFan) {
        for (std::size_t i = 1; i + 1 < n; ++i) {
            vertices_.push_back(vertices[0]);
            vertices_.push_back(vertices[i]);
            vertices_.push_back(vertices[i + 1]);
        }
    } else {
        // Points: a square one viewport unit wide from the vertex down and right.
        for (std::size_t i = 0; i < n; ++i) {
            platform::Render3DVertex c[4] = {vertices[i], vertices[i], vertices[i], vertices[i]};
            c[1].x += 1.0f;
            c[2].y += 1.0f;
            c[3].x += 1.0f;
            c[3].y += 1.0f;
            const platform::Render3DVertex square[6] = {c[0], c[1], c[2], c[1], c[3], c[2]};
            vertices_.insert(vertices_.end(), square, square + 6);
        }
    }

    const auto first = static_cast<std::int32_t>(before);
    const auto grown = static_cast<std::int32_t>(added);
    if (!runs_.empty()) {
        TriangleRun& last = runs_.back();
        if (last.first + last.count == first && last.fog[0] == fog_colour_[0] &&
            last.fog[1] == fog_colour_[1] && last.fog[2] == fog_colour_[2] &&
            same_drawing_state(last.state, state)) {
            last.count += grown;
            return;
        }
    }
    TriangleRun run;
    run.state = state;
    run.first = first;
    run.count = grown;
    std::memcpy(run.fog, fog_colour_, sizeof(run.fog));
    runs_.push_back(run);
}

void SdlRender3D::draw_uv_sets(std::uint8_t primitive, const std::uint32_t* words, std::int32_t pairs,
                               std::int32_t count, const platform::Render3DState& state) {
    platform::convert_uv_set_vertices(words, pairs, count, state, converted_);
    if (converted_.empty()) {
        return;
    }
    // Through the virtual draw, so that a wrapper sees an ordinary draw.
    draw(primitive, converted_.data(), static_cast<std::int32_t>(converted_.size()), state);
}

void SdlRender3D::set_fog_color(std::uint32_t red, std::uint32_t green, std::uint32_t blue) {
    fog_colour_[0] = static_cast<float>(red & 0xFF) / 255.0f;
    fog_colour_[1] = static_cast<float>(green & 0xFF) / 255.0f;
    fog_colour_[2] = static_cast<float>(blue & 0xFF) / 255.0f;
}

void SdlRender3D::flush_scene() {
    if (!runs_.empty()) {
        end_scene();
    }
}

SceneArea SdlRender3D::window_scene_area() const {
    int window_width = 0;
    int window_height = 0;
    if (window_ != nullptr && !SDL_GetWindowSizeInPixels(window_, &window_width, &window_height)) {
        window_width = 0;
        window_height = 0;
    }
    if (window_width < 1 || window_height < 1) {
        window_width = 1280;
        window_height = 960;
    }
    return scene_area(window_frame_, static_cast<float>(window_width), static_cast<float>(window_height));
}

bool SdlRender3D::fit_scene_target() {
    if (device_ == nullptr) {
        return false;
    }
    area_ = window_scene_area();
    const auto width = static_cast<std::uint32_t>(area_.width < 1.0f ? 1.0f : area_.width);
    const auto height = static_cast<std::uint32_t>(area_.height < 1.0f ? 1.0f : area_.height);
    if (scene_target_ != nullptr && width == target_width_ && height == target_height_) {
        return true;
    }
    // A target larger than the device can draw is never asked for: its
    // creation failed inside the graphics library. The scene is not drawn.
    constexpr auto kLargest = static_cast<std::uint32_t>(kLargestPictureSide);
    if (width > kLargest || height > kLargest) {
        if (!target_too_large_told_) {
            std::fprintf(
                stderr,
                "kv3: the scene's picture of %ux%u is larger than the graphics device can draw (at most "
                "%ux%u): not drawn\n",
                static_cast<unsigned>(width), static_cast<unsigned>(height), static_cast<unsigned>(kLargest),
                static_cast<unsigned>(kLargest));
            target_too_large_told_ = true;
        }
        return false;
    }
    // The scenes waiting for the old target would have been lost with it.
    drop_frame_scenes();
    if (scene_target_ != nullptr) {
        SDL_ReleaseGPUTexture(device_, scene_target_);
        scene_target_ = nullptr;
        target_width_ = 0;
        target_height_ = 0;
    }
    scene_target_ = make_picture(width, height, true);
    if (scene_target_ == nullptr) {
        return false;
    }
    target_width_ = width;
    target_height_ = height;
    clear_pending_ = true;
    target_fresh_ = true;
    ++target_serial_;
    return true;
}

bool SdlRender3D::texture_exists(std::int32_t id) const {
    return id >= 0 && static_cast<std::size_t>(id) < textures_.size() &&
           textures_[static_cast<std::size_t>(id)] != nullptr;
}

SDL_GPUGraphicsPipeline* SdlRender3D::pipeline_for(const platform::Render3DState& state, bool textured,
                                                   bool sharp) {
    sharp = sharp && textured;
    std::uint32_t key = 0;
    key |= textured ? kKeyTextured : 0u;
    key |= sharp ? kKeySharp : 0u;
    key |= state.blend != 0 ? kKeyBlend : 0u;
    key |= state.multiply != 0 ? kKeyMultiply : 0u;
    key |= state.depth_write != 0 ? kKeyDepthWrite : 0u;
    key |= state.depth_always != 0 ? kKeyDepthAlways : 0u;
    key |= state.wireframe != 0 ? kKeyWireframe : 0u;
    const auto found = pipelines_.find(key);
    if (found != pipelines_.end()) {
        return found->second;
    }

    SDL_GPUColorTargetDescription colour{};
    colour.format = static_cast<SDL_GPUTextureFormat>(target_format_);
    SDL_GPUColorTargetBlendState& blend = colour.blend_state;
    if (state.multiply != 0) {
        blend.enable_blend = true;
        blend.src_color_blendfactor = SDL_GPU_BLENDFACTOR_ZERO;
        blend.dst_color_blendfactor = SDL_GPU_BLENDFACTOR_SRC_COLOR;
    } else if (state.blend != 0) {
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
    blend.enable_color_write_mask = true;
    blend.color_write_mask = SDL_GPU_COLORCOMPONENT_R | SDL_GPU_COLORCOMPONENT_G | SDL_GPU_COLORCOMPONENT_B |
                             SDL_GPU_COLORCOMPONENT_A;

    PipelineBase base(vs_, sharp ? fs_sharp_ : (textured ? fs_tex_ : fs_flat_), colour);
    SDL_GPUGraphicsPipelineCreateInfo& info = base.info;
    info.rasterizer_state.fill_mode = state.wireframe != 0 ? SDL_GPU_FILLMODE_LINE : SDL_GPU_FILLMODE_FILL;
    info.depth_stencil_state.enable_depth_test = true;
    info.depth_stencil_state.enable_depth_write = state.depth_write != 0;
    info.depth_stencil_state.compare_op =
        state.depth_always != 0 ? SDL_GPU_COMPAREOP_ALWAYS : SDL_GPU_COMPAREOP_GREATER_OR_EQUAL;
    info.target_info.depth_stencil_format = SDL_GPU_TEXTUREFORMAT_D32_FLOAT;
    info.target_info.has_depth_stencil_target = true;

    SDL_GPUGraphicsPipeline* pipeline = nullptr;
    if (info.vertex_shader != nullptr && info.fragment_shader != nullptr) {
        pipeline = SDL_CreateGPUGraphicsPipeline(device_, &info);
    } else {
        SDL_SetError("the shaders are missing");
    }
    if (pipeline == nullptr) {
        std::fprintf(stderr, "SdlRender3D pipeline: %s\n", SDL_GetError());
    }
    // A failure is kept too, so it is reported once and its runs are skipped.
    pipelines_[key] = pipeline;
    return pipeline;
}

SDL_GPUTexture* SdlRender3D::make_depth(std::uint32_t width, std::uint32_t height) {
    SDL_GPUTextureCreateInfo info{};
    info.type = SDL_GPU_TEXTURETYPE_2D;
    info.format = SDL_GPU_TEXTUREFORMAT_D32_FLOAT;
    info.usage = SDL_GPU_TEXTUREUSAGE_DEPTH_STENCIL_TARGET;
    info.width = width;
    info.height = height;
    info.layer_count_or_depth = 1;
    info.num_levels = 1;
    return SDL_CreateGPUTexture(device_, &info);
}

SDL_GPURenderPass* SdlRender3D::begin_cleared_pass(SDL_GPUCommandBuffer* commands, SDL_GPUTexture* colour,
                                                   SDL_GPUTexture* depth) {
    SDL_GPUColorTargetInfo colour_target{};
    colour_target.texture = colour;
    colour_target.load_op = SDL_GPU_LOADOP_CLEAR;
    colour_target.store_op = SDL_GPU_STOREOP_STORE;
    SDL_GPUDepthStencilTargetInfo depth_target{};
    depth_target.texture = depth;
    depth_target.load_op = SDL_GPU_LOADOP_CLEAR;
    depth_target.store_op = SDL_GPU_STOREOP_DONT_CARE;
    depth_target.stencil_load_op = SDL_GPU_LOADOP_DONT_CARE;
    depth_target.stencil_store_op = SDL_GPU_STOREOP_DONT_CARE;
    return SDL_BeginGPURenderPass(commands, &colour_target, 1, &depth_target);
}

bool SdlRender3D::screens_drawn_as_copies(std::int32_t screen_width, std::int32_t screen_height) const {
    const SceneArea area = window_scene_area();
    return one_level_format_ == target_format_ && area.width == static_cast<float>(screen_width) &&
           area.height == static_cast<float>(screen_height);
}

void SdlRender3D::warm_first_pipelines() {
    if (!ready_ || device_ == nullptr) return;
    // Not a power of two, as the screens' pictures are not: the compiled
    // programs are chosen by that too.
    constexpr std::uint32_t kSide = 3;
    constexpr std::uint32_t kTriangleBytes = 3 * sizeof(platform::Render3DVertex);
    constexpr std::uint32_t kTexelBytes = kSide * kSide * 4;
    constexpr std::uint32_t kZeroBytes = kTriangleBytes > kTexelBytes ? kTriangleBytes : kTexelBytes;
    SDL_GPUTexture* target = make_picture(kSide, kSide);
    SDL_GPUTexture* texture = make_sampled_texture(kSide, kSide, 1);
    SDL_GPUTexture* depth = make_depth(kSide, kSide);
    SDL_GPUBufferCreateInfo buffer_info{};
    buffer_info.usage = SDL_GPU_BUFFERUSAGE_VERTEX;
    buffer_info.size = kTriangleBytes;
    SDL_GPUBuffer* vertices = SDL_CreateGPUBuffer(device_, &buffer_info);
    SDL_GPUTransferBufferCreateInfo transfer_info{};
    transfer_info.usage = SDL_GPU_TRANSFERBUFFERUSAGE_UPLOAD;
    transfer_info.size = kZeroBytes;
    SDL_GPUTransferBuffer* zeros = SDL_CreateGPUTransferBuffer(device_, &transfer_info);
    void* mapped = zeros != nullptr ? SDL_MapGPUTransferBuffer(device_, zeros, false) : nullptr;
    if (mapped != nullptr) {
        std::memset(mapped, 0, kZeroBytes);
        SDL_UnmapGPUTransferBuffer(device_, zeros);
    }
    SDL_GPUCommandBuffer* commands = target != nullptr && texture != nullptr && depth != nullptr &&
                                             vertices != nullptr && mapped != nullptr
                                         ? SDL_AcquireGPUCommandBuffer(device_)
                                         : nullptr;
    bool recorded = commands != nullptr;
    if (recorded) {
        SDL_GPUCopyPass* copy = SDL_BeginGPUCopyPass(commands);
        recorded = copy != nullptr;
        if (recorded) {
            const SDL_GPUTransferBufferLocation from{zeros, 0};
            const SDL_GPUBufferRegion to{vertices, 0, kTriangleBytes};
            SDL_UploadToGPUBuffer(copy, &from, &to, false);
            SDL_GPUTextureTransferInfo texels{};
            texels.transfer_buffer = zeros;
            SDL_GPUTextureRegion region{};
            region.texture = texture;
            region.w = kSide;
            region.h = kSide;
            region.d = 1;
            SDL_UploadToGPUTexture(copy, &texels, &region, false);
            SDL_EndGPUCopyPass(copy);
        }
    }
    const SDL_GPUViewport viewport{0.0f, 0.0f, static_cast<float>(kSide), static_cast<float>(kSide),
                                   0.0f, 1.0f};
    const auto draw_once = [&](SDL_GPURenderPass* pass, SDL_GPUGraphicsPipeline* pipeline,
                               SDL_GPUSampler* sampler) {
        const float vertex_uniform[4] = {0.0f, 0.0f, static_cast<float>(kSide), static_cast<float>(kSide)};
        const float fragment_uniform[8] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f};
        const SDL_GPUBufferBinding binding{vertices, 0};
        const SDL_GPUTextureSamplerBinding sampled{texture, sampler};
        SDL_BindGPUGraphicsPipeline(pass, pipeline);
        SDL_PushGPUVertexUniformData(commands, 0, vertex_uniform, sizeof vertex_uniform);
        SDL_PushGPUFragmentUniformData(commands, 0, fragment_uniform, sizeof fragment_uniform);
        SDL_BindGPUVertexBuffers(pass, 0, &binding, 1);
        SDL_BindGPUFragmentSamplers(pass, 0, &sampled, 1);
        SDL_DrawGPUPrimitives(pass, 3, 1, 0, 0);
    };
    if (recorded) {
        SDL_GPURenderPass* pass = begin_cleared_pass(commands, target, depth);
        recorded = pass != nullptr;
        if (recorded) {
            SDL_SetGPUViewport(pass, &viewport);
            // The state a 2D screen's picture is drawn with, laid over and blended.
            platform::Render3DState state;
            state.address_u = kAddressClamp;
            state.address_v = kAddressClamp;
            state.depth_always = 1;
            state.screen_space = 1;
            for (const std::uint8_t blend : {std::uint8_t{0}, std::uint8_t{1}}) {
                state.blend = blend;
                SDL_GPUGraphicsPipeline* pipeline = pipeline_for(state, true, true);
                SDL_GPUSampler* sampler = sampler_for(state.address_u, state.address_v, true);
                if (pipeline != nullptr && sampler != nullptr) draw_once(pass, pipeline, sampler);
            }
            SDL_EndGPURenderPass(pass);
        }
    }
    // The layer is drawn only into a window's picture.
    if (recorded && window_ != nullptr && make_overlay_objects()) {
        SDL_GPUColorTargetInfo colour{};
        colour.texture = target;
        colour.load_op = SDL_GPU_LOADOP_LOAD;
        colour.store_op = SDL_GPU_STOREOP_STORE;
        SDL_GPURenderPass* pass = SDL_BeginGPURenderPass(commands, &colour, 1, nullptr);
        recorded = pass != nullptr;
        if (recorded) {
            SDL_SetGPUViewport(pass, &viewport);
            draw_once(pass, overlay_pipeline_, overlay_sampler_);
            SDL_EndGPURenderPass(pass);
        }
    }
    if (commands != nullptr) {
        if (recorded) {
            SDL_SubmitGPUCommandBuffer(commands);
        } else {
            SDL_CancelGPUCommandBuffer(commands);
        }
    }
    // Released at once: the device keeps each until the submitted commands are done with it.
    if (zeros != nullptr) SDL_ReleaseGPUTransferBuffer(device_, zeros);
    if (vertices != nullptr) SDL_ReleaseGPUBuffer(device_, vertices);
    if (depth != nullptr) SDL_ReleaseGPUTexture(device_, depth);
    if (texture != nullptr) SDL_ReleaseGPUTexture(device_, texture);
    if (target != nullptr) SDL_ReleaseGPUTexture(device_, target);
}

SDL_GPUSampler* SdlRender3D::make_sampler(std::uint8_t address_u, std::uint8_t address_v, float level) {
    SDL_GPUSamplerCreateInfo info{};
    info.min_filter = SDL_GPU_FILTER_LINEAR;
    info.mag_filter = SDL_GPU_FILTER_LINEAR;
    info.mipmap_mode = SDL_GPU_SAMPLERMIPMAPMODE_LINEAR;
    info.address_mode_u = address_u == kAddressClamp ? SDL_GPU_SAMPLERADDRESSMODE_CLAMP_TO_EDGE
                                                     : SDL_GPU_SAMPLERADDRESSMODE_REPEAT;
    info.address_mode_v = address_v == kAddressClamp ? SDL_GPU_SAMPLERADDRESSMODE_CLAMP_TO_EDGE
                                                     : SDL_GPU_SAMPLERADDRESSMODE_REPEAT;
    info.address_mode_w = SDL_GPU_SAMPLERADDRESSMODE_REPEAT;
    info.mip_lod_bias = 0.0f;  // the bias reaches the shader instead
    info.enable_anisotropy = level >= 1.0f;
    info.max_anisotropy = info.enable_anisotropy ? level : 0.0f;
    info.min_lod = 0.0f;
    info.max_lod = 1000.0f;
    info.enable_compare = false;
    return SDL_CreateGPUSampler(device_, &info);
}

SDL_GPUSampler* SdlRender3D::sampler_for(std::uint8_t address_u, std::uint8_t address_v, bool sharp) {
    // Differs from the old game: 2D screen images (sharp sampling) take a sampler
    // without anisotropic filtering: some drivers (the software Vulkan among
    // them) apply it even to a magnified sample at an explicit level, which
    // blurs every texel of the menus into its neighbours.
    // The 3D samplers of each filtering level are kept apart, so a level
    // changed in the game (the detail settings) takes effect at once.
    const float level = sharp ? 0.0f : filtering_level_;
    const std::uint32_t key = static_cast<std::uint32_t>(address_u) * 256u + address_v +
                              (sharp ? 0x10000u : 0u) + (static_cast<std::uint32_t>(level) << 17);
    const auto found = samplers_.find(key);
    if (found != samplers_.end()) {
        return found->second;
    }
    SDL_GPUSampler* sampler = make_sampler(address_u, address_v, level);
    // A sampler that could not be made is asked for again next time.
    if (sampler != nullptr) {
        samplers_[key] = sampler;
    }
    return sampler;
}

void SdlRender3D::end_scene() {
    if (std::getenv("KV3_R3D_STATS") != nullptr) {
        std::fprintf(stderr,
                     "Render3D scene: %zu triangles in %zu runs, %zu textures, viewport %d %d %d %d\n",
                     vertices_.size() / 3, runs_.size(), textures_.size(), static_cast<int>(viewport_x_),
                     static_cast<int>(viewport_y_), static_cast<int>(viewport_width_),
                     static_cast<int>(viewport_height_));
    }
    if (!fit_scene_target()) {
        return;
    }
    ++count_scenes_;
    // The frame's vertices must fit the same 32-bit sizes as one scene's.
    if (vertices_.size() > kMaxSceneVertices - frame_vertices_.size()) {
        draw_frame_scenes();
    }
    // A clear asked for since the last scene (or a target just made) begins
    // a render pass of its own; every other scene draws on in the pass before.
    const bool clear_colour = (clear_pending_ && clear_flags_ == 1) || target_fresh_;
    const bool clear_depth = clear_pending_;
    // A clear of colour and depth leaves nothing of the scenes before it.
    if (clear_colour && clear_depth) {
        drop_frame_scenes();
    } else if (!draw_unseen_frames && !frame_runs_.empty() && scene_covers_target()) {
        // Where frames wait unseen, a screen that lays a whole opaque picture
        // over the last one each frame without a clear (a fade) would keep
        // every earlier picture waiting: only their depth can still matter.
        forget_covered_runs();
    }
    if (frame_passes_.empty() || clear_colour || clear_depth) {
        FramePass pass;
        pass.first_run = frame_runs_.size();
        pass.clear_colour = clear_colour;
        if (clear_pending_ && clear_flags_ == 1) {
            std::memcpy(pass.colour, clear_colour_, sizeof(pass.colour));
        }
        pass.clear_depth = clear_depth;
        frame_passes_.push_back(pass);
    }
    clear_pending_ = false;
    target_fresh_ = false;

    const auto base = static_cast<std::int32_t>(frame_vertices_.size());
    frame_vertices_.insert(frame_vertices_.end(), vertices_.begin(), vertices_.end());
    for (const TriangleRun& run : runs_) {
        FrameRun f;
        f.run = run;
        f.run.first += base;
        f.viewport[0] = viewport_x_;
        f.viewport[1] = viewport_y_;
        f.viewport[2] = viewport_width_;
        f.viewport[3] = viewport_height_;
        f.lod_bias = lod_bias_;
        frame_runs_.push_back(f);
    }
    frame_passes_.back().run_count = frame_runs_.size() - frame_passes_.back().first_run;
    ++frame_scenes_;
    vertices_.clear();
    runs_.clear();
}

void SdlRender3D::draw_scenes_using(std::int32_t id) {
    bool used = false;
    for (const FrameRun& f : frame_runs_) {
        used = used || (f.copy == nullptr && f.kept < 0 && f.run.state.texture == id);
    }
    if (!used) {
        return;
    }
    // The copies the waiting frames hold are bounded; past that they are
    // drawn now instead.
    constexpr std::uint64_t kMostCopyBytesWaiting = std::uint64_t{64} << 20;
    if (frames_waiting_ == 0 || !texture_exists(id) || copy_bytes_waiting_ >= kMostCopyBytesWaiting) {
        draw_frame_scenes();
        return;
    }
    // Whole frames wait and may never be drawn: a copy of the texture as they
    // saw it costs a copy on the GPU, drawing them costs their pixels.
    const auto index = static_cast<std::size_t>(id);
    const auto width = static_cast<std::uint32_t>(texture_widths_[index]);
    const auto height = static_cast<std::uint32_t>(texture_heights_[index]);
    const std::uint32_t levels = mipmapped_[index] ? mip_level_count(width, height) : 1;
    SDL_GPUTexture* copy = make_sampled_texture(width, height, levels);
    if (pending_upload_ == nullptr) {
        pending_upload_ = SDL_AcquireGPUCommandBuffer(device_);
    }
    SDL_GPUCopyPass* pass =
        copy != nullptr && pending_upload_ != nullptr ? SDL_BeginGPUCopyPass(pending_upload_) : nullptr;
    if (pass == nullptr) {
        if (copy != nullptr) {
            SDL_ReleaseGPUTexture(device_, copy);
        }
        draw_frame_scenes();
        return;
    }
    // In the upload batch, after the texture's earlier uploads and before its
    // new one.
    for (std::uint32_t level = 0; level < levels; ++level) {
        const SDL_GPUTextureLocation from{textures_[index], level, 0, 0, 0, 0};
        const SDL_GPUTextureLocation to{copy, level, 0, 0, 0, 0};
        const std::uint32_t w = std::max(1u, width >> level);
        const std::uint32_t h = std::max(1u, height >> level);
        SDL_CopyGPUTextureToTexture(pass, &from, &to, w, h, 1, false);
    }
    SDL_EndGPUCopyPass(pass);
    texture_copies_.push_back(copy);
    texture_copy_bytes_.push_back(std::uint64_t{width} * height * (levels > 1 ? 16u : 12u) / 3u);
    copy_bytes_waiting_ += texture_copy_bytes_.back();
    for (FrameRun& f : frame_runs_) {
        if (f.copy == nullptr && f.kept < 0 && f.run.state.texture == id) {
            f.copy = copy;
        }
    }
}

bool SdlRender3D::scene_covers_target() const {
    if (runs_.size() != 1 || vertices_.size() != 6) {
        return false;
    }
    const platform::Render3DState& state = runs_.front().state;
    if (state.multiply != 0 || state.wireframe != 0) {
        return false;
    }
    if (state.blend != 0) {
        // Blending lets nothing through only where every output alpha is 1:
        // the texel's own, from a texture whose every texel is opaque.
        const auto id = static_cast<std::size_t>(state.texture);
        if (!texture_exists(state.texture) || state.alpha_modulate != 0 || id >= opaque_.size() ||
            !opaque_[id]) {
            return false;
        }
    }
    if (!(viewport_width_ > 0) || !(viewport_height_ > 0)) {
        return false;
    }
    // The corners in clip space as the vertex program works them out: the
    // two triangles must be the rectangle from -1 to 1 split along a diagonal.
    const auto corner = [this](const platform::Render3DVertex& v) {
        const float cx =
            (v.x - static_cast<float>(viewport_x_)) / static_cast<float>(viewport_width_) * 2.0f - 1.0f;
        const float cy =
            1.0f - (v.y - static_cast<float>(viewport_y_)) / static_cast<float>(viewport_height_) * 2.0f;
        const bool on_x = cx == -1.0f || cx == 1.0f;
        const bool on_y = cy == -1.0f || cy == 1.0f;
        const bool depth_inside = v.z >= 0.0f && v.z <= 1.0f;
        const bool w_sound = !(v.rhw > 0.0f) || (std::isfinite(v.rhw) && std::isfinite(1.0f / v.rhw));
        if (!on_x || !on_y || !depth_inside || !w_sound) {
            return -1;
        }
        return (cx > 0.0f ? 1 : 0) | (cy > 0.0f ? 2 : 0);
    };
    return two_triangles_cover([&](std::size_t k) { return corner(vertices_[k]); });
}

std::int32_t SdlRender3D::copy_frame_source() const {
    if (frame_passes_.size() != 1 || frame_runs_.size() != 1) return -1;
    const FramePass& pass = frame_passes_.front();
    const FrameRun& f = frame_runs_.front();
    if (pass.run_count != 1 || f.copy != nullptr || f.kept >= 0) return -1;
    const platform::Render3DState& state = f.run.state;
    if (!texture_exists(state.texture) || state.multiply != 0 || state.wireframe != 0 || state.fog != 0 ||
        state.screen_space == 0) {
        return -1;
    }
    const auto index = static_cast<std::size_t>(state.texture);
    const auto width = static_cast<std::int32_t>(target_width_);
    const auto height = static_cast<std::int32_t>(target_height_);
    // The sharp program divides a texel's colour by its alpha: only an alpha
    // of 0 or 255 leaves the texel's bytes as they are. Blended, only an
    // opaque picture replaces every pixel as it is: then what the pass
    // found in the target, cleared or not, is gone.
    if (mipmapped_[index] || one_level_format_ != target_format_ || !alpha_binary_[index] ||
        (state.blend != 0 && !opaque_[index]) || texture_widths_[index] != width ||
        texture_heights_[index] != height) {
        return -1;
    }
    if (f.viewport[0] != 0 || f.viewport[1] != 0 || f.viewport[2] != width || f.viewport[3] != height ||
        f.run.count != 6 || f.run.first < 0 ||
        static_cast<std::size_t>(f.run.first) + 6 > frame_vertices_.size()) {
        return -1;
    }
    // Two triangles over the whole target, each corner's texture coordinate
    // that corner of the picture, untinted, at one w: each pixel's centre
    // samples its own texel's centre.
    const platform::Render3DVertex* v = frame_vertices_.data() + f.run.first;
    const float rhw = v[0].rhw;
    if (!(rhw <= 0.0f) && !(std::isfinite(rhw) && std::isfinite(1.0f / rhw))) return -1;
    const auto corner = [&](std::size_t k) {
        const bool left = v[k].x == 0.0f, right = v[k].x == static_cast<float>(width);
        const bool top = v[k].y == 0.0f, bottom = v[k].y == static_cast<float>(height);
        if (!(left || right) || !(top || bottom) || v[k].u != (right ? 1.0f : 0.0f) ||
            v[k].v != (bottom ? 1.0f : 0.0f) || v[k].diffuse != 0xFFFFFFFFu || v[k].rhw != rhw ||
            !(v[k].z >= 0.0f && v[k].z <= 1.0f)) {
            return -1;
        }
        // What depth the quad writes is the cleared depth only at 0.
        if (state.depth_write != 0 && (!pass.clear_depth || v[k].z != 0.0f)) return -1;
        return (right ? 1 : 0) | (bottom ? 2 : 0);
    };
    return two_triangles_cover(corner) ? state.texture : -1;
}

void SdlRender3D::forget_covered_runs() {
    std::vector<FrameRun> kept_runs;
    std::vector<FramePass> kept_passes;
    for (const FramePass& pass : frame_passes_) {
        FramePass kept = pass;
        kept.first_run = kept_runs.size();
        for (std::size_t i = 0; i < pass.run_count; ++i) {
            const FrameRun& f = frame_runs_[pass.first_run + i];
            if (f.run.state.depth_write != 0) {
                kept_runs.push_back(f);
            }
        }
        kept.run_count = kept_runs.size() - kept.first_run;
        // A pass left with nothing to draw matters only for the depth it clears.
        if (kept.run_count > 0 || kept.clear_depth) {
            kept_passes.push_back(kept);
        }
    }
    if (kept_runs.size() == frame_runs_.size()) {
        return;
    }
    frame_runs_ = std::move(kept_runs);
    frame_passes_ = std::move(kept_passes);
    // The copies of textures that only the forgotten runs sampled go with them.
    std::vector<SDL_GPUTexture*> kept_copies;
    std::vector<std::uint64_t> kept_bytes;
    for (std::size_t i = 0; i < texture_copies_.size(); ++i) {
        SDL_GPUTexture* copy = texture_copies_[i];
        bool used = false;
        for (const FrameRun& f : frame_runs_) {
            used = used || f.copy == copy;
        }
        if (used) {
            kept_copies.push_back(copy);
            kept_bytes.push_back(texture_copy_bytes_[i]);
        } else {
            copy_bytes_waiting_ -= texture_copy_bytes_[i];
            if (device_ != nullptr) {
                SDL_ReleaseGPUTexture(device_, copy);
            }
        }
    }
    texture_copies_ = std::move(kept_copies);
    texture_copy_bytes_ = std::move(kept_bytes);
    for (std::size_t k = 0; k < kept_pixels_.size(); ++k) {
        KeptPixels& kept = kept_pixels_[k];
        bool used = false;
        for (const FrameRun& f : frame_runs_) {
            used = used || f.kept == static_cast<std::int32_t>(k);
        }
        if (!used && !kept.pixels.empty()) {
            copy_bytes_waiting_ -= kept.bytes;
            spare(kept.pixels);
        }
    }
}

void SdlRender3D::drop_frame_scenes() {
    frame_vertices_.clear();
    frame_runs_.clear();
    frame_passes_.clear();
    frame_scenes_ = 0;
    frames_waiting_ = 0;
    if (device_ != nullptr) {
        // Released textures stay alive until the GPU is done with them.
        for (SDL_GPUTexture* copy : texture_copies_) {
            SDL_ReleaseGPUTexture(device_, copy);
        }
    }
    texture_copies_.clear();
    texture_copy_bytes_.clear();
    for (KeptPixels& kept : kept_pixels_) {
        spare(kept.pixels);
    }
    kept_pixels_.clear();
    copy_bytes_waiting_ = 0;
}

bool SdlRender3D::window_hidden() const {
    return window_ == nullptr || (SDL_GetWindowFlags(window_) & SDL_WINDOW_HIDDEN) != 0;
}

void SdlRender3D::draw_frame_scenes() {
    if (frame_passes_.empty()) {
        return;
    }
    // Whatever happens below, these scenes are drawn at most once.
    struct Done {
        SdlRender3D& r;
        ~Done() { r.drop_frame_scenes(); }
    } done{*this};
    if (device_ == nullptr || scene_target_ == nullptr) {
        return;
    }
    // From here on the target may change, whole or in part.
    ++target_serial_;
    drawn_.kept = false;
    settle_filtering();
    // The pixels that waited for these scenes reach their textures first.
    make_kept_copies();
    send_all_waiting_pixels();
    submit_uploads();

    // The frame's GPU objects come first: when one cannot be made the frame's
    // scenes are not drawn, nothing half recorded.
    const std::size_t vertex_bytes_wide = frame_vertices_.size() * kVertexBytes;
    const auto vertex_bytes = static_cast<std::uint32_t>(vertex_bytes_wide);
    if (vertex_bytes >= kVertexBytes) {
        if (vertex_transfer_ == nullptr || vertex_transfer_capacity_ < vertex_bytes) {
            if (vertex_transfer_ != nullptr) {
                SDL_ReleaseGPUTransferBuffer(device_, vertex_transfer_);
                vertex_transfer_ = nullptr;
                vertex_transfer_capacity_ = 0;
            }
            SDL_GPUTransferBufferCreateInfo info{};
            info.usage = SDL_GPU_TRANSFERBUFFERUSAGE_UPLOAD;
            info.size = vertex_bytes > kMiB ? vertex_bytes : kMiB;
            vertex_transfer_ = SDL_CreateGPUTransferBuffer(device_, &info);
            if (vertex_transfer_ == nullptr) {
                return;
            }
            vertex_transfer_capacity_ = info.size;
        }
        if (vertex_buffer_ == nullptr || vertex_buffer_capacity_ < vertex_bytes) {
            if (vertex_buffer_ != nullptr) {
                SDL_ReleaseGPUBuffer(device_, vertex_buffer_);
                vertex_buffer_ = nullptr;
                vertex_buffer_capacity_ = 0;
            }
            SDL_GPUBufferCreateInfo info{};
            info.usage = SDL_GPU_BUFFERUSAGE_VERTEX;
            info.size = vertex_bytes < kMiB ? kMiB : vertex_bytes * 2;
            vertex_buffer_ = SDL_CreateGPUBuffer(device_, &info);
            if (vertex_buffer_ == nullptr) {
                return;
            }
            vertex_buffer_capacity_ = info.size;
        }
        void* mapped = SDL_MapGPUTransferBuffer(device_, vertex_transfer_, true);
        if (mapped == nullptr) {
            return;
        }
        std::memcpy(mapped, frame_vertices_.data(), vertex_bytes);
        SDL_UnmapGPUTransferBuffer(device_, vertex_transfer_);
    }
    if (depth_ == nullptr || depth_width_ != target_width_ || depth_height_ != target_height_) {
        if (depth_ != nullptr) {
            SDL_ReleaseGPUTexture(device_, depth_);
            depth_ = nullptr;
            depth_width_ = 0;
            depth_height_ = 0;
        }
        depth_ = make_depth(target_width_, target_height_);
        if (depth_ == nullptr) {
            return;
        }
        depth_width_ = target_width_;
        depth_height_ = target_height_;
    }

    SDL_GPUCommandBuffer* command_buffer = SDL_AcquireGPUCommandBuffer(device_);
    if (command_buffer == nullptr) {
        return;
    }
    if (vertex_bytes >= kVertexBytes) {
        SDL_GPUCopyPass* copy = SDL_BeginGPUCopyPass(command_buffer);
        if (copy == nullptr) {
            SDL_CancelGPUCommandBuffer(command_buffer);
            return;
        }
        SDL_GPUTransferBufferLocation source{vertex_transfer_, 0};
        SDL_GPUBufferRegion destination{vertex_buffer_, 0, vertex_bytes};
        SDL_UploadToGPUBuffer(copy, &source, &destination, true);
        SDL_EndGPUCopyPass(copy);
    }

    // A frame that is one picture laid texel for texel over the whole target
    // is a copy of it: the same bytes, with no program to compile or run.
    const std::int32_t copy_source = copy_frame_source();
    const SDL_GPUViewport gpu_viewport{
        0.0f, 0.0f, static_cast<float>(target_width_), static_cast<float>(target_height_), 0.0f, 1.0f};
    for (const FramePass& frame_pass : frame_passes_) {
        SDL_GPUColorTargetInfo colour{};
        colour.texture = scene_target_;
        colour.store_op = SDL_GPU_STOREOP_STORE;
        if (frame_pass.clear_colour) {
            colour.load_op = SDL_GPU_LOADOP_CLEAR;
            colour.clear_color =
                SDL_FColor{frame_pass.colour[0], frame_pass.colour[1], frame_pass.colour[2], 1.0f};
        } else {
            colour.load_op = SDL_GPU_LOADOP_LOAD;
        }
        SDL_GPUDepthStencilTargetInfo depth{};
        depth.texture = depth_;
        depth.clear_depth = 0.0f;
        depth.load_op = frame_pass.clear_depth ? SDL_GPU_LOADOP_CLEAR : SDL_GPU_LOADOP_LOAD;
        depth.store_op = SDL_GPU_STOREOP_STORE;
        depth.stencil_load_op = SDL_GPU_LOADOP_DONT_CARE;
        depth.stencil_store_op = SDL_GPU_STOREOP_DONT_CARE;
        SDL_GPURenderPass* pass = SDL_BeginGPURenderPass(command_buffer, &colour, 1, &depth);
        if (pass == nullptr) {
            SDL_CancelGPUCommandBuffer(command_buffer);
            return;
        }
        ++count_passes_;
        SDL_SetGPUViewport(pass, &gpu_viewport);
        const SDL_GPUBufferBinding binding{vertex_buffer_, 0};
        for (std::size_t i = 0; copy_source < 0 && i < frame_pass.run_count; ++i) {
            const FrameRun& f = frame_runs_[frame_pass.first_run + i];
            const TriangleRun& run = f.run;
            const bool textured = f.copy != nullptr || texture_exists(run.state.texture);
            const bool screen = run.state.screen_space != 0;
            const float sharp_x = sharp_scale(screen, f.viewport[2], target_width_);
            // A sharp run takes the texel-exact program and the sampler without
            // anisotropic filtering together, every other textured run neither.
            SDL_GPUGraphicsPipeline* pipeline = pipeline_for(run.state, textured, sharp_x > 0.0f);
            if (pipeline == nullptr) {
                continue;
            }
            SDL_GPUSampler* sampler = nullptr;
            if (textured) {
                sampler = sampler_for(run.state.address_u, run.state.address_v, sharp_x > 0.0f);
                if (sampler == nullptr) {
                    continue;
                }
            }
            // Each scene's viewport is the one current as the scene ended.
            const float vertex_uniform[4] = {
                static_cast<float>(f.viewport[0]), static_cast<float>(f.viewport[1]),
                static_cast<float>(f.viewport[2]), static_cast<float>(f.viewport[3])};
            const float fragment_uniform[8] = {
                run.fog[0],
                run.fog[1],
                run.fog[2],
                f.lod_bias,
                run.state.fog != 0 ? 1.0f : 0.0f,
                run.state.alpha_modulate != 0 ? 1.0f : 0.0f,
                sharp_x,
                sharp_scale(screen, f.viewport[3], target_height_),
            };
            SDL_BindGPUGraphicsPipeline(pass, pipeline);
            SDL_PushGPUVertexUniformData(command_buffer, 0, vertex_uniform, sizeof(vertex_uniform));
            SDL_PushGPUFragmentUniformData(command_buffer, 0, fragment_uniform, sizeof(fragment_uniform));
            SDL_BindGPUVertexBuffers(pass, 0, &binding, 1);
            if (textured) {
                const SDL_GPUTextureSamplerBinding texture{
                    f.copy != nullptr ? f.copy : textures_[static_cast<std::size_t>(run.state.texture)],
                    sampler};
                SDL_BindGPUFragmentSamplers(pass, 0, &texture, 1);
            }
            SDL_DrawGPUPrimitives(pass, static_cast<Uint32>(run.count), 1, static_cast<Uint32>(run.first), 0);
        }
        SDL_EndGPURenderPass(pass);
    }
    copy_frame_texture_ = -1;
    if (copy_source >= 0) {
        SDL_GPUCopyPass* copy = SDL_BeginGPUCopyPass(command_buffer);
        if (copy == nullptr) {
            SDL_CancelGPUCommandBuffer(command_buffer);
            return;
        }
        const SDL_GPUTextureLocation from{textures_[static_cast<std::size_t>(copy_source)], 0, 0, 0, 0, 0};
        const SDL_GPUTextureLocation to{scene_target_, 0, 0, 0, 0, 0};
        SDL_CopyGPUTextureToTexture(copy, &from, &to, target_width_, target_height_, 1, false);
        SDL_EndGPUCopyPass(copy);
    }
    if (SDL_SubmitGPUCommandBuffer(command_buffer)) {
        keep_drawn_scenes();
        if (copy_source >= 0) {
            copy_frame_texture_ = copy_source;
            copy_frame_serial_ = target_serial_;
            copy_frame_current_ = true;
        }
    }
}

namespace {

bool same_frame_run(const SdlRender3D::TriangleRun& a, const SdlRender3D::TriangleRun& b) {
    return a.first == b.first && a.count == b.count && same_drawing_state(a.state, b.state) &&
           std::memcmp(a.fog, b.fog, sizeof a.fog) == 0;
}

}  // namespace

void SdlRender3D::keep_drawn_scenes() {
    // A menu's frame is a few quads; a mission's is thousands of triangles
    // that change every frame, and keeping a copy of them would cost each
    // frame a copy for nothing.
    constexpr std::size_t kMostVerticesKept = 6 * 1024;
    constexpr std::size_t kMostRunsKept = 256;
    drawn_.kept = false;
    if (frame_passes_.empty() || frame_vertices_.size() > kMostVerticesKept ||
        frame_runs_.size() > kMostRunsKept) {
        return;
    }
    // Either nothing of the target before the frame shows, or the frame drawn
    // over its own picture leaves it as it is (a 2D screen laid over the last
    // picture without a clear, as the menus are).
    if (!(frame_passes_.front().clear_colour && frame_passes_.front().clear_depth) &&
        !runs_draw_over_themselves()) {
        return;
    }
    // A run drawn from a copy of its texture saw pixels the texture no longer has.
    for (const FrameRun& f : frame_runs_) {
        if (f.copy != nullptr || f.kept >= 0) return;
    }
    drawn_.vertices.assign(frame_vertices_.begin(), frame_vertices_.end());
    drawn_.runs.assign(frame_runs_.begin(), frame_runs_.end());
    drawn_.passes.assign(frame_passes_.begin(), frame_passes_.end());
    drawn_.target_serial = target_serial_;
    drawn_.texture_edits = texture_edits_;
    drawn_.filtering_level = filtering_level_;
    drawn_.kept = true;
}

bool SdlRender3D::runs_draw_over_themselves() const {
    const auto alpha_of = [this](std::int32_t first, std::int32_t count, bool& all_0, bool& all_255) {
        all_0 = true;
        all_255 = true;
        for (std::int32_t i = first; i < first + count; ++i) {
            const std::uint32_t a = frame_vertices_[static_cast<std::size_t>(i)].diffuse >> 24;
            all_0 = all_0 && a == 0;
            all_255 = all_255 && a == 255;
        }
    };
    for (const FrameRun& f : frame_runs_) {
        const platform::Render3DState& state = f.run.state;
        if (state.multiply != 0 || state.depth_always == 0 || f.copy != nullptr || f.kept >= 0) return false;
        if (state.blend == 0) continue;
        bool all_0 = false;
        bool all_255 = false;
        alpha_of(f.run.first, f.run.count, all_0, all_255);
        if (!texture_exists(state.texture)) {
            // Untextured: the diffuse alpha alone, the same at every corner.
            if (all_0 || all_255) continue;
            return false;
        }
        // Textured: a screen image of texels 0 or 255 in alpha, sampled
        // texel-exact at a whole-number scale (a fractional one blends the
        // texels at its edges).
        const auto id = static_cast<std::size_t>(state.texture);
        if (id >= alpha_binary_.size() || !alpha_binary_[id] || state.screen_space == 0 ||
            (state.alpha_modulate != 0 && !all_255 && !all_0)) {
            return false;
        }
        const float sx = sharp_scale(true, f.viewport[2], target_width_);
        const float sy = sharp_scale(true, f.viewport[3], target_height_);
        if (!(sx >= 1.0f) || !(sy >= 1.0f) || sx != std::floor(sx) || sy != std::floor(sy)) return false;
    }
    return true;
}

bool SdlRender3D::scenes_repeat_drawn() {
    if (!drawn_.kept || drawn_.target_serial != target_serial_ || drawn_.texture_edits != texture_edits_ ||
        textures_waiting_ != 0 || !kept_pixels_.empty() || !texture_copies_.empty() ||
        frame_vertices_.size() != drawn_.vertices.size() || frame_runs_.size() != drawn_.runs.size() ||
        frame_passes_.size() != drawn_.passes.size()) {
        return false;
    }
    for (std::size_t i = 0; i < frame_passes_.size(); ++i) {
        const FramePass& a = frame_passes_[i];
        const FramePass& b = drawn_.passes[i];
        if (a.first_run != b.first_run || a.run_count != b.run_count || a.clear_colour != b.clear_colour ||
            a.clear_depth != b.clear_depth || std::memcmp(a.colour, b.colour, sizeof a.colour) != 0) {
            return false;
        }
    }
    for (std::size_t i = 0; i < frame_runs_.size(); ++i) {
        const FrameRun& a = frame_runs_[i];
        const FrameRun& b = drawn_.runs[i];
        if (a.copy != nullptr || a.kept >= 0 || !same_frame_run(a.run, b.run) ||
            std::memcmp(a.viewport, b.viewport, sizeof a.viewport) != 0 ||
            std::memcmp(&a.lod_bias, &b.lod_bias, sizeof a.lod_bias) != 0) {
            return false;
        }
    }
    if (!frame_vertices_.empty() && std::memcmp(frame_vertices_.data(), drawn_.vertices.data(),
                                                frame_vertices_.size() * kVertexBytes) != 0) {
        return false;
    }
    // The level the drawing would take now (the detail settings may have changed it).
    settle_filtering();
    return filtering_level_ == drawn_.filtering_level;
}

}  // namespace sdlfe
