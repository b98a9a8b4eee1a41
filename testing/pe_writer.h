#pragma once
// Test-only writer of a small 32-bit PE message library, made from tables: a
// message-table resource (one block list per language), and an export table
// whose "QLocGetID" code calls a helper that walks a table of (key address, id)
// pairs from the address it loads into EBX to the one it compares EBX with.
//
// Layout: DOS header, PE headers, two sections: ".text" (the code) at address
// 0x1000, file offset 0x400; ".rdata" (everything else) at 0x2000, right after
// the code in the file. The offsets of the interesting parts are returned so that
// tests can break them on purpose.

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace kv3test {

struct PeMessage {
    std::uint32_t id = 0;
    std::string bytes;        // the text's bytes without a terminator (UTF-16LE when flags bit 0)
    std::uint16_t flags = 0;  // bit 0: UTF-16
};

struct PeKey {
    std::string key;
    std::int32_t id = 0;
};

struct PeDll {
    std::uint32_t image_base = 0x10000000;
    std::vector<std::vector<PeMessage>> languages;  // one message table per language, in order
    bool export_getid = true;                       // export "QLocGetID" (else only another name)
    bool call_helper = true;                        // QLocGetID calls the walking code (else holds it)
    std::vector<PeKey> keys;
};

struct PeLayout {
    std::string bytes;
    std::uint32_t pe_offset = 0;
    std::uint32_t section_table_offset = 0;
    std::uint32_t resource_offset = 0;         // the root resource directory
    std::vector<std::uint32_t> block_offsets;  // each language's message-table block list
    std::uint32_t export_offset = 0;
    std::uint32_t helper_offset = 0;  // the code that walks the key table
    std::uint32_t key_table_offset = 0;
};

inline std::string utf16le(std::u16string_view text) {
    std::string out;
    for (char16_t c : text) {
        out.push_back(static_cast<char>(c & 0xff));
        out.push_back(static_cast<char>(c >> 8));
    }
    return out;
}

namespace pe_detail {

inline void set_u16(std::string& s, std::size_t at, std::uint32_t v) {
    if (s.size() < at + 2) s.resize(at + 2, '\0');
    s[at] = static_cast<char>(v & 0xff);
    s[at + 1] = static_cast<char>((v >> 8) & 0xff);
}
inline void set_u32(std::string& s, std::size_t at, std::uint32_t v) {
    set_u16(s, at, v & 0xffff);
    set_u16(s, at + 2, v >> 16);
}
inline void add_u16(std::string& s, std::uint32_t v) {
    set_u16(s, s.size(), v);
}
inline void add_u32(std::string& s, std::uint32_t v) {
    set_u32(s, s.size(), v);
}
inline void align(std::string& s, std::size_t to) {
    s.resize((s.size() + to - 1) / to * to, '\0');
}

// A message-table block list: blocks of consecutive ids, entries padded to 4 bytes.
inline std::string message_blocks(std::vector<PeMessage> messages) {
    std::stable_sort(messages.begin(), messages.end(),
                     [](const PeMessage& a, const PeMessage& b) { return a.id < b.id; });
    std::vector<std::vector<const PeMessage*>> blocks;
    for (const PeMessage& m : messages) {
        if (blocks.empty() || blocks.back().back()->id + 1 != m.id) blocks.emplace_back();
        blocks.back().push_back(&m);
    }
    std::string head;
    add_u32(head, static_cast<std::uint32_t>(blocks.size()));
    std::string entries;
    const std::size_t entries_start = 4 + 12 * blocks.size();
    for (const auto& block : blocks) {
        add_u32(head, block.front()->id);
        add_u32(head, block.back()->id);
        add_u32(head, static_cast<std::uint32_t>(entries_start + entries.size()));
        for (const PeMessage* m : block) {
            std::string text = m->bytes;
            text.append((m->flags & 1) ? 2 : 1, '\0');
            text.resize((text.size() + 3) / 4 * 4, '\0');
            add_u16(entries, static_cast<std::uint32_t>(4 + text.size()));
            add_u16(entries, m->flags);
            entries += text;
        }
    }
    return head + entries;
}

}  // namespace pe_detail

inline PeLayout build_message_dll(const PeDll& dll) {
    using namespace pe_detail;
    constexpr std::uint32_t kCodeAddress = 0x1000, kCodeOffset = 0x400;
    constexpr std::uint32_t kDataAddress = 0x2000;
    constexpr std::uint32_t kGetIdCode = 0x00, kHelperCode = 0x40, kOtherCode = 0x80;
    PeLayout layout;

    // ---- .rdata: resources, export table, key table and key texts.
    std::string data;
    auto here = [&] { return kDataAddress + static_cast<std::uint32_t>(data.size()); };

    // Resources: root {named entry -> type dir, id 11 -> type dir}, type dir {id 1 -> languages},
    // languages {one data entry each}, then the blocks.
    const std::size_t res = data.size();
    const std::size_t languages = dll.languages.size();
    const std::uint32_t root_dir = 0, type_dir = 16 + 2 * 8, lang_dir = type_dir + 16 + 8;
    const std::uint32_t data_entries = lang_dir + 16 + 8 * static_cast<std::uint32_t>(languages);
    const std::uint32_t name_text = data_entries + 16 * static_cast<std::uint32_t>(languages);
    data.resize(res + name_text, '\0');
    add_u16(data, 3);
    add_u16(data, 'M');
    add_u16(data, 'S');
    add_u16(data, 'G');
    align(data, 4);
    set_u16(data, res + root_dir + 12, 1);  // one named entry
    set_u16(data, res + root_dir + 14, 1);  // one id entry
    set_u32(data, res + root_dir + 16, 0x80000000u | name_text);
    set_u32(data, res + root_dir + 20, 0x80000000u | type_dir);
    set_u32(data, res + root_dir + 24, 11);
    set_u32(data, res + root_dir + 28, 0x80000000u | type_dir);
    set_u16(data, res + type_dir + 14, 1);
    set_u32(data, res + type_dir + 16, 1);
    set_u32(data, res + type_dir + 20, 0x80000000u | lang_dir);
    set_u16(data, res + lang_dir + 14, static_cast<std::uint32_t>(languages));
    for (std::size_t l = 0; l < languages; ++l) {
        const std::uint32_t entry = lang_dir + 16 + 8 * static_cast<std::uint32_t>(l);
        const std::uint32_t data_entry = data_entries + 16 * static_cast<std::uint32_t>(l);
        set_u32(data, res + entry, 0x409 + static_cast<std::uint32_t>(l));
        set_u32(data, res + entry + 4, data_entry);
        const std::string blocks = message_blocks(dll.languages[l]);
        align(data, 4);
        set_u32(data, res + data_entry, here());
        set_u32(data, res + data_entry + 4, static_cast<std::uint32_t>(blocks.size()));
        set_u32(data, res + data_entry + 8, 1252);
        layout.block_offsets.push_back(static_cast<std::uint32_t>(data.size()));  // made absolute below
        data += blocks;
    }
    align(data, 4);

    // Key texts, then the key table of (absolute key address, id).
    std::vector<std::uint32_t> key_addresses;
    for (const PeKey& k : dll.keys) {
        key_addresses.push_back(dll.image_base + here());
        data += k.key;
        data.push_back('\0');
    }
    align(data, 4);
    const std::uint32_t key_table = here();
    layout.key_table_offset = static_cast<std::uint32_t>(data.size());
    for (std::size_t i = 0; i < dll.keys.size(); ++i) {
        add_u32(data, key_addresses[i]);
        add_u32(data, static_cast<std::uint32_t>(dll.keys[i].id));
    }

    // Export table: two names in sorted order, the ordinals crossed so that the name's
    // position is not the function's.
    const std::string getid = dll.export_getid ? "QLocGetID" : "QLocGetText";
    const std::uint32_t name_a = here();
    data += getid;
    data.push_back('\0');
    const std::uint32_t name_b = here();
    data += "QLocZap";
    data.push_back('\0');
    align(data, 4);
    const std::uint32_t functions = here();
    add_u32(data, kCodeAddress + kOtherCode);  // ordinal 0: QLocZap
    add_u32(data, kCodeAddress + kGetIdCode);  // ordinal 1: the key lookup
    const std::uint32_t names = here();
    add_u32(data, name_a);
    add_u32(data, name_b);
    const std::uint32_t ordinals = here();
    add_u16(data, 1);
    add_u16(data, 0);
    align(data, 4);
    const std::uint32_t exports = here();
    layout.export_offset = static_cast<std::uint32_t>(data.size());
    data.resize(data.size() + 40, '\0');
    set_u32(data, layout.export_offset + 16, 1);  // ordinal base
    set_u32(data, layout.export_offset + 20, 2);
    set_u32(data, layout.export_offset + 24, 2);
    set_u32(data, layout.export_offset + 28, functions);
    set_u32(data, layout.export_offset + 32, names);
    set_u32(data, layout.export_offset + 36, ordinals);

    // ---- .text: QLocGetID, the helper, another function.
    // Long enough that the walking code's 192-byte search window stays inside it.
    std::string code(0x140, static_cast<char>(0xCC));
    const std::uint32_t table_start = dll.image_base + key_table;
    const std::uint32_t table_end = table_start + 8 * static_cast<std::uint32_t>(dll.keys.size());
    // The walking code: push ebx; cmp ebx, <decoy>; mov ebx, start; ... ; add ebx, 8; cmp ebx, end; jb.
    std::string walker;
    walker += "\x53";      // push ebx
    walker += "\x81\xFB";  // cmp ebx, decoy (not the last compare)
    add_u32(walker, 0x7777);
    walker += "\xBB";  // mov ebx, start
    add_u32(walker, table_start);
    walker += "\x8B\x03\x83\xC3\x08";  // mov eax,[ebx]; add ebx, 8
    walker += "\x81\xFB";              // cmp ebx, end
    add_u32(walker, table_end);
    walker += "\x72\xF0\x5B\xC3";  // jb; pop ebx; ret
    walker += "\xBB";              // a later mov ebx is not the start
    add_u32(walker, 0x1234);
    if (dll.call_helper) {
        const std::string getid_code = "\x55\x8B\xEC\xE8";  // push ebp; mov ebp, esp; call helper
        code.replace(kGetIdCode, getid_code.size(), getid_code);
        const std::uint32_t call_end = kGetIdCode + 8;
        set_u32(code, kGetIdCode + 4, kHelperCode - call_end);
        code.replace(kGetIdCode + 8, 2, "\x5D\xC3");
        code.replace(kHelperCode, walker.size(), walker);
    } else {
        code.replace(kGetIdCode, walker.size(), walker);
    }
    layout.helper_offset = kCodeOffset + (dll.call_helper ? kHelperCode : kGetIdCode);

    // ---- Headers.
    std::string out(kCodeOffset, '\0');
    out[0] = 'M';
    out[1] = 'Z';
    const std::uint32_t pe = 0x80;
    set_u32(out, 0x3C, pe);
    layout.pe_offset = pe;
    out.replace(pe, 4, std::string("PE\0\0", 4));
    set_u16(out, pe + 4, 0x14C);
    set_u16(out, pe + 6, 2);
    set_u16(out, pe + 20, 224);
    set_u16(out, pe + 22, 0x2102);  // executable, 32-bit, library
    const std::uint32_t opt = pe + 24;
    set_u16(out, opt, 0x10B);
    set_u32(out, opt + 28, dll.image_base);
    set_u32(out, opt + 92, 16);
    set_u32(out, opt + 96, exports);
    set_u32(out, opt + 100, 40);
    set_u32(out, opt + 112, kDataAddress + static_cast<std::uint32_t>(res));
    set_u32(out, opt + 116, name_text);
    const std::uint32_t sections = opt + 224;
    layout.section_table_offset = sections;
    const std::uint32_t data_offset = kCodeOffset + static_cast<std::uint32_t>(code.size());
    auto section = [&](std::uint32_t at, const char* name, std::uint32_t size, std::uint32_t address,
                       std::uint32_t offset) {
        out.replace(at, std::string_view(name).size(), name);
        set_u32(out, at + 8, size);
        set_u32(out, at + 12, address);
        set_u32(out, at + 16, size);
        set_u32(out, at + 20, offset);
    };
    section(sections, ".text", static_cast<std::uint32_t>(code.size()), kCodeAddress, kCodeOffset);
    section(sections + 40, ".rdata", static_cast<std::uint32_t>(data.size()), kDataAddress, data_offset);
    out += code;
    out += data;

    layout.resource_offset = data_offset + static_cast<std::uint32_t>(res);
    for (std::uint32_t& b : layout.block_offsets) b += data_offset;
    layout.export_offset += data_offset;
    layout.key_table_offset += data_offset;
    layout.bytes = std::move(out);
    return layout;
}

// Overwrites four bytes of a built file (for breaking one field on purpose).
inline void poke_u32(std::string& bytes, std::size_t at, std::uint32_t value) {
    pe_detail::set_u32(bytes, at, value);
}
inline void poke_u16(std::string& bytes, std::size_t at, std::uint32_t value) {
    pe_detail::set_u16(bytes, at, value);
}

}  // namespace kv3test
