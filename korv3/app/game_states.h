#pragma once
// The game's states as the application's stack runs them: the intro and
// attract movies, the shell around the main menu, the mission, pause,
// briefing, debriefing, salvage, the lab's preparation, the key list, the exit,
// the placeholders after a mission and the fades between states. The game has
// nineteen fixed states, held by value in one record; the ported game code
// names them by the old program's address of each state object (`id`), and the
// application by a small state number (Korv3App::state_by_id).
//
// Every state reaches the engine through the current engine facade and the
// stack through the current application; every stack change is queued.
//
// Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "draxel/qgame/app.h"
#include "draxel/qtwod/text.h"
#include "korv3/app/lab/state.h"
#include "korv3/app/shell_state.h"
#include "korv3/engine/base/menu_objects.h"

namespace korv3 {

class GameEngine;
class Korv3App;
class Store;

// The current application (null without one), as the states reach it.
Korv3App* app();

// A movie of "fmv.qrd" as the states play it; the movie module installs the
// player. Without one, no movie starts (handle 0) and the states go on as if
// it had ended.
struct MoviePlayer {
    // Makes a player and starts the section's script; 0 when nothing started.
    std::function<std::uint32_t(const char* section)> start;
    // One frame; true while the movie runs.
    std::function<bool(std::uint32_t)> step;
    // Stops (flag 0) and releases the player.
    std::function<void(std::uint32_t)> stop;
    std::function<void()> pause_music;
    std::function<void(std::int32_t)> resume_music;
};
MoviePlayer& movie_player();
// Fills the player with the engine's movie operations: the scripts of
// "fmv.qrd" played through the game's movie host.
void install_engine_movie_player(GameEngine& engine);

class AttractState : public State {
public:
    AttractState() : State("Attract State", 0x608E90) {}
    bool enter() override;
    bool frame() override;
    void leave() override;
    std::uint32_t movie = 0;
};

class IntroState : public State {
public:
    IntroState() : State("Intro State", 0x608F58) {}
    bool enter() override;
    bool frame() override;
    void leave() override;
    std::uint32_t intro = 0;
    std::uint32_t splash = 0;
};

class MainState : public ShellState {
public:
    MainState() : ShellState("Main State", 0x608F00) {}
    bool enter() override;
    bool frame() override;
    void leave() override;
    void cover(std::int32_t value) override;
    void resume(std::int32_t value) override;
    void back() override;
    float attract_timer = 60.0f;
    // The start-up's "First start" note in the boxes it takes, held until the
    // menu has been shown (frames to wait), so each box stands over the menu
    // and not a blank screen.
    std::vector<std::string> first_start_boxes;
    std::int32_t first_start_wait = 0;
};

class PauseState : public ShellState {
public:
    PauseState() : ShellState("Pause State", 0x608F48) {}
    bool enter() override;
    void leave() override;
    void back() override;
    bool has_way_back() const override { return true; }
};

class ExitState : public State {
public:
    ExitState() : State("Exit State", 0x608EF8) {}
    bool enter() override;
    bool frame() override;
};

// The state in which a mission runs: its start (first frame, music, power-up
// sound, fade-in), a frame of fixed 1/30 s steps with the remainder carried or
// of the measured frame time, the drawing in one of three view kinds, and
// Escape to pause. Its steps go through korv3::core_ops (core_state.h).
class CoreState : public State {
public:
    CoreState() : State("Core State", 0x608EC0) {}
    void set_active(bool active) override;
    bool enter() override;
    bool frame() override;
    void leave() override;
    void cover(std::int32_t value) override;
    void resume(std::int32_t value) override;

    // The view kind from the screen mode: 2 overlay, 1 second view, else 0.
    std::int32_t compute_view_kind();
    // One frame; true when it asks for the pause.
    bool run_frame();
    // The drawings' last step: the viewed vehicle's target view is stepped
    // with the frame time when `object` is that vehicle and it has one.
    static void tick_target_view(std::uint32_t object);

    std::uint32_t surfaces[3] = {};
    float elapsed = 0.0f;
    std::uint8_t in_mission = 0;
    std::int32_t view_kind = -1;
    std::uint32_t message_box = 0;
    // The screen mode last seen by the frame.
    std::int32_t last_mode = 0;

private:
    void start_sequence();
    void fixed_step_frame();
    // Steps 4 to 7 of the frame (view, drawing, Escape, message box and
    // presenting); true when it asks for the pause.
    // Whether anybody will see the frame's picture is settled around them.
    bool draw_and_present(float dt, bool fixed);
    bool draw_and_present_picture(float dt, bool fixed);
    bool pause_asked_ = false;
};

class LoadState : public ShellState {
public:
    LoadState() : ShellState("Load State", 0x608F18) {}
    std::uint32_t* movie_handle() override { return &movie; }
    // A mission armed by the facade's direct start (a --mission start) loads
    // in the state's first frame: its waynet names, then the load, which
    // launches the player when it succeeds. Any other entry loads the
    // current pilot's game: a campaign's briefing movie first (when movies
    // are allowed), then the briefing screen, under which the mission loads.
    bool enter() override;
    bool frame() override;
    void leave() override;
    // Back from the lab (4) the briefing takes up its script again; the
    // screen is redrawn whatever the value.
    void resume(std::int32_t value) override;
    // The briefing's sound bank for a game kind, world and mission ("default"
    // for a kind that has none); a mod campaign's briefing name wins.
    static std::string briefing_bank(std::int32_t kind, const std::string& world, std::int32_t mission,
                                     const char* mod_campaign_name);
    std::uint8_t first_step = 0;
    std::uint32_t movie = 0;

private:
    // After a failed mission load: to the main menu; true when it went.
    bool back_after_failed_load(GameEngine& e);
};

class PreLabState : public State {
public:
    PreLabState() : State("Pre Lab State", 0x608F38) {}
    bool enter() override;
    bool frame() override;
};

class SalvageState : public ShellState {
public:
    explicit SalvageState(std::uint32_t state_id) : ShellState("Salvage State", state_id) {}
    bool enter() override;
    void leave() override;
};

class WinState : public ShellState {
public:
    explicit WinState(std::uint32_t state_id) : ShellState("Win State", state_id) {}
    bool enter() override;
    void leave() override;
    const char* win_sound_name() override { return win_bank; }
    std::uint32_t result = 0;
    char win_bank[32] = {};
    // Set while the debriefing is of the campaign's last mission, won: its
    // CONTINUE goes to the win movie and the credits.
    std::uint8_t movie_flag = 0;
};

class KeyListState : public State {
public:
    KeyListState() : State("", 0x608EA0) {}
    bool enter() override;
    bool frame() override;
    void leave() override;
    std::uint32_t window = 0;
};

class FadeState : public State {
public:
    FadeState() : State("Fade State", 0x609888) {}
    void queued() override;
    bool enter() override;
    bool frame() override;
    void leave() override;
    // One frame of the fade; false once it has finished.
    bool step(float dt);

