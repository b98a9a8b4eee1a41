#pragma once
// The helper's serving loop: one request at a time from its input, one reply
// each to its output, until "quit", the end of the input, a short payload or
// a payload above the limit. Nothing but replies is written.

#include <cstddef>
#include <memory>
#include <string>

#include "tools/kv3indeo/stream.h"

namespace indeo {

class Codec;

class ServeIo {
public:
    virtual ~ServeIo() = default;
    // Up to `n` bytes; fewer only at the end of the input or on an error.
    virtual std::size_t read(void* to, std::size_t n) = 0;
    virtual bool write(const void* from, std::size_t n) = 0;
    virtual void flush() {}
};

struct ServeSetup {
    Codec* codec = nullptr;  // null when the codec did not load
    std::string codec_path;  // as given on the command line
    std::string load_error;
    SourceOpener opener = open_file_source;
};

// Serves until the end; the exit code (always 0).
int serve(ServeIo& io, const ServeSetup& setup);

}  // namespace indeo
