#pragma once
// A decoder of one bzip2 stream held in memory, for the bzip2 entries of
// installer archives. Every count read from the stream is bounded before
// memory is taken for it, the output never passes the caller's cap, every
// block and the stream checksum are tested, and randomised blocks are refused.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tolvek {

// True when one whole stream was read and checked, its output (at most `cap`
// bytes) in `out`. False with the sentence in *message (when given) and `out`
// empty. Bytes after the stream are not looked at.
bool decode_bzip2(const std::uint8_t* data, std::size_t length, std::size_t cap, std::vector<std::uint8_t>& out,
                  std::string* message);

}  // namespace tolvek
