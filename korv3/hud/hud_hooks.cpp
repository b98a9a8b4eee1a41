/*
 * Holds the installed HUD hook object and gives the hooks their default behaviour. Many defaults
 * turn a call into labelled reports and read the 32-bit answers as integers, float bits or
 * addresses. Where data sits behind pointers, one "peek" report's answer forms the address of the
 * next, so the order of the reports is part of the behaviour. Other defaults answer from the
 * display functions, from the HUD panels, or with a fixed null, zero, false or empty value.
 * Routine bodies are generated from the hook table; the rest are written out by hand.
 */
#include "korv3/hud/hud_hooks.h"

#include "korv3/hud/hud_parts.h"

#include <bit>
#include <cstring>

#include "draxel/qreader/entries.h"
#include "korv3/options/video_modes.h"

namespace korv3 {

namespace {

#define KV3_HOOK_TABLE "korv3/hud/hud_hooks.def"
#include "draxel/qgame/hook_table.inc"
static_assert(kOperationCount == 194, "the HUD hooks have 196 slots: destructor, report and 194 operations");

// Both objects are constant-initialised, so the slot already points at the defaults before any
// dynamic initialiser runs.
constinit HudHooks g_default_hooks;
constinit qgame::HookSlot<HudHooks> g_hooks{&g_default_hooks};

// One report answering the low 32 bits of its result.
template <class... A>
std::uint32_t report(HudHooks* self, const char* label, A... args) {
    return ::qgame::Report<std::uint32_t>{self, label}(args...);
}

// Reinterprets the bits and converts nothing: 0x3f800000 becomes 1.0f, not 1065353216.0f.
float as_float(std::uint32_t bits) {
    return std::bit_cast<float>(bits);
}

void zero_point(float* out) {
    if (out != nullptr) out[0] = out[1] = out[2] = 0.0f;
}

// Three "peek32" reports of consecutive words, read as floats into `out`.
void peek_point(HudHooks* self, std::uint32_t address, float* out) {
    // The reads are reported even when `out` is null, so the sequence of reports does not depend
    // on what the caller wants back. Address 100 reads 100, 104 and 108.
    for (std::uint32_t i = 0; i < 3; ++i) {
        const float v = as_float(report(self, "peek32", address + 4u * i));
        if (out != nullptr) out[i] = v;
    }
}

// A report whose result is the old address of a point, then its three words.
void point_after(HudHooks* self, const char* label, std::uint32_t object, float* out) {
    // Makes four reports in all: the labelled one, whose answer is taken as an address, then one
    // per coordinate.
    peek_point(self, report(self, label, object), out);
}

// The old view record's chain: global 0x5f4c8c, then +4, then +56.
std::uint32_t view_record(HudHooks* self) {
    // Nothing is cached: the three reads are repeated on each call, and each address comes from
    // the answer before it.
    const std::uint32_t a = report(self, "peek32", 0x5f4c8cu);
    const std::uint32_t b = report(self, "peek32", a + 4u);
    return report(self, "peek32", b + 56u);
}

HudRect first_16_bytes(const ScreenRect& r) {
    return HudRect{r.x0, r.y0, r.x1, r.y1};
}

}  // namespace

// The slot is read again on each call, so a reference kept across set_hud_hooks may still name the
// earlier object.
HudHooks& hud_hooks() {
    return *g_hooks.get();
}

void set_hud_hooks(HudHooks* hooks) {
    g_hooks.install(hooks);
}

// The table is expanded once more here. A KV3_HOOK entry gets its body from the macro, while
// KV3_HOOK_OWN expands to nothing, so an entry of that kind needs a hand-written definition below.
KV3_HOOK_DEFAULTS_BEGIN

#define KV3_HOOK(R, NAME, LABEL, PARAMS, ARGS) KV3_HOOK_DEFINE(HudHooks, R, NAME, LABEL, PARAMS, ARGS)
#define KV3_HOOK_OWN(R, NAME, LABEL, PARAMS)
#include "korv3/hud/hud_hooks.def"
#undef KV3_HOOK
#undef KV3_HOOK_OWN

std::uint32_t HudHooks::nav_list_new(std::int32_t x, std::int32_t y, std::int32_t height, std::int32_t a,
                                     std::int32_t b) {
    // The report's answer is dropped; the handle is 0 whatever comes back.
    report(this, kLabel_nav_list_new, x, y, height, a, b);
    return 0;
}

bool HudHooks::has_score_board() {
    report(this, kLabel_has_score_board);
    return false;
}

MissionInfo HudHooks::mission_info() {
    report(this, kLabel_mission_info);
    MissionInfo info;
    // The other fields keep the values MissionInfo starts with.
    info.engine_mode = 1;
    return info;
}

// Answers an empty string, not null, so the result can be read as text without a test; game_text
// and several other name hooks answer null instead.
const char* HudHooks::nav_name(std::uint32_t handle) {
    report(this, kLabel_nav_name, handle);
    return "";
}

std::string HudHooks::command_key_name(std::int32_t command) {
    report(this, kLabel_command_key_name, command);
    return {};
}

std::vector<std::string> HudHooks::score_lines() {
    report(this, kLabel_score_lines);
    return {};
}

const char* HudHooks::game_text(std::int32_t id) {
    report(this, kLabel_game_text, id);
    return nullptr;
}

std::uint32_t HudHooks::window_node_new() {
    report(this, kLabel_window_node_new);
    return 0;
}

std::uint32_t HudHooks::camera_node_new() {
    report(this, kLabel_camera_node_new);
    return 0;
}

// Makes no report, unlike the two node creators above, whose default handle is 0.
void HudHooks::node_delete(std::uint32_t) {}

// Both reports are made, near before far, ahead of the null tests; a null pointer drops the value
// but not the report.
void HudHooks::view_clip(float* near_clip, float* far_clip) {
    const float n = as_float(report(this, "0x004f3b00.near"));
    const float f = as_float(report(this, "0x004f3b00.far"));
    if (near_clip != nullptr) *near_clip = n;
    if (far_clip != nullptr) *far_clip = f;
}

HudRect HudHooks::screen_rect() {
    return first_16_bytes(render_rect());
}

HudRect HudHooks::view_screen_rect() {
    // While scaling is active the view is measured by the render area, otherwise by the window.
    return first_16_bytes(screen_scaling_active() ? render_rect() : window_rect());
}

// `point` must not be null. Its coordinates are passed by value before `out` is zeroed, so the two
// may be the same array.
void HudHooks::project_point(const float* point, float* out) {
    report(this, kLabel_project_point, point[0], point[1], point[2]);
    zero_point(out);
}

std::int32_t HudHooks::segment_hits(std::int32_t value, const float* from, const float* to,
                                    std::uint8_t* buffer) {
    const std::uint32_t r =
        report(this, kLabel_segment_hits, value, from[0], from[1], from[2], to[0], to[1], to[2]);
    // Clears just the first byte; the rest of the buffer keeps its contents.
    if (buffer != nullptr) buffer[0] = 0;
    return static_cast<std::int32_t>(r);
}

// A null hit is still reported, with address 0, but the answer is then ignored and the kind is 0.
std::int32_t HudHooks::surface_kind(const void* hit) {
    const std::uint32_t r = report(this, kLabel_surface_kind, old_address(hit));
    return hit != nullptr ? static_cast<std::int32_t>(r) : 0;
}

// Keeps the low 32 bits of the pointer, the width the reports and address sums here work in. With
// 64-bit pointers 0x123456789 becomes 0x23456789.
std::uint32_t HudHooks::old_address(const void* object) {
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(object));
}

