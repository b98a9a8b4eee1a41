/*
 * Decodes a compact copy's sound track to interleaved little-endian PCM and wraps sound bytes as a
 * WAV file. decode_compact_sound checks the header's format record, then feeds packets to FFmpeg;
 * after each one decode_movie_sound drains the ready frames into the header's sound bytes through
 * a shared DecodeState. wav_bytes joins that header's format and sound bytes, so for a compact
 * copy decoding must come before write_wav, which hands the result to the caller's writer.
 */
#include "tools/kv3import/movie_sound.h"

#include "platform/os/regular_file.h"

#include <cstdio>
#include "platform/os/utf8_path.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/samplefmt.h>
}

#include "tools/kv3import/media_input.h"

namespace kv3import {

namespace {

void put_u32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>(v >> (8 * i) & 0xFF);
}

// The caller must make sure that at + 1 lies inside the vector. The low byte comes first: 0x10
// 0x00 gives 16.
std::uint16_t le16(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}
std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
           std::uint32_t(b[at + 3]) << 24;
}

// Carries one decoding run. The error and sound pointers borrow the caller's objects, while
// decode_compact_sound frees codec and frame. Once ok turns false, the packet loop and the frame
// loop both stop.
struct DecodeState {
    bool ok = true;
    AVCodecContext* codec = nullptr;
    AVFrame* frame = nullptr;
    std::string* error = nullptr;
    int bits = 16;
    int channels = 0;
    std::uint32_t rate = 0;
    std::vector<std::uint8_t>* sound = nullptr;
};

}  // namespace

std::string wav_bytes(const MovieHeader& h) {
    const std::uint32_t f = static_cast<std::uint32_t>(h.audio.format.size());
    const std::uint32_t s = static_cast<std::uint32_t>(h.sound.size());
    std::string out;
    out.reserve(f + s + 30);
    out += "RIFF";
    // The RIFF size leaves out its own 8-byte head and counts 20 bytes of tags and sizes, both
    // payloads and their padding: a 16-byte format with 5 sound bytes gives 16 + 5 + 0 + 1 + 20 =
    // 42.
    put_u32(out, f + s + (f % 2) + (s % 2) + 20);
    out += "WAVEfmt ";
    put_u32(out, f);
    out.append(h.audio.format.begin(), h.audio.format.end());
    if (f % 2) out += '\0';
    out += "data";
    put_u32(out, s);
    out.append(h.sound.begin(), h.sound.end());
    if (s % 2) out += '\0';
    return out;
}

bool write_whole_file(const std::string& path, std::string_view bytes) {
    // Differs from the old game: the file is made new, never opened through
    // a link planted at its name.
    std::FILE* f = platform::open_temporary_file(platform::u8path(path));
    if (!f) return false;
    const bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Closing flushes what the stream still buffers, so a full disk may show only here. It runs
    // after a short write too, which releases the handle.
    const bool closed = std::fclose(f) == 0;
    return written && closed;
}

bool write_wav(const std::string& path, const MovieHeader& header, const WriteFile& write) {
    return write(path, wav_bytes(header));
}

