/*
 * Looks for a game in a folder, a disc image or an archive and returns the best find with a report
 * of what was met. scan_source tries installed files, then a disc, then an archive, and ends at
 * the first stage that applies. In an archive, Walk::visit goes through the entries in order,
 * calls itself for archives inside, and hands images to look_into_image, which reads them forwards
 * only. Finds go through Walk::offer, which keeps the one that ranks highest. A stop asked for by
 * the progress callback sets one flag that ends all levels of the walk, and the finds are then
 * dropped.
 */
#include "tolvek/sources/scan_source.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <system_error>
#include <utility>

#include <unistd.h>

#include "platform/os/regular_file.h"
#include "platform/os/utf8_path.h"
#include "tolvek/archive/archive_reader.h"
#include "tolvek/disc/cue_sheet.h"
#include "tolvek/disc/disc_image.h"

namespace tolvek {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kBlock = 65536;
constexpr std::uint64_t kWatchMark = 4194304;       // progress and stop checks, per bytes asked
constexpr std::uint64_t kCueLimit = 1048576;
constexpr std::uint32_t kMaxDepth = 4;              // archives walked inside the source archive
// Also covers sector 16 of an image with plain 2048-byte sectors, which ends at 17 * 2048 =
// 34,816, so one look at the head can tell both kinds apart.
constexpr std::size_t kLookBytes = 17 * 2352;       // 39,984: sectors 0..16 of a raw image
constexpr std::size_t kSector = 2048;

// Folds ASCII letters only and keeps the length. Walk::visit relies on that when it cuts the
// original entry name at places worked out from the lowered one.
std::string lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

bool ends_with_any(const std::string& lowered, std::initializer_list<const char*> endings) {
    for (const char* e : endings)
        if (lowered.ends_with(e)) return true;
    return false;
}

// Reads byte by byte, so p needs no alignment. The casts come before the shifts so that the top
// byte is not shifted in a signed int.
std::uint32_t le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

void add_line(std::string& report, const std::string& text) {
    report += "  ";
    report += text;
    report += '\n';
}

// The file read in blocks for as long as what was gathered is not more than
// the limit; a file that cannot be opened gives nothing.
std::vector<std::uint8_t> read_file_up_to(const std::string& path, std::uint64_t limit) {
    std::vector<std::uint8_t> data;
    const int fd = platform::open_regular_fd(path.c_str());
    if (fd < 0) return data;
    // The limit is tested before each block, so the result may go past it by up to one block: with
    // a limit of 1,048,576 and full blocks, 16 blocks are still not more than the limit and a 17th
    // is read, giving 1,114,112 bytes.
    while (data.size() <= limit) {
        const std::size_t at = data.size();
        data.resize(at + kBlock);
        const ssize_t got = ::read(fd, data.data() + at, kBlock);
        // Trims the block to what really arrived; an end or an error adds nothing and ends the
        // loop.
        data.resize(at + (got > 0 ? static_cast<std::size_t>(got) : 0));
        if (got <= 0) break;
    }
    ::close(fd);
    return data;
}

// The same loop and the same overshoot as read_file_up_to, on the entry the archive reader
// currently stands at.
std::vector<std::uint8_t> read_up_to(ArchiveReader& reader, std::uint64_t limit) {
    std::vector<std::uint8_t> data;
    while (data.size() <= limit) {
        const std::size_t at = data.size();
        data.resize(at + kBlock);
        const std::int64_t got = reader.read(data.data() + at, kBlock);
        data.resize(at + (got > 0 ? static_cast<std::size_t>(got) : 0));
        if (got <= 0) break;
    }
    return data;
}

// The folder is that of the sheet inside the archive, with its closing slash or empty at the top,
// so that folder + file gives an entry name.
struct CueSheet {
    std::string folder;
    std::vector<source_detail::CueEntry> entries;
};

// An image already identified but not yet offered: the cue sheet that names its audio files may
// come later in the archive.
struct PendingImage {
    std::string name;
    Found found;
};

// The state of one scan, shared by all nested visits. It holds the rules by reference, and
// watched() hands out readers that point back to it, so it must outlive them.
struct Walk {
    const SourceRules& rules;
    Found best;
    std::string report;
    ScanProgress progress;
    // The outermost archive. Progress is measured on it even while an inner one is read, since
    // only its size is known beforehand.
    ArchiveReader* top = nullptr;
    std::uint64_t total = 0;
    bool stopped = false;

