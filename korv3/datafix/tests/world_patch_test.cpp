/*
 * Builds a small invented world archive in memory and checks the walk, the repair and the open
 * hook against it byte by byte. World::build lays the archive out and notes where its pieces
 * landed, and Repair derives from those bytes a table that fits them. The repair tests install
 * that table with set_world_repair, patch a copy and compare it with bytes put together by hand.
 * The hook tests also write the archive below a temporary mount and add a fingerprint row that
 * makes it count as 1.0. Table, mounts and rows are global state, so the fixtures reset them in
 * TearDown.
 */
#include "korv3/datafix/world_patch.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "draxel/qarchive/archive.h"
#include "korv3/datafix/mission_fixes.h"
#include "korv3/gamedata/data_version.h"
#include "draxel/qpaths/mounts.h"
#include "testing/testing.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Overwrites four bytes in little-endian order. The buffer must already reach at + 4, since
// nothing here grows it.
void put32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) b[at + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(v >> (8 * k));
}
std::uint32_t get32(const Bytes& b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
           static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}
std::uint16_t get16(const Bytes& b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

// Repeatable bytes: seed 1 gives 1, 8, 15 and so on, wrapping at 256. Different seeds make a block
// copied from the wrong place show up in a comparison. Fields the walk reads must be overwritten
// afterwards, or it would take filler for counts.
Bytes filler(std::size_t n, std::uint8_t seed) {
    Bytes out(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(seed + i * 7);
    return out;
}

// High digit first, the order decode_hex reads, so 0x5a becomes "5a".
std::string hex(const Bytes& b) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (std::uint8_t c : b) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// A polygon as the file holds it: its 36-byte header and its data.
struct Poly {
    Bytes header;
    Bytes data;
};

// `textured` has to agree with the material's flag in World::build, because the walk takes that
// part of the length from the material table. Four wide, textured vertices need 4 * (8 + 8 + 12) =
// 112 data bytes, three narrow untextured ones 3 * (4 + 12) = 48.
Poly make_poly(int verts, bool wide, std::int32_t material, bool textured, std::uint8_t seed) {
    Poly p;
    p.header = filler(36, seed);
    // Replaces the whole first word, so no filler bit is left to change the vertex count or the
    // wide flag.
    put32(p.header, 0, static_cast<std::uint32_t>(verts) | (wide ? 0x200u : 0u));
    put32(p.header, 28, static_cast<std::uint32_t>(material));
    const std::size_t len = static_cast<std::size_t>(verts) * ((wide ? 8 : 4) + (textured ? 8 : 0) + 12);
    p.data = filler(len, static_cast<std::uint8_t>(seed + 1));
    return p;
}

// The prefix stays empty until World::build fills it. A test that compares prefixes must therefore
// build first.
struct Model {
    std::int32_t e1 = 1, e2 = 0, e3 = 2;
    std::vector<std::int32_t> groups;  // each group's element count
    std::vector<Poly> polys;
    Bytes prefix;  // element arrays, groups and group elements, as built
};

// The two counts go to offsets 84 and 92 of the node record, and a positive one promises four
// bytes of extra data per unit. Nothing sizes `extra` from them, so whoever sets a count must also
// lengthen `extra`.
struct Node {
    std::int32_t type = 0;
    std::int32_t c84 = 0, c92 = 0;
    Bytes extra;  // the whole extra data, built to fit the type
};

// A small world archive with the layout the repair walks.
struct World {
    // With the next index at 190, this leaves records 190 and 191 free: the repair can take one
    // and still has a following one to make the new free head.
    static constexpr std::int32_t kCapacity = 192;
    std::vector<Model> models;
    std::vector<Node> nodes;
    std::int32_t used = -1;  // model header's used count; -1 means all
    // Where each model record and its data ended up.
    std::vector<std::size_t> record_at, data_at;
    // Set by build(), like the two vectors above, and meaningful only for the file that call
    // returned.
    std::size_t node_at = 0;

    // Model 0 has three elements (36 bytes), two group headers (152) and two group elements (24),
    // a prefix of 212 bytes. Its two polygons then carry 48 and 112 data bytes.
    World() {
        Model a;
        a.groups = {2, 0};
        a.polys = {make_poly(3, false, 5, false, 10), make_poly(4, true, 188, true, 20)};
        // Has neither elements nor groups, so its data opens directly with a polygon header. The
        // vertex count case in BrokenStructuresDoNotWalk relies on that when it overwrites the
        // word at data_at[1].
        Model b;
        b.e1 = 0;
        b.e3 = 0;
        b.polys = {make_poly(3, false, -1, false, 30)};
        // Six elements make 72 bytes of prefix and nothing follows, so the walk has to end this
        // model right behind its element arrays.
        Model c;  // no polygons
        c.e2 = 3;
        models = {a, b, c};

        Node n0;
        n0.type = 1;
        n0.extra = filler(488, 1);
        // The extra data adds up to 188 + 8 + 84 + 72 + 4 = 356 bytes. The -4 in c92 must count as
        // zero, not shorten the data.
        Node n1;  // type 2 with its counts and two records
        n1.type = 2;
        n1.c84 = 1;
        n1.c92 = -4;
        n1.extra = filler(188, 2);
        // The count of 2 at offset 160 stands for the eight bytes added below, the one at 172 for
        // none. The record number is the product of the words at 136 and 140, here 1 * 2.
        put32(n1.extra, 160, 2);
        put32(n1.extra, 172, 0);
        put32(n1.extra, 136, 1);
        put32(n1.extra, 140, 2);
        n1.extra.resize(188 + 8);
        for (int r = 0; r < 2; ++r) {
            Bytes rec = filler(72, static_cast<std::uint8_t>(3 + r));
            // Bytes 58 and 59 form a signed 16-bit count. The first record's 3 adds 12 bytes; the
            // second's 0xffff reads as -1 and adds none.
            rec[58] = static_cast<std::uint8_t>(r == 0 ? 3 : 0xff);  // 3, then a negative count
            rec[59] = static_cast<std::uint8_t>(r == 0 ? 0 : 0xff);
            rec.resize(72 + (r == 0 ? 12 : 0));
            n1.extra.insert(n1.extra.end(), rec.begin(), rec.end());
        }
        n1.extra.resize(n1.extra.size() + 4);  // the record's count at 84
        Node n2;
        // Type 0 has no extra data of its own, so these eight bytes come from the count at 92
        // alone.
        n2.type = 0;
        n2.c92 = 2;
        n2.extra = filler(8, 9);
        Node n3;
        n3.type = 10;
        n3.extra = filler(148, 4);
        // Three units of four bytes behind the fixed 148, which is the resize to 160 on the next
        // line.
        put32(n3.extra, 140, 3);
        n3.extra.resize(148 + 12);
        Node n4;
        n4.type = 9;
        n4.extra = filler(208, 5);
        put32(n4.extra, 200, 0);
        nodes = {n0, n1, n2, n3, n4};
    }

    // Writes header, materials, model records, model data, node records and node extra data
    // without gaps, since the walk refuses any slack. With the default contents the model section
    // starts at 8500, the model data at 8800 and the nodes at 9400, and the file ends at 11680.
    Bytes build() {
        Bytes out(36, 0);
        put32(out, 0, 0x02971222u);
        const std::size_t m = 36;
        put32(out, 16, static_cast<std::uint32_t>(m));
        Bytes mats(16 + 44 * kCapacity, 0);
        put32(mats, 0, kCapacity);
        put32(mats, 4, 190);   // next index
        put32(mats, 8, 190);   // free head
        put32(mats, 12, 189);  // last used
        for (int i = 0; i < kCapacity; ++i) {
            const std::size_t r = 16 + 44 * static_cast<std::size_t>(i);
            mats[r] = static_cast<std::uint8_t>(i);
            // Bit 0 of byte 1 is what the walk reads as textured. Records 188 and 7 carry it
            // because the textured polygons made by this test name those two materials.
            mats[r + 1] = (i == 188 || i == 7) ? 1 : 0;
            // The repair accepts the file only when record 188 holds 9 here; the other records get
            // a different value.
            put32(mats, r + 32, i == 188 ? 9 : 1);
            mats[r + 40] = static_cast<std::uint8_t>(i + 1);
        }
        out.insert(out.end(), mats.begin(), mats.end());

        const std::size_t d = out.size();
        put32(out, 20, static_cast<std::uint32_t>(d));
        out.resize(d + 12 + 96 * models.size(), 0);
        put32(out, d, static_cast<std::uint32_t>(models.size()));
        put32(out, d + 4,
              static_cast<std::uint32_t>(used < 0 ? static_cast<std::int32_t>(models.size()) : used));
        // Emptied first so that a second build() does not append to the positions of an earlier
        // one.
        record_at.clear();
        data_at.clear();
        for (std::size_t i = 0; i < models.size(); ++i) {
            Model& md = models[i];
            const std::size_t rec = d + 12 + 96 * i;
            record_at.push_back(rec);
            Bytes r = filler(96, static_cast<std::uint8_t>(40 + i));
            put32(r, 16, static_cast<std::uint32_t>(md.polys.size()));
            put32(r, 20, static_cast<std::uint32_t>(md.e1));
            put32(r, 24, static_cast<std::uint32_t>(md.e2));
            put32(r, 28, static_cast<std::uint32_t>(md.e3));
            put32(r, 32, static_cast<std::uint32_t>(md.groups.size()));
            std::memcpy(out.data() + rec, r.data(), 96);
        }
        for (std::size_t i = 0; i < models.size(); ++i) {
            Model& md = models[i];
            data_at.push_back(out.size());
            // The offset is known only once the data of the models before it has been appended,
            // hence a second loop over the models.
            put32(out, record_at[i] + 92, static_cast<std::uint32_t>(out.size()));
            md.prefix = filler(12 * static_cast<std::size_t>(md.e1 + md.e2 + md.e3),
                               static_cast<std::uint8_t>(60 + i));
            for (std::int32_t g : md.groups) {
                Bytes grp = filler(76, 70);
                put32(grp, 12, static_cast<std::uint32_t>(g));
                md.prefix.insert(md.prefix.end(), grp.begin(), grp.end());
            }
            // The group elements come after the last group header, not between the headers, so
            // they need a loop of their own.
            for (std::int32_t g : md.groups)
                md.prefix.resize(md.prefix.size() + 12 * static_cast<std::size_t>(g), 0x5a);
            out.insert(out.end(), md.prefix.begin(), md.prefix.end());
            // Headers of the whole model first, then the bodies in the same order; the walk pairs
            // them by position.
            for (const Poly& p : md.polys) out.insert(out.end(), p.header.begin(), p.header.end());
            for (const Poly& p : md.polys) out.insert(out.end(), p.data.begin(), p.data.end());
        }
        node_at = out.size();
        put32(out, 32, static_cast<std::uint32_t>(node_at));
        put32(out, 24, static_cast<std::uint32_t>(nodes.size()));
        for (std::size_t j = 0; j < nodes.size(); ++j) {
            // Type and both counts replace filler, which would otherwise promise absurd lengths.
            // The remaining filler lets a test see that the record was carried over.
            Bytes r = filler(212, static_cast<std::uint8_t>(80 + j));
            put32(r, 52, static_cast<std::uint32_t>(nodes[j].type));
            put32(r, 84, static_cast<std::uint32_t>(nodes[j].c84));
            put32(r, 92, static_cast<std::uint32_t>(nodes[j].c92));
            out.insert(out.end(), r.begin(), r.end());
        }
        for (const Node& n : nodes) out.insert(out.end(), n.extra.begin(), n.extra.end());
        return out;
    }
};

// The model record's new first 92 bytes: the old ones with a new polygon count.
std::string record_hex(const Bytes& file, std::size_t rec, std::uint32_t polygons) {
    // Stops four bytes short of the 96-byte record: the last word is the data offset, which the
    // patch writes itself when it rebuilds the file.
    Bytes r(file.begin() + static_cast<std::ptrdiff_t>(rec),
            file.begin() + static_cast<std::ptrdiff_t>(rec + 92));
    put32(r, 16, polygons);
    return hex(r);
}

const std::string kMaterial = hex(filler(44, 0xa0));

class WorldPatch : public ::testing::Test {
protected:
    // The installed table merely points at strings and rows owned by a test's Repair, so it is
    // replaced by an empty one before another test can run with it.
    void TearDown() override { korv3::set_world_repair({}); }
};

// Expected positions are added up from the sizes of World's parts and not read back from offsets
// in the file, so a wrong length rule in the walk shows at the first piece behind it.
TEST_F(WorldPatch, WalkRecordsEveryModelPolygonAndNode) {
    World w;
    const Bytes file = w.build();
    korv3::WorldFileIndex index;
    ASSERT_TRUE(korv3::index_world_file(file, &index));
    EXPECT_EQ(index.node_offset, static_cast<std::int32_t>(w.node_at));
    // An ASSERT, because the lines below index up to 188 and would read outside a shorter vector.
    ASSERT_EQ(index.textured.size(), 192u);
    EXPECT_TRUE(index.textured[188]);
    EXPECT_TRUE(index.textured[7]);
    EXPECT_FALSE(index.textured[5]);
    ASSERT_EQ(index.models.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        const korv3::WorldModelIndex& m = index.models[i];
        EXPECT_EQ(m.record, w.record_at[i]);
        EXPECT_EQ(m.data_start, w.data_at[i]);
        ASSERT_EQ(m.polygons.size(), w.models[i].polys.size());
        // For model 0 the headers start at 8800 + 212 = 9012 and the bodies 72 bytes later, at
        // 9084.
        std::size_t h = m.data_start + w.models[i].prefix.size();
        std::size_t at = h + 36 * m.polygons.size();
        for (std::size_t p = 0; p < m.polygons.size(); ++p) {
            EXPECT_EQ(m.polygons[p].header, h + 36 * p);
            EXPECT_EQ(m.polygons[p].data_start, at);
            at += w.models[i].polys[p].data.size();
            EXPECT_EQ(m.polygons[p].data_end, at);
        }
        // Model data is contiguous: a model ends where the next one starts, and the last one ends
        // at the node table.
        EXPECT_EQ(m.data_end, i + 1 < 3 ? w.data_at[i + 1] : w.node_at);
    }
    ASSERT_EQ(index.nodes.size(), w.nodes.size());
    // Extra data starts behind the last node record, and the nodes' shares follow in record order.
    std::size_t extra = w.node_at + 212 * w.nodes.size();
    for (std::size_t j = 0; j < w.nodes.size(); ++j) {
        EXPECT_EQ(index.nodes[j].record, w.node_at + 212 * j);
        EXPECT_EQ(index.nodes[j].extra_start, extra) << j;
        extra += w.nodes[j].extra.size();
        EXPECT_EQ(index.nodes[j].extra_end, extra) << j;
    }
    kv3test::save_seed("fuzz_world_patch", "world", kv3test::bytes(file));
}

TEST_F(WorldPatch, BrokenStructuresDoNotWalk) {
    World w;
    const Bytes good = w.build();
    struct Case {
        const char* what;
        // A plain function pointer, so the lambdas capture nothing and learn positions through the
        // World argument.
        void (*spoil)(Bytes&, const World&);
    };
    // Fixed positions follow build(): 36 is the material capacity, and record_at[0] - 12 is the
    // model count. In the 0x2ff case the polygon asks for 255 * (8 + 12) = 5100 bytes, more than
    // the file has left behind it.
    const Case cases[] = {
        {"too short", [](Bytes& b, const World&) { b.resize(35); }},
        {"bad magic", [](Bytes& b, const World&) { b[0] ^= 1; }},
        {"one byte more", [](Bytes& b, const World&) { b.push_back(0); }},
        {"one byte less", [](Bytes& b, const World&) { b.pop_back(); }},
        {"model data not ending at the node offset",
         [](Bytes& b, const World& wd) { put32(b, 32, static_cast<std::uint32_t>(wd.node_at + 4)); }},
        {"node type 7", [](Bytes& b, const World& wd) { put32(b, wd.node_at + 52, 7); }},
        {"node type 11", [](Bytes& b, const World& wd) { put32(b, wd.node_at + 52, 11); }},
        {"node count past the end", [](Bytes& b, const World& wd) { put32(b, wd.node_at + 84, 0x40000000); }},
        {"huge node count", [](Bytes& b, const World&) { put32(b, 24, 0x7fffffff); }},
        {"negative node count", [](Bytes& b, const World&) { put32(b, 24, 0xffffffffu); }},
        {"huge material capacity", [](Bytes& b, const World&) { put32(b, 36, 0x7fffffff); }},
        {"material offset outside", [](Bytes& b, const World&) { put32(b, 16, 0x7ffffff0); }},
        {"model offset outside", [](Bytes& b, const World&) { put32(b, 20, 0xfffffff0u); }},
        {"huge model count", [](Bytes& b, const World& wd) { put32(b, wd.record_at[0] - 12, 0x7fffffff); }},
        {"huge polygon count", [](Bytes& b, const World& wd) { put32(b, wd.record_at[0] + 16, 0x7fffffff); }},
        {"huge group count", [](Bytes& b, const World& wd) { put32(b, wd.record_at[0] + 32, 0x7fffffff); }},
        {"negative element count",
         [](Bytes& b, const World& wd) { put32(b, wd.record_at[1] + 20, 0xffffffffu); }},
        {"huge vertex count past the end",
         [](Bytes& b, const World& wd) {
             // The last model has no polygons; give the second a wide polygon of 255 vertices.
             put32(b, wd.data_at[1], 0x2ffu);
         }},
        {"huge type-2 record product",
         [](Bytes& b, const World& wd) {
             // Node 1's extra data begins after the 488 bytes of node 0. The two factors multiply
             // to almost 2^62, so the walk must give up at the end of the buffer and not count
             // that far.
             const std::size_t extra1 = wd.node_at + 212 * wd.nodes.size() + 488;
             put32(b, extra1 + 136, 0x7fffffff);
             put32(b, extra1 + 140, 0x7fffffff);
         }},
    };
    for (const Case& c : cases) {
        // A fresh copy per case keeps the damage of one case out of the next.
        Bytes b = good;
        c.spoil(b, w);
        korv3::WorldFileIndex index;
        EXPECT_FALSE(korv3::index_world_file(b, &index)) << c.what;
        Bytes copy = b;
        EXPECT_FALSE(korv3::patch_world_1_0(b)) << c.what;
        EXPECT_EQ(b, copy) << c.what;
    }
}

// The invented repair used below: model 0 reorders its polygons and gains a
// new one, model 1 gets new data before its polygons, node values in a record
// and in extra data.
struct Repair {
    // The rows below point into these strings, so a Repair must stay where it was constructed: a
    // copy's rows would still refer to the original's text.
    std::string rec0, rec1, new_poly_hex, data1_hex, list0;
    korv3::WorldModelRow rows[2];
    // The fields are node, where, offset and value, with where 0 meaning the node record and 1 its
    // extra data. Offset 484 is the last one that fits node 0, as 484 + 4 = 488.
    korv3::WorldNodeValue values[3] = {{1, 0, 0, 0x11223344u}, {0, 1, 484, 0xdeadbeefu}, {3, 1, 8, 7u}};
    // Names material 7, which build() marks as textured, so the walk expects 2 * (4 + 8 + 12) = 48
    // data bytes.
    Poly extra_poly = make_poly(2, false, 7, true, 90);
    Bytes data1 = filler(24, 0x33);

    explicit Repair(const World& w, const Bytes& file) {
        // Three polygons: the two old ones and the new one. The count must match the list, or the
        // walk over the rebuilt file would go wrong.
        rec0 = record_hex(file, w.record_at[0], 3);
        rec1 = record_hex(file, w.record_at[1], 1);
        Bytes p = extra_poly.header;
        p.insert(p.end(), extra_poly.data.begin(), extra_poly.data.end());
        // Old polygon 1, old polygon 0, then a literal one. The last token starts with an unknown
        // character and has to be skipped without failing the row.
        list0 = "@1 @0 *" + hex(p) + " ?junk";
        // Model 1 keeps its polygon but gets new element data: its record must
        // then tell two elements in its first array.
        Bytes r1(file.begin() + static_cast<std::ptrdiff_t>(w.record_at[1]),
                 file.begin() + static_cast<std::ptrdiff_t>(w.record_at[1] + 92));
        // Two elements of 12 bytes are exactly the 24 bytes of data1. The polygon count in this
        // record is already 1.
        put32(r1, 20, 2);
        rec1 = hex(r1);
        data1_hex = hex(data1);
        // The null data means that model 0 keeps its old prefix. The pointers are taken after the
        // last assignment to the strings, since assigning again could move their text.
        rows[0] = {0, rec0.c_str(), nullptr, list0.c_str()};
        rows[1] = {1, rec1.c_str(), data1_hex.c_str(), "@0"};
    }
    // Hands out pointers to this object's rows and values, so the Repair has to outlive every use
    // of the table.
    korv3::WorldRepair table() const {
        korv3::WorldRepair t;
        t.material_hex = kMaterial.c_str();
        t.models = rows;
        t.model_count = 2;
        t.values = values;
        t.value_count = 3;
        return t;
    }
};

TEST_F(WorldPatch, RepairRebuildsModelsMaterialsAndNodes) {
    World w;
    const Bytes file = w.build();
    Repair r(w, file);
    korv3::set_world_repair(r.table());
    Bytes b = file;
    ASSERT_TRUE(korv3::patch_world_1_0(b));

    korv3::WorldFileIndex index;
    // Walking the result again shows that the new records, polygon lists and material flags agree
    // on the lengths; the index also supplies the moved positions used below.
    ASSERT_TRUE(korv3::index_world_file(b, &index));
    // The loader reads model data where the records say and nodes at the new offset.
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(get32(b, index.models[i].record + 92), index.models[i].data_start) << i;
    }
    EXPECT_EQ(get32(b, 32), static_cast<std::uint32_t>(index.node_offset));

    // Model 0: old prefix, headers 1, 0, new; then data in the same order.
    Bytes want = w.models[0].prefix;
    // Both loops run over the same order, because a header and its body are matched by position
    // alone.
    for (const Poly* p : {&w.models[0].polys[1], &w.models[0].polys[0], &r.extra_poly}) {
        want.insert(want.end(), p->header.begin(), p->header.end());
    }
    for (const Poly* p : {&w.models[0].polys[1], &w.models[0].polys[0], &r.extra_poly}) {
        want.insert(want.end(), p->data.begin(), p->data.end());
    }
    EXPECT_EQ(Bytes(b.begin() + static_cast<std::ptrdiff_t>(index.models[0].data_start),
                    b.begin() + static_cast<std::ptrdiff_t>(index.models[0].data_end)),
              want);
    // Model 1: new prefix, its old polygon.
    want = r.data1;
    want.insert(want.end(), w.models[1].polys[0].header.begin(), w.models[1].polys[0].header.end());
    want.insert(want.end(), w.models[1].polys[0].data.begin(), w.models[1].polys[0].data.end());
    EXPECT_EQ(Bytes(b.begin() + static_cast<std::ptrdiff_t>(index.models[1].data_start),
                    b.begin() + static_cast<std::ptrdiff_t>(index.models[1].data_end)),
              want);
    // Model 2 is untouched.
    EXPECT_EQ(Bytes(b.begin() + static_cast<std::ptrdiff_t>(index.models[2].data_start),
                    b.begin() + static_cast<std::ptrdiff_t>(index.models[2].data_end)),
              w.models[2].prefix);

    // Materials.
    auto mat = [](std::size_t i) { return 36 + 16 + 44 * i; };
    // The remaining material checks follow one insertion: 190 is appended behind 189, 191 becomes
    // the free head, and record 188 loses its 9.
    EXPECT_EQ(get32(b, mat(188) + 32), 0u);
    const Bytes material = filler(44, 0xa0);
    // Just 40 of the 44 bytes are compared, as the last four hold the two links the patch sets
    // itself.
    EXPECT_TRUE(std::equal(material.begin(), material.begin() + 40,
                           b.begin() + static_cast<std::ptrdiff_t>(mat(190))));
    EXPECT_EQ(get16(b, mat(190) + 40), 0xffff);
    EXPECT_EQ(get16(b, mat(190) + 42), 189);
    EXPECT_EQ(get16(b, mat(189) + 40), 190);
    EXPECT_EQ(get16(b, mat(191) + 40), 0xffff);
    EXPECT_EQ(get32(b, 36 + 4), 191u);
    EXPECT_EQ(get32(b, 36 + 8), 191u);
    EXPECT_EQ(get32(b, 36 + 12), 190u);

    // Node values, and the node section otherwise as it was.
    EXPECT_EQ(get32(b, index.nodes[1].record), 0x11223344u);
    EXPECT_EQ(get32(b, index.nodes[0].extra_start + 484), 0xdeadbeefu);
    EXPECT_EQ(get32(b, index.nodes[3].extra_start + 8), 7u);
    // The models grew by 84 + 24 = 108 bytes, so the node section moves from 9400 to 9508 but must
    // keep its length.
    EXPECT_EQ(b.size() - static_cast<std::size_t>(index.node_offset), file.size() - w.node_at);
    EXPECT_EQ(get32(b, index.nodes[4].record + 4), get32(file, w.node_at + 212 * 4 + 4));
    kv3test::save_seed("fuzz_world_patch", "repaired", kv3test::bytes(b));
}

TEST_F(WorldPatch, UsedCountLimitsTheOffsetsWritten) {
    World w;
    // The three model records stay in the file; only the header's used count drops, so the walk
    // still covers them all.
    w.used = 1;
    const Bytes file = w.build();
    Repair r(w, file);
    korv3::set_world_repair(r.table());
    Bytes b = file;
    ASSERT_TRUE(korv3::patch_world_1_0(b));
    korv3::WorldFileIndex index;
    ASSERT_TRUE(korv3::index_world_file(b, &index));
    EXPECT_EQ(get32(b, index.models[0].record + 92), index.models[0].data_start);
    // Beyond the used count the old offset stays.
    EXPECT_EQ(get32(b, index.models[1].record + 92), w.data_at[1]);
    // Model 0 gained a 36-byte header and 48 data bytes, which moves model 1 from 9244 to 9328
    // although its record still says 9244. The walk finds it because it goes by sizes and ignores
    // stored offsets.
    EXPECT_NE(index.models[1].data_start, w.data_at[1]);
}

TEST_F(WorldPatch, RepairIsAllOrNothing) {
    World w;
    const Bytes file = w.build();
    struct Case {
        const char* what;
        void (*spoil)(Bytes& file, Repair& r, korv3::WorldRepair& t);
    };
    // Several cases sit just past a limit: 485 + 4 exceeds the 488 bytes of extra data, 209 + 4
    // the 212-byte record, and node 5 the five nodes. In the last case the row itself is well
    // formed, so the refusal has to come from the walk over the rebuilt file.
    const Case cases[] = {
        {"record 188 not 9",
         [](Bytes& f, Repair&, korv3::WorldRepair&) { put32(f, 36 + 16 + 44 * 188 + 32, 8); }},
        {"next index at capacity", [](Bytes& f, Repair&, korv3::WorldRepair&) { put32(f, 36 + 4, 192); }},
        {"free head not next", [](Bytes& f, Repair&, korv3::WorldRepair&) { put32(f, 36 + 8, 191); }},
        {"last used outside", [](Bytes& f, Repair&, korv3::WorldRepair&) { put32(f, 36 + 12, 0xffffffffu); }},
        {"no material record", [](Bytes&, Repair&, korv3::WorldRepair& t) { t.material_hex = nullptr; }},
        {"short material record", [](Bytes&, Repair&, korv3::WorldRepair& t) { t.material_hex = "00ff"; }},
        {"model not walked", [](Bytes&, Repair& r, korv3::WorldRepair&) { r.rows[1].model = 3; }},
        {"negative model", [](Bytes&, Repair& r, korv3::WorldRepair&) { r.rows[1].model = -1; }},
        {"missing old polygon", [](Bytes&, Repair& r, korv3::WorldRepair&) { r.rows[1].polygons = "@1"; }},
        {"short new polygon",
         [](Bytes&, Repair& r, korv3::WorldRepair&) { r.rows[1].polygons = "@0 *0011"; }},
        {"bad hex polygon", [](Bytes&, Repair& r, korv3::WorldRepair&) { r.rows[1].polygons = "*zz"; }},
        {"record of 91 bytes",
         [](Bytes&, Repair& r, korv3::WorldRepair&) { r.rows[1].record_hex = r.rec0.c_str() + 2; }},
        {"odd data hex", [](Bytes&, Repair& r, korv3::WorldRepair&) { r.rows[1].data_hex = "abc"; }},
        {"node not walked", [](Bytes&, Repair& r, korv3::WorldRepair&) { r.values[0].node = 5; }},
        {"value past extra data", [](Bytes&, Repair& r, korv3::WorldRepair&) { r.values[1].offset = 485; }},
        {"value before extra data", [](Bytes&, Repair& r, korv3::WorldRepair&) { r.values[1].offset = -4; }},
        {"value outside the record",
         [](Bytes&, Repair& r, korv3::WorldRepair&) { r.values[0].offset = 209; }},
        {"unknown where", [](Bytes&, Repair& r, korv3::WorldRepair&) { r.values[0].where = 2; }},
        {"rebuilt file does not walk",
         [](Bytes&, Repair& r, korv3::WorldRepair&) { r.rows[1].record_hex = r.rec0.c_str(); }},
    };
    for (const Case& c : cases) {
        Bytes b = file;
        Repair r(w, file);
        // The table shares r's rows and values, so spoiling those still takes effect. Changes to
        // the table itself must come before set_world_repair, which copies it.
        korv3::WorldRepair t = r.table();
        c.spoil(b, r, t);
        korv3::set_world_repair(t);
        // Taken after the spoiling, so a case that damages the file is compared with the damaged
        // bytes.
        const Bytes before = b;
        EXPECT_FALSE(korv3::patch_world_1_0(b)) << c.what;
        EXPECT_EQ(b, before) << c.what;
    }
}

// The open hook, with the world archive found through the mounts and known as
// 1.0 by an invented fingerprint row.
class OpenHook : public WorldPatch {
protected:
    void SetUp() override {
        saved_ = korv3::mount_list();
        korv3::Mounts m;
        m.folders = {dir_.path().string()};
        korv3::set_mount_list(m);
        korv3::install_game_paths();
        // The World can go out of scope here, since Repair has copied the bytes it needs into its
        // own strings.
        World w;
        file_ = w.build();
        repair_ = std::make_unique<Repair>(w, file_);
        korv3::set_world_repair(repair_->table());
        std::filesystem::create_directories(dir_.path() / "qbd" / "c3");
        kv3test::write_file(dir_.path() / "qbd" / "c3" / "draxel.qbd", kv3test::bytes(file_));
        // Size and checksum of this very file stand in the 1.0 pair. The 1.2 pair is 1 and 1,
        // which the file's size cannot match.
        row_ = {"qbd/c3/draxel.qbd",
                static_cast<std::uint32_t>(file_.size()),
                qutl::crc32(0, file_.data(), file_.size()),
                1,
                1,
                "",
                nullptr};
        korv3::set_known_game_files(&row_, 1);
        korv3::install_data_hooks();  // empties the 1.0 cache
        korv3::remove_data_hooks();
    }
    void TearDown() override {
        // The rows are withdrawn before the cache is emptied, so nothing learned from row_ is left
        // for other tests.
        korv3::set_known_game_files(nullptr, 0);
        korv3::set_mount_list(saved_);
        korv3::install_data_hooks();
        korv3::remove_data_hooks();
        WorldPatch::TearDown();
    }
    std::FILE* open() { return std::fopen((dir_.path() / "qbd" / "c3" / "draxel.qbd").c_str(), "rb"); }
    // Reads from the current position, so comparing with a whole file also proves that the stream
    // stood at its start.
    static Bytes read_all(std::FILE* f) {
        Bytes out;
        // An int, because EOF must stay distinct from a 0xff byte.
        int c;
        while ((c = std::fgetc(f)) != EOF) out.push_back(static_cast<std::uint8_t>(c));
        return out;
    }

    kv3test::TempDir dir_;
    korv3::Mounts saved_;
    Bytes file_;
    // Held by pointer because a Repair needs the built file for its construction and must not move
    // afterwards.
    std::unique_ptr<Repair> repair_;
    korv3::KnownFile row_{};
};

TEST_F(OpenHook, PathsNamingTheWorldArchiveGetTheRepairedCopy) {
    Bytes repaired = file_;
    ASSERT_TRUE(korv3::patch_world_1_0(repaired));
    for (const char* path : {"qbd/c3/draxel.qbd", "QBD\\C3\\Draxel.QBD"}) {
        std::FILE* f = open();
        ASSERT_NE(f, nullptr);
        // A position in the middle shows that the hook reads the whole file wherever the stream
        // stands.
        std::fseek(f, 100, SEEK_SET);
        std::FILE* got = korv3::patch_on_open(path, f);
        ASSERT_NE(got, nullptr);
        // The copy is opened while the original is still open, so the two pointers cannot coincide
        // through reuse.
        EXPECT_NE(got, f) << path;
        EXPECT_EQ(read_all(got), repaired) << path;
        // The hook has closed f by now, so the copy is the one stream left to close.
        std::fclose(got);
    }
    // The user's file is never changed.
    EXPECT_EQ(kv3test::read_file(dir_.path() / "qbd" / "c3" / "draxel.qbd"), kv3test::bytes(file_));
}

TEST_F(OpenHook, OtherFilesAndVersionsPassUnchangedAtTheirStart) {
    struct Case {
        const char* what;
        const char* path;
        bool spoil_record;
        bool as_12;
    };
    const Case cases[] = {
        {"leading ./ is not removed here", "./qbd/c3/draxel.qbd", false, false},
        {"another archive", "qbd/c2/draxel.qbd", false, false},
        {"a 1.2 copy", "qbd/c3/draxel.qbd", false, true},
        {"record 188 changed", "qbd/c3/draxel.qbd", true, false},
    };
    for (const Case& c : cases) {
        Bytes data = file_;
        // Any value but 9 makes the repair refuse. The checksum is computed afterwards, so the
        // file still counts as 1.0 and gets as far as the patch.
        if (c.spoil_record) put32(data, 36 + 16 + 44 * 188 + 32, 3);
        kv3test::write_file(dir_.path() / "qbd" / "c3" / "draxel.qbd", kv3test::bytes(data));
        const std::uint32_t crc = qutl::crc32(0, data.data(), data.size());
        row_ = {"qbd/c3/draxel.qbd",
                c.as_12 ? 1u : static_cast<std::uint32_t>(data.size()),
                crc,
                c.as_12 ? static_cast<std::uint32_t>(data.size()) : 1u,
                crc,
                "",
                nullptr};
        korv3::set_known_game_files(&row_, 1);
        // The path is the same in each round while its contents and row change, so a cached
        // verdict from the round before must go.
        korv3::install_data_hooks();
        korv3::remove_data_hooks();
        std::FILE* f = open();
        ASSERT_NE(f, nullptr);
        std::fseek(f, 50, SEEK_SET);
        std::FILE* got = korv3::patch_on_open(c.path, f);
        EXPECT_EQ(got, f) << c.what;
        // Handed back as it came, or rewound once the hook has read it.
        EXPECT_EQ(std::ftell(got), c.spoil_record ? 0 : 50) << c.what;
        std::rewind(got);
        EXPECT_EQ(read_all(got), data) << c.what;
        std::fclose(got);
    }
    EXPECT_EQ(korv3::patch_on_open("qbd/c3/draxel.qbd", nullptr), nullptr);
    std::FILE* f = open();
    // Without a path the stream comes back untouched and is still the caller's to close.
    EXPECT_EQ(korv3::patch_on_open(nullptr, f), f);
    std::fclose(f);
}

}  // namespace
