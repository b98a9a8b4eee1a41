/*
 * Turns JSON descriptions of animations into the binary bytes of a whole world's animation file or
 * of one single definition. anim_from_json reads metadata.json, then the scripts, then the
 * definitions through a caller's reader, while anim_def_from_json starts from one document and
 * loads others on demand. Both hand the definition to anim_def_body_from_json, which writes a
 * fixed record, its list blocks, the reset state and the sequences, the last two through
 * anim_event_from_json. Sizes known only afterwards are patched into bytes already written.
 * Failures return false with a text in error, and the caller's output is replaced only on success.
 */
#include "draxel/qeffect/qeff_anim_json.h"

#include <cctype>
#include <cstdio>
#include <span>

#include "draxel/qutl_json/members.h"

namespace qeff {

namespace {

using qutl_json::element_path;
using qutl_json::member_path;
using qutl_json::Value;

}  // namespace

// Differs from the old game: a document's name from the JSON went into the
// file name as it stood, so "../x" or an absolute name read a JSON file
// outside the mod's folder. A name holding a separator, a drive colon or ".."
// is refused before anything is fetched.
bool plain_document_name(std::string_view name) {
    // An empty name holds nothing that is refused, so it passes. The search for ".." looks
    // anywhere in the name, so "a..b" is refused as well as "..".
    if (name.empty()) return true;
    return name.find_first_of("/\\:") == std::string_view::npos && name.find("..") == std::string_view::npos;
}

namespace {

// A document name of at most 255 characters at `path`, refused unless plain.
bool document_name(std::string& error, const Value& value, std::string_view path, std::string& out) {
    if (!qutl_json::get_text_1252(error, value, path, out, 255)) return false;
    if (!plain_document_name(out))
        return qutl_json::report(error, value, path, "not a plain file name (no /, \\, : or ..)");
    return true;
}

// Scans "%d-%d-%dT%d:%d:%d": a number may follow white space and carry a
// sign; every other character of the form must be there as written. Numbers
// too long for 32 bits keep their low 32 bits.
bool scan_date_time(std::string_view text, std::int32_t out[6]) {
    static constexpr char kSeparators[] = {'-', '-', 'T', ':', ':'};
    std::size_t at = 0;
    for (int n = 0; n < 6; ++n) {
        if (n > 0) {
            // White space is skipped only after a separator, never before it: "2003- 07" goes on,
            // "2003 -07" fails here. As a sign may follow the separator, "2003--07" reads the
            // month as -7.
            if (at >= text.size() || text[at] != kSeparators[n - 1]) return false;
            ++at;
        }
        while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
        bool negative = false;
        if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
        // A sign or white space alone is not a number; at least one digit must follow.
        if (at >= text.size() || !std::isdigit(static_cast<unsigned char>(text[at]))) return false;
        std::uint32_t v = 0;
        while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])))
            v = v * 10u + static_cast<std::uint32_t>(text[at++] - '0');
        // Negation is done unsigned, where wrapping is defined; negating a signed value could
        // overflow at the lowest 32-bit number.
        if (negative) v = 0u - v;
        out[n] = static_cast<std::int32_t>(v);
    }
    // Whatever follows the sixth number is not looked at, so a trailing "Z" or a fraction of a
    // second is accepted and dropped. No range is checked either: month 13 or hour 99 goes on to
    // anim_time_stamp as it is.
    return true;
}

// Prints its hint to stderr once per process, however many conversions meet a short table; the
// static flag is not guarded against threads calling at the same time.
void tell_missing_worlds() {
    static bool told = false;
    if (told) return;
    told = true;
    std::fputs("kv3: anim json: no world rows in the known worlds' table; only \"Unknown\" is taken\n",
               stderr);
}

// One list member of a definition. value points into the parsed document, which must outlive it;
// present is false when the member was null, and then value must not be asked for items.
struct Lists {
    const Value* value = nullptr;
    bool present = false;
};

}  // namespace

// Maps a mission name to the two words the animation head needs for that world. The table is built
// on first use and handed out as a mutable reference, so rows a caller adds or removes count for
// later conversions. anim_from_json compares names exactly, case included, and takes the first
// match.
std::vector<KnownWorld>& known_worlds() {
    static std::vector<KnownWorld> table = {
        {"KvC1V10", 0x03213F1Cu, 0x0284000Cu},    {"KvC1V12", 0x03F5000Cu, 0x02B4000Cu},
        {"KvC2V10", 0x032D17D4u, 0x0284000Cu},    {"KvC2V12", 0x0360E598u, 0x02B4000Cu},
        {"KvC2V12De", 0x036086CCu, 0x02B4000Cu},  {"KvC3V10", 0x03A0ABE4u, 0x02F0002Cu},
        {"KvC3V12", 0x03621248u, 0x02B4000Cu},    {"KvC3V12De", 0x0361A508u, 0x02B4000Cu},
        {"KvC3V12DeP", 0x035E8A24u, 0x02B4000Cu}, {"KvC4V10", 0x032A8C00u, 0x0284000Cu},
        {"KvC4V12De", 0x036705B4u, 0x02B4000Cu},  {"KvC4bV10", 0x0355000Cu, 0x0284000Cu},
        {"KvC4bV12De", 0x037EB6BCu, 0x02B4000Cu}, {"KvT1V10", 0x02FA6600u, 0x0284000Cu},
        {"KvT1V12De", 0x030D9F94u, 0x02B4000Cu},  {"Unknown", 0xDEADBEEFu, 0xDEADBEEFu},
    };
    return table;
}

