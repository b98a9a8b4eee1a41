#include "korv3/mods/mount/mod_merge.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "draxel/qpaths/mounts.h"
#include "korv3/datafix/mission_fixes.h"
#include "korv3/gamedata/data_version.h"
#include "korv3/mods/archive_tables.h"
#include "korv3/mods/ascii_text.h"
#include "korv3/mods/game_folders.h"
#include "korv3/mods/mod_import.h"
#include "platform/os/regular_file.h"
#include "platform/os/utf8_path.h"
#include "tolvek/digest/fnv1a.h"

namespace korv3 {

namespace {

namespace fs = std::filesystem;

constexpr const char* kMarker = "kv3-mod-merged.txt";
constexpr const char* kMarkerLine =
    "Archives the game built from the mounted mods' changed entries; made again when the mods change.";
constexpr const char* kComplete = "complete.txt";
constexpr const char* kTableReason = "the game's archive could not take the mods' entries (its table)";

constexpr std::size_t kRecord = 148;
constexpr std::size_t kFooter = 8;
constexpr std::size_t kNameBytes = 64;

std::uint32_t get_u32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

void set_u32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::string record_name(const std::uint8_t* record) {
    const char* field = reinterpret_cast<const char*>(record + 8);
    std::size_t n = 0;
    while (n < kNameBytes && field[n] != '\0') ++n;
    return std::string(field, n);
}

bool is_regular(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::is_regular_file(platform::u8path(path), ec);
}

bool is_regular(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

// The file's bytes; false when it is no regular file or does not read.
bool read_bytes(const std::string& path, std::string& out) {
    return platform::read_capped_file(path, out, platform::kMaxGameFileBytes, "a game file") ==
           platform::ReadWhole::ok;
}

void write_line(const fs::path& path, const char* line) {
    std::ofstream out(path);
    out << line << '\n';
}

void fnv_bytes(std::uint64_t& h, std::string_view bytes) {
    h = tolvek::fnv1a_fold(h, bytes.data(), bytes.size());
}

void fnv_separator(std::uint64_t& h) {
    constexpr unsigned char kSeparator = 0xFF;
    h = tolvek::fnv1a_fold(h, &kSeparator, 1);
}

// A relative archive name that stays inside the merged folder: no root, no
// drive, no "..".
bool stays_inside(std::string_view name) {
    const fs::path p{platform::u8path(name)};
    if (name.empty() || p.has_root_path() || name.find(':') != std::string_view::npos) return false;
    for (const fs::path& part : p)
        if (part == "..") return false;
    return true;
}

std::string lower_slashed(std::string_view game_path) {
    std::string p = ascii_lower(game_path);
    std::replace(p.begin(), p.end(), '\\', '/');
    if (p.compare(0, 2, "./") == 0) p.erase(0, 2);
    return p;
}

std::string merged_source_for_version_check(std::string_view game_path) {
    return merged_archive_source(game_path);
}

bool changed_by_mods(const char* archive, const char* entry) {
    return archive != nullptr && entry != nullptr && merged_entry_changed(archive, entry);
}

void add_line(std::vector<std::string>* lines, std::string line) {
    if (lines != nullptr) lines->push_back(std::move(line));
}

// A laid archive as it goes to the disk: its entries' bytes, each where it
// already lies (in the game's archive or in an entries file), then its index
// records and footer.
struct LaidImage {
    struct Piece {
        const std::uint8_t* data;
        std::size_t size;
    };
    std::vector<Piece> pieces;
    std::vector<std::uint8_t> table;
    std::uint64_t size = 0;
};

// Lays every entries file over the base image without copying a byte of
// either; false when the base image's table does not read or the result would
// not fit the format.
bool lay_pieces(const std::uint8_t* base, std::size_t base_size,
                const std::vector<std::vector<LaidEntry>>& layers, std::int32_t* counter, LaidImage& out) {
    // The same checks archive_set_entry makes of the image it is given.
    if (base_size < kFooter) return false;
    const std::uint8_t* footer = base + base_size - kFooter;
    if (get_u32(footer) != 1) return false;
    const std::uint64_t count = get_u32(footer + 4);
    if (count * kRecord > base_size - kFooter) return false;
    const std::size_t data_end = base_size - kFooter - static_cast<std::size_t>(count * kRecord);

    struct Record {
        std::uint8_t bytes[kRecord];
        const std::uint8_t* data;
        std::size_t size;
    };
    std::vector<Record> records(static_cast<std::size_t>(count));
    std::unordered_map<std::string, std::size_t> first_of;  // lower-cased name -> first record
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < records.size(); ++i) {
        Record& r = records[i];
        std::memcpy(r.bytes, base + data_end + i * kRecord, kRecord);
        const std::uint64_t offset = get_u32(r.bytes);
        const std::uint64_t size = get_u32(r.bytes + 4);
        if (offset > data_end || size > data_end - offset) return false;
        r.data = base + offset;
        r.size = static_cast<std::size_t>(size);
        total += size;
        first_of.emplace(ascii_lower(record_name(r.bytes)), i);
    }

    for (const std::vector<LaidEntry>& layer : layers) {
        for (const LaidEntry& entry : layer) {
            // A name is compared as the C string it is stored as.
            std::string name = entry.name.substr(0, entry.name.find('\0'));
            // Differs from the old game: a new record kept 63 bytes of the name
            // where the archive writer and the readers keep the whole 64-byte
            // field, so a 64-byte entry of a mod went in under another name.
            if (name.size() > kNameBytes) name.resize(kNameBytes);
            auto found = first_of.find(ascii_lower(name));
            std::size_t at;
            if (found != first_of.end()) {
                at = found->second;
                total -= records[at].size;
            } else {
                Record r{};
                std::memcpy(r.bytes + 8, name.data(), name.size());
                records.push_back(r);
                at = records.size() - 1;
                first_of.emplace(ascii_lower(record_name(r.bytes)), at);
            }
            records[at].data = entry.data.data();
            records[at].size = entry.data.size();
            total += entry.data.size();
            // Offsets are signed 32-bit numbers in the format; every image on
            // the way must fit them, as when laid one entry at a time.
            if (total > 0x7fffffffu) return false;
            if (counter != nullptr) ++*counter;
        }
    }

    out.pieces.clear();
    out.pieces.reserve(records.size());
    out.table.resize(records.size() * kRecord + kFooter);
    std::uint64_t at = 0;
    for (std::size_t i = 0; i < records.size(); ++i) {
        Record& r = records[i];
        set_u32(r.bytes, static_cast<std::uint32_t>(at));
        set_u32(r.bytes + 4, static_cast<std::uint32_t>(r.size));
        std::memcpy(out.table.data() + i * kRecord, r.bytes, kRecord);
        // Entries that lay side by side where they came from go out as one piece.
        if (!out.pieces.empty() && out.pieces.back().data + out.pieces.back().size == r.data)
            out.pieces.back().size += r.size;
        else if (r.size != 0)
            out.pieces.push_back({r.data, r.size});
        at += r.size;
    }
    std::uint8_t* tail = out.table.data() + records.size() * kRecord;
    set_u32(tail, 1);
    set_u32(tail + 4, static_cast<std::uint32_t>(records.size()));
    out.size = at + out.table.size();
    return true;
}

// Writes the laid image to `out`: small pieces gathered into writes of about a
// mebibyte, large ones written where they lie. False when a write fails.
bool write_laid(std::ostream& out, const LaidImage& image) {
    constexpr std::size_t kGather = 1 << 20;
    // No more room than the image needs: a small archive does not ask for a
    // whole gathering buffer.
    std::vector<char> gathered;
    gathered.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(kGather, image.size)));
    const auto flush = [&] {
        out.write(gathered.data(), static_cast<std::streamsize>(gathered.size()));
        gathered.clear();
    };
    const auto put = [&](const std::uint8_t* data, std::size_t size) {
        if (gathered.size() + size > kGather || size >= kGather / 4) flush();
        if (size >= kGather / 4) {
            out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
            return;
        }
        gathered.insert(gathered.end(), data, data + size);
    };
    for (const LaidImage::Piece& p : image.pieces) put(p.data, p.size);
    put(image.table.data(), image.table.size());
    flush();
    return static_cast<bool>(out);
}

