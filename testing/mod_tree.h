#pragma once
// Test-only builder of a user's write folder with mods: each mod's mod.txt,
// campaign files, world folders with their archives, a script archive, entries
// files, plain files, links to folders, and kv3.cfg with LF or CR LF line
// ends. Every byte is invented by the tests.

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "testing/interp_archive_writer.h"
#include "testing/qbd_writer.h"
#include "testing/testing.h"

namespace kv3test {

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

    ModTree& kv3_cfg(const std::vector<std::string>& rows, bool crlf = false) {
        write_file(root_ / "kv3.cfg", lines(rows, crlf));
        return *this;
    }

private:
    std::filesystem::path root_;
};

}  // namespace kv3test
