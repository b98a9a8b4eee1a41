// An imported movie's playback: `korv3::ImportedMovie::decode_frame` stepping
// through a 640 x 480 MPEG-1 file frame by frame into 16-bit pixels, beside
// libavcodec's bare decode of the same file's pictures. Each frame is two
// pictures, so the ratio of the two is the cost of the reader's parsing, its
// colour conversion and its pixel packing over the decoding alone.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "bench/baseline.h"
#include "bench/process.h"
#include "korv3/fmvimport/imported_movie.h"
#include "korv3/fmvimport/mpeg1_decoder.h"
#include "testing/testing.h"
#include "tools/kv3import/tests/avi_writer.h"

namespace {

// The frame count is in movie frames of two pictures each, so the file made from it holds 60
// pictures. Both sizes must stay even, because the colour planes are filled at half width and half
// height. The header text written below spells the size out by hand instead of taking it from
// here, so a change of size has to be made there as well.
constexpr int kWidth = 640, kHeight = 480, kFrames = 30;

// Writes the movie once: 2 x kFrames moving pictures as MPEG-1 (a key picture
// every 30, no B pictures, quantiser 2, as the converter writes them) and its
// header file.
const std::string& movie_base() {
    // The static makes the encoding happen once in the process, on the first call, and both
    // decoding rows then share the result. The returned path has no ending: one row opens the
    // movie by this base, the other adds ".m1v" to it.
    static const std::string base = [] {
        const std::string b = (kv3test::bench_dir() / "bench-movie").string();
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG1VIDEO);
        AVCodecContext* c = avcodec_alloc_context3(codec);
        c->width = kWidth;
        c->height = kHeight;
        c->pix_fmt = AV_PIX_FMT_YUV420P;
        c->time_base = {1, 30};
        c->framerate = {30, 1};
        c->gop_size = 30;
        c->max_b_frames = 0;
        // This flag makes the encoder hold a constant quantiser instead of aiming at a bit rate.
        // The quantiser is given in lambda units: FF_QP2LAMBDA is 118, so 2 becomes 236, and each
        // frame repeats the value in its quality field.
        c->flags |= AV_CODEC_FLAG_QSCALE;
        c->global_quality = 2 * FF_QP2LAMBDA;
        avcodec_open2(c, codec, nullptr);
        AVFrame* f = av_frame_alloc();
        f->format = AV_PIX_FMT_YUV420P;
        f->width = kWidth;
        f->height = kHeight;
        // The library picks the row alignment here, so a row in memory may be longer than the
        // picture is wide. That is why the loops below step by linesize and not by the width.
        av_frame_get_buffer(f, 0);
        AVPacket* p = av_packet_alloc();
        std::string bytes;
        // Takes out the packets that are ready and joins their bytes end to end, which gives a
        // bare video stream with no container round it. The loop ends on a non-zero result,
        // whether the encoder wants more input or has finished.
        const auto drain = [&] {
            while (avcodec_receive_packet(c, p) == 0) {
                bytes.append(reinterpret_cast<const char*>(p->data), static_cast<std::size_t>(p->size));
                av_packet_unref(p);
            }
        };
        for (int n = 0; n < 2 * kFrames; ++n) {
            // The encoder may still hold a reference to the picture sent last. This call gives the
            // frame its own buffers in that case, so that drawing the next picture cannot alter
            // one still in use.
            av_frame_make_writable(f);
            // The brightness is a slanted ramp that shifts by three with each picture over a
            // texture that stands still, so there is both motion and detail to code. The sum lies
            // between 16 and 16 + 127 + 63 = 206 and so fits a byte. For x = 100, y = 50, n = 10
            // it is 16 + 52 + 22 = 90.
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x)
                    f->data[0][y * f->linesize[0] + x] = static_cast<std::uint8_t>(16 + ((x + y + 3 * n) & 127) +
                                                                                   ((x ^ y) & 63));
            // The two colour planes have a quarter of the samples of the brightness plane. Their
            // values run from 96 to 159, round the neutral 128, and the factor of the plane number
            // gives the two different slopes.
            for (int plane = 1; plane <= 2; ++plane)
                for (int y = 0; y < kHeight / 2; ++y)
                    for (int x = 0; x < kWidth / 2; ++x)
                        f->data[plane][y * f->linesize[plane] + x] =
                            static_cast<std::uint8_t>(96 + ((x * plane + y + n) & 63));
            // Counted in units of the time base, one thirtieth of a second, so the picture number
            // is its time.
            f->pts = n;
            f->quality = c->global_quality;
            avcodec_send_frame(c, f);
            drain();
        }
        // A null frame tells the encoder that the input has ended. The drain after it collects
        // whatever packets were still held back; without the pair the file could lack its last
        // pictures.
        avcodec_send_frame(c, nullptr);
        drain();
        av_packet_free(&p);
        av_frame_free(&f);
        avcodec_free_context(&c);
        kv3test::write_file(b + ".m1v", bytes);
        // The header gives the number of movie frames, 30, and not the 60 pictures in the stream.
        kv3test::write_file(b + ".fmv", "fmv 1\nvideo vids - 0 0 0 0 1 15 0 " + std::to_string(kFrames) +
                                            " 0 0 0 0 0 640 480\nvideof 28 00 00 00 80 02 00 00 e0 01 00 00\n");
        return b;
    }();
    return base;
}

