#include "draxel/qloc/text_table.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/regular_file.h"

namespace qloc {

namespace {

// The message library is a small file; anything far larger is not one, and is not
// read into memory whole.
constexpr std::uint64_t kMaxFileBytes = 64u << 20;

constexpr std::uint32_t kMessageTableType = 11;
constexpr std::uint32_t kMaxRootEntries = 4096;
constexpr std::uint32_t kMaxBlocks = 65536;
constexpr std::uint32_t kMaxKeyTableBytes = 0x100000;
constexpr std::uint32_t kSubdirectoryBit = 0x80000000u;
constexpr int kCallSearchBytes = 16;
constexpr int kTableSearchBytes = 192;

bool read_whole_file(const char* path, std::vector<std::uint8_t>& bytes) {
    std::string text;
    if (platform::read_regular_file(path, text, kMaxFileBytes) != platform::ReadWhole::ok) return false;
    bytes.assign(text.begin(), text.end());
    return true;
}

// A bound on the steps one part of the reading may take. Resource directories,
// message blocks and key entries may all point at the same bytes, so a crafted
// file could otherwise make the walks visit its bytes again and again; a genuine
// library touches each of its bytes about once and stays far below the bound.
class Work {
public:
    explicit Work(std::uint64_t file_size) : left_(8 * file_size + (1u << 20)) {}
    bool spend(std::uint64_t units) {
        if (units > left_) {
            left_ = 0;
            return false;
        }
        left_ -= units;
        return true;
    }

private:
    std::uint64_t left_;
};

struct Section {
    std::uint32_t virtual_size;
    std::uint32_t virtual_address;
    std::uint32_t raw_size;
    std::uint32_t raw_offset;
};

// The file as plain data. Every read is bounds-checked: a field that does not lie
// wholly inside the file reads as 0. Offsets are 64-bit so that no sum of 32-bit
// fields can wrap.
class PeFile {
public:
    explicit PeFile(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

    std::uint64_t size() const { return bytes_.size(); }
    bool holds(std::uint64_t offset, std::uint64_t length) const {
        return offset <= bytes_.size() && length <= bytes_.size() - offset;
    }
    std::uint8_t u8(std::uint64_t offset) const { return holds(offset, 1) ? bytes_[offset] : 0; }
    std::uint16_t u16(std::uint64_t offset) const {
        if (!holds(offset, 2)) return 0;
        return static_cast<std::uint16_t>(bytes_[offset] | bytes_[offset + 1] << 8);
    }
    std::uint32_t u32(std::uint64_t offset) const {
        if (!holds(offset, 4)) return 0;
        return static_cast<std::uint32_t>(bytes_[offset]) |
               static_cast<std::uint32_t>(bytes_[offset + 1]) << 8 |
               static_cast<std::uint32_t>(bytes_[offset + 2]) << 16 |
               static_cast<std::uint32_t>(bytes_[offset + 3]) << 24;
    }
    const std::uint8_t* at(std::uint64_t offset) const { return bytes_.data() + offset; }

    // The headers of a 32-bit PE file; false when they are not, or when the
    // section table runs past the end of the file.
    bool parse_headers() {
        if (bytes_.size() < 64 || bytes_[0] != 'M' || bytes_[1] != 'Z') return false;
        const std::uint64_t pe = u32(0x3C);
        if (!holds(pe, 24)) return false;
        if (std::memcmp(at(pe), "PE\0\0", 4) != 0) return false;
        const std::uint16_t section_count = u16(pe + 6);
        const std::uint16_t optional_size = u16(pe + 20);
        const std::uint64_t optional = pe + 24;
        if (u16(optional) != 0x10B) return false;
        image_base_ = u32(optional + 28);
        export_address_ = u32(optional + 96);
        resource_address_ = u32(optional + 112);
        const std::uint64_t table = optional + optional_size;
        sections_.clear();
        for (std::uint32_t i = 0; i < section_count; ++i) {
            const std::uint64_t header = table + 40ull * i;
            if (!holds(header, 40)) return false;
            sections_.push_back({u32(header + 8), u32(header + 12), u32(header + 16), u32(header + 20)});
        }
        return true;
    }

    std::uint32_t image_base() const { return image_base_; }
    std::uint32_t export_address() const { return export_address_; }
    std::uint32_t resource_address() const { return resource_address_; }
    std::uint64_t section_count() const { return sections_.size(); }

    // The file offset of an address relative to the image base, through the first
    // section that holds it; none when no section does or the offset is 0.
    std::optional<std::uint64_t> map(std::uint32_t address) const {
        for (const Section& s : sections_) {
            if (address < s.virtual_address) continue;
            const std::uint32_t into = address - s.virtual_address;
            if (into >= std::max(s.virtual_size, s.raw_size) || into >= s.raw_size) continue;
            const std::uint64_t offset = static_cast<std::uint64_t>(s.raw_offset) + into;
            if (offset == 0) return std::nullopt;
            return offset;
        }
        return std::nullopt;
    }

private:
    std::vector<std::uint8_t> bytes_;
    std::vector<Section> sections_;
    std::uint32_t image_base_ = 0;
    std::uint32_t export_address_ = 0;
    std::uint32_t resource_address_ = 0;
};

void trim_line_ends(std::string& text) {
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
}

// One message-table block list at `block`; false when the work bound ran out.
bool read_message_blocks(const PeFile& pe, std::uint64_t block, TextTable& table, Work& work) {
    const std::uint32_t count = std::min(pe.u32(block), kMaxBlocks);
    std::string text;  // each entry's text, made here before it goes into the table
    for (std::uint32_t b = 0; b < count; ++b) {
        const std::uint64_t header = block + 4 + 12ull * b;
        if (!pe.holds(header, 12)) break;
        if (!work.spend(12)) return false;
        const std::uint32_t lowest = pe.u32(header);
        const std::uint32_t highest = pe.u32(header + 4);
        std::uint64_t entry = block + pe.u32(header + 8);
        // A block's ids rise one by one: each text goes in just after the
        // last, without a search of the whole table.
        auto next = table.texts.lower_bound(static_cast<std::int32_t>(lowest));
        for (std::uint64_t id = lowest; id <= highest; ++id) {
            const std::uint16_t length = pe.u16(entry);
            if (length < 4 || !pe.holds(entry, length)) break;
            if (!work.spend(length)) return false;
            const std::uint16_t flags = pe.u16(entry + 2);
            const std::uint8_t* chars = pe.at(entry + 4);
            const std::size_t char_bytes = length - 4u;
            text.clear();
            if (flags & 1) {
                for (std::size_t i = 0; i + 1 < char_bytes; i += 2) {
                    const unsigned c = chars[i] | chars[i + 1] << 8;
                    if (c == 0) break;
                    text.push_back(c > 255 ? '?' : static_cast<char>(c));
                }
            } else {
                const void* nul = std::memchr(chars, 0, char_bytes);
                const std::size_t n =
                    nul ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - chars)
                        : char_bytes;
                text.assign(reinterpret_cast<const char*>(chars), n);
            }
            trim_line_ends(text);
            // Blocks may walk the same entries again: an id already there
            // keeps its text's storage, changed only where the text differs.
            const auto key = static_cast<std::int32_t>(id);
            const auto at = next != table.texts.end() && next->first == key
                                ? next
                                : table.texts.try_emplace(next, key, text);
            if (at->second != text) at->second = text;
            next = std::next(at);
            entry += length;
        }
    }
    return true;
}

// The number of entries of a resource directory, named and id entries together.
std::uint32_t directory_entries(const PeFile& pe, std::uint64_t directory) {
    return static_cast<std::uint32_t>(pe.u16(directory + 12)) + pe.u16(directory + 14);
}

// The texts of every message-table resource: type 11, then every name, then every
// language, a later language replacing the texts of an earlier one.
void read_texts(const PeFile& pe, TextTable& table) {
    const std::optional<std::uint64_t> root = pe.map(pe.resource_address());
    if (!root) return;
    Work work(pe.size());
    const std::uint32_t types = std::min(directory_entries(pe, *root), kMaxRootEntries);
    for (std::uint32_t t = 0; t < types; ++t) {
        const std::uint64_t type_entry = *root + 16 + 8ull * t;
        if (!pe.holds(type_entry, 8)) break;
        if (!work.spend(8)) return;
        const std::uint32_t type_target = pe.u32(type_entry + 4);
        if (pe.u32(type_entry) != kMessageTableType || !(type_target & kSubdirectoryBit)) continue;
        const std::uint64_t names = *root + (type_target & ~kSubdirectoryBit);
        const std::uint32_t name_count = directory_entries(pe, names);
        for (std::uint32_t n = 0; n < name_count; ++n) {
            const std::uint64_t name_entry = names + 16 + 8ull * n;
            if (!pe.holds(name_entry, 8)) break;
            if (!work.spend(8)) return;
            const std::uint32_t name_target = pe.u32(name_entry + 4);
            if (!(name_target & kSubdirectoryBit)) continue;
            const std::uint64_t languages = *root + (name_target & ~kSubdirectoryBit);
            const std::uint32_t language_count = directory_entries(pe, languages);
            for (std::uint32_t l = 0; l < language_count; ++l) {
                const std::uint64_t language_entry = languages + 16 + 8ull * l;
                if (!pe.holds(language_entry, 8)) break;
                if (!work.spend(8 + pe.section_count())) return;
                const std::uint64_t data_entry = *root + (pe.u32(language_entry + 4) & ~kSubdirectoryBit);
                const std::optional<std::uint64_t> block = pe.map(pe.u32(data_entry));
                if (!block) continue;
                if (!read_message_blocks(pe, *block, table, work)) return;
            }
        }
    }
}

// The code offset of the exported key-lookup function, when there is one.
std::optional<std::uint32_t> find_key_function(const PeFile& pe, Work& work) {
    const std::optional<std::uint64_t> exports = pe.map(pe.export_address());
    if (!exports) return std::nullopt;
    const std::uint32_t name_count = pe.u32(*exports + 24);
    const std::optional<std::uint64_t> functions = pe.map(pe.u32(*exports + 28));
    const std::optional<std::uint64_t> names = pe.map(pe.u32(*exports + 32));
    const std::optional<std::uint64_t> ordinals = pe.map(pe.u32(*exports + 36));
    if (!functions || !names || !ordinals) return std::nullopt;
    static constexpr char kName[] = "QLocGetID";  // compared with its NUL
    for (std::uint32_t i = 0; i < name_count; ++i) {
        const std::uint64_t name_field = *names + 4ull * i;
        if (!pe.holds(name_field, 4)) break;
        if (!work.spend(4 + pe.section_count())) break;
        const std::optional<std::uint64_t> name = pe.map(pe.u32(name_field));
        if (!name || !pe.holds(*name, sizeof kName) || std::memcmp(pe.at(*name), kName, sizeof kName) != 0)
            continue;
        const std::uint16_t ordinal = pe.u16(*ordinals + 2ull * i);
        return pe.u32(*functions + 4ull * ordinal);
    }
    return std::nullopt;
}

// The keys: the key-lookup function calls (or is) code that walks a table of
// (key address, id) pairs from the address it loads into EBX up to the address it
// compares EBX with.
void read_keys(const PeFile& pe, TextTable& table) {
    Work work(pe.size());
    const std::optional<std::uint32_t> function = find_key_function(pe, work);
    if (!function) return;
    std::optional<std::uint64_t> code = pe.map(*function);
    if (!code) return;
    for (int i = 0; i < kCallSearchBytes; ++i) {
        if (pe.u8(*code + i) != 0xE8) continue;
        const std::uint32_t relative = pe.u32(*code + i + 1);
        const std::uint32_t target =
            *function + static_cast<std::uint32_t>(i) + 5u + relative;  // wraps as the CPU's
        code = pe.map(target);
        if (!code) return;
        break;
    }
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    bool start_seen = false;
    for (int j = 0; j < kTableSearchBytes; ++j) {
        const std::uint8_t byte = pe.u8(*code + j);
        if (byte == 0xBB && !start_seen) {
            start = pe.u32(*code + j + 1);
            start_seen = true;
        }
        if (byte == 0x81 && j + 1 < kTableSearchBytes && pe.u8(*code + j + 1) == 0xFB)
            end = pe.u32(*code + j + 2);
    }
    if (start == 0 || end < start || end - start > kMaxKeyTableBytes) return;

    for (std::uint64_t address = start; address < end; address += 8) {
        if (!work.spend(8 + pe.section_count())) return;
        const std::optional<std::uint64_t> entry =
            pe.map(static_cast<std::uint32_t>(address) - pe.image_base());
        if (!entry) break;
        const std::optional<std::uint64_t> key = pe.map(pe.u32(*entry) - pe.image_base());
        if (!key || *key >= pe.size()) continue;
        const std::size_t room = static_cast<std::size_t>(pe.size() - *key);
        const void* nul = std::memchr(pe.at(*key), 0, room);
        if (!nul) continue;
        const std::size_t length =
            static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - pe.at(*key));
        if (!work.spend(length)) return;
        table.ids.insert_or_assign(std::string(reinterpret_cast<const char*>(pe.at(*key)), length),
                                   static_cast<std::int32_t>(pe.u32(*entry + 4)));
    }
}

// ---- The installed table and its callbacks.

constexpr int kRingBuffers = 16;
constexpr std::size_t kRingBufferBytes = 512;

const TextTable* g_table = nullptr;
char g_ring[kRingBuffers][kRingBufferBytes];
int g_ring_next = 0;

std::int32_t table_key_to_id(const char* key) {
    if (!g_table || !key) return 0;
    auto it = g_table->ids.find(std::string_view(key));
    return it == g_table->ids.end() ? 0 : it->second;
}

std::set<std::int32_t>& missing_ids() {
    static std::set<std::int32_t> ids;
    return ids;
}

const char* table_id_to_text(std::int32_t id) {
    if (!g_table) return nullptr;
    auto it = g_table->texts.find(id);
    if (it == g_table->texts.end()) {
        missing_ids().insert(id);
        return nullptr;
    }
    char* buffer = g_ring[g_ring_next];
    g_ring_next = (g_ring_next + 1) % kRingBuffers;
    const std::size_t n = std::min(it->second.size(), kRingBufferBytes - 1);
    std::memcpy(buffer, it->second.data(), n);
    buffer[n] = '\0';
    return buffer;
}

// The id's text through the callback, copied at once (the ring is reused).
std::string text_of(std::int32_t id) {
    const IdToTextFn fetch = callbacks().id_to_text;
    const char* found = fetch ? fetch(id) : nullptr;
    return found ? std::string(found) : std::string();
}

// ---- Placeholders.

// One "%d" of a text: its index, its format (between the two "!" after the digit)
// and the characters it spans, the format included.
struct Placeholder {
    int index = 0;
    bool has_format = false;
    std::string_view format;
    std::size_t end = 0;
};

// The placeholder at `pos`, when "%" there is followed by a digit 1 to 9. Without a
// second "!" a first one is not part of it.
std::optional<Placeholder> placeholder_at(std::string_view source, std::size_t pos) {
    if (source[pos] != '%' || pos + 1 >= source.size()) return std::nullopt;
    const char digit = source[pos + 1];
    if (digit < '1' || digit > '9') return std::nullopt;
    Placeholder p;
    p.index = digit - '0';
    p.end = pos + 2;
    if (p.end < source.size() && source[p.end] == '!') {
        const std::size_t close = source.find('!', p.end + 1);
        if (close != std::string_view::npos) {
            p.has_format = true;
            p.format = source.substr(p.end + 1, close - p.end - 1);
            p.end = close + 1;
        }
    }
    return p;
}

// Copies `source` with each placeholder whose index has a filled text replaced by
// it; every other character, other placeholders included, is copied as it stands.
void substitute(std::string& out, std::string_view source,
                std::span<const std::optional<std::string>> filled) {
    out.clear();
    for (std::size_t pos = 0; pos < source.size();) {
        const std::optional<Placeholder> p = placeholder_at(source, pos);
        if (p && static_cast<std::size_t>(p->index) <= filled.size() && filled[p->index - 1]) {
            out += *filled[p->index - 1];
            pos = p->end;
        } else {
            out.push_back(source[pos]);
            ++pos;
        }
    }
}

bool is_integer_conversion(char c) {
    return c == 'd' || c == 'i' || c == 'u' || c == 'x' || c == 'X';
}

// The printf format for an integer placeholder format such as "d", "04X" or
// "-5.3ld", when it is one this formatter accepts: flags, a width and a precision
// of at most two digits, "h" or "l", and one integer conversion. A 32-bit long is
// the same as an int to the old game, so "l" is dropped.
std::optional<std::string> integer_format(std::string_view format) {
    std::string out = "%";
    std::size_t i = 0;
    while (i < format.size() && std::strchr("-+ #0", format[i]) && format[i] != '\0')
        out.push_back(format[i++]);
    auto digits = [&] {
        int n = 0;
        while (i < format.size() && format[i] >= '0' && format[i] <= '9' && n < 3) {
            out.push_back(format[i++]);
            ++n;
        }
        return n <= 2;
    };
    if (!digits()) return std::nullopt;
    if (i < format.size() && format[i] == '.') {
        out.push_back(format[i++]);
        if (!digits()) return std::nullopt;
    }
    if (i < format.size() && format[i] == 'h')
        out.push_back(format[i++]);
    else if (i < format.size() && format[i] == 'l')
        ++i;
    if (i + 1 != format.size() || !is_integer_conversion(format[i])) return std::nullopt;
    out.push_back(format[i]);
    return out;
}

}  // namespace

