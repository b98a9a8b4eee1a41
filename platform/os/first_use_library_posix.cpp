#include "platform/os/first_use_library.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

// The records of the libraries this program links on first use; both null in
// a program that has none.
extern "C" {
extern kv3_first_use_library __start_kv3_first_use[] __attribute__((weak, visibility("hidden")));
extern kv3_first_use_library __stop_kv3_first_use[] __attribute__((weak, visibility("hidden")));
}

namespace {

// Held while a library loads and its steps run. Recursive: a step, or the
// library's own start, calls into the entries while this thread holds it.
std::recursive_mutex& loading() {
    static std::recursive_mutex mutex;
    return mutex;
}

std::vector<std::pair<kv3_first_use_library*, void (*)()>>& waiting_steps() {
    static auto* steps = new std::vector<std::pair<kv3_first_use_library*, void (*)()>>;
    return *steps;
}

[[noreturn]] void stop(const std::string& sentence) {
    // The program may be anywhere: in a thread, before its log is open. The
    // sentence goes straight to the standard error, as the loader's own does.
    const std::string line = std::string(program_invocation_short_name) + ": " + sentence + "\n";
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
    ::_exit(127);
}

// The library by its soname, looked for where the program's own libraries
// are: the program's search path (its RUNPATH, $ORIGIN among them) first, then
// the system's places. The loader would look there too for a call made from
// the program, but a runtime that wraps dlopen (the sanitizers') makes the
// call from its own library, whose search path holds none of the program's.
void* open_library(const char* soname) {
    if (void* program = dlopen(nullptr, RTLD_NOW)) {
        Dl_serinfo size{};
        if (dlinfo(program, RTLD_DI_SERINFOSIZE, &size) == 0 && size.dls_size >= sizeof(Dl_serinfo)) {
            std::vector<std::max_align_t> room(size.dls_size / sizeof(std::max_align_t) + 1);
            auto* paths = reinterpret_cast<Dl_serinfo*>(room.data());
            *paths = size;
            if (dlinfo(program, RTLD_DI_SERINFOSIZE, paths) == 0 && dlinfo(program, RTLD_DI_SERINFO, paths) == 0) {
                for (unsigned i = 0; i < paths->dls_cnt; ++i) {
                    // An empty entry would name the folder the program was started from.
                    const char* folder = paths->dls_serpath[i].dls_name;
                    if (folder == nullptr || *folder == '\0') continue;
                    const std::string file = std::string(folder) + "/" + soname;
                    if (::access(file.c_str(), F_OK) != 0) continue;
                    if (void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL)) return handle;
                }
            }
        }
    }
    return dlopen(soname, RTLD_NOW | RTLD_LOCAL);
}

void load(kv3_first_use_library* library) {
    void* handle = open_library(library->soname);
    if (handle == nullptr) {
        const char* why = dlerror();
        stop(std::string("the library ") + library->soname + " cannot be loaded" +
             (why != nullptr && *why != '\0' ? std::string(": ") + why : std::string()));
    }
    // Entries called from now on jump straight into the library; a thread that
    // read a slot before it was filled comes to the resolver and waits here.
    for (std::size_t i = 0; i < library->count; ++i) {
        if (void* function = dlsym(handle, library->names[i]))
            __atomic_store_n(&library->slots[i], function, __ATOMIC_RELEASE);
    }
    library->handle = handle;
    auto& steps = waiting_steps();
    for (std::size_t i = 0; i < steps.size();) {
        if (steps[i].first != library) {
            ++i;
            continue;
        }
        void (*step)() = steps[i].second;
        steps.erase(steps.begin() + static_cast<std::ptrdiff_t>(i));
        step();
    }
}

}  // namespace

extern "C" void* kv3_first_use_resolve(kv3_first_use_library* library, std::size_t index) {
    std::lock_guard<std::recursive_mutex> lock(loading());
    if (library->handle == nullptr) load(library);
    void* function = dlsym(library->handle, library->names[index]);
    if (function == nullptr) stop(std::string("the library ") + library->soname + " lacks " + library->names[index]);
    return function;
}

namespace platform::os {

void when_library_loaded(const char* function, void (*step)()) {
    {
        std::lock_guard<std::recursive_mutex> lock(loading());
        for (kv3_first_use_library* library = __start_kv3_first_use; library != __stop_kv3_first_use; ++library) {
            bool exports = false;
            for (std::size_t i = 0; i < library->count && !exports; ++i)
                exports = std::strcmp(library->names[i], function) == 0;
            if (!exports) continue;
            if (library->handle == nullptr) {
                waiting_steps().emplace_back(library, step);
                return;
            }
            break;
        }
    }
    step();
}

}  // namespace platform::os
