/*
 * Answers the 2D layer from containers in memory, so an object can be tested without a window,
 * files or a sound device. A test adds pictures, runs the object under test, then compares the
 * string from take() with the requests it expects, in order. Loads and releases move a count per
 * picture, while surfaces are really created and deleted. Mouse queries are answered from a field
 * the test fills and leave no line in the log. Operations not overridden here keep the behaviour
 * of the base host.
 */
#pragma once
// A 2D host for the object tests that records what the objects ask of it:
// pictures by name (made here, counted), drawing calls as lines of text, the
// scripted mouse, screen grabs from a small fake screen, movie frames and
// ripples. Installed as the current host for its lifetime.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "draxel/qimage/texture_archive.h"
#include "draxel/qin/input_state.h"
#include "draxel/qtwod/host.h"

namespace qtwod_test {

inline std::string rect_text(const qtwod::Rect* r) {
    if (r == nullptr) return "whole";
    return std::to_string(r->left) + "," + std::to_string(r->top) + "," + std::to_string(r->right) + "," +
           std::to_string(r->bottom);
}

// Owns the pictures and surfaces it hands out, so no pointer to them may be used after the host is
// gone.
class FakeHost : public qtwod::Host {
public:
    FakeHost() { qtwod::set_current_host(this); }
    ~FakeHost() override {
        // Leaves no host installed and does not put back an earlier one, so use one FakeHost at a
        // time.
        qtwod::set_current_host(nullptr);
        for (auto& [name, p] : pictures) delete p;
        // Only surfaces still in the list are deleted; free_surface takes out those it has deleted
        // itself.
        for (qimg::Image* s : surfaces) delete s;
    }

    // A w x h picture by that name, loadable with load_image.
    qimg::Image* add_picture(const std::string& name, std::int16_t w, std::int16_t h) {
        auto* p = new qimg::Image;
        p->width = w;
        p->height = h;
        // Add each name once: this map holds the one owning pointer per name.
        pictures[name] = p;
        names[p] = name;
        return p;
    }
    // Gives log lines words instead of addresses, so expected strings stay the same from run to
    // run.
    std::string name_of(const qimg::Image* p) const {
        if (p == nullptr) return "null";
        const auto it = names.find(p);
        return it != names.end() ? it->second : "surface";
    }
    // Ends every call with "; ", the last one too, and empties the log, so the next take() tells
    // only of later calls.
    std::string take() {
        std::string all;
        for (const std::string& c : calls) all += c + "; ";
        calls.clear();
        return all;
    }

    qimg::Image* load_image(const char* name) override {
        // Logged before the lookup, so a load that finds nothing shows as well.
        calls.push_back(std::string("load ") + (name ? name : "null"));
        const auto it = name != nullptr ? pictures.find(name) : pictures.end();
        if (it == pictures.end()) return nullptr;
        ++refs[it->second];
        return it->second;
    }
    qimg::Image* release_image(qimg::Image* image) override {
        calls.push_back("release " + name_of(image));
        // Only the count drops; the picture stays loadable until the host goes. Balanced loads and
        // releases leave 0.
        --refs[image];
        return nullptr;
    }
    void draw_picture(const qimg::Image* picture, std::int32_t x, std::int32_t y, std::int32_t key,
                      const qtwod::Rect* rect) override {
        calls.push_back("draw " + name_of(picture) + " " + std::to_string(x) + " " + std::to_string(y) + " " +
                        std::to_string(key) + " " + rect_text(rect));
    }
    qimg::Image* new_surface(std::int32_t w, std::int32_t h) override {
        auto* s = new qimg::Image;
        s->width = static_cast<std::int16_t>(w);
        s->height = static_cast<std::int16_t>(h);
        surfaces.push_back(s);
        calls.push_back("new_surface " + std::to_string(w) + "x" + std::to_string(h));
        return s;
    }
    void free_surface(qimg::Image* surface) override {
        calls.push_back("free_surface");
        for (auto it = surfaces.begin(); it != surfaces.end(); ++it) {
            if (*it != surface) continue;
            delete *it;
            surfaces.erase(it);
            // Must leave the loop here, as erase has made the iterator invalid.
            return;
        }
        calls.push_back("free_surface of an unknown surface");
    }
    // The screen is screen_w x screen_h; the rectangle is clamped to it.
    qimg::Image* grab_screen(std::int32_t id, qtwod::Rect* rect, qimg::Image* surface) override {
        // Logs the rectangle as asked, before the clamping below changes the caller's copy. On the
        // 100 x 80 screen {-5,70,20,90} becomes {0,70,20,80}.
        calls.push_back("grab " + std::to_string(id) + " " + rect_text(rect));
        rect->left = std::max(rect->left, 0);
        rect->top = std::max(rect->top, 0);
        rect->right = std::min(rect->right, screen_w);
        rect->bottom = std::min(rect->bottom, screen_h);
        if (rect->right <= rect->left || rect->bottom <= rect->top) return nullptr;
        return surface;
    }
    void mouse(qin::MouseRecord* out) override {
        if (out != nullptr) *out = pointer;
    }
    std::int32_t movie_frame(void*, std::int32_t frame) override {
        calls.push_back("frame " + std::to_string(frame));
        return frame + 1;
    }
    void ripple(std::int32_t x, std::int32_t y, std::int32_t inner, std::int32_t outer,
                std::int32_t amplitude, std::int32_t wavelength, float phase,
                const qtwod::Rect* clip) override {
        char text[160];
        std::snprintf(text, sizeof text, "ripple %d %d %d %d %d %d %.2f %s", x, y, inner, outer, amplitude,
                      wavelength, static_cast<double>(phase), rect_text(clip).c_str());
        calls.push_back(text);
    }

    std::map<std::string, qimg::Image*> pictures;
    std::map<const qimg::Image*, std::string> names;
    std::map<const qimg::Image*, int> refs;
    std::vector<qimg::Image*> surfaces;
    std::vector<std::string> calls;
    qin::MouseRecord pointer;
    std::int32_t screen_w = 100;
    std::int32_t screen_h = 80;
};

}  // namespace qtwod_test
