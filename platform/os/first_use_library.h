#pragma once
// Shared libraries a program links on first use. The program carries an entry
// of its own for each function of such a library (written at build time by
// cmake/first_use_stubs.cmake, asked for with kv3_link_on_first_use), so the
// library is not among those the system loads at the program's start: the
// first call into any of its functions loads it, fills the table all its
// entries jump through and goes on into the function called. A short run that
// never calls into the library (a version query, a folder look, an install
// from the command line) never pays for loading it and what it pulls in.
//
// Linux on x86-64; elsewhere, and in the programs that do not ask for it, the
// libraries are linked as usual.

#include <cstddef>

namespace platform::os {

// Runs `step` once the library that exports the function `function` is
// loaded, before the call that loaded it goes on; at once when that library
// is loaded already or is linked as usual. For what a library must be told
// before anything else asks it (the settings it reads as it starts).
void when_library_loaded(const char* function, void (*step)());

}  // namespace platform::os

extern "C" {

// One library's record, laid out by the generated assembly in the section
// kv3_first_use (the linker's __start_ and __stop_ symbols bound the records).
struct kv3_first_use_library {
    const char* soname;        // the name the library is loaded by
    const char* const* names;  // its functions, one a slot
    void** slots;              // where each entry jumps: the resolver until loaded
    std::size_t count;
    void* handle;  // the loaded library, null before the first call
};

// The address of function `index` of `library`, loading the library (and
// filling every slot) on the first call. A library that cannot be loaded, or
// that lacks the function called, ends the program with a sentence naming it,
// as the system's loader ends a program whose library is missing at its start.
void* kv3_first_use_resolve(kv3_first_use_library* library, std::size_t index);
}
