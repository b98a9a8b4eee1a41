// libfakecodec.so: a test-only codec library with the driver entry point the
// helper loads. It serves only the handler "IV50", whose frames are raw RGB
// 565 pixels (rows of 2 x width bytes, top first), and copies them into the
// 16-bit output asked for. Every message is logged, one line each, to the
// file KV3_FAKE_CODEC_LOG names; KV3_FAKE_CODEC_REFUSE makes it refuse
// ("load", "query", and "frame=N" for the Nth decompress of the process,
// counted from 0; several separated by commas); "print" there makes it write
// to standard output when it loads, as careless libraries do.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/kv3indeo/driver_records.h"

namespace {

using namespace indeo;

// Counts over the whole process, for all instances together, and is never reset; "frame=N" is
// compared with it.
int g_decompress_calls = 0;
// Starts at 1 because a DRV_OPEN answer of 0 means refusal. Closing an instance does not free its
// number.
std::uintptr_t g_next_instance = 1;

// Copies the bytes because a field inside a format block need not be aligned for a 32-bit load.
std::uint32_t get32(const void* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

void log_line(const std::string& line) {
    const char* path = std::getenv("KV3_FAKE_CODEC_LOG");
    if (!path || !*path) return;
    // Opened, appended and closed for every line, so what was logged survives if the process is
    // killed later. With no file named, or one that cannot be opened, the line is dropped
    // silently.
    if (std::FILE* f = std::fopen(path, "ab")) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
    }
}

bool refuses(const std::string& what) {
    const char* v = std::getenv("KV3_FAKE_CODEC_REFUSE");
    if (!v) return false;
    // Commas around both the list and the item make only whole items match: ",frame=1," is not
    // found in ",frame=10,". Spaces in the list are not trimmed.
    const std::string list = std::string(",") + v + ",";
    return list.find("," + what + ",") != std::string::npos;
}

std::string fourcc_text(std::uint32_t f) {
    std::string s(4, ' ');
    // The first character is in the lowest byte: 0x73646976 gives "vids".
    for (int i = 0; i < 4; ++i) s[static_cast<std::size_t>(i)] = static_cast<char>(f >> (8 * i));
    return s;
}

// Both blocks are bitmap headers: width at byte 4, height at 8, bits per pixel at 14. The output
// must be 16-bit and of the input's size, as nothing is scaled. Heights are compared without their
// sign, which only tells the order of the rows.
std::intptr_t check_formats(const std::uint8_t* in, const std::uint8_t* out) {
    if (!in || !out) return kIcErrBadFormat;
    const auto in_w = static_cast<std::int32_t>(get32(in + 4));
    const auto in_h = static_cast<std::int32_t>(get32(in + 8));
    const auto out_w = static_cast<std::int32_t>(get32(out + 4));
    const auto out_h = static_cast<std::int32_t>(get32(out + 8));
    const std::uint16_t bits = static_cast<std::uint16_t>(out[14] | out[15] << 8);
    if (bits != 16 || in_w != out_w || std::abs(in_h) != std::abs(out_h) || in_w <= 0) return kIcErrBadFormat;
    return 0;
}

std::intptr_t decompress(const IcDecompress& rec) {
    const auto* in_format = static_cast<const std::uint8_t*>(rec.input_format);
    const auto* out_format = static_cast<const std::uint8_t*>(rec.output_format);
    if (check_formats(in_format, out_format) != 0) return kIcErrBadFormat;
    const auto w = static_cast<std::size_t>(get32(in_format + 4));
    const auto h = static_cast<std::size_t>(std::abs(static_cast<std::int32_t>(get32(in_format + 8))));
    // The header's image size, which here must carry the byte count of this frame. At least 2 x w
    // x h is required, 96 for 8 x 6, so the copy below reads no further than the size stated.
    const std::uint32_t size = get32(in_format + 20);
    if (size < 2 * w * h) return kIcErrBadFormat;
    const bool bottom_up = static_cast<std::int32_t>(get32(out_format + 8)) > 0;
    // Output rows are padded to four bytes while input rows are packed: for w = 3 the source
    // advances by 6 bytes and the output by 8, and the two padding bytes are left untouched.
    const std::size_t stride = (2 * w + 3) / 4 * 4;
    const auto* src = static_cast<const std::uint8_t*>(rec.input);
    auto* dst = static_cast<std::uint8_t*>(rec.output);
    for (std::size_t y = 0; y < h; ++y) {
        // A positive output height means that the bottom row is stored first: with h = 6, source
        // row 0 goes to row 5.
        const std::size_t row = bottom_up ? h - 1 - y : y;
        std::memcpy(dst + row * stride, src + y * 2 * w, 2 * w);
    }
    return 0;
}

// `room` counts characters, not bytes, and one is kept free for the terminator. That is not
// written here: the block must have been zeroed first. Each char becomes one unit with a zero high
// byte, so the text must be ASCII.
void put_utf16(std::uint8_t* at, const char* text, std::size_t room) {
    for (std::size_t i = 0; text[i] && i + 1 < room; ++i) {
        at[2 * i] = static_cast<std::uint8_t>(text[i]);
        at[2 * i + 1] = 0;
    }
}

}  // namespace

