/*
 * Parses JSON text into a tree of Values, steps through long lists one element at a time, and
 * converts values while reporting faults. parse() and ListReader::read() both let a TreeBuilder
 * give the target value an arena, then run parse_value and parse_container, which call each other
 * and place long texts and elements in that arena. Values set or copied outside parsing own heap
 * blocks of the same layout, so text(), items() and members() read both kinds alike. Numbers stay
 * as written text until a converter such as get_float asks for them. The parser and report() keep
 * only the first fault.
 */
#include "draxel/qutl_json/qutl_json.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <system_error>
#include <utility>

#include "draxel/qreader/key_observer.h"
#include "draxel/qutil/cp1252.h"
#include "draxel/qutil/utf8.h"
#include "platform/chunk_arena.h"
#include "platform/json_string.h"

namespace qutl_json {

// Lays the values of one reading in the arena of its top value. A block there
// has the layout of an owned one (its count in the first eight bytes, then the
// elements or bytes), so that reading a value never asks where its block is.
class TreeBuilder {
public:
    // The tree's real top value is `body`, beside the chunks its blocks come from. The caller's
    // value holds only a pointer to this arena, so moving that value leaves every element and text
    // where it was.
    struct Arena : platform::ChunkArena {
        Value body;

        explicit Arena(std::size_t first_chunk) : ChunkArena(first_chunk) {}

        // A block of `count` elements of `element_bytes` at an 8-byte
        // boundary, its count written.
        void* block(std::size_t count, std::size_t element_bytes) {
            void* out = allocate(8 + count * element_bytes);
            *static_cast<std::uint64_t*>(out) = count;
            return out;
        }
    };

    // Empties `top` and gives it a fresh arena, whose first chunk is
    // `first_chunk` bytes; body() is where the reading puts the value.
    TreeBuilder(Value& top, std::size_t first_chunk) : top_(top), arena_(*new Arena(first_chunk)) {
        top_.release();
        top_.held_ = Value::kOwner;
        top_.data_.block = &arena_;
    }
    // kind, truth and line are read from the top value itself, without body(), so they are copied
    // up when the builder goes out of scope. This happens after a failed reading as well; until
    // then the top value does not show what was read.
    ~TreeBuilder() {
        top_.kind = arena_.body.kind;
        top_.truth = arena_.body.truth;
        top_.line = arena_.body.line;
    }
    TreeBuilder(const TreeBuilder&) = delete;
    TreeBuilder& operator=(const TreeBuilder&) = delete;

    Value& body() { return arena_.body; }
    static Value& name_of(Member& member) { return member.name_; }

    // A short text lies in the value itself and `held_` is its length; a longer one gets an arena
    // block and the form kArenaText. The form numbers must therefore stay above sizeof
    // data_.chars, or text() would take them for lengths. `v` must own nothing yet, as no old
    // block is released here.
    void set_text(Value& v, std::string_view text) {
        if (text.size() <= sizeof v.data_.chars) {
            if (!text.empty()) std::memcpy(v.data_.chars, text.data(), text.size());
            v.held_ = static_cast<std::uint8_t>(text.size());
            return;
        }
        void* block = arena_.block(text.size(), 1);
        std::memcpy(static_cast<char*>(block) + 8, text.data(), text.size());
        v.data_.block = block;
        v.held_ = Value::kArenaText;
    }