    // Gives 0 until an archive is being walked, and is capped at 1 in case more bytes are counted
    // than the file size says.
    double fraction() const {
        if (!top || total == 0) return 0.0;
        const double f = static_cast<double>(top->bytes_read()) / static_cast<double>(total);
        return std::min(f, 1.0);
    }

    void offer(const Found& candidate) {
        if (ranks_higher(candidate, best)) best = candidate;
    }

    // Wraps a reader so that a long read can report progress and be stopped. It counts bytes asked
    // for, not bytes received: with requests of 65,536 bytes, every 64th one reaches the mark and
    // calls the callback. After a stop each read gives -1, which the loops here take as the end.
    ByteReader watched(ByteReader reader, const std::string& name) {
        // Kept on the heap so that copies of the returned reader go on with the same count.
        auto asked = std::make_shared<std::uint64_t>(0);
        return [this, reader = std::move(reader), name, asked](void* buffer, std::size_t size) -> std::int64_t {
            *asked += size;
            if (*asked >= kWatchMark) {
                *asked = 0;
                if (stopped) return -1;
                if (progress && !progress(fraction(), name)) {
                    stopped = true;
                    return -1;
                }
            }
            if (stopped) return -1;
            return reader(buffer, size);
        };
    }

    void visit(ArchiveReader& reader, const std::string& name, const std::vector<ChainStep>& chain,
               std::uint32_t depth);
};

// Walks one archive. An entry is tried as a rule's file, then as a cue sheet, an image and an
// inner archive, and the first that fits takes it. Its bytes have to be used before the next call
// to next(), so the order of the entries decides what is known when; images therefore wait in a
// list until the end.
void Walk::visit(ArchiveReader& reader, const std::string& name, const std::vector<ChainStep>& chain,
                 std::uint32_t depth) {
    // look_into_image searches only the root folder of a disc, so rules with a folder in their
    // path could not match there.
    std::vector<const SourceRule*> image_rules;
    for (const SourceRule& rule : rules.rules)
        if (rule.kind == SourceRule::disc && rule.path.find('/') == std::string::npos) image_rules.push_back(&rule);
    std::vector<CueSheet> sheets;
    std::vector<PendingImage> pending;

    ArchiveReader::Entry entry;
    while (!stopped && reader.next(entry)) {
        // Asked for each entry, folders too, so that an archive of many small files can still be
        // stopped between the marks in watched().
        if (progress && !progress(fraction(), entry.name)) stopped = true;
        if (stopped) break;
        if (entry.is_folder) continue;
        const std::string lowered = lower(entry.name);
        const std::size_t slash = lowered.rfind('/');
        const std::string last = slash == std::string::npos ? lowered : lowered.substr(slash + 1);

        const SourceRule* rule = nullptr;
        for (const SourceRule& r : rules.rules) {
            // The rule's path must be the whole name or follow a slash: "data1.hdr" fits
            // "disc1/data1.hdr" but not "olddata1.hdr". Only the entry name is lowered, so rule
            // paths have to be in small letters.
            if (lowered == r.path ||
                (lowered.size() > r.path.size() && lowered.ends_with(r.path) &&
                 lowered[lowered.size() - r.path.size() - 1] == '/')) {
                rule = &r;
                break;
            }
        }
        if (rule) {
            const Identity id = rule->identify(read_up_to(reader, rule->max_bytes));
            if (!id.key.empty()) {
                Found candidate;
                candidate.kind = rule->kind == SourceRule::installed ? Found::installed_copy : Found::disc_files;
                candidate.key = id.key;
                candidate.weight = id.weight;
                candidate.version = id.version;
                candidate.chain = chain;
                // What stands before the rule's path, in its original case and with its slash:
                // "Games/KV/qbd/reader.qbd" under the rule "qbd/reader.qbd" gives "Games/KV/".
                candidate.folder = entry.name.substr(0, entry.name.size() - rule->path.size());
                add_line(report, std::string(candidate.kind == Found::installed_copy ? "an installed copy at "
                                                                                      : "a disc's files at ") +
                                     (candidate.folder.empty() ? "the top" : candidate.folder));
                offer(candidate);
            } else if (!id.note.empty()) {
                add_line(report, entry.name + ": " + id.note);
            }
            // A file claimed by a rule is done with, even if it was not identified; it is not
            // tried as an image or archive as well.
            continue;
        }
        if (last.size() >= 4 && last.ends_with(".cue")) {
            const std::vector<std::uint8_t> bytes = read_up_to(reader, kCueLimit);
            CueSheet sheet;
            const std::size_t cut = entry.name.rfind('/');
            sheet.folder = cut == std::string::npos ? std::string() : entry.name.substr(0, cut + 1);
            sheet.entries = source_detail::read_cue_text(std::string(bytes.begin(), bytes.end()));
            sheets.push_back(std::move(sheet));
            continue;
        }
        if (ends_with_any(last, {".iso", ".bin", ".img"})) {
            source_detail::ImageLook look =
                source_detail::look_into_image(watched(reader.entry_stream(), entry.name), image_rules);
            // The name alone proves nothing: many .bin files are not discs, and these are passed
            // over without a line in the report.
            if (!look.is_image) continue;
            // An image without a matching file still gets a note, so the report can say why it was
            // not taken.
            const Identity id = look.rule ? look.rule->identify(look.bytes)
                                          : Identity{"", "", 0, "it holds none of the game's files"};
            std::string line = entry.name + ": a disc image labelled \"" + look.label + "\"";
            if (id.key.empty()) line += ", but " + id.note;
            add_line(report, line);
            if (!id.key.empty()) {
                PendingImage image;
                image.name = entry.name;
                Found& f = image.found;
                f.kind = Found::disc_files;
                f.key = id.key;
                f.weight = id.weight;
                f.version = id.version;
                f.chain = chain;
                // The chain lists the steps from the outer archive inwards, so the image comes
                // last, after the archives that lead to it.
                f.chain.push_back(ChainStep{look.raw ? ChainStep::raw_image : ChainStep::image, entry.name,
                                            look.sector_offset});
                f.label = look.label;
                f.image = entry.name;
                f.sector_offset = look.sector_offset;
                f.raw = look.raw;
                pending.push_back(std::move(image));
            }
            continue;
        }
        if (is_archive_name(last) && depth < kMaxDepth) {
            ArchiveReader inner;
            // The inner archive is read straight from the outer entry's stream, with nothing
            // unpacked to disk. It must be finished before the outer reader moves on, which the
            // recursive call ensures.
            if (inner.open_stream(watched(reader.entry_stream(), entry.name))) {
                add_line(report, "into " + entry.name);
                std::vector<ChainStep> deeper = chain;
                deeper.push_back(ChainStep{ChainStep::archive, entry.name, 16});
                // Passes a longer copy of the chain, so entries that follow at this level keep
                // their own shorter one.
                visit(inner, name, deeper, depth + 1);
            }
        }
    }

    // All entries have been seen now, so each image can be joined with its sheets wherever they
    // stood in the archive.
    for (PendingImage& image : pending) {
        const std::string wanted = lower(image.name);
        for (const CueSheet& sheet : sheets) {
            // Compared as lowered full names: a sheet in "cd/" that names "GAME.BIN" serves the
            // entry "CD/game.bin", but not a "game.bin" in another folder.
            const bool serves = std::any_of(sheet.entries.begin(), sheet.entries.end(),
                                            [&](const auto& e) { return lower(sheet.folder + e.file) == wanted; });
            if (!serves) continue;
            for (const auto& e : sheet.entries) {
                if (!e.audio) continue;
                // The three lists run in step: the same index gives the file, the number and the
                // offset of one track.
                image.found.audio_files.push_back(sheet.folder + e.file);
                image.found.audio_tracks.push_back(e.number);
                image.found.audio_offsets.push_back(e.offset);
            }
        }
        offer(image.found);
    }
}

// A carriage return counts as a space, so lines ending in CR LF leave no stray character on the
// last word. Runs of spaces give no empty words.
std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t' || line[at] == '\r')) ++at;
        std::size_t end = at;
        while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '\r') ++end;
        if (end > at) out.push_back(line.substr(at, end - at));
        at = end;
    }
    return out;
}

