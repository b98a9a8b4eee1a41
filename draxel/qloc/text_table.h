#pragma once
// The game's text table. The old game keeps its on-screen texts in its message
// library: a message-table resource of texts under numeric ids, and an exported
// key-lookup function whose code points at a table of (key, id) pairs. The
// library is read here as plain data and is never loaded or run; the texts and
// keys it holds are put behind two process-wide callbacks through which the game
// and the engine modules translate keys and fetch and format texts.
//
// Texts are 8-bit, in the old game's code page. The callbacks, the current table
// and the ring of returned texts are process-wide and unlocked: texts are fetched
// on the game thread only.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

namespace qloc {

struct TextTable {
    std::map<std::int32_t, std::string> texts;
    // Keys compare byte for byte; std::less<> lets a key be looked up without a copy.
    std::map<std::string, std::int32_t, std::less<>> ids;
};

// Single function slots; empty until install_table fills them.
using KeyToIdFn = std::int32_t (*)(const char* key);  // 0 meaning none
using IdToTextFn = const char* (*)(std::int32_t id);  // null meaning none
struct TextCallbacks {
    KeyToIdFn key_to_id = nullptr;
    IdToTextFn id_to_text = nullptr;
};

TextCallbacks& callbacks();

// Reads the message library at `path` (UTF-8) as a 32-bit PE file and fills
// `table` with its message-table texts and the keys of its key-lookup export.
// False when the file cannot be read, is not a 32-bit PE file, or its section
// table runs past the file's end (the table is then untouched); otherwise true
// when at least one text was read (a library whose later parts are malformed
// leaves the table partly filled).
bool read_message_dll(const char* path, TextTable& table);

// The same reading of a library already in memory (`bytes` is the whole file;
// a library larger than the file reader takes is refused here too).
bool read_message_dll_bytes(std::vector<std::uint8_t> bytes, TextTable& table);

// Makes `table` the current table and installs its two callbacks; null clears
// both. The table must outlive its installation. The id-to-text callback copies
// each text into the next of 16 buffers of 512 bytes (texts cut to 511
// characters): a returned text stays valid until 16 more texts were fetched.
void install_table(const TextTable* table);

// The table installed last; null when none is.
const TextTable* current_table();

// The ids asked of the installed table that it holds no text for, each once,
// in id order; kept until the process ends, so that the end of a run can say
// which texts the message library lacks. Cleared by clear_missing_texts.
const std::set<std::int32_t>& missing_texts();
void clear_missing_texts();

// The key-to-id callback's answer; 0 for a null key or with no callback.
std::int32_t key_to_id(const char* key);

// The text of the key's id; null when the id has no text; the key itself when
// there is no key, no callback or no id.
const char* translate(const char* key);

// The id's text with its first "%1" (or a five-character "%1!x!") replaced by
// `argument` (empty for null).
void format_text(std::string& out, std::int32_t id, const char* argument);

// The id's text with every "%d", d from 1 to the number of arguments, replaced by
// argument d (empty for a null one); a "!" right after the digit drops everything
// up to and including the next "!". Every other character is copied.
void text(std::string& out, std::int32_t id, std::span<const char* const> arguments);

// One value for format_text_v: a 32-bit whole number or a text (null reads as empty).
class TextArg {
public:
    TextArg(std::int32_t number) : number_(number), is_number_(true) {}  // NOLINT: implicit by design
    TextArg(const char* text) : text_(text) {}                           // NOLINT
    TextArg(const std::string& text) : text_(text.c_str()) {}            // NOLINT

    bool is_number() const { return is_number_; }
    std::int32_t number() const { return number_; }
    const char* text() const { return text_; }

private:
    const char* text_ = nullptr;
    std::int32_t number_ = 0;
    bool is_number_ = false;
};

// The id's text with its placeholders "%1" to "%9" formatted from `values`. A
// placeholder's format is the text between the two "!" after it on its first
// occurrence ("s" without one): an integer format (ending in d, i, u, x or X;
// flags, a width and a precision of up to two digits each, and "h" or "l" are
// allowed) formats a whole-number value, any other format takes a text value.
// Texts come from data files and mods, so a placeholder is only filled from the
// values actually given: one whose index has no value, whose value is of the
// other kind, or whose integer format is outside that set is printed as it stands.
void format_text_v(std::string& out, std::int32_t id, std::span<const TextArg> values);

template <class... Values>
requires(std::is_constructible_v<TextArg, const Values&>&&...) void format_text_v(std::string& out,
                                                                                  std::int32_t id,
                                                                                  const Values&... values) {
    const std::array<TextArg, sizeof...(Values)> args{TextArg(values)...};
    format_text_v(out, id, std::span<const TextArg>(args));
}

// The decimal forms of the first four numbers as arguments 1 to 4 of `text`
// (empty texts for those not given).
void fill_placeholders(std::string& out, std::int32_t id, std::span<const std::int32_t> numbers);

}  // namespace qloc