    // The gathered values are moved as they are: what they point to is in
    // this arena already.
    template <typename T>
    void set_elements(Value& v, std::vector<T>& elements, std::uint8_t form) {
        void* block = arena_.block(elements.size(), sizeof(T));
        T* out = reinterpret_cast<T*>(static_cast<char*>(block) + 8);
        for (std::size_t i = 0; i < elements.size(); ++i) new (out + i) T(std::move(elements[i]));
        elements.clear();
        v.data_.block = block;
        v.held_ = form;
    }
    void set_items(Value& v, std::vector<Value>& items) { set_elements(v, items, Value::kArenaItems); }
    void set_members(Value& v, std::vector<Member>& members) {
        set_elements(v, members, Value::kArenaMembers);
    }

private:
    Value& top_;
    Arena& arena_;
};

namespace {

// Lists and objects open at once. The limit also bounds the parser's
// recursion, whatever the document's length.
constexpr std::int32_t kMaxDepth = 64;

// The largest finite single-precision value.
constexpr double kFloatMax = 3.4028234663852886e38;

// Strict JSON: a surrogate pair whole, no escape but the standard ones.
constexpr platform::JsonEscapeRules kEscapes{platform::JsonSurrogates::strict, false};

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool at_end(const Parser& p) {
    return p.pos >= p.text.size();
}

void record(Parser& p, std::string_view message) {
    if (!p.error.empty()) return;
    std::string e = "line " + std::to_string(p.line) + " (at $";
    for (const std::string& step : p.path) e += step;
    e += "): ";
    e += message;
    p.error = std::move(e);
}

// "'c" + rest: the messages that name the offending byte.
std::string naming(char c, std::string_view rest) {
    std::string m = "'";
    m += c;
    m += rest;
    return m;
}

// `p.line` grows only here. That is enough because parse_string stops at a raw line feed; "\r\n"
// counts once, by its '\n'.
void skip_white_space(Parser& p) {
    const std::string_view t = p.text;
    while (p.pos < t.size()) {
        const char c = t[p.pos];
        if (c == '\n') {
            // A document of more than two thousand million lines keeps the
            // last number instead of overflowing.
            if (p.line < std::numeric_limits<std::int32_t>::max()) ++p.line;
        } else if (c != ' ' && c != '\t' && c != '\r') {
            break;
        }
        ++p.pos;
    }
}

// From the opening quotation mark; appends the contents to `out`.
bool parse_string(Parser& p, std::string& out) {
    const std::string_view t = p.text;
    const std::uint64_t n = t.size();
    ++p.pos;
    for (;;) {
        const std::uint64_t start = p.pos;
        while (p.pos < n) {
            const char c = t[p.pos];
            // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative
            // there and count as a control character. Such bytes are taken as they are;
            // get_text_1252 is where bad UTF-8 gets reported.
            if (c == '"' || c == '\\' || static_cast<unsigned char>(c) < 32) break;
            ++p.pos;
        }
        out.append(t.substr(start, p.pos - start));
        if (p.pos >= n) {
            record(p, "a string never closed");
            return false;
        }
        const char c = t[p.pos];
        if (c == '"') {
            ++p.pos;
            return true;
        }
        if (c == '\n') {
            record(p, "a string never closed on its line");
            return false;
        }
        if (c != '\\') {
            record(p, "a control character in a string (write it as \\u00XX)");
            return false;
        }
        // The escape is read with a copy of the position, so after a failure `p.pos` is still on
        // the backslash and the unknown case can name the character behind it. On success the
        // outer loop goes on with the next run of plain characters.
        std::size_t pos = p.pos;
        const platform::JsonEscapeResult r = platform::json_read_escape(t, pos, out, kEscapes);
        switch (r) {
            case platform::JsonEscapeResult::ok:
                p.pos = pos;
                continue;
            case platform::JsonEscapeResult::cut_short:
                record(p, "a string never closed");
                return false;
            case platform::JsonEscapeResult::short_unit:
                record(p, "a \\u escape cut short");
                return false;
            case platform::JsonEscapeResult::bad_unit:
                record(p, "a \\u escape that is not four hex digits");
                return false;
            case platform::JsonEscapeResult::half_pair:
                record(p, "half a surrogate pair");
                return false;
            case platform::JsonEscapeResult::unknown: {
                std::string m = "an unknown escape \\";
                m += t[p.pos + 1];
                record(p, m);
                return false;
            }
        }
        return false;
    }
}

// The caller has seen a '-' or a digit at `p.pos`. Only the syntax is checked here, since the
// converters decide later whether a float or a whole number is wanted. Reading stops at the first
// character that cannot continue the number: in `1.5x` the x is left for the caller to report.
bool parse_number(Parser& p, Value& v) {
    const std::string_view t = p.text;
    const std::uint64_t n = t.size();
    const std::uint64_t start = p.pos;
    auto digits = [&] {
        while (p.pos < n && is_digit(t[p.pos])) ++p.pos;
    };
    if (t[p.pos] == '-') {
        ++p.pos;
        if (p.pos >= n || !is_digit(t[p.pos])) {
            record(p, "a '-' with no digits");
            return false;
        }
    }
    digits();
    if (p.pos < n && t[p.pos] == '.') {
        ++p.pos;
        if (p.pos >= n || !is_digit(t[p.pos])) {
            record(p, "a '.' with no digits after it");
            return false;
        }
        digits();
    }
    if (p.pos < n && (t[p.pos] == 'e' || t[p.pos] == 'E')) {
        ++p.pos;
        if (p.pos < n && (t[p.pos] == '+' || t[p.pos] == '-')) ++p.pos;
        if (p.pos >= n || !is_digit(t[p.pos])) {
            record(p, "an exponent with no digits");
            return false;
        }
        digits();
    }
    v.kind = kNumber;
    p.tree->set_text(v, t.substr(start, p.pos - start));
    return true;
}

bool parse_value(Parser& p, Value& v);

// A list or an object, from its opening bracket. The elements gather in a
// vector and move into the value's own exactly sized block at the end.
bool parse_container(Parser& p, Value& v) {
    const std::string_view t = p.text;
    // The 65th open bracket fails. Failing returns leave `depth` and `path` as they are: parse()
    // drops its parser then, and ListReader::read() restores both.
    if (++p.depth > kMaxDepth) {
        record(p, "nested past 64 deep");
        return false;
    }
    const bool is_list = t[p.pos] == '[';
    const char closer = is_list ? ']' : '}';
    v.kind = is_list ? kList : kObject;
    ++p.pos;
    skip_white_space(p);
    // An empty list or object gets no block, and items() and members() then give empty spans. Only
    // a closer right after the opening bracket is taken here, so `[1,]` fails in parse_value at
    // the ']'.
    if (!at_end(p) && t[p.pos] == closer) {
        ++p.pos;
        --p.depth;
        return true;
    }
    std::vector<Value> items;
    std::vector<Member> members;
    // What was read stays in the value, also when the reading fails.
    struct Keep {
        Value& v;
        std::vector<Value>& items;
        std::vector<Member>& members;
        TreeBuilder& tree;
        // Runs on every return below, while both vectors still exist, because `keep` is declared
        // after them. The elements move into the arena once, when their number is final.
        ~Keep() {
            if (!items.empty()) tree.set_items(v, items);
            if (!members.empty()) tree.set_members(v, members);
        }
    } keep{v, items, members, *p.tree};
    for (;;) {
        skip_white_space(p);
        if (is_list) {
            // The step goes on the path before the value is read, so a fault inside names it, and
            // comes off after success.
            p.path.push_back("[" + std::to_string(items.size()) + "]");
            items.emplace_back();
            if (!parse_value(p, items.back())) return false;
        } else {
            if (at_end(p)) {
                record(p, "a '{' never closed");
                return false;
            }
            if (t[p.pos] != '"') {
                record(p, naming(t[p.pos], "' where a member's name should be"));
                return false;
            }
            std::string name;
            if (!parse_string(p, name)) return false;
            skip_white_space(p);
            if (at_end(p) || t[p.pos] != ':') {
                record(p, "no ':' after the name \"" + name + "\"");
                return false;
            }
            ++p.pos;
            p.path.push_back("." + name);
            Value& member_name = TreeBuilder::name_of(members.emplace_back());
            member_name.kind = kString;
            p.tree->set_text(member_name, name);
            if (!parse_value(p, members.back().value)) return false;
        }
        p.path.pop_back();
        skip_white_space(p);
        if (at_end(p)) {
            record(p, is_list ? "a '[' never closed" : "a '{' never closed");
            return false;
        }
        const char c = t[p.pos];
        if (c == ',') {
            ++p.pos;
            continue;
        }
        if (c == closer) {
            ++p.pos;
            --p.depth;
            return true;
        }
        std::string m = naming(c, "' where a ',' or '");
        m += closer;
        m += "' should be";
        record(p, m);
        return false;
    }
}

bool parse_value(Parser& p, Value& v) {
    skip_white_space(p);
    // White space is skipped first so that this is the line where the value begins, which report()
    // prints later.
    v.line = p.line;
    if (at_end(p)) {
        record(p, "the file ends where a value should be");
        return false;
    }
    const std::string_view rest = p.text.substr(p.pos);
    const char c = rest[0];
    if (c == '"') {
        v.kind = kString;
        std::string text;
        const bool ok = parse_string(p, text);
        p.tree->set_text(v, text);
        return ok;
    }
    if (c == '-' || is_digit(c)) return parse_number(p, v);
    if (c == '[' || c == '{') return parse_container(p, v);
    // Nothing is required after a literal: the caller's next step judges it.
    if (rest.starts_with("null")) {
        v.kind = kNull;
        p.pos += 4;
        return true;
    }
    if (rest.starts_with("true")) {
        v.kind = kBool;
        v.truth = true;
        p.pos += 4;
        return true;
    }
    if (rest.starts_with("false")) {
        v.kind = kBool;
        v.truth = false;
        p.pos += 5;
        return true;
    }
    record(p, naming(c, "' where a value should be"));
    return false;
}

// Whether a number text out of a type's range lies beyond it (magnitude of
// at least 1) rather than below its smallest value. `t` follows the number
// syntax above and has a nonzero digit.
bool is_large(std::string_view t) {
    // The clamps keep the sums inside 64 bits however long the text is. An exponent that stops
    // growing is at least 2^40 and outweighs a clamped lead, so the sign of the sum stays right.
    constexpr std::int64_t kClamp = std::int64_t{1} << 40;
    std::size_t i = 0;
    if (i < t.size() && t[i] == '-') ++i;
    // Decimal position of the first nonzero digit: 0 for the units.
    std::int64_t lead = 0;
    bool found = false;
    std::int64_t int_digits = 0;
    for (; i < t.size() && is_digit(t[i]); ++i) {
        if (found || t[i] != '0') {
            found = true;
            if (int_digits < kClamp) ++int_digits;
        }
    }
    if (found) lead = int_digits - 1;
    if (i < t.size() && t[i] == '.') {
        ++i;
        // Places after the point count -1, -2, -3, so 0.001 has the lead -3, while 250 has the
        // lead 2.
        std::int64_t place = -1;
        for (; i < t.size() && is_digit(t[i]); ++i) {
            if (!found && t[i] != '0') {
                found = true;
                lead = place;
            }
            if (place > -kClamp) --place;
        }
    }
    std::int64_t exponent = 0;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        bool negative = false;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
        for (; i < t.size() && is_digit(t[i]); ++i) {
            if (exponent < kClamp) exponent = exponent * 10 + (t[i] - '0');
        }
        if (negative) exponent = -exponent;
    }
    // The magnitude is at least 1 when the first nonzero digit, moved by the exponent, lands on
    // the units or higher: 1e999 gives 0 + 999 and is large, 0.001e-400 gives -3 - 400 and is
    // small.
    return lead + exponent >= 0;
}

// Reads a whole number text as the nearest T without depending on the
// process's locale. Beyond the range gives an infinity, below it a zero of
// the text's sign. False when the text is not a number.
template <typename T>
bool read_decimal(std::string_view t, T& out) {
    T value{};
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value, std::chars_format::general);
    if (end != t.data() + t.size() || t.empty()) return false;
    if (ec == std::errc::result_out_of_range) {
        // from_chars leaves `value` alone when the result is out of range and does not say in
        // which direction, so is_large decides: -1e999 becomes minus infinity, 1e-400 becomes 0.
        const bool negative = t[0] == '-';
        value = is_large(t) ? std::numeric_limits<T>::infinity() : T{0};
        if (negative) value = -value;
    } else if (ec != std::errc{}) {
        return false;
    }
    out = value;
    return true;
}

}  // namespace

