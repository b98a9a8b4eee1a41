/*
 * Builds, copies, compares and edits reader node trees in place, and applies a table of value
 * fixes to an entry's tree. A list is an array whose element 0 holds the element count including
 * itself, so items start at 1 and each edit here keeps that count right. The editing functions
 * move nodes shallowly, handing over the texts and lists they own. The fix half parses the values
 * written in a row, walks the row's path to a list and then calls the editing half. The fix table
 * is process-wide state that has to be installed before entries are fixed.
 */
#include "draxel/qreader/entry_edits.h"

#include <bit>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "draxel/qreader/lookup.h"

namespace qrdr {

namespace {

// Gives the count stored in element 0, so an empty list gives 1 and a list of three items gives 4.
// The result 0 means there is no usable list: a null node, another type or a null array. Callers
// test for less than 1 before they touch elements.
std::int32_t list_count(const Node* node) {
    if (node == nullptr || node->type != kList || node->value.list == nullptr) return 0;
    return node->value.list[0].value.i;
}

// Copies exactly n bytes and closes them, so `text` need not end at n; the parser passes a piece
// of a longer string. With n 0 `text` is not read and may be null.
char* copy_text(const char* text, std::size_t n) {
    auto* copy = static_cast<char*>(std::malloc(n + 1));
    if (copy == nullptr) throw std::bad_alloc();
    if (n != 0) std::memcpy(copy, text, n);
    copy[n] = '\0';
    return copy;
}

// A node and what it owns change trees: the trees read from entries that held
// or now hold them are freed node by node.
void note_move(const Node& node) {
    note_tree_edit(&node);
    // The text or array a node points to is reported apart from the node itself, since the move
    // hands over both.
    if (node.type == kText || node.type == kList) note_tree_edit(node.value.list);
}

// A list array of `count` holding `items` (moved in) from element 1.
Node make_list_of(const Node* items, std::int32_t n) {
    Node* array = new_list_array(n + 1);
    array[0].type = kWhole;
    array[0].value.i = n + 1;
    for (std::int32_t i = 0; i < n; ++i) {
        note_move(items[i]);
        array[i + 1] = items[i];
    }
    Node node{};
    node.type = kList;
    node.value.list = array;
    return node;
}

}  // namespace

// A null text becomes an owned empty text, which node_equals treats the same as a null one.
Node make_text_node(const char* text) {
    Node node{};
    node.type = kText;
    node.value.text = copy_text(text, text == nullptr ? 0 : std::strlen(text));
    return node;
}

Node make_int_node(std::int32_t value) {
    Node node{};
    node.type = kWhole;
    node.value.i = value;
    return node;
}

Node make_float_node(float value) {
    Node node{};
    node.type = kDecimal;
    node.value.f = value;
    return node;
}

// Takes over what the items own without copying it, so the caller must not free their contents
// afterwards. The size limit keeps the count, one more than the number of items, within 32 bits.
Node make_list_node(std::span<const Node> items) {
    if (items.size() >= static_cast<std::size_t>(INT32_MAX - 1)) throw std::bad_alloc();
    return make_list_of(items.data(), static_cast<std::int32_t>(items.size()));
}

// Reader trees are at most 64 lists deep, so the copy may recurse.
Node copy_node(const Node& node) {
    Node copy{};
    copy.type = node.type;
    if (node.type == kText) {
        copy = make_text_node(node.value.text);
    } else if (node.type == kList) {
        const std::int32_t count = list_count(&node);
        // A list without an array has count 0 and is copied as a proper empty list of count 1.
        const std::int32_t n = count > 1 ? count - 1 : 0;
        Node* array = new_list_array(n + 1);
        array[0].type = kWhole;
        array[0].value.i = n + 1;
        copy.value.list = array;
        for (std::int32_t i = 1; i <= n; ++i) array[i] = copy_node(node.value.list[i]);
    } else {
        copy.value = node.value;
    }
    return copy;
}

Node* node_find(const Node* list, const char* key) {
    return find_in_list(list, key, 1);
}

// Looks up each key in the node found for the key before it; with no keys the answer is the start
// node itself. The result points into the tree, so it goes stale when the list holding it gets a
// new array.
Node* find_path(const Node* node, std::span<const char* const> keys) {
    const Node* current = node;
    for (const char* key : keys) {
        current = node_find(current, key);
        if (current == nullptr) return nullptr;
    }
    return const_cast<Node*>(current);
}

Node* find_path(const Node* node, std::initializer_list<const char*> keys) {
    return find_path(node, std::span<const char* const>(keys.begin(), keys.size()));
}

// Puts the items before element `position`; a position equal to the count appends. With count 3,
// position 2 and two items, old elements 0 and 1 stay, the items take 2 and 3, old element 2 moves
// to 4 and the count becomes 5. On false nothing has changed and the caller still owns the items.
// On true the list has a new array, so pointers to its former elements are stale.
bool node_insert_items(Node* list, std::int32_t position, std::span<const Node> items) {
    const std::int32_t count = list_count(list);
    if (count < 1 || position < 1 || position > count) return false;
    // Checked by subtraction so that count + n below cannot overflow.
    if (items.size() > static_cast<std::size_t>(INT32_MAX - 1 - count)) return false;
    const auto n = static_cast<std::int32_t>(items.size());
    const std::int32_t new_count = count + n;
    Node* array = new_list_array(new_count);
    Node* old = list->value.list;
    // The nodes move shallowly: what they own now belongs to the new array.
    for (std::int32_t i = 0; i < position; ++i) array[i] = old[i];
    note_tree_edit(list);
    for (std::int32_t i = 0; i < n; ++i) {
        note_move(items[i]);
        array[position + i] = items[i];
    }
    for (std::int32_t i = position; i < count; ++i) array[i + n] = old[i];
    array[0].type = kWhole;
    array[0].value.i = new_count;
    // Gives up the old array alone: its elements' texts and lists are now reached through the new
    // array and must survive.
    free_piece(old);
    list->value.list = array;
    return true;
}

bool node_remove_items(Node* list, std::int32_t position, std::int32_t n) {
    const std::int32_t count = list_count(list);
    // Written as count - n because position + n could overflow. With count 5 and n 2, position 3
    // is the last one accepted. Position 0 is refused because it holds the count.
    if (count < 1 || position < 1 || n < 0 || position > count - n) return false;
    Node* array = list->value.list;
    for (std::int32_t i = position; i < position + n; ++i) free_children(&array[i]);
    // Closes the gap after the removed nodes were freed: with count 5, position 1 and n 2,
    // elements 3 and 4 move to 1 and 2 and the count becomes 3.
    std::memmove(&array[position], &array[position + n],
                 sizeof(Node) * static_cast<std::size_t>(count - position - n));
    const std::int32_t new_count = count - n;
    array[0].value.i = new_count;
    // The array keeps its size; the element after the new last closes it.
    array[new_count] = Node{};
    return true;
}

// Moves the contents of `other` into `node` and leaves `other` empty, so only one of them owns the
// contents. `other` must not lie inside the tree of `node`, because that tree is freed before
// `other` is read.
void node_replace(Node* node, Node* other) {
    if (node == other) return;
    free_children(node);
    note_tree_edit(node);
    note_move(*other);
    node->type = other->type;
    node->value = other->value;
    *other = Node{};
}

bool node_equals(const Node& a, const Node& b) {
    if (a.type != b.type) return false;
    switch (a.type) {
        case kWhole:
        case kDecimal:
            // Decimals are compared by their bits, not as numbers: 0.0 and -0.0 differ. A whole 1
            // and a decimal 1.0 already differ by type.
            return std::bit_cast<std::uint32_t>(a.value.i) == std::bit_cast<std::uint32_t>(b.value.i);
        case kText:
            return std::strcmp(a.value.text == nullptr ? "" : a.value.text,
                               b.value.text == nullptr ? "" : b.value.text) == 0;
        case kList: {
            const std::int32_t count = list_count(&a);
            if (count != list_count(&b)) return false;
            for (std::int32_t i = 1; i < count; ++i) {
                if (!node_equals(a.value.list[i], b.value.list[i])) return false;
            }
            return true;
        }
        default:
            return true;
    }
}

}  // namespace qrdr

