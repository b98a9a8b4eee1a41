#pragma once
// The 3D renderer on SDL's GPU API. Each scene's triangles are collected into
// one vertex array and a list of runs that share a render state; at the end of
// the scene its runs join the frame's, and the frame's vertices go up once and
// its runs are drawn, in the order they were given, into an offscreen scene
// target the size of the window's display area, in one render pass (one more
// for each clear asked for between two scenes), when the frame ends or its
// picture is read. The end of the frame scales that target into the window.
//
// The operations are spread over three files: render3d.cpp (scenes, runs,
// pipelines, clears), textures.cpp (textures, mip chains, uploads) and
// frame_end.cpp (showing the frame, overlay, screenshots, readback, held
// frames, diagnostics, destruction); filtering.cpp chooses the textures'
// anisotropic filtering for the device.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/render3d.h"
#include "sdlfe/render/filtering.h"
#include "sdlfe/render/frame_report.h"
#include "sdlfe/render/window_frame.h"

struct SDL_GPUDevice;
struct SDL_Window;
struct SDL_GPUShader;
struct SDL_GPUGraphicsPipeline;
struct SDL_GPUSampler;
struct SDL_GPUTexture;
struct SDL_GPUBuffer;
struct SDL_GPUTransferBuffer;
struct SDL_GPUCommandBuffer;
struct SDL_GPURenderPass;
struct SDL_GPUCopyPass;
struct SDL_GPUFence;

namespace sdlfe {

// The largest anisotropy of the 3D textures' filtering from the value of
// KV3_GPU_ANISOTROPY: a whole number 0 (none) to 16, which wins over the
// detail settings and over what the device affords; unset,
// empty or anything else gives -1 (not given).
float anisotropy_wanted(const char* value);

class SdlRender3D : public platform::Render3D {
public:
    // The unit of drawing inside a scene.
    struct TriangleRun {
        platform::Render3DState state;
        std::int32_t first = 0;
        std::int32_t count = 0;
        float fog[3] = {0.0f, 0.0f, 0.0f};
    };

    // `window` may be null: the renderer then draws into a 1280 x 960 target
    // that is never shown (render-to-texture), which is how tests run without
    // a display.
    SdlRender3D(SDL_GPUDevice* device, SDL_Window* window);
    SdlRender3D(const SdlRender3D&) = delete;
    SdlRender3D& operator=(const SdlRender3D&) = delete;
    ~SdlRender3D() override;

    const char* driver_name() override;
    std::int32_t create_texture(std::int32_t width, std::int32_t height, const std::uint8_t* pixels,
                                std::uint8_t kind) override;
    void release_texture(std::int32_t id) override;
    std::int32_t create_texture_no_mips(std::int32_t width, std::int32_t height,
                                        const std::uint8_t* pixels) override;
    void set_lod_bias(float bias) override;
    void update_texture(std::int32_t id, std::int32_t width, std::int32_t height,
                        const std::uint8_t* pixels) override;
    void set_viewport(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) override;
    bool get_viewport(std::int32_t& x, std::int32_t& y, std::int32_t& width, std::int32_t& height) override;
    void clear(std::uint32_t flags, std::uint32_t red, std::uint32_t green, std::uint32_t blue) override;
    void clear_depth_rect(std::int32_t left, std::int32_t top, std::int32_t right,
                          std::int32_t bottom) override;
    void begin_scene() override;
    void end_scene() override;
    void draw(std::uint8_t primitive, const platform::Render3DVertex* vertices, std::int32_t count,
              const platform::Render3DState& state) override;
    void draw_uv_sets(std::uint8_t primitive, const std::uint32_t* words, std::int32_t pairs,
                      std::int32_t count, const platform::Render3DState& state) override;
    void set_fog_color(std::uint32_t red, std::uint32_t green, std::uint32_t blue) override;
    void flush_scene() override;
    void end_frame() override;
    bool read_frame(std::vector<std::uint32_t>& pixels, std::uint32_t& width, std::uint32_t& height) override;
    bool hold_frame() override;
    bool restore_frame() override;
    void release_held_frame() override;

