/*
 * Turns the JSON text of one reader entry into a tree of Node values by recursive descent.
 * reader_from_json starts the parse at a list or null, parse_value picks a branch by the first
 * character, and parse_list calls back into it for each item. The parser's methods share the read
 * position, the line count, the path of list indexes and the first error, which fail composes from
 * them. Finished lists and strings live in C heap blocks that hang from their node, so whoever
 * drops a node on a failure must also free what is below it.
 */
#include "upgrades/json/reader_json.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "draxel/qreader/node.h"
#include "draxel/qutil/cp1252.h"

namespace qrdr {

namespace {

// Lists open at once, as in the binary form.
constexpr std::size_t kDeepest = 64;
// The largest finite 32-bit float, as a double.
constexpr double kFloatMax = 3.4028234663852886e38;

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The shifts bind tighter than the ors. For 0xE9 the two-byte branch gives 0xC0 | 3 = 0xC3, then
// 0x80 | 0x29 = 0xA9.
void append_utf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | code >> 6);
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | code >> 12);
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | code >> 18);
        out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// C heap allocations that free_node frees; running out of memory is no fault
// of the input, so it is thrown as for every other node the reader makes.
void* c_alloc(std::size_t count, std::size_t size) {
    // A request for zero items still asks for one, because calloc may answer zero with null, which
    // would pass for lack of memory. The zero fill is relied on by list_from_items and
    // parse_string.
    void* p = std::calloc(count == 0 ? 1 : count, size);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

// Node holds plain pointers, so clearing the vector alone would leak the children. Must not be
// used once list_from_items has copied the items, since the new array then owns those children.
void free_items(std::vector<Node>& items) {
    for (Node& item : items) free_children(&item);
    items.clear();
}

}  // namespace

// Lines are counted only here: strings refuse a raw line feed and numbers contain none, so no
// newline is passed over elsewhere.
void JsonEntryParser::skip_white() {
    while (position_ < text_.size()) {
        const char c = text_[position_];
        if (c == '\n') {
            ++line_;
        } else if (c != ' ' && c != '\t' && c != '\r') {
            return;
        }
        ++position_;
    }
}

void JsonEntryParser::fail(std::string_view message) {
    if (!error_.empty()) return;
    error_ = "line " + std::to_string(line_) + " (at $";
    for (const std::uint32_t index : path_) error_ += "[" + std::to_string(index) + "]";
    error_ += "): ";
    error_ += message;
}

// The opening quote is added here and the closing one comes at the start of `words`. Returns false
// so that callers can return the call itself.
bool JsonEntryParser::fail_with_byte(char byte, std::string_view words) {
    std::string message = "'";
    message += byte;
    message += words;
    fail(message);
    return false;
}

// Slot 0 holds the item count plus one, the items follow, and one zeroed slot ends the array: two
// items take four slots, with 3 in the first. The copy is shallow, so ownership of the items'
// children passes to the array.
void JsonEntryParser::list_from_items(Node* node, const std::vector<Node>& items) {
    const std::size_t n = items.size();
    auto* array = static_cast<Node*>(c_alloc(n + 2, sizeof(Node)));
    array[0].type = kWhole;
    array[0].value.i = static_cast<std::int32_t>(n + 1);
    if (n > 0) std::memcpy(array + 1, items.data(), n * sizeof(Node));
    node->type = kList;
    node->value.list = array;
}

// The branches write to the node only on success, so after a refusal it still holds what the
// caller put there.
bool JsonEntryParser::parse_value(Node* node) {
    skip_white();
    if (at_end()) {
        fail("the file ends where a value should be");
        return false;
    }
    const char c = peek();
    if (c == '"') return parse_string(node);
    if (c == '-' || is_digit(c)) return parse_number(node);
    if (c == '[') return parse_list(node);
    // Gives the same node as []. Only the four letters are matched, so in [nullx] it is parse_list
    // that refuses the x, as a missing ',' or ']'.
    if (starts_with("null")) {
        position_ += 4;
        list_from_items(node, {});
        return true;
    }
    if (starts_with("true") || starts_with("false")) {
        fail("true or false: the reader has none (write 1 or 0)");
        return false;
    }
    if (c == '{') {
        fail("an object: the reader's JSON has only lists [..], strings, numbers and null");
        return false;
    }
    return fail_with_byte(c, "' where a value should be");
}

