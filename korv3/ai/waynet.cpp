/*
 * Keeps the player's navigation route and the field bases' own waynet, and drives the world marker
 * and the HUD arrows from the current point of a waynet. Waynets are counted as they are loaded:
 * the first one makes the shared pictures and the last one destroyed frees them. field_base_key
 * steps through choosing a field-base point, lending it to the player's waynet and cancelling the
 * call, and field_base_end_guidance undoes the loan. The game is reached through H(), and the
 * state shared by these steps lives in waynet_module() and in the field-base waynet.
 */
#include "korv3/ai/waynet.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "draxel/qerror/qerr.h"
#include "draxel/switches/switches.h"
#include "korv3/ai/net_edit.h"
#include "korv3/ai/rdr_file.h"

namespace korv3 {
namespace {

#define KV3_HOOK_TABLE "korv3/ai/waynet_hooks.def"
#include "draxel/qgame/hook_table.inc"
static_assert(kOperationCount == 37, "the waynet hooks carry 37 operations after the two inherited");

constinit WaynetHooks g_default;
constinit qgame::HookSlot<WaynetHooks> g_hooks{&g_default};

WaynetHooks* H() {
    return g_hooks.get();
}

constexpr const char* kIconNames[2] = {"hud_waypoint_icon", "hud_mfbwaypoint_icon"};
// The first row serves ordinary points and the second field-base points. The columns run left,
// right, up, down, the same order as the side numbers 0 to 3 in show_marker.
constexpr const char* kArrowNames[2][4] = {
    {"hud_navarrow_left", "hud_navarrow_right", "hud_navarrow_up", "hud_navarrow_down"},
    {"hud_mfbarrow_left", "hud_mfbarrow_right", "hud_mfbarrow_up", "hud_mfbarrow_down"}};

// Compares without regard to case, folding only the letters A to Z. Lengths are compared first, so
// the loop stays inside both strings.
bool same_label(const std::string& a, const char* b) {
    const std::size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (std::size_t i = 0; i < n; ++i) {
        auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (fold(a[i]) != fold(b[i])) return false;
    }
    return true;
}

// Compares squared distances and so needs no square root. The limit of 625 is a radius of 25 and
// is itself outside: offsets of 15, 20 and 0 give exactly 625 and do not count as reached.
bool within_reach(const float* p, const float* q) {
    const float dx = p[0] - q[0], dy = p[1] - q[1], dz = p[2] - q[2];
    return dx * dx + dy * dy + dz * dz < kArrivalReachSq;
}

// The voice plays on the first arrival only, because the flag is tested before it is set. Nothing
// here clears the flag again.
void reach(WaynetPoint* w) {
    if (!w->reached && w->voice != nullptr) H()->play_sound(w->voice);
    w->reached = true;
}

// Takes out each entry equal to e and keeps the order of the rest. The element itself is not
// deleted, and an absent element changes nothing.
void erase_from(std::vector<qnet::Element*>& table, const qnet::Element* e) {
    table.erase(std::remove(table.begin(), table.end(), e), table.end());
}

}  // namespace

WaynetHooks* waynet_hooks() {
    return g_hooks.get();
}
void set_waynet_hooks(WaynetHooks* hooks) {
    g_hooks.install(hooks);
}
WaynetFieldBaseCalls& waynet_field_base_calls() {
    static WaynetFieldBaseCalls calls;
    return calls;
}
WaynetModule& waynet_module() {
    static WaynetModule m;
    return m;
}
std::uint8_t* waynet_old_flag() {
    return &waynet_module().old_flag;
}

std::string game_folder_on_mounts(const char* folder) {
    std::string path = folder != nullptr ? folder : "";
    // Backslashes are turned first, since the prefix test below looks for forward slashes. Leading
    // steps are then cut one at a time: "..\..\data" becomes "../../data", then "../data", then
    // "data".
    std::replace(path.begin(), path.end(), '\\', '/');
    // The old game named its folders from its program folder; on the mounts
    // they are relative to the game's root.
    while (path.rfind("../", 0) == 0 || path.rfind("./", 0) == 0) path.erase(0, path.find('/') + 1);
    return path;
}

std::string waynet_leak_text(std::int32_t count) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "memory leak of %d waynet%s detected: should be unloaded at end of mission",
                  static_cast<int>(count), count == 1 ? "" : "s");
    return text;
}

// ---- Hook defaults.

