/*
 * Connects the MODS screens to the desktop's file dialogs. A screen calls a hook, the hook files a
 * picker request, and the dialog's answer comes back later through one shared callback that stores
 * a path in the screens' mailbox. When a scripted path was given on the command line, the hook
 * stores it straight away and opens no dialog.
 */
#include "sdlfe/session/mods/mods_pickers.h"

#include <SDL3/SDL_error.h>
#include <SDL3/SDL_filesystem.h>

#include <filesystem>

#include "korv3/mods/mod_info.h"
#include "korv3/mods/mods_screen_hooks.h"
#include "platform/os/utf8_path.h"
#include "sdlfe/desktop/desktop.h"
#include "sdlfe/desktop/picker.h"
#include "sdlfe/startup/args.h"
#include "tolvek/files/kit_paths.h"

namespace sdlfe {

namespace {

const tolvek::sdl::PickerFilter kModsFilter[] = {
    {"Mods (.zip, .7z, .rar), mech loadouts (.k3c)", "zip;7z;rar;k3c"}};
const tolvek::sdl::PickerFilter kExportFilter[] = {{"Zip archive (.zip)", "zip"}};

// The export dialog's starting file, kept while the dialog is open.
std::string& last_export_start() {
    // Static, because the request carries only a pointer to these characters; a string local to
    // the hook would be gone once the hook returns.
    static std::string start;
    return start;
}

}  // namespace

// No list at all: the picker could not be opened (no dialog service, or an
// unattended run); an empty list: the player cancelled.
void picked_for_mods(void* /*user*/, const char* const* paths, int /*filter*/) {
    if (paths == nullptr) {
        const char* why = SDL_GetError();
        korv3::store_pick_failure(why != nullptr ? why : "");
        return;
    }
    // A cancelled dialog gives a list whose first element is null, so an empty path is stored.
    korv3::store_picked_path(paths[0] != nullptr ? paths[0] : "");
}

int choose_game_for(std::string_view game_key) {
    return game_key == "kv3vr" ? 2 : 1;
}

std::string export_start(const std::string& documents_folder, const std::string& suggested_name) {
    if (documents_folder.empty()) return suggested_name;
    std::string text;
    // The join works on paths built from UTF-8; if the result can't be written back as UTF-8, the
    // bare name is used.
    if (!tolvek::path_utf8(platform::u8path(documents_folder) / platform::u8path(suggested_name), text))
        return suggested_name;
    return text;
}

void fill_mods_screen_hooks(const Args& args, SDL_Window* window) {
    korv3::ModsScreenHooks& hooks = korv3::mods_screen_hooks();
    // Holds args by reference and reads pick at each call, not when the hook is filled.
    hooks.pick_mod = [&args, window](bool folder) {
        if (!args.pick.empty()) {
            korv3::store_picked_path(args.pick);
            return;
        }
        tolvek::sdl::PickerAsk ask;
        ask.kind = folder ? 1 : 0;
        ask.callback = &picked_for_mods;
        ask.window = window;
        ask.filters = kModsFilter;
        ask.filter_count = 1;
        tolvek::sdl::open_picker(ask);
    };
    hooks.pick_export_target = [&args, window](const std::string& suggested_name) {
        if (!args.save_pick.empty()) {
            korv3::store_picked_path(args.save_pick);
            return;
        }
        const char* documents = SDL_GetUserFolder(SDL_FOLDER_DOCUMENTS);
        last_export_start() = export_start(documents != nullptr ? documents : "", suggested_name);
        tolvek::sdl::PickerAsk ask;
        ask.kind = 2;
        ask.callback = &picked_for_mods;
        ask.window = window;
        ask.filters = kExportFilter;
        ask.filter_count = 1;
        ask.folder = last_export_start().c_str();
        tolvek::sdl::open_picker(ask);
    };
    hooks.open_folder = [](const std::string& folder) { return open_folder(folder); };
    // Without a scripted pick this hook is left untouched, and an empty one makes the screen ask
    // the player.
    if (!args.pick.empty())
        hooks.choose_game = [](const std::string& /*mod_name*/) {
            return choose_game_for(korv3::this_game_key());
        };
}

}  // namespace sdlfe
