// settings.reg: the values of one key path read from, and written back into,
// a file in the registry export text form.

#include "platform/regfile/reg_file.h"

#include "platform/os/regular_file.h"
#include "platform/utf8.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

namespace platform {
namespace {

// A settings file is a few KiB; anything far larger is not one and is not
// read into memory.
constexpr std::size_t kMaxFileBytes = 64u << 20;

constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00";
constexpr std::string_view kOldHeader = "REGEDIT4";
constexpr std::string_view kComment =
    "; Korvash 3's settings (the rebuild keeps the registry here; docs/settings.md)";

constexpr int kMachine = 0;
constexpr int kUser = 1;

char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lower_ascii(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = lower(c);
    return out;
}

bool starts_with_nocase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (lower(s[i]) != prefix[i]) return false;
    return true;
}

bool is_c_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = lower(c);
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The editor's default export form is UTF-16 little-endian with a byte-order
// mark. Each unit below 0x100 becomes its one byte, which is what the game's
// 8-bit names are compared with; a trailing odd byte is dropped.
// Differs from the old game: it kept only the low byte of every unit, so
// characters from U+0100 up were mangled (U+010A even became a line break)
// and other programs' text was damaged on the next write; they become UTF-8.
std::string decode(std::string_view bytes) {
    if (bytes.size() < 2 || static_cast<unsigned char>(bytes[0]) != 0xFF ||
        static_cast<unsigned char>(bytes[1]) != 0xFE)
        return std::string(bytes);
    bytes.remove_prefix(2);
    const std::size_t units = bytes.size() / 2;
    auto unit = [&](std::size_t i) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[2 * i])) |
               (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[2 * i + 1])) << 8);
    };
    std::string out;
    out.reserve(units);
    for (std::size_t i = 0; i < units; ++i) {
        std::uint32_t u = unit(i);
        if (u < 0x100) {
            out += static_cast<char>(u);
            continue;
        }
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
            const std::uint32_t lo = unit(i + 1);
            if (lo >= 0xDC00 && lo <= 0xDFFF) {
                platform::append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
                ++i;
                continue;
            }
        }
        if (u >= 0xD800 && u <= 0xDFFF) u = 0xFFFD;
        platform::append_utf8(out, u);
    }
    return out;
}

// One line as the form reads it: physical lines ending in "\" joined with the
// next one. `raw` is the line's text in the file, line ends included.
struct Line {
    std::string text;
    std::string_view raw;
    std::size_t number = 0;  // of its first physical line, from 1
};

std::vector<Line> logical_lines(std::string_view text) {
    std::vector<Line> lines;
    Line current;
    bool continuing = false;
    std::size_t raw_start = 0;
    std::size_t number = 0;
    std::size_t i = 0;
    while (i <= text.size()) {
        std::size_t j = text.find('\n', i);
        if (j == std::string_view::npos) j = text.size();
        ++number;
        std::string_view physical = text.substr(i, j - i);
        if (!physical.empty() && physical.back() == '\r') physical.remove_suffix(1);
        if (!continuing) {
            current = Line{};
            current.number = number;
            raw_start = i;
        }
        current.text.append(physical);
        continuing = !physical.empty() && physical.back() == '\\';
        if (continuing) current.text.pop_back();
        const std::size_t next = j < text.size() ? j + 1 : text.size();
        if (!continuing || j == text.size()) {
            current.raw = text.substr(raw_start, next - raw_start);
            lines.push_back(std::move(current));
            continuing = false;
        }
        if (j == text.size()) break;
        i = next;
    }
    return lines;
}

std::string_view skip_blanks(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    return s.substr(i);
}

// The C library's strtoul with base 16 where unsigned long has 32 bits, as the
// game's own platform had it: leading white space, a sign and "0x" are taken;
// a number too large gives the largest value. `digits` tells whether any digit
// was read; `end` is where the scan stopped.
std::uint32_t strtoul32_hex(std::string_view s, bool& digits, std::size_t& end) {
    std::size_t i = 0;
    while (i < s.size() && is_c_space(s[i])) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    if (i + 2 < s.size() && s[i] == '0' && lower(s[i + 1]) == 'x' && hex_digit(s[i + 2]) >= 0) i += 2;
    std::uint64_t value = 0;
    bool overflow = false;
    digits = false;
    while (i < s.size() && hex_digit(s[i]) >= 0) {
        digits = true;
        value = value * 16 + static_cast<std::uint64_t>(hex_digit(s[i]));
        if (value > 0xFFFFFFFFu) {
            overflow = true;
            value = 0xFFFFFFFFu;
        }
        ++i;
    }
    end = digits ? i : 0;
    if (overflow) return 0xFFFFFFFFu;
    std::uint32_t v = static_cast<std::uint32_t>(value);
    return negative ? static_cast<std::uint32_t>(0u - v) : v;
}

