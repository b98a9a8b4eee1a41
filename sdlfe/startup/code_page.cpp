#include "sdlfe/startup/code_page.h"

#include <cstdlib>

#include "draxel/qutil/cp1252.h"
#include "tolvek/files/kit_paths.h"

namespace sdlfe {

std::string from_legacy_code_page(const std::string& text) {
    if (std::getenv("KV3_OLD_WINDOWS") || text.empty() || tolvek::is_valid_utf8(text)) return text;
    return korv3::cp1252_to_utf8(text);
}

}  // namespace sdlfe
