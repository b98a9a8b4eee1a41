#include "korv3/ai/net_view.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "draxel/qmath/matrix_stack.h"
#include "draxel/qmath/viewport.h"
#include "draxel/qtwod/primitives.h"

namespace {

using qnet::View;

// A 2D host that writes every drawing call as a line and serves a scripted
// mouse.
class RecordingHost : public qtwod::Host {
public:
    std::vector<std::string> calls;
    qin::MouseRecord pointer;

    RecordingHost() { qtwod::set_current_host(this); }
    ~RecordingHost() override { qtwod::set_current_host(nullptr); }

    static std::string colour(std::uint16_t c) {
        if (c == View::red) return "red";
        if (c == View::green) return "green";
        if (c == View::yellow) return "yellow";
        if (c == View::blue) return "blue";
        return std::to_string(c);
    }
    void circle(std::int32_t x, std::int32_t y, std::int32_t r, std::uint16_t c,
                const qtwod::Rect* clip) override {
        calls.push_back("circle " + std::to_string(x) + "," + std::to_string(y) + " r" + std::to_string(r) +
                        " " + colour(c) + (clip != nullptr ? " clipped" : ""));
    }
    void line(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, std::uint16_t c) override {
        calls.push_back("line " + std::to_string(x1) + "," + std::to_string(y1) + " " + std::to_string(x2) +
                        "," + std::to_string(y2) + " " + colour(c));
    }
    void polyline(const qtwod::Point* p, std::int32_t segments, const qtwod::Rect* clip,
                  std::uint16_t c) override {
        std::string s = "poly";
        for (std::int32_t i = 0; i <= segments; ++i)
            s += " " + std::to_string(p[i].x) + "," + std::to_string(p[i].y);
        s += " " + colour(c);
        if (clip == nullptr || clip->right != 639 || clip->bottom != 479) s += " unclipped";
        calls.push_back(s);
    }
    void mouse(qin::MouseRecord* out) override { *out = pointer; }

    std::vector<std::string> take() {
        std::vector<std::string> out;
        out.swap(calls);
        return out;
    }
};

// Elements of the net: each with a view-space place and links.
struct Node : qnet::Element {
    float at[3];
    std::vector<qnet::Element*> links;
    bool shown = true;
    Node(float x, float y, float z) : at{x, y, z} {}
};

class Hooks : public qnet::ViewHooks {
public:
    std::uint32_t shift = 0;
    std::vector<std::pair<qnet::Element*, qnet::Element*>> highlighted;

    static Node& node(qnet::Element* e) { return *static_cast<Node*>(e); }
    std::int32_t link_count(qnet::Element* n) override {
        return static_cast<std::int32_t>(node(n).links.size());
    }
    qnet::Element* link_target(qnet::Element* n, std::int32_t j) override {
        return node(n).links[static_cast<std::size_t>(j)];
    }
    std::int32_t link_back(qnet::Element* target, qnet::Element* n) override {
        const auto& l = node(target).links;
        for (std::size_t i = 0; i < l.size(); ++i) {
            if (l[i] == n) return static_cast<std::int32_t>(i);
        }
        return -1;
    }
    bool node_shown(qnet::Element* n) override { return node(n).shown; }
    void node_position(qnet::Element* n, float out[3]) override {
        for (int k = 0; k < 3; ++k) out[k] = node(n).at[k];
    }
    bool link_highlighted(qnet::Element* a, qnet::Element* b) override {
        for (const auto& h : highlighted) {
            if (h.first == a && h.second == b) return true;
        }
        return false;
    }
    std::uint32_t key_state(std::int32_t key) override { return key == 42 ? shift : 0; }
};

// A 640 x 480 screen: view space (x right, y down, z depth 1 to 1000) onto
// pixels around (320, 240) with 320 and 240 pixels a unit at depth 1.
class NetViewTest : public testing::Test {
protected:
    RecordingHost host;
    Hooks hooks;
    qnet::Object net{9201};
    qmath::Matrix43 top{};
    // Three nodes: 0 and 1 linked both ways, 1 to 2 one way; 0 also links to
    // an element outside the net.
    Node n0{0.0f, 0.0f, 10.0f};
    Node n1{5.0f, 0.0f, 10.0f};
    Node n2{0.0f, 4.0f, 20.0f};
    Node outsider{1.0f, 1.0f, 10.0f};