// Counts days in a calendar whose year starts in March, which puts the leap day last, then turns
// them into seconds since 1970-01-01 00:00:00, modulo 2^32. Parts out of range carry over: month
// 13 counts as January of the next year. Nothing is adjusted for time zones.
std::uint32_t anim_time_stamp(std::int32_t year, std::int32_t month, std::int32_t day, std::int32_t hour,
                              std::int32_t minute, std::int32_t second) {
    // Differs from the old game: the sum wrapped in signed 32-bit arithmetic
    // (undefined for dates far out of range); it is made in 64 bits and
    // reduced modulo 2^32, which gives the same number wherever the old sum
    // was defined.
    const std::int64_t y = month < 3 ? std::int64_t{year} - 1 : year;
    // March becomes 0 and February 11. January and February belong to the year before, so 1970-01
    // is taken as year 1969, month 10.
    const std::int64_t mp = month < 3 ? std::int64_t{month} + 9 : std::int64_t{month} - 3;
    // Division in C++ rounds toward zero, so negative years are shifted by 399 first to round
    // down: year -1 gives era -1, not 0. That keeps yoe within 0 to 399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - 400 * era;
    // An era of 400 years has 146097 days. (153 * mp + 2) / 5 gives the days before a month: 0 for
    // March, 31 for April, 61 for May. For 1970-01-01 the terms are 584388 + 134685 + 92 - 3 + 306
    // + 1 - 1 = 719468 days.
    const std::int64_t days = 146097 * era + 365 * yoe + yoe / 4 - yoe / 100 + (153 * mp + 2) / 5 + day - 1;
    const std::int64_t sum = 86400 * days + 3600 * std::int64_t{hour} + 60 * std::int64_t{minute} + second;
    // The constant is minus 719468 days in seconds, modulo 2^32, so 1970-01-01 00:00:00 comes out
    // as 0. The addition wraps in unsigned arithmetic, and earlier dates wrap to large numbers.
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(sum) + 0x86DA9E00u);
}

