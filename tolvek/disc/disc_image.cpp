#include "tolvek/disc/disc_image.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>

#include "platform/os/folder_cursor.h"
#include "platform/os/regular_file.h"
#include "platform/os/utf8_path.h"
#include "tolvek/disc/cue_sheet.h"
#include "tolvek/files/kit_paths.h"

namespace tolvek {

namespace fs = std::filesystem;

namespace {

constexpr std::uint8_t kSync[12] = {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0};

std::uint32_t le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::string lowered(const std::string& text) {
    std::string out = text;
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool seek(std::FILE* f, std::uint64_t position) {
    // Differs from the old game: positions are 64-bit, so images and files
    // past 2 GiB are read rather than refused or misread.
    return platform::seek_file(f, position);
}

struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f) std::fclose(f);
    }
};

}  // namespace

DiscImage::~DiscImage() {
    if (image) std::fclose(image);
}

void DiscImage::list_folder() {
    // Each folder is held open and its entries are asked about by their own
    // names there, one look-up each, and only the files: a whole path from the
    // root would be walked again for every entry, and twice for a file (what
    // it is, then its size). The order is the listing's, each folder's files
    // where the folder stands; a folder this user may not list is passed over.
    using Cursor = platform::FolderCursor;
    std::string root_text;
    if (!path_utf8(platform::u8path(folder), root_text)) return;
    struct Level {
        Cursor at;
        std::vector<std::string> names;
        std::vector<Cursor::Entry> kinds;
        std::size_t next = 0;
        std::string prefix;  // the folder's name in the listing and "/", or "" at the root
        bool utf8 = true;    // the prefix is UTF-8
        Level(const Cursor& parent, const std::string& name) : at(parent, name) {}
        explicit Level(const std::string& root) : at(root) {}
    };
    std::vector<std::unique_ptr<Level>> held;
    held.push_back(std::make_unique<Level>(folder));
    bool denied = false;
    if (!held.back()->at.read_entries(held.back()->names, held.back()->kinds, denied)) return;
    std::size_t steps = 0;
    while (!held.empty()) {
        Level& level = *held.back();
        if (level.next == level.names.size()) {
            held.pop_back();
            continue;
        }
        const std::size_t i = level.next++;
        if (++steps > kDiscMaxFolderSteps) return;
        const std::string& name = level.names[i];
        std::uint64_t size = UINT64_MAX;
        const Cursor::Own own =
            level.kinds[i] == Cursor::Entry::folder ? Cursor::Own::folder : level.at.own_kind(name, size);
        if (own == Cursor::Own::none) return;
        if (own == Cursor::Own::folder) {
            // Folders ten deep are listed but not entered.
            if (held.size() > 9) continue;
            auto inner = std::make_unique<Level>(level.at, name);
            if (!inner->at.ok()) return;
            if (!inner->at.read_entries(inner->names, inner->kinds, denied)) {
                if (denied) continue;
                return;
            }
            inner->prefix = level.prefix + name + "/";
            inner->utf8 = level.utf8 && is_valid_utf8(name);
            held.push_back(std::move(inner));
            continue;
        }
        if (own != Cursor::Own::file || !level.utf8 || !is_valid_utf8(name)) continue;
        DiscFile file;
        file.name = level.prefix + name;
        file.size = size;
        entries.push_back(std::move(file));
    }
}

