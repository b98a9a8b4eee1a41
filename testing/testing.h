#pragma once
// Test-only helpers: every fixture is made at run time from tables in the
// tests; no byte of the old game's data is ever checked in.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kv3test {

// A fresh folder under the system's temporary folder, removed with its
// contents when the object goes away.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Writes bytes to a file, making its parent folders; fails the test on error.
void write_file(const std::filesystem::path& path, std::string_view bytes);
// The same, but a file that is already there is kept: fixtures made once in
// the bench folder and reused by later runs.
void write_file_once(const std::filesystem::path& path, std::string_view bytes);
std::string read_file(const std::filesystem::path& path);
// Writes `head` and makes the file `size` bytes long with a hole after it: a
// file of gigabytes that costs no disk, for readers that must not read it whole.
void write_sparse_file(const std::filesystem::path& path, std::string_view head, std::uint64_t size);
// Makes the file `hole` bytes longer with a hole, then adds `tail` at its new
// end: bytes far into a file (past 2 or 4 GiB) that cost only their own disk.
void append_after_hole(const std::filesystem::path& path, std::uint64_t hole, std::string_view tail);

// Makes a fifo (named pipe) at `path`; fails the test on error. Readers must
// refuse it at once instead of waiting for a writer that never comes.
void make_fifo(const std::filesystem::path& path);
// Leaves a local socket's file at `path` (bound, then closed); fails the test
// on error.
void make_socket(const std::filesystem::path& path);

// The bytes this process read through the system's read calls while `work`
// ran (from /proc/self/io); -1 where the system does not count them. Shows
// that a reader stops at its limit without timing anything.
long long bytes_read_by(const std::function<void()>& work);

// The path text with this system's separator between its parts: every "/"
// a "\" on Windows, where a path the code joins and makes preferred is written
// so; unchanged elsewhere. For the expectations of joined folders.
std::string system_separators(std::string path);

// What an absolute path made up by a test begins with on this system: "C:"
// on Windows, where a path needs its drive to be absolute ("/s" alone lies
// on the current drive), nothing elsewhere.
#ifdef _WIN32
inline constexpr const char* kRootDrive = "C:";
#else
inline constexpr const char* kRootDrive = "";
#endif

// Runs a shell command (for fixtures made by standard tools such as zip, tar,
// xorriso or python3); returns its exit status.
int run(const std::string& command);

// How long a test waits for work that runs on its own (a thread, a child
// program, a server) before it calls the work lost: far beyond what the work
// takes on an idle machine, so that a busy one is slow but never fails.
inline constexpr std::chrono::seconds kLongWait{120};

// Waits until `condition` holds, asking it again every millisecond or so, at
// most `limit`; returns whether it held. The wait is for the condition, never a
// count of turns: a loaded machine takes longer, not a different road. Work
// that writes a file for the test to wait on writes it whole under another
// name and renames it into place, so a file that is there is complete.
bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds limit = kLongWait);

// Saves a file the tests made as a seed for the fuzz target `target`, when the
// test runs under CTest (which names the seed folder in KV3_SEED_DIR).
void save_seed(std::string_view target, std::string_view name, std::string_view bytes);

// The folder benchmarks keep their generated files in: KV3_BENCH_DIR when set
// (the files are then kept for timing the system's own tools on them), else a
// temporary folder removed when the program ends.
std::filesystem::path bench_dir();

// Sets an environment variable for one scope (nullptr: unset) and puts the old
// value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value);
    // A path as the value, in the program's UTF-8 (Windows keeps paths in
    // wide characters).
    ScopedEnv(const char* name, const std::filesystem::path& value) : ScopedEnv(name, value.string().c_str()) {}
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    void set(const char* value);
    std::string name_, old_;
    bool had_ = false;
};

// The largest single heap block asked for while the object lives, on any
// thread; for tests that a reader sets aside no more than its input can fill.
// Only the sanitizer builds can watch the allocator: elsewhere `watching()` is
// false and `largest()` stays 0.
class LargestAllocation {
public:
    LargestAllocation();
    ~LargestAllocation();
    LargestAllocation(const LargestAllocation&) = delete;
    LargestAllocation& operator=(const LargestAllocation&) = delete;

    static bool watching();
    std::size_t largest() const;
};

inline std::string bytes(const std::vector<std::uint8_t>& v) {
    return std::string(v.begin(), v.end());
}

}  // namespace kv3test
