#pragma once
// A file list of the items of a store (a mech's items, salvage, the lab's
// stock) by category, each category under its heading, with the store's
// total mass under the list. The store is named by the id under which the
// engine registered it.
//
// Main thread only.

#include <array>
#include <cstdint>
#include <memory>

#include "draxel/qtwod/text.h"
#include "korv3/app/file_list.h"

namespace korv3 {

class ConfigItem;

class StoreList : public FileList {
public:
    // Categories 0..4 by `pos`; 5 shows them all.
    StoreList(GameEngine* facade, std::uint32_t store_id, std::int32_t pos);
    ~StoreList() override;

    void tick(float dt) override;
    bool read_layout(const qrdr::Node* entry, qtwod::Dialog* dialog) override;
    void after_bind() override;
    // Headings (value 0) are never hovered nor chosen.
    bool can_hover(std::int32_t index) override;
    bool can_select(std::int32_t index) override;
    void refresh_rows() override;
    // Refills the entries from the store, keeping the selected item selected.
    void refill();
    // Adds the item's entry when it belongs under `category` (5: any); the
    // new entry's index goes to `out_index` when its id is `selected_id`.
    void add_row(ConfigItem* item, std::int32_t category, std::uint32_t selected_id, std::int32_t* out_index);

    std::uint32_t filter = 0;
    std::array<std::uint8_t, 5> categories{};
    std::uint8_t headings = 1;
    std::uint8_t show_total = 0;
    std::int32_t tech_mask = 3;
    std::uint32_t store = 0;
    std::unique_ptr<qtwod::FontText> total_text;
    std::int32_t static_font = 0;
};

// The game text of a category's heading: 660 + the category.
inline constexpr std::int32_t kStoreHeadingText = 660;

}  // namespace korv3
