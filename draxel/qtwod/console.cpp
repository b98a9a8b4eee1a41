/*
 * Stacks lines of text into a box that scrolls, and builds on that a console with an editable
 * prompt. A key goes from the host through console_char to Console::on_key and the ConsoleLine
 * editor, whose Enter and Escape come back as submit and cancel; the edited buffer is then shown
 * on the current line. `current` is the line to write next and may equal the line count, meaning
 * one past the end. Printing advances first, writes, then lets after_print restore the prompt. The
 * current console, click sound and tint layer are shared by the process, and a host must be set
 * before a Console is built.
 */
#include "draxel/qtwod/console.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "draxel/qin/command_map.h"
#include "draxel/qtwod/host.h"
#include "draxel/qvideo/surface16.h"

namespace qtwod {

// ---- Text boxes.

TextBox::TextBox(std::int32_t line_count) : FontText(nullptr, 0, 0) {
    // The box's own text is not one of its lines; it gives the box a height, which line_height
    // uses for every row. The move_to below is TextBox's own, as a derived console is not built
    // yet at this point.
    set_text("W");
    move_to(0, 0);
    set_line_count(line_count);
    set_show_time(-1.0f);
    flags &= ~kHidden;
}

TextBox::~TextBox() = default;

bool TextBox::line_hidden(std::int32_t i) const {
    return (lines[static_cast<std::size_t>(i)]->flags & kHidden) != 0;
}

std::int32_t TextBox::line_height() {
    return height();
}

void TextBox::restack() {
    const std::int32_t h = line_height();
    for (std::size_t i = 0; i < lines.size(); ++i)
        lines[i]->move_to(x_, y_ + static_cast<std::int32_t>(i) * h);
}

void TextBox::move_to(std::int32_t x, std::int32_t y) {
    FontText::move_to(x, y);
    restack();
}

// Asking for the present count empties the box instead. Shrinking drops lines from the bottom, and
// growing adds hidden blank ones in the box's font and colours. `current` becomes the smaller
// count: 3 to 5 lines gives 3, the first new line; 5 to 3 also gives 3, one past the end.
void TextBox::set_line_count(std::int32_t n) {
    if (n < 0) n = 0;
    const auto old = static_cast<std::int32_t>(lines.size());
    if (n == old) {
        clear();
    } else {
        while (static_cast<std::int32_t>(lines.size()) > n) lines.pop_back();
        while (static_cast<std::int32_t>(lines.size()) < n) {
            auto line = std::make_unique<Text>();
            if (font_number != 0) line->select_font_forced(font_number);
            line->set_colours(top_colour, bottom_colour);
            line->set_text("");
            line->hide();
            lines.push_back(std::move(line));
        }
        current = std::min(n, old);
    }
    restack();
}

void TextBox::clear() {
    for (auto& line : lines) {
        line->set_text("");
        line->hide();
    }
    current = 0;
}

// Clamps a `current` of one past the end to the last line. There must be at least one line, so
// callers check for an empty box first.
Text& TextBox::current_line() {
    const auto n = static_cast<std::int32_t>(lines.size());
    return *lines[static_cast<std::size_t>(current < n ? current : n - 1)];
}

std::int32_t TextBox::total_height() {
    return static_cast<std::int32_t>(lines.size()) * line_height();
}

std::int32_t TextBox::widest_line() {
    std::int32_t widest = 0;
    for (auto& line : lines) {
        if ((line->flags & kHidden) != 0) continue;
        // The line is laid out before its width is read, as laid_width belongs to the layout.
        line->laid();
        widest = std::max(widest, line->laid_width);
    }
    return widest;
}

void TextBox::set_colour(std::uint32_t rgb) {
    for (auto& line : lines) {
        if (line->top_colour != rgb || line->bottom_colour != rgb) line->set_colours(rgb, rgb);
    }
    // The box takes the colour as well, because lines added later copy theirs from it.
    if (top_colour != rgb || bottom_colour != rgb) set_colours(rgb, rgb);
}

void TextBox::set_box_font(const char* face, std::int32_t h, std::int32_t weight, std::int32_t width,
                           std::int32_t italic, std::int32_t charset, std::int32_t pitch) {
    for (auto& line : lines) line->set_font_face(face, h, weight, width, italic, charset, pitch);
    // The box's own font has to change with the lines, since the row spacing comes from its
    // height; restacking then uses the new spacing.
    set_font_face(face, h, weight, width, italic, charset, pitch);
    restack();
}

bool TextBox::select_font(std::int32_t number, bool force) {
    for (auto& line : lines) line->select_font(number, force);
    const bool acted = FontText::select_font(number, force);
    restack();
    return acted;
}

void TextBox::take_text(std::int32_t to, std::int32_t from) {
    Text& source = *lines[static_cast<std::size_t>(from)];
    lines[static_cast<std::size_t>(to)]->set_text(source.laid());
}

void TextBox::box_advance() {
    const auto n = static_cast<std::int32_t>(lines.size());
    if (n == 0) return;
    std::int32_t a = current;
    if (a < n && line_hidden(a)) return;
    if (a < n) {
        current = a + 1;
        if (a + 1 < n) {
            invalidate();
            return;
        }
        a = a + 1;
    }
    for (std::int32_t i = 0; i + 1 < n; ++i) take_text(i, i + 1);
    current = a - 1;
    invalidate();
}

void TextBox::advance() {
    box_advance();
}

void TextBox::push_down() {
    const auto n = static_cast<std::int32_t>(lines.size());
    const std::int32_t a = current;
    if (n == 0 || a >= n || line_hidden(a)) return;
    current = std::min(a + 1, n - 1);
    for (std::int32_t e = current; e >= 1; --e) take_text(e, e - 1);
    lines[static_cast<std::size_t>(current)]->show(-1.0f);
    invalidate();
}

void TextBox::after_print(bool) {}

void TextBox::print(const char* format, ...) {
    va_list values;
    va_start(values, format);
    print_va(format, values);
    va_end(values);
}

void TextBox::print_va(const char* format, va_list values) {
    advance();
    if (lines.empty()) return;
    Text& line = current_line();
    line.vprintf(format, values);
    line.show(-1.0f);
    after_print(true);
}

void TextBox::print_top(const char* format, ...) {
    va_list values;
    va_start(values, format);
    print_top_va(format, values);
    va_end(values);
}

void TextBox::print_top_va(const char* format, va_list values) {
    push_down();
    if (lines.empty()) return;
    lines.front()->vprintf(format, values);
    lines.front()->show(-1.0f);
    after_print(true);
}

void TextBox::tick(float dt) {
    if ((flags & kHidden) != 0) return;
    if ((flags & kTimed) != 0) {
        show_time -= dt;
        // When the time runs out, the timed flag is cleared along with hiding, so a box shown
        // again later is not hidden at once by the old time.
        if (show_time <= 0.0f) {
            flags &= ~kTimed;
            hide();
            return;
        }
    }
    for (auto& line : lines) line->tick(dt);
}

// ---- The console's input line.

void ConsoleLine::enter() {
    if (console != nullptr) console->submit();
}

void ConsoleLine::escape() {
    if (console != nullptr) console->cancel();
}

void ConsoleLine::backspace() {
    // The prompt "> " fills the first two places. At caret 2 the key is ignored, while at 3 it
    // removes the first typed character.
    if (caret > 2) LineEditor::backspace();
}

void ConsoleLine::caret_left() {
    if (caret > 2) LineEditor::caret_left();
}

// ---- The green box.

namespace {
TintHook g_tint = nullptr;
Console* g_console = nullptr;
std::uint32_t g_click = 0;

void console_char(std::int32_t character, std::int32_t code, std::uint64_t context) {
    // The context is the console's address widened to 64 bits by the constructor, and has to be
    // turned back by the same steps.
    auto* console = reinterpret_cast<Console*>(static_cast<std::uintptr_t>(context));
    if (console != nullptr) console->on_key(character, code);
}
}  // namespace

void set_tint_hook(TintHook hook) {
    g_tint = hook;
}

TintHook tint_hook() {
    return g_tint;
}

void ConsoleBox::apply() {
    if (g_tint == nullptr) return;
    // Differs from the old game: until the manager layer clips it, the box tints the whole screen.
    g_tint(qvid::pack_rgb16(0, 255, 0), 0.3f, nullptr);
}

WeatherLayer& console_layer() {
    static WeatherLayer layer;
    layer.active = 1;
    return layer;
}

Console* current_console() {
    return g_console;
}

std::uint32_t console_click_sound() {
    return g_click;
}

// ---- Consoles.

Console::Console() : TextBox(kLines) {
    g_console = this;
    input = std::make_unique<ConsoleLine>(kLineBytes, this);
    Host* host = current_host();
    g_click = host->load_sound("snd_ricochet1");
    // Without a current map there is nothing to copy, and so nothing to pop later.
    qin::CmdMap* const before = qin::command_map_current();
    qin::command_map_push(nullptr);
    command_map = qin::command_map_current();
    pushed_map_ = command_map != nullptr && command_map != before;
    if (command_map != nullptr) command_map->enabled = 0;
    console_layer().add(&box);
    host->set_char_handler(console_char, static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(this)));
    set_console_font("Arial", 10, 400, 5, 0, 0, 2);
    set_colour(0xFFFFFF);
    move_to(160, 100);
    // Recalling before anything was entered therefore brings up an empty prompt.
    std::snprintf(last_command, sizeof last_command, "> ");
}

