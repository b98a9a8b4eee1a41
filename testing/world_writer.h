#pragma once
// Test-only writer of mission world files: the 36-byte header, the texture
// directory, the material and model sections and the node section, laid out
// from a description of each part. `tiny_world` describes a small good world
// (a 2 x 2 cell grid, a camera, a window, a world, an object3d with a textured
// quad, a light, a sound and one free slot); tests change the description or
// edit bytes of the written file to damage it. The layout records where each
// node's record and lists lie, so that edits can be named by what they hit.

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "testing/qbd_writer.h"

namespace kv3test {

// A fixed-size record filled by byte offset.
struct Record {
    std::string bytes;
    explicit Record(std::size_t size) : bytes(size, '\0') {}
    Record& i32(std::size_t at, std::int32_t v) {
        std::memcpy(bytes.data() + at, &v, 4);
        return *this;
    }
    Record& u32(std::size_t at, std::uint32_t v) {
        std::memcpy(bytes.data() + at, &v, 4);
        return *this;
    }
    Record& f32(std::size_t at, float v) {
        std::memcpy(bytes.data() + at, &v, 4);
        return *this;
    }
    Record& i16(std::size_t at, std::int16_t v) {
        std::memcpy(bytes.data() + at, &v, 2);
        return *this;
    }
    Record& u8(std::size_t at, std::uint8_t v) {
        bytes[at] = static_cast<char>(v);
        return *this;
    }
    Record& text(std::size_t at, const std::string& s) {
        std::memcpy(bytes.data() + at, s.data(), s.size());
        return *this;
    }
};

struct WorldNode {
    WorldNode(std::string node_name, std::int32_t type) : name(std::move(node_name)), class_type(type) {}
    std::string name;
    std::int32_t class_type = 0;
    std::uint32_t flags = 0x4;  // active
    std::int32_t model = -1;
    std::int32_t cell_x = -1, cell_z = -1;
    // The node's box in its own frame (min x, y, z, max x, y, z), which the
    // intersection tests read while its bounding-box flag is set.
    float bbox[6] = {};
    std::uint32_t pool_word = 0x01FFFFFF;  // loaded, no next free slot
    std::string data;   // the class data
    std::string lists;  // what follows the class data (a world's lists and grid, a light's worlds)
    std::vector<std::int32_t> parents, children;
};

struct WorldPlan {
    std::uint32_t magic = 0x02971222;
    std::uint32_t version = 27;
    std::vector<std::string> textures;
    std::string materials;  // the whole material section
    std::string models;     // the whole model section
    std::vector<WorldNode> nodes;
    std::int32_t node_last_free = -1;
};

struct WorldLayout {
    std::size_t material_offset = 0, model_offset = 0, node_offset = 0;
    std::vector<std::size_t> record, data, parent_list, child_list;
};

inline std::string i32_list(const std::vector<std::int32_t>& values) {
    std::string out;
    for (std::int32_t v : values) put_i32(out, v);
    return out;
}

inline std::string write_world(const WorldPlan& plan, WorldLayout* layout = nullptr) {
    WorldLayout l;
    std::string body;
    const std::size_t texture_offset = 36;
    for (const std::string& name : plan.textures) {
        Record e(40);
        e.text(8, name.substr(0, 20)).u32(28, 2).i32(36, -1);
        body += e.bytes;
    }
    l.material_offset = texture_offset + body.size();
    body += plan.materials;
    l.model_offset = texture_offset + body.size();
    body += plan.models;
    l.node_offset = texture_offset + body.size();
    std::string nodes;
    std::size_t node_bytes = 0;
    for (const WorldNode& n : plan.nodes)
        node_bytes += 212 + n.data.size() + n.lists.size() + 4 * (n.parents.size() + n.children.size());
    nodes.reserve(node_bytes);
    for (const WorldNode& n : plan.nodes) {
        Record r(212);
        r.text(0, n.name.substr(0, 35))
            .u32(36, n.flags)
            .u8(48, 255)
            .i32(52, n.class_type)
            .i32(60, n.model)
            .i32(68, 1)
            .i32(76, n.cell_x)
            .i32(80, n.cell_z)
            .i32(84, static_cast<std::int32_t>(n.parents.size()))
            .i32(92, static_cast<std::int32_t>(n.children.size()))
            .u32(208, n.pool_word);
        for (std::size_t k = 0; k < 6; ++k) r.f32(116 + 4 * k, n.bbox[k]);
        l.record.push_back(l.node_offset + nodes.size());
        nodes += r.bytes;
    }
    for (const WorldNode& n : plan.nodes) {
        l.data.push_back(l.node_offset + nodes.size());
        nodes += n.data;
        nodes += n.lists;
        l.parent_list.push_back(l.node_offset + nodes.size());
        nodes += i32_list(n.parents);
        l.child_list.push_back(l.node_offset + nodes.size());
        nodes += i32_list(n.children);
    }
    std::string out;
    out.reserve(36 + body.size() + nodes.size());
    put_u32(out, plan.magic);
    put_u32(out, plan.version);
    put_i32(out, static_cast<std::int32_t>(plan.textures.size()));
    put_u32(out, static_cast<std::uint32_t>(texture_offset));
    put_u32(out, static_cast<std::uint32_t>(l.material_offset));
    put_u32(out, static_cast<std::uint32_t>(l.model_offset));
    put_i32(out, static_cast<std::int32_t>(plan.nodes.size()));
    put_i32(out, plan.node_last_free);
    put_u32(out, static_cast<std::uint32_t>(l.node_offset));
    out += body;
    out += nodes;
    if (layout != nullptr) *layout = l;
    return out;
}

// ---- The tiny world.
// Nodes: 0 camera, 1 window, 2 world, 3 object3d (the quad, in cell 0, 0),
// 4 light, 5 sound, 6 a free slot. Materials: 0 textured with texture 0,
// 1 red and cycled through textures 1 and 0. Models: 0 the quad, 1 free.
enum TinyNode : std::int32_t { kTinyCamera, kTinyWindow, kTinyWorld, kTinyQuad, kTinyLight, kTinySound, kTinyFree };

inline std::string tiny_materials() {
    std::string out;
    put_i32(out, 2);   // slots
    put_i32(out, 2);   // in use
    put_i32(out, -1);  // free head
    put_i32(out, 0);   // used head
    Record m0(44);
    m0.u8(0, 255).u8(1, 0x01).f32(4, 255).f32(8, 255).f32(12, 255).i32(16, 0).f32(24, 0.5f).f32(28, 0.5f).i32(32, 1);
    m0.i16(40, -1).i16(42, 1);
    Record m1(44);
    m1.u8(0, 128).u8(1, 0x01 | 0x04).f32(4, 255).i32(16, 1).f32(24, 0.5f).f32(28, 0.5f).u32(36, 0x1234);
    m1.i16(40, 0).i16(42, -1);
    out += m0.bytes + m1.bytes;
    Record cycle(28);
    cycle.i32(0, 1).f32(12, 15.0f).i32(16, 2).i32(20, 2);
    out += cycle.bytes + i32_list({1, 0});
    return out;
}

inline std::string tiny_models() {
    std::string out;
    put_i32(out, 2);  // slots
    put_i32(out, 1);  // in use
    put_i32(out, 1);  // free head
    Record quad(96);
    quad.u32(8, 3).i32(12, 1).i32(16, 1).i32(20, 4).i32(24, 1).i32(92, -1);
    Record free_slot(96);
    free_slot.i32(92, -1);
    out += quad.bytes + free_slot.bytes;
    for (float v : {0.f, 0.f, 0.f, 10.f, 0.f, 0.f, 10.f, 0.f, -10.f, 0.f, 0.f, -10.f}) put_f32(out, v);
    for (float v : {0.f, 1.f, 0.f}) put_f32(out, v);
    Record poly(36);
    poly.u32(0, 4 | 0x200).i32(28, 0).u32(32, 0xFFFFFF00u);
    out += poly.bytes;
    out += i32_list({0, 1, 2, 3});
    out += i32_list({0, 0, 0, 0});
    for (float v : {0.f, 0.f, 1.f, 0.f, 1.f, 1.f, 0.f, 1.f}) put_f32(out, v);
    for (int k = 0; k < 12; ++k) put_f32(out, 1.0f);
    return out;
}

inline WorldPlan tiny_world() {
    WorldPlan s;
    s.textures = {"ground", "sky"};
    s.materials = tiny_materials();
    s.models = tiny_models();

    WorldNode camera{"camera", 1};
    Record cam(488);
    cam.i32(0, kTinyWorld).i32(4, kTinyWindow).i32(8, -1).i32(12, -1).f32(24, 50.0f);
    cam.f32(176, 1.0f).f32(180, 1000.0f).f32(208, 1.0f).f32(212, 1.0f).f32(216, 1.0f).f32(220, 1.0f);
    cam.f32(224, 1.0f).f32(228, 0.75f);
    camera.data = cam.bytes;

    WorldNode window{"window", 3};
    window.data = std::string(248, '\0');

    WorldNode world{"world", 2};
    Record w(188);
    w.i32(16, 1).f32(20, 0.5f).f32(24, 0.25f).f32(28, 0.125f).f32(32, 100.0f).f32(36, 900.0f);
    w.f32(40, 50.0f).f32(44, 10.0f).f32(48, 0.01f);
    w.f32(52, 0.0f).f32(56, 512.0f).f32(60, 512.0f).f32(64, -512.0f).f32(68, 512.0f).f32(72, 0.0f);
    w.i32(76, 16).i32(84, 1).i32(88, 1);
    w.f32(100, 256.0f).f32(104, -256.0f).f32(108, 128.0f).f32(112, -128.0f);
    w.f32(116, 1.0f / 256).f32(120, -1.0f / 256).f32(124, -192.0f).f32(128, 3.0f).f32(132, 3.0f);
    w.i32(136, 2).i32(140, 2).f32(148, 1.0f).f32(152, 1.0f).f32(156, 1.0f).i32(160, 1).i32(172, 1);
    world.data = w.bytes;
    world.lists = i32_list({kTinyLight}) + i32_list({kTinySound});
    for (int row = 0; row < 2; ++row) {
        for (int col = 0; col < 2; ++col) {
            Record cell(72);
            const float x = 256.0f * col, z = 512.0f - 256.0f * row;
            cell.i32(0, 256).i32(4, -1).f32(8, x).f32(12, z);
            cell.f32(16, x).f32(24, z - 256).f32(28, x + 256).f32(32, 5.0f).f32(36, z);
            cell.f32(40, x + 128).f32(48, z - 128).f32(52, 192.0f);
            const bool holds_quad = row == 0 && col == 0;
            cell.i16(58, holds_quad ? 1 : 0);
            world.lists += cell.bytes;
            if (holds_quad) world.lists += i32_list({kTinyQuad});
        }
    }
    world.children = {kTinyLight, kTinySound};

    WorldNode quad{"quad", 5};
    quad.flags = 0x4 | 0x100;
    quad.model = 0;
    quad.cell_x = 0;
    quad.cell_z = 0;
    Record o3d(144);
    o3d.f32(48, 1.0f).f32(52, 1.0f).f32(56, 1.0f);
    quad.data = o3d.bytes;
    quad.parents = {kTinyWorld};

    WorldNode light{"sun", 9};
    Record l(208);
    l.f32(156, 0.75f).f32(160, 0.25f).f32(164, 1.0f).f32(168, 0.9f).f32(172, 0.8f).u32(176, 0x233);
    l.f32(180, 20.0f).f32(184, 50.0f).i32(200, 1);
    light.data = l.bytes;
    light.lists = i32_list({kTinyWorld});
    light.parents = {kTinyWorld};

    WorldNode sound{"hum", 10};
    Record snd(148);
    snd.u32(0, 0xDEADBEEF).i32(4, 1).text(8, "engine_hum").u32(44, 1).i32(120, 1).f32(124, 32).f32(128, 64);
    snd.i32(140, 1);
    sound.data = snd.bytes;
    sound.lists = i32_list({kTinyWorld});
    sound.parents = {kTinyWorld};

    WorldNode free_slot{"", 0};
    free_slot.flags = 0;
    free_slot.pool_word = 0x00FFFFFF;

    s.nodes = {camera, window, world, quad, light, sound, free_slot};
    s.node_last_free = kTinyFree;
    return s;
}

// One byte edit of a written file: a 32-bit value at an offset.
struct WorldEdit {
    std::size_t offset;
    std::uint32_t value;
};

inline std::string edited(std::string bytes, const std::vector<WorldEdit>& edits) {
    for (const WorldEdit& e : edits) std::memcpy(bytes.data() + e.offset, &e.value, 4);
    return bytes;
}

}  // namespace kv3test
