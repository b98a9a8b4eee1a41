#pragma once
// Music files for the tests, made at run time: tones by sox, and WAV files
// with exactly known samples by a small writer.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "testing/testing.h"

namespace music_test {

// A tone of `seconds` made by sox; `format` holds sox's output options (rate,
// channels, bits), e.g. "-r 44100 -c 2 -b 16".
inline std::filesystem::path make_track(const std::filesystem::path& path, const std::string& format,
                                        double seconds) {
    std::filesystem::create_directories(path.parent_path());
    const std::string command = "sox -q -n " + format + " '" + path.string() + "' synth " +
                                std::to_string(seconds) + " sine 440 2>&1";
    EXPECT_EQ(kv3test::run(command), 0) << command;
    return path;
}

inline void put_u16(std::string& out, std::uint32_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
}
inline void put_u32(std::string& out, std::uint32_t v) {
    put_u16(out, v & 0xFFFF);
    put_u16(out, v >> 16);
}

// A 16-bit PCM WAV file holding the given interleaved samples.
inline std::string wav16(const std::vector<std::int16_t>& samples, int channels, int rate) {
    const std::uint32_t data_bytes = static_cast<std::uint32_t>(samples.size() * 2);
    std::string out = "RIFF";
    put_u32(out, 36 + data_bytes);
    out += "WAVEfmt ";
    put_u32(out, 16);
    put_u16(out, 1);  // PCM
    put_u16(out, static_cast<std::uint32_t>(channels));
    put_u32(out, static_cast<std::uint32_t>(rate));
    put_u32(out, static_cast<std::uint32_t>(rate * channels * 2));
    put_u16(out, static_cast<std::uint32_t>(channels * 2));
    put_u16(out, 16);
    out += "data";
    put_u32(out, data_bytes);
    for (std::int16_t s : samples) put_u16(out, static_cast<std::uint16_t>(s));
    return out;
}

}  // namespace music_test
