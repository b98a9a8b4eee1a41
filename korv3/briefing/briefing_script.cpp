/*
 * Turns a parsed briefing section into a flat list of steps and runs them in order, at most one
 * finishing per update. The voice comes first, then for each marker group a wait followed by one
 * show step per map object, and last a wait for the voice to end. The playing voice reports its
 * markers through a callback into a file-wide variable, which the wait steps poll. The script owns
 * the map objects, while the show steps and the layer hold plain pointers to them.
 */
#include "korv3/briefing/briefing_script.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "draxel/qreader/lookup.h"
#include "draxel/qreader/node.h"
#include "draxel/qtwod/object2d.h"

namespace korv3 {

namespace {

// Stands in for the voice's markers when there is no sound: any group index up to 999 then counts
// as reached, so the objects still appear.
constexpr std::int32_t kNoVoiceMarker = 999;
constexpr std::size_t kSoundNameMax = 79;
constexpr std::uint32_t kReportLevel = 0x200;
constexpr std::int32_t kLocatorLine = 1177;
// The side of an equilateral triangle over its height.
constexpr float kTriangleSide = 1.154701f;

// Shared by every script, not kept per object, so it must go back to -1 before a new run. Group
// indices start at 0, so -1 holds back all of them.
std::int32_t g_marker = -1;
std::uint32_t g_voice = 0;

constexpr const char* kDefaultFont = "brief_grey";

// A text's colour: red in the low byte, then green and blue.
std::uint32_t text_colour_of(const std::int32_t rgb[3]) {
    // Clamping comes before the shifts so that a value out of range cannot spill into its
    // neighbour: {300, -5, 16} gives 255, 0 and 16, packed as 0x1000FF.
    const auto c = [](std::int32_t v) { return static_cast<std::uint32_t>(std::clamp(v, 0, 255)); };
    return c(rgb[0]) | (c(rgb[1]) << 8) | (c(rgb[2]) << 16);
}

// Packs a colour into 16 bits, five for red, six for green and five for blue, by dropping the low
// bits. {255, 128, 0} gives 31, 32 and 0, which is 0xFC00.
std::int32_t colour_of(const std::int32_t rgb[3]) {
    const auto c = [](std::int32_t v) { return static_cast<std::uint32_t>(std::clamp(v, 0, 255)); };
    return static_cast<std::int32_t>(((c(rgb[0]) >> 3) << 11) | ((c(rgb[1]) >> 2) << 5) | (c(rgb[2]) >> 3));
}

bool is_list(const qrdr::Node* n) {
    return n != nullptr && n->type == qrdr::kList;
}
// Element 0 of a list holds its length, itself included, so the entries run from 1 to the count
// less one. Null or a non-list gives 0, which keeps the loops over it from starting.
std::int32_t count_of(const qrdr::Node* n) {
    return is_list(n) ? n->value.list[0].value.i : 0;
}
// Checks nothing: the caller must know that n is a list and that i is below its count.
const qrdr::Node* item(const qrdr::Node* n, std::int32_t i) {
    return &n->value.list[i];
}

}  // namespace

// ---- The services' defaults: nothing there.
std::uint32_t BriefingServices::sound_by_name(const char*) {
    return 0;
}
void BriefingServices::stop_sound(std::uint32_t) {}
std::uint32_t BriefingServices::play_sound(std::uint32_t, float) {
    return 0;
}
bool BriefingServices::sound_playing(std::uint32_t) {
    return false;
}
void BriefingServices::set_marker_callback(std::uint32_t, void (*)(std::int32_t)) {}
std::string BriefingServices::mission_info_text(std::int32_t) {
    return {};
}
void BriefingServices::briefing_report(std::uint32_t, const char*, std::int32_t, const char*, const char*) {}
std::uint32_t BriefingServices::mission_waynet() {
    return 0;
}
std::uint32_t BriefingServices::nav_by_label(std::uint32_t, const char*) {
    return 0;
}
std::uint32_t BriefingServices::mission_map() {
    return 0;
}
std::uint32_t BriefingServices::map_nav(std::uint32_t, std::uint32_t) {
    return 0;
}
bool BriefingServices::map_has_waypoints(std::uint32_t) {
    return false;
}
bool BriefingServices::project_nav(std::uint32_t, std::uint32_t, std::int32_t*, std::int32_t*) {
    return false;
}
const char* BriefingServices::translate(const char*) {
    return nullptr;
}
std::uint32_t BriefingServices::twod_sound(const char*) {
    return 0;
}
void BriefingServices::play_twod_sound(std::uint32_t, float) {}
bool BriefingServices::frame_time_switch() {
    return false;
}

std::int32_t& briefing_marker() {
    return g_marker;
}
std::uint32_t& briefing_voice() {
    return g_voice;
}
// A plain function, as the callback carries no context pointer; that is why the marker lives in a
// file-wide variable.
void briefing_marker_reached(std::int32_t marker) {
    g_marker = marker;
}

// ---- Steps.

BriefingVoice::BriefingVoice(BriefingServices& services, const char* name)
    : sound(std::string(name ? name : "").substr(0, kSoundNameMax)), services_(services) {}

// Finishes in a single call whether or not the sound exists; waiting for the voice is left to the
// marker steps.
bool BriefingVoice::run(float) {
    const std::uint32_t s = services_.sound_by_name(sound.c_str());
    if (g_voice != 0 && services_.sound_playing(g_voice)) {
        services_.stop_sound(g_voice);
        g_voice = 0;
    }
    if (s == 0) {
        if (marker_mode) g_marker = kNoVoiceMarker;
        return true;
    }
    // Set before playback starts, so that a marker at the very beginning is not missed.
    if (marker_mode) services_.set_marker_callback(s, briefing_marker_reached);
    g_voice = services_.play_sound(s, level);
    return true;
}

// The comparison is "at least", not "equal": if the voice passes markers 1 and 2 between two
// updates, the waits for both still succeed. A negative index waits for the voice to stop instead.
bool BriefingMarker::run(float) {
    if (index >= 0) return g_marker >= index;
    return !services_.sound_playing(g_voice);
}

bool BriefingShow::run(float) {
    object->show(-1.0f);
    object->invalidate();
    return true;
}

void BriefingShow::reset() {
    object->hide();
}

// ---- Map objects.

void MapText::move_to(std::int32_t x, std::int32_t y) {
    // Repaints the old place before the text leaves it.
    invalidate();
    qtwod::FontText::move_to(x, y);
}

MapCircle::MapCircle(BriefingServices& services, std::int32_t x, std::int32_t y, std::int32_t start_radius,
                     std::int32_t pixel_colour)
    : qtwod::Frame(x, y, start_radius, pixel_colour, nullptr), services_(services) {}

void MapCircle::move_to(std::int32_t x, std::int32_t y) {
    qtwod::Frame::move_to(x, y);
    // Keeps the label at the lower right corner of the circle's bounding square: centre (100, 80)
    // with radius 10 puts it at (110, 90).
    if (label) label->move_to(x + radius, y + radius);
}

std::uint32_t MapCircle::show(float time) {
    if (sound != 0) services_.play_twod_sound(sound, 1.0f);
    return qtwod::Frame::show(time);
}

void MapCircle::shrink(float dt) {
    if (radius <= target_radius) return;
    std::int32_t step;
    if (services_.frame_time_switch()) {
        // The fraction cut off is carried over, which holds the speed at 30 pixels a second at any
        // frame rate. With dt 0.05 the first amount is 1.5, a step of 1 with 0.5 kept; the next is
        // 2.0, a step of 2.
        const float amount = 30.0f * dt + step_remainder;
        step = static_cast<std::int32_t>(amount);
        step_remainder = amount - static_cast<float>(step);
    } else {
        // Without the switch at least one pixel goes per tick, so short frames shrink the circle
        // faster: dt 0.02 gives 0.4, raised to 1, while dt 0.1 gives 2.
        step = static_cast<std::int32_t>(std::max(1.0f, 20.0f * dt));
    }
    radius -= step;
    if (radius < target_radius) radius = target_radius;
    // The square is stored separately and must be renewed whenever the radius changes.
    radius_squared = std::int64_t{radius} * radius;
    invalidate();
}

void MapCircle::tick(float dt) {
    // A hidden circle keeps its starting radius, so the shrinking is seen from its beginning once
    // the script shows it.
    if (flags & qtwod::kHidden) return;
    shrink(dt);
}

void MapCircle::bounds(qtwod::Rect* out) const {
    // The extra one takes in the pixel at centre plus radius: centre 100 with radius 10 spans 90
    // to 111.
    if (out != nullptr) *out = qtwod::Rect{x_ - radius, y_ - radius, x_ + radius + 1, y_ + radius + 1};
}

MapWaypoint::MapWaypoint(BriefingServices& services, std::int32_t start_radius, std::int32_t pixel_colour,
                         std::uint32_t mission_map, std::uint32_t nav_point)
    : MapCircle(services, 0, 0, start_radius, pixel_colour), map(mission_map), nav(nav_point) {}

void MapWaypoint::tick(float dt) {
    if ((flags & qtwod::kHidden) || nav == 0) return;
    const std::uint32_t m = services_.mission_map();
    if (m == 0 || !services_.map_has_waypoints(m)) return;
    std::int32_t x = 0, y = 0;
    // Projected anew on each tick, so the waypoint follows the map. When the projection fails it
    // stays at its last place but goes on shrinking.
    if (services_.project_nav(m, nav, &x, &y)) move_to(x + static_cast<std::int32_t>(x_offset), y);
    shrink(dt);
}

std::uint32_t MapTriangle::show(float time) {
    if (sound != 0) services_.play_twod_sound(sound, 1.0f);
    return qtwod::Shape::show(time);
}

void MapLine::tick(float) {
    invalidate();
}

// ---- The script.

BriefingScript::BriefingScript(BriefingServices& services, const qrdr::Node* section, qtwod::Layer* layer,
                               const qimg::Image* background)
    : services_(services), layer_(layer), background_(background) {
    const qrdr::Node* sound = qrdr::find_value(section, "SOUND");
    // Without a SOUND list that starts with a text name the script stays empty, with neither steps
    // nor map objects.
    if (!is_list(sound) || count_of(sound) < 2 || item(sound, 1)->type != qrdr::kText) return;
    steps.push_back(std::make_unique<BriefingVoice>(services_, item(sound, 1)->value.text));
    const qrdr::Node* markers = qrdr::find_value(sound, "MARKERS");
    std::int32_t k = 0;
    for (std::int32_t i = 1; i < count_of(markers); ++i) {
        const qrdr::Node* group = item(markers, i);
        if (!is_list(group)) continue;
        // The marker number counts only the groups that are lists, not the position in MARKERS: a
        // stray text followed by two lists still gives markers 0 and 1.
        steps.push_back(std::make_unique<BriefingMarker>(services_, k++));
        // A group holds pairs of a keyword and its definition. A last keyword without a partner is
        // dropped: with a count of 6 the pairs are (1, 2) and (3, 4), and entry 5 is ignored.
        for (std::int32_t j = 1; j + 1 < count_of(group); j += 2) {
            const qrdr::Node* word = item(group, j);
            if (word->type != qrdr::kText) continue;
            qtwod::Object2D* made = make_item(word->value.text, item(group, j + 1));
            if (made == nullptr) continue;
            made->set_backdrop(background_, nullptr);
            steps.push_back(std::make_unique<BriefingShow>(made));
            if (layer_ != nullptr) {
                layer_->add(made);
                // A waypoint's label draws on the same layer, over its circle.
                if (auto* circle = dynamic_cast<MapCircle*>(made); circle != nullptr && circle->label)
                    layer_->add(circle->label.get());
            }
        }
    }
    steps.push_back(std::make_unique<BriefingMarker>(services_, -1));
}

// Builds one map object from its keyword and definition and stores it in map_items; the pointer
// returned is not the caller's to delete. Null means that nothing was made, and the caller goes on
// with the group's next pair.
qtwod::Object2D* BriefingScript::make_item(const char* keyword, const qrdr::Node* list) {
    std::int32_t rgb[3] = {255, 255, 255};
    qrdr::get_int3(list, "color", rgb);
    const std::int32_t colour = colour_of(rgb);
    std::int32_t at[2] = {320, 240};
    // Texts and bitmaps are refused without a place of their own, while circles and triangles fall
    // back to (320, 240).
    const bool has_at = qrdr::get_int2(list, "at", at);
    std::int32_t radius[2] = {10, 3};
    qrdr::get_int2(list, "radius", radius);
    // Differs from the old game: places and radii are held to the 16-bit
    // range, so a broken briefing file cannot overflow a circle's bounds or
    // its label's place.
    for (std::int32_t* v : {&at[0], &at[1], &radius[0], &radius[1]}) *v = std::clamp(*v, -32767, 32767);
    std::int32_t height[2] = {10, 3};
    qrdr::get_int2(list, "height", height);
    const char* sound = qrdr::get_text(list, "sound");
    std::unique_ptr<qtwod::Object2D> made;
    const std::string word = keyword;
    const char* font = qrdr::get_text(list, "font");
    if (font == nullptr) font = kDefaultFont;
    const std::uint32_t text_colour = text_colour_of(rgb);
    auto text_at = [&](const std::string& text) {
        auto t = std::make_unique<MapText>(nullptr, at[0], at[1]);
        t->set_font(font, at[0], at[1]);
        t->set_colours(text_colour, text_colour);
        // Goes through "%s" so that a percent sign in a briefing text is not read as a format.
        t->printf("%s", text.c_str());
        return t;
    };
    if (word == "circle") {
        auto c = std::make_unique<MapCircle>(services_, at[0], at[1], radius[0], colour);
        c->target_radius = radius[1];
        if (sound) c->sound = services_.twod_sound(sound);
        c->hide();
        made = std::move(c);
    } else if (word == "text" && has_at) {
        const char* key = qrdr::get_text(list, "string");
        const char* t = key ? services_.translate(key) : nullptr;
        // An untranslated key is shown as it stands, and a missing one gives an empty text.
        made = text_at(t ? t : (key ? key : ""));
        made->hide();
    } else if ((word == "game_type" || word == "db_name" || word == "scenario_name" ||
                word == "scenario_desc") &&
               has_at) {
        const std::int32_t type = word == "game_type"       ? 4
                                  : word == "db_name"       ? 8
                                  : word == "scenario_name" ? 12
                                                            : 16;
        made = text_at(services_.mission_info_text(type));
        made->show(-1.0f);
    } else if (word == "bitmap" && has_at) {
        auto image = std::make_unique<qtwod::Image>();
        // The picture comes from the maps folder the screen named to the host.
        image->load_picture(qrdr::get_text(list, "image"));
        image->move_to(at[0], at[1]);
        image->hide();
        made = std::move(image);
    } else if (word == "waypoint") {
        const char* label = qrdr::get_text(list, "label");
        const std::uint32_t waynet = services_.mission_waynet();
        const std::uint32_t nav =
            (waynet != 0 && label != nullptr) ? services_.nav_by_label(waynet, label) : 0;
        if (nav != 0) {
            const std::uint32_t map = services_.mission_map();
            auto w =
                std::make_unique<MapWaypoint>(services_, radius[0], colour, map, services_.map_nav(map, nav));
            w->target_radius = radius[1];
            std::int32_t x = 0, y = 0;
            // Must come before the label is made, since the label takes its first place from the
            // circle's position.
            if (map != 0 && services_.project_nav(map, w->nav, &x, &y)) w->move_to(x, y);
            const char* shown = services_.translate(label);
            w->label = std::make_unique<MapText>(nullptr, w->x_ + w->radius, w->y_ + w->radius);
            w->label->set_font(font, w->x_ + w->radius, w->y_ + w->radius);
            w->label->set_colours(text_colour, text_colour);
            w->label->printf("%s", shown ? shown : label);
            w->label->show(-1.0f);
            w->hide();
            made = std::move(w);
        }
    } else if (word == "triangle") {
        auto t = std::make_unique<MapTriangle>(services_);
        t->move_to(at[0], at[1]);
        t->set_size(static_cast<float>(height[0]) * kTriangleSide);
        t->set_size(static_cast<float>(height[0]));
        t->size_target = static_cast<float>(height[1]);
        t->colour = static_cast<std::uint16_t>(colour);
        if (sound) t->sound = services_.twod_sound(sound);
        t->hide();
        made = std::move(t);
    } else if (word == "line") {
        const qrdr::Node* points = qrdr::find_value(list, "points");
        if (is_list(points)) {
            auto l = std::make_unique<MapLine>();
            std::int32_t n = 0;
            for (std::int32_t i = 1; i < count_of(points) && n < 21; ++i) {
                std::int32_t p[2];
                // The index advances only for a point that could be read, so a bad entry leaves no
                // gap: three entries with the second unreadable fill points 0 and 1.
                if (qrdr::node_int2(item(points, i), p)) l->set_point(n++, p[0], p[1]);
            }
            l->count = n;
            l->colour = static_cast<std::uint16_t>(colour);
            l->hide();
            made = std::move(l);
        }
    }
    // Every failure ends here: an unknown keyword, a missing place, a waypoint whose label has no
    // nav point, or a line without a list of points.
    if (!made) {
        services_.briefing_report(kReportLevel, "Briefing", kLocatorLine, "Failed to create locator (%s)",
                                  keyword);
        return nullptr;
    }
    map_items.push_back(std::move(made));
    // Stays valid as map_items grows, because only the owning pointers move, not the objects.
    return map_items.back().get();
}

void BriefingScript::update(float dt) {
    // A waiting step is tried again on each update. As only one step can finish per call, a group
    // of three objects takes three updates to appear after its marker. Past the last step nothing
    // happens.
    if (current < steps.size() && steps[current]->run(dt)) ++current;
}

void BriefingScript::replay() {
    for (auto& step : steps) step->reset();
    // The information texts shown at creation wait for their marker too.
    for (auto& item : map_items) item->hide();
    // A marker left from the last run, say 4, would let groups 0 to 4 through at once.
    g_marker = -1;
    current = 0;
}

}  // namespace korv3
