#pragma once
// The GPU driver's libraries take tens of milliseconds to load and link (a
// software driver's shader compiler above all), and SDL loads them only when
// the device is made, after its video has started. A window's start loads them
// on a thread of its own while the video starts: the device then finds them in
// memory.

#include <thread>

namespace sdlfe {

class DriverPreload {
public:
    // Starts loading, unless the session asked SDL for another GPU driver.
    DriverPreload();
    // Waits for the load to end, keeping what it holds. Called before SDL's
    // device is made: the drivers' own start is not safe beside another on a
    // second thread (an instance made here while SDL made its own freed
    // memory the other still used), so only what comes before the device
    // (SDL's video start, the rest of the program's start) runs beside it.
    void finish();
    // Waits for the load to end and lets go of what it held. Once the device
    // is made the driver stays loaded for it.
    ~DriverPreload();
    DriverPreload(const DriverPreload&) = delete;
    DriverPreload& operator=(const DriverPreload&) = delete;

private:
    std::thread thread_;
    void* loader_ = nullptr;
    void* get_proc_ = nullptr;
    void* instance_ = nullptr;
};

}  // namespace sdlfe
