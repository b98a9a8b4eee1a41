/*
 * Runs three small viewers as application states: a free camera over a world, one dialog, and one
 * movie. Each prepares its subject in `enter`, works one step per `frame` until that returns true,
 * and lets go in `leave` or its destructor. A failed load is printed, sets `failed_` and makes
 * `enter` return false. The flying viewer goes through `load_debug_mission`, whose steps build on
 * one another, and moves its camera with `fly_step`. Pictures from all three end in
 * `write_pixels_bmp`, which reads the global pixel format, so that format must match the pixels it
 * is given.
 */
#include "sdlfe/viewers/debug_viewers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "draxel/qclass/list.h"
#include "draxel/qclass/qbd.h"
#include "draxel/qclass/small_nodes.h"
#include "draxel/qimage/texture_archive.h"
#include "draxel/qimage/texture_slots.h"
#include "draxel/qin/input_state.h"
#include "draxel/qin/keyboard.h"
#include "draxel/qmodel/camera_draw.h"
#include "draxel/qmodel/environment.h"
#include "draxel/qpaths/mounts.h"
#include "draxel/qreader/entries.h"
#include "draxel/qreader/lookup.h"
#include "draxel/qreader/node.h"
#include "draxel/qsnd/cd_music.h"
#include "draxel/qtwod/control.h"
#include "draxel/qtwod/dialog.h"
#include "draxel/qtwod/image.h"
#include "draxel/qtwod/text.h"
#include "draxel/qvideo/clip.h"
#include "draxel/qvideo/fog.h"
#include "draxel/qvideo/output.h"
#include "draxel/qvideo/pipeline.h"
#include "draxel/qvideo/surface16.h"
#include "draxel/qvideo/texture.h"
#include "korv3/app/korv3_app.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/engine/media/scene_calls.h"
#include "korv3/engine/media/screenshot.h"
#include "korv3/engine/mission/mission_world.h"
#include "platform/os/regular_file.h"
#include "platform/os/utf8_path.h"
#include "platform/render3d.h"
#include "platform/shown_path.h"

