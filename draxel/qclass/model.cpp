/*
 * Refuses to free a model while nodes still use it, and derives a model's box and enclosing sphere
 * from its points.
 */
#include "draxel/qclass/model.h"

#include <algorithm>

#include "draxel/qmath/rotation.h"

namespace qmod {

int model_free(Model* model) {
    if (model == nullptr) return 5;
    if (model->parent_count != 0) return 1;
    model->freed = 1;
    return 0;
}

void model_bounds(Model* model, float* box) {
    // A point model, or one without vertices or points, leaves box as the caller filled it, so box
    // must hold valid numbers beforehand.
    if (model->model_type != kModelPoints && model->vertex_count > 0 && model->points != nullptr) {
        const float* p = model->points;
        for (int k = 0; k < 3; ++k) box[k] = box[3 + k] = p[k];
        for (std::int32_t i = 1; i < model->vertex_count; ++i) {
            for (int k = 0; k < 3; ++k) {
                box[k] = std::min(box[k], p[3 * i + k]);
                box[3 + k] = std::max(box[3 + k], p[3 * i + k]);
            }
        }
    }
    float half2 = 0.0f;
    // A box of 2 by 2 by 1 has half sides 1, 1 and 0.5; their squares sum to 2.25, a radius of
    // about 1.5.
    for (int k = 0; k < 3; ++k) {
        model->bbox_mid[k] = (box[k] + box[3 + k]) * 0.5f;
        const float h = (box[3 + k] - box[k]) * 0.5f;
        half2 += h * h;
    }
    model->bbox_diag = qmath::fast_sqrt(half2);
}

}  // namespace qmod