// ---- Reading the message library.

bool read_message_dll(const char* path, TextTable& table) {
    if (!path) return false;
    std::vector<std::uint8_t> bytes;
    if (!read_whole_file(path, bytes)) return false;
    return read_message_dll_bytes(std::move(bytes), table);
}

bool read_message_dll_bytes(std::vector<std::uint8_t> bytes, TextTable& table) {
    if (bytes.size() <= 63 || bytes.size() > kMaxFileBytes) return false;
    PeFile pe(std::move(bytes));
    if (!pe.parse_headers()) return false;
    table.texts.clear();
    table.ids.clear();
    read_texts(pe, table);
    read_keys(pe, table);
    return !table.texts.empty();
}

// ---- Callbacks.

TextCallbacks& callbacks() {
    static TextCallbacks slots;
    return slots;
}

void install_table(const TextTable* table) {
    g_table = table;
    callbacks().key_to_id = table ? &table_key_to_id : nullptr;
    callbacks().id_to_text = table ? &table_id_to_text : nullptr;
}

const TextTable* current_table() {
    return g_table;
}

const std::set<std::int32_t>& missing_texts() {
    return missing_ids();
}

void clear_missing_texts() {
    missing_ids().clear();
}

std::int32_t key_to_id(const char* key) {
    const KeyToIdFn lookup = callbacks().key_to_id;
    return key && lookup ? lookup(key) : 0;
}

