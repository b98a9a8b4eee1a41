// The facade's mech lab world and list texts: the lab's scene with its camera
// and window, one emulated old record per mech, the turning mech, its
// motions, the highlighted body part, and the texts and values of the lab's
// list items.

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <numbers>

#include "draxel/qclass/camera.h"
#include "draxel/qclass/list.h"
#include "draxel/qclass/node.h"
#include "draxel/qclass/node_copy.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/small_nodes.h"
#include "draxel/qclass/tree.h"
#include "draxel/qclass/world.h"
#include "draxel/qmath/rotation.h"
#include "draxel/qmodel/camera_draw.h"
#include "draxel/qutil/math3d.h"
#include "draxel/qvideo/draw_control.h"
#include "draxel/qvideo/fog.h"
#include "draxel/switches/switches.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/engine/lab/lab_world.h"
#include "korv3/mech/mech_skin.h"
#include "korv3/mech/mechlib.h"
#include "korv3/mechanim/mech_anim.h"
#include "korv3/mechanim/motion_archive.h"
#include "korv3/mechconfig/config_item.h"
#include "korv3/mechconfig/mech_config.h"
#include "korv3/mechdef/mech_definition.h"
#include "korv3/mechtables/mech_tables.h"
#include "korv3/mission/mission.h"
#include "korv3/options/detail_options.h"
#include "korv3/options/video_modes.h"
#include "platform/render3d.h"

namespace korv3 {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
// The kind number of equipment items.
constexpr std::int32_t kEquipmentKind = 3;
// Where the lab camera stands: this far in front of the mech and this high.
constexpr float kLabCameraDistance = 11.0f;
constexpr float kLabCameraHeight = 5.0f;

// The parts a highlight can light, in the order they are switched off.
constexpr const char* kLabParts[] = {"torso", "larm", "rarm", "lthigh", "lfoot", "rthigh", "rfoot", "head"};

struct Highlight {
    const char* part;
    float amount;
};
// What each part number (1 to 8) highlights.
const std::vector<Highlight>& highlights_of(std::int32_t part) {
    static const std::vector<Highlight> table[9] = {
        {},
        {{"torso", 0.3f}, {"larm", 0.0f}, {"rarm", 0.0f}, {"head", 0.0f}},
        {{"larm", 0.3f}},
        {{"rarm", 0.3f}},
        {{"lthigh", 0.3f}, {"lfoot", 0.3f}},
        {{"rthigh", 0.3f}, {"rfoot", 0.3f}},
        {{"head", 0.3f}},
        {{"torso", 0.3f}, {"larm", 0.0f}, {"rarm", 0.0f}, {"head", 0.0f}},
        {{"torso", 0.3f}, {"larm", 0.0f}, {"rarm", 0.0f}, {"head", 0.0f}},
    };
    return part >= 1 && part <= 8 ? table[part] : table[0];
}

// The game texts of body parts 1 to 8, then the names of parts 9 to 15.
constexpr std::int32_t kPartTextIds[] = {404, 407, 408, 409, 410, 403, 406, 405};
constexpr const char* kPartNames[] = {"Left Hand", "Right Hand", "Left Calf", "Right Calf",
                                      "Left Foot", "Right Foot", "Hip"};

}  // namespace

void LabScene::draw(const LabWorld& lab) {
    const auto shown = lab.mechs.find(lab_view_state().current);
    if (shown != lab.mechs.end() && shown->second.node != nullptr)
        qmod::draw_camera(lab.camera, shown->second.node, 1);
}

void LibraryLabScene::load_lab_world() {
    (void)load_world(mission_state(), kLabWorldIndex);
}

// The mech's variant-0 model from the open mech library, copied with its
// models and materials; null without a library or that model.
qcls::Node* LibraryLabScene::copy_mech_model(std::int32_t mech_index) {
    qcls::Node* tree = mech_model(mech_index, 0);
    return tree != nullptr ? qcls::node_copy_with(tree, 1, 1) : nullptr;
}