    // The in-game setup menu's picture, drawn over everything at the end of
    // the frame: RGBA with straight alpha; null clears it. The pixels must
    // stay valid until replaced or cleared; a new serial uploads them again.
    void set_overlay(const std::uint8_t* pixels, std::int32_t width, std::int32_t height, std::int32_t pitch,
                     std::uint64_t serial);

    // Set by the window after construction.
    void set_window_frame(const WindowFrame* frame) { window_frame_ = frame; }
    // All three shaders were made.
    bool ready() const { return ready_; }
    // Draws the 2D screens' two pipelines (laid over and blended) and, with
    // a window, the layer's once into small pictures of their own and submits
    // that without waiting. Software Vulkan compiles a pipeline's programs
    // for the states it is drawn with only at its first draw, on its own
    // thread, and the first frames waited for that; drawn at the start, the
    // compile runs while the start goes on. Only for a shown window: a hidden
    // one draws a frame only when it is read. Nothing it draws is seen; the
    // pipelines and the sampler are the ones the screens take.
    void warm_first_pipelines();
    // Whether a 2D screen of this size, shown alone, fills the scene's picture
    // texel for texel in the window as it is now, so that it is drawn as a
    // copy of its texture (with no pipeline: nothing to warm for it).
    bool screens_drawn_as_copies(std::int32_t screen_width, std::int32_t screen_height) const;

    // Members the start-up assigns directly.
    std::function<void(SDL_GPUCommandBuffer*, SDL_GPUTexture*, std::uint32_t, std::uint32_t)> overlay_drawer;
    // Whether the overlay drawer draws anything this frame (the editor's
    // windows are open); when empty, a set drawer is taken to draw. A frame
    // whose drawer draws nothing may be shown as the last picture again.
    std::function<bool()> overlay_drawer_draws;
    std::function<void()> frame_hook;
    const char* screenshot_path = nullptr;
    // Whether the last screenshot taken was written whole.
    bool shot_written() const { return shot_written_; }
    // Empty when the last screenshot is in place at `path`, else why it is
    // not (also when no screenshot was taken to that path).
    std::string screenshot_failure(const std::string& path) const;
    // Called after every shown frame; the start-up notes the first one there
    // (the renderer cannot reach the start-up itself).
    std::function<void()> frame_shown;
    // How many files the process has open, for the GPU count line; when empty
    // the line says "unknown".
    std::function<std::string()> open_files_text;

    // The anisotropy the detail settings ask for, read as each frame's scenes
    // are drawn; when empty, 8.
    std::function<float()> filtering_asked;
    // On (the game sets it): the first time the 3D textures are to be
    // filtered above level 1, the machine's Vulkan devices are listed, and a
    // software rasteriser filters at 1; the level taken instead of the one
    // asked is told once in the log. Off, the level asked for is the level
    // taken.
    bool fit_filtering_to_device = false;
    // The anisotropy the textures get when `asked` is asked for: the level of
    // KV3_GPU_ANISOTROPY when that is given, else `asked` or, fitting the
    // device, the level it affords (its kind read here when it was not yet).
    float filtering_for(float asked);
    // What the device was found to be; unknown before it was read.
    const GpuKind& gpu_kind() const { return gpu_kind_; }
    // The anisotropy the last frame's 3D textures were filtered with.
    float filtering_level() const { return filtering_level_; }

