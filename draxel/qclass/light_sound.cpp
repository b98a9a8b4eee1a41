/*
 * Creates, edits, places and deletes the light and sound leaves of the scene tree. Setters fetch
 * the node's data through light_of or sound_of, which report a missing node or missing data, and
 * the caller then gets 5. A change marks the data, and for static-lit lights it also calls
 * lights_changed. light_place turns a light's place in the tree into world and camera values,
 * while sound_update starts or moves a voice through the callbacks in g_services. Both skip nodes
 * that are not active.
 */
#include "draxel/qclass/light_sound.h"

#include <cmath>
#include <cstring>

#include "draxel/qclass/list.h"
#include "draxel/qclass/tree.h"
#include "draxel/qclass/update.h"
#include "draxel/qclass/world.h"
#include "draxel/qerror/qerr.h"
#include "draxel/qmath/matrix_stack.h"
#include "draxel/qvideo/fog.h"

namespace qcls {

namespace {

constexpr char kSrcLight[] = "qClass\\Light";
constexpr char kSrcSound[] = "qClass\\Sound";
constexpr char kLightNullData[] = "Null class data pointer.";

// Filled in from outside through sound_services. Each callback is checked before use, so with none
// set the sounds keep their state but play nothing.
SoundServices g_services;
// Used only at the moment a name is set. A name given before the lookup is installed stays without
// a sound until it is set again.
SoundLookup g_lookup = nullptr;

// The light of a node, or none after the report (result 5 for the caller).
LightData* light_of(Node* node) {
    if (node == nullptr) {
        qerr::report(1024, kSrcLight, 0, kNullNode);
        return nullptr;
    }
    if (node->class_data == nullptr) {
        qerr::report(1024, kSrcLight, 0, kLightNullData);
        return nullptr;
    }
    return static_cast<LightData*>(node->class_data);
}

// Like light_of, this does not look at class_type. A node of another class would have its data
// read as the wrong type, so callers must pass the right kind.
SoundData* sound_of(Node* node) {
    if (node == nullptr) {
        qerr::report(1024, kSrcSound, 0, kNullNode);
        return nullptr;
    }
    if (node->class_data == nullptr) {
        qerr::report(1024, kSrcSound, 0, kNullData);
        return nullptr;
    }
    return static_cast<SoundData*>(node->class_data);
}

bool static_lit(const LightData* l) {
    return (l->flags & kLightStaticLit) != 0;
}

// Static-lit holds exactly when static is set, saturated and subdivide are
// clear and the colour is white; the stamp moves when it changes.
void derive_static_lit(LightData* l) {
    // Read before the bit is rewritten, as only a change moves the stamp. A static light going
    // from white to (1,0.5,1) loses the bit and moves it; a further non-white colour does not.
    const bool before = static_lit(l);
    const bool now = (l->flags & kLightStatic) && !(l->flags & (kLightSaturated | kLightSubdivide)) &&
                     l->colour[0] == 1.0f && l->colour[1] == 1.0f && l->colour[2] == 1.0f;
    if (now) {
        l->flags |= kLightStaticLit;
    } else {
        l->flags &= ~kLightStaticLit;
    }
    l->flags |= kLightChanged;
    if (before != now) lights_changed();
}

// A stored value changed: the stamp moves when the light was static-lit.
void value_changed(LightData* l) {
    // For values that play no part in the static-lit rule, so the bit itself need not be worked
    // out again.
    l->flags |= kLightChanged;
    if (static_lit(l)) lights_changed();
}

void set_flag(LightData* l, std::uint32_t bit, int flag) {
    // Only the lowest bit counts: 1 and 3 set the flag, 0 and 2 clear it.
    if (flag & 1) {
        l->flags |= bit;
    } else {
        l->flags &= ~bit;
    }
    derive_static_lit(l);
}

void set_kind(LightData* l, std::uint32_t kind) {
    // The two kinds exclude each other, so both bits are compared and replaced together. Setting
    // the kind a light already has marks it changed but leaves the stamp alone.
    const bool was = (l->flags & (kLightDirected | kLightPoint)) == kind;
    l->flags = (l->flags & ~(kLightDirected | kLightPoint)) | kind | kLightChanged;
    if (static_lit(l) && !was) lights_changed();
}

// Stops the voice as sound activity 0 does.
void stop_voice(SoundData* s) {
    // The voice pointer is cleared last because both callbacks need it. Calling this with no voice
    // just resets the fields.
    if (s->voice != nullptr) {
        if (g_services.stop) g_services.stop(s->voice);
        if (s->flags & kSoundRequestHeld) {
            if (g_services.clear_request) g_services.clear_request(s->voice);
            s->flags &= ~kSoundRequestHeld;
        }
    }
    s->voice = nullptr;
    s->playing = 0;
}

void leaf_bbox(Node* node) {
    const float box[6] = {1.0f, 1.0f, -2.0f, 2.0f, 2.0f, -1.0f};
    std::memcpy(node->node_bbox, box, sizeof box);
    // New nodes start active, so light_place and sound_update take them up without a further call.
    node->flags |= kBboxNode | kActive;
}

}  // namespace

SoundServices& sound_services() {
    return g_services;
}

// The quiet counterpart of light_of: no report, and a null node gives null.
LightData* light_data(Node* node) {
    return node ? static_cast<LightData*>(node->class_data) : nullptr;
}

SoundData* sound_data(Node* node) {
    return node ? static_cast<SoundData*>(node->class_data) : nullptr;
}

LightData* light_data_new() {
    auto* l = new LightData{};
    l->shine[1] = 1.0f;
    l->ambient = 1.0f;
    l->colour[0] = l->colour[1] = l->colour[2] = 1.0f;
    l->flags = kLightNewFlags;
    // The last three values follow from the two ranges by the formulas in light_set_ranges: 32*32
    // = 1024, 64*64 = 4096 and 1/(64-32) = 0.03125. They have to be changed together.
    l->near_range = 32.0f;
    l->far_range = 64.0f;
    l->near_squared = 1024.0f;
    l->far_squared = 4096.0f;
    l->range_factor = 0.03125f;
    return l;
}

SoundData* sound_data_new() {
    auto* s = new SoundData{};
    s->flags = kSoundChanged;
    s->one = 1;
    s->near_range = 32.0f;
    s->far_range = 64.0f;
    s->far_squared = 4096.0f;
    s->range_factor = 0.03125f;
    return s;
}

Node* light_create() {
    Node* node = node_alloc();
    node->class_type = kClassLight;
    node->class_data = light_data_new();
    leaf_bbox(node);
    list_push_front(kListLight, node);
    return node;
}

int light_delete(Node* node) {
    LightData* l = light_of(node);
    if (l == nullptr) return 5;
    // A light still attached to a world is refused with 1 and left untouched.
    if (l->world_count > 0) {
        qerr::reportf(1024, kSrcLight, 0, "ERROR deleting light; Light attached to %d world nodes",
                      static_cast<int>(l->world_count));
        return 1;
    }
    delete[] l->worlds;
    // release_light_data deletes this array as well, so the pointer is cleared to keep it from
    // being freed twice.
    l->worlds = nullptr;
    // Has to come before the node is deleted, since it still reads the light's flags.
    if (static_lit(l)) lights_changed();
    return node_delete_plain(node);
}

int light_set_orientation(Node* node, float x, float y, float z) {
    LightData* l = light_of(node);
    if (l == nullptr) return 5;
    l->orientation[0] = x;
    l->orientation[1] = y;
    l->orientation[2] = z;
    value_changed(l);
    return 0;
}

int light_get_orientation(Node* node, float* x, float* y, float* z) {
    LightData* l = light_of(node);
    if (l == nullptr) return 5;
    *x = l->orientation[0];
    *y = l->orientation[1];
    *z = l->orientation[2];
    return 0;
}

int light_set_translate(Node* node, float x, float y, float z) {
    LightData* l = light_of(node);
    if (l == nullptr) return 5;
    l->position[0] = x;
    l->position[1] = y;
    l->position[2] = z;
    value_changed(l);
    return 0;
}

int light_set_color(Node* node, float r, float g, float b) {
    LightData* l = light_of(node);
    if (l == nullptr) return 5;
    l->colour[0] = r;
    l->colour[1] = g;
    l->colour[2] = b;
    qvid::set_light_colour_record(r, g, b);
    // White is part of the static-lit rule, so a new colour can switch the bit and needs the full
    // derivation, not just value_changed.
    derive_static_lit(l);
    return 0;
}

int light_get_color(Node* node, float* r, float* g, float* b) {
    LightData* l = light_of(node);
    if (l == nullptr) return 5;
    *r = l->colour[0];
    *g = l->colour[1];
    *b = l->colour[2];
    return 0;
}

int light_set_ambient(Node* node, float value) {
    LightData* l = light_of(node);
    if (l == nullptr) return 5;
    l->ambient = value;
    value_changed(l);
    return 0;
}

int light_set_diffuse(Node* node, float value) {
    LightData* l = light_of(node);
    if (l == nullptr) return 5;
    l->diffuse = value;
    value_changed(l);
    return 0;
}

int light_set_aimed(Node* node, int flag) {
    LightData* l = light_of(node);
    if (l == nullptr) return 5;
    const bool was = (l->flags & kLightAimed) != 0;
    // Any nonzero value sets the flag here, unlike the setters that go through set_flag.
    if (flag) {
        l->flags |= kLightAimed;
    } else {
        l->flags &= ~kLightAimed;
    }
    l->flags |= kLightChanged;
    if (static_lit(l) && was != (flag != 0)) lights_changed();
    return 0;
}

int light_set_directed(Node* node) {
    LightData* l = light_of(node);
    if (l == nullptr) return 5;
    set_kind(l, kLightDirected);
    return 0;
}

int light_set_point(Node* node) {
    LightData* l = light_of(node);
    if (l == nullptr) return 5;
    set_kind(l, kLightPoint);
    return 0;
}

int light_set_saturated(Node* node, int flag) {
    LightData* l = light_of(node);
    if (l == nullptr) return 5;
    set_flag(l, kLightSaturated, flag);
    return 0;
}

int light_set_subdivide(Node* node, int flag) {
    LightData* l = light_of(node);
    if (l == nullptr) return 5;
    set_flag(l, kLightSubdivide, flag);
    return 0;
}

int light_set_static(Node* node, int flag) {
    LightData* l = light_of(node);
    if (l == nullptr) return 5;
    set_flag(l, kLightStatic, flag);
    return 0;
}

int light_set_ranges(Node* node, float a, float b) {
    LightData* l = light_of(node);
    if (l == nullptr) return 5;
    // The arguments may come in either order, and equal ones are spread by 10 so that the factor
    // never divides by zero. (50,20) gives near 20, far 50, squares 400 and 2500 and factor 1/30;
    // (5,5) gives 5, 15 and 0.1.
    l->near_range = a < b ? a : b;
    l->far_range = a == b ? l->near_range + 10.0f : (a > b ? a : b);
    l->near_squared = l->near_range * l->near_range;
    l->far_squared = l->far_range * l->far_range;
    l->range_factor = 1.0f / (l->far_range - l->near_range);
    value_changed(l);
    return 0;
}

int light_get_ranges(Node* node, float* near_range, float* far_range) {
    LightData* l = light_of(node);
    if (l == nullptr) return 5;
    *near_range = l->near_range;
    *far_range = l->far_range;
    return 0;
}

Node* sound_create() {
    Node* node = node_alloc();
    node->class_type = kClassSound;
    node->class_data = sound_data_new();
    leaf_bbox(node);
    list_push_front(kListSound, node);
    return node;
}

int sound_delete(Node* node) {
    SoundData* s = sound_of(node);
    if (s == nullptr) return 5;
    // Comes before the attachment check, so a refused deletion still silences the sound.
    stop_voice(s);
    if (s->world_count > 0) {
        report_old(1, kSrcSound, 218, " ERROR deleting sound; Sound attached to %d world nodes.\n",
                   static_cast<int>(s->world_count));
        return 1;
    }
    delete[] s->worlds;
    s->worlds = nullptr;
    return node_delete_plain(node);
}

// Values other than 0 and 1 change nothing and still return 0. Switching on does not start a voice
// itself; the next sound_update does.
int sound_set_active(Node* node, std::uint32_t active) {
    SoundData* s = sound_of(node);
    if (s == nullptr) return 5;
    if (active == 1) {
        node->flags |= kActive;
    } else if (active == 0) {
        stop_voice(s);
        node->flags &= ~kActive;
    }
    return 0;
}

int sound_set_sound(Node* node, const char* name) {
    SoundData* s = sound_of(node);
    if (s == nullptr) return 5;
    const std::size_t length = std::strlen(name);
    // Names that fit with their terminator are copied whole; longer ones lose one character more
    // than they need to. With an array of 32, a name of 31 characters is kept and one of 32 is cut
    // to 30. The name must not be null.
    if (length < sizeof s->name) {
        std::memcpy(s->name, name, length + 1);
    } else {
        std::memcpy(s->name, name, sizeof s->name - 2);
        s->name[sizeof s->name - 2] = '\0';
    }
    // Looks up the stored name, so a shortened name is searched for in its short form.
    s->sound = g_lookup ? g_lookup(s->name) : nullptr;
    s->sound_word = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(s->sound));
    s->playing = 0;
    // With no voice recorded, the next sound_update of an active node starts the new sound.
    s->voice = nullptr;
    s->flags |= kSoundChanged;
    return 0;
}

