#pragma once
// Test-only builder of a user's write folder with mods: each mod's mod.txt,
// campaign files, world folders with their archives, a script archive, entries
// files, texture libraries, mechlib archives, plain files, links to folders and
// files, and kv3.cfg with LF or CR LF line ends. Every byte is invented by the
// tests.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "testing/interp_archive_writer.h"
#include "testing/qbd_writer.h"
#include "testing/testing.h"

namespace kv3test {

// One texture of a texture library: its name and its image bytes (16-byte
// header and data), or, with `offset` not negative, a table entry that points
// there and brings no bytes of its own.
struct LibraryTexture {
    std::string name;
    std::string image;
    std::int64_t offset = -1;
};

// A 5-6-5 colour of 8-bit channels, each held to 0..255.
inline std::uint16_t rgb565(int r, int g, int b) {
    r = std::clamp(r, 0, 255);
    g = std::clamp(g, 0, 255);
    b = std::clamp(b, 0, 255);
    return static_cast<std::uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}

// A 16-bit (5-6-5) image as the texture reader reads it: the 16-byte header
// (bit 0 of the first byte: sixteen-bit pixels; width and height at 4 and 6;
// no palette entries, no options), then the rows of pixels, little-endian.
inline std::string picture16(int width, int height, const std::vector<std::uint16_t>& pixels) {
    std::string out(16, '\0');
    out[0] = 0x01;
    out[4] = static_cast<char>(width & 0xff);
    out[5] = static_cast<char>(width >> 8);
    out[6] = static_cast<char>(height & 0xff);
    out[7] = static_cast<char>(height >> 8);
    out.reserve(16 + 2 * pixels.size());
    for (const std::uint16_t p : pixels) {
        out += static_cast<char>(p & 0xff);
        out += static_cast<char>(p >> 8);
    }
    return out;
}

// A 16-bit image of one pixel, the smallest the texture reader reads.
inline std::string one_pixel_image() {
    return picture16(1, 1, {0x1234});
}

// A texture library: "XXXX", version 1, no palettes, the texture count, eight
// bytes, the 40-byte table entries, then the images back to back.
inline std::string build_texture_library(const std::vector<LibraryTexture>& textures) {
    std::string out(4, 'X');
    put_u32(out, 1);
    put_u32(out, 0);
    put_u32(out, static_cast<std::uint32_t>(textures.size()));
    out += std::string(8, 'Y');
    std::uint32_t next = static_cast<std::uint32_t>(24 + 40 * textures.size());
    std::string data;
    for (const LibraryTexture& t : textures) {
        std::string name = t.name;
        name.resize(32, '\0');
        out += name;
        put_u32(out, t.offset < 0 ? next : static_cast<std::uint32_t>(t.offset));
        put_i32(out, -1);
        if (t.offset < 0) {
            data += t.image;
            next += static_cast<std::uint32_t>(t.image.size());
        }
    }
    return out + data;
}

// A mechlib archive: its "version" and "format" words, a "materials" entry,
// then one entry for each model name.
inline std::string build_mechlib(std::int32_t version, const std::vector<std::string>& models,
                                 std::int32_t format = 1) {
    std::string v;
    put_i32(v, version);
    std::string f;
    put_i32(f, format);
    std::vector<QbdRow> rows = {{"version", v}, {"format", f}, {"materials", std::string(4, '\0')}};
    for (const std::string& m : models) rows.push_back({m, "model"});
    return build_qbd(rows);
}

class ModTree {
public:
    // `write_folder` is the user's writable folder; the mods go into its mods/.
    explicit ModTree(std::filesystem::path write_folder) : root_(std::move(write_folder)) {
        std::filesystem::create_directories(mods());
    }

    const std::filesystem::path& write_folder() const { return root_; }
    std::filesystem::path mods() const { return root_ / "mods"; }
    std::filesystem::path mod(std::string_view name) const { return mods() / name; }

    // Lines joined with LF, or CR LF, each line ended.
    static std::string lines(const std::vector<std::string>& rows, bool crlf = false) {
        std::string out;
        for (const std::string& row : rows) out += row + (crlf ? "\r\n" : "\n");
        return out;
    }

    // An empty mod folder (no mod.txt).
    ModTree& folder(std::string_view name) {
        std::filesystem::create_directories(mod(name));
        return *this;
    }

    ModTree& mod_txt(std::string_view name, const std::vector<std::string>& rows, bool crlf = false) {
        return file(name, "mod.txt", lines(rows, crlf));
    }

    // Any file of a mod, its folders made.
    ModTree& file(std::string_view name, std::string_view rel, std::string_view bytes) {
        write_file(mod(name) / rel, bytes);
        return *this;
    }

    ModTree& campaign(std::string_view name, std::string_view rel, const std::vector<std::string>& rows) {
        return file(name, rel, lines(rows));
    }

    // A world folder under the mod's qbd folder, with its signature file
    // (draxel.qbd, draxel/metadata.json or draxel.zip) and other files by name.
    ModTree& world(std::string_view name, std::string_view world, std::string_view signature,
                   const std::vector<std::string>& files = {}) {
        const std::string base = "qbd/" + std::string(world) + "/";
        if (!signature.empty()) file(name, base + std::string(signature), "x");
        for (const std::string& f : files) file(name, base + f, "x");
        return *this;
    }

    // The mod's script archive qbd/interp.qbd.
    ModTree& interp(std::string_view name, const std::vector<InterpScript>& scripts,
                    const InterpArchiveOptions& options = {}) {
        return file(name, "qbd/interp.qbd", build_interp_archive(scripts, options));
    }

    // An entries file <archive>.entries (a .qbd of the changed entries).
    ModTree& entries(std::string_view name, std::string_view archive, const std::vector<QbdRow>& rows) {
        return file(name, std::string(archive) + ".entries", build_qbd(rows));
    }

    // A link at mods/<name> to a folder anywhere.
    ModTree& link(std::string_view name, const std::filesystem::path& target) {
        std::filesystem::create_directories(target);
        std::filesystem::create_directory_symlink(target, mod(name));
        return *this;
    }

    // A link at <mod>/<rel> to a file or folder anywhere.
    ModTree& link_in(std::string_view name, std::string_view rel, const std::filesystem::path& target) {
        const std::filesystem::path at = mod(name) / rel;
        std::filesystem::create_directories(at.parent_path());
        std::filesystem::create_symlink(target, at);
        return *this;
    }

    ModTree& kv3_cfg(const std::vector<std::string>& rows, bool crlf = false) {
        write_file(root_ / "kv3.cfg", lines(rows, crlf));
        return *this;
    }

private:
    std::filesystem::path root_;
};

}  // namespace kv3test
