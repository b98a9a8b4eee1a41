#include "korv3/fmvimport/mpeg1_decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/version.h>
#include <libavutil/version.h>
#include <libswscale/swscale.h>
#include <libswscale/version.h>
}

#include <cstdio>
#include <cstring>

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

struct Mpeg1Decoder::State {
    const MovieLibraries& av;
    std::string bytes;  // the stream, followed by the parser's zero padding
    std::size_t size = 0;
    std::size_t position = 0;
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
        position = 0;
        parser_flushed = decoder_flushed = false;
        return true;
    }

    // Gives the decoder its next packet; false when nothing is left to give.
    bool feed() {
        while (!parser_flushed) {
            const bool at_end = position >= size;
            std::uint8_t* out = nullptr;
            int out_size = 0;
            const auto* in = reinterpret_cast<const std::uint8_t*>(bytes.data()) + position;
            const int in_size =
                at_end ? 0 : static_cast<int>(std::min<std::size_t>(size - position, 1 << 20));
            const int used = av.av_parser_parse2(parser, context, &out, &out_size, at_end ? nullptr : in,
                                                 in_size, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
            if (used < 0) {
                position = size;
                parser_flushed = true;
            } else if (at_end) {
                parser_flushed = true;
            } else {
                position += static_cast<std::size_t>(used);
            }
            if (out_size > 0) {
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
    std::string bytes;
    // MPEG-1 movies of the old game's length stay far below this.
    if (platform::read_regular_file(path, bytes, std::size_t{2} << 30) != platform::ReadWhole::ok)
        return nullptr;
    return open_bytes(std::move(bytes));
}

std::unique_ptr<Mpeg1Decoder> Mpeg1Decoder::open_bytes(std::string bytes) {
    const MovieLibraries* libraries = load_movie_libraries();
    if (libraries == nullptr) return nullptr;
    const MovieLibraries& av = *libraries;
    auto st = std::make_unique<State>(av);
    st->size = bytes.size();
    st->bytes = std::move(bytes);
    st->bytes.append(AV_INPUT_BUFFER_PADDING_SIZE, '\0');
    st->codec = av.avcodec_find_decoder(AV_CODEC_ID_MPEG1VIDEO);
    st->packet = av.av_packet_alloc();
    st->frame = av.av_frame_alloc();
    st->scratch = av.av_frame_alloc();
    if (!st->codec || !st->packet || !st->frame || !st->scratch || !st->start()) return nullptr;
    return std::unique_ptr<Mpeg1Decoder>(new Mpeg1Decoder(std::move(st)));
}

std::uint64_t Mpeg1Decoder::picture_count() const {
    const std::string& b = state_->bytes;
    const std::size_t size = state_->size;
    std::uint64_t count = 0;
    for (std::size_t at = 0; at + 4 <= size;) {
        const void* found = std::memchr(b.data() + at, 0, size - at);
        if (found == nullptr) break;
        at = static_cast<std::size_t>(static_cast<const char*>(found) - b.data());
        if (at + 4 <= size && b[at + 1] == 0 && b[at + 2] == 1 && b[at + 3] == 0) {
            ++count;
            at += 4;
        } else {
            ++at;
        }
    }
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
