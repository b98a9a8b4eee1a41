#include "korv3/engine/world/weather_services.h"

#include <cstdint>
#include <map>

#include "draxel/qclass/camera.h"
#include "draxel/qtwod/weather.h"
#include "draxel/qvideo/fog.h"
#include "draxel/qvideo/output.h"
#include "draxel/qvideo/surface16.h"
#include "draxel/qvideo/texture.h"

namespace korv3 {
namespace {

// The renderer's texture of each overlay's texture record, the output they
// were made on, and whether a scene was opened for this batch.
std::map<const qtwod::WeatherTexture*, std::int32_t>& textures() {
    static std::map<const qtwod::WeatherTexture*, std::int32_t> made;
    return made;
}
platform::Render3D* g_texture_output = nullptr;
bool g_opened_scene = false;

void release_textures() {
    if (g_texture_output != nullptr && g_texture_output == qvid::render3d())
        for (const auto& [record, id] : textures()) g_texture_output->release_texture(id);
    textures().clear();
    g_texture_output = nullptr;
}

// The camera node's place and its three axes, from the matrix its last
// placing left.
bool camera_pose(void* camera, qtwod::WeatherCamera* out) {
    qcls::CameraData* data = camera != nullptr ? qcls::camera_data(static_cast<qcls::Node*>(camera)) : nullptr;
    if (data == nullptr || out == nullptr) return false;
    out->position = {data->world_position[0], data->world_position[1], data->world_position[2]};
    for (int a = 0; a < 3; ++a)
        out->axes[a] = {data->world_matrix[3 * a], data->world_matrix[3 * a + 1], data->world_matrix[3 * a + 2]};
    return true;
}

bool area(float out[4]) {
    platform::Render3D* output = qvid::render3d();
    std::int32_t x = 0, y = 0, w = 0, h = 0;
    if (output == nullptr || !output->get_viewport(x, y, w, h)) return false;
    out[0] = static_cast<float>(x);
    out[1] = static_cast<float>(y);
    out[2] = static_cast<float>(w);
    out[3] = static_cast<float>(h);
    return true;
}

// The video module's hardware-drawing flag, the one the texture slots read,
// with an output to draw to.
bool hardware() {
    return qvid::render3d() != nullptr && qvid::fog_state().accelerated != 0;
}

// The texels widened by the video module's pixel format to RGBA bytes.
void upload(const qtwod::WeatherTexture& texture) {
    platform::Render3D* output = qvid::render3d();
    if (output == nullptr) return;
    const qvid::PixelFormat& f = qvid::pixel_format_record();
    const std::uint32_t red_shift = static_cast<std::uint32_t>(f.green_bits + f.blue_bits);
    const std::uint32_t green_shift = static_cast<std::uint32_t>(f.blue_bits);
    constexpr int kTexels = qtwod::WeatherTexture::kWidth * qtwod::WeatherTexture::kHeight;
    std::uint8_t rgba[kTexels * 4];
    for (int k = 0; k < kTexels; ++k) {
        const std::uint32_t t = texture.texels[k];
        rgba[4 * k] = qvid::widen_field((t >> red_shift) & ((1u << f.red_bits) - 1u), f.red_bits);
        rgba[4 * k + 1] = qvid::widen_field((t >> green_shift) & ((1u << f.green_bits) - 1u), f.green_bits);
        rgba[4 * k + 2] = qvid::widen_field(t & ((1u << f.blue_bits) - 1u), f.blue_bits);
        rgba[4 * k + 3] = texture.alpha[k];
    }
    // A new output (a device change) has none of the old one's textures.
    if (g_texture_output != output) {
        textures().clear();
        g_texture_output = output;
    }
    const auto found = textures().find(&texture);
    if (found != textures().end() && found->second >= 0) {
        output->update_texture(found->second, qtwod::WeatherTexture::kWidth, qtwod::WeatherTexture::kHeight, rgba);
        return;
    }
    textures()[&texture] =
        output->create_texture_no_mips(qtwod::WeatherTexture::kWidth, qtwod::WeatherTexture::kHeight, rgba);
}

// One streak over the view: the depth test off and nothing written to the
// depth, blended by the texture's alpha.
void draw_quad(const qtwod::WeatherVertex quad[4], const qtwod::WeatherTexture& texture) {
    platform::Render3D* output = qvid::render3d();
    if (output == nullptr || g_texture_output != output) return;
    const auto found = textures().find(&texture);
    if (found == textures().end() || found->second < 0) return;
    if (qvid::scene_depth() == 0) {
        (void)qvid::scene_begin();
        g_opened_scene = true;
    }
    platform::Render3DVertex v[4];
    for (int k = 0; k < 4; ++k) {
        v[k] = platform::Render3DVertex{quad[k].x, quad[k].y, quad[k].z, 1.0f, 0xFFFFFFFFu, 0xFF000000u,
                                        quad[k].u, quad[k].v};
    }
    platform::Render3DState state;
    state.texture = found->second;
    state.address_u = 3;
    state.address_v = 3;
    state.blend = 1;
    state.depth_always = 1;
    output->draw(platform::kPrimitiveTriangleFan, v, 4, state);
}

void flush() {
    if (!g_opened_scene) return;
    g_opened_scene = false;
    (void)qvid::scene_end();
}

constexpr qtwod::WeatherServices kServices{&camera_pose, &area, &hardware, &upload, &draw_quad, &flush};

}  // namespace

void install_weather_services(bool on) {
    if (on) {
        qtwod::set_weather_services(&kServices);
        return;
    }
    qtwod::set_weather_services(nullptr);
    release_textures();
}

}  // namespace korv3
