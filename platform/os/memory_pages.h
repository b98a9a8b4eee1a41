#pragma once
// Memory made ready ahead of its first writes.

#include <cstddef>

namespace platform::os {

// Asks the system to give the pages under [data, data + size) their memory
// now, as first writes to them would, without changing what they hold, so
// that the writes that later fill them meet no page faults; another thread
// may call it while the owner writes there. Does nothing where the system has
// no such request or refuses it. The request holds the process's map of its
// memory while it runs: other threads that map memory meanwhile (a thread's
// start, a heap that grows) wait for it, so a room of megabytes is asked for
// a piece at a time.
void fault_in_for_writing(const void* data, std::size_t size);

// Asks the system to give the whole large pages under [data, data + size)
// as large pages once they are written (or faulted in): a few faults of
// megabytes instead of one for every small page. kLargePage apart; true when
// the system took the request for at least one. Does nothing where the
// system has no large pages for a process's memory.
inline constexpr std::size_t kLargePage = std::size_t{2} << 20;
bool prefer_large_pages(const void* data, std::size_t size);

}  // namespace platform::os
