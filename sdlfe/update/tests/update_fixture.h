#pragma once
// Fixtures of the launcher's download tests: a fake curl that follows a plan,
// the real curl for file:// homes, a signing key made at run time, and release
// homes laid out as folders.

#include <filesystem>
#include <string>
#include <vector>

#include "testing/testing.h"
#include "upgrades/update/releases.h"

namespace updatetest {

// One run of the fake curl.
struct FakeRun {
    int exit_code = 0;
    std::string message;    // printed on its error output
    std::string body;       // written to the --output file unless `no_file`
    bool no_file = false;   // leaves the --output file as it finds it
    int sleep_seconds = 0;  // waits this long first (for kills)
};

// $SystemRoot/System32/curl.exe as a shell script following `runs` in order,
// recording each run's arguments and the --output file's mode. Sets
// SystemRoot for its lifetime.
class FakeCurl {
public:
    explicit FakeCurl(const std::vector<FakeRun>& runs);
    ~FakeCurl();
    std::string path() const;
    // Each run's argument list, curl's path first.
    std::vector<std::vector<std::string>> runs() const;
    // The mode of the --output file as the fake found it ("600"), run by run.
    std::vector<std::string> output_modes() const;
    // True once the run numbered `n` (from 1) has begun.
    bool started(int n) const;

private:
    kv3test::TempDir root_;
    kv3test::ScopedEnv env_;
};

// A SystemRoot whose curl.exe is the system's curl; sets SystemRoot.
class RealCurl {
public:
    RealCurl();

private:
    kv3test::TempDir root_;
    kv3test::ScopedEnv env_;
};

// An Ed25519 key pair made for the test.
class SigningKey {
public:
    SigningKey();
    std::string public_hex() const;
    // A SHA256SUMS.sig text: one line of 128 hex digits.
    std::string sign(const std::string& message) const;

private:
    unsigned char public_[32];
    unsigned char secret_[64];
};

std::string file_url(const std::filesystem::path& path);

// A file of the release in a home folder, as an asset with a file:// address.
upgrades::update::Asset put_asset(const std::filesystem::path& home, const std::string& name,
                                  const std::string& bytes);

// "<digest>  <name>\n" lines.
std::string sums_text(const std::vector<std::pair<std::string, std::string>>& name_and_bytes);

// Captures standard output for a scope.
class Stdout {
public:
    Stdout();
    ~Stdout();
    std::string take();

private:
    bool taken_ = false;
};

}  // namespace updatetest