KV3_HOOK_DEFAULTS_BEGIN
#define KV3_HOOK(R, NAME, LABEL, PARAMS, ARGS) KV3_HOOK_DEFINE(WaynetHooks, R, NAME, LABEL, PARAMS, ARGS)
#define KV3_HOOK_OWN(R, NAME, LABEL, PARAMS)
#include "korv3/ai/waynet_hooks.def"
#undef KV3_HOOK
#undef KV3_HOOK_OWN

void* WaynetHooks::self_of(void* object) {
    return object;
}
void WaynetHooks::note_object(std::int32_t, void*) {}
std::int32_t WaynetHooks::new_net_number() {
    // Answers -1 when no free number is found.
    return qnet::free_net_number(10000, 10000, 10100).value_or(-1);
}
// Differs from the old game: the folder was joined to the program folder as
// written; it is mapped onto the mounted data instead.
void WaynetHooks::image_folder(const char* folder) {
    waynet_module().image_folder = game_folder_on_mounts(folder);
}
// The 2D host's pictures are the HUD wiring's; the defaults make none.
void* WaynetHooks::new_icon(const char*) {
    return nullptr;
}
void WaynetHooks::delete_object(void*) {}
void* WaynetHooks::load_picture(const char*) {
    return nullptr;
}
void WaynetHooks::free_picture(void*) {}
void WaynetHooks::report_leak(std::int32_t count) {
    qerr::report(512, kWaynetSource, kLineWaynetLeak, waynet_leak_text(count).c_str());
}
void WaynetHooks::marker_image_update() {}
void WaynetHooks::marker_image_use(void*) {}
void WaynetHooks::marker_image_size(std::int32_t* width, std::int32_t* height) {
    if (width != nullptr) *width = 0;
    if (height != nullptr) *height = 0;
}
void WaynetHooks::marker_image_move(std::int32_t, std::int32_t) {}
void WaynetHooks::marker_image_show() {}
bool WaynetHooks::marker_image_hidden() {
    return true;
}
void WaynetHooks::marker_image_draw() {}
std::int32_t WaynetHooks::screen_width() {
    return 640;
}
std::int32_t WaynetHooks::screen_height() {
    return 480;
}
std::int32_t WaynetHooks::project(const float*, float* screen) {
    // Flags of 0 name no screen edge, so with this default show_marker draws no arrow.
    if (screen != nullptr) screen[0] = screen[1] = 0.0f;
    return 0;
}
// A short-lived editable net compiles the named net of the mission's net
// file; what it holds is kept only when it is a waynet.
Waynet* WaynetHooks::load_waynet(std::int32_t number, const char* name) {
    ai::CQAiNetEdit edit(number, name, true);
    ai::AiNet* held = edit.held();
    auto* waynet = dynamic_cast<Waynet*>(held);
    // Differs from the old game: a net that is not a waynet was left behind
    // under a number the mission's clearing never reaches; it is deleted.
    if (waynet == nullptr) delete held;
    return waynet;
}
bool WaynetHooks::position_of(void*, float* out) {
    // The origin is written before the report because check_arrival and field_base_key use the
    // array without looking at the answer.
    if (out != nullptr) out[0] = out[1] = out[2] = 0.0f;
    qgame::Report<void>{this, kLabel_position_of}();
    return false;
}
std::int32_t WaynetHooks::field_bases_up() {
    // With no entry set this answers 0, which makes field_base_key and field_base_take_over return
    // early.
    auto f = waynet_field_base_calls().up;
    return f != nullptr ? f() : 0;
}
bool WaynetHooks::field_bases_idle() {
    auto f = waynet_field_base_calls().idle;
    return f != nullptr && f();
}
void WaynetHooks::call_field_bases(void* entity) {
    if (auto f = waynet_field_base_calls().call) f(entity);
}
void WaynetHooks::cancel_field_bases() {
    if (auto f = waynet_field_base_calls().cancel) f();
}
bool WaynetHooks::take_field_bases(void* entity) {
    auto f = waynet_field_base_calls().take;
    return f != nullptr && f(entity);
}
void WaynetHooks::field_base_radio(std::int32_t index) {
    if (auto f = waynet_field_base_calls().radio) f(index);
}
KV3_HOOK_DEFAULTS_END

// ---- Points.

