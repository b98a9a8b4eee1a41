#pragma once
// The one stream type that archives, archive entries, disc images and the disc
// filters are read through.

#include <cstddef>
#include <cstdint>
#include <functional>

namespace tolvek {

// Given a buffer and its size, places bytes in it and returns how many: 0 at
// the end of the stream, a negative count on failure. Never more than asked.
using ByteSource = std::function<std::int64_t(void*, std::size_t)>;

}  // namespace tolvek
