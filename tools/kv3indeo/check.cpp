/*
 * Runs the codec helper in one of two modes chosen by its arguments: serving requests, or checking
 * one movie and reporting as text. The check loads the codec, asks for its info, opens the movie's
 * video stream and decodes the frames in order through one StreamRecord, whose image is the
 * decoded picture. One chosen frame is then written as a .bmp and a raw .565 and can be compared
 * with a reference. A failure of the codec, the stream, a frame or an output file makes the exit
 * code 1.
 */
#include "tools/kv3indeo/check.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>
#include <string>
#include <string_view>

#include "platform/os/parent_console.h"
#include "platform/os/regular_file.h"
#include "platform/os/utf8_path.h"
#include "sdlfe/indeo_protocol/protocol.h"
#include "tools/kv3indeo/codec.h"
#include "tools/kv3indeo/driver_records.h"
#include "tools/kv3indeo/serve.h"
#include "tools/kv3indeo/system.h"

namespace indeo {

namespace {

std::uint32_t get32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
void put32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void put16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

// UTF-16 units (little-endian, up to the first zero) as UTF-8.
std::string utf16_text(const std::uint8_t* p, std::size_t units) {
    std::string out;
    for (std::size_t i = 0; i < units; ++i) {
        std::uint32_t c = static_cast<std::uint32_t>(p[2 * i] | p[2 * i + 1] << 8);
        if (c == 0) break;
        // A high surrogate joins the low one after it: D83D DE00 gives 0x10000 + (0x3D << 10) +
        // 0x200 = 0x1F600. Testing i + 1 keeps the look-ahead inside `units` when the text fills
        // its field without a zero.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < units) {
            const std::uint32_t low = static_cast<std::uint32_t>(p[2 * i + 2] | p[2 * i + 3] << 8);
            if (low >= 0xDC00 && low < 0xE000) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        // A surrogate still here had no partner. UTF-8 has no form for it, so it becomes the
        // replacement character U+FFFD.
        if (c >= 0xD800 && c < 0xE000) c = 0xFFFD;
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | c >> 6);
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | c >> 12);
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | c >> 18);
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

struct Rgb {
    int r, g, b;
};

// Adds the high bits again at the low end so that the full range is reached: 31 gives 248 + 7 =
// 255, and a green of 63 gives 252 + 3 = 255, while 0 stays 0.
Rgb expand565(std::uint16_t p) {
    const int r5 = p >> 11, g6 = (p >> 5) & 63, b5 = p & 31;
    return {r5 * 8 + r5 / 4, g6 * 4 + g6 / 16, b5 * 8 + b5 / 4};
}

// Writes the file by the one replacement of files: under a temporary name,
// then renamed in, so a link at the path is replaced and never followed.
// Empty when the file is in place, else why it is not. `path` is UTF-8.
// The stem of the frame's two files: OUT, or OUT without its ".bmp" or ".565"
// (any case) when it was given with one.
std::string out_stem(const std::string& out) {
    // A name that is nothing but the ending, such as ".bmp", stays whole, as its stem would be
    // empty. "shot.BMP" gives "shot".
    if (out.size() > 4) {
        std::string tail = out.substr(out.size() - 4);
        for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (tail == ".bmp" || tail == ".565") return out.substr(0, out.size() - 4);
    }
    return out;
}

std::string write_whole(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    const std::u8string name(path.begin(), path.end());
    // Cleared so that a nonzero value afterwards comes from this call and not from earlier work.
    errno = 0;
    if (platform::replace_file(std::filesystem::path(name),
                               std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                               ".part"))
        return {};
    return errno != 0 ? platform::replace_failure_reason(errno) : std::string("the write failed");
}

// A file that cannot be opened gives an empty result, which check_movie reports as too short. A
// read error ends the loop just as the end of the file does, keeping the bytes so far.
std::vector<std::uint8_t> read_reference(const std::string& path) {
    std::vector<std::uint8_t> out;
    std::FILE* f = platform::open_regular_file(path);
    if (!f) return out;
    std::array<std::uint8_t, 65536> chunk;
    for (;;) {
        const std::size_t n = std::fread(chunk.data(), 1, chunk.size(), f);
        out.insert(out.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(n));
        if (n < chunk.size()) break;
    }
    std::fclose(f);
    return out;
}

std::uint64_t steady_now_ns() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

// Looks for the words anywhere in the path, so a folder name matches as well as a file name.
// Lowering A to Z by hand keeps the locale out of it.
bool module_is_listed(const std::string& path) {
    std::string lower = path;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    for (const char* word : {"ir50", "indeo", "avifil", "msvfw"})
        if (lower.find(word) != std::string::npos) return true;
    return false;
}

}  // namespace

