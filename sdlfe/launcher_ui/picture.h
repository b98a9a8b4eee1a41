#pragma once
// The launcher's pictures: names asked for by the view ("cog.png?21"), the
// PNG reader with its limits, the keying of dark badge backgrounds and the
// scaling down to the size the current scale shows a picture at. No renderer
// is needed, so the reader can be fuzzed alone.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sdlfe {

// 32-bit ARGB pixels (0xAARRGGBB), straight alpha, rows without padding.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
};

// Pictures come from the launcher folder and from the catalog's cache folder,
// which holds downloaded data: a file larger than this, a picture larger than
// kMaxPictureSide on a side or of more than kMaxPicturePixels (4096 x 2048,
// more than a 4K screen shows), or one whose chunks claim more than the file
// holds, is refused before it is decoded.
inline constexpr std::size_t kMaxPictureBytes = 8u * 1024u * 1024u;
inline constexpr int kMaxPictureSide = 4096;
inline constexpr std::uint64_t kMaxPicturePixels = 4096u * 2048u;

// A picture source split at its first "?": the name and the display width in
// density-independent pixels (0 when none is asked for).
struct PictureSource {
    std::string name;
    double width_dp = 0.0;
};
PictureSource split_picture_source(std::string_view source);

// A name that may be looked up in a picture folder: a plain file name.
bool plain_picture_name(std::string_view name);

// Decodes PNG bytes into ARGB; nothing for anything else, for a picture over
// the side or pixel limit, for bytes over the size limit, or for chunks or
// image data that claim more than the file or the picture holds.
std::optional<Picture> decode_png(std::string_view bytes);

// Keying of badge pictures: applies to "emblem.png" always and to names
// beginning "badge_" whose every pixel is opaque.
bool picture_wants_keying(std::string_view name, const Picture& picture);
// Crops to the box of pixels whose brightest channel is at least 25 and makes
// dark pixels transparent; unchanged when no pixel is lit.
void key_picture(Picture& picture);

// The file `name` of `folder`, read, decoded and keyed; nothing when it is
// missing, too large or not a PNG.
std::optional<Picture> load_picture(const std::string& folder, std::string_view name);

// The display width in pixels for a width in density-independent pixels.
int picture_target_width(double width_dp, float scale);
// Halves while the width is at least twice `target`, then scales to `target`
// wide; never enlarges.
void shrink_picture(Picture& picture, int target);
// Colour channels times alpha / 255, for renderers that blend premultiplied.
void premultiply(Picture& picture);

}  // namespace sdlfe
