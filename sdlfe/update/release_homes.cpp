/*
 * Builds the addresses of the release lists, fetches them one after another and hands all the
 * answers to one verdict. It also picks the file template for an install kind and starts a
 * downloaded Setup as an independent process. Asking blocks the calling thread, and a home that
 * fails still contributes an answer carrying its error.
 */
#include "sdlfe/update/release_homes.h"

#include <SDL3/SDL.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/os/utf8_path.h"
#include "sdlfe/update/curl.h"
#include "sdlfe/update/homes.h"
#include "sdlfe/update/test_doors.h"

namespace fs = std::filesystem;

namespace sdlfe {

std::string fill_repo(std::string_view repo, std::string address) {
    const std::size_t at = address.find("{repo}");
    // 6 is the length of "{repo}"; an address without it passes through unchanged.
    if (at != std::string::npos) address.replace(at, 6, repo);
    return address;
}

std::vector<HomeAddress> home_addresses(const char* override_text, std::string_view repo, int per_page) {
    if (override_text) {
        const std::string_view text(override_text);
        // Only the first bar splits: "a|b|c" gives "a" and "b|c".
        const std::size_t bar = text.find('|');
        if (bar == std::string_view::npos) return {{fill_repo(repo, std::string(text)), true}};
        return {{fill_repo(repo, std::string(text.substr(0, bar))), false},
                {fill_repo(repo, std::string(text.substr(bar + 1))), true}};
    }
    const std::string path = std::string(homes::kOwner) + "/" + std::string(repo) + "/releases";
    return {
        {std::string(homes::kSecondBase) + "/api/v1/repos/" + path + "?limit=40", false},
        {std::string(homes::kMainBase) + "/repos/" + path + "?per_page=" + std::to_string(per_page), true}};
}

std::vector<upgrades::update::Answer> ask_homes(const std::vector<HomeAddress>& homes, int seconds,
                                                bool allow_file, std::string_view label) {
    std::vector<upgrades::update::Answer> answers;
    for (const HomeAddress& home : homes) {
        std::string text, error;
        // The result can be ignored because a failed fetch leaves text empty, which the log line
        // below tests.
        curl_fetch(home.url, seconds, text, error, allow_file);
        const std::string line = "kv3: launcher: " + std::string(label) + " at " + home.url + ": " +
                                 (text.empty() ? error : std::string("answered")) + "\n";
        std::fputs(line.c_str(), stdout);
        std::fflush(stdout);
        // The log line must be built before this, since text and error are moved away here.
        answers.push_back({std::move(text), std::move(error), home.preferred});
    }
    return answers;
}

upgrades::update::Verdict check_own_update(std::string_view installed) {
    std::vector<upgrades::update::Answer> answers;
    // An override is asked once, with no repository name and file addresses allowed. Otherwise two
    // repositories at two homes make four fetches of up to 20 seconds each, so the check can block
    // for about 80 seconds.
    if (const char* override_text = launcher_test_door("KV3_UPDATE_API")) {
        answers = ask_homes(home_addresses(override_text, "", 40), 20, true, "update check");
    } else {
        for (std::string_view repo : homes::kOwnRepos) {
            for (auto& a : ask_homes(home_addresses(nullptr, repo, 40), 20, false, "update check"))
                answers.push_back(std::move(a));
        }
    }
    return upgrades::update::judge_windows(installed, answers);
}

std::string release_asset_name(InstallKind kind) {
    // Both Setup kinds share one file; every other kind, unknown included, takes the zip.
    if (kind == kind_windows_setup_user || kind == kind_windows_setup_machine) return "Korv3-Setup-{tag}.exe";
    return "Korv3-{tag}-win64.zip";
}

bool start_detached(const std::string& program) {
    // SDL gets a pointer to this array, so it and program must live until the process has been
    // created. The null ends the list.
    const char* argv[] = {program.c_str(), nullptr};
    const SDL_PropertiesID props = SDL_CreateProperties();
    if (props == 0) return false;
    SDL_SetPointerProperty(props, SDL_PROP_PROCESS_CREATE_ARGS_POINTER, argv);
    SDL_SetNumberProperty(props, SDL_PROP_PROCESS_CREATE_STDIN_NUMBER, SDL_PROCESS_STDIO_NULL);
    SDL_SetNumberProperty(props, SDL_PROP_PROCESS_CREATE_STDOUT_NUMBER, SDL_PROCESS_STDIO_NULL);
    SDL_SetNumberProperty(props, SDL_PROP_PROCESS_CREATE_STDERR_NUMBER, SDL_PROCESS_STDIO_NULL);
    SDL_SetBooleanProperty(props, SDL_PROP_PROCESS_CREATE_BACKGROUND_BOOLEAN, true);
    SDL_Process* process = SDL_CreateProcessWithProperties(props);
    SDL_DestroyProperties(props);
    if (!process) return false;
    // Frees only SDL's handle; the started program keeps running.
    SDL_DestroyProcess(process);
    return true;
}

tolvek::Outcome run_new_setup(const std::string& path) {
    tolvek::Outcome outcome;
    std::error_code ec;
    // A lookup error is treated like a missing file.
    if (!fs::is_regular_file(platform::u8path(path), ec)) {
        outcome.text = "The downloaded file is gone: nothing was installed.";
        return outcome;
    }
    if (start_detached(path)) {
        // Means that Setup started, not that it finished installing.
        outcome.ok = true;
        outcome.text =
            "The new Setup is running: follow it, and the Vornhold launcher opens again at its end (its last "
            "page's "
            "Launch box).";
    } else {
        outcome.text = "The new Setup could not be started: run it yourself from " + path + ".";
    }
    return outcome;
}

}  // namespace sdlfe
