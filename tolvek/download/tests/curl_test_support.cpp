/*
 * Builds a SystemRoot for each download test and reads back what curl was asked to do there. The
 * fake's plan is written before any run; each run then takes the next line of it and raises the
 * count that runs() reads. The retry pause is one shared hook that the destructor clears whole, so
 * two live CountedPauses do not stack.
 */
#include "tolvek/download/tests/curl_test_support.h"

#include <gtest/gtest.h>

#include <sstream>

namespace kv3test {

std::string kit_curl_path(const std::filesystem::path& root) {
    return root.string() + "/System32/curl.exe";
}

FakeCurl::FakeCurl(const std::vector<FakeRun>& runs) {
    std::string plan;
    for (const FakeRun& run : runs)
        plan += std::to_string(run.exit_code) + " " + std::to_string(run.bytes) + " " + run.message + "\n";
    write_file(root_ / "plan.txt", plan);
    put_fake_curl(root_.path());
}

std::vector<std::vector<std::string>> FakeCurl::attempts() const {
    std::vector<std::vector<std::string>> out;
    std::istringstream in(read_file(arguments_file()));
    const std::string curl = kit_curl_path(root_.path());
    std::string line;
    while (std::getline(in, line)) {
        // Matches only when the recorded line equals the kit's spelling of the path; anything
        // recorded before the first match is dropped.
        if (line == curl) out.emplace_back();
        if (!out.empty()) out.back().push_back(line);
    }
    return out;
}

int FakeCurl::runs() const {
    std::error_code ec;
    // The first run creates count.txt, so no file means no runs.
    if (!std::filesystem::exists(root_ / "count.txt", ec)) return 0;
    return std::stoi(read_file(root_ / "count.txt"));
}

RealCurlRoot::RealCurlRoot() {
    std::filesystem::create_directories(root_ / "System32");
#ifdef _WIN32
    std::filesystem::copy_file(KV3_REAL_CURL, root_ / "System32" / "curl.exe");
#else
    std::filesystem::create_symlink("/usr/bin/curl", root_ / "System32" / "curl.exe");
#endif
}

CountedPauses::CountedPauses() {
    tolvek::sdl::set_download_pause([this](std::chrono::milliseconds) { ++count; });
}

CountedPauses::~CountedPauses() {
    tolvek::sdl::set_download_pause({});
}

}  // namespace kv3test
