/*
 * An install record is found by climbing from a path through its parent folders, and a program
 * link is written only when that climb from the program finds none. Both files are read through
 * read_file_text and record_value, so a missing file becomes an empty text and then empty values.
 * A link's whole text is built first and compared with the file, which is replaced only when they
 * differ.
 */
#include "tolvek/files/launcher_records.h"

#include <system_error>

#include "platform/os/utf8_path.h"
#include "tolvek/files/kit_paths.h"

namespace fs = std::filesystem;

namespace tolvek {

std::string record_value(std::string_view text, std::string_view key) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line.front() == '#') continue;
        // The length test keeps line[key.size()] in range, and the "=" test stops "tag" from
        // matching "tagline=x". A line "tag=" gives an empty value, the same answer as no line at
        // all.
        if (line.size() > key.size() && line.starts_with(key) && line[key.size()] == '=')
            return std::string(line.substr(key.size() + 1));
    }
    return {};
}

fs::path find_launcher_install_record(std::string_view path) {
    std::error_code ec;
    // Links and ".." are resolved before the climb, so the parents visited are the real ones; a
    // tail that does not exist is accepted.
    fs::path current = fs::weakly_canonical(platform::u8path(path), ec);
    if (ec) return {};
    // The search starts at the parent, so a record inside `path` itself is not seen. For
    // "/g/bin/run" it looks in "/g/bin", "/g" and "/", then stops at the root.
    for (int level = 0; level < 8; ++level) {
        if (current.empty() || current == current.root_path()) return {};
        const fs::path parent = current.parent_path();
        if (parent == current) return {};
        const fs::path record = parent / kInstallRecordName;
        std::error_code status_error;
        const fs::file_status st = fs::status(record, status_error);
        if (!status_error && fs::exists(st) && !fs::is_directory(st)) return record;
        current = parent;
    }
    return {};
}

bool launcher_installed(std::string_view path) {
    return !find_launcher_install_record(path).empty();
}

std::string launcher_install_tag(std::string_view path) {
    const fs::path record = find_launcher_install_record(path);
    if (record.empty()) return {};
    return record_value(read_file_text(record), "tag");
}

std::string program_link_text(std::string_view game, std::string_view program, std::string_view version) {
    // This text is compared byte for byte with the file on disk, so changing the comment, the key
    // order or the line ends makes existing links be rewritten.
    std::string text(kProgramLinkComment);
    text += "\ngame=";
    text += game;
    text += "\nprogram=";
    text += program;
    text += "\nversion=";
    text += version;
    text += "\n";
    return text;
}

bool write_program_link_for(std::string_view folder, std::string_view game, std::string_view version,
                            std::string_view program) {
    if (folder.empty() || game.empty() || program.empty()) return false;
    if (launcher_installed(program)) return false;
    const std::string text = program_link_text(game, program, version);
    const fs::path file = platform::u8path(folder) / kProgramLinkName;
    if (read_file_text(file) == text) return true;
    // Differs from the old game: written under a temporary name and renamed, never rewritten in place.
    return replace_file_text(file, text);
}

bool write_program_link(std::string_view folder, std::string_view game, std::string_view version) {
    if (folder.empty() || game.empty()) return false;
    return write_program_link_for(folder, game, version, program_path());
}

ProgramLink read_program_link(std::string_view folder) {
    if (folder.empty()) return {};
    const std::string text = read_file_text(platform::u8path(folder) / kProgramLinkName);
    // The order must follow ProgramLink's fields; all three are strings, so a swap would still
    // compile.
    return {record_value(text, "game"), record_value(text, "program"), record_value(text, "version")};
}

}  // namespace tolvek
