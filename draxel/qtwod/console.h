#pragma once
// Text boxes and consoles. A text box is a fixed number of text lines stacked
// under each other and filled like a terminal: each print takes the next free
// line, and a full box scrolls up one line; a second way of printing puts the
// newest text on the top line and moves the older ones down. The box owns its
// lines and ticks them itself (they are in no layer).
//
// A console is a text box of 25 lines with a typed input line after the
// prompt "> ": it takes the keyboard's characters and a fresh copy of the
// command map (disabled, so no game command reads as pressed while it
// exists), Enter submits the line, Escape clears it, the up-arrow key recalls
// the last submitted line, and every printed line pushes the prompt down. Its
// translucent green box is drawn through the 2D screen's tint hook.
//
// Texts from outside (typed lines, a peer's chat, game texts) are printed
// through "%s", never used as a format; lines are cut at 511 characters.
//
// Main thread only.

#include <cstdarg>
#include <cstdint>
#include <memory>
#include <vector>

#include "draxel/qtwod/edit.h"
#include "draxel/qtwod/image.h"
#include "draxel/qtwod/text.h"

namespace qin {
struct CmdMap;
}

namespace qtwod {

class TextBox : public FontText {
public:
    explicit TextBox(std::int32_t line_count);
    ~TextBox() override;

    void move_to(std::int32_t x, std::int32_t y) override;
    void tick(float dt) override;
    bool select_font(std::int32_t number, bool force) override;

    // Prints into the next line (scrolling a full box up) / onto the top line
    // (moving the older lines down). The format is the code's own.
    void print(const char* format, ...) __attribute__((format(printf, 2, 3)));
    virtual void print_va(const char* format, va_list values) __attribute__((format(printf, 2, 0)));
    void print_top(const char* format, ...) __attribute__((format(printf, 2, 3)));
    virtual void print_top_va(const char* format, va_list values) __attribute__((format(printf, 2, 0)));
    virtual void advance();
    virtual void push_down();
    virtual void after_print(bool flag);

    void set_line_count(std::int32_t n);
    void clear();
    Text& current_line();
    std::int32_t line_height();
    std::int32_t total_height();
    std::int32_t widest_line();
    void set_colour(std::uint32_t rgb);
    void set_box_font(const char* face, std::int32_t height, std::int32_t weight, std::int32_t width,
                      std::int32_t italic, std::int32_t charset, std::int32_t pitch);
    std::int32_t line_count() const { return static_cast<std::int32_t>(lines.size()); }
    bool line_hidden(std::int32_t i) const;

    std::int32_t current = 0;
    std::vector<std::unique_ptr<Text>> lines;

protected:
    // The box's own advance, whatever a subclass made of advance().
    void box_advance();
    void restack();
    // Line `to` takes the text of line `from`.
    void take_text(std::int32_t to, std::int32_t from);
};

class Console;

// The console's input line: the prompt's two characters can neither be erased
// nor passed by the caret.
class ConsoleLine : public LineEditor {
public:
    ConsoleLine(std::int32_t size, Console* owner) : LineEditor(size), console(owner) {}
    void enter() override;
    void escape() override;
    void backspace() override;
    void caret_left() override;
    Console* console = nullptr;
};

// The 2D screen's tint: the colour laid over the clip rectangle (the whole
// screen without one) at the strength. Empty until the platform installs it.
using TintHook = void (*)(std::uint16_t colour, float strength, const Rect* clip);
void set_tint_hook(TintHook hook);
TintHook tint_hook();

// The console's green box.
class ConsoleBox : public ManagerObject {
public:
    void apply() override;
};

class Console : public TextBox {
public:
    static constexpr std::int32_t kLines = 25;
    static constexpr std::int32_t kLineBytes = 512;

    Console();
    ~Console() override;

    void move_to(std::int32_t x, std::int32_t y) override;
    void advance() override;
    void after_print(bool flag) override;
    // Draws the box and the lines.
    virtual void draw_console();
    // (character, key code) from the keyboard; 1 when taken.
    virtual std::int32_t on_key(std::int32_t character, std::int32_t code);
    virtual void special_key();
    virtual void layout_box();
    virtual void submit();
    virtual void cancel();
    virtual void recall();
    void set_console_font(const char* face, std::int32_t height, std::int32_t weight, std::int32_t width,
                          std::int32_t italic, std::int32_t charset, std::int32_t pitch);

    char last_command[kLineBytes] = {};
    qin::CmdMap* command_map = nullptr;
    std::unique_ptr<ConsoleLine> input;
    ConsoleBox box;
    Rect box_rect;

protected:
    void show_current(const char* shown);

private:
    bool pushed_map_ = false;
};

// The console made last (null after it went), the click of its keys, and the
// layer that holds the consoles' boxes.
Console* current_console();
std::uint32_t console_click_sound();
WeatherLayer& console_layer();

}  // namespace qtwod
