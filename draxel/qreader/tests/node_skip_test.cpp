/*
 * Checks a walker that finds where an encoded node ends without building a tree. One test pins its
 * results for chosen positions and depths, with nullopt standing for no complete node. The other
 * runs walker and file reader over the same bytes and requires equal lengths, so the reader serves
 * as the reference.
 */
#include "draxel/qreader/node_skip.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "draxel/qreader/node.h"
#include "testing/qrd_writer.h"

namespace {

using namespace kv3test::qrd;

const std::uint8_t* bytes(const std::string& s) {
    return reinterpret_cast<const std::uint8_t*>(s.data());
}

// The bytes the game's own reader takes for the first node of `s`.
std::uint32_t read_length(const std::string& s) {
    std::FILE* file = std::tmpfile();
    EXPECT_NE(file, nullptr);
    if (file == nullptr) return 0;
    std::fwrite(s.data(), 1, s.size(), file);
    std::rewind(file);
    // The reading state is shared between reads, so it is reset first; -1 means no bound, and the
    // reader then works from the file alone.
    qrdr::reset_reading_state(-1, 0, 0);
    qrdr::Node* node = qrdr::new_nodes(qrdr::kNone, 1);
    const std::uint32_t consumed = qRdrReadNode(file, node);
    std::fclose(file);
    qrdr::free_node(node);
    return consumed;
}

// Where a node starts, how deep it is said to lie, and where it ends.
TEST(NodeSkip, StartAndDepthTable) {
    const std::string three =
        encode({whole(1), text("abc"), list({decimal(2), list({whole(3)}), text("z")})});
    const std::string one_list = encode(list({whole(1)}));
    const std::string two_lists = encode(nested(2, {whole(1)}));
    struct Case {
        const char* what;
        // A reference, so the encoded strings must be named locals that outlive the table.
        const std::string& bytes;
        std::size_t position;
        int depth;
        std::optional<std::size_t> end;
    };
    // In `three` the whole number takes 8 bytes (type word and value) and the text 4 + 4 + 3 = 11,
    // so the nodes start at 0, 8 and 19. Depth counts the lists already around the node: at 63 one
    // more list makes 64, the deepest accepted, so two nested lists fit at 62 but not at 63.
    const std::vector<Case> cases = {
        {"first of three, bytes after it are left alone", three, 0, 0, 8},
        {"the second, a text", three, 8, 0, 19},
        {"the third, lists closing together at its end", three, 19, 0, three.size()},
        {"at the very end", three, three.size(), 0, std::nullopt},
        {"four bytes before the end", three, three.size() - 4, 0, std::nullopt},
        {"a list with an item, said to lie 63 deep", one_list, 0, 63, one_list.size()},
        {"a list with an item, said to lie 64 deep", one_list, 0, 64, std::nullopt},
        {"two lists, said to lie 62 deep", two_lists, 0, 62, two_lists.size()},
        {"two lists, said to lie 63 deep", two_lists, 0, 63, std::nullopt},
        {"a negative depth counts as 0", two_lists, 0, -100, two_lists.size()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qrdr::skip_reader_node(bytes(c.bytes), c.bytes.size(), c.position, c.depth), c.end)
            << c.what;
    }
    // A null buffer gives nullopt even when the size claims 64 bytes.
    EXPECT_EQ(qrdr::skip_reader_node(nullptr, 64, 0, 0), std::nullopt);
}

// On well-formed nodes the walker ends where the game's reader stops reading.
TEST(NodeSkip, EndsWhereTheReaderStops) {
    const std::vector<std::string> nodes = {
        encode(whole(-1)),
        encode(text("")),
        encode(list({})),
        encode(list(
            {text("name"), list({text("Gate")}), text("pos"), list({decimal(1), decimal(2), decimal(3)})})),
        encode(nested(64, {whole(7), text("deep")})),
    };
    for (const std::string& n : nodes) {
        // The extra node makes the end differ from the buffer's size, so running on past the first
        // node would show.
        const std::string with_tail = n + encode(whole(9));
        EXPECT_EQ(qrdr::skip_reader_node(bytes(with_tail), with_tail.size(), 0, 0), read_length(with_tail));
    }
}

}  // namespace
