#include "tools/kv3import/convert.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include "platform/os/utf8_path.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include "platform/os/regular_file.h"
#include "tools/kv3import/media_input.h"

namespace kv3import {

namespace {

// The FFmpeg libraries' messages while a movie is read for a caller that
// tells what could not be decoded: the first is kept, none is printed. The
// decoder's slice threads may log too, hence the lock.
std::mutex g_held_lock;
std::string* g_held_first = nullptr;

void hold_message(void* object, int level, const char* format, va_list args) {
    if (level > av_log_get_level()) return;
    char line[512];
    int prefix = 0;
    av_log_format_line2(nullptr, level, format, args, line, sizeof line, &prefix);
    (void)object;
    const std::lock_guard<std::mutex> lock(g_held_lock);
    if (g_held_first == nullptr || !g_held_first->empty()) return;
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    *g_held_first = text;
}

// Holds the libraries' messages back for its lifetime (when `first` is given).
class HeldMessages {
public:
    explicit HeldMessages(std::string* first) : on_(first != nullptr) {
        if (!on_) return;
        const std::lock_guard<std::mutex> lock(g_held_lock);
        g_held_first = first;
        av_log_set_callback(&hold_message);
    }
    ~HeldMessages() {
        if (!on_) return;
        av_log_set_callback(&av_log_default_callback);
        const std::lock_guard<std::mutex> lock(g_held_lock);
        g_held_first = nullptr;
    }
    HeldMessages(const HeldMessages&) = delete;
    HeldMessages& operator=(const HeldMessages&) = delete;

private:
    bool on_;
};

}  // namespace

std::string undecoded_line(const std::string& name, const UndecodedPictures& undecoded) {
    if (undecoded.count == 0) return {};
    std::string why = undecoded.decoder;
    if (!undecoded.message.empty()) why += ": " + undecoded.message;
    return name + ": " + std::to_string(undecoded.count) + " of " + std::to_string(undecoded.of) +
           " pictures could not be decoded (" + why +
           "); the copy shows the picture before each, black before the first";
}

bool convert_movie(const std::string& source, std::uint32_t frames, const SizeCallback& on_size,
                   const FrameCallback& on_frame, std::string& error, UndecodedPictures* undecoded) {
    std::string first_message;
    const HeldMessages held(undecoded != nullptr ? &first_message : nullptr);
    MediaInput input;
    if (!input.open(source)) {
        // Differs from the old game: a fifo or a device is refused at once, and said to be no file.
        error = input.not_a_file() ? "cannot open: not a regular file" : "cannot open";
        return false;
    }
    AVFormatContext* in = input.context();
    avformat_find_stream_info(in, nullptr);
    const int stream = av_find_best_stream(in, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (stream < 0) {
        error = "no video";
        return false;
    }
    const AVCodecParameters* par = in->streams[stream]->codecpar;
    const AVCodec* decoder = avcodec_find_decoder(par->codec_id);
    AVCodecContext* codec = decoder ? avcodec_alloc_context3(decoder) : nullptr;
    if (codec) codec->thread_type = FF_THREAD_SLICE;
    if (!codec || avcodec_parameters_to_context(codec, par) < 0 || avcodec_open2(codec, decoder, nullptr) < 0) {
        avcodec_free_context(&codec);
        error = std::string("no decoder for its video (") + avcodec_get_name(par->codec_id) + ")";
        return false;
    }
    const int w = codec->width, h = codec->height;
    if (!on_size(w, h)) {
        avcodec_free_context(&codec);
        error = "cannot write";
        return false;
    }
    AVFrame* decoded = av_frame_alloc();
    AVFrame* picture = av_frame_alloc();
    bool ok = decoded && picture;
    if (ok) {
        picture->format = AV_PIX_FMT_YUV420P;
        picture->width = w;
        picture->height = h;
        ok = av_frame_get_buffer(picture, 0) == 0;
    }
    if (ok) {
        for (int r = 0; r < h; ++r) std::memset(picture->data[0] + r * picture->linesize[0], 16, static_cast<std::size_t>(w));
        if (h != 1)
            for (int plane = 1; plane <= 2; ++plane)
                for (int r = 0; r < h / 2; ++r)
                    std::memset(picture->data[plane] + r * picture->linesize[plane], 128, static_cast<std::size_t>(w / 2));
    }
    AVPacket* packet = av_packet_alloc();
    SwsContext* scaler = nullptr;
    ok = ok && packet;
    std::uint32_t handed = 0;
    while (ok && handed < frames) {
        bool have = false;
        while (av_read_frame(in, packet) >= 0) {
            if (packet->stream_index == stream) {
                have = true;
                break;
            }
            av_packet_unref(packet);
        }
        if (!have) break;
        const int sent = avcodec_send_packet(codec, packet);
        av_packet_unref(packet);
        const int got = avcodec_receive_frame(codec, decoded);
        if (undecoded != nullptr) {
            ++undecoded->of;
            if ((sent < 0 && sent != AVERROR(EAGAIN)) || (got < 0 && got != AVERROR(EAGAIN) && got != AVERROR_EOF))
                ++undecoded->count;
        }
        if (got == 0) {
            scaler = sws_getCachedContext(scaler, decoded->width, decoded->height,
                                          static_cast<AVPixelFormat>(decoded->format), w, h, AV_PIX_FMT_YUV420P,
                                          SWS_BICUBIC, nullptr, nullptr, nullptr);
            if (scaler && av_frame_make_writable(picture) == 0)
                sws_scale(scaler, decoded->data, decoded->linesize, 0, decoded->height, picture->data,
                          picture->linesize);
            av_frame_unref(decoded);
        }
        ok = on_frame(*picture);
        ++handed;
    }
    while (ok && handed < frames) {
        ok = on_frame(*picture);
        ++handed;
    }
    sws_freeContext(scaler);
    av_packet_free(&packet);
    av_frame_free(&decoded);
    av_frame_free(&picture);
    if (undecoded != nullptr) {
        undecoded->decoder = decoder->name;
        undecoded->message = first_message;
    }
    avcodec_free_context(&codec);
    if (!ok) error = "cannot write";
    return ok;
}

bool count_video_packets(const std::string& source, std::uint32_t& count) {
    MediaInput input;
    if (!input.open(source)) return false;
    AVFormatContext* in = input.context();
    avformat_find_stream_info(in, nullptr);
    const int stream = av_find_best_stream(in, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (stream < 0) return false;
    AVPacket* packet = av_packet_alloc();
    if (!packet) return false;
    std::uint32_t packets = 0;
    while (av_read_frame(in, packet) >= 0) {
        if (packet->stream_index == stream && packets < UINT32_MAX) ++packets;
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    count = packets;
    return true;
}

namespace {

constexpr int kIoBuffer = 65536;

#if LIBAVFORMAT_VERSION_MAJOR >= 61
int write_to_file(void* opaque, const std::uint8_t* bytes, int size) {
#else
int write_to_file(void* opaque, std::uint8_t* bytes, int size) {
#endif
    auto* file = static_cast<std::FILE*>(opaque);
    if (size <= 0) return 0;
    return std::fwrite(bytes, 1, static_cast<std::size_t>(size), file) == static_cast<std::size_t>(size)
               ? size
               : AVERROR(EIO);
}

struct Encoder {
    std::FILE* file = nullptr;
    AVCodecContext* codec = nullptr;
    AVFormatContext* out = nullptr;
    AVStream* stream = nullptr;
    AVPacket* packet = nullptr;
    std::int64_t counter = 0;
    std::string error;
    bool write_failed = false;

    // Writes every packet the encoder has ready.
    void drain() {
        int r;
        while ((r = avcodec_receive_packet(codec, packet)) == 0) {
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            // Differs from the old game: a packet that cannot be written makes the
            // movie fail instead of leaving a short file without a word.
            if (av_interleaved_write_frame(out, packet) < 0) write_failed = true;
        }
        if (r != AVERROR(EAGAIN) && r != AVERROR_EOF) write_failed = true;
    }

    bool open(int w, int h, const std::string& path) {
        const AVCodec* mpeg1 = avcodec_find_encoder(AV_CODEC_ID_MPEG1VIDEO);
        codec = mpeg1 ? avcodec_alloc_context3(mpeg1) : nullptr;
        if (!codec) {
            error = "no MPEG-1 encoder";
            return false;
        }
        codec->width = w;
        codec->height = h;
        codec->pix_fmt = AV_PIX_FMT_YUV420P;
        codec->time_base = AVRational{1, 30};
        codec->framerate = AVRational{30, 1};
        codec->gop_size = 30;
        codec->max_b_frames = 0;
        codec->flags |= AV_CODEC_FLAG_QSCALE;
        codec->global_quality = 2 * FF_QP2LAMBDA;
        if (avformat_alloc_output_context2(&out, nullptr, "mpeg1video", path.c_str()) < 0 || !out) {
            error = "no MPEG-1 video muxer";
            return false;
        }
        if (out->oformat->flags & AVFMT_GLOBALHEADER) codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (avcodec_open2(codec, mpeg1, nullptr) < 0) {
            error = "no MPEG-1 encoder";
            return false;
        }
        stream = avformat_new_stream(out, nullptr);
        if (!stream || avcodec_parameters_from_context(stream->codecpar, codec) < 0) {
            error = "no MPEG-1 video muxer";
            return false;
        }
        stream->time_base = codec->time_base;
        // Differs from the old game: the pictures go to a file made new, as
        // every other writer's, never through a link planted at its name.
        file = platform::open_temporary_file(platform::u8path(path));
        auto* buffer = file != nullptr ? static_cast<unsigned char*>(av_malloc(kIoBuffer)) : nullptr;
        out->pb = buffer != nullptr ? avio_alloc_context(buffer, kIoBuffer, 1, file, nullptr, &write_to_file, nullptr)
                                    : nullptr;
        if (!out->pb) {
            av_free(buffer);
            error = "cannot write";
            return false;
        }
        out->flags |= AVFMT_FLAG_CUSTOM_IO;
        if (avformat_write_header(out, nullptr) < 0) {
            error = "header";
            return false;
        }
        return true;
    }

    bool encode(const AVFrame& source) {
        AVFrame* picture = const_cast<AVFrame*>(&source);
        for (int twice = 0; twice < 2; ++twice) {
            if (av_frame_make_writable(picture) < 0) write_failed = true;
            picture->pts = counter++;
            picture->quality = codec->global_quality;
            if (avcodec_send_frame(codec, picture) < 0) write_failed = true;
            drain();
        }
        return true;
    }
};

}  // namespace

bool write_m1v(const std::string& source, const std::string& output, std::uint32_t frames, std::string& error,
               UndecodedPictures* undecoded) {
    Encoder enc;
    enc.packet = av_packet_alloc();
    bool ok = enc.packet != nullptr;
    if (ok)
        ok = convert_movie(
            source, frames, [&](std::int32_t w, std::int32_t h) { return enc.open(w, h, output); },
            [&](const AVFrame& picture) { return enc.encode(picture); }, error, undecoded);
    if (ok) {
        if (avcodec_send_frame(enc.codec, nullptr) < 0) enc.write_failed = true;
        enc.drain();
        if (av_write_trailer(enc.out) < 0) enc.write_failed = true;
    }
    if (enc.out) {
        if (enc.out->pb) {
            avio_flush(enc.out->pb);
            if (enc.out->pb->error < 0) enc.write_failed = true;
        }
        if (enc.out->pb) {
            av_freep(&enc.out->pb->buffer);
            avio_context_free(&enc.out->pb);
        }
    }
    if (enc.file != nullptr && std::fclose(enc.file) != 0) enc.write_failed = true;
    av_packet_free(&enc.packet);
    avcodec_free_context(&enc.codec);
    avformat_free_context(enc.out);
    // Differs from the old game: errors of sending, writing, the trailer and
    // closing are failures, so a short file never passes for a whole one.
    if (ok && enc.write_failed) {
        enc.error = "cannot write";
        ok = false;
    }
    if (!enc.error.empty()) error = enc.error;
    return ok;
}

}  // namespace kv3import