namespace {

constexpr char kLabMotionArchive[] = "qbd/motion.qbd";

// One motion of the lab: the gait's motion, played from time 0.
struct LabMotion {
    std::unique_ptr<MechAnim> anim;
};

std::unique_ptr<MechAnim> lab_gait(std::int32_t mech_index, const char* gait) {
    if (!motions_open(kLabMotionArchive)) return nullptr;
    const std::string name = std::string(mech_key(mech_index)) + "_" + gait;
    // The lab plays a gait in place: no speed of its own.
    return MechAnim::create(name.c_str(), 0.0f, 60);
}

// A rotation about x by the angle, as a (w, x, y, z) quaternion.
math3d::Quat about_x(float angle) {
    return {std::cos(angle * 0.5f), std::sin(angle * 0.5f), 0.0f, 0.0f};
}

void set_pose(qcls::Node* node, const float* position, const math3d::Quat* rotation) {
    qmath::Matrix43* m = node != nullptr ? qcls::object3d_matrix(node) : nullptr;
    if (m == nullptr) return;
    qmath::Matrix43 pose = *m;
    if (rotation != nullptr) {
        const float q[4] = {rotation->w, rotation->x, rotation->y, rotation->z};
        qmath::matrix_from_quaternion(q, &pose);
    }
    if (position != nullptr)
        for (int k = 0; k < 3; ++k) pose.m[3][k] = position[k];
    qcls::object3d_set_matrix(node, &pose);
}

// The node's place in its parent's frame.
bool local_place(qcls::Node* node, float* out) {
    const qmath::Matrix43* m = node != nullptr ? qcls::object3d_matrix(node) : nullptr;
    if (m == nullptr) return false;
    for (int k = 0; k < 3; ++k) out[k] = m->m[3][k];
    return true;
}

// A point of the model's frame in the hip's frame (the hip's rotation
// undone about its place).
void into_hip(const math3d::Vec3& hip, const math3d::Quat& rotation, const math3d::Vec3& point, float* out) {
    qmath::Matrix43 m{};
    const float q[4] = {rotation.w, rotation.x, rotation.y, rotation.z};
    qmath::matrix_from_quaternion(q, &m);
    const float d[3] = {point.x - hip.x, point.y - hip.y, point.z - hip.z};
    // The rows are the hip's axes: the transpose takes the point in.
    for (int i = 0; i < 3; ++i) out[i] = m.m[i][0] * d[0] + m.m[i][1] * d[1] + m.m[i][2] * d[2];
}

// One leg in its own plane (y, z of the hip's frame): the thigh turned about
// x toward the foot's target, the knee bent forward (-z, the way the mech
// faces) by the angle the two lengths need, the foot kept level.
void pose_leg(qcls::Node* thigh, const float* target) {
    qcls::Node* calf = thigh != nullptr && thigh->child_count > 0 ? qcls::node_find_in_tree(thigh, thigh->name[0] == 'l' ? "lcalf" : "rcalf") : nullptr;
    qcls::Node* foot = calf != nullptr ? qcls::node_find_in_tree(calf, thigh->name[0] == 'l' ? "lfoot" : "rfoot") : nullptr;
    float origin[3], knee[3], ankle[3];
    if (foot == nullptr || !local_place(thigh, origin) || !local_place(calf, knee) || !local_place(foot, ankle))
        return;
    const float l1 = std::sqrt(knee[0] * knee[0] + knee[1] * knee[1] + knee[2] * knee[2]);
    const float l2 = std::sqrt(ankle[0] * ankle[0] + ankle[1] * ankle[1] + ankle[2] * ankle[2]);
    if (l1 <= 0.0f || l2 <= 0.0f) return;
    const float ty = target[1] - origin[1], tz = target[2] - origin[2];
    const float reach = std::clamp(std::sqrt(ty * ty + tz * tz), std::abs(l1 - l2) + 1e-3f, l1 + l2 - 1e-3f);
    // The angle from straight down toward +z of the line to the target.
    const float toward = std::atan2(tz, -ty);
    const float at_hip = std::acos(std::clamp((l1 * l1 + reach * reach - l2 * l2) / (2.0f * l1 * reach), -1.0f, 1.0f));
    const float at_knee = std::acos(std::clamp((l1 * l1 + l2 * l2 - reach * reach) / (2.0f * l1 * l2), -1.0f, 1.0f));
    const float thigh_angle = -(toward - at_hip);
    const float calf_angle = -(kPi - at_knee);
    const math3d::Quat t = about_x(thigh_angle), c = about_x(calf_angle), f = about_x(-(thigh_angle + calf_angle));
    set_pose(thigh, nullptr, &t);
    set_pose(calf, nullptr, &c);
    set_pose(foot, nullptr, &f);
}

}  // namespace

