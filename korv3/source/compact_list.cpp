#include "korv3/source/compact_list.h"

#include "draxel/qutl_json/qutl_json.h"
#include "platform/os/regular_file.h"

namespace korv3 {

namespace {

constexpr std::size_t kListLimit = 64u << 20;

std::string text_of(const qutl_json::Value& root, const char* key) {
    const qutl_json::Value* v = root.find(key);
    return v && v->kind == qutl_json::kString ? std::string(v->text()) : std::string();
}

}  // namespace

bool find_compact_list(const std::string& source, bool in_folder, const std::string& prefix, CompactList& list) {
    if (!in_folder) return false;
    std::string text;
    const std::string path = source + "/" + prefix + "kv3-compact.json";
    if (platform::read_regular_file(path, text, kListLimit) != platform::ReadWhole::ok) return false;
    qutl_json::Value root;
    if (!qutl_json::parse(text, root) || root.kind != qutl_json::kObject) return false;
    const qutl_json::Value* files = root.find("files");
    const std::string game = text_of(root, "game");
    if (text_of(root, "format") != "compact 1" || (game != "kv3" && game != "vr") || !files ||
        files->kind != qutl_json::kList || files->items().empty())
        return false;
    list.game = game;
    list.version = text_of(root, "version");
    list.name = text_of(root, "name");
    list.by = text_of(root, "by");
    return true;
}

std::string compact_title(const CompactList& list) {
    std::string title = !list.name.empty()       ? list.name
                        : list.game == "vr"       ? "Korvash 3: Varrow's Reach"
                                                  : "Korvash 3";
    title += " (compact";
    if (!list.by.empty()) title += ", " + list.by;
    return title + ")";
}

}  // namespace korv3
