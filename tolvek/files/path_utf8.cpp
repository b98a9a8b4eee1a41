#include "tolvek/files/path_utf8.h"

namespace tolvek {

bool path_utf8(const std::filesystem::path& path, std::string& out) {
#ifdef _WIN32
    try {
        const std::u8string text = path.u8string();
        out.assign(reinterpret_cast<const char*>(text.data()), text.size());
        return true;
    } catch (...) {
        // A lone surrogate has no UTF-8 form: the name cannot be told.
        return false;
    }
#else
    out = path.native();
    return true;
#endif
}

}  // namespace tolvek
