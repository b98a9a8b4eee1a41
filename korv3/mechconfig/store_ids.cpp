// Store item ids: the numbers by which the ported game code names the items
// of the stores.

#include <map>

#include "korv3/mechconfig/config_item.h"
#include "draxel/qutil/freed_notice.h"

namespace korv3 {

namespace {

constexpr std::uint32_t kFirstStoreId = 0x5F000000;
constexpr std::uint32_t kStoreIdStep = 16;

struct StoreIds {
    std::map<const ConfigItem*, std::uint32_t> by_item;
    std::map<std::uint32_t, ConfigItem*> by_id;
    std::uint32_t given = 0;
};

StoreIds& ids() {
    static StoreIds table;
    return table;
}

}  // namespace

ConfigItem::~ConfigItem() {
    qutil::tell_freed(this);
    // Differs from the old game: an id outlived its item, so a later lookup
    // gave a freed item (or whatever was built in its place); the id goes with it.
    StoreIds& t = ids();
    if (t.by_item.empty()) return;
    const auto it = t.by_item.find(this);
    if (it == t.by_item.end()) return;
    t.by_id.erase(it->second);
    t.by_item.erase(it);
}

std::uint32_t store_item_id(ConfigItem* item) {
    if (item == nullptr) return 0;
    StoreIds& t = ids();
    const auto it = t.by_item.find(item);
    if (it != t.by_item.end()) return it->second;
    const std::uint32_t id = kFirstStoreId + kStoreIdStep * t.given++;
    t.by_item[item] = id;
    t.by_id[id] = item;
    return id;
}

ConfigItem* store_item_by_id(std::uint32_t id) {
    const StoreIds& t = ids();
    const auto it = t.by_id.find(id);
    return it != t.by_id.end() ? it->second : nullptr;
}

}  // namespace korv3