// Checks the metadata and all document names before it fetches any script or definition, then
// writes in file order: 12 bytes of file head, one row per animation, the animation head, a blank
// definition and the definitions as listed. The bytes gather in a local writer, so a failure at
// any step leaves out untouched. The reader is asked for "metadata.json" and for each name with
// ".json" added.
bool anim_from_json(const JsonFileReader& read, std::vector<std::uint8_t>& out, std::string& error) {
    Value meta;
    {
        const std::string text = read("metadata.json");
        std::string message;
        if (!qutl_json::parse(text, meta, &message)) {
            error = "metadata.json: " + message;
            return false;
        }
    }
    std::string e;
    // Checks on the metadata put their text in e; this adds the document's name and yields the
    // false to return.
    auto fail_meta = [&] {
        error = "metadata.json: " + e;
        return false;
    };
    std::string mission;
    float gravity = 0;
    bool has_anims = false, has_defs = false, has_scripts = false;
    if (!qutl_json::text_member(e, meta, "$", "mission", mission, 64) ||
        !qutl_json::float_member(e, meta, "$", "gravity", gravity))
        return fail_meta();
    // A null pointer back means an error already told in e. A list that is null in the JSON is no
    // error: it leaves has_anims false, and the pointer must then not be used for items.
    const Value* anims = qutl_json::list_member_or_null(e, meta, "$", "anim_list", has_anims);
    if (!anims) return fail_meta();
    const Value* defs = qutl_json::list_member_or_null(e, meta, "$", "anim_def_names", has_defs);
    if (!defs) return fail_meta();
    const KnownWorld* world = nullptr;
    for (const KnownWorld& w : known_worlds())
        if (w.mission == mission) {
            world = &w;
            break;
        }
    // The world must be known because two words of the animation head come from its row and stand
    // nowhere in the JSON. The find below cannot come back empty, as mission was read from that
    // member above.
    if (world == nullptr) {
        if (known_worlds().size() <= 1) tell_missing_worlds();
        qutl_json::report(e, *meta.find("mission"), "$.mission", "not a Korvash 3 world korv3ax knows");
        return fail_meta();
    }
    const std::size_t def_count = has_defs ? defs->items().size() : 0;
    // Differs from the old game: the head counts the definitions and the
    // blank one in 16 bits; a longer list wrapped the count and the file
    // lost definitions.
    if (def_count > 65534) {
        qutl_json::report(e, *defs, "$.anim_def_names",
                          "more than 65534 definitions, more than the file counts");
        return fail_meta();
    }

    DefWriter w;
    const std::size_t anim_count = has_anims ? anims->items().size() : 0;
    // Exactly the bytes before the first listed definition: 12 of file head, 84 per animation (an
    // 80-byte name field and a 4-byte time stamp), and 448 for the 68-byte animation head plus the
    // 380-byte blank definition.
    w.bytes.reserve(12 + 84 * anim_count + 448);
    w.u32(0x08170616u);
    w.u32(39);
    w.u32(static_cast<std::uint32_t>(anim_count));
    for (std::size_t i = 0; i < anim_count; ++i) {
        const Value& element = anims->items()[i];
        const std::string at = element_path("$.anim_list", i);
        std::string name, datetime;
        // The limit of 79 characters leaves at least one byte of the 80-byte field free after the
        // name.
        if (!qutl_json::text_member(e, element, at, "name", name, 79) ||
            !qutl_json::text_member(e, element, at, "datetime", datetime, 64))
            return fail_meta();
        std::vector<std::uint8_t> garbage;
        // garbage may be left out, and then the pad handed on with the name is empty. When it is
        // there it must be base64 text; null is refused like any other kind.
        if (const Value* g = element.find("garbage")) {
            if (g->kind != qutl_json::kString || !base64_decode(g->text(), garbage)) {
                qutl_json::report(e, *g, member_path(at, "garbage"), "not base64 text");
                return fail_meta();
            }
        }
        std::int32_t parts[6];
        if (!scan_date_time(datetime, parts)) {
            qutl_json::report(e, element, member_path(at, "datetime"), "not a date and time");
            return fail_meta();
        }
        w.put_text_with_pad(name, garbage, 80);
        w.u32(anim_time_stamp(parts[0], parts[1], parts[2], parts[3], parts[4], parts[5]));
    }

    const Value* script_list = qutl_json::list_member_or_null(e, meta, "$", "script_names", has_scripts);
    if (!script_list) return fail_meta();
    // Every name is judged before the first document is fetched.
    std::vector<std::string> script_names, def_names;
    if (has_scripts)
        for (std::size_t j = 0; j < script_list->items().size(); ++j) {
            // The slot is added first so that document_name can fill it in place; on failure the
            // whole list is dropped with the function.
            script_names.emplace_back();
            if (!document_name(e, script_list->items()[j], element_path("$.script_names", j),
                               script_names.back()))
                return fail_meta();
        }
    for (std::size_t k = 0; k < def_count; ++k) {
        def_names.emplace_back();
        if (!document_name(e, defs->items()[k], element_path("$.anim_def_names", k), def_names.back()))
            return fail_meta();
    }

    // All scripts are parsed before the first definition, because a definition gets a pointer to
    // this complete list when its events are read. Their order is that of script_names.
    std::vector<Value> scripts;
    scripts.reserve(script_names.size());
    for (const std::string& name : script_names) {
        const std::string text = read(name + ".json");
        // An empty string from the reader counts as a missing document, so a file that exists but
        // is empty gets the same message.
        if (text.empty()) {
            error = name + ".json: not there";
            return false;
        }
        scripts.emplace_back();
        std::string message;
        if (!qutl_json::parse(text, scripts.back(), &message)) {
            error = name + ".json: " + message;
            return false;
        }
    }

    // The animation head, then the blank definition (activation OnCall).
    w.zeros(10);
    // The count includes the blank definition: 3 names give 4. With at most 65534 names, checked
    // above, the sum still fits 16 bits.
    w.u16(static_cast<std::uint16_t>(def_count + 1));
    // The head is built by position: 10 zeros and the 16-bit count put this word at byte 12, and 8
    // more zeros put the next one at byte 24. A change to any width here moves all that follows.
    w.u32(world->head_12);
    w.zeros(8);
    w.u32(world->head_24);
    w.f32(gravity);
    w.zeros(28);
    w.u32(1);
    w.u32(0);
    // 380 bytes are a 316-byte record and the 64-byte head of a reset state without events, the
    // shape anim_def_body_from_json writes for a definition with no lists and no sequences. Byte
    // 153 is where that record keeps its activation. If the record's layout changes, both numbers
    // must follow.
    const std::size_t blank = w.size();
    w.zeros(380);
    w.bytes[blank + 153] = 3;

    for (std::size_t k = 0; k < def_names.size(); ++k) {
        const std::string& name = def_names[k];
        const std::string text = read(name + ".json");
        if (text.empty()) {
            error = name + ".json: not there";
            return false;
        }
        Value document;
        std::string message;
        if (!qutl_json::parse(text, document, &message)) {
            error = name + ".json: " + message;
            return false;
        }
        std::string def_error;
        const std::size_t def_start = w.size();
        // World definitions are given the script list and an empty loader; a single definition
        // gets the opposite, no list and a working loader.
        if (!anim_def_body_from_json(def_error, document, "$", w, &scripts, DocLoader())) {
            error = name + ".json: " + def_error;
            return false;
        }
        // The definitions of a world are mostly alike in size: room for the
        // rest, judged by the first, spares the output its regrowth (a copy
        // of all written so far, into fresh memory, each time it doubles).
        if (k == 0 && def_names.size() > 1) {
            const std::size_t each = w.size() - def_start;
            // With a first definition of 8000 bytes and 80 to come, 720000 bytes more are
            // reserved, an eighth above the plain estimate. The comparison is made by division so
            // that the product cannot overflow, and it skips the reserve when the estimate passes
            // 64 MiB: at 1000000 bytes each, 67 more still reserve and 68 do not.
            const std::size_t rest = def_names.size() - 1;
            if (each != 0 && rest <= (std::size_t{1} << 26) / each) w.bytes.reserve(w.size() + each * rest * 9 / 8);
        }
    }
    out = std::move(w.bytes);
    return true;
}

// Drops one ".flt" from the end: "door.flt" gives "door". The match is case-sensitive, and the
// text ".flt" alone stays whole, so stripping never empties a name.
std::string strip_flt(std::string_view text) {
    if (text.size() > 4 && text.substr(text.size() - 4) == ".flt") text.remove_suffix(4);
    return std::string(text);
}

// Joins the stripped names with dashes and leaves the root out when it equals the name.
// "door.flt", "open" and root "door" give "door-open"; with root "frame.flt" the result is
// "door-open-frame".
std::string def_file_name(std::string_view name, std::string_view anim_name,
                          std::string_view anim_root_name) {
    const std::string n = strip_flt(name), a = strip_flt(anim_name), r = strip_flt(anim_root_name);
    if (n == r) return n + "-" + a;
    return n + "-" + a + "-" + r;
}

// Makes a loader that reads and parses a document on first request and serves it from cache
// afterwards. It keeps references to all four arguments, which must outlive it. The pointers it
// returns stay valid while the cache lives, since a std::map does not move its entries when others
// are added.
DocLoader doc_loader(const JsonFileReader& read_file, std::map<std::string, Value, std::less<>>& cache,
                     std::string& message, bool& failed) {
    return [&read_file, &cache, &message, &failed](std::string_view name) -> const Value* {
        if (auto found = cache.find(name); found != cache.end()) return &found->second;
        if (!read_file) return nullptr;
        const std::string text = read_file(std::string(name) + ".json");
        // A missing document gives null without setting failed, leaving the caller to judge it;
        // nothing is cached, so a later request reads again. Text that does not parse also gives
        // null but sets failed and message.
        if (text.empty()) return nullptr;
        Value document;
        std::string parse_message;
        if (!qutl_json::parse(text, document, &parse_message)) {
            message = std::string(name) + ".json: " + parse_message;
            failed = true;
            return nullptr;
        }
        return &cache.emplace(std::string(name), std::move(document)).first->second;
    };
}

