/*
 * Fills sound banks with playable buffers, empties them again, and finds sounds by name, all on
 * the shared sound_state(). A load takes the first quality archive that opens, sets the output
 * level, then tries loose files for the sounds still without a buffer and goes on to the
 * sub-banks. The kLoaded flag on a sound carries the progress from one stage to the next, and the
 * bank's loaded field turns repeated loads and releases into no-ops. Searches in a bank see just
 * the sounds that hold a buffer.
 */
#include "draxel/qsnd/sound_banks.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "draxel/qarchive/archive.h"
#include "draxel/qsnd/sound_config.h"
#include "draxel/qsnd/sound_groups.h"
#include "draxel/qsnd/sound_play.h"
#include "draxel/qsnd/sound_wave.h"

namespace qsnd {

namespace {

// Null means no substitutes are offered; load_from_archive tests this before load_substitute calls
// through it.
SubstituteHook g_substitute = nullptr;

// Whether a game path exists: the game-file finder resolves it through the
// mounts, normalising separators and refusing paths that leave the game's
// folders (the SOUND_PATH may come from a mod).
bool game_path_exists(const std::string& path) {
    return !qutl::find_game_file(path.c_str()).empty();
}

// Opens the quality archive by its game path, else where the sound path has it.
bool open_archive(qutl::Archive& archive, const char* name) {
    // On true the archive is open and the caller must destroy it; one that fails to open is
    // destroyed here.
    archive.init();
    std::string path = name;
    if (!game_path_exists(path)) {
        path = find_on_sound_path(name);
        if (path.empty()) return false;
    }
    if (archive.open(path.c_str())) return true;
    archive.destroy();
    return false;
}

void set_loaded(Sound& sound, std::int32_t made) {
    if (made != 0) {
        sound.flags |= kLoaded;
    } else {
        sound.flags &= ~kLoaded;
    }
}

// The data fixes' substitute for a sound missing from the archive: another
// entry with its end cut off.
void load_substitute(Sound& sound, qutl::Archive& archive) {
    SoundSubstitute substitute;
    if (!g_substitute(sound.file, &substitute)) return;
    Sample sample;
    sample.name = substitute.name;
    if (!sample.load_archive(archive) || sample.has_format == 0 || sample.format.block_align == 0) return;
    // The cut is rounded to whole sample frames before it becomes bytes, so no frame is split: 0.5
    // seconds at 22050 samples a second is 11025 frames, and at 2 bytes a block 22050 bytes go.
    const double frames =
        std::floor(static_cast<double>(sample.format.samples_per_second) * substitute.cut + 0.5);
    const std::uint64_t cut =
        static_cast<std::uint64_t>(sample.format.block_align) * static_cast<std::uint64_t>(frames);
    // Compared in 64 bits before the subtraction: a cut as long as the data or longer leaves the
    // sound unloaded instead of wrapping data_size round.
    if (cut >= sample.data_size) return;
    sample.data_size -= static_cast<std::uint32_t>(cut);
    sample.name = sound.file;
    set_loaded(sound, create_buffer(&sound, sample));
}

void load_from_archive(Bank& bank, qutl::Archive& archive) {
    for (Sound& sound : bank.sounds) {
        if (sound.flags & kLoaded) continue;
        Sample sample;
        if (sound.file != nullptr) sample.name = sound.file;
        if (sound.file != nullptr && sample.load_archive(archive)) {
            set_loaded(sound, create_buffer(&sound, sample));
        } else if (sound.file != nullptr && g_substitute != nullptr) {
            // A loose copy on the sound path wins over the substitute.
            if (find_on_sound_path(sound.file).empty()) load_substitute(sound, archive);
        }
        // Whatever happened above, a sound without a first buffer must not count as loaded, or the
        // loose-file pass in load_bank_sounds would skip it.
        if (sound.first.buffer == 0) sound.flags &= ~kLoaded;
    }
}

bool same_name(const char* a, const char* b) {
    return a != nullptr && b != nullptr && std::strcmp(a, b) == 0;
}

}  // namespace

void set_substitute_hook(SubstituteHook hook) {
    g_substitute = hook;
}

SubstituteHook substitute_hook() {
    return g_substitute;
}

std::string find_on_sound_path(const char* file) {
    const SoundState& s = sound_state();
    if (file == nullptr || s.sound_path_set == 0) return {};
    // Folders in the name are ignored: sfx/door.wav is looked for as door.wav.
    std::string_view base = file;
    const std::size_t cut = base.find_last_of("/:\\");
    if (cut != std::string_view::npos) base.remove_prefix(cut + 1);
    std::vector<std::string_view> folders;
    std::string_view rest = s.sound_path;
    while (!rest.empty()) {
        const std::size_t semi = rest.find(';');
        const std::string_view piece = rest.substr(0, semi);
        if (!piece.empty()) folders.push_back(piece);
        if (semi == std::string_view::npos) break;
        rest.remove_prefix(semi + 1);
    }
    // Last folder first, so later entries override earlier ones: with the path snd;mod the copy in
    // mod is tried before the one in snd.
    for (auto it = folders.rbegin(); it != folders.rend(); ++it) {
        std::string_view folder = *it;
        if (!folder.empty() && folder.back() == '\\') folder.remove_suffix(1);
        std::string candidate(folder);
        candidate += '\\';
        candidate += base;
        if (game_path_exists(candidate)) return candidate;
    }
    return {};
}

std::int32_t load_bank_sounds(Bank* bank) {
    if (bank == nullptr || bank->loaded != 0) return 0;
    const SoundState& s = sound_state();
    const std::int32_t q = s.quality != nullptr ? *s.quality : 0;
    std::int32_t level = q;
    if (s.use_archives != 0) {
        // A quality from 0 to 2 starts with its own archive and wraps through the other two: 1
        // tries 1, 2, 0. With another quality just the first two archives are tried, 0 then 1.
        std::int32_t order[3] = {0, 1, 2};
        std::int32_t tries = 2;
        if (q >= 0 && q <= 2) {
            order[0] = q;
            order[1] = (q + 1) % 3;
            order[2] = (q + 2) % 3;
            tries = 3;
        }
        bool opened = false;
        std::int32_t last = q;
        // Stops at the first archive that opens, even if it lacks some of the bank's sounds; those
        // are left to the substitute and the loose files.
        for (std::int32_t t = 0; t < tries && !opened; ++t) {
            last = order[t];
            qutl::Archive archive;
            if (!open_archive(archive, kQualityArchives[last])) continue;
            opened = true;
            level = last;
            load_from_archive(*bank, archive);
            archive.destroy();
        }
        // After three misses this wraps back to the wanted quality: for 1 the last try was 0,
        // which gives 1. After two misses the last try was 1, which gives 2.
        if (!opened) level = (last + 1) % 3;
    }
    apply_level(level == 1 || level == 2 ? level : 0);
    for (Sound& sound : bank->sounds) {
        if (sound.flags & kLoaded) continue;
        const std::string path = find_on_sound_path(sound.file);
        if (path.empty()) continue;
        Sample sample;
        sample.name = path;
        set_loaded(sound, sample.load_file() != 0 ? create_buffer(&sound, sample) : 0);
    }
    // The recursion ends because read_bank_2 links a bank only to banks listed before it, so there
    // are no cycles. The loaded field would not stop one, as it is set after the sub-banks are
    // done.
    for (Bank* sub : bank->sub_banks) {
        if (sub != nullptr && sub->loaded == 0) (void)load_bank_sounds(sub);
    }
    bank->loaded = 1;
    return 1;
}

std::int32_t load_bank(const char* name) {
    return load_bank_sounds(find_bank(name));
}

std::int32_t release_bank(Bank* bank) {
    if (bank == nullptr || bank->loaded == 0) return 0;
    for (Sound& sound : bank->sounds) {
        unqueue_sound(&sound);
        (void)release_buffers(&sound);
    }
    // A sub-bank shared by several banks is released with the first of them; the loaded check
    // makes later calls do nothing.
    for (Bank* sub : bank->sub_banks) (void)release_bank(sub);
    bank->loaded = 0;
    return 1;
}

std::int32_t unload_bank(const char* name) {
    return release_bank(find_bank(name));
}

std::int32_t select_set(const char* name) {
    return unload_bank(name);
}

Bank* find_bank(const char* name) {
    if (name == nullptr) return nullptr;
    for (const std::unique_ptr<Bank>& bank : sound_state().banks) {
        if (bank->name == name) return bank.get();
    }
    return nullptr;
}

void free_banks(ExtrasFreer freer) {
    SoundState& s = sound_state();
    for (const std::unique_ptr<Bank>& bank : s.banks) (void)release_bank(bank.get());
    for (const std::unique_ptr<Bank>& bank : s.banks) {
        if (freer == nullptr) continue;
        for (Sound& sound : bank->sounds) {
            if (sound.extra != nullptr) freer(&sound, sound.extra);
            sound.extra = nullptr;
        }
    }
    // Destroys the banks with their sounds, so Bank and Sound pointers handed out earlier are
    // invalid from here on.
    s.banks.clear();
}

Bank* bank_at(std::int32_t index) {
    const SoundState& s = sound_state();
    if (index < 0 || static_cast<std::size_t>(index) >= s.banks.size()) return nullptr;
    return s.banks[static_cast<std::size_t>(index)].get();
}

std::int32_t bank_count() {
    return static_cast<std::int32_t>(sound_state().banks.size());
}

Sound* find_in_bank(const Bank* bank, const char* name) {
    if (bank == nullptr) return nullptr;
    // Depth first, in order, as a recursion would go; a sub-bank reached a
    // second time (two banks may share one) has been searched already.
    std::vector<std::pair<const Bank*, std::size_t>> stack;
    std::vector<const Bank*> seen;
    for (const Sound& sound : bank->sounds) {
        if (same_name(sound.name, name) && sound.first.buffer != 0) return const_cast<Sound*>(&sound);
    }
    if (bank->sub_banks.empty()) return nullptr;
    stack.emplace_back(bank, 0);
    seen.push_back(bank);
    while (!stack.empty()) {
        // These refer into the top entry, which pop_back removes and the emplace_back below may
        // move, so next is advanced before the push and neither name is used after it.
        auto& [at, next] = stack.back();
        if (next >= at->sub_banks.size()) {
            stack.pop_back();
            continue;
        }
        const Bank* sub = at->sub_banks[next++];
        if (sub == nullptr || std::find(seen.begin(), seen.end(), sub) != seen.end()) continue;
        seen.push_back(sub);
        for (const Sound& sound : sub->sounds) {
            if (same_name(sound.name, name) && sound.first.buffer != 0) return const_cast<Sound*>(&sound);
        }
        stack.emplace_back(sub, 0);
    }
    return nullptr;
}

// Banks are searched before groups, so a loaded sound hides a group of the same name.
Playable* find_sound(const char* name) {
    const SoundState& s = sound_state();
    if (name == nullptr || s.configured == 0) return nullptr;
    for (const std::unique_ptr<Bank>& bank : s.banks) {
        if (Sound* found = find_in_bank(bank.get(), name)) return found;
    }
    return find_group(name);
}

const char* name_of(const Playable* sound) {
    if (sound == nullptr) return nullptr;
    if (sound->kind == kKindSound) return static_cast<const Sound*>(sound)->name;
    if (sound->kind == kKindGroup) return static_cast<const Group*>(sound)->name;
    return nullptr;
}

}  // namespace qsnd