    std::int32_t pop_value = 0;
    std::int32_t kind = 2;
    qgame::State* next = nullptr;
    std::uint32_t saved_mode = 0;
    std::uint32_t picture = 0;
    std::int32_t direction = -1;
    std::uint16_t colour = 0;
    float duration = 2.0f;
    float progress = 0.0f;
    float spare = 1.0f;
    float rate = 0.5f;
    std::int32_t picture_kind = 0;
    // The level last drawn (0 the scene, 1 the colour).
    float level = 0.0f;

private:
    // Each 16-bit pixel's mix at the step's level, kept between steps.
    std::vector<std::uint16_t> mixes_;
};

class WinMovieState : public State {
public:
    WinMovieState() : State("Win Movie State", 0x608BE8) {}
    bool enter() override;
    bool frame() override;
    void leave() override;
    std::uint32_t movie = 0;
};

class IaDummyState : public State {
public:
    IaDummyState() : State("IA Dummy State", 0x608BD0) {}
    bool enter() override;
    bool frame() override { return false; }
};

class TrDummyState : public State {
public:
    TrDummyState() : State("TR Dummy State", 0x6098C8) {}
    bool enter() override;
    bool frame() override { return false; }
};

class MultiExitState : public State {
public:
    MultiExitState() : State("Multi-Exit State", 0x605FA8) {}
    bool enter() override;
    bool frame() override { return false; }
};

// The nineteen fixed states, in the old record's order.
struct GameStates {
    AttractState attract;
    IntroState intro;
    MainState main;
    PauseState pause;
    ExitState exit;
    CoreState core;
    LoadState load;
    PreLabState pre_lab;
    SalvageState salvage{0x608EE8};
    SalvageState salvage2{0x608BD8};
    WinState win{0x608E70};
    WinState win2{0x6099A0};
    KeyListState key_list;
    FadeState fade;
    LabState lab;
    WinMovieState win_movie;
    IaDummyState ia_dummy;
    TrDummyState tr_dummy;
    MultiExitState multi_exit;

    // The menu state the old code switches back to by its number, and that
    // number; the byte the old code reads through the facade. The rebuilt
    // menus name their states by address, so nothing sets them yet: no
    // number matches and the byte stays 0.
    qgame::State* menu_state = nullptr;
    std::int32_t menu_state_number = -1;
    std::uint8_t old_byte = 0;

    // The record, built on first use.
    static GameStates& instance();
    // Whether the record exists (without building it).
    static bool exists();
    // Deletes the record when there is one and builds a new one.
    static void virirod();
    // The fixed state whose id is `id`; null for other ids.
    State* by_id(std::uint32_t id);
};

// Sets up the fade and pushes it (kind 0) or puts it in place of the top
// (kind 2); the application's answer.
qgame::State* push_fade(qgame::State* next, std::int32_t pop_value, std::int32_t direction,
                        std::int32_t picture_kind, float duration, std::uint8_t red, std::uint8_t green,
                        std::uint8_t blue);
qgame::State* start_fade(qgame::State* next, std::int32_t pop_value, std::int32_t direction,
                         std::int32_t picture_kind, float duration, std::uint8_t red, std::uint8_t green,
                         std::uint8_t blue);

// Pushes the state that the ported code names by `handle`; a handle that
// names no state is reported and changes nothing.
void push_state_handle(std::uint32_t handle, std::int32_t value);

// The start-up's note for the main menu ("First start"): written at most once
// per start, shown and emptied by the main menu's first entry; empty when none.
std::string& first_start_note();

// The note's texts, one a box: the whole note when a box's message holds it
// (at most `limit` bytes), else its notes (parted by a blank line) gathered
// into as few texts as hold them, a note longer than that broken after the
// last sentence, line or word that fits.
std::vector<std::string> first_start_boxes_of(const std::string& note,
                                              std::size_t limit = qtwod::kTextCapacity - 1);

// The main state's pick of --entry-pilot after a restart from the mods
// screens: the known pilot of that name, else the main game's pilot brought
// into the campaign; null when neither. Logs the outcome.
class PilotFile;
PilotFile* pick_entry_pilot(const std::string& name);

// Joins the entry's campaign seams to the mods' campaigns: a mod campaign
// entry plays the mounted campaign file, and the main menu reached without
// one leaves the mod campaign being played.
void join_mod_campaigns(StartEntry& entry);

}  // namespace korv3
