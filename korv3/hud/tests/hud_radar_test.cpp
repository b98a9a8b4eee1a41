// The radar's frames as 2D calls: contacts, the nav point, shots and mines in
// both sizes and in map mode, against recorded goldens, and its edge cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "draxel/qutil/game_rand.h"
#include "draxel/qutil/math3d.h"
#include "draxel/qvideo/surface16.h"
#include "korv3/hud/hud.h"
#include "korv3/hud_program/program_hud_hooks.h"
#include "korv3/hud/tests/hud_test_hosts.h"
#include "korv3/options/fix_switches.h"

namespace {

// Just the address of a Thing matters: it is cast to the game's record types, and the hooks below
// answer without reading through it.
struct Thing {
    int unused = 0;
};

// A host that records the radar's drawing: circles, lines, pixels, polylines
// and the texts it formats by id.
class DrawHost : public hud_test::Host {
public:
    void circle(std::int32_t x, std::int32_t y, std::int32_t r, std::uint16_t c,
                const qtwod::Rect* clip) override {
        log("circle " + xy(x, y) + " r" + std::to_string(r) + colour(c) + clip_text(clip));
    }
    void jitter_circle(std::int32_t x, std::int32_t y, std::int32_t r, std::uint16_t c, float amount,
                       const qtwod::Rect*) override {
        char j[32];
        std::snprintf(j, sizeof j, " jitter %.2f", static_cast<double>(amount));
        log("circle " + xy(x, y) + " r" + std::to_string(r) + colour(c) + j);
    }
    void line(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, std::uint16_t c) override {
        log("line " + xy(x1, y1) + "-" + xy(x2, y2) + colour(c));
    }
    // Neither the amount nor the clip goes into the log, so a jittered line differs from a plain
    // one by its name alone.
    std::int32_t jitter_line(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                             std::uint16_t c, float, const qtwod::Rect*) override {
        log("jline " + xy(x1, y1) + "-" + xy(x2, y2) + colour(c));
        return 1;
    }
    void pixel(std::int32_t x, std::int32_t y, std::uint16_t c) override {
        log("pixel " + xy(x, y) + colour(c));
    }
    // A polyline of n segments has n + 1 points, hence the loop up to and including segments.
    void polyline(const qtwod::Point* p, std::int32_t segments, const qtwod::Rect*,
                  std::uint16_t c) override {
        std::string s = "poly";
        for (std::int32_t i = 0; i <= segments; ++i) s += " " + xy(p[i].x, p[i].y);
        log(s + colour(c));
    }
    // Logs the id and the arguments instead of a real message, and writes the same words to the
    // buffer, cut to its size. The log keeps the full text even when the buffer is too short for
    // it.
    std::int32_t message_text(char* buffer, std::int32_t size, std::int32_t id,
                              std::span<const char* const> args) override {
        std::string s = "text " + std::to_string(id);
        for (const char* a : args) s += std::string(" ") + (a != nullptr ? a : "(null)");
        log(s);
        std::snprintf(buffer, static_cast<std::size_t>(size), "%s", s.c_str());
        return 1;
    }
    void screen_rect(qtwod::Rect* out) override { *out = qtwod::Rect{0, 0, 640, 480}; }
    void view_vectors(qtwod::Point3* a, qtwod::Point3* b) override {
        *a = qtwod::Point3{0, 0, 0};
        *b = qtwod::Point3{640, 480, 0};
    }
    void log(const std::string& s) { frame.push_back(s); }
    // Joins the calls one to a line and empties the list, so two frames never run together in one
    // comparison.
    std::string take_frame() {
        std::string all;
        for (const std::string& c : frame) all += c + "\n";
        frame.clear();
        return all;
    }
    static std::string xy(std::int32_t x, std::int32_t y) {
        return std::to_string(x) + "," + std::to_string(y);
    }
    // Compares packed values, so the names hold for whatever packing is in use. A colour that is
    // not listed is logged by its number and shows up as a difference from the goldens.
    static std::string colour(std::uint16_t c) {
        if (c == qvid::pack_rgb16(0, 0, 255)) return " blue";
        if (c == qvid::pack_rgb16(255, 0, 0)) return " red";
        if (c == qvid::pack_rgb16(1, 162, 31)) return " green";
        if (c == qvid::pack_rgb16(0, 255, 0)) return " lime";
        if (c == qvid::pack_rgb16(195, 173, 3)) return " amber";
        return " #" + std::to_string(c);
    }
    // A call without a clip adds nothing, which lets the goldens tell a missing clip from a given
    // one.
    static std::string clip_text(const qtwod::Rect* r) {
        return r == nullptr ? "" : " clip " + qtwod_test::rect_text(r);
    }
    std::vector<std::string> frame;
};

// One contact as the hooks report it. Its range is a separate number, not worked out from the
// position, so a test can make the two disagree. The address of entity serves as both the entity
// and its icon. Side 1 is friendly, 2 hostile, and other bits are neither.
struct FakeContact {
    Thing entity;
    float position[3];
    float range;
    std::int32_t side;
    bool on_radar = true;
};

class RadarHooks : public hud_test::Hooks {
public:
    explicit RadarHooks(DrawHost& h) : host(h) {}
    std::int32_t screen_width() override { return 640; }
    std::int32_t screen_height() override { return 480; }
    // 60 degrees in radians, so the view cone's edges lie 30 degrees to either side.
    float view_fov() override { return 1.0471976f; }
    bool is_shut_down(korv3::VehicleRecord*) override { return false; }
    float radar_range(korv3::VehicleRecord*) override { return range; }
    void vehicle_orientation(korv3::VehicleRecord*, float* q) override {
        for (int i = 0; i < 4; ++i) q[i] = orientation[i];
    }
    void motion_position(korv3::VehicleRecord*, float* out) override {
        for (int i = 0; i < 3; ++i) out[i] = place[i];
    }
    std::int32_t vehicle_state_flags(korv3::VehicleRecord*) override { return 0; }
    // Returns the length from before the division. A zero vector is left as it is, which avoids
    // dividing by zero.
    float normalise_vector(float* v) override {
        const float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        if (l > 0.0f)
            for (int i = 0; i < 3; ++i) v[i] /= l;
        return l;
    }
    bool radar_shows_all(korv3::VehicleRecord*) override { return false; }
    std::int32_t contact_count(korv3::VehicleRecord*) override {
        return static_cast<std::int32_t>(contacts.size());
    }
    // Hands out a pointer into the vector, so contacts must not be made to grow while the radar or
    // the holder keeps one.
    korv3::ai::Contact* contact_at(korv3::VehicleRecord*, std::int32_t i) override {
        return reinterpret_cast<korv3::ai::Contact*>(&contacts[static_cast<std::size_t>(i)]);
    }
    static FakeContact* of(korv3::ai::Contact* c) { return reinterpret_cast<FakeContact*>(c); }
    // Finds the contact by its entity's address. For an unknown entity the position hook answers
    // the origin, but entity_side_bits uses the result unchecked and needs a known one.
    FakeContact* of_entity(korv3::ai::EntityRecord* e) {
        for (FakeContact& c : contacts)
            if (reinterpret_cast<korv3::ai::EntityRecord*>(&c.entity) == e) return &c;
        return nullptr;
    }
    korv3::ai::EntityRecord* target_entity_c(korv3::ai::Contact* c) override {
        return c != nullptr ? reinterpret_cast<korv3::ai::EntityRecord*>(&of(c)->entity) : nullptr;
    }
    // The radar gets the address of the holder, not its value, so a test can change or clear the
    // target between frames by assigning to it.
    korv3::TargetHolder* target_holder(korv3::VehicleRecord*) override { return &holder; }
    korv3::ai::Contact* held_entity(korv3::TargetHolder* h) override { return *h; }
    bool same_entity(korv3::ai::Contact* a, korv3::ai::Contact* b) override { return a == b; }
    bool contact_flag(korv3::ai::Contact* c) override { return of(c)->on_radar; }
    void entity_world_position(korv3::VehicleRecord* e, float* out) override {
        const FakeContact* c = of_entity(reinterpret_cast<korv3::ai::EntityRecord*>(e));
        for (int i = 0; i < 3; ++i) out[i] = c != nullptr ? c->position[i] : 0.0f;
    }
    // With target_point set, each entity reports the same point, 500 m to the right; otherwise it
    // returns false and leaves out untouched.
    bool target_position(korv3::ai::EntityRecord*, float* out) override {
        if (!target_point) return false;
        out[0] = 500.0f;
        out[1] = 0.0f;
        out[2] = 0.0f;
        return true;
    }
    float target_range(korv3::ai::Contact* c) override { return of(c)->range; }
    std::int32_t entity_side_bits(korv3::ai::EntityRecord* e) override { return of_entity(e)->side; }
    std::int32_t friendly_sides(korv3::VehicleRecord*) override { return 1; }
    std::int32_t hostile_sides(korv3::VehicleRecord*) override { return 2; }
    // Records the kind and returns the entity itself as its icon, which is how icon_place can name
    // the contact.
    void* entity_icon(korv3::ai::EntityRecord* e, std::int32_t kind) override {
        icon_kinds.push_back(kind);
        return e;
    }
    // Turns the icon's address back into a name for the log; an icon that belongs to nothing here
    // is logged as "?".
    void icon_place(void* icon, std::int32_t x, std::int32_t y) override {
        std::string name = icon == &nav_icon ? "nav" : "?";
        for (std::size_t i = 0; i < contacts.size(); ++i)
            if (icon == &contacts[i].entity) name = "contact" + std::to_string(i);
        host.log("blip " + name + " " + DrawHost::xy(x, y));
    }
    std::int32_t icon_update(void*) override { return 0; }
    void* nav_marker() override { return has_nav ? &nav : nullptr; }
    void* nav_marker_icon(void*) override { return &nav_icon; }
    void nav_marker_position(void*, float* out) override {
        for (int i = 0; i < 3; ++i) out[i] = nav_position[i];
    }
    const char* nav_marker_name(void*) override { return "Alpha"; }
    // Returning false for an index past the end is how the list of shots ends. mine_at has no such
    // check and relies on mine_count.
    bool projectile_at(std::int32_t k, float* out, std::uint8_t* side) override {
        if (k < 0 || static_cast<std::size_t>(k) >= shots.size()) return false;
        for (int i = 0; i < 3; ++i) out[i] = shots[static_cast<std::size_t>(k)].position[i];
        *side = shots[static_cast<std::size_t>(k)].hostile;
        return true;
    }
    std::int32_t mine_count() override { return static_cast<std::int32_t>(mines.size()); }
    bool mine_at(std::int32_t k, float* out) override {
        for (int i = 0; i < 3; ++i) out[i] = mines[static_cast<std::size_t>(k)][i];
        return true;
    }
    // The list is empty (0) outside, and inside as well when there are no points. The other handle
    // just has to be non-zero, since the point hooks ignore it.
    std::uint32_t region_list(bool outside) override { return outside ? 0u : (region.empty() ? 0u : 9u); }
    std::int32_t region_point_count(std::uint32_t) override {
        return static_cast<std::int32_t>(region.size());
    }
    void region_point(std::uint32_t, std::int32_t j, float* out) override {
        for (int i = 0; i < 3; ++i) out[i] = region[static_cast<std::size_t>(j)][i];
    }
    // The mission map: 400 x 400 pixels at (0, 0), 10 m a pixel round (100, 100).
    bool has_mission_map() override { return true; }
    const std::int32_t* map_bounds(korv3::MissionMap* m) override { return m != nullptr ? bounds : nullptr; }
    float map_scale(korv3::MissionMap*) override { return 0.1f; }
    // Map x comes from world x and map y from world z, each cut toward zero: (300, 0, 0) lands on
    // (130, 100).
    bool map_point(korv3::MissionMap* m, const float* p, std::int32_t* x, std::int32_t* y) override {
        if (m == nullptr) return false;
        *x = 100 + static_cast<std::int32_t>(p[0] / 10.0f);
        *y = 100 + static_cast<std::int32_t>(p[2] / 10.0f);
        return true;
    }
    void map_tick(korv3::MissionMap*, float) override { host.log("map tick"); }
    void play_vehicle_sound(korv3::Hud*, std::uint8_t) override {}

