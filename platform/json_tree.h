#pragma once
// The tree of a JSON document as the kit's and the catalog's readers hold it:
// 16 bytes a value, a text of up to 12 bytes kept inside it, and everything
// else (longer texts, the elements of a list, the members of an object) in one
// arena that the top value owns, each list and object in one exactly sized
// run. A large document read whole is then held in about two to three times
// its text, where a value of standard strings and vectors took thirteen.
//
// A value read out of a tree (an element, a member's value) is a view into the
// top value's arena and lives as long as it does; a copy of one is a value of
// its own with its own arena. Values are built by a reader through
// JsonTreeBuilder, or by hand with set_text, set_items and set_members.

#include <cstdint>
#include <cstring>
#include <deque>
#include <span>
#include <string_view>
#include <vector>

namespace platform {

// The kinds the program's readers put in JsonTree::kind. A bare word that is
// not true, false or null is a number to the readers that take any word.
enum : std::uint8_t {
    kJsonNull = 0,
    kJsonBool = 1,
    kJsonNumber = 2,
    kJsonString = 3,
    kJsonList = 4,
    kJsonObject = 5,
};

struct JsonTreeMember;
class JsonTreeBuilder;

class JsonTree {
public:
    // The reader's code of what the value is; the tree itself never looks at it
    // (what the value holds is its own business).
    std::uint8_t kind = 0;
    // Set only for the literal true, by the readers that tell it apart.
    bool truth = false;

    JsonTree() = default;
    JsonTree(const JsonTree& other);
    JsonTree(JsonTree&& other) noexcept;
    JsonTree& operator=(const JsonTree& other);
    JsonTree& operator=(JsonTree&& other) noexcept;
    ~JsonTree();

    // A text: a string's contents or a bare word exactly as written. Empty
    // for a value that holds none.
    std::string_view text() const;
    // The elements of a list; empty for a value that holds none.
    std::span<const JsonTree> items() const;
    // The members of an object in document order, duplicates included; empty
    // for a value that holds none.
    std::span<const JsonTreeMember> members() const;

    // Building a value by hand: each replaces what the value held (not its
    // kind), copying what it is given into the value's own arena.
    void set_text(std::string_view text);
    void set_items(const std::vector<JsonTree>& items);
    void set_members(const std::vector<JsonTreeMember>& members);

private:
    friend class JsonTreeBuilder;
    struct Arena;

    // What the payload holds.
    enum Form : std::uint8_t { kEmpty, kSmallText, kText, kItems, kMembers, kOwner };

    const JsonTree& body() const;
    std::uint64_t count() const {
        std::uint32_t low = 0;
        std::memcpy(&low, payload_, 4);
        return low | (static_cast<std::uint64_t>(small_) << 32);
    }
    void* block() const {
        void* p = nullptr;
        std::memcpy(&p, payload_ + 4, sizeof p);
        return p;
    }
    void set_block(Form form, std::uint64_t count, const void* block) {
        form_ = form;
        small_ = static_cast<std::uint8_t>(count >> 32);
        const auto low = static_cast<std::uint32_t>(count);
        std::memcpy(payload_, &low, 4);
        std::memcpy(payload_ + 4, &block, sizeof block);
    }
    void release() noexcept;
    // This value takes `holder`'s list or object, copied into an arena of its own.
    void own_payload(JsonTree& holder);
    Arena& own_arena();
    // Copies what `from` holds into `arena`, deeply; this value's own payload
    // is overwritten, not released.
    void clone_payload(const JsonTree& from, Arena& arena);

    Form form_ = kEmpty;
    // A small text's length, or the count's top byte.
    std::uint8_t small_ = 0;
    // A small text's bytes, or a 32-bit count and the block's address.
    unsigned char payload_[12] = {};
};
static_assert(sizeof(JsonTree) == 16, "a value is 16 bytes");

struct JsonTreeMember {
    JsonTreeMember() = default;
    JsonTreeMember(std::string_view member_name, JsonTree member_value);
    // UTF-8, escapes resolved.
    std::string_view name() const { return name_.text(); }
    JsonTree value;

private:
    friend class JsonTreeBuilder;
    friend class JsonTree;
    JsonTree name_;
};

// Builds one tree for a reader: the top value owns the arena, and the values
// below it are filled in place. A list or an object is gathered in the
// builder's scratch list for its depth and laid in the arena once whole.
class JsonTreeBuilder {
public:
    // Empties `top` and gives it a fresh arena; `top_body()` is then where the
    // reader puts the top value.
    explicit JsonTreeBuilder(JsonTree& top);
    ~JsonTreeBuilder();
    JsonTreeBuilder(const JsonTreeBuilder&) = delete;
    JsonTreeBuilder& operator=(const JsonTreeBuilder&) = delete;

    JsonTree& top_body();
    void set_text(JsonTree& value, std::string_view text);
    // The scratch lists for the elements or members gathered at `depth`.
    std::vector<JsonTree>& scratch_items(int depth);
    std::vector<JsonTreeMember>& scratch_members(int depth);
    JsonTree& member_name(JsonTreeMember& member) { return member.name_; }
    // Lays the gathered elements or members into the arena as `value`'s own.
    void set_items(JsonTree& value, std::vector<JsonTree>& items);
    void set_members(JsonTree& value, std::vector<JsonTreeMember>& members);

private:
    JsonTree& top_;
    JsonTree::Arena& arena_;
    // One list per depth; a deque, so that a deeper one added never moves
    // the list of a depth still being gathered.
    std::deque<std::vector<JsonTree>> items_;
    std::deque<std::vector<JsonTreeMember>> members_;
};

}  // namespace platform
