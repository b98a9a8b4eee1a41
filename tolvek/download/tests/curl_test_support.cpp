#include "tolvek/download/tests/curl_test_support.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sstream>

namespace kv3test {

FakeCurl::FakeCurl(const std::vector<FakeRun>& runs) {
    std::string plan;
    for (const FakeRun& run : runs)
        plan += std::to_string(run.exit_code) + " " + std::to_string(run.bytes) + " " + run.message + "\n";
    write_file(root_ / "plan.txt", plan);
    const std::string script = R"(#!/bin/sh
dir=$(dirname "$0")/..
n=$(cat "$dir/count.txt" 2>/dev/null || echo 0)
n=$((n + 1))
echo $n > "$dir/count.txt"
out=""
prev=""
for a in "$@"; do
  if [ "$prev" = "--output" ]; then out="$a"; fi
  prev="$a"
done
line=$(sed -n "${n}p" "$dir/plan.txt")
[ -z "$line" ] && line="99 -1 no plan for this run"
code=${line%% *}
rest=${line#* }
bytes=${rest%% *}
message=${rest#* }
if [ "$bytes" != "-1" ]; then head -c "$bytes" /dev/zero | tr '\0' 'x' >> "$out"; fi
if [ -n "$message" ]; then echo "$message" >&2; fi
exit $code
)";
    const auto curl = root_ / "System32" / "curl.exe";
    write_file(curl, script);
    ::chmod(curl.c_str(), 0755);
}

std::vector<std::vector<std::string>> FakeCurl::attempts() const {
    std::vector<std::vector<std::string>> out;
    std::istringstream in(read_file(arguments_file()));
    const std::string curl = (root_ / "System32" / "curl.exe").string();
    std::string line;
    while (std::getline(in, line)) {
        if (line == curl) out.emplace_back();
        if (!out.empty()) out.back().push_back(line);
    }
    return out;
}

int FakeCurl::runs() const {
    std::error_code ec;
    if (!std::filesystem::exists(root_ / "count.txt", ec)) return 0;
    return std::stoi(read_file(root_ / "count.txt"));
}

RealCurlRoot::RealCurlRoot() {
    std::filesystem::create_directories(root_ / "System32");
    std::filesystem::create_symlink("/usr/bin/curl", root_ / "System32" / "curl.exe");
}

CountedPauses::CountedPauses() {
    tolvek::sdl::set_download_pause([this](std::chrono::milliseconds) { ++count; });
}

CountedPauses::~CountedPauses() {
    tolvek::sdl::set_download_pause({});
}

}  // namespace kv3test
