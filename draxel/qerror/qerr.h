#pragma once
// The engine modules' error reports. The reader, the scene graph, effects,
// scripts, input, sound, the AI data readers and the rest report a problem
// the way the old engine did: a kind number, the old engine's source path and
// line of the check, and a message. Every report goes to one installed
// handler; with none installed a report does nothing. Reports never stop the
// caller.
//
// Kinds in use: 1, 3 and 5 general reports; 256 notes; 512 read and capacity
// errors; 1024 broken invariants; 2048 class and input errors; 8192 errors of
// the AI data readers. The handler treats them alike.

#include <cstdint>

namespace qerr {

// Receives every report. `source` and `message` may be null.
using Handler = void (*)(std::uint32_t kind, const char* source, std::int32_t line, const char* message);

// Installs the one process-wide handler, replacing the previous one; null
// clears the slot. The engine's facade installs it once before the engine
// modules run.
void set_handler(Handler handler);

// Passes the four values unchanged to the handler, when one is installed.
void report(std::uint32_t kind, const char* source, std::int32_t line, const char* message);

// Formats the message by the C printf rules into a 512-byte buffer (longer
// results are cut to 511 characters) and passes it to the handler. With no
// handler installed nothing is formatted. A null format passes a null message.
void reportf(std::uint32_t kind, const char* source, std::int32_t line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// The one report that stops the program: the message and "ABORT.  Shutting
// down..." on both standard streams, then the process ends with a failure.
[[noreturn]] void fatal(const char* message);

}  // namespace qerr
