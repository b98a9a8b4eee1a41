#pragma once
// The smaller node classes: windows place a camera on the screen, displays hold
// the clear colour, sequences step through their children on a timer,
// animates play a key-framed transform, lods choose what to draw by distance
// and switches choose their children by a row of bit masks.

#include <cstddef>
#include <cstdint>

#include "draxel/qclass/node.h"
#include "draxel/qmath/matrix_stack.h"

namespace qcls {

struct WindowData {
    std::int32_t width, height;
    std::int32_t origin_x, origin_y;
    std::uint8_t clear_data[212];  // the clear polygon, held for the drawing
    std::int32_t last;             // -1 at creation
    std::uint8_t tail[16];
};
static_assert(sizeof(WindowData) == 248);
static_assert(offsetof(WindowData, last) == 228);

struct DisplayData {
    std::int32_t width, height;
    std::int32_t origin_x, origin_y;
    float clear[3];
};
static_assert(sizeof(DisplayData) == 28);

struct SequenceEntry {
    Node* node;
    float duration;  // seconds
    std::uint32_t reserved;
};
static_assert(sizeof(SequenceEntry) == 16);

struct SequenceData {
    std::int32_t running;
    std::int32_t repeat;
    std::int32_t loop;
    std::int32_t paused;
    std::int32_t step;  // +1 or -1
    std::int32_t current;
    float time;
    std::int32_t count;
    SequenceEntry* entries;  // owned, new[]
};

struct AnimateKey {
    float rotation[3];
    float translation[3];
    float scale[3];
};

// Animate flags.
enum : std::uint32_t { kAnimRebuild = 0x1, kAnimPlaying = 0x4 };

struct AnimateData {
    std::uint32_t change;
    std::uint32_t flags;
    qmath::Matrix43 matrix;
    qmath::Matrix43 world_matrix;
    std::uint8_t reserved_a[8];
    float rotation[3];
    float translation[3];
    float scale[3];
    float factors[9];
    float duration;
    std::uint8_t reserved_b[4];
    float time;
    float loop_start;
    float loop_end;
    std::int32_t state;  // 2 finished
    std::int16_t key_count;
    std::int16_t loop;  // -1 plays once
    std::uint8_t reserved_c[4];
    AnimateKey* keys;  // owned, new[]
};

// Switch class data: the row in force and the child masks row by row (child
// i is drawn when bit i mod 32 of the row's mask is set).
struct SwitchData {
    std::int32_t current_row;
    std::int32_t row_count;
    std::int32_t* masks;  // owned, new[]
};

struct LodData {
    std::int32_t own_distance;
    float near_bound;
    float fade_end;
    float far_bound;
    float scale_fade_width[3];
    float scale_fade_switch[3];
    float scale_fade_end[3];
    float near_fade_width;
    float near_fade_switch;
    float alpha_fade_width;
    float alpha_fade_switch;
    std::int32_t factor;
    std::int32_t fog_fade_switch;
    float fog_fade_width;
};
static_assert(sizeof(LodData) == 80);
static_assert(offsetof(LodData, factor) == 68);
static_assert(offsetof(LodData, fog_fade_width) == 76);

Node* window_create();
int window_set_resolution(Node* node, std::int32_t width, std::int32_t height);
int window_get_resolution(Node* node, std::int32_t* width, std::int32_t* height);
int window_set_origin(Node* node, std::int32_t x, std::int32_t y);
int window_get_origin(Node* node, std::int32_t* x, std::int32_t* y);
int display_set_resolution(Node* node, std::int32_t width, std::int32_t height);
int display_set_origin(Node* node, std::int32_t x, std::int32_t y);
int display_set_clear_color(Node* node, float r, float g, float b);
int sequence_step(Node* node);
int sequence_remove_child(Node* node, Node* child);
int animate_step(Node* node);
int animate_delete(Node* node);
Node* lod_create();
int lod_set_mode(Node* node, std::int32_t value);
int lod_set_fog_fade(Node* node, std::int32_t on, float width);

// Class data release of these classes (the class table's rows).
void release_small_data(Node* node);

}  // namespace qcls