// Converts one definition that stands alone, without the world's head, and also makes up a file
// name for it from its three names. bytes and name are set only when the whole body was written.
bool anim_def_from_json(std::string_view json, const JsonFileReader& read_file,
                        std::vector<std::uint8_t>& bytes, std::string& name, std::string& error) {
    Value document;
    std::string message;
    if (!qutl_json::parse(json, document, &message)) {
        error = message;
        return false;
    }
    std::string e;
    DefWriter w;
    std::map<std::string, Value, std::less<>> cache;
    std::string loader_message;
    bool loader_failed = false;
    const DocLoader loader = doc_loader(read_file, cache, loader_message, loader_failed);
    if (!anim_def_body_from_json(e, document, "$", w, nullptr, loader)) {
        // A referenced document that does not parse reaches the body only as a null pointer, so
        // the loader's own message, which names that document, is preferred to what the body
        // reported.
        error = loader_failed ? loader_message : e;
        return false;
    }
    // Takes the three names as they stand in the JSON. The body has already required them, so the
    // empty string is only a fallback.
    auto raw = [&](const char* key) {
        const Value* v = document.find(key);
        return v ? std::string(v->text()) : std::string();
    };
    name = def_file_name(raw("name"), raw("anim_name"), raw("anim_root_name"));
    bytes = std::move(w.bytes);
    return true;
}

namespace {

constexpr ChoiceName kActivations[] = {
    {"WeaponHit", 0}, {"CollideHit", 1}, {"WeaponOrCollideHit", 2}, {"OnCall", 3}, {"OnStartup", 4}};
// The two states a sequence may give for seq_state and reset_state; other names are refused. The
// numbers are written as single bytes at the head of the sequence.
constexpr ChoiceName kSeqStates[] = {{"Initial", 0}, {"OnCall", 3}};

// The definition's lists in the order they are read and their blocks written.
enum ListSlot {
    kObjects,
    kNodes,
    kLights,
    kPuffers,
    kDynamicSounds,
    kStaticSounds,
    kActivPrereqs,
    kAnimRefs,
    kEffects
};
// Indexed by ListSlot, as is the table of counts below: a new or moved slot must change all three
// together. Each key with "_ptr" added also names the list's pointer in ptrs.
constexpr const char* kListKeys[] = {"objects",       "nodes",          "lights",
                                     "puffers",       "dynamic_sounds", "static_sounds",
                                     "activ_prereqs", "anim_refs",      "effects"};
// Whether the list's count byte carries + 1 for an all-zero entry 0.
constexpr bool kCountedPlusOne[] = {true, true, true, true, true, true, false, false, true};

// A true/false/null member: 0 null, 1 false, 2 true.
bool tri_state(std::string& error, const Value& object, std::string_view path, std::string_view key,
               int& out) {
    const Value* v = json_member(error, object, path, key);
    if (!v) return false;
    if (v->kind == qutl_json::kNull) {
        out = 0;
        return true;
    }
    if (v->kind != qutl_json::kBool)
        return qutl_json::report(error, *v, member_path(path, key), "not true, false or null");
    out = v->truth ? 2 : 1;
    return true;
}

bool whole(std::string& error, const Value& object, std::string_view path, std::string_view key,
           std::int64_t min, std::int64_t max, std::int64_t& out) {
    return json_whole_member(error, object, path, key, min, max, out);
}

}  // namespace

