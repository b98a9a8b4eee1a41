// The synthetic game's cockpit display: the pictures the HUD, its radar and
// its reticle load by name, and the HUD layout ("hud.qrd") with the 640 x 480
// section. Every picture is a few invented strokes of one colour over the
// colour key, so that a shot of a mission shows where each instrument lies.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "testing/mod_tree.h"
#include "testing/qrd_writer.h"
#include "testing/synthetic/tree.h"

namespace kv3test::synthetic {

namespace {

struct Rgb {
    int r, g, b;
};

constexpr Rgb kHudGreen{1, 162, 31};
constexpr Rgb kBright{40, 255, 40};
constexpr Rgb kFriend{0, 0, 255};
constexpr Rgb kHostile{255, 0, 0};
constexpr Rgb kAmber{255, 226, 4};
constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kDark{40, 40, 40};

// A picture of `width` x `height` whose pixels `paint` (x, y) colours; the
// pixels it leaves at 0 are the colour key, which the HUD draws through.
template <class Paint>
std::string keyed_picture(int width, int height, Paint paint) {
    std::vector<std::uint16_t> pixels(static_cast<std::size_t>(width * height), 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            Rgb c{0, 0, 0};
            if (!paint(x, y, c)) continue;
            const std::uint16_t p = rgb565(c.r, c.g, c.b);
            // A colour that packs to the key would vanish: it is nudged off it.
            pixels[static_cast<std::size_t>(y * width + x)] = p != 0 ? p : 1;
        }
    }
    std::string out = picture16(width, height, pixels);
    out[0] = 0x03;  // sixteen-bit pixels, colour-keyed
    return out;
}

std::string filled(int width, int height, Rgb colour) {
    return keyed_picture(width, height, [colour](int, int, Rgb& c) {
        c = colour;
        return true;
    });
}

std::string outline(int width, int height, Rgb colour) {
    return keyed_picture(width, height, [=](int x, int y, Rgb& c) {
        c = colour;
        return x == 0 || y == 0 || x == width - 1 || y == height - 1;
    });
}

// A round lamp: a disc with a dark rim.
std::string lamp(int size, Rgb colour) {
    const double r = size / 2.0;
    return keyed_picture(size, size, [=](int x, int y, Rgb& c) {
        const double d = std::hypot(x + 0.5 - r, y + 0.5 - r);
        c = d > r - 1.5 ? kDark : colour;
        return d <= r;
    });
}

// A hollow diamond.
std::string diamond(int size, Rgb colour) {
    const int mid = size / 2;
    return keyed_picture(size, size, [=](int x, int y, Rgb& c) {
        c = colour;
        return std::abs(x - mid) + std::abs(y - mid) == mid;
    });
}

// A cross of four arms round an open centre, two pixels thick.
std::string cross(int size, Rgb colour) {
    const int mid = size / 2;
    return keyed_picture(size, size, [=](int x, int y, Rgb& c) {
        c = colour;
        const bool across = std::abs(y - mid) <= 1 && std::abs(x - mid) > 3;
        const bool down = std::abs(x - mid) <= 1 && std::abs(y - mid) > 3;
        return across || down;
    });
}

// A filled triangle pointing `way` (0 left, 1 right, 2 up, 3 down).
std::string arrow(int size, int way, Rgb colour) {
    return keyed_picture(size, size, [=](int x, int y, Rgb& c) {
        c = colour;
        const int half = size / 2;
        switch (way) {
            case 0:
                return std::abs(y - half) <= x / 2;
            case 1:
                return std::abs(y - half) <= (size - 1 - x) / 2;
            case 2:
                return std::abs(x - half) <= y / 2;
            default:
                return std::abs(x - half) <= (size - 1 - y) / 2;
        }
    });
}

// The compass tape: a base line, a short tick every 18 pixels and a tall one
// every eighth of a turn (206.9 pixels a radian, north 184 pixels in).
std::string compass_tape() {
    constexpr int kWidth = 1600;
    constexpr int kHeight = 10;
    constexpr double kEighth = 206.90143 * 3.14159265358979 / 4.0;
    return keyed_picture(kWidth, kHeight, [](int x, int y, Rgb& c) {
        c = kHudGreen;
        if (y == kHeight - 1) return true;
        const double from_north = std::fmod(std::fabs(static_cast<double>(x) - 184.0), kEighth);
        if (from_north < 1.0 || kEighth - from_north < 1.0) return true;
        return x % 18 == 0 && y >= kHeight / 2;
    });
}

}  // namespace