enum class LineKind { taken, other_form, damaged };

// Reads a value line (its text begins with a double quote). A value is stored
// in `out` for `taken`, and also for a value whose text runs on with bytes the
// form does not have (`damaged` with `stored`).
LineKind read_value_line(std::string_view rest, RegValue& out, bool& stored) {
    stored = false;
    out = RegValue{};
    std::size_t pos = 1;
    bool closed = false;
    while (pos < rest.size()) {
        const char c = rest[pos++];
        if (c == '"') {
            closed = true;
            break;
        }
        if (c == '\\') {
            if (pos >= rest.size()) break;
            out.name += rest[pos++];
        } else {
            out.name += c;
        }
    }
    if (!closed || pos >= rest.size() || rest[pos] != '=') return LineKind::damaged;
    const std::string_view value = rest.substr(pos + 1);
    if (starts_with_nocase(value, "dword:")) {
        bool digits = false;
        std::size_t end = 0;
        const std::string_view number = value.substr(6);
        const std::uint32_t v = strtoul32_hex(number, digits, end);
        out.type = kRegDword;
        out.data = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                    static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
        stored = true;
        const std::string_view tail = skip_blanks(number.substr(end));
        return digits && tail.empty() ? LineKind::taken : LineKind::damaged;
    }
    if (starts_with_nocase(value, "hex:")) {
        out.type = kRegBinary;
        std::size_t i = 4;
        for (;;) {
            while (i < value.size() && (value[i] == ',' || is_c_space(value[i]))) ++i;
            if (i >= value.size() || hex_digit(value[i]) < 0) break;
            int byte = hex_digit(value[i++]);
            if (i < value.size() && hex_digit(value[i]) >= 0) byte = byte * 16 + hex_digit(value[i++]);
            out.data.push_back(static_cast<std::uint8_t>(byte));
        }
        stored = true;
        return i >= value.size() ? LineKind::taken : LineKind::damaged;
    }
    // A text, a typed "hex(n):" value or a "-" that deletes: forms this store
    // does not hold; the line is left as it is.
    return LineKind::other_form;
}

// What a file's text holds for one key path.
struct Scan {
    RegValues values[2];
    std::vector<const Line*> kept;  // lines outside the key's sections
    std::string untaken[2];         // lines inside them that hold no value of ours
    std::size_t damaged = 0;        // first damaged line, 0 for none
};

void append_raw(std::string& out, const Line& line) {
    out.append(line.raw);
    if (out.empty() || out.back() != '\n') out += '\n';
    // A blank line ends a line that the file left continuing (at its end), so
    // that it does not swallow the line written after it.
    std::string_view last(out);
    last.remove_suffix(1);
    if (!last.empty() && last.back() == '\r') last.remove_suffix(1);
    if (!last.empty() && last.back() == '\\') out += '\n';
}

// The root a section line puts in use for the lower-cased key path, or -1.
int section_root(std::string_view rest, std::string_view lkey, bool& bad) {
    const std::size_t close = rest.find(']');
    if (close == std::string_view::npos) {
        bad = true;
        return -1;
    }
    const std::string name = lower_ascii(rest.substr(1, close - 1));
    std::string_view n = name;
    int root = -1;
    for (auto [prefix, r] : {std::pair<std::string_view, int>{"hkey_current_user\\", kUser},
                             {"hkcu\\", kUser},
                             {"hkey_local_machine\\", kMachine},
                             {"hklm\\", kMachine}}) {
        if (n.substr(0, prefix.size()) == prefix) {
            n.remove_prefix(prefix.size());
            root = r;
            break;
        }
    }
    if (root < 0) return -1;
    std::string path(n);
    constexpr std::string_view wow = "software\\wow6432node\\";
    if (path.compare(0, wow.size(), wow) == 0) path.replace(0, wow.size(), "software\\");
    return path == lkey ? root : -1;
}

