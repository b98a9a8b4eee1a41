/*
 * Installs the save prompt and Save Changes into the AI editors' service table and keeps the
 * joined write folder and campaign flag in one function-local static. join_editor_saves has to run
 * before editor_saves_opened, which reads that static to decide whether a save state begins.
 * leave_editor_saves ends a running state, clears the static and empties the two slots again.
 */
#include "korv3/editor_save/save_services.h"

#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "korv3/ai/aiv_edit.h"
#include "korv3/editor_save/editor_save.h"
#include "korv3/editor_save/save_changes.h"
#include "korv3/mods/campaigns/campaigns.h"

namespace korv3 {

namespace {

struct Joined {
    std::string write_folder;
    bool campaign_chosen = false;
};

Joined& joined() {
    static Joined j;
    return j;
}

bool ready_through_prompt(EditorSaveOperation operation) {
    std::function<void()> then;
    if (operation != nullptr) then = operation;
    return editor_save_ready(std::move(then));
}

// Save Changes' record in the services' form: its four texts in order
// (folder, archive path, the success line, the reason).
ai::NetSave save_through_changes(const std::string& archive, const std::string& entry, const AivBytes& bytes,
                                 bool may_add) {
    // A status of 0 can still come with a folder and a path: when the archive is written but the
    // campaign's mods.txt is not, Save Changes fills both and gives the reason as well.
    SaveResult r = editor_save_changes(std::string_view(archive), std::string_view(entry), bytes, may_add);
    ai::NetSave save;
    save.status = r.ok ? 1 : 0;
    save.texts[0] = std::move(r.folder);
    save.texts[1] = std::move(r.path);
    save.texts[2] = std::move(r.message);
    save.texts[3] = std::move(r.reason);
    return save;
}

}  // namespace

void join_editor_saves(std::string_view write_folder, bool campaign_chosen) {
    joined() = Joined{std::string(write_folder), campaign_chosen};
    EditorServices s = editor_services();
    s.save_ready = &ready_through_prompt;
    s.save_changes = &save_through_changes;
    set_editor_services(s);
}

void editor_saves_opened() {
    const Joined& j = joined();
    if (!j.campaign_chosen || j.write_folder.empty()) return;
    if (!editor_save_state().campaign_key.empty()) return;  // a save state runs
    editor_save_begin(j.write_folder, current_campaign());
}

const std::string& editor_saves_write_folder() {
    return joined().write_folder;
}

void leave_editor_saves() {
    if (!editor_save_state().campaign_key.empty()) editor_save_end();
    // With the write folder empty again, editor_saves_opened returns at once until the next join.
    joined() = Joined{};
    EditorServices services = editor_services();
    services.save_ready = nullptr;
    services.save_changes = nullptr;
    set_editor_services(services);
}

}  // namespace korv3