int sound_set_position(Node* node, float x, float y, float z) {
    SoundData* s = sound_of(node);
    if (s == nullptr) return 5;
    s->position[0] = x;
    s->position[1] = y;
    s->position[2] = z;
    // The second flag makes even a node without a parent play from a position.
    s->flags |= kSoundChanged | kSoundPositionSet;
    return 0;
}

int sound_get_position(Node* node, float* x, float* y, float* z) {
    SoundData* s = sound_of(node);
    if (s == nullptr) return 5;
    *x = s->position[0];
    *y = s->position[1];
    *z = s->position[2];
    return 0;
}

int sound_update(Node* node) {
    SoundData* s = sound_of(node);
    if (s == nullptr) return 5;
    if (!(node->flags & kActive)) return 0;
    // The choice between positional and plain playing is made only while no voice is held. A node
    // below a parent is positional, and so is a root whose position was set; the flag then stays
    // for later updates.
    if (s->voice == nullptr && (node_root(node) != node || (s->flags & kSoundPositionSet))) {
        s->flags |= kSoundPositional;
    }
    void* voice = nullptr;
    if (s->flags & kSoundPositional) {
        node_world_position(node, s->world_position);
        // A voice that is already held is only moved, never started again.
        if (s->voice != nullptr) {
            if (g_services.move) g_services.move(s->voice, s->world_position);
            s->flags &= ~kSoundChanged;
            return 0;
        }
        if (s->sound == nullptr) {
            s->flags &= ~kSoundChanged;
            return 0;
        }
        voice = g_services.play_at ? g_services.play_at(s->sound, s->world_position, 1.0f) : nullptr;
    } else {
        if (s->voice != nullptr || s->sound == nullptr) {
            s->flags &= ~(kSoundChanged | kSoundPositional);
            return 0;
        }
        voice = g_services.play ? g_services.play(s->sound, 1.0f) : nullptr;
    }
    // If no voice could be started this stays null, so the next update tries again.
    s->voice = voice;
    s->playing = voice != nullptr ? 1 : 0;
    // Only a result of exactly 1 counts as held, which is what later makes stop_voice clear the
    // request.
    const int held = (voice != nullptr && g_services.set_request) ? g_services.set_request(voice) : 0;
    if (held == 1) {
        s->flags |= kSoundRequestHeld;
    } else {
        s->flags &= ~kSoundRequestHeld;
    }
    s->flags &= ~kSoundChanged;
    return 0;
}

