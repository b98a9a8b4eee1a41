#pragma once
// Archives and folders made at test time for the add's tests: entries of any
// type and any name (links, "../x", device names, case twins), written with
// the archive library's writer.

#include <archive.h>
#include <archive_entry.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "testing/testing.h"

namespace modadd {

struct Item {
    enum Kind { file, folder, symlink, hardlink, fifo };
    Item(std::string n, std::string d = "", Kind k = file, std::string t = "")
        : name(std::move(n)), data(std::move(d)), kind(k), target(std::move(t)) {}
    std::string name;
    std::string data;
    Kind kind = file;
    std::string target;  // of a link
};

inline Item folder(std::string name) {
    return {std::move(name), "", Item::folder, ""};
}
inline Item link(std::string name, std::string target) {
    return {std::move(name), "", Item::symlink, std::move(target)};
}

// The archive's bytes in a libarchive format ("zip", "gnutar", "7zip"), with
// an optional filter ("gzip"). `stop_after_header` keeps only what was written
// up to and including that entry's header (a truncated archive).
inline std::string archive_bytes(const std::vector<Item>& items, const char* format = "zip",
                                 const char* filter = nullptr, int stop_after_header = -1) {
    std::string out;
    archive* a = archive_write_new();
    archive_write_set_format_by_name(a, format);
    if (filter) archive_write_add_filter_by_name(a, filter);
    archive_write_set_bytes_per_block(a, 0);
    archive_write_open2(
        a, &out, nullptr,
        [](archive*, void* self, const void* buffer, size_t n) -> la_ssize_t {
            static_cast<std::string*>(self)->append(static_cast<const char*>(buffer), n);
            return static_cast<la_ssize_t>(n);
        },
        nullptr, nullptr);
    std::string cut;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const Item& item = items[i];
        archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, item.name.c_str());
        switch (item.kind) {
            case Item::folder:
                archive_entry_set_filetype(e, AE_IFDIR);
                archive_entry_set_perm(e, 0755);
                break;
            case Item::symlink:
                archive_entry_set_filetype(e, AE_IFLNK);
                archive_entry_set_symlink(e, item.target.c_str());
                archive_entry_set_perm(e, 0777);
                break;
            case Item::hardlink:
                archive_entry_set_filetype(e, AE_IFREG);
                archive_entry_set_hardlink(e, item.target.c_str());
                archive_entry_set_perm(e, 0644);
                break;
            case Item::fifo:
                archive_entry_set_filetype(e, AE_IFIFO);
                archive_entry_set_perm(e, 0644);
                break;
            case Item::file:
                archive_entry_set_filetype(e, AE_IFREG);
                archive_entry_set_perm(e, 0644);
                archive_entry_set_size(e, static_cast<la_int64_t>(item.data.size()));
                break;
        }
        archive_write_header(a, e);
        if (static_cast<int>(i) == stop_after_header) cut = out;
        if (item.kind == Item::file && !item.data.empty())
            archive_write_data(a, item.data.data(), item.data.size());
        archive_entry_free(e);
    }
    archive_write_close(a);
    archive_write_free(a);
    return stop_after_header >= 0 ? cut : out;
}

// A ustar header whose one entry declares `size` bytes, and nothing after it:
// a huge declared size costs nothing.
inline std::string tar_header_only(const std::string& name, long long size) {
    std::string h(512, '\0');
    auto put = [&](std::size_t at, const std::string& text) { h.replace(at, text.size(), text); };
    auto octal = [](long long value, int digits) {
        std::string out(static_cast<std::size_t>(digits), '0');
        for (int i = digits - 1; i >= 0 && value > 0; --i, value /= 8)
            out[static_cast<std::size_t>(i)] = static_cast<char>('0' + value % 8);
        return out;
    };
    put(0, name.substr(0, 100));
    put(100, "0000644");
    put(108, "0000000");
    put(116, "0000000");
    put(124, octal(size, 11));
    put(136, "00000000000");
    put(148, "        ");
    h[156] = '0';
    put(257, std::string("ustar\0", 6));
    put(263, "00");
    unsigned sum = 0;
    for (unsigned char c : h) sum += c;
    put(148, octal(sum, 6));
    h[154] = '\0';
    return h;
}

// Writes the items as files and folders under `root` (links as symbolic links).
inline void make_tree(const std::filesystem::path& root, const std::vector<Item>& items) {
    std::filesystem::create_directories(root);
    for (const Item& item : items) {
        const auto p = root / item.name;
        std::filesystem::create_directories(p.parent_path());
        switch (item.kind) {
            case Item::folder:
                std::filesystem::create_directories(p);
                break;
            case Item::symlink:
                std::filesystem::create_symlink(item.target, p);
                break;
            case Item::fifo:
                kv3test::make_fifo(p);
                break;
            default:
                kv3test::write_file(p, item.data);
        }
    }
}

}  // namespace modadd