namespace sdlfe {

namespace {

// The old key codes the viewers read.
constexpr std::int32_t kKeyEscape = 1;
constexpr std::int32_t kKeyQ = 16;
constexpr std::int32_t kKeyW = 17;
constexpr std::int32_t kKeyE = 18;
constexpr std::int32_t kKeyP = 25;
constexpr std::int32_t kKeyA = 30;
constexpr std::int32_t kKeyS = 31;
constexpr std::int32_t kKeyD = 32;
constexpr std::int32_t kKeyLeftShift = 42;
constexpr std::int32_t kKeyRightShift = 54;
constexpr std::int32_t kKeyUp = 200;
constexpr std::int32_t kKeyLeft = 203;
constexpr std::int32_t kKeyRight = 205;
constexpr std::int32_t kKeyDown = 208;

// Radians, a little under a quarter turn (about 1.571). The camera cannot tip over the vertical,
// and the cosine of the pitch stays above zero, about 0.07 at the limit.
constexpr float kPitchLimit = 1.5f;
// Radians for each unit of mouse movement: a movement of 100 turns the view by 0.4.
constexpr float kMouseTurn = 0.004f;
// Radians per second, since it is multiplied by the frame's time step.
constexpr float kKeyTurn = 1.5f;
constexpr float kSlowSpeed = 300.0f;
constexpr float kFastSpeed = 2000.0f;
constexpr std::int32_t kMusicRestart = 6;
// Frames between camera lines while P is held, so that a held key does not print on every frame.
constexpr std::uint32_t kCameraLineEvery = 15;

// Either bit is enough, so a key counts from the poll that saw it go down and on through the polls
// that find it held.
bool key_held(std::int32_t code) {
    return (qin::key_state(code) & (qin::kWentDown | qin::kHeld)) != 0;
}

// Lets opposite keys be subtracted: both held gives 1 - 1 = 0, no movement.
float unit(bool on) {
    return on ? 1.0f : 0.0f;
}

// Built with backslashes, as the game's own paths are: world `w1` and `reader.qbd` give
// `qbd\w1\reader.qbd`.
std::string qbd_path(const std::string& world, const char* file) {
    return "qbd\\" + world + "\\" + file;
}

// The variant world.qrd names first: the first block's first key, or m1 when
// that block lists it among its keys; empty for a file of another shape.
std::string first_variant(const qrdr::Node* file) {
    if (file == nullptr || file->type != qrdr::kList || file->value.list == nullptr) return {};
    // A list is an array whose element 0 holds the element count, itself included; the members
    // start at index 1. A count below 2 is therefore an empty list.
    const qrdr::Node* outer = file->value.list;
    if (outer[0].value.i < 2 || outer[1].type != qrdr::kList || outer[1].value.list == nullptr) return {};
    const qrdr::Node* inner = outer[1].value.list;
    const std::int32_t count = inner[0].value.i;
    if (count < 2 || inner[1].type != qrdr::kText || inner[1].value.text == nullptr) return {};
    // Keys and values alternate, so the keys sit at odd indexes. With a count of 5 the loop looks
    // at 1 and 3 and passes over the values at 2 and 4.
    for (std::int32_t i = 1; i < count; i += 2) {
        if (inner[i].type == qrdr::kText && inner[i].value.text != nullptr &&
            std::string(inner[i].value.text) == "m1")
            return "m1";
    }
    // The text is copied into the returned string, so the caller may free the tree straight
    // afterwards.
    return inner[1].value.text;
}

}  // namespace

// Moves the camera by one frame: first the turns, then the move along the new direction. At yaw 0
// and pitch 0 forward is +z and right is -x. A positive pitch looks down, so flying forward then
// lowers the height. Sideways movement stays level whatever the pitch, and rise and fall follow
// the world's vertical axis.
void fly_step(FlyCamera& camera, const FlyControls& c, float dt) {
    if (c.looking) {
        // Mouse movement is already an amount per frame, so it is not scaled by `dt` as the key
        // turns are.
        camera.yaw += c.mouse_x * kMouseTurn;
        camera.pitch = std::clamp(camera.pitch + c.mouse_y * kMouseTurn, -kPitchLimit, kPitchLimit);
    }
    camera.yaw += (unit(c.turn_right) - unit(c.turn_left)) * dt * kKeyTurn;
    camera.pitch =
        std::clamp(camera.pitch + (unit(c.turn_down) - unit(c.turn_up)) * dt * kKeyTurn, -kPitchLimit, kPitchLimit);
    // With a `dt` of 0.02 this is 6 units at the slow speed and 40 at the fast one.
    const float step = dt * (c.fast ? kFastSpeed : kSlowSpeed);
    const float forward = unit(c.forward) - unit(c.back);
    const float side = unit(c.right) - unit(c.left);
    const float rise = unit(c.up) - unit(c.down);
    const float sy = std::sin(camera.yaw);
    const float cy = std::cos(camera.yaw);
    const float sp = std::sin(camera.pitch);
    const float cp = std::cos(camera.pitch);
    camera.position[0] += forward * sy * cp * step;
    camera.position[0] -= side * cy * step;
    camera.position[1] -= forward * sp * step;
    camera.position[1] += rise * step;
    camera.position[2] += forward * cy * cp * step;
    camera.position[2] += side * sy * step;
}

// Picks a track number, with 0 for no music. A `cd_switch` from 1 to `tracks` - 1 is taken as it
// is. Otherwise 2 to 5 tracks go by the mission, and 6 or more by the random number. With 0 or 1
// tracks no case applies, and the result is 0.
std::int32_t fly_music_track(std::int32_t tracks, std::int32_t cd_switch, std::int32_t mission,
                             std::uint32_t random) {
    std::int64_t track = 0;
    if (cd_switch > 0 && cd_switch < tracks) {
        track = cd_switch;
    } else if (tracks >= 2 && tracks <= 5) {
        // The remainder keeps C's sign, as the old arithmetic did.
        track = static_cast<std::int64_t>(mission) % (tracks - 1) + 2;
    } else if (tracks >= 6) {
        // With 8 tracks and random 20: 20 % 8 is 4, plus 1 gives track 5, so the range is 1 to
        // `tracks`.
        track = static_cast<std::int64_t>(random % static_cast<std::uint32_t>(tracks)) + 1;
    }
    return track > 0 ? static_cast<std::int32_t>(track) : 0;
}

// Loads one world for viewing and returns an empty string on success, or the reason it failed. An
// empty `variant` is filled in with the one chosen from the file. What `params` receives belongs
// to the caller, who must call its `release`. A failure part of the way leaves the global state
// set up to that point, and the next call begins by resetting it.
std::string load_debug_mission(const std::string& world, std::string& variant, platform::Render3D* renderer,
                               std::int32_t width, std::int32_t height, korv3::WorldParams& params) {
    // The engine's per-world state starts empty.
    korv3::mission_scene_reset();
    // These resets come before the world file is read, since that read fills the same global lists
    // and tables that the code below searches.
    qimg::clear_textures();
    korv3::mission_models_reset();
    qvid::set_fog_switch(0);
    qvid::set_pixel_format(5, 6, 5);

    // The world file comes first: the camera and the windows looked up below are entries it puts
    // on the global lists.
    const std::string world_file = qbd_path(world, "draxel.qbd");
    if (qcls::qbd_read(world_file.c_str()) != 0)
        return "could not read " + platform::shown_game_path(world_file);
    const qcls::ListEntry* camera = qcls::list_head(qcls::kListCamera);
    if (camera == nullptr || camera->node == nullptr)
        return "no camera in " + platform::shown_game_path(world_file);
    // Every window on the list gets the size of the viewer's canvas, in place of what the file
    // gave it. Entries without a node are passed over.
    for (const qcls::ListEntry* w = qcls::list_head(qcls::kListWindow); w != nullptr; w = w->next) {
        if (w->node != nullptr) (void)qcls::window_set_resolution(w->node, width, height);
    }
    // A null renderer is allowed; the rest of the load goes on without one.
    if (renderer != nullptr) renderer->set_viewport(0, 0, width, height);

    qimg::texture_load_state().reset();
    // The folders are taken once before the loops, which themselves add mounts. All the world's
    // own folders are added before the shared `qbd` ones.
    const korv3::Mounts mounts = korv3::mount_list();
    for (const std::string& folder : mounts.folders) korv3::add_mount(folder + "/qbd/" + world);
    for (const std::string& folder : mounts.folders) korv3::add_mount(folder + "/qbd");
    // Both archive lists are emptied so that archives of an earlier load are not searched, then
    // filled again through the mounts just added.
    qimg::archive_list(0).clear();
    qimg::archive_list(1).clear();
    (void)qimg::add_texture_archive("texture", 0, true);
    (void)qimg::add_texture_archive("mechtex", 0, true);
    (void)qimg::add_image_archive(true);

    // Drawing: the renderer through the video module, the viewer's camera table.
    qvid::reset_pipeline();
    qvid::set_render3d(renderer);
    // The mission's texture hooks, and the world's textures read from the
    // archives and handed to the renderer, as a mission loads them.
    qvid::install_texture_hooks();
    // Has to follow both the archives and the hooks above: the textures are read from the first
    // and handed on through the second.
    qimg::load_group(-1);
    qvid::install_draw_ops();
    qvid::bind_clip_buffers();
    qmod::drawing_reset();
    korv3::fill_viewer_camera_table();
    korv3::fill_viewer_puffer_host();

    // The reader archives of an earlier load are closed before this world's is opened, so that
    // `world.qrd` below is looked up in the right one.
    qrdr::archives_close(true);
    qrdr::archives_reset();
    const std::string reader = qbd_path(world, "reader.qbd");
    if (!qrdr::archive_open(reader.c_str(), true))
        return "could not open " + platform::shown_game_path(reader);
    // Only when the caller named no variant. A missing `world.qrd` and one of an unexpected shape
    // both leave `variant` empty and end in the same message.
    if (variant.empty()) {
        qrdr::Node* blocks = qrdr::load_entry("world.qrd");
        variant = first_variant(blocks);
        if (blocks != nullptr) qrdr::free_node(blocks);
        if (variant.empty()) return "no world.qrd blocks in " + reader;
    }

    // `found` tells a block that is missing from one that was read; without it a mistyped variant
    // would go on with unfilled parameters.
    bool found = false;
    korv3::mission_world_params_read(params, "world.qrd", variant.c_str(), &found);
    if (!found) return "no block " + variant + " in world.qrd";
    // The world's data is read here as its environment record, for the log line alone. A null
    // pointer prints as fog off and zeros.
    const auto* env = static_cast<const qmod::Environment*>(params.data);
    std::fprintf(stderr, "world.qrd %s: fog %s, range %g..%g, altitude %g..%g, sky %s\n", variant.c_str(),
                 env != nullptr && env->fog_present != 0 ? "on" : "off",
                 env != nullptr ? static_cast<double>(env->fog_range[0]) : 0.0,
                 env != nullptr ? static_cast<double>(env->fog_range[1]) : 0.0,
                 env != nullptr ? static_cast<double>(env->fog_altitude[0]) : 0.0,
                 env != nullptr ? static_cast<double>(env->fog_altitude[1]) : 0.0,
                 // The environment record names no sky of its own.
                 "-");
    return {};
}

// Writes 16-bit pixels as a BMP file. The bit counts come from the global pixel format, so a
// caller whose pixels are in another layout must set that first, as `write_frame_bmp` does.
bool write_pixels_bmp(const std::string& path, std::int32_t width, std::int32_t height,
                      const std::vector<std::uint16_t>& pixels) {
    korv3::BmpImage image;
    const qvid::PixelFormat& format = qvid::pixel_format_record();
    image.red_bits = static_cast<std::uint32_t>(format.red_bits);
    image.green_bits = static_cast<std::uint32_t>(format.green_bits);
    image.blue_bits = static_cast<std::uint32_t>(format.blue_bits);
    korv3::convert_bmp(image, width, height, pixels);
    std::string bytes(54, '\0');
    // The converted header is laid down whole, and the fields below are then written over it; the
    // other order would lose them.
    std::copy(image.header, image.header + 54, bytes.begin());
    bytes[0] = 'B';
    bytes[1] = 'M';
    const auto size = static_cast<std::uint32_t>(54 + image.pixels.size());
    // The file size, lowest byte first. With 921600 bytes of pixels it is 921654, or 0x000E1036,
    // stored as 36 10 0E 00.
    for (int i = 0; i < 4; ++i) bytes[static_cast<std::size_t>(2 + i)] = static_cast<char>((size >> (8 * i)) & 0xFF);
    // The offset of the pixels, straight after the header. It fits in the lowest byte of its
    // field.
    bytes[10] = 54;
    bytes.append(image.pixels.begin(), image.pixels.end());
    return platform::replace_file(platform::u8path(path), bytes, ".part");
}

// Saves what the renderer has drawn. An unreadable or empty frame, or one with fewer pixels than
// its size calls for, returns false before the pixel format is touched.
bool write_frame_bmp(platform::Render3D& renderer, const std::string& path) {
    std::vector<std::uint32_t> frame;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    if (!renderer.read_frame(frame, width, height) || width == 0 || height == 0 ||
        frame.size() < static_cast<std::size_t>(width) * height)
        return false;
    // The frame's own colours in the 5-6-5 form the BMP writer converts.
    const qvid::PixelFormat kept = qvid::pixel_format_record();
    qvid::set_pixel_format(5, 6, 5);
    std::vector<std::uint16_t> pixels(static_cast<std::size_t>(width) * height);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        const std::uint32_t p = frame[i];
        // Red is in bits 16 to 23, green in 8 to 15 and blue in 0 to 7, and the low bits of each
        // are dropped. 0xFF8040 becomes red 31, green 32 and blue 8, which pack to 0xFC08.
        pixels[i] = static_cast<std::uint16_t>((((p >> 16) & 0xFF) >> 3) << 11 | (((p >> 8) & 0xFF) >> 2) << 5 |
                                               ((p & 0xFF) >> 3));
    }
    const bool written =
        write_pixels_bmp(path, static_cast<std::int32_t>(width), static_cast<std::int32_t>(height), pixels);
    // Put back whether or not the file was written, so that the next frame's drawing finds the
    // format it had.
    qvid::set_pixel_format(kept.red_bits, kept.green_bits, kept.blue_bits);
    return written;
}