    // Read-only views for diagnostics and tests.
    const std::vector<platform::Render3DVertex>& scene_vertices() const { return vertices_; }
    const std::vector<TriangleRun>& scene_runs() const { return runs_; }
    std::uint32_t target_width() const { return target_width_; }
    std::uint32_t target_height() const { return target_height_; }
    SceneArea area() const { return area_; }
    std::size_t pipeline_count() const { return pipelines_.size(); }
    std::size_t sampler_count() const { return samplers_.size(); }
    std::size_t textures_made() const { return textures_.size(); }
    std::int32_t pending_uploads() const { return uploads_in_pending_; }
    // Scenes ended since the frame's picture was last drawn, waiting for it.
    std::size_t scenes_waiting() const { return frame_scenes_; }
    // Whole frames ended without being drawn (see draw_unseen_frames).
    std::int32_t frames_waiting() const { return frames_waiting_; }
    // Frames whose scenes were the ones the scene target already held, so
    // were not drawn again, and frames shown as the last composed picture
    // again (one copy into the window's image), since the renderer was made.
    std::uint64_t scenes_repeated() const { return count_scenes_repeated_; }
    std::uint64_t pictures_repeated() const { return count_pictures_repeated_; }
    // The triangle runs of the scenes waiting.
    std::size_t runs_waiting() const { return frame_runs_.size(); }