extern "C" __attribute__((visibility("default"))) std::intptr_t KV3_DRIVER_CALL
DriverProc(std::uintptr_t id, std::uintptr_t, std::uint32_t message, std::intptr_t p1, std::intptr_t p2) {
    const std::string who = " " + std::to_string(id);
    switch (message) {
        case kDrvLoad:
            log_line("DRV_LOAD");
            if (refuses("print")) {
                // Flushed at once, so that the text reaches standard output during loading, ahead
                // of any reply the helper writes there.
                std::printf("fake codec loaded\n");
                std::fflush(stdout);
            }
            return refuses("load") ? 0 : 1;
        case kDrvEnable:
            log_line("DRV_ENABLE");
            return 1;
        case kDrvOpen: {
            const auto* rec = reinterpret_cast<const IcOpen*>(p2);
            const std::uint32_t handler = rec ? rec->fcc_handler : 0;
            if (!rec || rec->fcc_type != kFccVidc || handler != kFccIv50 || rec->flags != kIcModeDecompress) {
                log_line("DRV_OPEN " + fourcc_text(handler) + " refused");
                return 0;
            }
            const std::uintptr_t instance = g_next_instance++;
            log_line("DRV_OPEN " + fourcc_text(handler) + " " + std::to_string(instance));
            return static_cast<std::intptr_t>(instance);
        }
        case kDrvClose:
            log_line("DRV_CLOSE" + who);
            return 1;
        case kIcmGetInfo: {
            log_line("ICM_GETINFO" + who);
            auto* info = reinterpret_cast<std::uint8_t*>(p1);
            if (!info || p2 < static_cast<std::intptr_t>(kIcInfoSize)) return 0;
            // The first four bytes, the record's own size field, stay as the caller left them.
            std::memset(info + 4, 0, kIcInfoSize - 4);
            const std::uint32_t fields[] = {kFccVidc, kFccIv50, 0, 0x00010002};
            std::memcpy(info + 4, fields, sizeof fields);
            // The name starts at 24 and its 16 characters of two bytes end at 56, where the
            // description starts. Its 128 characters end at 312, and the rest of the record stays
            // zero.
            put_utf16(info + 24, "FakeIV50", 16);
            put_utf16(info + 56, "Raw 565 frames for tests", 128);
            return kIcInfoSize;
        }
        case kIcmDecompressQuery:
            log_line("ICM_DECOMPRESS_QUERY" + who);
            if (refuses("query")) return kIcErrBadFormat;
            return check_formats(reinterpret_cast<const std::uint8_t*>(p1),
                                 reinterpret_cast<const std::uint8_t*>(p2));
        case kIcmDecompressBegin:
            log_line("ICM_DECOMPRESS_BEGIN" + who);
            return check_formats(reinterpret_cast<const std::uint8_t*>(p1),
                                 reinterpret_cast<const std::uint8_t*>(p2));
        case kIcmDecompress: {
            // Counted before any check, so a malformed or refused call uses up a number too.
            const int call = g_decompress_calls++;
            const auto* rec = reinterpret_cast<const IcDecompress*>(p1);
            const bool delta = rec && (rec->flags & kIcDecompressNotKeyFrame);
            log_line("ICM_DECOMPRESS" + who + (delta ? " delta" : " key"));
            // A caller whose record has another layout, such as one with pointers of another
            // width, is turned away before any field beyond the flags is read.
            if (!rec || p2 != static_cast<std::intptr_t>(sizeof(IcDecompress))) return kIcErrBadFormat;
            if (refuses("frame=" + std::to_string(call))) return kIcErrError;
            return decompress(*rec);
        }
        case kIcmDecompressEnd:
            log_line("ICM_DECOMPRESS_END" + who);
            return 0;
        default:
            log_line("message " + std::to_string(message) + who);
            return 0;
    }
}