// The whole word must be a number: "01" gives 1, while "2x" fails. In that failing case the 2 has
// already been stored, so a caller must not use the value after false.
bool read_int(const std::string& word, std::int32_t* value) {
    const char* end = word.data() + word.size();
    const auto result = std::from_chars(word.data(), end, *value);
    return result.ec == std::errc() && result.ptr == end;
}

}  // namespace

namespace source_detail {

// Reads the sheet line by line and keeps the current file: a FILE line applies to the TRACK lines
// after it, and an INDEX line to the last track. Other commands are ignored.
std::vector<CueEntry> read_cue_text(const std::string& text) {
    std::vector<CueEntry> entries;
    std::string file;
    std::size_t at = 0;
    // A last line without a newline is still read; at then moves past the size and ends the loop.
    while (at <= text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        const std::vector<std::string> w = words(line);
        if (w.empty()) continue;
        const std::string first = lower(w[0]);
        if (first == "file") {
            const std::size_t open = line.find('"');
            const std::size_t close = line.rfind('"');
            // Taken between the first and last quote of the line, since splitting into words would
            // break a name with spaces. A name without quotes leaves the file empty.
            file = (open != std::string::npos && close > open) ? line.substr(open + 1, close - open - 1) : "";
        } else if (first == "track") {
            CueEntry e;
            e.file = file;
            // Needed because read_int may have stored part of a bad number.
            if (w.size() > 1 && !read_int(w[1], &e.number)) e.number = 0;
            e.audio = w.size() > 2 && lower(w[2]) == "audio";
            entries.push_back(std::move(e));
        } else if (first == "index" && !entries.empty() && w.size() > 2) {
            std::int32_t which = 0;
            int m = 0, s = 0, f = 0;
            char tail = 0;
            // Only index 1 sets the offset; index 0 is passed over. The extra %c catches text
            // after the time: "00:02:10x" gives 4 fields instead of 3 and is refused.
            if (read_int(w[1], &which) && which == 1 &&
                std::sscanf(w[2].c_str(), "%d:%d:%d%c", &m, &s, &f, &tail) == 3) {
                // Differs from the old game: a negative time is not taken as a huge offset.
                const std::int64_t sector = std::int64_t{m} * 4500 + std::int64_t{s} * 75 + f;
                // A minute has 4500 sectors and a second 75, so "00:02:10" is sector 2 * 75 + 10 =
                // 160, and the byte offset is 160 * 2352 = 376,320.
                if (m >= 0 && s >= 0 && f >= 0) entries.back().offset = static_cast<std::uint64_t>(sector) * 2352;
            }
        }
    }
    return entries;
}

// Puts bytes already taken for a look back in front of the stream. One call serves either held
// bytes or the reader, not both, so a short count at the seam is normal and callers must loop.
ByteReader prefixed(std::vector<std::uint8_t> held, ByteReader reader) {
    struct Held {
        std::vector<std::uint8_t> bytes;
        std::size_t pos = 0;
    };
    // Shared, so that copies of the returned reader go on from one position instead of giving the
    // held bytes again.
    auto state = std::make_shared<Held>();
    state->bytes = std::move(held);
    return [state, reader = std::move(reader)](void* buffer, std::size_t size) -> std::int64_t {
        if (state->pos < state->bytes.size()) {
            const std::size_t n = std::min(size, state->bytes.size() - state->pos);
            std::memcpy(buffer, state->bytes.data() + state->pos, n);
            state->pos += n;
            return static_cast<std::int64_t>(n);
        }
        return reader ? reader(buffer, size) : -1;
    };
}

// Recognises an ISO 9660 image and fetches the first root file that a rule names, reading forwards
// only since the stream may come from an archive. A return before is_image is set means no disc;
// after that, an early return keeps the label but leaves rule null.
ImageLook look_into_image(ByteReader reader, const std::vector<const SourceRule*>& rules) {
    ImageLook look;
    if (!reader) return look;
    std::vector<std::uint8_t> head(kLookBytes);
    std::size_t have = 0;
    while (have < head.size()) {
        const std::int64_t got = reader(head.data() + have, head.size() - have);
        if (got <= 0) break;
        // Capped at the space left, so have cannot run past the buffer whatever count the reader
        // gives.
        have += static_cast<std::size_t>(std::min<std::int64_t>(got, static_cast<std::int64_t>(head.size() - have)));
    }
    head.resize(have);
    // Less than one raw sector is too little to judge, and the mode byte read below would not be
    // certain to exist.
    if (have < 2352) return look;

    static constexpr std::uint8_t kSync[12] = {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0};
    ByteReader sectors;
    if (std::memcmp(head.data(), kSync, sizeof kSync) == 0) {
        look.raw = true;
        // Byte 15 is the sector's mode. In mode 2 the data follows 12 sync, 4 header and 8
        // subheader bytes, at 24; otherwise it starts at 16.
        look.sector_offset = head[15] == 2 ? 24 : 16;
        // The head is moved away here, so nothing may be read from it afterwards.
        sectors = cooked_sectors(prefixed(std::move(head), std::move(reader)), look.sector_offset);
    } else if (have >= 32775 && std::memcmp(head.data() + 32769, "CD001", 5) == 0) {
        // Plain sectors need no conversion: the mark was found in sector 16, at 16 * 2048 + 1 =
        // 32,769.
        sectors = prefixed(std::move(head), std::move(reader));
    } else {
        return look;
    }

    std::vector<std::uint8_t> sector(kSector);
    // Fills the one sector buffer, looping over short reads. Each call overwrites the sector
    // before it, so whatever is needed from that must be copied out first.
    auto read_sector = [&]() {
        std::size_t got_all = 0;
        while (got_all < kSector) {
            const std::int64_t got = sectors(sector.data() + got_all, kSector - got_all);
            if (got <= 0) return false;
            got_all += static_cast<std::size_t>(std::min<std::int64_t>(got, static_cast<std::int64_t>(kSector - got_all)));
        }
        return true;
    };
    // Ends with sector 16, the volume descriptor, in the buffer.
    for (int s = 0; s <= 16; ++s)
        if (!read_sector()) return look;
    // For a raw image this is the first look at the mark, as only the sync bytes were tested so
    // far.
    if (std::memcmp(sector.data() + 1, "CD001", 5) != 0) return look;

    look.is_image = true;
    std::string label(reinterpret_cast<const char*>(sector.data() + 40), 32);
    while (!label.empty() && label.back() == ' ') label.pop_back();
    look.label = label;

    // The root folder's record starts at byte 156 of the descriptor; its first sector stands 2
    // bytes in and its size 10 bytes in.
    const std::uint32_t root = le32(sector.data() + 158);
    const std::uint32_t root_size = le32(sector.data() + 166);
    // Rounded up without adding to the size, which could overflow 32 bits: 4100 bytes give 2 + 1 =
    // 3 sectors.
    const std::uint64_t root_sectors = root_size / kSector + (root_size % kSector ? 1 : 0);
    // The number of the sector in the buffer. It must match the loop above, as reach counts on
    // from it.
    std::uint64_t last = 16;

    // Reads forward until sector `wanted` is in the buffer; false when it lies
    // behind or a read fails.
    auto reach = [&](std::uint64_t wanted) {
        // The sector already in the buffer counts as behind too; the loops below ask for rising
        // numbers and want each sector once.
        if (wanted <= last) return false;
        while (last < wanted) {
            if (!read_sector()) return false;
            ++last;
        }
        return true;
    };

    const SourceRule* rule = nullptr;
    std::uint32_t file_sector = 0;
    std::uint32_t file_size = 0;
    for (std::uint64_t i = 0; i < root_sectors && !rule; ++i) {
        if (!reach(std::uint64_t{root} + i)) break;
        std::size_t pos = 0;
        while (pos <= kSector - 1 && !rule) {
            const std::uint8_t length = sector[pos];
            // A length of 0 ends the records of this sector, since a record does not run over into
            // the next one; the outer loop goes on there.
            if (length == 0) break;
            // Differs from the old game: a record reaching past the sector ends the sector's records.
            if (pos + 33 > kSector || pos + 33 + sector[pos + 32] > kSector) break;
            std::string name(reinterpret_cast<const char*>(sector.data() + pos + 33), sector[pos + 32]);
            // Disc names carry a version: "DATA1.HDR;1" becomes "data1.hdr" before it is compared.
            const std::size_t semi = name.find(';');
            if (semi != std::string::npos) name.resize(semi);
            name = lower(std::move(name));
            for (const SourceRule* r : rules) {
                if (r && r->path == name && le32(sector.data() + pos + 2) != 0) {
                    rule = r;
                    file_sector = le32(sector.data() + pos + 2);
                    file_size = le32(sector.data() + pos + 10);
                    break;
                }
            }
            // The length is at least 1 here, so the loop moves on with each record.
            pos += length;
        }
    }
    // Tested before the buffer is made, so the rule's limit also bounds the memory that a size
    // read from the disc can claim.
    if (!rule || rule->max_bytes < file_size) return look;

    std::vector<std::uint8_t> bytes(file_size);
    std::size_t copied = 0;
    for (std::uint64_t s = file_sector; copied < bytes.size(); ++s) {
        // A file that lies before the folder's sectors cannot be reached any more, and the image
        // is then returned without a rule.
        if (!reach(s)) return look;
        // The last sector is used only in part: 5000 bytes are copied as 2048, 2048 and 904.
        const std::size_t n = std::min(kSector, bytes.size() - copied);
        std::memcpy(bytes.data() + copied, sector.data(), n);
        copied += n;
    }
    // Set only once all bytes are there, so a caller that sees a rule can count on complete
    // contents.
    look.rule = rule;
    look.bytes = std::move(bytes);
    return look;
}

// Follows the path one part at a time and gives the real name on disk, or an empty string when a
// part is missing. Empty parts are skipped, so a doubled slash does no harm.
std::string find_nocase(const std::string& folder, const std::string& relative) {
    fs::path at = platform::u8path(folder);
    std::error_code ec;
    std::size_t start = 0;
    while (start <= relative.size()) {
        std::size_t end = relative.find('/', start);
        if (end == std::string::npos) end = relative.size();
        const std::string part = relative.substr(start, end - start);
        start = end + 1;
        if (part.empty()) continue;
        // The exact spelling is tried first; it wins over names that differ only in case and saves
        // listing the folder.
        if (fs::exists(at / platform::u8path(part), ec)) {
            at /= platform::u8path(part);
            continue;
        }
        const std::string wanted = lower(part);
        bool found = false;
        // Uses the error code forms, so a folder that cannot be listed ends as not found instead
        // of throwing. Among several names that fit, the first one listed is taken.
        for (fs::directory_iterator it(at, ec), stop; !ec && it != stop; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            if (lower(name) == wanted) {
                at /= platform::u8path(name);
                found = true;
                break;
            }
        }
        if (!found) return {};
    }
    return fs::exists(at, ec) ? at.string() : std::string();
}

}  // namespace source_detail

