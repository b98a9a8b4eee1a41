#pragma once

// The modding reference: every key of every file a mod can change, with its
// type, what the game takes when it is absent, its limits and what it does,
// as one Markdown document (kv3 --reference FILE). Wholly constant text: it
// reads nothing at run time, so two runs give the same bytes.

#include <string>
#include <string_view>
#include <vector>

namespace korv3 {

// One key of a page. The texts are the program's constants, referred to and
// not copied.
struct ReferenceRow {
    std::string_view in;  // where in the file it is read; empty for the top level
    std::string_view key;
    std::string_view type;
    std::string_view when_absent;
    std::string_view limits;  // may be empty
    std::string_view what;
    bool unchecked = false;  // no shipped mission reaches this read
};

// One file (or family of files) a mod can change.
struct ReferencePage {
    std::string_view key;  // the page's identifier; not printed
    std::string_view title;
    std::string_view where;
    std::string_view read_by;
    std::string_view syntax;
    std::vector<ReferenceRow> rows;
    // Blocks whose items are names a world or a modder gives rather than
    // keys, ";" between; null when there are none. Not printed.
    const char* record_blocks = nullptr;
    bool keys_only = false;  // printed as one "Keys:" line instead of a table
};

// The page builders, one per page, numbered in the document's order (1 to
// 22): each fills the page given and returns it.
inline constexpr int kReferencePageCount = 22;
template <int N>
ReferencePage& modding_reference_page(ReferencePage& page);

// The 22 pages in the document's order, built on the first call.
const std::vector<ReferencePage>& modding_reference_pages();

// The whole document, lines ended by a line feed alone.
std::string write_modding_reference();

// One table cell: every "|" written "\|", an empty text "-".
std::string reference_cell(std::string_view text);

}  // namespace korv3
