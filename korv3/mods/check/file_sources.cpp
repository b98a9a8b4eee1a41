/*
 * Each maker returns a closure that looks up one name, reads the whole file or entry, and gives an
 * empty string on failure, so a caller cannot tell an unreadable file from an empty one.
 */
#include "korv3/mods/check/file_sources.h"

#include <cstdint>
#include <utility>

#include "korv3/mods/ascii_text.h"
#include "korv3/mods/mod_info.h"
#include "platform/os/regular_file.h"

namespace korv3 {

namespace {

// `out` is assigned only after a successful read, so a failed entry leaves the caller's text empty
// for the next candidate.
bool read_entry(tolvek::ZipFile& zip, const tolvek::ZipEntry& entry, std::string& out) {
    std::vector<std::uint8_t> bytes;
    std::string error;
    if (!tolvek::zip_read_entry(zip, entry, bytes, error)) return false;
    out.assign(bytes.begin(), bytes.end());
    return true;
}

}  // namespace

FileSource read_from_folder(std::string base) {
    return [base = std::move(base)](const std::string& name) {
        std::string text;
        if (read_mod_text(base + name, text) != platform::ReadWhole::ok) text.clear();
        return text;
    };
}

FileSource read_from_zip_list(tolvek::ZipFile& zip, const std::vector<tolvek::ZipEntry>& entries) {
    return [&zip, &entries](const std::string& name) {
        std::string text;
        for (const tolvek::ZipEntry& entry : entries)
            if (ascii_lower(entry.name) == name && read_entry(zip, entry, text)) return text;
        return std::string();
    };
}

FileSource read_from_zip_map(tolvek::ZipFile& zip,
                             const std::map<std::string, tolvek::ZipEntry>& by_lower_name) {
    return [&zip, &by_lower_name](const std::string& name) {
        std::string text;
        const auto it = by_lower_name.find(ascii_lower(name));
        if (it == by_lower_name.end() || !read_entry(zip, it->second, text)) return std::string();
        return text;
    };
}

}  // namespace korv3
