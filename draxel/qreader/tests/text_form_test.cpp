/*
 * Feeds short texts to the reader's public functions and compares what comes back with literal
 * expectations: the tree, the words on standard error, the file position and the directive
 * counter. Most tests go through read_with, which writes the bytes to a temporary file, runs one
 * reader on it and turns the tree into a string with dump, so a whole tree is compared in one
 * line. The directive counter is shared by all reads in the process, so the fixture zeroes it
 * before each test, and loops that depend on its exact value zero it again for each case.
 */
#include "draxel/qreader/text_form.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "draxel/qreader/node.h"
#include "testing/testing.h"

namespace {

// unique_ptr does not call its deleter for a null pointer, so fclose is not reached when tmpfile
// fails.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// A temporary file holding `bytes`, positioned at its start; also kept as a
// fuzz seed under `seed` when given.
File text_file(std::string_view bytes, const std::string& seed = {}) {
    // Without a name no seed is kept, which lets a test reuse a text that another test already
    // keeps.
    if (!seed.empty()) kv3test::save_seed("fuzz_qrd_text", seed, bytes);
    File f(std::tmpfile());
    EXPECT_TRUE(f);
    // EXPECT_TRUE only records the failure and goes on, so the null file has to be turned away
    // before fwrite uses it.
    if (!f) return f;
    // The size is passed explicitly because a case may hold a NUL byte, as nul_byte does; a string
    // write would stop there.
    EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f.get()), bytes.size());
    // Besides going back to the start, this is the positioning call that C requires between
    // writing to a stream and reading from it.
    std::rewind(f.get());
    return f;
}

// Frees a tree when its Tree leaves scope, also when a failed ASSERT returns from the test early.
struct TreeFree {
    void operator()(qrdr::Node* n) const { qrdr::free_node(n); }
};
using Tree = std::unique_ptr<qrdr::Node, TreeFree>;

// A compact, checked picture of a tree: lists in parentheses, whole numbers
// bare, decimals with an "f", texts in quotes. Every list array's count
// element and closing element are checked on the way.
std::string dump(const qrdr::Node& node) {
    char buf[64];
    switch (node.type) {
        case qrdr::kWhole:
            return std::to_string(node.value.i);
        case qrdr::kDecimal:
            // Nine significant digits tell any two floats apart, so rounding to float shows up:
            // 0.1 prints as 0.100000001f.
            std::snprintf(buf, sizeof buf, "%.9gf", static_cast<double>(node.value.f));
            return buf;
        case qrdr::kText:
            return "\"" + std::string(node.value.text) + "\"";
        case qrdr::kList: {
            // Element 0 holds a count that includes itself, the items follow, and a closing
            // element sits at index count. For (a b) the count is 3, the items are at 1 and 2, and
            // the closing element is at 3.
            const qrdr::Node* a = node.value.list;
            EXPECT_EQ(a[0].type, qrdr::kWhole);
            const std::int32_t count = a[0].value.i;
            EXPECT_GE(count, 1);
            std::string out = "(";
            for (std::int32_t i = 1; i < count; ++i) {
                if (i > 1) out += ' ';
                out += dump(a[i]);
            }
            EXPECT_EQ(a[count].type, qrdr::kNone);
            EXPECT_EQ(a[count].value.raw, 0u);
            return out + ")";
        }
        // The text parser builds only the four types above, so a "?" in a picture means a node was
        // filled in wrongly.
        default:
            return "?";
    }
}

// Counts list levels only: a text or number gives 0, an empty list 1, and the root of "(a (b)) "
// gives 3. It takes each count element on trust, unlike dump.
int depth_of(const qrdr::Node& node) {
    if (node.type != qrdr::kList) return 0;
    int deepest = 0;
    for (std::int32_t i = 1; i < node.value.list[0].value.i; ++i) {
        deepest = std::max(deepest, depth_of(node.value.list[i]));
    }
    return deepest + 1;
}

struct ReadResult {
    std::string tree;  // dump of the root, or "null"
    std::string err;   // what went to standard error
};

// Both parse_text and read_text_file fit `reader`, so one table can be run through either. The
// capture starts after the file is made and therefore holds nothing from the setup.
ReadResult read_with(qrdr::Node* (*reader)(std::FILE*), std::string_view bytes,
                     const std::string& seed = {}) {
    File f = text_file(bytes, seed);
    testing::internal::CaptureStderr();
    Tree root(reader(f.get()));
    // Braced initialisers are evaluated left to right, so the tree is dumped first and the capture
    // is closed after it. It must be closed here, as gtest allows only one capture of standard
    // error at a time.
    ReadResult r{root ? dump(*root) : "null", testing::internal::GetCapturedStderr()};
    return r;
}