bool JsonEntryParser::parse_list(Node* node) {
    // path_ has one index for each list already open, so the 64th nested list enters with 63 and
    // the 65th is refused. This also bounds the recursion.
    if (path_.size() >= kDeepest) {
        fail("lists nested past 64 deep");
        return false;
    }
    ++position_;  // the '['
    skip_white();
    std::vector<Node> items;
    if (!at_end() && peek() == ']') {
        ++position_;
        list_from_items(node, items);
        return true;
    }
    for (;;) {
        // Pushed before the item is parsed so that an error inside it names its index; popping
        // afterwards is harmless, as fail has already built its text.
        path_.push_back(static_cast<std::uint32_t>(items.size()));
        Node item{kWhole, {}};
        item.value.raw = 0;
        const bool ok = parse_value(&item);
        path_.pop_back();
        if (!ok) {
            // The failed item is not in `items` yet, so free_items would miss it.
            free_children(&item);
            free_items(items);
            return false;
        }
        items.push_back(item);
        skip_white();
        if (at_end()) {
            fail("a '[' never closed");
            free_items(items);
            return false;
        }
        const char c = peek();
        if (c == ',') {
            // Goes straight on to another value, so a trailing comma is refused: [1,] fails at
            // $[1] with the ']' standing where a value should be.
            ++position_;
            continue;
        }
        if (c == ']') {
            ++position_;
            // From here the array owns the children, so `items` is dropped without free_items.
            list_from_items(node, items);
            return true;
        }
        free_items(items);
        return fail_with_byte(c, "' where a ',' or ']' should be");
    }
}

// Reads four digits at the position and moves past them only when all are valid. 00E9 builds up as
// 0, 0, 14, 233.
bool JsonEntryParser::read_hex4(std::uint32_t& value) {
    if (text_.size() - position_ < 4) {
        fail("a \\u escape cut short");
        return false;
    }
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        const int digit = hex_value(text_[position_ + i]);
        if (digit < 0) {
            fail("a \\u escape that is not four hex digits");
            return false;
        }
        v = v << 4 | static_cast<std::uint32_t>(digit);
    }
    position_ += 4;
    value = v;
    return true;
}

// Raw bytes and decoded escapes are gathered as one UTF-8 string and converted to Windows-1252
// once, at the end.
bool JsonEntryParser::parse_string(Node* node) {
    ++position_;  // the opening quote
    std::string bytes;
    for (;;) {
        if (at_end()) {
            fail("a string never closed");
            return false;
        }
        const char c = text_[position_++];
        const auto u = static_cast<unsigned char>(c);
        if (c == '"') break;
        // Tested ahead of the general control-character check, which would also catch it but with
        // a less telling message.
        if (c == '\n') {
            fail("a string never closed on its line");
            return false;
        }
        // Compared as unsigned: where char is signed, bytes from 0x80 up are negative and would be
        // taken for control characters.
        if (u < 0x20) {
            fail("a control character in a string (write it as \\u00XX)");
            return false;
        }
        if (c != '\\') {
            bytes += c;
            continue;
        }
        if (at_end()) {
            fail("a string never closed");
            return false;
        }
        const char e = text_[position_++];
        switch (e) {
            case '"':
            case '\\':
            case '/':
                bytes += e;
                break;
            case 'b':
                bytes += '\b';
                break;
            case 'f':
                bytes += '\f';
                break;
            case 'n':
                bytes += '\n';
                break;
            case 'r':
                bytes += '\r';
                break;
            case 't':
                bytes += '\t';
                break;
            case 'u': {
                std::uint32_t code = 0;
                if (!read_hex4(code)) return false;
                if (code >= 0xD800 && code <= 0xDBFF) {
                    if (text_.size() - position_ < 2 || text_[position_] != '\\' || text_[position_ + 1] != 'u') {
                        fail("half a surrogate pair");
                        return false;
                    }
                    position_ += 2;
                    std::uint32_t low = 0;
                    if (!read_hex4(low)) return false;
                    if (low < 0xDC00 || low > 0xDFFF) {
                        fail("half a surrogate pair");
                        return false;
                    }
                    code = 0x10000 + (code - 0xD800) * 0x400 + (low - 0xDC00);
                }
                append_utf8(bytes, code);
                break;
            }
            default: {
                std::string message = "an unknown escape \\";
                message += e;
                fail(message);
                return false;
            }
        }
    }
    std::string text;
    if (!korv3::utf8_to_cp1252(bytes, text)) {
        fail("a character the game's text (Windows-1252) cannot hold, or bad UTF-8");
        return false;
    }
    // The extra byte is already zero and ends the text.
    auto* copy = static_cast<char*>(c_alloc(text.size() + 1, 1));
    std::memcpy(copy, text.data(), text.size());
    node->type = kText;
    node->value.text = copy;
    return true;
}