const Value* Value::find(std::string_view key) const {
    // The observer is told before the kind is checked, so it also hears of lookups that find
    // nothing or go to a non-object. It takes a C string, and a string_view need not end in a null
    // character, hence the copy.
    if (*qrdr::key_observer()) {
        const std::string key_text(key);
        qrdr::tell_key_observer(key_text.c_str(), this);
    }
    if (kind != kObject) return nullptr;
    // The search is linear in document order; of two members with the same name the first is
    // found.
    for (const Member& m : members()) {
        if (m.name() == key) return &m.value;
    }
    return nullptr;
}

// ---- The compact value.

namespace {

// A block: its count (elements, or bytes of a text) in the first eight bytes,
// then the elements.
constexpr std::size_t kBlockHeader = 8;

// The heap counterpart of Arena::block in TreeBuilder, which writes its 8-byte count as a plain 8.
// The accessors read both with the same code, so the two layouts must change together.
void* new_block(std::size_t count, std::size_t element_bytes) {
    void* block = std::malloc(kBlockHeader + count * element_bytes);
    if (block == nullptr) throw std::bad_alloc();
    *static_cast<std::uint64_t*>(block) = count;
    return block;
}

std::size_t block_count(const void* block) {
    return static_cast<std::size_t>(*static_cast<const std::uint64_t*>(block));
}

template <typename T>
T* block_elements(void* block) {
    return reinterpret_cast<T*>(static_cast<char*>(block) + kBlockHeader);
}

template <typename T>
const T* block_elements(const void* block) {
    return reinterpret_cast<const T*>(static_cast<const char*>(block) + kBlockHeader);
}

template <typename T>
void* block_of(std::vector<T>&& elements) {
    void* block = new_block(elements.size(), sizeof(T));
    T* out = block_elements<T>(block);
    for (std::size_t i = 0; i < elements.size(); ++i) new (out + i) T(std::move(elements[i]));
    elements.clear();
    return block;
}

template <typename T>
void* copy_block(const void* block) {
    const std::size_t n = block_count(block);
    void* copy = new_block(n, sizeof(T));
    const T* in = block_elements<T>(block);
    T* out = block_elements<T>(copy);
    // Copying an element can run out of memory deep inside. Then the `made` elements are destroyed
    // and the block is freed here, as no value owns it yet.
    std::size_t made = 0;
    try {
        for (; made < n; ++made) new (out + made) T(in[made]);
    } catch (...) {
        for (std::size_t i = 0; i < made; ++i) out[i].~T();
        std::free(copy);
        throw;
    }
    return copy;
}

template <typename T>
void free_block(void* block) {
    // Destroying an element releases its own blocks in turn, so one call takes down the whole tree
    // below. The memory goes last, since the count and the elements are read from it.
    T* elements = block_elements<T>(block);
    for (std::size_t i = block_count(block); i > 0; --i) elements[i - 1].~T();
    std::free(block);
}

}  // namespace