void pose_lab_model(qcls::Node* node, MechAnim& motion) {
    qcls::Node* hip = node != nullptr ? qcls::node_find_in_tree(node, "hip") : nullptr;
    if (hip == nullptr) return;
    math3d::Vec3 hip_at{};
    math3d::Quat hip_turn{1, 0, 0, 0};
    motion.hip_pose(&hip_at, &hip_turn);
    // In place: the gait's way forward (the hip's z, which its planted feet
    // stay behind) is taken off the hip and the feet alike.
    const float ahead = hip_at.z;
    hip_at.z = 0.0f;
    const float place[3] = {hip_at.x, hip_at.y, hip_at.z};
    set_pose(hip, place, &hip_turn);
    math3d::Quat torso_turn{1, 0, 0, 0};
    motion.torso_rotation(&torso_turn);
    set_pose(qcls::node_find_in_tree(hip, "torso"), nullptr, &torso_turn);
    for (int side = 0; side < 2; ++side) {
        qcls::Node* thigh = qcls::node_find_in_tree(hip, side == 0 ? "lthigh" : "rthigh");
        if (thigh == nullptr) continue;
        math3d::Vec3 foot{};
        math3d::Quat foot_turn{1, 0, 0, 0};
        motion.part_pose(side, &foot, &foot_turn);
        foot.z -= ahead;
        float target[3];
        into_hip(hip_at, hip_turn, foot, target);
        pose_leg(thigh, target);
    }
}

LibraryLabScene::~LibraryLabScene() = default;

const std::vector<const char*>& LibraryLabScene::gaits_of(std::int32_t mech_index) {
    const auto found = gaits_.find(mech_index);
    if (found != gaits_.end()) return found->second;
    std::vector<const char*>& gaits = gaits_[mech_index];
    for (const char* gait : kLabGaits)
        if (lab_gait(mech_index, gait) != nullptr) gaits.push_back(gait);
    return gaits;
}

std::int32_t LibraryLabScene::motion_count(std::int32_t mech_index) {
    const std::vector<const char*>& gaits = gaits_of(mech_index);
    return gaits.empty() ? -1 : static_cast<std::int32_t>(gaits.size());
}

void* LibraryLabScene::make_motion(std::int32_t mech_index, qcls::Node* node, std::int32_t motion) {
    const std::vector<const char*>& gaits = gaits_of(mech_index);
    if (motion < 0 || motion >= static_cast<std::int32_t>(gaits.size())) return nullptr;
    auto made = std::make_unique<LabMotion>();
    made->anim = lab_gait(mech_index, gaits[static_cast<std::size_t>(motion)]);
    if (made->anim == nullptr) return nullptr;
    pose_lab_model(node, *made->anim);
    return made.release();
}

// The new motion starts from its first frame.
void LibraryLabScene::switch_motion(qcls::Node* node, void*, void* new_motion) {
    if (auto* motion = static_cast<LabMotion*>(new_motion); motion != nullptr && motion->anim != nullptr) {
        motion->anim->set_time(0.0f);
        pose_lab_model(node, *motion->anim);
    }
}

void LibraryLabScene::delete_motion(void* motion) {
    delete static_cast<LabMotion*>(motion);
}

void LibraryLabScene::play_motion(qcls::Node* node, void* motion, float seconds) {
    auto* played = static_cast<LabMotion*>(motion);
    if (played == nullptr || played->anim == nullptr) return;
    played->anim->advance(seconds);
    pose_lab_model(node, *played->anim);
}