// The spelling decides the type, not the value: 1000 becomes a whole number, while 1000.0 and 1e3
// become decimals.
bool JsonEntryParser::parse_number(Node* node) {
    const std::size_t start = position_;
    if (peek() == '-') {
        ++position_;
        if (at_end() || !is_digit(peek())) {
            fail("a '-' with no digits");
            return false;
        }
    }
    while (!at_end() && is_digit(peek())) ++position_;
    bool decimal = false;
    if (!at_end() && peek() == '.') {
        if (position_ + 1 >= text_.size() || !is_digit(text_[position_ + 1])) {
            fail("a '.' with no digits after it");
            return false;
        }
        position_ += 1;
        while (!at_end() && is_digit(peek())) ++position_;
        decimal = true;
    }
    if (!at_end() && (peek() == 'e' || peek() == 'E')) {
        ++position_;
        if (!at_end() && (peek() == '+' || peek() == '-')) ++position_;
        if (at_end() || !is_digit(peek())) {
            fail("an exponent with no digits");
            return false;
        }
        while (!at_end() && is_digit(peek())) ++position_;
        decimal = true;
    }
    const std::string number(text_.substr(start, position_ - start));
    if (decimal) {
        const double d = std::strtod(number.c_str(), nullptr);
        // Checked as a double, where a value too large for a float is still finite; a text past
        // even a double's range gives infinity and is refused as well.
        if (!std::isfinite(d) || std::fabs(d) > kFloatMax) {
            fail(number + ": past a float's range");
            return false;
        }
        node->type = kDecimal;
        node->value.raw = 0;
        // Converted again from the text, so the value is rounded once and not first to a double
        // and then to a float.
        node->value.f = std::strtof(number.c_str(), nullptr);
        return true;
    }
    // Eleven bytes hold every 32-bit integer with its sign; a longer text is
    // refused whatever its value, so the sum below cannot overflow.
    std::int64_t v = 0;
    const bool negative = number[0] == '-';
    if (number.size() <= 11)
        for (std::size_t i = negative ? 1 : 0; i < number.size(); ++i) v = v * 10 + (number[i] - '0');
    if (negative) v = -v;
    // -2147483648 is exactly eleven bytes and passes; 99999999999 is eleven too, fits the 64-bit
    // sum and is refused by the range.
    if (number.size() > 11 || v < -2147483648LL || v > 2147483647LL) {
        fail(number + ": past the game's 32-bit integers");
        return false;
    }
    node->type = kWhole;
    node->value.raw = 0;
    node->value.i = static_cast<std::int32_t>(v);
    return true;
}

// The caller owns the returned tree and releases it with free_node; null means the text was
// refused.
Node* reader_from_json(std::string_view text, std::string* error) {
    JsonEntryParser parser(text);
    Node* root = new_nodes(kWhole, 1);
    root->value.raw = 0;
    parser.skip_white();
    bool ok = false;
    // A string or number at the top is turned away here, since parse_value would accept it.
    if (!parser.at_end() && (parser.peek() == '[' || parser.starts_with("null"))) {
        ok = parser.parse_value(root);
        if (ok) {
            parser.skip_white();
            // Text such as "[1] 2" gets this far with a complete list, which free_node below then
            // releases.
            if (!parser.at_end()) {
                parser.fail("more after the entry's list");
                ok = false;
            }
        }
    } else {
        parser.fail("the entry is not a list ('[' or null)");
    }
    if (!ok) {
        free_node(root);
        if (error != nullptr) *error = parser.error();
        return nullptr;
    }
    if (error != nullptr) error->clear();
    return root;
}

// Same parse for callers that always want the message; it is emptied on success.
Node* reader_from_json(std::string_view text, std::string& message) {
    return reader_from_json(text, &message);
}

}  // namespace qrdr
