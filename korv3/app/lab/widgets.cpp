/*
 * Applies a change of internal structure, passes a chosen skin on and lays the name bar over a
 * list row. The widgets change the configuration or their own state and then report through the
 * lab pointer; where it is null, the lab's part is skipped. The structure change is vetted before
 * the cycle moves, so a refusal leaves both the cycle and the configuration as they were.
 */
#include "korv3/app/lab/widgets.h"

#include <cstdio>

#include "draxel/qloc/text_table.h"
#include "korv3/app/file_list.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/mechconfig/mech_config.h"
#include "korv3/mechtables/mech_tables.h"

namespace korv3 {

std::string endo_switch_refusal(const MechConfig& config) {
    std::string out;
    if (config.endo_steel != 0) {
        const double max_mass = mech_mass(config.chassis);
        // Exchanges the share that mass(3) reports for a tenth of the chassis's maximum: with a
        // maximum of 50 the new share is 5.0. A result equal to the maximum still passes.
        const double standard = config.mass(-1) - config.mass(3) + max_mass * 0.1;
        if (standard > max_mass) {
            char excess[32];
            std::snprintf(excess, sizeof excess, "%.1f", standard - max_mass);
            qloc::format_text_v(out, kEndoTooHeavyText, excess);
            // An empty result means permission, so a refusal without a game text falls back to its
            // bare number.
            if (out.empty()) out = excess;
        }
        return out;
    }
    const std::int32_t needed = mech_tech(config.chassis) == 1 ? 7 : 14;
    const std::int32_t free_spaces = config.free_spaces();
    if (free_spaces < needed) {
        qloc::format_text_v(out, kEndoNoSpaceText, needed, free_spaces);
        if (out.empty()) out = std::to_string(needed) + " " + std::to_string(free_spaces);
    }
    return out;
}

void LabEndoCycle::step(std::int32_t delta) {
    if (lab == nullptr || selection < 0) return;
    MechConfig* config = lab->current_config();
    if (config == nullptr) return;
    const std::string refusal = endo_switch_refusal(*config);
    if (!refusal.empty()) {
        lab->show_message(refusal);
        return;
    }
    // Moves the selection first, because the next line derives the structure from it.
    CycleButton::step(delta);
    config->endo_steel = selection != 0 ? 1 : 0;
    config->changed = 1;
    config->update_spaces();
    lab->refresh_current();
}

void LabSkinList::select(std::int32_t index) {
    CycleButton::select(index);
    if (lab != nullptr) lab->show_skin(index);
}

void LabEditBar::start_edit(FileList& list, bool is_rename) {
    const std::int32_t row = list.selection;
    if (row < 0 || row >= list.count()) {
        // A zero handle marks that no name is being edited.
        config = 0;
        return;
    }
    config = static_cast<std::uint32_t>(list.entries[static_cast<std::size_t>(row)].value);
    if (config == 0 || !list.bar_image) return;
    renaming = is_rename ? 1 : 0;
    const MechConfig* named = engine != nullptr ? engine->object_for_handle<MechConfig>(config) : nullptr;
    set_text(named != nullptr ? named->name.c_str() : "");
    move_to(list.bar_image->x_, list.bar_image->y_);
    list.bar_image->hide();
    show(-1.0f);
    set_focus(true);
}

void LabEditBar::on_enter() {
    if (engine != nullptr && engine->old_read32(kOldDisplayMode) != 0) {
        engine->lock_screen();
        engine->unlock_screen(0, 0, 0);
    }
    if (lab != nullptr) lab->finish_edit(*this, false);
}

void LabEditBar::on_escape() {
    if (lab != nullptr) lab->finish_edit(*this, true);
}

}  // namespace korv3
