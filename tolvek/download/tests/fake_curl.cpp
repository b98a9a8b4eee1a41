// A stand-in for curl in the download tests, built for both systems: the
// tests copy it to <root>/System32/curl.exe under a SystemRoot of their own
// (curl_test_support.cpp). Each run counts itself in <root>/count.txt and
// follows line n of <root>/plan.txt, "CODE BYTES MESSAGE": BYTES times "x"
// appended to the file after --output (-1: no file touched), MESSAGE (when
// there is one) on standard error, then exit code CODE. With <root>/halves.txt
// there, it writes its file in two pieces with a pause between and ends well.
// With <root>/file-addresses.txt there, it fetches file:/// addresses as curl
// does (the updater's tests on Windows, tolvek/updater/tests/update_world.cpp): the file named,
// or from the end of the --output file with "--continue-at -"; a missing file
// is curl's code 37. With <root>/stall.txt there as well, it writes
// <root>/stalled.txt and then waits until it is ended, as over a source that
// never answers.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace {

namespace fs = std::filesystem;

bool append(const std::string& path, const std::string& bytes) {
    std::ofstream out(fs::path(path), std::ios::binary | std::ios::app);
    out << bytes;
    return static_cast<bool>(out);
}

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    _setmode(2, _O_BINARY);
#endif
    const fs::path root = fs::path(argv[0]).parent_path().parent_path();
    std::string out;
    bool resume = false;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--output") out = argv[i + 1];
        if (std::string(argv[i]) == "--continue-at" && std::string(argv[i + 1]) == "-") resume = true;
    }

    std::error_code ec;
    if (fs::exists(root / "halves.txt", ec)) {
        if (!append(out, "the first half, ")) return 23;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return append(out, "the second half") ? 0 : 23;
    }

    if (fs::exists(root / "file-addresses.txt", ec)) {
        if (fs::exists(root / "stall.txt", ec)) {
            std::ofstream(root / "stalled.tmp") << "stalled\n";
            fs::rename(root / "stalled.tmp", root / "stalled.txt", ec);
            for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
        }
        const std::string url = argc > 1 ? argv[argc - 1] : "";
        if (url.rfind("file:///", 0) != 0) {
            std::fputs("curl: (1) Protocol not supported\n", stderr);
            return 1;
        }
        // file:///C:/folder/name names C:/folder/name; file:///folder/name, /folder/name.
        std::string path = url.substr(7);
        if (path.size() > 2 && path[2] == ':') path.erase(0, 1);
        std::ifstream in(fs::path(path), std::ios::binary);
        if (!in) {
            std::fputs(("curl: (37) Couldn't open file " + path + "\n").c_str(), stderr);
            return 37;
        }
        std::ostringstream body;
        body << in.rdbuf();
        std::string bytes = body.str();
        if (resume) {
            const std::uintmax_t have = fs::file_size(fs::path(out), ec);
            if (!ec) bytes.erase(0, static_cast<std::size_t>(have));
        } else {
            fs::remove(fs::path(out), ec);
        }
        return append(out, bytes) ? 0 : 23;
    }

    int n = 0;
    std::istringstream(read_text(root / "count.txt")) >> n;
    ++n;
    std::ofstream(root / "count.txt", std::ios::binary | std::ios::trunc) << n << "\n";

    std::istringstream plan(read_text(root / "plan.txt"));
    std::string line;
    for (int i = 0; i < n; ++i)
        if (!std::getline(plan, line)) line.clear();
    if (line.empty()) line = "99 -1 no plan for this run";
    std::istringstream fields(line);
    int code = 99;
    long long bytes = -1;
    fields >> code >> bytes;
    std::string message;
    std::getline(fields, message);
    if (!message.empty() && message.front() == ' ') message.erase(0, 1);

    if (bytes >= 0 && !append(out, std::string(static_cast<std::size_t>(bytes), 'x'))) return 23;
    if (!message.empty()) {
        std::fputs((message + "\n").c_str(), stderr);
        std::fflush(stderr);
    }
    return code;
}
