#pragma once
// The launcher's view: shows a UiScreen on an SDL 2D renderer and tells which
// button is under the mouse. Each screen id has a layout template in C++ that
// builds a list of view nodes (boxes, button holders, fitted texts, scroll
// areas); the look comes from the theme file. A screen renders without a
// window on a software renderer.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sdlfe/launcher_ui/ui_screen.h"

struct SDL_Renderer;

namespace sdlfe {

struct ViewRect {
    float x = 0, y = 0, w = 0, h = 0;  // density-independent pixels, unscrolled
};

// One node of the view: tags "div", "btn", "fit", "para", "img", "scroll".
struct ViewNode {
    std::string tag;
    std::string id;
    std::vector<std::string> classes;
    std::vector<std::pair<std::string, std::string>> attrs;
    int parent = -1;
    std::vector<int> children;
    ViewRect rect;
    bool body = true;                  // face "body", else "title"
    float size_dp = 0;                 // style font size
    int font_px = 0;                   // size the text is drawn at (fitted)
    std::string shown;                 // fitted text of a "fit", or the text of a "div"
    std::vector<std::string> wrapped;  // lines of a "para"
    float scroll_top = 0;              // pixels, for "scroll"
    float content_h = 0;               // density-independent pixels, for "scroll"

    bool has_class(std::string_view c) const;
    const std::string* attr(std::string_view name) const;
};

// Measures a text in a face at a pixel size, and a face's line spacing.
// Tests inject a fixed advance; the view uses its loaded fonts otherwise.
struct TextMeasurer {
    std::function<int(std::string_view text, int px, bool body)> width;
    std::function<int(int px, bool body)> line_height;
};

class LauncherUi {
public:
    LauncherUi();
    ~LauncherUi();
    LauncherUi(const LauncherUi&) = delete;
    LauncherUi& operator=(const LauncherUi&) = delete;

    // Starts the font engine (false when it cannot start: nothing is loaded)
    // and loads the faces "title" and "body"; an empty or unreadable path
    // leaves that face out.
    bool load_fonts(const std::string& folder, const std::string& title_font, const std::string& body_font);
    void set_catalog_folder(const std::string& folder);
    bool open_context(SDL_Renderer* renderer);
    bool load_document();
    void close_context();
    void show(const UiScreen& screen, int focus);
    bool refresh();
    void render();
    void mouse_move(float x, float y);
    void mouse_button(bool down);
    void mouse_wheel(float y);
    void mouse_leave();
    int hovered_button();
    const ViewNode* find_button(int index);
    void scroll_to_button(int index);
    void scroll_list_to(float position);
    int text_width(const std::string& text, int size, bool body);
    int line_height(int size, bool body);

    // Replaces the font measurements (for exact fitting cases).
    void set_measurer(TextMeasurer measurer);
    // The current scale (window pixels per density-independent pixel).
    float scale() const;
    // The nodes of the current view, and a text dump of them: one line per
    // node with its tag, id, classes, rect in pixels, attributes, fitted text
    // and size, and T/H/C of scroll areas.
    const std::vector<ViewNode>& view_nodes() const;
    std::string dump() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace sdlfe
