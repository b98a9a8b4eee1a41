#pragma once
// Serve mode's requests and replies over two of the C library's descriptors,
// read and written unbuffered, whole (a short read or write is carried on).
// Shared by the systems' sides (system_posix.cpp, system_windows.cpp), which
// set the descriptors up.

#include <memory>

#include "tools/kv3indeo/serve.h"

namespace indeo {

// Reads from `in`, writes to `out`; `out` is closed with the result, `in` is left.
std::unique_ptr<ServeIo> fd_io(int in, int out);

}  // namespace indeo
