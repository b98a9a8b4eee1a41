#include "tolvek/archive/archive_library.h"

#include <utility>

#if !defined(_WIN32)
#include <dlfcn.h>
#endif

namespace tolvek {

ArchiveLibraryLoad load_archive_library([[maybe_unused]] const char* soname) {
    ArchiveLibraryLoad load;
    auto table = std::make_shared<ArchiveLibrary>();
#if defined(_WIN32)
#define KV3_ARCHIVE_FILL(name) table->name = &::name;
    KV3_ARCHIVE_FUNCTIONS(KV3_ARCHIVE_FILL)
#undef KV3_ARCHIVE_FILL
#else
    const std::string library = soname ? soname : "";
    // An empty name would give the program's own symbols, not the library's.
    if (library.empty()) {
        load.error = "the archive library cannot be loaded: no name given";
        return load;
    }
    void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        load.error = "the archive library " + library + " cannot be loaded" +
                     (why && *why ? std::string(": ") + why : std::string());
        return load;
    }
    std::string missing;
#define KV3_ARCHIVE_FILL(name)                                                  \
    table->name = reinterpret_cast<decltype(&::name)>(dlsym(handle, #name)); \
    if (!table->name) missing += missing.empty() ? #name : ", " #name;
    KV3_ARCHIVE_FUNCTIONS(KV3_ARCHIVE_FILL)
#undef KV3_ARCHIVE_FILL
    if (!missing.empty()) {
        dlclose(handle);
        load.error = "the archive library " + library + " lacks " + missing;
        return load;
    }
    // The handle is kept: the table's functions live as long as the process.
#endif
    load.functions = std::move(table);
    return load;
}

const ArchiveLibraryLoad& archive_library() {
    // Loaded once, on first use; the table is never freed, as the process may
    // still read an archive while its statics go.
    static const ArchiveLibraryLoad* const load = new ArchiveLibraryLoad(load_archive_library(kArchiveLibraryName));
    return *load;
}

}  // namespace tolvek