WaynetPoint::WaynetPoint(const char* name, const char* point_label, const float at[3],
                         const std::int32_t* targets, std::int32_t count, bool field_base, bool visible_on,
                         bool fixed_on, bool autonext_on, bool hidden_on)
    : ai::Behaviour(ai::kDefaultKind),
      field_base_point(field_base),
      fixed(fixed_on),
      autonext(autonext_on),
      visible(visible_on),
      hidden(hidden_on) {
    // A field-base point overrides what the caller asked for: it is fixed, does not advance by
    // itself and is not visible.
    if (field_base_point) {
        fixed = true;
        autonext = false;
        visible = false;
    }
    pos[0] = at[0];
    pos[1] = at[1];
    pos[2] = at[2];
    if (name != nullptr) {
        name_text = name;
        has_name = true;
    }
    if (point_label != nullptr) {
        label = point_label;
        has_label = true;
    }
    // With a count of 0 targets is not read and may be null, as mcb_waynet_add_point passes it.
    // When every target is -1 the link becomes 0, the default behaviour's place.
    bool any = false;
    for (std::int32_t i = 0; i < count; ++i) any = any || targets[i] != -1;
    first_link = any && count > 0 ? targets[0] : 0;
    // The cue's name is built from the label, so label "3" looks up "nav3". Field-base points and
    // points without a label keep a null voice and are reached silently.
    if (!field_base_point && has_label) {
        char sound[64];
        std::snprintf(sound, sizeof sound, "nav%s", label.c_str());
        voice = H()->find_sound(sound);
    }
}

bool WaynetPoint::position(float out[3]) const {
    out[0] = pos[0];
    out[1] = pos[1];
    out[2] = pos[2];
    return true;
}

// ---- Waynets.

Waynet::Waynet(std::int32_t net_number, const char* name)
    : ai::CompiledNet(net_number, 1), waynet_name(name != nullptr ? name : ""), own_number(net_number) {
    // The default behaviour has to go in first to hold place 0. The constructor does not count the
    // waynet; whoever creates it calls waynet_count_up, to match the count the destructor takes
    // off.
    table.push_back(ai::default_behaviour());
}

// Cuts the ties with the field-base waynet before the count goes down. When the field-base waynet
// itself is destroyed, its own destructor has already run and cleared the module's pointer, so the
// first part is skipped.
Waynet::~Waynet() {
    WaynetModule& m = waynet_module();
    // Differs from the old game: the field-base point appended to the
    // player's waynet had two owners and was freed twice when a mission ended
    // mid-guidance; only the field-base waynet owns it.
    if (McbWaynet* mcb = m.field_base_waynet; mcb != nullptr && mcb != this) {
        if (mcb->added != nullptr) erase_from(table, mcb->added);
        // Without this the field-base waynet would later restore, or edit the table of, a waynet
        // that no longer exists.
        if (mcb->saved_waynet == this) mcb->saved_waynet = nullptr;
    }
    // Differs from the old game: the count never goes below 0, so a waynet
    // the mission's end already counted out leaves the next mission's icons.
    if (m.live_waynets > 0 && --m.live_waynets == 0) waynets_release();
}

McbWaynet::~McbWaynet() {
    // The lent point is owned here, so it leaves the player's table before it goes away with this
    // waynet. saved_waynet can be used because a dying Waynet clears it.
    if (added != nullptr && saved_waynet != nullptr) erase_from(saved_waynet->table, added);
    if (waynet_module().field_base_waynet == this) waynet_module().field_base_waynet = nullptr;
}

// Nothing happens until show_first has found the marker. A node that has no position leaves the
// marker where it was, while an index without a node sends it to the origin.
void Waynet::marker_follow(std::int32_t index) {
    void* marker = waynet_module().marker;
    if (marker == nullptr) return;
    float at[3] = {0, 0, 0};
    if (qnet::Element* e = node_at(index)) {
        ai::Behaviour* b = e->as_behaviour();
        if (b == nullptr || !b->position(at)) return;
    }
    H()->set_active(marker, true);
    H()->set_position(marker, at[0], at[1], at[2]);
}

// An index outside the table hides the marker and leaves the current point as it was. The answer
// tells whether the index was accepted, not whether the marker could move.
bool Waynet::select(std::int32_t index) {
    if (index < 0 || static_cast<std::size_t>(index) >= table.size()) {
        if (void* marker = waynet_module().marker) H()->set_active(marker, false);
        return false;
    }
    current = index;
    marker_follow(index);
    return true;
}

void Waynet::show_first() {
    WaynetModule& m = waynet_module();
    // The marker is looked up once and kept until waynets_release forgets it. It is added to the
    // world only when it is not there yet, since the template may already be in use.
    if (m.marker == nullptr) {
        m.marker = H()->find_template("waypoint");
        if (m.marker != nullptr && !H()->in_world(m.marker)) H()->add_to_world(m.marker);
    }
    select(0);
}