class TextForm : public ::testing::Test {
protected:
    void SetUp() override { qrdr::text_directive_nesting() = 0; }
};

// `name` labels a failure and also names the seed. `err` is compared whole, so an empty one
// demands that the reader prints nothing.
struct Case {
    const char* name;
    // A std::string rather than a char pointer, so that a text can contain a NUL byte.
    std::string text;
    std::string tree;
    std::string err;
};

// The longest unquoted token that is accepted; one more character gives the "too long" line. Both
// strings stand before kCases because objects in one source file are initialised in order and the
// table copies them.
const std::string k256(256, 'x');
// What is left of a longer quoted text: the NUL stored at the closing quote takes the 256th place.
// That NUL counts towards the limit, so even one character after such a quote is too many.
const std::string k255q(255, 'q');

// Cases that read the same through read_text_file and parse_text (balanced).
const Case kCases[] = {
    {"types", "(a \"b c\" 3 4.5 -2 x1)\n", "((\"a\" \"b c\" 3 4.5f -2 \"x1\"))", ""},
    {"quoted_number", "\"5\" ", "(\"5\")", ""},
    {"empty_quoted", "\"\" ", "(\"\")", ""},
    {"saturate_up", "99999999999 ", "(2147483647)", ""},
    {"saturate_down", "-99999999999 ", "(-2147483648)", ""},
    {"exponent", "1e3 ", "(1000f)", ""},
    {"trailing_point", "5. ", "(5f)", ""},
    {"d_exponent", "1.5d2 ", "(150f)", ""},
    {"leading_point", "-.5 ", "(-0.5f)", ""},
    {"plus_sign", "+5 ", "(5)", ""},
    {"not_numbers", "1e - inf 0x10 1.2.3 ", "(\"1e\" \"-\" \"inf\" \"0x10\" \"1.2.3\")", ""},
    {"float_rounding", "0.1 ", "(0.100000001f)", ""},
    {"nul_byte", std::string("\0 ", 2), "(\"\")", ""},
    {"comment_joins", "abc;comment\ndef ", "(\"abcdef\")", ""},
    {"comment_line", "a ; (b) \"c\n d ", "(\"a\" \"d\")", ""},
    {"last_token_lost", "a b", "(\"a\")", ""},
    {"last_quoted_lost", "a \"b c\"", "(\"a\")", ""},
    {"last_before_paren", "(a b)", "((\"a\" \"b\"))", ""},
    {"white_space", "a\tb\vc\fd\re\nf g", "(\"a\" \"b\" \"c\" \"d\" \"e\" \"f\")", ""},
    {"nested", "(a (b) ()) ", "((\"a\" (\"b\") ()))", ""},
    {"root_items", "a 1 (b 2)", "(\"a\" 1 (\"b\" 2))", ""},
    {"empty", "", "()", ""},
    {"quote_keeps_all", "\"a (b) ;c\nd\" ", "(\"a (b) ;c\nd\")", ""},
    {"quote_in_token", "ab\"cd\"ef ", "(\"abcd\")", ""},
    {"quoted_digits", "12\"\"3 ", "(\"12\")", ""},
    {"hash_inside_token", "a#b ", "(\"a#b\")", ""},
    {"token_256", k256 + " ", "(\"" + k256 + "\")", ""},
    {"quoted_cut_255", "\"" + std::string(300, 'q') + "\" z ", "(\"" + k255q + "\" \"z\")", ""},
    {"quoted_cut_counts_prefix", "ab\"" + std::string(300, 'q') + "\" ",
     "(\"ab" + std::string(253, 'q') + "\")", ""},
    {"token_257", "a (b " + k256 + "y c) d ", "(\"a\" (\"b\") \"c\")", "token[" + k256 + "] too long\n"},
    {"after_quote_counts", "\"" + k255q + "\"x ", "()", "token[" + k255q + "] too long\n"},
    {"ifdef_skipped", "#ifdef X\n a (b)\n#endif\n c ", "(\"c\")", ""},
    {"ifdef_else", "#ifdef X\n a\n#else\n b\n#endif\n c ", "(\"b\" \"c\")", ""},
    {"ifdef_nested_in_skip", "#ifdef A\n a\n#ifdef B\n b\n#else\n c\n#endif\n d\n#else\n e\n#endif\n f ",
     "(\"e\" \"f\")", ""},
    {"ifdef_nested_in_else", "#ifdef A\n a\n#else\n b\n#ifdef B\n c\n#else\n d\n#endif\n e\n#endif\n f ",
     "(\"b\" \"d\" \"e\" \"f\")", ""},
    {"second_else_skips", "#ifdef A\n a\n#else\n b\n#else\n c\n#ifdef B\n#endif\n d\n#endif\n e ",
     "(\"b\" \"e\")", ""},
    {"ifdef_in_list", "(a #ifdef X\n (b)\n#endif\n c) ", "((\"a\" \"c\"))", ""},
    {"directive_in_comment", "#ifdef X\n ; #endif \n a\n#endif\n z ", "(\"a\" \"z\")", ""},
    {"directive_in_quote", "#ifdef X\n \"#else \" a \"\n#endif\n b ", "(\" a \" \"b\")", ""},
    {"unknown_directive", "#define x\n y ", "(\"x\" \"y\")", ""},
    {"upper_case_word", "#IFDEF x\n y ", "(\"x\" \"y\")", ""},
    {"bare_hash", "# a ", "(\"a\")", ""},
    {"directive_needs_space", "#endif(a) b ", "(\"b\")", ""},
};

