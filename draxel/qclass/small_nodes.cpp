/*
 * Gives several small node classes their setters, getters and per-frame steps, and frees their
 * data. A node carries a class number and an untyped data pointer, so nearly every function first
 * turns that pointer into its typed structure and works on it directly. Window and display
 * functions check the class number on the way, while sequence and animate functions only test for
 * null. The two step functions add the frame time to the node's own clock, then work out the
 * current entry or the interpolated pose from it. Failures come back as nonzero codes, and 0 means
 * nothing went wrong.
 */
#include "draxel/qclass/small_nodes.h"

#include <new>

#include "draxel/qclass/list.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/tree.h"
#include "draxel/qerror/qerr.h"
#include "draxel/qutil/compat.h"
#include "draxel/qutil/freed_notice.h"
#include "draxel/qvideo/surface16.h"

namespace qcls {

namespace {

constexpr char kSrcWindow[] = "qClass\\Window";
constexpr char kSrcDisplay[] = "qClass\\Display";
constexpr char kSrcSeq[] = "qClass\\Seq";
constexpr char kSrcAnimate[] = "qClass\\Animate";

// Callers test the returned pointer, not the code. When the class check passes but the node has no
// data, the pointer is null and the code 0, so a setter changes nothing and a getter leaves its
// outputs unwritten.
template <typename T>
T* checked(Node* node, std::uint32_t type, const char* source, int* result) {
    *result = node_check_class(node, type, source, 0);
    return *result == 0 ? static_cast<T*>(node->class_data) : nullptr;
}

// The null checks of the sequence and animate steps.
template <typename T>
T* data_of(Node* node, const char* source, int* result) {
    *result = 0;
    if (node == nullptr) {
        qerr::report(1024, source, 0, kNullNode);
        *result = 5;
        return nullptr;
    }
    if (node->class_data == nullptr) {
        qerr::report(1024, source, 0, kNullData);
        *result = 5;
        return nullptr;
    }
    // The class number is not compared here, so the caller must pass a node whose data really is a
    // T.
    return static_cast<T*>(node->class_data);
}

// Numbers the nine animated values: 0 to 2 rotation, 3 to 5 translation, 6 to 8 scale, so 4 is
// translation[1]. key_channel must keep the same order, or a key's value would land in the wrong
// field.
float* channel(AnimateData* a, int c) {
    if (c < 3) return &a->rotation[c];
    if (c < 6) return &a->translation[c - 3];
    return &a->scale[c - 6];
}

float key_channel(const AnimateKey& k, int c) {
    if (c < 3) return k.rotation[c];
    if (c < 6) return k.translation[c - 3];
    return k.scale[c - 6];
}

}  // namespace

Node* window_create() {
    // The data is allocated before the node, so running out of memory here leaves no half-built
    // node in the window list.
    auto* data = new (std::nothrow) WindowData{};
    if (data == nullptr) return nullptr;
    data->origin_x = 1;
    data->origin_y = 1;
    data->last = -1;
    Node* node = node_alloc();
    node->class_type = kClassWindow;
    node->class_data = data;
    list_push_front(kListWindow, node);
    return node;
}

int window_set_resolution(Node* node, std::int32_t width, std::int32_t height) {
    int r;
    auto* d = checked<WindowData>(node, kClassWindow, kSrcWindow, &r);
    if (!d) return r;
    d->width = width;
    d->height = height;
    return 0;
}

int window_get_resolution(Node* node, std::int32_t* width, std::int32_t* height) {
    int r;
    auto* d = checked<WindowData>(node, kClassWindow, kSrcWindow, &r);
    if (!d) return r;
    *width = d->width;
    *height = d->height;
    return 0;
}

int window_set_origin(Node* node, std::int32_t x, std::int32_t y) {
    int r;
    auto* d = checked<WindowData>(node, kClassWindow, kSrcWindow, &r);
    if (!d) return r;
    d->origin_x = x;
    d->origin_y = y;
    return 0;
}

int window_get_origin(Node* node, std::int32_t* x, std::int32_t* y) {
    int r;
    auto* d = checked<WindowData>(node, kClassWindow, kSrcWindow, &r);
    if (!d) return r;
    *x = d->origin_x;
    *y = d->origin_y;
    return 0;
}

int display_set_resolution(Node* node, std::int32_t width, std::int32_t height) {
    int r;
    auto* d = checked<DisplayData>(node, kClassDisplay, kSrcDisplay, &r);
    if (!d) return r;
    d->width = width;
    d->height = height;
    return 0;
}

int display_set_origin(Node* node, std::int32_t x, std::int32_t y) {
    int r;
    auto* d = checked<DisplayData>(node, kClassDisplay, kSrcDisplay, &r);
    if (!d) return r;
    d->origin_x = x;
    d->origin_y = y;
    return 0;
}

int display_set_clear_color(Node* node, float red, float green, float blue) {
    int r;
    auto* d = checked<DisplayData>(node, kClassDisplay, kSrcDisplay, &r);
    if (!d) return r;
    d->clear[0] = red;
    d->clear[1] = green;
    d->clear[2] = blue;
    // The floats stay in the node, while the video side gets the same colour packed into 16 bits.
    qvid::set_display_colour(qvid::pack_rgb16_float(d->clear));
    return 0;
}

int sequence_step(Node* node) {
    int r;
    auto* s = data_of<SequenceData>(node, kSrcSeq, &r);
    if (!s) return r;
    if (s->paused != 0 || s->running == 0) return 0;
    s->time += frame_step();
    if (s->count <= 0 || s->entries == nullptr) return 0;
    int passes = 0;
    float consumed = 0.0f;
    // The comparison is strict, so an entry stays current when the time equals its duration. Time
    // left over carries into the next entry, and one long frame can pass several: with durations
    // of 0.1 and a time of 0.25, two entries go by and 0.05 remains.
    while (s->time > s->entries[s->current].duration) {
        const float duration = s->entries[s->current].duration;
        s->time -= duration;
        consumed += duration;
        s->current += s->step;
        if (s->current < 0 || s->current >= s->count) {
            // Looping wraps to the opposite end. Otherwise the direction flips and the end entry
            // is played again: with 3 entries going forward, current goes from 2 to 3, then back
            // to 2 with a step of -1.
            if (s->loop != 0) {
                s->current = s->current < 0 ? s->count - 1 : 0;
            } else {
                s->step = -s->step;
                s->current = s->current < 0 ? 0 : s->count - 1;
            }
            if (s->repeat == 0) s->running = 0;
        }
        // Differs from the old game: entries of no length (0 or below) looped here forever.
        if (++passes >= s->count) {
            // After count entries, a round that used up no time would repeat without end. If some
            // time was consumed, the tally restarts and the loop goes on.
            if (consumed <= 0.0f) break;
            passes = 0;
            consumed = 0.0f;
        }
    }
    return 0;
}

int sequence_remove_child(Node* node, Node* child) {
    int r;
    auto* s = data_of<SequenceData>(node, kSrcSeq, &r);
    if (!s) return r;
    if (child == nullptr) {
        qerr::report(1024, kSrcSeq, 0, kNullNode);
        return 5;
    }
    // Unlinking comes first, so when it fails the entries still match the node's children.
    if (int u = node_unlink_child(node, child); u != 0) return u;
    for (std::int32_t i = 0; i < s->count; ++i) {
        if (s->entries[i].node != child) continue;
        // Later entries move down one place to keep their order: A B C D without B becomes A C D.
        // The array itself is not reallocated.
        for (std::int32_t k = i + 1; k < s->count; ++k) s->entries[k - 1] = s->entries[k];
        s->count -= 1;
        break;
    }
    if (s->current >= s->count) s->current = 0;
    return 0;
}

int animate_step(Node* node) {
    int r;
    auto* a = data_of<AnimateData>(node, kSrcAnimate, &r);
    if (!a) return r;
    if ((a->flags & kAnimPlaying) == 0) return 0;
    // State 2 was set by the step that ran past the end, so the playing flag is cleared one step
    // later.
    if (a->state == 2) {
        a->flags &= ~kAnimPlaying;
        return 0;
    }
    a->time += frame_step();
    bool sample = true;
    if (a->time > a->duration) {
        if (a->loop == -1) {
            // Sampling is skipped here because time 0 would snap the node back to its first key.
            // The last computed pose stays instead.
            a->time = 0.0f;
            a->state = 2;
            sample = false;
        } else {
            // The overshoot is kept so that the loop doesn't drift: with duration 2.0 and
            // loop_start 0.5, a time of 2.1 becomes 0.6.
            a->time = a->time - a->duration + a->loop_start;
        }
    } else if (a->loop != -1 && a->time > a->loop_end) {
        a->time = a->time - a->loop_end + a->loop_start;
    }
    // Differs from the old game: fewer than 2 keys or no duration read past the keys and divided by 0.
    if (sample && a->key_count >= 2 && a->duration > 0.0f && a->keys != nullptr) {
        const int last = a->key_count - 1;
        // Keys are spread evenly over the duration. With 5 keys, duration 2.0 and time 0.75, p is
        // 4 * 0.75 / 2.0 = 1.5, which gives index 1 and f 0.5, halfway between keys 1 and 2.
        const float p = static_cast<float>(last) * a->time / a->duration;
        const std::int32_t index = static_cast<std::int32_t>(compat::trunc_to_i64(p));
        const float f = p - static_cast<float>(index);
        for (int c = 0; c < 9; ++c) {
            float value;
            // Differs from the old game: time at the duration read the key after the last.
            if (index >= last) {
                value = key_channel(a->keys[last], c);
            } else if (index < 0) {
                value = key_channel(a->keys[0], c);
            } else {
                const float k0 = key_channel(a->keys[index], c);
                const float k1 = key_channel(a->keys[index + 1], c);
                value = k0 + (k1 - k0) * f;
            }
            *channel(a, c) = value * a->factors[c];
        }
    }
    a->change |= kAnimRebuild;
    node_mark_update(node);
    return 0;
}

int animate_delete(Node* node) {
    if (node == nullptr) {
        qerr::report(1024, kSrcAnimate, 0, kNullNode);
        return 5;
    }
    return node_delete_plain(node);
}

Node* lod_create() {
    auto* data = new (std::nothrow) LodData{};
    if (data == nullptr) return nullptr;
    data->own_distance = 1;
    data->fade_end = 1000.0f;
    data->far_bound = 1000000.0f;
    data->factor = 1;
    Node* node = node_alloc();
    node->class_type = kClassLod;
    node->class_data = data;
    return node;
}

int lod_set_mode(Node* node, std::int32_t value) {
    if (node && node->class_data) static_cast<LodData*>(node->class_data)->own_distance = value;
    return 0;
}

int lod_set_fog_fade(Node* node, std::int32_t on, float width) {
    if (node == nullptr || node->class_data == nullptr) return 0;
    auto* d = static_cast<LodData*>(node->class_data);
    d->fog_fade_switch = on;
    // The width is stored squared, so 20 becomes 400. Switching the fade off keeps the earlier
    // width.
    if (on != 0) d->fog_fade_width = width * width;
    return 0;
}

// The class number picks the type to delete, since deleting through an untyped pointer would be
// undefined. It must therefore still match the data. The node itself is not freed and its data
// pointer is not cleared, so the caller must not use that data afterwards.
void release_small_data(Node* node) {
    switch (node->class_type) {
        case kClassObject3d: {
            auto* d = static_cast<Object3dData*>(node->class_data);
            // The game names a node's matrix by its address (a turret's
            // parts): it must forget it before the memory holds another.
            qutil::tell_freed(&d->local);
            delete d;
            break;
        }
        case kClassWindow:
            delete static_cast<WindowData*>(node->class_data);
            break;
        case kClassDisplay:
            delete static_cast<DisplayData*>(node->class_data);
            break;
        case kClassLod:
            delete static_cast<LodData*>(node->class_data);
            break;
        case kClassSequence: {
            auto* s = static_cast<SequenceData*>(node->class_data);
            // The data owns its entries, so the array goes before the structure that holds its
            // pointer. Animate keys and switch masks follow the same order, and a null array is
            // harmless to delete.
            delete[] s->entries;
            delete s;
            break;
        }
        case kClassAnimate: {
            auto* a = static_cast<AnimateData*>(node->class_data);
            delete[] a->keys;
            delete a;
            break;
        }
        case kClassSwitch: {
            auto* w = static_cast<SwitchData*>(node->class_data);
            delete[] w->masks;
            delete w;
            break;
        }
        default:
            break;
    }
}

}  // namespace qcls
