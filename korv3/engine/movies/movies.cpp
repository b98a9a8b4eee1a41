// The engine facade's movie operations: script players by handle, the
// engine's blur, the framed frame drawing into the 16-bit screen, and the
// music paused while a movie plays.

#include <memory>

#include "draxel/qfmv/host.h"
#include "draxel/qfmv/script.h"
#include "draxel/qgame/app.h"
#include "draxel/qsnd/cd_music.h"
#include "draxel/qvideo/movie_draw.h"
#include "draxel/qvideo/surface16.h"
#include "korv3/engine/base/game_engine.h"

namespace korv3 {

std::int32_t GameEngine::blur_create(std::int32_t frames, std::int32_t passes) {
    blur_ = std::make_unique<qfmv::BlurAction>(frames, passes, 3);
    return 0;
}

void GameEngine::blur_start(double time) {
    if (blur_) blur_->start(time);
}

bool GameEngine::blur_step(double time) {
    return blur_ ? blur_->step(time) : false;
}

void GameEngine::blur_finish() {
    if (!blur_) return;
    blur_->finish();
    blur_.reset();
}

std::int32_t GameEngine::movie_create() {
    auto player = std::make_unique<qfmv::Script>();
    const auto handle = static_cast<std::int32_t>(handle_for(player.get()));
    movie_players_[handle] = std::move(player);
    return handle;
}

void GameEngine::movie_set_window(std::int32_t handle, std::int32_t value) {
    if (qfmv::Script* player = object_for_handle<qfmv::Script>(static_cast<ObjectHandle>(handle)))
        player->window = value;
}

std::int32_t GameEngine::movie_load(std::int32_t handle, const char* file, const char* name) {
    qfmv::Script* player = object_for_handle<qfmv::Script>(static_cast<ObjectHandle>(handle));
    if (player == nullptr || file == nullptr) return -1;
    return player->load(file, name);
}

bool GameEngine::movie_start(std::int32_t handle) {
    qfmv::Script* player = object_for_handle<qfmv::Script>(static_cast<ObjectHandle>(handle));
    if (player == nullptr) return false;
    const std::int32_t state = qsnd::cd_state().play_mode;
    if (music_paused_by_ == 0 && state >= 2 && qsnd::music_pause()) {
        music_paused_by_ = handle;
        music_saved_state_ = state;
    }
    return player->start(qfmv::host()->time());
}

void GameEngine::movie_ended(std::int32_t handle) {
    if (handle == 0 || handle != music_paused_by_) return;
    music_paused_by_ = 0;
    qgame::App* app = qgame::App::instance();
    movie_end_state_ = app != nullptr ? app->current_state() : nullptr;
    movie_end_pending_ = true;
}

std::int32_t GameEngine::movie_step(std::int32_t handle) {
    qfmv::Script* player = object_for_handle<qfmv::Script>(static_cast<ObjectHandle>(handle));
    const std::int32_t presented = frames_presented_;
    const double now = qfmv::host()->time();
    if (player != nullptr && player->step(now)) {
        // Differs from the old game: a step with no new picture came back at
        // once, and the loop asked again thousands of times a second; the
        // run waits for the next picture's time.
        if (movie_wait) movie_wait(player->next_change(), now, frames_presented_ != presented);
        return 1;
    }
    movie_ended(handle);
    return 0;
}

void GameEngine::movie_stop(std::int32_t handle, bool discard) {
    if (qfmv::Script* player = object_for_handle<qfmv::Script>(static_cast<ObjectHandle>(handle)))
        player->stop(discard);
    movie_ended(handle);
}

void GameEngine::movie_destroy(std::int32_t handle) {
    movie_ended(handle);
    qfmv::Script* player = object_for_handle<qfmv::Script>(static_cast<ObjectHandle>(handle));
    if (player == nullptr) return;
    drop_handle(player);
    movie_players_.erase(handle);
}

void GameEngine::movie_music_check() {
    if (!movie_end_pending_) return;
    qgame::App* app = qgame::App::instance();
    qgame::State* top = app != nullptr ? app->current_state() : nullptr;
    if (top == movie_end_state_) (void)qsnd::music_resume(music_saved_state_);
    movie_end_state_ = nullptr;
    movie_end_pending_ = false;
}

void GameEngine::draw_frame16(const qvid::FrameImage& image, std::int32_t left, std::int32_t top, std::int32_t right,
                              std::int32_t bottom, std::int32_t band_top, std::int32_t band_bottom) {
    if ((image.pixels == nullptr && image.indices == nullptr) || image.width <= 0 || image.height <= 0) return;
    // From now on the 2D drawing owns the screen this frame.
    if (drawn_3d_ && !frame_taken_) frame_taken_ = true;
    (void)qvid::draw_frame16(image,
                             qvid::Screen16{canvas_.data(), static_cast<std::int32_t>(canvas_width_),
                                            static_cast<std::int32_t>(canvas_height_)},
                             left, top, right, bottom, band_top, band_bottom);
    drawn_2d_ = true;
    canvas_untouched_ = false;
}

void GameEngine::begin_draw16() {
    (void)qvid::set_surface16(canvas_.data(), static_cast<std::int32_t>(canvas_width_),
                              static_cast<std::int32_t>(canvas_height_), static_cast<std::int32_t>(canvas_width_ * 2));
}

// The scripts' four presentation flags only chose between the old screen's
// pages; the canvas is presented as a frame.
void GameEngine::present_screen16(std::int32_t, std::int32_t, std::int32_t, std::int32_t) {
    present_frame(0, 0, 0);
}

}  // namespace korv3
