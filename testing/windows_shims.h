#pragma once
// Put before every test source of the Windows build (cmake/kv3.cmake): the few
// POSIX calls the tests use to make their fixtures, in Windows' own terms, so
// that the tests read the same on both systems. Never in a program. The
// system's own header stays out (its macros would clash with the tests' names).

#ifdef _WIN32
#include <cstddef>
#include <cstdio>

// An environment change as POSIX's calls make it (the value always replaced).
int setenv(const char* name, const char* value, int overwrite);
int unsetenv(const char* name);

// The bytes as a stream to read: a temporary file that goes when it is closed
// (Windows has no stream over memory).
std::FILE* fmemopen(void* bytes, std::size_t size, const char* mode);
#endif
