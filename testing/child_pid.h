#pragma once
// The process id of this process's child running the program `name`, read
// from /proc (on Windows from the system's list of processes, the name
// without its ".exe"); 0 when there is none. Tests that stop or kill a helper
// program they started use it.

#ifdef _WIN32
#include <sys/types.h>

#include <string>

namespace kv3test {

pid_t child_pid_named(const std::string& name);  // child_pid_windows.cpp

}  // namespace kv3test
#else
#include <dirent.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace kv3test {

inline pid_t child_pid_named(const std::string& name) {
    const std::string shown = "(" + name + ")";
    pid_t found = 0;
    DIR* proc = opendir("/proc");
    while (dirent* e = proc ? readdir(proc) : nullptr) {
        const pid_t pid = static_cast<pid_t>(std::atoi(e->d_name));
        if (pid <= 0) continue;
        std::ifstream stat("/proc/" + std::string(e->d_name) + "/stat");
        std::string line;
        std::getline(stat, line);
        const std::size_t close = line.rfind(')');
        if (close == std::string::npos || line.find(shown) == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 2));
        char state = 0;
        pid_t parent = 0;
        rest >> state >> parent;
        if (parent == getpid()) found = pid;
    }
    if (proc) closedir(proc);
    return found;
}

}  // namespace kv3test
#endif
