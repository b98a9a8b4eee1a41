/*
 * Builds a dialog from one section of a reader tree, then lets its screen bind controls and
 * primitives to named entries of that section. load and load_section both end in read_layout,
 * which remembers the section; the binds look names up there, so a layout must succeed first and
 * its tree must outlive them. Two captured pictures are shared along the way: saved_screen, taken
 * before the layout draws, and background, taken after it has drawn once. Activation drives the
 * background sounds, which read_layout holds silent while it composes.
 */
#include "draxel/qtwod/dialog.h"

#include <cstring>

#include "draxel/qerror/qerr.h"
#include "draxel/qreader/entries.h"
#include "draxel/qreader/lookup.h"
#include "draxel/qtwod/control.h"
#include "draxel/qtwod/draw_list.h"
#include "draxel/qtwod/reader_items.h"
#include "draxel/qvideo/surface16.h"

namespace qtwod {

using detail::is_decimal;
using detail::is_list;
using detail::is_text;
using detail::is_whole;
using detail::item;
using detail::node_count;
using detail::placed;

namespace {

// Copied by the Dialog constructor, so a change moves only dialogs made afterwards. constinit
// gives it its value before any constructor of a static object can read it.
constinit Point g_origin{};

// The entries of a list value, the node count capped at `cap` (so at most cap - 1 entries).
std::int32_t capped(const qrdr::Node* list, std::int32_t cap) {
    // A node count of 25 with a cap of 20 gives 20, so a loop from 1 while i < 20 visits items 1
    // to 19 and fills slots 0 to 18.
    return std::min(node_count(list), cap);
}

// Hands out the node's own pointer without a copy, so it is good only while the tree lives.
const char* text_of(const qrdr::Node* n) {
    return is_text(n) ? n->value.text : nullptr;
}

}  // namespace

Point dialog_origin() {
    return g_origin;
}

void set_dialog_origin(Point origin) {
    g_origin = origin;
}

Dialog::Dialog() : Window(1, 1), origin(g_origin) {}

Dialog::~Dialog() {
    // The recorder keys dialog names by address; a later dialog at the same address must not
    // inherit this one's.
    draw_list::dialog_gone(this);
    Host* host = current_host();
    if (saved_screen != nullptr) host->release_image(saved_screen);
    if (background != nullptr) host->release_image(background);
    saved_screen = nullptr;
    background = nullptr;
    // cursor_object dies with the dialog, so a pointer still aimed at it is cleared; one aimed at
    // another cursor stays.
    if (cursor == &cursor_object) cursor = nullptr;
}

void Dialog::set_active(std::int32_t value) {
    if (value != 0) {
        // A second start would overwrite the handles in playing, and the sounds they name could no
        // longer be stopped.
        if (active) return;
        start_sounds();
        invalidate_all();
        Window::set_active(value);
    } else {
        if (!active) return;
        stop_sounds();
        Window::set_active(0);
    }
}

// Treats the list as a series of fallbacks: the first entry that starts ends the search, so at
// most one plays.
void Dialog::start_sounds() {
    // Returning here also leaves the host's current music alone, which the last line of this
    // method would stop.
    if (no_background_sounds) return;
    Host* host = current_host();
    bool music_started = false;
    // sound_count includes the list's item 0: three listed sounds give 4, so slots 0 to 2 are
    // tried.
    for (std::int32_t i = sound_start; i < sound_count - 1 && i < kDialogSounds; ++i) {
        DialogSound& s = sounds[i];
        if (s.handle == 0) continue;
        if (s.kind == 1) {
            if (host->play_music(s.handle, 5, 0)) {
                music_started = true;
                break;
            }
        } else {
            s.playing = host->play_sound(static_cast<std::uint32_t>(s.handle), s.volume);
            if (s.playing != 0) break;
        }
    }
    // Music left from elsewhere ends even when a plain sound was started above.
    if (!music_started) host->stop_music();
}

// Clears each handle so that a repeated stop does nothing. Music tracks never set playing, so they
// run on after this.
void Dialog::stop_sounds() {
    Host* host = current_host();
    for (DialogSound& s : sounds) {
        if (s.playing != 0) host->stop_sound(s.playing);
        s.playing = 0;
    }
}

bool Dialog::load(const char* file_name, const char* section_name, bool overlay) {
    close_file();
    if (file_name == nullptr || section_name == nullptr) return false;
    file = qrdr::load_entry(file_name);
    if (file == nullptr) return false;
    const qrdr::Node* found = qrdr::find_value(file, section_name);
    // Named before the layout because read_layout draws, and the recorder looks the dialog's name
    // up as things are drawn.
    draw_list::name_dialog(this, file_name, section_name);
    if (!read_layout(file, found, overlay)) {
        close_file();
        return false;
    }
    return true;
}

// The caller's tree must stay alive as long as binds are made, since section points into it. A
// file loaded earlier stays owned, and a failed call leaves the former section in place.
bool Dialog::load_section(const qrdr::Node* tree, const char* section_name, bool overlay) {
    if (tree == nullptr || section_name == nullptr) return false;
    draw_list::name_dialog(this, nullptr, section_name);
    return read_layout(tree, qrdr::find_value(tree, section_name), overlay);
}

void Dialog::close_file() {
    if (file != nullptr) qrdr::free_node(file);
    file = nullptr;
    // section may point into the tree just freed; with null here, later binds fail instead of
    // reading it.
    section = nullptr;
}

bool Dialog::read_layout(const qrdr::Node* tree, const qrdr::Node* sect, bool overlay) {
    if (tree == nullptr || sect == nullptr) return false;
    Host* host = current_host();
    section = sect;
    // Paired with end_frame at the bottom; a return added in between would leave the frame open.
    host->begin_frame();
    // Differs from the old game: a second layout read into the same dialog kept a new picture over the
    // first one, which was never released; the screen from before the dialog is kept instead (the first
    // layout's movies show it as their backdrop).
    if (!overlay && saved_screen == nullptr) saved_screen = host->capture_screen(1);
    if (const char* path = qrdr::get_text(tree, "SHARED_IMAGE_PATH")) host->add_image_path(path);
    if (const char* path = qrdr::get_text(sect, "IMAGE_PATH")) host->add_image_path(path);

    if (const qrdr::Node* fonts = qrdr::find_value(sect, "FONTS")) {
        for (std::int32_t i = 1; i < capped(fonts, kFontSlots); ++i) {
            const qrdr::Node* e = item(fonts, i);
            // The count includes item 0, so 5 means slot, face, size and colour are all present.
            // The slot number comes from the entry, not from its place in the list, and a repeated
            // number overwrites the earlier font but keeps its shadow, weight and alignment where
            // the new entry gives none.
            if (node_count(e) < 5 || !is_whole(item(e, 1))) continue;
            const std::int32_t n = item(e, 1)->value.i;
            if (n < 0 || n >= kFontSlots) continue;
            FontSlot& f = font_slots[n];
            f.used = 1;
            f.face = text_of(item(e, 2));
            f.size = detail::whole_or(item(e, 3), 0);
            f.back_colour = 0;
            f.back_mode = 1;
            const qrdr::Node* c = item(e, 4);
            // A list whose first item is itself a list holds two colours, text and then back; a
            // flat list is the text colour alone.
            if (is_list(item(c, 1))) {
                f.colour = detail::colour_of(item(c, 1));
                f.back_colour = detail::colour_of(item(c, 2));
                f.back_mode = 2;
            } else {
                f.colour = detail::colour_of(c);
            }
            if (is_whole(item(e, 5))) f.shadow = item(e, 5)->value.i;
            if (is_whole(item(e, 6))) f.weight = item(e, 6)->value.i;
            if (const char* a = text_of(item(e, 7))) {
                if (std::strcmp(a, "LEFT") == 0) f.align = 0;
                if (std::strcmp(a, "CENTER") == 0) f.align = 1;
                if (std::strcmp(a, "RIGHT") == 0) f.align = 2;
            }
        }
    }

    if (const qrdr::Node* list = qrdr::find_value(sect, "BACKGROUND_IMAGES")) {
        for (std::int32_t i = 1; i < capped(list, kDialogImages); ++i) {
            const qrdr::Node* e = item(list, i);
            Image& image = images[i - 1];
            // An entry is either a bare name or a list that starts with the name.
            image.load_picture(text_of(is_list(e) ? item(e, 1) : e));
            if (is_whole(item(e, 2)) && is_whole(item(e, 3))) {
                image.move_to(placed(origin.x, item(e, 2)->value.i), placed(origin.y, item(e, 3)->value.i));
            }
            // Keeps the hidden bit alone of the old flags, then marks the picture retained.
            image.flags = (image.flags & kHidden) | kRetained;
            image.show(-1.0f);
            image.invalidate();
            add(&image);
        }
    }

    if (const qrdr::Node* list = qrdr::find_value(sect, "BACKGROUND_VIDEOS")) {
        for (std::int32_t i = 1; i < capped(list, kDialogVideos); ++i) {
            const qrdr::Node* e = item(list, i);
            Movie2D& movie = videos[i - 1];
            movie.open(text_of(is_list(e) ? item(e, 1) : e));
            if (is_whole(item(e, 2)) && is_whole(item(e, 3))) {
                movie.move_to(placed(origin.x, item(e, 2)->value.i), placed(origin.y, item(e, 3)->value.i));
            }
            if (is_list(item(e, 4))) {
                const std::uint32_t c = detail::colour_of(item(e, 4));
                // Red is in the low byte: 0x00FF8040 unpacks to 0x40, 0x80, 0xFF.
                movie.set_key(qvid::pack_rgb16(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
            }
            movie.show(-1.0f);
            movie.invalidate();
            // This is null when an overlay is the dialog's first layout, as no screen was
            // captured.
            movie.set_backdrop(saved_screen, nullptr);
            movie.fit_backdrop();
            add(&movie);
        }
    }

    if (const qrdr::Node* list = qrdr::find_value(sect, "BACKGROUND_TEXT")) {
        for (std::int32_t i = 1; i < capped(list, kDialogTexts); ++i) {
            const qrdr::Node* e = item(list, i);
            Text& t = texts[i - 1];
            const char* words = text_of(is_list(e) ? item(e, 1) : e);
            t.set_text(words != nullptr ? host->reader_text(words) : "");
            // Unlike pictures and movies, a text with a missing coordinate is still moved, with 0
            // in its place.
            t.move_to(placed(origin.x, detail::whole_or(item(e, 2), 0)),
                      placed(origin.y, detail::whole_or(item(e, 3), 0)));
            const std::int32_t slot = detail::whole_or(item(e, 4), 0);
            // Fonts had to be read first. Slots survive from one layout to the next, so an overlay
            // can use fonts of the layout beneath it.
            if (slot >= 0 && slot < kFontSlots && font_slots[slot].used) t.apply_font_slot(font_slots[slot]);
            t.show(-1.0f);
            add(&t);
        }
    }

    if (const qrdr::Node* list = qrdr::find_value(sect, "BACKGROUND_SOUNDS")) {
        sound_count = capped(list, kDialogSounds);
        sound_start = 0;
        // Cleared only when the section lists sounds, so a dialog that never had a list stays
        // silent.
        no_background_sounds = 0;
        for (std::int32_t i = 1; i < sound_count; ++i) {
            const qrdr::Node* e = item(list, i);
            const char* name = text_of(is_list(e) ? item(e, 1) : e);
            DialogSound& s = sounds[i - 1];
            // The name is tried as a music track first; 0 means it is none, and it is then loaded
            // as a sound.
            const std::int32_t track = name != nullptr ? host->music_track(name) : 0;
            if (track != 0) {
                s.kind = 1;
                s.handle = track;
            } else {
                s.kind = 0;
                s.handle = name != nullptr ? static_cast<std::int32_t>(host->load_sound(name)) : 0;
                const qrdr::Node* v = item(e, 2);
                s.volume = is_decimal(v) ? v->value.f : 1.0f;
            }
        }
    }

    if (!overlay) {
        // Activating, updating once and capturing yields the static background. The flag keeps
        // start_sounds from starting or stopping anything meanwhile, and is put back so the real
        // activation can play. The dialog ends up inactive with the earlier screen redrawn, so the
        // caller must activate it.
        const std::int32_t kept = no_background_sounds;
        no_background_sounds = 1;
        set_active(1);
        update(0.0f);
        if (background != nullptr) host->release_image(background);
        background = host->capture_screen(1);
        set_active(0);
        if (saved_screen != nullptr) host->draw_picture(saved_screen, 0, 0, 0, nullptr);
        no_background_sounds = kept;
    }

    // Read after the capture, so this layout's cursor is not yet set while the background is
    // composed.
    if (const qrdr::Node* c = qrdr::find_value(sect, "CURSOR")) {
        if (const char* name = qrdr::get_text(c, "BITMAP")) {
            cursor_object.set_picture_name(name);
            cursor = &cursor_object;
        }
        std::int32_t centre = 0;
        if (qrdr::get_int(c, "CENTER", &centre)) cursor_object.centred = centre != 0 ? 1 : 0;
        std::int32_t capture = 1;
        qrdr::get_int(c, "CAPTURE", &capture);
        cursor_object.set_capture(capture != 0);
    }
    host->end_frame();
    return true;
}

bool Dialog::BindButton(Control* control, const char* name) {
    return bind_button_in(section, control, name);
}

bool Dialog::bind_button_in(const qrdr::Node* sect, Control* control, const char* name) {
    const qrdr::Node* entry = nullptr;
    if (sect != nullptr && name != nullptr) {
        if (const qrdr::Node* buttons = qrdr::find_value(sect, "BUTTONS")) entry = qrdr::find_value(buttons, name);
    }
    if (entry != nullptr && control != nullptr) {
        // Objects made while the control reads its entry take its name from this binding, so
        // end_binding must follow on every path.
        draw_list::begin_binding(control, name);
        control->read_layout(entry, this);
        control->after_bind();
        draw_list::end_binding();
        return true;
    }
    // The two numbers tell a missing section from a missing entry or control.
    qerr::reportf(512, kDialogSource, sect == nullptr ? 1840 : 1852, "BindButton (%s) failed",
                  name != nullptr ? name : "");
    return false;
}

bool Dialog::BindPrimitive(Object2D* object, const char* name) {
    // Without a section this fails silently, where BindButton reports it.
    if (section == nullptr) return false;
    const qrdr::Node* entry = nullptr;
    if (name != nullptr) {
        if (const qrdr::Node* prims = qrdr::find_value(section, "PRIMITIVES")) entry = qrdr::find_value(prims, name);
    }
    if (entry == nullptr || object == nullptr) {
        qerr::reportf(512, kDialogSource, 1874, "BindPrimitive (%s) failed", name != nullptr ? name : "");
        return false;
    }
    // The object stays added even if read_primitive returns false; the steps below still run, and
    // the result only reaches the caller.
    add(object);
    draw_list::begin_binding(object, name);
    const bool result = object->read_primitive(entry, this);
    draw_list::end_binding();
    std::int32_t trap[4] = {0, 0, 0, 0};
    // Needs item 0 and four edges; a shorter list leaves the object's mousetrap untouched.
    if (const qrdr::Node* t = qrdr::find_value(entry, "MOUSETRAP"); t != nullptr && node_count(t) >= 5) {
        for (int i = 0; i < 4; ++i) trap[i] = detail::whole_or(item(t, i + 1), 0);
        const Rect r{placed(origin.x, trap[0]), placed(origin.y, trap[1]), placed(origin.x, trap[2]),
                     placed(origin.y, trap[3])};
        object->set_mousetrap(&r);
    }
    // Taken after the entry is read, so it holds the object's final position; the rectangle has no
    // extent.
    const Rect r{object->x(), object->y(), object->x(), object->y()};
    object->set_backdrop(background, &r);
    object->flags = (object->flags & kHidden) | kRetained;
    return result;
}

void Dialog::restore_screen() {
    // The picture is kept, so the screen can be restored again.
    if (saved_screen != nullptr) current_host()->draw_picture(saved_screen, 0, 0, 0, nullptr);
}

void Dialog::set_background(qimg::Image* picture) {
    // The dialog owns the picture it is given and releases it on replacement or destruction.
    // Setting the same one again must not release it.
    if (background != nullptr && background != picture) current_host()->release_image(background);
    background = picture;
}

}  // namespace qtwod