// A token enters the list only when white space or a parenthesis follows, hence the trailing
// blanks in the table. In token_257 the long token ends the inner list at once, so the outer level
// reads on, takes c, and the ")" meant for the inner list closes the root; d is never reached.
TEST_F(TextForm, ParseTextReadsEveryCase) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        qrdr::text_directive_nesting() = 0;
        const ReadResult r = read_with(qrdr::parse_text, c.text, c.name);
        EXPECT_EQ(r.tree, c.tree);
        EXPECT_EQ(r.err, c.err);
    }
}

// Every text in the table has as many counted "(" as ")", which read_text_file demands before it
// parses. No seed name is given, since the parse_text test keeps the same texts.
TEST_F(TextForm, ReadTextFileReadsTheSameWhenBalanced) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        qrdr::text_directive_nesting() = 0;
        const ReadResult r = read_with(qrdr::read_text_file, c.text);
        EXPECT_EQ(r.tree, c.tree);
        EXPECT_EQ(r.err, c.err);
    }
}

TEST_F(TextForm, NodeTypesAndValuesAreExact) {
    File f = text_file("a \"\" 3 4.5 -2 1e3 \"5\" ");
    Tree root(qrdr::read_text_file(f.get()));
    ASSERT_TRUE(root);
    ASSERT_EQ(root->type, qrdr::kList);
    const qrdr::Node* a = root->value.list;
    // Seven items and the count element make 8. This is an ASSERT because the indexes below, up to
    // the closing element at 8, rely on it.
    ASSERT_EQ(a[0].value.i, 8);
    EXPECT_EQ(a[1].type, qrdr::kText);
    EXPECT_STREQ(a[1].value.text, "a");
    EXPECT_EQ(a[2].type, qrdr::kText);
    EXPECT_STREQ(a[2].value.text, "");
    EXPECT_EQ(a[3].type, qrdr::kWhole);
    EXPECT_EQ(a[3].value.i, 3);
    EXPECT_EQ(a[4].type, qrdr::kDecimal);
    // 4.5 and 1000 have exact binary forms, so plain equality is right here.
    EXPECT_EQ(a[4].value.f, 4.5f);
    EXPECT_EQ(a[5].type, qrdr::kWhole);
    EXPECT_EQ(a[5].value.i, -2);
    EXPECT_EQ(a[6].type, qrdr::kDecimal);
    EXPECT_EQ(a[6].value.f, 1000.0f);
    EXPECT_EQ(a[7].type, qrdr::kText);
    EXPECT_STREQ(a[7].value.text, "5");
    EXPECT_EQ(a[8].type, qrdr::kNone);
}

TEST_F(TextForm, StrayCloseAtTopEndsTheReading) {
    // The counts of (a))( are equal, so the file is read; the stray ")" ends it.
    EXPECT_EQ(read_with(qrdr::read_text_file, "(a))(", "stray_close").tree, "((\"a\"))");
    // parse_text does no counting first, so an unequal number of parentheses is no obstacle; the
    // ")" closes the root and b stays unread.
    EXPECT_EQ(read_with(qrdr::parse_text, "a ) b ").tree, "(\"a\")");
    File f = text_file("(a))(");
    // The syntax check follows the order of the parentheses and not just their totals, so it
    // reports a text that read_text_file accepts.
    EXPECT_EQ(qrdr::check_text_syntax(f.get()), "line 1: a ')' with no '(' before it");
}

