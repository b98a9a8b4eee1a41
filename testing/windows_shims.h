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

// A path of the system's wide characters as the value.
int setenv(const char* name, const wchar_t* value, int overwrite);

// Windows' file systems hold no fifos: the call fails (ENOSYS), and a test
// that needs one fails where it asks for it.
int mkfifo(const char* path, int mode);
int mkfifo(const wchar_t* path, int mode);

// SIGKILL ends the process `pid` at once (TerminateProcess); any other
// signal fails (EINVAL).
#ifndef SIGKILL
#define SIGKILL 9
#endif
int kill(int pid, int signal);

// The bytes as a stream to read: a temporary file that goes when it is closed
// (Windows has no stream over memory).
std::FILE* fmemopen(void* bytes, std::size_t size, const char* mode);
#endif
