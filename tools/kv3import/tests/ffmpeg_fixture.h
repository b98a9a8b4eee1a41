#pragma once
// Tiny movies and sound files made by Debian's ffmpeg program at test time
// (scripts/setup.sh installs it); nothing of them is kept in the repository.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "testing/testing.h"

namespace kv3test {

inline bool have_ffmpeg() {
    static const bool found = std::system("ffmpeg -hide_banner -version >/dev/null 2>&1") == 0;
    return found;
}

inline std::string shell_quote(const std::string& s) {
    std::string out = "'";
    for (const char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// 800 samples at 8000 Hz, mono, sample i being i * 64 - 25600 (16-bit), in
// `codec` with the sample format `sample_fmt`; as WAV when the codec is PCM.
inline bool ffmpeg_sound(const std::string& out, const std::string& sample_fmt, const std::string& codec) {
    std::string raw;
    for (int i = 0; i < 800; ++i) {
        const auto v = static_cast<std::uint16_t>(static_cast<std::int16_t>(i * 64 - 25600));
        raw += static_cast<char>(v & 0xFF);
        raw += static_cast<char>(v >> 8);
    }
    const std::string raw_path = out + ".raw";
    write_file(raw_path, raw);
    const std::string container = codec.rfind("pcm_", 0) == 0 ? " -f wav" : "";
    return run("ffmpeg -nostdin -hide_banner -loglevel error -y -f s16le -ar 8000 -ac 1 -i " +
               shell_quote(raw_path) + " -c:a " + codec + " -sample_fmt " + sample_fmt + container + " " +
               shell_quote(out)) == 0;
}

// A 64 x 48 movie of `frames` test pictures at 15 a second in the video codec
// `vcodec`, with 11025 Hz sound in `acodec` unless it is empty.
inline bool ffmpeg_movie(const std::string& out, int frames, const std::string& vcodec, const std::string& acodec) {
    std::string cmd = "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc=size=64x48:rate=15";
    if (!acodec.empty()) cmd += " -f lavfi -i sine=frequency=440:sample_rate=11025";
    cmd += " -frames:v " + std::to_string(frames) + " -c:v " + vcodec;
    if (vcodec == "rawvideo") cmd += " -pix_fmt bgr24";
    if (!acodec.empty()) cmd += " -c:a " + acodec + " -ac 1 -shortest";
    return run(cmd + " " + shell_quote(out)) == 0;
}

}  // namespace kv3test
