#pragma once
// The JSON reader for documents that people write and fix by hand: mod
// definitions, the game-data JSON of the data tool, the compact-copy list.
// Every error names its line and its JSON path (such as $.nodes[3].name) so
// that the author can find it, and only the first error of a reading is kept.
//
// Errors go into an error collector: a std::string owned by the caller that
// keeps the first error only ("line N (at PATH): message").

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qutl_json {

// Value kinds.
inline constexpr std::uint8_t kNull = 0;
inline constexpr std::uint8_t kBool = 1;
inline constexpr std::uint8_t kNumber = 2;
inline constexpr std::uint8_t kString = 3;
inline constexpr std::uint8_t kList = 4;
inline constexpr std::uint8_t kObject = 5;

struct Member;
class TreeBuilder;

// One value of a document. Compact, since a document read whole holds many:
// 16 bytes, with a text of up to 8 bytes kept inside it and longer texts,
// lists and objects in one exactly sized block each. The blocks of a document
// read whole (by parse or ListReader::read) lie in one arena that its top
// value owns, and the values in it live as long as that value; a copy of any
// value holds blocks of its own.
class Value {
public:
    std::uint8_t kind = kNull;
    bool truth = false;  // set only for the literal true

private:
    // What `data_` holds: a text of up to 8 bytes inside it (its length), or
    // a block of a longer text, of list elements or of object members.
    std::uint8_t held_ = 0;

public:
    std::int32_t line = 0;  // the line, counted from 1, on which the value begins

    Value() = default;
    Value(const Value& other);
    Value(Value&& other) noexcept;
    Value& operator=(const Value& other);
    Value& operator=(Value&& other) noexcept;
    ~Value();

    // A number: its characters exactly as written (converted only when a
    // getter asks). A string: its UTF-8 contents with escapes resolved.
    // Empty for the other kinds.
    std::string_view text() const;
    // The elements of a list; empty for the other kinds.
    std::span<const Value> items() const;
    // The members of an object in document order (names need not be unique);
    // empty for the other kinds.
    std::span<const Member> members() const;

    // The value of the first member whose name equals `key` byte for byte, or
    // null (also for anything that is not an object). Tells the reader's key
    // observer about the lookup first.
    const Value* find(std::string_view key) const;

    // Building a value: each replaces what the value held (not its kind).
    void set_text(std::string_view text);
    void set_items(std::vector<Value>&& items);
    void set_members(std::vector<Member>&& members);

private:
    friend class TreeBuilder;
    void release() noexcept;
    void copy_from(const Value& other);
    // The value itself, or for a top value that owns an arena, the value
    // there that holds its contents.
    const Value& body() const;

    static constexpr std::uint8_t kLongText = 0xF0;
    static constexpr std::uint8_t kItems = 0xF1;
    static constexpr std::uint8_t kMembers = 0xF2;
    // The same blocks lying in an arena, which frees them all at once.
    static constexpr std::uint8_t kArenaText = 0xF3;
    static constexpr std::uint8_t kArenaItems = 0xF4;
    static constexpr std::uint8_t kArenaMembers = 0xF5;
    // A top value: `block` is its arena.
    static constexpr std::uint8_t kOwner = 0xF6;
    union Data {
        char chars[8];
        void* block;  // a count or length word, then the elements or bytes
    } data_{};
};
static_assert(sizeof(Value) == 16, "a value is 16 bytes");

struct Member {
    Member() = default;
    Member(std::string_view name, Value member_value);
    // UTF-8, escapes resolved.
    std::string_view name() const { return name_.text(); }
    Value value;

private:
    friend class TreeBuilder;
    Value name_;  // a string value holding the name
};

// The state of one parse.
struct Parser {
    std::string_view text;  // the caller keeps the document alive
    std::uint64_t pos = 0;
    std::int32_t line = 1;
    std::int32_t depth = 0;         // lists and objects open at the moment
    std::string error;              // the first error
    std::vector<std::string> path;  // ".name" or "[i]" for each open member or element
    TreeBuilder* tree = nullptr;    // where the values read are laid
};

// Parses a whole document into `value`. On failure `error`, when given,
// receives the error; `value` then holds a partial tree of no further use.
bool parse(std::string_view text, Value& value, std::string* error = nullptr);

// Reads a document whose top value is a list one element at a time, so that
// only one element's tree exists at once:
//     ListReader r(text);
//     if (r.begin_list()) while (r.next()) { if (!r.read(v)) break; use(v); }
//     good = r.error().empty() && r.finish();
// A list element may itself be read with begin_list/next/read.
class ListReader {
public:
    explicit ListReader(std::string_view text);

    bool begin_list();
    bool next();
    bool read(Value& value);
    bool finish();
    // "$" followed by the open steps, such as $[3] for the fourth element.
    std::string path() const;
    const std::string& error() const { return parser_.error; }

private:
    Parser parser_;
    std::vector<bool> first_due_;
    std::vector<std::int64_t> index_;
};

// Records "line " + the value's line + " (at " + path + "): " + message
// unless `error` already holds a text. Returns false, so that a reader can
// end with it.
bool report(std::string& error, const Value& value, std::string_view path, std::string_view message);

// `object.find(key)`; when nothing is found reports "no \"key\"" at the
// object's line and path.
const Value* member(std::string& error, const Value& object, std::string_view path, std::string_view key);

bool expect_object(std::string& error, const Value& value, std::string_view path);
bool expect_list(std::string& error, const Value& value, std::string_view path);

// The number's text read as the nearest float; refused beyond the float range.
// `out` is left alone on failure.
bool get_float(std::string& error, const Value& value, std::string_view path, float& out);
// A whole number written with at most ten characters and at most `max`.
// `out` is left alone on failure.
bool get_whole(std::string& error, const Value& value, std::string_view path, std::uint32_t& out,
               std::uint32_t max);
// A string converted to Windows-1252, at most `max_length` bytes long. `out`
// holds what the conversion produced even on failure.
bool get_text_1252(std::string& error, const Value& value, std::string_view path, std::string& out,
                   std::uint64_t max_length);

}  // namespace qutl_json
