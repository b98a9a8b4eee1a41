#pragma once
// The door KV3_TEST_PILOT=SEED (test builds only): the screen pilot of
// screen_pilot.h plays the run. Once a presented frame it reads the screen
// from the draw list, lets its brain decide on what the screen showed its
// reaction time before, and pushes what it does onto SDL's queue as the
// window system's keyboard and mouse events, which reach the game through
// the same pump and input as a player's. KV3_TEST_PILOT_ROUTE names the
// menus' controls it clicks in order to reach its mission from the main menu
// (comma-separated, as "INSTANTACTION,ACCEPT"); without it the run starts
// in its mission (--mission). While it fires at a target, every 1.5 s it
// also looks at the presented frame's pixels (a frame the renderer draws
// for it, also in a hidden run), to see whether the view stands before a
// wall. The run ends a second after the mission it played is over ("kv3:
// pilot: the mission is over at frame F").
//
// Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace sdlfe {

class PilotDoor {
public:
    struct Hooks {
        std::function<bool()> in_mission;  // the mission runs (or fades, or is paused)
        std::function<void(int)> end_run;  // ends the run with a status
        std::uint32_t window_id = 0;       // the window the events come from
        std::int32_t screen_width = 640;   // the 2D screen the draw list measures
        std::int32_t screen_height = 480;
        std::function<void(std::int32_t&, std::int32_t&)> screen_size;  // read again each frame when set
        // The presented frame's pixels, for the pilot's look at the view: the
        // renderer writes its next frame to the picture `path` names (a BMP),
        // and tells whether that picture is in place.
        std::function<void(const char* path)> next_picture;
        std::function<bool(const std::string& path)> picture_written;
        std::string look_path;  // where its looks are written
    };

    // Null unless the door is compiled in and KV3_TEST_PILOT is set.
    static std::unique_ptr<PilotDoor> from_environment(Hooks hooks, float frame_s);

    ~PilotDoor();
    PilotDoor(const PilotDoor&) = delete;
    PilotDoor& operator=(const PilotDoor&) = delete;

    // Once a presented frame.
    void frame();

private:
    struct State;
    explicit PilotDoor(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace sdlfe
