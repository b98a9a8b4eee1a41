#pragma once
// Reading a file in 1 MiB pieces for the digests, through the opener that
// takes only regular files.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>

namespace tolvek {

// Calls `piece` with each piece of the file in order. False when the file
// cannot be opened (missing, no regular file) or a read failed.
bool digest_file_pieces(const std::filesystem::path& path,
                        const std::function<void(const std::uint8_t* data, std::size_t size)>& piece);

}  // namespace tolvek
