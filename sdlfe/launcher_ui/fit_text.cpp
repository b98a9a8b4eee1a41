/*
 * Shortens, widens and escapes button and line texts, and writes the markup of buttons, working on
 * plain strings with no renderer. The caller passes in the measuring function, so shortening
 * follows whatever face and size that function uses. group_markup joins the output of rml_button,
 * which in turn escapes each label through escape_markup.
 */
#include "sdlfe/launcher_ui/fit_text.h"

namespace sdlfe {

std::string fit_with_ellipsis(std::string_view text, std::size_t keep, int width,
                              const MeasureText& measure) {
    if (keep >= text.size() || measure(text) <= width) return std::string(text);
    const std::string_view head = text.substr(0, keep);
    const std::string_view tail = text.substr(keep);
    const std::size_t n = tail.size();
    std::string candidate;
    for (std::size_t i = 1; i < n; ++i) {
        // With "abcdefghij", keep 3 and i 1, the tail has 7 bytes and cut is 6 * 2 / 5 = 2, giving
        // "abcde...ghij". Each further step drops one more byte, so the first candidate that fits
        // loses the least.
        const std::size_t cut = ((n - i) * 2) / 5;
        candidate.assign(head);
        candidate.append(tail.substr(0, cut));
        candidate.append("...");
        candidate.append(tail.substr(cut + i));
        if (measure(candidate) <= width) return candidate;
    }
    // This last resort is returned unmeasured and may still be wider than asked.
    return std::string(head) + "...";
}

bool spaces_need_widening(int size_px, int space_width) {
    // At 12 pixels a space of 2 is widened (10 < 12) and one of 3 is not (15).
    return size_px >= 1 && size_px <= 23 && space_width * 5 < size_px;
}

std::string widen_all_spaces(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c == ' ')
            out.append("\xC2\xA0 ");
        else
            out.push_back(c);
    }
    return out;
}

std::string escape_markup(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // One pass over the input, so the ampersand of an entity just written is not escaped again.
    for (const char c : text) {
        switch (c) {
            case '&':
                out.append("&amp;");
                break;
            case '<':
                out.append("&lt;");
                break;
            case '>':
                out.append("&gt;");
                break;
            case '"':
                out.append("&quot;");
                break;
            default:
                out.push_back(c);
        }
    }
    return out;
}

std::string rml_button(const UiButton& b) {
    std::string m = "<btn i=\"" + std::to_string(b.index) + "\" class=\"" + escape_markup(b.kind);
    if (!b.on) m += " off";
    if (!b.sub.empty()) m += " two";
    m += "\">";
    if (b.kind == "seg") {
        m += "<div class=\"divider\"/><img src=\"download.png?17\"/><div class=\"word\">UPDATE</div></btn>";
        return m;
    }
    if (b.kind == "gear") {
        m += "<img src=\"cog.png?21\"/></btn>";
        return m;
    }
    m += "<fit class=\"label\" least=\"";
    m += b.kind == "plate" ? "13" : "11";
    m += "\" keep=\"3\" text=\"" + escape_markup(b.label) + "\"/>";
    if (!b.sub.empty())
        m += "<fit class=\"sub\" least=\"10\" keep=\"" + std::to_string(b.keep) + "\" text=\"" +
             escape_markup(b.sub) + "\"/>";
    m += "</btn>";
    return m;
}

std::string group_markup(const std::vector<UiButton>& group) {
    std::string m;
    for (const UiButton& b : group) {
        // Gears g1 and g2 around a button a come out as g2, g1, a, the order in which
        // Builder::holder lays them out.
        if (b.kind == "gear")
            m = rml_button(b) + m;
        else
            m += rml_button(b);
    }
    return m;
}

}  // namespace sdlfe
