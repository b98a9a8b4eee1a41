// Feeds the same bytes to the program's three JSON readers: the reader of
// documents people edit (whole and list by list), the catalog reader with its
// member accessor, and the kit's quiet reader.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "draxel/qutl_json/qutl_json.h"
#include "tolvek/json/json.h"
#include "upgrades/update/json.h"

namespace {

// A fixed set that ignores the locale, and unlike std::isspace it takes negative char values,
// which fuzzed bytes often are.
bool is_c_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

void fuzz_qutl_json(std::string_view text) {
    qutl_json::Value value;
    std::string error;
    if (qutl_json::parse(text, value, &error) && value.kind == qutl_json::kObject) {
        // The getters over every member of the top object, as a definition's reader uses them.
        std::string problems;
        // Every getter runs on every member whatever its kind, so the mismatches are exercised as
        // well. They take m.value directly, so a repeated name still has each of its values read.
        for (const qutl_json::Member& m : value.members()) {
            std::string path = "$." + std::string(m.name());
            float f = 0;
            std::uint32_t whole = 0;
            std::string out;
            qutl_json::member(problems, value, "$", m.name());
            qutl_json::get_float(problems, m.value, path, f);
            qutl_json::get_whole(problems, m.value, path, whole, 1000);
            qutl_json::get_text_1252(problems, m.value, path, out, 16);
            qutl_json::expect_list(problems, m.value, path);
            qutl_json::expect_object(problems, m.value, path);
        }
    }

    // Starts again from the raw text even when the whole parse failed, so the list reader meets
    // malformed input by its own path.
    qutl_json::ListReader reader(text);
    if (reader.begin_list()) {
        while (reader.next()) {
            qutl_json::Value item;
            if (!reader.read(item)) break;
            (void)reader.path();
        }
    }
    // The end of the text is checked only while no error stands.
    if (reader.error().empty()) (void)reader.finish();
}

void fuzz_catalog(std::string_view text) {
    using namespace upgrades::update;
    JsonValue value;
    JsonParser parser(text);
    // The parse reads one value and leaves pos behind it, so trailing text is looked for here: in
    // "{} x" pos moves from 2 over the space to 3, which is short of 4, and the parser is failed.
    if (json_parse(parser, value, 0)) {
        while (parser.pos < text.size() && is_c_space(text[parser.pos])) ++parser.pos;
        if (parser.pos < text.size()) parser.fail("text after the value");
    }
    // Covers a failed parse and trailing text alike; the accessor below is only given an object.
    if (!parser.error.empty() || value.kind != kJsonObject) return;

    std::string errors;
    std::vector<std::string> notes;
    JsonFields fields{value, "the catalog", errors};
    for (const JsonMember& m : value.members()) {
        std::int32_t n = 0;
        std::string s;
        (void)json_find(value, m.name());
        fields.number(m.name(), n);
        // Both values of the last flag are tried on each member, including members that hold no
        // text.
        fields.text(m.name(), s, true);
        fields.text(m.name(), s, false);
        json_note(&notes, errors);
    }
}

// Unlike the catalog pass, text left after the value is not an error here; the result is dropped,
// and the run only has to end without a fault.
void fuzz_kit(std::string_view text) {
    tolvek::JsonValue value;
    tolvek::JsonParser parser(text);
    if (tolvek::json_parse_value(parser, value, 0)) {
        while (parser.pos < text.size() && is_c_space(text[parser.pos])) ++parser.pos;
    }
}

}  // namespace

// The three passes share nothing but the view, and their verdicts are not compared, so one reader
// may accept what another refuses. The bytes have no terminating zero: each reader must stop at
// the view's size.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    fuzz_qutl_json(text);
    fuzz_catalog(text);
    fuzz_kit(text);
    return 0;
}