int world_sounds_update(Node* world) {
    WorldData* w = world_data(world);
    if (w == nullptr) return 0;
    for (std::int32_t i = 0; i < w->sound_count; ++i) {
        // Empty slots are skipped, and a sound that fails does not stop the others.
        if (w->sounds[i] != nullptr) sound_update(w->sounds[i]);
    }
    return 0;
}

void sound_set_lookup(SoundLookup lookup) {
    g_lookup = lookup;
}

void light_chain_step(Node* node, std::int32_t /*mode*/) {
    static const float kOnes[3] = {1.0f, 1.0f, 1.0f};
    if (LightData* l = light_data(node)) qmath::matrix_from_euler(l->orientation, l->position, kOnes);
}

void sound_chain_step(Node* node, std::int32_t /*mode*/) {
    static const float kOnes[3] = {1.0f, 1.0f, 1.0f};
    static const float kZero[3] = {0.0f, 0.0f, 0.0f};
    // A sound has a position but no orientation, hence the zero angles.
    if (SoundData* s = sound_data(node)) qmath::matrix_from_euler(kZero, s->position, kOnes);
}

int ancestor_refresh(Node* node, std::int32_t /*mode*/) {
    Node* chain[16];
    std::int32_t n = 0;
    // Climbs from the node towards the root, at most 16 nodes including itself; ancestors beyond
    // that are left out. A node with several parents has no single path, so the function returns 1
    // before touching the matrix.
    for (Node* at = node; at != nullptr && n < 16; at = at->parent_count == 1 ? at->parents[0] : nullptr) {
        if (at->parent_count > 1) return 1;
        chain[n++] = at;
    }
    static const float kOnes[3] = {1.0f, 1.0f, 1.0f};
    static const float kZero[3] = {0.0f, 0.0f, 0.0f};
    // The chain was collected from the bottom up, so it is walked backwards to apply the topmost
    // transform first.
    for (std::int32_t i = n - 1; i >= 0; --i) {
        Node* at = chain[i];
        at->flags &= ~kUnk25;
        if (at->class_type == kClassLight && at->class_data != nullptr) {
            const LightData* l = light_data(at);
            qmath::matrix_from_euler(l->orientation, l->position, kOnes);
        } else if (at->class_type == kClassSound && at->class_data != nullptr) {
            qmath::matrix_from_euler(kZero, sound_data(at)->position, kOnes);
        }
    }
    return 0;
}

