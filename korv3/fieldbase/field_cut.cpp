// The field cut: a campaign that loses a field base loses part of its stored
// mechs and of its equipment tonnage, kept in proportion to the bases left.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "korv3/fieldbase/field_base.h"
#include "korv3/mechconfig/store.h"

namespace korv3 {
namespace {

double tonnage(const Store& store) {
    double total = 0.0;
    for (const auto& item : store.items)
        if (item != nullptr && item->kind() != 0) total += item->mass();
    return total;
}

// Moves `n` units of the item from the store into the lost items.
void lose(FieldCutGame& game, ConfigItem* item, std::int32_t n) {
    if (game.lost != nullptr) game.lost->add_copy(item, n);
    game.items->remove_count(item, n);
}

}  // namespace

void field_cut(FieldCutGame& game) {
    FieldCutHooks* h = field_cut_hooks();
    if (game.base_count == nullptr || game.items == nullptr) return;
    const std::int32_t n = --*game.base_count;
    const double kept = n == 2 ? 0.7 : n == 1 ? 0.5 : 1.0;
    if (n <= 0) return;

    // Mechs: one entry a unit.
    std::vector<std::int32_t> mechs;
    for (const auto& item : game.items->items) {
        if (mechs.size() >= 64) break;
        if (item == nullptr || item->kind() != 0) continue;
        for (std::int32_t k = 0; k < item->count; ++k) mechs.push_back(item->type());
    }
    h->show_message(3.0f, kTextFieldCut, "");
    const auto entries = static_cast<std::int32_t>(mechs.size());
    if (entries >= n) {
        std::int32_t spare =
            std::min(2 * n, static_cast<std::int32_t>(std::ceil(kept * static_cast<double>(entries))));
        std::vector<bool> spared(mechs.size(), false);
        while (spare > 0) {
            const auto index =
                static_cast<std::int32_t>(static_cast<double>(h->random()) / 32767.0 * entries);
            if (index >= entries || spared[static_cast<std::size_t>(index)]) continue;
            spared[static_cast<std::size_t>(index)] = true;
            --spare;
        }
        for (std::size_t i = 0; i < mechs.size(); ++i) {
            if (spared[i]) continue;
            char text[128];
            const char* name = h->item_name(mechs[i]);
            std::snprintf(text, sizeof text, "%s  ", name != nullptr ? name : "");
            h->show_message(3.0f, kTextMechLost, text);
            if (ConfigItem* item = game.items->find_base(mechs[i])) lose(game, item, 1);
        }
    }

    // Equipment: down to the limit in tonnage.
    const double total = tonnage(*game.items);
    const double limit = std::min(kept * total, static_cast<double>(n) * 300.0);
    double now = total;
    if (limit > 0.0) {
        std::int32_t tries = 10;
        while (tries > 0 && now > limit && !game.items->items.empty()) {
            const auto count = static_cast<std::size_t>(game.items->count());
            auto index = static_cast<std::size_t>(static_cast<double>(count) * h->random() / 32767.0);
            if (index >= count) index = count - 1;
            ConfigItem* item = game.items->items[index].get();
            if (item == nullptr || item->kind() == 0) {
                // A mech is skipped without using a try; a store of mechs
                // only would never end, so such a store ends the cut.
                bool other = false;
                for (const auto& it : game.items->items) other = other || (it != nullptr && it->kind() != 0);
                if (!other) break;
                continue;
            }
            const std::int32_t units = item->kind() == 2 ? h->ammo_step(item->type(), item->count) : 1;
            lose(game, item, std::max(units, 1));
            const double after = tonnage(*game.items);
            if (after != now)
                tries = 6;
            else
                --tries;
            now = after;
        }
    }
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", total - now);
    h->show_message(3.0f, kTextTonnageLost, text);
}

}  // namespace korv3
