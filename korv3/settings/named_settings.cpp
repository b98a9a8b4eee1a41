/*
 * Keeps one process-wide list of named variables and moves their bytes between memory and a
 * settings store. Initialisation empties the list, so modules register after it, and a save is
 * refused until it has run. Loading and saving open the user root and then the machine root under
 * the same key, walk the records of roots 0 and 1, and flush both roots at the end. The store is a
 * borrowed pointer that neither initialisation nor shutdown changes.
 */
#include "korv3/settings/named_settings.h"

#include <array>
#include <cstring>
#include <memory>

#include "platform/settings.h"

namespace korv3 {
namespace {

constexpr bool kUserRoot = true;
constexpr bool kMachineRoot = false;

struct Registry {
    bool initialised = false;
    std::string parts[3];
    std::array<std::uint8_t, kMachineDescriptionSize> machine{};
    std::uint32_t mask = 0;
    platform::Settings* store = nullptr;
    // Registration order. Loads and saves walk it newest first, the order the
    // old engine's lookup list had.
    std::vector<std::unique_ptr<NamedSetting>> records;
};

// The static is built on the first call, so the registry is ready whichever module asks first.
Registry& registry() {
    static Registry r;
    return r;
}

bool persisted(const NamedSetting& s) {
    return s.root == 0 || s.root == 1;
}

std::uint32_t expected_size(const NamedSetting& s) {
    switch (s.kind) {
        case 0:
        case 1:
            return 4;
        case 2:
            return 8;
        default:
            return s.size;
    }
}

}  // namespace

void settings_init(const char* part1, const char* part2, const char* part3, const void* machine_description,
                   std::uint32_t mask) {
    Registry& r = registry();
    const char* given[3] = {part1, part2, part3};
    for (int i = 0; i < 3; ++i) r.parts[i] = given[i] ? given[i] : "";
    // This frees the records, so NamedSetting pointers from earlier registrations, and storage
    // inside their own buffers, are invalid from here on.
    r.records.clear();
    r.initialised = true;
    if (machine_description)
        std::memcpy(r.machine.data(), machine_description, r.machine.size());
    else
        r.machine.fill(0);
    r.mask = mask;
}

void set_settings_store(platform::Settings* store) {
    registry().store = store;
}

void settings_shutdown() {
    Registry& r = registry();
    if (!r.initialised) return;
    r.records.clear();
    for (std::string& p : r.parts) p.clear();
    r.initialised = false;
}

NamedSetting* register_setting(const char* name, std::uint32_t kind, std::uint32_t size, std::int32_t root,
                               void* storage) {
    if (!name) return nullptr;
    // The lookup comes before the kind and size checks, so a known name returns its record even
    // with arguments that would be refused for a new one.
    if (NamedSetting* existing = find_setting(name)) return existing;
    // The game registers no kind above 7 and such a record would have no
    // stored form, so it is refused rather than kept half-defined.
    if (kind > 7) return nullptr;
    if (kind >= 3 && size == 0) return nullptr;

    auto rec = std::make_unique<NamedSetting>();
    rec->name = name;
    rec->kind = kind;
    rec->root = root;
    if (kind <= 2) {
        rec->size = kind == 2 ? 8 : 4;
        if (storage) {
            rec->storage = static_cast<std::uint8_t*>(storage);
        } else {
            // Eight bytes cover both small sizes; `size` still says how many of them are used.
            rec->own_buffer.assign(8, 0);
            rec->storage = rec->own_buffer.data();
        }
    } else {
        rec->size = size;
        if (storage) {
            std::memset(storage, 0, size);
            rec->storage = static_cast<std::uint8_t*>(storage);
        } else {
            rec->own_buffer.assign(size, 0);
            rec->storage = rec->own_buffer.data();
        }
    }
    Registry& r = registry();
    // The list holds pointers to the records, so the address returned here stays valid while the
    // list grows.
    r.records.push_back(std::move(rec));
    return r.records.back().get();
}

NamedSetting* find_setting(const char* name) {
    if (!name) return nullptr;
    Registry& r = registry();
    for (auto it = r.records.rbegin(); it != r.records.rend(); ++it)
        if ((*it)->name == name) return it->get();
    return nullptr;
}

std::string settings_key_path() {
    const Registry& r = registry();
    return "SOFTWARE\\" + r.parts[0] + "\\" + r.parts[1] + "\\" + r.parts[2];
}

bool settings_load() {
    Registry& r = registry();
    if (!r.store) return false;
    const std::string key = settings_key_path();
    if (!r.store->open_key(key, kUserRoot, false)) return false;
    if (!r.store->open_key(key, kMachineRoot, false)) {
        // The user root is already open at this point and has to be closed before giving up.
        r.store->flush(kUserRoot);
        return false;
    }
    for (auto it = r.records.rbegin(); it != r.records.rend(); ++it) {
        NamedSetting& s = **it;
        if (!persisted(s)) continue;
        const bool root = s.root == 1;
        const std::uint32_t want = expected_size(s);
        std::uint32_t have = 0;
        // The size is compared before reading, so the value fits the storage: a 2-byte value for a
        // 4-byte setting is skipped and the default stays. The stored type is not compared.
        if (!r.store->value_size(root, s.name, &have) || have != want) continue;
        std::uint32_t len = want;
        r.store->get_binary(root, s.name, s.storage, &len);
    }
    r.store->flush(kUserRoot);
    r.store->flush(kMachineRoot);
    return true;
}

bool settings_save() {
    Registry& r = registry();
    if (!r.store || !r.initialised) return false;
    const std::string key = settings_key_path();
    if (!r.store->open_key(key, kUserRoot, true)) {
        r.store->flush(kUserRoot);
        return false;
    }
    if (!r.store->open_key(key, kMachineRoot, true)) {
        r.store->flush(kUserRoot);
        r.store->flush(kMachineRoot);
        return false;
    }
    for (auto it = r.records.rbegin(); it != r.records.rend(); ++it) {
        const NamedSetting& s = **it;
        if (!persisted(s)) continue;
        const std::uint32_t type = s.kind == 0 ? platform::kRegDword : platform::kRegBinary;
        // A refused value ends the save at once, before the flushes below; settings registered
        // later than this one have already been handed to the store.
        if (!r.store->set_value(s.root == 1, s.name, type, s.storage, s.size)) return false;
    }
    // Differs from the old game: a store that could not be written fails the save (it answered true).
    const bool user_ok = r.store->flush(kUserRoot);
    // Both flushes run before their results are combined, so a failure on the user root does not
    // keep the machine root from being closed.
    const bool machine_ok = r.store->flush(kMachineRoot);
    return user_ok && machine_ok;
}

const std::uint8_t* settings_defaults() {
    return registry().machine.data();
}

std::uint32_t settings_flags(std::uint32_t mask) {
    return mask & registry().mask;
}

}  // namespace korv3
