#pragma once
// Fixtures of the download tests: a fake curl under a SystemRoot of the test's
// own (the program tests/fake_curl.cpp, built beside the tests on both systems:
// it follows a plan of exit codes, bytes to append to the --output file and
// messages, one line per run), and the real curl under such a root. Windows
// has no real curl here (Wine brings no curl.exe of its own): there the
// stand-in fetches the file addresses in its place.

#include <filesystem>
#include <string>
#include <vector>

#include "testing/testing.h"
#include "tolvek/download/curl_download.h"
#include "tolvek/download/tests/fake_curl_root.h"
#include "tolvek/download/tests/file_address.h"

namespace kv3test {

struct FakeRun {
    int exit_code = 0;
    int bytes = -1;  // bytes of "x" appended to the work file; -1: no file touched
    std::string message;
};

// The path of curl under `root` as the kit writes it (its arguments' first):
// the SystemRoot and "/System32/curl.exe", a separator Windows takes too.
std::string kit_curl_path(const std::filesystem::path& root);

// $SystemRoot/System32/curl.exe as the fake following `runs`, and the
// argument record that TOLVEK_CURL_ARGS_TO names.
class FakeCurl {
public:
    explicit FakeCurl(const std::vector<FakeRun>& runs);
    const std::filesystem::path& root() const { return root_.path(); }
    std::string arguments_file() const { return (root_ / "args.txt").string(); }
    // Each attempt's argument list, split at the curl path.
    std::vector<std::vector<std::string>> attempts() const;
    int runs() const;

private:
    TempDir root_;
};

// A SystemRoot whose curl.exe is a link to the system's curl; on Windows a
// copy of the curl.exe the setup script builds, as Windows keeps its own.
class RealCurlRoot {
public:
    RealCurlRoot();
    const std::filesystem::path& root() const { return root_.path(); }

private:
    TempDir root_;
};

// Retry pauses that take no time, counted, with the progress calls they see.
struct CountedPauses {
    CountedPauses();
    ~CountedPauses();
    int count = 0;
};

}  // namespace kv3test
