#pragma once
// The interpreter's record of script engine calls that were skipped because
// their engine entry has no port: one count per entry name, kept for the life
// of the process and listed by the end-of-run summary of unported operations.

#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace qint {

// Entry name ("e.camera_get_clip", "engine().set_name") -> number of skipped calls.
using SkippedCalls = std::map<std::string, std::uint32_t, std::less<>>;

// The process-wide record, made on first use. Used on the main thread only.
SkippedCalls& skipped_calls();

// Counts one skipped call of the entry `name` (a null name counts nothing).
void count_skipped_call(const char* name);

}  // namespace qint
