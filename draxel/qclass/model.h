#pragma once
// The least of the model pool that the node layer uses: the head of a model
// record with its use count, freeing a model and its bounds. The model pool
// proper replaces this file.

#include <cstdint>

namespace qmod {

enum : std::int32_t { kModelDefault = 0, kModelFacade = 1, kModelPoints = 2 };
enum : std::int32_t { kFacadeCylindricalY = 0 };

struct Model {
    std::int32_t model_type;
    std::int32_t facade_mode;
    std::uint32_t flags;
    std::int32_t parent_count;  // use count: nodes that use the model
    std::int32_t vertex_count;
    float* points;  // vertex_count points of 3 floats, not owned here
    float bbox_mid[3];
    float bbox_diag;
    // Set by model_free.
    std::int32_t freed;
};

// 0 freed, 1 refused while the use count is not 0, 5 for no model.
int model_free(Model* model);
// The model's box from its points (min x, y, z, max x, y, z) and its sphere.
void model_bounds(Model* model, float* box);

}  // namespace qmod
