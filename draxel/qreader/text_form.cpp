#include "draxel/qreader/text_form.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "draxel/qreader/node.h"
#include "draxel/qutil/compat.h"

namespace qrdr {

namespace {

// An unquoted token holds at most this many characters; a quoted text keeps
// one fewer (its end is stored as a NUL in the same buffer).
constexpr std::size_t kTokenMax = 256;

std::int64_t g_nesting = 0;

bool is_white(int c) {
    return c != EOF && compat::is_space(static_cast<unsigned char>(c));
}

// The token being read. Its text is the buffer up to the first NUL: the end
// of a quoted part is stored as a NUL, so characters after the closing quote
// count towards the limit but are not part of the text.
struct Token {
    char buf[kTokenMax + 1];
    std::size_t len = 0;
    bool quoted = false;

    bool pending() const { return len > 0; }
    const char* text() {
        buf[len] = '\0';
        return buf;
    }
    void reset() {
        len = 0;
        quoted = false;
    }
};

char* copy_text(const char* text) {
    const std::size_t n = std::strlen(text);
    char* copy = static_cast<char*>(std::malloc(n + 1));
    if (!copy) throw std::bad_alloc();
    std::memcpy(copy, text, n + 1);
    return copy;
}

// The node of a finished token: a text when quoted or empty, else a whole
// number or a decimal when the scanner takes the whole token, else a text.
Node token_node(Token& token) {
    const char* text = token.text();
    Node node{};
    if (!token.quoted && text[0] != '\0') {
        const char* end = text;
        const std::int32_t whole = compat::atoi_saturating(text, &end);
        if (*end == '\0') {
            node.type = kWhole;
            node.value.i = whole;
            return node;
        }
        const double decimal = compat::strtod(text, &end);
        if (*end == '\0') {
            node.type = kDecimal;
            node.value.f = static_cast<float>(decimal);
            return node;
        }
    }
    node.type = kText;
    node.value.text = copy_text(text);
    return node;
}

// A list node (not allocated itself) holding `items`, which it takes over.
Node list_node(const std::vector<Node>& items) {
    const auto count = static_cast<std::int32_t>(items.size() + 1);
    Node* array = new_list_array(count);
    array[0].type = kWhole;
    array[0].value.i = count;
    if (!items.empty()) std::memcpy(array + 1, items.data(), items.size() * sizeof(Node));
    Node node{};
    node.type = kList;
    node.value.list = array;
    return node;
}

// Steps over the rest of a list that is nested too deep, up to and including
// its matching ")", reading quoted parts and comments as the parser does.
void skip_list(std::FILE* file) {
    std::size_t open = 1;
    for (;;) {
        int c = std::getc(file);
        if (c == EOF) return;
        if (c == ';') {
            do c = std::getc(file);
            while (c != '\n' && c != EOF);
            if (c == EOF) return;
        } else if (c == '"') {
            do c = std::getc(file);
            while (c != '"' && c != EOF);
            if (c == EOF) return;
        } else if (c == '(') {
            ++open;
        } else if (c == ')') {
            if (--open == 0) return;
        }
    }
}

// One level of the parser; `level` counts the lists open, this one included.
Node parse_level(std::FILE* file, int level) {
    std::vector<Node> items;
    Token token;
    int c = std::getc(file);
    for (;;) {
        if (c == EOF) break;
        if (c == ';') {
            // The comment does not end a pending token: what follows the line
            // feed continues it.
            do c = std::getc(file);
            while (c != '\n' && c != EOF);
            if (c == EOF) break;
            c = std::getc(file);
            continue;
        }
        if (c == '#' && !token.pending()) {
            c = text_directive(file, c, false).stopped_at;
            continue;
        }
        if (is_white(c) || c == '(' || c == ')') {
            if (token.pending()) {
                // A list array's count is a 32-bit number; items past it are
                // dropped (no file under the 32-bit file positions gets there).
                if (items.size() + 1 < static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
                    items.push_back(token_node(token));
                }
                token.reset();
            }
            if (c == ')') break;
            if (c == '(') {
                if (level >= kTextMaxDepth) {
                    // Differs from the old game: it nested without limit and a
                    // deep enough file overflowed the stack. A list deeper than
                    // the binary form's limit is dropped whole, with one line.
                    std::fputs("list nested more than 64 deep\n", stderr);
                    skip_list(file);
                } else {
                    Node child = parse_level(file, level + 1);
                    if (items.size() + 1 <
                        static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
                        items.push_back(child);
                    } else {
                        free_children(&child);
                    }
                }
            }
            c = std::getc(file);
            continue;
        }
        if (token.len >= kTokenMax) {
            std::fprintf(stderr, "token[%s] too long\n", token.text());
            break;
        }
        if (c == '"') {
            token.quoted = true;
            for (c = std::getc(file); c != '"' && c != EOF; c = std::getc(file)) {
                if (token.len < kTokenMax - 1) token.buf[token.len++] = static_cast<char>(c);
            }
            token.buf[token.len++] = '\0';
            if (c == EOF) break;
        } else {
            token.buf[token.len++] = static_cast<char>(c);
        }
        c = std::getc(file);
    }
    // A token still pending here (the end of the file, or one too long) is
    // not part of the list.
    return list_node(items);
}

// What a directive's word asks for.
enum class Word { kIfdef, kElse, kEndif, kOther, kNotActed };

struct WordRead {
    Word word;
    int stop;
};

// Reads a directive's word up to white space. A word cut by the end of the
// file, or one too long, is not acted on.
WordRead read_word(std::FILE* file) {
    char buf[kTokenMax + 1];
    std::size_t len = 0;
    for (;;) {
        const int c = std::getc(file);
        if (c == EOF) return {Word::kNotActed, EOF};
        if (is_white(c)) {
            buf[len] = '\0';
            if (std::strcmp(buf, "ifdef") == 0) return {Word::kIfdef, c};
            if (std::strcmp(buf, "else") == 0) return {Word::kElse, c};
            if (std::strcmp(buf, "endif") == 0) return {Word::kEndif, c};
            return {Word::kOther, c};
        }
        if (len == kTokenMax) {
            buf[len] = '\0';
            std::fprintf(stderr, "token[%s] too long\n", buf);
            return {Word::kNotActed, c};
        }
        buf[len++] = static_cast<char>(c);
    }
}

// Reads an #ifdef's name up to white space; no name is defined, so its text
// does not matter.
int read_name(std::FILE* file) {
    int c = std::getc(file);
    while (c != EOF && !is_white(c)) c = std::getc(file);
    return c;
}

// One skipping directive still waiting for its end: an #ifdef ends at an
// #else of its own or when the counter falls back to `saved`; an #else being
// skipped past ends when the counter falls below `saved` (its #endif).
struct SkipFrame {
    std::int64_t saved;
    bool ifdef;
};

// Skips the block of `first` and of every #ifdef met inside it, handling each
// "#" found (inside comments and quotes too) as a skipped directive. The
// nesting is kept in a list rather than on the call stack, so a file of many
// #ifdef cannot overflow it. Returns the character the last directive
// stopped at.
int skip_block(std::FILE* file, SkipFrame first) {
    std::vector<SkipFrame> frames{first};
    for (;;) {
        int c = std::getc(file);
        while (c != '#' && c != EOF) c = std::getc(file);
        // Differs from the old game: it looked for the next "#" past the end of
        // the file and never came back from an #ifdef left open there.
        if (c == EOF) return EOF;

        const WordRead read = read_word(file);
        int stop = read.stop;
        bool found_else = false;
        switch (read.word) {
            case Word::kIfdef:
                ++g_nesting;
                stop = read_name(file);
                frames.push_back({g_nesting - 1, true});
                continue;
            case Word::kElse:
                found_else = true;
                break;
            case Word::kEndif:
                --g_nesting;
                break;
            case Word::kOther:
            case Word::kNotActed:
                break;
        }
        // The directive answered the innermost waiting one; an ending one
        // hands back to the one around it, which checks its own end in turn.
        for (;;) {
            const SkipFrame& top = frames.back();
            const bool ends = top.ifdef ? (found_else || g_nesting <= top.saved) : g_nesting < top.saved;
            if (!ends) break;
            frames.pop_back();
            if (frames.empty()) return stop;
            found_else = false;
        }
    }
}

}  // namespace

std::int64_t& text_directive_nesting() {
    return g_nesting;
}

TextDirectiveResult text_directive(std::FILE* file, int current, bool skipping) {
    if (current != '#') return {false, current};
    const WordRead read = read_word(file);
    switch (read.word) {
        case Word::kIfdef: {
            const std::int64_t saved = g_nesting++;
            // A defined name would let reading go on; none is defined.
            if (read_name(file) == EOF) return {false, EOF};
            return {false, skip_block(file, {saved, true})};
        }
        case Word::kElse:
            if (skipping) return {true, read.stop};
            // The part before the #else was read: skip to the matching #endif.
            return {false, skip_block(file, {g_nesting, false})};
        case Word::kEndif:
            --g_nesting;
            return {false, read.stop};
        case Word::kOther:
        case Word::kNotActed:
            break;
    }
    return {false, read.stop};
}

Node* parse_text(std::FILE* file) {
    Node* root = new_nodes(kList, 1);
    *root = parse_level(file, 1);
    return root;
}

Node* read_text_file(std::FILE* file) {
    std::rewind(file);
    unsigned long long opened = 0, closed = 0;
    bool quoted = false, comment = false;
    for (int c = std::getc(file); c != EOF; c = std::getc(file)) {
        if (comment) {
            if (c == '\n' || c == '\r') comment = false;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (!quoted) {
            if (c == ';') {
                comment = true;
            } else if (c == '(') {
                ++opened;
            } else if (c == ')') {
                ++closed;
            }
        }
    }
    std::rewind(file);
    if (opened != closed) return nullptr;
    return parse_text(file);
}

std::string check_text_syntax(std::FILE* file) {
    std::rewind(file);
    unsigned long long line = 1, quote_line = 0, first_open_line = 0, open = 0;
    bool after_cr = false, quoted = false, comment = false;
    std::string message;
    for (int c = std::getc(file); c != EOF; c = std::getc(file)) {
        if (c == '\r' || c == '\n') {
            if (c == '\r' || !after_cr) ++line;
            after_cr = c == '\r';
            comment = false;
            continue;
        }
        after_cr = false;
        if (comment) continue;
        if (c == '"') {
            quoted = !quoted;
            quote_line = line;
        } else if (quoted) {
            continue;
        } else if (c == ';') {
            comment = true;
        } else if (c == '(') {
            // Only the outermost open parenthesis is ever reported, so its line
            // and the number open stand for the whole stack.
            if (open++ == 0) first_open_line = line;
        } else if (c == ')') {
            if (open == 0) {
                message = "line " + std::to_string(line) + ": a ')' with no '(' before it";
                break;
            }
            --open;
        }
    }
    if (message.empty()) {
        if (quoted) {
            message = "line " + std::to_string(quote_line) + ": a quote never closed";
        } else if (open > 0) {
            message = "line " + std::to_string(first_open_line) + ": a '(' never closed";
        }
    }
    std::rewind(file);
    return message;
}

}  // namespace qrdr