LabViewState& lab_view_state() {
    static LabViewState state;
    return state;
}

LabViewRect lab_view_rect(bool wide_menus, std::int32_t display_width, std::int32_t display_height,
                          std::int32_t render_width, std::int32_t render_height) {
    LabViewRect r;
    if (!wide_menus || display_width <= 640 || display_height <= 0) return r;
    const std::int64_t l = (display_width - 640) / 2;
    r.x1 = static_cast<std::int32_t>(std::int64_t{render_width} * (l + 210) / display_width);
    r.x2 = static_cast<std::int32_t>(std::int64_t{render_width} * (l + 430) / display_width);
    r.y1 = static_cast<std::int32_t>(std::int64_t{render_height} * 52 / display_height);
    r.y2 = static_cast<std::int32_t>(std::int64_t{render_height} * 288 / display_height);
    return r;
}

bool GameEngine::config_is_valid(const MechConfig& config) const {
    // Differs from the old game: its check was said to leave out an engine
    // test that the rules do not have; it is the full rules without the
    // checksum test.
    return config.is_valid(false);
}

// Slot 477: whether the scene's node pool holds any page.
bool GameEngine::has_scene_nodes() {
    const qcls::NodePool& pool = qcls::node_pool();
    return pool.pages != nullptr && pool.page_count > 0;
}

void GameEngine::place_lab_window() {
    if (lab_world_ == nullptr) return;
    const Options& o = options_block();
    const LabViewRect r = lab_view_rect(wide_modes && wide_menus_switch(), o.display.width, o.display.height,
                                        o.render.width, o.render.height);
    qcls::window_set_resolution(lab_world_->window, r.x2 - r.x1, r.y2 - r.y1);
    qcls::window_set_origin(lab_world_->window, r.x1, r.y1);
}

void GameEngine::lab_open() {
    LabViewState& st = lab_view_state();
    if (!has_scene_nodes()) {
        st.loaded_world = true;
        if (lab_scene != nullptr) lab_scene->load_lab_world();
    }
    st.hardware = old_read32(kOldHardware3dSwitch);
    qvid::DrawControl& control = qvid::draw_control();
    st.saved_draw_word = control.word;
    control.word = 0;
    st.saved_display = swap_display_value(0);
    st.saved_fog = qvid::fog_colour_switch();
    slot_239(0);
    qvid::reset_frame_mode();
    set_background_clear();
    clear_canvas();

    drop_lab_world();
    lab_world_ = std::make_unique<LabWorld>();
    LabWorld& lab = *lab_world_;
    lab.world = qcls::world_create();
    qcls::node_set_name(lab.world, "labworld");
    lab.window = qcls::window_create();
    qcls::node_set_name(lab.window, "labwindow");
    qcls::window_set_resolution(lab.window, 0, 0);
    qcls::window_set_origin(lab.window, 0, 0);
    lab.camera = qcls::camera_create();
    qcls::node_set_name(lab.camera, "labcam");
    qcls::camera_set_window(lab.camera, lab.window);
    qcls::camera_set_world(lab.camera, lab.world);
    lab.hardware = st.hardware;
    const std::uint8_t zones[4] = {1, 255, 0, 0};
    qcls::camera_set_zones(lab.camera, zones);
    qcls::camera_set_clip(lab.camera, 1.0f, 500.0f);
    qcls::camera_set_fov(lab.camera, kLabFovH, kLabFovV);
    qcls::world_set_origin(lab.world, -1024.0f, 1024.0f);
    qcls::world_set_extents(lab.world, 2048.0f, -2048.0f);
    qcls::world_set_partition(lab.world, 2048.0f, -2048.0f);
    qcls::world_add_child(lab.world, lab.camera);

    place_lab_window();
    st.open = true;
    qcls::scene_update();
    qcls::lists_flush();

    st.records.clear();
    const std::int32_t count = mech_count();
    for (std::int32_t index = 0; index < count; ++index) {
        if (index == kLabSkippedMech) continue;
        const std::uint32_t record = old_address_alloc(kLabRecordSize);
        old_write32(record + kLabRecordIndex, static_cast<std::uint32_t>(index));
        old_write32(record + kLabRecordMotion, static_cast<std::uint32_t>(-1));
        st.records.push_back(record);
        lab.mechs[record] = LabMech{};
    }

    set_camera_value(0);
    // Nothing names the lab camera's place; it stands in front of the mech
    // (mechs face -z), 11 units off and 5 up, level with the point 5 up over
    // its feet, so that a mech of up to 13 units shows whole as it turns.
    st.camera_position[0] = 0.0f;
    st.camera_position[1] = kLabCameraHeight;
    st.camera_position[2] = -kLabCameraDistance;
    st.camera_target[0] = 0.0f;
    st.camera_target[1] = kLabCameraHeight;
    st.camera_target[2] = 0.0f;
    st.turn_range[0] = 0.0f;
    st.turn_range[1] = 5.0f;
    st.turn_offset = -11.0f;
    st.turn_speed[0] = 0.02f;
    st.turn_speed[1] = kPi;
    st.turn_angle = 0.0f;
}

