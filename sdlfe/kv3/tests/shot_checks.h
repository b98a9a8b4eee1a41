#pragma once
// What a shot of kv3 on the synthetic game is judged by: the synthetic
// buttons, the synthetic fonts' colours and the main menu's places. The
// places and colours come from the synthetic dialogs (testing/synthetic),
// never from the program's own shots. The program tests (shot_test.h) and the
// Windows build's check of a shot taken under Wine (shot_check.cpp) share them.

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "testing/picture.h"
#include "testing/synthetic_game.h"

namespace kv3shots {

using kv3test::Area;
using kv3test::Picture;
using kv3test::Rgb;

// The mean colour of a part of a picture.
inline Rgb mean(const Picture& p) {
    long sum[3] = {0, 0, 0};
    for (std::size_t i = 0; i + 2 < p.rgb.size(); i += 3)
        for (int c = 0; c < 3; ++c) sum[c] += p.rgb[i + static_cast<std::size_t>(c)];
    const long n = static_cast<long>(std::max<std::size_t>(p.pixels(), 1));
    return {static_cast<int>(sum[0] / n), static_cast<int>(sum[1] / n), static_cast<int>(sum[2] / n)};
}

// A synthetic button: a ramp of its colour from half to nearly full, left to
// right, in a light frame. Its right quarter shows nearly the colour itself.
struct Button {
    const char* name;
    Area place;
    Rgb colour;
};

inline std::string button_fault(const Picture& shot, const Button& b) {
    const Area right{b.place.x + b.place.width * 3 / 4, b.place.y + 4, b.place.width / 4 - 4,
                     b.place.height - 8};
    const Rgb seen = mean(kv3test::crop(shot, right));
    const Rgb want{b.colour.r * 15 / 16, b.colour.g * 15 / 16, b.colour.b * 15 / 16};
    if (std::abs(seen.r - want.r) > 40 || std::abs(seen.g - want.g) > 40 || std::abs(seen.b - want.b) > 40)
        return std::string(b.name) + ": seen " + std::to_string(seen.r) + "," + std::to_string(seen.g) + "," +
               std::to_string(seen.b) + " where its colour " + std::to_string(want.r) + "," +
               std::to_string(want.g) + "," + std::to_string(want.b) + " should be";
    return "";
}

// A synthetic font's colour; none that any pixel has when the font is unknown.
inline Rgb font(const char* name) {
    const kv3test::SyntheticFont* f = kv3test::synthetic_font(name);
    return f != nullptr ? Rgb{f->red, f->green, f->blue} : Rgb{-999, -999, -999};
}

// The main menu's seven buttons, 200 x 36, at x 420 from y 50, 50 apart,
// NEW CAMPAIGN at 20, 50, each named by its control.
inline std::vector<Button> main_menu_buttons() {
    const char* names[7] = {"INSTANTACTION", "NEWCAMPAIGN", "MULTIPLAYER", "TRAINING", "OPTIONS", "CREDITS", "QUIT"};
    const Rgb colours[7] = {{40, 220, 60},  {40, 90, 230},  {230, 50, 40},  {230, 220, 40},
                            {40, 220, 230}, {240, 130, 20}, {150, 150, 150}};
    std::vector<Button> menu;
    for (int i = 0; i < 7; ++i)
        menu.push_back({names[i], i == 1 ? Area{20, 50, 200, 36} : Area{420, 50 + 50 * i, 200, 36}, colours[i]});
    return menu;
}
// The main menu's version line, in debug_font at the screen's bottom right.
inline constexpr Area kMainMenuVersionLine{530, 455, 110, 25};

}  // namespace kv3shots
