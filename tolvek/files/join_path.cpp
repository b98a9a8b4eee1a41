#include "tolvek/files/join_path.h"

namespace tolvek {

std::string join_path(std::string_view folder, std::string_view path) {
    std::string out;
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

}  // namespace tolvek