    void SetUp() override {
        qmath::set_viewport(0.0f, 0.0f, 320.0f, 240.0f, 1.0f, 1.0f, 1.0f, 1000.0f);
        qtwod::set_clip_box({0.0f, 0.0f, 1.0f}, {639.0f, 479.0f, 1000.0f});
        qmath::matrix_stack_reset();
        qmath::matrix_push(&top);
        qmath::matrix_identity();
        n0.links = {&n1, &outsider};
        n1.links = {&n0, &n2};
        net.table = {&n0, &n1, &n2};
        host.pointer.x = host.pointer.y = -100;
    }
    void TearDown() override {
        qmath::matrix_pop();
        net.table.clear();
    }
    // One frame with the left button in `state` at (x, y).
    void frame(View& view, std::int32_t x, std::int32_t y, std::uint32_t left,
               const float* cursor = nullptr) {
        host.pointer.x = x;
        host.pointer.y = y;
        host.pointer.left = left;
        view.draw(cursor);
    }
};

TEST_F(NetViewTest, ThreeNodesWithATwoWayLinkDrawCirclesHeadsAndColours) {
    View view(&net, &hooks);
    ASSERT_EQ(view.links.size(), 2u);
    EXPECT_EQ(view.links[0]->kind, qnet::kLinkTwoWay);
    EXPECT_EQ(view.links[1]->kind, qnet::kLinkOneWay);
    view.draw(nullptr);
    const std::vector<std::string> calls = host.take();
    // Sizes: 480 x 1/10 = 48 (radius 36), 480 x 1/20 = 24 (radius 18).
    const std::vector<std::string> first = {
        "circle 320,240 r36 red",
        "circle 480,240 r36 red",
        "circle 320,288 r18 red",
        // 0 <-> 1: two closed heads toward 1, then the open heads toward 0.
        "poly 380,264 404,240 380,216 red",
        "poly 420,264 444,240 420,216 red",
        "poly 420,216 396,240 420,264 red",
        "poly 380,216 356,240 380,264 red",
        "line 320,240 480,240 red",
        "poly 380,264 380,216 red",
        "poly 420,264 420,216 red",
    };
    ASSERT_GE(calls.size(), first.size() + 5);
    EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + static_cast<long>(first.size())),
              first);
    // 1 -> 2: its two heads, its line and its two bases, nothing else.
    const std::vector<std::string> rest(calls.begin() + static_cast<long>(first.size()), calls.end());
    ASSERT_EQ(rest.size(), 5u);
    EXPECT_EQ(rest[2], "line 480,240 320,288 red");
    for (std::size_t i : {0u, 1u})
        EXPECT_EQ(rest[i].substr(0, 5) + rest[i].substr(rest[i].size() - 4), "poly  red");
    // A highlighted link is blue; its heads stay red.
    hooks.highlighted = {{&n1, &n2}};
    view.draw(nullptr);
    const std::vector<std::string> blue = host.take();
    EXPECT_EQ(blue[10].substr(blue[10].size() - 4), " red");
    EXPECT_EQ(blue[12], "line 480,240 320,288 blue");
    EXPECT_EQ(blue[13].substr(blue[13].size() - 5), " blue");
}

TEST_F(NetViewTest, HoveringAMarkOrAnArrowheadColoursItGreen) {
    View view(&net, &hooks);
    view.draw(nullptr);  // places the marks
    host.take();
    frame(view, 320, 290, 0);
    std::vector<std::string> calls = host.take();

    EXPECT_EQ(calls[2], "circle 320,288 r18 green");
    ASSERT_EQ(view.hovered.size(), 1u);
    EXPECT_EQ(view.hovered[0]->node, &n2);
    // Inside the first closed head of the 0 <-> 1 link (tip at 404, 240) and
    // outside the open head of the other direction (tip at 396, 240).
    frame(view, 385, 243, 0);
    calls = host.take();
    EXPECT_EQ(calls[2], "circle 320,288 r18 red");
    EXPECT_TRUE(view.hovered.empty());
    EXPECT_EQ(calls[3], "poly 380,264 404,240 380,216 green");
    EXPECT_EQ(calls[7], "line 320,240 480,240 red");
    EXPECT_EQ(calls[8], "poly 380,264 380,216 green");
    // Pressing it selects the link and turns the line and bases yellow.
    frame(view, 385, 243, 4);
    calls = host.take();
    ASSERT_EQ(view.selected_links.size(), 1u);
    EXPECT_EQ(view.selected_links[0], view.links[0].get());
    EXPECT_EQ(calls[7], "line 320,240 480,240 yellow");
}

TEST_F(NetViewTest, APressSelectsWhileTheButtonIsDownAndShiftKeepsItSelected) {
    View view(&net, &hooks);
    view.draw(nullptr);
    // The button goes up on node 1: pressed and selected, with a rubber band.
    host.take();
    frame(view, 480, 240, 4);
    ASSERT_EQ(view.selected.size(), 1u);
    EXPECT_EQ(view.selected[0]->node, &n1);
    EXPECT_EQ(view.rubber_links.size(), 1u);
    EXPECT_EQ(host.take()[1], "circle 480,240 r36 yellow");
    // The next release elsewhere lets it go.
    frame(view, 10, 10, 4);
    EXPECT_TRUE(view.selected.empty());
    EXPECT_TRUE(view.rubber_links.empty());
    EXPECT_EQ(host.take()[1], "circle 480,240 r36 red");
    // With Shift held at the release it stays; a second Shift-click on it
    // deselects it.
    frame(view, 480, 240, 4);
    hooks.shift = 1;
    frame(view, 10, 10, 4);
    ASSERT_EQ(view.selected.size(), 1u);
    frame(view, 480, 240, 4);
    EXPECT_TRUE(view.selected.empty());
    EXPECT_TRUE(view.rubber_links.empty());
    EXPECT_NE(view.points[1]->flags & qnet::kPointClicked, 0u);
}

