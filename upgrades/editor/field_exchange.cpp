/*
 * Copies values between a window's variables and its field records, with one routine serving both
 * directions: `save` false fills the fields, `save` true reads them back and checks them. Each
 * field method first makes its id current, so the limit and range checks that follow apply to that
 * field. The first failure is stored in a shared record and thrown, which ends the routine, and
 * run_exchange turns it into false. The option list for choice rows is kept here as well.
 */
#include "upgrades/editor/field_exchange.h"

#include <bit>
#include <cmath>
#include <cstdio>

#include "draxel/qutil/compat.h"

namespace korv3 {

namespace {

unsigned char lower(unsigned char c) {
    // Folds ASCII letters only, whatever the locale; other bytes pass unchanged.
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

// Byte order with A-Z folded; a prefix sorts first.
int compare_folded(const std::string& a, const std::string& b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char x = lower(static_cast<unsigned char>(a[i]));
        const unsigned char y = lower(static_cast<unsigned char>(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

bool blank(char c) {
    return c == ' ' || c == '\t';
}

// The first 31 characters of a field text, and the place after its leading
// spaces and tabs (the lead).
struct Cut {
    std::string text;
    // An offset rather than a pointer, so it stays valid when the struct is copied or moved.
    std::size_t lead = 0;
};
Cut cut_text(const std::string& text) {
    Cut c;
    // Leading blanks count toward the 31, so a number that starts after them may be cut short.
    c.text = text.substr(0, 31);
    while (c.lead < c.text.size() && blank(c.text[c.lead])) ++c.lead;
    return c;
}

// True for an empty rest, so a number that ends the text is accepted.
bool only_blanks(const char* p) {
    for (; *p != '\0'; ++p) {
        if (!blank(*p)) return false;
    }
    return true;
}

bool compat_space(unsigned char c) {
    return (c >= 9 && c <= 13) || c == ' ';
}

}  // namespace

void OptionList::clear() {
    entries.clear();
    selected = -1;
}

// In a sorted list the entry goes before the first greater one, so equal texts keep the order in
// which they were added. Adding "Bee" to "Ant", "cat" returns position 1.
std::int32_t OptionList::add(const std::string& text) {
    std::size_t at = entries.size();
    if (sorted) {
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (compare_folded(entries[i].text, text) > 0) {
                at = i;
                break;
            }
        }
    }
    entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(at), Entry{text, 0});
    const auto position = static_cast<std::int32_t>(at);
    // Keeps the selection on the same entry when it moves down: with "cat" selected at 1,
    // inserting at 1 makes it 2. No selection (-1) is below every position and stays.
    if (selected >= position) ++selected;
    return position;
}

void OptionList::set_value(std::int32_t position, std::int32_t value) {
    if (position < 0 || static_cast<std::size_t>(position) >= entries.size()) return;
    entries[static_cast<std::size_t>(position)].value = value;
}

std::int32_t OptionList::value_at(std::int32_t position) const {
    if (position < 0 || static_cast<std::size_t>(position) >= entries.size()) return -1;
    return entries[static_cast<std::size_t>(position)].value;
}

void OptionList::select(std::int32_t position) {
    selected = (position < 0 || static_cast<std::size_t>(position) >= entries.size()) ? -1 : position;
}

// Selects the first entry that begins with `text`, ignoring ASCII case: "mi" finds "Missile".
// Empty text selects entry 0, and a miss leaves the selection as it was.
std::int32_t OptionList::find(const std::string& text) {
    if (entries.empty()) return -1;
    if (text.empty()) {
        selected = 0;
        return 0;
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string& e = entries[i].text;
        if (e.size() < text.size()) continue;
        bool same = true;
        for (std::size_t k = 0; k < text.size() && same; ++k)
            same = lower(static_cast<unsigned char>(e[k])) == lower(static_cast<unsigned char>(text[k]));
        if (same) {
            selected = static_cast<std::int32_t>(i);
            return selected;
        }
    }
    return -1;
}

std::vector<std::string> OptionList::texts() const {
    std::vector<std::string> out;
    out.reserve(entries.size());
    for (const Entry& e : entries) out.push_back(e.text);
    return out;
}

FieldState& editor_field(FieldMap& fields, std::int32_t id) {
    return fields[id];
}

DdxFailure& ddx_failure() {
    static DdxFailure failure;
    return failure;
}

FieldState& DataExchange::enter(std::int32_t id) {
    // fail and max_chars use this id, so every field method must come through here before it
    // checks anything.
    current = id;
    if (visited != nullptr) visited->push_back(id);
    return editor_field(*fields, id);
}

void DataExchange::fail(const std::string& message) {
    DdxFailure& f = ddx_failure();
    f.field_id = current;
    f.message = message;
    // Does not return to the caller, so a field method that fails on its text leaves its variable
    // untouched. Call it only inside run_exchange, which catches this type.
    throw DdxFail{};
}

void DataExchange::int_field(std::int32_t id, std::int32_t& value) {
    FieldState& state = enter(id);
    if (!save) {
        state.text = std::to_string(value);
        return;
    }
    const Cut c = cut_text(state.text);
    const char* start = c.text.c_str() + c.lead;
    const char* end = start;
    const std::int32_t number = compat::atoi_saturating(start, &end);
    // Zero can mean "0" or no number at all, and the first character tells them apart: "0" is
    // accepted, "abc" is not. The rest must be blank, so "12 " gives 12 and "12 x" fails.
    const bool read = number != 0 || *start == '0';
    if (!read || !only_blanks(end)) fail("Please enter an integer.");
    value = number;
}

void DataExchange::positive_int_field(std::int32_t id, std::uint32_t& value) {
    FieldState& state = enter(id);
    if (!save) {
        state.text = std::to_string(value);
        return;
    }
    const Cut c = cut_text(state.text);
    const char* start = c.text.c_str() + c.lead;
    if (*start == '-') fail("Please enter a positive integer.");
    const char* p = start;
    while (compat_space(static_cast<unsigned char>(*p))) ++p;
    bool negate = false;
    if (*p == '+' || *p == '-') negate = *p++ == '-';
    std::uint64_t number = 0;
    bool overflow = false;
    while (*p >= '0' && *p <= '9') {
        number = number * 10 + static_cast<std::uint64_t>(*p - '0');
        // Holding the number at the limit keeps further digits from overflowing 64 bits;
        // "4294967296" is stored as 4294967295.
        if (number > 0xffffffffull) overflow = true, number = 0xffffffffull;
        ++p;
    }
    std::uint32_t result = overflow ? 0xffffffffu : static_cast<std::uint32_t>(number);
    if (negate) result = 0u - result;
    const bool read = result != 0 || *start == '0';
    if (!read || !only_blanks(p)) fail("Please enter a positive integer.");
    value = result;
}

void DataExchange::float_field(std::int32_t id, float& value) {
    FieldState& state = enter(id);
    if (!save) {
        // The text has six significant digits, so 1234.5678 is shown as "1234.57", and saving it
        // unedited stores 1234.57.
        state.text = float_text(value);
        return;
    }
    const Cut c = cut_text(state.text);
    const char* start = c.text.c_str() + c.lead;
    const char* end = start;
    const double number = compat::strtod(start, &end);
    const bool read = number != 0.0 || *start == '0';
    if (!read || !only_blanks(end)) fail("Please enter a number.");
    value = static_cast<float>(number);
}

void DataExchange::text_field(std::int32_t id, std::string& value) {
    FieldState& state = enter(id);
    if (save) {
        value = state.text;
    } else {
        state.text = value;
    }
}

void DataExchange::check_field(std::int32_t id, std::int32_t& value) {
    FieldState& state = enter(id);
    if (save) {
        value = state.value;
        return;
    }
    // The unsigned cast sends negative values above 2, so -1 and 3 both become 0. This changes the
    // caller's variable although the exchange is only filling the field.
    if (static_cast<std::uint32_t>(value) > 2) value = 0;
    // The limit applies to the field alone: a value of 2 with limit 1 shows 1 and the variable
    // stays 2.
    state.value = std::min(value, state.check_limit);
}

void DataExchange::choice_field(std::int32_t id, std::int32_t& value) {
    // `choice_count` must be set before the exchange in either direction, or each choice turns
    // into -1.
    FieldState& state = enter(id);
    if (save) {
        value = (state.value >= 0 && state.value < state.choice_count) ? state.value : -1;
    } else {
        state.value = (value >= 0 && value < state.choice_count) ? value : -1;
    }
}

// Call it right after the field's own method. The length is compared in 64 bits, so neither side
// is narrowed, and the limit is recorded when filling as well as when saving.
void DataExchange::max_chars(const std::string& value, std::int32_t n) {
    if (save && static_cast<std::int64_t>(n) < static_cast<std::int64_t>(value.size()))
        fail("Please enter no more than " + std::to_string(n) + " characters.");
    editor_field(*fields, current).max_length = n;
}

void DataExchange::int_range(std::int32_t value, std::int32_t min, std::int32_t max) {
    if (!save) return;
    // Both ends are allowed. When saving, the field method has already stored the value, so a
    // failure here does not undo it.
    if (value < min || value > max)
        fail("Please enter an integer between " + std::to_string(min) + " and " + std::to_string(max) + ".");
}

void DataExchange::float_range(float value, float min, float max) {
    if (!save) return;
    if (min > value || value > max)
        fail("Please enter a number between " + float_text(min) + " and " + float_text(max) + ".");
}

bool run_exchange(FieldMap& fields, bool save, const std::function<void(DataExchange&)>& routine,
                  std::vector<std::int32_t>* visited) {
    // Clears the last failure, so its id and message are not taken for this run's.
    ddx_failure() = DdxFailure{};
    DataExchange dx{&fields, save, 0, visited};
    try {
        // There is no rollback: variables saved before the failing field keep their new values.
        // Exceptions of other types pass through.
        routine(dx);
    } catch (const DdxFail&) {
        return false;
    }
    return true;
}

std::string float_text(float value) {
    if (std::isinf(value)) return value < 0 ? "-1.#INF" : "1.#INF";
    if (std::isnan(value)) {
        const auto bits = std::bit_cast<std::uint32_t>(value);
        // This pattern also has the quiet bit set, so it must be tested first or it would come out
        // as "-1.#QNAN".
        if (bits == 0xFFC00000u) return "-1.#IND";
        std::string text = (bits & 0x00400000u) != 0 ? "1.#QNAN" : "1.#SNAN";
        if ((bits & 0x80000000u) != 0) text.insert(text.begin(), '-');
        return text;
    }
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*g", 6, static_cast<double>(value));
    std::string text = buffer;
    const std::size_t e = text.find('e');
    if (e != std::string::npos && e + 1 < text.size()) {
        const std::size_t digits_at = e + 2;  // after the sign
        const std::size_t digits = text.size() - digits_at;
        // Pads the exponent to three digits: "1e+10" has two after the sign, gets one zero and
        // becomes "1e+010".
        if (digits < 3) text.insert(digits_at, 3 - digits, '0');
    }
    return text;
}

}  // namespace korv3
