#include "korv3/briefing/briefing_controller.h"

#include "draxel/qreader/lookup.h"
#include "draxel/qreader/node.h"

namespace korv3 {

std::int32_t BriefingScreenServices::current_game_kind() {
    return -1;
}
bool BriefingScreenServices::campaign_position(std::int32_t*, std::int32_t*) {
    return false;
}
bool BriefingScreenServices::campaign_salvage_has_items() {
    return false;
}
bool BriefingScreenServices::confirm_launch_without_salvage() {
    return true;
}
bool BriefingScreenServices::launch() {
    return false;
}
void BriefingScreenServices::launch_multiplayer() {}
void BriefingScreenServices::mission_lost() {}
void BriefingScreenServices::campaign_commit() {}
void BriefingScreenServices::campaign_record_lance() {}
void BriefingScreenServices::unload_mission() {}
void BriefingScreenServices::switch_state(std::int32_t) {}
void BriefingScreenServices::open_lab() {}
void BriefingScreenServices::push_salvage_state() {}
std::int32_t BriefingScreenServices::unit_count() {
    return 0;
}
MechSlot* BriefingScreenServices::unit_at(std::int32_t) {
    return nullptr;
}
Store* BriefingScreenServices::game_store() {
    return nullptr;
}
Store* BriefingScreenServices::campaign_salvage_store() {
    return nullptr;
}
std::int32_t BriefingScreenServices::campaign_field_bases() {
    return 0;
}

const qrdr::Node* briefing_section(const qrdr::Node* briefing, const char* name, const qrdr::Node* mpinfo,
                                   std::int32_t multiplayer_mission) {
    if (multiplayer_mission > 2) return mpinfo ? qrdr::find_value(mpinfo, "briefing") : nullptr;
    if (briefing == nullptr) return nullptr;
    if (name != nullptr) {
        if (const qrdr::Node* s = qrdr::find_value(briefing, name)) return s;
    }
    return qrdr::find_value(briefing, "default");
}

BriefingController::BriefingController(BriefingScreenServices& services, const qrdr::Node* section,
                                       qtwod::Layer* layer, const qimg::Image* background)
    : script(services, section, layer, background), services_(services) {
    briefing_marker() = -1;
    if (briefing_voice() != 0) {
        services_.stop_sound(briefing_voice());
        briefing_voice() = 0;
    }
    // The first state update gives the loading layout.
    ready = true;
    state_update(false);
}

void BriefingController::start_script() {
    playing = true;
    script.current = 0;
}

void BriefingController::stop_script() {
    briefing_marker() = -1;
    if (briefing_voice() != 0) services_.stop_sound(briefing_voice());
    briefing_voice() = 0;
    playing = false;
    script.current = 0;
}

void BriefingController::state_update(bool loaded) {
    if (loaded == ready) return;
    std::int32_t operation = 0, mission = 0;
    services_.campaign_position(&operation, &mission);
    const std::int32_t kind = services_.current_game_kind();
    buttons = briefing_buttons(kind, loaded, operation, mission);
    if (buttons.clear_salvage_visited) salvage_visited = false;
    ready = loaded;
    if (ready) end_of_load();
    if (buttons.launch_at_once) on_command(kBriefLaunch);
}

void BriefingController::end_of_load() {
    work_store.empty();
    Store* game = services_.game_store();
    Store* salvage = services_.campaign_salvage_store();
    Store* used = game;
    if (salvage != nullptr) {
        if (game != nullptr) work_store.add_all(*game);
        work_store.add_all(*salvage);
        used = &work_store;
    }
    std::int32_t operation = 0, mission = 0;
    const bool campaign = services_.campaign_position(&operation, &mission);
    const bool keep = campaign && operation == 4 && mission == 6;
    if (used != nullptr) {
        for (std::int32_t i = 0; i < services_.unit_count(); ++i) {
            if (MechSlot* unit = services_.unit_at(i)) fit_unit(*unit, *used, keep && i > 0, stock);
        }
    }
    if (game != nullptr && salvage != nullptr) {
        reallocate(work_store, *game, *salvage, services_.campaign_field_bases(), overflow_store);
    }
    // Differs from the old game: the fitted units' chassis and items, which
    // the fitting took out of the store, are set down as the mission stock at
    // once, not at the launch; a pilot file saved before the launch (the game
    // quit at the briefing) lost the player's mech and its weapons, as the
    // next briefing found no chassis for the slot.
    services_.campaign_record_lance();
}

void BriefingController::rerun_reallocation() {
    Store* game = services_.game_store();
    Store* salvage = services_.campaign_salvage_store();
    if (game == nullptr || salvage == nullptr) return;
    // While the lab has the work store, it holds the items as the lab left
    // them; the two stores still hold them as they were before it.
    if (!lab_on_work_store_) {
        work_store.empty();
        work_store.add_all(*game);
        work_store.add_all(*salvage);
    }
    lab_on_work_store_ = false;
    overflow_store.empty();
    reallocate(work_store, *game, *salvage, services_.campaign_field_bases(), overflow_store);
    // The lab may have refitted the units.
    services_.campaign_record_lance();
}

void BriefingController::lab_returned() {
    // The lab gave a replaced configuration's items to the work store and took
    // the new one's from it: the game's and the salvage's stores get them from
    // there, divided by the field bases as at the end of the load.
    if (lab_on_work_store_) rerun_reallocation();
}

void BriefingController::update(float dt, bool loaded, std::uint32_t key_l, std::uint32_t key_m,
                                std::uint32_t key_stop) {
    if (playing && !script.finished()) script.update(dt);
    state_update(loaded);
    const std::int32_t command = briefing_key_command(ready, key_l, key_m);
    if (command >= 0) on_command(command);
    if (key_stop & 3u) stop_script();
}

void BriefingController::on_command(std::int32_t command) {
    if (command < 0 || command > kBriefReallocOk) return;
    if (command == kBriefAbort || command == kBriefMechLab || command == kBriefReplay ||
        command == kBriefSalvage)
        stop_script();
    switch (command) {
        case kBriefAbort:
            if (!ready) return;
            services_.mission_lost();
            if (services_.current_game_kind() == 1) services_.campaign_commit();
            services_.unload_mission();
            services_.switch_state(kStateMainMenu);
            return;
        case kBriefLaunch: {
            const std::int32_t kind = services_.current_game_kind();
            // A network game's launch step comes first; it then launches as the others do.
            if (kind == 3) services_.launch_multiplayer();
            if (kind == 1 && !salvage_visited && services_.campaign_salvage_has_items() &&
                !services_.confirm_launch_without_salvage())
                return;
            if (services_.launch()) {
                services_.switch_state(kStateMission);
            } else {
                // Differs from the old game: a campaign's failed launch gives
                // the mechs the units were fitted with back to the store, as
                // ABORT does; the old game left them out of it, and the
                // mission's next briefing found the units' mechs gone.
                if (kind == 1) {
                    services_.mission_lost();
                    services_.campaign_commit();
                }
                services_.unload_mission();
                services_.switch_state(kStateMainMenu);
            }
            return;
        }
        case kBriefMechLab: {
            // In a campaign the lab edits the game's and the salvage's items
            // together; without a salvage store, the game's store itself.
            Store* game = services_.game_store();
            Store* salvage = services_.campaign_salvage_store();
            lab_on_work_store_ = salvage != nullptr;
            if (lab_on_work_store_) {
                work_store.empty();
                if (game != nullptr) work_store.add_all(*game);
                work_store.add_all(*salvage);
            }
            services_.open_lab();
            return;
        }
        case kBriefReplay:
            script.replay();
            playing = true;
            return;
        case kBriefSalvage:
            services_.push_salvage_state();
            salvage_visited = true;
            return;
        default:
            return;
    }
}

}  // namespace korv3
