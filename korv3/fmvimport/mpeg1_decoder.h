#pragma once
// The decoder of an imported movie's pictures: an MPEG-1 video elementary
// stream, read from its file a part at a time and decoded picture by picture
// without delay (the importer writes no B pictures), with the decoder's last
// pictures flushed out at the stream's end. Rewinding starts again from the
// first byte. What it holds is a part of the stream and about one picture,
// however large the file.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace korv3 {

// One decoded picture in 4:2:0 planes, valid until the next call.
struct Mpeg1Picture {
    std::int32_t width = 0, height = 0;
    const std::uint8_t* planes[3] = {};
    std::int32_t strides[3] = {};
};

// The largest stream a movie's pictures may take (the old game's formats
// address no more) and the most one picture's coded bytes may: the importer's
// pictures are a few KiB; bytes that end no picture within it end the stream.
inline constexpr std::uint64_t kMaxStreamBytes = std::uint64_t{2} << 30;
inline constexpr std::uint64_t kMaxPictureBytes = std::uint64_t{16} << 20;

class Mpeg1Decoder {
public:
    // Null when the file cannot be read (one beyond kMaxStreamBytes is told)
    // or no decoder can be made.
    static std::unique_ptr<Mpeg1Decoder> open(const std::string& path);
    ~Mpeg1Decoder();
    Mpeg1Decoder(const Mpeg1Decoder&) = delete;
    Mpeg1Decoder& operator=(const Mpeg1Decoder&) = delete;

    // The next picture; false at the end of the stream.
    bool next_picture(Mpeg1Picture& picture);
    // The picture handed out last as 8-bit R, G, B triples, width x 3 bytes a
    // row (limited-range BT.601); false when there is none.
    bool picture_rgb(std::vector<std::uint8_t>& rgb);
    // Back to the first picture.
    void rewind();
    // The pictures the stream holds, up to `enough` (count_pictures); the
    // place the decoder reads at is kept.
    std::uint64_t picture_count(std::uint64_t enough = UINT64_MAX) const;

private:
    struct State;
    explicit Mpeg1Decoder(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

// The pictures of the MPEG-1 video stream in `file`, read from its start, up
// to `enough`: a picture start code counts when a picture header of a real
// coding type follows it and a slice of its data follows that (bare start
// codes, or headers with no slice, are no pictures).
std::uint64_t count_pictures(std::FILE* file, std::uint64_t enough = UINT64_MAX);

}  // namespace korv3