void GameEngine::drop_lab_world() {
    if (lab_world_ == nullptr) return;
    for (auto& [record, mech] : lab_world_->mechs) {
        if (mech.skin != nullptr) skin_instance_release(mech.skin);
        if (mech.node != nullptr) qcls::node_delete_tree(mech.node);
        if (mech.motion != nullptr && lab_scene != nullptr) lab_scene->delete_motion(mech.motion);
        mech = LabMech{};
    }
    // The scene's camera of the last draw must not stay on the lab's (a child
    // of the lab's world, deleted with it): the next mission's views (the
    // HUD's, made at its launch) would take the lab's world, gone, for theirs.
    if (lab_world_->camera != nullptr && qcls::current_camera()->current == qcls::camera_data(lab_world_->camera))
        qcls::current_camera()->current = nullptr;
    if (lab_world_->world != nullptr) qcls::node_delete_tree(lab_world_->world);
    if (lab_world_->window != nullptr) qcls::node_delete(lab_world_->window);
    lab_world_.reset();
}

std::int32_t GameEngine::lab_close() {
    LabViewState& st = lab_view_state();
    drop_lab_world();
    st.records.clear();
    st.highlighted = 0;
    st.open = false;
    swap_display_value(st.saved_display);
    qvid::fog_colour_switch() = st.saved_fog;
    qvid::reapply_fog_colour();
    slot_239(st.saved_display);
    st.loaded_world = false;
    restart_texture_cycles(true, true);
    return 0;
}

// The renderer clears behind the lab's view with the background colour.
void GameEngine::set_background_clear() {
    if (platform_.render3d == nullptr) return;
    const qvid::BackgroundColour& c = qvid::background_colour();
    platform_.render3d->clear(1, c.red, c.green, c.blue);
}

// Slot 571.
void GameEngine::lab_clear_colour() {
    if (lab_view_state().hardware != 0) set_background_clear();
}

// The lab's frame goes to the screen as the menus' frames do: the work
// surface over the canvas at the display's depth onto the primary surface.
std::int32_t GameEngine::lab_present() {
    slot_233(surface_work(), surface_canvas(), display_depth(), surface_primary());
    return 0;
}

qcls::Node* GameEngine::lab_mech_node(std::uint32_t record) {
    if (lab_world_ == nullptr || record == 0) return nullptr;
    LabMech& mech = lab_world_->mechs[record];
    if (mech.node != nullptr || lab_scene == nullptr) return mech.node;
    const auto index = static_cast<std::int32_t>(old_read32(record + kLabRecordIndex));
    mech.node = lab_scene->copy_mech_model(index);
    if (mech.node != nullptr && lab_scene->motion_count(index) >= 0) {
        mech.motion = lab_scene->make_motion(index, mech.node, 0);
        mech.motion_number = 0;
        old_write32(record + kLabRecordMotion, 0);
    }
    return mech.node;
}