Value::Value(const Value& other) : kind(other.kind), truth(other.truth), line(other.line) {
    copy_from(other);
}

// A move hands over the block or arena pointer and leaves the source with `held_` 0, so that a
// block has one owner. Being noexcept, it also lets a growing vector move its elements instead of
// copying whole trees.
Value::Value(Value&& other) noexcept
    : kind(other.kind), truth(other.truth), held_(other.held_), line(other.line), data_(other.data_) {
    other.held_ = 0;
    other.data_ = Data{};
}

Value& Value::operator=(const Value& other) {
    // The copy is finished before the old contents go. If it throws, this value is unchanged, and
    // `other` may be an element of this very value.
    if (this != &other) {
        Value copy(other);
        *this = std::move(copy);
    }
    return *this;
}

Value& Value::operator=(Value&& other) noexcept {
    if (this != &other) {
        release();
        kind = other.kind;
        truth = other.truth;
        line = other.line;
        held_ = other.held_;
        data_ = other.data_;
        other.held_ = 0;
        other.data_ = Data{};
    }
    return *this;
}

Value::~Value() {
    release();
}

void Value::release() noexcept {
    switch (held_) {
        case kOwner:
            delete static_cast<TreeBuilder::Arena*>(data_.block);
            break;
        case kLongText:
            std::free(data_.block);
            break;
        case kItems:
            free_block<Value>(data_.block);
            break;
        case kMembers:
            free_block<Member>(data_.block);
            break;
        // Arena forms and short texts need nothing done: their memory belongs to the arena, which
        // the owner deletes as a whole, or to the value itself.
        default:
            break;
    }
    held_ = 0;
    data_ = Data{};
}

