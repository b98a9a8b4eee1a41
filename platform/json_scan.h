#pragma once
// The structure of a JSON document as the program's readers share it: white
// space, lists and objects with their separators and their depth, each value
// put into a JsonTree through its builder. What differs from reader to reader
// (how a string's escapes read, which bare words it takes, how deep values may
// lie, what a failure says) is the dialect's.
//
// A dialect is a type with
//   using Parser = ...;                 // has `std::string_view text` and `std::uint64_t pos`
//   static constexpr int kMaxDepth;     // levels below the top value
//   static bool fail(Parser&, const char* message);   // always false
//   static bool string(Parser&, std::string& out);    // from the opening '"'
//   static bool scalar(Parser&, JsonTreeBuilder&, JsonTree& value);  // anything else

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json_tree.h"

namespace platform {

// What isspace accepts in the default locale.
inline bool json_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

template <class Parser>
void json_skip_space(Parser& p) {
    while (p.pos < p.text.size() && json_space(p.text[p.pos])) ++p.pos;
}

template <class Dialect>
class JsonScan {
public:
    using Parser = typename Dialect::Parser;

    JsonScan(Parser& parser, JsonTreeBuilder& tree) : p_(parser), tree_(tree) {}

    // One value at `depth` (0 for the top value), white space before it skipped.
    bool value(JsonTree& value, int depth) {
        if (depth > Dialect::kMaxDepth) return Dialect::fail(p_, "nested too deep");
        json_skip_space(p_);
        if (at_end()) return Dialect::fail(p_, "ends early");
        const char c = p_.text[p_.pos];
        if (c == '"') {
            value.kind = kJsonString;
            if (!Dialect::string(p_, scratch_)) return false;
            tree_.set_text(value, scratch_);
            return true;
        }
        if (c == '[') return list(value, depth);
        if (c == '{') return object(value, depth);
        return Dialect::scalar(p_, tree_, value);
    }

private:
    bool at_end() const { return p_.pos >= p_.text.size(); }

    // After a value: true when `close` ended the run (taken), false with the
    // position on the next value when a comma came; a failure otherwise.
    enum class After { next, closed, failed };
    After after_value(char close, const char* expected) {
        json_skip_space(p_);
        if (!at_end()) {
            const char c = p_.text[p_.pos];
            if (c == ',' || c == close) {
                ++p_.pos;
                return c == ',' ? After::next : After::closed;
            }
        }
        Dialect::fail(p_, expected);
        return After::failed;
    }

    // Past an opening bracket: true when `close` follows at once (taken).
    bool empty_run(char close) {
        ++p_.pos;
        json_skip_space(p_);
        if (at_end() || p_.text[p_.pos] != close) return false;
        ++p_.pos;
        return true;
    }

    bool list(JsonTree& value, int depth) {
        value.kind = kJsonList;
        if (empty_run(']')) return true;
        std::vector<JsonTree>& items = tree_.scratch_items(depth);
        items.clear();
        while (true) {
            if (!this->value(items.emplace_back(), depth + 1)) return false;
            switch (after_value(']', "',' or ']' expected")) {
                case After::next:
                    continue;
                case After::closed:
                    tree_.set_items(value, items);
                    return true;
                case After::failed:
                    return false;
            }
        }
    }

    bool object(JsonTree& value, int depth) {
        value.kind = kJsonObject;
        if (empty_run('}')) return true;
        std::vector<JsonTreeMember>& members = tree_.scratch_members(depth);
        members.clear();
        while (true) {
            json_skip_space(p_);
            if (at_end() || p_.text[p_.pos] != '"') return Dialect::fail(p_, "a key expected");
            JsonTreeMember& member = members.emplace_back();
            if (!Dialect::string(p_, scratch_)) return false;
            tree_.set_text(tree_.member_name(member), scratch_);
            json_skip_space(p_);
            if (at_end() || p_.text[p_.pos] != ':') return Dialect::fail(p_, "':' expected");
            ++p_.pos;
            if (!this->value(member.value, depth + 1)) return false;
            switch (after_value('}', "',' or '}' expected")) {
                case After::next:
                    continue;
                case After::closed:
                    tree_.set_members(value, members);
                    return true;
                case After::failed:
                    return false;
            }
        }
    }

    Parser& p_;
    JsonTreeBuilder& tree_;
    // A text reused for each string.
    std::string scratch_;
};

// Reads one value at `depth` into `top` (which the builder empties first).
template <class Dialect>
bool json_scan(typename Dialect::Parser& parser, JsonTree& top, int depth) {
    JsonTreeBuilder tree(top);
    JsonScan<Dialect> scan(parser, tree);
    return scan.value(tree.top_body(), depth);
}

}  // namespace platform