TEST_F(TextForm, ReadTextFileRefusesUnbalancedFilesAndRewinds) {
    const struct {
        const char* text;
        bool refused;
    } cases[] = {
        {"(a b", true},
        {"a)", true},
        {"(a \")\" b) ", false},      // a quoted parenthesis does not count
        {"(a ; )\n b) ", false},      // nor one in a comment
        {"; x\r( a ) \n b ", false},  // the count ends a comment at a carriage return
        {"; x\r(\n b ", true},        // ... where the parser does not
        {"\"(", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        File f = text_file(c.text);
        // Counting from here would go wrong: after two characters "(a b" has no parenthesis left
        // and would pass as balanced.
        std::fseek(f.get(), 2, SEEK_SET);  // counted from the start whatever the position
        Tree root(qrdr::read_text_file(f.get()));
        EXPECT_EQ(root == nullptr, c.refused);
        if (c.refused) {
            // Only a refusal leaves the file at its start; an accepted file has been parsed and
            // the position has moved on.
            EXPECT_EQ(std::ftell(f.get()), 0);
        }
    }
    // The count sees one "(" and one ")" after the carriage return and lets the file through, but
    // for the parser the comment runs to the line feed and hides the whole list.
    EXPECT_EQ(read_with(qrdr::read_text_file, "; x\r( a ) \n b ").tree, "(\"b\")");
}

TEST_F(TextForm, ParseTextReadsFromThePosition) {
    File f = text_file("a b (c) d ");
    // Offset 5 is the c inside the parentheses. The first parse treats the ")" as the end of its
    // root and consumes it, so the second starts right behind it and finds only d.
    std::fseek(f.get(), 5, SEEK_SET);
    Tree inner(qrdr::parse_text(f.get()));
    EXPECT_EQ(dump(*inner), "(\"c\")");
    Tree rest(qrdr::parse_text(f.get()));
    EXPECT_EQ(dump(*rest), "(\"d\")");
}

TEST_F(TextForm, SixtyFourLevelsAreBuilt) {
    // The root list and 63 more.
    const std::string text = std::string(63, '(') + "x" + std::string(63, ')') + " y ";
    File f = text_file(text, "depth_64");
    testing::internal::CaptureStderr();
    Tree root(qrdr::read_text_file(f.get()));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_TRUE(root);
    EXPECT_EQ(depth_of(*root), 64);
    // The count element, the nested list and "y": the root goes on reading after the deep list
    // closes.
    EXPECT_EQ(root->value.list[0].value.i, 3);
}

TEST_F(TextForm, DeeperListIsDroppedWithOneLine) {
    // The 65th level holds x, a quoted ")" and a commented one; it is dropped
    // whole and the levels around it go on.
    const std::string text = std::string(64, '(') + "x \")\" ; )\n z" + std::string(64, ')') + " y (w) ";
    File f = text_file(text, "depth_65");
    testing::internal::CaptureStderr();
    Tree root(qrdr::read_text_file(f.get()));
    // The line comes once per dropped list, because everything inside it is stepped over without
    // being parsed.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "list nested more than 64 deep\n");
    ASSERT_TRUE(root);
    EXPECT_EQ(depth_of(*root), 64);
    const std::string picture = dump(*root);
    // The root and 63 lists stay open up to the innermost, which is empty because its only item
    // was dropped. Had the quoted or commented ")" been counted, the skipping would have ended
    // early and z would appear in the picture.
    EXPECT_EQ(picture, std::string(64, '(') + std::string(63, ')') + " \"y\" (\"w\"))");
}

TEST_F(TextForm, VeryDeepNestingDoesNotOverflowTheStack) {
    // Nothing closes these, so parse_text is used. Recursion stops at level 64, a plain loop runs
    // over the rest to the end of the file, and each open level then returns an empty or one-item
    // list.
    const std::string open(1000000, '(');
    ReadResult r = read_with(qrdr::parse_text, open);
    EXPECT_EQ(r.err, "list nested more than 64 deep\n");
    EXPECT_EQ(r.tree, std::string(64, '(') + std::string(64, ')'));

    ReadResult balanced =
        read_with(qrdr::read_text_file, std::string(100000, '(') + std::string(100000, ')'));
    EXPECT_EQ(balanced.err, "list nested more than 64 deep\n");
    EXPECT_EQ(balanced.tree, std::string(64, '(') + std::string(64, ')'));
    // Refused by the count, a million opened against none closed, before any parsing starts.
    EXPECT_EQ(read_with(qrdr::read_text_file, open).tree, "null");
}

TEST_F(TextForm, IfdefLeftOpenEndsAtTheEndOfTheFile) {
    const struct {
        const char* text;
        const char* tree;
    } cases[] = {
        {"a #ifdef X\n b (c) ", "(\"a\")"},
        {"a #ifdef X\n b\n#ifdef Y\n c\n#endif\n", "(\"a\")"},
        {"a #ifdef X\n b\n#endif", "(\"a\")"},  // an #endif cut by the end of the file is not acted on
        {"a #ifdef X", "(\"a\")"},              // the name cut by the end of the file
        {"a #ifdef", "(\"a\")"},                // the word itself cut
        {"a #ifdef X\n#else\n b\n#else\n c ", "(\"a\" \"b\")"},  // the second #else skips to the end
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // `c` refers to an element of the array, so the pointer difference is its index and gives
        // each seed its own name. The counter is not zeroed between cases: skipping compares it
        // with a value saved at the directive, so a leftover shifts both alike.
        EXPECT_EQ(read_with(qrdr::parse_text, c.text, "open_ifdef_" + std::to_string(&c - cases)).tree,
                  c.tree);
    }
}

// The parser handles the first #ifdef and one skipping loop meets all the others, keeping them in
// a vector. The end of the file ends them together.
TEST_F(TextForm, ManyOpenIfdefsEndWithoutDeepRecursion) {
    std::string text;
    for (int i = 0; i < 200000; ++i) text += "#ifdef x\n";
    File f = text_file(text);
    Tree root(qrdr::parse_text(f.get()));
    EXPECT_EQ(dump(*root), "()");
    // Each #ifdef raises the counter by one and no #endif lowers it, so the total also shows that
    // none was missed.
    EXPECT_EQ(qrdr::text_directive_nesting(), 200000);
}

TEST_F(TextForm, NestingCounterFollowsTheDirectives) {
    const struct {
        const char* text;
        std::int64_t nesting;
    } cases[] = {
        {"#ifdef X\n a\n#endif\n b ", 0},
        {"#ifdef X\n a\n#else\n b\n#endif\n c ", 0},
        {"#ifdef X\n a\n#else\n b ", 1},  // the part after #else is read, its #endif never met
        {"#endif\n a ", -1},
        {"#endif", 0},
        {"#else\n a\n#endif\n b ", -1},  // an #else outside any #ifdef skips to an #endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Needed here, since the expected values are absolute and several cases end away from
        // zero.
        qrdr::text_directive_nesting() = 0;
        File f = text_file(c.text);
        Tree root(qrdr::parse_text(f.get()));
        EXPECT_EQ(qrdr::text_directive_nesting(), c.nesting);
    }
    // A counter left raised by an earlier file does not change how the next reads.
    qrdr::text_directive_nesting() = 5;
    EXPECT_EQ(read_with(qrdr::parse_text, "#ifdef A\n a\n#else\n b\n#endif\n c ").tree, "(\"b\" \"c\")");
    // The #ifdef raises 5 to 6, the #else leaves it alone and the #endif brings it back to 5.
    EXPECT_EQ(qrdr::text_directive_nesting(), 5);
}

// Calls text_directive directly. The "#" is passed as an argument and is not in the file, as the
// parser has already read it by then.
TEST_F(TextForm, TextDirectiveAnswers) {
    struct DirectiveCase {
        const char* after_hash;
        // Decides what an #else means: when true it is reported back to the caller, when false the
        // block after it is skipped up to its #endif.
        bool skipping;
        // True only for an #else that is the directive itself. One that ends a skipped #ifdef is
        // used up inside the call, so that case expects false.
        bool found_else;
        // An int, so that EOF can be told apart from every character.
        int stopped_at;
        std::int64_t nesting;
    };
    const DirectiveCase cases[] = {
        {"else x", true, true, ' ', 0},
        {"else\tx", false, false, EOF, 0},  // skips to an #endif that never comes
        {"else\n#endif\tx", false, false, '\t', -1},
        {"endif\r", false, false, '\r', -1},
        {"endif\n", true, false, '\n', -1},
        {"endif", false, false, EOF, 0},
        {"endifx ", false, false, ' ', 0},
        {"ifdef A\n a #endif\n", false, false, '\n', 0},
        {"ifdef A\n a #else\fb", true, false, '\f', 1},
        {"ifdef A", false, false, EOF, 1},
        {"other words", false, false, ' ', 0},
        {" x", false, false, ' ', 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.after_hash);
        qrdr::text_directive_nesting() = 0;
        File f = text_file(c.after_hash);
        const qrdr::TextDirectiveResult r = qrdr::text_directive(f.get(), '#', c.skipping);
        EXPECT_EQ(r.found_else, c.found_else);
        EXPECT_EQ(r.stopped_at, c.stopped_at);
        EXPECT_EQ(qrdr::text_directive_nesting(), c.nesting);
    }
    File f = text_file("endif\n");
    // With any character but "#" the call hands it straight back and reads nothing, so the
    // position stays at 0 and the waiting "endif" has no effect.
    const qrdr::TextDirectiveResult r = qrdr::text_directive(f.get(), 'a', false);
    EXPECT_EQ(r.stopped_at, 'a');
    EXPECT_EQ(std::ftell(f.get()), 0);
}

TEST_F(TextForm, TooLongDirectiveWord) {
    File f = text_file(k256 + "yz endif\n");
    testing::internal::CaptureStderr();
    const qrdr::TextDirectiveResult r = qrdr::text_directive(f.get(), '#', false);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "token[" + k256 + "] too long\n");
    // The buffer is full after 256 characters, so the y is read but does not fit and is returned.
    // The word is not acted on, and neither is the later "endif", which has no "#" before it.
    EXPECT_EQ(r.stopped_at, 'y');
    EXPECT_FALSE(r.found_else);
    // Through the parser the character it stopped at begins the next token.
    EXPECT_EQ(read_with(qrdr::parse_text, "#" + k256 + "yz endif\n").tree, "(\"yz\" \"endif\")");
}

