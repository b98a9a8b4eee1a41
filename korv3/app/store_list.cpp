/*
 * Fills a file list with a store's items, grouped under a heading for each category that is
 * switched on, and draws the total mass below. refill() rebuilds the entries from the store
 * registered under the id `store`, and add_row() decides which items go in. An item's entry
 * carries its id as the value and a heading carries 0; hovering, choosing and the row's font all
 * follow from that value. A change to the categories, the headings or tech_mask shows only after
 * another refill().
 */
#include "korv3/app/store_list.h"

#include "draxel/qloc/text_table.h"
#include "draxel/qreader/lookup.h"
#include "draxel/qtwod/host.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/mechconfig/config_item.h"
#include "korv3/mechconfig/display_names.h"
#include "korv3/mechconfig/store.h"

namespace korv3 {

namespace {

const char* game_text(std::int32_t id) {
    const qloc::IdToTextFn lookup = qloc::callbacks().id_to_text;
    return lookup != nullptr ? lookup(id) : nullptr;
}

}  // namespace

StoreList::StoreList(GameEngine* facade, std::uint32_t store_id, std::int32_t pos)
    : FileList(facade, -1), store(store_id), total_text(std::make_unique<qtwod::FontText>()) {
    // Any other `pos` leaves every category off, and refill() then adds nothing.
    if (pos >= 0 && pos <= 4) categories[static_cast<std::size_t>(pos)] = 1;
    if (pos == 5) categories.fill(1);
}

StoreList::~StoreList() = default;

void StoreList::tick(float dt) {
    FileList::tick(dt);
    if (show_total != 0) {
        total_text->show(-1.0f);
    } else {
        total_text->hide();
    }
    total_text->tick(dt);
}

bool StoreList::read_layout(const qrdr::Node* entry, qtwod::Dialog* screen_dialog) {
    const bool read = FileList::read_layout(entry, screen_dialog);
    // While static_font is 0, refresh_rows() leaves the rows' fonts as the base set them.
    if (char* name = qrdr::get_text(entry, "STATIC_FONT"))
        static_font = qtwod::current_host()->font_by_name(name);
    return read;
}

void StoreList::after_bind() {
    FileList::after_bind();
    refill();
    // The total stands at the list's x, 12 below the down arrow's y. It needs that arrow and a
    // normal font to be placed.
    if (normal_font != 0 && down_arrow) {
        total_text->select_font(normal_font, true);
        total_text->move_to(x_, down_arrow->y_ + 12);
    }
    total_text->hide();
}

bool StoreList::can_hover(std::int32_t index) {
    return index >= 0 && index < count() && entries[static_cast<std::size_t>(index)].value != 0;
}

bool StoreList::can_select(std::int32_t index) {
    return can_hover(index);
}

void StoreList::refresh_rows() {
    FileList::refresh_rows();
    if (static_font == 0) return;
    for (const auto& row : rows) {
        if ((row->flags & qtwod::kHidden) != 0) continue;
        row->select_font(can_hover(row->entry) ? normal_font : static_font, false);
    }
}

void StoreList::refill() {
    const std::int32_t old_selection = selection;
    // Taken before clear(), because the item may come back at another index. 0 means nothing, or a
    // heading, was selected.
    const std::uint32_t selected_id =
        selection >= 0 && selection < count()
            ? static_cast<std::uint32_t>(entries[static_cast<std::size_t>(selection)].value)
            : 0u;
    clear();
    refresh_rows();
    Store* items = store != 0 && engine != nullptr ? engine->object_for_handle<Store>(store) : nullptr;
    if (items == nullptr) return;
    std::int32_t found = -1;
    for (std::int32_t category = 0; category < 4; ++category) {
        if (categories[static_cast<std::size_t>(category)] == 0) continue;
        if (headings != 0) {
            const char* heading = game_text(kStoreHeadingText + category);
            add(heading != nullptr ? heading : "", 0);
        }
        // Each category goes through the whole store again and add_row() takes only its kind,
        // which keeps the items under their own heading.
        for (const auto& item : items->items) add_row(item.get(), category, selected_id, &found);
    }
    // The total counts every item in the store, those left out of the list too.
    if (show_total != 0) {
        double tons = 0.0;
        for (const auto& item : items->items) tons += item->mass(-1);
        total_text->set_text(store_total_text(tons).c_str());
    }
    // If entry 4 was selected and its item is no longer listed, select(4) is called with whatever
    // stands there now.
    select(found >= 0 ? found : old_selection);
}

void StoreList::add_row(ConfigItem* item, std::int32_t category, std::uint32_t selected_id,
                        std::int32_t* out_index) {
    if (item == nullptr) return;
    const std::int32_t pos = item->kind();
    if (pos < 0 || pos > 4 || categories[static_cast<std::size_t>(pos)] == 0) return;
    if (filter != 0) {
        // The engine's filter test is not carried out: a set filter admits nothing.
        const qgame::UnportedArg parts[] = {qgame::arg(filter)};
        if (engine != nullptr) engine->unported("store list filter", qgame::UnportedArgs{parts, parts + 1});
        return;
    }
    if (category != 5 && category != pos) return;
    // Kinds 1 and 3 must share a bit with tech_mask: under a mask of 1, variant 2 gives 2 & 1 = 0
    // and is left out, while the default 3 admits both 1 and 2.
    if ((pos == 1 || pos == 3) && (item->variant & tech_mask) == 0) return;
    const std::uint32_t id = store_item_id(item);
    const std::string text = store_row_text(*item, pos, game_text);
    const std::int32_t index = add(text.c_str(), static_cast<std::int32_t>(id));
    refresh_rows();
    if (id == selected_id && out_index != nullptr) *out_index = index;
}

}  // namespace korv3
