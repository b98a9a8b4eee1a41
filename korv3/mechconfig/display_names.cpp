#include "korv3/mechconfig/display_names.h"

#include <algorithm>
#include <cstdio>

#include "draxel/qloc/text_table.h"
#include "korv3/mechconfig/config_item.h"
#include "korv3/mechtables/mech_tables.h"

namespace korv3 {

namespace {

// The maker of each engine rating index, as an offset from game text 528.
constexpr std::uint8_t kEngineMakers[79] = {0, 1,  2, 0, 6, 3, 1, 1, 4, 3,  5,  6, 0, 1,  3, 4,  4, 6, 7, 4,
                                            1, 1,  1, 8, 9, 7, 5, 0, 1, 1,  10, 3, 4, 0,  1, 1,  4, 6, 6, 8,
                                            1, 11, 4, 3, 5, 1, 2, 9, 9, 12, 9,  8, 1, 11, 3, 2,  0, 1, 8, 1,
                                            9, 1,  2, 3, 3, 5, 3, 8, 9, 10, 7,  7, 9, 1,  1, 10, 9, 7, 10};

// The suffix of an item of the second tech base.
constexpr char kSecondTechSuffix[] = " (ADVANCED)";

const char* text_of(const TextSource& source, std::int32_t id) {
    return id >= 0 && source ? source(id) : nullptr;
}

template <class... Args>
std::string formatted(const char* format, Args... args) {
    char buffer[kDisplayTextBytes];
    std::snprintf(buffer, sizeof buffer, format, args...);
    return buffer;
}

std::string cut(std::string text) {
    if (text.size() >= kDisplayTextBytes) text.resize(kDisplayTextBytes - 1);
    return text;
}

std::string weapon_name(std::int32_t index, const TextSource& source) {
    if (const char* title = mod_weapon_title(index)) return title;
    if (const char* text = text_of(source, weapon_text_id(index))) return text;
    return "noweapon";
}

}  // namespace

std::int32_t engine_text_id(std::int32_t rating_index) {
    return 528 + kEngineMakers[std::clamp(rating_index, 0, 78)];
}

std::string engine_name(std::int32_t rating_index, bool xl, const TextSource& source) {
    const std::int32_t i = std::clamp(rating_index, 0, 78);
    const char* maker = text_of(source, engine_text_id(i));
    return formatted("%s %d%s", maker != nullptr ? maker : "(null)", i * 5 + 10, xl ? " XL" : "");
}

std::string config_item_name(const ConfigItem& item, const TextSource& source) {
    // The variant holds the tech side as tech bits: 2 is the second tech base.
    const bool second_tech = item.variant == 2;
    switch (item.kind()) {
        case 0: {
            if (const char* title = mod_mech_title(item.type())) return cut(title);
            if (const char* text = text_of(source, mech_text_id(item.type()))) return cut(text);
            return "notmech";
        }
        case 1:
            return cut(weapon_name(item.type(), source) + (second_tech ? kSecondTechSuffix : ""));
        case 2:
            return cut(weapon_name(item.type(), source));
        case 3: {
            const char* text = text_of(source, equipment_text_id(item.type()));
            return cut(std::string(text != nullptr ? text : "none") + (second_tech ? kSecondTechSuffix : ""));
        }
        case 4:
            return engine_name(item.type(), (item.variant & 0xFF) != 0, source);
        default:
            return "";
    }
}

std::string config_item_text(const ConfigItem& item, const TextSource& source, bool name_only) {
    const std::int32_t kind = item.kind();
    if (kind < 0 || kind > 4) return "";
    const std::string name = config_item_name(item, source);
    if (name_only) return name;
    const std::int32_t n = item.count;
    if (kind == 2) {
        const char* rounds = text_of(source, 4034);
        return formatted("%s (%d %s)", name.c_str(), n, rounds != nullptr ? rounds : "");
    }
    if (kind == 3) {
        if (item.type() == 1 || item.type() == 2) {
            const char* tons = text_of(source, 3896);
            const std::string amount = formatted("%.1f", static_cast<double>(n) * 0.5);
            return formatted("%s (%s %s)", name.c_str(), amount.c_str(), tons != nullptr ? tons : "");
        }
        return n < 2 ? name : name_with_count(name, n);
    }
    return n == 1 ? name : name_with_count(name, n);
}

std::string name_with_count(const std::string& name, std::int32_t n) {
    return formatted("%s (%d)", name.c_str(), n);
}

namespace {

// Differs from the old game: a store text went through the untyped formatter,
// so a text from a mod whose placeholders asked for other values than the
// ones given read past them. The typed formatter fills only the placeholders
// whose values match and leaves the others as they stand; a missing text
// leaves the bare value instead of an empty line.
template <class... Values>
std::string store_text(std::int32_t id, const std::string& bare, const Values&... values) {
    std::string out;
    qloc::format_text_v(out, id, values...);
    return cut(out.empty() ? bare : out);
}

}  // namespace

std::string store_row_text(const ConfigItem& item, std::int32_t category, const TextSource& source) {
    if (category != 2) return config_item_text(item, source);
    const std::string name = config_item_name(item, source);
    if (item.unlimited) return store_text(kStoreUnlimitedText, name, name);
    return store_text(kStoreCountedText, name, name, item.count);
}

std::string store_total_text(double tons) {
    const std::string amount = formatted("%.2f", tons);
    return store_text(kStoreTotalText, amount, amount);
}

}  // namespace korv3