// Saves the engine's 16-bit canvas. The pixels are taken to be in the current format, so none is
// set here.
bool write_canvas_bmp(korv3::GameEngine& engine, const std::string& path) {
    std::vector<std::uint16_t> pixels(engine.canvas().begin(), engine.canvas().end());
    for (std::uint16_t& p : pixels) {
        // The colour key marks see-through pixels and would show as a false colour, so it is saved
        // as black. Only the copy is changed, not the canvas.
        if (p == korv3::GameEngine::kColourKey) p = 0;
    }
    return write_pixels_bmp(path, static_cast<std::int32_t>(engine.canvas_width()),
                            static_cast<std::int32_t>(engine.canvas_height()), pixels);
}

// A picture that was not written also sets `failed_`, so the run counts as failed even though the
// viewer itself ended normally.
void ViewerState::report_shot(const std::string& path, std::int64_t frame, bool written) {
    if (written) {
        std::printf("kv3: wrote %s (frame %lld)\n", path.c_str(), static_cast<long long>(frame));
    } else {
        std::printf("kv3: %s not written (frame %lld): the picture could not be taken or saved\n", path.c_str(),
                    static_cast<long long>(frame));
        failed_ = true;
    }
    std::fflush(stdout);
}

// ---- The flying viewer.

DebugMissionState::DebugMissionState(korv3::GameEngine& engine, SdlInput* input, platform::Render3D* renderer,
                                     FlyConfig config)
    : ViewerState("Debug Mission State", 0),
      engine_(engine),
      input_(input),
      renderer_(renderer),
      config_(std::move(config)) {
    camera_.position = config_.position;
    camera_.yaw = config_.yaw;
    camera_.pitch = config_.pitch;
}

