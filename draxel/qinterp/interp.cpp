/*
 * Runs scripts a line at a time: run_script picks the source, read_script_file fetches a line as
 * text or as a ready-split record, and execute_line passes its words through the macro
 * preprocessor, the hooks and the engine command table. The stages share the Interp: argv points
 * into the line's buffer, next_arg is the argument readers' cursor, and misses counts the stages
 * that did not know the command. A command may call run_script again, so the current reader is
 * saved and restored around a nested script, while the bounds on lines, bytes and scripts are
 * counted across the whole nest. interp_init comes before the first script and before the owner
 * installs its own hooks, variables or print callback, because it resets them.
 */
#include "draxel/qinterp/interp.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "draxel/qclass/node.h"
#include "draxel/qinterp/engine_api.h"
#include "draxel/qinterp/globals.h"
#include "draxel/qpaths/mounts.h"
#include "draxel/qutil/compat.h"
#include "platform/os/regular_file.h"
#include "platform/os/run_limit.h"

namespace qint {
namespace {

// Lists the six characters isspace accepts in the C locale, so the locale has no say and a
// negative char may be passed.
bool is_white(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// One character as a C text stream gives it: CR LF reads as LF, 0x1A ends
// the file. EOF at the end or on a read error (then `failed`).
int text_getc(Reader& reader) {
    int c = std::getc(reader.file);
    if (c != EOF) ++reader.consumed;
    if (c == EOF) {
        if (std::ferror(reader.file))
            reader.failed = true;
        else
            reader.at_end = true;
        return EOF;
    }
    // The 0x1A byte has been counted as consumed by now, and at_end makes later calls of
    // read_text_line return at once, whatever follows it in the file.
    if (c == 0x1A) {
        reader.at_end = true;
        return EOF;
    }
    // A CR is dropped only before an LF. In "a\rb" the peeked b goes back to the stream and the CR
    // is returned as an ordinary character.
    if (c == '\r') {
        const int next = std::getc(reader.file);
        if (next == '\n') {
            ++reader.consumed;
            return '\n';
        }
        // When the CR is the last byte, the peek has set the stream's end flag. Clearing it lets
        // this call return the CR and leaves the next call to meet the end and record it.
        if (next != EOF)
            std::ungetc(next, reader.file);
        else
            std::clearerr(reader.file);
    }
    return c;
}

// Fills `line` with one zero-terminated line, its LF kept. False can come with text in it: "a\nb"
// gives "a\n" with true, then "b" with false, so the caller has to run the line before it acts on
// the answer.
bool read_text_line(Reader& reader, std::vector<char>& line) {
    line.clear();
    if (reader.at_end) {
        line.push_back('\0');
        return false;
    }
    int c = text_getc(reader);
    // A zero byte at the start of a line is an empty line, not the end of the script.
    if (c == 0) {
        line.push_back('\0');
        return !reader.failed;
    }
    while (c != EOF) {
        // A zero byte inside a line ends it, and what follows becomes the next line: "ab\0cd\n"
        // reads as "ab", then "cd\n".
        if (c == 0) break;
        line.push_back(static_cast<char>(c));
        if (c == '\n') break;
        c = text_getc(reader);
    }
    line.push_back('\0');
    return !(reader.at_end || reader.failed);
}

// Builds the value from bytes, lowest first, so the host's byte order does not matter. On a short
// read `out` keeps its old value.
bool read_u32(std::FILE* file, std::uint32_t& out) {
    unsigned char b[4];
    if (std::fread(b, 1, 4, file) != 4) return false;
    out = static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
          static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
    return true;
}

// A record is a length, a token count, then `length` bytes of zero-terminated tokens. For "set",
// "A", "1" the length is 4 + 2 + 2 = 8 and the count 3, and argv points at offsets 0, 4 and 6. A
// length of 0 ends the script, and each false answer leaves argc at 0.
bool read_record(Interp& interp, Reader& reader) {
    interp.next_arg = 1;
    std::uint32_t length = 0;
    const bool have_length = read_u32(reader.file, length);
    if (have_length) reader.consumed += 4;
    if (!have_length || length == 0 || length > kMaxRecord) {
        interp.argc = 0;
        return false;
    }
    if (reader.end_offset >= 0) {
        const long at = std::ftell(reader.file);
        const long end = reader.end_offset;
        // The test of at + 4 comes first so that the subtraction cannot go negative. With end 100
        // and at 80 the count takes 4 bytes and 16 remain, so a length of 17 is refused.
        if (at < 0 || at + 4 > end || static_cast<long>(length) > end - at - 4) {
            std::printf("kv3: %s is broken (a line past its end), read up to it\n", reader.name.c_str());
            reader.broken = true;
            interp.argc = 0;
            return false;
        }
    }
    std::uint32_t count = 0;
    if (!read_u32(reader.file, count)) count = 0;
    // make_unique zeroes the buffer, and the extra byte stays zero, so strlen below stops inside
    // it even when the last token has no terminator or the read came up short.
    interp.line = std::make_unique<char[]>(length + 1);
    char* buffer = interp.line.get();
    const std::size_t got = std::fread(buffer, 1, length, reader.file);
    // A short record keeps its zeros; what it took from the file counts.
    reader.consumed += 4 + got;
    // Tokens past the size of argv are dropped without a message.
    interp.argc = count > kMaxTokens ? kMaxTokens : count;
    // A record without tokens is an empty line, so the script goes on.
    if (count == 0) return true;
    const char* p = buffer;
    const char* end = buffer + length;
    for (std::uint32_t i = 0; i < interp.argc; ++i) {
        if (p < end) {
            interp.argv[i] = p;
            p += std::strlen(p) + 1;  // buffer[length] is zero
        } else {
            // When the count promises more tokens than the bytes hold, the rest point at the final
            // zero and read as empty text, not as null.
            interp.argv[i] = end;
        }
    }
    return true;
}

// Counts one line read of `bytes` against the outermost script's bounds and
// the run's wall-clock limit; past one of them says so once and stops the
// outermost script with all it sourced.
bool stop_run_here(Interp& interp, std::uint64_t bytes, const char* name) {
    ++interp.run_lines;
    interp.run_bytes += bytes;
    const char* at = name != nullptr ? name : "";
    if (interp.run_lines > kMaxLinesPerRun) {
        std::printf("kv3: interp: %s stopped: more than %zu lines read for one script (at %s)\n",
                    interp.run_name.c_str(), kMaxLinesPerRun, at);
    } else if (interp.run_bytes > kMaxBytesPerRun) {
        std::printf("kv3: interp: %s stopped: more than %llu MiB read for one script (at %s)\n",
                    interp.run_name.c_str(), static_cast<unsigned long long>(kMaxBytesPerRun >> 20), at);
    } else if (platform::os::run_limit_passed()) {
        std::printf("kv3: interp: %s stopped: the run's limit of %s passed while it ran (at %s)\n",
                    interp.run_name.c_str(), platform::os::run_limit_text().c_str(), at);
    } else {
        return false;
    }
    std::fflush(stdout);
    // Every run_script on the stack tests this flag after its current line, and a new call tests
    // it on entry, so the whole nest unwinds.
    interp.run_overrun = true;
    return true;
}

}  // namespace

Interp::Interp() = default;

// The archive is the one file the interpreter holds open between scripts; run_script closes the
// loose files itself.
Interp::~Interp() {
    if (archive.file != nullptr) std::fclose(archive.file);
}

// The table is static because interp.hooks keeps its address. It has no on_error hook, so by
// default a failed line calls nothing further.
const InterpHooks& default_hooks() {
    static const InterpHooks hooks{&hook_miss, &hook_miss, nullptr};
    return hooks;
}

void interp_init(Interp& interp, const char* archive_name, const char* search_path) {
    interp.hooks = &default_hooks();
    interp.archive_name = archive_name != nullptr ? archive_name : "";
    interp.search_path = search_path != nullptr ? search_path : "";
    interp.polygon = std::make_unique<unsigned char[]>(kPolygonRecordSize);
    interp.console_attached = false;
    interp.argc = 0;
    interp.next_arg = 0;
    interp.line.reset();
    interp.current_node = nullptr;
    interp.skip_depth = 0;
    interp.scripts_opened = 0;
    interp.archive_mode = false;
    interp.print_callback = nullptr;
    interp.reader = nullptr;
    interp.saved.clear();
    // The file has to be closed before the fresh Reader overwrites the pointer, or a second
    // interp_init would leak the handle.
    if (interp.archive.file != nullptr) std::fclose(interp.archive.file);
    interp.archive = Reader{};
    interp.archive.end_offset = -1;
    interp.archive_header[0] = interp.archive_header[1] = 0;
    interp.archive_count = 0;
    interp.archive_entries.clear();
    interp.archive_size = 0;
    interp.archive_path.clear();
    interp.macros.clear();
    interp.macro_index.clear();
    interp.variables.clear();
}

// With both default hooks, a word the engine table does not know either reaches three misses, the
// number execute_line reports as a bad command.
bool hook_miss(Interp& interp, const char*) {
    ++interp.misses;
    return true;
}

void count_miss(Interp& interp) {
    ++interp.misses;
}

// Runs `name` to its end, nested or outermost. The reader current on entry is put back before the
// return, so the calling script goes on with its next line.
bool run_script(Interp& interp, const char* name) {
    // Only the outermost call resets the counters. If nested calls did so too, a script that
    // sources itself would get a new allowance each time.
    const bool outermost = interp.reader == nullptr && interp.saved.empty();
    if (outermost) {
        interp.run_lines = 0;
        interp.run_bytes = 0;
        interp.run_scripts = 0;
        interp.run_overrun = false;
        interp.run_refusals = 0;
        interp.run_name = name != nullptr ? name : "";
    }
    if (interp.run_overrun) return false;
    // Differs from the old game: a script that sources others had no bound in
    // all, so a fan-out of sources held a load for good and filled the disk
    // with refusals; past the bound the whole outermost script stops.
    if (++interp.run_scripts > kMaxScriptsPerRun) {
        std::printf("kv3: interp: %s stopped: more than %zu scripts run for one script (at %s)\n",
                    interp.run_name.c_str(), kMaxScriptsPerRun, name != nullptr ? name : "");
        std::fflush(stdout);
        interp.run_overrun = true;
        return false;
    }
    // All archive scripts share the one archive Reader, so a nested one moves its file position
    // and may replace its end offset and name. These are saved by value, since the pointer alone
    // would not bring them back.
    if (interp.reader != nullptr) {
        Reader* r = interp.reader;
        const long at = r->file != nullptr ? std::ftell(r->file) : 0;
        interp.saved.push_back(
            {r, static_cast<std::int32_t>(at < 0 ? 0 : at), interp.archive_mode, r->end_offset, r->name});
    }
    bool found = false;
    std::unique_ptr<Reader> loose;
    // The archive is tried when the switch is on and it opens and holds the script; otherwise the
    // loose file is tried. find_archive_script makes the archive's reader current, which the read
    // loop below relies on.
    if (name != nullptr && interp_globals().compiled_scripts != 0 && open_archive(interp) &&
        find_archive_script(interp, name)) {
        found = true;
        interp.archive_mode = true;
    } else {
        std::FILE* file = name != nullptr ? korv3::open_game_file(name, "rb") : nullptr;
        ++interp.scripts_opened;
        // Differs from the old game: a script is text a person writes, so one
        // beyond the cap of such texts is refused before a line of it runs
        // (the game's scripts are a few KiB; a huge one would hold the load for
        // good, each of its zero bytes an empty line).
        if (std::uint64_t size = 0;
            file != nullptr && platform::open_file_size(file, size) && size > platform::kMaxTextFileBytes) {
            const std::string found_at = korv3::find_game_file(name);
            std::printf("%s\n", platform::too_large_line(found_at.empty() ? name : found_at,
                                                         platform::kMaxTextFileBytes, "a script")
                                    .c_str());
            std::fflush(stdout);
            std::fclose(file);
            file = nullptr;
        }
        if (file != nullptr) {
            loose = std::make_unique<Reader>();
            loose->file = file;
            // This pointer is borrowed from `loose`, which dies with this call, so interp.reader
            // is replaced before the return.
            interp.reader = loose.get();
            interp.archive_mode = false;
            found = true;
        }
    }
    if (found) {
        // The reference stays with this script's own reader while a nested script changes
        // interp.reader.
        Reader& reader = *interp.reader;
        std::vector<char> text;
        text.reserve(1024);
        for (;;) {
            const std::uint64_t before = reader.consumed;
            const bool more = read_script_file(interp, reader, text);
            // Differs from the old game: only lines that held a command were
            // counted, so a script of empty lines, comments or zero bytes (or
            // one such sourced many times) held the load for good; every line
            // read counts, with its bytes, and so does the run's own limit.
            if (stop_run_here(interp, reader.consumed - before, name)) break;
            // The line runs before `more` is looked at, because a last line without LF arrives
            // with false. At the end of an archive script argc is 0, so this extra pass runs no
            // command. Archive lines pass empty text, as their words are in argv already.
            const bool go = execute_line(interp, reader.text_mode ? text.data() : "");
            if (!more || !go || interp.run_overrun) break;
        }
        interp.archive_mode = false;
        // Only a loose file is closed here; the archive's file stays open for the next script.
        if (loose) std::fclose(loose->file);
    }
    // The entry pushed above is taken off again whether or not a script was found. The seek
    // matters for the archive, whose file a nested archive script has moved.
    if (!interp.saved.empty()) {
        SavedReader saved = std::move(interp.saved.back());
        interp.saved.pop_back();
        interp.reader = saved.reader;
        if (saved.reader->file != nullptr) std::fseek(saved.reader->file, saved.position, SEEK_SET);
        saved.reader->end_offset = saved.end_offset;
        saved.reader->name = std::move(saved.name);
        interp.archive_mode = saved.archive_mode;
    } else {
        interp.reader = nullptr;
    }
    // The first refusal has had its own message, so five refusals print "4 more" here.
    if (outermost && interp.run_refusals > 1) {
        std::printf("kv3: interp: %s: %zu more sources refused as the first\n", name != nullptr ? name : "",
                    interp.run_refusals - 1);
        std::fflush(stdout);
    }
    // An overrun turns only the outermost answer to false; a nested script that was found still
    // answers true, and its callers stop by the flag.
    return found && !(outermost && interp.run_overrun);
}

// In archive mode `line` is left alone, and the words go straight into interp.line and argv.
bool read_script_file(Interp& interp, Reader& reader, std::vector<char>& line) {
    if (reader.text_mode) return read_text_line(reader, line);
    return read_record(interp, reader);
}

// Splits a private copy in place. A separator ends one token, then white space is skipped but
// commas are not, so "a,,b" and "a , b" both give "a", "", "b", while "a  b" gives two tokens. A
// blank or comment line gives argc 0.
void tokenize(Interp& interp, const char* text) {
    interp.argc = 0;
    interp.next_arg = 1;
    const std::size_t length = std::strlen(text);
    interp.line = std::make_unique<char[]>(length + 1);
    char* p = interp.line.get();
    std::memcpy(p, text, length + 1);
    // The cut falls at the first '#' wherever it stands, so no token can contain one.
    if (char* hash = std::strchr(p, '#')) *hash = '\0';
    // Tokens past the sixteenth are dropped without a message.
    auto record = [&interp](const char* token) {
        if (interp.argc < kMaxTokens) interp.argv[interp.argc++] = token;
    };
    while (is_white(*p)) ++p;
    for (;;) {
        char* sep = std::strpbrk(p, ", \t\n");
        if (sep == nullptr) break;
        record(p);
        // The separator is kept before the zero overwrites it, since a line end has to stop the
        // loop.
        const char kind = *sep;
        *sep = '\0';
        p = sep + 1;
        if (kind == '\n') break;
        while (is_white(*p)) ++p;
    }
    // Takes the last token when no separator follows it, as when the text has no LF or a comment
    // was cut off right behind the word.
    if (*p != '\0') record(p);
}

// Runs one line through the stages in order. It can be entered again from within a command that
// sources a script, which is why its words and its expansion mark are locals.
bool execute_line(Interp& interp, const char* text) {
    if (text == nullptr) return false;
    interp.quit = false;
    interp.error = false;
    interp.misses = 0;
    // In archive mode read_record has filled argv, and splitting the empty text here would wipe
    // it.
    if (!interp.archive_mode) tokenize(interp, text);
    // This line's words live as long as it runs, and no longer: the lines of a
    // script it sources come and go with their own.
    const std::unique_ptr<char[]> words = std::move(interp.line);
    // Marks where this line's expansions begin, so the end of a nested line drops its own and
    // leaves those the outer line still uses.
    const std::size_t expansions_before = interp.expansions.size();
    ++interp.depth;
    if (interp.argc != 0) {
        const char* word = interp.argv[0] != nullptr ? interp.argv[0] : "";
        // False means the preprocessor took the line or is skipping it, so neither the hooks nor
        // the engine see it.
        if (expand_macros(interp, word)) {
            interp.next_arg = 1;
            const InterpHooks& hooks = interp.hooks != nullptr ? *interp.hooks : default_hooks();
            // A missing hook counts as a miss, so that the total can still reach three without an
            // owner's hook.
            const bool go =
                hooks.pre_command != nullptr ? hooks.pre_command(interp, word) : hook_miss(interp, word);
            if (go) {
                // Each stage starts again at the first argument, whatever the stage before it has
                // read.
                interp.next_arg = 1;
                run_engine_command(interp, word);
                interp.next_arg = 1;
                if (hooks.post_command != nullptr)
                    hooks.post_command(interp, word);
                else
                    hook_miss(interp, word);
                // Three misses mean that the pre-command hook, the engine table and the
                // post-command hook each passed on the word; one stage that knows it keeps the
                // count below that.
                if (interp.misses == 3)
                    print(interp, "BadCommand (%s): %s", word, interp.archive_mode ? "" : text);
            }
        }
        const InterpHooks& hooks = interp.hooks != nullptr ? *interp.hooks : default_hooks();
        // This also runs for a line the pre-command hook or the preprocessor consumed, if it
        // printed an error.
        if (interp.error && hooks.on_error != nullptr) hooks.on_error(interp, word);
    }
    while (interp.expansions.size() > expansions_before) interp.expansions.pop_back();
    // Only the outermost line brings the depth back to 0, so the count of sourced scripts covers
    // all that one such line started.
    if (--interp.depth == 0) {
        interp.expansions.clear();
        interp.sourced = 0;
    }
    return !interp.quit;
}

// The cursor moves even past the last argument, so repeated calls keep giving null. The text is
// valid until the current line ends.
const char* next_text(Interp& interp) {
    const std::uint32_t i = interp.next_arg++;
    if (i >= interp.argc || i >= kMaxTokens || interp.argv[i] == nullptr) return nullptr;
    return expand_text(interp, interp.argv[i]);
}

// The fallback serves for a missing argument only; a word other than "on" or "true", "1" included,
// is false.
bool next_bool(Interp& interp, bool fallback) {
    const char* text = next_text(interp);
    if (text == nullptr) return fallback;
    return compat::stricmp_ascii(text, "on") == 0 || compat::stricmp_ascii(text, "true") == 0;
}

// As in next_int, the fallback stands for a missing argument, not for text that is no number.
float next_float(Interp& interp, float fallback) {
    const char* text = next_text(interp);
    if (text == nullptr) return fallback;
    return static_cast<float>(compat::strtod(text));
}

std::int32_t next_int(Interp& interp, std::int32_t fallback) {
    const char* text = next_text(interp);
    if (text == nullptr) return fallback;
    return compat::atoi_plain(text);
}

// Differs from the old game: each expansion keeps its own text until the line ends (one shared buffer made
// "set %A% %B%" store the second value under both names).
const char* expand_text(Interp& interp, const char* text) {
    if (text == nullptr) return nullptr;
    const char* first = std::strchr(text, '%');
    // With fewer than two percent signs there is nothing to replace, and the caller gets its own
    // pointer back without a copy.
    if (first == nullptr || std::strchr(first + 1, '%') == nullptr) return text;
    std::string out;
    const char* p = text;
    // What lies past the longest result is never built: a long macro
    // expanded many times in one word would otherwise take gigabytes first.
    const auto add = [&out](const char* from, std::size_t length) {
        // The size never exceeds kMaxExpansion, so the subtraction cannot wrap, and a full result
        // adds 0 characters.
        out.append(from, std::min(length, kMaxExpansion - out.size()));
    };
    // With A set to 1, "x%A%y%" adds "x" and "1", finds no partner for the last sign and leaves
    // "y%" to the tail, giving "x1y%". An unknown name adds nothing, and signs inside a value are
    // not expanded again.
    while (out.size() < kMaxExpansion) {
        const char* open = std::strchr(p, '%');
        if (open == nullptr) break;
        const char* close = std::strchr(open + 1, '%');
        if (close == nullptr) break;
        add(p, static_cast<std::size_t>(open - p));
        const std::string name(open + 1, close);
        if (const char* value = find_macro(interp, name.c_str())) add(value, std::strlen(value));
        p = close + 1;
    }
    if (out.size() < kMaxExpansion) add(p, std::strlen(p));
    // The deque does not move its strings when one is added at the end, so pointers from earlier
    // expansions stay valid.
    interp.expansions.push_back(std::move(out));
    return interp.expansions.back().c_str();
}

// The index maps a name to its position in `macros`. A new name gets the size before the push,
// which is where the push puts it; erasing or reordering entries would break the mapping.
bool set_macro(Interp& interp, const char* name, const char* value) {
    if (name == nullptr || value == nullptr) return false;
    // Differs from the old game: macros were looked up one after another, so
    // a script that sets many and expands them in long words held the load
    // for minutes within its bounds of lines and bytes.
    const auto [at, added] = interp.macro_index.try_emplace(name, interp.macros.size());
    if (!added) {
        interp.macros[at->second].value = value;
        return true;
    }
    interp.macros.push_back({name, value});
    return true;
}

void define(Interp& interp, const char* name) {
    set_macro(interp, name, "true");
}

// The macro stays defined with the text "false", so find_macro still finds it and %NAME% expands
// to "false".
void undefine(Interp& interp, const char* name) {
    set_macro(interp, name, "false");
}

// Only the exact text "true" counts; an unset macro or one set to "on" is not true.
bool is_true(const Interp& interp, const char* name) {
    const char* value = find_macro(interp, name);
    return value != nullptr && std::strcmp(value, "true") == 0;
}

// The pointer goes stale when this macro is set again or a new one makes the vector grow, so copy
// the text before setting macros.
const char* find_macro(const Interp& interp, const char* name) {
    if (name == nullptr) return nullptr;
    const auto at = interp.macro_index.find(name);
    return at != interp.macro_index.end() ? interp.macros[at->second].value.c_str() : nullptr;
}

// Keeps the owner's pointer, not a copy, so the storage has to outlive the registration. A known
// name gets the new pointer and keeps its first type.
bool register_variable(Interp& interp, const char* name, std::int32_t type, void* value) {
    if (name == nullptr || value == nullptr) return false;
    for (Variable& v : interp.variables) {
        if (v.name == name) {
            v.value = value;
            return true;
        }
    }
    interp.variables.push_back({name, type, value});
    return true;
}

// The result points into the vector, and registering another variable may invalidate it.
const Variable* find_variable(const Interp& interp, const char* name) {
    if (name == nullptr) return nullptr;
    for (const Variable& v : interp.variables) {
        if (v.name == name) return &v;
    }
    return nullptr;
}

void print_variable(Interp& interp, const Variable& variable) {
    switch (variable.type) {
        case kVarInt:
            print(interp, "%s = (int) %d", variable.name.c_str(),
                  *static_cast<const std::int32_t*>(variable.value));
            break;
        case kVarFloat:
            print(interp, "%s = (float) %f", variable.name.c_str(),
                  static_cast<double>(*static_cast<const float*>(variable.value)));
            break;
        case kVarText: {
            // For text the storage holds a char pointer, so it is read through one more level and
            // shows what the owner's pointer refers to now.
            const char* text = *static_cast<const char* const*>(variable.value);
            print(interp, "%s = (char*)\"%s\"", variable.name.c_str(), text != nullptr ? text : "");
            break;
        }
        default:
            break;
    }
}

// Without a callback the message is dropped; print_error still sets its flag in that case.
void vprint(Interp& interp, const char* format, va_list args) {
    if (interp.print_callback != nullptr) interp.print_callback(format, args);
}

void print(Interp& interp, const char* format, ...) {
    va_list args;
    va_start(args, format);
    vprint(interp, format, args);
    va_end(args);
}

void print_error(Interp& interp, const char* format, ...) {
    interp.error = true;
    va_list args;
    va_start(args, format);
    vprint(interp, format, args);
    va_end(args);
}

// A line without words compares as the empty text, so the stored pointers of an earlier line are
// not read.
bool is_command(const Interp& interp, const char* name) {
    const char* word = interp.argc != 0 && interp.argv[0] != nullptr ? interp.argv[0] : "";
    return name != nullptr && std::strcmp(word, name) == 0;
}

// Checks the node first and then the arguments, and prints just the first problem. With node_class
// 0 the node is ignored and may be null.
bool check_keyword(Interp& interp, std::uint32_t needed, std::uint32_t node_class, const void* node) {
    const char* word = interp.argc != 0 && interp.argv[0] != nullptr ? interp.argv[0] : "";
    if (node_class != 0) {
        if (node == nullptr) {
            print_error(interp, "Interp: keyword [%s] has NULL node to work with", word);
            return false;
        }
        const auto* n = static_cast<const qcls::Node*>(node);
        if (n->class_type != node_class) {
            // The precision limits the read to kNameSize characters, so a name that fills its
            // field without a terminator prints correctly.
            print_error(interp, "Interp: keyword [%s] has node [%.*s] of class=%d, expected=%d", word,
                        static_cast<int>(qcls::kNameSize), n->name, static_cast<int>(n->class_type),
                        static_cast<int>(node_class));
            return false;
        }
    }
    // argc includes the command word. With needed 2, "set A" has argc 2, which is less than 3, and
    // the message says 2 required and 1 found.
    if (interp.argc < needed + 1) {
        print_error(interp, "Interp: keyword [%s] requires (%d) args, found (%d) args", word,
                    static_cast<int>(needed), static_cast<int>(interp.argc) - 1);
        return false;
    }
    return true;
}

// Prints the words as they were split, with macro names left unexpanded.
void echo_line(Interp& interp) {
    for (std::uint32_t i = 0; i < interp.argc; ++i)
        echo_print("%s ", interp.argv[i] != nullptr ? interp.argv[i] : "");
    echo_print("\n");
}

// Text beyond 2047 characters is cut off. The entry gets finished text, so nothing is formatted
// when none is bound.
void echo_print(const char* format, ...) {
    int (*entry)(const char*) = engine().print;
    if (entry == nullptr) return;
    char buffer[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    entry(buffer);
}

}  // namespace qint
