#pragma once
// One place the old game's original files can be downloaded from, as the
// signed setup catalog lists it, and the reading of a game's sources from the
// catalog, checked field by field.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tolvek/json/json.h"
#include "tolvek/setup/words.h"

namespace tolvek {

struct OriginalSource {
    std::string url;     // https:// (or file:/// when allowed)
    std::string sha256;  // 64 lower-case hex digits
    std::string name;    // a plain file name
    std::string note;    // where it comes from; may be empty
    std::uint64_t size = 0;
    bool compact = false;  // from the "compact" list: files of a compact copy

    bool operator==(const OriginalSource&) const = default;
};

// The game's sources from the catalog's "games" list (the last entry whose
// "key" is `game_key`): its "original" list, then its "compact" list, each
// taken whole or not at all. True when at least one source is used; else
// false with one message. `version` (a leading "v" allowed) decides which
// compact sources with a "game_min" are used. `log` (may be empty) hears of
// entries passed over.
bool read_setup_catalog(std::string_view catalog, const std::string& game_key, bool allow_file,
                        std::vector<OriginalSource>& sources, std::string& error, const std::string& version,
                        const std::function<void(const std::string&)>& log = {});

// Appends the sources of the entry's list `list` ("original" or "compact");
// `allow_file` as for is_source_address; true when the list is missing or every item is a good source, else
// false with the message and nothing appended. `version` is the game's version as parse_version gives it.
bool read_catalog_sources(const JsonValue& entry, std::string_view list, bool compact, bool allow_file,
                          const std::string& version, std::vector<OriginalSource>& sources,
                          std::string& error);

// An https:// address with a plain host name (no port, no user), or with
// `allow_file` a file:/// address; no "..", only printable bytes, no "\".
bool is_source_address(std::string_view address, bool allow_file);

// 1 to 120 bytes of letters, digits, space - _ . ( ) ' and comma, not
// beginning with a space or ".", holding no "..".
bool is_plain_file_name(std::string_view name);

}  // namespace tolvek