    // False where no frame is ever shown (a hidden window): a frame that is
    // neither shot nor read back is not drawn when it ends; its scenes wait,
    // and are drawn when a later picture is needed (a shot, a readback, a
    // held frame) or dropped when a later clear of colour and depth makes
    // them moot. A texture the waiting scenes use that changes is copied for
    // them first, so every picture taken is the one drawing each frame gives.
    bool draw_unseen_frames = true;
    std::uint32_t target_format() const { return target_format_; }

private:
    // render3d.cpp
    // The scene's place in the window as it is now (in a 1280 x 960 target
    // without a window); fit_scene_target makes the target its size.
    SceneArea window_scene_area() const;
    bool fit_scene_target();
    // `sharp`: a textured run of a 2D screen image, drawn by fs_sharp.
    SDL_GPUGraphicsPipeline* pipeline_for(const platform::Render3DState& state, bool textured, bool sharp);
    SDL_GPUSampler* sampler_for(std::uint8_t address_u, std::uint8_t address_v, bool sharp);
    // A new linear, mip-mapped sampler with the two address modes, filtered
    // anisotropically at `level` (none below 1); null when it cannot be made.
    SDL_GPUSampler* make_sampler(std::uint8_t address_u, std::uint8_t address_v, float level);
    bool texture_exists(std::int32_t id) const;
    // Draws the scenes the frame holds, each clear between them beginning a
    // render pass, in one command buffer; every reader of the scene target,
    // and every change to a texture they use, does this first.
    void draw_frame_scenes();
    // Whether the scenes the frame holds are the ones last drawn into the
    // scene target, which still holds their picture: the same passes, runs
    // and vertices, every texture as it was, the same filtering, and a first
    // pass that clears colour and depth (so nothing before it shows).
    bool scenes_repeat_drawn();
    // Keeps the scenes just drawn for that comparison, when they are small
    // enough to be worth keeping (a menu's, not a mission's).
    void keep_drawn_scenes();
    // Draws the frame's scenes first when one of them uses texture `id`; with
    // whole frames waiting, copies the texture for them instead.
    void draw_scenes_using(std::int32_t id);
    // The scenes waiting forgotten, with their copies of textures.
    void drop_frame_scenes();
    // Whether the scene just recorded (vertices_ and runs_) replaces every
    // pixel of the target's colour: one quad over the whole viewport that
    // neither blends nor lets anything of the target through.
    bool scene_covers_target() const;
    // The waiting runs whose only work is colour, which a scene covering the
    // target overwrites, forgotten; the runs that write depth stay, and so do
    // the passes that clear it.
    void forget_covered_runs();
    bool window_hidden() const;
    // The level the frame's scenes are filtered at.
    void settle_filtering();
    // textures.cpp
    std::int32_t create_texture_levels(std::int32_t width, std::int32_t height, const std::uint8_t* pixels,
                                       bool mipmaps);
    // A 2D RGBA texture the scenes sample, of that size and number of levels;
    // null when the device cannot make it.
    SDL_GPUTexture* make_sampled_texture(std::uint32_t width, std::uint32_t height, std::uint32_t levels);
    void upload_pixels(SDL_GPUTexture* texture, std::uint32_t width, std::uint32_t height,
                       const std::uint8_t* pixels, bool mipmapped);
    std::uint8_t* staging_memory(std::uint32_t bytes, std::uint32_t& offset);
    // Submits the pending upload command buffer when there is one (an upload
    // batch); every drawing, readback and copy does this first.
    void submit_uploads();
    // frame_end.cpp
    void draw_overlay_image(SDL_GPUCommandBuffer* command_buffer, SDL_GPUTexture* swapchain,
                            std::uint32_t width, std::uint32_t height);
    // The overlay's box laid over the scene on the processor and copied onto
    // `image`, when the image holds the scene unscaled and the scene is a copy
    // of a picture kept as sent, and nothing else was drawn on it: blended as
    // the GPU blends it, with no pipeline. False when it cannot be.
    bool lay_overlay_on_processor(SDL_GPUCommandBuffer* command_buffer, SDL_GPUTexture* image,
                                  std::uint32_t width, std::uint32_t height);
    // The overlay's transfer buffer, of at least `bytes`, mapped (cycled);
    // null when it cannot be made or mapped.
    std::uint8_t* map_overlay_transfer(std::uint32_t bytes);
    // Records the upload of `box` from the head of the overlay's transfer
    // buffer (rows of box.width pixels) into that place of `texture`.
    void upload_overlay_box(SDL_GPUCopyPass* copy, SDL_GPUTexture* texture, const OverlayBox& box);
    void take_screenshot(SDL_GPUCommandBuffer* command_buffer);
    // The last screenshot's path and, when it was not written, why not.
    std::string shot_path_;
    std::string shot_error_;
    // The answers of the pictures taken before the last one (a series), by path.
    std::map<std::string, std::string> earlier_shots_;
    void feed_slow_frames(std::uint64_t before_wait);
    void report_gpu_counts();
    void show_frame(SDL_GPUCommandBuffer* command_buffer);
    // Shows the frame on `image` as the picture composed last, when nothing
    // that goes into it changed since the frame before (the scene target's
    // pixels, the image's size and the scene's place in it, the overlay and
    // its serial, a drawer that draws nothing): the first frame that repeats
    // the one before composes it once into a picture of its own, and from
    // then on each frame is one copy of it (a frame that changes is composed
    // straight onto the window's image, with no copy). False when the frame
    // must be composed anew.
    // A picture of the target's format that can be drawn on and sampled
    // (blitted from); null when the device cannot make it. `clear_opaque`:
    // the device is told the colour it is cleared to is opaque (the scene
    // target).
    SDL_GPUTexture* make_picture(std::uint32_t width, std::uint32_t height, bool clear_opaque = false);
    // A depth picture of the scenes' format, for drawing only.
    SDL_GPUTexture* make_depth(std::uint32_t width, std::uint32_t height);
    // A render pass into `colour` and `depth`, both cleared first; the depth
    // is not kept after the pass. Null when the pass could not be begun.
    static SDL_GPURenderPass* begin_cleared_pass(SDL_GPUCommandBuffer* commands, SDL_GPUTexture* colour,
                                                 SDL_GPUTexture* depth);
    bool show_picture_again(SDL_GPUCommandBuffer* command_buffer, SDL_GPUTexture* image, std::uint32_t width,
                            std::uint32_t height);
    // Draws the frame as it is presented onto `image` (width by height): the
    // scene placed in the window's frame, the editor's windows, the overlay.
    void draw_presented(SDL_GPUCommandBuffer* command_buffer, SDL_GPUTexture* image, std::uint32_t width,
                        std::uint32_t height);
    // The overlay drawer with no command buffer or image, for a frame not shown.
    void step_unshown_overlay();
    void hold_fence(SDL_GPUCommandBuffer* command_buffer);
    bool make_overlay_objects();
    std::uint64_t overlay_uploads_ = 0;  // overlay pixel uploads, for tests

