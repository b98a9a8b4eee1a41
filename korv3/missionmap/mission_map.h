#pragma once
// The mission maps: each a 2D picture of a world with the world point of its
// top left corner and the metres one pixel covers. The definitions are read
// once per run from the reader file's "maps" list; a map's picture is loaded
// when a mission asks for it by name pattern and released at the mission's
// end; the list is emptied at shutdown.
//
// A map's pixel (0, 0) lies at its origin; pixel x grows towards the world's
// -x and pixel y towards the world's -z.
//
// Main thread only.

#include <cstdint>
#include <functional>
#include <string>

#include "draxel/qtwod/image.h"

namespace qrdr {
struct Node;
}

namespace korv3 {

// The first hit of a ground query: where it lies (y is the ground's height)
// and the material it hit.
struct GroundHit {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    std::int32_t material = 0;
};

// What a ground query fills: the number of hits and the first of them.
struct GroundHits {
    std::int32_t count = 0;
    GroundHit first;
};

// The world's intersection test straight down from (x, y, z): 0 on success
// with the hits filled, anything else on failure.
using GroundQuery = std::function<std::int32_t(float x, float y, float z, GroundHits& out)>;

class MissionMap : public qtwod::Image {
public:
    MissionMap();
    MissionMap(const MissionMap&) = delete;
    MissionMap& operator=(const MissionMap&) = delete;
    ~MissionMap() override;

    // The world point's map pixel, each cut towards zero; true when both lie
    // in 0..640 (640 included). The picture's real size is not used.
    bool world_to_pixel(const float* world, std::int32_t* px, std::int32_t* py) const;
    // The ground under a map pixel: asks the query straight down from 1000.0
    // over the pixel's world x and z. True with the first hit's height as y
    // (and the hit copied out when asked for); false with y 0 otherwise, and
    // without a query.
    bool pick_ground(std::int32_t px, std::int32_t py, float* world, GroundHit* hit,
                     const GroundQuery& ground) const;

    // Loads the picture by its picture name when it has none and makes the
    // clip rectangle from its size; false when the picture cannot be loaded.
    bool load_map_picture();
    // Releases the picture (when it has one).
    void release_map_picture();

    float origin[3] = {0.0f, 0.0f, 0.0f};  // "offset"
    float mpp = 0.0f;                      // metres per pixel
    float ppm = 0.0f;                      // pixels per metre, 0 when mpp is 0
    std::string name;                      // "name"
    std::string bitmap;                    // "bitmap"
    // 0, 0, width - 1, height - 1 of the picture, made when it is loaded.
    qtwod::Rect clip;
    bool has_clip = false;
};

// Reads the file's "maps" list once per run (true at once when already
// loaded; false when the file or its list is missing). The tree form takes a
// tree the caller owns and frees.
bool load_mission_maps(const char* file);
bool load_mission_maps_from(const qrdr::Node* tree);
// Destroys every map (the loaded flag stays set).
void clear_mission_maps();
// The maps in file order.
std::int32_t mission_map_count();
MissionMap* mission_map_at(std::int32_t index);
bool mission_maps_loaded();
// Forgets the loaded flag and the maps (for tests and the next run).
void reset_mission_maps();

// Loads the pictures of every map whose name contains the pattern; nothing for null.
void load_map_pictures(const char* pattern);
// load_map_pictures, then the first map with a picture whose name contains
// "large", else the first with a picture, else null.
MissionMap* pick_mission_map(const char* pattern);
// The first map with a picture whose name contains the pattern (any map with
// a picture for null); null when none.
MissionMap* find_mission_map(const char* pattern);
// Releases every loaded picture (at a mission's end).
void release_map_pictures();

}  // namespace korv3