TEST_F(NetViewTest, ClickingTheCursorMarkCommitsTheSelectionUnlessShiftIsHeld) {
    View view(&net, &hooks);
    const float cursor[3] = {-5.0f, -3.0f, 10.0f};  // on the screen at (160, 168)
    qnet::Element stranger;
    EXPECT_FALSE(view.select_node(&stranger));
    EXPECT_TRUE(view.selected.empty());
    ASSERT_TRUE(view.select_node(&n2));
    view.draw(cursor);
    // The rubber band runs from the cursor point to node 2.
    std::vector<std::string> calls = host.take();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "circle 160,168 r36 red"), calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "line 160,168 320,288 red"), calls.end());
    hooks.shift = 1;
    frame(view, 160, 168, 4, cursor);
    EXPECT_TRUE(view.chosen.empty());
    hooks.shift = 0;
    frame(view, 160, 168, 4, cursor);
    ASSERT_EQ(view.chosen.size(), 1u);
    EXPECT_EQ(view.chosen[0]->node, &n2);
}

TEST_F(NetViewTest, SizesDepthAndEdges) {
    // A far node: radius 6 at least; a near one at most 0.75 x 480 / 8 = 45;
    // one crossing the right edge is hidden but its link is drawn; one behind
    // the viewer is not drawn and its link stops at the depth range.
    Node far_away{0.0f, 0.0f, 900.0f};
    Node near_by{-0.1f, 0.0f, 1.5f};
    Node at_edge{3.3f, 0.0f, 3.0f};  // x 672: off the screen
    Node behind{0.0f, 0.0f, -5.0f};
    far_away.links = {&near_by};
    near_by.links = {&at_edge, &behind};
    net.table = {&far_away, &near_by, &at_edge, &behind};
    View view(&net, &hooks);
    view.draw(nullptr);
    const std::vector<std::string> calls = host.take();
    EXPECT_EQ(calls[0], "circle 320,240 r6 red");
    EXPECT_EQ(calls[1], "circle 299,240 r45 red");
    EXPECT_TRUE(view.points[2]->mark.flags & qtwod::kHidden);
    EXPECT_EQ(view.points[3]->state, 5);
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const std::string& c) { return c[0] == 'c'; }), 2);
    // The link to the node behind is cut at depth 1 and has no head or base
    // at that end.
    const qnet::ViewLink& to_behind = *view.links[2];
    EXPECT_EQ(to_behind.visible, 1);
    EXPECT_EQ(to_behind.x0, 299);
    EXPECT_EQ(to_behind.x1, 290);  // (-0.0923, 0, 1) on the screen
    // The link to the node off the screen is cut at the right edge.
    EXPECT_EQ(view.links[1]->visible, 1);
    EXPECT_EQ(view.links[1]->x1, 639);
    EXPECT_FALSE(to_behind.forward.head_visible[1]);
    EXPECT_TRUE(to_behind.forward.head_visible[0]);
    // The hidden mark takes no mouse input.
    EXPECT_EQ(view.points[2]->mark.hit_test(639, 240), 0);
}

TEST_F(NetViewTest, AnUnshownNodeIsDrawnButTakesNoMouseAndItsLinksAreNot) {
    n1.shown = false;
    View view(&net, &hooks);
    view.draw(nullptr);
    const std::vector<std::string> calls = host.take();
    EXPECT_EQ(calls, (std::vector<std::string>{"circle 320,240 r36 red", "circle 480,240 r36 red",
                                               "circle 320,288 r18 red"}));
    frame(view, 480, 240, 4);
    EXPECT_TRUE(view.selected.empty());
}

TEST_F(NetViewTest, AnEmptyNetShowsOnlyTheCursorMarkAndThatOnlyWithACursor) {
    net.table.clear();
    View view(&net, &hooks);
    view.draw(nullptr);
    EXPECT_TRUE(view.cursor_point.mark.flags & qtwod::kHidden);
    const float cursor[3] = {0.0f, 0.0f, 10.0f};
    view.draw(cursor);
    EXPECT_FALSE(view.cursor_point.mark.flags & qtwod::kHidden);
    EXPECT_TRUE(host.take().empty());  // drawn only with a rubber band
}

}  // namespace