std::uint32_t GameEngine::lab_model_of(std::int32_t chassis) {
    if (lab_world_ == nullptr) return 0;
    for (const std::uint32_t record : lab_view_state().records)
        if (static_cast<std::int32_t>(old_read32(record + kLabRecordIndex)) == chassis) return record;
    return 0;
}

void GameEngine::lab_show_model(std::uint32_t record) {
    LabViewState& st = lab_view_state();
    st.current = record;
    st.highlighted = record;
}

void GameEngine::lab_view_skin(std::uint32_t record, std::uint32_t skin) {
    const SkinEntry* entry = object_for_handle<SkinEntry>(skin);
    qcls::Node* node = lab_mech_node(record);
    if (entry == nullptr || node == nullptr) return;
    LabMech& mech = lab_world_->mechs[record];
    if (mech.skin == nullptr) {
        // The model came with the chassis's base skin.
        const auto index = static_cast<std::int32_t>(old_read32(record + kLabRecordIndex));
        mech.skin = skin_for_tree(definition_skins(mech_definition(index)), 0, node);
    }
    (void)skin_apply(mech.skin, node, nullptr, entry);
}

void GameEngine::lab_set_motion(std::uint32_t record, std::int32_t motion) {
    qcls::Node* node = lab_mech_node(record);
    if (node == nullptr) return;
    LabMech& mech = lab_world_->mechs[record];
    if (mech.motion == nullptr || motion == mech.motion_number) return;
    const auto index = static_cast<std::int32_t>(old_read32(record + kLabRecordIndex));
    const std::int32_t count = lab_scene->motion_count(index);
    if (count < 0) return;
    if (lab_world_->hardware != 0) {
        lock_screen();
        unlock_screen(0, 0, 0);
    }
    if (motion >= 0 && motion < count) {
        void* fresh = lab_scene->make_motion(index, node, motion);
        lab_scene->switch_motion(node, mech.motion, fresh);
        lab_scene->delete_motion(mech.motion);
        mech.motion = fresh;
        mech.motion_number = motion;
        old_write32(record + kLabRecordMotion, static_cast<std::uint32_t>(motion));
    } else {
        lab_scene->finish_motions(index);
    }
}

void GameEngine::lab_turn(std::int32_t, float speed) {
    LabViewState& st = lab_view_state();
    qcls::Node* node = lab_mech_node(st.current);
    if (node == nullptr) return;
    LabWorld& lab = *lab_world_;
    qcls::camera_set_fov(lab.camera, kLabFovH, kLabFovV);
    qcls::camera_set_translate(lab.camera, st.camera_position[0], st.camera_position[1],
                               st.camera_position[2]);
    float angles[3];
    qmath::angles_to_point(st.camera_position, st.camera_target, angles);
    qcls::camera_set_rotate(lab.camera, angles[0], angles[1], angles[2]);
    float x = 0.0f, y = 0.0f, z = 0.0f;
    qcls::object3d_get_rotate(node, &x, &y, &z);
    y += speed * 0.8f;
    if (y > kPi) y -= 2.0f * kPi;
    qcls::object3d_set_rotate(node, x, y, z);
    // The view is drawn over the lab screen's 2D frame, nearer than any
    // earlier frame's mech: its depth is cleared first, the 2D kept.
    // Differs from the old game: its lasting clear of the lab's view is a
    // depth clear asked for each frame here, as the renderer's clear lasts one scene.
    if (platform_.render3d != nullptr) platform_.render3d->clear(0, 0, 0, 0);
    if (lab_scene != nullptr) {
        // The shown mech's motion plays on, a lab frame at a time.
        const auto shown = lab.mechs.find(st.current);
        if (shown != lab.mechs.end() && shown->second.motion != nullptr)
            lab_scene->play_motion(node, shown->second.motion, kLabFrameSeconds);
        lab_scene->draw(lab);
    }
}