    DrawHost& host;
    float orientation[4] = {1.0f, 0.0f, 0.0f, 0.0f};  // w, x, y, z
    float place[3] = {};
    float range = 1000.0f;
    std::vector<FakeContact> contacts;
    korv3::TargetHolder holder = nullptr;
    std::vector<std::int32_t> icon_kinds;
    bool has_nav = true;
    Thing nav;
    Thing nav_icon;
    // 1000 m along -z, which is straight ahead at the identity orientation and exactly at the
    // radar's range.
    float nav_position[3] = {0.0f, 0.0f, -1000.0f};
    std::vector<korv3::HudProjectile> shots;
    std::vector<std::array<float, 3>> mines;
    std::vector<std::array<float, 3>> region;
    bool target_point = false;
    std::int32_t bounds[4] = {0, 0, 400, 400};
};

class Radar : public ::testing::Test {
protected:
    void SetUp() override {
        // The switches are global, so they are set before each test and again in TearDown, because
        // one test clears a switch.
        korv3::fix_switches().fill(1);
        hooks.contacts = {
            {{}, {0.0f, 0.0f, -400.0f}, 400.0f, 1},   // friendly, the target
            {{}, {300.0f, 0.0f, 0.0f}, 300.0f, 2},    // hostile
            {{}, {0.0f, 0.0f, 2000.0f}, 2000.0f, 4},  // other, past the range
        };
        // A hostile shot and another one inside the range, then a hostile one at 2000 m that the
        // round radar leaves out.
        hooks.shots = {{{100.0f, 0.0f, 100.0f}, 1}, {{-50.0f, 0.0f, 0.0f}, 0}, {{2000.0f, 0.0f, 0.0f}, 1}};
        hooks.mines = {{0.0f, 0.0f, 100.0f}, {0.0f, 0.0f, -100.5f}};
        hud = std::make_unique<korv3::Hud>(reinterpret_cast<korv3::VehicleRecord*>(&vehicle));
        // Set after the contacts are in place, since it points into the vector.
        hooks.holder = reinterpret_cast<korv3::ai::Contact*>(&hooks.contacts[0]);
        hud->target.holder = &hooks.holder;
    }
    void TearDown() override { korv3::fix_switches().fill(1); }
    // The radar's lines of one frame, from the circle on.
    std::string frame() {
        // Drops calls made since the last frame, so the result holds one tick's drawing.
        host.frame.clear();
        hud->radar.tick(1.0f / 30.0f);
        return host.take_frame();
    }
    // Only the contacts on the radar, no target, nav point, shots or mines,
    // the vehicle standing at (x, y, z).
    void contacts_alone_at(float x, float y, float z) {
        // The holder is cleared first of all because the target is drawn as a triangle and its
        // blip is not placed; without a target each contact gets a blip.
        hooks.holder = nullptr;
        hooks.has_nav = false;
        hooks.shots.clear();
        hooks.mines.clear();
        hooks.place[0] = x;
        hooks.place[1] = y;
        hooks.place[2] = z;
    }
    // Twelve ticks of a thirtieth, 0.4 s, let the size animation finish; their drawing is then
    // thrown away.
    void settle() {
        for (int i = 0; i < 12; ++i) hud->radar.tick(1.0f / 30.0f);
        host.frame.clear();
    }

