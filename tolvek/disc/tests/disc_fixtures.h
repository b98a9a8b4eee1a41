/*
 * Builds disc contents in memory as byte strings, which the tests write to files or patch first.
 * make_iso plans the whole tree, giving every folder and file its sectors, and then writes the
 * image in one pass. Its result can be used as it is or passed to wrap_raw for a raw image.
 * Sectors from audio_sectors can be appended to that for further tracks, and cue_time turns their
 * sector numbers into the times a CUE sheet needs. The output depends on the arguments alone, so
 * expected bytes can be made by calling the same function again.
 */
#pragma once
// Test-made install media: a small ISO 9660 writer, the raw 2352-byte sector
// wrapper (Mode 1 and Mode 2), and CD audio made of numbered sectors.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace disctest {

// Stores the value twice in 8 bytes, low byte first and then high byte first, as ISO 9660 does for
// its numbers. 2048 becomes 00 08 00 00 00 00 08 00. The string must already reach to at + 8,
// since nothing is appended.
inline void put_both32(std::string& s, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        s[at + i] = static_cast<char>(v >> (8 * i));
        s[at + 7 - i] = static_cast<char>(v >> (8 * i));
    }
}

struct IsoFile {
    std::string path;  // identifiers as stored, "/" between them: "VIDEO/INTRO.AVI;1"
    std::string data;
};

