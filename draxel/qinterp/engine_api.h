/*
 * Declares a struct of function pointers, the accessor for its single shared copy, and the
 * template that calls an entry which may be empty. A caller takes an entry from engine() and gives
 * it to call_engine() with a name and the arguments: a bound entry runs, an empty one is counted
 * and answers zero. The engine types appear only as pointers, so the table can be used without
 * their definitions. The functions declared after the template are bindings of the table's own,
 * which korv3::bind_engine_api() stores beside those taken from the engine libraries.
 */
#pragma once
// The old engine's API table: the one table of function pointers through
// which the script commands reach the engine. Entries that have a port are
// bound to rebuilt functions; the others stay empty, and a command that meets
// an empty entry counts it by name among the skipped script engine calls and
// goes on (see skipped_calls.h).
//
// The table is bound once, on the first call of engine(), never by a static
// initialiser of another library. Tests may replace entries (a recording fake)
// and put the table back with bind_engine_api().

#include <cstdint>
#include <type_traits>

#include "draxel/qinterp/skipped_calls.h"

namespace qcls {
// A forward declaration is enough while only pointers are passed on. Code that reads a member, as
// api_get_model() does with node->model, has to include the full definition.
struct Node;
}
namespace qmod {
struct Model;
}
namespace qimg {
struct TextureSlot;
}