bool DiscImage::open(const std::string& path, std::string* error) {
    entries.clear();
    std::error_code ec;
    if (fs::is_directory(fs::status(platform::u8path(path), ec))) {
        folder = path;
        list_folder();
        return true;
    }
    std::string image_path = path;
    bool from_cue = false;
    if (lowered(path).ends_with(".cue")) {
        std::vector<CueTrack> tracks;
        if (!read_cue_sheet(path, &tracks, error)) return false;
        const CueTrack* data = nullptr;
        for (const CueTrack& t : tracks) {
            if (!t.audio) {
                data = &t;
                break;
            }
        }
        if (!data) {
            *error = path + ": no data track";
            return false;
        }
        if (data->mode == "MODE1/2352") {
            sector_size = 2352;
            data_offset = 16;
        } else if (data->mode == "MODE2/2352") {
            sector_size = 2352;
            data_offset = 24;
        } else if (data->mode == "MODE1/2048") {
            sector_size = 2048;
            data_offset = 0;
        } else {
            *error = path + ": data track " + data->mode + " (MODE1/2352, MODE2/2352 or MODE1/2048 read)";
            return false;
        }
        image_path = cue_track_path(path, data->file);
        track_offset = data->index1 * sector_size;
        cue_path = path;
        from_cue = true;
    }
    // Differs from the old game: a data track reached through a link that leads out of the sheet's
    // folder is not read, and only a regular file is (a fifo would block the reading for good).
    const bool outside = from_cue && !cue_track_inside(path, image_path);
    errno = 0;
    image = outside ? nullptr : platform::open_regular_file(image_path);
    if (!image) {
        // Differs from the old game: a fifo or a device given as the image is refused at once, not waited on.
        *error = "cannot open " + image_path + (errno == EINVAL ? ": not a regular file" : "");
        return false;
    }
    if (!platform::open_file_size(image, image_bytes_)) image_bytes_ = 0;
    if (!from_cue) {
        std::uint8_t head[16] = {};
        if (std::fread(head, 1, 16, image) == 16 && std::memcmp(head, kSync, 12) == 0) {
            sector_size = 2352;
            data_offset = head[15] == 2 ? 24 : 16;
        } else {
            sector_size = 2048;
            data_offset = 0;
        }
        track_offset = 0;
    }
    std::uint8_t pvd[2048] = {};
    const std::uint64_t at = static_cast<std::uint64_t>(track_offset) + static_cast<std::uint64_t>(data_offset) +
                             16 * static_cast<std::uint64_t>(sector_size);
    if (!seek(image, at) || std::fread(pvd, 1, sizeof pvd, image) != sizeof pvd || pvd[0] != 1 ||
        std::memcmp(pvd + 1, "CD001", 5) != 0) {
        *error = image_path + ": no ISO 9660 file system (not a data disc image?)";
        return false;
    }
    const std::uint8_t* root = pvd + 156;
    walked_.clear();
    if (!read_directory(le32(root + 2), le32(root + 10), "", 0)) {
        *error = image_path + ": a damaged directory";
        return false;
    }
    return true;
}

bool DiscImage::read_directory(std::uint64_t extent, std::uint64_t length, const std::string& prefix,
                               std::int32_t depth) {
    if (depth > kDiscMaxDepth || length > kDiscMaxDirectoryBytes || entries.size() > kDiscMaxFiles) return false;
    // Differs from the old game: directories walked are counted, and one met
    // again (a record pointing back up, or two sharing an extent) fails the
    // walk at once instead of looping until the limits are reached.
    if (walked_.size() >= kDiscMaxDirectories || !walked_.insert(extent).second) return false;
    std::vector<std::uint8_t> data(static_cast<std::size_t>(length), 0);
    if (!read_sectors(extent, 0, length, data.data())) return false;
    std::uint64_t pos = 0;
    while (pos < length) {
        const std::uint8_t record_length = data[pos];
        if (record_length == 0) {
            pos = (pos / 2048 + 1) * 2048;
            continue;
        }
        if (record_length < 34 || pos + record_length > length) return false;
        const std::uint8_t* record = data.data() + pos;
        const std::uint8_t id_length = record[32];
        if (id_length + 33u > record_length) return false;
        if (!(id_length == 1 && (record[33] == 0 || record[33] == 1))) {
            std::string id(reinterpret_cast<const char*>(record + 33), id_length);
            id = id.substr(0, id.find(';'));
            if (!id.empty() && id.back() == '.') id.pop_back();
            const std::string name = prefix.empty() ? id : prefix + "/" + id;
            if (record[25] & 2) {
                if (!read_directory(le32(record + 2), le32(record + 10), name, depth + 1)) return false;
            } else {
                entries.push_back({name, le32(record + 10), le32(record + 2)});
            }
        }
        pos += record_length;
    }
    return true;
}