void Waynet::next_point() {
    if (table.empty()) return;
    // Wraps past the end and passes through place 0: with 4 nodes, 2 goes to 3 and 3 goes to (3 +
    // 1) % 4 = 0.
    current = static_cast<std::int32_t>((static_cast<std::size_t>(current) + 1) % table.size());
    marker_follow(current);
}

void Waynet::previous_point() {
    if (table.empty()) return;
    // Place 0 is replaced by the table's size before the step down, so with 4 nodes 0 goes to 3
    // and the index does not turn negative.
    current = (current == 0 ? static_cast<std::int32_t>(table.size()) : current) - 1;
    marker_follow(current);
}

void Waynet::select_nearest(const float position[3]) {
    qnet::Element* e = nearest_node(position);
    // When the nearest node is missing or is not a navigation point, such as the default
    // behaviour, the current node is selected again, which also brings the marker back to it.
    if (dynamic_cast<WaynetPoint*>(e) == nullptr) {
        e = node_at(current);
        if (e == nullptr) return;
    }
    select(index_of(e));
}

// Marks watched points as reached on the way, then tests the current point, and answers whether
// that one has been reached. As the reached flag stays set, the answer stays true after the entity
// has moved off again.
bool Waynet::check_arrival(void* entity) {
    float p[3];
    H()->position_of(entity, p);
    qnet::Element* cur = node_at(current);
    const bool fixes = fixes_switch();
    bool past_current = cur == nullptr;
    for (qnet::Element* e : watch) {
        // The switch decides how far the watch list is read. For the list A, current, B, with the
        // switch on A and B are tested and the current point is left to the test below; with it
        // off A and the current point are tested and the loop stops before B.
        if (fixes) {
            if (e == cur) continue;
        } else if (past_current) {
            break;
        }
        if (!fixes && e == cur) past_current = true;
        auto* w = dynamic_cast<WaynetPoint*>(e);
        if (w != nullptr && within_reach(p, w->pos)) reach(w);
    }
    auto* c = dynamic_cast<WaynetPoint*>(cur);
    // The route can stand on place 0 or on no node, and then there is nothing to arrive at.
    if (c == nullptr) return false;
    if (within_reach(p, c->pos)) {
        reach(c);
        // next_point changes the current index but not c, so the answer below is still about the
        // point just reached.
        if (c->autonext) next_point();
    }
    return c->reached;
}

WaynetPoint* Waynet::find_by_label(const char* text) {
    if (text == nullptr) return nullptr;
    for (qnet::Element* e : table) {
        auto* w = dynamic_cast<WaynetPoint*>(e);
        // Points without a label are passed over, so an empty text does not match them. The first
        // match in table order wins.
        if (w != nullptr && w->has_label && same_label(w->label, text)) return w;
    }
    return nullptr;
}

void Waynet::set_watch(WaynetPoint* point, bool on) {
    if (point == nullptr) return;
    // Erasing first keeps a point from being listed twice and moves a point that is set again to
    // the end. The order counts, because check_arrival may stop partway through the list.
    erase_from(watch, point);
    if (on) watch.push_back(point);
}

// Draws an arrow at a screen edge when the projection says the current point lies beyond it. The
// image is updated even with on false, but the rest is then skipped.
void Waynet::show_marker(bool on) {
    WaynetHooks* h = H();
    h->marker_image_update();
    if (!on) return;
    qnet::Element* e = node_at(current);
    ai::Behaviour* b = e != nullptr ? e->as_behaviour() : nullptr;
    float at[3];
    if (b == nullptr || !b->position(at)) return;
    auto* w = dynamic_cast<WaynetPoint*>(e);
    void* const* arrows = waynet_module().arrows[w != nullptr && w->field_base_point ? 1 : 0];
    float screen[2] = {0, 0};
    const std::int32_t flags = h->project(at, screen);
    const std::int32_t width = h->screen_width(), height = h->screen_height();
    std::int32_t side = -1;
    // The flag bits 1, 2, 4 and 8 stand for left, right, up and down, and the lowest bit set wins:
    // flags 5, left and up, gives the left arrow. With none of them set the point needs no arrow.
    if ((flags & 1) != 0)
        side = 0;
    else if ((flags & 2) != 0)
        side = 1;
    else if ((flags & 4) != 0)
        side = 2;
    else if ((flags & 8) != 0)
        side = 3;
    if (side < 0) return;
    h->marker_image_use(arrows[side]);
    std::int32_t pw = 0, ph = 0;
    h->marker_image_size(&pw, &ph);
    std::int32_t x = 0, y = 0;
    // Keeps the whole picture on the screen: on a height of 480 with a picture 32 high, a
    // projected 470 becomes 448. If the picture is larger than the screen, high is negative and
    // the outer max gives 0.
    const auto clamp_to = [](std::int32_t v, std::int32_t high) { return std::max(0, std::min(v, high)); };
    if (side <= 1) {
        x = side == 0 ? 0 : width - pw;
        y = clamp_to(static_cast<std::int32_t>(screen[1]), height - ph);
    } else {
        y = side == 2 ? 0 : height - ph;
        x = clamp_to(static_cast<std::int32_t>(screen[0]), width - pw);
    }
    h->marker_image_move(x, y);
    h->marker_image_show();
}

