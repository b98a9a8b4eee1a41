/*
 * Asks the current 2D host to measure a text and builds line cutting, word wrapping and the
 * two-line messages on that yes or no. The wrap and the two-line functions take the answer as a
 * FitTest, so they work the same over a font's widths or a plain byte count, while the one-line
 * cut asks text_fits_width itself. Nothing is kept between calls: each candidate that has a font
 * is measured in a device context of its own.
 */
#include "korv3/mods/lists/mods_text_fit.h"

#include "draxel/qtwod/host.h"
#include "draxel/qtwod/text.h"
#include "korv3/mods/mod_add_done.h"

namespace korv3 {

namespace {

constexpr std::uint32_t kMeasureOnly = 0x400;

void drop_trailing_blanks(std::string& text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
}

}  // namespace

bool text_fits_width(std::string_view text, const qtwod::FontText* font, std::int32_t width,
                     std::size_t limit) {
    if (text.empty()) return true;
    const std::uint32_t handle = font ? font->font_handle() : 0;
    if (handle != 0) {
        qtwod::Host* host = qtwod::current_host();
        const std::uint32_t dc = host->create_context(0);
        if (dc != 0) {
            // The earlier font goes back into the context before the context is deleted, so the
            // text object's font is not selected in it at that moment.
            const std::uint32_t previous = host->context_font(dc, handle);
            // A string_view need not end in a zero byte, and the length -1 makes the host look for
            // one, hence the copy.
            const std::string whole(text);
            qtwod::Rect rect;
            const std::int32_t measured = host->draw_text(dc, whole.c_str(), -1, &rect, kMeasureOnly);
            host->context_font(dc, previous);
            host->delete_context(dc);
            // A failed or zero-width measurement gives no verdict here; it falls through to the
            // byte count, as a missing font or context does.
            if (measured != 0 && rect.right - rect.left > 0) return rect.right - rect.left <= width;
        }
    }
    return text.size() <= limit;
}

// Takes bytes off the end until the rest fits together with the dots. By bytes with limit 9,
// "Atlas Prime" shrinks to "Atlas ", loses the blank and comes back as "Atlas...".
std::string mods_text_fit(std::string_view text, const qtwod::FontText* font, std::int32_t width,
                          std::size_t limit) {
    if (text_fits_width(text, font, width, limit)) return std::string(text);
    std::string copy(text);
    for (;;) {
        // Ends the loop when nothing is left: the bare dots are returned even where they do not
        // fit themselves.
        if (copy.empty()) return "...";
        copy.pop_back();
        drop_trailing_blanks(copy);
        if (text_fits_width(copy + "...", font, width, limit)) return copy + "...";
    }
}

std::vector<std::string> wrap_text(std::string_view text, const FitTest& fits) {
    std::vector<std::string> lines;
    std::string line;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t blank = text.find(' ', at);
        std::string word(
            text.substr(at, blank == std::string_view::npos ? std::string_view::npos : blank - at));
        // Steps over one blank only, so a second blank in a row yields an empty word, which keeps
        // the extra blank inside a line but vanishes at the start of one.
        at = blank == std::string_view::npos ? text.size() : blank + 1;
        // A word too wide for a line of its own is cut into pieces. At least one byte leaves the
        // word each time, so the loop ends even if nothing ever fits. With limit 4, "abcdefghij"
        // gives "abcd" and "efgh", and "ij" stays to be joined by the next word.
        while (word.size() > 1 && !fits(word)) {
            if (!line.empty()) {
                lines.push_back(line);
                line.clear();
            }
            std::size_t head = word.size() - 1;
            while (head > 1 && !fits(std::string_view(word).substr(0, head))) --head;
            lines.push_back(word.substr(0, head));
            word.erase(0, head);
        }
        if (line.empty()) {
            line = word;
        } else if (fits(line + " " + word)) {
            line += " " + word;
        } else {
            lines.push_back(line);
            line = word;
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

std::vector<std::string> mods_text_wrap(std::string_view text, const qtwod::FontText* font,
                                        std::int32_t width, std::size_t limit) {
    return wrap_text(text, [&](std::string_view t) { return text_fits_width(t, font, width, limit); });
}

TwoLines mods_text_two_lines(std::string_view text, const FitTest& fits) {
    const std::vector<std::string> lines = wrap_text(text, fits);
    TwoLines out;
    if (!lines.empty()) out.first = lines[0];
    if (lines.size() > 1) out.second = lines[1];
    if (lines.size() > 2) {
        out.second += "...";
        std::string& second = out.second;
        while (second.size() > 3 && !fits(second)) {
            // Removes the byte just before the dots: at limit 5, "abcd..." becomes "abc..." and
            // then "ab...". The size test keeps the dots themselves whole.
            second.erase(second.size() - 4, 1);
            while (second.size() > 3 && second[second.size() - 4] == ' ') second.erase(second.size() - 4, 1);
        }
    }
    return out;
}

TwoLines mods_add_words(const ModAddDone& done, std::string_view detail, const FitTest& fits) {
    if (!done.added) return mods_text_two_lines(done.message, fits);
    const std::string head = "Added " + done.name + ": ";
    const std::string& message = done.message;
    std::string one = message, two;
    if (done.warnings > 0 && message.starts_with(head) && message.size() >= head.size() + 2) {
        // The search starts behind the head, so a ". " inside the mod's name does not split the
        // message.
        const std::size_t stop = message.find(". ", head.size());
        if (stop != std::string::npos) {
            one = message.substr(0, stop + 1);
            two = message.substr(stop + 2);
        }
    }
    // Gives up the mod's name to save width: "Added Big Pack: copied 3 files." becomes "Added.
    // Copied 3 files.", index 7 being the first byte after "Added. ".
    if (!fits(one) && one.starts_with(head)) {
        one = "Added. " + one.substr(head.size());
        if (one.size() > 7 && one[7] >= 'a' && one[7] <= 'z') one[7] = static_cast<char>(one[7] - 'a' + 'A');
    }
    if (two.empty() && !detail.empty()) {
        const std::size_t semi = detail.find(';');
        two =
            semi == std::string_view::npos ? std::string(detail) : std::string(detail.substr(0, semi)) + ".";
    }
    TwoLines out = mods_text_two_lines(one, fits);
    // An overflow of the first sentence has the first claim on line two; the second sentence gets
    // it only when free, and only its first wrapped line is shown.
    if (out.second.empty()) {
        out.second = mods_text_two_lines(two, fits).first;
    } else if (done.warnings > 0 && one.size() >= 4 && one.find("INFO") != std::string::npos &&
               (out.first + out.second).find("INFO") == std::string::npos) {
        out.second = "INFO shows them.";
    }
    return out;
}

}  // namespace korv3
