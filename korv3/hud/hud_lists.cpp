/*
 * Fills fixed pools of text lines from what the HUD hooks answer and keeps them current frame by
 * frame. A layout call binds a list to a Hud and its vehicle; the weapons list then hands weapons
 * to its lines in rebuild, reads them in update_markers, and repeats that reading from tick while
 * something is still changing. Its rebuild also places the equipment list through the owning Hud,
 * so the two move together. Lists load the fonts and pictures and lend plain copies to their
 * lines, so the lines must go before the pictures. The objectives panel is printed anew whenever
 * it is shown.
 */
#include "korv3/hud/hud_lists.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "draxel/qreader/lookup.h"
#include "draxel/qtwod/host.h"
#include "draxel/qvideo/surface16.h"
#include "korv3/hud/hud.h"
#include "korv3/hud/message_panel.h"
#include "korv3/objectives/objectives.h"

namespace korv3 {

namespace {

// Indices into the fonts arrays of the lists and their lines; the order must match the names in
// load_fonts.
enum Font : std::uint8_t { kRed, kGreen, kYellow, kGrey };

bool is_hidden(const qtwod::Object2D& object) {
    return (object.flags & qtwod::kHidden) != 0;
}

// Without a current host the array is left as it was, which for the lists means the zeros of their
// member initialisers.
void load_fonts(std::int32_t* fonts) {
    qtwod::Host* host = qtwod::current_host();
    if (host == nullptr) return;
    const char* names[4] = {"wepstring_red", "wepstring_green", "wepstring_yellow", "wepstring_grey"};
    for (int i = 0; i < 4; ++i) fonts[i] = host->font_by_name(names[i]);
}

// Pictures by name, released last first.
void load_lights(qimg::Image** lights, const char* const* names) {
    // The caller's arrays must hold three entries. With no host the pointers keep the null they
    // were initialised with, and release_pictures later skips them.
    qtwod::Host* host = qtwod::current_host();
    if (host == nullptr) return;
    for (int i = 0; i < 3; ++i) lights[i] = host->load_image(names[i]);
}

// Each entry is nulled once handled, so a second call releases nothing twice. With no current host
// the entries are left untouched.
void release_pictures(qimg::Image** pictures, int count) {
    qtwod::Host* host = qtwod::current_host();
    if (host == nullptr) return;
    for (int i = count - 1; i >= 0; --i) {
        if (pictures[i] != nullptr) host->release_image(pictures[i]);
        pictures[i] = nullptr;
    }
}

// Counts bytes, not letters; a text of exactly `most` bytes passes unchanged.
std::string cut(std::string text, std::size_t most) {
    if (text.size() > most) text.resize(most);
    return text;
}

}  // namespace

// ---- Weapon lines.

HudWeaponLine::HudWeaponLine() {
    for (HudText* text : {&fill_label, &name_text, &ammo_text}) text->set_font("mech_string", 0, 0);
    ammo_text.align = 2;
    hide();
}

HudWeaponLine::~HudWeaponLine() {
    // The slider shows the texts' pictures; the texts free them.
    fill_picture = nullptr;
    rest_picture = nullptr;
    use_picture(nullptr);
}

void HudWeaponLine::all_fonts(std::int32_t font) {
    for (HudText* text : {&fill_label, &name_text, &ammo_text}) text->select_font_forced(font);
    // A font brings its own alignment; the ammunition stays right-aligned
    // at its place, left of the light.
    ammo_text.align = 2;
}

// A ready line is green with a red fill label, so the slider's two pictures of the same name
// differ in colour. A line that is not ready has one colour throughout: grey when destroyed, else
// yellow.
void HudWeaponLine::choose_fonts() {
    if (ready != 0) {
        all_fonts(fonts[kGreen]);
        // Must follow all_fonts, which would otherwise turn the fill label green again.
        fill_label.select_font_forced(fonts[kRed]);
    } else {
        all_fonts(fonts[destroyed != 0 ? kGrey : kYellow]);
    }
}

// Reads the weapon's state into the line and swaps fonts where it changed; the texts themselves
// are laid out later, in tick. The answer decides whether update_markers asks for another pass
// next frame. A line without a weapon hides itself and asks for none.
bool HudWeaponLine::refresh(qimg::Image* marker_picture) {
    HudHooks& hooks = hud_hooks();
    if (weapon == nullptr) {
        hide();
        return false;
    }
    hooks.weapon_refresh(weapon);
    // The clamp also serves the comparison at the end: a recharge of 1.2 becomes 1.0 and counts as
    // charged, where the raw value would keep the list reading for ever.
    const float r = std::clamp(hooks.weapon_recharge(weapon), 0.0f, 1.0f);
    set_value(r);
    const float d = hooks.weapon_damage(weapon);
    // Both limits are exclusive: 0.5 is still green (0), 0.8 still yellow (1), and 0.81 is red
    // (2). The indices follow this list's picture order, which is the reverse of the equipment
    // list's.
    light_index = d > 0.8f ? 2 : d > 0.5f ? 1 : 0;
    // Damage of exactly 1.0 is the destroyed state, so such a weapon is never asked whether it is
    // ready.
    bool now_ready = d != 1.0f ? hooks.weapon_ready(weapon) : false;
    marker.use_picture(marker_picture);
    const std::int32_t a = hooks.weapon_ammo(weapon);
    if (a != shown_ammo) {
        shown_ammo = a;
        char text[16];
        std::snprintf(text, sizeof text, "%3d", a);
        ammo_text.set_text(text);
    }
    // Zero rounds overrules the weapon's own readiness. A count of -1 does not, so a weapon that
    // reports no count can still be ready.
    if (a == 0) now_ready = false;
    const std::uint8_t now_destroyed = d == 1.0f ? 1 : 0;
    // Fonts are chosen again only when a flag flips, which spares a new text layout on frames
    // where just the recharge moves.
    if ((now_ready ? 1 : 0) != ready || now_destroyed != destroyed) {
        ready = now_ready ? 1 : 0;
        destroyed = now_destroyed;
        choose_fonts();
        relayout = 1;
    }
    light.use_picture(lights[light_index]);
    return r != 1.0f;
}

void HudWeaponLine::tick(float dt) {
    if (is_hidden(*this)) return;
    // The order matters: each text is laid out before its picture is read, since the slider
    // borrows those pictures. The stored value is then set again for the new pair. Whoever changes
    // a name or font must set relayout, or the slider keeps showing the old pictures.
    if (relayout != 0) {
        name_text.layout();
        rest_picture = name_text.picture;
        use_picture(name_text.picture);
        fill_label.layout();
        fill_picture = fill_label.picture;
        set_value(value);
        relayout = 0;
    }
    qtwod::Slider::tick(dt);
    // A count of -1 stands for no ammunition to show, so its text is left out of the frame.
    if (shown_ammo != -1) ammo_text.tick(dt);
    light.tick(dt);
    marker.tick(dt);
}

// ---- The weapons list.

HudWeapons::HudWeapons() {
    // The order is the meaning of HudWeaponLine::light_index: 0 green, 1 yellow, 2 red.
    const char* names[3] = {"hud_light_green", "hud_light_yellow", "hud_light_red"};
    load_lights(lights, names);
    load_fonts(fonts);
    if (qtwod::Host* host = qtwod::current_host(); host != nullptr) {
        select_picture = host->load_image("hud_weapon_select");
        chain_picture = host->load_image("hud_weapon_chain");
    }
    for (auto& line : lines) {
        line = std::make_unique<HudWeaponLine>();
        // The lines get copies of the handles and pointers; the list remains the one that releases
        // the pictures.
        std::copy(std::begin(fonts), std::end(fonts), line->fonts);
        std::copy(std::begin(lights), std::end(lights), line->lights);
    }
    background.set_fill(qvid::pack_rgb16(0, 64, 0));
    bracket.colour = qvid::pack_rgb16(1, 162, 31);
    bracket.hide();
    // Comes last because move_to walks the lines and hands them the yellow font, so both must
    // exist by now.
    move_to(530, 30);
}

HudWeapons::~HudWeapons() {
    // The lines' lights and markers still point at the pictures released below, so the lines are
    // destroyed first.
    for (auto& line : lines) line.reset();
    qimg::Image* markers[2] = {select_picture, chain_picture};
    release_pictures(markers, 2);
    release_pictures(lights, 3);
}

void HudWeapons::move_to(std::int32_t x, std::int32_t y) {
    qtwod::Object2D::move_to(x, y);
    for (std::int32_t i = 0; i < kListLines; ++i) {
        HudWeaponLine& line = *lines[i];
        const std::int32_t yi = y + 10 * i;
        line.move_to(x, yi);
        line.ammo_text.move_to(x + width - 15, yi);
        line.light.move_to(x + width - 9, yi + 1);
        line.marker.move_to(x - 10, yi + 2);
        line.weapon = nullptr;
        line.ready = 0;
        line.destroyed = 0;
        line.shown_ammo = 0;
        line.all_fonts(fonts[kYellow]);
        line.relayout = 1;
    }
}

void HudWeapons::layout(Hud* hud) {
    next_weapon = nullptr;
    if (hud == nullptr || hud->vehicle == nullptr) {
        owner = nullptr;
        groups = nullptr;
        return;
    }
    // Without this section the list keeps its present place and width.
    if (const qrdr::Node* section = qrdr::find_value(hud->layout_section, "WEAPONS"); section != nullptr) {
        // Read before move_to, which derives the ammunition and light columns from the width.
        hud_layout_int(section, "width", &width);
        std::int32_t xy[2] = {0, 0};
        if (hud_layout_int2(section, "position", xy)) {
            if (HudAnchor anchor = hud->anchor_for("WEAPONS"); anchor) anchor("position", xy);
            move_to(xy[0], xy[1]);
        }
    }
    owner = hud;
    groups = hud_hooks().weapon_groups(hud->vehicle);
    for (auto& line : lines) {
        line->hide();
        line->refresh(nullptr);
        line->weapon = nullptr;
    }
    // rebuild refreshes its lines with no marker and clears next_weapon, so update_markers has to
    // follow it to supply both.
    rebuild();
    update_markers();
}

std::uint32_t HudWeapons::show(float time) {
    const std::uint32_t f = qtwod::Object2D::show(time);
    markers_dirty = 1;
    rebuild();
    update_markers();
    return f;
}

void HudWeapons::hide() {
    qtwod::Object2D::hide();
    markers_dirty = 0;
}

// With groups null, tick returns before it touches a line and the loop in rebuild takes no group.
void HudWeapons::let_go() {
    owner = nullptr;
    groups = nullptr;
    next_weapon = nullptr;
    for (auto& line : lines) {
        line->weapon = nullptr;
        line->hide();
    }
}

void HudWeapons::groups_changed() {
    rebuild();
    update_markers();
}

void HudWeapons::rebuild() {
    HudHooks& hooks = hud_hooks();
    const std::int32_t sel = hooks.selected_group(groups);
    const std::int32_t x = x_;
    std::int32_t y = y_;
    bracket.hide();
    next_weapon = nullptr;
    std::int32_t e = 0;
    for (std::int32_t i = 0; i < 5 && groups != nullptr; ++i) {
        WeaponGroup* g = hooks.group_at(groups, i);
        if (g == nullptr) continue;
        const std::int32_t size = hooks.group_size(g);
        if (size <= 0) continue;
        const std::int32_t bottom = y + 10 * size;
        if (i == sel) {
            // Four points make a bracket open to the right. A selected group of two lines at 530,
            // 30 gives 541,30 then 519,30 then 519,50 then 541,50.
            bracket.set_point(0, x + 11, y);
            bracket.set_point(1, x - 11, y);
            bracket.set_point(2, x - 11, bottom);
            bracket.set_point(3, x + 11, bottom);
            bracket.count = 4;
            bracket.show(-1.0f);
        }
        // Differs from the old game: a group larger than the lines left wrote
        // past the sixteenth line; the lines end the list.
        for (std::int32_t j = 0; j < size && e + j < kListLines; ++j) {
            HudWeaponLine& line = *lines[e + j];
            line.weapon = hooks.group_weapon(g, j);
            line.show(-1.0f);
            if (line.weapon != nullptr) {
                const char* name = hooks.weapon_name(line.weapon);
                // Both labels carry the same words, so the slider's fill and rest pictures differ
                // only in font.
                line.fill_label.set_text(name);
                line.name_text.set_text(name);
                line.choose_fonts();
                line.relayout = 1;
            } else {
                // A null weapon still uses up its line; the row stays as a gap, and update_markers
                // passes over it because it is hidden.
                line.hide();
            }
            line.refresh(nullptr);
        }
        y = bottom;
        e = std::min(e + size, kListLines);
    }
    for (std::int32_t i = e; i < kListLines; ++i) lines[i]->hide();
    background.move_to(x_, y_);
    background.resize(width, 10 * e);
    if (owner != nullptr) {
        // Done at each rebuild because the list's height may have changed. Five lines pass a gap
        // of 56, which is the list's 50 pixels and 6 more; place ignores the gap when the
        // equipment stands to the left.
        owner->equipment.place(x_, y_, 10 * e + 6);
        // A lock held for the former groups is let go as soon as the hook answers that these
        // groups need none.
        if (!hooks.group_needs_lock(groups)) {
            owner->reticle.drop_lock();
            hooks.mech_sound_switch(0, 0);
            hooks.mech_sound_switch(12, 0);
        }
    }
    background.show(-1.0f);
    // The refreshes above took the markers off, so the next tick must put them back even if the
    // caller does not.
    markers_dirty = 1;
}

// Walks the visible lines in order, giving each its marker and finding the weapon that follows the
// current one. With A, B, C listed and B current, next_weapon is C; with C current it wraps round
// to A.
void HudWeapons::update_markers() {
    HudHooks& hooks = hud_hooks();
    const std::int32_t sel = hooks.selected_group(groups);
    // Cleared before the walk and set again by any line still recharging, so tick keeps calling
    // until the whole list is charged.
    markers_dirty = 0;
    next_weapon = nullptr;
    Weapon* cur = hooks.current_weapon(groups);
    const std::int32_t mode = hooks.fire_mode(groups);
    bool previous_held_cur = false;
    Weapon* first = nullptr;
    for (auto& line_ptr : lines) {
        HudWeaponLine& line = *line_ptr;
        if (is_hidden(line)) continue;
        Weapon* w = line.weapon;
        if (first == nullptr) first = w;
        // Tests what the line before held, so it must run before previous_held_cur is updated. If
        // the current weapon is listed twice, the weapon after its later line wins.
        if (previous_held_cur && cur != nullptr) next_weapon = w;
        previous_held_cur = w != nullptr && w == cur;
        qimg::Image* marker = nullptr;
        if (sel >= 0 && w != nullptr && hooks.weapon_group_number(w) == sel) {
            // In mode 0 the current weapon gets the select picture and the rest of its group the
            // chain picture; in mode 2 the whole group gets the select picture; in other modes the
            // current weapon alone does. Weapons outside the selected group get none.
            if (mode == 0) {
                marker = w == cur ? select_picture : chain_picture;
            } else if (mode == 2) {
                marker = select_picture;
            } else if (w == cur) {
                marker = select_picture;
            }
        }
        if (line.refresh(marker)) markers_dirty = 1;
    }
    // Covers both the wrap after the last line and the case of no current weapon. It may still be
    // null when the first line is empty.
    if (next_weapon == nullptr) next_weapon = lines[0]->weapon;
}

void HudWeapons::tick(float dt) {
    if (is_hidden(*this) || groups == nullptr) return;
    // A shot fired marks the HUD (the weapons' fire callback); the lines
    // then read their weapons again, so that the rounds a shot spent and the
    // recharge or discharge it began show from its frame on. Until then a
    // list whose weapons were all charged read nothing more.
    if (owner != nullptr && owner->weapons_changed != 0) {
        owner->weapons_changed = 0;
        markers_dirty = 1;
    }
    if (markers_dirty != 0) update_markers();
    // With 3D hardware a background whose alpha is not 255 is not ticked here. The equipment and
    // objectives lists make the same test, so a change belongs in all three.
    if (!hud_hardware_3d() || background.alpha == 255) background.tick(dt);
    for (auto& line : lines) line->tick(dt);
    bracket.tick(dt);
    qtwod::Object2D::tick(dt);
}

// ---- Equipment lines.

HudEquipLine::HudEquipLine() {
    set_font("mech_string", 0, 0);
    count_text.set_font("mech_string", 0, 0);
    count_text.align = 2;
}

// Shows one item of kind k, or hides the line for -1. Kinds 12 and 0 take their light from the
// vehicle's state; other kinds are listed with a green light.
void HudEquipLine::set(VehicleRecord* vehicle, std::int32_t k) {
    HudHooks& hooks = hud_hooks();
    if (k == -1) {
        hide();
        return;
    }
    show(-1.0f);
    if (k == 12) {
        const bool on = hooks.mech_value(vehicle, 1396) != 0.0f;
        light_index = on ? 2 : 1;
        select_font_forced(fonts[on ? kGreen : kYellow]);
    } else if (k == 0) {
        std::uint8_t byte = 0;
        std::int32_t count = 0;
        // Three outcomes: no record gives a red light and grey text, a record with its low bit
        // clear gives yellow, and one with it set gives green. A byte of 3 is therefore green and
        // a byte of 2 yellow.
        if (hooks.linked_record(vehicle, &byte, &count)) {
            const bool on = (byte & 1u) != 0;
            light_index = on ? 2 : 1;
            select_font_forced(fonts[on ? kGreen : kYellow]);
            char words[16];
            std::snprintf(words, sizeof words, "%d", count);
            count_text.set_text(words);
            count_text.show(-1.0f);
        } else {
            light_index = 0;
            select_font_forced(fonts[kGrey]);
        }
    } else {
        light_index = 2;
        count_text.hide();
    }
    light.use_picture(lights[light_index]);
    // The name is fetched only when the kind changes. place and layout put kind back to -1, which
    // makes the next call fetch it again.
    if (k != kind) {
        set_text(hooks.group_name(k));
        select_font_forced(fonts[kGreen]);
        kind = k;
    }
}

void HudEquipLine::tick(float dt) {
    qtwod::Text::tick(dt);
    light.tick(dt);
    count_text.tick(dt);
}

// ---- The equipment list.

HudEquipment::HudEquipment() {
    // Runs from red to green, against the weapons list's green to red, so a light index must not
    // be carried from one list to the other.
    const char* names[3] = {"hud_light_red", "hud_light_yellow", "hud_light_green"};
    load_lights(lights, names);
    load_fonts(fonts);
    for (auto& line : lines) {
        line = std::make_unique<HudEquipLine>();
        std::copy(std::begin(fonts), std::end(fonts), line->fonts);
        std::copy(std::begin(lights), std::end(lights), line->lights);
    }
    background.set_fill(qvid::pack_rgb16(0, 64, 0));
    place(530, 30, 0);
    show(-1.0f);
}

HudEquipment::~HudEquipment() {
    for (auto& line : lines) line.reset();
    release_pictures(lights, 3);
}

// When both lists fit in one column the equipment goes `gap` below y, else to the left at the same
// height. For 530, 30 with width 110 and gap 56 that is 530, 86 or 405, 30.
void HudEquipment::place(std::int32_t x, std::int32_t y, std::int32_t gap) {
    const std::int32_t px = fits != 0 ? x : x - width - 15;
    const std::int32_t py = fits != 0 ? y + gap : y;
    // The weapons list calls this at each rebuild; an unchanged place must not reset the lines'
    // kinds. The placed flag lets the first call through whatever the coordinates.
    if (placed && px == x_ && py == y_) return;
    placed = true;
    qtwod::Object2D::move_to(px, py);
    background.move_to(px, py);
    for (std::int32_t i = 0; i < kListLines; ++i) {
        HudEquipLine& line = *lines[i];
        const std::int32_t yi = py + 10 * i;
        line.move_to(px, yi);
        line.count_text.move_to(px + width - 15, yi);
        line.light.move_to(px + width - 9, yi + 1);
        line.kind = -1;
        line.flags &= qtwod::kHidden;
    }
}

void HudEquipment::layout(Hud* hud) {
    if (hud == nullptr || hud->vehicle == nullptr) {
        owner = nullptr;
        return;
    }
    HudHooks& hooks = hud_hooks();
    if (const qrdr::Node* section = qrdr::find_value(hud->layout_section, "EQUIPMENT"); section != nullptr) {
        hud_layout_int(section, "width", &width);
        std::int32_t xy[2] = {0, 0};
        if (hud_layout_int2(section, "position", xy)) {
            if (HudAnchor anchor = hud->anchor_for("EQUIPMENT"); anchor) anchor("position", xy);
            place(xy[0], xy[1], 0);
        }
    }
    owner = hud;
    for (auto& line : lines) line->kind = -1;
    background.set_fill(qvid::pack_rgb16(0, 64, 0));
    background.set_alpha(hud_hardware_3d() ? 0.6f : 1.0f);
    std::int32_t total = hooks.weapon_total(hooks.weapon_groups(hud->vehicle));
    // A negative count adds nothing, so it cannot make the total look smaller than the lines
    // needed.
    for (const std::int32_t kind : kEquipmentKinds) total += std::max(0, hooks.equipment_count(hud->vehicle, kind));
    // Weapons and equipment together may fill 16 lines and still share a column; the 17th sends
    // the equipment to the left. place reads this flag.
    fits = total < 17 ? 1 : 0;
}

// Gives each item its own line, so a count of 3 makes three lines of that kind, in the order of
// kEquipmentKinds. Items beyond the sixteenth line are dropped.
void HudEquipment::refresh() {
    if (owner == nullptr || owner->vehicle == nullptr) {
        hide();
        return;
    }
    HudHooks& hooks = hud_hooks();
    VehicleRecord* vehicle = owner->vehicle;
    std::int32_t a = 0;
    for (const std::int32_t kind : kEquipmentKinds) {
        if (a >= kListLines) break;
        const std::int32_t n = hooks.equipment_count(vehicle, kind);
        for (std::int32_t given = 0; given < n && a < kListLines; ++given) lines[a++]->set(vehicle, kind);
    }
    if (a >= kListLines) {
        show(-1.0f);
        // Sixteen lines at the 11 pixels a line used below; a full list has no spare lines to
        // hide.
        background.resize(width, 176);
    } else if (a == 0) {
        hide();
    } else {
        show(-1.0f);
        for (std::int32_t i = a; i < kListLines; ++i) lines[i]->set(vehicle, -1);
        background.resize(width, 11 * a);
    }
}

void HudEquipment::tick(float dt) {
    if (is_hidden(*this)) return;
    if (!hud_hardware_3d() || background.alpha == 255) background.tick(dt);
    for (auto& line : lines) {
        // refresh fills the lines from the top, so the first hidden one ends the list.
        if (is_hidden(*line)) break;
        line->tick(dt);
    }
    qtwod::Object2D::tick(dt);
}

// ---- The objectives list.

HudObjectives::HudObjectives() : qtwod::TextBox(kLines), status(kLines) {
    background.set_fill(qvid::pack_rgb16(0, 64, 0));
    background.show(-1.0f);
    if (qtwod::Host* host = qtwod::current_host(); host != nullptr) {
        title_font = host->font_by_name("rtobjective_title");
        complete_font = host->font_by_name("rtobjective_complete");
        incomplete_font = host->font_by_name("rtobjective_incomplete");
        score_font = host->font_by_name("rt_mp_scores");
    }
    select_font(title_font, true);
    status.select_font(title_font, true);
    hide();
}

HudObjectives::~HudObjectives() = default;

void HudObjectives::move_to(std::int32_t x, std::int32_t y) {
    qtwod::TextBox::move_to(x, y);
    // The status column starts 260 pixels into a background 320 wide.
    status.move_to(x + 260, y);
}

void HudObjectives::tick(float dt) {
    if (hidden()) return;
    if (!hud_hardware_3d() || background.alpha == 255) background.tick(dt);
    qtwod::TextBox::tick(dt);
    status.tick(dt);
}

std::uint32_t HudObjectives::show(float time) {
    const std::uint32_t f = qtwod::TextBox::show(time);
    status.show(time);
    // The text is not kept up to date while the panel is hidden, so each show prints it again from
    // the mission's present state.
    virirod();
    return f;
}

void HudObjectives::hide() {
    qtwod::TextBox::hide();
    status.hide();
}

void HudObjectives::print_line(const std::string& words) {
    // Differs from the old game: objective texts and score lines went in as
    // the format itself, so a "%" in a mission's text read stray arguments.
    print("%s", words.c_str());
    // Keeps both columns on the same row; without it later status words would stand beside the
    // wrong objective.
    status.print("%s", "");
}

std::vector<std::string> HudObjectives::texts() {
    std::vector<std::string> all;
    for (auto& line : lines) {
        if ((line->flags & qtwod::kHidden) != 0) continue;
        const char* words = line->laid();
        if (words != nullptr && words[0] != '\0') all.emplace_back(words);
    }
    return all;
}

// Joins a description and the formatted name of a nav handle with two spaces, cut to 63 bytes. A
// description of 60 bytes leaves room for one byte of the name. With handle 0 the description is
// returned whole.
std::string HudObjectives::describe(std::uint32_t handle, const char* description) {
    HudHooks& hooks = hud_hooks();
    if (handle == 0) return description != nullptr ? description : "";
    const char* name = hooks.nav_name(handle);
    const char* args[1] = {name != nullptr ? name : ""};
    const char* formatted = hooks.format_text(512, args);
    const std::string t = cut(formatted != nullptr ? formatted : "", 63);
    if (description != nullptr && description[0] != '\0') return cut(std::string(description) + "  " + t, 63);
    return t;
}

// Prints title, primary, secondary, final and fail groups, then the closing lines, from one
// reading of mission_info. The final group appears once the primary group is met, and the fail
// group once it is met itself. line_count is kept beside the printing because it sets the
// background's height at the end.
void HudObjectives::virirod() {
    HudHooks& hooks = hud_hooks();
    const MissionInfo info = hooks.mission_info();
    const auto* record = static_cast<const Objectives*>(info.objectives);
    const ObjectiveGroup* primary = record != nullptr ? record->primary : nullptr;
    const ObjectiveGroup* secondary = record != nullptr ? record->secondary : nullptr;
    const ObjectiveGroup* final_group =
        record != nullptr && primary != nullptr && primary->met ? record->final : nullptr;
    const ObjectiveGroup* fail = record != nullptr && record->fail != nullptr && record->fail->met ? record->fail
                                                                                                  : nullptr;
    const std::int32_t line_h = line_height();
    line_count = 0;
    clear();
    status.clear();
    bool all_met = true;
    auto text_of = [&](std::int32_t id) -> std::string {
        const char* t = hooks.game_text(id);
        return t != nullptr ? t : "";
    };
    auto format = [&](std::int32_t id, const char* arg) -> std::string {
        const char* args[1] = {arg};
        const char* t = hooks.format_text(id, args);
        return t != nullptr ? t : "";
    };
    auto fill_number = [&](std::int32_t id, std::int32_t value) {
        char number[16];
        std::snprintf(number, sizeof number, "%d", value);
        return format(id, number);
    };
    auto emit = [&](const std::string& words) {
        print_line(words);
        ++line_count;
    };
    auto set_fonts = [&](std::int32_t chosen) {
        select_font(chosen, true);
        status.select_font(chosen, true);
    };
    auto list_group = [&](const ObjectiveGroup& group, bool counts) {
        for (const auto& child : group.children) {
            const Objective& objective = *child;
            // Counted before the visibility test, so an unmet objective the player cannot see
            // still holds back the completion lines. Secondary objectives are listed with counts
            // false and never do.
            if (counts && !objective.met) all_met = false;
            if (!objective.visible) continue;
            const std::string words = describe(objective.nav, objective.desc ? objective.desc->c_str() : nullptr);
            if (words.empty()) continue;
            const std::int32_t chosen = objective.met ? complete_font : incomplete_font;
            bool first = true;
            std::size_t start = 0;
            // Breaks the words at newlines: "A\nB" gives "A" from 0, "B" from 2, and stops when
            // start reaches 4. A trailing newline yields one empty piece, which is skipped. Only
            // the first piece gets a status word.
            while (start <= words.size()) {
                const std::size_t end = std::min(words.find('\n', start), words.size());
                const std::string piece = words.substr(start, end - start);
                start = end + 1;
                if (piece.empty()) continue;
                print("%s", piece.c_str());
                status.print("%s", first ? text_of(objective.met ? 559 : 560).c_str() : "");
                // Colours just the row printed last; the boxes' own font stays in force for the
                // headers that follow.
                current_line().select_font_forced(chosen);
                status.current_line().select_font_forced(chosen);
                first = false;
                ++line_count;
            }
        }
    };
    auto description = [](const ObjectiveGroup* group) -> std::string {
        return group != nullptr && group->desc ? *group->desc : std::string();
    };

    // The title.
    if (record != nullptr && record->desc && !record->desc->empty()) {
        emit(*record->desc);
    } else {
        switch (info.engine_mode) {
        case 1:
            emit(fill_number(375, info.value_a));
            break;
        case 2: {
            std::string title;
            if (info.net_game != nullptr) {
                char team[16];
                std::snprintf(team, sizeof team, "%d", info.value_a);
                const char* args[2] = {team, ""};
                const char* t = hooks.format_text(561, args);
                title = t != nullptr ? t : "";
            } else {
                title = fill_number(562, info.value_a);
            }
            if (!title.empty()) print_line(title);
            ++line_count;
            break;
        }
        case 3:
            // Changes the font of both columns for what is printed afterwards, not just for these
            // two headings.
            set_fonts(score_font);
            emit(text_of(3541));
            emit(text_of(3542));
            break;
        case 4:
            emit(format(563, ""));
            break;
        default:
            break;
        }
    }
    if (primary != nullptr && !primary->children.empty()) {
        const std::string header = description(primary);
        if (!header.empty()) {
            emit(header);
        } else if (info.engine_mode == 4) {
            emit(text_of(565));
        } else if (info.engine_mode != 2) {
            emit(fill_number(566, info.value_a));
        }
        list_group(*primary, true);
    }
    if (secondary != nullptr && !secondary->children.empty()) {
        const std::string header = description(secondary);
        emit(header.empty() ? text_of(567) : header);
        list_group(*secondary, false);
    }
    if (final_group != nullptr && !final_group->children.empty()) {
        emit(description(final_group));
        list_group(*final_group, true);
    }
    const bool score_board = hooks.has_score_board();
    if (fail != nullptr && !fail->children.empty() && !score_board) {
        emit("");
        const std::string header = description(fail);
        emit(header.empty() ? text_of(568) : header);
        for (const auto& child : fail->children) {
            // Of the fail group only the conditions that came true are named.
            if (!child->met || !child->visible || !child->desc || child->desc->empty()) continue;
            print("%s", child->desc->c_str());
            current_line().select_font_forced(complete_font);
            status.current_line().select_font_forced(complete_font);
            ++line_count;
        }
    }
    const std::string key = hooks.command_key_name(113);
    // The order sets the precedence: a score board replaces the failure lines, and failure
    // replaces completion, even when the counted objectives are met.
    if (score_board) {
        set_fonts(score_font);
        for (const std::string& line : hooks.score_lines()) emit(line);
    } else if (info.failed != 0) {
        print_line("");
        print_line(text_of(569));
        print_line(format(570, key.c_str()));
        line_count += 4;
    } else if (all_met) {
        print_line("");
        print_line(text_of(571));
        print_line(format(570, key.c_str()));
        line_count += 3;
    }
    emit(format(572, hooks.command_key_name(67).c_str()));
    background.resize(320, line_count * line_h);
}

// Stands the panel one pixel above the message panel, using the height the last print gave the
// background. With the message panel at y 400 and a height of 120, the top lands at 279.
void HudObjectives::follow_message_panel() {
    if (hidden()) return;
    std::int32_t mx = 0;
    std::int32_t my = 0;
    message_panel_position(&mx, &my);
    move_to(mx, my - background.bounds_rect[3] + background.bounds_rect[1] - 1);
    // Follows the move above because it reads the new x_ and y_; the background begins 4 pixels
    // left of the text.
    background.move_to(x_ - 4, y_);
}

}  // namespace korv3