// ---- The module.

void waynet_count_up() {
    WaynetModule& m = waynet_module();
    // The old count is tested, so only the step from 0 to 1 makes the pictures. waynets_release
    // frees them once the count is back at 0.
    if (m.live_waynets++ != 0) return;
    WaynetHooks* h = H();
    h->image_folder("..\\data\\common\\images\\hud");
    for (int i = 0; i < 2; ++i) m.icons[i] = h->new_icon(kIconNames[i]);
    for (int s = 0; s < 2; ++s)
        for (int k = 0; k < 4; ++k) m.arrows[s][k] = h->load_picture(kArrowNames[s][k]);
}

Waynet* waynet_load(const char* name) {
    WaynetHooks* h = H();
    Waynet* w = h->load_waynet(h->new_net_number(), name);
    if (w == nullptr) return nullptr;
    // Counted only after a successful load, so a failed one leaves nothing to balance. The
    // destructor of the returned waynet takes the count off again.
    waynet_count_up();
    w->marker_follow(w->current);
    return w;
}

void* waynet_icon(std::int32_t index) {
    return index == 0 || index == 1 ? waynet_module().icons[index] : nullptr;
}

// Runs from the last waynet's destructor with the count already 0, or directly while waynets are
// still live. In the second case the leak is reported and the count set to 0, so that later
// destructors do not release a second time.
void waynets_release() {
    WaynetModule& m = waynet_module();
    WaynetHooks* h = H();
    if (m.live_waynets != 0) {
        h->report_leak(m.live_waynets);
        m.live_waynets = 0;
    }
    // The marker is forgotten and not deleted, so the next show_first looks it up again.
    m.marker = nullptr;
    for (void*& icon : m.icons) {
        // The hook is called for null icons too, which is what the default new_icon leaves here.
        h->delete_object(icon);
        icon = nullptr;
    }
    for (auto& set : m.arrows) {
        for (void*& picture : set) {
            h->free_picture(picture);
            picture = nullptr;
        }
    }
    h->marker_image_use(nullptr);
}

void mcb_waynet_add_point(const ai::NodeRecord* record, const float* position) {
    if (record == nullptr || !record->arrange_given) return;
    WaynetModule& m = waynet_module();
    WaynetHooks* h = H();
    // The field-base waynet is made by the first record that gives an arrangement, and counted
    // like a loaded one because its destructor counts down.
    if (m.field_base_waynet == nullptr) {
        m.field_base_waynet = new McbWaynet(h->new_net_number(), "mcbwaynet");
        h->note_object(72, m.field_base_waynet);
        waynet_count_up();
    }
    McbWaynet* w = m.field_base_waynet;
    // A label already in the waynet is not added again, and case does not matter, so "A" after "a"
    // is dropped. Records without a label are not checked.
    if (record->aux_name && w->find_by_label(record->aux_name->c_str()) != nullptr) return;
    const float at[3] = {position[0], position[1], position[2]};
    w->table.push_back(new WaynetPoint(record->display_name ? record->display_name->c_str() : nullptr,
                                       record->aux_name ? record->aux_name->c_str() : nullptr, at, nullptr, 0,
                                       true, false, true, false, record->hidden));
}

void field_base_waynet_release() {
    WaynetModule& m = waynet_module();
    // The destructor takes a lent point out of the player's waynet first. Without a field-base
    // waynet the delete does nothing.
    delete m.field_base_waynet;
    m.field_base_waynet = nullptr;
}

