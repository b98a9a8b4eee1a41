#pragma once
// Controls: the clickable pictures of every menu, laid out from an entry of
// a dialog section's BUTTONS list. A control shows its normal, rollover,
// activate or disabled picture, plays its rollover and activate sounds, and
// shows or hides four lists of text parts with its state. A check button adds
// a checked state with its own pictures and an optional text.
//
// Main thread only.

#include <cstdint>
#include <vector>

#include "draxel/qtwod/image.h"
#include "draxel/qtwod/text.h"

namespace qtwod {

// The most text parts one LABEL value makes, and how deep its lists nest.
inline constexpr std::int32_t kMaxLabelParts = 64;
inline constexpr std::int32_t kMaxLabelDepth = 8;

class Control : public Image {
public:
    Control();
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;
    // Releases each of the four pictures once and deletes every part.
    ~Control() override;

    void invalidate() override;
    // Null while disabled.
    const Rect* rect() const override;
    void click() override;
    void enter() override;
    void leave() override;
    // A disabled control is still hit: its events do nothing.
    std::int32_t hit_test(std::int32_t x, std::int32_t y) override;
    std::uint32_t show(float time) override;
    void hide() override;

    // 33
    virtual void refresh();
    // 34: the entry's keys (depth-first).
    virtual bool read_layout(const qrdr::Node* entry, Dialog* dialog);
    // 35
    virtual void after_bind();
    // Whether the keyboard's focus stops at the control (Window::move_focus):
    // a button that is shown, enabled and hit, with a picture of its own.
    // Lists, cycles, check boxes, sliders and edit bars take their keys
    // otherwise and answer false.
    virtual bool takes_focus() const;

    // The text parts of one LABEL (or TEXT) value, placed from `place`.
    void make_parts(const qrdr::Node* value, std::vector<Text*>& out, bool visible);
    // FLASH (RATE r COLOR (r g b)) on a list of parts.
    static void read_flash(const qrdr::Node* node, const std::vector<Text*>& parts);

    Point place;
    std::int32_t enabled = 1;
    Dialog* dialog = nullptr;
    mutable Rect hit_rect;
    qimg::Image* normal_picture = nullptr;
    qimg::Image* disabled_picture = nullptr;
    qimg::Image* rollover_picture = nullptr;
    std::uint32_t rollover_sound = 0;
    std::uint32_t rollover_playing = 0;
    float rollover_volume = 1.0f;
    qimg::Image* activate_picture = nullptr;
    std::uint32_t activate_sound = 0;
    std::uint32_t activate_playing = 0;
    float activate_volume = 1.0f;
    std::uint32_t disable_sound = 0;
    float disable_volume = 1.0f;
    std::vector<Text*> labels;
    std::vector<Text*> rollover_parts;
    std::vector<Text*> activate_parts;
    std::vector<Text*> disabled_parts;

protected:
    static void show_all(const std::vector<Text*>& parts);
    static void hide_all(const std::vector<Text*>& parts);
    // The left and right edges of a label by its alignment.
    static void label_span(Text& label, std::int32_t* left, std::int32_t* right);
    // A picture by name and a sound with its volume, from a sub-list.
    static qimg::Image* read_picture(const qrdr::Node* list, std::int32_t offset[2]);
    static void read_sound(const qrdr::Node* list, std::uint32_t* sound, float* volume);
    // `loaded`, with the reference given back when one of the four pictures already is it.
    qimg::Image* held_once(qimg::Image* loaded);

private:
    void make_parts_at(const qrdr::Node* value, std::vector<Text*>& out, bool visible, std::int32_t depth,
                       std::int32_t* made);
};

class CheckButton : public Control {
public:
    CheckButton() = default;
    // Shows the unchecked picture, releases the checked one, deletes check_text.
    ~CheckButton() override;

    // The laid-out rectangle, whatever the state.
    const Rect* rect() const override;
    void click() override;
    void enter() override;
    void leave() override;
    std::uint32_t show(float time) override;
    void hide() override;
    void refresh() override;
    bool read_layout(const qrdr::Node* entry, Dialog* dialog) override;
    bool takes_focus() const override { return false; }
    // 36: the previous state.
    virtual std::int32_t set_checked(std::int32_t value);

    Text* check_text = nullptr;
    std::int32_t checked = 0;
    qimg::Image* disabled_checked_picture = nullptr;
    qimg::Image* disabled_unchecked_picture = nullptr;
    qimg::Image* unchecked_picture = nullptr;
    qimg::Image* checked_picture = nullptr;
};

}  // namespace qtwod