// `lines` must outlive the result.
Scan scan(const std::vector<Line>& lines, std::string_view key) {
    Scan s;
    const std::string lkey = lower_ascii(key);
    int in_use = -1;
    auto damage = [&](const Line& line) {
        if (s.damaged == 0) s.damaged = line.number;
    };
    for (const Line& line : lines) {
        // A text file holds no NUL byte; one is a sign of a file of another
        // kind, or of one in a form that is not read here.
        if (line.text.find('\0') != std::string::npos) damage(line);
        const std::string_view rest = skip_blanks(line.text);
        if (!rest.empty() && rest[0] == '[') {
            bool bad = false;
            in_use = section_root(rest, lkey, bad);
            if (bad) damage(line);
            if (in_use < 0) s.kept.push_back(&line);
            continue;
        }
        if (in_use < 0) {
            s.kept.push_back(&line);
            continue;
        }
        if (rest.empty()) continue;
        if (rest[0] == '"') {
            RegValue v;
            bool stored = false;
            const LineKind kind = read_value_line(rest, v, stored);
            if (kind == LineKind::damaged) damage(line);
            if (stored) {
                std::string lname = lower_ascii(v.name);
                s.values[in_use][std::move(lname)] = std::move(v);
                continue;
            }
        }
        append_raw(s.untaken[in_use], line);
    }
    return s;
}

void append_value_line(std::string& out, const RegValue& v) {
    out += '"';
    for (char c : v.name) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    out += "\"=";
    char buf[16];
    if (v.type == kRegDword && v.data.size() == 4) {
        const std::uint32_t n =
            static_cast<std::uint32_t>(v.data[0]) | (static_cast<std::uint32_t>(v.data[1]) << 8) |
            (static_cast<std::uint32_t>(v.data[2]) << 16) | (static_cast<std::uint32_t>(v.data[3]) << 24);
        std::snprintf(buf, sizeof buf, "dword:%08x", static_cast<unsigned>(n));
        out += buf;
        out += '\n';
        return;
    }
    out += "hex:";
    std::size_t column = v.name.size() + 7;
    for (std::size_t i = 0; i < v.data.size(); ++i) {
        std::snprintf(buf, sizeof buf, "%02x", static_cast<unsigned>(v.data[i]));
        out += buf;
        column += 3;
        if (i + 1 < v.data.size()) {
            out += ',';
            if (column >= 77) {
                out += "\\\n  ";
                column = 2;
            }
        }
    }
    out += '\n';
}

bool is_header(std::string_view text) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text == kHeader || text == kOldHeader;
}

enum class ReadResult { ok, missing, failed };

ReadResult read_whole_file(const std::string& path, std::string& out) {
    out.clear();
    if (path.empty()) return ReadResult::missing;
    // Anything but a regular file (a fifo would block for good) is a file that cannot be read.
    switch (platform::read_regular_file(path, out, kMaxFileBytes)) {
        case platform::ReadWhole::ok:
            return ReadResult::ok;
        case platform::ReadWhole::missing:
            return ReadResult::missing;
        case platform::ReadWhole::failed:
        case platform::ReadWhole::too_large:
            break;
    }
    return ReadResult::failed;
}

}  // namespace

RegFile::RegFile(std::string path) : path_(std::move(path)) {}

RegFile::~RegFile() {
    if (dirty_) save();
}

bool RegFile::open_key(std::string_view key, bool user, bool /*for_writing*/) {
    if (!user && key == key_ && (!machine_.empty() || !user_.empty())) return true;
    load(key);
    return true;
}

bool RegFile::value_size(bool user, std::string_view name, std::uint32_t* size) {
    const RegValues& map = user ? user_ : machine_;
    const auto it = map.find(lower_ascii(name));
    if (it == map.end() || !size) return false;
    *size = static_cast<std::uint32_t>(it->second.data.size());
    return true;
}

bool RegFile::get_binary(bool user, std::string_view name, void* buffer, std::uint32_t* length) {
    const RegValues& map = user ? user_ : machine_;
    const auto it = map.find(lower_ascii(name));
    if (it == map.end() || !length) return false;
    const std::vector<std::uint8_t>& data = it->second.data;
    if (data.size() > *length || (!data.empty() && !buffer)) return false;
    if (!data.empty()) std::memcpy(buffer, data.data(), data.size());
    *length = static_cast<std::uint32_t>(data.size());
    return true;
}

