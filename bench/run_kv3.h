#pragma once
// For the benchmarks that time the kv3 program itself: one start of it,
// straight (no shell between, whose start would count), on the synthetic game,
// hidden, soundless and on the fixed 33 ms step, with the launcher and the
// catalog kept out and leak checks off (an ASan build's exit would count).

#include <sys/resource.h>

#include <string>
#include <vector>

#include "bench/process.h"

namespace kv3bench {

// Runs `program` with the write folder, the game and the frames given, then
// `extra_args`, with `extra_env` (NAME=VALUE words) added to this process's
// environment; its exit code, -1 when it could not start or did not exit.
// With `usage`, the program's resource use (its peak memory) is stored there.
// Not `hidden`: the window is shown (give "--windowed" and its size).
inline int run_kv3(const std::string& program, const std::string& write_dir, const std::string& game,
                   int frames, const std::vector<std::string>& extra_args,
                   const std::vector<std::string>& extra_env = {}, struct rusage* usage = nullptr,
                   bool hidden = true) {
    std::vector<std::string> words = {program,
                                      "--write-dir",
                                      write_dir,
                                      "--install",
                                      game,
                                      "--nosound",
                                      "--fixed-clock",
                                      "--frame-ms",
                                      "33",
                                      "--frames",
                                      std::to_string(frames),
                                      "--no-launcher"};
    if (hidden) words.insert(words.begin() + 5, "--hidden");
    words.insert(words.end(), extra_args.begin(), extra_args.end());
    std::vector<std::string> env_text;
    for (char** e = environ; *e != nullptr; ++e) env_text.emplace_back(*e);
    env_text.insert(env_text.end(), extra_env.begin(), extra_env.end());
    env_text.emplace_back("KV3_CATALOG_URL=file:///nonexistent/games.json");
    env_text.emplace_back("ASAN_OPTIONS=detect_leaks=0");
    std::vector<char*> env;
    for (std::string& e : env_text) env.push_back(e.data());
    env.push_back(nullptr);
    const Ran ran = run_process(words, Output::inherit, env.data());
    if (usage != nullptr) *usage = ran.usage;
    return ran.code;
}

}  // namespace kv3bench
