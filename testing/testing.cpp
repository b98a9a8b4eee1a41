/*
 * Builds the files, folders and special files that tests work on, and measures or changes the
 * process around them. Failures to make a fixture mostly end in an exception, while the measuring
 * functions answer -1 when the system gives no count. Windows and POSIX have separate bodies where
 * the systems differ. The allocation watcher works through two atomics shared by the whole
 * process, fed by an allocator hook that is put in once and stays; the environment helper likewise
 * changes state that every thread sees.
 */
#include "testing/testing.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <stdexcept>
#include <system_error>
#include <thread>

#include <atomic>

#include "platform/os/system_file.h"

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's allocator hooks (not in the compiler's headers).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*on_malloc)(const volatile void*, std::size_t),
                                                         void (*on_free)(const volatile void*));
#endif

namespace kv3test {

namespace fs = std::filesystem;

TempDir::TempDir() {
    std::random_device rd;
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path p = fs::temp_directory_path() / ("kv3test-" + std::to_string(rd()));
        std::error_code ec;
        // create_directory returns false when the name is already taken, so a folder is only
        // adopted if this call made it, and two programs running at once cannot share one. Any
        // failure leads to another random name, up to 100 times.
        if (fs::create_directory(p, ec)) {
            path_ = p;
            return;
        }
    }
    throw std::runtime_error("cannot make a temporary folder");
}

TempDir::~TempDir() {
    // With an error code remove_all reports instead of throwing, which a destructor must not do;
    // what cannot be removed stays behind.
    std::error_code ec;
    fs::remove_all(path_, ec);
}

