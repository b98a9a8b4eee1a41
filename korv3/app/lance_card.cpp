/*
 * Keeps the pictures, names and texts of the mech buttons, lance cards and rank icons in step with
 * the chassis, vehicle or score they are given. The pictures come from the current two-dimensional
 * host by a built name and are released when replaced; a picture on display is taken off the
 * widget before its release. The name text and the underline are members that a dialog may also
 * list, so the destructors take them out of it.
 */
#include "korv3/app/lance_card.h"

#include <cstdio>
#include <utility>

#include "draxel/qreader/lookup.h"
#include "draxel/qtwod/host.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/mechtables/mech_tables.h"

namespace korv3 {

namespace {

constexpr const char* kColours[4] = {"red", "green", "yellow", "grey"};
constexpr std::int32_t kRankTexts = 472;
constexpr std::int32_t kGreen = 1;

}  // namespace

// Index 1 and the name "abc" give "icon_abc_green". A negative index, like one above 3, leaves the
// name ending in "_".
std::string chassis_picture_name(const char* name, std::int32_t colour) {
    std::string out = "icon_";
    out += name != nullptr ? name : "(null)";
    out += "_";
    if (colour >= 0 && colour < 4) out += kColours[colour];
    return out;
}

const char* chassis_name(std::int32_t chassis) {
    return mech_valid(chassis) ? mech_key(chassis) : nullptr;
}

MechButton::MechButton(GameEngine* facade, std::int32_t command_id, ChassisText key, ChassisText name)
    : HelpButton(facade, command_id), key_text(std::move(key)), name_of(std::move(name)) {
    name_text.hide();
}

std::string MechButton::key_of(std::int32_t index) const {
    if (key_text) return key_text(index);
    const char* name = chassis_name(index);
    return name != nullptr ? name : "";
}

std::uint32_t MechButton::show(float time) {
    const std::uint32_t shown = HelpButton::show(time);
    if (name_shown) show_name(true);
    return shown;
}

void MechButton::hide() {
    HelpButton::hide();
    // Leaves name_shown as it is, so that show() can bring the name back with the button.
    name_text.hide();
}

void MechButton::set_chassis(std::int32_t new_chassis, bool on, qtwod::Image* glow) {
    if (new_chassis != chassis) {
        chassis = new_chassis;
        // Index 19 counts as no mech just like a negative one: the pictures stay and the name
        // goes.
        if (new_chassis >= 0 && new_chassis != kNoMech) {
            qtwod::Host* host = qtwod::current_host();
            const std::string base = "icon_" + key_of(new_chassis) + "_";
            qimg::Image* made[3] = {host->load_image((base + "green").c_str()),
                                    host->load_image((base + "grey").c_str()),
                                    host->load_image((base + "red").c_str())};
            // The pictures given up: each of the old three once, unless the
            // rollover picture still uses it.
            qimg::Image* old[3] = {normal_picture, disabled_picture, activate_picture};
            // Detaches the picture on display if it is one of the three about to be given up.
            if (picture == old[0] || picture == old[1] || picture == old[2]) use_picture(nullptr);
            for (int i = 0; i < 3; ++i) {
                bool keep = old[i] == nullptr || old[i] == rollover_picture;
                // Compares with the earlier entries, so that a picture serving two states is
                // released once: if normal and disabled are the same, the second pass keeps it.
                for (int j = 0; j < i; ++j) keep = keep || old[j] == old[i];
                if (!keep) host->release_image(old[i]);
            }
            normal_picture = made[0];
            disabled_picture = made[1];
            activate_picture = made[2];
            use_picture(enabled != 0 ? normal_picture : disabled_picture);
            show_name((flags & qtwod::kHidden) == 0);
        } else {
            show_name(false);
        }
    }
    set_lit(on, glow);
}

MechButton::~MechButton() {
    // The dialog holds a pointer to this member, which ends with the button.
    if (name_text.owner != nullptr) name_text.owner->remove(&name_text);
}

bool MechButton::read_layout(const qrdr::Node* entry, qtwod::Dialog* d) {
    const bool read = HelpButton::read_layout(entry, d);
    name_text.select_font_forced(qtwod::current_host()->font_by_name("lab_small_white"));
    // The owner test keeps a second reading of the layout from adding the text twice.
    if (d != nullptr && name_text.owner == nullptr) d->add(&name_text);
    return read;
}

void MechButton::show_name(bool on) {
    name_shown = on;
    if (!on) {
        name_text.hide();
        return;
    }
    // The caller's name source goes first; without one the text is the same key that names the
    // pictures.
    const std::string name = name_of ? name_of(chassis) : key_of(chassis);
    name_text.set_text(name.c_str());
    name_text.move_to(x_, y_ + picture_height());
    name_text.show(-1.0f);
}

void MechButton::set_picture(std::int32_t index, std::int32_t colour) {
    qtwod::Host* host = qtwod::current_host();
    if (normal_picture != nullptr) {
        if (picture == normal_picture) use_picture(nullptr);
        (void)host->release_image(normal_picture);
        normal_picture = nullptr;
    }
    // An index without a valid chassis yields a null name here, which turns into "(null)" in the
    // picture's name.
    normal_picture = host->load_image(chassis_picture_name(chassis_name(index), colour).c_str());
    use_picture(normal_picture);
    chassis = index;
}

LanceCard::~LanceCard() {
    if (underline.owner != nullptr) underline.owner->remove(&underline);
}

void LanceCard::tick(float dt) {
    if ((flags & qtwod::kHidden) != 0) return;
    MechButton::tick(dt);
    if (underline_shown) underline.tick(dt);
    if (diagram) diagram->tick(dt);
}

bool LanceCard::read_layout(const qrdr::Node* entry, qtwod::Dialog* d) {
    const bool read = MechButton::read_layout(entry, d);
    if (const qrdr::Node* htal = qrdr::find_value(entry, "HTAL")) {
        std::int32_t pos[2] = {0, 0};
        std::int32_t height = 0;
        std::int32_t width = 0;
        std::int32_t space = 0;
        (void)qrdr::get_int2(htal, "pos", pos);
        (void)qrdr::get_int(htal, "height", &height);
        (void)qrdr::get_int(htal, "width", &width);
        (void)qrdr::get_int(htal, "space", &space);
        GameEngine* facade = engine;
        // The diagram is placed relative to the card, whose own position the base class's reading
        // has to supply first. The text source copies the engine pointer instead of holding the
        // card.
        diagram = std::make_unique<LanceDisplay>(
            x_ + pos[0], y_ + pos[1], height, width, space,
            [facade](std::int32_t row) { return facade != nullptr ? facade->text_of_id(3899 + row) : ""; });
    }
    return read;
}

void LanceCard::set_vehicle(std::uint32_t handle) {
    vehicle = handle;
    if (handle == 0 || !diagram) return;
    MechStatusRecord record;
    // The result is not looked at: without a status source, or when it finds nothing, the diagram
    // and picture are filled from the record as it then stands.
    if (status) (void)status(handle, record);
    diagram->place(record);
    diagram->set_fractions(record);
    set_picture(record.chassis, kGreen);
}

std::int32_t RankIcon::set_score(std::int32_t score) {
    const std::int32_t rank = debrief_rank(score);
    char name[32];
    std::snprintf(name, sizeof name, "icon_rank%d_green", rank);
    qtwod::Host* host = qtwod::current_host();
    if (normal_picture != nullptr) {
        if (picture == normal_picture) use_picture(nullptr);
        (void)host->release_image(normal_picture);
    }
    normal_picture = host->load_image(name);
    use_picture(normal_picture);
    if (!labels.empty() && engine != nullptr) labels.front()->set_text(engine->text_of_id(kRankTexts + rank));
    return rank;
}

// Whole division sets the steps: 99999 gives 0, 250000 gives 2 and 400000 already gives 4. The
// first test caps higher scores at 4, and negative scores end at 0.
std::int32_t debrief_rank(std::int32_t score) {
    if (score > 499999) return 4;
    const std::int32_t r = score / 100000;
    return r < 1 ? 0 : r;
}

}  // namespace korv3