// One key steps through three states: the first press switches to the field-base waynet for
// choosing, the second calls the bases to the chosen point, and a further press cancels. The state
// is not set back here; field_base_end_guidance returns it to 0.
void field_base_key(void* entity) {
    WaynetModule& m = waynet_module();
    McbWaynet* mcb = m.field_base_waynet;
    WaynetHooks* h = H();
    if (mcb == nullptr || h->field_bases_up() <= 0) return;
    switch (mcb->key_state) {
        case 2:
            h->cancel_field_bases();
            break;
        case 0: {
            if (!h->field_bases_idle()) {
                h->field_base_radio(3);
                break;
            }
            mcb->key_state = 1;
            mcb->saved_waynet = h->current_waynet();
            // The point is kept as a pointer and not as a place, and field_base_end_guidance looks
            // its place up again.
            mcb->saved_point = mcb->saved_waynet != nullptr
                                   ? mcb->saved_waynet->node_at(mcb->saved_waynet->current)
                                   : nullptr;
            mcb->added = nullptr;
            h->set_current_waynet(mcb);
            float p[3];
            h->position_of(entity, p);
            if (Waynet* now = h->current_waynet()) {
                qnet::Element* e = now->nearest_node(p);
                // Choosing starts at the point nearest the entity. If the nearest node is no
                // navigation point, the waynet's current node is selected again to bring the
                // marker to it.
                if (dynamic_cast<WaynetPoint*>(e) != nullptr)
                    now->select(now->index_of(e));
                else
                    now->select(now->current);
            }
            break;
        }
        case 1: {
            const bool current_is_mcb = h->current_waynet() == mcb;
            // With the fixes switch on, a call is refused while the field-base waynet stands on
            // something other than a navigation point, such as place 0, and the state stays at
            // choosing.
            const bool valid = !fixes_switch() || !current_is_mcb ||
                               dynamic_cast<WaynetPoint*>(mcb->node_at(mcb->current)) != nullptr;
            if (!valid) {
                h->field_base_radio(4);
                break;
            }
            // The state moves on before the bases are called, so a reset made during that call is
            // not overwritten afterwards.
            mcb->key_state = 2;
            h->call_field_bases(entity);
            if (h->current_waynet() == mcb) {
                qnet::Element* e =
                    mcb->current >= 0 && static_cast<std::size_t>(mcb->current) < mcb->table.size()
                        ? mcb->table[static_cast<std::size_t>(mcb->current)]
                        : nullptr;
                mcb->added = dynamic_cast<WaynetPoint*>(e);
                if (mcb->saved_waynet != nullptr && mcb->added != nullptr) {
                    // The chosen point is lent to the end of the player's waynet and selected
                    // there: a table of 5 grows to 6 and place 5 becomes current. The field-base
                    // waynet still owns it.
                    mcb->saved_waynet->table.push_back(mcb->added);
                    mcb->saved_waynet->select(static_cast<std::int32_t>(mcb->saved_waynet->table.size()) - 1);
                }
                h->set_current_waynet(mcb->saved_waynet);
            }
            break;
        }
        default:
            break;
    }
}

void field_base_end_guidance() {
    WaynetModule& m = waynet_module();
    McbWaynet* mcb = m.field_base_waynet;
    if (mcb == nullptr) return;
    WaynetHooks* h = H();
    // While the player is still choosing there is no loan to undo, so only the player's waynet is
    // put back.
    if (h->current_waynet() == mcb) {
        h->set_current_waynet(mcb->saved_waynet);
    } else if (Waynet* saved = mcb->saved_waynet) {
        // The earlier point is selected before the lent one is taken off, so the current index
        // leaves the last place while that place still exists.
        if (mcb->saved_point != nullptr) saved->select(saved->index_of(mcb->saved_point));
        if (mcb->added != nullptr && !saved->table.empty() && saved->table.back() == mcb->added)
            saved->table.pop_back();
    }
    // Hidden last, because the select above turns the marker on again.
    if (m.marker != nullptr) h->set_active(m.marker, false);
    mcb->added = nullptr;
    mcb->saved_point = nullptr;
    mcb->saved_waynet = nullptr;
    mcb->key_state = 0;
}

bool field_base_take_over(void* entity) {
    WaynetHooks* h = H();
    // Tested before the hooks below, so a null entity is not handed on to them.
    if (waynet_module().field_base_waynet == nullptr || h->field_bases_up() <= 0 || entity == nullptr)
        return false;
    void* mech = h->mech_of(entity);
    return mech != nullptr && h->take_field_bases(mech);
}

}  // namespace korv3