void GameEngine::lab_highlight(std::int32_t part) {
    qcls::Node* node = lab_mech_node(lab_view_state().highlighted);
    if (node == nullptr) return;
    for (const char* name : kLabParts) {
        if (qcls::Node* p = qcls::node_find_in_tree(node, name)) qcls::object3d_set_flag4(p, 0);
    }
    static constexpr float kBlack[3] = {0.0f, 0.0f, 0.0f};
    for (const Highlight& h : highlights_of(part)) {
        qcls::Node* p = qcls::node_find_in_tree(node, h.part);
        if (p == nullptr) continue;
        qcls::object3d_set_flag4(p, 1);
        qcls::object3d_set_fog(p, kBlack, h.amount);
    }
}

const char* GameEngine::mech_part_name(std::int32_t part, std::int32_t, std::int32_t) {
    if (part >= 1 && part <= 8) return text_of_id(kPartTextIds[part - 1]);
    if (part >= 9 && part <= 15) return kPartNames[part - 9];
    return "none";
}

const char* GameEngine::mech_key(std::int32_t index) {
    return korv3::mech_key(index);
}

// ---- The lab's list items.

ConfigItem* GameEngine::lab_item_of(std::uint32_t item) {
    return lab_items ? lab_items(item) : nullptr;
}

std::int32_t GameEngine::lab_item_kind(std::uint32_t item) {
    const ConfigItem* i = lab_item_of(item);
    return i != nullptr ? i->kind() : 0;
}

// The item's own operation after its type: the critical spaces one unit takes.
std::int32_t GameEngine::lab_item_extra(std::uint32_t item) {
    const ConfigItem* i = lab_item_of(item);
    return i != nullptr ? i->spaces() : 0;
}

std::int32_t GameEngine::lab_item_count(std::uint32_t item) {
    const ConfigItem* i = lab_item_of(item);
    return i != nullptr ? i->count : 0;
}

float GameEngine::lab_item_mass(std::uint32_t item) {
    const ConfigItem* i = lab_item_of(item);
    return i != nullptr ? static_cast<float>(i->mass(1)) : 0.0f;
}

std::int32_t GameEngine::lab_item_type(std::uint32_t item) {
    const ConfigItem* i = lab_item_of(item);
    return i != nullptr ? i->type() : 0;
}

// The unlimited mark, the store's one flag byte of an item.
std::uint8_t GameEngine::lab_item_flag(std::uint32_t item) {
    const ConfigItem* i = lab_item_of(item);
    return i != nullptr && i->unlimited ? 1 : 0;
}

// An equipment item's equipment number and its tech side.
std::int32_t GameEngine::lab_equipment_a(std::uint32_t item) {
    const ConfigItem* i = lab_item_of(item);
    return i != nullptr && i->kind() == kEquipmentKind ? i->type() : 0;
}

std::int32_t GameEngine::lab_equipment_b(std::uint32_t item) {
    const ConfigItem* i = lab_item_of(item);
    return i != nullptr && i->kind() == kEquipmentKind ? i->variant : 0;
}

// The item's group word.
std::int32_t GameEngine::lab_item_value(std::uint32_t item) {
    const ConfigItem* i = lab_item_of(item);
    return i != nullptr ? i->group : 0;
}

void GameEngine::set_lab_item_value(std::uint32_t item, std::int32_t value) {
    if (ConfigItem* i = lab_item_of(item)) i->group = value;
}

// The mass of `count` units (-1: the item's own count) in whole tons, cut
// toward zero: the answer is a whole 32-bit value.
std::int32_t GameEngine::lab_item_mass_of(std::uint32_t item, std::int32_t count) {
    const ConfigItem* i = lab_item_of(item);
    return i != nullptr ? static_cast<std::int32_t>(i->mass(count)) : 0;
}

const char* GameEngine::lab_item_name(std::uint32_t item) {
    const ConfigItem* i = lab_item_of(item);
    if (i == nullptr || !lab_item_texts) return "";
    last_text_ = lab_item_texts(*i, false);
    return last_text_.c_str();
}

const char* GameEngine::lab_item_label(std::uint32_t item) {
    const ConfigItem* i = lab_item_of(item);
    if (i == nullptr || !lab_item_texts) return "";
    last_text_ = lab_item_texts(*i, true);
    return last_text_.c_str();
}

}  // namespace korv3