DebugMissionState::~DebugMissionState() {
    // `release` stays null when no load got as far as filling the parameters.
    if (params_.release != nullptr) params_.release(params_);
}

bool DebugMissionState::enter() {
    // The world and the sound banks are loaded on the first entry only. The sound and the music
    // below start again on each entry, because `leave` stops them.
    if (!loaded_) {
        const std::string error =
            load_debug_mission(config_.world, config_.variant, renderer_, static_cast<std::int32_t>(engine_.canvas_width()),
                               static_cast<std::int32_t>(engine_.canvas_height()), params_);
        if (!error.empty()) {
            std::fprintf(stderr, "kv3: --mission %s: %s\n", config_.world.c_str(), error.c_str());
            std::fflush(stderr);
            failed_ = true;
            return false;
        }
        loaded_ = true;
        (void)korv3::add_camera_sound_calls();
        (void)engine_.load_sound_bank("common");
        (void)engine_.load_sound_bank("mech");
    }
    sound_ = engine_.find_sound("mech_powerup");
    // Sound number 0 means not found. It is reported, and the viewer runs on without it.
    if (sound_ != 0) {
        engine_.play_sound(sound_, 1.0f);
    } else {
        std::fputs("kv3: mech_powerup is not in the loaded sound sets\n", stderr);
    }
    // The cast gives null when there is no application or it is of another kind, and the switch
    // then counts as 0, which leaves the choice to the track count.
    const auto* app = dynamic_cast<const korv3::Korv3App*>(qgame::App::instance());
    const std::int32_t track =
        fly_music_track(engine_.music_track_count(), app != nullptr ? app->cd_switch() : 0, config_.mission,
                        static_cast<std::uint32_t>(engine_.random_number()));
    if (track > 0) {
        engine_.play_track(track, kMusicRestart);
        std::printf("kv3: music track %d: %s\n", track, qsnd::music_track_path(track).c_str());
    } else {
        std::printf("kv3: no music (put the disc's tracks in music/trackNN.ogg, docs/program.md)\n");
    }
    // The load may have filled in `variant`, so the line names the one in use even when none was
    // asked for.
    std::printf(
        "kv3: mission %s%s%s running: W/S/A/D move, Q/E down/up, arrows turn, Shift fast, right mouse button "
        "looks, P prints the camera, Escape quits\n",
        config_.world.c_str(), config_.variant.empty() ? "" : " ", config_.variant.c_str());
    std::fflush(stdout);
    return true;
}

