#pragma once
// A decoder of one bzip2 stream held in memory, for the bzip2 entries of
// installer archives. Every count read from the stream is bounded before
// memory is taken for it, the output never passes the caller's cap, every
// block and the stream checksum are tested, and randomised blocks are refused.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tolvek {

// True when one whole stream was read and checked, its output (at most `cap`
// bytes) in `out`. False with the sentence in *message (when given) and `out`
// empty. Bytes after the stream are not looked at.
bool decode_bzip2(const std::uint8_t* data, std::size_t length, std::size_t cap, std::vector<std::uint8_t>& out,
                  std::string* message);

// Where decode_bzip2_pieces takes its packed bytes: fills at most `capacity`
// bytes of the buffer and answers how many; 0 at the end of the input.
using Bzip2Input = std::function<std::size_t(std::uint8_t* buffer, std::size_t capacity)>;
// Where it gives its output, in pieces of at most a little over 64 KiB; false
// stops the decoding ("the unpacked bytes were not taken").
using Bzip2Output = std::function<bool(const std::uint8_t* bytes, std::size_t count)>;

// The same decoding with the input and the output in bounded pieces, so that a
// stream of any size takes little memory. The checks are the same, but a
// block's checksum is known only at its end: the pieces handed on are the
// stream's output only when the answer is true. *produced (when given) is the
// number of bytes handed on.
bool decode_bzip2_pieces(const Bzip2Input& input, std::uint64_t cap, const Bzip2Output& output,
                         std::uint64_t* produced, std::string* message);

}  // namespace tolvek
