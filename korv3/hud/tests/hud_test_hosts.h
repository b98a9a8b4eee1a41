/*
 * Turns the calls the HUD makes into short text lines, so a test can compare plain strings instead
 * of drawing anything. Host adds its lines to the call list of the fake 2D host it extends and
 * keeps fonts in a list of their own, while Hooks has a separate call list that take() empties.
 * Hooks works through a global pointer that its constructor sets and its destructor clears, so it
 * must outlive the HUD code under test.
 */
#pragma once
// The HUD tests' recording hosts: a 2D host that records pictures drawn (with
// their source rectangles) and frees the picture records panels make, and
// HUD hooks that record the drawing services the panels call.

#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "draxel/qimage/texture_archive.h"
#include "draxel/qtwod/tests/fake_host.h"
#include "korv3/hud/hud_hooks.h"
#include "korv3/hud/message_panel.h"

namespace hud_test {

// The message panel's shown lines, top first; empty without a panel.
inline std::vector<std::string> panel_texts() {
    std::vector<std::string> out;
    const korv3::MessagePanel* panel = korv3::message_text_box();
    if (panel == nullptr) return out;
    for (const auto& line : panel->lines) {
        // Null lines and empty texts are skipped, so an index into the result need not match the
        // index in the panel's own lines.
        if (line != nullptr && line->text[0] != '\0') out.emplace_back(line->text);
    }
    return out;
}

class Host : public qtwod_test::FakeHost {
public:
    qimg::Image* release_image(qimg::Image* image) override {
        // An image missing from names did not come from the fake host, so it is recorded, freed
        // here and answered with null. Known images go on to the base class.
        if (names.find(image) == names.end()) {
            calls.push_back("release own");
            qimg::free_image(image);
            return nullptr;
        }
        return FakeHost::release_image(image);
    }
    std::uint32_t create_font(std::int32_t height, std::int32_t width, std::int32_t, std::int32_t,
                              std::int32_t weight, std::uint32_t italic, std::uint32_t, std::uint32_t,
                              std::uint32_t charset, std::uint32_t, std::uint32_t, std::uint32_t,
                              std::uint32_t pitch, const char* face) override {
        char text[128];
        std::snprintf(text, sizeof text, "font %s %d %d %d %u %u %u", face, height, width, weight, italic,
                      charset, pitch);
        fonts.push_back(text);
        // The handle is the count after the push, so the first font gets 1 and font n sits at
        // fonts[n - 1]; 0 is not handed out.
        return static_cast<std::uint32_t>(fonts.size());
    }
    std::vector<std::string> fonts;
    void fill_polygon(const qtwod::Point3* points, std::int32_t count, std::int32_t,
                      std::uint16_t colour) override {
        char text[96];
        std::snprintf(text, sizeof text, "polygon %d top %g colour %u", count,
                      static_cast<double>(points[0].y), static_cast<unsigned>(colour));
        calls.push_back(text);
    }
};

class Hooks : public korv3::HudHooks {
public:
    Hooks() { korv3::set_hud_hooks(this); }
    ~Hooks() override { korv3::set_hud_hooks(nullptr); }

    void clear_rect(const korv3::HudRect* r) override {
        calls.push_back("clear " + std::to_string(r->left) + "," + std::to_string(r->top) + "," +
                        std::to_string(r->right) + "," + std::to_string(r->bottom));
    }
    void scene_begin() override { calls.push_back("begin"); }
    void scene_end() override { calls.push_back("end"); }
    void flush_polygons() override { calls.push_back("flush"); }
    void draw_quad(const float* v, std::uint16_t colour, std::uint8_t alpha) override {
        char text[160];
        // The corners lie three floats apart. Only the first prints its third value; v[5] and v[8]
        // are left out, and v must hold at least eleven floats.
        std::snprintf(text, sizeof text, "quad %g,%g,%g %g,%g %g,%g %g,%g colour %u alpha %u",
                      static_cast<double>(v[0]), static_cast<double>(v[1]), static_cast<double>(v[2]),
                      static_cast<double>(v[3]), static_cast<double>(v[4]), static_cast<double>(v[6]),
                      static_cast<double>(v[7]), static_cast<double>(v[9]), static_cast<double>(v[10]),
                      static_cast<unsigned>(colour), static_cast<unsigned>(alpha));
        calls.push_back(text);
    }
    korv3::MissionMap* mission_map() override { return map; }
    std::uint32_t mission_map_find(const char*) override { return map_found; }
    void* vehicle_target(void* object) override {
        // The null check keeps a null object from matching an unset aimed_node and getting
        // aimed_target.
        if (aimed_node != nullptr && object == aimed_node) return aimed_target;
        return korv3::HudHooks::vehicle_target(object);
    }
    void set_mission_map(std::uint32_t handle) override { map_set = handle; }
    float mission_map_value(std::int32_t) override { return map_value; }
    const char* game_text(std::int32_t id) override {
        // The caller keeps the returned pointer, so texts is a deque: push_back leaves earlier
        // strings in place, where a growing vector would move them. Id 7 gives "text 7".
        texts.push_back("text " + std::to_string(id));
        return texts.back().c_str();
    }
    // Joins the calls since the last take and clears them, so begin then end gives "begin; end; "
    // and a second take gives an empty string.
    std::string take() {
        std::string all;
        for (const std::string& c : calls) all += c + "; ";
        calls.clear();
        return all;
    }

    std::vector<std::string> calls;
    std::deque<std::string> texts;
    korv3::MissionMap* map = nullptr;
    float map_value = 0.0f;
    // What the mission map look-up finds (0: no map) and the map last set.
    std::uint32_t map_found = 0;
    // The target an aimed scene node stands for.
    void* aimed_node = nullptr;
    void* aimed_target = nullptr;
    std::uint32_t map_set = 0;
};

}  // namespace hud_test