// The host and the layer outlive the console and hold pointers to it, its box and its rectangle,
// so all of these are withdrawn here. g_console is cleared only if no newer console has taken its
// place.
Console::~Console() {
    current_host()->set_char_handler(nullptr, 0);
    console_layer().remove(&box);
    console_layer().clips[0] = nullptr;
    if (pushed_map_) qin::command_map_pop();
    input.reset();
    if (g_console == this) g_console = nullptr;
}

void Console::set_console_font(const char* face, std::int32_t h, std::int32_t weight, std::int32_t width,
                               std::int32_t italic, std::int32_t charset, std::int32_t pitch) {
    set_box_font(face, h, weight, width, italic, charset, pitch);
    layout_box();
}

void Console::move_to(std::int32_t x, std::int32_t y) {
    TextBox::move_to(x, y);
    layout_box();
}

void Console::layout_box() {
    // The height depends on the font and the number of lines, so this has to run again after a
    // move or a font change. At x 160 the box reaches to 480.
    box_rect = Rect{x_, y_, x_ + 320, y_ + total_height()};
    console_layer().clips[0] = &box_rect;
}

void Console::advance() {
    // A bare prompt is overwritten by the next print instead of being left behind in the
    // scrollback. A line with typed text is kept, and the print goes below it.
    if (!lines.empty() && std::strcmp(current_line().text, "> ") == 0) return;
    box_advance();
}

