/*
 * Joins paths and trims their ends as plain text, without asking the file system.
 */
#include "tolvek/files/join_path.h"

namespace tolvek {

std::string join_path(std::string_view folder, std::string_view path) {
    std::string out;
    // A '/' put before the path here would turn a relative path into an absolute one.
    if (folder.empty()) {
        out.assign(path);
        return out;
    }
    const bool slash = folder.back() != '/';
    out.reserve(folder.size() + path.size() + (slash ? 1 : 0));
    out.append(folder);
    if (slash) out.push_back('/');
    out.append(path);
    return out;
}

std::string without_end_separators(std::string_view path) {
    const auto separator = [](char c) { return c == '/' || c == '\\'; };
#ifdef _WIN32
    // "C:\" keeps its separator, since "C:" alone means the current folder on that drive.
    const std::size_t root = path.size() >= 3 && path[1] == ':' && separator(path[2]) ? 3 : 1;
#else
    const std::size_t root = 1;
#endif
    // "a//" becomes "a", "//" stops at "/", and an empty path stays empty.
    std::size_t keep = path.size();
    while (keep > root && separator(path[keep - 1])) --keep;
    return std::string(path.substr(0, keep));
}

}  // namespace tolvek