// Takes every frame the decoder has ready and appends its samples.
static void decode_movie_sound(DecodeState& st) {
    while (st.ok && avcodec_receive_frame(st.codec, st.frame) == 0) {
        AVFrame* fr = st.frame;
        const int c = fr->ch_layout.nb_channels;
        const int n = fr->nb_samples;
        const auto format = static_cast<AVSampleFormat>(fr->format);
        // Differs from the old game: the decoded rate and channels must be the
        // header's, else the WAV file would carry a record that lies about its bytes.
        if (c != st.channels || static_cast<std::uint32_t>(fr->sample_rate) != st.rate) {
            st.ok = false;
            *st.error = "its sound decodes to an unexpected format";
        }
        const bool planar = av_sample_fmt_is_planar(format) != 0;
        const AVSampleFormat packed = av_get_packed_sample_fmt(format);
        if (packed != AV_SAMPLE_FMT_S16 && packed != AV_SAMPLE_FMT_S32) {
            st.ok = false;
            *st.error = "its sound decodes to an unexpected format";
        }
        const std::int64_t total = c > 0 && n > 0 ? std::int64_t{c} * n : 0;
        st.sound->reserve(st.sound->size() + static_cast<std::size_t>(total) * (st.bits / 8));
        for (std::int64_t k = 0; k < total; ++k) {
            // Planar frames keep one array per channel, packed ones interleave them. In planar
            // stereo k = 5 reads plane 1, index 2, so the output order is left, right, left,
            // right.
            const int plane = planar ? static_cast<int>(k % c) : 0;
            const std::int64_t index = planar ? k / c : k;
            std::int16_t v = 0;
            if (packed == AV_SAMPLE_FMT_S16)
                v = reinterpret_cast<const std::int16_t*>(fr->extended_data[plane])[index];
            else if (packed == AV_SAMPLE_FMT_S32)
                v = static_cast<std::int16_t>(reinterpret_cast<const std::int32_t*>(fr->extended_data[plane])[index] >> 16);
            const auto u = static_cast<std::uint16_t>(v);
            if (st.bits == 8) {
                // 8-bit WAV samples are unsigned, so the signed high byte moves by 128: 0 becomes
                // 128, -32768 becomes 0 and 32767 becomes 255.
                st.sound->push_back(static_cast<std::uint8_t>((u >> 8) - 128));
            } else {
                st.sound->push_back(static_cast<std::uint8_t>(u & 0xFF));
                st.sound->push_back(static_cast<std::uint8_t>(u >> 8));
            }
        }
        av_frame_unref(fr);
    }
}

bool decode_compact_sound(MovieHeader& h, const std::string& flac_path, std::string& error) {
    const std::vector<std::uint8_t>& fmt = h.audio.format;
    // The size test must come first, because the fields read here and below reach up to byte 15.
    if (fmt.size() < 16 || le16(fmt, 0) != 1 || (le16(fmt, 14) != 8 && le16(fmt, 14) != 16)) {
        error = "its sound is not 8- or 16-bit PCM";
        return false;
    }
    DecodeState st;
    st.error = &error;
    st.bits = le16(fmt, 14);
    st.channels = le16(fmt, 2);
    st.rate = le32(fmt, 4);
    st.sound = &h.sound;

    MediaInput input;
    if (!input.open(flac_path)) {
        // Differs from the old game: a fifo or a device is refused at once, and said to be no file.
        error = input.not_a_file() ? "cannot open its sound: not a regular file" : "cannot open its sound";
        return false;
    }
    AVFormatContext* in = input.context();
    avformat_find_stream_info(in, nullptr);
    const int stream = av_find_best_stream(in, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    const AVCodec* decoder = stream >= 0 ? avcodec_find_decoder(in->streams[stream]->codecpar->codec_id) : nullptr;
    st.codec = decoder ? avcodec_alloc_context3(decoder) : nullptr;
    if (!st.codec || avcodec_parameters_to_context(st.codec, in->streams[stream]->codecpar) < 0 ||
        avcodec_open2(st.codec, decoder, nullptr) < 0) {
        // Freeing a null context does nothing, so this one exit serves a missing stream, a missing
        // decoder and a failed open.
        avcodec_free_context(&st.codec);
        error = "no FLAC decoder";
        return false;
    }
    AVPacket* packet = av_packet_alloc();
    st.frame = av_frame_alloc();
    while (st.ok) {
        if (av_read_frame(in, packet) < 0) {
            if (st.ok) {
                // A null packet makes the decoder give up the frames it still holds; without it
                // the end of the sound could be lost.
                avcodec_send_packet(st.codec, nullptr);
                decode_movie_sound(st);
            }
            break;
        }
        if (packet->stream_index == stream) {
            avcodec_send_packet(st.codec, packet);
            decode_movie_sound(st);
        }
        av_packet_unref(packet);
    }
    av_packet_unref(packet);
    av_frame_free(&st.frame);
    av_packet_free(&packet);
    avcodec_free_context(&st.codec);
    return st.ok;
}

}  // namespace kv3import