    // The order matters: the hooks hold a reference to the host, and the HUD comes last so that it
    // is destroyed while both still exist.
    DrawHost host;
    RadarHooks hooks{host};
    Thing vehicle;
    std::unique_ptr<korv3::Hud> hud;
};

TEST_F(Radar, SmallFrameMatchesItsRecordedCalls) {
    // 1000 m on 50 pixels is 0.05 pixel a metre round (55, 55). The hostile contact at 300 m is 15
    // to the right, the target at 400 m is 20 up with its triangle from 4 above to 1 below, and
    // the contact at 2000 m is held to the circle. The cone's edges are 25 across and 43 up. The
    // shot at -2.5 pixels lands on 52, as 52.5 is cut. The mine at 100 m gets a cross, the one at
    // 100.5 m nothing.
    EXPECT_EQ(frame(),
              "circle 55,55 r50 lime\n"
              "line 55,55-30,12 lime\n"
              "line 55,55-80,12 lime\n"
              "poly 55,31 52,36 57,36 55,31 blue\n"
              "blip contact1 70,55\n"
              "blip contact2 55,105\n"
              "blip nav 55,5\n"
              "text 553 Alpha 1000\n"
              "pixel 60,60 red\n"
              "pixel 52,55 green\n"
              "line 54,59-56,61 red\n"
              "line 56,59-54,61 red\n");
    // The friendly target's triangle; the hostile and the other blips by kind.
    EXPECT_EQ(hooks.icon_kinds, (std::vector<std::int32_t>{0, 1, 2}));
    EXPECT_STREQ(hud->radar.range_text.text, "1.0km");
}

// The range's text follows the range from frame to frame, back to a range
// shown before as well.
TEST_F(Radar, TheRangeTextFollowsTheRangeEachFrame) {
    // One decimal, rounded: 1049 gives 1.0 and 1051 gives 1.1. The last step matters for any
    // shortcut that skips an unchanged range: -0.0 and 0.0 compare equal yet have different texts,
    // so comparing the floats with == would leave "-0.0km" standing.
    const struct {
        float range;
        const char* text;
    } frames[] = {
        {1000.0f, "1.0km"}, {2500.0f, "2.5km"}, {2500.0f, "2.5km"}, {1000.0f, "1.0km"},
        {1049.0f, "1.0km"}, {1051.0f, "1.1km"}, {-0.0f, "-0.0km"},  {0.0f, "0.0km"},
    };
    for (const auto& f : frames) {
        SCOPED_TRACE(f.range);
        hooks.range = f.range;
        (void)frame();
        EXPECT_STREQ(hud->radar.range_text.text, f.text);
    }
}

TEST_F(Radar, LargeFrameMatchesItsRecordedCalls) {
    // The new size is reached over several ticks, so the frame is compared after settle().
    hud->radar.set_size(1);
    settle();
    EXPECT_EQ(hud->radar.radius, 180);
    EXPECT_EQ(hud->radar.x(), 320);
    // The scale is now 180 pixels to 1000 m: 300 m is 54 to the right and 400 m is 72 up. The
    // cone's edges are 90 across and 155 up. The triangle and the mine's cross keep their
    // small-radar size in pixels.
    EXPECT_EQ(frame(),
              "circle 320,240 r180 lime\n"
              "line 320,240-230,85 lime\n"
              "line 320,240-410,85 lime\n"
              "poly 320,164 317,169 322,169 320,164 blue\n"
              "blip contact1 374,240\n"
              "blip contact2 320,420\n"
              "blip nav 320,60\n"
              "text 553 Alpha 1000\n"
              "pixel 338,258 red\n"
              "pixel 311,240 green\n"
              "line 319,257-321,259 red\n"
              "line 321,257-319,259 red\n");
}

TEST_F(Radar, MapFrameMatchesItsRecordedCalls) {
    // Static because the hooks and the HUD belong to the fixture and outlive the test's body; a
    // local would leave them with a dangling address.
    static Thing map;
    hooks.map = reinterpret_cast<korv3::MissionMap*>(&map);
    hooks.map_found = 3;
    hud->radar.toggle_map();
    ASSERT_EQ(hud->radar.map_mode, 1);
    frame();  // the first frame moves the centre onto the vehicle's map point
    const float ahead[3] = {0.0f, 0.0f, -1.0f};
    hud->radar.set_heading(ahead);
    // At 0.1 pixel a metre the 1000 m range is a radius of 100. Unlike the round radar, the map
    // does not hold far things to the circle: the contact at 2000 m is drawn at y 300, and the
    // shot at 2000 m appears at x 300. The red line shows the heading, and the circle is clipped
    // to the map's bounds.
    EXPECT_EQ(frame(),
              "map tick\n"
              "circle 100,100 r100 lime clip 0,0,400,400\n"
              "line 100,100-50,14 lime\n"
              "line 100,100-150,14 lime\n"
              "line 100,100-100,0 red\n"
              "poly 100,56 97,61 102,61 100,56 blue\n"
              "blip contact1 130,100\n"
              "blip contact2 100,300\n"
              "blip nav 100,0\n"
              "text 553 Alpha 1000\n"
              "pixel 110,110 red\n"
              "pixel 95,100 green\n"
              "pixel 300,100 red\n"
              "line 99,109-101,111 red\n"
              "line 101,109-99,111 red\n");
}

// Map mode with a mission map value above 0 turns the cone half a turn.
TEST_F(Radar, MapValueTurnsTheConeHalfATurn) {
    static Thing map;
    hooks.map = reinterpret_cast<korv3::MissionMap*>(&map);
    hooks.map_found = 3;
    hud->radar.toggle_map();
    frame();
    const float ahead[3] = {0.0f, 0.0f, -1.0f};
    hud->radar.set_heading(ahead);
    // The cone before the turn is checked as well, so the second check shows a change and not just
    // an end state.
    EXPECT_NE(frame().find("line 100,100-50,14 lime\nline 100,100-150,14 lime\nline 100,100-100,0 red\n"),
              std::string::npos);
    hooks.map_value = 1.0f;
    hud->radar.set_heading(ahead);
    const std::string turned = frame();
    // Each end is mirrored through the centre (100, 100): (50, 14) becomes (150, 186) and the
    // heading's (100, 0) becomes (100, 200).
    EXPECT_NE(turned.find("line 100,100-150,186 lime\nline 100,100-50,186 lime\nline 100,100-100,200 red\n"),
              std::string::npos)
        << turned;
}

// The size animation runs while the radar is hidden.
TEST_F(Radar, SizeAnimationRunsWhileHidden) {
    hud->radar.hide();
    // Hiding shrinks the circle over these ticks until its radius is 0.
    for (int i = 0; i < 12; ++i) hud->radar.tick(1.0f / 30.0f);
    EXPECT_EQ(hud->radar.radius, 0);
    EXPECT_NE(hud->radar.flags & qtwod::kHidden, 0u);
    hud->radar.set_size(1);
    settle();
    // While hidden, the centre moves to the large radar's place, but the radius stays 0 until
    // show().
    EXPECT_EQ(hud->radar.x(), 320);
    EXPECT_EQ(hud->radar.y(), 240);
    EXPECT_EQ(frame(), "");  // hidden: nothing drawn
    hud->radar.show(-1.0f);
    settle();
    EXPECT_EQ(hud->radar.radius, 180);
    // The first 25 characters are exactly the circle's line with its newline; the rest of the
    // frame is not compared.
    EXPECT_EQ(frame().substr(0, 25), "circle 320,240 r180 lime\n");
}

// The nav text: metres up to 1000 m, kilometres above.
TEST_F(Radar, NavTextMetresThenKilometres) {
    struct Case {
        float distance;
        const char* text;
    };
    // The limit belongs to metres: 1000 uses text 553 and 1000.5 text 552. Metres are rounded up
    // (12.2 gives 13), kilometres to the nearest hundredth (1000.5 gives 1.00, not 1.01).
    const Case cases[] = {{1000.0f, "text 553 Alpha 1000"},
                          {1000.5f, "text 552 Alpha 1.00"},
                          {12.2f, "text 553 Alpha 13"},
                          {2345.0f, "text 552 Alpha 2.35"}};
    for (const Case& c : cases) {
        hooks.nav_position[2] = -c.distance;
        EXPECT_NE(frame().find(std::string(c.text) + "\n"), std::string::npos) << c.distance;
    }
}

// Regions of three points or fewer are never outlined; four make a loop of five.
TEST_F(Radar, RegionOutlinesNeedFourPoints) {
    // With no outline drawn, amber is absent from the frame, as nothing else in these frames uses
    // that colour.
    hooks.region = {{0, 0, -200}, {200, 0, 0}, {0, 0, 200}};
    hud->radar.load_regions();
    hud->radar.show(-1.0f);
    EXPECT_EQ(frame().find("amber"), std::string::npos);
    hooks.region = {{0, 0, -200}, {200, 0, 0}, {0, 0, 200}, {-200, 0, 0}};
    hud->radar.load_regions();
    hud->radar.show(-1.0f);
    // 200 m is 10 pixels, so the corners lie 10 from (55, 55), and the first one is repeated to
    // close the loop.
    EXPECT_NE(frame().find("poly 55,45 65,55 55,65 45,55 55,45 amber\n"), std::string::npos);
}

// A region of more than 20 points is closed at its 20th: the outline holds 21.
TEST_F(Radar, ALongRegionIsClosedAtItsTwentiethPoint) {
    // Points 20 m apart are one pixel apart on the screen, so a point's index can be read from its
    // x.
    for (int i = 0; i < 25; ++i) hooks.region.push_back({static_cast<float>(i * 20), 0.0f, 0.0f});
    hud->radar.load_regions();
    hud->radar.show(-1.0f);
    // The outline's points are checked as screen pixels, so a frame is run before they are read.
    frame();
    // Twenty points and the copy of the first that closes the loop; the other five are dropped.
    EXPECT_EQ(hud->radar.inside_outline.count, 21);
    EXPECT_EQ(hud->radar.inside_outline.points[20].x, hud->radar.inside_outline.points[0].x);
    EXPECT_EQ(hud->radar.inside_outline.points[19].x, 55 + 19);
}

// With the general fix clear the contact is drawn at its entity's position only.
TEST_F(Radar, GeneralFixChoosesTheTargetPosition) {
    // The fixed point gives the direction, while the distance still comes from the contact's range
    // of 300 m, 15 pixels. That is why a point 500 m away also lands on (70, 55).
    hooks.target_point = true;
    hooks.contacts.resize(2);
    hooks.holder = nullptr;
    EXPECT_NE(frame().find("blip contact1 70,55\n"),
              std::string::npos);  // the target point is (500, 0, 0) too
    // Now the two differ: the entity is at +z, straight down, and the fixed point is still to the
    // right.
    hooks.contacts[1].position[0] = 0.0f;
    hooks.contacts[1].position[2] = 300.0f;
    EXPECT_NE(frame().find("blip contact1 70,55\n"), std::string::npos);
    // With the switch cleared the entity's own position is used, which moves the blip from (70,
    // 55) to (55, 70).
    korv3::fix_switches()[1] = 0;
    EXPECT_NE(frame().find("blip contact1 55,70\n"), std::string::npos);
}

// The blips turn with the vehicle: whatever its heading, a contact ahead of it
// lies straight up from the centre and one to its right straight right, each
// at its range over the radar's (1000 m to the small circle's 50 pixels).
TEST_F(Radar, BlipsSitAheadAndRightOfTheCentreWhateverTheHeading) {
    // The vehicle stands away from the origin so that a radar which forgot to subtract its place
    // would fail.
    contacts_alone_at(120.0f, 4.0f, -75.0f);
    for (const float yaw : {0.0f, 0.5235988f, 1.5707964f, 3.1415927f, -2.0f}) {
        math3d::Quat q;
        math3d::quat_about_y(yaw, &q);
        // Reordered to w, x, y, z, the order in which the orientation hook hands out its numbers.
        const float turned[4] = {q.w, q.x, q.y, q.z};
        std::copy_n(turned, 4, hooks.orientation);
        math3d::Vec3 ahead, right;
        math3d::quat_rotate(q, math3d::Vec3{0.0f, 0.0f, -1.0f}, &ahead);
        math3d::quat_rotate(q, math3d::Vec3{1.0f, 0.0f, 0.0f}, &right);
        const struct {
            math3d::Vec3 direction;
            // At 0.05 pixel a metre, 300 m is 15 up and 600 m is 30 right; 1500 m would be 75 and
            // is held to 50.
            float range;
        } placed[] = {{ahead, 300.0f}, {right, 600.0f}, {ahead, 1500.0f}};
        for (std::size_t i = 0; i < 3; ++i) {
            const math3d::Vec3& d = placed[i].direction;
            const float r = placed[i].range;
            hooks.contacts[i].position[0] = hooks.place[0] + d.x * r;
            hooks.contacts[i].position[1] = hooks.place[1] + d.y * r;
            hooks.contacts[i].position[2] = hooks.place[2] + d.z * r;
            // The range has to be set along with the position, as the radar takes the distance
            // from its own hook.
            hooks.contacts[i].range = r;
        }
        const std::string f = frame();
        // 15 up, 30 right, and the one past the range on the circle.
        const struct {
            const char* name;
            int x, y;
        } expected[] = {{"contact0", 55, 40}, {"contact1", 85, 55}, {"contact2", 55, 5}};
        for (const auto& e : expected) {
            const std::size_t at = f.find(std::string("blip ") + e.name + " ");
            ASSERT_NE(at, std::string::npos) << f;
            int x = 0, y = 0;
            // The 6 skips "blip " and the space after the name, leaving the scan at the numbers.
            ASSERT_EQ(std::sscanf(f.c_str() + at + 6 + std::strlen(e.name), "%d,%d", &x, &y), 2) << f;
            // One pixel of slack, because coordinates are cut: rounding in the rotation can turn
            // 40 into 39.9999 and so into 39.
            EXPECT_NEAR(x, e.x, 1) << e.name << " at yaw " << yaw << "\n" << f;
            EXPECT_NEAR(y, e.y, 1) << e.name << " at yaw " << yaw << "\n" << f;
        }
    }
}

// A contact a few metres off stands on the inner ring, six pixels out, in its
// direction, clear of the cone's point at the centre (at a kilometre's range
// 10 m is half a pixel and 30 m a pixel and a half); one at the ring's own
// 120 m and one beyond it are where the scale puts them.
TEST_F(Radar, ANearContactStandsOnTheInnerRingAtItsBearing) {
    contacts_alone_at(120.0f, 4.0f, -75.0f);
    const float identity[4] = {1.0f, 0.0f, 0.0f, 0.0f};
    std::copy_n(identity, 4, hooks.orientation);
    // Six pixels are 120 m at this scale. 10 m would be 0.5 pixel and 30 m 1.5, so both are lifted
    // to 6; 240 m is 12 and stays, at 55 + 12 = 67.
    const struct {
        float dx, dz, range;
        int x, y;
    } placed[] = {{0.0f, -1.0f, 10.0f, 55, 49}, {1.0f, 0.0f, 30.0f, 61, 55}, {0.0f, 1.0f, 240.0f, 55, 67}};
    for (std::size_t i = 0; i < 3; ++i) {
        hooks.contacts[i].position[0] = hooks.place[0] + placed[i].dx * placed[i].range;
        hooks.contacts[i].position[1] = hooks.place[1];
        hooks.contacts[i].position[2] = hooks.place[2] + placed[i].dz * placed[i].range;
        hooks.contacts[i].range = placed[i].range;
    }
    const std::string f = frame();
    for (std::size_t i = 0; i < 3; ++i) {
        const std::string name = "contact" + std::to_string(i);
        const std::size_t at = f.find("blip " + name + " ");
        ASSERT_NE(at, std::string::npos) << f;
        int x = 0, y = 0;
        ASSERT_EQ(std::sscanf(f.c_str() + at + 6 + name.size(), "%d,%d", &x, &y), 2) << f;
        EXPECT_NEAR(x, placed[i].x, 1) << name << "\n" << f;
        EXPECT_NEAR(y, placed[i].y, 1) << name << "\n" << f;
    }
}

// Interference on the radar: the circle jitters and every position gets the
// game's random noise of level x 100 metres.
TEST_F(Radar, JitterScattersBlipsByTheGameRandomNumbers) {
    // Leaves the hostile contact alone at index 0, so the frame logs it as contact0. The holder
    // still points at that slot and is cleared next, or the contact would be drawn as the target.
    hooks.contacts = {hooks.contacts[1]};
    hooks.holder = nullptr;
    hooks.has_nav = false;
    hooks.shots.clear();
    hooks.mines.clear();
    hud->interference_raise(0.5f, 0, 1.0f);
    // The generator is reset, two numbers are drawn, and it is reset again so the frame draws the
    // same two. This holds as long as the radar draws no random number before those for its first
    // contact, x first and then z.
    korv3::random_state() = korv3::RandomState{};
    const float r1 = static_cast<float>(korv3::game_rand());
    const float r2 = static_cast<float>(korv3::game_rand());
    korv3::random_state() = korv3::RandomState{};
    const std::string f = frame();
    // 3.051851e-05 is about 1 / 32767, so the bracket runs from -1 to 1, and 50 is the level 0.5 x
    // 100 m. The height gets no noise in this sum.
    float p[3] = {300.0f + 50.0f * (2.0f * r1 * 3.051851e-05f - 1.0f), 0.0f,
                  50.0f * (2.0f * r2 * 3.051851e-05f - 1.0f)};
    const float l = std::sqrt(p[0] * p[0] + p[2] * p[2]);
    // The noise turns the direction only. The distance stays 15 pixels because the range hook
    // still answers 300 m.
    const int x = static_cast<int>(55.0f + p[0] / l * 15.0f);
    const int y = static_cast<int>(55.0f + p[2] / l * 15.0f);
    EXPECT_NE(f.find("circle 55,55 r50 lime jitter 0.50\n"), std::string::npos) << f;
    EXPECT_NE(f.find("blip contact0 " + DrawHost::xy(x, y) + "\n"), std::string::npos) << f;
}

}  // namespace