// A copy holds blocks of its own, wherever the original's lie.
void Value::copy_from(const Value& other) {
    // body() is followed first, so copying a parsed document turns its arena into separate heap
    // blocks. The elements are copied by the same constructor, and a subtree copied out of a
    // document can outlive it.
    const Value& from = other.body();
    switch (from.held_) {
        case kLongText:
        case kArenaText: {
            const std::size_t n = block_count(from.data_.block);
            data_.block = new_block(n, 1);
            std::memcpy(block_elements<char>(data_.block), block_elements<char>(from.data_.block), n);
            held_ = kLongText;
            break;
        }
        case kItems:
        case kArenaItems:
            data_.block = copy_block<Value>(from.data_.block);
            held_ = kItems;
            break;
        case kMembers:
        case kArenaMembers:
            data_.block = copy_block<Member>(from.data_.block);
            held_ = kMembers;
            break;
        default:
            data_ = from.data_;
            held_ = from.held_;
            break;
    }
}

const Value& Value::body() const {
    return held_ == kOwner ? static_cast<const TreeBuilder::Arena*>(data_.block)->body : *this;
}

std::string_view Value::text() const {
    const Value& b = body();
    if (b.held_ == kLongText || b.held_ == kArenaText) {
        return {block_elements<char>(b.data_.block), block_count(b.data_.block)};
    }
    // A short text is viewed inside the value that holds it, so the view ends when that value is
    // moved, changed or destroyed. For a filled list or object `held_` is a larger number, and the
    // result is empty.
    if (b.held_ <= sizeof b.data_.chars) return {b.data_.chars, b.held_};
    return {};
}