namespace korv3 {

namespace {

using qrdr::Node;

// Values in the fix rows are small; deeper nesting than the reader's own limit
// is refused so that parsing cannot recurse without bound.
constexpr int kMaxValueDepth = 64;

// Frees the contents of parsed nodes that were not handed over.
void free_all(std::vector<Node>& nodes) {
    for (Node& node : nodes) qrdr::free_children(&node);
    nodes.clear();
}

// Reads one value at `pos` and moves `pos` past it: a quoted text, a bracketed list of values
// separated by spaces, or a number. For example, ("a" 5 (1.5)) gives a list of a text, a whole
// number and a list with one decimal. `out` is written only on success, so after a failure the
// caller has nothing to free.
bool parse_value(const char* text, std::size_t& pos, int depth, Node* out) {
    while (text[pos] == ' ') ++pos;
    if (text[pos] == '"') {
        const char* start = text + pos + 1;
        // There are no escapes: the next quote ends the text, so a text cannot contain one.
        const char* close = std::strchr(start, '"');
        if (close == nullptr) return false;
        Node node{};
        node.type = qrdr::kText;
        node.value.text = qrdr::copy_text(start, static_cast<std::size_t>(close - start));
        pos = static_cast<std::size_t>(close - text) + 1;
        *out = node;
        return true;
    }
    if (text[pos] == '(') {
        // The outermost list is at depth 0, so 64 nested lists are accepted and the 65th fails.
        if (depth >= kMaxValueDepth) return false;
        ++pos;
        std::vector<Node> items;
        for (;;) {
            while (text[pos] == ' ') ++pos;
            if (text[pos] == ')') {
                ++pos;
                break;
            }
            Node item{};
            // Text that ends before the closing bracket fails the whole list, and the items read
            // so far are freed.
            if (text[pos] == '\0' || !parse_value(text, pos, depth + 1, &item)) {
                free_all(items);
                return false;
            }
            items.push_back(item);
        }
        *out = qrdr::make_list_node(items);
        return true;
    }
    const std::size_t start = pos;
    while (text[pos] != '\0' && text[pos] != ' ' && text[pos] != ')') ++pos;
    // Nothing was read, as at the end of the text or at a stray closing bracket, so an empty
    // string is not a value.
    if (pos == start) return false;
    const std::string token(text + start, pos - start);
    // The point alone decides the type: "2" is whole and "2.0" is decimal. This matters for old
    // values, since node_equals needs equal types.
    if (token.find('.') != std::string::npos) {
        *out = qrdr::make_float_node(std::strtof(token.c_str(), nullptr));
    } else {
        // The game's numbers are 32-bit; out-of-range tokens saturate as they
        // did with a 32-bit strtol.
        long long v = std::strtoll(token.c_str(), nullptr, 10);
        if (v > INT32_MAX) v = INT32_MAX;
        if (v < INT32_MIN) v = INT32_MIN;
        *out = qrdr::make_int_node(static_cast<std::int32_t>(v));
    }
    return true;
}

// A decimal number for "@N" and "#K", saturated to 32 bits (a missing number is 0).
std::int64_t component_number(std::string_view digits) {
    const std::string s(digits);
    long long v = std::strtoll(s.c_str(), nullptr, 10);
    if (v > INT32_MAX) v = INT32_MAX;
    if (v < INT32_MIN) v = INT32_MIN;
    // Returned as 64 bits so that the callers can add 1 to a saturated number without overflow.
    return v;
}

// A lone "@" is not an index and is looked up as a key.
bool is_index(std::string_view component) {
    return component.size() >= 2 && component[0] == '@';
}

bool text_is(const Node& node, std::string_view key) {
    if (node.type != qrdr::kText) return false;
    const char* text = node.value.text == nullptr ? "" : node.value.text;
    return std::string_view(text) == key;
}

// A parsed value that frees itself unless it was handed over.
struct Parsed {
    Node node{};
    bool held = false;
    Parsed() = default;
    Parsed(const Parsed&) = delete;
    Parsed& operator=(const Parsed&) = delete;
    ~Parsed() {
        if (held) qrdr::free_children(&node);
    }
    // Overwrites `node` without freeing it, so it is meant for one call per object.
    bool parse(const char* text) {
        held = parse_fix_value(text, &node);
        return held;
    }
    // Passes ownership to the caller; the destructor then frees nothing.
    Node release() {
        held = false;
        Node n = node;
        node = Node{};
        return n;
    }
};

bool is_empty(const char* text) {
    return text == nullptr || text[0] == '\0';
}

// Only a view: the rows and their strings must stay alive while the table is installed.
std::span<const FixRow> g_table;
bool g_empty_told = false;

std::span<const FixRow> table_or_tell() {
    if (g_table.empty() && !g_empty_told) {
        g_empty_told = true;
        std::printf(
            "kv3: no table of the 1.2 value fixes is installed; 1.0 reader entries are read as "
            "they are\n");
        std::fflush(stdout);
    }
    return g_table;
}

bool row_matches(const FixRow& row, std::string_view archive, std::string_view entry) {
    return row.archive != nullptr && row.entry != nullptr && archive == row.archive && entry == row.entry;
}

}  // namespace

// Reads the first value and ignores what follows it, so "5 6" gives 5. On success the caller owns
// the contents of `out`.
bool parse_fix_value(const char* text, qrdr::Node* out) {
    if (text == nullptr || out == nullptr) return false;
    std::size_t pos = 0;
    return parse_value(text, pos, 0, out);
}

// Returns the element index of the value a path component names, or 0 when there is none; element
// 0 is the count, so 0 can't be a real result. "@0" names element 1. A key names the element after
// it, and "a#2" the one after the second "a": in ("a" 1 "b" 2 "a" 3) that is 6, with *key_position
// set to 5. For "@N" *key_position is left alone.
std::int32_t find_fix_component(const qrdr::Node* list, std::string_view component,
                                std::int32_t* key_position) {
    const std::int32_t count = qrdr::list_count(list);
    if (count < 1) return 0;
    if (is_index(component)) {
        const std::int64_t index = component_number(component.substr(1)) + 1;
        return index >= 1 && index < count ? static_cast<std::int32_t>(index) : 0;
    }
    std::string_view key = component;
    std::int64_t wanted = 1;
    if (const std::size_t hash = component.find('#'); hash != std::string_view::npos) {
        key = component.substr(0, hash);
        wanted = component_number(component.substr(hash + 1));
    }
    if (count < 3) return 0;
    std::int64_t seen = 0;
    // Steps by one element, not by pairs, so a text value equal to the key counts as an occurrence
    // too: in ("a" "b" "b" 2) the key "b" matches at 2 and "b#2" at 3. Stopping at count - 2 keeps
    // p + 1 inside the list.
    for (std::int32_t p = 1; p <= count - 2; ++p) {
        if (!text_is(list->value.list[p], key)) continue;
        if (++seen == wanted) {
            if (key_position != nullptr) *key_position = p;
            return p + 1;
        }
    }
    return 0;
}

// Follows all path components but the last down to a list, then inserts, deletes or replaces there
// as the last one says. Everything that can fail is checked before the edit, so a false result
// leaves the tree as it was.
bool apply_fix_row(qrdr::Node* list, const FixRow& row) {
    if (row.path == nullptr) return false;
    std::vector<std::string_view> components;
    const std::string_view path(row.path);
    // A trailing slash gives an empty last component, and an empty path gives a single empty one;
    // for an insert both mean the front of the list reached.
    for (std::size_t start = 0;;) {
        const std::size_t slash = path.find('/', start);
        if (slash == std::string_view::npos) {
            components.push_back(path.substr(start));
            break;
        }
        components.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }

    Node* current = list;
    for (std::size_t i = 0; i + 1 < components.size(); ++i) {
        const std::int32_t found = find_fix_component(current, components[i], nullptr);
        if (found == 0) return false;
        current = &current->value.list[found];
    }
    if (qrdr::list_count(current) < 1) return false;
    const std::string_view last = components.back();
    const std::int32_t count = qrdr::list_count(current);

    if (row.kind == kFixInsert) {
        std::int32_t position = 0;
        if (last.empty()) {
            position = 1;
        } else if (is_index(last)) {
            const std::int64_t p = component_number(last.substr(1)) + 1;
            // Differs from the old game: a negative "@N" would have written over the
            // list's count; it fails the row like a position past the end.
            if (p < 1 || p > count) return false;
            position = static_cast<std::int32_t>(p);
        } else {
            const std::int32_t found = find_fix_component(current, last, nullptr);
            if (found == 0) return false;
            // Inserts after the key's value, so a key and value pair is not split: with the key at
            // 1 and its value at 2, the position is 3.
            position = found + 1;
        }
        Parsed old_value;
        Parsed new_value;
        if (!is_empty(row.old_value) && !old_value.parse(row.old_value)) return false;
        if (!new_value.parse(row.new_value)) return false;
        std::vector<Node> items;
        // In an insert row the old value, when given, is a first item placed before the new value,
        // so old "k" (in quotes) with new 5 inserts a key and its value.
        if (old_value.held) items.push_back(old_value.node);
        items.push_back(new_value.node);
        if (!qrdr::node_insert_items(current, position, items)) return false;
        // `items` holds shallow copies, so the parsed values are released only once the list owns
        // them. Released earlier, they would leak when the insert fails; not released, they would
        // be freed twice.
        old_value.release();
        new_value.release();
        return true;
    }

    if (row.kind != kFixDelete && row.kind != kFixReplace) return false;
    std::int32_t key_position = 0;
    const std::int32_t found = find_fix_component(current, last, &key_position);
    if (found == 0) return false;
    Parsed old_value;
    if (!old_value.parse(row.old_value)) return false;
    Node* target = &current->value.list[found];
    // The row applies only where the value it expects is still present; otherwise it fails and
    // changes nothing.
    if (!qrdr::node_equals(*target, old_value.node)) return false;

    if (row.kind == kFixDelete) {
        // An index removes just its element, while a key removes the key and its value together.
        return is_index(last) ? qrdr::node_remove_items(current, found, 1)
                              : qrdr::node_remove_items(current, key_position, 2);
    }
    Parsed new_value;
    if (!new_value.parse(row.new_value)) return false;
    Node replacement = new_value.release();
    qrdr::node_replace(target, &replacement);
    return true;
}

bool has_entry_fixes(std::string_view archive, std::string_view entry) {
    for (const FixRow& row : table_or_tell()) {
        if (row_matches(row, archive, entry)) return true;
    }
    return false;
}

// Applies all matching rows or none: they run on a copy, which replaces the contents of `node`
// only when each of them succeeded. False covers both no matching rows and a failed row. After
// true, pointers into the former tree are stale.
bool apply_entry_fixes(std::string_view archive, std::string_view entry, qrdr::Node* node) {
    if (node == nullptr || node->type != qrdr::kList || !has_entry_fixes(archive, entry)) return false;
    Node copy = qrdr::copy_node(*node);
    Node* inner = &copy;
    // Paths start inside wrapper lists: a list whose only item is a list is stepped into, so for
    // ((("a" 1))) the rows see ("a" 1).
    while (qrdr::list_count(inner) == 2 && inner->value.list[1].type == qrdr::kList) {
        inner = &inner->value.list[1];
    }
    // Rows run in table order and each sees the edits of those before it, so deleting "@0" shifts
    // what a later "@1" names in the same list.
    for (const FixRow& row : g_table) {
        if (!row_matches(row, archive, entry)) continue;
        if (!apply_fix_row(inner, row)) {
            qrdr::free_children(&copy);
            return false;
        }
    }
    qrdr::node_replace(node, &copy);
    return true;
}

void set_entry_fix_table(std::span<const FixRow> rows) {
    g_table = rows;
}

std::span<const FixRow> entry_fix_table() {
    return g_table;
}

}  // namespace korv3
