// A stand-in for curl in the download tests, built for both systems: the
// tests copy it to <root>/System32/curl.exe under a SystemRoot of their own
// (curl_test_support.cpp). Each run counts itself in <root>/count.txt and
// follows line n of <root>/plan.txt, "CODE BYTES MESSAGE": BYTES times "x"
// appended to the file after --output (-1: no file touched), MESSAGE (when
// there is one) on standard error, then exit code CODE. With <root>/halves.txt
// there, it writes its file in two pieces with a pause between and ends well.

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
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--output") out = argv[i + 1];

    std::error_code ec;
    if (fs::exists(root / "halves.txt", ec)) {
        if (!append(out, "the first half, ")) return 23;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return append(out, "the second half") ? 0 : 23;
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
