/*
 * Gives the update tests a scripted curl, a link to the real one, signing keys, release files with
 * their checksums and a capture of standard output. Both curls point SystemRoot at a temporary
 * folder holding System32/curl.exe, so they serve code that finds curl through that variable while
 * the object lives. FakeCurl lays out a numbered folder for each planned run; the script takes its
 * orders there and leaves its traces beside them for the reading methods.
 */
#include "sdlfe/update/tests/update_fixture.h"

#include <gtest/gtest.h>
#include <sodium.h>
#include <sys/stat.h>

#include <sstream>

#include "tolvek/digest/sha256.h"

namespace fs = std::filesystem;

namespace updatetest {

namespace {

std::string hex(const unsigned char* bytes, std::size_t n) {
    // sodium_bin2hex also writes an ending zero, so the buffer has room for one more character,
    // which the resize drops: 32 bytes need 65 and give 64.
    std::string out(n * 2 + 1, '\0');
    sodium_bin2hex(out.data(), out.size(), bytes, n);
    out.resize(n * 2);
    return out;
}

}  // namespace

// env_ is built from root_, so root_ must be declared before it in the class.
FakeCurl::FakeCurl(const std::vector<FakeRun>& runs) : env_("SystemRoot", root_.path().c_str()) {
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const FakeRun& r = runs[i];
        // Folders count from 1, as the script raises its count before using it. A plan of exit
        // code 22, no sleep and no file reads "22 0 0".
        const fs::path dir = root_ / ("run" + std::to_string(i + 1));
        kv3test::write_file(dir / "plan", std::to_string(r.exit_code) + " " +
                                              std::to_string(r.sleep_seconds) + " " +
                                              (r.no_file ? "0" : "1") + "\n");
        kv3test::write_file(dir / "message", r.message);
        kv3test::write_file(dir / "body", r.body);
    }
    // Arguments and the output file's mode are noted before the sleep and "started" comes after
    // them, so a test that sees started(n) can read both while the run still waits. Runs are taken
    // to start one after another, since the count has no lock. A run beyond the plans exits with
    // 99.
    const std::string script = R"(#!/bin/sh
root=$(dirname "$0")/..
n=$(cat "$root/count" 2>/dev/null || echo 0)
n=$((n + 1))
echo $n > "$root/count"
dir="$root/run$n"
mkdir -p "$dir"
out=""
prev=""
for a in "$@"; do
  if [ "$prev" = "--output" ]; then out="$a"; fi
  prev="$a"
done
printf '%s\n' "$0" "$@" > "$dir/args"
if [ -e "$out" ]; then stat -c %a "$out" > "$dir/mode"; else echo none > "$dir/mode"; fi
touch "$dir/started"
if [ ! -f "$dir/plan" ]; then echo "curl: (99) no plan for run $n" >&2; exit 99; fi
read code wait write < "$dir/plan"
[ "$wait" -gt 0 ] && sleep "$wait"
[ "$write" = "1" ] && cat "$dir/body" > "$out"
[ -s "$dir/message" ] && cat "$dir/message" >&2
exit $code
)";
    const fs::path curl = root_ / "System32" / "curl.exe";
    kv3test::write_file(curl, script);
    ::chmod(curl.c_str(), 0755);
}

FakeCurl::~FakeCurl() = default;

std::string FakeCurl::path() const {
    return (root_ / "System32" / "curl.exe").string();
}

std::vector<std::vector<std::string>> FakeCurl::runs() const {
    std::vector<std::vector<std::string>> out;
    // Ends at the first number without "args", so it gives the runs that began, not those planned.
    // The first entry of each is the program's own path.
    for (int n = 1;; ++n) {
        const fs::path args = root_ / ("run" + std::to_string(n)) / "args";
        if (!fs::exists(args)) break;
        std::istringstream in(kv3test::read_file(args));
        std::vector<std::string> run;
        std::string line;
        while (std::getline(in, line)) run.push_back(line);
        out.push_back(run);
    }
    return out;
}

std::vector<std::string> FakeCurl::output_modes() const {
    std::vector<std::string> out;
    for (int n = 1;; ++n) {
        const fs::path mode = root_ / ("run" + std::to_string(n)) / "mode";
        if (!fs::exists(mode)) break;
        // An octal mode such as 600, or "none" if the output file didn't exist when curl began.
        std::string m = kv3test::read_file(mode);
        while (!m.empty() && m.back() == '\n') m.pop_back();
        out.push_back(m);
    }
    return out;
}

bool FakeCurl::started(int n) const {
    return fs::exists(root_ / ("run" + std::to_string(n)) / "started");
}

RealCurl::RealCurl() : env_("SystemRoot", root_.path().c_str()) {
    fs::create_directories(root_ / "System32");
    fs::create_symlink("/usr/bin/curl", root_ / "System32" / "curl.exe");
}

SigningKey::SigningKey() {
    // Gives 1 if the library was already set up, so further keys pass; only a negative value is a
    // failure.
    EXPECT_GE(sodium_init(), 0);
    crypto_sign_keypair(public_, secret_);
}

std::string SigningKey::public_hex() const {
    return hex(public_, sizeof public_);
}

std::string SigningKey::sign(const std::string& message) const {
    unsigned char sig[crypto_sign_BYTES];
    // The signature stands apart from the message and has a fixed 64 bytes, so its length isn't
    // asked for and the text is 128 digits and a line end.
    crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                         secret_);
    return hex(sig, sizeof sig) + "\n";
}

std::string file_url(const fs::path& path) {
    return "file://" + path.string();
}

upgrades::update::Asset put_asset(const fs::path& home, const std::string& name, const std::string& bytes) {
    kv3test::write_file(home / name, bytes);
    return {name, file_url(home / name), bytes.size()};
}

std::string sums_text(const std::vector<std::pair<std::string, std::string>>& name_and_bytes) {
    std::string text;
    // Digest, two spaces, name: the layout of sha256sum, in the order given.
    for (const auto& [name, bytes] : name_and_bytes)
        text += tolvek::sha256_text(bytes.data(), bytes.size()) + "  " + name + "\n";
    return text;
}

Stdout::Stdout() {
    testing::internal::CaptureStdout();
}

Stdout::~Stdout() {
    // googletest holds one capture of stdout at a time, so one that was never taken must end here
    // or the next would fail. For the same reason take() works once.
    if (!taken_) testing::internal::GetCapturedStdout();
}

std::string Stdout::take() {
    taken_ = true;
    return testing::internal::GetCapturedStdout();
}

}  // namespace updatetest