// One frame: keys and mouse, camera, sound, drawing, then the picture if one is due. Returning
// true ends the viewer, which happens on Escape, after the picture, or when the frame limit is
// reached.
bool DebugMissionState::frame() {
    // Polled before any key is read, so that the controls below are those of this frame.
    qin::poll(false);
    if (key_held(kKeyEscape)) return true;
    const float dt = engine_.frame_step();
    FlyControls controls;
    const qin::MouseRecord& mouse = qin::input_state().mouse;
    controls.mouse_x = static_cast<float>(mouse.dx);
    controls.mouse_y = static_cast<float>(mouse.dy);
    controls.looking = qin::mouse_button(2) != 0;
    controls.turn_up = key_held(kKeyUp);
    controls.turn_down = key_held(kKeyDown);
    controls.turn_left = key_held(kKeyLeft);
    controls.turn_right = key_held(kKeyRight);
    controls.fast = key_held(kKeyLeftShift) || key_held(kKeyRightShift);
    controls.forward = key_held(kKeyW);
    controls.back = key_held(kKeyS);
    controls.left = key_held(kKeyA);
    controls.right = key_held(kKeyD);
    controls.down = key_held(kKeyQ);
    controls.up = key_held(kKeyE);
    fly_step(camera_, controls, dt);
    // Tested before the count goes up, so lines come at counts 0, 15, 30 and so on: four a second
    // at 60 frames a second. The angles are turned from radians into degrees for printing.
    if (key_held(kKeyP) && frame_count_ % kCameraLineEvery == 0) {
        std::printf("kv3: --pos %.1f %.1f %.1f --look %.1f %.1f\n", static_cast<double>(camera_.position[0]),
                    static_cast<double>(camera_.position[1]), static_cast<double>(camera_.position[2]),
                    static_cast<double>(camera_.yaw / kDegree), static_cast<double>(camera_.pitch / kDegree));
    }
    engine_.sound_frame(0, true);
    ++frame_count_;
    // The count has already gone up, so a `shot_frame` of 1 means the first frame drawn. The
    // picture is taken after the drawing below.
    const bool shot = !config_.shot_file.empty() && frame_count_ == static_cast<std::uint32_t>(config_.shot_frame);
    korv3::draw_debug_view(camera_.position.data(), camera_.yaw, camera_.pitch, renderer_, -1.0f);
    if (shot) {
        // Without a renderer there is nothing to read, and the picture is reported as not written.
        const bool written = renderer_ != nullptr && write_frame_bmp(*renderer_, config_.shot_file);
        report_shot(config_.shot_file, static_cast<std::int64_t>(frame_count_), written);
        return true;
    }
    // A limit of 0 or less means no limit. With 3, the third frame is the last.
    return config_.frames > 0 && frame_count_ >= static_cast<std::uint32_t>(config_.frames);
}

