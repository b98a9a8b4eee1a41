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
// Started as a game with "--ready-file" and a path, it plays the game's side of
// the launcher's watch:
//   SAY     a line written into the path + ".status" (through a ".new" file)
//   READY   "1": the ready file is made after that (the first frame), and the
//           program goes on until the launcher has removed it
//   HOLD    a file: before it ends, the program waits until that file exists
//   CRASH   "1": the program ends by SIGSEGV instead of exiting
// Started with "--setup", it plays a game's setup side instead:
//   SETUP   a file whose lines it prints on standard output, one a line
//   HOLD    a file: before the last of those lines, it waits until the file exists
//   CRLF    "1": those lines end in CR LF
//   LONG    a byte count: a line of that many "x" printed first
//   WAIT    "1": after the lines it reads standard input; "cancel" makes it
//           print a stopped answer and end, unless IGNORE is "1"
//   STDIN   a file that gets every line read from standard input
//   EXIT    the exit code, as above
// It carries a version marker, as the game's programs do.

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "testing/testing.h"

// Read only by the launcher's search of the file: kept by the linker by name.
[[gnu::used, gnu::retain]] extern const char kv3fake_version_marker[] = "KV3-PROGRAM-VERSION:v9.8.7";

// The exit code is what the tests read: the leak check at the end, whose own
// faults under a loaded machine would change it, is left out of the stand-in.
extern "C" int __lsan_is_turned_off() {
    return 1;
}

namespace {

std::string self_name;

const char* setting(const char* what) {
    const std::string own = std::string("KV3FAKE_") + what + "_" + self_name;
    if (const char* v = std::getenv(own.c_str())) return v;
    return std::getenv((std::string("KV3FAKE_") + what).c_str());
}

}  // namespace

bool exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// Waits (looking every few milliseconds, at most the tests' long wait) until
// the file's presence is `want`; a test that never makes or removes it does
// not leave the program behind for good.
void wait_for(const std::string& path, bool want) {
    const auto end = std::chrono::steady_clock::now() + kv3test::kLongWait;
    while (exists(path) != want && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

void write_text(const std::string& path, const char* text) {
    if (std::FILE* f = std::fopen(path.c_str(), "w")) {
        std::fputs(text, f);
        std::fclose(f);
    }
}

// The game's side of the ready file and its status file.
void play_the_game(const std::string& ready) {
    if (const char* say = setting("SAY")) {
        write_text(ready + ".status.new", say);
        std::rename((ready + ".status.new").c_str(), (ready + ".status").c_str());
    }
    const char* first_frame = setting("READY");
    if (first_frame && std::string(first_frame) == "1") {
        write_text(ready, "");
        wait_for(ready, false);
    }
}

// The setup side: lines out, "cancel" in.
int setup_side() {
    const char* crlf = setting("CRLF");
    const char* end = crlf && std::string(crlf) == "1" ? "\r\n" : "\n";
    if (const char* n = setting("LONG"))
        std::printf("%s%s", std::string(std::strtoul(n, nullptr, 10), 'x').c_str(), end);
    if (const char* file = setting("SETUP")) {
        if (std::FILE* f = std::fopen(file, "r")) {
            char line[8192];
            std::vector<std::string> texts;
            while (std::fgets(line, sizeof line, f)) {
                std::string text = line;
                while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
                texts.push_back(text);
            }
            std::fclose(f);
            for (std::size_t k = 0; k < texts.size(); ++k) {
                if (k + 1 == texts.size())
                    if (const char* hold = setting("HOLD")) wait_for(hold, true);
                std::printf("%s%s", texts[k].c_str(), end);
                std::fflush(stdout);
            }
        }
    }
    std::fflush(stdout);
    const char* wait = setting("WAIT");
    if (wait && std::string(wait) == "1") {
        const char* ignore = setting("IGNORE");
        const bool ignoring = ignore && std::string(ignore) == "1";
        char line[256];
        while (std::fgets(line, sizeof line, stdin)) {
            if (const char* file = setting("STDIN")) {
                if (std::FILE* f = std::fopen(file, "a")) {
                    std::fputs(line, f);
                    std::fclose(f);
                }
            }
            if (std::string(line) == "cancel\n" && !ignoring) {
                std::printf(
                    "{\"done\": true, \"ok\": false, \"cancelled\": true, \"summary\": \"Stopped here.\"}%s",
                    end);
                std::fflush(stdout);
                break;
            }
        }
        // A program that ignores the cancel goes on until it is ended.
        while (ignoring) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const char* code = setting("EXIT");
    return code ? std::atoi(code) : 0;
}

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
    if (argc > 1 && std::string(argv[1]) == "--setup") return setup_side();
    if (const char* sleep = setting("SLEEP"))
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(sleep)));
    if (const char* before = setting("BEFORE")) {
        std::fprintf(stderr, "%s\n", before);
        std::fflush(stderr);
    }
    if (const char* status = setting("STATUS")) std::printf("%s\n", status);
    if (const char* after = setting("AFTER")) std::printf("%s\n", after);
    std::fflush(stdout);
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--ready-file") play_the_game(argv[i + 1]);
    }
    if (const char* hold = setting("HOLD")) wait_for(hold, true);
    const char* crash = setting("CRASH");
    if (crash && std::string(crash) == "1") {
        // The sanitizers' own handlers would turn the signal into an exit code.
        struct sigaction plain {};
        plain.sa_handler = SIG_DFL;
        sigaction(SIGSEGV, &plain, nullptr);
        raise(SIGSEGV);
    }
    const char* code = setting("EXIT");
    return code ? std::atoi(code) : 0;
}