// Two reads: the global holds an address, and the mode is the word stored there.
std::int32_t HudHooks::screen_mode() {
    const std::uint32_t a = report(this, "peek32", 0x5f4d0cu);
    return static_cast<std::int32_t>(report(this, "peek32", a));
}

// Differs from the old game: the HUD draws on the 2D display, which in the wide and desktop modes is
// smaller than the 3D render; sized by the render, the reticle sat at the render's centre (off the
// display's) and the re-anchored panels ran off its right edge.
std::int32_t HudHooks::screen_width() {
    return display_rect().width;
}

std::int32_t HudHooks::screen_height() {
    return display_rect().height;
}

qrdr::Node* HudHooks::hud_layout() {
    return qrdr::load_entry("hud.qrd");
}

bool HudHooks::hud_alt_colours(VehicleRecord* vehicle) {
    // Tests bit 2 alone: a byte of 0x0c gives true, 0x0b gives false.
    return (report(this, "peek8", old_address(vehicle) + 188u) & 0x04u) != 0;
}

TargetHolder* HudHooks::target_holder(VehicleRecord*) {
    return nullptr;
}

// The holder's first word is not the entity itself; it is the argument of a second report, whose
// answer becomes the entity pointer.
ai::EntityRecord* HudHooks::target_entity(TargetHolder* holder) {
    const std::uint32_t contact = report(this, "peek32", old_address(holder));
    return ::qgame::hook_result<ai::EntityRecord*>(report(this, "0x004e6fe0", contact));
}

