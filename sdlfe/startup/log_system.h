#pragma once
// The log's steps that each system takes its own way (log_system_posix.cpp,
// log_system_windows.cpp): descriptors kept from the programs the game starts,
// the pipes of the console route, the file route's filter on the standard
// streams, and whether the process that restarted this one still runs.

#include <cstdint>
#include <string>

namespace sdlfe {

// Whether the process `pid` is still running (one that has ended counts as
// gone, even before its parent has collected it).
bool log_process_running(std::int64_t pid);

// A duplicate of `fd` numbered 3 or above, which the programs this one starts
// do not inherit; -1 when it cannot be made (or `fd` is not open).
int dup_private(int fd);

// A pipe whose two ends are numbered 3 or above and are not inherited.
bool make_private_pipe(int ends[2]);

// The log file opened for writing from its start (made when missing), as a
// descriptor numbered 3 or above that is not inherited; -1 when it cannot be.
int open_log_file(const std::string& path);

// Reopens the standard output onto the log at `path` (UTF-8), from its start
// or, with `append`, at its end.
bool reopen_standard_output(const std::string& path, bool append);

// Puts the file route's filter (LogFilter) between what the program writes on
// its standard streams and the log that descriptors 1 and 2 are open on: on
// POSIX the streams become the filter's own, on Windows descriptors 1 and 2
// write into a pipe that a thread reads into the filter. At the process's end
// (exit, a return from main) what the filter holds is written.
void filter_standard_streams();
// Gives the program its own standard streams back, what the filter holds said
// first; to be called too before an end that skips the exit's steps (_Exit).
void unfilter_standard_streams();
// Waits until everything written on the standard streams so far has passed
// the filter into the log (on Windows the pipe's reader lags behind).
void settle_standard_streams();
// The same for a crash's handler, before its line goes to the log directly:
// waits a fifth of a second at most for the pipe's reader (on Windows) to
// have taken everything and to wait for more; no lock, no heap.
void catch_up_standard_streams();

// A write of the calling thread to a pipe whose reader has gone fails, rather
// than ending the process.
void closed_pipes_fail_writes_on_this_thread();

void unset_environment(const char* name);

}  // namespace sdlfe