void BM_ImportedMovieDecodeFrame(benchmark::State& state) {
    // Making the file and opening it both happen before the loop, so neither is part of the
    // measured time.
    auto movie = korv3::ImportedMovie::open(movie_base(), korv3::kImportedVideo);
    if (!movie) {
        state.SkipWithError("the movie did not open");
        return;
    }
    std::vector<std::uint16_t> pixels(kWidth * kHeight);
    for (auto _ : state) {
        for (std::int32_t frame = 0; frame < kFrames; ++frame) {
            // The read names the frame, with no buffer to fill, and the decode after it produces
            // the pixels. The two calls belong together in this order for each frame.
            movie->read(frame, 1, nullptr, 0);
            // The pitch is in bytes: 640 pixels of two bytes make 1280. The masks divide a pixel
            // into 5, 6 and 5 bits.
            movie->decode_frame(pixels.data(), kWidth, kHeight, kWidth * 2, 0xF800, 0x07E0, 0x001F);
        }
        movie->read(0, 1, nullptr, 0);  // the next round starts from the first picture again
        benchmark::DoNotOptimize(pixels.data());
    }
    // Items are movie frames, 30 to an iteration, so the rate printed is frames a second and not
    // pictures a second.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kFrames);
}
BENCHMARK(BM_ImportedMovieDecodeFrame)->Unit(benchmark::kMillisecond);

