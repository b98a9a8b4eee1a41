#pragma once
// Starting the kit's child programs (the importer, the codec helper, the
// downloads) with their standard streams piped to the program, one at a time
// under one process-wide lock, without handing them the program's own open
// files; and the blocking read of a child's output.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/os/piped.h"

namespace tolvek {

// The child and its pipes; destroying it closes them (it does not end the child).
using ChildProcess = platform::os::PipedProcess;
// How the child's standard streams are set up.
using ProcessOptions = platform::os::PipedOptions;

// Takes the inherit mark from every descriptor (handle) of this process, so
// that no child receives them: the number marked (0 also when the system
// marked them all in one call), or -1 when that failed.
int stop_handle_inheritance();

// Under the process-start lock: stop_handle_inheritance, then the start. Null
// with the reason when the child cannot be started. When the marking failed,
// *marks_failed (when given) is set; the child still starts, and closes every
// descriptor above the standard three itself.
std::unique_ptr<ChildProcess> create_process_quietly(const ProcessOptions& options, std::string* reason,
                                                     bool* marks_failed = nullptr);

// Starts `arguments` (the program's path first) with its standard input and
// output piped to the program and its standard error shared with ours, in
// the background when the program has no console.
std::unique_ptr<ChildProcess> start_piped_process(const std::vector<std::string>& arguments, std::string* reason,
                                                  bool* marks_failed = nullptr);

// Blocks until the child's output has bytes (checking every 10 ms) and reads
// at most `capacity` of them; 0 at the end of the output, on an error, or for
// no child.
std::uint64_t read_child_output(ChildProcess* child, void* buffer, std::uint64_t capacity);

// The names the game's own code uses for the two above.
std::unique_ptr<ChildProcess> start_piped(const std::vector<std::string>& arguments, std::string* reason,
                                          bool* marks_failed = nullptr);
std::uint64_t read_piped_output(ChildProcess* child, void* buffer, std::uint64_t capacity);

// Test seam: replaces the marking of stop_handle_inheritance (an empty
// function restores the system's).
void set_inheritance_stopper(std::function<int()> stopper);

// The Windows handle snapshot walk (platform/os/piped.h), by the kit's names.
using platform::os::clear_inherit_marks;
using platform::os::HandleSnapshotQuery;
using platform::os::kStatusInfoLengthMismatch;

}  // namespace tolvek