void Console::show_current(const char* shown) {
    if (lines.empty()) return;
    Text& line = current_line();
    line.set_text(shown);
    line.show(-1.0f);
}

void Console::after_print(bool flag) {
    // True comes after a print, when the line just written has to be left before the prompt is
    // shown. submit has already advanced and passes false.
    if (flag) box_advance();
    show_current("> ");
    input->set_line("> ");
    input->set_caret(2);
}

void Console::draw_console() {
    console_layer().update(1.0f);
    // A step of 0 takes nothing off show_time, so drawing does not use up the time of a timed box.
    tick(0.0f);
}

std::int32_t Console::on_key(std::int32_t character, std::int32_t code) {
    if (code == 1067) {
        special_key();
        return 0;
    }
    if (code == 200) {
        recall();
        return 0;
    }
    if (g_click != 0) current_host()->play_sound(g_click, 0.2f);
    const std::int32_t cls = input->key(character);
    // Enter and Escape have their own handling in submit and cancel, which put the prompt back, so
    // the echo below is skipped.
    if (cls == kEditEnter || cls == kEditEscape) return 1;
    show_current(input->buffer);
    return 1;
}

void Console::special_key() {}

void Console::submit() {
    // Copied before the advance, after which current_line() may be another line or hold scrolled
    // text. The prompt is stored too, and text too long for last_command is cut.
    std::snprintf(last_command, sizeof last_command, "%s", lines.empty() ? "" : current_line().text);
    advance();
    after_print(false);
}

void Console::cancel() {
    show_current("> ");
    input->set_line("> ");
    input->set_caret(2);
}

void Console::recall() {
    // The stored text already begins with the prompt, so it goes in as it is, and the caret at its
    // end lets typing go on from there.
    show_current(last_command);
    input->set_line(last_command);
    input->set_caret(input->length());
}

}  // namespace qtwod