void BM_BareLibavcodecDecode(benchmark::State& state) {
    std::string bytes = kv3test::read_file(movie_base() + ".m1v");
    // The true length is taken before the padding is added, so the parser is never handed the
    // zeros as part of the stream.
    const std::size_t size = bytes.size();
    // The library's bit readers may fetch some bytes beyond the end of the data, and it requires
    // this many spare zeroed bytes behind an input buffer.
    bytes.append(AV_INPUT_BUFFER_PADDING_SIZE, '\0');
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MPEG1VIDEO);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    for (auto _ : state) {
        // A new decoder and parser are made for each pass, since both have been run to the end of
        // the stream by the close of the last one. Their setup and release are therefore inside
        // the measured time.
        AVCodecContext* c = avcodec_alloc_context3(codec);
        // With this flag the decoder hands pictures out without holding them for reordering, which
        // suits a stream without B pictures. One thread keeps the figure to the work of a single
        // core.
        c->flags |= AV_CODEC_FLAG_LOW_DELAY;
        c->thread_count = 1;
        avcodec_open2(c, codec, nullptr);
        AVCodecParserContext* parser = av_parser_init(AV_CODEC_ID_MPEG1VIDEO);
        std::size_t at = 0;
        int pictures = 0;
        for (bool end = false; !end;) {
            std::uint8_t* out = nullptr;
            int out_size = 0;
            // The end is noted before the parse, so the loop makes one more pass with null and no
            // bytes. A picture is known to be complete only when the next one begins, so the last
            // picture comes out of the parser on that extra pass.
            end = at >= size;
            const int used = av_parser_parse2(parser, c, &out, &out_size,
                                              end ? nullptr : reinterpret_cast<const std::uint8_t*>(bytes.data()) + at,
                                              end ? 0 : static_cast<int>(size - at), AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
            at += static_cast<std::size_t>(used > 0 ? used : 0);
            if (out_size > 0) {
                // The packet only points at bytes that belong to the parser or to the input text
                // and holds no reference of its own. They stay valid just until the next parse, so
                // the packet has to be sent before the loop goes round.
                packet->data = out;
                packet->size = out_size;
                avcodec_send_packet(c, packet);
                while (avcodec_receive_frame(c, frame) == 0) ++pictures;
            }
        }
        // A null packet starts the decoder's draining, and the loop after it counts any pictures
        // it still held.
        avcodec_send_packet(c, nullptr);
        while (avcodec_receive_frame(c, frame) == 0) ++pictures;
        benchmark::DoNotOptimize(pictures);
        av_parser_close(parser);
        avcodec_free_context(&c);
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    // Counted in movie frames like the other row, though 60 pictures are decoded, so the two rates
    // can be set side by side.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kFrames);
}
KV3_BASELINE(BM_ImportedMovieDecodeFrame, BM_BareLibavcodecDecode)->Unit(benchmark::kMillisecond);

// The converter's tests' movie made larger: 60 raw 320 x 240 pictures at 15
// a second (four seconds) with their 8-bit sound, as the old game's movie
// folder holds it; written once.
constexpr int kImportWidth = 320, kImportHeight = 240, kImportFrames = 60;

const std::filesystem::path& import_install() {
    static const std::filesystem::path install = [] {
        const std::filesystem::path dir = kv3test::bench_dir() / "import-install";
        const std::filesystem::path avi = dir / "video" / "INTRO.AVI";
        // A movie already in the folder is used as it stands. After a change to the size, the
        // length or the pictures, the old file must be removed before the change shows.
        if (std::filesystem::exists(avi)) return dir;
        kv3test::AviSpec spec = kv3test::tiny_movie(kImportFrames, true);
        // Three bytes to a pixel: 320 x 240 x 3 = 230400. A row is 960 bytes, a multiple of four,
        // so the bitmap format asks for no filling at its end.
        const std::uint32_t picture_bytes = kImportWidth * kImportHeight * 3;
        spec.width = kImportWidth;
        spec.height = kImportHeight;
        spec.buffer_size = picture_bytes;
        kv3test::AviStreamSpec& video = spec.streams[0];
        video.buffer_size = picture_bytes;
        video.right = kImportWidth;
        video.bottom = kImportHeight;
        video.format = kv3test::bitmap_info(kImportWidth, kImportHeight);
        int frame = 0;
        // Only the picture chunks get new data; the others stay as the small movie made them. The
        // number goes up only on a picture, so the pictures are numbered without gaps whatever
        // lies between them.
        for (kv3test::AviChunkSpec& chunk : spec.chunks)
            if (chunk.code == "00db") chunk.data = kv3test::raw_picture(kImportWidth, kImportHeight, frame++);
        kv3test::write_file(avi, kv3test::avi_bytes(spec));
        return dir;
    }();
    return install;
}

// The pictures of an MPEG-1 file, -1 when it does not open.
int pictures_in(const std::string& path) {
    auto decoder = korv3::Mpeg1Decoder::open(path);
    if (!decoder) return -1;
    korv3::Mpeg1Picture picture;
    int pictures = 0;
    while (decoder->next_picture(picture)) ++pictures;
    return pictures;
}

// kv3import converting the movie (its pictures scaled into MPEG-1, each frame
// twice at 30 a second, quantiser 2, a key every 30, no B pictures; its sound
// into a WAV file; its header file), each run into a fresh write folder,
// beside a whole ffmpeg run making the same two files from the same movie
// with the same settings, each started afresh and turn about with no untimed
// run before. After the first pair the two MPEG-1 files are checked to hold
// as many pictures. The iteration's time is ours.
void BM_ImportProcessBesideFfmpeg(benchmark::State& state) {
    namespace fs = std::filesystem;
    const fs::path install = import_install();
    const fs::path mine = kv3test::bench_dir() / "import-ours";
    const fs::path theirs_dir = kv3test::bench_dir() / "import-ffmpeg";
    const kv3bench::Side ours{
        [&] { fs::remove_all(mine); },
        [&] {
            return kv3bench::succeeds(
                {KV3_IMPORT, "--install", install.string(), "--write-dir", mine.string(), "--only", "intro"});
        },
        "kv3import failed"};
    // Unlike the other side, this one makes its folder again after removing it, because ffmpeg
    // does not create the folder of an output file.
    const kv3bench::Side theirs{[&] {
                                    fs::remove_all(theirs_dir);
                                    fs::create_directories(theirs_dir);
                                },
                                [&] {
                                    // The source has 15 pictures a second, so asking for 30
                                    // repeats each one and turns 60 into 120. The quantiser, key
                                    // distance and lack of B pictures are those the movie
                                    // converter uses. "-nostdin" and "-y" keep the run from
                                    // waiting for an answer.
                                    return kv3bench::succeeds({"ffmpeg",
                                                               "-nostdin",
                                                               "-loglevel",
                                                               "error",
                                                               "-y",
                                                               "-i",
                                                               (install / "video" / "INTRO.AVI").string(),
                                                               "-map",
                                                               "0:v",
                                                               "-r",
                                                               "30",
                                                               "-c:v",
                                                               "mpeg1video",
                                                               "-q:v",
                                                               "2",
                                                               "-g",
                                                               "30",
                                                               "-bf",
                                                               "0",
                                                               "-f",
                                                               "mpeg1video",
                                                               (theirs_dir / "intro.m1v").string(),
                                                               "-map",
                                                               "0:a",
                                                               "-c:a",
                                                               "pcm_u8",
                                                               (theirs_dir / "intro.wav").string()});
                                },
                                "ffmpeg could not be run"};
    const auto agree = kv3bench::after_first_pair([&] {
        const int ours_pictures = pictures_in((mine / "video" / "intro.m1v").string());
        const int their_pictures = pictures_in((theirs_dir / "intro.m1v").string());
        // Our count must be 2 x 60 = 120 and the other must equal it. Two files that both fail to
        // open give -1 twice and are still refused.
        if (ours_pictures == 2 * kImportFrames && ours_pictures == their_pictures) return true;
        state.SkipWithError(("kv3import wrote " + std::to_string(ours_pictures) + " pictures, ffmpeg " +
                             std::to_string(their_pictures))
                                .c_str());
        return false;
    });
    // A named local, so it lives until the function returns, by the early return below too. The
    // folder with the source movie is not listed and stays for later runs.
    const kv3bench::RemovedAtEnd written{{mine, theirs_dir}};
    double ours_seconds = 0, theirs_seconds = 0;
    if (!kv3bench::turn_about(state, ours, theirs, ours_seconds, theirs_seconds, agree)) return;
    kv3bench::report_ratio(state, "ffmpeg_process", "ffmpeg_ms", ours_seconds, theirs_seconds,
                           "ratio = kv3import / ffmpeg making the same MPEG-1 and WAV files, " +
                               (install / "video" / "INTRO.AVI").string());
}
// Each iteration starts two whole processes, so the count is fixed at six instead of letting the
// library repeat them until its minimum time is reached.
BENCHMARK(BM_ImportProcessBesideFfmpeg)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(6);

}  // namespace

BENCHMARK_MAIN();
