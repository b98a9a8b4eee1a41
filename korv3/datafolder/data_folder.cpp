#include "korv3/datafolder/data_folder.h"

#include <cstdlib>
#include <utility>

namespace korv3::data_folder {

namespace {

std::function<std::string(const std::string&)>& repair_slot() {
    static std::function<std::string(const std::string&)> repair;
    return repair;
}

}  // namespace

void set_folder_text(std::function<std::string(const std::string&)> repair) {
    repair_slot() = std::move(repair);
}

const tolvek::data_folder::Game& game() {
    static const tolvek::data_folder::Game record = [] {
        tolvek::data_folder::Game g;
        g.title = "Korvash 3";
        g.settings_files = {"kv3.cfg"};
        g.plain_names_only = std::getenv("KV3_OLD_WINDOWS") != nullptr;
        // Looked up at each call, so that a repair handed in after first use still counts.
        g.folder_text = [](const std::string& text) {
            const auto& repair = repair_slot();
            return repair ? repair(text) : text;
        };
        g.log_prefix = "kv3: ";
        return g;
    }();
    return record;
}

tolvek::DataFolderPointer read_pointer(const std::string& folder) {
    return tolvek::read_data_folder_pointer(folder, game());
}

std::string settle_family(const std::string& folder, std::FILE* out, std::FILE* err) {
    return tolvek::settle_family_folder(folder, game(), out, err);
}

}  // namespace korv3::data_folder
