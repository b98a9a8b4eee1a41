#pragma once
// The importer's run: the command line, the write and install folders, the
// disc's music, the movie list, each movie's conversion with its progress
// line, and the frames-out and shapes modes. The main program starts it with
// --install DIR --write-dir DIR --missing and follows its progress lines.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kv3import {

inline constexpr std::string_view kVersion = "v1.11.0";

struct RunHooks {
    std::FILE* out = stdout;
    std::FILE* err = stderr;
    // Finds the write folder when none is given; default: the main program's
    // settings-folder lookup, without dialog boxes.
    std::function<bool(std::string& write_dir)> settings_folder;
    // Writes a whole file; false when any write or the close fails. Default:
    // a plain C stream, every write and the close checked.
    std::function<bool(const std::string& path, std::string_view bytes)> write_file;
};

int run(const std::vector<std::string>& args, const RunHooks& hooks = {});

}  // namespace kv3import
