#pragma once
// The cockpit panels the HUD layer owns beside the compass and gauges, in
// the least form the layer, its wiring and its commands need: the radar's
// sizes and colours, the reticle's lock and zoom window, the MFD and target
// display modes and places, and the weapons, equipment and objectives lists'
// visibility. Their drawing grows with their own panels.
//
// Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "draxel/qtwod/console.h"
#include "draxel/qtwod/image.h"
#include "draxel/qtwod/primitives.h"
#include "korv3/hud/hud_hooks.h"
#include "korv3/hud/hud_panels.h"

namespace korv3 {

class Hud;

// The cockpit radar: a circle round a centre with the view cone, the range
// text, a status light, the mission's two region outlines and, each frame, a
// mark for every contact, the nav point, live shots and nearby mines. Two
// sizes it grows and shrinks between, and a map mode over the mission map.
class HudRadar : public qtwod::FilledBox {
public:
    // Radius and centre of the small (0) and large (1) sizes.
    struct Size {
        std::int32_t radius = 0;
        std::int32_t x = 0;
        std::int32_t y = 0;
    };
    explicit HudRadar(float fov_degrees);
    HudRadar(const HudRadar&) = delete;
    HudRadar& operator=(const HudRadar&) = delete;
    ~HudRadar() override = default;

    void tick(float dt) override;
    std::uint32_t show(float time) override;
    void hide() override;

    // The HUD layout's step: the HUD link, the large size from the screen,
    // the half view angle and the colours; snaps to the current size.
    void layout(Hud& hud, VehicleRecord* vehicle);
    void set_alt_colours(bool on);
    void set_size(std::int32_t size);
    void toggle_map();
    void set_view_direction(const float* direction);
    void set_heading(const float* heading);
    void load_regions();
    // The interference's level on the circle and its three lines.
    void set_jitter(float level);
    // The view cone from the stored direction.
    void place_cone();

    Hud* hud = nullptr;
    float fov = 0.0f;
    std::uint16_t alt_colours = 0;
    std::int32_t size = 0;
    std::uint8_t map_mode = 0;
    std::uint8_t dirty = 1;
    Size sizes[2] = {{50, 55, 55}, {180, 320, 240}};
    std::int32_t target_radius = 0;
    std::int32_t target_x = 0;
    std::int32_t target_y = 0;
    // Per-frame steps of the radius, x and y.
    std::int32_t anim[3] = {0, 0, 0};
    float view_direction[3] = {0.0f, 0.0f, -1.0f};
    float heading[3] = {0.0f, 0.0f, -1.0f};
    float half_angle = 0.0f;
    float cone_cos = 0.0f;
    float cone_sin = 0.0f;
    qtwod::ClipLine2D left_line;
    qtwod::ClipLine2D right_line;
    qtwod::ClipLine2D heading_line;
    HudText range_text;
    HudText nav_text;
    HudLight light;
    std::uint32_t inside_points = 0;
    std::uint32_t outside_points = 0;
    qtwod::PolyLine inside_outline;
    qtwod::PolyLine outside_outline;
    std::uint32_t inside_region = 0;
    std::uint32_t outside_region = 0;
    // The outlines' shared clip square.
    qtwod::Rect outline_clip;
    // Where the last contacts pass put each mark (a contact's icon or the
    // target's triangle) and the entity it stands for: what the radar shows,
    // as the test drivers' HUD line reads it back.
    struct Mark {
        qtwod::Point at;
        const void* entity = nullptr;
    };
    std::vector<Mark> marks;

private:
    void contacts_pass(float dt, float noise);
    qtwod::Point transform(const float* offset) const;
    void load_orientation();
    float matrix_[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    float position_[3] = {};
};

// A small 3D view on the HUD: a camera node (by its hook handle) that draws
// into a window of the HUD.
class HudView : public qtwod::Object2D {
public:
    HudView() = default;
    HudView(const HudView&) = delete;
    HudView& operator=(const HudView&) = delete;
    // Deletes the camera and window nodes it made.
    ~HudView() override;
    // Makes the view's camera ("camx") and window ("winx") nodes: the camera
    // looks into the main camera's world through its own window, which
    // covers (x, y, width, height) of the HUD; 50 by 60 degrees, clipped at
    // 1 and 500. Hidden, its camera inactive.
    void make_nodes(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height);
    // The window node takes the rectangle, mapped from the HUD to the window.
    void place_window(const qtwod::Rect& r);
    // Shown or hidden, its camera runs or stops.
    std::uint32_t show(float time) override;
    void hide() override;

