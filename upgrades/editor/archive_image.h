#pragma once
// Archive images: a whole `.qbd` file held in memory, rebuilt with one entry
// put in. The editor's saves write their changed entry this way, and the mods'
// changed entries are laid over the game's archives with the same routine.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace korv3 {

// A new image in which the first entry named `name` (ASCII letters compared
// without regard to case) holds `bytes`; with `add`, an entry the image lacks
// is appended after the last. The entries' data are packed from offset 0 in
// index order, then the index (each record as it was but for its offset and
// size), then the footer {1, count}. Empty when the image is shorter than its
// footer, its version is not 1, its index does not fit before the footer, an
// entry reaches into the index, the name is absent and `add` is false, or the
// new image would not fit the format's 32-bit offsets.
std::vector<std::uint8_t> archive_set_entry(std::span<const std::uint8_t> image, std::string_view name,
                                            std::span<const std::uint8_t> bytes, bool add);

}  // namespace korv3