// An ISO 9660 image of the files, folders made as their paths need them.
// `extents` (when given) receives each folder's path and its first sector.
inline std::string make_iso(const std::vector<IsoFile>& files, std::map<std::string, std::uint32_t>* extents = nullptr) {
    // A folder or file of the tree while it is planned. Parents own their children, and data
    // points into the caller's list without a copy.
    struct Node {
        std::string id;
        bool dir = true;
        const std::string* data = nullptr;
        std::vector<std::unique_ptr<Node>> children;
        std::uint32_t extent = 0;
        std::uint32_t size = 0;
        std::string path;
    };
    Node root;
    for (const IsoFile& f : files) {
        Node* at = &root;
        std::size_t start = 0;
        // Walks down one path part by part, reusing a node with the same identifier and adding one
        // where there is none. New nodes start as folders, and the last one reached is turned into
        // a file after the loop. Children stay in the order in which their paths first came.
        for (;;) {
            const std::size_t slash = f.path.find('/', start);
            const std::string id = f.path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
            Node* next = nullptr;
            for (auto& c : at->children)
                if (c->id == id) next = c.get();
            if (!next) {
                at->children.push_back(std::make_unique<Node>());
                next = at->children.back().get();
                next->id = id;
                next->path = at->path.empty() ? id : at->path + "/" + id;
            }
            at = next;
            if (slash == std::string::npos) break;
            start = slash + 1;
        }
        at->dir = false;
        at->data = &f.data;
    }
    // A directory record is 33 bytes plus the identifier, rounded up to an even length: 34 for a
    // 1-byte identifier, 40 for "C.TXT;1".
    auto record_size = [](std::size_t id_length) { return (33 + id_length + 1) & ~std::size_t{1}; };
    // Folders first, each given whole sectors; then the files' data.
    std::vector<Node*> dirs{&root};
    // The list grows while it is walked, which gives the folders level by level with the root
    // first. It goes by index because push_back may move the elements.
    for (std::size_t i = 0; i < dirs.size(); ++i)
        for (auto& c : dirs[i]->children)
            if (c->dir) dirs.push_back(c.get());
    // Sectors 0 to 15 stay blank, 16 holds the volume descriptor and 17 the one that ends the
    // descriptors, so the root folder starts at 18.
    std::uint32_t next_sector = 18;
    for (Node* d : dirs) {
        std::size_t used = 2 * record_size(1);
        std::uint32_t sectors = 1;
        for (auto& c : d->children) {
            const std::size_t r = record_size(c->id.size());
            // A record may not cross a sector border. With 2026 bytes used, a 46-byte record would
            // end at 2072, so it starts at 2048 and the 22 bytes between stay zero.
            if (used % 2048 + r > 2048) used = (used / 2048 + 1) * 2048;
            used += r;
        }
        sectors = static_cast<std::uint32_t>((used + 2047) / 2048);
        d->extent = next_sector;
        d->size = sectors * 2048;
        next_sector += sectors;
        if (extents) (*extents)[d->path] = d->extent;
    }
    std::vector<Node*> all;
    for (Node* d : dirs)
        for (auto& c : d->children)
            if (!c->dir) all.push_back(c.get());
    for (Node* f : all) {
        f->extent = next_sector;
        f->size = static_cast<std::uint32_t>(f->data->size());
        next_sector += static_cast<std::uint32_t>((f->size + 2047) / 2048);
        // An empty file still takes a sector, so no two files share a first sector.
        if (f->size == 0) ++next_sector;
    }
    std::string image(static_cast<std::size_t>(next_sector) * 2048, '\0');
    auto record = [&](std::size_t at, const Node& n, const std::string& id) {
        const std::size_t r = record_size(id.size());
        image[at] = static_cast<char>(r);
        put_both32(image, at + 2, n.extent);
        put_both32(image, at + 10, n.size);
        image[at + 25] = n.dir ? 2 : 0;
        image[at + 32] = static_cast<char>(id.size());
        image.replace(at + 33, id.size(), id);
        return r;
    };
    std::string pvd(2048, '\0');
    pvd[0] = 1;
    pvd.replace(1, 5, "CD001");
    pvd[6] = 1;
    // The descriptor must be in place before the root's record is written at its byte 156, or this
    // copy would wipe the record out.
    image.replace(16 * 2048, 2048, pvd);
    record(16 * 2048 + 156, root, std::string(1, '\0'));
    image[17 * 2048] = static_cast<char>(255);
    image.replace(17 * 2048 + 1, 5, "CD001");
    // Runs parallel to dirs. The root keeps the default and is thus its own parent, as its second
    // record has to say.
    std::vector<const Node*> parents(dirs.size(), &root);
    for (std::size_t i = 0; i < dirs.size(); ++i)
        for (auto& c : dirs[i]->children)
            if (c->dir)
                for (std::size_t j = 0; j < dirs.size(); ++j)
                    if (dirs[j] == c.get()) parents[j] = dirs[i];
    for (std::size_t i = 0; i < dirs.size(); ++i) {
        const Node& d = *dirs[i];
        std::size_t at = static_cast<std::size_t>(d.extent) * 2048;
        const std::size_t start = at;
        at += record(at, d, std::string(1, '\0'));
        at += record(at, *parents[i], std::string(1, '\1'));
        for (auto& c : d.children) {
            const std::size_t r = record_size(c->id.size());
            // This is the rule of the sizing pass above and must stay the same, or records would
            // run past the sectors reserved for their folder.
            if ((at - start) % 2048 + r > 2048) at = start + ((at - start) / 2048 + 1) * 2048;
            at += record(at, *c, c->id);
        }
    }
    for (Node* f : all) image.replace(static_cast<std::size_t>(f->extent) * 2048, f->size, *f->data);
    return image;
}

// Each 2048-byte sector in a raw 2352-byte sector of the given mode (1 or 2).
inline std::string wrap_raw(const std::string& iso, int mode) {
    std::string out;
    for (std::size_t at = 0; at < iso.size(); at += 2048) {
        std::string sector(2352, '\0');
        for (int i = 1; i <= 10; ++i) sector[i] = static_cast<char>(0xFF);
        sector[15] = static_cast<char>(mode);
        sector.replace(mode == 2 ? 24 : 16, 2048, iso.substr(at, 2048));
        out += sector;
    }
    return out;
}

// Audio sectors whose bytes tell the track and the sector apart.
inline std::string audio_sectors(int track, int count) {
    std::string out;
    for (int s = 0; s < count; ++s)
        for (int b = 0; b < 2352; ++b) out += static_cast<char>((track * 31 + s * 7 + b) & 0xFF);
    return out;
}

// mm:ss:ff of a sector.
inline std::string cue_time(int sector) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", sector / 75 / 60, sector / 75 % 60, sector % 75);
    return text;
}

}  // namespace disctest