bool RegFile::set_value(bool user, std::string_view name, std::uint32_t type, const void* data,
                        std::uint32_t length) {
    // Differs from the old game: a name holding a line feed or a NUL byte was
    // written as it was and could not be read back (the line broke apart);
    // such a name is refused.
    if (name.find('\n') != std::string_view::npos || name.find('\0') != std::string_view::npos) return false;
    if (length > 0 && !data) return false;
    RegValue v;
    v.name = std::string(name);
    v.type = type;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    if (length > 0) v.data.assign(bytes, bytes + length);
    (user ? user_ : machine_)[lower_ascii(name)] = std::move(v);
    dirty_ = true;
    return true;
}

bool RegFile::flush(bool /*user*/) {
    if (dirty_) return save();
    return !save_failed_;
}

void RegFile::load(std::string_view key) {
    key_ = std::string(key);
    machine_.clear();
    user_.clear();
    save_failed_ = false;
    std::string text;
    const ReadResult r = read_whole_file(path_, text);
    if (r == ReadResult::missing) return;
    if (r == ReadResult::failed) {
        std::fprintf(stderr, "kv3: cannot read the settings file %s\n", path_.c_str());
        return;
    }
    const std::size_t damaged = parse(text, key);
    // Differs from the old game: lines it could not read were dropped without
    // a word and were gone from the file at the next write; they are reported
    // and kept in the file.
    if (damaged != 0)
        std::fprintf(stderr,
                     "kv3: the settings file %s is damaged at line %zu; the lines it cannot read are kept\n",
                     path_.c_str(), damaged);
}

std::size_t RegFile::parse(std::string_view text, std::string_view key) {
    machine_.clear();
    user_.clear();
    const std::string decoded = decode(text);
    const std::vector<Line> lines = logical_lines(decoded);
    Scan s = scan(lines, key);
    machine_ = std::move(s.values[kMachine]);
    user_ = std::move(s.values[kUser]);
    return s.damaged;
}

std::string RegFile::format() const {
    return merge({});
}

std::string RegFile::merge(std::string_view existing) const {
    const std::string decoded = decode(existing);
    const std::vector<Line> lines = logical_lines(decoded);
    const Scan s = scan(lines, key_);

    std::size_t end = s.kept.size();
    while (end > 0 && s.kept[end - 1]->raw.find_first_not_of(" \t\r\n") == std::string_view::npos) --end;
    std::size_t first = 0;
    while (first < end && skip_blanks(s.kept[first]->text).empty()) ++first;

    std::string out;
    if (first == end || !is_header(s.kept[first]->text)) {
        out += kHeader;
        out += '\n';
        if (first == end) {
            out += kComment;
            out += '\n';
        }
    }
    for (std::size_t i = 0; i < end; ++i) append_raw(out, *s.kept[i]);

    for (int root : {kUser, kMachine}) {
        const RegValues& map = root == kUser ? user_ : machine_;
        if (map.empty() && s.untaken[root].empty()) continue;
        out += '\n';
        out += '[';
        out += root == kUser ? "HKEY_CURRENT_USER" : "HKEY_LOCAL_MACHINE";
        out += '\\';
        out += key_;
        out += "]\n";
        out += s.untaken[root];
        for (const auto& [lname, value] : map) append_value_line(out, value);
    }
    return out;
}

bool RegFile::save() {
    dirty_ = false;
    bool ok = false;
    std::string existing;
    // Differs from the old game: it wrote the file in place (a failed write
    // left it cut short), dropped the sections of other key paths, and went on
    // as if every save had succeeded. The file is now written under a
    // temporary name and renamed into place, everything but this key's values
    // is kept, a file that cannot be read is not replaced, and a failure is
    // answered as one.
    if (!path_.empty() && read_whole_file(path_, existing) != ReadResult::failed)
        ok = platform::replace_file(path_, merge(existing), ".tmp");
    save_failed_ = !ok;
    if (!ok) std::fprintf(stderr, "kv3: cannot write the settings file %s\n", path_.c_str());
    return ok;
}

}  // namespace platform
