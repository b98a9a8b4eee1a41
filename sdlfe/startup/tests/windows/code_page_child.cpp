// A program the Windows settings-folder tests start, built without the
// programs' manifest, so that it runs in the system's 8-bit code page as the
// program does on a Windows that does not grant it UTF-8:
//   code_page_child FOLDER   says its code page, whether its data folders
//                            must have plain names and what becomes of a
//                            kv3.cfg folder in Windows-1252; then looks for
//                            its settings folder in FOLDER's subfolder named
//                            in Greek letters (KV3_USUAL_FOLDER), as the start
//                            does, and says what it found; exit code 0 when it
//                            may use the folder, 1 when not
// Everything on standard output.

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "korv3/config/kv3cfg.h"
#include "korv3/datafolder/data_folder.h"
#include "sdlfe/startup/code_page.h"
#include "sdlfe/startup/settings_folder.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const std::string base = argv[1];
    // "Χρήστης" in UTF-8: the narrow command line cannot carry it here.
    const std::string folder = base + "\\\xCE\xA7\xCF\x81\xCE\xAE\xCF\x83\xCF\x84\xCE\xB7\xCF\x82";
    std::printf("code page %u\n", GetACP());
    // The data-folder records of the launcher and of the game: whether a folder picked for the data
    // must have a plain name.
    std::printf("plain names only: launcher %d, game %d\n", sdlfe::own::data_game().plain_names_only ? 1 : 0,
                korv3::data_folder::game().plain_names_only ? 1 : 0);
    // A folder kv3.cfg holds in Windows-1252 ("ä"), as this code page takes it.
    std::printf("kv3.cfg's folder in Windows-1252: %s\n",
                korv3::utf8_from_system_code_page("\xe4") == "\xe4" ? "as it is" : "converted");
    std::fflush(stdout);
    sdlfe::FolderServices sys;
    sys.env = [&](const char* name) -> std::optional<std::string> {
        if (std::strcmp(name, "KV3_USUAL_FOLDER") == 0) return folder;
        if (const char* value = std::getenv(name)) return std::string(value);
        return std::nullopt;
    };
    sys.program_folder = [&] { return base; };
    sys.err = stdout;
    std::string dir;
    if (!sdlfe::settings_folder(dir, false, nullptr, sdlfe::kGameTitle, sys)) return 1;
    std::printf("settings folder %s\n", dir.c_str());
    return 0;
}
