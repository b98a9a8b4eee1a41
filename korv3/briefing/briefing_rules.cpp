#include "korv3/briefing/briefing_rules.h"

#include <algorithm>
#include <cctype>

#include "korv3/mechdef/mech_definition.h"
#include "korv3/mechtables/mech_tables.h"

namespace korv3 {

namespace {

constexpr std::int32_t kChassisKind = 0;

bool chassis(const ConfigItem& item) {
    return item.kind() == kChassisKind;
}

double tonnage(const Store& store) {
    double t = 0;
    for (const auto& item : store.items) {
        if (!chassis(*item)) t += item->mass(-1);
    }
    return t;
}

std::int64_t chassis_count(const Store& store) {
    std::int64_t n = 0;
    for (const auto& item : store.items) {
        if (chassis(*item)) n += item->count;
    }
    return n;
}

// A kept unit goes into the mission with its configuration whole; the store
// gives up what it holds of it and one chassis, as for any fitted unit, so
// that the mission stock a commit gives back does not come on top of it.
// Differs from the old game: a kept unit took nothing, and a lost last
// mission's commit left the store a second set of the lance's items.
void take_held(const MechConfig& config, std::int32_t mech, Store& store) {
    store.remove_base(mech);
    for (const auto& item : config.items) store.remove_count(item.get(), item->count);
}

// Moves n of `item` from `from` to `to`.
void move(Store& from, Store& to, const ConfigItem& item, std::int32_t n) {
    if (n < 1) return;
    to.add_copy(&item, n);
    from.remove_count(&item, n);
}

}  // namespace

BriefingButtons briefing_buttons(std::int32_t kind, bool ready, std::int32_t operation,
                                 std::int32_t mission) {
    const ButtonState r = ready ? ButtonState::On : ButtonState::Off;
    BriefingButtons b;
    b.abort = b.launch = r;
    switch (kind) {
        case 0:
            b.mechlab = b.replay = b.salvage = r;
            break;
        case 1:
            b.mechlab = (operation == 1 && mission == 1) ? ButtonState::Off : r;
            b.replay = r;
            b.salvage = b.mechlab;
            b.clear_salvage_visited = ready;
            break;
        case 2:
            b.mechlab = r;
            b.replay = b.salvage = ButtonState::Hidden;
            break;
        case 3:
            b.abort = b.mechlab = b.replay = b.salvage = ButtonState::Hidden;
            b.launch_at_once = ready;
            break;
        case 4:
            b.mechlab = b.replay = b.salvage = ButtonState::Hidden;
            break;
        default:
            b.mechlab = b.replay = r;
            b.salvage = ButtonState::Off;
            break;
    }
    return b;
}

std::int32_t briefing_key_command(bool ready, std::uint32_t l_state, std::uint32_t m_state) {
    if (!ready) return -1;
    if (l_state & 3u) return kBriefLaunch;
    if (m_state & 3u) return kBriefMechLab;
    return -1;
}

void reallocate(Store& s, Store& g, Store& c, std::int32_t k, Store& overflow) {
    const double w_limit = static_cast<double>(kFieldBaseTons) * k;
    const std::int64_t n_limit = static_cast<std::int64_t>(kFieldBaseMechs) * k;
    Store p(0), q(0);
    for (const auto& item : g.items) {
        std::int64_t amount = std::min<std::int64_t>(s.count_of(item.get()), item->count);
        if (w_limit != 0 || n_limit != 0) {
            if (chassis(*item)) {
                amount = std::min(amount, n_limit - chassis_count(p));
            } else {
                while (amount > 0 && tonnage(p) + item->mass(static_cast<std::int32_t>(amount)) > w_limit)
                    --amount;
            }
        }
        move(s, p, *item, static_cast<std::int32_t>(amount));
    }
    for (const auto& item : c.items) {
        const std::int64_t amount = std::min<std::int64_t>(s.count_of(item.get()), item->count);
        move(s, q, *item, static_cast<std::int32_t>(amount));
    }
    g.replace_with(p);
    c.replace_with(q);
    p.empty();
    q.empty();
    while (!s.items.empty()) {
        const ConfigItem& item = *s.items.front();
        const std::int32_t d = item.count;
        std::int32_t to_p = 0;
        if (chassis(item)) {
            const std::int64_t room =
                std::max<std::int64_t>(0, n_limit - chassis_count(g) - chassis_count(p));
            to_p = static_cast<std::int32_t>(std::min<std::int64_t>(room, d));
        } else {
            const double room = w_limit - tonnage(g) - tonnage(p);
            for (std::int32_t n = d; n >= 1; --n) {
                if (item.mass(n) <= room) {
                    to_p = n;
                    break;
                }
            }
        }
        const auto copy = item.copy_with_count(d);
        if (to_p > 0) p.add_copy(copy.get(), to_p);
        if (d - to_p > 0) q.add_copy(copy.get(), d - to_p);
        // Every item leaves s whole.
        s.items.erase(s.items.begin());
    }
    overflow.replace_with(q);
    g.add_all(p);
    c.add_all(q);
}

MechStock definition_stock(std::int32_t mech) {
    MechStock answer;
    const MechDefinition* d = mech_definition(mech);
    if (d == nullptr) return answer;
    answer.has_definition = true;
    if (d->configs && !d->configs->configs.empty()) answer.first_stock = d->configs->configs.front().get();
    return answer;
}

void fit_unit(MechSlot& unit, Store& store, bool keeping, MechStockFn stock) {
    std::int32_t m = unit.mech;
    if (m == -1) return;
    if (!keeping) {
        while (store.find_base(m) == nullptr) {
            m = (m + 1) % kStockMechs;
            if (m == unit.mech) {
                m = -1;
                break;
            }
        }
    }
    const MechStock s = m == -1 ? MechStock{} : stock(m);
    if (m == -1 || !s.has_definition) {
        unit.mech = -1;
        unit.config.reset();
        return;
    }
    // The store a unit is fitted against holds what the lance has: the
    // commit has given the mission stock back, or the next mission's store
    // got what came back from the mission (a lost mech's chassis does not,
    // its salvaged items do). A unit's configuration is then only a plan of
    // what to take, and a configuration replaced because its mech is gone
    // has its items, as far as any came back, in the store already.
    // Differs from the old game: it gave a configuration's items back to a
    // store that still held them, duplicating them at every briefing.
    if (unit.config && unit.config->chassis != m) unit.config.reset();
    unit.mech = m;
    if (unit.config) {
        if (keeping) {
            take_held(*unit.config, m, store);
            return;
        }
        unit.config = config_copy_store(unit.config->name.c_str(), *unit.config, &store, true);
        store.remove_base(m);
        return;
    }
    if (s.first_stock == nullptr) {
        // A mech without a stock configuration goes in bare; the store gives
        // up its chassis all the same, or the unit's mech stays in it twice.
        store.remove_base(m);
        return;
    }
    if (keeping) {
        if (unit.set_config(config_copy_store(s.first_stock->name.c_str(), *s.first_stock, nullptr, false)) &&
            unit.config)
            take_held(*unit.config, m, store);
        return;
    }
    unit.set_config(config_copy_store(s.first_stock->name.c_str(), *s.first_stock, &store, true));
    store.remove_base(m);
}

std::filesystem::path briefing_map_folder(const std::string& named,
                                          const std::filesystem::path& images_folder) {
    // Differs from the old game: the old game joined this relative name to
    // its working folder, climbing out of it; the rebuild maps the one name it
    // knows onto its own images folder and joins nothing from the file.
    std::string lowered;
    for (char ch : named)
        lowered += (ch == '/') ? '\\' : static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (lowered == "..\\data\\common\\images\\maps" || lowered == "..\\data\\common\\images\\maps\\") {
        return images_folder / "maps";
    }
    return {};
}

}  // namespace korv3