// Reads and checks the scalars and lists, then appends the record and its blocks to out. The names
// are gathered into the context first, because events are read against them. Some checks run while
// blocks are being written, so a failure can leave half a definition in out; both callers here
// then discard their writer. One of scripts and loader is expected to supply the documents that
// events refer to.
bool anim_def_body_from_json(std::string& error, const Value& def, std::string_view path, DefWriter& out,
                             const std::vector<Value>* scripts, const DocLoader& loader) {
    const std::string P(path);
    std::string name, anim_name, anim_root_name;
    if (!qutl_json::text_member(error, def, P, "name", name, 31) ||
        !qutl_json::text_member(error, def, P, "anim_name", anim_name, 31) ||
        !qutl_json::text_member(error, def, P, "anim_root_name", anim_root_name, 31))
        return false;
    std::uint8_t has_callbacks = 0, auto_reset = 0, local_only = 0, proximity = 0, active = 0;
    if (!json_bool(error, def, P, "has_callbacks", has_callbacks) ||
        !json_bool(error, def, P, "auto_reset_node_states", auto_reset) ||
        !json_bool(error, def, P, "local_nodes_only", local_only) ||
        !json_bool(error, def, P, "proximity_damage", proximity) ||
        !json_bool(error, def, P, "active", active))
        return false;
    std::uint32_t activation = 0;
    float health = 0;
    std::int64_t prereq_min = 0;
    if (!json_choice(error, def, P, "activation", kActivations, 5, activation) ||
        !qutl_json::float_member(error, def, P, "health", health) ||
        !whole(error, def, P, "activ_prereq_min_to_satisfy", 0, 255, prereq_min))
        return false;
    // Neither active nor local_nodes_only is written to the record, so a value other than the
    // expected one would be lost without a trace; it is refused instead.
    if (!active)
        return qutl_json::report(error, *def.find("active"), P + ".active",
                                 "false: Korvash 3's defs are all active");
    if (local_only)
        return qutl_json::report(error, *def.find("local_nodes_only"), P + ".local_nodes_only",
                                 "true: not in Korvash 3");
    std::uint32_t flags = 0;
    int network_log = 0, save_log = 0;
    if (!tri_state(error, def, P, "network_log", network_log) ||
        !tri_state(error, def, P, "save_log", save_log))
        return false;
    // Two bits per setting: the lower says that a value was given, the upper that it is true. For
    // network_log, null adds nothing, false adds 0x400 and true adds 0x400 + 0x800.
    if (network_log) flags |= network_log == 2 ? 0xC00u : 0x400u;
    if (save_log) flags |= save_log == 2 ? 0x3000u : 0x1000u;
    const Value* execution = json_member(error, def, P, "execution");
    if (!execution) return false;
    float range[2] = {0, 0};
    // Only ByRange carries numbers; for ByZone and None both range fields stay 0 in the record. An
    // object without ByRange falls through to the error.
    if (execution->kind == qutl_json::kString && execution->text() == "ByZone") {
        flags |= 0x8;
    } else if (execution->kind == qutl_json::kObject && execution->find("ByRange")) {
        if (!json_min_max(error, *execution, P + ".execution", "ByRange", range)) return false;
        flags |= 0x2;
    } else if (!(execution->kind == qutl_json::kString && execution->text() == "None")) {
        return qutl_json::report(error, *execution, P + ".execution", "not None, ByZone or ByRange");
    }
    const Value* reset_time_value = json_member(error, def, P, "reset_time");
    if (!reset_time_value) return false;
    // A null reset_time is written as -1 with flag 0x20 clear. The flag is what tells it from a
    // document that gives -1 itself.
    float reset_time = -1.0f;
    if (reset_time_value->kind != qutl_json::kNull) {
        if (!qutl_json::get_float(error, *reset_time_value, P + ".reset_time", reset_time)) return false;
        flags |= 0x20;
    }
    if (has_callbacks) flags |= 0x10;
    if (auto_reset) flags |= 0x10000;
    if (proximity) flags |= 0x100000;

    Lists lists[9];
    for (int s = 0; s < 9; ++s) {
        lists[s].value = qutl_json::list_member_or_null(error, def, P, kListKeys[s], lists[s].present);
        if (!lists[s].value) return false;
        // Differs from the old game: the counts are single bytes; a longer
        // list wrapped its count and the loader read the blocks out of step.
        const std::size_t limit = kCountedPlusOne[s] ? 253 : 254;
        if (lists[s].present && lists[s].value->items().size() > limit)
            return qutl_json::report(error, *lists[s].value, member_path(P, kListKeys[s]),
                                     "more than " + std::to_string(limit));
    }
    // Gives an empty span for a null list, so loops and counts need no check of their own. Where
    // null and an empty list must be told apart, the code looks at present.
    auto items = [&](int s) { return lists[s].present ? lists[s].value->items() : std::span<const Value>(); };

    AnimDefContext context;
    context.name = name;
    context.anim_name = anim_name;
    context.anim_refs = items(kAnimRefs).size();
    context.scripts = scripts;
    context.loader = loader;
    // Collects the names of one list in list order, so index i in names belongs to element i; the
    // block writers further down rely on that.
    auto read_names = [&](int s, std::vector<std::string>& names) {
        const std::string key = member_path(P, kListKeys[s]);
        const auto list = items(s);
        for (std::size_t i = 0; i < list.size(); ++i) {
            names.emplace_back();
            if (!qutl_json::text_member(error, list[i], element_path(key, i), "name", names.back(), 31))
                return false;
        }
        return true;
    };
    if (!read_names(kEffects, context.effects) || !read_names(kNodes, context.nodes) ||
        !read_names(kLights, context.lights) || !read_names(kPuffers, context.puffers) ||
        !read_names(kDynamicSounds, context.dynamic_sounds) ||
        !read_names(kStaticSounds, context.static_sounds))
        return false;
    bool has_sequences = false;
    const Value* sequences = qutl_json::list_member_or_null(error, def, P, "sequences", has_sequences);
    if (!sequences) return false;
    if (has_sequences && sequences->items().size() > 254)
        return qutl_json::report(error, *sequences, P + ".sequences", "more than 254");
    const Value* reset_state = json_member(error, def, P, "reset_state");
    if (!reset_state) return false;
    const Value* ptrs = json_member(error, def, P, "ptrs");
    if (!ptrs) return false;

    // The record.
    bool ptrs_ok = true;
    // The record's start is kept as an offset, not an address, because out may move its bytes as
    // it grows. The reset state's byte count is patched in relative to it.
    const std::size_t record = out.size();
    out.put_text(anim_name, 32);
    out.put_text(name, 32);
    out.u32(json_ptr(error, *ptrs, "anim_ptr", true, ptrs_ok));
    out.put_text(anim_root_name, 32);
    out.u32(json_ptr(error, *ptrs, "anim_root_ptr", true, ptrs_ok));
    out.zeros(44);
    out.u32(flags);
    out.u8(0);
    out.u8(static_cast<std::uint8_t>(activation));
    out.u8(4);
    out.u8(2);
    out.f32(range[0]);
    out.f32(range[1]);
    out.f32(reset_time);
    out.u32(0);
    // The one health value of the JSON fills two neighbouring fields.
    out.f32(health);
    out.f32(health);
    out.zeros(16);
    out.u32(json_ptr(error, *ptrs, "seq_defs_ptr", true, ptrs_ok));
    std::int64_t reset_pointer = 0;
    if (reset_state->kind != qutl_json::kNull &&
        !whole(error, *reset_state, P + ".reset_state", "pointer", 0, 0xFFFFFFFFll, reset_pointer))
        return false;
    // From here 64 bytes repeat the head that anim_event_from_json writes for the reset state:
    // name, 24 zero bytes, pointer and event byte count. The count, at byte 260 of the record, is
    // 0 until the events are written.
    out.put_text("RESET_SEQUENCE", 32);
    out.zeros(24);
    out.u32(static_cast<std::uint32_t>(reset_pointer));
    out.u32(0);
    out.u8(static_cast<std::uint8_t>((has_sequences ? sequences->items().size() : 0)));
    // A null list counts 0, an empty one 1 and one of three entries 4, as the blank entry 0 is
    // there whenever the list is. The slots are named one by one since effects come before the
    // prerequisites here and in the pointers and blocks below, unlike in ListSlot.
    for (int s : {kObjects, kNodes, kLights, kPuffers, kDynamicSounds, kStaticSounds, kEffects})
        out.u8(lists[s].present ? static_cast<std::uint8_t>(lists[s].value->items().size() + 1) : 0);
    out.u8(static_cast<std::uint8_t>(items(kActivPrereqs).size()));
    out.u8(static_cast<std::uint8_t>(prereq_min));
    out.u8(static_cast<std::uint8_t>(items(kAnimRefs).size()));
    out.u8(0);
    for (int s : {kObjects, kNodes, kLights, kPuffers, kDynamicSounds, kStaticSounds, kEffects, kActivPrereqs,
                  kAnimRefs})
        out.u32(json_ptr(error, *ptrs, std::string(kListKeys[s]) + "_ptr", lists[s].present, ptrs_ok));
    out.u32(0);
    if (!ptrs_ok) return false;

    // The blocks.
    auto at = [&](int s, std::size_t i) { return element_path(member_path(P, kListKeys[s]), i); };
    if (lists[kObjects].present) {
        // The blank entry 0, as long as a real one: 32 bytes of name, four words and 48 bytes of
        // affine. It is written for an empty list too, matching its count of 1.
        out.zeros(96);
        const auto list = items(kObjects);
        for (std::size_t i = 0; i < list.size(); ++i) {
            const std::string E = at(kObjects, i);
            const Value& o = list[i];
            std::string object_name;
            std::int64_t object_flags = 0, ptr = 0, merged = 0;
            std::vector<std::uint8_t> affine;
            const Value* ptr_value = json_member(error, o, E, "ptr");
            if (!ptr_value) return false;
            const Value* merged_value = json_member(error, o, E, "flags_merged");
            if (!merged_value || !qutl_json::text_member(error, o, E, "name", object_name, 31) ||
                !whole(error, o, E, "flags", 0, 0xFFFFFFFFll, object_flags) ||
                !json_base64(error, o, E, "affine", affine))
                return false;
            // ptr and flags_merged must be there but may be null; null is written as 0, so the two
            // cannot be told apart in the output.
            if (ptr_value->kind != qutl_json::kNull &&
                !json_whole(error, *ptr_value, E + ".ptr", 0, 0xFFFFFFFFll, ptr))
                return false;
            if (merged_value->kind != qutl_json::kNull &&
                !json_whole(error, *merged_value, E + ".flags_merged", 0, 0xFFFFFFFFll, merged))
                return false;
            if (affine.size() != 48)
                return qutl_json::report(error, *o.find("affine"), E + ".affine", "not 48 bytes");
            out.put_default_node_name(object_name);
            out.u32(0);
            out.u32(static_cast<std::uint32_t>(ptr));
            out.u32(static_cast<std::uint32_t>(object_flags));
            out.u32(static_cast<std::uint32_t>(merged));
            out.block(affine);
        }
    }
    // Writes nodes, lights, puffers and dynamic sounds, which share one shape. Node entries take
    // 40 bytes; the others end in one more zero word and take 44, and the blank entry has to
    // match. A null list writes nothing and succeeds.
    auto pointer_list = [&](int s, const std::vector<std::string>& names) {
        if (!lists[s].present) return true;
        out.zeros(s == kNodes ? 40 : 44);
        const auto list = items(s);
        for (std::size_t i = 0; i < list.size(); ++i) {
            const std::string E = at(s, i);
            std::int64_t ptr = 0, puffer_flags = 0;
            if (!whole(error, list[i], E, "ptr", 0, 0xFFFFFFFFll, ptr)) return false;
            if (s == kPuffers) {
                if (!whole(error, list[i], E, "flags", 0, 255, puffer_flags)) return false;
                out.put_text(names[i], 32);
                // The flags, limited to 0 through 255, go into the top byte of the word: 5 is
                // written as 0x05000000. The other lists have a zero word in this place.
                out.u32(static_cast<std::uint32_t>(puffer_flags) << 24);
            } else {
                out.put_default_node_name(names[i]);
                out.u32(0);
            }
            out.u32(static_cast<std::uint32_t>(ptr));
            if (s != kNodes) out.u32(0);
        }
        return true;
    };
    if (!pointer_list(kNodes, context.nodes) || !pointer_list(kLights, context.lights) ||
        !pointer_list(kPuffers, context.puffers) || !pointer_list(kDynamicSounds, context.dynamic_sounds))
        return false;
    if (lists[kStaticSounds].present) {
        out.zeros(36);
        const auto list = items(kStaticSounds);
        for (std::size_t i = 0; i < list.size(); ++i) {
            std::vector<std::uint8_t> pad;
            if (!json_base64(error, list[i], at(kStaticSounds, i), "pad", pad)) return false;
            // The pad read from the JSON goes along with the name, so the bytes after the name in
            // its 32-byte field can be given too.
            out.put_text_with_pad(context.static_sounds[i], pad, 32);
            out.u32(0);
        }
    }
    if (lists[kEffects].present) {
        out.zeros(36);
        const auto list = items(kEffects);
        for (std::size_t i = 0; i < list.size(); ++i) {
            const std::string E = at(kEffects, i);
            std::vector<std::uint8_t> pad;
            std::int64_t index = 0;
            if (!json_base64(error, list[i], E, "pad", pad) ||
                !whole(error, list[i], E, "index", -2147483648ll, 2147483647ll, index))
                return false;
            out.put_text_with_pad(context.effects[i], pad, 32);
            out.i32(static_cast<std::int32_t>(index));
        }
    }
    {
        const auto list = items(kActivPrereqs);
        for (std::size_t i = 0; i < list.size(); ++i) {
            const std::string E = at(kActivPrereqs, i);
            const Value& p = list[i];
            if (!qutl_json::expect_object(error, p, E)) return false;
            // A prerequisite is an object with a single member whose key tells its kind, such as
            // {"Object": {...}}; none or two members would leave the kind open.
            if (p.members().size() != 1)
                return qutl_json::report(error, p, E, "not one Animation, Object or Parent");
            const std::string_view key = p.members()[0].name();
            const std::uint32_t kind = key == "Animation" ? 1 : key == "Object" ? 2 : key == "Parent" ? 3 : 0;
            if (kind == 0) return qutl_json::report(error, p, E, "not Animation, Object or Parent");
            const Value& v = p.members()[0].value;
            const std::string K = member_path(E, key);
            std::string prereq_name;
            std::uint8_t required = 0, prereq_active = 0;
            std::int64_t ptr = 0;
            if (!qutl_json::text_member(error, v, K, "name", prereq_name, 31) ||
                !json_bool(error, v, K, "required", required))
                return false;
            // Only Object and Parent prerequisites must have active and ptr; for Animation they
            // are not read.
            if (kind != 1 && (!json_bool(error, v, K, "active", prereq_active) ||
                              !whole(error, v, K, "ptr", 0, 0xFFFFFFFFll, ptr)))
                return false;
            // The sense is turned round: a required prerequisite writes 0, an optional one 1.
            out.u32(required ? 0 : 1);
            out.u32(kind);
            // Both forms take 48 bytes, but the name starts at byte 8 of an Animation entry and at
            // byte 12 of the others, after the active word.
            if (kind == 1) {
                out.put_text(prereq_name, 32);
                out.u32(0);
                out.u32(0);
            } else {
                out.u32(prereq_active);
                out.put_text(prereq_name, 32);
                out.u32(static_cast<std::uint32_t>(ptr));
            }
        }
    }
    {
        const auto list = items(kAnimRefs);
        for (std::size_t i = 0; i < list.size(); ++i) {
            const std::string E = at(kAnimRefs, i);
            const Value& r = list[i];
            if (!qutl_json::expect_object(error, r, E)) return false;
            if (r.members().size() != 1)
                return qutl_json::report(error, r, E, "not one CallAnimation or CallObjectConnector");
            const std::string_view key = r.members()[0].name();
            const Value& v = r.members()[0].value;
            const std::string K = member_path(E, key);
            const bool connector = key == "CallObjectConnector";
            std::string ref_name, local_name;
            std::vector<std::uint8_t> name_pad, local_pad;
            if (!qutl_json::text_member(error, v, K, "name", ref_name, 31) ||
                !json_base64(error, v, K, "name_pad", name_pad))
                return false;
            if (connector && (!qutl_json::text_member(error, v, K, "local_name", local_name, 31) ||
                              !json_base64(error, v, K, "local_name_pad", local_pad)))
                return false;
            if (!connector && key != "CallAnimation")
                return qutl_json::report(error, r, E, "not CallAnimation or CallObjectConnector");
            // Both kinds fill 72 bytes. A connector splits the 64 bytes of names into two fields
            // of 32 and marks itself with 1; a CallAnimation uses all 64 for one name and its pad
            // and writes 0.
            if (connector) {
                out.put_text_with_pad(ref_name, name_pad, 32);
                out.put_text_with_pad(local_name, local_pad, 32);
                out.u32(1);
            } else {
                out.put_text_with_pad(ref_name, name_pad, 64);
                out.u32(0);
            }
            out.u32(0);
        }
    }
    // The reset state: its record's event byte count goes into the header's
    // copy of the record too.
    {
        // A null reset_state still gets its block, with pointer 0 and no events, so a sequence
        // head for it follows the lists in every definition.
        const Value* events = &qutl_json::empty_list();
        std::string events_path = P + ".reset_state.events";
        if (reset_state->kind != qutl_json::kNull) {
            events = json_member(error, *reset_state, P + ".reset_state", "events");
            if (!events || !qutl_json::expect_list(error, *events, events_path)) return false;
        }
        const std::size_t reset_at = out.size();
        if (!anim_event_from_json(error, context, "", 0, 0, static_cast<std::uint32_t>(reset_pointer),
                                  *events, events_path, out, false))
            return false;
        // Bytes 60 to 63 of the block are its event byte count, known only now. Copying byte by
        // byte keeps the order in which they were written.
        for (int b = 0; b < 4; ++b) out.bytes[record + 260 + b] = out.bytes[reset_at + 60 + b];
    }
    // A null list of sequences writes nothing, like an empty one, and the count byte in the record
    // is 0 for both.
    if (has_sequences) {
        const auto list = sequences->items();
        for (std::size_t k = 0; k < list.size(); ++k) {
            const std::string E = element_path(P + ".sequences", k);
            std::string sequence_name;
            std::uint32_t seq_state = 0, reset = 0;
            std::int64_t pointer = 0;
            if (!qutl_json::text_member(error, list[k], E, "name", sequence_name, 31) ||
                !json_choice(error, list[k], E, "seq_state", kSeqStates, 2, seq_state) ||
                !json_choice(error, list[k], E, "reset_state", kSeqStates, 2, reset) ||
                !whole(error, list[k], E, "pointer", 0, 0xFFFFFFFFll, pointer))
                return false;
            const Value* events = json_member(error, list[k], E, "events");
            if (!events || !qutl_json::expect_list(error, *events, E + ".events")) return false;
            if (!anim_event_from_json(error, context, sequence_name, seq_state, reset,
                                      static_cast<std::uint32_t>(pointer), *events, E + ".events", out, true))
                return false;
        }
    }
    return true;
}

