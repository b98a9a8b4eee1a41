#pragma once
// Test-made sources: archives written in memory (so archives nest), labelled
// ISO images, and a toy game's rules whose files say what they are.

#include <archive.h>
#include <archive_entry.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "tolvek/disc/tests/disc_fixtures.h"
#include "tolvek/sources/source_records.h"

namespace sourcetest {

struct Item {
    std::string name;
    std::string data;
};

// An archive of the items in the given libarchive format ("zip", "7zip",
// "gnutar"); zip entries are stored when `store` is set.
inline std::string archive_bytes(const std::vector<Item>& items, const char* format = "zip", bool store = false) {
    std::string out;
    archive* a = archive_write_new();
    archive_write_set_format_by_name(a, format);
    if (store && std::strcmp(format, "zip") == 0) archive_write_set_options(a, "zip:compression=store");
    archive_write_set_bytes_per_block(a, 0);
    archive_write_open2(
        a, &out, nullptr,
        [](archive*, void* self, const void* buffer, size_t n) -> la_ssize_t {
            static_cast<std::string*>(self)->append(static_cast<const char*>(buffer), n);
            return static_cast<la_ssize_t>(n);
        },
        nullptr, nullptr);
    for (const Item& item : items) {
        archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, item.name.c_str());
        const bool folder = item.name.ends_with("/");
        archive_entry_set_filetype(e, folder ? AE_IFDIR : AE_IFREG);
        archive_entry_set_perm(e, folder ? 0755 : 0644);
        archive_entry_set_size(e, folder ? 0 : static_cast<la_int64_t>(item.data.size()));
        archive_write_header(a, e);
        if (!folder && !item.data.empty()) archive_write_data(a, item.data.data(), item.data.size());
        archive_entry_free(e);
    }
    archive_write_close(a);
    archive_write_free(a);
    return out;
}

// An ISO image of the files with the volume label padded with blanks.
inline std::string labelled_iso(const std::vector<disctest::IsoFile>& files, const std::string& label) {
    std::string iso = disctest::make_iso(files);
    std::string padded = label;
    padded.resize(32, ' ');
    iso.replace(16 * 2048 + 40, 32, padded);
    return iso;
}

// A file of the toy game: "id:KEY:VERSION:WEIGHT"; any other bytes are not its.
inline std::string marker(const std::string& key, const std::string& version, int weight) {
    return "id:" + key + ":" + version + ":" + std::to_string(weight);
}

inline tolvek::Identity identify_marker(const std::vector<std::uint8_t>& bytes) {
    const std::string text(bytes.begin(), bytes.end());
    if (!text.starts_with("id:")) return {"", "", 0, "not ours (" + std::to_string(bytes.size()) + " bytes)"};
    const std::size_t a = text.find(':', 3);
    const std::size_t b = text.find(':', a + 1);
    return {text.substr(3, a - 3), text.substr(a + 1, b - a - 1), std::stoi(text.substr(b + 1)), ""};
}

// An installed copy marked by qbd/reader.qbd, a disc marked by data1.hdr, the
// program file korv3.exe; limits small enough for the tests to pass them.
inline tolvek::SourceRules toy_rules(std::uint64_t installed_max = 1 << 20, std::uint64_t disc_max = 1 << 20) {
    tolvek::SourceRules rules;
    rules.rules.push_back({tolvek::SourceRule::installed, "qbd/reader.qbd", installed_max, identify_marker});
    rules.rules.push_back({tolvek::SourceRule::disc, "data1.hdr", disc_max, identify_marker});
    rules.names.push_back("korv3.exe");
    return rules;
}

}  // namespace sourcetest
