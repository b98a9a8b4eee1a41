#include "korv3/mods/mods_screen_hooks.h"

#include <cstdio>
#include <mutex>
#include <system_error>
#include <utility>

namespace korv3 {

namespace {

struct PickedMailbox {
    std::mutex lock;
    bool arrived = false;
    bool failed = false;
    std::string path;
};

bool store(const std::string& path, bool failed);

PickedMailbox& mailbox() {
    static PickedMailbox box;
    return box;
}

}  // namespace

ModsScreenHooks& mods_screen_hooks() {
    static ModsScreenHooks hooks;
    return hooks;
}

PickedPathLocker& picked_path_locker() {
    static PickedPathLocker locker = [](std::mutex& m) { m.lock(); };
    return locker;
}

bool store_picked_path(const std::string& path) {
    return store(path, false);
}

bool store_pick_failure(const std::string& why) {
    return store(why, true);
}

namespace {

bool store(const std::string& path, bool failed) {
    PickedMailbox& box = mailbox();
    // Differs from the old game: a lock that cannot be taken on the picker's
    // thread loses the pick with a word in the log instead of throwing out of
    // the system dialog's callback, which would end the program.
    try {
        const PickedPathLocker& lock = picked_path_locker();
        if (lock)
            lock(box.lock);
        else
            box.lock.lock();
    } catch (const std::system_error& e) {
        std::printf("kv3: mods: the picked path is lost: its mailbox cannot be locked (%s)\n", e.what());
        std::fflush(stdout);
        return false;
    }
    const std::lock_guard<std::mutex> hold(box.lock, std::adopt_lock);
    box.arrived = true;
    box.failed = failed;
    box.path = path;
    return true;
}

}  // namespace

bool take_picked_path(std::string& path, bool* failed, std::string* why) {
    PickedMailbox& box = mailbox();
    const std::lock_guard<std::mutex> hold(box.lock);
    if (!box.arrived) return false;
    box.arrived = false;
    if (failed != nullptr) *failed = box.failed;
    if (box.failed) {
        if (why != nullptr) *why = std::move(box.path);
        path.clear();
    } else {
        path = std::move(box.path);
    }
    box.failed = false;
    box.path.clear();
    return true;
}

}  // namespace korv3