namespace qint {

using Node = qcls::Node;
using Model = qmod::Model;
using Texture = qimg::TextureSlot;
using NodeAction = void (*)(Node*);

// The entries, in the old table's order (the numbers are the old indexes).
struct EngineApi {
    // Each member has a null initialiser, so assigning EngineApi{} empties the whole table, and an
    // entry added here stays empty until bind_engine_api() gives it a function. Entries are picked
    // by member name; the index is only a note.
    Node* (*find_node)(int list, const char* name) = nullptr;                   // 0
    Node* (*find_in_tree)(Node* root, const char* name) = nullptr;              // 1
    // Takes the name first and the list second, the reverse of find_node. Swapping the two in a
    // call_engine() call does not compile, because an int does not cast to a text pointer with
    // static_cast.
    int (*walk_prefix)(const char* name, int list) = nullptr;                   // 2
    int (*list_count)(int list) = nullptr;                                      // 3
    int (*list_print)(int list) = nullptr;                                      // 4
    Node* (*node_alloc)() = nullptr;                                            // 5
    int (*set_name)(Node* node, const char* text) = nullptr;                    // 6
    int (*set_active)(Node* node, int on) = nullptr;                            // 7
    int (*add_child)(Node* parent, Node* child) = nullptr;                      // 8
    // The binder leaves indexes 9 to 12 empty. Called through call_engine() they delete and free
    // nothing and answer 0, so the node given is still there afterwards and its pointer stays as
    // valid as it was.
    int (*delete_child)(Node* parent, Node* child) = nullptr;                   // 9
    int (*delete_tree)(Node* node) = nullptr;                                   // 10
    int (*free_node)(Node* node) = nullptr;                                     // 11
    int (*free_world)(Node* node) = nullptr;                                    // 12
    // The return value is a status and the model comes back through `out`. A node without a model
    // gives status 0 and a null model, so a caller has to test both before using the pointer.
    int (*get_model)(Node* node, Model** out) = nullptr;                        // 13
    int (*set_model)(Node* node, Model* model) = nullptr;                       // 14
    // A NodeAction is a plain function pointer: an ordinary function or a lambda without captures
    // fits, but a lambda that captures does not. Anything the action needs must be reached from
    // the node it is given or from shared state.
    int (*set_action_callback)(Node* node, NodeAction action) = nullptr;        // 15
    int (*set_can_modify)(Node* node, int on) = nullptr;                        // 16
    int (*set_overwrite)(Node* node, int on) = nullptr;                         // 17
    int (*set_action_priority)(Node* node, int priority) = nullptr;             // 18
    int (*set_altitude_surface)(Node* node, int on) = nullptr;                  // 19
    int (*set_intersect_surface)(Node* node, int on) = nullptr;                 // 20
    int (*set_intersect_bbox)(Node* node, int on) = nullptr;                    // 21
    int (*set_proximity)(Node* node, int on) = nullptr;                         // 22
    int (*set_landmark)(Node* node, int on) = nullptr;                          // 23
    int (*set_lighting)(Node* node, int on) = nullptr;                          // 24
    int (*entry_25)(void* value) = nullptr;                                     // 25: no name, no command
    int (*read_qbd)(const char* name) = nullptr;                                // 26
    int (*write_prepare_a)() = nullptr;                                         // 27
    int (*write_prepare_b)() = nullptr;                                         // 28
    int (*write_qbd)(const char* name) = nullptr;                               // 29
    // Entries that return a pointer answer null when empty, as this one is after
    // bind_engine_api(). Code that creates a node through call_engine() must therefore test the
    // result before passing it to the setters.
    Node* (*camera_create)() = nullptr;                                         // 30
    int (*camera_set_rotate)(Node* node, float x, float y, float z) = nullptr;  // 31
    // When this entry is empty the answer is 0 and x, y and z are not written. A caller that
    // prints or computes with them has to give them values before the call. The same goes for
    // camera_get_clip and object3d_get_translate.
    int (*camera_get_translate)(Node* node, float* x, float* y, float* z) = nullptr;        // 32
    // Bound to the same function as set_active but held as a separate member. A recording fake
    // that should see both kinds of call has to replace both entries.
    int (*camera_set_active)(Node* node, int on) = nullptr;                                 // 33
    int (*camera_set_dynamic_lod)(int on, float value) = nullptr;                           // 34
    int (*camera_set_fov)(Node* node, float h, float v) = nullptr;                          // 35
    int (*camera_set_horizon_xz)(Node* camera, Node* node) = nullptr;                       // 36
    int (*camera_set_horizon)(Node* camera, Node* node) = nullptr;                          // 37
    int (*camera_set_lod_multiplier)(Node* node, float value) = nullptr;                    // 38
    int (*camera_set_clip)(Node* node, float near_clip, float far_clip) = nullptr;          // 39
    int (*camera_get_clip)(Node* node, float* near_clip, float* far_clip) = nullptr;        // 40
    int (*camera_set_object_hse_test)(int on) = nullptr;                                    // 41
    int (*camera_set_window)(Node* camera, Node* node) = nullptr;                           // 42
    int (*camera_set_world)(Node* camera, Node* node) = nullptr;                            // 43
    int (*camera_set_translate)(Node* node, float x, float y, float z) = nullptr;           // 44
    Node* (*display_create)() = nullptr;                                                    // 45
    int (*display_origin)(Node* node, int x, int y) = nullptr;                              // 46
    int (*display_resolution)(Node* node, int width, int height) = nullptr;                 // 47
    int (*display_set_clear_color)(Node* node, float r, float g, float b) = nullptr;        // 48
    Node* (*window_create)() = nullptr;                                                     // 49
    int (*window_add_clear_vertex)(Node* node, const float* xyz) = nullptr;                 // 50
    int (*window_buffer)(Node* node, int value) = nullptr;                                  // 51
    int (*window_close_clear_polygon)(Node* node) = nullptr;                                // 52
    int (*window_origin)(Node* node, int x, int y) = nullptr;                               // 53
    int (*window_resolution)(Node* node, int width, int height) = nullptr;                  // 54
    int (*window_set_clear_polygon)(Node* node, int on) = nullptr;                          // 55
    // The light entries, 56 to 68, all have a binding, so a script can create a light and set it
    // up without a skipped call being counted.
    Node* (*light_create)() = nullptr;                                                      // 56
    int (*light_set_ambient)(Node* node, float value) = nullptr;                            // 57
    int (*light_set_color)(Node* node, float r, float g, float b) = nullptr;                // 58
    int (*light_set_diffuse)(Node* node, float value) = nullptr;                            // 59
    // Takes no flag, like light_set_point, so no argument of this entry can undo the call.
    // light_set_directional is a different entry with its own `on`, bound to light_set_aimed().
    int (*light_set_directed)(Node* node) = nullptr;                                        // 60
    int (*light_set_directional)(Node* node, int on) = nullptr;                             // 61
    int (*light_set_orientation)(Node* node, float x, float y, float z) = nullptr;          // 62
    int (*light_set_point)(Node* node) = nullptr;                                           // 63
    int (*light_set_ranges)(Node* node, float near_range, float far_range) = nullptr;       // 64
    int (*light_set_saturated)(Node* node, int on) = nullptr;                               // 65
    int (*light_set_static)(Node* node, int on) = nullptr;                                  // 66
    int (*light_set_subdivide)(Node* node, int on) = nullptr;                               // 67
    int (*light_set_translate)(Node* node, float x, float y, float z) = nullptr;            // 68
    Node* (*lod_create)() = nullptr;                                                        // 69
    // Has the same signature as add_child and object3d_add_child, yet the three are bound to three
    // different functions: node_link_child(), node_add_child() and object3d_add_child(). Swapping
    // one for another compiles but runs other code.
    int (*lod_add_child)(Node* parent, Node* child) = nullptr;                              // 70
    Node* (*seq_create)() = nullptr;                                                        // 71
    // The third argument is whole and the fourth is a float. call_engine() casts to these types,
    // so 2.7 given as `value` arrives as 2, while a whole number given as `time` becomes a float.
    int (*seq_add_child)(Node* seq, Node* node, int value, float time) = nullptr;           // 72
    int (*seq_set_active)(Node* node, int value) = nullptr;                                 // 73
    int (*seq_set_loop)(Node* node, int value) = nullptr;                                   // 74
    int (*seq_set_pause)(Node* node, int value) = nullptr;                                  // 75
    int (*seq_set_repeat)(Node* node, int value) = nullptr;                                 // 76
    Node* (*object3d_create)() = nullptr;                                                   // 77
    int (*object3d_add_child)(Node* parent, Node* child) = nullptr;                         // 78
    int (*object3d_get_translate)(Node* node, float* x, float* y, float* z) = nullptr;      // 79
    int (*object3d_rotate)(Node* node, float x, float y, float z) = nullptr;                // 80
    int (*object3d_scale)(Node* node, float x, float y, float z) = nullptr;                 // 81
    int (*object3d_set_opacity_is_set)(Node* node, int value) = nullptr;                    // 82
    int (*object3d_set_opacity)(Node* node, float value) = nullptr;                         // 83
    int (*object3d_translate)(Node* node, float x, float y, float z) = nullptr;             // 84
    Node* (*world_create)() = nullptr;                                                      // 85
    int (*world_add_light)(Node* world, Node* light) = nullptr;                             // 86
    int (*world_extents)(Node* node, float a, float b) = nullptr;                           // 87
    int (*world_origin)(Node* node, float a, float b) = nullptr;                            // 88
    int (*world_partition_tolerance)(Node* node, float a, float b) = nullptr;               // 89
    int (*world_partition_max_dec)(Node* node, int value) = nullptr;                        // 90
    int (*world_partition)(Node* node, float a, float b) = nullptr;                         // 91
    // Passes on the answer of world_set_fog_state(), and world_set_fog_density likewise passes on
    // its own function's answer. The other fog entries are bound to adapters that answer 0 in
    // every case, so their result says nothing about success.
    int (*world_set_fog_type)(Node* node, int mode) = nullptr;                              // 92
    int (*world_set_fog_color)(Node* node, float r, float g, float b) = nullptr;            // 93
    // The colour comes back only through the three pointers. They are handed straight to
    // world_get_fog_color() with no null test in the adapter.
    int (*world_get_fog_color)(Node* node, float* r, float* g, float* b) = nullptr;         // 94
    int (*world_set_fog_altitude)(Node* node, float low, float high) = nullptr;             // 95
    int (*world_set_fog_density)(Node* node, float value) = nullptr;                        // 96
    int (*world_set_fog_range)(Node* node, float near_range, float far_range) = nullptr;    // 97
    int (*world_get_fog_range)(Node* node, float* near_range, float* far_range) = nullptr;  // 98
    int (*world_set_virtual_map_size)(Node* node, int a, int b) = nullptr;                  // 99
    int (*world_set_virtual_partition)(Node* node, int on) = nullptr;                       // 100
    // Bound to find_or_add_texture(), so one call covers both the lookup and the adding.
    // find_texture is the entry for a lookup alone.
    Texture* (*texture_add)(const char* name) = nullptr;                                    // 101
    Texture* (*find_texture)(const char* name) = nullptr;                                   // 102
    // Bound to return_zero_text(): the name is ignored, the answer is 0 and no skipped call is
    // counted, so a script's texture folder has no effect through this entry.
    int (*texture_directory)(const char* name) = nullptr;                                   // 103
    // The only entry with a 16-bit answer. When empty it gives 0, which a caller cannot tell apart
    // from a colour that packs to 0.
    std::uint16_t (*pack_rgb)(const float* rgb) = nullptr;                                  // 104
    int (*matl_new)(void* record) = nullptr;                                                // 105
    int (*material_array_size)(int value) = nullptr;                                        // 106
    int (*model3d_array_size)(int value) = nullptr;                                         // 107
    Model* (*model_new)() = nullptr;                                                        // 108
    int (*model_set_facade)(Model* model, int mode) = nullptr;                              // 109
    int (*model_do_shadows)(int on) = nullptr;                                              // 110
    int (*polygon_material)(void* record) = nullptr;                                        // 111
    int (*polygon_prepare)(void* data) = nullptr;                                           // 112
    // Thirteen arguments are matched by position alone. A wrong count does not compile, but
    // array_a, array_b and `prepared` are all void pointers, so mixing those up goes unnoticed by
    // the compiler.
    int (*polygon_add)(Model* model, int vertex_count, float* vertices, int zero1, float* uvs, int count,
                       void* array_a, void* array_b, int material, int value_a, int value_b, void* prepared,
                       int zero2) = nullptr;                                      // 113
    int (*cycle_set_looping)(Model* model, int on) = nullptr;                     // 114
    int (*cycle_set_map)(Model* model, Texture* slot) = nullptr;                  // 115
    int (*cycle_set_on)(Model* model, int value) = nullptr;                       // 116
    int (*cycle_set_speed)(Model* model, float value) = nullptr;                  // 117
    int (*model_set_color)(Model* model, int value) = nullptr;                    // 118
    int (*model_set_priority)(Model* model, int value) = nullptr;                 // 119
    int (*model_set_show_backface)(Model* model, int on) = nullptr;               // 120
    int (*model_set_morph)(Model* model, void* record16, float value) = nullptr;  // 121
    int (*model_set_scroll)(Model* model, int on, float u, float v) = nullptr;    // 122
    int (*scroll_textures)(Model* model) = nullptr;                               // 123
    int (*texture_world_base)(float a, float b) = nullptr;                        // 124
    int (*texture_world_per_meter)(float a, float b) = nullptr;                   // 125
    int (*palette_name)(const char* name) = nullptr;                              // 126
    int (*palette_shading)(int on) = nullptr;                                     // 127
    int (*vertex_shading)(int on) = nullptr;                                      // 128
    int (*inverse_z_tolerance)(float value) = nullptr;                            // 129
    int (*small_polygon_reject)(float value) = nullptr;                           // 130
    int (*bfe_tolerance)(float value) = nullptr;                                  // 131
    // The only entry that answers a float. The binder leaves both this and bfe_tolerance empty, so
    // setting 0.5 and then reading it back through call_engine() gives 0.0, with both calls
    // counted as skipped.
    float (*get_bfe_tolerance)() = nullptr;                                       // 132
    int (*coplanar_tolerance)(float value) = nullptr;                             // 133
    int (*colinear_tolerance)(float value) = nullptr;                             // 134
    int (*write_texture_type)(int value) = nullptr;                               // 135
    int (*write_texture_map)(Texture* slot) = nullptr;                            // 136
    // This entry, perspective_inverse_z and perspective_far_z are bound to functions that return
    // 0, while perspective_adaptive is left empty. All four answer 0 through call_engine(), but
    // only perspective_adaptive is counted as skipped.
    int (*perspective_delta_x)(int value) = nullptr;                              // 137
    int (*perspective_adaptive)(int a, int b, float value) = nullptr;             // 138
    int (*perspective_inverse_z)(float value) = nullptr;                          // 139
    int (*perspective_far_z)(float value) = nullptr;                              // 140
    int (*clear_screen_buffer)(int on) = nullptr;                                 // 141
    int (*video_dither)(int on) = nullptr;                                        // 142
    int (*video_wireframe)(int on) = nullptr;                                     // 143
    int (*clouds_on)(int on) = nullptr;                                           // 144
    int (*clouds_period)(float value) = nullptr;                                  // 145
    int (*clouds_wavelength)(float value) = nullptr;                              // 146
    int (*clouds_level)(float base, float amplitude) = nullptr;                   // 147
    int (*clouds_heading)(float radians) = nullptr;                               // 148
    int (*make_shadows)() = nullptr;                                              // 149
    int (*wind_max_speed)(float value) = nullptr;                                 // 150
    int (*wind_accel)(float value) = nullptr;                                     // 151
    int (*wind_ang_vel)(float value) = nullptr;                                   // 152
    int (*wind_static_velocity)(const float* xyz) = nullptr;                      // 153
    // `index` goes first and the slot second. The bound function answers 0 even for an index
    // outside the four places, so a caller that wants to report a bad index must check it before
    // the call.
    int (*lens_flare_texture)(int index, Texture* slot) = nullptr;                // 154
    int (*load_soils)(const char* name) = nullptr;                                // 155
    // Both rdr path entries ignore their text and answer 0 without being counted, so no path is
    // stored by either call.
    int (*rdr_add_path)(const char* path) = nullptr;                              // 156
    int (*rdr_set_path)(const char* path) = nullptr;                              // 157
    int (*anim_set_qbd_path)(const char* name) = nullptr;                         // 158
    int (*anim_debug_frame)() = nullptr;                                          // 159
    // The two file entries read in opposite ways: delete_file gives 1 when a file was removed and
    // 0 otherwise, while make_dir gives 0 when the folder was made and 2 or 17 otherwise. If both
    // were empty, call_engine() would answer 0 for each, which reads as a failed delete but a made
    // folder.
    int (*delete_file)(const char* name) = nullptr;                               // 160
    int (*make_dir)(const char* name) = nullptr;                                  // 161
    int (*print)(const char* text) = nullptr;                                     // 162
};

// The table (one per process), bound on first use.
EngineApi& engine();

// Calls an entry: its answer when it is bound; else counts `name` among the
// skipped script engine calls and answers the zero of its type.
template <typename R, typename... P, typename... A>
R call_engine(const char* name, R (*entry)(P...), A... args) {
    // The name is used only on this path, for the count; a bound entry runs without it. P comes
    // from the entry's signature and A from the arguments given, so the two may differ in type but
    // must be equal in number.
    if (entry == nullptr) {
        count_skipped_call(name);
        // Chosen at compile time from R: a pointer entry gives null, a number entry gives 0, and
        // an entry without a result just returns. Callers thus need no null test of their own
        // before calling an entry.
        if constexpr (!std::is_void_v<R>)
            return R{};
        else
            return;
    }
    // Each argument is cast to the parameter type at its position, so an int can feed a float
    // parameter, and 2.9 fed to an int parameter is cut to 2 with no message. Arguments are taken
    // by value, so results come back only through pointers such as `out`.
    return entry(static_cast<P>(args)...);
}

// ---- The table's own small functions.
// Null node: 5; else the node's model (null when none) through `out`, 0.
int api_get_model(Node* node, Model** out);
// Stores the slot in the flare record's place `index` (0..3; others change
// nothing) through the flare pass's own setter; flares are on once all four
// places are set.
int api_lens_flare_texture(int index, Texture* slot);
// Removes one file under the write folder (see the .cpp for what is refused).
int api_delete_file(const char* name);
// Makes one folder under the write folder: 0 made, 17 exists, 2 not made.
int api_make_dir(const char* name);
// Writes the text to standard output unchanged.
int api_print(const char* text);
// Accepts and does nothing.
int return_zero_text(const char* text);
// There is one version for each parameter type because a function pointer must match its entry's
// signature exactly: this one serves material_array_size, model3d_array_size and
// perspective_delta_x, which take an int.
int return_zero_int(int value);
int return_zero_float(float value);

}  // namespace qint

namespace korv3 {
// Empties every entry and sets the bindings of the ported entries. engine()
// runs it once before the table's first use; tests run it again to put the
// table back.
void bind_engine_api();
}  // namespace korv3
