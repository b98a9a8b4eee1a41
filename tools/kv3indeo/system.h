#pragma once
// What the helper program needs of the system, one implementation per
// system side by side: loading the codec library (ModuleLoader, codec.h),
// the standard streams of serve mode, the parent's console and the list of
// modules loaded into the process.

#include <memory>
#include <string>
#include <vector>

#include "tools/kv3indeo/serve.h"

namespace indeo {

// Serve mode's requests and replies: standard input and output in binary
// mode, unbuffered. A closed reply pipe fails a write instead of ending the
// program, and standard output itself is turned away from the pipe so that
// nothing but replies (say, a codec library's own prints) can reach it. Null
// when standard output cannot be kept.
std::unique_ptr<ServeIo> standard_io();

// The full paths of the modules loaded into this process (at most 512).
std::vector<std::string> process_modules();

}  // namespace indeo