void DebugMissionState::leave() {
    engine_.music_stop();
    if (sound_ != 0) engine_.stop_sound(sound_);
    // Cleared so that a second `leave` does not stop a sound that is no longer ours.
    sound_ = 0;
}

// ---- The dialog viewer.

DebugDialogState::DebugDialogState(korv3::GameEngine& engine, SdlInput* input, platform::Render3D* renderer,
                                   std::string file, std::string section, std::string shot_file,
                                   std::int32_t shot_frame)
    : ViewerState("Debug Dialog State", 0),
      engine_(engine),
      input_(input),
      renderer_(renderer),
      file_(std::move(file)),
      name_(std::move(section)),
      shot_file_(std::move(shot_file)),
      shot_frame_(shot_frame) {}

// The bound objects go first, while the dialog that was given pointers to them still exists. The
// members' own destruction would follow their declaration order instead.
DebugDialogState::~DebugDialogState() {
    bound_.clear();
    // The dialog keeps its file's tree until it is told to let it go.
    if (dialog_) dialog_->close_file();
    dialog_.reset();
}

// Makes an object for each entry of one list in the dialog's section and binds it by name. A
// section without that list, or with something else under the key, binds nothing. `bound_` owns
// the objects and the dialog gets plain pointers, which stay good when `bound_` grows because each
// object has its own allocation.
void DebugDialogState::bind_list(const char* key) {
    const qrdr::Node* list = dialog_->section != nullptr ? qrdr::find_value(dialog_->section, key) : nullptr;
    if (list == nullptr || list->type != qrdr::kList || list->value.list == nullptr) return;
    const qrdr::Node* items = list->value.list;
    const std::int32_t count = items[0].value.i;
    const bool buttons = std::string(key) == "BUTTONS";
    // Names and values alternate from index 1. With a count of 5 the pairs are 1 and 2, then 3 and
    // 4. A last name without a value is left out, because `i + 1` would reach the count.
    for (std::int32_t i = 1; i + 1 < count; i += 2) {
        const qrdr::Node& pair_key = items[i];
        const qrdr::Node& value = items[i + 1];
        if (pair_key.type != qrdr::kText || pair_key.value.text == nullptr) continue;
        const char* bound_name = pair_key.value.text;
        if (buttons) {
            std::unique_ptr<qtwod::Control> control;
            // The entry's own keys decide the kind of object: `CHECKED` makes a check button, and
            // otherwise it is a plain control. The other list uses `TEXT` in the same way to tell
            // text from an image.
            if (qrdr::find_value_silent(&value, "CHECKED", 1) != nullptr) {
                control = std::make_unique<qtwod::CheckButton>();
            } else {
                control = std::make_unique<qtwod::Control>();
            }
            (void)dialog_->BindButton(control.get(), bound_name);
            bound_.push_back(std::move(control));
        } else {
            std::unique_ptr<qtwod::Object2D> primitive;
            if (qrdr::find_value_silent(&value, "TEXT", 1) != nullptr) {
                primitive = std::make_unique<qtwod::Text>();
            } else {
                primitive = std::make_unique<qtwod::Image>(false);
            }
            (void)dialog_->BindPrimitive(primitive.get(), bound_name);
            bound_.push_back(std::move(primitive));
        }
    }
}