int check_movie(const CheckArgs& args, std::FILE* out, const CheckEnv& env) {
    const auto now = env.now_ns ? env.now_ns : steady_now_ns;
    std::fprintf(out, "loading %s\n", args.codec.c_str());
    std::string error;
    std::unique_ptr<Codec> codec =
        load_codec(args.codec, error, env.loader ? *env.loader : system_module_loader());
    if (!codec) {
        std::fprintf(out, "codec: %s\n", error.c_str());
        return 1;
    }
    std::fprintf(out, "codec: loaded, DRV_LOAD and DRV_ENABLE sent\n");
    // This instance serves the info request alone and is closed before the movie is opened;
    // decode_frame is handed the codec, not this instance. Both 0 and 0xFFFF0000 count as failure.
    const std::uintptr_t instance = codec->open(kFccIv50);
    if (instance == 0 || instance == 0xFFFF0000u) {
        std::fprintf(out, "DRV_OPEN(vidc, IV50, decompress) failed\n");
        return 1;
    }
    std::fprintf(out, "DRV_OPEN: instance 0x%08lx\n", static_cast<unsigned long>(instance));
    std::array<std::uint8_t, kIcInfoSize> info{};
    put32(info.data(), kIcInfoSize);
    const std::intptr_t info_result = codec->get_info(instance, info);
    // The name is 16 UTF-16 units at offset 24, so it ends at 56, where the description of 128
    // units begins.
    std::fprintf(out, "ICM_GETINFO: %ld bytes, \"%s\", \"%s\", version 0x%lx\n",
                 static_cast<long>(info_result), utf16_text(&info[24], 16).c_str(),
                 utf16_text(&info[56], 128).c_str(), static_cast<unsigned long>(get32(&info[16])));
    codec->close(instance);

    int code = 0;
    {
        // The inner block ends the record, and the movie it holds, before the modules are listed
        // below, while the codec is still held.
        StreamRecord record;
        if (!open_stream(record, args.movie, kStreamVideo, env.opener)) {
            std::fprintf(out, "AVIStreamOpenFromFile %s failed\n", args.movie.c_str());
            code = 1;
        } else {
            const auto& format = record.stream_format;
            // A format shorter than the 40 bytes of a BITMAPINFOHEADER gives 0 by 0 instead of a
            // read past its end.
            const std::int32_t width = format.size() >= 40 ? static_cast<std::int32_t>(get32(&format[4])) : 0;
            const std::int32_t height =
                format.size() >= 40 ? static_cast<std::int32_t>(get32(&format[8])) : 0;
            const std::int32_t length = record.stream->length();
            char handler[5] = {};
            std::copy_n(record.stream_info.begin() + 4, 4, handler);
            std::fprintf(out, "%s: %ldx%ld, %ld frames, handler %.4s\n", args.movie.c_str(),
                         static_cast<long>(width), static_cast<long>(height), static_cast<long>(length),
                         handler);

            // A 40-byte header and three 4-byte colour masks make 52 bytes. Compression 3
            // (BI_BITFIELDS) says that the masks at 40, 44 and 48 define the pixel: 5 bits of red,
            // 6 of green and 5 of blue, the layout expand565 takes apart.
            std::vector<std::uint8_t> out_format(52, 0);
            put32(&out_format[0], 40);
            put32(&out_format[4], static_cast<std::uint32_t>(width));
            // A positive movie height turns negative, which asks for rows from the top down: 240
            // is stored as FFFFFF10. Negating in 64 bits keeps the lowest 32-bit value from
            // overflowing.
            put32(&out_format[8], static_cast<std::uint32_t>(-static_cast<std::int64_t>(height)));
            put16(&out_format[12], 1);
            put16(&out_format[14], 16);
            put32(&out_format[16], 3);
            const std::uint64_t rows = static_cast<std::uint64_t>(std::llabs(std::int64_t{height}));
            // Rows of 16-bit pixels are padded to 4 bytes: width 5 gives (10 + 2) / 4 * 4 = 12,
            // and width 4 gives 8.
            const std::uint64_t stride =
                (2 * static_cast<std::uint64_t>(static_cast<std::uint32_t>(width)) + 2) / 4 * 4;
            put32(&out_format[20], static_cast<std::uint32_t>(stride * rows));
            put32(&out_format[40], 0xF800);
            put32(&out_format[44], 0x07E0);
            put32(&out_format[48], 0x001F);

            const std::uint64_t start = now();
            int failed = 0;
            std::vector<std::uint8_t> kept;
            // Starts at frame 0 whichever frame is wanted, because a delta frame builds on the
            // picture before it.
            for (std::int32_t n = 0; n < length; ++n) {
                std::int64_t bytes = 0;
                // Without a buffer this asks for the size alone; if the call fails, `bytes` stays
                // 0.
                record.stream->read(n, 1, nullptr, 0, &bytes, nullptr);
                std::int32_t result = 0;
                if (bytes > static_cast<std::int64_t>(kHelperPayloadLimit)) {
                    // A frame larger than any the client could send is not read.
                    record.pending.assign(1, 0);
                    record.pending_size = 0;
                    result = kAviErrMemory;
                } else {
                    // At least one byte, since data() of an empty vector may be null, and a null
                    // buffer would turn the read into another size query. An empty frame so has
                    // one pending byte but a pending_size of 0.
                    record.pending.assign(static_cast<std::size_t>(std::max<std::int64_t>(bytes, 1)), 0);
                    std::int64_t got = 0;
                    record.stream->read(n, 1, record.pending.data(),
                                        static_cast<std::int64_t>(record.pending.size()), &got, nullptr);
                    record.pending_size = static_cast<std::uint32_t>(std::clamp<std::int64_t>(got, 0, bytes));
                    // The backward search begins at n itself, so it returns n exactly when n is a
                    // key frame.
                    const bool key = record.stream->find_sample(n, kFindPrev | kFindKey) == n;
                    result =
                        decode_frame(codec.get(), record, key ? 0 : kIcDecompressNotKeyFrame, out_format);
                    // The first three frames are reported whatever their result; later ones when
                    // they fail, until three failures have been counted. With failures at 10, 20,
                    // 30 and 40, the last is not printed but still counts in the total.
                    if (n < 3 || (result != 0 && failed + 1 < 4)) {
                        std::fprintf(out, "frame %ld (%s, %ld bytes): %ld\n", static_cast<long>(n),
                                     key ? "key" : "delta", static_cast<long>(record.pending_size),
                                     static_cast<long>(result));
                    }
                }
                if (result != 0) ++failed;
                // A frame number outside the movie leaves `kept` empty, and then no picture is
                // written or compared.
                if (n == args.frame) kept = record.image;
            }
            const double elapsed = static_cast<double>(now() - start) / 1e6;
            std::fprintf(out, "decoded %ld frames in %.0f ms (%.2f ms a frame), %d failed\n",
                         static_cast<long>(length), elapsed, length > 0 ? elapsed / length : 0.0, failed);
            if (failed > 0) code = 1;

            const std::uint64_t w = static_cast<std::uint64_t>(std::max(width, 0));
            // The loops below index the image as `rows` rows of `stride` bytes, so a smaller one
            // must not get there.
            if (!kept.empty() && kept.size() >= stride * rows) {
                // The picture as 24 bits, rows top first.
                const std::uint64_t row24 = (3 * w + 3) / 4 * 4;
                // 54 is the 14-byte file header and the 40-byte info header. The zero fill also
                // supplies the row padding: at width 5 a row has 15 bytes of pixels and 1 of
                // padding.
                std::vector<std::uint8_t> bmp(54 + row24 * rows, 0);
                bmp[0] = 'B';
                bmp[1] = 'M';
                put32(&bmp[2], static_cast<std::uint32_t>(bmp.size()));
                put32(&bmp[10], 54);
                put32(&bmp[14], 40);
                put32(&bmp[18], static_cast<std::uint32_t>(width));
                put32(&bmp[22], static_cast<std::uint32_t>(-static_cast<std::int64_t>(height)));
                put16(&bmp[26], 1);
                put16(&bmp[28], 24);
                // Differs from the old game: the .565 has rows of exactly
                // 2 x width bytes, the form the reference is read in.
                std::vector<std::uint8_t> raw(2 * w * rows, 0);
                for (std::uint64_t y = 0; y < rows; ++y) {
                    const std::uint8_t* src = &kept[y * stride];
                    // Leaves out the padding at the row's end: at width 5, 10 of the 12 bytes are
                    // copied.
                    std::copy_n(src, 2 * w, &raw[y * 2 * w]);
                    for (std::uint64_t x = 0; x < w; ++x) {
                        const Rgb c = expand565(static_cast<std::uint16_t>(src[2 * x] | src[2 * x + 1] << 8));
                        std::uint8_t* d = &bmp[54 + y * row24 + 3 * x];
                        d[0] = static_cast<std::uint8_t>(c.b);
                        d[1] = static_cast<std::uint8_t>(c.g);
                        d[2] = static_cast<std::uint8_t>(c.r);
                    }
                }
                // OUT names both files: given as OUT.bmp or OUT.565, it is their stem.
                const std::string stem = out_stem(args.out);
                const std::string bmp_path = stem + ".bmp";
                const std::string raw_path = stem + ".565";
                // Differs from the old game: an output named by a device, a
                // fifo or a folder (/dev/full) made its two files beside it
                // (/dev/full.bmp); such a name is refused and nothing written.
                std::error_code named_ec;
                const std::filesystem::file_status named =
                    std::filesystem::status(platform::u8path(args.out), named_ec);
                // Tests the name as given, not the two names made from it. A name that does not
                // exist yet, or whose state cannot be read, passes here and the writes decide.
                const bool no_file_place =
                    !named_ec && std::filesystem::exists(named) && !std::filesystem::is_regular_file(named);
                const std::string refused = "it names something that is no regular file (" + args.out + ")";
                const std::string bmp_failure = no_file_place ? refused : write_whole(bmp_path, bmp);
                const std::string raw_failure = no_file_place ? refused : write_whole(raw_path, raw);
                if (bmp_failure.empty() && raw_failure.empty()) {
                    std::fprintf(out, "frame %d written to %s and %s\n", args.frame, bmp_path.c_str(),
                                 raw_path.c_str());
                } else {
                    // Differs from the old game: a file that could not be
                    // written is said, and the check fails.
                    for (const auto& [failure, path] :
                         {std::pair{bmp_failure, bmp_path}, std::pair{raw_failure, raw_path}}) {
                        if (failure.empty()) {
                            std::fprintf(out, "frame %d written to %s\n", args.frame, path.c_str());
                        } else {
                            std::fprintf(out, "frame %d: %s could not be written: %s\n", args.frame,
                                         path.c_str(), failure.c_str());
                        }
                    }
                    code = 1;
                }

                // Works on the pixels in memory, so it runs even when a file could not be written.
                // Its outcome does not change the exit code.
                if (!args.reference.empty()) {
                    const std::vector<std::uint8_t> ref = read_reference(args.reference);
                    if (ref.size() < 2 * w * rows) {
                        std::fprintf(out, "reference %s: too short\n", args.reference.c_str());
                    } else {
                        double sum = 0;
                        int largest = 0;
                        for (std::uint64_t i = 0; i < w * rows; ++i) {
                            const Rgb a =
                                expand565(static_cast<std::uint16_t>(raw[2 * i] | raw[2 * i + 1] << 8));
                            const Rgb b =
                                expand565(static_cast<std::uint16_t>(ref[2 * i] | ref[2 * i + 1] << 8));
                            // Differences are taken per colour after widening to 8 bits, so a
                            // pixel adds three terms to the sum, hence the 3.0 in the mean.
                            for (const int d : {a.r - b.r, a.g - b.g, a.b - b.b}) {
                                sum += static_cast<double>(d) * d;
                                largest = std::max(largest, std::abs(d));
                            }
                        }
                        const double mse = sum / (3.0 * static_cast<double>(w * rows));
                        // 65025 is 255 squared, the peak. If all colours are off by 8, the mean is
                        // 64 and the result about 30.1 dB. Equal pictures would divide by 0, so 99
                        // is given for them.
                        const double psnr = mse > 0 ? 10.0 * std::log10(65025.0 / mse) : 99.0;
                        std::fprintf(out, "against %s: PSNR %.1f dB, largest difference %d of 255\n",
                                     args.reference.c_str(), psnr, largest);
                    }
                }
            }
        }
    }
    for (const std::string& path : env.modules ? env.modules() : process_modules()) {
        if (module_is_listed(path)) std::fprintf(out, "  loaded: %.260s\n", path.c_str());
    }
    return code;
}

