#pragma once
// Dialogs: a window whose look is read from one section of a dialog reader
// file — background pictures, movies, fixed texts with their fonts,
// background sounds and music, and the mouse cursor. The screens built on it
// then bind their controls and primitives to named entries of the same
// section. A dialog composes its static background once and keeps a picture
// of it as its controls' backdrop, and a picture of the screen as it was
// before, to restore it.
//
// The engine facade sets the global dialog origin so that a 640 x 480 layout
// is centred on a larger screen; a dialog copies it when it is made.
//
// Main thread only.

#include <cstdint>

#include "draxel/qtwod/text.h"
#include "draxel/qtwod/window.h"

namespace qrdr {
struct Node;
}

namespace qtwod {

class Control;

Point dialog_origin();
void set_dialog_origin(Point origin);

inline constexpr std::int32_t kFontSlots = 20;
inline constexpr std::int32_t kDialogImages = 20;
inline constexpr std::int32_t kDialogVideos = 10;
inline constexpr std::int32_t kDialogTexts = 50;
inline constexpr std::int32_t kDialogSounds = 10;

// The error report's source of the binds.
inline constexpr const char* kDialogSource = "qTwoD\\twod_dialog";

struct DialogSound {
    std::int32_t kind = 0;  // 1 music track, 0 sound
    std::int32_t handle = 0;
    std::uint32_t playing = 0;
    float volume = 1.0f;
};

class Dialog : public Window {
public:
    Dialog();
    Dialog(const Dialog&) = delete;
    Dialog& operator=(const Dialog&) = delete;
    // Releases the two screen pictures; does not free `file`.
    ~Dialog() override;

    // 2: starts or stops the background sounds; marks every child for redraw.
    void set_active(std::int32_t value) override;

    // Loads the reader entry `file_name`, finds `section_name` and lays it out.
    bool load(const char* file_name, const char* section_name, bool overlay);
    // The same on a tree the caller keeps.
    bool load_section(const qrdr::Node* tree, const char* section_name, bool overlay);
    void close_file();
    bool BindButton(Control* control, const char* name);
    bool bind_button_in(const qrdr::Node* section, Control* control, const char* name);
    bool BindPrimitive(Object2D* object, const char* name);
    void restore_screen();
    void set_background(qimg::Image* picture);

    // The layout in its fixed order; false without a tree or section.
    bool read_layout(const qrdr::Node* tree, const qrdr::Node* section, bool overlay);

    Cursor cursor_object{nullptr, true};
    qrdr::Node* file = nullptr;  // owned until close_file
    const qrdr::Node* section = nullptr;
    qimg::Image* saved_screen = nullptr;
    qimg::Image* background = nullptr;
    Image images[kDialogImages];
    Movie2D videos[kDialogVideos];
    std::int32_t sound_count = 0;
    std::int32_t sound_start = 0;
    DialogSound sounds[kDialogSounds];
    FontSlot font_slots[kFontSlots];
    Text texts[kDialogTexts];
    Point origin;
    std::int32_t no_background_sounds = 1;

private:
    void start_sounds();
    void stop_sounds();
};

}  // namespace qtwod
