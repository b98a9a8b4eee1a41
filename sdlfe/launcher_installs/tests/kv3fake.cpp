// A stand-in game program for the launcher's status tests. Its environment
// says how it answers "--status"; a variable named KV3FAKE_<WHAT>_<name>, where
// <name> is the file name it was started as, wins over KV3FAKE_<WHAT>, so that
// links of one program can play several games:
//   STATUS  the status JSON line printed on standard output
//   BEFORE  a noise line printed on standard error before it
//   AFTER   a noise line printed on standard output after it
//   EXIT    the exit code (0)
//   SLEEP   milliseconds to wait before answering
//   ARGS    a file that gets its arguments, one line each
//   PID     a file that gets its process id, written first
// It carries a version marker, as the game's programs do.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include <unistd.h>

[[gnu::used]] extern const char kv3fake_version_marker[] = "KV3-PROGRAM-VERSION:v9.8.7";

namespace {

std::string self_name;

const char* setting(const char* what) {
    const std::string own = std::string("KV3FAKE_") + what + "_" + self_name;
    if (const char* v = std::getenv(own.c_str())) return v;
    return std::getenv((std::string("KV3FAKE_") + what).c_str());
}

}  // namespace

int main(int argc, char** argv) {
    self_name = argv[0];
    const std::size_t slash = self_name.find_last_of('/');
    if (slash != std::string::npos) self_name.erase(0, slash + 1);

    if (const char* file = setting("PID")) {
        if (std::FILE* f = std::fopen(file, "w")) {
            std::fprintf(f, "%ld\n", static_cast<long>(getpid()));
            std::fclose(f);
        }
    }
    if (const char* file = setting("ARGS")) {
        if (std::FILE* f = std::fopen(file, "w")) {
            for (int i = 1; i < argc; ++i) std::fprintf(f, "%s\n", argv[i]);
            std::fclose(f);
        }
    }
    if (const char* sleep = setting("SLEEP"))
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(sleep)));
    if (const char* before = setting("BEFORE")) {
        std::fprintf(stderr, "%s\n", before);
        std::fflush(stderr);
    }
    if (const char* status = setting("STATUS")) std::printf("%s\n", status);
    if (const char* after = setting("AFTER")) std::printf("%s\n", after);
    std::fflush(stdout);
    const char* code = setting("EXIT");
    return code ? std::atoi(code) : 0;
}
