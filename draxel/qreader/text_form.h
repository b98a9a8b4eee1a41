#pragma once
// Reader data in its text form: a parenthesised list notation with ";"
// comments, quoted texts and the directives #ifdef, #else and #endif. Loose
// `.qrd` files, the loose files of mods and the mod tools' files are read
// into the same node trees as the binary form.

#include <cstdint>
#include <cstdio>
#include <string>

namespace qrdr {

struct Node;

// The deepest nesting of lists the text form builds, the root list counted
// (the same limit as the binary form's).
inline constexpr int kTextMaxDepth = 64;

// Reads a whole text file into a new root list (a one-node array of type 4
// from `new_nodes`; free it with `free_node`). Counts "(" and ")" over the whole
// file first (outside quoted parts and comments) and returns null, with the
// file rewound, when they differ. An empty file gives an empty root list.
Node* read_text_file(std::FILE* file);

// Reads items from the file's position up to the ")" that closes this level,
// the end of the file or a token that is too long, and returns a new list node
// holding them. Never null (short of running out of memory).
Node* parse_text(std::FILE* file);

// What `text_directive` tells its caller.
struct TextDirectiveResult {
    bool found_else = false;  // an #else met while skipping
    int stopped_at = EOF;     // the character the directive stopped at (EOF at the end of the file)
};

// Handles one directive. `current` is the "#" the caller has just read (any
// other character is handed back untouched); the directive's word starts at the
// file's position. `skipping` is false when the parser calls, true while a
// block is being skipped.
TextDirectiveResult text_directive(std::FILE* file, int current, bool skipping);

// Empty when the file's quotes and parentheses are well formed, else one
// message such as "line 3: a ')' with no '(' before it". Scans the file from
// its start and rewinds it in every case.
std::string check_text_syntax(std::FILE* file);

// The process-wide nesting counter of the directives (part of the reader's
// state); #ifdef raises it, #endif lowers it. The entry loader may reset it.
std::int64_t& text_directive_nesting();

}  // namespace qrdr
