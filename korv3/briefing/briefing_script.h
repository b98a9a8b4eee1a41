#pragma once
// A mission's briefing script: a voice recording with numbered markers and a
// map on which texts, circles, waypoints, triangles, lines and pictures appear
// as the voice reaches each marker. The script is a list of steps run one at
// a time from the briefing screen's per-frame update.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "draxel/qtwod/edit.h"
#include "draxel/qtwod/image.h"
#include "draxel/qtwod/primitives.h"
#include "draxel/qtwod/text.h"

namespace qrdr {
struct Node;
}
namespace qtwod {
class Layer;
}

namespace korv3 {

// What the script asks of the engine (sounds, the mission's texts, waynet and
// map) and of the 2D host (translations, sounds). Every default answers
// "none"; the engine's facade implements them.
class BriefingServices {
public:
    virtual ~BriefingServices() = default;
    virtual std::uint32_t sound_by_name(const char* name);
    virtual void stop_sound(std::uint32_t voice);
    // The playing handle; 0 when it did not play.
    virtual std::uint32_t play_sound(std::uint32_t sound, float level);
    virtual bool sound_playing(std::uint32_t voice);
    virtual void set_marker_callback(std::uint32_t sound, void (*callback)(std::int32_t marker));
    // The current game's text of type 4 (kind), 8 (mission name), 12 (title), 16 (description).
    virtual std::string mission_info_text(std::int32_t type);
    virtual void briefing_report(std::uint32_t level, const char* source, std::int32_t line,
                                 const char* format, const char* text);
    virtual std::uint32_t mission_waynet();
    virtual std::uint32_t nav_by_label(std::uint32_t waynet, const char* label);
    virtual std::uint32_t mission_map();
    virtual std::uint32_t map_nav(std::uint32_t map, std::uint32_t nav);
    virtual bool map_has_waypoints(std::uint32_t map);
    virtual bool project_nav(std::uint32_t map, std::uint32_t nav, std::int32_t* x, std::int32_t* y);
    // The 2D host's translation of a message key; null when there is none.
    virtual const char* translate(const char* key);
    virtual std::uint32_t twod_sound(const char* name);
    virtual void play_twod_sound(std::uint32_t sound, float level);
    virtual bool frame_time_switch();
};

// The reached voice marker: -1 before any, 999 when the briefing has no voice.
std::int32_t& briefing_marker();
// The playing voice's handle; 0 when none.
std::uint32_t& briefing_voice();
// The sound service's marker callback.
void briefing_marker_reached(std::int32_t marker);

class BriefingStep {
public:
    virtual ~BriefingStep() = default;
    virtual bool run(float dt) = 0;
    virtual void unused() {}
    virtual void reset() {}
};

class BriefingVoice : public BriefingStep {
public:
    BriefingVoice(BriefingServices& services, const char* sound);
    bool run(float dt) override;

    std::string sound;  // at most 79 characters
    float level = 1.0f;
    bool marker_mode = true;

private:
    BriefingServices& services_;
};

class BriefingMarker : public BriefingStep {
public:
    BriefingMarker(BriefingServices& services, std::int32_t marker) : index(marker), services_(services) {}
    bool run(float dt) override;

    std::int32_t index;  // -1: wait for the voice's end

private:
    BriefingServices& services_;
};

class BriefingShow : public BriefingStep {
public:
    explicit BriefingShow(qtwod::Object2D* shown) : object(shown) {}
    bool run(float dt) override;
    void reset() override;

    qtwod::Object2D* object;
};

class MapText : public qtwod::FontText {
public:
    using qtwod::FontText::FontText;
    void move_to(std::int32_t x, std::int32_t y) override;
};

class MapCircle : public qtwod::Frame {
public:
    MapCircle(BriefingServices& services, std::int32_t x, std::int32_t y, std::int32_t radius,
              std::int32_t colour);
    void move_to(std::int32_t x, std::int32_t y) override;
    std::uint32_t show(float time) override;
    void tick(float dt) override;
    void bounds(qtwod::Rect* out) const override;

    std::int32_t target_radius = 3;
    std::uint32_t sound = 0;
    float step_remainder = 0.0f;
    std::unique_ptr<MapText> label;

protected:
    // One frame of shrinking toward the target radius.
    void shrink(float dt);
    BriefingServices& services_;
};

class MapWaypoint : public MapCircle {
public:
    MapWaypoint(BriefingServices& services, std::int32_t radius, std::int32_t colour, std::uint32_t map,
                std::uint32_t nav);
    void tick(float dt) override;

    std::uint32_t map = 0;
    std::uint32_t nav = 0;
    float x_offset = 0.0f;
};

class MapTriangle : public qtwod::Shape {
public:
    explicit MapTriangle(BriefingServices& services) : services_(services) {}
    std::uint32_t show(float time) override;

    std::uint32_t sound = 0;
    float size_target = 0.0f;  // read from the file; kept

private:
    BriefingServices& services_;
};

class MapLine : public qtwod::PolyLine {
public:
    void tick(float dt) override;
    float line_width = 1.0f;
};

// The steps and the map objects of one briefing; owned by the screen.
class BriefingScript {
public:
    // Reads the briefing section's script; empty (no steps) without "SOUND".
    BriefingScript(BriefingServices& services, const qrdr::Node* section, qtwod::Layer* layer,
                   const qimg::Image* background);
    // Runs the current step once; the next becomes current when it is done.
    void update(float dt);
    // Resets every step (hiding what was shown) and starts again at the voice.
    void replay();
    bool has_script() const { return !steps.empty(); }
    bool finished() const { return current >= steps.size(); }

    std::vector<std::unique_ptr<BriefingStep>> steps;
    std::vector<std::unique_ptr<qtwod::Object2D>> map_items;
    std::size_t current = 0;

private:
    // One map object from a script entry; null (reported) when it cannot be made.
    qtwod::Object2D* make_item(const char* keyword, const qrdr::Node* list);

    BriefingServices& services_;
    qtwod::Layer* layer_;
    const qimg::Image* background_;
};

}  // namespace korv3