std::span<const Value> Value::items() const {
    const Value& b = body();
    if (b.held_ != kItems && b.held_ != kArenaItems) return {};
    return {block_elements<Value>(b.data_.block), block_count(b.data_.block)};
}

std::span<const Member> Value::members() const {
    const Value& b = body();
    if (b.held_ != kMembers && b.held_ != kArenaMembers) return {};
    return {block_elements<Member>(b.data_.block), block_count(b.data_.block)};
}

void Value::set_text(std::string_view text) {
    // The old contents go first, so `text` must not view this value's own characters.
    release();
    if (text.size() <= sizeof data_.chars) {
        if (!text.empty()) std::memcpy(data_.chars, text.data(), text.size());
        held_ = static_cast<std::uint8_t>(text.size());
        return;
    }
    data_.block = new_block(text.size(), 1);
    std::memcpy(block_elements<char>(data_.block), text.data(), text.size());
    held_ = kLongText;
}

void Value::set_items(std::vector<Value>&& items) {
    release();
    // An empty vector makes no block; the 0 left in `held_` reads as no elements. `kind` is left
    // to the caller.
    if (items.empty()) return;
    data_.block = block_of(std::move(items));
    held_ = kItems;
}

void Value::set_members(std::vector<Member>&& members) {
    release();
    if (members.empty()) return;
    data_.block = block_of(std::move(members));
    held_ = kMembers;
}

Member::Member(std::string_view name, Value member_value) : value(std::move(member_value)) {
    name_.kind = kString;
    name_.set_text(name);
}

// On failure `value` keeps what was read and `*error` gets the first fault; on success `*error` is
// not touched. The first chunk is three times the text, kept within 256 bytes and 1 MiB: 10 bytes
// of text give 256, 1000 give 3000. Names and texts are copied into `value`, so it does not need
// `text` afterwards.
bool parse(std::string_view text, Value& value, std::string* error) {
    value = Value{};
    Parser p;
    p.text = text;
    // The first chunk holds a small document whole; a large one's chunks grow.
    TreeBuilder tree(value, std::min<std::size_t>(std::max<std::size_t>(text.size() * 3, 256), 1 << 20));
    p.tree = &tree;
    if (parse_value(p, tree.body())) {
        skip_white_space(p);
        if (at_end(p)) return true;
        record(p, "more after the document's value");
    }
    if (error) *error = p.error;
    return false;
}

ListReader::ListReader(std::string_view text) {
    parser_.text = text;
}

// The order of calls is begin_list(), next() before each element until it returns false, then
// finish(). After next() an element is either read() whole or, if it is a list itself, opened with
// another begin_list(), which stacks its own index and path step.
bool ListReader::begin_list() {
    Parser& p = parser_;
    skip_white_space(p);
    if (at_end(p) || p.text[p.pos] != '[') {
        record(p, "not a list ([..])");
        return false;
    }
    ++p.pos;
    first_due_.push_back(true);
    index_.push_back(-1);
    p.path.emplace_back();
    return true;
}

bool ListReader::next() {
    Parser& p = parser_;
    // Called without an open list (before begin_list or after the closing
    // bracket): there is nothing to step to.
    if (index_.empty()) return false;
    skip_white_space(p);
    if (at_end(p)) {
        record(p, "a '[' never closed");
        return false;
    }
    const char c = p.text[p.pos];
    // False comes at the closing bracket as well as after a fault, but only a fault records a
    // message. Tested before the comma rule, a ']' right after '[' closes an empty list.
    if (c == ']') {
        ++p.pos;
        first_due_.pop_back();
        index_.pop_back();
        p.path.pop_back();
        return false;
    }
    // The first element has no comma before it. In `[1,]` the comma is taken and true returned,
    // and read() then reports the ']'.
    if (first_due_.back()) {
        first_due_.back() = false;
    } else if (c == ',') {
        ++p.pos;
    } else {
        record(p, naming(c, "' where a ',' or ']' should be"));
        return false;
    }
    ++index_.back();
    p.path.back() = "[" + std::to_string(index_.back()) + "]";
    return true;
}