// Builds one archive of the plan into the merged folder; the report line in
// `lines`. True when the archive was written.
bool build_archive(const MergePlanArchive& a, const fs::path& merged, std::vector<std::string>* lines,
                   ReadEntryNames& read_names) {
    std::string base;
    std::string reason;
    bool laid = read_bytes(a.layers.front().path, base);
    if (!laid) reason = kTableReason;
    std::int32_t counter = 0;
    std::vector<std::vector<LaidEntry>> tables;
    for (std::size_t i = 1; laid && i < a.layers.size(); ++i) {
        std::vector<ArchiveEntry> entries;
        const bool read = read_archive_entries(a.layers[i].path, entries);
        if (read) {
            std::vector<std::string>& names = read_names[a.layers[i].path];
            names.clear();
            for (const ArchiveEntry& e : entries) names.push_back(e.name);
        }
        if (!read || entries.empty()) {
            add_line(lines, "mods: " + a.layers[i].path + ": its entries do not read, left out");
            continue;
        }
        std::vector<LaidEntry>& table = tables.emplace_back();
        for (ArchiveEntry& e : entries) table.push_back({std::move(e.name), std::move(e.data)});
    }
    // Differs from the old game: all layers are laid in one pass instead of
    // one whole image per entry, and written from where the bytes lie (the
    // game's archive read once, the entries files) without a copy of the
    // whole; the bytes are the same.
    const auto* base_bytes = reinterpret_cast<const std::uint8_t*>(base.data());
    LaidImage image;
    if (laid && !tables.empty()) {
        if (!lay_pieces(base_bytes, base.size(), tables, &counter, image)) {
            laid = false;
            reason = kTableReason;
        }
    } else if (laid) {
        image.pieces.push_back({base_bytes, base.size()});
        image.size = base.size();
    }

    const fs::path target = merged / platform::u8path(a.name);
    fs::path part = target;
    part += ".part";
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    fs::remove(target, ec);
    bool written = false;
    if (laid) {
        {
            std::ofstream out(part, std::ios::binary | std::ios::trunc);
            written = write_laid(out, image);
            out.close();
            written = written && static_cast<bool>(out);
        }
        if (written) {
            fs::rename(part, target, ec);
            written = !ec;
        }
        if (!written) reason = "could not be written into " + platform::u8generic(merged);
    }
    if (!written) {
        fs::remove(part, ec);
        add_line(lines, "mods: " + a.name + ": " + reason +
                            "; the mods' changed entries of it are not applied, the game's own is read");
        return false;
    }
    add_line(lines, "mods: " + a.name + ": " + std::to_string(counter) +
                        (counter == 1 ? " changed entry" : " changed entries") + " laid over the game's");
    return true;
}

