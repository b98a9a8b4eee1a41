#include "korv3/pilot/pilot_hooks.h"

#include <cstring>

#include "draxel/qloc/text_table.h"
#include "draxel/qsave/save_archive.h"
#include "draxel/switches/switches.h"
#include "korv3/mechconfig/mech_config.h"
#include "korv3/mechconfig/store.h"
#include "korv3/mechdef/mech_definition.h"
#include "korv3/mechtables/mech_tables.h"
#include "korv3/mods/mount/saved_mods.h"

namespace korv3 {

namespace {

// The count of operations and the labels of the bodies written below.
#define KV3_HOOK_TABLE "korv3/pilot/pilot_hooks.def"
#include "draxel/qgame/hook_table.inc"
static_assert(kOperationCount == 13, "the pilot hooks have 13 operations, slots 2 to 14");

// The text id of the name the game gives a chassis's primary loadout.
constexpr std::int32_t kPrimaryLoadoutText = 3872;

constexpr char kEmptyText[] = "";

// Current whenever no engine facade exists: the interface's own bodies, with
// the base report (nothing reported, 0) and no salvage store.
class DefaultPilotHooks final : public PilotHooks {};

constinit DefaultPilotHooks g_default_hooks;
constinit qgame::HookSlot<PilotHooks> g_hooks{&g_default_hooks};

ActionScreenChoices g_action_choices;

// The configuration of exactly that name in the chassis's list; null when none.
MechConfig* find_exact(const ChassisConfigs& list, const char* name) {
    if (name == nullptr) return nullptr;
    for (const auto& c : list.configs)
        if (c && c->name == name) return c.get();
    return nullptr;
}

}  // namespace

// ---- The bodies both implementations share.

KV3_HOOK_DEFAULTS_BEGIN
#define KV3_HOOK(R, NAME, LABEL, PARAMS, ARGS) KV3_HOOK_DEFINE(PilotHooks, R, NAME, LABEL, PARAMS, ARGS)
#define KV3_HOOK_OWN(R, NAME, LABEL, PARAMS)
#include "korv3/pilot/pilot_hooks.def"
#undef KV3_HOOK
#undef KV3_HOOK_OWN
KV3_HOOK_DEFAULTS_END

std::int32_t PilotHooks::fill_store(Store* store) {
    if (store == nullptr) return 0;
    store->fill_all();
    return 1;
}

bool PilotHooks::add_loadout(Store* store, std::int32_t chassis, const char* name) {
    // Differs from the old game: a null store adds nothing instead of being read through.
    if (store == nullptr) return false;
    if (store->unlimited) return true;
    MechDefinition* definition = mech_definition(chassis);
    if (definition == nullptr) return false;
    MechConfig* config = definition->configs ? find_exact(*definition->configs, name) : nullptr;
    if (config == nullptr) {
        if (!definition->configs || !fixes_switch()) return false;
        // The name the game gives a chassis's primary loadout may fall back on
        // the first named configuration; any other name needs a prefix match.
        const char* primary = text_by_id(kPrimaryLoadoutText);
        const bool is_primary = name != nullptr && std::strcmp(name, primary) == 0;
        config = definition->configs->find_loadout(name, is_primary, mech_key(chassis));
        if (config == nullptr) return false;
    }
    if (store->unlimited) return true;
    if (chassis != -1) store->add_base(chassis);
    for (const auto& item : config->items)
        if (item) store->add_copy(item.get(), item->count);
    return true;
}

std::unique_ptr<MechConfig> PilotHooks::read_config(const char* name, std::FILE* file) {
    return config_read_new(name, file);
}

void PilotHooks::write_config(MechConfig* config, std::FILE* file) {
    // Differs from the old game: without a file nothing is written instead of writing through null.
    if (config != nullptr && file != nullptr) config->write(file);
}

const char* PilotHooks::text_by_id(std::int32_t text_id) {
    return text_of_id(text_id);
}

std::string& PilotHooks::text_with_args(std::string& out, std::int32_t text_id,
                                        std::span<const char* const> args) {
    return korv3::text_with_args(out, text_id, args);
}

std::int32_t PilotHooks::operation_missions(std::int32_t operation) {
    switch (operation) {
        case 1:
        case 2:
            return 4;
        case 3:
        case 4:
            return 6;
        default:
            return 0;
    }
}

std::unique_ptr<MechConfig> PilotHooks::copy_config(const MechConfig* config) {
    if (config == nullptr) return nullptr;
    return config_copy(config->name.c_str(), *config);
}

std::int32_t PilotHooks::recount_config(MechConfig* config) {
    if (config == nullptr) return 0;
    config->update_spaces();
    return config->free_total;
}

Store* PilotHooks::salvage_store() {
    return nullptr;
}

bool PilotHooks::save_game(const char* name, std::int32_t value) {
    return qsave::save(name, value);
}

bool PilotHooks::load_game(const char* name, std::int32_t value) {
    forget_loaded_mods();
    return qsave::load(name, value);
}

// ---- Installation and the shared text bodies.

void set_pilot_hooks(PilotHooks* hooks) {
    g_hooks.install(hooks);
}

PilotHooks* default_pilot_hooks() {
    return g_hooks.get();
}

const char* text_of_id(std::int32_t text_id) {
    const qloc::IdToTextFn lookup = qloc::callbacks().id_to_text;
    const char* text = lookup ? lookup(text_id) : nullptr;
    return text ? text : kEmptyText;
}

std::string& text_with_args(std::string& out, std::int32_t text_id, std::span<const char* const> args) {
    qloc::text(out, text_id, args);
    return out;
}

ActionScreenChoices& action_screen_choices() {
    return g_action_choices;
}

}  // namespace korv3
