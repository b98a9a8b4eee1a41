#pragma once
// The decoder of an imported movie's pictures: an MPEG-1 video elementary
// stream, read whole into memory and decoded picture by picture without delay
// (the importer writes no B pictures), with the decoder's last pictures
// flushed out at the stream's end. Rewinding starts again from the first byte.

#include <cstdint>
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

class Mpeg1Decoder {
public:
    // Null when the file cannot be read or no decoder can be made.
    static std::unique_ptr<Mpeg1Decoder> open(const std::string& path);
    // The same over bytes held in memory.
    static std::unique_ptr<Mpeg1Decoder> open_bytes(std::string bytes);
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
    // The pictures the stream holds: its picture start codes (a start code
    // cannot stand inside coded data, so none is counted that is not one).
    std::uint64_t picture_count() const;

private:
    struct State;
    explicit Mpeg1Decoder(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace korv3
