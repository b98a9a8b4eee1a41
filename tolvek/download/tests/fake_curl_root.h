#pragma once
// Puts the downloads' stand-in curl (tests/fake_curl.cpp) under a SystemRoot
// of a test's own, where the kit looks for curl. A test program that includes
// this is given the stand-in's path as KV3_FAKE_CURL (tolvek/download/CMakeLists.txt).

#include <filesystem>

namespace kv3test {

// Copies the stand-in to `root`/System32/curl.exe.
inline void put_fake_curl(const std::filesystem::path& root) {
    std::filesystem::create_directories(root / "System32");
    std::filesystem::copy_file(KV3_FAKE_CURL, root / "System32" / "curl.exe",
                               std::filesystem::copy_options::overwrite_existing);
}

}  // namespace kv3test
