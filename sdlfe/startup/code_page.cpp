#include "sdlfe/startup/code_page.h"

#include <cstdlib>

#include "draxel/qutil/cp1252.h"
#include "tolvek/files/kit_paths.h"

namespace sdlfe {

std::string from_legacy_code_page(const std::string& text) {
    if (std::getenv("KV3_OLD_WINDOWS") || text.empty() || tolvek::is_valid_utf8(text)) return text;
    return korv3::cp1252_to_utf8(text);
}

namespace own {

const tolvek::data_folder::Game& data_game() {
    static const tolvek::data_folder::Game record = [] {
        tolvek::data_folder::Game g;
        g.title = "Korvash 3";
        g.settings_files = {"kv3.cfg"};
        g.plain_names_only = std::getenv("KV3_OLD_WINDOWS") != nullptr;
        g.folder_text = from_legacy_code_page;
        g.log_prefix = "kv3: ";
        return g;
    }();
    return record;
}

}  // namespace own

}  // namespace sdlfe
