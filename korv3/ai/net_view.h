#pragma once
// The AI net editor's display of the net being edited, over the running
// mission: every node a circle at its place in the world, projected to the
// screen and sized by its depth; every link a line with arrowheads that tell
// its direction; rubber-band links from the cursor point to the selected nodes
// while the editor places a new node. The user hovers, presses and
// Shift-clicks circles and arrowheads; the view colours them and keeps the
// lists the editor reads. The view learns the net from its owner through
// ViewHooks and draws through the 2D host. It shows the net as it was when
// made: when the net changes the editor makes a new view. Main thread only.

#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <vector>

#include "draxel/qtwod/object2d.h"
#include "draxel/qtwod/window.h"
#include "korv3/ai/net_object.h"

namespace qnet {

class View;
struct ViewLink;
struct ViewPoint;

// What the view asks of the net's owner.
class ViewHooks {
public:
    virtual ~ViewHooks() = default;
    virtual std::int32_t link_count(Element* node) = 0;
    virtual Element* link_target(Element* node, std::int32_t j) = 0;
    // 0 or more when `target` links back to `node`, negative otherwise.
    virtual std::int32_t link_back(Element* target, Element* node) = 0;
    // Whether the node takes part in the mouse handling and its links are drawn.
    virtual bool node_shown(Element* node) = 0;
    virtual void node_position(Element* node, float out[3]) = 0;
    virtual bool link_highlighted(Element* from, Element* to) = 0;
    // The key's state bits (bits 0 and 1 of key 42, left Shift, are read).
    virtual std::uint32_t key_state(std::int32_t key) = 0;
};

// A point's circle: the view draws it; the layer hands it the mouse.
class MarkObject : public qtwod::Object2D {
public:
    explicit MarkObject(ViewPoint* p) : point(p) {}
    ~MarkObject() override;
    void draw(float dt) override;
    void click() override;
    void right_click() override;  // a second click
    void enter() override;
    void leave() override;
    void press() override;
    void release() override;
    void press_released() override;  // the button down again while pressed
    std::int32_t hit_test(std::int32_t x, std::int32_t y) override;

    ViewPoint* point;
    std::uint16_t colour = 0;
};

// One direction's two arrowheads of a link.
class ArrowObject : public qtwod::Object2D {
public:
    ArrowObject(ViewLink* l, bool reversed) : link(l), reverse(reversed) {}
    ~ArrowObject() override;
    void draw(float dt) override;
    void enter() override;
    void leave() override;
    void press() override;
    void release() override;
    std::int32_t hit_test(std::int32_t x, std::int32_t y) override;

    ViewLink* link;
    std::uint16_t colour = 0;
    // Each head: Q0, the tip Q1, Q2.
    qtwod::Point heads[2][3];
    bool head_visible[2] = {false, false};
    bool reverse;
};

// Bits of ViewPoint::flags.
inline constexpr std::uint32_t kPointHovered = 1;
inline constexpr std::uint32_t kPointClicked = 2;
inline constexpr std::uint32_t kPointClickedAgain = 4;

struct ViewPoint {
    ViewPoint() : mark(this) { mark.hide(); }
    ViewPoint(const ViewPoint&) = delete;
    ViewPoint& operator=(const ViewPoint&) = delete;

    std::int32_t kind = 0;  // 0 a node of the net, 1 the cursor point
    std::uint32_t flags = 0;
    View* owner = nullptr;
    Element* node = nullptr;
    float world[3] = {0.0f, 0.0f, 0.0f};
    float screen[3] = {0.0f, 0.0f, 0.0f};
    // 0 stale, 1 world position, 2 in the depth range, 5 outside it (never
    // drawn), 3 projected, 4 projected inside the clip box, 6 outside it.
    std::int32_t state = 0;
    MarkObject mark;
    float size = 0.0f;
    float clamped_size = 1.0f;
    float scale = 0.75f;
};

// Kinds of ViewLink.
inline constexpr std::int32_t kLinkOneWay = 1;
inline constexpr std::int32_t kLinkRubber = 2;
inline constexpr std::int32_t kLinkTwoWay = 3;

struct ViewLink {
    ViewLink() : forward(this, false), backward(this, true) {
        forward.hide();
        backward.hide();
    }
    ViewLink(const ViewLink&) = delete;
    ViewLink& operator=(const ViewLink&) = delete;

    View* owner = nullptr;
    ViewPoint* from = nullptr;
    ViewPoint* to = nullptr;
    std::int32_t kind = 0;
    ArrowObject forward;
    ArrowObject backward;  // the reverse arrow
    float ux = 0.0f, uy = 0.0f;
    float nx = 0.0f, ny = 0.0f;
    std::int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    std::int32_t visible = 0;
    float length = 0.0f;
};

class View : public qtwod::Object2D {
public:
    View(Object* net, ViewHooks* hooks);
    ~View() override;
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    using qtwod::Object2D::draw;
    // Once a frame: updates the view, then draws it. `cursor` (may be null) is
    // the new node's place while the editor places one.
    void draw(const float* cursor);
    void update(const float* cursor);
    // Selects the point of a net element as if its mark were pressed.
    bool select_node(Element* element);
    // Commits the selection (a click on the cursor mark).
    void click() override;

    bool shift_held();
    void select(ViewPoint& point);
    void deselect(ViewPoint& point);

    Object* net;
    ViewHooks* hooks;
    std::optional<std::vector<float>> cursor_position;
    ViewPoint cursor_point;
    std::list<std::unique_ptr<ViewLink>> rubber_links;  // newest first
    std::vector<std::unique_ptr<ViewLink>> links;
    std::vector<std::unique_ptr<ViewPoint>> points;
    qtwod::Window layer{4, 4};
    MarkObject* last_pressed = nullptr;
    std::vector<ViewPoint*> selected;
    std::vector<ViewLink*> selected_links;
    std::vector<ViewPoint*> chosen;
    std::vector<ViewPoint*> hovered;

    // The shared colours, packed by every construction.
    static std::uint16_t red, green, yellow, blue;
    // The clip box's height in pixels, taken at each update.
    static float display_height;

    // Geometry, public for the marks and arrows.
    void project(ViewPoint& p, bool full);
    void place_mark(ViewPoint& p);
    void link_geometry(ViewLink& link);

private:
    void draw_mark(MarkObject& mark);
    void draw_link(ViewLink& link);
    void world_position(ViewPoint& p);
};

}  // namespace qnet
