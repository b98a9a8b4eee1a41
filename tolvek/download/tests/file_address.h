#pragma once
// The file address the tests hand the kit's downloads for a file of theirs.

#include <filesystem>
#include <string>

namespace kv3test {

// "file://" and the path; on Windows "file:///" and the path with "/" between
// its parts (file:///C:/...), the form curl takes there.
inline std::string file_address(const std::filesystem::path& path) {
#ifdef _WIN32
    return "file:///" + path.generic_string();
#else
    return "file://" + path.string();
#endif
}

}  // namespace kv3test
