// The facade's sound, music and force-feedback slots: each passes to the sound
// module. Sounds, groups, sound lists and detached group lists are handed to the
// game as handles, which are dropped when what they name is freed.

#include <algorithm>
#include <vector>

#include "draxel/qsnd/cd_music.h"
#include "draxel/qsnd/sound_banks.h"
#include "draxel/qsnd/sound_config.h"
#include "draxel/qsnd/sound_groups.h"
#include "draxel/qsnd/sound_play.h"
#include "draxel/qsnd/sound_state.h"
#include "korv3/engine/base/game_clock.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/engine/options/wired_options.h"

namespace korv3 {

void GameEngine::forget_sound_handles() {
    for (void* sound : sound_handles_) drop_handle(static_cast<qsnd::Playable*>(sound));
    sound_handles_.clear();
}

// Slot 159: the start and the sound configuration, with the cue records when asked.
std::int32_t GameEngine::menu_sounds_start(std::uint32_t window, const char* file,
                                           std::uint32_t with_callback, std::int32_t) {
    if (qsnd::init(window) < 0) return 0;
    return qsnd::load_config(window, file, with_callback != 0 ? &qsnd::read_extra : nullptr, 0);
}

// Slot 188.
std::int32_t GameEngine::sound_shutdown(std::uint32_t with_callback) {
    const std::int32_t answer = qsnd::close(with_callback != 0 ? &qsnd::free_extra : nullptr);
    forget_sound_handles();
    return answer;
}

// Slot 190.
std::int32_t GameEngine::sound_stop() {
    const std::int32_t answer = qsnd::shutdown();
    qsnd::music_close();
    forget_sound_handles();
    return answer;
}

// ---- Force feedback.

// Slot 163: a new bank replaces the old one, whose handle goes with it.
std::uint32_t GameEngine::force_start() {
    if (!make_force_effects) return Engine::force_start();
    std::unique_ptr<ForceEffects> bank = make_force_effects(platform_.force);
    force_stop();
    if (bank == nullptr) return 0;
    force_bank_ = std::move(bank);
    force_bank_->install();
    return handle_for(force_bank_.get());
}

// Slot 164.
void GameEngine::force_stop() {
    if (force_bank_ == nullptr) return;
    force_bank_->uninstall();
    drop_handle(force_bank_.get());
    force_bank_.reset();
}

// Slot 165.
void GameEngine::set_spring(std::int32_t, std::int32_t on) {
    if (force_bank_ != nullptr) force_bank_->spring(on == 1);
}

// ---- Music.

// Slot 319.
std::int32_t GameEngine::music_track_count() {
    const qsnd::CdState& cd = qsnd::cd_state();
    return (cd.flags & qsnd::kCdOpen) != 0 ? cd.track_count : 0;
}

// Slot 316.
void GameEngine::music_pause() {
    const std::int32_t mode = qsnd::cd_state().play_mode;
    if (qsnd::music_pause()) music_paused_mode_ = mode;
}

// Slot 317: the music goes on in the mode it had before the pause.
void GameEngine::music_resume() {
    (void)qsnd::music_resume(music_paused_mode_);
}

// Slot 320: remembered; played while the music is audible, else the music stops.
void GameEngine::play_track(std::int32_t track, std::int32_t mode) {
    music_track_ = track;
    music_mode_ = mode;
    if (music_audible()) {
        (void)qsnd::music_play(track, mode);
    } else {
        (void)qsnd::music_stop();
    }
}

// ---- Sounds.

// Slot 321: the module's step with the game clock's frame step.
void GameEngine::sound_frame(std::int32_t, bool advance) {
    qsnd::set_frame_time(game_clock.step, game_clock.raw_time);
    qsnd::update(0, advance ? 1 : 0);
    notice_ended_sounds();
}

// The watched copies are looked at after each step: the sound module has no
// end notice of its own, so an end is noticed at the step that finds it.
void GameEngine::watch_sound(std::uint32_t playing) {
    if (object_for_handle<qsnd::InstanceHead>(playing) == nullptr) return;
    if (std::find(watched_sounds_.begin(), watched_sounds_.end(), playing) == watched_sounds_.end())
        watched_sounds_.push_back(playing);
}

void GameEngine::notice_ended_sounds() {
    std::vector<std::uint32_t> ended;
    std::erase_if(watched_sounds_, [this, &ended](std::uint32_t h) {
        qsnd::InstanceHead* instance = object_for_handle<qsnd::InstanceHead>(h);
        if (instance != nullptr && qsnd::is_playing(instance) == 1) return false;
        ended.push_back(h);
        return true;
    });
    for (const std::uint32_t h : ended) sound_ended(h);
}

std::uint32_t& last_ended_sound() {
    static std::uint32_t value = 0;
    return value;
}

void sound_ended(std::uint32_t value) {
    last_ended_sound() = value;
}

// Slot 322.
std::uint32_t GameEngine::find_sound(const char* name) {
    qsnd::Playable* sound = name != nullptr ? qsnd::find_sound(name) : nullptr;
    if (sound == nullptr) return 0;
    sound_handles_.push_back(sound);
    return handle_for(sound);
}

// Slot 323.
void GameEngine::play_sound(std::uint32_t sound_handle, float volume) {
    if (qsnd::Playable* sound = object_for_handle<qsnd::Playable>(sound_handle))
        (void)qsnd::play(sound, volume);
}

// Slot 336: the handle names a playing copy (the 2D host hands such handles
// out); the copy's release has already dropped a handle that outlived it.
void GameEngine::stop_sound(std::uint32_t sound_handle) {
    if (qsnd::InstanceHead* playing = object_for_handle<qsnd::InstanceHead>(sound_handle))
        (void)qsnd::stop(playing);
}

// Slots 327 to 330: the sound lists.
std::uint32_t GameEngine::pause_sounds() {
    return handle_for(qsnd::snapshot_playing());
}
void GameEngine::stop_sound_list(std::uint32_t list_handle) {
    if (qsnd::Snapshot* list = object_for_handle<qsnd::Snapshot>(list_handle))
        (void)qsnd::stop_snapshot(list);
}
void GameEngine::free_sound_list(std::uint32_t list_handle) {
    qsnd::Snapshot* list = object_for_handle<qsnd::Snapshot>(list_handle);
    if (list == nullptr) return;
    drop_handle(list);
    (void)qsnd::free_snapshot(list);
}
void GameEngine::resume_sounds(std::uint32_t list_handle) {
    if (qsnd::Snapshot* list = object_for_handle<qsnd::Snapshot>(list_handle))
        (void)qsnd::resume_snapshot(list);
}

// Slots 331 to 333: the playing groups taken away and handed back.
std::uint32_t GameEngine::take_sound_queue() {
    std::unique_ptr<qsnd::GroupList> list = qsnd::detach_groups();
    if (list == nullptr) return 0;
    return handle_for(list.release());
}
void GameEngine::give_sound_queue(std::uint32_t handle) {
    qsnd::GroupList* list = object_for_handle<qsnd::GroupList>(handle);
    if (list == nullptr) return;
    drop_handle(list);
    (void)qsnd::attach_groups(std::unique_ptr<qsnd::GroupList>(list));
}
void GameEngine::free_sound_queue(std::uint32_t handle) {
    qsnd::GroupList* list = object_for_handle<qsnd::GroupList>(handle);
    if (list == nullptr) return;
    drop_handle(list);
    (void)qsnd::free_group_list(std::unique_ptr<qsnd::GroupList>(list));
}

// Slot 334: the queue emptied and the groups stopped.
void GameEngine::stop_all_sounds() {
    qsnd::stop_all();
}

// Slot 335.
std::int32_t GameEngine::load_sound_bank(const char* name) {
    return name != nullptr ? qsnd::load_bank(name) : 0;
}

}  // namespace korv3
