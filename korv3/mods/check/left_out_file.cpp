/*
 * Reads a mod's list of left-out files into warning records: read_line splits the file into lines,
 * and the reader cuts each at its tabs and keeps those of the right shape. A file that cannot be
 * opened gives an empty list.
 */
#include "korv3/mods/check/mod_check.h"

#include <cstdio>
#include <memory>

#include "platform/os/regular_file.h"

namespace korv3 {

namespace {

// Caps the records kept, not the lines read: comments and malformed lines do not count towards it.
constexpr std::size_t kMaxRecords = 10000;

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// One line up to LF (the LF dropped); false at the end of the file.
bool read_line(std::FILE* file, std::string& line) {
    line.clear();
    int c = 0;
    while ((c = std::fgetc(file)) != EOF) {
        if (c == '\n') return true;
        line.push_back(static_cast<char>(c));
    }
    // A last line without LF still counts; a blank line has already returned true above, so false
    // means the end only.
    return !line.empty();
}

}  // namespace

std::vector<ModWarning> read_left_out_file(std::string_view mod_folder) {
    std::vector<ModWarning> records;
    const std::string path = std::string(mod_folder) + "/kv3-mod-left-out.txt";
    std::unique_ptr<std::FILE, FileCloser> file(platform::open_regular_file(path));
    if (!file) return records;
    std::string line;
    while (records.size() < kMaxRecords && read_line(file.get(), line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> fields;
        std::size_t start = 0;
        for (;;) {
            const std::size_t tab = line.find('\t', start);
            // Empty fields are kept, so a line with four tabs always gives five fields, even when
            // the last ones are empty.
            fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
            if (tab == std::string::npos) break;
            start = tab + 1;
        }
        if ((fields.size() != 5 && fields.size() != 6) || fields[0].empty() || fields[1].empty()) continue;
        ModWarning w;
        w.kind = 0;
        w.file = fields[0];
        w.defect.what = fields[1];
        w.defect.handling = fields[2];
        w.defect.old_game = fields[3];
        w.defect.fix = fields[4];
        if (fields.size() == 6) w.defect.note = fields[5];
        records.push_back(std::move(w));
    }
    return records;
}

}  // namespace korv3