    SDL_GPUDevice* device_ = nullptr;
    SDL_Window* window_ = nullptr;
    bool ready_ = false;
    std::uint32_t target_format_ = 0;  // an SDL_GPUTextureFormat
    // The format of the textures of one level (the 2D screens'): the
    // target's where the device samples it, so that a copy of one is the
    // picture drawing it texel for texel gives.
    std::uint32_t one_level_format_ = 0;  // set as the renderer is made
    SDL_GPUShader* vs_ = nullptr;
    SDL_GPUShader* fs_tex_ = nullptr;
    SDL_GPUShader* fs_flat_ = nullptr;
    SDL_GPUShader* fs_sharp_ = nullptr;
    std::map<std::uint32_t, SDL_GPUGraphicsPipeline*> pipelines_;  // none = creation failed, remembered
    std::map<std::uint32_t, SDL_GPUSampler*> samplers_;
    std::string driver_text_;

    // Texture table: index = id; ids are never reused.
    std::vector<SDL_GPUTexture*> textures_;
    std::vector<bool> mipmapped_;
    // Whether every texel's alpha was 255 in the pixels the texture was last
    // given; only worked out where no frame is shown (see forget_covered_runs).
    std::vector<bool> opaque_;
    // Whether every texel's alpha was 0 or 255 in the pixels a texture
    // without mip levels (a 2D screen's) was last given: drawn texel-exact
    // and blended, it either replaces a pixel or leaves it, so drawing it
    // again over its own picture changes nothing.
    std::vector<bool> alpha_binary_;
    // Whether drawing the frame's runs over their own picture leaves it as it
    // is (see alpha_binary_): no run multiplies, each passes the depth test
    // always, and each replaces a pixel or leaves it.
    bool runs_draw_over_themselves() const;
    std::vector<std::uint64_t> byte_estimates_;
    // Where no frame is shown (draw_unseen_frames off), a texture's newest
    // pixels wait here, by id, until a picture that samples the texture is
    // drawn: an update that a later one replaces before then is never sent
    // to the GPU. Empty for a texture with nothing waiting.
    std::vector<std::vector<std::uint8_t>> waiting_pixels_;
    std::size_t textures_waiting_ = 0;
    // By id, the RGBA pixels a texture of one level was last sent: kept at
    // its creation and, while the frames drawn are copies of it, at each
    // update (empty otherwise).
    std::vector<std::vector<std::uint8_t>> sent_pixels_;
    // The texture the scene target is a copy of, drawn as one (-1 when the
    // last frame drawn was not), and the target's serial it made; not
    // current once the texture was sent other pixels since.
    std::int32_t copy_frame_texture_ = -1;
    std::uint64_t copy_frame_serial_ = 0;
    bool copy_frame_current_ = false;
    // The texture whose copy the frame's scenes are, texel for texel: one
    // pass, and in it one picture of the target's size and format laid over
    // all of it sharp and untinted, unblended with alphas of 0 or 255 or
    // blended and opaque; -1 when the scenes are anything else.
    std::int32_t copy_frame_source() const;
    bool scenes_use(std::int32_t id) const;
    void send_waiting_pixels(std::int32_t id);
    void send_all_waiting_pixels();
    // Each id's own size: an update of another size is refused.
    std::vector<std::int32_t> texture_widths_;
    std::vector<std::int32_t> texture_heights_;

    // Uploads.
    SDL_GPUCommandBuffer* pending_upload_ = nullptr;
    std::int32_t uploads_in_pending_ = 0;
    SDL_GPUTransferBuffer* staging_ = nullptr;
    std::uint32_t staging_capacity_ = 0;
    std::uint32_t staging_used_ = 0;

