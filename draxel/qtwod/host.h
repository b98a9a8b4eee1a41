#pragma once
// The 2D host: everything the 2D interface objects need of the machine —
// pictures, fonts and text drawing, the screen and its surfaces, sounds and
// music, the pointer and the keyboard's characters, the frame clock, and the
// primitive drawing into the current 16-bit surface. Every 2D object reaches
// it through qtwod::current_host(); the platform installs its own host before
// the first dialog is built.
//
// Each operation stands for one routine of the old program. Its default body
// reports that routine's label through slot 1 and answers 0, null or a zeroed
// record, except the defaults that do real work (freeing surfaces and blocks,
// the text table's text of a number, pictures, lines and circles drawn into the
// current surface), which the platform host keeps. The operations and their
// labels are listed once, in host_ops.def.
//
// Main thread only.

#include <cstdint>
#include <span>

#include "draxel/qgame/hook_form.h"

namespace qimg {
struct Image;
}

namespace qin {
struct MouseRecord;
}

namespace qtwod {

// A rectangle of the screen or of a picture, in pixels.
struct Rect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
};

// A point of a polyline, in screen pixels.
struct Point {
    std::int32_t x = 0;
    std::int32_t y = 0;
};

// A point of a filled polygon and a vector of the view record.
struct Point3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

// A text style of the fonts table, by its entry number (slot 6).
struct FontInfo {
    std::int32_t font = 0;           // the drawing font's handle, 0 when its font did not load
    std::uint32_t color = 0;         // 0x00BBGGRR
    std::uint32_t shadow_color = 0;  // 0x00BBGGRR
    std::int32_t align = 0;          // 0 left, 1 centre, 2 right
    bool shadow = false;
};

// The four values the old text-metrics call filled in (slot 65).
struct TextMetrics {
    std::int32_t height = 0;
    std::int32_t ascent = 0;
    std::int32_t internal_leading = 0;
    std::int32_t external_leading = 0;
};

// The keyboard's character callback: the character, the key code and the
// context given with it.
using CharHandler = void (*)(std::int32_t character, std::int32_t code, std::uint64_t context);

class Host : public qgame::Unported {
public:
    constexpr Host() = default;

#define KV3_HOOK KV3_HOOK_DECLARE
#define KV3_HOOK_OWN KV3_HOOK_OWN_DECLARE
#include "draxel/qtwod/host_ops.def"
#undef KV3_HOOK
#undef KV3_HOOK_OWN

protected:
    Host(const Host&) = default;
    Host& operator=(const Host&) = default;
};

// The host the 2D objects call: the installed one, or the built-in default
// host (an instance of Host itself) when none is installed. Never null.
Host* current_host();
// Installs `host` (not owned); null puts the built-in default back.
void set_current_host(Host* host);

}  // namespace qtwod