// Gives the kind byte for each event name the format takes; names are matched exactly. The numbers
// skip 29, 38 and 40, so a kind must not be worked out from its place in the table. The
// transparent comparison lets a string_view be looked up without building a string.
const std::map<std::string, std::uint8_t, std::less<>>& anim_event_kinds() {
    static const std::map<std::string, std::uint8_t, std::less<>> kinds = {
        {"Sound", 1},
        {"SoundNode", 2},
        {"Effect", 3},
        {"LightState", 4},
        {"LightAnimation", 5},
        {"ObjectActiveState", 6},
        {"ObjectTranslateState", 7},
        {"ObjectScaleState", 8},
        {"ObjectRotateState", 9},
        {"ObjectMotion", 10},
        {"ObjectMotionFromTo", 11},
        {"ObjectMotionSiScript", 12},
        {"ObjectOpacityState", 13},
        {"ObjectOpacityFromTo", 14},
        {"ObjectAddChild", 15},
        {"ObjectDeleteChild", 16},
        {"ObjectCycleTexture", 17},
        {"ObjectConnector", 18},
        {"CallObjectConnector", 19},
        {"CameraState", 20},
        {"CameraFromTo", 21},
        {"CallSequence", 22},
        {"StopSequence", 23},
        {"CallAnimation", 24},
        {"StopAnimation", 25},
        {"ResetAnimation", 26},
        {"InvalidateAnimation", 27},
        {"FogState", 28},
        {"Loop", 30},
        {"If", 31},
        {"Else", 32},
        {"Elseif", 33},
        {"Endif", 34},
        {"Callback", 35},
        {"FbfxColorFromTo", 36},
        {"FbfxCsinwaveFromTo", 37},
        {"AnimVerbose", 39},
        {"DetonateWeapon", 41},
        {"PufferState", 42},
    };
    return kinds;
}

