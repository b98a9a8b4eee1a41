/*
 * Expands the marks in one pass over the format, appending to a string that is cut to the limit at
 * the end.
 */
#include "draxel/qutil/fill_by_hand.h"

namespace qutil {

std::string fill_by_hand(const char* format, std::initializer_list<const char*> texts,
                         std::optional<std::int32_t> number, std::size_t most) {
    std::string out;
    std::size_t next = 0;
    // The length is tested before each step only, so one long text can overshoot the limit until
    // the final resize.
    for (const char* p = format != nullptr ? format : ""; *p != '\0' && out.size() < most; ++p) {
        // Reading p[1] stays inside the string: after a last '%' it is the terminating zero, and
        // the '%' is copied.
        if (p[0] == '%' && p[1] == 's') {
            const char* text = nullptr;
            if (texts.size() != 0) text = texts.begin()[next < texts.size() ? next : texts.size() - 1];
            ++next;
            out += text != nullptr ? text : "";
            ++p;
        } else if (p[0] == '%' && p[1] == 'd' && number.has_value()) {
            out += std::to_string(*number);
            ++p;
        } else if (p[0] == '%' && p[1] == '%') {
            out += '%';
            ++p;
        } else {
            out += *p;
        }
    }
    if (out.size() > most) out.resize(most);
    return out;
}

}  // namespace qutil