// Each element gets an arena of its own, starting at 256 bytes, so reusing one `value` keeps a
// single element in memory at a time, however long the list is.
bool ListReader::read(Value& value) {
    Parser& p = parser_;
    value = Value{};
    const std::size_t path_height = p.path.size();
    const std::int32_t depth = p.depth;
    TreeBuilder tree(value, 256);
    p.tree = &tree;
    const bool read = parse_value(p, tree.body());
    p.tree = nullptr;
    if (read) return true;
    // The failed element's steps and depth are dropped so that the open
    // lists' steps stay in step with their indexes.
    p.path.resize(path_height);
    p.depth = depth;
    return false;
}

bool ListReader::finish() {
    Parser& p = parser_;
    skip_white_space(p);
    if (!at_end(p)) {
        record(p, "more after the document's value");
        return false;
    }
    return true;
}

std::string ListReader::path() const {
    std::string s = "$";
    for (const std::string& step : parser_.path) s += step;
    return s;
}

// The result is always false, so a caller can write `return report(...)`. The line is where the
// value begins, whereas record() names the line where the parser stands.
bool report(std::string& error, const Value& value, std::string_view path, std::string_view message) {
    if (!error.empty()) return false;
    error = "line " + std::to_string(value.line) + " (at ";
    error += path;
    error += "): ";
    error += message;
    return false;
}

const Value* member(std::string& error, const Value& object, std::string_view path, std::string_view key) {
    // A missing member has no line or path of its own, so those of the object are reported.
    const Value* found = object.find(key);
    if (!found) {
        std::string m = "no \"";
        m += key;
        m += '"';
        report(error, object, path, m);
    }
    return found;
}

bool expect_object(std::string& error, const Value& value, std::string_view path) {
    if (value.kind == kObject) return true;
    return report(error, value, path, "not an object ({..})");
}

bool expect_list(std::string& error, const Value& value, std::string_view path) {
    if (value.kind == kList) return true;
    return report(error, value, path, "not a list ([..])");
}

bool get_float(std::string& error, const Value& value, std::string_view path, float& out) {
    double wide;
    if (value.kind != kNumber || !read_decimal(value.text(), wide))
        return report(error, value, path, "not a number");
    // The range is tested on the double, since reading such a number as a float would give
    // infinity. Numbers too small for a float pass: 1e-50 is an ordinary double and becomes 0
    // below.
    if (!std::isfinite(wide) || std::fabs(wide) > kFloatMax) {
        return report(error, value, path, std::string(value.text()) + ": past a float's range");
    }
    // The nearest float to the written decimal, not the double narrowed
    // (which could round twice).
    float narrow;
    if (!read_decimal(value.text(), narrow)) return report(error, value, path, "not a number");
    out = narrow;
    return true;
}

bool get_whole(std::string& error, const Value& value, std::string_view path, std::uint32_t& out,
               std::uint32_t max) {
    const std::string_view text = value.text();
    bool whole = value.kind == kNumber && !text.empty();
    for (char c : text) {
        if (!is_digit(c)) whole = false;  // '.', 'e', 'E' or '-'
    }
    if (!whole) return report(error, value, path, "not a whole number");
    // Ten digits, at most 9999999999, cannot overflow 64 bits and are enough for 4294967295; a
    // longer text is reported as past `max`.
    if (text.size() <= 10) {
        std::uint64_t v = 0;
        for (char c : text) v = v * 10 + static_cast<std::uint64_t>(c - '0');
        if (v <= max) {
            out = static_cast<std::uint32_t>(v);
            return true;
        }
    }
    return report(error, value, path, std::string(text) + ": past " + std::to_string(max));
}

bool get_text_1252(std::string& error, const Value& value, std::string_view path, std::string& out,
                   std::uint64_t max_length) {
    if (value.kind != kString) return report(error, value, path, "not a string");
    if (!korv3::utf8_to_cp1252(value.text(), out)) {
        return report(error, value, path,
                      "a character the game's text (Windows-1252) cannot hold, or bad UTF-8");
    }
    // The length is counted after the conversion, at one byte per character: "é" is two bytes in
    // UTF-8 and counts as one.
    if (out.size() > max_length) {
        return report(error, value, path, "longer than " + std::to_string(max_length) + " characters");
    }
    return true;
}

}  // namespace qutl_json