// Each contact asks its hooks in the radar's order, every one of them again
// for each contact: the count before each contact, the target holder, the
// target test, the radar bit, the position, the fixed position, the range,
// the direction, the side and its relation, the blip. The target's blip is
// not placed and a contact off the radar stops at its radar bit.
class OrderHooks : public RadarHooks {
public:
    using RadarHooks::RadarHooks;
    // Each override notes its name and passes the call on to RadarHooks, so the answers, and with
    // them the path through the radar, stay the same. Those that depend on an index, a kind or a
    // place note that too.
    std::int32_t contact_count(korv3::VehicleRecord* v) override {
        note("count");
        return RadarHooks::contact_count(v);
    }
    korv3::ai::Contact* contact_at(korv3::VehicleRecord* v, std::int32_t i) override {
        note("at " + std::to_string(i));
        return RadarHooks::contact_at(v, i);
    }
    korv3::ai::EntityRecord* target_entity_c(korv3::ai::Contact* c) override {
        note("entity");
        return RadarHooks::target_entity_c(c);
    }
    korv3::ai::Contact* held_entity(korv3::TargetHolder* h) override {
        note("held");
        return RadarHooks::held_entity(h);
    }
    bool same_entity(korv3::ai::Contact* a, korv3::ai::Contact* b) override {
        note("same");
        return RadarHooks::same_entity(a, b);
    }
    bool contact_flag(korv3::ai::Contact* c) override {
        note("flag");
        return RadarHooks::contact_flag(c);
    }
    void entity_world_position(korv3::VehicleRecord* e, float* out) override {
        note("position");
        RadarHooks::entity_world_position(e, out);
    }
    bool target_position(korv3::ai::EntityRecord* e, float* out) override {
        note("fixed position");
        return RadarHooks::target_position(e, out);
    }
    float target_range(korv3::ai::Contact* c) override {
        note("range");
        return RadarHooks::target_range(c);
    }
    float normalise_vector(float* v) override {
        note("normalise");
        return RadarHooks::normalise_vector(v);
    }
    std::int32_t entity_side_bits(korv3::ai::EntityRecord* e) override {
        note("side");
        return RadarHooks::entity_side_bits(e);
    }
    std::int32_t friendly_sides(korv3::VehicleRecord* v) override {
        note("friendly");
        return RadarHooks::friendly_sides(v);
    }
    std::int32_t hostile_sides(korv3::VehicleRecord* v) override {
        note("hostile");
        return RadarHooks::hostile_sides(v);
    }
    void* entity_icon(korv3::ai::EntityRecord* e, std::int32_t kind) override {
        note("icon " + std::to_string(kind));
        return RadarHooks::entity_icon(e, kind);
    }
    void icon_place(void* icon, std::int32_t x, std::int32_t y) override {
        note("place " + DrawHost::xy(x, y));
        RadarHooks::icon_place(icon, x, y);
    }
    std::int32_t icon_update(void* icon) override {
        note("update");
        return RadarHooks::icon_update(icon);
    }
    // Answers none instead of passing the call on: its note marks the end of the contacts, and no
    // nav point is drawn.
    void* nav_marker() override {
        note("nav");
        return nullptr;
    }
    void note(const std::string& s) { asked += s + "; "; }
    std::string asked;
};

