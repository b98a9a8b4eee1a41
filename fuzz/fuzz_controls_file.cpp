// Feeds arbitrary bytes to the controls-file reader as a loose file, then
// writes the bindings and reads and writes them again: the second reading
// must give the same bindings and the same file. The writing and the round
// trip depend only on what the input's reading left (the command names, the
// bindings and the axes), and most inputs leave what an earlier input left
// too; a round trip already made from the same start is not made again, which
// is where nearly all of an input's time went. The round trip stays in memory:
// the file's text as the writer makes it, read back as the file reader reads
// a loose text file (the writing to disk under a temporary name and the
// rename are the unit tests' concern, and cost more than the reading).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "draxel/qin/command_map.h"
#include "draxel/qin/controls_file.h"
#include "draxel/qin/default_commands.h"
#include "draxel/qreader/node.h"
#include "draxel/qreader/text_form.h"

namespace {

// Reads a text as the file reader reads a loose text file: its root list, or
// null when it does not read.
qrdr::Node* read_text(const void* text, std::size_t size) {
    static std::uint8_t none = 0;
    std::FILE* in = fmemopen(size > 0 ? const_cast<void*>(text) : &none, size, "rb");
    if (in == nullptr) return nullptr;
    qrdr::Node* root = qrdr::read_text_file(in);
    std::fclose(in);
    return root;
}

// The tree of one text, freed with it.
struct Tree {
    qrdr::Node* root;
    Tree(const void* text, std::size_t size) : root(read_text(text, size)) {}
    ~Tree() {
        if (root != nullptr) qrdr::free_node(root);
    }
    Tree(const Tree&) = delete;
    Tree& operator=(const Tree&) = delete;
    // Reads the tree into the current bindings.
    void apply() const {
        if (root != nullptr) qin::controls_apply(root);
    }
};

struct Bindings {
    std::vector<std::uint32_t> words;
    std::vector<float> axes;
    bool operator==(const Bindings&) const = default;
};

// 64-bit FNV-1a, continued from `h`.
std::uint64_t fnv(std::uint64_t h, const void* data, std::size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) h = (h ^ p[i]) * 0x100000001B3ull;
    return h;
}

// The round trips made so far, by the hash of the names and bindings they
// started from: a fixed table, so that no input leaves allocations.
struct RoundTrips {
    static constexpr std::size_t kSlots = std::size_t{1} << 16;
    std::uint64_t slot[kSlots] = {};
    bool made(std::uint64_t key) const { return key != 0 && slot[key % kSlots] == key; }
    void add(std::uint64_t key) { slot[key % kSlots] = key; }
};

Bindings bindings() {
    Bindings b;
    const qin::CmdMap* map = qin::command_map_current();
    for (std::int32_t c = 0; map != nullptr && c < map->count; ++c)
        b.words.push_back(qin::command_word(*map, c));
    for (const qin::AxisBinding& a : qin::axis_bindings().axes) {
        b.axes.insert(b.axes.end(), {static_cast<float>(a.code), a.slope, a.intercept, a.dead_zone});
    }
    return b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = [] {
        qin::command_map_create(167, nullptr);
        return qin::command_map_defaults() == 1;
    }();
    if (!ready) return 0;
    // Each input ends with the default names: names it added would be written
    // into every later input's files, which grew with every input (and left
    // allocations that made each input with new coverage look like a leak).
    struct Forget {
        ~Forget() { qin::command_names_forget_added(); }
    } forget;
    // The input is read where it lies, as the file reader reads a loose file.
    Tree(data, size).apply();
    const Bindings start = bindings();
    std::uint64_t key = 0xCBF29CE484222325ull;
    for (const auto& [name, command] : qin::command_name_table()) {
        key = fnv(key, name.data(), name.size() + 1);  // with its end
        key = fnv(key, &command, sizeof command);
    }
    key = fnv(key, start.words.data(), start.words.size() * sizeof start.words[0]);
    key = fnv(key, start.axes.data(), start.axes.size() * sizeof start.axes[0]);
    static RoundTrips* const made = new RoundTrips;
    if (made->made(key)) return 0;
    const std::string first = qin::controls_text();
    const Tree written(first.data(), first.size());
    written.apply();
    const Bindings once = bindings();
    // The second file must be the first byte for byte; then its reading is
    // the first file's tree read again (the reader gives the same tree for
    // the same bytes), so that tree is read into the bindings a second time
    // rather than the same text parsed twice.
    if (qin::controls_text() != first) std::abort();
    written.apply();
    if (!(bindings() == once)) std::abort();
    made->add(key);
    return 0;
}
