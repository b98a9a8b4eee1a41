#pragma once
// Saved games. A save is a `.qbd` archive in which every engine module with
// state to keep writes its own named entries: the modules register a section
// once (save callback, load callback, order number); saving writes a header
// entry and lets each section write its items in order; loading checks the
// header and hands every entry back to the section that wrote it.
//
// File layout: the entry "qSaveHeader" (8 bytes: int32 8, then int32 the save
// number, little-endian), then one entry per item named "section/item"
// (formatted into 80 bytes, stored cut to the archive's 64-byte name field),
// sections in ascending order, each section's items in the order written.
//
// One save state per process, used from the game thread only. Every call does
// nothing, or answers false or null, while the state does not exist. Results
// are the only report: nothing is printed.

#include <cstdint>
#include <cstdio>

namespace qsave {

struct State;  // the process-wide save state, made by `init`
struct Section;

// Called during `save` for the section to add its items with `Section::write`
// or `Section::write_file`.
using SaveCallback = void (*)(Section& section, void* user);
// Called during `load` for each of the section's entries. `data` belongs to the
// save state and is reused for the next entry: the callback copies what it keeps.
using LoadCallback = void (*)(Section& section, const char* item, const void* data, std::uint32_t length,
                              void* user);

// One registered section, as the callbacks receive it.
struct Section {
    State* state = nullptr;
    const char* name = nullptr;  // the caller's own string, not copied
    SaveCallback save = nullptr;
    LoadCallback load = nullptr;
    std::int32_t order = 0;  // saved in ascending order; equal orders in registration order
    void* user = nullptr;

    // Adds the entry "name/item" with `length` bytes of `data` to the save being
    // written. Ignored outside a save callback; a failed write makes `save` false.
    void write(const char* item, const void* data, std::uint32_t length);

    // Flushes `file`, adds all of it, from its start, as the entry "name/item",
    // then closes every temporary file handed out (see `temp_file`).
    void write_file(std::FILE* file, const char* item);
};

// Creates the save state with no sections (nothing when it exists already).
void init();
// Frees the load buffer, the archive record, the sections and the state; the
// temporary files still open are closed first.
void shutdown();

// Appends a section; a null name, or a name already registered (compared
// exactly), is ignored. `name` must outlive the registration.
void register_section(const char* name, SaveCallback save, LoadCallback load, std::int32_t order, void* user);

// Writes the save archive at `path` (a game path, opened through the archive's
// game-file opener) with the save number `number`. False without a state, while
// another save or load runs, or when the archive cannot be created or written.
bool save(const char* path, std::int32_t number);

// Reads the save archive at `path`, handing each entry "section/item" to its
// registered section's load callback in file order. With `expected` other than
// -1 the header's number must equal it (a missing or malformed header counts as
// -1), else false without any callback. False when the archive does not open,
// and false without any callback, with one line on standard error, when a
// record lies outside the archive's data (a negative offset, or bytes past the
// data end).
bool load(const char* path, std::int32_t expected);

// A new temporary file opened for reading and writing: the C library's
// `tmpfile`, or when that fails a file "kv3-entry-<unique>.tmp" in the system's
// temporary folder, removed when closed. Remembered until `close_temp_files`.
// Null when none can be made.
std::FILE* temp_file();

// `temp_file` holding `length` bytes of `data`, flushed and rewound. Null when
// no temporary file can be made or written.
std::FILE* data_to_temp_file(const void* data, std::uint32_t length);

// Closes every remembered temporary file (removing those made by name) and
// forgets them.
void close_temp_files();

// For tests: replaces the C library's `tmpfile` used by `temp_file` (null
// restores it), so that the named fallback can be exercised.
void set_tmpfile_for_tests(std::FILE* (*make)());

}  // namespace qsave