TEST_F(TextForm, CheckTextSyntaxMessages) {
    const struct {
        const char* name;
        std::string text;
        // Empty when the text is well formed.
        std::string message;
    } cases[] = {
        {"good", "(a (b) \"c)\" ; (\n)\n", ""},
        {"empty", "", ""},
        {"stray_line_3", "(a)\nb\n)\n(c)\n", "line 3: a ')' with no '(' before it"},
        {"open_lines_2_and_5", "a\n(\nb\nc\n(\n", "line 2: a '(' never closed"},
        {"open_after_closed", "(\n)\n(\n", "line 3: a '(' never closed"},
        {"crlf", "a\r\n\r\n)", "line 3: a ')' with no '(' before it"},
        {"cr", "a\r\r)", "line 3: a ')' with no '(' before it"},
        {"lf_cr", "a\n\r)", "line 3: a ')' with no '(' before it"},
        {"cr_lf_once", "a\r\n)", "line 2: a ')' with no '(' before it"},
        {"quote_open", "a\n\"b\nc\n", "line 2: a quote never closed"},
        {"quote_reopened", "\"a\n\"\n\"b", "line 3: a quote never closed"},
        {"quote_beats_paren", "(\n\"", "line 2: a quote never closed"},
        {"stray_stops_scan", ")\n\"", "line 1: a ')' with no '(' before it"},
        {"paren_in_quote", "\"(\" \")\"", ""},
        {"comment_hides", "; ( \"\n", ""},
        {"comment_ends_at_cr", "; x\r)", "line 2: a ')' with no '(' before it"},
        {"semicolon_in_quote", "\";\" )", "line 1: a ')' with no '(' before it"},
        {"lines_in_quote", "\"\n\n\" )", "line 3: a ')' with no '(' before it"},
        {"lines_in_comment", ";\r\n;\n )", "line 3: a ')' with no '(' before it"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The prefix keeps these seeds apart from those of kCases, which also has a case called
        // "empty".
        File f = text_file(c.text, std::string("syntax_") + c.name);
        std::fseek(f.get(), 1, SEEK_SET);
        EXPECT_EQ(qrdr::check_text_syntax(f.get()), c.message);
        // Holds for every outcome, including the scan that breaks off at a stray ")", so a caller
        // can read the file straight afterwards.
        EXPECT_EQ(std::ftell(f.get()), 0);
    }
}

}  // namespace