// The plan's archives in byte order of their names as first written.
std::vector<const MergePlanArchive*> by_written_name(const std::vector<MergePlanArchive>& plan) {
    std::vector<const MergePlanArchive*> order;
    for (const MergePlanArchive& a : plan) order.push_back(&a);
    std::sort(order.begin(), order.end(),
              [](const MergePlanArchive* x, const MergePlanArchive* y) { return x->name < y->name; });
    return order;
}

}  // namespace

std::map<std::string, MergedArchive>& merged_archives() {
    static std::map<std::string, MergedArchive> registry;
    return registry;
}

bool& merged_folders_cleaned() {
    static bool cleaned = false;
    return cleaned;
}

std::vector<std::uint8_t> lay_entries(const std::vector<std::uint8_t>& base,
                                      const std::vector<std::vector<LaidEntry>>& layers,
                                      std::int32_t* counter) {
    LaidImage image;
    if (!lay_pieces(base.data(), base.size(), layers, counter, image)) return {};
    std::vector<std::uint8_t> out;
    out.reserve(static_cast<std::size_t>(image.size));
    for (const LaidImage::Piece& p : image.pieces) out.insert(out.end(), p.data, p.data + p.size);
    out.insert(out.end(), image.table.begin(), image.table.end());
    return out;
}

