#pragma once
// A world's effect animations (anim.qbd) rebuilt from the JSON documents that
// the outside data tool writes when it unpacks one: metadata.json, a document
// per animation definition and one per motion script. The result is the byte
// image of the old file, so that the animation loader takes it as if it came
// from the game's data. The first value the old file cannot hold stops the
// reading with one sentence naming the document, the line and the JSON path
// ("door-open.json: line 12 (at $.sequences[0].events[2].data.Loop.Count):
// 65536: past -32768..65535").

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "draxel/qeffect/qeff_json_values.h"
#include "draxel/qutl_json/qutl_json.h"

namespace qeff {

// Gives the whole content of one file of a JSON folder or zip by its name
// ("metadata.json", a document's name followed by ".json"); empty when it is
// missing, unreadable or empty.
using JsonFileReader = std::function<std::string(std::string_view name)>;

// The world names the data tool writes into metadata.json's mission, with
// the two words the world's animation head holds at its offsets 12 and 24.
struct KnownWorld {
    std::string mission;
    std::uint32_t head_12 = 0;
    std::uint32_t head_24 = 0;
};
// The table the metadata's mission is looked up in: the fifteen worlds the
// tool knows and the placeholder row "Unknown" (0xDEADBEEF twice). The words
// are the tool's own, so the table is built in; a caller may add rows.
std::vector<KnownWorld>& known_worlds();

// The whole anim.qbd in `out` (its content replaced) and true; false with one
// sentence in `error`. The documents are fetched through `read`; every script
// document is fetched and parsed before the first definition.
bool anim_from_json(const JsonFileReader& read, std::vector<std::uint8_t>& out, std::string& error);

// The seconds since 1970-01-01T00:00:00 of a date and time read as UTC,
// reduced modulo 2^32 (out-of-range parts count on, they are not refused).
std::uint32_t anim_time_stamp(std::int32_t year, std::int32_t month, std::int32_t day, std::int32_t hour,
                              std::int32_t minute, std::int32_t second);

// The parsed document named so (followed by ".json"), or null.
using DocLoader = std::function<const qutl_json::Value*(std::string_view name)>;

// One definition object, already parsed, at `path`, appended to `out`. On
// failure `error` holds the sentence and `out` a partial definition.
bool anim_def_body_from_json(std::string& error, const qutl_json::Value& definition, std::string_view path,
                             DefWriter& out, const std::vector<qutl_json::Value>* scripts,
                             const DocLoader& loader);

// A whole definition file: its bytes and the name it is known under. Motion
// scripts named by file are fetched through `read_file` (a name followed by
// ".json"; empty when there is none). Outputs other than `error` are left
// alone on failure; `error` is left alone on success.
bool anim_def_from_json(std::string_view json, const JsonFileReader& read_file,
                        std::vector<std::uint8_t>& bytes, std::string& name, std::string& error);

// The document loader anim_def_from_json hands down: each document parsed
// once and kept in `cache`; a document that does not parse sets `failed` and
// `message` and gives null.
DocLoader doc_loader(const JsonFileReader& read_file,
                     std::map<std::string, qutl_json::Value, std::less<>>& cache, std::string& message,
                     bool& failed);

// True for a document name that stays inside its folder: no "/", "\\", ":"
// or ".." (an empty name counts as plain: it names nothing).
bool plain_document_name(std::string_view name);

// The text less a final ".flt" (lower case), when something is left of it.
std::string strip_flt(std::string_view text);
// The name a definition is known under: name-anim_name-anim_root_name, each
// without ".flt", or name-anim_name when the root is the definition itself.
std::string def_file_name(std::string_view name, std::string_view anim_name, std::string_view anim_root_name);

// One sequence record and its events, appended to `out`. `named` false
// writes the name "RESET_SEQUENCE". `events` must be a list.
bool anim_event_from_json(std::string& error, const AnimDefContext& context, std::string_view name,
                          std::uint32_t seq_state, std::uint32_t reset_state, std::uint32_t pointer,
                          const qutl_json::Value& events, std::string_view events_path, DefWriter& out,
                          bool named);

// The 39 event kinds, by JSON key.
const std::map<std::string, std::uint8_t, std::less<>>& anim_event_kinds();

// The body of one event of a kind of the table, read from its value at `path`.
bool anim_event_body_from_json(std::string& error, const AnimDefContext& context, std::string_view kind,
                               const qutl_json::Value& value, std::string_view path, DefWriter& out);

}  // namespace qeff