// Chooses the way to read the path. A folder with an installed rule's file ends there, identified
// or not; otherwise it is tried as a disc. A file that does not open as a disc goes on to the
// archive stage.
Found scan_source(const std::string& path, const SourceRules& rules, const ScanProgress& progress) {
    Walk walk{rules, Found{}, std::string(), progress, nullptr, 0, false};
    std::error_code ec;
    std::string p = path;
    if (fs::is_regular_file(platform::u8path(path), ec)) {
        const std::string name = lower(platform::u8path(path).filename().string());
        // Picking the game's program stands for the folder it is in. The name is lowered, so the
        // entries in rules.names must be in small letters.
        if (std::find(rules.names.begin(), rules.names.end(), name) != rules.names.end())
            p = platform::u8path(path).parent_path().string();
    }

    auto finish = [&]() {
        Found result;
        if (walk.stopped) {
            // After a stop the best find so far is left out; only the flag, the path and the
            // report are returned.
            result.stopped = true;
        } else {
            result = walk.best;
        }
        result.where = p;
        result.report = walk.report;
        return result;
    };

    const bool is_folder = fs::is_directory(platform::u8path(p), ec);
    if (is_folder) {
        bool met = false;
        for (const SourceRule& rule : rules.rules) {
            if (rule.kind != SourceRule::installed) continue;
            const std::string file = source_detail::find_nocase(p, rule.path);
            if (file.empty() || !fs::is_regular_file(platform::u8path(file), ec)) continue;
            // Set once the file exists, before it is identified, so that an unknown version is
            // reported as such and not tried as a disc.
            met = true;
            const Identity id = rule.identify(read_file_up_to(file, rule.max_bytes));
            if (!id.key.empty()) {
                Found candidate;
                candidate.kind = Found::installed_copy;
                candidate.key = id.key;
                candidate.weight = id.weight;
                candidate.version = id.version;
                candidate.where = p;
                candidate.direct = true;
                walk.offer(candidate);
            } else if (!id.note.empty()) {
                add_line(walk.report, rule.path + ": " + id.note);
            }
        }
        if (met) return finish();
    }

    if (is_folder || ends_with_any(lower(p), {".iso", ".cue", ".bin", ".img"})) {
        DiscImage disc;
        std::string error;
        if (disc.open(p, &error)) {
            for (const SourceRule& rule : rules.rules) {
                if (rule.kind != SourceRule::disc) continue;
                const DiscFile* file = disc.find(rule.path);
                // Too large a file is passed over without a note, and no buffer of that size is
                // made.
                if (!file || file->size > rule.max_bytes) continue;
                std::vector<std::uint8_t> bytes(static_cast<std::size_t>(file->size));
                const Identity id = disc.read_file(*file, 0, file->size, bytes.data())
                                        ? rule.identify(bytes)
                                        : Identity{"", "", 0, rule.path + " could not be read"};
                if (!id.key.empty()) {
                    Found candidate;
                    candidate.kind = Found::disc_files;
                    candidate.key = id.key;
                    candidate.weight = id.weight;
                    candidate.version = id.version;
                    candidate.where = p;
                    candidate.direct = true;
                    std::vector<CueTrack> tracks;
                    std::string cue_error;
                    // Only a disc opened through a cue sheet has audio tracks to add. If the sheet
                    // cannot be read, the candidate is still offered, without audio.
                    if (!disc.cue_path.empty() && read_cue_sheet(disc.cue_path, &tracks, &cue_error)) {
                        for (const CueTrack& t : tracks) {
                            if (!t.audio) continue;
                            candidate.audio_files.push_back(t.file);
                            candidate.audio_tracks.push_back(t.number);
                            // Turns a sector number into a byte offset: 150 gives 352,800. Numbers
                            // below 1 become 0, as a negative one would turn into a huge unsigned
                            // offset.
                            candidate.audio_offsets.push_back(
                                static_cast<std::uint64_t>(t.index1 < 1 ? 0 : t.index1) * 2352);
                        }
                    }
                    walk.offer(candidate);
                } else if (!id.note.empty()) {
                    add_line(walk.report, id.note);
                }
            }
            // What opened as a disc is not tried as an archive, even when no rule matched.
            return finish();
        }
    }

    if (fs::is_regular_file(platform::u8path(p), ec)) {
        ArchiveReader reader;
        if (!reader.open(p)) {
            add_line(walk.report, "not an archive this reads: " + reader.error());
        } else {
            // Set before the walk so that fraction() has something to measure, and cleared after
            // it because the reader ends with this block.
            walk.top = &reader;
            const std::uintmax_t size = fs::file_size(platform::u8path(p), ec);
            // fraction() takes 0 as unknown, so an empty file counts as 1. If the size cannot be
            // read, the largest number keeps the fraction close to 0.
            walk.total = ec ? std::numeric_limits<std::uint64_t>::max() : (size == 0 ? 1 : size);
            walk.visit(reader, p, {}, 0);
            // An archive may fail halfway; the finds made before that still count, and the error
            // is added to the report.
            if (!reader.error().empty()) add_line(walk.report, reader.error());
            walk.top = nullptr;
        }
    }
    return finish();
}

}  // namespace tolvek