TEST(RadarHookOrder, EachContactAsksItsHooksInTheirOrder) {
    // This test does not use the Radar fixture, so it sets the switches itself.
    korv3::fix_switches().fill(1);
    DrawHost host;
    OrderHooks hooks{host};
    Thing vehicle;
    hooks.contacts = {
        {{}, {0.0f, 0.0f, -400.0f}, 400.0f, 1},        // friendly, the target
        {{}, {300.0f, 0.0f, 0.0f}, 300.0f, 2},         // hostile
        {{}, {0.0f, 0.0f, 200.0f}, 200.0f, 4, false},  // off the radar
        {{}, {-300.0f, 0.0f, -400.0f}, 550.0f, 4},     // other: (55 - 16.5, 55 - 22)
    };
    // Declared after the hooks and the host so that it is destroyed before them.
    korv3::Hud hud(reinterpret_cast<korv3::VehicleRecord*>(&vehicle));
    hooks.holder = reinterpret_cast<korv3::ai::Contact*>(&hooks.contacts[0]);
    hud.target.holder = &hooks.holder;
    // Lets the size animation finish; the questions asked during these ticks are cleared so that a
    // single frame is compared.
    for (int i = 0; i < 12; ++i) hud.radar.tick(1.0f / 30.0f);
    hooks.asked.clear();
    hud.radar.tick(1.0f / 30.0f);
    // Cuts the log from the first count to the nav marker, leaving out what the frame asks before
    // and after its contacts.
    const std::size_t from = hooks.asked.find("count; ");
    const std::size_t to = hooks.asked.find("nav; ");
    ASSERT_NE(from, std::string::npos) << hooks.asked;
    ASSERT_NE(to, std::string::npos) << hooks.asked;
    // The target is settled by held alone: neither same nor flag is asked, and no place or update
    // follows. A friendly match ends the side test, so hostile is asked just for the others.
    // Contact 3 is 27.5 pixels away along (-0.6, -0.8), giving (38.5, 33), cut to (38, 33). Four
    // contacts need five counts, the last one ending the loop.
    EXPECT_EQ(hooks.asked.substr(from, to - from),
              "count; at 0; entity; held; position; fixed position; range; normalise; side; friendly; icon 0; "
              "count; at 1; entity; held; same; flag; position; fixed position; range; normalise; side; "
              "friendly; hostile; icon 1; place 70,55; update; "
              "count; at 2; entity; held; same; flag; "
              "count; at 3; entity; held; same; flag; position; fixed position; range; normalise; side; "
              "friendly; hostile; icon 2; place 38,33; update; "
              "count; ");
}

