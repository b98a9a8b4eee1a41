#pragma once
// Letter case in mods: names and keys are compared after turning only the
// ASCII capitals into small letters, whatever bytes surround them.

#include <string>
#include <string_view>

namespace korv3 {

inline std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

}  // namespace korv3
