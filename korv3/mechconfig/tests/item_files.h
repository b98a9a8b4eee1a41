#pragma once
// Test helpers: bytes written through a C file, and a C file holding bytes.

#include <cstdio>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace kv3test {

// The bytes `write` puts into a fresh temporary file.
template <typename Fn>
std::string written(Fn write) {
    std::FILE* f = std::tmpfile();
    EXPECT_NE(f, nullptr);
    write(f);
    std::fflush(f);
    std::rewind(f);
    std::string bytes;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
    std::fclose(f);
    return bytes;
}

// A temporary file holding `bytes`, at its start; the caller closes it.
inline std::FILE* file_of(std::string_view bytes) {
    std::FILE* f = std::tmpfile();
    EXPECT_NE(f, nullptr);
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::rewind(f);
    return f;
}

inline std::string le32(std::uint32_t v) {
    std::string out;
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return out;
}

}  // namespace kv3test
