#pragma once
// What the editor windows keep of what the user types: per-field states in a
// map by field id, choice lists, and one exchange pass that moves values into
// the fields (loading) or reads and checks them back (saving), stopping at the
// first field that does not pass with a fixed message for the user.
//
// A failed check records itself in ddx_failure() and throws DdxFail; the
// window's exchange call catches it (the exception never leaves the editor's
// module). Main thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace korv3 {

class OptionList {
public:
    struct Entry {
        std::string text;
        std::int32_t value = 0;
    };

    void clear();
    // Inserts (text, 0): at the end, or in case-insensitive order when
    // `sorted`; `selected` keeps pointing at the same entry. The position.
    std::int32_t add(const std::string& text);
    void set_value(std::int32_t position, std::int32_t value);
    // -1 outside the list.
    std::int32_t value_at(std::int32_t position) const;
    void select(std::int32_t position);
    // Selects the first entry that starts with `text` (ignoring ASCII case);
    // -1 and `selected` unchanged when none does.
    std::int32_t find(const std::string& text);
    std::vector<std::string> texts() const;

    std::vector<Entry> entries;
    std::int32_t selected = -1;
    bool sorted = false;
};

struct FieldState {
    std::string text;
    std::int32_t value = 0;
    std::int32_t check_limit = 1;
    std::int32_t choice_count = 0;
    std::int32_t max_length = 0;
    OptionList options;
};

using FieldMap = std::map<std::int32_t, FieldState>;

// The state of the id, made with the defaults when the map has none.
FieldState& editor_field(FieldMap& fields, std::int32_t id);

struct DdxFailure {
    std::int32_t field_id = 0;
    std::string message;
};
DdxFailure& ddx_failure();

// Thrown by a failed check; the details are in ddx_failure().
struct DdxFail {};

struct DataExchange {
    FieldMap* fields = nullptr;
    bool save = false;
    std::int32_t current = 0;
    std::vector<std::int32_t>* visited = nullptr;

    void int_field(std::int32_t id, std::int32_t& value);
    void positive_int_field(std::int32_t id, std::uint32_t& value);
    void float_field(std::int32_t id, float& value);
    void text_field(std::int32_t id, std::string& value);
    void check_field(std::int32_t id, std::int32_t& value);
    void choice_field(std::int32_t id, std::int32_t& value);

    void max_chars(const std::string& value, std::int32_t n);
    void int_range(std::int32_t value, std::int32_t min, std::int32_t max);
    void float_range(float value, float min, float max);

    [[noreturn]] void fail(const std::string& message);

private:
    FieldState& enter(std::int32_t id);
};

// One exchange pass as every window runs it: the failure record emptied, the
// routine called over `fields` in the direction `save`, a failed check caught
// here (DdxFail never leaves this call). False when a check failed; the
// message is then in ddx_failure().
bool run_exchange(FieldMap& fields, bool save, const std::function<void(DataExchange&)>& routine,
                  std::vector<std::int32_t>* visited = nullptr);

// Six significant digits with a three-digit exponent ("1e+006"); infinities
// and not-a-numbers as "1.#INF", "-1.#IND", "1.#QNAN", "1.#SNAN".
std::string float_text(float value);

}  // namespace korv3
