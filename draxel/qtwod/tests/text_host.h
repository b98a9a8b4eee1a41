/*
 * Stands in for the platform behind the 2D code, giving answers a test can work out by hand. Font
 * handles are plain heights: create_font returns one, context_font stores it per device context,
 * and the drawing and measuring calls read it back, so a font has to be selected before a height
 * means anything. Names resolve through maps that the test fills, and calls worth checking go to
 * the inherited call list or to the drawn and measured lists. The free functions below serve tests
 * that read dialog text or check error reports.
 */
#pragma once
// A 2D host for the interface tests: the recording fake host plus fonts and
// text measuring (a character is 10 pixels wide, plus one pixel per line; a
// line is as high as its font's size, 12 for the stock font), sounds, music
// and reader texts by name, and dialog sections parsed from reader text.

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "draxel/qerror/qerr.h"
#include "draxel/qreader/node.h"
#include "draxel/qreader/text_form.h"
#include "draxel/qtwod/tests/fake_host.h"

namespace qtwod_test {

class TextHost : public FakeHost {
public:
    std::uint32_t stock_font(std::int32_t) override { return 12; }
    std::uint32_t create_font(std::int32_t height, std::int32_t, std::int32_t, std::int32_t, std::int32_t weight,
                              std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t,
                              std::uint32_t, std::uint32_t, std::uint32_t, const char* face) override {
        calls.push_back("create_font " + std::string(face ? face : "null") + " " + std::to_string(height) + " " +
                        std::to_string(weight));
        // Both signs lead to the same handle: -12 and 12 give a font whose lines are 12 high.
        return static_cast<std::uint32_t>(height < 0 ? -height : height);
    }
    void delete_font(std::uint32_t) override {}
    std::int32_t font_by_name(const char* name) override {
        // Uses find, so asking for an unknown name adds no entry; null is looked up as the empty
        // name, and a miss gives 0.
        const auto it = fonts.find(name ? name : "");
        return it != fonts.end() ? it->second : 0;
    }
    qtwod::FontInfo font_info(std::int32_t number) override {
        qtwod::FontInfo f;
        f.font = number;
        return f;
    }
    void font_ref(std::int32_t) override {}
    void font_unref(std::int32_t) override {}
    std::uint32_t create_context(std::uint32_t) override { return 1; }
    std::uint32_t surface_dc(qimg::Image*) override { return 2; }
    void release_surface_dc(qimg::Image*, std::uint32_t) override {}
    void delete_context(std::uint32_t) override {}
    std::uint32_t context_font(std::uint32_t dc, std::uint32_t font) override {
        // Returning the earlier font lets a caller put it back afterwards. A context seen for the
        // first time reports 0, the value the map creates.
        const std::uint32_t previous = selected[dc];
        selected[dc] = font;
        return previous;
    }
    void set_text_color(std::uint32_t, std::uint32_t) override {}
    void set_back_color(std::uint32_t, std::uint32_t) override {}
    void set_back_mode(std::uint32_t, std::int32_t) override {}
    std::int32_t draw_text(std::uint32_t dc, const char* text, std::int32_t, qtwod::Rect* rect,
                           std::uint32_t format) override {
        const std::int32_t h = static_cast<std::int32_t>(selected[dc]);
        // With this bit set the call only measures: it resizes the rectangle and records the text
        // in measured instead of drawn, so tests can count layouts apart from drawings.
        if (format & 0x400) {
            measured.push_back(text);
            // "abc" measures 31. The text counts as a single line whatever box was passed in,
            // since the old right edge is not consulted.
            const std::int32_t w = static_cast<std::int32_t>(std::strlen(text)) * 10 + 1;
            rect->right = rect->left + w;
            rect->bottom = rect->top + h;
            return h;
        }
        drawn.push_back(text);
        return h;
    }
    std::int32_t text_metrics(std::uint32_t dc, qtwod::TextMetrics* out) override {
        const std::int32_t h = static_cast<std::int32_t>(selected[dc]);
        *out = qtwod::TextMetrics{h, h - 2, 2, 0};
        return 1;
    }
    // The width comes from the length passed in, not from the string, so 3 characters of a longer
    // text still measure 31.
    std::int32_t text_extent_point(std::uint32_t dc, const char* text, std::int32_t length, std::int32_t* w,
                                   std::int32_t* h) override {
        *w = length * 10 + 1;
        *h = static_cast<std::int32_t>(selected[dc]);
        (void)text;
        return 1;
    }
    const char* reader_text(const char* key) override { return key; }
    std::uint32_t load_sound(const char* name) override {
        const auto it = sounds.find(name ? name : "");
        return it != sounds.end() ? it->second : 0;
    }
    std::uint32_t play_sound(std::uint32_t sound, float) override {
        calls.push_back("play " + std::to_string(sound));
        // The offset keeps a playing handle apart from its sound: sound 3 plays as 103, and
        // stopping it records "stop 103". A refused sound is recorded all the same, then answered
        // with 0.
        return refuse_sounds ? 0 : 100 + sound;
    }
    void stop_sound(std::uint32_t playing) override { calls.push_back("stop " + std::to_string(playing)); }
    std::int32_t music_track(const char* name) override {
        const auto it = tracks.find(name ? name : "");
        return it != tracks.end() ? it->second : 0;
    }
    bool play_music(std::int32_t track, std::int32_t mode, std::int32_t) override {
        calls.push_back("music " + std::to_string(track) + " " + std::to_string(mode));
        // The default of -1 lets tracks numbered from 0 up succeed; the attempt is recorded before
        // the answer is chosen.
        return track != failing_track;
    }
    void stop_music() override { calls.push_back("stop_music"); }
    void flush_input() override {}
    void begin_frame() override {}
    void end_frame() override {}
    void add_image_path(const char* path) override { calls.push_back(std::string("path ") + path); }
    qimg::Image* capture_screen(std::int32_t kind) override {
        calls.push_back("capture " + std::to_string(kind));
        return new_surface(screen_w, screen_h);
    }

    std::map<std::uint32_t, std::uint32_t> selected;
    std::map<std::string, std::int32_t> fonts;
    std::map<std::string, std::uint32_t> sounds;
    std::map<std::string, std::int32_t> tracks;
    std::vector<std::string> drawn;
    // The texts measured, in order.
    std::vector<std::string> measured;
    bool refuse_sounds = false;
    std::int32_t failing_track = -1;
};

// Lets unique_ptr release a whole tree through the reader's own function; unique_ptr skips the
// deleter for a null tree.
struct TreeFree {
    void operator()(qrdr::Node* n) const { qrdr::free_node(n); }
};
using Tree = std::unique_ptr<qrdr::Node, TreeFree>;

// Reader text as a tree.
inline Tree parse(const std::string& text) {
    // The stream is opened for reading only, so nothing is written through the pointer whose const
    // was cast away.
    std::FILE* f = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
    Tree t(qrdr::read_text_file(f));
    std::fclose(f);
    return t;
}

// The engine modules' reports, as "kind line message".
inline std::vector<std::string>& reports() {
    // An inline function's static is one object for the whole program, so reports pile up across
    // tests until one clears the list.
    static std::vector<std::string> all;
    return all;
}
inline void record_report(std::uint32_t kind, const char*, std::int32_t line, const char* message) {
    reports().push_back(std::to_string(kind) + " " + std::to_string(line) + " " + (message ? message : ""));
}

}  // namespace qtwod_test