void write_file(const fs::path& path, std::string_view data) {
    std::error_code ec;
    // The error is ignored here because a missing parent makes the open below fail, and the check
    // at the end reports that.
    if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

// The head goes first because write_file empties the file. A size smaller than the head would cut
// the head short.
void write_sparse_file(const fs::path& path, std::string_view head, std::uint64_t size) {
    write_file(path, head);
    fs::resize_file(path, size);
}

void append_after_hole(const fs::path& path, std::uint64_t hole, std::string_view tail) {
    // The file must exist already, or file_size throws. A file of 16 bytes with a hole of 4096
    // gets its tail at offset 4112, since append mode writes at the new end.
    fs::resize_file(path, fs::file_size(path) + hole);
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out.write(tail.data(), static_cast<std::streamsize>(tail.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

// Only the file's presence counts, not its contents: after a fixture's data changes, the old file
// has to be deleted to be made anew.
void write_file_once(const fs::path& path, std::string_view data) {
    if (!fs::exists(path)) write_file(path, data);
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

#ifdef _WIN32
// Windows' file systems hold neither fifos nor sockets' files: a test that
// needs one says so and is left out of the Windows build.
void make_fifo(const std::filesystem::path& path) {
    throw std::runtime_error("Windows has no fifo in its file system: " + path.string());
}

void make_socket(const std::filesystem::path& path) {
    throw std::runtime_error("Windows has no socket files: " + path.string());
}

long long bytes_read_by(const std::function<void()>& work) {
    // The system's count of bytes this process read through its read calls.
    IO_COUNTERS before{}, after{};
    // The count covers the whole process, so reads by other threads during the work are included.
    if (!GetProcessIoCounters(GetCurrentProcess(), &before)) return -1;
    work();
    if (!GetProcessIoCounters(GetCurrentProcess(), &after)) return -1;
    // Wine keeps no count: its zeros are no count at all.
    if (after.ReadTransferCount == 0) return -1;
    return static_cast<long long>(after.ReadTransferCount - before.ReadTransferCount);
}
#else
void make_fifo(const std::filesystem::path& path) {
    std::filesystem::create_directories(path.parent_path());
    // mkfifo fails when something already stands at the path, so the name must be free.
    if (::mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("cannot make the fifo " + path.string());
}

void make_socket(const std::filesystem::path& path) {
    std::filesystem::create_directories(path.parent_path());
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string text = path.string();
    // The address has a fixed array for the path, and the terminating zero needs a place in it
    // too, hence >= and not >.
    if (text.size() >= sizeof address.sun_path)
        throw std::runtime_error("the socket's path is too long: " + text);
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("cannot make a socket");
    // Binding is what creates the file, and closing the descriptor does not remove it. The result
    // is kept so that the descriptor is closed before a failure throws.
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    if (!bound) throw std::runtime_error("cannot bind the socket " + text);
}

namespace {

// This process's "rchar" count, and how many bytes reading it took.
bool read_count(long long& count, long long& cost) {
    char text[1024];
    const std::size_t got = platform::os::read_system_file("/proc/self/io", text, sizeof text);
    if (got == 0) return false;
    const char* at = std::strstr(text, "rchar: ");
    if (at == nullptr) return false;
    // Skips the seven characters of "rchar: ".
    count = std::strtoll(at + 7, nullptr, 10);
    // Reading the counter is itself a read that the counter will include, so its size is handed
    // back for the caller to subtract.
    cost = static_cast<long long>(got);
    return true;
}

}  // namespace

// With 5000 before, a first reading of 100 bytes and 5400 after, the work read 5400 - 5000 - 100 =
// 300 bytes. Reads by other threads in that time count as well.
long long bytes_read_by(const std::function<void()>& work) {
    long long before = 0, before_cost = 0, after = 0, after_cost = 0;
    if (!read_count(before, before_cost)) return -1;
    work();
    if (!read_count(after, after_cost)) return -1;
    // The first reading's own bytes are counted once it has ended.
    return after - before - before_cost;
}
#endif

bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    // The steady clock does not jump when the system's time is set.
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        // Asks once more after the limit, since the condition may have come true while this thread
        // slept or waited for its turn.
        if (std::chrono::steady_clock::now() >= end) return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

int run(const std::string& command) {
    int status = std::system(command.c_str());
    if (status == -1) return -1;
#ifdef _WIN32
    // The command interpreter's exit code itself.
    return status;
#else
    // A shell ended by a signal has no exit code; 128 keeps that from looking like success.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
#endif
}

std::string system_separators(std::string path) {
#ifdef _WIN32
    for (char& c : path)
        if (c == '/') c = '\\';
#endif
    return path;
}

void save_seed(std::string_view target, std::string_view name, std::string_view data) {
    const char* dir = std::getenv("KV3_SEED_DIR");
    // Without the variable nothing is saved. Write errors further down are not reported either, so
    // a seed that cannot be saved does not fail the test.
    if (!dir || !*dir) return;
    fs::path p = fs::path(dir) / target / name;
    std::error_code ec;
    fs::create_directories(p.parent_path(), ec);
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
}

fs::path bench_dir() {
    // Made at the first call that needs it and kept for the later ones, so all callers get the
    // same folder until the program ends.
    static std::unique_ptr<TempDir> temp;
    const char* dir = std::getenv("KV3_BENCH_DIR");
    if (dir && *dir) {
        fs::create_directories(dir);
        return dir;
    }
    if (!temp) temp = std::make_unique<TempDir>();
    return temp->path();
}

namespace {

// How many LargestAllocation objects are alive; the hook does nothing while it is zero.
std::atomic<int> g_watchers{0};
// One maximum for all of them: a new object sets it back to zero, also for one that is still
// alive, so use them one at a time.
std::atomic<std::size_t> g_largest{0};

#if defined(__SANITIZE_ADDRESS__)
// Runs inside the allocator on any thread, so it must not allocate or take a lock.
void on_malloc(const volatile void*, std::size_t size) {
    if (g_watchers.load(std::memory_order_relaxed) == 0) return;
    std::size_t seen = g_largest.load(std::memory_order_relaxed);
    // A failed exchange loads the current maximum into seen, and the loop ends once another thread
    // has stored a size at least as large.
    while (size > seen && !g_largest.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
    }
}
void on_free(const volatile void*) {}

// The allocator keeps its hooks for the program's life, so they are put in
// once and look at the watcher count.
bool install_hooks() {
    // A static local is initialised once even when several threads arrive together.
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(on_malloc, on_free) != 0;
    return installed;
}
#else
bool install_hooks() {
    return false;
}
#endif

}  // namespace

LargestAllocation::LargestAllocation() {
    install_hooks();
    // Reset before the watcher is counted, so that no size recorded for this object is wiped.
    g_largest.store(0);
    g_watchers.fetch_add(1);
}

LargestAllocation::~LargestAllocation() {
    g_watchers.fetch_sub(1);
}

bool LargestAllocation::watching() {
    return install_hooks();
}

std::size_t LargestAllocation::largest() const {
    return g_largest.load();
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) {
        // Copied at once, because the text getenv points to may change when the variable is set.
        // had_ keeps an empty old value apart from none at all.
        old_ = old;
        had_ = true;
    }
    set(value);
}

ScopedEnv::~ScopedEnv() {
    set(had_ ? old_.c_str() : nullptr);
}

void ScopedEnv::set(const char* value) {
#ifdef _WIN32
    // An empty value takes the name out of the environment.
    ::_putenv_s(name_.c_str(), value ? value : "");
#else
    // The last argument of setenv makes it replace an existing value. Scopes for the same name
    // must end in reverse order, or an older value is put back too early.
    if (value) {
        ::setenv(name_.c_str(), value, 1);
    } else {
        ::unsetenv(name_.c_str());
    }
#endif
}

}  // namespace kv3test