bool DebugDialogState::enter() {
    // The load runs once. A later entry finds the dialog kept by `leave` and only makes it active
    // again.
    if (!dialog_) {
        qimg::texture_load_state().reset();
        // The mounts and the image archive must be in place before the dialog is loaded, as its
        // pictures are looked up through them.
        const korv3::Mounts mounts = korv3::mount_list();
        for (const std::string& folder : mounts.folders) korv3::add_mount(folder + "/qbd");
        qimg::archive_list(0).clear();
        qimg::archive_list(1).clear();
        (void)qimg::add_image_archive(true);
        engine_.lock_screen();
        engine_.clear_canvas();
        bound_.clear();
        dialog_ = std::make_unique<qtwod::Dialog>();
        if (!dialog_->load(file_.c_str(), name_.c_str(), false)) {
            std::fprintf(stderr, "kv3: --dialog %s %s: not found\n", file_.c_str(), name_.c_str());
            std::fflush(stderr);
            // Dropped so that `dialog_` being set always means a loaded dialog, which `frame`,
            // `leave` and the next `enter` go by.
            dialog_.reset();
            failed_ = true;
            return false;
        }
        // Only after the load, since the lists are read from the section it found.
        bind_list("BUTTONS");
        bind_list("PRIMITIVES");
        std::printf("kv3: dialog %s %s: %zu objects bound; Escape quits\n", file_.c_str(), name_.c_str(),
                    bound_.size());
        std::fflush(stdout);
    }
    dialog_->set_active(1);
    return true;
}

bool DebugDialogState::frame() {
    // Read before this frame's poll, so it goes by the key state that earlier polling left.
    if (key_held(kKeyEscape)) return true;
    qin::poll(false);
    engine_.sound_frame(0, false);
    // The dialog is updated between the lock and the unlock, and the canvas is presented only
    // after the unlock.
    engine_.lock_screen();
    if (dialog_) dialog_->update(engine_.frame_step());
    ++frame_count_;
    engine_.unlock_screen(0, 0, 0);
    engine_.present_frame(0, 1, 1);
    // The count is already up, so 1 is the first frame shown. The canvas is saved after it has
    // been presented.
    if (!shot_file_.empty() && frame_count_ == static_cast<std::uint32_t>(shot_frame_)) {
        report_shot(shot_file_, static_cast<std::int64_t>(frame_count_), write_canvas_bmp(engine_, shot_file_));
        return true;
    }
    return false;
}

