/*
 * Gives each test the module's global state at known values, with a fake renderer taking the
 * output and keep_report filling a list shared by the whole test binary. A test loads the shared
 * vertex and attribute arrays with put_polygon, calls a draw operation, then inspects out, the
 * pools or reports().
 */
#pragma once
// Puts the video module's 3D path back to its start around each test, with a
// recording output set and every error report kept.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "draxel/qerror/qerr.h"
#include "draxel/qvideo/clip.h"
#include "draxel/qvideo/fog.h"
#include "draxel/qvideo/pipeline.h"
#include "draxel/qvideo/surface16.h"
#include "testing/fake_render3d.h"

namespace qvid_test {

struct Report {
    std::uint32_t kind;
    std::string source;
    std::int32_t line;
    std::string message;
};

inline std::vector<Report>& reports() {
    static std::vector<Report> r;
    return r;
}

inline void keep_report(std::uint32_t kind, const char* source, std::int32_t line, const char* message) {
    // A null source or message becomes an empty string, because building a std::string from a null
    // pointer is undefined.
    reports().push_back({kind, source != nullptr ? source : "", line, message != nullptr ? message : ""});
}

using Call = kv3test::FakeRender3D::Call;

class PipelineTest : public ::testing::Test {
protected:
    void SetUp() override {
        reports().clear();
        qerr::set_handler(&keep_report);
        qvid::set_pixel_format(5, 6, 5);
        qvid::pixel_format() = qvid::ChannelMasks{};
        qvid::set_render3d(&out);
        qvid::reset_pipeline();
        qvid::reset_fog();
        qvid::fog_state() = qvid::FogState{};
        qvid::light_colour() = qvid::LightColour{};
        qvid::install_draw_ops();
        qvid::set_fog_enable(1);
        qvid::scene_depth() = 0;
        qvid::clip_buffer_a().layers.count = 0;
    }
    void TearDown() override {
        // out is destroyed with the fixture, so the module must let go of its pointer here.
        qvid::set_render3d(nullptr);
        qerr::set_handler(nullptr);
    }

    // Writes n vertices into the vertex array: x = 10 i, y = 5, the given z.
    static void put_polygon(std::int32_t n, float z, float shade = 0.0f) {
        qvid::TLVertex* v = qvid::vertex_array_cell();
        qvid::VertexAttrs* a = qvid::attribute_array_cell();
        for (std::int32_t i = 0; i < n; ++i) {
            v[i] = qvid::TLVertex{10.0f * static_cast<float>(i), 5.0f, z, 0.0f, 0u, 0u, 0.25f, 0.75f};
            // The colour 100, 51, 3 reads back as 0x643303 at full brightness, which shade 0
            // gives.
            a[i] = qvid::VertexAttrs{shade, 0.0f, 0.0f, 100.0f, 51.0f, 3.0f, {0, 0}};
        }
    }

    kv3test::FakeRender3D out;
};

}  // namespace qvid_test