    float lod_bias_ = 0.0f;
    float forced_anisotropy_ = -1.0f;  // KV3_GPU_ANISOTROPY's level; negative when not given
    float filtering_level_ = 8.0f;     // the level the 3D samplers are made with now
    bool gpu_kind_read_ = false;
    bool filtering_told_ = false;
    GpuKind gpu_kind_;
    SDL_GPUTexture* depth_ = nullptr;
    std::uint32_t depth_width_ = 0;
    std::uint32_t depth_height_ = 0;
    SDL_GPUBuffer* vertex_buffer_ = nullptr;
    std::uint32_t vertex_buffer_capacity_ = 0;
    SDL_GPUTransferBuffer* vertex_transfer_ = nullptr;
    std::uint32_t vertex_transfer_capacity_ = 0;
    std::vector<platform::Render3DVertex> vertices_;
    std::vector<TriangleRun> runs_;
    // The scenes ended this frame and not yet drawn: their vertices, their
    // runs with what each scene's end fixed (the viewport and the level bias),
    // and the render passes they fall into.
    struct FrameRun {
        TriangleRun run;
        SDL_GPUTexture* copy = nullptr;  // the texture as it was when the scene ended, when it changed since
        std::int32_t kept = -1;          // or, until it is drawn, those pixels in kept_pixels_
        std::int32_t viewport[4] = {0, 0, 0, 0};
        float lod_bias = 0.0f;
    };
    struct FramePass {
        std::size_t first_run = 0;
        std::size_t run_count = 0;
        bool clear_colour = false;
        float colour[3] = {0.0f, 0.0f, 0.0f};
        bool clear_depth = false;
    };
    std::vector<platform::Render3DVertex> frame_vertices_;
    std::vector<FrameRun> frame_runs_;
    std::vector<FramePass> frame_passes_;
    // Changes whenever the scene target's pixels may have changed (scenes
    // drawn, a held frame put back, a new target).
    std::uint64_t target_serial_ = 0;
    // Changes whenever a texture's pixels change or a texture goes.
    std::uint64_t texture_edits_ = 0;
    // The scenes whose picture the scene target holds (see scenes_repeat_drawn).
    struct DrawnScenes {
        bool kept = false;
        std::uint64_t target_serial = 0;
        std::uint64_t texture_edits = 0;
        float filtering_level = 0.0f;
        std::vector<platform::Render3DVertex> vertices;
        std::vector<FrameRun> runs;
        std::vector<FramePass> passes;
    } drawn_;
    std::uint64_t count_scenes_repeated_ = 0;
    std::size_t frame_scenes_ = 0;
    std::int32_t frames_waiting_ = 0;
    std::vector<SDL_GPUTexture*> texture_copies_;
    // Pixels a texture had, not yet sent to the GPU, when an update replaced
    // them under waiting frames: they reach a copy of the texture only if
    // those frames are ever drawn.
    struct KeptPixels {
        std::vector<std::uint8_t> pixels;
        std::int32_t id = -1;
        std::uint64_t bytes = 0;
    };
    std::vector<KeptPixels> kept_pixels_;
    // Buffers of kept pixels that went, for the next texture updates to fill
    // (a fresh buffer for each update was most of a fade frame's own time).
    std::vector<std::vector<std::uint8_t>> spare_pixels_;
    void spare(std::vector<std::uint8_t>& pixels);
    bool keep_waiting_pixels(std::int32_t id);
    void make_kept_copies();
    std::vector<std::uint64_t> texture_copy_bytes_;  // each copy's bytes, about
    // The bytes of those copies, about: past a bound the waiting frames are
    // drawn instead of copied for.
    std::uint64_t copy_bytes_waiting_ = 0;
    std::int32_t viewport_x_ = 0;
    std::int32_t viewport_y_ = 0;
    std::int32_t viewport_width_ = 640;
    std::int32_t viewport_height_ = 480;
    std::uint8_t clear_flags_ = 1;
    bool clear_pending_ = true;
    bool target_fresh_ = true;
    bool target_too_large_told_ = false;
    SDL_GPUTexture* scene_target_ = nullptr;
    bool shot_written_ = false;
    SDL_GPUTexture* held_ = nullptr;
    std::uint32_t held_width_ = 0;
    std::uint32_t held_height_ = 0;
    SDL_GPUFence* last_fence_ = nullptr;
    std::uint32_t target_width_ = 0;
    std::uint32_t target_height_ = 0;
    float clear_colour_[3] = {0.0f, 0.0f, 0.0f};
    float fog_colour_[3] = {0.0f, 0.0f, 0.0f};
    const WindowFrame* window_frame_ = nullptr;
    SceneArea area_;
    std::vector<platform::Render3DVertex> converted_;  // draw_uv_sets' scratch