const char* HudHooks::entity_display_name(ai::EntityRecord* entity) {
    report(this, kLabel_entity_display_name, old_address(entity));
    return nullptr;
}

// The flag works in reverse: bit 0x10 set silences the report, clear lets it through.
void HudHooks::debug_report(Hud* layer) {
    if ((report(this, "peek32", 0x5fc384u) & 0x10u) == 0)
        report(this, "0x0043c820.debug", old_address(layer));
}

// Asks the target display directly instead of reporting; with no display the answer is 0.
std::uint8_t HudHooks::reticle_pick(HudTarget* display, std::int32_t a, std::int32_t b) {
    return display != nullptr ? display->pick_test(a, b) : 0;
}

qimg::Image* HudHooks::reticle_apply(HudReticle* reticle, bool flag, std::int32_t) {
    if (reticle == nullptr) return nullptr;
    // The state is applied before the picture is read, so the caller gets the image as apply left
    // it.
    reticle->apply(flag);
    return reticle->picture;
}

std::int32_t HudHooks::mech_index(VehicleRecord* vehicle) {
    const std::uint32_t record = report(this, "peek32", old_address(vehicle) + 1668u);
    return static_cast<std::int32_t>(report(this, "peek32", record + 12u));
}

void HudHooks::waynet_refresh(void*, const char*) {
    // A zero word at the global suppresses the second report. waynet_switch tests the same global
    // but reports another label.
    if (report(this, "peek32", 0x609980u) != 0) report(this, "0x00479ed0");
}

// A null rectangle is not skipped: it is reported with the edges of a default HudRect.
void HudHooks::clear_rect(const HudRect* rect) {
    const HudRect r = rect != nullptr ? *rect : HudRect{};
    report(this, kLabel_clear_rect, r.left, r.top, r.right, r.bottom);
}

// `v` must hold twelve floats. The colour is reported ahead of them and the alpha after them,
// unlike the parameter order.
void HudHooks::draw_quad(const float* v, std::uint16_t colour, std::uint8_t alpha) {
    report(this, kLabel_draw_quad, colour, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10],
           v[11], alpha);
}

// The result lives in one static rectangle shared by all lists, so the next call overwrites it;
// copy it to keep two at once.
const HudRect* HudHooks::nav_list_rect(std::uint32_t nav) {
    static HudRect result;
    result.left = static_cast<std::int32_t>(report(this, "peek32", nav + 7300u));
    result.top = static_cast<std::int32_t>(report(this, "peek32", nav + 7304u));
    result.right = static_cast<std::int32_t>(report(this, "peek32", nav + 7308u));
    result.bottom = static_cast<std::int32_t>(report(this, "peek32", nav + 7312u));
    return &result;
}

void HudHooks::view_position(float* out) {
    peek_point(this, view_record(this) + 20u, out);
}

std::uint32_t HudHooks::view_zone() {
    return report(this, "peek32", view_record(this) + 484u);
}

void HudHooks::window_area(std::uint32_t camera, std::int32_t* x, std::int32_t* y, std::int32_t* width,
                           std::int32_t* height) {
    // The camera goes into this first report alone. The four that follow carry no arguments and
    // fetch one component each, so they depend on coming after it.
    report(this, kLabel_window_area, camera);
    const std::uint32_t vx = report(this, "0x004fa130.x");
    const std::uint32_t vy = report(this, "0x004fa130.y");
    const std::uint32_t vw = report(this, "0x004fa020.w");
    const std::uint32_t vh = report(this, "0x004fa020.h");
    if (x != nullptr) *x = static_cast<std::int32_t>(vx);
    if (y != nullptr) *y = static_cast<std::int32_t>(vy);
    if (width != nullptr) *width = static_cast<std::int32_t>(vw);
    if (height != nullptr) *height = static_cast<std::int32_t>(vh);
}

void HudHooks::world_fog_range(std::uint32_t, float* near_fog, float* far_fog) {
    const float n = as_float(report(this, "0x004f24c0.near"));
    const float f = as_float(report(this, "0x004f24c0.far"));
    if (near_fog != nullptr) *near_fog = n;
    if (far_fog != nullptr) *far_fog = f;
}

