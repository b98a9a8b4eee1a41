#include "tolvek/kit/live_settings.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "platform/os/regular_file.h"
#include "platform/os/utf8_path.h"
#include "tolvek/files/kit_paths.h"
#include "tolvek/kit/catalog_entry.h"
#include "tolvek/kit/json_writer.h"

namespace tolvek {
namespace {

namespace fs = std::filesystem;

void append_layer(std::string& layers, const JsonValue& layer) {
    if (!layers.empty()) layers += ",";
    write_json_value(layer, layers);
}

// A ".part" left by a run that stopped, or a link planted under that name, is
// removed (never followed) so that the new one is made afresh.
void remove_stale_part(const fs::path& part) {
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(part, ec);
    if (!ec && (fs::is_symlink(st) || fs::is_regular_file(st))) fs::remove(part, ec);
}

}  // namespace

bool write_live_settings(std::string_view catalog, const std::string& game_key, const std::string& kit_folder,
                         const SettingsLog& log, SetupSettingsStore& store) {
    if (kit_folder.empty()) return false;
    JsonValue top;
    if (!parse_json_object(catalog, top)) return false;
    std::string layers;
    if (const JsonValue* kit = first_member(top, "setup_kit"); kit && kit->kind == kJsonObject)
        append_layer(layers, *kit);
    const JsonValue* games = first_member(top, "games");
    if (games && games->kind == kJsonList) {
        const auto passed_over = [&log](const std::string& text) {
            if (log) log("settings: " + text);
        };
        if (const JsonValue* entry = catalog_game_entry(*games, game_key, passed_over)) {
            if (const JsonValue* report = first_member(*entry, "report");
                report && report->kind == kJsonString) {
                JsonValue layer;
                layer.kind = kJsonObject;
                JsonValue url;
                url.kind = kJsonString;
                url.set_text(report->text());
                layer.set_members({JsonMember("report_url", std::move(url))});
                append_layer(layers, layer);
            }
            if (const JsonValue* kit = first_member(*entry, "setup_kit"); kit && kit->kind == kJsonObject)
                append_layer(layers, *kit);
        }
    }
    const std::string text = "{\"read\":" + std::to_string(static_cast<std::int64_t>(std::time(nullptr))) +
                             ",\"layers\":[" + layers + "]}\n";
    const fs::path path = platform::u8path(kit_folder) / kLiveSettingsFileName;
    fs::path part = path;
    part += ".part";
    // Differs from the old game: the ".part" file is made afresh and never
    // through a link; a stale one is removed first.
    remove_stale_part(part);
    if (!platform::replace_file(path, text, ".part")) return false;
    if (log) log("settings: the catalog's values kept in " + path_text_or(path, kit_folder));
    store.reload_for_kit_folder(kit_folder);
    return !layers.empty();
}

bool read_live_settings_time(const std::string& kit_folder, std::int64_t now,
                             const SetupSettingsStore& store) {
    if (kit_folder.empty()) return true;
    JsonValue top;
    if (!parse_json_object(
            read_whole_file(path_text_or(platform::u8path(kit_folder) / kLiveSettingsFileName, kit_folder)),
            top))
        return true;
    const JsonValue* read = first_member(top, "read");
    if (!read || read->kind != kJsonNumber) return true;
    errno = 0;
    const long long stamp = std::strtoll(std::string(read->text()).c_str(), nullptr, 10);
    if (now < stamp) return true;
    std::int64_t age = 0;
    // Differs from the old game: an age past the 64-bit range (a stamp far in
    // the past) counts as due instead of wrapping around.
    if (__builtin_sub_overflow(now, static_cast<std::int64_t>(stamp), &age)) return true;
    return age >= static_cast<std::int64_t>(store.snapshot().live_every_hours) * 3600;
}

}  // namespace tolvek