const char* translate(const char* key) {
    const TextCallbacks& slots = callbacks();
    if (!key || !slots.key_to_id) return key;
    const std::int32_t id = slots.key_to_id(key);
    if (id == 0 || !slots.id_to_text) return key;
    return slots.id_to_text(id);
}

// ---- Formatting.

void format_text(std::string& out, std::int32_t id, const char* argument) {
    out = text_of(id);
    const std::size_t pos = out.find("%1");
    if (pos == std::string::npos) return;
    std::size_t length = 2;
    if (pos + 4 < out.size() && out[pos + 2] == '!' && out[pos + 4] == '!') length = 5;
    out.replace(pos, length, argument ? argument : "");
}

void text(std::string& out, std::int32_t id, std::span<const char* const> arguments) {
    const std::string source = text_of(id);
    std::vector<std::optional<std::string>> filled;
    filled.reserve(arguments.size());
    for (const char* argument : arguments) filled.emplace_back(argument ? argument : "");
    substitute(out, source, filled);
}

void format_text_v(std::string& out, std::int32_t id, std::span<const TextArg> values) {
    const std::string source = text_of(id);

    // The format of each index from its first occurrence.
    std::array<std::optional<std::string_view>, 9> formats;
    for (std::size_t pos = 0; pos < source.size();) {
        const std::optional<Placeholder> p = placeholder_at(source, pos);
        if (!p) {
            ++pos;
            continue;
        }
        std::optional<std::string_view>& format = formats[p->index - 1];
        if (!format) format = p->has_format ? p->format : std::string_view("s");
        pos = p->end;
    }

    // Differs from the old game: it took a value off the argument list for every index up to the highest one
    // the text used and handed the text's format to printf, so a text from a mod could read past the values.
    // Each index used is filled only from a given value of the kind its format
    // asks for; the rest stay unfilled and are printed as they stand.
    std::array<std::optional<std::string>, 9> filled;
    for (std::size_t i = 0; i < formats.size(); ++i) {
        if (!formats[i] || i >= values.size()) continue;
        const std::string_view format = *formats[i];
        const TextArg& value = values[i];
        if (!format.empty() && is_integer_conversion(format.back())) {
            if (!value.is_number()) continue;
            const std::optional<std::string> printf_format = integer_format(format);
            if (!printf_format) continue;
            char buffer[32];
            const bool is_signed = format.back() == 'd' || format.back() == 'i';
            int written = is_signed
                              ? std::snprintf(buffer, sizeof buffer, printf_format->c_str(), value.number())
                              : std::snprintf(buffer, sizeof buffer, printf_format->c_str(),
                                              static_cast<unsigned>(value.number()));
            if (written < 0) continue;
            filled[i] = std::string(buffer);
        } else {
            if (value.is_number()) continue;
            filled[i] = value.text() ? value.text() : "";
        }
    }
    substitute(out, source, filled);
}

void fill_placeholders(std::string& out, std::int32_t id, std::span<const std::int32_t> numbers) {
    std::array<std::string, 4> decimal;
    std::array<const char*, 4> arguments{"", "", "", ""};
    for (std::size_t i = 0; i < decimal.size() && i < numbers.size(); ++i) {
        decimal[i] = std::to_string(numbers[i]);
        arguments[i] = decimal[i].c_str();
    }
    text(out, id, arguments);
}

}  // namespace qloc