void DebugDialogState::leave() {
    // Only made inactive: the dialog and its bound objects stay for the next entry or the
    // destructor.
    if (dialog_) dialog_->set_active(0);
}

// ---- The movie viewer.

DebugMovieState::DebugMovieState(korv3::GameEngine& engine, platform::Render3D* renderer, std::string movie,
                                 std::string shot_file, std::int32_t shot_frame, std::int32_t frames)
    : ViewerState("Debug Movie State", 0),
      engine_(engine),
      renderer_(renderer),
      movie_(std::move(movie)),
      shot_file_(std::move(shot_file)),
      shot_frame_(shot_frame),
      frames_(frames) {}

DebugMovieState::~DebugMovieState() {
    // For a viewer destroyed without `leave`; `leave` and a failed `enter` both set the handle to
    // 0.
    if (handle_ != 0) engine_.movie_destroy(handle_);
}

bool DebugMovieState::enter() {
    handle_ = engine_.movie_create();
    // The player's window is the game's once the application has opened one.
    if (qgame::App* app = qgame::App::instance(); app != nullptr && app->window() != 0) {
        // Window number 0 means there is none yet, and the movie is then left without one.
        if (const std::uint32_t screen = engine_.window_number(); screen != 0)
            engine_.movie_set_window(handle_, static_cast<std::int32_t>(screen));
    }
    const std::int32_t steps = engine_.movie_load(handle_, "fmv.qrd", movie_.c_str());
    // Differs from the old game: a name fmv.qrd has no script for (no steps loaded) is said and
    // ends the run with 1, rather than showing nothing and ending as a success.
    if (steps == -1 || steps == 0) {
        if (steps == -1)
            std::fprintf(stderr, "kv3: --movie %s: no fmv.qrd\n", movie_.c_str());
        else
            std::fprintf(stderr, "kv3: --movie %s: fmv.qrd has no movie script of that name\n", movie_.c_str());
        std::fflush(stderr);
        engine_.movie_destroy(handle_);
        // Zeroed with the destroy, so that neither `leave` nor the destructor destroys the same
        // movie again.
        handle_ = 0;
        failed_ = true;
        return false;
    }
    // The engine's count runs from before this viewer, so the starting value is kept and `frame`
    // counts from it.
    start_frame_ = static_cast<std::uint32_t>(engine_.frames_presented());
    // Reset before the start, so that the closing line in `frame` tells of this movie alone.
    engine_.movie_frames_drawn = 0;
    engine_.movie_last_frame = -1;
    engine_.movie_frame_count = 0;
    (void)engine_.movie_start(handle_);
    return true;
}

bool DebugMovieState::frame() {
    engine_.input_update(0, 0, 0);
    const auto shown = [this] {
        // Unsigned subtraction stays right when the counter wraps: from 4294967290 to 5 gives 11.
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(engine_.frames_presented()) - start_frame_);
    };
    // Any answer other than 1 ends the movie, and so does having no handle.
    const bool running = handle_ != 0 && engine_.movie_step(handle_) == 1;
    // At or past the wanted frame, not exactly on it: one step need not present exactly one frame,
    // and an equality test could miss it.
    if (!shot_file_.empty() && shown() >= shot_frame_) {
        report_shot(shot_file_, shot_frame_, write_canvas_bmp(engine_, shot_file_));
        return true;
    }
    ++frames_run_;
    // Differs from the old game: --frames ends the viewer too, so that an
    // unattended run of a movie that never ends still ends.
    if (running && (frames_ <= 0 || frames_run_ < frames_)) return false;
    std::printf("kv3: movie %s: %d frames shown, %d drawn, the last %d of %d\n", movie_.c_str(), shown(),
                engine_.movie_frames_drawn, engine_.movie_last_frame, engine_.movie_frame_count);
    std::fflush(stdout);
    return true;
}

void DebugMovieState::leave() {
    if (handle_ == 0) return;
    // Stopped before it is destroyed, as the viewer may be left on its frame limit or after a
    // picture with the movie still running.
    engine_.movie_stop(handle_, false);
    engine_.movie_destroy(handle_);
    handle_ = 0;
}

}  // namespace sdlfe