    std::uint32_t camera = 0;   // the camera node's handle; 0 none
    std::uint32_t window = 0;   // the window node's handle; 0 none
    std::uint32_t main_camera = 0;
    std::int32_t hardware = 0;  // the 2D host draws with 3D hardware: the view's draw flag
    Hud* hud = nullptr;         // the owner; null until it is set
    qtwod::Rect rect;           // the view on the HUD
    qtwod::Rect window_rect;    // what the window node was given, on the HUD
};

// The MFD's view: it shows the HUD's own vehicle from behind (the target
// display's, its target from close by), framed.
class HudMfdView : public HudView {
public:
    HudMfdView() = default;
    HudMfdView(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height);
    // The view and its frame at (x, y, width, height).
    void place(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height);
    // Only the frame; the picture comes from the overlay pass.
    void tick(float dt) override;

    qtwod::PolyLine frame;
};

// The magnified view round the reticle: it opens and closes over a few
// frames, and keeps inside the main view and two pixels off the screen edge.
class HudZoomWindow : public HudView {
public:
    HudZoomWindow();
    // Locks it open, or unlocks and closes it.
    void toggle();
    // Shown or hidden, its camera runs or stops; the range text waits for the next draw.
    std::uint32_t show(float time) override;
    void hide() override;
    // Places the window as far open as it is, centred in (x, y, width, height).
    void place(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height);
    // Holds the rectangle two pixels inside the screen, one edge a direction at most.
    void clip_to_screen(std::int32_t& left, std::int32_t& top, std::int32_t& w, std::int32_t& h);
    // The opening and closing: the frame while it moves; fully open, the
    // state light and the range text too.
    void tick(float dt) override;
    // After the 3D view: the camera aimed at the reticle's aim point, the
    // range text, and the view drawn (with 3D hardware only).
    void draw(float dt) override;

    std::uint8_t locked = 0;
    std::uint8_t circular = 0;
    float open = 0.0f;
    std::int32_t base_width = 90;
    std::int32_t base_height = 90;
    // Where the light (the window's centre) and the range text went.
    std::int32_t light_x = 0;
    std::int32_t light_y = 0;
    std::int32_t text_x = 0;
    std::int32_t text_y = 0;
    HudText range_text;
    HudLight light;
    qtwod::Frame circle_frame;
    qtwod::PolyLine square_frame;

private:
    void draw_view(HudHooks& hooks);
};

class HudReticle : public qtwod::Image {
public:
    enum Picture : std::int32_t { kOff = 0, kOn = 1, kOver = 2, kCant = 3, kUnpicked = 5 };
    enum Lock : std::int32_t { kIdle = 0, kAcquiring = 1, kWaiting = 2, kLocked = 3, kLost = 4 };

    HudReticle(const char* on, const char* off);
    ~HudReticle() override;
    void drop_lock();
    // Follows the vehicle's aim (each -1..1) and casts the aim ray.
    void aim(float a, float b);
    void move_temporarily(float a, float b);
    void restore_position();
    void aim_ray();
    // The lock sequence and the picture for this frame.
    void apply(bool on_target);
    // The lock timers.
    void advance(float dt);
    void tick(float dt) override;
    void hide() override;

    Hud* owner = nullptr;
    std::int32_t lock_state = kIdle;
    float lock_countdown = 0.0f;
    float lock_time = 0.0f;
    std::int32_t pick_state = kUnpicked;
    std::int32_t picture_state = kOff;
    std::uint8_t override_flag = 0;
    // The aimed object: what the aim ray hit; null for nothing.
    void* crosshair_entity = nullptr;
    float aim_point[3] = {};
    float aim_distance = 0.0f;
    std::uint8_t moved = 0;
    std::int32_t saved_x = 0;
    std::int32_t saved_y = 0;
    qimg::Image* pictures[4] = {};  // off, on, over, cant
    qimg::Image* forced = nullptr;
    HudZoomWindow zoom;

private:
    void place(float a, float b);
    void show_state(std::int32_t state);
    void centre_zoom();
};

// The body diagram of a vehicle: eight part pictures chosen by health on a
// background.
struct HudDamageEntry {
    const char* pictures[5];  // blue, green, yellow, red, black
    std::int32_t dx;
    std::int32_t dy;
};
// The eight entries in body order: head, left torso, right torso, centre
// torso, left arm, right arm, left leg, right leg.
const HudDamageEntry* hud_damage_entries();
// The picture (0 blue .. 4 black) a part of that health shows.
std::int32_t hud_damage_picture(float health);

class HudDamageView : public qtwod::Object2D {
public:
    HudDamageView(std::int32_t x, std::int32_t y, std::int32_t mirror);
    void place(std::int32_t x, std::int32_t y);
    void tick(float dt) override;
    // The entry (body order) slot `slot` draws.
    const HudDamageEntry& entry(std::int32_t slot) const;
    // Feeds the eight slots from the source vehicle's part health.
    void refresh_parts();

