#pragma once
// The interpreter of the old engine's scripts: plain text files of commands,
// one a line, or the same scripts already split into tokens in the compiled
// script archive. Each line is split into at most 16 tokens and passes the
// macro preprocessor, the owner's pre-command hook, the engine command table
// and the owner's post-command hook; a command none of the last three knows is
// reported as "BadCommand". Arguments may name macros between percent signs.
//
// Main thread only; one interpreter is not safe for concurrent use.

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace qint {

struct Interp;

// A hook of the owner, given the interpreter and the command word.
using InterpHook = bool (*)(Interp& interp, const char* command);

// The owner's table: the pre-command hook (true lets the line go on, false
// when it consumed the command), the post-command hook (its answer is not
// used) and the hook called at the end of a line that printed an error.
struct InterpHooks {
    InterpHook pre_command = nullptr;
    InterpHook post_command = nullptr;
    InterpHook on_error = nullptr;
};

struct Macro {
    std::string name;
    std::string value;
};

// Variable types.
inline constexpr std::int32_t kVarInt = 0;
inline constexpr std::int32_t kVarFloat = 1;
inline constexpr std::int32_t kVarText = 2;

struct Variable {
    std::string name;
    std::int32_t type = kVarInt;
    // The owner's storage (an int, a float or a char pointer).
    void* value = nullptr;
};

inline constexpr std::uint32_t kMaxTokens = 16;
// The longest record of the compiled archive.
inline constexpr std::uint32_t kMaxRecord = 0x100000;
// How deep scripts may source each other.
inline constexpr std::size_t kMaxSourceDepth = 32;
// How many scripts one outermost line may source in all, at any depth: a script
// that sources itself twice would otherwise run 2^32 times within the nesting cap.
inline constexpr std::size_t kMaxSourcedScripts = 1024;
// What one outermost script may read in all, its sourced scripts included:
// every line read counts (empty lines, comments and zero bytes too) and every
// byte of them. A world's load reads a few thousand lines, some hundred KiB,
// from a few dozen scripts, so a script past any figure is a loop of sources or
// a file of nothing that would hold the load for good.
inline constexpr std::size_t kMaxLinesPerRun = 250000;
inline constexpr std::uint64_t kMaxBytesPerRun = std::uint64_t{16} << 20;
inline constexpr std::size_t kMaxScriptsPerRun = 4096;
// The longest result of expand_text.
inline constexpr std::size_t kMaxExpansion = 4095;

inline constexpr std::uint32_t kArchiveMagic = 0x08971119;
inline constexpr std::uint32_t kArchiveVersion = 7;
inline constexpr std::uint32_t kArchiveMaxCount = 0xFFFFF;
inline constexpr std::size_t kArchiveEntrySize = 128;

// A script being read.
struct Reader {
    std::FILE* file = nullptr;
    bool text_mode = true;
    bool at_end = false;
    bool failed = false;
    // -1 for no limit, else the file offset where this script's data ends.
    std::int32_t end_offset = -1;
    // Bytes taken from the file so far.
    std::uint64_t consumed = 0;
    // Empty for loose files; "<archive>: script <name>" in the archive.
    std::string name;
    bool broken = false;
};

struct SavedReader {
    Reader* reader = nullptr;
    std::int32_t position = 0;
    bool archive_mode = false;
    std::int32_t end_offset = -1;
    std::string name;
};

// One entry of the compiled archive's table.
struct ArchiveEntry {
    char name[120] = {};
    std::uint32_t time = 0;
    std::uint32_t offset = 0;
};

// The material and polygon record of 488 bytes the Matl and ModelPolygon
// commands fill.
inline constexpr std::size_t kPolygonRecordSize = 488;

struct Interp {
    const InterpHooks* hooks = nullptr;
    // Set by a console that attached itself.
    bool console_attached = false;
    std::uint32_t argc = 0;
    std::uint32_t next_arg = 0;
    // Set by print_error during the current line.
    bool error = false;
    // How many stages failed to know the current command.
    std::int32_t misses = 0;
    // Set by the "Quit" directive.
    bool quit = false;
    // The line just read or tokenized; argv points into it. The line being
    // run takes it over for as long as it runs (so a line that sources a
    // script keeps its words while the script's own lines come and go).
    std::unique_ptr<char[]> line;
    const char* argv[kMaxTokens] = {};
    // In the order they were set (the "who" listing's); macro_index finds
    // each by its name, so a script of many macros costs no time per lookup.
    std::vector<Macro> macros;
    std::unordered_map<std::string, std::size_t> macro_index;
    std::vector<Variable> variables;
    // Printed messages go here; dropped when null.
    void (*print_callback)(const char* format, va_list args) = nullptr;
    std::string search_path;
    std::string archive_name;
    // The compiled archive (its file stays open once found).
    Reader archive;
    std::uint32_t archive_header[2] = {};
    std::int32_t archive_count = 0;
    std::vector<ArchiveEntry> archive_entries;
    std::int32_t archive_size = 0;
    std::string archive_path;
    bool archive_mode = false;
    Reader* reader = nullptr;
    std::vector<SavedReader> saved;
    std::unique_ptr<unsigned char[]> polygon;
    // run_script calls that looked for a loose file.
    std::int32_t scripts_opened = 0;
    // The preprocessor's conditional-block state.
    std::int32_t skip_depth = 0;
    // The scene node (or other object) the node commands act on.
    void* current_node = nullptr;
    // The owner's pointer (the game keeps its current mech there).
    void* user = nullptr;
    // Nesting of execute_line.
    std::int32_t depth = 0;
    // Scripts sourced since the outermost line began.
    std::size_t sourced = 0;
    // Lines and bytes read and scripts opened since the outermost script
    // began, and whether that script went past kMaxLinesPerRun,
    // kMaxBytesPerRun, kMaxScriptsPerRun or the run's wall-clock limit (then
    // every script of it stops and the outermost run_script answers false).
    std::size_t run_lines = 0;
    std::uint64_t run_bytes = 0;
    std::size_t run_scripts = 0;
    bool run_overrun = false;
    std::string run_name;
    // Sources refused since the outermost script began: the first is said,
    // the others counted and said in one line at its end.
    std::size_t run_refusals = 0;
    // Argument expansions, each kept until the line that made it ends.
    std::deque<std::string> expansions;

    Interp();
    ~Interp();
    Interp(const Interp&) = delete;
    Interp& operator=(const Interp&) = delete;
};

// The default table: both command hooks add a miss and let the line go on.
const InterpHooks& default_hooks();

// Sets the interpreter up with its archive and search path and the default
// hooks, and empties everything else.
void interp_init(Interp& interp, const char* archive_name, const char* search_path);

// Adds one miss and lets the line go on.
bool hook_miss(Interp& interp, const char* command);
void count_miss(Interp& interp);

// Runs a whole script; false when no script of that name could be opened, or
// when the outermost script with what it sourced ran past its bound or the
// run's wall-clock limit (said once).
bool run_script(Interp& interp, const char* name);
// Runs one line; false when the line set `quit` (or the text is null).
bool execute_line(Interp& interp, const char* text);
// The next line (text mode) or record (archive mode) of the current script
// into `line` (text mode); false at the end.
bool read_script_file(Interp& interp, Reader& reader, std::vector<char>& line);
// Fills line, argv and argc from a text line.
void tokenize(Interp& interp, const char* text);

// The compiled archive: opened once, then kept.
bool open_archive(Interp& interp);
// Makes the archive's reader current at the script's records; false when the
// archive does not hold a usable copy.
bool find_archive_script(Interp& interp, const char* name);

// Argument readers (the token at next_arg, macros expanded; advance).
const char* next_text(Interp& interp);
bool next_bool(Interp& interp, bool fallback);
float next_float(Interp& interp, float fallback);
std::int32_t next_int(Interp& interp, std::int32_t fallback);
// %NAME% replaced by the macro's value; the result lives until the
// outermost line ends.
const char* expand_text(Interp& interp, const char* text);

bool set_macro(Interp& interp, const char* name, const char* value);
void define(Interp& interp, const char* name);
void undefine(Interp& interp, const char* name);
bool is_true(const Interp& interp, const char* name);
// The macro's value, or null.
const char* find_macro(const Interp& interp, const char* name);

bool register_variable(Interp& interp, const char* name, std::int32_t type, void* value);
const Variable* find_variable(const Interp& interp, const char* name);
void print_variable(Interp& interp, const Variable& variable);

// Prints through the message output.
void print(Interp& interp, const char* format, ...) __attribute__((format(printf, 2, 3)));
void vprint(Interp& interp, const char* format, va_list args);
// Sets the line's error flag, then prints.
void print_error(Interp& interp, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The first token (the empty text when there is none) equals `name`.
bool is_command(const Interp& interp, const char* name);
// A node of the class (when `node_class` is not 0) and at least `needed`
// arguments; prints what is wrong and answers false otherwise.
bool check_keyword(Interp& interp, std::uint32_t needed, std::uint32_t node_class, const void* node);
// Prints every token of the line, each followed by a space, then a line end,
// through echo_print.
void echo_line(Interp& interp);
// Hands the formatted text to the API table's print entry when bound.
void echo_print(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The macro preprocessor: false when the line was a directive (or lies
// inside a skipped block).
bool expand_macros(Interp& interp, const char* command);
bool eval_condition(Interp& interp);
bool starts_with(const char* word, const char* name, std::size_t length);
bool same_text(const char* word, const char* name);

// The engine command table (always true).
bool run_engine_command(Interp& interp, const char* command);

}  // namespace qint
