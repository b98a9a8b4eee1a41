// The downloads' readings of outside texts: the local test door's address
// check, the host of an address, the tidy of curl's message, and the setup
// catalog's revision and sources.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tolvek/download/curl_download.h"
#include "tolvek/download/original_files.h"
#include "tolvek/download/original_source.h"
#include "tolvek/download/setup_catalog.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string host = tolvek::sdl::url_host(text);
    if (host.size() > text.size()) __builtin_trap();
    if (text.find("://") != std::string_view::npos && host.find_first_of("/:?#") != std::string::npos)
        __builtin_trap();
    // A local address names exactly the loopback host: no user part, no other host.
    if (tolvek::sdl::is_local_test_address(text) &&
        (host != "127.0.0.1" || text.find('@') < text.find_first_of("/?#", 17)))
        __builtin_trap();
    (void)tolvek::sdl::is_file_address(text);
    const std::string tidied = tolvek::sdl::tidy_curl_message(text);
    if (tidied.size() > text.size()) __builtin_trap();
    (void)tolvek::sdl::catalog_revision(text);
    std::vector<tolvek::OriginalSource> sources;
    std::string error;
    if (tolvek::read_setup_catalog(text, "kv3", false, sources, error, "1.0"))
        for (const tolvek::OriginalSource& s : sources)
            if (s.name.find('/') != std::string::npos || s.url.rfind("https://", 0) != 0) __builtin_trap();
    return 0;
}
