// The setup menu's page buttons: the question before changing the game files
// or resetting, the folder, copy and report-page buttons, the file check's
// start and stop, and the update controls of UPDATES and of the update prompt.

#include <string>

#include "sdlfe/setup_menu/game_menu_impl.h"

namespace tolvek::sdl {

// Carries out a control once it has been activated: page_control acts on the pages' own ids and
// passes 40 to 49 to update_prompt. A question takes two presses, the first setting a flag and
// moving the focus, the second acting or taking the flag back. File checks and update work are
// only started from here, through start_check and start_work. Folders, the report page and the
// release page open through open_address, which prefers the game's hook to SDL.
std::string file_address(std::string_view path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string slashed(path);
    for (char& c : slashed)
        if (c == '\\') c = '/';
    std::string address = "file://";
    if (slashed.empty() || slashed.front() != '/') address += '/';
    for (const char c : slashed) {
        // Unsigned, because a negative char shifted right would index kHex below its start; the
        // UTF-8 bytes C3 A9 come out as "%C3%A9".
        const auto byte = static_cast<unsigned char>(c);
        const bool kept = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
                          byte == '-' || byte == '.' || byte == '/' || byte == ':' || byte == '_' || byte == '~';
        if (kept) {
            address += c;
        } else {
            // A percent sign in the path is encoded too, as "%25", so a folder really named
            // "a%20b" is not read back as "a b".
            address += '%';
            address += kHex[byte >> 4];
            address += kHex[byte & 15];
        }
    }
    return address;
}

// ---------------------------------------------------------------- page controls

void GameMenu::Impl::page_control(std::int32_t id) {
    if (id >= 40 && id <= 49) {
        update_prompt(id);
        return;
    }
    switch (id) {
        case 10:
            change_confirm = true;
            dirty = true;
            // The focus lands on 12, the answer that withdraws the question, so pressing the same
            // key twice does not close the game. Controls 55 and 42 do likewise with 57 and 44.
            focus = 12;
            return;
        case 11:
            say("menu: CHANGE: the game closes for its setup");
            change_confirm = false;
            close();
            if (hooks.restart_for_setup) hooks.restart_for_setup();
            return;
        case 12:
            change_confirm = false;
            dirty = true;
            focus = 10;
            return;
        case 20:
            open_folder(log_folder(), "the log folder");
            return;
        case 21:
            copy_path(hooks.log_file);
            return;
        case 22: {
            const std::string address = report_page_address();
            say("menu: open the report page: " + address);
            if (!open_address(address)) set_status("Could not open " + address + ".", 1);
            return;
        }
        case 30:
            open_folder(hooks.data_folder, "the data folder");
            return;
        case 31:
            copy_path(hooks.data_folder);
            return;
        case 50:
            start_check();
            return;
        case 51:
            cancel_check();
            return;
        case 55:
            reset_confirm = true;
            dirty = true;
            focus = 57;
            return;
        case 56:
            reset_settings();
            return;
        case 57:
            reset_confirm = false;
            dirty = true;
            focus = 55;
            return;
        default:
            return;
    }
}

bool GameMenu::Impl::open_address(const std::string& address) {
    // With a hook set its answer is final: a false is reported as a failure and SDL is not tried.
    if (hooks.open_address) return hooks.open_address(address);
    return SDL_OpenURL(address.c_str());
}

void GameMenu::Impl::open_folder(const std::string& path, const std::string& label) {
    say("menu: open " + label + ": " + path);
    if (open_address(file_address(path))) {
        // Success wipes the message line, so an earlier failure does not stay beside a folder that
        // did open.
        status_text.clear();
        status_kind = 0;
    } else {
        status_text = "Could not open " + path + ".";
        status_kind = 1;
    }
    dirty = true;
}

void GameMenu::Impl::copy_path(const std::string& path) {
    say("menu: copy: " + path);
    const bool copied = hooks.copy_text ? hooks.copy_text(path) : SDL_SetClipboardText(path.c_str());
    if (copied) set_status("Copied: " + path, 0);
    else set_status("Could not copy the path.", 1);
}

std::string GameMenu::Impl::log_folder() const {
    if (hooks.log_file.empty()) return {};
    // The path without its last component, either separator counting.
    const std::size_t cut = hooks.log_file.find_last_of("/\\");
    // A bare file name has no folder part and gives an empty path.
    if (cut == std::string::npos) return {};
    // A separator at position 0 is kept: "/game.log" gives "/", "/var/game.log" gives "/var".
    return hooks.log_file.substr(0, cut == 0 ? 1 : cut);
}

std::string GameMenu::Impl::report_page_address() const {
    // The settings are asked at each call, and the menu's own report_address serves when they name
    // no page.
    const std::string kit = steps.settings ? steps.settings().report_url : std::string();
    return kit.empty() ? report_address : kit;
}

// ---------------------------------------------------------------- update controls

void GameMenu::Impl::write_ask_at_start(bool ask) {
    update_choices.ask_at_start = ask;
    // The file's other values stay as the updater last wrote them; a file that
    // cannot be written leaves the switch changed for the rest of the run.
    if (!hooks.data_folder.empty())
        change_update_choices(hooks.data_folder, [ask](UpdateChoices& choices) { choices.ask_at_start = ask; });
}

void GameMenu::Impl::update_prompt(std::int32_t id) {
    switch (id) {
        case 40:
            // The switch is flipped before the log line reads it, so the log tells the new state.
            write_ask_at_start(!update_choices.ask_at_start);
            dirty = true;
            say(std::string("menu: check at start: ") + (update_choices.ask_at_start ? "on" : "off"));
            return;
        case 41:
            start_work(kCheckWork);
            return;
        case 42:
            confirm_update = true;
            dirty = true;
            focus = 44;
            status_text.clear();
            status_kind = 0;
            return;
        case 43:
            focus = 43;
            start_work(kUpdateWork);
            return;
        case 44:
            confirm_update = false;
            dirty = true;
            focus = 42;
            return;
        case 45:
            say("menu: open the release page: " + update.page);
            if (!open_address(update.page)) set_status("Could not open " + update.page + ".", 1);
            return;
        case 46:
            // That update is the launcher's to make.
            if (offer_from_launcher) return;
            say("menu: the update prompt: UPDATE NOW");
            // Goes straight to the asked state that control 42 would set, since UPDATE NOW was
            // already pressed in the prompt.
            confirm_update = true;
            prompt_open = false;
            // The focus goes to 43, which starts the update, only with verdict 2, at least one
            // file and no refusal. Verdict 2 with an empty file list gives 45, the release page.
            focus = update.verdict != 2 || update.files.empty() || !update_refusal.empty() ? 45 : 43;
            dirty = true;
            unfinished_update.clear();
            return;
        case 47:
            // Leaves ask_at_start alone, unlike control 48, which turns it off and writes it
            // before closing.
            close();
            return;
        case 48:
            say("menu: the update prompt: DON'T ASK AGAIN");
            write_ask_at_start(false);
            prompt_open = false;
            close();
            return;
        case 49:
            say("menu: the update prompt: the release page " + update.page);
            // The result is not looked at, as the menu closes either way; control 45 keeps the
            // menu open and reports a failure.
            open_address(update.page);
            close();
            return;
        default:
            return;
    }
}

}  // namespace tolvek::sdl
