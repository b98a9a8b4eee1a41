#pragma once
// Shared libraries loaded while the program runs, for a part that only some
// runs need (the movie decoder): its libraries and everything they pull in
// are then loaded when it is first used rather than at every start.

#include <memory>
#include <string>
#include <string_view>

namespace platform::os {

class SharedLibrary {
public:
    virtual ~SharedLibrary() = default;
    // The address of the symbol named, or null when the library has none.
    virtual void* symbol(const char* name) const = 0;
};

// The file name the system gives version `major` of the library `name`
// ("avcodec", 59: libavcodec.so.59, avcodec-59.dll, libavcodec.59.dylib).
std::string shared_library_file(std::string_view name, int major);

// Loads a library by its file name from the system's usual places, keeping its
// symbols to itself (they resolve nothing of libraries loaded later). Null with
// the system's reason in `error` when it cannot be loaded. The library stays
// loaded for the life of the process.
std::unique_ptr<SharedLibrary> load_shared_library(const std::string& file, std::string& error);

// Keeps the system's game controller library loaded until the process ends,
// whoever else loads and unloads it; nothing where the system has none. Called
// before SDL starts its joysticks: SDL unloads the library when they stop,
// while a thread of the library's own may still be running in it, which then
// runs code no longer there and breaks the program at its end.
void keep_controller_library_loaded();

}  // namespace platform::os
