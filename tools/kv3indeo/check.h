#pragma once
// The helper program's modes: the command line, the check of a codec on one
// movie (every frame decoded and timed, one written out as a picture and as
// raw 16-bit pixels and compared with a reference) and the start of serving.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "tools/kv3indeo/stream.h"

namespace indeo {

class ModuleLoader;

inline constexpr const char* kUsage =
    "kv3indeo --serve Ir50_32.dll | --check Ir50_32.dll MOVIE.AVI [N [OUT [REF.565]]] (docs/fmv.md, The "
    "Indeo "
    "helper)\n";

struct CheckArgs {
    std::string codec;
    std::string movie;
    int frame = 30;
    std::string out = "kv3indeo-frame";
    std::string reference;  // empty: no comparison
};

// What the check reads of its surroundings; tests replace them.
struct CheckEnv {
    ModuleLoader* loader = nullptr;  // null: the system's
    SourceOpener opener = open_file_source;
    std::function<std::uint64_t()> now_ns;              // null: a steady clock
    std::function<std::vector<std::string>()> modules;  // null: this process's
};

// Runs the check, printing to `out`; the exit code (0 or 1).
int check_movie(const CheckArgs& args, std::FILE* out, const CheckEnv& env = {});

// The program: `args` without the program's name (UTF-8). The exit code.
int run(const std::vector<std::string>& args);

}  // namespace indeo
