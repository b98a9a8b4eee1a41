#include <fcntl.h>
#include <unistd.h>

#include "sdlfe/update/child_exit.h"

namespace sdlfe::child {

// A background child gets no exit code from SDL here, so the child is started
// as an ordinary one and SDL's wait reports its code.
SDL_Process* start(SDL_PropertiesID properties) {
    return SDL_CreateProcessWithProperties(properties);
}

bool ended(SDL_Process* process, int& exit_code) {
    int code = -1;
    if (!SDL_WaitProcess(process, false, &code)) return false;
    exit_code = code;
    return true;
}

int wait(SDL_Process* process) {
    int code = -1;
    if (!SDL_WaitProcess(process, true, &code)) return -1;
    return code;
}

bool create_private_file(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

}  // namespace sdlfe::child