int run(const std::vector<std::string>& args) {
    if (args.size() >= 2 && args[0] == "--serve") {
        std::unique_ptr<ServeIo> io = standard_io();
        if (!io) return 0;
        ServeSetup setup;
        setup.codec_path = args[1];
        // A codec that does not load does not end this mode: serve still runs, with the error text
        // in `setup`. `setup` borrows the pointer, so `codec` must live until serve returns.
        std::unique_ptr<Codec> codec = load_codec(args[1], setup.load_error);
        setup.codec = codec.get();
        return serve(*io, setup);
    }
    // Check mode and the usage text write to the parent's console.
    platform::os::attach_parent_console();
    // Serve mode has returned before the console is attached above, so its standard streams are
    // left as the parent set them.
    if (args.size() >= 3 && args[0] == "--check") {
        // Unbuffered, so lines already printed are not lost if the codec brings the process down.
        std::setvbuf(stdout, nullptr, _IONBF, 0);
        CheckArgs check;
        check.codec = args[1];
        check.movie = args[2];
        // atoi gives 0 for text that is no number, so such an argument means frame 0. Arguments
        // left out keep the defaults of CheckArgs.
        if (args.size() >= 4) check.frame = std::atoi(args[3].c_str());
        if (args.size() >= 5) check.out = args[4];
        if (args.size() >= 6) check.reference = args[5];
        return check_movie(check, stdout);
    }
    // Exit code 2 tells a wrong command line from a failed check, which gives 1.
    std::fputs(kUsage, stderr);
    return 2;
}

}  // namespace indeo
