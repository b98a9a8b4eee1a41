#pragma once
// Reader entries written as JSON, so that a mod can give an entry of the game's
// archives in a form people edit (qbd/reader/aiv.qrd.json for the entry aiv.qrd
// of qbd/reader.qbd).
//
// The text is read in one pass with its own small parser, which takes only what
// reader data can hold:
//   - the top value is a list, or null (an empty list);
//   - a list becomes a list node (count element, items, closing element);
//   - a string becomes a text node in Windows-1252 (a character that code page
//     cannot hold is refused; a \u0000 ends the text there, as in the game);
//   - a number written without '.', 'e' or 'E' becomes a whole number (refused
//     past the game's 32-bit integers or longer than 11 bytes); any other
//     number becomes a decimal, the float nearest to the written value (refused
//     past the float range);
//   - null becomes an empty list;
//   - objects and true/false are refused: reader data has no such values.
// Lists may nest 64 deep, as in the binary form. Every refusal is one sentence,
// "line N (at $[i]...): what is wrong".

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qrdr {

struct Node;

// The tree (on the C heap; freed with qrdr::free_node), or null with the
// sentence in `*error`. On success `*error` is emptied. `error` may be null.
Node* reader_from_json(std::string_view text, std::string* error);
// The same with the sentence in `message` (the mod sources' form).
Node* reader_from_json(std::string_view text, std::string& message);

// The state of one parse. Nodes it hands out are made on the C heap; a failed
// parse leaves nothing allocated.
class JsonEntryParser {
public:
    explicit JsonEntryParser(std::string_view text) : text_(text) {}

    // Parses one value at the position into `node` (which arrives as whole
    // number 0) and leaves the position after it. On false the error is
    // recorded and the node is left as it came.
    bool parse_value(Node* node);
    // The four hex digits of a \u escape at the position.
    bool read_hex4(std::uint32_t& value);
    // Records the sentence of `message` at the line and path of now, unless
    // one is recorded already.
    void fail(std::string_view message);
    // Makes `node` a list of `items` (count node, items, zero node).
    void list_from_items(Node* node, const std::vector<Node>& items);

    void skip_white();
    bool at_end() const { return position_ >= text_.size(); }
    bool starts_with(std::string_view head) const { return text_.substr(position_).starts_with(head); }
    char peek() const { return text_[position_]; }
    const std::string& error() const { return error_; }

private:
    bool parse_list(Node* node);
    bool parse_string(Node* node);
    bool parse_number(Node* node);
    bool fail_with_byte(char byte, std::string_view words);

    std::string_view text_;
    std::size_t position_ = 0;
    std::int32_t line_ = 1;
    std::vector<std::uint32_t> path_;  // the item index in each open list, outermost first
    std::string error_;
};

}  // namespace qrdr
