#pragma once
// Test-only writer of compiled script archives ("interp.qbd"): the magic and
// version, the entry count, one 128-byte entry per script (name, the source
// file's time, the offset of its first record), then each script's records
// (length, token count, the tokens as zero-terminated strings). Options break
// an archive on purpose.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "testing/qbd_writer.h"

namespace kv3test {

struct InterpScript {
    InterpScript(std::string name_, std::vector<std::vector<std::string>> lines_, std::uint32_t time_ = 0,
                 std::optional<std::uint32_t> offset_ = {}, std::string tail_ = {})
        : name(std::move(name_)),
          lines(std::move(lines_)),
          time(time_),
          offset(offset_),
          tail(std::move(tail_)) {}

    std::string name;
    // One line of tokens each; an empty line makes a record of no tokens.
    std::vector<std::vector<std::string>> lines;
    std::uint32_t time = 0;
    // When set, the entry's offset (instead of where its records start).
    std::optional<std::uint32_t> offset;
    // Appended raw after the script's records (to break a record on purpose).
    std::string tail;
};

struct InterpArchiveOptions {
    std::uint32_t magic = 0x08971119;
    std::uint32_t version = 7;
    std::optional<std::uint32_t> count;
};

// One record: the tokens' bytes, each ended by a zero, behind the length and
// the token count (`count` overrides the count written).
inline std::string interp_record(const std::vector<std::string>& tokens,
                                 std::optional<std::uint32_t> count = {}) {
    std::string body;
    for (const std::string& t : tokens) {
        body += t;
        body.push_back('\0');
    }
    if (body.empty()) body.push_back('\0');
    std::string out;
    put_u32(out, static_cast<std::uint32_t>(body.size()));
    put_u32(out, count.value_or(static_cast<std::uint32_t>(tokens.size())));
    return out + body;
}

inline std::string build_interp_archive(const std::vector<InterpScript>& scripts,
                                        const InterpArchiveOptions& options = {}) {
    std::vector<std::string> data;
    for (const InterpScript& s : scripts) {
        std::string records;
        for (const auto& line : s.lines) records += interp_record(line);
        data.push_back(records + s.tail);
    }
    std::uint32_t at = 12 + 128 * static_cast<std::uint32_t>(scripts.size());
    std::string out;
    put_u32(out, options.magic);
    put_u32(out, options.version);
    put_u32(out, options.count.value_or(static_cast<std::uint32_t>(scripts.size())));
    for (std::size_t i = 0; i < scripts.size(); ++i) {
        std::string name = scripts[i].name.substr(0, 119);
        name.resize(120, '\0');
        out += name;
        put_u32(out, scripts[i].time);
        put_u32(out, scripts[i].offset.value_or(at));
        at += static_cast<std::uint32_t>(data[i].size());
    }
    for (const std::string& d : data) out += d;
    return out;
}

}  // namespace kv3test