// Points are packed three floats apiece, with one report per point: point 2 is read from floats 6,
// 7 and 8. A count of 0 or less reports nothing.
void HudHooks::draw_polyline(const float* points, std::int32_t count) {
    for (std::int32_t i = 0; i < count; ++i) {
        const float* p = points + 3 * i;
        report(this, kLabel_draw_polyline, p[0], p[1], p[2]);
    }
}

void HudHooks::record_position(ai::Contact* contact, float* out) {
    peek_point(this, old_address(contact) + 32u, out);
}

void HudHooks::entity_position(ai::EntityRecord* entity, float* out) {
    const std::uint32_t first = report(this, "peek32", old_address(entity) + 20u);
    const std::uint32_t second = report(this, "peek32", first + 56u);
    // When bit 0x20 is set this report goes out before the position is read, so any change it
    // makes to those words is seen by the read below.
    if ((report(this, "peek8", second) & 0x20u) != 0) report(this, "0x004ed280", first, 1);
    peek_point(this, second + 132u, out);
}

void HudHooks::vehicle_position(VehicleRecord* vehicle, float* out) {
    point_after(this, kLabel_vehicle_position, old_address(vehicle), out);
}

std::int32_t HudHooks::entity_side_bits(ai::EntityRecord* entity) {
    const std::uint32_t target = report(this, kLabel_entity_side_bits, old_address(entity));
    return static_cast<std::int32_t>(report(this, "peek32", target + 192u));
}

// The return value is the first report's answer. The screen point comes from the address given by
// a second report, which takes no arguments and so relies on following the first.
std::uint32_t HudHooks::world_to_screen(const float* point, float* out) {
    const std::uint32_t edges = report(this, kLabel_world_to_screen, point[0], point[1], point[2]);
    peek_point(this, report(this, "0x0053cf10.out"), out);
    return edges;
}

const char* HudHooks::pilot_name(VehicleRecord* vehicle) {
    report(this, kLabel_pilot_name, old_address(vehicle));
    return nullptr;
}

// Both reads are made for the reports alone; the label is null whatever they answer.
const char* HudHooks::vehicle_label(VehicleRecord* vehicle) {
    const std::uint32_t record = report(this, "peek32", old_address(vehicle) + 1004u);
    report(this, "peek32", record + 24u);
    return nullptr;
}

const char* HudHooks::mech_name(std::int32_t index) {
    report(this, kLabel_mech_name, index);
    return nullptr;
}

const char* HudHooks::part_name(std::int32_t number) {
    report(this, kLabel_part_name, number);
    return nullptr;
}

const char* HudHooks::format_text(std::int32_t id, std::span<const char* const>) {
    report(this, kLabel_format_text, id);
    return nullptr;
}

// `code` is a byte offset into the vehicle record: code 1004 reads the word at vehicle + 1004 as
// the part's address. `which` is passed on untouched.
float HudHooks::part_health(VehicleRecord* vehicle, std::int32_t code, std::int32_t which) {
    const std::uint32_t part =
        report(this, "peek32", old_address(vehicle) + static_cast<std::uint32_t>(code));
    return as_float(report(this, "part.vt+0x48", part, which));
}

// The default treats the given vehicle as the player's, so null comes back as null.
VehicleRecord* HudHooks::player(VehicleRecord* vehicle) {
    return vehicle;
}

void HudHooks::vehicle_heading(VehicleRecord* vehicle, float* out) {
    peek_point(this, old_address(vehicle) + 36u, out);
}

// One answer serves twice: as the address of the three direction floats and, bit for bit, as the
// returned float.
float HudHooks::view_direction(float* out) {
    const std::uint32_t r = report(this, kLabel_view_direction);
    peek_point(this, r, out);
    return as_float(r);
}

void HudHooks::cockpit_direction(VehicleRecord* vehicle, float* out) {
    point_after(this, kLabel_cockpit_direction, old_address(vehicle), out);
}

// The outputs are written even when the record address is 0, so the return value alone tells
// whether they belong to a record.
bool HudHooks::linked_record(VehicleRecord* vehicle, std::uint8_t* byte, std::int32_t* value) {
    const std::uint32_t record = report(this, "peek32", old_address(vehicle) + 1008u);
    const std::uint32_t b = report(this, "peek8", record);
    const std::uint32_t v = report(this, "peek32", record + 24u);
    if (byte != nullptr) *byte = static_cast<std::uint8_t>(b);
    if (value != nullptr) *value = static_cast<std::int32_t>(v);
    return record != 0;
}

