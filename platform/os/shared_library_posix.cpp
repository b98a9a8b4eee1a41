#include "platform/os/shared_library.h"

#include <dlfcn.h>

namespace platform::os {

namespace {

class DlLibrary final : public SharedLibrary {
public:
    explicit DlLibrary(void* handle) : handle_(handle) {}
    void* symbol(const char* name) const override { return dlsym(handle_, name); }

private:
    void* handle_;
};

}  // namespace

std::string shared_library_file(std::string_view name, int major) {
#ifdef __APPLE__
    return "lib" + std::string(name) + "." + std::to_string(major) + ".dylib";
#else
    return "lib" + std::string(name) + ".so." + std::to_string(major);
#endif
}

std::unique_ptr<SharedLibrary> load_shared_library(const std::string& file, std::string& error) {
    error.clear();
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = dlerror();
        error = why != nullptr ? why : file + ": cannot be loaded";
        return nullptr;
    }
    return std::make_unique<DlLibrary>(handle);
}

// The joysticks' libraries here are SDL's own or the system's, and none runs
// a thread of its own in code that is unloaded.
void keep_controller_library_loaded() {}

}  // namespace platform::os