bool DiscImage::read_sectors(std::uint64_t sector, std::uint32_t offset, std::uint64_t length, std::uint8_t* out) {
    if (length == 0) return true;
    if (!image || offset >= 2048) return false;
    if (sector_size == 2048) {
        // User data back to back: the whole range is one read.
        const std::uint64_t position = sector * 2048 + static_cast<std::uint64_t>(track_offset) + offset;
        return seek(image, position) && std::fread(out, 1, static_cast<std::size_t>(length), image) == length;
    }
    // Raw sectors: runs of whole sectors are read at once and their user
    // data picked out, instead of one seek and one read per sector.
    constexpr std::uint64_t kRun = 64;
    std::uint64_t done = 0;
    while (done < length) {
        const std::uint64_t sectors = std::min<std::uint64_t>(kRun, (offset + length - done + 2047) / 2048);
        const std::uint64_t position =
            sector * static_cast<std::uint64_t>(sector_size) + static_cast<std::uint64_t>(track_offset);
        const std::size_t bytes = static_cast<std::size_t>(sectors * static_cast<std::uint64_t>(sector_size));
        raw_.resize(bytes);
        if (!seek(image, position)) return false;
        const std::size_t got = std::fread(raw_.data(), 1, bytes, image);
        for (std::uint64_t k = 0; k < sectors && done < length; ++k) {
            const std::uint64_t piece = std::min<std::uint64_t>(length - done, 2048 - offset);
            const std::uint64_t from = k * static_cast<std::uint64_t>(sector_size) +
                                       static_cast<std::uint64_t>(data_offset) + offset;
            if (from + piece > got) return false;
            std::memcpy(out + done, raw_.data() + from, static_cast<std::size_t>(piece));
            done += piece;
            offset = 0;
        }
        sector += sectors;
    }
    return true;
}

const DiscFile* DiscImage::find(const std::string& name) const {
    const std::string wanted = lowered(name);
    for (const DiscFile& f : entries)
        if (lowered(f.name) == wanted) return &f;
    return nullptr;
}

bool DiscImage::read_file(const DiscFile& file, std::uint64_t offset, std::uint64_t length, std::uint8_t* out) {
    if (offset > file.size || length > file.size - offset) return false;
    if (folder.empty()) return read_sectors(file.sector + offset / 2048, static_cast<std::uint32_t>(offset % 2048), length, out);
    std::unique_ptr<std::FILE, FileCloser> f(
        platform::open_regular_file((platform::u8path(folder) / platform::u8path(file.name)).string()));
    if (!f || !seek(f.get(), offset)) return false;
    return length == 0 || std::fread(out, 1, static_cast<std::size_t>(length), f.get()) == length;
}

bool DiscImage::holds(const DiscFile& file) const {
    if (!folder.empty() || file.size == 0) return true;
    // The byte after the file's last one, as it lies in the image's sectors.
    const std::uint64_t last = file.size - 1;
    const std::uint64_t sector = file.sector + last / 2048;
    const std::uint64_t size = static_cast<std::uint64_t>(sector_size);
    if (sector > (UINT64_MAX - static_cast<std::uint64_t>(track_offset) - 4096) / size) return false;
    const std::uint64_t end = static_cast<std::uint64_t>(track_offset) + sector * size +
                              static_cast<std::uint64_t>(data_offset) + last % 2048 + 1;
    return end <= image_bytes_;
}

platform::ReadWhole DiscImage::read_whole(const DiscFile& file, std::size_t max_bytes,
                                          std::vector<std::uint8_t>& out) {
    out.clear();
    if (file.size > max_bytes) return platform::ReadWhole::too_large;
    if (!holds(file)) return platform::ReadWhole::failed;
    out.resize(static_cast<std::size_t>(file.size));
    if (!read_file(file, 0, file.size, out.data())) {
        out.clear();
        return platform::ReadWhole::failed;
    }
    return platform::ReadWhole::ok;
}

std::string DiscImage::describe_raw() const {
    if (!folder.empty()) return "folder";
    if (sector_size == 2048) return "ISO image";
    return "raw image (" + std::to_string(sector_size) + "-byte sectors)";
}

}  // namespace tolvek