const char* HudHooks::group_name(std::int32_t kind) {
    report(this, kLabel_group_name, kind);
    return nullptr;
}

void HudHooks::waynet_switch(std::int32_t, const char*) {
    if (report(this, "peek32", 0x609980u) != 0) report(this, "0x00479ef0");
}

// The four words are copied to a static array shared by all maps and overwritten by the next
// successful call. A zero address gives null and leaves the array as it was.
const std::int32_t* HudHooks::map_bounds(MissionMap* map) {
    static std::int32_t bounds[4];
    const std::uint32_t b = report(this, "peek32", old_address(map) + 216u);
    if (b == 0) return nullptr;
    for (std::uint32_t i = 0; i < 4; ++i)
        bounds[i] = static_cast<std::int32_t>(report(this, "peek32", b + 4u * i));
    return bounds;
}

bool HudHooks::map_point(MissionMap* map, const float* point, std::int32_t* x, std::int32_t* y) {
    const std::uint32_t r = report(this, kLabel_map_point, old_address(map), point[0], point[1], point[2]);
    const std::uint32_t vx = report(this, "0x004586e0.x");
    const std::uint32_t vy = report(this, "0x004586e0.y");
    if (x != nullptr) *x = static_cast<std::int32_t>(vx);
    if (y != nullptr) *y = static_cast<std::int32_t>(vy);
    // The low byte alone decides, so an answer of 0x100 counts as false. `x` and `y` have been
    // written by then either way.
    return (r & 0xffu) != 0;
}

// Four consecutive floats from +72 to +84, so `out` needs room for four, not the three of the
// point hooks.
void HudHooks::vehicle_orientation(VehicleRecord* vehicle, float* out) {
    for (std::uint32_t i = 0; i < 4; ++i) {
        const float v = as_float(report(this, "peek32", old_address(vehicle) + 72u + 4u * i));
        if (out != nullptr) out[i] = v;
    }
}

std::uint32_t HudHooks::region_list(bool outside) {
    return report(this, outside ? "0x004d9360" : "0x004d92f0");
}

// The list and index give an item, the item gives an address, and the point is read there: five
// reports in all.
void HudHooks::region_point(std::uint32_t list, std::int32_t index, float* out) {
    const std::uint32_t item = report(this, kLabel_region_point, list, index);
    point_after(this, "item.vt+0x18", item, out);
}

// The record keeps begin at +172 and end at +176 over 4-byte entries: 0x1000 and 0x1010 make 16
// bytes, so 4 contacts.
std::int32_t HudHooks::contact_count(VehicleRecord* vehicle) {
    const std::uint32_t end = report(this, "peek32", old_address(vehicle) + 176u);
    const std::uint32_t begin = report(this, "peek32", old_address(vehicle) + 172u);
    return static_cast<std::int32_t>((end - begin) / 4u);
}

// The index is not checked here; it must be 0 or more and below contact_count.
ai::Contact* HudHooks::contact_at(VehicleRecord* vehicle, std::int32_t index) {
    const std::uint32_t begin = report(this, "peek32", old_address(vehicle) + 172u);
    return ::qgame::hook_result<ai::Contact*>(
        report(this, "peek32", begin + 4u * static_cast<std::uint32_t>(index)));
}

bool HudHooks::radar_shows_all(VehicleRecord*) {
    return false;
}

std::vector<ai::EntityRecord*> HudHooks::other_vehicles(VehicleRecord*) {
    return {};
}

// Compares the words at +8 first and reads the words at +0 when those agree; both must match.
bool HudHooks::same_entity(ai::Contact* a, ai::Contact* b) {
    const std::uint32_t ea = report(this, "peek32", old_address(a) + 8u);
    const std::uint32_t eb = report(this, "peek32", old_address(b) + 8u);
    if (ea != eb) return false;
    return report(this, "peek32", old_address(a)) == report(this, "peek32", old_address(b));
}

void HudHooks::entity_world_position(VehicleRecord* vehicle, float* out) {
    point_after(this, kLabel_entity_world_position, old_address(vehicle), out);
}

// Makes no report: the point is zeroed and the answer is false, meaning no position.
bool HudHooks::target_position(ai::EntityRecord*, float* out) {
    zero_point(out);
    return false;
}

void* HudHooks::nav_marker() {
    const std::uint32_t net = report(this, "peek32", 0x609980u);
    return ::qgame::hook_result<void*>(report(this, "0x0058b060", net));
}

