#include "korv3/mods/mods_screen_hooks.h"

#include <mutex>
#include <utility>

namespace korv3 {

namespace {

struct PickedMailbox {
    std::mutex lock;
    bool arrived = false;
    std::string path;
};

PickedMailbox& mailbox() {
    static PickedMailbox box;
    return box;
}

}  // namespace

ModsScreenHooks& mods_screen_hooks() {
    static ModsScreenHooks hooks;
    return hooks;
}

void store_picked_path(const std::string& path) {
    PickedMailbox& box = mailbox();
    const std::lock_guard<std::mutex> hold(box.lock);
    box.arrived = true;
    box.path = path;
}

bool take_picked_path(std::string& path) {
    PickedMailbox& box = mailbox();
    const std::lock_guard<std::mutex> hold(box.lock);
    if (!box.arrived) return false;
    box.arrived = false;
    path = std::move(box.path);
    box.path.clear();
    return true;
}

}  // namespace korv3
