#pragma once
// The small JSON reader of the protocol between a game's program and the
// launcher (the status answer and the setup message lines). It builds no tree:
// it flattens one object into dotted paths, single values in one table and
// lists of strings in another, which is all those two formats need. Lenient
// about what a value looks like, strict about structure; the first error is
// kept with the byte offset where it happened.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tolvek {

struct FlatJsonReader {
    explicit FlatJsonReader(std::string_view read) : text(read) {}

    // The text being read; the caller keeps it alive while the reader runs.
    std::string_view text;
    // Offset of the next byte to read; the caller sets it to the "{" that
    // starts the object.
    std::uint64_t pos = 0;
    // The first error ("... at <offset>"), empty while there is none.
    std::string error;
    // For each path, the text of the string or bare token found there.
    std::map<std::string, std::string> values;
    // For each path that holds an array, the array's strings in order.
    std::map<std::string, std::vector<std::string>> lists;

    // Reads one value at `pos` and files it under `path`. The outermost object is
    // read at depth 0; values at depth 17 or deeper are refused.
    bool parse_value(const std::string& path, int depth);
    // Reads one JSON string at `pos` into `out`, escapes decoded.
    bool read_string(std::string& out);
    // Records `words` + " at " + pos, unless an error is already recorded.
    void fail(std::string_view words);
    // The text under `path` in `values`, or an empty text.
    std::string value(const std::string& path) const;

private:
    bool at_end() const { return pos >= text.size(); }
    void skip_space();
    bool parse_array(const std::string& path, int depth);
    bool parse_object(const std::string& path, int depth);
    // Past the white space, takes `c` when it stands there.
    bool take(char c);
    // What follows a member of an array or an object: a ',' (another member),
    // `close` (the end), or neither (recorded as the error).
    enum class Next { member, end, broken };
    Next after_member(char close);
};

// What the C library's isspace accepts in the "C" locale.
inline bool is_c_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Reads the one object that `text` must hold (white space allowed around it)
// into `reader`. On failure the reason is in `reason`: the reader's error, or
// "not a JSON object", or "more after the object".
bool read_flat_object(FlatJsonReader& reader, std::string& reason);

// What the C library's atoi makes of a text, without its undefined overflow:
// leading white space, a sign, digits; held at the ends of the 32-bit range.
std::int32_t whole_number(std::string_view text);

}  // namespace tolvek