    std::int32_t mirror = 0;
    qtwod::Image background;
    std::int32_t shown[8] = {};  // each slot's picture index
    std::int32_t part_x[8] = {};
    std::int32_t part_y[8] = {};
    VehicleRecord* source = nullptr;
    qtwod::Rect rect;
};

class HudMfd : public qtwod::Object2D {
public:
    HudMfd(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, std::int32_t kind);
    ~HudMfd() override;
    // Places the view panel, its frame and the nav list.
    void place(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height);
    // The damage toggle: 1 -> 2 -> 3 -> 1 (0 counts as 3); always 3 while the
    // half-size view is on.
    void next_mode();
    virtual std::int32_t get_mode() const { return mode; }
    virtual void set_mode(std::int32_t m);
    // The per-frame refresh of the nav list or the damage view.
    void refresh();
    // Draws what the mode shows: the nav list (3) or the damage view (2); the
    // 3D view (1) is drawn by the overlay pass.
    void draw_mode(float dt);
    // What the mode shows, then the caption: in a game without a score board
    // while the option flag allows it, with one while the network registry
    // value is 0.
    void tick(float dt) override;
    // Whether the caption is drawn this frame.
    bool caption_shown() const;

    // The overlay pass's part: the 3D view drawn while the mode is 1.
    virtual void host_notice(float dt);

    Hud* owner = nullptr;
    VehicleRecord* vehicle = nullptr;
    std::int32_t kind = 0;
    std::int32_t mode = 1;
    std::int32_t rect_mode = 0;
    qtwod::Rect view_rect;
    HudMfdView view;
    HudPanel view_panel;
    HudDamageView damage;
    std::uint32_t nav = 0;
    std::int32_t line_height = 10;
    // One line over the view, in "mech_string" and red.
    HudText caption;
};

class HudTarget : public HudMfd {
public:
    HudTarget(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height);
    // Releases the arrow pictures.
    ~HudTarget() override;
    void reset() { since_acquired = 0.0f; }
    void target_changed(std::int32_t flag) {
        if (flag != 0) {
            acquire();
        } else {
            flash = 0.0f;
            since_acquired = 0.0f;
            clear();
        }
    }
    // The marks drawn: the triangle, the arrow and the lead circle; then
    // the three text lines.
    void tick(float dt) override;
    // The panel with its three text lines.
    std::uint32_t show(float time) override;
    void hide() override;
    std::int32_t get_mode() const override;
    void set_mode(std::int32_t m) override;
    // The reticle's pick test: the held vehicle counts, else the triangle,
    // else the lead circle.
    std::uint8_t pick_test(std::int32_t x, std::int32_t y);
    // The info line: the target's name or type, its range and the aimed part.
    std::string info_text();
    // The per-frame lines and mode of the held target.
    void refresh();
    // Binds the display to the held target (flag 0): its mode (the kept
    // target mode, else the 3D view with hardware and the nav list without),
    // its damage view's source and its name line; a destroyed target shows
    // nothing. Flag 1, or no target: the display is cleared.
    void bind(std::int32_t flag);
    // Mode 0, no damage view, no name.
    void clear();
    // The marks over the 3D view: the triangle round the target on the
    // screen, else the arrow at the edge toward it.
    void update_marks(float dt);
    // The triangle: kind 0 hostile, 1 friendly, 2 other.
    void draw_brackets(std::int32_t relation_kind, float dt, bool zoomed);
    // The acquisition of the held target: the triangle flashes in from a
    // screen height larger over 0.3 s.
    void acquire();
    // The relation the marks use: 0 hostile, 1 friendly, 2 other.
    std::int32_t relation(ai::EntityRecord* entity) const;

    TargetHolder* holder = nullptr;
    float since_acquired = 0.0f;
    float flash = 0.0f;
    qtwod::FontText lines[3];
    qtwod::Shape pick_triangle;
    qtwod::Frame lead_circle;
    qtwod::Line2D brackets[3];
    qtwod::Rect bracket_clip;
    qtwod::Image arrow;
    // By 4 x relation + direction (0 left, 1 right, 2 up, 3 down); the arrow shown, -1 for none.
    qimg::Image* arrow_pictures[12] = {};
    std::int32_t arrow_shown = -1;
    // The damage view's backgrounds by relation: blue, red, green.
    qimg::Image* backgrounds[3] = {};
};

// Where the vehicle's selected weapon group must aim to meet its target's
// motion: the targeted part's point (else the target's position) led by
// the two vehicles' velocities at the group's first weapon's projectile
// speed; an instant weapon aims at the point itself. False without a
// selected group's weapon or a held target.
bool hud_lead_point(VehicleRecord* vehicle, float* out);

// The range part of the info line: " (%dm)" up to 1000 m, then kilometres
// (in the brackets with the general fix).
std::string hud_target_range_text(float metres);

}  // namespace korv3