    // Overlay image.
    const std::uint8_t* overlay_pixels_ = nullptr;
    std::int32_t overlay_width_ = 0;
    std::int32_t overlay_height_ = 0;
    std::int32_t overlay_pitch_ = 0;
    std::uint64_t overlay_serial_ = 0;
    SDL_GPUTexture* overlay_texture_ = nullptr;
    std::int32_t overlay_texture_width_ = 0;
    std::int32_t overlay_texture_height_ = 0;
    std::int64_t uploaded_serial_ = -1;
    // The part of that picture the texture holds: all of it that shows.
    OverlayBox uploaded_box_;
    SDL_GPUTransferBuffer* overlay_transfer_ = nullptr;
    std::uint32_t overlay_transfer_capacity_ = 0;
    SDL_GPUBuffer* overlay_vertices_ = nullptr;
    // The overlay's box laid over the scene on the processor, in the
    // target's format, and what it was laid from: the overlay's serial and
    // the scene target's.
    SDL_GPUTexture* laid_texture_ = nullptr;
    std::uint32_t laid_width_ = 0;
    std::uint32_t laid_height_ = 0;
    std::int64_t laid_overlay_serial_ = -1;
    std::uint64_t laid_scene_serial_ = 0;
    OverlayBox laid_box_;
    SDL_GPUGraphicsPipeline* overlay_pipeline_ = nullptr;
    SDL_GPUSampler* overlay_sampler_ = nullptr;

    // The last frame's composed picture (see show_picture_again): what went
    // into it, and the picture itself once a frame repeated it.
    struct PictureInputs {
        std::uint64_t target_serial = 0;
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        // The scene's place in the image (blit_destination).
        std::uint32_t to[4] = {0, 0, 0, 0};
        bool to_clear = false;
        const std::uint8_t* overlay_pixels = nullptr;
        std::int32_t overlay_width = 0;
        std::int32_t overlay_height = 0;
        std::int32_t overlay_pitch = 0;
        std::uint64_t overlay_serial = 0;
        bool operator==(const PictureInputs&) const = default;
    };
    bool shown_picture_known_ = false;
    PictureInputs shown_picture_;
    SDL_GPUTexture* picture_ = nullptr;  // holds the composed picture of shown_picture_ when picture_held_
    std::uint32_t picture_width_ = 0;
    std::uint32_t picture_height_ = 0;
    bool picture_held_ = false;
    std::uint64_t count_pictures_repeated_ = 0;

    // Diagnostics.
    std::uint64_t frame_counter_ = 0;
    std::uint64_t slow_last_ = 0;
    std::uint64_t slow_frame_sum_ = 0;
    std::uint64_t slow_wait_sum_ = 0;
    std::int32_t slow_frames_ = 0;
    std::int32_t slow_reports_ = 0;
    std::uint64_t count_upload_batches_ = 0;
    std::uint64_t count_scenes_ = 0;
    std::uint64_t count_passes_ = 0;
    std::uint64_t count_uploads_ = 0;
    std::uint64_t count_upload_bytes_ = 0;
    std::uint64_t count_readbacks_ = 0;
    std::uint64_t count_holds_ = 0;

    friend struct SdlRender3DTestAccess;
};

}  // namespace sdlfe