// Appends one sequence: a 64-byte head, then its events one after another. It serves the reset
// state as well, with named false, and then the name passed in is ignored for the fixed one.
// events must already be known to be a list, which both calls here check.
bool anim_event_from_json(std::string& error, const AnimDefContext& context, std::string_view name,
                          std::uint32_t seq_state, std::uint32_t reset_state, std::uint32_t pointer,
                          const Value& events, std::string_view events_path, DefWriter& out, bool named) {
    static constexpr ChoiceName kOffsets[] = {{"Animation", 1}, {"Sequence", 2}, {"Event", 3}};
    out.put_text(named ? name : std::string_view("RESET_SEQUENCE"), 32);
    out.u8(static_cast<std::uint8_t>(seq_state));
    out.u8(static_cast<std::uint8_t>(reset_state));
    out.zeros(22);
    out.u32(pointer);
    // The head's last word holds the length of the events in bytes, not their number. It is
    // written as 0 and filled in at the end: two events of 36 and 20 bytes give 56, none leaves 0.
    const std::size_t count_at = out.size();
    out.u32(0);
    const std::size_t events_start = out.size();
    const auto list = events.items();
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::string E = element_path(events_path, i);
        const Value& event = list[i];
        if (!qutl_json::expect_object(error, event, E)) return false;
        const Value* start = qutl_json::member(error, event, E, "start");
        if (!start) return false;
        const Value* data = qutl_json::member(error, event, E, "data");
        if (!data) return false;
        const std::string data_path = E + ".data";
        if (!qutl_json::expect_object(error, *data, data_path)) return false;
        // The event's kind is the key of the only member of data, so exactly one is needed.
        if (data->members().size() != 1) return qutl_json::report(error, *data, data_path, "not one event");
        const std::string_view kind = data->members()[0].name();
        const auto found = anim_event_kinds().find(kind);
        if (found == anim_event_kinds().end())
            return qutl_json::report(error, *data, data_path,
                                     "not an event this format has: " + std::string(kind));
        // A null start writes the same bytes as one that gives the offset Animation and the time
        // 0.
        std::uint32_t offset = 1;
        float time = 0;
        if (start->kind != qutl_json::kNull) {
            const std::string start_path = E + ".start";
            if (!qutl_json::expect_object(error, *start, start_path) ||
                !json_choice(error, *start, start_path, "offset", kOffsets, 3, offset) ||
                !qutl_json::float_member(error, *start, start_path, "time", time))
                return false;
        }
        // The event's head is 12 bytes: kind, offset, two zeros, size and time. The size has to
        // wait until the body, whose length varies, has been appended.
        const std::size_t header = out.size();
        out.u8(found->second);
        out.u8(static_cast<std::uint8_t>(offset));
        out.zeros(2);
        out.u32(0);
        out.f32(time);
        if (!anim_event_body_from_json(error, context, kind, data->members()[0].value,
                                       data_path + "." + std::string(kind), out))
            return false;
        // The size counts the head too: a body of 24 bytes gives 36, which is the distance from
        // this event's start to the next one's.
        out.u32_at(header + 4, static_cast<std::uint32_t>(out.size() - header));
    }
    out.u32_at(count_at, static_cast<std::uint32_t>(out.size() - events_start));
    return true;
}

}  // namespace qeff
