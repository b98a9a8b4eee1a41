#pragma once
// Patch clipping of area partitions: the terrain polygons of one cell of the
// world's partition grid that lie under an effect's outline (a crater, a
// quicksand patch) are cut away, so that the effect's own model can take their
// place. The outline is snapped onto the terrain, every modifiable terrain
// node's polygons are clipped against it in the ground plane, and each node
// gets a new model of its polygons outside the outline (the cut pieces made
// convex, their attributes interpolated from the polygons they came from).
// Nodes marked clip-to must lie clear of the outline, or nothing changes.
// The new models wait in a patch until `patch_apply` swaps them in; the
// patch's outline then also holds every point where it crossed a terrain edge.
//
// Clipping works in the ground plane: a world vertex (x, y, z) enters the
// clipper as (x, -z, y) and comes back by (x, y', z') -> (x, z', -y').
//
// Main thread only.

#include <cstdint>
#include <vector>

namespace qmod {
struct Material;
struct Model;
}  // namespace qmod
namespace qcls {
struct Node;
struct Cell;
}  // namespace qcls

namespace qgeo {

struct WeilerRegion;

struct Outline {
    WeilerRegion* region = nullptr;
    std::vector<float> vertices;  // clipping-plane coordinates, three a vertex
    std::int32_t count = 0;
    float box[4] = {0, 0, 0, 0};  // min x, min y, max x, max y
    // Set when the outline took points since its region was last made.
    bool changed = false;
};

struct PatchEntry {
    qcls::Node* node = nullptr;
    qmod::Model* model = nullptr;
};

struct PatchGroup {
    std::vector<PatchEntry> entries;
    qcls::Cell* partition = nullptr;
};

struct Patch {
    std::int32_t outline_count = 0;
    std::vector<float> outline;  // world coordinates
    std::vector<PatchGroup> groups;
    // The colour materials made for the pieces of its models (the table held
    // no equal one): released with the patch where no model uses them.
    std::vector<qmod::Material*> materials;
};

// The number of nodes that got a new model, 0 when nothing changed or a step
// failed, -1 for no partition or no outline.
std::int32_t ClipPatch(const float* outline_vertices, std::int32_t count, qcls::Cell* partition, Patch* patch);

Patch* patch_create();
void patch_free(Patch* patch);
// Swaps every prepared model in; 0.
int patch_apply(Patch* patch);

// The change counter byte of a partition, which `patch_apply` steps.
std::uint8_t partition_changes(const qcls::Cell* partition);

Outline* outline_create(const float* world_vertices, std::int32_t count);
void outline_free(Outline* outline);
void outline_compute_box(Outline* outline);
std::int32_t outline_edge_at(const Outline* outline, const float* point);
int outline_snap_to_model(Outline* outline, qcls::Node* node);
// The outline takes points (clipping-plane coordinates); 1 when any was taken.
int outline_take_points(Outline* outline, const float* points, std::int32_t count);
int snap_to_polygon(const float* polygon, std::int32_t n, float* points, std::int32_t m, float a, float b);
bool points_near(const float* p, const float* q, float tolerance);

int patch_node(Outline* outline, qcls::Node* node, qmod::Model** new_model);
int clip_polygon(Outline* outline, qmod::Model* model);
int model_cut(Outline* outline, qmod::Model* model, qmod::Model** new_model);

}  // namespace qgeo
