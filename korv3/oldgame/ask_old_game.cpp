/*
 * Settles the install folder by checking the given path, then the candidate folders, and finally
 * by a loop of box and picker. The front end's services sit in one shared slot behind a mutex and
 * are copied out before the loop starts. Each picker answer is handed over through a PickRequest,
 * and the loop ends with a verified folder or an empty string.
 */
#include "korv3/oldgame/ask_old_game.h"

#include <atomic>
#include <memory>
#include <mutex>

#include "korv3/oldgame/old_install.h"

namespace korv3 {
namespace {

// A function-local static is built on first use, so the lock is ready even for a caller that runs
// during static initialisation.
std::mutex& prompts_lock() {
    static std::mutex lock;
    return lock;
}

// Touch the slot only while holding prompts_lock().
OldGamePrompts& prompts_slot() {
    static OldGamePrompts prompts;
    return prompts;
}

// One picker exchange: the answer writes the path, then raises the flag; the
// waiting thread reads the path only after it saw the flag up.
struct PickRequest {
    std::string path;
    std::atomic<bool> done{false};
};

}  // namespace

void set_old_game_prompts(OldGamePrompts prompts) {
    const std::lock_guard<std::mutex> hold(prompts_lock());
    prompts_slot() = std::move(prompts);
}

std::string ask_for_old_game(const std::string& given, const std::vector<std::string>& extra, bool may_ask,
                             bool* changed) {
    if (game_files_at(given)) {
        if (changed) *changed = false;
        return given;
    }
    if (changed) *changed = true;

    std::vector<std::string> candidates = guess_old_game_folders(false);
    candidates.insert(candidates.end(), extra.begin(), extra.end());
    for (const std::string& folder : candidates)
        if (game_files_at(folder)) return folder;
    if (!may_ask) return {};

    OldGamePrompts prompts;
    {
        // The copy lets the callbacks run without the lock, so one of them may call
        // set_old_game_prompts() without deadlock; this run keeps the services it started with.
        const std::lock_guard<std::mutex> hold(prompts_lock());
        prompts = prompts_slot();
    }
    std::string message =
        "Korvash 3 needs the files of an installed Korvash 3, any version (its qbd folder).\n\n"
        "Choose Korv3.exe in your Korvash 3 folder.";
    if (!given.empty()) message = "No Korvash 3 install at \"" + given + "\" any more.\n\n" + message;
    const std::vector<PickerFilter> filters = {{"Korvash 3 (Korv3.exe)", "exe"}, {"All files", "*"}};

    std::string last_tried;
    for (;;) {
        if (!prompts.box || prompts.box("Find your Korvash 3 installation", message) != 1) return {};
        if (!prompts.pick_file) return {};
        // Shared with the callback, because the waiting thread may drop its reference while the
        // answering thread is still inside the exchange.
        const auto request = std::make_shared<PickRequest>();
        prompts.pick_file(filters, last_tried, [request](const char* path) {
            if (path) request->path = path;
            request->done.exchange(true);
        });
        while (!request->done.load()) {
            if (prompts.wait) prompts.wait(50);
        }
        if (request->path.empty()) return {};

        const std::string folder = install_folder_of(request->path);
        std::string missing;
        if (game_files_at(folder, &missing)) return folder;
        // The next picker opens at the folder that was just refused.
        last_tried = folder;
        // Picks the verb from the list's wording: "qbd and video" takes "are", "qbd" alone takes
        // "is".
        const bool several = missing.size() > 4 && missing.find(" and ") != std::string::npos;
        message =
            "\"" + folder + "\" is not a Korvash 3 install: " + missing + (several ? " are" : " is") +
            " missing there.\n\nChoose Korv3.exe in the folder Korvash 3 was installed to (the one that "
            "holds qbd and video).";
    }
}

}  // namespace korv3