void light_compute_world(Node* node, LightData* l) {
    qmath::Matrix43 slot;
    qmath::matrix_push(&slot);
    qmath::matrix_identity();
    using Build = int (*)(Node*, std::int32_t);
    void* hook = qvid::light_hooks().node_to_ancestor;
    // The hook is stored as a plain pointer and must really have the Build signature. Its result
    // is ignored, like that of the fallback.
    if (hook != nullptr) {
        reinterpret_cast<Build>(hook)(node, 1);
    } else {
        ancestor_refresh(node, 1);
    }
    const qmath::Matrix43* m = qmath::matrix_current();
    float origin[3];
    const float zero[3] = {0.0f, 0.0f, 0.0f};
    qmath::transform_points_to(zero, origin, 1);
    if ((l->flags & (kLightAimed | kLightDirected)) != 0) {
        // A point one unit ahead of the light is carried along with the origin, and the angles are
        // read from the difference. With no rotation dx is 0 and dz is 1, so both angles are 0; if
        // the point ends up at (-1,0,0) from the origin, the second angle is a quarter turn. The
        // third is always 0.
        const float ahead[3] = {0.0f, 0.0f, -1.0f};
        float p1[3];
        qmath::transform_points_to(ahead, p1, 1);
        const double dx = static_cast<double>(origin[0]) - p1[0];
        const double dz = static_cast<double>(origin[2]) - p1[2];
        const float angles[3] = {static_cast<float>(std::atan2(static_cast<double>(p1[1]) - origin[1],
                                                               std::sqrt(dx * dx + dz * dz))),
                                 static_cast<float>(std::atan2(dx, dz)), 0.0f};
        std::memcpy(l->lighting, angles, sizeof angles);
    }
    // light_place reads the world position back from this same offset for point lights.
    std::memcpy(l->lighting + 12, origin, sizeof origin);
    // The negated third row is where the matrix turns the direction (0,0,-1). It has to be read
    // before the pop, as m points at the current matrix.
    const float shine[3] = {-m->m[2][0], -m->m[2][1], -m->m[2][2]};
    std::memcpy(l->shine, shine, sizeof shine);
    qmath::matrix_pop();
}

