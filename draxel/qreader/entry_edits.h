#pragma once
// Edits of reader node trees by path, and the 1.2 value fixes built on them.
//
// The 1.2 patch changed values inside many reader entries. While a 1.0 entry is
// read, its rows of the fix table are applied to the tree in memory: each row
// names a path of keys and list positions and what to replace, delete or
// insert there, with the values written in reader text. An entry takes all of
// its rows or none, so data that is already 1.2 (or was changed otherwise)
// fails its first old-value test and stays as read.

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

#include "draxel/qreader/node.h"

namespace qrdr {

// ---- Node operations. Nodes made here own what they hold (texts and list
// arrays from the C allocator); free them with free_children / free_node.

// A text node holding a copy of `text` (null counts as empty).
Node make_text_node(const char* text);
Node make_int_node(std::int32_t value);
Node make_float_node(float value);
// A list of the items, whose contents it takes over (count = items + 1).
Node make_list_node(std::span<const Node> items);
// A deep copy; a text node whose text is null becomes an empty text.
Node copy_node(const Node& node);

// The value after the first text item equal to `key` among the list's items
// (find_in_list from item 1); null when missing or `list` is no list.
Node* node_find(const Node* list, const char* key);
// Follows node_find key by key; null as soon as one is missing.
Node* find_path(const Node* node, std::span<const char* const> keys);
Node* find_path(const Node* node, std::initializer_list<const char*> keys);

// Places the items, whose contents it takes over, before the item now at
// `position` (1 to count; count appends). False, with nothing taken over, when
// `list` is no list or the position is out of range.
bool node_insert_items(Node* list, std::int32_t position, std::span<const Node> items);
// Frees the n items from `position`, closes the gap, lowers the count and
// clears the element after the new last. False, with nothing changed, when
// `list` is no list or the items are not all inside it.
bool node_remove_items(Node* list, std::int32_t position, std::int32_t n);
// Frees what `node` holds and takes `other`'s type and value; `other` is left
// holding nothing (type none), so ownership is never shared.
void node_replace(Node* node, Node* other);
// Types must match; numbers compare their 32 bits exactly (0.0 is not -0.0, a
// decimal never equals a whole number); texts by bytes, null counting as empty;
// lists by count and items in order; nodes of any other type are equal.
bool node_equals(const Node& a, const Node& b);

}  // namespace qrdr

namespace korv3 {

// Kinds of a fix row.
inline constexpr std::int32_t kFixReplace = 0;
inline constexpr std::int32_t kFixDelete = 1;
inline constexpr std::int32_t kFixInsert = 2;

// One edit of one entry. Paths are components separated by "/": "@N" is the
// list's item N counted from 0; anything else is a key, optionally "key#K" for
// the value after the K-th text item equal to the key (K is 1 when absent). A
// component of one character is always a key; a path ending in "/" has an
// empty last component. Values are reader text and may be empty.
struct FixRow {
    const char* archive;  // normalised game path of the archive
    const char* entry;    // lower case
    std::int32_t kind;
    const char* path;
    const char* old_value;
    const char* new_value;
};

// Parses one value of reader text: "text" (no escapes), (items...), or a token
// read as a decimal when it holds a dot and as a whole number otherwise (a
// token that is no number reads as 0). False on an empty token, a missing
// closing quote or parenthesis; `out` is then untouched.
bool parse_fix_value(const char* text, qrdr::Node* out);

// Position in `list` of the node the path component names, or 0 when none (or
// `list` is no list). For a key, `key_position` (when not null) receives the
// position of the key's text item; for "@N" it is not set.
std::int32_t find_fix_component(const qrdr::Node* list, std::string_view component,
                                std::int32_t* key_position);

// Applies one row to a list node; false when the row does not apply (a missing
// path, an old value that differs, a value that does not parse, another kind).
// Every check comes before the edit, so a failing row changes nothing.
bool apply_fix_row(qrdr::Node* list, const FixRow& row);

// Whether the fix table has a row for exactly this archive and entry.
bool has_entry_fixes(std::string_view archive, std::string_view entry);

// Applies all the table's rows for the entry, in table order, to the innermost
// list of the node (single-item list wrappings are descended). All or nothing:
// when one row fails the node is left exactly as read and the answer is false;
// true when every row applied.
bool apply_entry_fixes(std::string_view archive, std::string_view entry, qrdr::Node* node);

// The 1.2 fix table. The built-in table is empty (the 1.2 data's rows are not
// part of this program); the start-up or a test installs one. Installing an
// empty span restores the built-in table. The rows must outlive their use.
void set_entry_fix_table(std::span<const FixRow> rows);
std::span<const FixRow> entry_fix_table();

}  // namespace korv3
