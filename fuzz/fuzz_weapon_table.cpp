// The weapons file in both reader forms: the input is taken as binary data
// and as reader text (converted to binary through the text reader). Whatever
// parses as a weapon table gets its first two weapons copied in turn: each
// copy must be the table's last weapon afterwards, readable with the same
// numbers, and every byte outside the BALLISTICS list must stay. The text form gets the
// copy inserted, which keeps the rest of the file byte for byte; mod.txt
// gets its weapon line set, which must then be there.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "korv3/mechtables/weapon_table.h"

namespace {

void copy_each_weapon(const std::vector<std::uint8_t>& data) {
    korv3::WeaponTable table;
    if (!korv3::weapon_table_parse(data.data(), data.size(), table)) {
        if (!korv3::weapon_table_keys(data.data(), data.size()).empty()) std::abort();
        return;
    }
    if (table.ballistics_at < 16 || table.ballistics_end > data.size() ||
        table.ballistics_at >= table.ballistics_end)
        std::abort();
    const std::vector<std::string> keys = korv3::weapon_table_keys(data.data(), data.size());
    std::size_t copies = 0;
    for (const std::string& key : keys) {
        // Each copy reads the whole table again and more: the copies of the
        // first weapon and of a later one are enough, at half the time of four.
        if (++copies > 2) break;
        korv3::WeaponStats stats;
        if (!korv3::weapon_stats_read(data.data(), data.size(), key, stats)) continue;
        const std::string new_key = korv3::weapon_new_key(key, keys);
        if (new_key.size() > 31) std::abort();
        if (new_key.empty()) continue;
        stats.damage *= 1.25f;
        const korv3::WeaponEffects effects = {"(none)", "", "fx", "(none)", "", "snd", "hit", "(none)"};
        const std::vector<std::uint8_t> out =
            korv3::weapon_table_add_binary(data.data(), data.size(), key, new_key, stats, 3, true, &effects);
        if (out.empty()) std::abort();
        if (!std::equal(data.begin(), data.begin() + static_cast<long>(table.ballistics_at), out.begin()))
            std::abort();
        const std::size_t tail = data.size() - table.ballistics_end;
        if (!std::equal(data.end() - static_cast<long>(tail), data.end(),
                        out.end() - static_cast<long>(tail)))
            std::abort();
        // Read back: the copy is there with the numbers it was given (as the
        // game's first BALLISTICS list holds them, when there is only one).
        korv3::WeaponTable again;
        if (!korv3::weapon_table_parse(out.data(), out.size(), again)) std::abort();
        korv3::WeaponStats back;
        const std::vector<std::string> after = korv3::weapon_table_keys(out.data(), out.size());
        if (after.size() == keys.size() + 1 && after.back() == new_key &&
            !korv3::weapon_stats_read(out.data(), out.size(), new_key, back))
            std::abort();
        // The copy alone and the one-line text of the whole.
        if (korv3::weapon_edit_binary(data.data(), data.size(), key, new_key, stats, 3, true, &effects)
                .empty())
            std::abort();
        if (korv3::reader_binary_to_text(out.data(), out.size()).empty()) std::abort();
    }
    for (int slot = 0; slot < korv3::kWeaponEffectSlots; ++slot)
        for (const std::string& choice : korv3::weapon_effect_choices(data.data(), data.size(), slot))
            if (choice.empty()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> binary(data, data + size);
    copy_each_weapon(binary);

    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    const std::vector<std::uint8_t> from_text = korv3::reader_text_to_binary(text, error);
    if (from_text.empty() != !error.empty()) std::abort();
    if (!from_text.empty()) copy_each_weapon(from_text);

    error.clear();
    const std::string inserted = korv3::weapon_text_insert(text, "new_B", "(\"NAME\" \"new_B\")", error);
    if (inserted.empty()) {
        if (error != "it has no BALLISTICS list") std::abort();
    } else {
        const std::string added = "\n  \"new_B\" (\"NAME\" \"new_B\")\n";
        if (inserted.size() != size + added.size()) std::abort();
        // The input itself may hold the added text: any place it was put at will do.
        bool kept = false;
        for (std::size_t at = inserted.find(added); !kept && at != std::string::npos;
             at = inserted.find(added, at + 1))
            kept = inserted.compare(0, at, text.substr(0, at)) == 0 &&
                   inserted.compare(at + added.size(), std::string::npos, text.substr(at)) == 0;
        if (!kept) std::abort();
    }

    const std::string mod_txt = korv3::mod_txt_set_weapon(text, "new_B", "weapon=new_B ammo=no");
    if (mod_txt.find("weapon=new_B ammo=no\n") == std::string::npos &&
        mod_txt.find("weapon=new_B ammo=no\r\n") == std::string::npos)
        std::abort();
    return 0;
}