int light_place(Node* node) {
    if (node == nullptr) {
        qerr::report(1024, kSrcLight, 1037, kNullNode);
        return 5;
    }
    LightData* l = light_data(node);
    if (l == nullptr) {
        qerr::report(1024, kSrcLight, 1043, kNullData);
        return 5;
    }
    // An inactive light keeps its changed mark, so the change is still pending when it is switched
    // on.
    if ((node->flags & kActive) == 0) return 0;
    // Must run first: the camera steps below read the direction and position it stores.
    light_compute_world(node, l);
    qmath::Matrix43 slot;
    qmath::matrix_push_copy(&slot);
    qmath::matrix_load_camera();
    if ((l->flags & (kLightAimed | kLightDirected)) != 0) {
        float toward[3];
        // A direction is only rotated, without the camera's translation. The sign is then turned,
        // so the stored vector points back towards the light.
        qmath::rotate_points_to(l->shine, toward, 1);
        for (float& v : toward) v = -v;
        std::memcpy(l->lighting_144, toward, sizeof toward);
    }
    if ((l->flags & kLightPoint) != 0) {
        std::memcpy(l->world_position, l->lighting + 12, sizeof l->world_position);
        qmath::transform_points_to(l->world_position, l->view_position, 1);
    }
    qmath::matrix_pop();
    l->flags &= ~kLightChanged;
    return 0;
}

void release_light_data(Node* node) {
    // Needs data that is not null, since the array is reached through it. The node's pointer is
    // not cleared, so the caller must drop the node or replace the pointer.
    auto* l = static_cast<LightData*>(node->class_data);
    delete[] l->worlds;
    delete l;
}

void release_sound_data(Node* node) {
    auto* s = static_cast<SoundData*>(node->class_data);
    delete[] s->worlds;
    delete s;
}

}  // namespace qcls
