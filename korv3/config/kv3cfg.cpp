#include "korv3/config/kv3cfg.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "korv3/paths/mounts.h"
#include "tolvek/files/join_path.h"
#include "upgrades/switches/switches.h"

namespace korv3 {

namespace {

// The file as read: its lines, each with its own line end still on it (the
// last may have none), and the line end new lines get.
struct CfgLines {
    std::vector<std::string> lines;
    std::string line_end = "\r\n";
};

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

bool has_line_break(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

bool usable_key(std::string_view key) {
    return !key.empty() && key.find('=') == std::string_view::npos && !has_line_break(key);
}

std::string cfg_path() {
    const std::string folder = mount_list().write_folder;
    if (folder.empty()) return {};
    return tolvek::join_path(folder, "kv3.cfg");
}

// A missing file reads as no lines. False when the file is there but cannot be
// read: rewriting it from nothing would lose the player's other lines.
bool read_lines(const std::string& path, CfgLines& out) {
    std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "rb"));
    if (!f) return errno == ENOENT;
    std::string data;
    char buffer[4096];
    for (;;) {
        const std::size_t n = std::fread(buffer, 1, sizeof buffer, f.get());
        data.append(buffer, n);
        if (n < sizeof buffer) break;
    }
    if (std::ferror(f.get())) return false;

    bool end_known = false;
    std::size_t start = 0;
    while (start < data.size()) {
        const std::size_t lf = data.find('\n', start);
        const std::size_t end = lf == std::string::npos ? data.size() : lf + 1;
        out.lines.emplace_back(data, start, end - start);
        if (!end_known && lf != std::string::npos) {
            out.line_end = (lf > start && data[lf - 1] == '\r') ? "\r\n" : "\n";
            end_known = true;
        }
        start = end;
    }
    return true;
}

bool line_has_key(const std::string& line, std::string_view key) {
    return line.size() > key.size() && line.compare(0, key.size(), key) == 0 && line[key.size()] == '=';
}

// Writes the lines under a temporary name beside the file and renames that
// into place, so that the old file stays whole until the new one is complete.
bool write_lines(const std::string& path, const CfgLines& cfg) {
    const std::string temp = path + ".tmp";
    bool ok = false;
    {
        std::unique_ptr<std::FILE, FileCloser> f(std::fopen(temp.c_str(), "wb"));
        if (f) {
            ok = true;
            for (const std::string& line : cfg.lines) {
                if (std::fwrite(line.data(), 1, line.size(), f.get()) != line.size()) ok = false;
            }
            if (std::fflush(f.get()) != 0) ok = false;
            if (std::fclose(f.release()) != 0) ok = false;
        }
    }
    std::error_code ec;
    if (ok) {
        std::filesystem::rename(temp, path, ec);
        ok = !ec;
    }
    if (!ok) std::filesystem::remove(temp, ec);
    return ok;
}

std::size_t remove_key_lines(CfgLines& cfg, std::string_view key) {
    const std::size_t before = cfg.lines.size();
    std::erase_if(cfg.lines, [&](const std::string& line) { return line_has_key(line, key); });
    return before - cfg.lines.size();
}

}  // namespace

bool cfg_set_key(std::string_view key, std::string_view value) {
    // Differs from the old game: a key or value holding a line break (or a key holding "=") is refused,
    // since it would write lines of other keys into the file.
    if (!usable_key(key) || has_line_break(value)) return false;
    const std::string path = cfg_path();
    if (path.empty()) return false;
    CfgLines cfg;
    if (!read_lines(path, cfg)) return false;
    remove_key_lines(cfg, key);
    if (!cfg.lines.empty() && cfg.lines.back().back() != '\n') cfg.lines.back() += cfg.line_end;
    std::string line(key);
    line += '=';
    line += value;
    line += cfg.line_end;
    cfg.lines.push_back(std::move(line));
    return write_lines(path, cfg);
}

bool cfg_remove_key(std::string_view key) {
    if (!usable_key(key)) return false;
    const std::string path = cfg_path();
    if (path.empty()) return false;
    CfgLines cfg;
    if (!read_lines(path, cfg)) return false;
    if (remove_key_lines(cfg, key) == 0) return true;
    return write_lines(path, cfg);
}

void install_cfg_writer() {
    set_config_writer(ConfigWriter{
        [](std::string_view key, std::string_view value) { return cfg_set_key(key, value); },
        [](std::string_view key) { cfg_remove_key(key); },
    });
}

}  // namespace korv3
