/*
 * Loads the codec library through dlopen, sets up the reply channel on a private descriptor and
 * lists the files mapped into the process. A load passes two gates, the regular file check and
 * then dlopen, and the error code tells which one failed: an errno value or kNotALibrary.
 */
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <fstream>

#include "platform/os/regular_file.h"
#include "tools/kv3indeo/codec.h"
#include "tools/kv3indeo/fd_io.h"
#include "tools/kv3indeo/system.h"

namespace indeo {

namespace {

class DlModule final : public Module {
public:
    explicit DlModule(void* handle) : handle_(handle) {}
    // The library stays loaded for the life of the process.
    void* symbol(const char* name) override { return dlsym(handle_, name); }

private:
    void* handle_;
};

class DlLoader final : public ModuleLoader {
public:
    std::unique_ptr<Module> load(const std::string& path, std::uint32_t& error_code) override {
        error_code = 0;
        // Only a regular file is handed to the loader: a fifo or a device
        // would hold its open for good.
        const int fd = platform::open_regular_fd(path.c_str());
        if (fd < 0) {
            error_code = static_cast<std::uint32_t>(errno);
            return nullptr;
        }
        ::close(fd);
        // RTLD_NOW binds the library's functions here, so an unresolved one fails the load and not
        // a later call.
        if (void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL))
            return std::make_unique<DlModule>(handle);
        error_code = kNotALibrary;
        return nullptr;
    }
};

}  // namespace

ModuleLoader& system_module_loader() {
    static DlLoader loader;
    return loader;
}

std::unique_ptr<ServeIo> standard_io() {
    std::signal(SIGPIPE, SIG_IGN);
    // The duplicate must be made before descriptor 1 is redirected, or the reply pipe would be
    // lost. The minimum of 3 keeps it off the standard descriptors.
    const int replies = ::fcntl(1, F_DUPFD_CLOEXEC, 3);
    if (replies < 0) return nullptr;
    const int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null_fd >= 0) {
        ::dup2(null_fd, 1);
        ::close(null_fd);
    }
    return fd_io(0, replies);
}

std::vector<std::string> process_modules() {
    std::vector<std::string> out;
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line) && out.size() < 512) {
        const std::size_t slash = line.find('/');
        // Lines without a path, such as [heap] or anonymous memory, are skipped.
        if (slash == std::string::npos) continue;
        const std::string path = line.substr(slash);
        // A library usually has several mappings, one line each, but is listed once.
        if (std::find(out.begin(), out.end(), path) == out.end()) out.push_back(path);
    }
    return out;
}

}  // namespace indeo
