#include "korv3/engine/movies/movie_stream.h"

#include "draxel/qfmv/avi_state.h"
#include "draxel/qfmv/host.h"
#include "draxel/qimage/texture_archive.h"

namespace korv3 {

namespace {

class AviMovieStream final : public qtwod::MovieStream {
public:
    AviMovieStream() = default;
    ~AviMovieStream() override { qfmv::avi_state_release(&record); }
    AviMovieStream(const AviMovieStream&) = delete;
    AviMovieStream& operator=(const AviMovieStream&) = delete;

    std::int32_t frame_count() const override { return static_cast<std::int32_t>(record.frame_count); }
    std::int32_t rate() const override { return static_cast<std::int32_t>(record.fps); }
    std::int32_t width() const override { return record.width; }
    std::int32_t height() const override { return record.height; }
    qimg::Image* frame_picture() override { return &picture; }

    // The picture over the record's pixels (not owned by it), with the
    // decoder's padded row as its width so that every row lines up.
    void make_picture() {
        picture.width = static_cast<std::int16_t>(record.picture.pitch);
        picture.height = record.picture.height;
        picture.pixel_count = static_cast<std::int32_t>(picture.width) * picture.height;
        picture.flags = qimg::kImage16Bit;
        picture.pixels = reinterpret_cast<std::uint8_t*>(record.pixels.data());
        picture.row_length = picture.width;
    }

    qfmv::AviState record;
    qimg::Image picture;
};

}  // namespace

std::unique_ptr<qtwod::MovieStream> open_movie_stream(const char* name) {
    if (name == nullptr || qfmv::host()->file_status(name) == -1) return nullptr;
    auto stream = std::make_unique<AviMovieStream>();
    // The 2D movie objects load their sound whole and follow their own clock.
    qfmv::avi_state_init(&stream->record, name, false);
    if (stream->record.video_ready == 0) return nullptr;
    stream->make_picture();
    return stream;
}

std::int32_t movie_stream_frame(qtwod::MovieStream* stream, std::int32_t frame) {
    auto* avi = dynamic_cast<AviMovieStream*>(stream);
    return avi != nullptr ? qfmv::avi_frame(&avi->record, frame) : 0;
}

}  // namespace korv3