// Blips by the radar transform with the vehicle turned half a turn (the
// conjugate's matrix is exactly diag(-1, 1, -1)): screen x = trunc(55 - b·ux)
// and y = trunc(55 - b·uz), b = min(50, range × 50 / 1000) and u the unit
// offset. The range the hook answers sets the distance, whatever the offset's
// length; a fraction is cut toward zero.
TEST_F(Radar, BlipsOfAHalfTurnedVehicleFollowTheTransform) {
    hooks.holder = nullptr;
    hooks.has_nav = false;
    hooks.shots.clear();
    hooks.mines.clear();
    const float half_turn[4] = {0.0f, 0.0f, 1.0f, 0.0f};
    std::copy_n(half_turn, 4, hooks.orientation);
    hooks.place[0] = 10.0f;
    hooks.place[2] = -20.0f;
    // Offsets are taken from the vehicle at (10, 0, -20): the first is (300, 0, 400), 500 long,
    // though its range says 550. The ranges of 130 m give 6.5 pixels, just outside the inner ring
    // of 6, so the ring does not change these results.
    hooks.contacts = {
        {{}, {310.0f, 0.0f, 380.0f}, 550.0f, 1},    // u (0.6, 0, 0.8), b 27.5: (38.5, 33) -> (38, 33)
        {{}, {10.0f, 0.0f, -21.0f}, 130.0f, 2},     // u (0, 0, -1), b 6.5: (55, 61.5) -> (55, 61)
        {{}, {11.0f, 0.0f, -20.0f}, 130.0f, 4},     // u (1, 0, 0), b 6.5: (48.5, 55) -> (48, 55)
        {{}, {-290.0f, 0.0f, 380.0f}, 5000.0f, 2},  // u (-0.6, 0, 0.8), b 50 (held to the circle): (85, 15)
    };
    // The kinds add up over frames, so they are emptied to leave those of the one frame below.
    hooks.icon_kinds.clear();
    // The view cone follows the view direction, not the vehicle.
    EXPECT_EQ(frame(),
              "circle 55,55 r50 lime\n"
              "line 55,55-30,12 lime\n"
              "line 55,55-80,12 lime\n"
              "blip contact0 38,33\n"
              "blip contact1 55,61\n"
              "blip contact2 48,55\n"
              "blip contact3 85,15\n");
    EXPECT_EQ(hooks.icon_kinds, (std::vector<std::int32_t>{0, 1, 2, 1}));
}
