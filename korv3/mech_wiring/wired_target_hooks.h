#pragma once
// The target code's hooks as the game carries them out: handles through the
// engine link, the targets and traps files with their two record slots, the
// scene's named nodes, hit-callback blocks, valves and the target code's error
// report as a log line. The operations whose old routines have no port keep
// their reports.

#include <cstdint>
#include <cstdio>
#include <string>

namespace korv3 {

struct EngineLink;

// Installs the wired target hooks over the link's copy (the game link), or
// puts the default back and frees both record slots with null.
void wire_target_hooks(const EngineLink* link);

// The target code's report line: "kv3: report 0x200 QAiTarget.cpp:%d %s\n"
// with the format filled by the two names (null: "?").
std::string target_report_line(std::int32_t line, const char* format, const char* a, const char* b);

// Where the report lines go (standard error unless a test gives another).
void set_target_report_stream(std::FILE* out);

}  // namespace korv3
