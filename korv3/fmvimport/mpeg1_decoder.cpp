#include "korv3/fmvimport/mpeg1_decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/version.h>
#include <libavutil/version.h>
#include <libswscale/swscale.h>
#include <libswscale/version.h>
}

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/os/regular_file.h"
#include "platform/os/shared_library.h"

namespace korv3 {

namespace {

// FFmpeg's libraries, loaded at the first movie: linked into the program they
// would be loaded, with the eighty libraries they pull in, at every start, and
// every symbol of a library loaded after them (the GPU driver's) would be
// looked up through all of them.
struct MovieLibraries {
#define KV3_MOVIE_CALL(library, name) decltype(&::name) name = nullptr;
#include "korv3/fmvimport/movie_libraries.def"
#undef KV3_MOVIE_CALL
    bool loaded = false;
};

// The version of each library the program was built against: its calls and
// the layouts of its records are that version's.
const MovieLibraries* load_movie_libraries() {
    static const MovieLibraries libraries = [] {
        MovieLibraries l;
        std::string error;
        const auto avutil = platform::os::load_shared_library(
            platform::os::shared_library_file("avutil", LIBAVUTIL_VERSION_MAJOR), error);
        const auto swscale =
            avutil ? platform::os::load_shared_library(
                         platform::os::shared_library_file("swscale", LIBSWSCALE_VERSION_MAJOR), error)
                   : nullptr;
        const auto avcodec =
            swscale ? platform::os::load_shared_library(
                          platform::os::shared_library_file("avcodec", LIBAVCODEC_VERSION_MAJOR), error)
                    : nullptr;
        if (!avcodec) {
            std::fprintf(stderr, "kv3: the movie decoder cannot be loaded: %s\n", error.c_str());
            return l;
        }
        bool all = true;
#define KV3_MOVIE_CALL(library, name)                                                    \
    l.name = reinterpret_cast<decltype(&::name)>(library->symbol(#name));                \
    if (l.name == nullptr) {                                                             \
        std::fprintf(stderr, "kv3: the movie decoder cannot be loaded: no %s\n", #name); \
        all = false;                                                                     \
    }
#include "korv3/fmvimport/movie_libraries.def"
#undef KV3_MOVIE_CALL
        l.loaded = all;
        return l;
    }();
    return libraries.loaded ? &libraries : nullptr;
}

}  // namespace

namespace {

// How much of the stream is read at a time.
constexpr std::size_t kChunkBytes = std::size_t{1} << 20;

// A start code's place: 00 00 01 and its code byte at `at`..`at + 3`.
bool start_code_at(const std::uint8_t* b, std::size_t at) {
    return b[at] == 0 && b[at + 1] == 0 && b[at + 2] == 1;
}

}  // namespace

struct Mpeg1Decoder::State {
    const MovieLibraries& av;
    std::string path;
    std::FILE* file = nullptr;
    // The part of the stream read last, followed by the parser's zero padding.
    std::vector<std::uint8_t> chunk;
    std::size_t chunk_size = 0;
    std::size_t chunk_position = 0;
    bool file_end = false;
    // Bytes given to the parser since it last gave out a picture's data.
    std::uint64_t pending = 0;
    bool parser_flushed = false;
    bool decoder_flushed = false;
    const AVCodec* codec = nullptr;
    AVCodecContext* context = nullptr;
    AVCodecParserContext* parser = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;    // the picture handed out last
    AVFrame* scratch = nullptr;  // receives the next one
    SwsContext* to_rgb = nullptr;

    explicit State(const MovieLibraries& libraries) : av(libraries) {}
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    ~State() {
        av.sws_freeContext(to_rgb);
        av.av_frame_free(&scratch);
        av.av_parser_close(parser);
        av.avcodec_free_context(&context);
        av.av_packet_free(&packet);
        av.av_frame_free(&frame);
        if (file != nullptr) std::fclose(file);
    }

    bool start() {
        av.av_parser_close(parser);
        av.avcodec_free_context(&context);
        parser = av.av_parser_init(AV_CODEC_ID_MPEG1VIDEO);
        context = av.avcodec_alloc_context3(codec);
        if (!parser || !context) return false;
        context->flags |= AV_CODEC_FLAG_LOW_DELAY;
        context->thread_count = 1;
        if (av.avcodec_open2(context, codec, nullptr) < 0) return false;
        std::clearerr(file);
        if (std::fseek(file, 0, SEEK_SET) != 0) return false;
        chunk_size = chunk_position = 0;
        file_end = false;
        pending = 0;
        parser_flushed = decoder_flushed = false;
        return true;
    }

    // The next part of the stream into `chunk`; false at its end.
    bool refill() {
        if (file_end) return false;
        chunk_size = std::fread(chunk.data(), 1, kChunkBytes, file);
        chunk_position = 0;
        std::memset(chunk.data() + chunk_size, 0, AV_INPUT_BUFFER_PADDING_SIZE);
        if (chunk_size == 0) file_end = true;
        return chunk_size != 0;
    }

    // Gives the decoder its next packet; false when nothing is left to give.
    bool feed() {
        while (!parser_flushed) {
            if (chunk_position >= chunk_size) refill();
            const bool at_end = chunk_position >= chunk_size;
            // Differs from the old game: the parser keeps what it was given
            // until a picture's end, so bytes that never end one (a run of
            // zeros to the end of a huge file) would all be held at once;
            // past the most a picture may take the stream ends there.
            if (!at_end && pending > kMaxPictureBytes) {
                std::printf("kv3: movie %s: no picture ends within %llu MiB: the movie ends there\n",
                            path.c_str(), static_cast<unsigned long long>(kMaxPictureBytes >> 20));
                std::fflush(stdout);
                chunk_position = chunk_size;
                file_end = true;
                continue;
            }
            std::uint8_t* out = nullptr;
            int out_size = 0;
            const std::uint8_t* in = chunk.data() + chunk_position;
            const int in_size = at_end ? 0 : static_cast<int>(chunk_size - chunk_position);
            const int used = av.av_parser_parse2(parser, context, &out, &out_size, at_end ? nullptr : in, in_size,
                                                 AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
            if (used < 0) {
                chunk_position = chunk_size;
                file_end = true;
                parser_flushed = true;
            } else if (at_end) {
                parser_flushed = true;
            } else {
                chunk_position += static_cast<std::size_t>(used);
                pending += static_cast<std::uint64_t>(used);
            }
            if (out_size > 0) {
                pending = 0;
                packet->data = out;
                packet->size = out_size;
                av.avcodec_send_packet(context, packet);
                return true;
            }
        }
        if (!decoder_flushed) {
            decoder_flushed = true;
            av.avcodec_send_packet(context, nullptr);
            return true;
        }
        return false;
    }
};

Mpeg1Decoder::Mpeg1Decoder(std::unique_ptr<State> state) : state_(std::move(state)) {}
Mpeg1Decoder::~Mpeg1Decoder() = default;

std::unique_ptr<Mpeg1Decoder> Mpeg1Decoder::open(const std::string& path) {
    std::FILE* file = platform::open_regular_file(path);
    if (file == nullptr) return nullptr;
    if (std::uint64_t size = 0; !platform::open_file_size(file, size) || size > kMaxStreamBytes) {
        if (size > kMaxStreamBytes) {
            std::printf("%s\n", platform::too_large_line(path, kMaxStreamBytes, "a movie's pictures").c_str());
            std::fflush(stdout);
        }
        std::fclose(file);
        return nullptr;
    }
    const MovieLibraries* libraries = load_movie_libraries();
    if (libraries == nullptr) {
        std::fclose(file);
        return nullptr;
    }
    const MovieLibraries& av = *libraries;
    auto st = std::make_unique<State>(av);
    st->path = path;
    st->file = file;
    st->chunk.assign(kChunkBytes + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    st->codec = av.avcodec_find_decoder(AV_CODEC_ID_MPEG1VIDEO);
    st->packet = av.av_packet_alloc();
    st->frame = av.av_frame_alloc();
    st->scratch = av.av_frame_alloc();
    if (!st->codec || !st->packet || !st->frame || !st->scratch || !st->start()) return nullptr;
    return std::unique_ptr<Mpeg1Decoder>(new Mpeg1Decoder(std::move(st)));
}

std::uint64_t Mpeg1Decoder::picture_count(std::uint64_t enough) const {
    std::FILE* file = state_->file;
    const long at = std::ftell(file);
    const std::uint64_t count = count_pictures(file, enough);
    if (at >= 0) std::fseek(file, at, SEEK_SET);
    return count;
}

std::uint64_t count_pictures(std::FILE* file, std::uint64_t enough) {
    if (file == nullptr || std::fseek(file, 0, SEEK_SET) != 0) return 0;
    // A picture start code's header gives the picture's coding type in the
    // three bits after its 10-bit number: 1 to 4 (I, P, B, D) are pictures,
    // 0 and 5 to 7 are not. Such a header counts once a slice of the picture
    // follows it before the next picture, group or sequence header.
    // Read in parts of 64 KiB: the scan needs no more, and a small stream
    // costs no megabyte.
    constexpr std::size_t kScanBytes = std::size_t{64} << 10;
    const auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(kScanBytes + 8);
    std::size_t held = 0;  // bytes carried over from the last read
    std::uint64_t count = 0;
    bool header = false;  // a picture header seen, no slice of it yet
    for (bool end = false; !end && count < enough;) {
        const std::size_t got = std::fread(buffer.get() + held, 1, kScanBytes, file);
        end = got == 0;
        const std::size_t n = held + got;
        const std::uint8_t* b = buffer.get();
        std::size_t at = 0;
        // A start code is looked at once its code byte and, for a picture,
        // the two header bytes after it are in; else it waits for the next read.
        while (at + 3 < n && count < enough) {
            const void* one = std::memchr(b + at + 2, 1, n - at - 2);
            if (one == nullptr) {
                at = n - 2;
                break;
            }
            const std::size_t mark = static_cast<std::size_t>(static_cast<const std::uint8_t*>(one) - b) - 2;
            if (!start_code_at(b, mark)) {
                at = mark + 1;
                continue;
            }
            if (mark + 3 >= n) {
                at = mark;
                break;
            }
            const std::uint8_t code = b[mark + 3];
            if (code == 0x00) {
                if (mark + 5 >= n && !end) {
                    at = mark;
                    break;
                }
                const int type = mark + 5 < n ? (b[mark + 5] >> 3) & 7 : 0;
                header = type >= 1 && type <= 4;
            } else if (code >= 0x01 && code <= 0xAF) {
                if (header) ++count;
                header = false;
            } else if (code == 0xB3 || code == 0xB7 || code == 0xB8) {
                header = false;
            }
            at = mark + 4;
        }
        if (at > n) at = n;
        held = n - at;
        std::memmove(buffer.get(), b + at, held);
    }
    std::clearerr(file);
    return count;
}

bool Mpeg1Decoder::next_picture(Mpeg1Picture& picture) {
    State& st = *state_;
    if (!st.context) return false;
    // The picture handed out last stays whole until another one replaces it.
    for (;;) {
        const int r = st.av.avcodec_receive_frame(st.context, st.scratch);
        if (r == 0) {
            if (st.scratch->format != AV_PIX_FMT_YUV420P && st.scratch->format != AV_PIX_FMT_YUVJ420P) {
                st.av.av_frame_unref(st.scratch);
                continue;
            }
            st.av.av_frame_unref(st.frame);
            st.av.av_frame_move_ref(st.frame, st.scratch);
            picture.width = st.frame->width;
            picture.height = st.frame->height;
            for (int i = 0; i < 3; ++i) {
                picture.planes[i] = st.frame->data[i];
                picture.strides[i] = st.frame->linesize[i];
            }
            return true;
        }
        if (r == AVERROR_EOF || !st.feed()) return false;
    }
}

bool Mpeg1Decoder::picture_rgb(std::vector<std::uint8_t>& rgb) {
    State& st = *state_;
    const AVFrame* f = st.frame;
    if (!f->data[0] || f->width <= 0 || f->height <= 0) return false;
    st.to_rgb = st.av.sws_getCachedContext(st.to_rgb, f->width, f->height,
                                           static_cast<AVPixelFormat>(f->format), f->width, f->height,
                                           AV_PIX_FMT_RGB24, SWS_POINT, nullptr, nullptr, nullptr);
    if (!st.to_rgb) return false;
    rgb.resize(static_cast<std::size_t>(f->width) * static_cast<std::size_t>(f->height) * 3);
    std::uint8_t* planes[4] = {rgb.data(), nullptr, nullptr, nullptr};
    const int strides[4] = {f->width * 3, 0, 0, 0};
    return st.av.sws_scale(st.to_rgb, f->data, f->linesize, 0, f->height, planes, strides) == f->height;
}

void Mpeg1Decoder::rewind() {
    State& st = *state_;
    st.av.av_frame_unref(st.frame);
    if (!st.start()) {
        // Without a decoder the stream simply ends.
        st.av.avcodec_free_context(&st.context);
    }
}

}  // namespace korv3