void write_hud(GameBuild& game, std::vector<LibraryTexture>& pictures) {
    using namespace kv3test::qrd;
    const auto add = [&pictures](std::string name, std::string image) {
        pictures.push_back({std::move(name), std::move(image)});
    };
    // The reticle's four states and the zoom window's.
    add("ret_off", cross(25, kBright));
    add("ret_on", cross(25, kHostile));
    add("ret_over", cross(25, kAmber));
    add("ret_cant", cross(25, kWhite));
    add("hud_zoomoff", cross(11, kBright));
    add("hud_zoomon", cross(11, kHostile));
    add("hud_zoomover", cross(11, kAmber));
    add("hud_zoomcant", cross(11, kWhite));
    // The status lights of the radar and of the weapons list: round lamps
    // with a dark rim, unlike the radar's square blips.
    add("hud_light_green", lamp(9, kBright));
    add("hud_light_yellow", lamp(9, kAmber));
    add("hud_light_red", lamp(9, kHostile));
    // The radar's nav point (a field base's in white) and the arrows at the
    // screen's edge toward a nav point off it.
    add("hud_waypoint_icon", diamond(7, kAmber));
    add("hud_mfbwaypoint_icon", diamond(7, kWhite));
    // The compass, the gauges' frames, the heat bar and its arrow.
    add("hud_compass", compass_tape());
    add("hud_compass_frame", outline(150, 20, kHudGreen));
    // The speed's two lines (at 27, 48 in the frame) inside the speed frame,
    // the coolant's name (at 22, 33) right of the coolant frame.
    add("hud_speed_frame", outline(44, 72, kHudGreen));
    add("hud_coolant_frame", outline(20, 80, kHudGreen));
    add("hud_fuel_frame", outline(26, 60, kHudGreen));
    add("hud_heat_bar", keyed_picture(8, 100, [](int, int y, Rgb& c) {
            c = Rgb{255, 255 - 2 * y, 0};
            return true;
        }));
    add("hud_heat_meter", outline(12, 100, kHudGreen));
    add("lab_toggler_green", arrow(7, 1, kBright));
    // The weapons list's marks.
    add("hud_weapon_select", arrow(8, 1, kBright));
    add("hud_weapon_chain", outline(8, 8, kBright));
    // The target display's arrows toward an off-screen target, by side.
    static constexpr const char* kWays[4] = {"left", "right", "up", "down"};
    for (int way = 0; way < 4; ++way) {
        add(std::string("hud_enarrow_") + kWays[way], arrow(11, way, kHostile));
        add(std::string("hud_allyarrow_") + kWays[way], arrow(11, way, kFriend));
        add(std::string("hud_othererrow_") + kWays[way], arrow(11, way, kHudGreen));
        add(std::string("hud_navarrow_") + kWays[way], arrow(17, way, kAmber));
        add(std::string("hud_mfbarrow_") + kWays[way], arrow(17, way, kWhite));
    }
    // The damage views: three backgrounds and each body part in its five
    // health colours, sized to the offsets the view puts them at.
    add("dmg_bg_blue", outline(72, 66, kFriend));
    add("dmg_bg_red", outline(72, 66, kHostile));
    add("dmg_bg_grn", outline(72, 66, kHudGreen));
    struct Part {
        const char* name;
        int width, height;
    };
    static constexpr Part kParts[] = {{"head", 10, 10},   {"ltorso", 10, 22}, {"rtorso", 10, 22},
                                      {"ctorso", 12, 26}, {"larm", 10, 30},   {"rarm", 10, 30},
                                      {"lleg", 12, 22},   {"rleg", 12, 22}};
    static constexpr const char* kHealth[5] = {"blue", "grn", "yel", "red", "blk"};
    const Rgb health_colours[5] = {kFriend, kHudGreen, kAmber, kHostile, kDark};
    for (const Part& part : kParts) {
        for (int i = 0; i < 5; ++i)
            add(std::string("dmg_") + part.name + "_" + kHealth[i],
                filled(part.width, part.height, health_colours[i]));
    }
    // The radar's blips, by side: friend, hostile, other.
    static constexpr const char* kBlips[] = {"mech", "veh", "turret", "target"};
    for (const char* kind : kBlips) {
        add(std::string("hud_") + kind + "_ally_sm", filled(5, 5, kFriend));
        add(std::string("hud_") + kind + "_enemy_sm", filled(5, 5, kHostile));
        add(std::string("hud_") + kind + "_other_sm", filled(5, 5, kHudGreen));
    }

    // The layouts of the 640 x 480, 800 x 600 and 1024 x 768 screens: the
    // MFD and the target display at the bottom corners, the timer, the weapons
    // and equipment lists and the speed and jump-fuel gauges with the right
    // edge, the heat and coolant gauges with the left, the compass at the top
    // centre; the gauges keep to the screen's middle height. Every piece a
    // screen lays out is in each block, so no piece keeps its 640 x 480 place
    // on a larger screen. The larger screens' sections are the ones the 1.0
    // data's fix derives its own larger modes from.
    const auto pair = [](int a, int b) { return list({whole(a), whole(b)}); };
    const auto section = [&pair](int width, int height) {
        const int right = width - 640;
        const int middle = (height - 480) / 2;
        const auto gauge = [&pair, middle](int x, int y) { return pair(x, y + middle); };
        return list(
            {text("MFD"),
             list({text("size"), pair(100, 80), text("position"), pair(width - 110, height - 90)}),
             text("TARGET"), list({text("size"), pair(100, 80), text("position"), pair(10, height - 90)}),
             text("TIMER"), list({text("position"), pair(width - 70, 8)}), text("COMPASS"),
             list({text("tape"), pair(width / 2 - 75, 19), text("frame"), pair(width / 2 - 75, 11)}),
             text("WEAPONS"), list({text("position"), pair(530 + right, 30), text("width"), whole(110)}),
             text("EQUIPMENT"), list({text("position"), pair(530 + right, 30), text("width"), whole(110)}),
             text("GAUGES"),
             list({text("speed_frame"), gauge(575 + right, 256), text("fuel_frame"), gauge(527 + right, 296),
                   text("heat_bar"), gauge(18, 163), text("heat_meter"), gauge(16, 163), text("heat_text"),
                   gauge(30, 277), text("heat_arrow"), gauge(10, 150), text("coolant_frame"),
                   gauge(8, 290)})});
    };
    // The layout list is the one item of the file's root list, as the game's is.
    game.entry("qbd/reader.qbd", "hud.qrd",
               encode(list({list({text("V640x480"), section(640, 480), text("V800x600"), section(800, 600),
                                  text("V1024x768"), section(1024, 768)})})));
    if (!game.options.texts) return;
    game.text(469, "COOLANT");
    game.text(470, "HEAT");
    game.text(471, "kph");
    // The target display measures the height of its lines on this text.
    game.text(554, "TARGET");
    // The MFD's caption, the objectives list's end lines (the mission over,
    // lost or won, with the key that leaves it; the key that closes the
    // list), and the weapon whose kill wipes the armour.
    game.text(3518, "STATUS");
    // The objectives list's status of a met and of an open objective, and the
    // group headers it prints when a group has no description of its own.
    game.text(559, "MET");
    game.text(560, "OPEN");
    game.text(565, "Primary objectives");
    game.text(566, "Primary objectives");
    game.text(567, "Secondary objectives");
    game.text(568, "The mission fails if");
    game.text(569, "MISSION FAILED");
    game.text(570, "Press %1 to leave the mission");
    game.text(571, "ALL OBJECTIVES MET");
    game.text(572, "%1: objectives");
    game.text(773, "Sunder Charge");
}

}  // namespace kv3test::synthetic
