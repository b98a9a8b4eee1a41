// Pages made ready ahead of their first writes, and asked for as large pages,
// keep what they hold, the whole large pages inside a room of megabytes among
// them, and a thread that writes into the room meanwhile loses none of its
// writes.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <thread>

#include "platform/os/memory_pages.h"

namespace {

TEST(MemoryPages, PagesMadeReadyKeepWhatTheyHoldWhileAnotherThreadWrites) {
    // Rooms that start off any page and end inside one: small, and of
    // several whole large pages with pieces of others at both ends.
    for (const std::size_t size : {std::size_t{5000}, std::size_t{9} << 20}) {
        SCOPED_TRACE(size);
        const std::size_t margin = 3 << 20;
        std::unique_ptr<unsigned char[]> block(new unsigned char[size + 2 * margin]);
        unsigned char* const room = block.get() + margin + 123;
        // What lies around the room, and half of it, written before.
        for (std::size_t i = 0; i < size + 2 * margin; ++i) block[i] = static_cast<unsigned char>(i * 7);
        // The other half written by another thread while the room is made ready.
        std::thread writer([&] {
            for (std::size_t i = 1; i < size; i += 2) room[i] = static_cast<unsigned char>(i * 13);
        });
        platform::os::prefer_large_pages(room, size);
        platform::os::prefer_large_pages(room + 17, 0);
        platform::os::fault_in_for_writing(room, size);
        platform::os::fault_in_for_writing(room + 17, 0);
        writer.join();
        for (std::size_t i = 0; i < size + 2 * margin; ++i) {
            const std::ptrdiff_t at = block.get() + i - room;
            const bool by_writer = at >= 0 && static_cast<std::size_t>(at) < size && at % 2 == 1;
            const auto want = static_cast<unsigned char>(by_writer ? at * 13 : i * 7);
            ASSERT_EQ(block[i], want) << "at " << at;
        }
    }
}

}  // namespace