void* HudHooks::nav_marker_icon(void* marker) {
    const std::uint32_t kind = report(this, "peek8", old_address(marker) + 12u);
    // The byte at +12 picks which of two globals holds the icon: non-zero reads 0x608bac, zero
    // reads 0x608ba8.
    return ::qgame::hook_result<void*>(report(this, "peek32", (kind & 0xffu) != 0 ? 0x608bacu : 0x608ba8u));
}

void HudHooks::nav_marker_position(void* marker, float* out) {
    point_after(this, kLabel_nav_marker_position, old_address(marker), out);
}

bool HudHooks::projectile_at(std::int32_t index, float* out, std::uint8_t* byte) {
    // Cleared first, so a failed lookup leaves a zero point and a zero byte.
    zero_point(out);
    if (byte != nullptr) *byte = 0;
    const std::uint32_t head = report(this, "peek32", 0x60b22cu);
    std::uint32_t entry = head;
    // Walks a circular list whose head is not an entry, taking index + 1 steps; `index` must not
    // be negative. With two entries, index 1 stops on the second, while index 2 arrives back at
    // the head and fails. Each call starts from the head again.
    for (std::int32_t i = 0; i <= index; ++i) {
        entry = report(this, "peek32", entry);
        if (entry == head) return false;
    }
    // The list node holds at +8 the address of the projectile's record. That record's first word
    // leads to the object with the point at +72, and its byte at +4 is the one returned.
    const std::uint32_t c = report(this, "peek32", entry + 8u);
    const std::uint32_t d = report(this, "peek32", c);
    peek_point(this, d + 72u, out);
    const std::uint32_t b = report(this, "peek8", c + 4u);
    if (byte != nullptr) *byte = static_cast<std::uint8_t>(b);
    return true;
}

// Same begin and end arithmetic as contact_count, but with 16-byte entries held in the table
// itself: 48 bytes make 3 mines.
std::int32_t HudHooks::mine_count() {
    const std::uint32_t end = report(this, "peek32", 0x604e50u);
    const std::uint32_t begin = report(this, "peek32", 0x604e4cu);
    return static_cast<std::int32_t>((end - begin) / 16u);
}

// An entry is a flag byte at +0 and a point at +4 to +12, so index 2 starts 32 bytes in. The point
// is written even when the flag is 0 and the answer false.
bool HudHooks::mine_at(std::int32_t index, float* out) {
    const std::uint32_t e = report(this, "peek32", 0x604e4cu) + 16u * static_cast<std::uint32_t>(index);
    peek_point(this, e + 4u, out);
    return (report(this, "peek8", e) & 0xffu) != 0;
}

// The two offsets of 44 are unrelated: the first finds the definition in the weapon, the second
// the speed in that definition.
float HudHooks::projectile_speed(Weapon* weapon) {
    const std::uint32_t definition = report(this, "peek32", old_address(weapon) + 44u);
    return as_float(report(this, "peek32", definition + 44u));
}

std::int32_t HudHooks::weapon_flags(Weapon* weapon) {
    const std::uint32_t definition = report(this, "peek32", old_address(weapon) + 44u);
    return static_cast<std::int32_t>(report(this, "peek32", definition + 108u));
}

bool HudHooks::targeted_part_point(VehicleRecord* vehicle, float* out) {
    const std::uint32_t part = report(this, "peek32", old_address(vehicle) + 248u);
    // The point is read whether or not a part is set; callers must go by the return value.
    peek_point(this, old_address(vehicle) + 236u, out);
    return part != 0;
}

void HudHooks::motion_position(VehicleRecord* vehicle, float* out) {
    point_after(this, kLabel_motion_position, old_address(vehicle), out);
}

void HudHooks::vehicle_world_position(VehicleRecord* vehicle, float* out) {
    point_after(this, kLabel_vehicle_world_position, old_address(vehicle), out);
}

void HudHooks::entity_point(VehicleRecord* vehicle, float* out) {
    point_after(this, kLabel_entity_point, old_address(vehicle), out);
}

void HudHooks::any_position(VehicleRecord* vehicle, float* out) {
    point_after(this, kLabel_any_position, old_address(vehicle), out);
}

// Like nav_name, answers an empty string and not null.
const char* HudHooks::weapon_name(Weapon* weapon) {
    report(this, kLabel_weapon_name, old_address(weapon));
    return "";
}

KV3_HOOK_DEFAULTS_END

}  // namespace korv3
