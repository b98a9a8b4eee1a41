/*
 * Checks two text helpers with tables of input and expected result: the lookup of a file's digest
 * in a list of checksums, and the turning of Markdown release notes into plain lines. Neither
 * helper reports errors: a lookup that finds nothing gives an empty string, and notes made of
 * blanks give an empty list. Every row's input is also passed to save_seed under its row name, so
 * names have to stay distinct within a table.
 */
#include "tolvek/updater/release_texts.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/testing.h"

namespace {

using tolvek::release_notes_lines;
using tolvek::sha256sums_lookup;

const std::string kLower = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
// The same digits as kLower in capitals. Rows that put this in and expect kLower show that the
// digest comes back in small letters.
const std::string kUpper = "0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF";
// Well formed as a digest, so the rows that use it turn on the order of lines or the file name and
// not on a bad digest.
const std::string kOther = std::string(64, 'e');

TEST(Sha256Sums, LinesThatNameTheFile) {
    struct Case {
        const char* name;
        std::string sums;
        std::string digest;
    };
    // A line counts when it has 64 hex digits, one blank, at most one mark (a second blank or a
    // star) and then exactly the name. With two stars the second belongs to the name, so
    // "*kv3.zip" does not match; substr(1) leaves 63 digits, one too few.
    const std::vector<Case> cases = {
        {"binary_mark_upper", kUpper + " *kv3.zip\n", kLower},
        {"text_mode", kLower + "  kv3.zip", kLower},
        {"plain", kLower + " kv3.zip\n", kLower},
        {"crlf", "x\r\n" + kLower + " kv3.zip\r\n", kLower},
        {"tab", kLower + "\tkv3.zip\n", ""},
        {"dot_slash", kLower + " ./kv3.zip\n", ""},
        {"other_case", kLower + " KV3.zip\n", ""},
        {"trailing_blank", kLower + " kv3.zip \n", ""},
        {"first_wins", kLower + " kv3.zip\n" + kOther + " kv3.zip\n", kLower},
        {"no_name", kLower + " \n", ""},
        {"short_digest", kLower.substr(1) + " kv3.zip\n", ""},
        {"not_hex", std::string(64, 'g') + " kv3.zip\n", ""},
        {"two_marks", kLower + " **kv3.zip\n", ""},
        {"after_others", kOther + " other.zip\n\n" + kUpper + " kv3.zip", kLower},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sha256sums_lookup(c.sums, "kv3.zip"), c.digest) << c.name;
        kv3test::save_seed("fuzz_release_texts", std::string("sums-") + c.name, c.sums);
    }
}

TEST(ReleaseNotes, MarkdownBecomesPlainLines) {
    struct Case {
        const char* name;
        std::string notes;
        std::vector<std::string> lines;
    };
    const std::string bullet = "\xE2\x80\xA2 ";
    // Blank lines at both ends go and a run between texts becomes one, but a heading of marks
    // alone still gives its own empty line. Indents of two and of eight blanks both come out as
    // four, so nesting has one level. A star or underscore between letters or digits stays, as in
    // "2*3", while a free-standing star goes and leaves its two blanks: "a * b" becomes "a  b".
    const std::vector<Case> cases = {
        {"mixed",
         "## What is new\n\n- first item\n  - second item\n* see [the notes](https://x/y) here\n",
         {"What is new", "", bullet + "first item", "    " + bullet + "second item", bullet + "see the notes here"}},
        {"blank_runs", "\n\n one\n\n \t\n\nTwo\n\n\n", {"one", "", "Two"}},
        {"marks", "snake_case_name 2*3 _word_ *word* **word** a * b `code`",
         {"snake_case_name 2*3 word word word a  b code"}},
        {"heading_tab", "#\tTitle", {"\tTitle"}},
        {"marks_only", "###\n\nnext", {"", "", "next"}},
        {"deep_indent", "        - deep", {"    " + bullet + "deep"}},
        {"not_items", "-x\n*\n1. one\n> quote", {"-x", "", "1. one", "> quote"}},
        {"crlf", "a\r\n\r\nb\r", {"a", "", "b"}},
        {"link_unclosed", "[a](b and [c] d", {"[a](b and [c] d"}},
        {"link_text_kept", "[**x_**](u)", {"**x_**"}},
        {"bracket_last", "a [", {"a ["}},
        {"edge_marks", "_a a_ *", {"a a "}},
        {"blanks_only", "\n \n\t\n", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(release_notes_lines(c.notes), c.lines) << c.name;
        kv3test::save_seed("fuzz_release_texts", std::string("notes-") + c.name, c.notes);
    }
}

}  // namespace
