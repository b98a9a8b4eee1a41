#pragma once
// The transport's own framing inside each ENet packet: a kind byte, then
// little-endian fields in a fixed order. Texts and blocks are a 32-bit length
// and the bytes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sdlfe {

enum PacketKind : std::uint8_t {
    kUserMessage = 1,
    kJoinRequest = 2,
    kSessionInfo = 3,
    kCreatePlayerRequest = 4,
    kCreatePlayerAnswer = 5,
    kPlayerAnnounced = 6,
    kHello = 7,
    kGroupCreated = 8,
    kGroupDestroyed = 9,
    kAddedToGroup = 10,
    kDeletedFromGroup = 11,
    kDataSet = 12,
    kKicked = 13,
    kJoinRefused = 14,
    kDescChanged = 15,
};

// Why the host refused a join: the byte that follows kind 14's kind byte.
// Differs from the old game: the refusal says why, so the joining player can be told.
enum class JoinRefusal : std::uint8_t {
    none = 0,
    version = 1,
    locked = 2,
    full = 3,
};

// The join request's protocol version.
inline constexpr std::uint32_t kProtocolVersion = 2;

// Bounds on what one packet may carry. The longest text the game sends is a
// 63-byte session name or an 80-character player name; data blocks are the
// lobby's and the mission's small player records.
inline constexpr std::uint32_t kMaxText = 1024;
inline constexpr std::uint32_t kMaxBlock = 64 * 1024;
inline constexpr std::uint32_t kMaxListedPlayers = 64;
inline constexpr std::uint32_t kMaxListedGroups = 256;
inline constexpr std::uint32_t kMaxListedMembers = 64;

class PacketWriter {
public:
    explicit PacketWriter(std::uint8_t kind) { bytes_.push_back(kind); }
    void byte(std::uint8_t v) { bytes_.push_back(v); }
    void u16(std::uint16_t v);
    void u32(std::uint32_t v);
    void text(const std::string& s);
    void block(const std::vector<std::uint8_t>& b);
    void raw(const void* data, std::size_t size);
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    std::vector<std::uint8_t>& bytes() { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
};

// Reads behind the kind byte. A missing byte sets the failure flag; a number
// then holds the bytes read so far and every later number reads 0. A text or
// block is taken only whole and only up to its cap; nothing is allocated for
// a length that the packet does not hold.
class PacketReader {
public:
    PacketReader(const std::uint8_t* data, std::size_t size, std::size_t start = 1)
        : data_(data), size_(size), pos_(start) {}
    std::uint8_t byte();
    std::uint16_t u16();
    std::uint32_t u32();
    std::string text(std::uint32_t cap = kMaxText);
    std::vector<std::uint8_t> block(std::uint32_t cap = kMaxBlock);
    bool failed() const { return failed_; }
    std::size_t position() const { return pos_; }

private:
    std::uint32_t number(int bytes);
    // The length of a text or block, when it and its contents are all there.
    bool whole(std::uint32_t cap, std::uint32_t& length);

    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_;
    bool failed_ = false;
};

}  // namespace sdlfe
