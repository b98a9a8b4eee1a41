// Textures of the GPU renderer: the table of ids, mip chains, and the uploads
// that carry pixels to the GPU through one growing staging buffer and one
// pending command buffer shared by up to 64 uploads.

#include <SDL3/SDL.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include "sdlfe/render/frame_report.h"
#include "sdlfe/render/mip_chain.h"
#include "sdlfe/render/render3d.h"

namespace sdlfe {

namespace {

constexpr std::uint32_t kStagingMinimum = 4u << 20;
constexpr std::uint32_t kStagingStep = 512;
constexpr std::int32_t kUploadsPerBatch = 64;

// Whether every pixel of `count` RGBA pixels has an alpha of 255; a block
// of pixels at a time, so that a picture with holes (a HUD) is told at once.
// Two pixels are read as one 64-bit word and their alpha bytes kept by one
// AND: read a byte at a time, the test of an opaque frame (each of a fade's)
// took about half as long as the frame's conversion.
bool all_opaque(const std::uint8_t* pixels, std::size_t count) {
    constexpr std::size_t kBlock = 256;
    std::size_t from = 0;
    for (; from + kBlock <= count; from += kBlock) {
        std::uint64_t all = ~std::uint64_t{0};
        for (std::size_t i = from; i < from + kBlock; i += 2) {
            std::uint64_t two;
            std::memcpy(&two, pixels + 4 * i, 8);
            all &= two;
        }
        if ((all & kAlphasOfTwoPixels) != kAlphasOfTwoPixels) return false;
    }
    std::uint8_t all = 0xFF;
    for (std::size_t i = from; i < count; ++i) all &= pixels[4 * i + 3];
    return all == 0xFF;
}

// Direct3D 12 wants padded rows and aligned levels in the staging memory.
// Asked once: the process has one device.
bool direct3d12_rules(SDL_GPUDevice* device) {
    static const bool d3d12 = [device] {
        const char* name = SDL_GetGPUDeviceDriver(device);
        return name != nullptr && std::strcmp(name, "direct3d12") == 0;
    }();
    return d3d12;
}

// Whether every one of `count` RGBA pixels has an alpha of 0 or 255.
bool alpha_only_0_or_255(const std::uint8_t* pixels, std::size_t count) {
    constexpr std::size_t kBlock = 256;
    for (std::size_t from = 0; from < count; from += kBlock) {
        const std::size_t end = std::min(count, from + kBlock);
        std::uint8_t between = 0;
        for (std::size_t i = from; i < end; ++i) {
            const std::uint8_t a = pixels[4 * i + 3];
            between |= static_cast<std::uint8_t>(a != 0 && a != 255);
        }
        if (between != 0) return false;
    }
    return true;
}

}  // namespace

std::int32_t SdlRender3D::create_texture(std::int32_t width, std::int32_t height, const std::uint8_t* pixels,
                                         std::uint8_t /*kind*/) {
    return create_texture_levels(width, height, pixels, true);
}

std::int32_t SdlRender3D::create_texture_no_mips(std::int32_t width, std::int32_t height,
                                                 const std::uint8_t* pixels) {
    return create_texture_levels(width, height, pixels, false);
}

SDL_GPUTexture* SdlRender3D::make_sampled_texture(std::uint32_t width, std::uint32_t height,
                                                  std::uint32_t levels) {
    SDL_GPUTextureCreateInfo info{};
    info.type = SDL_GPU_TEXTURETYPE_2D;
    info.format = levels == 1 ? static_cast<SDL_GPUTextureFormat>(one_level_format_)
                              : SDL_GPU_TEXTUREFORMAT_R8G8B8A8_UNORM;
    info.usage = SDL_GPU_TEXTUREUSAGE_SAMPLER;
    info.width = width;
    info.height = height;
    info.layer_count_or_depth = 1;
    info.num_levels = levels;
    info.sample_count = SDL_GPU_SAMPLECOUNT_1;
    return SDL_CreateGPUTexture(device_, &info);
}

std::int32_t SdlRender3D::create_texture_levels(std::int32_t width, std::int32_t height,
                                                const std::uint8_t* pixels, bool mipmaps) {
    // Differs from the old game: null pixels or a size of 0 or less reached the copy; now nothing is made.
    if (pixels == nullptr || width <= 0 || height <= 0 || device_ == nullptr) return -1;
    if (textures_.size() >= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) return -1;
    const auto w = static_cast<std::uint32_t>(width);
    const auto h = static_cast<std::uint32_t>(height);
    const std::uint32_t levels = mipmaps ? mip_level_count(w, h) : 1;

    SDL_GPUTexture* texture = make_sampled_texture(w, h, levels);
    if (texture == nullptr) return -1;

    const bool mipmapped = levels >= 2;
    upload_pixels(texture, w, h, pixels, mipmapped);
    // A 2D screen's picture of the scene's size is kept as sent: a frame
    // that is a copy of it has its layer laid over on the processor
    // (draw_overlay_image).
    sent_pixels_.emplace_back();
    if (!mipmapped) {
        const SceneArea area = window_scene_area();
        if (area.width == static_cast<float>(w) && area.height == static_cast<float>(h))
            sent_pixels_.back().assign(pixels, pixels + std::size_t{4} * w * h);
    }
    textures_.push_back(texture);
    mipmapped_.push_back(mipmapped);
    // Worked out where no frame is shown, and for a 2D screen's picture,
    // which an opaque one makes a copy of the frame (copy_frame_source).
    opaque_.push_back((!draw_unseen_frames || !mipmapped) && all_opaque(pixels, std::size_t{w} * h));
    alpha_binary_.push_back(!mipmapped && alpha_only_0_or_255(pixels, std::size_t{w} * h));
    // 4 bytes a pixel, plus a third for the chain.
    byte_estimates_.push_back(std::uint64_t{w} * h * (mipmapped ? 16u : 12u) / 3u);
    texture_widths_.push_back(width);
    texture_heights_.push_back(height);
    // A run that named this id before it was made was drawn untextured.
    ++texture_edits_;
    return static_cast<std::int32_t>(textures_.size() - 1);
}

void SdlRender3D::update_texture(std::int32_t id, std::int32_t width, std::int32_t height,
                                 const std::uint8_t* pixels) {
    if (id < 0 || static_cast<std::size_t>(id) >= textures_.size() || textures_[id] == nullptr) return;
    // Differs from the old game: null pixels reached the copy; now the texture is left as it is.
    if (pixels == nullptr) return;
    if (width != texture_widths_[id] || height != texture_heights_[id]) {
        // Differs from the old game: a size other than the texture's own reached the GPU; now it is refused.
        std::fprintf(stderr, "SdlRender3D update_texture: texture %d is %dx%d, not %dx%d\n", id,
                     texture_widths_[id], texture_heights_[id], width, height);
        return;
    }
    // The frame's scenes drawn so far see the texture as it was: what waited
    // for it is sent first when they use it. Under whole frames waiting that
    // may never be drawn, those pixels are kept for them instead: the
    // textures a mission changes every frame were sent, and copied on the
    // GPU, each frame for frames the next frame's clear made moot.
    if (!keep_waiting_pixels(id)) {
        if (scenes_use(id)) send_waiting_pixels(id);
        draw_scenes_using(id);
    }
    // After the scenes that saw the old pixels were drawn: those are kept
    // with the edits as they were then.
    ++texture_edits_;
    const auto index = static_cast<std::size_t>(id);
    alpha_binary_[index] =
        !mipmapped_[index] &&
        alpha_only_0_or_255(pixels, static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    if (!draw_unseen_frames) {
        if (waiting_pixels_.size() <= index) waiting_pixels_.resize(index + 1);
        std::vector<std::uint8_t>& waiting = waiting_pixels_[index];
        if (waiting.empty()) ++textures_waiting_;
        const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
        // A spare buffer that fits, not one far larger than the texture.
        for (std::size_t k = 0; waiting.capacity() == 0 && k < spare_pixels_.size(); ++k) {
            const std::size_t capacity = spare_pixels_[k].capacity();
            if (capacity >= 4 * count && capacity <= 8 * count) {
                waiting = std::move(spare_pixels_[k]);
                spare_pixels_.erase(spare_pixels_.begin() + static_cast<std::ptrdiff_t>(k));
            }
        }
        waiting.assign(pixels, pixels + std::size_t{4} * count);
        opaque_[index] = all_opaque(pixels, count);
        return;
    }
    if (index < waiting_pixels_.size() && !waiting_pixels_[index].empty()) {
        waiting_pixels_[index].clear();
        --textures_waiting_;
    }
    opaque_[index] = !mipmapped_[index] &&
                     all_opaque(pixels, static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    upload_pixels(textures_[id], static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                  pixels, mipmapped_[id]);
    // Kept while the frames are copies of this picture (a menu's), not for
    // a picture drawn another way (a mission's canvas, laid over each frame).
    if (id == copy_frame_texture_) {
        sent_pixels_[index].assign(pixels, pixels + std::size_t{4} * static_cast<std::size_t>(width) *
                                                        static_cast<std::size_t>(height));
        // The target holds the copy of the pixels before, until it is drawn.
        copy_frame_current_ = false;
    } else {
        sent_pixels_[index] = {};
    }
}

bool SdlRender3D::scenes_use(std::int32_t id) const {
    // A run that holds a copy of the texture, or the pixels it saw, samples it no more.
    for (const FrameRun& f : frame_runs_) {
        if (f.copy == nullptr && f.kept < 0 && f.run.state.texture == id) return true;
    }
    return false;
}

bool SdlRender3D::keep_waiting_pixels(std::int32_t id) {
    // The bound of the copies the waiting frames hold (draw_scenes_using).
    constexpr std::uint64_t kMostCopyBytesWaiting = std::uint64_t{64} << 20;
    const auto index = static_cast<std::size_t>(id);
    if (draw_unseen_frames || frames_waiting_ == 0 || index >= waiting_pixels_.size() ||
        waiting_pixels_[index].empty() || !scenes_use(id)) {
        return false;
    }
    const std::uint64_t bytes =
        std::uint64_t{waiting_pixels_[index].size()} * (mipmapped_[index] ? 4u : 3u) / 3u;
    if (copy_bytes_waiting_ + bytes > kMostCopyBytesWaiting) return false;
    KeptPixels kept;
    kept.pixels = std::move(waiting_pixels_[index]);
    kept.id = id;
    kept.bytes = bytes;
    waiting_pixels_[index] = {};
    --textures_waiting_;
    copy_bytes_waiting_ += bytes;
    const auto at = static_cast<std::int32_t>(kept_pixels_.size());
    kept_pixels_.push_back(std::move(kept));
    for (FrameRun& f : frame_runs_) {
        if (f.copy == nullptr && f.kept < 0 && f.run.state.texture == id) f.kept = at;
    }
    return true;
}

void SdlRender3D::spare(std::vector<std::uint8_t>& pixels) {
    constexpr std::size_t kMostSpares = 8;
    if (pixels.capacity() > 0 && spare_pixels_.size() < kMostSpares) {
        pixels.clear();
        spare_pixels_.push_back(std::move(pixels));
    }
    pixels = {};
}

void SdlRender3D::make_kept_copies() {
    for (std::size_t k = 0; k < kept_pixels_.size(); ++k) {
        KeptPixels& kept = kept_pixels_[k];
        if (kept.pixels.empty()) continue;
        const auto index = static_cast<std::size_t>(kept.id);
        const auto width = static_cast<std::uint32_t>(texture_widths_[index]);
        const auto height = static_cast<std::uint32_t>(texture_heights_[index]);
        const bool mipmapped = mipmapped_[index];
        SDL_GPUTexture* copy =
            make_sampled_texture(width, height, mipmapped ? mip_level_count(width, height) : 1);
        if (copy != nullptr) {
            upload_pixels(copy, width, height, kept.pixels.data(), mipmapped);
            texture_copies_.push_back(copy);
            texture_copy_bytes_.push_back(0);  // counted with the kept pixels
        }
        // A copy that could not be made leaves its runs untextured, as a
        // texture that could not be made does.
        for (FrameRun& f : frame_runs_) {
            if (f.kept == static_cast<std::int32_t>(k)) {
                f.copy = copy;
                f.kept = -1;
                if (copy == nullptr) f.run.state.texture = -1;
            }
        }
        spare(kept.pixels);
    }
}

void SdlRender3D::send_waiting_pixels(std::int32_t id) {
    const auto index = static_cast<std::size_t>(id);
    if (id < 0 || index >= waiting_pixels_.size() || waiting_pixels_[index].empty()) return;
    std::vector<std::uint8_t> pixels = std::move(waiting_pixels_[index]);
    waiting_pixels_[index].clear();
    --textures_waiting_;
    if (index < textures_.size() && textures_[index] != nullptr) {
        upload_pixels(textures_[index], static_cast<std::uint32_t>(texture_widths_[index]),
                      static_cast<std::uint32_t>(texture_heights_[index]), pixels.data(), mipmapped_[index]);
    }
    // The pixels sent are kept as update_texture keeps them; the buffer
    // they replace serves the texture's next update.
    if (id == copy_frame_texture_) {
        std::swap(pixels, sent_pixels_[index]);
        copy_frame_current_ = false;
    } else {
        sent_pixels_[index] = {};
    }
    pixels.clear();
    waiting_pixels_[index] = std::move(pixels);
}

void SdlRender3D::send_all_waiting_pixels() {
    for (std::size_t id = 0; textures_waiting_ > 0 && id < waiting_pixels_.size(); ++id)
        send_waiting_pixels(static_cast<std::int32_t>(id));
}

void SdlRender3D::release_texture(std::int32_t id) {
    if (id < 0 || static_cast<std::size_t>(id) >= textures_.size() || textures_[id] == nullptr) return;
    if (scenes_use(id)) send_waiting_pixels(id);
    draw_scenes_using(id);
    if (static_cast<std::size_t>(id) < waiting_pixels_.size() && !waiting_pixels_[id].empty()) {
        waiting_pixels_[id] = {};
        --textures_waiting_;
    }
    SDL_ReleaseGPUTexture(device_, textures_[id]);
    textures_[id] = nullptr;
    sent_pixels_[id] = {};
    if (copy_frame_texture_ == id) copy_frame_texture_ = -1;
    byte_estimates_[id] = 0;
    ++texture_edits_;
}

void SdlRender3D::upload_pixels(SDL_GPUTexture* texture, std::uint32_t width, std::uint32_t height,
                                const std::uint8_t* pixels, bool mipmapped) {
    std::vector<MipLevel> chain;
    if (mipmapped) chain = build_mip_chain(width, height, pixels);
    const auto levels = static_cast<std::uint32_t>(chain.size() + 1);
    const LevelLayout layout = level_layout(width, height, levels, direct3d12_rules(device_));
    ++count_uploads_;
    count_upload_bytes_ += layout.total;
    if (layout.total > std::numeric_limits<std::uint32_t>::max()) return;

    std::uint32_t base = 0;
    std::uint8_t* memory = staging_memory(static_cast<std::uint32_t>(layout.total), base);
    if (memory == nullptr) return;
    for (std::uint32_t j = 0; j < levels; ++j) {
        const LevelPlace& place = layout.levels[j];
        const std::uint8_t* src = j == 0 ? pixels : chain[j - 1].pixels.data();
        const std::size_t row_bytes = std::size_t{place.width} * 4;
        // One level is the target's format, which may hold blue first.
        const bool blue_first = levels == 1 && one_level_format_ == SDL_GPU_TEXTUREFORMAT_B8G8R8A8_UNORM;
        for (std::uint32_t y = 0; y < place.height; ++y) {
            std::uint8_t* to = memory + place.offset + y * place.pitch;
            if (blue_first)
                swap_red_blue_copy(src + y * row_bytes, to, place.width);
            else
                std::memcpy(to, src + y * row_bytes, row_bytes);
        }
    }
    SDL_UnmapGPUTransferBuffer(device_, staging_);

    if (pending_upload_ == nullptr) pending_upload_ = SDL_AcquireGPUCommandBuffer(device_);
    if (pending_upload_ == nullptr) return;
    SDL_GPUCopyPass* pass = SDL_BeginGPUCopyPass(pending_upload_);
    if (pass == nullptr) return;
    for (std::uint32_t j = 0; j < levels; ++j) {
        const LevelPlace& place = layout.levels[j];
        SDL_GPUTextureTransferInfo source{};
        source.transfer_buffer = staging_;
        source.offset = base + static_cast<std::uint32_t>(place.offset);
        source.pixels_per_row = layout.padded ? static_cast<std::uint32_t>(place.pitch / 4) : 0;
        source.rows_per_layer = layout.padded ? place.height : 0;
        SDL_GPUTextureRegion destination{};
        destination.texture = texture;
        destination.mip_level = j;
        destination.w = place.width;
        destination.h = place.height;
        destination.d = 1;
        SDL_UploadToGPUTexture(pass, &source, &destination, false);
    }
    SDL_EndGPUCopyPass(pass);
    if (++uploads_in_pending_ >= kUploadsPerBatch) submit_uploads();
}

std::uint8_t* SdlRender3D::staging_memory(std::uint32_t bytes, std::uint32_t& offset) {
    if (staging_ != nullptr && staging_capacity_ >= bytes) {
        const std::uint64_t next =
            (std::uint64_t{staging_used_} + kStagingStep - 1) / kStagingStep * kStagingStep;
        if (staging_capacity_ - bytes >= next) {
            auto* memory = static_cast<std::uint8_t*>(SDL_MapGPUTransferBuffer(device_, staging_, false));
            if (memory == nullptr) return nullptr;
            offset = static_cast<std::uint32_t>(next);
            staging_used_ = offset + bytes;
            return memory + offset;
        }
        // Wrapping: the copies already recorded must read the old memory, so
        // they go to the GPU first and cycling gives fresh memory.
        submit_uploads();
        auto* memory = static_cast<std::uint8_t*>(SDL_MapGPUTransferBuffer(device_, staging_, true));
        if (memory == nullptr) return nullptr;
        offset = 0;
        staging_used_ = bytes;
        return memory;
    }
    if (staging_ != nullptr) {
        SDL_ReleaseGPUTransferBuffer(device_, staging_);
        staging_ = nullptr;
        staging_capacity_ = 0;
        staging_used_ = 0;
    }
    SDL_GPUTransferBufferCreateInfo info{};
    info.usage = SDL_GPU_TRANSFERBUFFERUSAGE_UPLOAD;
    info.size = std::max(bytes, kStagingMinimum);
    staging_ = SDL_CreateGPUTransferBuffer(device_, &info);
    if (staging_ == nullptr) return nullptr;
    staging_capacity_ = info.size;
    auto* memory = static_cast<std::uint8_t*>(SDL_MapGPUTransferBuffer(device_, staging_, false));
    if (memory == nullptr) return nullptr;
    offset = 0;
    staging_used_ = bytes;
    return memory;
}

void SdlRender3D::submit_uploads() {
    if (pending_upload_ == nullptr) return;
    SDL_SubmitGPUCommandBuffer(pending_upload_);
    pending_upload_ = nullptr;
    uploads_in_pending_ = 0;
    ++count_upload_batches_;
}

}  // namespace sdlfe
