/*
 * Finds an installer archive behind the data of a Windows program, lists its files and unpacks
 * them one at a time. read_installer follows the section headers to the end of the program's data,
 * checks the signature there, collects the blocks behind it and turns the file list into names
 * with absolute offsets. read_installer_file opens the path again and needs one of those records,
 * so the installer must not change in between. Header blocks and files alike go through
 * unpack_from, which enforces the declared size. InstallerProgramProbe recognises such a program
 * from bytes that arrive piece by piece.
 */
#include "tolvek/installer/installer.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string_view>

#include "platform/os/regular_file.h"
#include "tolvek/files/windows_name.h"
#include "tolvek/bzip2/bzip2.h"

namespace tolvek {

namespace {

constexpr std::uint8_t kSignature[6] = {0x77, 0x77, 0x67, 0x54, 0x29, 0x48};
constexpr std::uint16_t kFileListKind = 0x143A;
constexpr std::uint16_t kTextsKind = 0x143E;
constexpr std::uint16_t kDataKind = 0x7F7F;
constexpr int kMostBlocks = 256;
constexpr std::uint64_t kMostLength = std::uint64_t{1} << 31;  // the length is a signed 32-bit position
constexpr std::size_t kPiece = 65536;

constexpr const char* kZlibSize = "a zlib entry does not unpack to its declared size";
constexpr const char* kBzip2Size = "a bzip2 entry does not unpack to its declared size";

// The installer's bytes, read at positions: a file or a buffer in memory.
class Source {
public:
    virtual ~Source() = default;
    virtual std::uint64_t size() const = 0;
    // True when all `count` bytes at `offset` were read.
    virtual bool read_at(std::uint64_t offset, void* buffer, std::size_t count) = 0;
};

class MemorySource final : public Source {
public:
    MemorySource(const std::uint8_t* bytes, std::size_t length) : bytes_(bytes), length_(length) {}
    std::uint64_t size() const override { return length_; }
    bool read_at(std::uint64_t offset, void* buffer, std::size_t count) override {
        // The offset is tested first so that the subtraction cannot wrap. With length 10 and
        // offset 8, a count of 3 exceeds the 2 bytes left and is refused.
        if (offset > length_ || count > length_ - offset) return false;
        // bytes_ may be null when the length is 0, and memcpy must not be given a null pointer
        // even for no bytes.
        if (count) std::memcpy(buffer, bytes_ + offset, count);
        return true;
    }

private:
    const std::uint8_t* bytes_;
    std::size_t length_;
};

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

class FileSource final : public Source {
public:
    // When opening or seeking fails, or the file has 2 GiB or more, size_ stays 0 and read_at
    // refuses every read of one byte or more. opened() tells a file that did not open from one
    // whose length is of no use.
    explicit FileSource(const std::string& path) : file_(platform::open_regular_file(path)) {
        if (!file_ || fseeko(file_.get(), 0, SEEK_END) != 0) return;
        const off_t end = ftello(file_.get());
        // Its length as a signed 32-bit position: 0 when that is not positive.
        if (end > 0 && static_cast<std::uint64_t>(end) < kMostLength) size_ = static_cast<std::uint64_t>(end);
    }
    bool opened() const { return file_ != nullptr; }
    std::uint64_t size() const override { return size_; }
    bool read_at(std::uint64_t offset, void* buffer, std::size_t count) override {
        if (!file_ || offset > size_ || count > size_ - offset) return false;
        if (fseeko(file_.get(), static_cast<off_t>(offset), SEEK_SET) != 0) return false;
        return std::fread(buffer, 1, count, file_.get()) == count;
    }

private:
    std::unique_ptr<std::FILE, FileCloser> file_;
    std::uint64_t size_ = 0;
};

// The low byte comes first whatever the host's order: bytes 0x3A 0x14 give 0x143A. The output is
// left untouched when the read fails, and read_u32 works the same way.
bool read_u16(Source& s, std::uint64_t at, std::uint16_t& v) {
    std::uint8_t b[2];
    if (!s.read_at(at, b, 2)) return false;
    v = static_cast<std::uint16_t>(b[0] | (b[1] << 8));
    return true;
}

bool read_u32(Source& s, std::uint64_t at, std::uint32_t& v) {
    std::uint8_t b[4];
    if (!s.read_at(at, b, 4)) return false;
    v = static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
        (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
    return true;
}

// Neither this nor u32_at checks bounds. The caller must already know that two or four bytes lie
// at the position, as walk_entries does through its tests of the entry's length.
std::uint16_t u16_at(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

std::uint32_t u32_at(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
           (static_cast<std::uint32_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

// Where the program part's data ends (the largest section offset plus size),
// read from its headers; false when the bytes are not a Windows program or
// the end lies past `length` with less than the signature's room behind it.
bool program_data_end(Source& s, std::uint64_t length, std::uint64_t& end) {
    // `length` is that of the whole program and may exceed what the source holds, as when the
    // probe passes just the head; headers outside the source then make a read fail. The DOS header
    // takes 64 bytes, and its last field, at 60, gives the position of the PE header.
    if (length < 64) return false;
    std::uint8_t mz[2];
    std::uint32_t pe_at = 0;
    if (!s.read_at(0, mz, 2) || mz[0] != 'M' || mz[1] != 'Z' || !read_u32(s, 60, pe_at)) return false;
    std::uint8_t pe[4];
    if (!s.read_at(pe_at, pe, 4) || std::memcmp(pe, "PE\0\0", 4) != 0) return false;
    std::uint16_t sections = 0;
    std::uint16_t optional = 0;
    if (!read_u16(s, std::uint64_t{pe_at} + 6, sections) || sections < 1 || sections > 96) return false;
    if (!read_u16(s, std::uint64_t{pe_at} + 20, optional)) return false;
    end = 0;
    for (std::uint16_t i = 0; i < sections; ++i) {
        // Section headers of 40 bytes follow the 24 bytes of PE signature and file header and then
        // the optional header. With pe_at 128 and optional 224 the first lies at 376, so its raw
        // size is read at 392 and its raw offset at 396.
        const std::uint64_t at = std::uint64_t{pe_at} + 24 + optional + 40ull * i;
        std::uint32_t raw_size = 0;
        std::uint32_t raw_at = 0;
        if (!read_u32(s, at + 16, raw_size) || !read_u32(s, at + 20, raw_at)) return false;
        // The sum is made in 64 bits, so two large 32-bit values cannot wrap. The maximum is kept
        // because the headers need not follow the order of the data.
        end = std::max(end, std::uint64_t{raw_at} + raw_size);
    }
    return end <= length && length - end >= 6;
}

// Where the archive starts: past the program part's last section, with the
// signature there. False when the bytes are not such a program.
bool find_archive(Source& s, std::uint64_t& archive) {
    std::uint64_t end = 0;
    if (!program_data_end(s, s.size(), end)) return false;
    std::uint8_t sig[6];
    if (!s.read_at(end, sig, 6) || std::memcmp(sig, kSignature, 6) != 0) return false;
    archive = end;
    return true;
}

// Unpacks `length` packed bytes at `offset` (type byte first) to exactly
// `declared` bytes, in pieces to the sink.
bool unpack_from(Source& s, std::uint64_t offset, std::uint64_t length, std::uint64_t declared,
                 const InstallerSink& sink, std::string* message) {
    auto fail = [&](const std::string& why) {
        if (message) *message = why;
        return false;
    };
    std::uint8_t type = 0;
    if (length == 0 || !s.read_at(offset, &type, 1)) return fail("an entry with no data");
    // The type byte counts in `length` but is not part of the packed stream, so the decoder gets
    // length - 1 bytes.
    std::uint64_t at = offset + 1;
    std::uint64_t left = length - 1;
    bool read_failed = false;
    // Both decoders draw their input from here, and `left` keeps them from reading past the entry
    // into its neighbour. A return of 0 ends the input, whether the entry is used up or a read
    // failed.
    auto next_input = [&](std::uint8_t* buffer, std::size_t capacity) -> std::size_t {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(capacity, left));
        if (n == 0) return 0;
        if (!s.read_at(at, buffer, n)) {
            read_failed = true;
            return 0;
        }
        at += n;
        left -= n;
        return n;
    };

    if (type == 2) {
        std::uint64_t produced = 0;
        std::string why;
        const Bzip2Input input = next_input;
        if (!decode_bzip2_pieces(input, declared, sink, &produced, &why)) return fail(why);
        if (produced != declared) return fail(kBzip2Size);
        return true;
    }
    if (type != 1) return fail("an entry packed in a way this does not read (type " + std::to_string(type) + ")");

    // A zlib stream: its header and its Adler-32 are checked, the input given is
    // all there is, and the output may not pass the declared size.
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) return fail(kZlibSize);
    // Made only after inflateInit succeeded, the guard then calls inflateEnd on every way out.
    std::unique_ptr<z_stream, int (*)(z_stream*)> guard(&zs, &inflateEnd);
    std::vector<std::uint8_t> in(kPiece);
    std::vector<std::uint8_t> out(kPiece);
    std::uint64_t written = 0;
    for (;;) {
        // The buffer is refilled only when inflate has used all of it; an earlier refill would
        // overwrite bytes not yet taken.
        if (zs.avail_in == 0) {
            const std::size_t got = next_input(in.data(), in.size());
            if (got == 0) return fail(kZlibSize);  // the stream is not whole
            zs.next_in = in.data();
            zs.avail_in = static_cast<uInt>(got);
        }
        zs.next_out = out.data();
        zs.avail_out = static_cast<uInt>(out.size());
        const int rc = inflate(&zs, Z_NO_FLUSH);
        const std::size_t made = out.size() - zs.avail_out;
        // `written` never passes `declared`, so the subtraction cannot wrap. The test stands
        // before the sink call, so no byte beyond the declared size is handed on. With 100,000
        // declared, a first piece of 65,536 leaves room for 34,464.
        if (made > declared - written) return fail(kZlibSize);
        if (made && !sink(out.data(), made)) return fail("the unpacked bytes were not taken");
        written += made;
        if (rc == Z_STREAM_END) break;
        if (rc != Z_OK && rc != Z_BUF_ERROR) return fail(kZlibSize);
        // Z_BUF_ERROR means inflate made no progress. With the input used up, the next round
        // fetches more; with input left and an empty output buffer, another round would change
        // nothing and the loop would not end.
        if (rc == Z_BUF_ERROR && zs.avail_in != 0) return fail(kZlibSize);
    }
    if (read_failed || written != declared) return fail(kZlibSize);
    return true;
}

bool unpack_to_vector(Source& s, std::uint64_t offset, std::uint64_t length, std::uint64_t declared,
                      std::vector<std::uint8_t>& out, std::string* message) {
    out.clear();
    const InstallerSink sink = [&out](const std::uint8_t* bytes, std::size_t count) {
        out.insert(out.end(), bytes, bytes + count);
        return true;
    };
    if (unpack_from(s, offset, length, declared, sink, message)) return true;
    // Pieces appended before the failure are dropped and their memory given back, so the caller
    // gets a whole entry or nothing.
    out.clear();
    out.shrink_to_fit();
    return false;
}

struct Block {
    bool found = false;
    std::uint64_t content = 0;  // where its content starts
    // Counts the content alone, without the block's 8-byte header.
    std::uint32_t length = 0;
};

// A header block: the unpacked length, then the packed entry.
bool read_header_block(Source& s, const Block& b, std::uint64_t limit, std::vector<std::uint8_t>& out,
                       std::string& why) {
    std::uint32_t unpacked = 0;
    // Five bytes are the least that can work: four for the unpacked length and one for the packing
    // type.
    if (b.length < 5 || !read_u32(s, b.content, unpacked)) {
        why = "cut short";
        return false;
    }
    // The declared length is tested before any unpacking. As unpack_from stops at that length,
    // this also bounds the size of `out`.
    if (unpacked > limit) {
        why = "larger than a mod's can be";
        return false;
    }
    std::uint8_t probe = 0;
    // Reading the last byte first shows that the whole block can be reached, so a block that is
    // cut off is reported as such and not as badly packed data.
    if (!s.read_at(b.content + b.length - 1, &probe, 1)) {
        why = "cut short";
        return false;
    }
    return unpack_to_vector(s, b.content + 4, b.length - 4, unpacked, out, &why);
}

// The printable runs of the texts: runs of 3 or more bytes from 32 to 126, at
// most 512 characters kept of each, at most 4,096 runs.
std::vector<std::string> printable_runs(const std::vector<std::uint8_t>& bytes) {
    constexpr std::size_t kMostRuns = 4096;
    constexpr std::size_t kMostKept = 512;
    std::vector<std::string> runs;
    std::string run;
    std::size_t run_length = 0;
    auto end_run = [&] {
        if (run_length >= 3) runs.push_back(run);
        run.clear();
        run_length = 0;
    };
    for (std::uint8_t b : bytes) {
        if (b >= 32 && b <= 126) {
            // Characters past the limit are dropped but the run goes on, so one long text gives
            // one run, not several.
            if (run.size() < kMostKept) run += static_cast<char>(b);
            ++run_length;
        } else {
            end_run();
            if (runs.size() >= kMostRuns) return runs;
        }
    }
    end_run();
    if (runs.size() > kMostRuns) runs.resize(kMostRuns);
    return runs;
}

bool ascii_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

void read_texts(const std::vector<std::uint8_t>& bytes, InstallerArchive& a) {
    const std::vector<std::string> runs = printable_runs(bytes);
    for (const std::string& r : runs) {
        // The first run that looks like a drive path gives the folder: "C:\Games\Mod\" becomes
        // "Games/Mod", without the drive, with slashes turned and none left at the end.
        if (r.size() >= 4 && ascii_letter(r[0]) && r[1] == ':' && r[2] == '\\') {
            std::string folder = r.substr(3);
            std::replace(folder.begin(), folder.end(), '\\', '/');
            while (!folder.empty() && folder.back() == '/') folder.pop_back();
            a.default_folder = folder;
            break;
        }
    }
    for (const std::string& r : runs) {
        // The search stops at the first run with a colon in second place, so nothing from a drive
        // path onwards becomes the title. Of "Setup", "My Mod" and "C:\Games", the first is too
        // short with 5 characters and the second is taken with 6.
        if (r.size() >= 2 && r[1] == ':') break;
        if (r.size() >= 6) {
            a.title = r;
            break;
        }
    }
}

// Offsets within one file entry. The unpacked size lies at s, the data offset at s + 4 and the
// packed size at s + 8: 24, 28 and 32 under kLayoutA, 20, 24 and 28 under kLayoutB.
struct Layout {
    std::size_t s;  // where the sizes and the data offset are
    std::size_t m;  // where the name starts
};
constexpr Layout kLayoutA{24, 64};
constexpr Layout kLayoutB{20, 56};

struct Region {
    std::uint64_t start = 0;
    std::uint64_t size = 0;
};

// Walks the N entries under one layout; calls `file` with each entry that is a
// file (its offset in the list and its stored name). An empty answer when the
// walk passes, else the sentence.
template <typename OnFile>
std::string walk_entries(Source& s, const std::vector<std::uint8_t>& list, std::uint32_t count, Layout layout,
                         const Region& region, OnFile&& file) {
    // The walk starts behind the 4-byte entry count, so the list must hold at least 4 bytes or the
    // subtraction below would wrap. After that, pos stays within the list because no entry may be
    // longer than what is left.
    std::size_t pos = 4;
    std::size_t files = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (list.size() - pos < 8) return "its file list is cut short";
        const std::size_t e = u16_at(list, pos);
        // At least 8 bytes puts the field at pos + 4 inside the entry, and it also rules out a
        // length of 0, which would keep the walk on the same spot.
        if (e < 8 || e > list.size() - pos) return "an entry of its file list runs past the list";
        if (u32_at(list, pos + 4) != 0) {
            pos += e;
            continue;
        }
        // An entry longer than m also holds the three number fields, which end at 36 or 32, so the
        // unchecked reads below stay inside the list.
        if (e <= layout.m) return "a file's entry is too short";
        const auto first = list.begin() + static_cast<std::ptrdiff_t>(pos + layout.m);
        const auto last = list.begin() + static_cast<std::ptrdiff_t>(pos + e);
        const auto zero = std::find(first, last, std::uint8_t{0});
        if (zero == last) return "an entry's name has no end";
        const std::string name(first, zero);
        // An entry with an empty name, or one ending in a backslash, is stepped over without
        // counting as a file.
        if (name.empty() || name.back() == '\\') {
            pos += e;
            continue;
        }
        const std::uint32_t data_offset = u32_at(list, pos + layout.s + 4);
        const std::uint32_t packed = u32_at(list, pos + layout.s + 8);
        // The packed size includes the type byte, so 2 is the least that carries data. The offset
        // is compared before it is subtracted, which would otherwise wrap.
        if (packed < 2 || data_offset > region.size || packed > region.size - data_offset)
            return "a file's data runs past the installer's end";
        std::uint8_t type = 0;
        // This also helps to tell the layouts apart, since each takes the data offset from a
        // different place in the entry.
        if (!s.read_at(region.start + data_offset, &type, 1) || (type != 1 && type != 2))
            return "a file's data does not start as packed data";
        std::string refusal = file(pos, name);
        if (!refusal.empty()) return refusal;
        ++files;
        pos += e;
    }
    if (files == 0) return "it holds no files";
    return {};
}

InstallerArchive read_archive(Source& s, const InstallerLimits& limits) {
    InstallerArchive a;
    std::uint64_t archive = 0;
    if (!find_archive(s, archive)) return a;
    a.recognised = true;
    // From here on a failure means an installer that was recognised but cannot be used, so
    // `recognised` stays true and the message gives the reason. The files are cleared so that no
    // partial list gets out.
    auto refuse = [&](std::string why) {
        a.ok = false;
        a.message = std::move(why);
        a.files.clear();
        return a;
    };

    const std::uint64_t length = s.size();
    Block list_block, texts_block, data_block;
    std::uint64_t pos = archive + 6;
    int blocks = 0;
    // pos never passes `length`: find_archive made sure the signature fits, and each block's size
    // is checked before pos moves. Fewer than 8 bytes at the end cannot hold a block header and
    // are ignored.
    while (length - pos >= 8) {
        if (blocks == kMostBlocks) return refuse("it has more blocks than an installer of this kind has");
        std::uint16_t kind = 0;
        std::uint32_t size = 0;
        if (!read_u16(s, pos, kind) || !read_u32(s, pos + 4, size)) return refuse("a block's header does not read");
        ++blocks;
        if (size > length - pos - 8) return refuse("a block's size runs past the file's end");
        Block* slot = kind == kFileListKind ? &list_block
                      : kind == kTextsKind  ? &texts_block
                      : kind == kDataKind   ? &data_block
                                            : nullptr;
        // The first block of a kind counts; later ones and unknown kinds are stepped over. A block
        // at 1000 with size 50 has its content at 1008, and the next header is read at 1058.
        if (slot && !slot->found) *slot = Block{true, pos + 8, size};
        pos += 8 + std::uint64_t{size};
    }
    if (!list_block.found || !data_block.found) return refuse("it has no file list or no files' data");
    if (data_block.length <= 3) return refuse("its files' data is cut short");
    Region region;
    // Stored data offsets count from 4 bytes into the block's content, and the length test above
    // keeps this start within the file. The region runs to the end of the file, not to the end of
    // the block.
    region.start = data_block.content + 4;
    region.size = length - region.start;

    if (texts_block.found) {
        std::vector<std::uint8_t> texts;
        std::string ignored;
        // The texts supply just the title and the default folder, so a failure here is ignored and
        // does not refuse the installer.
        if (read_header_block(s, texts_block, limits.max_block, texts, ignored)) read_texts(texts, a);
    }

    std::vector<std::uint8_t> list;
    std::string why;
    if (!read_header_block(s, list_block, limits.max_block, list, why))
        return refuse("its file list does not read (" + why + ")");
    if (list.size() < 4) return refuse("its file list is empty");
    const std::uint32_t count = u32_at(list, 0);
    if (count == 0 || count > limits.max_files) return refuse("its file list names " + std::to_string(count) + " files");

    Layout layout = kLayoutA;
    const auto no_more = [](std::size_t, const std::string&) { return std::string(); };
    // A trial walk that collects nothing, so a layout that fails halfway leaves no files behind.
    // kLayoutA wins when both would pass, and its sentence is the one reported when neither does.
    const std::string check_a = walk_entries(s, list, count, kLayoutA, region, no_more);
    if (!check_a.empty()) {
        if (!walk_entries(s, list, count, kLayoutB, region, no_more).empty()) return refuse(check_a);
        layout = kLayoutB;
    }

    std::set<std::string> seen;
    const std::string refusal =
        walk_entries(s, list, count, layout, region, [&](std::size_t at, const std::string& stored) -> std::string {
            InstallerFile f;
            f.size = u32_at(list, at + layout.s);
            // The offset becomes absolute here, so read_installer_file can work without finding
            // the region again.
            f.offset = region.start + u32_at(list, at + layout.s + 4);
            f.packed = u32_at(list, at + layout.s + 8);
            if (f.size > limits.max_file) return "a file in it is larger than a mod's can be";
            if (!tolvek::check_windows_name(stored, &f.name))
                return "a file's path is not one inside a folder (" + stored.substr(0, 80) + ")";
            // Names are compared in lower case: "Maps/a.map" and "maps/A.map" would land on the
            // same file where the file system ignores case, so the second is refused.
            if (!seen.insert(tolvek::lowercase(f.name)).second) return "it names a file twice (" + f.name + ")";
            a.files.push_back(std::move(f));
            return {};
        });
    if (!refusal.empty()) return refuse(refusal);
    if (a.files.empty()) return refuse("it holds no files");
    a.ok = true;
    return a;
}

}  // namespace

InstallerArchive read_installer(const std::string& path, const InstallerLimits& limits) {
    FileSource s(path);
    if (!s.opened()) return {};
    return read_archive(s, limits);
}

// The sink may already have taken pieces when this returns false, so its output counts as whole
// only after true.
bool read_installer_file(const std::string& path, const InstallerFile& file, const InstallerSink& sink,
                         std::string* message) {
    FileSource s(path);
    const std::uint64_t length = s.size();
    // The packed size is compared with the length before it is subtracted, so nothing wraps. In an
    // installer of 1,000 bytes with 100 packed, offsets up to 900 pass.
    if (!s.opened() || file.packed == 0 || file.packed > length || file.offset > length - file.packed) {
        if (message) *message = "the file's data is not inside the installer";
        return false;
    }
    std::uint8_t probe = 0;
    // Without this probe, unpack_from would report an unreadable first byte as an entry with no
    // data.
    if (!s.read_at(file.offset, &probe, 1)) {
        if (message) *message = "the installer cannot be read";
        return false;
    }
    return unpack_from(s, file.offset, file.packed, file.size, sink, message);
}

bool read_installer_file(const std::string& path, const InstallerFile& file, std::vector<std::uint8_t>& out,
                         std::string* message) {
    out.clear();
    const InstallerSink sink = [&out](const std::uint8_t* bytes, std::size_t count) {
        out.insert(out.end(), bytes, bytes + count);
        return true;
    };
    if (read_installer_file(path, file, sink, message)) return true;
    out.clear();
    out.shrink_to_fit();
    return false;
}

bool unpack_installer_entry(const std::uint8_t* bytes, std::size_t length, std::uint64_t declared,
                            std::vector<std::uint8_t>& out, std::string* message) {
    // A null pointer becomes a source of length 0, which then fails as an entry with no data.
    MemorySource s(bytes, bytes ? length : 0);
    return unpack_to_vector(s, 0, s.size(), declared, out, message);
}

bool is_installer_image(const std::uint8_t* bytes, std::size_t length) {
    MemorySource s(bytes, bytes ? length : 0);
    std::uint64_t archive = 0;
    return find_archive(s, archive);
}

// The whole program's length must be known up front: it decides whether the signature can still
// fit behind the program's data before those bytes arrive.
InstallerProgramProbe::InstallerProgramProbe(std::uint64_t length) : length_(length) {}

// Returns true while more bytes are wanted. The stages are gathering the head, skipping to end_
// and collecting the signature; one piece may span several of them, and the bytes may be cut into
// pieces anywhere. Once done_ is set, further bytes are ignored.
bool InstallerProgramProbe::feed(const std::uint8_t* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count && !done_;) {
        if (!end_known_) {
            const std::size_t take = std::min(count - i, kHeadBytes - head_.size());
            head_.insert(head_.end(), bytes + i, bytes + i + take);
            i += take;
            seen_ += take;
            // A program shorter than kHeadBytes never fills the head, so reaching its full length
            // settles the matter too.
            if (head_.size() == kHeadBytes || seen_ == length_) settle_end();
            continue;
        }
        // Skip to the signature's place, then keep its six bytes.
        if (seen_ < end_) {
            const std::uint64_t skip = std::min<std::uint64_t>(end_ - seen_, count - i);
            i += static_cast<std::size_t>(skip);
            seen_ += skip;
            continue;
        }
        signature_[sig_fill_++] = bytes[i++];
        ++seen_;
        if (sig_fill_ == 6) {
            done_ = true;
            yes_ = std::memcmp(signature_, kSignature, 6) == 0;
        }
    }
    return !done_;
}

void InstallerProgramProbe::settle_end() {
    MemorySource s(head_.data(), head_.size());
    std::uint64_t end = 0;
    // The head stands in for the whole program here. Headers that reach past it, or that are not
    // those of a program, end the probe with no second try.
    if (!program_data_end(s, length_, end)) {
        done_ = true;
        return;
    }
    end_known_ = true;
    end_ = end;
    // The signature may already lie in the head.
    for (std::uint64_t at = end_; at < head_.size() && sig_fill_ < 6; ++at) signature_[sig_fill_++] = head_[at];
    if (sig_fill_ == 6) {
        done_ = true;
        yes_ = std::memcmp(signature_, kSignature, 6) == 0;
    } else if (sig_fill_ > 0) {
        seen_ = end_ + sig_fill_;
    } else {
        seen_ = std::max<std::uint64_t>(seen_, head_.size());
    }
    // Only end_ matters from now on, so the head's memory is given back before the skip, which may
    // be long.
    head_.clear();
    head_.shrink_to_fit();
}

}  // namespace tolvek
