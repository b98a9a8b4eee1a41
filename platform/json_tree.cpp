/*
 * Reads, copies, frees and builds JSON trees in which form_ decides what the payload bytes mean. A
 * value of form kOwner holds just a pointer to an arena, and its contents sit in that arena's
 * body, so the readers go through body() first. The hand setters fill a new arena by deep copy and
 * then attach it, while the builder attaches its arena to the top value first and lays each
 * gathered list into it. Releasing a value frees memory only when its form is kOwner.
 */
#include "platform/json_tree.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <utility>

#include "platform/chunk_arena.h"

namespace platform {

// The arena of a top value: the value's own contents (`body`) and the chunks
// that hold everything below it. Nothing in a chunk is destroyed one by one:
// the values there own nothing.
struct JsonTree::Arena : ChunkArena {
    static constexpr std::size_t kFirstChunk = 1024;

    // The owner's own kind and truth are the ones callers see; those kept here reach it only
    // through the builder's destructor.
    JsonTree body;

    explicit Arena(std::size_t first_chunk = kFirstChunk) : ChunkArena(first_chunk) {}
};

namespace {

// Rounds up to a multiple of 8: 13 gives 16, and 16 stays 16.
std::size_t rounded(std::size_t bytes) {
    return (bytes + 7) & ~std::size_t{7};
}

}  // namespace

const JsonTree& JsonTree::body() const {
    return form_ == kOwner ? static_cast<const Arena*>(block())->body : *this;
}

// The kind and truth come from `other` itself, not from its body, whose own may never have been
// set. Empty values and short texts are copied without an arena.
JsonTree::JsonTree(const JsonTree& other) : kind(other.kind), truth(other.truth) {
    const JsonTree& from = other.body();
    if (from.form_ == kEmpty || from.form_ == kSmallText) {
        form_ = from.form_;
        small_ = from.small_;
        std::memcpy(payload_, from.payload_, sizeof payload_);
        return;
    }
    // own_arena() has made this value a kOwner by the time clone_payload runs, which is why the
    // contents land in the arena's body.
    clone_payload(from, own_arena());
}

// A move takes the bytes as they are: a value of an arena stays in that arena,
// a top value hands its arena over.
JsonTree::JsonTree(JsonTree&& other) noexcept
    : kind(other.kind), truth(other.truth), form_(other.form_), small_(other.small_) {
    std::memcpy(payload_, other.payload_, sizeof payload_);
    // Emptied so that two destructors don't delete the same arena; the source keeps its kind and
    // truth.
    other.form_ = kEmpty;
    other.small_ = 0;
}

JsonTree& JsonTree::operator=(const JsonTree& other) {
    if (this != &other) {
        // The copy is complete before the old arena goes, so `other` may be an element of this
        // very value.
        JsonTree copy(other);
        *this = std::move(copy);
    }
    return *this;
}

// `other` must not lie in this value's arena, because release() runs before its bytes are read.
JsonTree& JsonTree::operator=(JsonTree&& other) noexcept {
    if (this != &other) {
        release();
        kind = other.kind;
        truth = other.truth;
        form_ = other.form_;
        small_ = other.small_;
        std::memcpy(payload_, other.payload_, sizeof payload_);
        other.form_ = kEmpty;
        other.small_ = 0;
    }
    return *this;
}

JsonTree::~JsonTree() {
    release();
}

// Forms that point into an arena are merely forgotten. The payload bytes stay stale, which is
// harmless once form_ is kEmpty.
void JsonTree::release() noexcept {
    if (form_ == kOwner) delete static_cast<Arena*>(block());
    form_ = kEmpty;
    small_ = 0;
}

// A short text is viewed inside the value that holds it, so that view ends when the value is
// moved, overwritten or destroyed.
std::string_view JsonTree::text() const {
    const JsonTree& b = body();
    if (b.form_ == kSmallText) return {reinterpret_cast<const char*>(b.payload_), b.small_};
    if (b.form_ == kText) return {static_cast<const char*>(b.block()), static_cast<std::size_t>(b.count())};
    return {};
}

std::span<const JsonTree> JsonTree::items() const {
    const JsonTree& b = body();
    if (b.form_ != kItems) return {};
    return {static_cast<const JsonTree*>(b.block()), static_cast<std::size_t>(b.count())};
}

std::span<const JsonTreeMember> JsonTree::members() const {
    const JsonTree& b = body();
    if (b.form_ != kMembers) return {};
    return {static_cast<const JsonTreeMember*>(b.block()), static_cast<std::size_t>(b.count())};
}

JsonTree::Arena& JsonTree::own_arena() {
    if (form_ == kOwner) return *static_cast<Arena*>(block());
    auto* arena = new Arena();
    set_block(kOwner, 0, arena);
    return *arena;
}

// Called on an owner, this writes to the arena's body so that the pointer to the arena survives;
// called on a body or a fresh element, it writes there directly. Kind and truth are left to the
// caller. It recurses once per nesting level.
void JsonTree::clone_payload(const JsonTree& source, Arena& arena) {
    // An element with an arena of its own is read through to its contents, so the copy ends up in
    // the one target arena.
    const JsonTree& from = source.body();
    JsonTree& to = this == &arena.body || form_ != kOwner ? *this : arena.body;
    switch (from.form_) {
        case kEmpty:
        case kSmallText:
        case kOwner:
            to.form_ = from.form_ == kOwner ? kEmpty : from.form_;
            to.small_ = from.small_;
            std::memcpy(to.payload_, from.payload_, sizeof payload_);
            return;
        case kText: {
            const std::size_t n = static_cast<std::size_t>(from.count());
            void* block = arena.allocate(n);
            std::memcpy(block, from.block(), n);
            to.set_block(kText, n, block);
            return;
        }
        case kItems: {
            const std::size_t n = static_cast<std::size_t>(from.count());
            // The whole run is allocated before any child is cloned, which keeps the elements side
            // by side: three take 48 bytes, and their own blocks come from later allocations.
            auto* out = static_cast<JsonTree*>(arena.allocate(n * sizeof(JsonTree)));
            const auto* in = static_cast<const JsonTree*>(from.block());
            for (std::size_t i = 0; i < n; ++i) {
                JsonTree* item = new (out + i) JsonTree();
                item->kind = in[i].kind;
                item->truth = in[i].truth;
                item->clone_payload(in[i], arena);
            }
            to.set_block(kItems, n, out);
            return;
        }
        case kMembers: {
            const std::size_t n = static_cast<std::size_t>(from.count());
            auto* out = static_cast<JsonTreeMember*>(arena.allocate(n * sizeof(JsonTreeMember)));
            const auto* in = static_cast<const JsonTreeMember*>(from.block());
            for (std::size_t i = 0; i < n; ++i) {
                JsonTreeMember* m = new (out + i) JsonTreeMember();
                // A name's kind isn't copied, since only its text is read.
                m->name_.clone_payload(in[i].name_, arena);
                m->value.kind = in[i].value.kind;
                m->value.truth = in[i].value.truth;
                m->value.clone_payload(in[i].value, arena);
            }
            to.set_block(kMembers, n, out);
            return;
        }
    }
}

// A text of 12 bytes stays inside the value; one of 13 gets an arena whose first chunk is asked
// for at 16 bytes.
void JsonTree::set_text(std::string_view text) {
    if (text.size() <= sizeof payload_) {
        release();
        form_ = kSmallText;
        small_ = static_cast<std::uint8_t>(text.size());
        std::memcpy(payload_, text.data(), text.size());
        return;
    }
    // The text may lie in this value's own arena: copied before that goes.
    auto* arena = new Arena(rounded(text.size()));
    void* block = arena->allocate(text.size());
    std::memcpy(block, text.data(), text.size());
    arena->body.set_block(kText, text.size(), block);
    release();
    set_block(kOwner, 0, arena);
}

// `holder` is a temporary whose block is the caller's vector storage, which is only read here.
void JsonTree::own_payload(JsonTree& holder) {
    auto* arena = new Arena();
    arena->body.clone_payload(holder, *arena);
    // The holder only pointed at the caller's elements: nothing of its own to release.
    holder.form_ = kEmpty;
    release();
    set_block(kOwner, 0, arena);
}

void JsonTree::set_items(const std::vector<JsonTree>& items) {
    JsonTree list;
    // Borrows the vector's elements without copying them; own_payload makes the copy. An empty
    // vector still gives form kItems with count 0.
    list.set_block(kItems, items.size(), items.data());
    own_payload(list);
}

void JsonTree::set_members(const std::vector<JsonTreeMember>& members) {
    JsonTree object;
    object.set_block(kMembers, members.size(), members.data());
    own_payload(object);
}

JsonTreeMember::JsonTreeMember(std::string_view member_name, JsonTree member_value)
    : value(std::move(member_value)) {
    name_.set_text(member_name);
}

// The top value owns the arena from the start, so a reader that gives up midway leaves nothing to
// free. `top` must outlive the builder and keep this arena until then.
JsonTreeBuilder::JsonTreeBuilder(JsonTree& top) : top_(top), arena_(*new JsonTree::Arena()) {
    top_.release();
    top_.set_block(JsonTree::kOwner, 0, &arena_);
}

// The reader sets kind and truth on top_body(), so the top value shows them only once the builder
// is gone.
JsonTreeBuilder::~JsonTreeBuilder() {
    top_.kind = arena_.body.kind;
    top_.truth = arena_.body.truth;
}

JsonTree& JsonTreeBuilder::top_body() {
    return arena_.body;
}

// Unlike JsonTree::set_text this releases nothing, so `value` must not own an arena.
void JsonTreeBuilder::set_text(JsonTree& value, std::string_view text) {
    if (text.size() <= sizeof value.payload_) {
        value.form_ = JsonTree::kSmallText;
        value.small_ = static_cast<std::uint8_t>(text.size());
        std::memcpy(value.payload_, text.data(), text.size());
        return;
    }
    void* block = arena_.allocate(text.size());
    std::memcpy(block, text.data(), text.size());
    value.set_block(JsonTree::kText, text.size(), block);
}

// Asking for depth 2 first creates the lists for 0, 1 and 2. The depth must not be negative, as
// the cast would turn it into a huge count.
std::vector<JsonTree>& JsonTreeBuilder::scratch_items(int depth) {
    while (items_.size() <= static_cast<std::size_t>(depth)) items_.emplace_back();
    return items_[static_cast<std::size_t>(depth)];
}

std::vector<JsonTreeMember>& JsonTreeBuilder::scratch_members(int depth) {
    while (members_.size() <= static_cast<std::size_t>(depth)) members_.emplace_back();
    return members_[static_cast<std::size_t>(depth)];
}

// The gathered values are moved as their bytes: they own nothing, and what
// they point to is in this arena already.
void JsonTreeBuilder::set_items(JsonTree& value, std::vector<JsonTree>& items) {
    auto* out = static_cast<JsonTree*>(arena_.allocate(items.size() * sizeof(JsonTree)));
    for (std::size_t i = 0; i < items.size(); ++i) new (out + i) JsonTree(std::move(items[i]));
    value.set_block(JsonTree::kItems, items.size(), out);
    // Clearing keeps the vector's capacity for the next list at this depth.
    items.clear();
}

// Each member's name and value move together, and the emptied originals free nothing when cleared.
void JsonTreeBuilder::set_members(JsonTree& value, std::vector<JsonTreeMember>& members) {
    auto* out = static_cast<JsonTreeMember*>(arena_.allocate(members.size() * sizeof(JsonTreeMember)));
    for (std::size_t i = 0; i < members.size(); ++i) new (out + i) JsonTreeMember(std::move(members[i]));
    value.set_block(JsonTree::kMembers, members.size(), out);
    members.clear();
}

}  // namespace platform