std::string merge_plan_key(const std::vector<MergePlanArchive>& plan) {
    std::uint64_t h = 0x8BEAF1FBAF1764CBull;
    for (const MergePlanArchive& a : plan) {
        fnv_bytes(h, ascii_lower(a.name));
        fnv_separator(h);
        for (const MergeLayer& layer : a.layers) {
            fnv_bytes(h, layer.path);
            fnv_separator(h);
            std::error_code ec;
            const std::uintmax_t size = fs::file_size(platform::u8path(layer.path), ec);
            fnv_bytes(h, std::to_string(ec ? std::numeric_limits<std::uint64_t>::max()
                                           : static_cast<std::uint64_t>(size)));
            fnv_separator(h);
            const fs::file_time_type time = fs::last_write_time(platform::u8path(layer.path), ec);
            const std::int64_t ticks = ec ? std::numeric_limits<std::int64_t>::min()
                                          : static_cast<std::int64_t>(time.time_since_epoch().count());
            fnv_bytes(h, std::to_string(ticks));
            fnv_separator(h);
        }
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
}

void clean_merged_folder(std::string_view write_folder, std::string_view keep) {
    if (write_folder.empty()) return;
    const fs::path parent = platform::u8path(write_folder) / "mod-merged";
    std::error_code ec;
    if (!fs::is_directory(parent, ec) || is_link(platform::u8text(parent))) return;
    std::vector<fs::path> gathered;
    fs::directory_iterator it(parent, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code status_ec;
        if (!it->is_directory(status_ec) || it->is_symlink(status_ec)) continue;
        if (platform::u8text(it->path().filename()) == keep) continue;
        gathered.push_back(it->path());
    }
    for (const fs::path& folder : gathered) remove_marked_folder(platform::u8text(folder), kMarker);
}

void register_merged_archives(const std::vector<MergePlanArchive>& plan, std::string_view merged_folder,
                              const ReadEntryNames* read_names) {
    for (const MergePlanArchive* a : by_written_name(plan)) {
        const fs::path target = platform::u8path(merged_folder) / platform::u8path(a->name);
        if (!is_regular(target)) continue;
        MergedArchive record;
        record.merged_path = platform::u8generic(target);
        record.source_path = a->layers.front().path;
        for (const MergeLayer& layer : a->layers) {
            if (!layer.is_entries) continue;
            // The build has just read the file's entries, names and bytes: its
            // names are those its table gives.
            const auto known =
                read_names != nullptr ? read_names->find(layer.path) : ReadEntryNames::const_iterator{};
            if (read_names != nullptr && known != read_names->end()) {
                for (const std::string& name : known->second) record.changed.insert(ascii_lower(name));
                continue;
            }
            for (const std::string& name : read_archive_table(layer.path))
                record.changed.insert(ascii_lower(name));
        }
        merged_archives()[ascii_lower(a->name)] = std::move(record);
    }
}

std::string mod_merge_build(std::string_view write_folder, const std::vector<std::string>& mod_folders,
                            const std::vector<std::string>& game_folders, std::vector<std::string>* lines) {
    merged_archives().clear();
    // The version check of the game's data measures the game's own archive
    // behind a merged one, and the game's corrections leave alone the entries
    // the mods changed.
    set_merged_game_path(&merged_source_for_version_check);
    set_mod_entry_test(&changed_by_mods);
    if (write_folder.empty()) return std::string();

    // The archives the mods' entries files name: lower-cased name -> name as first written.
    std::map<std::string, std::string> archives;
    for (const std::string& folder : mod_folders)
        for (const std::string& rel : list_reader_files(folder)) {
            const std::string archive = archive_of_entries_file(rel);
            if (archive.empty() || !is_reader_archive(archive) || !stays_inside(archive)) continue;
            archives.emplace(ascii_lower(archive), archive);
        }

    const bool cleaned = merged_folders_cleaned();
    merged_folders_cleaned() = true;

    std::vector<MergePlanArchive> plan;
    for (const auto& [lower, name] : archives) {
        std::vector<MergeLayer> layers;
        for (const std::string& folder : game_folders) {
            const std::string found = folder.empty() ? std::string() : find_ignoring_case(folder, name);
            if (is_regular(found)) {
                layers.push_back({found, false});
                break;
            }
        }
        for (auto it = mod_folders.rbegin(); it != mod_folders.rend(); ++it) {
            const std::string whole = find_ignoring_case(*it, name);
            if (is_regular(whole)) layers.push_back({whole, false});
            const std::string entries = find_ignoring_case(*it, name + ".entries");
            if (is_regular(entries)) layers.push_back({entries, true});
        }
        const auto last_whole =
            std::find_if(layers.rbegin(), layers.rend(), [](const MergeLayer& l) { return !l.is_entries; });
        if (last_whole != layers.rend()) layers.erase(layers.begin(), std::prev(last_whole.base()));
        if (layers.empty() || layers.front().is_entries) {
            add_line(lines, "mods: " + name + ": no game's archive to lay its changed entries over (" +
                                "none in the install" + "), left out");
            continue;
        }
        if (layers.size() == 1) continue;
        plan.push_back({name, std::move(layers)});
    }

    const std::string key = plan.empty() ? std::string() : merge_plan_key(plan);
    if (!cleaned) clean_merged_folder(write_folder, key);
    if (plan.empty()) return std::string();

    const fs::path merged = platform::u8path(write_folder) / "mod-merged" / platform::u8path(key);
    const std::string merged_text = platform::u8generic(merged);
    if (is_regular(merged / kComplete) && is_regular(merged / kMarker)) {
        register_merged_archives(plan, merged_text);
        add_line(lines, "mods: " + std::to_string(plan.size()) +
                            (plan.size() == 1 ? " archive" : " archives") +
                            " with the mods' changed entries, as built before");
        return merged_text;
    }

    std::error_code ec;
    fs::create_directories(merged, ec);
    write_line(merged / kMarker, kMarkerLine);
    std::size_t written = 0;
    ReadEntryNames read_names;
    for (const MergePlanArchive* a : by_written_name(plan))
        if (build_archive(*a, merged, lines, read_names)) ++written;
    if (written == 0) return std::string();
    // Differs from the old game: the folder is marked complete only when every
    // archive was written, so an archive that failed is built again (and
    // reported) at the next start instead of the folder being reused without it.
    if (written == plan.size()) write_line(merged / kComplete, "built");
    register_merged_archives(plan, merged_text, &read_names);
    return merged_text;
}

std::optional<MergedArchive> find_merged_archive(std::string_view game_path) {
    const std::string path = lower_slashed(game_path);
    const auto found = merged_archives().find(path);
    if (found == merged_archives().end()) return std::nullopt;
    const std::string resolved = find_game_file(path);
    if (resolved.compare(0, found->second.merged_path.size(), found->second.merged_path) != 0)
        return std::nullopt;
    return found->second;
}

std::string merged_archive_source(std::string_view game_path) {
    const std::optional<MergedArchive> record = find_merged_archive(game_path);
    return record ? record->source_path : std::string();
}

bool merged_entry_changed(std::string_view game_path, std::string_view entry) {
    const std::optional<MergedArchive> record = find_merged_archive(game_path);
    return record && record->changed.count(ascii_lower(entry)) != 0;
}

}  // namespace korv3
