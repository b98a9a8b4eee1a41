/*
 * Packs values into a byte buffer and reads them back in the same order. A writer only appends, so
 * the order of its calls fixes the layout, and the reader must ask for the same fields in that
 * order. Every read goes through number(), which keeps the position and the failure flag; a caller
 * can therefore read a run of fields and test failed() once at the end.
 */
#include "sdlfe/net/packet.h"

namespace sdlfe {

// Low byte first: 0x1234 is stored as 34 12.
void PacketWriter::u16(std::uint16_t v) {
    bytes_.push_back(static_cast<std::uint8_t>(v));
    bytes_.push_back(static_cast<std::uint8_t>(v >> 8));
}

void PacketWriter::u32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// No cap is applied here: a text longer than the cap its reader passes is written whole and then
// fails the read.
void PacketWriter::text(const std::string& s) {
    u32(static_cast<std::uint32_t>(s.size()));
    raw(s.data(), s.size());
}

void PacketWriter::block(const std::vector<std::uint8_t>& b) {
    u32(static_cast<std::uint32_t>(b.size()));
    raw(b.data(), b.size());
}

void PacketWriter::raw(const void* data, std::size_t size) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    // An empty vector's data() may be null, so nothing is inserted for size 0.
    if (size > 0) bytes_.insert(bytes_.end(), p, p + size);
}

std::uint32_t PacketReader::number(int bytes) {
    if (failed_) return 0;
    std::uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) {
        // With only 34 12 left, a u32 returns 0x1234 and sets the flag.
        if (pos_ >= size_) {
            failed_ = true;
            return v;
        }
        v |= static_cast<std::uint32_t>(data_[pos_++]) << (8 * i);
    }
    return v;
}

std::uint8_t PacketReader::byte() {
    return static_cast<std::uint8_t>(number(1));
}
std::uint16_t PacketReader::u16() {
    return static_cast<std::uint16_t>(number(2));
}
std::uint32_t PacketReader::u32() {
    return number(4);
}

bool PacketReader::whole(std::uint32_t cap, std::uint32_t& length) {
    length = u32();
    if (failed_) return false;
    // Differs from the old game: a length over the cap fails the read, so a
    // packet cannot make the receiver hold an oversized text or block.
    if (length > cap || length > size_ - pos_) {
        failed_ = true;
        return false;
    }
    return true;
}

std::string PacketReader::text(std::uint32_t cap) {
    std::uint32_t length = 0;
    // A failed read and a text of length 0 both come back empty; only failed() tells them apart.
    if (!whole(cap, length)) return {};
    std::string s(reinterpret_cast<const char*>(data_ + pos_), length);
    pos_ += length;
    return s;
}

std::vector<std::uint8_t> PacketReader::block(std::uint32_t cap) {
    std::uint32_t length = 0;
    if (!whole(cap, length)) return {};
    std::vector<std::uint8_t> b(data_ + pos_, data_ + pos_ + length);
    pos_ += length;
    return b;
}

}  // namespace sdlfe
